#include "tools/demodata/demo_speech.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tools/assetkit/lips_writer.h"
#include "tools/assetkit/sound_stream_writer.h"
#include "tools/assetkit/sound_writer.h"
#include "tools/demodata/demo_audio.h"
#include "tools/demodata/demostage.h"

namespace demodata {

namespace {
constexpr std::uint32_t kRate = 22050;

// A spoken line stand-in: a short falling tone, its pitch by the name. The
// hero's remark on his own grenade lasts until the blast, which cuts it short.
std::vector<std::int16_t> Voice(const std::string& name) {
  const float hz = 180.0f + float(assetkit::StringCRC(name) % 160u);
  const float seconds = name.find("grenadebad") != std::string::npos ? 2.0f : 0.3f;
  const size_t n = size_t(seconds * float(kRate));
  std::vector<std::int16_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    const float t = float(i) / float(kRate);
    const float fade = 1.0f - float(i) / float(n);
    v[i] = std::int16_t(std::sin(6.2831853f * hz * t * (1.0f - 0.3f * t)) * 0.25f * fade * 32000.0f);
  }
  return v;
}

assetkit::Bytes Pcm(const std::vector<std::int16_t>& samples) {
  assetkit::ByteWriter w;
  for (std::int16_t s : samples) w.U16(std::uint16_t(s));
  return w.Take();
}

// A package of streams (each with its data file before it), and their mouth
// shapes when `lips` is given.
struct StreamSet {
  std::vector<std::string> names;
  // Lines cut into segments, by name: their segment ends. They are written
  // 4-bit ADPCM (the others PCM), so that the demo plays both codings.
  std::map<std::string, std::vector<std::uint32_t>> segmented;

  bool Write(const std::string& path, const std::string& packageName, assetkit::PackageWriter* lips) const {
    assetkit::PackageWriter w(assetkit::StringCRC(packageName) & 0x7FFFFFFFu);
    for (const std::string& name : names) {
      std::uint32_t blocks = 0;
      const std::vector<std::int16_t> voice = Voice(name);
      const auto cut = segmented.find(name);
      const bool adpcm = cut != segmented.end();
      const assetkit::Bytes data = adpcm ? assetkit::BuildAdpcmStreamData({voice}, false, &blocks)
                                         : assetkit::BuildPcmStreamData({Pcm(voice)}, &blocks);
      assetkit::AudioStreamDesc desc;
      desc.nameCRC = assetkit::StringCRC(name);
      desc.blockCount = blocks;
      desc.length = std::uint32_t(voice.size());
      if (adpcm) {
        desc.flags = assetkit::kAstrAdpcm;
        desc.markers = cut->second;
      }
      w.AddFile(name + ".raw", data);
      w.AddFile(name, assetkit::BuildAudioStream(desc), {assetkit::Tag("ASTR")});
      if (lips != nullptr) {
        assetkit::LipSyncDesc mouth;
        for (int f = 0; f < 18; ++f) mouth.shapes.push_back(std::uint8_t(f % 4));
        assetkit::AddLipSync(*lips, name, assetkit::BuildLipSync(mouth));
      }
    }
    if (names.empty()) w.AddFile("placeholder.txt", assetkit::Bytes{'e', 'm', 'p', 't', 'y', '\n'});
    assetkit::PackageLayout layout;
    assetkit::Bytes bytes = w.Build(&layout);
    // Each stream's descriptor follows its data file.
    for (size_t i = 0; i + 1 < layout.dataOffsets.size() && !names.empty(); i += 2)
      assetkit::PatchAudioStreamStart(bytes, layout.dataOffsets[i + 1], layout.dataOffsets[i] / w.Alignment());
    return assetkit::WriteWholeFile(path, bytes);
  }
};

bool WriteLips(assetkit::PackageWriter& lips, const std::string& path) {
  if (lips.FileCount() == 0) lips.AddFile("placeholder.txt", assetkit::Bytes{'e', 'm', 'p', 't', 'y', '\n'});
  return lips.Write(path);
}

// The NPC lines of a speaker: "s_tt_<event>_<speaker>_<nn>.wav".
StreamSet NpcLines(const std::string& speaker, const std::vector<std::pair<std::string, int>>& events) {
  StreamSet s;
  for (const auto& [event, count] : events)
    for (int i = 0; i < count; ++i) {
      char number[12];
      std::snprintf(number, sizeof number, "%02d", i);
      s.names.push_back("s_tt_" + event + "_" + speaker + "_" + number + ".wav");
    }
  return s;
}

// The heroes' remarks and comments the demo fight is likeliest to give
// (Dresko controlled, Fenwald near him). Every stream takes a whole block and
// the data set is also written inside the game's own heap by the tests, so
// only these.
StreamSet HeroLines() {
  StreamSet s;
  auto numbered = [&s](const std::string& stem, int count) {
    for (int i = 1; i <= count; ++i) s.names.push_back(stem + std::to_string(i) + ".wav");
  };
  numbered("s_dreskokillrussian", 6);
  numbered("s_russianshotdresko", 3);
  numbered("s_dreskoneardeath", 3);
  numbered("s_dreskohurryup", 3);
  // Without the partner in the stage the comments come over the radio: in
  // two segments, with the radio's click between them.
  numbered("r1_s_dreskohurryup", 3);
  // The pickup yard: the gun he takes, his grenade at his feet, and the
  // blast that hurts his partner.
  s.names.push_back("s_dreskopickupsmg.wav");
  numbered("s_dreskogrenadebad", 3);
  numbered("s_dreskogrenadefenwald", 1);
  // The partner's remark on a hero who keeps rolling.
  numbered("s_dreskorolling", 3);
  // The partner's yard: the police officer the hero shoots.
  numbered("s_dreskoshotcopdefaultdefault", 5);
  numbered("r1_s_dreskocrouching", 3);
  for (int i = 1; i <= 3; ++i) {
    s.segmented["r1_s_dreskohurryup" + std::to_string(i) + ".wav"] = {kRate / 10};
    s.segmented["r1_s_dreskocrouching" + std::to_string(i) + ".wav"] = {kRate / 10};
  }
  // The front end's speech preview: three 0.1 s segments, one for each step
  // of the audio page's speech row.
  s.names.push_back("s_fenwaldkillgeneric1.wav");
  s.segmented["s_fenwaldkillgeneric1.wav"] = {kRate / 10, kRate / 5};
  return s;
}
}  // namespace

bool AddDemoSpeech(assetkit::PackageWriter& allpaks, const std::string& folderIn, std::string* error) {
  std::string folder = folderIn;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  std::error_code ec;
  for (const char* sub : {"speech", "trash/act0", "trash/act1", "trash/act2", "trash/act4", "trash/act5", "trash/act6"})
    std::filesystem::create_directories(folder + sub, ec);
  // The sound banks of the demo's speakers arrive through the package
  // manager; their lines are streamed, so the banks hold no samples.
  for (const char* bank : {"general\\russianspeech_uk", "general\\npcspeech_uk"})
    if (!AddEmptySoundBank(allpaks, bank, error)) return false;
  const StreamSet russ = NpcLines("russ", {{"spot", 2}, {"alert", 1}, {"cover", 1}, {"offensive", 1}, {"action", 1},
                                           {"taunt", 1}, {"die", 1}, {"hit", 1}, {"search", 1}});
  const StreamSet npc = NpcLines("npc", {{"idle", 1}, {"spot", 1}});
  if (!russ.Write(folder + "speech/rss_uk.pc", "speech\\rss_uk", nullptr) ||
      !npc.Write(folder + "speech/nss_uk.pc", "speech\\nss_uk", nullptr)) {
    *error = "cannot write the demo's speech packages";
    return false;
  }
  // Trash talk: the generic lines carry the heroes' remarks; the faction and
  // stage packages the level opens are there, nearly empty.
  assetkit::PackageWriter lips(assetkit::StringCRC("trash\\tlgen_uk") & 0x7FFFFFFFu);
  bool ok = HeroLines().Write(folder + "trash/tagen_uk.pc", "trash\\tagen_uk", &lips) &&
            WriteLips(lips, folder + "trash/tlgen_uk.pc");
  for (const char* faction : {"htn", "rus", "col"}) {
    const std::string a = std::string("trash/ta") + faction + "_uk";
    const std::string l = std::string("trash/tl") + faction + "_uk";
    assetkit::PackageWriter none(assetkit::StringCRC(l) & 0x7FFFFFFFu);
    ok = ok && StreamSet{}.Write(folder + a + ".pc", a, nullptr) && WriteLips(none, folder + l + ".pc");
  }
  assetkit::PackageWriter actLips(assetkit::StringCRC("trash\\act1\\tl1_1_uk") & 0x7FFFFFFFu);
  assetkit::PackageWriter terLips(assetkit::StringCRC("trash\\tlter_uk") & 0x7FFFFFFFu);
  ok = ok && StreamSet{}.Write(folder + "trash/act1/ta1_1_uk.pc", "trash\\act1\\ta1_1_uk", nullptr) &&
       WriteLips(actLips, folder + "trash/act1/tl1_1_uk.pc") && WriteLips(terLips, folder + "trash/tlter_uk.pc");
  // The other demo worlds' stages open their own (the boss rooms, the
  // helicopter's roof, the office, the catalogue room, the workshop, the
  // lighting yard and the script yard of act 0): there, with few lines or none.
  for (const char* stage : {"0_0", "1_3", "2_3", "4_2", "5_2", "5_3", "6_2"}) {
    const std::string act = std::string("trash/act") + stage[0] + "/";
    const std::string a = act + "ta" + stage + "_uk", l = act + "tl" + stage + "_uk";
    std::string packageName = a, lipsName = l;
    std::replace(packageName.begin(), packageName.end(), '/', '\\');
    std::replace(lipsName.begin(), lipsName.end(), '/', '\\');
    assetkit::PackageWriter none(assetkit::StringCRC(lipsName) & 0x7FFFFFFFu);
    // The boss rooms carry Dresko's taunts at their boss (numbered with a
    // leading zero, as many as he says).
    StreamSet lines;
    const std::map<std::string, std::pair<const char*, int>> taunts = {
        {"1_3", {"grell", 6}}, {"5_2", {"tamsk", 7}}, {"5_3", {"castrel", 5}}};
    if (const auto t = taunts.find(stage); t != taunts.end())
      for (int n = 1; n <= t->second.second; ++n)
        lines.names.push_back(std::string("s_dreskotaunt") + t->second.first + "0" + std::to_string(n) + ".wav");
    ok = ok && lines.Write(folder + a + ".pc", packageName, nullptr) && WriteLips(none, folder + l + ".pc");
  }
  // The speakers of the boss worlds (Grell, Solenka, Vadrik, Kasembo,
  // Ruvano) have their packages too, with no lines yet.
  for (const char* speaker : {"gss", "soss", "vss", "kbss", "rvss"})
    ok = ok && StreamSet{}.Write(folder + "speech/" + speaker + "_uk.pc", std::string("speech\\") + speaker + "_uk", nullptr);
  if (!ok) *error = "cannot write the demo's trash-talk packages";
  // The target range's instructor: the training's clips.
  StreamSet instructor;
  for (int clip : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 21, 14, 15, 16, 17, 18, 19, 20})
    instructor.names.push_back("s_bt0" + std::string(clip < 10 ? "0" : "") + std::to_string(clip) + ".wav");
  if (ok && !instructor.Write(folder + "btspeech.pc", "btspeech", nullptr)) {
    *error = "cannot write the target range's instructor package";
    return false;
  }
  return ok;
}

bool AddBossVoiceBank(assetkit::PackageWriter& allpaks, const std::string& bank, const std::string& speaker,
                      const std::vector<std::string>& events, std::string* error) {
  const std::string name = "general\\" + bank + "_uk";
  assetkit::PackageWriter p(assetkit::StringCRC(name) & 0x7FFFFFFFu);
  std::vector<assetkit::BankSoundDesc> cues;
  for (const std::string& event : events) {
    const std::string line = "s_tt_" + event + "_" + speaker + "_00";
    p.AddFile(line + ".wav", DemoSample(line + ".wav"), {assetkit::Tag("SAMP")});
    if (event != "die") continue;
    assetkit::BankSoundDesc cue;
    cue.nameCRC = assetkit::StringCRC(line);
    assetkit::LayerDesc layer;
    layer.sampleCRC = assetkit::StringCRC(line + ".wav");
    cue.layers.push_back(layer);
    cues.push_back(cue);
  }
  p.AddFile(bank + "_uk.sbk", assetkit::BuildBank(cues), {assetkit::Tag("SBNK")});
  if (allpaks.AddPackage(name, p)) return true;
  *error = "cannot add package " + name;
  return false;
}

}  // namespace demodata

/*
 * Builds what the screens after a stage need: the captain's office level and its models, his
 * computer screen's pictures, and his speech with mouth shapes and subtitles. One table of clips
 * feeds the speech packages, the list of clip names and the subtitle strings, so an entry changed
 * there changes in all three. The entry point adds the pictures and the office to the caller's
 * archive first and then writes the two loose speech packages. The clips' descriptors share a
 * single run of sound, whose position is patched into them once the package has been laid out.
 */
#include "tools/demodata/demo_debrief.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "game/world/sectorpackage.h"
#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/level_writer.h"
#include "tools/assetkit/label_font.h"
#include "tools/assetkit/lips_writer.h"
#include "tools/assetkit/sound_stream_writer.h"
#include "tools/assetkit/texr_writer.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demostage.h"

namespace demodata {

namespace {

// Samples per second. A segment is 22050 * 3 / 10 = 6615 samples, or 0.3 s, so a clip of three
// segments is 19845 samples, or 0.9 s.
constexpr std::uint32_t kRate = 22050;
// Every clip says three things: two markers part its three segments.
constexpr std::uint32_t kSegment = kRate * 3 / 10;

// The format must hold exactly one integer conversion. A result longer than 95 characters is cut
// short, not reported.
std::string numbered(const char* format, int a) {
  char name[96];
  std::snprintf(name, sizeof name, format, a);
  return name;
}

// The same with a string before the integer; the format's conversions must come in that order.
std::string numbered(const char* format, const char* word, int a) {
  char name[96];
  std::snprintf(name, sizeof name, format, word, a);
  return name;
}

// Three falling tones, one per segment.
assetkit::Bytes Voice() {
  // The samples are 16-bit, 6615 for each of three segments, and their total must stay equal to
  // the length the descriptors in WriteSpeech give.
  assetkit::ByteWriter w;
  for (int s = 0; s < 3; ++s) {
    // The pitch steps up by segment, 220, 260 and 300 Hz, so the ear can tell which one is
    // playing.
    const float hz = 220.0f + 40.0f * float(s);
    for (std::uint32_t i = 0; i < kSegment; ++i) {
      const float t = float(i) / float(kRate);
      // Starts again at 1 in every segment and runs down almost to 0, so what falls within a tone
      // is its loudness and each segment ends near silence.
      const float fade = 1.0f - float(i) / float(kSegment);
      // The peak is 0.2 * 32000 = 6400, well inside 16 bits. The cast goes through the signed type
      // first because converting a negative float straight to an unsigned one is undefined.
      w.U16(std::uint16_t(std::int16_t(std::sin(6.2831853f * hz * t) * 0.2f * fade * 32000.0f)));
    }
  }
  return w.Take();
}

// The file name also keys the clip's speech descriptor and mouth shapes; key is the subtitle's
// string name. The lines point at string literals, so a Clip may be copied and outlive the tables
// in Clips.
struct Clip {
  std::string file, key;
  // What the captain says, one line per segment.
  const char* lines[3];
};

// The subtitle of a clip: its lines, parted as the segments are.
std::string Subtitle(const Clip& c) {
  // Two asterisks part three lines, just as two markers part three segments. The first line is
  // made a std::string because two plain character pointers can't be added.
  return std::string(c.lines[0]) + "*" + c.lines[1] + "*" + c.lines[2];
}

// Builds the list afresh on each call, always with the same content and order: damage, evidence,
// intro, arrests, closings. Each entry pairs a file name with its subtitle key, so both must be
// numbered alike.
std::vector<Clip> Clips() {
  std::vector<Clip> clips;
  // The review page's comments (act 1) and the captain's scene share the
  // damage and evidence clips. Variant 1 is the most damage, 5 the least.
  const char* const damage[5][3] = {
      {"Have you seen the bill for this act?", "Half the street is rubble.", "The commissioner wants your badge."},
      {"That was an expensive week, detective.", "Every shop owner in town is on my phone.", "Keep it down next time."},
      {"Some damage, some complaints.", "Nothing the city can't pay for.", "Just about."},
      {"Not bad on the damage front.", "A few broken windows.", "I can live with that."},
      {"Hardly a scratch on the city.", "That's how police work is done.", "Keep it that way."}};
  // Variants count from 1 in the names and from 0 in the table: v = 3 gives
  // "cappel_dam_l1_v3.wav", the key ending in DAMAGE_3, and damage[2].
  for (int v = 1; v <= 5; ++v)
    clips.push_back({numbered("cappel_dam_l1_v%d.wav", v), numbered("STR_PELLIMORESUBTITLE_L1_DAMAGE_%d", v),
                     {damage[v - 1][0], damage[v - 1][1], damage[v - 1][2]}});
  // The rating is kept in both cases because the file names spell it in lower case and the string
  // keys in upper case.
  const struct {
    const char *word, *upper;
    const char* lines[3][3];
  } evidence[3] = {
      {"average",
       "AVERAGE",
       {{"You found some of the evidence.", "Some of it.", "The rest is still out there."},
        {"The evidence is thin, detective.", "Thin, but it'll hold.", "For now."},
        {"We've got enough to go on.", "Only just enough.", "Dig deeper next time."}}},
      {"good",
       "GOOD",
       {{"Good work on the evidence.", "The lab is busy for once.", "Keep it coming."},
        {"That's a solid case you've built.", "The prosecutor will be pleased.", "So am I."},
        {"Evidence, and plenty of it.", "That's real detective work.", "Well done."}}},
      {"bad",
       "BAD",
       {{"Where's the evidence, detective?", "I can't take a hunch to court.", "Bring me something I can use."},
        {"You came back with nothing.", "Not a thing.", "Look harder."},
        {"No evidence, no case.", "You know how this works.", "Do better."}}},
  };
  // The 0 before the number is a fixed part of the file format but absent from the key:
  // "cappel_evid_good_02.wav" goes with a key ending in GOOD_2. A tenth variant would need another
  // format.
  for (const auto& e : evidence)
    for (int n = 1; n <= 3; ++n)
      clips.push_back({numbered("cappel_evid_%s_0%d.wav", e.word, n),
                       numbered("STR_PELLIMORESUBTITLE_EVIDENCE_%s_%d", e.upper, n),
                       {e.lines[n - 1][0], e.lines[n - 1][1], e.lines[n - 1][2]}});
  // The scene's intro of act 1, its plainest arrest comments and its closings;
  // the other arrest clips are missing, and cost their wait.
  clips.push_back({"cappel_app_init_l1_v1.wav", "STR_PELLIMORESUBTITLE_L1_REVIEWINTRO_1",
                   {"Sit down, detective.", "Let's go over the first act.", "Here are your figures."}});
  const char* const arrests[3][3] = {{"A fair number of arrests.", "And a fair number of bodies.", "About what I expected."},
                                     {"Some of them came in alive.", "Some of them didn't.", "That's the job."},
                                     {"Arrests and kills, about even.", "I've seen worse.", "I've seen better."}};
  // Here the precision pads the file's number to two digits, 1 becoming "01", while the key keeps
  // the bare 1.
  for (int n = 1; n <= 3; ++n)
    clips.push_back({numbered("cappel_normal_%.2d.wav", n), numbered("STR_PELLIMORESUBTITLE_ARREST_NORMAL_%d", n),
                     {arrests[n - 1][0], arrests[n - 1][1], arrests[n - 1][2]}});
  // The closings' numbers have gaps, so each is stored beside its lines instead of being taken
  // from its index. They must match the closing animations named in CaptainModel.
  const struct {
    int number;
    const char* lines[3];
  } closings[4] = {{1, {"That's all for now.", "Get some rest.", "Dismissed."}},
                   {3, {"Now get back out there.", "The city won't clean itself up.", "Go."}},
                   {16, {"I'll be watching.", "Don't make me regret this.", "Out."}},
                   {29, {"We're done here.", "Close the door on your way out.", "Quietly."}}};
  for (const auto& c : closings)
    clips.push_back({numbered("cappel_clos_%.2d.wav", c.number), numbered("STR_PELLIMORESUBTITLE_CS_%d", c.number),
                     {c.lines[0], c.lines[1], c.lines[2]}});
  return clips;
}

// "pelsp_uk": the clips' descriptors over one shared run of audio data;
// "pellp_uk": their mouth shapes.
bool WriteSpeech(const std::string& folder) {
  // The mask clears the CRC's top bit, which keeps the package's number from turning negative when
  // read as a signed 32-bit value.
  assetkit::PackageWriter speech(assetkit::StringCRC("pelsp_uk") & 0x7FFFFFFFu);
  assetkit::PackageWriter lips(assetkit::StringCRC("pellp_uk") & 0x7FFFFFFFu);
  std::uint32_t blocks = 0;
  // The sound must be added first: the patching below takes entry 0 for the audio data and
  // everything after it for descriptors. This call also sets the block count that each descriptor
  // copies.
  speech.AddFile("cappel_voice.raw", assetkit::BuildPcmStreamData({Voice()}, &blocks));
  const std::vector<Clip> clips = Clips();
  for (const Clip& c : clips) {
    assetkit::AudioStreamDesc desc;
    desc.nameCRC = assetkit::StringCRC(c.file);
    desc.blockCount = blocks;
    desc.length = kSegment * 3;
    // Sample positions 6615 and 13230, where the second and third tones begin.
    desc.markers = {kSegment, kSegment * 2};
    speech.AddFile(c.file, assetkit::BuildAudioStream(desc), {assetkit::Tag("ASTR")});
    assetkit::LipSyncDesc mouth;
    // Cycles through shapes 0 to 3. Spread evenly over the clip's 0.9 s, 54 shapes come to 60 a
    // second.
    for (int f = 0; f < 54; ++f) mouth.shapes.push_back(std::uint8_t(f % 4));
    assetkit::AddLipSync(lips, c.file, assetkit::BuildLipSync(mouth));
  }
  assetkit::PackageLayout layout;
  // Where the audio data lands is known only after the build, so the descriptors are completed in
  // the built bytes, not before they are added.
  assetkit::Bytes bytes = speech.Build(&layout);
  // Each descriptor gets the start of the shared sound, counted in alignment units and not in
  // bytes: an offset of four alignments is stored as 4.
  for (size_t i = 1; i < layout.dataOffsets.size(); ++i)
    assetkit::PatchAudioStreamStart(bytes, layout.dataOffsets[i], layout.dataOffsets[0] / speech.Alignment());
  // The lip-sync package isn't tried if the speech package fails to write; if only the second
  // write fails, the first file stays on disk.
  return assetkit::WriteWholeFile(folder + "pelsp_uk.pc", bytes) && lips.Write(folder + "pellp_uk.pc");
}

// A texture that shows its name on a colour of its own.
assetkit::TexrWriter Picture(const std::string& name, int width, int height, std::uint32_t background) {
  assetkit::TexrWriter t(width, height, assetkit::kTexr8888ARGB);
  t.AddFrame(0, assetkit::LabelledTexels(width, height, name, background));
  return t;
}

// The captain's office: a floor, the captain facing his face camera, a lamp,
// and the script that wants the office's sector.
assetkit::Level OfficeLevel() {
  assetkit::Level level;
  level.ownPackages = 1;
  assetkit::LevelSector global;
  global.name = "globalsector";
  global.nodes.push_back(StageConditionNode(
      "start_sectors",
      StageCondition({{"FuncOnGameStarted", {}}},
                     {{"SetSectorsActive", {"0", "office", "0", "0", "0", "0", "0", "0", "0", "0", "0"}}})));
  // The script ends the stage once the captain has finished (his scene ends
  // it itself as well: the stage ends once).
  global.nodes.push_back(StageConditionNode(
      "captain_done", StageCondition({{"FuncPellimoreLevelEnded", {}}}, {{"EndOfStage", {"0"}}})));
  assetkit::LevelNode camera;
  camera.kind = "camera";
  camera.name = "PellimoreFaceCamera";
  camera.hasClass = true;
  camera.cls = assetkit::LevelClass{"FixedCamera", 1, {}};
  // 50 degrees in radians.
  camera.record = assetkit::CameraRecord(0.8726646f);
  camera.position[0] = 0, camera.position[1] = 150, camera.position[2] = -320;
  // Turned half way round about y: it looks along +z, at the captain.
  camera.rotation[0] = 0, camera.rotation[1] = 1, camera.rotation[2] = 0, camera.rotation[3] = 0;
  global.nodes.push_back(camera);
  level.sectors.push_back(global);

  assetkit::LevelSector office;
  office.name = "office";
  office.colour1[0] = office.colour1[1] = office.colour1[2] = 96;
  office.nodes.push_back(StageSolid("office_floor", "office_floor", 0, 0, 0));
  office.nodes.push_back(StageSolid("office_wall", "office_wall", 0, 0, 300));
  assetkit::LevelNode captain = StageProp("captainpellimore", "CaptainPellimoreEntity", "captain_pellimore", {});
  captain.rotation[0] = 0, captain.rotation[1] = 1, captain.rotation[2] = 0, captain.rotation[3] = 0;
  office.nodes.push_back(captain);
  assetkit::LevelNode lamp;
  lamp.kind = "dynamic_point";
  lamp.name = "office_lamp";
  // The lamp's record is read by position: these five integers have to come before the float that
  // follows.
  for (int v : {0, 0, 128, 120, 100}) lamp.record.push_back(assetkit::ParseLevelToken('i', std::to_string(v)));
  lamp.record.push_back(assetkit::ParseLevelToken('f', "1500"));
  lamp.position[1] = 250, lamp.position[2] = -150;
  office.nodes.push_back(lamp);
  level.sectors.push_back(office);
  return level;
}

// The captain's model: a person with his clips' body animations.
assetkit::ActrWriter CaptainModel() {
  // Adds the scene's intro and closing clips, named as in Clips but without ".wav", to the
  // segments the hero's model has. A renamed clip must be renamed here too.
  std::vector<std::string> segments = HeroSegmentNames();
  for (const char* s : {"cappel_app_init_l1_v1", "cappel_clos_01", "cappel_clos_03", "cappel_clos_16", "cappel_clos_29"})
    segments.push_back(s);
  return CharacterModel(segments, CharacterBody::Whole, 0xFF303850u);
}

// Writes the level's text, then one package per sector. A failure returns at once and leaves what
// was already added in the archive.
bool AddOffice(assetkit::PackageWriter& allpaks) {
  const assetkit::Level level = OfficeLevel();
  if (!allpaks.AddFile("tovenar\\w_levelend.teb", assetkit::WriteLevelText(level))) return false;
  for (const assetkit::LevelSector& sector : level.sectors) {
    char resource[256], name[300];
    FormatSectorResourceName("", "w_levelend", sector.name.c_str(), true, resource, sizeof resource);
    FormatSectorPackageName(resource, name, sizeof name);
    assetkit::PackageWriter package(assetkit::StringCRC(name) & 0x7FFFFFFFu);
    // The names given to these models must be those the office's nodes refer to in OfficeLevel.
    if (sector.name == "office") {
      package.AddFile("office_floor", assetkit::ShadowBox({-600, -20, -600}, {600, 0, 600}, 0xFF605040u).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile("office_wall", assetkit::ShadowBox({-600, 0, 0}, {600, 400, 30}, 0xFF404858u).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile("captain_pellimore", CaptainModel().Build(), {assetkit::Tag("ACTR")});
    }
    // The global sector has no models of its own; a two-byte file keeps its package from being
    // empty.
    if (package.FileCount() == 0) package.AddFile("placeholder.txt", assetkit::Bytes{'-', '\n'});
    if (!allpaks.AddPackage(name, package)) return false;
  }
  return true;
}

}  // namespace

void AppendDebriefFiles(std::vector<NeededFile>& files) {
  for (const char* sound : {"s_ge_stattext.wav", "s_ge_statfire_loop.wav", "s_explode.wav", "s_officeamb_loop.wav"})
    files.push_back({"general\\genericsound", sound, "SAMP"});
  // The office's own sound package: it holds no sound yet.
  files.push_back({"general\\lvpellimore", "lvpellimore.bmp", "TEXR"});
}

std::vector<std::string> DebriefClipNames() {
  std::vector<std::string> names;
  for (const Clip& c : Clips()) names.push_back(c.file);
  return names;
}

// Built on the first call and kept for the program's life, so the returned reference stays valid.
const std::vector<std::pair<std::string, std::string>>& DemoDebriefStrings() {
  static const std::vector<std::pair<std::string, std::string>> strings = [] {
    std::vector<std::pair<std::string, std::string>> s;
    for (const Clip& c : Clips()) s.push_back({c.key, Subtitle(c)});
    return s;
  }();
  return strings;
}

// error must not be null: it is written without a check on failure, and left alone on success.
bool AddDemoDebrief(assetkit::PackageWriter& allpaks, const std::string& folderIn, std::string* error) {
  std::string folder = folderIn;
  // An empty folder stays empty, so the files go to the working directory and not to the root.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  // The captain's office: his screen's logo, the acts' pictures and the
  // spinning logo's model.
  assetkit::PackageWriter pelcom(assetkit::StringCRC("general\\pelcom") & 0x7FFFFFFFu);
  // ok carries the first failure through: once it is false the later additions are skipped, and
  // the package is not handed to the archive.
  bool ok = assetkit::AddTexture(pelcom, "kvrlogo.bmp", Picture("KVR", 128, 64, 0xFF1030A0u));
  for (int act = 1; act <= 5; ++act)
    ok = ok && assetkit::AddTexture(pelcom, numbered("mug%d.bmp", act), Picture(numbered("Act %d", act), 64, 64, 0xFF806040u));
  ok = ok && pelcom.AddFile("spinning_kvr_logo.obe",
                            assetkit::ShadowBox({-60.0f, -60.0f, -10.0f}, {60.0f, 60.0f, 10.0f}, 0xFF4060C0u).Build(),
                            {assetkit::Tag("ACTR")});
  if (!ok || !allpaks.AddPackage("general\\pelcom", pelcom)) {
    *error = "cannot add the package general\\pelcom";
    return false;
  }
  if (!AddOffice(allpaks)) {
    *error = "cannot add the captain's office";
    return false;
  }
  // Comes last because it writes loose files: a failure in the archive's part leaves none behind.
  if (!WriteSpeech(folder)) {
    *error = "cannot write the captain's speech packages";
    return false;
  }
  return true;
}

}  // namespace demodata

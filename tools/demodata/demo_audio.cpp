#include "tools/demodata/demo_audio.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "tools/assetkit/package_writer.h"
#include "tools/assetkit/sound_stream_writer.h"
#include "tools/assetkit/sound_writer.h"

namespace demodata {

namespace {
constexpr std::uint32_t kRate = 22050;

std::vector<std::int16_t> Tone(float hz, float seconds, float level) {
  const size_t n = size_t(seconds * float(kRate));
  std::vector<std::int16_t> s(n);
  for (size_t i = 0; i < n; ++i) {
    const float fade = std::min(1.0f, float(n - i) / 400.0f);
    s[i] = std::int16_t(std::sin(6.2831853f * hz * float(i) / float(kRate)) * level * fade * 32000.0f);
  }
  return s;
}

std::vector<std::int16_t> Noise(float seconds, float level, std::uint32_t seed) {
  const size_t n = size_t(seconds * float(kRate));
  std::vector<std::int16_t> s(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const float fade = 1.0f - float(i) / float(n);
    s[i] = std::int16_t((float(int32_t(seed >> 16) - 32768) / 32768.0f) * level * fade * 32000.0f);
  }
  return s;
}

assetkit::Bytes Pcm(const std::vector<std::int16_t>& s) {
  assetkit::ByteWriter w;
  for (std::int16_t v : s) w.U16(std::uint16_t(v));
  return w.Take();
}

// Adds a stream descriptor `name` and its data to a package file written at `path`.
bool WriteStreamPackage(const std::string& path, std::uint32_t id, const std::string& name,
                        const std::vector<std::int16_t>& samples, const std::vector<std::uint32_t>& markers,
                        bool loop) {
  std::uint32_t blocks = 0;
  const assetkit::Bytes data = assetkit::BuildPcmStreamData({Pcm(samples)}, &blocks);
  assetkit::AudioStreamDesc desc;
  desc.nameCRC = assetkit::StringCRC(name);
  desc.blockCount = blocks;
  desc.length = std::uint32_t(samples.size());
  desc.flags = loop ? std::uint32_t(assetkit::kAstrLoop) : 0u;
  desc.markers = markers;
  assetkit::PackageWriter w(id);
  w.AddFile(name + ".raw", data);
  w.AddFile(name, assetkit::BuildAudioStream(desc), {assetkit::Tag("ASTR")});
  assetkit::PackageLayout layout;
  assetkit::Bytes bytes = w.Build(&layout);
  assetkit::PatchAudioStreamStart(bytes, layout.dataOffsets[1], layout.dataOffsets[0] / w.Alignment());
  return assetkit::WriteWholeFile(path, bytes);
}
}  // namespace

assetkit::Bytes DemoSample(const std::string& name) {
  std::vector<std::int16_t> s;
  if (name.rfind("s_fe_menuconfirm", 0) == 0) s = Tone(880.0f, 0.12f, 0.5f);
  else if (name.rfind("s_fe_menuselect", 0) == 0) s = Tone(660.0f, 0.06f, 0.4f);
  else if (name.rfind("s_fe_menuback", 0) == 0) s = Tone(440.0f, 0.10f, 0.4f);
  else if (name.rfind("s_fe_confirm_ingame", 0) == 0) s = Tone(990.0f, 0.10f, 0.4f);
  else s = Noise(0.25f, 0.3f, assetkit::StringCRC(name));
  return assetkit::BuildSample16(s, 1, kRate, 0);
}

std::string DemoEffectScript() {
  // SPARKS plays its two keys once (END), SMOKE loops over its lifetime
  // (LOOP, PERCENTAGE), SPRAY swings back and forth (YOYO).
  return "\"demo_sparks\" SPARKS 2 END 1.0000 TIME\n"
         " { 0.000 64 \"electric01.bmp\" 0.550 0.250 0.150 0.050 0.050 3 3 2.000 } \n"
         " { 1.000 64 \"electric01.bmp\" 0.250 0.250 0.150 0.050 0.050 1 1 1.000 } \n"
         "\"demo_smoke\" SMOKE 3 LOOP 1.0000 PERCENTAGE\n"
         " { 0.000 32 0.500 1.000 } \n"
         " { 0.500 32 1.000 0.500 } \n"
         " { 0.900 32 0.500 0.000 } \n"
         "\"demo_spray\" SPRAY 2 YOYO 2.0000 TIME\n"
         " { 0.000 16 1 | 4 0.100 } \n"
         " { 2.000 16 1 | 4 0.900 } \n";
}

bool WriteDemoAudioPackages(const std::string& folder, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(folder + "general", ec);
  // The front end's menu music (track 42): a slow two-note loop.
  std::vector<std::int16_t> music = Tone(220.0f, 1.0f, 0.25f);
  const std::vector<std::int16_t> second = Tone(330.0f, 1.0f, 0.25f);
  music.insert(music.end(), second.begin(), second.end());
  if (!WriteStreamPackage(folder + "general/music.pc", assetkit::StringCRC("general\\music") & 0x7FFFFFFFu,
                          "ambient1.wav", music, {}, true)) {
    *error = "cannot write general/music.pc";
    return false;
  }
  // A briefing line in two segments (a marker between them).
  std::vector<std::int16_t> speech = Tone(300.0f, 0.4f, 0.3f);
  const std::vector<std::int16_t> reply = Tone(200.0f, 0.4f, 0.3f);
  const std::uint32_t marker = std::uint32_t(speech.size());
  speech.insert(speech.end(), reply.begin(), reply.end());
  if (!WriteStreamPackage(folder + "pmrintro.pc", assetkit::StringCRC("pmrintro") & 0x7FFFFFFFu,
                          "pmr_briefing_01.wav", speech, {marker}, false)) {
    *error = "cannot write pmrintro.pc";
    return false;
  }
  return true;
}

}  // namespace demodata

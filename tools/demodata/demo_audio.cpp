#include "tools/demodata/demo_audio.h"
#include "tools/demodata/demo_combat.h"
#include "tools/demodata/demo_heli.h"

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
  std::string script =
      "\"demo_sparks\" SPARKS 2 END 1.0000 TIME\n"
      " { 0.000 64 \"electric01.bmp\" 0.550 0.250 0.150 0.050 0.050 3 3 2.000 } \n"
      " { 1.000 64 \"electric01.bmp\" 0.250 0.250 0.150 0.050 0.050 1 1 1.000 } \n"
      "\"demo_smoke\" SMOKE 3 LOOP 1.0000 PERCENTAGE\n"
      " { 0.000 32 0.500 1.000 } \n"
      " { 0.500 32 1.000 0.500 } \n"
      " { 0.900 32 0.500 0.000 } \n"
      "\"demo_spray\" SPRAY 2 YOYO 2.0000 TIME\n"
      " { 0.000 16 1 | 4 0.100 } \n"
      " { 2.000 16 1 | 4 0.900 } \n";
  // One effect of every kind under the names the game starts them by: the
  // impacts' sparks and dust, the weapons' smoke and flashes, blood, water,
  // explosions, the birds' feathers and splash, a flock, breath and a glint.
  // Emitters: count, texture, frame rate and mode, life and its variation,
  // interval, number released, speed and variation, drag, gravity, size, size
  // rate and variation, spread x and y, constant spread, spread distance,
  // fade in and out, colour, colour change, spin and its variation.
  const char* const smoke = " 0.0 0 0.8 0.2 0.05 2 0.4 0.3 0.1 -0.2 0.15 0.3 0.2 0.3 0.3 0 0.0 0.1 0.5"
                            " 0.6 0.6 0.6 0.8 0.0 0.0 0.0 -0.6 0.0 0.5 0 0.0 0 }\n";
  script += std::string("\"concrete\" SMOKE 1 END 1.0000 TIME\n { 0.000 16 \"smoke01.bmp\"") + smoke;
  script += std::string("\"plasterdust\" SMOKE 1 END 1.0000 TIME\n { 0.000 12 \"smoke01.bmp\"") + smoke;
  script += std::string("\"bulletsmoke\" COLLSMOKE 1 END 1.0000 TIME\n { 0.000 16 \"smoke01.bmp\"") + smoke;
  script += std::string("\"bulletwatertrail\" BULLETTRAIL 1 END 1.0000 TIME\n { 0.000 16 \"smoke01.bmp\"") + smoke;
  script += std::string("\"bulletwaterbubbles\" SMOKE 1 END 1.0000 TIME\n { 0.000 8 \"smoke01.bmp\"") + smoke;
  script += std::string("\"bloodspray\" BLOODSPRAY 1 END 1.0000 TIME\n { 0.000 16 \"blood01.bmp\"") + smoke;
  // The spray where a head was (the decapitation cheat): a smoke of blood
  // that follows the head's place and the body's turn.
  script += std::string("\"headshotspray\" SMOKE 1 END 1.5000 TIME\n { 0.000 16 \"blood01.bmp\"") + smoke;
  script +=
      "\"spark\" SPARKS 1 END 0.5000 TIME\n"
      " { 0.000 24 \"electric01.bmp\" 0.4 0.2 0.1 0.05 0.0 8 2 2.0 0.3 4.0 0.03 0.03 0.04 0.0 0.5 0.25 0.5 0.5 0"
      " 0.0 2.0 1.8 0.5 1.0 2.0 1.8 0.5 1.0 0 0.5 0 }\n"
      "\"breath\" ACTORSMOKE 1 LOOP 2.0000 TIME\n"
      " { 0.000 8 \"smoke01.bmp\" 1.0 0.2 0.5 1 0.1 0.1 0.1 0.0 0.05 0.1 0.1 0.2 0.2 0 0.0 0.0 0.0 0.0 0.0 0.0"
      " 0.0 0.3 0.3 0.5 0 }\n"
      "\"demo_flock\" FLOCK 1 LOOP 10.0000 TIME\n"
      " { 0.000 8 3 0.0 0.0 5.0 0.0 0.0 1.0 1.0 3.0 0.0 0.0 0.0 0 0.0 0.0 0.0 0.0 0 0 \"feather01.bmp\" 0.0 0.0 0.0"
      " 0.0 0.0 0.0 }\n"
      "\"birdexplode\" FEATHERS 1 END 1.0000 TIME\n"
      " { 0.000 12 \"feather01.bmp\" 0.0 0.0 0.0 0 1.5 0.3 0.0 0 12 0.8 0.3 0.2 -0.5 0.1 0.2 0.2 1.0 1.0 0 0.0 0.1"
      " 0.5 1.0 1.0 1.0 1.0 0.0 0 0.0 0.0 }\n"
      "\"bulletsplash\" SPLASH 1 END 1.0000 TIME\n"
      " { 0.000 0.3 \"qwripples.bmp\" \"qwsplash1.gif\" 8 1.0 1.0 0.1 1.1 1.0 1.0 1.0 1.0 2.0 1.0 1.0 1.0 1.0 }\n"
      "\"birdsplash\" SPLASH 1 END 1.0000 TIME\n"
      " { 0.000 0.4 \"qwripples.bmp\" \"qwsplash1.gif\" 8 1.5 1.5 0.2 1.1 1.0 1.0 1.0 1.0 2.0 1.0 1.0 1.0 1.0 }\n"
      "\"watersplash\" SPLASHES 1 END 1.0000 TIME\n"
      " { 0.000 20 1.0 0.2 1.0 5 0.2 \"liquid_splat.gif\" 8 0.1 0.1 1.0 1.0 1.0 1.0 }\n"
      "\"sniperglint\" GLINT 1 LOOP 1.0000 TIME\n"
      " { 0.000 \"glint.bmp\" 0.1 }\n"
      "\"demo_muzzleflash\" MUZZLEFLASH 1 END 0.1000 TIME\n"
      " { 0.000 2.5 5.0 \"shotmuzz_a_01.bmp\" \"shotmuzz_a_02.bmp\" \"shotmuzz_a_03.bmp\" \"shotmuzz_a_04.bmp\""
      " \"shotmuzz_a_05.bmp\" \"shotmuzz_a_06.bmp\" \"shotmuzz_b_01.bmp\" \"shotmuzz_b_02.bmp\" \"shotmuzz_b_03.bmp\""
      " \"shotmuzz_b_04.bmp\" \"shotmuzz_b_05.bmp\" \"shotmuzz_b_06.bmp\" 1.0 1.0 1.0 1.0 2 0.05 }\n"
      "\"demo_bloodstain\" BLOODSTAIN 1 END 1.0000 TIME\n"
      " { 0.000 \"stain.bmp\" 10.0 0.08 1.0 0.0 0.0 0.1 }\n"
      "\"explosion\" EXPLOSION 1 END 2.0000 TIME\n"
      " { 0.000 }\n"
      "\"elecexplosion\" ELECEXPLOSION 1 END 2.0000 TIME\n"
      " { 0.000 }\n"
      "\"weaponpistol01\" WEAPONPISTOL 1 END 1.0000 TIME\n"
      " { 0.000 0 }\n"
      "\"weaponshotgun01\" WEAPONSHOTGUN 1 END 1.0000 TIME\n"
      " { 0.000 0 }\n"
      "\"weaponmachinegun01\" WEAPONMACHINEGUN 1 END 1.0000 TIME\n"
      " { 0.000 0 }\n";
  script += DemoHeliEffects();
  script += DemoFireBombEffects();
  return script;
}

std::string DemoBossRoomEffects() {
  const char* const smoke = " 0.0 0 0.8 0.2 0.05 2 0.4 0.3 0.1 -0.2 0.15 0.3 0.2 0.3 0.3 0 0.0 0.1 0.5"
                            " 0.6 0.6 0.6 0.8 0.0 0.0 0.0 -0.6 0.0 0.5 0 0.0 0 }\n";
  std::string script;
  script += std::string("\"Tavoflintsmoke\" SMOKE 1 LOOP 1.5000 TIME\n { 0.000 12 \"smoke01.bmp\"") + smoke;
  script += std::string("\"grellrisingdust\" SMOKE 1 LOOP 2.0000 TIME\n { 0.000 12 \"smoke01.bmp\"") + smoke;
  script += std::string("\"grellfallingplaster\" SMOKE 1 END 1.0000 TIME\n { 0.000 8 \"smoke01.bmp\"") + smoke;
  script += std::string("\"grellfallingdust\" SMOKE 1 END 1.0000 TIME\n { 0.000 8 \"smoke01.bmp\"") + smoke;
  return script;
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
  // The captain's briefing of act 1 (the demo stage opens it): one unmarked
  // line of three tones, 6 s, long enough to be cut off by play's start even
  // when the stage's loading is slow (the line's time runs with the frames,
  // the loading with the loader thread).
  std::vector<std::int16_t> speech = Tone(300.0f, 2.0f, 0.3f);
  for (float hz : {200.0f, 250.0f}) {
    const std::vector<std::int16_t> more = Tone(hz, 2.0f, 0.3f);
    speech.insert(speech.end(), more.begin(), more.end());
  }
  if (!WriteStreamPackage(folder + "pmrintro.pc", assetkit::StringCRC("pmrintro") & 0x7FFFFFFFu,
                          "cappel_brief_l1.wav", speech, {}, false)) {
    *error = "cannot write pmrintro.pc";
    return false;
  }
  return true;
}

}  // namespace demodata

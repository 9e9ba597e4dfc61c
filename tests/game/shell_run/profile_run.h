// Runs that start from a player's profile: the profile's save as the game
// writes it, and the title's keys that load it and reach the main menu (and
// from there the target range's challenge list).
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tools/assetkit/assetkit.h"

namespace gamerun {

// Words of the profile's totals.
constexpr int kCampaignStageWord = 56, kFurthestStepWord = 57, kFirstChallengeWord = 59, kContinueWord = 87;

// The profile's save: the value 4 and the body's CRC, then the 800-byte body
// (version 12, the options, then the totals with these words set).
inline void WriteProfile(const std::string& folder, const std::vector<std::pair<int, int32_t>>& totals) {
  uint8_t body[800] = {};
  const int32_t version = 12;
  std::memcpy(body, &version, 4);
  const float volumes[6] = {0.5f, 0.75f, 0.75f, 0.5f, 0.75f, 0.75f};
  std::memcpy(body + 4 + 8, volumes, sizeof volumes);
  const int32_t subtitles = 1;
  std::memcpy(body + 4 + 36, &subtitles, 4);
  const float sensitivity = 0.5f;
  std::memcpy(body + 4 + 52, &sensitivity, 4);
  for (const auto& [word, value] : totals) std::memcpy(body + 4 + 60 + word * 4, &value, 4);
  const uint32_t header[2] = {4, assetkit::UpdateCRC(body, sizeof body, 0)};
  std::filesystem::create_directories(folder);
  std::ofstream out(folder + "Quellwick2A", std::ios::binary);
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  out.write(reinterpret_cast<const char*>(body), sizeof body);
}

// A profile with these target range challenges unlocked.
inline void WriteRangeProfile(const std::string& folder, std::initializer_list<int> unlocked) {
  std::vector<std::pair<int, int32_t>> words;
  for (int c : unlocked) words.emplace_back(kFirstChallengeWord + c, 1);
  WriteProfile(folder, words);
}

// From the title screen the profile loaded, and the main menu reached.
inline const std::string kProfileToMainMenu = R"(draw off
wait FrontEndGameState: title screen
frames 60
key RETURN
wait FrontEndGameState: loading the profile
frames 100
key RETURN
wait prompt answered yes
frames 60
key 42
wait -> ZGAMESAVE_LOADOK
frames 60
key 42
wait FrontEndGameState: main menu
frames 110
)";

// Then through the police HQ into the shooting gallery until its challenge
// list is open.
inline const std::string kProfileToChallengeList = kProfileToMainMenu + R"(# Police HQ, then its shooting gallery.
key DOWN
frames 10
key DOWN
frames 10
key DOWN
frames 10
key DOWN
frames 10
key RETURN
frames 120
key DOWN
frames 10
key RETURN
wait press fire to start
frames 10
key RETURN
wait PauseMenu: the challenge list is open
frames 100
)";

}  // namespace gamerun

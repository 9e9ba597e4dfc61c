// The level script's handlers for trigger volumes, stage flow (sectors,
// checkpoints, end of stage, fades) and the script's sound, text, timers and
// counters. Installed once at start-up after the runtime's registries.
#pragma once

#include <cstdint>

class MainGameWorld;

void InstallStageHandlers();

// The checkpoint record: survives the reload of a stage.
struct CheckpointRecord {
  int32_t stored = 0;
  int32_t restoring = 0;
  int32_t startedFromCheckpoint = 0;
  int32_t musicTrack = -1;
  int32_t reverb[4] = {0, 0, 0, 0};
  uint32_t sectors[10] = {};
  float position[4] = {0, 0, 0, 1};
  float orientation[4] = {0, 0, 0, 1};
};
extern CheckpointRecord TheCheckpoint;
// The sector CRCs of the most recent SetSectorsActive.
extern uint32_t LastSectorSet[10];
// Marks the sectors named by up to ten CRCs wanted (clearing the others
// first when asked) and brings the packages in line.
void SetSectorsActive(MainGameWorld* world, const uint32_t crcs[10], int32_t clearOthers);
void RestartFromCheckpoint(MainGameWorld* world);

// The on-screen text lines shown by the script, newest last (text index,
// height, alpha); the overlay set that draws them belongs to the HUD.
struct OnScreenTextLine {
  int32_t stringIndex;
  float y;
  float alpha;
  float age;
};
constexpr int32_t kOnScreenTextLines = 8;
extern OnScreenTextLine OnScreenText[kOnScreenTextLines];
extern int32_t OnScreenTextCount;
void ShowOnScreenText(int32_t stringIndex);
// Ages the lines: each fades out over 1 s after 5 s.
void UpdateOnScreenText(float frameTime);

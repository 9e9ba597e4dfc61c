// The hero's weapon-handling rules: the trigger (a press for semi-automatic
// weapons, the held button with bursts of three for automatic ones), the
// refire delay, the ammunition reserve cap and the shells a shotgun reload
// loads. PlayerEntity's weapon steps call these with its own fields.
#pragma once

#include <cstdint>

constexpr int32_t kAmmoReserveCap = 500;
constexpr int32_t kBurstLength = 3;

// Adds rounds to a reserve, never above 500 (the excess is lost); answers the
// new reserve.
int32_t AddToAmmoReserve(int32_t reserve, int32_t rounds);

// The refire timer one frame on (seconds), never below 0.
float StepRefireTimer(float refireTimer, float frameSeconds);

// One step of the trigger of the weapon in hand.
struct TriggerInput {
  bool automatic = false;
  bool pressed = false;  // the fire channel's press this frame
  bool held = false;     // the fire channel's level
  bool allowed = true;   // rounds (or a weapon that never runs dry)
};
struct TriggerResult {
  bool pulled = false;  // the trigger counts this step (a press, or held for automatics)
  bool fires = false;   // a shot is fired this step
  bool release = false; // the fire channel is up: the burst rearms and the aim steadies
};
// burst: the weapon's burst value (3 while the button is up; counted down by
// each shot; -1 once a held burst is over), updated in place.
TriggerResult StepTrigger(const TriggerInput& in, int32_t* burst);

// After a shot of the weapon: counts the burst down (automatic weapons only).
void CountBurstShot(bool automatic, int32_t* burst);

// Shells a shell-by-shell reload loads: min(clip size - clip, rounds - clip);
// 0 or less loads nothing.
int32_t ShotgunShellsToLoad(int32_t clipSize, int32_t clip, int32_t rounds);

// The statistics' shot count of one shot of a kind: 6 for the shotguns, else 1.
inline int32_t ShotCountOfKind(int32_t kind) { return kind == 5 || kind == 6 ? 6 : 1; }

// Two-handed weapon kinds (their grip class picks the two-handed animations).
bool IsTwoHandedKind(int32_t kind);

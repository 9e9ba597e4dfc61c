// The fixed data of the target range: the route table that tells a pop-up
// target how to travel along the segments of the range's spline, the route
// groups a challenge wave draws the routes of its five targets from, the
// wave compositions and weapons of the 13 challenges, and the rules that
// pick a group, time a target's stand and grade a finished challenge.
#pragma once

#include <cstdint>

namespace targetroute {

constexpr int32_t kRouteCount = 270;
constexpr int32_t kRouteSteps = 12;
constexpr int32_t kGroupCount = 31;
constexpr int32_t kChallengeCount = 13;
constexpr int32_t kWaveCount = 6;
constexpr int32_t kSlots = 5;

// Route codes: -1 ends the route; 0-99 a segment; 100-199 a stop of
// (code - 100) s; 200 a stop until moved on; 201 turn round; 202 turn back.
extern const int16_t kRouteTable[kRouteCount][kRouteSteps];
// Per group: its first route (slot k takes first + k) and its number + 1.
extern const int32_t kRouteGroups[kGroupCount][2];
// Per challenge and wave: five slot words (0 normal, 1 civilian) and a sixth
// that is not read.
extern const int32_t kWaveRows[kChallengeCount][kWaveCount][6];
// The weapon kind of each challenge.
extern const int32_t kChallengeWeapons[kChallengeCount];

// Challenges 1, 3, 5, 7 and 9 mix civilians into their waves; 10 to 12 use
// the accuracy targets.
inline bool CivilianChallenge(int32_t c) { return c == 1 || c == 3 || c == 5 || c == 7 || c == 9; }
inline bool AccuracyChallenge(int32_t c) { return c >= 10 && c <= 12; }

// A draw of the game's random generator.
using Draw = int32_t (*)();
// The route group of a wave of a challenge (the draws are taken in the order
// the rules name them).
int32_t ChooseRouteGroup(int32_t challenge, int32_t wave, Draw draw);
// Seconds a target deployed in a challenge stands before it leaves.
float StandTime(int32_t challenge);
// The stand time of the targets of a wave row: 6.0 with exactly three normal
// slots, 5.0 with exactly two, else `standTime`.
float WaveStandTime(const int32_t row[6], float standTime);
// The grade of a finished challenge (0 failed, 2 bronze .. 5 platinum) and
// its percentage.
int32_t GradeFor(int32_t score, int32_t deployed, int32_t* percentage);

}  // namespace targetroute

/*
 * Holds the rules that turn a challenge and wave number into a route group and a stand time, and a
 * score into a grade. The functions keep no state: randomness comes in through the Draw pointer,
 * so the same draws give the same group. Waves are counted from 0.
 */
#include "game/hud/targetroute.h"

namespace targetroute {

namespace {
// random a to b: a + draw mod (b - a + 1).
int32_t between(Draw draw, int32_t a, int32_t b) { return a + draw() % (b - a + 1); }
// An even chance of `group`, else random a to b.
int32_t evenOr(Draw draw, int32_t group, int32_t a, int32_t b) {
  // The second draw is taken only when the first is even, so a call uses one draw or two.
  return (draw() & 1) != 0 ? group : between(draw, a, b);
}
}  // namespace

int32_t ChooseRouteGroup(int32_t challenge, int32_t wave, Draw draw) {
  switch (challenge) {
    case 4:
    case 5: return between(draw, 4, 10);
    case 7:
    case 8:
      if (wave <= 1) return between(draw, 4, 10);
      if (wave <= 3) return 0;
      return between(draw, 12, 18);
    case 12:
      if (draw() % 3 == 2) return between(draw, 28, 30);
      if (wave <= 1) return between(draw, 12, 18);
      return evenOr(draw, 2, 20, 26);
    default:
      if (wave <= 1) return evenOr(draw, 0, 4, 10);
      if (wave <= 3) return evenOr(draw, 2, 12, 18);
      return evenOr(draw, 2, 20, 26);
  }
}

float StandTime(int32_t challenge) {
  if (challenge == 12) return 12.0f;
  if (CivilianChallenge(challenge)) return 6.0f;
  return 11.0f;
}

float WaveStandTime(const int32_t row[6], float standTime) {
  int32_t normal = 0;
  for (int32_t k = 0; k < kSlots; ++k) normal += row[k] == 0 ? 1 : 0;
  if (normal == 3) return 6.0f;
  if (normal == 2) return 5.0f;
  return standTime;
}

int32_t GradeFor(int32_t score, int32_t deployed, int32_t* percentage) {
  if (percentage != nullptr) *percentage = 0;
  if (score == 0 || deployed <= 0) return 0;
  // The percentage is cut, not rounded: 17 of 30 gives 0.566, so 56 percent and grade 0. Grade 5
  // needs a ratio of at least 1.
  const float ratio = float(score) / float(deployed);
  if (percentage != nullptr) *percentage = int32_t(ratio * 100.0f);
  if (ratio < 0.6f) return 0;
  if (ratio < 0.8f) return 2;
  if (ratio < 0.9f) return 3;
  if (ratio < 1.0f) return 4;
  return 5;
}

}  // namespace targetroute

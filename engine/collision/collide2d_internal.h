// Helpers shared by the 2D collision files: a small 2D vector, A's motion,
// contact writing and the merge of swept contacts by time.
#pragma once

#include <cmath>
#include <initializer_list>
#include <utility>

#include "engine/collision/zcollision.h"

namespace zc2d {

struct V2 {
  float x, y;
};
inline V2 Add(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
inline V2 Sub(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
inline V2 Scale(V2 a, float s) { return {a.x * s, a.y * s}; }
inline V2 Neg(V2 a) { return {-a.x, -a.y}; }
inline float Dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
inline float Length(V2 a) { return std::sqrt(Dot(a, a)); }
// The k-th coordinate pair of shape data.
inline V2 At(const void* data, int k) {
  const float* f = static_cast<const float*>(data);
  return {f[2 * k], f[2 * k + 1]};
}

constexpr float kTolerance = 0.002f;
constexpr float kCollinear = 0.1f;
constexpr float kTiny = 1.1754944e-38f;
constexpr float kTwoPi = 6.2831855f;

struct Motion {
  bool hasD = false;
  V2 d{0.0f, 0.0f};
  float angle = 0.0f;
  V2 centre{0.0f, 0.0f};
  bool moving() const { return hasD || angle != 0.0f; }
};

V2 Rotate(V2 v, float angle);
// Unit length unless KEEPNORMAL; a vector shorter than kTiny stays as it is.
V2 Normalised(V2 v, std::uint32_t flags);
V2 UnitOr(V2 v);
// Writes the requested fields of a contact.
void Write(ZContact* c, std::uint32_t flags, V2 point, V2 normal, float time, V2 second, float depth);
V2 Move(V2 p, const Motion& m, float t);
// A contact at the start while A moves: bit 0 of contact 0's flags; true when overlap-only ends the test.
bool MarkStart(ZContact* contacts, const Motion& m, std::uint32_t flags);
// Inserts a swept contact (time > 0) in time order; returns the new count.
std::int32_t Merge(ZContact* contacts, std::int32_t count, std::int32_t max, const ZContact& found);
Motion MakeMotion(const float* displacement, float angle, const float* centre, V2 reference);

// Inner tests whose count alone is used write here.
extern ZContact gScratch[2];

}  // namespace zc2d

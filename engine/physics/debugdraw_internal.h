// Helpers shared by the debug-drawing files.
#pragma once

#include <cstdint>

#include "engine/physics/physics_internal.h"

namespace zdbg {

// A colour packed through the display's channel tables (components clamped to 0-255).
std::uint32_t PackColour(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a);
// Rotation q (null: none) then translation p (null: none), as a row-vector matrix.
void Transform(ZMatrix* out, const ZQuaternion* q, const ZVector* p);
// m = m, then after (after null: unchanged).
void Then(ZMatrix* m, const ZMatrix* after);
// The given world matrix, or the identity for null.
void SetWorld(const ZMatrix* m);
void Arrow(const ZVector& from, const ZVector& along, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a);
void Line(const ZVector& p, const ZVector& q, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a,
          std::uint32_t flags);

// Depth writing off while drawing anything not opaque (alpha other than 127).
class AlphaScope {
 public:
  explicit AlphaScope(std::int32_t alpha);
  ~AlphaScope();
  AlphaScope(const AlphaScope&) = delete;
  AlphaScope& operator=(const AlphaScope&) = delete;

 private:
  bool pushed;
};

// One render state pushed for a scope.
class StateScope {
 public:
  StateScope(std::int32_t state, std::uint32_t value);
  ~StateScope();
  StateScope(const StateScope&) = delete;
  StateScope& operator=(const StateScope&) = delete;

 private:
  std::int32_t state;
};

}  // namespace zdbg

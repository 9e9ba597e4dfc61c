// What the segment routines (segment_routines.cpp, segment_shapes.cpp) share:
// the fields of a static contact, the start-overlap mark of a contact found
// while a motion was given, the hand-over of the contacts found, and the frame
// in which an oriented shape stands upright. Not for use outside
// engine/collision.
#pragma once

#include <cstdint>

#include "engine/collision/mesh_internal.h"

namespace zcm {

// Writes the static fields a contact carries, as requested: time 0, point,
// normal, the caller's reference as second point (when there is one), depth.
// Out of line, so that the callers' early-out paths stay small.
void StaticContact(ZContact* c, std::uint32_t flags, const ZVector& point, const ZVector& normal, float depth,
                   const ZVector* reference);

// A static contact found while a motion was given: the operands overlap at the
// start. Returns true when the caller must stop with 1 (ZCOLLIDE_OVERLAPONLY).
inline bool MarkOverlap(ZContact* contacts, std::uint32_t flags, const ZVector* motionA, const ZVector* motionB) {
  if (!motionA && !motionB) return false;
  contacts[0].startOverlap = 1;
  return flags & ZCOLLIDE_OVERLAPONLY;
}

// Hands the static contacts found to the caller's array, at most `capacity`:
// the first carries no start overlap, the others keep the caller's mark, and
// MarkOverlap has the last word. Returns what the routine returns.
inline int HandOverStatic(ZContact* contacts, const ZContact* found, int count, int capacity, std::uint32_t flags,
                          const ZVector* motionA, const ZVector* motionB) {
  if (count > capacity) count = capacity;
  for (int i = 0; i < count; ++i) {
    const std::int32_t overlap = contacts[i].startOverlap;
    contacts[i] = found[i];
    contacts[i].startOverlap = i == 0 ? 0 : overlap;
  }
  if (count && MarkOverlap(contacts, flags, motionA, motionB)) return 1;
  return count;
}

// The frame in which a shape turned by `orientation` about `pivot` stands
// upright: a segment is met there by the upright shape's routine, and the
// contacts found are turned back out.
class UprightFrame {
 public:
  UprightFrame(const ZQuaternion& orientation, const ZVector& pivot)
      : orientation_(orientation), inverse_{-orientation.x, -orientation.y, -orientation.z, orientation.w},
        pivot_(pivot) {}

  ZVector In(const ZVector& p) const {
    ZVector v = Sub(p, pivot_);
    zQuaternionRotateVector(&inverse_, &v);
    return Add(v, pivot_);
  }
  ZShapeLine In(const ZShapeLine& line) const { return ZShapeLine{In(line.start), In(line.end)}; }

  // Turns the points and normals of contacts found in the frame back out, as
  // requested; the second point becomes the caller's reference.
  void Out(ZContact* contacts, int count, std::uint32_t flags, const ZVector& reference) const {
    for (int i = 0; i < count; ++i) {
      if (flags & ZCOLLIDE_POINT) {
        ZVector v = Sub(contacts[i].point, pivot_);
        zQuaternionRotateVector(&orientation_, &v);
        contacts[i].point = Add(v, pivot_);
      }
      if (flags & ZCOLLIDE_NORMAL) zQuaternionRotateVector(&orientation_, &contacts[i].normal);
      if (flags & ZCOLLIDE_SECONDPOINT) contacts[i].secondPoint = V(reference.x, reference.y, reference.z);
    }
  }

 private:
  const ZQuaternion& orientation_;
  const ZQuaternion inverse_;
  const ZVector& pivot_;
};

}  // namespace zcm

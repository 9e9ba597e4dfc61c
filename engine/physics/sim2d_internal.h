// Helpers shared by the plane variant's files: 2D vector arithmetic and the
// ring walks of a 2D simulation.
#pragma once

#include <cmath>

#include "engine/physics/zphys2d.h"

namespace zphys2d {

constexpr unsigned short kHeapFlags = 0x2001;

// Records are tagged with the name of the file that owns their kind.
inline void* Alloc(unsigned int size, const char* tag, int line) {
  return zkHeapAllocFill(size, 0, tag, line, kHeapFlags);
}

inline ZPoint2D P(float x, float y) { return {x, y}; }
inline ZPoint2D operator+(ZPoint2D a, ZPoint2D b) { return {a.x + b.x, a.y + b.y}; }
inline ZPoint2D operator-(ZPoint2D a, ZPoint2D b) { return {a.x - b.x, a.y - b.y}; }
inline ZPoint2D operator-(ZPoint2D a) { return {-a.x, -a.y}; }
inline ZPoint2D operator*(ZPoint2D a, float s) { return {a.x * s, a.y * s}; }
inline ZPoint2D operator*(float s, ZPoint2D a) { return {a.x * s, a.y * s}; }
inline bool operator==(ZPoint2D a, ZPoint2D b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(ZPoint2D a, ZPoint2D b) { return !(a == b); }
inline float Dot(ZPoint2D a, ZPoint2D b) { return a.x * b.x + a.y * b.y; }
inline float Cross(ZPoint2D a, ZPoint2D b) { return a.x * b.y - a.y * b.x; }
inline float Length(ZPoint2D a) { return std::sqrt(a.x * a.x + a.y * a.y); }
// R(angle) v.
inline ZPoint2D Rotate(ZPoint2D v, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}
// Velocity of the point at offset r: v + w (-r.y, r.x).
inline ZPoint2D PointVelocity(ZPoint2D v, float w, ZPoint2D r) { return {v.x - w * r.y, v.y + w * r.x}; }
inline ZPoint2D XY(const ZVector& v) { return {v.x, v.y}; }

inline float InverseMass(const ZBody2D* b) { return b && b->geometry ? b->geometry->inverseMass : 0.0f; }
inline float InverseInertia(const ZBody2D* b) { return b && b->geometry ? b->geometry->inverseInertia : 0.0f; }
inline bool Moving(const ZBody2D* b) { return b && (b->flags & ZBODYFLAG_MOVING); }

template <typename F>
inline void ForEachBody(ZSimulation2D* s, F f) {
  ZBody2D* head = s->bodyRing;
  for (ZBody2D* b = head->next; b != head;) {
    ZBody2D* next = b->next;
    f(b);
    b = next;
  }
}
template <typename F>
inline void ForEachJoint(ZSimulation2D* s, F f) {
  ZJoint2D* head = s->jointRing;
  for (ZJoint2D* j = head->next; j != head;) {
    ZJoint2D* next = j->next;
    f(j);
    j = next;
  }
}

// Commits a body: the integration's new state becomes its state.
inline void Commit(ZBody2D* b) {
  b->velocity = b->newVelocity;
  b->position = b->newPosition;
  b->angularVelocity = b->newAngularVelocity;
  b->angle = b->newAngle;
}

// Closes one contact record (its stored solver values cleared or kept).
void CloseContact(ZSimulation2D* s, ZSimulationContact2D* c, bool clearStored);
// The first free contact record, or null.
ZSimulationContact2D* FreeContact(ZSimulation2D* s);
// Records contact c as made (contactCount, the last slot, the pair index).
void TakeContact(ZSimulation2D* s, ZSimulationContact2D* c);
// The pair index: built from the records in use for the collision pass and
// dropped after it; while it is not current the look-ups walk the records.
void BuildPairIndex(ZSimulation2D* s);
inline void DropPairIndex(ZSimulation2D* s) { s->pairIndexCount = -1; }
// Whether a record in use joins a and b (in either order unless ordered).
bool PairHasContact(const ZSimulation2D* s, const ZBody2D* a, const ZBody2D* b, bool ordered);

}  // namespace zphys2d

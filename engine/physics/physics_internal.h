// Helpers shared by the physics files: small vector arithmetic, body access
// and the walks over a simulation's rings.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "engine/physics/zphysics.h"

namespace zphys {

constexpr unsigned short kHeapFlags = 0x2001;

inline void* Alloc(unsigned int size, const char* file, int line) { return zkHeapAlloc(size, file, line, kHeapFlags); }

// The heap takes a block's size in 32 bits. Sizes worked out from a caller's
// counts are worked out wide and refused from 2 GB on (far beyond what the
// heap holds), so that none reaches the heap cut short and is then used at
// its full size.
constexpr std::size_t kLargestBlock = 0x7fffffff;

inline ZVector Vec(float x, float y, float z, float w = 1.0f) { return {x, y, z, w}; }
inline ZVector Add(const ZVector& a, const ZVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, 1.0f}; }
inline ZVector Sub(const ZVector& a, const ZVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 1.0f}; }
inline ZVector Scale(const ZVector& a, float s) { return {a.x * s, a.y * s, a.z * s, 1.0f}; }
inline ZVector Neg(const ZVector& a) { return {-a.x, -a.y, -a.z, 1.0f}; }
inline float Dot(const ZVector& a, const ZVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline ZVector Cross(const ZVector& a, const ZVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 1.0f};
}
inline float Len2(const ZVector& a) { return Dot(a, a); }
inline float Len(const ZVector& a) { return std::sqrt(Dot(a, a)); }
inline ZVector Unit(const ZVector& a) {
  const float l = Len(a);
  return l > 1.1754944e-38f ? Scale(a, 1.0f / l) : Vec(0.0f, 0.0f, 0.0f);
}
inline bool Finite(const ZVector& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }
inline void AddTo(ZVector* a, const ZVector& b) {
  a->x += b.x;
  a->y += b.y;
  a->z += b.z;
}
inline void SubFrom(ZVector* a, const ZVector& b) {
  a->x -= b.x;
  a->y -= b.y;
  a->z -= b.z;
}
inline void SetOrigin(ZVector* v) { *v = Vec(0.0f, 0.0f, 0.0f, 1.0f); }

// v x the 3x3 part of m (row vectors).
inline ZVector Rotate(const ZMatrix& m, const ZVector& v) {
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2], 1.0f};
}
// Body axes to world axes and back.
inline ZVector ToWorld(const ZBody* b, const ZVector& v) { return Rotate(b->orientationMatrix, v); }
inline ZVector ToBody(const ZBody* b, const ZVector& v) { return Rotate(b->inverseOrientationMatrix, v); }

inline ZCollisionGeometry* Geometry(const ZBody* b) { return zcBodyGeometry(b); }

// The sub-geometries of a Combined body with their world copies, in ring
// order; f(kind, worldData) returns false to stop.
template <typename F>
void ForEachPart(const ZBody* body, F f) {
  const ZCollisionGeometry* g = zcBodyGeometry(body);
  const auto* copies = static_cast<const std::uint32_t*>(zcBodyWorldGeometry(body));
  const ZCollisionGeometry* head = g ? zcPtr<ZCollisionGeometry>(g->next) : nullptr;
  if (!head || !copies) return;
  int i = 0;
  for (ZCollisionGeometry* s = zcPtr<ZCollisionGeometry>(head->next); s && s != head;
       s = zcPtr<ZCollisionGeometry>(s->next), ++i) {
    if (!f(s->kind, zcFromRef(copies[i]))) return;
  }
}
inline float InverseMass(const ZBody* b) {
  const ZCollisionGeometry* g = b ? zcBodyGeometry(b) : nullptr;
  return g ? g->inverseMass : 0.0f;
}
inline bool Moving(const ZBody* b) { return b && (b->flags & ZBODYFLAG_MOVING); }
inline bool Disabled(const ZBody* b) { return b && (b->state & ZBODYSTATE_DISABLED); }
inline bool MoiConstant(const ZBody* b) {
  const ZCollisionGeometry* g = zcBodyGeometry(b);
  return g && (g->flags & ZCOLGEOMFLAG_MOICONSTANT);
}
// The world inverse inertia applied to v (the scalar first element for a constant tensor).
inline ZVector InverseInertiaApply(const ZBody* b, const ZVector& v) {
  if (MoiConstant(b)) return Scale(v, b->worldInverseInertia.m[0][0]);
  return Rotate(b->worldInverseInertia, v);
}
// The body module's impulse arithmetic (zBodyImpulseResponse,
// zBodyPointVelocityChange, zBodyApplyImpulse on the current velocities),
// operation for operation: the contact springs and the solver apply a few of
// these per contact or row every advance, and the calls, each turning the
// body's references into its geometry and simulation again, cost more than
// the arithmetic.
// The change of the point's velocity (lever r) per unit impulse along n; g
// is the body's geometry.
inline ZVector ImpulseResponse(const ZBody* b, const ZCollisionGeometry* g, const ZVector& r, const ZVector& n) {
  const float im = g->inverseMass;
  ZVector result = {im * n.x, im * n.y, im * n.z, 1.0f};
  if (!(b->flags & ZBODYFLAG_NOROTATION)) {
    const ZVector t = Cross(n, r);
    const ZVector w = (g->flags & ZCOLGEOMFLAG_MOICONSTANT) ? Scale(t, b->worldInverseInertia.m[0][0])
                                                            : Rotate(b->worldInverseInertia, t);
    const ZVector a = Cross(r, w);
    result.x += a.x;
    result.y += a.y;
    result.z += a.z;
  }
  return result;
}
// The point's velocity change along n per unit impulse along n.
inline float PointVelocityChange(const ZBody* b, const ZCollisionGeometry* g, const ZVector& r, const ZVector& n) {
  if (b->flags & ZBODYFLAG_NOROTATION) return g->inverseMass * (n.x * n.x + n.y * n.y + n.z * n.z);
  return Dot(ImpulseResponse(b, g, r, n), n);
}
// An impulse of magnitude along direction at lever offset (null: none, no turn)
// on an awake body; velocities within the simulation's threshold become 0.
inline void ApplyImpulse(ZBody* b, const ZCollisionGeometry* g, float magnitude, const ZVector& direction,
                         const ZVector* offset) {
  if (b->state & ZBODYSTATE_DISABLED) return;
  const ZVector j = {direction.x * magnitude, direction.y * magnitude, direction.z * magnitude, 0.0f};
  ZVector* v = &b->velocity;
  v->x += j.x * g->inverseMass;
  v->y += j.y * g->inverseMass;
  v->z += j.z * g->inverseMass;
  if (ZSimulation* sim = zcBodySimulation(b); sim && zSimulationHooks.velocityThreshold) {
    const float t = zSimulationHooks.velocityThreshold(sim);
    if (v->x >= -t && v->x <= t) v->x = 0.0f;
    if (v->y >= -t && v->y <= t) v->y = 0.0f;
    if (v->z >= -t && v->z <= t) v->z = 0.0f;
  }
  if (offset && !(b->flags & ZBODYFLAG_NOROTATION)) {
    const ZVector t = Cross(j, *offset);
    const ZVector w = (g->flags & ZCOLGEOMFLAG_MOICONSTANT) ? Scale(t, b->worldInverseInertia.m[0][0])
                                                            : Rotate(b->worldInverseInertia, t);
    AddTo(&b->angularVelocity, w);
  }
}
inline void ApplyImpulse(ZBody* b, float magnitude, const ZVector& direction, const ZVector* offset) {
  ApplyImpulse(b, zcBodyGeometry(b), magnitude, direction, offset);
}
// zBodyAccumulateForce and zBodyAddTorqueFromForce, inline: force times
// scale on an awake body, with the torque of it at lever offset (null: none)
// on a body that turns; the torque of force at offset alone.
inline void AccumulateForce(ZBody* b, float scale, const ZVector& force, const ZVector* offset) {
  if (b->state & ZBODYSTATE_DISABLED) return;
  const ZVector f = {force.x * scale, force.y * scale, force.z * scale, 0.0f};
  AddTo(&b->force, f);
  if (offset && !(b->flags & ZBODYFLAG_NOROTATION)) AddTo(&b->torque, Cross(f, *offset));
}
inline void AddTorqueFromForce(ZBody* b, const ZVector& force, const ZVector& offset) {
  if (b->state & ZBODYSTATE_DISABLED) return;
  AddTo(&b->torque, Cross(force, offset));
}
// Velocity of the body's point at lever arm r: v + r x w (linear only without rotation).
inline ZVector PointVelocity(const ZBody* b, const ZVector& r) {
  if (b->flags & ZBODYFLAG_NOROTATION) return Vec(b->velocity.x, b->velocity.y, b->velocity.z);
  return Add(b->velocity, Cross(r, b->angularVelocity));
}
inline bool IsHierarchyMesh(const ZCollisionGeometry* g) {
  return g && g->kind == ZBODYTYPE_MESH &&
         static_cast<const ZCollisionMesh*>(zcGeometryData(g))->layout == ZCOLLISIONMESH_HIERARCHY;
}

// Waking as the simulation does it: the sleeping parent node's body first, then the body and its rest chain.
inline void Wake(ZBody* b) {
  if (b && (b->state & ZBODYSTATE_DISABLED)) zcBodyEnable(b);
}

// Body ring walks (the ring links are references).
inline ZBody* RingNext(const ZBody* b) { return zcPtr<ZBody>(b->next); }
inline ZBody* RingPrev(const ZBody* b) { return zcPtr<ZBody>(b->prev); }
template <typename F>
inline void ForEachBody(ZSimulation* s, F f) {
  ZBody* head = s->bodyRing;
  for (ZBody* b = RingNext(head); b && b != head;) {
    ZBody* next = RingNext(b);
    f(b);
    b = next;
  }
}
template <typename F>
inline void ForEachJoint(ZSimulation* s, F f) {
  ZJoint* head = s->jointRing;
  for (ZJoint* j = head->next; j != head;) {
    ZJoint* next = j->next;
    f(j);
    j = next;
  }
}

// Joints: the first sub-joint of any sub-joint.
ZJoint* FirstSubJoint(ZJoint* joint);
std::int32_t SubJointCount(const ZJoint* joint);

// The solver mode and contact helpers shared by the constraint solver files.
void ContactLevers(ZSimulationContact* c);
void ComputeRelativeVelocity(ZSimulation* s, ZSimulationContact* c);

// `at` moved up to the next cache line (64 bytes): where the simulation's
// storage block puts the arrays every step walks, so that no record spans a
// line more than it must (the heap's blocks start on 32-byte boundaries only).
constexpr std::size_t kCacheLine = 64;
inline unsigned char* OnCacheLine(unsigned char* at) {
  return at + (kCacheLine - reinterpret_cast<std::uintptr_t>(at) % kCacheLine) % kCacheLine;
}

// The contact storage's look-up (contact_index.cpp): every write of a pair
// slot goes through Take and Free so that the pair hash and the free-slot
// bits follow contactPairs.
std::size_t ContactIndexBytes(std::int32_t maxContacts);
void ContactIndexInit(ZSimulation* s, void* memory, std::int32_t maxContacts);
void ContactIndexTake(ZSimulation* s, std::int32_t slot, ZBody* a, ZBody* b);
void ContactIndexFree(ZSimulation* s, std::int32_t slot);
bool ContactIndexHasPair(const ZSimulation* s, const ZBody* a, const ZBody* b);
// Asks for the part of the index that holds the pairs the body is first of to
// be brought into the caches: the broad phase looks them up soon after.
void ContactIndexFetchBody(const ZSimulation* s, const ZBody* body);
// How many slots hold the body as the first and as the second of their pair;
// false when the simulation has no index.
bool ContactIndexBodySlots(const ZSimulation* s, const ZBody* body, std::int32_t* first, std::int32_t* second);
// Whether a pair that holds the body first has a moving second body now;
// false when the simulation has no index.
bool ContactIndexFirstWithMoving(const ZSimulation* s, const ZBody* body, bool* withMoving);
// One bit per contact slot that a pass may use as it likes (it clears what it
// uses first), so that the step allocates nothing; null without an index.
std::uint64_t* ContactIndexMarks(ZSimulation* s);
// The lowest free slot, -1 when every slot is in use.
std::int32_t ContactIndexFreeSlot(const ZSimulation* s);
// The highest slot in use, -1 when none is; -2 when the simulation has no index.
std::int32_t ContactIndexLastUsedSlot(const ZSimulation* s);

// A banded elimination kept for a second right side of the same matrix
// (dense_solver.cpp): the matrix keeps each row's multipliers below the
// diagonal in place of the zeros, and this keeps each column's pivot
// reciprocal, whether its pivot was dropped, how far its rows reach and where
// each row's entries end.
struct BandedFactor {
  static constexpr std::int32_t kMaxRows = 1024;
  std::int32_t n = 0;
  std::int32_t reach[kMaxRows];
  std::int32_t last[kMaxRows];
  float reciprocal[kMaxRows];
  bool dropped[kMaxRows];
  // Systems of at most 64 rows eliminated with a pattern: bit r of rows[c]
  // for each row r that column c's pivot eliminated, and bit k of upper[c]
  // for each entry (c, k) right of the diagonal that may differ from 0.
  bool byPattern = false;
  std::uint64_t rows[64];
  std::uint64_t upper[64];
};
// zSolverEliminateBandedWithin, keeping the elimination in a and f; false
// (and an ordinary solve) when the system is too large to keep. pattern
// (null, or for n at most 64 the bits FillSymmetric gives, which it then
// changes) tells which entries may differ from 0, so that only the rows that
// may hold a column's entry are looked at: the same rows are eliminated in
// the same order.
bool EliminateBandedKeeping(float* a, float* b, float* x, std::int32_t n, const std::int32_t* first,
                            const std::int32_t* last, BandedFactor* f, std::uint64_t* pattern = nullptr);
// Solves the kept system for another right side b: the same operations on b
// in the same order as the elimination, so the same solution bit for bit.
void SolveBandedKept(const float* a, const BandedFactor& f, float* b, float* x);

// The constraint solver lets go of what it kept of the simulation's matrix
// (the simulation goes, and its storage may come back as another's).
void ConstraintSolverForget(const ZSimulation* s);

// The bit of an actor instance's flags that asks for it to be rebuilt (a
// joint drove one of its nodes): the drive pass and the drawing clear it.
constexpr std::uint16_t kPendingUpdate = 0x4;

// Profile counters of the advance's passes. The constraint solver's pass is
// timed per variant (forces, impulses, displacements, in that order), each in
// its own counter; integration shares one with the disabling of resting
// bodies, and collision detection one with the time of impact.
enum ProfilePass {
  kProfileAdvance, kProfileAnimation, kProfileForces, kProfileRefresh, kProfileJointFrames, kProfileSprings,
  kProfileSoftJoints, kProfileSolverForces, kProfileSolverImpulses, kProfileSolverDisplacements, kProfileIntegrate,
  kProfileCollide, kProfileImpulses, kProfileNewContacts, kProfileActors, kProfilePasses
};
static_assert(kProfilePasses == ZSIM_PROFILE_COUNTERS);

}  // namespace zphys

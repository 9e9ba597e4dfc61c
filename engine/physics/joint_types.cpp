// The 23 joint types as patterns of sub-joints: each builder places the
// anchors, flags, movement frames and free axes of its sub-joints and sets up
// the limits they carry.
#include <cstring>

#include "engine/physics/physics_internal.h"

using namespace zphys;

namespace {

constexpr float kNone = ZPHYS_NOLIMIT;

// The direction itself is a, kept at its given length; u and v are the perpendiculars built from
// it.
struct Frame {
  ZVector u, v, a;
};

// The standard frame of a direction: u perpendicular to a in the xy plane.
Frame StandardFrame(const ZVector& a) {
  Frame f;
  // The direction (1, 0, 0) gives u = (0, 1, 0). A direction along z, or a zero vector, has no xy
  // part to turn and takes the fixed x and y axes instead.
  if (a.x != 0.0f || a.y != 0.0f) {
    f.u = Unit(Vec(-a.y, a.x, 0.0f));
    f.v = Cross(f.u, a);
  } else {
    f.u = Vec(1.0f, 0.0f, 0.0f);
    f.v = Vec(0.0f, 1.0f, 0.0f);
  }
  f.a = Vec(a.x, a.y, a.z);
  return f;
}

ZVector P4(const float* p) { return Vec(p[0], p[1], p[2], 1.0f); }

// A body-1 vector carried into body-2 space (through the world; a missing body skips its turn).
ZVector Carry(const ZBody* b1, const ZBody* b2, const ZVector& v) {
  ZVector w = b1 ? ToWorld(b1, v) : Vec(v.x, v.y, v.z);
  return b2 ? ToBody(b2, w) : w;
}

// The part of b perpendicular to a, scaled by the squared length of a; it is zero when the two are
// parallel.
ZVector Perp(const ZVector& a, const ZVector& b) { return Cross(a, Cross(b, a)); }

ZVector TurnAbout(const ZVector& v, const ZVector& axis, float angle) {
  ZQuaternion q;
  // The fourth component of the axis vector carries the angle.
  const ZVector aa = Vec(axis.x, axis.y, axis.z, angle);
  zQuaternionFromAxisAngle(&q, &aa);
  ZMatrix m;
  zMatrixFromQuaternion(&m, &q);
  return Rotate(m, v);
}

// The order of the axes matters, because MovementLimits counts dof from the back: dof 1 frees a2
// alone, dof 2 frees a1 and a2, and the axes before them are held.
void SetFrame(ZJoint* j, const ZVector& a0, const ZVector& a1, const ZVector& a2, std::int32_t dof) {
  j->body1Axes[0] = Vec(a0.x, a0.y, a0.z);
  j->body1Axes[1] = Vec(a1.x, a1.y, a1.z);
  j->body1Axes[2] = Vec(a2.x, a2.y, a2.z);
  j->dof = dof;
}

void UnitAxes(ZJoint* j, std::int32_t dof) { SetFrame(j, Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1), dof); }

// Only warns; the build goes on with the unusable direction.
void CheckAxis(const ZVector& a, const char* what) {
  if (Len2(a) == 0.0f || !Finite(a))
    zkPrintError("zcJointCreate: *** WARNING *** the %s is not a usable direction; its rows hold nothing\n", what);
}

// Holds the inputs that all sub-joints of one joint share, so each case states just its anchors
// and extra flags.
struct Builder {
  ZBody* b1;
  ZBody* b2;
  ZVector o1, o2;
  std::uint32_t flags;
  void* userData;

  // The whole joint's block (storage only for one sub-joint), first sub-joint initialised.
  ZJoint* Allocate(ZJoint* storage, std::int32_t count, const ZVector& a1, const ZVector& a2, std::uint32_t extra) {
    // Caller storage has room for a single sub-joint. Larger joints need one contiguous block,
    // since the builders reach their sub-joints as first + i.
    return zJointAllocate(count == 1 ? storage : nullptr, b1, b2, &a1, &a2, flags | extra, userData, count);
  }
  ZJoint* Sub(ZJoint* at, const ZVector& a1, const ZVector& a2, std::uint32_t extra) {
    // Initialises a sub-joint in place inside an allocated block. The first-in-set flag is
    // stripped from the shared flags, so a builder that sets up the first sub-joint this way has
    // to pass it in extra.
    return zJointAllocate(at, b1, b2, &a1, &a2, (flags & ~ZJOINTFLAG_FIRSTJOINTINSET) | extra, userData, 1);
  }
};

// Comes after the anchors and axes are set. The ascending order updates the first sub-joint before
// those whose relativeJoint points to it.
void Finish(ZJoint* first, std::int32_t count, std::int32_t type) {
  for (std::int32_t i = 0; i < count; ++i) {
    first[i].type = type;
    zJointUpdateWorldFrames(first + i);
  }
}

// Cone and twist from the parameters, on one sub-joint (twistMaxOnly: the twist exists when hi alone is set).
void ConeAndTwist(ZJoint* j, const ZVector& c1, const ZVector& c2, float cone, float lo, float hi, bool twistMaxOnly) {
  j->body1LimitAxis = Vec(c1.x, c1.y, c1.z);
  j->body2LimitAxis = Vec(c2.x, c2.y, c2.z);
  const Frame f = StandardFrame(c1);
  j->body1LimitUp = f.u;
  j->body1LimitSide = Cross(j->body1LimitAxis, j->body1LimitUp);
  // Body 2's up starts as body 1's up in the current pose, made perpendicular to its own cone
  // axis, so zero twist is the pose at creation.
  const ZVector up2 = Perp(c2, Carry(j->body1, j->body2, f.u));
  const bool twist = twistMaxOnly ? hi != kNone : (lo != kNone && hi != kNone);
  if (twist) {
    const float l = lo == kNone ? -hi : lo;
    // An uneven range becomes a symmetric one about a turned reference: from -0.2 to 0.6 the
    // middle is 0.2, body 2's up turns by -0.2 and maxTwist is 0.4. With hi alone, 0.6 gives -0.6
    // to 0.6.
    const float mid = (l + hi) * 0.5f;
    j->body2LimitUp = TurnAbout(up2, c2, -mid);
    j->maxTwist = hi - mid;
  } else {
    j->maxTwist = kNone;
  }
  j->maxAngle1 = j->maxAngle2 = cone;
  // The limit axes have just changed, so the world frames are renewed before the limit blocks are
  // set up.
  zJointUpdateWorldFrames(j);
  if (j->maxTwist != kNone) zJointSetupTwistLimit(j);
  if (cone != kNone) zJointSetupRotationCone(j);
}

// The hinge range on the first sub-joint of a hinge about a.
void HingeRange(ZJoint* j, const ZVector& a, float lo, float hi, bool clearWithout) {
  if (lo == kNone || hi == kNone) {
    // Without a range the rotation flag is dropped, and SoftJoint then passes over its whole limit
    // branch.
    if (clearWithout) j->flags &= ~ZJOINTFLAG_LIMITEDROTATION;
    return;
  }
  // A hinge turns only about a, so a cone around a perpendicular axis serves as its angle limit. A
  // range from -1 to 0.5 has its middle at -0.25: body 1's axis turns by 0.25 and maxAngle1 is
  // 0.75.
  const float mid = (lo + hi) * 0.5f;
  const Frame f = StandardFrame(a);
  j->body1LimitAxis = TurnAbout(f.u, a, -mid);
  // Taken from the current pose of the bodies, so the hinge angle is zero as they stand when the
  // joint is built.
  j->body2LimitAxis = Carry(j->body1, j->body2, f.u);
  j->maxAngle1 = hi - mid;
  zJointUpdateWorldFrames(j);
  zJointSetupRotationCone(j);
}

ZJoint* BuildBall(Builder& B, ZJoint* storage, std::uint32_t extra) {
  ZJoint* j = B.Allocate(storage, 1, B.o1, B.o2,
                         ZJOINTFLAG_WORLDSPACEAXES | ZJOINTFLAG_FIRSTJOINTINSET | ZJOINTFLAG_FASTBALLJOINT | extra);
  if (!j) return nullptr;
  UnitAxes(j, 0);
  Finish(j, 1, ZJOINT_BALLANDSOCKET);
  return j;
}

ZJoint* BuildLimitedBall(Builder& B, ZJoint* storage, const float* p) {
  ZJoint* j = BuildBall(B, storage, ZJOINTFLAG_LIMITEDROTATION);
  if (!j) return nullptr;
  // BuildBall has already stamped the plain ball type, so it is replaced afterwards.
  j->type = ZJOINT_LIMITEDBALLANDSOCKET;
  ConeAndTwist(j, P4(p), P4(p + 4), p[8], p[9], p[10], false);
  return j;
}

// Two point sub-joints half a lever either side of the anchors along a.
ZJoint* BuildHinge(Builder& B, const ZVector& a, std::uint32_t extra, std::int32_t count, ZJoint* block) {
  const float h = zJointLimitLever * 0.5f;
  const ZVector a2 = Carry(B.b1, B.b2, a);
  // A block passed in comes from a caller that needs room for further sub-joints after these two;
  // otherwise the hinge allocates its own.
  ZJoint* first = block ? block
                        : zJointAllocate(nullptr, B.b1, B.b2, &B.o1, &B.o2, B.flags, B.userData, count);
  if (!first) return nullptr;
  const Frame f = StandardFrame(a);
  B.Sub(first, Add(B.o1, Scale(a, h)), Add(B.o2, Scale(a2, h)),
        ZJOINTFLAG_FIRSTJOINTINSET | ZJOINTFLAG_FASTBALLJOINT | extra);
  // The sub-joint was set up in place, but the block is not the user's storage, so it must not be
  // marked as such.
  first->flags &= ~ZJOINTFLAG_USERALLOCATED;
  SetFrame(first, f.u, f.v, f.a, 0);
  B.Sub(first + 1, zphys::Sub(B.o1, Scale(a, h)), zphys::Sub(B.o2, Scale(a2, h)), ZJOINTFLAG_FASTBALLJOINT | extra);
  // Free along a, because the first point already holds that direction; two points at a fixed
  // spacing need no second hold on it.
  SetFrame(first + 1, f.u, f.v, f.a, 1);
  first->torqueAxis = first[1].torqueAxis = Vec(a.x, a.y, a.z);
  return first;
}

// Three points leave a single freedom. The first two hold both directions across d, which fixes
// position and tilt, and the third, off to the side along u, holds one more and stops the turn
// about d: 2 + 2 + 1 = 5.
ZJoint* BuildPrismatic(Builder& B, const ZVector& anchor1, const ZVector& d, ZJoint* block, std::int32_t count) {
  ZJoint* first = block ? block : zJointAllocate(nullptr, B.b1, B.b2, &anchor1, &B.o2, B.flags, B.userData, count);
  if (!first) return nullptr;
  const Frame f = StandardFrame(d);
  const float L = zJointLimitLever;
  const ZVector d2 = Carry(B.b1, B.b2, d), u2 = Carry(B.b1, B.b2, f.u);
  const ZVector axes0 = Cross(f.u, d);
  B.Sub(first, anchor1, B.o2, ZJOINTFLAG_FIRSTJOINTINSET);
  first->flags &= ~ZJOINTFLAG_USERALLOCATED;
  SetFrame(first, axes0, f.u, d, 1);
  B.Sub(first + 1, Add(anchor1, Scale(d, L)), Add(B.o2, Scale(d2, L)), 0);
  SetFrame(first + 1, axes0, f.u, d, 1);
  B.Sub(first + 2, Add(anchor1, Scale(f.u, L)), Add(B.o2, Scale(u2, L)), 0);
  SetFrame(first + 2, axes0, f.u, d, 2);
  for (int i = 0; i < 3; ++i) first[i].forceAxis = first[i].torqueAxis = Vec(d.x, d.y, d.z);
  return first;
}

// The world axes carried into body space (identity without a body).
void WorldAxesIn(const ZBody* b, ZVector out[3]) {
  const ZVector w[3] = {Vec(1, 0, 0), Vec(0, 1, 0), Vec(0, 0, 1)};
  for (int k = 0; k < 3; ++k) out[k] = b ? ToBody(b, w[k]) : w[k];
}

// Zero stiffness or damping means the automatic value stays in force; only a given value sets the
// flag that protects it. A null p leaves all three at zero.
ZJoint* BuildSpringInto(Builder& B, ZJoint* j, const ZVector& a1, const float* p, std::uint32_t keepFirst) {
  B.Sub(j, a1, B.o2, ZJOINTFLAG_WORLDSPACEAXES | ZJOINTFLAG_NOCONSTRAINTSOLVER | keepFirst);
  UnitAxes(j, 0);
  const float k = p ? p[0] : 0.0f, c = p ? p[1] : 0.0f, r = p ? p[2] : 0.0f;
  if (k != 0.0f) {
    j->springForce = k;
    j->flags |= ZJOINTFLAG_NOAUTOSPRINGFORCE;
  }
  if (c != 0.0f) {
    j->springDamp = c;
    j->flags |= ZJOINTFLAG_NOAUTOSPRINGDAMPING;
  }
  j->restLength = r;
  return j;
}

// Vectors of each type's parameter block and the body whose space they are in (1 or 2).
struct ParamVector {
  // Index of the vector's first float in the parameter block, or -1 for an unused entry.
  std::int8_t at;
  std::int8_t body;
};
// Rows are indexed by the joint type number, so they must stay in that order. The table is used
// only to convert world-space parameters.
const ParamVector kParamVectors[ZJOINT_TYPECOUNT][3] = {
    {{-1, 0}, {-1, 0}, {-1, 0}},  // ball
    {{0, 1}, {4, 2}, {-1, 0}},    // limited ball
    {{-1, 0}, {-1, 0}, {-1, 0}},  {{-1, 0}, {-1, 0}, {-1, 0}}, {{-1, 0}, {-1, 0}, {-1, 0}},
    {{0, 1}, {-1, 0}, {-1, 0}},   // hinge
    {{0, 1}, {-1, 0}, {-1, 0}},   {{0, 1}, {-1, 0}, {-1, 0}},
    {{0, 1}, {4, 1}, {-1, 0}},    // sliding hinge
    {{0, 1}, {4, 1}, {8, 2}},     // twisting hinge
    {{0, 2}, {4, 1}, {-1, 0}},    // wheel
    {{0, 1}, {-1, 0}, {-1, 0}},   // line
    {{0, 1}, {4, 1}, {8, 2}},     // limited line
    {{0, 1}, {-1, 0}, {-1, 0}},   {{0, 1}, {-1, 0}, {-1, 0}}, {{0, 1}, {-1, 0}, {-1, 0}},
    {{0, 1}, {-1, 0}, {-1, 0}},   {{0, 1}, {-1, 0}, {-1, 0}},
    {{0, 1}, {4, 1}, {8, 2}},     // limited planar
    {{0, 1}, {4, 1}, {-1, 0}},    // box
    {{-1, 0}, {-1, 0}, {-1, 0}},  {{-1, 0}, {-1, 0}, {-1, 0}}, {{-1, 0}, {-1, 0}, {-1, 0}},
};
// Floats read for each type, in the same order. No entry may exceed the 20 floats of the local
// copy in zJointBuild.
constexpr int kParamCount[ZJOINT_TYPECOUNT] = {0, 11, 0, 0, 0, 4, 6, 8, 12, 15, 13, 5, 16, 4, 8, 10, 4, 4, 17, 11, 0, 3, 3};

}  // namespace

// Builds a joint of any type: parameters are copied, checked and brought into body space, then the
// type's case lays out the sub-joints. The type must be a valid index, because the tables are read
// before the switch can reject it.
ZJoint* zJointBuild(ZJoint* storage, ZBody* b1, ZBody* b2, const ZVector* o1, const ZVector* o2,
                    std::uint32_t flags, std::int32_t type, const float* params, void* userData) {
  float p[20] = {};
  // Only the type's own count is read from the caller; the rest of the local block stays zero. A
  // spring alone may come without parameters.
  if (params) std::memcpy(p, params, sizeof(float) * static_cast<std::size_t>(kParamCount[type]));
  else if (kParamCount[type] && type != ZJOINT_SPRING) {
    zkPrintError("zcJointCreate: Joint type %d needs its parameters\n", type);
    return nullptr;
  }
  for (int k = 0; k < kParamCount[type]; ++k)
    if (std::isnan(p[k])) {
      zkPrintError("zcJointCreate: Parameter %d of joint type %d is not a number\n", k, type);
      return nullptr;
    }
  if (flags & ZJOINTFLAG_WORLDSPACEPARAMS) {
    // Only the directions change space; ranges, angles and strengths stay as given. A vector whose
    // body is missing is already in the right space.
    for (const ParamVector& v : kParamVectors[type]) {
      if (v.at < 0) continue;
      ZBody* b = v.body == 1 ? b1 : b2;
      if (!b) continue;
      const ZVector local = ToBody(b, P4(p + v.at));
      p[v.at] = local.x;
      p[v.at + 1] = local.y;
      p[v.at + 2] = local.z;
    }
  }
  Builder B = {b1, b2, *o1, *o2, flags, userData};
  const float L = zJointLimitLever;
  switch (type) {
    case ZJOINT_BALLANDSOCKET:
      return BuildBall(B, storage, 0);
    case ZJOINT_LIMITEDBALLANDSOCKET:
      CheckAxis(P4(p), "cone axis");
      return BuildLimitedBall(B, storage, p);
    case ZJOINT_PERPENDICULAR:
    case ZJOINT_FIXEDDIRECTION: {
      // For these types the two offsets are axes and not anchor points, and the separation
      // compares them without the body positions.
      const ZVector a1 = *o1, a2 = *o2;
      CheckAxis(a1, "first axis");
      const bool perpendicular = type == ZJOINT_PERPENDICULAR;
      const std::uint32_t extra =
          ZJOINTFLAG_RELATIVETOBODY2POS | ZJOINTFLAG_FIRSTJOINTINSET | ZJOINTFLAG_NOCONSTRAINTSOLVER;
      ZJoint* j = B.Allocate(storage, 1, perpendicular ? Vec(0, 0, 0) : Scale(a1, L), Scale(a2, L), extra);
      if (!j) return nullptr;
      const Frame f = StandardFrame(a1);
      // Holding a1 alone means that body 2's lever may have no component along it, which keeps the
      // axes perpendicular. The fixed direction instead holds both directions across a1, so the
      // two lever tips stay in line.
      if (perpendicular) SetFrame(j, a1, f.u, Cross(f.u, a1), 2);
      else SetFrame(j, f.u, f.v, f.a, 1);
      Finish(j, 1, type);
      return j;
    }
    case ZJOINT_FIXEDORIENTATION: {
      const ZVector a1 = *o1, a2 = *o2;
      CheckAxis(a1, "first axis");
      const ZVector A = b1 ? ToWorld(b1, a1) : a1, Bw = b2 ? ToWorld(b2, a2) : a2;
      ZVector n = Cross(A, Bw);
      // Parallel axes have no common normal, so any perpendicular of the first is taken.
      if (Len2(n) == 0.0f) n = (A.x != 0.0f || A.y != 0.0f) ? Vec(-A.y, A.x, 0.0f) : Vec(1, 0, 0);
      n = Unit(n);
      const ZVector nb = Unit(b1 ? ToBody(b1, n) : n);
      const ZVector n2 = b2 ? ToBody(b2, n) : n;
      const std::uint32_t extra = ZJOINTFLAG_RELATIVETOBODY2POS | ZJOINTFLAG_NOCONSTRAINTSOLVER;
      ZJoint* j = B.Allocate(nullptr, 2, Scale(a1, L), Scale(a2, L), extra | ZJOINTFLAG_FIRSTJOINTINSET);
      if (!j) return nullptr;
      SetFrame(j, nb, Cross(nb, a1), a1, 1);
      // The first sub-joint lines up the axes and holds two rotations. This one compares the
      // shared normal on both bodies and holds the last, the turn about a1.
      B.Sub(j + 1, Scale(nb, L), Scale(n2, L), extra);
      SetFrame(j + 1, Cross(nb, a1), nb, a1, 2);
      Finish(j, 2, type);
      return j;
    }
    case ZJOINT_HINGE:
    case ZJOINT_LIMITEDHINGE: {
      const ZVector a = P4(p);
      CheckAxis(a, "hinge axis");
      ZJoint* j = BuildHinge(B, a, type == ZJOINT_LIMITEDHINGE ? ZJOINTFLAG_LIMITEDROTATION : 0u, 2, nullptr);
      if (!j) return nullptr;
      Finish(j, 2, type);
      if (type == ZJOINT_LIMITEDHINGE) HingeRange(j, a, p[4], p[5], true);
      return j;
    }
    case ZJOINT_SPRUNGHINGE: {
      const ZVector a = P4(p);
      CheckAxis(a, "hinge axis");
      ZJoint* j = zJointAllocate(nullptr, b1, b2, o1, o2, flags, userData, 3);
      if (!j) return nullptr;
      BuildHinge(B, a, ZJOINTFLAG_LIMITEDROTATION, 3, j);
      const Frame f = StandardFrame(a);
      // Turned in the same sense as the middle in HingeRange, so the spring's rest angle and the
      // hinge range are measured alike.
      const ZVector w = TurnAbout(f.u, a, -p[6]);
      B.Sub(j + 2, Add(*o1, Scale(w, L)), Add(*o2, Scale(Carry(b1, b2, f.u), L)),
            ZJOINTFLAG_WORLDSPACEAXES | ZJOINTFLAG_NOCONSTRAINTSOLVER | ZJOINTFLAG_FASTBALLJOINT |
                ZJOINTFLAG_NOAUTOSPRINGFORCE);
      // The shared flags may carry the rotation limit, which belongs to the first sub-joint alone.
      j[2].flags &= ~ZJOINTFLAG_LIMITEDROTATION;
      UnitAxes(j + 2, 0);
      j[2].springForce = p[7];
      Finish(j, 3, type);
      HingeRange(j, a, p[4], p[5], true);
      return j;
    }
    case ZJOINT_SLIDINGHINGE: {
      const ZVector a = P4(p), d = P4(p + 4);
      CheckAxis(a, "hinge axis");
      CheckAxis(d, "slide direction");
      const float h = L * 0.5f;
      const ZVector a2 = Carry(b1, b2, a);
      ZJoint* j = B.Allocate(nullptr, 2, Add(*o1, Scale(a, h)), Add(*o2, Scale(a2, h)),
                             ZJOINTFLAG_FIRSTJOINTINSET | ZJOINTFLAG_LIMITEDROTATION);
      if (!j) return nullptr;
      const Frame fd = StandardFrame(d);
      SetFrame(j, fd.u, fd.v, fd.a, 1);
      j->maxDist[2] = (p[8] == kNone || p[9] == kNone) ? kNone : p[9] - (p[8] + p[9]) * 0.5f;
      B.Sub(j + 1, Scale(a, -L), zphys::Sub(*o2, Scale(a2, h)),
            ZJOINTFLAG_RELATIVETOJOINT | ZJOINTFLAG_NOCONSTRAINTSOLVER);
      j[1].flags &= ~ZJOINTFLAG_LIMITEDROTATION;
      // The second point is held relative to the first one's body 2 anchor, a full lever back
      // along a, so it fixes the hinge direction and follows the slide without limiting it.
      j[1].relativeJoint = j;
      const Frame fa = StandardFrame(a);
      SetFrame(j + 1, fa.u, Cross(fa.u, a), a, 0);
      for (int i = 0; i < 2; ++i) {
        j[i].forceAxis = Vec(d.x, d.y, d.z);
        j[i].torqueAxis = Vec(a.x, a.y, a.z);
      }
      Finish(j, 2, type);
      HingeRange(j, a, p[10], p[11], true);
      return j;
    }
    case ZJOINT_TWISTINGHINGE: {
      const ZVector a = P4(p), c1 = P4(p + 4), c2 = P4(p + 8);
      CheckAxis(a, "hinge axis");
      ZJoint* j = zJointAllocate(nullptr, b1, b2, o1, o2, flags, userData, 2);
      if (!j) return nullptr;
      B.Sub(j, *o1, *o2, ZJOINTFLAG_WORLDSPACEAXES | ZJOINTFLAG_FIRSTJOINTINSET | ZJOINTFLAG_FASTBALLJOINT |
                             ZJOINTFLAG_LIMITEDROTATION);
      j->flags &= ~ZJOINTFLAG_USERALLOCATED;
      UnitAxes(j, 0);
      ConeAndTwist(j, c1, c2, p[12], p[13], p[14], false);
      const ZVector A = b1 ? ToWorld(b1, a) : a, W = b2 ? ToWorld(b2, c2) : c2;
      ZVector n = Cross(A, W);
      // The normal of the hinge axis and body 2's cone axis, or the hinge axis itself when they
      // are parallel.
      n = Len2(n) == 0.0f ? A : Unit(n);
      if (b2) n = ToBody(b2, n);
      B.Sub(j + 1, Add(*o1, Scale(a, L)), Add(*o2, Scale(n, L)), ZJOINTFLAG_LIMITEDROTATION);
      // Only c1 is held, so the two lever tips must agree along the cone axis and may part in any
      // other direction.
      SetFrame(j + 1, c1, a, Cross(c1, a), 2);
      Finish(j, 2, type);
      return j;
    }
    case ZJOINT_WHEEL: {
      const ZVector x = P4(p), s = P4(p + 4);
      CheckAxis(x, "axle");
      CheckAxis(s, "steering axis");
      const float lo = p[10], hi = p[11], k = p[12];
      // Suspension needs both ends of the range, and a range from 0 to 0 counts as none.
      const bool suspension = lo != kNone && hi != kNone && !(lo == 0.0f && hi == 0.0f);
      const float mid = suspension ? (lo + hi) * 0.5f : 0.0f;
      // The anchor moves to the middle of the travel so that one symmetric limit covers it: from
      // -2 to 6 the shift is 2 and maxDist[2] becomes 4.
      const ZVector A = suspension ? Add(*o1, Scale(s, mid)) : *o1;
      // The axle is given in body 2 space and goes through the world into body 1 space, as the
      // bodies stand now.
      ZVector x1 = b2 ? ToWorld(b2, x) : x;
      if (b1) x1 = ToBody(b1, x1);
      const bool spring = suspension && k != 0.0f;
      const std::int32_t count = spring ? 4 : 3;
      auto* steering = static_cast<ZWheelSteering*>(Alloc(sizeof(ZWheelSteering), __FILE__, __LINE__));
      ZJoint* j = zJointAllocate(nullptr, b1, b2, &A, o2, flags, userData, count);
      // If either allocation fails, both are released, so no half-built wheel remains.
      if (!j || !steering) {
        zkHeapFree(steering);
        zkHeapFree(j);
        return nullptr;
      }
      const std::uint32_t extra = spring ? ZJOINTFLAG_EXTRASPRING : 0u;
      // The axle tip, a lever from the wheel centre, measured from the first sub-joint's wheel anchor.
      const ZVector tip = Scale(x1, L);
      // The wheel's tip with the initial angle p[8] taken out. Later steering always turns this
      // stored point, so angles are absolute and do not add up.
      steering->referencePoint = TurnAbout(tip, s, -p[8]);
      steering->referencePoint.w = 1.0f;
      steering->steeringAxis = Vec(s.x, s.y, s.z);
      B.Sub(j, A, *o2, ZJOINTFLAG_FIRSTJOINTINSET | extra);
      j->flags &= ~ZJOINTFLAG_USERALLOCATED;
      const ZVector sx = Cross(s, x1);
      // The wheel centre is held across the steering axis and, with suspension, may slide along it
      // within maxDist[2].
      SetFrame(j, sx, x1, s, suspension ? 1 : 0);
      if (suspension) j->maxDist[2] = std::fabs(hi - mid);
      const std::uint32_t rel = ZJOINTFLAG_RELATIVETOJOINT | ZJOINTFLAG_NOCONSTRAINTSOLVER | extra;
      B.Sub(j + 1, tip, Add(*o2, Scale(x, L)), rel);
      j[1].relativeJoint = j;
      // Holds only the steering axis direction: the axle tip stays level with the wheel centre but
      // may swing around it.
      SetFrame(j + 1, s, sx, x1, 2);
      B.Sub(j + 2, steering->referencePoint, Add(*o2, Scale(x, L)), rel);
      j[2].relativeJoint = j;
      // Holds the axle tip to the steered reference point. This is the sub-joint that
      // zcJointSetWheelSteering moves.
      SetFrame(j + 2, sx, x1, s, 1);
      if (spring) {
        B.Sub(j + 3, Add(*o1, Scale(s, lo)), *o2,
              ZJOINTFLAG_NOCONSTRAINTSOLVER | ZJOINTFLAG_NOAUTOSPRINGFORCE | extra);
        // The spring pulls along the steering axis only, towards the lower end of the travel.
        SetFrame(j + 3, s, x1, Cross(s, x1), 2);
        j[3].springForce = 0.3f * k;
      }
      for (std::int32_t i = 0; i < count; ++i) {
        // All sub-joints share the one steering block, so it has a single owner between them.
        j[i].steeringBlock = steering;
        if (suspension) j[i].forceAxis = Vec(s.x, s.y, s.z);
        j[i].torqueAxis = Vec(x.x, x.y, x.z);
      }
      Finish(j, count, type);
      return j;
    }
    case ZJOINT_LINE:
    case ZJOINT_LIMITEDLINE: {
      const ZVector d = P4(p);
      CheckAxis(d, "line direction");
      const std::uint32_t extra =
          ZJOINTFLAG_FIRSTJOINTINSET | (type == ZJOINT_LIMITEDLINE ? ZJOINTFLAG_LIMITEDROTATION : 0u);
      ZJoint* j = B.Allocate(storage, 1, *o1, *o2, extra);
      if (!j) return nullptr;
      const Frame f = StandardFrame(d);
      SetFrame(j, f.u, f.v, f.a, 1);
      // The travel limit follows the direction in the plain line's block, but comes after the two
      // cone axes in the limited one.
      j->maxDist[2] = type == ZJOINT_LINE ? p[4] : p[12];
      j->forceAxis = j->torqueAxis = Vec(d.x, d.y, d.z);
      Finish(j, 1, type);
      // Here the twist needs only its upper bound; a missing lower bound mirrors it.
      if (type == ZJOINT_LIMITEDLINE) ConeAndTwist(j, P4(p + 4), P4(p + 8), p[13], p[14], p[15], true);
      return j;
    }
    case ZJOINT_PRISMATIC: {
      const ZVector d = P4(p);
      CheckAxis(d, "slide direction");
      ZJoint* j = BuildPrismatic(B, *o1, d, nullptr, 3);
      if (!j) return nullptr;
      Finish(j, 3, type);
      return j;
    }
    case ZJOINT_LIMITEDPRISMATIC:
    case ZJOINT_SPRUNGPRISMATIC: {
      const ZVector d = P4(p);
      CheckAxis(d, "slide direction");
      const float lo = p[4], hi = p[5];
      const bool range = hi != kNone && lo != kNone;
      const float mid = range ? (lo + hi) * 0.5f : 0.0f;
      // Shifts the anchor to the middle of the range: from 0 to 10 it moves by 5 and maxDist[2] is
      // 5, so the symmetric limit covers exactly that travel.
      const ZVector A = Add(*o1, Scale(d, mid));
      const bool hinge = p[6] != kNone && p[7] != kNone;
      const bool sprung = type == ZJOINT_SPRUNGPRISMATIC;
      // With an angle range the two points of a hinge suffice; without one, three points also stop
      // the turn about d. A spring adds one more.
      const std::int32_t count = (hinge ? 2 : 3) + (sprung ? 1 : 0);
      ZJoint* j = zJointAllocate(nullptr, b1, b2, &A, o2, flags, userData, count);
      if (!j) return nullptr;
      Builder at = B;
      at.o1 = A;
      if (hinge) {
        BuildHinge(at, d, ZJOINTFLAG_LIMITEDROTATION, count, j);
        // The hinge type is temporary: HingeRange needs up-to-date frames, and the last Finish
        // writes the real type.
        Finish(j, 2, ZJOINT_LIMITEDHINGE);
        HingeRange(j, d, p[6], p[7], false);
        const Frame f = StandardFrame(d);
        // Done after the hinge is set up, because BuildHinge holds all three directions on the
        // first point; freeing d lets the hinge slide.
        SetFrame(j, f.u, f.v, f.a, 1);
        j->maxDist[2] = range ? hi - mid : kNone;
      } else {
        BuildPrismatic(at, A, d, j, count);
        for (int i = 0; i < 3; ++i) j[i].flags &= ~ZJOINTFLAG_LIMITEDROTATION;
        j->maxDist[2] = range ? hi - mid : kNone;
      }
      if (sprung) {
        // Only the stiffness is given; zero leaves the automatic damping in force and the rest
        // length at zero.
        const float spring[3] = {p[9], 0.0f, 0.0f};
        ZJoint* s = j + count - 1;
        // Measured from the unshifted anchor, so p[8] is on the same scale as the range ends.
        BuildSpringInto(B, s, Add(*o1, Scale(d, p[8])), spring, 0);
        s->flags &= ~(ZJOINTFLAG_FIRSTJOINTINSET | ZJOINTFLAG_LIMITEDROTATION);
        if (!hinge)
          for (std::int32_t i = 0; i < count; ++i) j[i].flags &= ~ZJOINTFLAG_LIMITEDROTATION;
      }
      for (std::int32_t i = 0; i < count; ++i) j[i].forceAxis = j[i].torqueAxis = Vec(d.x, d.y, d.z);
      Finish(j, count, type);
      return j;
    }
    case ZJOINT_PLANAR:
    case ZJOINT_TWISTABLEPLANAR: {
      const ZVector n = P4(p);
      CheckAxis(n, "plane normal");
      const Frame f = StandardFrame(n);
      // One point held along n can still tilt out of the plane. Three points a lever apart also
      // hold the two tilts and leave only the turn about n.
      const std::int32_t count = type == ZJOINT_PLANAR ? 1 : 3;
      ZJoint* j = B.Allocate(storage, count, *o1, *o2, ZJOINTFLAG_FIRSTJOINTINSET);
      if (!j) return nullptr;
      if (count == 3) {
        const ZVector w = Cross(f.u, n);
        B.Sub(j + 1, Add(*o1, Scale(f.u, L)), Add(*o2, Scale(Carry(b1, b2, f.u), L)), 0);
        B.Sub(j + 2, Add(*o1, Scale(w, L)), Add(*o2, Scale(Carry(b1, b2, w), L)), 0);
      }
      for (std::int32_t i = 0; i < count; ++i) {
        SetFrame(j + i, n, f.u, Cross(f.u, n), 2);
        j[i].torqueAxis = Vec(n.x, n.y, n.z);
      }
      Finish(j, count, type);
      return j;
    }
    case ZJOINT_LIMITEDPLANAR: {
      const ZVector p1 = P4(p), p2 = P4(p + 4);
      const ZVector c1 = Cross(p1, p2);
      CheckAxis(c1, "plane normal");
      ZJoint* j = BuildBall(B, storage, ZJOINTFLAG_LIMITEDROTATION);
      if (!j) return nullptr;
      j->type = ZJOINT_LIMITEDPLANAR;
      ConeAndTwist(j, c1, P4(p + 8), p[14], p[15], p[16], false);
      // Replaces the ball's fully held frame: the normal stays held, while p1 and p2 become free
      // within their own limits.
      SetFrame(j, c1, p1, p2, 2);
      j->maxDist[1] = p[12];
      j->maxDist[2] = p[13];
      j->torqueAxis = c1;
      Finish(j, 1, type);
      return j;
    }
    case ZJOINT_BOX: {
      ZJoint* j = B.Allocate(storage, 1, *o1, *o2, ZJOINTFLAG_FIRSTJOINTINSET);
      if (!j) return nullptr;
      if (flags & ZJOINTFLAG_MOVEMENTSPHERE) {
        // For the round limit MovementLimits uses only the length of the separation and
        // maxDist[0], so plain unit axes do.
        UnitAxes(j, 3);
      } else {
        const ZVector a = P4(p), b = P4(p + 4);
        SetFrame(j, a, b, Cross(a, b), 3);
      }
      j->maxDist[0] = p[8];
      j->maxDist[1] = p[9];
      j->maxDist[2] = p[10];
      Finish(j, 1, type);
      return j;
    }
    case ZJOINT_FIXED: {
      ZVector w1[3], w2[3];
      WorldAxesIn(b1, w1);
      WorldAxesIn(b2, w2);
      ZJoint* j = B.Allocate(nullptr, 3, *o1, *o2, ZJOINTFLAG_FIRSTJOINTINSET | ZJOINTFLAG_FASTBALLJOINT);
      if (!j) return nullptr;
      B.Sub(j + 1, Add(*o1, Scale(w1[2], L)), Add(*o2, Scale(w2[2], L)), ZJOINTFLAG_FASTBALLJOINT);
      B.Sub(j + 2, Add(*o1, Scale(w1[1], L)), Add(*o2, Scale(w2[1], L)), ZJOINTFLAG_FASTBALLJOINT);
      // The freedoms run 0, 1, 2, so the points hold 3, 2 and 1 directions, six in all. Each drops
      // what the earlier ones already fix: the second the direction of its own lever, the third
      // all but x.
      for (int i = 0; i < 3; ++i) SetFrame(j + i, w1[0], w1[1], w1[2], i);
      Finish(j, 3, type);
      return j;
    }
    case ZJOINT_SPRING: {
      ZJoint* j = B.Allocate(storage, 1, *o1, *o2, 0);
      if (!j) return nullptr;
      // BuildSpringInto initialises the same sub-joint again in place, so the storage mark from
      // the allocation is saved here and put back afterwards.
      const std::uint32_t keep = j->flags & ZJOINTFLAG_USERALLOCATED;
      BuildSpringInto(B, j, *o1, params ? p : nullptr, ZJOINTFLAG_FIRSTJOINTINSET);
      j->flags = (j->flags & ~ZJOINTFLAG_USERALLOCATED) | keep;
      Finish(j, 1, type);
      return j;
    }
    default:
      return nullptr;
  }
}

// Accepts any sub-joint of a wheel and silently ignores other types. Only the third sub-joint's
// body 1 offset changes, so only its world frames are renewed.
void zcJointSetWheelSteering(ZJoint* joint, float angle) {
  ZJoint* j = FirstSubJoint(joint);
  if (j->type != ZJOINT_WHEEL || !j->steeringBlock) return;
  const ZWheelSteering* s = j->steeringBlock;
  j[2].body1Offset = TurnAbout(s->referencePoint, s->steeringAxis, angle);
  j[2].body1Offset.w = 1.0f;
  zJointUpdateWorldFrames(j + 2);
}

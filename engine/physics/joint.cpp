// Joint records: allocation and defaults, creation through the type
// builders, deletion, navigation between sub-joints, world frames, the shared
// setters and queries, one-off forces and torques, and the actor links.
#include <cstring>

#include "engine/actor/zactor.h"
#include "engine/physics/physics_internal.h"

using namespace zphys;

// A joint here is a run of one to four consecutive ZJoint records, and the type and flags of a
// record tell how long the run is. Creation checks and converts the offsets and hands over to
// zJointBuild; the setters and queries take a pointer to a record of the run, and many step back
// to the first one before they act. Body-space fields are the source, and zJointUpdateWorldFrames
// derives the world fields from them, so the anchor and force functions need those frames to be
// current. A fast spring is a separate record type passed through the same pointer type, which is
// why many functions return early on it.
const char* const zJointTypeNames[ZJOINT_TYPECOUNT] = {
    "BALLANDSOCKET", "LIMITEDBALLANDSOCKET", "PERPENDICULAR", "FIXEDDIRECTION", "FIXEDORIENTATION",
    "HINGE",         "LIMITEDHINGE",         "SPRUNGHINGE",   "SLIDINGHINGE",   "TWISTINGHINGE",
    "WHEEL",         "LINE",                 "LIMITEDLINE",   "PRISMATIC",      "LIMITEDPRISMATIC",
    "SPRUNGPRISMATIC", "PLANAR",             "TWISTABLEPLANAR", "LIMITEDPLANAR", "BOX",
    "FIXED",         "SPRING",               "FASTSPRING",
};

ZJoint* zJointBuild(ZJoint* storage, ZBody* body1, ZBody* body2, const ZVector* offset1, const ZVector* offset2,
                    std::uint32_t flags, std::int32_t type, const float* params, void* userData);

namespace {

// Angular acceleration asked for per unit of the orientation error's vector part in
// zJointApplyActorTorque; one value serves all joints.
float gActorDriveGain = 1000.0f;

// Forces w to 1 whatever the caller passed, and turns a null pointer into the origin.
ZVector Point(const ZVector* v) { return v ? Vec(v->x, v->y, v->z, 1.0f) : Vec(0.0f, 0.0f, 0.0f, 1.0f); }

void InitSubJoint(ZJoint* j, ZBody* b1, ZBody* b2, const ZVector* o1, const ZVector* o2, std::uint32_t flags,
                  void* userData) {
  // Clears the whole record first, so every field not set below starts at zero. worldAxes is not
  // among the vectors listed below and stays zero until a later call writes it.
  std::memset(static_cast<void*>(j), 0, sizeof *j);
  j->body1 = b1;
  j->body2 = b2;
  j->flags = flags;
  j->userData = userData;
  j->body1Offset = Point(o1);
  j->body2Offset = Point(o2);
  ZVector* origins[] = {&j->body1Axes[0],    &j->body1Axes[1],     &j->body1Axes[2],    &j->body1LimitAxis,
                        &j->body1LimitUp,    &j->body1LimitSide,   &j->world1LimitAxis, &j->world1LimitUp,
                        &j->world1LimitSide, &j->body2LimitAxis,   &j->body2LimitUp,    &j->world2LimitAxis,
                        &j->world2LimitUp,   &j->world1Offset,     &j->world2Offset,    &j->storedForce,
                        &j->storedImpulse,   &j->savedOffset,      &j->separation,      &j->unit,
                        &j->forceAxis,       &j->torqueAxis};
  for (ZVector* v : origins) SetOrigin(v);
  // Zero would be a real limit, so unlimited angles and distances need this explicit value.
  j->maxAngle1 = j->maxAngle2 = j->maxTwist = ZPHYS_NOLIMIT;
  j->maxDist[0] = j->maxDist[1] = j->maxDist[2] = ZPHYS_NOLIMIT;
  // The limit blocks copy these factors when they are set up, so they must be in place before
  // that.
  j->forceFactor = j->dampFactor = 1.0f;
}

// Frees the limit blocks of every sub-joint and the shared steering block once.
void FreeBlocks(ZJoint* first, std::int32_t n) {
  // Several sub-joints may hold the same steering pointer. The loop only remembers it and clears
  // each reference, and the single free after the loop avoids releasing it twice.
  ZWheelSteering* steering = nullptr;
  for (std::int32_t i = 0; i < n; ++i) {
    ZJoint* j = first + i;
    zkHeapFree(j->rotationLimit);
    zkHeapFree(j->twistLimit);
    j->rotationLimit = nullptr;
    j->twistLimit = nullptr;
    if (j->steeringBlock) steering = j->steeringBlock;
    j->steeringBlock = nullptr;
  }
  zkHeapFree(steering);
}

template <typename F>
void ForEachSub(ZJoint* joint, F f) {
  // The start and the count are fixed before f runs, so f may change the very flags they are
  // derived from without altering the walk.
  ZJoint* first = FirstSubJoint(joint);
  const std::int32_t n = SubJointCount(first);
  for (std::int32_t i = 0; i < n; ++i) f(first + i);
}

}  // namespace

namespace zphys {

// Works from any record of a run only if all its records carry the same type and the same deciding
// flags. The flags matter for three types: a limited prismatic joint, for example, has 3 records,
// but 2 when it has the limited rotation flag.
std::int32_t SubJointCount(const ZJoint* j) {
  switch (j->type) {
    case ZJOINT_FIXEDORIENTATION:
    case ZJOINT_HINGE:
    case ZJOINT_LIMITEDHINGE:
    case ZJOINT_SLIDINGHINGE:
    case ZJOINT_TWISTINGHINGE:
      return 2;
    case ZJOINT_SPRUNGHINGE:
    case ZJOINT_PRISMATIC:
    case ZJOINT_TWISTABLEPLANAR:
    case ZJOINT_FIXED:
      return 3;
    case ZJOINT_WHEEL:
      return (j->flags & ZJOINTFLAG_EXTRASPRING) ? 4 : 3;
    case ZJOINT_LIMITEDPRISMATIC:
      return (j->flags & ZJOINTFLAG_LIMITEDROTATION) ? 2 : 3;
    case ZJOINT_SPRUNGPRISMATIC:
      return (j->flags & ZJOINTFLAG_LIMITEDROTATION) ? 3 : 4;
    default:
      return 1;
  }
}

ZJoint* FirstSubJoint(ZJoint* j) {
  const std::int32_t n = SubJointCount(j);
  // Steps back at most n - 1 records and stops early at the one marked as first. From the third
  // record of a fixed joint (n = 3) it takes two steps and ends by the count; from the first it
  // stops at once on the flag. A type with one record never moves.
  for (std::int32_t i = 0; i < n - 1 && !(j->flags & ZJOINTFLAG_FIRSTJOINTINSET); ++i) --j;
  return j;
}

}  // namespace zphys

std::int32_t zcJointGetSubJointCount(const ZJoint* joint) { return SubJointCount(joint); }
ZJoint* zcJointGetFirstSubJoint(ZJoint* joint) { return FirstSubJoint(joint); }
ZJoint* zcJointGetLastSubJoint(ZJoint* joint) {
  ZJoint* first = FirstSubJoint(joint);
  return first + SubJointCount(first) - 1;
}

// Makes room for count records (at least one) but initializes only the first; the others are left
// as they are. Storage passed in must already be large enough, since its size can't be checked
// here.
ZJoint* zJointAllocate(void* storage, ZBody* b1, ZBody* b2, const ZVector* o1, const ZVector* o2,
                       std::uint32_t flags, void* userData, std::int32_t count) {
  ZJoint* j = static_cast<ZJoint*>(storage);
  if (!j) {
    j = static_cast<ZJoint*>(Alloc(static_cast<unsigned int>(sizeof(ZJoint) * (count > 0 ? count : 1)), __FILE__,
                                   __LINE__));
    if (!j) return nullptr;
    // The flag records who owns the memory, whatever the caller passed in flags. zcJointDelete
    // relies on it to choose between freeing the block and only marking it.
    flags &= ~ZJOINTFLAG_USERALLOCATED;
  } else {
    flags |= ZJOINTFLAG_USERALLOCATED;
  }
  // Both friction values are zero after the initialization, so the no-friction flag has to start
  // set to agree with them, as zcJointSetFriction keeps it later.
  InitSubJoint(j, b1, b2, o1, o2, flags | ZJOINTFLAG_NOFRICTION, userData);
  return j;
}

// Returns null for an unknown type, a missing or non-finite offset, or a failed fast spring
// allocation. The offsets are copied, so the caller's vectors need not outlive the call.
ZJoint* zcJointCreate(void* storage, ZBody* b1, ZBody* b2, const ZVector* o1, const ZVector* o2, std::uint32_t flags,
                      std::int32_t type, const float* params, void* userData) {
  if (type < 0 || type >= ZJOINT_TYPECOUNT) return nullptr;
  if (!o1 || !o2) {
    zkPrintError("zcJointCreate: Both offsets are needed (type %d)\n", type);
    return nullptr;
  }
  if (!Finite(*o1) || !Finite(*o2)) {
    zkPrintError("zcJointCreate: Offset is not a number (type %d)\n", type);
    return nullptr;
  }
  // The fast spring has its own, different layout, so it is filled here and never reaches the
  // builder. Callers get it as a ZJoint pointer but may use little more than its type, which they
  // test before touching other fields.
  if (type == ZJOINT_FASTSPRING) {
    auto* f = static_cast<ZFastSpring*>(storage);
    if (!f) f = static_cast<ZFastSpring*>(Alloc(sizeof(ZFastSpring), __FILE__, __LINE__));
    if (!f) return nullptr;
    std::memset(static_cast<void*>(f), 0, sizeof *f);
    f->body1 = b1;
    f->body2 = b2;
    f->flags = flags;
    f->type = ZJOINT_FASTSPRING;
    f->offset1 = Point(o1);
    f->offset2 = Point(o2);
    // The order is stiffness, damping, rest length. Without params all three stay zero from the
    // memset.
    if (params) {
      f->stiffness = params[0];
      f->damping = params[1];
      f->restLength = params[2];
    }
    // Linked to itself, the spring is a valid ring of one before it joins any other.
    f->prev = f->next = f;
    f->userData = userData;
    return reinterpret_cast<ZJoint*>(f);
  }
  ZVector off1 = Point(o1), off2 = Point(o2);
  // The builder expects body-space offsets. An end without a body keeps its offset as given, w is
  // put back to 1 after the conversion, and the flag is cleared because the offsets it described
  // have now been converted.
  if (flags & ZJOINTFLAG_WORLDSPACEOFFSETS) {
    if (b1) off1 = ToBody(b1, off1);
    if (b2) off2 = ToBody(b2, off2);
    off1.w = off2.w = 1.0f;
    flags &= ~ZJOINTFLAG_WORLDSPACEOFFSETS;
  }
  return zJointBuild(static_cast<ZJoint*>(storage), b1, b2, &off1, &off2, flags, type, params, userData);
}

void zcJointDelete(ZJoint* joint) {
  if (!joint || joint->type == ZJOINT_FASTSPRING) return;
  // Removal comes first, while the records and their blocks are still intact, so that the
  // simulation is not left holding a joint whose memory is gone.
  if (joint->simulation) zcSimulationRemoveJoint(joint->simulation, joint);
  ZJoint* first = FirstSubJoint(joint);
  const std::int32_t n = SubJointCount(first);
  zSimulationDebugForgetJoint(first, n);
  FreeBlocks(first, n);
  // Storage from the caller is only marked as deleted and stays the caller's to release. Otherwise
  // the run is one heap block that starts at the first record, so one free releases all
  // sub-joints.
  if (first->flags & ZJOINTFLAG_USERALLOCATED) {
    first->flags |= ZJOINTFLAG_DELETED;
  } else {
    zkHeapFree(first);
  }
}

// Must run again after a body turns or a body-space field changes. The world offsets are relative
// to the body's position, which is not added here; zcJointGetAnchor adds it.
void zJointUpdateWorldFrames(ZJoint* j) {
  if (ZBody* b = j->body1) {
    j->world1Offset = ToWorld(b, j->body1Offset);
    // Axes already given in world space are copied unrotated. The flag covers only these three;
    // the offset and the limit vectors below are still turned with the body.
    for (int k = 0; k < 3; ++k) j->worldAxes[k] = (j->flags & ZJOINTFLAG_WORLDSPACEAXES) ? j->body1Axes[k]
                                                                                      : ToWorld(b, j->body1Axes[k]);
    j->world1LimitAxis = ToWorld(b, j->body1LimitAxis);
    j->world1LimitUp = ToWorld(b, j->body1LimitUp);
    j->world1LimitSide = ToWorld(b, j->body1LimitSide);
  } else {
    // Without a body the stored values are world values already, so they are copied, and the flag
    // is set to mark the axes as such.
    j->world1Offset = j->body1Offset;
    for (int k = 0; k < 3; ++k) j->worldAxes[k] = j->body1Axes[k];
    j->world1LimitAxis = j->body1LimitAxis;
    j->world1LimitUp = j->body1LimitUp;
    j->world1LimitSide = j->body1LimitSide;
    j->flags |= ZJOINTFLAG_WORLDSPACEAXES;
  }
  if (ZBody* b = j->body2) {
    j->world2Offset = ToWorld(b, j->body2Offset);
    j->world2LimitAxis = ToWorld(b, j->body2LimitAxis);
    j->world2LimitUp = ToWorld(b, j->body2LimitUp);
  } else {
    j->world2Offset = j->body2Offset;
    j->world2LimitAxis = j->body2LimitAxis;
    j->world2LimitUp = j->body2LimitUp;
  }
}

void zcJointUpdateWorldFrames(ZJoint* joint) {
  if (joint->type == ZJOINT_FASTSPRING) return;
  ForEachSub(joint, [](ZJoint* j) { zJointUpdateWorldFrames(j); });
}

// Only bits in mask change, and value bits outside it are ignored. With flags 101, mask 110 and
// value 011 (binary), 001 is kept and 010 is taken, giving 011.
void zcJointSetFlags(ZJoint* joint, std::uint32_t mask, std::uint32_t value) {
  if (joint->type == ZJOINT_FASTSPRING) return;
  ZJoint* first = FirstSubJoint(joint);
  const std::uint32_t before = first->flags & ZJOINTFLAG_ACTIVE;
  ForEachSub(joint, [&](ZJoint* j) {
    // The drive-actor bit is changed on the first sub-joint only, so that one joint does not drive
    // its node several times over.
    const std::uint32_t m = j == first ? mask : (mask & ~ZJOINTFLAG_DRIVEACTOR);
    j->flags = (j->flags & ~m) | (value & m);
  });
  // Bodies are woken only when the active bit really changed, in either direction: a sleeping body
  // has to react both to a new joint and to the loss of one that held it.
  if ((mask & ZJOINTFLAG_ACTIVE) && (first->flags & ZJOINTFLAG_ACTIVE) != before) zcJointEnableBodies(first);
}

void zcJointSetFriction(ZJoint* joint, float f1, float f2) {
  if (joint->type == ZJOINT_FASTSPRING) return;
  ForEachSub(joint, [&](ZJoint* j) {
    j->friction1 = f1;
    j->friction2 = f2;
    // The flag is set exactly when both values are zero; one nonzero value is enough to clear it.
    if (f1 == 0.0f && f2 == 0.0f) {
      j->flags |= ZJOINTFLAG_NOFRICTION;
    } else {
      j->flags &= ~ZJOINTFLAG_NOFRICTION;
    }
  });
}

// A zero ff leaves all force factors alone, lff and tff included, and a zero df does the same for
// damping. The limit factors therefore can't be changed by themselves, and a zero lff with a
// nonzero ff is written as zero.
void zcJointSetSpringFactors(ZJoint* joint, float ff, float df, float lff, float ldf, float tff, float tdf) {
  if (joint->type == ZJOINT_FASTSPRING) return;
  ForEachSub(joint, [&](ZJoint* j) {
    // Cone and planes are two layouts of the same rotationLimit block, so only the view that
    // matches the flags may be used, with the cone going first.
    ZJointRotationLimit* cone = (j->flags & ZJOINTFLAG_ROTATIONCONE) ? zJointCone(j) : nullptr;
    ZJointPlaneLimit* planes =
        (!cone && (j->flags & ZJOINTFLAG_ROTATIONPLANES)) ? zJointPlanes(j) : nullptr;
    ZJointTwistLimit* twist = (j->flags & ZJOINTFLAG_LIMITEDTWIST) ? j->twistLimit : nullptr;
    if (ff != 0.0f) {
      j->forceFactor = ff;
      if (cone) cone->forceFactor = lff;
      if (planes) planes->forceFactor = lff;
      if (twist) twist->forceFactor = tff;
    }
    if (df != 0.0f) {
      j->dampFactor = df;
      if (cone) cone->dampFactor = ldf;
      if (planes) planes->dampFactor = ldf;
      if (twist) twist->dampFactor = tdf;
    }
  });
}

// This setter and the next three write only the record they are given, not the whole run.
void zcJointSetConstantTorque(ZJoint* j, float v) { j->constantTorque = v; }
void zcJointSetConstantForce(ZJoint* j, float v) { j->constantForce = v; }
void zcJointSetNoSolverTemp(ZJoint* j) { j->flags |= ZJOINTFLAG_NOCONSTRAINTSOLVERTEMP; }
void zcJointClearNoSolverTemp(ZJoint* j) { j->flags &= ~ZJOINTFLAG_NOCONSTRAINTSOLVERTEMP; }
void zcJointSetSystemType(ZJoint* joint, std::int32_t type) {
  if (joint->type == ZJOINT_FASTSPRING) return;
  ForEachSub(joint, [&](ZJoint* j) { j->systemType = type; });
}
void zcJointSetSystemKey(ZJoint* joint, std::int32_t key) {
  if (joint->type == ZJOINT_FASTSPRING) return;
  // The key is kept on the first sub-joint alone, so a reader holding another record has to step
  // back to it.
  FirstSubJoint(joint)->systemKey = key;
}

std::int32_t zcJointHasDisabledBody(const ZJoint* j) { return (Disabled(j->body1) || Disabled(j->body2)) ? 1 : 0; }
// A missing body counts as disabled, so a joint between the world and a sleeping body yields 1.
std::int32_t zcJointBodiesDisabled(const ZJoint* j) {
  return ((!j->body1 || Disabled(j->body1)) && (!j->body2 || Disabled(j->body2))) ? 1 : 0;
}
std::int32_t zcJointBodiesReadyToDisable(const ZJoint* j) {
  // The world end never holds a joint awake: a missing body counts as ready.
  auto ready = [](const ZBody* b) { return !b || (b->state & ZBODYSTATE_READYTODISABLE); };
  return (ready(j->body1) && ready(j->body2)) ? 1 : 0;
}
void zcJointEnableBodies(ZJoint* j) {
  Wake(j->body1);
  Wake(j->body2);
}

// Side 0 is the end at body1, any other value the end at body2. A nonzero own asks for the anchor
// of exactly the record passed in, otherwise the joint as a whole is meant. Reads the world
// offsets, so the frames must be current.
void zcJointGetAnchor(ZJoint* joint, ZVector* out, std::int32_t side, std::int32_t own) {
  ZJoint* j = own ? joint : FirstSubJoint(joint);
  ZVector offset = side == 0 ? j->world1Offset : j->world2Offset;
  ZBody* b = side == 0 ? j->body1 : j->body2;
  // The two records of a hinge have separate anchors, and the joint's anchor is their midpoint: x
  // values of 2 and 6 give 4.
  if (!own && (j->type == ZJOINT_HINGE || j->type == ZJOINT_LIMITEDHINGE)) {
    const ZVector o2 = side == 0 ? j[1].world1Offset : j[1].world2Offset;
    offset = Vec((offset.x + o2.x) * 0.5f, (offset.y + o2.y) * 0.5f, (offset.z + o2.z) * 0.5f, offset.w);
  }
  // With a body only x, y and z are written and out->w keeps the caller's value; without one the
  // offset is a world point and is copied whole.
  if (b) {
    out->x = b->position.x + offset.x;
    out->y = b->position.y + offset.y;
    out->z = b->position.z + offset.z;
  } else {
    *out = offset;
  }
}

// ---------------------------------------------------------------------------
// Moving the world end

void zcJointTranslate(ZJoint* joint, const ZVector* d1, const ZVector* d2) {
  // d1 and d2 are in the space of their own body, or in world space for an end without one; null
  // leaves that end alone.
  ForEachSub(joint, [&](ZJoint* j) {
    if (d1) AddTo(&j->body1Offset, *d1);
    if (d2) AddTo(&j->body2Offset, *d2);
    // The lever points are measured from the same origin as the anchor, so they must move by the
    // same amount, or the limit would see a changed distance although no body turned.
    auto move = [&](ZJointRotationLimit* block) {
      if (!block) return;
      if (d1) {
        AddTo(&block->lever1, *d1);
        block->worldLever1 = j->body1 ? ToWorld(j->body1, block->lever1) : block->lever1;
      }
      if (d2) {
        AddTo(&block->lever2, *d2);
        block->worldLever2 = j->body2 ? ToWorld(j->body2, block->lever2) : block->lever2;
      }
    };
    if (j->flags & ZJOINTFLAG_ROTATIONCONE) move(zJointCone(j));
    if (j->flags & ZJOINTFLAG_LIMITEDTWIST) move(j->twistLimit);
    zJointUpdateWorldFrames(j);
  });
}

void zcJointMoveWorldAnchor(ZJoint* joint, const ZVector* delta) {
  ZJoint* first = FirstSubJoint(joint);
  // Only an end without a body receives delta. With two bodies nothing moves, though the world
  // frames are still refreshed.
  zcJointTranslate(joint, first->body1 ? nullptr : delta, first->body2 ? nullptr : delta);
}

// Rotates the end attached to the world about pivot, or about the origin when pivot is null. With
// two bodies there is no such end and nothing happens.
void zcJointTransformWorldEnd(ZJoint* joint, const ZQuaternion* q, const ZVector* pivot) {
  ZJoint* first = FirstSubJoint(joint);
  if (first->body1 && first->body2) return;
  ZMatrix r;
  zMatrixFromQuaternion(&r, q);
  const ZVector p = pivot ? *pivot : Vec(0.0f, 0.0f, 0.0f);
  // For directions: no pivot is involved, and w is put back after the rotation.
  auto turn = [&](ZVector* v) {
    const float w = v->w;
    *v = Rotate(r, *v);
    v->w = w;
  };
  // For points: with pivot (1,0,0) and a half turn about z, (2,0,0) becomes (1,0,0) relative to
  // the pivot, then (-1,0,0), and ends at (0,0,0).
  auto move = [&](ZVector* v) {
    *v = Add(Rotate(r, Sub(*v, p)), p);
    v->w = 1.0f;
  };
  ForEachSub(joint, [&](ZJoint* j) {
    // The world end is body2's when body1 exists, otherwise body1's. If both bodies are missing,
    // only the body1 end is turned.
    if (j->body1) {
      turn(&j->body2LimitAxis);
      turn(&j->body2LimitUp);
      turn(&j->world2LimitAxis);
      turn(&j->world2LimitUp);
      move(&j->body2Offset);
      j->world2Offset = j->body2Offset;
      for (ZJointRotationLimit* block : {(j->flags & ZJOINTFLAG_ROTATIONCONE) ? zJointCone(j) : nullptr,
                                         (j->flags & ZJOINTFLAG_LIMITEDTWIST) ? j->twistLimit : nullptr}) {
        if (!block) continue;
        move(&block->lever2);
        block->worldLever2 = block->lever2;
      }
    } else {
      for (int k = 0; k < 3; ++k) {
        turn(&j->body1Axes[k]);
        turn(&j->worldAxes[k]);
      }
      // The force and torque axes are stored in body1's frame, so they belong to the world end
      // only in this branch.
      for (ZVector* v : {&j->body1LimitAxis, &j->body1LimitUp, &j->body1LimitSide, &j->world1LimitAxis,
                         &j->world1LimitUp, &j->world1LimitSide, &j->forceAxis, &j->torqueAxis})
        turn(v);
      move(&j->body1Offset);
      j->world1Offset = j->body1Offset;
      for (ZJointRotationLimit* block : {(j->flags & ZJOINTFLAG_ROTATIONCONE) ? zJointCone(j) : nullptr,
                                         (j->flags & ZJOINTFLAG_LIMITEDTWIST) ? j->twistLimit : nullptr}) {
        if (!block) continue;
        move(&block->lever1);
        block->worldLever1 = block->lever1;
      }
    }
  });
}

// ---------------------------------------------------------------------------
// Forces

void zcJointApplyTorque(ZJoint* joint, float m) {
  ZJoint* j = FirstSubJoint(joint);
  ZVector t = Scale(j->torqueAxis, m);
  if (j->body1) {
    Wake(j->body1);
    // The axis is in body1's frame and is turned to world space once; body2 then gets the negative
    // of that same world vector, so the pair adds no net torque.
    t = ToWorld(j->body1, t);
    AddTo(&j->body1->torque, t);
  }
  if (j->body2) {
    Wake(j->body2);
    SubFrom(&j->body2->torque, t);
  }
}

void zcJointApplyForce(ZJoint* joint, float m) {
  ZJoint* j = FirstSubJoint(joint);
  const ZVector d = j->body1 ? ToWorld(j->body1, j->forceAxis) : j->forceAxis;
  // Unlike zcJointApplyTorque, this does not wake anything: a disabled body is skipped, and the
  // other one still gets its share. A positive m pushes body2 along the axis and body1 against it.
  if (j->body1 && !Disabled(j->body1)) {
    const ZVector f = Scale(d, -m);
    AddTo(&j->body1->force, f);
    if (!(j->body1->flags & ZBODYFLAG_NOROTATION)) AddTo(&j->body1->torque, Cross(f, j->world1Offset));
  }
  if (j->body2 && !Disabled(j->body2)) {
    const ZVector f = Scale(d, m);
    AddTo(&j->body2->force, f);
    if (!(j->body2->flags & ZBODYFLAG_NOROTATION)) AddTo(&j->body2->torque, Cross(f, j->world2Offset));
  }
}

// ---------------------------------------------------------------------------
// Actor links

namespace {

// The node a joint drives: a soft-skinned model's second node (its skeleton's root bone), else the first.
ZNodeInstance* ChosenNode(const ZBody* body) {
  ZActorLink* link = zcBodyActorLink(body);
  if (!link || !link->instance) return nullptr;
  const ZActorInstance* instance = link->instance;
  const bool skinned = instance->model && (instance->model->flags & ZACTORFLAG_SOFTSKIN);
  // node2 is also the fallback when node1 is missing, so past the checks above the result is null
  // only if both are.
  return static_cast<ZNodeInstance*>((skinned && link->node2) || !link->node1 ? link->node2 : link->node1);
}

// The inverse rotation, provided q has unit length.
ZQuaternion Conj(const ZQuaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }

}  // namespace

void zJointDriveActor(ZJoint* j) {
  if (!(j->flags & ZJOINTFLAG_ACTIVE)) return;
  // detachedBody stands in for an end that has lost its body, so the node can still be posed.
  ZBody* b1 = j->body1 ? j->body1 : j->detachedBody;
  ZBody* b2 = j->body2 ? j->body2 : j->detachedBody;
  if (!b1 || !b2) return;
  if (!(j->flags & ZJOINTFLAG_DRIVEACTOR)) return;
  ZActorLink* link = zcBodyActorLink(b2);
  ZNodeInstance* node = ChosenNode(b2);
  if (!link || !node) return;
  ZQuaternion rel;
  const ZQuaternion c1 = Conj(b1->orientation);
  // Orientation of body2 relative to body1; two equally oriented bodies give the identity
  // (0,0,0,1).
  zQuaternionMultiply(&rel, &b2->orientation, &c1);
  node->pose.orientation = rel;
  node->flags |= ZNODEFLAG_ORIENTATIONCHANGED;  // posed by physics
  link->instance->flags |= kPendingUpdate;      // the instance needs rebuilding
  if (j->flags & ZJOINTFLAG_STRETCHACTOR) {
    ZVector a0, a1;
    zcJointGetAnchor(j, &a0, 0, 0);
    zcJointGetAnchor(j, &a1, 1, 0);
    ZMatrix m;
    zMatrixFromQuaternion(&m, &c1);
    // The gap between the two anchors, turned into body1's frame. Added to the node's sampled key
    // position, it stretches the model as far as the joint has come apart; a closed joint gives
    // zero and leaves the node on its key.
    const ZVector d = Rotate(m, Sub(a1, a0));
    ZVector key = {0.0f, 0.0f, 0.0f, 1.0f};
    if (node->positionTrack) zaSamplePositionKeys(&key, link->instance->model, node->positionTrack, 0);
    node->pose.position = Add(key, d);
  }
}

// The opposite direction of zJointDriveActor: the node's pose is the target, and the bodies are
// turned towards it. It needs two real bodies and accepts no detachedBody in their place.
void zJointApplyActorTorque(ZJoint* j) {
  if (!(j->flags & ZJOINTFLAG_ACTIVE) || !j->body1 || !j->body2) return;
  ZNodeInstance* node = ChosenNode(j->body2);
  if (!node) return;
  ZQuaternion rel, e;
  const ZQuaternion c1 = Conj(j->body1->orientation);
  zQuaternionMultiply(&rel, &j->body2->orientation, &c1);
  const ZQuaternion cr = Conj(rel);
  // The rotation still missing from the current relative orientation to the pose. Its vector part
  // is the axis times the sine of half the angle: an error of 0.2 radians has length 0.0998 and,
  // with the gain of 1000, asks for about 99.8.
  zQuaternionMultiply(&e, &node->pose.orientation, &cr);
  const ZVector tau = Scale(ToWorld(j->body1, Vec(e.x, e.y, e.z)), gActorDriveGain);
  ZVector x;
  // With scalar inertias the torque follows by a plain division: inverse inertias 2 and 3 and a
  // tau of 100 give 20. A zero sum means that neither body can be turned, so there is nothing to
  // apply.
  if (MoiConstant(j->body1) && MoiConstant(j->body2)) {
    const float sum = j->body1->worldInverseInertia.m[0][0] + j->body2->worldInverseInertia.m[0][0];
    if (sum == 0.0f) return;
    x = Scale(tau, 1.0f / sum);
  } else {
    zBodyPairAngularSolve(j->body1, j->body2, &x, &tau);
  }
  // A non-finite torque is dropped here, since once added it would spread into the motion of both
  // bodies.
  if (!Finite(x)) return;
  Wake(j->body2);
  AddTo(&j->body2->torque, x);
  Wake(j->body1);
  SubFrom(&j->body1->torque, x);
}

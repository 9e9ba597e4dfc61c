// The joint passes of the advance: world frames and errors of every active
// sub-joint, the soft-joint springs, dampers, friction and limit forces, the
// fast springs, and the breaking of joints whose limits are exceeded.
#include "engine/physics/physics_internal.h"

using namespace zphys;

namespace {

// System joints are left out of the frame and soft-force passes; zSimulationBreakJoints tests the
// active flag alone, so they can still break.
bool Taken(const ZJoint* j) {
  return (j->flags & ZJOINTFLAG_ACTIVE) && !(j->flags & ZJOINTFLAG_SYSTEMJOINT);
}

bool Live(const ZBody* b) { return b && !Disabled(b); }

// The body that stands for a side: its own, or the detached body that a world anchor follows.
const ZBody* Standing(const ZJoint* j, int side) {
  const ZBody* b = side == 0 ? j->body1 : j->body2;
  if (b) return b;
  // The detached body stands in only for the side that DetachStatic emptied, which is the one
  // whose opposite side still has a body.
  if (j->detachedBody && (side == 0 ? j->body2 != nullptr : j->body1 != nullptr)) return j->detachedBody;
  return nullptr;
}

// Without a body the offset is itself a world position, a convention that every anchor computation
// in these passes relies on.
ZVector Anchor(const ZBody* b, const ZVector& offset) { return b ? Add(b->position, offset) : offset; }

void ClearTemp(ZJoint* j, float error) {
  // An error of more than 3 units either way takes away the temporary solver exemption; an error
  // of exactly 3 leaves it.
  if (error > 3.0f || error < -3.0f) j->flags &= ~ZJOINTFLAG_NOCONSTRAINTSOLVERTEMP;
}

// Swaps a body that is not moving for a fixed world anchor, and puts it back once it moves. The
// body pointer and its local offset are kept in detachedBody and savedOffset, so the world anchor
// can be worked out afresh on each call.
void DetachStatic(ZJoint* j) {
  if (j->body1 && j->body2 && !j->detachedBody) {
    for (int side = 0; side < 2; ++side) {
      ZBody*& b = side == 0 ? j->body1 : j->body2;
      if (b->flags & ZBODYFLAG_MOVING) continue;
      ZVector& offset = side == 0 ? j->body1Offset : j->body2Offset;
      ZVector& world = side == 0 ? j->world1Offset : j->world2Offset;
      j->detachedBody = b;
      j->savedOffset = offset;
      const ZVector w = ToWorld(b, offset);
      offset = Add(b->position, w);
      world = offset;
      b = nullptr;
      // At most one side is detached, even if neither body moves. Standing needs the remaining
      // body to tell which side is empty.
      break;
    }
  }
  if (!j->detachedBody) return;
  ZBody* d = j->detachedBody;
  const bool side1 = j->body1 == nullptr;
  ZVector& offset = side1 ? j->body1Offset : j->body2Offset;
  ZVector& world = side1 ? j->world1Offset : j->world2Offset;
  // While the body stays put its anchor is still renewed from savedOffset, so a body that was
  // repositioned without the moving flag carries its anchor along.
  if (!(d->flags & ZBODYFLAG_MOVING)) {
    offset = Add(ToWorld(d, j->savedOffset), d->position);
    world = offset;
  } else {
    (side1 ? j->body1 : j->body2) = d;
    offset = j->savedOffset;
    j->detachedBody = nullptr;
    world = ToWorld(d, offset);
  }
}

// Measures how far the lever tips of the two sides are apart and turns that into a violation for a
// cone or twist limit. It reads the world offsets and world1LimitSide, so UpdateFrames has to
// refresh those first.
void DistanceBlock(ZJointRotationLimit* b, const ZJoint* j, bool cone, bool twist) {
  const ZBody* s1 = Standing(j, 0);
  const ZBody* s2 = Standing(j, 1);
  // A twist block without body 1 keeps the worldLever1 it already holds; a cone block takes it
  // from the detached body.
  if (s1 && (!twist || j->body1)) {
    b->worldLever1 = ToWorld(s1, b->lever1);
    if (!j->body1) b->worldLever1 = Add(b->worldLever1, s1->position);
  }
  if (s2) {
    b->worldLever2 = ToWorld(s2, b->lever2);
    if (!j->body2) b->worldLever2 = Add(b->worldLever2, s2->position);
  }
  // Each tip is measured from its own anchor, so a gap between the anchors does not count as
  // rotation. On a side without a body both lever and offset are world positions and the
  // difference is again a plain lever.
  ZVector e = zphys::Sub(zphys::Sub(b->worldLever2, j->world2Offset), zphys::Sub(b->worldLever1, j->world1Offset));
  if (cone && (j->flags & ZJOINTFLAG_ELLIPTICROTATIONCONE) && b->ellipseRatio != 0.0f) {
    const float along = Dot(e, j->world1LimitSide);
    // The share of e along the side axis becomes along / ellipseRatio. With a ratio of 0.5 a
    // sideways 2 counts as 4, so that side reaches the limit at half the deflection.
    e = Add(e, Scale(j->world1LimitSide, along / b->ellipseRatio - along));
  }
  b->currentDistance2 = Len2(e);
  b->currentDistance = std::sqrt(b->currentDistance2);
  // Tips that coincide have no direction; a fixed x axis avoids the division by zero.
  b->direction = b->currentDistance > 0.0f ? Scale(e, 1.0f / b->currentDistance) : Vec(1.0f, 0.0f, 0.0f);
  b->violation = b->currentDistance - b->maxDistance;
  // A maximum of 10 at distance 12 gives violation 2. A minimum of 10 at distance 7 gives -3, so
  // the error then points against direction and the same spring formula pushes the tips apart.
  if ((b->isMaximum && b->violation > 0.0f) || (!b->isMaximum && b->violation <= 0.0f)) {
    b->error = Scale(b->direction, b->violation);
  } else {
    b->violation = 0.0f;
    b->error = Vec(0.0f, 0.0f, 0.0f);
  }
}

// Lays four planes through the joint anchor and tests the tip of body 2's lever against each as a
// point collision. SoftJoint later uses the active marks, depths and levers stored here.
void PlaneBlock(ZJointPlaneLimit* b, ZJoint* j) {
  const ZBody* s1 = Standing(j, 0);
  if (s1)
    for (int k = 0; k < 4; ++k) b->worldPlanes[k] = ToWorld(s1, b->normals[k]);
  const ZVector anchor = j->body2 ? Add(j->body2->position, j->world2Offset) : Anchor(s1 == j->body1 ? s1 : nullptr, j->world1Offset);
  // The plane constant is the normal's dot product with the anchor, so it must follow the normals'
  // turn into world space.
  for (int k = 0; k < 4; ++k) b->worldPlanes[k].w = Dot(b->worldPlanes[k], anchor);
  ZVector q;
  if (j->body2) {
    b->worldLever2 = ToWorld(j->body2, b->lever2);
    q = Add(j->body2->position, b->worldLever2);
  } else {
    q = b->worldLever2;
  }
  if (j->body1) {
    b->leverWorld = zphys::Sub(q, j->body1->position);
    b->leverBody1 = ToBody(j->body1, b->leverWorld);
  } else {
    // Without body 1 there is no centre to measure from, so both levers hold the world point
    // itself.
    b->leverWorld = b->leverBody1 = q;
  }
  for (int k = 0; k < 4; ++k) {
    ZShapePoint point = {q};
    point.position.w = 1.0f;
    ZShapePlane plane = {{b->worldPlanes[k].x, b->worldPlanes[k].y, b->worldPlanes[k].z}, b->worldPlanes[k].w};
    ZContact c;
    const std::int32_t n = zcCollide(ZBODYTYPE_POINT, &point, ZBODYTYPE_PLANE, &plane, nullptr, nullptr, nullptr,
                                     ZCOLLIDE_DEPTH, &c, 1);
    b->active[k] = n > 0 ? 1 : 0;
    b->violation[k] = n > 0 ? c.depth : 0.0f;
    if (n > 0) ClearTemp(j, c.depth);
  }
}

void Separation(ZJoint* j) {
  if (j->flags & ZJOINTFLAG_RELATIVETOBODY2POS) {
    // Body positions are left out here: the two offsets are compared as pure directions, which is
    // how the axis-aligning joints use this mode.
    j->separation = zphys::Sub(j->world2Offset, j->world1Offset);
  } else if ((j->flags & ZJOINTFLAG_RELATIVETOJOINT) && j->relativeJoint) {
    const ZJoint* r = j->relativeJoint;
    const ZVector other = r->body2 ? Add(r->world2Offset, r->body2->position) : r->world2Offset;
    // The target point is the related sub-joint's body 2 anchor plus world1Offset. That
    // sub-joint's world2Offset is read as last stored, so it should be updated before the
    // sub-joints that refer to it.
    j->separation = zphys::Sub(zphys::Sub(Anchor(j->body2, j->world2Offset), j->world1Offset), other);
  } else {
    j->separation = zphys::Sub(Anchor(j->body2, j->world2Offset), Anchor(j->body1, j->world1Offset));
  }
}

// Takes the permitted travel out of the separation and leaves only the error that springs must
// close. The last dof axes are free within maxDist, the ones before them are held.
void MovementLimits(ZJoint* j) {
  ZVector& s = j->separation;
  const bool sphere = (j->flags & ZJOINTFLAG_MOVEMENTSPHERE) != 0;
  // With two free axes the round limit is a disc about the held axis. At radius 7 and a limit of 5
  // the excess 2 stays in the separation, together with the full offset along the held axis.
  if (sphere && j->dof == 2) {
    const ZVector held = j->worldAxes[0];
    const float h = Dot(s, held);
    const ZVector radial = zphys::Sub(s, Scale(held, h));
    const float r = Len(radial);
    float excess = 0.0f;
    if (j->maxDist[1] != ZPHYS_NOLIMIT && r > j->maxDist[1]) excess = r - j->maxDist[1];
    j->unit = r > 0.0f ? Scale(radial, 1.0f / r) : Vec(0.0f, 0.0f, 0.0f);
    j->distance[0] = h;
    j->distance[1] = excess;
    j->distance[2] = 0.0f;
    s = Add(Scale(held, h), Scale(j->unit, excess));
    return;
  }
  // With three free axes the limit is a ball of radius maxDist[0], and only the part of the
  // separation outside it remains.
  if (sphere && j->dof == 3) {
    const float l = Len(s);
    float excess = 0.0f;
    if (j->maxDist[0] != ZPHYS_NOLIMIT && l > j->maxDist[0]) excess = l - j->maxDist[0];
    j->unit = l > 0.0f ? Scale(s, 1.0f / l) : Vec(0.0f, 0.0f, 0.0f);
    j->distance[0] = excess;
    j->distance[1] = j->distance[2] = 0.0f;
    s = Scale(j->unit, excess);
    return;
  }
  // Each free axis is clamped on its own. With maxDist 5 a component of 7 leaves an error of 2,
  // while -3 is removed entirely; an unlimited axis always loses its whole component.
  for (int k = 2; k >= 3 - j->dof && k >= 0; --k) {
    const ZVector axis = j->worldAxes[k];
    const float c = Dot(s, axis);
    float allowed = c;
    if (j->maxDist[k] == ZPHYS_NOLIMIT) {
      j->distance[k] = 0.0f;
    } else {
      const float m = j->maxDist[k];
      allowed = c > m ? m : c < -m ? -m : c;
      j->distance[k] = c - allowed;
    }
    s = zphys::Sub(s, Scale(axis, allowed));
  }
  if (j->restLength != 0.0f) {
    const float l = Len(s);
    j->unit = l > 0.0f ? Scale(s, 1.0f / l) : Vec(0.0f, 0.0f, 0.0f);
    // The result is signed: a rest length of 2 at length 1.5 leaves 0.5 against the unit
    // direction, so a shortened spring pushes its ends apart.
    s = Scale(j->unit, l - j->restLength);
    j->distance[0] = l - j->restLength;
  } else {
    j->unit = Unit(s);
  }
  for (int k = 0; k < 3 - j->dof; ++k) j->distance[k] = Dot(s, j->worldAxes[k]);
}

// The order matters: detaching settles which bodies count, offsets and axes come next, and the
// limit blocks, separation and movement limits are built from those.
void UpdateFrames(ZJoint* j) {
  DetachStatic(j);
  const ZBody* s1 = Standing(j, 0);
  const ZBody* s2 = Standing(j, 1);
  // Tested after DetachStatic, so a joint between a resting live body and a static one is still
  // updated, while one without a live body keeps its previous frames.
  if (!Live(j->body1) && !Live(j->body2)) return;
  // Without a body world1Offset already is the world anchor and must not be transformed.
  if (j->body1) j->world1Offset = ToWorld(j->body1, j->body1Offset);
  if (s1) {
    j->world1LimitAxis = ToWorld(s1, j->body1LimitAxis);
    j->world1LimitUp = ToWorld(s1, j->body1LimitUp);
    j->world1LimitSide = ToWorld(s1, j->body1LimitSide);
    if (!(j->flags & ZJOINTFLAG_WORLDSPACEAXES))
      for (int k = 0; k < 3; ++k) j->worldAxes[k] = ToWorld(s1, j->body1Axes[k]);
  }
  if (j->body2) j->world2Offset = ToWorld(j->body2, j->body2Offset);
  if (s2) {
    j->world2LimitAxis = ToWorld(s2, j->body2LimitAxis);
    j->world2LimitUp = ToWorld(s2, j->body2LimitUp);
  }
  if (j->rotationLimit) {
    if (j->flags & ZJOINTFLAG_ROTATIONCONE) {
      DistanceBlock(zJointCone(j), j, true, false);
      ClearTemp(j, zJointCone(j)->violation);
    } else if (j->flags & ZJOINTFLAG_ROTATIONPLANES) {
      PlaneBlock(zJointPlanes(j), j);
    }
  }
  if ((j->flags & ZJOINTFLAG_LIMITEDTWIST) && j->twistLimit) {
    zJointUpdateTwistLimit(j);
    DistanceBlock(j->twistLimit, j, false, true);
    ClearTemp(j, j->twistLimit->violation);
  }
  Separation(j);
  MovementLimits(j);
  for (float d : j->distance) ClearTemp(j, d);
}

// Bodies that are missing or disabled take nothing, while the caller's opposite force on the other
// side still applies. The order of the cross product sets the sense of the turn.
void ForceAt(ZBody* b, const ZVector& f, const ZVector& lever) {
  if (!Live(b)) return;
  AddTo(&b->force, f);
  if (!(b->flags & ZBODYFLAG_NOROTATION)) AddTo(&b->torque, Cross(f, lever));
}

// The relative velocity at a point, body 1 against body 2 (negated body 2 without body 1).
ZVector RelativeAt(ZSimulation* s, const ZJoint* j, const ZVector& point) {
  ZVector v;
  if (j->body1) {
    zSimulationRelativeVelocity(&v, s, j->body1, j->body2, &point, nullptr, nullptr);
  } else {
    zSimulationRelativeVelocity(&v, s, j->body2, nullptr, &point, nullptr, nullptr);
    v = Neg(v);
  }
  return v;
}

void DistanceLimitForce(ZSimulation* s, ZJoint* j, ZJointRotationLimit* b, float h) {
  const bool beyond = b->isMaximum ? b->currentDistance >= b->maxDistance : b->currentDistance < b->maxDistance;
  if (!beyond) return;
  const ZVector f = Scale(b->error, b->springForce);
  ForceAt(j->body1, f, b->worldLever1);
  ForceAt(j->body2, Neg(f), b->worldLever2);
  // Besides sparing tiny violations, this keeps the division by the squared violation below away
  // from zero.
  if ((s->flags & ZSIM_NOJOINTDAMPING) || b->violation * b->violation <= 0.001f) return;
  const ZVector tip = j->body2 ? Add(j->body2->position, b->worldLever2)
                               : (j->body1 ? Add(j->body1->position, b->worldLever1) : b->worldLever1);
  const ZVector v = RelativeAt(s, j, tip);
  const float c = Dot(v, b->error) / (b->violation * b->violation);
  // Damping acts only on motion that makes the violation worse. With an error of 2 along x and a
  // relative velocity of -6, c is -12 / 4 = -3 and the damped velocity is 2 * -3 = -6.
  if (c < 0.0f) {
    const ZVector along = Scale(b->error, c);
    zSimulationApplyPairImpulse(s, j->body1, j->body2, &tip,
                                h * b->springDamp, &along, 0.0f);
  }
}

void AngleLimitForce(ZJoint* j, const ZVector& ref1, const ZVector& ref2, float max, const ZVector& leverAxis) {
  const float c = Dot(ref1, ref2);
  if (!(c < std::cos(max))) return;
  // Rounding can push the dot product of two unit vectors just past 1, where acos has no result,
  // hence the clamp. At an angle of 0.7 and a limit of 0.5 the excess is 0.2.
  const float e = std::acos(c > 1.0f ? 1.0f : c < -1.0f ? -1.0f : c) - max;
  // The double cross product leaves the part of ref1 perpendicular to ref2, which is the way
  // ref2's tip must move to approach ref1.
  const ZVector t = Unit(Cross(Cross(ref2, ref1), ref2));
  const ZVector f = Scale(t, e * j->springForce);
  // Both bodies get opposite forces at the same lever, so the torques cancel as a pair.
  const ZVector lever = Add(j->world2Offset, Scale(leverAxis, 50.0f));
  ForceAt(j->body2, f, lever);
  ForceAt(j->body1, Neg(f), lever);
}

void SoftJoint(ZSimulation* s, ZJoint* j, float h) {
  ZJoint* first = FirstSubJoint(j);
  // Constant torque and force live on the first sub-joint and are applied only there, or a joint
  // of three sub-joints would get them three times.
  if (j == first && first->constantTorque != 0.0f) {
    const ZVector t = Scale(first->torqueAxis, first->constantTorque);
    if (j->body1) zcBodyAddLocalTorque(j->body1, &t);
    if (j->body2) {
      // The axis is in body 1 space, so body 2's opposite share goes through the world first;
      // without body 1 the axis counts as a world direction.
      const ZVector w = Neg(j->body1 ? ToWorld(j->body1, t) : t);
      zcBodyAddTorque(j->body2, &w);
    }
  }
  if (j == first && first->constantForce != 0.0f) {
    const ZVector d = j->body1 ? ToWorld(j->body1, first->forceAxis) : first->forceAxis;
    const ZVector f1 = Scale(d, -first->constantForce), f2 = Scale(d, first->constantForce);
    if (j->body1) zBodyAccumulateForce(j->body1, 1.0f, &f1, nullptr);
    if (j->body2) zBodyAccumulateForce(j->body2, 1.0f, &f2, nullptr);
  }
  const ZVector anchor2 = Anchor(j->body2, j->world2Offset);
  const float sep2 = Len2(j->separation);
  if (!(s->flags & ZSIM_NOJOINTDAMPING) && sep2 > 0.001f) {
    const ZVector v = RelativeAt(s, j, anchor2);
    const float c = Dot(v, j->separation) / sep2;
    // RelativeAt gives body 1 against body 2 and the separation points from 1 to 2, so a negative
    // value means the gap is widening. Closing motion is not damped.
    if (c < 0.0f) {
      const ZVector along = Scale(j->separation, c);
      zSimulationApplyPairImpulse(s, j->body1, j->body2, &anchor2,
                                  h * j->springDamp, &along, 0.0f);
    }
  }
  if (!(s->flags & ZSIM_NOJOINTFRICTION) && !(j->flags & ZJOINTFLAG_NOFRICTION)) {
    const float f1 = j->friction1;
    if (!j->body1 || !j->body2) {
      ZBody* b = j->body1 ? j->body1 : j->body2;
      if (b) b->angularVelocity = Scale(b->angularVelocity, 1.0f - h * f1);
    } else {
      const ZVector d = zphys::Sub(j->body2->angularVelocity, j->body1->angularVelocity);
      const float dl = Len(d);
      if (dl > 0.0f) {
        const ZVector u = Scale(d, 1.0f / dl);
        const ZVector r1 = InverseInertiaApply(j->body1, u), r2 = InverseInertiaApply(j->body2, u);
        // This is the change in relative spin per unit of angular impulse along u. Dividing by it
        // makes the relative spin along u drop by the share h * f1: at spin 4 and a share of 0.05
        // it loses 0.2.
        const float den = Dot(u, Add(r1, r2));
        if (den > 0.0f) {
          const float lambda = dl * h * f1 / den;
          AddTo(&j->body1->angularVelocity, Scale(r1, lambda));
          SubFrom(&j->body2->angularVelocity, Scale(r2, lambda));
        }
      }
    }
    if (j->dof > 0 && sep2 > 0.001f) {
      ZVector v = RelativeAt(s, j, anchor2);
      // Velocity along held axes is removed, so friction brakes only the sliding that the joint
      // permits.
      for (int k = 0; k < 3 - j->dof; ++k) v = zphys::Sub(v, Scale(j->worldAxes[k], Dot(v, j->worldAxes[k])));
      zSimulationApplyPairImpulse(s, j->body1, j->body2, &anchor2,
                                  h * j->friction2, &v, 0.0f);
    }
  }
  const ZVector F = Scale(j->separation, j->springForce);
  ForceAt(j->body1, F, j->world1Offset);
  ForceAt(j->body2, Neg(F), j->world2Offset);
  // storedForce feeds the force test in zJointBreakLimitExceeded. When the constraint solver
  // handles the joint and its forces are wanted, the spring value must not overwrite what is
  // stored.
  if (!((s->flags & ZSIM_CS_JOINT_FORCES) && !(j->flags & ZJOINTFLAG_NOCONSTRAINTSOLVER))) j->storedForce = F;
  if (j->flags & ZJOINTFLAG_LIMITEDROTATION) {
    if ((j->flags & ZJOINTFLAG_ROTATIONCONE) && j->rotationLimit) {
      DistanceLimitForce(s, j, zJointCone(j), h);
    } else if ((j->flags & ZJOINTFLAG_ROTATIONPLANES) && j->rotationLimit) {
      ZJointPlaneLimit* b = zJointPlanes(j);
      for (int k = 0; k < 4; ++k) {
        if (!b->active[k]) continue;
        const ZVector n = Vec(b->worldPlanes[k].x, b->worldPlanes[k].y, b->worldPlanes[k].z);
        // Body 2 is pushed along the normal, back out of the plane, and body 1 the opposite way,
        // in proportion to the depth.
        const ZVector f = Scale(n, -(b->springForce * b->violation[k]));
        ForceAt(j->body1, f, b->leverWorld);
        ForceAt(j->body2, Neg(f), b->worldLever2);
        if (s->flags & ZSIM_NOJOINTDAMPING) continue;
        const ZVector tip = j->body2 ? Add(j->body2->position, b->worldLever2)
                                     : (j->body1 ? Add(j->body1->position, b->leverWorld) : b->leverWorld);
        const float c = Dot(RelativeAt(s, j, tip), n);
        // A positive value means body 2 is moving further in behind the plane; only then is
        // damping applied.
        if (c > 0.0f) {
          const ZVector along = Scale(n, c);
          zSimulationApplyPairImpulse(s, j->body1, j->body2, &tip,
                                      h * b->springDamp, &along, 0.0f);
        }
      }
    } else if (!j->rotationLimit && j->maxAngle1 != ZPHYS_NOLIMIT) {
      AngleLimitForce(j, j->world1LimitAxis, j->world2LimitAxis, j->maxAngle1, j->world2LimitAxis);
    }
    if (j->maxTwist != ZPHYS_NOLIMIT) {
      if ((j->flags & ZJOINTFLAG_LIMITEDTWIST) && j->twistLimit) {
        DistanceLimitForce(s, j, j->twistLimit, h);
      } else {
        // Projects body 1's up vector onto the plane perpendicular to body 2's limit axis, so that
        // tilt between the axes does not count as twist.
        ZVector u = Cross(Cross(j->world2LimitAxis, j->world1LimitUp), j->world2LimitAxis);
        // If the up vector lies along body 2's axis the projection vanishes, and the negated body
        // 1 axis takes its place as the reference.
        if (Len2(u) == 0.0f) {
          u = Neg(j->world1LimitAxis);
        } else {
          u = Unit(u);
          if (Dot(u, j->world1LimitUp) < 0.0f) u = Neg(u);
        }
        const float c = Dot(u, j->world2LimitUp);
        if (c < std::cos(j->maxTwist)) {
          const float e = std::acos(c > 1.0f ? 1.0f : c < -1.0f ? -1.0f : c) - j->maxTwist;
          ZVector t = Unit(Cross(Cross(j->world2LimitUp, u), j->world2LimitUp));
          if (Dot(t, u) < 0.0f) t = Neg(t);
          const ZVector f = Scale(t, e * j->springForce);
          const ZVector lever = Add(j->world2Offset, Scale(j->world2LimitUp, 50.0f));
          ForceAt(j->body2, f, lever);
          ForceAt(j->body1, Neg(f), lever);
        }
      }
    }
  }
}

}  // namespace

// Has to run before the soft forces and the break test, which both read the separation and world
// axes left here.
void zSimulationUpdateJointFrames(ZSimulation* s) {
  ForEachJoint(s, [&](ZJoint* j) {
    if (Taken(j)) UpdateFrames(j);
  });
}

void zSimulationApplySoftJointForces(ZSimulation* s, float h) {
  ForEachJoint(s, [&](ZJoint* j) {
    if (!Taken(j) || (!Live(j->body1) && !Live(j->body2))) return;
    SoftJoint(s, j, h);
  });
}

void zSimulationApplyFastSprings(ZSimulation* s, float h) {
  ZFastSpring* head = s->fastSpringRing;
  for (ZFastSpring* f = head->next; f != head;) {
    // The successor is taken first because a spring that breaks is removed from the ring during
    // the walk.
    ZFastSpring* next = f->next;
    if (!f->body1 || !f->body2) {
      f = next;
      continue;
    }
    const ZVector l1 = ToWorld(f->body1, f->offset1), l2 = ToWorld(f->body2, f->offset2);
    const ZVector a1 = Add(f->body1->position, l1), a2 = Add(f->body2->position, l2);
    ZVector F = zphys::Sub(a2, a1);
    if (f->restLength != 0.0f) {
      const float l = Len(F);
      // The force keeps only the stretch beyond the rest length: at length 5 and rest 2 the factor
      // is 0.6, leaving 3. Ends that coincide have no direction and give no force.
      F = l > 0.0f ? Scale(F, (l - f->restLength) / l) : Vec(0.0f, 0.0f, 0.0f);
    }
    F = Scale(F, f->stiffness);
    // The squared force is compared with breakForce2, and before anything is applied, so a spring
    // that breaks exerts no force in that step.
    if ((f->flags & ZFASTSPRING_BREAKABLE) && Len2(F) > f->breakForce2) {
      f->flags &= ~ZFASTSPRING_ACTIVE;
      zSimulationRemoveFastSpring(s, f);
      f = next;
      continue;
    }
    zBodyAccumulateForce(f->body1, 1.0f, &F, &l1);
    const ZVector mF = Neg(F);
    zBodyAccumulateForce(f->body2, 1.0f, &mF, &l2);
    if (f->damping != 0.0f) {
      const ZVector dir = Unit(zphys::Sub(a2, a1));
      ZVector v;
      zSimulationRelativeVelocity(&v, s, f->body1, f->body2, &a1, nullptr, nullptr);
      // Unlike the joint damping above, this resists motion along the spring in both directions.
      const ZVector along = Scale(dir, Dot(v, dir));
      zSimulationApplyPairImpulse(s, f->body1, f->body2, &a1, h * f->damping, &along, 0.0f);
    }
    f = next;
  }
}

std::int32_t zJointBreakLimitExceeded(const ZJoint* j) {
  const std::uint32_t w = j->movementSphereFlags;
  for (int k = 0; k < 3; ++k) {
    const float c = Dot(j->separation, j->worldAxes[k]);
    // Each axis has two bits, one for the positive and one for the negative side: 0x2 and 0x4 for
    // axis 0, 0x8 and 0x10 for axis 1, 0x20 and 0x40 for axis 2.
    if ((w & (0x2u << (2 * k))) && c > j->maxDist[k]) return 1;
    if ((w & (0x4u << (2 * k))) && c < -j->maxDist[k]) return 1;
  }
  // With any of these bits set the force test is skipped and only the distance tests above count.
  if (w & 0x1F80u) return 0;
  if (w & 0x6000u) {
    ZVector f = j->storedForce;
    // The next two bits narrow the force before it is measured: 0x8000 drops its share along the
    // held axes, 0x10000 the share along the free ones.
    if (w & 0x8000u)
      for (int k = 0; k < 3 - j->dof; ++k) f = zphys::Sub(f, Scale(j->worldAxes[k], Dot(f, j->worldAxes[k])));
    if (w & 0x10000u)
      for (int k = 3 - j->dof; k < 3; ++k) f = zphys::Sub(f, Scale(j->worldAxes[k], Dot(f, j->worldAxes[k])));
    const float f2 = Len2(f);
    if ((w & 0x2000u) && f2 > j->sphereRadius1Sq) return 1;
    if ((w & 0x4000u) && f2 < j->sphereRadius2Sq) return 1;
  }
  return 0;
}

void zSimulationBreakJoints(ZSimulation* s) {
  ZJoint* head = s->jointRing;
  for (ZJoint* j = head->next; j != head;) {
    ZJoint* next = j->next;
    // Bit 0x1 switches breaking on for a sub-joint, and one sub-joint over its limit breaks the
    // whole joint.
    const bool candidate = (j->flags & ZJOINTFLAG_ACTIVE) && (Live(j->body1) || Live(j->body2)) &&
                           (j->movementSphereFlags & 0x1) && zJointBreakLimitExceeded(j);
    if (!candidate) {
      j = next;
      continue;
    }
    ZJoint* first = FirstSubJoint(j);
    // The word is copied now because the joint may be gone once the removal and deletion below
    // have run.
    const std::uint32_t word = j->movementSphereFlags;
    // The walk goes on after the joint's last sub-joint in the ring.
    while (next != head && FirstSubJoint(next) == first) next = next->next;
    zcJointSetFlags(first, ZJOINTFLAG_ACTIVE, 0);
    if (word & 0x40000u) zcSimulationRemoveJoint(s, first);
    if (word & 0x20000u) zcJointDelete(first);
    j = next;
  }
}

// The simulation step: frame time into sub-steps, sub-steps into advances,
// and one advance of the whole world with its time-of-impact handling.
#include "engine/physics/physics_internal.h"
#include "engine/physics/step_clock.h"

using namespace zphys;

// zSimulationAdvance runs the actor passes at fixed points: animation before forces are applied,
// follow between the constraint solve and integration, drive after the new contacts are taken.
void zSimulationActorAnimationPass(ZSimulation* s, float h);
void zSimulationActorDrivePass(ZSimulation* s, float h);
void zSimulationActorFollowPass(ZSimulation* s, float h);
void zSimulationClearCollisionCounters();

namespace {

class Timed {
 public:
  // The counter is chosen once here. The destructor tests the pointer and not the flag, so a
  // change of ZSIM_TIMING inside the scope cannot leave a start without its stop.
  Timed(ZSimulation* s, int pass) : counter_((s->flags & ZSIM_TIMING) ? &s->profile[pass] : nullptr) {
    if (counter_) zkStartProfileCounter(counter_);
  }
  ~Timed() {
    if (counter_) zkStopProfileCounter(counter_, 1);
  }

 private:
  ZProfileCounter* counter_;
};

// A body marked ZBODYFLAG_UPDATED has had its restore during collision handling, so it is passed
// over here and not restored a second time.
void ApplyIntegrated(ZSimulation* s) {
  ForEachBody(s, [&](ZBody* b) {
    if (!(b->flags & ZBODYFLAG_UPDATED)) zBodyRestoreLastState(b);
  });
}

// The order counts: records (A, B) and (B, A) are different pairs here and end a run.
bool SamePair(const ZSimulationCollision* a, const ZSimulationCollision* b) {
  return a->bodyA == b->bodyA && a->bodyB == b->bodyB;
}

}  // namespace

std::int32_t zcSimulationStep(ZSimulation* s, float t, std::int32_t flags, std::uint32_t cflags,
                              std::int32_t integrator) {
  // A negative value keeps the stored flags. The store comes before the pause test, so a call can
  // pause or resume the simulation by its own flags.
  if (flags >= 0) s->flags = static_cast<std::uint32_t>(flags);
  if (s->flags & ZSIM_PAUSED) return 0;
  if (!std::isfinite(t) || t < 0.0f) {
    zkPrintError("zcSimulationStep: Bad frame time %f, step skipped\n", static_cast<double>(t));
    return 0;
  }
  if (!(s->flags & (ZSIM_FIXEDTIMESTEP | ZSIM_ADAPTIVETIMESTEP)))
    return zSimulationSubStep(s, t, flags, cflags, integrator);
  if ((s->flags & ZSIM_ADAPTIVETIMESTEP) && !(s->flags & ZSIM_FIXEDTIMESTEP)) {
    // A steady frame time changes nothing: the sub-step grows only when this frame is longer than
    // the last one and has reached highFrameTime, and shrinks only on the opposite pair of
    // conditions.
    if (t > s->lastFrameTime && t >= s->highFrameTime) {
      s->subStep += s->subStepAdjust;
    } else if (t < s->lastFrameTime && t <= s->lowFrameTime && s->subStep > s->minSubStep) {
      s->subStep -= s->subStepAdjust;
    }
  }
  std::int32_t total = 0;
  zstepclock::Rebase(&s->simulatedTime, &s->frameTimeTotal);
  s->frameTimeTotal += t;
  // A negative sub-step would move the clock backwards and the loop would never end.
  if (s->subStep > 0.0f) {
    // Overshoot is carried into the next frame. With a sub-step of 0.005 and frames of 0.016, the
    // first frame runs 4 sub-steps (clock 0.020) and the second, ending at 0.032, runs 3 (clock
    // 0.035).
    while (s->simulatedTime < s->frameTimeTotal) {
      s->simulatedTime = zstepclock::Advance(s->simulatedTime, s->subStep, s->frameTimeTotal);
      if (s->simulatedTime >= s->frameTimeTotal) {
        s->flags |= ZSIM_LASTSUBSTEP;
      } else {
        s->flags &= ~ZSIM_LASTSUBSTEP;
      }
      total += zSimulationSubStep(s, s->subStep, static_cast<std::int32_t>(s->flags), cflags, integrator);
    }
  }
  s->lastFrameTime = t;
  return total;
}

std::int32_t zSimulationSubStep(ZSimulation* s, float x, std::int32_t flags, std::uint32_t cflags,
                                std::int32_t integrator) {
  if (flags >= 0) s->flags = static_cast<std::uint32_t>(flags);
  std::int32_t batch;
  // Full movement makes an advance consume all the time it is given, so the loop below ends after
  // one pass in this case and never reaches the batch of 2.
  if ((s->flags & ZSIM_STATICCOLLISIONS_ONLY) || s->iterations == 1) {
    s->flags |= ZSIM_FULLMOVEMENT;
    batch = 2;
  } else {
    s->flags &= ~ZSIM_FULLMOVEMENT;
    batch = s->iterations - 1;
  }
  std::int32_t i = 0;
  do {
    x -= zSimulationAdvance(s, x, static_cast<std::int32_t>(s->flags), cflags, integrator);
    i += 1;
    // With iterations at 4 the batch is 3: up to three advances may stop at an impact, and after
    // the third a closing advance with full movement uses up what is left. The returned count
    // leaves that closing advance out.
    if (i == batch) {
      s->flags |= ZSIM_FULLMOVEMENT;
      x -= zSimulationAdvance(s, x, static_cast<std::int32_t>(s->flags), cflags, integrator);
    }
  } while (x > 0.0f && i < batch);
  return i;
}

// Returns the time really consumed, which is less than h when an impact cut the advance short;
// zSimulationSubStep subtracts it and calls again with the rest.
float zSimulationAdvance(ZSimulation* s, float h, std::int32_t flags, std::uint32_t cflags,
                         std::int32_t integrator) {
  Timed whole(s, kProfileAdvance);
  if (flags >= 0) s->flags = static_cast<std::uint32_t>(flags);
  zSimulationClearCollisionCounters();
  zcDebugVectorsClear();
  s->stepTime = h;
  s->constraintFlags = cflags;
  s->integratorType = integrator;
  {
    Timed t(s, kProfileAnimation);
    if (!(s->flags & ZSIM_NOANIMUPDATE)) zSimulationActorAnimationPass(s, h);
    if (!(s->flags & ZSIM_NOANIMVELOCITIES)) {
      ForEachBody(s, [&](ZBody* b) {
        ZCollisionGeometry* g = Geometry(b);
        if (IsHierarchyMesh(g) && !(b->flags & ZBODYFLAG_NOANIMVELOCITIES))
          zcCollisionMeshUpdateFromModel(static_cast<ZCollisionMesh*>(zcGeometryData(g)), h, nullptr);
      });
    }
  }
  {
    Timed t(s, kProfileForces);
    ForEachBody(s, [&](ZBody* b) { zSimulationApplyBodyForces(s, b, h); });
  }
  {
    Timed t(s, kProfileRefresh);
    zSimulationRefreshContacts(s);
  }
  {
    Timed t(s, kProfileJointFrames);
    zSimulationUpdateJointFrames(s);
  }
  {
    Timed t(s, kProfileSprings);
    if ((s->flags & ZSIM_APPLYPENETRATIONFORCES) && s->contactCount > 0) {
      // lastContactSlot is itself a valid index, and free slots may lie below it, hence the test
      // of each slot.
      for (std::int32_t i = 0; i <= s->lastContactSlot; ++i)
        if (s->contacts[i].flags & ZSIMCONTACT_INUSE) s->penetrationCallback(s, &s->contacts[i], h);
    }
  }
  {
    Timed t(s, kProfileSoftJoints);
    if (s->flags & ZSIM_APPLYSOFTJOINTFORCES) zSimulationApplySoftJointForces(s, h);
    zSimulationApplyFastSprings(s, h);
  }
  zSimulationSolveConstraints(s);  // times each of its variants
  zSimulationActorFollowPass(s, h);
  zSimulationStepSystems(s, h);
  {
    Timed t(s, kProfileIntegrate);
    const bool autoDisable = !(s->createFlags & ZSIMCREATE_NOAUTOBODYDISABLING);
    ForEachBody(s, [&](ZBody* b) {
      if (Disabled(b)) return;
      if (b->flags & ZBODYFLAG_MOVING) {
        s->integrateCallback(s, b, h);
        if (autoDisable) zSimulationTestRest(s, b);
      } else if (autoDisable && !IsHierarchyMesh(Geometry(b))) {
        zcBodyDisable(b);
      }
    });
    if (autoDisable) {
      if (s->createFlags & ZSIMCREATE_QUICKAUTOBODYDISABLING) {
        zSimulationDisableQuick(s);
      } else {
        zSimulationDisableGroups(s);
      }
    }
  }
  float advanced;
  {
    Timed t(s, kProfileCollide);
    zSimulationPrepareCollisions(s);
    advanced = zSimulationResolveTimeOfImpact(s, h);
  }
  {
    Timed t(s, kProfileImpulses);
    if (s->flags & ZSIM_APPLYCONTACTIMPULSES) zSimulationApplyContactImpulses(s);
    zSimulationBreakJoints(s);
  }
  {
    Timed t(s, kProfileNewContacts);
    zSimulationTakeNewContacts(s);
  }
  {
    Timed t(s, kProfileActors);
    zSimulationActorDrivePass(s, h);
    ForEachBody(s, [&](ZBody* b) {
      ZCollisionGeometry* g = Geometry(b);
      if (IsHierarchyMesh(g) && !(b->flags & ZBODYFLAG_NOANIMVELOCITIES)) {
        auto* mesh = static_cast<ZCollisionMesh*>(zcGeometryData(g));
        auto* model = *zCollisionMeshField<ZActorInstance*>(mesh, ZCMESH_MODELPTR);
        zcCollisionMeshForEachSubMesh(mesh, model, zCollisionMeshCopyNodeMatrix, nullptr);
      }
    });
  }
  if (zSimulationDebug.collisionReport) zSimulationPrintCollisionReport();
  if (s->postAdvanceCallback) s->postAdvanceCallback(s);
  return advanced;
}

// Contact times are fractions of h. With h = 0.01 and times 0.5, 0.25, 0.25, 0.75, an advance
// without full movement takes earliest = 0.25 and records 1 to 2, integrates the bodies over
// 0.0025 and returns 0.0025.
float zSimulationResolveTimeOfImpact(ZSimulation* s, float h) {
  const std::int32_t n = s->collisionCount;
  if (n == 0) {
    ApplyIntegrated(s);
    return h;
  }
  float earliest = 1.0f;
  std::int32_t first = 0, last = n - 1;
  // With static collisions only, earliest stays 1, so no body is taken back to an impact time
  // below.
  if (!(s->flags & ZSIM_STATICCOLLISIONS_ONLY)) {
    earliest = 2.0f;
    for (std::int32_t i = 0; i < n; ++i) {
      const float t = s->collisions[i].contact.time;
      if (t < earliest) {
        earliest = t;
        first = last = i;
      } else if (t == earliest) {
        last = i;
      }
    }
  }
  const bool full = (s->flags & ZSIM_FULLMOVEMENT) != 0;
  float result = h;
  std::int32_t from = 0, to = n - 1;
  if (earliest < 1.0f && !full) {
    const float part = earliest * h;
    // Every enabled body is held to the same shortened time, whether it collides or not, so the
    // world stays at one moment for the next advance.
    ForEachBody(s, [&](ZBody* b) {
      if (Disabled(b)) return;
      if (b->flags & ZBODYFLAG_MOVING) s->integrateCallback(s, b, part);
      zBodyRestoreLastState(b);
      b->flags |= ZBODYFLAG_UPDATED;
    });
    from = first;
    to = last;
    result = part;
  }
  const bool impulses = (s->flags & ZSIM_APPLYCOLLISIONIMPULSES) != 0;
  for (std::int32_t i = from; i <= to;) {
    ZSimulationCollision* c = &s->collisions[i];
    // Records between first and last can have later times and are skipped. The exact comparison
    // works because earliest is a copy of one of these times.
    if (!c->bodyA || !(full || c->contact.time == earliest)) {
      ++i;
      continue;
    }
    // In a full advance each body stops at its own impact. The first record that reaches a body
    // decides its time, since UPDATED then shields it from later ones.
    if (full && earliest < 1.0f) {
      for (ZBody* b : {c->bodyA, c->bodyB}) {
        if (!b || !Moving(b) || (b->flags & ZBODYFLAG_UPDATED) || Disabled(b)) continue;
        s->integrateCallback(s, b, c->contact.time * h);
        zBodyRestoreLastState(b);
        b->flags |= ZBODYFLAG_UPDATED;
      }
    }
    // The run of following records of the same pair.
    std::int32_t end = i + 1;
    const bool bounded = !(s->flags & ZSIM_STATICCOLLISIONS_ONLY);
    while (bounded && end <= to && SamePair(&s->collisions[end], c)) ++end;
    // The records of one run split the response: four contacts of the same pair get 0.25 each, so
    // more contact points do not multiply the impulse.
    const float share = 1.0f / static_cast<float>(end - i);
    const bool give = impulses || (c->bodyA->flags & ZBODYFLAG_MOVINGCOLLISIONS) ||
                      (c->bodyB && (c->bodyB->flags & ZBODYFLAG_MOVINGCOLLISIONS));
    if (give) {
      // The impulse must reach the velocities the bodies leave the advance with.
      for (ZBody* b : {c->bodyA, c->bodyB}) {
        if (!b || (b->flags & ZBODYFLAG_UPDATED) || Disabled(b)) continue;
        zBodyRestoreLastState(b);
        b->flags |= ZBODYFLAG_UPDATED;
      }
    }
    for (std::int32_t k = i; k < end; ++k) {
      ZSimulationCollision* r = &s->collisions[k];
      r->flags |= ZSIMCOLLISION_ACCEPTED;
      if (give) {
        // A relative velocity already stored with the record is kept; the flag marks it as
        // present.
        if (!(r->flags & ZSIMCOLLISION_RELVELOCITY)) {
          zSimulationRelativeVelocity(&r->relativeVelocity, s, r->bodyA, r->bodyB, &r->contact.point, &r->contact,
                                      &r->contact);
          r->flags |= ZSIMCOLLISION_RELVELOCITY;
        }
        // Zero or positive speed along the normal gets no impulse; the record still counts as
        // accepted.
        if (Dot(r->relativeVelocity, r->contact.normal) < 0.0f) s->collisionImpulseCallback(s, r, share);
      }
    }
    i = end;
  }
  // After a shortened advance the enabled bodies were already restored above, so this is left to
  // the full-length cases.
  if (full || earliest >= 1.0f) ApplyIntegrated(s);
  return result;
}

// Constraint groups (bodies linked by contacts and joints) and the solver
// passes of one advance over the forces, impulses and displacements variants.
#include "engine/physics/physics_internal.h"
#include "engine/physics/systems_internal.h"

using namespace zphys;

namespace {

struct Variant {
  std::uint32_t joints;
  std::uint32_t contacts;
};

constexpr Variant kVariants[3] = {
    {ZSIM_CS_JOINT_FORCES, ZSIM_CS_CONTACT_FORCES},
    {ZSIM_CS_JOINT_IMPULSES, ZSIM_CS_CONTACT_IMPULSES},
    {ZSIM_CS_JOINT_DISPLACEMENTS, ZSIM_CS_CONTACT_DISPLACEMENTS},
};

// The kinds a variant covers: bit 0 joints, bit 1 contacts.
unsigned Kinds(const ZSimulation* s, int v) {
  return ((s->flags & kVariants[v].joints) ? 1u : 0u) | ((s->flags & kVariants[v].contacts) ? 2u : 0u);
}

bool Agree(const ZSimulation* s, int a, int b) {
  const unsigned ka = Kinds(s, a), kb = Kinds(s, b);
  return ka == 0 || kb == 0 || ka == kb;
}

// Renumbers every moving body of group from to group to.
void Merge(ZSimulation* s, std::int32_t from, std::int32_t to) {
  ForEachBody(s, [&](ZBody* b) {
    if (b->constraintGroup == from) b->constraintGroup = to;
  });
}

std::int32_t Group(ZSimulation* s, ZBody* a, ZBody* b, std::int32_t* next) {
  ZBody* m1 = Moving(a) ? a : nullptr;
  ZBody* m2 = Moving(b) ? b : nullptr;
  const std::int32_t g1 = m1 ? m1->constraintGroup : 0;
  const std::int32_t g2 = m2 ? m2->constraintGroup : 0;
  if (g1 == 0 && g2 == 0) {
    const std::int32_t g = (*next)++;
    if (m1) m1->constraintGroup = g;
    if (m2) m2->constraintGroup = g;
    return g;
  }
  if (g1 == 0) {
    if (m1) m1->constraintGroup = g2;
    return g2;
  }
  if (g2 == 0) {
    if (m2) m2->constraintGroup = g1;
    return g1;
  }
  if (g1 != g2) Merge(s, g2, g1);
  return g1;
}

// Constraint-solver entry points by variant.
ZConstraintCallback kApply[3] = {zConstraintApplyForces, zConstraintApplyImpulses, zConstraintApplyDisplacements};
ZConstraintCallback kRight[3] = {zConstraintForceRightSide, zConstraintImpulseRightSide,
                                 zConstraintDisplacementRightSide};

}  // namespace


void zSimulationBuildConstraintGroups(ZSimulation* s, std::int32_t selector) {
  ForEachBody(s, [&](ZBody* b) { b->constraintGroup = 0; });
  for (std::int32_t i = 0; i <= s->lastContactSlot; ++i) {
    s->contacts[i].flags |= ZSIMCONTACT_HANDLED;
    s->contacts[i].groupNext = nullptr;
  }
  ForEachJoint(s, [&](ZJoint* j) {
    j->flags |= ZJOINTFLAG_CONSTRAINTHANDLED;
    j->groupNext = nullptr;
    j->groupNumber = 0;
  });
  bool contacts = selector == 3, joints = selector == 3;
  if (selector >= 0 && selector <= 2) {
    contacts = (s->flags & kVariants[selector].contacts) != 0;
    joints = (s->flags & kVariants[selector].joints) != 0;
  }
  std::int32_t next = 1;
  // Group rings: one list head per group number, kept in the first member's link.
  if (contacts) {
    for (std::int32_t i = 0; i <= s->lastContactSlot; ++i) {
      ZSimulationContact* c = &s->contacts[i];
      if (!(c->flags & ZSIMCONTACT_INUSE)) continue;
      c->flags &= ~ZSIMCONTACT_HANDLED;
      Group(s, c->bodyA, c->bodyB, &next);
    }
  }
  if (joints) {
    ForEachJoint(s, [&](ZJoint* j) {
      if (!(j->flags & ZJOINTFLAG_ACTIVE)) return;
      if (selector != 3 && (j->flags & (ZJOINTFLAG_NOCONSTRAINTSOLVER | ZJOINTFLAG_NOCONSTRAINTSOLVERTEMP))) return;
      const bool live = (j->body1 && !Disabled(j->body1)) || (j->body2 && !Disabled(j->body2));
      if (!live) return;
      j->flags &= ~ZJOINTFLAG_CONSTRAINTHANDLED;
      j->groupNumber = Group(s, j->body1, j->body2, &next);
    });
  }
  // A system that solves its own joints (a rag doll) keeps them out of the
  // simulation's ring, and the surface body of a cloth or soft body has no
  // joint at all; for resting their bodies still count as one group, so that
  // a limb never sleeps while the body it hangs on moves, nor a surface while
  // its particles move.
  if (selector == 3) {
    for (ZSimulationSystem* system = SystemRingHead(s); system; system = system->next) {
      if (!(system->flags & ZSYSFLAG_SYSTEMHANDLESJOINTS) && system->type != ZSYSTEM_SOFTBODY &&
          system->type != ZSYSTEM_CLOTH)
        continue;
      ZBody* first = nullptr;
      for (std::int32_t i = 0; i < system->bodyCount; ++i) {
        ZBody* b = system->bodies[i];
        if (!Moving(b) || zcBodySimulation(b) != s) continue;
        if (first) {
          Group(s, first, b, &next);
        } else {
          first = b;
        }
      }
    }
  }
  // Link the rings now that the numbers are final: each constraint points to the next of its group.
  auto groupOf = [](const ZBody* a, const ZBody* b) {
    if (Moving(a) && a->constraintGroup) return a->constraintGroup;
    if (Moving(b) && b->constraintGroup) return b->constraintGroup;
    return 0;
  };
  if (contacts) {
    for (std::int32_t i = 0; i <= s->lastContactSlot; ++i) {
      ZSimulationContact* c = &s->contacts[i];
      if ((c->flags & ZSIMCONTACT_HANDLED) || !(c->flags & ZSIMCONTACT_INUSE)) continue;
      const std::int32_t g = groupOf(c->bodyA, c->bodyB);
      ZSimulationContact* first = c;
      ZSimulationContact* last = c;
      if (c->groupNext) continue;  // already linked as part of an earlier ring
      for (std::int32_t k = i + 1; k <= s->lastContactSlot; ++k) {
        ZSimulationContact* o = &s->contacts[k];
        if ((o->flags & ZSIMCONTACT_HANDLED) || !(o->flags & ZSIMCONTACT_INUSE) || o->groupNext) continue;
        if (groupOf(o->bodyA, o->bodyB) != g) continue;
        last->groupNext = o;
        last = o;
      }
      last->groupNext = first;
    }
  }
  if (joints) {
    ZJoint* head = s->jointRing;
    for (ZJoint* j = head->next; j != head; j = j->next) {
      if ((j->flags & ZJOINTFLAG_CONSTRAINTHANDLED) || j->groupNext) continue;
      const std::int32_t g = groupOf(j->body1, j->body2);
      j->groupNumber = g;
      ZJoint* last = j;
      for (ZJoint* o = j->next; o != head; o = o->next) {
        if ((o->flags & ZJOINTFLAG_CONSTRAINTHANDLED) || o->groupNext) continue;
        if (groupOf(o->body1, o->body2) != g) continue;
        o->groupNumber = g;
        last->groupNext = o;
        last = o;
      }
      last->groupNext = j;
    }
  }
}

namespace {

float Tolerance(const ZSimulation* s, int v) {
  return v == 0 ? s->forceTolerance : v == 1 ? s->impulseTolerance : s->displacementTolerance;
}

constexpr int kVariantCounter[3] = {kProfileSolverForces, kProfileSolverImpulses, kProfileSolverDisplacements};

// Adds the time of one piece of a variant's work (its group building, one
// call) to the variant's counter; the pass takes one sample a variant at its end.
class Timed {
 public:
  Timed(ZSimulation* s, int v) : c_((s->flags & ZSIM_TIMING) ? &s->profile[kVariantCounter[v]] : nullptr) {
    if (c_) zkStartProfileCounter(c_);
  }
  ~Timed() {
    if (c_) zkStopProfileCounter(c_, 0);
  }

 private:
  ZProfileCounter* c_;
};

void BuildGroups(ZSimulation* s, int v) {
  Timed t(s, v);
  zSimulationBuildConstraintGroups(s, v);
}

std::int32_t Call(ZSimulation* s, int v, std::int32_t rows) {
  Timed t(s, v);
  const unsigned k = Kinds(s, v);
  zConstraintSolverSetMode(s, (k & 2) != 0, (k & 1) != 0, Tolerance(s, v));
  return zConstraintSolverSolveGroup(s, rows, kApply[v], kRight[v]);
}

void RunAlone(ZSimulation* s, int v) {
  if (!Kinds(s, v)) return;
  BuildGroups(s, v);
  while (Call(s, v, 0) != 0) {
  }
}

// Variants a and b (and c when >= 0) combined: one group build, the rows reused per group.
void RunCombined(ZSimulation* s, const int* order, int count) {
  int first = -1;
  for (int i = 0; i < count; ++i)
    if (Kinds(s, order[i])) {
      first = order[i];
      break;
    }
  if (first < 0) return;
  BuildGroups(s, first);
  for (;;) {
    std::int32_t rows = 0;
    bool started = false;
    for (int i = 0; i < count; ++i) {
      const int v = order[i];
      if (!Kinds(s, v)) continue;
      rows = Call(s, v, started ? rows : 0);
      started = true;
      if (rows == 0) return;
    }
    if (!started) return;
  }
}

// The variants in the order the agreement of their kinds gives.
void Solve(ZSimulation* s) {
  const bool fi = Agree(s, 0, 1), fd = Agree(s, 0, 2), id = Agree(s, 1, 2);
  const int agreeing = (fi ? 1 : 0) + (fd ? 1 : 0) + (id ? 1 : 0);
  if (agreeing == 3) {
    const int order[3] = {0, 1, 2};
    RunCombined(s, order, 3);
  } else if (agreeing == 1 && fd) {
    RunAlone(s, 1);
    const int order[2] = {0, 2};
    RunCombined(s, order, 2);
  } else if (agreeing == 1 && fi) {
    const int order[2] = {0, 1};
    RunCombined(s, order, 2);
    RunAlone(s, 2);
  } else if (agreeing == 1 && id) {
    RunAlone(s, 0);
    const int order[2] = {1, 2};
    RunCombined(s, order, 2);
  } else {
    RunAlone(s, 0);
    RunAlone(s, 1);
    RunAlone(s, 2);
  }
}

}  // namespace

void zSimulationSolveConstraints(ZSimulation* s) {
  const bool on[3] = {Kinds(s, 0) != 0, Kinds(s, 1) != 0, Kinds(s, 2) != 0};
  if (!on[0] && !on[1] && !on[2]) return;
  Solve(s);
  if (s->flags & ZSIM_TIMING) {
    // One sample a variant that ran: the time its pieces added in this pass.
    for (int v = 0; v < 3; ++v) {
      if (!on[v]) continue;
      ZProfileCounter* c = &s->profile[kVariantCounter[v]];
      zkStartProfileCounter(c);
      zkStopProfileCounter(c, 1);
    }
  }
}

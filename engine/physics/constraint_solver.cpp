// The constraint solver of the simulation: one constraint group per call.
// It writes a row per constrained direction of the group's contacts and
// sub-joints, assembles the dense effective-mass matrix, forms the right side
// of the variant (forces, impulses or displacements), solves with the dense
// kernel and the complementarity pivoting, and applies the result. The mode
// and the rows of the current group are module state: one solve at a time.
#include <cstring>

#include "engine/physics/physics_internal.h"
#include "engine/physics/solver_rows.h"

using namespace zphys;

namespace {

struct Row {
  ZBody* body1;  // moving bodies only; null when that side takes no part
  ZBody* body2;
  ZVector direction;
  ZVector lever1;
  ZVector lever2;
  ZVector error;  // the position error p of the row
  ZVector point;  // contact rows: the contact point
  ZSimulationContact* contact;
  ZJoint* joint;
  float* storedForce;
  float* storedImpulse;
};

constexpr std::int32_t kMaxRows = 1024;
Row gRows[kMaxRows];

// A row's push on one of its bodies: the body's inverse mass and, for a body
// that turns, its world inverse inertia applied to (direction x lever).
struct Response {
  const ZCollisionGeometry* geometry;
  float inverseMass;
  bool turns;
  ZVector turn;
  ZVector push;  // the row's direction, signed for the side, times the inverse mass
};
Response gResponse[kMaxRows][2];
// Where each row of the system last built holds entries, and for how many rows.
std::int32_t gFirst[kMaxRows], gLast[kMaxRows];
// The entries of a system of at most 64 rows that may differ from 0 (FillSymmetric's pattern).
std::uint64_t gPattern[64];
// The pairs of rows the last fill of a small system found (see SymmetricFillPlan).
SymmetricFillPlan gFillPlan;
std::int32_t gBoundedRows = -1;
const ZSimulation* gBoundedSimulation = nullptr;
// The elimination of the system last built, kept in its simulation's work
// matrix: the variants solved in turn with the same rows (the impulses, then
// the displacements) share one matrix and differ only in the right side.
BandedFactor gKept;
bool gKeptValid = false;
const ZSimulation* gKeptSimulation = nullptr;
const float* gKeptMatrix = nullptr;

struct Mode {
  bool useAngular = true;
  bool addAngular = true;
  bool incremental = false;
  bool iterative = false;
  bool fastBall = false;
  bool contacts = false;
  bool joints = false;
  bool unilateral = false;
  bool groupHasContacts = false;
  float tolerance = 1.0f;
} gMode;

ZSimulation* gSimulation = nullptr;

ZVector Lin(const ZBody* b) { return Vec(b->velocity.x, b->velocity.y, b->velocity.z); }

ZBody* MovingOrNull(ZBody* b) { return Moving(b) ? b : nullptr; }

ZVector AxisOf(const ZJoint* j, std::uint32_t word) {
  if (word & ZROW_AXIS1) return j->worldAxes[1];
  if (word & ZROW_AXIS2) return j->worldAxes[2];
  return j->worldAxes[0];
}

float* AxisSlot(ZVector* v, std::uint32_t word) {
  if (word & (ZROW_AXIS1 | ZROW_SPHERE1)) return &v->y;
  if (word & ZROW_AXIS2) return &v->z;
  return &v->x;
}

// The first lever arm of an axis, sphere or fast-ball row.
ZVector JointLever1(const ZJoint* j) {
  if ((j->flags & ZJOINTFLAG_RELATIVETOJOINT) && j->relativeJoint && j->body1) {
    const ZJoint* r = j->relativeJoint;
    const ZVector anchor = r->body2 ? Add(r->world2Offset, r->body2->position) : r->world1Offset;
    return Sub(Add(anchor, j->world1Offset), j->body1->position);
  }
  return j->world1Offset;
}

void FillJointRow(Row* row, ZJoint* j, std::uint32_t word) {
  row->body1 = MovingOrNull(j->body1);
  row->body2 = MovingOrNull(j->body2);
  row->joint = j;
  row->contact = nullptr;
  const bool negative = (word & ZROW_NEGATIVE) != 0;
  if (word & (ZROW_CONE | ZROW_TWIST)) {
    ZJointRotationLimit* block = (word & ZROW_TWIST) ? j->twistLimit : zJointCone(j);
    row->direction = negative ? Neg(block->direction) : block->direction;
    row->lever1 = block->worldLever1;
    row->lever2 = block->worldLever2;
    row->error = Neg(block->error);
    row->storedForce = &block->storedForce;
    row->storedImpulse = &block->storedImpulse;
    return;
  }
  if (word & (ZROW_PLANE0 * 15)) {
    ZJointPlaneLimit* block = zJointPlanes(j);
    int k = 0;
    while (k < 3 && !(word & (ZROW_PLANE0 << k))) ++k;
    const ZVector normal = block->worldPlanes[k];
    row->direction = Neg(normal);
    row->lever1 = block->leverWorld;
    row->lever2 = block->worldLever2;
    row->error = Scale(Vec(normal.x, normal.y, normal.z), -block->violation[k]);
    row->storedForce = &block->storedForce[k];
    row->storedImpulse = &block->storedImpulse[k];
    return;
  }
  ZVector d = (word & (ZROW_FASTBALL | ZROW_SPHERE0 | ZROW_SPHERE1)) ? j->unit : AxisOf(j, word);
  row->direction = negative ? Neg(d) : d;
  row->lever1 = JointLever1(j);
  row->lever2 = j->world2Offset;
  row->error = Neg(j->separation);
  row->storedForce = AxisSlot(&j->storedForce, word);
  row->storedImpulse = AxisSlot(&j->storedImpulse, word);
}

// Adds one row; false when the workspace is full (the row is dropped).
bool Push(ZSimulation* s, std::int32_t* n, std::uint32_t word) {
  if (*n >= s->solverSize || *n >= kMaxRows) return false;
  s->rowWords[*n] = word;
  ++*n;
  return true;
}

std::int32_t BuildJointRows(ZSimulation* s, ZJoint* first, std::int32_t n) {
  ZJoint* j = first;
  std::uint32_t skipped = 0;  // sub-joints without rows since the last one with rows
  do {
    j->flags |= ZJOINTFLAG_CONSTRAINTHANDLED;
    const std::int32_t start = n;
    auto add = [&](std::uint32_t word) {
      if (Push(s, &n, word)) FillJointRow(&gRows[n - 1], j, word);
    };
    auto markPrevious = [&]() {
      if (n > start) s->rowWords[n - 1] |= ZROW_NEWPOINT;
    };
    if (gMode.fastBall && (j->flags & ZJOINTFLAG_FASTBALLJOINT)) {
      add(ZROW_FASTBALL | ZROW_NEWPOINT | ZROW_JOINT | ZROW_EQUALITY);
    } else {
      const bool sphere = (j->flags & ZJOINTFLAG_MOVEMENTSPHERE) != 0;
      static const std::uint32_t kAxis[3] = {ZROW_AXIS0, ZROW_AXIS1, ZROW_AXIS2};
      for (int a = 0; a < 3; ++a) {
        const int k = 3 - a;
        if (sphere && j->dof > k) break;
        if (j->dof < k) {
          add(kAxis[a] | ZROW_JOINT | ZROW_EQUALITY);
          continue;
        }
        const float e = j->distance[a];
        std::uint32_t word = 0;
        if (e > 0.002f) word = kAxis[a] | ZROW_JOINT | ZROW_ONESIDED;
        else if (e < -0.002f) word = kAxis[a] | ZROW_JOINT | ZROW_ONESIDED | ZROW_NEGATIVE;
        if (word) {
          if (j->maxDist[a] != 0.0f) {
            gMode.unilateral = true;
          } else {
            word += ZROW_ONESIDED;  // 0x900 + 0x100: an equality row
          }
          if (sphere && j->dof == k) word |= a == 0 ? ZROW_SPHERE0 : ZROW_SPHERE1;
          add(word);
        }
        if (sphere && j->dof == k) break;
      }
    }
    const bool limits = (s->constraintFlags & ZCS_LIMITJOINTROTATION) && (j->flags & ZJOINTFLAG_LIMITEDROTATION);
    if (limits && j->rotationLimit) {
      if (j->flags & ZJOINTFLAG_ROTATIONCONE) {
        const float v = zJointCone(j)->violation;
        if (v > 0.002f || v < -0.002f) {
          markPrevious();
          add(ZROW_CONE | ZROW_JOINT | ZROW_ONESIDED | (v < 0.0f ? ZROW_NEGATIVE : 0u));
          gMode.unilateral = true;
        }
      } else if (j->flags & ZJOINTFLAG_ROTATIONPLANES) {
        bool firstPlane = true;
        for (int k = 0; k < 4; ++k) {
          if (!zJointPlanes(j)->active[k]) continue;
          if (firstPlane) markPrevious();
          firstPlane = false;
          add((ZROW_PLANE0 << k) | ZROW_JOINT | ZROW_ONESIDED);
          gMode.unilateral = true;
        }
      }
    }
    // The twist block is the joint's own, cone or not.
    if (limits && (j->flags & ZJOINTFLAG_LIMITEDTWIST) && j->twistLimit) {
      const float v = j->twistLimit->violation;
      if (v > 0.002f || v < -0.002f) {
        markPrevious();
        add(ZROW_TWIST | ZROW_JOINT | ZROW_ONESIDED | (v < 0.0f ? ZROW_NEGATIVE : 0u));
        gMode.unilateral = true;
      }
    }
    if (n > start) {
      s->rowWords[n - 1] |= ZROW_LAST | ZROW_NEWPOINT;
      s->rowWords[start] |= skipped < 0xFF ? skipped : 0xFFu;
      skipped = 0;
    } else {
      ++skipped;
    }
    j = j->groupNext;
  } while (j && j != first);
  return n;
}

std::int32_t BuildSystem(ZSimulation* s, ZSimulationContact* firstContact, ZJoint* firstJoint) {
  std::int32_t n = 0;
  gKeptValid = false;
  gMode.groupHasContacts = false;
  if (firstContact) {
    ZSimulationContact* c = firstContact;
    do {
      c->flags |= ZSIMCONTACT_HANDLED;
      const std::uint32_t word = ZROW_LAST | ((c->flags & ZSIMCONTACT_HELD) ? ZROW_EQUALITY : ZROW_ONESIDED);
      if (Push(s, &n, word)) {
        Row* row = &gRows[n - 1];
        row->body1 = c->bodyA;
        row->body2 = MovingOrNull(c->bodyB);
        row->direction = c->contact.normal;
        row->point = c->contact.point;
        row->lever1 = Sub(c->contact.point, c->bodyA->position);
        row->lever2 = c->bodyB ? Sub(c->contact.point, c->bodyB->position) : Vec(0.0f, 0.0f, 0.0f);
        row->error = Scale(c->contact.normal, c->contact.depth);
        row->contact = c;
        row->joint = nullptr;
        row->storedForce = &c->normalForce;
        row->storedImpulse = &c->normalImpulse;
        gMode.groupHasContacts = true;
      }
      c = c->groupNext;
    } while (c && c != firstContact);
  }
  gMode.unilateral = false;
  if (firstJoint) n = BuildJointRows(s, firstJoint, n);
  std::memset(s->forces, 0, sizeof(float) * static_cast<std::size_t>(n));
  std::memset(s->exclusionStates, 0, sizeof(std::int32_t) * static_cast<std::size_t>(n));
  std::memset(s->frictionCoefficients, 0, sizeof(float) * static_cast<std::size_t>(n));
  // What a unit force along each row does to each of its bodies (its
  // inverse mass and the turn it gives): every entry of the row's line of the
  // matrix needs it again, so it is worked out once a row.
  const bool turning = gMode.useAngular && gMode.addAngular;
  for (std::int32_t i = 0; i < n; ++i) {
    const Row& r = gRows[i];
    for (int side = 0; side < 2; ++side) {
      ZBody* b = side == 0 ? r.body1 : r.body2;
      if (!b) continue;
      Response& own = gResponse[i][side];
      own.geometry = zcBodyGeometry(b);
      own.inverseMass = own.geometry ? own.geometry->inverseMass : 0.0f;
      own.push = Scale(Scale(r.direction, side == 0 ? 1.0f : -1.0f), own.inverseMass);
      own.turns = turning && !(b->flags & ZBODYFLAG_NOROTATION);
      if (own.turns) {
        // InverseInertiaApply, with the geometry already at hand.
        const ZVector v = Cross(Scale(r.direction, side == 0 ? 1.0f : -1.0f), side == 0 ? r.lever1 : r.lever2);
        own.turn = own.geometry && (own.geometry->flags & ZCOLGEOMFLAG_MOICONSTANT)
                       ? Scale(v, b->worldInverseInertia.m[0][0])
                       : Rotate(b->worldInverseInertia, v);
      }
    }
  }
  // The effective mass: what a unit force along one row does along the other.
  // The share of one body both rows act on: the push of row i on it, seen
  // along row k's direction at row k's lever. Row k pushes its second body
  // against its direction: negating the product is exact, so the sign can
  // come after the dot product.
  auto share = [](const Response& own, const Row& rk, const ZVector& leverK, bool second) {
    ZVector response = own.push;
    if (own.turns) response = Add(response, Cross(leverK, own.turn));
    const float along = Dot(rk.direction, response);
    return second ? -along : along;
  };
  FillSymmetric(
      gRows, n, s->systemMatrix,
      [&](const Row& ri, const Row& rk) {
        float sum = 0.0f;
        const Response* of = gResponse[&ri - gRows];
        ForSharedBodies(ri, rk, [&](ZBody*, float si, const ZVector&, float sk, const ZVector& leverK) {
          sum += share(of[si > 0.0f ? 0 : 1], rk, leverK, sk < 0.0f);
        });
        return sum;
      },
      gFirst, gLast, n <= 64 ? gPattern : nullptr, &gFillPlan,
      [&](std::int32_t i, int sideI, std::int32_t k, int sideK) {
        const Row& rk = gRows[k];
        return share(gResponse[i][sideI], rk, sideK == 0 ? rk.lever1 : rk.lever2, sideK != 0);
      });
  // Push keeps n within kMaxRows, the size FillSymmetric writes bounds for.
  gBoundedRows = n <= kMaxRows ? n : -1;
  gBoundedSimulation = s;
  return n;
}

// Relative motion of a row's point: first body's minus second body's.
ZVector JointVelocity(const Row& r) {
  ZVector v = Vec(0.0f, 0.0f, 0.0f);
  if (r.body1) v = gMode.useAngular && !(r.body1->flags & ZBODYFLAG_NOROTATION)
                       ? Add(Lin(r.body1), Cross(r.lever1, r.body1->angularVelocity))
                       : Lin(r.body1);
  if (r.body2) v = Sub(v, gMode.useAngular && !(r.body2->flags & ZBODYFLAG_NOROTATION)
                              ? Add(Lin(r.body2), Cross(r.lever2, r.body2->angularVelocity))
                              : Lin(r.body2));
  return v;
}

// A body's own acceleration from its force and torque accumulators; the rows
// of a joint come in runs on the same two bodies, so the last two bodies'
// are kept for the next row (the accumulators stay as they are while the
// right side is formed).
struct BodyAcceleration {
  const ZBody* body = nullptr;
  ZVector linear;
  ZVector angular;  // only for a body that turns
};

const BodyAcceleration& AccelerationOf(const ZBody* b, BodyAcceleration* kept) {
  if (kept[0].body == b) return kept[0];
  if (kept[1].body == b) return kept[1];
  kept[1] = kept[0];
  BodyAcceleration& a = kept[0];
  a.body = b;
  a.linear = Scale(b->force, InverseMass(b));
  if (gMode.useAngular && !(b->flags & ZBODYFLAG_NOROTATION)) a.angular = InverseInertiaApply(b, b->torque);
  return a;
}

ZVector JointAcceleration(const Row& r, BodyAcceleration* kept) {
  auto of = [&](const ZBody* b, const ZVector& lever) {
    const BodyAcceleration& own = AccelerationOf(b, kept);
    ZVector acc = own.linear;
    if (gMode.useAngular && !(b->flags & ZBODYFLAG_NOROTATION)) acc = Add(acc, Cross(lever, own.angular));
    return acc;
  };
  ZVector a = Vec(0.0f, 0.0f, 0.0f);
  if (r.body1) a = of(r.body1, r.lever1);
  if (r.body2) a = Sub(a, of(r.body2, r.lever2));
  return a;
}

void AddStartValues(ZSimulation* s, std::int32_t n, bool impulses) {
  float* b = s->rightSide;
  for (std::int32_t i = 0; i < n; ++i) {
    const Row& r = gRows[i];
    s->forces[i] = impulses ? *r.storedImpulse : *r.storedForce;
  }
  for (std::int32_t i = 0; i < n; ++i) {
    float sum = 0.0f;
    for (std::int32_t k = 0; k < n; ++k) sum += s->systemMatrix[i * n + k] * s->forces[k];
    b[i] += sum;
  }
}

bool gImpulseVariant = false;
bool gDisplacementVariant = false;

}  // namespace

namespace zphys {

void ConstraintSolverForget(const ZSimulation* s) {
  if (gFillPlan.matrix && gFillPlan.matrix == s->systemMatrix) gFillPlan.Forget();
}

}  // namespace zphys

void zConstraintSolverSetMode(ZSimulation* s, bool contacts, bool joints, float tolerance) {
  gSimulation = s;
  gMode.contacts = contacts;
  gMode.joints = joints;
  gMode.tolerance = tolerance;
  gMode.useAngular = !(s->flags & ZSIM_DONTUSE_ANGULAREFFECTS);
  gMode.addAngular = !(s->flags & ZSIM_DONTADD_ANGULAREFFECTS);
  gMode.incremental = (s->constraintFlags & ZCS_INCREMENTALCONSTRAINTSOLVER) != 0;
  gMode.iterative = (s->constraintFlags & ZCS_ITERATIVEMATRIXSOLVER) != 0;
  gMode.fastBall = (s->constraintFlags & ZCS_FASTANDLESSACCURATE) != 0;
}

void zConstraintForceRightSide(ZSimulation* s, std::int32_t n) {
  gImpulseVariant = gDisplacementVariant = false;
  BodyAcceleration kept[2];
  for (std::int32_t i = 0; i < n; ++i) {
    const Row& r = gRows[i];
    ZVector acc;
    if (r.contact) {
      zSimulationRelativeAcceleration(&acc, s, r.contact->bodyA, MovingOrNull(r.contact->bodyB), &r.point, 1);
    } else {
      acc = JointAcceleration(r, kept);
    }
    s->rightSide[i] = Dot(r.direction, acc);
  }
  if (gMode.incremental) AddStartValues(s, n, false);
}

void zConstraintImpulseRightSide(ZSimulation* s, std::int32_t n) {
  gImpulseVariant = true;
  gDisplacementVariant = false;
  for (std::int32_t i = 0; i < n; ++i) {
    const Row& r = gRows[i];
    if (r.contact) {
      ZVector v;
      zSimulationRelativeVelocity(&v, s, r.contact->bodyA, r.contact->bodyB, &r.point, nullptr, nullptr);
      s->rightSide[i] = Dot(r.direction, v);
    } else {
      s->rightSide[i] = Dot(r.direction, JointVelocity(r)) + 2.0f * Dot(r.direction, r.error);
    }
  }
  if (gMode.incremental) AddStartValues(s, n, true);
}

void zConstraintDisplacementRightSide(ZSimulation* s, std::int32_t n) {
  gImpulseVariant = false;
  gDisplacementVariant = true;
  for (std::int32_t i = 0; i < n; ++i) {
    const Row& r = gRows[i];
    if (r.contact) {
      s->rightSide[i] = Dot(r.direction, Scale(r.direction, -r.contact->contact.depth));
    } else {
      s->rightSide[i] = Dot(r.direction, r.error);
    }
  }
}

namespace {

template <typename F>
void ApplyRows(ZSimulation* s, std::int32_t n, F apply, bool store, bool impulses) {
  for (std::int32_t i = 0; i < n; ++i) {
    const Row& r = gRows[i];
    const float f = s->forces[i];
    float* slot = impulses ? r.storedImpulse : r.storedForce;
    if (!std::isfinite(f) || std::fabs(f) < gMode.tolerance) {
      if (store || r.contact) *slot = 0.0f;
      if (r.contact && (s->rowWords[i] & ZROW_LAST))
        (impulses ? r.contact->frictionImpulse : r.contact->frictionForce) = 0.0f;
      continue;
    }
    apply(r, f);
    if (store && (impulses || !r.contact)) *slot = f;
  }
}

}  // namespace

void zConstraintApplyForces(ZSimulation* s, std::int32_t n) {
  ApplyRows(
      s, n,
      [&](const Row& r, float f) {
        const ZVector F = Scale(r.direction, f);
        const bool angular = gMode.addAngular;
        ZBody* b1 = r.contact ? r.contact->bodyA : r.body1;
        if (b1 && !Disabled(b1)) {
          AddTo(&b1->force, F);
          if (angular && !(b1->flags & ZBODYFLAG_NOROTATION)) AddTorqueFromForce(b1, F, r.lever1);
        }
        if (r.body2) {
          const ZVector mF = Neg(F);
          if (angular) {
            if (!Disabled(r.body2)) {
              AddTo(&r.body2->force, mF);
              if (!(r.body2->flags & ZBODYFLAG_NOROTATION)) AddTorqueFromForce(r.body2, mF, r.lever2);
            }
          } else {
            AccumulateForce(r.body2, 1.0f, mF, nullptr);
          }
        }
      },
      true, false);
}

void zConstraintApplyImpulses(ZSimulation* s, std::int32_t n) {
  ApplyRows(
      s, n,
      [&](const Row& r, float f) {
        const bool angular = gMode.addAngular;
        // The row's bodies' geometries as the build found them (a contact's
        // first body is the row's first).
        const Response* own = gResponse[&r - gRows];
        ZBody* b1 = r.contact ? r.contact->bodyA : r.body1;
        if (b1) ApplyImpulse(b1, b1 == r.body1 ? own[0].geometry : zcBodyGeometry(b1), f, r.direction,
                             angular ? &r.lever1 : nullptr);
        if (r.body2) ApplyImpulse(r.body2, own[1].geometry, -f, r.direction, angular ? &r.lever2 : nullptr);
      },
      true, true);
}

void zConstraintApplyDisplacements(ZSimulation* s, std::int32_t n) {
  ApplyRows(
      s, n,
      [&](const Row& r, float f) {
        const bool angular = gMode.addAngular;
        ZBody* b1 = r.contact ? r.contact->bodyA : r.body1;
        if (b1) zBodyApplyDisplacement(b1, f, &r.direction, angular ? &r.lever1 : nullptr);
        if (r.body2) zBodyApplyDisplacement(r.body2, -f, &r.direction, angular ? &r.lever2 : nullptr);
      },
      false, false);
}

std::int32_t zConstraintSolverSolveGroup(ZSimulation* s, std::int32_t rows, ZConstraintCallback apply,
                                         ZConstraintCallback rightSide) {
  if (s->solverSize <= 0) return 0;
  std::int32_t n = rows;
  if (n == 0) {
    if (!gMode.contacts && !gMode.joints) return 0;
    ZSimulationContact* firstContact = nullptr;
    bool joints = gMode.joints;
    std::int32_t group = 0;
    if (gMode.contacts) {
      for (std::int32_t i = 0; i <= s->lastContactSlot; ++i) {
        ZSimulationContact* c = &s->contacts[i];
        if ((c->flags & ZSIMCONTACT_INUSE) && !(c->flags & ZSIMCONTACT_HANDLED)) {
          firstContact = c;
          group = c->bodyA->constraintGroup;
          if (s->constraintFlags & ZCS_SEPERATEJOINTSANDCONTACTS) joints = false;
          break;
        }
      }
    }
    ZJoint* firstJoint = nullptr;
    if (joints) {
      ZJoint* head = s->jointRing;
      for (ZJoint* j = head->next; j != head; j = j->next) {
        if (j->flags & ZJOINTFLAG_CONSTRAINTHANDLED) continue;
        if (firstContact) {
          const ZBody* b = j->body1 ? j->body1 : j->body2;
          if (!b || b->constraintGroup != group) continue;
        }
        firstJoint = j;
        break;
      }
      if (!firstContact && !firstJoint) return 0;
    }
    if (!firstContact && !firstJoint) return 0;
    n = BuildSystem(s, firstContact, firstJoint);
    if (n == 0) return 0;
  }
  rightSide(s, n);
  float* b = s->rightSide;
  bool any = false;
  for (std::int32_t i = 0; i < n; ++i)
    if (std::fabs(b[i]) > gMode.tolerance) any = true;
  if (!any) {
    if (gMode.incremental && !gDisplacementVariant) apply(s, n);
    return n;
  }
  float* x = s->linearSolution;
  if (gMode.iterative) {
    for (std::int32_t i = 0; i < n; ++i) {
      b[i] = -b[i];
      const float d = s->systemMatrix[i * n + i];
      s->reciprocalDiagonal[i] = d != 0.0f ? 1.0f / d : 0.0f;
    }
    zSolverGaussSeidel(s->systemMatrix, b, x, s->reciprocalDiagonal, n, 0.0f, 3, 0);
  } else {
    for (std::int32_t i = 0; i < n; ++i) s->negatedRightSide[i] = -b[i];
    zSolverSetExclusionStates(s->exclusionStates);
    if (rows != 0 && gKeptValid && s == gKeptSimulation && s->workMatrix == gKeptMatrix && n == gKept.n) {
      // The rows of the last build, already eliminated: only the right side is new.
      SolveBandedKept(s->workMatrix, gKept, s->negatedRightSide, x);
    } else {
      if (n == gBoundedRows && s == gBoundedSimulation && n <= 64) {
        // Eliminated through the fill's pattern, a row is read and written only
        // from its first entry (or its diagonal, in a row of none) rightwards:
        // the part left of it is never looked at, and is not copied.
        const std::size_t nn = static_cast<std::size_t>(n);
        for (std::int32_t r = 0; r < n; ++r) {
          const std::size_t from = static_cast<std::size_t>(gFirst[r] < r ? gFirst[r] : r);
          const std::size_t at = static_cast<std::size_t>(r) * nn + from;
          std::memcpy(s->workMatrix + at, s->systemMatrix + at, sizeof(float) * (nn - from));
        }
      } else {
        std::memcpy(s->workMatrix, s->systemMatrix, sizeof(float) * static_cast<std::size_t>(n) * n);
      }
      if (n == gBoundedRows && s == gBoundedSimulation) {
        gKeptValid = EliminateBandedKeeping(s->workMatrix, s->negatedRightSide, x, n, gFirst, gLast, &gKept,
                                            n <= 64 ? gPattern : nullptr);
        gKeptSimulation = s;
        gKeptMatrix = s->workMatrix;
      } else {
        zSolverEliminateBanded(s->workMatrix, s->negatedRightSide, x, n);
      }
    }
    zSolverSetExclusionStates(nullptr);
  }
  for (std::int32_t i = 0; i < n; ++i) s->forces[i] = gMode.incremental ? s->forces[i] + x[i] : x[i];
  if (gMode.groupHasContacts || gMode.unilateral) {
    for (std::int32_t i = 0; i < n; ++i) b[i] = 0.0f;
    zSolverSetTolerance(gMode.tolerance);
    zSolverSetExclusionStates(s->exclusionStates);
    zSolverComplementarity(s->systemMatrix, s->workMatrix, s->forces, b, s->reducedMatrix, s->reducedSolution,
                           s->reducedRightSide, s->linearSolution, s->product, s->rowStates, s->exclusionStates,
                           s->frictionCoefficients, n, s->rowWords);
    zSolverSetExclusionStates(nullptr);
  }
  apply(s, n);
  return n;
}

std::int32_t zConstraintSolverForces(ZSimulation* s, std::int32_t rows) {
  zConstraintSolverSetMode(s, (s->flags & ZSIM_CS_CONTACT_FORCES) != 0, (s->flags & ZSIM_CS_JOINT_FORCES) != 0,
                           s->forceTolerance);
  return zConstraintSolverSolveGroup(s, rows, zConstraintApplyForces, zConstraintForceRightSide);
}

std::int32_t zConstraintSolverImpulses(ZSimulation* s, std::int32_t rows) {
  zConstraintSolverSetMode(s, (s->flags & ZSIM_CS_CONTACT_IMPULSES) != 0, (s->flags & ZSIM_CS_JOINT_IMPULSES) != 0,
                           s->impulseTolerance);
  return zConstraintSolverSolveGroup(s, rows, zConstraintApplyImpulses, zConstraintImpulseRightSide);
}

std::int32_t zConstraintSolverDisplacements(ZSimulation* s, std::int32_t rows) {
  zConstraintSolverSetMode(s, (s->flags & ZSIM_CS_CONTACT_DISPLACEMENTS) != 0,
                           (s->flags & ZSIM_CS_JOINT_DISPLACEMENTS) != 0, s->displacementTolerance);
  return zConstraintSolverSolveGroup(s, rows, zConstraintApplyDisplacements, zConstraintDisplacementRightSide);
}

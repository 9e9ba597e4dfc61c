// The constraint solver of the 2D simulation: every contact (a normal row and
// a friction row, or one row) and every pin joint (two rows) of the world in
// one dense system, solved with the dense kernel and the complementarity
// pivoting for the forces or the impulses. The rows of the current solve are
// module state: one solve at a time.
#include <cstring>

#include "engine/physics/sim2d_internal.h"
#include "engine/physics/solver_rows.h"

using namespace zphys2d;

namespace {

struct Row {
  ZBody2D* body1;  // moving bodies only; null when that side takes no part
  ZBody2D* body2;
  ZPoint2D direction;
  ZPoint2D lever1;
  ZPoint2D lever2;
};

// Rows past this are dropped like rows past the workspace.
constexpr std::int32_t kMaxRows = 1024;
Row gRows[kMaxRows];
float gTolerance = 0.001f;

struct Mode {
  bool useAngular = true;
  bool addAngular = true;
  bool incremental = false;
  bool iterative = false;
  bool friction = true;
  bool contacts = false;
  bool joints = false;
  bool impulses = false;
} gMode;

ZBody2D* MovingOrNull(ZBody2D* b) { return Moving(b) ? b : nullptr; }

void SetMode(const ZSimulation2D* s, bool contacts, bool joints, bool impulses) {
  gMode.useAngular = !(s->flags & ZSIM_DONTUSE_ANGULAREFFECTS);
  gMode.addAngular = !(s->flags & ZSIM_DONTADD_ANGULAREFFECTS);
  gMode.incremental = (s->constraintFlags & ZCS_INCREMENTALCONSTRAINTSOLVER) != 0;
  gMode.iterative = (s->constraintFlags & ZCS_ITERATIVEMATRIXSOLVER) != 0;
  gMode.friction = !(s->flags & ZSIM_NOFRICTION);
  gMode.contacts = contacts;
  gMode.joints = joints;
  gMode.impulses = impulses;
}

bool AnyContact(const ZSimulation2D* s) {
  for (std::int32_t i = 0; i <= s->lastContactSlot; ++i)
    if (s->contacts[i].flags & ZSIMCONTACT_INUSE) return true;
  return false;
}

bool AnyJoint(const ZSimulation2D* s) {
  for (const ZJoint2D* j = s->jointRing->next; j != s->jointRing; j = j->next)
    if ((j->flags & ZJOINT2DFLAG_ACTIVE) && j->body1) return true;
  return false;
}

// The acceleration (forces) or velocity (impulses) of the row's point on one body.
float Motion(const ZBody2D* b, const ZPoint2D& d, const ZPoint2D& r) {
  if (!b) return 0.0f;
  ZPoint2D linear;
  float angular;
  if (gMode.impulses) {
    linear = b->velocity;
    angular = b->angularVelocity;
  } else {
    linear = b->force * InverseMass(b);
    angular = b->torque * InverseInertia(b);
  }
  float m = Dot(d, linear);
  if (gMode.useAngular) m += angular * Cross(r, d);
  return m;
}

float* ContactSlot(ZSimulationContact2D* c, bool friction) {
  if (gMode.impulses) return friction ? &c->frictionImpulse : &c->normalImpulse;
  return friction ? &c->frictionForce : &c->normalForce;
}
float* JointSlot(ZJoint2D* j, bool y) {
  ZPoint2D* v = gMode.impulses ? &j->storedImpulse : &j->storedForce;
  return y ? &v->y : &v->x;
}

// The stored value a row starts from and where its result goes, found by walking
// the contacts and joints in the order the rows were built.
template <typename F>
void WalkRows(ZSimulation2D* s, std::int32_t n, F each) {
  std::int32_t i = 0;
  if (gMode.contacts) {
    for (std::int32_t k = 0; k <= s->lastContactSlot; ++k) {
      ZSimulationContact2D* c = &s->contacts[k];
      if (!(c->flags & ZSIMCONTACT_INUSE)) {
        each(-1, ContactSlot(c, false), ContactSlot(c, true));
        continue;
      }
      if (i >= n) return;
      if (c->flags & ZSIMCONTACT_HELD) {
        each(i++, ContactSlot(c, false), ContactSlot(c, true));
      } else if (gMode.friction) {
        each(i++, ContactSlot(c, false), nullptr);
        if (i >= n) return;
        each(i++, ContactSlot(c, true), nullptr);
      } else {
        each(i++, ContactSlot(c, false), ContactSlot(c, true));
      }
    }
  }
  if (gMode.joints) {
    for (ZJoint2D* j = s->jointRing->next; j != s->jointRing; j = j->next) {
      if (!(j->flags & ZJOINT2DFLAG_ACTIVE) || !j->body1) {
        each(-1, JointSlot(j, false), JointSlot(j, true));
        continue;
      }
      if (i >= n) return;
      each(i++, JointSlot(j, false), nullptr);
      if (i >= n) return;
      each(i++, JointSlot(j, true), nullptr);
    }
  }
}

// Module state of the contact solve: the matrix diagonal, right side and start
// forces as built, kept for a second attempt.
float gDiagonal[kMaxRows];
float gRight[kMaxRows];
float gStart[kMaxRows];

// Whether the forces solve the problem of the current matrix and right side
// (the motion at the start forces): one-sided rows push and do not pull,
// friction stays within its cone, equality rows hold. The pivoting sets aside rows it finds dependent and
// can leave them violated; such an answer is not taken.
bool Acceptable(const ZSimulation2D* s, std::int32_t n) {
  const float* A = s->systemMatrix;
  float scale = 0.0f;
  for (std::int32_t i = 0; i < n; ++i) scale = std::fmax(scale, std::fabs(gRight[i]));
  const float slack = 10.0f * gTolerance + 1.0e-4f * scale;
  for (std::int32_t i = 0; i < n; ++i) {
    const float f = s->forces[i];
    if (!std::isfinite(f)) return false;
    float a = gRight[i];
    for (std::int32_t k = 0; k < n; ++k) a += A[i * n + k] * (s->forces[k] - gStart[k]);
    const std::uint32_t word = s->rowWords[i];
    if (word & ZROW_FRICTION) {
      if (i > 0 && std::fabs(f) > s->frictionCoefficients[i] * std::fmax(s->forces[i - 1], 0.0f) + slack) return false;
    } else if (word & ZROW_ONESIDED) {
      if (f < -slack || a < -slack) return false;
    } else if (std::fabs(a) > slack) {
      return false;
    }
  }
  return true;
}

// The contact rows through the pivoting solver. Near-copies among the rows (a
// corner contact and a piece of side a hair apart, or the equal friction rows
// of one face) make the system singular to within the pivot threshold; the
// pivoting can then stop with rows violated and huge opposing forces that
// throw a resting stack apart. When the answer does not hold, the solve is
// repeated with the diagonal raised a little (each row yields slightly under
// its own force), which separates the copies; a well-posed set keeps its exact
// first answer.
void SolveContacts(ZSimulation2D* s, std::int32_t n) {
  float* A = s->systemMatrix;
  float* b = s->rightSide;
  const std::size_t count = static_cast<std::size_t>(n);
  for (std::int32_t i = 0; i < n; ++i) gDiagonal[i] = A[i * n + i];
  std::memcpy(gRight, b, sizeof(float) * count);
  std::memcpy(gStart, s->forces, sizeof(float) * count);
  constexpr float kSoftening[] = {0.0f, 1.0e-4f, 1.0e-3f, 1.0e-2f};
  for (const float soften : kSoftening) {
    for (std::int32_t i = 0; i < n; ++i) A[i * n + i] = gDiagonal[i] * (1.0f + soften);
    std::memcpy(b, gRight, sizeof(float) * count);
    std::memcpy(s->forces, gStart, sizeof(float) * count);
    std::memset(s->exclusionStates, 0, sizeof(std::int32_t) * count);
    zSolverSetExclusionStates(s->exclusionStates);
    zSolverComplementarity(A, s->workMatrix, s->forces, b, s->reducedMatrix, s->reducedSolution, s->reducedRightSide,
                           s->linearSolution, s->product, s->rowStates, s->exclusionStates, s->frictionCoefficients, n,
                           s->rowWords);
    zSolverSetExclusionStates(nullptr);
    if (Acceptable(s, n)) break;
  }
  for (std::int32_t i = 0; i < n; ++i) A[i * n + i] = gDiagonal[i];
}

void Solve(ZSimulation2D* s) {
  const bool contacts = gMode.contacts && AnyContact(s);
  const bool joints = gMode.joints && AnyJoint(s);
  if (!contacts && !joints) return;
  gMode.contacts = contacts;
  gMode.joints = joints;
  const std::int32_t n = zConstraintSolver2DBuildSystem(s);
  if (n <= 0) return;
  const float* A = s->systemMatrix;
  float* b = s->rightSide;
  for (std::int32_t i = 0; i < n; ++i) {
    const Row& r = gRows[static_cast<std::size_t>(i)];
    b[i] = Motion(r.body1, r.direction, r.lever1) - Motion(r.body2, r.direction, r.lever2);
  }
  if (gMode.incremental) {
    WalkRows(s, n, [&](std::int32_t i, float* slot, float*) {
      if (i >= 0) s->forces[i] = *slot;
    });
    for (std::int32_t i = 0; i < n; ++i) {
      float sum = 0.0f;
      for (std::int32_t k = 0; k < n; ++k) sum += A[i * n + k] * s->forces[k];
      b[i] += sum;
    }
  }
  for (std::int32_t i = 0; i < n; ++i) {
    const float d = A[i * n + i];
    s->reciprocalDiagonal[i] = d != 0.0f ? 1.0f / d : 0.0f;
  }
  zSolverSetTolerance(gTolerance);
  if (contacts) {
    SolveContacts(s, n);
  } else {
    float* x = s->linearSolution;
    for (std::int32_t i = 0; i < n; ++i) s->negatedRightSide[i] = -b[i];
    if (gMode.iterative) {
      zSolverGaussSeidel(A, s->negatedRightSide, x, s->reciprocalDiagonal, n, gTolerance, 3, 0);
    } else {
      std::memcpy(s->workMatrix, A, sizeof(float) * static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
      zSolverSetExclusionStates(s->exclusionStates);
      zSolverGaussJordan(s->workMatrix, s->negatedRightSide, x, n);
      zSolverSetExclusionStates(nullptr);
    }
    for (std::int32_t i = 0; i < n; ++i) s->forces[i] = gMode.incremental ? s->forces[i] + x[i] : x[i];
  }
  if (gMode.impulses) {
    zConstraintApplyImpulses2D(s, n);
  } else {
    zConstraintApplyForces2D(s, n);
  }
}

void Apply(ZSimulation2D* s, std::int32_t n) {
  WalkRows(s, n, [&](std::int32_t i, float* slot, float* alsoClear) {
    if (i < 0) {
      // An inactive contact or joint keeps no result.
      *slot = 0.0f;
      if (alsoClear) *alsoClear = 0.0f;
      return;
    }
    const float f = s->forces[i];
    if (!std::isfinite(f) || std::fabs(f) < gTolerance) {
      *slot = 0.0f;
      if (alsoClear) *alsoClear = 0.0f;
      return;
    }
    const Row& r = gRows[static_cast<std::size_t>(i)];
    const ZPoint2D F = r.direction * f;
    auto push = [&](ZBody2D* body, const ZPoint2D& value, const ZPoint2D& lever) {
      if (!body) return;
      if (gMode.impulses) {
        body->velocity = body->velocity + value * InverseMass(body);
        if (gMode.addAngular) body->angularVelocity += InverseInertia(body) * Cross(lever, value);
      } else {
        body->force = body->force + value;
        if (gMode.addAngular) body->torque += Cross(lever, value);
      }
    };
    push(r.body1, F, r.lever1);
    push(r.body2, -F, r.lever2);
    *slot = f;
  });
}

}  // namespace

void zConstraintSolver2DSetTolerance(float tolerance) {
  if (!(tolerance >= 0.0f)) {
    zkPrintError("zConstraintSolver2DSetTolerance: Bad tolerance %f\n", static_cast<double>(tolerance));
    return;
  }
  gTolerance = tolerance;
}

std::int32_t zConstraintSolver2DBuildSystem(ZSimulation2D* s) {
  const std::int32_t capacity = s->solverSize < kMaxRows ? s->solverSize : kMaxRows;
  if (capacity <= 0) return 0;
  // Which rows a contact gives follows the simulation's flags as they are now.
  gMode.friction = !(s->flags & ZSIM_NOFRICTION);
  gMode.useAngular = !(s->flags & ZSIM_DONTUSE_ANGULAREFFECTS);
  gMode.addAngular = !(s->flags & ZSIM_DONTADD_ANGULAREFFECTS);
  std::int32_t n = 0;
  auto push = [&](std::uint32_t word, ZBody2D* b1, ZBody2D* b2, ZPoint2D d, ZPoint2D r1, ZPoint2D r2, float mu) {
    if (n >= capacity) return;
    s->rowWords[n] = word;
    s->frictionCoefficients[n] = mu;
    gRows[static_cast<std::size_t>(n)] = {b1, b2, d, r1, r2};
    ++n;
  };
  if (gMode.contacts) {
    for (std::int32_t k = 0; k <= s->lastContactSlot && n < capacity; ++k) {
      ZSimulationContact2D* c = &s->contacts[k];
      if (!(c->flags & ZSIMCONTACT_INUSE) || !c->bodyA) continue;
      const ZPoint2D p = XY(c->contact.point), nrm = XY(c->contact.normal);
      ZBody2D* a = MovingOrNull(c->bodyA);
      ZBody2D* b = MovingOrNull(c->bodyB);
      const ZPoint2D rA = p - c->bodyA->position;
      const ZPoint2D rB = c->bodyB ? p - c->bodyB->position : P(0.0f, 0.0f);
      if (c->flags & ZSIMCONTACT_HELD) {
        push(ZROW_LAST | ZROW_EQUALITY, a, b, nrm, rA, rB, 0.0f);
      } else if (gMode.friction) {
        float mu = 0.0f;
        zSimulation2DGetMaterialPair(s, c->bodyA->material, c->bodyB ? c->bodyB->material : c->bodyA->material,
                                     nullptr, &mu, nullptr, nullptr, nullptr);
        push(ZROW_ONESIDED, a, b, nrm, rA, rB, 0.0f);
        push(ZROW_LAST | ZROW_FRICTION, a, b, P(nrm.y, -nrm.x), rA, rB, mu);
      } else {
        push(ZROW_LAST | ZROW_ONESIDED, a, b, nrm, rA, rB, 0.0f);
      }
    }
  }
  if (gMode.joints) {
    for (ZJoint2D* j = s->jointRing->next; j != s->jointRing && n < capacity; j = j->next) {
      if (!(j->flags & ZJOINT2DFLAG_ACTIVE) || !j->body1) continue;
      ZBody2D* b1 = MovingOrNull(j->body1);
      ZBody2D* b2 = MovingOrNull(j->body2);
      push(ZROW_AXIS0 | ZROW_JOINT | ZROW_EQUALITY, b1, b2, P(1.0f, 0.0f), j->leverArm1, j->leverArm2, 0.0f);
      push(ZROW_LAST | ZROW_AXIS1 | ZROW_JOINT | ZROW_EQUALITY, b1, b2, P(0.0f, 1.0f), j->leverArm1, j->leverArm2,
           0.0f);
    }
  }
  std::memset(s->forces, 0, sizeof(float) * static_cast<std::size_t>(n));
  std::memset(s->exclusionStates, 0, sizeof(std::int32_t) * static_cast<std::size_t>(n));
  // The effective mass: what a unit force along one row does along the other.
  zphys::FillSymmetric(gRows, n, s->systemMatrix, [](const Row& ri, const Row& rk) {
    float sum = 0.0f;
    zphys::ForSharedBodies(ri, rk, [&](ZBody2D* b, float si, const ZPoint2D& leverI, float sk, const ZPoint2D& leverK) {
      const ZPoint2D di = ri.direction * si;
      const ZPoint2D dk = rk.direction * sk;
      sum += Dot(dk, di) * InverseMass(b);
      if (gMode.useAngular && gMode.addAngular) sum += Cross(leverK, dk) * InverseInertia(b) * Cross(leverI, di);
    });
    return sum;
  });
  return n;
}

void zConstraintApplyForces2D(ZSimulation2D* s, std::int32_t rows) {
  const bool impulses = gMode.impulses;
  gMode.impulses = false;
  Apply(s, rows);
  gMode.impulses = impulses;
}

void zConstraintApplyImpulses2D(ZSimulation2D* s, std::int32_t rows) {
  const bool impulses = gMode.impulses;
  gMode.impulses = true;
  Apply(s, rows);
  gMode.impulses = impulses;
}

void zConstraintSolver2DForces(ZSimulation2D* s) {
  if (s->solverSize <= 0) return;
  SetMode(s, (s->flags & ZSIM_CS_CONTACT_FORCES) != 0, (s->flags & ZSIM_CS_JOINT_FORCES) != 0, false);
  Solve(s);
}

void zConstraintSolver2DImpulses(ZSimulation2D* s) {
  if (s->solverSize <= 0) return;
  SetMode(s, (s->flags & ZSIM_CS_CONTACT_IMPULSES) != 0, (s->flags & ZSIM_CS_JOINT_IMPULSES) != 0, true);
  Solve(s);
}

// Controllers: force generators attached to one body (wing, thrust, world
// thrust, motor, gearbox, steering, user callback) and the graphs they read.
#include <cstring>

#include "engine/physics/physics_internal.h"

using namespace zphys;

// Turns controller settings into forces, torques and steering angles at each simulation step. A
// record is created with its type, given the parameter block that fits that type and linked into
// one body's list; zcControllerSetInput then changes its power, accelerator or steering wheel
// value between steps. zControllerEffect picks a helper by type, and the helper reads current
// velocities and acts on the body, on the gearbox's driven bodies or on the steered joints. Wings
// and gearboxes look values up in graphs, which are separate records held by pointer.
const char* const zControllerTypeNames[7] = {"Wing",    "Thrust",   "World space thrust", "Motor",
                                             "Gearbox", "Steering", "User"};

// Thirteen x, y pairs in ascending x, the layout zcControllerGraphCreate takes, so the matching
// count is 13, not 26. Values between pairs are linear: x = 500 lies between (200, 400) and (1000,
// 450) and gives 400 + 300 * 50 / 800 = 418.75.
const float zDefaultTorqueCurve[26] = {
    -1.0f,    0.0f,   0.0f,    400.0f, 200.0f,  400.0f, 1000.0f, 450.0f, 2000.0f, 475.0f,
    3000.0f,  500.0f, 4000.0f, 525.0f, 4500.0f, 550.0f, 5000.0f, 525.0f, 6000.0f, 450.0f,
    7000.0f,  300.0f, 10000.0f, 0.0f,  100000.0f, 0.0f,
};

void zVectorNegate(ZVector* out, const ZVector* v) {
  out->x = -v->x;
  out->y = -v->y;
  out->z = -v->z;
}

// ---------------------------------------------------------------------------
// Graphs

ZControllerGraph* zcControllerGraphCreate(ZControllerGraph* g, std::int32_t count, const float* points, float scale) {
  if (!g) g = static_cast<ZControllerGraph*>(Alloc(sizeof(ZControllerGraph), __FILE__, __LINE__));
  if (!g) return nullptr;
  std::memset(static_cast<void*>(g), 0, sizeof *g);
  g->scale = scale;
  g->count = count > 0 && points ? count : 0;
  // The table is kept by pointer, not copied, so it must outlive the graph;
  // zcControllerGraphDelete does not free it.
  g->points = points;
  if (g->count) {
    g->firstX = points[0];
    g->lastX = points[2 * (g->count - 1)];
    float lo = points[1], hi = points[1];
    for (std::int32_t i = 1; i < g->count; ++i) {
      lo = points[2 * i + 1] < lo ? points[2 * i + 1] : lo;
      hi = points[2 * i + 1] > hi ? points[2 * i + 1] : hi;
    }
    // The y range is stored scaled while the table stays raw: points (0, 2) and (10, 6) with scale
    // 0.5 give minY 1 and maxY 3.
    g->minY = lo * scale;
    g->maxY = hi * scale;
  }
  return g;
}

ZControllerGraph* zcControllerGraphCreateFunction(ZControllerGraph* g, float (*function)(float, void*), void* data,
                                                  float scale) {
  if (!g) g = static_cast<ZControllerGraph*>(Alloc(sizeof(ZControllerGraph), __FILE__, __LINE__));
  if (!g) return nullptr;
  std::memset(static_cast<void*>(g), 0, sizeof *g);
  g->scale = scale;
  g->function = function;
  g->data = data;
  g->firstX = -100.0f;
  g->lastX = 100.0f;
  g->minY = -100.0f;
  g->maxY = 100.0f;
  return g;
}

void zcControllerGraphSetRange(ZControllerGraph* g, float firstX, float lastX, float minY, float maxY) {
  g->firstX = firstX;
  g->lastX = lastX;
  g->minY = minY;
  g->maxY = maxY;
}

void zcControllerGraphDelete(ZControllerGraph* g) { zkHeapFree(g); }

// Walks the segments in order, so the x values must ascend. Outside the table the result is 0, or
// the nearest end value when extrapolate is set. A null graph gives 0, so a wing without a lift
// graph has no lift.
float zcControllerGraphEvaluate(const ZControllerGraph* g, float x, std::int32_t extrapolate) {
  if (!g) return 0.0f;
  if (g->flags & 1) return g->function ? g->function(x, g->data) : 0.0f;
  if (g->count == 0 || !g->points) return 0.0f;
  const float* p = g->points;
  if (extrapolate && x < p[0]) return p[1] * g->scale;
  for (std::int32_t i = 1; i < g->count; ++i) {
    const float x0 = p[2 * (i - 1)], x1 = p[2 * i];
    if (x0 <= x && x <= x1) {
      const float y0 = p[2 * (i - 1) + 1], y1 = p[2 * i + 1];
      const float t = x1 != x0 ? (x - x0) * (y1 - y0) / (x1 - x0) : 0.0f;
      return (y0 + t) * g->scale;
    }
  }
  return extrapolate ? p[2 * (g->count - 1) + 1] * g->scale : 0.0f;
}

// ---------------------------------------------------------------------------
// Records

ZController* zcControllerCreate(ZController* c, std::int32_t type, const void* params, std::uint32_t flags,
                                void* userData) {
  if (!c) c = static_cast<ZController*>(Alloc(sizeof(ZController), __FILE__, __LINE__));
  if (!c) return nullptr;
  std::memset(static_cast<void*>(c), 0, sizeof *c);
  c->type = type;
  c->flags = flags;
  c->userData = userData;
  c->position = Vec(0.0f, 0.0f, 0.0f, 1.0f);
  c->orientation = {0.0f, 0.0f, 0.0f, 1.0f};
  if (params) zcControllerSetParams(c, params);
  return c;
}

// Copies as many bytes as the struct for c->type holds, so params must point to that struct; the
// void pointer cannot be checked. Graphs and driven bodies inside the block are copied as
// pointers.
void zcControllerSetParams(ZController* c, const void* params) {
  if (!params) return;
  switch (c->type) {
    case ZCONTROLLER_WING:
      std::memcpy(&c->params.wing, params, sizeof(ZWingParams));
      // The constant factor of lift and drag is worked out once here, so a later change to
      // airDensity or planformArea in the record has no effect until the parameters are set again.
      c->params.wing.SpeedMult = 0.5f * c->params.wing.airDensity * c->params.wing.planformArea;
      break;
    case ZCONTROLLER_THRUST:
    case ZCONTROLLER_WORLDTHRUST:
      std::memcpy(&c->params.thrust, params, sizeof(ZThrustParams));
      break;
    case ZCONTROLLER_MOTOR:
      std::memcpy(&c->params.motor, params, sizeof(ZMotorParams));
      break;
    case ZCONTROLLER_GEARBOX:
      std::memcpy(&c->params.gearbox, params, sizeof(ZGearboxParams));
      break;
    case ZCONTROLLER_STEERING:
      std::memcpy(&c->params.steering, params, sizeof(ZSteeringParams));
      break;
    case ZCONTROLLER_USER:
      std::memcpy(&c->params.user, params, sizeof(ZUserControllerParams));
      break;
    default:
      zkPrintError("zcControllerSetParams: Unsupported controller type %d\n", c->type);
      break;
  }
}

void zcControllerDetach(ZController* c) {
  ZBody* b = c->body;
  if (!b) return;
  ZController* prev = nullptr;
  for (ZController* k = zcBodyFirstController(b); k; prev = k, k = k->next) {
    if (k != c) continue;
    if (prev) prev->next = c->next;
    else b->controllers = zcRef(c->next);
    break;
  }
  c->body = nullptr;
  c->next = nullptr;
}

void zcControllerDelete(ZController* c) {
  if (!c) return;
  zSimulationDebugForget(c);
  zcControllerDetach(c);
  // With this flag the controller owns its graphs. A graph shared by two such controllers, or used
  // for both lift and drag, would be freed twice.
  if (c->flags & ZCONTROLLER_DELETEGRAPHS) {
    if (c->type == ZCONTROLLER_WING) {
      zcControllerGraphDelete(c->params.wing.dragGraph);
      zcControllerGraphDelete(c->params.wing.liftGraph);
    } else if (c->type == ZCONTROLLER_GEARBOX) {
      zcControllerGraphDelete(c->params.gearbox.torqueGraph);
    }
  }
  zkHeapFree(c);
}

void zcControllerAttach(ZController* c, ZBody* b, const ZVector* position, const ZQuaternion* orientation) {
  // Leaving the old list comes first: c->next is overwritten below, and the old list would
  // otherwise run on into the new body's controllers.
  zcControllerDetach(c);
  c->position = position ? *position : Vec(0.0f, 0.0f, 0.0f, 1.0f);
  c->orientation = orientation ? *orientation : ZQuaternion{0.0f, 0.0f, 0.0f, 1.0f};
  if (!b) return;
  c->body = b;
  c->next = zcBodyFirstController(b);
  b->controllers = zcRef(c);
}

void zcControllerSetInput(ZController* c, float value) {
  if (!std::isfinite(value)) {
    zkPrintError("zcControllerSetInput: Input is not a number; ignored\n");
    return;
  }
  Wake(c->body);
  switch (c->type) {
    case ZCONTROLLER_THRUST:
    case ZCONTROLLER_WORLDTHRUST:
      c->params.thrust.power = value;
      break;
    case ZCONTROLLER_MOTOR:
      c->params.motor.power = value;
      break;
    case ZCONTROLLER_GEARBOX:
      c->params.gearbox.acceleratorPos = value;
      // A gearbox turns bodies other than its own, so those are woken as well.
      for (std::int32_t i = 0; i < c->params.gearbox.bodies && i < 4; ++i) Wake(c->params.gearbox.drivenBodies[i]);
      break;
    case ZCONTROLLER_STEERING:
      c->params.steering.steeringWheelPos = value;
      break;
    default:
      break;
  }
}

void zcControllerSetPosition(ZController* c, const ZVector* p) { c->position = *p; }
void zcControllerGetPosition(const ZController* c, ZVector* out) { *out = c->position; }
void zcControllerSetOrientation(ZController* c, const ZQuaternion* q) { c->orientation = *q; }
void zcControllerGetOrientation(const ZController* c, ZQuaternion* out) { *out = c->orientation; }
void zcControllerSetFlags(ZController* c, std::uint32_t mask, std::uint32_t bits) {
  c->flags = (c->flags & ~mask) | (mask & bits);
}

// ---------------------------------------------------------------------------
// Effects

float zControllerWingForces(ZController* c, ZVector* lift, ZVector* drag) {
  // Computes without applying anything, so debug drawing can call it too. The work is done in body
  // space and turned to world axes at the end; the return value is the angle of attack in radians.
  ZBody* b = c->body;
  *lift = *drag = Vec(0.0f, 0.0f, 0.0f);
  if (!b) return 0.0f;
  const ZWingParams& w = c->params.wing;
  const ZVector v = ToBody(b, b->velocity);
  const float speed = Len(v);
  if (!(speed > 0.0f)) return 0.0f;
  const ZVector air = Scale(v, -1.0f / speed);
  ZMatrix r;
  zMatrixFromQuaternion(&r, &c->orientation);
  const ZVector f = Rotate(r, w.forwardVector), u = Rotate(r, w.upVector);
  // Only the speed along the wing's forward vector feeds the pressure, so pure sideways sliding
  // gives neither lift nor drag.
  const float s = Dot(f, v);
  // Equals u minus its part along air: perpendicular to the flow, with length cos(angle) for a
  // unit u.
  const ZVector L = Cross(Cross(air, u), air);
  float ua = Dot(u, air);
  // Rounding can push the dot product just past 1, where asin would return NaN.
  ua = ua > 1.0f ? 1.0f : ua < -1.0f ? -1.0f : ua;
  const float angle = std::asin(ua);
  const float q = s * s * w.SpeedMult;
  *lift = ToWorld(b, Scale(L, q * zcControllerGraphEvaluate(w.liftGraph, angle, 0)));
  *drag = ToWorld(b, Scale(air, q * zcControllerGraphEvaluate(w.dragGraph, angle, 0)));
  return angle;
}

namespace {

void Wing(ZController* c) {
  ZVector lift, drag;
  zControllerWingForces(c, &lift, &drag);
  ZBody* b = c->body;
  const ZVector force = Add(lift, drag);
  const ZVector at = ToWorld(b, c->position);
  Wake(b);
  zBodyAccumulateForce(b, 1.0f, &force, &at);
  zcBodyAddDebugVector(b, &at, &force, 0, 255, 0, 127);
}

// The force is power divided by the speed along the thrust, with that speed floored at 1 so that a
// slow body gets no unbounded push. With a unit direction, power 1000 gives 50 at speed 20 and
// 1000 at speed 0.5.
void Thrust(ZController* c, bool world) {
  ZBody* b = c->body;
  const ZThrustParams& t = c->params.thrust;
  ZVector v = world ? Vec(b->velocity.x, b->velocity.y, b->velocity.z) : ToBody(b, b->velocity);
  // Negative power pushes backwards, so the speed is measured that way too and the force still
  // falls as the body gains speed in reverse.
  if (t.power < 0.0f) v = Neg(v);
  const float s = Dot(v, t.direction);
  ZVector force = Scale(t.direction, t.power / (s > 1.0f ? s : 1.0f));
  if (!world) force = ToWorld(b, force);
  const ZVector at = ToWorld(b, c->position);
  zcBodyAddForce(b, &force, &at, 0, 255, 0, 127);
}

void Motor(ZController* c) {
  ZBody* b = c->body;
  const ZMotorParams& m = c->params.motor;
  ZVector w = b->angularVelocity;
  if (m.power < 0.0f) w = Neg(w);
  const ZVector axis = ToWorld(b, m.axis);
  const float s = Dot(axis, w);
  const ZVector torque = Scale(axis, m.power / (s > 1.0f ? s : 1.0f));
  zcBodyAddTorque(b, &torque);
}

// Spin of one driven body about its axle, counted positive in the driving direction, so gear 0,
// the reverse gear, flips it. The floor of 0.01 also covers an empty slot and a wheel turning the
// wrong way.
float WheelSpeed(const ZGearboxParams& g, std::int32_t i, const ZVector& axis) {
  const ZBody* b = g.drivenBodies[i];
  float w = b ? Dot(axis, b->angularVelocity) : 0.0f;
  if (g.gear == 0) w = -w;
  return w > 0.01f ? w : 0.01f;
}

// Engine speed comes from the first driven body alone, so an empty slot 0 ends the call. The
// chosen gear is written back and carries over to the next step.
void Gearbox(ZController* c) {
  ZGearboxParams& g = c->params.gearbox;
  const std::int32_t n = g.bodies < 1 ? 1 : g.bodies > 4 ? 4 : g.bodies;
  if (!g.drivenBodies[0]) return;
  if (g.gear < 0 || g.gear > 7) g.gear = g.gear < 0 ? 0 : 7;
  ZVector axes[4];
  for (std::int32_t i = 0; i < n; ++i) axes[i] = g.drivenBodies[i] ? ToWorld(g.drivenBodies[i], g.axis[i]) : Vec(0, 0, 0);
  const float w = WheelSpeed(g, 0, axes[0]);
  // 9.549296 is 60 / (2 pi), from radians per second to revolutions per minute: ratios 2 and 3.5
  // at 50 radians per second give about 3342.
  auto engine = [&]() { return g.gearRatios[g.gear] * g.diffRatio * w * 9.549296f; };
  g.engineSpeed = engine();
  if (g.gearboxFlags & 1) {
    // The top gear is the last ratio there is, however many gears the count claims.
    const std::int32_t gears = g.gearCount < 8 ? g.gearCount : 8;
    // Shifts up first, then down, recomputing the speed after each change. Both loops leave gear 0
    // alone, and with a gearCount of 5 the climb stops at index 4.
    while (g.engineSpeed > g.maxEngineSpeed && g.gear >= 1 && g.gear <= gears - 2) {
      g.gear += 1;
      g.engineSpeed = engine();
    }
    while (g.engineSpeed < g.minEngineSpeed && g.gear > 1) {
      g.gear -= 1;
      g.engineSpeed = engine();
    }
  }
  float drive = g.gearRatios[g.gear] * g.diffRatio * zcControllerGraphEvaluate(g.torqueGraph, g.engineSpeed, 0) *
                g.acceleratorPos;
  if (g.gear == 0) drive = -drive;
  // Plain drive gives the full torque to each driven body, not a share of it.
  if (n == 1 || !(g.gearboxFlags & 2)) {
    for (std::int32_t i = 0; i < n; ++i) {
      ZBody* b = g.drivenBodies[i];
      if (!b) continue;
      Wake(b);
      AddTo(&b->torque, Scale(axes[i], drive));
    }
    return;
  }
  float speeds[4], mean = 0.0f;
  for (std::int32_t i = 0; i < n; ++i) {
    speeds[i] = WheelSpeed(g, i, axes[i]);
    mean += speeds[i];
  }
  mean /= static_cast<float>(n);
  for (std::int32_t i = 0; i < n; ++i) {
    ZBody* b = g.drivenBodies[i];
    if (!b) continue;
    Wake(b);
    // Slower wheels get the drive times balanceFactor, faster ones the drive divided by it. Speeds
    // 10 and 20 have mean 15, so a factor of 2 doubles the first and halves the second. A wheel at
    // the mean counts as slow, and a factor of 0 stops the drive.
    const float k = speeds[i] <= mean ? g.balanceFactor : (g.balanceFactor != 0.0f ? 1.0f / g.balanceFactor : 0.0f);
    AddTo(&b->torque, Scale(axes[i], drive * k));
  }
}

void Steering(ZController* c, float dt) {
  ZSteeringParams& s = c->params.steering;
  const float target = s.steerAngleRange * s.steeringWheelPos + s.middleSteerAngle;
  if (!(s.steerFlags & 1)) {
    s.steerAngle = target;
  } else {
    s.targetSteerAngle = target;
    const float m = s.steerSpeed * dt;
    const float d = target - s.steerAngle;
    if (d > m) s.steerAngle += m;
    else if (d < -m) s.steerAngle -= m;
  }
  for (std::int32_t i = 0; i < s.joints && i < 4; ++i) {
    ZJoint* j = s.steeredJoints[i];
    if (!j) continue;
    ZJoint* first = FirstSubJoint(j);
    if (first->type != ZJOINT_WHEEL || !first->steeringBlock) continue;
    zcJointSetWheelSteering(first, s.steerAngle);
  }
}

}  // namespace

void zControllerEffect(ZController* c, float step) {
  if (!(c->flags & ZCONTROLLER_ACTIVE)) return;
  switch (c->type) {
    case ZCONTROLLER_WING:
      // Wing, thrust and motor helpers read c->body unchecked, hence the test here. Gearbox and
      // steering act on their own lists and run even when detached.
      if (c->body) Wing(c);
      break;
    case ZCONTROLLER_THRUST:
      if (c->body) Thrust(c, false);
      break;
    case ZCONTROLLER_WORLDTHRUST:
      if (c->body) Thrust(c, true);
      break;
    case ZCONTROLLER_MOTOR:
      if (c->body) Motor(c);
      break;
    case ZCONTROLLER_GEARBOX:
      Gearbox(c);
      break;
    case ZCONTROLLER_STEERING:
      Steering(c, step);
      break;
    case ZCONTROLLER_USER:
      if (c->params.user.userFunction) c->params.user.userFunction(c->body, c->params.user.userValue);
      break;
    default:
      zkPrintError("zControllerEffect: Unsupported controller type %d\n", c->type);
      break;
  }
}

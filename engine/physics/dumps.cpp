// Text dumps of simulations, systems, bodies, sub-joints, controllers and
// collision-space nodes to the engine log.
#include <cmath>

#include "engine/actor/zactor.h"
#include "engine/physics/dump_internal.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/systems_internal.h"
#include "engine/physics/zphys2d.h"

using namespace zphys;
using zdump::FlagName;

// Writes the state of physics objects as text through zkPrintf, reading the objects without
// changing them. The helpers in the first unnamed namespace turn one value into a labelled line or
// a few, and the public functions string them together for the kind of object they are given. For
// systems whose joints form a tree, Tree recurses from body 0, going through each joint from its
// body1 to its body2. The pointers in zSimulationDebug tie the listings to a selection: an entry
// whose address equals the selected one gets a marker. It starts zeroed, so nothing is marked
// until a pointer is stored in it.
ZSimulationDebugState zSimulationDebug = {};

namespace {

// Prints the whole word, then a line for each table entry that shares a bit with it. With the word
// 0x5 and entries 0x1, 0x2 and 0x4, the first and third are listed. An entry of several bits is
// listed when just one of them is set, and bits without an entry show only in the whole word.
void Flags(const char* line, std::uint32_t word, const FlagName* table, const char* each = "    Flags set   : 0x%08X - %s\n") {
  zkPrintf(line, word);
  // The null name is the only end mark, so a table without it would be read past its last entry.
  for (const FlagName* f = table; f->name; ++f)
    if (word & f->value) zkPrintf(each, f->value, f->name);
}

// The format must hold four floating conversions, for x, y, z and w in that order. The casts spell
// out the promotion to double that a variadic call makes anyway.
void Vector(const char* line, const ZVector& v) {
  zkPrintf(line, static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z),
           static_cast<double>(v.w));
}

// As Vector, but the format needs five conversions, because the length comes before the
// components.
void LengthVector(const char* line, const ZVector& v) {
  zkPrintf(line, static_cast<double>(Len(v)), static_cast<double>(v.x), static_cast<double>(v.y),
           static_cast<double>(v.z), static_cast<double>(v.w));
}

// Looks a number up in a name table of count entries. Both formats receive the number, so a value
// outside 0..count-1, or one whose table entry is null, still shows up in the log instead of
// indexing past the table.
void Named(const char* line, const char* outOfRange, std::int32_t value, const char* const* names, std::int32_t count) {
  if (value >= 0 && value < count && names[value]) {
    zkPrintf(line, value, names[value]);
  } else {
    zkPrintf(outOfRange, value);
  }
}

// Takes two lines of output: the raw components in the caller's format, then the same rotation as
// three angles, which are easier to read.
void Quaternion(const char* line, const ZQuaternion& q) {
  zkPrintf(line, static_cast<double>(q.x), static_cast<double>(q.y), static_cast<double>(q.z),
           static_cast<double>(q.w));
  float x = 0.0f, y = 0.0f, z = 0.0f;
  zQuaternionToAnglesYXZ(&q, &x, &y, &z);
  zkPrintf("    Euler      : (%f,%f,%f)\n", static_cast<double>(x), static_cast<double>(y), static_cast<double>(z));
}

// Linear search for a body's index in the system. The result is -1 both for a null body and for
// one that belongs elsewhere, so callers that print -1 as the world cannot tell these two apart.
std::int32_t IndexOf(const ZSimulationSystem* s, const ZBody* b) {
  for (std::int32_t i = 0; b && i < s->bodyCount; ++i)
    if (s->bodies[i] == b) return i;
  return -1;
}

}  // namespace

// Mixes stored counters with counts made by walking the lists. The number of systems comes from
// the walk, while the body and joint totals are the stored fields and only the lines by kind below
// them are tallied here. Those lines can add up to less than the total, as entries with an unknown
// kind, and bodies without geometry, are left out of the tally.
void zcSimulationPrint(const ZSimulation* s) {
  zkPrintf("[Simulation]\n");
  zkPrintf("Materials  : %d\n", s->materialCount);
  zkPrintf("[Systems]\n");
  std::int32_t systems = 0, perType[ZSYSTEM_TYPECOUNT] = {};
  for (const ZSimulationSystem* y = zcSimulationFirstSystem(s); y; y = y->next) {
    ++systems;
    // The range test protects the index into perType. A system of unknown type is still part of
    // the total printed below.
    if (y->type >= 0 && y->type < ZSYSTEM_TYPECOUNT) ++perType[y->type];
  }
  zkPrintf("Systems    : %d\n", systems);
  for (std::int32_t t = 0; t < ZSYSTEM_TYPECOUNT; ++t)
    if (perType[t]) zkPrintf("        %d %s\n", perType[t], zSystemTypeNames[t]);
  zkPrintf("[Bodies]\n");
  zkPrintf("Bodies     : %d\n", s->bodyCount);
  std::int32_t perKind[ZBODYTYPE_COUNT] = {};
  for (const ZBody* b = zcSimulationFirstBody(s); b; b = zcSimulationNextBody(s, b)) {
    const ZCollisionGeometry* g = Geometry(b);
    // The kind lives in the collision geometry, not in the body, so a body without geometry cannot
    // be tallied.
    if (g && g->kind >= 0 && g->kind < ZBODYTYPE_COUNT) ++perKind[g->kind];
  }
  for (std::int32_t k = 0; k < ZBODYTYPE_COUNT; ++k)
    if (perKind[k]) zkPrintf("        %d %s\n", perKind[k], zcGeometryKindName(k));
  zkPrintf("[Joints]\n");
  zkPrintf("Joints     : %d (max %d)\n", s->jointCount, s->maxJoints);
  std::int32_t perJoint[ZJOINT_TYPECOUNT] = {};
  // The joints hang on a ring whose jointRing element is the fixed start and not a joint to count.
  // The walk begins after it and stops on coming back to it, so a ring that holds only this
  // element gives no passes.
  for (const ZJoint* j = s->jointRing->next; j != s->jointRing; j = j->next)
    if (j->type >= 0 && j->type < ZJOINT_TYPECOUNT) ++perJoint[j->type];
  for (std::int32_t t = 0; t < ZJOINT_TYPECOUNT; ++t)
    if (perJoint[t]) zkPrintf("        %d %s\n", perJoint[t], zJointTypeNames[t]);
  zkPrintf("Contacts   : %d (max %d)\n", s->contactCount, s->maxContacts);
  zkPrintf("Collisions : %d (max %d)\n", s->collisionCount, s->maxContacts);
  zkPrintf("Gravity    : %f,%f,%f,%f\n", static_cast<double>(s->gravity.x), static_cast<double>(s->gravity.y),
           static_cast<double>(s->gravity.z), static_cast<double>(s->gravity.w));
  zkPrintf("Viscosity  : %f\n", static_cast<double>(s->viscosity));
  Flags("  createFlags   : 0x%08X\n", s->createFlags, zdump::kSimulationCreateFlags);
  Flags("  Flags         : 0x%08X\n", s->flags, zdump::kSimulationFlags);
  Flags("  Constraint Flags : 0x%08X\n", s->constraintFlags, zdump::kSolverFlags);
}

// The 2D dump uses the same three flag tables as the 3D one, so an edit to a table changes both
// outputs. It prints the stored counters only and walks no lists.
void zcSimulation2DPrint(const ZSimulation2D* s) {
  zkPrintf("[Simulation]\n");
  zkPrintf("Materials  : %d\n", s->materialCount);
  zkPrintf("Bodies     : %d\n", s->bodyCount);
  zkPrintf("Joints     : %d (max %d)\n", s->jointCount, s->maxJoints);
  zkPrintf("Contacts   : %d (max %d)\n", s->contactCount, s->maxContacts);
  zkPrintf("Gravity    : %f,%f\n", static_cast<double>(s->gravity.x), static_cast<double>(s->gravity.y));
  Flags("  createFlags   : 0x%08X\n", s->createFlags, zdump::kSimulationCreateFlags);
  Flags("  Flags         : 0x%08X\n", s->flags, zdump::kSimulationFlags);
  Flags("  Constraint Flags : 0x%08X\n", s->constraintFlags, zdump::kSolverFlags);
}

void zcSystemPrint(const ZSimulationSystem* s) {
  zkPrintf("[System]\n");
  Named("  Type          : %d: %s\n", "  Type          : %d: OUTOFRANGE\n", s->type, zSystemTypeNames, ZSYSTEM_TYPECOUNT);
  Flags("  Flags         : 0x%08X\n", s->flags, zdump::kSystemFlags);
  std::int32_t composite = 0;
  // Counts the bodies of the combined kind. Empty slots and bodies without geometry are passed
  // over here, yet the slots remain part of the bodyCount printed next.
  for (std::int32_t i = 0; i < s->bodyCount; ++i)
    if (s->bodies[i] && Geometry(s->bodies[i]) && Geometry(s->bodies[i])->kind == ZBODYTYPE_COMBINED) ++composite;
  zkPrintf("Number of bodies: %d (%d composite)\n", s->bodyCount, composite);
  zkPrintf("Number of joints: %d\n", s->jointCount);
  if (s->type == ZSYSTEM_PARTICLES) {
    // The type value is what tells that this record is really a ZSimParticleSystem, so the cast
    // has to stay behind the test. For another type, the two counts would be read from memory that
    // means something else.
    const auto* p = reinterpret_cast<const ZSimParticleSystem*>(s);
    zkPrintf("  Particles    : %d of %d\n", p->liveCount, p->capacity);
  }
}

std::int32_t zcSystemPrintBodyList(const ZSimulationSystem* s) {
  zkPrintf("\nBody list\n");
  for (std::int32_t i = 0; i < s->bodyCount; ++i) {
    const ZBody* b = s->bodies[i];
    // An empty slot still gets its line, with a blank kind and a mass of 0. That keeps the printed
    // numbers equal to the indexes in s->bodies, which are the numbers the joint list refers to.
    const ZCollisionGeometry* g = b ? Geometry(b) : nullptr;
    const char* kind = g ? zcGeometryKindName(g->kind) : nullptr;
    zkPrintf("[%d]: %s [Mass=%f]", i, kind ? kind : "", static_cast<double>(g ? g->mass : 0.0f));
    // The null test keeps empty slots from being marked when no body is selected, since both
    // pointers are null then.
    if (b && b == zSimulationDebug.selectedBody) zkPrintf(" : SELECTEDBODY");
    zkPrintf("\n");
  }
  return s->bodyCount;
}

std::int32_t zcSystemPrintJointList(const ZSimulationSystem* s) {
  zkPrintf("\nJoint list (includes world joints)\n");
  for (std::int32_t i = 0; i < s->jointCount; ++i) {
    const ZJoint* j = s->joints[i];
    // Null entries are skipped without renumbering, so the printed number stays the index into
    // s->joints. The return value is the stored count and includes the skipped entries.
    if (!j) continue;
    const char* type = (j->type >= 0 && j->type < ZJOINT_TYPECOUNT) ? zJointTypeNames[j->type] : "";
    // Here b is the index of body1 and a that of body2. With body1 at index 2 and body2 null, b is
    // 2 and a is -1, and the line reads "between body 2 and world". A body outside this system is
    // printed as world too.
    const std::int32_t b = IndexOf(s, j->body1), a = IndexOf(s, j->body2);
    if (s->bodyCount == 0 || (b < 0 && a < 0)) {
      zkPrintf("[%d]: %s between world and world ????", i, type);
    } else if (b >= 0 && a >= 0) {
      zkPrintf("[%d]: %s between body %d and %d", i, type, b, a);
    } else if (b >= 0) {
      zkPrintf("[%d]: %s between body %d and world", i, type, b);
    } else {
      zkPrintf("[%d]: %s between world and body %d", i, type, a);
    }
    if (j == zSimulationDebug.selectedJoint) zkPrintf(" : SELECTEDJOINT");
    zkPrintf("\n");
  }
  return s->jointCount;
}

// Prints a body section by section. The parts reached through look-ups, such as the actor link,
// controller and geometries, are tested first and replaced by a "none" line when absent, so a body
// without them can be dumped as well.
void zcBodyPrint(const ZBody* b) {
  zkPrintf("[Body]\n");
  Flags("  Flags         : 0x%08X\n", b->flags, zdump::kBodyFlags);
  if (const ZActorLink* link = zcBodyActorLink(b)) {
    Flags("  Actor Flags   : 0x%08X\n", link->flags, zdump::kActorLinkFlags);
    zkPrintf("  Actor instance: 0x%08X\n", zcRef(link->instance));
    zkPrintf("  Actor Node 1  : 0x%08X\n", zcRef(link->node1));
    zkPrintf("  Actor Node 2  : 0x%08X\n", zcRef(link->node2));
  } else {
    zkPrintf("  -- No actor data --\n");
  }
  Flags("  State         : 0x%08X\n", b->state, zdump::kBodyState, "    State flag  : 0x%08X - %s\n");
  const ZSimulation* sim = zcBodySimulation(b);
  // A material number is an index into the simulation's own table. The built-in names fit only
  // when that table is the built-in one; with another table the same number would get a wrong
  // name, so just the number is printed.
  if (sim && sim->materials == zBuiltinMaterials) {
    Named("  Material      : %d: %s\n", "  Material      : %d: OUTOFRANGE\n", b->material, zBuiltinMaterialNames, 14);
  } else {
    zkPrintf("  Material      : %d\n", b->material);
  }
  zkPrintf("[Joints ?]\n");
  // Both formats take the same argument and differ only in the tag, which is added for group 0.
  // The constraint group below works the same way.
  zkPrintf(b->jointGroup ? "  Joint Group  : %d\n" : "  Joint Group  : %d [NOT JOINTED]\n", b->jointGroup);
  zkPrintf(b->constraintGroup ? "  Constraint Gp: %d\n" : "  Constraint Gp: %d [NOT CONSTRAINED]\n",
           b->constraintGroup);
  zkPrintf("[Controller ?]\n");
  // Only the first controller of the body is shown, and only its type; zcControllerPrint gives the
  // details of a controller.
  if (const ZController* c = zcBodyFirstController(b)) {
    Named("  Type         : %d: %s\n", "  Type         : %d: OUTOFRANGE\n", c->type, zControllerTypeNames, 7);
  } else {
    zkPrintf("  -None-\n");
  }
  zkPrintf("[System ?]\n");
  // Type 0 stands for "in no system" in this field, so it is caught before the name table is
  // consulted.
  if (b->systemType) {
    Named("  Type         : %d: %s\n", "  Type         : %d: OUTOFRANGE\n", b->systemType, zSystemTypeNames,
          ZSYSTEM_TYPECOUNT);
  } else {
    zkPrintf("  -None-\n");
  }
  zkPrintf("[Dynamics: Linear]\n");
  Vector("  Last         : (%f,%f,%f,%f)\n", b->lastPosition);
  Vector("  Position     : (%f,%f,%f,%f)\n", b->position);
  // The movement since the last position, by component. From (1,0,0) to (1,3,4) with equal w, the
  // difference is (0,3,4) and the length printed in front of it is 5.
  const ZVector moved = Vec(b->position.x - b->lastPosition.x, b->position.y - b->lastPosition.y,
                            b->position.z - b->lastPosition.z, b->position.w - b->lastPosition.w);
  LengthVector("    Difference : %f (%f,%f,%f,%f)\n", moved);
  LengthVector("  Velocity     : %f (%f,%f,%f,%f)\n", b->velocity);
  LengthVector("  Acceleration : %f (%f,%f,%f,%f)\n", b->acceleration);
  LengthVector("  Force        : %f (%f,%f,%f,%f)\n", b->force);
  zkPrintf("[Dynamics: Angular]\n");
  Quaternion("  Last         : q(%f,%f,%f,%f)\n", b->lastOrientation);
  Quaternion("  Orientation  : q(%f,%f,%f,%f)\n", b->orientation);
  LengthVector("  Velocity     : %f (%f,%f,%f,%f)\n", b->angularVelocity);
  LengthVector("  Acceleration : %f (%f,%f,%f,%f)\n", b->angularAcceleration);
  LengthVector("  Torque       : %f (%f,%f,%f,%f)\n", b->torque);
  zkPrintf("[Render]\n");
  if (const ZRenderGeometry* r = zcBodyRenderGeometry(b)) {
    if (r->type >= 0 && r->type < 7) {
      zkPrintf("  Type          : %d: %s\n", r->type, zdump::kRenderTypeNames[r->type]);
    } else {
      zkPrintf("  Type          : %d: unknown \n", r->type);
    }
    Flags("  Flags         : 0x%08X\n", r->flags, zdump::kRenderGeometryFlags);
  } else {
    zkPrintf("  -None-\n");
  }
  zkPrintf("[Collision]\n");
  if (const ZCollisionGeometry* g = Geometry(b)) {
    zkPrintf("  Mass          : %f\n", static_cast<double>(g->mass));
    zkPrintf("  MOI (body space) :\n");
    ZMatrix m;
    zcCollisionGeometryGetInertiaTensor(g, &m);
    // For a geometry with this flag, the two elements after the first in the top row are cleared
    // before printing. This touches the local copy m only, so the geometry keeps its values.
    if (g->flags & ZCOLGEOMFLAG_MOIVECTOR) m.m[0][1] = m.m[0][2] = 0.0f;
    char text[512];
    zkPrintf("%s", zMatrixToText(&m, text, sizeof text));
    // The name can be null for an unknown kind, and passing null to %s is undefined, so an empty
    // text takes its place.
    zkPrintf("  Type          : %s\n", zcGeometryKindName(g->kind) ? zcGeometryKindName(g->kind) : "");
    zkPrintf("  Bounding size : %f\n", static_cast<double>(g->radius));
    Flags("  Flags         : 0x%08X\n", g->flags, zdump::kCollisionGeometryFlags);
  } else {
    zkPrintf("  -None-\n");
  }
}

void zcJointPrint(const ZJoint* j) {
  zkPrintf("[Joint]\n");
  Named("  Type         : %d: %s\n", "  Type         : %d: OUTOFRANGE\n", j->type, zJointTypeNames, ZJOINT_TYPECOUNT);
  Flags("  Flags         : 0x%08X\n", j->flags, zdump::kJointFlags);
  // The type and flags are printed before this test, so those lines appear for fast springs too.
  // New output that reads other joint fields belongs after it.
  if (j->type == ZJOINT_FASTSPRING) return;  // a fast spring has none of the fields below
  Vector("  Body1 Offset : (%f,%f,%f,%f)\n", j->body1Offset);
  Vector("  World1 Offset: (%f,%f,%f,%f)\n", j->world1Offset);
  Vector("  Body2 Offset : (%f,%f,%f,%f)\n", j->body2Offset);
  Vector("  World2 Offset: (%f,%f,%f,%f)\n", j->world2Offset);
  Vector("  Seperation   : (%f,%f,%f,%f)\n", j->separation);
  Vector("  (Unit)       : (%f,%f,%f,%f)\n", j->unit);
  zkPrintf("  distance     : %f\n", static_cast<double>(j->distance[0]));
  zkPrintf("  rest length  : %f\n", static_cast<double>(j->restLength));
  Vector("  torqueAxis   : (%f,%f,%f,%f)\n", j->torqueAxis);
  Vector("  forceAxis    : (%f,%f,%f,%f)\n", j->forceAxis);
  zkPrintf("  spring force : %f\n", static_cast<double>(j->springForce));
  zkPrintf("  force factor : %f\n", static_cast<double>(j->forceFactor));
  zkPrintf("  spring damp  : %f\n", static_cast<double>(j->springDamp));
  zkPrintf("  damp factor  : %f\n", static_cast<double>(j->dampFactor));
  zkPrintf("[Movement Limits]\n");
  zkPrintf("  D.O.F        : %d\n", j->dof);
  for (int i = 0; i < 3; ++i) {
    // Written out rather than sent through Vector, because the format also takes the axis index
    // and Vector passes only the four components.
    zkPrintf("  Body1 Axis[%d]: (%f,%f,%f,%f)\n", i, static_cast<double>(j->body1Axes[i].x),
             static_cast<double>(j->body1Axes[i].y), static_cast<double>(j->body1Axes[i].z),
             static_cast<double>(j->body1Axes[i].w));
    zkPrintf("  World Axis[%d]: (%f,%f,%f,%f)\n", i, static_cast<double>(j->worldAxes[i].x),
             static_cast<double>(j->worldAxes[i].y), static_cast<double>(j->worldAxes[i].z),
             static_cast<double>(j->worldAxes[i].w));
    // ZPHYS_NOLIMIT is a marker stored in the field, hence the exact comparison of floats. A limit
    // that has been through arithmetic would no longer match it and would print as a number.
    if (j->maxDist[i] == ZPHYS_NOLIMIT) {
      zkPrintf("  Max dist [%d] : No Limit\n", i);
    } else {
      zkPrintf("  Max dist [%d] : %f\n", i, static_cast<double>(j->maxDist[i]));
    }
  }
  zkPrintf("[Rotation Limits]\n");
  // One of the two flags is enough to show the limits. With neither set the function ends here, so
  // values left in the limit fields are not shown as if they were in force.
  if (!(j->flags & (ZJOINTFLAG_LIMITEDROTATION | ZJOINTFLAG_LIMITEDTWIST))) {
    zkPrintf("  -None-\n");
    return;
  }
  if (j->maxAngle1 == ZPHYS_NOLIMIT) {
    zkPrintf("  MaxAngle1      : No Limit\n");
  } else {
    zkPrintf("  MaxAngle1     : %f\n", static_cast<double>(j->maxAngle1));
    Vector("  Body1 Axis    : (%f,%f,%f,%f)\n", j->body1LimitAxis);
    Vector("  Body2 Axis    : (%f,%f,%f,%f)\n", j->body2LimitAxis);
    Vector("  World1 Axis   : (%f,%f,%f,%f)\n", j->world1LimitAxis);
    Vector("  World2 Axis   : (%f,%f,%f,%f)\n", j->world2LimitAxis);
  }
  // The up vectors serve both the second angle and the twist. One call below needs maxTwist to be
  // unlimited and the other needs it limited, so they are printed at most once for a joint.
  auto up = [&]() {
    Vector("  Body1 Up    : (%f,%f,%f,%f)\n", j->body1LimitUp);
    Vector("  Body2 Up    : (%f,%f,%f,%f)\n", j->body2LimitUp);
    Vector("  World1 Up   : (%f,%f,%f,%f)\n", j->world1LimitUp);
    Vector("  World2 Up   : (%f,%f,%f,%f)\n", j->world2LimitUp);
  };
  if (j->maxAngle2 == ZPHYS_NOLIMIT) {
    zkPrintf("  MaxAngle2      : No Limit\n");
  } else if (j->maxTwist == ZPHYS_NOLIMIT) {
    zkPrintf("  MaxAngle2     : %f\n", static_cast<double>(j->maxAngle2));
    up();
  }
  if (j->maxTwist == ZPHYS_NOLIMIT) {
    zkPrintf("  MaxTwist      : No Limit\n");
  } else {
    zkPrintf("  MaxTwist      : %f\n", static_cast<double>(j->maxTwist));
    up();
  }
}

void zcControllerPrint(const ZController* c) {
  zkPrintf("[Controller]\n");
  Named("  Type         : %d: %s\n", "  Type         : %d: OUTOFRANGE\n", c->type, zControllerTypeNames, 7);
  Flags("  Flags         : 0x%08X\n", c->flags, zdump::kControllerFlags);
  Vector("  Position      : (%f,%f,%f,%f)\n", c->position);
  zkPrintf("  Orientation   : (%f,%f,%f,%f)\n", static_cast<double>(c->orientation.x),
           static_cast<double>(c->orientation.y), static_cast<double>(c->orientation.z),
           static_cast<double>(c->orientation.w));
  zkPrintf("[Type specific]\n");
  // The type decides which member of params is read. A type without a case, including one out of
  // range, ends after the common fields and the heading.
  switch (c->type) {
    case ZCONTROLLER_WING:
      zkPrintf("  planformArea    : %f\n", static_cast<double>(c->params.wing.planformArea));
      zkPrintf("  airDensity      : %f\n", static_cast<double>(c->params.wing.airDensity));
      Vector("  upVector        : (%f,%f,%f,%f)\n", c->params.wing.upVector);
      Vector("  forwardVector   : (%f,%f,%f,%f)\n", c->params.wing.forwardVector);
      zkPrintf("  SpeedMult       : %f\n", static_cast<double>(c->params.wing.SpeedMult));
      break;
    // Both kinds of thrust keep their values in params.thrust, so they share one case.
    case ZCONTROLLER_THRUST:
    case ZCONTROLLER_WORLDTHRUST:
      Vector("  direction       : (%f,%f,%f,%f)\n", c->params.thrust.direction);
      zkPrintf("  power           : %f\n", static_cast<double>(c->params.thrust.power));
      break;
    case ZCONTROLLER_MOTOR:
      Vector("  axis            : (%f,%f,%f,%f)\n", c->params.motor.axis);
      zkPrintf("  power           : %f\n", static_cast<double>(c->params.motor.power));
      break;
    case ZCONTROLLER_GEARBOX: {
      const ZGearboxParams& g = c->params.gearbox;
      zkPrintf("  bodies          : %d\n", g.bodies);
      // Stops after four axes even when bodies holds a larger number, so a bad count does not run
      // the loop on. The printed numbers start at 1: with two bodies the lines are "axis 1" and
      // "axis 2".
      for (std::int32_t i = 0; i < g.bodies && i < 4; ++i)
        zkPrintf("  axis %d           : (%f,%f,%f,%f)\n", i + 1, static_cast<double>(g.axis[i].x),
                 static_cast<double>(g.axis[i].y), static_cast<double>(g.axis[i].z), static_cast<double>(g.axis[i].w));
      zkPrintf("  acceleratorPos  : %f\n", static_cast<double>(g.acceleratorPos));
      // The gear and the gear count are whole numbers printed in the places of the two conversions.
      zkPrintf("  gear            : %.0f (of %.0f)\n", static_cast<double>(g.gear), static_cast<double>(g.gearCount));
      zkPrintf("  diff Ratio      : %f\n", static_cast<double>(g.diffRatio));
      zkPrintf("  maxEngineSpeed  : %f\n", static_cast<double>(g.maxEngineSpeed));
      zkPrintf("  minEngineSpeed  : %f\n", static_cast<double>(g.minEngineSpeed));
      zkPrintf("  engineSpeed     : %f\n", static_cast<double>(g.engineSpeed));
      zkPrintf("  balanceFactor   : %f\n", static_cast<double>(g.balanceFactor));
      break;
    }
    case ZCONTROLLER_STEERING: {
      const ZSteeringParams& t = c->params.steering;
      zkPrintf("  joints          : %d\n", t.joints);
      zkPrintf("  steeringWheelPos: %f\n", static_cast<double>(t.steeringWheelPos));
      zkPrintf("  middleSteerAngle: %f\n", static_cast<double>(t.middleSteerAngle));
      zkPrintf("  steerAngleRange : %f\n", static_cast<double>(t.steerAngleRange));
      zkPrintf("  steerAngle      : %f\n", static_cast<double>(t.steerAngle));
      zkPrintf("  targetSteerAngle: %f\n", static_cast<double>(t.targetSteerAngle));
      zkPrintf("  steerSpeed      : %f\n", static_cast<double>(t.steerSpeed));
      break;
    }
    default:
      break;
  }
}

void zcCollisionNodePrint(const ZCollisionNode* n) {
  zkPrintf("[Collision Node]\n");
  Flags("  Flags         : 0x%08X\n", n->flags, zdump::kCollisionNodeFlags);
  Vector("  Position      : (%f,%f,%f,%f)\n", n->centre);
  Vector("  Next          : (%f,%f,%f,%f)\n", n->end);
  zkPrintf("  Body          : 0x%x\n", zcRef(n->owner));
  // The radius decides how box is read. A node with the unbounded marker has four floats of a
  // plane behind that pointer; otherwise it points to two vectors, the minimum and the maximum
  // corner. Reading one form as the other would print nonsense, so the test must come first. A
  // null box is skipped in both cases.
  if (n->radius == ZCOL_UNBOUNDED) {
    const auto* plane = reinterpret_cast<const float*>(n->box);
    if (plane)
      zkPrintf("  Plane Normal  : (%f,%f,%f,%f)\n", static_cast<double>(plane[0]), static_cast<double>(plane[1]),
               static_cast<double>(plane[2]), static_cast<double>(plane[3]));
  } else {
    zkPrintf("  Radius        : %f\n", static_cast<double>(n->radius));
    if (n->box) {
      Vector("  AABB Min      : (%f,%f,%f,%f)\n", n->box[0]);
      Vector("  AABB Max      : (%f,%f,%f,%f)\n", n->box[1]);
    }
  }
}

// ---------------------------------------------------------------------------
// The body tree of a Basic system or rag doll (its joints form a tree from
// body 0, built from an actor's node tree).

namespace {

// Counts the parts of a combined geometry. Its next field leads to a ring head that is not counted
// itself: for head, A, B and back to head the result is 2. A missing head gives 0, and a null link
// ends the walk early.
std::int32_t CombinedParts(const ZCollisionGeometry* g) {
  std::int32_t n = 0;
  const ZCollisionGeometry* head = zcPtr<ZCollisionGeometry>(g->next);
  for (const ZCollisionGeometry* p = head ? zcPtr<ZCollisionGeometry>(head->next) : nullptr; p && p != head;
       p = zcPtr<ZCollisionGeometry>(p->next))
    ++n;
  return n;
}

// Starts at 1, so depth 1 gets no indent and its branch mark stands at the left margin. Depth 3
// gets two steps, which is eight spaces.
void Indent(std::int32_t depth) {
  for (std::int32_t i = 1; i < depth; ++i) zkPrintf("    ");
}

// The second actor node of a joint's body 2 (null when there is none), and
// the message that stands for it.
const ZNodeInstance* ChildNode(const ZJoint* j, const char** missing) {
  *missing = nullptr;
  // A joint to the world has no second body and therefore no node. The message handed back ends
  // its own line, and the caller prints it in place of the node data.
  if (!j->body2) {
    *missing = "No body2 node\n";
    return nullptr;
  }
  const ZActorLink* link = zcBodyActorLink(j->body2);
  // The actor link and its second node can each be absent. Both cases give the same message.
  if (!link || !link->node2) {
    *missing = "No child node\n";
    return nullptr;
  }
  return static_cast<const ZNodeInstance*>(link->node2);
}

// One body of the tree and, below it, the bodies its joints lead to.
void Tree(const ZSimulationSystem* s, std::int32_t k, const ZJoint* j, std::int32_t jointIndex, std::int32_t depth,
          bool offsets) {
  // In a tree of n bodies the deepest one is at depth n - 1. A greater depth than n means that the
  // joints lead back to a body already on the path, and without this test such a loop would
  // recurse without end.
  if (depth > s->bodyCount) return;  // not a tree after all
  const ZBody* body = s->bodies[k];
  if (depth > 0) {
    Indent(depth);
    zkPrintf("\\---");
  }
  zkPrintf("%d", k);
  const ZCollisionGeometry* g = body ? Geometry(body) : nullptr;
  if (g && g->kind == ZBODYTYPE_COMBINED) zkPrintf("=C(%d) ", CombinedParts(g));
  if (!offsets) zkPrintf(" [Mass=%f] ", static_cast<double>(g ? g->mass : 0.0f));
  // Only the root is called without a joint, so its line ends here and it has no joint details.
  if (!j) {
    zkPrintf("\n");
  } else {
    const char* type = (j->type >= 0 && j->type < ZJOINT_TYPECOUNT) ? zJointTypeNames[j->type] : "";
    const bool selected = j == zSimulationDebug.selectedJoint;
    if (offsets) {
      zkPrintf(selected ? ": %s (joint %d) SELECTEDJOINT\n" : ": %s (joint %d)\n", type, jointIndex);
    } else {
      zkPrintf(selected ? ": %s (joint %d) between body %d and %d: SELECTEDJOINT\n"
                        : ": %s (joint %d) between body %d and %d\n",
               type, jointIndex, IndexOf(s, j->body1), IndexOf(s, j->body2));
    }
    // Draws the vertical line in front of a detail line, indented like the branch above it. At
    // depth 0 it prints nothing.
    auto bar = [depth] {
      if (depth > 0) {
        Indent(depth);
        zkPrintf("    |");
      }
    };
    bar();
    const char* missing = nullptr;
    const ZNodeInstance* node = ChildNode(j, &missing);
    if (!node) {
      zkPrintf("%s", missing);
    } else if (!offsets) {
      const ZQuaternion& q = node->pose.orientation;
      zkPrintf(" q(%.2f,%.2f,%.2f,%.2f)\n", static_cast<double>(q.x), static_cast<double>(q.y),
               static_cast<double>(q.z), static_cast<double>(q.w));
    } else {
      const ZVector& o1 = j->world1Offset;  // the world anchor on body 1 less its position
      zkPrintf(j->body1 && j->body1 == zSimulationDebug.selectedBody ? "[body %d] offset 1 (%.2f,%.2f,%.2f) SELECTEDBODY\n"
                                                                      : "[body %d] offset 1 (%.2f,%.2f,%.2f)\n",
               IndexOf(s, j->body1), static_cast<double>(o1.x), static_cast<double>(o1.y), static_cast<double>(o1.z));
      bar();
      const ZVector& o2 = j->world2Offset;
      zkPrintf("[body %d] offset 2 (%.2f,%.2f,%.2f)\n", IndexOf(s, j->body2), static_cast<double>(o2.x),
               static_cast<double>(o2.y), static_cast<double>(o2.z));
    }
  }
  for (std::int32_t i = 0; i < s->jointCount; ++i) {
    const ZJoint* child = s->joints[i];
    // Follows only joints whose body1 is this body, which gives the tree its direction. A joint
    // that has this body as its body2 is the one that led here, so it is not walked back.
    if (!child || !body || child->body1 != body) continue;
    // Finds the child's index, since Tree addresses bodies by index. A joint to the world or to a
    // body of another system matches no slot and therefore adds no branch.
    for (std::int32_t b = 0; b < s->bodyCount; ++b)
      if (s->bodies[b] && s->bodies[b] == child->body2) Tree(s, b, child, i, depth + 1, offsets);
  }
}

// Tree starts at bodies[0] without a check of its own, so a system with no bodies must be turned
// away here, along with the types that have no tree.
bool HasTree(const ZSimulationSystem* s) {
  return (s->type == ZSYSTEM_BASIC || s->type == ZSYSTEM_BIPED) && s->bodyCount > 0;
}

}  // namespace

// Adds the tree in front of the two flat lists. Systems without a tree still get the lists, and
// the result is the joint count passed on from zcSystemPrintJointList.
std::int32_t zcSystemPrintJointInfo(const ZSimulationSystem* s) {
  if (HasTree(s)) {
    zkPrintf("Hierarchy of bodies : (with joint info)\n");
    zkPrintf("[q(x,y,z,w) is the child animation orientation information]\n");
    Tree(s, 0, nullptr, 0, 0, false);
  }
  zcSystemPrintBodyList(s);
  return zcSystemPrintJointList(s);
}

// The same walk with the offsets flag on, which prints the anchors of each joint in place of
// masses and the child orientation. Unlike zcSystemPrintJointInfo, it prints nothing for a system
// without a tree.
void zcSystemPrintJointOffsets(const ZSimulationSystem* s) {
  if (!HasTree(s)) return;
  zkPrintf("Hierarchy of bodies : (with joint info)\n");
  zkPrintf("[offsets]\n");
  Tree(s, 0, nullptr, 0, 0, true);
}

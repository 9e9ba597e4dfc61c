// Simulation markers, bodies and joints; see simentity.h.
#include "game/entities/simentity.h"

#include <algorithm>
#include <cmath>

#include "engine/kernel/zkernel.h"
#include "game/entities/entityshot.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"

namespace {

// The level's markers that own a simulation, in resolve order.
std::vector<SimulationEntity*>& levelSimulations() {
  // Built at the first call, so it does not depend on the order in which static objects are set
  // up.
  static std::vector<SimulationEntity*> list;
  return list;
}

template <typename T>
void addUnique(std::vector<T*>& list, T* item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}
// Does nothing when the item is not in the list, so callers need not check first.
template <typename T>
void removeItem(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// The simulation marker a body or joint node hangs under (null when its
// parent is no simulation marker: it then takes part in none).
SimulationEntity* parentSimulation(CTWorldNode* node) {
  return node != nullptr ? dynamic_cast<SimulationEntity*>(node->m_parent) : nullptr;
}

// Null when the node's class is of another type. Resolve then still makes the simulation, but
// without a ground plane.
const texp_SimulationEntity* simulationClass(const CTWorldNode* node) {
  if (!ClassIs(node->m_class, texp_SimulationEntity::kInfo.typeId)) return nullptr;
  return static_cast<const texp_SimulationEntity*>(node->m_class);
}
const texp_SimulationJointEntity* jointClass(const CTWorldNode* node) {
  if (!ClassIs(node->m_class, texp_SimulationJointEntity::kInfo.typeId)) return nullptr;
  return static_cast<const texp_SimulationJointEntity*>(node->m_class);
}

// The shapes are built on the stack: the geometry keeps its own copy.
constexpr uint32_t kCopiedShape = ZCOLGEOMFLAG_MAKECOPYOFDATA | ZCOLGEOMFLAG_DELETEDATAWITHGEOM;
constexpr float kStepSeconds = 0.016666668f;
// A shot's push: along the shot, this strong.
constexpr float kShotForce = 300000.0f;

}  // namespace

// --- The simulation marker -----------------------------------------------------------------

SimulationEntity::SimulationEntity() : NodeFirstEntity("SimulationEntity") {}

// Markers, bodies and joints may be destroyed in any order, so each side unlinks itself from the
// others. Here the marker first leaves the step list, then cuts the back pointers, then empties
// and destroys the simulation.
SimulationEntity::~SimulationEntity() {
  removeItem(levelSimulations(), this);
  // The list's storage goes with the last marker: the game checks its heap for
  // leaks when a stage ends.
  if (levelSimulations().empty()) std::vector<SimulationEntity*>().swap(levelSimulations());
  // The bodies and joints go on their own; they must not reach a freed simulation.
  for (SimulationBodyEntity* b : bodies) {
    // With no owner, a later DestroyBody skips RemoveBody and deletes just its own engine body.
    b->owner = nullptr;
    b->inSimulation = 0;
  }
  for (SimulationJointEntity* j : joints) {
    j->owner = nullptr;
    j->added = 0;
  }
  if (simulation != nullptr) {
    // The ground is the one body the marker owns itself, so it is deleted here as well as removed.
    if (ground != nullptr) {
      zcSimulationRemoveBody(simulation, ground);
      zcBodyDelete(ground);
    }
    // Bodies still in it belong to their entities: take them out first.
    for (SimulationBodyEntity* b : bodies)
      if (b->body != nullptr) zcSimulationRemoveBody(simulation, b->body);
    zcSimulationDestroy(simulation);
  }
}

// The created flag makes later calls return early, so there is one simulation per marker. When
// creation fails the flag stays 0, and another call would try again.
void SimulationEntity::Resolve(CTWorld* world, int pass) {
  NodeFirstEntity::Resolve(world, pass);
  if (created) return;
  simulation = zcSimulationCreate(nullptr, 50, 0, nullptr, 0, 8, 20, 0, -1);
  if (simulation == nullptr) {
    zkPrintf("SimulationEntity: no memory for the simulation of \"%s\"\n", m_name);
    return;
  }
  zcSimulationConfigure(simulation, 0, 100.0f, 1.0f, kStepSeconds, 0.004166667f);
  // Bit 31: the step keeps the simulation's own flags.
  stepFlags = int32_t(0x80000000u);
  zcSimulationSetDisableThresholds(simulation, 2.0f, 4.0f, 400.0f, 40.0f);
  created = 1;
  const texp_SimulationEntity* c = simulationClass(this);
  if (c != nullptr && c->m_createGroundPlane) CreateGroundPlane();
  // Joins the step list only once the simulation exists; a marker whose creation failed is never
  // stepped.
  addUnique(levelSimulations(), this);
}

// The ground is not entered in bodies, so it neither keeps the simulation awake nor counts when
// Step asks whether there is anything to simulate.
void SimulationEntity::CreateGroundPlane() {
  if (ground != nullptr) return;
  // A plane through the marker with up along y.
  ZShapePlane plane = {{0.0f, 1.0f, 0.0f}, m_position.y};
  ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_PLANE, &plane, 0.0f, 0, kCopiedShape);
  if (g == nullptr) return;
  // The body sits at the world origin because the plane already carries the height: a marker at y
  // 50 gives a floor at 50, whatever its x and z.
  const ZVector origin{0, 0, 0, 1};
  // A static body that collides: with the engine's no-collision bits set, as
  // the level's flag word would have it, the ground would hold nothing up.
  ground = zcBodyCreate(nullptr, g, nullptr, &origin, nullptr, ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY, 0, nullptr);
  if (ground != nullptr) zcSimulationAddBody(simulation, ground, nullptr);
}

// True for an empty list as well.
bool SimulationEntity::AllAsleep() const {
  for (const SimulationBodyEntity* b : bodies)
    if (!b->Asleep()) return false;
  return true;
}

// Returns whether a step was made. Once all bodies sleep nothing is stepped, so a body must be
// enabled from outside, as WakeUp does, before anything moves again.
bool SimulationEntity::Step(float frameFactor) {
  if (simulation == nullptr || !IsEnabled() || bodies.empty() || AllAsleep()) return false;
  // Bounds the step between 1/120 and 1/15 of a second. A frame factor of 10 counts as 4, so after
  // a long frame the simulation falls behind the game rather than taking one huge step.
  const float f = std::clamp(frameFactor, 0.5f, 4.0f);
  zcSimulationStep(simulation, f * kStepSeconds, stepFlags, stepWord, 0);
  return true;
}

// The engine body must exist already; a body that is listed already is ignored. The call also
// completes joints that AddJoint had to leave waiting.
void SimulationEntity::AddBody(SimulationBodyEntity* b) {
  if (simulation == nullptr || b == nullptr || b->body == nullptr) return;
  if (std::find(bodies.begin(), bodies.end(), b) != bodies.end()) return;
  bodies.push_back(b);
  b->owner = this;
  zcSimulationAddBody(simulation, b->body, nullptr);
  // Set before the loop below, because the joints' readiness tests read it for this very body.
  b->inSimulation = 1;
  // Joints waiting for this body join once each of their bodies is present.
  for (SimulationJointEntity* j : joints) {
    if (j->added || !j->Uses(b)) continue;
    // A side without a body is tied to the world and so counts as ready.
    const bool ready1 = j->body1 == nullptr || j->body1->inSimulation;
    const bool ready2 = j->body2 == nullptr || j->body2->inSimulation;
    if (ready1 && ready2 && j->CreateJoint()) {
      zcSimulationAddJoint(simulation, j->joint, 0);
      j->added = 1;
    }
  }
}

// Takes out the joints that use the body before the body itself, since they refer to it. They stay
// in the joints list with added at 0, so AddBody builds them anew when the body returns. The
// engine body is not deleted here; that is left to its entity.
void SimulationEntity::RemoveBody(SimulationBodyEntity* b) {
  if (std::find(bodies.begin(), bodies.end(), b) == bodies.end()) return;
  removeItem(bodies, b);
  for (SimulationJointEntity* j : joints) {
    if (!j->added || !j->Uses(b)) continue;
    zcSimulationRemoveJoint(simulation, j->joint);
    zcJointDelete(j->joint);
    j->joint = nullptr;
    j->added = 0;
  }
  if (simulation != nullptr && b->body != nullptr) zcSimulationRemoveBody(simulation, b->body);
  b->inSimulation = 0;
}

// Registers the joint in any case, but builds it only if at least one side names a body and each
// named body is in the simulation. Otherwise it waits for AddBody, which makes the same test.
void SimulationEntity::AddJoint(SimulationJointEntity* j) {
  addUnique(joints, j);
  j->owner = this;
  // A joint resolved after its bodies joined is made now.
  const bool ready1 = j->body1 == nullptr || j->body1->inSimulation;
  const bool ready2 = j->body2 == nullptr || j->body2->inSimulation;
  if (!j->added && (j->body1 != nullptr || j->body2 != nullptr) && ready1 && ready2 && simulation != nullptr &&
      j->CreateJoint()) {
    zcSimulationAddJoint(simulation, j->joint, 0);
    j->added = 1;
  }
}

// Simulations in inactive sectors stand still, and the others run in the order in which they were
// resolved.
void StepLevelSimulations(float frameFactor) {
  for (SimulationEntity* s : levelSimulations())
    if (s->part.sector != nullptr && s->part.sector->active) s->Step(frameFactor);
}

// --- Bodies ---------------------------------------------------------------------------------

int32_t SimulationBodyMaterial(int32_t levelMaterial) {
  // Translates the level's material number into the one given to zcBodyCreate: 3 becomes 9, while
  // 0 and unknown numbers become 1.
  switch (levelMaterial) {
    case 1: return 2;
    case 2: return 6;
    case 3: return 9;
    case 4: return 12;
    case 5: return 18;
    default: return 1;
  }
}

SimulationBodyEntity::SimulationBodyEntity(const char* name) : DestructableEntity(name) {
  kindFlags |= 0x400000u;
  categoryMask = COLLIDE_SIMULATION;
}

// The body goes first, while the joints still point here: RemoveBody asks each joint whether it
// uses this body in order to take it apart. Only then are the pointers cleared, so that a joint
// outliving the body does not reach it.
SimulationBodyEntity::~SimulationBodyEntity() {
  DestroyBody();
  for (SimulationJointEntity* j : joints) {
    if (j->body1 == this) j->body1 = nullptr;
    if (j->body2 == this) j->body2 = nullptr;
  }
}

const texp_SimulationBodyEntity* SimulationBodyEntity::Properties() const {
  if (!ClassIs(m_class, texp_SimulationBodyEntity::kInfo.typeId)) return nullptr;
  return static_cast<const texp_SimulationBodyEntity*>(m_class);
}

// An entity without an engine body counts as asleep, so it cannot keep the simulation stepping.
bool SimulationBodyEntity::Asleep() const {
  return body == nullptr || (body->state & ZBODYSTATE_DISABLED) != 0;
}

// Takes the model's full, unscaled sizes and applies the entity's scale itself. Returns false when
// a body already exists, the class does not fit, the shape is unknown or the engine refuses; the
// entity then carries on without a new body.
bool SimulationBodyEntity::CreateBody(const float extents[3]) {
  const texp_SimulationBodyEntity* p = Properties();
  if (p == nullptr || body != nullptr) return false;
  const float x = extents[0] * transform.scale.x, y = extents[1] * transform.scale.y,
              z = extents[2] * transform.scale.z;
  // A body that does not move is given no mass, whatever its class says.
  const float mass = p->m_moving ? p->m_mass : 0.0f;
  ZCollisionGeometry* g = nullptr;
  switch (p->m_primType) {
    case 0: {
      // The largest size decides, so the sphere reaches the model's longest side: 20 by 30 by 10
      // gives a radius of 15.
      ZShapeSphere s = {{0, 0, 0, 1}, std::max({x, y, z}) * 0.5f};
      g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_SPHERE, &s, mass, 0, kCopiedShape);
      break;
    }
    case 1: {
      // The centre is raised by half the height, so the box stands on the entity's position: a
      // height of 40 spans 0 to 40.
      ZShapeBox b = {{0, y * 0.5f, 0, 1}, {0, 0, 0, 1}, {x * 0.5f, y * 0.5f, z * 0.5f, 1}};
      g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_BOX, &b, mass, 0, kCopiedShape);
      break;
    }
    case 2: {
      // The radius is half the wider of x and z, while the height is passed in full.
      ZShapeCylinder c = {{0, -y * 0.5f, 0, 1}, {0, 0, 0, 1}, std::max(x, z) * 0.5f, y};
      g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_CYLINDER, &c, mass, 0, kCopiedShape);
      break;
    }
    default:
      zkPrintf("SimulationBodyEntity \"%s\": m_primType %d makes no body\n", m_name, p->m_primType);
      return false;
  }
  if (g == nullptr) return false;
  // With this flag the geometry is deleted along with the body, so it needs deleting by hand only
  // when the body could not be made.
  uint32_t flags = ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY;
  if (p->m_moving) flags |= ZBODYFLAG_MOVING;
  if (!p->m_collision) flags |= ZBODYFLAG_NOCOLLISION;
  if (p->m_onlyVerticalDisable) flags |= ZBODYFLAG_ONLYVERTICALDISABLE;
  body = zcBodyCreate(nullptr, g, nullptr, &transform.position, &transform.rotation, flags,
                      SimulationBodyMaterial(p->m_material), nullptr);
  if (body == nullptr) {
    zcCollisionGeometryDelete(g);
    return false;
  }
  // The controller outlives the body: sector changes destroy and rebuild the body, while the
  // controller is made once and attached again when needed. It carries this entity as its user
  // data, by which the callback finds its way back.
  if (!controllerMade) {
    ZUserControllerParams params{&SimulationBodyEntity::ShotForceCallback, 0};
    zcControllerCreate(&controller, ZCONTROLLER_USER, &params, ZCONTROLLER_ACTIVE, this);
    controllerMade = 1;
  }
  if (SimulationEntity* s = parentSimulation(this)) s->AddBody(this);
  if (p->m_moving) {
    // Comes after joining the simulation, so the level's choice is the last thing here to set the
    // body's state.
    if (p->m_startEnabled)
      zcBodyEnable(body);
    else
      zcBodyDisable(body);
  }
  return true;
}

// The order matters: the controller is detached and the simulation left while the body still
// exists, and only then is it deleted. A second call finds no body and returns.
void SimulationBodyEntity::DestroyBody() {
  if (body == nullptr) return;
  if (attached) {
    zcControllerDetach(&controller);
    attached = 0;
  }
  if (owner != nullptr) owner->RemoveBody(this);
  zcBodyDelete(body);
  body = nullptr;
  inSimulation = 0;
}

void SimulationBodyEntity::OnSectorActivated() {
  DestructableEntity::OnSectorActivated();
  if (m_instance == nullptr || m_instance->model == nullptr) return;
  const ZActor* m = m_instance->model;
  // The sizes come from the model's bounds, which is why the body is made here, after the base
  // class has activated, and not at load time.
  const float extents[3] = {std::fabs(m->maxX - m->minX), std::fabs(m->maxY - m->minY),
                            std::fabs(m->maxZ - m->minZ)};
  CreateBody(extents);
}

void SimulationBodyEntity::OnSectorDeactivated() {
  // The transform keeps the last pose that Update copied, so a body made on the next activation
  // starts from there.
  DestroyBody();
  DestructableEntity::OnSectorDeactivated();
}

void SimulationBodyEntity::Update() {
  const texp_SimulationBodyEntity* p = Properties();
  // Only an awake, moving body drives the entity; for any other the transform stays as it is. The
  // copy comes before the base update, which thus works with this frame's pose.
  if (body != nullptr && !Asleep() && p != nullptr && p->m_moving) {
    // The last argument chooses the point: 0 here for the entity's own position, where TakeDamage
    // and CreateJoint pass 2 for the centre of mass.
    zcBodyGetPosition(body, &transform.position, 0);
    transform.position.w = 1.0f;
    zcBodyGetOrientation(body, &transform.rotation);
    SyncCollisionVolume();
  }
  DestructableEntity::Update();
}

// Turns the first mesh volume found and stops there. The bounds are updated even when there is no
// such volume, since the position may have changed.
void SimulationBodyEntity::SyncCollisionVolume() {
  ZMatrix turn;
  zMatrixFromQuaternion(&turn, &transform.rotation);
  for (CollisionVolume* v : allVolumes) {
    if (v->shapeKind != CVS_MESH) continue;
    // The bounds follow from the volume's matrix (its turn, and the position
    // the bounds put in).
    v->matrix = turn;
    v->hasMatrix = 1;
    break;
  }
  UpdateBounds();
}

// Reaches the bodies joined directly to this one and no further: WakeBodies enables the engine
// bodies instead of calling WakeUp, so a ring of joints cannot recurse.
void SimulationBodyEntity::WakeUp() {
  if (body != nullptr) zcBodyEnable(body);
  for (SimulationJointEntity* j : joints) j->WakeBodies();
}

// Damage and push are separate. A dead body takes no more damage, but shots still push it if its
// class says m_enableWhenShot.
int32_t SimulationBodyEntity::TakeDamage(float amount, int32_t damageKind, GameEntity* source) {
  const bool deadBefore = health <= 0.0f;
  int32_t result = 0;
  if (!deadBefore) result = DestructableEntity::TakeDamage(amount, damageKind, source);
  // The push needs the shot's hit point, so damage that comes without a current shot, or with one
  // that hit another entity, ends here.
  const WorldHit* hit = CurrentEntityShot.hit;
  if (hit == nullptr || hit->entity == nullptr || hit->entity->Entity() != this) return result;
  if (hit->volume == nullptr || (hit->volume->shapeKind != CVS_MESH && hit->volume->shapeKind != CVS_MESH_INSTANCE))
    return result;
  const texp_SimulationBodyEntity* p = Properties();
  if (p == nullptr || body == nullptr) return result;
  // True for the killing shot alone. With just m_enableWhenDead set, a shot that takes health from
  // 10 to 0 pushes the body; the next one finds it dead before and does not.
  const bool killedNow = !deadBefore && health <= 0.0f;
  if (!p->m_enableWhenShot && !(p->m_enableWhenDead && killedNow)) return result;
  WakeUp();
  // Attached once even if several shots land before the callback runs. Each overwrites the stored
  // force, so the last one counts.
  if (!attached) {
    zcControllerAttach(&controller, body, nullptr, nullptr);
    attached = 1;
  }
  const ZVector& point = hit->contact.point;
  const ZVector& origin = CurrentEntityShot.origin;
  // The direction runs from the shot's origin to the point hit. Normalised, it makes the push
  // equally strong at any distance: a shot along x gives (300000, 0, 0).
  ZVector along{point.x - origin.x, point.y - origin.y, point.z - origin.z, 0};
  zVectorNormalise(&along, &along);
  shotForce = ZVector{along.x * kShotForce, along.y * kShotForce, along.z * kShotForce, 0};
  ZVector centre;
  zcBodyGetPosition(body, &centre, 2);
  // Measured from the centre of mass, so that a hit off the centre also turns the body.
  shotOffset = ZVector{point.x - centre.x, point.y - centre.y, point.z - centre.z, 0};
  return result;
}

// The engine hands over just the body, so the entity is found by searching the body's controllers
// for the one with this very function and taking its user data.
void SimulationBodyEntity::ShotForceCallback(ZBody* b, uint32_t) {
  if (b == nullptr) return;
  for (ZController* c = zcBodyFirstController(b); c != nullptr; c = c->next) {
    if (c->type != ZCONTROLLER_USER || c->params.user.userFunction != &SimulationBodyEntity::ShotForceCallback)
      continue;
    auto* self = static_cast<SimulationBodyEntity*>(c->userData);
    if (self == nullptr) return;
    zcBodyAddForce(b, &self->shotForce, &self->shotOffset, 255, 255, 255, 127);
    // One push: the controller leaves the body until the next shot.
    if (self->attached) {
      // Changing the list inside the loop works because the function returns right after, without
      // reading the next link.
      zcControllerDetach(&self->controller);
      self->attached = 0;
    }
    return;
  }
}

// --- Joints ---------------------------------------------------------------------------------

int32_t SimulationJointEngineType(int32_t levelType, const float** params) {
  // The limited ball: cone about y, twist limits either side.
  static const float kLimitedBall[11] = {0, 1, 0, 0, 0, -1, 0, 0, 1.0471976f, -0.34906584f, 0.34906584f};
  static const float kHingeAxis[4] = {0, 1, 0, 0};
  // Cleared first, so joint types without parameters give the caller null.
  if (params != nullptr) *params = nullptr;
  switch (levelType) {
    case 0: return ZJOINT_FIXED;
    case 1: return ZJOINT_BALLANDSOCKET;
    case 2: return ZJOINT_PERPENDICULAR;
    case 3: return ZJOINT_FIXEDDIRECTION;
    case 4: return ZJOINT_FIXEDORIENTATION;
    case 5: return ZJOINT_SPRING;
    case 6:
      // A cone of 60 degrees with 20 degrees of twist each way, in radians. The table is static,
      // so the pointer stays valid after the return.
      if (params != nullptr) *params = kLimitedBall;
      return ZJOINT_LIMITEDBALLANDSOCKET;
    case 7:
      // The engine builds no hinge without its axis: the vertical, as the
      // limited ball's cone stands.
      if (params != nullptr) *params = kHingeAxis;
      return ZJOINT_HINGE;
    default: return -1;
  }
}

SimulationJointEntity::SimulationJointEntity() : NodeFirstEntity("SimulationJointEntity") {}

// Leaves the simulation before the joint is deleted. If the marker went first, owner is null and
// only the joint and the bodies' lists remain to be dealt with.
SimulationJointEntity::~SimulationJointEntity() {
  if (owner != nullptr) {
    if (added && owner->simulation != nullptr) zcSimulationRemoveJoint(owner->simulation, joint);
    removeItem(owner->joints, this);
  }
  if (joint != nullptr) zcJointDelete(joint);
  for (SimulationBodyEntity* b : {body1, body2})
    if (b != nullptr) removeItem(b->joints, this);
}

void SimulationJointEntity::Resolve(CTWorld* world, int pass) {
  NodeFirstEntity::Resolve(world, pass);
  const texp_SimulationJointEntity* c = jointClass(this);
  // An owner means that an earlier call has already done the work. Without a parent simulation it
  // stays null and the lookup may repeat; addUnique then keeps the bodies' lists free of
  // duplicates.
  if (c == nullptr || owner != nullptr) return;
  auto bodyOf = [](const CTNodeRef& ref) -> SimulationBodyEntity* {
    return ref.node != nullptr ? dynamic_cast<SimulationBodyEntity*>(ref.node) : nullptr;
  };
  // A reference that is empty or names some other kind of node leaves the side null, which ties it
  // to the world.
  body1 = bodyOf(c->m_body1);
  body2 = bodyOf(c->m_body2);
  for (SimulationBodyEntity* b : {body1, body2})
    if (b != nullptr) addUnique(b->joints, this);
  if (SimulationEntity* s = parentSimulation(this)) s->AddJoint(this);
}

// Returns whether a joint exists afterwards, so calling it again when there is one gives true and
// builds nothing.
bool SimulationJointEntity::CreateJoint() {
  const texp_SimulationJointEntity* c = jointClass(this);
  if (c == nullptr || joint != nullptr) return joint != nullptr;
  const float* params = nullptr;
  const int32_t type = SimulationJointEngineType(c->m_jointType, &params);
  if (type < 0) {
    zkPrintf("SimulationJointEntity \"%s\": joint type %d is not one of 0-7; no joint\n", m_name, c->m_jointType);
    return false;
  }
  // Each side: from the body's centre of mass to the joint, or the joint's
  // place in the world when the side has no body.
  auto offset = [this](SimulationBodyEntity* b) {
    if (b == nullptr || b->body == nullptr) return m_position;
    ZVector centre;
    zcBodyGetPosition(b->body, &centre, 2);
    // With the joint at (10, 5, 0) and the centre at (8, 5, 0) the offset is (2, 0, 0).
    return ZVector{m_position.x - centre.x, m_position.y - centre.y, m_position.z - centre.z, 1};
  };
  const ZVector o1 = offset(body1), o2 = offset(body2);
  joint = zcJointCreate(nullptr, body1 != nullptr ? body1->body : nullptr, body2 != nullptr ? body2->body : nullptr,
                        &o1, &o2, 0x1001, type, params, nullptr);
  if (joint == nullptr) return false;
  // The level's scale is a multiple of 50, so 0.5 gives a friction of 25.
  zcJointSetFriction(joint, c->m_frictionScale * 50.0f, 0.0f);
  return true;
}

void SimulationJointEntity::WakeBodies() {
  for (SimulationBodyEntity* b : {body1, body2})
    if (b != nullptr && b->body != nullptr) zcBodyEnable(b->body);
}

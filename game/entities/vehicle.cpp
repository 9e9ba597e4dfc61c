// Vehicles and the helicopter prop; see vehicle.h.
#include "game/entities/vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "engine/actor/zactor.h"
#include "engine/collision/zcollision.h"
#include "engine/display/renderstate.h"
#include "engine/kernel/zkernel.h"
#include "game/audio/soundfxmanager.h"
#include "game/entities/entityshot.h"
#include "game/entities/glasssystem.h"
#include "game/entities/splines.h"
#include "game/fx/effectmanager.h"
#include "game/fx/effecttransform.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/resourceactor.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"

namespace {

// The order must match the PART_ indices. FindPartNodes stores nodes by it and WheelOfNode counts
// wheels from PART_WHEEL_FL, so it also decides which tyre and spring a wheel uses.
const char* const kPartNames[VehicleEntity::PART_COUNT] = {"heart", "chassis", "wheelfl", "wheelfr", "wheelrl",
                                                          "wheelrr"};
// The name CRCs, computed once for the program.
const uint32_t* partCrcs() {
  static uint32_t crcs[VehicleEntity::PART_COUNT] = {};
  static bool made = false;
  if (!made) {
    for (int32_t i = 0; i < VehicleEntity::PART_COUNT; ++i) crcs[i] = zkStringCRC(kPartNames[i]);
    made = true;
  }
  return crcs;
}

constexpr int32_t kTyreBurstSound = 95;  // "s_ge_tyreburst"
constexpr float kQuarterTurnBack = 4.712389f;

float unitRandom() { return float(zRandom()) / 32767.0f; }

// The model node a mesh hit landed on: the sub-mesh of the hit carries it.
// Sub-meshes are shared by every copy of a mesh, so the copy that was hit
// first points them at its own model's nodes.
ZNodeInstance* hitNode(const WorldHit& hit) {
  ZCollisionMesh* mesh = zcContactMeshB(&hit.contact);
  if (mesh == nullptr) return nullptr;
  // Refreshing must come before the read below. WheelOfNode compares nodes by address, so a node
  // left from another copy would match none of this vehicle's wheels.
  if (hit.volume != nullptr && hit.volume->FollowsModel()) zcCollisionMeshCopyNodeMatrices(hit.volume->meshes[0]);
  // The field sits at a 4-byte boundary inside a mesh image: read it unaligned.
  ZNodeInstance* node = nullptr;
  std::memcpy(&node, zCollisionMeshField<std::uint8_t>(mesh, ZCMESH_MODELPTR), sizeof node);
  return node;
}

}  // namespace

// One fixed step of two damped ends joined by a spring; no frame time enters it. With ends at rest
// 10 apart and a rest length of 5, the force is 5 * 0.025 = 0.125. Each end moves 0.125 towards
// the other and the separation becomes 9.75.
bool VehicleSpring::Step() {
  const float d = positionA - positionB;
  // Ends that coincide would divide by zero. With 1 in its place the force still comes out as 0,
  // because it is multiplied by d.
  const float g = d != 0.0f ? std::fabs(d) : 1.0f;
  accelerationA = velocityA * -0.045f;
  // The impulse on end B acts for a single step and is then cleared, so whoever sets it gives one
  // kick and not a lasting push.
  accelerationB = velocityB * -0.045f + impulseB;
  impulseB = 0.0f;
  const float force = ((g - restLength) * 0.025f + (velocityA - velocityB) * d * 0.045f / g) * d / g;
  accelerationA -= force;
  accelerationB += force;
  velocityA += accelerationA;
  velocityB += accelerationB;
  positionA += velocityA;
  positionB += velocityB;
  separation = positionA - positionB;
  // False once both ends are slower than 0.01 per step, which lets UpdateSuspension go to sleep.
  return std::fabs(velocityA) > 0.01f || std::fabs(velocityB) > 0.01f;
}

// Lean angle from the averages of two wheel pairs, each sum being halved. Equal pairs make the two
// arctangents add up to pi, and half of that plus 3/2 pi is a full turn: level. With lever 50, a 0
// and b 100 the result is about 5.89, or 0.39 radians short of level. Swapping a and b leans the
// other way by the same amount.
float VehiclePoseAngle(float lever, float a, float b) {
  return (std::atan2(lever, -a * 0.5f) + std::atan2(lever, b * 0.5f)) * 0.5f + kQuarterTurnBack;
}

// --- The vehicle -----------------------------------------------------------------------------

VehicleEntity::VehicleEntity(const char* name) : ExplodableEntity(name) {
  kindFlags |= EKF_VEHICLE;
  passBits |= 1;
}

VehicleEntity::~VehicleEntity() {
  DeleteGlass();
  // The vehicle goes with the world's nodes; its effects go with the effect
  // manager, which may already have freed them: only the sound is ours to stop.
  fireEffects.clear();
  smokeEffects.clear();
  if (burningVoice >= 0 && TheSoundFXManager != nullptr) TheSoundFXManager->StopVoice(burningVoice);
}

// Null when the node's class is not a vehicle class, so callers have to test the result before
// reading a property.
const texp_VehicleEntity* VehicleEntity::Properties() const {
  if (!ClassIs(m_class, texp_VehicleEntity::kInfo.typeId)) return nullptr;
  return static_cast<const texp_VehicleEntity*>(m_class);
}

// Gates the whole fire and smoke path. Other vehicle types, and vehicles without vehicle
// properties, take the ordinary damage route and are destroyed at once.
bool VehicleEntity::Burns() const {
  const texp_VehicleEntity* p = Properties();
  return p != nullptr && (p->m_vehicleType == 0 || p->m_vehicleType == 1);
}

void VehicleEntity::OnLoad(CTWorld* world, int pass) {
  ExplodableEntity::OnLoad(world, pass);
  if (ClassIs(m_class, texp_VehicleEntity::kInfo.typeId)) static_cast<texp_VehicleEntity*>(m_class)->m_explosionScale = 1.0f;
}

// Writes every slot, with null where the model or the named part is missing, so no pointer into an
// earlier model is left behind.
void VehicleEntity::FindPartNodes() {
  const uint32_t* crcs = partCrcs();
  ZNodeInstance* root = m_instance != nullptr ? m_instance->nodes : nullptr;
  for (int32_t i = 0; i < PART_COUNT; ++i) partNodes[i] = root != nullptr ? zaFindNodeByCRC(root, crcs[i]) : nullptr;
}

void VehicleEntity::OnSectorActivated() {
  ExplodableEntity::OnSectorActivated();
  // Back in: a fire that went with the sector burns on for the time it had left.
  if (Burns() && fireState == VEHICLE_BURNING && fireEffects.empty()) {
    // StartBurning sets the timer to its full length. Without saving the remainder here, each
    // return of the sector would prolong the fire.
    const float left = burnTimer;
    StartBurning();
    burnTimer = left;
  }
  if (m_instance == nullptr) return;
  FindPartNodes();
  if (ClassIs(m_class, texp_VehicleEntity::kInfo.typeId)) static_cast<texp_VehicleEntity*>(m_class)->m_strength = 1;
  CreateGlass();
  // The prop's activation set the passes from the model's meshes alone: the
  // windows are drawn in the third.
  passBits |= 1;
}

// Releases what hangs on the model instance before the base class deactivates. paneRecords is kept
// on purpose: CreateGlass uses it to leave broken windows out and to put the cracks back.
void VehicleEntity::OnSectorDeactivated() {
  StopSmoke();
  // The fire's effects and loop go with the sector (its state stays): a
  // vehicle still burning burns on when its sector comes back.
  StopBurning();
  DeleteGlass();
  glassVolume = nullptr;  // the volumes go with the sector
  for (ZNodeInstance*& n : partNodes) n = nullptr;
  ExplodableEntity::OnSectorDeactivated();
}

// Gives the index shared by tyres and springs, or -1. The null test matters because a wheel the
// model lacks is stored as null and would otherwise match a hit without a node.
int32_t VehicleEntity::WheelOfNode(const ZNodeInstance* node) const {
  if (node == nullptr) return -1;
  for (int32_t i = 0; i < kWheels; ++i)
    if (partNodes[PART_WHEEL_FL + i] == node) return i;
  return -1;
}

// Depends on CurrentEntityShot: a hit there means a bullet, none means a blast or script. Bullets
// on glass or wheels end here with no damage. The rest may be turned into a fire, then goes to the
// base class, and the health before and after decides on smoke and broken glass.
int32_t VehicleEntity::TakeDamage(float amount, int32_t damageKind, GameEntity* source) {
  const float oldHealth = health;
  const WorldHit* hit = CurrentEntityShot.hit;
  // A blast or scripted damage blows on every window.
  if (hit == nullptr) BlowOutPanes(glassPanes, paneRecords, transform.position);
  if (hit != nullptr && glassVolume != nullptr && hit->volume == glassVolume) {
    // The contact's triangle number serves as the pane's slot in glassPanes. The glass absorbs the
    // shot.
    ShootPane(hit->contact.triangleB, CurrentEntityShot.origin, hit->contact.point);
    return 0;
  }
  if (hit != nullptr && hit->entity != nullptr && hit->entity->Entity() == this && hit->volume != nullptr &&
      (hit->volume->shapeKind == CVS_MESH || hit->volume->shapeKind == CVS_MESH_INSTANCE)) {
    // A shot on a wheel only ever bursts the tyre: the vehicle takes no damage.
    const int32_t wheel = WheelOfNode(hitNode(*hit));
    // The shot ends here even when BurstTyre refuses it, as for a tyre already burst or a part of
    // the wheel that is not tyre surface.
    if (wheel >= 0) {
      BurstTyre(wheel, hit->contact.materialB, hit->contact.point);
      return 0;
    }
  }
  // The blow that would kill a car or van sets it on fire and leaves it at 1.
  if (Burns() && health - amount <= 0.0f && oldHealth >= 1.0f && fireState != VEHICLE_BURNT_OUT) {
    if (ClassIs(m_class, texp_DestructableEntity::kInfo.typeId)) {
      auto* c = static_cast<texp_DestructableEntity*>(m_class);
      if (c->m_health > 1) c->m_health = 1;
    }
    health = 1.0f;
    amount = 0.0f;
    if (fireState != VEHICLE_BURNING) {
      // Remembered because the explosion comes later, from the timer, and is still credited to
      // whoever started the fire.
      fireAttacker = source;
      SetFireState(VEHICLE_BURNING);
    }
  }
  // Taken before the base class runs, as its damage handling can replace the model and leave part
  // and pane nodes pointing into the old one.
  const ZActor* modelBefore = m_instance != nullptr ? m_instance->model : nullptr;
  const int32_t result = ExplodableEntity::TakeDamage(amount, damageKind, source);
  // A damage stage that swapped the model: its parts and windows are found
  // again by name, and the mesh that follows the model keeps to it.
  if (m_instance != nullptr && m_instance->model != modelBefore) RebindToModel();
  if (Burns()) {
    // Each test fires only on the blow that crosses its mark. With a maximum of 100, falling from
    // 60 to 40 starts one column, while falling from 60 to 20 crosses both marks and starts two.
    const float half = maxHealth * 0.5f, quarter = maxHealth * 0.25f;
    if (oldHealth >= half && health < half) StartSmoke();
    if (oldHealth >= quarter && health < quarter) StartSmoke();
  }
  // The blow that destroys it blows the glass out (not a type 2's).
  const texp_VehicleEntity* p = Properties();
  // Requiring health above zero beforehand limits this to the one destroying blow; hits on the
  // wreck do not repeat it.
  if (oldHealth > 0.0f && health <= 0.0f && (p == nullptr || p->m_vehicleType != 2))
    BlowOutPanes(glassPanes, paneRecords, transform.position);
  return result;
}

// Needs a valid m_instance, which the caller has checked. Panes keep their name CRC for this
// lookup, so they move to the new model without being rebuilt and keep their cracks. The mesh is
// attached before its matrices are copied, so that they come from the new model.
void VehicleEntity::RebindToModel() {
  FindPartNodes();
  for (GlassSystem* pane : glassPanes) {
    if (pane == nullptr) continue;
    ZNodeInstance* node = m_instance->nodes != nullptr ? zaFindNodeByCRC(m_instance->nodes, pane->attachNodeCrc) : nullptr;
    pane->AttachToNode(node, m_instance, pane->attachNodeCrc);
  }
  if (animatedMesh != nullptr) {
    zcCollisionMeshAttachModel(animatedMesh, m_instance);
    zcCollisionMeshCopyNodeMatrices(animatedMesh);
  }
}

// Here pane is a slot in glassPanes, while paneIndex is the place among all glass nodes. They
// differ once a broken window was left out: with window 1 of three gone, slot 1 holds paneIndex 2.
// The record must therefore be looked up by paneIndex.
void VehicleEntity::ShootPane(int32_t pane, const ZVector& origin, const ZVector& point) {
  if (pane < 0 || size_t(pane) >= glassPanes.size() || glassPanes[size_t(pane)] == nullptr) return;
  GlassSystem* g = glassPanes[size_t(pane)];
  // Towards the shooter: the glass turns it round.
  ZVector d{origin.x - point.x, origin.y - point.y, origin.z - point.z, 0.0f}, dir;
  zVectorNormalise(&dir, &d);
  g->Hit(point, dir, 2.0f, 1, 0);
  GlassPaneRecord* record = size_t(g->paneIndex) < paneRecords.size() ? &paneRecords[size_t(g->paneIndex)] : nullptr;
  RecordPaneCrack(record, point);
  // Makes the break permanent: CreateGlass skips this window when the sector comes back.
  if (g->broken && record != nullptr) record->intact = 0;
}

// A node counts as glass when its name matches one of these; their order does not matter.
// CreateGlass sizes its CRC table and loop by the same 14, so a new name means changing all of
// them.
const char* const VehicleEntity::kGlassNodeNames[14] = {
    "windscreen_front", "windscreen_back", "windoor_right",  "windoor_left",    "windoor_right_rear",
    "windoor_left_rear", "headlight_left", "headlight_right", "rearlight_left", "rearlight_right",
    "siren_lights",      "Windoor_right",  "Windoor_left",    "canopy"};

// Builds one pane for each glass node that has triangles, then one collision volume round them
// all. The first time, every window is made and recorded as intact. Later calls make only those
// still intact and replay their cracks.
void VehicleEntity::CreateGlass() {
  if (m_instance == nullptr || m_instance->model == nullptr || m_instance->nodes == nullptr) return;
  static uint32_t crcs[14] = {};
  if (crcs[0] == 0)
    for (int i = 0; i < 14; ++i) crcs[i] = zkStringCRC(kGlassNodeNames[i]);
  DeleteGlass();
  // The instance is brought to the vehicle's present placement first, because the pane matrices
  // and bounds below are worked out from its world and node matrices.
  m_instance->position = transform.position;
  m_instance->orientation = transform.rotation;
  m_instance->scale = transform.scale;
  zaUpdateActorInstance(m_instance, 1);
  const texp_VehicleEntity* c = Properties();
  // Depth first from the root; the running index keeps a broken pane's place.
  int32_t index = 0;
  std::vector<GlassTriangle> tris;
  ZMatrix identity;
  zMatrixTranslation(&identity, 0.0f, 0.0f, 0.0f);
  ForEachNode(m_instance->nodes, [&](ZNodeInstance* node) {
    const uint32_t name = node->modelNode != nullptr ? node->modelNode->nameCRC : 0;
    if (std::find(std::begin(crcs), std::end(crcs), name) == std::end(crcs)) return;
    // Comes before the intact test, so it also applies to the node of a broken window that gets no
    // pane.
    zaSetNodeVisibilityBits(node, 0, 0x7000);
    const bool make = glassRecordsPending || (size_t(index) < paneRecords.size() && paneRecords[size_t(index)].intact);
    const int32_t paneIndex = index++;
    if (!make) return;
    tris.clear();
    if (GlassTrianglesOfNode(m_instance, node, identity, &tris) == 0) return;
    auto* pane = new GlassSystem;
    pane->paneIndex = paneIndex;
    if (c != nullptr && c->m_vehicleType == 2) pane->envScale = 2500.0f;
    for (const GlassTriangle& t : tris) pane->AddTriangle(t);
    pane->AttachToNode(node, m_instance, name);
    glassPanes.push_back(pane);
  });
  // Starts inside out, so that the first pane's box replaces both limits and later ones only widen
  // them.
  float mn[3] = {3.4e38f, 3.4e38f, 3.4e38f}, mx[3] = {-3.4e38f, -3.4e38f, -3.4e38f};
  const uint32_t packageId = ModelPackageId(m_instance);
  for (GlassSystem* p : glassPanes) {
    if (c != nullptr) SetPaneLook(p, *c, packageId);
    p->SetUp(packageId);
    ZMatrix placed;
    zMatrixMultiply(&placed, &m_instance->world, &p->attachNode->matrix);
    p->SetMatrix(placed);
    float bmn[3], bmx[3];
    TransformBox(placed, p->boundsMin, p->boundsMax, bmn, bmx);
    for (int k = 0; k < 3; ++k) mn[k] = std::min(mn[k], bmn[k]), mx[k] = std::max(mx[k], bmx[k]);
  }
  // The box is in world space and covers every pane. TakeDamage recognises glass hits by comparing
  // the struck volume with this one.
  if (!glassPanes.empty()) glassVolume = PlaceGlassVolume(this, glassVolume, mn, mx);
  if (glassRecordsPending) {
    // The count includes glass nodes that gave no triangles, since they used up an index too;
    // paneIndex therefore fits the records directly.
    paneRecords.assign(size_t(index), GlassPaneRecord{{{0, 0, 0, 1}, {0, 0, 0, 1}}, 0, 1});
    glassRecordsPending = 0;
    return;
  }
  ReplayPaneCracks(glassPanes, paneRecords);
}

// The vehicle owns its panes. Their records are left alone, so deleting and creating glass again
// does not repair it.
void VehicleEntity::DeleteGlass() {
  for (GlassSystem* p : glassPanes) delete p;
  glassPanes.clear();
}

int32_t VehicleEntity::CollideRay(const ZVector& start, const ZVector& vector, ZContact* contacts, int32_t capacity) {
  return CollidePanesRay(glassPanes, start, vector, contacts, capacity);
}

void VehicleEntity::RenderPass3() {
  ExplodableEntity::RenderPass3();
  if (m_instance != nullptr && (m_flags & CTNODE_VISIBLE) && !glassPanes.empty()) RenderPanes(glassPanes);
}

// Returns true only for a fresh burst on tyre surface. The shorter rest length makes the spring
// pull the body about, and UpdateBodyPose lets the air out over the next frames.
bool VehicleEntity::BurstTyre(int32_t wheel, int32_t surface, const ZVector& point) {
  if (wheel < 0 || wheel >= kWheels || surface != kTyreSurface || tyres[wheel].burst) return false;
  springs[wheel].restLength = 5.0f;
  tyres[wheel].burst = 1;
  if (TheSoundFXManager != nullptr) {
    ZVector at = point;
    TheSoundFXManager->PlaySample3D(kTyreBurstSound, &at, 1.0f, 0.0f, 0, 0, WorldSoundRange * 100.0f);
  }
  // Wakes the springs; UpdateSuspension does nothing until this is set.
  suspensionActive = 1;
  zkPrintf("VehicleEntity: [%s] tyre %d bursts\n", m_name, int(wheel));
  return true;
}

void VehicleEntity::SetFireState(int32_t state) {
  if (!Burns()) return;
  // Stored before the branches act on it. If TakeDamage still saw VEHICLE_BURNING, it would reduce
  // the final blow to 0 and the vehicle would stay at health 1.
  fireState = state;
  if (state == VEHICLE_BURNING) {
    StartBurning();
  } else if (state == VEHICLE_BURNT_OUT) {
    // The fire's end: the vehicle blows itself up, as its attacker's doing.
    TakeDamage(100.0f, -1, fireAttacker);
    StopBurning();
  }
}

// Runs out once: SetFireState leaves the burning state, so later frames return at the first test.
void VehicleEntity::UpdateFire(float frameTime) {
  if (!Burns() || fireState != VEHICLE_BURNING) return;
  burnTimer -= frameTime;
  if (burnTimer < 0.0f) {
    burnTimer = 0.0f;
    SetFireState(VEHICLE_BURNT_OUT);
  }
}

// Takes a point in the vehicle's own space through its scale, rotation and position, so that
// effects start at the right part whichever way it faces.
ZVector VehicleEntity::WorldPoint(float x, float y, float z) const {
  ZMatrix turn;
  zMatrixFromQuaternion(&turn, &transform.rotation);
  ZMatrix world;
  zMatrixCompose(&world, transform.position.x, transform.position.y, transform.position.z, &turn, transform.scale.x,
                 transform.scale.y, transform.scale.z);
  const ZVector local{x, y, z, 1.0f};
  ZVector out;
  zMatrixTransformVector4(&out, &world, &local);
  out.w = 1.0f;
  return out;
}

void VehicleEntity::StartBurning() {
  const float r1 = unitRandom(), r2 = unitRandom();
  // In the vehicle's space this is a spot up to 40 either side of x 200 and z 0, so x runs from
  // 160 to 240. The effects use a fixed transform made from the resulting world point.
  ZVector p = WorldPoint(200.0f + r1 * 80.0f - 40.0f, 70.0f, r2 * 80.0f - 40.0f);
  if (ActiveEffectManager != nullptr) {
    if (CEffect* e = ActiveEffectManager->StartEffect("morvfire1", new CFixedEffectTransform(p), -1.0f))
      fireEffects.push_back(e->handle);
  }
  // Raised after the conversion, so the smoke sits 50 units up in the world even if the vehicle is
  // tilted.
  p.y += 50.0f;
  if (ActiveEffectManager != nullptr) {
    if (CEffect* e = ActiveEffectManager->StartEffect("morvfiresmoke", new CFixedEffectTransform(p), -1.0f))
      fireEffects.push_back(e->handle);
  }
  // A voice of -1 means none is playing; the test keeps a second start from layering another loop
  // over the first.
  if (burningVoice < 0 && TheSoundFXManager != nullptr)
    burningVoice = TheSoundFXManager->PlaySample3DByCrc(zkStringCRC("s_burning_loop.wav"), &p, 1.0f, 0.0f, 1, 0,
                                                        WorldSoundRange * 100.0f);
  burnTimer = kBurnSeconds;
}

void VehicleEntity::StopBurning() {
  if (ActiveEffectManager != nullptr)
    for (EffectHandle e : fireEffects) ActiveEffectManager->KillEffect(e);
  fireEffects.clear();
  if (burningVoice >= 0 && TheSoundFXManager != nullptr) TheSoundFXManager->StopVoice(burningVoice);
  burningVoice = -1;
}

// Called by TakeDamage at half and at quarter health. The count goes up even without an effect
// manager and StopSmoke does not lower it, so it is not the number of live effects.
void VehicleEntity::StartSmoke() {
  ++smokeColumns;
  const float r1 = unitRandom(), r2 = unitRandom();
  const ZVector p = WorldPoint(200.0f + r1 * 160.0f - 80.0f, 50.0f, r2 * 160.0f - 80.0f);
  if (ActiveEffectManager == nullptr) return;
  if (CEffect* e = ActiveEffectManager->StartEffect("morvfiresmoke", new CFixedEffectTransform(p), -1.0f))
    smokeEffects.push_back(e->handle);
}

void VehicleEntity::StopSmoke() {
  if (ActiveEffectManager != nullptr)
    for (EffectHandle e : smokeEffects) ActiveEffectManager->KillEffect(e);
  smokeEffects.clear();
}

void VehicleEntity::UpdateSuspension() {
  if (!suspensionActive) return;
  bool moved = false;
  // Step stands on the left so that every spring is advanced. The other way round, the first
  // moving spring would short-circuit the rest.
  for (VehicleSpring& s : springs) moved = s.Step() || moved;
  if (!moved) {
    suspensionActive = 0;
    zkPrintf("VehicleEntity: [%s] settles on its springs\n", m_name);
  }
  springsMoved = moved ? 1 : 0;
}

// Lets burst tyres down and tilts two nodes: the chassis by the springs, the heart by the tyre
// heights. Each is rewritten only in a frame where its own values changed, so it otherwise keeps
// its last offset.
void VehicleEntity::UpdateBodyPose(float frameFactor) {
  // Limits the loss to between 1.5 and 12 units a frame, however short or long the frame was. At
  // factor 1 a height of 10 goes 7, 4, 1, 0.
  const float f = std::clamp(frameFactor, 0.5f, 4.0f);
  for (Tyre& t : tyres) {
    if (!t.burst || t.height <= 0.0f) continue;
    t.height = std::max(0.0f, t.height - f * 3.0f);
    tyresChanged = 1;
  }
  const float h1 = bodySize[2] * 0.5f, h2 = bodySize[0] * 0.5f;
  auto turn = [](float aboutX, float aboutZ) {
    ZQuaternion qa, qb, q;
    const ZVector ax{1, 0, 0, aboutX}, az{0, 0, 1, aboutZ};
    zQuaternionFromAxisAngle(&qa, &ax);
    zQuaternionFromAxisAngle(&qb, &az);
    zQuaternionMultiply(&q, &qb, &qa);
    zQuaternionNormalise(&q, &q);
    return q;
  };
  if (springsMoved && partNodes[PART_CHASSIS] != nullptr) {
    const float s0 = springs[0].separation, s1 = springs[1].separation, s2 = springs[2].separation,
                s3 = springs[3].separation;
    // Each angle weighs two wheels against the other two: 1 and 3 against 0 and 2 about x, 0 and 1
    // against 2 and 3 about z.
    const ZQuaternion q = turn(VehiclePoseAngle(h1, s3 + s1, s0 + s2), VehiclePoseAngle(h2, s0 + s1, s3 + s2));
    zaSetNodeOffsetRotation(partNodes[PART_CHASSIS], &q);
  }
  if (tyresChanged && partNodes[PART_HEART] != nullptr) {
    const float t0 = tyres[0].height, t1 = tyres[1].height, t2 = tyres[2].height, t3 = tyres[3].height;
    // The pairs are the same as for the springs but passed in the opposite order, which reverses
    // the sign of the lean. Copying one line over the other would tilt the body the wrong way.
    const ZQuaternion q = turn(VehiclePoseAngle(h1, t0 + t2, t3 + t1), VehiclePoseAngle(h2, t3 + t2, t0 + t1));
    zaSetNodeOffsetRotation(partNodes[PART_HEART], &q);
    // Each flat tyre lowers the body by a quarter of a tyre.
    const ZVector drop{0.0f, -(kFullTyre - (t0 + t1 + t2 + t3) * 0.25f), 0.0f, 1.0f};
    zaSetNodeOffsetTranslation(partNodes[PART_HEART], &drop);
  }
}

void VehicleEntity::Update() {
  // Both flags describe this frame only and must be cleared first, since UpdateSuspension returns
  // early when the springs are at rest. The springs then step before the pose reads them.
  tyresChanged = 0;
  springsMoved = 0;
  UpdateFire(FrameTime);
  UpdateSuspension();
  UpdateBodyPose(FrameFactor);
  ExplodableEntity::Update();
  UpdatePanes(glassPanes);
}

// A directional light, so position holds a direction with w at 0 and not a place.
ActorLightParameters HelicopterLight() {
  ActorLightParameters p{};
  p.directional = 1;
  ZVector d{0.0f, 0.0f, -1.0f, 0.0f};
  zVectorRotateXYInPlace(&d, -0.7853982f, 1.5707964f);
  p.position[0] = d.x, p.position[1] = d.y, p.position[2] = d.z, p.position[3] = 0.0f;
  p.red = 127, p.green = 70, p.blue = 30;
  p.range = 0.0f;
  return p;
}

// Draws with fog off and a fixed dim ambient of 64. Ambient light, render states and the entity's
// light flags are all put back afterwards, the render states in reverse order, so nothing drawn
// later is affected.
void DrawInHelicopterLight(DestructableEntity* e) {
  e->tint[0] = e->tint[1] = e->tint[2] = 64;
  e->tintSampled = 1;
  zdPushRenderState(ZRENDERSTATE_FOG, 0, 0);
  zdPushRenderState(ZRENDERSTATE_LIGHTING, 1, 0);
  int32_t ambient[3] = {0, 0, 0};
  zaGetAmbientLight(ambient);
  zaSetAmbientLight(e->tint[0], e->tint[1], e->tint[2]);
  ActorLighting* lighting = TheActorLighting();
  if (lighting != nullptr) lighting->SetActorLight(HelicopterLight());
  const uint32_t savedLightFlags = e->lightFlags;
  // Masked for this draw only, so that the entity's usual lighting choices do not compete with the
  // light set above.
  e->lightFlags &= ~uint32_t(DestructableEntity::LIT_LIGHT_NODES | DestructableEntity::LIT_LIGHT_MATRIX);
  // The qualified call skips virtual dispatch, so an override of Render that calls this function
  // does not call itself again.
  e->DestructableEntity::Render();
  e->lightFlags = savedLightFlags;
  if (lighting != nullptr) lighting->DisableActorLight();
  zaSetAmbientLight(ambient[0], ambient[1], ambient[2]);
  zdPopRenderState(ZRENDERSTATE_LIGHTING);
  zdPopRenderState(ZRENDERSTATE_FOG);
}

// --- The helicopter prop ----------------------------------------------------------------------

HelicopterEntity::HelicopterEntity(const char* name) : DestructableEntity(name) {}

HelicopterEntity::~HelicopterEntity() {
  if (rotorVoice >= 0 && TheSoundFXManager != nullptr) TheSoundFXManager->StopVoice(rotorVoice);
}

void HelicopterEntity::OnLoad(CTWorld* world, int pass) {
  DestructableEntity::OnLoad(world, pass);
  // Only the first child is considered. If it is not a spline, path is null and the helicopter
  // stays where it is.
  path = m_firstChild != nullptr ? dynamic_cast<SplineEntity*>(m_firstChild) : nullptr;
  // The test keeps a repeated load pass from starting a second rotor loop.
  if (rotorVoice < 0 && TheSoundFXManager != nullptr)
    rotorVoice = TheSoundFXManager->PlaySample3DRangeByCrc(zkStringCRC("s_lv02_copterMove.wav"), &transform.position,
                                                           nullptr, nullptr, 1.0f, 0.0f, 1, 0, 4000.0f);
}

// Follows the path by chasing a point ahead of the nearest one, so it rounds corners and finds its
// way back from off the line. The step is kSpeed per call, not scaled by frame time.
void HelicopterEntity::Fly() {
  if (path == nullptr) return;
  ZVector nearest;
  float u = path->NearestParameterXZ(&nearest, transform.position, 0.0f, 8, 6);
  // A negative parameter means no usable nearest point, and the helicopter holds still for this
  // frame.
  if (u < 0.0f) return;
  // Looks 100 units ahead; past the end the flight starts round again.
  u += path->paramPer100;
  // With 8 segments, 7.95 plus a look-ahead of 0.1 gives 8.05, which is past the end, so the
  // target becomes the path's start.
  if (u >= float(path->m_segmentCount)) u = 0.0f;
  ZVector target;
  path->Evaluate(u, &target);
  ZVector dir{target.x - transform.position.x, target.y - transform.position.y, target.z - transform.position.z, 0};
  // Already at the target there is no direction to move or turn in, so position and rotation stay
  // as they are.
  if (zVectorNormalise(&dir, &dir) <= 0.0f) return;
  transform.position.x += dir.x * kSpeed;
  transform.position.y += dir.y * kSpeed;
  transform.position.z += dir.z * kSpeed;
  const ZVector back{-dir.x, -dir.y, -dir.z, 0};
  ZQuaternion heading;
  zQuaternionFromDirection(&heading, &back, 0.0f);
  ZQuaternion turned;
  // Blending the new heading with the present rotation spreads a turn over several frames instead
  // of snapping to it.
  zQuaternionSlerp(&turned, &heading, &transform.rotation, 0.85f);
  transform.rotation = turned;
}

void HelicopterEntity::Update() {
  // Moves first, so the base update already works with this frame's position and rotation.
  Fly();
  DestructableEntity::Update();
}

// The boss helicopter: its tables, its place in the world (load, model,
// update, draw, loop sounds), the state machine of the fight and the damage
// rule. See bossheli.h.
#include "game/characters/bossheli.h"

#include <cmath>
#include <cstring>

#include "engine/actor/zactor.h"
#include "engine/display/renderstate.h"
#include "engine/kernel/zkernel.h"
#include "game/audio/soundfxmanager.h"
#include "game/audio/speechmanager.h"
#include "game/characters/player.h"
#include "game/entities/entityshot.h"
#include "game/entities/splines.h"
#include "game/fx/effectmanager.h"
#include "game/fx/effecttransform.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/resourceactor.h"
#include "game/shell/resourcestringtable.h"
#include "game/shell/util.h"
#include "game/world/camera.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"

// Runs the helicopter fight from per-frame updates and incoming hits. Activating the sector looks
// up the model's nodes and the child splines and sets bound last; until then updates, drawing and
// hits return at once. Each frame places the model, turns the rotors, then steps state, flight,
// weapons, sounds and effects in that order. Hits meet in TakeHit, which changes state when health
// drops below half or runs out, while timers and arrival at a spline's end cause the other
// changes. The name tables are indexed by the matching enum values, so their order must follow the
// enums.
const char* const BossHelicopterStateNames[7] = {"None",
                                                 "Moving into position (starting)",
                                                 "Attack round 1",
                                                 "Mid fight transition",
                                                 "Attack round 2",
                                                 "Helicopter dead-dying",
                                                 "Helicopter boss finished"};
const char* const BossHelicopterSubStateNames[6] = {"None",           "Circling attack",          "Fly over attack",
                                                    "Random spawn attack", "Death moving to position", "Death exploding"};
const char* const BossHelicopterNodeNames[HELINODE_COUNT] = {
    "top_rotor",   "bottom_rotor", "left_mini_gun",     "right_mini_gun",
    "left_muzzle", "right_muzzle", "left_missile_node", "right_missile_node"};
const char* const BossHelicopterSoundNames[HELISOUND_COUNT] = {
    "s_copter_loop.wav",    "s_coptergun_loop.wav", "s_copter_gun_start.wav",
    "s_copter_gun_stop.wav", "s_rocketfire_1.wav",  "s_rocketfire_2.wav",
    "s_rocketfire_3.wav",   "s_rocketexplode_1.wav", "s_rocketexplode_2.wav"};
// Zero marks a name not hashed yet. The constructor fills both tables, and later helicopters reuse
// the values.
uint32_t BossHelicopterNodeCrcs[HELINODE_COUNT] = {};
uint32_t BossHelicopterSoundCrcs[HELISOUND_COUNT] = {};
namespace {
// May be null: the cinematic and boss bar calls test it, so the fight also runs with no stage set.
BossHelicopterStage* theHelicopterStage = nullptr;
}  // namespace

void SetBossHelicopterStage(BossHelicopterStage* stage) { theHelicopterStage = stage; }

float HeliUnitRandom() { return float(zRandom()) / 32767.0f; }

namespace {

constexpr float kTwoPi = 6.2831855f;
// At a FrameFactor of 1.0 the angle grows by 40 degrees, so nine such frames make one full turn.
constexpr float kRotorSpeed = 0.6981317f;  // 40 degrees per sixtieth of a second
constexpr int32_t kGenericImpactMetal = 19;    // "s_ge_impactmetal"
constexpr int32_t kGenericImpactGeneric = 14;  // "s_ge_impactgeneric"
constexpr const char* kSplineNames[2] = {"StartSpline", "ArcSpline"};

// Leaves out the square root, so a range must be squared before it is compared with the result; w
// plays no part.
float distanceSquared(const ZVector& a, const ZVector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

// --- Construction and the model -----------------------------------------------------------------

BossHelicopterEntity::BossHelicopterEntity(const char* name) : VehicleEntity(name) {
  kindFlags |= EKF_VEHICLE | EKF_BOSSHELICOPTER;
  for (int32_t i = 0; i < HELINODE_COUNT; ++i)
    if (BossHelicopterNodeCrcs[i] == 0) BossHelicopterNodeCrcs[i] = zkStringCRC(BossHelicopterNodeNames[i]);
  for (int32_t i = 0; i < HELISOUND_COUNT; ++i)
    if (BossHelicopterSoundCrcs[i] == 0) BossHelicopterSoundCrcs[i] = zkStringCRC(BossHelicopterSoundNames[i]);
  // The start angles are random and the speeds have opposite signs, so the two rotors turn against
  // each other.
  rotors[0].angle = kTwoPi * HeliUnitRandom();
  rotors[0].speed = kRotorSpeed;
  rotors[1].angle = kTwoPi * HeliUnitRandom();
  rotors[1].speed = -kRotorSpeed;
  for (HeliSmokeTrail& t : smokeTrails) t = HeliSmokeTrail{};
}

BossHelicopterEntity::~BossHelicopterEntity() {
  DestroyEffects();
  ReleaseCamera();
  // A stage that goes while the helicopter's cinematic runs leaves no
  // cut-scene behind it.
  if (cinematic) CutsceneActive = 0;
  // The slots hold the handles of looping voices. They are stopped here because once the slots are
  // gone this class has no way to stop them.
  for (SoundSlot& s : soundSlots)
    if (s.voice >= 0 && TheSoundFXManager != nullptr) TheSoundFXManager->StopVoice(s.voice);
  // Frees only the list; the splines are child nodes of this entity and are not deleted here.
  childSplines.SetCapacity(0);
}

void BossHelicopterEntity::OnLoad(CTWorld* world, int pass) {
  // Every boss helicopter starts with the same health, whatever the level says.
  if (ClassIs(m_class, texp_DestructableEntity::kInfo.typeId))
    static_cast<texp_DestructableEntity*>(m_class)->m_health = kStartHealth;
  // Sits between two dependencies: the start health must be in the class data before the base
  // load, and maxHealth and the transform are read after it.
  VehicleEntity::OnLoad(world, pass);
  // Whole numbers, because TakeHit compares truncated health with them. A maxHealth of 1001 gives
  // 500 here and 250 for the quarter.
  halfHealth = int32_t(maxHealth) / 2;
  quarterHealth = int32_t(maxHealth) / 4;
  targetRotation = transform.rotation;
}

void BossHelicopterEntity::OnSectorActivated() {
  VehicleEntity::OnSectorActivated();
  // Leaves before bound is set, so a helicopter without a model instance neither moves, draws nor
  // takes hits.
  if (m_instance == nullptr) return;
  // A node the model lacks stays null; NodeWorld, NodeLocal and the rotor code each handle that
  // case.
  for (int32_t i = 0; i < HELINODE_COUNT; ++i)
    nodes[i] = m_instance->nodes != nullptr ? zaFindNodeByCRC(m_instance->nodes, BossHelicopterNodeCrcs[i]) : nullptr;
  // Must come before the roof search below, which looks only through the collected list.
  CollectChildSplines();
  SplineEntity* roof = FindNearestSplineNamed("RoofTopRegion", transform.position);
  if (roof == nullptr) zkPrintf("BossHelicopterEntity: *** WARNING *** \"%s\" has no spline \"RoofTopRegion\"\n", m_name);
  roofRegion.BuildFromSpline(roof);
  // The whole flight stays inside the sector's boxes.
  if (sector != nullptr) {
    // The box is centred on the position at activation: an x of 5000 gives -95000 to 105000.
    const float lo[3] = {transform.position.x - 100000.0f, transform.position.y - 100000.0f,
                         transform.position.z - 100000.0f};
    const float hi[3] = {transform.position.x + 100000.0f, transform.position.y + 100000.0f,
                         transform.position.z + 100000.0f};
    sector->GrowBoxes(lo, hi);
  }
  InitWeapons();
  InitAim();
  CreateEffects();
  // Its effects draw in the third pass.
  passBits |= 1;
  bound = true;
}

void BossHelicopterEntity::OnSectorDeactivated() {
  DestroyEffects();
  bound = false;
  // These point into the node tree of m_instance, so they are dropped before the base class
  // handles the deactivation.
  for (ZNodeInstance*& n : nodes) n = nullptr;
  VehicleEntity::OnSectorDeactivated();
}

// Gathers the direct children that are splines. The list survives deactivation, and AddUnique
// keeps a second activation from entering the same spline twice.
void BossHelicopterEntity::CollectChildSplines() {
  for (CTWorldNode* c = m_firstChild; c != nullptr;) {
    if (c->m_kind == CTNODE_SPLINE)
      if (auto* s = dynamic_cast<SplineEntity*>(c)) childSplines.AddUnique(s);
    // The step comes before the test because the walk starts on the first child; testing first
    // would end it at once. The siblings may form a ring, so coming back to the first child ends
    // the walk just as null does.
    c = c->m_next;
    if (c == m_firstChild) break;
  }
}

// Matches the whole name without regard to case and answers the first hit in list order, or null
// when there is none or the index is not 0 or 1.
SplineEntity* BossHelicopterEntity::FindSpline(int32_t index) {
  if (index < 0 || index > 1) return nullptr;
  const uint32_t crc = zkStringCRCNoCase(kSplineNames[index]);
  for (int32_t i = 0; i < childSplines.Count(); ++i)
    if (zkStringCRCNoCase(childSplines[i]->m_name) == crc) return childSplines[i];
  return nullptr;
}

// Unlike FindSpline this accepts any name that contains the text, with case respected, so
// "DeathSpline" also finds "DeathSpline02". Nearness is measured to the spline's control point 0
// alone, not to its whole curve; on a tie the earlier one in the list stays.
SplineEntity* BossHelicopterEntity::FindNearestSplineNamed(const char* text, const ZVector& point) {
  SplineEntity* best = nullptr;
  float bestDistance = 0.0f;
  for (int32_t i = 0; i < childSplines.Count(); ++i) {
    SplineEntity* s = childSplines[i];
    if (std::strstr(s->m_name, text) == nullptr) continue;
    ZVector p;
    s->GetControlPoint(0, &p);
    const float d = distanceSquared(p, point);
    if (best == nullptr || d < bestDistance) best = s, bestDistance = d;
  }
  return best;
}

// Fills the outputs even when no hero is controlled: the helicopter's own position, zero height
// and not crouched, with false as the answer. Callers can therefore use the values without testing
// the result. height and crouched may be null.
bool BossHelicopterEntity::Hero(ZVector* position, float* height, bool* crouched) const {
  if (PlayerEntity* hero = ControlledHero()) {
    *position = hero->transform.position;
    position->w = 1.0f;
    if (height != nullptr) *height = hero->height;
    if (crouched != nullptr) *crouched = hero->crouchLatched != 0;
    return true;
  }
  *position = transform.position;
  if (height != nullptr) *height = 0.0f;
  if (crouched != nullptr) *crouched = false;
  return false;
}

// The instance's matrix is only as recent as the last model update, so callers that need the
// current place must run after RefreshModel. Without a model the matrix is built from the
// transform at unit scale.
void BossHelicopterEntity::ModelMatrix(ZMatrix* out) const {
  if (m_instance != nullptr && m_instance->model != nullptr) {
    *out = m_instance->world;
    return;
  }
  ZMatrix turn;
  zMatrixFromQuaternion(&turn, &transform.rotation);
  zMatrixCompose(out, transform.position.x, transform.position.y, transform.position.z, &turn, 1.0f, 1.0f, 1.0f);
}

// A missing node or one out of range gives the helicopter's own position, so an effect asked for
// there still appears at the helicopter.
ZVector BossHelicopterEntity::NodeWorld(int32_t node) const {
  ZVector out = transform.position;
  out.w = 1.0f;
  if (node < 0 || node >= HELINODE_COUNT || nodes[node] == nullptr || m_instance == nullptr) return out;
  const ZVector origin{0, 0, 0, 1};
  zaNodePointToWorld(m_instance, nodes[node], &out, &origin);
  out.w = 1.0f;
  return out;
}

// The fallback is the origin, not the transform's position as in NodeWorld; the two results must
// not be mixed.
ZVector BossHelicopterEntity::NodeLocal(int32_t node) const {
  ZVector out{0, 0, 0, 1};
  if (node < 0 || node >= HELINODE_COUNT || nodes[node] == nullptr || m_instance == nullptr) return out;
  zaGetNodePosition(m_instance, nodes[node], &out);
  out.w = 1.0f;
  return out;
}

ZVector BossHelicopterEntity::MuzzleMidpoint() const {
  const ZVector l = NodeLocal(HELINODE_LEFT_MUZZLE), r = NodeLocal(HELINODE_RIGHT_MUZZLE);
  return ZVector{(l.x + r.x) * 0.5f, (l.y + r.y) * 0.5f, (l.z + r.z) * 0.5f, 1.0f};
}

// --- The frame --------------------------------------------------------------------------------

void BossHelicopterEntity::RefreshModel() {
  if (m_instance == nullptr || m_instance->model == nullptr) return;
  m_instance->position = transform.position;
  m_instance->orientation = transform.rotation;
  m_instance->scale = transform.scale;
  // Brings the instance up to date with the transform copied above. Update and Step both rely on
  // it: once before node positions are read, and again after the flight has moved the transform.
  zaUpdateActorInstance(m_instance, 1);
}

void BossHelicopterEntity::Update() {
  if (!bound) return;
  // Drawing places the model too, but frames are not always drawn: the guns,
  // rockets, rotor sound and smoke must not fire from where it last was seen.
  RefreshModel();
  // A member rather than a local because both loop sounds are given its address.
  rotorPosition = NodeWorld(HELINODE_TOP_ROTOR);
  for (int32_t i = 0; i < 2; ++i) {
    Rotor& r = rotors[i];
    // The angle advances even when the node is missing; only the turning of the node is skipped
    // then.
    r.angle = WrapAngle(r.angle + FrameFactor * r.speed);
    ZNodeInstance* node = nodes[i == 0 ? HELINODE_TOP_ROTOR : HELINODE_BOTTOM_ROTOR];
    if (node == nullptr) continue;
    // A turn about the y axis, with the angle carried in w.
    const ZVector axis{0.0f, 1.0f, 0.0f, r.angle};
    ZQuaternion q;
    zQuaternionFromAxisAngle(&q, &axis);
    zaSetNodeOffsetRotation(node, &q);
  }
  Step();
}

// The order matters: the state sets the flight's targets before the flight runs, and the weapons
// fire after the model has been placed again. Sounds come after the weapons so that the gun loop
// follows this frame's gun state.
void BossHelicopterEntity::Step() {
  UpdateState();
  UpdateDrift();
  UpdateFlight();
  UpdateOrientation();
  // Calls the DestructableEntity version by name, so an Update defined by VehicleEntity does not
  // run here.
  DestructableEntity::Update();
  // The rounds leave from where this frame's flight put it.
  RefreshModel();
  UpdateWeapons();
  // The canopy follows its node.
  UpdatePanes(glassPanes);
  UpdateSounds();
  UpdateEffects();
}

void BossHelicopterEntity::Render() {
  if (!bound) return;
  // The helicopter's own lighting takes the place of the level's light nodes.
  DrawInHelicopterLight(this);
}

void BossHelicopterEntity::RenderPass3() {
  if (!bound) return;
  // Only the panes depend on the visible flag; the base pass and the effects below run whenever
  // the helicopter is bound.
  if (m_instance != nullptr && (m_flags & CTNODE_VISIBLE) && !glassPanes.empty()) RenderPanes(glassPanes);
  DestructableEntity::RenderPass3();
  RenderEffects();
}

// Each loop has a slot whose playing flag says whether voice holds a live handle. The rotor runs
// while the entity is enabled, the gun loop while the left gun fires.
void BossHelicopterEntity::UpdateSounds() {
  if (TheSoundFXManager == nullptr) return;
  const bool nodeActive = IsEnabled();
  SoundSlot& rotor = soundSlots[HELISOUND_ROTOR_LOOP];
  if (!rotor.playing) {
    if (nodeActive && rotor.enabled) {
      rotor.voice = TheSoundFXManager->PlaySample3DRangeByCrc(BossHelicopterSoundCrcs[HELISOUND_ROTOR_LOOP],
                                                              &rotorPosition, nullptr, nullptr, 1.0f, 0.0f, 1, 0,
                                                              20000.0f);
      // Every negative answer becomes -1, the one value tested. A failed start leaves playing
      // false, so the next frame tries again.
      if (rotor.voice < 0) rotor.voice = -1;
      rotor.playing = rotor.voice != -1;
    }
  } else if (!nodeActive) {
    // A set piece switched the helicopter off: its rotor never starts again.
    TheSoundFXManager->StopVoice(rotor.voice);
    rotor.voice = -1;
    rotor.playing = false;
    rotor.enabled = false;
  } else {
    // The volume is scaled to 0-255, so 0.5 gives 127. UpdateDying lowers rotorVolume and is heard
    // through this call.
    TheSoundFXManager->SetVoiceVolume(rotor.voice, int32_t(rotorVolume * 255.0f));
  }
  SoundSlot& gun = soundSlots[HELISOUND_GUN_LOOP];
  // One loop serves both guns, and the left gun alone decides when it starts and stops.
  const bool leftFiring = miniGuns[0].state == HeliMiniGun::FIRING;
  if (!gun.playing) {
    if (leftFiring && gun.enabled) {
      gun.voice = TheSoundFXManager->PlaySample3DRangeByCrc(BossHelicopterSoundCrcs[HELISOUND_GUN_LOOP],
                                                            &rotorPosition, nullptr, nullptr, 1.0f, 0.0f, 1, 0,
                                                            60000.0f);
      if (gun.voice < 0) gun.voice = -1;
      gun.playing = gun.voice != -1;
    }
  } else if (!leftFiring) {
    // Unlike the rotor's slot, this one keeps enabled as it was, so the loop starts again with the
    // next burst.
    TheSoundFXManager->StopVoice(gun.voice);
    gun.voice = -1;
    gun.playing = false;
  }
}

// Keeps three things in step: the stage's presentation, the global cut-scene flag, which makes
// TakeHit apply no damage, and the helicopter's own flag, which tells the destructor to clear the
// global one.
void BossHelicopterEntity::SetCinematic(bool on) {
  if (theHelicopterStage != nullptr) theHelicopterStage->CinematicPresentation(on);
  CutsceneActive = on ? 1 : 0;
  cinematic = on;
}

// Called every frame by the states that direct the view. Previous and current values are set
// alike, so the camera shows no movement between them. holdingCamera is set only once a camera has
// really been frozen.
void BossHelicopterEntity::HoldCamera(const ZVector& eye, const ZVector& lookAt) {
  GameCamera* c = TheCameraManager != nullptr ? TheCameraManager->current : nullptr;
  if (c == nullptr) return;
  c->frozen = 1;
  c->position = c->previousPosition = eye;
  c->target = c->previousTarget = lookAt;
  holdingCamera = true;
}

// Does nothing unless HoldCamera froze a camera, so it can be called at any time without
// unfreezing one held by other code.
void BossHelicopterEntity::ReleaseCamera() {
  if (!holdingCamera) return;
  holdingCamera = false;
  if (TheCameraManager != nullptr && TheCameraManager->current != nullptr) TheCameraManager->current->frozen = 0;
}

void BossHelicopterEntity::SpawnExplosion(float scaleBase, float scaleSpread) {
  // For random values from 0 to 1 the point lies within 200 to either side in x, 100 to 700 below
  // the origin in y and within 400 in z, all in the model's space.
  const float x = 400.0f * HeliUnitRandom() - 200.0f;
  const float y = -400.0f - (600.0f * HeliUnitRandom() - 300.0f);
  const float z = 800.0f * HeliUnitRandom() - 400.0f;
  ZMatrix m;
  ModelMatrix(&m);
  // The body's root node, then the placement.
  if (m_instance != nullptr && m_instance->model != nullptr && m_instance->nodes != nullptr) {
    // Copied because m is also where the product is written.
    const ZMatrix placement = m;
    zMatrixMultiply(&m, &placement, &m_instance->nodes->matrix);
  }
  const ZVector local{x, y, z, 1.0f};
  ZVector p;
  zMatrixTransformVector4(&p, &m, &local);
  p.w = 1.0f;
  // The mid-fight blasts pass 0.5 and 1.0, giving scales of 0.5 to 1.5; the dying ones pass 1.5
  // and 2.0, giving 1.5 to 3.5.
  const float s = scaleBase + scaleSpread * HeliUnitRandom();
  if (ActiveEffectManager != nullptr)
    ActiveEffectManager->StartEffect("explosion01", new CFixedEffectTransform(p, ZQuaternion{0, 0, 0, 1}, ZVector{s, s, s, 1}),
                                     0.0f, 0, 0, 0, 1);
  if (TheSoundFXManager != nullptr)
    TheSoundFXManager->PlaySample3DByCrc(zkStringCRC("s_bigexplosions.wav"), &p, 1.0f, 0.0f, 0, 0, 8000.0f);
}

void BossHelicopterEntity::StartEngineSmoke(int32_t node) {
  for (SmokeAnchor& a : smokeAnchors) {
    // A slot is free only with neither an effect nor a node. Setting the node claims it even when
    // no effect manager exists, and when every slot is taken the request is dropped.
    if (!a.effect.IsNull() || a.node >= 0) continue;
    a.node = node;
    a.position = NodeWorld(node);
    a.rotation = transform.rotation;
    if (ActiveEffectManager != nullptr)
      a.effect = HandleOf(ActiveEffectManager->StartEffect(
          "enginesmoke", new CLinkedEffectTransform(&a.position, &a.rotation, &a.scale), -1.0f));
    return;
  }
}

// --- The state machine ------------------------------------------------------------------------

void BossHelicopterEntity::ChangeState(int32_t s) {
  // Set before the enter function runs. That function runs inside this call, so a change made by
  // TakeHit takes effect in the middle of the hit, not at the next frame.
  state = s;
  zkPrintf("BossHelicopterEntity: \"%s\" state %d \"%s\" (health %d; %d rounds, %d rockets fired)\n", m_name, s,
           s >= 0 && s <= 6 ? BossHelicopterStateNames[s] : "?", int32_t(health), roundsFired, rocketsFired);
  switch (s) {
    case HELI_MOVING_INTO_POSITION: EnterMovingIntoPosition(); break;
    case HELI_ATTACK_ROUND1: EnterAttackRound1(); break;
    case HELI_MID_FIGHT_TRANSITION: EnterMidFightTransition(); break;
    case HELI_ATTACK_ROUND2: EnterAttackRound2(); break;
    case HELI_DYING: EnterDying(); break;
    case HELI_FINISHED: EnterFinished(); break;
    default: break;
  }
}

void BossHelicopterEntity::UpdateState() {
  // Counts down for whichever state set it and stops at zero, so states test for zero or less. A
  // new state's own update first runs on the next frame.
  stateTimer -= FrameTime;
  if (stateTimer < 0.0f) stateTimer = 0.0f;
  switch (state) {
    case HELI_NONE: ChangeState(HELI_MOVING_INTO_POSITION); break;
    case HELI_MOVING_INTO_POSITION: UpdateMovingIntoPosition(); break;
    case HELI_ATTACK_ROUND1:
    case HELI_ATTACK_ROUND2: UpdateAttackRound(); break;
    case HELI_MID_FIGHT_TRANSITION: UpdateMidFightTransition(); break;
    case HELI_DYING: UpdateDying(); break;
    default: break;
  }
}

void BossHelicopterEntity::EnterMovingIntoPosition() {
  FollowSpline(FindSpline(0), true, 5.0f);
  SetFlightTargets(0.03f, 3.0f);
  if (TheSpeechManager != nullptr) {
    TheSpeechManager->InterruptConversation();
    TheSpeechManager->bossBlock = 1;
  }
  SetCinematic(true);
  ZVector hero;
  Hero(&hero);
  // Both aim points start on the hero, so the smoothing has no distance to catch up at first.
  aimPointDesired = aimPointSmoothed = hero;
  SetAimTarget(aimPointSmoothed, MuzzleMidpoint());
}

void BossHelicopterEntity::UpdateMovingIntoPosition() {
  ZVector hero;
  float height = 0.0f;
  Hero(&hero, &height);
  const ZVector look{splineEnd.x, hero.y + height, splineEnd.z, 1.0f};
  // Flattened to the horizontal plane so that the camera keeps the hero's head height. With the
  // spline's end at x 0 and the hero at x 10000, the eye stands at x 3000 and looks back at the
  // end.
  ZVector toHero{hero.x - splineEnd.x, 0.0f, hero.z - splineEnd.z, 0.0f};
  if (toHero.x != 0.0f || toHero.z != 0.0f) zVectorSetLengthInPlace(&toHero, 3000.0f);
  const ZVector eye{splineEnd.x + toHero.x, look.y, splineEnd.z + toHero.z, 1.0f};
  HoldCamera(eye, look);
  if (distanceSquared(transform.position, splineEnd) < kArrivalRange * kArrivalRange) {
    movingTo = false;
    ChangeState(HELI_ATTACK_ROUND1);
  }
}

void BossHelicopterEntity::EnterAttackRound1() {
  // Leaving the cinematic also clears the cut-scene flag, so hits begin to cost health from here.
  ReleaseCamera();
  SetCinematic(false);
  char name[256] = {};
  const char16_t* text = CurrentStringTable != nullptr ? CurrentStringTable->Lookup("STR_L2S3_HELI_NAME", 0) : nullptr;
  // Keeps the low byte of each character and at most 255 of them; the zeroed buffer supplies the
  // terminator. Without a string the name stays empty and the bar is still shown.
  for (int32_t i = 0; text != nullptr && text[i] != 0 && i < 255; ++i) name[i] = char(text[i] & 0xFF);
  // The HUD's boss bar shows the helicopter's health under the name.
  zkPrintf("BossHelicopter: boss bar \"%s\"\n", name);
  if (theHelicopterStage != nullptr) theHelicopterStage->ShowBossBar(this, name);
  StartCirclingAttack();
}

void BossHelicopterEntity::UpdateAttackRound() {
  switch (subState) {
    case HELISUB_CIRCLING: UpdateCirclingAttack(); break;
    case HELISUB_FLY_OVER: UpdateFlyOverAttack(); break;
    case HELISUB_RANDOM_SPAWN: UpdateRandomSpawnAttack(); break;
    default: break;
  }
}

void BossHelicopterEntity::EnterMidFightTransition() {
  orientEnabled = false;
  armed = false;
  PauseFor(3.0f);
  velocity = ZVector{0, 0, 0, 1};
  // Makes TakeHit refuse hits outright until EnterAttackRound2 clears it, so no hit can change the
  // state during the transition.
  invulnerable = true;
  StopMiniGuns();
  StopRockets();
  stateTimer = 3.0f;
  // Zero lets the first update set off a blast at once; later ones follow after 0.25 to 0.75
  // seconds.
  transitionBlastTimer = 0.0f;
  SetCinematic(true);
  transitionLookAt = transform.position;
  ZVector hero;
  float height = 0.0f;
  Hero(&hero, &height);
  ZVector toHero{hero.x - transform.position.x, hero.y - transform.position.y, hero.z - transform.position.z, 0.0f};
  if (toHero.x != 0.0f || toHero.y != 0.0f || toHero.z != 0.0f) zVectorSetLengthInPlace(&toHero, 1500.0f);
  transitionCamera = ZVector{transform.position.x + toHero.x, transform.position.y + toHero.y,
                             transform.position.z + toHero.z, 1.0f};
  // Keeps the camera at least 150 above the hero's position. With the helicopter 1600 straight
  // above him, 1500 towards him would leave it at 100, so it is raised to 150.
  if (transitionCamera.y < hero.y + 150.0f) transitionCamera.y = hero.y + 150.0f;
  StartEngineSmoke(HELINODE_BOTTOM_ROTOR);
}

void BossHelicopterEntity::UpdateMidFightTransition() {
  HoldCamera(transitionCamera, transitionLookAt);
  transitionBlastTimer -= FrameTime;
  if (transitionBlastTimer < 0.0f) {
    transitionBlastTimer = 0.25f + 0.5f * HeliUnitRandom();
    SpawnExplosion(0.5f, 1.0f);
  }
  if (stateTimer <= 0.0f) ChangeState(HELI_ATTACK_ROUND2);
}

void BossHelicopterEntity::EnterAttackRound2() {
  // Undoes the holds set by EnterMidFightTransition. subState is left alone, which is how
  // UpdateAttackRound picks up the same attack pattern.
  orientEnabled = true;
  armed = true;
  ReleaseCamera();
  SetCinematic(false);
  invulnerable = false;
  // The pattern that the transition interrupted carries on.
  movingTo = true;
  arrived = false;
}

void BossHelicopterEntity::EnterDying() {
  SetCinematic(true);
  // Nothing clears this again after death begins, so later hits cannot start the dying state
  // twice.
  invulnerable = true;
  deathSpline = FindNearestSplineNamed("DeathSpline", transform.position);
  FollowSpline(deathSpline, true, 20.0f);
  StopMiniGuns();
  StopRockets();
  orientMode = 2;
  StartEngineSmoke(HELINODE_RIGHT_MISSILE);
  subState = HELISUB_DEATH_MOVING;
  SetFlightTargets(0.3f, 12.0f);
}

void BossHelicopterEntity::UpdateDying() {
  deathBlastTimer -= FrameTime;
  if (deathBlastTimer < 0.0f) {
    deathBlastTimer = 0.5f + HeliUnitRandom();
    SpawnExplosion(1.5f, 2.0f);
  }
  if (subState == HELISUB_DEATH_MOVING) {
    // The step is 1/240, so from full volume the rotor falls silent after 240 frames at a
    // FrameFactor of 1.0, or four seconds at sixty frames a second.
    rotorVolume -= FrameFactor * 0.004166667f;
    if (rotorVolume < 0.0f) rotorVolume = 0.0f;
    if (distanceSquared(transform.position, splineEnd) < kArrivalRange * kArrivalRange) {
      subState = HELISUB_DEATH_EXPLODING;
      stateTimer = 4.0f;
      // Brings the first blast of the explosion stage on the next update instead of waiting out
      // the old interval.
      deathBlastTimer = 0.0f;
      zkPrintf("BossHelicopterEntity: \"%s\" sub-state %d \"%s\"\n", m_name, subState,
               BossHelicopterSubStateNames[subState]);
    }
    const ZVector eye{kDeathCameraEye[0], kDeathCameraEye[1], kDeathCameraEye[2], 1.0f};
    ZVector look = transform.position;
    // The look point never drops below the eye, so the camera does not tilt downwards. Once the
    // explosions start this branch no longer runs and the frozen camera keeps its last view.
    if (look.y < kDeathCameraEye[1]) look.y = kDeathCameraEye[1];
    HoldCamera(eye, look);
  } else if (subState == HELISUB_DEATH_EXPLODING && stateTimer <= 0.0f) {
    ChangeState(HELI_FINISHED);
  }
}

void BossHelicopterEntity::EnterFinished() {
  // The end video; when it is over the stage ends.
  static const char kVideo[] = "cs_l2s8";
  GameStateRequest request;
  request.stateId = GAMESTATE_VIDEOPLAYBACK;
  request.parameter = 5;
  // The request carries only the address of the name, which is why kVideo is static: it stays
  // valid after this function returns.
  request.words[0] = reinterpret_cast<uintptr_t>(kVideo);
  request.words[1] = 8;
  request.words[2] = 1;
  zkPrintf("BossHelicopterEntity: \"%s\" requests the video \"%s\"\n", m_name, kVideo);
  if (TheGameStateStack != nullptr) TheGameStateStack->RequestState(&request);
}

// --- Damage -----------------------------------------------------------------------------------

int32_t BossHelicopterEntity::TakeDamage(float amount, int32_t damageKind, GameEntity* source) {
  // The hit comes from the current shot record. When that holds none, TakeHit answers 0 and the
  // damage is ignored.
  return TakeHit(amount, damageKind, source, CurrentEntityShot.hit);
}

// The scope object lives until the return, so the hit and origin given to it cover the whole of
// TakeHit, including the base class's damage code.
int32_t BossHelicopterEntity::TakeShot(float amount, GameEntity* source, const ZVector& origin, const WorldHit& hit) {
  EntityShotScope scope(&hit, origin);
  return TakeHit(amount, 0, source, &hit);
}

int32_t BossHelicopterEntity::TakeHit(float amount, int32_t damageKind, GameEntity* source, const WorldHit* hit) {
  // Without its model (and the emitters) the helicopter takes no hits.
  if (!bound || invulnerable || hit == nullptr) return 0;
  ZVector point = hit->contact.point;
  point.w = 1.0f;
  // Sparks and sound come before the cut-scene test, so a hit during a cut-scene is still seen and
  // heard but costs no health.
  if (sparkEmitter != nullptr) sparkEmitter->Spawn(point, hit->contact.normal, 5);
  if (TheSoundFXManager != nullptr &&
      TheSoundFXManager->PlaySample3D(kGenericImpactMetal, &point, 1.0f, 0.0f, 0, 0, 120000.0f) < 0)
    TheSoundFXManager->PlaySample3D(kGenericImpactGeneric, &point, 1.0f, 0.0f, 0, 0, 120000.0f);
  // While the world plays a cut-scene nothing takes damage.
  if (CutsceneActive) return 0;
  // Health is compared as whole numbers before and after the hit, so each threshold fires only on
  // the hit that crosses it. With a maxHealth of 1000, going from 510 to 490 starts the
  // transition; going from 490 to 470 does not.
  const int32_t h0 = int32_t(health);
  const int32_t result = VehicleEntity::TakeDamage(amount, damageKind, source);
  const int32_t h1 = int32_t(health);
  if (h0 >= halfHealth && h1 < halfHealth) ChangeState(HELI_MID_FIGHT_TRANSITION);
  if (h0 >= quarterHealth && h1 < quarterHealth) StartEngineSmoke(HELINODE_LEFT_MUZZLE);
  // Tested last so that death wins: a single hit from 600 to 0 enters the transition first and
  // then the dying state. A remainder such as 0.6 truncates to 0 and counts as dead.
  if (h0 > 0 && h1 < 1) ChangeState(HELI_DYING);
  return result;
}

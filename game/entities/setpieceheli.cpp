// The set-piece helicopter; see setpieceheli.h.
#include "game/entities/setpieceheli.h"

#include <cmath>
#include <cstring>

#include "engine/actor/zactor.h"
#include "engine/display/renderstate.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "game/audio/soundfxmanager.h"
#include "game/entities/bulletholes.h"
#include "game/fx/bloodsystem.h"
#include "game/fx/effectmanager.h"
#include "game/fx/effecttransform.h"
#include "game/fx/muzzleflashes.h"
#include "game/fx/tracerfire.h"
#include "game/shell/animevents.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/collisionvolume.h"

namespace {
// Null until one is set. ProcessHits then knows no controlled hero and deals every entity it
// damages the higher amount.
SetPieceHeliSurroundings* gHeliSurroundings = nullptr;
}  // namespace

void SetSetPieceHeliSurroundings(SetPieceHeliSurroundings* surroundings) { gHeliSurroundings = surroundings; }

namespace {

constexpr float kTurn = 6.2831855f;
constexpr int32_t kGenericImpact = 14;  // "s_ge_impactgeneric"
// Compared after counting, so the tenth hit may still sound and the eleventh is quiet.
constexpr int32_t kImpactSoundLimit = 10;
// Seconds an impact effect of a round lasts (as a shot's impact anywhere).
constexpr float kImpactEffectLifetime = 0.15f;

// The order must match the NODE_ enumeration: the same index picks the name, its CRC and the entry
// in nodes.
const char* const kNodeNames[SetPieceHelicopterEntity::NODE_COUNT] = {
    "top_rotor", "bottom_rotor", "left_mini_gun", "right_mini_gun", "left_muzzle", "right_muzzle"};
// Used by position: 0 the rotor loop, 1 the gun loop, 2 the spin-up sound, 3 the spin-down sound.
const char* const kSoundNames[4] = {"s_copter_loop.wav", "s_coptergun_loop.wav", "s_copter_gun_start.wav",
                                    "s_copter_gun_stop.wav"};

// Computed once for the program.
const uint32_t* nodeCrcs() {
  static uint32_t crcs[SetPieceHelicopterEntity::NODE_COUNT] = {};
  static bool made = false;
  if (!made) {
    for (int32_t i = 0; i < SetPieceHelicopterEntity::NODE_COUNT; ++i) crcs[i] = zkStringCRC(kNodeNames[i]);
    made = true;
  }
  return crcs;
}
uint32_t soundCrc(int32_t i) {
  static uint32_t crcs[4] = {};
  static bool made = false;
  if (!made) {
    for (int32_t k = 0; k < 4; ++k) crcs[k] = zkStringCRC(kSoundNames[k]);
    made = true;
  }
  return crcs[i];
}

float unitRandom() { return float(zRandom()) / 32767.0f; }

// fmod keeps the sign, so a rotor turning backwards needs the added turn: -0.5 becomes about 5.78.
// Wrapping also stops the angle from growing until a float loses its small steps.
float wrapTurn(float a) {
  a = std::fmod(a, kTurn);
  return a < 0.0f ? a + kTurn : a;
}

// Takes the whole angle, not a step, so callers keep the running angle. A model without the node
// passes through quietly.
void setNodeTurn(ZNodeInstance* node, float x, float y, float z, float angle) {
  if (node == nullptr) return;
  const ZVector axis{x, y, z, angle};
  ZQuaternion q;
  zQuaternionFromAxisAngle(&q, &axis);
  zaSetNodeOffsetRotation(node, &q);
}

// The helicopters' impact sounds: at most ten a second between them.
struct ImpactSoundCounter {
  int32_t count = 0;
  float clock = 0.0f;
} impactSounds;

// Each row gives the surface, the bullet hole kind, the effects and the sound, with -1 for no hole
// or no sound. Surface 2, for instance, leaves hole kind 2, starts "spark" and "bulletsmoke" and
// plays sound 19. Rows are found by their surface value, not their position, so gaps are allowed.
const HeliSurfaceRule kRules[] = {
    {0, -1, {}, -1},
    {1, 3, {"wood"}, 17},
    {2, 2, {"spark", "bulletsmoke"}, 19},
    {3, 0, {"concrete"}, 18},
    {4, -1, {}, 13},
    {5, 0, {}, 20},
    {6, 1, {"concrete", "plasterdust"}, 12},
    {7, -1, {"flourpuff"}, 21},
    {8, -1, {}, -1},
    {9, -1, {"grass"}, -1},
    {10, -1, {"bulletsplash", "bulletwatertrail", "bulletwaterbubbles"}, -1},
    {11, -1, {"spark"}, -1},
    {12, -1, {}, -1},
    {14, 0, {}, 19},
    {36, 1, {"brick"}, 12},
    {40, -1, {"plasterdust"}, -1},
    {41, -1, {"canvas"}, -1},
    {45, -1, {"bulletsplash", "watersplash"}, -1},
    {46, -1, {"straw"}, -1},
};

const texp_DestructableEntity* destructableClass(DestructableEntity* d) {
  return ClassIs(d->m_class, texp_DestructableEntity::kInfo.typeId) ? static_cast<texp_DestructableEntity*>(d->m_class)
                                                                     : nullptr;
}

}  // namespace

// Returns null for a surface without a row, such as 13; callers must test for it.
const HeliSurfaceRule* FindHeliSurfaceRule(int32_t surface) {
  for (const HeliSurfaceRule& r : kRules)
    if (r.surface == surface) return &r;
  return nullptr;
}

SetPieceHelicopterEntity::SetPieceHelicopterEntity(const char* name) : VehicleEntity(name) {
  kindFlags |= EKF_VEHICLE;
  // A random starting angle keeps several helicopters from turning in step; the opposite rates
  // make the two rotors turn against each other.
  rotors[0].angle = unitRandom() * kTurn;
  rotors[0].rate = kRotorRate;
  rotors[1].angle = unitRandom() * kTurn;
  rotors[1].rate = -kRotorRate;
}

// The looping voices carry this object as the user pointer of followRotor, so they must end before
// it is destroyed.
SetPieceHelicopterEntity::~SetPieceHelicopterEntity() { StopSounds(); }

void SetPieceHelicopterEntity::OnSectorActivated() {
  VehicleEntity::OnSectorActivated();
  const uint32_t* crcs = nodeCrcs();
  ZNodeInstance* root = m_instance != nullptr ? m_instance->nodes : nullptr;
  // Looked up anew at each activation, since the pointers lead into the bound instance. Without an
  // instance or a matching node an entry is null, which the later steps allow for.
  for (int32_t i = 0; i < NODE_COUNT; ++i) nodes[i] = root != nullptr ? zaFindNodeByCRC(root, crcs[i]) : nullptr;
  InitGuns();
}

void SetPieceHelicopterEntity::OnSectorDeactivated() {
  VehicleEntity::OnSectorDeactivated();
  StopSounds();
  // These pointers lead into the model instance and must not outlive its binding; the guns hold
  // copies, so theirs are cleared too.
  for (ZNodeInstance*& n : nodes) n = nullptr;
  guns[0].muzzle = guns[0].barrel = guns[1].muzzle = guns[1].barrel = nullptr;
}

// Runs at each activation after the nodes are found. A helicopter that was firing when its sector
// went comes back with its triggers released, while roundsFired keeps its total.
void SetPieceHelicopterEntity::InitGuns() {
  gunsReady = 1;
  firing = 0;
  cooldown = 0.0f;
  nextGun = 0;
  for (int32_t i = 0; i < 2; ++i) {
    Gun& g = guns[i];
    // The whole gun is reset first; the index, nodes and barrel angle set below would be lost the
    // other way round.
    g = Gun{};
    g.index = i;
    g.muzzle = nodes[i == 0 ? LEFT_MUZZLE : RIGHT_MUZZLE];
    g.barrel = nodes[i == 0 ? LEFT_MINIGUN : RIGHT_MINIGUN];
    g.barrelAngle = unitRandom() * kTurn;
  }
}

void SetPieceHelicopterEntity::OnAnimEvent(ResourceActor*, ZNodeInstance*, int32_t kind, char*) {
  if (kind == ANIMEVENT_FIRESTART) StartFiring();
  if (kind == ANIMEVENT_FIRESTOP) StopFiring();
}

// Only pulls both triggers. The first round follows when UpdateGuns has spun a gun up to speed.
void SetPieceHelicopterEntity::StartFiring() {
  if (firing) return;
  firing = 1;
  guns[0].trigger = guns[1].trigger = 1;
  zkPrintf("SetPieceHelicopterEntity: [%s] opens fire\n", m_name);
}

void SetPieceHelicopterEntity::StopFiring() {
  if (!firing) return;
  firing = 0;
  guns[0].trigger = guns[1].trigger = 0;
  // The count is never reset between bursts, so it is the helicopter's total so far.
  zkPrintf("SetPieceHelicopterEntity: [%s] stops firing after %d rounds\n", m_name, int(roundsFired));
}

// Returns false, with nothing changed, when no model is bound or the model lacks the animation.
bool SetPieceHelicopterEntity::PlayFlight(uint32_t animationCrc, bool loop) {
  if (m_instance == nullptr || m_instance->model == nullptr) return false;
  const ZAnimSegment* segment = zaFindModelAnimSegment(m_instance->model, animationCrc);
  if (segment == nullptr) return false;
  zaFlushNodeAnimation(m_instance, m_instance->nodes, 1, 0);
  zaPlayNodeAnimation(m_instance, nullptr, segment, 1024, -1, loop ? ZCHANNEL_LOOP : 0, nullptr, nullptr, 1);
  // UpdateSounds needs both the enabled node and the enabled slots. Both are withdrawn at the end
  // of a flight, so each new flight sets them again.
  m_flags |= CTNODE_ENABLED;
  sounds[0].enabled = sounds[1].enabled = 1;
  zkPrintf("SetPieceHelicopterEntity: [%s] flies\n", m_name);
  return true;
}

// Raises the events after fromFrame up to and including toFrame: a step from 10 to 12 raises those
// at 11 and 12, and 10 belonged to the step before. No event is raised twice in this way.
void SetPieceHelicopterEntity::RaiseFlightEvents(int32_t fromFrame, int32_t toFrame) {
  if (m_instance == nullptr || m_instance->model == nullptr || toFrame <= fromFrame) return;
  const ZActor* model = m_instance->model;
  // Two offsets in a row: the string area counts in bytes from the start of the model, and each
  // event's argument counts from the string area.
  const char* strings = reinterpret_cast<const char*>(model) + model->stringArea;
  // Depth first over the node tree: each node's events whose frame was passed.
  struct Walk {
    static void Run(SetPieceHelicopterEntity* self, ZNodeInstance* first, const char* strings, int32_t a, int32_t b) {
      ZNodeInstance* n = first;
      // Ends at a null link or back at the first node, so it handles both an open sibling list and
      // a ring.
      do {
        for (int32_t i = 0; n->events != nullptr && i < n->eventCount; ++i) {
          if (n->events[i].frame <= a || n->events[i].frame > b) continue;
          // The parser gets a copy it may move through and change. strncpy adds no terminator to a
          // text that fills the buffer, hence the explicit zero.
          char text[256];
          std::strncpy(text, strings + n->events[i].argument, sizeof text - 1);
          text[sizeof text - 1] = 0;
          char* cursor = text;
          const int32_t kind = ParseAnimEventKeyword(&cursor);
          self->OnAnimEvent(nullptr, n, kind, cursor);
        }
        if (n->firstChild != nullptr) Run(self, n->firstChild, strings, a, b);
        n = n->next;
      } while (n != nullptr && n != first);
    }
  };
  if (m_instance->nodes != nullptr) Walk::Run(this, m_instance->nodes, strings, fromFrame, toFrame);
}

void SetPieceHelicopterEntity::Update() {
  // The frame in units of 1/60 s: 1/30 s gives 2. It is held between 0.5 and 4, so a hitch of 0.2
  // s advances the flight by 4 instead of 12.
  const float f = std::fmin(std::fmax(FrameTime * 60.0f, 0.5f), 4.0f);
  // The flight: the model's animation carries the helicopter; its events pull the triggers.
  if (m_instance != nullptr && m_instance->nodes != nullptr &&
      zaGetNodeCurrentAnimation(m_instance, m_instance->nodes, 0, nullptr) != 0) {
    // The frame number carries ten fractional bits: 2560 >> 10 is frame 2.
    const int32_t before = zaGetNodeAnimationFrame(m_instance, m_instance->nodes) >> 10;
    zaUpdateActorAnimation(m_instance, m_instance->nodes, f, nullptr);
    flying = zaGetNodeCurrentAnimation(m_instance, m_instance->nodes, 0, nullptr) != 0 ? 1 : 0;
    // Once the animation has ended there is no frame to read. The largest value makes
    // RaiseFlightEvents raise everything that was left, such as a fire stop on the last frame.
    const int32_t after = flying ? zaGetNodeAnimationFrame(m_instance, m_instance->nodes) >> 10 : 0x7FFFFFFF;
    RaiseFlightEvents(before, after);
    flown = 1;
  } else {
    flying = 0;
  }
  if (m_instance != nullptr && nodes[TOP_ROTOR] != nullptr) {
    // The instance must be placed and updated before a node's world position is asked for, or the
    // rotor sound would lag behind the helicopter.
    m_instance->position = transform.position;
    m_instance->orientation = transform.rotation;
    m_instance->scale = transform.scale;
    zaUpdateActorInstance(m_instance, 1);
    zaNodePointToWorld(m_instance, nodes[TOP_ROTOR], &rotorSoundPosition, nullptr);
    rotorSoundPosition.w = 1.0f;
  }
  for (int32_t i = 0; i < 2; ++i) {
    rotors[i].angle = wrapTurn(rotors[i].angle + f * rotors[i].rate);
    setNodeTurn(nodes[i == 0 ? TOP_ROTOR : BOTTOM_ROTOR], 0, 1, 0, rotors[i].angle);
  }
  DestructableEntity::Update();
  // Comes after the flight's events, so a trigger pulled in this frame counts at once, and before
  // UpdateSounds, which reads the guns' new state.
  UpdateGuns(f, FrameTime);
  UpdateSounds();
  // True only in the frame the flight ends; clearing flown below keeps it from repeating until
  // another flight has run.
  if (flown && !flying) {
    // The set piece is over: the helicopter switches itself off.
    m_flags &= ~uint32_t(CTNODE_ENABLED);
    StopSounds();
    flown = 0;
    zkPrintf("SetPieceHelicopterEntity: [%s] has flown its set piece after %d rounds\n", m_name, int(roundsFired));
  }
}

// The spin runs on f, the clamped frame, and the pause between rounds on real seconds. Each gun
// goes from idle through spinning up and firing to spinning down, with its timer falling from 1 to
// 0 in the two spin states.
void SetPieceHelicopterEntity::UpdateGuns(float f, float seconds) {
  if (!gunsReady) return;
  cooldown = std::fmax(cooldown - seconds, 0.0f);
  for (int32_t i = 0; i < 2; ++i) {
    Gun& g = guns[i];
    // A rate of 0.02, say, empties the timer in 50 units of 1/60 s. It falls before the switch, so
    // a timer set to 1 there starts to run in the next update.
    g.timer = std::fmax(g.timer - f * g.rate, 0.0f);
    switch (g.state) {
      case GUN_IDLE:
        if (g.trigger) {
          g.state = GUN_SPINNING_UP;
          g.rate = kSpinUpRate;
          g.timer = 1.0f;
          g.spinSpeed = 0.0f;
          // The triggers are pulled together, so only the first gun plays the sound; the same
          // holds for the spin-down.
          if (i == 0 && TheSoundFXManager != nullptr)
            TheSoundFXManager->PlaySample3DByCrc(soundCrc(2), &transform.position, 1.0f, 0.0f, 0, 0, 20000.0f);
        }
        break;
      case GUN_SPINNING_UP:
        // The timer counts down, so the speed climbs: at 0.25 the barrel has three quarters of its
        // full spin. The trigger is not read here, so a release takes effect only in the firing
        // state.
        g.spinSpeed = (1.0f - g.timer) * kBarrelSpin;
        if (g.timer <= 0.0f) g.state = GUN_FIRING;
        break;
      case GUN_FIRING:
        g.spinSpeed = kBarrelSpin;
        // The guns take turns and share one cooldown. After gun 0 fires, it is gun 1's turn, but
        // the fresh cooldown makes it wait.
        if (nextGun == i && cooldown <= 0.0f) {
          FireShot(i);
          nextGun ^= 1;
          // Set to the full interval, with no time carried over from a late frame, so slow frames
          // lower the rate of fire.
          cooldown = kShotInterval;
        }
        if (!g.trigger) {
          g.state = GUN_SPINNING_DOWN;
          g.rate = kSpinDownRate;
          g.timer = 1.0f;
          if (i == 0 && TheSoundFXManager != nullptr)
            TheSoundFXManager->PlaySample3DByCrc(soundCrc(3), &transform.position, 1.0f, 0.0f, 0, 0, 20000.0f);
        }
        break;
      case GUN_SPINNING_DOWN:
        g.spinSpeed = g.timer * kBarrelSpin;
        if (g.timer <= 0.0f) {
          g.state = GUN_IDLE;
          g.spinSpeed = 0.0f;
        }
        break;
      default: break;
    }
    // A stopped barrel keeps its angle, and the next spin-up continues from there.
    if (g.spinSpeed != 0.0f) g.barrelAngle = wrapTurn(g.barrelAngle + g.spinSpeed * f);
    setNodeTurn(g.barrel, 0, 0, 1, g.barrelAngle);
  }
}

// Casts one round from the gun's muzzle along its node's forward axis, which is -z. Without the
// node it starts at the entity's position and uses the entity's rotation.
void SetPieceHelicopterEntity::FireShot(int32_t gun) {
  ++roundsFired;
  ZVector muzzle = transform.position;
  ZVector direction{0.0f, 0.0f, -1.0f, 0.0f};
  if (m_instance != nullptr && guns[gun].muzzle != nullptr) {
    zaNodePointToWorld(m_instance, guns[gun].muzzle, &muzzle, nullptr);
    ZMatrix world;
    zaNodeMatrixToWorld(m_instance, guns[gun].muzzle, &world);
    const ZVector forward{0.0f, 0.0f, -1.0f, 0.0f};
    zMatrixRotateVector(&direction, &world, &forward);
    // The node's matrix may carry a scale, which would otherwise stretch the ray beyond kRange.
    zVectorNormalise(&direction, &direction);
  } else {
    zQuaternionRotateVector(&transform.rotation, &direction);
  }
  muzzle.w = 1.0f;
  WorldRay ray;
  ray.start = muzzle;
  // The vector is the ray's whole displacement, not a unit direction; added to the muzzle it gives
  // the tracer's end when nothing is hit.
  ray.vector = ZVector{direction.x * kRange, direction.y * kRange, direction.z * kRange, 1.0f};
  WorldHit hits[5];
  const int32_t count = RayCastWorld(&ray, 0xFFFFFFFFu, 0, 5, hits, this);
  ZVector end = count > 0 ? hits[0].contact.point
                          : ZVector{muzzle.x + ray.vector.x, muzzle.y + ray.vector.y, muzzle.z + ray.vector.z, 1.0f};
  end.w = 1.0f;
  if (TheTracerFireSystem != nullptr) TheTracerFireSystem->AddTracer(muzzle, end);
  if (TheMuzzleFlashManager != nullptr && m_instance != nullptr && guns[gun].muzzle != nullptr)
    TheMuzzleFlashManager->AddInstanceFlash(m_instance, guns[gun].muzzle, nullptr, nullptr, 150.0f, 50.0f, 0.9f, 127, 96,
                                            64, 95);
  // The tracer stops at the first entry, but each of the up to five hits is processed, so one
  // round can mark several things along its line.
  if (count > 0) ProcessHits(hits, count, ray);
}

void SetPieceHelicopterEntity::ProcessHits(WorldHit* hits, int32_t count, const WorldRay& ray) {
  // A sound range of 30, for example, gives 2 * 30 * 100 = 6000.
  const float range = 2.0f * WeaponSoundRange * 100.0f;
  GameEntity* hero = gHeliSurroundings != nullptr ? gHeliSurroundings->ControlledHero() : nullptr;
  for (int32_t k = 0; k < count; ++k) {
    WorldHit& hit = hits[k];
    GameEntity* entity = hit.entity != nullptr ? hit.entity->Entity() : nullptr;
    // Decides two things below: a character struck on a mesh volume takes no damage, and only mesh
    // hits can leave bullet holes.
    const bool meshHit = hit.volume != nullptr && hit.volume->shapeKind == CVS_MESH;
    ZVector point = hit.contact.point;
    point.w = 1.0f;
    // 1. Damage: 1 to the controlled hero, 50 to anything else that is weak enough.
    if (entity != nullptr && (entity->kindFlags & EKF_DESTRUCTABLE) && !((entity->kindFlags & EKF_CHARACTER) && meshHit)) {
      // The flag test above makes this cast valid. The shot is passed on with a null source, so
      // the damage names no one as its dealer.
      auto* d = static_cast<DestructableEntity*>(entity);
      const texp_DestructableEntity* c = destructableClass(d);
      // Only what can be destroyed at all (its health not -1 as loaded) is damaged.
      if (c != nullptr && c->m_strength <= 5 && c->m_health >= 0)
        d->TakeShot(entity == hero ? 1.0f : 50.0f, nullptr, ray.start, hit);
    }
    // 2. What the surface shows.
    const int32_t surface = hit.contact.materialB;
    const bool holes = meshHit && (entity == nullptr || !(entity->kindFlags & 0x400000u));
    const bool inView = zdTestSphereInView(&point, 100.0f) != 0;
    // Comes after the damage, which surface 0 still takes, and before the counter, so such a hit
    // uses up none of the sound limit.
    if (surface == 0) continue;
    // Counts every hit that gets this far, also on surfaces that have no sound of their own.
    const bool quiet = ++impactSounds.count > kImpactSoundLimit;
    const HeliSurfaceRule* rule = FindHeliSurfaceRule(surface);
    if (rule == nullptr) {
      zkPrintf("ERROR: Unknown Surface Type\n");
      continue;
    }
    const float r = unitRandom();
    // From 8 to 18 units: r = 0.5 gives 13.
    float size = r * 10.0f + 8.0f;
    ZVector normal = hit.contact.normal;
    normal.w = 0.0f;
    // Surface 14 gets smaller holes in a narrower range, 6.5 to 9.5: two draws of 0.5 give 1 + 0.5
    // + 6.5 = 8.
    if (surface == 14) size = 2.0f * unitRandom() + unitRandom() + 6.5f;
    if (rule->holeKind >= 0 && holes && TheBulletHoleManager != nullptr)
      TheBulletHoleManager->AddDecal(point, &normal, rule->holeKind, size, size, entity, 0);
    if (inView && ActiveEffectManager != nullptr) {
      // The effects' direction is the reversed normal, pointing into the surface.
      const ZVector back{-normal.x, -normal.y, -normal.z, 0.0f};
      ZQuaternion facing;
      zQuaternionFromDirection(&facing, &back, 0.0f);
      // An impact lasts as long as a shot's impact anywhere else: hundreds of
      // rounds a flight must not keep their puffs alive until the manager is full.
      for (const char* effect : rule->effects)
        if (effect != nullptr)
          ActiveEffectManager->StartEffect(effect, new CFixedEffectTransform(point, facing), kImpactEffectLifetime);
      // About three hits in ten on surface 14 also smoke, for 2 to 5 seconds instead of the short
      // impact time.
      if (surface == 14 && unitRandom() > 0.7f)
        ActiveEffectManager->StartEffect("cormsmoke", new CFixedEffectTransform(point, facing), unitRandom() * 3.0f + 2.0f);
    }
    if (surface == 4 && entity != nullptr && TheBloodSystem != nullptr) {
      const auto* d = (entity->kindFlags & EKF_DESTRUCTABLE) ? static_cast<DestructableEntity*>(entity) : nullptr;
      // The health is read after the damage above, so a target this round took below zero adds no
      // blood.
      if (d != nullptr && d->health >= 0.0f) {
        const BloodHit blood{entity, point, normal};
        TheBloodSystem->AddHitBlood(this, 0, ray.vector, &blood);
      }
    }
    // When the surface's own sound cannot be started (-1), the generic impact is tried in its
    // place.
    if (rule->sound >= 0 && !quiet && TheSoundFXManager != nullptr)
      if (TheSoundFXManager->PlaySample3D(rule->sound, &point, 1.0f, 0.0f, 0, 0, range) == -1)
        TheSoundFXManager->PlaySample3D(kGenericImpact, &point, 1.0f, 0.0f, 0, 0, range);
  }
}

namespace {

// The loops follow the rotor as it flies.
void followRotor(ZVector* position, int, void* user) {
  *position = static_cast<SetPieceHelicopterEntity*>(user)->rotorSoundPosition;
  position->w = 1.0f;
}

}  // namespace

void SetPieceHelicopterEntity::UpdateSounds() {
  // The impact counter starts afresh every second.
  impactSounds.clock += FrameTime;
  // Done before the sound manager is tested, so the count starts afresh even while there is no
  // manager.
  if (impactSounds.clock >= 1.0f) impactSounds = ImpactSoundCounter{};
  if (TheSoundFXManager == nullptr) return;
  SoundSlot& rotor = sounds[0];
  if (IsEnabled() && rotor.enabled && !rotor.playing) {
    rotor.voice = TheSoundFXManager->PlaySample3DRangeByCrc(soundCrc(0), &rotorSoundPosition, followRotor, this, 1.0f,
                                                            0.0f, 1, 0, 20000.0f);
    // A loop that found no voice stays marked as not playing, so the next update tries again.
    rotor.playing = rotor.voice != -1 ? 1 : 0;
  } else if (!IsEnabled() && rotor.playing) {
    TheSoundFXManager->StopVoice(rotor.voice);
    rotor.playing = 0;
    rotor.voice = -1;
  }
  SoundSlot& gun = sounds[1];
  // The first gun's state stands for both, since their triggers change together and one loop
  // serves the pair.
  if (guns[0].state == GUN_FIRING && gun.enabled && !gun.playing) {
    gun.voice = TheSoundFXManager->PlaySample3DRangeByCrc(soundCrc(1), &rotorSoundPosition, followRotor, this, 1.0f,
                                                          0.0f, 1, 0, 60000.0f);
    gun.playing = gun.voice != -1 ? 1 : 0;
  } else if (guns[0].state != GUN_FIRING && gun.playing) {
    TheSoundFXManager->StopVoice(gun.voice);
    gun.playing = 0;
    gun.voice = -1;
  }
}

// Ends the two loops; the spin-up and spin-down sounds keep no voice and play out. Clearing
// enabled keeps the loops silent until PlayFlight sets it again, and a second call finds no voice
// left to stop.
void SetPieceHelicopterEntity::StopSounds() {
  for (int32_t i = 0; i < 2; ++i) {
    SoundSlot& s = sounds[i];
    if (s.voice != -1 && TheSoundFXManager != nullptr) TheSoundFXManager->StopVoice(s.voice);
    s.voice = -1;
    s.playing = 0;
    s.enabled = 0;
  }
}

void SetPieceHelicopterEntity::Render() {
  if (m_instance == nullptr || m_instance->model == nullptr) return;
  // Lit from a fixed warm light, without fog.
  DrawInHelicopterLight(this);
}

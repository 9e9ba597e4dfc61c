/*
 * Moves, animates and kills the ambient birds. Update starts a bird on its first call, then Step
 * advances the current state by the frame time and AdvanceModel runs the animation, which ends the
 * one-shots some states wait for. ChangeState does the entry work of a state. The usual round is
 * ground, take-off, flight, landing and ground again; a threat near a grounded bird leads to a
 * fly-away, and death to a fall or a ground animation, a fade and removal. OnLoad must come first,
 * since it sets the type, zones, wander radius and params the states read.
 */
#include "game/entities/birds.h"

#include <algorithm>
#include <cmath>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "engine/sound/zsound.h"
#include "game/audio/soundfxmanager.h"
#include "game/fx/bloodsystem.h"
#include "game/fx/effectmanager.h"
#include "game/fx/effecttransform.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestats.h"
#include "game/shell/resourceactor.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/maingameworld.h"
#include "game/world/worldquery.h"
#include "runtime/ctnodes.h"

// Rows are picked by birdType, so their order must match kSeagull and kPigeon. The pairs are low
// and high bounds of the times Range draws.
const BirdTypeParams kBirdTypeParams[2] = {
    {0.5f, 0.9f, 1.75f, 1.5f, {2, 6}, {10, 15}, {15, 30}, {60, 180}},
    {0.7f, 0.9f, 1.9f, 1.65f, {2, 6}, {10, 15}, {30, 45}, {60, 180}},
};


namespace {

BirdSurroundings* gBirdSurroundings = nullptr;

// Game statistics words of the stage record: the two bird kill counters.
constexpr int32_t kSeagullsKilled = 50, kPigeonsKilled = 51;
constexpr int32_t kSeagull = 0, kPigeon = 1;
// In hundreds of units, as MoveToward multiplies by 100: 2.15 moves the bird 215 units per unit of
// dt.
constexpr float kMaxFlightSpeed = 2.15f;
constexpr float kPlayerScareDistanceSq = 422500.0f;  // 650 units
constexpr float kEventScareDistanceSq = 4000000.0f;  // 2,000 units
constexpr float kFlyAwaySound = 6000.0f;
constexpr int32_t kHeardCapacity = 64;
// The fastest a bird's animation plays: far beyond any climb a level means,
// and 1,024 times it still a 32-bit number.
constexpr float kMaxAnimationSpeed = 1000.0f;

float Draw() { return float(zRandom()) / 32767.0f; }

float HorizontalDistanceSq(const ZVector& a, const ZVector& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}
float DistanceSq(const ZVector& a, const ZVector& b) {
  const float dy = a.y - b.y;
  return HorizontalDistanceSq(a, b) + dy * dy;
}

texp_BirdEntity* BirdClass(CTWorldNode* node) {
  CTEntityClass* c = node->m_class;
  return ClassIs(c, texp_BirdEntity::kInfo.typeId) ? static_cast<texp_BirdEntity*>(c) : nullptr;
}

// A zone's box in world space: its position plus the box corners of a box
// node; any other node counts as a point.
void ZoneBox(const CTWorldNode* zone, float mn[3], float mx[3]) {
  const auto* box = zone->m_kind == CTNODE_TRIGGER_BOX ? static_cast<const CTWorldNodeTriggerBox*>(zone) : nullptr;
  for (int a = 0; a < 3; ++a) {
    // These are offsets from m_position, which PickZonePoint adds itself.
    mn[a] = box != nullptr ? box->m_minimum[a] : 0.0f;
    mx[a] = box != nullptr ? box->m_maximum[a] : 0.0f;
  }
}

GameEntity* CurrentPlayer() { return gBirdSurroundings != nullptr ? gBirdSurroundings->ControlledHero() : nullptr; }

// Clears the wait that OneShotDone reports. The segment is compared so that the late end of an
// earlier animation cannot cut short the wait for a newer one.
int OnOneShotEnded(int reason, ZActorInstance*, ZNodeInstance*, const ZAnimSegment* segment, void* user) {
  auto* bird = static_cast<BirdEntity*>(user);
  if ((reason == 0 || reason == 1) && bird->oneShot == segment) bird->oneShot = nullptr;
  return 0;
}

ZQuaternion FacingDirection(const ZVector& d) {
  ZQuaternion q;
  zQuaternionFromDirection(&q, &d, 0.0f);
  return q;
}

}  // namespace

void SetBirdSurroundings(BirdSurroundings* surroundings) { gBirdSurroundings = surroundings; }

BirdEntity::BirdEntity(const char* name) : DestructableEntity(name) { kindFlags |= kKindFlag; }

void BirdEntity::OnLoad(CTWorld* world, int pass) {
  DestructableEntity::OnLoad(world, pass);
  home = transform.position;
  home.w = 1.0f;
  if (texp_BirdEntity* c = BirdClass(this)) {
    birdType = c->m_birdType;
    // The type indexes a table of two rows, so an unknown value must be replaced before params is
    // set below.
    if (birdType != kSeagull && birdType != kPigeon) {
      zkPrintf("bird %s: unknown bird type %d, taken as a seagull\n", m_name, int(birdType));
      birdType = kSeagull;
    }
    // A walk needs a circle to walk in: PickWanderPoint draws until a point
    // falls inside it, which never happens for a negative radius.
    float wander = c->m_wanderDistance;
    // Written as a negated test so that a NaN, which fails the comparison, is caught along with
    // negative values.
    if (!(wander >= 0.0f) || !std::isfinite(wander)) {
      zkPrintf("bird %s: wander distance %g is no distance, taken as 0\n", m_name, double(wander));
      wander = 0.0f;
    }
    // Nor can it draw one from a circle whose squares overflow to infinity.
    if (wander > kMaxWanderDistance) {
      zkPrintf("bird %s: wander distance %g is beyond any stage, taken as %g\n", m_name, double(wander),
               double(kMaxWanderDistance));
      wander = kMaxWanderDistance;
    }
    wanderRadius = wander * 100.0f;
    startPerched = c->m_perched;
    safeFlyingZone = c->m_safeFlyingZone.node;
    takeOffAndLandZone = c->m_takeOffAndLandZone.node;
  }
  wanderRadiusSq = wanderRadius * wanderRadius;
  params = &kBirdTypeParams[birdType];
}

float BirdEntity::Range(const float r[2]) const { return r[0] + Draw() * (r[1] - r[0]); }

ZVector BirdEntity::Facing() const {
  ZVector f;
  zQuaternionToDirection(&f, &transform.rotation, nullptr);
  f.w = 0.0f;
  return f;
}

// Returns false and leaves the current animation and oneShot alone when the model or the named
// segment is missing. With loop false the segment becomes the awaited one-shot; with stopFirst the
// running animations are flushed first.
bool BirdEntity::PlayAnim(const char* name, bool loop, bool stopFirst) {
  if (m_instance == nullptr || m_instance->model == nullptr) return false;
  const ZAnimSegment* segment = zaFindAnimSegmentByName(m_instance, name);
  if (segment == nullptr) return false;
  if (stopFirst) {
    // A looping animation never ends by itself: one queued behind it would
    // never play, and a bird waiting for its one-shot would wait for ever.
    // Flushing tells a one-shot cut short that it is over.
    if (ZNodeInstance* first = m_instance->nodes) {
      ZNodeInstance* n = first;
      do {
        zaFlushNodeAnimation(m_instance, n, 1, 0);
        n = n->next;
      } while (n != first);
    }
    oneShot = nullptr;
  }
  if (!loop) oneShot = segment;
  // A climb onto a point almost straight above (a zone of no width) gives a
  // speed whose fixed-point value would not fit in 32 bits.
  const float speed = animationSpeed >= 0.0f ? std::min(animationSpeed, kMaxAnimationSpeed) : 0.0f;
  zaPlayNodeAnimation(m_instance, nullptr, segment, int32_t(1024.0f * speed), -1, loop ? ZCHANNEL_LOOP : 0, loop ? nullptr : &OnOneShotEnded,
                      this, 1);
  return true;
}

bool BirdEntity::OneShotDone() const { return oneShot == nullptr; }

void BirdEntity::PlaySound(const char* name, float distance) {
  if (TheSoundFXManager == nullptr) return;
  ZVector at = transform.position;
  at.w = 1.0f;
  // The voice is remembered so that a walking pigeon does not coo over its own last call.
  voice = TheSoundFXManager->PlaySample3DByCrc(zkStringCRC(name), &at, 1.0f, 0.0f, 0, 0, distance);
}

void BirdEntity::PlaceVolume() { PlaceVolumes(); }

// ---- Shared steps ----------------------------------------------------------------

ZVector BirdEntity::PickWanderPoint() {
  float x, z;
  // Draws from a square and throws away points outside the circle, which spreads them evenly;
  // about 79 of 100 draws pass. A radius of 0 passes at once and gives home itself.
  do {
    x = (2.0f * Draw() - 1.0f) * wanderRadius;
    z = (2.0f * Draw() - 1.0f) * wanderRadius;
  } while (std::sqrt(x * x + z * z) > wanderRadius);
  return ZVector{home.x + x, home.y, home.z + z, 1.0f};
}

// Picks a random point in the zone's box, flattens a steep climb and, for a seagull, sets
// animationSpeed for the flapping that follows. Without a zone the result is the origin.
ZVector BirdEntity::PickZonePoint(bool takeOffZone) {
  const CTWorldNode* zone = takeOffZone ? takeOffAndLandZone : safeFlyingZone;
  if (zone == nullptr) return ZVector{0, 0, 0, 1};
  float mn[3], mx[3];
  ZoneBox(zone, mn, mx);
  const ZVector& at = zone->m_position;
  const ZVector& bird = transform.position;
  ZVector p{at.x + mn[0] + Draw() * (mx[0] - mn[0]), 0.0f, 0.0f, 1.0f};
  p.z = at.z + mn[2] + Draw() * (mx[2] - mn[2]);
  if (takeOffZone) {
    // The climb starts from the bird or the zone's position, whichever is higher: with the zone at
    // 0, its top at 1000, the bird at 200 and a draw of 0.5, the height is 600. A bird above the
    // top gets a negative span and so a point between the top and itself.
    const float base = std::max(at.y, bird.y);
    p.y = base + Draw() * (at.y + mx[1] - base);
  } else {
    p.y = at.y + Draw() * (mx[1] - mn[1]);
  }
  if (p.y > bird.y) {
    const float d = std::sqrt(HorizontalDistanceSq(p, bird));
    // Straight above counts as the steepest climb (no division by zero).
    float s = d > 0.0f ? (p.y - bird.y) / d : 1.0f;
    // A climb of 300 over a distance of 200 is a slope of 1.5, so the height is halved to 150 and
    // the slope becomes 0.75; a seagull then gets a speed of 1.375. The halving happens once, so a
    // very steep climb may stay above 0.8.
    if (s > 0.8f) {
      p.y = bird.y + (p.y - bird.y) * 0.5f;
      s = d > 0.0f ? (p.y - bird.y) / d : 0.8f;
    }
    if (birdType == kSeagull) animationSpeed = 1.0f + s / 2.0f;
  }
  return p;
}

// A seagull glides towards a lower target; otherwise the bird flaps. flapping tells Step whether
// to run glideTimer, so it has to agree with the animation chosen here.
void BirdEntity::StartFlightLeg(bool takeOffZone) {
  target = PickZonePoint(takeOffZone);
  if (birdType == kSeagull && target.y < transform.position.y) {
    PlayAnim("glide", true, true);
    glideTimer = 0.0f;
    flapping = 0;
  } else {
    PlayAnim("flap", true, true);
    flapping = 1;
  }
}

void BirdEntity::TurnTowardTarget(float dt) {
  const ZVector& p = transform.position;
  const ZVector d{target.x - p.x, target.y - p.y, target.z - p.z, 0.0f};
  if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) return;
  const ZQuaternion want = FacingDirection(d);
  ZQuaternion q = transform.rotation;
  zQuaternionTurnToward(&transform.rotation, &q, &want, 1.9f * dt);
}

// Turns the bird towards the target, then moves it along the way it faces, so it flies a curve and
// not a straight line. Returns the angle still to turn, which the landing waits on. The gain is
// speed per unit of time, and a negative one brakes.
float BirdEntity::MoveToward(float dt, float gain) {
  const ZVector& p = transform.position;
  const ZVector d{target.x - p.x, target.y - p.y, target.z - p.z, 0.0f};
  float left = 0.0f;
  if (d.x != 0.0f || d.y != 0.0f || d.z != 0.0f) {
    const ZQuaternion want = FacingDirection(d);
    const ZQuaternion q = transform.rotation;
    const float step = params->turnRate * dt;
    // The angle returned is taken as the one before this turn, so the step comes off: 0.10 with a
    // step of 0.03 leaves 0.07.
    left = std::max(0.0f, zQuaternionTurnToward(&transform.rotation, &q, &want, step) - step);
  }
  flightSpeed = std::min(flightSpeed + gain * dt, kMaxFlightSpeed);
  const ZVector f = Facing();
  velocity = ZVector{f.x * flightSpeed * 100.0f, f.y * flightSpeed * 100.0f, f.z * flightSpeed * 100.0f, 0.0f};
  transform.position.x += velocity.x * dt;
  transform.position.y += velocity.y * dt;
  transform.position.z += velocity.z * dt;
  return left;
}

bool BirdEntity::FindScaryEvent() {
  if (gBirdSurroundings == nullptr) return false;
  BirdHeardEvent events[kHeardCapacity];
  const int32_t n = std::clamp(gBirdSurroundings->HeardEvents(events, kHeardCapacity), 0, kHeardCapacity);
  const BirdHeardEvent* best = nullptr;
  for (int32_t i = 0; i < n; ++i) {
    const BirdHeardEvent& e = events[i];
    // Kinds from 7 up are ignored. The lowest kind wins whatever its distance within range, and
    // the strict comparison keeps the earlier of two equal ones.
    if (e.kind >= 7 || DistanceSq(e.position, transform.position) > kEventScareDistanceSq) continue;
    if (best == nullptr || e.kind < best->kind) best = &e;
  }
  if (best == nullptr) return false;
  threat = best->position;
  return true;
}

// ---- States --------------------------------------------------------------------

void BirdEntity::Start() {
  // Runs on the first Update and again after a landing, so the bird returns to the ground state it
  // was placed with.
  transform.rotation = ZQuaternion{0, 0, 0, 1};
  ChangeState(startPerched ? BIRD_PERCHED : BIRD_WALKING);
}

void BirdEntity::ChangeState(int32_t next) {
  // Set before the entry work, so that a nested ChangeState, as in BIRD_DEATHGROUND, has the last
  // word.
  state = next;
  switch (next) {
    case BIRD_PERCHED:
      stateTimer = 0.0f;
      stateDuration = Range(params->groundTime);
      PlayAnim("breathe", true, true);
      flightSpeed = 0.0f;
      velocity = ZVector{0, 0, 0, 0};
      break;
    case BIRD_WALKING:
      stateTimer = 0.0f;
      stateDuration = Range(params->groundTime);
      target = PickWanderPoint();
      walkPhase = 0;
      walkTimer = Range(params->walkTime);
      PlayAnim("walk", true, true);
      flightSpeed = 0.0f;
      velocity = ZVector{0, 0, 0, 0};
      break;
    case BIRD_TAKEOFF:
      // Phase 0 turns on the spot towards the target, phase 1 flies while the takeoff animation
      // plays.
      takeOffPhase = 0;
      target = PickZonePoint(true);
      flightSpeed = 0.15f;
      break;
    case BIRD_LANDING:
      landingPhase = 0;
      StartFlightLeg(true);
      break;
    case BIRD_FLYING:
      stateTimer = 0.0f;
      stateDuration = Range(params->flightTime);
      // The target and speed carry over, so the bird goes on towards its former target until the
      // first retarget after 15.
      retargetTimer = 0.0f;
      break;
    case BIRD_DEAD:
      PlayAnim("dead", false, true);
      // Step multiplies this by 0.2 for the opacity, so 5 starts fully opaque.
      fadeTimer = 5.0f;
      break;
    case BIRD_GONE:
      // The base version is named because BirdEntity::Destroy returns at once in this state.
      DestructableEntity::Destroy();
      break;
    case BIRD_DEATHFALL:
      PlayAnim("deathfall", false, true);
      break;
    case BIRD_DEATHGROUND: {
      const bool has = m_instance != nullptr && m_instance->model != nullptr &&
                       zaFindAnimSegmentByName(m_instance, "deathground") != nullptr;
      if (!has) {
        ChangeState(BIRD_DEAD);
        break;
      }
      if (GameEntity* player = CurrentPlayer()) {
        const ZVector& p = transform.position;
        const ZVector d{player->transform.position.x - p.x, 0.0f, player->transform.position.z - p.z, 0.0f};
        if (d.x != 0.0f || d.z != 0.0f) transform.rotation = FacingDirection(d);
      }
      modelFlags |= RAF_ROOTMOTION;
      PlayAnim("deathground", false, true);
      break;
    }
    case BIRD_FLYAWAY:
      // The climb-out always turns the same way.
      zQuaternionRotationY(&flyAwayTurn, -params->flyAwayTurnRate);
      climbSpeed = 0.0f;
      // The flapping loop is queued behind the one-shot, so it follows without Step having to
      // watch for the end.
      if (PlayAnim("takeoff", false, true) && m_instance != nullptr)
        if (const ZAnimSegment* flap = zaFindAnimSegmentByName(m_instance, "flap"))
          zaQueueNodeAnimation(m_instance, nullptr, ZCHANNEL_FADEIN, flap, nullptr, 1024, 0, -1, -1, 0.1f,
                               ZCHANNEL_LOOP, nullptr, nullptr, 1);
      target = PickZonePoint(true);
      break;
    default: break;
  }
}

void BirdEntity::Render() {
  // A dead bird fades out.
  const bool fading = opacity < 1.0f;
  if (fading) zaSetGlobalAlpha(int32_t(256.0f * opacity));
  DestructableEntity::Render();
  // The alpha is global, so it has to go back to 256 or what is drawn next would fade too.
  if (fading) zaSetGlobalAlpha(256);
}

void BirdEntity::Update() {
  if (state == BIRD_UNSTARTED) Start();
  DestructableEntity::Update();
  Step(FrameTime);
  AdvanceModel(FrameFactor);
  PlaceVolume();
}

void BirdEntity::AdvanceModel(float frames) {
  // The bird's model is its own: nothing else runs its animation, and its
  // one-shots end only as it runs.
  if (m_instance == nullptr || m_instance->model == nullptr || state == BIRD_GONE) return;
  ZVector motion{0.0f, 0.0f, 0.0f, 0.0f};
  const bool rootMotion = (modelFlags & RAF_ROOTMOTION) != 0;
  zaUpdateActorAnimation(m_instance, m_instance->nodes, frames, rootMotion ? &motion : nullptr);
  if (rootMotion) {
    transform.position.x += motion.x;
    transform.position.y += motion.y;
    transform.position.z += motion.z;
  }
}

void BirdEntity::Step(float dt) {
  // Only a bird on the ground is startled. When an event is found in the same step it replaces the
  // player as the threat and the state is entered again.
  if (state == BIRD_PERCHED || state == BIRD_WALKING) {
    GameEntity* player = CurrentPlayer();
    if (player != nullptr && DistanceSq(player->transform.position, transform.position) < kPlayerScareDistanceSq) {
      threat = player->transform.position;
      ChangeState(BIRD_FLYAWAY);
    }
    if (FindScaryEvent()) ChangeState(BIRD_FLYAWAY);
  }
  stateTimer += dt;
  ZVector& p = transform.position;
  switch (state) {
    case BIRD_PERCHED:
      if (stateTimer > stateDuration) ChangeState(BIRD_TAKEOFF);
      break;
    case BIRD_WALKING: {
      if (birdType == kPigeon && (voice < 0 || zsGetVoiceState(voice) == ZVOICE_FREE) && zRandom() % 500 < 2)
        PlaySound("s_coo.wav", 100.0f * WorldSoundRange);
      if (walkPhase == 0) {
        // Only a walking bird takes off when its time on the ground is over;
        // a pausing one finishes its pause first.
        if (stateTimer > stateDuration) {
          ChangeState(BIRD_TAKEOFF);
          break;
        }
        walkTimer -= dt;
        // Within 5 units counts as arrived; the timer ends a walk that does not get there, such as
        // one held up at the circle's edge.
        if (HorizontalDistanceSq(p, target) <= 25.0f || walkTimer < 0.0f) {
          target = PickWanderPoint();
          walkPhase = 2;
          pauseTimer = Range(params->pauseTime);
          PlayAnim("breathe", true, true);
        } else {
          TurnTowardTarget(dt);
          const ZVector f = Facing();
          const ZVector next{p.x + f.x * 30.0f * dt, p.y, p.z + f.z * 30.0f * dt, 1.0f};
          // A step that would leave the circle is not taken, but the turn before it stands, so the
          // bird keeps turning until it faces a way it can go.
          if (HorizontalDistanceSq(next, home) <= wanderRadiusSq) p = next;
        }
      } else {
        pauseTimer -= dt;
        if (pauseTimer < 0.0f) {
          walkPhase = 0;
          walkTimer = Range(params->walkTime);
          PlayAnim("walk", true, true);
        }
      }
      break;
    }
    case BIRD_TAKEOFF:
      if (takeOffPhase == 0) {
        const ZVector d{target.x - p.x, 0.0f, target.z - p.z, 0.0f};
        float left = 0.0f;
        if (d.x != 0.0f || d.z != 0.0f) {
          const ZQuaternion want = FacingDirection(d);
          const ZQuaternion q = transform.rotation;
          const float step = 1.9f * dt;
          left = std::max(0.0f, zQuaternionTurnToward(&transform.rotation, &q, &want, step) - step);
        }
        if (left < 0.01f) {
          takeOffPhase = 1;
          PlayAnim("takeoff", false, true);
        }
      } else {
        MoveToward(dt, kMaxFlightSpeed);
        if (OneShotDone()) {
          PlayAnim("flap", true, true);
          PlaySound("s_flyaway.wav", kFlyAwaySound);
          flapping = 1;
          ChangeState(BIRD_FLYING);
        }
      }
      break;
    case BIRD_LANDING:
      if (landingPhase == 0) {
        MoveToward(dt, 0.6f);
        // Within 600 units of the zone point the bird turns for home; it must then face home
        // before braking starts.
        if (takeOffAndLandZone != nullptr && DistanceSq(p, target) < 360000.0f) {
          target = home;
          landingPhase = 1;
        }
      } else if (landingPhase == 1) {
        if (MoveToward(dt, 0.6f) < 0.01f) {
          landingPhase = 2;
          const float d = std::sqrt(DistanceSq(p, home));
          // Braking grows with speed and shrinks with distance: speed 2 at 500 units gives -2 /
          // 10, or -0.2.
          landingDeceleration = d > 0.0f ? -flightSpeed / (2.0f * 0.01f * d) : 0.0f;
        }
      } else if (DistanceSq(p, home) >= 400.0f) {
        MoveToward(dt, landingDeceleration);
      } else {
        // Within 20 units the bird is put exactly on home, so repeated landings do not let it
        // drift from its place.
        p = home;
        Start();
      }
      break;
    case BIRD_FLYING:
      if (stateTimer <= stateDuration || takeOffAndLandZone == nullptr) {
        retargetTimer += dt;
        if (retargetTimer > 15.0f) {
          StartFlightLeg(false);
          retargetTimer = 0.0f;
        }
        if (!flapping) {
          glideTimer += dt;
          if (glideTimer > 4.0f) {
            // One flap that does not loop, with the glide queued behind it: a looping flap would
            // never let the glide begin.
            if (PlayAnim("flap", false, true) && m_instance != nullptr)
              if (const ZAnimSegment* glide = zaFindAnimSegmentByName(m_instance, "glide"))
                zaQueueNodeAnimation(m_instance, nullptr, ZCHANNEL_PLAY, glide, nullptr, 1024, 0, -1, -1, 0.0f,
                                     ZCHANNEL_LOOP, nullptr, nullptr, 1);
            glideTimer = 0.0f;
          }
        }
        MoveToward(dt, 0.6f);
      } else {
        ChangeState(BIRD_LANDING);
      }
      break;
    case BIRD_DEAD:
      fadeTimer -= dt;
      opacity = std::max(fadeTimer * 0.2f, 0.0f);
      if (fadeTimer < 0.0f) ChangeState(BIRD_GONE);
      break;
    case BIRD_DEATHFALL: FallStep(dt); break;
    case BIRD_DEATHGROUND:
      if (OneShotDone()) ChangeState(BIRD_DEAD);
      break;
    case BIRD_FLYAWAY: {
      ZQuaternion turned, q = transform.rotation;
      zQuaternionMultiply(&turned, &q, &flyAwayTurn);
      // Applies a share dt of the turn, so flyAwayTurn is the turn for one whole unit of time.
      zQuaternionSlerp(&transform.rotation, &q, &turned, dt);
      const ZVector f = Facing();
      velocity = ZVector{f.x * 100.0f, f.y * 100.0f, f.z * 100.0f, 0.0f};
      climbSpeed += params->climbAcceleration * 100.0f * dt;
      velocity.y = std::min(velocity.y + climbSpeed, params->maxClimbSpeed * 100.0f);
      p.x += velocity.x * dt, p.y += velocity.y * dt, p.z += velocity.z * dt;
      if (p.y > threat.y + 400.0f) {
        const float toX = target.x - p.x, toZ = target.z - p.z;
        const float fl = std::sqrt(f.x * f.x + f.z * f.z), tl = std::sqrt(toX * toX + toZ * toZ);
        // The bird leaves the climb once it is more than 400 units above the threat and faces
        // within 45 degrees of the target. The length tests come first, so the division never
        // meets a zero.
        const bool heading = fl > 0.0f && tl > 0.0f && (f.x * toX + f.z * toZ) / (fl * tl) >= std::cos(0.7853982f);
        if (heading) {
          flightSpeed = 100.0f * std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
          ChangeState(BIRD_FLYING);
          PlayAnim("flap", true, true);
          PlaySound("s_flyaway.wav", kFlyAwaySound);
        }
      }
      break;
    }
    default: break;
  }
}

void BirdEntity::FallStep(float dt) {
  ZVector& p = transform.position;
  // Ends the fall of a bird that has nothing under it, at a height below -100000 units.
  if (p.y * 0.01f < -1000.0f) {
    ChangeState(BIRD_GONE);
    return;
  }
  velocity.y -= 400.0f * dt;
  // The drag takes 1% per step whatever dt is, after gravity has been added.
  velocity.x -= 0.01f * velocity.x, velocity.y -= 0.01f * velocity.y, velocity.z -= 0.01f * velocity.z;
  WorldRay ray{p, ZVector{velocity.x * dt, velocity.y * dt, velocity.z * dt, 0.0f}};
  WorldHit hits[10];
  const int32_t n = RayCastWorld(&ray, COLLIDE_LANDSCAPE, 0, 10, hits, this);
  if (n <= 0) {
    p.x += velocity.x * dt, p.y += velocity.y * dt, p.z += velocity.z * dt;
    return;
  }
  const ZVector H = hits[0].contact.point, N = hits[0].contact.normal;
  const int32_t material = hits[0].contact.materialB;
  if (material == 10 || material == 45) {
    // Into the water: a splash, and the bird is gone at once.
    if (ActiveEffectManager != nullptr)
      ActiveEffectManager->StartEffect("birdsplash", new CFixedEffectTransform(ZVector{H.x, H.y + 10.0f, H.z, 1.0f}),
                                       1.0f);
    DestructableEntity::Destroy();
    state = BIRD_GONE;
    p.x += velocity.x * dt, p.y += velocity.y * dt, p.z += velocity.z * dt;
    return;
  }
  const ZVector a{p.x + velocity.x - H.x, p.y + velocity.y - H.y, p.z + velocity.z - H.z, 0.0f};
  const float e = a.x * N.x + a.y * N.y + a.z * N.z;
  if (e >= 0.0f) {
    velocity = a;
  } else {
    // Taking away 1.1 times the normal part turns it round at a tenth of its size: -200 becomes
    // 20.
    velocity = ZVector{a.x - 1.1f * e * N.x, a.y - 1.1f * e * N.y, a.z - 1.1f * e * N.z, 0.0f};
    if (velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z < restSpeedSq) {
      velocity = ZVector{0, 0, 0, 0};
      flightSpeed = 0.0f;
      ChangeState(BIRD_DEAD);
    }
  }
  // Held 11 units off the surface so that the next ray starts clear of it.
  p = ZVector{H.x + 11.0f * N.x, H.y + 11.0f * N.y, H.z + 11.0f * N.z, 1.0f};
}

int32_t BirdEntity::TakeDamage(float amount, int32_t damageKind, GameEntity* source) {
  // Noted before the base call, since the damage may lead to Destroy, which reads it for the
  // blood's direction.
  shotFromKnown = source != nullptr;
  if (source != nullptr) shotFrom = source->transform.position;
  return DestructableEntity::TakeDamage(amount, damageKind, source);
}

// Starts the death rather than removing the bird: effects, blood and the kill count come here,
// while removal waits for BIRD_GONE.
void BirdEntity::Destroy() {
  // A bird dies once: a second blast on the falling body counts nothing.
  if (state == BIRD_DEAD || state == BIRD_GONE || state == BIRD_DEATHFALL || state == BIRD_DEATHGROUND) return;
  const ZVector at{transform.position.x, transform.position.y, transform.position.z, 1.0f};
  if (ActiveEffectManager != nullptr) {
    const ZQuaternion facingX = FacingDirection(ZVector{1, 0, 0, 0});
    ActiveEffectManager->StartEffect("birdexplode", new CFixedEffectTransform(at, facingX), 1.0f);
  }
  ZVector direction{0, -1, 0, 0};
  if (shotFromKnown) {
    const ZVector d{at.x - shotFrom.x, at.y - shotFrom.y, at.z - shotFrom.z, 0.0f};
    if (d.x != 0.0f || d.y != 0.0f || d.z != 0.0f) zVectorNormalise(&direction, &d);
  }
  if (TheBloodSystem != nullptr) {
    const BloodHit hit{this, at, ZVector{-direction.x, -direction.y, -direction.z, 0.0f}};
    TheBloodSystem->AddHitBlood(this, -1, direction, &hit);
  }
  // Read before ChangeState overwrites the state. A perched bird counts as off the ground and
  // falls.
  const bool onGround = state == BIRD_WALKING || (state == BIRD_TAKEOFF && takeOffPhase == 0);
  ChangeState(onGround ? BIRD_DEATHGROUND : BIRD_DEATHFALL);
  if (birdType == kSeagull) {
    ++GameStatsRecords[0].words[kSeagullsKilled];
    PlaySound("s_seagulldead.wav", kFlyAwaySound);
  } else {
    ++GameStatsRecords[0].words[kPigeonsKilled];
    PlaySound("s_pigeondead.wav", kFlyAwaySound);
  }
}

/*
 * Reactions of level props to shots and to a passing hero: barrels leak, cans fly, paintings drop
 * or swing, foliage sways, and a traffic light reports its state from its animation. For barrels,
 * cans and paintings, TakeDamage only starts a reaction; Update advances it frame by frame on top
 * of the base class's own update. Barrels and cans read the hit point left in lastHitPoint, which
 * counts only while lastHitValid is set. Cans and paintings take their size from the model in
 * OnSectorActivated, so that must run before a launch or a fall uses it. Foliage plants share the
 * surroundings pointer and the two rustle timers.
 */
#include "game/entities/smallprops.h"

#include <algorithm>
#include <cmath>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmaths.h"
#include "engine/kernel/zshapes.h"
#include "engine/collision/zcollision.h"
#include "engine/sound/zsound.h"
#include "game/audio/soundfxmanager.h"
#include "game/fx/effectmanager.h"
#include "game/fx/effecttransform.h"
#include "game/shell/gamesettings.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/depthsorted.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"

// Static, so all plants share one countdown per hero index: a rustle from one plant holds back the
// next rustle from its neighbours.
float LandscapeEntity::rustleTimer[2] = {0.0f, 0.0f};

namespace {

// Null until SetFoliageSurroundings is called; plants then sway without reacting to a hero.
// Nothing here deletes it.
FoliageSurroundings* gFoliageSurroundings = nullptr;

float random01() { return float(zRandom()) / 32767.0f; }

// Plays nothing when there is no sound manager. The position is copied so that w can be set to 1
// without touching the caller's vector.
void play3D(const char* name, const ZVector& at, float range, float frequency = 0.0f) {
  if (TheSoundFXManager == nullptr) return;
  ZVector p = at;
  p.w = 1.0f;
  TheSoundFXManager->PlaySample3DByCrc(zkStringCRC(name), &p, 1.0f, frequency, 0, 0, range);
}

// The direction becomes a fixed rotation, so the effect does not follow later movement of its
// source. Returns null without an effect manager.
CEffect* startEffect(const char* name, const ZVector& at, const ZVector& along, float lifetime) {
  if (ActiveEffectManager == nullptr) return nullptr;
  ZQuaternion q;
  zQuaternionFromDirection(&q, &along, 0.0f);
  return ActiveEffectManager->StartEffect(name, new CFixedEffectTransform(at, q), lifetime);
}

// Follows a jet from a point along a direction, a frame at a time, until it
// meets the world (the elapsed time) or the time limit passes (0).
float findArcLanding(ZVector* position, ZVector* normalOut, const ZVector& direction, float speed, float drag,
                     float gravity, float timeLimit, GameEntity* ignore) {
  // A zero FrameTime would leave elapsed at 0 and the loop could run forever, so a step of 1/60 s
  // stands in.
  const float e = FrameTime > 0.0f ? FrameTime : 1.0f / 60.0f;
  // Speed and gravity come in hundreds of units: a speed of 1.7 starts the jet at 170 units per
  // second, and a gravity of 7 takes 700 units per second off its vertical speed each second.
  ZVector v{direction.x * speed * 100.0f, direction.y * speed * 100.0f, direction.z * speed * 100.0f, 0.0f};
  const float k = 1.0f - e * drag;
  const float g = e * gravity * 100.0f;
  WorldCollidable* skip = ignore != nullptr ? CollidableOf(ignore) : nullptr;
  for (float elapsed = 0.0f;;) {
    // Drag and gravity change the velocity before the move, so the ray below covers exactly the
    // stretch this step travels.
    v.x *= k, v.z *= k, v.y = v.y * k - g;
    elapsed += e;
    WorldRay ray{*position, ZVector{e * v.x, e * v.y, e * v.z, 0.0f}};
    WorldHit hits[10];
    // The jet lands on the landscape only (floors and walls, not props).
    const int32_t n = RayCastWorld(&ray, COLLIDE_LANDSCAPE, 0, 10, hits, skip);
    if (n > 0) {
      *position = hits[0].contact.point;
      *normalOut = hits[0].contact.normal;
      return elapsed;
    }
    // The position advances even when the limit then ends the search, so on a return of 0 it holds
    // the last point reached, while normalOut is left as the caller set it.
    position->x += e * v.x, position->y += e * v.y, position->z += e * v.z;
    if (elapsed > timeLimit) return 0.0f;
  }
}

}  // namespace

void SetFoliageSurroundings(FoliageSurroundings* surroundings) { gFoliageSurroundings = surroundings; }
FoliageSurroundings* TheFoliageSurroundings() { return gFoliageSurroundings; }

// ---------------------------------------------------------------------------
// BarrelEntity
// ---------------------------------------------------------------------------

BarrelEntity::BarrelEntity(const char* name) : DestructableEntity(name) {
  kindFlags |= EKF_BARREL;
  const ZVector downward{0.0f, -1.0f, 0.0f, 1.0f};
  // One downward rotation serves all splashes of this barrel; they are given its address, so it
  // has to outlive them.
  zQuaternionFromDirection(&down, &downward, 0.0f);
}

// The splash effects were given addresses inside the hole records and of the member down, so they
// are ended before those are destroyed.
BarrelEntity::~BarrelEntity() { ClearHoles(); }

// A class of another type counts as holding 0, which keeps TakeDamage from making holes.
float BarrelEntity::FullAmount() const {
  return ClassIs(m_class, texp_BarrelEntity::kInfo.typeId) ? static_cast<texp_BarrelEntity*>(m_class)->m_liquidAmount
                                                            : 0.0f;
}

void BarrelEntity::OnLoad(CTWorld* world, int pass) {
  DestructableEntity::OnLoad(world, pass);
  liquid = FullAmount();
}

// The base damage is not called, so a shot costs no health here and only may open a hole. The hit
// height becomes a fraction of the barrel: with low at 100 and height 80, a hit at 140 gives level
// 0.5, and it leaks only while more than half the liquid is left.
int32_t BarrelEntity::TakeDamage(float /*amount*/, int32_t /*damageKind*/, GameEntity* /*source*/) {
  const float low = transform.position.y, high = low + height;
  if (!lastHitValid || high <= low) return 0;
  const float level = (lastHitPoint.y - low) / (high - low);
  const float full = FullAmount();
  // A barrel without liquid never leaks.
  if (full > 0.0f && liquid / full > level) AddHole(level, lastHitPoint, lastHitNormal);
  return 0;
}

void BarrelEntity::AddHole(float level, const ZVector& point, const ZVector& normal) {
  // holeCount covers running holes only; one whose stream is dying away has already left the
  // count, so the list can hold more than five records.
  if (holeCount >= 5) return;
  // The list keeps its records in place: the splash follows its hole's point.
  Hole& h = holes.emplace_back();
  h.level = level;
  h.point = point;
  h.normal = normal;
  h.jet = HandleOf(startEffect("winegushsparks", point, normal, -1.0f));
  ZVector far = point, landingNormal{0, 1, 0, 1};
  // The strong jet finds where the stream lands. Only a landing within the 3 s limit gets a splash
  // and a looping voice; otherwise the hole has just its jet.
  if (findArcLanding(&far, &landingNormal, normal, 1.7f, 0.16f, 7.0f, 3.0f, this) > 0.0f) {
    // Lifts the splash 4 units clear of the surface it lands on.
    far.y += 4.0f;
    h.landed = 1;
    h.farPoint = h.splashPoint = far;
    if (ActiveEffectManager != nullptr)
      h.splash = HandleOf(
          ActiveEffectManager->StartEffect("winesplash", new CLinkedEffectTransform(&h.splashPoint, &down, nullptr), -1.0f));
    if (TheSoundFXManager != nullptr)
      h.voice = TheSoundFXManager->PlaySample3DByCrc(zkStringCRC("s_wineloop.wav"), &far, 1.0f, 0.0f, 1, 0, 800.0f);
  }
  h.nearPoint = point;
  // A weak jet of 20 units per second from the same hole gives the point close to the barrel that
  // the splash slides to once the stream stops. The result is not needed, since the position is
  // filled in either way.
  findArcLanding(&h.nearPoint, &landingNormal, normal, 0.2f, 0.16f, 7.0f, 3.0f, this);
  ++holeCount;
}

// Moves a hole from running (state 0) to dying away (state 1). The jet is swapped for two short
// closing effects, while splash and voice carry on until EndHole. Leaving holeCount here means the
// hole no longer drains liquid.
void BarrelEntity::StopGush(Hole& h) {
  if (ActiveEffectManager != nullptr) ActiveEffectManager->ShutdownEffect(h.jet);
  h.jet = EffectHandle{};
  const ZVector reversed{-h.normal.x, -h.normal.y, -h.normal.z, 1.0f};
  startEffect("winegushsparksend", h.point, h.normal, 2.0f);
  startEffect("redwinegushend", h.point, reversed, 2.5f);
  h.endAge = 0.0f;
  h.state = 1;
  --holeCount;
}

// Clears the handles and sets the voice to -1, meaning none, so a second call finds nothing left
// to stop. State 2 marks the record for removal, and holeCount is left to the callers.
void BarrelEntity::EndHole(Hole& h) {
  if (ActiveEffectManager != nullptr) {
    ActiveEffectManager->KillEffect(h.splash);
    ActiveEffectManager->KillEffect(h.jet);
  }
  h.splash = h.jet = EffectHandle{};
  if (h.voice != -1) zsStopVoice(h.voice);
  h.voice = -1;
  h.state = 2;
}

void BarrelEntity::Update() {
  DestructableEntity::Update();
  const float full = FullAmount();
  // Each running hole drains 0.4 a second, so three holes take 1.2.
  liquid -= float(holeCount) * FrameTime * 0.4f;
  const float fill = full > 0.0f ? liquid / full : 0.0f;
  for (Hole& h : holes) {
    // A hole runs dry once the liquid sinks below it, the highest first: with a full amount of 10,
    // a hole at level 0.5 stops when less than 5 is left.
    if (h.state == 0 && h.level > fill) {
      StopGush(h);
    } else if (h.state == 1) {
      h.endAge += FrameTime;
      if (h.endAge > 1.5f) {
        EndHole(h);
        continue;
      }
      // The splash slides back to the barrel as the stream dies away.
      const float t = h.endAge * 0.6666667f;
      h.splashPoint = ZVector{h.farPoint.x + (h.nearPoint.x - h.farPoint.x) * t,
                              h.farPoint.y + (h.nearPoint.y - h.farPoint.y) * t,
                              h.farPoint.z + (h.nearPoint.z - h.farPoint.z) * t, 1.0f};
    }
  }
  // Finished records are erased after the loop, so the loop never steps from a deleted one.
  holes.remove_if([](const Hole& h) { return h.state == 2; });
}

void BarrelEntity::ClearHoles() {
  for (Hole& h : holes) EndHole(h);
  holes.clear();
  // EndHole does not lower the count, and holes still running were part of it, so it is reset
  // here.
  holeCount = 0;
}

// Effects and voices stop with the sector, but liquid is kept, so a barrel that comes back holds
// what it had left.
void BarrelEntity::OnSectorDeactivated() {
  ClearHoles();
  DestructableEntity::OnSectorDeactivated();
}

// ---------------------------------------------------------------------------
// CanEntity
// ---------------------------------------------------------------------------

CanEntity::CanEntity(const char* name) : DestructableEntity(name) { kindFlags |= EKF_CAN; }

void CanEntity::OnLoad(CTWorld* world, int pass) {
  // Written into the property record ahead of the base load, so the record already holds 1 when
  // that runs.
  if (ClassIs(m_class, texp_DestructableEntity::kInfo.typeId)) static_cast<texp_DestructableEntity*>(m_class)->m_health = 1;
  DestructableEntity::OnLoad(world, pass);
}

void CanEntity::OnSectorActivated() {
  DestructableEntity::OnSectorActivated();
  if (m_instance != nullptr && m_instance->model != nullptr) {
    const ZActor* m = m_instance->model;
    // Half the larger horizontal extent, so the sphere covers the can's width whichever way it is
    // turned: 10 by 8 units gives 5.
    canRadius = std::max(std::fabs(m->maxX - m->minX), std::fabs(m->maxZ - m->minZ)) * 0.5f;
  }
  velocity = {0, 0, 0, 1};
  lastPosition = transform.position;
}

// A shot launches the can instead of costing it health. With neither a source nor a valid hit,
// origin and hit point coincide, and Launch sends it straight up.
int32_t CanEntity::TakeDamage(float /*amount*/, int32_t /*damageKind*/, GameEntity* source) {
  const ZVector origin = source != nullptr ? source->transform.position : transform.position;
  Launch(origin, lastHitValid ? lastHitPoint : transform.position, lastHitValid != 0);
  return 0;
}

void CanEntity::Launch(const ZVector& origin, const ZVector& hitPoint, bool withHit) {
  const float r = random01();
  // From 1000 to 1200 units per second for a direct hit, and up to 1600 without one.
  const float speed = 1000.0f + r * (withHit ? 200.0f : 600.0f);
  ZVector d{hitPoint.x - origin.x, hitPoint.y - origin.y, hitPoint.z - origin.z, 0.0f};
  float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (len > 0.0f) d.x /= len, d.y /= len, d.z /= len;
  // The vertical aim is replaced after the first normalisation, so a level shot leaves at about 6
  // degrees whatever its slope was. It also keeps the length above zero for the division that
  // follows.
  d.y = 0.1f;
  len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  d.x /= len, d.y /= len, d.z /= len;
  velocity = {d.x * speed, d.y * speed, d.z * speed, 1.0f};
  flying = 1;
  spin = 1.0f + r;
}

void CanEntity::UpdateFlight(float dt) {
  const ZVector old = transform.position;
  velocity.y -= dt * 800.0f;
  const ZVector move{dt * velocity.x, dt * velocity.y, dt * velocity.z, 0.0f};
  ZVector next{old.x + move.x, old.y + move.y, old.z + move.z, 1.0f};
  // The can itself, a sphere of its radius, swept along its way: what it
  // meets first it bounces off, a little slower, and it sits on what it
  // touches rather than sinking into it (a ray from its middle let it sink
  // to its middle and pop back up, never coming to rest).
  const ZShapeSphere sphere{old, canRadius};
  WorldHit hits[30];
  const int32_t n = SweepVolumeThroughWorld(old, move, canRadius, &sphere, ZBODYTYPE_SPHERE,
                                            COLLIDE_LANDSCAPE | COLLIDE_PROPS, 0, 30, hits,
                                            CollidableOf(this), 5);
  for (int32_t i = 0; i < n; ++i) {
    const ZVector& c = hits[i].contact.point;
    const ZVector& nn = hits[i].contact.normal;
    const float p = velocity.x * nn.x + velocity.y * nn.y + velocity.z * nn.z;
    // Only a velocity pointing into the surface is turned. The factor 1.1 cancels that part and
    // gives a tenth back: falling at 500 onto a flat floor leaves 50 upwards, then 47.5 after the
    // slowing below.
    if (p < 0.0f) velocity = {velocity.x - 1.1f * p * nn.x, velocity.y - 1.1f * p * nn.y, velocity.z - 1.1f * p * nn.z, 1.0f};
    // Half a unit of clearance beyond the radius keeps the next sweep from starting in contact.
    next = {c.x + (canRadius + 0.5f) * nn.x, c.y + (canRadius + 0.5f) * nn.y, c.z + (canRadius + 0.5f) * nn.z, 1.0f};
    velocity.x *= 0.95f, velocity.y *= 0.95f, velocity.z *= 0.95f;
    const float dx = next.x - old.x, dy = next.y - old.y, dz = next.z - old.z;
    // At rest when the can has barely left its old place and hardly moves sideways. The vertical
    // speed is left out because gravity adds to it every frame.
    if (dx * dx + dy * dy + dz * dz < 1.0f && velocity.x * velocity.x + velocity.z * velocity.z < 1.0f) {
      velocity = {0, 0, 0, 1}, flying = 0;
      break;
    }
  }
  // Rolling about the horizontal axis across the way it moved.
  const float dx = next.x - old.x, dz = next.z - old.z;
  const float s = std::sqrt(dx * dx + dz * dz);
  if (s > 0.0f && canRadius > 0.0f) {
    // The angle is the distance over the diameter, times spin. With radius 5 and 10 units moved,
    // spin 1 turns it 1 radian and spin 2 gives the 2 radians of true rolling.
    ZVector aa{-dz / s, 0.0f, dx / s, s / (2.0f * canRadius) * spin};
    ZQuaternion turn, out;
    zQuaternionFromAxisAngle(&turn, &aa);
    zQuaternionMultiply(&out, &transform.rotation, &turn);
    zQuaternionNormalise(&transform.rotation, &out);
  }
  velocity.x *= 0.999f, velocity.y *= 0.999f, velocity.z *= 0.999f;
  // Ends the flight of a can that has dropped out of the world.
  if (next.y < -5000.0f) flying = 0;
  SetPosition(next);
  lastPosition = old;
}

void CanEntity::Update() {
  if (flying) UpdateFlight(FrameTime);
  DestructableEntity::Update();
}

// ---------------------------------------------------------------------------
// PaintingEntity
// ---------------------------------------------------------------------------

PaintingEntity::PaintingEntity(const char* name) : DestructableEntity(name) { kindFlags |= EKF_PAINTING; }

// Gathers the modes whose bits are set and picks one by remainder: bits 5 allow modes 0 and 2, and
// a random value of 3 takes index 1, so mode 2. No bits set gives PAINTING_NONE.
int32_t PaintingEntity::PickMode(uint32_t allowedBits, int32_t randomValue) {
  int32_t modes[3];
  int32_t count = 0;
  for (int32_t m = 0; m < 3; ++m)
    if (allowedBits & (1u << m)) modes[count++] = m;
  if (count == 0) return PAINTING_NONE;
  return modes[(randomValue < 0 ? -randomValue : randomValue) % count];
}

int32_t PaintingEntity::TakeDamage(float amount, int32_t damageKind, GameEntity* source) {
  // The health is read before the base call so that only the hit that brings it to zero starts the
  // fall; state 0 means still hanging.
  const bool wasAlive = health > 0.0f;
  const int32_t result = DestructableEntity::TakeDamage(amount, damageKind, source);
  if (wasAlive && health <= 0.0f && state == 0) StartFall();
  return result;
}

// Prepares the motion that Update plays: state 1 moves, 2 settles, 3 is finished. Both falls are
// blended from a start to an end pose, while the swing is simulated about a pivot and sets no end
// pose.
void PaintingEntity::StartFall() {
  const uint32_t bits =
      ClassIs(m_class, texp_PaintingEntity::kInfo.typeId) ? static_cast<texp_PaintingEntity*>(m_class)->m_bitsPaintingEntity1 : 0;
  mode = PickMode(bits & 7u, zRandom());
  // Allowed to do nothing: it stays where it hangs.
  if (mode == PAINTING_NONE) {
    state = 3;
    return;
  }
  const float r = random01();
  startPosition = transform.position;
  startRotation = transform.rotation;
  float duration = 0.5f;
  ZVector local{0, 0, 0, 1};
  if (mode == PAINTING_FALL_FORWARD || mode == PAINTING_FALL_DOWN) {
    ZQuaternion tilt;
    if (mode == PAINTING_FALL_FORWARD) {
      const float h = r * 10.0f + 5.0f;
      // The lean matches the distance the painting comes out: 10 units for a height of 100 tilts
      // it about 5.7 degrees. The lower bound of 1 avoids dividing by zero.
      zQuaternionFromAnglesXYZ(&tilt, -std::atan(h / std::max(heightOfModel, 1.0f)), 0.0f, 0.0f);
      local = {0.0f, 0.0f, -h, 1.0f};
      duration = r * 0.15f + 0.3f;
    } else {
      // Tips the painting a quarter turn to lie flat, twisted by up to 40 degrees either way.
      zQuaternionFromAnglesXYZ(&tilt, 1.5707964f, 0.0f, r * 1.3962634f - 0.6981317f);
      local = {0.0f, 0.0f, -(r * 40.0f + 20.0f), 1.0f};
      duration = r * 0.25f + 0.5f;
    }
    zQuaternionMultiply(&endRotation, &tilt, &startRotation);
    zQuaternionRotateVector(&startRotation, &local);
    endPosition = {startPosition.x + local.x, startPosition.y + local.y, startPosition.z + local.z, 1.0f};
    // Looks for a surface up to 800 units below the end point; with none, the painting ends at its
    // starting height.
    WorldRay ray{endPosition, ZVector{0.0f, -800.0f, 0.0f, 0.0f}};
    WorldHit hit[1];
    endPosition.y = RayCastWorld(&ray, COLLIDE_LANDSCAPE | COLLIDE_PROPS, 0, 1, hit, CollidableOf(this)) > 0
                        ? hit[0].contact.point.y
                        : startPosition.y;
  } else {
    // The pivot lies within a fifth of the width either side of the origin, and 60 to 80 percent
    // of the model's height above it.
    local = {r * 0.4f * width - 0.2f * width, (r * 0.25f + 0.75f) * 0.8f * heightOfModel, 0.0f, 1.0f};
    pivotLocal = local;
    zQuaternionRotateVector(&startRotation, &local);
    pivot = {startPosition.x + local.x, startPosition.y + local.y, startPosition.z + local.z, 1.0f};
    // A push to swing from.
    spinRates[2] = (r - 0.5f) * 0.2f;
  }
  for (int i = 0; i < 3; ++i) angles[i] = 0.0f;
  progress = 0.0f;
  // Progress per unit of frame factor, of which 60 make a second: a duration of 0.5 s gives 1/30,
  // reaching 1 after 30 units.
  progressRate = 1.0f / (duration * 60.0f);
  state = 1;
}

void PaintingEntity::StartSettle() {
  for (int i = 0; i < 3; ++i) angles[i] = spinRates[i] = 0.0f;
  const float r = random01();
  if (mode == PAINTING_FALL_FORWARD) {
    // A wobble of 5 to 15 degrees about x after leaning; the flat fall below gets 3 to 4 degrees
    // about z, in a random direction.
    spinRates[0] = r * 0.17453292f + 0.08726646f;
    play3D("s_pictureslap.wav", transform.position, 4000.0f);
  } else if (mode == PAINTING_FALL_DOWN) {
    spinRates[2] = (r * 0.017453292f + 0.05235988f) * (zRandom() & 1 ? 1.0f : -1.0f);
    play3D("s_picturethud.wav", transform.position, 4000.0f);
  }
  for (float& s : spinRates) s = -s;
  state = 2;
}

void PaintingEntity::Update() {
  const float f = FrameFactor;
  if (state == 1) {
    if (mode == PAINTING_SWING) {
      // Pushed back towards hanging straight, losing a little each frame.
      const float diff = -angles[2];
      // The pull grows with the angle, like a pendulum's, and reaches its full strength at half a
      // turn.
      spinRates[2] += (diff >= 0 ? 1.0f : -1.0f) * f * 0.0261799f * std::min(std::fabs(diff) / 3.1415927f, 1.0f);
      for (int i = 0; i < 3; ++i) angles[i] += f * spinRates[i];
      spinRates[2] *= 1.0f - f * 0.05f;
      ZQuaternion swing, out;
      zQuaternionFromAnglesXYZ(&swing, angles[0], angles[1], angles[2]);
      zQuaternionMultiply(&out, &swing, &startRotation);
      transform.rotation = out;
      // It turns about the nail, not about its own origin.
      ZVector arm = pivotLocal;
      zQuaternionRotateVector(&transform.rotation, &arm);
      transform.position = {pivot.x - arm.x, pivot.y - arm.y, pivot.z - arm.z, 1.0f};
      // The swing ends only when both rate and angle are tiny, since the rate alone also passes
      // through zero at each turning point.
      if (std::fabs(spinRates[2]) < 1.74533e-05f && std::fabs(angles[2]) < 0.00174533f) state = 2;
    } else {
      progress = std::min(progress + f * progressRate, 1.0f);
      // The exponent is about 2.36, chosen so that progress 0.6 gives 0.3: the painting starts
      // slowly and speeds up as it falls.
      const float e = std::pow(progress, std::log(0.3f) / std::log(0.6f));
      transform.position = {startPosition.x + (endPosition.x - startPosition.x) * e,
                            startPosition.y + (endPosition.y - startPosition.y) * e,
                            startPosition.z + (endPosition.z - startPosition.z) * e, 1.0f};
      zQuaternionSlerp(&transform.rotation, &startRotation, &endRotation, e);
      if (progress >= 1.0f) StartSettle();
    }
  } else if (state == 2) {
    if (mode == PAINTING_SWING) {
      state = 3;
    } else {
      bool still = true;
      for (int i = 0; i < 3; ++i) {
        spinRates[i] *= 0.6f / f;
        angles[i] += f * spinRates[i];
        angles[i] *= 0.6f / f;
        still = still && std::fabs(angles[i]) <= 0.000174533f;
      }
      ZQuaternion wobble, out;
      zQuaternionFromAnglesXYZ(&wobble, angles[0], angles[1], angles[2]);
      // The wobble is laid over endRotation, so zero angles give exactly the landed pose.
      zQuaternionMultiply(&out, &wobble, &endRotation);
      transform.rotation = out;
      if (still) state = 3;
    }
  }
  DestructableEntity::Update();
}

void PaintingEntity::OnSectorDeactivated() {
  // A painting that streams out while falling lands.
  if (state == 1 && mode != PAINTING_SWING) {
    // A swinging painting is left out because StartFall sets no end pose for it.
    state = 2;
    transform.position = endPosition;
    transform.rotation = endRotation;
  }
  DestructableEntity::OnSectorDeactivated();
}

void PaintingEntity::OnSectorActivated() {
  DestructableEntity::OnSectorActivated();
  if (m_instance != nullptr && m_instance->model != nullptr) {
    width = m_instance->model->maxX - m_instance->model->minX;
    heightOfModel = m_instance->model->maxY - m_instance->model->minY;
  }
}

// ---------------------------------------------------------------------------
// LandscapeEntity
// ---------------------------------------------------------------------------

LandscapeEntity::LandscapeEntity(const char* name) : DestructableEntity(name) {
  kindFlags |= EKF_LANDSCAPE;
  // The ground kind of the queries (scorches lie only on it).
  categoryMask = COLLIDE_LANDSCAPE;
  // A random start in the cycle keeps neighbouring plants from swaying in step.
  phase = random01() * 6.2831855f;
}

void LandscapeEntity::OnLoad(CTWorld* world, int pass) {
  if (ClassIs(m_class, texp_LandscapeEntity::kInfo.typeId)) {
    const auto* c = static_cast<texp_LandscapeEntity*>(m_class);
    alphaSorted = c->m_alphaSortMe;
    wobble = c->m_wobbleMe;
    // The level gives degrees; the sway works in radians.
    amplitude = c->m_wobbleAmount * 0.017453292f;
    offset = c->m_wobbleOffsetX * 0.017453292f;
  }
  DestructableEntity::OnLoad(world, pass);
  // Update builds every frame's rotation from this pose, so the sway never adds up into a drift.
  restRotation = transform.rotation;
}

void LandscapeEntity::Update() {
  if (wobble) {
    int32_t index = 0;
    FoliageSurroundings* surroundings = gFoliageSurroundings;
    GameEntity* hero = surroundings != nullptr ? surroundings->ControlledHero(&index) : nullptr;
    // The index picks one of the two shared timers, so anything outside 0 and 1 is ignored.
    if (hero != nullptr && index >= 0 && index < 2) {
      const float dx = hero->transform.position.x - transform.position.x;
      const float dy = hero->transform.position.y - transform.position.y;
      const float dz = hero->transform.position.z - transform.position.z;
      if (dx * dx + dy * dy + dz * dz < 125.0f * 125.0f) {
        rustleTimer[index] -= FrameTime;
        const float speed = surroundings->HeroSpeed(hero);
        if (speed > 0.1f) {
          // A moving hero pushes the sway ahead faster, the more so the quicker he moves.
          phase += random01() * 2.0f * speed * FrameTime;
          if (rustleTimer[index] <= 0.0f) {
            rustleTimer[index] = 2.0f;
            play3D("s_rustle.wav", transform.position, 4000.0f, random01() * 0.3f + 0.9f);
          }
        }
      }
    }
    // With an offset the plant leans about x and sways around that lean: 2 degrees of amplitude
    // and 5 of offset range from 3 to 7. Without one the quickest sway is about y. The differing
    // rates keep the three axes from repeating together.
    const float x = offset != 0.0f ? std::sin(phase) * amplitude + offset : std::sin(0.7f * phase) * amplitude;
    const float y = offset != 0.0f ? std::sin(0.25f * phase) * amplitude : std::sin(phase) * amplitude;
    const float z = offset != 0.0f ? std::sin(0.2f * phase) * amplitude : std::sin(0.6f * phase) * amplitude;
    ZMatrix m;
    zMatrixRotationZXY(&m, x, y, z);
    ZQuaternion sway, out;
    zMatrixToQuaternion(&sway, &m);
    zQuaternionMultiply(&out, &sway, &restRotation);
    transform.rotation = out;
    phase += FrameTime;
  }
  DestructableEntity::Update();
}

// Called from the sorted list to draw both passes at once. The base versions are named outright,
// as this class's Render would only queue the plant again and its RenderPass3 would draw nothing.
void LandscapeEntity::DrawSorted(GameEntity* entity) {
  auto* self = static_cast<LandscapeEntity*>(entity);
  self->DestructableEntity::Render();
  self->DestructableEntity::RenderPass3();
}

void LandscapeEntity::Render() {
  // Foliage seen through is drawn blended after the world, farthest first.
  if (!alphaSorted) DestructableEntity::Render();
  else if (TheDepthSortedDrawList != nullptr) TheDepthSortedDrawList->Add(this, nullptr, &DrawSorted);
}

void LandscapeEntity::RenderPass3() {
  if (!alphaSorted) DestructableEntity::RenderPass3();
}

// ---------------------------------------------------------------------------
// TrafficLightEntity
// ---------------------------------------------------------------------------

TrafficLightEntity::TrafficLightEntity(const char* name) : ExplodableEntity(name) {}

void TrafficLightEntity::OnLoad(CTWorld* world, int pass) {
  ExplodableEntity::OnLoad(world, pass);
  ZVector direction;
  zQuaternionToDirection(&direction, &transform.rotation, nullptr);
  ZQuaternion quarter;
  // The glow point lies 300 units along the facing direction turned a quarter about y. It is
  // worked out once, after the base load, and does not follow later movement.
  zQuaternionRotationY(&quarter, -1.5707964f);
  zQuaternionRotateVector(&quarter, &direction);
  glowPoint = {transform.position.x + 300.0f * direction.x, transform.position.y + 300.0f * direction.y,
               transform.position.z + 300.0f * direction.z, 1.0f};
}

// Maps the cycle to a state: 0.3 gives 2, 0.47 gives 1, 0.7 gives 0 and 0.95 gives 1 again. The
// short stretches between the two long ones fall through to 1.
int32_t TrafficLightEntity::LightStateAt(float p) {
  if (p < 0.444f) return 2;
  if (p >= 0.499f && p < 0.944f) return 0;
  return 1;
}

int32_t TrafficLightEntity::GetLightState() const {
  float progress = 0.0f;
  const ZAnimSegment* segment = nullptr;
  if (m_instance != nullptr && m_instance->model != nullptr &&
      zaGetNodeCurrentAnimation(m_instance, nullptr, 1, &segment) != 0 && segment != nullptr) {
    const int32_t first = segment->start, last = segment->end;
    const int32_t now = zaGetNodeAnimationFrame(m_instance, nullptr);
    // A segment from frame 10 to 110 at frame 60 gives 0.5, so state 0. An empty segment would
    // divide by zero, so it keeps progress 0 and reports state 2, as does a light without a model
    // or animation.
    if (last > first) progress = float(now - first) / float(last - first);
  }
  return LightStateAt(progress);
}

// The minigun boss's bouncing grenade; see tamskgrenade.h.
#include "game/ai/tamskgrenade.h"

#include <cmath>

#include "engine/actor/zactor.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/audio/soundfxmanager.h"
#include "game/characters/explosionsystem.h"
#include "game/shell/gamesettings.h"

namespace {

// Flies a grenade by hand-made ballistics, without the physics or weapon code. The owner calls
// Throw once with newThrow set and then Update every frame; on ground contact Update calls Throw
// again for the next, slower hop. When the bounces are used up, landed is set, the fuse runs down
// and Explode is called. active gates both Update and Render, and every use of the instance allows
// for a missing model. Speeds are in units per 1/60 s, so Update scales them by FrameTime * 60.
constexpr int32_t kSampleGrenadeExplosion = 88;  // "s_ge_grenadeexplosion"
constexpr int32_t kSampleGrenadeBounce = 89;     // "s_ge_grenadebounce"
constexpr float kSpinX = 0.034906585f;            // 2 degrees a frame
constexpr float kSpinZ = -0.06981317f;            // -4 degrees a frame

// A uniform draw in [0, 1) from the engine's one generator.
float unitDraw() { return float(zRandom()) * (1.0f / 32768.0f); }

void play3D(int32_t sample, ZVector* at, float range) {
  if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySample3D(sample, at, 1.0f, 0.0f, 0, 0, range);
}

}  // namespace

CThrownGrenade::CThrownGrenade() {
  model = reinterpret_cast<ZActor*>(zLoadResource(nullptr, "grenade.obe", ZRESOURCETYPE_ACTR, ZRESOURCE_GROUP_NONE));
  if (model == nullptr) {
    zkPrintf("CThrownGrenade: *** WARNING *** no model \"grenade.obe\"; the grenade is not drawn\n");
    return;
  }
  instance = zaCreateActorInstance(nullptr, model, 1, __FILE__, __LINE__);
  if (instance != nullptr) instance->orientation = ZQuaternion{0, 0, 0, 1};
}

CThrownGrenade::~CThrownGrenade() {
  if (instance != nullptr) zaDeleteActorInstance(instance);
  instance = nullptr;
}

void CThrownGrenade::Throw(GameEntity* by, const ZVector* from, const ZVector* to, bool newThrow, int32_t bounces,
                           bool own) {
  thrower = by;
  ownPosition = own ? 1 : 0;
  if (newThrow) {
    speed = kThrowSpeed;
    bounceCount = 0;
    position = *from;
    maxBounces = bounces;
  } else {
    // A bounce keeps position, bounceCount and maxBounces; its bounces argument is not used. From
    // 20 the speed falls to 17, 14, 11, or to 16, 12, 8 for a throw at the own feet.
    speed -= ownPosition ? kOwnBounceSlowdown : kBounceSlowdown;
  }
  const ZVector d{to->x - from->x, to->y - from->y, to->z - from->z, 0.0f};
  zVectorSetLength(&velocity, &d, speed);
  velocity.w = 0.0f;
  active = 1.0f;
  // Added after the length is set, or it would be scaled away. At speed 20 the lift fits the
  // distance: 800 units take 40 steps, and a lift of 10 against a gravity of 0.5 also comes down
  // after 40.
  velocity.y += std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) * kLobPerUnit;
  target = *to;
  // Every bounce refills the fuse, but Update counts it down only after landing.
  fuse = kFuse;
  landed = 0;
}

void CThrownGrenade::Update() {
  if (active == 0.0f) return;
  if (!landed) {
    // 1 at 60 frames a second, 2 at 30.
    const float step = FrameTime * 60.0f;
    previousPosition = position;
    position.x += velocity.x * step;
    position.y += velocity.y * step;
    position.z += velocity.z * step;
    velocity.y -= kGravity * step;
    if (instance != nullptr) {
      ZQuaternion spinX, spinZ, q;
      zQuaternionFromAnglesXYZ(&spinX, kSpinX, 0.0f, 0.0f);
      zQuaternionFromAnglesXYZ(&spinZ, 0.0f, 0.0f, kSpinZ);
      zQuaternionMultiply(&q, &instance->orientation, &spinX);
      zQuaternionMultiply(&instance->orientation, &q, &spinZ);
      instance->position = position;
    }
    if (position.y < target.y + kGroundMargin) {
      // A bounce: on along the flat direction of travel, 150 units and a
      // little more each time. The direction is made flat before it is made
      // unit, so that a steep fall still carries the grenade the full distance.
      ZVector travel{position.x - previousPosition.x, 0.0f, position.z - previousPosition.z, 0.0f};
      const float length = std::sqrt(travel.x * travel.x + travel.z * travel.z);
      if (length > 0.0f) travel.x /= length, travel.z /= length;
      const float ahead = kBounceDistance + std::fmod(unitDraw(), 300.0f);
      const ZVector next{position.x + travel.x * ahead, target.y, position.z + travel.z * ahead, 1.0f};
      // Lifts the grenade off the ground margin; left below it, the next frame could count as
      // another contact.
      position.y += kBounceLift;
      if (instance != nullptr) instance->position.y += kBounceLift;
      play3D(kSampleGrenadeBounce, &position, 4000.0f);
      // With maxBounces 3, contacts one to three bounce and the fourth lands. With 0 the first
      // contact lands.
      if (bounceCount >= maxBounces) {
        landed = 1;
      } else {
        ++bounceCount;
        const ZVector from = instance != nullptr ? instance->position : position;
        Throw(nullptr, &from, &next, false, bounceCount, ownPosition != 0);
      }
    }
    return;
  }
  fuse -= FrameTime;
  if (fuse > 0.0f) return;
  // Cleared before the explosion, so later updates and draws return at once and it goes off a
  // single time.
  active = 0.0f;
  Explode(thrower, zkStringCRC("explosion01"), position, 500.0f, 50, 1.2f);
  play3D(kSampleGrenadeExplosion, &position, 8000.0f);
}

// Draws nothing once the grenade has exploded. The pushed projection mode must be popped again
// before returning.
void CThrownGrenade::Render() {
  if (active == 0.0f || instance == nullptr) return;
  zdPushProjectionMode(1);
  zdSetWorldMatrixIdentity();
  zaUpdateActorInstance(instance, 7);
  zaDrawActorInstance(instance, 7, 4);
  zdPopProjectionMode();
}

// CThrownGrenade: the bouncing hand grenade of the minigun boss. It is not a
// projectile of the weapon system but a small object of its own: thrown on a
// lob, it bounces three to five times, each time slower and a fixed distance
// further along its way, lies still for its fuse and then explodes through
// the explosion system. The boss's request object owns one and throws it
// again for every grenade, so only one of his is ever in the world; it
// updates the grenade from its own update and draws it from its own render.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

class GameEntity;
struct ZActor;
struct ZActorInstance;

class CThrownGrenade {
 public:
  static constexpr float kThrowSpeed = 20.0f;         // units per 1/60 s
  static constexpr float kBounceSlowdown = 3.0f;      // per bounce
  static constexpr float kOwnBounceSlowdown = 4.0f;   // per bounce, thrown at the boss's own feet
  static constexpr float kLobPerUnit = 0.0125f;       // upward speed per unit of throw distance
  static constexpr float kGravity = 0.5f;             // per 1/60 s, per 1/60 s
  static constexpr float kFuse = 1.2f;                // seconds after the last ground contact
  static constexpr float kBounceDistance = 150.0f;    // the next target ahead of a bounce
  static constexpr float kGroundMargin = 5.0f;        // a bounce below the target's height + this
  static constexpr float kBounceLift = 10.0f;

  // Loads "grenade.obe" and makes its instance (null without the model: the
  // grenade then flies and explodes unseen).
  CThrownGrenade();
  CThrownGrenade(const CThrownGrenade&) = delete;
  CThrownGrenade& operator=(const CThrownGrenade&) = delete;
  virtual ~CThrownGrenade();

  // A new throw restarts the grenade from `from` with `bounces` bounces to
  // come; a bounce (newThrow false) keeps the count and slows it down.
  // thrower may be null; ownPosition: thrown at the thrower's own feet.
  void Throw(GameEntity* thrower, const ZVector* from, const ZVector* to, bool newThrow, int32_t bounces,
             bool ownPosition);
  // One frame (the frame time in seconds, scaled), only while active.
  void Update();
  void Render();

  GameEntity* thrower = nullptr;
  ZActor* model = nullptr;
  ZActorInstance* instance = nullptr;
  ZVector position{0, 0, 0, 1};
  ZVector velocity{0, 0, 0, 0};
  ZVector target{0, 0, 0, 1};
  ZVector previousPosition{0, 0, 0, 1};
  int32_t bounceCount = 0;
  int32_t maxBounces = 0;
  float active = 0.0f;
  float fuse = 0.0f;
  int32_t landed = 0;
  float speed = 0.0f;
  uint8_t ownPosition = 0;
};

/*
 * Runs a shooting-range target that slides along routes, waits, turns, sways on its pole, takes
 * hits by zone and leaves. Reset makes it ready, Deploy sends it out or hides it, and Step then
 * drives its state on each update, with ArriveOrWalk and NextRouteStep working through the route
 * table kept by its TargetRange. Shots arrive through TakeShot and mostly leave flags such as
 * `hitFlag` and `edgeOnState` for the next Step to act on. Without a manager the target has no
 * points or routes to follow.
 */
#include "game/entities/targetentity.h"

#include <algorithm>
#include <cmath>

#include "engine/actor/zactor.h"
#include "engine/display/renderstate.h"
#include "engine/display/texture.h"
#include "engine/display/view.h"
#include "game/shell/resources.h"
#include "engine/kernel/zkernel.h"
#include "game/audio/soundfxmanager.h"
#include "game/shell/gamesettings.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldsector.h"

namespace {
// While this is null, no shot counts as locked on or as fired from cover.
TargetSurroundings* gTargetSurroundings = nullptr;
}  // namespace

void SetTargetSurroundings(TargetSurroundings* surroundings) { gTargetSurroundings = surroundings; }
TargetRange* TheTargetRange = nullptr;

namespace {

constexpr float kPi = 3.1415927f;

float length(const ZVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// v set to the length given (zero stays zero); w kept.
ZVector withLength(const ZVector& v, float len) {
  // The test avoids a division by zero. A negative length reverses the vector, which Sway uses for
  // its drag.
  const float l = length(v);
  if (l <= 0.0f) return ZVector{0, 0, 0, v.w};
  return ZVector{v.x * len / l, v.y * len / l, v.z * len / l, v.w};
}

texp_TargetEntity* targetClass(CTEntityClass* c) {
  if (!ClassIs(c, texp_TargetEntity::kInfo.typeId)) return nullptr;
  return static_cast<texp_TargetEntity*>(c);
}

}  // namespace

TargetEntity::TargetEntity(const char* name) : ShatterEntity(name) { kindFlags |= kTargetKind; }

// Gives null without a manager or for an index outside its points, so callers must test the
// result.
const ZVector* TargetEntity::Point(int32_t index) const {
  if (manager == nullptr || index < 0 || size_t(index) >= manager->points.size()) return nullptr;
  return &manager->points[size_t(index)];
}

// Health is kept twice, in the class block and in the entity. Damage reads the class's value when
// there is one, so both start at 10 here and in Reset.
void TargetEntity::OnLoad(CTWorld* world, int pass) {
  ShatterEntity::OnLoad(world, pass);
  texp_TargetEntity* c = targetClass(m_class);
  if (c != nullptr) {
    c->m_health = 10;
    type = c->m_type;
    manager = dynamic_cast<TargetRange*>(c->m_targetManager.node);
  }
  health = maxHealth = 10.0f;
  if (manager != nullptr) manager->AddTarget(this);
  lagVelocity = ZVector{0, 0, 0, 1};
  lagPoint = ZVector{transform.position.x, transform.position.y - kPole, transform.position.z, 1.0f};
}

// Brings back a target that was shot or hidden. It ends up IDLE, a state in which Step does not
// walk it, so a Deploy has to follow. A nonzero facing starts it half a turn round.
void TargetEntity::Reset(int32_t facing, int32_t newRole) {
  role = newRole;
  if (texp_TargetEntity* c = targetClass(m_class)) c->m_health = 10;
  health = 10.0f;
  FreePieces();
  shatterState = INTACT;
  modelHidden = 0;
  // Undoes what Deploy does for route 0, which takes the target out of the sector's collision
  // lists.
  if (!(collisionFlags & CF_COLLIDABLE)) {
    collisionFlags |= CF_COLLIDABLE | CF_RAYTEST;
    if (sector != nullptr) {
      sector->collision.collidable.AddUnique(this);
      sector->collision.rayTest.AddUnique(this);
    }
  }
  destroyed = 0;
  state = IDLE;
  for (TargetHitSpot& s : hitSpots) s = TargetHitSpot{};
  hitSpotIndex = 0;
  turnAngle = facing ? kPi : 0.0f;
  edgeOnState = lockedHit = hitFlag = done = 0;
}

// Route 0 hides the target. Any other route is looked up, the end of its first segment to start
// from is chosen, and the target is put there. The state becomes MOVING, so a caller that wants an
// exit state must set it after this call.
void TargetEntity::Deploy(int32_t route, int32_t fromWhereItIs) {
  if (route == 0) {
    state = HIDDEN;
    if (collisionFlags & CF_COLLIDABLE) {
      collisionFlags &= ~uint32_t(CF_COLLIDABLE);
      if (sector != nullptr) {
        sector->collision.collidable.Remove(this);
        sector->collision.rayTest.Remove(this);
      }
    }
    modelHidden = 1;
    return;
  }
  if (manager == nullptr) return;
  const auto found = manager->routes.find(route);
  if (found == manager->routes.end()) zkPrintf("TargetEntity::Deploy: no route %d\n", route);
  routeId = route;
  routeStep = 0;
  if (found == manager->routes.end() || found->second[0] < 0 ||
      size_t(found->second[0]) >= manager->segments.size()) {
    // A route with nothing to walk (the table leaves a few empty) is over as
    // soon as it starts: the target stays at the point it stands at and
    // finishes there on its next step. The moving sound starts as for any
    // route, since the finish stops it again.
    state = MOVING;
    manager->StartMoveSound();
    return;
  }
  const std::array<int16_t, 12>& r = found->second;
  const int32_t a = manager->segments[size_t(r[0])][0], b = manager->segments[size_t(r[0])][1];
  int32_t s = a, t = b;
  if (fromWhereItIs) {
    // The target sets out from the point it stands at: when that is not `a`, it is taken to be
    // `b`.
    if (targetPoint != a) s = b, t = a;
  } else if (r[1] >= 0 && r[1] <= 99 && size_t(r[1]) < manager->segments.size()) {
    const auto& second = manager->segments[size_t(r[1])];
    // The first segment must end where the second begins. With {3, 4} followed by {3, 7} the
    // shared point is 3, so the target starts at 4 and walks to 3.
    if (second[0] == a || second[1] == a) s = b, t = a;
  } else {
    const int16_t first = r[0];
    if (first == 5 || first == 11 || first == 17 || first == 23 || first == 29) s = b, t = a;
  }
  if (const ZVector* start = Point(s)) {
    transform.position.x = start->x;
    transform.position.z = start->z;
  }
  targetPoint = t;
  // The jump to the start must not count as movement, so the pole is set straight and its velocity
  // cleared.
  lagPoint = ZVector{transform.position.x, transform.position.y - kPole, transform.position.z, 1.0f};
  lagVelocity = ZVector{0, 0, 0, 1};
  state = MOVING;
  manager->StartMoveSound();
}

// Takes the next entry of the route: 0 to 99 is a segment to walk, 201 a half turn, 202 a full
// turn, and other values from 100 up wait for the entry less 100, so 103 waits for 3. An entry of
// -1, or the end of the 12, finishes the route, and the state held until then decides what
// follows.
void TargetEntity::NextRouteStep() {
  ++routeStep;
  const auto found = manager != nullptr ? manager->routes.find(routeId) : std::map<int32_t, std::array<int16_t, 12>>::iterator{};
  const bool known = manager != nullptr && found != manager->routes.end();
  const int16_t entry = known && routeStep < 12 ? found->second[size_t(routeStep)] : int16_t(-1);
  if (routeStep < 12 && entry != -1) {
    if (entry >= 0 && entry <= 99) {
      if (size_t(entry) < manager->segments.size()) {
        const auto& seg = manager->segments[size_t(entry)];
        // Segments can be walked either way: from point 4, segment {3, 4} leads to 3 and {4, 9}
        // leads to 9.
        targetPoint = seg[0] == targetPoint ? seg[1] : seg[0];
      }
      return;
    }
    if (entry == 202) state = FULL_TURN;
    else if (entry == 201) state = HALF_TURN;
    else if (entry >= 100) {
      state = WAITING;
      // For entry 200 Step does not count the time down; the target waits until the flag is
      // cleared.
      waitForManager = entry == 200;
      waitTime = float(entry - 100);
    }
    return;
  }
  // A fast exit goes on to a delay, and a leaving target hides. Otherwise role 0 waits at the end
  // for a hit, while other roles stand for a limited time.
  if (state == EXITING_FAST) {
    exitDelay = 3.0f;
    state = EXIT_DELAY;
  } else if (state == LEAVING) {
    Deploy(0, 0);
  } else {
    state = role == 0 ? AT_ROUTE_END : STANDING;
  }
  if (manager != nullptr) manager->StopMoveSound();
  if (TheSoundFXManager != nullptr) {
    ZVector at = transform.position;
    at.w = 1.0f;
    TheSoundFXManager->PlaySample3DByCrc(zkStringCRC("s_targetstop.wav"), &at, 1.0f, 0.0f, 0, 0, 4000.0f);
  }
}

// Only sets moveDelta; Step applies it after Sway has used it. At 300 a step of 1/60 covers 5
// units: a target 8 away moves 5, then exactly the 3 that remain, and reads its next entry.
void TargetEntity::ArriveOrWalk(float dt) {
  const ZVector* p = Point(targetPoint);
  if (p == nullptr) return;
  ZVector t = *p;
  if (state == EXITING_FAST || state == LEAVING) {
    const int32_t r = routeId;
    // On these exit routes the target heads for a place 20 units from the route's point along z.
    if ((r >= 205 && r <= 208) || (r >= 215 && r <= 218) || r == 266 || r == 268) t.z -= 20.0f;
    else if ((r >= 211 && r <= 214) || r == 267) t.z += 20.0f;
  }
  const float speed = (state == EXITING_FAST ? 600.0f : 300.0f) * dt;
  const ZVector d{t.x - transform.position.x, 0.0f, t.z - transform.position.z, 1.0f};
  if (speed <= length(d)) {
    moveDelta = withLength(d, speed);
    moveDelta.y = 0.0f;
    return;
  }
  moveDelta = d;
  NextRouteStep();
}

// The state is handled first and may set moveDelta; then come the edge-on turn, the sway and the
// move. The volumes go last, since they need the final position and rotation.
void TargetEntity::Step(float dt) {
  if (state == HIDDEN) return;
  moveDelta = ZVector{0, 0, 0, 1};
  switch (state) {
    case MOVING:
    case EXITING_FAST:
    case LEAVING: ArriveOrWalk(dt); break;
    case WAITING:
      if (!waitForManager) {
        waitTime -= dt;
        if (waitTime <= 0.0f) {
          // A segment entry leaves the state as it is, so without this the target would stay in
          // WAITING and not walk on.
          state = MOVING;
          NextRouteStep();
        }
      }
      break;
    case AT_ROUTE_END:
      if (hitFlag) {
        done = 1;
        const int32_t n = targetPoint;
        if (role == 0) {
          if (n == 5 || n == 14 || n == 15 || n == 24 || n == 25) {
            exitDelay = 3.0f;
            state = EXIT_DELAY;
          } else {
            // Point 10, for example, leaves by route 205. The exit state is set after Deploy
            // because Deploy sets MOVING.
            Deploy(n + 195, 1);
            state = EXITING_FAST;
          }
        } else {
          Deploy(n + 230, 1);
          state = LEAVING;
        }
      }
      break;
    case HALF_TURN:
    case FULL_TURN: {
      const float end = state == HALF_TURN ? kPi : 6.2831855f;
      turnAngle += kPi * dt;
      if (turnAngle >= end) {
        turnAngle = state == HALF_TURN ? kPi : 0.0f;
        state = MOVING;
        NextRouteStep();
      }
      break;
    }
    case EXIT_DELAY:
      exitDelay -= dt;
      if (exitDelay <= 0.0f) {
        const int32_t n = targetPoint;
        // These five points have exit routes of their own, taken once the delay has run out.
        const int32_t route = n == 5 ? 265 : n == 14 ? 266 : n == 15 ? 267 : n == 24 ? 268 : n == 25 ? 269 : 0;
        if (route != 0) Deploy(route, 1);
        state = LEAVING;
      }
      break;
    case STANDING:
      standTime -= dt;
      if (standTime < 0.0f) {
        // A target whose time is up is treated as hit, which sends it out through the AT_ROUTE_END
        // branch on the next step.
        hitFlag = 1;
        state = AT_ROUTE_END;
      }
      break;
    default: break;
  }
  // The state handling above may have hidden the target through Deploy(0, 0).
  if (state == HIDDEN) return;
  if (edgeOnState == 1) {
    turnAngle += kPi * dt;
    if (turnAngle >= 1.5707964f) {
      turnAngle = 1.5707964f;
      edgeOnState = 2;
    }
  }
  Sway(dt);
  transform.position.x += moveDelta.x;
  transform.position.y += moveDelta.y;
  transform.position.z += moveDelta.z;
  if (!allVolumes.empty()) TurnVolumes();
}

void TargetEntity::TurnVolumes() {
  // The volumes turn and tilt with the board: a board sent out showing its
  // back is struck on the back, and one turned edge-on is no longer a wall
  // across the lane. Moving the volumes alone kept the turn they had when
  // the level loaded.
  ZMatrix rotation, placement;
  zMatrixFromQuaternion(&rotation, &transform.rotation);
  zMatrixCompose(&placement, transform.position.x, transform.position.y, transform.position.z, &rotation,
                 transform.scale.x, transform.scale.y, transform.scale.z);
  for (CollisionVolume* v : allVolumes)
    if (v->hasMatrix) v->SetMatrix(placement);
  PlaceVolumes();
}

// Lets the pole's lower end trail behind the board and takes the tilt from the line between them.
// lagVelocity is a distance per step, already scaled by dt, so it is added to lagPoint as it is.
void TargetEntity::Sway(float dt) {
  const ZVector h{transform.position.x + moveDelta.x, transform.position.y + moveDelta.y,
                  transform.position.z + moveDelta.z, 1.0f};
  const ZVector r{h.x, h.y - 240.0f, h.z, 1.0f};
  ZVector e{r.x - lagPoint.x, r.y - lagPoint.y, r.z - lagPoint.z, 1.0f};
  if (length(lagVelocity) <= 5.0f * dt && length(e) <= 5.0f) {
    // At rest: the pole snaps straight.
    lagVelocity = ZVector{0, 0, 0, 1};
    lagPoint = ZVector{transform.position.x, transform.position.y - kPole, transform.position.z, 1.0f};
    e = ZVector{0, 0, 0, 1};
  }
  // The pull towards rest and the drag against the motion have a fixed size, 30 and 6 times dt,
  // however far the pole has swung.
  const ZVector pull = withLength(e, 30.0f * dt);
  lagVelocity.x += pull.x, lagVelocity.y += pull.y, lagVelocity.z += pull.z;
  const ZVector drag = withLength(lagVelocity, -6.0f * dt);
  lagVelocity.x += drag.x, lagVelocity.y += drag.y, lagVelocity.z += drag.z;
  const float limit = (state == EXITING_FAST ? 600.0f : 300.0f) * dt;
  if (length(lagVelocity) > limit) lagVelocity = withLength(lagVelocity, limit);
  lagPoint.x += lagVelocity.x, lagPoint.y += lagVelocity.y, lagPoint.z += lagVelocity.z;
  // Puts the lower end back at kPole from the board, so the pole swings without stretching.
  const ZVector arm = withLength(ZVector{lagPoint.x - h.x, lagPoint.y - h.y, lagPoint.z - h.z, 1.0f}, kPole);
  lagPoint = ZVector{h.x + arm.x, h.y + arm.y, h.z + arm.z, 1.0f};
  const ZVector f = withLength(arm, 1.0f);
  // Facing from the pole's tilt, then the turn about the pole.
  ZQuaternion tilt, turn, q;
  // This is at right angles to the pole. Hanging straight, f is (0, -1, 0), which gives a facing
  // of (0, 0, -1) and a turning axis of (0, 1, 0).
  const ZVector facing{0.0f, -f.z, f.y, 1.0f};
  zQuaternionFromDirection(&tilt, &facing, f.x);
  // The pole's axis and the angle: scaling the axis by the angle instead made
  // a turned board a stretched one, turned by a radian.
  const ZVector axis{-f.x, -f.y, -f.z, turnAngle};
  zQuaternionFromAxisAngle(&turn, &axis);
  zQuaternionMultiply(&q, &tilt, &turn);
  transform.rotation = q;
}

// AddHitSpot inverts this matrix and DrawHitSpots draws with it, so both must use the same one for
// a mark to appear where the shot struck.
void TargetEntity::Placement(ZMatrix* out) const {
  zMatrixFromQuaternion(out, &transform.rotation);
  out->m[3][0] = transform.position.x, out->m[3][1] = transform.position.y, out->m[3][2] = transform.position.z;
}

void TargetEntity::Render() {
  ShatterEntity::Render();
  if (state != HIDDEN) DrawHitSpots();
}

void TargetEntity::DrawHitSpots() {
  if (manager == nullptr || manager->markTexture == nullptr || manager->markTexture->texture == nullptr ||
      !hitSpots[0].active)
    return;
  ZMatrix placement;
  Placement(&placement);
  // Marks lie on the board, a little towards the eye, as bullet holes do.
  zdSetDepthBias(-0.005f);
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_CULLMODE, 0, 0);
  zdSetTexture(0, manager->markTexture->texture);
  for (const TargetHitSpot& s : hitSpots) {
    // Marks fill the array from index 0 and Reset clears them together, so the first inactive one
    // ends the list.
    if (!s.active) break;
    ZQuaternion facing;
    zQuaternionFromDirection(&facing, &s.normal, 0.0f);
    ZMatrix turn, moved, spot;
    zMatrixFromQuaternion(&turn, &facing);
    moved = turn;
    moved.m[3][0] = s.point.x, moved.m[3][1] = s.point.y, moved.m[3][2] = s.point.z;
    zMatrixMultiply(&spot, &placement, &moved);
    zdSetWorldMatrix(&spot);
    zdDrawPrimitiveLit(4, manager->markQuad, 4);
  }
  zdPopRenderState(ZRENDERSTATE_CULLMODE);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdSetDepthBias(0.0f);
  zdSetWorldMatrixIdentity();
}

void TargetEntity::Update() {
  Step(FrameTime);
  if (state != HIDDEN) ShatterEntity::Update();
}

// True only when there is a manager, so callers may use it afterwards without a test of their own.
bool TargetEntity::InTrainingStep(int32_t a, int32_t b) const {
  return manager != nullptr && manager->mode == 0 && (manager->trainingStep == a || manager->trainingStep == b);
}

// `showFirst` decides whether the subtitle comes before or after the step request. The request is
// dropped while speech is playing, but the subtitle is shown either way.
void TargetEntity::GiveHint(int32_t step, const char* subtitle, bool showFirst) {
  if (manager == nullptr) return;
  manager->hintGiven = 1;
  if (showFirst) manager->ShowSubtitle(subtitle);
  if (!manager->speechPlaying) manager->RequestTrainingStep(step);
  if (!showFirst) manager->ShowSubtitle(subtitle);
}

// Records how the shot was fired, turns the zone into damage, then applies health, sway and score.
// During some training steps a shot gives a hint instead of counting. Once `done` is set, shots
// are ignored.
void TargetEntity::TakeZoneDamage(const ZVector& origin, int32_t zone) {
  if (done) return;
  const bool locked = gTargetSurroundings != nullptr && gTargetSurroundings->LockedOn(this);
  if (locked) {
    lockedHit = 1;
  } else {
    lockedHit = 0;
    // In these steps a shot without lock-on does no damage, and brings up the hint only if none
    // has been given.
    if (InTrainingStep(7, 9)) {
      if (!manager->hintGiven) GiveHint(4, "STR_BT004", true);
      return;
    }
  }
  bool popOut = false;
  if (gTargetSurroundings != nullptr && gTargetSurroundings->AtCover(&popOut)) {
    coverHit = 1;
    if (popOut) {
      popOutHit = 1;
    } else {
      popOutHit = 0;
      if (InTrainingStep(13, 15) && !manager->speechPlaying && !manager->hintGiven) {
        manager->hintGiven = 1;
        manager->RequestTrainingStep(15);
        manager->ShowSubtitle("STR_BT015");
      }
    }
  } else {
    coverHit = popOutHit = 0;
  }
  int32_t damage = 0;
  switch (zone) {
    case 31: damage = 1; break;
    case 32: damage = 3; break;
    case 33: damage = 5; break;
    case 34: damage = 10; break;
    case 38: hitFlag = 1; break;
    case 39:
      // On a type 1 target this zone counts a hit and turns the board edge-on without touching its
      // health; on others it does the full 10.
      if (type == 1) {
        if (manager != nullptr) manager->CountTargetHit(1);
        edgeOnState = 1;
        return;
      }
      damage = 10;
      break;
    default: break;
  }
  // Here a damaging shot is reduced to 0, so the target cannot be brought down during these steps.
  if (damage > 0 && InTrainingStep(16, 17)) {
    if (!manager->speechPlaying && !manager->hintGiven) {
      manager->hintGiven = 1;
      manager->RequestTrainingStep(9);
      manager->ShowSubtitle("STR_BT009");
    }
    damage = 0;
  }
  texp_TargetEntity* c = targetClass(m_class);
  int32_t h = c != nullptr ? c->m_health : int32_t(health);
  const int32_t before = h;
  // Two hits of 5 take 10 down to 5 and then 0. A third finds `before` at 0 and is not counted
  // below.
  h = std::max(0, h - damage);
  if (c != nullptr) c->m_health = int16_t(h);
  health = float(h);
  zkPrintf("target health is now %d\n", h);
  const float above = transform.position.y - origin.y;
  // Only a shot from below the board's position pushes it, in proportion to the height up to 240
  // units: 120 above the origin gives half the push.
  if (above > 0.0f) lagVelocity.z += 300.0f * FrameTime * std::min(above / 240.0f, 1.0f);
  // Only the shot that brings it down counts: a scoring target that stands
  // on after it was shot dead would otherwise score again with every hit.
  if (damage > 0 && h == 0 && before > 0) {
    if (role == 0) {
      hitFlag = 1;
    } else {
      edgeOnState = 1;
      if (manager != nullptr) manager->CountTargetHit(type);
    }
  }
}

// General damage does not hurt a target: zone -1 gives no damage, and its own position as the
// origin gives no push. The lock-on, cover and training checks still run.
int32_t TargetEntity::TakeDamage(float /*amount*/, int32_t /*damageKind*/, GameEntity* /*source*/) {
  TakeZoneDamage(transform.position, -1);
  return 0;
}

int32_t TargetEntity::TakeShot(float /*amount*/, GameEntity* /*source*/, const ZVector& origin, const WorldHit& hit) {
  const ZVector d{hit.contact.point.x - origin.x, hit.contact.point.y - origin.y, hit.contact.point.z - origin.z, 0.0f};
  // The damage first: it settles whether this shot was a locked-on one,
  // which decides whether the training's aiming steps keep its mark.
  TakeZoneDamage(origin, hit.contact.materialB);
  AddHitSpot(hit.contact.point, d);
  return 0;
}

void TargetEntity::AddHitSpot(const ZVector& point, const ZVector& direction) {
  if (done) return;
  if (InTrainingStep(7, 9) && !lockedHit) return;
  // The spots form a ring: once all are used, a new mark replaces the oldest.
  TargetHitSpot& s = hitSpots[hitSpotIndex];
  s.active = 1;
  ZVector p = point;
  p.w = 1.0f;
  // Into the board's own space, the one its marks are drawn in.
  ZMatrix placement, inverse;
  Placement(&placement);
  // If the matrix has no inverse, the mark falls back to a plain offset from the position, without
  // the rotation.
  if (zMatrixInverse(&inverse, &placement)) zMatrixTransformVector4(&s.point, &inverse, &p);
  else s.point = ZVector{p.x - transform.position.x, p.y - transform.position.y, p.z - transform.position.z, 1.0f};
  s.point.w = 1.0f;
  ZVector n = withLength(direction, 1.0f);
  // Negating x, y and z reverses a unit rotation, which brings the shot's direction into the
  // board's space. `normal` therefore holds that direction, not the board's surface normal.
  const ZQuaternion inv{-transform.rotation.x, -transform.rotation.y, -transform.rotation.z, transform.rotation.w};
  zQuaternionRotatePoint(&s.normal, &inv, &n);
  s.normal.w = 1.0f;
  hitSpotIndex = (hitSpotIndex + 1) % kHitSpots;
}

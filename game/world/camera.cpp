/*
 * Moves the game's cameras and hands the chosen one to the display. CameraManager::Update settles
 * the debug switch and lets the current camera move; Apply then passes that camera's position and
 * target to the view, so it has to follow Update to show the new movement. FollowCamera is the
 * largest kind: it trails a character on an arm or, when the action mode hook answers, aims from a
 * fixed point. Two flags, heroExploreCamera and heroActionCamera, tell each of its modes that the
 * other ran last.
 */
#include "game/world/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/display/view.h"
#include "engine/effects/teffects.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zshapes.h"
#include "game/shell/control.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestatestack.h"
#include "game/world/collidable.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"

CameraManager* TheCameraManager = nullptr;

namespace {

// These three hooks are borrowed and may be null: then there is no debug camera to switch to, the
// follow camera only explores, and no hero is linked.
DebugCameraSource* theDebugCamera = nullptr;
FollowCameraHero* theFollowedHero = nullptr;
FollowCameraActionMode* theActionMode = nullptr;

}  // namespace

void SetDebugCameraSource(DebugCameraSource* source) { theDebugCamera = source; }
void SetFollowCameraHero(FollowCameraHero* hero) { theFollowedHero = hero; }
FollowCameraHero* TheFollowCameraHero() { return theFollowedHero; }
void SetFollowCameraActionMode(FollowCameraActionMode* mode) { theActionMode = mode; }
FollowCameraActionMode* TheFollowCameraActionMode() { return theActionMode; }

namespace {

// The shared generator: seed x 214013 + 2531011, bits 16-30.
float randomFraction() { return float(zRandom()) / 32767.0f; }

// A camera without an owner state counts as running.
bool ownerPaused(const GameState* s) { return s != nullptr && s->paused != 0; }

}  // namespace

void GameCameraPart::OnLoad(CTWorld* world, int pass) {
  GameEntity::OnLoad(world, pass);
}

// The manager updates a camera through its entity part, and this call leads back to the
// UpdateCamera of the derived camera.
void GameCameraPart::Update() { camera->UpdateCamera(); }

GameCamera::GameCamera(GameState* owner) : part(this), ownerState(owner) { m_gameObject = &part; }

GameCamera::~GameCamera() {
  // The sector, the manager and the game states hold plain pointers to the camera, so each has to
  // forget it here.
  if (part.sector != nullptr) {
    auto& list = part.sector->cameras;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i] == this) {
        list.erase(list.begin() + long(i));
        break;
      }
  }
  if (TheCameraManager != nullptr) {
    // The pointer is dropped without a Deactivate call: the derived part is already destroyed at
    // this point, so its override could no longer run.
    if (TheCameraManager->current == this) TheCameraManager->current = nullptr;
    if (TheCameraManager->beforeDebug == this) TheCameraManager->beforeDebug = nullptr;
  }
  // A state on the stack keeps no pointer to a camera that is gone: the
  // developer camera hands the view back to the current state's camera.
  if (TheGameStateStack != nullptr) {
    for (int32_t i = 0; i < TheGameStateStack->depth; ++i)
      if (GameState* s = TheGameStateStack->states[i]; s != nullptr && s->camera == this) s->camera = nullptr;
    if (GameState* s = TheGameStateStack->current; s != nullptr && s->camera == this) s->camera = nullptr;
  }
}

void GameCamera::Resolve(CTWorld* world, int pass) {
  // The kind flag and the sector are set before OnLoad, so the entity's loading code finds them
  // filled in.
  part.kindFlags |= EKF_CAMERA;
  part.sector = static_cast<WorldSectorBaseBase*>(m_sector);
  CTWorldNodeCamera::Resolve(world, pass);
  part.OnLoad(world, pass);
  if (part.sector != nullptr) part.sector->cameras.push_back(this);
}

void GameCamera::SetView(const ZVector& p, const ZVector& t) {
  // Current and previous view are set alike, so the jump does not read as movement between two
  // frames.
  position = previousPosition = p;
  target = previousTarget = t;
}

void GameCamera::Shake(float amplitude, float duration) {
  shakeAmplitude = amplitude;
  shakeTime = duration;
}

// The offsets shrink with the remaining shakeTime, so a shake fades out. With amplitude 100, scale
// 1, 0.5 of shakeTime left and a FrameTime of 0.02, each axis gets at most 0.5 either way. A
// frozen camera also stops the shake's clock.
void GameCamera::UpdateCamera() {
  if (frozen) return;
  if (shakeTime > 0.0f) {
    shakeTime -= FrameTime;
    const float g = shakeAmplitude * shakeScale;
    for (ZVector* v : {&shakeTargetOffset, &shakePositionOffset}) {
      v->x = g * (randomFraction() - 0.5f) * shakeTime * FrameTime;
      v->y = g * (randomFraction() - 0.5f) * shakeTime * FrameTime;
      v->z = g * (randomFraction() - 0.5f) * shakeTime * FrameTime;
      v->w = 1.0f;
    }
  }
}

void GameCamera::Apply() {
  // The offsets keep their last values after the shake ends, so the time test is what stops them.
  // A paused owner gets no new offsets, and without the second test the old ones would be added
  // again on each Apply.
  if (shakeTime > 0.0f && !ownerPaused(ownerState)) {
    position.x += shakePositionOffset.x, position.y += shakePositionOffset.y, position.z += shakePositionOffset.z;
    target.x += shakeTargetOffset.x, target.y += shakeTargetOffset.y, target.z += shakeTargetOffset.z;
  }
  zdSetCameraLookAt(&position, &target, 0.0f);
}

void FixedViewCamera::Resolve(CTWorld* world, int pass) {
  GameCamera::Resolve(world, pass);
  // The node's forward axis (local +z turned by its rotation); the camera looks
  // along its opposite.
  const ZQuaternion& q = m_rotation;
  // The identity rotation gives (0, 0, 1), so a camera at z 50 gets its target at z 49.
  ZVector f{2.0f * (q.x * q.z + q.w * q.y), 2.0f * (q.y * q.z - q.w * q.x), 1.0f - 2.0f * (q.x * q.x + q.y * q.y), 0};
  const float len = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
  if (len > 0.0f) f.x /= len, f.y /= len, f.z /= len;
  position = ZVector{m_position.x, m_position.y, m_position.z, 1.0f};
  target = ZVector{m_position.x - f.x, m_position.y - f.y, m_position.z - f.z, 1.0f};
}

FlyAroundCam::FlyAroundCam(GameState* owner) : GameCamera(owner) {
  controller = new CZFlyCameraController;
  if (controller != nullptr) {
    controller->BindInput(0);
    controller->Setup(0, 0, 0, 0, 0, 0, 20.0f, 1, 1.0f);
    if (TheGameSettings != nullptr) TheGameSettings->ApplyCameraLens(controller->Camera());
  }
}

FlyAroundCam::~FlyAroundCam() {
  if (controller != nullptr) zaSetActiveCamera(nullptr);
  delete controller;
}

void FlyAroundCam::Activate() {
  if (controller == nullptr) return;
  controller->Activate();
  // The free flight starts where the view was.
  const ZVector& eye = zdViewState.cameraPosition;
  controller->SetPosition(eye.x, eye.y, eye.z);
  controller->SetRoll(0.0f);
}

void FlyAroundCam::Deactivate() { zaSetActiveCamera(nullptr); }

void FlyAroundCam::UpdateCamera() {
  if (controller == nullptr) return;
  // The controller owns the flight; its position is copied back so that code reading the camera's
  // position, such as SwitchCamera, sees where the flight is.
  controller->Update(1.0f);
  position = controller->Position();
}

void FlyAroundCam::GetLookAtPoint(ZVector* out) const {
  const float* a = controller != nullptr ? controller->Angles() : nullptr;
  const ZVector p = controller != nullptr ? controller->Position() : ZVector{0, 0, 0, 1};
  // Local +z turned by the controller's angles gives a point one unit ahead of the camera. Without
  // a controller the result is (0, 0, 1).
  ZVector d{0, 0, 1, 1};
  if (a != nullptr) zVectorRotateXYZ(&d, &d, a[0], a[1], a[2]);
  *out = ZVector{p.x + d.x, p.y + d.y, p.z + d.z, 1.0f};
}

PivotCam::PivotCam(float targetX, float targetY, float targetZ, float angleX, float angleY, GameState* owner)
    : GameCamera(owner) {
  controller = new CZOrbitCameraController;
  if (controller != nullptr) {
    controller->BindInput(0);
    controller->Setup(targetX, targetY, targetZ, angleX, angleY, nullptr, 10.0f, 2);
    controller->SetDistanceLimits(750.0f, 50.0f, 2500.0f);
    if (TheGameSettings != nullptr) TheGameSettings->ApplyCameraLens(controller->Camera());
  }
}

PivotCam::~PivotCam() {
  // Another camera may be active by now, so only this controller's own is taken away, and before
  // the delete, so that the engine is not left with a freed camera.
  if (controller != nullptr && zaGetActiveCamera() == controller->Camera()) zaSetActiveCamera(nullptr);
  delete controller;
}

void PivotCam::Activate() {
  if (controller != nullptr) zaSetActiveCamera(controller->Camera());
}

void PivotCam::Deactivate() { zaSetActiveCamera(nullptr); }

void PivotCam::UpdateCamera() {
  if (controller != nullptr) controller->Update(1.0f);
}

void CameraManager::SetCamera(GameCamera* camera) {
  if (locked) return;
  // The old camera must be deactivated before the new one is activated: Deactivate of the flying
  // and pivot cameras clears the engine's active camera, and in the other order it would wipe out
  // the new one. A null camera is accepted and leaves no current camera.
  if (current != nullptr) current->Deactivate();
  if (camera != nullptr) {
    camera->Activate();
    camera->OnActivated();
  }
  current = camera;
}

void CameraManager::SwitchCamera(GameCamera* camera) {
  if (camera == current) return;
  // Saved first because SetCamera replaces current; the new camera then starts from the old one's
  // view instead of its own last one.
  GameCamera* old = current;
  if (CurrentMainGameState != nullptr) CurrentMainGameState->camera = camera;
  SetCamera(camera);
  if (old != nullptr && camera != nullptr) camera->SetView(old->position, old->target);
}

namespace {

DebugCameraState debugCameraState() {
  DebugCameraState state;
  // A failed query may have filled in part of the state, so it is replaced by the defaults.
  if (theDebugCamera != nullptr && !theDebugCamera->Query(&state)) state = DebugCameraState{};
  return state;
}

}  // namespace

// Acts only when the switch and the current camera disagree, so calling it on each update is
// harmless once the change is made. Both directions clear locked first, because SetCamera refuses
// to work while it is set.
void CameraManager::FollowDebugSwitch() {
  const DebugCameraState debug = debugCameraState();
  GameCamera* fly = debug.camera;
  if (fly == nullptr) return;
  const bool on = debug.on;
  if (on && current != fly) {
    beforeDebug = current;
    locked = 0;
    SetCamera(fly);
    // The flight starts where the game's camera stands, even when that camera
    // moved after the view was last applied.
    if (auto* free = dynamic_cast<FlyAroundCam*>(fly); free != nullptr && beforeDebug != nullptr) {
      const ZVector& from = beforeDebug->position;
      // Activate placed the controller at the last applied view. Controller and camera are both
      // moved, since UpdateCamera copies the controller's position over the camera's.
      if (free->controller != nullptr) free->controller->SetPosition(from.x, from.y, from.z);
      free->position = ZVector{from.x, from.y, from.z, 1.0f};
    }
    // Nobody else takes the view while the developer flies.
    locked = 1;
  } else if (!on && current == fly) {
    // Back to the camera the flight took over; when that one is gone (its
    // owner deleted it meanwhile), the current state's own camera.
    GameCamera* back = beforeDebug;
    if (back == nullptr && TheGameStateStack != nullptr && TheGameStateStack->current != nullptr)
      back = TheGameStateStack->current->camera;
    beforeDebug = nullptr;
    locked = 0;
    SetCamera(back);
  }
}

void CameraManager::Update() {
  FollowDebugSwitch();
  // A fixed debug camera stays where it is.
  const DebugCameraState debug = debugCameraState();
  if (current != nullptr && current == debug.camera && debug.fixed) return;
  // The camera moves only with bit 0 of its flags set and its owner running. Apply does not ask
  // about the pause, so a paused game still shows its camera.
  if (current != nullptr && (current->flags & 1) && !ownerPaused(current->ownerState)) current->part.Update();
}

void CameraManager::Apply() {
  if (current != nullptr && (current->flags & 1)) current->Apply();
  zdApplyCamera();
}

// ---------------------------------------------------------------------------
// FollowCamera
// ---------------------------------------------------------------------------

namespace {

// The forward axis of the view turned by pitch (about x) and yaw (about y).
ZVector viewDirection(float pitch, float yaw) {
  // The result has length 1. Pitch 0 and yaw 0 look along -z, yaw of a quarter turn looks along
  // +x, and a positive pitch looks down. Code that turns a direction back into angles must use the
  // same signs: atan2(x, -z) and -asin(y).
  const float cp = std::cos(pitch);
  return ZVector{std::sin(yaw) * cp, -std::sin(pitch), -std::cos(yaw) * cp, 0.0f};
}

}  // namespace

FollowCamera::FollowCamera(GameEntity* entity, GameState* owner) : GameCamera(owner) {
  SetFollowedCharacter(entity);
  ExploreUpdate();
}

void FollowCamera::SetFollowedCharacter(GameEntity* entity) {
  followed = entity;
  if (entity == nullptr) return;
  const ZVector& p = entity->transform.position;
  // The pivot floats 160 above the entity's origin, and the camera is put armDistance behind it at
  // once, without smoothing. With the entity at the origin and both angles 0, it stands at (0,
  // 160, armDistance).
  pivot = ZVector{p.x, p.y + 160.0f, p.z, 1.0f};
  pivotHeight = pivot.y;
  target = pivot;
  const ZVector d = viewDirection(pitch, yaw);
  position = ZVector{target.x - armDistance * d.x, target.y - armDistance * d.y, target.z - armDistance * d.z, 1.0f};
}

void FollowCamera::ResetBehind(const ZQuaternion& q) {
  zkPrintf("reset cto called\n");
  // The heading of the rotation's forward axis.
  const ZVector f{2.0f * (q.x * q.z + q.w * q.y), 2.0f * (q.y * q.z - q.w * q.x), 1.0f - 2.0f * (q.x * q.x + q.y * q.y), 0};
  pitch = heroPitch = 0.0f;
  // This is the inverse of viewDirection: the identity rotation has forward (0, 0, 1), which gives
  // a yaw of pi, and viewDirection turns that back into +z. Current and hero angles are set
  // together so that ExploreUpdate has no turn left to smooth.
  yaw = heroYaw = std::atan2(f.x, -f.z);
  if (followed != nullptr) {
    const ZVector& p = followed->transform.position;
    pivot = ZVector{p.x, p.y + 160.0f, p.z, 1.0f};
    pivotHeight = pivot.y;
  }
  ExploreUpdate();
}

void FollowCamera::OnLookInput(const void* input) {
  // The entry into action mode turns the view by itself.
  if (transition) return;
  const auto* v = static_cast<const float*>(input);
  const float sensitivity = TheGameOptions != nullptr ? TheGameOptions->sensitivity : 0.5f;
  // Sensitivity 0.5 gives a factor of 1; 0 still gives 0.1, so the view can always be turned.
  const float s = std::clamp(sensitivity * 2.0f, 0.1f, 2.0f);
  wantedYaw += lookYawSpeed * v[0] * s;
  // Subtracted because a positive pitch looks down. Only the wanted angles change here;
  // ActionModeUpdate wraps them, limits them and eases the aim towards them.
  wantedPitch -= lookPitchSpeed * v[1] * s;
}

void FollowCamera::UpdateCamera() {
  if (frozen) return;
  // With characterFocus set only the shake runs, and position and target are left to whoever set
  // them.
  if (characterFocus) {
    GameCamera::UpdateCamera();
    return;
  }
  FollowCameraActionView view;
  // A view that is still moving is handled as exploring, even though the hook answered.
  if (theActionMode != nullptr && theActionMode->Query(this, &view) && !view.moving) {
    ActionModeUpdate(view);
    // ActionModeUpdate writes its requests and the hero's aim point into the view, and this hands
    // them back to the hook.
    theActionMode->Result(this, view);
  } else {
    ExploreUpdate();
  }
  GameCamera::UpdateCamera();
  // Linked last, so that the hero gets the camera as this update left it, in either mode.
  if (theFollowedHero != nullptr) theFollowedHero->Link(this);
}

void FollowCamera::ExploreUpdate() {
  if (followed == nullptr) return;
  // Back from action mode: the camera snaps behind the hero.
  if (heroActionCamera) {
    // Must be cleared before ResetBehind, which calls ExploreUpdate again: with the flag still set
    // the two would call each other without end.
    heroActionCamera = 0;
    ResetBehind(followed->transform.rotation);
    return;
  }
  const ZVector& hero = followed->transform.position;
  const ZVector goal{hero.x, hero.y + pivotHeightOffset, hero.z, 1.0f};
  // Each update closes a fixed share of the gap: a smoothing of 0.25 would turn a gap of 100 into
  // 75, then 56.25.
  pivot.x += (goal.x - pivot.x) * pivotSmoothing;
  pivot.y += (goal.y - pivot.y) * pivotSmoothing;
  pivot.z += (goal.z - pivot.z) * pivotSmoothing;
  position = target = pivot;
  pitch = zWrapAngle(pitch);
  yaw = zWrapAngle(yaw);
  pitch += AngleDifference(heroPitch, pitch) * angleSmoothing;
  yaw += AngleDifference(heroYaw, yaw) * angleSmoothing;
  const ZVector d = viewDirection(pitch, yaw);
  // Only an offset for now; the final target is added at the end, once the pull is known.
  aimPoint = ZVector{armLength * d.x, armLength * d.y, armLength * d.z, 1.0f};
  target.x += armLength * d.x, target.y += armLength * d.y, target.z += armLength * d.z;
  position.x -= armLength * d.x, position.y -= armLength * d.y, position.z -= armLength * d.z;
  // Pull in along the arm where the world blocks it.
  const ZVector arm{position.x - pivot.x, position.y - pivot.y, position.z - pivot.z, 0.0f};
  const float length = std::sqrt(arm.x * arm.x + arm.y * arm.y + arm.z * arm.z);
  pullWanted = 0.0f;
  if (length > 0.0f) {
    // The camera stands where a sphere swept from the pivot along the arm
    // meets the world. Swept from two radii out, as the view once was, a wall
    // less than three radii behind the pivot was missed or met at once and
    // the camera ended in the hero's head, and any other stopped two radii
    // short. What already touches the pivot stops the arm only when it lies
    // along it; touching from elsewhere, the sweep starts two radii out.
    WorldHit hits[30];
    // Sweeps the full arm from the given start. reach receives the hit's fraction of the arm, or 1
    // when the way is free; the return value tells whether the sphere already overlapped something
    // at the start.
    auto sweepFrom = [&](const ZVector& from, float* reach) {
      const ZShapeSphere sphere{from, exploreRadius};
      const int32_t n = SweepVolumeThroughWorld(from, arm, exploreRadius, &sphere, ZBODYTYPE_SPHERE,
                                                COLLIDE_LANDSCAPE | COLLIDE_PROPS, 0, 30, hits, nullptr, 30);
      *reach = n > 0 ? hits[0].contact.time : 1.0f;
      return n > 0 && hits[0].contact.startOverlap != 0;
    };
    float reach = 1.0f;
    if (sweepFrom(pivot, &reach)) {
      const ZVector& n = hits[0].contact.normal;
      // A normal against the arm means the touched surface blocks the way, and the first reach
      // stands. Otherwise the arm leads away from it and the sweep is repeated further out. The
      // normal refers into hits, which the second sweep overwrites, so it is tested before that.
      if (n.x * arm.x + n.y * arm.y + n.z * arm.z >= 0.0f) {
        const float k = 2.0f * exploreRadius / length;
        const ZVector start{pivot.x + arm.x * k, pivot.y + arm.y * k, pivot.z + arm.z * k, 1.0f};
        float further = 1.0f;
        // The second sweep's fraction counts from its own start, so k is added to measure from the
        // pivot. With a length of 400 and a radius of 20, k is 0.1, and a hit at 0.5 gives a reach
        // of 0.6. An overlap there too pulls the camera right to the pivot.
        reach = sweepFrom(start, &further) ? 0.0f : (further < 1.0f ? k + further : 1.0f);
      }
    }
    pullWanted = reach < 1.0f ? 1.0f - reach : 0.0f;
  }
  pullCurrent += (pullWanted - pullCurrent) * pullSmoothing;
  // The arm points backwards, so subtracting it moves the camera and target forward together and
  // keeps the view direction. With an armLength of 300 and a pull of 0.5, the camera ends 150
  // behind the pivot, the target 450 ahead and aimPoint 750 ahead.
  position.x -= pullCurrent * arm.x, position.y -= pullCurrent * arm.y, position.z -= pullCurrent * arm.z;
  target.x -= pullCurrent * arm.x, target.y -= pullCurrent * arm.y, target.z -= pullCurrent * arm.z;
  aimPoint.x += target.x, aimPoint.y += target.y, aimPoint.z += target.z;
  // Tells the next ActionModeUpdate to set itself up afresh.
  heroExploreCamera = 1;
}

// ---------------------------------------------------------------------------
// Action mode
// ---------------------------------------------------------------------------

namespace {

constexpr float kActionAnchorPullIn = 100.0f;
constexpr float kAimRayLength = 10000.0f;
constexpr float kNearHitDistance = 800.0f;

const ControllerStick* currentStick(int32_t which) {
  // Without a valid controller the callers get null and treat the stick as centred.
  if (CurrentController < 0 || CurrentController > 3) return nullptr;
  const Controller& c = Controllers[CurrentController];
  return which == 0 ? &c.left : &c.right;
}

ZVector add(const ZVector& a, const ZVector& b, float k) {
  return ZVector{a.x + b.x * k, a.y + b.y * k, a.z + b.z * k, 1.0f};
}

float length(const ZVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// A sphere swept from `from` along `move`: the first hit's fraction, 1 without one.
float sweepFraction(const ZVector& from, const ZVector& move, float radius, WorldCollidable* skip) {
  const ZShapeSphere sphere{from, radius};
  WorldHit hits[30];
  const int32_t n = SweepVolumeThroughWorld(from, move, radius, &sphere, ZBODYTYPE_SPHERE,
                                            COLLIDE_LANDSCAPE | COLLIDE_PROPS, 0, 30, hits, skip, 30);
  return n > 0 ? hits[0].contact.time : 1.0f;
}

}  // namespace

// Turns the wanted angles towards a world point, yaw and pitch each tested on its own. A goal 100
// below and 100 along -z gives yaw 0 and pitch 0.785, 45 degrees down. A goal at the camera itself
// has no direction and changes nothing.
bool FollowCamera::TakeGoal(const ZVector& goal) {
  const ZVector d{goal.x - position.x, goal.y - position.y, goal.z - position.z, 0.0f};
  const float l = length(d);
  if (l == 0.0f) return false;
  const float h = std::atan2(d.x, -d.z);
  const float p = -std::asin(std::clamp(d.y / l, -1.0f, 1.0f));
  // A signed test: any turn to the negative side passes, to the positive side only below 45 degrees.
  if (AngleDifference(h, wantedYaw) < 0.7853982f) wantedYaw = h;
  if (AngleDifference(p, wantedPitch) < 0.7853982f) wantedPitch = p;
  return true;
}

// The first call after exploring only stores the starting values. Later calls choose the wanted
// angles, ease and limit the aim, then place the camera, either swinging in during the transition
// or standing at the anchor. The view carries input and also takes the answers: clearLock,
// clearTracking and heroAimPoint.
void FollowCamera::ActionModeUpdate(FollowCameraActionView& view) {
  const ControllerStick* look = currentStick(LookStick);
  const ControllerStick* move = currentStick(MoveStick);
  // Holds the look stick's magnitude, so 0 is the idle value.
  inputIdle = look != nullptr ? look->magnitude : 0.0f;
  const ZVector dir = view.pointDirection;
  // Measured from +z, for turning the anchor offsets, while pointYaw is measured from -z as
  // viewDirection expects. For a direction of (0, 0, 1) heading is 0 and pointYaw is pi.
  const float heading = std::atan2(dir.x, dir.z);
  if (heroExploreCamera) {
    heroExploreCamera = 0;
    aimBase = ZVector{view.heroPosition.x, view.heroPosition.y + (view.wide ? 160.0f : 140.0f), view.heroPosition.z, 1};
    stickOffset = ZVector{0, 0, 0, 0};
    // Distances along the view from aimBase: the negative one puts the camera an arm's length
    // behind it, the other puts the target as far ahead.
    nearDistance = -armLength;
    farDistance = armLength;
    lockTimer = 0.0f;
    aimPitch = 0.0f;
    aimYaw = view.heroCameraYaw;
    pointPitch = 0.0f;
    pointYaw = std::atan2(dir.x, -dir.z);
    wantedPitch = 0.0f;
    wantedYaw = pointYaw;
    transition = 1;
    actionAimPoint = add(view.heroPivot, dir, 5000.0f);
    zkPrintf("aimPoing set 0\n");
    return;
  }
  // Aim goals.
  if (lockTimer > 0.0f) lockTimer -= 2.0f;
  bool locked = view.lockedTarget != nullptr && view.lockOn;
  // A target that may no longer be held is also reported back, so that the owner can drop it.
  if (view.lockedTarget != nullptr && (!view.freeAim || !view.lockTestsPass)) {
    view.clearLock = 1;
    locked = false;
  }
  if (locked && view.lockTracking) {
    const ZVector g{view.lockPoint.x, view.lockPoint.y - 40.0f, view.lockPoint.z, 1.0f};
    TakeGoal(g);
    // Aim and wanted angles are made equal, so the smoothing below has nothing left to do and the
    // view follows the target directly.
    aimPitch = wantedPitch;
    aimYaw = wantedYaw;
  } else if (inputIdle == 0.0f && lockTimer <= 0.0f) {
    // With the stick at rest the view keeps facing the stored world point, even when the camera
    // itself shifts.
    TakeGoal(actionAimPoint);
  } else {
    if (inputIdle != 0.0f) lockTimer = 12.0f;
    const ZVector along{target.x - position.x, target.y - position.y, target.z - position.z, 0.0f};
    const float l = length(along);
    const float k = l > 0.0f ? kAimRayLength / l : 0.0f;
    WorldRay ray{position, {along.x * k, along.y * k, along.z * k, 0.0f}};
    const ZVector end = add(position, ray.vector, 1.0f);
    WorldHit hit;
    // The hero is left out of the ray, since the camera stands close to him and he would block his
    // own aim.
    if (RayCastWorld(&ray, 7, 0, 1, &hit, view.hero) == 0) {
      actionAimPoint = end;
    } else {
      GameEntity* e = hit.entity != nullptr ? hit.entity->Entity() : nullptr;
      const ZVector& at = hit.contact.point;
      const float far = length(ZVector{at.x - position.x, at.y - position.y, at.z - position.z, 0.0f});
      // A near hit counts only for entities with one of these kind bits or while the timer is at
      // least 3, shortly after stick input. Otherwise the far end of the ray is used, so the view
      // does not swing to something right in front of the camera.
      if ((e != nullptr && (e->kindFlags & 0x10400u)) || lockTimer >= 3.0f || far >= kNearHitDistance) {
        actionAimPoint = ZVector{at.x, at.y, at.z, 1.0f};
      } else {
        // Keeps the ray running: 3 falls to 1 on the next update, still above 0, so the point is
        // cast again rather than held while something near is in the way.
        lockTimer = 3.0f;
        actionAimPoint = end;
      }
    }
  }
  // Angles within the limits around the point's direction.
  aimPitch = zWrapAngle(aimPitch);
  aimYaw = zWrapAngle(aimYaw);
  wantedPitch = zWrapAngle(wantedPitch);
  wantedYaw = zWrapAngle(wantedYaw);
  const float k = transition ? transitionSmoothing : aimSmoothing;
  aimPitch += AngleDifference(wantedPitch, aimPitch) * k;
  aimYaw += AngleDifference(wantedYaw, aimYaw) * k;
  const float f = move != nullptr ? move->magnitude : 0.0f;
  // The move stick blends the limits: magnitude 0 gives the rest value, 1 the full value, and 0.5
  // the middle of the two.
  const float yawLimit = yawLimitRest + (yawLimitFull - yawLimitRest) * f;
  const float pitchLimit = pitchLimitRest + (pitchLimitFull - pitchLimitRest) * f;
  // No limits during the transition: the aim starts at the hero's camera yaw, which may lie far
  // outside them, and clamping would make the view jump.
  if (!transition) {
    aimPitch = std::clamp(aimPitch, pointPitch - pitchLimit, pointPitch + pitchLimit);
    wantedPitch = std::clamp(wantedPitch, pointPitch - pitchLimit, pointPitch + pitchLimit);
    for (float* a : {&aimYaw, &wantedYaw}) {
      // Yaw is limited by its wrapped offset, because a plain clamp fails across the half turn.
      // With pointYaw 3.0 and a limit of 0.5, a yaw of -3.0 is only 0.28 away and stays, where
      // clamping to 2.5 to 3.5 would turn it to 2.5.
      const float off = zWrapAngle(*a - pointYaw);
      if (off > yawLimit || off < -yawLimit) {
        *a = zWrapAngle(pointYaw + (off > 0.0f ? yawLimit : -yawLimit));
        view.clearTracking = 1;
      }
    }
    // The anchor.
    if (!view.freeAim) {
      float x = move != nullptr ? move->x : 0.0f, y = move != nullptr ? move->y : 0.0f;
      // Leaning is allowed per direction: bit 1 for negative x, bit 2 for positive x, bit 4 for
      // negative y. Positive y never leans.
      if ((x < 0.0f && !(view.sideBits & 1)) || (x > 0.0f && !(view.sideBits & 2))) x = 0.0f;
      if (!(y < 0.0f && (view.sideBits & 4))) y = 0.0f;
      if (view.pointKind != 6 || (view.bossSection && view.actionChannelHeld)) x = y = 0.0f;
      // Full stick to the negative x side gives (-100, 0, 300), and full negative y gives (0, 30,
      // 300). A stick that was zeroed above gives a zero goal, so the camera eases back to
      // aimBase.
      const ZVector goal{x * 100.0f, y * -30.0f, std::sqrt(x * x + y * y) * 300.0f, 0.0f};
      // Covers 30 percent of the gap per update: towards 300 it goes 90, 153, 197.1.
      stickOffset.x += (goal.x - stickOffset.x) * 0.3f;
      stickOffset.y += (goal.y - stickOffset.y) * 0.3f;
      stickOffset.z += (goal.z - stickOffset.z) * 0.3f;
      ZVector turned;
      zVectorRotateY(&turned, &stickOffset, heading);
      anchor = add(aimBase, turned, 1.0f);
    } else if (view.blend >= 0.01f) {
      ZVector side{15.0f, 0.0f, 0.0f, 0.0f};
      zQuaternionRotateVector(&view.aimNodeRotation, &side);
      anchor = add(view.aimNodePosition, side, 1.0f);
    } else {
      // Side 2 and side 1 lie 100 to either side of the middle value 1. With heading 0, the point
      // at x 0 and z 0 and the hero at height 50, side 2 gives the anchor (101, 213.5, 10.1).
      const float across = view.side == 2 ? 101.0f : (view.side == 1 ? -99.0f : 1.0f);
      ZVector offset{across, 163.5f, 10.1f, 0.0f}, turned;
      zVectorRotateY(&turned, &offset, heading);
      anchor = add(ZVector{view.pointPosition.x, view.heroPosition.y, view.pointPosition.z, 1.0f}, turned, 1.0f);
    }
    const ZVector reach{anchor.x - pivot.x, anchor.y - pivot.y, anchor.z - pivot.z, 0.0f};
    if (!view.bossSectionFixedCamera && length(reach) > kActionAnchorPullIn) {
      // Sweeps from the pivot to the anchor so the camera does not end up behind a wall. A hit at
      // 0.6 takes back 0.4 of the way, leaving the anchor at 0.6 of it. Anchors within 100 of the
      // pivot are not tested.
      const float t = sweepFraction(pivot, reach, actionRadius, view.hero);
      if (t < 1.0f) anchor = add(anchor, reach, -(1.0f - t));
    }
    position = anchor;
    target = add(anchor, viewDirection(aimPitch, aimYaw), farDistance);
  } else {
    const ZVector d = viewDirection(aimPitch, aimYaw);
    position = add(aimBase, d, nearDistance);
    target = add(aimBase, d, farDistance);
    const ZVector back{position.x - aimBase.x, position.y - aimBase.y, position.z - aimBase.z, 0.0f};
    if (length(back) > 0.0f) {
      const float t = sweepFraction(aimBase, back, actionRadius, view.hero);
      if (t < 1.0f) position = add(position, back, -(1.0f - t));
    }
    const float dx = view.heroPosition.x - view.pointPosition.x, dy = view.heroPosition.y - view.pointPosition.y,
                dz = view.heroPosition.z - view.pointPosition.z;
    // The swing ends when the yaw is within 0.05 of its goal and the hero is less than 100 from
    // the point, 10000 being that distance squared.
    if (std::fabs(AngleDifference(aimYaw, wantedYaw)) < 0.05f && dx * dx + dy * dy + dz * dz < 10000.0f &&
        !view.moving) {
      // The camera's present place becomes the new base, with no distance behind it, so the next
      // update continues from here without a jump.
      aimBase = anchor = position;
      nearDistance = 0.0f;
      transition = 0;
    }
  }
  const ZVector ahead{target.x - position.x, target.y - position.y, target.z - position.z, 0.0f};
  const float l = length(ahead);
  // The hero aims at a point 10000 along the line of sight. Without a direction it falls back to
  // the camera's position, which avoids dividing by zero.
  view.heroAimPoint = l > 0.0f ? add(position, ahead, kAimRayLength / l) : position;
  // Makes the next ExploreUpdate snap behind the hero. The set-up call returns before this line.
  heroActionCamera = 1;
}

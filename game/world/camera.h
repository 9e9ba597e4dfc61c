// Cameras: CameraManager holds the game's current camera; every camera is a
// GameCamera, a level-runtime camera node with a GameEntity part, so a camera
// placed in a level loads like any node and code can create one too.
#pragma once

#include <cstdint>

#include "game/shell/gameentity.h"
#include "runtime/ctnodes.h"

class GameState;
class GameCamera;
class CZFlyCameraController;
class CZOrbitCameraController;

// The GameEntity part of a camera: its update is the camera's.
class GameCameraPart : public GameEntity {
 public:
  explicit GameCameraPart(GameCamera* owner) : GameEntity("Camera"), camera(owner) { kindFlags = 0; }
  void OnLoad(CTWorld* world, int pass) override;
  void Update() override;
  GameCamera* camera;
};

class GameCamera : public CTWorldNodeCamera {
 public:
  explicit GameCamera(GameState* owner);
  ~GameCamera() override;
  void Resolve(CTWorld* world, int pass) override;
  virtual void RegisterTuningMenu(const char* /*menu*/) {}
  virtual void OnLookInput(const void* /*input*/) {}
  virtual void SetView(const ZVector& position, const ZVector& target);
  virtual void Activate() {}
  virtual void Deactivate() {}
  virtual void Apply();
  virtual void OnActivated() {}
  // The part's update: shake and focus.
  virtual void UpdateCamera();
  void Shake(float amplitude, float duration);

  GameCameraPart part;
  ZVector position{0, 0, 0, 1};
  ZVector target{0, 0, 0, 1};
  int32_t viewMode = 0;
  ZVector previousTarget{0, 0, 0, 1}, previousPosition{0, 0, 0, 1};
  float shakeAmplitude = 0.0f, shakeTime = 0.0f;
  ZVector shakeTargetOffset{0, 0, 0, 1}, shakePositionOffset{0, 0, 0, 1};
  float shakeScale = 1.0f;
  int32_t frozen = 0;
  int32_t flags = 1;  // bit 0 enabled
  GameState* ownerState = nullptr;
};

class FixedViewCamera : public GameCamera {
 public:
  explicit FixedViewCamera(GameState* owner) : GameCamera(owner) {}
  // Looks from the node along the opposite of its forward axis.
  void Resolve(CTWorld* world, int pass) override;
  void SetPositionAndTarget(const ZVector& p, const ZVector& t) {
    position = p;
    target = t;
  }
};

// The developer's free camera: flies under keyboard, mouse and pad.
class FlyAroundCam : public GameCamera {
 public:
  explicit FlyAroundCam(GameState* owner);
  ~FlyAroundCam() override;
  void Activate() override;
  void Deactivate() override;
  void Apply() override {}
  void UpdateCamera() override;
  void GetLookAtPoint(ZVector* out) const;
  CZFlyCameraController* controller = nullptr;
};

// Orbits a point under keyboard and pad 0: the object viewer's and the effect
// editor's camera.
class PivotCam : public GameCamera {
 public:
  PivotCam(float targetX, float targetY, float targetZ, float angleX, float angleY, GameState* owner);
  ~PivotCam() override;
  void Activate() override;
  void Deactivate() override;
  void Apply() override {}
  void UpdateCamera() override;
  CZOrbitCameraController* controller = nullptr;
};

class CameraManager {
 public:
  virtual ~CameraManager() = default;
  void SetCamera(GameCamera* camera);
  void SwitchCamera(GameCamera* camera);
  void Update();
  void Apply();
  GameCamera* current = nullptr;
  // Set by the developer tools while they own the view.
  int32_t locked = 0;
  // The camera the developer's free camera took over from (put back when it is switched off).
  GameCamera* beforeDebug = nullptr;

 private:
  // Switches to or from the debug object's free camera as its switch says.
  void FollowDebugSwitch();
};

// The third-person camera of the controlled hero. The explore view hangs
// behind a pivot above the followed entity at the end of an arm and slides in
// along the arm when the world blocks it. The hero (with the characters)
// writes the camera angles it wants into heroPitch and heroYaw.
class FollowCamera : public GameCamera {
 public:
  FollowCamera(GameEntity* followed, GameState* owner);
  void OnLookInput(const void* input) override;
  void UpdateCamera() override;
  void SetFollowedCharacter(GameEntity* entity);
  void ResetBehind(const ZQuaternion& rotation);

  GameEntity* followed = nullptr;
  float armDistance = 200.0f;
  ZVector pivot{0, 0, 0, 1};
  float pitch = 0.0f, yaw = 0.0f;
  float pullCurrent = 0.0f, pullWanted = 0.0f;
  float pivotHeight = 0.0f;
  float wantedPitch = 0.0f, wantedYaw = 0.0f;
  float heroPitch = 0.0f, heroYaw = 0.0f;
  ZVector aimPoint{0, 0, 0, 1};
  // Tuning values (the heroes' defaults).
  float armLength = 400.0f;
  float pivotHeightOffset = 200.0f;
  float pivotSmoothing = 1.0f;
  float angleSmoothing = 1.0f;
  float pullSmoothing = 0.5f;
  float exploreRadius = 35.0f;
  float lookYawSpeed = 1.0f;
  float lookPitchSpeed = 0.5f;
  // Set while the camera turns to a dying character (the stage's focus moves
  // it then): the follow of the hero rests.
  int32_t characterFocus = 0;
  // The camera's scripted flag is GameCamera::frozen: while it is set the
  // camera keeps the eye and target written into it (a boss framing the
  // hero's run). The blend of the free aim at a cover point, which the
  // action-point mode sets and the action-mode update reads.
  float blend = 0.0f;

  // Action mode at a cover point: the anchor beside or above the hero, turned
  // by the look input within limits around the point's direction.
  ZVector anchor{0, 0, 0, 1};
  ZVector aimBase{0, 0, 0, 1};
  float nearDistance = 0.0f, farDistance = 0.0f;
  float aimPitch = 0.0f, aimYaw = 0.0f;  // the goals are wantedPitch and wantedYaw
  float pointPitch = 0.0f, pointYaw = 0.0f;
  ZVector stickOffset{0, 0, 0, 0};
  ZVector actionAimPoint{0, 0, 0, 1};
  int32_t transition = 0;
  float lockTimer = 0.0f;
  float inputIdle = 0.0f;
  float aimSmoothing = 0.8f;
  float transitionSmoothing = 0.3f;
  float actionRadius = 1.0f;
  float yawLimitRest = 1.0471976f, yawLimitFull = 1.3962634f;    // 60 and 80 degrees
  float pitchLimitRest = 0.7853982f, pitchLimitFull = 0.7853982f;  // 45 and 45 degrees
  // The followed hero's camera flags: the explore update ran last (the action
  // mode starts afresh from it), and the action-mode update ran last (the
  // explore update then snaps behind the hero).
  int32_t heroExploreCamera = 0;
  int32_t heroActionCamera = 0;

  // The action-mode update (public for the tests of its rules).
  void ActionModeUpdate(struct FollowCameraActionView& view);
  // The goal angles toward a point, measured from the camera's position: a
  // goal is taken only when the turn to it is below 45 degrees to the positive
  // side (any turn to the negative side is taken); false when the point is
  // the camera's position.
  bool TakeGoal(const ZVector& goal);

 private:
  void ExploreUpdate();
};

// What the action-mode update of the follow camera reads of the followed hero
// and of the action-point mode, and where it sends what it decides. The
// action-point mode fills it (FollowCameraActionMode::Query); false or no
// action-point mode: the hero is not in action mode and the explore update runs.
struct FollowCameraActionView {
  int32_t moving = 0;     // the mode moves the hero on to another point
  int32_t wide = 0;       // the anchor's base sits higher (160 instead of 140)
  int32_t freeAim = 0;    // the hero aims freely (popped out)
  float blend = 0.0f;     // the free aim's blend
  int32_t sideBits = 0;   // the point's lean bits: 1 left, 2 right, 4 up
  int32_t side = 0;       // the pop side: 1 left, 2 right
  int32_t pointKind = 0;  // the point's kind
  ZVector pointPosition{0, 0, 0, 1};
  ZVector pointDirection{0, 0, 1, 0};
  int32_t bossSection = 0;
  int32_t bossSectionFixedCamera = 0;  // the boss section of act 5, stage 2
  int32_t actionChannelHeld = 0;       // the action-mode button is held
  ZVector heroPosition{0, 0, 0, 1};
  float heroCameraYaw = 0.0f;
  ZVector heroPivot{0, 0, 0, 1};
  // The hero's lock: the target, its lock-on and lock-tracking flags, whether
  // it passes the hero's lock-on tests, and the point to aim at on it (before
  // it is lowered by 40).
  GameEntity* lockedTarget = nullptr;
  int32_t lockOn = 0;
  int32_t lockTracking = 0;
  int32_t lockTestsPass = 0;
  ZVector lockPoint{0, 0, 0, 1};
  ZVector aimNodePosition{0, 0, 0, 1};
  ZQuaternion aimNodeRotation{0, 0, 0, 1};
  class WorldCollidable* hero = nullptr;  // ignored by the camera's world queries
  // Written by the update: the lock to clear, the tracking to clear, the
  // hero's aim point.
  int32_t clearLock = 0;
  int32_t clearTracking = 0;
  ZVector heroAimPoint{0, 0, 0, 1};
};
// The action-point mode's side of the follow camera; the AI hands its one
// over when the mode's links are installed. Without one the explore update
// always runs.
class FollowCameraActionMode {
 public:
  // Fills the view while the followed hero is in action mode; false otherwise.
  virtual bool Query(FollowCamera* camera, FollowCameraActionView* view) = 0;
  // The update's results handed back to the hero (lock cleared, aim points).
  virtual void Result(FollowCamera* camera, const FollowCameraActionView& view) = 0;

 protected:
  ~FollowCameraActionMode() = default;
};
void SetFollowCameraActionMode(FollowCameraActionMode* mode);
FollowCameraActionMode* TheFollowCameraActionMode();

// The developer tools' free camera as the manager follows it: the camera,
// whether it is switched on, and whether it is held where it stands. The tools
// hand their source over when they start; false or no source: there is none.
struct DebugCameraState {
  GameCamera* camera = nullptr;
  bool on = false;
  bool fixed = false;
};
class DebugCameraSource {
 public:
  virtual bool Query(DebugCameraState* state) = 0;

 protected:
  ~DebugCameraSource() = default;
};
void SetDebugCameraSource(DebugCameraSource* source);

// The followed hero's side of the follow camera, called at the end of each
// follow-camera update: the hero reads the camera's eye and look points and
// writes the angles it wants (heroPitch, heroYaw). The characters hand theirs
// over with their links; without one the camera keeps its own angles.
class FollowCameraHero {
 public:
  virtual void Link(FollowCamera* camera) = 0;

 protected:
  ~FollowCameraHero() = default;
};
void SetFollowCameraHero(FollowCameraHero* hero);
FollowCameraHero* TheFollowCameraHero();

// The game's one camera manager (start-up creates it).
extern CameraManager* TheCameraManager;

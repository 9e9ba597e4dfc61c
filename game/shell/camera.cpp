/*
 * Places the game's cameras in the world and feeds the chosen one to the display. Each GameCamera
 * is a world node with an entity part; CameraManager updates its current camera through that part,
 * then Apply hands position and target to the engine. Shake offsets are computed in the update and
 * added in Apply, so Update has to come before Apply in a frame. The manager's lock keeps the
 * debug fly camera in place against other requests.
 */
#include "game/shell/camera.h"

#include <cmath>

#include "engine/display/view.h"
#include "engine/effects/teffects.h"
#include "engine/kernel/zkernel.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/devtools/debug.h"
#include "game/shell/latersystems.h"
#include "game/shell/worldsector.h"

namespace {

// The shared generator: seed x 214013 + 2531011, bits 16-30.
float randomFraction() { return float(zRandom()) / 32767.0f; }

// A camera without an owner state counts as not paused.
bool ownerPaused(const GameState* s) { return s != nullptr && s->paused != 0; }

}  // namespace

void GameCameraPart::OnLoad(CTWorld* world, int pass) {
  GameEntity::OnLoad(world, pass);
}

void GameCameraPart::Update() { camera->UpdateCamera(); }

// The node and its entity part point at each other: part forwards Update to this camera, and
// m_gameObject leads from the node to the part.
GameCamera::GameCamera(GameState* owner) : part(this), ownerState(owner) { m_gameObject = &part; }

// Takes the camera out of its sector's list and out of the manager, so that neither keeps a
// pointer to a deleted camera.
GameCamera::~GameCamera() {
  if (part.sector != nullptr) {
    auto& list = part.sector->cameras;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i] == this) {
        list.erase(list.begin() + long(i));
        break;
      }
  }
  if (TheCameraManager != nullptr) {
    if (TheCameraManager->current == this) TheCameraManager->current = nullptr;
    if (TheCameraManager->beforeDebug == this) TheCameraManager->beforeDebug = nullptr;
  }
}

void GameCamera::Resolve(CTWorld* world, int pass) {
  part.kindFlags |= EKF_CAMERA;
  // Has to be set before the test below, which enters the camera in the sector's list; the
  // destructor uses the same pointer to take it out again.
  part.sector = static_cast<WorldSectorBaseBase*>(m_sector);
  CTWorldNodeCamera::Resolve(world, pass);
  part.OnLoad(world, pass);
  if (part.sector != nullptr) part.sector->cameras.push_back(this);
}

void GameCamera::SetView(const ZVector& p, const ZVector& t) {
  // Previous and current values are set alike, so the jump to a new view does not look like
  // movement.
  position = previousPosition = p;
  target = previousTarget = t;
}

void GameCamera::Shake(float amplitude, float duration) {
  shakeAmplitude = amplitude;
  shakeTime = duration;
}

void GameCamera::UpdateCamera() {
  if (frozen) return;
  if (shakeTime > 0.0f) {
    shakeTime -= FrameTime;
    const float g = shakeAmplitude * shakeScale;
    for (ZVector* v : {&shakeTargetOffset, &shakePositionOffset}) {
      // The remaining time is a factor, so the shake fades out. With g = 100, 0.5 s left and a
      // frame of 0.02 s, each axis moves by at most 100 x 0.5 x 0.5 x 0.02 = 0.5.
      v->x = g * (randomFraction() - 0.5f) * shakeTime * FrameTime;
      v->y = g * (randomFraction() - 0.5f) * shakeTime * FrameTime;
      v->z = g * (randomFraction() - 0.5f) * shakeTime * FrameTime;
      v->w = 1.0f;
    }
  }
}

void GameCamera::Apply() {
  // The pause test matters because the offsets are not recomputed while paused; without it the
  // last ones would be added again each frame.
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
  // This is (0, 0, 1) rotated by q. No rotation gives f = (0, 0, 1) and a target one unit towards
  // -z; a quarter turn about y gives f = (1, 0, 0) and a target towards -x.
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
  }
}

FlyAroundCam::~FlyAroundCam() {
  // The engine's active camera is cleared first, while the controller still exists.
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

// The base update is not called, so the frozen flag is not looked at and a shake does not count
// down here.
void FlyAroundCam::UpdateCamera() {
  if (controller == nullptr) return;
  controller->Update(1.0f);
  position = controller->Position();
}

void FlyAroundCam::GetLookAtPoint(ZVector* out) const {
  const float* a = controller != nullptr ? controller->Angles() : nullptr;
  const ZVector p = controller != nullptr ? controller->Position() : ZVector{0, 0, 0, 1};
  // One unit along +z, turned by the controller's angles; without a controller the result is the
  // point (0, 0, 1).
  ZVector d{0, 0, 1, 1};
  if (a != nullptr) zVectorRotateXYZ(&d, &d, a[0], a[1], a[2]);
  *out = ZVector{p.x + d.x, p.y + d.y, p.z + d.z, 1.0f};
}

// The old camera is deactivated before the new one is activated, and current changes last, so
// during these calls it still names the old camera. Null is accepted and leaves no camera current.
void CameraManager::SetCamera(GameCamera* camera) {
  if (locked) return;
  if (current != nullptr) current->Deactivate();
  if (camera != nullptr) {
    camera->Activate();
    camera->OnActivated();
  }
  current = camera;
}

void CameraManager::SwitchCamera(GameCamera* camera) {
  if (camera == current) return;
  GameCamera* old = current;
  if (CurrentMainGameState != nullptr) CurrentMainGameState->camera = camera;
  SetCamera(camera);
  // Done after SetCamera so that the old view replaces whatever activation set, and the new camera
  // starts from there.
  if (old != nullptr && camera != nullptr) camera->SetView(old->position, old->target);
}

void CameraManager::FollowDebugSwitch() {
  CDebug* debug = TheDebug;
  GameCamera* fly = debug != nullptr ? debug->debugCamera : nullptr;
  if (fly == nullptr) return;
  const bool on = debug->debugCameraOn != 0;
  if (on && current != fly) {
    beforeDebug = current;
    // SetCamera refuses while locked, so the lock is lifted around each of the two switches made
    // here.
    locked = 0;
    SetCamera(fly);
    // Nobody else takes the view while the developer flies.
    locked = 1;
  } else if (!on && current == fly) {
    GameCamera* back = beforeDebug;
    beforeDebug = nullptr;
    locked = 0;
    SetCamera(back);
  }
}

void CameraManager::Update() {
  // Runs first, so that a camera switched in by the debug flag is updated in the same frame.
  FollowDebugSwitch();
  // A fixed debug camera stays where it is.
  if (current != nullptr && TheDebug != nullptr && current == TheDebug->debugCamera && TheDebug->debugCameraFixed) return;
  if (current != nullptr && (current->flags & 1) && !ownerPaused(current->ownerState)) current->part.Update();
}

void CameraManager::Apply() {
  if (current != nullptr && (current->flags & 1)) current->Apply();
  zdApplyCamera();
}

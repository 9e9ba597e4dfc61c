/*
 * Keeps a pointer to the one hero listener, which it does not own, and answers false while none is
 * set. ListenerAtPoint saves the camera's view, moves the engine's view and restores it on
 * destruction.
 */
#include "game/shell/listener.h"

#include "engine/display/view.h"
#include "game/shell/gamesystems.h"

namespace {
HeroListener* theListener = nullptr;
}  // namespace

void SetHeroListener(HeroListener* listener) { theListener = listener; }
HeroListener* TheHeroListener() { return theListener; }

bool PlayerExists() { return theListener != nullptr && theListener->Exists(); }

bool PlayerListeningPosition(ZVector* out) { return theListener != nullptr && theListener->Position(out); }

ListenerAtPoint::ListenerAtPoint(const ZVector* point) {
  if (point == nullptr || !TheGameSystems->CurrentCameraView(&cameraPosition_, &cameraTarget_)) return;
  ZVector eye = *point;
  // Keeps the camera's direction: position (0,0,0), target (0,0,5) and point (10,0,0) give target
  // (10,0,5).
  ZVector target{point->x + cameraTarget_.x - cameraPosition_.x, point->y + cameraTarget_.y - cameraPosition_.y,
                 point->z + cameraTarget_.z - cameraPosition_.z, 1.0f};
  zdSetCameraLookAt(&eye, &target, 0.0f);
  zdApplyCamera();
  moved_ = true;
}

ListenerAtPoint::~ListenerAtPoint() {
  if (!moved_) return;
  zdSetCameraLookAt(&cameraPosition_, &cameraTarget_, 0.0f);
  zdApplyCamera();
}

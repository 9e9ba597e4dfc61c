// Where sounds are heard from. The engine places a positioned sound relative
// to its current view, normally the camera's. While the controlled hero
// listens from where he stands (in sniper mode the view is far from him), the
// game moves the view to him for the moment it starts such sounds.
#pragma once

#include "engine/kernel/zmaths.h"

// The controlled hero as a listener. The characters hand theirs over when
// their links are installed; without one (unit tests, the front end) there is
// no hero and the camera listens.
class HeroListener {
 public:
  // Whether a controlled hero exists.
  virtual bool Exists() = 0;
  // The controlled hero's position while he listens from where he stands;
  // false otherwise (the camera is the listener).
  virtual bool Position(ZVector* out) = 0;

 protected:
  ~HeroListener() = default;
};
void SetHeroListener(HeroListener* listener);
HeroListener* TheHeroListener();

bool PlayerExists();
// The controlled hero's listening position; false when the camera listens.
bool PlayerListeningPosition(ZVector* out);

// While it lives, the engine's view stands at `point` and looks along the
// current camera's direction, so that sounds started meanwhile are placed as
// heard from there; the camera's own view is put back when it goes. Without
// a point or a current camera nothing moves.
class ListenerAtPoint {
 public:
  explicit ListenerAtPoint(const ZVector* point);
  ~ListenerAtPoint();
  ListenerAtPoint(const ListenerAtPoint&) = delete;
  ListenerAtPoint& operator=(const ListenerAtPoint&) = delete;
  bool Moved() const { return moved_; }

 private:
  bool moved_ = false;
  ZVector cameraPosition_{0, 0, 0, 1};
  ZVector cameraTarget_{0, 0, 0, 1};
};

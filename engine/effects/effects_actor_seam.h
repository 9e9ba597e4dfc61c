// What the effects take of the actor module's cameras, in one place.
//
// The effects save the active actor-module camera while they own the display
// camera and restore it afterwards. These two calls are the only route to
// the actor module's active camera; they forward to it where it is known.
#pragma once

#include "engine/kernel/zmaths.h"

struct ZCamera;

// Makes `camera` the active actor-module camera (null: none); the previous one.
ZCamera* zeSwapActiveCamera(ZCamera* camera);

struct ZActorInstance;
// The instance's world position and the middle of its bounding height; 0
// (outputs untouched) when the instance cannot be read.
int zeGetActorAnchor(const ZActorInstance* instance, ZVector* position, float* middleHeight);

// What the effects take of the actor module's cameras, in one place.
//
// The effects save the active actor-module camera while they own the display
// camera and restore it afterwards, and aim projectors at actor instances.
#pragma once

#include "engine/kernel/zmaths.h"

struct ZCamera;

// Makes `camera` the active actor-module camera (null: none); the previous one.
ZCamera* zeSwapActiveCamera(ZCamera* camera);

struct ZActorInstance;
// The instance's world position and the middle of its bounding height; 0
// (outputs untouched) when the instance cannot be read.
int zeGetActorAnchor(const ZActorInstance* instance, ZVector* position, float* middleHeight);

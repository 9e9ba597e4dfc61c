// What the effects take of the actor module's cameras, in one place.
//
// The effects save the active actor-module camera while they own the display
// camera and restore it afterwards. These two calls are the only route to
// the actor module's active camera; they forward to it where it is known.
#pragma once

struct ZCamera;

// Makes `camera` the active actor-module camera (null: none); the previous one.
ZCamera* zeSwapActiveCamera(ZCamera* camera);

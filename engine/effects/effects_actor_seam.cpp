#include "engine/effects/effects_actor_seam.h"

// The actor module keeps no active camera of its own yet: the display camera
// is the only camera, so there is never one to save or restore. When actor
// cameras arrive this forwards to the actor module's active-camera setter.
ZCamera* zeSwapActiveCamera(ZCamera*) { return nullptr; }

// The actor module does not publish its instance record yet; until it does,
// a projector cannot be aimed at an instance and keeps its target.
int zeGetActorAnchor(const ZActorInstance*, ZVector*, float*) { return 0; }

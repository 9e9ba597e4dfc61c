// The seam to mesh drawing: load-time mesh and soft-skin preparation, their
// release, morph application and the draw calls. Mesh drawing is not part of
// the module yet, so models load with their geometry untouched and instances
// draw nothing; the instance code around these calls (culling, passes,
// translucency, node visibility) is complete.
#include "engine/actor/actor_image.h"

void zFixupMesh(ZActor*, ZActorNode*) {}
void zFixupSoftSkin(ZActor*) {}
void zReleaseMesh(ZActor*, ZActorNode*) {}
void zReleaseSoftSkin(ZActor* model) {
  model->softSkinData = 0;
  model->softSkinVertexBuffer = 0;
}
void zaDrawNodeMesh(ZActor*, const ZActorNode*, ZActorInstance*, unsigned, ZNodeInstance*) {}
void zaDrawSoftSkin(ZActorInstance*, unsigned, unsigned) {}
void zaUpdateNodeMorph(ZActorInstance*, ZNodeInstance*, const uint8_t*, const float*, unsigned) {}

// Debug drawing of a collision volume: its world box in white, then its shape
// in the caller's colour through the physics module's shape drawing.
#include "engine/display/zdisplay.h"
#include "engine/kernel/zshapes.h"
#include "engine/physics/zphysics.h"
#include "game/world/collisionvolume.h"
#include "game/world/hitvolume.h"
#include "game/world/worldquery.h"

int32_t CollisionMeshDrawing = 0;

void CollisionVolume::DrawDebug(int32_t red, int32_t green, int32_t blue, int32_t alpha) {
  // The world box is in world space whatever matrix the last volume left.
  zdSetWorldMatrixIdentity();
  DrawDebugBox(worldMin, worldMax, 255, 255, 255, 255, nullptr);
  zdSetTexture(0, nullptr);
  if (hasMatrix)
    zdSetWorldMatrix(&matrix);
  else
    zdSetWorldMatrixIdentity();
  const void* data = shape.words;
  switch (shapeKind) {
    case CVS_SPHERE: {
      const auto* s = static_cast<const ZShapeSphere*>(data);
      zdDrawSphere(s->centre.x, s->centre.y, s->centre.z, s->radius, 12, red, green, blue, alpha, 0);
      break;
    }
    case CVS_CYLINDER:
      zDrawAACylinder(static_cast<const ZShapeAACylinder*>(data), red, green, blue, alpha, 0);
      break;
    case CVS_ORIENTED_CYLINDER:
      zDrawCylinder(static_cast<const ZShapeCylinder*>(data), red, green, blue, alpha, 0);
      break;
    case CVS_CAPSULE:
      zDrawAACapsule(static_cast<const ZShapeAACapsule*>(data), red, green, blue, alpha, 0);
      break;
    case CVS_ORIENTED_CAPSULE:
      zDrawCapsule(static_cast<const ZShapeCapsule*>(data), red, green, blue, alpha, 0);
      break;
    case CVS_AABOX:
      zDrawAABox(static_cast<const ZShapeAABox*>(data), red, green, blue, alpha, 0);
      break;
    case CVS_ORIENTED_BOX:
      zDrawBox(static_cast<const ZShapeBox*>(data), red, green, blue, alpha);
      break;
    case CVS_MESH:
    case CVS_MESH_INSTANCE: {
      // Meshes are many triangles: only on request.
      if (!CollisionMeshDrawing) break;
      const uint32_t flags = ZMESHDRAW_TRIANGLES | ZMESHDRAW_KEEPMATRIX;
      if (shapeKind == CVS_MESH) {
        zaDrawCollisionMesh(meshes[0], 255, 0, 0, alpha, flags);
        zaDrawCollisionMesh(meshes[1], 255, 255, 255, alpha, flags);
      } else {
        zaDrawCollisionMesh(meshes[0], 0, 255, 0, alpha, flags);
      }
      break;
    }
    case CVS_HITVOLUMES: {
      auto* set = static_cast<HitVolumeSet*>(hitVolumes);
      if (set == nullptr) break;
      set->Update();
      // The boxes sit on the character's own surface: pulled well forward.
      const float bias = zdViewState.depthBias;
      zdSetWorldMatrixIdentity();
      zdSetDepthBias(-5.1f);
      HitVolumeSet::DebugDraw(set);
      zdSetDepthBias(bias);
      break;
    }
    default:
      break;
  }
}

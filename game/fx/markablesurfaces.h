// The world's surfaces that take marks: the collision-mesh triangles that
// scorches and splats are laid on and that shadows fall on. The level world
// lives above the effects and hands its one over when the program starts;
// without one (the effects' own unit tests, the editor) no decal finds a
// triangle and no caster finds a receiver.
#pragma once

#include <cstdint>

#include "game/fx/meshdecals.h"
#include "game/fx/shadows.h"

class MarkableSurfaces {
 public:
  // Visits the triangles of the collision-mesh volumes near a world box in the
  // relevant sectors and entities (collidable, active, collision kinds meeting
  // the mask, decals allowed by their class), at most `perQuery` a volume,
  // leaving out the surfaces that never take a decal.
  virtual void DecalTrianglesNear(const float minimum[3], const float maximum[3], uint32_t kindMask,
                                  int32_t perQuery, DecalTriangleVisit visit, void* user) = 0;
  virtual bool DecalSectorLoaded(WorldSectorBaseBase* sector) = 0;
  // Visits the collision-mesh triangles inside a world box of the visible,
  // collidable entities that carry the receive bit (0x02 or 0x04) in the
  // active sectors, leaving out the surfaces that never take a mark.
  virtual void ShadowReceiversNear(const float minimum[3], const float maximum[3], uint32_t receiveBit,
                                   ShadowTriangleVisit visit, void* user) = 0;

 protected:
  ~MarkableSurfaces() = default;
};
void SetMarkableSurfaces(MarkableSurfaces* surfaces);
MarkableSurfaces* TheMarkableSurfaces();

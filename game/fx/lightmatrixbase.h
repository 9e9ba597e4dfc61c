// The game object of a level's light-matrix node: it asks for the node's
// light matrix (baked lighting of a box of the level) as a game resource of
// the node's sector package and, once that resource has loaded, hands the
// matrix to the node, which samples it for props, characters and casings.
// The stage's node factory makes one for every light-matrix node.
#pragma once

#include "game/shell/gameentity.h"
#include "game/shell/resources.h"
#include "runtime/ctnodes.h"

class LightMatrixBase : public GameEntity, public CTWorldNodeLightMatrix {
 public:
  LightMatrixBase();
  ~LightMatrixBase() override;
  // The node's own resolve, then (once) the light-matrix resource of the
  // node's lower-cased name in its sector's package, with this entity as its user.
  void OnLoad(CTWorld* world, int pass) override;
  // The node's load step goes the same way.
  void Resolve(CTWorld* world, int pass) override { OnLoad(world, pass); }
  // The resource has loaded: its matrix becomes the node's.
  void OnModelInstanceBound(GameResource* resource) override;

  ResourceLightMatrix* resource = nullptr;
  bool managed = false;  // owned by the game's resource manager
};

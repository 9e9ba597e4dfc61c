// A scripted ray world for the path-finding tests: horizontal floors,
// surfaces whose answers a test writes, and vertical walls, as custom
// collision entities of one active sector that the world's ray queries walk.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "game/entities/props.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"
#include "shell_fixture.h"

namespace pathtest {

// Where a vertical ray at (x, z) meets the surface, if it does.
using SurfaceFunction = std::function<bool(float x, float z, ZVector* hit)>;

class RayWorld : public shelltest::ShellTest {
 public:
  void SetUp() override;
  void TearDown() override;
  // A floor at height y over a rectangle: vertical rays only.
  void floor(float y, float x0, float x1, float z0, float z1);
  // A surface answering vertical rays anywhere.
  void surface(SurfaceFunction answer);
  // A wall in the plane x = const between z0 and z1, of every height: rays
  // that cross the plane.
  void wall(float x, float z0, float z1, uint32_t kind);
  void clearWorld();

 protected:
  // Enters a custom collision entity of a kind into the sector (owned by the world).
  CollisionEntity* add(CollisionEntity* e, uint32_t kind);

 private:
  std::unique_ptr<WorldSectorBaseBase> sector_;
  WorldSectorBaseBase* sectors_[1] = {};
  std::vector<CollisionEntity*> entities_;
};

}  // namespace pathtest

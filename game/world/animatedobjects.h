// The registry of the level's models whose textures animate in step with the
// game's clock.
#pragma once

#include <vector>

struct ZActorInstance;

class AnimatedObjectRegistry {
 public:
  AnimatedObjectRegistry();
  ~AnimatedObjectRegistry();
  void Add(ZActorInstance* model);
  void Remove(ZActorInstance* model);
  // Sets every registered model's texture-animation time to the game's clock.
  void Update();
  std::vector<ZActorInstance*> models;
};

extern AnimatedObjectRegistry* CurrentAnimatedObjectRegistry;

/*
 * Keeps a duplicate-free list of model instances and gives their models one shared texture time
 * per Update, so the textures run in step. The registry constructed last is the current one.
 */
#include "game/world/animatedobjects.h"

#include <algorithm>

#include "engine/actor/zactor.h"
#include "engine/actor/zactor_draw.h"
#include "game/shell/gamesettings.h"

AnimatedObjectRegistry* CurrentAnimatedObjectRegistry = nullptr;

AnimatedObjectRegistry::AnimatedObjectRegistry() { CurrentAnimatedObjectRegistry = this; }

AnimatedObjectRegistry::~AnimatedObjectRegistry() {
  // A later registry may have taken the pointer, so only its holder clears it.
  if (CurrentAnimatedObjectRegistry == this) CurrentAnimatedObjectRegistry = nullptr;
}

void AnimatedObjectRegistry::Add(ZActorInstance* m) {
  if (std::find(models.begin(), models.end(), m) == models.end()) models.push_back(m);
}

void AnimatedObjectRegistry::Remove(ZActorInstance* m) {
  auto it = std::find(models.begin(), models.end(), m);
  if (it != models.end()) models.erase(it);
}

void AnimatedObjectRegistry::Update() {
  if (models.empty() || TheFrameTimer == nullptr) return;
  // A totalTime of 2.5 gives 2500.
  const int32_t t = int32_t(TheFrameTimer->totalTime * 1000.0f);
  for (ZActorInstance* m : models)
    if (m != nullptr && m->model != nullptr) zaSetActorTextureTime(m->model, t);
}

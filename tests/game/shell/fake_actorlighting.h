// A stand-in for the level's lighting as the actors' draw passes use it: each
// answer a test leaves unset does nothing (no light matrix covers the point).
// It hands itself over while it lives and puts the previous one back.
#pragma once

#include <cstdint>
#include <functional>

#include "game/shell/resourceactor.h"

class FakeActorLighting final : public ActorLighting {
 public:
  FakeActorLighting() : previous_(TheActorLighting()) { SetActorLighting(this); }
  ~FakeActorLighting() { SetActorLighting(previous_); }
  FakeActorLighting(const FakeActorLighting&) = delete;
  FakeActorLighting& operator=(const FakeActorLighting&) = delete;

  std::function<bool(const ZVector&, int32_t*, int32_t*, int32_t*)> sample;
  std::function<void(const ActorLightParameters&)> set;
  std::function<void()> disable;

  bool SampleLightMatrices(const ZVector& point, int32_t* red, int32_t* green, int32_t* blue) override {
    return sample && sample(point, red, green, blue);
  }
  void SetActorLight(const ActorLightParameters& parameters) override {
    if (set) set(parameters);
  }
  void DisableActorLight() override {
    if (disable) disable();
  }

 private:
  ActorLighting* previous_;
};

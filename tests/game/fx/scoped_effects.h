// The effects as a test of something that starts them sees them: the
// definitions of a small script, the SMOKE type made by the test's own
// factory, and a manager that is the active one while the object lives; the
// global store, the factory and the active manager are put back after it.
#pragma once

#include <gtest/gtest.h>

#include "game/fx/effectdata.h"
#include "game/fx/effectmanager.h"

namespace fxtest {

// An effect that keeps to the base's lifetime rule and draws nothing.
class PlainEffect : public CEffect {
 public:
  using CEffect::CEffect;
};

template <class T>
CEffect* Make(EffectDefinition* definition, CEffectTransform* transform, float lifetime, const uint32_t*) {
  return new T(definition, transform, lifetime, 0, 0);
}

class ScopedEffects {
 public:
  ScopedEffects(const char* script, int32_t definitions, EffectFactory smoke = Make<PlainEffect>)
      : savedData_(TheEffectData), savedFactory_(EffectFactories[EFFECT_SMOKE]), savedActive_(ActiveEffectManager) {
    TheEffectData = &data;
    EXPECT_EQ(data.ParseScript(script, 1), definitions);
    manager = new CEffectManager;  // registers the game's factories where there are none
    EffectFactories[EFFECT_SMOKE] = smoke;
    ActiveEffectManager = manager;
  }
  ScopedEffects(const ScopedEffects&) = delete;
  ScopedEffects& operator=(const ScopedEffects&) = delete;
  ~ScopedEffects() {
    ActiveEffectManager = savedActive_;
    delete manager;
    EffectFactories[EFFECT_SMOKE] = savedFactory_;
    TheEffectData = savedData_;
  }

  CEffectData data;
  CEffectManager* manager = nullptr;

 private:
  CEffectData* savedData_;
  EffectFactory savedFactory_;
  CEffectManager* savedActive_;
};

}  // namespace fxtest

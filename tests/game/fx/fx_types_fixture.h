// Starting the self-drawing effect types from a definition script through a
// manager, as the game does.
#pragma once

#include "fx_fixture.h"
#include "game/fx/effectmanager.h"

class FxTypeTest : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    manager = new CEffectManager;  // registers the types
  }
  void TearDown() override {
    delete manager;
    data->ReleaseScript(1);
    FxTest::TearDown();
  }
  // Parses one definition and starts it at (0, 0, 0) with unit scale.
  template <typename T>
  T* Start(const char* script, float lifetime, CEffectTransform* transform = nullptr) {
    const char* open = std::strchr(script, '"');
    const char* close = open != nullptr ? std::strchr(open + 1, '"') : nullptr;
    if (data->ParseScript(script, 1) != 1 || close == nullptr) return nullptr;
    const std::string name(open + 1, close);
    if (transform == nullptr) transform = new CFixedEffectTransform(ZVector{0, 0, 0, 1});
    return dynamic_cast<T*>(manager->StartEffect(name.c_str(), transform, lifetime));
  }
  CEffectManager* manager = nullptr;
};

#include "game/stage/objecthooks_glass.h"

#include <memory>

#include "game/characters/characterentity.h"
#include "game/entities/glassentity.h"
#include "game/entities/glasssystem.h"

namespace {

std::unique_ptr<GlassTextureSet> sGlassSet;

bool isControlledHero(const GameEntity* e) {
  return e != nullptr && (e->kindFlags & EKF_CHARACTER) && static_cast<const CharacterEntity*>(e)->IsControlledHero();
}

}  // namespace

CTWorldNode* CreateGlassObject(int32_t classId, const char* name) {
  switch (classId) {
    case 72: return new GlassEntity(name);
    default: return nullptr;
  }
}

void BeginGlassWorld() {
  sGlassSet = std::make_unique<GlassTextureSet>();
  sGlassSet->Init();
  TheBreakageHooks.isControlledHero = isControlledHero;
}

void EndGlassWorld() {
  if (sGlassSet != nullptr) sGlassSet->Shutdown();
  sGlassSet.reset();
  TheBreakageHooks = BreakageHooks{};
}

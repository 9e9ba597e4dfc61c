#include "game/stage/objecthooks_glass.h"

#include <memory>

#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/entities/glassentity.h"
#include "game/entities/glasssystem.h"
#include "game/entities/shatterentity.h"
#include "game/entities/targetentity.h"

namespace {

std::unique_ptr<GlassTextureSet> sGlassSet;

bool isControlledHero(const GameEntity* e) {
  return e != nullptr && (e->kindFlags & EKF_CHARACTER) && static_cast<const CharacterEntity*>(e)->IsControlledHero();
}

// The controlled hero holds his lock on the target.
bool lockedOn(const GameEntity* target) {
  const PlayerEntity* hero = ControlledHero();
  return hero != nullptr && hero->lockOnHeld && hero->lockOnTarget == target;
}

}  // namespace

CTWorldNode* CreateGlassObject(int32_t classId, const char* name) {
  switch (classId) {
    case 72: return new GlassEntity(name);
    case 83: return new ShatterEntity(name);
    case 84: return new TargetEntity(name);
    default: return nullptr;
  }
}

void BeginGlassWorld() {
  sGlassSet = std::make_unique<GlassTextureSet>();
  sGlassSet->Init();
  TheBreakageHooks.isControlledHero = isControlledHero;
  TheTargetHooks.lockedOn = lockedOn;
}

void EndGlassWorld() {
  if (sGlassSet != nullptr) sGlassSet->Shutdown();
  sGlassSet.reset();
  TheBreakageHooks = BreakageHooks{};
  TheTargetHooks = TargetHooks{};
}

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

class StageBreakageSurroundings final : public BreakageSurroundings {
 public:
  bool IsControlledHero(const GameEntity* e) override {
    return e != nullptr && (e->kindFlags & EKF_CHARACTER) && static_cast<const CharacterEntity*>(e)->IsControlledHero();
  }
  void AddScore(int32_t points) override { AddStageScore(points); }
};
StageBreakageSurroundings stageBreakageSurroundings;

class StageTargetSurroundings final : public TargetSurroundings {
 public:
  // The controlled hero holds his lock on the target.
  bool LockedOn(const GameEntity* target) override {
    const PlayerEntity* hero = ControlledHero();
    return hero != nullptr && hero->lockOnHeld && hero->lockOnTarget == target;
  }
  // No cover point is reported to the targets: their cover hits stay uncounted.
  bool AtCover(bool*) override { return false; }
};
StageTargetSurroundings stageTargetSurroundings;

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
  SetBreakageSurroundings(&stageBreakageSurroundings);
  SetTargetSurroundings(&stageTargetSurroundings);
}

void EndGlassWorld() {
  if (sGlassSet != nullptr) sGlassSet->Shutdown();
  sGlassSet.reset();
  SetBreakageSurroundings(nullptr);
  SetTargetSurroundings(nullptr);
}

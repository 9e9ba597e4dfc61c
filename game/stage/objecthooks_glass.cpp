/*
 * Makes the glass, shatter and target entities and answers what they ask about the controlled
 * hero, his lock, his cover and the score. BeginGlassWorld sets up the shared texture set and then
 * installs the two surroundings objects; EndGlassWorld releases the set and takes both objects
 * away again. The answers are read from the hero and the action-point mode at the moment of
 * asking, so nothing is kept between calls.
 */
#include "game/stage/objecthooks_glass.h"

#include <memory>

#include "game/ai/actionpointmode.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/entities/glassentity.h"
#include "game/entities/glasssystem.h"
#include "game/entities/shatterentity.h"
#include "game/entities/targetentity.h"

namespace {

// Null outside a world; Shutdown has to run before the set is destroyed.
std::unique_ptr<GlassTextureSet> sGlassSet;

class StageBreakageSurroundings final : public BreakageSurroundings {
 public:
  bool IsControlledHero(const GameEntity* e) override {
    // The flag test must come before the cast, which does not check the type itself.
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
  // The controlled hero in action mode, arrived at his cover point (not on
  // his run to it); popOut: he has popped out of it to aim.
  bool AtCover(bool* popOut) override {
    const PlayerEntity* hero = ControlledHero();
    const ActionPointMode* mode = TheActionPointMode;
    const bool atCover = hero != nullptr && hero->InActionMode() && mode != nullptr &&
                         mode->modeKind != ACTIONMODE_NONE && mode->currentCover != nullptr && !mode->movingToCover;
    // The caller may pass null if it only needs the result; otherwise popOut is always written,
    // and is false whenever the hero is not at cover.
    if (popOut != nullptr) *popOut = atCover && mode->heroPoppedOut != 0;
    return atCover;
  }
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
  // The null test lets the end run without a begin.
  if (sGlassSet != nullptr) sGlassSet->Shutdown();
  sGlassSet.reset();
  SetBreakageSurroundings(nullptr);
  SetTargetSurroundings(nullptr);
}

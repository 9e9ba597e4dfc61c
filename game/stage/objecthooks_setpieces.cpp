/*
 * Connects the set-piece helicopter, the cut-scene entity and explodable objects to the explosion
 * system, the speech manager, the heroes and the main game state. InstallSetPieceHooks hands over
 * static surroundings objects, which look up the global systems on each call and do without those
 * that are absent. Putting the hero at rest is a function of its own, so that code outside the
 * cut-scene link can use it too.
 */
#include "game/stage/objecthooks_setpieces.h"

#include "engine/kernel/zkernel.h"
#include "game/audio/speechmanager.h"
#include "game/characters/cutsceneactors.h"
#include "game/characters/explosionsystem.h"
#include "game/characters/player.h"
#include "game/entities/props.h"
#include "game/entities/cutsceneentity.h"
#include "game/entities/setpieceheli.h"
#include "game/fx/shadows.h"
#include "game/shell/gamestate.h"
#include "game/stage/levelactions_objects.h"
#include "game/stage/maingamestate.h"

namespace {

// The state id stands in for a type check before the static cast; in any other state the result is
// null and EndStage does nothing.
MainGameGameState* mainState() {
  return CurrentMainGameState != nullptr && CurrentMainGameState->stateId == GAMESTATE_MAINGAME
             ? static_cast<MainGameGameState*>(CurrentMainGameState)
             : nullptr;
}

// The explosion system's blast for an explodable entity.
class StageExplodableSurroundings final : public ExplodableSurroundings {
 public:
  void Explode(GameEntity* attacker, uint32_t effect, const ZVector& at, float range, int32_t strength, float scale,
               uint32_t debris) override {
    if (TheExplosionSystem != nullptr) TheExplosionSystem->Explode(attacker, effect, at, range, strength, scale, 1, debris);
  }
};
StageExplodableSurroundings stageExplodableSurroundings;

class StageSetPieceHeliSurroundings final : public SetPieceHeliSurroundings {
 public:
  GameEntity* ControlledHero() override { return ::ControlledHero(); }
};
StageSetPieceHeliSurroundings stageSetPieceHeliSurroundings;

class StageCutsceneSurroundings final : public CutsceneSurroundings {
 public:
  // Any state but idle counts as talking; with no speech manager nobody talks, so a wait on speech
  // can end.
  bool SpeechTalking() override { return TheSpeechManager != nullptr && TheSpeechManager->state != SpeechManager::kIdle; }
  // Back from the scene, the controlled hero stands at rest.
  void HeroAtRest() override { PutControlledHeroAtRest(); }
  // The heroes' shadow casters start afresh for their heroes.
  void ResetHeroShadows() override {
    // Goes over both heroes, not just the controlled one, and skips a hero who has no shadow.
    for (PlayerEntity* hero : PlayerEntity::heroes)
      if (hero != nullptr && hero->shadow != nullptr) hero->shadow->Init(hero);
  }
  void ResetSpeech() override { ResetCutsceneSpeech(); }
  void EndStage() override {
    if (MainGameGameState* s = mainState()) s->EndStage();
  }
};
StageCutsceneSurroundings stageCutsceneSurroundings;

}  // namespace

CTWorldNode* CreateSetPieceProp(int32_t classId, const char* name) {
  switch (classId) {
    case 76: return new SetPieceHelicopterEntity(name);
    case 89: return new CCutsceneEntity(name);
    default: return nullptr;
  }
}

void InstallSetPieceHooks() {
  SetExplodableSurroundings(&stageExplodableSurroundings);
  SetSetPieceHeliSurroundings(&stageSetPieceHeliSurroundings);
  SetCutsceneSurroundings(&stageCutsceneSurroundings);
}

void PutControlledHeroAtRest() {
  PlayerEntity* hero = ControlledHero();
  if (hero == nullptr) return;
  // Animation 39 is played here and then set as the idle, so the two numbers must be changed
  // together.
  hero->PlayPlayerAnim(2, 39, 0, 0, 1.0f, 0.08f, 1);
  hero->SetHeroIdleAnim(39);
  hero->SetMoveState(0, 0, 0);
}

void EndSetPieceObjects() { ClearStartedEffects(); }

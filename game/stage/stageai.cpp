#include "game/stage/stageai.h"

#include "game/ai/actionpointmode.h"
#include "game/ai/actionwave.h"
#include "game/ai/aibase.h"
#include "game/ai/aieventboard.h"
#include "game/ai/bossentity.h"
#include "game/ai/aisenses.h"
#include "game/ai/enemyrequest.h"
#include "game/ai/npcentity.h"
#include "game/ai/request.h"
#include "game/characters/characterdamage.h"
#include "game/characters/accessories.h"
#include "game/characters/characterentity.h"
#include "game/characters/characterface.h"
#include "game/characters/cutsceneactors.h"
#include "game/characters/explosionsystem.h"
#include "game/characters/player.h"
#include "game/characters/weaponfiring.h"
#include "game/entities/birds.h"
#include "game/entities/cutsceneentity.h"
#include "game/entities/hidingpoints.h"
#include "game/shell/gamestate.h"
#include "game/shell/resourceactor.h"
#include "game/shell/gamestats.h"
#include "game/shell/package.h"
#include "game/stage/levelactions.h"
#include "game/stage/levelactions_ai.h"
#include "game/stage/maingamestate.h"
#include "game/stage/stagebosssection.h"
#include "game/world/camera.h"
#include "game/world/maingameworld.h"
#include "game/world/worldsector.h"

namespace {

// The birds hear the AI's sound board of the last frame and see the
// controlled hero.
class StageBirdSurroundings final : public BirdSurroundings {
 public:
  int32_t HeardEvents(BirdHeardEvent* out, int32_t capacity) override {
    const CAISoundEventBoard* board = TheAISoundEventBoard;
    if (board == nullptr || out == nullptr) return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < board->previousCount && n < capacity; ++i, ++n)
      out[n] = BirdHeardEvent{board->previous[i].position, board->previous[i].kind};
    return n;
  }
  GameEntity* ControlledHero() override { return ::ControlledHero(); }
};
StageBirdSurroundings stageBirdSurroundings;

// The speakers' faces, the accessories (a surrendering enemy drops his),
// what blows up (the exploding-bodies cheat goes through the level's
// blast) and what the world hears (the birds take fright at the noises the
// AI's sound board kept from the last frame).
void installWorldReactions() {
  InstallCharacterSpeechLinks();
  SetBirdSurroundings(&stageBirdSurroundings);
}

}  // namespace

// The cut-scene camera, or the world's free camera that a boss's framing
// takes, holds the hero's reloads, swaps and throws.
bool StageCameraHoldsHero() {
  const GameCamera* c = TheCameraManager != nullptr ? TheCameraManager->current : nullptr;
  if (c == nullptr) return false;
  return c == CCutsceneEntity::sharedCamera || (CurrentWorld != nullptr && c == CurrentWorld->genericCamera);
}

void InstallStageAI() {
  // Each system's own hooks first; the stage then fills what is left.
  SetCharacterControllers(&AIControllers());
  SetHeroActionMode(&ActionPointModeForHero());
  InstallAINoisePosting();
  InstallActionModeForCamera();
  InstallStageBosses();
  installWorldReactions();
  InstallAILevelActions();
  InstallStageBossSection();
}

StageAIServices::StageAIServices(MainGameWorld* w) : world(w) {
  ResetAIControllersForLevel();
  CreateAIWorldServices();
  // The mode registers itself as the world's (TheActionPointMode).
  mode = new ActionPointMode;
}

StageAIServices::~StageAIServices() {
  delete mode;
  DestroyAIWorldServices();
  ResetAIControllersForLevel();
}

void StageAIServices::BeforeScriptTick() {
  BeginAIPlayingFrame();
  CPackage* global = world != nullptr ? world->globalPackage : nullptr;
  if (global != nullptr && global->IsLoaded()) LoadAILevelAttributes(global->handle);
}

void StageAIServices::AfterScriptTick() { EndAIEventFrame(); }

void StageAIServices::CountEnemies() { CountEngagedEnemies(); }

void StageAIServices::UpdateActionMode() {
  if (TheActionPointMode != nullptr) TheActionPointMode->Update();
}

void StageAIServices::Render() {
  if (TheActionPointMode != nullptr) TheActionPointMode->Render();
}

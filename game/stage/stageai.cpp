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
#include "game/ai/requestlinks.h"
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

template <typename Hook, typename Fill>
void fill(Hook& hook, Fill fn) {
  if (hook == nullptr) hook = fn;
}

// The controllers' ways to the action mode and the world (the senses and the
// tables fill their own).
void installAIHooks() {
  AIHooks& h = TheAIHooks;
  fill(h.actionModeKind, [] { return TheActionPointMode != nullptr ? TheActionPointMode->modeKind : 0; });
  fill(h.waveActive, [](int32_t wave) {
    return TheActionPointMode != nullptr && wave >= 0 && wave < kMaxActionWaves &&
           TheActionPointMode->waveActive[wave] != 0;
  });
  fill(h.onEnemyKilled, [](int32_t wave) {
    if (TheActionPointMode != nullptr) TheActionPointMode->OnEnemyKilled(wave);
  });
  fill(h.actionAreaSector, [] { return TheActionPointMode != nullptr ? TheActionPointMode->areaSector : nullptr; });
  fill(h.pointInActionArea, [](HidingPointEntity* point) {
    WorldSectorBaseBase* s = TheActionPointMode != nullptr ? TheActionPointMode->areaSector : nullptr;
    if (s == nullptr) return false;
    for (HidingPointEntity* p : s->actionPoints)
      if (p == point) return true;
    return false;
  });
  fill(h.hasActiveActionArea, [] { return TheActionPointMode != nullptr && TheActionPointMode->areaSector != nullptr; });
  fill(h.cutscenePlaying, [] { return CutsceneActive != 0; });
  fill(h.sniperMode, [] { return SniperModeAllowed != 0; });
  fill(h.worldNumber, [] { return CurrentAct; });
  fill(h.stageNumber, [] { return CurrentStage; });
  fill(h.postSoundEvent, [](const ZVector& position, float loudness, int32_t kind, CharacterEntity* source) {
    PostToSoundBoard(position, loudness, source, kind, 0);
  });
}

// What the waves and the mode ask of the controllers.
void installCombatHooks() {
  if (ActionWaveChangeAIState == nullptr)
    ActionWaveChangeAIState = [](CharacterEntity* c, int32_t state) {
      if (c != nullptr && c->ai != nullptr) c->ai->ChangeState(state);
    };
  fill(TheActionWaveAIHooks.startDelay,
       [](CharacterEntity* c) { return c != nullptr && c->ai != nullptr ? c->ai->startDelay : 0.0f; });
  fill(TheActionWaveAIHooks.startState,
       [](CharacterEntity* c) { return c != nullptr && c->ai != nullptr ? c->ai->startState : int32_t(AI_NONE); });
  fill(TheActionModeHooks.killReportedFlag,
       [](CharacterEntity* c) { return c->ai != nullptr ? &c->ai->killReported : static_cast<uint8_t*>(nullptr); });
  // The action mode's markers are not drawn in a cut-scene or while the
  // developer has the overlays hidden, and stand still while the game is paused.
  fill(TheActionModeHooks.hideOverlays, [] { return CutsceneActive != 0 || HideOverlaysSwitch != 0; });
  fill(TheActionModeHooks.gamePaused,
       [] { return CurrentMainGameState != nullptr && CurrentMainGameState->paused != 0; });
  // A boss counts as dead for the level once its body has faded out.
  fill(TheLevelAIHooks.modelOpacity,
       [](CharacterEntity* c) { return c->model != nullptr ? c->model->opacity : 1.0f; });
  // "FuncEnergyBarReached": a boss in the update in which it lost a bar.
  fill(TheLevelAIHooks.energyBar, [](CharacterEntity* c, uint8_t* current) {
    auto* boss = dynamic_cast<BossEntity*>(c);
    if (boss == nullptr || boss->barLost != 1) return false;
    *current = uint8_t(boss->currentBar);
    return true;
  });
  // The Animate state's vessel, by its level node's name.
  fill(TheAIHooks.findCharacterByNodeCrc, [](uint32_t nameCrc) -> CharacterEntity* {
    MainGameWorld* world = CurrentWorld;
    if (world == nullptr || nameCrc == 0) return nullptr;
    for (int32_t i = 0; i < world->m_sectorCount; ++i) {
      WorldSectorBaseBase* sector = world->Sector(i);
      if (sector == nullptr) continue;
      for (CharacterEntity* c : SectorCharacters(sector)) {
        const CTWorldNode* node = c != nullptr ? c->Node() : nullptr;
        if (node != nullptr && node->m_nameCrc == nameCrc) return c;
      }
    }
    // A set-piece vessel takes no hit volumes, which is what lists a
    // character in its sector: it is found among the vessels.
    for (SetPieceEnemyAnimVessel* v : SetPieceVessels) {
      const CTWorldNode* node = v != nullptr ? v->Node() : nullptr;
      if (node != nullptr && node->m_nameCrc == nameCrc) return v;
    }
    return nullptr;
  });
}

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
  TheAIHooks.knockOffAccessories = KnockOffCharacterAccessories;
  TheEnemyRequestHooks.explode = [](const ZVector& at, const char* effect, float radius, float damage, float scale) {
    Explode(nullptr, zkStringCRC(effect), at, radius, int32_t(damage), scale);
  };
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
  InstallAIControllerHooks();
  InstallAISenseHooks();
  InstallActionPointModeHooks();
  InstallStageBosses();
  installAIHooks();
  installCombatHooks();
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

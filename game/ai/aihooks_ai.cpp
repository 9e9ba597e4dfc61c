// The characters reach their controllers through TheCharacterHooks; this
// fills the AI's part of it.
#include "game/ai/aibase.h"
#include "game/ai/aibase_util.h"
#include "game/ai/aiclasses.h"
#include "game/ai/aiperception.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"

namespace {

CAIBase* createAI(CharacterEntity* character) { return CreateAIController(character); }
void deleteAI(CAIBase* ai) { delete ai; }
void aiUpdate(CAIBase* ai, int32_t perceive) { ai->Update(perceive); }
void aiRender(CAIBase* ai) { ai->Render(); }
void aiRenderLate(CAIBase* ai) {
  ai->UpdateStatusIcon();
  // The developer page's perception drawing (only while its switch is on).
  if (ai->perception != nullptr) ai->perception->DebugDraw();
}
void aiResetDecisions(CAIBase* ai) { ai->ResetDecisions(); }
void aiSetActive(CAIBase* ai, int32_t active) { ai->active = active; }
int32_t aiState(CAIBase* ai) { return ai != nullptr ? ai->state : -1; }
void aiStartCombat(CAIBase* ai, CharacterEntity* /*character*/) { ai->StartCombat(); }
void aiStopCombat(CAIBase* ai) { ai->StopCombat(); }
void aiRestartPath(CAIBase* ai, CTWorldNode* /*path*/) { ai->RestartPath(); }
void aiFlagActionModeStart(CAIBase* ai) { ai->FlagActionModeStart(); }
void aiChangeState(CAIBase* ai, int32_t state) { ai->ChangeState(state); }

// The hero the player does not control, and how much of the controlled one shows from cover.
CharacterEntity* otherHero() {
  const int32_t controlled = PlayerEntity::controlledHero;
  if (controlled != 0 && controlled != 1) return nullptr;
  return PlayerEntity::heroes[1 - controlled];
}
float exposedShare() {
  const int32_t controlled = PlayerEntity::controlledHero;
  if (controlled != 0 && controlled != 1) return 0.0f;
  const PlayerEntity* hero = PlayerEntity::heroes[controlled];
  return hero != nullptr ? hero->GetExposedShare() : 0.0f;
}

}  // namespace

void InstallAIControllerHooks() {
  CharacterHooks& h = TheCharacterHooks;
  h.createAI = createAI;
  h.deleteAI = deleteAI;
  h.aiUpdate = aiUpdate;
  h.aiRender = aiRender;
  h.aiRenderLate = aiRenderLate;
  h.aiResetDecisions = aiResetDecisions;
  h.aiSetActive = aiSetActive;
  h.aiState = aiState;
  h.aiStartCombat = aiStartCombat;
  h.aiStopCombat = aiStopCombat;
  h.aiRestartPath = aiRestartPath;
  h.aiFlagActionModeStart = aiFlagActionModeStart;
  h.aiChangeState = aiChangeState;
  InstallAIDebugTextHooks();
  // The heroes' answers, unless a system of its own gives them.
  if (TheAIHooks.otherHero == nullptr) TheAIHooks.otherHero = otherHero;
  if (TheAIHooks.exposedShare == nullptr) TheAIHooks.exposedShare = exposedShare;
}

void ResetAIControllersForLevel() { aiutil::ForgetPathsInUse(); }

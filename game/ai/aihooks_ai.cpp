// The characters reach their controllers through TheCharacterHooks; this
// fills the AI's part of it.
#include "game/ai/aibase.h"
#include "game/ai/aibase_util.h"
#include "game/ai/aiclasses.h"
#include "game/characters/characterentity.h"

namespace {

CAIBase* createAI(CharacterEntity* character) { return CreateAIController(character); }
void deleteAI(CAIBase* ai) { delete ai; }
void aiUpdate(CAIBase* ai, int32_t perceive) { ai->Update(perceive); }
void aiRender(CAIBase* ai) { ai->Render(); }
void aiRenderLate(CAIBase* ai) { ai->UpdateStatusIcon(); }
void aiResetDecisions(CAIBase* ai) { ai->ResetDecisions(); }
void aiSetActive(CAIBase* ai, int32_t active) { ai->active = active; }
int32_t aiState(CAIBase* ai) { return ai != nullptr ? ai->state : -1; }
void aiStartCombat(CAIBase* ai, CharacterEntity* /*character*/) { ai->StartCombat(); }
void aiStopCombat(CAIBase* ai) { ai->StopCombat(); }
void aiRestartPath(CAIBase* ai, CTWorldNode* /*path*/) { ai->RestartPath(); }
void aiFlagActionModeStart(CAIBase* ai) { ai->FlagActionModeStart(); }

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
}

void ResetAIControllersForLevel() { aiutil::ForgetPathsInUse(); }

// The debrief's links to the front end and the save driver, which stand on
// its floor and are reached from here, and the state factory's entry.
#include "game/stage/stagedebrief.h"

#include "engine/kernel/zkernel.h"
#include "game/frontend/frontend.h"
#include "game/frontend/saveload.h"
#include "game/hud/captainscene.h"
#include "game/hud/debrief.h"
#include "game/overlay/overlaymenu.h"
#include "game/shell/control.h"
#include "game/stage/maingamestate.h"
#include "game/world/maingameworld.h"
#include "runtime/ctcondition.h"

#include <strings.h>

namespace {

// The save pages were opened for the debrief (none were up) and go with it.
bool sSavePagesOpened = false;

void beginSave() {
  if (TheSaveLoad == nullptr) {
    zkPrintf("PostLevelDeBriefGameState: *** WARNING *** no save driver; the progress is not saved\n");
    return;
  }
  if (TheSaveLoad->overlays == nullptr) {
    TheSaveLoad->Open();
    sSavePagesOpened = true;
  }
  TheSaveLoad->BeginSave();
}

void updateSave() {
  if (TheSaveLoad == nullptr) return;
  // Back declines, as on the front end's pages, once the question is up.
  if (TheSaveLoad->state == CSaveLoad::SAVE_CONFIRM && TheSaveLoad->PromptOnScreen() &&
      Controllers[CurrentController & 3].Pressed(10)) {
    zkPrintf("PostLevelDeBriefGameState: prompt answered no\n");
    TheSaveLoad->Answer(2);
  }
  TheSaveLoad->Update();
  if (TheSaveLoad->state == CSaveLoad::IDLE && sSavePagesOpened) {
    TheSaveLoad->Close();
    sSavePagesOpened = false;
  }
}

bool saveIdle() { return TheSaveLoad == nullptr || TheSaveLoad->state == CSaveLoad::IDLE; }

void renderSave() {
  if (TheSaveLoad != nullptr) TheSaveLoad->Render();
}

void hideSavePrompts() {
  if (TheSaveLoad == nullptr) return;
  if (TheSaveLoad->savePage != nullptr) TheSaveLoad->savePage->Hide(0.0f, 0.0f);
  if (TheSaveLoad->loadPage != nullptr) TheSaveLoad->loadPage->Hide(0.0f, 0.0f);
}

void closeSave() {
  if (TheSaveLoad != nullptr && sSavePagesOpened) TheSaveLoad->Close();
  sSavePagesOpened = false;
}

void stripsRight(COverlaySet* set, ResourceTexture* t1, ResourceTexture* t2, float y, float height, float speed) {
  AddScrollerStripsRight(set, t1, t2, y, height, speed);
}

}  // namespace

void InstallDebriefLinks() {
  DebriefLinks& l = TheDebriefLinks;
  l.stageList = StageList;
  l.creditsOnReturn = &CreditsOnReturnFlag;
  l.newMugshotIndex = &NewMugshotIndex;
  l.stageInData = StageInData;
  l.beginSave = beginSave;
  l.updateSave = updateSave;
  l.saveIdle = saveIdle;
  l.renderSave = renderSave;
  l.hideSavePrompts = hideSavePrompts;
  l.closeSave = closeSave;
  l.addAnimatedBackdrop = AddAnimatedBackdrop;
  l.addHighlightSweeps = AddHighlightSweeps;
  l.addScrollerStripsRight = stripsRight;
  l.addScrollerStripsLeft = AddScrollerStripsLeft;
}

GameState* CreateDebriefState(const GameStateRequest* request, const char* name) {
  InstallDebriefLinks();
  return CreatePostLevelDeBrief(request, name);
}

namespace {
void endOfficeStage() {
  if (CurrentMainGameState != nullptr && CurrentMainGameState->stateId == GAMESTATE_MAINGAME)
    static_cast<MainGameGameState*>(CurrentMainGameState)->EndStage();
}
}  // namespace

void StartCaptainScene(MainGameGameState* stage, const char* worldName) {
  if (stage == nullptr || CaptainScene != nullptr || worldName == nullptr ||
      strcasecmp(worldName, "tovenar\\w_levelend") != 0)
    return;
  TheCaptainLinks.endStage = endOfficeStage;
  zkHeapPushOwner("CapPel");
  CaptainScene = new CaptainPellimoreStage;
  zkHeapPopOwner();
}

void UpdateCaptainScene(MainGameGameState* stage) {
  if (CaptainScene == nullptr || stage == nullptr || stage->world == nullptr) return;
  if (stage->world->state != WORLD_RUNNING || stage->paused) return;
  CaptainScene->Update();
  // The office cannot be paused once the scene has begun (the stage would
  // otherwise allow it again as soon as its fade is over).
  if (CaptainScene != nullptr && CaptainScene->started) stage->pauseAllowed = 0;
}

void RenderCaptainScene() {
  if (CaptainScene != nullptr) CaptainScene->Render();
}

void EndCaptainScene() {
  delete CaptainScene;
  CaptainScene = nullptr;
}

void InstallCaptainConditions() {
  CTSetConditionHandler("FuncPellimoreLevelEnded", [](CTFunctionActionParms*) { return int(CaptainSceneDone != 0); });
}

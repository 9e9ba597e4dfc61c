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

// The front end's stage list, flags and backdrop, and the save driver.
class StageDebriefSurroundings final : public DebriefSurroundings {
 public:
  const int32_t* StageList() override { return ::StageList; }
  void SetCreditsOnReturn() override { CreditsOnReturnFlag = 1; }
  void SetNewMugshotIndex(int32_t index) override { NewMugshotIndex = index; }
  bool StageInData(int32_t world) override { return ::StageInData(world); }
  void BeginSave() override { beginSave(); }
  void UpdateSave() override { updateSave(); }
  bool SaveIdle() override { return saveIdle(); }
  void RenderSave() override { renderSave(); }
  void HideSavePrompts() override { hideSavePrompts(); }
  void CloseSave() override { closeSave(); }
  void AddAnimatedBackdrop(ResourceTexture* texture, COverlaySet* set, COverlayImage** out, float width,
                           float height) override {
    ::AddAnimatedBackdrop(texture, set, out, width, height);
  }
  void AddHighlightSweeps(COverlaySet* set, float height) override { ::AddHighlightSweeps(set, height); }
  void AddScrollerStripsRight(COverlaySet* set, ResourceTexture* t1, ResourceTexture* t2, float y, float height,
                              float speed) override {
    ::AddScrollerStripsRight(set, t1, t2, y, height, speed);
  }
  void AddScrollerStripsLeft(COverlaySet* set, ResourceTexture* t1, ResourceTexture* t2, float y,
                             float height) override {
    ::AddScrollerStripsLeft(set, t1, t2, y, height);
  }
};
StageDebriefSurroundings stageDebriefSurroundings;

}  // namespace

void InstallDebriefLinks() { SetDebriefSurroundings(&stageDebriefSurroundings); }

GameState* CreateDebriefState(const GameStateRequest* request, const char* name) {
  InstallDebriefLinks();
  return CreatePostLevelDeBrief(request, name);
}

namespace {
// The office's stage ends with the captain's scene.
class StageCaptainSceneSurroundings final : public CaptainSceneSurroundings {
 public:
  void EndStage() override {
    if (CurrentMainGameState != nullptr && CurrentMainGameState->stateId == GAMESTATE_MAINGAME)
      static_cast<MainGameGameState*>(CurrentMainGameState)->EndStage();
  }
};
StageCaptainSceneSurroundings stageCaptainSceneSurroundings;
}  // namespace

bool IsCaptainsOffice(const char* worldName) {
  return worldName != nullptr && strcasecmp(worldName, "tovenar\\w_levelend") == 0;
}

void StartCaptainScene(MainGameGameState* stage, const char* worldName) {
  if (stage == nullptr || CaptainScene != nullptr || !IsCaptainsOffice(worldName)) return;
  SetCaptainSceneSurroundings(&stageCaptainSceneSurroundings);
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

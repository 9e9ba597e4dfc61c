// The game-state base class.
#include "game/shell/gamestate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "engine/sound/zsound.h"
#include "game/shell/control.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/latersystems.h"
#include "game/shell/loadingspinner.h"
#include "game/shell/package.h"
#include "game/shell/resources.h"
#include "game/shell/saveload.h"

int32_t PlayActive = 0;
int32_t CutsceneActive = 0;
GameState* CurrentMainGameState = nullptr;
int32_t CurrentWorldIndex = 0;
char CurrentStringTablePackage[128] = {};

GameState::GameState(const GameStateRequest* request, const char* displayName) {
  if (TheGameStateStack != nullptr) TheGameStateStack->current = this;
  stateId = request != nullptr ? request->stateId : 0;
  std::snprintf(name, sizeof name, "%s [%d]", displayName ? displayName : "",
                TheGameStateStack != nullptr ? TheGameStateStack->depth : 0);
  animEventClient = zkAddEventCallback("ANIMEVENT", &GameState::OnAnimEvent, this);
  animEffectClient = zkAddEventCallback("ANIMEFFECT", &GameState::OnAnimEffect, this);
  effectManager = new CEffectManager;
  screenFade = new ScreenFade;
  overlayManager = new COverlayManager;
  if (overlayManager != nullptr) overlayManager->SetGameState(this);
}

GameState::~GameState() {
  delete pauseMenu;
  delete effectManager;
  delete screenFade;
  delete overlayManager;
  // At shutdown the events go first, and their clients with them.
  if (zFindEventByCRC(zkStringCRCNoCase("ANIMEVENT")) != nullptr) zkDeleteEventClient(animEventClient);
  if (zFindEventByCRC(zkStringCRCNoCase("ANIMEFFECT")) != nullptr) zkDeleteEventClient(animEffectClient);
  ReleaseResources(-1);
}

void GameState::LinkResource(GameResource* r) {
  GameResource& head = lists[r->type >= 0 && r->type < GRT_COUNT ? r->type : 0];
  r->stateNext = head.stateNext;
  r->statePrev = &head;
  head.stateNext->statePrev = r;
  head.stateNext = r;
}

void GameState::ReleaseResources(int32_t type) {
  for (int32_t t = 0; t < GRT_COUNT; ++t) {
    if (type != -1 && type != t) continue;
    GameResource& head = lists[t];
    while (head.stateNext != &head) {
      GameResource* r = head.stateNext;
      if (TheGameResourceManager != nullptr) {
        TheGameResourceManager->Release(r);
      } else {
        // Without a manager the state still owns its resources.
        if (r->loaded) r->Unload();
        delete r;
      }
    }
  }
}

GameResource* GameState::FindResource(int32_t type, uint32_t nameCrc) {
  for (int32_t t = 0; t < GRT_COUNT; ++t) {
    if (type != -1 && type != t) continue;
    for (GameResource* r = lists[t].stateNext; r != &lists[t]; r = r->stateNext)
      if (r->nameCrc == nameCrc) return r;
  }
  return nullptr;
}

void GameState::LoadEnvironmentTexture(const char* package, const char* texture) {
  auto* t = new ResourceTexture(zkStringCRC(package), texture);
  if (t == nullptr) return;
  if (TheGameResourceManager != nullptr) TheGameResourceManager->Add(t);
  environmentTexture = t;
}

void GameState::Activate() {
  ActiveEffectManager = effectManager;
  if (TheCameraManager != nullptr) TheCameraManager->SetCamera(camera);
  if (TheFrameTimer != nullptr) TheFrameTimer->SetTimeScale(1.0f, 0.0f);
  CPackageManager* pm = ThePackageManager;
  if (pm == nullptr) return;
  pm->DemoteAll(0);
  static constexpr int kKept[4] = {8, 0, 1, 5};
  for (int index : kKept) {
    CPackage* p = pm->RequestStandardPackage(index, 4, 0);
    if (p != nullptr) p->kept = 1;
  }
  if (CurrentStringTablePackage[0] != 0) {
    CPackage* p = pm->RequestPackage(CurrentStringTablePackage, 4, 0, 0);
    if (p != nullptr) p->kept = 1;
  }
  GameState* top = TheGameStateStack != nullptr ? TheGameStateStack->current : nullptr;
  if (top != nullptr && top->stateId == GAMESTATE_MAINGAME) {
    // The sniper scope's package for the sniper stages, the captain's office for its own.
    const int32_t world = CurrentWorldIndex;
    if (world == 13 || world == 14 || world == 15 || world == 18) pm->RequestStandardPackage(6, 4, 0);
    if (world == 48) {
      char name[] = "general\\pelcom";
      pm->RequestPackage(name, 4, 0, 0);
    }
  }
  pm->FlushOne(2);
}

void GameState::Deactivate() {
  ActiveEffectManager = nullptr;
  if (TheCameraManager != nullptr) TheCameraManager->SetCamera(nullptr);
  if (TheSoundFXManager != nullptr) TheSoundFXManager->Reset();
}

void GameState::Update() {
  if (timeOutFlag && elapsed > timeOut) EndState();
  Controller& c = Controllers[CurrentController & 3];
  if (!paused && PlayActive) {
    delete pauseMenu;
    pauseMenu = nullptr;
    elapsed += FrameTimeUnscaled;
    if (pauseAllowed && c.MenuValue(MENU_ESCAPE) != 0) Pause();
    if (TheSoundFXManager != nullptr) TheSoundFXManager->UpdateAmbientSfx(FrameTime);
  } else if (pauseMenu != nullptr) {
    pauseMenu->Update();
  }
  if (overlayManager != nullptr) overlayManager->Update();
  if (effectManager != nullptr) effectManager->UpdateAlways();
  if (!paused) {
    if (TheGameOptions != nullptr) TheGameOptions->playTime += FrameTimeUnscaled;
    UpdateManagers();
  }
}

void GameState::UpdateManagers() {
  if (screenFade != nullptr) screenFade->Update();
  if (effectManager != nullptr) effectManager->Update();
}

void GameState::Render() {
  zdSetWorldMatrixIdentity();
  RenderBackground();
  const bool saving = TheSaveLoad != nullptr && TheSaveLoad->IsBusy();
  if (!saving && effectManager != nullptr) effectManager->DrawPreScene();
  RenderScene();
  if (!saving && effectManager != nullptr) effectManager->Draw();
  if (overlayManager != nullptr) overlayManager->Render();
  if (screenFade != nullptr) screenFade->Draw();
  TheLoadingSpinner.Draw();
  RenderForeground();
}

void GameState::RenderScene() {
  // The actor resources of this state draw here in two passes once the
  // actor resource kind exists; the render states of both passes are set
  // and restored all the same.
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 3, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 1, 0);
  zdPushRenderState(ZRENDERSTATE_LIGHTING, 0, 0);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_LIGHTING);
  zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
}

void GameState::Pause() {
  if (CutsceneActive) return;
  GameState* main = CurrentMainGameState;
  if (main != nullptr && main->screenFade != nullptr && main->screenFade->alpha > 0.0f &&
      !(main->screenFade->red == 1.0f && main->screenFade->green == 0.0f && main->screenFade->blue == 0.0f)) {
    zkPrintf("FW - Not Pausing: Black Fade\n");
    return;
  }
  Controllers[CurrentController & 3].LockOutChannel(19, 0.35f);
  if (TheFrameTimer != nullptr) TheFrameTimer->SetFrameRateCap(1.0f);
  if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySample(1, 1.0f);
  zsPauseAllVoices(1);
  zsPauseAllCues(1);
  pauseMenu = CreatePauseMenu();
  paused = 1;
}

void GameState::Unpause(int32_t clear) {
  Controllers[CurrentController & 3].LockOutChannel(19, 0.35f);
  zsPauseAllVoices(0);
  zsPauseAllCues(0);
  if (clear) paused = 0;
}

int32_t GameState::HandleAnimationEvent(void* /*actor*/, void* /*node*/, int32_t kind, char* text) {
  switch (kind) {
    case 6:
    case 7: {
      const float d = text != nullptr ? float(std::atof(text)) : 0.0f;
      if (TheFrameTimer != nullptr) TheFrameTimer->SetTimeScale(kind == 6 ? 0.2f : 1.0f, d);
      return 1;
    }
    case 12:
    case 13:
      // Sounds of animation events are the sound-effects manager's; it plays them once it exists.
      return 1;
    default:
      return 0;
  }
}

// Animation events come from actor instances; their resources and keywords
// belong to the actor resource kind, which handles them once it exists. Only
// the current state listens.
void GameState::OnAnimEvent(const char*, const char*, const uint32_t*, void*) {}
void GameState::OnAnimEffect(const char*, const char*, const uint32_t*, void*) {}

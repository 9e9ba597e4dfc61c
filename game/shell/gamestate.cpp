// The game-state base class.
#include "game/shell/gamestate.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/actor/zactor.h"
#include "engine/display/renderstate.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "engine/sound/zsound.h"
#include "game/shell/animevents.h"
#include "game/shell/control.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/gamesystems.h"
#include "game/shell/loadingspinner.h"
#include "game/shell/package.h"
#include "game/shell/resourceactor.h"
#include "game/shell/resources.h"

// Holds what the game's screens share: resource lists, frame update, drawing, pausing and the
// handling of animation events. A state registers its two event callbacks when it is built and
// drops them when it is destroyed, so events also reach a state covered by another; the handlers
// ignore them unless the state is current. Update collects time and opens or runs the pause menu,
// and its pause flag holds back the managers while Render still draws. The globals below carry the
// main game's situation into pausing, package choice, cut-scene events and the loading screen.
int32_t PlayActive = 0;
int32_t CutsceneActive = 0;
GameState* CurrentMainGameState = nullptr;
int32_t CurrentWorldIndex = 0;
int32_t StoryStep = 0, AllStagesRun = 0;
float WeaponSoundRange = 40.0f, WorldSoundRange = 60.0f;
char CurrentStringTablePackage[128] = {};

// Makes the new state current at once, because GameStateStack::Push refuses a state that is not.
// The depth in the name is taken before the push, so it counts the states below: the first state
// gets "[0]". The managers are created before the derived class's constructor body has run.
GameState::GameState(const GameStateRequest* request, const char* displayName) {
  if (TheGameStateStack != nullptr) TheGameStateStack->current = this;
  stateId = request != nullptr ? request->stateId : 0;
  std::snprintf(name, sizeof name, "%s [%d]", displayName ? displayName : "",
                TheGameStateStack != nullptr ? TheGameStateStack->depth : 0);
  animEventClient = zkAddEventCallback("ANIMEVENT", &GameState::OnAnimEvent, this);
  animEffectClient = zkAddEventCallback("ANIMEFFECT", &GameState::OnAnimEffect, this);
  screenFade = new ScreenFade;
  TheGameSystems->CreateStateManagers(this);
}

// The derived part is already gone here. Both callbacks carry this pointer as their user data, so
// they must be dropped before the object is freed. The resource lists are emptied last, after the
// menu, the fade and the managers.
GameState::~GameState() {
  delete pauseMenu;
  delete screenFade;
  TheGameSystems->DestroyStateManagers(this);
  // At shutdown the events go first, and their clients with them.
  if (zFindEventByCRC(zkStringCRCNoCase("ANIMEVENT")) != nullptr) zkDeleteEventClient(animEventClient);
  if (zFindEventByCRC(zkStringCRCNoCase("ANIMEFFECT")) != nullptr) zkDeleteEventClient(animEffectClient);
  ReleaseResources(-1);
}

// Inserts at the front of a ring whose head is a sentinel, so an empty list needs no special case.
// A type outside 0..GRT_COUNT-1 goes to list 0. The resource must not already be in a state's
// list, since its links are overwritten.
void GameState::LinkResource(GameResource* r) {
  GameResource& head = lists[r->type >= 0 && r->type < GRT_COUNT ? r->type : 0];
  r->stateNext = head.stateNext;
  r->statePrev = &head;
  head.stateNext->statePrev = r;
  head.stateNext = r;
}

// Type -1 empties every list, another value just that one.
void GameState::ReleaseResources(int32_t type) {
  for (int32_t t = 0; t < GRT_COUNT; ++t) {
    if (type != -1 && type != t) continue;
    GameResource& head = lists[t];
    // The first entry is read afresh each round, so no pointer to a freed neighbour is kept. The
    // loop ends only when the head points to itself: Release and the resource's destructor both
    // have to take r out of the ring.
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

// Type -1 searches the lists in type order. LinkResource inserts at the front, so among resources
// of the same name within one list the one linked last is found. Null when nothing matches.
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

void GameState::BuildDebugMenu() { TheGameSystems->BuildStateDebugMenu(this); }

void GameState::Activate() {
  TheGameSystems->StateActivated(this);
  if (TheFrameTimer != nullptr) TheFrameTimer->SetTimeScale(1.0f, 0.0f);
  CPackageManager* pm = ThePackageManager;
  if (pm == nullptr) return;
  // Everything is demoted first and the packages still wanted are requested again below, so the
  // order matters: demoting afterwards would undo the requests.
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
  // Push and Pop both activate a state while the stack's current pointer names it, so this is
  // normally the state itself.
  GameState* top = TheGameStateStack != nullptr ? TheGameStateStack->current : nullptr;
  if (top != nullptr && top->stateId == GAMESTATE_MAINGAME) {
    // The sniper scope's package for the sniper stages, the captain's office for its own.
    // Vadrik's level (39) plays the act-four stand-off on its own, whose
    // sniper looks through the scope as in the story's stage (14): without
    // the package he would aim with neither scope nor cross-hair.
    const int32_t world = CurrentWorldIndex;
    if (world == 13 || world == 14 || world == 15 || world == 18 || world == 39) pm->RequestStandardPackage(6, 4, 0);
    if (world == 48) {
      char name[] = "general\\pelcom";
      pm->RequestPackage(name, 4, 0, 0);
    }
  }
  pm->FlushOne(2);
}

void GameState::Deactivate() {
  TheGameSystems->StateDeactivated(this);
}

void GameState::Update() {
  // The test sees the time gathered up to the previous update. With timeOut at 3.0 the state ends
  // on the first update that finds elapsed above 3.0. Time counts only while play is active and
  // not paused, so a pause also holds the time-out.
  if (timeOutFlag && elapsed > timeOut) EndState();
  Controller& c = Controllers[CurrentController & 3];
  if (!paused && PlayActive) {
    // Unpause only clears the flag; the menu is deleted here on the next playing update. A menu
    // can therefore call Unpause from its own Update without being destroyed while it runs.
    delete pauseMenu;
    pauseMenu = nullptr;
    elapsed += FrameTimeUnscaled;
    if (pauseAllowed && c.MenuValue(MENU_ESCAPE) != 0) Pause();
    TheGameSystems->UpdateAmbientSound(FrameTime);
  } else if (pauseMenu != nullptr) {
    pauseMenu->Update();
  }
  TheGameSystems->UpdateOverlays(this);
  TheGameSystems->UpdateEffectsAlways(this);
  if (!paused) {
    if (TheGameOptions != nullptr) TheGameOptions->playTime += FrameTimeUnscaled;
    UpdateManagers();
  }
}

void GameState::UpdateManagers() {
  if (screenFade != nullptr) screenFade->Update();
  TheGameSystems->UpdateEffects(this);
}

// The order decides what covers what: the fade comes after scene, effects and overlays, and the
// spinner after the fade, so it stays visible on a faded screen. Effects are left out while a save
// or load is busy.
void GameState::Render() {
  zdSetWorldMatrixIdentity();
  RenderBackground();
  const bool saving = TheGameSystems->SaveOrLoadBusy();
  if (!saving) TheGameSystems->DrawEffectsPreScene(this);
  RenderScene();
  if (!saving) TheGameSystems->DrawEffects(this);
  TheGameSystems->RenderOverlays(this);
  if (screenFade != nullptr) screenFade->Draw();
  TheLoadingSpinner.Draw();
  RenderForeground();
}

void GameState::RenderScene() {
  const bool hiding = TheGameSystems->HasHidingEffects(this);
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 3, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 1, 0);
  zdPushRenderState(ZRENDERSTATE_LIGHTING, 0, 0);
  GameResource& actors = lists[GRT_ACTOR];
  // The first pass writes depth. The second only tests against it, so what DrawPass2 draws is
  // hidden by nearer surfaces but hides nothing itself.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      // Replaces the pushed value instead of stacking another, so the single pop after the loop
      // stays balanced.
      zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
      zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
    }
    for (GameResource* r = actors.stateNext; r != &actors; r = r->stateNext) {
      auto* a = static_cast<ResourceActor*>(r);
      if (hiding && (a->flags & RAF_HIDDEN_BY_EFFECTS)) continue;
      zdSetRenderState(ZRENDERSTATE_LIGHTING, (a->flags & RAF_LIT) ? 1 : 0, 0);
      if (pass == 0)
        a->Draw();
      else
        a->DrawPass2();
    }
  }
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_LIGHTING);
  zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
}

void GameState::CountSceneNodes(int32_t* all, int32_t* flagged2, int32_t* flagged4, int32_t* zero) const {
  int32_t n = 0, two = 0, four = 0;
  const GameResource& actors = lists[GRT_ACTOR];
  for (const GameResource* r = actors.stateNext; r != &actors; r = r->stateNext) {
    const uint32_t f = static_cast<const ResourceActor*>(r)->flags;
    ++n;
    // The counts overlap: an actor with flags 0x6 is in both.
    if (f & 0x2u) ++two;
    if (f & 0x4u) ++four;
  }
  if (all != nullptr) *all = n;
  if (flagged2 != nullptr) *flagged2 = two;
  if (flagged4 != nullptr) *flagged4 = four;
  if (zero != nullptr) *zero = 0;
}

void GameState::Pause() {
  if (CutsceneActive) return;
  GameState* main = CurrentMainGameState;
  // A visible fade of the main game blocks pausing unless it is pure red. Black at alpha 0.4
  // refuses; red 1, green 0, blue 0 at the same alpha lets the pause go on.
  if (main != nullptr && main->screenFade != nullptr && main->screenFade->alpha > 0.0f &&
      !(main->screenFade->red == 1.0f && main->screenFade->green == 0.0f && main->screenFade->blue == 0.0f)) {
    zkPrintf("FW - Not Pausing: Black Fade\n");
    return;
  }
  Controllers[CurrentController & 3].LockOutChannel(19, 0.35f);
  // The argument is a divisor of 50, so 1.0 sets the cap to 50.
  if (TheFrameTimer != nullptr) TheFrameTimer->SetFrameRateCap(1.0f);
  TheGameSystems->PlaySample(1, 1.0f);
  zsPauseAllVoices(1);
  zsPauseAllCues(1);
  // May be null, as in the base class: the state is then paused without a menu, and Update skips
  // it.
  pauseMenu = CreatePauseMenu();
  paused = 1;
}

// With clear at 0 the sound resumes but the state stays paused.
void GameState::Unpause(int32_t clear) {
  Controllers[CurrentController & 3].LockOutChannel(19, 0.35f);
  zsPauseAllVoices(0);
  zsPauseAllCues(0);
  if (clear) paused = 0;
}

// Returns 1 when the event is dealt with. OnAnimEvent passes it to the actor only on 0, so
// PLAYSFX, which calls the actor itself, must return 1 or the actor would get the event twice.
int32_t GameState::HandleAnimationEvent(void* actor, void* node, int32_t kind, char* text) {
  switch (kind) {
    case ANIMEVENT_SLOWTIME:
    case ANIMEVENT_NORMALTIME: {
      // The text is the duration of the change: "1.5" on a slow-time event asks for scale 0.2 with
      // duration 1.5. Missing or non-numeric text gives 0.
      const float d = text != nullptr ? float(std::atof(text)) : 0.0f;
      if (TheFrameTimer != nullptr) TheFrameTimer->SetTimeScale(kind == ANIMEVENT_SLOWTIME ? 0.2f : 1.0f, d);
      return 1;
    }
    case ANIMEVENT_PLAYSFX: {
      // Fields: sample, volume, a number, loop, skip. A set skip field drops the event.
      // The fields are read from a copy: the actor reads the event's own
      // text again, whole, for the sample's volume and loop.
      char copy[256] = {};
      if (text != nullptr) std::snprintf(copy, sizeof copy, "%s", text);
      char* fields[5] = {};
      char* cursor = copy;
      for (int i = 0; i < 5 && cursor != nullptr; ++i) fields[i] = NextAnimEventWord(&cursor);
      if (fields[4] != nullptr && std::atoi(fields[4]) != 0) return 1;
      if (actor != nullptr) {
        static_cast<ResourceActor*>(actor)->OnAnimationEvent(static_cast<ZNodeInstance*>(node), kind, text);
      } else if (text != nullptr && fields[0] != nullptr) {
        TheGameSystems->PlaySampleByCrc(zkStringCRCNoCase(fields[0]), 1.0f, 0.0f, 0.0f, 0, 0);
      }
      return 1;
    }
    case ANIMEVENT_STOPSFX:
      if (text != nullptr) {
        zkPrintf("GameState: an animation stops the sound \"%s\"\n", text);
        TheGameSystems->StopSampleByName(text);
      }
      return 1;
    default:
      return 0;
  }
}

namespace {

// The event text begins with the engine instance and the node as eight hex
// digits each, each followed by a separator; the event's own text follows.
constexpr size_t kEventTextStart = 18;
// Seconds an animation's effect lives when its event gives no lifetime.
constexpr float kAnimEffectLifetime = 10.0f;

// Digits sit at 0-7 and 9-16, separators at 8 and 17, so the event's text starts at 18. Shorter
// text is refused before anything is read. On true the instance is not null, but the node may be.
// Text beyond the buffer is cut off.
bool splitEventText(const char* text, char* buffer, size_t size, ZActorInstance** instance, ZNodeInstance** node) {
  if (text == nullptr || std::strlen(text) < kEventTextStart) return false;
  std::snprintf(buffer, size, "%s", text + kEventTextStart);
  *instance = static_cast<ZActorInstance*>(zkHeapFromRef(zkParseHex32(text)));
  *node = static_cast<ZNodeInstance*>(zkHeapFromRef(zkParseHex32(text + 9)));
  return *instance != nullptr;
}

// Every living state has its callbacks registered, so without this test one event would be handled
// once for each state on the stack.
bool isCurrentState(const GameState* state) {
  return TheGameStateStack != nullptr && TheGameStateStack->current == state;
}

}  // namespace

// Animation events of the actors: the keyword goes first to the state, then
// to the actor. Only the current state listens.
void GameState::OnAnimEvent(const char*, const char* text, const uint32_t*, void* user) {
  auto* state = static_cast<GameState*>(user);
  if (state == nullptr || !isCurrentState(state)) return;
  char event[256];
  ZActorInstance* instance = nullptr;
  ZNodeInstance* node = nullptr;
  if (!splitEventText(text, event, sizeof event, &instance, &node)) return;
  char* rest = event;
  // During a cut-scene the instance named in the event is ignored: the cut-scene's actor gets the
  // event directly, and the state's own handling, slow time included, is bypassed.
  if (CutsceneActive) {
    const int32_t kind = ParseAnimEventKeyword(&rest);
    AnimEventCutscenes* cutscenes = TheAnimEventCutscenes();
    ResourceActor* actor = cutscenes != nullptr ? cutscenes->CutsceneActor() : nullptr;
    if (actor != nullptr) actor->OnAnimationEvent(node, kind, rest);
    return;
  }
  ResourceActor* actor = ResourceActor::FromInstance(instance);
  if (actor == nullptr || !(actor->flags & (RAF_DRAWABLE | RAF_EVENTS))) return;
  const int32_t kind = ParseAnimEventKeyword(&rest);
  if (kind == ANIMEVENT_NONE) return;
  if (state->HandleAnimationEvent(actor, node, kind, rest) == 0) actor->OnAnimationEvent(node, kind, rest);
}

// "ANIMEFFECT": an effect named by the event starts at the event's node,
// following it, or placed once where the node is (main game, fixed flag).
void GameState::OnAnimEffect(const char*, const char* text, const uint32_t*, void* user) {
  auto* state = static_cast<GameState*>(user);
  if (state == nullptr || !isCurrentState(state) || !TheGameSystems->HasEffectManager(state)) return;
  char event[256];
  ZActorInstance* instance = nullptr;
  ZNodeInstance* node = nullptr;
  if (!splitEventText(text, event, sizeof event, &instance, &node)) return;
  ResourceActor* actor = ResourceActor::FromInstance(instance);
  // Unlike OnAnimEvent this needs a node, because the effect starts there.
  if (actor == nullptr || !(actor->flags & RAF_DRAWABLE) || node == nullptr) return;
  char* cursor = event;
  const char* effect = NextAnimEventWord(&cursor);
  const char* lifeWord = NextAnimEventWord(&cursor);
  const char* fixedWord = NextAnimEventWord(&cursor);
  if (effect == nullptr || *effect == 0) return;
  // Nothing ends an animation's effect but its own lifetime (or the actor it
  // follows going): one the text gives as no number of seconds ("-1", no
  // time-out) lives the default time instead of for ever.
  float lifetime = lifeWord != nullptr && *lifeWord ? float(std::atof(lifeWord)) : kAnimEffectLifetime;
  // Written as a negation so that NaN fails too. "2.5" stays 2.5, while "-1", "abc" (read as 0)
  // and "inf" all become 10.
  if (!(lifetime > 0.0f) || !std::isfinite(lifetime)) lifetime = kAnimEffectLifetime;
  const int32_t fixed = fixedWord != nullptr && *fixedWord ? std::atoi(fixedWord) : 0;
  TheGameSystems->StartAnimEffect(state, effect, actor, instance, node, lifetime,
                                  state->stateId == GAMESTATE_MAINGAME && fixed != 0);
}

bool LoadingScreenShown() {
  return TheFrameTimer != nullptr && CurrentMainGameState != nullptr && TheFrameTimer->readClock == nullptr;
}

void PresentLoadingScreen() {
  if (!LoadingScreenShown()) return;
  GameState* state = CurrentMainGameState;
  // When the scene cannot begin, only the drawing is skipped; the frame is still presented.
  if (zdBeginScene()) {
    TheGameSystems->RenderOverlays(state);
    zdEndScene();
  }
  zdPresentFrame(int32_t(state->clearColour[0]), int32_t(state->clearColour[1]), int32_t(state->clearColour[2]), 128, 1);
}

// The game-state stack and its factory.
#include "game/shell/gamestatestack.h"

#include "engine/kernel/zkernel.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/control.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamesystems.h"
#include "game/shell/videoplayback.h"

GameStateStack* TheGameStateStack = nullptr;

const char* const GameStateNames[11] = {"",
                                        "Boot",
                                        "FrontEnd",
                                        "ObjectViewer",
                                        "Texture Browser",
                                        "Soundfx Browser",
                                        "Effects Editor",
                                        "Main Game",
                                        "Post Level DeBrief",
                                        "Video Playback",
                                        "No Controller State"};

GameState* CreateGameState(const GameStateRequest* r) {
  const char* name = GameStateNames[r->stateId];
  switch (r->stateId) {
    case GAMESTATE_BOOT: return new BootGameState(r, name);
    case GAMESTATE_VIDEOPLAYBACK: return new VideoPlaybackGameState(r, name);
    case GAMESTATE_NOCONTROLLER: return new NoControllerGameState(r, name);
    default:
      // The front end and the main game stand above the shell.
      if (GameState* state = TheGameSystems->CreateState(r)) return state;
      // The classes of these states are not part of the game yet: the run ends
      // here rather than carrying on without the screen that was asked for.
      zkPrintf("GameStateStack::CreatePendingState: *** WARNING *** state %d \"%s\" is not available; ending the run\n",
               r->stateId, name);
      if (TheGameStateStack != nullptr) TheGameStateStack->EndAllStates();
      return nullptr;
  }
}

GameStateStack::~GameStateStack() {
  // Nothing new is created while the stack empties.
  pendingFlag = 0;
  delay = 0.0f;
  quitting = 1;
  while (depth > 0) Pop();
  if (TheGameStateStack == this) TheGameStateStack = nullptr;
}

void GameStateStack::RequestState(const GameStateRequest* request) {
  if (pendingFlag || request == nullptr) return;
  pending = *request;
  pendingFlag = 1;
}

void GameStateStack::RequestStateDelayed(const GameStateRequest* request, float seconds) {
  if (request == nullptr) return;
  pending = *request;
  pendingFlag = 0;
  delay = seconds;
}

int32_t GameStateStack::Push(GameState* state) {
  if (state == nullptr || state != current) return 0;
  if (depth == kMaxDepth) {
    // The refused state's constructor made itself current; the old top returns.
    delete state;
    current = states[depth - 1];
    return 0;
  }
  if (!state->overlay) {
    if (depth > 0) states[depth - 1]->Deactivate();
    state->Activate();
  }
  states[depth++] = state;
  current = state;
  TheGameSystems->StatesChanged();
  return 1;
}

int32_t GameStateStack::Pop() {
  if (depth == 0) return 0;
  GameState* top = states[depth - 1];
  top->Deactivate();
  const int32_t wasOverlay = top->overlay;
  states[--depth] = nullptr;
  current = depth > 0 ? states[depth - 1] : nullptr;
  delete top;
  current = depth > 0 ? states[depth - 1] : nullptr;
  if (current != nullptr && current->IsFinished()) return 1;
  if (CreatePendingState()) return 1;
  // A stack emptied at the end of the run takes the states below down
  // without bringing them back up first.
  if (current != nullptr && !wasOverlay && !quitting) current->Activate();
  TheGameSystems->StatesChanged();
  return 1;
}

int32_t GameStateStack::CreatePendingState() {
  if (!pendingFlag) return 0;
  if (pending.stateId < 1 || pending.stateId > 10) return 0;
  pendingFlag = 0;
  GameState* const before = current;
  const GameStateRequest request = pending;
  GameState* state = factory != nullptr ? factory(&request) : CreateGameState(&request);
  if (state == nullptr) {
    current = before;
    return 1;
  }
  Push(state);
  return 1;
}

void GameStateStack::EndAllStates() {
  for (int32_t i = 0; i < depth; ++i) states[i]->EndState();
  quitting = 1;
}

void GameStateStack::Update() {
  if (delay > 0.0f) {
    delay -= FrameTime;
    if (delay > 0.0f) return;
    pendingFlag = 1;
  }
  while (current != nullptr && current->IsFinished()) Pop();
  CreatePendingState();
}

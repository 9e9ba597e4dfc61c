// GameStateStack: up to eight game states, the top one current. Requests are
// served between frames by the factory; finished states are popped there too.
#pragma once

#include <cstdint>

#include "game/shell/gamestate.h"

class GameStateStack {
 public:
  static constexpr int32_t kMaxDepth = 8;

  GameStateStack() = default;
  GameStateStack(const GameStateStack&) = delete;
  GameStateStack& operator=(const GameStateStack&) = delete;
  virtual ~GameStateStack();

  void RequestState(const GameStateRequest* request);
  void RequestStateDelayed(const GameStateRequest* request, float delay);
  int32_t Push(GameState* state);
  int32_t Pop();
  int32_t CreatePendingState();
  void EndAllStates();
  void Update();

  // The factory of one request id (null for ids whose class is not built);
  // tests install their own.
  GameState* (*factory)(const GameStateRequest* request) = nullptr;

  GameStateRequest pending;
  int32_t pendingFlag = 0;
  int32_t depth = 0;
  float delay = 0.0f;
  uint8_t quitting = 0;
  GameState* states[kMaxDepth] = {};
  GameState* current = nullptr;
};

// The display names of the ten state ids (index 0 unused).
extern const char* const GameStateNames[11];
// The game's own factory: the shell's states, and the front end and the main
// game through GameSystems; for ids whose class does not exist a log line
// that names the state, and the run ends.
GameState* CreateGameState(const GameStateRequest* request);

extern GameStateStack* TheGameStateStack;

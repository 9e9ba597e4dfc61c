// The Boot state: loads the game-wide pad icons and fonts from "general\boot",
// waits for its packages and requests the front end. It stays at the bottom
// of the stack for the whole run and ends the game when it is current again.
#pragma once

#include "game/shell/gamestate.h"

class ResourceTexture;
class ResourceFont;

class BootGameState : public GameState {
 public:
  BootGameState(const GameStateRequest* request, const char* displayName);
  ~BootGameState() override;
  void Activate() override;
  void RenderScene() override {}
  void UpdateManagers() override;
  bool IsFinished() override;

  GameStateRequest frontEndRequest;
  int32_t firstPass = 1;
};

// The names of the twelve pad icons in "general\boot", by slot (null: none).
extern const char* const PadIconNames[24];
extern ResourceTexture* PadIcons[24];
extern ResourceFont* GameFont;
extern ResourceFont* GameFont2;
extern BootGameState* BootState;

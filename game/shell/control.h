// The four controllers: 31 game channels with held and released times and
// lock-outs, two sticks with digital fallbacks and menu auto-repeat, and an
// idle time, built over the engine's input maps. Also the No Controller state.
#pragma once

#include <cstdint>

#include "game/shell/gamestate.h"

struct ZInputMap;
struct ZInputChannel;

constexpr int kGameChannelCount = 31;

struct ControllerChannel {
  ZInputChannel* level = nullptr;
  ZInputChannel* edge = nullptr;  // non-zero only in the frame of a press
  float heldTime = 0.0f;
  float releasedTime = 0.0f;
  int32_t held = 0;
  int32_t pressed = 0;  // pressed this frame
  float value = 0.0f;
  float lockOut = 0.0f;
};

struct ControllerStick {
  float x = 0.0f, y = 0.0f;
  float heading = 0.0f;
  float magnitude = 0.0f;
  float repeatX = 0.0f, repeatY = 0.0f;
  float lockOut = 0.0f;
};

class Controller {
 public:
  void Update();
  void LockOutChannel(int channel, float seconds);
  void LockOutAllChannels(float seconds);
  void LockOutSticks(float seconds) { left.lockOut = right.lockOut = seconds; }
  void ClearInput();
  void ResetActionEdges();

  bool Held(int channel) const { return channels[channel].held != 0; }
  bool Pressed(int channel) const { return channels[channel].pressed != 0; }
  // The value of a menu channel (0: none, or the map is missing).
  int32_t MenuValue(int menuChannel) const;

  ZInputMap* map = nullptr;
  ZInputChannel* menu[4] = {};  // m_escape, m_enterkey, m_fkey, m_tkey
  int32_t padIndex = 0;
  int32_t idle = 0;
  float idleTime = 0.0f;
  int32_t connected = 0;
  ControllerChannel channels[kGameChannelCount];
  ControllerStick left, right;
};

enum MenuChannel { MENU_ESCAPE = 0, MENU_ENTER = 1, MENU_F = 2, MENU_T = 3 };

extern Controller Controllers[4];
extern int32_t CurrentController;
extern int32_t MoveStick;
extern int32_t LookStick;

void CreateMenuInputMap(Controller* controller);
void BindControllerInputs(Controller* controller, int index);

class NoControllerGameState : public GameState {
 public:
  NoControllerGameState(const GameStateRequest* request, const char* displayName);
  ~NoControllerGameState() override;
  void Activate() override {}
  void Deactivate() override {}
  void RenderScene() override {}
  void Update() override { UpdateManagers(); }
  void UpdateManagers() override;
};

// Controllers over the engine's input maps, and the No Controller state.
#include "game/shell/control.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>

#include "engine/input/zinput.h"
#include "engine/kernel/zkernel.h"
#include "game/shell/controllerrumble.h"
#include "game/shell/gameconfig.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/util.h"

Controller Controllers[4];
int32_t CurrentController = 0;
int32_t MoveStick = 0;
// 0 picks the left stick, as Controller::Update tests it; other values pick the right one.
int32_t LookStick = 1;

namespace {
// Where a game channel's bindings come from: a configuration slot, an engine
// input id, or nothing.
struct Source {
  int slot;        // configuration slot, or -1
  uint32_t input;  // engine input id when slot is -1 (0: none)
};
struct ChannelBinding {
  int type;  // 0: no engine channels
  uint32_t mode;
  Source first, second, third;  // bindings (first with a negative partner for axes)
  Source negative;              // axes: the second code of the first binding
};
// Resolves to code 0, which bind skips.
constexpr Source kNone{-1, 0};
constexpr Source S(int slot) { return {slot, 0}; }
constexpr Source K(uint32_t id) { return {-1, id}; }

// The row number is the game channel number, and Update relies on it: 0-3 are the digital fallback
// of the left stick, 4 and 5 its axes, 6 and 7 the axes of the right stick. ResetActionEdges
// counts on 8-11. Moving a row changes what those methods read.
constexpr ChannelBinding kChannels[kGameChannelCount] = {
    {1, 2, K(ZIK_LEFT), kNone, kNone, kNone},
    {1, 2, K(ZIK_RIGHT), kNone, kNone, kNone},
    {1, 2, K(ZIK_UP), kNone, kNone, kNone},
    {1, 2, K(ZIK_DOWN), kNone, kNone, kNone},
    {3, 2, S(3), kNone, kNone, S(2)},
    {3, 2, S(1), kNone, kNone, S(0)},
    {3, 2, K(ZIK_MOUSEX), kNone, kNone, kNone},
    {3, 2, K(ZIK_MOUSEY), kNone, kNone, kNone},
    {1, 2, S(6), kNone, kNone, kNone},
    {1, 2, S(7), kNone, kNone, kNone},
    {1, 0, S(5), K(ZIK_BACK), K(ZIK_ESCAPE), kNone},
    {1, 2, S(8), kNone, kNone, kNone},
    {1, 2, S(9), kNone, kNone, kNone},
    {1, 2, kNone, kNone, kNone, kNone},
    {1, 2, K(ZIK_1), kNone, kNone, kNone},
    {1, 2, S(4), kNone, kNone, kNone},
    {1, 2, K(ZIK_E), kNone, kNone, kNone},
    {1, 2, K(ZIK_F), kNone, kNone, kNone},
    {1, 0, K(ZIK_RETURN), K(ZIK_F10), kNone, kNone},
    {1, 0, K(ZIK_RETURN), kNone, kNone, kNone},
    {3, 2, K(ZIK_MOUSEWHEEL), kNone, kNone, kNone},
    {0, 0, kNone, kNone, kNone, kNone},
    {0, 0, kNone, kNone, kNone, kNone},
    {1, 0, K(ZIK_MOUSEBUTTON1), kNone, kNone, kNone},
    {1, 0, K(ZIK_B), kNone, kNone, kNone},
    {1, 0, K(ZIK_C), kNone, kNone, kNone},
    {1, 0, K(ZIK_P), kNone, kNone, kNone},
    {1, 0, K(ZIK_S), kNone, kNone, kNone},
    {1, 0, K(ZIK_L), kNone, kNone, kNone},
    {1, 0, K(ZIK_R), kNone, kNone, kNone},
    {1, 0, K(ZIK_X), kNone, kNone, kNone},
};

const char* const kMenuNames[4] = {"m_escape", "m_enterkey", "m_fkey", "m_tkey"};
// Runs parallel to kMenuNames and in the order of MenuChannel; the channel named m_tkey is bound
// to F11.
constexpr uint32_t kMenuKeys[4] = {ZIK_ESCAPE, ZIK_RETURN, ZIK_F, ZIK_F11};

uint32_t resolve(const Source& s) {
  if (s.slot >= 0) return TheGameConfig.keyBindings[s.slot];
  return s.input;
}

// Binds one code (and the negative wheel with it) on a channel.
void bind(ZInputChannel* channel, uint32_t code, uint32_t second) {
  // Rows of type 0 have no channels, and unused bindings resolve to 0; both end here, so callers
  // need not test.
  if (channel == nullptr || code == 0) return;
  ziBindInput(channel, code, second);
  if (code == ZIK_MOUSEWHEEL) ziBindInput(channel, 263, second);
}

// A missing channel reads as 0, which lets a controller without a map work as one with no input.
int32_t channelValue(const ZInputChannel* c) { return c != nullptr ? c->value : 0; }

// Digital fallback and auto-repeat of one axis of the left stick.
void repeatAxis(float v, float* timer, ControllerChannel* positive, ControllerChannel* negative) {
  if (std::fabs(v) > 0.5f) {
    *timer += FrameTimeUnscaled;
    // The first repeat comes after 0.8 s of holding. The timer then falls back to about 0.6, so
    // the next ones follow every 0.2 s. Letting the axis back to 0.5 or less starts the wait
    // again.
    if (*timer > 0.8f) {
      *timer -= 0.2f;
      (v >= 0.0f ? positive : negative)->pressed = 1;
    }
  } else {
    *timer = 0.0f;
  }
}
}  // namespace

// Makes two engine channels for each used row, such as "ch04" for the level and "ch04e" for the
// one-shot edge. BindControllerInputs must come afterwards, since it binds only channels that
// exist.
void CreateMenuInputMap(Controller* c) {
  c->map = ziCreateMap(66);
  if (c->map == nullptr) {
    zkPrintf("CreateMenuInputMap: *** ERROR *** no input map\n");
    return;
  }
  for (int i = 0; i < kGameChannelCount; ++i) {
    const ChannelBinding& binding = kChannels[i];
    // The channel pointers of such a row stay null.
    if (binding.type == 0) continue;
    char name[16];
    std::snprintf(name, sizeof name, "ch%02d", i);
    c->channels[i].level = ziCreateChannel(c->map, name, binding.type, binding.mode, 0, 0, 0);
    std::snprintf(name, sizeof name, "ch%02de", i);
    c->channels[i].edge = ziCreateChannel(c->map, name, binding.type, binding.mode | ZINPUTMODE_ONESHOT, 0, 0, 0);
  }
  for (int m = 0; m < 4; ++m) c->menu[m] = ziCreateChannel(c->map, kMenuNames[m], 1, 1, 1, 0, 0);
}

void BindControllerInputs(Controller* c, int index) {
  c->padIndex = index;
  for (int i = 0; i < kGameChannelCount; ++i) {
    const ChannelBinding& binding = kChannels[i];
    ZInputChannel* targets[2] = {c->channels[i].level, c->channels[i].edge};
    for (ZInputChannel* t : targets) {
      // Only the first binding takes a negative partner. Channel 4, for example, is bound once
      // with the codes of slots 3 and 2 together, so one axis is driven by two keys.
      const uint32_t negative = binding.negative.slot >= 0 || binding.negative.input != 0 ? resolve(binding.negative) : 0;
      bind(t, resolve(binding.first), negative);
      bind(t, resolve(binding.second), 0);
      bind(t, resolve(binding.third), 0);
    }
  }
  for (int m = 0; m < 4; ++m) bind(c->menu[m], kMenuKeys[m], 0);
}

int32_t Controller::MenuValue(int menuChannel) const { return channelValue(menu[menuChannel]); }

// The order matters: channels are sampled first, the sticks are built from their values, and
// auto-repeat comes last because it sets pressed on channels 0-3, which sampling would overwrite.
// Times run on the unscaled frame time.
void Controller::Update() {
  idle = 1;
  connected = 1;
  for (ControllerChannel& ch : channels) {
    // A locked channel reads as untouched, and it does not count against idle. The frame in which
    // the lock runs out is still swallowed; sampling resumes on the next one.
    if (ch.lockOut > 0.0f) {
      ch.held = ch.pressed = 0;
      ch.value = 0.0f;
      ch.heldTime = ch.releasedTime = 0.0f;
      ch.lockOut -= FrameTimeUnscaled;
      continue;
    }
    const int32_t v = channelValue(ch.level);
    ch.held = v != 0;
    ch.value = float(v);
    ch.pressed = channelValue(ch.edge) != 0;
    // Both times restart on a press. Since a release does not clear heldTime, it keeps the length
    // of the last hold until the next press.
    if (ch.pressed) ch.heldTime = ch.releasedTime = 0.0f;
    if (ch.held) {
      ch.heldTime += FrameTimeUnscaled;
      idle = 0;
    } else {
      ch.releasedTime += FrameTimeUnscaled;
    }
  }
  // Brings raw axis values to about -1 to 1; 16380 becomes 0.5.
  constexpr float kScale = 1.0f / 32760.0f;
  if (left.lockOut > 0.0f) {
    left.x = left.y = 0.0f;
    left.lockOut -= FrameTimeUnscaled;
  } else {
    left.x = channels[4].value * kScale;
    left.y = channels[5].value * kScale;
    // The direction keys count only when the axis itself is exactly zero. With both held, -1 wins,
    // because the second test no longer finds zero. The y axis works the same way.
    if (left.x == 0.0f && channels[0].held) left.x = -1.0f;
    if (left.x == 0.0f && channels[1].held) left.x = 1.0f;
    if (left.y == 0.0f && channels[2].held) left.y = -1.0f;
    if (left.y == 0.0f && channels[3].held) left.y = 1.0f;
  }
  if (right.lockOut > 0.0f) {
    right.x = right.y = 0.0f;
    right.lockOut -= FrameTimeUnscaled;
  } else {
    right.x = channels[6].value * kScale;
    right.y = channels[7].value * kScale;
  }
  GameState* current = TheGameStateStack != nullptr ? TheGameStateStack->current : nullptr;
  // Inversion applies only in the main game while it is not paused, so menus keep their normal
  // direction.
  if (current != nullptr && current->stateId == GAMESTATE_MAINGAME && !current->paused && TheGameOptions != nullptr &&
      TheGameOptions->invertY) {
    ControllerStick& look = LookStick == 0 ? left : right;
    look.y = -look.y;
  }
  for (ControllerStick* s : {&left, &right}) {
    // Diagonals are cut to the unit circle: (1, 1) has length 1.414 and becomes (0.707, 0.707)
    // with magnitude 1. Shorter deflections stay as they are.
    float m = std::sqrt(s->x * s->x + s->y * s->y);
    if (m > 1.0f) {
      if (m >= std::numeric_limits<float>::min()) {
        s->x /= m;
        s->y /= m;
      }
      m = 1.0f;
    }
    s->magnitude = m;
    if (m > 0.0f) {
      // With x as the first argument, heading 0 points along +y and a quarter turn along +x. A
      // centred stick keeps its last heading.
      s->heading = WrapAngle(std::atan2(s->x, s->y));
      idle = 0;
    }
  }
  repeatAxis(left.x, &left.repeatX, &channels[1], &channels[0]);
  repeatAxis(left.y, &left.repeatY, &channels[3], &channels[2]);
  // The right stick's repeats go into throwaway channels, so it never presses a direction.
  ControllerChannel scratch[2];
  repeatAxis(right.x, &right.repeatX, &scratch[0], &scratch[1]);
  repeatAxis(right.y, &right.repeatY, &scratch[0], &scratch[1]);
  if (idle)
    idleTime += FrameTimeUnscaled;
  else
    idleTime = 0.0f;
}

void Controller::LockOutChannel(int channel, float seconds) {
  if (channel < 0 || channel >= kGameChannelCount) return;
  // Cleared at once, so code that reads the channel later in this frame sees no press; the next
  // Update starts the countdown.
  channels[channel].held = channels[channel].pressed = 0;
  channels[channel].lockOut = seconds;
}

void Controller::LockOutAllChannels(float seconds) {
  for (int i = 0; i < kGameChannelCount; ++i) LockOutChannel(i, seconds);
}

// Held and released times and lock-outs are left alone.
void Controller::ClearInput() {
  if (map != nullptr) ziResetMap(map);
  for (ControllerChannel& ch : channels) {
    ch.held = ch.pressed = 0;
    ch.value = 0.0f;
  }
}

void Controller::ResetActionEdges() {
  for (int i = 8; i <= 11; ++i)
    if (channels[i].edge != nullptr) ziResetChannel(channels[i].edge);
}

NoControllerGameState::NoControllerGameState(const GameStateRequest* request, const char* displayName)
    : GameState(request, displayName) {
  overlay = 1;
  // The warning text belongs to the overlay set; until the overlay toolkit
  // exists the state shows nothing and waits for the confirm press.
}

NoControllerGameState::~NoControllerGameState() = default;

void NoControllerGameState::UpdateManagers() {
  if (TheControllerRumble != nullptr) TheControllerRumble->StopAll();
  // The mask keeps the index within the four controllers.
  Controller& c = Controllers[CurrentController & 3];
  if (c.Pressed(8) || c.Pressed(19)) {
    EndState();
    // The confirming press is wiped and all channels are locked for a second, so that it does not
    // also act in the state that follows.
    c.ClearInput();
    c.ResetActionEdges();
    c.LockOutAllChannels(1.0f);
  }
}

// PlayerEntity's sniper mode (the scope, its zoom and bounce) and the gas
// countdown with its drain.
#include "game/characters/sniper.h"

#include <cmath>

#include "engine/display/renderstate.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "engine/sound/zsound.h"
#include "game/audio/soundfxmanager.h"
#include "game/characters/accessories.h"
#include "game/characters/animnames.h"
#include "game/characters/player.h"
#include "game/characters/weaponfiring.h"
#include "game/characters/weaponsystem.h"
#include "game/characters/weapontables.h"
#include "game/shell/control.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resourceactor.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/maingameworld.h"

// Runs the scope from the button press to its zoom, bounce and sound, and the gas countdown from
// the closing fog to the hero's death. The rules are plain functions on small structs;
// PlayerEntity's methods fill them from the hero and the game settings, run a step and write the
// results back. SetSniperMode leaves a pending change, which the next UpdateSniperZoom completes
// before it reads the button. UpdateGasCountdown does not test whether a countdown is running, so
// its caller has to.
SniperSway TheSniperSway;

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDegree = 0.017453292f;
constexpr float kBounceRate = 10.0f;  // radians of phase per second

void playNamed(const char* name) {
  if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySampleByCrc(zkStringCRC(name), 1.0f);
}

bool holdsSniperRifle(const PlayerEntity* h) { return h->CurrentWeaponKind() == WK_SNIPER_PSG; }

void setScopeAlpha(float alpha) {
  if (HeroDisplay* display = TheHeroDisplay()) display->SetScopeAlpha(alpha);
}

void setWeaponsHidden(PlayerEntity* h, uint8_t hidden) {
  if (h->weaponA != nullptr) h->weaponA->hidden = hidden;
  if (h->weaponB != nullptr) h->weaponB->hidden = hidden;
}

void setFov(float x, float y) {
  GameSettings* s = TheGameSettings;
  if (s == nullptr) return;
  // The view is set, not blended: the target goes with it so that the
  // settings' blend holds it there.
  s->fovX = s->targetFovX = x;
  s->fovY = s->targetFovY = y;
}

// Sets current and target values together, so the fog jumps at once and no blend pulls it back. A
// null colour leaves the present colour alone.
void setWorldFog(float start, float end, const float* colour) {
  MainGameWorld* w = CurrentWorld;
  if (w == nullptr) return;
  w->fogNear = w->targetFogNear = start;
  w->fogFar = w->targetFogFar = end;
  if (colour != nullptr)
    for (int c = 0; c < 3; ++c) w->fogColour[c] = w->targetFogColour[c] = colour[c];
}

// The scope's end: the weapons shown, the overlays gone, the crosshair back,
// the wide view and the zoom's sound stopped.
void leaveScope(PlayerEntity* h) {
  setWeaponsHidden(h, 0);
  setScopeAlpha(0.0f);
  h->crosshairShown = 1;
  h->modeFlags &= ~uint32_t(HMF_SNIPER);
  setFov(kSniperFovMax, kSniperLeaveFovY);
  if (h->zoomVoice >= 0) zsStopVoice(h->zoomVoice);
  h->zoomVoice = -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// The rules
// ---------------------------------------------------------------------------

void StepSniperZoom(SniperZoomStep* s, float moveStickY, float dt60, float seconds) {
  // Forward on the stick is negative, so the sign is turned to make zooming in positive. With the
  // stick at -1, a factor of 1 and a rate of 0, the rate becomes 0.5 and the view narrows by half
  // a degree; the next step gives 0.75.
  s->zoomInput = -moveStickY * dt60;
  if (s->bouncing) {
    s->bouncePhase += kBounceRate * seconds;
    // The bounce is half a cosine wave: it first pushes the view wider, then narrower, and lasts
    // pi / 10, about 0.31 seconds. The phase returns to 0 at the end so that the next bounce
    // starts from the beginning.
    if (s->bouncePhase < kPi) {
      s->zoomInput -= std::cos(s->bouncePhase);
    } else {
      s->bouncePhase = 0.0f;
      s->bouncing = false;
      s->zoomInput -= std::cos(kPi);
    }
  }
  s->zoomRate += (s->zoomInput - s->zoomRate) * 0.5f;
  s->fov -= s->zoomRate * kDegree;
  // Clearing the input as well as the rate matters to UpdateSniperZoom, which stops the zoom sound
  // when the input is 0.
  if (s->fov >= kSniperFovMax) {
    s->fov = kSniperFovMax;
    s->zoomInput = s->zoomRate = 0.0f;
  } else if (s->fov <= kSniperFovMin) {
    s->fov = kSniperFovMin;
    s->zoomInput = s->zoomRate = 0.0f;
  }
}

void StepSniperSway(SniperSway* s, float seconds, float fov, float* pitch, float* yaw) {
  // The test guards the division; the phases advance either way. At 5 degrees the largest offset
  // is about 6.0e-05 radians, at 50 degrees about 6.0e-06.
  if (fov > 0.0f) {
    *pitch += std::cos(s->pitchPhase) * 5.235988e-06f / fov;
    *yaw += std::sin(s->yawPhase) * 5.235988e-06f / fov;
  }
  // Wrapping keeps the phases small, since a float that grew without end would lose the precision
  // of the small steps.
  s->pitchPhase = std::fmod(s->pitchPhase + 1.6f * seconds, 2.0f * kPi);
  s->yawPhase = std::fmod(s->yawPhase + 1.0f * seconds, 2.0f * kPi);
}

DisplayEase SniperDisplayEase(float zoomRate, bool bouncing) {
  if (std::fabs(zoomRate) <= 0.001f && !bouncing) return {128.0f, 0.15f};
  return {80.0f, 0.2f};
}

// ---------------------------------------------------------------------------
// Sniper mode
// ---------------------------------------------------------------------------

void PlayerEntity::SetSniperMode(int32_t on) {
  // Set before the rifle test, so a call without the rifle leaves a pending change that
  // FinishSniperModeChange merely clears.
  sniperChangePending = 1;
  sniperChangeOn = on;
  if (!holdsSniperRifle(this)) return;
  playNamed("s_snipermode.wav");
  if (on) {
    setWeaponsHidden(this, 1);
    PlayPlayerAnim(ANIM_BODY, HeroAnim::p_1h_s_breathe, 1, 0, 1.0f, kDefaultAnimBlend, 1);
    SetHeroIdleAnim(HeroAnim::p_1h_s_breathe);
    setScopeAlpha(1.0f);
    HideCrosshair(0);
    modeFlags |= HMF_SNIPER;
    // The model vanishes at once on entering, but on leaving it reappears only in
    // FinishSniperModeChange, one update later.
    if (model != nullptr) model->SetOpacity(0.0f);
  } else {
    leaveScope(this);
  }
}

void PlayerEntity::LeaveSniperModeAtOnce() {
  if (!InSniperMode()) return;
  // With the rifle no longer in hand SetSniperMode would change nothing.
  if (holdsSniperRifle(this))
    SetSniperMode(0);
  else
    leaveScope(this);
  // Dropping the pending change means FinishSniperModeChange will not run for it, so the opacity
  // it would have restored is set here.
  sniperChangePending = 0;
  if (model != nullptr) model->SetOpacity(1.0f);
}

void PlayerEntity::FinishSniperModeChange() {
  if (--sniperChangePending > 0) return;
  sniperChangePending = 0;
  if (!holdsSniperRifle(this)) return;
  playNamed("s_snipermode.wav");
  if (!sniperChangeOn && model != nullptr) model->SetOpacity(1.0f);
}

void PlayerEntity::SetSniperBlocked(int32_t on) {
  if (on)
    modeFlags |= HMF_SNIPER_BLOCKED;
  else
    modeFlags &= ~uint32_t(HMF_SNIPER_BLOCKED);
}

void PlayerEntity::UpdateSniperZoom() {
  if (sniperChangePending != 0) FinishSniperModeChange();
  const bool controlled = IsControlledHero();
  // The index tests come first because the && chain stops at the first failure, which keeps
  // Controllers from being read out of range.
  if (controlled && CurrentController >= 0 && CurrentController < 4 &&
      Controllers[CurrentController].Pressed(TheHeroChannels.sniper) && moveState != MOVE_RUN &&
      !(modeFlags & HMF_SNIPER_BLOCKED))
    SetSniperMode(InSniperMode() ? 0 : 1);
  // Tested after the button, so a scope opened in this call already zooms in the same frame.
  if (!InSniperMode() || !controlled || !holdsSniperRifle(this)) return;
  // The move stick zooms (ReadSticks keeps it out of the hero's own moveStick).
  const ControllerStick& move = MoveStick == 0 ? Controllers[CurrentController].left
                                               : Controllers[CurrentController].right;
  SniperZoomStep s;
  s.zoomInput = zoomInput;
  s.zoomRate = zoomRate;
  s.bouncePhase = zoomBouncePhase;
  s.bouncing = (modeFlags & HMF_ZOOM_BOUNCE) != 0;
  // The view itself lives in the game settings, so the zoom continues from whatever is set there;
  // a wider view is cut to the maximum by the first step.
  s.fov = TheGameSettings != nullptr ? TheGameSettings->fovX : kSniperFovMax;
  StepSniperZoom(&s, move.y, FrameFactor, FrameTime);
  zoomInput = s.zoomInput;
  zoomRate = s.zoomRate;
  zoomBouncePhase = s.bouncePhase;
  if (!s.bouncing) modeFlags &= ~uint32_t(HMF_ZOOM_BOUNCE);
  // The vertical view is three quarters of the horizontal: 50 degrees gives 37.5, the same as
  // kSniperLeaveFovY, so leaving at the widest zoom causes no jump.
  setFov(s.fov, s.fov * 0.75f);
  if (zoomInput == 0.0f) {
    if (zoomVoice >= 0) zsStopVoice(zoomVoice);
    zoomVoice = -1;
  } else if (zoomVoice < 0 || zsGetVoiceState(zoomVoice) == ZVOICE_FREE) {
    zoomVoice = -1;
    if (TheSoundFXManager != nullptr)
      zoomVoice = TheSoundFXManager->PlaySampleByCrc(
          zkStringCRC(zoomInput > 0.0f ? "s_sniperzoominloop.wav" : "s_sniperzoomoutloop.wav"), 1.0f);
  }
  // Reads the bounce flag after the step has updated it, so the display starts to settle in the
  // frame the bounce ends.
  const DisplayEase ease = SniperDisplayEase(zoomRate, (modeFlags & HMF_ZOOM_BOUNCE) != 0);
  if (TheGameSettings != nullptr) {
    TheGameSettings->targetSaturation = ease.target;
    TheGameSettings->saturationRate = ease.rate;
  }
}

// ---------------------------------------------------------------------------
// The gas countdown
// ---------------------------------------------------------------------------

void PlayerEntity::StartGasCountdown(float seconds) {
  // A countdown runs once per stage.
  if (modeFlags & (HMF_GAS_STOPPED | HMF_GAS_RUNNING)) return;
  gasTimer = seconds;
  modeFlags |= HMF_GAS_RUNNING;
  const float gas[3] = {0.0f, 89.0f, 165.0f};
  setWorldFog(50.0f, 3000.0f, gas);
  if (TheGameSettings != nullptr) {
    TheGameSettings->targetSaturation = 32.0f;
    TheGameSettings->saturationRate = 0.002f;
  }
  zdSetRenderState(ZRENDERSTATE_FOG, 1, 0);
  TheAccessoriesManager.ShowGasMasks();
  zkPrintf("PlayerEntity::StartGasCountdown: %.1f seconds\n", double(seconds));
}

void PlayerEntity::StopGasCountdown() {
  // Setting the stopped flag even when no countdown ran also blocks any later StartGasCountdown.
  // The timer keeps its value for the message below.
  if (!(modeFlags & HMF_GAS_STOPPED)) {
    modeFlags |= HMF_GAS_STOPPED;
  }
  modeFlags &= ~uint32_t(HMF_GAS_RUNNING);
  setWorldFog(3000.0f, 5000.0f, nullptr);
  if (TheGameSettings != nullptr) {
    TheGameSettings->targetSaturation = 128.0f;
    TheGameSettings->fovBlendRate = 0.5f;
  }
  zdSetRenderState(ZRENDERSTATE_FOG, 0, 0);
  TheAccessoriesManager.HideGasMasks();
  zkPrintf("PlayerEntity::StopGasCountdown: %.1f seconds were left\n", double(gasTimer));
}

void PlayerEntity::UpdateGasCountdown() {
  gasTimer -= FrameTime;
  if (gasTimer <= 0.0f) {
    // Held at 0 so that each later call comes back here and takes another point. With 0.01 seconds
    // left and a frame of 0.033, the first point goes in this same call.
    gasTimer = 0.0f;
    texp_CharacterEntity* p = Properties();
    if (!(modeFlags & HMF_GAS_STOPPED) && !heroesInvincible && p != nullptr) {
      p->m_health -= 1;
      // The IsDead test keeps the death state from being entered again while the health goes on
      // falling.
      if (p->m_health < 1 && !IsDead()) {
        transform.velocity = ZVector{0, 0, 0, 1};
        velocity = desiredVelocity = ZVector{0, 0, 0, 1};
        SetMoveState(MOVE_DEATH, 1, 1);
      }
    }
  }
}

void PlayerEntity::SetGasMaskViewVisible(int32_t on) {
  if (HeroDisplay* display = TheHeroDisplay()) display->SetGoggleAlpha(on ? 1.0f : 0.0f);
}

void StartSniperZoomBounce(CharacterEntity* hero) {
  // The cast gives null for a null pointer or another kind of character, and nothing happens. The
  // phase is not reset, so a shot during a bounce lets the running one finish instead of
  // restarting it.
  if (auto* h = dynamic_cast<PlayerEntity*>(hero)) h->modeFlags |= HMF_ZOOM_BOUNCE;
}

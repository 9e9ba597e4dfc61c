// The bars (health, armour, boss, partner), the damage counter, the gas-mask
// hint with its countdown and the action arrows of the cover mode.
#include <cstdio>

#include "engine/kernel/zkernel.h"
#include "engine/sound/zsound.h"
#include "game/audio/soundfxmanager.h"
#include "game/characters/player.h"
#include "game/hud/hudmanager.h"
#include "game/hud/hudrules.h"
#include "game/overlay/overlayelements.h"
#include "game/overlay/overlayset.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/util.h"
#include "game/tovenar/texp_classes.h"

namespace {

constexpr int32_t kSniperRifle = 13;

bool holdsSniperRifle(const PlayerEntity* hero) { return hero != nullptr && hero->CurrentWeaponKind() == kSniperRifle; }

// The sniper rifle hides the health bar, except in a target-range challenge.
bool sniperHidesBars() {
  const bool range = HudTargetRangeRunning();
  return holdsSniperRifle(ControlledHero()) && !range;
}

// A missing overlay reads as alpha 0, the same as one that has faded out.
float alphaOf(const COverlay* o) { return o != nullptr ? o->GetPropertyComponent(OVP_COLOUR, 3) : 0.0f; }

void setAlpha(COverlay* o, float alpha) {
  if (o != nullptr) o->SetPropertyComponent(OVP_COLOUR, 3, alpha);
}

void fadeTo(COverlay* o, float alpha, float time) {
  if (o != nullptr) o->AnimateComponent(OVP_COLOUR, 3, alpha, time, 0.0f, 0);
}

void setLength(COverlayImage* bar, float length) {
  if (bar == nullptr) return;
  bar->SetPropertyComponent(OVP_SCALE, 0, length);
  bar->SetVertexUV(2, length, 0.0f);
  bar->SetVertexUV(3, length, 1.0f);
}

// Health points and maximum health of a character (destructable) entity.
bool healthFraction(const DestructableEntity* e, float* f) {
  // Fails for a missing entity and for a maximum of 0, which would divide by zero. *f is then left
  // as it was, so callers test the result first.
  if (e == nullptr || e->maxHealth == 0.0f) return false;
  const auto* c = dynamic_cast<const CharacterEntity*>(e);
  const texp_CharacterEntity* p = c != nullptr ? c->Properties() : nullptr;
  // A character's points come from its properties if it has them, any other entity's from its
  // health field. 50 points of 200 give 0.25.
  const float points = p != nullptr ? float(p->m_health) : e->health;
  *f = points / e->maxHealth;
  return true;
}


}  // namespace

// Sets red, green and blue one by one and leaves the alpha alone, because the blink below works
// through the alpha and reads it back to choose its direction.
void CHUDManager::ApplyBarFraction(COverlayImage* bar, float f) {
  if (bar == nullptr) return;
  const HudColour c = HudBarColour(f);
  bar->SetPropertyComponent(OVP_COLOUR, 0, c.red);
  bar->SetPropertyComponent(OVP_COLOUR, 1, c.green);
  bar->SetPropertyComponent(OVP_COLOUR, 2, c.blue);
  setLength(bar, HudBarLength(f));
  // A bar below a quarter blinks; one faded out comes back.
  if (HudBarBlink(f, alphaOf(bar)) == HUD_BLINK_OUT) fadeTo(bar, 0.0f, kHudBlinkOutTime);
  if (HudBarBlink(f, alphaOf(bar)) == HUD_BLINK_IN) fadeTo(bar, 1.0f, kHudBlinkInTime);
}

// ---- Health and armour ------------------------------------------------------------

void CHUDManager::UpdateHealthBar(float f) {
  if (sniperHidesBars()) {
    sniperHidden = 1;
    setAlpha(healthBackground, 0.0f);
    setAlpha(healthBar, 0.0f);
    return;
  }
  // The flag stays set once the rifle has hidden the bar, and this method does not clear it. While
  // it is set the bar is left untouched, and UpdateBuddyHealth keeps the partner's bar up.
  if (sniperHidden) return;
  ApplyBarFraction(healthBar, f);
}

void CHUDManager::UpdateArmourBar(float f) {
  if (sniperHidesBars()) {
    setAlpha(armourBackground, 0.0f);
    setAlpha(armourBar, 0.0f);
    return;
  }
  if (armourBar == nullptr) return;
  // While the bar grows, its scale belongs to the animation started below. Setting a length here
  // would work against it, so f is ignored until the timer has run out.
  if (armourGrowTimer > 0.0f) {
    // The texture cut follows the growing bar.
    const float length = armourBar->GetPropertyComponent(OVP_SCALE, 0);
    armourBar->SetVertexUV(2, length, 0.0f);
    armourBar->SetVertexUV(3, length, 1.0f);
    armourGrowTimer -= FrameTime;
    return;
  }
  const float length = HudArmourLength(f);
  // The flag makes the fade and the growth start once, when armour first appears. From then on the
  // last branch sets the length directly.
  if (f > 0.0f && !armourShown) {
    armourShown = 1;
    fadeTo(armourBackground, 1.0f, 1.0f);
    fadeTo(armourBar, 1.0f, 1.0f);
    armourBar->AnimateComponent(OVP_SCALE, 0, length, 1.0f, 0.0f, 0);
    // Must equal the duration of the scale animation above, or the texture cut would stop
    // following too early or hold back the next length.
    armourGrowTimer = 1.0f;
  } else if (f <= 0.0f && armourShown) {
    armourShown = 0;
    fadeTo(armourBackground, 0.0f, 1.0f);
    fadeTo(armourBar, 0.0f, 1.0f);
  } else {
    setLength(armourBar, length);
  }
}

// ---- Boss bar ---------------------------------------------------------------------------

void CHUDManager::ShowBossBar(GameEntity* entity, const char* name) {
  // The first boss keeps the bar: while one is set, further calls change neither the entity nor
  // the name.
  if (boss != nullptr) return;
  boss = entity;
  fadeTo(bossBackground, 1.0f, 1.0f);
  fadeTo(bossBar, 1.0f, 1.0f);
  fadeTo(bossName, 1.0f, 1.0f);
  if (bossName != nullptr) {
    char16_t text[128];
    zkWideSnprintf(text, 128, "%s", name != nullptr ? name : "");
    bossName->SetText(text, bossName->font);
  }
  bossBarShown = 1;
}

void CHUDManager::UpdateBossBar() {
  float f = 0.0f;
  // The cast gives null for no boss and for an entity that cannot be damaged, and healthFraction
  // then refuses, so the bar keeps its last state.
  if (!healthFraction(dynamic_cast<DestructableEntity*>(boss), &f)) return;
  ApplyBarFraction(bossBar, f);
}

// Works on the counter text only; the bar, its background and the name are not touched.
void CHUDManager::SetBossBarVisible(uint8_t on) {
  if (bossCounter == nullptr) return;
  if (on)
    bossCounter->ClearFlags(OVF_HIDDEN);
  else
    bossCounter->AddFlags(OVF_HIDDEN);
}

void CHUDManager::SetBossCounter(float value) {
  char text[32];
  // The fraction is dropped, so 12.9 shows as 12.
  std::snprintf(text, sizeof text, "%d", int(value));
  HudSetText(bossCounter, text);
}

// ---- Partner bar ------------------------------------------------------------------------

void CHUDManager::ShowBuddySet() {
  if (buddySet == nullptr) return;
  // A fade-out may still be under way from UpdateBuddyHealth; it is stopped so that it does not
  // work against the fade-in.
  buddySet->StopAnimations();
  buddySet->AnimateRootComponent(OVP_COLOUR, 3, 1.0f, 0.5f, 0.0f, 0);
  buddyShown = 1;
}

void CHUDManager::UpdateBuddyHealth() {
  PlayerEntity* hero = ControlledHero();
  PlayerEntity* partner = hero != nullptr ? hero->Partner() : nullptr;
  float f = 0.0f;
  if (partner == nullptr || !healthFraction(partner, &f)) return;
  const bool sniper = holdsSniperRifle(hero);
  // With the partner at a quarter of health or more and no rifle in the way, the bar shows only
  // while the hero's last fire ray hit the partner. At 0.3 it fades when the aim moves off; at 0.2
  // it comes up and stays regardless of aim.
  if (f >= 0.25f && !sniper && !sniperHidden) {
    if (hero->lastFireRayHit == partner) {
      if (!buddyShown) ShowBuddySet();
    } else if (buddyShown) {
      if (buddySet != nullptr) buddySet->AnimateRootComponent(OVP_COLOUR, 3, 0.0f, 0.5f, 1.0f, 0);
      buddyShown = 0;
    }
  } else if (!buddyShown) {
    // The position is set only at the moment the bar opens; if it is already showing, it stays
    // where it is.
    if (sniper) {
      // In the place of the hidden health bar.
      const float y = 202.0f * HudScaleH() - 5.0f;
      if (buddyBackground != nullptr) buddyBackground->SetPropertyComponent(OVP_POSITION, 1, y);
      if (buddyBar != nullptr) buddyBar->SetPropertyComponent(OVP_POSITION, 1, y);
    }
    ShowBuddySet();
  }
  // Runs even while the set is faded out, so the length and colour are already right when it
  // appears.
  ApplyBarFraction(buddyBar, f);
}

void CHUDManager::ShowBuddyHealth() {
  if (!buddyShown) ShowBuddySet();
}

// ---- Damage counter ------------------------------------------------------------------------

void CHUDManager::UpdateCashCounter(int32_t value) {
  switch (cashState) {
    case HCS_IDLE:
      if (value > cashShown) cashState = HCS_WAITING;
      break;
    case HCS_WAITING:
      // A negative timer means the wait has not begun. The first call sets it to 0.5 seconds,
      // later calls count down, and it goes back to -1 for the next time.
      if (cashWaitTimer < 0.0f)
        cashWaitTimer = 0.5f;
      else
        cashWaitTimer -= FrameTime;
      if (cashWaitTimer <= 0.0f) {
        cashWaitTimer = -1.0f;
        fadeTo(cashText, 1.0f, 1.0f);
        cashHoldTimer = 5.0f;
        cashState = HCS_FADE_IN;
      }
      break;
    case HCS_FADE_IN:
      // The count starts only when the text is fully visible. Without a text the alpha reads 0 and
      // the state stays here.
      if (alphaOf(cashText) == 1.0f) {
        cashState = HCS_COUNTING;
        if (TheSoundFXManager != nullptr)
          cashLoopVoice = TheSoundFXManager->PlaySampleByCrc(zkStringCRC("s_ge_cashdamageloop_00.wav"), 1.0f, 0.0f,
                                                             0.0f, 1, 0);
      }
      break;
    case HCS_COUNTING: {
      if (value == cashShown) {
        // The loop ends when the shown number has caught up. Setting the voice to -1 afterwards
        // keeps it from being stopped again in each frame of the hold.
        if (cashLoopVoice >= 0) zsStopVoice(cashLoopVoice);
        cashLoopVoice = -1;
        // The hold time does not run while the game is paused, so the number is still there
        // afterwards.
        if (!(CurrentMainGameState != nullptr && CurrentMainGameState->paused)) {
          cashHoldTimer -= FrameTime;
          if (cashHoldTimer <= 0.0f) {
            fadeTo(cashText, 0.0f, 1.0f);
            cashState = HCS_FADE_OUT;
          }
        }
      } else {
        cashShown = HudCashStep(value, cashShown);
      }
      char digits[16], grouped[24], text[32];
      std::snprintf(digits, sizeof digits, "%d", int(cashShown));
      FormatNumberWithCommas(digits, grouped);
      std::snprintf(text, sizeof text, "$%s", grouped);
      HudSetText(cashText, text);
      break;
    }
    case HCS_FADE_OUT:
      if (value > cashShown) {
        // Grown again: straight back to fading in, without the wait.
        if (cashText != nullptr) {
          // The running fade-out is stopped and the alpha set to 0, so the new fade-in starts from
          // a known state.
          cashText->StopAnimation(OVP_COLOUR);
          setAlpha(cashText, 0.0f);
        }
        fadeTo(cashText, 1.0f, 1.0f);
        cashHoldTimer = 5.0f;
        cashState = HCS_FADE_IN;
      } else if (alphaOf(cashText) == 0.0f) {
        cashState = HCS_IDLE;
      }
      break;
    default: break;
  }
}

// ---- Gas-mask hint -----------------------------------------------------------------------------

void CHUDManager::ShowGasMaskHint(int32_t on) {
  const float alpha = on ? 1.0f : 0.0f;
  for (COverlayText* t : {gasHint, gasCountdown}) {
    if (t == nullptr) continue;
    t->StopAnimation(-1);
    fadeTo(t, alpha, 0.5f);
  }
}

// Writes the remaining seconds on each call, but changes the look only when HudGasStage reports a
// new stage. With HMF_GAS_STOPPED set the number is still written while the stage stands still.
void CHUDManager::UpdateGasTimer(float seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", double(seconds));
  HudSetText(gasCountdown, text);
  const PlayerEntity* hero = ControlledHero();
  if (hero != nullptr && (hero->modeFlags & HMF_GAS_STOPPED)) return;
  const int32_t next = HudGasStage(gasState, seconds);
  // Without this test the animations below would start anew every frame. If the countdown text is
  // missing, the stage is not advanced either.
  if (next == gasState || gasCountdown == nullptr) return;
  gasState = next;
  switch (next) {
    case 1: gasCountdown->AnimateProperty(OVP_COLOUR, 1.0f, 0.5f, 0.0f, 1.0f, 10.0f, 0.0f, 0, 0); break;
    case 2: gasCountdown->AnimateProperty(OVP_COLOUR, 1.0f, 0.0f, 0.0f, 1.0f, 10.0f, 0.0f, 0, 0); break;
    case 3:
      // Run out: the hint goes and the count swells in the centre as it fades.
      fadeTo(gasHint, 0.0f, 0.5f);
      gasCountdown->AnimateProperty(OVP_COLOUR, 1.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0, 0);
      gasCountdown->AnimateProperty(OVP_SCALE, 6.0f, 6.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0, 0);
      gasCountdown->SetFlags(OVF_BLEND0);
      gasCountdown->SetPropertyComponent(OVP_POSITION, 0, -3.0f);
      gasCountdown->SetPropertyComponent(OVP_POSITION, 1, 78.0f);
      break;
    default: break;
  }
}

// ---- Action arrows -------------------------------------------------------------------------------

void CHUDManager::ShowActionArrow(int32_t side) {
  // Side 0 is the left arrow and any other value the right one. The reference lets the rest of the
  // method serve both flags.
  COverlayImage* arrow = side == 0 ? arrowLeft : arrowRight;
  int32_t& shown = side == 0 ? arrowLeftShown : arrowRightShown;
  if (arrow == nullptr || shown) return;
  arrow->StopAnimation(-1);
  fadeTo(arrow, 1.0f, 0.5f);
  shown = 1;
}

void CHUDManager::HideActionArrows() {
  // Only an arrow that is showing is faded, so repeated calls do not restart the fade. The flags
  // are cleared together at the end.
  if (arrowLeft != nullptr && arrowLeftShown) {
    arrowLeft->StopAnimation(-1);
    fadeTo(arrowLeft, 0.0f, 0.5f);
  }
  if (arrowRight != nullptr && arrowRightShown) {
    arrowRight->StopAnimation(-1);
    fadeTo(arrowRight, 0.0f, 0.5f);
  }
  arrowLeftShown = arrowRightShown = 0;
}

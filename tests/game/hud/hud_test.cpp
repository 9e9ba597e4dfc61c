// The HUD's rules and its manager's small state machines, on its real
// elements (no display needed: the overlays animate on the frame times):
// bar colour, length and blink from the fraction; the armour's growth; the
// damage counter's steps, wait, hold and fades; the gas countdown's stages;
// the boss bar's first-only rule.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/input/zinput.h"
#include "game/ai/aiactionlatch.h"
#include "game/entities/props.h"
#include "game/hud/hudmanager.h"
#include "game/hud/hudrules.h"
#include "game/overlay/overlayelements.h"
#include "game/overlay/overlayset.h"
#include "game/shell/gameconfig.h"
#include "game/shell/gameresource.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestats.h"

namespace {

std::u16string textOf(const COverlayText* t) { return std::u16string(t->text); }
float alphaOf(const COverlay* o) { return o->GetPropertyComponent(OVP_COLOUR, 3); }

// The HUD built in an overlay manager of its own, and the frame loop that
// animates it: each frame the overlays advance, then the HUD's call runs.
class HudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FrameTime = FrameTimeUnscaled = 0.02f;
    CurrentWorldIndex = 1;
    TheGameConfig.keyBindings[KEYSLOT_DUCK] = ZIK_LSHIFT;
    hud = new CHUDManager(&overlays);
  }
  void TearDown() override {
    delete hud;
    overlays.DeleteAllSets();
  }
  template <typename Call>
  void frames(int n, Call&& call) {
    for (int i = 0; i < n; ++i) {
      overlays.Update();
      call();
    }
  }
  GameResourceManager resources;
  COverlayManager overlays;
  CHUDManager* hud = nullptr;
};

TEST(HudRules, BarColourLengthAndBlinkFromTheFraction) {
  struct Case {
    float f;
    float red, green;
    float length;
    float alpha;
    HudBlink blink;
  } cases[] = {
      {1.0f, 0.0f, 1.0f, 0.65f, 1.0f, HUD_BLINK_NONE},  // full: pure green, 0.65 of the width
      {0.75f, 0.5f, 1.0f, 0.4925f, 1.0f, HUD_BLINK_NONE},
      {0.5f, 1.0f, 1.0f, 0.335f, 1.0f, HUD_BLINK_NONE},  // half: yellow
      {0.3f, 1.0f, 0.2f, 0.209f, 1.0f, HUD_BLINK_NONE},
      {0.25f, 1.0f, 0.0f, 0.1775f, 1.0f, HUD_BLINK_NONE},  // a quarter: middle band, no blink
      {0.2f, 1.0f, 0.0f, 0.146f, 1.0f, HUD_BLINK_OUT},     // below: red and blinking out...
      {0.2f, 1.0f, 0.0f, 0.146f, 0.4f, HUD_BLINK_NONE},    // ...a fade on its way is left alone...
      {0.2f, 1.0f, 0.0f, 0.146f, 0.0f, HUD_BLINK_IN},      // ...and back in from nothing
      {0.9f, 0.2f, 1.0f, 0.587f, 0.0f, HUD_BLINK_IN},      // a faded bar comes back above a quarter
      {0.0f, 1.0f, 0.0f, 0.02f, 1.0f, HUD_BLINK_OUT},
  };
  for (const Case& c : cases) {
    const HudColour colour = HudBarColour(c.f);
    EXPECT_NEAR(colour.red, c.red, 1e-5f) << c.f;
    EXPECT_NEAR(colour.green, c.green, 1e-5f) << c.f;
    EXPECT_EQ(colour.blue, 0.0f) << c.f;
    EXPECT_NEAR(HudBarLength(c.f), c.length, 1e-5f) << c.f;
    EXPECT_EQ(HudBarBlink(c.f, c.alpha), c.blink) << c.f << " at alpha " << c.alpha;
  }
  EXPECT_NEAR(HudArmourLength(0.5f), 0.365f, 1e-6f);
  EXPECT_NEAR(HudArmourLength(0.0f), 0.02f, 1e-6f);
}

TEST(HudRules, TheDamageCounterClosesByThousandsHundredsTensAndOnes) {
  const int32_t expected[] = {1000, 1100, 1200, 1210, 1220, 1230, 1231, 1232, 1233, 1234, 1234};
  int32_t shown = 0;
  for (int32_t want : expected) {
    shown = HudCashStep(1234, shown);
    EXPECT_EQ(shown, want);
  }
  EXPECT_EQ(HudCashStep(5, 10), 10) << "a smaller value leaves the count alone";
  EXPECT_EQ(HudCashStep(1001, 0), 1000) << "more than 1000 steps by 1000";
  EXPECT_EQ(HudCashStep(1000, 0), 100) << "exactly 1000 steps by 100";
}

TEST(HudRules, GasStagesRunOnceEachInOrder) {
  struct Case {
    int32_t stage;
    float seconds;
    int32_t next;
  } cases[] = {{0, 25.0f, 0}, {0, 20.0f, 1}, {0, 5.0f, 1}, {1, 15.0f, 1}, {1, 10.0f, 2},
               {1, -1.0f, 2}, {2, 0.1f, 2}, {2, 0.0f, 3}, {3, -5.0f, 3}, {3, 30.0f, 3}};
  for (const Case& c : cases) EXPECT_EQ(HudGasStage(c.stage, c.seconds), c.next) << c.stage << " " << c.seconds;
}

TEST_F(HudTest, TheHealthBarTakesColourAndLengthAndBlinksBelowAQuarter) {
  COverlayImage* bar = hud->healthBar;
  hud->UpdateHealthBar(0.5f);
  EXPECT_EQ(bar->GetPropertyComponent(OVP_COLOUR, 0), 1.0f);
  EXPECT_EQ(bar->GetPropertyComponent(OVP_COLOUR, 1), 1.0f);
  EXPECT_EQ(bar->GetPropertyComponent(OVP_COLOUR, 2), 0.0f);
  EXPECT_NEAR(bar->GetPropertyComponent(OVP_SCALE, 0), 0.335f, 1e-6f);
  // The texture is cut, not squeezed: the right-hand corners' u follows the length.
  EXPECT_NEAR(bar->uv[2][0], 0.335f, 1e-6f);
  EXPECT_NEAR(bar->uv[3][0], 0.335f, 1e-6f);
  EXPECT_EQ(bar->uv[3][1], 1.0f);
  // Below a quarter: out in 0.5 s, back in 0.15 s, again and again.
  const auto update = [&] { hud->UpdateHealthBar(0.2f); };
  update();
  float trace[80];
  for (float& a : trace) {
    frames(1, update);
    a = alphaOf(bar);
  }
  // Frame 25 (0.5 s) reaches nothing and turns at once; 0.15 s later it is
  // back at full and the next blink starts.
  EXPECT_GT(trace[23], 0.0f);
  EXPECT_EQ(trace[24], 0.0f);
  EXPECT_GT(trace[25], 0.0f);
  EXPECT_LT(trace[30], 1.0f);
  EXPECT_EQ(trace[32], 1.0f);
  EXPECT_LT(trace[34], 1.0f);
  EXPECT_EQ(trace[57], 0.0f) << "the second blink";
  // Healed above a quarter mid-fade: the bar comes back and stays.
  const auto healed = [&] { hud->UpdateHealthBar(0.8f); };
  frames(60, healed);
  EXPECT_EQ(alphaOf(bar), 1.0f);
}

TEST_F(HudTest, ArmourFadesInWhileTheBarGrowsAndFadesOutAtNothing) {
  COverlayImage* bar = hud->armourBar;
  EXPECT_EQ(alphaOf(bar), 0.0f);
  const auto half = [&] { hud->UpdateArmourBar(0.5f); };
  half();
  EXPECT_EQ(hud->armourShown, 1);
  frames(25, half);
  // Half way: the cut follows the growing scale.
  const float scale = bar->GetPropertyComponent(OVP_SCALE, 0);
  EXPECT_GT(scale, 0.1f);
  EXPECT_LT(scale, 0.36f);
  EXPECT_NEAR(bar->uv[2][0], scale, 0.02f);
  frames(40, half);
  EXPECT_NEAR(bar->GetPropertyComponent(OVP_SCALE, 0), 0.365f, 1e-5f);
  EXPECT_NEAR(bar->uv[3][0], 0.365f, 1e-5f);
  EXPECT_EQ(alphaOf(bar), 1.0f);
  EXPECT_EQ(alphaOf(hud->armourBackground), 1.0f);
  const auto none = [&] { hud->UpdateArmourBar(0.0f); };
  frames(60, none);
  EXPECT_EQ(hud->armourShown, 0);
  EXPECT_EQ(alphaOf(bar), 0.0f);
  EXPECT_EQ(alphaOf(hud->armourBackground), 0.0f);
}

TEST_F(HudTest, TheDamageCounterWaitsFadesInCountsHoldsAndFadesOut) {
  FrameTime = FrameTimeUnscaled = 0.1f;
  int32_t value = 1234;
  const auto update = [&] { hud->UpdateCashCounter(value); };
  // Frames (of 0.1 s) until the counter leaves its state.
  const auto framesIn = [&](int32_t state) {
    int n = 0;
    while (hud->cashState == state && n < 1000) {
      frames(1, update);
      ++n;
    }
    return n;
  };
  update();
  EXPECT_EQ(hud->cashState, HCS_WAITING);
  const int wait = framesIn(HCS_WAITING);
  EXPECT_GE(wait, 6) << "0.5 s after the first waiting frame";
  EXPECT_LE(wait, 7);
  EXPECT_EQ(hud->cashState, HCS_FADE_IN);
  const int fadeIn = framesIn(HCS_FADE_IN);
  EXPECT_GE(fadeIn, 10) << "1 s";
  EXPECT_LE(fadeIn, 12);
  ASSERT_EQ(hud->cashState, HCS_COUNTING);
  EXPECT_EQ(alphaOf(hud->cashText), 1.0f);
  const char16_t* counts[] = {u"$1,000", u"$1,100", u"$1,200", u"$1,210", u"$1,220",
                              u"$1,230", u"$1,231", u"$1,232", u"$1,233", u"$1,234"};
  for (const char16_t* c : counts) {
    frames(1, update);
    EXPECT_EQ(textOf(hud->cashText), c);
  }
  const int hold = framesIn(HCS_COUNTING);
  EXPECT_GE(hold, 40) << "held 5 s from the fade-in's start";
  EXPECT_LE(hold, 52);
  EXPECT_EQ(hud->cashState, HCS_FADE_OUT);
  frames(5, update);
  EXPECT_GT(alphaOf(hud->cashText), 0.0f);
  EXPECT_LT(alphaOf(hud->cashText), 1.0f);
  // Grown again while fading out: back at once, no wait.
  value = 1300;
  frames(1, update);
  EXPECT_EQ(hud->cashState, HCS_FADE_IN);
  EXPECT_LT(alphaOf(hud->cashText), 0.2f);
  framesIn(HCS_FADE_IN);
  EXPECT_EQ(hud->cashState, HCS_COUNTING);
  frames(20, update);
  EXPECT_EQ(textOf(hud->cashText), u"$1,300");
  // Left alone: fades out and falls idle.
  framesIn(HCS_COUNTING);
  framesIn(HCS_FADE_OUT);
  EXPECT_EQ(hud->cashState, HCS_IDLE);
  EXPECT_EQ(alphaOf(hud->cashText), 0.0f);
}

TEST_F(HudTest, TheGasCountdownTurnsOrangeThenRedThenSwellsOut) {
  hud->ShowGasMaskHint(1);
  frames(30, [] {});
  EXPECT_EQ(alphaOf(hud->gasHint), 1.0f);
  hud->UpdateGasTimer(25.0f);
  EXPECT_EQ(textOf(hud->gasCountdown), u"25.0");
  EXPECT_EQ(hud->gasState, 0);
  hud->UpdateGasTimer(19.96f);
  EXPECT_EQ(textOf(hud->gasCountdown), u"20.0");
  EXPECT_EQ(hud->gasState, 1);
  frames(505, [] {});  // 10 s
  EXPECT_NEAR(hud->gasCountdown->GetPropertyComponent(OVP_COLOUR, 1), 0.5f, 1e-4f) << "orange";
  hud->UpdateGasTimer(10.0f);
  EXPECT_EQ(hud->gasState, 2);
  frames(505, [] {});
  EXPECT_NEAR(hud->gasCountdown->GetPropertyComponent(OVP_COLOUR, 1), 0.0f, 1e-4f) << "red";
  hud->UpdateGasTimer(0.0f);
  EXPECT_EQ(hud->gasState, 3);
  EXPECT_EQ(hud->gasCountdown->flags, uint32_t(OVF_BLEND0)) << "centred";
  EXPECT_EQ(hud->gasCountdown->GetPropertyComponent(OVP_POSITION, 0), -3.0f);
  EXPECT_EQ(hud->gasCountdown->GetPropertyComponent(OVP_POSITION, 1), 78.0f);
  frames(105, [] {});  // 2 s
  EXPECT_NEAR(hud->gasCountdown->GetPropertyComponent(OVP_SCALE, 0), 6.0f, 1e-4f);
  EXPECT_EQ(alphaOf(hud->gasCountdown), 0.0f);
  EXPECT_EQ(alphaOf(hud->gasHint), 0.0f);
  hud->UpdateGasTimer(-1.0f);
  EXPECT_EQ(hud->gasState, 3) << "never reset within a HUD's life";
}

TEST_F(HudTest, OnlyTheFirstBossBarShowsAndItsCounterStaysHiddenUntilAsked) {
  DestructableEntity boss("boss");
  boss.maxHealth = 200.0f;
  boss.health = 50.0f;
  hud->ShowBossBar(&boss, "GRELL THE FIRST");
  EXPECT_EQ(textOf(hud->bossName), u"GRELL THE FIRST");
  DestructableEntity other("other");
  hud->ShowBossBar(&other, "SOMEONE ELSE");
  EXPECT_EQ(textOf(hud->bossName), u"GRELL THE FIRST");
  EXPECT_EQ(hud->boss, &boss);
  hud->UpdateBossBar();
  EXPECT_NEAR(hud->bossBar->GetPropertyComponent(OVP_SCALE, 0), HudBarLength(0.25f), 1e-6f);
  EXPECT_NE(hud->bossCounter->flags & OVF_HIDDEN, 0u);
  hud->SetBossBarVisible(1);
  hud->SetBossCounter(12.9f);
  EXPECT_EQ(hud->bossCounter->flags & OVF_HIDDEN, 0u);
  EXPECT_EQ(textOf(hud->bossCounter), u"12");
  hud->SetBossBarVisible(0);
  EXPECT_NE(hud->bossCounter->flags & OVF_HIDDEN, 0u);
  // A boss without maximum health is ignored.
  boss.maxHealth = 0.0f;
  const float before = hud->bossBar->GetPropertyComponent(OVP_SCALE, 0);
  hud->UpdateBossBar();
  EXPECT_EQ(hud->bossBar->GetPropertyComponent(OVP_SCALE, 0), before);
}

TEST_F(HudTest, ActionArrowsExistOnlyOnTheCoverStagesAndAreSafeElsewhere) {
  EXPECT_EQ(hud->arrowSet, nullptr);
  hud->ShowActionArrow(0);  // no arrows on this stage: nothing happens
  hud->HideActionArrows();
  delete hud;
  hud = nullptr;
  overlays.DeleteAllSets();
  CurrentWorldIndex = 19;
  hud = new CHUDManager(&overlays);
  ASSERT_NE(hud->arrowSet, nullptr);
  hud->ShowActionArrow(1);
  frames(30, [] {});
  EXPECT_EQ(alphaOf(hud->arrowRight), 1.0f);
  EXPECT_EQ(alphaOf(hud->arrowLeft), 0.0f);
  hud->HideActionArrows();
  frames(30, [] {});
  EXPECT_EQ(alphaOf(hud->arrowRight), 0.0f);
  EXPECT_EQ(hud->arrowRightShown, 0);
}

TEST_F(HudTest, PickupNoticesShowTheItemInItsSlotThenFadeAfterFiveSeconds) {
  hud->ShowPickup(3, 2);
  frames(60, [&] { hud->Update(); });
  EXPECT_EQ(hud->slotKinds[1], 3);
  EXPECT_EQ(hud->pickupSlots[1]->texture, hud->itemTextures[1]) << "kind 3 shows new_pickup02";
  EXPECT_EQ(alphaOf(hud->pickupSlots[1]), 1.0f);
  EXPECT_EQ(alphaOf(hud->pickupSlots[0]), 0.5f);
  EXPECT_EQ(hud->pickupNotice->texture, hud->emptyClueTexture) << "no clue found yet";
  hud->ShowPickup(1, 0);
  EXPECT_EQ(hud->clueFlag, 1);
  EXPECT_EQ(hud->pickupNotice->texture, hud->clueTexture);
  frames(310, [&] { hud->Update(); });  // 5 s and the 1 s fade
  for (COverlayImage* s : hud->pickupSlots) EXPECT_EQ(alphaOf(s), 0.0f);
  EXPECT_EQ(alphaOf(hud->pickupNotice), 0.0f);
}

TEST_F(HudTest, DoorIconsFollowThePromptAndAFadeOnItsWayIsNeverRestarted) {
  ASSERT_NE(hud->doorKeyText, nullptr);
  CInputEdgeLatch latch;
  const auto prompt = [&](int32_t code) {
    latch.currentCode = code;
    hud->Update();
  };
  // Locked, open, padlocked: the pairs by the door prompt's values 4, 1, 5.
  prompt(CONTEXT_DOOR_LOCKED);
  frames(7, [&] { prompt(CONTEXT_DOOR_LOCKED); });
  EXPECT_GT(alphaOf(hud->doorIcons[1]), 0.0f);
  EXPECT_LT(alphaOf(hud->doorIcons[1]), 1.0f) << "0.3 s to come in";
  frames(10, [&] { prompt(CONTEXT_DOOR_LOCKED); });
  EXPECT_EQ(alphaOf(hud->doorIcons[1]), 1.0f);
  EXPECT_EQ(alphaOf(hud->doorAlphas[1]), 1.0f);
  EXPECT_EQ(alphaOf(hud->doorIcons[0]), 0.0f);
  EXPECT_EQ(alphaOf(hud->doorKeyText), 0.0f) << "a locked door cannot be kicked";
  // From a locked door to one that opens: the two pairs cross-fade.
  frames(5, [&] { prompt(CONTEXT_DOOR_OPEN); });
  const float open = alphaOf(hud->doorIcons[0]), locked = alphaOf(hud->doorIcons[1]);
  EXPECT_GT(open, 0.0f);
  EXPECT_LT(locked, 1.0f);
  // Back to the locked door half way: nothing restarts until a fade has ended.
  frames(1, [&] { prompt(CONTEXT_DOOR_LOCKED); });
  EXPECT_GT(alphaOf(hud->doorIcons[0]), open);
  EXPECT_LT(alphaOf(hud->doorIcons[1]), locked);
  frames(30, [&] { prompt(CONTEXT_DOOR_OPEN); });
  EXPECT_EQ(alphaOf(hud->doorIcons[0]), 1.0f);
  EXPECT_EQ(alphaOf(hud->doorKeyText), 1.0f) << "the key that kicks comes with the open door";
  EXPECT_EQ(textOf(hud->doorKeyText), u"Shift");
  frames(30, [&] { prompt(CONTEXT_NONE); });
  for (int i = 0; i < 3; ++i) EXPECT_EQ(alphaOf(hud->doorIcons[i]), 0.0f) << i;
  EXPECT_EQ(alphaOf(hud->doorKeyText), 0.0f);
  prompt(CONTEXT_DOOR_OTHER);
  frames(20, [&] { prompt(CONTEXT_DOOR_OTHER); });
  EXPECT_EQ(alphaOf(hud->doorIcons[2]), 1.0f) << "padlocked";
}

TEST_F(HudTest, PausingShowsTheDamageCounterAndThePickupSummaryAndGoingOnHidesTheSummary) {
  CurrentAct = 1;
  CurrentStage = 2;
  hud->OnPause(1);
  EXPECT_EQ(hud->cashState, HCS_FADE_IN);
  EXPECT_EQ(hud->pickupKind, 0);
  EXPECT_EQ(hud->pickupNotice->texture, hud->emptyClueTexture) << "no clue yet";
  frames(60, [] {});
  EXPECT_EQ(alphaOf(hud->cashText), 1.0f);
  for (COverlayImage* s : hud->pickupSlots) EXPECT_EQ(alphaOf(s), 1.0f);
  EXPECT_EQ(alphaOf(hud->pickupNotice), 1.0f);
  hud->OnPause(0);
  EXPECT_EQ(hud->pickupKind, 1);
  frames(60, [] {});
  for (COverlayImage* s : hud->pickupSlots) EXPECT_EQ(alphaOf(s), 0.0f);
  // The target range (51) shows neither.
  delete hud;
  overlays.DeleteAllSets();
  CurrentWorldIndex = 51;
  hud = new CHUDManager(&overlays);
  hud->OnPause(1);
  EXPECT_EQ(hud->cashState, HCS_IDLE);
  EXPECT_EQ(hud->pickupKind, 0);
  frames(60, [] {});
  EXPECT_EQ(alphaOf(hud->cashText), 0.0f);
  for (COverlayImage* s : hud->pickupSlots) EXPECT_EQ(alphaOf(s), 0.0f);
}

}  // namespace

// The stage's side of the HUD: the level's action mode names its boss by the
// boss's kind, and the link the code below the HUD calls reaches the running
// stage's HUD and overlays (and does nothing without them).
#include <gtest/gtest.h>

#include <string>

#include "game/ai/bossai.h"
#include "game/characters/characterentity.h"
#include "game/hud/hudmanager.h"
#include "game/hud/scopeoverlays.h"
#include "game/overlay/hudlink.h"
#include "game/overlay/overlayelements.h"
#include "game/overlay/overlayset.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gameresource.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/stage/levelactions.h"
#include "game/stage/stagehud.h"
#include "shell_fixture.h"

namespace {

class HudStageTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    FrameTime = FrameTimeUnscaled = 0.02f;
    CurrentWorldIndex = 1;
    InstallStageHud();
    resources = new GameResourceManager;
    TheHUD = new CHUDManager(&overlays);
  }
  void TearDown() override {
    delete TheSubtitles;
    delete TheHUD;
    overlays.DeleteAllSets();
    delete resources;
    TheGameOptions = nullptr;
    ShellTest::TearDown();
  }
  GameResourceManager* resources = nullptr;
  COverlayManager overlays;
};

TEST_F(HudStageTest, TheBossBarNamesTheBossByItsKind) {
  struct Case {
    int32_t kind;
    const char16_t* name;
  } cases[] = {{13, u"GRELL"}, {15, u"BORSK"}, {16, u"TAMSK"}, {17, u"CASTREL"}, {14, u"???"}, {3, u"???"}};
  for (const Case& c : cases) {
    delete TheHUD;
    overlays.DeleteAllSets();
    TheHUD = new CHUDManager(&overlays);
    CharacterEntity boss("boss", c.kind);
    ShowStageBossBar(&boss);
    EXPECT_EQ(std::u16string(TheHUD->bossName->text), c.name) << c.kind;
    EXPECT_EQ(TheHUD->boss, &boss);
    TheHUD->boss = nullptr;
  }
}

TEST_F(HudStageTest, TheLinkReachesTheRunningHudAndDoesNothingWithoutIt) {
  GameOptions options;
  options.subtitles = 1;
  TheGameOptions = &options;
  TheSubtitles = new CSubtitleManager(&overlays);
  ASSERT_NE(TheHudLink.showBossBar, nullptr);
  TheHudLink.setBossBarVisible(1);
  TheHudLink.setBossCounter(7.0f);
  EXPECT_EQ(std::u16string(TheHUD->bossCounter->text), u"7");
  EXPECT_EQ(TheHUD->bossCounter->flags & OVF_HIDDEN, 0u);
  TheHudLink.showSubtitleById("STR_BT009", 0);
  EXPECT_EQ(TheSubtitles->shown, 1);
  TheHudLink.clearSubtitle();
  EXPECT_EQ(TheSubtitles->shown, 0);
  TheHudLink.hide(0.0f);
  overlays.Update();
  EXPECT_FALSE(TheHUD->hudSet->IsShown());
  TheHudLink.show(0.0f);
  EXPECT_TRUE(TheHUD->hudSet->IsShown());
  // A boss's scripted fight shows the partner's health set.
  ASSERT_NE(TheBossStage(), nullptr);
  EXPECT_EQ(TheHUD->buddyShown, 0);
  BossShowBuddyHealth();
  EXPECT_EQ(TheHUD->buddyShown, 1);
  // No stage: every entry goes on without one.
  CHUDManager* hud = TheHUD;
  CSubtitleManager* subtitles = TheSubtitles;
  TheHUD = nullptr;
  TheSubtitles = nullptr;
  TheHudLink.setBossCounter(9.0f);
  TheHudLink.showActionArrow(0);
  TheHudLink.showSubtitleById("STR_BT009", 0);
  TheHudLink.setScopeAlpha(1.0f);
  TheHudLink.updateAmmo();
  BossShowBuddyHealth();
  EXPECT_EQ(std::u16string(hud->bossCounter->text), u"7");
  TheHUD = hud;
  TheSubtitles = subtitles;
}

// Either hero's death fades the HUD out over half a second: the partner's as
// well as the controlled hero's.
TEST_F(HudStageTest, ThePartnersDeathFadesTheHudOut) {
  InstallHeroLinks();
  ASSERT_NE(TheHeroDeathWatcher(), nullptr);
  TheHudLink.show(0.0f);
  overlays.Update();
  ASSERT_TRUE(TheHUD->hudSet->IsShown());
  TheHeroDeathWatcher()->HeroDied(nullptr, false);
  for (int i = 0; i < 40; ++i) overlays.Update();
  EXPECT_FALSE(TheHUD->hudSet->IsShown());
  SetHeroDeathWatcher(nullptr);
}

}  // namespace

// The stage's side of the HUD: the level's action mode names its boss by the
// boss's kind, and what the heroes and the stage's own code ask of the HUD
// reaches the running stage's HUD and overlays (and does nothing without them).
#include <gtest/gtest.h>

#include <string>

#include "game/ai/bossai.h"
#include "game/characters/characterentity.h"
#include "game/hud/hudmanager.h"
#include "game/hud/scopeoverlays.h"
#include "game/characters/player.h"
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

TEST_F(HudStageTest, TheStageReachesTheRunningHudAndDoesNothingWithoutIt) {
  GameOptions options;
  options.subtitles = 1;
  TheGameOptions = &options;
  TheSubtitles = new CSubtitleManager(&overlays);
  SetStageOverlaysShown(0.0f, true);
  EXPECT_TRUE(TheSubtitles->set->IsShown());
  SetStageOverlaysShown(0.0f, false);
  EXPECT_FALSE(TheSubtitles->set->IsShown());
  SetStageHudShown(0.0f, false);
  overlays.Update();
  EXPECT_FALSE(TheHUD->hudSet->IsShown());
  SetStageHudShown(0.0f, true);
  EXPECT_TRUE(TheHUD->hudSet->IsShown());
  // A hit on the partner shows his health set.
  ASSERT_NE(TheHeroDisplay(), nullptr);
  EXPECT_EQ(TheHUD->buddyShown, 0);
  TheHeroDisplay()->ShowBuddyHealth();
  EXPECT_EQ(TheHUD->buddyShown, 1);
  TheHUD->buddyShown = 0;
  // A boss's scripted fight shows the partner's health set.
  EXPECT_EQ(TheHUD->buddyShown, 0);
  BossShowBuddyHealth();
  EXPECT_EQ(TheHUD->buddyShown, 1);
  // No stage: every entry goes on without one.
  CHUDManager* hud = TheHUD;
  CSubtitleManager* subtitles = TheSubtitles;
  TheHUD = nullptr;
  TheSubtitles = nullptr;
  SetStageHudShown(0.0f, false);
  SetStageOverlaysShown(0.0f, true);
  SetStageScopeAlpha(1.0f);
  SetStageGoggleAlpha(1.0f);
  TheHeroDisplay()->ShowBuddyHealth();
  BossShowBuddyHealth();
  EXPECT_TRUE(hud->hudSet->IsShown());
  EXPECT_EQ(hud->buddyShown, 1) << "only the boss's call above";
  TheHUD = hud;
  TheSubtitles = subtitles;
}

// Either hero's death fades the HUD out over half a second: the partner's as
// well as the controlled hero's.
TEST_F(HudStageTest, ThePartnersDeathFadesTheHudOut) {
  InstallHeroLinks();
  ASSERT_NE(TheHeroDeathWatcher(), nullptr);
  SetStageHudShown(0.0f, true);
  overlays.Update();
  ASSERT_TRUE(TheHUD->hudSet->IsShown());
  TheHeroDeathWatcher()->HeroDied(nullptr, false);
  for (int i = 0; i < 40; ++i) overlays.Update();
  EXPECT_FALSE(TheHUD->hudSet->IsShown());
  SetHeroDeathWatcher(nullptr);
}

}  // namespace

// A controlled hero without a model, for the tests of his special modes: the
// hooks the hero installs are put back afterwards, the pad starts released,
// frames are 1/60 s and a settings object exists.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "game/characters/herocover.h"
#include "game/characters/player.h"
#include "game/characters/sniper.h"
#include "game/characters/weaponfiring.h"
#include "game/characters/weaponsystem.h"
#include "game/characters/weapontables.h"
#include "game/shell/control.h"
#include "game/shell/gamesettings.h"
#include "game/shell/listener.h"
#include "game/tovenar/tovenar.h"
#include "shell_fixture.h"

namespace herotest {

// The action-point mode and the HUD as a hero test sets them: plain answers,
// by default those of a world without either.
struct StubHeroActionMode final : HeroActionMode {
  int32_t kind = 0;
  bool poppedOut = false;
  int32_t popState = 5;
  bool standing = true;
  bool Active() override { return kind != 0; }
  int32_t Kind() override { return kind; }
  bool HeroPoppedOut() override { return poppedOut; }
  int32_t PopState() override { return popState; }
  bool StandingCover() override { return standing; }
  void Activate(int32_t) override {}
  void HeroUpdate(PlayerEntity*) override {}
  bool LeaderPathGroup(WorldSectorBaseBase**) override { return false; }
};
struct StubHeroDisplay final : HeroDisplay {
  bool displayUp = true;
  bool promptShown = true;
  bool cameraHeld = false;
  void UpdateHud(PlayerEntity*) override {}
  bool WeaponDisplayUp() override { return displayUp; }
  bool SwapPromptShown() override { return promptShown; }
  void RefreshWeapon() override {}
  void AnimateWeaponIcons() override {}
  void UpdateWeaponDisplay() override {}
  bool CameraHeld() override { return cameraHeld; }
  void ShowBuddyHealth() override {}
  void SetScopeAlpha(float alpha) override { scopeAlphas.push_back(alpha); }
  void SetGoggleAlpha(float) override {}
  void ShowActionArrow(int32_t side) override { arrows.push_back(side); }
  void HideActionArrows() override { arrows.push_back(-1); }
  std::vector<float> scopeAlphas;
  std::vector<int32_t> arrows;  // -1: the arrows went
};

class HeroModeTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    coverSettings = TheActionModeSettings;
    TheActionModeSettings = ActionModeSettings{};
    listener = TheHeroListener();
    heroActionMode = TheHeroActionMode();
    heroDisplay = TheHeroDisplay();
    LinkHeroes();
    ResetWeaponTables();
    TexpInstallGameExports();
    PlayerEntity::heroesInvincible = 0;
    CurrentController = 0;
    clearPad();
    FrameTime = 1.0f / 60.0f;
    FrameFactor = 1.0f;
    settings = TheGameSettings;
    if (TheGameSettings == nullptr) TheGameSettings = &ownSettings;
    h = new PlayerEntity("dresko", CK_DRESKO);
    PlayerEntity::heroes[0] = h;
    PlayerEntity::controlledHero = 0;
  }
  void TearDown() override {
    if (PlayerEntity::heroes[0] == h) PlayerEntity::heroes[0] = nullptr;
    delete h;
    SetHeroListener(listener);
    TheWeaponSystem.Shutdown();
    TheGameSettings = settings;
    TheActionModeSettings = coverSettings;
    SetHeroActionMode(heroActionMode);
    SetHeroDisplay(heroDisplay);
    clearPad();
    ShellTest::TearDown();
  }
  static void clearPad() {
    Controller& c = Controllers[0];
    for (ControllerChannel& ch : c.channels) ch.held = ch.pressed = ch.lockOut = 0;
    c.left = ControllerStick{};
    c.right = ControllerStick{};
  }

  PlayerEntity* h = nullptr;
  ActionModeSettings coverSettings;
  HeroListener* listener = nullptr;
  HeroActionMode* heroActionMode = nullptr;
  HeroDisplay* heroDisplay = nullptr;
  // Handed to the hero by the tests that need them.
  StubHeroActionMode actionMode;
  StubHeroDisplay display;
  GameSettings* settings = nullptr;
  GameSettings ownSettings;
};

}  // namespace herotest

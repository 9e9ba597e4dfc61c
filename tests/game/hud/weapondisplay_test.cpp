// The HUD's weapon display with a hero and his weapons: the ammunition and
// grenade texts (and the cheats that make them endless), the swap's slide,
// the small icon of a long gun within reach, taking it, and the refresh.
#include <gtest/gtest.h>

#include <string>

#include "game/characters/player.h"
#include "game/characters/weaponsystem.h"
#include "game/characters/weapontables.h"
#include "game/hud/hudmanager.h"
#include "game/hud/targetrange.h"
#include "game/overlay/overlayelements.h"
#include "game/overlay/overlayset.h"
#include "game/shell/gameresource.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestats.h"
#include "shell_fixture.h"

namespace {

constexpr int kCheatWord = 76;

class WeaponDisplayTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    FrameTime = FrameTimeUnscaled = 0.02f;
    CurrentWorldIndex = 1;
    resources = new GameResourceManager;
    hud = new CHUDManager(&overlays);
    hero = new PlayerEntity("dresko", 3);
    PlayerEntity::heroes[0] = hero;
    PlayerEntity::controlledHero = 0;
    pistol = weapon(0, 12, 60);
    shotgun = weapon(5, 6, 30);
    hero->weaponA = pistol;
    hero->weaponB = shotgun;
    hero->currentWeapon = pistol;
  }
  void TearDown() override {
    GameStatsRecords[2].words[kCheatWord + 1] = 0;
    GameStatsRecords[2].words[kCheatWord + 4] = 0;
    hero->weaponA = hero->weaponB = hero->currentWeapon = nullptr;
    delete hero;
    PlayerEntity::heroes[0] = nullptr;
    for (CWeapon* w : weapons) delete w;
    delete hud;
    overlays.DeleteAllSets();
    delete resources;
    ShellTest::TearDown();
  }
  CWeapon* weapon(int kind, int clip, int rounds) {
    auto* w = new CWeapon;
    w->kind = WeaponKind(kind);
    w->clip = clip;
    w->rounds = rounds;
    w->longGun = kind >= 5 ? 1 : 0;
    weapons.push_back(w);
    return w;
  }
  // Frames of play: the overlays move, then the hero's per-frame calls.
  void frames(int n, CWeapon* nearby = nullptr) {
    for (int i = 0; i < n; ++i) {
      overlays.Update();
      hud->UpdateWeaponIcons(hero);
      hud->UpdateAmmo(hero);
      hud->UpdateWeaponSwitch(nearby);
    }
  }
  float x(const HudIconSlot& s) const { return s.colour->GetPropertyComponent(OVP_POSITION, 0); }
  float y(const HudIconSlot& s) const { return s.colour->GetPropertyComponent(OVP_POSITION, 1); }
  std::u16string ammo() const { return hud->ammoText->text; }

  GameResourceManager* resources = nullptr;
  COverlayManager overlays;
  CHUDManager* hud = nullptr;
  PlayerEntity* hero = nullptr;
  CWeapon *pistol = nullptr, *shotgun = nullptr;
  std::vector<CWeapon*> weapons;
};

TEST_F(WeaponDisplayTest, AmmunitionAndGrenadeTextsAndTheEndlessCheats) {
  struct Case {
    int kind;
    bool cheat;
    const char16_t* text;
  } cases[] = {
      {0, false, u"7/@(I)"},  {1, false, u"7/@(I)"}, {3, false, u"7/@(I)"}, {13, false, u"7/@(I)"},
      {4, false, u"7/23"},    {5, false, u"7/23"},   {10, false, u"7/23"},  {10, true, u"7/@(I)"},
      {13, true, u"7/@(I)"},
  };
  for (const Case& c : cases) {
    GameStatsRecords[2].words[kCheatWord + 4] = c.cheat ? 3 : 2;
    hero->currentWeapon = weapon(c.kind, 7, 30);
    hud->UpdateAmmo(hero);
    EXPECT_EQ(ammo(), c.text) << "kind " << c.kind << (c.cheat ? " with the cheat" : "");
  }
  hud->UpdateGrenades(3);
  EXPECT_EQ(std::u16string(hud->grenadeText->text), u"3");
  GameStatsRecords[2].words[kCheatWord + 1] = 3;
  hud->UpdateGrenades(3);
  EXPECT_EQ(std::u16string(hud->grenadeText->text), u"@(I)");
  GameStatsRecords[2].words[kCheatWord + 1] = 2;  // unlocked but off
  hud->UpdateGrenades(0);
  EXPECT_EQ(std::u16string(hud->grenadeText->text), u"0");
}

TEST_F(WeaponDisplayTest, ASwapSlidesThePistolOffAndTheShotgunIn) {
  frames(1);
  ASSERT_EQ(hud->weaponState, HWS_IDLE);
  EXPECT_EQ(hud->currentWeapon, pistol);
  EXPECT_EQ(hud->otherWeapon, shotgun);
  EXPECT_EQ(hud->mainSlot.colour->texture, hud->iconTextures[0]);
  const float mainX = x(hud->mainSlot), offX = x(hud->incomingSlot);
  EXPECT_FLOAT_EQ(mainX, 208.0f + 5.0f);
  EXPECT_FLOAT_EQ(offX, 384.0f);
  // The hero has drawn the shotgun; the ammunition shows it at once.
  hero->currentWeapon = shotgun;
  hud->AnimateWeaponIcons();
  EXPECT_EQ(hud->weaponState, HWS_SWAP);
  EXPECT_EQ(hud->incomingSlot.colour->texture, hud->iconTextures[5]);
  frames(1);
  EXPECT_EQ(ammo(), u"6/24");
  frames(6);
  EXPECT_GT(x(hud->mainSlot), mainX) << "the pistol slides off first";
  EXPECT_FLOAT_EQ(x(hud->incomingSlot), offX) << "the shotgun waits its 0.15 s";
  frames(10);
  EXPECT_EQ(hud->weaponState, HWS_IDLE);
  EXPECT_EQ(hud->currentWeapon, shotgun);
  EXPECT_EQ(hud->otherWeapon, pistol);
  EXPECT_EQ(hud->mainSlot.colour->texture, hud->iconTextures[5]);
  EXPECT_FLOAT_EQ(x(hud->mainSlot), mainX);
  EXPECT_FLOAT_EQ(x(hud->incomingSlot), offX);
}

TEST_F(WeaponDisplayTest, ALongGunInReachShowsSmallPulsesAndLeavesWithTheHero) {
  frames(1);
  CWeapon* rifle = weapon(10, 30, 90);
  frames(1, rifle);
  EXPECT_EQ(hud->smallIconState, HSI_SLIDE_IN);
  EXPECT_EQ(hud->newWeapon, rifle);
  EXPECT_EQ(hud->smallSlot.colour->texture, hud->iconTextures[10]);
  frames(12, rifle);
  EXPECT_EQ(hud->smallIconState, HSI_SHOWN);
  EXPECT_FLOAT_EQ(x(hud->smallSlot), 230.0f + 5.0f);
  // It pulses while the hero stays near.
  float largest = 0.0f;
  for (int i = 0; i < 40; ++i) {
    frames(1, rifle);
    largest = std::max(largest, hud->smallSlot.colour->GetPropertyComponent(OVP_SCALE, 0));
  }
  EXPECT_NEAR(largest, 0.6f, 0.01f);
  // Walked away: out to the hidden spot, and forgotten there.
  frames(1, nullptr);
  EXPECT_EQ(hud->smallIconState, HSI_SLIDE_OUT);
  frames(30, nullptr);
  EXPECT_EQ(hud->smallIconState, HSI_NONE);
  EXPECT_EQ(hud->newWeapon, nullptr);
  // A pistol, or a long gun of a kind he carries, shows nothing.
  frames(20, weapon(1, 7, 7));
  EXPECT_EQ(hud->smallIconState, HSI_NONE);
  frames(20, weapon(5, 6, 6));
  EXPECT_EQ(hud->smallIconState, HSI_NONE);
  // Nor anything at all in cover.
  hero->controlMode = HCM_ACTION;
  frames(20, rifle);
  EXPECT_EQ(hud->smallIconState, HSI_NONE);
}

TEST_F(WeaponDisplayTest, TakingTheRifleGrowsItIntoTheMainSpotAndTheDroppedGunShowsSmall) {
  frames(1);
  CWeapon* rifle = weapon(10, 30, 90);
  frames(20, rifle);
  ASSERT_EQ(hud->smallIconState, HSI_SHOWN);
  // Holding the pistol, he takes the rifle; the shotgun goes to the ground.
  hero->weaponB = rifle;
  hero->currentWeapon = rifle;
  hud->UpdateWeaponDisplay();
  EXPECT_EQ(hud->weaponState, HWS_NEW);
  frames(30);
  EXPECT_EQ(hud->weaponState, HWS_IDLE);
  EXPECT_EQ(hud->currentWeapon, rifle);
  EXPECT_EQ(hud->otherWeapon, pistol);
  EXPECT_EQ(hud->mainSlot.colour->texture, hud->iconTextures[10]);
  EXPECT_FLOAT_EQ(hud->mainSlot.colour->GetPropertyComponent(OVP_SCALE, 0), 1.0f);
  // The old long gun slides in small at its visible spot.
  EXPECT_EQ(hud->newWeapon, shotgun);
  EXPECT_EQ(hud->smallSlot.colour->texture, hud->iconTextures[5]);
  frames(15, shotgun);
  EXPECT_FLOAT_EQ(x(hud->smallSlot), 230.0f + 5.0f);
  EXPECT_FLOAT_EQ(y(hud->smallSlot), 106.0f - 5.0f);
  // A refresh puts everything in its place at once.
  hud->RefreshWeapon();
  EXPECT_EQ(hud->weaponState, HWS_IDLE);
  EXPECT_EQ(hud->smallIconState, HSI_NONE);
  EXPECT_EQ(hud->newWeapon, nullptr);
  EXPECT_FLOAT_EQ(x(hud->smallSlot), 384.0f + 16.0f);
  EXPECT_FLOAT_EQ(hud->smallSlot.colour->GetPropertyComponent(OVP_SCALE, 0), 0.5f);
  EXPECT_FLOAT_EQ(hud->smallSlot.colour->GetPropertyComponent(OVP_COLOUR, 3), 0.75f);
}

// The range's reset with the long gun in hand: the pistol is in the hand at
// once, drawn, and no swap is left running (one would holster the pistol at
// its holster event with nothing left to draw).
TEST_F(WeaponDisplayTest, TheRangesResetPutsTheDrawnPistolInTheHandOfAHeroHoldingTheLongGun) {
  for (bool longGunInHand : {true, false}) {
    CWeapon* longGun = weapon(5, 6, 30);
    weapons.pop_back();  // the reset deletes it
    hero->weaponB = longGun;
    hero->currentWeapon = longGunInHand ? longGun : pistol;
    pistol->holstered = longGunInHand ? 1 : 0;
    pistol->clip = 3;
    hero->ammoReserve[0] = 40;
    RangeResetToSidearm(hero);
    EXPECT_EQ(hero->weaponB, nullptr);
    EXPECT_EQ(hero->currentWeapon, pistol);
    EXPECT_EQ(pistol->holstered, 0) << longGunInHand;
    EXPECT_EQ(hero->holstered, 0) << longGunInHand;
    EXPECT_EQ(hero->swapping, 0);
    EXPECT_EQ(pistol->clip, WeaponStatsTable[0].ClipSize);
    EXPECT_EQ(hero->ammoReserve[0], 0);
    // A holster event still on its way finds the pistol in hand and nothing to draw.
    hero->OnHolsterEvent();
    hero->OnDrawEvent();
    EXPECT_EQ(hero->currentWeapon, pistol);
  }
}

}  // namespace

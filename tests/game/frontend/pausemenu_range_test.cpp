// The target range's pages of the pause menu: the challenge list's links and
// locked items, its medals, the intro's previous score, and the cheat the
// outro grants once.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/characters/player.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/targetrange.h"
#include "game/frontend/frontend.h"
#include "game/frontend/pausemenu.h"
#include "game/overlay/overlayelements.h"
#include "game/overlay/overlaymenu.h"
#include "game/overlay/overlayset.h"
#include "game/shell/control.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestats.h"
#include "tests/game/shell/shell_fixture.h"

namespace {

// Exercises the target range pages of PauseMenu by writing challenge grades into the game totals,
// building a page, and reading back its items, labels, medal images and texts. Setup starts a
// game, creates an owning GameState with an overlay manager, and points the global TheTargetRange
// at the fixture's own range. Grades are set before a page is built from them. Input arrives in
// two ways: Move holds a controller channel and updates the list's menu, while other tests call
// the static page handlers with a button number.
class RangePages : public shelltest::GameObjectsTest {
 protected:
  void SetUp() override {
    // A fatal failure inside a helper only leaves that helper, so the wrapper is what makes this
    // setup stop too.
    ASSERT_NO_FATAL_FAILURE(GameObjectsTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(startGame());
    // The totals sit behind a static accessor and can outlive a test, so the 13 grades and the
    // cheat word are zeroed here and again in teardown.
    for (int c = 0; c < 13; ++c) grade(c) = 0;
    totals().words[GSW_CHEATS + 2] = 0;
    GameStateRequest r{};
    r.stateId = GAMESTATE_MAINGAME;
    owner_ = std::make_unique<GameState>(&r, "range pages");
    owner_->overlayManager = new COverlayManager;
    TheTargetRange = &range_;
  }
  void TearDown() override {
    // The menu was built on a raw pointer to the owner, so it goes first. The null check covers a
    // setup that stopped before the owner was made, since gtest runs teardown even then.
    menu_.reset();
    if (owner_ != nullptr) {
      delete owner_->overlayManager;
      owner_->overlayManager = nullptr;
    }
    owner_.reset();
    TheTargetRange = nullptr;
    for (int c = 0; c < 13; ++c) grade(c) = 0;
    totals().words[GSW_CHEATS + 2] = 0;
    GameObjectsTest::TearDown();
  }
  static GameStats& totals() { return GameTotalsRecord(); }
  // Returns a reference, so tests can assign through it. Challenges run from 0 to 12, and
  // challenge c is list item c + 1, because item 0 is the training and item 14 is quit.
  static int32_t& grade(int c) { return totals().words[GSW_CHALLENGES + c]; }
  PauseMenu& Open() {
    menu_ = std::make_unique<PauseMenu>(owner_.get(), 51);
    menu_->OpenTargetRangeMenu();
    return *menu_;
  }
  // One move of the challenge list's highlight (0 left, 1 right, 2 up, 3 down);
  // the index of the item highlighted after it.
  int Move(int direction) {
    MenuPage* page = menu_->challengePage;
    COverlayMenu* m = page->menu;
    // Both timers are preset so that one Update acts on the held direction at once, letting calls
    // follow each other without simulated time.
    m->inputDelay = 0.0f;
    m->navTimer = 10.0f;
    Controller& c = Controllers[CurrentController & 3];
    for (int d = 0; d < 4; ++d) c.channels[d].held = d == direction;
    m->Update();
    for (int d = 0; d < 4; ++d) c.channels[d].held = 0;
    // When the highlight has nowhere to go, this is the index it already had.
    return menu_->IndexOf(page, m->current);
  }
  int Select(int item) {
    menu_->challengePage->menu->SelectItem(menu_->challengePage->items[item]);
    return item;
  }
  // The texts of a menu's overlays, in the order they were added.
  static std::vector<std::u16string> Texts(COverlaySet* set) {
    std::vector<std::u16string> out;
    // The ring is circular with the set's own node as its end mark, and following prev gives the
    // order of adding. Overlays that are not text are skipped, so the sizes checked by the tests
    // count texts only.
    for (COverlay* o = set->ring.prev; o != &set->ring; o = o->prev)
      if (auto* t = dynamic_cast<COverlayText*>(o)) out.emplace_back(t->text);
    return out;
  }
  static std::u16string Wide(const char* key) { return FeText(key); }

  TargetRange range_;
  std::unique_ptr<GameState> owner_;
  std::unique_ptr<PauseMenu> menu_;
};

TEST_F(RangePages, WithNothingUnlockedOnlyTrainingAndQuitCanBeChosen) {
  PauseMenu& m = Open();
  MenuPage* page = m.challengePage;
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(m.FrontPage(), page);
  for (int k = 1; k <= 13; ++k) {
    EXPECT_EQ(page->items[k]->selectable, 0) << k;
    EXPECT_EQ(std::u16string(page->labels[k]->text), u"?????") << k;
  }
  // The moves chain, each starting where the last one ended: 0 up to 14, 14 down to 0, then 0 down
  // past items 1 to 13 to 14 again.
  EXPECT_EQ(Move(2), 14) << "up from the training goes to quit";
  EXPECT_EQ(Move(3), 0) << "down from quit goes to the training";
  EXPECT_EQ(Move(3), 14) << "the locked challenges are passed over";
}

TEST_F(RangePages, LeftAndRightKeepTheRowAndTheColumnsWrapAsTheTableSays) {
  // Grade 1 is enough to unlock a challenge, so no locked item is skipped and the table shows the
  // plain layout.
  for (int c = 0; c < 13; ++c) grade(c) = 1;
  Open();
  // Items 0 to 6 are the left column and 7 to 13 the right, so a sideways move changes the index
  // by 7, as from 3 to 10. The right column wraps onto itself, 13 down to 7, while the left one
  // leads to quit, 6 down to 14. With no neighbour on that side the highlight stays, as in {0, 0,
  // 0}.
  struct Case {
    int from, direction, to;
  } cases[] = {
      {3, 1, 10}, {10, 0, 3}, {0, 1, 7}, {7, 0, 0}, {13, 3, 7}, {7, 2, 13},
      {6, 3, 14}, {14, 2, 6}, {6, 1, 13}, {13, 0, 6}, {14, 1, 14}, {0, 0, 0},
  };
  for (const Case& c : cases) {
    Select(c.from);
    EXPECT_EQ(Move(c.direction), c.to) << "from " << c.from << " direction " << c.direction;
  }
}

TEST_F(RangePages, MedalsShowForBronzeAndBetterAndGradeOneIsSelectableWithoutOne) {
  grade(0) = 1;
  grade(4) = 2;
  grade(12) = 5;
  PauseMenu& m = Open();
  EXPECT_EQ(m.challengePage->items[1]->selectable, 1);
  EXPECT_EQ(std::u16string(m.challengePage->labels[1]->text), Wide("STR_TR_MENU_PISTOL1"));
  EXPECT_EQ(m.medalImages[0]->halfWidth, 0.0f) << "grade 1: no medal";
  EXPECT_GT(m.medalImages[4]->halfWidth, 0.0f);
  // Medal images are indexed by challenge but textures by grade: challenge 4 has grade 2, so it
  // shows texture 2.
  EXPECT_EQ(m.medalImages[4]->texture, m.medalTextures[2]);
  EXPECT_EQ(m.medalImages[12]->texture, m.medalTextures[5]);
  EXPECT_EQ(m.medalImages[1]->halfWidth, 0.0f);
  // The intro of a challenge without a medal reads "none" as its previous score.
  m.chosenChallenge = 0;
  m.BuildTargetRangeIntro();
  ASSERT_NE(m.introMenu, nullptr);
  const std::vector<std::u16string> texts = Texts(m.introMenu);
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[2], Wide("STR_CHA_PREV_SCORE") + u" " + Wide("STR_CHA_NONE"));
}

TEST_F(RangePages, ChoosingAChallengeSetsTheRangeAndTheIntroStartsItOnFireOrAccept) {
  grade(2) = 3;
  PauseMenu& m = Open();
  range_.mode = TRS_CHALLENGE_LIST;
  // Set by hand so that the handler clearing it at the end can be seen.
  owner_->paused = 1;
  COverlayMenuItem* item = m.challengePage->items[3];
  PauseMenu::OnChallengePageInput(owner_.get(), &m, OME_BUTTON_DOWN, item, item, 10);
  PauseMenu::OnChallengePageInput(owner_.get(), &m, OME_BUTTON_DOWN, item, item, 19);
  EXPECT_EQ(range_.mode, TRS_CHALLENGE_LIST) << "back and resume do nothing";
  EXPECT_EQ(m.introMenu, nullptr);
  // Button 18 accepts. Item 3 is challenge 2, and the phase starts from 0.
  PauseMenu::OnChallengePageInput(owner_.get(), &m, OME_BUTTON_DOWN, item, item, 18);
  EXPECT_EQ(range_.mode, TRS_CHALLENGE_RUNNING);
  EXPECT_EQ(range_.challenge, 2);
  EXPECT_EQ(range_.challengePhase, 0);
  ASSERT_NE(m.introMenu, nullptr);
  PauseMenu::OnIntroPageInput(owner_.get(), &m, OME_BUTTON_DOWN, nullptr, nullptr, 10);
  EXPECT_EQ(owner_->paused, 1);
  PauseMenu::OnIntroPageInput(owner_.get(), &m, OME_BUTTON_DOWN, nullptr, nullptr, 15);
  EXPECT_EQ(owner_->paused, 0) << "fire starts the challenge";
}

TEST_F(RangePages, TheOutroGrantsTheRangeCheatOnceWhenEveryChallengeIsGold) {
  // Even challenges get 4 and odd ones 5, so a grade above gold must count towards the cheat as
  // well.
  for (int c = 0; c < 13; ++c) grade(c) = c % 2 == 0 ? 4 : 5;
  range_.resultGrade = 4;
  range_.resultPercentage = 93;
  menu_ = std::make_unique<PauseMenu>(owner_.get(), 51);
  menu_->BuildTargetRangeOutro();
  std::vector<std::u16string> texts = Texts(menu_->outroMenu);
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0], Wide("STR_CHA_FINISHED") + u" " + Wide("STR_CHA_GOLD"));
  EXPECT_EQ(texts[1], u"93 " + Wide("STR_CHA_PERCENT"));
  EXPECT_EQ(texts[2], Wide("STR_GAMESTATS_NEW_CHEAT"));
  // This bit stays set for the second outro below, which is why that one has three texts instead
  // of four.
  EXPECT_NE(totals().words[GSW_CHEATS + 2] & 2, 0) << "unlocked";
  // The next outro with the same grades has no notice.
  menu_ = std::make_unique<PauseMenu>(owner_.get(), 51);
  range_.resultGrade = 7;
  menu_->BuildTargetRangeOutro();
  texts = Texts(menu_->outroMenu);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], Wide("STR_CHA_FAILED")) << "a grade outside 2..5 fails";
  EXPECT_EQ(texts[2], Wide("STR_MENU_FIRE_PC"));
}

// Accepting the outro brings the list back and has the HUD show the
// ammunition of the weapon in hand again.
TEST_F(RangePages, TheOutroLeavesForTheListAndTheAmmunitionIsShownAgain) {
  grade(0) = 2;
  range_.resultGrade = 2;
  range_.resultPercentage = 70;
  // Counts the HUD's ammunition updates.
  struct AmmoCounter final : PauseMenuStage {
    int updates = 0;
    void EndStage(GameState*) override {}
    void ShowAmmo() override { ++updates; }
  } stage;
  // The stage is global and the counter is a local, so the earlier stage has to be put back before
  // the test returns.
  PauseMenuStage* saved = ThePauseMenuStage();
  SetPauseMenuStage(&stage);
  menu_ = std::make_unique<PauseMenu>(owner_.get(), 51);
  menu_->BuildTargetRangeOutro();
  PauseMenu::OnOutroPageInput(owner_.get(), menu_.get(), OME_BUTTON_DOWN, nullptr, nullptr, 10);
  EXPECT_EQ(stage.updates, 0) << "back does nothing";
  PauseMenu::OnOutroPageInput(owner_.get(), menu_.get(), OME_BUTTON_DOWN, nullptr, nullptr, 18);
  EXPECT_EQ(stage.updates, 1);
  EXPECT_EQ(menu_->FrontPage(), menu_->challengePage) << "the list is back";
  SetPauseMenuStage(saved);
}

// After a long-gun challenge the outro hands the pistol back straight into
// the hand, whatever the hands were doing: the next pistol challenge must
// start with a drawn pistol, also once the holster and draw events of the
// animation that was playing come in.
TEST_F(RangePages, TheOutroPutsThePistolStraightIntoTheHand) {
  struct Case {
    const char* what;
    bool longGunInHand;
    bool swapRunning;
  };
  const Case cases[] = {
      {"the long gun in hand", true, false},
      {"the long gun in hand, a swap begun", true, true},
      {"the pistol in hand, a swap to the long gun begun", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* hero = new PlayerEntity("dresko", 3);
    PlayerEntity::heroes[0] = hero;
    PlayerEntity::controlledHero = 0;
    auto* pistol = new CWeapon;
    pistol->kind = WeaponKind(0);
    auto* longGun = new CWeapon;
    longGun->kind = WeaponKind(5);
    longGun->longGun = 1;
    // Only the long gun is registered, so the count falls from 1 to 0 when the outro takes it
    // away.
    TheWeaponSystem.weapons.Add(longGun);
    hero->weaponA = pistol;
    hero->weaponB = longGun;
    hero->currentWeapon = c.longGunInHand ? longGun : pistol;
    pistol->holstered = c.longGunInHand ? 1 : 0;
    // A set holstered flag on the hero stands for a swap already under way.
    if (c.swapRunning) hero->holstered = 1;
    range_.resultGrade = 3;
    menu_ = std::make_unique<PauseMenu>(owner_.get(), 51);
    menu_->BuildTargetRangeOutro();
    PauseMenu::OnOutroPageInput(owner_.get(), menu_.get(), OME_BUTTON_DOWN, nullptr, nullptr, 18);
    EXPECT_EQ(hero->weaponB, nullptr) << "the long gun is taken away";
    EXPECT_EQ(TheWeaponSystem.weapons.count, 0) << "and is no longer in play";
    EXPECT_EQ(hero->currentWeapon, pistol);
    EXPECT_EQ(pistol->holstered, 0);
    EXPECT_EQ(hero->holstered, 0);
    EXPECT_FALSE(hero->IsSwappingWeapon());
    hero->OnHolsterEvent();
    hero->OnDrawEvent();
    EXPECT_EQ(hero->currentWeapon, pistol) << "a late holster event leaves the pistol in hand";
    menu_.reset();
    // The hero lets go of the pistol before being deleted, because the pistol is deleted
    // separately.
    hero->weaponA = hero->currentWeapon = nullptr;
    delete hero;
    delete pistol;
    PlayerEntity::heroes[0] = nullptr;
  }
}

}  // namespace

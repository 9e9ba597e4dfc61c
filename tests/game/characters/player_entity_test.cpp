// The hero as a whole: construction and the heroes table, the shared hero
// animation set that outlives the first hero deleted, loading from the level's
// hero block, invincibility, the controller layout, the control step moving
// the hero by the stick, the trigger with its refire delay and bursts through
// the hero's own steps, swaps by the holster and draw events, the reserve cap
// of taken weapons and their marks in the weapons viewer, the crosshair upkeep
// without textures and the flinch from a shot on his body.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "game/audio/speechmanager.h"
#include "game/characters/animset.h"
#include "game/entities/entityshot.h"
#include "game/world/collisionvolume.h"
#include "game/characters/player.h"
#include "game/characters/shotimpact.h"
#include "game/characters/weaponfiring.h"
#include "game/characters/playerweapon_rules.h"
#include "game/characters/weaponsystem.h"
#include "game/characters/weapontables.h"
#include "game/entities/targetentity.h"
#include "game/entities/targetrange.h"
#include "game/overlay/overlayset.h"
#include "game/shell/control.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestats.h"
#include "game/tovenar/texp_classes.h"
#include "game/tovenar/tovenar.h"
#include "game/world/camera.h"
#include "anim_test_support.h"
#include "shell_fixture.h"

namespace {

class HeroTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    LinkHeroes();
    PlayerEntity::heroesInvincible = 0;
    PlayerEntity::controlledHero = 0;
    CurrentController = 0;
    clearPad();
    FrameTime = 1.0f / 60.0f;
    FrameFactor = 1.0f;
    ResetWeaponTables();
    TexpInstallGameExports();  // the level classes' chain of bases
  }
  void TearDown() override {
    for (PlayerEntity* h : made) delete h;
    made.clear();
    TheWeaponSystem.Shutdown();
    GameStatsRecords[2].words[76 + 1] = 0;
    ShellTest::TearDown();
  }
  PlayerEntity* hero(int32_t kind) {
    auto* h = new PlayerEntity(kind == CK_FENWALD ? "fenwald" : "dresko", kind);
    made.push_back(h);
    return h;
  }
  // Dresko in the heroes' table and under the player's control.
  PlayerEntity* controlledDresko() {
    PlayerEntity* h = hero(CK_DRESKO);
    PlayerEntity::heroes[0] = h;
    PlayerEntity::controlledHero = 0;
    return h;
  }
  // The display open with its camera at `eye` looking down -z, and the
  // controlled Dresko standing at the origin.
  PlayerEntity* dreskoBeforeTheCamera(const ZVector& eye) {
    openDisplay();
    const ZVector ahead{eye.x, eye.y, -1000, 1};
    zdSetCameraLookAt(&eye, &ahead, 0.0f);
    zdApplyCamera();
    PlayerEntity* h = controlledDresko();
    h->transform.position = ZVector{0, 0, 0, 1};
    return h;
  }
  static void clearPad() {
    Controller& c = Controllers[0];
    for (ControllerChannel& ch : c.channels) ch.held = ch.pressed = 0;
    c.left = ControllerStick{};
    c.right = ControllerStick{};
  }
  static void fire(bool pressed, bool held) {
    Controllers[0].channels[TheHeroChannels.fire].pressed = pressed;
    Controllers[0].channels[TheHeroChannels.fire].held = held;
  }
  void forget(PlayerEntity* h) {
    for (PlayerEntity*& m : made)
      if (m == h) m = nullptr;
    delete h;
  }

  std::vector<PlayerEntity*> made;
};

TEST_F(HeroTest, ConstructionSetsTheControlledHeroAndTheStartValues) {
  PlayerEntity* f = hero(CK_FENWALD);
  EXPECT_EQ(PlayerEntity::controlledHero, 1);
  PlayerEntity* d = hero(CK_DRESKO);
  EXPECT_EQ(PlayerEntity::controlledHero, 0);
  for (PlayerEntity* h : {f, d}) {
    EXPECT_TRUE(h->kindFlags & EKF_PLAYER);
    EXPECT_EQ(h->teleportState, 3);
    EXPECT_EQ(h->zoomVoice, -1);
    EXPECT_EQ(h->flinchFrame, -1);
    EXPECT_EQ(h->hitZone, -1);
    EXPECT_EQ(h->eyeHeight, 200.0f);
    EXPECT_EQ(h->eyePoint.y, 200.0f);
    EXPECT_EQ(h->moveDir8, 8);
    EXPECT_EQ(h->breatheAnim, 39);
    EXPECT_EQ(h->markerBlend, 1.0f);
    EXPECT_EQ(h->crosshairEnabled, 1);
    EXPECT_EQ(h->aimAngles[0], 1.0f);
    EXPECT_EQ(h->aimAngles[1], -1.0f);
    EXPECT_NEAR(std::sqrt(h->throwDir.y * h->throwDir.y + h->throwDir.z * h->throwDir.z), 1.0f, 1e-6f);
    EXPECT_LT(h->throwDir.z, 0.0f);
    ASSERT_NE(h->crosshair.crosshairSet, nullptr);
    EXPECT_EQ(h->crosshairShown, 0);
    EXPECT_EQ(h->crosshair.crosshairSet->root->GetPropertyComponent(OVP_COLOUR, 3), 0.0f);
  }
  // The sets belong to no manager here.
  for (PlayerEntity* h : {f, d}) delete h->crosshair.crosshairSet;
}

// The controlled hero's death stops him, plays his death and marks the
// story's totals: a run in which a hero died does not earn the flawless-run
// cheat.
TEST_F(HeroTest, AHerosDeathKeepsTheFlawlessRunCheatLocked) {
  PlayerEntity* h = controlledDresko();
  GameStatsRecords[2].words[86] = 0;
  h->velocity = ZVector{3, 0, 4, 1};
  h->Destroy();
  EXPECT_EQ(h->moveState, HMS_DEAD);
  EXPECT_EQ(h->GetSpeed(), 0.0f);
  EXPECT_NE(GameStatsRecords[2].words[86] & 0xFF, 0);
  GameStatsRecords[2].words[86] = 0;
  delete h->crosshair.crosshairSet;
}

// Shots reach the heroes: a hit hero's pain meter takes the whole damage (the
// grunt follows from it), the weapon is shot out of an enemy's hand only while
// the controlled hero holds no lock, and shots passing a hero whiz by his own
// cooldown (others have none).
TEST_F(HeroTest, ShotsReachTheHeroesPainMeterLockAndWhiz) {
  PlayerEntity* h = hero(CK_DRESKO);
  PlayerEntity* partner = hero(CK_FENWALD);
  PlayerEntity::heroes[0] = h;
  PlayerEntity::heroes[1] = partner;
  PlayerEntity::controlledHero = 0;
  AddHeroPain(partner, 25.0f);
  AddHeroPain(h, 10.0f);
  AddHeroPain(h, 5.0f);
  EXPECT_FLOAT_EQ(h->painDamage, 15.0f);
  EXPECT_FLOAT_EQ(partner->painDamage, 25.0f);
  for (const int32_t held : {0, 1}) {
    h->lockOnHeld = held;
    partner->lockOnHeld = 1 - held;
    EXPECT_EQ(ControlledHeroHoldsLockOn(), held == 1) << "the controlled hero's lock";
  }
  EXPECT_EQ(HeroWhizCooldown(h), &h->whizCooldown);
  EXPECT_EQ(HeroWhizCooldown(partner), &partner->whizCooldown);
  CharacterEntity other("enemy", CK_RUSSIAN_LIGHT);
  EXPECT_EQ(HeroWhizCooldown(&other), nullptr);
  delete h->crosshair.crosshairSet;
  delete partner->crosshair.crosshairSet;
}

TEST_F(HeroTest, DeletingOneHeroKeepsThePartnerAndTheSharedAnimationSet) {
  PlayerEntity* f = hero(CK_FENWALD);
  PlayerEntity* d = hero(CK_DRESKO);
  PlayerEntity::heroes[0] = d;
  PlayerEntity::heroes[1] = f;
  ASSERT_NE(d->animSet, nullptr);
  EXPECT_EQ(f->animSet, d->animSet);
  EXPECT_EQ(CAnimSet::SharedUsers(ANIMSET_HERO), 2);
  CAnimSet* set = d->animSet;
  delete f->crosshair.crosshairSet;
  forget(f);
  // The partner stays in the table and its animation set stays alive.
  EXPECT_EQ(PlayerEntity::heroes[0], d);
  EXPECT_EQ(PlayerEntity::heroes[1], nullptr);
  EXPECT_EQ(CAnimSet::SharedUsers(ANIMSET_HERO), 1);
  EXPECT_EQ(CAnimSet::PeekShared(ANIMSET_HERO), set);
  delete d->crosshair.crosshairSet;
  forget(d);
  EXPECT_EQ(CAnimSet::SharedUsers(ANIMSET_HERO), 0);
  EXPECT_EQ(PlayerEntity::heroes[0], nullptr);
}

TEST_F(HeroTest, LoadingTakesTheHeroBlock) {
  struct Row {
    int32_t kind, type, control;
    int16_t grenades;
    bool cheat;
    int32_t controlled;
    uint8_t aiDriven;
    int32_t grenadesAfter;
  };
  const Row rows[] = {
      {CK_DRESKO, 0, 0, 3, false, 0, 0, 3},
      {CK_FENWALD, 1, 0, 2, false, 1, 0, 2},
      {CK_FENWALD, 1, 1, 2, false, 0, 1, 2},  // AI-driven: control stays where it was
      {CK_DRESKO, 0, 0, 1, true, 0, 0, 10},   // cheat word 1: ten grenades
  };
  for (const Row& r : rows) {
    PlayerEntity::controlledHero = 0;
    GameStatsRecords[2].words[76 + 1] = r.cheat ? 3 : 0;  // cheat word 1 unlocked and on
    PlayerEntity* h = hero(r.kind);
    PlayerEntity::controlledHero = 0;
    texp_PlayerEntity block;
    block.m_playerType = r.type;
    block.m_playerControl = r.control;
    block.m_numGrenades = r.grenades;
    block.m_health = 100;
    h->m_class = &block;
    h->ammoReserve[2] = 40;
    h->collisionFlags |= CF_PUSHABLE;
    h->OnLoad(nullptr, 0);
    block.m_health = 100;  // a block without a model loads as indestructible
    EXPECT_EQ(PlayerEntity::heroes[r.type], h);
    EXPECT_EQ(PlayerEntity::controlledHero, r.controlled) << r.kind << " " << r.control;
    EXPECT_EQ(h->aiDriven, r.aiDriven);
    EXPECT_EQ((h->collisionFlags & CF_PUSHABLE) != 0, r.aiDriven == 0) << "the partner is not pushed";
    EXPECT_EQ(h->grenades, r.grenadesAfter);
    EXPECT_EQ(h->ammoReserve[2], 0);
    EXPECT_EQ(h->GetExposedShare(), 1.0f);
    EXPECT_EQ(h->aimAngles[0], 0.0f);  // level, whatever the construction left
    // Invincible heroes take no damage.
    PlayerEntity::heroesInvincible = 1;
    h->TakeDamage(50.0f, 0, nullptr);
    EXPECT_EQ(block.m_health, 100);
    PlayerEntity::heroesInvincible = 0;
    h->TakeDamage(50.0f, 0, nullptr);
    EXPECT_EQ(block.m_health, 50);
    h->m_class = nullptr;
    delete h->crosshair.crosshairSet;
    forget(h);
  }
}

// The armour overlay is the model of the hero's own kind, and only while he
// has armour; a package without the model draws none.
TEST_F(HeroTest, TheArmourOverlayIsTheOwnKindsModelWhileTheHeroHasArmour) {
  alignas(16) static char dresko[64], fenwald[64];
  auto* d = reinterpret_cast<ZActor*>(dresko);
  auto* f = reinterpret_cast<ZActor*>(fenwald);
  struct Row {
    int32_t kind;
    int16_t armour;
    bool models;
    ZActor* shown;
  };
  const Row rows[] = {
      {CK_DRESKO, 100, true, d}, {CK_FENWALD, 1, true, f},    {CK_DRESKO, 0, true, nullptr},
      {CK_FENWALD, -5, true, nullptr}, {CK_DRESKO, 50, false, nullptr},
  };
  for (const Row& r : rows) {
    PlayerEntity* h = hero(r.kind);
    texp_PlayerEntity block;
    block.m_armour = r.armour;
    h->m_class = &block;
    h->armourModelDresko = r.models ? d : nullptr;
    h->armourModelFenwald = r.models ? f : nullptr;
    EXPECT_EQ(h->ArmourOverlay(), r.shown) << r.kind << " armour " << r.armour;
    // Without a model instance there is nothing to draw the overlay on.
    h->DrawArmour();
    h->m_class = nullptr;
    h->armourModelDresko = h->armourModelFenwald = nullptr;
    delete h->crosshair.crosshairSet;
    forget(h);
  }
}

// The range's targets as the hero's lock-on sees them: while a challenge runs
// and the range allows it, a standing target ahead near the crosshair (or
// first on the last fire ray) in reach is taken, the first of two; targets going down, hidden or leaving, behind him, out of
// reach or off the crosshair are not. A held lock on one is dropped when it
// goes down.
struct LockRange : TargetRange {
  std::vector<TargetEntity*> targets;
  int32_t LockOnTargets(TargetEntity** out, int32_t capacity) const override {
    int32_t n = 0;
    for (TargetEntity* t : targets)
      if (n < capacity) out[n++] = t;
    return n;
  }
};

TEST_F(HeroTest, TheRangesTargetsArePickedAndDroppedByTheirRules) {
  const ZVector eye{0, 200, 300, 1};
  PlayerEntity* h = dreskoBeforeTheCamera(eye);
  h->aimDir = ZVector{0, 0, -1, 0};
  h->crosshairScreen[0] = h->crosshairScreen[1] = 0.0f;
  TargetEntity near("near"), far("far");
  LockRange range;
  range.mode = TRS_CHALLENGE_RUNNING;
  TargetRange* kept = TheTargetRange;
  TheTargetRange = &range;
  struct Row {
    const char* what;
    int32_t state;
    ZVector at;
    bool firstOnRay, allowed, challenge, second;
    int32_t stopAtFirst;
    TargetEntity* taken;
  };
  // Boards stand 240 high: their point is 120 below the origin, near the hero's head.
  const Row rows[] = {
      {"standing ahead", TargetEntity::WAITING, {0, 240, -500, 1}, false, true, true, false, 1, &near},
      {"moving ahead", TargetEntity::MOVING, {0, 240, -500, 1}, false, true, true, false, 1, &near},
      {"going down", 4, {0, 240, -500, 1}, false, true, true, false, 1, nullptr},
      {"falling", 5, {0, 240, -500, 1}, false, true, true, false, 1, nullptr},
      {"hidden", TargetEntity::HIDDEN, {0, 240, -500, 1}, false, true, true, false, 1, nullptr},
      {"leaving", TargetEntity::EXIT_DELAY, {0, 240, -500, 1}, false, true, true, false, 1, nullptr},
      {"behind him", TargetEntity::WAITING, {0, 240, 500, 1}, true, true, true, false, 1, nullptr},
      {"out of reach", TargetEntity::WAITING, {0, 240, -6000, 1}, true, true, true, false, 1, nullptr},
      {"off the crosshair", TargetEntity::WAITING, {1500, 240, -500, 1}, false, true, true, false, 1, nullptr},
      {"off the crosshair, first on the ray", TargetEntity::WAITING, {1500, 240, -500, 1}, true, true, true, false, 1,
       &near},
      {"the range does not allow it", TargetEntity::WAITING, {0, 240, -500, 1}, false, false, true, false, 1, nullptr},
      {"no challenge running", TargetEntity::WAITING, {0, 240, -500, 1}, false, true, false, false, 1, nullptr},
      {"the first of two", TargetEntity::WAITING, {0, 240, -500, 1}, false, true, true, true, 1, &near},
      // Searching on, the target taken admits only itself: the nearer second stays out.
      {"the first of two, searching on", TargetEntity::WAITING, {0, 240, -500, 1}, false, true, true, true, 0, &near},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    near.state = r.state;
    near.transform.position = r.at;
    far.state = TargetEntity::WAITING;
    far.transform.position = ZVector{20, 240, -300, 1};  // nearer, listed second
    range.targets = r.second ? std::vector<TargetEntity*>{&near, &far} : std::vector<TargetEntity*>{&near};
    range.lockOnAllowed = r.allowed ? 1 : 0;
    range.mode = r.challenge ? TRS_CHALLENGE_RUNNING : TRS_TRAINING;
    h->lastFireRayHit = r.firstOnRay ? &near : nullptr;
    h->lockOnTarget = nullptr;
    h->lockOnHeld = h->lockOnCandidate = 0;
    const int32_t found = h->FindLockOnTarget(r.stopAtFirst);
    EXPECT_EQ(h->lockOnTarget, r.taken);
    EXPECT_EQ(found, r.stopAtFirst && r.taken != nullptr ? 1 : 0);
  }
  // A held lock: kept while the board stands, dropped when it goes down.
  for (const int32_t state : {int32_t(TargetEntity::WAITING), 4, 5}) {
    SCOPED_TRACE(state);
    near.state = state;
    near.transform.position = ZVector{0, 240, -500, 1};
    range.targets = {&near};
    range.lockOnAllowed = 1;
    range.mode = TRS_CHALLENGE_RUNNING;
    h->lockOnTarget = &near;
    h->lockOnHeld = 1;
    h->lockOnButtonState = 2;
    WorldRay ray;
    h->ComputeFireRay(&ray);
    const bool dropped = state != TargetEntity::WAITING;
    EXPECT_EQ(h->lockOnTarget, dropped ? nullptr : &near);
    EXPECT_EQ(h->lockOnHeld, dropped ? 0 : 1);
    EXPECT_EQ(h->lockOnButtonState, dropped ? 3 : 2);
  }
  TheTargetRange = kept;
  delete h->crosshair.crosshairSet;
}

TEST_F(HeroTest, ControllerLayoutSetsTheChannels) {
  SetControllerLayout(2);
  EXPECT_EQ(TheHeroChannels.spare[2], 11);
  EXPECT_EQ(TheHeroChannels.fire, 15);
  SetControllerLayout(0);
  EXPECT_EQ(TheHeroChannels.spare[2], 10);
  EXPECT_EQ(TheHeroChannels.action, 8);
  EXPECT_EQ(TheHeroChannels.use, 9);
  EXPECT_EQ(TheHeroChannels.reload, 10);
  EXPECT_EQ(TheHeroChannels.lockOn, 13);
  EXPECT_EQ(TheHeroChannels.grenade, 12);
}

TEST_F(HeroTest, ControlStepWalksAndRunsWithTheStick) {
  PlayerEntity* h = controlledDresko();
  h->moveState = HMS_IDLE;
  // Straight forward, gently: the walk; velocity grows 0.3 of the gap a step.
  Controllers[0].left.y = -0.5f;
  h->ControlStep(1.0f);
  EXPECT_EQ(h->desiredMoveState, HMS_WALK_N);
  EXPECT_EQ(h->moveDir8, 0);
  const float speed1 = std::sqrt(h->desiredVelocity.x * h->desiredVelocity.x + h->desiredVelocity.z * h->desiredVelocity.z);
  EXPECT_NEAR(speed1, 2.5f, 1e-4f);
  EXPECT_NEAR(h->GetSpeed(), 0.75f, 1e-4f);
  for (int i = 0; i < 60; ++i) h->ControlStep(1.0f);
  EXPECT_NEAR(h->GetSpeed(), 2.5f, 1e-3f);
  // Fully forward: the run at 9.5.
  Controllers[0].left.y = -1.0f;
  for (int i = 0; i < 60; ++i) h->ControlStep(1.0f);
  EXPECT_EQ(h->desiredMoveState, HMS_RUN);
  EXPECT_NEAR(h->GetSpeed(), 9.5f, 1e-3f);
  EXPECT_TRUE(h->wasRunning);
  // Let go: no direction, standing, the velocity decays.
  Controllers[0].left.y = 0.0f;
  for (int i = 0; i < 60; ++i) h->ControlStep(1.0f);
  EXPECT_EQ(h->desiredMoveState, HMS_IDLE);
  EXPECT_LT(h->GetSpeed(), 1e-3f);
  // A roll asked for towards back-right chooses no state: the hero stops.
  Controllers[0].left.x = 0.6f;
  Controllers[0].left.y = 0.6f;
  Controllers[0].channels[TheHeroChannels.action].pressed = 1;
  h->ControlStep(1.0f);
  Controllers[0].channels[TheHeroChannels.action].pressed = 0;
  EXPECT_EQ(h->moveDir8, 3);
  EXPECT_EQ(h->rollRequested, 1);
  EXPECT_EQ(h->desiredMoveState, HMS_NONE);
  EXPECT_EQ(h->moveState, HMS_NONE);
  EXPECT_EQ(h->desiredVelocity.x, 0.0f);
  EXPECT_EQ(h->desiredVelocity.z, 0.0f);
  Controllers[0].left.x = 0.0f;
  Controllers[0].left.y = 0.0f;
  // The input lock of a teleport holds the sticks for 60 sixtieths.
  h->inputLockTimer = 60.0f;
  Controllers[0].left.y = -1.0f;
  h->ControlStep(1.0f);
  EXPECT_EQ(h->moveDir8, 8);
  EXPECT_EQ(h->moveStick[1], 0.0f);
  delete h->crosshair.crosshairSet;
}

TEST_F(HeroTest, TriggerRefireDelayAndBurstsThroughTheHero) {
  PlayerEntity* h = controlledDresko();
  // A semi-automatic handgun: one shot per press, never within its FireRate.
  CWeapon* pistol = TheWeaponSystem.CreateWeapon(WK_ENFORCER, h, nullptr, 100);
  ASSERT_NE(pistol, nullptr);
  pistol->clip = 6;
  pistol->automatic = 0;
  h->weaponA = h->currentWeapon = pistol;
  const float rate = StatsOf(WK_ENFORCER)->FireRate;
  ASSERT_GT(rate, 1.0f / 60.0f);
  int shots = 0;
  for (int frame = 0; frame < 120; ++frame) {
    fire(frame % 2 == 0, true);  // a press every other frame
    h->firedThisStep = 0;
    h->UpdateFireButton(1.0f);
    if (h->firedThisStep) {
      ++shots;
      h->StartRefireDelay();  // as the shot of the fire event does
    }
    h->refireTimer = StepRefireTimer(h->refireTimer, 1.0f / 60.0f);
  }
  const int expected = int(2.0f / rate) + 1;
  EXPECT_NEAR(shots, expected, 1) << "fire rate " << rate;
  EXPECT_GT(shots, 1);
  // An automatic weapon held fires a burst of three, then waits for release.
  CWeapon* smg = TheWeaponSystem.CreateWeapon(WK_SMG_9MM, h, nullptr, 200);
  ASSERT_NE(smg, nullptr);
  smg->automatic = 1;
  smg->clip = 30;
  smg->burst = 3;
  h->weaponB = h->currentWeapon = smg;
  h->refireTimer = 0.0f;
  shots = 0;
  fire(true, true);
  for (int frame = 0; frame < 60; ++frame) {
    h->firedThisStep = 0;
    h->refireTimer = 0.0f;  // the delay is not what stops the burst
    h->UpdateFireButton(1.0f);
    if (h->firedThisStep) {
      ++shots;
      CountBurstShot(true, &smg->burst);
    }
    fire(false, true);
  }
  EXPECT_EQ(shots, 3);
  EXPECT_GT(h->gunRaisedTimer, 0.0f);  // the raised-gun animations stay a while
  fire(false, false);
  h->UpdateFireButton(1.0f);
  EXPECT_EQ(smg->burst, 3);
  delete h->crosshair.crosshairSet;
}

// The partner's banter counts what the controlled hero does: a press of a
// semi-automatic weapon counts ten, each shot of an automatic one one; a roll
// counts once; the crouch is recorded.
TEST_F(HeroTest, ShotsRollsAndCrouchingReachThePartnersRemarks) {
  SpeechManager speech;
  TheSpeechManager = &speech;
  PlayerEntity* h = controlledDresko();
  const struct {
    WeaponKind kind;
    uint8_t automatic;
    int32_t counted;
  } shots[] = {{WK_ENFORCER, 0, 10}, {WK_SMG_9MM, 1, 1}};
  for (const auto& c : shots) {
    CWeapon* w = TheWeaponSystem.CreateWeapon(c.kind, h, nullptr, 100);
    ASSERT_NE(w, nullptr);
    w->clip = 10;
    w->automatic = c.automatic;
    w->burst = 3;
    h->currentWeapon = w;
    h->refireTimer = 0.0f;
    speech.shotCount = 0;
    fire(true, true);
    h->UpdateFireButton(1.0f);
    fire(false, false);
    EXPECT_EQ(speech.shotCount, c.counted) << int(c.kind);
  }
  h->currentWeapon = nullptr;
  // Standing still, the action button crouches; while jogging it rolls.
  h->moveState = HMS_IDLE;
  Controllers[0].channels[TheHeroChannels.action].pressed = 1;
  h->ControlStep(1.0f);
  EXPECT_EQ(speech.crouched, 1);
  EXPECT_EQ(speech.rollCount, 0);
  h->crouchCooldown = 0.0f;
  h->ControlStep(1.0f);  // and stands up again
  EXPECT_EQ(speech.crouched, 0);
  Controllers[0].left.y = -0.75f;
  h->ControlStep(1.0f);
  Controllers[0].channels[TheHeroChannels.action].pressed = 0;
  EXPECT_EQ(h->rollRequested, 1);
  EXPECT_EQ(speech.rollCount, 1);
  TheSpeechManager = nullptr;
  delete h->crosshair.crosshairSet;
}

TEST_F(HeroTest, SwapRunsThroughTheHolsterAndDrawEvents) {
  PlayerEntity* h = controlledDresko();
  CWeapon* pistol = TheWeaponSystem.CreateWeapon(WK_PISTOL_9MM, h, nullptr, 30);
  CWeapon* shotgun = TheWeaponSystem.CreateWeapon(WK_SHOTGUN_12GAUGE, h, nullptr, 16);
  ASSERT_TRUE(pistol && shotgun);
  h->weaponA = h->currentWeapon = pistol;
  h->weaponB = shotgun;
  shotgun->holstered = 1;
  EXPECT_EQ(h->SwapWeapon(1), 1);
  EXPECT_EQ(h->holstered, 1);
  EXPECT_EQ(h->currentWeapon, pistol);
  h->OnHolsterEvent();
  EXPECT_TRUE(h->swapping);
  EXPECT_TRUE(h->IsSwappingWeapon());
  EXPECT_FALSE(h->RayCollidable());
  EXPECT_EQ(pistol->holstered, 1);
  EXPECT_EQ(h->holstered, 0);
  h->OnDrawEvent();
  EXPECT_EQ(h->currentWeapon, shotgun);
  EXPECT_EQ(shotgun->holstered, 0);
  EXPECT_FALSE(h->swapping);
  EXPECT_TRUE(h->RayCollidable());
  // No long gun: nothing to swap to.
  h->weaponB = nullptr;
  EXPECT_EQ(h->SwapWeapon(1), 0);
  h->weaponB = shotgun;
  delete h->crosshair.crosshairSet;
}

TEST_F(HeroTest, InActionModeTheHolsterEventTakesTheGripOfTheWeaponToBeDrawn) {
  // Until the draw event the grip is that of the weapon coming into the
  // hand: the lock-on and the enemies' death reactions read it meanwhile.
  struct Case { WeaponKind inHand, toDraw; bool twin; int32_t grip; };
  const Case cases[] = {
      {WK_SNIPER_PSG, WK_ENFORCER, false, 0},     // not the sniper rifle's grip (4)
      {WK_RIFLE_AK, WK_PISTOL_45S, false, 0},     // not the shotgun's grip (1)
      {WK_RIFLE_AK, WK_PISTOL_9MM, true, 5},      // a pair of pistols
      {WK_PISTOL_9MM, WK_SHOTGUN_12GAUGE, false, 1},
      {WK_PISTOL_9MM, WK_SMG_MP5, false, 3},
  };
  for (const Case& c : cases) {
    PlayerEntity* h = controlledDresko();
    h->controlMode = HCM_ACTION;
    CWeapon* inHand = TheWeaponSystem.CreateWeapon(c.inHand, h, nullptr, 30);
    CWeapon* toDraw = TheWeaponSystem.CreateWeapon(c.toDraw, h, nullptr, 30);
    ASSERT_TRUE(inHand && toDraw);
    if (c.twin) toDraw->twin = TheWeaponSystem.CreateWeapon(c.toDraw, nullptr, nullptr, 30);
    const bool pistolInHand = inHand->longGun == 0;
    h->weaponA = pistolInHand ? inHand : toDraw;
    h->weaponB = pistolInHand ? toDraw : inHand;
    h->currentWeapon = inHand;
    h->weaponGripClass = 9;
    h->OnHolsterEvent();
    EXPECT_EQ(h->weaponGripClass, c.grip) << "drawing kind " << c.toDraw;
    h->OnDrawEvent();
    EXPECT_EQ(h->currentWeapon, toDraw);
    EXPECT_EQ(h->weaponGripClass, c.grip) << "drawn kind " << c.toDraw;
    delete h->crosshair.crosshairSet;
  }
}

TEST_F(HeroTest, AShellsWeaponMadeForTheHeroEndsAShellByShellReload) {
  struct Case { WeaponKind kind; bool controlled; uint8_t reloading; };
  const Case cases[] = {
      {WK_SHOTGUN_12GAUGE, true, 0}, {WK_SHOTGUN_SPAZ, true, 0}, {WK_SUPER_SHOTGUN, true, 0},
      {WK_RIFLE_AK, true, 1},          // not a shells weapon
      {WK_SHOTGUN_12GAUGE, false, 1},  // the partner's weapon
  };
  for (const Case& c : cases) {
    PlayerEntity* h = hero(CK_DRESKO);
    PlayerEntity* partner = hero(CK_FENWALD);
    PlayerEntity::heroes[0] = h;
    PlayerEntity::heroes[1] = partner;
    PlayerEntity::controlledHero = 0;
    PlayerEntity* owner = c.controlled ? h : partner;
    owner->shotgunReloading = 1;
    ASSERT_NE(TheWeaponSystem.CreateWeapon(c.kind, owner, nullptr, 8), nullptr);
    EXPECT_EQ(owner->shotgunReloading, c.reloading) << "kind " << c.kind << (c.controlled ? "" : ", partner");
    delete h->crosshair.crosshairSet;
    delete partner->crosshair.crosshairSet;
  }
}

TEST_F(HeroTest, TakenWeaponsAndAmmunitionNeverRaiseAReserveAbove500) {
  PlayerEntity* h = controlledDresko();
  CWeapon* pistol = TheWeaponSystem.CreateWeapon(WK_PISTOL_9MM, h, nullptr, 30);
  ASSERT_NE(pistol, nullptr);
  h->weaponA = h->currentWeapon = pistol;
  CWeapon* rifle = TheWeaponSystem.CreateWeapon(WK_RIFLE_AK, nullptr, nullptr, 300);
  ASSERT_NE(rifle, nullptr);
  h->ammoReserve[rifle->ammoClass] = 350;
  h->EquipWeapon(rifle);
  EXPECT_EQ(h->weaponB, rifle);
  EXPECT_EQ(h->currentWeapon, rifle);
  EXPECT_EQ(rifle->owner, h);
  EXPECT_EQ(h->ammoReserve[rifle->ammoClass], 500);
  EXPECT_EQ(rifle->rounds, 500);
  EXPECT_EQ(pistol->holstered, 1);
  EXPECT_EQ(h->AddAmmo(rifle->ammoClass, 10), 500);
  EXPECT_EQ(h->AddAmmo(7, 10), 0);  // no such class
  delete h->crosshair.crosshairSet;
}

// A weapon the hero takes up (made for an enemy) or the level gives him (made
// for no one) is marked seen, so that the front end's weapons viewer shows
// it; the weapons made for the controlled hero are marked as they are made.
TEST_F(HeroTest, ATakenOrGivenWeaponIsMarkedSeenForTheWeaponsViewer) {
  GameStats& totals = GameStatsRecords[2];
  const int32_t saved = totals.words[74];
  PlayerEntity* h = controlledDresko();
  CharacterEntity enemy("enemy", CK_RUSSIAN_LIGHT);
  const struct {
    const char* what;
    WeaponKind kind;
    CharacterEntity* madeFor;
  } cases[] = {{"taken from an enemy", WK_RIFLE_AK, &enemy}, {"given by the level", WK_SNIPER_PSG, nullptr}};
  CWeapon* pistol = TheWeaponSystem.CreateWeapon(WK_PISTOL_9MM, h, nullptr, 30);
  ASSERT_NE(pistol, nullptr);
  for (const auto& c : cases) {
    totals.words[74] = 1 << WK_PISTOL_9MM;
    h->weaponA = h->currentWeapon = pistol;
    CWeapon* w = TheWeaponSystem.CreateWeapon(c.kind, c.madeFor, nullptr, 10);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(totals.words[74], 1 << WK_PISTOL_9MM) << c.what << ": not yet the hero's";
    h->EquipWeapon(w);
    EXPECT_EQ(totals.words[74], (1 << WK_PISTOL_9MM) | (1 << c.kind)) << c.what;
  }
  totals.words[74] = saved;
  delete h->crosshair.crosshairSet;
}

TEST_F(HeroTest, TheAimRayRunsFromTheNearPlaneThroughTheFreeAimPoint) {
  const ZVector eye{0, 200, 300, 1};
  PlayerEntity* h = dreskoBeforeTheCamera(eye);
  h->cameraEyePoint = eye;
  struct Row {
    const char* what;
    ZVector freeAim;
    ZVector wantDir;  // from the eye
  };
  // The angles look straight ahead; the free aim point lies off to the side
  // (where the crosshair is drawn), and behind the camera it cannot be seen.
  const Row rows[] = {
      {"ahead and aside", {400, 100, -600, 1}, {400, -100, -900, 0}},
      {"straight ahead", {0, 200, -700, 1}, {0, 0, -1, 0}},
      {"behind the camera", {0, 200, 900, 1}, {0, 0, -1, 0}},
  };
  for (const Row& r : rows) {
    h->cameraLookPoint = h->freeAimPoint = r.freeAim;
    h->aimAngles[0] = h->aimAngles[1] = 0.0f;
    h->UpdateAiming(1.0f);
    const ZVector d{h->aimTargetPoint.x - eye.x, h->aimTargetPoint.y - eye.y, h->aimTargetPoint.z - eye.z, 0};
    const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float wl = std::sqrt(r.wantDir.x * r.wantDir.x + r.wantDir.y * r.wantDir.y + r.wantDir.z * r.wantDir.z);
    EXPECT_NEAR(d.x / l, r.wantDir.x / wl, 1e-3f) << r.what;
    EXPECT_NEAR(d.y / l, r.wantDir.y / wl, 1e-3f) << r.what;
    EXPECT_NEAR(d.z / l, r.wantDir.z / wl, 1e-3f) << r.what;
    EXPECT_GE(l, 4999.0f) << r.what << ": the ray is 5000 long";
    EXPECT_LT(l, 5100.0f) << r.what;
  }
}

TEST_F(HeroTest, CrosshairWithoutTexturesStillFollowsTheAim) {
  openDisplay();
  PlayerEntity* h = controlledDresko();
  // No package holds the textures here: the quad is skipped, nothing breaks,
  // and the screen point still follows the aim target.
  h->aimTargetPoint = ZVector{0, 0, -100, 1};
  h->hitSelf = 1;
  h->DrawCrosshair();
  EXPECT_EQ(h->markerFade, -20.0f);
  h->crosshairEnabled = 0;
  h->DrawCrosshair();
  EXPECT_EQ(h->markerFade, -20.0f);  // no fade while the crosshair is off
  // A fire ray that meets nothing does not meet the hero either: the
  // crosshair comes back instead of staying faded.
  WorldRay ray;
  h->ComputeFireRay(&ray);
  EXPECT_EQ(h->hitSelf, 0);
  EXPECT_EQ(h->lastFireRayHit, nullptr);
  h->crosshairShown = 1;
  h->UpdateScreenOverlays(1.0f);
  EXPECT_EQ(h->crosshairShown, 0);
  EXPECT_EQ(h->markerPos[0], h->crosshairScreen[0] - 1000.0f);
  EXPECT_EQ(h->crosshair.crosshairSet->root->GetPropertyComponent(OVP_COLOUR, 3), 0.0f);
  delete h->crosshair.crosshairSet;
}

}  // namespace

namespace {

TEST_F(HeroTest, FollowCameraFollowsTheControlledHeroAndFeedsItsAim) {
  openDisplay();
  PlayerEntity* h = controlledDresko();
  h->transform.position = ZVector{100, 0, 200, 1};
  h->aimAngles[0] = 0.2f;
  h->aimAngles[1] = 1.0f;
  FollowCamera camera(nullptr, nullptr);
  ASSERT_NE(TheFollowCameraHero(), nullptr);
  camera.UpdateCamera();  // takes the hero and its angles
  EXPECT_EQ(camera.followed, h);
  EXPECT_EQ(camera.heroPitch, 0.2f);
  EXPECT_EQ(camera.heroYaw, 1.0f);
  camera.UpdateCamera();  // looks along them; the hero gets the points
  EXPECT_NEAR(camera.yaw, 1.0f, 1e-5f);
  EXPECT_EQ(h->cameraLookPoint.x, camera.target.x);
  EXPECT_EQ(h->cameraEyePoint.z, camera.position.z);
  // The look point lies ahead of the eye along the hero's yaw.
  const float dx = h->cameraLookPoint.x - h->cameraEyePoint.x, dz = h->cameraLookPoint.z - h->cameraEyePoint.z;
  EXPECT_NEAR(std::atan2(dx, -dz), 1.0f, 1e-3f);
  delete h->crosshair.crosshairSet;
}

}  // namespace

namespace {

TEST_F(HeroTest, FollowCameraKeepsTheHeroTheLevelChose) {
  // The level makes the camera follow the other hero (SetPlayerToFollow, or a
  // switch with the follow flag 0); the frame's link must not take it back.
  openDisplay();
  PlayerEntity* d = hero(CK_DRESKO);
  PlayerEntity* f = hero(CK_FENWALD);
  PlayerEntity::heroes[0] = d;
  PlayerEntity::heroes[1] = f;
  PlayerEntity::controlledHero = 0;
  d->aimAngles[1] = 1.0f;
  f->aimAngles[1] = -0.5f;
  FollowCamera camera(nullptr, nullptr);
  camera.SetFollowedCharacter(f);
  for (int frame = 0; frame < 3; ++frame) camera.UpdateCamera();
  EXPECT_EQ(camera.followed, f);
  EXPECT_EQ(camera.heroYaw, -0.5f);  // looks along its own hero's aim
  // The controlled hero still aims from the camera.
  EXPECT_EQ(d->cameraLookPoint.x, camera.target.x);
  EXPECT_EQ(d->cameraEyePoint.z, camera.position.z);
  delete d->crosshair.crosshairSet;
  delete f->crosshair.crosshairSet;
}

TEST_F(HeroTest, ShotsWaitForTheRefireDelayAndAreCounted) {
  PlayerEntity* h = controlledDresko();
  CWeapon* gun = TheWeaponSystem.CreateWeapon(WK_ENFORCER, h, nullptr, 30);
  ASSERT_NE(gun, nullptr);
  gun->clip = 6;
  h->weaponA = h->currentWeapon = gun;
  h->fireRay = WorldRay{{0, 100, 0, 1}, {0, 0, -1000, 1}};
  GameStatsRecords[0].words[36 + WK_ENFORCER] = 0;
  h->Shoot(0);
  EXPECT_FLOAT_EQ(h->refireTimer, StatsOf(WK_ENFORCER)->FireRate);
  EXPECT_EQ(GameStatsRecords[0].words[36 + WK_ENFORCER], 1);
  const int32_t rounds = gun->rounds;
  h->Shoot(0);  // within the delay: nothing
  EXPECT_EQ(GameStatsRecords[0].words[36 + WK_ENFORCER], 1);
  EXPECT_EQ(gun->rounds, rounds);
  delete h->crosshair.crosshairSet;
}

TEST_F(HeroTest, ReloadsFillTheClipOrLoadShellsOneByOne) {
  PlayerEntity* h = controlledDresko();
  h->moveState = HMS_IDLE;
  CWeapon* gun = TheWeaponSystem.CreateWeapon(WK_ENFORCER, h, nullptr, 30);
  ASSERT_NE(gun, nullptr);
  h->weaponA = h->currentWeapon = gun;
  const int32_t size = StatsOf(WK_ENFORCER)->ClipSize;
  gun->clip = 1;
  gun->rounds = 20;
  h->StartReload();
  EXPECT_EQ(gun->clip, size);
  // A shotgun with 2 shells in a clip of 6 and 4 rounds in all loads 2.
  CWeapon* shotgun = TheWeaponSystem.CreateWeapon(WK_SHOTGUN_12GAUGE, h, nullptr, 4);
  ASSERT_NE(shotgun, nullptr);
  h->weaponB = h->currentWeapon = shotgun;
  shotgun->clip = 2;
  shotgun->rounds = 4;
  ASSERT_EQ(StatsOf(WK_SHOTGUN_12GAUGE)->ClipSize, 6);
  h->StartReload();
  EXPECT_EQ(h->shellsToLoad, 2);
  EXPECT_EQ(h->shotgunReloading, 1);
  h->UpdateReload();
  EXPECT_EQ(shotgun->clip, 3);
  EXPECT_EQ(h->shellsToLoad, 1);
  // A shot ends the shell-by-shell reload.
  h->firedThisStep = 1;
  h->PlayFireAnimation(1.0f);
  EXPECT_EQ(h->shotgunReloading, 0);
  EXPECT_EQ(h->shellsToLoad, 0);
  delete h->crosshair.crosshairSet;
}

}  // namespace

namespace {

TEST_F(HeroTest, EveryAutomaticBurstIsThreeShotsThroughTheHerosShot) {
  PlayerEntity* h = controlledDresko();
  h->fireRay = WorldRay{{0, 100, 0, 1}, {0, 0, -1000, 1}};
  // Kind 12 is counted down by the shot itself; the others by the hero.
  for (WeaponKind kind : {WeaponKind(WK_SMG_9MM), WeaponKind(WK_RIFLE_STEY)}) {
    CWeapon* w = TheWeaponSystem.CreateWeapon(kind, h, nullptr, 200);
    ASSERT_NE(w, nullptr);
    w->automatic = 1;
    w->clip = 30;
    w->burst = 3;
    h->weaponB = h->currentWeapon = w;
    int shots = 0;
    fire(true, true);
    for (int frame = 0; frame < 60; ++frame) {
      h->firedThisStep = 0;
      h->refireTimer = 0.0f;
      h->UpdateFireButton(1.0f);
      if (h->firedThisStep) {
        ++shots;
        h->Shoot(0);  // the "fire" event of the fire animation
      }
      fire(false, true);
    }
    EXPECT_EQ(shots, 3) << "kind " << int(kind);
    fire(false, false);
  }
  delete h->crosshair.crosshairSet;
}

// The depth bias the weapon system draws the controlled hero's weapons with:
// the hero's own, a holstered one nearer by 0.1 while exploring, and the
// action-mode bias while the hero is out of cover.
// A shot that lands on one of the hero's body parts makes him flinch away
// from the shooter: the hit animation's pose is blended a tenth of the way
// over his root and everything under it each step until it has played
// through. Blasts, shots on his weapon and shots without a shooter do not.
TEST_F(HeroTest, AShotOnTheBodyMakesTheHeroFlinchAwayFromTheShooter) {
  PlayerEntity* h = controlledDresko();
  CharacterEntity shooter("shooter", CK_RUSSIAN_LIGHT);
  CollisionVolume parts, mesh;
  parts.shapeKind = CVS_HITVOLUMES;
  mesh.shapeKind = CVS_MESH;
  struct Row {
    const char* what;
    CollisionVolume* volume;
    GameEntity* source;
    int32_t kind;
    int32_t zone;
  } rows[] = {
      {"the chest", &parts, &shooter, 0, 13},
      {"the weapon in his hand", &mesh, &shooter, 0, -1},
      {"no shooter", &parts, nullptr, 0, -1},
      {"a blast without a hit", nullptr, &shooter, 1, -1},
  };
  for (const Row& r : rows) {
    h->hitZone = -1;
    h->hitSource = nullptr;
    WorldHit hit{};
    hit.volume = r.volume;
    hit.contact.triangleB = 13;
    {
      EntityShotScope scope(r.volume != nullptr ? &hit : nullptr, ZVector{0, 0, 500, 1});
      h->TakeDamage(1.0f, r.kind, r.source);
    }
    EXPECT_EQ(h->hitZone, r.zone) << r.what;
    EXPECT_EQ(h->hitSource, r.zone >= 0 ? r.source : nullptr) << r.what;
  }

  // The flinch itself on a body whose bones show their frame in x.
  const assetkit::Bytes image = animtest::CharacterSkeleton({{"p_g_s_torso_hit_b", 100, 120}}).Build();
  void* block = zkHeapAlloc(uint32_t(image.size() + 1), "flinching hero", __LINE__, 0);
  std::memcpy(block, image.data(), image.size());
  ASSERT_EQ(zaCheckActorImage(block, uint32_t(image.size())), nullptr);
  {
    animtest::BoundActor body(static_cast<ZActor*>(block));
    ASSERT_TRUE(body.IsLoaded());
    h->model = &body;
    zaSetNodeAnimationFrame(body.instance, nullptr, 0, 1);
    // Shot in the back of the chest from behind him (he faces -z).
    h->transform.position = ZVector{0, 0, 0, 1};
    shooter.transform.position = ZVector{0, 0, 500, 1};
    h->hitZone = 13;
    h->hitSource = &shooter;
    h->UpdateHitFlinch(1.0f);
    EXPECT_EQ(h->flinchAnimId, 10) << "p_g_s_torso_hit_b";
    EXPECT_EQ(h->flinchFrame, 100 * 1024);
    EXPECT_EQ(h->hitSource, nullptr) << "the shooter is not kept";
    h->UpdateHitFlinch(1.0f);
    EXPECT_EQ(animtest::PosedFrame(body.instance->nodes), 10) << "a tenth of the way from frame 0 to 100";
    EXPECT_EQ(animtest::PosedFrame(zaFindNode(body.instance->nodes, "bip01 head")), 10) << "the whole body";
    int steps = 1;
    while (h->flinchFrame != -1 && steps < 100) {
      h->UpdateHitFlinch(1.0f);
      ++steps;
    }
    EXPECT_EQ(steps, 21) << "frames 100 to 120, a frame a step";
    EXPECT_EQ(h->hitZone, -1);
    // A hit while no shooter is known plays nothing.
    h->hitZone = 13;
    h->UpdateHitFlinch(1.0f);
    EXPECT_EQ(h->flinchFrame, -1);
    h->model = nullptr;
  }
  zkHeapFree(block);
  delete h->crosshair.crosshairSet;
}

TEST_F(HeroTest, TheHerosWeaponsTakeHisDepthBias) {
  PlayerEntity* h = hero(CK_DRESKO);
  h->depthBias = -0.1f;
  HeroActionMode* kept = TheHeroActionMode();
  struct : HeroActionMode {
    bool out = false;
    bool Active() override { return false; }
    int32_t Kind() override { return 0; }
    bool HeroPoppedOut() override { return out; }
    int32_t PopState() override { return 5; }
    bool StandingCover() override { return true; }
    void Activate(int32_t) override {}
    void HeroUpdate(PlayerEntity*) override {}
    bool LeaderPathGroup(WorldSectorBaseBase**) override { return false; }
  } mode;
  SetHeroActionMode(&mode);
  struct Case {
    int32_t mode;
    bool holstered, out;
    float bias;
  } cases[] = {
      {HCM_EXPLORE, false, false, -0.1f}, {HCM_EXPLORE, true, false, -0.2f}, {HCM_EXPLORE, true, true, -0.2f},
      {HCM_ACTION, false, false, -0.1f},  {HCM_ACTION, true, false, -0.1f},  {HCM_ACTION, false, true, -5.0f},
      {HCM_ACTION, true, true, -5.0f},
  };
  CWeapon weapon;
  for (const Case& c : cases) {
    h->controlMode = c.mode;
    weapon.holstered = c.holstered;
    mode.out = c.out;
    EXPECT_FLOAT_EQ(HeroWeaponDepthBias(h, &weapon), c.bias)
        << "mode " << c.mode << " holstered " << c.holstered << " out " << c.out;
  }
  SetHeroActionMode(kept);
}

}  // namespace


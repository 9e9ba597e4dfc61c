// The hero's weapons in play: ammunition taken from the floor reaching the
// guns of its class (and reloading an empty one in hand), the action button
// at a door, grenades thrown from cover, the fire animations' cases, the
// partner's power-ups and what a cut-scene holds.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/characters/projectile.h"
#include "game/entities/contextaction.h"
#include "game/entities/doors.h"
#include "game/entities/pickups.h"
#include "engine/actor/zactor.h"
#include "game/shell/animevents.h"
#include "game/shell/gamestate.h"
#include "game/shell/resourceactor.h"
#include "game/tovenar/texp_classes.h"
#include "figure_resource.h"
#include "hero_mode_fixture.h"
#include "tools/demodata/demo_hero.h"

namespace {

using herotest::HeroModeTest;

// The doors' surroundings of a hero's tests: only the context action the
// world offers this frame.
struct DoorContextOnly : DoorSurroundings {
  int32_t code = CONTEXT_NONE;
  GameEntity* ControlledHero() override { return nullptr; }
  GameEntity* Hero(int32_t) override { return nullptr; }
  ZVector Forward(GameEntity*) override { return ZVector{0.0f, 0.0f, 0.0f, 1.0f}; }
  bool KickLanded(GameEntity*) override { return false; }
  bool ActionPointMode() override { return false; }
  bool ActionPointDoor() override { return false; }
  void PostContextAction(int32_t) override {}
  int32_t ContextAction() override { return code; }
  int32_t PostedContextAction() override { return CONTEXT_NONE; }
  bool ActionPressed() override { return false; }
  void Enemies(WorldSectorBaseBase*, std::vector<DoorEnemy>* out) override { out->clear(); }
  void PostSoundEvent(GameEntity*, const ZVector&, float) override {}
};

class HeroWeapons : public HeroModeTest {
 protected:
  void SetUp() override {
    HeroModeTest::SetUp();
    SetDoorSurroundings(&doorContext);
    h->transform.position = ZVector{100.0f, 0.0f, 200.0f, 1.0f};
  }
  void TearDown() override {
    if (ownModel != nullptr) {
      h->model = nullptr;
      h->bones[BONE_NECK] = nullptr;
      delete ownModel;
    }
    TheAmmoPickupManager.Shutdown();
    SetDoorSurroundings(nullptr);
    HeroModeTest::TearDown();
  }
  CWeapon* weapon(WeaponKind kind, int32_t rounds, int32_t clip) {
    CWeapon* w = TheWeaponSystem.CreateWeapon(kind, h, nullptr, rounds);
    EXPECT_NE(w, nullptr);
    if (w != nullptr) w->clip = clip;
    return w;
  }
  // An ammunition box at the hero's feet.
  CAmmoPickup* dropAmmo(int32_t ammoClass, int32_t amount) {
    TheAmmoPickupManager.Add(amount, 0, ammoClass, nullptr, h->transform.position, 2);
    return TheAmmoPickupManager.pickups.back();
  }

  // A model without an engine instance, and a plain neck node: enough for
  // the animation events' flags, the upper body's own animation and the lean.
  ResourceActor* giveModel() {
    ownModel = new ResourceActor(0, "figure", &h->transform, RAF_DRAWABLE, nullptr);
    neck.modelNode = &neckNode;
    h->model = ownModel;
    h->bones[BONE_NECK] = &neck;
    return ownModel;
  }

  // The grenades thrown since the system was cleared, and the velocity of the
  // last one.
  int32_t thrownGrenades(ZVector* velocity = nullptr) const {
    int32_t n = 0;
    for (const CProjectile& p : grenades.slots) {
      if (!p.active || p.kind != PROJECTILE_GRENADE) continue;
      ++n;
      if (velocity != nullptr) *velocity = p.velocity;
    }
    return n;
  }

  CProjectileSystem grenades;
  DoorContextOnly doorContext;
  ResourceActor* ownModel = nullptr;
  ZActorNode neckNode{};
  ZNodeInstance neck{};
};

TEST_F(HeroWeapons, AmmunitionFromTheFloorReachesTheGunsOfItsClassAndReloadsAnEmptyOneInHand) {
  struct Case {
    const char* what;
    WeaponKind kindA, kindB;
    bool holdB;             // the long gun in hand
    int32_t reserve;        // of the pickup's class before
    int32_t clipInHand;
    int32_t amount;
    int32_t ammoClass;
    bool taken;
    int32_t roundsA, roundsB, clipAfter;
  };
  const int32_t smgClip = StatsOf(WK_SMG_9MM)->ClipSize;
  const int32_t revolverClip = StatsOf(WK_ENFORCER)->ClipSize;
  const Case cases[] = {
      // An empty machine gun in hand with nothing in reserve: the box fills it.
      {"empty smg in hand", WK_PISTOL_9MM, WK_SMG_9MM, true, 0, 0, 60, AMMO_SMG, true, -1, 60, smgClip},
      // A part-filled clip is not reloaded; the rounds still reach the gun.
      {"smg with rounds", WK_PISTOL_9MM, WK_SMG_9MM, true, 10, 5, 30, AMMO_SMG, true, -1, 40, 5},
      // Rounds for the holstered long gun reach it; the pistol in hand is untouched.
      {"holstered smg", WK_PISTOL_9MM, WK_SMG_9MM, false, 0, 5, 30, AMMO_SMG, true, -1, 30, 5},
      // A revolver in the first slot takes pistol rounds.
      {"revolver", WK_ENFORCER, WK_SMG_9MM, false, 4, 0, 20, AMMO_PISTOL, true, 24, 0, revolverClip},
      // The reserve is full: the box stays on the floor.
      {"full reserve", WK_PISTOL_9MM, WK_SMG_9MM, true, 500, 0, 30, AMMO_SMG, false, -1, 500, 0},
      // Ammunition of a class the hero carries no gun of only fills the reserve.
      {"no gun of the class", WK_PISTOL_9MM, WK_SMG_9MM, true, 0, 0, 12, AMMO_SHELLS, true, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CWeapon* a = weapon(c.kindA, 0, 0);
    CWeapon* b = weapon(c.kindB, 0, 0);
    ASSERT_TRUE(a && b);
    const int32_t cls = c.ammoClass;
    for (int32_t& r : h->ammoReserve) r = 0;
    h->ammoReserve[cls] = c.reserve;
    if (a->ammoClass == cls) a->rounds = c.reserve;
    if (b->ammoClass == cls) b->rounds = c.reserve;
    h->weaponA = a;
    h->weaponB = b;
    h->currentWeapon = c.holdB ? b : a;
    h->currentWeapon->clip = c.clipInHand;
    CAmmoPickup* box = dropAmmo(cls, c.amount);
    h->UpdatePickups();
    EXPECT_EQ(box->active, c.taken ? 0 : 1);
    EXPECT_EQ(h->ammoReserve[cls], c.taken ? std::min(500, c.reserve + c.amount) : c.reserve);
    if (c.roundsA >= 0) {
      EXPECT_EQ(a->rounds, c.roundsA);
    }
    if (c.roundsB >= 0) {
      EXPECT_EQ(b->rounds, c.roundsB);
    }
    EXPECT_EQ(h->currentWeapon->clip, c.clipAfter);
    TheAmmoPickupManager.Shutdown();
    h->weaponA = h->weaponB = h->currentWeapon = nullptr;
  }
}

TEST_F(HeroWeapons, ASecondPistolInTheLongGunsSlotTakesPistolRoundsToo) {
  CWeapon* a = weapon(WK_PISTOL_9MM, 0, 0);
  CWeapon* b = weapon(WK_ENFORCER, 0, 0);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->ammoClass, b->ammoClass);
  h->weaponA = a;
  h->weaponB = h->currentWeapon = b;
  dropAmmo(b->ammoClass, 18);
  h->UpdatePickups();
  EXPECT_EQ(b->rounds, 18);
  EXPECT_EQ(b->clip, std::min(18, StatsOf(WK_ENFORCER)->ClipSize)) << "the empty revolver in hand is reloaded";
}

// The action button's press at a door is the kick's: the hero neither
// crouches nor rolls; a crouched hero still stands up with it.
TEST_F(HeroWeapons, TheActionPressAtADoorNeitherCrouchesNorRolls) {
  int32_t& code = doorContext.code;
  code = CONTEXT_NONE;
  struct Case {
    const char* what;
    int32_t context;
    bool crouchedBefore;
    float stickY;
    int32_t crouchedAfter;
    int32_t roll;
  };
  const Case cases[] = {
      {"no door, standing: crouches", CONTEXT_NONE, false, 0.0f, 1, 0},
      {"kick door, standing: stays up", CONTEXT_DOOR, false, 0.0f, 0, 0},
      {"locked door, standing: stays up", CONTEXT_LOCKED_DOOR, false, 0.0f, 0, 0},
      {"kick door, crouched: stands", CONTEXT_DOOR, true, 0.0f, 0, 0},
      {"no door, jogging: rolls", CONTEXT_NONE, false, -0.75f, 0, 1},
      {"kick door, jogging: no roll", CONTEXT_DOOR, false, -0.75f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    code = c.context;
    h->crouchCooldown = 0.0f;
    h->crouchQueued = 0;
    h->rollEndsCrouch = 0;
    h->rolling = 0;
    h->crouched = c.crouchedBefore ? 1 : 0;
    h->SetCrouched(h->crouched);
    h->moveStick[0] = 0.0f;
    h->moveStick[1] = c.stickY;
    Controllers[0].channels[TheHeroChannels.action].pressed = 1;
    h->ReadActionInput();
    Controllers[0].channels[TheHeroChannels.action].pressed = 0;
    EXPECT_EQ(h->crouched, c.crouchedAfter);
    EXPECT_EQ(h->rollRequested, c.roll);
  }
}

// A grenade thrown from a cover of a wave (kind 2) or a single cover (kind 3)
// leaves along the hero's own facing at twice the charge; elsewhere along
// the aim at the plain charge.
TEST_F(HeroWeapons, AGrenadeFromCoverFollowsTheHerosFacingAtTwiceTheCharge) {
  SetHeroActionMode(&actionMode);
  CProjectileSystem* projectiles = TheProjectileSystem;
  TheProjectileSystem = &grenades;
  ResourceActor* model = giveModel();
  // The hero faces along +x (a quarter turn), the aim looks along -z.
  ZVector axis{0.0f, 1.0f, 0.0f, -1.5707963f};
  zQuaternionFromAxisAngle(&h->transform.rotation, &axis);
  h->aimRotation = ZQuaternion{0.0f, 0.0f, 0.0f, 1.0f};
  h->throwDir = ZVector{0.0f, 0.0f, -1.0f, 0.0f};
  ZVector heroForward = h->throwDir;
  zQuaternionRotateVector(&h->transform.rotation, &heroForward);
  ASSERT_GT(std::fabs(heroForward.x), 0.99f);
  struct Case {
    int32_t kind;
    bool fromCover;
    float charge;
    float speed;
  };
  const Case cases[] = {
      {0, false, 0.5f, 21.5f},  // explore mode: 43 x 0.5
      {2, true, 0.5f, 43.0f},   // a wave's cover: 43 x 2 x 0.5
      {3, true, 0.5f, 43.0f},   // a single cover
      {3, true, 0.1f, 12.0f},   // never below 12
      {0, false, 0.1f, 12.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    actionMode.kind = c.kind;
    grenades.Clear();
    h->grenades = 3;
    h->grenadeRequested = 0;
    h->grenadeThrowing = 1;
    h->grenadeCharge = c.charge;
    model->flags |= RAF_GRENADE;
    h->UpdateGrenade();
    ZVector thrown{};
    ASSERT_EQ(thrownGrenades(&thrown), 1);
    const ZVector want = c.fromCover ? heroForward : ZVector{0.0f, 0.0f, -1.0f, 0.0f};
    EXPECT_NEAR(thrown.x, want.x * c.speed, 1e-3f);
    EXPECT_NEAR(thrown.y, want.y * c.speed, 1e-3f);
    EXPECT_NEAR(thrown.z, want.z * c.speed, 1e-3f);
    EXPECT_EQ(h->grenades, 2);
  }
  TheProjectileSystem = projectiles;
}

// The fire animation: the popped-up rest after a shot from cover by the kind
// of gun, the sniper rifle's arms-only recoil there and in the scope, and an
// upper-body animation under way that plays to its end first.
TEST_F(HeroWeapons, FireAnimationsTakeTheirRestFromCoverAndWaitForTheUpperBody) {
  SetHeroActionMode(&actionMode);
  actionMode.poppedOut = true;
  giveModel();
  h->stuntArmShown = 1;
  struct Case {
    const char* what;
    WeaponKind kind;
    bool action, sniper, neckBusy;
    int32_t rest;       // the rest animation set (-1: none)
    bool sequence;      // an upper-body animation started
  };
  const Case cases[] = {
      {"revolver from cover", WK_ENFORCER, true, false, false, 75, false},
      {"uzi from cover", WK_SMG_9MM, true, false, false, 76, false},
      {"pistol from cover", WK_PISTOL_9MM, true, false, false, 74, false},
      {"shotgun from cover", WK_SHOTGUN_12GAUGE, true, false, false, 187, false},
      {"sniper rifle from cover: the arms only", WK_SNIPER_PSG, true, false, false, -1, true},
      {"sniper rifle in the scope", WK_SNIPER_PSG, false, true, false, -1, true},
      {"pistol walking", WK_PISTOL_9MM, false, false, false, -1, true},
      {"pistol walking, the upper body busy", WK_PISTOL_9MM, false, false, true, -1, false},
      {"uzi from cover, the upper body busy", WK_SMG_9MM, true, false, true, -1, false},
  };
  // The neck's flag alone, left behind by a sequence stopped from outside,
  // holds nothing back.
  {
    CWeapon* w = weapon(WK_PISTOL_9MM, 30, 10);
    ASSERT_NE(w, nullptr);
    h->weaponA = h->currentWeapon = w;
    h->controlMode = HCM_EXPLORE;
    neck.flags = ZNODEFLAG_EXCLUDED;
    h->ClearAnimSequence();
    h->sequenceActive = 0;
    h->firedThisStep = 1;
    h->PlayFireAnimation(1.0f);
    EXPECT_EQ(h->sequenceActive, 1);
  }
  CWeapon* made[WK_TAMSK_SHOTGUN + 1] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CWeapon*& w = made[c.kind];
    if (w == nullptr) w = weapon(c.kind, 30, 10);
    ASSERT_NE(w, nullptr);
    h->weaponA = h->currentWeapon = w;
    h->controlMode = c.action ? HCM_ACTION : HCM_EXPLORE;
    h->modeFlags = c.sniper ? (h->modeFlags | HMF_SNIPER) : (h->modeFlags & ~uint32_t(HMF_SNIPER));
    neck.flags = c.neckBusy ? ZNODEFLAG_EXCLUDED : 0;
    h->breatheAnim = -1;
    h->sequenceActive = 0;
    h->ClearAnimSequence();
    if (c.neckBusy) h->AddToAnimSequence(122);  // "p_g_s_grenade" thrown on the move
    h->firedThisStep = 1;
    h->PlayFireAnimation(1.0f);
    EXPECT_EQ(h->breatheAnim, c.rest >= 0 ? h->RemapTwoHanded(c.rest) : -1);
    EXPECT_EQ(h->sequenceActive, c.sequence ? 1 : 0);
  }
  h->modeFlags &= ~uint32_t(HMF_SNIPER);
}

// The uzi's burst from cover is one animation that fires every round of the
// burst: a held trigger does not restart it while it plays (each restart
// would fire its first round again), and the demo's animation carries a
// fire event for each of the three rounds.
TEST_F(HeroWeapons, TheUzisBurstFromCoverPlaysToItsEndAndFiresThreeRounds) {
  SetHeroActionMode(&actionMode);
  actionMode.poppedOut = true;
  // The demo's hero model with the burst and its popped-up rest.
  std::vector<void*> blocks;
  const assetkit::Bytes image =
      demodata::CharacterModel({"p_1h_s_wb_popout_uzi_fire", "p_1h_s_wb_popup_breathe_uzi"},
                               demodata::CharacterBody::Whole)
          .Build();
  ResourceActor* figure = shelltest::LoadFigureResource(h, image, "figure", &blocks);
  h->model = figure;
  h->OnModelInstanceBound(figure);
  h->stuntArmShown = 1;
  CWeapon* uzi = weapon(WK_SMG_9MM, 30, 10);
  ASSERT_NE(uzi, nullptr);
  h->weaponA = h->currentWeapon = uzi;
  h->controlMode = HCM_ACTION;
  h->ClearAnimSequence();
  h->firedThisStep = 1;
  h->PlayFireAnimation(1.0f);
  EXPECT_TRUE(h->PlayingHeroAnim(ANIM_BODY, {82}));
  h->breatheAnim = -1;
  h->firedThisStep = 1;
  h->PlayFireAnimation(1.0f);
  EXPECT_EQ(h->breatheAnim, -1) << "the burst under way is not started again";
  int fires = 0;
  for (const auto& e : demodata::SegmentEvents("p_1h_s_wb_popout_uzi_fire")) fires += e.second == "fire";
  EXPECT_EQ(fires, 3);
  // Played to its end the burst gives way (the rest takes over), and the next
  // burst starts again.
  for (int i = 0; i < 600 && h->PlayingHeroAnim(ANIM_BODY, {82}); ++i)
    zaUpdateActorAnimation(figure->instance, figure->instance->nodes, 1.0f, nullptr);
  EXPECT_FALSE(h->PlayingHeroAnim(ANIM_BODY, {82})) << "a finished burst stays the channel's animation";
  h->firedThisStep = 1;
  h->PlayFireAnimation(1.0f);
  EXPECT_TRUE(h->PlayingHeroAnim(ANIM_BODY, {82}));
  EXPECT_EQ(h->breatheAnim, 76);
  h->OnModelInstanceReleased(figure);
  h->model = nullptr;
  delete figure;
  for (void* b : blocks) zkHeapFree(b);
}

// The reload from cover and the swap's holster are one-shots too: each ends
// when played through, the reload into the cover's rest and the holster into
// the draw queued behind it, so that the shot and the pop-out waiting for them
// can come.
TEST_F(HeroWeapons, OneShotsFromCoverEndWhenPlayedThrough) {
  SetHeroActionMode(&actionMode);
  std::vector<void*> blocks;
  const assetkit::Bytes image =
      demodata::CharacterModel({"p_1h_s_wb_reload", "p_1h_s_wb_holster", "p_1h_s_wb_draw", "p_1h_s_wb_breathe"},
                               demodata::CharacterBody::Whole)
          .Build();
  ResourceActor* figure = shelltest::LoadFigureResource(h, image, "figure", &blocks);
  h->model = figure;
  h->OnModelInstanceBound(figure);
  auto playThrough = [&](int32_t id) {
    for (int i = 0; i < 600 && h->PlayingHeroAnim(ANIM_BODY, {id}); ++i)
      zaUpdateActorAnimation(figure->instance, figure->instance->nodes, 1.0f, nullptr);
  };
  CWeapon* uzi = weapon(WK_SMG_9MM, 60, 0);
  CWeapon* pistol = weapon(WK_PISTOL_9MM, 30, 10);
  ASSERT_NE(uzi, nullptr);
  ASSERT_NE(pistol, nullptr);
  h->weaponA = pistol;
  h->weaponB = h->currentWeapon = uzi;
  h->controlMode = HCM_ACTION;
  h->ClearAnimSequence();

  h->StartReload();
  ASSERT_TRUE(h->PlayingHeroAnim(ANIM_BODY, {77}));
  playThrough(77);
  EXPECT_FALSE(h->PlayingHeroAnim(ANIM_BODY, {77})) << "the reload from cover never ends";

  ASSERT_EQ(h->SwapWeapon(1), 1);
  ASSERT_TRUE(h->PlayingHeroAnim(ANIM_BODY, {86}));
  h->OnHolsterEvent();
  playThrough(86);
  EXPECT_TRUE(h->PlayingHeroAnim(ANIM_BODY, {87})) << "the draw waits behind a holster that never ends";
  playThrough(87);
  EXPECT_FALSE(h->PlayingHeroAnim(ANIM_BODY, {87}));

  h->OnModelInstanceReleased(figure);
  h->model = nullptr;
  delete figure;
  for (void* b : blocks) zkHeapFree(b);
}

// A shot of the shotgun ends its shell-by-shell reload and the upper body
// leaves the shell's loop at once, so that the shot's own animation plays.
TEST_F(HeroWeapons, AShotgunShotDuringTheShellsLoopFreesTheUpperBodyForTheShot) {
  giveModel();
  CWeapon* shotgun = weapon(WK_SHOTGUN_12GAUGE, 6, 2);
  ASSERT_NE(shotgun, nullptr);
  ASSERT_EQ(shotgun->automatic, 0);
  h->weaponA = h->currentWeapon = shotgun;
  h->shotgunReloading = 1;
  h->shellsToLoad = 3;
  h->AddToAnimSequence(170);  // "p_2h_s_shotgun_reload_loop" on the neck
  neck.flags = ZNODEFLAG_EXCLUDED;
  Controllers[0].channels[TheHeroChannels.fire].pressed = 1;
  Controllers[0].channels[TheHeroChannels.fire].held = 1;
  h->UpdateFireButton(1.0f);
  clearPad();
  EXPECT_EQ(h->firedThisStep, 1);
  EXPECT_EQ(h->shotgunReloading, 0);
  EXPECT_EQ(h->GetSequenceHead(), 0);
  EXPECT_EQ(neck.flags & ZNODEFLAG_EXCLUDED, 0);
  h->sequenceActive = 0;
  h->PlayFireAnimation(1.0f);
  EXPECT_EQ(h->sequenceActive, 1) << "the shot's animation starts";
}

// The partner collects power-ups through the use step as the hero does; a
// cut-scene holds reloads and throws.
TEST_F(HeroWeapons, ThePartnerTakesAPowerUpInReach) {
  ASSERT_EQ(TovenarRuntimeInitialise(), 1);
  std::unique_ptr<CTEntityClass> heroClass(CTCreateEntityClass(36));
  std::unique_ptr<CTEntityClass> itemClass(CTCreateEntityClass(70));
  auto* hc = static_cast<texp_DestructableEntity*>(heroClass.get());
  auto* ic = static_cast<texp_PowerUpEntity*>(itemClass.get());
  hc->m_health = 50;
  ic->m_healthGain = 25;
  CTEntityClass* ownClass = h->m_class;
  h->m_class = hc;
  h->maxHealth = 100.0f;
  h->aiDriven = 1;
  PowerUpEntity item("medkit");
  item.m_class = ic;
  item.pickupType = 2;
  item.m_flags |= CTNODE_VISIBLE | CTNODE_ENABLED;
  h->nearestPickup = &item;
  h->HandleUseButton();
  EXPECT_EQ(hc->m_health, 75);
  EXPECT_EQ(item.m_flags & CTNODE_VISIBLE, 0u) << "taken";
  h->nearestPickup = nullptr;
  h->aiDriven = 0;
  h->m_class = ownClass;
  item.m_class = nullptr;
  CTRuntimeShutdown();
}

// A use press takes the weapon lying in reach only once the HUD's prompt for
// it has slid fully in; before, the press does nothing.
TEST_F(HeroWeapons, AUsePressTakesALyingWeaponOnlyOnceThePromptIsShown) {
  CWeapon* pistol = weapon(WK_PISTOL_45C, 12, 60);
  ASSERT_NE(pistol, nullptr);
  h->weaponA = h->currentWeapon = pistol;
  // Without a HUD the weapon is taken at once.
  const struct {
    bool hud, shown;
  } cases[] = {{true, false}, {true, true}, {false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hud);
    SetHeroDisplay(c.hud ? &display : nullptr);
    display.promptShown = c.shown;
    const bool promptShown = c.shown || !c.hud;
    CWeapon* lying = weapon(WK_SMG_MP5, 30, 60);
    ASSERT_NE(lying, nullptr);
    h->nearestDroppedWeapon = lying;
    h->modeFlags &= ~uint32_t(HMF_WEAPON_TAKEN);
    Controllers[0].channels[TheHeroChannels.use].pressed = 1;
    h->HandleUseButton();
    clearPad();
    EXPECT_EQ((h->modeFlags & HMF_WEAPON_TAKEN) != 0, promptShown);
    EXPECT_EQ(h->weaponB == lying, promptShown);
    h->nearestDroppedWeapon = nullptr;
  }
}

// A cut-scene, or a camera that has the view instead of the hero's (the
// cut-scene's own, the world's free camera), holds the reload, the swap and
// the throw.
TEST_F(HeroWeapons, ACutSceneOrAHeldCameraHoldsTheReloadTheSwapAndTheThrow) {
  CWeapon* gun = weapon(WK_SMG_9MM, 100, 0);
  CWeapon* longGun = weapon(WK_SHOTGUN_12GAUGE, 10, 6);
  ASSERT_NE(gun, nullptr);
  ASSERT_NE(longGun, nullptr);
  h->weaponA = h->currentWeapon = gun;
  h->weaponB = longGun;
  ResourceActor* model = giveModel();
  SetHeroDisplay(&display);
  CProjectileSystem* projectiles = TheProjectileSystem;
  TheProjectileSystem = &grenades;
  const struct {
    const char* what;
    int32_t cutscene;
    bool camera, holds;
  } cases[] = {{"a cut-scene", 1, false, true}, {"a held camera", 0, true, true}, {"the hero's camera", 0, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CutsceneActive = c.cutscene;
    display.cameraHeld = c.camera;
    grenades.Clear();
    gun->clip = 0;
    Controllers[0].channels[TheHeroChannels.reload].pressed = 1;
    h->UpdateReload();
    clearPad();
    EXPECT_EQ(gun->clip, c.holds ? 0 : StatsOf(WK_SMG_9MM)->ClipSize);
    h->ClearAnimSequence();
    EXPECT_EQ(h->SwapWeapon(0), c.holds ? 0 : 1);
    h->ClearAnimSequence();
    h->holstered = 0;
    h->grenades = 2;
    h->grenadeThrowing = 1;
    model->flags |= RAF_GRENADE;
    h->UpdateGrenade();
    EXPECT_EQ(thrownGrenades(), c.holds ? 0 : 1);
  }
  CutsceneActive = 0;
  TheProjectileSystem = projectiles;
}

// A swap out of cover ends with the drawn gun held up as the hero aims, its
// close model shown and the holstered one's world model.
TEST_F(HeroWeapons, ASwapOutOfCoverEndsAimingTheDrawnGun) {
  SetHeroActionMode(&actionMode);
  CWeapon* pistol = weapon(WK_ENFORCER, 30, 6);
  CWeapon* shotgun = weapon(WK_SHOTGUN_12GAUGE, 12, 6);
  ASSERT_TRUE(pistol && shotgun);
  h->controlMode = HCM_ACTION;
  struct Case {
    bool out;
    CWeapon* from;
    CWeapon* to;
    int32_t rest;
  };
  const Case cases[] = {
      {true, pistol, shotgun, 187},   // "p_2h_s_wb_popup_shotgun_breathe"
      {true, shotgun, pistol, 75},    // "p_1h_s_wb_popup_breathe_rev"
      {false, pistol, shotgun, -1},   // in cover: the cover's own rest stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rest);
    actionMode.poppedOut = c.out;
    h->weaponA = pistol;
    h->weaponB = shotgun;
    h->currentWeapon = c.from;
    c.from->present = 1, c.from->hiRes = 1, c.from->holstered = 0;
    h->breatheAnim = -1;
    h->OnHolsterEvent();
    c.from->present = 0;  // put away
    c.to->present = 1;
    h->OnDrawEvent();
    EXPECT_EQ(h->currentWeapon, c.to);
    EXPECT_EQ(h->breatheAnim, c.rest >= 0 ? h->RemapTwoHanded(c.rest) : -1);
    if (c.out) {
      EXPECT_EQ(c.to->hiRes, 1);
      EXPECT_EQ(c.from->hiRes, 0);
    }
  }
}

// A grenade from cover pops up from the aim of the gun in hand and returns to it.
TEST_F(HeroWeapons, AGrenadeFromCoverReturnsToTheAimOfTheGunInHand) {
  SetHeroActionMode(&actionMode);
  actionMode.poppedOut = true;
  h->controlMode = HCM_ACTION;
  const struct {
    WeaponKind kind;
    int32_t aim;
  } cases[] = {{WK_ENFORCER, 75}, {WK_SHOTGUN_12GAUGE, 187}, {WK_SMG_MP5, 198}, {WK_SMG_9MM, 76}, {WK_PISTOL_9MM, 74}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind));
    CWeapon* w = weapon(c.kind, 10, 5);
    ASSERT_NE(w, nullptr);
    h->weaponA = h->currentWeapon = w;
    h->breatheAnim = -1;
    h->grenadeThrowing = 0;
    h->grenadeRequested = 1;
    h->UpdateGrenade();
    EXPECT_EQ(h->grenadeThrowing, 1);
    EXPECT_EQ(h->breatheAnim, h->RemapTwoHanded(c.aim));
    h->weaponA = h->currentWeapon = nullptr;
  }
}

// The "left_fire" event of a pair of pistols fires the left one: its flag is
// set for the frame and the hero's shot leaves from the twin.
TEST_F(HeroWeapons, TheLeftFireEventOfAPairFiresTheLeftPistol) {
  ResourceActor* model = giveModel();
  CWeapon* right = weapon(WK_PISTOL_9MM_SILENCED, 30, 10);
  CWeapon* left = weapon(WK_PISTOL_9MM_SILENCED, 30, 10);
  ASSERT_TRUE(right && left);
  right->twin = left;
  h->weaponA = h->currentWeapon = right;
  h->refireTimer = 0.0f;
  h->OnAnimEvent(model, nullptr, ANIMEVENT_LEFT_FIRE, nullptr);
  EXPECT_NE(model->flags & kLeftFireEventFlag, 0u);
  EXPECT_EQ(left->clip, 9) << "the left pistol fired";
  right->twin = nullptr;
}

// The kick at a door waits for a swap, a throw or a shot to finish and for
// the stick to rest.
TEST_F(HeroWeapons, TheDoorKickWaitsForASwapAThrowOrAShotAndAStillStick) {
  int32_t& code = doorContext.code;
  code = CONTEXT_DOOR;
  struct Case {
    const char* what;
    int32_t context;
    bool swapping, throwing, fired;
    int32_t dir8;
    bool kicks;
  };
  const Case cases[] = {
      {"at the door", CONTEXT_DOOR, false, false, false, kNoMoveDirection, true},
      {"no door", CONTEXT_NONE, false, false, false, kNoMoveDirection, false},
      {"swapping", CONTEXT_DOOR, true, false, false, kNoMoveDirection, false},
      {"throwing", CONTEXT_DOOR, false, true, false, kNoMoveDirection, false},
      {"firing", CONTEXT_DOOR, false, false, true, kNoMoveDirection, false},
      {"stick pushed", CONTEXT_DOOR, false, false, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    code = c.context;
    log().clear();
    h->swapping = c.swapping ? 1 : 0;
    h->grenadeThrowing = c.throwing ? 1 : 0;
    h->firedThisStep = c.fired ? 1 : 0;
    h->moveDir8 = c.dir8;
    Controllers[0].channels[TheHeroChannels.action].pressed = 1;
    h->UpdateDoorKick();
    clearPad();
    EXPECT_EQ(logged("Hero kicks the door"), c.kicks);
  }
  h->swapping = 0;
}

}  // namespace

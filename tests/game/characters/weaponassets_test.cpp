// The weapon system over a weapons package made with the asset kit and the
// engine's real loaders: the package found in "allpaks", the compiled stats
// read from it, the pickup textures (one missing: logged), a kind's model,
// texture and collision model loaded once, the casings a kind throws out
// loaded with it, a kind without assets loading
// nothing, the muzzle and casing bones (a model without the casing bone:
// logged), the muzzle in the world, a dropped standard pistol fading out over
// five seconds of drawn frames, and everything freed at shutdown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/actor/zactor.h"
#include "engine/collision/zcollision.h"
#include "engine/display/renderstate.h"
#include "engine/display/view.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/characters/weaponsystem.h"
#include "game/fx/shellmanager.h"
#include "game/shell/gameresource.h"
#include "game/shell/gamesettings.h"
#include "game/shell/package.h"
#include "game/shell/resourceactor.h"
#include "game/shell/resources.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/worldsector.h"
#include "shell_fixture.h"
#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/assetkit.h"
#include "tools/assetkit/cmes_writer.h"
#include "tools/assetkit/package_writer.h"
#include "tools/assetkit/texr_writer.h"
#include "controlled_hero.h"
#include "tests/game/fx/fake_effectworld.h"

namespace {

using assetkit::Bytes;

// A node under the model's root, fixed at a point.
void AddMarker(assetkit::ActrWriter& w, const char* name, float x, float y, float z) {
  assetkit::ActrNode m;
  m.name = name;
  m.position = assetkit::ActrKeyTrack::Constant(x, y, z);
  m.orientation = assetkit::ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
  w.AddNode(m, 0);
}

// A gun: a box along +z with the muzzle at its front and, unless left out,
// the casing-ejection node.
Bytes Gun(bool withShell) {
  assetkit::ActrWriter w = assetkit::ShadowBox({-2, -2, -5}, {2, 4, 40}, 0xFF303030u);
  AddMarker(w, "muzzle", 0, 2, 40);
  if (withShell) AddMarker(w, "shell", 2, 3, 4);
  return w.Build();
}

// An animated gun: its body turns once over ten frames.
Bytes SpinningGun() {
  assetkit::ActrWriter w = assetkit::ShadowBox({-2, -2, -5}, {2, 4, 40}, 0xFF303030u);
  w.Node(0).position = assetkit::ActrKeyTrack::Keys({{0, {0, 0, 0}}, {10, {0, 10, 0}}});
  w.AddSegment({"spin", 0, 10 * 1024, 0});
  return w.Build();
}

// A shotgun whose pump moves with the hero's shot from cover and his reload's end.
Bytes PumpingShotgun() {
  assetkit::ActrWriter w = assetkit::ShadowBox({-2, -2, -5}, {2, 4, 40}, 0xFF303030u);
  AddMarker(w, "muzzle", 0, 2, 40);
  w.Node(0).position = assetkit::ActrKeyTrack::Keys({{0, {0, 0, 0}}, {20, {0, 0, -4}}});
  w.AddSegment({"p_2h_s_wb_popout_shotgun_fire", 0, 10 * 1024, 0});
  w.AddSegment({"p_2h_s_shotgun_reload_end", 10 * 1024, 20 * 1024, 0});
  return w.Build();
}

Bytes Texture() {
  assetkit::TexrWriter t(8, 8, assetkit::kTexr8888ARGB);
  t.AddFrame(0, std::vector<uint32_t>(64, 0xFF808080u));
  return t.Build();
}

Bytes Collision() {
  assetkit::CmesGeometry g;
  const float lo[3] = {-2, -2, -5}, hi[3] = {2, 4, 40};
  for (int i = 0; i < 8; ++i) g.vertices.push_back({i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]});
  const int faces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  for (const auto& f : faces) {
    g.triangles.push_back({{uint16_t(f[0]), uint16_t(f[1]), uint16_t(f[2])}});
    g.triangles.push_back({{uint16_t(f[0]), uint16_t(f[2]), uint16_t(f[3])}});
  }
  return assetkit::WriteCmesTree(g);
}

class WeaponAssets : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    openDisplay();
    ASSERT_EQ(zaInitActorModule(), 1);
    zcRegisterResourceHandlers();
    FrameTime = FrameTimeUnscaled = 1.0f / 60.0f;
    FrameFactor = 1.0f;
    const uint32_t actr = assetkit::Tag("ACTR"), texr = assetkit::Tag("TEXR"), cmes = assetkit::Tag("CMES");
    assetkit::PackageWriter weapons(zkStringCRC("general\\weapons") & 0x7FFFFFFFu);
    weapons.AddFile("models\\rifle_ak.obe", Gun(true), {actr});
    weapons.AddFile("textures\\t_metak47.bmp", Texture(), {texr});
    weapons.AddFile("collision\\rifle_ak.obe", Collision(), {cmes});
    weapons.AddFile("models\\smg_mp5.obe", Gun(false), {actr});
    weapons.AddFile("models\\pistol_45c.obe", Gun(true), {actr});
    weapons.AddFile("models\\chaingun.obe", SpinningGun(), {actr});
    weapons.AddFile("models\\shotgun_12gauge.obe", PumpingShotgun(), {actr});
    weapons.AddFile("ammo pickups\\models\\m4_clip.obe", Gun(false), {actr});
    // Brass and shotgun casings; the chaingun's is missing.
    weapons.AddFile("shells\\models\\brass_shell_casing.obe", Gun(false), {actr});
    weapons.AddFile("shells\\models\\shotgun_shell.obe", Gun(false), {actr});
    // Three of the four pickup textures.
    weapons.AddFile("ammo pickups\\textures\\t_met_pclip_front.bmp", Texture(), {texr});
    weapons.AddFile("ammo pickups\\textures\\shellbox.bmp", Texture(), {texr});
    weapons.AddFile("ammo pickups\\textures\\clip_fps.bmp", Texture(), {texr});
    WeaponStats stats[kWeaponKindCount];
    std::memcpy(stats, kBuiltInWeaponStats, sizeof stats);
    stats[WK_RIFLE_AK].ClipSize = 45;
    const auto* bytes = reinterpret_cast<const uint8_t*>(stats);
    weapons.AddFile("weaponstats", Bytes(bytes, bytes + sizeof stats));
    assetkit::PackageWriter allpaks(1);
    allpaks.AddPackage("general\\weapons", weapons);
    ASSERT_TRUE(allpaks.Write(folder() + "allpaks.pc"));
    resources = new GameResourceManager;
    manager = new CPackageManager;
    ASSERT_NE(manager->allpaks, nullptr);
    casings.weaponsPackage = []() { return TheWeaponSystem.package; };
    TheShellManager.Init();
    const ZVector eye{0, 0, -300, 1}, target{0, 0, 0, 1};
    zdSetCameraLookAt(&eye, &target, 0.0f);
    zdApplyCamera();
  }
  void TearDown() override {
    ShutdownWeaponSystem();
    TheShellManager.Shutdown();
    TheShellManager.Init();
    delete manager;
    delete resources;
    zaShutdownActorModule();
    ShellTest::TearDown();
  }
  GameResourceManager* resources = nullptr;
  CPackageManager* manager = nullptr;
  FakeCasingWorld casings;
};

TEST_F(WeaponAssets, ThePackageItsTablesAndAKindsAssets) {
  log().clear();
  InitWeaponSystem();
  CWeaponSystem& ws = TheWeaponSystem;
  ASSERT_NE(ws.package, nullptr);
  EXPECT_EQ(WeaponStatsTable[WK_RIFLE_AK].ClipSize, 45) << "the package's compiled stats";
  EXPECT_EQ(WeaponStatsTable[WK_RIFLE_M4].ClipSize, 28);
  EXPECT_NE(ws.pickupTexture[AMMO_PISTOL], nullptr);
  EXPECT_NE(ws.pickupTexture[AMMO_RIFLE], nullptr);
  EXPECT_EQ(ws.pickupTexture[AMMO_SMG], nullptr);
  EXPECT_TRUE(logged("ERROR NO AMMO PICKUP TEXTURE \n"));

  ws.LoadWeaponAssets(WK_RIFLE_AK);
  ASSERT_NE(ws.model[WK_RIFLE_AK], nullptr);
  ResourceActor* model = ws.model[WK_RIFLE_AK];
  EXPECT_NE(ws.texture[WK_RIFLE_AK], nullptr);
  ASSERT_NE(ws.collisionModel[WK_RIFLE_AK], nullptr) << log();
  EXPECT_NE(ws.collisionModel[WK_RIFLE_AK]->mesh, nullptr);
  EXPECT_EQ(ws.hiResModel[WK_RIFLE_AK], nullptr);
  EXPECT_NE(ws.pickupModel[AMMO_RIFLE], nullptr);
  ws.LoadWeaponAssets(WK_RIFLE_AK);
  EXPECT_EQ(ws.model[WK_RIFLE_AK], model) << "loaded once";

  // Kinds 18 and 19 have no assets: nothing is loaded and nothing is said.
  log().clear();
  ws.LoadWeaponAssets(WK_KIND_18);
  ws.LoadWeaponAssets(kNoWeapon);
  EXPECT_EQ(ws.model[WK_KIND_18], nullptr);
  EXPECT_EQ(log().find("ERROR"), std::string::npos) << log();

  CWeapon* rifle = ws.CreateWeapon(WK_RIFLE_AK, nullptr, nullptr, 60);
  ASSERT_NE(rifle, nullptr);
  EXPECT_EQ(rifle->clip, 45);
  EXPECT_NE(rifle->muzzleBone, nullptr);
  EXPECT_NE(rifle->ejectBone, nullptr);
  rifle->position = ZVector{100, 0, 0, 1};
  ZVector muzzle;
  ws.GetMuzzlePosition(rifle, &muzzle);
  EXPECT_NEAR(muzzle.x, 100.0f, 1e-3f);
  EXPECT_NEAR(muzzle.y, 2.0f, 1e-3f);
  EXPECT_NEAR(muzzle.z, 40.0f, 1e-3f);
  ZVector eject;
  rifle->GetShellEjectPosition(&eject);
  EXPECT_NEAR(eject.x, 102.0f, 1e-3f);

  log().clear();
  ws.LoadWeaponAssets(WK_SMG_MP5);
  CWeapon* smg = ws.CreateWeapon(WK_SMG_MP5, nullptr, nullptr, 25);
  EXPECT_EQ(smg->ejectBone, nullptr);
  EXPECT_TRUE(logged("ERROR!!!!  Could not find eject node\n"));
  // Without a casing bone the weapon's own position stands in.
  smg->position = ZVector{5, 6, 7, 1};
  smg->GetShellEjectPosition(&eject);
  EXPECT_FLOAT_EQ(eject.y, 6.0f);
}

// A character's load brings in the assets of the weapons its level gives it;
// kind 22 is no weapon.
TEST_F(WeaponAssets, ACharacterLoadsTheWeaponsItStartsWith) {
  CWeaponSystem& ws = TheWeaponSystem;
  const struct {
    int32_t weapon1, weapon2;
    bool rifle, smg;
  } cases[] = {{22, 22, false, false}, {WK_RIFLE_AK, 22, true, false}, {22, WK_SMG_MP5, false, true},
               {WK_SMG_MP5, WK_RIFLE_AK, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weapon1 * 100 + c.weapon2);
    InitWeaponSystem();  // starts with no kind's assets
    texp_CharacterEntity properties;
    properties.m_sWeap1 = c.weapon1;
    properties.m_sWeap2 = c.weapon2;
    properties.m_assignedPath = CTNodeRef{0, nullptr};
    CharacterEntity person("loaded", CK_RUSSIAN_LIGHT);
    person.m_class = &properties;
    person.OnLoad(nullptr, 0);
    EXPECT_EQ(ws.model[WK_RIFLE_AK] != nullptr, c.rifle);
    EXPECT_EQ(ws.model[WK_SMG_MP5] != nullptr, c.smg);
    person.m_class = nullptr;
  }
}

TEST_F(WeaponAssets, LoadingAKindLoadsTheCasingsItThrowsOut) {
  InitWeaponSystem();
  CWeaponSystem& ws = TheWeaponSystem;
  struct Case { WeaponKind kind; int32_t casing; bool found; };
  const Case cases[] = {
      {WK_RIFLE_AK, SHELL_BRASS, true},
      {WK_SHOTGUN_12GAUGE, SHELL_SHOTGUN, true},  // its gun model is missing; its casings are not
      {WK_CHAINGUN, SHELL_CHAINGUN, false},       // no chaingun casing in the package
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TheShellManager.models[c.casing], nullptr);
    ws.LoadWeaponAssets(c.kind);
    EXPECT_EQ(TheShellManager.models[c.casing] != nullptr, c.found) << "weapon kind " << c.kind;
    EXPECT_EQ(TheShellManager.instances[c.casing] != nullptr, c.found) << "weapon kind " << c.kind;
  }
  ZActor* brass = TheShellManager.models[SHELL_BRASS];
  ws.LoadWeaponAssets(WK_SMG_MP5);
  EXPECT_EQ(TheShellManager.models[SHELL_BRASS], brass) << "loaded once, shared by the kinds";
}

TEST_F(WeaponAssets, ADroppedStandardPistolFadesOutOverFiveSecondsOfDrawnFrames) {
  InitWeaponSystem();
  CWeaponSystem& ws = TheWeaponSystem;
  ws.LoadWeaponAssets(WK_PISTOL_45C);
  ws.LoadWeaponAssets(WK_RIFLE_AK);
  CWeapon* pistol = ws.CreateWeapon(WK_PISTOL_45C, nullptr, nullptr, 12);
  CWeapon* rifle = ws.CreateWeapon(WK_RIFLE_AK, nullptr, nullptr, 30);
  ws.DropWeapon(pistol, nullptr, nullptr, nullptr, 0);
  ws.DropWeapon(rifle, nullptr, nullptr, nullptr, 0);
  int frames = 0;
  while (pistol->present && frames < 1000) {
    ws.Render();
    ++frames;
  }
  EXPECT_NEAR(frames, 300, 2);
  EXPECT_TRUE(rifle->present) << "a dropped rifle stays";
  EXPECT_FLOAT_EQ(rifle->alpha, 1.0f);

  ShutdownWeaponSystem();
  EXPECT_EQ(ws.package, nullptr);
  EXPECT_EQ(ws.model[WK_RIFLE_AK], nullptr);
  EXPECT_EQ(ws.pickupTexture[AMMO_PISTOL], nullptr);
  EXPECT_EQ(ws.weapons.Count(), 0);
  EXPECT_EQ(WeaponStatsTable[WK_RIFLE_AK].ClipSize, 32) << "the built-in tables are back";
}

TEST_F(WeaponAssets, AnimatedWeaponModels) {
  InitWeaponSystem();
  CWeaponSystem& ws = TheWeaponSystem;
  ws.LoadWeaponAssets(WK_CHAINGUN);
  ASSERT_NE(ws.model[WK_CHAINGUN], nullptr);
  CWeapon* gun = ws.CreateWeapon(WK_CHAINGUN, nullptr, nullptr, 8);
  EXPECT_EQ(gun->GetCurrentAnim(), 0u);
  gun->PlayAnim(zkStringCRC("nothing"), 1);
  EXPECT_EQ(gun->GetCurrentAnim(), 0u) << "an unknown name does nothing";
  const uint32_t spin = zkStringCRC("spin");
  gun->PlayAnim(spin, 1);
  EXPECT_EQ(gun->GetCurrentAnim(), spin);
  EXPECT_EQ(gun->loopAnim, 1);
  // The world's frames run the animation; a looping one is queued again at its end.
  for (int i = 0; i < 40; ++i) ws.Update(1.0f / 60.0f);
  EXPECT_EQ(gun->GetCurrentAnim(), spin);
  gun->PlayAnim(spin, 0);
  for (int i = 0; i < 40; ++i) ws.Update(1.0f / 60.0f);
  EXPECT_EQ(gun->GetCurrentAnim(), 0u) << "played once, it ends";
}

// The shotgun's own model follows the hero's shot from cover and his reload's
// end; other animations of the hero, and another weapon in his hand, leave
// it as it is.
TEST_F(WeaponAssets, TheShotgunsModelFollowsTheHerosFireAndReloadEnd) {
  InitWeaponSystem();
  CWeaponSystem& ws = TheWeaponSystem;
  ws.LoadWeaponAssets(WK_SHOTGUN_12GAUGE);
  ws.LoadWeaponAssets(WK_PISTOL_45C);
  ASSERT_NE(ws.model[WK_SHOTGUN_12GAUGE], nullptr);
  CWeapon* shotgun = ws.CreateWeapon(WK_SHOTGUN_12GAUGE, nullptr, nullptr, 6);
  CWeapon* pistol = ws.CreateWeapon(WK_PISTOL_45C, nullptr, nullptr, 12);
  ASSERT_EQ(shotgun->GetCurrentAnim(), 0u);
  PlayerEntity hero("dresko", 3);
  const uint32_t fire = zkStringCRC("p_2h_s_wb_popout_shotgun_fire");
  const uint32_t reloadEnd = zkStringCRC("p_2h_s_shotgun_reload_end");
  struct Step {
    CWeapon* weapon;
    int32_t head;
    uint32_t shotgunPlays;  // afterwards
  } steps[] = {
      {shotgun, 39, 0u},  // breathing: still
      {shotgun, 194, fire},
      {shotgun, 171, reloadEnd},
      {shotgun, 39, reloadEnd},
      {pistol, 194, reloadEnd},  // the pistol has no such animation and the shotgun is not in hand
  };
  for (const Step& step : steps) {
    hero.currentWeapon = step.weapon;
    hero.animSequence[0] = step.head;
    hero.UpdateWeaponModelAnim();
    EXPECT_EQ(shotgun->GetCurrentAnim(), step.shotgunPlays) << step.head;
  }
  EXPECT_EQ(pistol->GetCurrentAnim(), 0u);
  hero.currentWeapon = nullptr;
  hero.animSequence[0] = 0;
  ShutdownWeaponSystem();
}

// A figure: a box with the hand, the back and the thigh where weapons go.
Bytes Figure() {
  assetkit::ActrWriter w = assetkit::ShadowBox({-20, 0, -20}, {20, 180, 20}, 0xFF806040u);
  AddMarker(w, "rweapon", 30, 100, 10);
  AddMarker(w, "lweapon", -60, 40, 0);
  AddMarker(w, "bip01 spine1", 0, 120, -15);
  AddMarker(w, "bip01 r thigh", 15, 80, 0);
  return w.Build();
}

TEST_F(WeaponAssets, HeldWeaponsFollowTheHandAndTheHeroHolstersOnHisBack) {
  InitWeaponSystem();
  CWeaponSystem& ws = TheWeaponSystem;
  ws.LoadWeaponAssets(WK_RIFLE_AK);
  auto* hero = new TestHero("hero", CK_DRESKO);
  SeatControlledHero(hero);
  hero->transform.position = ZVector{1000, 0, 500, 1};
  const Bytes image = Figure();
  void* block = zkHeapAlloc(unsigned(image.size()), "weapon test", __LINE__, 0);
  std::memcpy(block, image.data(), image.size());
  auto* model = new ResourceActor(0, "figure", &hero->transform, RAF_DRAWABLE, nullptr);
  ASSERT_NE(zaCreateActorInstance(&model->instanceStorage, static_cast<ZActor*>(block), 1, __FILE__, __LINE__), nullptr);
  model->loaded = 1;
  model->stateBits |= RAS_INVIEW;
  hero->model = model;
  model->instance->position = hero->transform.position;
  zaUpdateActorInstance(model->instance, 1);

  CWeapon* rifle = ws.CreateWeapon(WK_RIFLE_AK, hero, "rweapon", 64);
  ASSERT_NE(rifle, nullptr);
  ASSERT_NE(rifle->attachBone, nullptr);
  ASSERT_NE(rifle->holsterBone, nullptr) << "a long gun's holster is the back";
  ws.Update(1.0f / 60.0f);
  EXPECT_NEAR(rifle->position.x, 1030.0f, 1e-3f);
  EXPECT_NEAR(rifle->position.y, 100.0f, 1e-3f);
  EXPECT_NEAR(rifle->position.z, 510.0f, 1e-3f);

  // Holstered on the hero Dresko: the offset (10, 0, -8) turned by the
  // holster angles (X 90, then Z 35), at the back bone.
  rifle->holstered = 1;
  ws.Update(1.0f / 60.0f);
  ZMatrix rx, rz, r;
  zMatrixRotationX(&rx, 90.0f * 0.017453292f);
  zMatrixRotationZ(&rz, 35.0f * 0.017453292f);
  zMatrixMultiply(&r, &rz, &rx);
  // The pose's translation is the offset itself; the bone has no turn of its own.
  EXPECT_NEAR(rifle->position.x, 1000.0f + 10.0f, 1e-3f);
  EXPECT_NEAR(rifle->position.y, 120.0f, 1e-3f);
  EXPECT_NEAR(rifle->position.z, 500.0f - 15.0f - 8.0f, 1e-3f);
  ZQuaternion expected;
  zMatrixToQuaternion(&expected, &r);
  const float dot = expected.x * rifle->orientation.x + expected.y * rifle->orientation.y +
                    expected.z * rifle->orientation.z + expected.w * rifle->orientation.w;
  EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4f) << "turned X first, then Z";

  hero->model = nullptr;
  model->loaded = 0;
  zaDeleteActorInstance(&model->instanceStorage);
  delete model;
  zkHeapFree(block);
  hero->weaponA = hero->weaponB = hero->currentWeapon = nullptr;
  delete hero;
  SeatControlledHero(nullptr);
}

// The lit pixels of one frame in which the weapon system draws.
int LitPixelsOfAFrame() {
  zdClear(0, 0, 0, 0, 1.0f, 0, 0x3F);
  if (zdBeginScene() != 1) return -1;
  TheWeaponSystem.Render();
  zdEndScene();
  uint8_t* grab = zGrabScreen();
  if (grab == nullptr) return -1;
  int lit = 0;
  for (int i = 0; i < 640 * 480; ++i)
    if (grab[i * 3] | grab[i * 3 + 1] | grab[i * 3 + 2]) ++lit;
  std::free(grab);
  return lit;
}

TEST_F(WeaponAssets, WhatIsDrawn) {
  InitWeaponSystem();
  CWeaponSystem& ws = TheWeaponSystem;
  ws.LoadWeaponAssets(WK_RIFLE_AK);
  CWeapon* rifle = ws.CreateWeapon(WK_RIFLE_AK, nullptr, nullptr, 30);
  rifle->lightColour[0] = rifle->lightColour[1] = rifle->lightColour[2] = 128;
  EXPECT_GT(LitPixelsOfAFrame(), 50) << "a weapon lying in view";
  WorldSectorBaseBase away("away", nullptr, nullptr);
  away.active = 0;
  rifle->sector = &away;
  EXPECT_EQ(LitPixelsOfAFrame(), 0) << "its sector is not active";
  rifle->sector = nullptr;
  rifle->present = 0;
  EXPECT_EQ(LitPixelsOfAFrame(), 0) << "sunk or faded out";
  // A kind without a model draws nothing.
  CWeapon* knife = ws.CreateWeapon(WK_KNIFE, nullptr, nullptr, 0);
  EXPECT_EQ(LitPixelsOfAFrame(), 0);
  (void)knife;
}

// The clip a reload holds in the left hand is drawn at the "lweapon" bone,
// lit by its owner (red here) whatever light the weapon itself has, and the
// light is put back for what is drawn after it.
TEST_F(WeaponAssets, TheClipInTheLeftHandIsLitByItsOwner) {
  InitWeaponSystem();
  CWeaponSystem& ws = TheWeaponSystem;
  ws.LoadWeaponAssets(WK_RIFLE_AK);
  ASSERT_NE(ws.pickupModel[AMMO_RIFLE], nullptr);
  auto* owner = new CharacterEntity("gunman", CK_RUSSIAN_LIGHT);
  owner->transform.position = ZVector{0, -60, 0, 1};
  const Bytes image = Figure();
  void* block = zkHeapAlloc(unsigned(image.size()), "weapon test", __LINE__, 0);
  std::memcpy(block, image.data(), image.size());
  auto* model = new ResourceActor(0, "figure", &owner->transform, RAF_DRAWABLE, nullptr);
  ASSERT_NE(zaCreateActorInstance(&model->instanceStorage, static_cast<ZActor*>(block), 1, __FILE__, __LINE__), nullptr);
  model->loaded = 1;
  model->stateBits |= RAS_INVIEW;
  model->tint[0] = 127, model->tint[1] = 0, model->tint[2] = 0;
  owner->model = model;
  model->instance->position = owner->transform.position;
  zaUpdateActorInstance(model->instance, 1);
  CWeapon* rifle = ws.CreateWeapon(WK_RIFLE_AK, owner, "rweapon", 64);
  ASSERT_NE(rifle, nullptr);
  rifle->position = ZVector{40, 40, 0, 1};  // the gun in the right hand, grey
  // Red pixels and grey ones of one frame.
  auto count = [](int* red, int* grey) {
    *red = *grey = 0;
    zdClear(0, 0, 0, 0, 1.0f, 0, 0x3F);
    ASSERT_EQ(zdBeginScene(), 1);
    TheWeaponSystem.Render();
    zdEndScene();
    uint8_t* grab = zGrabScreen();
    ASSERT_NE(grab, nullptr);
    for (int i = 0; i < 640 * 480; ++i) {
      const uint8_t b = grab[i * 3], g = grab[i * 3 + 1], r = grab[i * 3 + 2];  // blue, green, red
      if (r > 0 && g == 0 && b == 0) ++*red;
      if (r > 0 && r == g && g == b) ++*grey;
    }
    std::free(grab);
  };
  int red = 0, grey = 0;
  count(&red, &grey);
  EXPECT_EQ(red, 0) << "no clip in the hand";
  EXPECT_GT(grey, 50) << "the gun";
  rifle->clipInHand = 1;
  zaSetAmbientLight(128, 128, 128);
  count(&red, &grey);
  EXPECT_GT(red, 20) << "the clip, lit by its owner";
  EXPECT_GT(grey, 50) << "the gun keeps its own light";
  int32_t ambient[4] = {0, 0, 0, 0};
  zaGetAmbientLight(ambient);
  EXPECT_EQ(ambient[0], 128);
  EXPECT_EQ(ambient[1], 128) << "the owner's light does not stay on";
  // A sniper rifle (here drawn with the rifle's model) shows no clip in the hand.
  ws.model[WK_SNIPER_PSG] = ws.model[WK_RIFLE_AK];
  rifle->kind = WK_SNIPER_PSG;
  count(&red, &grey);
  EXPECT_EQ(red, 0);
  EXPECT_GT(grey, 50);
  rifle->kind = WK_RIFLE_AK;
  ws.model[WK_SNIPER_PSG] = nullptr;

  owner->model = nullptr;
  model->loaded = 0;
  zaDeleteActorInstance(&model->instanceStorage);
  delete model;
  zkHeapFree(block);
  owner->weaponA = owner->weaponB = owner->currentWeapon = nullptr;
  delete owner;
}

}  // namespace

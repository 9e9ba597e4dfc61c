// Accessories: a worn hat on the head wherever the wearer stands; a fading
// hat's blend over what is behind it; a knocked-off hat's throw, fall,
// bounce and rest against a flat floor; knock requests; which gas masks
// show; the gas-mask variant of each wearer; no glasses or hats for kinds
// whose table rows are all 0; a mask on the head of a model bound anew.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "engine/actor/zactor.h"
#include "engine/display/renderstate.h"
#include "engine/display/rendertarget.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmaths.h"
#include "game/characters/accessories.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/world/worldquery.h"
#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/assetkit.h"
#include "tools/assetkit/package_writer.h"
#include "anim_test_support.h"
#include "controlled_hero.h"
#include "shell_fixture.h"

namespace {

// A floor at y = 0 facing up: a ray that crosses it hits where it crosses.
int32_t FloorCast(WorldRay* ray, uint32_t, uint32_t, int32_t, WorldHit* hits, WorldCollidable*) {
  const float y0 = ray->start.y, y1 = ray->start.y + ray->vector.y;
  if (!(y0 >= 0.0f && y1 < 0.0f)) return 0;
  const float s = y0 / (y0 - y1);
  hits[0].contact.point = ZVector{ray->start.x + ray->vector.x * s, 0.0f, ray->start.z + ray->vector.z * s, 1};
  hits[0].contact.normal = ZVector{0, 1, 0, 0};
  return 1;
}

class Accessories : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    manager.rayCast = FloorCast;
    for (auto& i : manager.hatInstance) i = &dummy;
    for (auto& i : manager.glassesInstance) i = &dummy;
  }
  void TearDown() override {
    for (auto& i : manager.hatInstance) i = nullptr;
    for (auto& i : manager.glassesInstance) i = nullptr;
    manager.Shutdown();
    ShellTest::TearDown();
  }
  AccessoryRecord* KnockedHat(const ZVector& at, const ZVector& from, const ZVector& to) {
    AccessoryRecord* r = manager.CreateRecord(nullptr);
    r->kind = ACC_HAT;
    r->hatType = 1;
    r->active = 1;
    r->position = at;
    manager.KnockOff(r, from, to, 1, 0);
    return r;
  }
  CAccessoriesManager manager;
  ZActorInstance dummy{};
};

// A worn hat sits on the head bone wherever the wearer stands and faces: its
// own turn, then the bone's place in the body, then the body's in the world.
TEST_F(Accessories, AWornHatSitsOnTheHeadOfAPlacedWearer) {
  const assetkit::Bytes image = animtest::CharacterSkeleton({}).Build();
  void* block = zkHeapAlloc(uint32_t(image.size() + 1), "accessory wearer", __LINE__, 0);
  std::memcpy(block, image.data(), image.size());
  ASSERT_EQ(zaCheckActorImage(block, uint32_t(image.size())), nullptr);
  {
    animtest::BoundActor body(static_cast<ZActor*>(block));
    ASSERT_TRUE(body.IsLoaded());
    CharacterEntity wearer("wearer", CK_DRESKO);
    wearer.model = &body;
    ZActorInstance* inst = body.instance;
    inst->position = ZVector{5000.0f, 20.0f, -3000.0f, 1.0f};
    const ZVector up{0.0f, 1.0f, 0.0f, 1.5707964f};
    zQuaternionFromAxisAngle(&inst->orientation, &up);
    zaSetNodeAnimationFrame(inst, nullptr, 0, 1);
    zaUpdateActorInstance(inst, 1);
    ZNodeInstance* head = zaFindNode(inst->nodes, "bip01 head");
    ASSERT_NE(head, nullptr);
    ZVector expected;
    const ZVector origin{0, 0, 0, 1};
    zaNodePointToWorld(inst, head, &expected, &origin);
    ASSERT_NEAR(expected.y, 170.0f, 1e-3f) << "the head 150 above the root";

    AccessoryRecord* r = manager.CreateRecord(&wearer);
    r->kind = ACC_HAT;
    r->hatType = 0;
    r->active = 1;
    r->state = ACC_WORN;
    manager.Update(0.1f);
    EXPECT_NEAR(r->position.x, expected.x, 0.01f);
    EXPECT_NEAR(r->position.y, expected.y, 0.01f);
    EXPECT_NEAR(r->position.z, expected.z, 0.01f);
    r->character = nullptr;
    wearer.model = nullptr;
  }
  zkHeapFree(block);
}

// The wearer's sector streams out and back in: his model instance goes and
// another is bound. A worn gas mask follows the head of the model he has
// now, and nothing of the one that went is read.
TEST_F(Accessories, AWornMaskFollowsTheHeadOfTheModelBoundAnew) {
  const assetkit::Bytes image = animtest::CharacterSkeleton({}).Build();
  void* block = zkHeapAlloc(uint32_t(image.size() + 1), "accessory wearer", __LINE__, 0);
  std::memcpy(block, image.data(), image.size());
  ASSERT_EQ(zaCheckActorImage(block, uint32_t(image.size())), nullptr);
  ZActorInstance mask{};
  for (auto& i : manager.gasMaskInstance) i = &mask;
  CharacterEntity wearer("wearer", CK_RUSSIAN_LIGHT);
  AccessoryRecord* r = manager.CreateRecord(&wearer);
  r->kind = ACC_GASMASK;
  r->gasMaskVariant = 2;
  r->active = 1;
  r->state = ACC_WORN;
  // The head of a model placed at x, in the world.
  const auto headAt = [](ZActorInstance* inst, float x) {
    inst->position = ZVector{x, 0.0f, 0.0f, 1.0f};
    zaSetNodeAnimationFrame(inst, nullptr, 0, 1);
    zaUpdateActorInstance(inst, 1);
    ZVector at;
    const ZVector origin{0, 0, 0, 1};
    zaNodePointToWorld(inst, zaFindNode(inst->nodes, "bip01 head"), &at, &origin);
    return at;
  };
  {
    auto first = std::make_unique<animtest::BoundActor>(static_cast<ZActor*>(block));
    ASSERT_TRUE(first->IsLoaded());
    wearer.model = first.get();
    const ZVector head = headAt(first->instance, -4000.0f);
    manager.Update(0.1f);
    EXPECT_NEAR(r->position.x, head.x, 50.0f);
    wearer.model = nullptr;
  }
  {
    animtest::BoundActor again(static_cast<ZActor*>(block));
    ASSERT_TRUE(again.IsLoaded());
    wearer.model = &again;
    const ZVector head = headAt(again.instance, 3000.0f);
    manager.Update(0.1f);
    EXPECT_NEAR(r->position.x, head.x, 50.0f) << "on the head of the model bound now";
    EXPECT_NEAR(r->position.y, head.y, 50.0f);
    wearer.model = nullptr;
  }
  r->character = nullptr;
  for (auto& i : manager.gasMaskInstance) i = nullptr;
  zkHeapFree(block);
}

// A fading hat fades over what is behind it with the ordinary blend (mode 0),
// whatever blend an earlier draw left set.
TEST_F(Accessories, AFadingHatBlendsOverWhatIsBehindIt) {
  openDisplay();
  ASSERT_EQ(zaInitActorModule(), 1);
  // The accessories' package with a red box for the first hat.
  std::filesystem::create_directories(folder() + "general");
  assetkit::PackageWriter hats(zkStringCRC("general\\accessories") & 0x7FFFFFFFu);
  hats.AddFile(std::string("models\\") + CAccessoriesManager::kHatNames[0] + ".obe",
               assetkit::ShadowBox({-60, -60, -60}, {60, 60, 60}, 0xFFFF0000).Build(), {assetkit::Tag("ACTR")});
  ASSERT_TRUE(hats.Write(folder() + "general/accessories.pc"));
  ASSERT_EQ(manager.Init(), 1);
  const assetkit::Bytes image = animtest::CharacterSkeleton({}).Build();
  void* block = zkHeapAlloc(uint32_t(image.size() + 1), "fading wearer", __LINE__, 0);
  std::memcpy(block, image.data(), image.size());
  ASSERT_EQ(zaCheckActorImage(block, uint32_t(image.size())), nullptr);
  {
    animtest::BoundActor body(static_cast<ZActor*>(block));
    body.opacity = 0.5f;
    CharacterEntity wearer("wearer", CK_DRESKO);
    wearer.model = &body;
    AccessoryRecord* r = manager.CreateRecord(&wearer);
    r->kind = ACC_HAT;
    r->hatType = 0;
    r->active = 1;
    r->state = ACC_WORN;
    r->fading = 1;
    r->position = ZVector{0, 0, 0, 1};
    r->orientation = ZQuaternion{0, 0, 0, 1};
    manager.LoadModels(r);
    ASSERT_NE(manager.hatInstance[0], nullptr);
    zdSetProjectionMode(1, 1);
    const ZVector eye{0, 0, -600, 1}, target{0, 0, 0, 1};
    zdSetFieldOfView(1.0471976f, 0);
    zdSetCameraLookAt(&eye, &target, 0);
    zdApplyCamera();
    zdSetRenderState(ZRENDERSTATE_LIGHTING, 0, 0);
    // A blue frame, with additive blending left on by an earlier draw.
    zdClear(0, 0, 200, 255, 1.0f, 0, 0x3F);
    ASSERT_EQ(zdBeginScene(), 1);
    zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
    zdSetRenderState(ZRENDERSTATE_BLENDMODE, 1, 0);
    manager.Render();
    zdEndScene();
    EXPECT_EQ(zdGetRenderState(ZRENDERSTATE_BLENDMODE, nullptr), 1u) << "the earlier blend comes back after";
    EXPECT_EQ(zaGetGlobalAlpha(), 256);
    uint8_t* grab = zGrabScreen();
    ASSERT_NE(grab, nullptr);
    const uint8_t* centre = grab + (size_t(240) * 640 + 320) * 3;  // blue, green, red
    EXPECT_NEAR(centre[2], 128, 12) << "half the hat's red";
    EXPECT_NEAR(centre[0], 100, 12) << "half the blue behind it, not all of it";
    std::free(grab);
    r->character = nullptr;
    wearer.model = nullptr;
  }
  zkHeapFree(block);
  manager.Shutdown();
  zaShutdownActorModule();
}

TEST_F(Accessories, KnockedHatLeavesUpwardFallsAndBounces) {
  AccessoryRecord* r = KnockedHat({0, 50, 0, 1}, {0, 0, 0, 1}, {100, 0, 0, 1});
  EXPECT_EQ(r->state, ACC_KNOCK_REQUESTED);
  manager.Update(0.0f);  // the throw starts
  ASSERT_EQ(r->state, ACC_FLYING);
  // (to - from) tilted 120 up, at 600 units/s.
  const float len = std::sqrt(100.0f * 100.0f + 120.0f * 120.0f);
  EXPECT_NEAR(r->velocity.x, 600.0f * 100.0f / len, 1e-2f);
  EXPECT_NEAR(r->velocity.y, 600.0f * 120.0f / len, 1e-2f);
  EXPECT_EQ(r->acceleration.y, -1600.0f);
  // One step of free flight.
  const ZVector v0 = r->velocity;
  manager.Update(0.1f);
  EXPECT_NEAR(r->velocity.y, v0.y - 160.0f, 1e-2f);
  EXPECT_NEAR(r->position.y, 50.0f + (v0.y - 160.0f) * 0.1f, 1e-2f);
  EXPECT_NEAR(r->position.x, v0.x * 0.1f, 1e-2f);
  // Fly until the floor is crossed: the normal speed comes back at 0.3, the
  // sideways speed keeps a tenth, and the hat ends above the floor.
  for (int i = 0; i < 100 && r->velocity.y >= 0.0f; ++i) manager.Update(0.05f);
  for (int i = 0; i < 100; ++i) {
    const ZVector before = r->velocity;
    const float vy = before.y - 1600.0f * 0.05f;
    manager.Update(0.05f);
    if (r->velocity.y > 0.0f) {
      EXPECT_NEAR(r->velocity.y, -0.3f * vy, 1e-2f);
      EXPECT_NEAR(r->velocity.x, 0.1f * before.x, 1e-2f);
      EXPECT_GE(r->position.y, 0.0f);
      return;
    }
  }
  FAIL() << "the hat never reached the floor";
}

TEST_F(Accessories, SlowHatComesToRestAndFadesAway) {
  AccessoryRecord* r = KnockedHat({0, 1, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1});
  manager.Update(0.0f);
  // Lying on the floor, nearly still: no contact (moving up a little), speed below 16.5.
  r->velocity = ZVector{0, 10.0f, 0, 0};
  r->acceleration = ZVector{0, 0, 0, 0};
  manager.Update(0.01f);
  EXPECT_EQ(r->fading, 1);
  EXPECT_EQ(r->velocity.y, 0.0f);
  EXPECT_EQ(r->spin.w, 1.0f);
  EXPECT_EQ(r->active, 1);
  // The fade runs a second, then the record stays inactive.
  for (int i = 0; i < 30; ++i) manager.Update(0.05f);
  EXPECT_EQ(r->active, 0);
  EXPECT_EQ(r->fading, 0);
  EXPECT_EQ(manager.records.Count(), 1);
}

TEST_F(Accessories, KnockRequestsAndMissingModels) {
  AccessoryRecord* r = KnockedHat({0, 50, 0, 1}, {0, 0, 0, 1}, {100, 0, 0, 1});
  // A second request while the first waits changes nothing.
  manager.KnockOff(r, {0, 0, 0, 1}, {-100, 0, 0, 1}, 1, 1);
  EXPECT_EQ(r->knockTo.x, 100.0f);
  EXPECT_EQ(r->fading, 0);
  manager.KnockOff(nullptr, {0, 0, 0, 1}, {0, 0, 0, 1}, 1, 1);  // no record: nothing
  // A type whose model is missing is not updated.
  manager.hatInstance[1] = nullptr;
  manager.Update(0.1f);
  EXPECT_EQ(r->state, ACC_KNOCK_REQUESTED);
}

TEST_F(Accessories, GasMasksByWearer) {
  struct Row {
    int32_t kind;
    int32_t variant;
    bool shown;  // by ShowGasMasks
  };
  const Row rows[] = {{CK_FENWALD, 1, false}, {CK_DRESKO, 0, false}, {CK_RUSSIAN_LIGHT, 2, true}};
  std::vector<std::unique_ptr<CharacterEntity>> people;
  std::vector<AccessoryRecord*> masks;
  for (const Row& row : rows) {
    people.push_back(std::make_unique<CharacterEntity>("wearer", row.kind));
    GiveCharacterGasMask(people.back().get());
    auto* record = static_cast<AccessoryRecord*>(people.back()->accessories);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, ACC_GASMASK);
    EXPECT_EQ(record->gasMaskVariant, row.variant);
    EXPECT_EQ(record->active, 0) << "hidden until shown";
    masks.push_back(record);
  }
  TheAccessoriesManager.ShowGasMasks();
  for (size_t i = 0; i < masks.size(); ++i) EXPECT_EQ(masks[i]->active, rows[i].shown ? 1 : 0) << rows[i].kind;
  // A death knocks the mask off: it only fades, it never flies.
  KnockOffCharacterAccessories(people[2].get());
  EXPECT_EQ(masks[2]->fading, 1);
  EXPECT_EQ(masks[2]->character, people[2].get());
  TheAccessoriesManager.HideGasMasks();
  for (AccessoryRecord* m : masks) EXPECT_EQ(m->active, 0);
  for (auto& p : people) p->accessories = nullptr;
  TheAccessoriesManager.Shutdown();
  // The run's manager outlives the engine heap: nothing of it may stay there.
  EXPECT_EQ(TheAccessoriesManager.records.Count(), 0);
  EXPECT_EQ(TheAccessoriesManager.records.Capacity(), 0);
}

// A worn gas mask is drawn unless the head is gone, or the wearer is the
// controlled hero looking over his sights out of cover.
TEST_F(Accessories, GasMaskDrawnUnlessHeadlessOrTheHerosOwnView) {
  HeroActionMode* keptMode = TheHeroActionMode();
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
  TestHero hero("dresko", CK_DRESKO);
  CharacterEntity enemy("enemy", CK_RUSSIAN_LIGHT);
  struct Row {
    CharacterEntity* wearer;
    bool headLost, poppedOut, drawn;
  };
  const Row rows[] = {
      {&hero, false, false, true},    // the hero in cover or exploring
      {&hero, false, true, false},    // the hero over his sights
      {&enemy, false, true, true},    // anyone else whatever the hero does
      {&enemy, true, false, false},   // a lost head
  };
  SeatControlledHero(&hero);
  for (const Row& r : rows) {
    r.wearer->headLost = r.headLost ? 1 : 0;
    mode.out = r.poppedOut;
    EXPECT_EQ(CAccessoriesManager::GasMaskDrawnOn(r.wearer), r.drawn) << r.wearer->kind << " " << r.poppedOut;
    r.wearer->headLost = 0;
  }
  SeatControlledHero(nullptr);
  SetHeroActionMode(keptMode);
}

TEST_F(Accessories, NoGlassesOrHatsForAnyGangKind) {
  for (int32_t kind = CK_POLICE; kind <= CK_CUTSCENE; ++kind) {
    CharacterEntity enemy("enemy", kind);
    enemy.kindFlags |= EKF_ENEMY;
    AccessoryRecord* r = manager.CreateRecord(&enemy);
    const uint32_t seed = zRandomSeed;
    EXPECT_EQ(manager.ChooseAccessory(r, ACC_SUNGLASSES), -1) << kind;
    EXPECT_EQ(manager.ChooseAccessory(r, ACC_HAT), -1) << kind;
    EXPECT_EQ(zRandomSeed, seed) << "nothing available: no draw";
    EXPECT_EQ(r->active, 0);
    r->character = nullptr;
  }
}

}  // namespace

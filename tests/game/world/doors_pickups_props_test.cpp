// Pickups and small props on small fixtures: power-ups refused when the
// hero is full, the nearest ammunition within reach, the bounce of a falling
// pickup, barrel holes and their drain, a painting's fall modes, a can's
// launch and the traffic light's states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmaths.h"
#include "game/audio/speechmanager.h"
#include "game/entities/lightnodes.h"
#include "game/entities/glassentity.h"
#include "game/entities/pickups.h"
#include "game/entities/shatterentity.h"
#include "game/shell/gamestats.h"
#include "game/entities/smallprops.h"
#include "game/fx/effectdata.h"
#include "game/fx/effectmanager.h"
#include "game/world/depthsorted.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/tovenar/texp_classes.h"
#include "game/tovenar/tovenar.h"
#include "engine/display/renderstate.h"
#include "floor_fixture.h"
#include "model_fixture.h"
#include "tools/assetkit/actr_shapes.h"
#include "shell_fixture.h"
#include "tests/game/shell/fake_actorlighting.h"

namespace {

class PickupsAndProps : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(TovenarRuntimeInitialise(), 1);
    FrameTime = 1.0f / 60.0f;
    FrameFactor = 1.0f;
  }
  void TearDown() override {
    TheAmmoPickupManager.Shutdown();
    CTRuntimeShutdown();
    ShellTest::TearDown();
  }
  // A class block of an exported class, freed with the fixture.
  template <typename T>
  T* block(int32_t classId) {
    auto* c = static_cast<T*>(CTCreateEntityClass(classId));
    blocks_.emplace_back(c);
    return c;
  }
  std::vector<std::unique_ptr<CTEntityClass>> blocks_;
};

// An explosion's flash on a prop lasts the prop's next draw pass: that pass is
// drawn lit with the flash's light, which is switched off after it; the
// following pass of an unlit prop is drawn as before. An unlit prop keeps the
// level's main light out of that pass (it shows its own colours and the flash).
TEST_F(PickupsAndProps, AFlashOnAPropLightsItsNextDrawPassOnly) {
  openDisplay();
  CLightNodes nodes;
  nodes.Init();
  ASSERT_NE(nodes.mainLight, nullptr);
  ZLight* sun = nodes.mainLight->light;
  ASSERT_NE(sun, nullptr);
  zaEnableLight(sun, 1);
  static ZLight* sunSeen;
  sunSeen = sun;
  static int sets, disables, litWhenSet, sunWhenSet;
  static ActorLightParameters last;
  sets = disables = litWhenSet = sunWhenSet = 0;
  FakeActorLighting lighting;
  lighting.set = [](const ActorLightParameters& p) {
    ++sets;
    last = p;
    litWhenSet = int(zdGetRenderState(ZRENDERSTATE_LIGHTING, nullptr));
    sunWhenSet = (sunSeen->flags & ZLIGHTFLAG_ENABLED) != 0;
  };
  lighting.disable = [] { ++disables; };
  shelltest::ModelInstance model(assetkit::ShadowBox({-10, 0, -10}, {10, 20, 10}, 0xFF808080), 0);
  ASSERT_NE(model.instance, nullptr);
  PropEntity prop("prop");
  prop.m_instance = model.instance;
  const uint32_t lightingBefore = zdGetRenderState(ZRENDERSTATE_LIGHTING, nullptr);
  ActorLightParameters flash{};
  flash.red = 120;
  flash.green = 60;
  flash.range = 0.000166667f;
  prop.SetLightingOverride(flash);
  prop.Render();
  EXPECT_EQ(sets, 1);
  EXPECT_EQ(last.red, 120);
  EXPECT_FLOAT_EQ(last.range, 0.000166667f);
  EXPECT_EQ(litWhenSet, 1) << "the pass is drawn lit";
  EXPECT_EQ(sunWhenSet, 0) << "by the flash, not the level's main light";
  EXPECT_EQ(disables, 1) << "switched off after its pass";
  EXPECT_EQ(zdGetRenderState(ZRENDERSTATE_LIGHTING, nullptr), lightingBefore);
  EXPECT_TRUE(sun->flags & ZLIGHTFLAG_ENABLED) << "the main light is back on";
  prop.RenderPass2();
  prop.Render();
  EXPECT_EQ(sets, 1) << "one pass only";
  EXPECT_EQ(disables, 1);
  // A prop the light nodes light keeps the main light under the flash.
  prop.lightFlags = PropEntity::LIT_LIGHT_NODES;
  prop.SetLightingOverride(flash);
  prop.Render();
  EXPECT_EQ(sets, 2);
  EXPECT_EQ(sunWhenSet, 1);
  prop.m_instance = nullptr;
  nodes.Shutdown();
}

TEST_F(PickupsAndProps, APowerUpIsRefusedWhileWhatItGivesIsFull) {
  struct Case {
    const char* what;
    int16_t healthGain, armourGain;
    int16_t health, armour;
    int32_t taken;
    int16_t healthAfter, armourAfter;
  };
  const Case cases[] = {
      {"health at full health", 25, 0, 100, 0, 0, 100, 0},
      {"health above the maximum is not cut down", 25, 0, 120, 0, 0, 120, 0},
      {"health one below full", 25, 0, 99, 0, 1, 100, 0},
      {"health well below", 25, 0, 50, 0, 1, 75, 0},
      {"armour at 100", 0, 30, 50, 100, 0, 50, 100},
      {"armour cut to 100", 0, 30, 50, 90, 1, 50, 100},
      {"both, health full", 25, 30, 100, 10, 0, 100, 10},
      {"both, armour full", 25, 30, 40, 100, 0, 40, 100},
      {"both, neither full", 25, 30, 40, 10, 1, 65, 40},
      {"grenades at full health", 0, 0, 100, 100, 1, 100, 100},
  };
  for (const Case& c : cases) {
    auto* heroClass = block<texp_DestructableEntity>(36);
    heroClass->m_health = c.health;
    heroClass->m_armour = c.armour;
    DestructableEntity hero("hero");
    hero.m_class = heroClass;
    hero.maxHealth = 100.0f;
    auto* itemClass = block<texp_PowerUpEntity>(70);
    itemClass->m_healthGain = c.healthGain;
    itemClass->m_armourGain = c.armourGain;
    itemClass->m_grenades = c.healthGain == 0 && c.armourGain == 0 ? 2 : 0;
    PowerUpEntity item("medkit");
    item.m_class = itemClass;
    item.m_flags |= CTNODE_VISIBLE | CTNODE_ENABLED;
    const uint32_t said = (c.healthGain ? 1u : 0u) | (c.armourGain ? 2u : 0u) | (itemClass->m_grenades ? 4u : 0u);
    EXPECT_EQ(item.SpeechContents(), said) << c.what;
    EXPECT_EQ(item.Collect(&hero), c.taken) << c.what;
    EXPECT_EQ(heroClass->m_health, c.healthAfter) << c.what;
    EXPECT_EQ(heroClass->m_armour, c.armourAfter) << c.what;
    // A refused item stays to be taken later; a taken one is gone.
    EXPECT_EQ((item.m_flags & CTNODE_VISIBLE) != 0, c.taken == 0) << c.what;
    EXPECT_EQ((item.m_flags & CTNODE_ENABLED) != 0, c.taken == 0) << c.what;
    hero.m_class = nullptr;
    item.m_class = nullptr;
  }
  // A hidden power-up is never taken.
  auto* heroClass = block<texp_DestructableEntity>(36);
  heroClass->m_health = 10;
  DestructableEntity hero("hero");
  hero.m_class = heroClass;
  hero.maxHealth = 100.0f;
  auto* itemClass = block<texp_PowerUpEntity>(70);
  itemClass->m_healthGain = 25;
  PowerUpEntity hidden("hidden");
  hidden.m_class = itemClass;
  hidden.m_flags &= ~uint32_t(CTNODE_VISIBLE);
  EXPECT_EQ(hidden.Collect(&hero), 0);
  EXPECT_EQ(heroClass->m_health, 10);
  hero.m_class = nullptr;
  hidden.m_class = nullptr;
}

TEST_F(PickupsAndProps, MoneyVialsAndPillsAreMarkedInTheItemMask) {
  struct Case {
    const char* what;
    int8_t money, vial, pills;
    int32_t mask;
  };
  const Case cases[] = {{"money", 1, 0, 0, 0x1}, {"pills", 0, 0, 1, 0x2}, {"vial", 0, 1, 0, 0x4}, {"nothing", 0, 0, 0, 0}};
  const int32_t saved = GameStatsRecords[2].words[75];
  for (const Case& c : cases) {
    GameStatsRecords[2].words[75] = 0;
    auto* heroClass = block<texp_DestructableEntity>(36);
    heroClass->m_health = 100;
    DestructableEntity hero("hero");
    hero.m_class = heroClass;
    auto* itemClass = block<texp_PowerUpEntity>(70);
    itemClass->m_money = c.money;
    itemClass->m_vial = c.vial;
    itemClass->m_pills = c.pills;
    PowerUpEntity item("item");
    item.m_class = itemClass;
    item.m_flags |= CTNODE_VISIBLE | CTNODE_ENABLED;
    // What the hero names: cash bit 3, pills bit 4, a vial bit 5.
    const uint32_t said = (c.money ? 8u : 0u) | (c.pills ? 16u : 0u) | (c.vial ? 32u : 0u);
    EXPECT_EQ(item.SpeechContents(), said) << c.what;
    EXPECT_EQ(item.Collect(&hero), 1) << c.what;
    EXPECT_EQ(GameStatsRecords[2].words[75], c.mask) << c.what;
    hero.m_class = nullptr;
    item.m_class = nullptr;
  }
  GameStatsRecords[2].words[75] = saved;
}

TEST_F(PickupsAndProps, AClueMarksItsLevelsBitAndTheOtherHeroRemarksOnIt) {
  struct Case {
    int32_t level;
    int32_t mask;          // the bit recorded
    const char* remark;    // the line the other hero says, or null
  };
  const Case cases[] = {
      {1, 1 << 3, "s_L1S1_BANK_PLANS_CLUE.wav"},
      {19, 1 << 13, "s_L5S2_HALDEN.wav"},
      {20, 1 << 14, nullptr},  // a row without a sample: the bit only
      {2, 0, nullptr},         // no clue in the level
      {48, 0, nullptr},        // the empty rows' marker is no level
  };
  static std::vector<std::string> lines;
  static std::vector<GameEntity*> speakers;
  SpeechManager speech;
  SpeechManager* savedManager = TheSpeechManager;
  TheSpeechManager = &speech;
  speech.enabled = 1;
  // The lines the level asks for are recorded; the rest goes where it went.
  struct RecordedLines final : SpeechLines {
    SpeechLines* rest = TheSpeechLines();
    void OnEvent(SpeechManager*, const SpeechEvent& e) override {
      if (e.type == 5) lines.emplace_back(e.streamName), speakers.push_back(e.second);
    }
    void SayPickupItem(SpeechManager* m, GameEntity* who, uint32_t contents) override {
      if (rest != nullptr) rest->SayPickupItem(m, who, contents);
    }
    void SayPickupWeapon(SpeechManager* m, int32_t kind) override {
      if (rest != nullptr) rest->SayPickupWeapon(m, kind);
    }
    void SayGrenadeBad(SpeechManager* m) override {
      if (rest != nullptr) rest->SayGrenadeBad(m);
    }
    void Comment(SpeechManager* m, int32_t kind) override {
      if (rest != nullptr) rest->Comment(m, kind);
    }
    void WatchHeroes(SpeechManager* m, float dt) override {
      if (rest != nullptr) rest->WatchHeroes(m, dt);
    }
    void LevelStarted() override {
      if (rest != nullptr) rest->LevelStarted();
    }
    void LevelUpdate() override {
      if (rest != nullptr) rest->LevelUpdate();
    }
    void LevelEnded() override {
      if (rest != nullptr) rest->LevelEnded();
    }
  } recorded;
  SetSpeechLines(&recorded);
  static GameEntity partner("partner");
  // Only the partner's remark matters here: the rest does nothing.
  struct PartnerRemarks final : PickupSurroundings {
    void AddGrenades(GameEntity*, int32_t) override {}
    void CollectClue(GameEntity*) override {}
    void CollectItem(GameEntity*, int32_t, int32_t) override {}
    void WearGasMask(GameEntity*) override {}
    GameEntity* OtherHero(GameEntity*) override { return &partner; }
    ResourceActor* AmmoModel(int32_t) override { return nullptr; }
  } partnerRemarks;
  SetPickupSurroundings(&partnerRemarks);
  const int32_t savedMask = GameStatsRecords[2].words[75];
  const int32_t savedWorld = CurrentWorldIndex;
  for (const Case& c : cases) {
    lines.clear();
    speakers.clear();
    GameStatsRecords[2].words[75] = 0;
    CurrentWorldIndex = c.level;
    auto* heroClass = block<texp_DestructableEntity>(36);
    heroClass->m_health = 100;
    DestructableEntity hero("hero");
    hero.m_class = heroClass;
    auto* itemClass = block<texp_PowerUpEntity>(70);
    itemClass->m_clue = 1;
    PowerUpEntity item("clue");
    item.m_class = itemClass;
    item.m_flags |= CTNODE_VISIBLE | CTNODE_ENABLED;
    EXPECT_EQ(item.Collect(&hero), 1) << c.level;
    EXPECT_EQ(GameStatsRecords[2].words[75], c.mask) << c.level;
    if (c.remark != nullptr) {
      ASSERT_EQ(lines.size(), 1u) << c.level;
      EXPECT_EQ(lines[0], c.remark);
      EXPECT_EQ(speakers[0], &partner);
    } else {
      EXPECT_TRUE(lines.empty()) << c.level;
    }
    hero.m_class = nullptr;
    item.m_class = nullptr;
  }
  SetPickupSurroundings(nullptr);
  SetSpeechLines(recorded.rest);
  TheSpeechManager = savedManager;
  CurrentWorldIndex = savedWorld;
  GameStatsRecords[2].words[75] = savedMask;
}

TEST_F(PickupsAndProps, AKilledEnemyDropsTwoClipsOnceAndUnlimitedKindsNothing) {
  struct Case {
    const char* what;
    uint32_t bits;
    int32_t kind;
    int32_t dropped;
    uint32_t bitsAfter;
  };
  const Case cases[] = {
      {"a rifle with the drop bit", 0x5, 6, 1, 0x1},
      {"without the bit", 0x1, 6, 0, 0x1},
      {"an unlimited kind", 0x4, 3, 0, 0x4},
      {"no weapon", 0x4, -1, 0, 0x4},
  };
  for (const Case& c : cases) {
    TheAmmoPickupManager.Shutdown();
    uint32_t bits = c.bits;
    const ZVector at{10.0f, 50.0f, 20.0f, 1.0f};
    EXPECT_EQ(TheAmmoPickupManager.DropFromEnemy(&bits, c.kind, 30, 2, nullptr, at), c.dropped) << c.what;
    EXPECT_EQ(bits, c.bitsAfter) << c.what;
    ASSERT_EQ(TheAmmoPickupManager.pickups.size(), size_t(c.dropped)) << c.what;
    if (c.dropped) {
      const CAmmoPickup* p = TheAmmoPickupManager.pickups[0];
      EXPECT_EQ(p->amount, 60) << c.what;
      EXPECT_EQ(p->ammoType, 2);
      EXPECT_EQ(p->motion.state, 2) << "it looks for the ground";
      // Killed a second time, it drops nothing more.
      EXPECT_EQ(TheAmmoPickupManager.DropFromEnemy(&bits, c.kind, 30, 2, nullptr, at), 0) << c.what;
    }
  }
}

TEST_F(PickupsAndProps, TheNearestAmmunitionWithinReachIsFound) {
  GameEntity hero("hero");
  hero.transform.position = {0.0f, 100.0f, 0.0f, 1.0f};
  struct Case {
    const char* what;
    ZVector at;
    bool active;
  };
  const Case cases[] = {
      {"far", {200.0f, 100.0f, 0.0f, 1.0f}, true},
      {"below the feet", {5.0f, 75.0f, 0.0f, 1.0f}, true},
      {"taken already", {2.0f, 100.0f, 0.0f, 1.0f}, false},
      {"nearest", {30.0f, 100.0f, 30.0f, 1.0f}, true},
      {"near, above", {0.0f, 290.0f, 60.0f, 1.0f}, true},
      {"too high", {1.0f, 310.0f, 0.0f, 1.0f}, true},
  };
  for (const Case& c : cases) {
    TheAmmoPickupManager.Add(20, 5, 1, nullptr, c.at, 0);
    TheAmmoPickupManager.pickups.back()->active = c.active;
  }
  CAmmoPickup* found = TheAmmoPickupManager.FindNearest(&hero, 40.0f);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, TheAmmoPickupManager.pickups[3]);
  found->active = 0;
  EXPECT_EQ(TheAmmoPickupManager.FindNearest(&hero, 40.0f), TheAmmoPickupManager.pickups[4]);
  TheAmmoPickupManager.pickups[4]->active = 0;
  EXPECT_EQ(TheAmmoPickupManager.FindNearest(&hero, 40.0f), nullptr);
}

// Lying ammunition is drawn with the weapons' model of its kind, asked for
// each record still lying in an active sector; without surroundings (the
// default) nothing is asked and nothing drawn.
TEST_F(PickupsAndProps, LyingAmmunitionAsksForTheModelOfItsKindOnlyWhereItShows) {
  struct Models final : PickupSurroundings {
    void AddGrenades(GameEntity*, int32_t) override {}
    void CollectClue(GameEntity*) override {}
    void CollectItem(GameEntity*, int32_t, int32_t) override {}
    void WearGasMask(GameEntity*) override {}
    GameEntity* OtherHero(GameEntity*) override { return nullptr; }
    ResourceActor* AmmoModel(int32_t ammoType) override {
      asked.push_back(ammoType);
      return nullptr;
    }
    std::vector<int32_t> asked;
  } models;
  WorldSectorBaseBase shown("shown", nullptr, nullptr), hidden("hidden", nullptr, nullptr);
  shown.active = 1;
  hidden.active = 0;
  const ZVector at{0.0f, 0.0f, 0.0f, 1.0f};
  TheAmmoPickupManager.Add(20, 5, 1, nullptr, at, 0);
  TheAmmoPickupManager.Add(20, 5, 2, &shown, at, 0);
  TheAmmoPickupManager.Add(20, 5, 3, &hidden, at, 0);
  TheAmmoPickupManager.Add(20, 5, 4, &shown, at, 0);
  TheAmmoPickupManager.pickups.back()->active = 0;  // taken
  PickupSurroundings* saved = ThePickupSurroundings();
  SetPickupSurroundings(nullptr);
  TheAmmoPickupManager.Render();
  SetPickupSurroundings(&models);
  TheAmmoPickupManager.Render();
  SetPickupSurroundings(saved);
  EXPECT_EQ(models.asked, (std::vector<int32_t>{1, 2}));
}

TEST_F(PickupsAndProps, AFallingPickupBouncesAtAThirdOfItsSpeedAndNeverSinks) {
  PickupMotion m;
  m.state = 2;  // no world: the ground is the origin
  ZVector at{0.0f, 300.0f, 0.0f, 1.0f};
  float lowest = at.y, lastFall = 0.0f;
  bool bounced = false;
  for (int i = 0; i < 600; ++i) {
    const float before = m.velocity.y;
    m.Step(&at, 1.0f / 60.0f, nullptr);
    lowest = std::min(lowest, at.y);
    if (!bounced && m.velocity.y > 0.0f) {
      bounced = true;
      lastFall = before - (1.0f / 60.0f) * 2500.0f;
      EXPECT_NEAR(m.velocity.y, lastFall * -0.3f, 1e-3f);
    }
  }
  EXPECT_TRUE(bounced);
  EXPECT_EQ(m.restHeight, 1.0f);
  EXPECT_GE(lowest, 1.0f);
}

TEST_F(PickupsAndProps, ABarrelLeaksFromAtMostFiveHolesBelowItsLiquid) {
  auto* c = block<texp_BarrelEntity>(86);
  c->m_liquidAmount = 10.0f;
  BarrelEntity barrel("barrel");
  barrel.m_class = c;
  barrel.height = 100.0f;
  barrel.liquid = 10.0f;
  struct Shot {
    float y;
    int32_t holesAfter;
  };
  // Above the liquid is refused once it has drained below; the sixth is refused.
  const Shot shots[] = {{20, 1}, {30, 2}, {40, 3}, {50, 4}, {60, 5}, {70, 5}};
  for (const Shot& s : shots) {
    // The shot code records the hit on the destructable it hit.
    DestructableEntity& hit = barrel;
    hit.lastHitPoint = {0.0f, s.y, 50.0f, 1.0f};
    hit.lastHitNormal = {0.0f, 0.0f, 1.0f, 1.0f};
    hit.lastHitValid = 1;
    const size_t before = barrel.holes.size();
    EXPECT_EQ(barrel.TakeDamage(50.0f, 0, nullptr), 0);
    EXPECT_EQ(barrel.holeCount, s.holesAfter) << s.y;
    if (barrel.holes.size() > before) {
      // The hole is where the shot went in.
      EXPECT_NEAR(barrel.holes.back().level, s.y / 100.0f, 1e-5f) << s.y;
      EXPECT_EQ(barrel.holes.back().point.y, s.y);
      EXPECT_EQ(barrel.holes.back().normal.z, 1.0f);
    }
  }
  // Five holes drain 2 units a second; the top hole (0.6) stops once the
  // liquid falls below it.
  for (int i = 0; i < 30; ++i) barrel.Update();
  EXPECT_NEAR(barrel.liquid, 9.0f, 1e-3f);
  barrel.liquid = 5.5f;  // fill 0.55: the holes at 0.6 stop
  barrel.Update();
  EXPECT_EQ(barrel.holeCount, 4);
  barrel.lastHitPoint = {0.0f, 80.0f, 50.0f, 1.0f};
  barrel.TakeDamage(50.0f, 0, nullptr);
  EXPECT_EQ(barrel.holeCount, 4) << "a hole above the liquid";
  // An empty barrel never leaks.
  auto* dry = block<texp_BarrelEntity>(86);
  dry->m_liquidAmount = 0.0f;
  BarrelEntity empty("empty");
  empty.m_class = dry;
  empty.height = 100.0f;
  empty.lastHitPoint = {0.0f, 5.0f, 0.0f, 1.0f};
  empty.lastHitValid = 1;
  empty.TakeDamage(50.0f, 0, nullptr);
  EXPECT_EQ(empty.holeCount, 0);
  // Shot while the game stands still (no frame time), the jet's landing is
  // still found within its time limit.
  FrameTime = 0.0f;
  BarrelEntity still("still");
  still.m_class = c;
  still.height = 100.0f;
  still.liquid = 10.0f;
  still.AddHole(0.1f, {0.0f, 10.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f});
  EXPECT_EQ(still.holeCount, 1);
  FrameTime = 1.0f / 60.0f;
  still.ClearHoles();
  still.m_class = nullptr;
  barrel.ClearHoles();
  barrel.m_class = nullptr;
  empty.m_class = nullptr;
}

TEST_F(PickupsAndProps, APaintingFallsInOneOfItsAllowedModesAndWithNoneStaysPut) {
  struct Case {
    uint32_t bits;
    int32_t random;
    int32_t mode;
  };
  const Case cases[] = {
      {0b001, 7, PAINTING_FALL_FORWARD}, {0b010, 7, PAINTING_FALL_DOWN}, {0b100, 7, PAINTING_SWING},
      {0b011, 0, PAINTING_FALL_FORWARD}, {0b011, 1, PAINTING_FALL_DOWN},  {0b110, 1, PAINTING_SWING},
      {0b111, 5, PAINTING_SWING},        {0b101, 4, PAINTING_FALL_FORWARD}, {0b000, 3, PAINTING_NONE},
  };
  for (const Case& c : cases) EXPECT_EQ(PaintingEntity::PickMode(c.bits, c.random), c.mode) << c.bits << "/" << c.random;

  // Shot down with no mode allowed: it neither moves nor turns, and is done.
  auto* cls = block<texp_PaintingEntity>(87);
  cls->m_health = 10;
  cls->m_bitsPaintingEntity1 = 0;
  PaintingEntity painting("portrait");
  painting.m_class = cls;
  painting.health = 10.0f;
  painting.transform.position = {5.0f, 150.0f, 7.0f, 1.0f};
  painting.TakeDamage(20.0f, 0, nullptr);
  EXPECT_EQ(painting.state, 3);
  for (int i = 0; i < 30; ++i) painting.Update();
  EXPECT_EQ(painting.transform.position.y, 150.0f);
  EXPECT_EQ(painting.transform.rotation.w, 1.0f);
  painting.m_class = nullptr;

  // Falling down, it comes to rest on its own height when nothing lies below.
  auto* falls = block<texp_PaintingEntity>(87);
  falls->m_health = 10;
  falls->m_bitsPaintingEntity1 = 0b010;
  PaintingEntity fallen("landscape");
  fallen.m_class = falls;
  fallen.health = 10.0f;
  fallen.transform.position = {0.0f, 150.0f, 0.0f, 1.0f};
  fallen.TakeDamage(20.0f, 0, nullptr);
  ASSERT_EQ(fallen.mode, PAINTING_FALL_DOWN);
  for (int i = 0; i < 600 && fallen.state != 3; ++i) fallen.Update();
  EXPECT_EQ(fallen.state, 3);
  EXPECT_NEAR(fallen.transform.position.y, 150.0f, 1e-3f);
  fallen.m_class = nullptr;
}

// A painting that swings on its nail turns about the nail: the nail's point
// on the painting stays where it is while the painting turns (it used to
// turn about the painting's own origin, sliding off its nail).
TEST_F(PickupsAndProps, ASwingingPaintingTurnsAboutItsNail) {
  auto* cls = block<texp_PaintingEntity>(87);
  cls->m_health = 10;
  cls->m_bitsPaintingEntity1 = 0b100;
  for (uint32_t seed : {3u, 11u, 29u}) {
    zSetRandomSeed(seed);
    PaintingEntity painting("portrait");
    painting.m_class = cls;
    painting.health = 10.0f;
    cls->m_health = 10;
    painting.width = 120.0f;
    painting.heightOfModel = 80.0f;
    painting.transform.position = {40.0f, 150.0f, -20.0f, 1.0f};
    zQuaternionRotationY(&painting.transform.rotation, 0.7f);
    painting.TakeDamage(20.0f, 0, nullptr);
    ASSERT_EQ(painting.mode, PAINTING_SWING);
    float turned = 0.0f;
    for (int i = 0; i < 40; ++i) {
      painting.Update();
      turned = std::max(turned, std::fabs(painting.angles[2]));
      ZVector nail = painting.pivotLocal;
      zQuaternionRotateVector(&painting.transform.rotation, &nail);
      EXPECT_NEAR(painting.transform.position.x + nail.x, painting.pivot.x, 1e-3f) << seed << " at " << i;
      EXPECT_NEAR(painting.transform.position.y + nail.y, painting.pivot.y, 1e-3f) << seed << " at " << i;
      EXPECT_NEAR(painting.transform.position.z + nail.z, painting.pivot.z, 1e-3f) << seed << " at " << i;
    }
    EXPECT_GT(turned, 0.01f) << "it swings";
    painting.m_class = nullptr;
  }
}

TEST_F(PickupsAndProps, ACanFliesAlongTheShotAndTheTrafficLightFollowsItsAnimation) {
  CanEntity can("can");
  can.Launch({0.0f, 0.0f, 0.0f, 1.0f}, {100.0f, 0.0f, 0.0f, 1.0f}, true);
  EXPECT_EQ(can.flying, 1);
  const float speed = std::sqrt(can.velocity.x * can.velocity.x + can.velocity.y * can.velocity.y +
                                can.velocity.z * can.velocity.z);
  EXPECT_GE(speed, 1000.0f);
  EXPECT_LE(speed, 1200.0f);
  EXPECT_GT(can.velocity.x, 0.0f);
  EXPECT_GT(can.velocity.y, 0.0f);
  // A blast with no hit launches it faster, up to 1600.
  for (int i = 0; i < 20; ++i) {
    can.Launch({0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 100.0f, 1.0f}, false);
    const float s = std::sqrt(can.velocity.x * can.velocity.x + can.velocity.y * can.velocity.y +
                              can.velocity.z * can.velocity.z);
    EXPECT_LE(s, 1600.0f);
    EXPECT_GE(s, 1000.0f);
  }

  struct Light {
    float progress;
    int32_t state;
  };
  const Light lights[] = {{0.0f, 2}, {0.443f, 2}, {0.444f, 1}, {0.498f, 1}, {0.499f, 0},
                          {0.5f, 0}, {0.943f, 0}, {0.944f, 1}, {0.95f, 1},  {1.0f, 1}};
  for (const Light& l : lights) EXPECT_EQ(TrafficLightEntity::LightStateAt(l.progress), l.state) << l.progress;
}

// Foliage seen through waits for the world's sorted list; other foliage draws
// in the walk as any prop does.
TEST_F(PickupsAndProps, AlphaSortedFoliageJoinsTheSortedListOncePerFrame) {
  DepthSortedDrawList list;
  DepthSortedDrawList* const saved = TheDepthSortedDrawList;
  TheDepthSortedDrawList = &list;
  LandscapeEntity sorted("bush"), plain("tree");
  sorted.alphaSorted = 1;
  sorted.Render();
  sorted.RenderPass3();
  sorted.Render();
  plain.Render();
  plain.RenderPass3();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Entry(0).entity, &sorted);
  EXPECT_NE(list.Entry(0).draw, nullptr) << "drawn lit, as the prop draws itself";
  list.Render();
  EXPECT_EQ(list.Count(), 0);
  TheDepthSortedDrawList = nullptr;
  sorted.Render();  // no level world: nothing to join, nothing drawn
  TheDepthSortedDrawList = saved;
}

// Swaying foliage rustles (its timer for that hero starts again) only for the
// controlled hero near it and moving; a still or far hero only runs the timer
// down or leaves it. Without surroundings (the default) there is no hero.
TEST_F(PickupsAndProps, FoliageRustlesForTheControlledHeroMovingThroughIt) {
  struct Heroes final : FoliageSurroundings {
    GameEntity* ControlledHero(int32_t* index) override {
      *index = heroIndex;
      return hero;
    }
    float HeroSpeed(GameEntity* asked) override { return asked == hero ? speed : 0.0f; }
    GameEntity* hero = nullptr;
    int32_t heroIndex = 0;
    float speed = 0.0f;
  } heroes;
  GameEntity hero("hero");
  struct Case {
    const char* what;
    bool surroundings;
    int32_t index;
    float distance, speed;
    float timer[2];  // the rustle timers after one update from 0
  };
  const float t = FrameTime;
  const Case cases[] = {
      {"no surroundings", false, 0, 10.0f, 1.0f, {0.0f, 0.0f}},
      {"near and moving", true, 0, 10.0f, 1.0f, {2.0f, 0.0f}},
      {"the other hero, near and moving", true, 1, 10.0f, 1.0f, {0.0f, 2.0f}},
      {"near and still", true, 0, 10.0f, 0.0f, {-t, 0.0f}},
      {"far and moving", true, 0, 200.0f, 1.0f, {0.0f, 0.0f}},
  };
  FoliageSurroundings* saved = TheFoliageSurroundings();
  for (const Case& c : cases) {
    LandscapeEntity bush("bush");
    bush.wobble = 1;
    bush.amplitude = 0.1f;
    hero.transform.position = {bush.transform.position.x + c.distance, bush.transform.position.y,
                               bush.transform.position.z, 1.0f};
    heroes.hero = &hero;
    heroes.heroIndex = c.index;
    heroes.speed = c.speed;
    SetFoliageSurroundings(c.surroundings ? &heroes : nullptr);
    LandscapeEntity::rustleTimer[0] = LandscapeEntity::rustleTimer[1] = 0.0f;
    bush.Update();
    EXPECT_FLOAT_EQ(LandscapeEntity::rustleTimer[0], c.timer[0]) << c.what;
    EXPECT_FLOAT_EQ(LandscapeEntity::rustleTimer[1], c.timer[1]) << c.what;
  }
  SetFoliageSurroundings(saved);
  LandscapeEntity::rustleTimer[0] = LandscapeEntity::rustleTimer[1] = 0.0f;
}

TEST_F(PickupsAndProps, ABrokenPropShowsItsPickupScoresItsCostAndFades) {
  auto* itemClass = block<texp_PowerUpEntity>(70);
  itemClass->m_healthGain = 25;
  PowerUpEntity hidden("hidden_medkit");
  hidden.m_class = itemClass;
  hidden.m_flags &= ~uint32_t(CTNODE_VISIBLE | CTNODE_ENABLED);

  auto* crateClass = block<texp_DestructableEntity>(36);
  crateClass->m_health = 10;
  crateClass->m_cost = 250;
  crateClass->m_visibleWhenDead = 1;
  crateClass->m_fadeWhenDead = 1;
  crateClass->m_deathPickup = CTNodeRef{0, &hidden};
  DestructableEntity crate("crate");
  crate.m_class = crateClass;
  crate.m_flags |= CTNODE_VISIBLE | CTNODE_ENABLED;
  crate.transform.position = {100.0f, 0.0f, 200.0f, 1.0f};
  GameEntity shooter("shooter");
  const int32_t scoreBefore = GameStatsRecords[0].words[0];
  EXPECT_EQ(crate.TakeDamage(40.0f, 0, &shooter), 1);
  EXPECT_EQ(GameStatsRecords[0].words[0], scoreBefore + 250);
  // The pickup shows where the crate stood, lifted a little, and can be taken.
  EXPECT_NE(hidden.m_flags & CTNODE_VISIBLE, 0u);
  EXPECT_NE(hidden.m_flags & CTNODE_ENABLED, 0u);
  EXPECT_EQ(hidden.transform.position.x, 100.0f);
  EXPECT_EQ(hidden.transform.position.y, 10.0f);
  EXPECT_EQ(hidden.transform.position.z, 200.0f);
  EXPECT_EQ(hidden.popState, 1);
  // Visible when dead, it fades out over two seconds.
  for (int i = 0; i < 110; ++i) crate.Update();
  EXPECT_NE(crate.m_flags & CTNODE_VISIBLE, 0u);
  for (int i = 0; i < 15; ++i) crate.Update();
  EXPECT_EQ(crate.m_flags & CTNODE_VISIBLE, 0u);
  // Broken by nobody (a fall, a script) it scores nothing.
  auto* otherClass = block<texp_DestructableEntity>(36);
  otherClass->m_health = 10;
  otherClass->m_cost = 250;
  DestructableEntity other("other");
  other.m_class = otherClass;
  other.TakeDamage(40.0f, 0, nullptr);
  EXPECT_EQ(GameStatsRecords[0].words[0], scoreBefore + 250);
  GameStatsRecords[0].words[0] = scoreBefore;
  crate.m_class = nullptr;
  other.m_class = nullptr;
  hidden.m_class = nullptr;
}

// A destroyed object's death effect plays out and ends like its dying
// effects: nothing kills it later, and one that lived for good would hold
// its slot in the effect manager for the rest of the stage.
TEST_F(PickupsAndProps, ADeathEffectEndsByItself) {
  CEffectData data;
  CEffectData* const savedData = TheEffectData;
  CEffectManager* const savedManager = ActiveEffectManager;
  TheEffectData = &data;
  ASSERT_EQ(data.ParseScript("\"cratebits\" SMOKE 1 END 1.0 TIME { 0.0 1 } ", 1), 1);
  CEffectManager manager;
  ActiveEffectManager = &manager;
  auto* crateClass = block<texp_DestructableEntity>(36);
  crateClass->m_health = 10;
  crateClass->m_deathEffectName = zkStringCRC("cratebits");
  DestructableEntity crate("crate");
  crate.m_class = crateClass;
  crate.m_flags |= CTNODE_VISIBLE | CTNODE_ENABLED;
  EXPECT_EQ(crate.TakeDamage(40.0f, 0, nullptr), 1);
  EXPECT_EQ(manager.LiveCount(), 1) << "the death effect starts";
  const float savedFrame = FrameTime;
  FrameTime = 1.0f;
  for (int second = 0; second < 60; ++second) manager.Update();
  FrameTime = savedFrame;
  EXPECT_EQ(manager.LiveCount(), 0) << "and is over within a minute";
  crate.m_class = nullptr;
  ActiveEffectManager = savedManager;
  TheEffectData = savedData;
}

// What of worth the controlled hero breaks counts towards his partner's
// remark on the damage, as glass and shattering objects do; what anybody
// else breaks, or a worthless thing, does not.
TEST_F(PickupsAndProps, ACrateTheControlledHeroBreaksCountsForThePartnersRemark) {
  GameEntity hero("hero");
  GameEntity other("other");
  class HeroIs final : public BreakageSurroundings {
   public:
    explicit HeroIs(const GameEntity* h) : hero(h) {}
    bool IsControlledHero(const GameEntity* e) override { return e == hero; }
    void AddScore(int32_t) override {}
    const GameEntity* hero;
  } surroundings(&hero);
  SetBreakageSurroundings(&surroundings);
  SpeechManager speech;
  SpeechManager* const savedManager = TheSpeechManager;
  TheSpeechManager = &speech;
  struct Case {
    GameEntity* attacker;
    int16_t cost;
    int32_t counted;
  } cases[] = {{&hero, 250, 1}, {&other, 250, 0}, {nullptr, 250, 0}, {&hero, 0, 0}};
  const int32_t scoreBefore = GameStatsRecords[0].words[0];
  for (const Case& k : cases) {
    auto* cls = block<texp_DestructableEntity>(36);
    cls->m_health = 10;
    cls->m_cost = k.cost;
    DestructableEntity crate("crate");
    crate.m_class = cls;
    const int32_t before = speech.breakageCount;
    EXPECT_EQ(crate.TakeDamage(40.0f, 0, k.attacker), 1);
    EXPECT_EQ(speech.breakageCount - before, k.counted) << (k.attacker == &hero ? "hero" : "not the hero") << ", cost "
                                                        << k.cost;
    crate.m_class = nullptr;
  }
  GameStatsRecords[0].words[0] = scoreBefore;
  TheSpeechManager = savedManager;
  SetBreakageSurroundings(nullptr);
}

// A shattering object scores its cost in the stage's statistics when a hero
// breaks it, like any destructable; anyone else scores nothing. The hook
// that carries the score was left empty, so breakage never counted.
TEST_F(PickupsAndProps, AShatteringObjectScoresItsCostForAHeroOnly) {
  GameEntity hero("hero");
  hero.kindFlags |= EKF_PLAYER;
  GameEntity bystander("bystander");
  struct Case {
    GameEntity* attacker;
    int32_t scored;
  } cases[] = {{&hero, 40}, {&bystander, 0}, {nullptr, 0}};
  const int32_t scoreBefore = GameStatsRecords[0].words[0];
  for (const Case& c : cases) {
    auto* cls = block<texp_ShatterEntity>(83);
    cls->m_cost = 40;
    ShatterEntity bottle("bottle");
    bottle.m_class = cls;
    cls->m_health = 1;  // as its load sets it
    const int32_t before = GameStatsRecords[0].words[0];
    EXPECT_EQ(bottle.TakeDamage(1.0f, 0, c.attacker), 1);
    EXPECT_EQ(GameStatsRecords[0].words[0] - before, c.scored) << bottle.m_name;
    EXPECT_EQ(cls->m_health, 0);
    EXPECT_EQ(bottle.TakeDamage(1.0f, 0, c.attacker), 0) << "a second hit does nothing";
    EXPECT_EQ(GameStatsRecords[0].words[0] - before, c.scored);
    bottle.m_class = nullptr;
  }
  GameStatsRecords[0].words[0] = scoreBefore;
}

TEST_F(PickupsAndProps, ATrafficLightTintsTheHeroNearItByItsState) {
  CLightNodes nodes;
  TrafficLightEntity light("trafficlights 0");
  light.health = 100.0f;
  light.glowPoint = {0.0f, 0.0f, 0.0f, 1.0f};
  nodes.trafficLights[0] = &light;
  nodes.trafficLightCount = 1;
  struct Case {
    const char* what;
    float distance;
    float health;
    int32_t red;  // the light shows red (state 2) with no animation playing
  };
  const Case cases[] = {
      {"close", 100.0f, 100.0f, 31}, {"at the edge of full glow", 141.0f, 100.0f, 31},
      {"fading", 180.0f, 100.0f, 12}, {"too far", 201.0f, 100.0f, 0},
      {"broken", 100.0f, 0.0f, 0},
  };
  for (const Case& c : cases) {
    light.health = c.health;
    int32_t ambient[3] = {50, 50, 50};
    nodes.AddTrafficLightGlow({c.distance, 0.0f, 0.0f, 1.0f}, ambient);
    EXPECT_EQ(ambient[0], 50 + c.red) << c.what;
    EXPECT_EQ(ambient[1], 50) << c.what;
    EXPECT_EQ(ambient[2], 50) << c.what;
  }
  // Each channel stops at full intensity.
  light.health = 100.0f;
  int32_t bright[3] = {120, 120, 120};
  nodes.AddTrafficLightGlow({10.0f, 0.0f, 0.0f, 1.0f}, bright);
  EXPECT_EQ(bright[0], 127);
  nodes.trafficLights[0] = nullptr;
}

// A barrel standing on the floor: the jet from a hole lands on the floor
// (the landscape; the search used to look at props only and never found a
// floor, so no splash and no loop sound), a dribble lands near the barrel,
// and once the liquid falls below the hole the splash slides back to the
// barrel within a second and a half, when the hole ends.
class BarrelOnFloor : public worldtest::FloorTest {
 protected:
  void SetUp() override {
    FloorTest::SetUp();
    ASSERT_EQ(TovenarRuntimeInitialise(), 1);
    FrameTime = 1.0f / 60.0f;
  }
  void TearDown() override {
    CTRuntimeShutdown();
    FloorTest::TearDown();
  }
};

TEST_F(BarrelOnFloor, TheJetLandsOnTheFloorAndItsSplashSlidesBackWhenItStops) {
  auto* c = static_cast<texp_BarrelEntity*>(CTCreateEntityClass(86));
  std::unique_ptr<CTEntityClass> owned(c);
  c->m_liquidAmount = 10.0f;
  BarrelEntity barrel("barrel");
  barrel.m_class = c;
  barrel.height = 100.0f;
  barrel.liquid = 10.0f;
  barrel.AddHole(0.3f, {0.0f, 30.0f, 20.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f});
  ASSERT_EQ(barrel.holes.size(), 1u);
  const BarrelEntity::Hole& h = barrel.holes.front();
  ASSERT_TRUE(h.landed) << "the jet meets the floor";
  EXPECT_NEAR(h.farPoint.y, 4.0f, 1e-3f) << "the splash sits 4 above the floor";
  EXPECT_GT(h.farPoint.z, 40.0f);
  EXPECT_NEAR(h.nearPoint.y, 0.0f, 1e-3f);
  EXPECT_GT(h.nearPoint.z, 20.0f);
  EXPECT_LT(h.nearPoint.z, h.farPoint.z) << "the dribble lands nearer the barrel";
  const ZVector far = h.farPoint, nearer = h.nearPoint;
  // The liquid falls below the hole: the gush stops and the splash slides.
  barrel.liquid = 2.0f;
  barrel.Update();
  EXPECT_EQ(barrel.holeCount, 0);
  ASSERT_EQ(barrel.holes.size(), 1u);
  struct Step {
    int updates;  // after the stop
    float along;  // of the way from the far point to the near one
  } steps[] = {{15, 15.0f / 60.0f / 1.5f}, {45, 45.0f / 60.0f / 1.5f}, {89, 89.0f / 60.0f / 1.5f}};
  int done = 0;
  for (const Step& s : steps) {
    while (done < s.updates) barrel.Update(), ++done;
    ASSERT_EQ(barrel.holes.size(), 1u) << s.updates;
    const ZVector& p = barrel.holes.front().splashPoint;
    EXPECT_NEAR(p.z, far.z + (nearer.z - far.z) * s.along, 0.05f) << s.updates;
    EXPECT_NEAR(p.y, far.y + (nearer.y - far.y) * s.along, 0.05f) << s.updates;
  }
  barrel.Update(), barrel.Update();
  EXPECT_TRUE(barrel.holes.empty()) << "the hole ends after a second and a half";
  barrel.m_class = nullptr;
}

// A can knocked across the floor bounces, rolls and comes to rest on it,
// its middle its radius (and half a unit) above the floor; it never sinks
// into the floor on the way.
using CanOnFloor = BarrelOnFloor;

TEST_F(CanOnFloor, AKnockedCanBouncesAndComesToRestOnTheFloor) {
  struct Case {
    ZVector start;
    ZVector velocity;  // units a second, as a knock leaves it
  } cases[] = {
      {{0, 5.5f, 0, 1}, {100, 0, 0, 1}},
      {{50, 40, -30, 1}, {0, 200, -80, 1}},
      {{-100, 60, 100, 1}, {-60, -300, 20, 1}},
  };
  for (const Case& c : cases) {
    CanEntity can("can");
    can.canRadius = 5.0f;
    can.transform.position = c.start;
    can.velocity = c.velocity;
    can.flying = 1;
    ASSERT_TRUE(can.flying);
    int updates = 0;
    float lowest = 1e9f;
    while (can.flying && updates < 600) {
      can.Update();
      ++updates;
      lowest = std::min(lowest, can.transform.position.y);
    }
    EXPECT_FALSE(can.flying) << "at rest within ten seconds, from " << c.start.x;
    EXPECT_NEAR(can.transform.position.y, 5.5f, 0.05f) << "on the floor";
    EXPECT_GT(lowest, 5.0f - 0.05f) << "never sinking into it";
    EXPECT_LT(std::fabs(can.transform.position.x), 500.0f);
  }
}

}  // namespace

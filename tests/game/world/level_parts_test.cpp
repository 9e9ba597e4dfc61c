// The level world's parts on small fixtures: streaming order and release of
// sector packages, checkpoints, trigger edges, destructable damage, splines,
// the sky cube's fade, regions and set pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "game/audio/soundfxmanager.h"
#include "game/entities/lightnodes.h"
#include "game/entities/nodeentities.h"
#include "game/entities/props.h"
#include "game/entities/splines.h"
#include "game/shell/package.h"
#include "game/shell/resourceactor.h"
#include "game/stage/levelactions.h"
#include "game/stage/maingamestate.h"
#include "game/tovenar/texp_parms.h"
#include "game/tovenar/tovenar.h"
#include "game/world/camera.h"
#include "game/world/maingameworld.h"
#include "game/world/regions.h"
#include "game/world/setpieces.h"
#include "game/world/worldsector.h"
#include "runtime/ctcondition.h"
#include "shell_fixture.h"
#include "tools/assetkit/level_writer.h"

namespace {

class LevelParts : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(TovenarRuntimeInitialise(), 1);
    InstallStageHandlers();
    new CPackageManager;
  }
  void TearDown() override {
    world.reset();
    delete ThePackageManager;
    CTRuntimeShutdown();
    TheCheckpoint = CheckpointRecord{};
    CheckpointActive = 0;
    ShellTest::TearDown();
  }
  // A world of the named sectors, each with its own package.
  void makeWorld(const std::vector<std::string>& names) {
    assetkit::Level level;
    level.ownPackages = 1;
    for (const std::string& n : names) {
      assetkit::LevelSector s;
      s.name = n;
      level.sectors.push_back(s);
    }
    image_ = assetkit::WriteLevelText(level);
    world = std::make_unique<MainGameWorld>(nullptr, "w_test_globalsector");
    std::strcpy(world->m_name, "w_test");
    ASSERT_EQ(world->ParseTETData(image_.data(), uint32_t(image_.size()), 0), 1) << log();
    world->BindSectors();
  }
  CPackage* packageOf(const char* sector) { return sectorNamed(sector)->package; }
  WorldSectorBaseBase* sectorNamed(const char* name) {
    return static_cast<WorldSectorBaseBase*>(world->FindSector(name));
  }
  static void setActive(MainGameWorld* w, std::initializer_list<const char*> names, int32_t clear) {
    uint32_t crcs[10] = {};
    int k = 0;
    for (const char* n : names) crcs[k++] = zkStringCRC(n);
    SetSectorsActive(w, crcs, clear);
  }
  static const CTSimpleFunctionRecord* record(bool action, const char* name) {
    int count = 0;
    const CTSimpleFunctionRecord* r = action ? CTGetActionRegistry(&count) : CTGetFunctionRegistry(&count);
    for (int i = 0; i < count; ++i)
      if (r[i].name != nullptr && std::strcmp(r[i].name, name) == 0) return &r[i];
    return nullptr;
  }

  std::unique_ptr<MainGameWorld> world;
  assetkit::Bytes image_;
};

TEST_F(LevelParts, SectorsAreRequestedInTheScriptsOrderAndReleasedAtOnce) {
  makeWorld({"World", "globalsector", "a", "b", "c"});
  EXPECT_EQ(sectorNamed("globalsector")->global, 1);
  EXPECT_STREQ(packageOf("a")->name, "tovenarw_test_a");
  setActive(world.get(), {"c", "a"}, 1);
  EXPECT_EQ(packageOf("c")->priority, 4);
  EXPECT_EQ(packageOf("c")->loadOrder, 1);
  EXPECT_EQ(packageOf("a")->loadOrder, 2);
  EXPECT_EQ(packageOf("b")->priority, 0);
  EXPECT_EQ(packageOf("globalsector")->priority, 4) << "the fixed sectors stay wanted";
  EXPECT_EQ(packageOf("World")->priority, 4);
  // Arrival activates the sector; dropping it deactivates it before the release.
  world->OnPackageArrived(packageOf("a"));
  EXPECT_EQ(sectorNamed("a")->active, 1);
  world->OnPackageArrived(packageOf("World"));
  EXPECT_EQ(sectorNamed("World")->active, 0) << "the sector named World is never activated by an arrival";
  setActive(world.get(), {"b"}, 1);
  EXPECT_EQ(sectorNamed("a")->active, 0);
  EXPECT_EQ(packageOf("a")->priority, 0);
  EXPECT_EQ(packageOf("b")->priority, 4);
  EXPECT_EQ(sectorNamed("b")->loadOrder, 1);
  // Without the clear flag the set grows.
  setActive(world.get(), {"c"}, 0);
  EXPECT_EQ(packageOf("b")->priority, 4);
  EXPECT_EQ(packageOf("c")->priority, 4);
  world->UnloadAllSectors();
  EXPECT_EQ(packageOf("b")->priority, 0);
  EXPECT_EQ(sectorNamed("b")->wanted, 0);
}

TEST_F(LevelParts, ACheckpointStoresTheSectorSetAndARestartBringsItBack) {
  makeWorld({"globalsector", "a", "b"});
  world->SetState(WORLD_RUNNING);
  setActive(world.get(), {"a"}, 1);
  const CTSimpleFunctionRecord* reached = record(true, "CheckpointReached");
  ASSERT_NE(reached, nullptr);
  texp_CheckpointReached block;
  block.checkpoint = CTNodeRef{0, nullptr};
  reached->execute(&block);
  EXPECT_EQ(TheCheckpoint.stored, 1);
  EXPECT_EQ(CheckpointActive, 1);
  setActive(world.get(), {"b"}, 1);
  EXPECT_EQ(sectorNamed("a")->wanted, 0);
  // A reloaded stage waiting for its packages ignores the script's own set...
  world->SetState(WORLD_WAITING);
  setActive(world.get(), {"b"}, 1);
  EXPECT_EQ(sectorNamed("a")->wanted, 0);
  // ...and the restart applies the stored one.
  TheCheckpoint.restoring = 1;
  RestartFromCheckpoint(world.get());
  EXPECT_EQ(sectorNamed("a")->wanted, 1);
  EXPECT_EQ(sectorNamed("b")->wanted, 0);
}

TEST_F(LevelParts, TriggerBoxEdgesComeFromTheEntitysTwoPositions) {
  TriggerBox box;
  box.m_minimum[0] = box.m_minimum[1] = box.m_minimum[2] = -10.0f;
  box.m_maximum[0] = box.m_maximum[1] = box.m_maximum[2] = 10.0f;
  CollisionEntity crate("crate");
  texp_FuncOnTriggerBoxEnter enter;
  enter.entity.node = &crate;
  enter.triggerBox.node = &box;
  texp_FuncOnTriggerBoxExit exit;
  exit.entity.node = &crate;
  exit.triggerBox.node = &box;
  texp_FuncIsInsideTriggerBox inside;
  inside.entity.node = &crate;
  inside.triggerBox.node = &box;
  const CTSimpleFunctionRecord* fEnter = record(false, "FuncOnTriggerBoxEnter");
  const CTSimpleFunctionRecord* fExit = record(false, "FuncOnTriggerBoxExit");
  const CTSimpleFunctionRecord* fInside = record(false, "FuncIsInsideTriggerBox");
  ASSERT_TRUE(fEnter && fExit && fInside);
  struct Case {
    float previous, current;
    int enter, exit, inside;
  };
  const Case cases[] = {
      {50, 0, 1, 0, 1},   // moved in
      {0, 50, 0, 1, 0},   // moved out
      {0, 5, 0, 0, 1},    // stays inside: no edge
      {50, 60, 0, 0, 0},  // stays outside
  };
  for (const Case& c : cases) {
    crate.transform.previousPosition = ZVector{c.previous, 0, 0, 0};
    crate.transform.position = ZVector{c.current, 0, 0, 0};
    EXPECT_EQ(fEnter->evaluate(&enter), c.enter) << c.previous << " -> " << c.current;
    EXPECT_EQ(fExit->evaluate(&exit), c.exit) << c.previous << " -> " << c.current;
    EXPECT_EQ(fInside->evaluate(&inside), c.inside) << c.previous << " -> " << c.current;
    EXPECT_FLOAT_EQ(crate.transform.position.w, 1.0f) << "both positions are tested as points";
  }
  enter.entity.node = nullptr;
  EXPECT_EQ(fEnter->evaluate(&enter), 0) << "a missing entity is false";
}

TEST_F(LevelParts, DestructableDamageGoesThroughArmourFirst) {
  struct Case {
    int16_t health, armour;
    float damage;
    int16_t health2, armour2;
    int32_t destroyed;
  };
  const Case cases[] = {
      {100, 10, 40, 95, 0, 0},   // the armour is used up; an eighth still hurts
      {100, 50, 4, 99, 46, 0},   // the loss is at least 1
      {100, 0, 40, 60, 0, 0},
      {30, 0, 40, 0, 0, 1},      // destroyed, health stays at 0
      {-1, 0, 40, -1, 0, 0},     // indestructible
  };
  for (const Case& c : cases) {
    DestructableEntity e("barrel");
    auto* cls = static_cast<texp_DestructableEntity*>(CTCreateEntityClass(36));
    ASSERT_NE(cls, nullptr);
    cls->m_health = c.health;
    cls->m_armour = c.armour;
    e.m_class = cls;
    e.TakeDamage(c.damage, 0, nullptr);
    EXPECT_EQ(cls->m_health, c.health2) << c.health << "/" << c.armour << " - " << c.damage;
    EXPECT_EQ(cls->m_armour, c.armour2) << c.health << "/" << c.armour << " - " << c.damage;
    EXPECT_EQ(e.destroyed, c.destroyed);
    e.m_class = nullptr;
    delete cls;
  }
  struct Shot {
    const char* what;
    int32_t damage, weapon, part;
    bool partner, controlled;
    float distance;
    int32_t expect;
  };
  const Shot shots[] = {
      {"a head shot on an ordinary enemy", 10, 1, 15, false, false, 1000, 800},
      {"a head shot on the partner hero", 10, 1, 14, true, false, 1000, 20},
      {"a leg shot", 10, 1, 3, false, false, 1000, 7},
      {"parts 12 and 13 count once", 10, 1, 12, false, false, 1000, 10},
      {"the controlled hero's own body parts do not count", 10, 1, 15, false, true, 1000, 10},
      {"no body part", 10, 1, -1, false, false, 1000, 10},
      {"a shotgun close by counts double", 10, 5, -1, false, false, 200, 20},
      {"a shotgun from afar does not", 10, 6, -1, false, false, 300, 10},
  };
  for (const Shot& s : shots)
    EXPECT_EQ(BulletDamage(s.damage, s.weapon, s.part, s.partner, s.controlled, s.distance), s.expect) << s.what;
  EXPECT_FLOAT_EQ(DestructableDamageScale(1, 0, 1), 0.0f) << "blast-proof";
  EXPECT_FLOAT_EQ(DestructableDamageScale(0, 1, 0), 0.0f) << "bullet-proof";
  EXPECT_FLOAT_EQ(DestructableDamageScale(3, 1, 1), 1.0f) << "fire gets through";
}

TEST_F(LevelParts, DamageStagesTakeTheLastStageTheHealthHasReached) {
  struct Case {
    const char* what;
    int16_t thresholds[3];
    uint32_t anims[3];
    std::vector<float> hits;
    std::vector<int32_t> usedAfter;  // the stages used after the hits, as digits
  };
  const Case cases[] = {
      {"one hit past all three applies stage 3 only", {80, 50, 20}, {1, 2, 3}, {90}, {3}},
      {"one stage a hit", {80, 50, 20}, {1, 2, 3}, {30, 25, 30}, {1, 12, 123}},
      {"a used stage is not taken again; the next hit takes the last unused one", {80, 50, 20}, {1, 2, 3}, {90, 1},
       {3, 23}},
      {"above every threshold nothing applies", {80, 50, 20}, {1, 2, 3}, {10}, {0}},
      {"a stage without a model or animation is passed over", {80, 50, 20}, {1, 0, 3}, {55, 10}, {1, 1}},
  };
  for (const Case& c : cases) {
    DestructableEntity e("crate");
    auto* cls = static_cast<texp_DestructableEntity*>(CTCreateEntityClass(36));
    ASSERT_NE(cls, nullptr);
    cls->m_health = 100;
    cls->m_swapHealth1 = c.thresholds[0], cls->m_swapHealth2 = c.thresholds[1], cls->m_swapHealth3 = c.thresholds[2];
    cls->m_swapAnim1 = c.anims[0], cls->m_swapAnim2 = c.anims[1], cls->m_swapAnim3 = c.anims[2];
    cls->m_lightMatrixxedWhenDead = 1;
    e.m_class = cls;
    for (size_t i = 0; i < c.hits.size(); ++i) {
      e.TakeDamage(c.hits[i], 0, nullptr);
      int32_t used = 0;
      for (int k = 0; k < 3; ++k)
        if (e.swapUsed[k]) used = used * 10 + k + 1;
      EXPECT_EQ(used, c.usedAfter[i]) << c.what << ", hit " << i;
    }
    // A stage that applies puts the entity under the light nodes.
    EXPECT_EQ((e.lightFlags & PropEntity::LIT_LIGHT_NODES) != 0, c.usedAfter.back() != 0) << c.what;
    e.m_class = nullptr;
    delete cls;
  }
  // Destroyed, an entity that neither collides nor stops rays when dead leaves the sector's lists.
  for (const bool collideWhenDead : {false, true}) {
    WorldSectorBaseBase sector("main", nullptr, nullptr);
    DestructableEntity e("barrel");
    auto* cls = static_cast<texp_DestructableEntity*>(CTCreateEntityClass(36));
    ASSERT_NE(cls, nullptr);
    cls->m_health = 10;
    cls->m_collisionWhenDead = collideWhenDead;
    e.m_class = cls;
    e.sector = &sector;
    sector.collision.collidable.AddUnique(static_cast<void*>(&e));
    sector.collision.rayTest.AddUnique(static_cast<void*>(&e));
    EXPECT_EQ(e.TakeDamage(20, 0, nullptr), 1);
    EXPECT_EQ(sector.collision.collidable.Count(), collideWhenDead ? 1 : 0);
    EXPECT_EQ(sector.collision.rayTest.Count(), 0);
    EXPECT_EQ((e.collisionFlags & CF_COLLIDABLE) != 0, collideWhenDead);
    e.m_class = nullptr;
    delete cls;
  }
}

TEST_F(LevelParts, AnAmbientSoundWaitsForPlayAndIsDroppedWhenRefused) {
  ASSERT_EQ(TheSoundFXManager, nullptr);
  DestructableEntity e("generator");
  auto* cls = static_cast<texp_DestructableEntity*>(CTCreateEntityClass(36));
  ASSERT_NE(cls, nullptr);
  cls->m_defaultSampleName = zkStringCRC("hum.wav");
  cls->m_positionalSampleVolume = 200;
  cls->m_loopPositionalSample = 0;
  cls->m_minSampleDelay = 1.0f;
  cls->m_maxSampleDelay = 3.0f;
  e.m_class = cls;
  e.OnLoad(nullptr, 0);
  ASSERT_NE(e.ambient, nullptr);
  EXPECT_NE(e.ambient->flags & DestructableEntity::AmbientSound::REPEATS, 0) << "a sound that does not loop repeats";
  EXPECT_GE(e.ambient->repeatTimer, 1.0f);
  EXPECT_LE(e.ambient->repeatTimer, 3.0f);
  e.StartAmbient();
  EXPECT_EQ(e.ambient->volume, 200);
  e.UpdateAmbient(0.02f, false);
  ASSERT_NE(e.ambient, nullptr) << "it waits while the world is not played";
  EXPECT_EQ(e.ambient->flags & DestructableEntity::AmbientSound::PLAYING, 0);
  e.UpdateAmbient(0.02f, true);
  EXPECT_EQ(e.ambient, nullptr) << "a sound that cannot be started is dropped for good";
  e.m_class = nullptr;
  delete cls;
}

// A spline of straight segments through the given points (w ignored).
std::unique_ptr<SplineEntity> straightSpline(std::initializer_list<ZVector> points, bool loop) {
  auto s = std::make_unique<SplineEntity>(PATH_NONE);
  const int32_t n = int32_t(points.size());
  s->m_pointCount = n;
  s->m_points = static_cast<CTSplinePoint*>(zkHeapAlloc(uint32_t(sizeof(CTSplinePoint) * size_t(n)), __FILE__, __LINE__, 0));
  int32_t i = 0;
  for (const ZVector& p : points) s->m_points[i++] = CTSplinePoint{p.x, p.y, p.z, nullptr};
  s->m_segmentCount = loop ? n : n - 1;
  s->m_segments = static_cast<CTSplineSegment*>(
      zkHeapAlloc(uint32_t(sizeof(CTSplineSegment) * size_t(s->m_segmentCount)), __FILE__, __LINE__, 0));
  for (int32_t k = 0; k < s->m_segmentCount; ++k) {
    CTSplineSegment& g = s->m_segments[k];
    g = CTSplineSegment{};
    g.type = 0;
    g.start = k;
    g.end = (k + 1) % n;
    const CTSplinePoint &a = s->m_points[g.start], &b = s->m_points[g.end];
    g.length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
  }
  s->Resolve(nullptr, 0);
  return s;
}

TEST_F(LevelParts, SplinesEvaluateAndFindTheNearestParameter) {
  auto open = straightSpline({{0, 0, 0, 1}, {100, 0, 0, 1}, {100, 0, 100, 1}}, false);
  EXPECT_FALSE(open->closed);
  EXPECT_FLOAT_EQ(open->paramPer100, 1.0f) << "two segments over 200 units";
  ZVector p;
  open->Evaluate(2.0f, &p);
  EXPECT_FLOAT_EQ(p.z, 100.0f) << "the end of the last segment";
  open->Evaluate(-0.5f, &p);
  EXPECT_FLOAT_EQ(p.x, 0.0f);
  open->Evaluate(1.25f, &p);
  EXPECT_FLOAT_EQ(p.x, 100.0f);
  EXPECT_FLOAT_EQ(p.z, 25.0f);
  EXPECT_FLOAT_EQ(p.w, 1.0f);
  const float u = open->NearestParameterXZ(&p, ZVector{130, 500, 60, 1}, 0.0f, 8, 6);
  EXPECT_NEAR(u, 1.6f, 0.01f) << "the ground plane alone counts";
  EXPECT_NEAR(p.z, 60.0f, 1.0f);
  EXPECT_LE(open->NearestParameterXZ(&p, ZVector{100, 0, 500, 1}, 0.0f, 8, 6), 2.0f) << "never past the end";
  auto loop = straightSpline({{0, 0, 0, 1}, {100, 0, 0, 1}, {100, 0, 100, 1}, {0, 0, 100, 1}}, true);
  EXPECT_TRUE(loop->closed);
  const float w = loop->NearestParameterXZ(&p, ZVector{-5, 0, 30, 1}, 0.0f, 8, 6);
  EXPECT_NEAR(w, 3.7f, 0.02f) << "the loop's search wraps below 0";
  SplineEntity empty;
  EXPECT_FLOAT_EQ(empty.NearestParameterXZ(&p, ZVector{0, 0, 0, 1}, 0.0f, 8, 6), -1.0f);
}

TEST_F(LevelParts, TheSkyCubeFadesItsSecondSetByTheLevelsClock) {
  SkyBoxBase sky;
  auto* cls = static_cast<texp_SkyBoxEntity*>(CTCreateEntityClass(90));
  ASSERT_NE(cls, nullptr);
  cls->m_type = 0;
  cls->m_startTime = 11;  // 660 minutes
  cls->m_timeSpeed = 60.0f;
  cls->m_onlyChangeOnce = 0;
  sky.m_class = cls;
  const int32_t times[4] = {360, 1080, 1140, 300};
  std::memcpy(sky.m_times, times, sizeof times);
  sky.Resolve(nullptr, 0);
  EXPECT_FLOAT_EQ(sky.clock, 660.0f);
  EXPECT_EQ(sky.dayState, 1);
  EXPECT_FLOAT_EQ(sky.alpha1, 0.0f) << "between T1 and T2 set 0 shows alone";
  // At 1080 the fade in starts and takes (1140 - 1080) / 60 = 1 s.
  sky.UpdateSky(6.9f);
  EXPECT_EQ(sky.dayState, 1);
  sky.UpdateSky(0.1f);
  EXPECT_EQ(sky.dayState, 0);
  EXPECT_EQ(sky.fading, 1);
  EXPECT_NEAR(sky.alpha1, 12.7f, 0.01f) << "the fade's first step runs with its start";
  sky.UpdateSky(0.4f);
  EXPECT_NEAR(sky.alpha1, 63.5f, 0.01f);
  sky.UpdateSky(0.5f);
  EXPECT_FLOAT_EQ(sky.alpha1, 127.0f);
  EXPECT_EQ(sky.fading, 0);
  // The clock wraps at 1440.
  sky.clock = 1439.5f;
  sky.UpdateSky(0.5f / 60.0f * 2.0f);
  EXPECT_NEAR(sky.clock, 0.5f, 0.01f);
  // Only change once: the first finished fade stops the clock.
  cls->m_onlyChangeOnce = 1;
  sky.clock = 300.0f;
  sky.UpdateSky(0.001f);
  EXPECT_EQ(sky.dayState, 1);
  EXPECT_EQ(sky.fading, 1);
  for (int i = 0; i < 200 && sky.fading; ++i) sky.UpdateSky(0.05f);
  EXPECT_FLOAT_EQ(sky.alpha1, 0.0f);
  EXPECT_FLOAT_EQ(cls->m_timeSpeed, 0.0f);
  sky.m_class = nullptr;
  delete cls;
}

TEST_F(LevelParts, LightsDriftByAnEighthAndKeepTheirLimits) {
  CLightNodes lights;
  lights.Init();
  // Marked names in any case, and the one main light.
  CDirectionalLightNode* vosk = lights.CreateMarkedLight("Sun_VOSK_1");
  CDirectionalLightNode* cut = lights.CreateMarkedLight("light_CutScene");
  EXPECT_EQ(vosk->marked, 1);
  EXPECT_FALSE(vosk->IsEnabled());
  EXPECT_EQ(cut->marked, 1);
  EXPECT_EQ(lights.CreateMarkedLight("sun"), lights.mainLight);
  EXPECT_EQ(lights.dynamicLightCount, 3);
  // An entity outside any region drifts to the saved light by 1/8 a draw.
  lights.savedColour[0] = 127.0f;
  lights.savedColour[1] = lights.savedColour[2] = 0.0f;
  lights.savedDirection[0] = 1.0f;
  EntityLightState e;
  e.colour[0] = e.colour[1] = e.colour[2] = 0.0f;
  lights.Drift(&e, false, false);
  EXPECT_FLOAT_EQ(e.colour[0], 127.0f / 8.0f);
  EXPECT_FLOAT_EQ(e.direction[0], 1.0f / 8.0f);
  lights.Drift(&e, false, false);
  EXPECT_FLOAT_EQ(e.colour[0], 127.0f / 8.0f + (127.0f - 127.0f / 8.0f) / 8.0f);
  // A region's light holds the hero for its countdown.
  e.override = 2;
  lights.Drift(&e, false, true);
  EXPECT_EQ(e.override, 1);
  e.override = 5;
  lights.Drift(&e, false, false);
  EXPECT_EQ(e.override, 0) << "other entities follow their region from draw to draw";
  // Colours stay within 0..127.
  e.targetColour[0] = 500.0f;
  e.override = 1;
  for (int i = 0; i < 50; ++i) {
    e.held = 1;
    e.override = 1;
    lights.Drift(&e, true, true);
  }
  EXPECT_LE(e.colour[0], 127.0f);
  // The lens rings: 25 frames to the maximum, down by 8 when hidden.
  for (int i = 0; i < 24; ++i) lights.StepGlow(true);
  EXPECT_EQ(lights.glowIntensity, 192);
  lights.StepGlow(true);
  lights.StepGlow(true);
  EXPECT_EQ(lights.glowIntensity, 200);
  lights.StepGlow(false);
  EXPECT_EQ(lights.glowIntensity, 192);
  EXPECT_FLOAT_EQ(TrafficLightGlow(30000.0f), 0.5f);
  EXPECT_FLOAT_EQ(TrafficLightGlow(10000.0f), 1.0f);
  EXPECT_FLOAT_EQ(TrafficLightGlow(45000.0f), 0.0f);
  // At most 50 directional lights are registered.
  std::vector<CDirectionalLightNode*> extra;
  for (int i = 0; i < 60; ++i) extra.push_back(new CDirectionalLightNode(&lights, 1));
  EXPECT_EQ(lights.dynamicLightCount, CLightNodes::kMaxDynamicLights);
  EXPECT_TRUE(logged("*ERROR* too many dynamic lights"));
  for (CDirectionalLightNode* n : extra) delete n;
  delete vosk;
  delete cut;
  // An actor's own light for a draw pass: the world's one global light, aimed
  // again only when asked for another, switched off after the pass.
  ASSERT_NE(ActorLighting.setActorLight, nullptr);
  const int before = zaGetEnabledLightCount();
  ActorLightParameters p{1, {0, 1, 0, 0}, 100, 90, 80, 0};
  ActorLighting.setActorLight(p);
  ActorLighting.setActorLight(p);
  EXPECT_EQ(zaGetEnabledLightCount(), before + 1);
  ASSERT_NE(lights.globalLight.light, nullptr);
  EXPECT_EQ(lights.globalLight.light->type, ZLIGHT_DIRECTIONAL);
  p.directional = 0;
  ActorLighting.setActorLight(p);
  EXPECT_EQ(lights.globalLight.light->type, ZLIGHT_POINT);
  ActorLighting.disableActorLight();
  EXPECT_EQ(zaGetEnabledLightCount(), before);
  lights.Shutdown();
  EXPECT_EQ(ActorLighting.setActorLight, nullptr) << "no world, no actor light";
  delete lights.mainLight;
}

TEST_F(LevelParts, AnEntityInALightRegionTakesTheRegionsLight) {
  CLightNodes lights;
  lights.Init();
  lights.savedColour[0] = lights.savedColour[1] = lights.savedColour[2] = 100.0f;
  lights.savedDirection[1] = -1.0f;
  WorldSectorBaseBase sector("main", nullptr, nullptr);
  // The level's region: "while inside the box, take the marked light's direction".
  TriggerBox box;
  for (int a = 0; a < 3; ++a) box.m_minimum[a] = -100.0f, box.m_maximum[a] = 100.0f;
  CDirectionalLightNode* region = lights.CreateMarkedLight("region_vosk");
  region->m_rotation = ZQuaternion{0.7071068f, 0, 0, 0.7071068f};
  const uint8_t colour[5] = {0, 0, 200, 50, 10};
  std::memcpy(region->m_values, colour, sizeof colour);
  texp_FuncIsInsideTriggerBox inside;
  inside.triggerBox.node = &box;
  texp_SetLightDirection set;
  set.light.node = region;
  CTConditionOperand operand{0, 0, record(false, "FuncIsInsideTriggerBox"), nullptr, &inside, nullptr};
  CTActionListEntry action{0, record(true, "SetLightDirection"), nullptr, &set};
  ASSERT_TRUE(operand.record != nullptr && action.record != nullptr);
  CTWorldNodeCondition condition;
  condition.m_flags |= CTNODE_ENABLED;
  condition.m_expression = CTConditionExpression{0, 0, 1, 0, &operand};
  condition.m_actionCount = 1;
  condition.m_actions = &action;
  sector.m_kindFirst[CTNODE_CONDITION] = &condition;
  condition.m_kindNext = &condition;
  DestructableEntity crate("crate");
  crate.sector = &sector;
  ZVector forward;
  float angle = 0.0f;
  zQuaternionToDirection(&forward, &region->m_rotation, &angle);

  EntityLightState state;
  crate.transform.position = ZVector{10, 0, 10, 1};
  lights.ApplyToEntity(&crate, &state, false);
  EXPECT_FLOAT_EQ(state.targetColour[0], 127.0f) << "a colour byte of 200 is used as 127";
  EXPECT_FLOAT_EQ(state.targetColour[1], 50.0f);
  EXPECT_FLOAT_EQ(state.targetDirection[1], forward.y);
  EXPECT_FLOAT_EQ(state.direction[1], forward.y / 8.0f) << "an eighth of the way a draw";
  EXPECT_EQ(state.override, 0) << "other entities follow their region from draw to draw";
  // Out of the region: back towards the saved light.
  crate.transform.position = ZVector{500, 0, 0, 1};
  lights.ApplyToEntity(&crate, &state, false);
  EXPECT_FLOAT_EQ(state.targetColour[0], 100.0f);
  EXPECT_FLOAT_EQ(state.targetDirection[1], -1.0f);

  condition.m_actions = nullptr;
  condition.m_actionCount = 0;
  condition.m_expression = CTConditionExpression{};
  condition.m_kindNext = nullptr;
  sector.m_kindFirst[CTNODE_CONDITION] = nullptr;
  crate.sector = nullptr;
  delete region;
  lights.Shutdown();
  delete lights.mainLight;
}

TEST_F(LevelParts, RegionsAndSetPieces) {
  Region r;
  EXPECT_EQ(r.Contains(ZVector{0, 0, 0, 1}), 0) << "an empty region contains nothing";
  const ZVector square[4] = {{0, 0, 0, 1}, {100, 50, 0, 1}, {100, 0, 100, 1}, {0, 0, 100, 1}};
  r.SetPoints(square, 4);
  EXPECT_EQ(r.Contains(ZVector{50, 999, 50, 1}), 1) << "only x and z count";
  EXPECT_EQ(r.Contains(ZVector{150, 0, 50, 1}), 0);
  EXPECT_EQ(r.Contains(ZVector{-1, 0, 50, 1}), 0);

  SetPieceManager m;
  CTWorldNode parent, child1, child2, old1, old2;
  parent.m_firstChild = &child1;
  child1.m_next = &child2, child2.m_next = &child1;
  old1.m_next = &old2, old2.m_next = &old1;
  old1.m_flags = old2.m_flags = CTNODE_ENABLED;
  m.StartSetPiece(nullptr, &old1, 0, 1);
  m.Update();
  EXPECT_TRUE(old1.IsEnabled()) << "a null group to enable is ignored";
  m.StartSetPiece(&parent, &old1, 0, 1);
  m.Update();
  EXPECT_FALSE(old1.IsEnabled());
  EXPECT_FALSE(old2.IsEnabled());
  EXPECT_TRUE(child1.IsEnabled());
  EXPECT_TRUE(child2.IsEnabled());
  for (CTWorldNode* n : {&child1, &child2, &old1, &old2}) n->m_next = n->m_prev = n;
  parent.m_firstChild = nullptr;
}

}  // namespace

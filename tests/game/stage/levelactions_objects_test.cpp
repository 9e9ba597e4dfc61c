// The level script's actions on world objects: groups switched on and off
// below the group node (never the node itself), damage to destructables only,
// placed effects started and stopped oldest first (a bad node logged, one
// that ended by itself stopped without harm to the effect now in its place), an
// object's animation shown from its first frame at once, the hero's light
// from a light node (its colour whatever the action's colour parameter), the
// first matching sector sprite, a cut-scene that is not there, and every
// handler registered with the level runtime.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "engine/actor/zactor.h"
#include "game/characters/player.h"
#include "game/entities/cutsceneentity.h"
#include "game/entities/lightnodes.h"
#include "game/entities/props.h"
#include "game/fx/effectdata.h"
#include "game/fx/effectmanager.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/stage/levelactions_objects.h"
#include "game/tovenar/texp_classes.h"
#include "game/tovenar/texp_parms.h"
#include "game/tovenar/tovenar.h"
#include "runtime/ctcondition.h"
#include "runtime/ctruntime.h"
#include "model_fixture.h"
#include "node_links.h"
#include "shell_fixture.h"
#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/assetkit.h"
#include "tools/demodata/demo_setpiece.h"

namespace {

using shelltest::Adopt;

class ObjectActions : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    TexpInstallGameClasses();
  }
  void TearDown() override {
    ClearStartedEffects();
    ShellTest::TearDown();
  }
};

TEST_F(ObjectActions, AGroupSwitchesEveryNodeBelowItButNotItself) {
  // group { a { a1, a2 { a21 } }, b }
  auto* group = new CTWorldNode;
  CTWorldNode* a = new CTWorldNode;
  CTWorldNode* a1 = new CTWorldNode;
  CTWorldNode* a2 = new CTWorldNode;
  CTWorldNode* a21 = new CTWorldNode;
  CTWorldNode* b = new CTWorldNode;
  Adopt(group, a), Adopt(group, b), Adopt(a, a1), Adopt(a, a2), Adopt(a2, a21);
  const std::vector<CTWorldNode*> below{a, a1, a2, a21, b};
  ActivateGroupRecursive(group);
  for (CTWorldNode* n : below) EXPECT_TRUE(n->IsEnabled());
  EXPECT_FALSE(group->IsEnabled()) << "the group node itself is left alone";
  group->m_flags |= CTNODE_ENABLED;
  DeactivateGroupRecursive(group);
  for (CTWorldNode* n : below) EXPECT_FALSE(n->IsEnabled());
  EXPECT_TRUE(group->IsEnabled());
  // A group without children, and none at all, change nothing.
  ActivateGroupRecursive(a21);
  ActivateGroupRecursive(nullptr);
  DeactivateGroupRecursive(nullptr);
  EXPECT_FALSE(a21->IsEnabled());
  delete group;
}

TEST_F(ObjectActions, HitDestructableDamagesDestructablesOnly) {
  texp_DestructableEntity props;
  props.m_health = 60;
  props.m_armour = 0;
  props.m_cost = 0;
  props.m_hitSample = 0;
  DestructableEntity crate("crate");
  crate.m_class = &props;
  HitDestructable(&crate, 25);
  EXPECT_EQ(props.m_health, 35);
  EXPECT_TRUE(logged("HitDestructable: [") || logged("takes 25"));
  ScenicEntity scenery("scenery");
  HitDestructable(&scenery, 25);  // not destructable: left alone
  HitDestructable(nullptr, 25);
  crate.m_class = nullptr;
}

TEST_F(ObjectActions, PlacedEffectsStopOldestFirstAndABadNodeIsReported) {
  texp_EffectEntity* cls = new texp_EffectEntity;
  cls->m_effectName = assetkit::StringCRC("demo_smoke");
  cls->m_time = 2.0f;
  CTWorldNode fountain;
  fountain.m_class = cls;
  CTWorldNode other;
  other.m_class = new texp_EffectEntity;
  StartPlacedEffect(&fountain);
  StartPlacedEffect(&other);
  StartPlacedEffect(&fountain);
  EXPECT_EQ(StartedEffectCount(&fountain), 2) << "two starts, two effects";
  EXPECT_EQ(StartedEffectCount(), 3);
  StopPlacedEffect(&fountain);
  EXPECT_EQ(StartedEffectCount(&fountain), 1) << "one stop, the oldest";
  EXPECT_EQ(StartedEffectCount(&other), 1);
  StopPlacedEffect(&fountain);
  EXPECT_EQ(StartedEffectCount(&fountain), 0);
  StopPlacedEffect(&fountain);  // nothing left: nothing happens
  EXPECT_EQ(StartedEffectCount(), 1);
  // A missing node, a node without its class, a node of another class.
  log().clear();
  CTWorldNode bare;
  CTWorldNode wrong;
  wrong.m_class = new texp_DestructableEntity;
  for (CTWorldNode* bad : {static_cast<CTWorldNode*>(nullptr), &bare, &wrong}) StartPlacedEffect(bad);
  size_t n = 0;
  for (size_t at = log().find("Submission failure. Bad EffectNode"); at != std::string::npos;
       at = log().find("Submission failure. Bad EffectNode", at + 1))
    ++n;
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(StartedEffectCount(), 1);
  ClearStartedEffects();
  EXPECT_EQ(StartedEffectCount(), 0);
}

// An effect that always lives at one address, as a heap may hand a freed
// block to the next effect of its size (only one lives at a time here).
class OneAddressEffect : public CEffect {
 public:
  using CEffect::CEffect;
  static void* operator new(size_t) { return storage; }
  static void operator delete(void*) {}
  alignas(std::max_align_t) static inline unsigned char storage[512];
};
static_assert(sizeof(OneAddressEffect) <= sizeof OneAddressEffect::storage);

CEffect* MakeOneAddressEffect(EffectDefinition* d, CEffectTransform* t, float lifetime, const uint32_t*) {
  return new OneAddressEffect(d, t, lifetime, 0, 0);
}

// The level stops a placed effect that has already ended by itself: the
// stop does nothing, even when another effect now lives where it lived; a
// placed effect still running is stopped.
TEST_F(ObjectActions, StoppingAPlacedEffectThatEndedLeavesTheEffectNowInItsPlaceAlone) {
  CEffectData data;
  CEffectData* const savedData = TheEffectData;
  CEffectManager* const savedManager = ActiveEffectManager;
  TheEffectData = &data;
  ASSERT_EQ(data.ParseScript("\"fountainspray\" SMOKE 1 END 1.0 TIME { 0.0 1 } "
                             "\"alarmlight\" SMOKE 1 END 1.0 TIME { 0.0 1 } ",
                             1),
            2);
  auto* manager = new CEffectManager;
  ActiveEffectManager = manager;
  const EffectFactory savedFactory = EffectFactories[EFFECT_SMOKE];
  EffectFactories[EFFECT_SMOKE] = MakeOneAddressEffect;
  const float savedFrame = FrameTime;
  FrameTime = 0.1f;

  auto* cls = new texp_EffectEntity;
  cls->m_effectName = zkStringCRC("fountainspray");
  cls->m_time = 0.5f;
  CTWorldNode fountain;
  fountain.m_class = cls;
  StartPlacedEffect(&fountain);
  ASSERT_EQ(manager->LiveCount(), 1);
  for (int frame = 0; frame < 10; ++frame) manager->Update();
  ASSERT_EQ(manager->LiveCount(), 0) << "the fountain's spray has ended by itself";
  CEffect* alarm = manager->StartEffect("alarmlight", nullptr, -1.0f);
  ASSERT_NE(alarm, nullptr);
  ASSERT_EQ(static_cast<void*>(alarm), static_cast<void*>(OneAddressEffect::storage)) << "where the spray lived";
  StopPlacedEffect(&fountain);
  EXPECT_EQ(StartedEffectCount(&fountain), 0) << "the record goes";
  EXPECT_EQ(manager->LiveCount(), 1) << "the alarm light goes on";
  EXPECT_EQ(manager->Find(HandleOf(alarm)), alarm);

  // A spray still running is stopped.
  manager->KillEffect(HandleOf(alarm));
  StartPlacedEffect(&fountain);
  ASSERT_EQ(manager->LiveCount(), 1);
  StopPlacedEffect(&fountain);
  EXPECT_EQ(manager->LiveCount(), 0);

  FrameTime = savedFrame;
  EffectFactories[EFFECT_SMOKE] = savedFactory;
  delete manager;
  ActiveEffectManager = savedManager;
  TheEffectData = savedData;
}

TEST_F(ObjectActions, AnObjectsAnimationShowsItsFirstFrameAtOnce) {
  assetkit::ActrWriter swing = assetkit::ShadowBox({-5, 0, -30}, {5, 60, 30}, 0xFF406050);
  demodata::AddDoorSwing(swing);
  shelltest::ModelInstance model(swing, 2);
  ZActorInstance* instance = model.instance;
  ASSERT_NE(instance, nullptr);
  DestructableEntity door("door");
  door.m_instance = instance;
  struct Case {
    const char* animation;
    float degrees;  // the turn of its first frame
  } cases[] = {{"closing", 90.0f}, {"opening", 0.0f}, {"closing2", -90.0f}, {"doorsmashed", 90.0f}};
  for (const Case& c : cases) {
    PlayObjectAnimation(&door, assetkit::StringCRC(c.animation), 0);
    const ZAnimSegment* playing = nullptr;
    ASSERT_NE(zaGetNodeCurrentAnimation(instance, instance->nodes, 0, &playing), 0) << c.animation;
    EXPECT_EQ(playing->nameCRC, assetkit::StringCRC(c.animation));
    const ZQuaternion& q = instance->nodes->pose.orientation;
    EXPECT_NEAR(2.0f * std::atan2(q.y, q.w) * 57.29578f, c.degrees, 1.0f) << c.animation;
  }
  // An animation the model lacks leaves it as it was; no object, no harm.
  PlayObjectAnimation(&door, assetkit::StringCRC("nosuchanimation"), 1);
  PlayObjectAnimation(nullptr, assetkit::StringCRC("opening"), 0);
  door.m_instance = nullptr;
}

TEST_F(ObjectActions, TheHerosLightComesFromTheLightNodeWhateverTheColourParameter) {
  LinkHeroes();
  CLightNodes lights;
  lights.Init();
  auto* hero = new PlayerEntity("dresko", CK_DRESKO);
  PlayerEntity* savedHeroes[2] = {PlayerEntity::heroes[0], PlayerEntity::heroes[1]};
  const int32_t savedControlled = PlayerEntity::controlledHero;
  PlayerEntity::heroes[0] = hero;
  PlayerEntity::controlledHero = 0;
  CPointLightNode lamp;
  const uint8_t values[5] = {0, 0, 100, 60, 200};  // blue beyond 127 is held at 127
  std::memcpy(lamp.m_values, values, sizeof values);
  zQuaternionRotationY(&lamp.m_rotation, 0.5f);

  // SetLightColour: the node's colour as target and base, blended (no hold).
  texp_SetLightColour colour;
  colour.colour = CTColour{1, 2, 3, 4};
  colour.light.node = &lamp;
  SetHeroLightColour(colour.light.node);
  EXPECT_FLOAT_EQ(hero->light.targetColour[0], 100.0f);
  EXPECT_FLOAT_EQ(hero->light.targetColour[1], 60.0f);
  EXPECT_FLOAT_EQ(hero->light.targetColour[2], 127.0f);
  EXPECT_FLOAT_EQ(hero->light.baseColour[2], 127.0f);
  EXPECT_EQ(hero->light.override, 0);

  // SetLightDirection: held for 100 frames, the direction, the colour as target only.
  const uint8_t second[5] = {0, 0, 10, 20, 30};
  std::memcpy(lamp.m_values, second, sizeof second);
  SetHeroLightDirection(&lamp);
  EXPECT_EQ(hero->light.override, 100);
  EXPECT_EQ(hero->light.held, 1);
  ZVector forward;
  float angle = 0.0f;
  zQuaternionToDirection(&forward, &lamp.m_rotation, &angle);
  EXPECT_FLOAT_EQ(hero->light.targetDirection[0], forward.x);
  EXPECT_FLOAT_EQ(hero->light.targetColour[0], 10.0f);
  EXPECT_FLOAT_EQ(hero->light.baseColour[0], 100.0f) << "the base colour stays";

  PlayerEntity::heroes[0] = savedHeroes[0];
  PlayerEntity::heroes[1] = savedHeroes[1];
  PlayerEntity::controlledHero = savedControlled;
  delete hero;
  lights.Shutdown();
}

TEST_F(ObjectActions, EnableSpriteChangesOnlyTheFirstMatchingSprite) {
  CTSectorSprite first[3] = {}, second[2] = {};
  first[0].identifier = 11, first[1].identifier = 22, first[2].identifier = 22;
  second[0].identifier = 22, second[1].identifier = 33;
  for (CTSectorSprite* s : {&first[0], &first[1], &first[2], &second[0], &second[1]}) s->enabled = 1;
  CTSectorSpriteSet sets[2] = {{first, 3, nullptr, 0, 4}, {second, 2, nullptr, 0, 4}};
  CTWorldSector sector;
  sector.m_spriteSets = sets;
  sector.m_spriteSetCount = 2;
  struct Case {
    uint32_t crc;
    int32_t flag;
    const CTSectorSprite* changed;
  } cases[] = {{22, 0, &first[1]}, {33, -1, &second[1]}, {44, 0, nullptr}};
  for (const Case& c : cases) {
    for (CTSectorSprite* s : {&first[0], &first[1], &first[2], &second[0], &second[1]}) s->enabled = 1;
    EnableSectorSprite(&sector, c.crc, c.flag);
    for (const CTSectorSprite* s : {&first[0], &first[1], &first[2], &second[0], &second[1]})
      EXPECT_EQ(s->enabled, s == c.changed ? int16_t(c.flag) : int16_t(1)) << c.crc;
  }
  EnableSectorSprite(nullptr, 22, 0);
  sector.m_spriteSets = nullptr;
  sector.m_spriteSetCount = 0;
}

TEST_F(ObjectActions, AMissingCutsceneIsLoggedAndCountsAsOver) {
  StartLevelCutscene(nullptr, 0x12345678u, 3, 0, 1, 4, -1, 1);
  EXPECT_TRUE(logged("StartCutscene: *** WARNING *** no cut-scene entity 12345678"));
  EXPECT_EQ(CutsceneActive, 0);
  EXPECT_EQ(CCutsceneEntity::fadeAtEnd, 0) << "no fade is left waiting for a scene";
  EXPECT_TRUE(CutsceneOver(nullptr, 0x12345678u));
}

TEST_F(ObjectActions, EveryHandlerIsRegistered) {
  ASSERT_EQ(TovenarRuntimeInitialise(), 1);
  InstallObjectLevelActions();
  for (const char* action : {"ActivateGroup", "DeactivateGroup", "HitDestructable", "AddExplosion", "StartEffectAction",
                             "StopEffectAction", "PlayAnimationAction", "SetLightDirection", "SetLightColour",
                             "EnableSprite", "StartCutscene"}) {
    const CTSimpleFunctionRecord* r = shelltest::LevelRecord(true, action);
    ASSERT_NE(r, nullptr) << action;
    EXPECT_NE(r->execute, nullptr) << action;
  }
  const CTSimpleFunctionRecord* over = shelltest::LevelRecord(false, "FuncOnCutsceneOver");
  ASSERT_NE(over, nullptr);
  EXPECT_NE(over->evaluate, nullptr);
  // The level's block: a missing entity counts as over.
  texp_FuncOnCutsceneOver block;
  block.cutscene.crc = 0x9u;
  EXPECT_EQ(over->evaluate(&block), 1);
  CTRuntimeShutdown();
}

}  // namespace

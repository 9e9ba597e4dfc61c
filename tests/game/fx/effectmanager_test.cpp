// The effect manager and its keyframe player: the 64-slot start limit,
// lifetimes and the no-time-out flag, END, LOOP and YOYO, the update passes,
// kills, types that make no object or are not part of the game yet, and the
// transform sources.
#include <cmath>
#include <cstring>

#include "fx_fixture.h"
#include "engine/actor/zactor.h"
#include "game/fx/effectmanager.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resourceactor.h"

namespace {

int gLiveTransforms = 0;
class CountedTransform : public CFixedEffectTransform {
 public:
  CountedTransform() : CFixedEffectTransform(ZVector{1, 2, 3, 0}) { ++gLiveTransforms; }
  ~CountedTransform() override { --gLiveTransforms; }
};

class PlainEffect : public CEffect {
 public:
  using CEffect::CEffect;
  int32_t draws = 0;
  void Draw() override { ++draws; }
};

CEffect* MakePlain(EffectDefinition* d, CEffectTransform* t, float lifetime, const uint32_t*) {
  return new PlainEffect(d, t, lifetime, 0, 0);
}

class EffectManagerTest : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    for (EffectFactory& f : EffectFactories) f = nullptr;
    EffectFactories[EFFECT_SMOKE] = MakePlain;
    EffectFactories[EFFECT_SPRAY] = MakePlain;
    gLiveTransforms = 0;
    FrameTime = 0.5f;
  }
  void TearDown() override {
    delete manager;
    for (EffectFactory& f : EffectFactories) f = nullptr;
    FxTest::TearDown();
  }
  float value(CEffect* e, int i) { return e->ValueFloat(i); }
  CEffectManager* manager = new CEffectManager;
};

// Three keys over D = 2: value 0 goes 0 -> 10 -> 20, and the wrap segment
// from the last key (1.5) back towards key 0 over the rest of the duration.
const char* const kKeys =
    "\"ramp_end\" SMOKE 3 END 2.0 TIME { 0.0 0.0 } { 1.0 10.0 } { 1.5 20.0 } "
    "\"ramp_loop\" SMOKE 3 LOOP 2.0 TIME { 0.0 0.0 } { 1.0 10.0 } { 1.5 20.0 } "
    "\"ramp_yoyo\" SMOKE 3 YOYO 2.0 TIME { 0.0 0.0 } { 1.0 10.0 } { 1.5 20.0 } "
    "\"ramp_pct\" SMOKE 2 LOOP 1.0 PERCENTAGE { 0.0 0.0 } { 0.5 10.0 } "
    "\"model\" MODEL 1 END 1.0 TIME { 0.0 1 } "
    "\"sparks\" SPARKS 1 END 1.0 TIME { 0.0 1 } "
    "\"odd\" 77 1 END 1.0 TIME { 0.0 1 } ";

TEST_F(EffectManagerTest, KeyframesFollowEndLoopAndYoyo) {
  ASSERT_EQ(data->ParseScript(kKeys, 1), 7);
  struct Case {
    const char* name;
    float age;
    float expected;
    int32_t key;
  } cases[] = {
      {"ramp_end", 0.5f, 5.0f, 1},   {"ramp_end", 1.25f, 15.0f, 2}, {"ramp_end", 1.75f, 10.0f, 0},
      {"ramp_end", 2.5f, 20.0f, 3},  {"ramp_loop", 4.5f, 5.0f, 1},  {"ramp_yoyo", 2.5f, 20.0f, 0},
      {"ramp_yoyo", 4.5f, 5.0f, 1},
  };
  for (const Case& c : cases) {
    CEffect* e = manager->StartEffect(c.name, nullptr, 100.0f);
    ASSERT_NE(e, nullptr) << c.name;
    e->age = c.age;
    e->Update(0.0f);
    EXPECT_FLOAT_EQ(value(e, 0), c.expected) << c.name << " at " << c.age;
    EXPECT_EQ(e->currentKey, c.key) << c.name << " at " << c.age;
    manager->KillEffect(e);
  }
  // After the end the player stops: a later age changes nothing more.
  CEffect* e = manager->StartEffect("ramp_end", nullptr, 100.0f);
  e->age = 2.5f;
  e->Update(0.0f);
  e->values[0] = 0;
  e->age = 0.5f;
  e->Update(0.0f);
  EXPECT_EQ(e->values[0], 0u);
  EXPECT_NE(log().find("-- Reached end (2)"), std::string::npos);
}

TEST_F(EffectManagerTest, TinyKeyDurationsOnLongLivedEffectsStillPlay) {
  // Ages far beyond the duration: the player must come back at once with a
  // play time inside the pass, whatever the ratio of age to duration.
  ASSERT_EQ(data->ParseScript("\"tiny_loop\" SMOKE 2 LOOP 0.000001 TIME { 0.0 0.0 } { 0.0000005 10.0 } "
                              "\"tiny_yoyo\" SMOKE 2 YOYO 0.000001 TIME { 0.0 0.0 } { 0.0000005 10.0 } "
                              "\"short_loop\" SMOKE 2 LOOP 0.001 TIME { 0.0 0.0 } { 0.0005 10.0 } ",
                              1),
            3);
  struct Case {
    const char* name;
    float age;
  } cases[] = {{"tiny_loop", 1.0e6f}, {"tiny_yoyo", 1.0e6f}, {"tiny_loop", 3.0e9f},
               {"short_loop", 1.0e7f}, {"tiny_yoyo", 16777216.0f}};
  for (const Case& c : cases) {
    CEffect* e = manager->StartEffect(c.name, nullptr, -1.0f);
    ASSERT_NE(e, nullptr) << c.name;
    e->age = c.age;
    e->Update(0.0f);
    const float v = value(e, 0);
    EXPECT_GE(v, 0.0f) << c.name << " at " << c.age;
    EXPECT_LE(v, 10.0f) << c.name << " at " << c.age;
    EXPECT_TRUE(e->currentKey == 0 || e->currentKey == 1) << c.name << " at " << c.age;
    manager->KillEffect(e);
  }
  // Where the arithmetic is exact the pass is found as by counting: YOYO
  // plays the even passes forwards and the odd ones backwards.
  ASSERT_EQ(data->ParseScript("\"half_yoyo\" SMOKE 2 YOYO 0.5 TIME { 0.0 0.0 } { 0.5 10.0 } ", 2), 1);
  struct Exact {
    float age, expected;
  } exact[] = {{4.125f, 2.5f}, {4.625f, 7.5f}, {0.375f, 7.5f}, {0.875f, 2.5f}};
  for (const Exact& c : exact) {
    CEffect* e = manager->StartEffect("half_yoyo", nullptr, -1.0f);
    e->age = c.age;
    e->Update(0.0f);
    EXPECT_FLOAT_EQ(value(e, 0), c.expected) << c.age;
    manager->KillEffect(e);
  }
}

TEST_F(EffectManagerTest, LifetimesAndTheNoTimeOutFlag) {
  ASSERT_EQ(data->ParseScript(kKeys, 1), 7);
  CEffect* timed = manager->StartEffect("ramp_loop", nullptr, 1.0f);
  CEffect* forever = manager->StartEffect("ramp_pct", nullptr, -1.0f);
  ASSERT_NE(timed, nullptr);
  ASSERT_NE(forever, nullptr);
  EXPECT_FLOAT_EQ(forever->lifetime, 9.0f);
  EXPECT_TRUE(forever->flags & EFFECTFLAG_NOTIMEOUT);
  EXPECT_EQ(forever->flags & (EFFECTFLAG_DRAW | EFFECTFLAG_UPDATE), EFFECTFLAG_DRAW | EFFECTFLAG_UPDATE);
  // PERCENTAGE keys play over the 9 s: at 2.25 s the play time is 0.25.
  forever->age = 2.25f;
  forever->Update(0.0f);
  EXPECT_FLOAT_EQ(value(forever, 0), 5.0f);
  manager->Update();  // 0.5 s
  EXPECT_EQ(manager->LiveCount(), 2);
  manager->Update();  // 1.0 s: the timed one dies
  EXPECT_EQ(manager->LiveCount(), 1);
  for (int i = 0; i < 100; ++i) manager->Update();
  EXPECT_EQ(manager->slots[1], forever);
  manager->ShutdownEffect(forever);
  EXPECT_EQ(forever->state, EFFECTSTATE_SHUTDOWN);
  manager->KillEffectByName("ramp_pct");
  EXPECT_EQ(manager->LiveCount(), 0);
}

TEST_F(EffectManagerTest, TheSixtyFifthStartIsRefusedAndItsTransformFreed) {
  ASSERT_EQ(data->ParseScript(kKeys, 1), 7);
  for (int i = 0; i < 64; ++i) ASSERT_NE(manager->StartEffect("ramp_loop", new CountedTransform, 5.0f), nullptr);
  EXPECT_EQ(gLiveTransforms, 64);
  EXPECT_EQ(manager->StartEffect("ramp_loop", new CountedTransform, 5.0f), nullptr);
  EXPECT_EQ(gLiveTransforms, 64);
  EXPECT_EQ(manager->StartEffect("no such effect", new CountedTransform, 5.0f), nullptr);
  EXPECT_EQ(gLiveTransforms, 64);
  // Two live effects of one definition: the kill by name takes the higher slot.
  CEffect* low = manager->slots[0];
  manager->KillEffectByHash(zkStringCRC("ramp_loop"));
  EXPECT_EQ(manager->slots[63], nullptr);
  EXPECT_EQ(manager->slots[0], low);
  manager->KillAll();
  EXPECT_EQ(gLiveTransforms, 0);
  EXPECT_EQ(manager->LiveCount(), 0);
}

// A one-off that nothing ends lives one pass of its keys, at most the 9 s a
// no-time-out effect plays them over, and then ends by itself.
TEST_F(EffectManagerTest, AOneOffEffectLivesOnePassOfItsKeys) {
  ASSERT_EQ(data->ParseScript("\"puff\" SMOKE 2 LOOP 1.5 TIME { 0.0 0.0 } { 1.0 1.0 } "
                              "\"long\" SMOKE 2 END 40.0 TIME { 0.0 0.0 } { 1.0 1.0 } "
                              "\"none\" SMOKE 1 END 0.0 TIME { 0.0 0.0 } "
                              "\"share\" SMOKE 2 LOOP 1.0 PERCENTAGE { 0.0 0.0 } { 0.5 1.0 } ",
                              1),
            4);
  const struct {
    const char* name;
    float lifetime;
  } cases[] = {{"puff", 1.5f}, {"long", 9.0f}, {"none", 9.0f}, {"share", 9.0f}};
  for (const auto& c : cases) {
    CEffect* e = manager->StartEffectOnce(c.name, new CountedTransform);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_FLOAT_EQ(e->lifetime, c.lifetime) << c.name;
    EXPECT_FALSE(e->flags & EFFECTFLAG_NOTIMEOUT) << c.name;
  }
  EXPECT_EQ(manager->StartEffectOnce("no such effect", new CountedTransform), nullptr);
  for (int i = 0; i < 19; ++i) manager->Update();  // 9.5 s
  EXPECT_EQ(manager->LiveCount(), 0);
  EXPECT_EQ(gLiveTransforms, 0);
}

TEST_F(EffectManagerTest, TypesWithoutAnObjectAreRefusedWithoutACrash) {
  ASSERT_EQ(data->ParseScript(kKeys, 1), 7);
  for (const char* name : {"model", "sparks", "odd"}) {
    for (float lifetime : {2.0f, -1.0f}) {
      EXPECT_EQ(manager->StartEffect(name, new CountedTransform, lifetime), nullptr) << name;
      EXPECT_EQ(gLiveTransforms, 0) << name;
    }
  }
  EXPECT_EQ(manager->LiveCount(), 0);
  EXPECT_NE(log().find("CEffectManager::StartEffectByHash: *** WARNING *** effect type SPARKS of \"sparks\" is not available"),
            std::string::npos);
  EXPECT_EQ(log().find("effect type MODEL"), std::string::npos) << "a type that never makes an object is quiet";
}

TEST_F(EffectManagerTest, PausedStatesUpdateOnlyTheAlwaysEffectsAndDrawPassesClearTheDrawWord) {
  openDisplay();
  ASSERT_EQ(data->ParseScript(kKeys, 1), 7);
  CEffect* always = manager->StartEffect("ramp_loop", nullptr, 10.0f);
  CEffect* normal = manager->StartEffect("ramp_loop", nullptr, 10.0f);
  CEffect* late = manager->StartEffect("ramp_loop", nullptr, 10.0f);
  always->flags |= EFFECTFLAG_ALWAYS;
  late->flags |= EFFECTFLAG_LATEDRAW;
  manager->UpdateAlways();
  EXPECT_FLOAT_EQ(always->age, 0.5f);
  EXPECT_FLOAT_EQ(normal->age, 0.0f);
  manager->Update();
  EXPECT_FLOAT_EQ(always->age, 0.5f);
  EXPECT_FLOAT_EQ(normal->age, 0.5f);
  normal->drawWord = late->drawWord = 7;
  manager->Draw();
  EXPECT_EQ(static_cast<PlainEffect*>(normal)->draws, 1);
  EXPECT_EQ(static_cast<PlainEffect*>(late)->draws, 0);
  EXPECT_EQ(normal->drawWord, 0u);
  manager->DrawLate();
  EXPECT_EQ(static_cast<PlainEffect*>(late)->draws, 1);
  EXPECT_EQ(late->drawWord, 0u);
  normal->flags |= EFFECTFLAG_KILL;
  manager->KillFlagged();
  EXPECT_EQ(manager->LiveCount(), 2);
  // Growing keeps the live effects in order in the lowest slots.
  EXPECT_EQ(manager->Grow(1), 0);
  EXPECT_EQ(manager->slots[0], always);
  EXPECT_EQ(manager->slots[1], late);
  EXPECT_EQ(manager->Grow(128), 1);
  EXPECT_EQ(manager->capacity, 128);
  EXPECT_EQ(manager->slots[1], late);
}

// A handle names its effect while it lives and nothing once it has died or
// been killed, whatever is started in its slot afterwards; it still finds
// its effect after Grow has moved it to another slot.
TEST_F(EffectManagerTest, AHandleNamesItsEffectOnlyWhileItLives) {
  ASSERT_EQ(data->ParseScript(kKeys, 1), 7);
  CEffect* first = manager->StartEffect("ramp_end", nullptr, 1.0f);
  ASSERT_NE(first, nullptr);
  const EffectHandle old = HandleOf(first);
  EXPECT_FALSE(old.IsNull());
  EXPECT_EQ(manager->Find(old), first);
  manager->Update();
  manager->Update();  // a second: it has died
  EXPECT_EQ(manager->Find(old), nullptr);
  CEffect* next = manager->StartEffect("ramp_loop", nullptr, -1.0f);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(HandleOf(next).slot, old.slot) << "the freed slot is taken again";
  EXPECT_EQ(manager->Find(old), nullptr);
  manager->KillEffect(old);
  manager->ShutdownEffect(old);
  EXPECT_EQ(manager->LiveCount(), 1) << "a stale handle kills nothing";
  EXPECT_NE(next->state, EFFECTSTATE_SHUTDOWN) << "and shuts nothing down";
  EXPECT_EQ(manager->Find(EffectHandle{}), nullptr);
  // Moved down by Grow, the effect still answers to its handle.
  CEffect* third = manager->StartEffect("ramp_yoyo", nullptr, -1.0f);
  const EffectHandle kept = HandleOf(third);
  manager->KillEffect(HandleOf(next));
  ASSERT_EQ(manager->Grow(64), 1);
  EXPECT_EQ(manager->slots[0], third);
  EXPECT_EQ(manager->Find(kept), third);
  manager->ShutdownEffect(kept);
  EXPECT_EQ(third->state, EFFECTSTATE_SHUTDOWN);
  manager->KillEffect(kept);
  EXPECT_EQ(manager->LiveCount(), 0);
}

TEST_F(EffectManagerTest, TransformSources) {
  CFixedEffectTransform fixed(ZVector{1, 2, 3, 0});
  ZVector p, s;
  ZQuaternion q;
  EXPECT_EQ(fixed.GetPositionRotationScale(&p, &q, &s), 1);
  EXPECT_EQ(p.w, 1.0f);
  EXPECT_EQ(q.w, 1.0f);
  EXPECT_EQ(q.x, 0.0f);
  EXPECT_EQ(s.x, 1.0f);
  ZMatrix m;
  fixed.GetWorldMatrix(&m);
  EXPECT_EQ(m.m[3][0], 1.0f);
  EXPECT_EQ(m.m[3][2], 3.0f);
  ZVector moving{5, 0, 0, 1};
  CLinkedEffectTransform linked(&moving, nullptr, nullptr);
  moving.x = 9.0f;
  linked.GetPosition(&p);
  EXPECT_EQ(p.x, 9.0f);
  CLinkedEffectTransform empty(nullptr, nullptr, nullptr);
  empty.GetPositionRotationScale(&p, &q, &s);
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_EQ(p.w, 1.0f);
  EXPECT_EQ(q.w, 1.0f);
  EXPECT_EQ(s.y, 1.0f);
  EXPECT_EQ(empty.GetKind(), 1);
  // Without an actor link no node binds: the getters report nothing.
  CActorNodeEffectTransform node(nullptr, 0, ZVector{0, 0, 0, 1});
  EXPECT_EQ(node.GetPosition(&p), 0);
  EXPECT_EQ(node.GetKind(), 2);
}

// One named node under one placed actor, standing in for a loaded model.
ZNodeInstance gNode{};
ZActorNode gNodeModel{};

TEST_F(EffectManagerTest, AnActorNodeSourceTakesTheNodeThroughTheActorsPlacement) {
  TransformState placement;
  auto* actor = new ResourceActor(0, "placed", &placement, 0, nullptr);
  ZActorInstance& gActor = actor->instanceStorage;
  gNodeModel.nameCRC = 1234u;
  gNode.modelNode = &gNodeModel;
  gActor.nodes = &gNode;
  actor->loaded = 1;
  // The actor is turned a quarter about Y and stands at (100, 0, 0); the node
  // sits 10 units along the actor's own X and is tipped a quarter about X.
  zMatrixRotationY(&gActor.world, 1.5707964f);
  gActor.world.m[3][0] = 100.0f;
  zMatrixRotationX(&gNode.matrix, 1.5707964f);
  gNode.matrix.m[3][0] = 10.0f;
  auto through = [&gActor](ZVector v) {
    ZVector inNode, inWorld;
    zMatrixTransformVector4(&inNode, &gNode.matrix, &v);
    zMatrixTransformVector4(&inWorld, &gActor.world, &inNode);
    return inWorld;
  };
  struct Case {
    ZVector offset;
  } cases[] = {{{0, 0, 0, 1}}, {{0, 5, 0, 1}}, {{0, 0, 7, 0}}};
  for (const Case& c : cases) {
    CActorNodeEffectTransform source(actor, 1234u, c.offset);
    ZVector p{};
    ASSERT_EQ(source.GetPosition(&p), 1);
    const ZVector expected = through(c.offset);
    EXPECT_NEAR(p.x, expected.x, 1e-3f) << c.offset.y << "," << c.offset.z;
    EXPECT_NEAR(p.y, expected.y, 1e-3f) << c.offset.y << "," << c.offset.z;
    EXPECT_NEAR(p.z, expected.z, 1e-3f) << c.offset.y << "," << c.offset.z;
  }
  // The node's origin lands beside the actor, not 10 units past it along X.
  CActorNodeEffectTransform origin(actor, 1234u, ZVector{0, 0, 0, 1});
  ZVector p{};
  origin.GetPosition(&p);
  EXPECT_NEAR(p.x, 100.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(p.z), 10.0f, 1e-3f);
  // The rotation is the node's turn followed by the actor's, without translation.
  ZMatrix r;
  ASSERT_EQ(origin.GetRotationMatrix(&r), 1);
  ZVector axis{0, 1, 0, 0}, turned, expected = through(ZVector{0, 1, 0, 0});
  zMatrixTransformVector4(&turned, &r, &axis);
  EXPECT_NEAR(turned.x, expected.x, 1e-4f);
  EXPECT_NEAR(turned.y, expected.y, 1e-4f);
  EXPECT_NEAR(turned.z, expected.z, 1e-4f);
  EXPECT_EQ(r.m[3][0], 0.0f);
  // Once the model is let go the bound node is dropped.
  actor->loaded = 0;
  EXPECT_EQ(origin.ResolveNode(), 1);
  EXPECT_EQ(origin.GetPosition(&p), 0);
  gActor.nodes = nullptr;
  delete actor;
}

}  // namespace

// The ambient birds' states: how they start, what scares them, where they
// walk and climb, how they die and what their deaths count.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/entities/birds.h"
#include "game/shell/resourceactor.h"
#include "game/tovenar/texp_classes.h"
#include "game/shell/gamestats.h"
#include "game/tovenar/tovenar.h"
#include "game/world/maingameworld.h"
#include "runtime/ctnodes.h"
#include "model_fixture.h"
#include "shell_fixture.h"
#include "tools/assetkit/actr_writer.h"

namespace {

std::vector<BirdHeardEvent> gHeard;
GameEntity* gControlled = nullptr;

int32_t Heard(BirdHeardEvent* out, int32_t capacity) {
  int32_t n = 0;
  for (const BirdHeardEvent& e : gHeard)
    if (n < capacity) out[n++] = e;
  return n;
}

class FakeBirdSurroundings final : public BirdSurroundings {
 public:
  int32_t HeardEvents(BirdHeardEvent* out, int32_t capacity) override { return Heard(out, capacity); }
  GameEntity* ControlledHero() override { return gControlled; }
};
FakeBirdSurroundings gBirdSurroundings;

class Birds : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(TovenarRuntimeInitialise(), 1);
    world = new MainGameWorld(nullptr, "world");
    world->heroes[0] = &player;
    player.transform.position = ZVector{5000, 0, 5000, 1};
    gHeard.clear();
    world->heroes[1] = &partner;
    partner.transform.position = ZVector{5000, 0, 5000, 1};
    gControlled = &player;
    SetBirdSurroundings(&gBirdSurroundings);
    for (GameStats& r : GameStatsRecords) r.Clear();
  }
  void TearDown() override {
    SetBirdSurroundings(nullptr);
    std::vector<BirdHeardEvent>().swap(gHeard);
    delete world;
    CTRuntimeShutdown();
    ShellTest::TearDown();
  }
  // A bird at home (0, 0, 0) of a type, started perched or walking.
  BirdEntity* makeBird(int32_t type, bool perched, float wander = 1.0f) {
    auto* b = new BirdEntity("bird");
    b->birdType = type;
    b->params = &kBirdTypeParams[type];
    b->startPerched = perched;
    b->wanderRadius = wander * 100.0f;
    b->wanderRadiusSq = b->wanderRadius * b->wanderRadius;
    b->Start();
    birds.emplace_back(b);
    return b;
  }
  // A pigeon loaded from a level class with the wander distance given (the
  // class is the bird's, freed by the test); null when no class was made.
  BirdEntity* loadPigeon(float distance) {
    auto* cls = static_cast<texp_BirdEntity*>(CTCreateEntityClass(texp_BirdEntity::kInfo.typeId));
    if (cls == nullptr) return nullptr;
    cls->m_wanderDistance = distance;
    cls->m_birdType = 1;
    auto* b = new BirdEntity("pigeon");
    birds.emplace_back(b);
    b->m_class = cls;
    log().clear();
    b->OnLoad(nullptr, 0);
    return b;
  }
  static texp_BirdEntity* BirdClassOf(BirdEntity* b) { return static_cast<texp_BirdEntity*>(b->m_class); }
  MainGameWorld* world = nullptr;
  GameEntity player{"hero"};
  GameEntity partner{"partner"};
  std::vector<std::unique_ptr<BirdEntity>> birds;
};

TEST_F(Birds, ABirdStartsPerchedOrWalkingAsPlaced) {
  EXPECT_EQ(makeBird(0, true)->state, BIRD_PERCHED);
  EXPECT_EQ(makeBird(1, false)->state, BIRD_WALKING);
  BirdEntity* b = makeBird(1, false);
  EXPECT_GE(b->stateDuration, 30.0f);  // a pigeon stays 30 to 45 s on the ground
  EXPECT_LE(b->stateDuration, 45.0f);
}

TEST_F(Birds, ThePlayerCloseByScaresABirdOnTheGroundButNotOneInTheAir) {
  struct Case {
    int32_t state;
    float distance;
    bool fliesAway;
  } cases[] = {
      {BIRD_PERCHED, 600, true},  {BIRD_WALKING, 649, true},  {BIRD_PERCHED, 651, false},
      {BIRD_WALKING, 900, false}, {BIRD_FLYING, 100, false},  {BIRD_TAKEOFF, 100, false},
  };
  for (const Case& c : cases) {
    BirdEntity* b = makeBird(0, true);
    if (c.state != BIRD_PERCHED) b->ChangeState(c.state);
    player.transform.position = ZVector{c.distance, 0, 0, 1};
    b->Step(0.01f);
    EXPECT_EQ(b->state == BIRD_FLYAWAY, c.fliesAway) << c.state << " at " << c.distance;
    if (c.fliesAway) {
      EXPECT_EQ(b->threat.x, c.distance);
    }
  }
  // Only the hero the player controls scares it, whichever of the two he is.
  struct HeroCase {
    GameEntity* controlled;
    float playerX, partnerX;
    bool fliesAway;
    float threatX;
  } heroCases[] = {
      {&partner, 100, 5000, false, 0},
      {&partner, 5000, 200, true, 200},
      {&player, 5000, 200, false, 0},
      {nullptr, 100, 100, false, 0},
  };
  for (const HeroCase& c : heroCases) {
    gControlled = c.controlled;
    player.transform.position = ZVector{c.playerX, 0, 0, 1};
    partner.transform.position = ZVector{c.partnerX, 0, 0, 1};
    BirdEntity* b = makeBird(1, false);
    b->Step(0.01f);
    EXPECT_EQ(b->state == BIRD_FLYAWAY, c.fliesAway) << c.playerX << " " << c.partnerX;
    if (c.fliesAway) {
      EXPECT_EQ(b->threat.x, c.threatX);
    }
  }
}

// A pigeon pausing in its walk when its time on the ground runs out finishes
// the pause and takes off from the walk that follows.
TEST_F(Birds, APausingBirdFinishesItsPauseBeforeItTakesOff) {
  BirdEntity* b = makeBird(1, false);
  b->walkPhase = 2;
  b->pauseTimer = 1.0f;
  b->stateTimer = b->stateDuration + 1.0f;
  b->Step(0.25f);
  EXPECT_EQ(b->state, BIRD_WALKING) << "still pausing";
  EXPECT_FLOAT_EQ(b->pauseTimer, 0.75f);
  b->Step(1.0f);
  EXPECT_EQ(b->state, BIRD_WALKING);
  EXPECT_EQ(b->walkPhase, 0) << "walking again";
  b->Step(0.01f);
  EXPECT_EQ(b->state, BIRD_TAKEOFF);
}

TEST_F(Birds, ALoudNoiseNearbyScaresItAndTheLowestKindIsTheThreat) {
  struct Case {
    std::vector<BirdHeardEvent> events;
    bool fliesAway;
    float threatX;
  } cases[] = {
      {{{{1500, 0, 0, 1}, 3}}, true, 1500},
      {{{{100, 0, 0, 1}, 7}}, false, 0},           // not a scary kind
      {{{{2100, 0, 0, 1}, 0}}, false, 0},          // too far
      {{{{300, 0, 0, 1}, 5}, {{200, 0, 0, 1}, 2}, {{400, 0, 0, 1}, 2}}, true, 200},
  };
  for (const Case& c : cases) {
    gHeard = c.events;
    BirdEntity* b = makeBird(1, false);
    b->Step(0.01f);
    EXPECT_EQ(b->state == BIRD_FLYAWAY, c.fliesAway) << c.threatX;
    if (c.fliesAway) {
      EXPECT_EQ(b->threat.x, c.threatX);
    }
  }
}

// Without the stage's surroundings (the editor, a bare world) a bird hears
// nothing and sees no hero: a loud noise and the player close by leave it
// where it is.
TEST_F(Birds, WithoutItsSurroundingsABirdHearsAndSeesNobody) {
  SetBirdSurroundings(nullptr);
  gHeard = {{{100, 0, 0, 1}, 2}};
  player.transform.position = ZVector{100, 0, 0, 1};
  BirdEntity* b = makeBird(0, true);
  b->Step(0.01f);
  EXPECT_NE(b->state, BIRD_FLYAWAY);
}

TEST_F(Birds, AWalkingPigeonNeverLeavesItsCircle) {
  BirdEntity* b = makeBird(1, false, 0.5f);
  float farthest = 0.0f;
  for (int i = 0; i < 600 && b->state == BIRD_WALKING; ++i) {
    b->Step(0.05f);
    const ZVector& p = b->transform.position;
    farthest = std::max(farthest, std::sqrt(p.x * p.x + p.z * p.z));
  }
  EXPECT_GT(farthest, 5.0f) << "it walked";
  EXPECT_LE(farthest, 50.0f + 1e-3f);
}

TEST_F(Birds, AClimbSteeperThanFourInFiveIsHalvedTowardTheBird) {
  CTWorldNodeTriggerBox zone;
  zone.m_position = ZVector{0, 100, 0, 1};
  struct Case {
    float across, height, seagullSpeed;
  } cases[] = {{50, 50, 1.5f}, {200, 100, 1.25f}, {0, 50, 1.4f}};
  for (const Case& c : cases) {
    for (int a = 0; a < 3; ++a) zone.m_minimum[a] = zone.m_maximum[a] = 0.0f;
    zone.m_minimum[0] = zone.m_maximum[0] = c.across;
    BirdEntity* b = makeBird(0, true);
    b->takeOffAndLandZone = &zone;
    const ZVector p = b->PickZonePoint(true);
    EXPECT_FLOAT_EQ(p.x, c.across);
    EXPECT_FLOAT_EQ(p.y, c.height) << c.across;
    EXPECT_FLOAT_EQ(b->animationSpeed, c.seagullSpeed) << c.across;
  }
  // Without the zone the point is the origin and a flying bird never lands.
  BirdEntity* b = makeBird(0, true);
  const ZVector none = b->PickZonePoint(true);
  EXPECT_EQ(none.x, 0.0f);
  EXPECT_EQ(none.y, 0.0f);
  b->ChangeState(BIRD_FLYING);
  b->stateDuration = 0.0f;
  b->Step(1.0f);
  EXPECT_EQ(b->state, BIRD_FLYING);
}

TEST_F(Birds, ASeagullGlidesDownAndEveryOtherLegFlaps) {
  CTWorldNodeTriggerBox zone;
  struct Case {
    int32_t type;
    float zoneHeight;
    int32_t flapping;
  } cases[] = {{0, -500, 0}, {0, 500, 1}, {1, -500, 1}, {1, 500, 1}};
  for (const Case& c : cases) {
    zone.m_position = ZVector{1000, c.zoneHeight, 0, 1};
    BirdEntity* b = makeBird(c.type, true);
    b->safeFlyingZone = &zone;
    b->StartFlightLeg(false);
    EXPECT_EQ(b->flapping, c.flapping) << c.type << " " << c.zoneHeight;
  }
}

TEST_F(Birds, AShotBirdDiesOnTheGroundOrFallsAndEachKindIsCounted) {
  struct Case {
    int32_t type, state;
    int32_t after;
    int32_t seagulls, pigeons;
  } cases[] = {
      // Without a "deathground" animation a bird shot on the ground is dead at once.
      {1, BIRD_WALKING, BIRD_DEAD, 0, 1},
      {0, BIRD_PERCHED, BIRD_DEATHFALL, 1, 0},
      {0, BIRD_FLYING, BIRD_DEATHFALL, 1, 0},
      {1, BIRD_FLYAWAY, BIRD_DEATHFALL, 0, 1},
  };
  for (const Case& c : cases) {
    for (GameStats& r : GameStatsRecords) r.Clear();
    BirdEntity* b = makeBird(c.type, c.state == BIRD_PERCHED);
    if (c.state != b->state) b->ChangeState(c.state);
    b->Destroy();
    EXPECT_EQ(b->state, c.after) << c.type << " " << c.state;
    b->Destroy();  // the body is hit again
    EXPECT_EQ(GameStatsRecords[0].words[50], c.seagulls);
    EXPECT_EQ(GameStatsRecords[0].words[51], c.pigeons);
  }
}

TEST_F(Birds, AWanderDistanceThatIsNoDistanceIsTakenAsNone) {
  // A walk draws wander points until one falls inside the circle: one of
  // negative radius would hold the game for ever.
  for (const float distance : {-3.0f, -0.01f, std::nanf(""), INFINITY}) {
    BirdEntity* b = loadPigeon(distance);
    ASSERT_NE(b, nullptr);
    texp_BirdEntity* cls = BirdClassOf(b);
    ASSERT_EQ(b->wanderRadius, 0.0f) << distance;
    EXPECT_TRUE(logged("wander distance")) << log();
    b->Start();
    EXPECT_EQ(b->state, BIRD_WALKING);
    for (int i = 0; i < 30; ++i) b->Step(0.1f);
    EXPECT_FLOAT_EQ(b->transform.position.x, 0.0f) << "it stays on its home point";
    b->m_class = nullptr;
    delete cls;
  }
}

// A wander distance too large for the walk's squares (1e22 hundreds of units
// squares to infinity, so no draw ever falls inside the circle) is bounded
// where the level is loaded: the bird walks, and stays within the bound.
TEST_F(Birds, AHugeWanderDistanceIsBoundedSoTheWalkEnds) {
  for (const float distance : {1.0e22f, 1.0e30f, 3.0e38f, 2.0e5f}) {
    BirdEntity* b = loadPigeon(distance);
    ASSERT_NE(b, nullptr);
    texp_BirdEntity* cls = BirdClassOf(b);
    ASSERT_LE(b->wanderRadius, BirdEntity::kMaxWanderDistance * 100.0f) << distance;
    EXPECT_TRUE(std::isfinite(b->wanderRadiusSq)) << distance;
    EXPECT_TRUE(logged("wander distance")) << log();
    b->Start();
    EXPECT_EQ(b->state, BIRD_WALKING);
    for (int i = 0; i < 30; ++i) b->Step(0.1f);
    const ZVector& p = b->transform.position;
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.z)) << distance;
    b->m_class = nullptr;
    delete cls;
  }
}

// A bird shot on the ground plays its "deathground" animation, whose own
// movement carries it along the ground, and lies dead once it ends.
TEST_F(Birds, ABirdDyingOnTheGroundMovesWithItsDeathAnimation) {
  assetkit::ActrWriter model;
  assetkit::ActrNode motion;
  motion.name = "motion";
  motion.position = assetkit::ActrKeyTrack::Keys({{0, {0, 0, 0}}, {20, {40, 0, 0}}});
  model.AddNode(motion);
  model.AddSegment({"deathground", 0, 20 << 10, 0});
  shelltest::ModelInstance instance(model, 2);
  ASSERT_NE(instance.instance, nullptr);
  BirdEntity* b = makeBird(1, false);
  b->m_instance = instance.instance;
  b->Destroy();
  ASSERT_EQ(b->state, BIRD_DEATHGROUND);
  EXPECT_TRUE(b->modelFlags & RAF_ROOTMOTION);
  const ZVector from = b->transform.position;
  for (int i = 0; i < 30 && b->state == BIRD_DEATHGROUND; ++i) {
    b->Step(1.0f / 60.0f);
    b->AdvanceModel(1.0f);
  }
  const float dx = b->transform.position.x - from.x, dz = b->transform.position.z - from.z;
  EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 40.0f, 1.0f) << "the animation's forty units";
  EXPECT_FLOAT_EQ(b->transform.position.y, from.y);
  b->Step(1.0f / 60.0f);
  EXPECT_EQ(b->state, BIRD_DEAD) << "the death animation has ended";
  b->m_instance = nullptr;
}

TEST_F(Birds, ADeadBirdFadesForFiveSecondsAndAFallOutOfTheWorldEndsIt) {
  BirdEntity* b = makeBird(1, false);
  b->Destroy();
  ASSERT_EQ(b->state, BIRD_DEAD);
  for (int i = 0; i < 49; ++i) b->Step(0.1f);
  EXPECT_EQ(b->state, BIRD_DEAD);
  EXPECT_NEAR(b->opacity, 0.02f, 1e-3f);
  for (int i = 0; i < 2; ++i) b->Step(0.1f);
  EXPECT_EQ(b->state, BIRD_GONE);
  EXPECT_EQ(b->destroyed, 1);

  BirdEntity* falling = makeBird(0, true);
  falling->transform.position.y = -99990.0f;
  falling->Destroy();
  ASSERT_EQ(falling->state, BIRD_DEATHFALL);
  for (int i = 0; i < 20 && falling->state == BIRD_DEATHFALL; ++i) falling->Step(0.1f);
  EXPECT_EQ(falling->state, BIRD_GONE);
}

TEST_F(Birds, AFlyingBirdLandsAtHomeAndStartsAgain) {
  CTWorldNodeTriggerBox takeOff, sky;
  takeOff.m_position = ZVector{300, 400, 0, 1};
  sky.m_position = ZVector{300, 1500, 0, 1};
  BirdEntity* b = makeBird(1, true);
  b->takeOffAndLandZone = &takeOff;
  b->safeFlyingZone = &sky;
  b->transform.position = ZVector{400, 1000, 0, 1};
  b->ChangeState(BIRD_FLYING);
  b->stateDuration = 0.0f;
  b->flightSpeed = 2.0f;
  for (int i = 0; i < 2000 && b->state != BIRD_PERCHED; ++i) b->Step(0.02f);
  EXPECT_EQ(b->state, BIRD_PERCHED);
  EXPECT_EQ(b->transform.position.x, 0.0f);
  EXPECT_EQ(b->transform.position.y, 0.0f);
}

// A bird's one-shots cut in on the loop it was playing: one left queued
// behind a looping animation would never play, and the bird waiting for it
// would lie dying or sit taking off for ever.
TEST_F(Birds, AOneShotCutsInOnTheLoopTheBirdWasPlaying) {
  assetkit::ActrWriter model;
  assetkit::ActrNode body;
  body.name = "body";
  model.AddNode(body);
  model.AddSegment({"breathe", 0, 10 << 10, 0});
  model.AddSegment({"walk", 11 << 10, 20 << 10, 0});
  model.AddSegment({"takeoff", 21 << 10, 30 << 10, 0});
  model.AddSegment({"flap", 31 << 10, 40 << 10, 0});
  model.AddSegment({"deathground", 41 << 10, 50 << 10, 0});
  model.AddSegment({"dead", 51 << 10, 60 << 10, 0});
  struct Case {
    const char* what;
    bool perched;
    int32_t until;
  };
  const Case cases[] = {{"a walking bird shot lies dead once its death animation ends", false, BIRD_DEAD},
                        {"a perched bird flies once its take-off has played", true, BIRD_FLYING}};
  for (const Case& c : cases) {
    shelltest::ModelInstance instance(model, 2);
    ASSERT_NE(instance.instance, nullptr);
    auto* b = new BirdEntity("bird");
    birds.emplace_back(b);
    b->birdType = 1;
    b->params = &kBirdTypeParams[1];
    b->startPerched = c.perched;
    b->wanderRadius = 100.0f;
    b->wanderRadiusSq = b->wanderRadius * b->wanderRadius;
    b->m_instance = instance.instance;
    b->Start();
    // A few frames of its loop first.
    for (int i = 0; i < 5; ++i) {
      b->Step(1.0f / 60.0f);
      b->AdvanceModel(1.0f);
    }
    if (c.perched) {
      b->stateDuration = 0.0f;
    } else {
      b->Destroy();
      ASSERT_EQ(b->state, BIRD_DEATHGROUND) << c.what;
    }
    for (int i = 0; i < 120 && b->state != c.until; ++i) {
      b->Step(1.0f / 60.0f);
      b->AdvanceModel(1.0f);
    }
    EXPECT_EQ(b->state, c.until) << c.what;
    b->m_instance = nullptr;
  }
}

}  // namespace

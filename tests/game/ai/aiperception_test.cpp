// An AI's senses: the view cone (81 degrees off the head's forward direction
// seen, 82 not, in three dimensions), the view range (exactly at the range
// unseen), walls between the eyes, inactive sectors, hearing range and the
// chance draws, and the choice of the heard event.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/ai/aieventboard.h"
#include "game/ai/aiperception.h"
#include "game/characters/characterentity.h"
#include "game/world/worldsector.h"
#include "pathgrid_world.h"

namespace {

// Sets a watcher at the origin with a target around it and asks CAIPerception what the watcher
// sees and hears. For sight and hearing UpdateEye has to run first, and again after the watcher
// turns. Noises go through the sound board and are found only after the EndAIEventFrame that
// follows their post. The final test needs no character: it fills in eye, direction and ranges by
// hand and checks the vertices computed from them.
constexpr float kDegree = 3.14159265f / 180.0f;

// Watcher and target share one active sector. TearDown deletes both characters, while the sector
// lives as long as the fixture, so neither outlives the sector it points to.
class PerceptionTest : public pathtest::RayWorld {
 protected:
  void SetUp() override {
    RayWorld::SetUp();
    sector = std::make_unique<WorldSectorBaseBase>("room", nullptr, nullptr);
    sector->active = 1;
    watcher = make("watcher", ZVector{0, 0, 0, 1});
    target = make("target", ZVector{0, 0, 0, 1});
    watcher->GetForward(&forward);
    // A horizontal direction across the forward one, and the vertical.
    side = ZVector{forward.z, 0, -forward.x, 0};
    // side is (fz, 0, -fx), perpendicular to forward since fx*fz - fz*fx = 0. It needs length 1
    // because place() uses it as a unit direction.
    const float n = std::sqrt(side.x * side.x + side.z * side.z);
    side.x /= n, side.z /= n;
  }
  void TearDown() override {
    delete watcher;
    delete target;
    DestroyAIWorldServices();
    RayWorld::TearDown();
  }
  CharacterEntity* make(const char* name, const ZVector& at) {
    auto* c = new CharacterEntity(name, CK_RUSSIAN_LIGHT);
    c->kindFlags |= EKF_NONPLAYABLE | EKF_ENEMY;
    c->transform.position = at;
    c->sector = sector.get();
    // The int is no node. What counts is a non-null pointer: with null here UpdateEye leaves valid
    // at 0.
    c->headNode = reinterpret_cast<ZNodeInstance*>(&headStandIn);
    return c;
  }
  // The target at a distance and an angle off the forward direction, turned
  // towards the side or upwards.
  void place(float distance, float degrees, bool upwards) {
    const ZVector& across = upwards ? up : side;
    // At 500 units and 81 degrees this gives 500 * 0.156 = 78 along forward and 500 * 0.988 = 494
    // across, so the distance stays 500 at any angle. That needs the two directions perpendicular,
    // so the upwards cases rely on a level forward.
    const float c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
    target->transform.position = ZVector{distance * (c * forward.x + s * across.x),
                                         distance * (c * forward.y + s * across.y),
                                         distance * (c * forward.z + s * across.z), 1};
  }

  std::unique_ptr<WorldSectorBaseBase> sector;
  CharacterEntity* watcher = nullptr;
  CharacterEntity* target = nullptr;
  ZVector forward{}, side{}, up{0, 1, 0, 0};
  int headStandIn = 0;
};

// The noise is 500 units away and its frame has ended, so only the unset eye explains that nothing
// is found. The 9s show that the output stays untouched without an event.
TEST_F(PerceptionTest, NothingIsSeenOrHeardBeforeTheEyeFindsAHead) {
  CreateAIWorldServices();
  watcher->headNode = nullptr;
  CAIPerception p(watcher);
  p.UpdateEye();
  place(500, 0, false);
  EXPECT_EQ(p.valid, 0);
  EXPECT_EQ(p.CanSee(target, 0), 0);
  EXPECT_EQ(p.CanHear(target->transform.position, 2.0f, 0), 0);
  PostToSoundBoard(target->transform.position, 2.0f, target, AISOUND_GUNSHOT, 0);
  EndAIEventFrame();
  ZVector heard{9, 9, 9, 1};
  EXPECT_EQ(p.FindHeardEvent(&heard), nullptr);
  EXPECT_EQ(heard.x, 9.0f);
}

// A negative angle with upwards set looks down. A target at distance 0, which gives no direction,
// counts as unseen.
TEST_F(PerceptionTest, TheViewConeAndRange) {
  CAIPerception p(watcher);
  p.UpdateEye();
  ASSERT_EQ(p.valid, 1);
  EXPECT_EQ(p.viewRange, 2000.0f);
  EXPECT_EQ(p.hearingRange, 2000.0f);
  struct Case {
    float distance, degrees;
    bool upwards;
    int32_t seen;
  } cases[] = {
      {500, 0, false, 1},     {500, 81, false, 1},  {500, 82, false, 0},  {500, -81, false, 1},
      {500, 180, false, 0},   {500, 81, true, 1},   {500, 82, true, 0},   {500, -85, true, 0},
      {1999, 0, false, 1},    {2000, 0, false, 0},  {2500, 0, false, 0},  {0, 0, false, 0},
  };
  for (const Case& c : cases) {
    place(c.distance, c.degrees, c.upwards);
    EXPECT_EQ(p.CanSee(target, 0), c.seen) << c.distance << " at " << c.degrees << (c.upwards ? " up" : "");
  }
  // A raised range reaches farther.
  p.viewRange = 2500.0f;
  place(2400, 0, false);
  EXPECT_EQ(p.CanSee(target, 0), 1);
}

TEST_F(PerceptionTest, WallsBetweenTheEyesAndInactiveSectorsHide) {
  // Turned a quarter about the vertical: the walls stand in x = const planes.
  watcher->transform.rotation = ZQuaternion{0, 0.70710678f, 0, 0.70710678f};
  // place() works from the fixture's forward, so it is read again after the turn. side keeps its
  // old value, but at 0 degrees its share is sin 0 = 0.
  watcher->GetForward(&forward);
  CAIPerception p(watcher);
  p.UpdateEye();
  place(1000, 0, false);
  ASSERT_EQ(p.CanSee(target, 0), 1);
  const ZVector at = target->transform.position;
  // A wall across the sight line halfway, of the kinds that block sight or not.
  ASSERT_GT(std::fabs(forward.x), 0.99f);
  // Half of at.x keeps its sign, so the wall lies in between whichever way along x the watcher
  // faces. Walls add up until clearWorld, so this one still stands in the later checks.
  wall(at.x * 0.5f, -1e5f, 1e5f, COLLIDE_GLASS);
  EXPECT_EQ(p.CanSee(target, 0), 1) << "glass does not block the sight ray";
  wall(at.x * 1.5f, -1e5f, 1e5f, COLLIDE_LANDSCAPE);
  EXPECT_EQ(p.CanSee(target, 0), 1) << "a wall behind the target";
  wall(at.x * 0.5f, -1e5f, 1e5f, COLLIDE_PROPS);
  EXPECT_EQ(p.CanSee(target, 0), 0) << "a wall in between";
  clearWorld();
  EXPECT_EQ(p.CanSee(target, 0), 1);
  sector->active = 0;
  place(50, 0, false);
  EXPECT_EQ(p.CanSee(target, 0), 0) << "an inactive sector";
  target->sector = nullptr;
  EXPECT_EQ(p.CanSee(target, 0), 0);
  EXPECT_EQ(p.CanSee(nullptr, 0), 0);
}

TEST_F(PerceptionTest, TheSightChanceFallsWithTheSquareOfTheDistance) {
  CAIPerception p(watcher);
  p.UpdateEye();
  place(1000, 0, false);  // half the view range: seen with probability 0.75
  zSetRandomSeed(12345);
  int seen = 0;
  // 1 - (1000 / 2000)^2 = 0.75. Over 4000 draws the share scatters by about 0.007, well under the
  // tolerance, and the fixed seed makes the run repeatable.
  for (int i = 0; i < 4000; ++i) seen += p.CanSee(target, 1);
  EXPECT_NEAR(seen / 4000.0, 0.75, 0.03);
  // Without chance no draw is made.
  zSetRandomSeed(777);
  p.CanSee(target, 0);
  EXPECT_EQ(zRandomSeed, 777u);
}

// Without chance the distance alone decides: loudness 0 is heard at 1000, loudness 2 is not at
// exactly 2000. With chance, loudness scales the probability, and a product above 1 means
// certainty.
TEST_F(PerceptionTest, HearingRangeAndLoudness) {
  CAIPerception p(watcher);
  p.UpdateEye();
  struct Case {
    float distance, loudness;
    int32_t chance;
    double heard;  // the share heard
  } cases[] = {
      {1999, 2.0f, 0, 1.0}, {2000, 2.0f, 0, 0.0}, {1000, 0.0f, 0, 1.0},
      // (1 - 0.25) x 2.0 >= every draw; (1 - 0.25) x 0.5 = 0.375 of them.
      {1000, 2.0f, 1, 1.0}, {1000, 0.5f, 1, 0.375},
  };
  zSetRandomSeed(99);
  for (const Case& c : cases) {
    int heard = 0;
    for (int i = 0; i < 4000; ++i) heard += p.CanHear(ZVector{c.distance, 0, 0, 1}, c.loudness, c.chance);
    EXPECT_NEAR(heard / 4000.0, c.heard, 0.03) << c.distance << " " << c.loudness << " " << c.chance;
  }
  watcher->kindFlags |= EKF_BOSS;
  EXPECT_EQ(p.CanHear(ZVector{10, 0, 0, 1}, 2.0f, 0), 0);
}

// The lower kind number wins, but only among events in range: kind 0 at 5000 loses to kind 5 at
// 100. The tied pair lies 900 apart, too far for the board to merge them.
TEST_F(PerceptionTest, TheMostUrgentAudibleEventOfThePreviousFrameIsChosen) {
  CreateAIWorldServices();
  CAIPerception p(watcher);
  p.UpdateEye();
  struct Post {
    float x;
    int32_t kind;
  };
  struct Case {
    const char* what;
    std::vector<Post> posts;
    int32_t chosen;  // index of the post, -1 none
  } cases[] = {
      {"kind 1 over kind 4", {{100, 4}, {1000, 1}}, 1},
      {"ties go to the earliest", {{100, 2}, {1000, 2}}, 0},
      {"kind 7 never", {{100, 7}}, -1},
      {"out of hearing range", {{5000, 0}, {100, 5}}, 1},
      {"nothing posted", {}, -1},
  };
  for (const Case& c : cases) {
    for (const Post& post : c.posts) PostToSoundBoard(ZVector{post.x, 0, 0, 1}, 2.0f, target, post.kind, 0);
    ZVector heard{-1, -1, -1, 1};
    EXPECT_EQ(p.FindHeardEvent(&heard), nullptr) << c.what << ": not in its own frame";
    EndAIEventFrame();
    const AISoundEvent* e = p.FindHeardEvent(&heard);
    if (c.chosen < 0) {
      EXPECT_EQ(e, nullptr) << c.what;
      EXPECT_EQ(heard.x, -1.0f) << c.what;
    } else {
      ASSERT_NE(e, nullptr) << c.what;
      EXPECT_EQ(e->kind, c.posts[size_t(c.chosen)].kind) << c.what;
      EXPECT_EQ(heard.x, c.posts[size_t(c.chosen)].x) << c.what;
      EXPECT_EQ(e->source, target) << c.what;
    }
    // Pushes this case's posts out of the previous frame too, so the next case starts with nothing
    // to hear.
    EndAIEventFrame();
  }
  PostToSoundBoard(ZVector{100, 0, 0, 1}, 2.0f, target, 0, 0);
  EndAIEventFrame();
  watcher->kindFlags |= EKF_BOSS;
  EXPECT_EQ(p.FindHeardEvent(nullptr), nullptr) << "a boss picks no heard event";
}

// This range is inclusive: exactly 2000 counts, unlike in CanSee. UpdateEye is not called, so
// neither function may depend on it. Of the values 2, 1 and 3 in range the lowest is expected; the
// other 1, at 3000, is too far.
TEST_F(PerceptionTest, WorldEventsWithinViewRange) {
  CreateAIWorldServices();
  CAIPerception p(watcher);
  EXPECT_TRUE(p.IsWithinViewRange(AIWorldEvent{0, ZVector{2000, 0, 0, 1}}));
  EXPECT_FALSE(p.IsWithinViewRange(AIWorldEvent{0, ZVector{2001, 0, 0, 1}}));
  TheWorldEventBuffer->AddEvent(AIWorldEvent{2, ZVector{100, 0, 0, 1}});
  TheWorldEventBuffer->AddEvent(AIWorldEvent{1, ZVector{3000, 0, 0, 1}});
  TheWorldEventBuffer->AddEvent(AIWorldEvent{1, ZVector{200, 0, 0, 1}});
  TheWorldEventBuffer->AddEvent(AIWorldEvent{3, ZVector{300, 0, 0, 1}});
  TheWorldEventBuffer->EndFrame();
  ZVector at{};
  ASSERT_TRUE(p.FindWorldEvent(&at));
  EXPECT_EQ(at.x, 200.0f);
}

}  // namespace

namespace {

TEST(PerceptionDrawing, TheWedgeSpansTheViewAndTheDiscsCircleTheRanges) {
  CAIPerception p(nullptr);
  p.eye = ZVector{10.0f, 100.0f, -20.0f, 1.0f};
  p.viewDirection = ZVector{0.0f, 0.0f, 1.0f, 0.0f};
  p.viewRange = 1500.0f;
  p.hearingRange = 800.0f;
  p.viewHalfAngle = 0.5f;
  ZVertex w[5];
  p.ViewWedgeVertices(w);
  // The line from the eye to the end of the view.
  EXPECT_FLOAT_EQ(w[0].z, -20.0f);
  EXPECT_FLOAT_EQ(w[1].x, 10.0f);
  EXPECT_FLOAT_EQ(w[1].z, 1480.0f);
  // The triangle: the eye and the view's end turned by minus and plus the half-angle.
  EXPECT_FLOAT_EQ(w[2].x, 10.0f);
  for (int i : {3, 4}) {
    const float dx = w[i].x - 10.0f, dz = w[i].z + 20.0f;
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 1500.0f, 0.05f) << i;
    EXPECT_NEAR(std::fabs(std::atan2(dx, dz)), 0.5f, 1e-4f) << i;
    EXPECT_FLOAT_EQ(w[i].y, 100.0f) << i;
  }
  EXPECT_NEAR(w[3].x - 10.0f, -(w[4].x - 10.0f), 1e-3f) << "one to each side";
  const struct {
    float radius;
  } discs[] = {{p.hearingRange}, {p.viewRange}};
  for (const auto& d : discs) {
    // One centre and 21 rim vertices: 20 steps of 18 degrees, the last repeating the first. Ten
    // steps make 180 degrees, so vertex 11 lies opposite vertex 1. With radius 800 the rim starts
    // at z = -20 + 800 = 780.
    ZVertex v[22];
    p.DiscVertices(d.radius, 0xFFFFFFFFu, v);
    EXPECT_FLOAT_EQ(v[0].y, 115.0f) << "the centre 15 above the eye";
    EXPECT_NEAR(v[1].x, 10.0f, 1e-3f);
    EXPECT_NEAR(v[1].z, -20.0f + d.radius, 1e-3f) << "the rim starts along +Z";
    EXPECT_NEAR(v[11].z, -20.0f - d.radius, 0.05f) << "half way round after ten steps";
    EXPECT_NEAR(v[21].x, v[1].x, 0.05f) << "the last closes the circle";
    EXPECT_NEAR(v[21].z, v[1].z, 0.05f);
    for (int k = 1; k < 22; ++k) {
      const float dx = v[k].x - 10.0f, dz = v[k].z + 20.0f;
      EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), d.radius, 0.05f) << k;
      EXPECT_FLOAT_EQ(v[k].y, 115.0f) << k;
    }
  }
}

}  // namespace

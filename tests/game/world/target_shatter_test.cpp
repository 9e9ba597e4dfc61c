// Shattering objects' pieces (their fade times) and the range targets: damage
// by zone, the ring of hit spots, where a route starts and the turn edge-on.
#include <gtest/gtest.h>

#include <array>

#include "engine/kernel/zmaths.h"
#include "game/entities/shatterentity.h"
#include "game/entities/targetentity.h"
#include "game/shell/gamesettings.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"

namespace {

class ShatterTiming : public ::testing::Test {
 protected:
  void SetUp() override {
    FrameFactor = 1.0f;
    zSetRandomSeed(3);
  }
};

TEST_F(ShatterTiming, PiecesFadeAfterFourSecondsAndAreGoneThreeLater) {
  ShatterEntity bottle("bottle");
  bottle.pieces.assign(4, ShatterPiece{});
  for (size_t i = 0; i < bottle.pieces.size(); ++i)
    bottle.pieces[i].position = ZVector{float(i) * 10.0f, 50.0f, 0.0f, 1.0f};
  bottle.Burst(8.0f);  // the burst runs the first update
  ASSERT_EQ(bottle.shatterState, ShatterEntity::SHATTERING);
  EXPECT_TRUE(bottle.modelHidden);
  EXPECT_EQ(bottle.vertexCount, 12);
  for (const ShatterPiece& p : bottle.pieces) EXPECT_GT(p.velocity.y, 0.0f) << "the burst throws pieces up";
  struct Step {
    int updates;  // since the burst, counting its own
    int32_t state;
    bool fading;
  } steps[] = {
      {240, ShatterEntity::SHATTERING, false},
      {241, ShatterEntity::SHATTERING, true},
      {420, ShatterEntity::SHATTERING, true},
      {422, ShatterEntity::FINISHED, true},
  };
  int done = 1;
  for (const Step& s : steps) {
    while (done < s.updates) bottle.UpdatePieces(), ++done;
    EXPECT_EQ(bottle.shatterState, s.state) << s.updates;
    if (s.state == ShatterEntity::SHATTERING) {
      EXPECT_EQ(bottle.pieces[0].fading != 0, s.fading) << s.updates;
    }
  }
  EXPECT_TRUE(bottle.pieces.empty());
  EXPECT_EQ(bottle.vertexCount, 0);
  EXPECT_EQ(bottle.Shatter(8.0f), 0) << "a second burst does nothing";
}

// A range of four points on a square, its segments and routes.
class Range : public TargetRange {
 public:
  Range() {
    points = {{0, 0, 0, 1}, {1000, 0, 0, 1}, {1000, 0, 1000, 1}, {0, 0, 1000, 1}};
    segments.assign(12, {0, 1});
    segments[1] = {1, 2};
    segments[2] = {2, 3};
    segments[4] = {0, 1};
    segments[11] = {0, 1};
    routes[1] = {4, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    routes[2] = {11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // Along 0, then 1 (which holds the first's B end): it starts at A.
    routes[3] = {0, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // Along 1 then 0, which holds 1's A end: it starts at B.
    routes[4] = {1, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  }
  void CountTargetHit(int32_t t) override { counted.push_back(t); }
  std::vector<int32_t> counted;
};

class TargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FrameFactor = 1.0f;
    target.manager = &range;
    target.Reset(0, 0);
  }
  Range range;
  TargetEntity target{"target"};
};

TEST_F(TargetTest, DamageGoesByTheZoneStruck) {
  struct Case {
    int32_t zone, type, role;
    int32_t health, hitFlag, edgeOn;
    std::vector<int32_t> counted;
  } cases[] = {
      {31, 0, 0, 9, 0, 0, {}},  {32, 0, 0, 7, 0, 0, {}},  {33, 0, 0, 5, 0, 0, {}},
      {34, 0, 0, 0, 1, 0, {}},  {38, 0, 0, 10, 1, 0, {}}, {39, 0, 0, 0, 1, 0, {}},
      {39, 1, 0, 10, 0, 1, {1}}, {35, 0, 0, 10, 0, 0, {}}, {34, 2, 1, 0, 0, 1, {2}},
  };
  for (const Case& c : cases) {
    range.counted.clear();
    target.type = c.type;
    target.Reset(0, c.role);
    target.TakeZoneDamage(ZVector{0, 0, 0, 1}, c.zone);
    EXPECT_EQ(int32_t(target.health), c.health) << "zone " << c.zone;
    EXPECT_EQ(target.hitFlag, c.hitFlag) << "zone " << c.zone;
    EXPECT_EQ(target.edgeOnState, c.edgeOn) << "zone " << c.zone;
    EXPECT_EQ(range.counted, c.counted) << "zone " << c.zone;
  }
}

TEST_F(TargetTest, TenHitsOnTheRimKillAndADoneTargetTakesNoMore) {
  for (int i = 0; i < 9; ++i) target.TakeZoneDamage(ZVector{0, 0, 0, 1}, 31);
  EXPECT_EQ(target.health, 1.0f);
  EXPECT_EQ(target.hitFlag, 0);
  target.TakeZoneDamage(ZVector{0, 0, 0, 1}, 31);
  EXPECT_EQ(target.health, 0.0f);
  EXPECT_EQ(target.hitFlag, 1);
  target.Reset(0, 0);
  target.done = 1;
  target.TakeZoneDamage(ZVector{0, 0, 0, 1}, 34);
  EXPECT_EQ(target.health, 10.0f);
}

TEST_F(TargetTest, TheTwentyFirstHitSpotOverwritesTheFirst) {
  for (int i = 0; i < 21; ++i) target.AddHitSpot(ZVector{float(i), 100, 0, 1}, ZVector{0, 0, 1, 0});
  EXPECT_EQ(target.hitSpotIndex, 1);
  EXPECT_FLOAT_EQ(target.hitSpots[0].point.x, 20.0f);
  EXPECT_FLOAT_EQ(target.hitSpots[1].point.x, 1.0f);
  for (const TargetHitSpot& s : target.hitSpots) EXPECT_EQ(s.active, 1);
  target.Reset(0, 0);
  EXPECT_EQ(target.hitSpotIndex, 0);
  EXPECT_EQ(target.hitSpots[0].active, 0);
}

// In the training's aiming steps only a locked-on shot leaves its mark on
// the board; whether a shot is locked on is this shot's, not the one before
// (the mark used to be placed before the damage settled the lock).
bool sLocked = false;
class LockOnlyTargetSurroundings final : public TargetSurroundings {
 public:
  bool LockedOn(const GameEntity*) override { return sLocked; }
  bool AtCover(bool*) override { return false; }
};
LockOnlyTargetSurroundings sLockOnly;
TEST_F(TargetTest, InTheAimingStepsOnlyALockedOnShotLeavesAMark) {
  SetTargetSurroundings(&sLockOnly);
  range.mode = TRS_TRAINING;
  range.trainingStep = 7;
  range.hintGiven = 1;
  struct Shot {
    bool locked;
    int32_t marks;  // after the shot
  } shots[] = {{true, 1}, {false, 1}, {true, 2}, {true, 3}, {false, 3}};
  for (const Shot& s : shots) {
    sLocked = s.locked;
    WorldHit hit{};
    hit.contact.point = ZVector{0, 100, 0, 1};
    hit.contact.materialB = 31;
    target.TakeShot(1.0f, nullptr, ZVector{0, 100, -500, 1}, hit);
    EXPECT_EQ(target.lockedHit, s.locked ? 1 : 0);
    EXPECT_EQ(target.hitSpotIndex, s.marks) << "locked " << s.locked;
  }
  SetTargetSurroundings(nullptr);
}

TEST_F(TargetTest, ARouteStartsAtTheEndAwayFromItsNextSegment) {
  struct Case {
    int32_t route;
    int32_t startPoint, firstTarget;
  } cases[] = {
      {1, 0, 1},  // one segment, 4: from A
      {2, 1, 0},  // one segment, 11: from B
      {3, 0, 1},
      {4, 2, 1},
  };
  for (const Case& c : cases) {
    target.Reset(0, 0);
    target.Deploy(c.route, 0);
    EXPECT_EQ(target.state, TargetEntity::MOVING) << c.route;
    EXPECT_FLOAT_EQ(target.transform.position.x, range.points[size_t(c.startPoint)].x) << c.route;
    EXPECT_FLOAT_EQ(target.transform.position.z, range.points[size_t(c.startPoint)].z) << c.route;
    EXPECT_EQ(target.targetPoint, c.firstTarget) << c.route;
  }
}

TEST_F(TargetTest, AWalkEndsAtTheRouteEndByRole) {
  for (int32_t role : {0, 1}) {
    target.transform.position = ZVector{0, 0, 0, 1};
    target.Reset(0, role);
    target.Deploy(1, 0);
    int frames = 0;
    while (target.state == TargetEntity::MOVING && frames < 1000) target.Step(1.0f / 60.0f), ++frames;
    EXPECT_EQ(target.state, role == 0 ? TargetEntity::AT_ROUTE_END : TargetEntity::STANDING);
    EXPECT_NEAR(frames, 200, 2) << "1000 units at 300 a second";
    EXPECT_FLOAT_EQ(target.transform.position.x, 1000.0f);
  }
}

TEST_F(TargetTest, AShotDeadStandingTargetTurnsEdgeOnInHalfASecond) {
  target.Reset(0, 1);
  target.state = TargetEntity::STANDING;
  target.standTime = 10.0f;
  target.TakeZoneDamage(ZVector{0, 0, 0, 1}, 34);
  EXPECT_EQ(target.edgeOnState, 1);
  int frames = 0;
  while (target.edgeOnState == 1 && frames < 100) target.Step(1.0f / 60.0f), ++frames;
  EXPECT_NEAR(frames, 30, 1);
  EXPECT_FLOAT_EQ(target.turnAngle, 1.5707964f);
  // Facing away (a turn of pi) it snaps to the quarter turn.
  target.Reset(1, 1);
  target.edgeOnState = 1;
  target.Step(1.0f / 60.0f);
  EXPECT_EQ(target.edgeOnState, 2);
  EXPECT_FLOAT_EQ(target.turnAngle, 1.5707964f);
}

TEST_F(TargetTest, AStandingTargetLeavesWhenItsTimeRunsOut) {
  target.Reset(0, 1);
  target.state = TargetEntity::STANDING;
  target.standTime = 0.5f;
  for (int i = 0; i < 29; ++i) target.Step(1.0f / 60.0f);
  EXPECT_EQ(target.state, TargetEntity::STANDING);
  for (int i = 0; i < 3; ++i) target.Step(1.0f / 60.0f);
  EXPECT_EQ(target.hitFlag, 1);
  EXPECT_EQ(target.done, 1) << "then at the route end it is dealt with";
}

// The board's collision volume follows its turn: a board sent out showing its
// back is struck on the back (its front faces away from the lane's near end),
// and one turned edge-on after its last hit is only as wide as the board is
// thick.
TEST_F(TargetTest, TheBoardsVolumeTurnsWithTheBoard) {
  auto* box = new CollisionVolume;
  ZMatrix identity;
  zMatrixTranslation(&identity, 0, 0, 0);
  box->SetMatrix(identity);
  box->shapeKind = CVS_AABOX;
  const float lo[3] = {-50, -60, -4}, hi[3] = {50, 60, 4};
  box->FitToBox(lo, hi);
  target.AddVolume(box, true, true);
  // Standing still on its upright pole.
  target.transform.position = ZVector{300, 200, 900, 1};
  target.lagPoint = ZVector{300, 200 - 240, 900, 1};
  target.lagVelocity = ZVector{0, 0, 0, 1};
  struct Case {
    int32_t turned;
    float frontZ;  // where the front face's middle lies along z, from the board
  } cases[] = {{0, -4.0f}, {1, 4.0f}};
  for (const Case& c : cases) {
    target.Reset(c.turned, 0);
    target.Step(1.0f / 60.0f);
    ZVector front{0, 0, -4, 1}, at;
    zMatrixTransformVector4(&at, &box->matrix, &front);
    EXPECT_NEAR(at.z - target.transform.position.z, c.frontZ, 0.5f) << "turned " << c.turned;
    EXPECT_NEAR(at.x, target.transform.position.x, 0.5f) << "turned " << c.turned;
  }
  target.Reset(0, 1);
  target.state = TargetEntity::STANDING;
  target.standTime = 10.0f;
  target.TakeZoneDamage(target.transform.position, 34);
  for (int i = 0; i < 40 && target.edgeOnState == 1; ++i) target.Step(1.0f / 60.0f);
  ASSERT_EQ(target.edgeOnState, 2);
  EXPECT_LT(box->worldMax[0] - box->worldMin[0], 10.0f) << "edge-on across the lane";
  EXPECT_GT(box->worldMax[2] - box->worldMin[2], 90.0f) << "and as wide along it";
}

}  // namespace

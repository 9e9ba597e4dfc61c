// Dropped clips: falling onto a floor and lying there, passing through
// water, the oldest place taken by the eleventh drop, and the tint.
#include <gtest/gtest.h>

#include "engine/kernel/zmaths.h"
#include "game/entities/droppedclips.h"

namespace {

// A floor at height 0 (material 3) with a water surface at height 50
// (material 10) where x < 0.
int32_t gProbes = 0, gWaterHits = 0;
bool FloorRay(const ZVector& from, const ZVector& along, ClipDropHit* hit) {
  ++gProbes;
  const float to = from.y + along.y;
  if (from.x < 0 && from.y >= 50 && to < 50) {
    ++gWaterHits;
    hit->point = ZVector{from.x, 50, from.z, 1};
    hit->material = 10;
    return true;
  }
  if (from.y >= 0 && to < 0) {
    hit->point = ZVector{from.x, 0, from.z, 1};
    hit->material = 3;
    return true;
  }
  return false;
}

// The floor ray alone: no pose, no instance, no hero.
class FloorOnlyClipSurroundings final : public ClipDropSurroundings {
 public:
  bool Pose(CharacterEntity*, ClipDropPose*) override { return false; }
  bool CastRay(const ZVector& from, const ZVector& along, ClipDropHit* hit) override { return FloorRay(from, along, hit); }
  ZActorInstance* ClipInstance(int32_t) override { return nullptr; }
  bool HeroRotation(ZQuaternion*) override { return false; }
};
FloorOnlyClipSurroundings gFloorOnlyClips;

class DroppedClips : public ::testing::Test {
 protected:
  void SetUp() override {
    zRandomSeed = 7;
    gProbes = gWaterHits = 0;
    SetClipDropSurroundings(&gFloorOnlyClips);
  }
  void TearDown() override { SetClipDropSurroundings(nullptr); }
  static ClipDropPose Pose(float x, float y, int32_t kind = 1) {
    ClipDropPose p;
    p.weaponKind = kind, p.clipModel = 2;
    p.position = ZVector{x, y, 0, 1};
    return p;
  }
  CClipDropManager clips;
};

TEST_F(DroppedClips, ClipFallsLandsAndLiesStill) {
  clips.SpawnClip(Pose(10, 100));
  const DroppedClip& c = clips.clips[0];
  ASSERT_EQ(c.active, 1);
  EXPECT_EQ(c.clipModel, 2);
  EXPECT_FLOAT_EQ(c.timer, 15.5f);
  EXPECT_EQ(c.colour[0], 90);  // no light matrix covers the point
  float lastY = c.position.y;
  int32_t steps = 0;
  for (; c.falling && steps < 120; ++steps) {
    clips.Update(1.0f / 60);
    EXPECT_LE(c.position.y, lastY);
    lastY = c.position.y;
  }
  ASSERT_EQ(c.falling, 0) << "never landed";
  EXPECT_GT(steps, 3);
  EXPECT_GT(c.position.y, -60.0f);  // the probe reaches the floor before the clip sinks far into it
  const ZVector resting = c.position;
  const int32_t probes = gProbes;
  for (int32_t i = 0; i < 60; ++i) clips.Update(1.0f / 60);
  EXPECT_EQ(c.position.y, resting.y);
  EXPECT_EQ(c.position.x, resting.x);
  EXPECT_EQ(gProbes, probes);  // a lying clip is not probed again
  EXPECT_NEAR(c.timer, 15.5f - float(steps + 60) / 60, 1e-3f);
  // Gone from view once its time has run out; the slot stays taken.
  for (int32_t i = 0; i < 15 * 60; ++i) clips.Update(1.0f / 60);
  EXPECT_LE(c.timer, 0.0f);
  EXPECT_EQ(c.active, 1);
}

TEST_F(DroppedClips, ClipSplashesThroughWaterAndLandsBelow) {
  clips.SpawnClip(Pose(-10, 100));
  const DroppedClip& c = clips.clips[0];
  for (int32_t i = 0; c.falling && i < 200; ++i) clips.Update(1.0f / 60);
  EXPECT_GE(gWaterHits, 1);
  EXPECT_EQ(c.falling, 0);
  EXPECT_LT(c.position.y, 50.0f);
}

TEST_F(DroppedClips, EleventhDropTakesTheOldestPlace) {
  for (int32_t i = 0; i < CClipDropManager::kClips; ++i) {
    clips.SpawnClip(Pose(float(i), 1000));
    clips.Update(0.1f);
  }
  clips.SpawnClip(Pose(99, 1000));
  EXPECT_FLOAT_EQ(clips.clips[0].position.x, 99.0f);
  EXPECT_FLOAT_EQ(clips.clips[0].timer, 15.5f);
  clips.Update(0.1f);
  clips.SpawnClip(Pose(98, 1000));
  EXPECT_FLOAT_EQ(clips.clips[1].position.x, 98.0f);
}

TEST_F(DroppedClips, WeaponsWithoutClipsDropNothing) {
  for (const int32_t kind : {-1, 5, 6, 13, 20, 21}) {
    CClipDropManager m;
    m.SpawnClip(Pose(0, 100, kind));
    EXPECT_EQ(m.clips[0].active, 0) << kind;
  }
  clips.SpawnClip(static_cast<CharacterEntity*>(nullptr));
  EXPECT_EQ(clips.clips[0].active, 0);
}

TEST_F(DroppedClips, LightSampleBecomesTint) {
  struct Case {
    int32_t in[3];
    uint8_t out[3];
  } cases[] = {
      {{200, 100, 40}, {127, 63, 72}},
      {{90, 90, 90}, {90, 90, 90}},
      {{10, 0, 59}, {65, 60, 89}},
      {{50, 300, 0}, {70, 127, 60}},
      {{127, 127, 254}, {63, 63, 127}},
      {{127, 100, 508}, {60 + 31 / 2, 60 + 25 / 2, 127}},
  };
  for (const Case& c : cases) {
    uint8_t out[3] = {};
    CClipDropManager::TintFromLight(c.in, out);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], c.out[k]) << c.in[0] << " " << c.in[1] << " " << c.in[2] << " ch " << k;
  }
}

}  // namespace

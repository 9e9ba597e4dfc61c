// Hit volumes on a biped skeleton made with the asset kit (which body part a
// ray names, the earlier of two, a missing bone, the once-a-frame refresh,
// the world's ray query reaching them), swept segments against cached
// triangles, and the pickup list's reach.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/zactor.h"
#include "engine/collision/zcollision.h"
#include "engine/kernel/zkernel.h"
#include "game/entities/props.h"
#include "game/shell/gamesettings.h"
#include "game/world/collisionvolume.h"
#include "game/world/hitvolume.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"
#include "shell_fixture.h"
#include "tools/assetkit/actr_writer.h"

namespace {

using assetkit::ActrKeyTrack;
using assetkit::ActrNode;
using assetkit::ActrOrientationTrack;

// Sine and cosine of 45 degrees. A quaternion holds half the angle, so a quarter turn has this
// value both on its axis and in w, which comes last.
constexpr float kR = 0.70710678f;
// Each bone's x axis runs along the bone: legs down, trunk up, left arm to -x,
// feet to +z (the engine turns row vectors, so a quarter turn about z that
// carries x to y is written with a negative z).
constexpr std::array<float, 4> kDown{0, 0, kR, kR}, kUp{0, 0, -kR, kR}, kLeft{0, 1, 0, 0}, kForward{0, kR, 0, kR},
    kRight{0, 0, 0, 1};

// One bone of the test figure: the name the volumes look it up by, its place in model space and
// its orientation as a quaternion.
struct Bone {
  const char* name;
  std::array<float, 3> at;
  std::array<float, 4> orientation;
};

// A standing figure at the origin, every bone a root node placed in model space.
const Bone kSkeleton[] = {
    {"bip01 pelvis", {0, 100, 0}, kUp},         {"bip01 spine1", {0, 120, 0}, kUp},
    {"bip01 neck", {0, 160, 0}, kUp},           {"bip01 l thigh", {-10, 95, 0}, kDown},
    {"bip01 l calf", {-10, 50, 0}, kDown},      {"bip01 l foot", {-10, 8, 0}, kForward},
    {"bip01 l toe0", {-10, 8, 20}, kForward},   {"bip01 r thigh", {10, 95, 0}, kDown},
    {"bip01 r calf", {10, 50, 0}, kDown},       {"bip01 r foot", {10, 8, 0}, kForward},
    {"bip01 r toe0", {10, 8, 20}, kForward},    {"bip01 l upperarm", {-20, 150, 0}, kLeft},
    {"bip01 l forearm", {-50, 150, 0}, kLeft},  {"bip01 l hand", {-75, 150, 0}, kLeft},
    {"bip01 r upperarm", {20, 150, 0}, kRight}, {"bip01 r forearm", {50, 150, 0}, kRight},
    {"bip01 r hand", {75, 150, 0}, kRight},
};

// Builds a model image of the skeleton, leaving out the bone named, if one is. Each bone gets a
// constant position and a single orientation key at time 0, so the figure stands still and the
// expected hit points stay fixed.
assetkit::Bytes biped(const char* without = nullptr) {
  assetkit::ActrWriter w;
  for (const Bone& b : kSkeleton) {
    if (without != nullptr && std::strcmp(b.name, without) == 0) continue;
    ActrNode n;
    n.name = b.name;
    n.position = ActrKeyTrack::Constant(b.at[0], b.at[1], b.at[2]);
    n.orientation = ActrOrientationTrack::Keys({{0, b.orientation}});
    w.AddNode(n);
  }
  w.SetBounds({-90, 0, -20}, {90, 190, 30});
  return w.Build();
}

// Keeps every model block and instance that figure() makes until TearDown, so a test can build its
// volumes on an instance without freeing anything itself.
class HitVolumes : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(zaInitActorModule(), 1);
    // The volumes refresh their boxes when the timer's frameCounter moves on, so a timer must
    // exist before a set is built or asked.
    TheFrameTimer = new FrameTimer;
  }
  void TearDown() override {
    // Dropped first, because a test that stops at a failed ASSERT leaves the query pointing at an
    // array and a sector that ended with the test body.
    SetQuerySectors(nullptr, 0);
    // Instances go before the blocks that hold their model, and both go before the actor module is
    // shut down.
    for (ZActorInstance* i : instances) zaDeleteActorInstance(i);
    for (void* b : blocks) zkHeapFree(b);
    delete TheFrameTimer;
    TheFrameTimer = nullptr;
    zaShutdownActorModule();
    ShellTest::TearDown();
  }
  ZActorInstance* figure(const char* without = nullptr) {
    const assetkit::Bytes image = biped(without);
    // The instance works on the model in this block, while the image is a local that ends with
    // this call. Hence the copy, freed in TearDown.
    void* block = zkHeapAlloc(unsigned(image.size()), "hit volume test", __LINE__, 0);
    std::memcpy(block, image.data(), image.size());
    blocks.push_back(block);
    EXPECT_EQ(zaCheckActorImage(block, uint32_t(image.size())), nullptr);
    ZActorInstance* i = zaCreateActorInstance(nullptr, static_cast<ZActor*>(block), 1, __FILE__, __LINE__);
    EXPECT_NE(i, nullptr);
    zaSetNodeAnimationFrame(i, nullptr, 0, 1);
    instances.push_back(i);
    return i;
  }
  // A ray along +z through (x, y) from z = -100 to +100; the body part hit or -1.
  static int32_t partAt(HitVolumeSet& set, float x, float y, ZContact* out = nullptr) {
    // The second vector is the displacement, not the end point, so z runs from -100 to -100 + 200
    // = 100. A contact time is a fraction of it.
    const ZVector start{x, y, -100, 1}, vector{0, 0, 200, 0};
    ZContact c{};
    c.triangleB = -1;
    if (!HitVolumeSet::RayTest(&start, &set, &vector, nullptr, nullptr, ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_NORMAL,
                               &c))
      return -1;
    // Copied on a hit alone: after a miss the caller's contact is as it was.
    if (out != nullptr) *out = c;
    return c.triangleB;
  }

  std::vector<void*> blocks;
  std::vector<ZActorInstance*> instances;
};

TEST_F(HitVolumes, ARayNamesTheBodyPartItHits) {
  HitVolumeSet set;
  set.Build(figure());
  // The skeleton has 17 bones, but the two toes name no part of their own and the head has a
  // volume without a bone of that name: 17 - 2 + 1 = 16.
  ASSERT_EQ(set.volumes.Count(), 16);
  // Most points lie between two joints, such as (-10, 70) between the thigh at y = 95 and the calf
  // at 50. The four misses pass between the legs, over the head, beyond the left hand and beside
  // the trunk under the arm.
  const struct {
    float x, y;
    int32_t part;
  } cases[] = {
      {0, 176, BODY_HEAD},           {0, 165, BODY_NECK},          {0, 140, BODY_CHEST},
      {0, 110, BODY_PELVIS},         {-10, 70, BODY_LEFT_THIGH},   {-10, 30, BODY_LEFT_CALF},
      {-10, 5, BODY_LEFT_FOOT},      {10, 70, BODY_RIGHT_THIGH},   {10, 30, BODY_RIGHT_CALF},
      {10, 5, BODY_RIGHT_FOOT},      {-35, 150, BODY_LEFT_UPPERARM}, {-62, 150, BODY_LEFT_FOREARM},
      {-84, 150, BODY_LEFT_HAND},    {35, 150, BODY_RIGHT_UPPERARM}, {62, 150, BODY_RIGHT_FOREARM},
      {84, 150, BODY_RIGHT_HAND},    {0, 60, -1},                  {0, 195, -1},
      {-96, 150, -1},                {40, 100, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(partAt(set, c.x, c.y), c.part) << c.x << ", " << c.y;

  // Where the ray enters the chest: its front face, facing the ray.
  ZContact hit{};
  ASSERT_EQ(partAt(set, 0, 140, &hit), BODY_CHEST);
  EXPECT_NEAR(hit.point.z, -9.0f, 0.01f);
  EXPECT_NEAR(hit.point.y, 140.0f, 0.01f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 0.01f);
  EXPECT_EQ(hit.materialB, kHitVolumeMaterial);
  // From z = -100 to the face at -9 is 91 of the ray's 200 units, a time of 0.455.
  EXPECT_NEAR(hit.time, 91.0f / 200.0f, 0.001f);
}

TEST_F(HitVolumes, TheEarlierOfTwoVolumesIsReportedAndAMissLeavesTheContactAlone) {
  HitVolumeSet set;
  set.Build(figure());
  const ZVector down{0, 250, 0, 1}, downVector{0, -150, 0, 0};
  const ZVector up{0, 60, 0, 1}, upVector{0, 130, 0, 0};
  ZContact c{};
  ASSERT_EQ(HitVolumeSet::RayTest(&down, &set, &downVector, nullptr, nullptr, ZCOLLIDE_TIME | ZCOLLIDE_POINT, &c), 1);
  EXPECT_EQ(c.triangleB, BODY_HEAD) << "from above: the head before the neck and chest";
  EXPECT_NEAR(c.point.y, 186.0f, 0.01f);
  ASSERT_EQ(HitVolumeSet::RayTest(&up, &set, &upVector, nullptr, nullptr, ZCOLLIDE_TIME | ZCOLLIDE_POINT, &c), 1);
  EXPECT_EQ(c.triangleB, BODY_PELVIS) << "from below, between the legs: the pelvis first";
  // Neither value can come from a hit here: a time is a fraction of the ray, and 99 is no body
  // part. If the miss wrote to the contact, it would show.
  ZContact untouched{};
  untouched.time = 7.0f;
  untouched.triangleB = 99;
  const ZVector away{500, 0, 0, 1}, vector{0, 100, 0, 0};
  EXPECT_EQ(HitVolumeSet::RayTest(&away, &set, &vector, nullptr, nullptr, ZCOLLIDE_TIME, &untouched), 0);
  EXPECT_EQ(untouched.time, 7.0f);
  EXPECT_EQ(untouched.triangleB, 99);
}

TEST_F(HitVolumes, AModelWithoutABoneLosesOnlyItsVolumes) {
  HitVolumeSet set;
  set.Build(figure("bip01 l hand"));
  // The forearm runs to the hand and the hand is a volume of its own: both go.
  ASSERT_EQ(set.volumes.Count(), 14);
  EXPECT_EQ(partAt(set, -84, 150), -1);
  EXPECT_EQ(partAt(set, -62, 150), -1);
  EXPECT_EQ(partAt(set, -35, 150), BODY_LEFT_UPPERARM);
  EXPECT_EQ(partAt(set, 84, 150), BODY_RIGHT_HAND);
  EXPECT_EQ(partAt(set, 0, 176), BODY_HEAD);
  // Building from a null instance leaves the set empty, and a ray through the place of the head
  // must then miss rather than fail.
  HitVolumeSet none;
  none.Build(nullptr);
  EXPECT_EQ(none.volumes.Count(), 0);
  EXPECT_EQ(partAt(none, 0, 176), -1);
}

TEST_F(HitVolumes, TheBoxesFollowTheirCharacterOncePerFrame) {
  ZActorInstance* i = figure();
  HitVolumeSet set;
  set.Build(i);
  // This first ray fixes the boxes for the current frame; the move below must come after it, or
  // there would be no older boxes to see.
  EXPECT_EQ(partAt(set, 0, 176), BODY_HEAD);
  i->position = ZVector{300, 0, 0, 1};
  zaUpdateActorInstance(i, 1);
  EXPECT_EQ(partAt(set, 300, 176), -1) << "a second ray in the same frame sees the boxes of the first";
  ++TheFrameTimer->frameCounter;
  EXPECT_EQ(partAt(set, 300, 176), BODY_HEAD) << "the next frame sees the character where it went";
  // The old place is empty, so the boxes have moved with the character and none stayed behind.
  EXPECT_EQ(partAt(set, 0, 176), -1);
}

TEST_F(HitVolumes, TheWorldsRayQueryReachesABodyPart) {
  // Declared before the body whose volume points to it, so it is destroyed after the body.
  HitVolumeSet set;
  set.Build(figure());
  auto sector = std::make_unique<WorldSectorBaseBase>("main", nullptr, nullptr);
  sector->active = 1;
  WorldSectorBaseBase* sectors[1] = {sector.get()};
  SetQuerySectors(sectors, 1);
  auto body = std::make_unique<CollisionEntity>("character");
  body->m_flags |= CTNODE_ENABLED;
  body->categoryMask = COLLIDE_CHARACTERS;
  body->collisionFlags |= CF_SWEPT | CF_COLLIDABLE | CF_MOVING | CF_RAYTEST;  // as a character's volumes set them
  auto* v = new CollisionVolume;
  v->shapeKind = CVS_HITVOLUMES;
  v->hitVolumes = &set;
  // Update fills worldMin and worldMax, which the body's bounds and the sector's boxes take over
  // below, so it has to come before both.
  v->Update(ZVector{0, 0, 0, 1});
  for (int a = 0; a < 3; ++a) body->boundsMin[a] = v->worldMin[a], body->boundsMax[a] = v->worldMax[a];
  body->AddVolume(v, true, false);
  sector->GrowBoxes(v->worldMin, v->worldMax);
  // Nothing registers this body with the sector, so the test puts it on the ray-test list itself.
  sector->collision.rayTest.AddUnique(body.get());
  WorldRay ray{{0, 176, -300, 1}, {0, 0, 600, 1}};
  WorldHit hits[4];
  ASSERT_EQ(RayCastWorld(&ray, COLLIDE_CHARACTERS, 0, 4, hits, nullptr), 1);
  EXPECT_EQ(hits[0].entity, body.get());
  EXPECT_EQ(hits[0].contact.triangleB, BODY_HEAD);
  EXPECT_EQ(hits[0].contact.materialB, kHitVolumeMaterial);
  EXPECT_NEAR(hits[0].contact.point.z, -9.0f, 0.01f);
  // This ray passes through the body's overall box but through no part, so the answer depends on
  // the single volumes and not on the bounds.
  WorldRay between{{0, 60, -300, 1}, {0, 0, 600, 1}};
  EXPECT_EQ(RayCastWorld(&between, COLLIDE_CHARACTERS, 0, 4, hits, nullptr), 0) << "between the legs";
  // The body is destroyed before the sector, being declared later. Taking it off the list keeps
  // the sector from holding a pointer to a dead entity.
  sector->collision.rayTest.Remove(body.get());
  SetQuerySectors(nullptr, 0);
}

// ---------------------------------------------------------------------------
// Swept segments
// ---------------------------------------------------------------------------

class SweptSegments : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The tests add at most three triangles. Raise this number before adding more than eight,
    // since triangle() appends at the count without testing it.
    cache.Init(8);
  }
  void TearDown() override {
    cache.Free();
    ShellTest::TearDown();
  }
  // Appends a triangle with corners k, l and m. The normal n is taken as given, not worked out
  // from the corners, so it must fit them. The box is the smallest around the corners: the floor's
  // has no height at all, and a segment starting at y = 1 meets it through the radius.
  void triangle(std::array<float, 3> k, std::array<float, 3> l, std::array<float, 3> m, std::array<float, 3> n) {
    CachedTriangle& t = cache.triangles[cache.count++];
    t.vertex[0] = ZVector{k[0], k[1], k[2], 1};
    t.vertex[1] = ZVector{l[0], l[1], l[2], 1};
    t.vertex[2] = ZVector{m[0], m[1], m[2], 1};
    t.normal = ZVector{n[0], n[1], n[2], 1};
    for (int a = 0; a < 3; ++a) {
      t.minimum[a] = std::min(k[a], std::min(l[a], m[a]));
      t.maximum[a] = std::max(k[a], std::max(l[a], m[a]));
    }
  }
  static SweptSegment segment(std::array<float, 3> s, std::array<float, 3> e, bool active = true) {
    SweptSegment g{};
    g.active = active ? 1 : 0;
    g.start = ZVector{s[0], s[1], s[2], 1};
    g.end = ZVector{e[0], e[1], e[2], 1};
    return g;
  }
  // The list refers to the vector's own segments, so they must live through the collide call, as
  // this by-value parameter does. After the return the list has to be set again before it is used.
  int32_t hitsOf(std::vector<SweptSegment> segments, float radius, int32_t maximum, SegmentHit* hits) {
    list.Set(segments.data(), int32_t(segments.size()), radius);
    return SweptSegmentList::CollideWithTriangles(&list, &cache, maximum, hits);
  }

  CollisionTriangleCache cache;
  SweptSegmentList list;
};

TEST_F(SweptSegments, TheBoundsCoverTheActiveSegmentsGrownByTheRadius) {
  std::vector<SweptSegment> s = {segment({0, 0, 0}, {10, -5, 2}), segment({100, 100, 100}, {200, 200, 200}, false),
                                 segment({-3, 4, 1}, {-1, 4, 1})};
  list.Set(s.data(), 3, 1.0f);
  float box[6];
  list.GetBounds(box);
  // The inactive segment at 100 to 200 is left out. Over the other two x runs from -3 to 10, y
  // from -5 to 4 and z from 0 to 2; the radius of 1 widens each side to -4..11, -6..5 and -1..3.
  const float want[6] = {-4, -6, -1, 11, 5, 3};
  for (int a = 0; a < 6; ++a) EXPECT_FLOAT_EQ(box[a], want[a]) << a;
  // The list was set once, yet it sees this change, because it reads the caller's array. With no
  // segment active the box is inside out, its minimum above its maximum, so it overlaps nothing.
  for (SweptSegment& g : s) g.active = 0;
  list.GetBounds(box);
  for (int a = 0; a < 3; ++a) {
    EXPECT_FLOAT_EQ(box[a], 3.4028235e38f);
    EXPECT_FLOAT_EQ(box[a + 3], -3.4028235e38f);
  }
}

// One triangle faces along each axis, so each case works with a different pair of coordinates when
// it decides whether the start lies over the triangle.
TEST_F(SweptSegments, SegmentsHitTheTrianglesTheirStartLiesOver) {
  triangle({0, 0, 0}, {100, 0, 0}, {0, 0, 100}, {0, 1, 0});          // a floor
  triangle({50, 0, 200}, {50, 100, 200}, {50, 0, 300}, {-1, 0, 0});  // a wall facing -x
  triangle({0, 0, 400}, {0, 100, 400}, {100, 0, 400}, {0, 0, 1});    // a wall facing +z
  // The point is the start carried onto the plane along the normal, not the crossing. In the first
  // case the segment crosses y = 0 at (105, 0, 105), outside the triangle, yet the hit is at (10,
  // 0, 10). The missing half is where x + z exceeds 100, as 80 + 80 does.
  const struct {
    const char* what;
    std::array<float, 3> start, end;
    float radius;
    int32_t hits;
    std::array<float, 3> point;
  } cases[] = {
      {"just above the floor, its end outside the triangle", {10, 1, 10}, {200, -1, 200}, 2, 1, {10, 0, 10}},
      {"through the floor", {20, 5, 20}, {20, -5, 20}, 2, 1, {20, 0, 20}},
      {"above the floor beyond the radius", {10, 5, 10}, {10, 4, 10}, 2, 0, {}},
      {"below the floor beyond the radius", {10, -5, 10}, {10, -4, 10}, 2, 0, {}},
      {"over the floor's missing half", {80, 1, 80}, {80, -1, 80}, 2, 0, {}},
      {"far from every triangle's box", {500, 0, 500}, {501, 0, 500}, 2, 0, {}},
      {"through the wall facing -x", {51, 10, 210}, {49, 10, 210}, 2, 1, {50, 10, 210}},
      {"beside the wall facing -x", {51, 90, 290}, {49, 90, 290}, 2, 0, {}},
      {"through the wall facing +z", {10, 10, 401}, {10, 10, 399}, 2, 1, {10, 10, 400}},
      {"beside the wall facing +z", {90, 90, 401}, {90, 90, 399}, 2, 0, {}},
  };
  for (const auto& c : cases) {
    // Room for two hits, so a count of 1 means that no second triangle was reported.
    SegmentHit hit[2]{};
    ASSERT_EQ(hitsOf({segment(c.start, c.end)}, c.radius, 2, hit), c.hits) << c.what;
    if (c.hits == 0) continue;
    EXPECT_EQ(hit[0].segment, 0);
    EXPECT_NEAR(hit[0].point.x, c.point[0], 0.001f) << c.what;
    EXPECT_NEAR(hit[0].point.y, c.point[1], 0.001f) << c.what;
    EXPECT_NEAR(hit[0].point.z, c.point[2], 0.001f) << c.what;
    EXPECT_EQ(hit[0].point.w, 1.0f);
  }
}

TEST_F(SweptSegments, OneHitPerSegmentAndNoMoreThanTheMaximum) {
  triangle({0, 0, 0}, {100, 0, 0}, {0, 0, 100}, {0, 1, 0});
  triangle({0, 0, 0}, {100, 0, 0}, {0, 0, 100}, {0, 1, 0});  // the same floor twice
  std::vector<SweptSegment> s = {segment({10, 1, 10}, {10, -1, 10}), segment({0, 0, 0}, {0, 0, 0}, false),
                                 segment({20, 1, 20}, {20, -1, 20})};
  SegmentHit hits[4]{};
  ASSERT_EQ(hitsOf(s, 2, 4, hits), 2) << "the first triangle a segment hits ends its test";
  EXPECT_EQ(hits[0].segment, 0);
  // A hit carries the segment's index in the caller's array; the inactive one between still
  // counts, so this is 2 and not 1.
  EXPECT_EQ(hits[1].segment, 2);
  EXPECT_EQ(hitsOf(s, 2, 1, hits), 1) << "returns at the maximum";
  EXPECT_EQ(hitsOf(s, 2, 0, hits), 0);
  std::vector<SweptSegment> none;
  EXPECT_EQ(hitsOf(none, 2, 4, hits), 0);
}

// ---------------------------------------------------------------------------
// Pickup list
// ---------------------------------------------------------------------------

class PickupList : public shelltest::ShellTest {
 protected:
  void TearDown() override {
    // The list is global and holds bare pointers. It is emptied here, before the fixture's members
    // and with them the owned pickups are destroyed.
    ThePickupEntityList.Free();
    ShellTest::TearDown();
  }
  DestructableEntity* pickup(float x, float y, float z, float radius = 10.0f, bool enabled = true) {
    auto* e = new DestructableEntity("pickup");
    owned.emplace_back(e);
    if (enabled) e->m_flags |= CTNODE_ENABLED;
    e->transform.position = ZVector{x, y, z, 1};
    e->radius = radius;
    ThePickupEntityList.Add(e);
    return e;
  }
  std::vector<std::unique_ptr<DestructableEntity>> owned;
};

TEST_F(PickupList, TheNearestPickupWithinReachIsFound) {
  DestructableEntity hero("hero");
  // The reach is 30 for the hero, 10 for a pickup and 20 more, 60 in all, measured level with the
  // ground. The pickup at (50, 150, 0) is 50 away that way and is found, though the straight
  // distance is about 158. Height has limits of its own: 150 and -20 pass, 170 and -25 do not.
  hero.radius = 30.0f;
  ThePickupEntityList.Clear();
  ThePickupEntityList.Add(nullptr);
  EXPECT_EQ(ThePickupEntityList.entities.Count(), 0) << "null is ignored";
  EXPECT_EQ(ThePickupEntityList.FindNearest(&hero), nullptr);
  DestructableEntity* above = pickup(50, 150, 0);
  pickup(10, 170, 0);               // too high
  pickup(0, -25, 0);                // too low
  pickup(61, 0, 0);                 // beyond 30 + 10 + 20
  pickup(5, 0, 0, 10.0f, false);    // hidden: its node is disabled
  EXPECT_EQ(ThePickupEntityList.FindNearest(&hero), above) << "150 above and within reach";
  DestructableEntity* near = pickup(0, -20, 30);
  // Both are 30 away on the ground. With height counted this one would win, 30 against about 36,
  // so the result also shows that height plays no part in the distance.
  pickup(30, 0, 0);  // as near, but later
  EXPECT_EQ(ThePickupEntityList.FindNearest(&hero), near) << "the nearest; the earlier among equals";
  // Pickups out of reach or disabled stay on the list, and a search removes none: five from above
  // and two here.
  EXPECT_EQ(ThePickupEntityList.entities.Count(), 7);
  ThePickupEntityList.Clear();
  EXPECT_EQ(ThePickupEntityList.entities.Count(), 0);
  EXPECT_EQ(ThePickupEntityList.FindNearest(&hero), nullptr);
}

}  // namespace

// Triangle lists: culling, the per-triangle routine calls, contact indices and
// the edge flags, with probe routines standing in the class tables.
#include <cstring>
#include <vector>

#include "core_support.h"
#include "engine/collision/dispatch_internal.h"

namespace {

// Records what the list code hands to each triangle routine, so the tests can judge its culling,
// order and flags without real geometry. The fixture puts the probes below into the global class
// tables and points gCalls at its own record; zcCollide then reaches them through those tables,
// and TearDown puts the old entries back. The probes dereference gCalls unchecked, so they may run
// only between SetUp and TearDown.
struct Calls {
  std::vector<const ZShapeTriangle*> triangles;
  std::vector<std::uint32_t> flags;
  const ZShapeTriangle* hitOn = nullptr;  // null: every triangle yields a contact
};
// A global because the pair routine signature has no user argument through which a probe could
// receive its record.
Calls* gCalls = nullptr;

// The call is logged before the capacity and hitOn checks, so triangles that yield no contact
// still count as tried. The first shape is ignored, which lets the same probe serve the triangle
// against triangle entry.
std::int32_t SphereTriangle(const void*, const void* b, const ZVector*, const ZVector*, const ZVector*,
                            std::uint32_t flags, ZContact* contacts, std::int32_t capacity) {
  const auto* t = static_cast<const ZShapeTriangle*>(b);
  gCalls->triangles.push_back(t);
  gCalls->flags.push_back(flags);
  if (capacity < 1 || (gCalls->hitOn && gCalls->hitOn != t)) return 0;
  std::memset(contacts, 0, sizeof *contacts);
  // Nonzero on purpose: a zero here after the call then proves that the list code wrote the field.
  contacts->meshB = 1234;  // the list clears it
  return 1;
}

// Swaps the shapes so that the triangle is again the second one, and both directions fill the same
// record.
std::int32_t TriangleSphere(const void* a, const void* b, const ZVector* ma, const ZVector* mb, const ZVector* r,
                            std::uint32_t flags, ZContact* contacts, std::int32_t capacity) {
  return SphereTriangle(b, a, ma, mb, r, flags, contacts, capacity);
}

// Ignores the motion arguments, so the box fits only a sphere at rest; the Collide helper passes
// null motions.
void SphereBounds(const void* shape, ZVector* box, const ZVector*, const ZVector*, const ZVector*) {
  const auto* s = static_cast<const ZShapeSphere*>(shape);
  box[0] = V(s->centre.x - s->radius, s->centre.y - s->radius, s->centre.z - s->radius);
  box[1] = V(s->centre.x + s->radius, s->centre.y + s->radius, s->centre.z + s->radius);
}

class TriListTest : public ::testing::Test {
 protected:
  // The old entries are saved before any is replaced, since the tables outlive the test and other
  // tests in the process use them.
  void SetUp() override {
    savedCell_ = zcPairMatrix[ZCOLCLASS_SPHERE * ZCOLCLASS_STRIDE + ZCOLCLASS_TRIANGLE];
    savedReverse_ = zcPairMatrix[ZCOLCLASS_TRIANGLE * ZCOLCLASS_STRIDE + ZCOLCLASS_SPHERE];
    savedTriangle_ = zcPairMatrix[ZCOLCLASS_TRIANGLE * ZCOLCLASS_STRIDE + ZCOLCLASS_TRIANGLE];
    savedBounds_ = zcSweptBoundsTable[ZCOLCLASS_SPHERE];
    zcPairMatrix[ZCOLCLASS_SPHERE * ZCOLCLASS_STRIDE + ZCOLCLASS_TRIANGLE] = SphereTriangle;
    zcPairMatrix[ZCOLCLASS_TRIANGLE * ZCOLCLASS_STRIDE + ZCOLCLASS_SPHERE] = TriangleSphere;
    zcPairMatrix[ZCOLCLASS_TRIANGLE * ZCOLCLASS_STRIDE + ZCOLCLASS_TRIANGLE] = SphereTriangle;
    zcSweptBoundsTable[ZCOLCLASS_SPHERE] = SphereBounds;
    gCalls = &calls_;
    // Three unit triangles along X at 0, 10 and 20.
    for (int i = 0; i < 3; ++i) {
      const float x = 10.0f * i;
      tris_[i] = {{V(x, 0, 0), V(x + 1, 0, 0), V(x, 1, 0)}, V(0, 0, 1)};
      // Boxes lie in pairs, minimum then maximum: triangle 1 owns entries 2 and 3, from (10, 0, 0)
      // to (11, 1, 0).
      boxes_[2 * i] = V(x, 0, 0);
      boxes_[2 * i + 1] = V(x + 1, 1, 0);
    }
    // Zero radius and no boxes leave culling off; tests that want it fill in those fields.
    list_ = {3, 0.0f, tris_, nullptr, V(0, 0, 0), 0};
  }
  void TearDown() override {
    zcPairMatrix[ZCOLCLASS_SPHERE * ZCOLCLASS_STRIDE + ZCOLCLASS_TRIANGLE] = savedCell_;
    zcPairMatrix[ZCOLCLASS_TRIANGLE * ZCOLCLASS_STRIDE + ZCOLCLASS_SPHERE] = savedReverse_;
    zcPairMatrix[ZCOLCLASS_TRIANGLE * ZCOLCLASS_STRIDE + ZCOLCLASS_TRIANGLE] = savedTriangle_;
    zcSweptBoundsTable[ZCOLCLASS_SPHERE] = savedBounds_;
    gCalls = nullptr;
  }
  std::int32_t Collide(const ZShapeSphere& s, std::uint32_t flags, ZContact* out, int capacity) {
    return zcCollide(ZBODYTYPE_SPHERE, &s, ZBODYTYPE_TRILIST, &list_, nullptr, nullptr, nullptr, flags, out, capacity);
  }

  ZPairRoutine savedCell_, savedReverse_, savedTriangle_;
  ZSweptBoundsRoutine savedBounds_;
  Calls calls_;
  ZShapeTriangle tris_[3];
  ZVector boxes_[6];
  ZTriangleList list_;
};

TEST_F(TriListTest, WithoutSphereOrBoxesEveryTriangleIsTried) {
  const ZShapeSphere far = {V(500, 500, 500), 1};
  ZContact out[8];
  // The sphere is nowhere near the list, yet three contacts come back, because the probe never
  // looks at the geometry.
  EXPECT_EQ(Collide(far, 0, out, 8), 3);
  EXPECT_EQ(calls_.triangles.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(out[i].triangleB, i);
    EXPECT_EQ(out[i].meshB, 0u);
  }
}

TEST_F(TriListTest, TheListCubeRejectsAtOnce) {
  zTriListUpdateBoundingSphere(&list_);
  const ZShapeSphere far = {V(500, 500, 500), 1};
  ZContact out[8];
  EXPECT_EQ(Collide(far, 0, out, 8), 0);
  EXPECT_TRUE(calls_.triangles.empty());
}

TEST_F(TriListTest, TriangleBoxesCullAndCapacityStopsTheWalk) {
  list_.boxes = boxes_;
  // Its box spans x from 9.9 to 11.1, which meets only triangle 1: triangle 0 ends at x = 1 and
  // triangle 2 starts at x = 20.
  const ZShapeSphere nearMiddle = {V(10.5f, 0.5f, 0), 0.6f};
  ZContact out[8];
  EXPECT_EQ(Collide(nearMiddle, 0, out, 8), 1);
  ASSERT_EQ(calls_.triangles.size(), 1u);
  EXPECT_EQ(calls_.triangles[0], &tris_[1]);
  EXPECT_EQ(out[0].triangleB, 1);

  list_.boxes = nullptr;
  // Assigned in place, so gCalls stays valid while the record starts empty again.
  calls_ = {};
  // Triangle 0 now yields nothing and triangle 1 fills the single contact slot, which ends the
  // walk after two calls.
  calls_.hitOn = &tris_[1];
  EXPECT_EQ(Collide(nearMiddle, 0, out, 1), 1);
  EXPECT_EQ(calls_.triangles.size(), 2u);  // the third triangle is never tried
  EXPECT_EQ(out[0].triangleB, 1);
}

TEST_F(TriListTest, EdgeFlagsComeFromTheListOnlyWhenItIsB) {
  list_.edgeFlags = static_cast<std::int32_t>(ZCOLLIDE_EDGE1 | ZCOLLIDE_ONESIDED);
  const ZShapeSphere s = {V(0, 0, 0), 1};
  ZContact out[8];
  Collide(s, ZCOLLIDE_POINT | ZCOLLIDE_EDGE0, out, 8);
  ASSERT_FALSE(calls_.flags.empty());
  // The caller's POINT survives, its EDGE0 is dropped, and the list's EDGE1 and ONESIDED take its
  // place.
  EXPECT_EQ(calls_.flags[0], ZCOLLIDE_POINT | ZCOLLIDE_EDGE1 | ZCOLLIDE_ONESIDED);

  calls_ = {};
  ASSERT_EQ(zcCollide(ZBODYTYPE_TRILIST, &list_, ZBODYTYPE_SPHERE_SHELL, &s, nullptr, nullptr, nullptr,
                      ZCOLLIDE_POINT | ZCOLLIDE_EDGE0, out, 8),
            3);
  // With the list as the first shape, the caller's flags arrive unchanged and the list's own are
  // not mixed in.
  EXPECT_EQ(calls_.flags[0], ZCOLLIDE_POINT | ZCOLLIDE_EDGE0);
  EXPECT_EQ(out[2].triangleA, 2);
  EXPECT_EQ(out[2].meshA, 0u);
}

TEST_F(TriListTest, ListAgainstListGoesTriangleByTriangle) {
  ZContact out[16];
  EXPECT_EQ(zcCollide(ZBODYTYPE_TRILIST, &list_, ZBODYTYPE_TRILIST, &list_, nullptr, nullptr, nullptr, 0, out, 16),
            9);
  // Contact 4 of the 3 by 3 walk is the middle pair, 4 = 1 x 3 + 1, so the expected indices are
  // the same whichever list is the outer loop.
  EXPECT_EQ(out[4].triangleA, 1);
  EXPECT_EQ(out[4].triangleB, 1);
}

TEST_F(TriListTest, ClassesWithoutTriangleRoutinesAreRefused) {
  // Starts from an empty log so that a message from an earlier test cannot satisfy the searches
  // below.
  ClearLog();
  ZContact out;
  EXPECT_EQ(zcCollidePrimTriList(ZBODYTYPE_COMBINED, nullptr, &list_, nullptr, nullptr, nullptr, 0, &out, 1), 0);
  EXPECT_NE(LogText().find("zcCollidePrimTriList: Unsupported primitive type: 19"), std::string::npos);
  EXPECT_EQ(zcCollideTriListPrim(ZBODYTYPE_USER, &list_, nullptr, nullptr, nullptr, nullptr, 0, &out, 1), 0);
  EXPECT_NE(LogText().find("zcCollideTriListPrim: Unsupported primitive type: 25"), std::string::npos);
  // A class with a triangle routine but no bounds cannot be culled.
  zcSweptBoundsTable[ZCOLCLASS_SPHERE] = nullptr;
  // A nonzero radius turns the cube test on, and that test needs the missing bounds routine.
  list_.radius = 1.0f;
  const ZShapeSphere s = {V(0, 0, 0), 1};
  EXPECT_EQ(Collide(s, 0, &out, 1), 0);
  EXPECT_NE(LogText().find("zcCollidePrimTriList: Unsupported primitive type (bounds): 13"), std::string::npos);
}

TEST_F(TriListTest, SweptBoundsOfTheList) {
  zTriListUpdateBoundingSphere(&list_);
  // The centre is the mean of the nine vertices, not the middle of their box: x is 93 / 9 and y is
  // 3 / 9.
  EXPECT_VEC3(list_.centre, 10.333333f, 0.333333f, 0, 1e-4f);
  ZVector box[2];
  // The signs differ so that each side is checked: -2 lowers the minimum x, and 3 raises the
  // maximum y.
  const ZVector motion = V(-2, 3, 0);
  zcTriListBounds(&list_, box, &motion, nullptr, nullptr);
  EXPECT_NEAR(box[0].x, list_.centre.x - list_.radius - 2, 1e-4f);
  EXPECT_NEAR(box[1].y, list_.centre.y + list_.radius + 3, 1e-4f);
  EXPECT_NEAR(box[1].z, list_.radius, 1e-4f);  // a zero component raises the maximum
}

}  // namespace

// The pair dispatch: ranges, empty cells, solid flags, post-processing, the
// reverse wrappers and the fixed routines.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core_support.h"
#include "engine/collision/dispatch_internal.h"
#include "engine/kernel/zkernel.h"

namespace {

// A probe routine installed in a matrix cell for one test: it records its
// arguments and writes what the test tells it to.
struct Probe {
  const void* a = nullptr;
  const void* b = nullptr;
  const ZVector* motionA = nullptr;
  const ZVector* motionB = nullptr;
  const ZVector* reference = nullptr;
  // Values copied during the call, because a motion passed by pointer may live in the caller's
  // frame and be gone by the time the test checks it.
  ZVector motionASeen{}, motionBSeen{};
  std::uint32_t flags = 0;
  int calls = 0;
  std::vector<ZContact> write;
  int result = -1;  // -1: the number of contacts written
};
// A routine in the matrix is a plain function pointer and carries no state, so ProbeRoutine finds
// its record here. It must point at a live Probe whenever the routine can run.
Probe* gProbe = nullptr;

std::int32_t ProbeRoutine(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                          const ZVector* reference, std::uint32_t flags, ZContact* contacts, std::int32_t capacity) {
  Probe& p = *gProbe;
  ++p.calls;
  p.a = a;
  p.b = b;
  p.motionA = motionA;
  p.motionB = motionB;
  if (motionA) p.motionASeen = *motionA;
  if (motionB) p.motionBSeen = *motionB;
  p.reference = reference;
  p.flags = flags;
  int n = 0;
  for (const ZContact& c : p.write) {
    // Holds the writes to the caller's array, whatever count is returned below.
    if (n == capacity) break;
    contacts[n++] = c;
  }
  // A result of 0 or more replaces the true count, so a test can make the routine claim contacts
  // it did not write: result 5 with one contact in the list writes one and returns 5.
  return p.result >= 0 ? p.result : n;
}

// Puts the probe into one cell and restores the cell afterwards.
class CellProbe {
 public:
  // Rows are ZCOLCLASS_STRIDE slots apart, not ZCOLCLASS_COUNT, as each row ends in spare slots.
  // The matrix is shared by the whole process, so the old routine is saved before it is
  // overwritten. Keep one CellProbe alive at a time: the destructor sets gProbe to null and does
  // not bring back an earlier probe.
  CellProbe(int row, int column, Probe* probe) : slot_(&zcPairMatrix[row * ZCOLCLASS_STRIDE + column]) {
    saved_ = *slot_;
    *slot_ = ProbeRoutine;
    gProbe = probe;
  }
  // Runs even when a failed ASSERT returns early from the test, so the probe does not stay in the
  // matrix for later tests.
  ~CellProbe() {
    *slot_ = saved_;
    gProbe = nullptr;
  }

 private:
  ZPairRoutine* slot_;
  ZPairRoutine saved_;
};

ZContact Contact(float time, ZVector point, ZVector normal, float depth) {
  ZContact c;
  // Clears the fields that have no parameter here, such as meshes, triangles and materials, so
  // that they read as 0 unless a test sets them.
  std::memset(&c, 0, sizeof c);
  c.time = time;
  c.point = point;
  c.normal = normal;
  c.depth = depth;
  return c;
}

TEST(Dispatch, KindsOutsideTheRangeLogAndReturnNothing) {
  // Each pair has one kind outside the range: 28 and -1 as A, 28 and -5 as B. The shapes are null,
  // so the range check has to come before anything reads them.
  const int cases[][2] = {{28, 0}, {-1, 13}, {13, 28}, {0, -5}};
  for (const auto& c : cases) {
    ClearLog();
    ZContact contact;
    EXPECT_EQ(zcCollide(c[0], nullptr, c[1], nullptr, nullptr, nullptr, nullptr, ZCOLLIDE_POINT, &contact, 1), 0);
    const std::string expected =
        "zcCollide: Unimplemented collision case " + std::to_string(c[0]) + " vs " + std::to_string(c[1]);
    EXPECT_NE(LogText().find(expected), std::string::npos) << LogText();
  }
}

TEST(Dispatch, EmptyCellsLogTheKindNames) {
  struct Case {
    int a, b;
    const char* text;
  };
  // These kinds are in range, so the message gives names where the test above expects numbers. One
  // sphere record serves for every kind, since no routine runs on an empty cell to read it as
  // something else.
  const Case cases[] = {
      {ZBODYTYPE_PLANE, ZBODYTYPE_BOX, "Plane vs Box"},
      {ZBODYTYPE_COMBINED, ZBODYTYPE_SPHERE, "Combined vs Sphere"},
      {ZBODYTYPE_SPHERE, ZBODYTYPE_USER, "Sphere vs User coll type"},
      {ZBODYTYPE_TRILIST, ZBODYTYPE_COMBINED, "Triangle list vs Combined"},
      {ZBODYTYPE_CONE_SHELL, ZBODYTYPE_USER, "Cone shell vs User coll type"},
  };
  for (const Case& c : cases) {
    ClearLog();
    ZContact contact;
    ZShapeSphere s = {V(0, 0, 0), 1.0f};
    EXPECT_EQ(zcCollide(c.a, &s, c.b, &s, nullptr, nullptr, nullptr, 0, &contact, 1), 0);
    EXPECT_NE(LogText().find(std::string("zcCollide: Unimplemented collision case ") + c.text), std::string::npos)
        << LogText();
  }
}

TEST(Dispatch, MatrixHoldsTheFixedCellsAndNothingWhereTheTableHasNoRoutine) {
  for (int row = 0; row < ZCOLCLASS_COUNT; ++row) {
    // Stops the test before the inner loop could index past the end of a short code string.
    ASSERT_EQ(std::strlen(zcPairMatrixCodes[row]), static_cast<size_t>(ZCOLCLASS_COUNT)) << row;
    for (int column = 0; column < ZCOLCLASS_COUNT; ++column) {
      const char code = zcPairMatrixCodes[row][column];
      // The code letters say what each cell must hold: '-' nothing, 'N' and 'A' the two fixed
      // routines, and 'T' some routine, whichever it is. A change to the matrix needs the same
      // change in the letters.
      const ZPairRoutine r = zcPairRoutine(row, column);
      if (code == '-') { EXPECT_EQ(r, nullptr) << row << "," << column; }
      if (code == 'N') { EXPECT_EQ(r, &zcCollideNoCollision) << row << "," << column; }
      if (code == 'A') { EXPECT_EQ(r, &zcCollideAlwaysCollide) << row << "," << column; }
      if (code == 'T') { EXPECT_NE(r, nullptr) << row << "," << column; }
    }
    // The slots past the 19 classes stay empty.
    for (int column = ZCOLCLASS_COUNT; column < ZCOLCLASS_STRIDE; ++column)
      EXPECT_EQ(zcPairMatrix[row * ZCOLCLASS_STRIDE + column], nullptr);
  }
}

TEST(Dispatch, SolidFlagOnlyForSolidVolumeKindsOfB) {
  struct Case {
    int kindB;
    bool solid;
  };
  // A shell can share its class, and so its cell, with the solid shape: SPHERE and SPHERE_SHELL
  // both land in ZCOLCLASS_SPHERE. The routine gets only untyped pointers and no kind, so this
  // flag is how it can tell the two apart.
  const Case cases[] = {
      {ZBODYTYPE_SPHERE, true},          {ZBODYTYPE_SPHERE_SHELL, false}, {ZBODYTYPE_AACYLINDER, true},
      {ZBODYTYPE_CYLINDER, true},        {ZBODYTYPE_AABOX, true},         {ZBODYTYPE_BOX, true},
      {ZBODYTYPE_AACAPSULE, true},       {ZBODYTYPE_CAPSULE, true},       {ZBODYTYPE_AACONE, true},
      {ZBODYTYPE_CONE, true},            {ZBODYTYPE_CONE_SHELL, false},   {ZBODYTYPE_BOX_SHELL, false},
      {ZBODYTYPE_TRIANGLE, false},       {ZBODYTYPE_MESH, false},         {ZBODYTYPE_POINT, false},
  };
  for (const Case& c : cases) {
    Probe probe;
    CellProbe cell(ZCOLCLASS_POINT, zcGeometryClass(c.kindB), &probe);
    // The point record is passed as B under every kind. The probe stores its address and does not
    // read it.
    ZShapePoint a = {V(0, 0, 0)};
    ZContact contact;
    zcCollide(ZBODYTYPE_POINT, &a, c.kindB, &a, nullptr, nullptr, nullptr, ZCOLLIDE_DEPTH, &contact, 1);
    ASSERT_EQ(probe.calls, 1) << c.kindB;
    EXPECT_EQ((probe.flags & ZCOLLIDE_SOLIDB) != 0, c.solid) << zcGeometryKindName(c.kindB);
    // With the solid bit masked out, only the caller's own request may remain, so the dispatch
    // must not slip in any other flag.
    EXPECT_EQ(probe.flags & ~ZCOLLIDE_SOLIDB, ZCOLLIDE_DEPTH);
  }
}

TEST(Dispatch, TimesAreClampedUnlessOnlyOverlapWasAsked) {
  Probe probe;
  // One time past each end of the 0 to 1 range and one inside it: 1.3 comes back as 1, -0.2 as 0,
  // and 0.5 is left as it is.
  probe.write = {Contact(1.3f, V(0, 0, 0), V(0, 1, 0), 0), Contact(-0.2f, V(0, 0, 0), V(0, 1, 0), 0),
                 Contact(0.5f, V(0, 0, 0), V(0, 1, 0), 0)};
  CellProbe cell(ZCOLCLASS_SPHERE, ZCOLCLASS_SPHERE, &probe);
  ZShapeSphere s = {V(0, 0, 0), 1.0f};
  ZContact out[3];
  ASSERT_EQ(zcCollide(ZBODYTYPE_SPHERE, &s, ZBODYTYPE_SPHERE, &s, nullptr, nullptr, nullptr, ZCOLLIDE_TIME, out, 3), 3);
  EXPECT_EQ(out[0].time, 1.0f);
  EXPECT_EQ(out[1].time, 0.0f);
  EXPECT_EQ(out[2].time, 0.5f);
  // With ZCOLLIDE_OVERLAPONLY added, the times come through as the routine wrote them, even though
  // ZCOLLIDE_TIME is set too. A caller cannot count on the 0 to 1 range in that mode.
  ASSERT_EQ(zcCollide(ZBODYTYPE_SPHERE, &s, ZBODYTYPE_SPHERE, &s, nullptr, nullptr, nullptr,
                      ZCOLLIDE_TIME | ZCOLLIDE_OVERLAPONLY, out, 3),
            3);
  EXPECT_EQ(out[0].time, 1.3f);
  EXPECT_EQ(out[1].time, -0.2f);
}

TEST(Dispatch, MeshFieldsSurviveOnlyOnTheMeshSide) {
  ZContact written = Contact(0, V(0, 0, 0), V(0, 1, 0), 0);
  ZShapeSphere s = {V(0, 0, 0), 1.0f};
  // Both mesh fields start out non-zero, so a 0 in the result shows that the dispatch cleared it.
  written.meshA = zcRef(&s);
  written.meshB = zcRef(&s);
  written.triangleA = 4;
  written.triangleB = 7;
  {
    Probe probe;
    probe.write = {written};
    CellProbe cell(ZCOLCLASS_SPHERE, ZCOLCLASS_SPHERE, &probe);
    ZContact out;
    ASSERT_EQ(zcCollide(ZBODYTYPE_SPHERE, &s, ZBODYTYPE_SPHERE, &s, nullptr, nullptr, nullptr, 0, &out, 1), 1);
    EXPECT_EQ(out.meshA, 0u);
    EXPECT_EQ(out.meshB, 0u);
    EXPECT_EQ(out.triangleA, 4);  // triangles and materials stay as written
    EXPECT_EQ(out.triangleB, 7);
  }
  {
    // The block above has ended, so its CellProbe has already put its cell back. Were it still
    // alive, its destructor would later set gProbe to null under this probe.
    Probe probe;
    probe.write = {written};
    CellProbe cell(ZCOLCLASS_SPHERE, ZCOLCLASS_MESH, &probe);
    ZContact out;
    // Only B is a mesh kind now, so meshB survives and meshA is still cleared. The choice is made
    // for each side by its kind, not by what the routine wrote.
    ASSERT_EQ(zcCollide(ZBODYTYPE_SPHERE, &s, ZBODYTYPE_MESH, &s, nullptr, nullptr, nullptr, 0, &out, 1), 1);
    EXPECT_EQ(out.meshA, 0u);
    EXPECT_EQ(out.meshB, written.meshB);
  }
}

TEST(Dispatch, RoutineCountIsHeldToTheCapacity) {
  Probe probe;
  probe.result = 5;  // a faulty routine claiming more than it had room for
  probe.write = {Contact(0, V(0, 0, 0), V(0, 1, 0), 0)};
  CellProbe cell(ZCOLCLASS_SPHERE, ZCOLCLASS_SPHERE, &probe);
  ZShapeSphere s = {V(0, 0, 0), 1.0f};
  ZContact out[2];
  // The claimed 5 is cut to the capacity of 2, so a caller that loops over the returned count
  // stays inside its array.
  EXPECT_EQ(zcCollide(ZBODYTYPE_SPHERE, &s, ZBODYTYPE_SPHERE, &s, nullptr, nullptr, nullptr, 0, out, 2), 2);
}

TEST(Dispatch, NoCollisionAndAlwaysCollide) {
  ZContact out;
  // Gives every field a non-zero start, so the zeros expected below must have been written by the
  // call.
  std::memset(&out, 0x55, sizeof out);
  const std::uint32_t all = ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_NORMAL | ZCOLLIDE_SECONDPOINT | ZCOLLIDE_DEPTH;
  ZShapeSphere s = {V(5, 5, 5), 1.0f};
  // The always-colliding side may have a null shape. The contact is a fixed one, at the origin
  // with its normal along +Z, and takes nothing from the sphere at (5, 5, 5).
  ASSERT_EQ(zcCollide(ZBODYTYPE_ALWAYSCOLLIDE, nullptr, ZBODYTYPE_SPHERE, &s, nullptr, nullptr, nullptr, all, &out, 1),
            1);
  EXPECT_EQ(out.time, 0.0f);
  EXPECT_VEC3(out.point, 0, 0, 0, 0);
  EXPECT_EQ(out.point.w, 1.0f);
  EXPECT_VEC3(out.normal, 0, 0, 1, 0);
  EXPECT_VEC3(out.secondPoint, 0, 0, 0, 0);
  EXPECT_EQ(out.depth, 0.0f);
  // Fields not asked for are left alone.
  ZContact partial;
  std::memset(&partial, 0, sizeof partial);
  partial.depth = 7.0f;
  // Called directly and not through zcCollide, so that no post-processing touches the record and
  // the kept depth of 7 speaks for the routine alone.
  ASSERT_EQ(zcCollideAlwaysCollide(nullptr, nullptr, nullptr, nullptr, nullptr, ZCOLLIDE_NORMAL, &partial, 1), 1);
  EXPECT_EQ(partial.depth, 7.0f);

  // No collision wins over always-collide in both orders, and it also wins over Combined, so a
  // pair holding it reports 0 contacts here even with every result asked for.
  const int noCollision[][2] = {{ZBODYTYPE_ALWAYSCOLLIDE, ZBODYTYPE_NOCOLLISION},
                                {ZBODYTYPE_NOCOLLISION, ZBODYTYPE_ALWAYSCOLLIDE},
                                {ZBODYTYPE_NOCOLLISION, ZBODYTYPE_COMBINED},
                                {ZBODYTYPE_SPHERE, ZBODYTYPE_NOCOLLISION}};
  for (const auto& c : noCollision)
    EXPECT_EQ(zcCollide(c[0], &s, c[1], &s, nullptr, nullptr, nullptr, all, &out, 1), 0) << c[0] << "," << c[1];
  EXPECT_EQ(zcCollide(ZBODYTYPE_AACONE, &s, ZBODYTYPE_ALWAYSCOLLIDE, nullptr, nullptr, nullptr, nullptr, all, &out, 1),
            1);
}

// Reverse wrappers: the mirror sees the operands swapped and the motions
// negated; the wrapper flips normals and moves points by A's motion.
TEST(Dispatch, ReverseWrapperSwapsOperandsAndFlipsResults) {
  struct Case {
    const char* name;
    bool meshRow;
    bool nullSecond;
    bool withMotion;
    bool withReference;
  };
  const Case cases[] = {
      {"static, default reference", false, false, false, false},
      {"swept", false, false, true, true},
      {"swept, AABox row drops B's motion", false, true, true, false},
      {"mesh row", true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Probe probe;
    // zcCollideReverse takes the mirror routine as an argument, so no matrix cell is changed here.
    // Only gProbe has to be set, and it is cleared by hand at the end of each pass.
    gProbe = &probe;
    ZContact mirror = Contact(0.5f, V(1, 2, 3), V(0, 1, 0), 0.25f);
    mirror.triangleB = 9;
    mirror.materialB = 3;
    probe.write = {mirror};
    ZShapeSphere a = {V(10, 0, 0), 1.0f};
    ZShapeSphere b = {V(0, 0, 0), 1.0f};
    const ZVector motionA = V(1, 0, 0, 0);
    const ZVector motionB = V(0, 2, 0, 0);
    const ZVector reference = V(4, 4, 4);
    ZContact out;
    const std::uint32_t flags =
        ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_NORMAL | ZCOLLIDE_SECONDPOINT | ZCOLLIDE_MATERIAL;
    ASSERT_EQ(zcCollideReverse(ProbeRoutine, c.meshRow, c.nullSecond, &a, &b, c.withMotion ? &motionA : nullptr,
                               c.withMotion ? &motionB : nullptr, c.withReference ? &reference : nullptr, flags, &out,
                               1),
              1);
    EXPECT_EQ(probe.a, &b);
    EXPECT_EQ(probe.b, &a);
    if (c.withMotion) {
      ASSERT_NE(probe.motionA, nullptr);
      // The shapes swap places, but the motions stay in place and change sign. The mirror's first
      // motion less its second is then (-1, 0, 0) - (0, -2, 0) = (-1, 2, 0), which is B's motion
      // relative to A, just what the swapped order needs.
      EXPECT_VEC3(probe.motionASeen, -1, 0, 0, 0);
      if (c.nullSecond) {
        EXPECT_EQ(probe.motionB, nullptr);
      } else {
        ASSERT_NE(probe.motionB, nullptr);
        EXPECT_VEC3(probe.motionBSeen, 0, -2, 0, 0);
      }
    } else {
      EXPECT_EQ(probe.motionA, nullptr);
      EXPECT_EQ(probe.motionB, nullptr);
    }
    // The reference is the caller's if one is given. Otherwise a mesh row uses the origin, and any
    // other row tested here uses A's centre, (10, 0, 0).
    const ZVector expectedReference = c.withReference ? reference : c.meshRow ? V(0, 0, 0) : a.centre;
    ASSERT_NE(probe.reference, nullptr);
    EXPECT_VEC3(*probe.reference, expectedReference.x, expectedReference.y, expectedReference.z, 0);
    EXPECT_VEC3(out.normal, 0, -1, 0, 0);
    // The mirror reports time 0.5, and A moves by (1, 0, 0), so half of that is added: the point
    // (1, 2, 3) becomes (1.5, 2, 3). The second point is the reference carried the same way, (4,
    // 4, 4) to (4.5, 4, 4), or (0.5, 0, 0) on the mesh row.
    if (c.withMotion) {
      EXPECT_VEC3(out.point, 1.5f, 2, 3, 1e-6f);
      EXPECT_VEC3(out.secondPoint, expectedReference.x + 0.5f, expectedReference.y, expectedReference.z, 1e-6f);
    } else {
      EXPECT_VEC3(out.point, 1, 2, 3, 0);
    }
    // On a mesh row A is the mesh, but the mirror saw it as B. The wrapper therefore names A's
    // shape as meshA and moves the triangle and material from the B fields to the A fields,
    // leaving 0 behind. On other rows the triangle stays where the mirror wrote it.
    if (c.meshRow) {
      EXPECT_EQ(zcContactMeshA(&out), static_cast<void*>(&a));
      EXPECT_EQ(out.meshB, 0u);
      EXPECT_EQ(out.triangleA, 9);
      EXPECT_EQ(out.triangleB, 0);
      EXPECT_EQ(out.materialA, 3);
      EXPECT_EQ(out.materialB, 0);
    } else {
      EXPECT_EQ(out.triangleB, 9);
    }
    gProbe = nullptr;
  }
}

TEST(Dispatch, KindsMapToTheirClassesAndNames) {
  EXPECT_EQ(zcGeometryClass(ZBODYTYPE_SPHERE_SHELL), ZCOLCLASS_SPHERE);
  EXPECT_EQ(zcGeometryClass(ZBODYTYPE_CONE_SHELL), ZCOLCLASS_CONE);
  EXPECT_EQ(zcGeometryClass(ZBODYTYPE_TRILIST), ZCOLCLASS_TRILIST);
  EXPECT_EQ(zcGeometryClass(ZBODYTYPE_ALWAYSCOLLIDE), ZCOLCLASS_ALWAYSCOLLIDE);
  EXPECT_STREQ(zcGeometryKindName(ZBODYTYPE_USER), "User coll type");
  EXPECT_STREQ(zcGeometryKindName(ZBODYTYPE_AACAPSULE_SHELL), "AACapsule shell");
  // A kind outside the range has no name and gives null, so check the result before printing it.
  EXPECT_EQ(zcGeometryKindName(28), nullptr);
}

TEST(References, HeapAndOutsideAddressesRoundTrip) {
  // Static, stack and heap addresses are all tried. A reference has only 32 bits, yet it must
  // bring back the full pointer in each case.
  static int outside = 0;
  int onStack = 0;
  void* heap = zkHeapAlloc(64, "test", __LINE__, 0x2001);
  for (void* p : {static_cast<void*>(&outside), static_cast<void*>(&onStack), heap}) {
    const std::uint32_t r = zcRef(p);
    EXPECT_NE(r, 0u);
    EXPECT_EQ(zcFromRef(r), p);
    EXPECT_EQ(zcRef(p), r);  // the same address keeps its reference
  }
  // Null and 0 stand for each other in both directions. That is why the loop above insists on a
  // non-zero reference for every real address.
  EXPECT_EQ(zcRef(nullptr), 0u);
  EXPECT_EQ(zcFromRef(0), nullptr);
  EXPECT_EQ(zcFunction<ZBodyDragCallback>(zcFunctionRef(&zBodyDefaultDragCallback)), &zBodyDefaultDragCallback);
  zkHeapFree(heap);
}

}  // namespace

namespace {

// With the routines in place, a pair and its swapped order agree: the same
// time, the normal flipped, the point moved along A's own motion.
TEST(Dispatch, SwappedOrderGivesTheMirroredContact) {
  ZShapeTriangle tri = {{V(0, 0, 0), V(0, 0, 1), V(1, 0, 0)}, V(0, 1, 0)};
  const ZVector start = V(0.2f, 1, 0.2f);
  ZShapePoint point = {start};
  // The point starts at y = 1 and falls by 2, so it meets the triangle in the plane y = 0 at time
  // 1 / 2 = 0.5. Raising the triangle by 2 under a resting point is the same relative motion and
  // must give the same time, but the contact then lies 0.5 * 2 = 1 higher.
  const ZVector down = V(0, -2, 0, 0), up = V(0, 2, 0, 0);
  const std::uint32_t flags = ZCOLLIDE_TIME | ZCOLLIDE_POINT | ZCOLLIDE_NORMAL;
  ZContact forward, reverse;
  ASSERT_EQ(zcCollide(ZBODYTYPE_POINT, &point, ZBODYTYPE_TRIANGLE, &tri, &down, nullptr, nullptr, flags, &forward, 1),
            1);
  ASSERT_EQ(zcCollide(ZBODYTYPE_TRIANGLE, &tri, ZBODYTYPE_POINT, &point, &up, nullptr, &start, flags, &reverse, 1), 1);
  EXPECT_NEAR(forward.time, 0.5f, 1e-5f);
  EXPECT_NEAR(reverse.time, forward.time, 1e-6f);
  EXPECT_VEC3(reverse.normal, -forward.normal.x, -forward.normal.y, -forward.normal.z, 1e-6f);
  // Only the normal's axis is pinned here, not its sign. The check above ties the two signs to
  // each other.
  EXPECT_NEAR(std::fabs(forward.normal.y), 1.0f, 1e-6f);
  // The mirror's point lies on the triangle; the wrapper carries it along A's motion.
  EXPECT_VEC3(reverse.point, forward.point.x, forward.point.y + 1.0f, forward.point.z, 1e-5f);
}

// Creates geometries of caller-owned shapes until the table of outside-heap
// handles is full; 0 when every step behaved.
int FillTheOutsideTable() {
  constexpr int kMany = 70000;  // more than the table holds
  // Taken from the C heap and not the engine's, so that each shape's address lies outside the
  // engine heap and uses up a table entry.
  auto* shapes = static_cast<ZShapeSphere*>(std::calloc(kMany, sizeof(ZShapeSphere)));
  std::vector<ZCollisionGeometry*> made;
  // Stays -1 until a creation is refused, then holds that index and ends the loop. If nothing is
  // refused, the -1 fails the range check below.
  int refused = -1;
  for (int i = 0; i < kMany && refused < 0; ++i) {
    shapes[i] = {V(0, 0, 0), 1.0f};
    ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_SPHERE, &shapes[i], 1.0f, 0, 0);
    if (!g) refused = i;
    else made.push_back(g);
  }
  if (!(refused > 8192 && refused < kMany)) return 1;  // many more than before, then a clean refusal
  // Every geometry made before the refusal must still lead to its own shape, which shows that
  // filling the table overwrote no earlier entry.
  for (size_t i = 0; i < made.size(); ++i)
    if (zcGeometryData(made[i]) != &shapes[i]) return 2;
  // A body whose user record cannot be referred to is refused too.
  static int userRecord = 0;
  const ZVector at = V(0, 0, 0);
  if (zcBodyCreate(nullptr, made[0], nullptr, &at, nullptr, 0, 0, &userRecord)) return 3;
  // Records already known keep working.
  ZBody* body = zcBodyCreate(nullptr, made[1], nullptr, &at, nullptr, 0, 0, &shapes[2]);
  // shapes[2] got its entry in the loop above, so using it again as user data needs no free slot.
  if (!body || zcFromRef(body->userData) != &shapes[2]) return 4;
  return 0;
}

// Filling the table changes it for the rest of the process, so this runs in
// a child of its own.
TEST(References, ATableFullOfOutsideRecordsRefusesCreationsCleanly) {
  // The return value becomes the child's exit code, so a failure also tells which step went wrong.
  // std::_Exit ends the child without running static destructors or exit handlers.
  EXPECT_EXIT(std::_Exit(FillTheOutsideTable()), ::testing::ExitedWithCode(0), "");
}

}  // namespace

// Light matrices: dense 24- and 16-bit grids, octrees, unknown types, and
// files whose cells or links do not fit.
#include <vector>

#include "display2_support.h"
#include "tools/assetkit/ltmx_writer.h"
#include "tools/assetkit/package_writer.h"

namespace {

class LightMatrixTest : public d2test::DisplayFixture {
 protected:
  // Wraps the bytes as the single file of a new package and loads it from there, so a null result
  // can be the loader refusing the content.
  ZLightMatrix* load(assetkit::Bytes bytes) {
    assetkit::PackageWriter pw(7);
    EXPECT_TRUE(assetkit::AddLightMatrix(pw, "level.ltm", std::move(bytes)));
    ZPackage* p = residentPackage(pw.Build());
    if (!p) return nullptr;
    return reinterpret_cast<ZLightMatrix*>(
        zLoadResource(p, "level.ltm", ZRESOURCETYPE_LTMX, 0xDEFA));
  }
  // The channels start at -1, which no stored colour can give, so an untouched output differs from
  // black.
  struct Rgb {
    int32_t r = -1, g = -1, b = -1;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
  };
  static Rgb at(const ZLightMatrix* m, int x, int y, int z, int32_t* result = nullptr) {
    Rgb c;
    const int32_t r = zdGetLightMatrixElement(m, x, y, z, &c.r, &c.g, &c.b);
    if (result) *result = r;
    return c;
  }
};

TEST_F(LightMatrixTest, DenseGridsIndexXThenZThenY) {
  // 2 x 3 x 2 cells, value = the cell's element number.
  std::vector<uint32_t> cells(12);
  // Each channel is a small multiple of i with no carry between bytes: element 11 is 0x0B1621,
  // read back as 11, 22, 33.
  for (uint32_t i = 0; i < 12; ++i) cells[i] = 0x010203u * i;
  ZLightMatrix* m = load(assetkit::BuildDenseLightMatrix(2, 3, 2, cells, false));
  ASSERT_NE(m, nullptr) << log();
  EXPECT_EQ(m->data, 52u);
  // With sizes 2, 3, 2 the element is x + 2 * (z + 2 * y), so (1, 2, 1) gives 1 + 2 * (1 + 4) =
  // 11.
  struct Case {
    int x, y, z, element;
  } cases[] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {0, 0, 1, 2}, {0, 1, 0, 4}, {1, 2, 1, 11}};
  for (const Case& c : cases) {
    int32_t result = 0;
    const Rgb got = at(m, c.x, c.y, c.z, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(got, (Rgb{c.element, 2 * c.element, 3 * c.element})) << c.element;
  }
}

TEST_F(LightMatrixTest, SixteenBitCellsExpandRgb565) {
  ZLightMatrix* m =
      load(assetkit::BuildDenseLightMatrix(3, 1, 1, {0xFFFF, 0xF800, 0x07E0}, true));
  ASSERT_NE(m, nullptr) << log();
  // Channels are shifted up and the low bits stay zero: 31 << 3 is 248 and 63 << 2 is 252, so full
  // white does not reach 255.
  EXPECT_EQ(at(m, 0, 0, 0), (Rgb{248, 252, 248}));
  EXPECT_EQ(at(m, 1, 0, 0), (Rgb{248, 0, 0}));
  EXPECT_EQ(at(m, 2, 0, 0), (Rgb{0, 252, 0}));
}

TEST_F(LightMatrixTest, OctreeWalksLinksAndStopsAtLeaves) {
  // Side 4: two levels. Root child 0 links to block 8; child 7 (x, y, z all
  // in the upper half) is a leaf; child 1 is 0, a black leaf.
  std::vector<int32_t> e(16, 0x112233);
  // The top bit marks a link and the rest is the index of the first of eight children.
  e[0] = int32_t(0x80000000u | 8);
  e[1] = 0;
  e[7] = 0x00AABBCC;
  // Entry i of the second block has green i, so the colour read back names the child that was
  // reached.
  for (int i = 0; i < 8; ++i) e[8 + i] = 0x000100 * i;
  ZLightMatrix* m = load(assetkit::BuildOctreeLightMatrix(4, e));
  ASSERT_NE(m, nullptr) << log();
  // At each level the child is 4 * x + 2 * y + z, taking one bit of each coordinate from the
  // highest down. With side 4, (0, 0, 2) picks root child 1, while (1, 0, 1) picks root child 0
  // and then child 5 of block 8.
  EXPECT_EQ(at(m, 3, 3, 3), (Rgb{0xAA, 0xBB, 0xCC}));  // a leaf at the top level
  EXPECT_EQ(at(m, 2, 2, 2), (Rgb{0xAA, 0xBB, 0xCC}));
  EXPECT_EQ(at(m, 0, 0, 2), (Rgb{0, 0, 0}));           // entry 0: black leaf, not a link
  EXPECT_EQ(at(m, 1, 0, 1), (Rgb{0, 5, 0}));           // block 8, child 4 + 1
  EXPECT_EQ(at(m, 0, 1, 0), (Rgb{0, 2, 0}));
}

TEST_F(LightMatrixTest, OctreeWithoutALeafLeavesTheOutputs) {
  // Side 2: one level, and the root entry links on.
  std::vector<int32_t> e(16, int32_t(0x80000000u | 8));
  ZLightMatrix* m = load(assetkit::BuildOctreeLightMatrix(2, e));
  ASSERT_NE(m, nullptr) << log();
  int32_t result = 0;
  // The colour keeps its starting -1 values although the call still returns 1; the log line is
  // what tells this from a found cell.
  EXPECT_EQ(at(m, 1, 0, 1, &result), (Rgb{}));
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(
      logged("zdGetLightMatrixElement: Couldn't find light value in octree for index 1 0 1\n"));
}

TEST_F(LightMatrixTest, UnknownTypesLoadButAnswerNothing) {
  for (int32_t type : {0, 4}) {
    log().clear();
    ZLightMatrix* m = load(assetkit::BuildLightMatrix(type, 1, 1, 1, {1, 2, 3}));
    ASSERT_NE(m, nullptr) << log();
    // Starts at 1 so that the 0 expected below must come from the call.
    int32_t result = 1;
    EXPECT_EQ(at(m, 0, 0, 0, &result), (Rgb{}));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(logged("zdGetLightMatrixElement: Invalid light matrix type\n"));
  }
}

TEST_F(LightMatrixTest, MalformedLightMatricesAreRefused) {
  struct Case {
    const char* what;
    assetkit::Bytes bytes;
  };
  std::vector<int32_t> farLink(8, 0);
  farLink[3] = int32_t(0x80000000u | 1);  // block 1..8 runs past 8 entries
  // Several cases miss by one: 63 cells for a 4 x 4 x 4 grid that needs 64, and 7 octree entries
  // where a block takes 8. The huge grid has 2^48 cells, which fits 64 bits but not the file, so
  // it tests the size comparison apart from the wrapping cases.
  const Case cases[] = {
      {"short header", assetkit::Bytes(40, 0)},
      {"dense cells cut", assetkit::BuildDenseLightMatrix(4, 4, 4, std::vector<uint32_t>(63), false)},
      {"huge grid", assetkit::BuildLightMatrix(1, 0x10000, 0x10000, 0x10000, {})},
      // 2^66 cells wrap to 0 in a plain 64-bit product.
      {"wrapping grid", assetkit::BuildLightMatrix(1, 1 << 22, 1 << 22, 1 << 22, {})},
      {"wrapping 16-bit grid", assetkit::BuildLightMatrix(5, 1 << 22, 1 << 22, 1 << 22, {})},
      {"negative size", assetkit::BuildLightMatrix(1, -1, 1, 1, {1, 2, 3})},
      {"octree too small", assetkit::BuildOctreeLightMatrix(2, std::vector<int32_t>(7))},
      {"octree link outside", assetkit::BuildOctreeLightMatrix(4, farLink)},
  };
  for (const Case& c : cases) {
    log().clear();
    EXPECT_EQ(load(c.bytes), nullptr) << c.what;
    // A null result could also come from the package step, so the loader's own prefix must appear
    // in the log, which was cleared for this case.
    EXPECT_TRUE(logged("zLoadLightMatrixResource: ")) << c.what << ": " << log();
  }
}

}  // namespace

// The fuzz targets' seed corpora: one for every target, and the seeds of the
// formats with a checker of their own are files those checkers accept.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "engine/actor/zactor.h"
#include "engine/collision/mesh_internal.h"
#include "engine/physics/zphysics.h"
#include "engine/display/lightmatrix.h"
#include "engine/display/texture.h"
#include "engine/display/video.h"
#include "engine/kernel/zkernel.h"
#include "engine/sound/zsound.h"
#include "tools/fuzzseeds/fuzzseeds.h"

namespace {

// The names given to zarnel_fuzz in fuzz/*/CMakeLists.txt.
std::set<std::string> FuzzTargets() {
  // A set, so a target named in more than one CMakeLists.txt is counted once.
  std::set<std::string> names;
  const std::regex target(R"(zarnel_fuzz\((\w+))");
  for (const auto& dir : std::filesystem::directory_iterator(std::string(ZARNEL_SOURCE_DIR) + "/fuzz")) {
    std::ifstream in(dir.path() / "CMakeLists.txt");
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    for (std::sregex_iterator m(s.begin(), s.end(), target), end; m != end; ++m) names.insert((*m)[1]);
  }
  return names;
}

TEST(FuzzSeeds, EveryFuzzTargetHasSeeds) {
  const auto seeds = fuzzseeds::AllSeeds();
  const std::set<std::string> targets = FuzzTargets();
  // A floor on the count, because with an empty set the loop below would compare nothing and pass
  // if the regex or the path stopped matching.
  ASSERT_GE(targets.size(), 10u);
  for (const std::string& t : targets) {
    auto it = seeds.find(t);
    // Fatal, since the next line dereferences the iterator.
    ASSERT_NE(it, seeds.end()) << t << " has no seed corpus";
    EXPECT_FALSE(it->second.empty()) << t;
  }
  for (const auto& [name, files] : seeds) EXPECT_TRUE(targets.count(name)) << name << " is no fuzz target";
}

// A heap block holding a copy, as the loaders see their images.
struct Image {
  // Owned by the Image and freed with it, so the engine heap has to be up before an Image is made
  // and must outlive it. One byte more than the seed is requested, which keeps the request above
  // zero for an empty seed; that byte is left unwritten.
  void* block;
  explicit Image(const assetkit::Bytes& b) : block(zkHeapAlloc(unsigned(b.size() + 1), "seed", __LINE__, 0x2001)) {
    std::memcpy(block, b.data(), b.size());
  }
  ~Image() { zkHeapFree(block); }
};

TEST(FuzzSeeds, SeedsPassTheirFormatsChecks) {
  // The heap is set up only if none exists, and the test ends by shutting it down, so the tests
  // can run alone or in any order.
  if (zkHeapGetSize() == 0) {
    ASSERT_EQ(zInitHeap(nullptr, 16u << 20), 1);
  }
  const auto seeds = fuzzseeds::AllSeeds();
  // The temporary Image lives until the comparison's full expression ends, so its block is still
  // allocated while the checker reads it. A checker that returns null has found no error; others
  // in this test report success as ZTEXR_OK, as 1 or as any nonzero value.
  for (const auto& b : seeds.at("fuzz_actr")) EXPECT_EQ(zaCheckActorImage(Image(b).block, uint32_t(b.size())), nullptr);
  for (const auto& b : seeds.at("fuzz_cmes")) {
    Image image(b);
    EXPECT_EQ(zCollisionMeshPrepare(image.block, uint32_t(b.size())), nullptr);
  }
  for (const auto& b : seeds.at("fuzz_simd"))
    EXPECT_EQ(zSimulationDataCheck(Image(b).block, uint32_t(b.size())), nullptr);
  for (const auto& b : seeds.at("fuzz_texr")) EXPECT_EQ(zCheckTexrImage(b.data(), b.size(), nullptr), ZTEXR_OK);
  for (const auto& b : seeds.at("fuzz_ltmx")) EXPECT_EQ(zdPrepareLightMatrix(Image(b).block, uint32_t(b.size())), 1);
  for (const auto& b : seeds.at("fuzz_lipsync")) EXPECT_NE(zsCheckLipSyncImage(Image(b).block, int(b.size())), 0);
  for (const auto& b : seeds.at("fuzz_subt")) EXPECT_EQ(zCheckSubtitleImage(b.data(), uint32_t(b.size())), nullptr);
  zShutdownHeap();
}

// The damaged inputs stay harmless: the mesh is refused, and the capsule
// that would have become a thousand million spheres stays a capsule.
TEST(FuzzSeeds, CraftedInputsAreRefusedOrBounded) {
  if (zkHeapGetSize() == 0) {
    ASSERT_EQ(zInitHeap(nullptr, 16u << 20), 1);
  }
  const auto crafted = fuzzseeds::CraftedInputs();
  for (const auto& [name, files] : crafted) EXPECT_TRUE(FuzzTargets().count(name)) << name;
  for (const auto& b : crafted.at("fuzz_cmes")) {
    Image image(b);
    EXPECT_NE(zCollisionMeshPrepare(image.block, uint32_t(b.size())), nullptr);
  }
  for (const auto& b : crafted.at("fuzz_simd")) {
    Image image(b);
    // The system is built on the image's block. The image is declared first and so destroyed last,
    // after zcSystemDelete at the end of the pass.
    ZSimulationSystem* s = zcSystemCreate(nullptr, image.block, 0, 1.0f, nullptr, 0, nullptr, uint32_t(b.size()));
    ASSERT_NE(s, nullptr);
    // Fatal, because bodies[0] is read next.
    ASSERT_EQ(s->bodyCount, 1);
    EXPECT_EQ(zcBodyGeometry(s->bodies[0])->kind, ZBODYTYPE_CAPSULE);
    zcSystemDelete(s);
  }
  zShutdownHeap();
}

}  // namespace

// The route data file: a built grid written and read back identical (chunk
// ids by their place in the file, the same routes and the same answers), a
// load only when requested, and malformed files refused with a log line,
// leaving the system as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "game/ai/pathfindingsystem.h"
#include "pathgrid_world.h"
#include "tools/assetkit/air_writer.h"
#include "tools/demodata/demo_routes.h"
#include "tools/fuzzseeds/fuzzseeds.h"

namespace {

using Bytes = std::vector<uint8_t>;

class RouteFile : public pathtest::RayWorld {
 protected:
  // Three chunks in a row, each 5 x 2 cells of 10, with a second storey over
  // the middle one.
  void build(CPathFindingSystem* s) {
    floor(0.0f, 0, 150, -10, 10);
    floor(30.0f, 60, 80, -10, 10);
    for (float x : {25.0f, 75.0f, 125.0f}) ASSERT_EQ(s->BuildChunk(ZVector{x, 0, 0, 1}, 50, 100, 20, 5, 2), 1);
    s->BuildLinks();
    s->draw = 0;
  }
  Bytes read(const std::string& name) {
    std::ifstream in(folder() + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  void write(const std::string& name, const Bytes& b) { writeFile(name, std::string(b.begin(), b.end())); }
};

void ExpectSameNode(const PathGridNode& a, const PathGridNode& b, int32_t i) {
  EXPECT_EQ(a.index, b.index) << i;
  EXPECT_EQ(std::memcmp(&a.position, &b.position, sizeof a.position), 0) << i;
  EXPECT_EQ(a.chunk, b.chunk) << i;
  EXPECT_EQ(a.border, b.border) << i;
  EXPECT_EQ(a.stepCost, b.stepCost) << i;
  EXPECT_EQ(a.neighbourCount, b.neighbourCount) << i;
  for (int32_t d = 0; d < 8; ++d) EXPECT_EQ(a.neighbours[d], b.neighbours[d]) << i << " " << d;
}

TEST_F(RouteFile, WrittenAndReadBackIdentical) {
  CPathFindingSystem built(0);
  build(&built);
  ASSERT_TRUE(built.WriteRouteData("stage"));
  const Bytes file = read("stage.air");
  CPathFindingGridNodes& g = *built.grid;
  ASSERT_EQ(g.chunkCount, 3);
  ASSERT_GT(g.nodeCount, 30);
  EXPECT_EQ(int32_t(file[0] | file[1] << 8), g.nodeCount);
  EXPECT_EQ(file[4], 3);

  CPathFindingSystem loaded(0);
  loaded.draw = 0;
  ASSERT_TRUE(loaded.ReadRouteData("stage"));
  EXPECT_EQ(loaded.loadRequested, 0);
  CPathFindingGridNodes& h = *loaded.grid;
  ASSERT_EQ(h.nodeCount, g.nodeCount);
  EXPECT_EQ(h.maxClimb, g.maxClimb);
  EXPECT_EQ(h.maxDrop, g.maxDrop);
  for (int32_t i = 0; i < g.nodeCount; ++i) ExpectSameNode(g.nodes[i], h.nodes[i], i);
  int32_t id = 0;
  for (auto* n = h.chunks.head; n != nullptr; n = n->next, ++id) {
    EXPECT_EQ(n->id, id);
    uint8_t a[kRouteFileChunkSize], b[kRouteFileChunkSize];
    PackChunk(*g.ChunkById(id), a);
    PackChunk(*n->item, b);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << id;
    for (int32_t k = 0; k < 3; ++k) {
      const CPathRoute* want = g.ChunkById(id)->routes[k];
      const CPathRoute* got = n->item->routes[k];
      ASSERT_EQ(want == nullptr, got == nullptr) << id << " to " << k;
      if (want == nullptr) continue;
      ASSERT_EQ(got->pointCount, want->pointCount);
      EXPECT_EQ(std::memcmp(got->points, want->points, sizeof(ZVector) * size_t(want->pointCount)), 0);
    }
    if (n->next == h.chunks.head) break;
  }
  EXPECT_EQ(id, 2);
  // The same question gets the same answer from both.
  for (auto* s : {&built, &loaded}) {
    CPathRoute r;
    r.start = ZVector{2, 0, 0, 1};
    r.goal = ZVector{148, 0, 5, 1};
    ASSERT_EQ(s->FindRouteAnywhere(&r, 1), ROUTE_FOUND);
    static CPathRoute first;
    if (s == &built) {
      first = r;
    } else {
      ASSERT_EQ(r.pointCount, first.pointCount);
      EXPECT_EQ(std::memcmp(r.points, first.points, sizeof(ZVector) * size_t(r.pointCount)), 0);
    }
  }
  // The file is the one that was read, byte for byte, when written again.
  ASSERT_TRUE(loaded.WriteRouteData("again"));
  EXPECT_EQ(read("again.air"), file);
  // A second read waits for a request.
  EXPECT_FALSE(loaded.ReadRouteData("stage"));
  loaded.RequestLoad();
  EXPECT_TRUE(loaded.ReadRouteData("stage"));
}

TEST_F(RouteFile, OneChunkHasOneEmptyRouteCount) {
  floor(0.0f, 0, 50, -5, 5);
  CPathFindingSystem s(0);
  ASSERT_EQ(s.BuildChunk(ZVector{25, 0, 0, 1}, 50, 100, 10, 5, 1), 1);
  s.BuildLinks();
  ASSERT_TRUE(s.WriteRouteData("one"));
  const Bytes file = read("one.air");
  ASSERT_EQ(file.size(), kRouteFileHeaderSize + 5 * kRouteFileNodeSize + kRouteFileChunkSize + 4);
  EXPECT_EQ(std::memcmp(file.data() + file.size() - 4, "\0\0\0\0", 4), 0);
}

TEST_F(RouteFile, AMissingFileLeavesTheSystemUnloaded) {
  CPathFindingSystem s(0);
  EXPECT_FALSE(s.ReadRouteData("nowhere"));
  EXPECT_EQ(s.loadRequested, 1);
  CPathRoute r;
  EXPECT_EQ(s.FindRoute(&r, 0), ROUTE_NO_GRID);
}

// Little-endian word at a byte offset.
void Put(Bytes* b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

TEST_F(RouteFile, MalformedFilesAreRefusedWithALogLine) {
  CPathFindingSystem built(0);
  build(&built);
  ASSERT_TRUE(built.WriteRouteData("good"));
  const Bytes good = read("good.air");
  const int32_t n = built.grid->nodeCount;
  const size_t chunks = kRouteFileHeaderSize + size_t(n) * kRouteFileNodeSize;
  const size_t routes = chunks + 3 * kRouteFileChunkSize;
  ASSERT_TRUE(CheckRouteData(good.data(), good.size(), nullptr, nullptr));
  const struct {
    const char* name;
    std::function<void(Bytes*)> spoil;
    const char* why;
  } cases[] = {
      {"header only", [](Bytes* b) { b->resize(12); }, "shorter than its header"},
      {"cut short", [](Bytes* b) { b->pop_back(); }, "beyond the end"},
      {"one byte more", [](Bytes* b) { b->push_back(0); }, "bytes after the last route"},
      {"negative nodes", [](Bytes* b) { Put(b, 0, -1); }, "negative counts"},
      {"one node more", [n](Bytes* b) { Put(b, 0, n + 1); }, ""},
      {"huge chunk count", [](Bytes* b) { Put(b, 4, 0x10000000); }, "counts larger than the file"},
      {"route of 51 points", [routes](Bytes* b) { Put(b, routes + 4, 51); }, "longer than 50 points"},
      {"negative route", [routes](Bytes* b) { Put(b, routes + 4, -2); }, "longer than 50 points"},
      {"route count too big for the file", [routes](Bytes* b) { Put(b, routes + 8, 50); }, "beyond the end"},
      {"ends after the first chunk's routes",
       [routes](Bytes* b) {
         size_t end = routes + 12;
         for (int j = 0; j < 3; ++j) end += size_t((*b)[routes + 4 * size_t(j)]) * kRouteFilePointSize;
         b->resize(end);
       },
       "route counts beyond the end"},
      {"link outside", [n](Bytes* b) { Put(b, kRouteFileHeaderSize + 60, n); }, "outside the file"},
      {"link below -1", [](Bytes* b) { Put(b, kRouteFileHeaderSize + 64, -2); }, "outside the file"},
      {"node of no chunk", [](Bytes* b) { Put(b, kRouteFileHeaderSize + 20, 3); }, "no chunk"},
      {"centre node outside", [chunks, n](Bytes* b) { Put(b, chunks + 16, n); }, "centre outside"},
  };
  CPathFindingSystem s(0);
  s.draw = 0;
  for (const auto& c : cases) {
    Bytes bad = good;
    c.spoil(&bad);
    write("bad.air", bad);
    log().clear();
    EXPECT_FALSE(s.ReadRouteData("bad")) << c.name;
    EXPECT_TRUE(logged("CPathFindingSystem::ReadRouteData: *** ERROR *** Route data 'bad.air' refused")) << c.name;
    EXPECT_TRUE(logged(c.why)) << c.name << ": " << log();
    EXPECT_EQ(s.grid, nullptr) << c.name;
    EXPECT_EQ(s.loadRequested, 1) << c.name;
  }
  // A loaded grid stays when a later file is refused.
  write("bad.air", good);
  ASSERT_TRUE(s.ReadRouteData("bad"));
  CPathFindingGridNodes* kept = s.grid;
  Bytes bad = good;
  bad.pop_back();
  write("bad.air", bad);
  s.RequestLoad();
  EXPECT_FALSE(s.ReadRouteData("bad"));
  EXPECT_EQ(s.grid, kept);
  CPathRoute r;
  r.start = ZVector{2, 0, 0, 1};
  r.goal = ZVector{20, 0, 0, 1};
  EXPECT_EQ(s.FindRoute(&r, 0), ROUTE_FOUND);
}

// Files made by the asset kit (the fuzz seeds among them) are what the game
// reads, and what it writes again byte for byte.
TEST_F(RouteFile, AssetKitFilesLoadAndWriteBackTheSame) {
  const auto seeds = fuzzseeds::AllSeeds().at("fuzz_route_data");
  ASSERT_EQ(seeds.size(), 2u);
  for (size_t i = 0; i < seeds.size(); ++i) {
    write("seed.air", seeds[i]);
    CPathFindingSystem s(0);
    s.draw = 0;
    ASSERT_TRUE(s.ReadRouteData("seed")) << i << log();
    ASSERT_TRUE(s.WriteRouteData("copy"));
    EXPECT_EQ(read("copy.air"), seeds[i]) << i;
  }
  // Across the two chunks of the second: the end searches and the stored route joined.
  CPathFindingSystem s(0);
  write("seed.air", seeds[1]);
  ASSERT_TRUE(s.ReadRouteData("seed"));
  CPathRoute r;
  r.start = ZVector{1, 0, 0, 1};
  r.goal = ZVector{79, 0, 0, 1};
  ASSERT_EQ(s.FindRouteAnywhere(&r, 0), ROUTE_FOUND);
  std::vector<float> xs;
  for (int32_t p = 0; p < r.pointCount; ++p) xs.push_back(r.points[p].x);
  EXPECT_EQ(xs, (std::vector<float>{1, 5, 15, 25, 25, 65, 65, 75, 79}));
}

// Of open nodes with equal cost the most recently opened goes on; the goal is
// taken as soon as it is open. A diamond: A (direction 4) opens before B
// (direction 5), both as far from the goal.
TEST_F(RouteFile, EqualCostsFollowTheNodeOpenedLast) {
  assetkit::RouteData d = assetkit::RouteRow(1);
  d.chunks[0].size = {100, 100, 100};
  d.nodes.clear();
  const float at[4][2] = {{0, 0}, {-10, 10}, {10, 10}, {0, 20}};
  for (const auto& p : at) {
    assetkit::RouteNode n;
    n.x = p[0], n.z = p[1];
    d.nodes.push_back(n);
  }
  d.nodes[0].neighbours[4] = 1, d.nodes[0].neighbours[5] = 2;
  d.nodes[1].neighbours[5] = 3, d.nodes[2].neighbours[4] = 3;
  write("diamond.air", assetkit::BuildRouteData(d));
  CPathFindingSystem s(0);
  ASSERT_TRUE(s.ReadRouteData("diamond"));
  CPathRoute r;
  r.start = ZVector{0, 0, 0, 1};
  r.goal = ZVector{0, 0, 20, 1};
  ASSERT_EQ(s.grid->FindPath(&r, 0), 1);
  ASSERT_EQ(r.pointCount, 3);
  EXPECT_EQ(r.points[1].x, 10.0f);
  EXPECT_EQ(s.grid->closedCount, 2) << "the goal was taken without being expanded";
}

// The demo stage's file: routes across the yard go round the crates, on the floor.
TEST_F(RouteFile, TheDemoStagesRoutesGoRoundTheCrates) {
  write(demodata::kDemoRouteFile, assetkit::BuildRouteData(demodata::DemoRouteData()));
  CPathFindingSystem s(0);
  ASSERT_TRUE(s.ReadRouteData("w_w1s1")) << log();
  const struct {
    float x0, z0, x1, z1;
  } cases[] = {{-250, 50, -250, 350}, {-450, 250, 450, 250}, {0, -500, 0, 700}};
  for (const auto& c : cases) {
    CPathRoute r;
    r.start = ZVector{c.x0, 0, c.z0, 1};
    r.goal = ZVector{c.x1, 0, c.z1, 1};
    ASSERT_EQ(s.FindRouteInChunk(&r, 0), ROUTE_FOUND) << c.x0 << "," << c.z0;
    EXPECT_GT(r.pointCount, 3);
    for (int32_t p = 0; p < r.pointCount; ++p) {
      EXPECT_EQ(r.points[p].y, 0.0f) << p;
      const bool onCrate = (std::fabs(r.points[p].x + 250) < 60 || std::fabs(r.points[p].x - 250) < 60) &&
                           std::fabs(r.points[p].z - 200) < 60;
      EXPECT_FALSE(onCrate) << r.points[p].x << "," << r.points[p].z;
    }
    s.Update();
  }
}

}  // namespace

// The path-finding grid over a scripted ray world: sampling (storeys, borders,
// the node buffer's limit), the link rules (reach, height limits, walls,
// links between chunks), searches (short routes, the route's own climb and
// drop limits, the 50-point capacity, routes across chunks) and the route
// system's result codes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "engine/display/zdisplay.h"
#include "game/ai/pathfindingsystem.h"
#include "game/ai/pathgrid.h"
#include "game/entities/props.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"
#include "pathgrid_world.h"
#include "shell_fixture.h"

namespace {

using pathtest::RayWorld;

class PathGrid : public RayWorld {};

// Scans all nodes and returns the first within 0.01 on each axis, or -1. Callers that index with
// the result directly rely on the node being there.
int32_t NodeAt(const CPathFindingGridNodes& g, float x, float y, float z) {
  for (int32_t i = 0; i < g.nodeCount; ++i) {
    const ZVector& p = g.nodes[i].position;
    if (std::fabs(p.x - x) < 0.01f && std::fabs(p.y - y) < 0.01f && std::fabs(p.z - z) < 0.01f) return i;
  }
  return -1;
}

// Ten cells of 10 across a box centred on 0 put the samples at -45, -35 and so on to 45. The upper
// floor covers only -5 and 5 on each axis, which is four cells, hence 100 + 4 nodes.
TEST_F(PathGrid, SamplingMakesANodePerSurfaceWithBorders) {
  floor(0.0f, -50, 50, -50, 50);
  floor(30.0f, -10, 10, -10, 10);  // a second storey over the middle cells
  CPathFindingGridNodes g(nullptr);
  // The box reaches from y = -30 to y = 70, so both floors lie inside it.
  ASSERT_EQ(g.BuildChunk(ZVector{0, 20, 0, 1}, 100, 100, 100, 10, 10), 1);
  EXPECT_EQ(g.nodeCount, 104) << "four cells see two storeys";
  const int32_t upper = NodeAt(g, -5, 30, -5), lower = NodeAt(g, -5, 0, -5);
  ASSERT_GE(upper, 0);
  ASSERT_GE(lower, 0);
  EXPECT_EQ(lower, upper + 1) << "one ray's hits in the order returned, nearest first";
  // The outermost samples, at 45 either way, are borders; one cell further in is not.
  EXPECT_EQ(g.nodes[NodeAt(g, -45, 0, -45)].border, 1);
  EXPECT_EQ(g.nodes[NodeAt(g, 45, 0, 5)].border, 1);
  EXPECT_EQ(g.nodes[NodeAt(g, -35, 0, 15)].border, 0);
  g.BuildLinks();
  const struct {
    float x, z;
    int32_t neighbours;
  } cases[] = {{-45, -45, 3}, {-45, 5, 5}, {-35, -35, 8}};
  // Links go eight ways, so a corner has 3 neighbours, an edge cell 5 and an inner cell 8.
  for (const auto& c : cases) EXPECT_EQ(g.nodes[NodeAt(g, c.x, 0, c.z)].neighbourCount, c.neighbours) << c.x << "," << c.z;
  const PathGridChunk* chunk = g.ChunkById(0);
  ASSERT_NE(chunk, nullptr);
  EXPECT_FLOAT_EQ(chunk->cellX, 10.0f);
  EXPECT_FLOAT_EQ(chunk->boxMin.y, -30.0f);
  // The centre lies at y = 20, which is 10 from the upper floor and 20 from the lower.
  EXPECT_EQ(g.nodes[chunk->centreNode].position.y, 30.0f) << "the upper storey lies nearest the centre";
}

// The developer drawing fills each node's cell (its chunk's colour over the
// blue or grey of the cell), so that the grid reads as a surface seen from
// above rather than as a net of outlines.
TEST_F(PathGrid, TheDrawingFillsTheCellsOfTheNodes) {
  floor(0.0f, -50, 50, -50, 50);
  CPathFindingGridNodes g(nullptr);
  ASSERT_EQ(g.BuildChunk(ZVector{0, 20, 0, 1}, 100, 100, 100, 10, 10), 1);
  openDisplay();
  zdSetProjectionMode(1, 1);
  const ZVector eye{0, 150, 100, 1}, target{0, 0, 0, 1};
  zdSetFieldOfView(1.0471976f, 0);
  zdSetCameraLookAt(&eye, &target, 0);
  zdApplyCamera();
  // The switches are globals shared with other tests, so they are saved here and put back after
  // the drawing.
  const int32_t saved[4] = {gPathDrawNodes, gPathDrawLinks, gPathDrawClosed, gPathDrawRoutes};
  gPathDrawNodes = 1, gPathDrawLinks = gPathDrawClosed = gPathDrawRoutes = 0;
  zdClear(0, 0, 0, 0, 1.0f, 0, 0x3F);
  ASSERT_EQ(zdBeginScene(), 1);
  g.DebugDraw();
  zdEndScene();
  gPathDrawNodes = saved[0], gPathDrawLinks = saved[1], gPathDrawClosed = saved[2], gPathDrawRoutes = saved[3];
  uint8_t* grab = zGrabScreen();
  ASSERT_NE(grab, nullptr);
  // The grid's middle (about 40 x 40 units round the origin) on a 640 x 480 screen.
  int lit = 0, all = 0;
  for (int y = 200; y < 280; ++y)
    for (int x = 280; x < 360; ++x) {
      // The grabbed image has three bytes a pixel and its bottom row first, so screen row 200 is
      // read from row 279.
      const uint8_t* p = grab + (size_t(479 - y) * 640 + size_t(x)) * 3;
      lit += p[0] + p[1] + p[2] > 60;
      ++all;
    }
  std::free(grab);
  // The window holds 80 x 80 = 6400 pixels, of which more than 4800 must be lit; outlines alone
  // would leave the insides at the cleared black.
  EXPECT_GT(lit, all * 3 / 4) << "filled cells, not outlines";
}

TEST_F(PathGrid, BadChunksAreRefusedWithAMessage) {
  CPathFindingGridNodes g(nullptr);
  // A cell count of zero, and below it a negative height, are refused before any sampling matters.
  EXPECT_EQ(g.BuildChunk(ZVector{0, 0, 0, 1}, 100, 100, 100, 0, 10), 0);
  EXPECT_EQ(g.BuildChunk(ZVector{0, 0, 0, 1}, 100, -1, 100, 10, 10), 0);
  EXPECT_TRUE(logged("*** ERROR *** Invalid box dimensions"));
  // The box is valid, but the world has no surface yet, so no ray finds anything.
  EXPECT_EQ(g.BuildChunk(ZVector{0, 0, 0, 1}, 100, 100, 100, 10, 10), 0);
  EXPECT_TRUE(logged("*** ERROR *** No nodes found in chunk"));
  // 501 hits do not fit the sample buffer: the chunk is refused whole.
  floor(0.0f, -1000, 1000, -1000, 1000);
  EXPECT_EQ(g.BuildChunk(ZVector{0, 0, 0, 1}, 501, 10, 1, 501, 1), 0);
  EXPECT_TRUE(logged("Too many nodes in chunk"));
  EXPECT_EQ(g.nodeCount, 0);
  EXPECT_EQ(g.chunks.Count(), 0);
  // Exactly 500 samples still fit, and the refused attempt before has left nothing behind that
  // takes up room.
  EXPECT_EQ(g.BuildChunk(ZVector{0, 0, 0, 1}, 500, 10, 1, 500, 1), 1);
  EXPECT_EQ(g.nodeCount, 500);
}

// Two cells 10 apart; the second's surface answers at an offset.
TEST_F(PathGrid, LinksReachFiveUnitsAndOneHundredUp) {
  // The horizontal offset is judged by its square: 3 and 4 give 9 + 16 = 25, which still links,
  // while 5 and 1 give 26. Height is judged separately, with 100 allowed both up and down.
  const struct {
    float dx, dy, dz;
    bool linked;
  } cases[] = {
      {3, 0, 4, true},     // 25 from where the neighbour is expected
      {5, 0, 1, false},    // 26
      {0, 100, 0, true},   // a climb of 100
      {0, 101, 0, false},  // 101
      {0, -100, 0, true},  // a drop of 100
      {0, -101, 0, false},
  };
  for (const auto& c : cases) {
    clearWorld();
    surface([&](float x, float, ZVector* hit) {
      *hit = x < 0 ? ZVector{x, 0, 0, 1} : ZVector{x + c.dx, c.dy, c.dz, 1};
      return true;
    });
    CPathFindingGridNodes g(nullptr);
    // A box 400 high reaches 200 up and down, so even the surface at 101 is sampled and a missing
    // link can only come from the link rules.
    ASSERT_EQ(g.BuildChunk(ZVector{0, 0, 0, 1}, 20, 400, 10, 2, 1), 1);
    g.BuildLinks();
    ASSERT_EQ(g.nodeCount, 2);
    // Slot 3 leads towards +x and slot 2 towards -x; the link must be there, or be missing, in
    // both directions.
    EXPECT_EQ(g.nodes[0].neighbours[3] == 1, c.linked) << c.dx << " " << c.dy << " " << c.dz;
    EXPECT_EQ(g.nodes[1].neighbours[2] == 0, c.linked) << c.dx << " " << c.dy << " " << c.dz;
  }
}

// The cells lie at x = -5 and 5 and z = -15, -5, 5 and 15. The wall starts at z = 0, so the rows
// at 5 and 15 are cut and the one at -15 stays linked.
TEST_F(PathGrid, AWallOfPropsOrLandscapeCutsLinks) {
  floor(0.0f, -50, 50, -50, 50);
  wall(0.0f, 0.0f, 50.0f, COLLIDE_PROPS);  // across the row at x = 0, z from 0 on
  CPathFindingGridNodes g(nullptr);
  ASSERT_EQ(g.BuildChunk(ZVector{0, 0, 0, 1}, 20, 20, 40, 2, 4), 1);
  g.BuildLinks();
  EXPECT_EQ(g.nodes[NodeAt(g, -5, 0, -15)].neighbours[3], NodeAt(g, 5, 0, -15));
  EXPECT_EQ(g.nodes[NodeAt(g, -5, 0, 15)].neighbours[3], -1);
  EXPECT_EQ(g.nodes[NodeAt(g, 5, 0, 5)].neighbours[2], -1);
}

// The chunks touch at x = 0 with different cell sizes, which puts the nearest nodes at -10 and 18,
// or 28 apart. Within a chunk such an offset would not link; between border nodes of two chunks it
// must.
TEST_F(PathGrid, ChunksMeetAtTheirBorders) {
  floor(0.0f, -100, 200, -50, 50);
  CPathFindingGridNodes g(nullptr);
  ASSERT_EQ(g.BuildChunk(ZVector{-50, 0, 0, 1}, 100, 100, 100, 5, 5), 1);  // cells of 20
  ASSERT_EQ(g.BuildChunk(ZVector{90, 0, 0, 1}, 180, 100, 100, 5, 5), 1);   // cells of 36
  g.BuildLinks();
  const int32_t a = NodeAt(g, -10, 0, 0), b = NodeAt(g, 18, 0, 0), inner = NodeAt(g, -30, 0, 0);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(g.nodes[a].neighbours[3], b) << "8 off where a neighbour was expected: only chunk edges link so far";
  EXPECT_EQ(g.nodes[b].neighbours[2], a);
  EXPECT_EQ(g.nodes[inner].neighbours[3], a);
  EXPECT_EQ(g.nodes[a].chunk, 0);
  EXPECT_EQ(g.nodes[b].chunk, 1);
  ASSERT_NE(g.ChunkById(0)->routes, nullptr);
  // A chunk's routes are indexed by the id of the chunk they lead to, so its own entry stays null.
  // Each runs from centre to centre, here from -50 to 90.
  const CPathRoute* r = g.ChunkById(0)->routes[1];
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(g.ChunkById(0)->routes[0], nullptr);
  EXPECT_EQ(r->points[0].x, -50.0f);
  EXPECT_EQ(r->points[r->pointCount - 1].x, 90.0f);
  EXPECT_EQ(r->pointCount, 2) << "nothing stands between the centres: straightened to its ends";
  ASSERT_NE(g.ChunkById(1)->routes[0], nullptr);
}

// A row of n cells 10 apart at height 0 on x = 5, 15, ...
std::unique_ptr<CPathFindingGridNodes> Row(RayWorld* w, int32_t n) {
  w->floor(0.0f, 0, float(n) * 10.0f, -5, 5);
  auto g = std::make_unique<CPathFindingGridNodes>(nullptr);
  // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void. For n
  // = 6 the box runs from 0 to 60 and the nodes from 5 to 55.
  EXPECT_EQ(g->BuildChunk(ZVector{float(n) * 5.0f, 0, 0, 1}, float(n) * 10.0f, 100, 10, n, 1), 1);
  g->BuildLinks();
  return g;
}

// Sets only the two ends, at height 0; limits and points keep their defaults.
CPathRoute RouteBetween(float x0, float x1) {
  CPathRoute r;
  r.start = ZVector{x0, 0, 0, 1};
  r.goal = ZVector{x1, 0, 0, 1};
  return r;
}

TEST_F(PathGrid, SearchesFollowTheNodesAndRespectTheirLimits) {
  auto g = Row(this, 6);
  // The ends snap to the nearest nodes, 5 and 55, and the route holds the six nodes themselves
  // without the exact start and goal.
  CPathRoute r = RouteBetween(4, 54);
  ASSERT_EQ(g->FindPath(&r, 0), 1);
  ASSERT_EQ(r.pointCount, 6);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(r.points[i].x, 5.0f + 10.0f * float(i));
  // Start and goal nearest one node: just the two of them.
  CPathRoute near = RouteBetween(3, 7);
  ASSERT_EQ(g->FindPath(&near, 0), 1);
  ASSERT_EQ(near.pointCount, 2);
  EXPECT_EQ(near.points[0].x, 3.0f);
  EXPECT_EQ(near.points[1].x, 7.0f);
}

// The step of 60 is within the grid's own limit of 100, so the link exists and only the route's
// limits can refuse it. A limit equal to the step passes and 59 fails; climb counts on the way
// from 5 to 45 and drop on the way back.
TEST_F(PathGrid, ARouteKeepsItsOwnClimbAndDropWhenLinksAreChecked) {
  surface([](float x, float, ZVector* hit) {
    *hit = ZVector{x, x > 20 ? 60.0f : 0.0f, 0, 1};  // a 60 step between the 2nd and 3rd cells
    return true;
  });
  CPathFindingGridNodes g(nullptr);
  ASSERT_EQ(g.BuildChunk(ZVector{25, 0, 0, 1}, 50, 200, 10, 5, 1), 1);
  g.BuildLinks();
  const struct {
    float climb, drop, from, to;
    int32_t check, found;
  } cases[] = {
      {250, 250, 5, 45, 1, 1}, {59, 250, 5, 45, 1, 0}, {60, 250, 5, 45, 1, 1},
      {59, 250, 5, 45, 0, 1},  // unchecked links ignore the route's limits
      {250, 59, 45, 5, 1, 0},  {250, 60, 45, 5, 1, 1},
  };
  for (const auto& c : cases) {
    CPathRoute r;
    r.start = ZVector{c.from, c.from > 20 ? 60.0f : 0.0f, 0, 1};
    r.goal = ZVector{c.to, c.to > 20 ? 60.0f : 0.0f, 0, 1};
    r.maxClimb = c.climb;
    r.maxDrop = c.drop;
    EXPECT_EQ(g.FindPath(&r, c.check), c.found) << c.climb << " " << c.drop << " " << c.check;
  }
}

TEST_F(PathGrid, NodePathsBeyondFiftyPointsFailWithoutWritingPastTheRoute) {
  auto g = Row(this, 60);
  CPathRoute r = RouteBetween(5, 595);
  // Marks the last slot, so that a search that writes points before it gives up would show.
  r.points[49] = ZVector{-1, -1, -1, -1};
  EXPECT_EQ(g->FindPath(&r, 0), 0);
  EXPECT_EQ(r.pointCount, 0);
  EXPECT_EQ(r.points[49].x, -1.0f);
  // From 5 to 495 there are exactly 50 nodes, which fills the route to its last slot.
  CPathRoute fifty = RouteBetween(5, 495);
  ASSERT_EQ(g->FindPath(&fifty, 0), 1);
  EXPECT_EQ(fifty.pointCount, 50);
}

// From (0, -20) a clear line reaches (0, 10), but the one to (20, 10) meets the wall at z = -5, so
// (0, 10) stays. In the same way (20, 10) stays, and the line from there to the last point skips
// (20, -20).
TEST_F(PathGrid, StraighteningDropsPointsAClearLineSkips) {
  floor(0.0f, -100, 100, -100, 100);
  wall(10.0f, -100.0f, 0.0f, COLLIDE_LANDSCAPE);  // x = 10 for z below 0
  CPathRoute r;
  const float xs[][2] = {{0, -20}, {0, 0}, {0, 10}, {20, 10}, {20, -20}, {30, -30}};
  for (const auto& p : xs) r.points[r.pointCount++] = ZVector{p[0], 0, p[1], 1};
  r.Straighten();
  ASSERT_EQ(r.pointCount, 4);
  EXPECT_EQ(r.points[1].z, 10.0f);
  EXPECT_EQ(r.points[2].x, 20.0f);
  EXPECT_EQ(r.points[2].z, 10.0f);
  EXPECT_FALSE(r.IsShortcutClear(0, 4)) << "outside the point count";
}

class RouteSystem : public RayWorld {
 protected:
  // Two chunks side by side, each 5 x 1 cells of 10, linked at x = 50.
  void build(CPathFindingSystem* s) {
    // A test may build two systems over one world. A second floor in the same place would give
    // every cell two hits, so it is laid once.
    if (!floorLaid) floor(0.0f, 0, 100, -5, 5);
    floorLaid = true;
    ASSERT_EQ(s->BuildChunk(ZVector{25, 0, 0, 1}, 50, 100, 10, 5, 1), 1);
    ASSERT_EQ(s->BuildChunk(ZVector{75, 0, 0, 1}, 50, 100, 10, 5, 1), 1);
    s->BuildLinks();
    s->draw = 0;
  }
  bool floorLaid = false;
};

TEST_F(RouteSystem, ResultCodes) {
  CPathFindingSystem s(1);
  CPathRoute r = RouteBetween(2, 98);
  EXPECT_EQ(s.FindRoute(&r, 0), ROUTE_NO_GRID);
  build(&s);
  // The refusal does not use up the frame's one query, as the search right after it still
  // succeeds.
  EXPECT_EQ(s.FindRouteInChunk(&r, 0), ROUTE_DIFFERENT_CHUNKS);
  EXPECT_EQ(s.FindRoute(&r, 0), ROUTE_FOUND);
  EXPECT_EQ(s.FindRoute(&r, 0), ROUTE_BUSY) << "one query a frame";
  // Ends the frame, after which the system takes another query.
  s.Update();
  CPathRoute across = RouteBetween(2, 98);
  ASSERT_EQ(s.FindRouteAnywhere(&across, 0), ROUTE_FOUND);
  EXPECT_EQ(across.points[0].x, 2.0f);
  EXPECT_EQ(across.points[across.pointCount - 1].x, 98.0f);
  // The points must never step back in x, which would show a detour where the two chunks' parts
  // are joined.
  for (int32_t i = 1; i < across.pointCount; ++i) EXPECT_GE(across.points[i].x, across.points[i - 1].x) << i;
  s.Update();
  CPathRoute nowhere = RouteBetween(2, 500);
  EXPECT_EQ(s.FindRouteAnywhere(&nowhere, 0), ROUTE_NONE) << "the goal lies in no chunk";
  CPathFindingSystem free(0);
  build(&free);
  CPathRoute a = RouteBetween(2, 48), b = RouteBetween(52, 98);
  EXPECT_EQ(free.FindRouteInChunk(&a, 0), ROUTE_FOUND);
  EXPECT_EQ(free.FindRouteInChunk(&b, 0), ROUTE_FOUND) << "without flag bit 0 queries are never busy";
  // The chunk's five nodes, 5 to 45, plus the exact start at 2 and goal at 48.
  EXPECT_EQ(a.pointCount, 7);
}

// A route that already begins and ends at its start and goal stays as it is. With 49 points,
// adding both ends would make 51, one more than fits, so the first and last points are overwritten
// and the count stays at 49.
TEST_F(RouteSystem, EndPointsAreAddedOnceAndNeverPastTheCapacity) {
  CPathRoute exact = RouteBetween(5, 15);
  exact.points[0] = exact.start, exact.points[1] = exact.goal, exact.pointCount = 2;
  AddEndPoints(&exact);
  EXPECT_EQ(exact.pointCount, 2);
  CPathRoute full = RouteBetween(-1, 1000);
  for (int32_t i = 0; i < 49; ++i) full.points[full.pointCount++] = ZVector{float(i), 0, 0, 1};
  AddEndPoints(&full);
  EXPECT_TRUE(logged("*** ERROR *** Path length not long enough to store all points"));
  ASSERT_EQ(full.pointCount, 49);
  EXPECT_EQ(full.points[0].x, -1.0f);
  EXPECT_EQ(full.points[48].x, 1000.0f);
  EXPECT_EQ(full.points[1].x, 1.0f);
}

}  // namespace

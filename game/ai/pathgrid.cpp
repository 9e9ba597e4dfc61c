/*
 * Turns boxes of the game world into a graph of walkable nodes and finds routes through it.
 * Downward rays sample a box into nodes appended to one flat array, where nodes refer to one
 * another by index; a linking pass then joins neighbours and stores a route between the chunks'
 * centres. Boxes must be added before that pass, because its route tables are sized by the chunk
 * count. Queries run a best-first search whose lists, costs and parents are kept inside the nodes
 * and the grid, so one grid can serve one search at a time.
 */
#include "game/ai/pathgrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/kernel/zkernel.h"
#include "game/shell/util.h"
#include "game/world/worldquery.h"

// Offsets in cells, x first and then z. The row number is also the slot in a node's neighbours, so
// row 3, {1, 0}, is the link towards +x. Reordering the rows would change the meaning of links
// already stored.
const int32_t kPathDirections[8][2] = {{0, 1}, {0, -1}, {-1, 0}, {1, 0}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};

namespace {
// The route system's own helpers, in a namespace of their own so that they
// are not mistaken for other files' helpers of the same name.
namespace routegrid {

// Links and shortcuts are blocked by these kinds alone, whereas sampling casts its rays with every
// kind bit set.
constexpr uint32_t kBlockingKinds = COLLIDE_LANDSCAPE | COLLIDE_PROPS;

float DistanceSquared(const ZVector& a, const ZVector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// Whether a step from height a to height b keeps within the limits.
bool HeightStepAllowed(float a, float b, float climb, float drop) {
  // The step is directed from a to b. With climb 20 and drop 50, going from height 0 to 30 is
  // refused while 30 to 0 is allowed, so swapping the arguments changes the answer.
  return a >= b ? a - b <= drop : b - a <= climb;
}

// The second argument is the extent from the start, not an end point. One hit settles the
// question, so there is room for just one.
bool SegmentBlocked(const ZVector& start, const ZVector& vector) {
  WorldRay ray{start, vector};
  WorldHit hit[1];
  return RayCastWorld(&ray, kBlockingKinds, 0, 1, hit, nullptr) > 0;
}

}  // namespace routegrid
using namespace routegrid;
}  // namespace

// ---- CPathRoute ----------------------------------------------------------------

CPathRoute::CPathRoute() : start{0, 0, 0, 1}, goal{0, 0, 0, 1} {
  std::memset(points, 0, sizeof points);
}

// The ray runs 35 above both points and parallel to the line between them, so low obstacles do not
// count. Pass the earlier point as i, since the climb and drop limits depend on the direction of
// travel. Indices outside the route give false.
bool CPathRoute::IsShortcutClear(int32_t i, int32_t j) const {
  if (i < 0 || j < 0 || i >= pointCount || j >= pointCount) return false;
  const ZVector& a = points[i];
  const ZVector& b = points[j];
  if (SegmentBlocked(ZVector{a.x, a.y + 35.0f, a.z, 1.0f}, ZVector{b.x - a.x, b.y - a.y, b.z - a.z, 1.0f}))
    return false;
  return HeightStepAllowed(a.y, b.y, maxClimb, maxDrop);
}

// Greedy shortening: from point j it tries the farthest later point first and works back towards
// j, then moves j on. After a cut it starts again from the first point. Each cut removes at least
// one point, so the loop ends; an empty route is left alone.
void CPathRoute::Straighten() {
  int32_t j = 0;
  int32_t i = pointCount - 1;
  while (j < pointCount - 1) {
    if (j < i && i - j > 1 && IsShortcutClear(j, i)) {
      // The two ranges may overlap, hence memmove. With 6 points and a clear line from 0 to 4,
      // points 4 and 5 move to 1 and 2, and the count drops by 3 to 3.
      std::memmove(&points[j + 1], &points[i], sizeof(ZVector) * size_t(pointCount - i));
      pointCount -= i - j - 1;
      j = 0;
      i = pointCount - 1;
      continue;
    }
    --i;
    if (i <= j) {
      ++j;
      i = pointCount - 1;
    }
  }
}

// ---- CPathFindingGridNodes: building -----------------------------------------------

CPathFindingGridNodes::CPathFindingGridNodes(CMemAllocate* arena) : chunks(arena == nullptr), arena_(arena) {
  // Allocated once and reused by FindPathAcrossChunks for the first and last legs of a joined
  // route.
  scratch[0] = new CPathRoute;
  scratch[1] = new CPathRoute;
}

CPathFindingGridNodes::~CPathFindingGridNodes() {
  delete[] storedRoutes;
  delete scratch[0];
  delete scratch[1];
  if (arena_ == nullptr) {
    // A built grid owns its route tables; a loaded one keeps them in the arena.
    for (PathGridChunk* c = chunks.GetFirst(); c != nullptr; c = chunks.GetNext()) {
      if (c->routes == nullptr) continue;
      for (int32_t k = 0; k < chunkCount; ++k) delete c->routes[k];
      delete[] c->routes;
    }
  }
  // This has its own flag instead of testing arena_, because BuildChunk puts a heap array in place
  // even in a grid that has an arena.
  if (!nodesInArena_) delete[] nodes;
}

// The walk stops at a null link and also on coming back to the head. Without the second test, an
// unknown id would go round a circular list for ever.
PathGridChunk* CPathFindingGridNodes::ChunkById(int32_t id) {
  for (auto* n = chunks.head; n != nullptr; n = n->next) {
    if (n->id == id) return n->item;
    if (n->next == chunks.head) break;
  }
  return nullptr;
}

// Casts one ray down through the middle of each cell and makes a node of each hit, up to ten, so
// stacked floors give several nodes in one cell. A null `out` just counts. Hits past the capacity
// are still counted, which lets the caller compare the result with what it expected.
int32_t CPathFindingGridNodes::sample(const PathGridChunk& c, int32_t id, PathGridNode* out, int32_t capacity) {
  int32_t found = 0;
  for (int32_t r = 0; r < c.countZ; ++r) {
    for (int32_t col = 0; col < c.countX; ++col) {
      // Cell centres: a box 100 wide around x = 0 with 4 columns has cells of 25, and column 0 is
      // sampled at -50 + 12.5 = -37.5.
      const float x = c.centre.x - c.sizeX / 2.0f + (float(col) + 0.5f) * c.cellX;
      const float z = c.centre.z - c.sizeZ / 2.0f + (float(r) + 0.5f) * c.cellZ;
      // Starts 5 above the top of the box and is 5 longer than its height, so it ends exactly at
      // the bottom face.
      WorldRay ray{{x, c.centre.y + c.sizeY / 2.0f + 5.0f, z, 1.0f}, {0.0f, -(c.sizeY + 5.0f), 0.0f, 1.0f}};
      WorldHit hits[10];
      const int32_t n = RayCastWorld(&ray, 0xFFFFFFFFu, 0, 10, hits, nullptr);
      for (int32_t h = 0; h < n; ++h, ++found) {
        if (out == nullptr || found >= capacity) continue;
        PathGridNode& node = out[found];
        std::memset(&node, 0, sizeof node);
        // The final place in the grown array, which holds only while nodeCount has not yet been
        // raised for this chunk.
        node.index = nodeCount + found;
        node.position = hits[h].contact.point;
        node.position.w = 1.0f;
        node.chunk = id;
        // Marks the outer ring of cells. tryLink lets only such nodes reach further to join
        // another chunk.
        node.border = (r == 0 || r == c.countZ - 1 || col == 0 || col == c.countX - 1) ? 1 : 0;
        node.parent = node.next = -1;
        for (int32_t& m : node.neighbours) m = -1;
      }
    }
  }
  return found;
}

// Samples twice, first to count and then to fill a larger array. The grid's nodes and counts are
// replaced only after the last step that can fail, so a refused box leaves them as they were.
int32_t CPathFindingGridNodes::BuildChunk(const ZVector& centre, float sizeX, float sizeY, float sizeZ,
                                          int32_t countX, int32_t countZ) {
  // The sizes are tested as !(size > 0) so that a NaN is refused too.
  if (countX <= 0 || countZ <= 0 || !(sizeX > 0.0f) || !(sizeY > 0.0f) || !(sizeZ > 0.0f)) {
    zkPrintf("*** ERROR *** Invalid box dimensions\n");
    return 0;
  }
  PathGridChunk c;
  c.centre = c.centre2 = ZVector{centre.x, centre.y, centre.z, 1.0f};
  c.sizeX = sizeX, c.sizeY = sizeY, c.sizeZ = sizeZ;
  c.halfX = sizeX / 2.0f, c.halfY = sizeY / 2.0f, c.halfZ = sizeZ / 2.0f;
  c.cellX = sizeX / float(countX), c.cellZ = sizeZ / float(countZ);
  c.halfCellX = c.cellX / 2.0f, c.halfCellZ = c.cellZ / 2.0f;
  c.countX = countX, c.countZ = countZ;
  c.boxMin = ZVector{centre.x - c.halfX, centre.y - c.halfY, centre.z - c.halfZ, 1.0f};
  c.boxMax = ZVector{centre.x + c.halfX, centre.y + c.halfY, centre.z + c.halfZ, 1.0f};

  const int32_t hits = sample(c, chunks.nextId, nullptr, 0);
  if (hits == 0) {
    zkPrintf("*** ERROR *** No nodes found in chunk\n");
    return 0;
  }
  // The sample buffer holds a fixed number of nodes: a chunk with more is
  // refused whole rather than cut short or written past.
  if (hits > kMaxChunkNodes) {
    zkPrintf("*** ERROR *** Too many nodes in chunk (%d, at most %d)\n", hits, kMaxChunkNodes);
    return 0;
  }
  auto* grown = new (std::nothrow) PathGridNode[size_t(nodeCount) + size_t(hits)];
  if (grown == nullptr) return 0;
  if (nodeCount > 0) std::memcpy(grown, nodes, sizeof(PathGridNode) * size_t(nodeCount));
  const int32_t id = chunks.nextId;
  // The nodes are already stamped with the id the list should give next. A second pass with
  // another count, or a different id from Add, abandons the box.
  if (sample(c, id, grown + nodeCount, hits) != hits) {
    delete[] grown;
    return 0;
  }
  auto* chunk = new PathGridChunk(c);
  if (chunks.Add(chunk) != id) {
    delete chunk;
    delete[] grown;
    return 0;
  }
  if (!nodesInArena_) delete[] nodes;
  nodes = grown;
  nodesInArena_ = false;
  nodeCount += hits;
  // Used as one past the highest id: tables indexed by chunk id are made this long.
  chunkCount = chunks.nextId;
  return 1;
}

// Takes zeroed nodes from the arena for a grid that has one. The old array is released only after
// the arena has delivered, so a failure changes nothing. A count of 0 succeeds even with a null
// pointer.
bool CPathFindingGridNodes::AllocateNodes(int32_t count) {
  if (arena_ == nullptr || count < 0) return false;
  void* p = arena_->Take(uint32_t(sizeof(PathGridNode)) * uint32_t(count));
  if (p == nullptr && count > 0) return false;
  if (!nodesInArena_) delete[] nodes;
  nodes = static_cast<PathGridNode*>(p);
  if (count > 0) std::memset(nodes, 0, sizeof(PathGridNode) * size_t(count));
  nodesInArena_ = true;
  nodeCount = count;
  return true;
}

bool CPathFindingGridNodes::IsLinkClear(const PathGridNode& a, const PathGridNode& b, float climb,
                                        float drop) const {
  if (!HeightStepAllowed(a.position.y, b.position.y, climb, drop)) return false;
  // The ray is level, 10 above the higher node: for heights 100 and 120 it runs at 130, so it does
  // not strike the ground of the step itself.
  const float y = std::max(a.position.y, b.position.y) + 10.0f;
  return !SegmentBlocked(ZVector{a.position.x, y, a.position.z, 1.0f},
                         ZVector{b.position.x - a.position.x, 0.0f, b.position.z - a.position.z, 1.0f});
}

void CPathFindingGridNodes::tryLink(int32_t ia, int32_t ib, int32_t d, PathGridChunk* const* byId) {
  const PathGridNode& a = nodes[ia];
  const PathGridNode& b = nodes[ib];
  const PathGridChunk* ca = byId[a.chunk];
  const PathGridChunk* cb = byId[b.chunk];
  const float dx = float(kPathDirections[d][0]) * ca->cellX;
  const float dz = float(kPathDirections[d][1]) * ca->cellZ;
  const float ex = a.position.x + dx - b.position.x;
  const float ez = a.position.z + dz - b.position.z;
  const float s = ex * ex + ez * ez;
  // s is the squared distance on the ground between b and the spot one cell from a in direction d,
  // so b may miss it by 5. With cells of 50 and d = 3, a at x = 0 expects 50, and a node at 53
  // gives s = 9. A pair failing on height alone gets no link further down either, since
  // IsLinkClear repeats that test.
  if (!(s <= 25.0f && HeightStepAllowed(a.position.y, b.position.y, maxClimb, maxDrop))) {
    // Only a link between the edges of two chunks may reach further.
    if (!a.border || !b.border || a.chunk == b.chunk) return;
    const float ma = std::max(ca->cellX, ca->cellZ), mb = std::max(cb->cellX, cb->cellZ);
    // Both cells being 50 gives 400 > s, a miss of less than 20 units.
    if (!(4.0f * (ma + mb) > s)) return;
    ZVector ab{b.position.x - a.position.x, b.position.y - a.position.y, b.position.z - a.position.z, 0.0f};
    const float abLength = std::sqrt(ab.x * ab.x + ab.y * ab.y + ab.z * ab.z);
    const float dLength = std::sqrt(dx * dx + dz * dz);
    if (abLength <= 0.0f || dLength <= 0.0f) return;
    // The cosine between the real offset and direction d must exceed 0.65, an angle of about 49
    // degrees. The offset's length includes height, so a steep pair scores lower.
    if (!((ab.x * dx + ab.z * dz) / (abLength * dLength) > 0.65f)) return;
  }
  // There is one slot per direction. BuildLinks tries b in rising order, so of several that pass,
  // the last one stays.
  if (IsLinkClear(a, b, maxClimb, maxDrop)) nodes[ia].neighbours[d] = ib;
}

// Tries each ordered pair of nodes in eight directions, so the work grows with the square of the
// node count. Links are one-way: a drop may be allowed where the climb back is not.
void CPathFindingGridNodes::BuildLinks() {
  for (int32_t i = 0; i < nodeCount; ++i) nodes[i].index = i;
  std::vector<PathGridChunk*> byId(size_t(chunkCount > 0 ? chunkCount : 0), nullptr);
  for (auto* n = chunks.head; n != nullptr; n = n->next) {
    if (n->id >= 0 && n->id < chunkCount) byId[size_t(n->id)] = n->item;
    n->item->centreNode = FindNearestNode(n->item->centre);
    if (n->next == chunks.head) break;
  }
  for (int32_t i = 0; i < nodeCount; ++i)
    for (int32_t& m : nodes[i].neighbours) m = -1;
  for (int32_t a = 0; a < nodeCount; ++a) {
    if (nodes[a].chunk < 0 || nodes[a].chunk >= chunkCount || byId[size_t(nodes[a].chunk)] == nullptr) continue;
    for (int32_t b = 0; b < nodeCount; ++b) {
      if (a == b || nodes[b].chunk < 0 || nodes[b].chunk >= chunkCount || byId[size_t(nodes[b].chunk)] == nullptr)
        continue;
      for (int32_t d = 0; d < 8; ++d) tryLink(a, b, d, byId.data());
    }
  }
  for (int32_t i = 0; i < nodeCount; ++i) {
    nodes[i].neighbourCount = 0;
    for (int32_t m : nodes[i].neighbours) nodes[i].neighbourCount += m != -1;
    nodes[i].stepCost = 1.0f;
  }
  // The routes between the chunks' centre nodes, found once.
  for (int32_t ida = 0; ida < chunkCount; ++ida) {
    PathGridChunk* a = byId[size_t(ida)];
    if (a == nullptr) continue;
    if (a->routes != nullptr) {
      for (int32_t k = 0; k < chunkCount; ++k) delete a->routes[k];
      delete[] a->routes;
    }
    // The trailing () makes the entries null, and a null entry later means that no route joins the
    // two chunks.
    a->routes = new CPathRoute*[size_t(chunkCount)]();
    for (int32_t idb = 0; idb < chunkCount; ++idb) {
      PathGridChunk* b = byId[size_t(idb)];
      if (b == nullptr || b == a || a->centreNode < 0 || b->centreNode < 0) continue;
      // A route of its own, with the default height limits.
      auto* r = new CPathRoute;
      r->start = nodes[a->centreNode].position;
      r->goal = nodes[b->centreNode].position;
      // Links were made with the grid's limits, so they are checked again here against those of
      // the route.
      if (FindPath(r, 1)) {
        r->Straighten();
        a->routes[idb] = r;
      } else {
        delete r;
      }
    }
  }
  loaded = 1;
}

// ---- Queries -------------------------------------------------------------------------

int32_t CPathFindingGridNodes::FindChunkContaining(const ZVector& p) {
  for (auto* n = chunks.head; n != nullptr; n = n->next) {
    const PathGridChunk* c = n->item;
    // Faces count as inside, so a point on a face shared by two boxes belongs to whichever comes
    // first in the list.
    if (p.x >= c->boxMin.x && p.x <= c->boxMax.x && p.y >= c->boxMin.y && p.y <= c->boxMax.y &&
        p.z >= c->boxMin.z && p.z <= c->boxMax.z)
      return n->id;
    if (n->next == chunks.head) break;
  }
  return -1;
}

// Compares height as well as ground distance. Ties go to the lower index, and an empty grid gives
// -1.
int32_t CPathFindingGridNodes::FindNearestNode(const ZVector& p) const {
  int32_t best = -1;
  float bestDistance = 0.0f;
  for (int32_t i = 0; i < nodeCount; ++i) {
    const float d = DistanceSquared(nodes[i].position, p);
    if (best < 0 || d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

// ---- Search ---------------------------------------------------------------------------

namespace {
int32_t sSearchSteps = 0;
}

// Wipes what the last search left in the nodes and snaps both ends to their nearest nodes. endFlag
// is 1 for the start and 2 for the goal; if they are the same node, 2 remains.
void CPathFindingGridNodes::resetSearch(CPathRoute* route, int32_t check) {
  for (int32_t i = 0; i < nodeCount; ++i) {
    PathGridNode& n = nodes[i];
    n.listState = n.endFlag = 0;
    n.g = n.h = n.f = 0.0f;
    n.parent = n.next = -1;
  }
  openHead = closedHead = -1;
  openCount = closedCount = 0;
  sSearchSteps = 0;
  checkLinks = check;
  currentRoute = route;
  startNode = FindNearestNode(route->start);
  goalNode = FindNearestNode(route->goal);
  if (startNode >= 0) nodes[startNode].endFlag = 1;
  if (goalNode >= 0) nodes[goalNode].endFlag = 2;
}

void CPathFindingGridNodes::close(int32_t n) {
  if (nodes[n].listState == 1) {
    // `at` points at the link that leads to the node, so the head and the middle of the list are
    // unlinked the same way. This must come before the push below, because both lists use the same
    // `next` field.
    for (int32_t* at = &openHead; *at != -1; at = &nodes[*at].next) {
      if (*at != n) continue;
      *at = nodes[n].next;
      --openCount;
      break;
    }
  }
  nodes[n].listState = 2;
  nodes[n].next = closedHead;
  closedHead = n;
  ++closedCount;
}

void CPathFindingGridNodes::expand(int32_t n, bool chunkRestriction) {
  // With step costs of 1 the cost so far counts the nodes of the path.
  float chain = 0.0f;
  // The sum includes n itself: from the start node, whose step cost is 1, a neighbour gets g = 1 +
  // 1 = 2.
  for (int32_t p = n; p != -1; p = nodes[p].parent) chain += nodes[p].stepCost;
  const ZVector& goal = nodes[goalNode].position;
  for (int32_t m : nodes[n].neighbours) {
    if (m < 0 || m >= nodeCount) continue;
    PathGridNode& node = nodes[m];
    if (node.listState == 2) continue;
    const float g = node.stepCost + chain;
    // The squared distance is scaled, so 100 units give 1 and 300 give 9. It can outweigh the
    // steps really left, which favours heading for the goal over a guarantee of the fewest nodes.
    const float h = DistanceSquared(node.position, goal) * 0.0001f;
    const float f = g + h;
    const auto clear = [&] {
      return !checkLinks || IsLinkClear(nodes[n], node, currentRoute->maxClimb, currentRoute->maxDrop);
    };
    if (node.listState == 1) {
      // A node already open gets a new parent when this way is cheaper. The chunk test is not
      // needed here, as it was passed when the node was opened.
      if (f < node.f && clear()) node.g = g, node.h = h, node.f = f, node.parent = n;
      continue;
    }
    if (chunkRestriction && node.chunk != nodes[n].chunk) continue;
    if (!clear()) continue;
    node.g = g, node.h = h, node.f = f, node.parent = n;
    node.listState = 1;
    node.next = openHead;
    openHead = m;
    ++openCount;
  }
}

int32_t CPathFindingGridNodes::pickNext() const {
  int32_t best = -1;
  for (int32_t at = openHead; at != -1; at = nodes[at].next) {
    // An open goal wins whatever its cost. Otherwise the lowest f is taken, and a tie goes to the
    // node opened most recently, which is nearer the head.
    if (nodes[at].endFlag == 2) return at;
    if (best < 0 || nodes[at].f < nodes[best].f) best = at;
  }
  return best;
}

// Parents lead from the goal back to the start, so the chain is counted first and the points are
// then filled in from the end.
bool CPathFindingGridNodes::buildRoute(int32_t goal) {
  int32_t count = 0;
  for (int32_t p = goal; p != -1; p = nodes[p].parent) {
    // A node path longer than the route can hold fails rather than being cut.
    if (++count > currentRoute->capacity || count > CPathRoute::kCapacity) return false;
  }
  int32_t at = count;
  for (int32_t p = goal; p != -1; p = nodes[p].parent) currentRoute->points[--at] = nodes[p].position;
  currentRoute->pointCount = count;
  return true;
}

int32_t CPathFindingGridNodes::search(int32_t n, bool chunkRestriction) {
  for (;;) {
    // Counted before the work, so at most kMaxSteps - 1 nodes are expanded before the search gives
    // up.
    if (++sSearchSteps >= kMaxSteps) return 0;
    close(n);
    expand(n, chunkRestriction);
    const int32_t next = pickNext();
    if (next < 0) return 0;
    if (nodes[next].endFlag == 2) return buildRoute(next) ? 1 : 0;
    n = next;
  }
}

namespace {
namespace routegrid {
void TwoPointRoute(CPathRoute* route) {
  route->points[0] = route->start;
  route->points[1] = route->goal;
  route->pointCount = 2;
}
}  // namespace routegrid
using namespace routegrid;
}  // namespace

int32_t CPathFindingGridNodes::startSearch(bool chunkRestriction) {
  // Both ends share their nearest node, so the route is just the two exact positions.
  if (startNode == goalNode) {
    TwoPointRoute(currentRoute);
    return 1;
  }
  PathGridNode& s = nodes[startNode];
  s.g = 0.0f;
  s.h = DistanceSquared(s.position, nodes[goalNode].position) * 0.0001f;
  s.f = s.g + s.h;
  // The start goes through the open list like other nodes, so that the first close() finds it
  // there and openCount stays right.
  s.listState = 1;
  s.next = openHead;
  openHead = startNode;
  ++openCount;
  return search(startNode, chunkRestriction);
}

int32_t CPathFindingGridNodes::FindPath(CPathRoute* route, int32_t check) {
  resetSearch(route, check);
  if (startNode < 0 || goalNode < 0) return 0;
  return startSearch(false);
}

int32_t CPathFindingGridNodes::FindPathInChunk(CPathRoute* route, int32_t check) {
  resetSearch(route, check);
  // The nodes' chunks are compared, not the boxes around the points, since the nearest node may
  // belong to a neighbouring box.
  if (startNode < 0 || goalNode < 0 || nodes[startNode].chunk != nodes[goalNode].chunk) return 0;
  return startSearch(true);
}

// Joins three legs: start to the centre node of its chunk, the stored route between the centres,
// and the other centre node to the goal. Only the end legs are searched for, each within one
// chunk.
int32_t CPathFindingGridNodes::FindPathAcrossChunks(CPathRoute* route, int32_t check) {
  const int32_t from = FindChunkContaining(route->start);
  const int32_t to = FindChunkContaining(route->goal);
  if (from < 0 || to < 0) return 0;
  if (from == to) return FindPathInChunk(route, check);
  PathGridChunk* a = ChunkById(from);
  PathGridChunk* b = ChunkById(to);
  if (a == nullptr || b == nullptr || a->routes == nullptr || to >= chunkCount) return 0;
  const CPathRoute* stored = a->routes[to];
  if (stored == nullptr) return 0;
  if (a->centreNode < 0 || a->centreNode >= nodeCount || b->centreNode < 0 || b->centreNode >= nodeCount) return 0;
  CPathRoute* first = scratch[0];
  CPathRoute* last = scratch[1];
  // The end searches keep the caller's height limits.
  for (CPathRoute* s : {first, last}) s->maxClimb = route->maxClimb, s->maxDrop = route->maxDrop;
  first->start = route->start;
  first->goal = nodes[a->centreNode].position;
  if (!FindPathInChunk(first, check)) first->pointCount = 0;
  last->start = nodes[b->centreNode].position;
  last->goal = route->goal;
  if (!FindPathInChunk(last, check)) last->pointCount = 0;
  // Where legs meet, the centre node's position is in both, so 5 + 8 + 4 gives 17 points with two
  // repeated. The total is checked before anything is copied, leaving the caller's points
  // untouched on refusal.
  const int32_t total = first->pointCount + stored->pointCount + last->pointCount;
  if (route->capacity < total || total > CPathRoute::kCapacity) return 0;
  int32_t at = 0;
  for (const CPathRoute* part : {static_cast<const CPathRoute*>(first), stored, static_cast<const CPathRoute*>(last)})
    for (int32_t i = 0; i < part->pointCount; ++i) route->points[at++] = part->points[i];
  route->pointCount = at;
  return 1;
}

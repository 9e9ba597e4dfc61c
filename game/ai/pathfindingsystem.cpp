/*
 * Answers route queries over a grid of nodes grouped in chunks, and converts that grid to and from
 * a binary image. A grid is either built with BuildChunk and BuildLinks or loaded by
 * ReadRouteData, which hands the file's bytes to LoadRouteImage; queries are refused until the
 * grid is marked loaded. A query passes preQuery, runs one of the grid's searches and ends in
 * finish, which adds the exact end points. It also sets busy, which Update clears, so with bit 0
 * of flags set there is one search between updates. Writer and reader share fixed byte offsets and
 * must be changed together.
 */
#include "game/ai/pathfindingsystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "game/shell/util.h"

char CPathFindingSystem::routeDataFolder[257] = "";

namespace {
// The route system's own helpers, in a namespace of their own so that they
// are not mistaken for other files' helpers of the same name.
namespace routegrid {

// ---- Little-endian words ---------------------------------------------------------------

uint32_t GetU32(const uint8_t* p) {
  // Each byte is widened before its shift: p[3] << 24 on a plain int could run into the sign bit.
  // Putting the word together byte by byte also works at odd addresses and on a machine of either
  // byte order.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int32_t GetI32(const uint8_t* p) { return int32_t(GetU32(p)); }
float GetF32(const uint8_t* p) {
  const uint32_t u = GetU32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
ZVector GetVector(const uint8_t* p) { return ZVector{GetF32(p), GetF32(p + 4), GetF32(p + 8), GetF32(p + 12)}; }

void PutU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}
void PutI32(uint8_t* p, int32_t v) { PutU32(p, uint32_t(v)); }
void PutF32(uint8_t* p, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  PutU32(p, u);
}
void PutVector(uint8_t* p, const ZVector& v) {
  PutF32(p, v.x), PutF32(p + 4, v.y), PutF32(p + 8, v.z), PutF32(p + 12, v.w);
}

// The node record: the search scratch (list state, end flag, g, h, f,
// parent, list link) is written as zero; it is cleared before every search.
void PackNode(const PathGridNode& n, uint8_t* out) {
  std::memset(out, 0, kRouteFileNodeSize);
  PutI32(out, n.index);
  PutVector(out + 4, n.position);
  PutI32(out + 20, n.chunk);
  PutI32(out + 32, n.border);
  PutF32(out + 48, n.stepCost);
  PutI32(out + 56, n.neighbourCount);
  for (int32_t d = 0; d < 8; ++d) PutI32(out + 60 + 4 * d, n.neighbours[d]);
}

void UnpackNode(const uint8_t* in, PathGridNode* n) {
  std::memset(n, 0, sizeof *n);
  n->index = GetI32(in);
  n->position = GetVector(in + 4);
  n->chunk = GetI32(in + 20);
  n->border = GetI32(in + 32);
  n->stepCost = GetF32(in + 48);
  n->parent = n->next = -1;
  n->neighbourCount = GetI32(in + 56);
  for (int32_t d = 0; d < 8; ++d) n->neighbours[d] = GetI32(in + 60 + 4 * d);
}

// Rounds up to a multiple of 16: 1 gives 16, 16 stays 16, 17 gives 32.
constexpr uint32_t Round16(uint64_t n) { return uint32_t((n + 15) & ~uint64_t(15)); }

}  // namespace routegrid
using namespace routegrid;
}  // namespace

// ---- Chunk records -------------------------------------------------------------------

void PackChunk(const PathGridChunk& c, uint8_t out[kRouteFileChunkSize]) {
  std::memset(out, 0, kRouteFileChunkSize);
  PutVector(out, c.centre);
  PutI32(out + 16, c.centreNode);
  PutVector(out + 20, c.centre2);
  const float sizes[10] = {c.sizeX, c.sizeY, c.sizeZ, c.halfX, c.halfY, c.halfZ, c.cellX, c.cellZ, c.halfCellX, c.halfCellZ};
  for (int32_t i = 0; i < 10; ++i) PutF32(out + 36 + 4 * i, sizes[i]);
  PutI32(out + 76, c.countX);
  PutI32(out + 80, c.countZ);
  PutVector(out + 84, c.boxMin);
  PutVector(out + 100, c.boxMax);
}

void UnpackChunk(const uint8_t in[kRouteFileChunkSize], PathGridChunk* c) {
  c->centre = GetVector(in);
  c->centreNode = GetI32(in + 16);
  // The record holds no routes; LoadRouteImage attaches the table once it has reached the route
  // section.
  c->routes = nullptr;
  c->centre2 = GetVector(in + 20);
  float* sizes[10] = {&c->sizeX, &c->sizeY, &c->sizeZ, &c->halfX, &c->halfY, &c->halfZ, &c->cellX, &c->cellZ, &c->halfCellX, &c->halfCellZ};
  for (int32_t i = 0; i < 10; ++i) *sizes[i] = GetF32(in + 36 + 4 * i);
  c->countX = GetI32(in + 76);
  c->countZ = GetI32(in + 80);
  c->boxMin = GetVector(in + 84);
  c->boxMax = GetVector(in + 100);
}

// Checks an image without changing it, so that LoadRouteImage can copy from it without range
// checks of its own. Sizes come first, since the records may only be read once they are known to
// lie inside the data. On success layout is filled in, on failure why gets the reason.
bool CheckRouteData(const uint8_t* data, size_t size, RouteDataLayout* layout, const char** why) {
  const char* dummy = nullptr;
  const char*& reason = why != nullptr ? *why : dummy;
  if (data == nullptr || size < kRouteFileHeaderSize) {
    reason = "shorter than its header";
    return false;
  }
  RouteDataLayout l;
  l.nodeCount = GetI32(data);
  l.chunkCount = GetI32(data + 4);
  l.maxClimb = GetF32(data + 8);
  l.maxDrop = GetF32(data + 12);
  if (l.nodeCount < 0 || l.chunkCount < 0) {
    reason = "negative counts";
    return false;
  }
  // Counts of up to 2^31 times a record size would overflow 32 bits, so the offsets are 64-bit.
  const uint64_t n = uint64_t(l.nodeCount), k = uint64_t(l.chunkCount);
  uint64_t at = kRouteFileHeaderSize + n * kRouteFileNodeSize + k * kRouteFileChunkSize;
  // Each chunk has at least a table of one 4-byte count per chunk: 3 chunks need 36 bytes even
  // with no routes. Testing this first also bounds the loops below by the file's size.
  if (at + k * k * 4 > size) {
    reason = "counts larger than the file";
    return false;
  }
  for (uint64_t c = 0; c < k; ++c) {
    // The test above allowed for no points; the ones passed so far may have used up that room.
    if (at + k * 4 > size) {
      reason = "route counts beyond the end of the file";
      return false;
    }
    const uint8_t* counts = data + at;
    at += k * 4;
    for (uint64_t j = 0; j < k; ++j) {
      const int32_t points = GetI32(counts + 4 * j);
      // A route's capacity is the limit, because LoadRouteImage copies this many points without
      // checking again.
      if (points < 0 || points > CPathRoute::kCapacity) {
        reason = "a route longer than 50 points";
        return false;
      }
      if (points > 0) ++l.routeCount;
      at += uint64_t(points) * kRouteFilePointSize;
      if (at > size) {
        reason = "route points beyond the end of the file";
        return false;
      }
    }
  }
  if (at != size) {
    reason = "bytes after the last route";
    return false;
  }
  const uint8_t* nodes = data + kRouteFileHeaderSize;
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t* rec = nodes + i * kRouteFileNodeSize;
    const int32_t chunk = GetI32(rec + 20);
    if (chunk < 0 || uint64_t(chunk) >= k) {
      reason = "a node of no chunk";
      return false;
    }
    for (int32_t d = 0; d < 8; ++d) {
      const int32_t m = GetI32(rec + 60 + 4 * d);
      if (m < -1 || (m >= 0 && uint64_t(m) >= n)) {
        reason = "a link to a node outside the file";
        return false;
      }
    }
  }
  const uint8_t* chunks = nodes + n * kRouteFileNodeSize;
  for (uint64_t c = 0; c < k; ++c) {
    const int32_t centre = GetI32(chunks + c * kRouteFileChunkSize + 16);
    if (centre < 0 || uint64_t(centre) >= n) {
      reason = "a chunk centre outside the nodes";
      return false;
    }
  }
  if (layout != nullptr) *layout = l;
  return true;
}

// ---- The system -------------------------------------------------------------------------

CPathFindingSystem::CPathFindingSystem(int32_t f) : flags(f) {}

// The grid goes before the arena it may have been constructed on.
CPathFindingSystem::~CPathFindingSystem() {
  delete grid;
  delete arena;
}

int32_t CPathFindingSystem::BuildChunk(const ZVector& centre, float sizeX, float sizeY, float sizeZ, int32_t countX,
                                       int32_t countZ) {
  if (grid == nullptr) grid = new CPathFindingGridNodes(nullptr);
  if (grid == nullptr) return 0;
  return grid->BuildChunk(centre, sizeX, sizeY, sizeZ, countX, countZ);
}

void CPathFindingSystem::BuildLinks() {
  if (grid != nullptr) grid->BuildLinks();
}

// Returns a refusal code of 0 or more, or -1 to let the search go on; the callers rely on the
// codes not being negative. The busy refusal applies only when bit 0 of flags is set.
int32_t CPathFindingSystem::preQuery() const {
  if (grid == nullptr || !grid->loaded) return ROUTE_NO_GRID;
  if ((flags & 1) && busy) return ROUTE_BUSY;
  return -1;
}

int32_t CPathFindingSystem::finish(CPathRoute* route, int32_t found) {
  if (!found) return ROUTE_NONE;
  AddEndPoints(route);
  return ROUTE_FOUND;
}

int32_t CPathFindingSystem::FindRoute(CPathRoute* route, int32_t checkLinks) {
  if (const int32_t r = preQuery(); r >= 0) return r;
  // Set before the result is known, so a search that finds nothing also uses up the turn until the
  // next Update.
  busy = 1;
  return finish(route, grid->FindPath(route, checkLinks));
}

int32_t CPathFindingSystem::FindRouteInChunk(CPathRoute* route, int32_t checkLinks) {
  if (const int32_t r = preQuery(); r >= 0) return r;
  // Tested before busy is set, so this refusal does not use up the turn.
  if (grid->FindChunkContaining(route->start) != grid->FindChunkContaining(route->goal)) return ROUTE_DIFFERENT_CHUNKS;
  busy = 1;
  return finish(route, grid->FindPathInChunk(route, checkLinks));
}

int32_t CPathFindingSystem::FindRouteAnywhere(CPathRoute* route, int32_t checkLinks) {
  if (const int32_t r = preQuery(); r >= 0) return r;
  const bool same = grid->FindChunkContaining(route->start) == grid->FindChunkContaining(route->goal);
  busy = 1;
  return finish(route, same ? grid->FindPathInChunk(route, checkLinks) : grid->FindPathAcrossChunks(route, checkLinks));
}

void CPathFindingSystem::Update() {
  if (grid == nullptr || !grid->loaded) return;
  if (draw) grid->DebugDraw();
  busy = 0;
}

void AddEndPoints(CPathRoute* route) {
  // Two places must be left: with a capacity of 50, a route of 48 points grows to 50, while one of
  // 49 has its ends replaced instead.
  const int32_t capacity = std::min(route->capacity, CPathRoute::kCapacity);
  if (route->pointCount > capacity - 2) {
    zkPrintf("*** ERROR *** Path length not long enough to store all points\n");
    // No room for two more: the route still ends exactly where it was asked
    // to, in place of its first and last grid nodes.
    if (route->pointCount >= 2 && route->pointCount <= capacity) {
      route->points[0] = route->start;
      route->points[route->pointCount - 1] = route->goal;
    }
    return;
  }
  const auto same = [](const ZVector& a, const ZVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  // A route that already runs straight from start to goal would otherwise gain both a second time.
  if (route->pointCount >= 2 && same(route->points[0], route->start) && same(route->points[1], route->goal)) return;
  std::memmove(&route->points[1], &route->points[0], sizeof(ZVector) * size_t(route->pointCount));
  route->points[0] = route->start;
  // pointCount is still the old count: 3 grid nodes now lie at 1 to 3, the goal goes to 4 and the
  // count becomes 5. An empty route becomes start and goal.
  route->points[route->pointCount + 1] = route->goal;
  route->pointCount += 2;
}

// ---- The route data file ------------------------------------------------------------------

bool CPathFindingSystem::WriteRouteData(const char* name) {
  if (grid == nullptr || name == nullptr) return false;
  char path[600];
  const char* folder = routeDataFolder[0] != 0 ? routeDataFolder : zProgramFolder;
  const size_t length = std::strlen(folder);
  const char* slash = length > 0 && folder[length - 1] != '/' ? "/" : "";
  // A path too long for the buffer is refused, since the cut one would name another file.
  if (std::snprintf(path, sizeof path, "%s%s%s.air", folder, slash, name) >= int(sizeof path)) return false;

  CPathFindingGridNodes& g = *grid;
  std::vector<PathGridChunk*> byId(size_t(g.chunkCount > 0 ? g.chunkCount : 0), nullptr);
  std::vector<PathGridChunk*> inOrder;
  for (auto* n = g.chunks.head; n != nullptr; n = n->next) {
    inOrder.push_back(n->item);
    if (n->id >= 0 && n->id < g.chunkCount) byId[size_t(n->id)] = n->item;
    // The list is a ring, so the walk ends when the next entry is the head again; the null test
    // serves an empty list.
    if (n->next == g.chunks.head) break;
  }
  const int32_t k = int32_t(inOrder.size());
  std::vector<uint8_t> bytes(kRouteFileHeaderSize + size_t(g.nodeCount) * kRouteFileNodeSize +
                             size_t(k) * kRouteFileChunkSize);
  PutI32(bytes.data(), g.nodeCount);
  PutI32(bytes.data() + 4, k);
  PutF32(bytes.data() + 8, g.maxClimb);
  PutF32(bytes.data() + 12, g.maxDrop);
  // This pointer holds only until the vector is resized, so the nodes and chunks are written
  // through it before the first route is appended.
  uint8_t* at = bytes.data() + kRouteFileHeaderSize;
  for (int32_t i = 0; i < g.nodeCount; ++i, at += kRouteFileNodeSize) PackNode(g.nodes[i], at);
  for (PathGridChunk* c : inOrder) {
    PackChunk(*c, at);
    at += kRouteFileChunkSize;
  }
  // The routes are written by the chunks' ids, which are their places in the
  // file when it is read again.
  for (PathGridChunk* c : inOrder) {
    // Kept as an offset, because each resize for a point may move the bytes.
    const size_t countsAt = bytes.size();
    bytes.resize(countsAt + size_t(k) * 4, 0);
    for (int32_t j = 0; j < k; ++j) {
      // A missing table or route is written as a count of 0, which is read back as null.
      const CPathRoute* r = c->routes != nullptr && j < g.chunkCount ? c->routes[j] : nullptr;
      const int32_t points = r != nullptr ? std::min(r->pointCount, CPathRoute::kCapacity) : 0;
      PutI32(bytes.data() + countsAt + 4 * size_t(j), points);
      for (int32_t p = 0; p < points; ++p) {
        bytes.resize(bytes.size() + kRouteFilePointSize);
        PutVector(bytes.data() + bytes.size() - kRouteFilePointSize, r->points[p]);
      }
    }
  }
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) {
    zkPrintf("CPathFindingSystem::WriteRouteData: *** ERROR *** Could not create '%s'\n", path);
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close comes first so that it happens after a failed write too; it can itself fail, when
  // buffered bytes are written out only then.
  if (std::fclose(f) != 0 || !ok) {
    zkPrintf("CPathFindingSystem::WriteRouteData: *** ERROR *** Could not write '%s'\n", path);
    return false;
  }
  nodeCount = g.nodeCount;
  chunkCount = k;
  maxClimb = g.maxClimb;
  maxDrop = g.maxDrop;
  return true;
}

// Does nothing unless loadRequested is set. A successful load clears it and a refused one leaves
// it set, so the file can be tried again.
bool CPathFindingSystem::ReadRouteData(const char* name) {
  if (!loadRequested || name == nullptr) return false;
  char file[300];
  if (std::snprintf(file, sizeof file, "%s.air", name) >= int(sizeof file)) return false;
  int size = 0;
  void* data = zkLoadFileByName(nullptr, file, nullptr, &size, nullptr, 0);
  if (data == nullptr) return false;
  const bool ok = LoadRouteImage(static_cast<const uint8_t*>(data), size_t(size > 0 ? size : 0), file);
  zkHeapFree(data);
  return ok;
}

// Builds the new grid to one side and swaps it in at the end, so a refused or failed load leaves
// the present grid in use.
bool CPathFindingSystem::LoadRouteImage(const uint8_t* data, size_t size, const char* name) {
  RouteDataLayout l;
  const char* why = nullptr;
  if (!CheckRouteData(data, size, &l, &why)) {
    zkPrintf("CPathFindingSystem::ReadRouteData: *** ERROR *** Route data '%s' refused: %s\n", name ? name : "",
             why);
    return false;
  }
  const uint64_t k = uint64_t(l.chunkCount);
  // The sum has to cover the nodes and both kinds of Take below, with the same rounding. With 3
  // chunks and 8-byte pointers a route table is 24 bytes, taken as 32, so 96 for the three.
  const uint64_t measured = uint64_t(l.nodeCount) * sizeof(PathGridNode) + k * Round16(sizeof(PathGridChunk)) +
                            k * Round16(k * sizeof(CPathRoute*)) + 1600;
  if (measured > 0x7FFFFFFFu) {
    zkPrintf("CPathFindingSystem::ReadRouteData: *** ERROR *** Route data '%s' refused: too large\n", name ? name : "");
    return false;
  }
  auto* newArena = new CMemAllocate;
  if (newArena == nullptr) return false;
  newArena->Allocate(uint32_t(measured));
  auto* newGrid = newArena->block != nullptr ? new CPathFindingGridNodes(newArena) : nullptr;
  CPathRoute* routes = l.routeCount > 0 ? new CPathRoute[size_t(l.routeCount)] : nullptr;
  if (newGrid == nullptr || (l.routeCount > 0 && routes == nullptr) || !newGrid->AllocateNodes(l.nodeCount)) {
    // The routes are not attached to the grid yet, so each piece is freed by itself.
    delete[] routes;
    delete newGrid;
    delete newArena;
    return false;
  }
  const uint8_t* at = data + kRouteFileHeaderSize;
  for (int32_t i = 0; i < l.nodeCount; ++i, at += kRouteFileNodeSize) UnpackNode(at, &newGrid->nodes[i]);
  bool ok = true;
  for (uint64_t c = 0; c < k && ok; ++c, at += kRouteFileChunkSize) {
    void* room = newArena->Take(Round16(sizeof(PathGridChunk)));
    if (room == nullptr) {
      ok = false;
      break;
    }
    auto* chunk = new (room) PathGridChunk;
    UnpackChunk(at, chunk);
    // Chunk i of the file gets id i: the list is new and numbers from 0.
    ok = newGrid->chunks.Add(chunk) == int32_t(c);
  }
  int32_t used = 0;
  // Here at stands on the first table of counts. The ring must be walked in the file's chunk
  // order, or tables and chunks would no longer match.
  for (auto* n = newGrid->chunks.head; ok && n != nullptr; n = n->next) {
    void* table = newArena->Take(Round16(k * sizeof(CPathRoute*)));
    if (table == nullptr && k > 0) {
      ok = false;
      break;
    }
    n->item->routes = static_cast<CPathRoute**>(table);
    const uint8_t* counts = at;
    // counts stays on this chunk's table while at moves on through the points, which follow it
    // directly.
    at += k * 4;
    for (uint64_t j = 0; j < k; ++j) {
      const int32_t points = GetI32(counts + 4 * j);
      if (points == 0) {
        n->item->routes[j] = nullptr;
        continue;
      }
      // used cannot pass the end of routes, because CheckRouteData counted the same non-zero
      // entries to size the array.
      CPathRoute& r = routes[used++];
      for (int32_t p = 0; p < points; ++p, at += kRouteFilePointSize) r.points[p] = GetVector(at);
      r.pointCount = points;
      // The file has no separate start and goal. There is at least one point here, so both ends
      // exist; a route of one point gets it for both.
      r.start = r.points[0];
      r.goal = r.points[points - 1];
      n->item->routes[j] = &r;
    }
    if (n->next == newGrid->chunks.head) break;
  }
  if (!ok) {
    zkPrintf("CPathFindingSystem::ReadRouteData: *** ERROR *** No memory for route data '%s'\n", name ? name : "");
    delete[] routes;
    delete newGrid;
    delete newArena;
    return false;
  }
  newGrid->storedRoutes = routes;
  newGrid->storedRouteCount = l.routeCount;
  newGrid->maxClimb = l.maxClimb;
  newGrid->maxDrop = l.maxDrop;
  newGrid->chunkCount = l.chunkCount;
  newGrid->loaded = 1;
  // A second load replaces the first grid whole.
  delete grid;
  delete arena;
  grid = newGrid;
  arena = newArena;
  nodeCount = l.nodeCount;
  chunkCount = l.chunkCount;
  maxClimb = l.maxClimb;
  maxDrop = l.maxDrop;
  loadRequested = 0;
  return true;
}

// The path-finding grid: the level covered by boxes (chunks), each sampled on
// a horizontal grid by vertical rays into the world; every surface hit is a
// node, linked to up to eight neighbours, and an A* search finds node paths.
// Routes between the chunks' centre nodes are found once when the grid is
// linked, so that a query across chunks only searches near its two ends.
// Main thread only; searches share the nodes' scratch and never overlap.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"
#include "game/shell/CLinkList.h"

class CMemAllocate;

// One sample point. Parent and list link are node indices (-1 none) so that
// the record has the same 28 words in memory as in the route data file.
struct PathGridNode {
  int32_t index;
  ZVector position;
  int32_t chunk;
  int32_t listState;  // 0 none, 1 open, 2 closed
  int32_t endFlag;    // 0, 1 start, 2 goal
  int32_t border;     // 1: its cell lies on the edge of its chunk
  float g, h, f;
  float stepCost;
  int32_t parent;
  int32_t neighbourCount;
  int32_t neighbours[8];  // by direction, -1 for none
  int32_t next;           // open or closed list
  int32_t spare[4];
};
static_assert(sizeof(PathGridNode) == 112);

// Directions of the neighbours in cells: (dx, dz).
extern const int32_t kPathDirections[8][2];

class CPathRoute {
 public:
  static constexpr int32_t kCapacity = 50;
  CPathRoute();
  virtual ~CPathRoute() = default;

  // Removes points that a clear straight line can skip.
  void Straighten();
  // Whether the line between points i and j is free of landscape and props
  // and its height step within this route's limits.
  bool IsShortcutClear(int32_t i, int32_t j) const;
  void DebugDraw() const;

  ZVector start;
  ZVector goal;
  int32_t capacity = kCapacity;
  float maxClimb = 250.0f;
  float maxDrop = 250.0f;
  ZVector points[kCapacity];
  int32_t pointCount = 0;
};

struct PathGridChunk {
  ZVector centre;
  int32_t centreNode = 0;
  CPathRoute** routes = nullptr;  // one per chunk id (null: none); not stored in the file
  ZVector centre2;
  float sizeX = 0, sizeY = 0, sizeZ = 0;
  float halfX = 0, halfY = 0, halfZ = 0;
  float cellX = 0, cellZ = 0;
  float halfCellX = 0, halfCellZ = 0;
  int32_t countX = 0, countZ = 0;
  ZVector boxMin;
  ZVector boxMax;
};

class CPathFindingGridNodes {
 public:
  static constexpr int32_t kMaxChunkNodes = 500;  // hits one chunk may sample
  static constexpr int32_t kMaxSteps = 200;       // a search ends at this step

  // With an arena the nodes, chunks and route tables of a loaded grid live
  // in it (the arena belongs to the caller); without one, a built grid owns them.
  explicit CPathFindingGridNodes(CMemAllocate* arena);
  virtual ~CPathFindingGridNodes();
  CPathFindingGridNodes(const CPathFindingGridNodes&) = delete;
  CPathFindingGridNodes& operator=(const CPathFindingGridNodes&) = delete;

  // Adds a box sampled count x by count z; 1, or 0 after an error message.
  int32_t BuildChunk(const ZVector& centre, float sizeX, float sizeY, float sizeZ, int32_t countX, int32_t countZ);
  // Numbers and links the nodes and finds the routes between chunks.
  void BuildLinks();
  // Takes count zeroed node records from the arena; false when it has no room.
  bool AllocateNodes(int32_t count);

  // Fill the route's points from its start to its goal: 1, or 0 on failure.
  int32_t FindPath(CPathRoute* route, int32_t checkLinks);
  int32_t FindPathInChunk(CPathRoute* route, int32_t checkLinks);
  int32_t FindPathAcrossChunks(CPathRoute* route, int32_t checkLinks);

  // The id of the first chunk whose box holds the point, else -1.
  int32_t FindChunkContaining(const ZVector& point);
  // The node nearest the point (the first of equals), -1 without nodes.
  int32_t FindNearestNode(const ZVector& point) const;
  // Whether a may step to b: height within the limits and no landscape or
  // props in between.
  bool IsLinkClear(const PathGridNode& a, const PathGridNode& b, float climb, float drop) const;
  PathGridChunk* ChunkById(int32_t id);

  void DebugDraw();

  int32_t loaded = 0;
  CLinkList<PathGridChunk> chunks;
  PathGridNode* nodes = nullptr;
  int32_t nodeCount = 0;
  int32_t chunkCount = 0;
  int32_t openHead = -1, closedHead = -1;
  int32_t openCount = 0, closedCount = 0;
  int32_t startNode = -1, goalNode = -1;
  CPathRoute* currentRoute = nullptr;
  int32_t checkLinks = 0;
  CPathRoute* scratch[2] = {nullptr, nullptr};
  float maxDrop = 100.0f;
  float maxClimb = 100.0f;
  CPathRoute* storedRoutes = nullptr;  // read from a route data file, one array
  int32_t storedRouteCount = 0;

 private:
  void resetSearch(CPathRoute* route, int32_t checkLinks);
  int32_t startSearch(bool chunkRestriction);
  int32_t search(int32_t first, bool chunkRestriction);
  void expand(int32_t n, bool chunkRestriction);
  int32_t pickNext() const;
  void close(int32_t n);
  bool buildRoute(int32_t goal);
  void tryLink(int32_t a, int32_t b, int32_t direction, PathGridChunk* const* byId);
  int32_t sample(const PathGridChunk& chunk, int32_t id, PathGridNode* out, int32_t capacity);

  CMemAllocate* arena_ = nullptr;
  bool nodesInArena_ = false;
};

// Developer switches of the grid drawing.
extern int32_t gPathDrawNodes, gPathDrawLinks, gPathDrawClosed, gPathDrawRoutes;

// The route system: the front of the path-finding grid. It owns the grid and
// the arena a loaded grid lives in, answers route queries with result codes
// (at most one a frame when asked to), draws the grid for developers, and
// writes and reads the whole grid with its routes between chunks as a route
// data file "<name>.air". The files are made by the developer tool steps
// (BuildChunk for every box, BuildLinks, WriteRouteData) and read back
// instead of building the grid again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/ai/pathgrid.h"

class CMemAllocate;

// Query results.
enum : int32_t {
  ROUTE_FOUND = 0,
  ROUTE_NONE = 1,
  ROUTE_BUSY = 2,
  ROUTE_DIFFERENT_CHUNKS = 3,
  ROUTE_NO_GRID = 4,
};

// Sizes of the route data file's records.
constexpr size_t kRouteFileHeaderSize = 16;
constexpr size_t kRouteFileNodeSize = 112;
constexpr size_t kRouteFileChunkSize = 128;
constexpr size_t kRouteFilePointSize = 16;

// What a route data image holds, once checked.
struct RouteDataLayout {
  int32_t nodeCount = 0;
  int32_t chunkCount = 0;
  int32_t routeCount = 0;  // routes with points
  float maxClimb = 0.0f;
  float maxDrop = 0.0f;
};
// Whether the bytes are a whole, consistent route data file: counts that fit
// its size exactly, routes of at most 50 points, node and chunk references
// inside the file. On refusal `why` (may be null) names the fault.
bool CheckRouteData(const uint8_t* data, size_t size, RouteDataLayout* layout, const char** why);

// The 128-byte chunk record of the file and the chunk in memory.
void PackChunk(const PathGridChunk& chunk, uint8_t out[kRouteFileChunkSize]);
void UnpackChunk(const uint8_t in[kRouteFileChunkSize], PathGridChunk* chunk);

class CPathFindingSystem {
 public:
  explicit CPathFindingSystem(int32_t flags);
  virtual ~CPathFindingSystem();
  CPathFindingSystem(const CPathFindingSystem&) = delete;
  CPathFindingSystem& operator=(const CPathFindingSystem&) = delete;

  // Tool steps: add a sampled box (1, or 0 after the grid's error message),
  // then link the grid and find the routes between its chunks.
  int32_t BuildChunk(const ZVector& centre, float sizeX, float sizeY, float sizeZ, int32_t countX, int32_t countZ);
  void BuildLinks();

  // The route's start and goal are the caller's; a found route runs from the
  // exact start through the grid's nodes to the exact goal. ROUTE_* codes.
  int32_t FindRoute(CPathRoute* route, int32_t checkLinks);
  int32_t FindRouteInChunk(CPathRoute* route, int32_t checkLinks);
  int32_t FindRouteAnywhere(CPathRoute* route, int32_t checkLinks);

  // Once a frame: draws a loaded grid while `draw` is set and ends the busy frame.
  void Update();

  // "<name>.air" in the route-data folder; false when it could not be written.
  bool WriteRouteData(const char* name);
  // "<name>.air" from the working folder, only while a load is requested;
  // true when the grid was loaded. A missing or malformed file leaves the
  // system as it was, with a log line for a malformed one.
  bool ReadRouteData(const char* name);
  // Reads the file's bytes (ReadRouteData's second half); the name is for the log.
  bool LoadRouteImage(const uint8_t* data, size_t size, const char* name);
  void RequestLoad() { loadRequested = 1; }

  // Where WriteRouteData puts the files: empty means the program folder,
  // where the game reads them.
  static char routeDataFolder[257];

  int32_t nodeCount = 0;
  int32_t chunkCount = 0;
  float maxClimb = 0.0f;
  float maxDrop = 0.0f;
  CPathFindingGridNodes* grid = nullptr;
  int32_t flags = 0;
  int32_t busy = 0;
  int32_t draw = 1;
  int32_t loadRequested = 1;
  CMemAllocate* arena = nullptr;

 private:
  int32_t preQuery() const;
  int32_t finish(CPathRoute* route, int32_t found);
};

// Puts the exact start before a route's points and its goal after them.
void AddEndPoints(CPathRoute* route);

// A route data file (".air"): any bytes. What the reader accepts must pass
// the file check, answer route queries without leaving its nodes, write out
// again and read back.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/kernel/zkernel.h"
#include "game/ai/pathfindingsystem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Runs once per process. Each process gets its own folder, so parallel runs do not overwrite
  // each other's fuzz.air; if none can be made, /tmp is used.
  static bool started = [] {
    zMakeCRCTable();
    char pattern[] = "/tmp/fuzz-route-XXXXXX";
    const char* folder = mkdtemp(pattern);
    std::snprintf(CPathFindingSystem::routeDataFolder, sizeof CPathFindingSystem::routeDataFolder, "%s",
                  folder ? folder : "/tmp");
    return zInitHeap(nullptr, 256u << 20) == 1;
  }();
  if (!started) return 0;
  CPathFindingSystem system(1);
  system.draw = 0;
  const bool loaded = system.LoadRouteImage(data, size, "fuzz");
  // Reader and checker must give the same verdict, whether they accept or refuse. The trap ends
  // the process, which is how the fuzzer notices a broken rule.
  if (loaded != CheckRouteData(data, size, nullptr, nullptr)) __builtin_trap();
  if (!loaded) return 0;
  // Every place is paired with every place, nine routes in all, including three whose start and
  // goal are the same.
  const ZVector places[] = {{0, 0, 0, 1}, {100, 0, 0, 1}, {-50, 10, 25, 1}};
  for (const ZVector& from : places) {
    for (const ZVector& to : places) {
      CPathRoute route;
      route.start = from;
      route.goal = to;
      system.FindRouteAnywhere(&route, 0);
      if (route.pointCount < 0 || route.pointCount > CPathRoute::kCapacity) __builtin_trap();
      system.Update();
      // The same route object is used again, so this query starts with the points the first one
      // left in it.
      system.FindRoute(&route, 0);
      if (route.pointCount < 0 || route.pointCount > CPathRoute::kCapacity) __builtin_trap();
      system.Update();
    }
  }
  // A failed write only ends this input, but once success is reported a file that cannot be opened
  // is a trap.
  if (!system.WriteRouteData("fuzz")) return 0;
  const std::string path = std::string(CPathFindingSystem::routeDataFolder) + "/fuzz.air";
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) __builtin_trap();
  std::string again;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) again.append(buffer, n);
  std::fclose(f);
  CPathFindingSystem reread(0);
  // Only acceptance is tested here; the reread data is not compared with the first load.
  if (!reread.LoadRouteImage(reinterpret_cast<const uint8_t*>(again.data()), again.size(), "again")) __builtin_trap();
  return 0;
}

/*
 * Lays a grid of walking nodes over the yard and saves it as route data. DemoRouteData places all
 * the nodes first, because a link needs the height of both its ends, then links them and picks the
 * centre node in a second pass. WriteDemoRouteData turns the result into bytes and writes the
 * file. The crate footprints serve both passes, for a node's height and for testing floor links.
 */
#include "tools/demodata/demo_routes.h"

#include <algorithm>
#include <cmath>

namespace demodata {

namespace {

// The yard: x from -900 to 900, z from -600 to the back wall at 800, cells of 100.
constexpr float kCell = 100.0f;
constexpr int kCountX = 18, kCountZ = 14;
constexpr float kMinX = -900.0f, kMinZ = -600.0f;
constexpr float kCrateHeight = 120.0f;

struct Footprint {
  float x0, x1, z0, z1;
};
// The crates of the stage (120 wide, 120 high) at their places.
constexpr Footprint kCrates[] = {
    {-310, -190, 140, 260},  // red
    {190, 310, 140, 260},    // green
    {-60, 60, 240, 360},     // lit
};

// Edges count as inside. Returns the crate's index, or -1 on open floor.
int CrateUnder(float x, float z) {
  for (int i = 0; i < 3; ++i)
    if (x >= kCrates[i].x0 && x <= kCrates[i].x1 && z >= kCrates[i].z0 && z <= kCrates[i].z1) return i;
  return -1;
}

// Whether the segment crosses the footprint (a slab test in the ground plane).
bool Crosses(float ax, float az, float bx, float bz, const Footprint& f) {
  // t0 and t1 bound the part of the segment inside the slabs so far. From (-350, 250) to (-250,
  // 350) against the red crate, x is entered at 0.4 but z is left at 0.1, so it passes clear.
  float t0 = 0.0f, t1 = 1.0f;
  const float d[2] = {bx - ax, bz - az}, s[2] = {ax, az}, lo[2] = {f.x0, f.z0}, hi[2] = {f.x1, f.z1};
  for (int a = 0; a < 2; ++a) {
    // Parallel to this slab: dividing would fail, so the start alone decides.
    if (d[a] == 0.0f) {
      if (s[a] < lo[a] || s[a] > hi[a]) return false;
      continue;
    }
    float u = (lo[a] - s[a]) / d[a], v = (hi[a] - s[a]) / d[a];
    if (u > v) std::swap(u, v);
    t0 = std::max(t0, u), t1 = std::min(t1, v);
    if (t0 > t1) return false;
  }
  return true;
}

}  // namespace

assetkit::RouteData DemoRouteData() {
  assetkit::RouteData d;
  assetkit::RouteChunk chunk;
  chunk.centre = {kMinX + kCell * kCountX / 2, 100.0f, kMinZ + kCell * kCountZ / 2};
  chunk.size = {kCell * kCountX, 400.0f, kCell * kCountZ};
  chunk.countX = kCountX;
  chunk.countZ = kCountZ;
  for (int r = 0; r < kCountZ; ++r) {
    for (int c = 0; c < kCountX; ++c) {
      assetkit::RouteNode n;
      n.x = kMinX + (float(c) + 0.5f) * kCell;
      n.z = kMinZ + (float(r) + 0.5f) * kCell;
      n.y = CrateUnder(n.x, n.z) >= 0 ? kCrateHeight : 0.0f;
      n.border = (r == 0 || r == kCountZ - 1 || c == 0 || c == kCountX - 1) ? 1 : 0;
      d.nodes.push_back(n);
    }
  }
  // Pairs are column step, then row step. The position k is also the slot in neighbours, so the
  // order is part of the data.
  const int directions[8][2] = {{0, 1}, {0, -1}, {-1, 0}, {1, 0}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
  float best = -1.0f;
  for (int i = 0; i < int(d.nodes.size()); ++i) {
    assetkit::RouteNode& a = d.nodes[size_t(i)];
    const int r = i / kCountX, c = i % kCountX;
    for (int k = 0; k < 8; ++k) {
      const int rr = r + directions[k][1], cc = c + directions[k][0];
      // Without the column check, a step right from column 17 would land on the next row's first
      // node.
      if (rr < 0 || rr >= kCountZ || cc < 0 || cc >= kCountX) continue;
      const assetkit::RouteNode& b = d.nodes[size_t(rr * kCountX + cc)];
      // A step up onto a crate is too high; on the floor a crate stands in the way.
      if (a.y != b.y) continue;
      bool blocked = false;
      // Skipped on crate tops, where the crate's own footprint would block every link.
      if (a.y == 0.0f)
        for (const Footprint& f : kCrates) blocked = blocked || Crosses(a.x, a.z, b.x, b.z, f);
      if (!blocked) a.neighbours[size_t(k)] = rr * kCountX + cc;
    }
    const float dx = a.x - chunk.centre[0], dy = a.y - chunk.centre[1], dz = a.z - chunk.centre[2];
    const float distance = dx * dx + dy * dy + dz * dz;
    // Four nodes tie for nearest; the strict comparison keeps the first, row 6, column 8, index
    // 116.
    if (best < 0.0f || distance < best) best = distance, chunk.centreNode = i;
  }
  // Added only now, since the loop above sets centreNode.
  d.chunks.push_back(chunk);
  d.routes.assign(1, std::vector<std::vector<std::array<float, 3>>>(1));
  return d;
}

bool WriteDemoRouteData(const std::string& folder, std::string* error) {
  if (!assetkit::WriteWholeFile(folder + kDemoRouteFile, assetkit::BuildRouteData(DemoRouteData()))) {
    *error = std::string("cannot write ") + kDemoRouteFile;
    return false;
  }
  return true;
}

}  // namespace demodata

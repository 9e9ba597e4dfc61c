// Asset kit: writer of ".air" route data files (path-finding grids).
//
// A 16-byte header (node count, chunk count, maximum climb, maximum drop),
// the 112-byte node records in index order, the 128-byte chunk records (chunk
// i of the file has id i), then per chunk its route point counts to every
// chunk followed by those routes' points (16 bytes each, at most 50 a route).
// All words little-endian; the nodes' search scratch is written as zero.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/assetkit/assetkit.h"

namespace assetkit {

struct RouteNode {
    float x = 0, y = 0, z = 0;
    std::int32_t chunk = 0;
    std::int32_t border = 0;
    std::array<std::int32_t, 8> neighbours{-1, -1, -1, -1, -1, -1, -1, -1};  // by direction, -1 none
};

// A box centred at `centre`, sampled count x by count z; the halves, cell
// sizes and bounds are derived.
struct RouteChunk {
    std::array<float, 3> centre{};
    std::array<float, 3> size{100, 100, 100};
    std::int32_t countX = 1, countZ = 1;
    std::int32_t centreNode = 0;
};

struct RouteData {
    float maxClimb = 100.0f, maxDrop = 100.0f;
    std::vector<RouteNode> nodes;
    std::vector<RouteChunk> chunks;
    // routes[a][b]: the points of the route from chunk a to chunk b (empty: none).
    std::vector<std::vector<std::vector<std::array<float, 3>>>> routes;
};

// A row of n nodes 10 apart at height 0, in one chunk, linked both ways.
RouteData RouteRow(int n);
// The file; nodes' directions and counts as given.
Bytes BuildRouteData(const RouteData &data);

} // namespace assetkit

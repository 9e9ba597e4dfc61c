/*
 * Builds a route grid in memory and turns it into one little-endian byte image. RouteRow makes a
 * small grid with one chunk and an empty route, and BuildRouteData writes the nodes, chunks and
 * routes of any grid in a single forward pass, with nothing patched afterwards. Node and chunk
 * numbers are positions in their vectors, so reordering a vector changes what the links mean.
 */
#include "tools/assetkit/air_writer.h"

namespace assetkit {

namespace {
// The fourth float, 1, fills each point up to 16 bytes; the record sizes count on it.
void Vector(ByteWriter &w, float x, float y, float z) {
    w.F32(x), w.F32(y), w.F32(z), w.F32(1.0f);
}
} // namespace

RouteData RouteRow(int n) {
    RouteData d;
    RouteChunk c;
    // For n = 3 the box is centred at x = 15 and 30 wide, so it spans 0 to 30 around nodes at 5,
    // 15 and 25.
    c.centre = {float(n) * 5.0f, 0.0f, 0.0f};
    c.size = {float(n) * 10.0f, 100.0f, 10.0f};
    c.countX = n;
    c.centreNode = n / 2;
    d.chunks.push_back(c);
    for (int i = 0; i < n; ++i) {
        RouteNode node;
        node.x = 5.0f + 10.0f * float(i);
        node.border = 1;
        // Slot 2 leads towards lower x and slot 3 towards higher x; the end nodes keep -1 on their
        // outer side.
        if (i > 0) node.neighbours[2] = i - 1;
        if (i + 1 < n) node.neighbours[3] = i + 1;
        d.nodes.push_back(node);
    }
    d.routes.assign(1, std::vector<std::vector<std::array<float, 3>>>(1));
    return d;
}

Bytes BuildRouteData(const RouteData &d) {
    ByteWriter w;
    const std::size_t k = d.chunks.size();
    w.I32(std::int32_t(d.nodes.size()));
    w.I32(std::int32_t(k));
    w.F32(d.maxClimb);
    w.F32(d.maxDrop);
    for (std::size_t i = 0; i < d.nodes.size(); ++i) {
        const RouteNode &n = d.nodes[i];
        int links = 0;
        for (std::int32_t m : n.neighbours) links += m != -1;
        w.I32(std::int32_t(i));
        Vector(w, n.x, n.y, n.z);
        w.I32(n.chunk);
        w.I32(0), w.I32(0);  // list state, end flag
        w.I32(n.border);
        w.F32(0), w.F32(0), w.F32(0);  // g, h, f
        w.F32(1.0f);                   // step cost
        w.I32(0);                      // parent
        w.I32(links);
        for (std::int32_t m : n.neighbours) w.I32(m);
        // These 20 bytes bring the node record to 112.
        w.Zeros(20);  // list link, spare
    }
    for (const RouteChunk &c : d.chunks) {
        const float half[3] = {c.size[0] / 2, c.size[1] / 2, c.size[2] / 2};
        // A count of 0 is treated as 1 here to avoid dividing by zero, while the count itself is
        // written unchanged.
        const float cellX = c.size[0] / float(c.countX ? c.countX : 1);
        const float cellZ = c.size[2] / float(c.countZ ? c.countZ : 1);
        Vector(w, c.centre[0], c.centre[1], c.centre[2]);
        w.I32(c.centreNode);
        Vector(w, c.centre[0], c.centre[1], c.centre[2]);
        for (float v : {c.size[0], c.size[1], c.size[2], half[0], half[1], half[2], cellX, cellZ, cellX / 2, cellZ / 2})
            w.F32(v);
        w.I32(c.countX), w.I32(c.countZ);
        Vector(w, c.centre[0] - half[0], c.centre[1] - half[1], c.centre[2] - half[2]);
        Vector(w, c.centre[0] + half[0], c.centre[1] + half[1], c.centre[2] + half[2]);
        w.Zeros(12);
    }
    for (std::size_t a = 0; a < k; ++a) {
        for (std::size_t b = 0; b < k; ++b) {
            // A missing row or column of the route table counts as an empty route, so the k counts
            // are still written in full.
            const bool has = a < d.routes.size() && b < d.routes[a].size();
            w.I32(has ? std::int32_t(d.routes[a][b].size()) : 0);
        }
        for (std::size_t b = 0; b < k; ++b) {
            if (a >= d.routes.size() || b >= d.routes[a].size()) continue;
            for (const auto &p : d.routes[a][b]) Vector(w, p[0], p[1], p[2]);
        }
    }
    return w.Take();
}

} // namespace assetkit

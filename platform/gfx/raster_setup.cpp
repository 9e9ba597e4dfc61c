// Turning draws into queued primitives: solid triangles are kept as compact
// vertices and index triples for the workers to set up at the flush; lines,
// points and wireframe are set up here, as they are queued.
#include "platform/gfx/raster_internal.h"

namespace gfx {

// ------------------------------------------------------------ set-up

// Queues the solid triangles of a draw for set-up at the flush.
void Rasteriser::Impl::deferTriangles(const DrawProgram& p, const RasterVertex* v, uint32_t vertexCount,
                                      const uint32_t* idx, uint32_t triCount) {
    // A draw larger than the room left in the queue is split. With 10 triangles and room for 4,
    // the first pass takes 4; if all are kept the queue is full, so the next pass flushes before
    // it takes more. Flushing a full queue first keeps n at 1 or above, so the loop always
    // advances.
    for (uint32_t done = 0; done < triCount;) {
        if (itemCount >= kMaxQueuedPrims) flush();
        const uint32_t n = std::min(triCount - done, uint32_t(kMaxQueuedPrims - itemCount));
        // The bases are the arena sizes before this pass grows them, so they must be read after
        // the flush above and before both grow calls. The stride counts floats: 3 attributes give
        // 7.
        Batch bt{uint32_t(current), uint32_t(vertexArena.size()), uint32_t(4 + p.attrCount),
                 uint32_t(indexArena.size()), 0};
        float* out = vertexArena.grow(size_t(vertexCount) * bt.stride);
        // Each pass packs the whole vertex array again, because the indices are stored as the
        // caller gave them and count from this batch's own vertex base.
        for (uint32_t i = 0; i < vertexCount; ++i, out += bt.stride) compactVertex(p, v[i], out);
        uint32_t kept = 0;
        // Reserves space for the worst case, in which no triangle is dropped; the surplus is cut
        // off after the loop.
        uint32_t* tri = indexArena.grow(3 * size_t(n));
        for (uint32_t t = done; t < done + n; ++t) {
            const uint32_t i0 = idx ? idx[3 * t] : 3 * t, i1 = idx ? idx[3 * t + 1] : 3 * t + 1;
            const uint32_t i2 = idx ? idx[3 * t + 2] : 3 * t + 2;
            // Drops the whole triangle if a corner lies outside the vertex array. Neither tri nor
            // kept moves, so the next good triangle takes its place and the stored triples stay
            // contiguous.
            if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
            tri[0] = i0, tri[1] = i1, tri[2] = i2;
            tri += 3;
            ++kept;
        }
        indexArena.truncate(bt.indexBase + 3 * size_t(kept));
        done += n;
        // A pass that kept nothing queues no batch, but done has already moved on, so the loop
        // still ends.
        if (!kept) continue;
        batches.push_back(bt);
        runs.push_back(Run{uint32_t(batches.size() - 1), 0, kept});
        itemCount += kept;
        extentR = std::max(extentR, p.clipR);
        extentB = std::max(extentB, p.clipB);
    }
}

void Rasteriser::Impl::setupTriangle(const DrawProgram& p, const RasterVertex& a, const RasterVertex& b,
                                     const RasterVertex& c) {
    float ca[kMaxCompact], cb[kMaxCompact], cc[kMaxCompact];
    compactVertex(p, a, ca);
    compactVertex(p, b, cb);
    compactVertex(p, c, cc);
    // Room is made before this primitive adds to planes, so that nothing done to the queue here
    // comes between its planes and its push.
    makeRoom();
    Prim pr;
    if (setupTriangleInto(p, ca, cb, cc, pr, planes)) pushPrim(pr);
}

void Rasteriser::Impl::setupLine(const DrawProgram& p, const RasterVertex& a, const RasterVertex& b,
                                 const RasterVertex* flatFrom, bool lastPixel) {
    float ca[kMaxCompact], cb[kMaxCompact], cf[kMaxCompact];
    compactVertex(p, a, ca);
    compactVertex(p, b, cb);
    // The vertex for flat values is chosen apart from the end points: wireframe passes the
    // triangle's first corner for all three edges, while a null falls back to the line's own
    // start.
    compactVertex(p, flatFrom ? *flatFrom : a, cf);
    // Must come before the conversions to int32_t below, which C++ leaves undefined for NaN and
    // infinity.
    if (!finite(ca) || !finite(cb)) return;
    makeRoom();
    Prim pr{};
    pr.kind = PRIM_LINE;
    pr.line.x0 = a.x;
    pr.line.y0 = a.y;
    pr.line.x1 = b.x;
    pr.line.y1 = b.y;
    float dx = b.x - a.x, dy = b.y - a.y;
    // The line is walked along its longer axis; a tie goes to x. s0 and s1 are the ends on that
    // axis, rounded to the nearest pixel with halves going up, so 2.5 becomes 3.
    pr.xMajor = std::fabs(dx) >= std::fabs(dy);
    float s0 = pr.xMajor ? a.x : a.y, s1 = pr.xMajor ? b.x : b.y;
    int32_t m0 = int32_t(std::floor(s0 + 0.5f)), m1 = int32_t(std::floor(s1 + 0.5f));
    if (m0 == m1 && !lastPixel) return;
    // Steps the end back by one towards the start: 2 to 6 becomes 2 to 5, and 6 to 2 becomes 6 to
    // 3. The return above guarantees that the ends differ, so there is a direction to step in.
    if (!lastPixel) m1 += m1 > m0 ? -1 : 1;
    pr.line.m0 = m0;
    pr.line.m1 = m1;
    // Pixels the walk may touch, within where pixels may go.
    pr.xMin = int32_t(std::max<float>(std::floor(std::min(a.x, b.x)), float(p.clipL)));
    // clipR and clipB are exclusive, hence the minus one. A vertical line at x = 10 with clipR = 8
    // gets xMin 10 and xMax 7, and the empty box is rejected below.
    pr.xMax = int32_t(std::min<float>(std::ceil(std::max(a.x, b.x)), float(p.clipR - 1)));
    pr.yMin = int32_t(std::max<float>(std::floor(std::min(a.y, b.y)), float(p.clipT)));
    pr.yMax = int32_t(std::min<float>(std::ceil(std::max(a.y, b.y)), float(p.clipB - 1)));
    if (pr.xMin > pr.xMax || pr.yMin > pr.yMax) return;
    pr.ox = a.x;
    pr.oy = a.y;
    const float* v[3] = {ca, cb, cb};
    float vals[3][kMaxAttrs + 2];
    // Equal rhw at both ends means there is no perspective change along the line, so values can
    // run linearly in screen space.
    pr.affine = a.rhw == b.rhw;
    attrValues(p, v, cf, vals, 2, pr.affine);
    float len2 = dx * dx + dy * dy;
    pr.plane = uint32_t(planes.size());
    for (int k = 0; k < 2 + p.attrCount; ++k) {
        float d = vals[1][k] - vals[0][k];
        Plane pl;
        pl.c = vals[0][k];
        // Spreads the change d along the line's direction, so that a step of (dx, dy) from the
        // start adds exactly d. With dx = 4, dy = 3 and d = 10 the slopes are 1.6 and 1.2, and 4 *
        // 1.6 + 3 * 1.2 = 10. A line of zero length gets flat planes instead of a division by
        // zero.
        pl.dx = len2 > 0.0f ? d * dx / len2 : 0.0f;
        pl.dy = len2 > 0.0f ? d * dy / len2 : 0.0f;
        *planes.grow(1) = pl;
    }
    pushPrim(pr);
}

// A point as a screen-aligned square of two triangles; sprites get
// texture coordinates running from (0,0) at the top left to (1,1).
void Rasteriser::Impl::setupPoint(const DrawProgram& p, const RasterVertex& v, bool sprite, float size) {
    const float position[4] = {v.x, v.y, v.z, v.rhw};
    if (!finite(position)) return;
    // Written as a negation so that NaN falls back to 1 as well as zero and negative sizes.
    if (!(size > 0.0f)) size = 1.0f;
    float h = size * 0.5f;
    RasterVertex c[4];
    const float xs[4] = {v.x - h, v.x + h, v.x - h, v.x + h};
    const float ys[4] = {v.y - h, v.y - h, v.y + h, v.y + h};
    // Bit 0 of i selects the right side and bit 1 the bottom, giving the order top left, top
    // right, bottom left, bottom right.
    for (int i = 0; i < 4; ++i) {
        c[i] = v;
        c[i].x = xs[i];
        c[i].y = ys[i];
        if (sprite) {
            for (uint32_t st = 0; st < kMaxTexCoords; ++st) {
                c[i].tex[st][0] = (i & 1) ? 1.0f : 0.0f;
                c[i].tex[st][1] = (i & 2) ? 1.0f : 0.0f;
                c[i].tex[st][2] = 0.0f;
                c[i].tex[st][3] = 1.0f;
            }
        }
    }
    // Both triangles share the diagonal from c[1] to c[2] and have the same winding, so culling
    // treats them alike.
    setupTriangle(p, c[0], c[1], c[2]);
    setupTriangle(p, c[2], c[1], c[3]);
}

namespace {
// Calls f once for each complete group of indices, counting up from 0 when there is no index
// array. Left-over entries are ignored: 8 entries in groups of 3 give 2 calls. A group with an
// index out of range is skipped whole. The group may not exceed 3, the size of idx.
template <typename F>
void forIndices(uint32_t vertexCount, const uint32_t* indices, uint32_t indexCount, uint32_t group,
                F&& f) {
    uint32_t n = indices ? indexCount : vertexCount;
    n -= n % group;
    for (uint32_t i = 0; i < n; i += group) {
        uint32_t idx[3];
        bool ok = true;
        for (uint32_t g = 0; g < group; ++g) {
            idx[g] = indices ? indices[i + g] : i + g;
            ok &= idx[g] < vertexCount;
        }
        if (ok) f(idx);
    }
}
}  // namespace

void Rasteriser::drawTriangles(const RasterVertex* vertices, uint32_t vertexCount,
                               const uint32_t* indices, uint32_t indexCount) {
    Impl& d = *impl_;
    DrawProgram* p = d.program();
    if (!p || !vertices) return;
    const uint32_t triCount = (indices ? indexCount : vertexCount) / 3;
    if (p->fillMode == FILL_SOLID) {
        d.deferTriangles(*p, vertices, vertexCount, indices, triCount);
        // Counts the triangles submitted, including those deferTriangles drops for a bad index.
        d.stats.trianglesDrawn += triCount;
        return;
    }
    forIndices(vertexCount, indices, indexCount, 3, [&](const uint32_t* i) {
        const RasterVertex &a = vertices[i[0]], &b = vertices[i[1]], &c = vertices[i[2]];
        switch (p->fillMode) {
        case FILL_POINT:
            d.setupPoint(*p, a, false, 1.0f);
            d.setupPoint(*p, b, false, 1.0f);
            d.setupPoint(*p, c, false, 1.0f);
            break;
        case FILL_WIREFRAME:
            // Each edge leaves out its last pixel because the next edge starts there, so a corner
            // is not drawn twice.
            d.setupLine(*p, a, b, &a, false);
            d.setupLine(*p, b, c, &a, false);
            d.setupLine(*p, c, a, &a, false);
            break;
        default:
            d.setupTriangle(*p, a, b, c);
            break;
        }
    });
    d.stats.trianglesDrawn += (indices ? indexCount : vertexCount) / 3;
}

bool Rasteriser::beginDirectTriangles(uint32_t vertexCount, uint32_t maxTriangles, DirectTriangles* out) {
    Impl& d = *impl_;
    const DrawProgram* p = d.program();
    // A direct batch is never split, so it must fit an empty queue whole. On false nothing has
    // been reserved and out is untouched.
    if (!p || p->fillMode != FILL_SOLID || maxTriangles == 0 || maxTriangles > kMaxQueuedPrims) return false;
    if (d.itemCount + maxTriangles > kMaxQueuedPrims) d.flush();  // the current program stays
    p = d.program();
    out->stride = uint32_t(4 + p->attrCount);
    out->vertexCount = vertexCount;
    out->maxTriangles = maxTriangles;
    // commitDirectTriangles cuts the arenas back relative to these two bases, so nothing else may
    // be queued between the two calls.
    d.directVertexBase = uint32_t(d.vertexArena.size());
    d.directIndexBase = uint32_t(d.indexArena.size());
    out->vertices = d.vertexArena.grow(size_t(vertexCount) * out->stride);
    out->indices = d.indexArena.grow(3 * size_t(maxTriangles));
    return true;
}

void Rasteriser::packVertex(const RasterVertex& v, float* out) const {
    // Needs a current program, as the index is used unchecked; out receives one vertex of the
    // stride that beginDirectTriangles reports.
    Impl::compactVertex(*impl_->programs[size_t(impl_->current)], v, out);
}

int Rasteriser::packedAttributes(uint16_t* floats) const {
    if (impl_->current < 0) return 0;
    const DrawProgram& p = *impl_->programs[size_t(impl_->current)];
    for (int a = 0; a < p.attrCount; ++a) floats[a] = p.attrs[a].vertexFloat;
    return p.attrCount;
}

void Rasteriser::commitDirectTriangles(const DirectTriangles& batch, uint32_t triangles) {
    Impl& d = *impl_;
    d.indexArena.truncate(d.directIndexBase + 3 * size_t(triangles));
    // With no triangles both arenas return to their size before beginDirectTriangles, and no batch
    // is queued.
    if (!triangles) {
        d.vertexArena.truncate(d.directVertexBase);
        return;
    }
    const DrawProgram& p = *d.program();
    d.batches.push_back(Impl::Batch{uint32_t(d.current), d.directVertexBase, batch.stride, d.directIndexBase, batch.cull});
    d.runs.push_back(Impl::Run{uint32_t(d.batches.size() - 1), 0, triangles});
    d.itemCount += triangles;
    d.extentR = std::max(d.extentR, p.clipR);
    d.extentB = std::max(d.extentB, p.clipB);
    d.stats.trianglesDrawn += triangles;
}

void Rasteriser::drawLines(const RasterVertex* vertices, uint32_t vertexCount, const uint32_t* indices,
                           uint32_t indexCount) {
    Impl& d = *impl_;
    DrawProgram* p = d.program();
    if (!p || !vertices) return;
    forIndices(vertexCount, indices, indexCount, 2, [&](const uint32_t* i) {
        // The null makes flat values come from the line's first vertex.
        d.setupLine(*p, vertices[i[0]], vertices[i[1]], nullptr, p->lastPixel);
    });
}

void Rasteriser::drawPoints(const RasterVertex* vertices, uint32_t vertexCount, const uint32_t* indices,
                            uint32_t indexCount) {
    Impl& d = *impl_;
    DrawProgram* p = d.program();
    if (!p || !vertices) return;
    forIndices(vertexCount, indices, indexCount, 1, [&](const uint32_t* i) {
        const RasterVertex& v = vertices[i[0]];
        d.setupPoint(*p, v, p->pointSprite, v.pointSize);
    });
}

}  // namespace gfx

// Primitive assembly, clipping against the view volume and the user planes,
// culling and the viewport mapping; the result goes to the pixel back end.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/os/system_alloc.h"
#include "platform/gfx/device_internal.h"

namespace gfx {

namespace {

// A convex triangle gains at most one vertex per plane; the rest is margin
// for rounding near the planes.
constexpr int kMaxPolygon = 32;
// Outcode bit of a vertex whose position is not finite: never drawn.
constexpr uint32_t kBadVertex = 0x80000000u;

// Signed distances of a clip-space vertex to every active plane; inside >= 0.
struct PlaneSet {
    float p[6 + kMaxClipPlanes][4];
    int count = 0;
};

PlaneSet makePlanes(const ClipSetup& setup)
{
    PlaneSet s;
    // x >= -w, x <= w, y >= -w, y <= w, z >= 0, z <= w
    const float view[6][4] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, 0}, {0, 0, -1, 1}};
    for (auto& v : view) {
        std::copy(v, v + 4, s.p[s.count]);
        ++s.count;
    }
    for (uint32_t i = 0; i < setup.planeCount; ++i) {
        std::copy(setup.planes[i], setup.planes[i] + 4, s.p[s.count]);
        ++s.count;
    }
    return s;
}

inline float planeDistance(const float* plane, const float* pos)
{
    return plane[0] * pos[0] + plane[1] * pos[1] + plane[2] * pos[2] + plane[3] * pos[3];
}

uint32_t outcode(const PlaneSet& planes, const ClipVertex& v)
{
    const float* p = v.v.position;
    if (!(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]) && std::isfinite(p[3])))
        return ~0u;  // outside everything, and marked bad
    // The view volume directly, in the order of makePlanes; user planes after.
    float w = p[3];
    uint32_t code = (p[0] < -w ? 1u : 0u) | (p[0] > w ? 2u : 0u) | (p[1] < -w ? 4u : 0u) | (p[1] > w ? 8u : 0u) |
                    (p[2] < 0.0f ? 16u : 0u) | (p[2] > w ? 32u : 0u);
    for (int i = 6; i < planes.count; ++i)
        if (planeDistance(planes.p[i], p) < 0.0f) code |= 1u << i;
    return code;
}

void lerpVertex(const ClipVertex& a, const ClipVertex& b, float t, ClipVertex* out)
{
    const float* pa = reinterpret_cast<const float*>(&a.v);
    const float* pb = reinterpret_cast<const float*>(&b.v);
    float* po = reinterpret_cast<float*>(&out->v);
    constexpr size_t n = sizeof(VertexStageOutput) / sizeof(float);
    for (size_t i = 0; i < n; ++i) po[i] = pa[i] + (pb[i] - pa[i]) * t;
    out->eyeDistance = a.eyeDistance + (b.eyeDistance - a.eyeDistance) * t;
}

// Sutherland-Hodgman over the planes in the mask; returns the vertex count.
int clipPolygon(const PlaneSet& planes, uint32_t mask, ClipVertex* poly, int count, ClipVertex* scratch)
{
    ClipVertex* in = poly;
    ClipVertex* out = scratch;
    for (int p = 0; p < planes.count && count > 0; ++p) {
        if (!(mask & (1u << p))) continue;
        const float* plane = planes.p[p];
        int n = 0;
        for (int i = 0; i < count; ++i) {
            const ClipVertex& a = in[i];
            const ClipVertex& b = in[(i + 1) % count];
            float da = planeDistance(plane, a.v.position);
            float db = planeDistance(plane, b.v.position);
            if (da >= 0.0f && n < kMaxPolygon) out[n++] = a;
            if ((da >= 0.0f) != (db >= 0.0f) && n < kMaxPolygon) {
                float t = da / (da - db);
                lerpVertex(a, b, t, &out[n++]);
            }
        }
        std::swap(in, out);
        count = n;
    }
    if (in != poly)
        for (int i = 0; i < count; ++i) poly[i] = in[i];
    return count;
}

float pointPixelSize(const ClipSetup& s, const ClipVertex& v)
{
    float size = v.v.pointSize > 0.0f ? v.v.pointSize : s.defaultPointSize;
    if (s.pointScale) {
        float d = v.eyeDistance;
        float den = s.pointScaleA + s.pointScaleB * d + s.pointScaleC * d * d;
        size = den > 0.0f ? float(s.viewport.height) * size * std::sqrt(1.0f / den) : s.pointSizeMax;
    }
    if (!(size >= s.pointSizeMin)) return s.pointSizeMin;  // not-a-number too
    return std::min(size, s.pointSizeMax);
}

// Into [0, 1]; not-a-number becomes 0.
inline float saturate(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

void toScreen(const ClipSetup& s, const ClipVertex& c, RasterVertex* r, bool point = false)
{
    const VertexStageOutput& v = c.v;
    float w = v.position[3];
    float inv = w != 0.0f ? 1.0f / w : 1.0f;
    const RasterViewport& vp = s.viewport;
    r->x = float(vp.x) + (1.0f + v.position[0] * inv) * float(vp.width) * 0.5f;
    r->y = float(vp.y) + (1.0f - v.position[1] * inv) * float(vp.height) * 0.5f;
    r->z = vp.minZ + saturate(v.position[2] * inv) * (vp.maxZ - vp.minZ);
    r->rhw = inv;
    for (int k = 0; k < 4; ++k) {
        r->diffuse[k] = saturate(v.diffuse[k]);
        r->specular[k] = saturate(v.specular[k]);
    }
    r->fog = saturate(v.fog);
    r->pointSize = point ? pointPixelSize(s, c) : 0.0f;
    // Only the sets of stages that sample are carried.
    // (Whole sets of a fixed size: a few wide moves, no library call.)
    const uint32_t sets = std::min<uint32_t>(s.stageCount, kMaxTexCoords);
    for (uint32_t st = 0; st < kMaxTexCoords; ++st) {
        if (st < sets) std::memcpy(r->tex[st], v.tex[st], sizeof r->tex[st]);
        else std::memset(r->tex[st], 0, sizeof r->tex[st]);
    }
}

// Twice the signed area in pixels; positive for clockwise on the screen.
float screenArea(const RasterVertex* v, int n)
{
    float a = 0.0f;
    for (int i = 0; i < n; ++i) {
        const RasterVertex& p = v[i];
        const RasterVertex& q = v[(i + 1) % n];
        a += p.x * q.y - q.x * p.y;
    }
    return a;
}

// screenArea of three vertices, without copying them.
float triangleArea(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c)
{
    return (a.x * b.y - b.x * a.y) + (b.x * c.y - c.x * b.y) + (c.x * a.y - a.x * c.y);
}

bool culled(uint32_t cull, float area)
{
    if (!(area != 0.0f) || !std::isfinite(area)) return true;  // no pixels to cover, or no sane position
    if (cull == CULL_CCW) return area < 0.0f;
    if (cull == CULL_CW) return area > 0.0f;
    return false;
}

// Vertex indices of triangle i of a list, strip or fan, in an order that
// keeps the winding of the first triangle and puts the vertex that gives a
// flat-shaded triangle its colour first.
inline void triangleCorners(PrimitiveType type, uint32_t i, uint32_t c[3])
{
    switch (type) {
        case PT_TRIANGLESTRIP:
            if (i & 1)
                c[0] = i, c[1] = i + 2, c[2] = i + 1;
            else
                c[0] = i, c[1] = i + 1, c[2] = i + 2;
            break;
        case PT_TRIANGLEFAN:
            c[0] = i + 1, c[1] = i + 2, c[2] = 0;
            break;
        default:
            c[0] = 3 * i, c[1] = 3 * i + 1, c[2] = 3 * i + 2;
            break;
    }
}

// Scratch lists kept per thread from draw to draw. The main thread's outlive
// the engine, so their memory is the C library's, not the engine heap's.
struct Batch {
    SystemVector<RasterVertex> vertices;
    SystemVector<uint32_t> indices;
};

// A draw whose vertices all lie inside the view volume (most draws) maps its
// vertices straight into the rasteriser's queue, in parallel, and culls
// there. False, with nothing queued, when the draw needs the clipper or the
// rasteriser wants the vertex list (the caller then takes every vertex's
// outcode again; codes is scratch, left unwritten by the lean path).
bool drawInsideDirect(Rasteriser& raster, VertexWorkers& workers, const ClipSetup& setup, const PlaneSet& planes,
                      PrimitiveType type, const ClipVertex* vertices, const uint32_t* indices,
                      uint32_t primitiveCount, uint32_t referenced, uint32_t* codes,
                      const VertexWorkers::Job* produce, bool* produced, const DirectVertices* lean)
{
    Rasteriser::DirectTriangles direct;
    if (!raster.beginDirectTriangles(referenced, primitiveCount, &direct)) return false;
    std::atomic<uint32_t> outside{0};
    // Each piece of the vertices also writes its share of the triangles'
    // indices (every triangle goes in; the workers cull at set-up, as
    // culled() does), so that no thread copies them all alone.
    const uint64_t indexCount = 3 * uint64_t(primitiveCount);
    auto writeIndices = [&](uint32_t begin, uint32_t end) {
        const uint32_t from = uint32_t(indexCount * begin / referenced), to = uint32_t(indexCount * end / referenced);
        uint32_t* out = direct.indices;
        if (type == PT_TRIANGLELIST) {
            if (indices) std::memcpy(out + from, indices + from, sizeof(uint32_t) * (to - from));
            else
                for (uint32_t k = from; k < to; ++k) out[k] = k;
            return;
        }
        auto one = [&](uint32_t k) {
            uint32_t c[3];
            triangleCorners(type, k / 3, c);
            out[k] = indices ? indices[c[k % 3]] : c[k % 3];
        };
        // A piece may start or end inside a triangle; whole triangles between,
        // the corners of each kind in a loop of its own (a draw of a short
        // strip has few triangles, and many such draws come one after another).
        uint32_t k = from;
        for (; k < to && k % 3; ++k) one(k);
        const uint32_t whole = k + (to - k) / 3 * 3;
        if (type == PT_TRIANGLESTRIP) {
            // Triangle t: t, t + 1, t + 2, the last two swapped where t is odd.
            uint32_t t = k / 3;
            if (indices) {
                for (; k < whole; k += 3, ++t) {
                    const uint32_t odd = t & 1;
                    out[k] = indices[t], out[k + 1] = indices[t + 1 + odd], out[k + 2] = indices[t + 2 - odd];
                }
            } else {
                auto corners = [&] {
                    const uint32_t odd = t & 1;
                    out[k] = t, out[k + 1] = t + 1 + odd, out[k + 2] = t + 2 - odd;
                    k += 3, ++t;
                };
                // Four triangles from an even one are t + (0 1 2, 1 3 2, 2 3
                // 4, 3 5 4): three runs of four corners, each a sum of one
                // vector.
                if (t & 1 && k < whole) corners();
                typedef uint32_t Four __attribute__((vector_size(16)));
                constexpr Four kFirst = {0, 1, 2, 1}, kSecond = {3, 2, 2, 3}, kThird = {4, 3, 5, 4};
                for (; k + 12 <= whole; k += 12, t += 4) {
                    const Four base = {t, t, t, t}, a = base + kFirst, b = base + kSecond, c = base + kThird;
                    std::memcpy(out + k, &a, sizeof a);
                    std::memcpy(out + k + 4, &b, sizeof b);
                    std::memcpy(out + k + 8, &c, sizeof c);
                }
                while (k < whole) corners();
            }
        } else {
            for (uint32_t t = k / 3; k < whole; k += 3, ++t) {
                uint32_t c[3];
                triangleCorners(type, t, c);
                if (indices) {
                    out[k] = indices[c[0]], out[k + 1] = indices[c[1]], out[k + 2] = indices[c[2]];
                } else {
                    out[k] = c[0], out[k + 1] = c[1], out[k + 2] = c[2];
                }
            }
        }
        for (; k < to; ++k) one(k);
    };
    // Vertices still to be processed are processed here, a few at a time,
    // and mapped while they are in the cache.
    constexpr uint32_t kBlock = 32;
    auto mapRange = [&](uint32_t begin, uint32_t end) {
        // Once a vertex lies outside, the draw goes the general way: the
        // lean pieces still to come are not worth mapping.
        if (lean && outside.load(std::memory_order_relaxed)) return;
        writeIndices(begin, end);
        uint32_t any = 0;
        RasterVertex r;
        if (lean) {
            // Straight from the stream; the clipper's records stay unwritten.
            // The codes only tell whether the draw stays here: a draw that
            // goes to the clipper has them computed again there.
            any = lean->mapRun(begin, end - begin, direct.vertices + size_t(begin) * direct.stride, direct.stride);
            if (any) outside.fetch_or(any, std::memory_order_relaxed);
            return;
        }
        for (uint32_t b = begin; b < end; b += kBlock) {
            const uint32_t e = std::min(end, b + kBlock);
            if (produce) (*produce)(b, e);
            for (uint32_t v = b; v < e; ++v) {
                const uint32_t code = outcode(planes, vertices[v]);
                codes[v] = code;
                any |= code;
                if (code) continue;
                toScreen(setup, vertices[v], &r);
                raster.packVertex(r, direct.vertices + size_t(v) * direct.stride);
            }
        }
        if (any) outside.fetch_or(any, std::memory_order_relaxed);
    };
    workers.run(referenced, 1024, VertexWorkers::ref(mapRange));
    *produced = lean == nullptr;
    if (lean && !outside.load(std::memory_order_relaxed)) lean->counted();
    if (outside.load(std::memory_order_relaxed)) {
        raster.commitDirectTriangles(direct, 0);
        return false;
    }
    direct.cull = setup.cull == CULL_CW || setup.cull == CULL_CCW ? setup.cull : uint32_t(CULL_NONE);
    raster.commitDirectTriangles(direct, primitiveCount);
    return true;
}

}  // namespace

uint32_t primitiveVertexCount(PrimitiveType type, uint32_t n)
{
    switch (type) {
        case PT_POINTLIST: return n;
        case PT_LINELIST: return 2 * n;
        case PT_LINESTRIP: return n ? n + 1 : 0;
        case PT_TRIANGLELIST: return 3 * n;
        case PT_TRIANGLESTRIP:
        case PT_TRIANGLEFAN: return n ? n + 2 : 0;
        default: return 0;
    }
}

void assembleAndDraw(Rasteriser& raster, VertexWorkers& workers, const ClipSetup& setup, PrimitiveType type,
                     const ClipVertex* vertices, const uint32_t* indices, uint32_t primitiveCount,
                     const VertexWorkers::Job* produce, uint32_t produceCount, DirectVertices* lean,
                     uint32_t indexBound)
{
    PlaneSet planes = makePlanes(setup);
    bool produced = produce == nullptr;
    auto produceAll = [&] {
        if (!produced) workers.run(produceCount, 1024, *produce);
        produced = true;
    };
    auto vertexAt = [&](uint32_t i) -> const ClipVertex& { return vertices[indices ? indices[i] : i]; };
    thread_local Batch batch;
    batch.indices.clear();

    if (type == PT_POINTLIST || type == PT_LINELIST || type == PT_LINESTRIP) produceAll();
    if (type == PT_POINTLIST) {
        batch.vertices.clear();
        for (uint32_t i = 0; i < primitiveCount; ++i) {
            const ClipVertex& v = vertexAt(i);
            if (outcode(planes, v)) continue;
            RasterVertex r;
            toScreen(setup, v, &r, true);
            batch.vertices.push_back(r);
        }
        if (!batch.vertices.empty()) raster.drawPoints(batch.vertices.data(), uint32_t(batch.vertices.size()), nullptr, 0);
        return;
    }

    if (type == PT_LINELIST || type == PT_LINESTRIP) {
        batch.vertices.clear();
        for (uint32_t i = 0; i < primitiveCount; ++i) {
            uint32_t i0 = type == PT_LINELIST ? 2 * i : i;
            ClipVertex a = vertexAt(i0), b = vertexAt(i0 + 1);
            if (setup.flat) {
                std::copy(a.v.diffuse, a.v.diffuse + 4, b.v.diffuse);
                std::copy(a.v.specular, a.v.specular + 4, b.v.specular);
            }
            uint32_t ca = outcode(planes, a), cb = outcode(planes, b);
            if ((ca & cb) || ((ca | cb) & kBadVertex)) continue;
            float t0 = 0.0f, t1 = 1.0f;
            bool visible = true;
            for (int p = 0; p < planes.count && visible; ++p) {
                if (!((ca | cb) & (1u << p))) continue;
                float da = planeDistance(planes.p[p], a.v.position);
                float db = planeDistance(planes.p[p], b.v.position);
                float t = da / (da - db);
                if (da < 0.0f)
                    t0 = std::max(t0, t);
                else
                    t1 = std::min(t1, t);
                if (t0 > t1) visible = false;
            }
            if (!visible) continue;
            ClipVertex ea = a, eb = b;
            if (t0 > 0.0f) lerpVertex(a, b, t0, &ea);
            if (t1 < 1.0f) lerpVertex(a, b, t1, &eb);
            RasterVertex ra, rb;
            toScreen(setup, ea, &ra);
            toScreen(setup, eb, &rb);
            batch.vertices.push_back(ra);
            batch.vertices.push_back(rb);
        }
        if (!batch.vertices.empty()) raster.drawLines(batch.vertices.data(), uint32_t(batch.vertices.size()), nullptr, 0);
        return;
    }

    // Vertices the clipper leaves alone are mapped to the screen once, in
    // parallel, into the slot of their own number, and shared by every
    // triangle that uses them; clipped polygons add their own after them.
    const uint32_t corners = primitiveVertexCount(type, primitiveCount);
    uint32_t referenced = indices ? indexBound : corners;
    if (indices && !indexBound)
        for (uint32_t i = 0; i < corners; ++i) referenced = std::max(referenced, indices[i] + 1);
    thread_local SystemVector<uint32_t> codes;
    codes.resize(referenced);
    uint32_t* codeOf = codes.data();
    if (lean && produced) lean = nullptr;
    if (lean) {
        uint16_t floats[64];
        const int count = raster.packedAttributes(floats);
        if (count > 64 || !lean->setAttributes(floats, count)) lean = nullptr;
    }
    if (drawInsideDirect(raster, workers, setup, planes, type, vertices, indices, primitiveCount, referenced, codeOf,
                         produced ? nullptr : produce, &produced, lean))
        return;
    produceAll();
    // The list only grows: every slot used below is written first, so the
    // slots need no clearing from draw to draw.
    size_t used = referenced;
    if (batch.vertices.size() < used) batch.vertices.resize(used);
    // Plain pointers: the workers must not name this thread's thread_local lists.
    RasterVertex* mapped = batch.vertices.data();
    auto mapRange = [&](uint32_t begin, uint32_t end) {
        for (uint32_t v = begin; v < end; ++v) {
            codeOf[v] = outcode(planes, vertices[v]);
            if (!codeOf[v]) toScreen(setup, vertices[v], &mapped[v]);
        }
    };
    workers.run(referenced, 2048, VertexWorkers::ref(mapRange));
    auto screenIndex = [](uint32_t v) { return v; };

    ClipVertex poly[kMaxPolygon], scratch[kMaxPolygon];
    RasterVertex screen[kMaxPolygon];
    for (uint32_t i = 0; i < primitiveCount; ++i) {
        uint32_t c[3];
        triangleCorners(type, i, c);
        uint32_t v0 = indices ? indices[c[0]] : c[0], v1 = indices ? indices[c[1]] : c[1],
                 v2 = indices ? indices[c[2]] : c[2];
        uint32_t oa = codes[v0], ob = codes[v1], od = codes[v2];
        if ((oa & ob & od) || ((oa | ob | od) & kBadVertex)) continue;  // wholly outside one plane
        if (!(oa | ob | od)) {
            // Inside: the back end shades flat triangles from the first corner.
            uint32_t s0 = screenIndex(v0), s1 = screenIndex(v1), s2 = screenIndex(v2);
            if (culled(setup.cull, triangleArea(batch.vertices[s0], batch.vertices[s1], batch.vertices[s2]))) continue;
            batch.indices.insert(batch.indices.end(), {s0, s1, s2});
            continue;
        }
        const ClipVertex& a = vertices[v0];
        poly[0] = a;
        poly[1] = vertices[v1];
        poly[2] = vertices[v2];
        if (setup.flat)
            for (int k = 1; k < 3; ++k) {
                std::copy(a.v.diffuse, a.v.diffuse + 4, poly[k].v.diffuse);
                std::copy(a.v.specular, a.v.specular + 4, poly[k].v.specular);
            }
        int n = clipPolygon(planes, oa | ob | od, poly, 3, scratch);
        if (n < 3) continue;
        for (int k = 0; k < n; ++k) toScreen(setup, poly[k], &screen[k]);
        if (culled(setup.cull, screenArea(screen, n))) continue;
        uint32_t base = uint32_t(used);
        if (batch.vertices.size() < used + size_t(n)) batch.vertices.resize(std::max(used + size_t(n), 2 * used));
        std::copy(screen, screen + n, batch.vertices.begin() + ptrdiff_t(used));
        used += size_t(n);
        for (int k = 1; k + 1 < n; ++k) batch.indices.insert(batch.indices.end(), {base, base + uint32_t(k), base + uint32_t(k) + 1});
    }
    if (!batch.indices.empty())
        raster.drawTriangles(batch.vertices.data(), uint32_t(used), batch.indices.data(),
                             uint32_t(batch.indices.size()));
}

void assembleScreenAndDraw(Rasteriser& raster, const ClipSetup& setup, PrimitiveType type,
                           const RasterVertex* vertices, const uint32_t* indices, uint32_t primitiveCount)
{
    auto vertexAt = [&](uint32_t i) -> const RasterVertex& { return vertices[indices ? indices[i] : i]; };
    thread_local Batch batch;
    batch.vertices.clear();
    batch.indices.clear();
    auto finite = [](const RasterVertex& q) {
        return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.rhw);
    };
    if (type == PT_POINTLIST) {
        for (uint32_t i = 0; i < primitiveCount; ++i)
            if (finite(vertexAt(i))) batch.vertices.push_back(vertexAt(i));
        if (!batch.vertices.empty()) raster.drawPoints(batch.vertices.data(), uint32_t(batch.vertices.size()), nullptr, 0);
        return;
    }
    if (type == PT_LINELIST || type == PT_LINESTRIP) {
        for (uint32_t i = 0; i < primitiveCount; ++i) {
            uint32_t i0 = type == PT_LINELIST ? 2 * i : i;
            RasterVertex a = vertexAt(i0), b = vertexAt(i0 + 1);
            if (!finite(a) || !finite(b)) continue;
            if (setup.flat) {
                std::copy(a.diffuse, a.diffuse + 4, b.diffuse);
                std::copy(a.specular, a.specular + 4, b.specular);
            }
            batch.vertices.push_back(a);
            batch.vertices.push_back(b);
        }
        if (!batch.vertices.empty()) raster.drawLines(batch.vertices.data(), uint32_t(batch.vertices.size()), nullptr, 0);
        return;
    }
    uint32_t count = 0;
    for (uint32_t i = 0; i < primitiveCount; ++i) {
        uint32_t c[3];
        triangleCorners(type, i, c);
        uint32_t v[3];
        for (int k = 0; k < 3; ++k) v[k] = indices ? indices[c[k]] : c[k];
        const RasterVertex &t0 = vertices[v[0]], &t1 = vertices[v[1]], &t2 = vertices[v[2]];
        if (!finite(t0) || !finite(t1) || !finite(t2) || culled(setup.cull, triangleArea(t0, t1, t2))) continue;
        for (int k = 0; k < 3; ++k) count = std::max(count, v[k] + 1);
        batch.indices.insert(batch.indices.end(), {v[0], v[1], v[2]});
    }
    if (!batch.indices.empty())
        raster.drawTriangles(vertices, count, batch.indices.data(), uint32_t(batch.indices.size()));
}

}  // namespace gfx

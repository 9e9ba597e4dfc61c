// Which pixels a primitive covers: pixel centres, the top-left rule, lines,
// points and sprites, fill modes, clears, and the split across threads.
#include "raster_fixture.h"

#include <sched.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace gfxtest {
namespace {

// A frame drawn on some threads: what it must share with the same frame
// drawn on one.
struct Drawn {
    std::vector<uint8_t> colour, depth;
    RasterStats stats;
};

void expectAsOnOneThread(const Drawn& many, const Drawn& one) {
    EXPECT_EQ(many.colour, one.colour);
    EXPECT_EQ(many.depth, one.depth);
    EXPECT_EQ(many.stats.pixelsShaded, one.stats.pixelsShaded);
    EXPECT_EQ(many.stats.trianglesDrawn, one.stats.trianglesDrawn);
}

class Coverage : public RasterTest {
protected:
    // Pixels of the target that are not the clear colour, as a string of
    // rows, for readable failures.
    std::string mask(uint32_t w, uint32_t h, uint32_t background = 0) const {
        std::string s;
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) s += pixel(x, y) != background ? '#' : '.';
            s += '\n';
        }
        return s;
    }
    // A list of triangles drawn in the fixture's state, then flushed.
    void triangles(const RasterVertex* v, uint32_t count) {
        ASSERT_TRUE(r.beginDraw(st));
        r.drawTriangles(v, count, nullptr, 0);
        r.flush();
    }
    void additive() {
        st.renderStates[RS_ALPHABLENDENABLE] = 1;
        st.renderStates[RS_SRCBLEND] = BLEND_ONE;
        st.renderStates[RS_DESTBLEND] = BLEND_ONE;
    }
};

TEST_F(Coverage, IntegerRectangleCoversPixelsWhoseCentresAreInside) {
    clear(0);
    rect(0, 0, 4, 3, 0.5f, 0xffffffff);
    EXPECT_EQ(mask(6, 5),
              "####..\n"
              "####..\n"
              "####..\n"
              "......\n"
              "......\n");
}

TEST_F(Coverage, HalfPixelOffsetRectangleMovesCoverage) {
    clear(0);
    rect(0.5f, 0.5f, 3.5f, 2.5f, 0.5f, 0xffffffff);
    EXPECT_EQ(mask(5, 4),
              ".....\n"
              ".###.\n"
              ".###.\n"
              ".....\n");
}

TEST_F(Coverage, SharedEdgesAreDrawnExactlyOnce) {
    clear(0);
    additive();
    // A fan of triangles around a centre, sharing every inner edge, plus a
    // diagonal split: every pixel inside must get exactly one contribution.
    RasterVertex c = vtx(8.3f, 7.6f, 0.5f, 0xff202020);
    RasterVertex ring[6] = {vtx(1.1f, 1.0f, 0.5f, 0xff202020), vtx(15.2f, 0.5f, 0.5f, 0xff202020),
                            vtx(16.0f, 8.0f, 0.5f, 0xff202020), vtx(14.0f, 15.5f, 0.5f, 0xff202020),
                            vtx(2.0f, 16.0f, 0.5f, 0xff202020), vtx(0.0f, 8.0f, 0.5f, 0xff202020)};
    std::vector<RasterVertex> tris;
    for (int i = 0; i < 6; ++i) {
        tris.push_back(c);
        tris.push_back(ring[i]);
        tris.push_back(ring[(i + 1) % 6]);
    }
    triangles(tris.data(), uint32_t(tris.size()));
    int covered = 0;
    for (uint32_t y = 0; y < 17; ++y)
        for (uint32_t x = 0; x < 17; ++x) {
            uint32_t p = pixel(x, y);
            if (p == 0) continue;
            ++covered;
            EXPECT_EQ(p & 0xffffff, 0x202020u) << "pixel " << x << "," << y;
        }
    EXPECT_GT(covered, 150);
}

TEST_F(Coverage, TopAndLeftEdgesIncludedRightAndBottomExcluded) {
    clear(0);
    // Right triangle with a horizontal top edge on row 2 and a vertical left
    // edge on column 2 (both through pixel centres), hypotenuse from (6,2)
    // to (2,6): the centres on it, e.g. (4,4), lie on a right edge.
    RasterVertex v[3] = {vtx(2, 2), vtx(6, 2), vtx(2, 6)};
    triangles(v, 3);
    EXPECT_EQ(mask(7, 7),
              ".......\n"
              ".......\n"
              "..####.\n"
              "..###..\n"
              "..##...\n"
              "..#....\n"
              ".......\n");
    // The same triangle mirrored: now the vertical edge on column 6 is a
    // right edge and is left out, as is the bottom edge on row 6.
    clear(0);
    RasterVertex m[3] = {vtx(6, 6), vtx(6, 2), vtx(2, 6)};
    triangles(m, 3);
    EXPECT_EQ(mask(7, 7),
              ".......\n"
              ".......\n"
              ".......\n"
              ".....#.\n"
              "....##.\n"
              "...###.\n"
              ".......\n");
}

TEST_F(Coverage, SliverBetweenCentresDrawsNothing) {
    clear(0);
    RasterVertex v[3] = {vtx(2.1f, 1), vtx(2.9f, 1), vtx(2.5f, 9)};
    triangles(v, 3);
    EXPECT_EQ(mask(W, H).find('#'), std::string::npos);
}

TEST_F(Coverage, ViewportAndScissorLimitWrites) {
    clear(0);
    st.viewport = RasterViewport{2, 1, 4, 3, 0.0f, 1.0f};
    rect(0, 0, 10, 10, 0.5f, 0xffffffff);
    EXPECT_EQ(mask(8, 5),
              "........\n"
              "..####..\n"
              "..####..\n"
              "..####..\n"
              "........\n");
    clear(0);
    st.viewport = RasterViewport{0, 0, W, H, 0.0f, 1.0f};
    st.scissorEnable = true;
    st.scissor = RasterRect{1, 1, 3, 2};
    rect(0, 0, 10, 10, 0.5f, 0xffffffff);
    EXPECT_EQ(mask(4, 3),
              "....\n"
              ".##.\n"
              "....\n");
}

TEST_F(Coverage, GouraudInterpolatesAndFlatTakesTheFirstVertex) {
    clear(0);
    // Colour ramps from black at x=0 to red at x=16 along a wide quad.
    RasterVertex v[4] = {vtx(0, 0, 0.5f, 0xff000000), vtx(16, 0, 0.5f, 0xffff0000),
                         vtx(0, 4, 0.5f, 0xff000000), vtx(16, 4, 0.5f, 0xffff0000)};
    uint32_t idx[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_TRUE(r.beginDraw(st));
    r.drawTriangles(v, 4, idx, 6);
    r.flush();
    EXPECT_TRUE(colourNear(pixel(8, 1), 0xff800000, 1));
    EXPECT_TRUE(colourNear(pixel(4, 2), 0xff400000, 1));

    st.renderStates[RS_SHADEMODE] = SHADE_FLAT;
    uint32_t idx2[6] = {1, 2, 0, 2, 1, 3};  // first triangle starts at red, second at black
    ASSERT_TRUE(r.beginDraw(st));
    r.drawTriangles(v, 4, idx2, 6);
    r.flush();
    EXPECT_EQ(pixel(1, 1), 0xffff0000u);   // in triangle 1-2-0
    EXPECT_EQ(pixel(14, 3), 0xff000000u);  // in triangle 2-1-3
}

TEST_F(Coverage, AttributesArePerspectiveCorrect) {
    clear(0);
    // Left edge at w=1, right edge at w=4. A colour going 0 -> 1 across the
    // screen is, at the screen midpoint, (0.5*0.25) / (0.5*1 + 0.5*0.25) =
    // 0.2, not the 0.5 of screen-space interpolation.
    auto v = [](float x, float y, float rhw, uint32_t c) {
        RasterVertex r = vtx(x, y, 0.5f, c);
        r.rhw = rhw;
        return r;
    };
    RasterVertex q[4] = {v(0, 0, 1.0f, 0xff000000), v(16, 0, 0.25f, 0xffff0000),
                         v(0, 4, 1.0f, 0xff000000), v(16, 4, 0.25f, 0xffff0000)};
    uint32_t idx[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_TRUE(r.beginDraw(st));
    r.drawTriangles(q, 4, idx, 6);
    r.flush();
    uint32_t red = (pixel(8, 2) >> 16) & 255;
    EXPECT_NEAR(double(red), 0.2 * 255, 2.0);
}

TEST_F(Coverage, HorizontalAndVerticalLinesWithAndWithoutLastPixel) {
    clear(0);
    RasterVertex l[4] = {vtx(1, 1), vtx(5, 1), vtx(7, 0), vtx(7, 3)};
    ASSERT_TRUE(r.beginDraw(st));
    r.drawLines(l, 4, nullptr, 0);
    r.flush();
    EXPECT_EQ(mask(9, 5),
              ".......#.\n"
              ".#####.#.\n"
              ".......#.\n"
              ".......#.\n"
              ".........\n");
    clear(0);
    st.renderStates[RS_LASTPIXEL] = 0;
    ASSERT_TRUE(r.beginDraw(st));
    r.drawLines(l, 4, nullptr, 0);
    r.flush();
    EXPECT_EQ(mask(9, 5),
              ".......#.\n"
              ".####..#.\n"
              ".......#.\n"
              ".........\n"
              ".........\n");
}

TEST_F(Coverage, DiagonalLineHasOnePixelPerColumn) {
    clear(0);
    RasterVertex l[2] = {vtx(0, 0, 0.5f, 0xffff0000), vtx(8, 4, 0.5f, 0xff0000ff)};
    ASSERT_TRUE(r.beginDraw(st));
    r.drawLines(l, 2, nullptr, 0);
    r.flush();
    for (uint32_t x = 0; x <= 8; ++x) {
        int hits = 0;
        for (uint32_t y = 0; y < 6; ++y) hits += pixel(x, y) != 0;
        EXPECT_EQ(hits, 1) << "column " << x;
    }
    // Colour runs from red to blue along the line.
    EXPECT_TRUE(colourNear(pixel(4, 2), 0xff800080, 2));
}

TEST_F(Coverage, PointsCoverTheirSquare) {
    clear(0);
    RasterVertex p[2] = {vtx(3, 3), vtx(10, 10)};
    p[1].pointSize = 4.0f;
    ASSERT_TRUE(r.beginDraw(st));
    r.drawPoints(p, 2, nullptr, 0);
    r.flush();
    EXPECT_NE(pixel(3, 3), 0u);
    EXPECT_EQ(pixel(2, 3) | pixel(4, 3) | pixel(3, 2) | pixel(3, 4), 0u);
    // A size-4 point at (10,10) covers [8,12) on both axes.
    int count = 0;
    for (uint32_t y = 6; y < 14; ++y)
        for (uint32_t x = 6; x < 14; ++x) count += pixel(x, y) != 0;
    EXPECT_EQ(count, 16);
    EXPECT_NE(pixel(8, 8), 0u);
    EXPECT_NE(pixel(11, 11), 0u);
    EXPECT_EQ(pixel(12, 12), 0u);
}

TEST_F(Coverage, PointSpritesSpanTheWholeTexture) {
    // A 2x2 texture: red, green on top, blue, white below.
    Texture t(2, 2, FMT_A8R8G8B8);
    t.set(0, 0, 0, 0xffff0000);
    t.set(0, 1, 0, 0xff00ff00);
    t.set(0, 0, 1, 0xff0000ff);
    t.set(0, 1, 1, 0xffffffff);
    st.textures[0] = t.view;
    st.stageStates[0][TSS_COLORARG1] = TA_TEXTURE;
    st.renderStates[RS_POINTSPRITEENABLE] = 1;
    clear(0);
    RasterVertex p = vtx(8, 8, 0.5f, 0xffffffff, 0.9f, 0.9f);
    p.pointSize = 8.0f;
    ASSERT_TRUE(r.beginDraw(st));
    r.drawPoints(&p, 1, nullptr, 0);
    r.flush();
    EXPECT_EQ(pixel(5, 5), 0xffff0000u);
    EXPECT_EQ(pixel(10, 5), 0xff00ff00u);
    EXPECT_EQ(pixel(5, 10), 0xff0000ffu);
    EXPECT_EQ(pixel(10, 10), 0xffffffffu);
    EXPECT_EQ(pixel(12, 12), 0u);
    // Without sprites the vertex's own coordinate is used everywhere.
    st.renderStates[RS_POINTSPRITEENABLE] = 0;
    clear(0);
    ASSERT_TRUE(r.beginDraw(st));
    r.drawPoints(&p, 1, nullptr, 0);
    r.flush();
    EXPECT_EQ(pixel(5, 5), 0xffffffffu);
}

TEST_F(Coverage, FillModes) {
    RasterVertex v[3] = {vtx(1, 1), vtx(9, 1), vtx(1, 9)};
    clear(0);
    st.renderStates[RS_FILLMODE] = FILL_POINT;
    triangles(v, 3);
    EXPECT_NE(pixel(1, 1), 0u);
    EXPECT_NE(pixel(9, 1), 0u);
    EXPECT_NE(pixel(1, 9), 0u);
    EXPECT_EQ(pixel(3, 3), 0u);
    EXPECT_EQ(pixel(5, 1), 0u);

    clear(0);
    st.renderStates[RS_FILLMODE] = FILL_WIREFRAME;
    triangles(v, 3);
    EXPECT_NE(pixel(5, 1), 0u);  // top edge
    EXPECT_NE(pixel(1, 5), 0u);  // left edge
    EXPECT_NE(pixel(5, 5), 0u);  // hypotenuse
    EXPECT_EQ(pixel(3, 3), 0u);  // inside stays empty
}

TEST_F(Coverage, ClearWithRectanglesClipsToViewport) {
    clear(0xff000000);
    RasterRect rects[2] = {{1, 1, 3, 2}, {6, 0, 20, 2}};
    RasterViewport vp{0, 0, 8, 8, 0.0f, 1.0f};
    r.clear(CLEAR_TARGET, rects, 2, 0xffffffff, 1.0f, 0, &target.view, nullptr, vp);
    r.flush();
    EXPECT_EQ(mask(10, 3, 0xff000000),
              "......##..\n"
              ".##...##..\n"
              "..........\n");
}

// A cleared rectangle of any left edge and width: its colour and depth words
// take the clear's values, and no word beside it changes (the fill stores
// many words at a time, the last ones of a row fewer).
TEST_F(Coverage, ClearedRectanglesOfEveryEdgeAndWidth) {
    const RasterViewport vp{0, 0, W, H, 0.0f, 1.0f};
    for (int32_t left = 0; left < 6; ++left)
        for (int32_t width = 0; left + width <= int32_t(W); ++width) {
            SCOPED_TRACE(testing::Message() << "left " << left << " width " << width);
            clear(0xff000000u, 0.25f, 5);
            const RasterRect rect{left, 2, left + width, 4};
            r.clear(CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, &rect, 1, 0xff00ff00u, 1.0f, 9, &target.view,
                    &depth.view, vp);
            r.flush();
            for (uint32_t y = 0; y < 6; ++y)
                for (uint32_t x = 0; x < W; ++x) {
                    const bool inside = y >= 2 && y < 4 && int32_t(x) >= left && int32_t(x) < left + width;
                    ASSERT_EQ(pixel(x, y), inside ? 0xff00ff00u : 0xff000000u) << "at " << x << "," << y;
                    ASSERT_EQ(depthAt(x, y), inside ? 0xffffffu : quantiseDepth(FMT_D24S8, 0.25f))
                        << "at " << x << "," << y;
                    ASSERT_EQ(stencilAt(x, y), inside ? 9u : 5u) << "at " << x << "," << y;
                }
        }
}

TEST_F(Coverage, ClearDepthAndStencilSeparately) {
    clear(0, 0.25f, 7);
    EXPECT_EQ(depthAt(3, 3), quantiseDepth(FMT_D24S8, 0.25f));
    EXPECT_EQ(stencilAt(3, 3), 7u);
    r.clear(CLEAR_STENCIL, nullptr, 0, 0, 1.0f, 3, nullptr, &depth.view, st.viewport);
    r.flush();
    EXPECT_EQ(depthAt(3, 3), quantiseDepth(FMT_D24S8, 0.25f));
    EXPECT_EQ(stencilAt(3, 3), 3u);
    r.clear(CLEAR_ZBUFFER, nullptr, 0, 0, 1.0f, 0, nullptr, &depth.view, st.viewport);
    r.flush();
    EXPECT_EQ(depthAt(3, 3), 0xffffffu);
    EXPECT_EQ(stencilAt(3, 3), 3u);
}

TEST_F(Coverage, VeryLongDrawsRunThroughTheQueueInParts) {
    // More primitives than the queue holds at once (each point is two
    // triangles): the middle of the draw is flushed on its own, and every
    // point still lands exactly once.
    clear(0);
    additive();
    const uint32_t count = 140000;
    std::vector<RasterVertex> pts;
    pts.reserve(count);
    for (uint32_t i = 0; i < count; ++i) pts.push_back(vtx(float(i % 32), float((i / 32) % 32), 0.5f, 0xff010000));
    ASSERT_TRUE(r.beginDraw(st));
    r.drawPoints(pts.data(), count, nullptr, 0);
    r.flush();
    uint64_t sum = 0;
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) sum += (pixel(x, y) >> 16) & 255;
    EXPECT_EQ(sum, count);
    EXPECT_EQ(r.stats().pixelsShaded, count);
}

// Random triangles of every size, each drawn alone, against the rule itself:
// a pixel is covered when its centre is inside the triangle's edges, after
// snapping to 1/16 pixel (halves of a sixteenth away from zero), centres on
// an edge counting only for top and left edges. Small and large triangles
// are walked by different code; set-up takes triangles alone or four at
// once, so most draws put the triangle among empty ones, in any place.
TEST_F(Coverage, RandomTrianglesCoverExactlyThePixelsTheRuleGives) {
    Rng rng{777};
    const RasterViewport vp{0, 0, W, H, 0.0f, 1.0f};
    for (int i = 0; i < 300; ++i) {
        const float size = i % 3 == 0 ? 40.0f : i % 3 == 1 ? 12.0f : 4.0f;
        const float cx = rng.range(-4.0f, float(W) + 4.0f), cy = rng.range(-4.0f, float(H) + 4.0f);
        RasterVertex v[3];
        for (RasterVertex& q : v) q = vtx(cx + rng.range(-size, size), cy + rng.range(-size, size), 0.5f, 0xffffffff);
        // Now and then on exact pixel centres and halves, where the tie rule
        // decides, or halfway between two sixteenths, where the snapping does.
        if (i % 5 == 0)
            for (RasterVertex& q : v) q.x = std::round(q.x * 2.0f) / 2.0f, q.y = std::round(q.y * 2.0f) / 2.0f;
        if (i % 5 == 1)
            for (RasterVertex& q : v)
                q.x = (std::floor(q.x * 16.0f) + 0.5f) / 16.0f, q.y = (std::floor(q.y * 16.0f) + 0.5f) / 16.0f;
        std::vector<RasterVertex> draw;
        const int others = i % 4 == 3 ? 0 : 3 + int(rng.below(3)), place = int(rng.below(uint32_t(others) + 1));
        for (int k = 0; k <= others; ++k) {
            if (k == place) draw.insert(draw.end(), v, v + 3);
            else draw.insert(draw.end(), 3, v[rng.below(3)]);  // no area: draws nothing
        }
        r.clear(CLEAR_TARGET, nullptr, 0, 0, 1.0f, 0, &target.view, nullptr, vp);
        triangles(draw.data(), uint32_t(draw.size()));
        int64_t X[3], Y[3];
        for (int k = 0; k < 3; ++k) {
            X[k] = std::llround(double(v[k].x) * 16.0);
            Y[k] = std::llround(double(v[k].y) * 16.0);
        }
        int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
        if (area < 0) std::swap(X[1], X[2]), std::swap(Y[1], Y[2]);
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) {
                bool inside = area != 0;
                for (int e = 0; e < 3 && inside; ++e) {
                    int j = (e + 1) % 3;
                    int64_t dX = X[j] - X[e], dY = Y[j] - Y[e];
                    int64_t f = -dY * (int64_t(x) * 16 - X[e]) + dX * (int64_t(y) * 16 - Y[e]);
                    bool topLeft = dY < 0 || (dY == 0 && dX > 0);
                    inside = f > 0 || (f == 0 && topLeft);
                }
                ASSERT_EQ(pixel(x, y) != 0, inside) << "triangle " << i << " pixel " << x << "," << y;
            }
    }
}

// Triangles mapped straight into set-up's form can leave the culling to
// set-up: it drops those of the culled winding and those with no or no
// finite area, measured as the front measures it (twice the signed area from
// x and y in floats). Each draw holds a few triangles of either winding,
// some without area; blending adds them up, so each one left in shows.
TEST_F(Coverage, SetUpCullsDirectTrianglesAsTheFrontWould) {
    Rng rng{9090};
    additive();
    for (int i = 0; i < 120; ++i) {
        const uint32_t cull = CULL_NONE + uint32_t(i % 3);
        std::vector<RasterVertex> v;
        const uint32_t count = 1 + rng.below(9);
        for (uint32_t t = 0; t < count; ++t) {
            const float cx = rng.range(0.0f, float(W)), cy = rng.range(0.0f, float(H)), size = rng.range(2.0f, 20.0f);
            const uint32_t colour = 0xff000000u | (rng.word() & 0x1f1f1fu);
            for (int k = 0; k < 3; ++k)
                v.push_back(vtx(cx + rng.range(-size, size), cy + rng.range(-size, size), 0.5f, colour));
            if (rng.below(6) == 0) v[v.size() - 1] = v[v.size() - 2];  // no area
        }
        // What the front keeps, drawn as it draws.
        std::vector<RasterVertex> kept;
        for (uint32_t t = 0; t < count; ++t) {
            const RasterVertex &a = v[3 * t], &b = v[3 * t + 1], &c = v[3 * t + 2];
            const float area = (a.x * b.y - b.x * a.y) + (b.x * c.y - c.x * b.y) + (c.x * a.y - a.x * c.y);
            const bool dropped = !(area != 0.0f) || (cull == CULL_CCW && area < 0.0f) || (cull == CULL_CW && area > 0.0f);
            if (!dropped) kept.insert(kept.end(), {a, b, c});
        }
        clear(0);
        ASSERT_TRUE(r.beginDraw(st));
        if (!kept.empty()) r.drawTriangles(kept.data(), uint32_t(kept.size()), nullptr, 0);
        r.flush();
        const std::vector<uint8_t> want = target.bytes;
        clear(0);
        ASSERT_TRUE(r.beginDraw(st));
        Rasteriser::DirectTriangles d;
        ASSERT_TRUE(r.beginDirectTriangles(uint32_t(v.size()), count, &d));
        for (size_t k = 0; k < v.size(); ++k) r.packVertex(v[k], d.vertices + k * d.stride);
        for (uint32_t k = 0; k < 3 * count; ++k) d.indices[k] = k;
        d.cull = cull;
        r.commitDirectTriangles(d, count);
        r.flush();
        ASSERT_EQ(target.bytes, want) << "draw " << i << " cull " << cull;
    }
}

// Set-up reads a triangle's values straight from its vertices (in
// perspective each attribute times rhw as it is loaded, several planes at
// a time), and copies them first when it may change them (wrapping, flat
// shading). Coordinates too close together to wrap come through the copy
// unchanged: the pictures must be the same, affine and in perspective, for
// counts of planes that leave none, one or more over a group.
TEST_F(Coverage, SetUpGivesTheSamePlanesWhetherItCopiesTheValuesOrNot) {
    Texture tex(16, 16, FMT_A8R8G8B8);
    Rng rng{4242};
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) tex.set(0, x, y, rng.word());
    st.stageStates[0][TSS_COLOROP] = TOP_MODULATE;
    st.stageStates[0][TSS_COLORARG1] = TA_TEXTURE;
    st.stageStates[0][TSS_COLORARG2] = TA_DIFFUSE;
    st.renderStates[RS_ZENABLE] = ZB_TRUE;
    for (int perspective = 0; perspective < 2; ++perspective) {
        std::vector<RasterVertex> v;
        for (int i = 0; i < 200; ++i) {
            const float size = i % 2 ? 3.0f : 14.0f;
            const float cx = rng.range(0.0f, float(W)), cy = rng.range(0.0f, float(H));
            for (int k = 0; k < 3; ++k) {
                v.push_back(vtx(cx + rng.range(-size, size), cy + rng.range(-size, size), rng.unit(), rng.word(),
                                rng.range(0.0f, 0.45f), rng.range(0.0f, 0.45f),
                                perspective ? rng.range(0.25f, 4.0f) : 1.0f));
                setSpecular(v.back(), rng.word());
                v.back().tex[1][0] = rng.range(0.0f, 0.45f);
                v.back().tex[1][1] = rng.range(0.0f, 0.45f);
            }
        }
        // Diffuse alone, with a texture's coordinates, with specular too,
        // and with a second stage's coordinates.
        for (int attrs = 0; attrs < 4; ++attrs) {
            SCOPED_TRACE(testing::Message() << "perspective " << perspective << ", attributes " << attrs);
            st.textures[0] = attrs >= 1 ? tex.view : TextureView{};
            st.stageStates[0][TSS_COLORARG1] = attrs >= 1 ? TA_TEXTURE : TA_DIFFUSE;
            st.renderStates[RS_SPECULARENABLE] = attrs >= 2;
            st.textures[1] = attrs >= 3 ? tex.view : TextureView{};
            st.stageStates[1][TSS_COLOROP] = attrs >= 3 ? TOP_ADD : TOP_DISABLE;
            st.stageStates[1][TSS_COLORARG1] = TA_TEXTURE;
            st.stageStates[1][TSS_COLORARG2] = TA_CURRENT;
            st.stageStates[1][TSS_TEXCOORDINDEX] = 1;
            auto render = [&](uint32_t wrap) {
                st.renderStates[RS_WRAP0] = wrap;
                clear(0);
                EXPECT_TRUE(r.beginDraw(st));
                r.drawTriangles(v.data(), uint32_t(v.size()), nullptr, 0);
                r.flush();
                return target.bytes;
            };
            const std::vector<uint8_t> direct = render(0);
            EXPECT_EQ(render(WRAP_U | WRAP_V), direct);
        }
    }
}

TEST(CoverageThreads, ThreadCountDoesNotChangeThePicture) {
    const uint32_t w = 96, h = 80;
    auto render = [&](unsigned threads) {
        Image target(w, h, FMT_X8R8G8B8), depth(w, h, FMT_D16);
        PipelineState st;
        st.renderTarget = target.view;
        st.depthStencil = depth.view;
        st.viewport = RasterViewport{0, 0, w, h, 0.0f, 1.0f};
        st.renderStates[RS_ZENABLE] = ZB_TRUE;
        st.renderStates[RS_ALPHABLENDENABLE] = 1;
        st.renderStates[RS_SRCBLEND] = BLEND_SRCALPHA;
        st.renderStates[RS_DESTBLEND] = BLEND_INVSRCALPHA;
        st.stageStates[0][TSS_COLOROP] = TOP_SELECTARG1;
        st.stageStates[0][TSS_COLORARG1] = TA_DIFFUSE;
        st.stageStates[0][TSS_ALPHAARG1] = TA_DIFFUSE;
        Rasteriser r(threads);
        r.clear(CLEAR_TARGET | CLEAR_ZBUFFER, nullptr, 0, 0xff102030, 1.0f, 0, &target.view,
                &depth.view, st.viewport);
        std::vector<RasterVertex> v;
        uint32_t seed = 12345;
        auto rnd = [&] {
            seed = seed * 214013u + 2531011u;
            return float((seed >> 16) & 0x7fff) / 32767.0f;
        };
        // Enough triangles in one draw that several threads share the set-up.
        for (int i = 0; i < 3000; ++i) {
            uint32_t c = (uint32_t(rnd() * 255) << 24) | (uint32_t(rnd() * 0xffffff));
            float z = rnd();
            float cx = rnd() * w, cy = rnd() * h;
            for (int k = 0; k < 3; ++k) v.push_back(vtx(cx + (rnd() - 0.5f) * 30, cy + (rnd() - 0.5f) * 30, z, c));
        }
        r.beginDraw(st);
        r.drawTriangles(v.data(), uint32_t(v.size()), nullptr, 0);
        r.flush();
        return target.bytes;
    };
    auto one = render(1);
    EXPECT_EQ(one, render(3));
    EXPECT_EQ(one, render(8));
}

// Asked for no particular count, the rasteriser takes a thread per processor
// the process may run on: pinned to fewer processors than the machine has,
// more threads would only wait for one another.
TEST(CoverageThreads, TheDefaultCountIsTheProcessorsTheProcessMayRunOn) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned pinned = Rasteriser(0).threadCount();
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(pinned, 1u);
    EXPECT_EQ(Rasteriser(0).threadCount(), unsigned(CPU_COUNT(&all)));
}

// Many small draws, each with its own state, and clears among them: far more
// than the queue holds before it is handed to the background, so that with
// several threads parts of the frame are drawn while later draws are queued.
// Blending and depth make the order show: every pixel, depth word and count
// must be as on one thread.
TEST(CoverageThreads, QueuesDrawnInTheBackgroundKeepTheDrawOrder) {
    const uint32_t w = 128, h = 96;
    auto render = [&](unsigned threads) {
        Image target(w, h, FMT_X8R8G8B8), depth(w, h, FMT_D24S8);
        PipelineState st;
        st.renderTarget = target.view;
        st.depthStencil = depth.view;
        st.viewport = RasterViewport{0, 0, w, h, 0.0f, 1.0f};
        st.renderStates[RS_ZENABLE] = ZB_TRUE;
        st.renderStates[RS_ZWRITEENABLE] = 1;
        st.stageStates[0][TSS_COLOROP] = TOP_SELECTARG1;
        st.stageStates[0][TSS_COLORARG1] = TA_DIFFUSE;
        st.stageStates[0][TSS_ALPHAARG1] = TA_DIFFUSE;
        Rasteriser r(threads);
        r.clear(CLEAR_TARGET | CLEAR_ZBUFFER, nullptr, 0, 0xff102030, 1.0f, 0, &target.view, &depth.view,
                st.viewport);
        uint32_t seed = 777;
        auto rnd = [&] {
            seed = seed * 214013u + 2531011u;
            return float((seed >> 16) & 0x7fff) / 32767.0f;
        };
        std::vector<RasterVertex> v;
        for (int d = 0; d < 600; ++d) {
            // Blending on and off, and the depth test reversed now and then.
            st.renderStates[RS_ALPHABLENDENABLE] = d % 3 != 0;
            st.renderStates[RS_SRCBLEND] = BLEND_SRCALPHA;
            st.renderStates[RS_DESTBLEND] = d % 2 ? BLEND_INVSRCALPHA : BLEND_ONE;
            st.renderStates[RS_ZFUNC] = d % 7 == 0 ? CMP_GREATEREQUAL : CMP_LESSEQUAL;
            if (d % 150 == 75) {
                const RasterRect band{0, int32_t(d % h), int32_t(w), int32_t(d % h) + 9};
                r.clear(CLEAR_TARGET | CLEAR_ZBUFFER, &band, 1, 0xff000000u | uint32_t(d) * 2654435761u, 0.5f, 0,
                        &target.view, &depth.view, st.viewport);
            }
            v.clear();
            for (int i = 0; i < 40; ++i) {
                const uint32_t c = (uint32_t(rnd() * 255) << 24) | uint32_t(rnd() * 0xffffff);
                const float z = rnd(), cx = rnd() * w, cy = rnd() * h;
                for (int k = 0; k < 3; ++k)
                    v.push_back(vtx(cx + (rnd() - 0.5f) * 24, cy + (rnd() - 0.5f) * 24, z, c));
            }
            r.beginDraw(st);
            r.drawTriangles(v.data(), uint32_t(v.size()), nullptr, 0);
        }
        // Two large draws, then at once one blended over the whole target:
        // it must wait for them, however long the background takes.
        st.renderStates[RS_ALPHABLENDENABLE] = 1;
        st.renderStates[RS_DESTBLEND] = BLEND_INVSRCALPHA;
        st.renderStates[RS_ZFUNC] = CMP_ALWAYS;
        for (int d = 0; d < 2; ++d) {
            v.clear();
            for (int i = 0; i < 5000; ++i) {
                const uint32_t c = (uint32_t(rnd() * 255) << 24) | uint32_t(rnd() * 0xffffff);
                const float z = rnd(), cx = rnd() * w, cy = rnd() * h;
                for (int k = 0; k < 3; ++k)
                    v.push_back(vtx(cx + (rnd() - 0.5f) * 40, cy + (rnd() - 0.5f) * 40, z, c));
            }
            r.beginDraw(st);
            r.drawTriangles(v.data(), uint32_t(v.size()), nullptr, 0);
        }
        const float fw = float(w), fh = float(h);
        const RasterVertex cover[6] = {vtx(0, 0, 0.5f, 0x80FFFFFF),  vtx(fw, 0, 0.5f, 0x80FFFFFF),
                                       vtx(0, fh, 0.5f, 0x80FFFFFF), vtx(fw, 0, 0.5f, 0x80FFFFFF),
                                       vtx(fw, fh, 0.5f, 0x80FFFFFF), vtx(0, fh, 0.5f, 0x80FFFFFF)};
        r.beginDraw(st);
        r.drawTriangles(cover, 6, nullptr, 0);
        r.flush();
        return Drawn{target.bytes, depth.bytes, r.stats()};
    };
    const Drawn one = render(1);
    for (unsigned threads : {2u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        expectAsOnOneThread(render(threads), one);
    }
}

// A queue of small triangles handed to the background is drawn there in
// order on one thread, until the thread that flushes comes to help: the rest
// is then shared in tiles. Wherever that happens (the flush comes at once,
// or after the background has drawn part of the queue), every pixel, depth
// word and count must be as on one thread: blending and depth make a
// triangle drawn twice, lost or out of order show.
TEST(CoverageThreads, AQueueDrawnInOrderIsSharedWithTheThreadThatFlushes) {
    const uint32_t w = 160, h = 120;
    struct Result {
        std::vector<uint8_t> colour, depth;
        RasterStats stats;
    };
    auto render = [&](unsigned threads, std::chrono::microseconds helpAfter) {
        Image target(w, h, FMT_X8R8G8B8), depth(w, h, FMT_D24S8);
        PipelineState st;
        st.renderTarget = target.view;
        st.depthStencil = depth.view;
        st.viewport = RasterViewport{0, 0, w, h, 0.0f, 1.0f};
        st.renderStates[RS_ZENABLE] = ZB_TRUE;
        st.renderStates[RS_ZWRITEENABLE] = 1;
        st.renderStates[RS_ALPHABLENDENABLE] = 1;
        st.renderStates[RS_SRCBLEND] = BLEND_SRCALPHA;
        st.stageStates[0][TSS_COLOROP] = TOP_SELECTARG1;
        st.stageStates[0][TSS_COLORARG1] = TA_DIFFUSE;
        st.stageStates[0][TSS_ALPHAARG1] = TA_DIFFUSE;
        Rasteriser r(threads);
        r.clear(CLEAR_TARGET | CLEAR_ZBUFFER, nullptr, 0, 0xff102030, 1.0f, 0, &target.view, &depth.view,
                st.viewport);
        uint32_t seed = 9001;
        auto rnd = [&] {
            seed = seed * 214013u + 2531011u;
            return float((seed >> 16) & 0x7fff) / 32767.0f;
        };
        std::vector<RasterVertex> v;
        // Draws too short to be handed over alone, a clear among them (the
        // queue's own primitives), then a long one: the next draw hands all
        // of it to the background.
        for (int d = 0; d < 8; ++d) {
            st.renderStates[RS_DESTBLEND] = d % 2 ? BLEND_INVSRCALPHA : BLEND_ONE;
            st.renderStates[RS_ZFUNC] = d % 3 == 0 ? CMP_GREATEREQUAL : CMP_LESSEQUAL;
            if (d == 5) {
                const RasterRect band{0, 40, int32_t(w), 52};
                r.clear(CLEAR_TARGET | CLEAR_ZBUFFER, &band, 1, 0xff405060, 0.5f, 0, &target.view, &depth.view,
                        st.viewport);
            }
            v.clear();
            for (int i = 0; i < (d < 7 ? 1000 : 40000); ++i) {
                const uint32_t c = (uint32_t(rnd() * 255) << 24) | uint32_t(rnd() * 0xffffff);
                const float z = rnd(), cx = rnd() * w, cy = rnd() * h;
                for (int k = 0; k < 3; ++k)
                    v.push_back(vtx(cx + (rnd() - 0.5f) * 12, cy + (rnd() - 0.5f) * 12, z, c));
            }
            r.beginDraw(st);
            r.drawTriangles(v.data(), uint32_t(v.size()), nullptr, 0);
        }
        st.renderStates[RS_DESTBLEND] = BLEND_INVSRCALPHA;
        r.beginDraw(st);
        r.drawTriangles(v.data(), 30, nullptr, 0);
        std::this_thread::sleep_for(helpAfter);
        r.flush();
        return Result{target.bytes, depth.bytes, r.stats()};
    };
    const Result one = render(1, std::chrono::microseconds(0));
    for (int helpAfter : {0, 500, 2000, 6000}) {
        SCOPED_TRACE(helpAfter);
        const Result two = render(2, std::chrono::microseconds(helpAfter));
        EXPECT_EQ(two.colour, one.colour);
        EXPECT_EQ(two.depth, one.depth);
        EXPECT_EQ(two.stats.pixelsShaded, one.stats.pixelsShaded);
        EXPECT_EQ(two.stats.trianglesDrawn, one.stats.trianglesDrawn);
    }
}

// A long run of draws in one state, with only betweenDraws() between them
// (as the device does when a draw's state equals the last): the queue goes
// to the background between two of them, and the draws after go on in the
// same state. Blending shows the order and a lost state drops pixels.
TEST(CoverageThreads, DrawsInOneStateGoOnAcrossAHandOver) {
    const uint32_t w = 96, h = 64;
    auto render = [&](unsigned threads) {
        Image target(w, h, FMT_X8R8G8B8);
        PipelineState st;
        st.renderTarget = target.view;
        st.viewport = RasterViewport{0, 0, w, h, 0.0f, 1.0f};
        st.renderStates[RS_ALPHABLENDENABLE] = 1;
        st.renderStates[RS_SRCBLEND] = BLEND_SRCALPHA;
        st.renderStates[RS_DESTBLEND] = BLEND_INVSRCALPHA;
        st.stageStates[0][TSS_COLOROP] = TOP_SELECTARG1;
        st.stageStates[0][TSS_COLORARG1] = TA_DIFFUSE;
        st.stageStates[0][TSS_ALPHAARG1] = TA_DIFFUSE;
        Rasteriser r(threads);
        r.clear(CLEAR_TARGET, nullptr, 0, 0xff102030, 1.0f, 0, &target.view, nullptr, st.viewport);
        uint32_t seed = 4242;
        auto rnd = [&] {
            seed = seed * 214013u + 2531011u;
            return float((seed >> 16) & 0x7fff) / 32767.0f;
        };
        EXPECT_TRUE(r.beginDraw(st));
        std::vector<RasterVertex> v;
        for (int d = 0; d < 400; ++d) {
            if (d) r.betweenDraws();
            v.clear();
            for (int i = 0; i < 60; ++i) {
                const uint32_t c = (uint32_t(rnd() * 255) << 24) | uint32_t(rnd() * 0xffffff);
                const float cx = rnd() * w, cy = rnd() * h;
                for (int k = 0; k < 3; ++k) v.push_back(vtx(cx + (rnd() - 0.5f) * 20, cy + (rnd() - 0.5f) * 20, 0.5f, c));
            }
            r.drawTriangles(v.data(), uint32_t(v.size()), nullptr, 0);
        }
        r.flush();
        return std::make_pair(target.bytes, r.stats().pixelsShaded);
    };
    const auto one = render(1);
    for (unsigned threads : {2u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        const auto many = render(threads);
        EXPECT_EQ(many.first, one.first);
        EXPECT_EQ(many.second, one.second);
    }
}

// A crowd with stencil shadow volumes, as a frame of the game draws it: each
// actor's small triangles (set up from packed vertices, some drawn only
// where the stencil is non-zero), then its volume's large quads counted into
// the stencil (no colour or depth written; one pass adding with saturation,
// one taking away, so that the order of the two shows), each quad a draw of
// its own, and last a blended shade over the pixels left counted. Far more
// than the queue holds before it goes to the background: with several
// threads, queues of large triangles are drawn in tiles there while later
// draws are queued, and the flush shares the tiles left with it. Every
// pixel, depth-stencil word and count must be as on one thread.
TEST(CoverageThreads, StencilVolumesAmongColourDrawsKeepTheDrawOrder) {
    const uint32_t w = 320, h = 200;
    auto render = [&](unsigned threads) -> Drawn {
        Image target(w, h, FMT_X8R8G8B8), depth(w, h, FMT_D24S8);
        PipelineState base;
        base.renderTarget = target.view;
        base.depthStencil = depth.view;
        base.viewport = RasterViewport{0, 0, w, h, 0.0f, 1.0f};
        base.renderStates[RS_ZENABLE] = ZB_TRUE;
        base.stageStates[0][TSS_COLOROP] = TOP_SELECTARG1;
        base.stageStates[0][TSS_COLORARG1] = TA_DIFFUSE;
        base.stageStates[0][TSS_ALPHAARG1] = TA_DIFFUSE;
        Rasteriser r(threads);
        r.clear(CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, nullptr, 0, 0xff203040, 1.0f, 0, &target.view,
                &depth.view, base.viewport);
        Rng rng{2024};
        std::vector<RasterVertex> v;
        std::vector<uint32_t> idx;
        for (int a = 0; a < 48; ++a) {
            // The actor: small triangles around its place, in perspective.
            PipelineState st = base;
            if (a % 3 == 2) {
                st.renderStates[RS_STENCILENABLE] = 1;
                st.renderStates[RS_STENCILFUNC] = CMP_NOTEQUAL;
                st.renderStates[RS_STENCILREF] = 0;
            }
            const float cx = rng.range(0, float(w)), cy = rng.range(0, float(h));
            v.clear();
            idx.clear();
            for (int t = 0; t < 320; ++t) {
                const uint32_t c = 0xff000000u | (rng.word() & 0xffffff);
                const float x = cx + rng.range(-40, 40), y = cy + rng.range(-40, 40), z = rng.range(0.2f, 0.8f);
                const float rhw = rng.range(0.5f, 2.0f);
                for (int k = 0; k < 3; ++k) {
                    idx.push_back(uint32_t(v.size()));
                    v.push_back(vtx(x + rng.range(-6, 6), y + rng.range(-6, 6), z, c, 0, 0, rhw));
                }
            }
            EXPECT_TRUE(r.beginDraw(st));
            Rasteriser::DirectTriangles d;
            if (!r.beginDirectTriangles(uint32_t(v.size()), uint32_t(idx.size() / 3), &d)) {
                ADD_FAILURE() << "no direct triangles";
                return {};
            }
            for (size_t k = 0; k < v.size(); ++k) r.packVertex(v[k], d.vertices + k * d.stride);
            std::copy(idx.begin(), idx.end(), d.indices);
            r.commitDirectTriangles(d, uint32_t(idx.size() / 3));
            // Its volume: quads from near it far across the target, twice.
            st = base;
            st.renderStates[RS_ZWRITEENABLE] = 0;
            st.renderStates[RS_ALPHABLENDENABLE] = 1;
            st.renderStates[RS_SRCBLEND] = BLEND_ZERO;
            st.renderStates[RS_DESTBLEND] = BLEND_ONE;
            st.renderStates[RS_STENCILENABLE] = 1;
            st.renderStates[RS_STENCILFUNC] = CMP_ALWAYS;
            for (uint32_t pass : {uint32_t(STENCILOP_INCRSAT), uint32_t(STENCILOP_DECRSAT)}) {
                st.renderStates[RS_STENCILPASS] = pass;
                EXPECT_TRUE(r.beginDraw(st));
                for (int q = 0; q < 5; ++q) {
                    if (q) r.betweenDraws();
                    const float x0 = cx + rng.range(-30, 30), y0 = cy + rng.range(-30, 30);
                    const float x1 = x0 + rng.range(-300, 300), y1 = y0 + rng.range(100, 260);
                    const float z0 = rng.range(0.1f, 0.9f), z1 = rng.range(0.1f, 0.9f);
                    const RasterVertex quad[6] = {vtx(x0, y0, z0), vtx(x0 + 25, y0, z0), vtx(x1, y1, z1),
                                                  vtx(x1, y1, z1), vtx(x0 + 25, y0, z0), vtx(x1 + 40, y1, z1)};
                    r.drawTriangles(quad, 6, nullptr, 0);
                }
            }
        }
        // The shade where the count is not zero.
        PipelineState st = base;
        st.renderStates[RS_ZWRITEENABLE] = 0;
        st.renderStates[RS_ZFUNC] = CMP_ALWAYS;
        st.renderStates[RS_ALPHABLENDENABLE] = 1;
        st.renderStates[RS_SRCBLEND] = BLEND_SRCALPHA;
        st.renderStates[RS_DESTBLEND] = BLEND_INVSRCALPHA;
        st.renderStates[RS_STENCILENABLE] = 1;
        st.renderStates[RS_STENCILFUNC] = CMP_NOTEQUAL;
        st.renderStates[RS_STENCILREF] = 0;
        const float fw = float(w), fh = float(h);
        const RasterVertex shade[6] = {vtx(0, 0, 0.5f, 0x60000000),  vtx(fw, 0, 0.5f, 0x60000000),
                                       vtx(0, fh, 0.5f, 0x60000000), vtx(fw, 0, 0.5f, 0x60000000),
                                       vtx(fw, fh, 0.5f, 0x60000000), vtx(0, fh, 0.5f, 0x60000000)};
        EXPECT_TRUE(r.beginDraw(st));
        r.drawTriangles(shade, 6, nullptr, 0);
        r.flush();
        return Drawn{target.bytes, depth.bytes, r.stats()};
    };
    const Drawn one = render(1);
    for (unsigned threads : {2u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        for (int run = 0; run < 3; ++run) expectAsOnOneThread(render(threads), one);
    }
}

}  // namespace
}  // namespace gfxtest

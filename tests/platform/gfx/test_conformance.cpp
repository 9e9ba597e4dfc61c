// Conformance tables for what the device front decides: clears, lighting,
// vertex fog, texture-coordinate generation, clipping and culling. Each row
// sets states, draws, and probes pixels against an expected colour.
#include <functional>
#include <vector>

#include "gfx_fixture.h"

using namespace gfxtest;

namespace {

// A pixel of the target, y counted downwards, and the colour expected there. Expected colours are
// written as 0xRRGGBB with a zero top byte, even where the target was cleared or drawn with alpha
// 0xFF.
struct Probe {
    int x, y;
    uint32_t colour;
};

// One table entry. GfxConformance::run calls states after its own baseline states and clear, then
// draw, then checks the probes. A null states leaves the baseline as it is.
struct Row {
    const char* name;
    std::function<void(Device*)> states;
    std::function<void(GfxTest*)> draw;  // null: the standard quad
    std::vector<Probe> probes;
    // Handed to colourNear for each probe of the row. Zero demands the exact colour; larger values
    // leave room for rounding in lighting, fog or interpolation.
    int tolerance;
};

// Clamps to 0..1 and rounds to the nearest step, halves upwards: 0.5 becomes 127.5 and so 128,
// which is why a half-bright channel is expected as 0x80. The clamp lets a row pass a sum above 1
// for a saturated channel.
int channel(float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
// Packs red into bits 16 to 23, green into 8 to 15 and blue into 0 to 7, so rgb(1, 0.5f, 0) is
// 0xFF8000.
uint32_t rgb(float r, float g, float b) { return uint32_t(channel(r) << 16 | channel(g) << 8 | channel(b)); }

}  // namespace

// Fixture for the table-driven tests. A row's draw function receives a GfxTest pointer and casts
// it down to this class to reach the helpers; that cast holds because run passes its own this, so
// such rows can be run only from a GfxConformance test.
class GfxConformance : public GfxTest {
protected:
    // Draws and probes the rows one by one; z and colour apply only to rows without a draw
    // function. A failed ASSERT returns from here and skips the remaining rows, but the calling
    // test carries on after its call, so clean-up placed there still runs.
    void run(const std::vector<Row>& rows, float z = 0.5f, uint32_t colour = 0xFFFFFFFF, uint32_t clear = 0xFF000000)
    {
        for (const Row& r : rows) {
            // Adds the row's name to failures raised in this pass of the loop; a failed probe by
            // itself reports only its coordinates.
            SCOPED_TRACE(r.name);
            // Every row starts from a fresh device state.
            ASSERT_EQ(device->reset(&params), OK);
            // Must follow the reset, which would discard these states, and precede the row's
            // function, so that a row can override them.
            untexturedStates();
            // Cleared before the row's states are set, because a viewport set by the row would
            // limit the clear to its own rectangle. A row that needs another depth value clears
            // again in its states function.
            clearTo(clear);
            if (r.states) r.states(device);
            if (r.draw)
                r.draw(this);
            else
                ASSERT_EQ(drawQuad(z, colour), OK);
            // EXPECT rather than ASSERT, so one wrong pixel does not hide the others; the pattern
            // of failing probes often shows which half or corner went wrong.
            for (const Probe& p : r.probes)
                EXPECT_TRUE(colourNear(pixel(p.x, p.y), p.colour, r.tolerance)) << "at " << p.x << "," << p.y;
        }
    }

public:
    // These helpers are public because the rows' lambdas call them through a GfxConformance
    // pointer. Inside a test, which is a derived class, C++ would refuse protected members reached
    // through a pointer to the base.
    void drawQuadColour(uint32_t colour);
    void drawQuadAt(float z);
    // Fills four vertices in strip order: top left, top right, bottom left, bottom right. The
    // normal (0, 0, nz) faces the viewer by default. zRight gives the right edge a depth of its
    // own; its default is NAN because 0 is a valid depth and could not mean "not given".
    void makeQuad(LitVertex* v, float z, uint32_t colour, float nz = -1.0f, float zRight = NAN);
    void drawScreenQuad(uint32_t colour, uint32_t specular);
    // Draws with whatever states are current and clears nothing, so a row may call it several
    // times to layer draws. The count is in primitives, not vertices: a strip of four vertices is
    // 2.
    void drawVerts(PrimitiveType type, uint32_t count, const LitVertex* v)
    {
        device->setVertexShader(kLitFvf);
        device->beginScene();
        // An EXPECT, so a refused draw still reaches endScene and does not leave the scene open
        // for the next row.
        EXPECT_EQ(device->drawPrimitiveUP(type, count, v, sizeof(LitVertex)), OK);
        device->endScene();
    }
};

// ---------------------------------------------------------------- clears

TEST_F(GfxTest, ClearsWithAndWithoutRectangles)
{
    // Clears need rectangles and no draw, so they have a row type of their own. Right and bottom
    // edges are exclusive: {8, 8, 24, 24} fills pixels 8 to 23, so (23, 23) is red while (24, 24)
    // stays black.
    struct ClearRow {
        const char* name;
        // An empty list stands for the whole target and is passed on as count 0 with a null
        // pointer.
        std::vector<Rect> rects;
        uint32_t colour;
        std::vector<Probe> probes;
    } rows[] = {
        {"whole target", {}, 0xFF336699, {{0, 0, 0x336699}, {63, 63, 0x336699}}},
        {"one rectangle", {{8, 8, 24, 24}}, 0xFFFF0000, {{8, 8, 0xFF0000}, {23, 23, 0xFF0000}, {24, 24, 0x000000}, {7, 8, 0x000000}}},
        {"two rectangles", {{0, 0, 4, 4}, {60, 60, 64, 64}}, 0xFF00FF00, {{0, 0, 0x00FF00}, {63, 63, 0x00FF00}, {32, 32, 0x000000}}},
        {"rectangle past the edge", {{56, 56, 100, 100}}, 0xFF0000FF, {{63, 63, 0x0000FF}, {55, 55, 0x000000}}},
    };
    for (const ClearRow& r : rows) {
        SCOPED_TRACE(r.name);
        // A known black background shows whether the clear under test spilled outside its
        // rectangles, and removes what the row before it left.
        clearTo(0xFF000000);
        ASSERT_EQ(device->clear(uint32_t(r.rects.size()), r.rects.empty() ? nullptr : r.rects.data(), CLEAR_TARGET,
                                r.colour, 1.0f, 0),
                  OK);
        for (const Probe& p : r.probes) EXPECT_TRUE(colourNear(pixel(p.x, p.y), p.colour, 0)) << p.x << "," << p.y;
    }
    // The viewport limits a clear.
    clearTo(0xFF000000);
    // Origin 16 and size 16 cover pixels 16 to 31, so the probes at 15 and 32 sit just outside on
    // either side. No rectangle is given, so the viewport alone sets the limit.
    Viewport vp{16, 16, 16, 16, 0.0f, 1.0f};
    ASSERT_EQ(device->setViewport(&vp), OK);
    ASSERT_EQ(device->clear(0, nullptr, CLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), OK);
    EXPECT_TRUE(colourNear(pixel(16, 16), 0xFFFFFF, 0));
    EXPECT_TRUE(colourNear(pixel(15, 16), 0x000000, 0));
    EXPECT_TRUE(colourNear(pixel(32, 32), 0x000000, 0));
    // Bad clears.
    EXPECT_EQ(device->clear(1, nullptr, CLEAR_TARGET, 0, 1.0f, 0), ERR_INVALIDCALL);
    // A clear without flags names no buffer and must be refused. The case before it claims one
    // rectangle but passes none.
    EXPECT_EQ(device->clear(0, nullptr, 0, 0, 1.0f, 0), ERR_INVALIDCALL);
}

TEST_F(GfxTest, DepthAndStencilClearsGateLaterDraws)
{
    device->setRenderState(RS_ZENABLE, ZB_TRUE);
    device->setRenderState(RS_ZFUNC, CMP_LESS);
    clearTo(0xFF000000);
    // Depth cleared to 0.3 over the left half: a quad at 0.5 shows only right.
    Rect left{0, 0, 32, 64};
    // Only the depth flag is given, so the colour argument has no effect and the left half stays
    // black. There 0.5 is not less than 0.3 and the quad fails; the right half keeps the depth
    // from clearTo, which has to lie above 0.5.
    ASSERT_EQ(device->clear(1, &left, CLEAR_ZBUFFER, 0, 0.3f, 0), OK);
    ASSERT_EQ(drawQuad(0.5f, 0xFFFFFFFF), OK);
    EXPECT_TRUE(colourNear(pixel(16, 32), 0x000000, 0));
    EXPECT_TRUE(colourNear(pixel(48, 32), 0xFFFFFF, 0));
    // Stencil cleared to 1 over the top half, drawn where it equals 1.
    device->setRenderState(RS_ZENABLE, ZB_FALSE);
    clearTo(0xFF000000);
    Rect top{0, 0, 64, 32};
    // Writes 1 into rows 0 to 31. The lower half keeps the stencil value clearTo left, which must
    // differ from 1 for the probe at row 48 to stay black.
    ASSERT_EQ(device->clear(1, &top, CLEAR_STENCIL, 0, 1.0f, 1), OK);
    device->setRenderState(RS_STENCILENABLE, 1);
    device->setRenderState(RS_STENCILFUNC, CMP_EQUAL);
    device->setRenderState(RS_STENCILREF, 1);
    ASSERT_EQ(drawQuad(0.5f, 0xFF00FF00), OK);
    EXPECT_TRUE(colourNear(pixel(32, 16), 0x00FF00, 0));
    EXPECT_TRUE(colourNear(pixel(32, 48), 0x000000, 0));
}

// ---------------------------------------------------------------- lighting

namespace {

// Turns lighting on with a white diffuse material. The other material colours stay zero, so
// ambient, emissive and specular add nothing until a row sets a material of its own, which
// replaces this one whole.
void lit(Device* d)
{
    d->setRenderState(RS_LIGHTING, 1);
    Material m{};
    m.diffuse = ColorValue{1, 1, 1, 1};
    d->setMaterial(&m);
    // Takes the diffuse colour from the material instead of the vertex, so the light alone decides
    // the result. Rows that test the vertex colour must set this state again after calling lit or
    // useLight.
    d->setRenderState(RS_DIFFUSEMATERIALSOURCE, MCS_MATERIAL);
}

// The direction is the way the light travels, so (0, 0, 1) shines into the screen and meets the
// quad's normal (0, 0, -1) head on, with N.L = 1. Ambient and specular stay zero.
Light directional(float r, float g, float b, Vector3 dir)
{
    Light l{};
    l.type = LIGHT_DIRECTIONAL;
    l.diffuse = ColorValue{r, g, b, 1};
    l.direction = dir;
    return l;
}

// Light falls off as 1 / (a0 + a1 d + a2 d^2) and ends beyond range. At the corners, d is about
// 2.062, so a1 = 1 alone divides by 2.062 and a2 = 1 alone by 4.25. A range of 2 leaves the quad
// black although its centre is only 1.5 away, since lighting is worked out at the vertices.
Light point(Vector3 pos, float range, float a0, float a1, float a2)
{
    Light l{};
    l.type = LIGHT_POINT;
    l.diffuse = ColorValue{1, 1, 1, 1};
    l.position = pos;
    l.range = range;
    l.attenuation0 = a0;
    l.attenuation1 = a1;
    l.attenuation2 = a2;
    return l;
}

// A spot at (0, 0, -1) aimed along +z. Theta and phi are full cone angles, so half of each is
// compared with the corners, which lie about 43.3 degrees off the axis: inside a theta of 100,
// between the cones for 0 and 120, and outside a phi of 60.
Light spot(float thetaDeg, float phiDeg, float falloff)
{
    Light l = point(Vector3{0, 0, -1}, 100, 1, 0, 0);
    l.type = LIGHT_SPOT;
    l.direction = Vector3{0, 0, 1};
    l.theta = thetaDeg * 3.14159265f / 180.0f;
    l.phi = phiDeg * 3.14159265f / 180.0f;
    l.falloff = falloff;
    return l;
}

// Sets up slot 0 and calls lit first, so a row that wants another material or colour source has to
// set it after this call.
void useLight(Device* d, const Light& l)
{
    lit(d);
    d->setLight(0, &l);
    d->lightEnable(0, true);
}

}  // namespace

TEST_F(GfxConformance, LightingWithEachLightType)
{
    // The quad's corners lie at (+-1, +-1, 0.5); a light on the axis through
    // its centre reaches every corner alike, so the interpolated colour is
    // the corners' colour everywhere.
    const float cornerDist = std::sqrt(1.0f + 1.0f + 1.5f * 1.5f);  // from (0, 0, -1)
    // A corner is 1 across, 1 up or down and 1.5 ahead of the light, giving a distance of
    // sqrt(4.25), about 2.062, and a cosine of about 0.728, or 186 of 255. For the spot with cones
    // 0 and 120 the falloff is (0.728 - 0.5) / (1 - 0.5) = 0.455, and times N.L that gives about
    // 0.331, or 84.
    const float cornerCos = 1.5f / cornerDist;                     // N.L and the spot's rho
    std::vector<Probe> centre;
    // Probes the centre and two places near opposite corners for the same colour. Lighting worked
    // out per pixel would fail the point-light rows, as the centre would come out brighter than
    // the corners.
    auto at = [](uint32_t c) { return std::vector<Probe>{{32, 32, c}, {5, 5, c}, {58, 58, c}}; };
    std::vector<Row> rows = {
        {"no light: black", [](Device* d) { lit(d); }, nullptr, at(0x000000), 0},
        {"ambient state times material ambient",
         [](Device* d) {
             lit(d);
             Material m{};
             m.ambient = ColorValue{1, 0.5f, 0, 1};
             d->setMaterial(&m);
             // 0x80 is 128/255; times the material's 1, 0.5 and 0 this gives 128, 64 and 0. No
             // light is enabled and the new material has no diffuse colour, so ambient is the only
             // term.
             d->setRenderState(RS_AMBIENT, 0xFF808080);
         },
         nullptr, at(rgb(128 / 255.0f, 64 / 255.0f, 0)), 1},
        {"emissive material", [](Device* d) {
             lit(d);
             Material m{};
             // Emission needs no light: the expected channels are the material's own values, 0, 64
             // and 128.
             m.emissive = ColorValue{0, 0.25f, 0.5f, 1};
             d->setMaterial(&m);
         },
         nullptr, at(rgb(0, 0.25f, 0.5f)), 1},
        {"directional, facing", [](Device* d) { useLight(d, directional(0.5f, 0.25f, 1, Vector3{0, 0, 1})); },
         nullptr, at(rgb(0.5f, 0.25f, 1)), 1},
        {"directional, 60 degrees", [](Device* d) {
             // The reversed direction is (0, 0.866, -0.5); its dot product with the normal (0, 0,
             // -1) is 0.5, so white light gives half grey.
             useLight(d, directional(1, 1, 1, Vector3{0, -0.8660254f, 0.5f}));
         },
         nullptr, at(rgb(0.5f, 0.5f, 0.5f)), 1},
        {"directional from behind", [](Device* d) { useLight(d, directional(1, 1, 1, Vector3{0, 0, -1})); }, nullptr,
         at(0x000000), 0},
        {"disabled light", [](Device* d) {
             useLight(d, directional(1, 1, 1, Vector3{0, 0, 1}));
             // The light's data stays in slot 0, so a black quad shows that the enable flag alone
             // switches it off.
             d->lightEnable(0, false);
         },
         nullptr, at(0x000000), 0},
        {"point, constant attenuation", [](Device* d) { useLight(d, point(Vector3{0, 0, -1}, 100, 1, 0, 0)); },
         nullptr, at(rgb(cornerCos, cornerCos, cornerCos)), 2},
        {"point, linear attenuation", [=](Device* d) { useLight(d, point(Vector3{0, 0, -1}, 100, 0, 1, 0)); },
         nullptr, at(rgb(cornerCos / cornerDist, cornerCos / cornerDist, cornerCos / cornerDist)), 2},
        {"point, quadratic attenuation", [=](Device* d) { useLight(d, point(Vector3{0, 0, -1}, 100, 0, 0, 1)); },
         nullptr,
         at(rgb(cornerCos / (cornerDist * cornerDist), cornerCos / (cornerDist * cornerDist),
                cornerCos / (cornerDist * cornerDist))),
         2},
        {"point out of range", [](Device* d) { useLight(d, point(Vector3{0, 0, -1}, 2.0f, 1, 0, 0)); }, nullptr,
         at(0x000000), 0},
        {"spot, corners inside the falloff", [](Device* d) { useLight(d, spot(0, 120, 1)); }, nullptr,
         at(rgb(cornerCos * (cornerCos - 0.5f) / 0.5f, cornerCos * (cornerCos - 0.5f) / 0.5f,
                cornerCos * (cornerCos - 0.5f) / 0.5f)),
         2},
        {"spot, corners inside the inner cone", [](Device* d) { useLight(d, spot(100, 120, 1)); }, nullptr,
         at(rgb(cornerCos, cornerCos, cornerCos)), 2},
        {"spot, corners outside the cone", [](Device* d) { useLight(d, spot(0, 60, 1)); }, nullptr, at(0x000000), 0},
        {"diffuse from vertex colour 1", [](Device* d) {
             useLight(d, directional(1, 1, 1, Vector3{0, 0, 1}));
             // Comes after useLight, which selects the material. White light at N.L = 1 then
             // returns the vertex colour unchanged.
             d->setRenderState(RS_DIFFUSEMATERIALSOURCE, MCS_COLOR1);
         },
         [](GfxTest* t) { static_cast<GfxConformance*>(t)->drawQuadColour(0xFF40C020); }, at(0x40C020), 0},
        {"colour vertex off uses the material", [](Device* d) {
             useLight(d, directional(1, 1, 1, Vector3{0, 0, 1}));
             d->setRenderState(RS_DIFFUSEMATERIALSOURCE, MCS_COLOR1);
             // With vertex colours off, the MCS_COLOR1 choice above no longer counts and the
             // diffuse colour falls back to the material's white.
             d->setRenderState(RS_COLORVERTEX, 0);
         },
         [](GfxTest* t) { static_cast<GfxConformance*>(t)->drawQuadColour(0xFF40C020); }, at(0xFFFFFF), 0},
        {"specular, viewer at infinity", [](Device* d) {
             // Zero diffuse light leaves specular as the only term that can colour the quad.
             Light l = directional(0, 0, 0, Vector3{0, 0, 1});
             l.specular = ColorValue{0.5f, 0.25f, 0.5f, 1};
             useLight(d, l);
             Material m{};
             m.specular = ColorValue{1, 1, 1, 1};
             m.power = 10;
             d->setMaterial(&m);
             d->setRenderState(RS_SPECULARMATERIALSOURCE, MCS_MATERIAL);
             d->setRenderState(RS_SPECULARENABLE, 1);
             // With the viewer at infinity, the directions to viewer and light are both (0, 0,
             // -1), and so is the halfway vector. N.H is 1 and 1 to the power 10 is 1, so each
             // corner gets the light's full specular colour. A local viewer would give the corners
             // a smaller value.
             d->setRenderState(RS_LOCALVIEWER, 0);
         },
         nullptr, at(rgb(0.5f, 0.25f, 0.5f)), 1},
        {"specular off adds nothing", [](Device* d) {
             Light l = directional(0, 0, 0, Vector3{0, 0, 1});
             // Light and material are both fully specular, so the black result rests on
             // RS_SPECULARENABLE being off.
             l.specular = ColorValue{1, 1, 1, 1};
             useLight(d, l);
             Material m{};
             m.specular = ColorValue{1, 1, 1, 1};
             d->setMaterial(&m);
             d->setRenderState(RS_SPECULARMATERIALSOURCE, MCS_MATERIAL);
         },
         nullptr, at(0x000000), 0},
        {"two lights add and saturate", [](Device* d) {
             useLight(d, directional(0.75f, 0.25f, 0, Vector3{0, 0, 1}));
             Light l = directional(0.75f, 0.25f, 0, Vector3{0, 0, 1});
             // Slot 5 leaves a gap after slot 0, so the device may not assume that enabled lights
             // are numbered without holes. Red sums to 1.5 and saturates at 1; green sums to 0.5.
             d->setLight(5, &l);
             d->lightEnable(5, true);
         },
         nullptr, at(rgb(1, 0.5f, 0)), 1},
        {"view transform moves lights with the camera", [](Device* d) {
             // Seen from a camera turned half round, a light along -z in the
             // world shines away from the camera, onto the quad's front.
             useLight(d, directional(1, 1, 1, Vector3{0, 0, -1}));
             Matrix v = identity();
             // Negating both x and z is a half turn about the y axis, not a mirror image, so
             // windings are kept.
             v.m[0][0] = -1;
             v.m[2][2] = -1;
             d->setTransform(TS_VIEW, &v);
         },
         [](GfxTest* t) {
             // The quad, turned with the camera, is still in front of it.
             LitVertex v[4];
             // World depth -0.5 and normal +z become camera depth 0.5 and normal -z, the same as
             // the standard quad.
             static_cast<GfxConformance*>(t)->makeQuad(v, -0.5f, 0xFFFFFFFF, 1.0f);
             // The view negates x as well; negating it here first puts each corner back in its
             // usual place on the screen, so the winding matches the other rows.
             for (auto& x : v) x.x = -x.x;
             static_cast<GfxConformance*>(t)->drawVerts(PT_TRIANGLESTRIP, 2, v);
         },
         at(0xFFFFFF), 1},
    };
    run(rows);
}

// Lit draws queued one after another whose world matrices differ only in a
// shear that turns the normals away from the light: each draw lights its
// vertices by its own world matrix, as it does drawn alone.
TEST_F(GfxTest, EachLitDrawTurnsItsNormalsByItsOwnWorldMatrix)
{
    Light l{};
    l.type = LIGHT_DIRECTIONAL;
    l.diffuse = ColorValue{1, 1, 1, 1};
    // The light comes in at 45 degrees to the untilted normal, a cosine of about 0.707, so a
    // normal turned towards it can still brighten before the colour saturates.
    l.direction = Vector3{-1, 0, 1};
    device->setRenderState(RS_LIGHTING, 1);
    Material m{};
    m.diffuse = ColorValue{1, 1, 1, 1};
    device->setMaterial(&m);
    device->setRenderState(RS_DIFFUSEMATERIALSOURCE, MCS_MATERIAL);
    device->setLight(0, &l);
    device->lightEnable(0, true);
    const Matrix plain = identity();
    Matrix sheared = identity();
    // With x from -1 to 1 the depth runs from 0.1 to 0.9, so the sheared quad stays between the
    // near and far planes and still covers the probed pixel.
    sheared.m[0][2] = 0.4f;  // z' = z + 0.4 x: the quad tilts, its normal turns towards the light
    // Clears, draws the same quad once per matrix inside a single scene, and returns one pixel.
    // Each draw covers the one before, so the pixel shows how the last draw was lit.
    auto scene = [&](std::initializer_list<const Matrix*> worlds) {
        clearTo(0);
        LitVertex v[4];
        quad(v, 0.5f, 0xFFFFFFFF);
        device->setVertexShader(kLitFvf);
        device->beginScene();
        for (const Matrix* w : worlds) {
            // Changed between draws of one open scene: a device that queues draws has to keep the
            // matrix that belongs to each of them.
            device->setTransform(TS_WORLD, w);
            device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(LitVertex));
        }
        device->endScene();
        return pixel(16, 32);
    };
    const uint32_t plainAlone = scene({&plain}), shearedAlone = scene({&sheared});
    // If both matrices gave the same colour, the comparisons below would pass whatever matrix was
    // used, so the test stops here.
    ASSERT_NE(plainAlone, shearedAlone);
    // Both orders are tried. Lighting the whole queue by the first draw's matrix would return the
    // other reference colour in either case.
    EXPECT_EQ(scene({&plain, &sheared}), shearedAlone);
    EXPECT_EQ(scene({&sheared, &plain}), plainAlone);
}

// ---------------------------------------------------------------- vertex fog

TEST_F(GfxConformance, VertexFog)
{
    // Returns a states function for a row. The inner lambda captures by value because run calls it
    // long after these parameters are gone.
    auto fog = [](uint32_t mode, float start, float end, float density, bool range = false) {
        return [=](Device* d) {
            d->setRenderState(RS_FOGENABLE, 1);
            d->setRenderState(RS_FOGCOLOR, 0xFFFF0000);
            d->setRenderState(RS_FOGVERTEXMODE, mode);
            // Render states are 32-bit integers, so start, end and density travel as the bit
            // patterns of their floats; a plain conversion would turn 0.6 into 0.
            d->setRenderState(RS_FOGSTART, floatBits(start));
            d->setRenderState(RS_FOGEND, floatBits(end));
            d->setRenderState(RS_FOGDENSITY, floatBits(density));
            d->setRenderState(RS_RANGEFOGENABLE, range ? 1 : 0);
        };
    };
    // The quad is white at eye depth 0.5; f is the share of the vertex colour.
    auto mix = [](float f) { return rgb(1, f, f); };
    // The corners are sqrt(2.25) = 1.5 from the eye, so range fog ending at 2 leaves 1 - 1.5 / 2 =
    // 0.25 of the vertex colour. Fog by depth alone would leave 0.75, which the row's tolerance
    // cannot confuse with it.
    const float cornerRange = std::sqrt(1.0f + 1.0f + 0.25f);
    // Linear fog is (end - d) / (end - start), held to 0..1: at depth 0.5 with 0 and 1 it is 0.5.
    // Density 2 makes density times depth exactly 1, so exp and exp2 both give e^-1, about 0.368
    // or 94 of 255.
    std::vector<Row> rows = {
        {"fog off", nullptr, nullptr, {{32, 32, 0xFFFFFF}}, 0},
        {"linear, half way", fog(FOG_LINEAR, 0, 1, 1), nullptr, {{32, 32, mix(0.5f)}, {3, 60, mix(0.5f)}}, 2},
        {"linear, before the start", fog(FOG_LINEAR, 0.6f, 1, 1), nullptr, {{32, 32, mix(1)}}, 1},
        {"linear, beyond the end", fog(FOG_LINEAR, 0, 0.4f, 1), nullptr, {{32, 32, mix(0)}}, 1},
        {"exp", fog(FOG_EXP, 0, 1, 2), nullptr, {{32, 32, mix(std::exp(-1.0f))}}, 2},
        {"exp2", fog(FOG_EXP2, 0, 1, 2), nullptr, {{32, 32, mix(std::exp(-1.0f))}}, 2},
        {"range fog measures the distance", fog(FOG_LINEAR, 0, 2, 1, true), nullptr,
         {{32, 32, mix(1 - cornerRange / 2)}}, 3},
        {"table fog set: no vertex fog", [&](Device* d) {
             fog(FOG_LINEAR, 0, 1, 1)(d);
             // Vertex fog is already set to the same range, so applying both would leave 0.5 * 0.5
             // = 0.25 of the white. The expected 0.5 shows that table fog replaces it.
             d->setRenderState(RS_FOGTABLEMODE, FOG_LINEAR);
             d->setRenderState(RS_FOGSTART, floatBits(0.0f));
             d->setRenderState(RS_FOGEND, floatBits(1.0f));
         },
         nullptr, {{32, 32, mix(0.5f)}}, 3},
        {"table fog measures eye depth under a perspective projection", [&](Device* d) {
             d->setRenderState(RS_FOGENABLE, 1);
             d->setRenderState(RS_FOGCOLOR, 0xFFFF0000);
             d->setRenderState(RS_FOGTABLEMODE, FOG_LINEAR);
             d->setRenderState(RS_FOGSTART, floatBits(0.0f));
             // At eye depth 2 the share is (4 - 2) / 4 = 0.5. Using the depth after the
             // perspective divide, which is 0.5, would give (4 - 0.5) / 4 = 0.875 instead.
             d->setRenderState(RS_FOGEND, floatBits(4.0f));
             // w = z: the quad at depth 2 lies half way through the fog.
             Matrix p{};
             p.m[0][0] = 1, p.m[1][1] = 1, p.m[2][2] = 0.5f, p.m[2][3] = 1;
             d->setTransform(TS_PROJECTION, &p);
         },
         [](GfxTest* t) { static_cast<GfxConformance*>(t)->drawQuadAt(2.0f); }, {{32, 32, mix(0.5f)}}, 3},
        {"pre-transformed vertices fog by specular alpha", fog(FOG_NONE, 0, 1, 1),
         [](GfxTest* t) { static_cast<GfxConformance*>(t)->drawScreenQuad(0xFFFFFFFF, 0x40000000); },
         {{32, 32, mix(64 / 255.0f)}}, 2},
    };
    run(rows);
}

// ---------------------------------------------------------------- texture coordinates

TEST_F(GfxConformance, TextureCoordinateGenerationAndProjection)
{
    // A 2x2 texture: red, green / blue, white; point sampled.
    Texture* tex = nullptr;
    // The managed pool matters: run resets the device before each row, and a managed texture
    // survives a reset, while one in the default pool would have to be released first.
    ASSERT_EQ(device->createTexture(2, 2, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &tex), OK);
    LockedRect lr{};
    ASSERT_EQ(tex->lockRect(0, &lr, nullptr, 0), OK);
    uint32_t* row0 = static_cast<uint32_t*>(lr.bits);
    // The pitch is in bytes and may exceed the 8 bytes of a row, so the second row is found
    // through a byte pointer.
    uint32_t* row1 = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.bits) + lr.pitch);
    row0[0] = 0xFFFF0000, row0[1] = 0xFF00FF00, row1[0] = 0xFF0000FF, row1[1] = 0xFFFFFFFF;
    tex->unlockRect(0);

    // Selects the texture alone, so the vertex colour does not tint the probes, and clamps so that
    // coordinates at the edges do not wrap to the opposite texel.
    auto textured = [tex](Device* d) {
        d->setTexture(0, tex);
        d->setTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
        d->setTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
        d->setTextureStageState(0, TSS_ADDRESSU, TADDRESS_CLAMP);
        d->setTextureStageState(0, TSS_ADDRESSV, TADDRESS_CLAMP);
    };
    // Camera-space position to (u, v) = (x/2 + 1/2, 1/2 - y/2), times q.
    auto fromPosition = [textured](float q, bool projected) {
        // Row vectors are used, so (x, y, z, 1) picks up its offsets from row 3. The y scale is
        // negative because y points up while v runs down.
        return [=](Device* d) {
            textured(d);
            Matrix m{};
            m.m[0][0] = 0.5f * q;
            m.m[1][1] = -0.5f * q;
            m.m[3][0] = 0.5f * q;
            m.m[3][1] = 0.5f * q;
            m.m[3][2] = q;  // the third coordinate carries q
            d->setTransform(TS_TEXTURE0, &m);
            d->setTextureStageState(0, TSS_TEXCOORDINDEX, TSS_TCI_CAMERASPACEPOSITION);
            // With three coordinates and projection, the first two are divided by the third, which
            // undoes the factor q. With TTFF_COUNT2 the third is left out and no division takes
            // place.
            d->setTextureStageState(0, TSS_TEXTURETRANSFORMFLAGS, projected ? (TTFF_COUNT3 | TTFF_PROJECTED) : TTFF_COUNT2);
        };
    };
    // Pixels 16 and 48 lie near a quarter and three quarters of the quad, well inside a texel
    // each, so exact colours can be expected.
    const std::vector<Probe> quadrants = {{16, 16, 0xFF0000}, {48, 16, 0x00FF00}, {16, 48, 0x0000FF}, {48, 48, 0xFFFFFF}};
    std::vector<Row> rows = {
        {"vertex coordinates", textured, nullptr, quadrants, 0},
        {"texture matrix on vertex coordinates", [textured](Device* d) {
             textured(d);
             // Mirror u: (1 - u, v).
             Matrix m = identity();
             m.m[0][0] = -1;
             m.m[2][0] = 1;  // a 2D set meets the matrix as (u, v, 1, 0)
             d->setTransform(TS_TEXTURE0, &m);
             d->setTextureStageState(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2);
         },
         nullptr, {{16, 16, 0x00FF00}, {48, 16, 0xFF0000}, {16, 48, 0xFFFFFF}, {48, 48, 0x0000FF}}, 0},
        {"camera-space position", fromPosition(1, false), nullptr, quadrants, 0},
        {"camera-space position, projected by q = 1", fromPosition(1, true), nullptr, quadrants, 0},
        {"projected: q divides", [fromPosition](Device* d) {
             fromPosition(1, true)(d);
             // q = 4 while s and t stay: the whole quad samples the top-left texel.
             Matrix m{};
             d->getTransform(TS_TEXTURE0, &m);
             // s and t reach at most 1, so after division by 4 both are at most 0.25 and stay
             // inside the red texel.
             m.m[3][2] = 4;
             d->setTransform(TS_TEXTURE0, &m);
         },
         nullptr, {{16, 16, 0xFF0000}, {48, 48, 0xFF0000}}, 0},
        {"camera-space normal", [textured](Device* d) {
             textured(d);
             // (nx, ny, nz) = (0, 0, -1) -> u = 0.25 - nz/2 = 0.75, v = 0.25
             Matrix m{};
             // The quad's vertices share one normal, so they share one coordinate pair, (0.75,
             // 0.25), and the whole quad shows the green top-right texel.
             m.m[2][0] = -0.5f;
             m.m[3][0] = 0.25f;
             m.m[3][1] = 0.25f;
             d->setTransform(TS_TEXTURE0, &m);
             d->setTextureStageState(0, TSS_TEXCOORDINDEX, TSS_TCI_CAMERASPACENORMAL);
             d->setTextureStageState(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2);
         },
         nullptr, {{16, 16, 0x00FF00}, {48, 48, 0x00FF00}}, 0},
        {"camera-space reflection", [textured](Device* d) {
             textured(d);
             // Straight on, the eye ray (0, 0, 1) reflects off normal (0, 0, -1)
             // back to (0, 0, -1): u = 0.25 - rz/2 = 0.75, v = 0.75.
             Matrix m{};
             m.m[2][0] = -0.5f;
             m.m[2][1] = -0.5f;
             m.m[3][0] = 0.25f;
             m.m[3][1] = 0.25f;
             d->setTransform(TS_TEXTURE0, &m);
             d->setTextureStageState(0, TSS_TEXCOORDINDEX, TSS_TCI_CAMERASPACEREFLECTIONVECTOR);
             d->setTextureStageState(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2);
             // With the viewer at infinity the eye ray is (0, 0, 1) at each vertex. A local viewer
             // would slant it towards the corners and spread the coordinates over several texels.
             // Here (0.75, 0.75) picks the white texel everywhere.
             d->setRenderState(RS_LOCALVIEWER, 0);
         },
         nullptr, {{16, 16, 0xFFFFFF}, {48, 48, 0xFFFFFF}}, 0},
    };
    run(rows);
    // Unbound before the release so that the device no longer refers to the texture. This is
    // reached even when run stops early on a failed row.
    device->setTexture(0, nullptr);
    tex->release();
}

// ---------------------------------------------------------------- clipping

TEST_F(GfxConformance, ClippingAgainstNearFarAndUserPlanes)
{
    // Keeps points where ax + by + cz + d >= 0. For (0, -1, 0, 0.5) that is y <= 0.5, an edge at
    // pixel row 16, so row 10 is cut away and row 24 stays.
    auto plane = [](float a, float b, float c, float d) {
        return [=](Device* dev) {
            const float p[4] = {a, b, c, d};
            dev->setClipPlane(0, p);
            dev->setRenderState(RS_CLIPPLANEENABLE, 1);
        };
    };
    auto slanted = [](GfxTest* t) {
        // z runs from -1 at the left edge to 1 at the right: the near plane
        // cuts it down the middle.
        LitVertex v[4];
        static_cast<GfxConformance*>(t)->makeQuad(v, -1.0f, 0xFFFFFFFF, -1.0f, 1.0f);
        static_cast<GfxConformance*>(t)->drawVerts(PT_TRIANGLESTRIP, 2, v);
    };
    // Depth runs from 0 at the left to 2 at the right and reaches the far plane at 1 in the
    // middle, so here the left half survives.
    auto slantedFar = [](GfxTest* t) {
        LitVertex v[4];
        static_cast<GfxConformance*>(t)->makeQuad(v, 0.0f, 0xFFFFFFFF, -1.0f, 2.0f);
        static_cast<GfxConformance*>(t)->drawVerts(PT_TRIANGLESTRIP, 2, v);
    };
    auto at = [](float z) {
        return [=](GfxTest* t) { static_cast<GfxConformance*>(t)->drawQuadAt(z); };
    };
    const uint32_t white = 0xFFFFFF, black = 0;
    std::vector<Row> rows = {
        {"inside", nullptr, at(0.5f), {{32, 32, white}}, 0},
        {"in front of the near plane", nullptr, at(-0.01f), {{32, 32, black}}, 0},
        {"beyond the far plane", nullptr, at(1.01f), {{32, 32, black}}, 0},
        {"on the near plane", nullptr, at(0.0f), {{32, 32, white}}, 0},
        {"crossing the near plane", nullptr, slanted, {{20, 32, black}, {44, 32, white}, {62, 32, white}}, 0},
        {"crossing the far plane", nullptr, slantedFar, {{5, 32, white}, {40, 32, black}}, 0},
        {"user plane keeps x >= 0", plane(1, 0, 0, 0), at(0.5f), {{20, 32, black}, {44, 32, white}}, 0},
        {"user plane keeps y <= 0.5", plane(0, -1, 0, 0.5f), at(0.5f), {{32, 10, black}, {32, 24, white}}, 0},
        {"user plane disabled", [plane](Device* d) {
             plane(1, 0, 0, 0)(d);
             // The plane's equation stays set, so a full quad shows that the enable mask alone
             // decides.
             d->setRenderState(RS_CLIPPLANEENABLE, 0);
         },
         at(0.5f), {{20, 32, white}}, 0},
        {"user plane is in world space", [plane](Device* d) {
             plane(1, 0, 0, 0)(d);
             // The camera looks half a unit further left: world x = 0 lands
             // at clip x = 0.5.
             Matrix v = translation(0.5f, 0, 0);
             // Clip x is world x + 0.5, so the plane's edge falls on pixel 48, between the probes
             // at 44 and 56. A plane applied in camera or clip space would cut at pixel 32 and
             // leave 44 white.
             d->setTransform(TS_VIEW, &v);
         },
         at(0.5f), {{44, 32, black}, {56, 32, white}}, 0},
        {"a line crossing the near plane keeps its visible half", nullptr,
         [](GfxTest* t) {
             // Depth equals x along the line, so it crosses the near plane at the middle of the
             // screen and its right half remains.
             LitVertex l[2] = {{-1, 0, -1, 0, 0, -1, 0xFFFFFFFF, 0, 0}, {1, 0, 1, 0, 0, -1, 0xFFFFFFFF, 0, 0}};
             static_cast<GfxConformance*>(t)->drawVerts(PT_LINELIST, 1, l);
         },
         {{16, 32, black}, {48, 32, white}}, 0},
        {"a point beyond the far plane is dropped", nullptr,
         [](GfxTest* t) {
             LitVertex p = {0, 0, 1.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0};
             static_cast<GfxConformance*>(t)->drawVerts(PT_POINTLIST, 1, &p);
         },
         {{32, 32, black}}, 0},
        {"two planes", [](Device* d) {
             const float a[4] = {1, 0, 0, 0}, b[4] = {0, 1, 0, 0};
             d->setClipPlane(0, a);
             d->setClipPlane(3, b);
             // Bits 0 and 3 enable planes 0 and 3, with a gap between them. Together they keep x
             // >= 0 and y >= 0, the top-right quarter.
             d->setRenderState(RS_CLIPPLANEENABLE, 0x9);
         },
         at(0.5f), {{48, 16, white}, {16, 16, black}, {48, 48, black}}, 0},
    };
    run(rows);
}

// ---------------------------------------------------------------- culling

TEST_F(GfxConformance, Culling)
{
    // The left triangle turns clockwise on the screen, the right one
    // counter-clockwise.
    auto pair = [](GfxTest* t) {
        LitVertex v[6] = {
            {-1, 1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0}, {0, 1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0},
            {-1, -1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0}, {1, 1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0},
            {0.02f, -1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0}, {1, -1, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0},
        };
        static_cast<GfxConformance*>(t)->drawVerts(PT_TRIANGLELIST, 2, v);
    };
    // Read in plain order, the second triangle (v1, v2, v3) turns counter-clockwise although the
    // first turns clockwise. The device has to flip the test for every other triangle, or culling
    // would remove half of the quad.
    auto strip = [](GfxTest* t) {
        LitVertex v[4];
        static_cast<GfxConformance*>(t)->makeQuad(v, 0.5f, 0xFFFFFFFF);
        static_cast<GfxConformance*>(t)->drawVerts(PT_TRIANGLESTRIP, 2, v);
    };
    // Each triangle shares the first corner, so corners listed round the edge give both triangles
    // the same winding. The quad's strip order needs its last two vertices swapped for that.
    auto fan = [](GfxTest* t) {
        LitVertex v[4];
        static_cast<GfxConformance*>(t)->makeQuad(v, 0.5f, 0xFFFFFFFF);
        LitVertex f[4] = {v[0], v[1], v[3], v[2]};  // corners in clockwise order
        static_cast<GfxConformance*>(t)->drawVerts(PT_TRIANGLEFAN, 2, f);
    };
    // The mode names the winding that is removed, not the one that is kept.
    auto cull = [](uint32_t mode) { return [=](Device* d) { d->setRenderState(RS_CULLMODE, mode); }; };
    const uint32_t white = 0xFFFFFF, black = 0;
    std::vector<Row> rows = {
        {"none draws both windings", cull(CULL_NONE), pair, {{8, 32, white}, {56, 32, white}}, 0},
        {"counter-clockwise culled", cull(CULL_CCW), pair, {{8, 32, white}, {56, 32, black}}, 0},
        {"clockwise culled", cull(CULL_CW), pair, {{8, 32, black}, {56, 32, white}}, 0},
        {"a strip alternates its winding", cull(CULL_CCW), strip, {{8, 8, white}, {56, 56, white}}, 0},
        {"a strip seen from behind", cull(CULL_CW), strip, {{8, 8, black}, {56, 56, black}}, 0},
        {"a fan keeps its winding", cull(CULL_CCW), fan, {{8, 8, white}, {56, 56, white}}, 0},
        {"pre-transformed vertices are culled too", cull(CULL_CW),
         [](GfxTest* t) { static_cast<GfxConformance*>(t)->drawScreenQuad(0xFFFFFFFF, 0); }, {{32, 32, black}}, 0},
    };
    run(rows);
}

// ---------------------------------------------------------------- transforms and viewport

TEST_F(GfxConformance, TransformsAndViewportPlaceTheQuad)
{
    auto small = [](GfxTest* t) {
        // A quad of half size in world units.
        LitVertex v[4];
        static_cast<GfxConformance*>(t)->makeQuad(v, 0.5f, 0xFFFFFFFF);
        // Corners at +-0.5 cover pixels 16 to 47, which puts probes 17 and 14 just inside and just
        // outside. Depth is not scaled.
        for (auto& x : v) x.x *= 0.5f, x.y *= 0.5f;
        static_cast<GfxConformance*>(t)->drawVerts(PT_TRIANGLESTRIP, 2, v);
    };
    const uint32_t white = 0xFFFFFF, black = 0;
    std::vector<Row> rows = {
        {"identity: the middle half", nullptr, small, {{32, 32, white}, {17, 17, white}, {14, 14, black}}, 0},
        {"world moves it right", [](Device* d) {
             Matrix w = translation(0.5f, 0, 0);
             d->setTransform(TS_WORLD, &w);
         },
         small, {{30, 32, black}, {40, 32, white}, {62, 32, white}}, 0},
        {"world then view", [](Device* d) {
             // The x shifts cancel and only y + 0.5 remains, so the quad covers the upper half.
             // Losing either matrix would move it sideways.
             Matrix w = translation(0.5f, 0, 0), v = translation(-0.5f, 0.5f, 0);
             d->setTransform(TS_WORLD, &w);
             d->setTransform(TS_VIEW, &v);
         },
         small, {{32, 14, white}, {32, 40, black}}, 0},
        {"perspective divides by w", [](Device* d) {
             // w = z: a full-size quad at depth 2 covers the middle half.
             Matrix p{};
             // The last term copies z into w. At depth 2 the corners divide to +-0.5 and the depth
             // to 2 * 0.5 / 2 = 0.5, inside the clip range.
             p.m[0][0] = 1, p.m[1][1] = 1, p.m[2][2] = 0.5f, p.m[2][3] = 1;
             d->setTransform(TS_PROJECTION, &p);
         },
         [](GfxTest* t) {
             LitVertex v[4];
             static_cast<GfxConformance*>(t)->makeQuad(v, 2.0f, 0xFFFFFFFF);
             static_cast<GfxConformance*>(t)->drawVerts(PT_TRIANGLESTRIP, 2, v);
         },
         {{32, 32, white}, {17, 17, white}, {14, 14, black}}, 0},
        {"viewport depth range: z 0 lands at min z", [](Device* d) {
             Viewport vp{0, 0, 64, 64, 0.5f, 1.0f};
             d->setViewport(&vp);
             d->setRenderState(RS_ZENABLE, ZB_TRUE);
             d->setRenderState(RS_ZFUNC, CMP_LESS);
             Rect all{0, 0, 64, 64};
             // Repeats the depth clear of run with another value. The 0.6 goes into the buffer as
             // given; mapped through the viewport's 0.5 to 1 it would be 0.8, and the second quad
             // at 0.75 would pass.
             d->clear(1, &all, CLEAR_ZBUFFER, 0, 0.6f, 0);
         },
         [](GfxTest* t) {
             // Depth 0 maps to 0.5 and passes against 0.6; depth 0.5 maps to
             // 0.75 and fails.
             auto* c = static_cast<GfxConformance*>(t);
             LitVertex a[4], b[4];
             c->makeQuad(a, 0.0f, 0xFF00FF00);
             // Squeezes this quad into the left half and the next into the right, so each depth
             // has a probe of its own.
             for (auto& v : a) v.x = v.x < 0 ? -1.0f : 0.0f;
             c->makeQuad(b, 0.5f, 0xFF00FF00);
             for (auto& v : b) v.x = v.x < 0 ? 0.0f : 1.0f;
             c->drawVerts(PT_TRIANGLESTRIP, 2, a);
             c->drawVerts(PT_TRIANGLESTRIP, 2, b);
         },
         {{16, 32, 0x00FF00}, {48, 32, black}}, 0},
        {"viewport maps clip space into its rectangle", [](Device* d) {
             Viewport vp{32, 0, 32, 32, 0, 1};
             d->setViewport(&vp);
         },
         nullptr, {{48, 16, white}, {16, 16, black}, {48, 48, black}}, 0},
    };
    run(rows);
}

// ---------------------------------------------------------------- end to end through the back end

TEST_F(GfxConformance, EndToEndThroughThePixelStages)
{
    const uint32_t white = 0xFFFFFF;
    std::vector<Row> rows = {
        {"gouraud colours interpolate", nullptr,
         [](GfxTest* t) {
             LitVertex v[4];
             static_cast<GfxConformance*>(t)->makeQuad(v, 0.5f, 0xFF000000);
             // The colour changes by 255 / 64, about 4, from one pixel to the next, so the row's
             // tolerance of 4 allows for one pixel's difference in where the colour is sampled.
             v[1].diffuse = v[3].diffuse = 0xFFFFFFFF;  // white on the right edge
             static_cast<GfxConformance*>(t)->drawVerts(PT_TRIANGLESTRIP, 2, v);
         },
         {{32, 32, 0x808080}, {0, 32, 0x000000}}, 4},
        {"flat shading takes the first vertex", [](Device* d) { d->setRenderState(RS_SHADEMODE, SHADE_FLAT); },
         [](GfxTest* t) {
             LitVertex v[4];
             static_cast<GfxConformance*>(t)->makeQuad(v, 0.5f, 0xFF00FF00);
             // The strip's triangles start at v[0] and v[1], so the first is green and the second
             // red.
             v[1].diffuse = v[3].diffuse = 0xFFFF0000;
             static_cast<GfxConformance*>(t)->drawVerts(PT_TRIANGLESTRIP, 2, v);
         },
         {{5, 5, 0x00FF00}, {60, 60, 0xFF0000}}, 0},
        {"flat shading of a fan takes each triangle's second vertex",
         [](Device* d) { d->setRenderState(RS_SHADEMODE, SHADE_FLAT); },
         [](GfxTest* t) {
             LitVertex v[4];
             static_cast<GfxConformance*>(t)->makeQuad(v, 0.5f, 0xFFFF0000);
             LitVertex f[4] = {v[0], v[1], v[3], v[2]};  // corners clockwise from the top left
             // The triangles are (f0, f1, f2) and (f0, f2, f3), whose second vertices are f1 and
             // f2, hence green and blue. Red or white at a probe would mean that the first or the
             // last vertex was used.
             f[1].diffuse = 0xFF00FF00;
             f[2].diffuse = 0xFF0000FF;
             f[3].diffuse = 0xFFFFFFFF;
             static_cast<GfxConformance*>(t)->drawVerts(PT_TRIANGLEFAN, 2, f);
         },
         {{56, 8, 0x00FF00}, {8, 56, 0x0000FF}}, 0},
        {"alpha blending over the clear colour", [](Device* d) {
             // Alpha 0x80 is 128/255, so white over the black clear gives about 128 in each
             // channel.
             d->setRenderState(RS_ALPHABLENDENABLE, 1);
             d->setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
             d->setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
         },
         [](GfxTest* t) { static_cast<GfxConformance*>(t)->drawQuadColour(0x80FFFFFF); }, {{32, 32, 0x808080}}, 2},
        {"depth test keeps the nearer quad", [](Device* d) {
             d->setRenderState(RS_ZENABLE, ZB_TRUE);
             d->setRenderState(RS_ZFUNC, CMP_LESSEQUAL);
         },
         [](GfxTest* t) {
             auto* c = static_cast<GfxConformance*>(t);
             LitVertex near[4], far[4];
             c->makeQuad(near, 0.25f, 0xFF0000FF);
             c->makeQuad(far, 0.75f, 0xFFFF0000);
             // The nearer quad goes first, so the farther one has to be rejected by the depth
             // test; without the test it would simply paint over it.
             c->drawVerts(PT_TRIANGLESTRIP, 2, near);
             c->drawVerts(PT_TRIANGLESTRIP, 2, far);
         },
         {{32, 32, 0x0000FF}}, 0},
        {"lit colour reaches the pixel", [](Device* d) { useLight(d, directional(0.5f, 0.5f, 0.5f, Vector3{0, 0, 1})); },
         nullptr, {{32, 32, 0x808080}}, 1},
        {"points", nullptr,
         [](GfxTest* t) {
             LitVertex p = {0, 0, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0};
             static_cast<GfxConformance*>(t)->drawVerts(PT_POINTLIST, 1, &p);
         },
         {{32, 32, white}, {40, 40, 0}}, 0},
        {"lines", nullptr,
         [](GfxTest* t) {
             LitVertex l[2] = {{-1, 0.0f, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0}, {1, 0.0f, 0.5f, 0, 0, -1, 0xFFFFFFFF, 0, 0}};
             static_cast<GfxConformance*>(t)->drawVerts(PT_LINELIST, 1, l);
         },
         {{20, 32, white}, {20, 40, 0}}, 0},
    };
    run(rows);
}

// Helpers of the fixture used from the rows above.
void GfxConformance::drawQuadColour(uint32_t colour) { EXPECT_EQ(drawQuad(0.5f, colour), OK); }
// Rows return nothing, so the result of the draw is checked here.
void GfxConformance::drawQuadAt(float z) { EXPECT_EQ(drawQuad(z, 0xFFFFFFFF), OK); }
void GfxConformance::makeQuad(LitVertex* v, float z, uint32_t colour, float nz, float zRight) { quad(v, z, colour, nz, zRight); }
// Covers the target with pre-transformed vertices given in pixels, which skip the matrices. Their
// winding is clockwise, so CULL_CW removes them. With fog enabled and no fog mode set, the alpha
// of specular is the fog factor: 0x40 keeps 64/255 of the vertex colour.
void GfxConformance::drawScreenQuad(uint32_t colour, uint32_t specular)
{
    ScreenVertex v[4] = {
        {0, 0, 0.5f, 1, colour, specular, 0, 0},
        {float(W), 0, 0.5f, 1, colour, specular, 1, 0},
        {0, float(H), 0.5f, 1, colour, specular, 0, 1},
        {float(W), float(H), 0.5f, 1, colour, specular, 1, 1},
    };
    device->setVertexShader(kScreenFvf);
    device->beginScene();
    EXPECT_EQ(device->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex)), OK);
    device->endScene();
}

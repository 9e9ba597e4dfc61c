// The shader texts the actor renderer composes from its code fragments: every
// combination it can write must assemble, and the lighting it computes must
// come out right.
#include <cmath>
#include <utility>

#include "vs_helpers.h"

using namespace vstest;

namespace {

// One piece of shader text with its placeholders. %0 to %7 stand for operands the caller passes,
// and %cN for the fragment's own Nth constant register. The constants field is how many registers
// the fragment claims, so it must exceed the highest N in the text, or the next fragment would
// share a register with this one.
struct Fragment {
    const char* text;
    int constants;
};

// The renderer's fragment texts, as it stores them.
const Fragment kInstruction3{"%0 %1, %2\n", 0};
const Fragment kInstruction4{"%0 %1, %2, %3\n", 0};
const Fragment kInstruction5{"%0 %1, %2, %3, %4\n", 0};
const Fragment kBoneIndex{"mov a0.x, %0\n", 0};
const Fragment kBlendTwo{"mul %0, %0, %1\nmad %0, %2, %3, %0\n", 0};
const Fragment kSkinPosition{
    "dp4 %0.x, v0, c[a0.x + 0]\ndp4 %0.y, v0, c[a0.x + 1]\ndp4 %0.z, v0, c[a0.x + 2]\nmov %0.w, v0.w\n", 0};
// The dp3 leaves out each row's fourth component, so a bone's translation moves positions but not
// normals.
const Fragment kSkinNormal{
    "dp3 %0.x, v3, c[a0.x + 0]\ndp3 %0.y, v3, c[a0.x + 1]\ndp3 %0.z, v3, c[a0.x + 2]\nmov %0.w, v0.w\n", 0};
const Fragment kNormalise{"dp3 r11.w, r2, r2\nrsq r11.w, r11.w\nmul r2.xyz, r2.xyz, r11.w\n", 0};
const Fragment kRampLight{"dp3 r11.w, %c0, r2\nmax oT1.x, v5.z, r11.w\nmov oT1.y, %c0.w\n", 1};
const Fragment kShellColour{"mov oD0, %c0\nmad r0.xyz, r2, %c1.w, r0\n", 2};
const Fragment kShellVertexColour{"mul oD0.xyz, %c0.xyz, v4.xyz\nmov oD0.w, %c0.w\nmad r0.xyz, r2, %c1.w, r0\n", 2};
const Fragment kRimFade{"dp3 r11.w, r2, %c1\nmov oD0, %c0\nmul oD0.w, %c0.w, r11.w\nmad r0.xyz, r2, %c1.w, r0\n", 2};
const Fragment kFlatColour{"mov oD0, %c0\n", 1};
#define ENVIRONMENT_TEXT                                                                                     \
    "dp4 r10.x, v0, c92\ndp4 r10.y, v0, c93\ndp4 r10.z, v0, c94\ndp3 r10.w, r10, r10\nrsq r10.w, r10.w\n" \
    "mul r11, r10, r10.w\ndp3 r10.x, v3, %c3\ndp3 r10.y, v3, %c4\ndp3 r10.z, v3, %c5\ndp3 r10.w, r10, r10\n"  \
    "rsq r10.w, r10.w\nmul r10, r10, r10.w\ndp3 r9, r10, r11\nmul r9, r9, r9\nmul r10, r10, r9\n"          \
    "mul r11, r11, %c0.xy\nmul r10, r10, %c0.xy\nadd r11, r11, r10\nadd oT1.xy, r11, %c0.x\n"
const Fragment kEnvironment{ENVIRONMENT_TEXT, 6};
const Fragment kEnvironmentColour{ENVIRONMENT_TEXT "mov oD0, %c1\n", 6};
const Fragment kAmbient{"mov r3, %c0\n", 1};
// Adds to r3, so kAmbient must have set it first. %c1.w is the floor for the cosine, and the xyz
// mask keeps the ambient alpha.
const Fragment kDirectional{"dp3 r11.w, %c0, r2\nmax r11.w, %c1.w, r11.w\nmad r3.xyz, %c1.xyz, r11.www, r3.xyz\n", 2};
// r11 is not normalised, so its dot product with the normal still carries the distance d.
// Multiplied by 1/d^2 this leaves cosine/d: facing a light 4 away gives 4 * 1/16 = 0.25, before
// the %c2.x scale. v5.z serves as the zero floor, as the texture coordinate has only two
// components.
const Fragment kPoint{
    "sub r11, r0, %c0\ndp3 r11.w, r11, r11\nrcp r11.w, r11.w\ndp3 r10.w, r11, -r2\nmax r10.w, v5.z, r10.w\n"
    "mul r10.z, r11.w, r10.w\nmul r10.z, r10.z, %c2.x\nmad r3.xyz, %c1, r10.z, r3\n",
    3};
// Here r11 is normalised, and r9.w keeps 1/d for the falloff %c3.y/d. The cone term is (cosine -
// %c3.x) * %c3.z; it and the diffuse term are both floored at %c3.w before they are multiplied.
const Fragment kSpot{
    "sub r11, r0, %c0\ndp3 r11.w, r11, r11\nrsq r9.w, r11.w\nmul r11.xyz, r11.xyz, r9.w\ndp3 r10.w, %c1, r11\n"
    "sub r10.w, r10.w, %c3.x\nmul r10.w, r10.w, %c3.z\nmax r10.w, r10.w, %c3.w\ndp3 r9.z, -r11, r2\n"
    "max r9.z, %c3.w, r9.z\nmul r10.w, r9.z, r10.w\nmul r9.z, %c3.y, r9.w\nmul r10.w, r10.w, r9.z\n"
    "mad r3.xyz, %c2, r10.w, r3\n",
    4};
const Fragment kFog{
    "sub r11, %c0, r0\ndp3 r11.w, r11, r11\nrsq r11.w, r11.w\nrcp r11.w, r11.w\nsub r11.w, %c1.x, r11.w\n"
    "mul oFog.x, r11.w, %c1.y\n",
    2};
const Fragment kPositionOutput{"dp4 oPos.x, %0, c[92]\ndp4 oPos.y, %0, c[93]\ndp4 oPos.z, %0, c[94]\ndp4 oPos.w, %0, c[95]\n",
                               0};
const Fragment kColourOutput{"mul oD0, %0, %c0\n", 1};
const Fragment kOpaqueColourOutput{"mul oD0, %0, %c0\nmov oD0.w, %c0.x\n", 1};
const Fragment kTexCoordOutput{"mov oT0.xy, %0\n", 0};
const Fragment kOverlayColour{"mov oD0, %c0\n", 1};
const Fragment kVertexAlpha{"\n", 0};

// Composes a shader as the renderer does: constants numbered on from the
// first register, operands put in place of %0..%7.
class Composer {
public:
    explicit Composer(int firstRegister) : next_(firstRegister) {}

    Composer& add(const Fragment& f, std::vector<std::string> ops = {})
    {
        // Within one fragment each %cN counts from the same next_, which moves on only after the
        // whole text is copied. Starting at 2, kAmbient takes c[2], kDirectional c[3] and c[4],
        // and a kFog after them c[5] and c[6].
        for (const char* p = f.text; *p; ++p) {
            if (*p != '%') {
                text += *p;
            } else if (p[1] == 'c' && p[2] >= '0' && p[2] <= '9') {
                text += "c[" + std::to_string(next_ + (p[2] - '0')) + "]";
                p += 2;
            } else if (p[1]) {
                // at() throws when a fragment names an operand the caller did not pass, so a wrong
                // call cannot yield a half-filled text.
                text += ops.at(size_t(p[1] - '0'));
                ++p;
            }
        }
        next_ += f.constants;
        return *this;
    }

    std::string text = "vs.1.1\n";

private:
    int next_;
};

// The position and normal part for w bone weights.
void skin(Composer& s, int w, bool normal)
{
    if (w == 0) {
        s.add(kInstruction3, {"mov", "r0", "v0"});
        if (normal) s.add(kInstruction3, {"mov", "r2", "v3"});
        return;
    }
    // The position and normal of a bone share one load of a0, so both must be added before the
    // next kBoneIndex. With one bone no weight is applied.
    s.add(kBoneIndex, {"v2.x"}).add(kSkinPosition, {"r0"});
    if (normal) s.add(kSkinNormal, {"r2"});
    if (w >= 2) {
        s.add(kBoneIndex, {"v2.y"}).add(kSkinPosition, {"r1"}).add(kBlendTwo, {"r0", "v1.x", "r1", "v1.y"});
        if (normal) s.add(kSkinNormal, {"r3"}).add(kBlendTwo, {"r2", "v1.x", "r3", "v1.y"});
    }
    if (w >= 3) {
        s.add(kBoneIndex, {"v2.z"}).add(kSkinPosition, {"r1"}).add(kInstruction5, {"mad", "r0", "r1", "v1.z", "r0"});
        if (normal) s.add(kSkinNormal, {"r3"}).add(kInstruction5, {"mad", "r2", "r3", "v1.z", "r2"});
    }
    // Normalised once after the last blend, since a weighted sum of unit normals is usually
    // shorter than one.
    if (normal) s.add(kNormalise);
}

}  // namespace

TEST(VsEngineTexts, EveryCombinationTheRendererWritesAssembles)
{
    const Fragment* colourModes[] = {nullptr,         &kRampLight, &kEnvironment,    &kEnvironmentColour, &kShellColour,
                                     &kShellVertexColour, &kRimFade, &kOverlayColour, &kFlatColour,        &kVertexAlpha};
    int count = 0;
    for (int w = 0; w <= 3; ++w)
        for (bool lit : {false, true})
            for (bool fog : {false, true})
                for (const Fragment* mode : colourModes)
                    for (bool opaque : {false, true}) {
                        // Skinned shaders leave c0-c47 to the bone palette, room for 16 bones of
                        // three rows. The longest combination claims 21 registers, c48-c68, and so
                        // stays below the transform at c92.
                        Composer s(w > 0 ? 48 : 2);
                        // The ramp light reads r2 even when the other lights are off.
                        skin(s, w, lit || mode == &kRampLight);
                        // kAmbient comes first because it overwrites r3. The second kDirectional
                        // gets registers of its own, as next_ has moved on.
                        if (lit) s.add(kAmbient).add(kDirectional).add(kPoint).add(kSpot).add(kDirectional);
                        // The shell and rim modes push r0 along the normal, so they must precede
                        // the fog and position output that read r0, and follow the lights, which
                        // use the unmoved position.
                        if (mode) s.add(*mode);
                        if (fog) s.add(kFog);
                        s.add(kPositionOutput, {"r0"});
                        s.add(kTexCoordOutput, {"v5"});
                        const Fragment& out = opaque ? kOpaqueColourOutput : kColourOutput;
                        if (lit) s.add(kInstruction4, {"mul", "r11", "v4", "r3"}).add(out, {"r11"});
                        else s.add(out, {"v4"});
                        SCOPED_TRACE(s.text);
                        std::vector<uint32_t> tokens = assemble(s.text);
                        ASSERT_FALSE(tokens.empty());
                        std::unique_ptr<VertexProgram> p(compileVertexProgram(tokens.data()));
                        EXPECT_NE(p, nullptr);
                        ++count;
                    }
    EXPECT_GT(count, 0);
}

TEST(VsEngineTexts, AnUnskinnedLitShaderLightsAndPlacesTheVertex)
{
    Composer s(2);
    skin(s, 0, true);
    s.add(kAmbient).add(kDirectional).add(kFog).add(kPositionOutput, {"r0"}).add(kTexCoordOutput, {"v5"});
    s.add(kInstruction4, {"mul", "r11", "v4", "r3"}).add(kColourOutput, {"r11"});
    Vertex v;
    const float position[4] = {1, 2, 3, 1}, normal[4] = {0, 0, -2, 1}, colour[4] = {1, 1, 0.5f, 1}, uv[4] = {0.25f, 0.75f, 0, 1};
    for (int i = 0; i < 4; ++i) {
        v.in[0][i] = position[i], v.in[3][i] = normal[i], v.in[4][i] = colour[i], v.in[5][i] = uv[i];
    }
    // c2 ambient; c3, c4 the directional light (towards -z, red); c5, c6 fog
    // (eye at the origin, end 10, range 5); c7 colour scale; c92-c95 a
    // transform that doubles x.
    const float c[][4] = {{0.25f, 0.25f, 0.25f, 1}, {0, 0, -1, 0}, {0.5f, 0, 0, 0}, {0, 0, 0, 1}, {10, 0.2f, 0, 1},
                          {1, 1, 1, 0.5f}};
    for (int r = 0; r < 6; ++r)
        for (int i = 0; i < 4; ++i) v.c[2 + r][i] = c[r][i];
    v.c[92][0] = 2, v.c[93][1] = 1, v.c[94][2] = 1, v.c[95][3] = 1;
    // The unskinned path does not normalise the normal: one of length 2
    // doubles the directional light.
    VertexStageOutput o = runOnce(s.text, v);
    EXPECT_FLOAT_EQ(o.position[0], 2);
    EXPECT_FLOAT_EQ(o.position[1], 2);
    EXPECT_FLOAT_EQ(o.position[2], 3);
    EXPECT_FLOAT_EQ(o.position[3], 1);
    // Red is 0.25 + 0.5 * 2 = 1.25, so the program's colour output is not clamped to 1. Blue is
    // the ambient 0.25 times the vertex's 0.5.
    EXPECT_FLOAT_EQ(o.diffuse[0], 1.25f);
    EXPECT_FLOAT_EQ(o.diffuse[1], 0.25f);
    EXPECT_FLOAT_EQ(o.diffuse[2], 0.125f);
    EXPECT_FLOAT_EQ(o.diffuse[3], 0.5f);
    EXPECT_FLOAT_EQ(o.tex[0][0], 0.25f);
    EXPECT_FLOAT_EQ(o.tex[0][1], 0.75f);
    // Fog measures from r0 before the c92 transform, so x counts as 1, not 2: sqrt(1 + 4 + 9). The
    // result, about 1.25, is not clamped either.
    EXPECT_NEAR(o.fog, (10.0f - std::sqrt(14.0f)) * 0.2f, 1e-5f);
}

TEST(VsEngineTexts, ThreeBoneWeightsBlendThreeBones)
{
    Composer s(48);
    // No output reads the normal, but composing it checks that its scratch registers leave the
    // blended position in r0 alone.
    skin(s, 3, true);
    s.add(kPositionOutput, {"r0"}).add(kTexCoordOutput, {"v5"}).add(kColourOutput, {"v4"});
    Vertex v;
    const float position[4] = {1, 1, 1, 1};
    for (int i = 0; i < 4; ++i) v.in[0][i] = position[i];
    v.in[1][0] = 0.5f, v.in[1][1] = 0.25f, v.in[1][2] = 0.25f;  // weights, the third as stored
    // These are register offsets, not bone numbers: a0 is used as it stands, so bone 2 is 6.
    v.in[2][0] = 0, v.in[2][1] = 3, v.in[2][2] = 6;             // palette offsets
    // Bone k moves x by 4k.
    for (int b = 0; b < 3; ++b) {
        v.c[b * 3 + 0][0] = 1, v.c[b * 3 + 0][3] = float(4 * b);
        v.c[b * 3 + 1][1] = 1;
        v.c[b * 3 + 2][2] = 1;
    }
    v.c[92][0] = 1, v.c[93][1] = 1, v.c[94][2] = 1, v.c[95][3] = 1;
    VertexStageOutput o = runOnce(s.text, v);
    // The bones place x at 1, 5 and 9, and the weighted sum is 0.5 + 1.25 + 2.25 = 4.
    EXPECT_FLOAT_EQ(o.position[0], 0.5f * 1 + 0.25f * 5 + 0.25f * 9);
    EXPECT_FLOAT_EQ(o.position[1], 1.0f);
}

// Actor meshes drawn on the software device: a generated skinned, lit,
// textured tube through the generated vertex shaders and skinned on the
// processor through the fixed pipeline; rigid meshes, passes, visibility and
// draw classes; morph targets.
#include <algorithm>
#include <cstring>

#include "draw_test_support.h"
#include "engine/actor/actor_image.h"
#include "engine/kernel/zkernel.h"
#include "tools/assetkit/actr_shapes.h"

namespace {

using namespace dtest;

class MeshDrawTest : public DrawTest {
 protected:
  ZActorInstance* Instance(ZActor* model) {
    ZActorInstance* i = zaCreateActorInstance(nullptr, model, 0, __FILE__, __LINE__);
    EXPECT_NE(i, nullptr);
    if (i) instances_.push_back(i);
    return i;
  }
  void TearDown() override {
    for (ZActorInstance* i : instances_) zaDeleteActorInstance(i);
    DrawTest::TearDown();
  }
  void Light(float x, float y, float z, int colour) {
    ZLight* l = zaCreateLight(nullptr, 0);
    const ZVector d = {x, y, z, 0};
    zaSetDirectionalLight(l, &d);
    zaSetLightColour(l, colour, colour, colour);
    zaEnableLight(l, 1);
  }
  // Pixels whose colours differ by more than `tolerance`, and pixels that are
  // not the background in `a`.
  static void Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance, int* differ,
                      int* covered) {
    *differ = *covered = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      *differ += Distance(a[i], b[i]) > tolerance;
      *covered += a[i] != 0;
    }
  }
  std::vector<ZActorInstance*> instances_;
};

TEST_F(MeshDrawTest, SkinnedLitTexturedTubeLooksTheSameThroughShadersAndTheFixedPipeline) {
  for (int weights = 1; weights <= 3; ++weights) {
    SCOPED_TRACE(weights);
    assetkit::TubeShape shape;
    shape.weights = weights;
    shape.texture = assetkit::StringCRC("textures\\checker.tex");
    ZActor* model = LoadModel(assetkit::SkinnedTube(shape),
                              {{"textures\\checker.tex", Checker(0xFFF0D080, 0xFF60A0F0)}});
    ASSERT_NE(model, nullptr) << Log();
    ASSERT_NE(zaSoftSkinBlock(model)->vertexBuffer, 0u);
    ZActorInstance* inst = Instance(model);
    inst->orientation = {0, 0.3826834f, 0, 0.9238795f};  // turned 45 degrees about y
    zaUpdateActorInstance(inst, 1);
    LookAt(0, 60, -180, 0, 60, 0);
    zaSetAmbientLight(20, 20, 20);
    Light(-0.5f, 0.4f, -1.0f, 100);
    zdSetRenderState(ZRENDERSTATE_LIGHTING, 1, 0);

    const auto shaders = Frame([&] { EXPECT_EQ(zaDrawActorInstance(inst, 7, 0), 1); });
    const auto fixed = Frame([&] { EXPECT_EQ(zaDrawActorInstance(inst, 7, 0x08), 1); });
    // And the shaders again after the processor skinned the shared buffer.
    const auto again = Frame([&] { zaDrawActorInstance(inst, 7, 0); });
    int differ = 0, covered = 0;
    Compare(shaders, fixed, 6, &differ, &covered);
    EXPECT_GT(covered, 8000);
    // Edges may round to the other side of a pixel centre.
    EXPECT_LT(differ, covered / 50) << differ << " of " << covered;
    Compare(shaders, again, 0, &differ, &covered);
    EXPECT_EQ(differ, 0);
    // Lit, textured and bent: many different colours.
    std::vector<uint32_t> seen;
    for (uint32_t p : shaders)
      if (p && std::find(seen.begin(), seen.end(), p) == seen.end() && seen.size() < 100) seen.push_back(p);
    EXPECT_GE(seen.size(), 50u);

    zdSetRenderState(ZRENDERSTATE_LIGHTING, 0, 0);
    while (ZLight* l = zaFirstLight(1)) zaDeleteLight(l);
  }
}

TEST_F(MeshDrawTest, TheProcessorPathDrawsOnlyWithClassOne) {
  ZActor* model = LoadModel(assetkit::SkinnedTube({}));
  ASSERT_NE(model, nullptr) << Log();
  ZActorInstance* inst = Instance(model);
  zaUpdateActorInstance(inst, 1);
  LookAt(0, 60, -180, 0, 60, 0);
  int differ = 0, covered = 0;
  const auto blank = Frame([] {});
  Compare(Frame([&] { zaDrawActorInstance(inst, 6, 0x08); }), blank, 0, &differ, &covered);
  EXPECT_EQ(covered, 0);
  Compare(Frame([&] { zaDrawActorInstance(inst, 1, 0x08); }), blank, 0, &differ, &covered);
  EXPECT_GT(covered, 1000);
}

TEST_F(MeshDrawTest, RigidMeshPassesAndVisibility) {
  ZActor* model = LoadModel(assetkit::ShadowBox({-30, -30, -30}, {30, 30, 30}, 0xFF806040));
  ASSERT_NE(model, nullptr) << Log();
  ZActorInstance* inst = Instance(model);
  zaUpdateActorInstance(inst, 1);
  LookAt(50, 80, -150, 0, 0, 0);
  EXPECT_EQ(model->flags & 0xE0, 0x20u);

  // (1, 0, 0) is the fixed pipeline; (1, 1, 0) the shaders twice over the same pixels.
  const auto fixed = Frame([&] { zaDrawActorInstance(inst, 7, 0); });
  zaSetActorRenderMode(inst, 1, 1, nullptr);
  const auto shaders = Frame([&] { zaDrawActorInstance(inst, 7, 0); });
  int differ = 0, covered = 0;
  Compare(fixed, shaders, 2, &differ, &covered);
  EXPECT_GT(covered, 5000);
  EXPECT_LT(differ, covered / 50);

  // Hidden in pass 0 only: the shader path still draws it in pass 1, the
  // fixed pipeline (one pass) not at all.
  zaSetNodeVisibilityBits(inst->nodes, 0, 0x1000);
  const auto pass1 = Frame([&] { zaDrawActorInstance(inst, 7, 0); });
  Compare(shaders, pass1, 2, &differ, &covered);
  EXPECT_LT(differ, covered / 50);
  zaSetActorRenderMode(inst, 1, 0, nullptr);
  Compare(Frame([&] { zaDrawActorInstance(inst, 7, 0); }), pass1, 0, &differ, &covered);
  EXPECT_EQ(covered, 0);
  // All three bits: not drawn, not counted.
  zaSetNodeVisibilityBits(inst->nodes, 0, 0x7000);
  EXPECT_EQ(zaDrawNodeMeshes(inst->nodes, inst, 7), 0);
  zaSetNodeVisibilityBits(inst->nodes, 0, 0x6000);
  EXPECT_EQ(zaDrawNodeMeshes(inst->nodes, inst, 7), 1);
  EXPECT_EQ(zaGetActivePassCount(inst), 1);
}

// A turned mesh node is lit in its own space on both paths.
TEST_F(MeshDrawTest, TurnedMeshNodeIsLitAlikeThroughShadersAndTheFixedPipeline) {
  assetkit::ActrWriter w = assetkit::ShadowBox({-30, -30, -30}, {30, 30, 30}, 0xFF808080);
  w.Node(0).orientation = assetkit::ActrOrientationTrack::Keys({{0, {0, 0.5f, 0, 0.8660254f}}});  // 60 degrees
  w.Node(0).position = assetkit::ActrKeyTrack::Constant(10, 0, 0);
  ZActor* model = LoadModel(w);
  ASSERT_NE(model, nullptr) << Log();
  ZActorInstance* inst = Instance(model);
  inst->orientation = {0.2588190f, 0, 0, 0.9659258f};  // the instance tilted 30 degrees about x
  zaUpdateActorInstance(inst, 1);
  LookAt(40, 60, -160, 0, 0, 0);
  Light(-0.6f, 0.5f, -0.8f, 110);
  zaSetAmbientLight(16, 16, 16);
  zdSetRenderState(ZRENDERSTATE_LIGHTING, 1, 0);
  const auto fixed = Frame([&] { zaDrawActorInstance(inst, 7, 0); });
  zaSetActorRenderMode(inst, 1, 1, nullptr);
  const auto shaders = Frame([&] { zaDrawActorInstance(inst, 7, 0); });
  int differ = 0, covered = 0;
  Compare(fixed, shaders, 4, &differ, &covered);
  EXPECT_GT(covered, 5000);
  EXPECT_LT(differ, covered / 50) << differ << " of " << covered;
  // The instance's own matrices are as they were.
  ZMatrix world = inst->world;
  zaUpdateActorInstance(inst, 1);
  EXPECT_EQ(std::memcmp(&world, &inst->world, sizeof world), 0);
  zdSetRenderState(ZRENDERSTATE_LIGHTING, 0, 0);
}

// A quad mesh of one material per draw class: class 3 blends and leaves the
// depth buffer alone, classes 1 and 2 write it.
TEST_F(MeshDrawTest, DrawClassesSelectMaterialsAndTranslucency) {
  assetkit::ActrWriter w;
  assetkit::ActrNode n;
  n.name = "quads";
  n.type = 2;
  n.hasMesh = true;
  const uint32_t colours[3] = {0xFF800000, 0xFF008000, 0x40000080};  // alpha 64: half once doubled
  for (int c = 0; c < 3; ++c) {
    const float x0 = -90.0f + 60.0f * float(c), x1 = x0 + 50.0f;
    for (auto [x, y] : {std::pair{x0, -25.0f}, {x0, 25.0f}, {x1, -25.0f}, {x1, -25.0f}, {x0, 25.0f}, {x1, 25.0f}}) {
      assetkit::ActrVertex v;
      v.x = x, v.y = y, v.nz = -1, v.diffuse = colours[c];
      n.mesh.vertices.push_back(v);
    }
    assetkit::ActrMaterial m;
    m.runs.push_back({4, 0, 6, 2, {}});
    n.mesh.materials.push_back(m);
  }
  n.mesh.classMaterials = {1, 1, 1};
  w.AddNode(n);
  ZActor* model = LoadModel(w);
  ASSERT_NE(model, nullptr) << Log();
  EXPECT_EQ(model->flags & 0xE0, 0xE0u);
  ZActorInstance* inst = Instance(model);
  zaUpdateActorInstance(inst, 1);
  LookAt(0, 0, -150, 0, 0, 0);
  const auto at = [](const std::vector<uint32_t>& p, float worldX) {
    // 60 degrees across 640 pixels at distance 150.
    const float px = 320.0f + worldX / (150.0f * 0.57735f) * 320.0f;
    return p[size_t(240) * kWidth + size_t(px)];
  };
  const auto only2 = Frame([&] { zaDrawActorInstance(inst, 2, 0); });
  EXPECT_EQ(at(only2, -65), 0u);
  EXPECT_NE(at(only2, -5), 0u);
  EXPECT_EQ(at(only2, 55), 0u);
  // Class 3 over a grey background blends; and it wrote no depth, so a quad
  // drawn behind it afterwards still shows.
  const auto blended = Frame([&] { zaDrawActorInstance(inst, 4, 0); }, 0x404040);
  const uint32_t p = at(blended, 55);
  EXPECT_NE(p, 0x404040u);
  EXPECT_GT(p & 0xFF, 0x40u);
  EXPECT_GT((p >> 16) & 0xFF, 0x08u);  // some of the grey stays
  const auto behind = Frame([&] {
    zaDrawActorInstance(inst, 4, 0);
    const uint32_t white = 0xFFFFFFFF;
    const ZVertex quad[4] = {{20, 30, 10, 0, 0, -1, white, 0, 0},
                             {90, 30, 10, 0, 0, -1, white, 0, 0},
                             {20, -30, 10, 0, 0, -1, white, 0, 0},
                             {90, -30, 10, 0, 0, -1, white, 0, 0}};
    zdSetWorldMatrixIdentity();
    zdSetTexture(0, nullptr);
    zdDrawPrimitiveLit(ZPRIM_QUADS, quad, 4);
  });
  EXPECT_EQ(at(behind, 55), 0xFFFFFFu);
  // A faded instance draws every class blended by its alpha through the
  // texture factor, and leaves blending as it found it.
  inst->alpha = 128;
  zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 0, 0);  // class 3 above left it on
  EXPECT_EQ(zaDrawActorInstance(inst, 1, 0), 0);
  const auto faded = Frame([&] { EXPECT_EQ(zaDrawActorInstance(inst, 4, 0), 1); }, 0x404040);
  const uint32_t red = at(faded, -65);
  EXPECT_GT((red >> 16) & 0xFF, 0x48u);
  EXPECT_LT((red >> 16) & 0xFF, 0x80u);
  EXPECT_GT(red & 0xFF, 0x10u);  // the grey shows through
  EXPECT_EQ(zdGetRenderState(ZRENDERSTATE_ALPHABLEND, nullptr), 0u);
  EXPECT_EQ(zaGetGlobalAlpha(), 256);
}

struct RoutineCall {
  int count, firstMaterial, firstRun, firstVertex, translucent;
  uint32_t blending, depthWrite;
  bool operator==(const RoutineCall&) const = default;
};
std::vector<RoutineCall> gCalls;
const ZActorMaterial* gMaterials = nullptr;
const void* gRuns = nullptr;
void RecordMesh(ZActorInstance*, int count, const ZActorMaterial* m, const ZPrimitiveRun* r, int v, int t) {
  gCalls.push_back({count, int(m - gMaterials), int(r - static_cast<const ZPrimitiveRun*>(gRuns)), v, t,
                    zdGetRenderState(ZRENDERSTATE_ALPHABLEND, nullptr),
                    zdGetRenderState(ZRENDERSTATE_DEPTHWRITE, nullptr)});
}

// The classes' materials, runs and first vertices reach the draw routine
// (here a replacement), class 3 with blending on and depth writes off.
TEST_F(MeshDrawTest, EachDrawClassGetsItsOwnMaterialsRunsAndVertices) {
  assetkit::ActrWriter w;
  assetkit::ActrNode n;
  n.name = "mesh";
  n.type = 2;
  n.hasMesh = true;
  n.mesh.vertices.resize(30);
  // Materials with 1, 2, 1 and 1 runs of 3, 6, 3, 3 and 9 vertices; classes
  // of 1, 2 and 1 materials.
  const std::vector<std::vector<uint16_t>> runs = {{3}, {6, 3}, {3}, {9}};
  for (const auto& r : runs) {
    assetkit::ActrMaterial m;
    for (uint16_t v : r) m.runs.push_back({4, 0, v, uint16_t(v / 3), {}});
    n.mesh.materials.push_back(m);
  }
  n.mesh.classMaterials = {1, 2, 1};
  w.AddNode(n);
  ZActor* model = LoadModel(w);
  ASSERT_NE(model, nullptr) << Log();
  ZActorInstance* inst = Instance(model);
  zaUpdateActorInstance(inst, 1);
  const ZActorMesh* mesh = zaNodeMeshBlock(inst->nodes->modelNode);
  gMaterials = zaImageAt<const ZActorMaterial>(model, mesh->materials);
  gRuns = zaImageAt<const ZPrimitiveRun>(model, mesh->runs);
  gCalls.clear();
  zaSetDrawOverrides(RecordMesh, nullptr);
  zaDrawActorInstance(inst, 7, 0);
  zaDrawActorInstance(inst, 2, 0);
  zaSetDrawOverrides(nullptr, nullptr);
  const std::vector<RoutineCall> expected = {
      {1, 0, 0, 0, 0, 0, 1}, {2, 1, 1, 3, 0, 0, 1}, {1, 3, 4, 15, 1, 1, 0}, {2, 1, 1, 3, 0, 0, 1}};
  EXPECT_EQ(gCalls, expected);
  EXPECT_EQ(zdGetRenderState(ZRENDERSTATE_DEPTHWRITE, nullptr), 1u);
}

// Morph shapes on a mesh: all-zero weights give the base shape; a target's
// delta moves its vertices by the weight.
TEST_F(MeshDrawTest, MorphTargetsMoveTheSharedVertices) {
  assetkit::ActrWriter w = assetkit::ShadowBox({-10, -10, -10}, {10, 10, 10}, 0xFF808080);
  assetkit::ActrNode& n = w.Node(0);
  n.hasMorph = true;
  n.morph.flags = 0;
  for (uint32_t v = 0; v < 3; ++v) {
    const auto& base = n.mesh.vertices[v];
    n.shapes.base.push_back({{base.x, base.y, base.z}, v, {0, 0, -1}});
  }
  n.shapes.targets.push_back({{{0, 8, 0}, 0, {0, 0, 0}}, {{0, 8, 0}, 1, {0, 0, 0}}, {{0, 8, 0}, 2, {0, 0, 0}}});
  n.shapes.targets.push_back({{{4, 0, 0}, 0, {1, 0, 0}}, {{4, 0, 0}, 1, {1, 0, 0}}, {{4, 0, 0}, 2, {1, 0, 0}}});
  ZActor* model = LoadModel(w);
  ASSERT_NE(model, nullptr) << Log();
  ZActorInstance* inst = Instance(model);
  ZActorMesh* mesh = zaNodeMeshBlock(inst->nodes->modelNode);
  auto* buffer = static_cast<ZVertexBuffer*>(zkHeapFromRef(mesh->vertices));
  ASSERT_NE(buffer, nullptr);
  const auto vertex = [&](int i) {
    ZVertex v;
    std::memcpy(&v, static_cast<uint8_t*>(zdVertexBufferLock(buffer, 2)) + 36 * i, 36);
    zdVertexBufferUnlock(buffer);
    return v;
  };
  const ZVertex base = vertex(1), other = vertex(3);
  zaApplyNodeMorph(inst, inst->nodes, 1, 0.5f, 2, 0.25f, 0, 0.7f, 2);
  ZVertex v = vertex(1);
  EXPECT_FLOAT_EQ(v.x, base.x + 1.0f);
  EXPECT_FLOAT_EQ(v.y, base.y + 4.0f);
  EXPECT_NEAR(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz, 1.0f, 1e-5f);  // normals renormalised
  const ZVertex after = vertex(3);
  EXPECT_EQ(std::memcmp(&other, &after, 36), 0) << "a vertex without records moved";
  // Target 0 weighs nothing; zero weights restore the base.
  zaApplyNodeMorph(inst, inst->nodes, 0, 1.0f, 0, 0.0f, 0, 0.0f, 0);
  v = vertex(1);
  EXPECT_FLOAT_EQ(v.x, base.x);
  EXPECT_FLOAT_EQ(v.y, base.y);
  // A target whose records would lie past the image's end adds nothing.
  zaApplyNodeMorph(inst, inst->nodes, 250, 1.0f, 0, 0.0f, 0, 0.0f, 0);
  EXPECT_FLOAT_EQ(vertex(1).y, base.y);
}

// The soft skin's morph shapes move its 52-byte vertices, normals at byte 28.
TEST_F(MeshDrawTest, SoftSkinMorphMovesTheSkinnedVertices) {
  assetkit::TubeShape shape;
  shape.rings = 2;
  assetkit::ActrWriter w = assetkit::SkinnedTube(shape);
  assetkit::ActrSoftSkin& skin = w.SoftSkin();
  skin.hasMorph = true;
  skin.morph.flags = 0;
  for (uint32_t v = 0; v < 3; ++v) {
    const auto& b = skin.vertices[v];
    skin.shapes.base.push_back({{b.x, b.y, b.z}, v, {b.nx, b.ny, b.nz}});
  }
  skin.shapes.targets.push_back({{{0, 5, 0}, 0, {0, 0, 3}}, {{0, 5, 0}, 1, {0, 0, 3}}, {{0, 5, 0}, 2, {0, 0, 3}}});
  ZActor* model = LoadModel(w);
  ASSERT_NE(model, nullptr) << Log();
  ZActorInstance* inst = Instance(model);
  auto* buffer = static_cast<ZVertexBuffer*>(zkHeapFromRef(zaSoftSkinBlock(model)->vertexBuffer));
  ASSERT_NE(buffer, nullptr);
  const auto vertex = [&](int i) {
    ZSkinnedVertex v;
    std::memcpy(&v, static_cast<uint8_t*>(zdVertexBufferLock(buffer, 2)) + 52 * i, 52);
    zdVertexBufferUnlock(buffer);
    return v;
  };
  const ZSkinnedVertex before = vertex(1);
  zaApplyNodeMorph(inst, nullptr, 1, 0.5f, 0, 0.0f, 0, 0.0f, 2);
  const ZSkinnedVertex after = vertex(1);
  EXPECT_FLOAT_EQ(after.y, before.y + 2.5f);
  EXPECT_FLOAT_EQ(after.x, before.x);
  EXPECT_NEAR(after.nx * after.nx + after.ny * after.ny + after.nz * after.nz, 1.0f, 1e-5f);
  EXPECT_GT(after.nz, before.nz);
  EXPECT_EQ(std::memcmp(after.weights, before.weights, 12 + 4), 0);  // weights and bones untouched
  EXPECT_EQ(after.diffuse, before.diffuse);
}

}  // namespace

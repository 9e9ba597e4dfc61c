// Mesh preparation at load: material textures, classification, colours,
// damaged mesh, soft-skin and shadow data refused; animated material
// textures; the bone-matrix helpers.
#include <cstring>

#include "draw_test_support.h"
#include "engine/actor/actor_image.h"
#include "engine/kernel/zkernel.h"
#include "tools/assetkit/actr_shapes.h"

namespace {

using namespace dtest;

class MeshLoadTest : public DrawTest {};

// One mesh node with two materials of two runs each, three vertices a run, which accounts for the
// 12 vertices. Material 0 stays plain; the arguments reach material 1 only, and the flags only its
// second run, so a test can see what a single run or material changes.
assetkit::ActrWriter TwoMaterialQuad(uint32_t tex0, uint32_t tex1, uint8_t flags) {
  assetkit::ActrWriter w;
  assetkit::ActrNode n;
  n.name = "quad";
  n.type = 2;
  n.hasMesh = true;
  for (int i = 0; i < 12; ++i) {
    assetkit::ActrVertex v;
    v.diffuse = 0x40804020;
    n.mesh.vertices.push_back(v);
  }
  for (int m = 0; m < 2; ++m) {
    assetkit::ActrMaterial mat;
    mat.texture0 = m ? tex0 : 0;
    mat.texture1 = m ? tex1 : 0;
    mat.runs.push_back({4, 0, 3, 1, {}});
    mat.runs.push_back({4, uint8_t(m ? flags : 0), 3, 1, {}});
    n.mesh.materials.push_back(mat);
  }
  // The counts share out the materials in order: material 0 to class 1, none to class 2, material
  // 1 to class 3. Together they match the two materials above.
  n.mesh.classMaterials = {1, 0, 1};
  w.AddNode(n);
  return w;
}

TEST_F(MeshLoadTest, MaterialsAreResolvedAndClassified) {
  const uint32_t crc = assetkit::StringCRC("textures\\a.tex");
  struct Case {
    uint32_t tex0, tex1;
    uint8_t flags;
    uint32_t classification;
  };
  // Material 0 is untextured in every row, yet the mesh counts as untextured only when material 1
  // has no texture either. Two textures are shown by the absence of both the untextured and the
  // one-texture bit, as in the fourth row.
  const Case cases[] = {
      {0, 0, 0, ZMESHCLASS_UNTEXTURED},
      {crc, 0, 0, ZMESHCLASS_ONETEXTURE},
      {crc, 0, ZRUNFLAG_WRAPV, ZMESHCLASS_ONETEXTURE | ZMESHCLASS_WRAPS},
      {crc, crc, ZRUNFLAG_WRAPU, ZMESHCLASS_WRAPS},
      {assetkit::StringCRC("missing.tex"), 0, 0, ZMESHCLASS_UNTEXTURED},  // not loaded: untextured
  };
  for (const Case& c : cases) {
    ZActor* model = LoadModel(TwoMaterialQuad(c.tex0, c.tex1, c.flags), {{"textures\\a.tex", Checker(1, 2)}});
    ASSERT_NE(model, nullptr) << Log();
    const ZActorMesh* mesh = zaNodeMeshBlock(zaGetRootNode(model));
    EXPECT_EQ(mesh->classification, c.classification) << c.tex0 << " " << c.flags;
    const auto* m = zaImageAt<const ZActorMaterial>(model, mesh->materials);
    EXPECT_EQ(m[0].allRunsClamp, 1u);
    // One wrapping run is enough to clear this for the whole material, although its first run has
    // no flags.
    EXPECT_EQ(m[1].allRunsClamp, c.flags ? 0u : 1u);
    EXPECT_EQ(m[0].texture0, 0u);
    if (c.tex0 == crc) {
      EXPECT_NE(zkHeapFromRef(m[1].texture0), nullptr);
    }
    EXPECT_EQ(model->flags & 0xE0, 0xA0u);  // classes 1 and 3
    EXPECT_NE(mesh->vertices, 0u);
    // The colours went through the display's colour tables.
    auto* b = static_cast<ZVertexBuffer*>(zkHeapFromRef(mesh->vertices));
    ZVertex v;
    std::memcpy(&v, zdVertexBufferLock(b, 2), sizeof v);
    zdVertexBufferUnlock(b);
    // 0x40804020 splits into alpha 0x40, red 0x80, green 0x40 and blue 0x20. Each indexes its own
    // table and the four entries are combined with OR.
    EXPECT_EQ(v.diffuse, zdColourTableAlpha[0x40] | zdColourTableRed[0x80] | zdColourTableGreen[0x40] |
                             zdColourTableBlue[0x20]);
  }
}

TEST_F(MeshLoadTest, WithoutADisplayMeshesLoadButHaveNoBuffers) {
  // The display has to go before the load, because the vertex buffers are created during the mesh
  // fix-up. TearDown checks the open flag and so does not close it twice.
  zdCloseDisplay();
  ZActor* model = LoadModel(assetkit::ShadowBox({0, 0, 0}, {1, 1, 1}, 0xFFFFFFFF));
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(Logged("zFixupMesh: *** ERROR  Could not create vertex buffer ***")) << Log();
  EXPECT_EQ(zaNodeMeshBlock(zaGetRootNode(model))->vertices, 0u);
  EXPECT_EQ(model->flags & 0xE0, 0u);  // the fix-up ended before the classes
  ZActorInstance* inst = zaCreateActorInstance(nullptr, model, 0, __FILE__, __LINE__);
  zaUpdateActorInstance(inst, 1);
  EXPECT_EQ(zaDrawActorInstance(inst, 7, 0), 1);  // nothing to draw, nothing done
  // This fixture keeps no list of instances, so the test deletes its own before TearDown shuts the
  // actor module.
  zaDeleteActorInstance(inst);
}

TEST_F(MeshLoadTest, AnimatedMaterialTexturesFollowTheFrameAndTime) {
  assetkit::TexrWriter t(2, 2, assetkit::kTexr8888ARGB);
  t.AddFrame(10, {1, 1, 1, 1});
  t.AddFrame(20, {2, 2, 2, 2});
  t.AddFrame(30, {3, 3, 3, 3});
  const uint32_t crc = assetkit::StringCRC("anim.tex");
  ZActor* model = LoadModel(TwoMaterialQuad(crc, 0, 0), {{"anim.tex", t.Build()}});
  ASSERT_NE(model, nullptr) << Log();
  const auto* m = zaImageAt<const ZActorMaterial>(model, zaNodeMeshBlock(zaGetRootNode(model))->materials);
  auto* texture = static_cast<ZTexture*>(zkHeapFromRef(m[1].texture0));
  ASSERT_NE(texture, nullptr);
  // The result is 1 when there is a texture to set; the model without textures at the end gives 0.
  EXPECT_EQ(zaSetActorTextureFrame(model, 2), 1);
  EXPECT_EQ(texture->currentFrame, 2);
  ZActorInstance* inst = zaCreateActorInstance(nullptr, model, 0, __FILE__, __LINE__);
  // Time 15 lies past the first frame's 10, which selects frame 1. The call goes through an
  // instance, yet the change shows in the same texture object that the model's material refers to.
  EXPECT_EQ(zaSetNodeTextureTime(inst->nodes, 15), 1);
  EXPECT_EQ(texture->currentFrame, 1);
  EXPECT_EQ(zaSetNodeTextureFrame(inst->nodes, 0), 1);
  EXPECT_EQ(texture->currentFrame, 0);
  zaDeleteActorInstance(inst);
  ZActor* still = LoadModel(TwoMaterialQuad(0, 0, 0));
  EXPECT_EQ(zaSetActorTextureTime(still, 5), 0);
}

TEST_F(MeshLoadTest, BoneMatrixHelpers) {
  ZMatrix a, b;
  zMatrixTranslation(&a, 1, 2, 3);
  zMatrixRotationZ(&b, 1.5707964f);
  float bone[16];
  // Three rows fill only the first 12 floats of bone; the last four stay unset and are not read
  // below.
  zMatrixProductTransposed(bone, &a, &b, 3);  // b (the turn) first, then a
  const ZVector p = {1, 0, 0, 1};
  ZVector out;
  zTransformPointByBone(&out, bone, &p);
  ZMatrix both;
  zMatrixMultiply(&both, &a, &b);
  ZVector expect;
  zMatrixTransformVector4(&expect, &both, &p);
  EXPECT_NEAR(out.x, expect.x, 1e-5f);
  EXPECT_NEAR(out.y, expect.y, 1e-5f);
  EXPECT_NEAR(out.z, expect.z, 1e-5f);
  // A quarter turn about z leaves the point's z at 0 and the translation then adds 3, whichever
  // way the turn goes.
  EXPECT_NEAR(out.z, 3.0f, 1e-5f);
  float four[16];
  zMatrixProductTransposed(four, &a, &b, 4);
  // 48 bytes are the three rows of four floats that both forms share. Only the four-row form
  // writes the last row, whose corner is 1.
  EXPECT_EQ(std::memcmp(four, bone, 48), 0);
  EXPECT_EQ(four[15], 1.0f);
}

// Damaged mesh, soft-skin and shadow data are refused at load.
TEST_F(MeshLoadTest, MalformedMeshDataIsRefused) {
  assetkit::ActrLayout layout;
  const assetkit::Bytes box = assetkit::ShadowBox({0, 0, 0}, {1, 1, 1}, 0xFFFFFFFF).Build(&layout);
  // A null result means the image is accepted. Both undamaged images must pass first, or the
  // refusals below would prove nothing about the damage.
  ASSERT_EQ(zaCheckActorImage(box.data(), uint32_t(box.size())), nullptr);
  const uint32_t mesh = layout.nodes[0] + 0x70;
  assetkit::TubeShape shape;
  shape.rings = 2, shape.segments = 3;
  const assetkit::Bytes tube = assetkit::SkinnedTube(shape).Build();
  ASSERT_EQ(zaCheckActorImage(tube.data(), uint32_t(tube.size())), nullptr);
  // These header words hold the offsets of the skinned vertices and of the runs, from which the
  // tube cases find their fields.
  const uint32_t tubeVertices = assetkit::ReadU32(tube.data() + 0x24);
  const uint32_t tubeRuns = assetkit::ReadU32(tube.data() + 0x30);
  struct Case {
    const char* name;
    const assetkit::Bytes* image;
    size_t at;
    uint32_t value;
    int width;
  };
  // Each row overwrites one field, `at` being a byte offset from the start of the image and
  // `width` the field's size. In the palette case, 52 steps over the first skinned vertex and 24
  // over the second one's position and weights, three floats each, to reach its first bone index.
  const Case cases[] = {
      {"mesh vertices past the end", &box, mesh + 0x00, 100000, 4},
      {"mesh vertex format", &box, 0xB9, 12, 1},
      {"materials past the end", &box, mesh + 0x08, 5000, 4},
      {"more classed materials than materials", &box, mesh + 0x18, 3, 4},
      {"shadow edge of a missing face", &box, mesh + 0x3C, 2, 4},
      {"shadow vertices short", &box, mesh + 0x30, uint32_t(box.size() - 20), 4},
      {"materials written over the node record", &box, mesh + 0x0C, layout.nodes[0], 4},
      {"shadow faces written over the vertices", &box, mesh + 0x34, assetkit::ReadU32(box.data() + mesh + 4), 4},
      {"mesh morph block past the end", &box, layout.nodes[0] + 0x120, uint32_t(box.size() - 8), 4},
      {"bone weights", &tube, 0x50, 4, 1},
      {"skinned vertices past the end", &tube, 0x20, 60000, 2},
      {"palette bone beyond the bones", &tube, tubeRuns + 8, 5, 1},
      {"palette of more than 16", &tube, tubeRuns + 4, 17, 1},
      {"vertex outside its palette", &tube, tubeVertices + 24 + 52, 6, 1},
      {"soft skin not in the skinned format", &tube, 0xB9, 0, 1},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps the damage from adding up, so a refusal belongs to that
    // row's field alone.
    assetkit::Bytes bad = *c.image;
    if (c.width == 4) assetkit::WriteU32(bad.data() + c.at, c.value);
    else if (c.width == 2) bad[c.at] = uint8_t(c.value), bad[c.at + 1] = uint8_t(c.value >> 8);
    else bad[c.at] = uint8_t(c.value);
    EXPECT_NE(zaCheckActorImage(bad.data(), uint32_t(bad.size())), nullptr) << c.name;
  }
  // A morph block inside the image whose records run past its end.
  assetkit::Bytes bad = box;
  // The block starts 0x48 bytes before the end, over bytes the box already holds. Only the node's
  // reference to it and the word at offset 4 are written.
  const uint32_t block = uint32_t(box.size() - 0x48);
  assetkit::WriteU32(bad.data() + layout.nodes[0] + 0x120, block);
  assetkit::WriteU32(bad.data() + block + 4, 3);
  EXPECT_NE(zaCheckActorImage(bad.data(), uint32_t(bad.size())), nullptr);
}

}  // namespace

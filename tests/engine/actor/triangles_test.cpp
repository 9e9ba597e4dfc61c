// Mesh stream extraction and aiming.
#include <cmath>
#include <cstring>

#include "actor_test_support.h"
#include "engine/kernel/zkernel.h"

using namespace assetkit;

namespace {

// Copies vertex and triangle records out of an instance's mesh nodes and turns a node toward a
// target. The extraction test builds a model of two nested meshes, fills in the offsets its
// descriptors need and updates the instance, because the copied vertices are moved by the node
// matrices. It then asks for counts, for vertices and for triangles in turn. The aiming test works
// on one node's matrix and orientation.
class TrianglesTest : public atest::ActorTest {};

Bytes Floats(std::initializer_list<float> v) {
  Bytes b(v.size() * 4);
  std::memcpy(b.data(), std::data(v), b.size());
  return b;
}

// Two mesh nodes of three vertices and one triangle each; the second sits at
// (0, 0, 4) under the first, which sits at (1, 0, 0).
ActrWriter TwoMeshes() {
  ActrWriter w;
  for (int i = 0; i < 2; ++i) {
    ActrNode n;
    n.name = i ? "lower" : "upper";
    n.type = 2;
    n.vertexCount = 3;
    n.triangleCount = 1;
    n.position = i ? ActrKeyTrack::Constant(0, 0, 4) : ActrKeyTrack::Constant(1, 0, 0);
    ActrStream v;
    v.recordSize = 12;
    v.elements = {{1, 0}, {2, 4}, {3, 8}};
    // The corners are (0, 0, 0), (1, 0, 0) and (0, 1, 0), tightly packed at 12 bytes each.
    v.records = Floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
    ActrStream t;
    t.kind = 1;
    t.recordSize = 20;
    // A triangle record is three 16-bit indices at 0, 2 and 4, two unused bytes, then the normal's
    // floats at 8, 12 and 16, which makes 20 bytes.
    t.elements = {{7, 0}, {8, 2}, {9, 4}, {10, 8}, {11, 12}, {12, 16}};
    t.records = Bytes(20, 0);
    const uint16_t idx[3] = {0, 1, 2};
    std::memcpy(t.records.data(), idx, 6);
    const float normal[3] = {0, 0, 1};
    std::memcpy(t.records.data() + 8, normal, 12);
    n.streams = {v, t};
    w.AddNode(n, i ? 0 : -1);
  }
  return w;
}

// The descriptor's position and face-normal offsets are set by hand: the
// writer leaves them zero.
void SetOffsets(ZActor* model) {
  const ZActorNode* n = zaGetRootNode(model);
  for (int i = 0; i < 2; ++i) {
    for (int s = 0; s < 2; ++s) {
      // The call returns the records, and the descriptor lies 92 bytes before them in the image.
      // The cast is needed because the model is patched in place.
      auto* d = const_cast<uint8_t*>(static_cast<const uint8_t*>(zaGetNodeMeshStream(model, n, s, nullptr, nullptr))) - 92;
      if (s == 0) d[53] = 0, d[54] = 4, d[55] = 8, d[56] = d[57] = d[58] = 255;
      else d[62] = 8, d[63] = 12, d[64] = 16;
    }
    // Moves from the upper mesh to the lower one, its first child. After the second pass the
    // result is not used.
    n = reinterpret_cast<const ZActorNode*>(reinterpret_cast<const uint8_t*>(model) + n->firstChild);
  }
}

TEST_F(TrianglesTest, StreamsAreCopiedTransformedWithARunningVertexBase) {
  ZActor* model = Adopt(TwoMeshes().Build());
  ASSERT_NE(model, nullptr);
  SetOffsets(model);
  ZActorInstance* inst = zaCreateActorInstance(nullptr, model, 1, __FILE__, __LINE__);
  ASSERT_NE(inst, nullptr);
  inst->position = {0, 10, 0, 1};
  zaUpdateActorInstance(inst, 0x01);

  uint32_t vc = 0, tc = 0, bytes = 0;
  // Flag 0x1 asks for the counts alone, hence the null result. Two meshes of 3 vertices at 12
  // bytes make 72 bytes.
  EXPECT_EQ(zaGetActorTriangles(inst, nullptr, 0, &vc, &tc, &bytes, nullptr, 0x1), nullptr);
  EXPECT_EQ(vc, 6u);
  EXPECT_EQ(tc, 2u);
  EXPECT_EQ(bytes, 72u);

  // Without a buffer the call allocates one on the engine heap, and the caller has to free it.
  float* v = static_cast<float*>(zaGetActorTriangles(inst, nullptr, 0, &vc, &tc, &bytes, nullptr, 0x10000));
  ASSERT_NE(v, nullptr);
  // Local x 1 plus the upper node's x 1 is 2.
  EXPECT_FLOAT_EQ(v[3], 2.0f) << "second vertex of the upper mesh, moved by its node";
  EXPECT_FLOAT_EQ(v[1], 10.0f) << "and by the instance in world space";
  // Each vertex is three floats, so the lower mesh starts at float 9.
  EXPECT_FLOAT_EQ(v[9 + 2], 4.0f) << "the lower mesh under the upper";
  EXPECT_FLOAT_EQ(v[9 + 0], 1.0f);
  zkHeapFree(v);

  // Room for exactly two records of 20 bytes; the call fills the caller's buffer and returns it.
  uint8_t tri[40];
  ASSERT_EQ(zaGetActorTriangles(inst, nullptr, 1, &vc, &tc, &bytes, tri, 0x2), tri);
  uint16_t idx[3];
  // Byte 20 starts the second record. Its stored indices 0, 1, 2 come out as 3, 4, 5 after the
  // first mesh's three vertices.
  std::memcpy(idx, tri + 20, 6);
  EXPECT_EQ(idx[0], 3) << "the second mesh's indices follow the first's vertices";
  EXPECT_EQ(idx[2], 5);

  // Hidden nodes drop out of filtered extraction.
  zaSetNodeVisibilityBits(zaFindNode(inst->nodes, "lower"), 0, 0x7000);
  zaGetActorTriangles(inst, nullptr, 0, &vc, &tc, &bytes, nullptr, 0x1 | 0x4);
  EXPECT_EQ(vc, 3u);
  zaGetActorTriangles(inst, nullptr, 0, &vc, &tc, &bytes, nullptr, 0x1 | 0x4 | 0x8);
  EXPECT_EQ(vc, 3u);
  EXPECT_EQ(zaGetActorTriangles(inst, nullptr, 3, &vc, &tc, &bytes, nullptr, 0), nullptr) << "no such stream";
  zaDeleteActorInstance(inst);
}

TEST_F(TrianglesTest, PointingANodeAxisTurnsItTowardTheTarget) {
  ZActor* model = Adopt(atest::SmallTree().Build());
  ASSERT_NE(model, nullptr);
  ZActorInstance* inst = zaCreateActorInstance(nullptr, model, 1, __FILE__, __LINE__);
  ASSERT_NE(inst, nullptr);
  zaUpdateActorInstance(inst, 0x01);
  ZNodeInstance* root = inst->nodes;
  // The target lies along z while the axis is x, so the node has to make a quarter turn.
  const ZVector target{0, 0, 5, 1};
  const ZVector axis{1, 0, 0, 0};
  zaPointNodeAxisAt(inst, root, &target, &axis, 1.0f, 1.0f, 0x1);
  EXPECT_TRUE(root->flags & ZNODEFLAG_ORIENTATIONCHANGED);
  ZVector turned = axis;
  // Uses the node's matrix without another update, so the aiming call must have refreshed it along
  // with the orientation.
  zMatrixRotateVectorInPlace(&root->matrix, &turned);
  EXPECT_NEAR(std::fabs(turned.z), 1.0f, 1e-2f) << turned.x << " " << turned.y << " " << turned.z;

  // The relative forms do nothing unless the orientation changed this update.
  root->flags &= uint16_t(~ZNODEFLAG_ORIENTATIONCHANGED);
  const ZQuaternion before = root->pose.orientation;
  zaAimNodeAtUnlimited(inst, root, &target, 1.0f, 0);
  // Compared byte for byte, since the call must leave the orientation untouched and not merely
  // close to what it was.
  EXPECT_EQ(std::memcmp(&before, &root->pose.orientation, sizeof before), 0);
  zaDeleteActorInstance(inst);
}

}  // namespace

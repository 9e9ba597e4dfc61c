// Actor models: loading through a resident package, damaged images, and the
// model queries.
#include <cstring>

#include "actor_test_support.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "tools/assetkit/package_writer.h"

using namespace assetkit;

namespace {

// Checks how an actor image becomes a usable model and how damaged ones are turned away. The
// fixture wraps an image in a package held in memory, and the resource loader then finds the model
// inside it. The malformed cases each patch a valid image and look for the reason in the log,
// while the tree cases ask the image checker directly. The remaining tests query an accepted model
// for segments, vertex counts, mesh streams and events, following links that are offsets from the
// model's start.
class ModelTest : public atest::ActorTest {
 protected:
  void TearDown() override {
    // The packages are closed while the services of the base fixture are still up.
    for (ZPackage* p : packages_) zkClosePackage(p, 0);
    ActorTest::TearDown();
  }
  // Makes a resident package holding the image as "actor.act".
  ZPackage* Package(const Bytes& image) {
    // Packages stay open until TearDown, so each gets its own id: the first 0x120, the next 0x121
    // and so on.
    PackageWriter pw(0x120 + uint32_t(packages_.size()));
    pw.AddFile("actor.act", image, {Tag("ACTR")});
    const Bytes file = pw.Build();
    // The built bytes die with this function, while the package and the models used in place
    // inside it live on, so they need a block of their own.
    void* block = zkHeapAlloc(unsigned(file.size()), "actor test", __LINE__, 0);
    std::memcpy(block, file.data(), file.size());
    ZPackage* p = zFixupPackage("actors", 0, block, uint32_t(file.size()));
    if (p) packages_.push_back(p);
    return p;
  }
  std::vector<ZPackage*> packages_;
};

TEST_F(ModelTest, ResidentModelLoadsInPlaceAndStaysAtUnload) {
  ActrWriter w = atest::SmallTree();
  // SmallTree has no mesh nodes, so bits set here in the image must be gone once the loader has
  // worked out the draw classes itself.
  w.SetFlags(0xE0);
  ZPackage* p = Package(w.Build());
  ASSERT_NE(p, nullptr);
  ZResource* r = zLoadResource(p, "actor.act", ZRESOURCETYPE_ACTR, ZRESOURCE_GROUP_NONE);
  ASSERT_NE(r, nullptr) << Log();
  auto* model = reinterpret_cast<ZActor*>(r);
  EXPECT_EQ(model->resource.packageId, p->id);
  EXPECT_TRUE(model->resource.packageId & ZRESOURCE_RESIDENT);
  EXPECT_EQ(model->flags & 0xE0u, 0u) << "draw classes are found again at load";
  EXPECT_NE(zkHeapGetPointerStatus(model), 1) << "used in place, not copied";

  // The links stay offsets, so a second preparation of the same image
  // (another load after a free) finds it as it was.
  const ZActorNode* root = zaGetRootNode(model);
  ASSERT_NE(root, nullptr);
  // Compared again after the second load: a loader that turned the offset into a pointer in place
  // would change it and break the next load.
  const uint32_t rootLink = model->rootNode;
  zFreeResource(r);
  r = zLoadResource(p, "actor.act", ZRESOURCETYPE_ACTR, ZRESOURCE_GROUP_NONE);
  ASSERT_EQ(reinterpret_cast<ZActor*>(r), model);
  EXPECT_EQ(model->rootNode, rootLink);
  EXPECT_EQ(zaGetRootNode(model), root);
  zFreeResource(r);
}

TEST_F(ModelTest, MalformedImagesAreRefusedWithAMessage) {
  ActrLayout l;
  const Bytes base = atest::SmallTree().Build(&l);
  // Works on a fresh copy each time, so a case carries no damage from another. The copy by bytes
  // also allows offsets that are not aligned.
  const auto patched = [&](size_t offset, uint32_t value) {
    Bytes b = base;
    std::memcpy(b.data() + offset, &value, 4);
    return b;
  };
  const uint32_t root = l.nodes[0], hand = l.nodes[3];
  // Each image is cut or patched so that one check fails, and the reason names that check. A root
  // link at size - 8, for example, starts inside the image but leaves 8 bytes for a node whose
  // fields reach beyond 0x120. The segment end 0xFFFFFFF0 is -16 when read as signed, which is
  // before the segment's start.
  const struct {
    const char* name;
    Bytes image;
    const char* reason;
  } cases[] = {
      {"header cut", Bytes(base.begin(), base.begin() + 0x40), "shorter than its header"},
      {"root beyond the end", patched(0x80, uint32_t(base.size()) - 8), "node outside the image"},
      {"root misaligned", patched(0x80, root + 1), "node outside the image"},
      {"segment table cut", patched(0x98, 1000), "segment table outside the image"},
      {"segment ends first", patched(l.segmentTable + 8, 0xFFFFFFF0u), "segment ends before it starts"},
      {"string area beyond", patched(0xBC, 0x7FFFFFF0u), "string area outside the image"},
      {"ring leads into a child", patched(root + 0x100, l.nodes[1]), "node ring does not close"},
      {"child ring loops into parent", patched(hand + 0x100, l.nodes[2]), "node ring does not close"},
      {"position keys beyond", patched(root + 0x004, uint32_t(base.size()) - 4), "key track outside the image"},
      {"huge key count", patched(root + 0x000, 0xFFFF0000u), "key track outside the image"},
      {"negative orientation count", patched(root + 0x044, 0x80000000u), "negative orientation key count"},
      {"event table beyond", patched(hand + 0x11C, 0x10000000), "event table outside the image"},
      {"event name beyond", patched(l.eventTables[3] + 4, 0x7FFFFFFF), "event text outside the image"},
      {"bone without bones", patched(hand + 0x110, 1), "bone index beyond the bone count"},
      {"morph block beyond", patched(hand + 0x120, uint32_t(base.size()) - 16), "morph block outside the image"},
      {"mesh stream beyond", [&] {
         // Needs two patches: the type at 0x110 makes the hand a mesh node, and only then is the
         // stream link at 0x0F0 followed. It points 40 bytes before the end, so what it leads to
         // runs past the image.
         Bytes b = patched(hand + 0x110, 2);
         const uint32_t v = uint32_t(b.size()) - 40;
         std::memcpy(b.data() + hand + 0x0F0, &v, 4);
         return b;
       }(), "mesh stream outside the image"},
  };
  for (const auto& c : cases) {
    // Emptied for each case, so that a message from an earlier one cannot satisfy the checks
    // below.
    Log().clear();
    ZPackage* p = Package(c.image);
    // The package itself is valid; the refusal has to come from the model inside it.
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(zLoadResource(p, "actor.act", ZRESOURCETYPE_ACTR, ZRESOURCE_GROUP_NONE), nullptr) << c.name;
    EXPECT_TRUE(Logged("zLoadActorResource: *** ERROR *** actor model")) << c.name << ": " << Log();
    EXPECT_TRUE(Logged(c.reason)) << c.name << ": " << Log();
  }
}

TEST_F(ModelTest, DeepAndCyclicTreesAreRefused) {
  // A chain of children deeper than any skeleton.
  ActrWriter deep;
  // -1 adds a root; after that each node goes under the one added before it, giving a chain of 300
  // levels.
  int parent = -1;
  for (int i = 0; i < 300; ++i) {
    ActrNode n;
    n.name = "n" + std::to_string(i);
    parent = deep.AddNode(n, parent);
  }
  const Bytes deepImage = deep.Build();
  EXPECT_STREQ(zaCheckActorImage(deepImage.data(), uint32_t(deepImage.size())), "node tree too deep");

  // A child ring whose first child is its own parent.
  ActrLayout l;
  Bytes cyclic = atest::SmallTree().Build(&l);
  // Offset 0x10C holds the first child link. Pointing the hand's at the root makes a loop through
  // the whole tree, which a plain walk down the children would never leave.
  std::memcpy(cyclic.data() + l.nodes[3] + 0x10C, &l.nodes[0], 4);
  EXPECT_STREQ(zaCheckActorImage(cyclic.data(), uint32_t(cyclic.size())), "node ring does not close");
}

TEST_F(ModelTest, SegmentsVertexCountsAndStreams) {
  ActrWriter w = atest::SmallTree();
  ActrNode mesh;
  mesh.name = "mesh";
  mesh.type = 2;
  mesh.vertexCount = 3;
  mesh.triangleCount = 1;
  ActrStream vs;
  vs.recordSize = 12;
  vs.elements = {{1, 0}, {2, 4}, {3, 8}};
  vs.records.assign(36, 0);
  mesh.streams = {vs};
  w.AddNode(mesh, 0);
  ActrNode mesh2 = mesh;
  mesh2.name = "mesh2";
  mesh2.vertexCount = 4;
  // Record bytes must match the vertex count: 4 vertices of 12 bytes are 48, against 36 for the 3
  // of the first mesh.
  mesh2.streams[0].records.assign(48, 0);
  w.AddNode(mesh2, 0);
  ZActor* model = Adopt(w.Build());
  ASSERT_NE(model, nullptr);

  const ZAnimSegment* idle = zaFindModelAnimSegmentByName(model, "idle");
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(idle->start, 2 << 10);
  EXPECT_EQ(zaFindModelAnimSegment(model, idle->nameCRC), idle);
  EXPECT_EQ(zaFindModelAnimSegmentByName(model, "run"), nullptr);
  // Both meshes are counted, 3 + 4 vertices.
  EXPECT_EQ(zaGetActorVertexCount(model), 7);

  const ZActorNode* root = zaGetRootNode(model);
  const ZActorNode* m = nullptr;
  // Walks the ring of the root's children by offset. The ring has no end of its own, so the loop
  // relies on the mesh nodes added above to stop it.
  for (uint32_t off = root->firstChild;;) {
    const auto* n = reinterpret_cast<const ZActorNode*>(reinterpret_cast<const uint8_t*>(model) + off);
    if (n->type == 2) { m = n; break; }
    off = n->nextSibling;
  }
  uint32_t vc = 0, tc = 0;
  void* records = zaGetNodeMeshStream(model, m, 0, &vc, &tc);
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(vc, 3u);
  EXPECT_EQ(tc, 1u);
  EXPECT_EQ(zaGetNodeMeshStream(model, m, 1, nullptr, nullptr), nullptr) << "absent stream";
  // A marker value that shows whether the failing call touches the output.
  vc = 99;
  EXPECT_EQ(zaGetNodeMeshStream(model, root, 0, &vc, nullptr), nullptr);
  EXPECT_EQ(vc, 99u) << "nothing written for a node without a mesh";
}

TEST_F(ModelTest, DumpListsEventsDepthFirst) {
  ZActor* model = Adopt(atest::SmallTree().Build());
  ASSERT_NE(model, nullptr);
  zaDumpAnimEvents(model);
  EXPECT_TRUE(Logged("has 3 anim events")) << Log();
  // The whole line is matched, column padding included, so a change to the dump's format has to be
  // made here too.
  EXPECT_TRUE(Logged("  #  1 : frame      5 (   0), event 'ANIMEVENT', arg 'middle'")) << Log();
}

}  // namespace

#include "anim_test_support.h"

#include <cmath>
#include <cstring>

#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"

namespace animtest {

namespace {
void captureLine(const char* line) { AnimTest::Log() += line; }

assetkit::ActrNode bone(const char* name, float height) {
  assetkit::ActrNode n;
  n.name = name;
  n.type = 1;
  n.position = assetkit::ActrKeyTrack::Keys({{0, {0, height, 0}}, {200, {200, height, 0}}});
  n.orientation = assetkit::ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
  return n;
}
}  // namespace

assetkit::ActrWriter CharacterSkeleton(const std::vector<SegmentSpec>& segments) {
  assetkit::ActrWriter w;
  const int root = w.AddNode(bone("bip01", 0));
  const int pelvis = w.AddNode(bone("bip01 pelvis", 90), root);
  const int spine = w.AddNode(bone("bip01 spine", 10), pelvis);
  const int neck = w.AddNode(bone("bip01 neck", 40), spine);
  w.AddNode(bone("bip01 head", 10), neck);
  w.AddNode(bone("bip01 l thigh", -5), pelvis);
  w.AddNode(bone("bip01 r thigh", -5), pelvis);
  w.SetBoneCount(7);
  for (const SegmentSpec& s : segments) w.AddSegment({s.name, s.first * 1024, s.last * 1024, 0});
  return w;
}

BoundActor::BoundActor(ZActor* model) : ResourceActor(0, "animtest.actr", nullptr, RAF_ANIMATED | RAF_DRAWABLE, nullptr) {
  if (zaCreateActorInstance(&instanceStorage, model, 3, __FILE__, __LINE__) == nullptr) return;
  instanceStorage.owner = this;
  loaded = 1;
  rootNode = zaFindNode(instanceStorage.nodes, "bip01");
}

std::string& AnimTest::Log() {
  static std::string text;
  return text;
}

void AnimTest::SetUp() {
  zMakeCRCTable();
  if (zkHeapGetSize() == 0) {
    ASSERT_EQ(zInitHeap(nullptr, 64u << 20), 1);
  }
  zInitEvents();
  zInitResourceTypes();
  zInitResources();
  ASSERT_EQ(zaInitActorModule(), 1);
  Log().clear();
  zkSetLogFlags(nullptr, 0x10, 0x10);
  zkSetLogEchoHook(captureLine);
}

void AnimTest::TearDown() {
  zkSetLogEchoHook(nullptr);
  zkSetLogFlags(nullptr, 0x10, 0);
  for (void* b : blocks_) zkHeapFree(b);
  zaShutdownActorModule();
  zShutdownEvents();
}

ZActor* AnimTest::Adopt(const assetkit::Bytes& image) {
  void* block = zkHeapAlloc(unsigned(image.size() + 1), "anim test", __LINE__, 0);
  if (!block) return nullptr;
  std::memcpy(block, image.data(), image.size());
  blocks_.push_back(block);
  if (const char* bad = zaCheckActorImage(block, uint32_t(image.size()))) {
    ADD_FAILURE() << "refused: " << bad;
    return nullptr;
  }
  return static_cast<ZActor*>(block);
}

int PosedFrame(const ZNodeInstance* node) { return int(std::lround(node->pose.position.x)); }

}  // namespace animtest

/*
 * Builds a seven-bone model whose pose encodes the frame on show, wraps an engine instance of it
 * as a loaded resource, and reads that frame back from a node.
 */
#include "anim_test_support.h"

#include <cmath>

namespace animtest {

namespace {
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
  // Equals the number of nodes added above, so adding a bone changes it too.
  w.SetBoneCount(7);
  // Segment bounds are in 1/1024 frame: frame 30 is written as 30720.
  for (const SegmentSpec& s : segments) w.AddSegment({s.name, s.first * 1024, s.last * 1024, 0});
  return w;
}

BoundActor::BoundActor(ZActor* model) : ResourceActor(0, "animtest.actr", nullptr, RAF_ANIMATED | RAF_DRAWABLE, nullptr) {
  // A failed creation returns before the owner, loaded flag and root are set.
  if (zaCreateActorInstance(&instanceStorage, model, 3, __FILE__, __LINE__) == nullptr) return;
  instanceStorage.owner = this;
  loaded = 1;
  rootNode = zaFindNode(instanceStorage.nodes, "bip01");
}

// Rounds because a bare cast would turn 49.99 into 49.
int PosedFrame(const ZNodeInstance* node) { return int(std::lround(node->pose.position.x)); }

}  // namespace animtest

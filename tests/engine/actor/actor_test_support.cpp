/*
 * Brings the engine's heap, events, resources and actor module up before a test and takes the
 * events and the module down after it. Log lines reach one static string through an echo hook, and
 * raised events reach a recorder through its address, passed as the user pointer. Images are
 * copied into heap blocks that the fixture keeps until teardown.
 */
#include "actor_test_support.h"

#include <cstring>

#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"

namespace atest {

namespace {
void CaptureLine(const char* line) { ActorTest::Log() += line; }
void Record(const char* name, const char* text, const uint32_t*, void* user) {
  static_cast<EventRecorder*>(user)->seen.push_back(std::string(name) + "|" + text);
}
}  // namespace

std::string& ActorTest::Log() {
  static std::string text;
  return text;
}

void ActorTest::SetUp() {
  zMakeCRCTable();
  // TearDown leaves the heap in place, so a later test in the same process finds a nonzero size
  // and skips this.
  if (zkHeapGetSize() == 0) {
    ASSERT_EQ(zInitHeap(nullptr, 64u << 20), 1);
  }
  zInitEvents();
  zInitResourceTypes();
  zInitResources();
  ASSERT_EQ(zaInitActorModule(), 1);
  Log().clear();
  zkSetLogFlags(nullptr, 0x10, 0x10);
  zkSetLogEchoHook(CaptureLine);
}

void ActorTest::TearDown() {
  zkSetLogEchoHook(nullptr);
  zkSetLogFlags(nullptr, 0x10, 0);
  for (void* b : blocks_) zkHeapFree(b);
  zaShutdownActorModule();
  zShutdownEvents();
}

ZActor* ActorTest::Adopt(const assetkit::Bytes& image) {
  void* block = zkHeapAlloc(unsigned(image.size() + 1), "actor test", __LINE__, 0);
  if (!block) return nullptr;
  std::memcpy(block, image.data(), image.size());
  // Listed before the check, so that TearDown also frees the block of a refused image.
  blocks_.push_back(block);
  if (const char* bad = zaCheckActorImage(block, uint32_t(image.size()))) {
    ADD_FAILURE() << "refused: " << bad;
    return nullptr;
  }
  return static_cast<ZActor*>(block);
}

EventRecorder::EventRecorder(std::vector<std::string> names) {
  for (const auto& n : names) {
    zkCreateEvent(n.c_str());
    zkAddEventCallback(n.c_str(), Record, this);
  }
}

assetkit::ActrWriter SmallTree() {
  using namespace assetkit;
  ActrWriter w;
  ActrNode root;
  root.name = "root";
  root.position = ActrKeyTrack::Keys({{0, {0, 0, 0}}, {10, {10, 0, 0}}});
  const int r = w.AddNode(root);
  ActrNode motion;
  motion.name = "motion";
  motion.position = ActrKeyTrack::Constant(0, 1, 0);
  w.AddNode(motion, r);
  ActrNode arm;
  arm.name = "arm";
  arm.position = ActrKeyTrack::Constant(0, 0, 2);
  const int a = w.AddNode(arm, r);
  ActrNode hand;
  hand.name = "hand";
  hand.position = ActrKeyTrack::Constant(1, 0, 0);
  // The last event has another name, so a recorder of "ANIMEVENT" alone sees two of the three.
  hand.events = {{0, "ANIMEVENT", "start"}, {5, "ANIMEVENT", "middle"}, {10, "ANIMEFFECT", "end"}};
  w.AddNode(hand, a);
  // Times are frames times 1024: 10 << 10 is frame 10.
  w.AddSegment({"walk", 0, 10 << 10, 0});
  w.AddSegment({"idle", 2 << 10, 4 << 10, 2048});
  w.SetBounds({-1, -1, -1}, {1, 1, 1});
  return w;
}

}  // namespace atest

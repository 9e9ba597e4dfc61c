// The skeleton's debug drawing: one line per bone, through the device link.
#include <cmath>
#include <cstring>
#include <vector>

#include "actor_test_support.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "platform/os/os.h"

namespace {

// Captures the lines that the skeleton drawing sends to the device and compares their end points
// and colours with the known pose of a small tree. A recorder is installed as the device link; it
// keeps a copy of each line list and passes the call on. The fixture opens a real window and
// display before installing it. The test clears the recorded lines between draws, so each check
// sees one draw alone.
struct Line {
  float a[3], b[3];
  uint32_t colour;
};

class LineRecorder : public zdev::Link {
 public:
  std::vector<Line> lines;
  gfx::Result DrawPrimitiveUP(gfx::PrimitiveType type, uint32_t count, const void* vertices,
                              uint32_t stride) override {
    if (type == gfx::PT_LINELIST && stride == sizeof(ZVertex)) {
      const auto* v = static_cast<const ZVertex*>(vertices);
      // A line list uses two vertices per primitive: line i runs from vertex 2i to 2i + 1. The
      // colour is taken from the first.
      for (uint32_t i = 0; i < count; ++i)
        lines.push_back({{v[2 * i].x, v[2 * i].y, v[2 * i].z}, {v[2 * i + 1].x, v[2 * i + 1].y, v[2 * i + 1].z},
                         v[2 * i].diffuse});
    }
    return zdev::Link::DrawPrimitiveUP(type, count, vertices, stride);
  }
};

class SkeletonTest : public atest::ActorTest {
 protected:
  void SetUp() override {
    ActorTest::SetUp();
    // The window is global and may already exist from an earlier test, in which case it is used
    // again.
    if (!zMainWindow) zMainWindow = osCreateMainWindow("skeleton test", 640, 480, osDefWindowProc);
    zInitTimer();
    ASSERT_EQ(zInitDisplayModule(), 1);
    ASSERT_EQ(zdOpenDisplay(640, 480, 32, 24, 0x01), 1);
    zdev::setLink(&recorder);
  }
  void TearDown() override {
    // The recorder is a member of the fixture, so the link must let go of it before it is
    // destroyed. The display closes before its module shuts down.
    zdev::setLink(nullptr);
    zdCloseDisplay();
    zShutdownDisplayModule();
    ActorTest::TearDown();
  }
  LineRecorder recorder;
};

bool near3(const float* p, float x, float y, float z) {
  return std::abs(p[0] - x) < 1e-4f && std::abs(p[1] - y) < 1e-4f && std::abs(p[2] - z) < 1e-4f;
}

TEST_F(SkeletonTest, SoftSkinModelsDrawOneLinePerBoneUnderTheWorld) {
  ZActor* model = Adopt(atest::SmallTree().Build());
  ASSERT_NE(model, nullptr);
  ZActorInstance* inst = zaCreateActorInstance(nullptr, model, 2, __FILE__, __LINE__);
  ASSERT_NE(inst, nullptr);
  inst->position = ZVector{100, 0, 0, 1};
  zaUpdateActorInstance(inst, 1);

  // A model without a soft skin draws nothing.
  zaDrawActorSkeleton(inst, nullptr, 10, 20, 30, 255, nullptr, nullptr, nullptr);
  EXPECT_TRUE(recorder.lines.empty());

  model->flags |= ZACTORFLAG_SOFTSKIN;
  ZNodeInstance* hand = zaFindNode(inst->nodes, "hand");
  ASSERT_NE(hand, nullptr);
  // The hand and the arm are passed as highlighted nodes, so root-arm and arm-hand turn white
  // while root-motion does not.
  zaDrawActorSkeleton(inst, nullptr, 10, 20, 30, 255, nullptr, hand, hand->parent);
  // root-motion, root-arm, arm-hand.
  ASSERT_EQ(recorder.lines.size(), 3u);
  int highlighted = 0, found = 0;
  for (const Line& l : recorder.lines) {
    if (near3(l.a, 100, 0, 2) && near3(l.b, 101, 0, 2)) {
      ++found;
      EXPECT_EQ(l.colour & 0xFFFFFF, 0xFFFFFFu);  // the bones of both highlighted nodes stand out
    }
    if ((l.colour & 0xFFFFFF) == 0xFFFFFFu) ++highlighted;
    // The order of the lines is left open: each one has to start at the root, (100, 0, 0), or at
    // the arm, (100, 0, 2).
    EXPECT_TRUE(near3(l.a, 100, 0, 0) || near3(l.a, 100, 0, 2)) << l.a[0] << " " << l.a[1] << " " << l.a[2];
  }
  EXPECT_EQ(found, 1);
  EXPECT_EQ(highlighted, 2);

  // With a world matrix the model-space positions are placed under it.
  recorder.lines.clear();
  ZMatrix lift{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 5, 0, 1}}};
  zaDrawActorSkeleton(inst, hand, 10, 20, 30, 255, &lift, nullptr, nullptr);
  ASSERT_EQ(recorder.lines.size(), 1u);  // the ring of "hand" alone: arm-hand
  // The arm's model position (0, 0, 2) lifted by 5 is (0, 5, 2). The instance's x of 100 does not
  // enter when a matrix is given.
  EXPECT_TRUE(near3(recorder.lines[0].a, 0, 5, 2));
  EXPECT_TRUE(near3(recorder.lines[0].b, 1, 5, 2)) << recorder.lines[0].b[0] << " " << recorder.lines[0].b[1];
  // The mask drops the top byte, leaving the three channels as the display's colour tables encode
  // them.
  EXPECT_EQ(recorder.lines[0].colour & 0xFFFFFF, (zdColourTableRed[10] | zdColourTableGreen[20] | zdColourTableBlue[30]));
  zaDeleteActorInstance(inst);
}

}  // namespace

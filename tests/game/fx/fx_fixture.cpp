#include "fx_fixture.h"

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zresource.h"
#include "platform/os/os.h"
#include "tests/support/backbuffer.h"

#include <gtest/gtest-spi.h>

namespace {

// GoogleTest makes its per-thread trace stack and result reporter on first
// use and keeps them until the program ends. Made during a test they would
// come from that test's engine heap, which goes at the test's end; once its
// memory is given back and used again, the program crashes on its way out.
// They are made here, before the first test's heap exists.
class HarnessStateBeforeTheHeaps : public ::testing::Environment {
 public:
  void SetUp() override {
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results_);
    }
    // Room for nested traces, so that no test's trace grows the stack.
    SCOPED_TRACE("");
    {
      SCOPED_TRACE("");
      {
        SCOPED_TRACE("");
        { SCOPED_TRACE(""); }
      }
    }
  }

 private:
  ::testing::TestPartResultArray results_;
};

[[maybe_unused]] ::testing::Environment* const kHarnessState =
    ::testing::AddGlobalTestEnvironment(new HarnessStateBeforeTheHeaps);

}  // namespace

void FxTest::SetUp() {
  zMakeCRCTable();
  logPath_ = "/tmp/h_fx_test_" + std::to_string(getpid()) + ".log";
  zkSetLog(zkOpenLog(&stream_, logPath_.c_str(), ZLOG_CREATE));
  ASSERT_EQ(zInitHeap(nullptr, 64u << 20), 1);
  zInitTimer();
  zInitResourceTypes();
  zInitResources();
  zSetRandomSeed(1);
  data = new CEffectData;
  TheEffectData = data;
}

void FxTest::TearDown() {
  delete data;
  TheEffectData = nullptr;
  if (display_) {
    if (zdDisplayState.openFlags & ZDISPLAYFLAG_OPEN) zdCloseDisplay();
    zShutdownDisplayModule();
  }
  zFreeAllResources();
  zShutdownHeap();
  zkSetLog(nullptr);
  zkCloseLog(&stream_);
  unlink(logPath_.c_str());
}

void FxTest::openDisplay() {
  if (!zMainWindow) zMainWindow = osCreateMainWindow("fx test", 640, 480, osDefWindowProc);
  ASSERT_EQ(zInitDisplayModule(), 1);
  display_ = true;
  ASSERT_EQ(zdOpenDisplay(640, 480, 32, 24, 0x01), 1);
}

std::string FxTest::log() const {
  std::ifstream f(logPath_);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

uint32_t FxTest::pixel(int x, int y) const { return testsupport::BackBufferRGB(x, y); }

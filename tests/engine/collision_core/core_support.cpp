#include "core_support.h"

#include <cstdlib>
#include <mutex>

#include "engine/kernel/zkernel.h"

namespace {

std::mutex gLogMutex;
std::string* gLog = nullptr;
ZLogStream gStream;

void Echo(const char* line) {
  std::lock_guard<std::mutex> guard(gLogMutex);
  if (gLog) gLog->append(line);
}

class CoreEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Outside the engine heap: the string must outlive the heap's shutdown.
    gLog = new (std::malloc(sizeof(std::string))) std::string();
    if (zkHeapGetSize() == 0) {
      ASSERT_EQ(zInitHeap(nullptr, 64u << 20), 1);
    }
    zkOpenLog(&gStream, "", ZLOG_CONSOLE);
    zkSetLogEchoHook(Echo);
    zkSetLog(&gStream);
  }
  void TearDown() override {
    zkSetLogEchoHook(nullptr);
    zShutdownHeap();
  }
};

const bool kRegistered = (::testing::AddGlobalTestEnvironment(new CoreEnvironment), true);

}  // namespace

std::string LogText() {
  std::lock_guard<std::mutex> guard(gLogMutex);
  return gLog ? std::string(gLog->c_str()) : std::string();
}

void ClearLog() {
  std::lock_guard<std::mutex> guard(gLogMutex);
  if (gLog) gLog->clear();
}

// A test program's engine heap and its log captured in memory: a global test
// environment that starts the heap (unless one runs already) and sends the
// log to the console and into text the tests read, for the programs that need
// no more of the engine.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <new>
#include <string>

#include "engine/kernel/zkernel.h"

namespace testsupport {

class LogEnvironment : public ::testing::Environment {
 public:
  explicit LogEnvironment(unsigned int heapBytes) : heapBytes_(heapBytes) {}

  // Registers the environment; use as the initialiser of a namespace-scope constant.
  static bool Register(unsigned int heapBytes) {
    ::testing::AddGlobalTestEnvironment(new LogEnvironment(heapBytes));
    return true;
  }

  // The log since the start or the last Clear.
  static std::string Text() {
    std::lock_guard<std::mutex> guard(mutex_);
    return log_ ? std::string(log_->c_str()) : std::string();
  }
  static void Clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (log_) log_->clear();
  }

  // Puts the capture back after a test that started more of the engine (whose
  // start sets a log of its own).
  static void Restore() {
    zkSetLog(&stream_);
    zkSetLogFlags(nullptr, ZLOG_CONSOLE, ZLOG_CONSOLE);
    zkSetLogEchoHook(Echo);
  }

  void SetUp() override {
    // Outside the engine heap: the string must outlive the heap's shutdown.
    log_ = new (std::malloc(sizeof(std::string))) std::string();
    // The test framework makes its stack-trace helper when the first test
    // starts and its list of scoped traces at the first trace, and keeps both
    // to the end; made now, before the engine heap exists, they come from the
    // standard allocator and are no leak at the heap's shutdown. The nested
    // traces leave the list room for as many levels.
    (void)::testing::internal::GetCurrentOsStackTraceExceptTop(::testing::UnitTest::GetInstance(), 0);
    {
      SCOPED_TRACE("");
      SCOPED_TRACE("");
      SCOPED_TRACE("");
      SCOPED_TRACE("");
    }
    if (zkHeapGetSize() == 0) {
      ASSERT_EQ(zInitHeap(nullptr, heapBytes_), 1);
    }
    zkOpenLog(&stream_, "", ZLOG_CONSOLE);
    zkSetLogEchoHook(Echo);
    zkSetLog(&stream_);
  }
  void TearDown() override {
    zkSetLogEchoHook(nullptr);
    {
      // The captured text lives in the engine heap: give it back first.
      std::lock_guard<std::mutex> guard(mutex_);
      std::string().swap(*log_);
    }
    zShutdownHeap();
  }

 private:
  static void Echo(const char* line) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (log_) log_->append(line);
  }

  static inline std::mutex mutex_;
  static inline std::string* log_ = nullptr;
  static inline ZLogStream stream_{};
  unsigned int heapBytes_;
};

}  // namespace testsupport

// The start of the engine that the tests which open its display share, in
// the order the game starts it: the main window, the CRC table, the heap, the
// clock, the event list and the resource tables. Call it inside
// ASSERT_NO_FATAL_FAILURE: a window or heap that cannot be made stops the test.
#pragma once

#include <gtest/gtest.h>

#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "platform/os/os.h"

namespace testsupport {

// The window and the heap are made once a program and kept by the tests after.
inline void StartEngineCore(const char* windowTitle, unsigned int heapBytes = 64u << 20, int width = 640,
                            int height = 480) {
  // A full-screen device needs the engine window; headless it has no screen.
  if (!zMainWindow) zMainWindow = osCreateMainWindow(windowTitle, width, height, osDefWindowProc);
  ASSERT_NE(zMainWindow, nullptr);
  zMakeCRCTable();
  // Resources link only inside the engine heap.
  if (zkHeapGetSize() == 0) {
    ASSERT_EQ(zInitHeap(nullptr, heapBytes), 1);
  }
  zInitTimer();
  zInitEvents();
  zInitResourceTypes();
  zInitResources();
}

}  // namespace testsupport

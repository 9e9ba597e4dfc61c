/*
 * Prepares the engine for the effects tests in two ways. LinkTest routes device calls to a
 * RecordingLink, whose stored draws and states the tests inspect without a display. DisplayTest
 * starts the engine core and opens a display, and Pixel then reads the drawn result from the back
 * buffer.
 */
#include "effects_test_support.h"

#include <cstring>

#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "platform/os/os.h"
#include "tests/support/backbuffer.h"
#include "tests/support/engine_start.h"

namespace etest {

gfx::Result RecordingLink::DrawPrimitiveUP(gfx::PrimitiveType type, uint32_t count, const void* vertices,
                                           uint32_t stride) {
  Draw d{uint32_t(type), count, {}};
  if (stride == sizeof(ZVertex)) {
    // Converts primitives to vertices: a strip of 2 triangles has 4, a list of 13 lines has 26.
    // Draws with another stride are recorded without vertices.
    uint32_t vertexCount = type == gfx::PT_TRIANGLESTRIP || type == gfx::PT_TRIANGLEFAN ? count + 2
                           : type == gfx::PT_LINELIST                                     ? count * 2
                           : type == gfx::PT_TRIANGLELIST                                 ? count * 3
                                                                                          : count;
    const ZVertex* v = static_cast<const ZVertex*>(vertices);
    d.vertices.assign(v, v + vertexCount);
  }
  draws.push_back(std::move(d));
  return gfx::OK;
}

void LinkTest::SetUp() {
  zMakeCRCTable();
  // TearDown leaves the heap in place, so a later test in the same process finds it and skips
  // this.
  if (zkHeapGetSize() == 0) { ASSERT_EQ(zInitHeap(nullptr, 32u << 20), 1); }
  zdev::setLink(&link);
  // Only a non-null marker: it points at an int and must not be used as a device.
  zdDisplayState.device = reinterpret_cast<gfx::Device*>(&fakeDevice_);  // the link takes every call
  zResetVertexFormatCache();
  zResetRenderStates();
  for (int i = 0; i < 256; ++i) {
    zdColourTableRed[i] = uint32_t(i) << 16;
    zdColourTableGreen[i] = uint32_t(i) << 8;
    zdColourTableBlue[i] = uint32_t(i);
    zdColourTableAlpha[i] = uint32_t(i) << 24;
  }
  zdDisplayState.screenWidth = 640;
  zdDisplayState.screenHeight = 480;
  zdSetViewport(0, 0, 640, 480);
}

void LinkTest::TearDown() {
  zdDisplayState.device = nullptr;
  zdev::setLink(nullptr);
}

void DisplayTest::SetUp() {
  ASSERT_NO_FATAL_FAILURE(testsupport::StartEngineCore("effects test", 32u << 20));
  ASSERT_EQ(zInitDisplayModule(), 1);
  ASSERT_EQ(zdOpenDisplay(640, 480, 32, 24, 0x01), 1);
}

void DisplayTest::TearDown() {
  if (zdDisplayState.openFlags & ZDISPLAYFLAG_OPEN) zdCloseDisplay();
  zShutdownDisplayModule();
  zShutdownEvents();
}

uint32_t DisplayTest::Pixel(int x, int y) { return testsupport::BackBufferPixel(x, y); }

}  // namespace etest

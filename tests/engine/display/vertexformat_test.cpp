// Vertex formats, primitive counts, the format and stream cache, drawing,
// and buffers that keep their contents across a suspension.
#include <gtest/gtest.h>

#include <cstring>

#include "display_test_support.h"
#include "engine/display/displaystate.h"
#include "engine/display/vertexformat.h"

using namespace gfx;
using dtest::MemVertexBuffer;

namespace {

// Checks vertex and index buffers, drawing, and the cache of the selected format and stream,
// against a link that records device calls in place of a device. The fixture starts each test with
// empty buffer lists, a reset cache and a placeholder device, then destroys the remaining buffers
// and checks that none is left. Tests make a call and then read the recorded calls, whose fields
// a, b and c hold the call's main arguments. Suspension tests write data through a lock and look
// for it again after the resume.
class BufferTest : public ::testing::Test, public dtest::Fixture {
 protected:
  // A device pointer must be set, because buffer creation is refused without one. Both vertex
  // processing flags start at 0, so the test that needs a mixed device sets them itself.
  void SetUp() override {
    zInitBufferLists();
    zdDisplayState.device = reinterpret_cast<Device*>(&fakeDevice);  // never called: the link is
    zdDisplayState.hwVertexProcessing = 0;
    zdDisplayState.hwSelected = 0;
    zResetVertexFormatCache();
    link.clear();
  }
  // Tests may leave their buffers behind, since whatever is still listed is destroyed here before
  // the count is checked.
  void TearDown() override {
    zDestroyAllBuffers();
    zdDisplayState.device = nullptr;
    EXPECT_EQ(MemVertexBuffer::live, 0);
  }
  // Only the address is used, to give a device pointer that is not null.
  int fakeDevice = 0;
};

TEST(VertexFormatTable, StridesAndPrimitiveCounts) {
  const struct {
    uint32_t fvf;
    int32_t stride;
  } strides[] = {{0x152, 36}, {0x1C4, 32}, {0x252, 44}, {0x2C4, 40}, {0x352, 52},
                 {0x3C4, 48}, {0x452, 60}, {0x4C4, 56}, {0x115C, 52}, {0x125C, 64},
                 {0x135C, 72}, {0x145C, 80}, {0x42, 16}, {0x1D2, 0}, {0, 0}};
  // A stride of 0 means that the format is not in the table, as for 0x1D2 and 0.
  for (const auto& s : strides) EXPECT_EQ(zdGetVertexStride(s.fvf), s.stride) << std::hex << s.fvf;

  const struct {
    int32_t type, vertices, primitives;
  } counts[] = {{0, 5, 5}, {1, 5, 2}, {2, 5, 4}, {3, 7, 2}, {4, 6, 4}, {5, 6, 4}, {6, 8, 6}, {9, 5, 3}};
  // Points count each vertex, lines take pairs and drop an odd one (5 gives 2), strips of lines
  // give one less than the vertices, and triangles drop the remainder (7 gives 2). Types 4, 5, 6
  // and 9 all give the vertices minus two.
  for (const auto& c : counts) EXPECT_EQ(zdPrimitiveCount(c.type, c.vertices), c.primitives);
}

TEST_F(BufferTest, DrawingFromMemoryUsesTheCountRules) {
  ZVertex v[9] = {};
  zdDrawPrimitive(ZPRIM_LINES, v, 5, ZFVF_VERTEX);
  ASSERT_EQ(link.count("drawup"), 1u);
  EXPECT_EQ(link.calls.back().a, uint32_t(PT_LINELIST));
  EXPECT_EQ(link.calls.back().b, 2u);
  // The fields hold the primitive type, the primitive count and the vertex stride in bytes.
  EXPECT_EQ(link.calls.back().c, 36u);

  link.clear();
  // Each quad becomes its own strip of two triangles, so nine vertices give 9 / 4 = 2 draws.
  zdDrawPrimitiveLit(ZPRIM_QUADS, v, 9);  // two quads; the ninth vertex is left out
  EXPECT_EQ(link.count("drawup"), 2u);
  EXPECT_EQ(link.calls.back().a, uint32_t(PT_TRIANGLESTRIP));
  EXPECT_EQ(link.calls.back().b, 2u);

  link.clear();
  zdDrawPrimitiveLitSpecular(ZPRIM_TRIANGLES, v, 3);
  EXPECT_EQ(link.calls.back().c, 40u);  // the entry point knows its stride
  link.clear();
  zdDrawPrimitive(ZPRIM_TRIANGLES, v, 3, 0x1D2);  // not in the table: no stride, no draw
  EXPECT_EQ(link.count("drawup"), 0u);
}

TEST_F(BufferTest, FormatAndStreamReachTheDeviceOnlyOnChange) {
  ZVertex v[3] = {};
  zdDrawPrimitiveLit(ZPRIM_TRIANGLES, v, 3);
  zdDrawPrimitiveLit(ZPRIM_TRIANGLES, v, 3);
  EXPECT_EQ(link.count("shader"), 1u);
  EXPECT_EQ(link.count("stream"), 1u);

  // After a reset the first selection of format 0 sets both again.
  zResetVertexFormatCache();
  link.clear();
  // A cache that took format 0 as already selected after the reset would skip both calls and leave
  // the device with its former state.
  zdSetVertexFormat(ZFVF_VERTEX, nullptr);
  EXPECT_EQ(link.count("shader"), 1u);
  EXPECT_EQ(link.count("stream"), 1u);

  // On a mixed device, skinned formats switch to software processing and
  // the fixed formats back, each switch forgetting the stream.
  zdDisplayState.hwVertexProcessing = 1;
  zdDisplayState.hwSelected = 1;
  link.clear();
  zdSetVertexFormat(0x115C, nullptr);
  EXPECT_EQ(link.rs.at(RS_SOFTWAREVERTEXPROCESSING), 1u);
  zdSetVertexFormat(0x125C, nullptr);
  zdSetVertexFormat(ZFVF_SCREENVERTEX, nullptr);
  EXPECT_EQ(link.rs.at(RS_SOFTWAREVERTEXPROCESSING), 0u);
  // Two changes of the processing mode are sent for three selections, because 0x125C finds
  // software processing already on.
  EXPECT_EQ(link.count("rs"), 2u);
  EXPECT_EQ(link.count("stream"), 2u);  // the second skinned format keeps the stream
}

TEST_F(BufferTest, CreationRulesAndQuadsFromABuffer) {
  ZVertexBuffer* b = nullptr;
  ASSERT_EQ(zdVertexBufferCreate(&b, 0, ZFVF_VERTEX, 0, 0), 1);
  EXPECT_EQ(zdVertexBufferGetCount(b), 1);  // count 0 becomes 1
  EXPECT_EQ(link.vertexBuffers.back()->pool, uint32_t(POOL_MANAGED));
  EXPECT_TRUE(link.vertexBuffers.back()->usage & USAGE_WRITEONLY);

  ZVertexBuffer* p = nullptr;
  // This format brings the software flag by itself. Being readable keeps the write-only usage off,
  // and being dynamic moves the buffer from the managed to the default pool.
  ASSERT_EQ(zdVertexBufferCreate(&p, 16, 0x42, ZVERTEXBUFFER_DYNAMIC | ZVERTEXBUFFER_READABLE, 0), 1);
  EXPECT_TRUE(p->flags & ZVERTEXBUFFER_SOFTWARE);
  EXPECT_EQ(link.vertexBuffers.back()->usage, USAGE_SOFTWAREPROCESSING | USAGE_DYNAMIC);
  EXPECT_EQ(link.vertexBuffers.back()->pool, uint32_t(POOL_DEFAULT));

  ZVertexBuffer* q = nullptr;
  ASSERT_EQ(zdVertexBufferCreate(&q, 16, ZFVF_VERTEX, 0, 0), 1);
  link.clear();
  zdDrawVertexBuffer(ZPRIM_QUADS, q, 8, 8);
  ASSERT_EQ(link.count("draw"), 2u);
  // The quads start at vertices 8 and 12, so the start given by the caller is advanced by four for
  // each quad.
  EXPECT_EQ(link.calls[link.calls.size() - 2].b, 8u);
  EXPECT_EQ(link.calls.back().b, 12u);
  link.clear();
  // 10 + 9 = 19 exceeds the 16 vertices of the buffer, and the whole draw is dropped, not
  // shortened.
  zdDrawVertexBuffer(ZPRIM_TRIANGLES, q, 10, 9);  // past the end: refused
  EXPECT_EQ(link.count("draw"), 0u);

  // Refused without a device, and on a device failure with the message.
  zdDisplayState.device = nullptr;
  ZVertexBuffer* none = nullptr;
  EXPECT_EQ(zdVertexBufferCreate(&none, 4, ZFVF_VERTEX, 0, 0), 0);
  zdDisplayState.device = reinterpret_cast<Device*>(&fakeDevice);
  // With 0 the very next creation fails. The device is set again first, or the call would be
  // refused before it reached the link.
  link.bufferFailuresAfter = 0;
  EXPECT_EQ(zdVertexBufferCreate(&none, 4, ZFVF_VERTEX, 0, 0), 0);
  EXPECT_TRUE(logged("zdVertexBufferCreate: *** ERROR : Failed to create vertex buffer"));
  // A failed creation must not leave the caller with a pointer to a half-made buffer.
  EXPECT_EQ(none, nullptr);
}

TEST_F(BufferTest, SuspensionKeepsContentsExceptOfVolatileBuffers) {
  ZVertexBuffer *kept = nullptr, *vol = nullptr;
  ASSERT_EQ(zdVertexBufferCreate(&kept, 4, ZFVF_VERTEX, 0, 0), 1);
  ASSERT_EQ(zdVertexBufferCreate(&vol, 4, ZFVF_VERTEX, ZVERTEXBUFFER_VOLATILE, 0), 1);
  auto* data = static_cast<ZVertex*>(zdVertexBufferLock(kept, 0));
  ASSERT_NE(data, nullptr);
  // A recognisable value in the third vertex shows that the contents are carried over, not just
  // the first element.
  data[2].x = 42.0f;
  zdVertexBufferUnlock(kept);

  zSuspendVertexBuffers();
  EXPECT_TRUE(logged("Suspending 2 vertex buffers...\n"));
  EXPECT_EQ(kept->deviceBuffer, nullptr);
  EXPECT_EQ(static_cast<ZVertex*>(zdVertexBufferLock(kept, 0))[2].x, 42.0f);  // the kept copy
  // A volatile buffer keeps no copy, so it cannot be locked while suspended and callers must
  // expect null.
  EXPECT_EQ(zdVertexBufferLock(vol, 0), nullptr);

  zResumeVertexBuffers();
  EXPECT_TRUE(logged("Resuming 2 vertex buffers...\n"));
  ASSERT_NE(kept->deviceBuffer, nullptr);
  // The copy is given up once the device buffer is filled again, so later locks reach the device
  // buffer.
  EXPECT_EQ(kept->saved, nullptr);
  data = static_cast<ZVertex*>(zdVertexBufferLock(kept, 0));
  EXPECT_EQ(data[2].x, 42.0f);
  zdVertexBufferUnlock(kept);
  // The volatile buffer is created again too, but its contents have to be written anew by its
  // owner.
  EXPECT_NE(vol->deviceBuffer, nullptr);

  // Destroying the buffer in the stream selects format 0 without one first.
  zdSelectVertexBuffer(kept);
  link.clear();
  zdVertexBufferDestroy(kept);
  EXPECT_EQ(link.count("stream"), 1u);
  // The cached stream must be cleared with the buffer, or it would point at a destroyed one.
  EXPECT_EQ(zdDisplayState.currentStreamBuffer, nullptr);
}

TEST_F(BufferTest, IndexBuffersSurviveSuspension) {
  ZIndexBuffer* ib = nullptr;
  ASSERT_EQ(zdIndexBufferCreate(&ib, 6), 1);
  auto* idx = static_cast<uint16_t*>(zdIndexBufferLock(ib, 4));
  ASSERT_NE(idx, nullptr);
  // The multiples of three make the last index 15, which is checked after the buffer was rebuilt.
  for (uint16_t i = 0; i < 6; ++i) idx[i] = uint16_t(i * 3);
  zdIndexBufferUnlock(ib);
  zSuspendIndexBuffers();
  zResumeIndexBuffers();
  idx = static_cast<uint16_t*>(zdIndexBufferLock(ib, 2));
  ASSERT_NE(idx, nullptr);
  EXPECT_EQ(idx[5], 15);
  zdIndexBufferUnlock(ib);
  EXPECT_EQ(zdIndexBufferGetCount(ib), 6);
  zdSetIndices(nullptr, 7);
  // With no buffer the 7 is not passed on, and the recorded value is 0.
  EXPECT_EQ(link.calls.back().c, 0u);
}

TEST_F(BufferTest, SharedVertexBufferLivesWithTheOpenDisplay) {
  zCreateSharedVertexBuffer();
  ASSERT_NE(zdSharedVertexBuffer, nullptr);
  EXPECT_EQ(zdSharedVertexBuffer->count, 4096);
  // Being volatile, the shared buffer does not keep its contents across a suspension.
  EXPECT_TRUE(zdSharedVertexBuffer->flags & ZVERTEXBUFFER_VOLATILE);
  zDestroySharedVertexBuffer();
  EXPECT_EQ(zdSharedVertexBuffer, nullptr);
  zDestroySharedVertexBuffer();  // none: nothing happens
}

}  // namespace

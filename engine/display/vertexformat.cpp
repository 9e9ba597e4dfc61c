// Vertex formats and primitives, the format and stream selection, and the
// engine's vertex and index buffers.
#include "engine/display/vertexformat.h"

#include <cstdlib>
#include <cstring>

#include "engine/display/devseam.h"
#include "engine/display/displaystate.h"
#include "engine/kernel/zkernel.h"

using namespace zdev;

// The order matters: fixedFunctionFormat takes the first eight entries as the formats for hardware
// vertex processing, and kStrides is read with the same index.
const uint32_t zdVertexFormatFVF[ZVERTEXFORMAT_COUNT] = {
    0x152, 0x1C4, 0x252, 0x2C4, 0x352, 0x3C4, 0x452, 0x4C4, 0x115C, 0x125C, 0x135C, 0x145C, 0x42};

ZVertexBuffer* zdSharedVertexBuffer = nullptr;

namespace {

// Bytes per vertex, parallel to zdVertexFormatFVF: entry 0 pairs 0x152 with 36, the last pairs
// 0x42 with 16. A format added to one table needs its stride at the same place here.
constexpr int32_t kStrides[ZVERTEXFORMAT_COUNT] = {36, 32, 44, 40, 52, 48, 60, 56, 52, 64, 72, 80, 16};
constexpr unsigned short kHeapDisplay = 0x2003;
const char kVertexBufferOwner[] = "Vertex Buffer";

// Stands for "no buffer known": matches no real buffer, so the next selection
// always reaches the device.
const char kUnknownStream = 0;

// The two heads are sentinels of circular lists and never stand for a buffer; a walk starts at
// head.next and ends on reaching the head again.
ZVertexBuffer gVertexBuffers = {};
ZIndexBuffer gIndexBuffers = {};

void emptyLists() {
  gVertexBuffers.next = gVertexBuffers.prev = &gVertexBuffers;
  gIndexBuffers.next = gIndexBuffers.prev = &gIndexBuffers;
}

// The heads start out zeroed, so a null next means the lists were never set up. Testing one head
// is enough because emptyLists sets both together.
void ensureLists() {
  if (!gVertexBuffers.next) emptyLists();
}

// Appends before the sentinel. On an empty list head.prev is the head itself, so the new record
// gets the head as both neighbours and no special case is needed.
template <typename T>
void linkTail(T& head, T* b) {
  b->prev = head.prev;
  b->next = &head;
  head.prev->next = b;
  head.prev = b;
}

// Null links mark a record that is on no list, which makes a second unlink do nothing.
template <typename T>
void unlink(T* b) {
  if (!b->next) return;
  b->prev->next = b->next;
  b->next->prev = b->prev;
  b->next = b->prev = nullptr;
}

bool hasDevice() { return zdDisplayState.device != nullptr; }

// Drops every reference, not just one, so the device object is gone whoever else still held it.
// The pointer is dead afterwards; callers clear it or free its record.
void releaseAll(gfx::Object* o) {
  if (o)
    while (o->release() != 0) {
    }
}

// Formats outside the first eight table entries, including those not in the table at all, count as
// needing software vertex processing in zdSetVertexFormat.
bool fixedFunctionFormat(uint32_t v) {
  for (int i = 0; i < 8; ++i)
    if (zdVertexFormatFVF[i] == v) return true;
  return false;
}

// Names the last five entries of the format table. Buffers of these formats must be created for
// software processing, because zdSetVertexFormat switches the device to it when they are selected;
// keep this list in step with the split in fixedFunctionFormat.
bool softwareFormat(uint32_t fvf) {
  return fvf == 0x42 || fvf == 0x115C || fvf == 0x125C || fvf == 0x135C || fvf == 0x145C;
}

// The engine numbers primitives from 0 and the device from 1, hence the added one. Callers rule
// out quads and values out of range first, since quads have no device counterpart.
PrimitiveType deviceType(int32_t type) { return PrimitiveType(uint32_t(type) + 1); }

// Derives everything from the record's fields, so that zResumeVertexBuffers gets the same kind of
// buffer back. The size product cannot overflow because zdVertexBufferCreate limited it.
Result createDeviceBuffer(ZVertexBuffer* b) {
  uint32_t usage = 0;
  if (b->flags & ZVERTEXBUFFER_SOFTWARE) usage |= USAGE_SOFTWAREPROCESSING;
  if (!(b->flags & ZVERTEXBUFFER_READABLE)) usage |= USAGE_WRITEONLY;
  if (b->flags & ZVERTEXBUFFER_DYNAMIC) usage |= USAGE_DYNAMIC;
  // Dynamic buffers cannot live in the managed pool under Direct3D's rules, so they go to the
  // default pool, as do volatile ones.
  const Pool pool = (b->flags & (ZVERTEXBUFFER_DYNAMIC | ZVERTEXBUFFER_VOLATILE)) ? POOL_DEFAULT
                                                                                  : POOL_MANAGED;
  return link().CreateVertexBuffer(uint32_t(b->count) * uint32_t(b->stride), usage, b->fvf, pool,
                                   &b->deviceBuffer);
}

Result createDeviceBuffer(ZIndexBuffer* b) {
  return link().CreateIndexBuffer(uint32_t(b->count) * 2u, 0, FMT_INDEX16, POOL_MANAGED,
                                  &b->deviceBuffer);
}

// Draws straight from the caller's memory. Each quad becomes a strip of four, that is triangles
// 0-1-2 and 1-2-3, so its corners must come in zigzag order and not around the outline.
void drawFromMemory(int32_t type, const void* vertices, int32_t count, uint32_t fvf,
                    int32_t stride) {
  if (!hasDevice() || !vertices || count <= 0 || stride <= 0) return;
  // No buffer feeds this draw, so stream 0 is set to none; the next draw from a buffer sees a
  // different pointer in the cache and binds it again.
  zdSetVertexFormat(fvf, nullptr);
  if (type == ZPRIM_QUADS) {
    // One strip of two triangles per run of four; a partial run is left out,
    // as the strip would read past it.
    const uint8_t* p = static_cast<const uint8_t*>(vertices);
    for (int32_t i = 0; i + 4 <= count; i += 4, p += 4 * stride)
      link().DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, p, uint32_t(stride));
    return;
  }
  if (type < 0 || type > ZPRIM_TRIFAN) return;
  const int32_t n = zdPrimitiveCount(type, count);
  if (n > 0) link().DrawPrimitiveUP(deviceType(type), uint32_t(n), vertices, uint32_t(stride));
}

}  // namespace

// Returns 0 for a format that is not in the table. zdVertexBufferCreate refuses such a format, and
// zdDrawPrimitive then draws nothing.
int32_t zdGetVertexStride(uint32_t fvf) {
  for (uint32_t i = 0; i < ZVERTEXFORMAT_COUNT; ++i)
    if (zdVertexFormatFVF[i] == fvf) return kStrides[i];
  return 0;
}

// Seven vertices give 3 lines, 6 strip lines, 2 triangles, or 5 triangles as a strip or fan. Too
// few vertices can give zero or a negative count, so callers draw only when the result is above 0.
int32_t zdPrimitiveCount(int32_t type, int32_t n) {
  switch (type) {
    case ZPRIM_POINTS: return n;
    case ZPRIM_LINES: return n / 2;
    case ZPRIM_LINESTRIP: return n - 1;
    case ZPRIM_TRIANGLES: return n / 3;
    default: return n - 2;
  }
}

// Makes the next zdSetVertexFormat send both the format and the stream, whatever they are. The
// choice between hardware and software processing in hwSelected is not touched.
void zResetVertexFormatCache() {
  zdDisplayState.currentVertexFormat = 0xFFFFFFFFu;
  zdDisplayState.currentStreamBuffer = &kUnknownStream;
}

// Filters out repeated device calls by remembering the last format and stream buffer. Code that
// sets either one on the device directly must call zResetVertexFormatCache, or later selections
// may be skipped wrongly.
int32_t zdSetVertexFormat(uint32_t v, ZVertexBuffer* buffer) {
  ZDisplayState& d = zdDisplayState;
  Result hr = OK;
  if (v != d.currentVertexFormat) {
    if (fixedFunctionFormat(v)) {
      // On a device without hardware vertex processing this is never entered, so hwSelected is not
      // raised here and software processing stays in force.
      if (d.hwVertexProcessing && !d.hwSelected) {
        link().SetRenderState(RS_SOFTWAREVERTEXPROCESSING, 0);
        d.hwSelected = 1;
        // A change of processing mode counts as losing the stream binding, so the cache is spoiled
        // and the stream is set again below even if the buffer is the same.
        d.currentStreamBuffer = &kUnknownStream;
      }
    } else if (d.hwSelected) {
      link().SetRenderState(RS_SOFTWAREVERTEXPROCESSING, 1);
      d.hwSelected = 0;
      d.currentStreamBuffer = &kUnknownStream;
    }
    hr = link().SetVertexShader(v);
    d.currentVertexFormat = v;
  }
  // The stream is compared by buffer alone: a new format on the same buffer sends the format and
  // leaves the stream in place.
  if (buffer == d.currentStreamBuffer) return hr;
  if (buffer)
    hr = link().SetStreamSource(0, buffer->deviceBuffer, uint32_t(buffer->stride));
  else
    hr = link().SetStreamSource(0, nullptr, uint32_t(zdGetVertexStride(v)));
  d.currentStreamBuffer = buffer;
  return hr;
}

// A null buffer selects the default format with no stream, which is also how zdVertexBufferDestroy
// detaches a buffer that is about to go.
int32_t zdSelectVertexBuffer(ZVertexBuffer* buffer) {
  return buffer ? zdSetVertexFormat(buffer->fvf, buffer) : zdSetVertexFormat(ZFVF_VERTEX, nullptr);
}

void zdDrawPrimitive(int32_t type, const void* v, int32_t count, uint32_t fvf) {
  drawFromMemory(type, v, count, fvf, zdGetVertexStride(fvf));
}
void zdDrawPrimitiveLit(int32_t t, const void* v, int32_t n) { drawFromMemory(t, v, n, 0x152, 36); }
void zdDrawPrimitiveLit2(int32_t t, const void* v, int32_t n) { drawFromMemory(t, v, n, 0x252, 44); }
void zdDrawPrimitiveLit3(int32_t t, const void* v, int32_t n) { drawFromMemory(t, v, n, 0x352, 52); }
void zdDrawPrimitiveLit4(int32_t t, const void* v, int32_t n) { drawFromMemory(t, v, n, 0x452, 60); }
void zdDrawPrimitiveScreen(int32_t t, const void* v, int32_t n) { drawFromMemory(t, v, n, 0x1C4, 32); }
void zdDrawPrimitiveScreen2(int32_t t, const void* v, int32_t n) { drawFromMemory(t, v, n, 0x2C4, 40); }
void zdDrawPrimitiveScreen3(int32_t t, const void* v, int32_t n) { drawFromMemory(t, v, n, 0x3C4, 48); }
void zdDrawPrimitiveScreen4(int32_t t, const void* v, int32_t n) { drawFromMemory(t, v, n, 0x4C4, 56); }
// The specular formats are absent from the format table, where zdGetVertexStride would find 0, so
// their strides have to be given here.
void zdDrawPrimitiveLitSpecular(int32_t t, const void* v, int32_t n) {
  drawFromMemory(t, v, n, 0x1D2, 40);
}
void zdDrawPrimitiveLitSpecular2(int32_t t, const void* v, int32_t n) {
  drawFromMemory(t, v, n, 0x2D2, 48);
}
void zdDrawPrimitiveLitSpecular3(int32_t t, const void* v, int32_t n) {
  drawFromMemory(t, v, n, 0x3D2, 56);
}
void zdDrawPrimitiveLitSpecular4(int32_t t, const void* v, int32_t n) {
  drawFromMemory(t, v, n, 0x4D2, 64);
}

// The range is all or nothing: with 100 vertices, start 90 and count 20 draw nothing rather than
// the last 10. The sum is taken in 64 bits so that a large start and count cannot wrap past the
// test.
void zdDrawVertexBuffer(int32_t type, ZVertexBuffer* b, int32_t start, int32_t count) {
  if (!hasDevice() || !b) return;
  // Vertices outside the buffer are not drawn: the device would read past it.
  if (start < 0 || count <= 0 || int64_t(start) + count > b->count) return;
  zdSetVertexFormat(b->fvf, b);
  if (type == ZPRIM_QUADS) {
    // The vertices already lie in the buffer, so each quad needs only its first vertex number:
    // start 8 and count 10 draw strips at 8 and 12 and drop the last two vertices.
    for (int32_t s = start; s + 4 <= start + count; s += 4)
      link().DrawPrimitive(PT_TRIANGLESTRIP, uint32_t(s), 2);
    return;
  }
  if (type < 0 || type > ZPRIM_TRIFAN) return;
  const int32_t n = zdPrimitiveCount(type, count);
  if (n > 0) link().DrawPrimitive(deviceType(type), uint32_t(start), uint32_t(n));
}

void zdDrawPointSprites(ZVertexBuffer* b, int32_t start, int32_t count, float size) {
  if (!b) return;
  // The render state takes a 32-bit integer but expects the bits of the float, so the size is
  // copied bit for bit; a cast would turn 1.5 into 1.
  uint32_t sizeBits;
  std::memcpy(&sizeBits, &size, 4);
  link().SetRenderState(RS_POINTSPRITEENABLE, 1);
  link().SetRenderState(RS_POINTSCALEENABLE, 1);
  link().SetRenderState(RS_POINTSIZE, sizeBits);
  zdSetVertexFormat(ZFVF_POINT, b);
  zdSetVertexFormat(b->fvf, b);
  if (hasDevice() && start >= 0 && count > 0 && int64_t(start) + count <= b->count)
    link().DrawPrimitive(PT_POINTLIST, uint32_t(start), uint32_t(count));
  // Sprites and scaling are switched off again so that later point draws are not affected; the
  // point size itself stays as set.
  link().SetRenderState(RS_POINTSPRITEENABLE, 0);
  link().SetRenderState(RS_POINTSCALEENABLE, 0);
}

// ---- Vertex buffers -------------------------------------------------------

int32_t zdVertexBufferCreate(ZVertexBuffer** out, int32_t count, uint32_t fvf, uint32_t flags,
                             int32_t) {
  ensureLists();
  if (!out || !hasDevice()) return 0;
  const int32_t stride = zdGetVertexStride(fvf);
  // Keeps the byte size within a signed 32-bit value, which the later size products rely on, and
  // turns down formats of unknown stride.
  if (count < 0 || stride == 0 || int64_t(count) * stride > 0x7FFFFFFF) return 0;
  // A request for no vertices still gets a real buffer of one, so the caller has a valid record,
  // and zdVertexBufferGetCount then reports 1.
  if (count == 0) count = 1;
  auto* b = static_cast<ZVertexBuffer*>(zkHeapAllocDebug(sizeof(ZVertexBuffer), "pcDrawprim",
                                                         __LINE__, kHeapDisplay, kVertexBufferOwner));
  if (!b) return 0;
  std::memset(b, 0, sizeof *b);
  b->count = count;
  b->stride = stride;
  b->fvf = fvf;
  b->flags = flags | (softwareFormat(fvf) ? ZVERTEXBUFFER_SOFTWARE : 0u);
  const Result hr = createDeviceBuffer(b);
  if (failed(hr) || !b->deviceBuffer) {
    zkPrintf("zdVertexBufferCreate: *** ERROR : Failed to create vertex buffer (%s) ***\n",
             resultName(hr));
    zkHeapFree(b);
    return 0;
  }
  // Linked only once the device buffer exists, so a failed creation can free the record directly
  // and the caller's pointer is left unwritten.
  linkTail(gVertexBuffers, b);
  *out = b;
  return 1;
}

void zdVertexBufferDestroy(ZVertexBuffer* b) {
  if (!b) return;
  // Must come before the release: it takes the buffer off the device, and it clears the cached
  // address, which a later record could be given again and then be mistaken for already bound.
  if (zdDisplayState.currentStreamBuffer == b) zdSetVertexFormat(ZFVF_VERTEX, nullptr);
  if (zdSharedVertexBuffer == b) zdSharedVertexBuffer = nullptr;
  unlink(b);
  releaseAll(b->deviceBuffer);
  // The saved copy comes from malloc and the record from the engine's heap, so each has to go back
  // to its own allocator.
  std::free(b->saved);
  zkHeapFree(b);
}

void* zdVertexBufferLock(ZVertexBuffer* b, uint32_t flags) {
  if (!b) return nullptr;
  // During a display stop the caller gets the saved copy, and what it writes there reaches the
  // device on resume. This is null when nothing was saved, as for volatile buffers, so callers
  // must check the result.
  if (!b->deviceBuffer) return b->saved;
  uint32_t lockFlags = 0;
  // Discarding drops the old contents, so whoever locks a dynamic buffer has to write all the
  // vertices it will draw, not only the changed ones.
  if ((flags & 4) || (b->flags & ZVERTEXBUFFER_DYNAMIC)) lockFlags |= LOCK_DISCARD;
  if (flags & 2) lockFlags |= LOCK_READONLY;
  uint8_t* data = nullptr;
  const Result hr = b->deviceBuffer->lock(0, 0, &data, lockFlags);
  if (failed(hr)) {
    zkPrintf("zdVertexBufferLock : *** ERROR *** Lock failed '%s'\n", resultName(hr));
    return nullptr;
  }
  return data;
}

void zdVertexBufferUnlock(ZVertexBuffer* b) {
  if (b && b->deviceBuffer) b->deviceBuffer->unlock();
}

int32_t zdVertexBufferGetCount(const ZVertexBuffer* b) { return b ? b->count : 0; }

// Moves contents to system memory and lets go of the device buffers, while the records stay on the
// list with their size, format and flags for zResumeVertexBuffers. Pointers held by the rest of
// the engine therefore stay valid across a display stop.
void zSuspendVertexBuffers() {
  ensureLists();
  int n = 0;
  for (ZVertexBuffer* b = gVertexBuffers.next; b != &gVertexBuffers; b = b->next) ++n;
  zkPrintf("Suspending %d vertex buffers...\n", n);
  for (ZVertexBuffer* b = gVertexBuffers.next; b != &gVertexBuffers; b = b->next) {
    // Already suspended: skipping it also protects a saved copy that an earlier failed resume left
    // behind.
    if (!b->deviceBuffer) continue;
    uint8_t* data = nullptr;
    const Result hr = b->deviceBuffer->lock(
        0, 0, &data, (b->flags & ZVERTEXBUFFER_DYNAMIC) ? LOCK_DISCARD : 0u);
    if (failed(hr)) {
      zkPrintf("zdVertexBufferLock : *** ERROR *** Lock failed '%s'\n", resultName(hr));
      zkPrintf("zSuspendVertexBuffers: * LOCK FAILURE - CONTENTS WILL BE LOST *\n");
    } else if (!data) {
      zkPrintf("zSuspendVertexBuffers: * LOCK FAILURE - CONTENTS WILL BE LOST *\n");
    } else {
      // The owner of a volatile buffer fills it anew, so its contents are not kept.
      if (!(b->flags & ZVERTEXBUFFER_VOLATILE)) {
        const size_t bytes = size_t(b->count) * size_t(b->stride);
        std::free(b->saved);
        b->saved = static_cast<uint8_t*>(std::malloc(bytes));
        if (b->saved) std::memcpy(b->saved, data, bytes);
      }
      b->deviceBuffer->unlock();
    }
    releaseAll(b->deviceBuffer);
    b->deviceBuffer = nullptr;
  }
}

void zResumeVertexBuffers() {
  ensureLists();
  int n = 0;
  for (ZVertexBuffer* b = gVertexBuffers.next; b != &gVertexBuffers; b = b->next) ++n;
  zkPrintf("Resuming %d vertex buffers...\n", n);
  for (ZVertexBuffer* b = gVertexBuffers.next; b != &gVertexBuffers; b = b->next) {
    if (b->deviceBuffer) continue;
    if (failed(createDeviceBuffer(b)) || !b->deviceBuffer) {
      // The saved copy is kept on this path, so a later resume can try again and
      // zdVertexBufferLock still returns the contents meanwhile.
      b->deviceBuffer = nullptr;
      zkPrintf("zResumeVertexBuffers: * ERROR * Could not recreate vertex buffer\n");
      continue;
    }
    if (b->saved) {
      uint8_t* data = nullptr;
      const Result hr = b->deviceBuffer->lock(0, 0, &data, 0);
      if (failed(hr) || !data) {
        if (failed(hr))
          zkPrintf("zdVertexBufferLock : *** ERROR *** Lock failed '%s'\n", resultName(hr));
        zkPrintf("zResumeVertexBuffers: * ERROR * Could not lock vertex buffer\n");
      } else {
        std::memcpy(data, b->saved, size_t(b->count) * size_t(b->stride));
        b->deviceBuffer->unlock();
      }
      // Freed even when the lock failed, so from here on the device buffer is the only holder of
      // the contents.
      std::free(b->saved);
      b->saved = nullptr;
    }
  }
}

// ---- Index buffers ----------------------------------------------------------

int32_t zdIndexBufferCreate(ZIndexBuffer** out, int32_t count) {
  ensureLists();
  // The limit keeps count times 2 bytes below 0x7FFFFFFF, as indices are always 16 bits wide here.
  if (!out || !hasDevice() || count < 0 || count > 0x3FFFFFFF) return 0;
  if (count == 0) count = 1;
  auto* b = static_cast<ZIndexBuffer*>(
      zkHeapAlloc(sizeof(ZIndexBuffer), "pcDrawprim", __LINE__, kHeapDisplay));
  if (!b) return 0;
  std::memset(b, 0, sizeof *b);
  b->count = count;
  b->bits = 16;
  b->format = FMT_INDEX16;
  const Result hr = createDeviceBuffer(b);
  if (failed(hr) || !b->deviceBuffer) {
    zkPrintf("zdIndexBufferCreate: *** ERROR : Failed to create index buffer (%s) ***\n",
             resultName(hr));
    zkHeapFree(b);
    return 0;
  }
  linkTail(gIndexBuffers, b);
  *out = b;
  return 1;
}

void zdIndexBufferDestroy(ZIndexBuffer* b) {
  if (!b) return;
  unlink(b);
  releaseAll(b->deviceBuffer);
  std::free(b->saved);
  zkHeapFree(b);
}

// Follows zdVertexBufferLock, including the saved copy during a display stop, and adds flag 8: the
// caller promises not to touch indices that the device may still be reading.
void* zdIndexBufferLock(ZIndexBuffer* b, uint32_t flags) {
  if (!b) return nullptr;
  if (!b->deviceBuffer) return b->saved;
  uint32_t lockFlags = 0;
  if (flags & 4) lockFlags |= LOCK_DISCARD;
  if (flags & 8) lockFlags |= LOCK_NOOVERWRITE;
  if (flags & 2) lockFlags |= LOCK_READONLY;
  uint8_t* data = nullptr;
  const Result hr = b->deviceBuffer->lock(0, 0, &data, lockFlags);
  if (failed(hr)) {
    zkPrintf("zdIndexBufferLock : *** ERROR *** Lock failed '%s'\n", resultName(hr));
    return nullptr;
  }
  return data;
}

void zdIndexBufferUnlock(ZIndexBuffer* b) {
  if (b && b->deviceBuffer) b->deviceBuffer->unlock();
}

int32_t zdIndexBufferGetCount(const ZIndexBuffer* b) { return b ? b->count : 0; }

// The device adds baseVertex to every index: with a base of 100, index 5 fetches vertex 105. This
// lets 16-bit indices reach vertices beyond 65535.
int32_t zdSetIndices(ZIndexBuffer* b, int32_t baseVertex) {
  if (!b) return link().SetIndices(nullptr, 0);
  return link().SetIndices(b->deviceBuffer, uint32_t(baseVertex));
}

// Same scheme as for vertex buffers, except that index buffers have no volatile kind, so the
// contents of each one that can be locked are copied.
void zSuspendIndexBuffers() {
  ensureLists();
  int n = 0;
  for (ZIndexBuffer* b = gIndexBuffers.next; b != &gIndexBuffers; b = b->next) ++n;
  zkPrintf("Suspending %d index buffers...\n", n);
  for (ZIndexBuffer* b = gIndexBuffers.next; b != &gIndexBuffers; b = b->next) {
    if (!b->deviceBuffer) continue;
    uint8_t* data = nullptr;
    const Result hr = b->deviceBuffer->lock(0, 0, &data, 0);
    if (failed(hr) || !data) {
      if (failed(hr))
        zkPrintf("zdIndexBufferLock : *** ERROR *** Lock failed '%s'\n", resultName(hr));
      zkPrintf("zSuspendIndexBuffers: * LOCK FAILURE - CONTENTS WILL BE LOST *\n");
    } else {
      const size_t bytes = size_t(b->count) * 2u;
      std::free(b->saved);
      b->saved = static_cast<uint8_t*>(std::malloc(bytes));
      if (b->saved) std::memcpy(b->saved, data, bytes);
      b->deviceBuffer->unlock();
    }
    releaseAll(b->deviceBuffer);
    b->deviceBuffer = nullptr;
  }
}

void zResumeIndexBuffers() {
  ensureLists();
  int n = 0;
  for (ZIndexBuffer* b = gIndexBuffers.next; b != &gIndexBuffers; b = b->next) ++n;
  zkPrintf("Resuming %d index buffers...\n", n);
  for (ZIndexBuffer* b = gIndexBuffers.next; b != &gIndexBuffers; b = b->next) {
    if (b->deviceBuffer) continue;
    const Result hr = createDeviceBuffer(b);
    if (failed(hr) || !b->deviceBuffer) {
      b->deviceBuffer = nullptr;
      zkPrintf("zResumeIndexBuffers: * ERROR * Could not recreate index buffer (%s)\n",
               resultName(hr));
      continue;
    }
    if (b->saved) {
      uint8_t* data = nullptr;
      if (failed(b->deviceBuffer->lock(0, 0, &data, 0)) || !data) {
        zkPrintf("zResumeIndexBuffers: * ERROR * Could not lock index buffer\n");
      } else {
        std::memcpy(data, b->saved, size_t(b->count) * 2u);
        b->deviceBuffer->unlock();
      }
      std::free(b->saved);
      b->saved = nullptr;
    }
  }
}

// The pointer is written only on success, so after a failure it stays null and the next call tries
// again. Being volatile, the buffer's contents do not outlast a display stop.
void zCreateSharedVertexBuffer() {
  if (!zdSharedVertexBuffer)
    zdVertexBufferCreate(&zdSharedVertexBuffer, 4096, ZFVF_VERTEX, ZVERTEXBUFFER_VOLATILE, 0);
}

void zDestroySharedVertexBuffer() {
  if (zdSharedVertexBuffer) zdVertexBufferDestroy(zdSharedVertexBuffer);
  zdSharedVertexBuffer = nullptr;
}

// Forgets whatever is on the lists without releasing it, so it belongs at startup, before any
// buffer is made, or after zDestroyAllBuffers.
void zInitBufferLists() {
  emptyLists();
  zdSharedVertexBuffer = nullptr;
}

// Each destroy call unlinks the first record, so the loops must read the head's next afresh every
// time instead of stepping from a record that has just been freed.
void zDestroyAllBuffers() {
  ensureLists();
  while (gVertexBuffers.next != &gVertexBuffers) zdVertexBufferDestroy(gVertexBuffers.next);
  while (gIndexBuffers.next != &gIndexBuffers) zdIndexBufferDestroy(gIndexBuffers.next);
}

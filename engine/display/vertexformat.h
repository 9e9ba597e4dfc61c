// Vertex formats, primitives, and vertex and index buffers that keep their
// contents across a display stop or a device reset.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"

// The engine's mesh vertex (format 0).
struct ZVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t diffuse;
  float u, v;
};
static_assert(sizeof(ZVertex) == 36, "ZVertex is 36 bytes");

// A transformed screen vertex (format 1); the specular alpha is the fog factor.
struct ZScreenVertex {
  float x, y, z, rhw;
  uint32_t diffuse;
  uint32_t specular;
  float u, v;
};
static_assert(sizeof(ZScreenVertex) == 32, "ZScreenVertex is 32 bytes");

// FVF codes of the 13 engine formats, by index.
constexpr uint32_t ZVERTEXFORMAT_COUNT = 13;
extern const uint32_t zdVertexFormatFVF[ZVERTEXFORMAT_COUNT];
constexpr uint32_t ZFVF_VERTEX = 0x152;
constexpr uint32_t ZFVF_SCREENVERTEX = 0x1C4;
constexpr uint32_t ZFVF_POINT = 0x42;

enum ZPrimitiveType : int32_t {
  ZPRIM_POINTS = 0,
  ZPRIM_LINES = 1,
  ZPRIM_LINESTRIP = 2,
  ZPRIM_TRIANGLES = 3,
  ZPRIM_TRISTRIP = 4,
  ZPRIM_TRIFAN = 5,
  ZPRIM_QUADS = 6,
};

enum ZVertexBufferFlags : uint32_t {
  ZVERTEXBUFFER_READABLE = 0x1,
  ZVERTEXBUFFER_DYNAMIC = 0x4,
  ZVERTEXBUFFER_SOFTWARE = 0x20,
  ZVERTEXBUFFER_VOLATILE = 0x40,
};

struct ZVertexBuffer {
  gfx::VertexBuffer* deviceBuffer;  // null while suspended
  uint8_t* saved;                   // contents kept while suspended
  int32_t count;
  int32_t stride;
  uint32_t flags;
  uint32_t fvf;
  ZVertexBuffer* next;
  ZVertexBuffer* prev;
};

struct ZIndexBuffer {
  gfx::IndexBuffer* deviceBuffer;
  uint8_t* saved;
  int32_t count;
  int32_t bits;  // 16
  gfx::Format format;
  ZIndexBuffer* next;
  ZIndexBuffer* prev;
};

// 4096 format-0 vertices for text and immediate quads, made by every open.
extern ZVertexBuffer* zdSharedVertexBuffer;

// Stride of an FVF code in the format table, 0 for codes not in it.
int32_t zdGetVertexStride(uint32_t fvf);
int32_t zdPrimitiveCount(int32_t type, int32_t vertices);
// Selects an FVF code or shader handle and the stream-0 buffer; the device's result.
int32_t zdSetVertexFormat(uint32_t format, ZVertexBuffer* buffer);
// The buffer with its format, or format 0 without a buffer.
int32_t zdSelectVertexBuffer(ZVertexBuffer* buffer);
// Forgets the cached format and stream so the next selection reaches the device.
void zResetVertexFormatCache();

// Draws from memory in the entry point's format (an FVF code outside the
// table draws nothing); quads come in strip order, a partial quad is left out.
void zdDrawPrimitive(int32_t type, const void* vertices, int32_t count, uint32_t fvf);
void zdDrawPrimitiveLit(int32_t type, const void* vertices, int32_t count);
void zdDrawPrimitiveLit2(int32_t type, const void* vertices, int32_t count);
void zdDrawPrimitiveLit3(int32_t type, const void* vertices, int32_t count);
void zdDrawPrimitiveLit4(int32_t type, const void* vertices, int32_t count);
void zdDrawPrimitiveScreen(int32_t type, const void* vertices, int32_t count);
void zdDrawPrimitiveScreen2(int32_t type, const void* vertices, int32_t count);
void zdDrawPrimitiveScreen3(int32_t type, const void* vertices, int32_t count);
void zdDrawPrimitiveScreen4(int32_t type, const void* vertices, int32_t count);
void zdDrawPrimitiveLitSpecular(int32_t type, const void* vertices, int32_t count);
void zdDrawPrimitiveLitSpecular2(int32_t type, const void* vertices, int32_t count);
void zdDrawPrimitiveLitSpecular3(int32_t type, const void* vertices, int32_t count);
void zdDrawPrimitiveLitSpecular4(int32_t type, const void* vertices, int32_t count);
// Draws `count` vertices of a buffer from `start` (nothing past its end).
void zdDrawVertexBuffer(int32_t type, ZVertexBuffer* buffer, int32_t start, int32_t count);
// Draws vertices of a buffer as point sprites of a size.
void zdDrawPointSprites(ZVertexBuffer* buffer, int32_t start, int32_t count, float size);

// 1 and the buffer in *out, or 0 without a device or on failure.
int32_t zdVertexBufferCreate(ZVertexBuffer** out, int32_t count, uint32_t fvf, uint32_t flags,
                             int32_t unused);
// Unlinks and releases a buffer (leaving the stream first when it is there).
void zdVertexBufferDestroy(ZVertexBuffer* buffer);
// Lock flags: bit 1 read-only, bit 2 discard. Null on failure.
void* zdVertexBufferLock(ZVertexBuffer* buffer, uint32_t flags);
// Ends a lock (nothing while suspended).
void zdVertexBufferUnlock(ZVertexBuffer* buffer);
// Vertices in the buffer.
int32_t zdVertexBufferGetCount(const ZVertexBuffer* buffer);
// 1 and a managed 16-bit index buffer in *out, or 0 without a device or on failure.
int32_t zdIndexBufferCreate(ZIndexBuffer** out, int32_t count);
// Unlinks and releases an index buffer.
void zdIndexBufferDestroy(ZIndexBuffer* buffer);
// Lock flags: bit 1 read-only, bit 2 discard, bit 3 no-overwrite.
void* zdIndexBufferLock(ZIndexBuffer* buffer, uint32_t flags);
// Ends a lock (nothing while suspended).
void zdIndexBufferUnlock(ZIndexBuffer* buffer);
// Indices in the buffer.
int32_t zdIndexBufferGetCount(const ZIndexBuffer* buffer);
// Null selects no indices (base 0).
int32_t zdSetIndices(ZIndexBuffer* buffer, int32_t baseVertex);

// Display stop and device loss: keep the contents (not of volatile buffers)
// and release the device buffers; resume remakes them and copies back.
void zSuspendVertexBuffers();
void zResumeVertexBuffers();
void zSuspendIndexBuffers();
void zResumeIndexBuffers();
// The shared buffer of every open display (made once; destroying none is fine).
void zCreateSharedVertexBuffer();
void zDestroySharedVertexBuffer();
// Module start: empty lists; module shutdown: destroy what is left.
void zInitBufferLists();
void zDestroyAllBuffers();

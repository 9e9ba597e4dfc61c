/*
 * Stands in for the graphics device and catches the engine's log, so display tests can ask
 * afterwards what was sent. While a Fixture lives its RecordingLink is the engine's device link:
 * it appends each call to one ordered list, keeps the latest state values beside it, and hands out
 * textures and buffers held in plain memory. Those objects start with one reference and delete
 * themselves at 0, while the link keeps bare pointers. Log lines gather in one static text,
 * emptied as each capture starts.
 */
#include "display_test_support.h"

#include <cstring>

#include "engine/kernel/zkernel.h"

namespace dtest {

int MemTexture::live = 0;

namespace {
uint32_t bytesPerPixel(gfx::Format f) {
  return (f == gfx::FMT_A1R5G5B5 || f == gfx::FMT_A4R4G4B4 || f == gfx::FMT_R5G6B5) ? 2 : 4;
}
}  // namespace

// Halves both sides per level and holds a side at 1 once it runs out: 16x4 with four levels gives
// 16x4, 8x2, 4x1 and 2x1. A row of 16 four-byte texels gets a pitch of 72, so code that takes the
// width for the pitch reads 0xCD filler.
MemTexture::MemTexture(uint32_t w, uint32_t h, uint32_t levels, gfx::Format format)
    : format_(format) {
  ++live;
  for (uint32_t l = 0; l < levels; ++l) {
    Level lv;
    lv.width = w ? w : 1;
    lv.height = h ? h : 1;
    // A pitch wider than the row, as devices give, with a marker in the gap.
    lv.pitch = int32_t(lv.width * bytesPerPixel(format) + 8);
    lv.bytes.assign(size_t(lv.pitch) * lv.height, 0xCD);
    levels_.push_back(std::move(lv));
    w /= 2;
    h /= 2;
  }
}

// The count is returned from a local because refs_ is gone after the delete.
uint32_t MemTexture::release() {
  const uint32_t left = --refs_;
  if (left == 0) {
    --live;
    delete this;
  }
  return left;
}

gfx::Result MemTexture::getLevelDesc(uint32_t level, gfx::SurfaceDesc* desc) {
  if (level >= levels_.size()) return gfx::ERR_INVALIDCALL;
  *desc = {};
  desc->format = format_;
  desc->width = levels_[level].width;
  desc->height = levels_[level].height;
  return gfx::OK;
}

// The rectangle is ignored, so bits is the start of the level whatever part was asked for. A
// second lock fails until the level is unlocked.
gfx::Result MemTexture::lockRect(uint32_t level, gfx::LockedRect* locked, const gfx::Rect*,
                                 uint32_t) {
  if (failLocks || level >= levels_.size() || levels_[level].locked) return gfx::ERR_INVALIDCALL;
  levels_[level].locked = true;
  locked->pitch = levels_[level].pitch;
  locked->bits = levels_[level].bytes.data();
  return gfx::OK;
}

gfx::Result MemTexture::unlockRect(uint32_t level) {
  if (level >= levels_.size() || !levels_[level].locked) return gfx::ERR_INVALIDCALL;
  levels_[level].locked = false;
  return gfx::OK;
}

// A bad level throws through at(), but x and y must lie inside the level. A 16-bit texel fills
// only two bytes of v, hence the zero start.
uint32_t MemTexture::texel(uint32_t level, uint32_t x, uint32_t y) const {
  const Level& l = levels_.at(level);
  const uint8_t* p = l.bytes.data() + size_t(y) * l.pitch + size_t(x) * bytesPerPixel(format_);
  uint32_t v = 0;
  std::memcpy(&v, p, bytesPerPixel(format_));
  return v;
}

gfx::Result RecordingLink::SetRenderState(uint32_t state, uint32_t value) {
  rs[state] = value;
  calls.push_back({"rs", state, value});
  return gfx::OK;
}

gfx::Result RecordingLink::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  tss[{stage, type}] = value;
  calls.push_back({"tss", stage, type, value});
  return gfx::OK;
}

gfx::Result RecordingLink::SetTransform(uint32_t kind, const float* m) {
  transforms[kind].assign(m, m + 16);
  calls.push_back({"transform", kind});
  return gfx::OK;
}

gfx::Result RecordingLink::SetViewport(const gfx::Viewport& vp) {
  viewport = vp;
  calls.push_back({"viewport", vp.x, vp.y});
  return gfx::OK;
}

// Stages past 1 are logged only, and the kept pointer takes no reference.
gfx::Result RecordingLink::SetTexture(uint32_t stage, gfx::Texture* texture) {
  if (stage < 2) stageTexture[stage] = texture;
  calls.push_back({"texture", stage});
  return gfx::OK;
}

// Logs before it can fail, so count() includes refused requests. With createFailuresAfter at 2,
// two calls succeed and bring it to 0, where it stays and the rest fail; -1 is left alone and
// refuses none. The first reference belongs to the caller.
gfx::Result RecordingLink::CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                                         uint32_t, gfx::Format format, gfx::Pool,
                                         gfx::Texture** out) {
  calls.push_back({"createtexture", width, height, levels});
  if (createFailuresAfter == 0) return gfx::ERR_OUTOFVIDEOMEMORY;
  if (createFailuresAfter > 0) --createFailuresAfter;
  auto* t = new MemTexture(width, height, levels, format);
  created.push_back(t);
  *out = t;
  return gfx::OK;
}

gfx::Result RecordingLink::SetVertexShader(uint32_t handle) {
  calls.push_back({"shader", handle});
  return gfx::OK;
}

gfx::Result RecordingLink::SetStreamSource(uint32_t stream, gfx::VertexBuffer* buffer,
                                           uint32_t stride) {
  calls.push_back({"stream", stream, stride, buffer ? 1u : 0u});
  return gfx::OK;
}

gfx::Result RecordingLink::DrawPrimitiveUP(gfx::PrimitiveType type, uint32_t count, const void*,
                                           uint32_t stride) {
  calls.push_back({"drawup", type, count, stride});
  return gfx::OK;
}

gfx::Result RecordingLink::DrawPrimitive(gfx::PrimitiveType type, uint32_t start, uint32_t count) {
  calls.push_back({"draw", type, start, count});
  return gfx::OK;
}

gfx::Result RecordingLink::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf,
                                              gfx::Pool pool, gfx::VertexBuffer** out) {
  calls.push_back({"createvb", length, usage, fvf});
  if (bufferFailuresAfter == 0) return gfx::ERR_OUTOFVIDEOMEMORY;
  if (bufferFailuresAfter > 0) --bufferFailuresAfter;
  auto* b = new MemVertexBuffer(length);
  b->usage = usage;
  b->pool = pool;
  vertexBuffers.push_back(b);
  *out = b;
  return gfx::OK;
}

gfx::Result RecordingLink::CreateIndexBuffer(uint32_t length, uint32_t usage, gfx::Format,
                                             gfx::Pool pool, gfx::IndexBuffer** out) {
  calls.push_back({"createib", length, usage, pool});
  auto* b = new MemIndexBuffer(length);
  b->pool = pool;
  *out = b;
  return gfx::OK;
}

gfx::Result RecordingLink::SetIndices(gfx::IndexBuffer* indices, uint32_t baseVertex) {
  calls.push_back({"indices", indices ? 1u : 0u, baseVertex});
  return gfx::OK;
}

// Compares whole names, so counting "draw" leaves out "drawup".
size_t RecordingLink::count(const std::string& what) const {
  size_t n = 0;
  for (const Call& c : calls) n += c.what == what;
  return n;
}

namespace {
void captureLine(const char* line) { LogCapture::log() += line; }
}  // namespace

std::string& LogCapture::log() {
  static std::string text;
  return text;
}

LogCapture::LogCapture() {
  log().clear();
  zkSetLogFlags(nullptr, 0x10, 0x10);
  zkSetLogEchoHook(captureLine);
}

// The hook is cleared, not put back to an earlier one, so captures must not overlap.
LogCapture::~LogCapture() {
  zkSetLogEchoHook(nullptr);
  zkSetLogFlags(nullptr, 0x10, 0);
}

Fixture::Fixture() { zdev::setLink(&link); }

// This body runs before the link member is destroyed, so the engine is not left pointing at a dead
// link.
Fixture::~Fixture() { zdev::setLink(nullptr); }

}  // namespace dtest

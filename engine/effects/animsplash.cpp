// Animated splash pictures: the splash itself, its pieces and the grid shape.
#include "engine/effects/teffects.h"
#include "engine/kernel/zkernel.h"

#include <cstring>

namespace {

// Takes a 64-bit size so that a product of large counts is tested before it is narrowed to
// unsigned. Zero counts as a failure too, so a request for no vertices and no strips returns null.
void* Alloc(std::int64_t size) {
  if (size <= 0 || size > 0x7FFFFFFF) return nullptr;
  return zkHeapAlloc(static_cast<unsigned>(size), __FILE__, __LINE__, ZHEAPCAT_EFFECTS | ZHEAPFLAG_MALLOC);
}

}  // namespace

// The object deletes itself when the count reaches zero, so the caller must not touch the pointer
// after giving up its reference.
void CZAnimSplashShape::Release() {
  if (--refs_ <= 0) delete this;
}

void CZAnimSplashModifier::Release() {
  if (--refs_ <= 0) delete this;
}

CZAnimSplash::CZAnimSplash(ZTexture* texture, CZAnimSplashShape* shape) : shape_(shape), texture_(texture) {}

// Stop runs first because it calls End on the modifiers, which must still exist; their references
// are dropped last.
CZAnimSplash::~CZAnimSplash() {
  if (active_) Stop();
  FreeVertices();
  if (shape_) shape_->Release();
  for (int i = 0; i < modifierCount_; ++i) modifiers_[i]->Release();
}

// Stores the pointer without raising its count, and the destructor releases it, so success hands
// one reference to the splash. On 0 the caller still owns it.
int CZAnimSplash::AddModifier(CZAnimSplashModifier* modifier) {
  if (!modifier || modifierCount_ >= kMaxModifiers) return 0;
  modifiers_[modifierCount_++] = modifier;
  return 1;
}

// The scale is the wanted size over the texture's: width 512 on a texture 256 wide gives 2.0.
// Without a texture, or for a zero dimension, it stays 1.0.
void CZAnimSplash::SetSize(float width, float height) {
  int32_t w = 0, h = 0;
  if (texture_) zdGetTextureInfo(texture_, &w, &h, nullptr, nullptr, nullptr);
  renderer_.SetScale(w ? width / static_cast<float>(w) : 1.0f, h ? height / static_cast<float>(h) : 1.0f);
}

int CZAnimSplash::Start() {
  // Starting again first gives back the camera saved by the last start, which
  // would otherwise be overwritten with the splash's own.
  if (active_) Stop();
  if (!shape_ || !shape_->Build(this)) return 0;
  if (!renderer_.Begin()) {
    FreeVertices();
    return 0;
  }
  // Modifiers begin only once geometry and renderer are ready, so a failed start has none to end.
  for (int i = 0; i < modifierCount_; ++i) modifiers_[i]->Begin();
  std::uint32_t set = 0, reset = 0;
  for (int i = 0; i < modifierCount_; ++i) {
    set |= modifiers_[i]->GetSetMask();
    reset |= modifiers_[i]->GetResetMask();
  }
  setMask_ = set;
  // A channel that one modifier sets outright needs no reset for another: set = position with
  // reset = position and red leaves only red to be reset at each update. Channels in neither mask
  // get their rest values once, on the next line, and keep them.
  resetMask_ = reset & ~set;
  ResetValues(ZSPLASH_ALL & ~(set | reset));
  active_ = 1;
  return 1;
}

void CZAnimSplash::Update(float progress, int draw) {
  if (!active_) return;
  // Resetting first makes modifiers work from rest values instead of piling onto the previous
  // update's result.
  ResetValues(resetMask_);
  for (int i = 0; i < modifierCount_; ++i) modifiers_[i]->Apply(progress, this);
  if (draw) Draw();
}

void CZAnimSplash::Draw() {
  if (!active_) return;
  zdSetRenderState(ZRENDERSTATE_TEXTUREWRAP, 12, 0);
  zdSetTexture(0, texture_);
  renderer_.Draw(this);
}

void CZAnimSplash::Stop() {
  for (int i = modifierCount_ - 1; i >= 0; --i) modifiers_[i]->End();
  renderer_.End();
  FreeVertices();
  active_ = 0;
}

// Vertices and strips share one zeroed block, strips behind the vertices. Any earlier arrays are
// freed first, so a failure leaves the splash with none.
int CZAnimSplash::AllocVertices(int vertexCount, int stripCount) {
  FreeVertices();
  if (vertexCount < 0 || stripCount < 0) return 0;
  const std::int64_t vertexBytes = std::int64_t(vertexCount) * std::int64_t(sizeof(CZAnimSplashVertex));
  const std::int64_t bytes = vertexBytes + std::int64_t(stripCount) * std::int64_t(sizeof(CZAnimSplashStrip));
  void* block = Alloc(bytes);
  if (!block) return 0;
  std::memset(block, 0, static_cast<size_t>(bytes));
  vertices_ = static_cast<CZAnimSplashVertex*>(block);
  strips_ = reinterpret_cast<CZAnimSplashStrip*>(static_cast<std::uint8_t*>(block) + vertexBytes);
  vertexCount_ = vertexCount;
  stripCount_ = stripCount;
  return 1;
}

// Freeing vertices_ releases the strips as well, since strips_ points into the same block.
// Repeated calls do nothing.
void CZAnimSplash::FreeVertices() {
  if (vertices_) zkHeapFree(vertices_);
  vertices_ = nullptr;
  strips_ = nullptr;
  vertexCount_ = stripCount_ = 0;
}

void CZAnimSplash::ResetPositions() {
  for (int i = 0; i < vertexCount_; ++i) {
    vertices_[i].x = vertices_[i].restU;
    vertices_[i].y = vertices_[i].restV;
    vertices_[i].z = 0.0f;
  }
}

void CZAnimSplash::ResetTexCoords() {
  for (int i = 0; i < vertexCount_; ++i) {
    vertices_[i].u = vertices_[i].restU;
    vertices_[i].v = vertices_[i].restV;
  }
}

void CZAnimSplash::ResetColourByte(int index) {
  if (index < 0 || index > 7) return;
  for (int i = 0; i < vertexCount_; ++i) vertices_[i].colour[index] = 127;
}

// Bit ZSPLASH_RED << b stands for colour[b], so the eight colour flags must stay consecutive and
// in byte order.
void CZAnimSplash::ResetValues(std::uint32_t mask) {
  if (mask & ZSPLASH_POSITION) ResetPositions();
  for (int b = 0; b < 8; ++b)
    if (mask & (ZSPLASH_RED << b)) ResetColourByte(b);
  if (mask & ZSPLASH_TEXCOORDS) ResetTexCoords();
}

CZAnimSplashGridShape::CZAnimSplashGridShape(int columns, int rows, int mode)
    : columns_(columns), rows_(rows), mode_(mode) {}

int CZAnimSplashGridShape::Build(CZAnimSplash* splash) {
  // The 0x4000 limit keeps the int products below from overflowing: 16384 * 16384 * 4 is 2^30.
  if (!splash || columns_ <= 0 || rows_ <= 0 || columns_ > 0x4000 || rows_ > 0x4000) return 0;
  const float du = 1.0f / static_cast<float>(columns_);
  const float dv = 1.0f / static_cast<float>(rows_);
  auto place = [](CZAnimSplashVertex& v, float u, float w) { v.restU = u, v.restV = w; };
  // Separate cells: each has its own four vertices and strip, so neighbours can move apart. A 2 by
  // 2 grid takes 16 vertices in 4 strips.
  if (mode_) {
    if (!splash->AllocVertices(columns_ * rows_ * 4, columns_ * rows_)) return 0;
    CZAnimSplashVertex* v = splash->Vertices();
    CZAnimSplashStrip* s = splash->Strips();
    int n = 0;
    for (int i = 0; i < rows_; ++i) {
      for (int j = 0; j < columns_; ++j) {
        s->count = 4;
        s->first = n;
        ++s;
        const float u0 = j * du, u1 = (j + 1) * du, v0 = i * dv, v1 = (i + 1) * dv;
        place(v[n++], u0, v0);
        place(v[n++], u0, v1);
        place(v[n++], u1, v0);
        place(v[n++], u1, v1);
      }
    }
  } else {
    // Joined cells: one strip per row, with a top and bottom vertex at each column edge. A 2 by 2
    // grid has 6 per row, 12 in all. Adjacent rows still hold their own copies of the shared edge.
    const int perRow = 2 * (columns_ + 1);
    if (!splash->AllocVertices(perRow * rows_, rows_)) return 0;
    CZAnimSplashVertex* v = splash->Vertices();
    CZAnimSplashStrip* s = splash->Strips();
    int n = 0;
    for (int i = 0; i < rows_; ++i) {
      s[i].count = perRow;
      s[i].first = n;
      for (int j = 0; j <= columns_; ++j) {
        place(v[n++], j * du, i * dv);
        place(v[n++], j * du, (i + 1) * dv);
      }
    }
  }
  return 1;
}

// Sets ("SET " resources): static textured geometry in a grid of cells with
// one vertex buffer. Drawing culls whole cells against the view from the
// outcodes of the grid's corner points, computed once per frame and set.
//
// The image is used as stored: its block and run links stay offsets from the
// image's start, texture words become heap references of the textures, and
// the run-time words hold heap references.
#include <cstring>

#include "engine/actor/actor_internal.h"
#include "engine/actor/actor_mesh_internal.h"
#include "engine/display/devseam.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"

using namespace gfx;

namespace {

// Loads, checks, draws and frees static geometry divided into a three-dimensional grid of cells. A
// stored image is validated first, then changed in place: run positions are worked out, texture
// CRCs become heap references, and the vertices are copied to a vertex buffer. Drawing computes an
// outcode per grid corner, skips cells that lie wholly outside one clip plane, and issues the runs
// of the requested kind for the others. A one-entry cache of set and frame lets several draws of
// the same set in a frame share those outcodes.
constexpr unsigned short kSetHeap = 0x2002;
// Keeps the cell count at or below 2^36, so the 64-bit size sums of the image check do not wrap on
// it.
constexpr uint32_t kMaxCellsPerAxis = 4096;

// Just a key for the outcodes held by the set itself. Drawing another set in between replaces it,
// and the first set is then computed again.
const ZSet* gCachedSet = nullptr;
uint32_t gCachedFrame = 0;

template <typename T>
T* At(const ZSet* set, uint32_t offset) {
  return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(set) + offset);
}

uint64_t CellCount(const ZSet* s) { return uint64_t(s->cells[0]) * s->cells[1] * s->cells[2]; }
// An axis has one corner more than it has cells: 2 x 1 x 3 cells have 3 * 2 * 4 = 24 corners.
uint64_t CornerCount(const ZSet* s) {
  return (uint64_t(s->cells[0]) + 1) * (uint64_t(s->cells[1]) + 1) * (uint64_t(s->cells[2]) + 1);
}

// The grid kind: texture words resolved (a CRC equal to the previous run's
// reuses its result), colours converted, the buffer and the outcode table made.
void LoadSetGrid(ZSet* set) {
  set->cellTable = sizeof(ZSet);
  auto* cells = At<ZSetCell>(set, set->cellTable);
  const uint64_t cellCount = CellCount(set);
  uint32_t cursor = uint32_t(sizeof(ZSet) + cellCount * sizeof(ZSetCell));
  // Starting from zero means a texture word of 0 becomes reference 0 without a lookup, until
  // another CRC has been seen in that slot.
  uint32_t lastCRC[2] = {0, 0}, lastRef[2] = {0, 0};
  for (uint64_t i = 0; i < cellCount; ++i) {
    // Runs lie one cell after another behind the cell table, so the running cursor gives the
    // cell's first run and, after the last cell, the start of the vertices.
    cells[i].firstRun = cursor;
    for (uint32_t r = 0; r < cells[i].runCount; ++r, cursor += sizeof(ZSetRun)) {
      auto* run = At<ZSetRun>(set, cursor);
      uint32_t* words[2] = {&run->texture0, &run->texture1};
      for (int k = 0; k < 2; ++k) {
        if (*words[k] != lastCRC[k]) {
          lastCRC[k] = *words[k];
          lastRef[k] = zkHeapRef(
              zFindResource(ZRESOURCETYPE_TEXR, lastCRC[k], set->resource.packageId, set->resource.group, 0));
        }
        *words[k] = lastRef[k];
      }
    }
  }
  auto* vertices = At<ZVertex>(set, cursor);
  // Colours are converted in the image before the copy below, so the buffer receives the converted
  // ones.
  for (uint32_t i = 0; i < set->vertexCount; ++i) vertices[i].diffuse = zaDisplayColour(vertices[i].diffuse);
  ZVertexBuffer* buffer = nullptr;
  if (zdVertexBufferCreate(&buffer, int32_t(set->vertexCount), ZFVF_VERTEX, 0x10, 0) && set->vertexCount) {
    if (void* to = zdVertexBufferLock(buffer, 0)) {
      std::memcpy(to, vertices, size_t(set->vertexCount) * sizeof(ZVertex));
      zdVertexBufferUnlock(buffer);
    }
  }
  set->vertexBuffer = zkHeapRef(buffer);
  set->outcodes = zkHeapRef(zkHeapAlloc(unsigned(CornerCount(set) * 4), "actorSet", __LINE__, kSetHeap));
}

void FreeSetGrid(ZSet* set) {
  if (auto* b = static_cast<ZVertexBuffer*>(zkHeapFromRef(set->vertexBuffer))) zdVertexBufferDestroy(b);
  set->vertexBuffer = 0;
  zkHeapFree(zkHeapFromRef(set->outcodes));
  set->outcodes = 0;
  // Otherwise a later set allocated at the same address could match the key in the same frame and
  // be drawn with outcodes never computed.
  if (gCachedSet == set) gCachedSet = nullptr;
}

// One bit per clip plane, with depth running from 0 to w. A point exactly on a plane counts as
// outside: x = -2, y = 0, z = 1, w = 1 gives 0x01 | 0x20 = 0x21.
uint32_t Outcode(const ZVector& c) {
  uint32_t code = 0;
  if (c.x <= -c.w) code |= 0x01;
  if (c.x >= c.w) code |= 0x02;
  if (c.y <= -c.w) code |= 0x04;
  if (c.y >= c.w) code |= 0x08;
  if (c.z <= 0) code |= 0x10;
  if (c.z >= c.w) code |= 0x20;
  return code;
}

// w is interpolated too, because the points are still homogeneous and have not been divided.
ZVector Lerp(const ZVector& a, const ZVector& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

// Clip coordinates of the eight box corners, then of every grid corner by
// interpolation between them (the transform is linear).
void ComputeOutcodes(const ZSet* set, uint32_t* codes) {
  ZVector box[8];
  for (int i = 0; i < 8; ++i) {
    // The index bits choose the side: 4 for x, 2 for y, 1 for z. Corners 0 and 4 therefore differ
    // in x alone, which the pairs below depend on.
    const ZVector p = {i & 4 ? set->maxX : set->minX, i & 2 ? set->maxY : set->minY, i & 1 ? set->maxZ : set->minZ, 1};
    zMatrixTransformVector4(&box[i], &zdViewState.worldViewProjection, &p);
  }
  const uint32_t nx = set->cells[0], ny = set->cells[1], nz = set->cells[2];
  uint32_t k = 0;
  for (uint32_t i = 0; i <= nx; ++i) {
    const float fx = float(i) / float(nx);
    const ZVector x00 = Lerp(box[0], box[4], fx), x01 = Lerp(box[1], box[5], fx);
    const ZVector x10 = Lerp(box[2], box[6], fx), x11 = Lerp(box[3], box[7], fx);
    for (uint32_t j = 0; j <= ny; ++j) {
      const float fy = float(j) / float(ny);
      const ZVector y0 = Lerp(x00, x10, fy), y1 = Lerp(x01, x11, fy);
      // z runs fastest, then y, then x; the corner lookup in DrawSetGrid uses the same order and
      // has to change with it.
      for (uint32_t l = 0; l <= nz; ++l) codes[k++] = Outcode(Lerp(y0, y1, float(l) / float(nz)));
    }
  }
}

void DrawSetGrid(ZSet* set, int kind) {
  auto* codes = static_cast<uint32_t*>(zkHeapFromRef(set->outcodes));
  auto* buffer = static_cast<ZVertexBuffer*>(zkHeapFromRef(set->vertexBuffer));
  if (!codes || !buffer) return;
  if (gCachedSet != set || gCachedFrame != zdGetFrameCounter()) {
    gCachedSet = set;
    gCachedFrame = zdGetFrameCounter();
    ComputeOutcodes(set, codes);
  }
  zdev::Link& l = zdev::link();
  l.SetTextureStageState(0, TSS_MIPFILTER, (set->flags & 1) ? TEXF_LINEAR : TEXF_POINT);
  zdSetVertexFormat(ZFVF_VERTEX, buffer);
  const bool faded = zaGetGlobalAlpha() != 256;
  if (faded) zaBeginGlobalAlphaStages();
  // Read after the fade stages begin and put back before they end, so this function's own
  // switching of blending does not outlast it.
  const uint32_t blending = zdGetRenderState(ZRENDERSTATE_ALPHABLEND, nullptr);
  if (kind == ZSETKIND_SOLID && blending && !faded) zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 0, 0);
  if (kind == ZSETKIND_TRANSLUCENT && !blending) zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);

  const uint32_t ny = set->cells[1], nz = set->cells[2];
  // With ny = 2 and nz = 3, corner (1, 2, 1) is entry (1 * 3 + 2) * 4 + 1 = 21.
  auto corner = [&](uint32_t i, uint32_t j, uint32_t k) { return codes[(i * (ny + 1) + j) * (nz + 1) + k]; };
  const auto* cells = At<const ZSetCell>(set, set->cellTable);
  // Values no real texture or address mode is expected to have, so the first run sets its state,
  // even for a null texture.
  ZTexture* lastTexture[2] = {reinterpret_cast<ZTexture*>(1), reinterpret_cast<ZTexture*>(1)};
  int32_t lastAddress[2] = {-1, -1};
  uint32_t c = 0;
  for (uint32_t i = 0; i < set->cells[0]; ++i)
    for (uint32_t j = 0; j < ny; ++j)
      for (uint32_t k = 0; k < nz; ++k, ++c) {
        // A bit survives the AND when all eight corners are outside the same plane. Corners with
        // 0x01 and 0x02 give 0, so a cell spanning the view is still drawn.
        uint32_t all = ~0u;
        for (int d = 0; d < 8; ++d) all &= corner(i + (d >> 2), j + ((d >> 1) & 1), k + (d & 1));
        if (all) continue;
        const ZSetCell& cell = cells[c];
        // A cell stores its solid runs first, then the second kind, then the translucent ones, and
        // each kind has its own first vertex. With kindRuns 3, 2, 1 the translucent part begins at
        // run 5.
        uint32_t first = cell.firstRun, count = cell.kindRuns[0];
        int32_t start = int32_t(cell.firstVertex1);
        if (kind == ZSETKIND_SECOND) {
          first += cell.kindRuns[0] * sizeof(ZSetRun), count = cell.kindRuns[1], start = int32_t(cell.firstVertex2);
        } else if (kind == ZSETKIND_TRANSLUCENT) {
          first += (cell.kindRuns[0] + cell.kindRuns[1]) * sizeof(ZSetRun);
          count = cell.kindRuns[2], start = int32_t(cell.firstVertex4);
          // Pushed per visible cell and popped after its runs; a path that leaves the cell in
          // between would unbalance the state stack.
          zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
        } else if (kind != ZSETKIND_SOLID) {
          continue;
        }
        const auto* runs = At<const ZSetRun>(set, first);
        for (uint32_t r = 0; r < count; ++r) {
          const ZSetRun& run = runs[r];
          const uint32_t refs[2] = {run.texture0, run.texture1};
          for (int s = 0; s < 2; ++s) {
            auto* t = static_cast<ZTexture*>(zkHeapFromRef(refs[s]));
            if (t == lastTexture[s]) continue;
            lastTexture[s] = t;
            zdSetTexture(s, t);
            // A blendMode of 255 sets nothing, so the mode already in force stays.
            if (t && t->blendMode != 255) zdSetRenderState(ZRENDERSTATE_BLENDMODE, t->blendMode, 0);
          }
          if (zdRenderState.stageEnables[0]) zaSetRunAddressing(run.flags, lastAddress);
          l.DrawPrimitive(PrimitiveType(run.type), uint32_t(start), run.primitiveCount);
          // Runs of one kind use consecutive vertices, so the start moves on by the run's
          // vertexCount, not by its primitives.
          start += run.vertexCount;
        }
        if (kind == ZSETKIND_TRANSLUCENT) zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
      }
  zdSetRenderState(ZRENDERSTATE_ALPHABLEND, blending, 0);
  if (faded) zaEndGlobalAlphaStages();
}

}  // namespace

// Returns null for an image that passes, otherwise the reason as text. The order matters: the
// header must fit before its fields are read, and the cell table before the cells are.
const char* zaCheckSetImage(const void* image, uint32_t size) {
  if (!image || size < sizeof(ZSet)) return "shorter than its header";
  const auto* s = static_cast<const ZSet*>(image);
  if (s->kind != 0) return "unknown set kind";
  for (int a = 0; a < 3; ++a)
    if (s->cells[a] < 1 || s->cells[a] > kMaxCellsPerAxis) return "cell count out of range";
  // An offset of 0 means no block. The sum is made in 64 bits, as an offset near 2^32 plus 92
  // would otherwise wrap to a small number and pass.
  for (uint32_t b : s->blocks)
    if (b && (b < sizeof(ZSet) || uint64_t(b) + 92 > size)) return "block outside the image";
  const uint64_t cellCount = CellCount(s);
  uint64_t at = sizeof(ZSet) + cellCount * sizeof(ZSetCell);
  if (at > size) return "cells outside the image";
  const auto* cells = reinterpret_cast<const ZSetCell*>(static_cast<const uint8_t*>(image) + sizeof(ZSet));
  uint64_t runs = 0;
  for (uint64_t i = 0; i < cellCount; ++i) {
    const ZSetCell& c = cells[i];
    if (uint64_t(c.kindRuns[0]) + c.kindRuns[1] + c.kindRuns[2] > c.runCount) return "cell kinds count more runs than the cell has";
    runs += c.runCount;
  }
  at += runs * sizeof(ZSetRun);
  if (at + uint64_t(s->vertexCount) * sizeof(ZVertex) > size) return "runs or vertices outside the image";
  // Limits the outcode table, at four bytes per corner, to a size the allocation in LoadSetGrid
  // can express.
  if (CornerCount(s) * 4 > 0x7FFFFFFF) return "grid too large";
  return nullptr;
}

// Works in place: the returned set is the image's own memory. On failure null comes back and the
// image still belongs to the caller.
ZSet* zaPrepareSet(void* image, uint32_t size, uint32_t packageId, uint32_t nameCRC) {
  if (const char* damage = zaCheckSetImage(image, size)) {
    zkPrintf("zLoadSetResource: *** ERROR *** set 0x%08x is damaged (%s)\n", nameCRC, damage);
    return nullptr;
  }
  auto* set = static_cast<ZSet*>(image);
  set->resource.packageId = packageId;
  LoadSetGrid(set);
  return set;
}

ZResource* zLoadSetResource(ZPackage* package, uint32_t nameCRC) {
  int size = 0;
  void* image = zkLoadFile(package, nameCRC, nullptr, &size, nullptr, 0);
  if (!image) return nullptr;
  // A negative size becomes 0, which the check rejects as shorter than the header.
  ZSet* set = zaPrepareSet(image, size > 0 ? uint32_t(size) : 0, package ? package->id : 0, nameCRC);
  if (!set) {
    // A resident package's image is not freed here; zFreeSetResource follows the same rule through
    // the package id kept in the resource.
    if (!(package && (package->id & ZPACKAGE_RESIDENT))) zkHeapFree(image);
    return nullptr;
  }
  return &set->resource;
}

void zFreeSetResource(ZResource* resource) {
  if (!resource) return;
  // This cast needs resource to stay the first member of ZSet.
  auto* set = reinterpret_cast<ZSet*>(resource);
  FreeSetGrid(set);
  if (!(set->resource.packageId & ZRESOURCE_RESIDENT)) zkHeapFree(set);
}

void zaDrawSet(ZSet* set, int kind) {
  if (set && set->kind == 0) DrawSetGrid(set, kind);
}

// Needed when the view changes within a frame, since the cache compares just set and frame; with
// no set cached, the next draw computes its outcodes anew.
int zaResetSetDrawCache() {
  gCachedSet = nullptr;
  gCachedFrame = 0;
  return 1;
}

// Returns the data behind the block's first 92 bytes, or null for an index outside 0..3 or an
// absent block. The two words are written in either case.
void* zaGetSetBlock(ZSet* set, int block, uint32_t* wordA, uint32_t* wordB) {
  if (wordA) *wordA = set->wordA;
  if (wordB) *wordB = set->wordB;
  if (block < 0 || block > 3 || !set->blocks[block]) return nullptr;
  return At<uint8_t>(set, set->blocks[block]) + 92;
}

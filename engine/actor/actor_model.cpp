// Actor models: the ACTR load and free handlers, the image check and the
// model queries.
//
// The image is used exactly as stored: its links stay offsets from the
// image's start and are resolved on use, so "fixing up" a model writes only
// its package word and draw-class bits. Every offset is checked before the
// model is accepted, so nothing later can read outside the image.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/actor/actor_image.h"
#include "engine/actor/actor_internal.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"

namespace {

// Nesting the instance code walks recursively; far beyond any real skeleton.
constexpr int kMaxNodeDepth = 255;

// Checks a model image, prepares it in place, frees it and answers queries about it.
// zLoadActorResource reads the file, has zaCheckActorImage run a Checker over it, and only then
// lets zaPrepareActorImage write to it. The checks return null for success or a text naming the
// damage; they note byte ranges as they go, and the ranges are compared at the end. The walks and
// queries further down do no bounds tests of their own, so they rely on a model that has passed.
// zFreeActorResource releases what preparation created before it gives the memory back.
struct Checker {
  const uint8_t* image;
  uint32_t size;
  const ZActor* model;
  std::vector<uint8_t> seen;  // one flag per 4-byte word: a node starts there

  // Every record the engine writes at load or draw time (node records,
  // vertex colours, material words, morph blocks, shadow faces, the header)
  // and every record whose counts, offsets or indices the check vouches for.
  // A written record may overlap no other record (an identical one of the
  // same kind is the same record shared), or a write could undo the check.
  struct Region {
    uint64_t start, end;
    bool written;
    // Tells record types apart: two records with the same range count as one shared record only
    // when their kinds match too.
    int kind;
  };
  // Mutable because the const checks add to it through Note, and Overlaps sorts it.
  mutable std::vector<Region> regions;
  // Empty ranges are dropped, so an array with no records cannot cause a false overlap whatever
  // its offset is.
  void Note(uint64_t start, uint64_t bytes, bool written, int kind) const {
    if (bytes) regions.push_back({start, start + bytes, written, kind});
  }
  // Sorts the ranges by start and sweeps once, remembering how far written ranges and ranges of
  // both sorts reach. Read-only ranges 100-200 and 150-250 may overlap; if either one is written,
  // the second to start is refused.
  const char* Overlaps() const {
    std::sort(regions.begin(), regions.end(), [](const Region& a, const Region& b) {
      return a.start != b.start ? a.start < b.start : a.end != b.end ? a.end < b.end : a.kind < b.kind;
    });
    uint64_t writtenEnd = 0, anyEnd = 0;
    const Region* last = nullptr;
    for (const Region& r : regions) {
      // Sorting by start, end and kind puts identical records side by side, so comparing with the
      // last one kept is enough to find sharing.
      if (last && last->start == r.start && last->end == r.end && last->kind == r.kind) continue;
      // The first half catches a record starting inside a written one, the second a written record
      // starting inside an earlier one of either sort. Ranges that merely touch pass, because the
      // ends are exclusive.
      if (r.start < writtenEnd || (r.written && r.start < anyEnd)) return "records overlap";
      if (r.written) writtenEnd = std::max(writtenEnd, r.end);
      anyEnd = std::max(anyEnd, r.end);
      last = &r;
    }
    return nullptr;
  }

  // Offset 0 is refused, as it stands for an absent link. The sum is taken in 64 bits: 0xFFFFFFF0
  // plus 0x20 would wrap to 0x10 in 32 bits and pass.
  bool Fits(uint32_t offset, uint64_t bytes, uint32_t align) const {
    return offset && offset % align == 0 && uint64_t(offset) + bytes <= size;
  }
  // The terminating zero must lie before the image's end, so that a later string read stops inside
  // it.
  bool Text(uint64_t offset) const {
    return offset < size && std::memchr(image + offset, 0, size - offset) != nullptr;
  }

  // A track without keys or without a key offset is accepted as empty; otherwise its keys take 8
  // bytes each.
  const char* KeyTrack(const ZKeyTrack& t) const {
    if (t.keyCount && t.keys && !Fits(t.keys, uint64_t(t.keyCount) * 8, 2)) return "key track outside the image";
    return nullptr;
  }

  const char* Morph(uint32_t offset) const {
    if (!offset) return nullptr;
    if (!Fits(offset, sizeof(ZMorphData), 4)) return "morph block outside the image";
    Note(offset, sizeof(ZMorphData), true, 1);
    const auto* m = reinterpret_cast<const ZMorphData*>(image + offset);
    // Keys are looked at only when flag 2 is set, and take 12 bytes each. The sign is tested first
    // because a negative count would turn into a huge unsigned one.
    if ((m->flags & 2) && m->track.keys) {
      if (m->track.keyCount < 0) return "negative morph key count";
      if (m->track.keyCount && !Fits(m->track.keys, uint64_t(m->track.keyCount) * 12, 2))
        return "morph keys outside the image";
    }
    return nullptr;
  }

  // The stream holds no record count of its own: the count comes from the node's words at
  // `header`, the first for kind 0 and the second for other kinds. The records follow the stream's
  // header directly.
  const char* Stream(uint32_t offset, const ZActorNode* node, int header) const {
    if (!offset) return nullptr;
    if (!Fits(offset, sizeof(ZMeshStream), 4)) return "mesh stream outside the image";
    const auto* s = reinterpret_cast<const ZMeshStream*>(image + offset);
    if (s->elementCount > 24) return "mesh stream with more than 24 elements";
    Note(offset, sizeof(ZMeshStream), false, 2);
    // Each element needs four bytes inside the record, so one at offset 12 requires a record size
    // of at least 16.
    for (int e = 0; e < s->elementCount; ++e)
      if (uint32_t(s->elementOffset[e]) + 4 > s->recordSize) return "mesh stream element outside its record";
    const uint32_t count = zaTypeWord(node, uint32_t(header) + (s->kind ? 4 : 0));
    if (uint64_t(offset) + sizeof(ZMeshStream) + uint64_t(count) * s->recordSize > size)
      return "mesh stream records outside the image";
    return nullptr;
  }

  // Takes a 64-bit offset, unlike Fits, for places computed by adding to a stored offset, where
  // the sum itself may exceed 32 bits.
  bool FitsAt(uint64_t offset, uint64_t bytes, uint32_t align) const {
    return offset && offset % align == 0 && offset + bytes <= size;
  }
  template <typename T>
  const T* At(uint64_t offset) const {
    return reinterpret_cast<const T*>(image + offset);
  }
  // Vertex stride of the model's format, 0 for an index past the table.
  int32_t Stride() const {
    return model->vertexFormat < ZVERTEXFORMAT_COUNT ? zdGetVertexStride(zdVertexFormatFVF[model->vertexFormat]) : 0;
  }

  // Base shape's records of a morph block: inside the image and naming
  // vertices of the mesh.
  const char* MorphRecords(uint32_t block, uint32_t vertexLimit) const {
    if (!block) return nullptr;
    if (!Fits(block, sizeof(ZMorphData), 4)) return "morph block outside the image";
    // This word is the number of records in a shape, the same one the morph code loops over; the
    // records start 0x50 bytes after the block.
    const uint32_t count = At<ZMorphData>(block)->unused4;
    if (!count) return nullptr;
    if (!FitsAt(uint64_t(block) + 0x50, uint64_t(count) * sizeof(ZMorphRecord), 4))
      return "morph records outside the image";
    Note(uint64_t(block) + 0x50, uint64_t(count) * sizeof(ZMorphRecord), false, 3);
    const auto* r = At<ZMorphRecord>(uint64_t(block) + 0x50);
    // With a limit of 100, vertex 99 passes and 100 is refused. Callers without vertices pass 0,
    // so a single record is then enough to refuse the model.
    for (uint32_t i = 0; i < count; ++i)
      if (r[i].vertex >= vertexLimit) return "morph record of a vertex the mesh does not have";
    return nullptr;
  }

  // Materials, their runs (of `runSize` bytes) and the draw classes. The
  // run count of every material goes to `runCounts`.
  const char* Materials(uint32_t materials, uint32_t materialCount, uint32_t runs, uint32_t runSize,
                        const uint32_t* classCounts, const uint32_t* classFirstRun,
                        std::vector<uint32_t>* runCounts, uint64_t* totalRuns) const {
    *totalRuns = 0;
    // Cleared up front, so a block without materials leaves an empty list and the class test below
    // refuses any class that still claims some.
    runCounts->clear();
    if (materials && materialCount) {
      if (!Fits(materials, uint64_t(materialCount) * sizeof(ZActorMaterial), 4)) return "materials outside the image";
      Note(materials, uint64_t(materialCount) * sizeof(ZActorMaterial), true, 4);
      const auto* m = At<ZActorMaterial>(materials);
      for (uint32_t i = 0; i < materialCount; ++i) {
        runCounts->push_back(m[i].runCount);
        *totalRuns += m[i].runCount;
      }
      // The runs of all materials form one array, so its size is known only after the counts are
      // summed.
      if (*totalRuns && !Fits(runs, *totalRuns * runSize, 4)) return "primitive runs outside the image";
      Note(runs, *totalRuns * runSize, false, 5);
    }
    const uint64_t classed = uint64_t(classCounts[0]) + classCounts[1] + classCounts[2];
    if (classed > runCounts->size()) return "draw classes name more materials than there are";
    uint64_t firstMaterial = 0;
    // Classes take their materials one after another, while each has its own first run; class 0
    // starts at run 0. With class counts 2, 1, 0 and run counts 3, 1, 2, class 0 ends at run 4.
    // Class 1 starting at 4 ends at 6, the total, and passes; starting at 5 it would end at 7 and
    // be refused.
    for (int c = 0; c < 3; ++c) {
      uint64_t run = c ? classFirstRun[c - 1] : 0;
      for (uint32_t k = 0; k < classCounts[c]; ++k) run += (*runCounts)[size_t(firstMaterial + k)];
      if (classCounts[c] && run > *totalRuns) return "a draw class runs past the primitive runs";
      firstMaterial += classCounts[c];
    }
    return nullptr;
  }

  const char* Shadow(const ZActorMesh* m) const {
    if (!m->shadowFaceCount && !m->shadowEdgeCount) return nullptr;
    if (!Fits(m->shadowFaces, uint64_t(m->shadowFaceCount) * sizeof(ZShadowFace), 4) && m->shadowFaceCount)
      return "shadow faces outside the image";
    if (!Fits(m->shadowEdges, uint64_t(m->shadowEdgeCount) * sizeof(ZShadowEdge), 2) && m->shadowEdgeCount)
      return "shadow edges outside the image";
    Note(m->shadowFaces, uint64_t(m->shadowFaceCount) * sizeof(ZShadowFace), true, 6);
    Note(m->shadowEdges, uint64_t(m->shadowEdgeCount) * sizeof(ZShadowEdge), false, 7);
    // The highest vertex index named by a face or an edge decides how large the vertex array must
    // be: a top index of 9 requires 10 vertices of 12 bytes, or 120 bytes.
    uint32_t top = 0;
    const auto* f = At<ZShadowFace>(m->shadowFaces);
    for (uint32_t i = 0; i < m->shadowFaceCount; ++i) top = std::max<uint32_t>(top, f[i].vertex);
    const auto* e = At<ZShadowEdge>(m->shadowEdges);
    for (uint32_t i = 0; i < m->shadowEdgeCount; ++i) {
      if (e[i].face[0] >= m->shadowFaceCount || e[i].face[1] >= m->shadowFaceCount)
        return "shadow edge of a face the mesh does not have";
      top = std::max<uint32_t>(top, std::max(e[i].vertex[0], e[i].vertex[1]));
    }
    if (!Fits(m->shadowVertices, (uint64_t(top) + 1) * 12, 4)) return "shadow vertices outside the image";
    return nullptr;
  }

  const char* Mesh(const ZActorNode* n) const {
    const ZActorMesh* m = zaNodeMeshBlock(n);
    if (m->vertices) {
      const int32_t stride = Stride();
      // A format index past the table gives stride 0 and is refused here as well.
      if (stride < 28) return "mesh vertex format without a colour";
      if (!Fits(m->vertices, uint64_t(m->vertexCount) * uint32_t(stride), 4)) return "mesh vertices outside the image";
      // Meshes may share a vertex array only as a whole; two arrays that overlap in part are
      // refused later by Overlaps.
      Note(m->vertices, uint64_t(m->vertexCount) * uint32_t(stride), true, 8);
    }
    std::vector<uint32_t> runCounts;
    uint64_t total = 0;
    if (const char* e = Materials(m->materials, m->materialCount, m->runs, sizeof(ZPrimitiveRun), m->classMaterials,
                                  m->classFirstRun, &runCounts, &total))
      return e;
    if (const char* e = Shadow(m)) return e;
    return MorphRecords(n->morph, m->vertices ? m->vertexCount : 0);
  }

  const char* SoftSkin() const {
    const ZActorSoftSkin* s = zaSoftSkinBlock(model);
    const uint32_t n = s->vertexCount;
    if (s->vertices) {
      // The vertices are read as ZSkinnedVertex from here on, so the stride has to match that
      // struct exactly.
      if (Stride() != int32_t(sizeof(ZSkinnedVertex))) return "soft-skin vertex format is not the skinned one";
      if (!Fits(s->vertices, uint64_t(n) * sizeof(ZSkinnedVertex), 4)) return "soft-skin vertices outside the image";
      Note(s->vertices, uint64_t(n) * sizeof(ZSkinnedVertex), true, 8);
    }
    if (s->boneWeights > 3) return "more than three bone weights";
    std::vector<uint32_t> runCounts;
    uint64_t total = 0;
    if (const char* e = Materials(s->materials, s->materialCount, s->runs, sizeof(ZSkinRun), s->classMaterials,
                                  s->classFirstRun, &runCounts, &total))
      return e;
    // Every run's palette names bones the instances have, and every vertex
    // of a run names a slot of its run's palette.
    const auto* runs = At<ZSkinRun>(s->runs);
    const auto* v = At<ZSkinnedVertex>(s->vertices);
    // Weight counts 0 and 1 both use one bone slot, 2 and 3 use as many slots as they say. Slots
    // beyond that are not tested.
    const int used = s->boneWeights < 2 ? 1 : s->boneWeights;
    // Runs consume the vertices in order: runs of 30 and 20 vertices cover 0 to 29 and 30 to 49.
    // This counter is the first vertex of the current run.
    uint64_t vertex = 0;
    for (uint64_t r = 0; r < total; ++r) {
      const ZSkinRun& run = runs[r];
      if (run.boneCount > 16) return "skin run with more than 16 bones";
      for (int k = 0; k < run.boneCount; ++k)
        if (run.bones[k] >= model->boneCount) return "skin run names a bone beyond the bone count";
      // Without stored vertices the palettes are still checked, but there is nothing to match
      // against them.
      if (!s->vertices) continue;
      if (vertex + run.vertexCount > n) return "skin runs use more vertices than there are";
      for (uint32_t i = 0; i < run.vertexCount; ++i)
        for (int k = 0; k < used; ++k)
          if (v[vertex + i].bones[k] / 3 >= run.boneCount) return "skinned vertex outside its run's palette";
      vertex += run.vertexCount;
    }
    return MorphRecords(s->morph, s->vertices ? n : 0);
  }

  // Tests everything hanging off one node except its children, which Ring follows. The caller must
  // have shown that the node record itself fits.
  const char* Node(uint32_t offset) {
    const auto* n = reinterpret_cast<const ZActorNode*>(image + offset);
    if (const char* e = KeyTrack(n->position)) return e;
    if (const char* e = KeyTrack(n->scale)) return e;
    const ZOrientationTrack& o = n->orientation;
    if (o.keyCount < 0) return "negative orientation key count";
    if (o.keyCount && o.keys && !Fits(o.keys, uint64_t(o.keyCount) * 10, 2))
      return "orientation keys outside the image";
    // A count of zero or less means no events, and the table offset is then ignored.
    if (n->eventCount > 0) {
      if (!Fits(n->events, uint64_t(n->eventCount) * sizeof(ZAnimEvent), 4)) return "event table outside the image";
      Note(n->events, uint64_t(n->eventCount) * sizeof(ZAnimEvent), false, 9);
      const auto* ev = reinterpret_cast<const ZAnimEvent*>(image + n->events);
      for (int32_t i = 0; i < n->eventCount; ++i)
        if (!Text(uint64_t(model->stringArea) + ev[i].name) || !Text(uint64_t(model->stringArea) + ev[i].argument))
          return "event text outside the image";
    }
    if (n->type == ZNODETYPE_BONE && zaBoneIndex(n) >= model->boneCount) return "bone index beyond the bone count";
    if (n->type == ZNODETYPE_MESH)
      if (const char* e = Mesh(n)) return e;
    // A negative result means the node has no stream header; otherwise four stream offsets start
    // 0x10 bytes into it, and zero ones are skipped.
    const int h = zaStreamHeader(n);
    if (h >= 0)
      for (int s = 0; s < 4; ++s)
        if (const char* e = Stream(zaTypeWord(n, uint32_t(h) + 0x10 + 4 * s), n, h)) return e;
    return Morph(n->morph);
  }

  // One ring and, recursively, the rings below it.
  const char* Ring(uint32_t first, int depth, uint32_t* count) {
    if (depth > kMaxNodeDepth) return "node tree too deep";
    uint32_t offset = first;
    do {
      // This test comes before the flag lookup, as it keeps the index within `seen`. It also ends
      // a ring whose sibling link is 0.
      if (!Fits(offset, sizeof(ZActorNode), 4)) return "node outside the image";
      // A node may be reached only once in the whole tree. A ring A, B, C that leads back to B
      // instead of A is refused here, as is a child shared by two parents. This also guarantees
      // that the loop and the recursion end.
      if (seen[offset / 4]) return "node ring does not close";
      seen[offset / 4] = 1;
      Note(offset, sizeof(ZActorNode), true, 10);
      ++*count;
      if (const char* e = Node(offset)) return e;
      const auto* n = reinterpret_cast<const ZActorNode*>(image + offset);
      if (n->firstChild)
        if (const char* e = Ring(n->firstChild, depth + 1, count)) return e;
      offset = n->nextSibling;
    } while (offset != first);
    return nullptr;
  }
};

// Visits a node before its children, and those before its next sibling. It has no guard against
// bad links, so it ends only because Ring has proved that each ring closes.
template <typename F>
void ForEachModelNode(ZActor* model, uint32_t first, F&& visit) {
  if (!first) return;
  uint32_t offset = first;
  do {
    auto* n = const_cast<ZActorNode*>(zaNodeAt(model, offset));
    visit(n);
    ForEachModelNode(model, n->firstChild, visit);
    offset = n->nextSibling;
  } while (offset != first);
}

void DumpRing(const ZActor* model, const ZActorNode* first) {
  if (!first) return;
  const ZActorNode* n = first;
  do {
    const int count = n->eventCount > 0 ? n->eventCount : 0;
    zkPrintf("Node 0x%08x has %d anim events\n", n->nameCRC, count);
    const ZAnimEvent* ev = zaNodeEvents(model, n);
    // Frames are stored with 10 fractional bits, so both the raw value and the whole frame are
    // printed: 5120 is frame 5.
    for (int i = 0; i < count; ++i)
      zkPrintf("  #% 3d : frame % 6d (% 4d), event '%s', arg '%s'\n", i, ev[i].frame, ev[i].frame >> 10,
               zaEventText(model, ev[i].name), zaEventText(model, ev[i].argument));
    DumpRing(model, zaFirstChild(model, n));
    n = zaNextSibling(model, n);
  } while (n != first);
}

}  // namespace

// Returns null for an acceptable image, otherwise a text saying what is wrong. The size test has
// to come first, since everything after it reads the header.
const char* zaCheckActorImage(const void* data, uint32_t size) {
  if (!data || size < sizeof(ZActor)) return "shorter than its header";
  Checker c{static_cast<const uint8_t*>(data), size, static_cast<const ZActor*>(data), {}, {}};
  const ZActor* m = c.model;
  if (m->segmentCount && !c.Fits(m->segmentTable, uint64_t(m->segmentCount) * sizeof(ZAnimSegment), 4))
    return "segment table outside the image";
  const auto* seg = reinterpret_cast<const ZAnimSegment*>(c.image + m->segmentTable);
  for (uint32_t i = 0; i < m->segmentCount; ++i)
    if (seg[i].end < seg[i].start) return "segment ends before it starts";
  if (m->stringArea >= size) return "string area outside the image";
  if (m->segmentExtra >= size) return "segment extra data outside the image";
  if (const char* e = c.Morph(m->morph)) return e;
  if (m->flags & ZACTORFLAG_SOFTSKIN)
    if (const char* e = c.SoftSkin()) return e;
  // The header is written during preparation, so it takes part in the overlap test like other
  // written records.
  c.Note(0, sizeof(ZActor), true, 11);
  if (m->rootNode) {
    // One flag per possible 4-byte node start; the extra one covers a size that is not a multiple
    // of four.
    c.seen.assign(size / 4 + 1, 0);
    uint32_t count = 0;
    if (const char* e = c.Ring(m->rootNode, 0, &count)) return e;
  }
  // Runs last because it needs the ranges noted by all the checks above.
  return c.Overlaps();
}

ZResource* zLoadActorResource(ZPackage* package, uint32_t nameCRC) {
  int size = 0;
  void* image = zkLoadFile(package, nameCRC, nullptr, &size, nullptr, 0);
  if (!image) return nullptr;
  // The image of a resident package is not freed here or in zFreeActorResource; other images
  // belong to the heap.
  const bool resident = package && (package->id & ZPACKAGE_RESIDENT);
  // A size of zero or below is passed as 0 and so fails the header test instead of becoming a huge
  // unsigned number.
  if (const char* damage = zaCheckActorImage(image, size > 0 ? uint32_t(size) : 0)) {
    zkPrintf("zLoadActorResource: *** ERROR *** actor model 0x%08x is damaged (%s)\n", nameCRC, damage);
    if (!resident) zkHeapFree(image);
    return nullptr;
  }
  auto* model = static_cast<ZActor*>(image);
  zaPrepareActorImage(model, uint32_t(size), package ? package->id : 0);
  return &model->resource;
}

// Expects an image that has passed zaCheckActorImage. The stored draw-class bits are cleared
// before the meshes and the soft skin are set up, so values from the file do not carry over.
void zaPrepareActorImage(ZActor* model, uint32_t size, uint32_t packageId) {
  model->resource.packageId = packageId;
  model->flags &= ~ZACTORFLAG_DRAWCLASSES;
  ForEachModelNode(model, model->rootNode, [&](ZActorNode* n) {
    if (n->type == ZNODETYPE_MESH) zFixupMesh(model, n, size);
  });
  if (model->flags & ZACTORFLAG_SOFTSKIN) zFixupSoftSkin(model, size);
}

// Vertex buffers go first, because the nodes that lead to them lie in the image being freed. The
// package word set at load decides whether the image itself is released.
void zFreeActorResource(ZResource* resource) {
  if (!resource) return;
  auto* model = reinterpret_cast<ZActor*>(resource);
  ForEachModelNode(model, model->rootNode, [&](ZActorNode* n) {
    if (n->type == ZNODETYPE_MESH) zFreeMeshVertexBuffer(n);
  });
  if (model->flags & ZACTORFLAG_SOFTSKIN) zFreeSoftSkin(model);
  if (!(model->resource.packageId & ZRESOURCE_RESIDENT)) zkHeapFree(model);
}

const ZActorNode* zaGetRootNode(const ZActor* model) { return model ? zaNodeAt(model, model->rootNode) : nullptr; }

// Searches in table order, so the first of several segments with the same CRC wins; null if the
// model, the table or the name is missing.
const ZAnimSegment* zaFindModelAnimSegment(const ZActor* model, uint32_t nameCRC) {
  if (!model) return nullptr;
  const ZAnimSegment* s = zaSegments(model);
  for (uint32_t i = 0; s && i < model->segmentCount; ++i)
    if (s[i].nameCRC == nameCRC) return &s[i];
  return nullptr;
}

const ZAnimSegment* zaFindModelAnimSegmentByName(const ZActor* model, const char* name) {
  return zaFindModelAnimSegment(model, zkStringCRC(name));
}

// A soft-skinned model reports only its skin's vertices; its mesh nodes are not added. The model
// must not be null.
int zaGetActorVertexCount(const ZActor* model) {
  if (model->flags & ZACTORFLAG_SOFTSKIN) return model->softSkinVertexCount;
  int total = 0;
  ForEachModelNode(const_cast<ZActor*>(model), model->rootNode, [&](ZActorNode* n) {
    if (n->type == ZNODETYPE_MESH) total += int(zaTypeWord(n, 0x070));
  });
  return total;
}

// Returns the records just behind the stream's header, still inside the image, so the caller must
// not free them. The counts are filled in even when the requested stream is absent, but left
// untouched when the node has no stream header.
void* zaGetNodeMeshStream(const ZActor* model, const ZActorNode* node, int stream, uint32_t* vertexCount,
                          uint32_t* triangleCount) {
  const int h = zaStreamHeader(node);
  if (h < 0) return nullptr;
  if (vertexCount) *vertexCount = zaTypeWord(node, uint32_t(h));
  if (triangleCount) *triangleCount = zaTypeWord(node, uint32_t(h) + 4);
  const ZMeshStream* s = zaNodeStream(model, node, stream);
  return s ? const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(s) + sizeof(ZMeshStream)) : nullptr;
}

void zaDumpAnimEvents(const ZActor* model) {
  if (model) DumpRing(model, zaGetRootNode(model));
}

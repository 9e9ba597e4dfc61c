// Actor models: the ACTR load and free handlers, the image check and the
// model queries.
//
// The image is used exactly as stored: its links stay offsets from the
// image's start and are resolved on use, so "fixing up" a model writes only
// its package word and draw-class bits. Every offset is checked before the
// model is accepted, so nothing later can read outside the image.
#include <cstring>
#include <vector>

#include "engine/actor/actor_image.h"
#include "engine/actor/actor_internal.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"

namespace {

// Nesting the instance code walks recursively; far beyond any real skeleton.
constexpr int kMaxNodeDepth = 255;

struct Checker {
  const uint8_t* image;
  uint32_t size;
  const ZActor* model;
  std::vector<uint8_t> seen;  // one flag per 4-byte word: a node starts there

  bool Fits(uint32_t offset, uint64_t bytes, uint32_t align) const {
    return offset && offset % align == 0 && uint64_t(offset) + bytes <= size;
  }
  bool Text(uint64_t offset) const {
    return offset < size && std::memchr(image + offset, 0, size - offset) != nullptr;
  }

  const char* KeyTrack(const ZKeyTrack& t) const {
    if (t.keyCount && t.keys && !Fits(t.keys, uint64_t(t.keyCount) * 8, 2)) return "key track outside the image";
    return nullptr;
  }

  const char* Morph(uint32_t offset) const {
    if (!offset) return nullptr;
    if (!Fits(offset, sizeof(ZMorphData), 4)) return "morph block outside the image";
    const auto* m = reinterpret_cast<const ZMorphData*>(image + offset);
    if ((m->flags & 2) && m->track.keys) {
      if (m->track.keyCount < 0) return "negative morph key count";
      if (m->track.keyCount && !Fits(m->track.keys, uint64_t(m->track.keyCount) * 12, 2))
        return "morph keys outside the image";
    }
    return nullptr;
  }

  const char* Stream(uint32_t offset, const ZActorNode* node, int header) const {
    if (!offset) return nullptr;
    if (!Fits(offset, sizeof(ZMeshStream), 4)) return "mesh stream outside the image";
    const auto* s = reinterpret_cast<const ZMeshStream*>(image + offset);
    if (s->elementCount > 24) return "mesh stream with more than 24 elements";
    for (int e = 0; e < s->elementCount; ++e)
      if (uint32_t(s->elementOffset[e]) + 4 > s->recordSize) return "mesh stream element outside its record";
    const uint32_t count = zaTypeWord(node, uint32_t(header) + (s->kind ? 4 : 0));
    if (uint64_t(offset) + sizeof(ZMeshStream) + uint64_t(count) * s->recordSize > size)
      return "mesh stream records outside the image";
    return nullptr;
  }

  const char* Node(uint32_t offset) {
    const auto* n = reinterpret_cast<const ZActorNode*>(image + offset);
    if (const char* e = KeyTrack(n->position)) return e;
    if (const char* e = KeyTrack(n->scale)) return e;
    const ZOrientationTrack& o = n->orientation;
    if (o.keyCount < 0) return "negative orientation key count";
    if (o.keyCount && o.keys && !Fits(o.keys, uint64_t(o.keyCount) * 10, 2))
      return "orientation keys outside the image";
    if (n->eventCount > 0) {
      if (!Fits(n->events, uint64_t(n->eventCount) * sizeof(ZAnimEvent), 4)) return "event table outside the image";
      const auto* ev = reinterpret_cast<const ZAnimEvent*>(image + n->events);
      for (int32_t i = 0; i < n->eventCount; ++i)
        if (!Text(uint64_t(model->stringArea) + ev[i].name) || !Text(uint64_t(model->stringArea) + ev[i].argument))
          return "event text outside the image";
    }
    if (n->type == ZNODETYPE_BONE && zaBoneIndex(n) >= model->boneCount) return "bone index beyond the bone count";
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
      if (!Fits(offset, sizeof(ZActorNode), 4)) return "node outside the image";
      if (seen[offset / 4]) return "node ring does not close";
      seen[offset / 4] = 1;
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
    for (int i = 0; i < count; ++i)
      zkPrintf("  #% 3d : frame % 6d (% 4d), event '%s', arg '%s'\n", i, ev[i].frame, ev[i].frame >> 10,
               zaEventText(model, ev[i].name), zaEventText(model, ev[i].argument));
    DumpRing(model, zaFirstChild(model, n));
    n = zaNextSibling(model, n);
  } while (n != first);
}

}  // namespace

const char* zaCheckActorImage(const void* data, uint32_t size) {
  if (!data || size < sizeof(ZActor)) return "shorter than its header";
  Checker c{static_cast<const uint8_t*>(data), size, static_cast<const ZActor*>(data), {}};
  const ZActor* m = c.model;
  if (m->segmentCount && !c.Fits(m->segmentTable, uint64_t(m->segmentCount) * sizeof(ZAnimSegment), 4))
    return "segment table outside the image";
  const auto* seg = reinterpret_cast<const ZAnimSegment*>(c.image + m->segmentTable);
  for (uint32_t i = 0; i < m->segmentCount; ++i)
    if (seg[i].end < seg[i].start) return "segment ends before it starts";
  if (m->stringArea >= size) return "string area outside the image";
  if (m->segmentExtra >= size) return "segment extra data outside the image";
  if (const char* e = c.Morph(m->morph)) return e;
  if (!m->rootNode) return nullptr;
  c.seen.assign(size / 4 + 1, 0);
  uint32_t count = 0;
  return c.Ring(m->rootNode, 0, &count);
}

ZResource* zLoadActorResource(ZPackage* package, uint32_t nameCRC) {
  int size = 0;
  void* image = zkLoadFile(package, nameCRC, nullptr, &size, nullptr, 0);
  if (!image) return nullptr;
  const bool resident = package && (package->id & ZPACKAGE_RESIDENT);
  if (const char* damage = zaCheckActorImage(image, size > 0 ? uint32_t(size) : 0)) {
    zkPrintf("zLoadActorResource: *** ERROR *** actor model 0x%08x is damaged (%s)\n", nameCRC, damage);
    if (!resident) zkHeapFree(image);
    return nullptr;
  }
  auto* model = static_cast<ZActor*>(image);
  model->resource.packageId = package ? package->id : 0;
  model->flags &= ~ZACTORFLAG_DRAWCLASSES;
  ForEachModelNode(model, model->rootNode, [&](ZActorNode* n) {
    if (n->type == ZNODETYPE_MESH) zFixupMesh(model, n);
  });
  if (model->flags & ZACTORFLAG_SOFTSKIN) zFixupSoftSkin(model);
  return &model->resource;
}

void zFreeActorResource(ZResource* resource) {
  if (!resource) return;
  auto* model = reinterpret_cast<ZActor*>(resource);
  ForEachModelNode(model, model->rootNode, [&](ZActorNode* n) {
    if (n->type == ZNODETYPE_MESH) zReleaseMesh(model, n);
  });
  if (model->flags & ZACTORFLAG_SOFTSKIN) zReleaseSoftSkin(model);
  if (!(model->resource.packageId & ZRESOURCE_RESIDENT)) zkHeapFree(model);
}

const ZActorNode* zaGetRootNode(const ZActor* model) { return model ? zaNodeAt(model, model->rootNode) : nullptr; }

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

int zaGetActorVertexCount(const ZActor* model) {
  if (model->flags & ZACTORFLAG_SOFTSKIN) return model->softSkinVertexCount;
  int total = 0;
  ForEachModelNode(const_cast<ZActor*>(model), model->rootNode, [&](ZActorNode* n) {
    if (n->type == ZNODETYPE_MESH) total += int(zaTypeWord(n, 0x070));
  });
  return total;
}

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

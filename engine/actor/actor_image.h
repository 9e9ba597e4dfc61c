// Typed accessors of a model image: every link is a 32-bit offset from the
// image's start. The loader has checked every offset it accepts, so these
// only resolve.
#pragma once

#include <cstring>

#include "engine/actor/zactor.h"

template <typename T>
inline T* zaImageAt(const ZActor* model, uint32_t offset) {
  return offset ? reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(model) + offset) : nullptr;
}

inline const ZActorNode* zaNodeAt(const ZActor* model, uint32_t offset) {
  return zaImageAt<const ZActorNode>(model, offset);
}
inline const ZActorNode* zaNextSibling(const ZActor* model, const ZActorNode* node) {
  return zaNodeAt(model, node->nextSibling);
}
inline const ZActorNode* zaFirstChild(const ZActor* model, const ZActorNode* node) {
  return zaNodeAt(model, node->firstChild);
}
inline const ZAnimSegment* zaSegments(const ZActor* model) {
  return zaImageAt<const ZAnimSegment>(model, model->segmentTable);
}
inline const ZAnimEvent* zaNodeEvents(const ZActor* model, const ZActorNode* node) {
  return node->eventCount > 0 ? zaImageAt<const ZAnimEvent>(model, node->events) : nullptr;
}
// Event texts are offsets from the string area (the image start when there is none).
inline const char* zaEventText(const ZActor* model, uint32_t offset) {
  return reinterpret_cast<const char*>(model) + model->stringArea + offset;
}
inline const ZMorphData* zaNodeMorph(const ZActor* model, const ZActorNode* node) {
  return zaImageAt<const ZMorphData>(model, node->morph);
}
// The morph-weight track of a node's block, null without flag bit 1.
inline const ZMorphTrack* zaNodeMorphTrack(const ZActor* model, const ZActorNode* node) {
  const ZMorphData* m = zaNodeMorph(model, node);
  return m && (m->flags & 2) ? &m->track : nullptr;
}

// Fields of the node-type block.
inline uint32_t zaTypeWord(const ZActorNode* node, uint32_t nodeOffset) {
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(node) + nodeOffset, 4);
  return v;
}
inline const ZMatrix* zaBoneInverseBind(const ZActorNode* node) {
  return reinterpret_cast<const ZMatrix*>(node->typeBlock);
}
inline uint32_t zaBoneIndex(const ZActorNode* node) { return zaTypeWord(node, 0x0B0); }
// Stream header of a mesh node: vertex count, triangle count and four stream
// offsets, at 0x0E0 for type 2 and 0x080 for type 4; -1 for other types.
inline int zaStreamHeader(const ZActorNode* node) {
  return node->type == ZNODETYPE_MESH ? 0x0E0 : node->type == ZNODETYPE_MESH2 ? 0x080 : -1;
}
inline const ZMeshStream* zaNodeStream(const ZActor* model, const ZActorNode* node, int stream) {
  const int h = zaStreamHeader(node);
  if (h < 0 || stream < 0 || stream > 3) return nullptr;
  return zaImageAt<const ZMeshStream>(model, zaTypeWord(node, uint32_t(h) + 0x10 + 4 * stream));
}

// Load-time preparation of mesh nodes and the soft skin (the image has been
// checked; `size` is its length) and their release at unload.
void zFixupMesh(ZActor* model, ZActorNode* node, uint32_t size);
void zFixupSoftSkin(ZActor* model, uint32_t size);
// What the load does after the check: the package word, the draw classes
// cleared, then the mesh and soft-skin preparation.
void zaPrepareActorImage(ZActor* model, uint32_t size, uint32_t packageId);

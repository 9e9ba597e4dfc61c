// Copies of mesh vertex and triangle streams, transformed into model or world
// space, for collision and effects.
#include <cstring>

#include "engine/actor/actor_internal.h"
#include "engine/kernel/zkernel.h"

namespace {

// Gathers the mesh streams of an instance, or of one node's subtree, into a single buffer.
// zaGetActorTriangles makes two passes with the same Walker filter: the first adds up vertices and
// triangles, from which the buffer is sized, and the second has CopyRecord transform and write
// each record. Both passes must visit the same nodes in the same order, or the sizes and the
// rebased triangle indices would no longer fit the copied data. The layout and record size of the
// output come from the stream of the last mesh counted.
struct Walker {
  ZActorInstance* inst;
  int stream;
  unsigned flags;
  uint32_t vertices = 0, triangles = 0;
  const ZMeshStream* lastStream = nullptr;
  bool counted = false;

  bool Passes(const ZNodeInstance* n) const {
    // Without 0x4 every node passes. With 0x4 alone hidden nodes are dropped, and with 0x4 and 0x8
    // together only hidden ones are kept.
    if (!(flags & 0x4)) return true;
    const bool hidden = (n->flags & ZNODEFLAG_VISIBILITY) == ZNODEFLAG_VISIBILITY;
    return (flags & 0x8) ? hidden : !hidden;
  }
  bool IsMesh(const ZNodeInstance* n) const {
    return n->modelNode->type == ZNODETYPE_MESH || n->modelNode->type == ZNODETYPE_MESH2;
  }
  const ZMeshStream* Stream(const ZNodeInstance* n) const { return zaNodeStream(inst->model, n->modelNode, stream); }
};

// Children form a closed ring, so the loop ends on coming back to the first. The callback does its
// own filtering, so a rejected node's children are still visited.
template <typename F>
void Subtree(ZNodeInstance* node, F& f) {
  f(node);
  if (ZNodeInstance* first = node->firstChild) {
    ZNodeInstance* c = first;
    do {
      Subtree(c, f);
      c = c->next;
    } while (c != first);
  }
}

// A given node is walked with its descendants but not its siblings; null walks the whole ring of
// root nodes.
template <typename F>
void Walk(ZActorInstance* inst, ZNodeInstance* node, F& f) {
  if (node) {
    Subtree(node, f);
    return;
  }
  if (!inst->nodes) return;
  ZNodeInstance* n = inst->nodes;
  do {
    Subtree(n, f);
    n = n->next;
  } while (n != inst->nodes);
}

float ReadF(const uint8_t* record, unsigned offset, unsigned size) {
  float v = 0;
  // A component that would run past the record reads as 0: in a 24-byte record offset 20 is read,
  // 21 is not. The memcpy allows offsets that are not aligned.
  if (offset + 4 <= size) std::memcpy(&v, record + offset, 4);
  return v;
}

void WriteF(uint8_t* record, unsigned offset, unsigned size, float v) {
  if (offset + 4 <= size) std::memcpy(record + offset, &v, 4);
}

// Reads a vector whose components lie at three byte offsets of a record.
ZVector Gather(const uint8_t* record, const uint8_t* offsets, unsigned size, float w) {
  return {ReadF(record, offsets[0], size), ReadF(record, offsets[1], size), ReadF(record, offsets[2], size), w};
}

// Writes just the elements that the stream's table names and that fit both records. Other output
// bytes keep what the buffer held, which is why the caller can ask for clearing with 0x2.
void CopyRecord(const ZMeshStream* s, const uint8_t* in, unsigned inSize, uint8_t* out, unsigned outSize,
                const ZMatrix& m, uint32_t vertexBase) {
  ZVector point[3], normal[3], face{};
  if (!s->kind) {
    point[0] = Gather(in, s->position, inSize, 1);
    normal[0] = Gather(in, s->normal, inSize, 0);
    zMatrixTransformVector4InPlace(&m, &point[0]);
    zMatrixRotateVectorInPlace(&m, &normal[0]);
  } else {
    face = Gather(in, s->faceNormal, inSize, 0);
    zMatrixRotateVectorInPlace(&m, &face);
    for (int c = 0; c < 3; ++c) {
      point[c] = Gather(in, s->cornerPosition + 3 * c, inSize, 1);
      normal[c] = Gather(in, s->cornerNormal + 3 * c, inSize, 0);
      zMatrixTransformVector4InPlace(&m, &point[c]);
      zMatrixRotateVectorInPlace(&m, &normal[c]);
    }
  }
  auto comp = [](const ZVector& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; };
  for (int e = 0; e < s->elementCount; ++e) {
    const unsigned kind = s->elementKind[e], at = s->elementOffset[e];
    if (at + 4 > outSize || at + 4 > inSize) continue;
    if (!s->kind) {
      if (kind >= 1 && kind <= 3) WriteF(out, at, outSize, comp(point[0], int(kind - 1)));
      else if (kind >= 4 && kind <= 6) WriteF(out, at, outSize, comp(normal[0], int(kind - 4)));
      continue;
    }
    if (kind >= 7 && kind <= 9) {
      uint16_t index;
      std::memcpy(&index, in + at, 2);
      // Indices count from the node's own first vertex. After 100 vertices of earlier nodes, index
      // 5 becomes 105.
      index = uint16_t(index + vertexBase);
      std::memcpy(out + at, &index, 2);
    } else if (kind >= 10 && kind <= 12) {
      WriteF(out, at, outSize, comp(face, int(kind - 10)));
    } else if (kind >= 13 && kind <= 21) {
      // Kind 17 gives 4 / 3 = 1 and 4 % 3 = 1, the y of the second corner.
      WriteF(out, at, outSize, comp(point[(kind - 13) / 3], int((kind - 13) % 3)));
    } else if (kind >= 22 && kind <= 30) {
      WriteF(out, at, outSize, comp(normal[(kind - 22) / 3], int((kind - 22) % 3)));
    } else if (kind >= 31 && kind <= 37) {
      std::memcpy(out + at, in + at, 4);
    }
  }
}

}  // namespace

// A null buffer is replaced by a heap block that is returned to the caller; a buffer passed in
// must hold byteSize bytes. Calling first with 0x1 fills in the counts and size and copies
// nothing.
void* zaGetActorTriangles(ZActorInstance* inst, ZNodeInstance* node, int stream, uint32_t* vertexCount,
                          uint32_t* triangleCount, uint32_t* byteSize, void* buffer, unsigned flags) {
  Walker w{inst, stream, flags};
  auto count = [&](ZNodeInstance* n) {
    if (!w.Passes(n) || !w.IsMesh(n)) return;
    const ZMeshStream* s = w.Stream(n);
    w.lastStream = s;
    if (!s) return;
    const int h = zaStreamHeader(n->modelNode);
    w.vertices += zaTypeWord(n->modelNode, uint32_t(h));
    w.triangles += zaTypeWord(n->modelNode, uint32_t(h) + 4);
    w.counted = true;
  };
  Walk(inst, node, count);
  const ZMeshStream* last = w.lastStream;
  // Multiplied in 64 bits so that the product cannot wrap before the limit is tested; a size above
  // 0x7FFFFFFF is reported as 0 and nothing is copied.
  const uint64_t bytes = last ? uint64_t(last->kind ? w.triangles : w.vertices) * last->recordSize : 0;
  const uint32_t size = bytes > 0x7FFFFFFF ? 0 : uint32_t(bytes);
  if (vertexCount) *vertexCount = w.vertices;
  if (triangleCount) *triangleCount = w.triangles;
  if (byteSize) *byteSize = size;
  if ((flags & 0x1) || !w.counted || !last || !size) return nullptr;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (!out) out = static_cast<uint8_t*>(zkHeapAlloc(size, "triangles", __LINE__, ZACTOR_HEAPFLAGS));
  if (!out) return nullptr;
  if (flags & 0x2) std::memset(out, 0, size);

  const unsigned outStride = last->recordSize;
  uint32_t written = 0;  // bytes
  uint32_t vertexBase = 0;
  auto copy = [&](ZNodeInstance* n) {
    if (!w.Passes(n) || !w.IsMesh(n)) return;
    const ZMeshStream* s = w.Stream(n);
    if (!s) return;
    const int h = zaStreamHeader(n->modelNode);
    const uint32_t nodeVertices = zaTypeWord(n->modelNode, uint32_t(h));
    const uint32_t records = zaTypeWord(n->modelNode, uint32_t(h) + (s->kind ? 4 : 0));
    ZMatrix m;
    // If both flags are set, 0x10000 wins. With neither, the records are transformed by the node's
    // matrix alone.
    if (flags & 0x10000) zaMatrixThen(&m, &n->matrix, &inst->world);
    else if (flags & 0x20000) zaMatrixIdentity(&m);
    else m = n->matrix;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(s) + sizeof(ZMeshStream);
    // Streams of one model share a layout; a node whose records are laid out
    // otherwise still never writes past the buffer.
    for (uint32_t r = 0; r < records && written + outStride <= size; ++r) {
      CopyRecord(s, in + size_t(r) * s->recordSize, s->recordSize, out + written, outStride, m, vertexBase);
      written += outStride;
    }
    // Advanced for triangle streams too, so that their indices match a vertex stream fetched by
    // another call with the same node and filter.
    vertexBase += nodeVertices;
  };
  Walk(inst, node, copy);
  return out;
}

// Morph targets: a mesh's (or the soft skin's) vertices become the base
// shape plus the weighted deltas of up to six targets, written into the
// shared vertex buffer in place.
#include <cstring>

#include "engine/actor/actor_internal.h"
#include "engine/actor/actor_mesh_internal.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"

namespace {

constexpr int kMaxPairs = 8;

struct Pairs {
  int count;
  uint8_t targets[kMaxPairs];
  float weights[kMaxPairs];
};

// Target 0 is the base shape and weighs nothing; trailing zero weights are
// dropped unless every weight is zero.
Pairs Kept(int count, const uint8_t* targets, const float* weights) {
  Pairs p{};
  p.count = count < 0 ? 0 : count > kMaxPairs ? kMaxPairs : count;
  int last = -1;
  for (int i = 0; i < p.count; ++i) {
    p.targets[i] = targets[i];
    p.weights[i] = targets[i] ? weights[i] : 0.0f;
    if (p.weights[i] != 0.0f) last = i;
  }
  if (last >= 0) p.count = last + 1;
  return p;
}

// Writes base + sum of weight x delta into the buffer's vertices; positions
// at byte 0 and normals at `normalAt` of each `stride`-byte vertex.
void Apply(const ZActor* model, uint32_t block, ZVertexBuffer* buffer, int32_t normalAt, const Pairs& p,
           bool normals) {
  if (!buffer) return;
  auto* v = static_cast<uint8_t*>(zdVertexBufferLock(buffer, 0));
  if (!v) return;
  const ZMorphData* m = zaImageAt<const ZMorphData>(model, block);
  if (m) {
    const uint32_t count = m->unused4;
    uint32_t shapes;
    std::memcpy(&shapes, m->unused12, 4);
    const auto* base = reinterpret_cast<const ZMorphRecord*>(reinterpret_cast<const uint8_t*>(m) + 0x50);
    const int32_t stride = buffer->stride;
    for (uint32_t i = 0; i < count; ++i) {
      const ZMorphRecord& b = base[i];
      if (b.vertex >= uint32_t(buffer->count)) continue;
      float pos[3] = {b.position[0], b.position[1], b.position[2]};
      ZVector n = {b.normal[0], b.normal[1], b.normal[2], 0};
      for (int k = 0; k < p.count; ++k) {
        // A target past the image's end contributes nothing.
        if (p.targets[k] >= shapes) continue;
        const ZMorphRecord& t = base[size_t(p.targets[k]) * count + i];
        const float w = p.weights[k];
        for (int c = 0; c < 3; ++c) pos[c] += w * t.position[c];
        n.x += w * t.normal[0], n.y += w * t.normal[1], n.z += w * t.normal[2];
      }
      uint8_t* out = v + size_t(b.vertex) * size_t(stride);
      std::memcpy(out, pos, 12);
      if (normals) {
        ZVector unit;
        zVectorNormalise(&unit, &n);
        std::memcpy(out + normalAt, &unit.x, 12);
      }
    }
  }
  zdVertexBufferUnlock(buffer);
}

void ApplyMorphTargets(ZActorInstance* instance, ZNodeInstance* node, const Pairs& p, unsigned flags) {
  const ZActor* model = instance->model;
  const ZActorNode* mn = node->modelNode;
  if (mn->type == ZNODETYPE_MESH) {
    const ZActorMesh* mesh = zaNodeMeshBlock(mn);
    Apply(model, mn->morph, static_cast<ZVertexBuffer*>(zkHeapFromRef(mesh->vertices)), 12, p, flags & 2);
  }
  if ((flags & 1) && node->firstChild) {
    ZNodeInstance* c = node->firstChild;
    do {
      ApplyMorphTargets(instance, c, p, flags);
      c = c->next;
    } while (c != node->firstChild);
  }
}

}  // namespace

void zaUpdateNodeMorph(ZActorInstance* instance, ZNodeInstance* node, int count, const uint8_t* targets,
                       const float* weights, unsigned flags) {
  const Pairs p = Kept(count, targets, weights);
  ZActor* model = instance->model;
  if (model->flags & ZACTORFLAG_SOFTSKIN) {
    ZActorSoftSkin* s = zaSoftSkinBlock(model);
    Apply(model, s->morph, static_cast<ZVertexBuffer*>(zkHeapFromRef(s->vertexBuffer)), 28, p, flags & 2);
    return;
  }
  if (node) {
    ApplyMorphTargets(instance, node, p, flags);
    return;
  }
  ZNodeInstance* n = instance->nodes;
  if (!n) return;
  do {
    ApplyMorphTargets(instance, n, p, flags);
    n = n->next;
  } while (n != instance->nodes);
}

void zaApplyNodeMorph(ZActorInstance* instance, ZNodeInstance* node, int target0, float weight0, int target1,
                      float weight1, int target2, float weight2, unsigned flags) {
  const uint8_t targets[3] = {uint8_t(target0), uint8_t(target1), uint8_t(target2)};
  const float weights[3] = {weight0, weight1, weight2};
  zaUpdateNodeMorph(instance, node, 3, targets, weights, flags);
}

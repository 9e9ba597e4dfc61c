// Mesh preparation at load: material textures resolved, runs classified,
// vertex colours turned into the display's colour form and vertices copied
// into vertex buffers; their release at unload; animated material textures;
// the bone-matrix helpers.
#include <algorithm>
#include <cstring>

#include "engine/actor/actor_internal.h"
#include "engine/actor/actor_mesh_internal.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"

// Prepares a loaded model's image for drawing and undoes this at unload. The fixups overwrite the
// image in place: texture CRCs and the mesh's vertex offset become heap references, and vertex
// colours are converted before the vertices are copied into a buffer. A fixup must therefore run
// once per load, and before the drawing or texture-animation code, which expects references. The
// free routines release the buffers and zero the fields that named them. The bone helpers lay
// matrices out in the transposed rows that the skinning constants use.
int zaStageProjectionCount[8] = {};

namespace {

// A material texture's name CRC becomes the texture's heap reference (0 when
// it is not loaded: drawn untextured).
uint32_t ResolveTexture(const ZActor* model, uint32_t crc) {
  if (!crc) return 0;
  ZResource* t = zFindResource(ZRESOURCETYPE_TEXR, crc, model->resource.packageId, model->resource.group, 0);
  return zkHeapRef(t);
}

// Shapes (base included) of a morph block that lie inside the image, kept in
// the block's spare word for the morph code.
void CountMorphShapes(ZActor* model, uint32_t block, uint32_t size) {
  if (!block) return;
  auto* m = zaImageAt<ZMorphData>(model, block);
  // The count comes from the space left in the image: with 300-byte shapes and 1000 bytes left,
  // the division gives 3 and drops the partial one. The 64-bit arithmetic keeps a large offset or
  // count from wrapping round.
  const uint64_t shape = uint64_t(m->unused4) * sizeof(ZMorphRecord);
  const uint64_t start = uint64_t(block) + 0x50;
  uint32_t shapes = 0;
  // A shape size of 0 or a start past the image's end leaves the count at 0, which also avoids
  // dividing by zero.
  if (shape && start <= size) shapes = uint32_t(std::min<uint64_t>((size - start) / shape, 256));
  std::memcpy(m->unused12, &shapes, 4);
}

ZVertexBuffer* CopyIntoBuffer(const void* vertices, int32_t count, uint32_t fvf, uint32_t flags) {
  ZVertexBuffer* b = nullptr;
  if (!zdVertexBufferCreate(&b, count, fvf, flags, 0)) return nullptr;
  if (void* to = zdVertexBufferLock(b, 0)) {
    // The copy uses the buffer's stride, so the source vertices must be laid out in the format
    // that fvf describes.
    std::memcpy(to, vertices, size_t(count) * size_t(b->stride));
    zdVertexBufferUnlock(b);
  }
  return b;
}

bool Wraps(uint8_t flags) { return flags & (ZRUNFLAG_WRAPU | ZRUNFLAG_WRAPV); }

template <typename F>
void ForEachModelMesh(const ZActor* model, const ZActorNode* first, F&& f) {
  // Siblings form a ring, so the loop ends on returning to the first node. A node without children
  // ends the recursion here.
  if (!first) return;
  const ZActorNode* n = first;
  do {
    if (n->type == ZNODETYPE_MESH) f(zaNodeMeshBlock(n));
    ForEachModelMesh(model, zaFirstChild(model, n), f);
    n = zaNextSibling(model, n);
  } while (n != first);
}

// Applies `select` to every material texture with more than one frame.
template <typename F>
int AnimateMaterials(const ZActor* model, uint32_t materials, uint32_t count, F&& select) {
  // A texture shared by several materials is passed to `select` once for each use, so `select`
  // should set a frame and not advance one.
  int any = 0;
  const ZActorMaterial* m = zaImageAt<const ZActorMaterial>(model, materials);
  for (uint32_t i = 0; m && i < count; ++i)
    for (uint32_t ref : {m[i].texture0, m[i].texture1}) {
      auto* t = static_cast<ZTexture*>(zkHeapFromRef(ref));
      if (t && t->frames > 1) {
        select(t);
        any = 1;
      }
    }
  return any;
}

template <typename F>
int AnimateRing(ZNodeInstance* ring, F&& select) {
  int any = 0;
  // Node instances do not point at their instance: the model is found from
  // the mesh block's own place in the image.
  zaWalkNodes(ring, [&](ZNodeInstance* n) {
    if (n->modelNode->type != ZNODETYPE_MESH) return;
    const ZActorMesh* mesh = zaNodeMeshBlock(n->modelNode);
    // The |= makes the call for each mesh; a short-circuiting || would stop animating after the
    // first hit.
    any |= AnimateMaterials(zaMeshOwner(mesh), mesh->materials, mesh->materialCount, select);
  });
  return any;
}

template <typename F>
int AnimateModel(ZActor* model, F&& select) {
  if (!model) return 0;
  int any = 0;
  ForEachModelMesh(model, zaGetRootNode(model), [&](ZActorMesh* mesh) {
    any |= AnimateMaterials(model, mesh->materials, mesh->materialCount, select);
  });
  // The soft skin's materials are in their own block, which the node walk does not reach.
  if (model->flags & ZACTORFLAG_SOFTSKIN) {
    const ZActorSoftSkin* s = zaSoftSkinBlock(model);
    any |= AnimateMaterials(model, s->materials, s->materialCount, select);
  }
  return any;
}

}  // namespace

// ---- load and unload ----------------------------------------------------------------

void zFixupMesh(ZActor* model, ZActorNode* node, uint32_t size) {
  ZActorMesh* m = zaNodeMeshBlock(node);
  // Cleared because zFreeMeshVertexBuffer later frees whatever this field refers to.
  m->silhouette = 0;
  CountMorphShapes(model, node->morph, size);
  // The draw code and AnimateRing get from a mesh to its model through this owner.
  zaSetMeshOwner(m, model);
  // The remainder keeps a format number from the image inside the format table.
  const int32_t stride = zdGetVertexStride(zdVertexFormatFVF[model->vertexFormat % ZVERTEXFORMAT_COUNT]);
  auto* vertices = zaImageAt<uint8_t>(model, m->vertices);
  for (uint32_t i = 0; vertices && i < m->vertexCount; ++i) {
    uint32_t c;
    // The colour is at byte 24 of the vertex whatever the stride. It goes through memcpy because
    // the image is addressed as plain bytes.
    std::memcpy(&c, vertices + size_t(i) * size_t(stride) + 24, 4);
    c = zaDisplayColour(c);
    std::memcpy(vertices + size_t(i) * size_t(stride) + 24, &c, 4);
  }
  if (m->materials) {
    auto* mat = zaImageAt<ZActorMaterial>(model, m->materials);
    const auto* run = zaImageAt<const ZPrimitiveRun>(model, m->runs);
    uint32_t classification = 0;
    int with0 = 0, with1 = 0;
    for (uint32_t i = 0; i < m->materialCount; ++i) {
      mat[i].texture0 = ResolveTexture(model, mat[i].texture0);
      mat[i].texture1 = ResolveTexture(model, mat[i].texture1);
      mat[i].allRunsClamp = 1;
      // One wrapping run settles both the material and the mesh, so the search stops there.
      for (uint32_t r = 0; r < mat[i].runCount; ++r)
        if (Wraps(run[r].flags)) {
          mat[i].allRunsClamp = 0;
          classification |= ZMESHCLASS_WRAPS;
          break;
        }
      // Runs of successive materials follow one another, so the pointer moves past the full count
      // even after an early break.
      run += mat[i].runCount;
      with0 += mat[i].texture0 != 0;
      with1 += mat[i].texture1 != 0;
    }
    // Counts textures that were really found. With three materials, one first texture and no
    // second one, the mesh is ZMESHCLASS_ONETEXTURE; a single second texture leaves both bits
    // clear, and zaDrawNodeMesh may then use two stages.
    if (!with1) classification |= with0 ? ZMESHCLASS_ONETEXTURE : ZMESHCLASS_UNTEXTURED;
    m->classification |= classification;
  }
  if (vertices) {
    const uint32_t flags = (model->flags & ZACTORFLAG_SOFTWAREBUFFERS) ? 0x30 : 0x10;
    ZVertexBuffer* b = CopyIntoBuffer(vertices, int32_t(m->vertexCount),
                                      zdVertexFormatFVF[model->vertexFormat % ZVERTEXFORMAT_COUNT], flags);
    if (!b) {
      zkPrintf("zFixupMesh: *** ERROR  Could not create vertex buffer ***\n");
      m->vertices = 0;  // never drawn, nothing to release
      return;
    }
    // From here on the field is a heap reference and no longer an image offset.
    m->vertices = zkHeapRef(b);
  }
  // Adds up over the model's meshes: the model has a class's flag as soon as one of them has
  // materials in that class.
  for (int c = 0; c < 3; ++c)
    if (m->classMaterials[c]) model->flags |= ZACTORFLAG_DRAWCLASS1 << c;
}

void zFixupSoftSkin(ZActor* model, uint32_t size) {
  ZActorSoftSkin* s = zaSoftSkinBlock(model);
  // These start at 0 so that a failed buffer or copy below leaves nothing for the draw and release
  // code to use.
  s->positionCopy = 0;
  s->vertexBuffer = 0;
  s->bufferSkinned = 0;
  CountMorphShapes(model, s->morph, size);
  if (s->morph) {
    const auto* m = zaImageAt<const ZMorphData>(model, s->morph);
    auto* root = const_cast<ZActorNode*>(zaGetRootNode(model));
    if ((m->flags & 2) && root) root->morph = s->morph;
  }
  auto* vertices = zaImageAt<ZSkinnedVertex>(model, s->vertices);
  if (s->materials && s->materialCount) {
    // Set on the assumption that no material has a second texture, and taken back by the first one
    // that does.
    model->flags |= ZACTORFLAG_NOSECONDTEXTURE;
    s->noRunWraps = 1;
    auto* mat = zaImageAt<ZActorMaterial>(model, s->materials);
    const auto* run = zaImageAt<const ZSkinRun>(model, s->runs);
    uint32_t vertex = 0;
    for (uint32_t i = 0; i < s->materialCount; ++i) {
      mat[i].texture0 = ResolveTexture(model, mat[i].texture0);
      mat[i].texture1 = ResolveTexture(model, mat[i].texture1);
      if (mat[i].texture1) model->flags &= ~ZACTORFLAG_NOSECONDTEXTURE;
      mat[i].allRunsClamp = 1;
      // Unlike in zFixupMesh, a wrapping run does not end the loop, because the remaining runs
      // still have to convert their colours and advance `vertex`.
      for (uint32_t r = 0; r < mat[i].runCount; ++r) {
        if (Wraps(run[r].flags)) {
          mat[i].allRunsClamp = 0;
          s->noRunWraps = 0;
        }
        // Untextured materials keep their vertices' colours as stored.
        for (uint32_t k = 0; vertices && mat[i].texture0 && k < run[r].vertexCount; ++k)
          vertices[vertex + k].diffuse = zaDisplayColour(vertices[vertex + k].diffuse);
        vertex += run[r].vertexCount;
      }
      run += mat[i].runCount;
    }
  }
  if (vertices) {
    ZVertexBuffer* b = CopyIntoBuffer(vertices, s->vertexCount,
                                      zdVertexFormatFVF[model->vertexFormat % ZVERTEXFORMAT_COUNT], 0);
    if (!b) {
      zkPrintf("zFixupSoftSkin: *** ERROR  Could not create vertex buffer for soft skin vertices ***\n");
      return;
    }
    s->vertexBuffer = zkHeapRef(b);
    // Six floats per vertex, position then normal, so vertex 2 starts at float 12. Processor
    // skinning reads the bind pose from here, since it overwrites the one in the buffer.
    auto* copy = static_cast<float*>(
        zkHeapAlloc(unsigned(s->vertexCount) * 24u, "actorMesh", __LINE__, ZACTOR_HEAPFLAGS));
    // Without the copy positionCopy stays 0: the shader path can still draw, while
    // zaDrawSoftSkinSoftware returns early.
    if (copy) {
      for (uint32_t i = 0; i < s->vertexCount; ++i) {
        std::memcpy(copy + 6 * i, &vertices[i].x, 12);
        std::memcpy(copy + 6 * i + 3, &vertices[i].nx, 12);
      }
      s->positionCopy = zkHeapRef(copy);
    }
  }
  for (int c = 0; c < 3; ++c)
    if (s->classMaterials[c]) model->flags |= ZACTORFLAG_DRAWCLASS1 << c;
}

void zFreeMeshVertexBuffer(ZActorNode* node) {
  ZActorMesh* m = zaNodeMeshBlock(node);
  if (auto* b = static_cast<ZVertexBuffer*>(zkHeapFromRef(m->vertices))) zdVertexBufferDestroy(b);
  // Zeroed so that a later draw does not find the destroyed buffer.
  m->vertices = 0;
  zkHeapFree(zkHeapFromRef(m->silhouette));
  m->silhouette = 0;
}

void zFreeSoftSkin(ZActor* model) {
  ZActorSoftSkin* s = zaSoftSkinBlock(model);
  if (auto* b = static_cast<ZVertexBuffer*>(zkHeapFromRef(s->vertexBuffer))) zdVertexBufferDestroy(b);
  s->vertexBuffer = 0;
  zkHeapFree(zkHeapFromRef(s->positionCopy));
  s->positionCopy = 0;
}

// ---- animated material textures ----------------------------------------------------------

int zaSetNodeTextureFrame(ZNodeInstance* ring, int frame) {
  // The frame belongs to the texture, so whatever else draws with that texture changes too.
  // Returns 1 if an animated texture was found.
  return AnimateRing(ring, [&](ZTexture* t) { zdSetTextureFrame(t, frame); });
}
int zaSetActorTextureFrame(ZActor* model, int frame) {
  return AnimateModel(model, [&](ZTexture* t) { zdSetTextureFrame(t, frame); });
}
int zaSetNodeTextureTime(ZNodeInstance* ring, int time) {
  return AnimateRing(ring, [&](ZTexture* t) { zdSetTextureFrameAtTime(t, time); });
}
int zaSetActorTextureTime(ZActor* model, int time) {
  return AnimateModel(model, [&](ZTexture* t) { zdSetTextureFrameAtTime(t, time); });
}

// ---- bone matrices -------------------------------------------------------------------------

void zMatrixProductTransposed(float* out, const ZMatrix* a, const ZMatrix* b, int rows) {
  ZMatrix p;
  zMatrixMultiply(&p, a, b);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 4; ++c) out[4 * r + c] = p.m[c][r];
}

void zTransformPointByBone(ZVector* out, const float* bone, const ZVector* p) {
  // The inputs are read first, so out and p may be the same vector. The w component is left alone.
  const float x = p->x, y = p->y, z = p->z;
  out->x = bone[0] * x + bone[1] * y + bone[2] * z + bone[3];
  out->y = bone[4] * x + bone[5] * y + bone[6] * z + bone[7];
  out->z = bone[8] * x + bone[9] * y + bone[10] * z + bone[11];
}

// Uses the node's current matrix, so it must run after the node has been posed. The inverse bind
// matrix takes a bind-pose vertex into the bone's space before the node matrix places it.
void zaUpdateBoneMatrix(ZActorInstance* instance, ZNodeInstance* node) {
  if (!instance->skinning || node->modelNode->type != ZNODETYPE_BONE) return;
  // Three rows are enough, as zTransformPointByBone shows: twelve floats give x, y and z.
  zMatrixProductTransposed(&instance->skinning[zaBoneIndex(node->modelNode)][0][0], &node->matrix,
                           zaBoneInverseBind(node->modelNode), 3);
}

// Stencil shadow volumes: the silhouette of an instance's meshes seen from
// one light, each silhouette edge stretched away from the light into a
// quad, the quads counted into the stencil buffer, and a shade over the
// pixels the count leaves non-zero.
//
// The volume is built in world space (every vertex through its node and
// instance matrices, translation included) and drawn under an identity world
// matrix, so that a point light's world position and the volume agree
// wherever the instance stands.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/actor/actor_internal.h"
#include "engine/actor/actor_mesh_internal.h"
#include "engine/display/devseam.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"

using namespace gfx;

namespace {

constexpr unsigned short kShadowHeap = 0x2002;
constexpr uint32_t kVolumeColour = 0x50000000;

struct Context {
  ZVector light;  // directional: normalised direction toward the light; point: world position
  float distance;
  int32_t count;
  ZVertex* cursor;
  bool directional;
  float extrusion[3];
};

bool Drawable(const ZNodeInstance* n) {
  return !(n->flags & ZNODEFLAG_VISIBILITY) && n->modelNode->type == ZNODETYPE_MESH;
}

void World(const ZActorInstance* instance, const ZNodeInstance* node, ZMatrix* out) {
  zaMatrixThen(out, &node->matrix, &instance->world);
}

ZVector Vertex(const ZActor* model, const ZActorMesh* m, uint32_t index) {
  const float* p = zaImageAt<const float>(model, m->shadowVertices) + 3 * size_t(index);
  return {p[0], p[1], p[2], 1};
}

ZVertex Corner(const ZVector& p, uint32_t colour) { return ZVertex{p.x, p.y, p.z, 0, 0, 0, colour, 0, 0}; }

void zShadowFindSilhouette(ZNodeInstance* ring, ZActorInstance* instance, Context* c) {
  const ZActor* model = instance->model;
  zaWalkNodes(ring, [&](ZNodeInstance* n) {
    if (!Drawable(n)) return;
    ZActorMesh* m = zaNodeMeshBlock(n->modelNode);
    if (!m->shadowEdgeCount) return;
    ZMatrix world, inverse;
    World(instance, n, &world);
    // A mesh squashed flat has no inside for the light to be taken into, and
    // casts no shadow: it gets no silhouette (none left from before either).
    if (!zMatrixInverseOrReport(&inverse, &world, "zaCreateShadowVolume mesh")) {
      zkHeapFree(zkHeapFromRef(m->silhouette));
      m->silhouette = 0;
      return;
    }
    ZVector light;
    if (c->directional) {
      zMatrixRotateVector(&light, &inverse, &c->light);
    } else {
      const ZVector p = {c->light.x, c->light.y, c->light.z, 1};
      zMatrixTransformVector4(&light, &inverse, &p);
    }
    auto* faces = zaImageAt<ZShadowFace>(model, m->shadowFaces);
    for (uint32_t f = 0; f < m->shadowFaceCount; ++f) {
      const float* nv = faces[f].normal;
      float d;
      if (c->directional) {
        d = nv[0] * light.x + nv[1] * light.y + nv[2] * light.z;
      } else {
        const ZVector v = Vertex(model, m, faces[f].vertex);
        d = nv[0] * (light.x - v.x) + nv[1] * (light.y - v.y) + nv[2] * (light.z - v.z);
      }
      faces[f].facing = d >= 0.0f ? 1 : 0;
    }
    zkHeapFree(zkHeapFromRef(m->silhouette));
    auto* bytes = static_cast<uint8_t*>(zkHeapAlloc(m->shadowEdgeCount, "shadowVolume", __LINE__, kShadowHeap));
    m->silhouette = zkHeapRef(bytes);
    if (!bytes) return;  // this mesh casts nothing
    const auto* edges = zaImageAt<const ZShadowEdge>(model, m->shadowEdges);
    for (uint32_t e = 0; e < m->shadowEdgeCount; ++e) {
      const uint32_t a = faces[edges[e].face[0]].facing, b = faces[edges[e].face[1]].facing;
      bytes[e] = a == b ? 0 : uint8_t(1 + a);
      if (bytes[e]) c->count += 4;
    }
  });
}

void zShadowBuildVolume(ZNodeInstance* ring, ZActorInstance* instance, Context* c) {
  const ZActor* model = instance->model;
  zaWalkNodes(ring, [&](ZNodeInstance* n) {
    if (!Drawable(n)) return;
    ZActorMesh* m = zaNodeMeshBlock(n->modelNode);
    auto* bytes = static_cast<uint8_t*>(zkHeapFromRef(m->silhouette));
    if (!bytes) return;
    ZMatrix world;
    World(instance, n, &world);
    const auto* edges = zaImageAt<const ZShadowEdge>(model, m->shadowEdges);
    auto extrude = [&](const ZVector& p) {
      if (c->directional) return ZVector{p.x + c->extrusion[0], p.y + c->extrusion[1], p.z + c->extrusion[2], 1};
      const ZVector d = {p.x - c->light.x, p.y - c->light.y, p.z - c->light.z, 0};
      const float length = zFastSqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      if (length == 0.0f) return p;
      const float s = c->distance / length;
      return ZVector{p.x + d.x * s, p.y + d.y * s, p.z + d.z * s, 1};
    };
    for (uint32_t e = 0; e < m->shadowEdgeCount; ++e) {
      if (!bytes[e]) continue;
      const bool firstLit = bytes[e] == 2;
      const ZVector a0 = Vertex(model, m, edges[e].vertex[firstLit ? 0 : 1]);
      const ZVector b0 = Vertex(model, m, edges[e].vertex[firstLit ? 1 : 0]);
      ZVector a, b;
      zMatrixTransformVector4(&a, &world, &a0);
      zMatrixTransformVector4(&b, &world, &b0);
      c->cursor[0] = Corner(a, kVolumeColour);
      c->cursor[1] = Corner(extrude(a), kVolumeColour);
      c->cursor[2] = Corner(extrude(b), kVolumeColour);
      c->cursor[3] = Corner(b, kVolumeColour);
      c->cursor += 4;
    }
    zkHeapFree(bytes);
    m->silhouette = 0;
  });
}

}  // namespace

ZShadowVolume* zaCreateShadowVolume(ZActorInstance* instance, ZShadowVolume* volume, const ZVector* light,
                                    float distance, uint32_t flags) {
  const bool owned = !volume;
  if (owned) {
    volume = static_cast<ZShadowVolume*>(
        zkHeapAllocFill(sizeof(ZShadowVolume), 0, "shadowVolume", __LINE__, kShadowHeap));
    if (!volume) return nullptr;
  }
  volume->owned = owned ? 1 : 0;
  volume->flags = flags;
  volume->instance = instance;
  volume->buffer = nullptr;
  volume->vertexCount = 0;

  Context c{};
  c.distance = distance;
  c.directional = flags & ZSHADOW_DIRECTIONAL;
  if (c.directional) {
    zVectorNormalise(&c.light, light);
    for (int i = 0; i < 3; ++i) c.extrusion[i] = -(&c.light.x)[i] * distance;
    std::memcpy(volume->extrusion, c.extrusion, sizeof c.extrusion);
  } else {
    c.light = *light;
    volume->lightPosition = *light;
  }
  zShadowFindSilhouette(instance->nodes, instance, &c);

  ZVertexBuffer* buffer = nullptr;
  if (!zdVertexBufferCreate(&buffer, c.count, ZFVF_VERTEX, 0, 0)) {
    zkPrintf("zaCreateShadowVolume: could not create vertex buffer for %d vertices (memory is leaking...)\n",
             c.count);
    // Nothing is left behind: the per-edge bytes and a record made here go back.
    zaWalkNodes(instance->nodes, [&](ZNodeInstance* n) {
      if (n->modelNode->type != ZNODETYPE_MESH) return;
      ZActorMesh* m = zaNodeMeshBlock(n->modelNode);
      zkHeapFree(zkHeapFromRef(m->silhouette));
      m->silhouette = 0;
    });
    if (owned) zkHeapFree(volume);
    return nullptr;
  }
  volume->buffer = buffer;
  volume->vertexCount = c.count;
  c.cursor = static_cast<ZVertex*>(zdVertexBufferLock(buffer, 0));
  if (c.cursor) {
    zShadowBuildVolume(instance->nodes, instance, &c);
    zdVertexBufferUnlock(buffer);
  }
  return volume;
}

void zaDestroyShadowVolume(ZShadowVolume* volume) {
  if (!volume) return;
  if (volume->buffer) zdVertexBufferDestroy(volume->buffer);
  volume->buffer = nullptr;
  if (volume->owned) zkHeapFree(volume);
}

void zaDrawShadowVolume(ZShadowVolume* volume) {
  if (!volume || !volume->buffer || zdDisplayState.stencilBits <= 0) return;
  zdev::Link& l = zdev::link();
  // Each quad (a, a pushed out, b pushed out, b) goes as the two triangles
  // its fan makes, corners in the fan's order, all of a pass in one list:
  // one draw per pass instead of one per silhouette edge, the same
  // triangles in the same order.
  const int quads = volume->vertexCount / 4;
  static std::vector<ZVertex> list;  // the main thread's; the draw copies what it needs
  bool listed = false;
  if (quads > 0) {
    if (const auto* v = static_cast<const ZVertex*>(zdVertexBufferLock(volume->buffer, 2))) {
      list.resize(6 * size_t(quads));
      ZVertex* t = list.data();
      for (int q = 0; q < quads; ++q, v += 4, t += 6) {
        t[0] = v[1], t[1] = v[2], t[2] = v[0];
        t[3] = v[2], t[4] = v[3], t[5] = v[0];
      }
      zdVertexBufferUnlock(volume->buffer);
      listed = true;
    }
  }
  zdSetWorldMatrixIdentity();
  zdSetVertexFormat(ZFVF_VERTEX, listed ? nullptr : volume->buffer);
  zdSetTexture(0, nullptr);
  l.SetRenderState(RS_STENCILENABLE, 1);
  l.SetRenderState(RS_ZWRITEENABLE, 0);
  l.SetRenderState(RS_STENCILFUNC, CMP_ALWAYS);
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  l.SetRenderState(RS_SRCBLEND, BLEND_ZERO);
  l.SetRenderState(RS_DESTBLEND, BLEND_ONE);
  auto pass = [&] {
    if (listed) {
      // In pieces the device takes whole (its limit of triangles a draw).
      constexpr int kQuadsPerDraw = 4096;
      for (int q = 0; q < quads; q += kQuadsPerDraw)
        l.DrawPrimitiveUP(PT_TRIANGLELIST, uint32_t(2 * std::min(kQuadsPerDraw, quads - q)), &list[6 * size_t(q)],
                          sizeof(ZVertex));
      return;
    }
    for (int i = 0; i + 4 <= volume->vertexCount; i += 4) l.DrawPrimitive(PT_TRIANGLEFAN, uint32_t(i), 2);
  };
  l.SetRenderState(RS_CULLMODE, CULL_CCW);
  l.SetRenderState(RS_STENCILPASS, STENCILOP_INCR);
  pass();
  l.SetRenderState(RS_CULLMODE, CULL_CW);
  l.SetRenderState(RS_STENCILPASS, STENCILOP_DECR);
  pass();
  zdRefreshRenderState(ZRENDERSTATE_CULLMODE);
  zdSetRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
  l.SetRenderState(RS_ZWRITEENABLE, 1);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
}

void zaDrawShadowShade(int red, int green, int blue, int alpha) {
  if (zdDisplayState.stencilBits <= 0) return;
  const float w = zdViewState.viewportWidth, h = zdViewState.viewportHeight;
  const float x0 = zdViewState.viewportX, y0 = zdViewState.viewportY;
  const uint32_t colour = uint32_t(alpha & 255) << 24 | uint32_t(red & 255) << 16 | uint32_t(green & 255) << 8 |
                          uint32_t(blue & 255);
  const ZScreenVertex quad[4] = {{x0, y0, 0.5f, 1.0f, colour, 0, 0, 0},
                                 {x0 + w, y0, 0.5f, 1.0f, colour, 0, 0, 0},
                                 {x0, y0 + h, 0.5f, 1.0f, colour, 0, 0, 0},
                                 {x0 + w, y0 + h, 0.5f, 1.0f, colour, 0, 0, 0}};
  zdev::Link& l = zdev::link();
  zdSetTexture(0, nullptr);
  l.SetRenderState(RS_STENCILFUNC, CMP_NOTEQUAL);
  l.SetRenderState(RS_STENCILREF, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);  // always passes
  zdSetVertexFormat(ZFVF_SCREENVERTEX, nullptr);
  l.DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof(ZScreenVertex));
  zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
  l.SetRenderState(RS_STENCILENABLE, 0);
}

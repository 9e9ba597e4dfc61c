// Developer drawing of the path-finding grid: node cells, links, the last
// search's closed nodes and the stored routes between chunks.
#include "engine/display/debugdraw.h"
#include "engine/display/displaystate.h"
#include "engine/display/renderstate.h"
#include "engine/display/texture.h"
#include "engine/display/vertexformat.h"
#include "engine/display/view.h"
#include "game/ai/pathgrid.h"
#include "game/entities/nodeentities.h"
#include "game/world/worldsector.h"

#include <cmath>
#include <cstdio>

int32_t gPathDrawNodes = 1, gPathDrawLinks = 1, gPathDrawClosed = 1, gPathDrawRoutes = 1;

namespace {
// The route system's own helpers, in a namespace of their own so that they
// are not mistaken for other files' helpers of the same name.
namespace routegrid {

const int32_t kChunkColours[7][3] = {{255, 0, 0},   {0, 255, 0},   {255, 255, 0}, {255, 0, 255},
                                     {0, 255, 255}, {255, 128, 0}, {128, 0, 255}};

// A filled horizontal quad around the point.
void DrawCell(const ZVector& p, float y, float halfX, float halfZ, int32_t r, int32_t g, int32_t b) {
  const float x0 = p.x - halfX, x1 = p.x + halfX, z0 = p.z - halfZ, z1 = p.z + halfZ;
  const uint32_t colour =
      zdColourTableRed[r & 255] | zdColourTableGreen[g & 255] | zdColourTableBlue[b & 255] | zdColourTableAlpha[255];
  ZVertex v[4] = {};
  const float corners[4][2] = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
  for (int i = 0; i < 4; ++i) {
    v[i].x = corners[i][0], v[i].y = y, v[i].z = corners[i][1];
    v[i].ny = 1.0f;
    v[i].diffuse = colour;
  }
  zdDrawPrimitive(ZPRIM_TRIFAN, v, 4, ZFVF_VERTEX);
}

// "node - chunk" over a node, as the node labels of the level are drawn: on
// the screen at the node's projected point, smaller and fainter with distance.
void LabelNode(const PathGridNode& n) {
  const float fade = PlaceDebugLabel(n.position);
  if (fade < 0.0f) return;
  char text[32];
  std::snprintf(text, sizeof text, "%d - %d", n.index, n.chunk);
  zdPushProjectionMode(0);
  LabelNodeName(text, 0.0f, 255, 255, 255, int32_t(fade));
  zdSetWorldMatrixIdentity();
  zdPopProjectionMode();
}

}  // namespace routegrid
using namespace routegrid;
}  // namespace

void CPathRoute::DebugDraw() const {
  for (int32_t i = 0; i < pointCount && i < kCapacity; ++i) {
    const ZVector& p = points[i];
    zdDrawSphere(p.x, p.y, p.z, i == 0 ? 60.0f : 10.0f, 8, 255, 255, 255, 255, 0);
    if (i > 0) {
      const ZVector& q = points[i - 1];
      zdDrawLine(q.x, q.y + 60.0f, q.z, p.x, p.y + 60.0f, p.z, 255, 255, 255, 255, 0);
    }
  }
}

void CPathFindingGridNodes::DebugDraw() {
  zdPushRenderState(ZRENDERSTATE_LIGHTING, 0, 0);
  // Cells are seen from above and below alike: no culling.
  zdPushRenderState(ZRENDERSTATE_CULLMODE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_STAGEENABLE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 1, 0);
  zdSetWorldMatrixIdentity();
  zdSetTexture(0, nullptr);
  for (int32_t i = 0; i < nodeCount; ++i) {
    const PathGridNode& n = nodes[i];
    const PathGridChunk* c = ChunkById(n.chunk);
    if (gPathDrawNodes && c != nullptr) {
      if (n.border)
        DrawCell(n.position, n.position.y, c->halfCellX, c->halfCellZ, 128, 128, 128);
      else
        DrawCell(n.position, n.position.y, c->halfCellX, c->halfCellZ, 0, 0, 255);
      const int32_t* colour = kChunkColours[(n.chunk % 7 + 7) % 7];
      DrawCell(n.position, n.position.y + 1.0f, c->halfCellX * 0.9f, c->halfCellZ * 0.9f, colour[0], colour[1],
               colour[2]);
      LabelNode(n);
    }
    if (gPathDrawLinks) {
      for (int32_t m : n.neighbours) {
        if (m < 0 || m >= nodeCount) continue;
        const ZVector& q = nodes[m].position;
        zdDrawLine(n.position.x, n.position.y + 2.0f, n.position.z, q.x, q.y + 2.0f, q.z, 255, 255, 255, 255, 0);
      }
    }
  }
  if (gPathDrawClosed) {
    for (int32_t at = closedHead, guard = 0; at >= 0 && at < nodeCount && guard < nodeCount;
         at = nodes[at].next, ++guard)
      zdDrawSphere(nodes[at].position.x, nodes[at].position.y, nodes[at].position.z, 5.0f, 6, 255, 0, 0, 255, 0);
  }
  if (gPathDrawRoutes) {
    for (auto* n = chunks.head; n != nullptr; n = n->next) {
      if (n->item->routes != nullptr)
        for (int32_t k = 0; k < chunkCount; ++k)
          if (n->item->routes[k] != nullptr) n->item->routes[k]->DebugDraw();
      if (n->next == chunks.head) break;
    }
  }
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_STAGEENABLE);
  zdPopRenderState(ZRENDERSTATE_CULLMODE);
  zdPopRenderState(ZRENDERSTATE_LIGHTING);
}

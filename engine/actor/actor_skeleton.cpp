// Debug drawing of an instance's skeleton: one line per bone, from each
// node's parent to the node, drawn with the display's debug lines.
#include "engine/actor/actor_internal.h"
#include "engine/display/zdisplay.h"

namespace {

struct SkeletonPen {
  const ZActorInstance* instance;
  const ZMatrix* world;
  int r, g, b, a;
  const ZNodeInstance* highlight[2];
};

ZVector worldPosition(const SkeletonPen& pen, const ZNodeInstance* node) {
  ZVector p;
  if (!pen.world) return *zaNodePointToWorld(pen.instance, node, &p, nullptr);
  ZVector model;
  zaGetNodePosition(pen.instance, node, &model);
  model.w = 1.0f;
  zMatrixTransformVector4(&p, pen.world, &model);
  return p;
}

void drawRing(const SkeletonPen& pen, ZNodeInstance* first, int depth) {
  if (!first || depth > 64) return;
  ZNodeInstance* n = first;
  do {
    if (n->parent) {
      const ZVector from = worldPosition(pen, n->parent), to = worldPosition(pen, n);
      // The bones ending in the highlighted nodes stand out in white.
      const bool lit = n == pen.highlight[0] || n == pen.highlight[1];
      zdDrawLine(from.x, from.y, from.z, to.x, to.y, to.z, lit ? 255 : pen.r, lit ? 255 : pen.g,
                 lit ? 255 : pen.b, pen.a, 0);
    }
    drawRing(pen, n->firstChild, depth + 1);
    n = n->next;
  } while (n && n != first);
}

}  // namespace

void zaDrawActorSkeleton(ZActorInstance* instance, ZNodeInstance* first, int red, int green, int blue, int alpha,
                         const ZMatrix* world, const ZNodeInstance* highlight, const ZNodeInstance* highlightParent) {
  if (!instance || !instance->model || !(instance->model->flags & ZACTORFLAG_SOFTSKIN)) return;
  const SkeletonPen pen{instance, world, red, green, blue, alpha, {highlight, highlightParent}};
  zdSetWorldMatrixIdentity();
  zdSetTexture(0, nullptr);
  zdPushRenderState(ZRENDERSTATE_LIGHTING, 0, 0);
  drawRing(pen, first ? first : instance->nodes, 0);
  zdPopRenderState(ZRENDERSTATE_LIGHTING);
}

// Debug drawing of the level: node axes and name labels, the shapes of the
// trigger volumes and splines, and the sectors' sprite sets.
#include <cmath>
#include <cstring>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "runtime/ctnodes.h"
#include "runtime/runtime_internal.h"

namespace {

// Held without ownership: CTSetDebugFont stores it, DrawNameLabel casts it to ZFont, and null
// means that no labels are drawn.
void* gDebugFont = nullptr;

constexpr ZMatrix kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

}  // namespace

// Just the pointer is kept, so the font must stay alive until another font or null is set here.
void CTSetDebugFont(void* font) { gDebugFont = font; }

// Bit k of kindMask selects node kind k, so a mask of 5 (binary 101) draws kinds 0 and 2 of each
// sector. drawFlags is handed on to the nodes untouched. The four render states are pushed once
// around the whole walk and popped in reverse order, so this function has no return between the
// pushes and the pops.
void CTWorld::DebugDraw(uint32_t drawFlags, uint32_t kindMask) {
  zdSetTexture(0, nullptr);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_CULLMODE, 0, 0);
  for (int s = 0; s < m_sectorCount; ++s) {
    CTWorldSector* sector = m_sectors[s];
    if (!sector) continue;
    for (int k = 0; k < CTNODE_KINDCOUNT; ++k) {
      if (!(kindMask & (1u << k)) || !sector->m_kindFirst[k]) continue;
      CTWorldNode* first = sector->m_kindFirst[k];
      CTWorldNode* node = first;
      // The nodes of one kind form a ring, so the walk ends on meeting the first node again, not
      // on null. The link is read after the node has drawn, so drawing must not unlink or delete
      // the node.
      do {
        node->DrawDebug(drawFlags);
        node = node->m_kindNext;
      } while (node != first);
    }
  }
  zdPopRenderState(ZRENDERSTATE_CULLMODE);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
}

// The lines are given in the node's own space and placed by its world matrix, so any scale in that
// matrix also scales length. Red is x, green is y and blue is z.
void CTWorldNode::DrawAxes(float length) {
  zdSetWorldMatrix(&m_worldMatrix);
  zdSetTexture(0, nullptr);
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);
  zdDrawLine(0, 0, 0, length, 0, 0, 255, 0, 0, 255, 0);
  zdDrawLine(0, 0, 0, 0, length, 0, 0, 255, 0, 255, 0);
  zdDrawLine(0, 0, 0, 0, 0, length, 0, 0, 255, 255, 0);
  zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
}

void CTWorldNode::DrawNameLabel() {
  if (!gDebugFont) return;
  // Row 3 of the world matrix holds the translation, which is the node's position in the world.
  ZVector origin = {m_worldMatrix.m[3][0], m_worldMatrix.m[3][1], m_worldMatrix.m[3][2], 1.0f};
  ZVector screen;
  // Projection mode 0 stays in force for both the projection and the text. The test for a missing
  // font comes before this push, so each push meets its pop at the end.
  zdPushProjectionMode(0);
  zdProjectPoints(&screen, &origin, 1);
  // A label is drawn only for a point with positive depth that lands inside this screen window;
  // otherwise the text and its state changes are skipped.
  if (screen.z > 0.0f && screen.x >= -1000.0f && screen.x <= 800.0f && screen.y >= -400.0f && screen.y <= 400.0f) {
    char16_t label[32];
    zkNarrowToWide(label, m_name);
    int length = 0;
    while (label[length]) ++length;
    zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
    zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
    zdPrintText(static_cast<ZFont*>(gDebugFont), label, length, screen.x, screen.y, 120, 120, 40, 255, nullptr, nullptr);
    zdPopRenderState(ZRENDERSTATE_BLENDMODE);
    zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  }
  zdPopProjectionMode();
}

void CTWorldNodeTriggerBox::DebugDraw() {
  ZVector minimum = {m_minimum[0], m_minimum[1], m_minimum[2], 1.0f};
  ZVector maximum = {m_maximum[0], m_maximum[1], m_maximum[2], 1.0f};
  zdSetWorldMatrix(&m_worldMatrix);
  // The corners are already in the node's space, so a zero origin and an identity rotation leave
  // all placing to the world matrix.
  const ZVector origin = {0, 0, 0, 1};
  const ZQuaternion none = {0, 0, 0, 1};
  zdDrawBox(&origin, &none, &minimum, &maximum, 255, 200, 0, 96);
}

void CTWorldNodeTriggerSphere::DebugDraw() {
  zdSetWorldMatrix(&m_worldMatrix);
  zdDrawSphere(0, 0, 0, m_radius, 8, 0, 200, 255, 96, 0);
}

void CTWorldNodeTriggerPlane::DebugDraw() {
  zdSetWorldMatrix(&m_worldMatrix);
  // The rectangle's corners in its two in-plane axes.
  float corners[4][3];
  // The corners run around the rectangle, so neighbours differ in one coordinate and joining them
  // gives edges, not diagonals. With m_axis 1, half width 2 and half height 1 they are (-2,-1,0),
  // (2,-1,0), (2,1,0) and (-2,1,0).
  const float u[4] = {-m_halfWidth, m_halfWidth, m_halfWidth, -m_halfWidth};
  const float v[4] = {-m_halfHeight, -m_halfHeight, m_halfHeight, m_halfHeight};
  for (int i = 0; i < 4; ++i) {
    float* c = corners[i];
    // Axis 0 lays the rectangle in the xz plane, 1 in the xy plane, and any other value in the yz
    // plane.
    switch (m_axis) {
      case 0: c[0] = u[i], c[1] = 0, c[2] = v[i]; break;
      case 1: c[0] = u[i], c[1] = v[i], c[2] = 0; break;
      default: c[0] = 0, c[1] = v[i], c[2] = u[i]; break;
    }
  }
  for (int i = 0; i < 4; ++i) {
    const float* a = corners[i];
    // The mask wraps the index: after corner 3 comes (3 + 1) & 3 = 0, which closes the outline.
    const float* b = corners[(i + 1) & 3];
    zdDrawLine(a[0], a[1], a[2], b[0], b[1], b[2], 255, 0, 255, 160, 0);
  }
}

void CTWorldNodeTriggerBeam::DebugDraw() {
  float length = std::sqrt(m_end.x * m_end.x + m_end.y * m_end.y + m_end.z * m_end.z);
  // A beam of no length has no direction to turn the cylinder to, so nothing is drawn.
  if (length <= 0.0f) return;
  // The cylinder stands on the local y axis; turn y onto the beam.
  ZQuaternion q;
  zQuaternionFromDirectionRoll(&q, &m_end, 0.0f);
  ZMatrix turn, placed, toZ;
  zMatrixFromQuaternion(&turn, &q);
  // A quarter turn about x (half of pi) brings the cylinder's y axis onto the z line before the
  // beam's own rotation is combined with it.
  zMatrixRotationX(&toZ, 1.5707964f);
  ZMatrix beam;
  zMatrixMultiply(&beam, &turn, &toZ);
  zMatrixMultiply(&placed, &m_worldMatrix, &beam);
  // The node's matrix is already part of placed, so the world matrix must be identity or it would
  // be applied twice.
  zdSetWorldMatrixIdentity();
  zdDrawCylinder(m_radius, length, 8, 255, 64, 64, 128, 0, &placed);
}

// Points are evaluated in the spline's space and moved to the world here, hence the identity world
// matrix. A segment of type 0 is one white line; any other is drawn as steps chords plus two grey
// lines to its control points.
void CTWorldNodeSpline::DrawSpline(int steps) {
  zdSetWorldMatrixIdentity();
  zdSetTexture(0, nullptr);
  // With no steps the chord loop would not run, and a would still be the segment's start when the
  // second grey line is drawn from it.
  if (steps < 1) steps = 1;
  for (int i = 0; i < m_segmentCount; ++i) {
    const CTSplineSegment& s = m_segments[i];
    ZVector a, b;
    if (s.type == 0) {
      EvaluateSegment(&s, 0.0f, &a);
      EvaluateSegment(&s, 1.0f, &b);
      zMatrixTransformVector4InPlace(&m_worldMatrix, &a);
      zMatrixTransformVector4InPlace(&m_worldMatrix, &b);
      zdDrawLine(a.x, a.y, a.z, b.x, b.y, b.z, 255, 255, 255, 255, 0);
      continue;
    }
    EvaluateSegment(&s, 0.0f, &a);
    zMatrixTransformVector4InPlace(&m_worldMatrix, &a);
    // The loop below moves a along to the segment's end, so the start is saved for the first
    // control line.
    const ZVector start = a;
    for (int k = 1; k <= steps; ++k) {
      EvaluateSegment(&s, static_cast<float>(k) / static_cast<float>(steps), &b);
      zMatrixTransformVector4InPlace(&m_worldMatrix, &b);
      // Colour shows direction: with 20 steps shade goes from 12 (255 / 20 rounded down) to 255,
      // so a segment runs from near magenta to yellow.
      int shade = 255 * k / steps;
      zdDrawLine(a.x, a.y, a.z, b.x, b.y, b.z, 255, shade, 255 - shade, 255, 0);
      a = b;
    }
    ZVector c1 = {s.control[0], s.control[1], s.control[2], 1.0f};
    ZVector c2 = {s.control[3], s.control[4], s.control[5], 1.0f};
    zMatrixTransformVector4InPlace(&m_worldMatrix, &c1);
    zMatrixTransformVector4InPlace(&m_worldMatrix, &c2);
    zdDrawLine(start.x, start.y, start.z, c1.x, c1.y, c1.z, 128, 128, 128, 255, 0);
    zdDrawLine(a.x, a.y, a.z, c2.x, c2.y, c2.z, 128, 128, 128, 255, 0);
  }
}

void CTWorldNodeSpline::DebugDraw() { DrawSpline(20); }

// Each sprite set becomes one triangle strip built in the world's scratch buffer. A caller that
// passes 0 for setStates must have set the projection mode, world matrix and wrapping itself.
// Returning early touches no state, even if a restore was asked for.
void CTWorldSector::DrawQuads(int setStates, int restoreStates) {
  if (!m_spriteSetCount || !m_world || !m_world->m_spriteScratch || m_world->m_scratchCount <= 0) return;
  if (setStates) {
    zdSetProjectionMode(1, 0);
    zdSetWorldMatrix(&kIdentity);
    zdSetRenderState(ZRENDERSTATE_TEXTUREWRAP, 12, 0);
  }
  auto* scratch = static_cast<ZScreenVertex*>(m_world->m_spriteScratch);
  // Room for the sprites of one set: six vertices each make the joined strip.
  const int capacity = m_world->m_scratchCount;
  // Neither start value is meant to match a set, so the first set applies its texture, even a null
  // one, and its blend mode; later sets do so only on a change.
  void* lastTexture = reinterpret_cast<void*>(-1);
  int32_t lastBlend = -1;
  for (int i = 0; i < m_spriteSetCount; ++i) {
    const CTSectorSpriteSet& set = m_spriteSets[i];
    if (set.texture != lastTexture) {
      zdSetTexture(0, static_cast<ZTexture*>(set.texture));
      lastTexture = set.texture;
    }
    if (set.blendMode != lastBlend) {
      // Mode 4 draws without blending and writes depth; the other modes blend and leave depth
      // unwritten.
      if (set.blendMode == 4) {
        zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 0, 0);
        zdSetRenderState(ZRENDERSTATE_DEPTHWRITE, 1, 0);
      } else {
        zdSetRenderState(ZRENDERSTATE_BLENDMODE, static_cast<uint32_t>(set.blendMode), 0);
        zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
        zdSetRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
      }
      lastBlend = set.blendMode;
    }
    int used = 0, visible = 0;
    // The limit counts sprites that were accepted, so rejected ones use no room; once capacity is
    // reached the rest of the set is left out.
    for (int n = 0; n < set.spriteCount && visible < capacity; ++n) {
      CTSectorSprite& sprite = set.sprites[n];
      ZScreenVertex quad[4];
      if (!zdDrawSprite(&sprite.position, sprite.size[0], sprite.size[1], sprite.size[2], nullptr, sprite.values[0],
                        sprite.values[1], sprite.colour[0], sprite.colour[1], sprite.colour[2], sprite.colour[3], quad,
                        sprite.depthOffset))
        continue;
      // Joined into one strip by repeating the last vertex of a sprite and the first of the next.
      if (visible > 0) {
        // The repeated vertices make triangles of no area, which draw nothing. Each sprite starts
        // at a multiple of six, an even index, so all keep the same winding.
        scratch[used] = scratch[used - 1];
        scratch[used + 1] = quad[0];
        used += 2;
      }
      std::memcpy(scratch + used, quad, sizeof quad);
      used += 4;
      ++visible;
    }
    // The first sprite takes 4 vertices and each later one 6: three sprites give 4 + 6 + 6 = 16 =
    // 6 * 3 - 2.
    if (visible) zdDrawPrimitive(ZPRIM_TRISTRIP, scratch, 6 * visible - 2, ZFVF_SCREENVERTEX);
  }
  if (restoreStates) {
    zdSetProjectionMode(1, 0);
    zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 0, 0);
    zdSetRenderState(ZRENDERSTATE_DEPTHWRITE, 1, 0);
  }
}

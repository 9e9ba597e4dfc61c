// Developer drawing of an AI's senses: the view wedge, and the discs of its
// hearing and view ranges.
#include "engine/display/renderstate.h"
#include "engine/display/texture.h"
#include "engine/display/view.h"
#include "game/ai/aiperception.h"

// Draws an AI's view and ranges for developers. The vertex builders compute world-space points
// from the eye, the view direction and the ranges, and the draw methods send them on. DebugDraw
// draws only with this switch on and a valid eye, and shows the wedge alone, inside a DrawStates
// scope. The disc methods set up no render states of their own and use whatever is current.
int32_t DrawPerception = 0;

namespace {

constexpr float kDiscLift = 15.0f;
constexpr int32_t kRimPoints = 21;
// A step is 18 degrees, so 20 steps make the full turn and the 21st rim point falls on the first,
// closing the fan.
constexpr float kRimStep = 3.1415927f / 10.0f;
constexpr uint32_t kWedgeLineColour = 0xFFFFFFFFu;
constexpr uint32_t kWedgeColour = 0x60FF4040u;
constexpr uint32_t kHearingColour = 0x4040FF40u;
constexpr uint32_t kViewColour = 0x404040FFu;

ZVertex vertex(const ZVector& p, uint32_t colour) {
  ZVertex v{};
  v.x = p.x, v.y = p.y, v.z = p.z;
  v.ny = 1.0f;
  v.diffuse = colour;
  return v;
}

// The states the drawings want, pushed around them.
struct DrawStates {
  DrawStates() {
    zdPushRenderState(ZRENDERSTATE_CULLMODE, 0, 0);
    zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
    zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
    zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
    zdPushRenderState(ZRENDERSTATE_LIGHTING, 0, 0);
    // The vertices are already in world space, so no object transform may apply.
    zdSetWorldMatrixIdentity();
    zdSetTexture(0, nullptr);
  }
  // Pops in the reverse order of the pushes. Only the pushed states come back; the identity matrix
  // and the empty texture stay set.
  ~DrawStates() {
    zdPopRenderState(ZRENDERSTATE_LIGHTING);
    zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
    zdPopRenderState(ZRENDERSTATE_BLENDMODE);
    zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
    zdPopRenderState(ZRENDERSTATE_CULLMODE);
  }
};

}  // namespace

void CAIPerception::ViewWedgeVertices(ZVertex out[5]) const {
  const ZVector reach{viewDirection.x * viewRange, viewDirection.y * viewRange, viewDirection.z * viewRange, 0.0f};
  ZVector left, right;
  // Both edges turn about the vertical axis and keep the height of the view direction. With the
  // defaults and a level view they swing 81 degrees, ending about 1975 to the side and 313 ahead,
  // while the centre line runs the full 2000.
  zVectorRotateY(&left, &reach, -viewHalfAngle);
  zVectorRotateY(&right, &reach, viewHalfAngle);
  const auto at = [this](const ZVector& d) { return ZVector{eye.x + d.x, eye.y + d.y, eye.z + d.z, 1.0f}; };
  out[0] = vertex(eye, kWedgeLineColour);
  out[1] = vertex(at(reach), kWedgeLineColour);
  out[2] = vertex(eye, kWedgeColour);
  out[3] = vertex(at(left), kWedgeColour);
  out[4] = vertex(at(right), kWedgeColour);
}

void CAIPerception::DiscVertices(float radius, uint32_t colour, ZVertex out[22]) const {
  const ZVector centre{eye.x, eye.y + kDiscLift, eye.z, 1.0f};
  out[0] = vertex(centre, colour);
  const ZVector first{0.0f, 0.0f, radius, 0.0f};
  for (int32_t k = 0; k < kRimPoints; ++k) {
    ZVector d;
    zVectorRotateY(&d, &first, kRimStep * float(k));
    // Slot 0 holds the centre, hence the shift by one. Every rim point takes the centre's height,
    // so the disc lies flat.
    out[k + 1] = vertex(ZVector{centre.x + d.x, centre.y, centre.z + d.z, 1.0f}, colour);
  }
}

void CAIPerception::DebugDraw() {
  if (!DrawPerception || !valid) return;
  // Needs its name: an unnamed temporary would be destroyed at once and pop the states before the
  // wedge is drawn.
  DrawStates states;
  DrawViewWedge();
}

void CAIPerception::DrawViewWedge() {
  ZVertex v[5];
  ViewWedgeVertices(v);
  zdDrawPrimitive(ZPRIM_LINES, v, 2, ZFVF_VERTEX);
  zdDrawPrimitive(ZPRIM_TRIANGLES, v + 2, 3, ZFVF_VERTEX);
}

void CAIPerception::DrawHearingDisc() {
  ZVertex v[22];
  DiscVertices(hearingRange, kHearingColour, v);
  zdDrawPrimitive(ZPRIM_TRIFAN, v, 22, ZFVF_VERTEX);
}

void CAIPerception::DrawViewDisc() {
  ZVertex v[22];
  DiscVertices(viewRange, kViewColour, v);
  zdDrawPrimitive(ZPRIM_TRIFAN, v, 22, ZFVF_VERTEX);
}

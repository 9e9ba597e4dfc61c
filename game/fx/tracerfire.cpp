/*
 * Shows each shot as a thin ribbon that flies from its start to its end. AddTracer fills a free
 * slot in a fixed pool, Update moves the rear and front points along the shot until they meet, and
 * Render builds a ribbon facing the camera for each active slot. AddShotTracer reaches the system
 * through TheTracerFireSystem, which the constructor sets and the destructor clears. The tuning
 * globals are read at different times: width when a shot is added, colour and alpha at every draw.
 */
#include "game/fx/tracerfire.h"

#include <cmath>

#include "engine/display/displaystate.h"
#include "engine/display/renderstate.h"
#include "engine/display/texture.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "game/fx/fxdraw.h"

int32_t TracersEnabled = 1;
float TracerWidth = 2.34f;
int32_t TracerColour = 138;
int32_t TracerAlpha = 9;
CTraserFireSystem* TheTracerFireSystem = nullptr;

namespace {

float Dot(const ZVector& a, const ZVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
ZVector Sub(const ZVector& a, const ZVector& b) { return ZVector{a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
ZVector Along(const ZVector& p, const float d[3], float s) {
  return ZVector{p.x + d[0] * s, p.y + d[1] * s, p.z + d[2] * s, 1.0f};
}

}  // namespace

CTraserFireSystem::CTraserFireSystem() {
  texture = AcquireEffectTexture(zkStringCRC("bullet_tracer.bmp"));
  TheTracerFireSystem = this;
}

CTraserFireSystem::~CTraserFireSystem() {
  // A system created later may have taken over the pointer, so it is cleared only if it still
  // refers to this one.
  if (TheTracerFireSystem == this) TheTracerFireSystem = nullptr;
  ReleaseEffectTexture(texture);
  texture = nullptr;
}

int32_t CTraserFireSystem::AddTracer(const ZVector& start, const ZVector& end) {
  if (!TracersEnabled) return 0;
  // The first inactive slot is taken. When all are busy the shot is dropped, yet the result is
  // still 1; 0 means only that tracers are switched off.
  for (CTracer& t : tracers) {
    if (t.active) continue;
    t = CTracer{};
    t.active = 1;
    t.life = 40.0f;
    t.start = ZVector{start.x, start.y, start.z, 1.0f};
    t.end = ZVector{end.x, end.y, end.z, 1.0f};
    t.rear = t.start;
    t.front = t.end;
    const ZVector d = Sub(t.end, t.start);
    t.distanceSquared = Dot(d, d);
    const float length = std::sqrt(t.distanceSquared);
    // A shot whose start and end coincide has no direction, and dividing by its length would give
    // invalid numbers.
    if (length > 0.0f) {
      t.direction[0] = d.x / length;
      t.direction[1] = d.y / length;
      t.direction[2] = d.z / length;
    }
    // The width varies by up to 1 either way, so the default 2.34 gives 1.34 to 3.34.
    t.width = TracerWidth + 2.0f * (float(zRandom()) / 32767.0f) - 1.0f;
    t.length = 0.0f;
    t.firstUpdate = 1;
    t.reachedEnd = 0;
    break;
  }
  return 1;
}

void CTraserFireSystem::UpdateTracer(CTracer& t, float dt) {
  // Life starts at 40 and drops by 10 per unit of dt, so a tracer lasts at most four units even if
  // it has not arrived.
  t.life -= 10.0f * dt;
  if (t.life < 0.0f) t.life = 0.0f;
  const float step = kSpeed * dt;
  const float grown = t.length + step;
  if (t.firstUpdate) {
    // The whole shot line shows in the first frame; the front stays at the end.
    t.firstUpdate = 0;
    // A shot shorter than one step counts as arrived at once. With a distance of 50 and a step of
    // 100, the next update puts the rear 50 past the end and retires the tracer.
    if (grown * grown > t.distanceSquared && !t.reachedEnd)
      t.reachedEnd = 1;
    else
      t.length = grown;
    return;
  }
  if (grown * grown > t.distanceSquared && !t.reachedEnd) {
    t.length = grown;
    t.reachedEnd = 1;
  }
  // The ribbon first grows from a resting rear; once it is long enough, or has arrived, the rear
  // moves instead. Growth is checked before the step is added, so the length can pass kMaxLength
  // by less than one step.
  if (t.length >= kMaxLength || t.reachedEnd)
    t.rear = Along(t.rear, t.direction, step);
  else
    t.length += step;
  if (!t.reachedEnd) {
    // The end is reached once the new front lies on or past it along the
    // shot. (Comparing against the old front instead would miss a front that
    // landed exactly on the end, which then flew on past the hit point.)
    const ZVector front = Along(t.rear, t.direction, t.length);
    const ZVector left = Sub(t.end, front);
    if (left.x * t.direction[0] + left.y * t.direction[1] + left.z * t.direction[2] <= 0.0f)
      t.reachedEnd = 1;
    else
      t.front = front;
  }
  if (t.reachedEnd) t.front = t.end;
  const ZVector span = Sub(t.front, t.rear);
  const float along = span.x * t.direction[0] + span.y * t.direction[1] + span.z * t.direction[2];
  const bool met = t.rear.x == t.front.x && t.rear.y == t.front.y && t.rear.z == t.front.z;
  // The rear seldom lands exactly on the front, so a negative distance along the shot, meaning the
  // rear has passed it, ends the tracer too.
  if (met || t.life == 0.0f || along < 0.0f) t.active = 0;
}

void CTraserFireSystem::Update(float dt) {
  for (CTracer& t : tracers)
    if (t.active) UpdateTracer(t, dt);
}

int32_t CTraserFireSystem::ActiveCount() const {
  int32_t n = 0;
  for (const CTracer& t : tracers) n += t.active ? 1 : 0;
  return n;
}

void CTraserFireSystem::DrawTracer(CTracer& t) {
  const ZVector& eye = zdViewState.cameraPosition;
  const ZVector a = Sub(t.rear, eye), b = Sub(t.rear, t.front);
  // The cross product of the line of sight and the tracer is at right angles to both, which turns
  // the flat side to the camera. It is zero when the camera lies on the tracer's line, and then
  // the ribbon has no width.
  ZVector side{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
  const float n = std::sqrt(Dot(side, side));
  if (n > 0.0f) side = ZVector{side.x / n, side.y / n, side.z / n, 0.0f};
  // Colour and alpha flicker: drawn anew every frame.
  const int32_t k = (TracerColour + (zRandom() & 7) - 4) & 255;
  const int32_t al = (TracerAlpha + (zRandom() & 7) - 4) & 255;
  const uint32_t colour = zdColourTableRed[k] | zdColourTableGreen[k] | zdColourTableBlue[k] | zdColourTableAlpha[al];
  const ZVector* ends[4] = {&t.rear, &t.rear, &t.front, &t.front};
  const float sides[4] = {t.width, -t.width, t.width, -t.width};
  const float uv[4][2] = {{1, 0}, {1, 1}, {0, 0}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    ZVertex& v = t.vertices[i];
    v = ZVertex{};
    v.x = ends[i]->x + side.x * sides[i];
    v.y = ends[i]->y + side.y * sides[i];
    v.z = ends[i]->z + side.z * sides[i];
    v.diffuse = colour;
    v.u = uv[i][0];
    v.v = uv[i][1];
  }
  zdDrawPrimitive(ZPRIM_TRISTRIP, t.vertices, 4, ZFVF_VERTEX);
}

void CTraserFireSystem::Render() {
  zdPushProjectionMode(1);
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 3, 0);
  // Tracer vertices are already in world coordinates, so a matrix left by an earlier draw would
  // displace them.
  zdSetWorldMatrixIdentity();
  zdSetTexture(0, EffectTexture(texture));
  for (CTracer& t : tracers)
    if (t.active) DrawTracer(t);
  zdSetTexture(0, nullptr);
  zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdPopProjectionMode();
}

void AddShotTracer(const ZVector& start, const ZVector& end) {
  // Without a tracer system the shot simply goes without a tracer, so callers need not check for
  // one.
  if (TheTracerFireSystem != nullptr) TheTracerFireSystem->AddTracer(start, end);
}

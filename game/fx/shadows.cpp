/*
 * Draws the shadows of entities onto nearby level triangles, either as a rendered silhouette
 * projected from the light or as a soft blob texture. CShadowSystem keeps one list per kind and
 * runs them in steps: Update aims the casters and gathers receivers, RenderShadowMaps redraws the
 * silhouettes that changed, and Render lays both kinds on the ground. The steps talk through each
 * caster's flags: movement, light, turning and fading raise them, and the step that does the work
 * clears them. What is known of the entities comes through the ShadowCasters interface, which may
 * be absent.
 */
#include "game/fx/shadows.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/actor/zactor.h"
#include "engine/display/debugdraw.h"
#include "engine/display/drawlimit.h"
#include "engine/display/renderstate.h"
#include "engine/display/view.h"
#include "engine/display/zdisplay.h"
#include "engine/effects/teffects.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/fx/fxdraw.h"
#include "game/fx/markablesurfaces.h"
#include "game/shell/gameconfig.h"
#include "game/shell/gameentity.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestats.h"
#include "game/shell/resourceactor.h"

namespace {
// May be null, so each use tests it first. Without it ModelOf finds no model, and a caster bound
// in that state has no actor and casts nothing.
ShadowCasters* theCasters = nullptr;
}  // namespace
void SetShadowCasters(ShadowCasters* casters) { theCasters = casters; }
ShadowCasters* TheShadowCasters() { return theCasters; }
CShadowSystem* TheShadowSystem = nullptr;

namespace {

// Aiming follows small movements, while gathering, which searches the level's surfaces, waits for
// a larger one.
constexpr float kAimStep = 0.1f;
constexpr float kGatherStep = 20.0f;
constexpr float kElevation = 1.0471976f;  // the light always stands 60 degrees high
// Compared directly with a dot product of directions, so it acts as a cosine: 0.1745 admits
// surfaces turned up to about 80 degrees away from the light, and the blob's 0.0873 up to about
// 85.
constexpr float kProjectedFacing = 0.17453292f;
constexpr float kBlobFacing = 0.08726646f;
// The blob texture covers 140 units, 70 to each side of the target. The blob's box reaches 90, and
// the spare 20 equals kGatherStep, the distance an entity may move before the receivers are
// gathered again.
constexpr float kBlobTexelSpan = 140.0f;

float Dot(const ZVector& a, const ZVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Tests each axis by itself, not the distance: a move of 0.08 on all three axes does not exceed a
// step of 0.1.
bool MovedMore(const ZVector& a, const ZVector& b, float step) {
  return std::fabs(a.x - b.x) > step || std::fabs(a.y - b.y) > step || std::fabs(a.z - b.z) > step;
}

ZTexture* LoadedTexture(const char* name) {
  return reinterpret_cast<ZTexture*>(zLoadResource(nullptr, name, ZRESOURCETYPE_TEXR, ZRESOURCE_GROUP_NONE));
}

// The depth bias of shadows per level (act 1-5, stage 1-3): the same in every level.
float ShadowDepthBias(int32_t /*act*/, int32_t /*stage*/) { return -0.005f; }

// A caster's view of a shadow-map render: the entity's model first, then the
// weapons in its hands, each opening or closing the camera's target as it
// comes first or last.
void RenderIntoMap(CZBlurredRenderTextureCamera* camera, ZActorInstance* instance, uint32_t renderFlags) {
  camera->BeginRender(renderFlags & (ZPROJRENDER_CLEAR | ZPROJRENDER_SELECT));
  zaDrawActorInstance(instance, 7, 0);
  camera->EndRender(renderFlags & ZPROJRENDER_RESTORE);
}

// The part of a convex polygon on one side of the plane where coordinate
// `axis` equals `bound` (keep > 0: the side above it, else below); the count
// of the vertices written to out (room for n + 1).
int ClipToBound(const ZVector* in, int n, ZVector* out, int axis, float bound, float keep) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    // The coordinates are reached by index from x, which relies on x, y and z lying next to each
    // other in ZVector. A vertex exactly on the plane counts as inside.
    const ZVector& a = in[i];
    const ZVector& b = in[(i + 1) % n];
    const float da = keep * ((&a.x)[axis] - bound), db = keep * ((&b.x)[axis] - bound);
    if (da >= 0.0f) out[m++] = a;
    if ((da >= 0.0f) != (db >= 0.0f)) {
      // Reached only when the edge's ends lie on different sides, so da - db cannot be zero. With
      // da = 2 and db = -6, t is 0.25 and the new vertex lies a quarter of the way from a to b.
      const float t = da / (da - db);
      out[m++] = ZVector{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, 1.0f};
    }
  }
  return m;
}

ResourceActor* ModelOf(GameEntity* e) {
  return e != nullptr && theCasters != nullptr ? theCasters->Model(e) : nullptr;
}

}  // namespace

int32_t ShadowMapSize(int32_t detail) {
  static const int32_t kSizes[3] = {256, 128, 64};
  // Values outside the table take its ends: -1 gives 256 and 5 gives 64.
  return kSizes[std::clamp(detail, 0, 2)];
}

// ---- Receiver list -------------------------------------------------------------

void ShadowReceiverList::Init(int32_t wanted) {
  // Frees an earlier array, so a caster can be initialised again. If the allocation fails the
  // capacity is 0, and Visit then stops the search at its first triangle.
  Free();
  triangles = new (std::nothrow) ShadowTriangle[size_t(std::max(wanted, 0))];
  capacity = triangles != nullptr ? wanted : 0;
}

void ShadowReceiverList::Free() {
  delete[] triangles;
  triangles = nullptr;
  capacity = count = 0;
}

// ---- Caster base ---------------------------------------------------------------

bool CShadowCaster::EntityVisible() const {
  if (entity == nullptr) return false;
  if (theCasters != nullptr) return theCasters->Visible(entity);
  return entity->IsNodeEnabled();
}

// Doubles as the null test for actor: the Update methods read its fields only after this has
// returned true.
bool CShadowCaster::ActorCasts() const { return actor != nullptr && (actor->shadowFlags & ACTOR_SHADOW_CASTS); }

void CShadowCaster::Rebind(GameEntity* e) {
  entity = e;
  actor = ModelOf(e);
  // A new entity makes aim, receivers and map stale. Clearing SHADOW_READY keeps the projected
  // caster from drawing until its next Update, and a fixed direction survives the change.
  flags = uint8_t((flags | SHADOW_REAIM | SHADOW_REGATHER | SHADOW_REDRAW) & ~SHADOW_READY);
}

void CShadowCaster::SetFixedDirection(const ZVector& v) {
  fixedDirection = v;
  flags |= SHADOW_FIXEDDIR;
}

void CShadowCaster::SetLightDirection(const ZVector& v) {
  // Only the heading of the light counts.
  const ZVector ahead{0.0f, 0.0f, -1.0f, 1.0f};
  ZVector d;
  // Only x and z enter the heading, so v = (-1, y, 0) gives atan2(1, 0), a quarter turn, whatever
  // y is. The pitch is always kElevation.
  zVectorRotateXY(&d, &ahead, kElevation, std::atan2(-v.x, -v.z));
  d.w = 1.0f;
  // An unchanged direction raises no flags, so setting the same light again need not cause a new
  // aim and search.
  if (d.x != direction.x || d.y != direction.y || d.z != direction.z) {
    direction = d;
    flags |= SHADOW_REAIM | SHADOW_REGATHER;
  }
}

// Each reference position moves only when its step is exceeded, so slow drift adds up: two moves
// of 0.06 along one axis raise SHADOW_REAIM on the second. The entity must not be null; the
// callers have tested EntityVisible.
void CShadowCaster::TestMovement() {
  const ZVector& p = entity->transform.position;
  if (MovedMore(p, aimPosition, kAimStep)) {
    flags |= SHADOW_REAIM;
    aimPosition = p;
  }
  if (MovedMore(p, gatherPosition, kGatherStep)) {
    flags |= SHADOW_REGATHER;
    gatherPosition = p;
  }
}

// Receives the triangles of the surface search, with the caster as user. Returning false asks for
// no more once the list is full, so triangles visited later are left out.
bool CShadowCaster::Visit(const ShadowTriangle& t, void* user) {
  auto* self = static_cast<CShadowCaster*>(user);
  ShadowReceiverList& list = self->receivers;
  if (list.count >= list.capacity) return false;
  if (self->Keeps(t)) list.triangles[list.count++] = t;
  return list.count < list.capacity;
}

void CShadowCaster::GatherReceivers() {
  // Emptied before the early return, so that a level without surfaces leaves no triangles of an
  // older search.
  receivers.count = 0;
  MarkableSurfaces* surfaces = TheMarkableSurfaces();
  if (receivers.triangles == nullptr || surfaces == nullptr) return;
  // Projected casters take the surfaces of the first receive kind before the second.
  surfaces->ShadowReceiversNear(boxMin, boxMax, 0x02, &Visit, this);
  if (kind == KIND_PROJECTED && receivers.count < receivers.capacity)
    surfaces->ShadowReceiversNear(boxMin, boxMax, 0x04, &Visit, this);
}

void CShadowCaster::DebugDraw() {
  zdSetWorldMatrixIdentity();
  // The box is already in world coordinates, hence the zero origin and the empty rotation.
  const ZVector origin{0, 0, 0, 1}, lo{boxMin[0], boxMin[1], boxMin[2], 1}, hi{boxMax[0], boxMax[1], boxMax[2], 1};
  const ZQuaternion none{0, 0, 0, 1};
  zdDrawBox(&origin, &none, &lo, &hi, 255, 255, 255, 255);
  // The triangles coincide with the level's own surfaces, and the bias separates the two in depth.
  zdSetDepthBias(-0.01f);
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdSetTexture(0, nullptr);
  ZVertex v[3];
  const uint32_t colour = PackEffectColour(0, 255, 0, 32);
  for (int32_t i = 0; i < receivers.count; ++i) {
    for (int k = 0; k < 3; ++k) {
      const ZVector& c = receivers.triangles[i].corner[k];
      v[k] = ZVertex{c.x, c.y, c.z, 0, 0, 0, colour, 0, 0};
    }
    zdDrawPrimitive(ZPRIM_TRIANGLES, v, 3, ZFVF_VERTEX);
  }
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdSetDepthBias(0.0f);
}

// ---- Projected caster ----------------------------------------------------------

bool CProjectedShadow::Init(GameEntity* e) {
  entity = e;
  actor = ModelOf(e);
  // 15 by 11.25 degrees in radians. The lens, the actor and the distances are set before
  // CreateCamera, which hands them to the new camera.
  fovH = 0.2617994f;
  fovV = 0.1963495f;
  nearDistance = 50.0f;
  farDistance = 1400.0f;
  distance = 1200.0f;
  // Fails when shadows are switched off or the camera cannot be allocated; CreateCharacterShadow
  // then deletes the caster.
  if (!CreateCamera()) return false;
  ZVector light;
  if (theCasters != nullptr && theCasters->LightDirection(&light)) SetLightDirection(light);
  receivers.Init(kReceivers);
  delete[] vertices;
  // Room for three vertices per receiver. Clipping can turn one receiver into several triangles,
  // so DrawReceivers sends a full buffer and starts over. A failed allocation leaves null, which
  // it tests.
  vertices = new (std::nothrow) ZVertex[size_t(kReceivers) * 3];
  aimPosition = gatherPosition = ZVector{0, 0, 0, 1};
  opacity = 1.0f;
  shadowAlpha = 145;
  return true;
}

bool CProjectedShadow::CreateCamera() {
  // Drops an existing camera first, so the method serves both the first creation and
  // RestoreTargets.
  DeleteCamera();
  if (!TheGameConfig.shadows) return false;
  const int32_t size = ShadowMapSize(TheGameConfig.shadowDetail);
  camera = new (std::nothrow) CZBlurredRenderTextureCamera(1, size, size);
  if (camera == nullptr) return false;
  // Passes the caster's own values back in, because a new camera does not have its lens yet.
  SetProjection(fovH, fovV, nearDistance, farDistance, distance);
  if (actor != nullptr) camera->AttachTargetToActor(actor->instance, nullptr, 1);
  // The new target holds no silhouette, so the map must be redrawn even for an entity that stands
  // still.
  flags |= SHADOW_REAIM | SHADOW_REGATHER | SHADOW_REDRAW;
  camera->SetFilterTexture(LoadedTexture("shadowfade.bmp"));
  return true;
}

void CProjectedShadow::DeleteCamera() {
  delete camera;
  camera = nullptr;
}

void CProjectedShadow::Release() {
  DeleteCamera();
  receivers.Free();
  delete[] vertices;
  vertices = nullptr;
}

// The values are stored even without a camera; the next CreateCamera applies them.
void CProjectedShadow::SetProjection(float h, float v, float nearD, float farD, float dist) {
  fovH = h, fovV = v, nearDistance = nearD, farDistance = farD, distance = dist;
  if (camera != nullptr) camera->SetLens(h, v, nearD, farD);
}

void CProjectedShadow::Rebind(GameEntity* e) {
  CShadowCaster::Rebind(e);
  // The camera was attached to the previous model and must follow the new one.
  if (camera != nullptr && actor != nullptr) camera->AttachTargetToActor(actor->instance, nullptr, 1);
}

// Works in a fixed order: find what changed, aim the camera, then gather. The receiver box is
// built from the light position and camera rotation that aiming produces, and Keeps uses the same
// results.
void CProjectedShadow::Update() {
  if (!EntityVisible() || !ActorCasts()) return;
  TestMovement();
  // A model with this flag gets a new map at each Update. For others a map is asked for here only
  // when the entity turns, found by exact comparison.
  if (actor->shadowFlags & ACTOR_SHADOW_ALWAYSREDRAW) {
    flags |= SHADOW_REDRAW;
  } else {
    const ZQuaternion& q = entity->transform.rotation;
    if (q.x != lastOrientation.x || q.y != lastOrientation.y || q.z != lastOrientation.z ||
        q.w != lastOrientation.w) {
      lastOrientation = q;
      flags |= SHADOW_REDRAW;
    }
  }
  const float fade = std::clamp(actor->opacity, 0.0f, 1.0f);
  if (fade != opacity) {
    opacity = fade;
    // The fade is carried by the camera's clear colour, which is set only while aiming.
    flags |= SHADOW_REAIM;
  }
  if ((flags & SHADOW_REAIM) && camera != nullptr) {
    const ZVector& aim = (flags & SHADOW_FIXEDDIR) ? fixedDirection : direction;
    zQuaternionFromDirection(&cameraOrientation, &aim, 0.0f);
    camera->SetOrientation(&cameraOrientation, distance, 0);
    shadowAlpha = 145;
    // The darkness of the shadow: full opacity gives 255 - 145 = 110, half gives 255 - 72 = 183,
    // and zero gives 255.
    camera->SetClearColour(255 - int32_t(opacity * 145.0f));
    camera->Update();
    lightPosition = camera->Eye();
    target = camera->Target();
    // The direction is taken back from the camera, pointing from the target to the light, so that
    // Keeps tests triangles along the line of the projection, also when a fixed direction was used
    // for the aim.
    ZVector d{lightPosition.x - target.x, lightPosition.y - target.y, lightPosition.z - target.z, 0.0f};
    zVectorNormalise(&direction, &d);
    direction.w = 1.0f;
  }
  if (flags & SHADOW_REGATHER) {
    ComputeReceiverBox();
    GatherReceivers();
  }
  // SHADOW_REDRAW is left standing for RenderShadowMaps, which clears it.
  flags = uint8_t((flags & ~(SHADOW_REAIM | SHADOW_REGATHER)) | SHADOW_READY);
}

void CProjectedShadow::ComputeReceiverBox() {
  // The frustum: its apex at the light and the two far corners.
  const float f = farDistance, hx = fovH * 0.5f, hy = fovV * 0.5f;
  // With the lens set by Init the corners lie about 183 units to the side, 137 up or down and 1388
  // ahead. Two opposite corners and the apex stand for the whole frustum.
  const ZVector local[3] = {{0, 0, 0, 1},
                            {f * std::sin(hx), f * std::sin(hy), f * std::cos(hx), 1},
                            {-f * std::sin(hx), -f * std::sin(hy), f * std::cos(hx), 1}};
  const ZMatrix* rotation = camera != nullptr ? &camera->CameraRotation() : nullptr;
  ZMatrix fallback;
  // Without a camera the last aimed orientation gives the rotation.
  if (rotation == nullptr) {
    zMatrixFromQuaternion(&fallback, &cameraOrientation);
    rotation = &fallback;
  }
  for (int i = 0; i < 3; ++i) {
    ZVector w;
    zMatrixTransformVector4(&w, rotation, &local[i]);
    const float p[3] = {w.x + lightPosition.x, w.y + lightPosition.y, w.z + lightPosition.z};
    for (int a = 0; a < 3; ++a) {
      // The apex starts the box and the two corners widen it.
      boxMin[a] = i == 0 ? p[a] : std::min(boxMin[a], p[a]);
      boxMax[a] = i == 0 ? p[a] : std::max(boxMax[a], p[a]);
    }
  }
  // Characters narrow it to the ground around them.
  float head = 0.0f;
  // Where no head height is known, the box of the frustum stays as it is.
  if (theCasters == nullptr || !theCasters->HeadHeight(entity, &head)) return;
  const ZVector& p = entity->transform.position;
  // With the light above, the box ends 30 units over the head, which leaves out ceilings and
  // ledges higher up. With the light below, it starts at the character's position.
  if (lightPosition.y < target.y)
    boxMin[1] = p.y;
  else
    boxMax[1] = head + 30.0f;
  const float pos[3] = {p.x, p.y, p.z};
  const float light[3] = {lightPosition.x, lightPosition.y, lightPosition.z};
  const float aim[3] = {target.x, target.y, target.z};
  // Cuts off the light's side on the two ground axes. With the light at x = 200, the aim at 500
  // and the character at 500, the box starts at 430 and its far end moves out by 70.
  for (int a : {0, 2}) {
    if (aim[a] > light[a]) {
      boxMin[a] = pos[a] - 70.0f;
      boxMax[a] += 70.0f;
    } else {
      boxMax[a] = pos[a] + 70.0f;
      boxMin[a] -= 70.0f;
    }
  }
}

// Decides whether a triangle found in the box can take the shadow. The cheap plane and facing
// tests come first, then the position relative to the character.
bool CProjectedShadow::Keeps(const ShadowTriangle& t) const {
  const ZVector& n = t.normal;
  if (Dot(n, lightPosition) - Dot(n, t.corner[0]) < 0.0f) return false;  // the light lies behind it
  if (Dot(n, direction) < kProjectedFacing) return false;
  // Only what lies near the character, on its far side from the light.
  const ZVector& P = target;
  // Level ground, up to 60 degrees of slope, may reach 41 units towards the light, since the feet
  // stand on it. Walls get no such margin.
  const float m = n.y >= 0.5f ? 41.0f : 0.0f;
  bool lightSide = false;
  const float pointAxis[2] = {P.x, P.z}, lightAxis[2] = {lightPosition.x, lightPosition.z};
  for (int a = 0; a < 2; ++a) {
    float c[3];
    for (int k = 0; k < 3; ++k) c[k] = a == 0 ? t.corner[k].x : t.corner[k].z;
    const float at = pointAxis[a];
    if (at > lightAxis[a]) {
      // With the light at x = 0 and the target at 100, a floor triangle is dropped when all its
      // corners lie below 59, and a wall when they lie below 100. One corner beyond the limit
      // keeps it.
      if (c[0] < at - m && c[1] < at - m && c[2] < at - m) return false;
      lightSide = lightSide || (c[0] < at && c[1] < at && c[2] < at);
    } else {
      if (c[0] > at + m && c[1] > at + m && c[2] > at + m) return false;
      lightSide = lightSide || (c[0] > at && c[1] > at && c[2] > at);
    }
  }
  // A triangle wholly on the light's side may rise only 10 units above the target before it is
  // dropped, others 40. Only triangles with the floor margin can get here with lightSide set.
  const float r = lightSide ? 10.0f : 40.0f;
  if (t.corner[0].y > P.y + r && t.corner[1].y > P.y + r && t.corner[2].y > P.y + r) return false;
  // Last, at least one corner must lie beyond a plane through a point 40 units above the target,
  // measured away from the light.
  const ZVector base{P.x, P.y + 40.0f, P.z, 1.0f};
  for (const ZVector& v : t.corner) {
    const ZVector off{v.x - base.x, v.y - base.y, v.z - base.z, 0.0f};
    if (-Dot(direction, off) > 0.0f) return true;
  }
  return false;
}

// Draws the entity's model and held weapons into the map as one silhouette, so the target is
// opened by the first of them and closed by the last.
void CProjectedShadow::RenderShadowMap() {
  if (actor == nullptr || !actor->loaded || !ActorCasts() || camera == nullptr) return;
  if (camera->RenderTarget() == nullptr) {
    zkPrintf("render shadowmap: No target\n");
    return;
  }
  ZActorInstance* held[4] = {};
  // The count is held to the size of held, whatever the interface returns.
  const int32_t weapons =
      theCasters != nullptr ? std::clamp(theCasters->HeldWeaponModels(entity, held, 4), 0, 4) : 0;
  if (weapons == 0) {
    RenderIntoMap(camera, actor->instance, 7);
    return;
  }
  RenderIntoMap(camera, actor->instance, 3);
  // With two weapons the calls carry 3, 0 and 4: the body clears and selects the target, the first
  // weapon only draws, and the last one restores.
  for (int32_t i = 0; i < weapons; ++i) RenderIntoMap(camera, held[i], i + 1 < weapons ? 0 : 4);
}

void CProjectedShadow::DrawReceivers() {
  if (!EntityVisible() || !(flags & SHADOW_READY) || !ActorCasts() || camera == nullptr || vertices == nullptr)
    return;
  // Tested before the projection is applied, so each application below is matched by its removal
  // at the end.
  if (receivers.count == 0) return;
  const uint32_t colour = PackEffectColour(127, 127, 127, 127);
  camera->ApplyFilteredProjection();
  // Only the receiver box can take the shadow; a receiver's triangle (a
  // whole floor of a coarse mesh) is cut down to it first, so that the
  // projection is not run over pixels that it leaves as they are.
  constexpr int32_t kCapacity = kReceivers * 3;
  int32_t n = 0;
  for (int32_t i = 0; i < receivers.count; ++i) {
    // Six cuts add at most one vertex each to a triangle, so a polygon has no more than 9 and
    // fits.
    ZVector polygon[2][12];
    int m = 3;
    for (int k = 0; k < 3; ++k) polygon[0][k] = receivers.triangles[i].corner[k];
    int from = 0;
    // Each cut reads one buffer and writes the other, and from names the one with the latest
    // result. A polygon cut away to fewer than three vertices ends the loop and yields no
    // triangles.
    for (int axis = 0; axis < 3 && m >= 3; ++axis) {
      m = ClipToBound(polygon[from], m, polygon[1 - from], axis, boxMin[axis], 1.0f);
      from = 1 - from;
      if (m < 3) break;
      m = ClipToBound(polygon[from], m, polygon[1 - from], axis, boxMax[axis], -1.0f);
      from = 1 - from;
    }
    // Splits the convex polygon into a fan round its first vertex: five vertices give 0-1-2, 0-2-3
    // and 0-3-4.
    for (int k = 1; k + 1 < m; ++k) {
      // Tested before each whole triangle, so a batch never ends within one.
      if (n + 3 > kCapacity) {
        zdDrawPrimitive(ZPRIM_TRIANGLES, vertices, n, ZFVF_VERTEX);
        n = 0;
      }
      for (const ZVector* c : {&polygon[from][0], &polygon[from][k], &polygon[from][k + 1]})
        vertices[n++] = ZVertex{c->x, c->y, c->z, 0, 0, 0, colour, 0, 0};
    }
  }
  if (n > 0) zdDrawPrimitive(ZPRIM_TRIANGLES, vertices, n, ZFVF_VERTEX);
  camera->RemoveFilteredProjection();
}

void CProjectedShadow::DebugDraw() {
  CShadowCaster::DebugDraw();
  if (camera != nullptr) camera->DrawFrustum();
}

// ---- Blob caster ---------------------------------------------------------------

bool CBlobShadow::Init(GameEntity* e) {
  entity = e;
  actor = ModelOf(e);
  receivers.Init(kReceivers);
  delete[] vertices;
  vertices = new (std::nothrow) ZVertex[size_t(kReceivers) * 3];
  vertexCount = 0;
  // Assigned, not added, so that a second Init also drops SHADOW_READY and a fixed direction.
  flags = SHADOW_REAIM | SHADOW_REGATHER | SHADOW_REDRAW;
  aimPosition = gatherPosition = ZVector{0, 0, 0, 1};
  // Points straight down, away from the light, the opposite sense to the projected caster's
  // direction; Keeps reverses the sign to match.
  direction = ZVector{0, -1, 0, 1};
  shadowAlpha = 127;
  opacity = 1.0f;
  return true;
}

void CBlobShadow::Release() {
  receivers.Free();
  delete[] vertices;
  vertices = nullptr;
  vertexCount = 0;
}

void CBlobShadow::Update() {
  if (!EntityVisible() || !ActorCasts()) return;
  TestMovement();
  const ZVector& p = entity->transform.position;
  // The texture is centred on the target, so it must move before BuildVertices runs.
  if (flags & SHADOW_REAIM) target = p;
  if (flags & SHADOW_REGATHER) {
    float y = p.y;
    if (theCasters != nullptr) theCasters->LyingBodyHeight(entity, &y);
    // At x = 300 the box runs from 210 to 390. It reaches 140 units down but only 17.5 up, so a
    // blob finds ground below an entity in the air without climbing onto higher surfaces. A lying
    // body may supply its own height for this.
    boxMin[0] = p.x - 90.0f, boxMax[0] = p.x + 90.0f;
    boxMin[1] = y - 140.0f, boxMax[1] = y + 17.5f;
    boxMin[2] = p.z - 90.0f, boxMax[2] = p.z + 90.0f;
    GatherReceivers();
  }
  if (actor->opacity != opacity) {
    opacity = std::clamp(actor->opacity, 0.0f, 1.0f);
    // The opacity is stored in the vertex colours, so a fade needs them rebuilt.
    flags |= SHADOW_REAIM;
  }
  if (flags & SHADOW_REAIM) BuildVertices();
  flags = uint8_t((flags & ~(SHADOW_REAIM | SHADOW_REGATHER)) | SHADOW_READY);
}

// With the downward direction of Init this is simply normal.y >= 0.087, which keeps floors and
// slopes and drops walls and ceilings.
bool CBlobShadow::Keeps(const ShadowTriangle& t) const { return -Dot(t.normal, direction) >= kBlobFacing; }

void CBlobShadow::BuildVertices() {
  vertexCount = 0;
  if (vertices == nullptr) return;
  const uint32_t colour = PackEffectColour(64, 64, 64, int32_t(127.0f * opacity));
  // The receiver list is limited to kReceivers, which keeps the vertices within their array. A
  // corner at the target gets texture coordinate 0.5, one 70 units further along x gets 0, and one
  // 70 units back gets 1.
  for (int32_t i = 0; i < receivers.count; ++i)
    for (const ZVector& c : receivers.triangles[i].corner)
      vertices[vertexCount++] = ZVertex{c.x, c.y, c.z, 0, 0, 0, colour, 0.5f - (c.x - target.x) / kBlobTexelSpan,
                                        0.5f - (c.z - target.z) / kBlobTexelSpan};
}

void CBlobShadow::DrawReceivers() {
  if (vertexCount == 0 || !EntityVisible() || !ActorCasts()) return;
  // No blobs under the hidden extras while a video plays over the stage.
  if (theCasters != nullptr && theCasters->VideoPlaying() && (entity->kindFlags & 0x400)) return;
  // The texture lies on a square round the target, read clamped: with a
  // black edge the receivers beyond it are left as they are, and the draw is
  // held to the square.
  float lo[3], hi[3];
  // The flag remembers whether a limit was begun, so that it is ended only then; without one the
  // triangles are drawn whole.
  const bool limited = TheShadowSystem != nullptr && zdTexturedFootprint(vertices, vertexCount, lo, hi) &&
                       zdBeginDrawLimit(lo, hi, zdTextureEdge(TheShadowSystem->blobTexture));
  zdDrawPrimitive(ZPRIM_TRIANGLES, vertices, vertexCount, ZFVF_VERTEX);
  if (limited) zdEndDrawLimit();
}

// ---- The system ----------------------------------------------------------------

CShadowSystem::CShadowSystem() { TheShadowSystem = this; }

CShadowSystem::~CShadowSystem() {
  if (TheShadowSystem == this) TheShadowSystem = nullptr;
}

void CShadowSystem::LoadTextures() {
  if (TheGameConfig.shadows) blobTexture = LoadedTexture("shadow.bmp");
}

// Frees what the casters hold, but neither deletes them nor takes them off the lists. With the
// pointer withdrawn, a later DeleteCharacterShadow deletes its caster without calling the system.
void CShadowSystem::Shutdown() {
  if (!TheGameConfig.shadows) return;
  for (int32_t i = 0; i < projected.Count(); ++i) projected[i]->Release();
  for (int32_t i = 0; i < blobs.Count(); ++i) blobs[i]->Release();
  if (TheShadowSystem == this) TheShadowSystem = nullptr;
}

// Sorts a caster by its kind. The projected list must hold nothing but CProjectedShadow objects,
// because the other methods cast its entries without a test. A null caster or another kind gives
// 0.
int32_t CShadowSystem::AddCaster(CShadowCaster* caster) {
  if (caster == nullptr) return 0;
  if (caster->kind == CShadowCaster::KIND_PROJECTED) return projected.AddUnique(caster);
  if (caster->kind == CShadowCaster::KIND_BLOB) return blobs.AddUnique(caster);
  return 0;
}

void CShadowSystem::RemoveCaster(CShadowCaster* caster) {
  if (caster == nullptr) return;
  if (caster->kind == CShadowCaster::KIND_PROJECTED) projected.Remove(caster);
  if (caster->kind == CShadowCaster::KIND_BLOB) blobs.Remove(caster);
}

void CShadowSystem::Update() {
  if (!TheGameConfig.shadows) return;
  for (int32_t i = 0; i < projected.Count(); ++i)
    if (projected[i]->EntityVisible()) projected[i]->Update();
  // The casters' cameras set their own clip distances.
  if (TheGameSettings != nullptr) zdSetClipDistances(TheGameSettings->nearClip, TheGameSettings->farClip);
  for (int32_t i = 0; i < blobs.Count(); ++i)
    if (blobs[i]->EntityVisible()) blobs[i]->Update();
}

// Redraws only the maps marked by SHADOW_REDRAW, so it belongs after Update and before Render.
void CShadowSystem::RenderShadowMaps() {
  if (!TheGameConfig.shadows) return;
  zdPushRenderState(ZRENDERSTATE_TEXTUREWRAP, 12, 0);
  for (int32_t i = 0; i < projected.Count(); ++i) {
    auto* caster = static_cast<CProjectedShadow*>(projected[i]);
    // A hidden caster keeps its flag, so its map is brought up to date when it is visible again.
    if (!caster->EntityVisible() || !(caster->flags & SHADOW_REDRAW)) continue;
    caster->RenderShadowMap();
    caster->flags &= uint8_t(~SHADOW_REDRAW);
  }
  // Rendering through the casters' cameras changes the view, so the game's field of view is set
  // again.
  if (TheGameSettings != nullptr) zdSetFieldOfView(TheGameSettings->fovX, TheGameSettings->fovY);
  zdPopRenderState(ZRENDERSTATE_TEXTUREWRAP);
}

// Draws the projected shadows first, because their cameras apply their own projection state, and
// then the blobs under one shared set of states.
void CShadowSystem::Render() {
  if (!TheGameConfig.shadows) return;
  zdPushRenderState(ZRENDERSTATE_FOG, 0, 0);
  zdSetWorldMatrixIdentity();
  // The receivers are copies of level triangles at the same depth; the bias keeps the two from
  // fighting.
  zdSetDepthBias(ShadowDepthBias(CurrentAct, CurrentStage));
  // Shadows lie on surfaces already drawn and must not change the depth that later drawing is
  // tested against.
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  for (int32_t i = 0; i < projected.Count(); ++i) {
    auto* caster = static_cast<CProjectedShadow*>(projected[i]);
    if (caster->EntityVisible() && caster->camera != nullptr && caster->camera->RenderTarget() != nullptr)
      caster->DrawReceivers();
  }
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 3, 0);  // darkens what lies under it
  zdPushRenderState(ZRENDERSTATE_TEXTUREWRAP, 12, 0);
  // The blob texture may come with a package that arrived after the world was built.
  if (blobTexture == nullptr && blobs.Count() > 0) LoadTextures();
  zdSetTexture(0, blobTexture);
  for (int32_t i = 0; i < blobs.Count(); ++i)
    if (blobs[i]->EntityVisible()) blobs[i]->DrawReceivers();
  zdSetTexture(0, nullptr);
  zdPopRenderState(ZRENDERSTATE_TEXTUREWRAP);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdSetDepthBias(0.0f);
  zdPopRenderState(ZRENDERSTATE_FOG);
  zdSetWorldMatrixIdentity();
}

// Drops the cameras but keeps the casters. Until RestoreTargets they have no camera, and both the
// map rendering and the drawing pass over them.
void CShadowSystem::ReleaseTargets() {
  for (int32_t i = 0; i < projected.Count(); ++i) static_cast<CProjectedShadow*>(projected[i])->DeleteCamera();
}

// CreateCamera raises the aim, gather and redraw flags, so the maps are filled again by the next
// Update and RenderShadowMaps.
void CShadowSystem::RestoreTargets() {
  for (int32_t i = 0; i < projected.Count(); ++i) static_cast<CProjectedShadow*>(projected[i])->CreateCamera();
}

void CShadowSystem::DebugDraw() {
  for (int32_t i = 0; i < projected.Count(); ++i)
    if (projected[i]->EntityVisible()) projected[i]->DebugDraw();
  for (int32_t i = 0; i < blobs.Count(); ++i)
    if (blobs[i]->EntityVisible()) blobs[i]->DebugDraw();
}

// ---- The characters' casters ---------------------------------------------------

CShadowCaster* CreateCharacterShadow(GameEntity* character, bool projectedCaster) {
  // Null is an ordinary result here, for instance with shadows switched off, and
  // DeleteCharacterShadow accepts it.
  if (TheShadowSystem == nullptr || !TheGameConfig.shadows || character == nullptr) return nullptr;
  CShadowCaster* caster = projectedCaster ? static_cast<CShadowCaster*>(new (std::nothrow) CProjectedShadow)
                                          : static_cast<CShadowCaster*>(new (std::nothrow) CBlobShadow);
  if (caster == nullptr) return nullptr;
  if (!caster->Init(character)) {
    delete caster;
    return nullptr;
  }
  // Added only after Init has succeeded, so the system never sees a caster that is about to be
  // deleted here.
  TheShadowSystem->AddCaster(caster);
  return caster;
}

void DeleteCharacterShadow(CShadowCaster* caster) {
  if (caster == nullptr) return;
  // Taken off the list before the delete, since the system would otherwise go on using the freed
  // caster.
  if (TheShadowSystem != nullptr) TheShadowSystem->RemoveCaster(caster);
  delete caster;
}

/*
 * Lays, ages and draws the hole quads and the light copies that can go with them. AddDecal does
 * the costly work once per hole and stores finished corners and a colour in a ring of records;
 * Update then lowers the alpha of fading holes, and Render gathers the records into one strip per
 * texture. Holes are accepted only after SetContext has supplied loaded textures, and those with
 * light only after the light model has been set. Questions about the level and the heroes go
 * through one shared surroundings pointer, which may be null and is tested before each call.
 */
#include "game/entities/bulletholes.h"

#include <cmath>

#include "engine/display/displaystate.h"
#include "engine/display/renderstate.h"
#include "engine/display/texture.h"
#include "engine/display/vertexformat.h"
#include "engine/display/view.h"
#include "game/entities/lightnodes.h"
#include "game/fx/fxdraw.h"
#include "game/shell/resourceactor.h"
#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"

namespace {
BulletHoleSurroundings* gHoleSurroundings = nullptr;
}  // namespace

// Keeps the bare pointer, so the object must outlive its use here; null brings back the defaults.
void SetBulletHoleSurroundings(BulletHoleSurroundings* surroundings) { gHoleSurroundings = surroundings; }
BulletHoleSurroundings* TheBulletHoleSurroundings() { return gHoleSurroundings; }
BulletHoleManager* TheBulletHoleManager = nullptr;

namespace {

// The depth bias that draws the holes over the surface they lie on.
constexpr float kHoleDepthBias = -0.005f;

// Six vertices a hole, 900 in all: enough even if every hole shares one texture. Refilled from the
// start for each texture.
ZVertex gHoleVertices[BulletHoleManager::kDecals * 6];

ZVector Cross(const ZVector& a, const ZVector& b) {
  return ZVector{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

// Truncates and clamps to 0 to 255, so that the result can index the colour tables: -0.3 gives 0,
// 300 gives 255.
int32_t Channel(float c) {
  const int32_t v = int32_t(c);
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

// A zero vector comes back unchanged instead of being normalised; AddLightDecal relies on this
// when it gets no direction.
ZVector Unit(const ZVector& v) {
  ZVector out = v;
  out.w = 0.0f;
  if (v.x != 0.0f || v.y != 0.0f || v.z != 0.0f) zVectorNormalise(&out, &out);
  return out;
}

float Fraction() { return float(zRandom()) / 32767.0f; }

// The light decal of a hole: along the nearest light beam, or from the light
// towards the hole, a tenth of the way turned against the shot.
void AddLightDecal(const ZVector& point, GameEntity* owner, const ZVector* direction, const ZVector* lightPosition,
                   LightDecalRecord* record) {
  ZQuaternion beam{0, 0, 0, 1};
  if (gHoleSurroundings != nullptr && gHoleSurroundings->NearestLightBeam(point, &beam)) {
    record->rotation = beam;
  } else {
    const ZVector d = direction != nullptr ? *direction : ZVector{0, 0, 0, 0};
    const ZVector s = lightPosition != nullptr ? *lightPosition : ZVector{0, 0, 0, 1};
    const ZVector a = Unit(ZVector{-d.x, -d.y, -d.z, 0.0f});
    const ZVector b = Unit(ZVector{point.x - s.x, point.y - s.y, point.z - s.z, 0.0f});
    ZQuaternion qa{0, 0, 0, 1}, qb{0, 0, 0, 1};
    zQuaternionFromDirection(&qb, &b, 0.0f);
    zQuaternionFromDirection(&qa, &a, 0.0f);
    // Starts at the line from the light to the hole (qb) and goes 0.1 of the way to the reversed
    // shot (qa); swapping the two would make the shot dominate.
    zQuaternionSlerp(&record->rotation, &qb, &qa, 0.1f);
  }
  // Random length and strength keep neighbouring copies from looking alike: a fraction of 0 gives
  // length 1, a fraction of 1 gives 2.25.
  record->scale = ZVector{1, 1, 1 + 1.25f * Fraction(), 1};
  record->opacity = 0.5f * Fraction();
  record->owner = owner;
  record->position = point;
}

}  // namespace

BulletHoleManager::BulletHoleManager() { TheBulletHoleManager = this; }

// Clears the global only while it still names this manager, so destroying an older one leaves a
// newer one registered.
BulletHoleManager::~BulletHoleManager() {
  if (TheBulletHoleManager == this) TheBulletHoleManager = nullptr;
}

void BulletHoleManager::SetContext(ResourceTexture* const list[kTextures]) {
  for (int32_t i = 0; i < kTextures; ++i) textures[i] = list != nullptr ? list[i] : nullptr;
}

bool BulletHoleManager::TextureReady(int32_t index) const {
  return index >= 0 && index < kTextures && textures[index] != nullptr && EffectTexture(textures[index]) != nullptr;
}

int32_t BulletHoleManager::VertexAlpha(float alpha) { return Channel(alpha); }

void BulletHoleManager::AddDecal(const ZVector& point, ZVector* normal, int32_t textureIndex, float width,
                                 float height, GameEntity* owner, int32_t light, const ZVector* direction,
                                 const ZVector* lightPosition) {
  // All refusals come before the first write, so a dropped hole uses up no record and leaves the
  // caller's normal as it was.
  if (normal == nullptr || !TextureReady(textureIndex)) return;
  // Light falling through the hole needs its model; without it no hole is laid.
  if (light == 1 && (lightDecalActor == nullptr || lightDecalActor->instance == nullptr)) return;
  // Half the width also sizes the box of the placement test; the height plays no part in it.
  const float h = width * 0.5f;
  if (gHoleSurroundings != nullptr && gHoleSurroundings->CountSurfaces(point, h) >= 2) return;
  BulletHoleDecal& d = decals[writeIndex];
  d.textureIndex = textureIndex;
  d.owner = owner;
  d.life = -1.0f;
  ZVector n = *normal;
  zVectorNormalise(normal, &n);
  const ZVector N = *normal;
  if (light == 1) AddLightDecal(point, owner, direction, lightPosition, &lightDecals[lightWriteIndex]);
  if (light == 1) lightWriteIndex = lightWriteIndex + 1 >= kLightDecals ? 0 : lightWriteIndex + 1;
  // The helper axis u is picked by the dominant component of the normal so that it is never
  // parallel to it; a parallel one would make the cross product zero and collapse the quad.
  const float ax = std::fabs(N.x), ay = std::fabs(N.y), az = std::fabs(N.z);
  ZVector u{0, 0, 1, 0};  // x dominates
  if (az >= ay && az >= ax) u = ZVector{0, 1, 0, 0};
  else if (ay >= ax && ay >= az) u = ZVector{1, 0, 0, 0};
  // Not normalised: a slanted surface gets a smaller quad.
  const ZVector t1 = Cross(N, u);
  // For N = (0, 0.6, 0.8), u is the y axis, t1 is (-0.8, 0, 0) and t2 is (0, 0.64, -0.48): both
  // have length 0.8, so the quad is laid at 0.8 of its size.
  const ZVector t2 = Cross(t1, N);
  const ZVector e1{t1.x * h, t1.y * h, t1.z * h, 0};
  const float hh = height * 0.5f;
  const ZVector e2{t2.x * hh, t2.y * hh, t2.z * hh, 0};
  // The signs run in zigzag order, as a triangle strip needs; kUV in DrawDecals follows the same
  // order.
  const float s1[4] = {1, -1, 1, -1}, s2[4] = {1, 1, -1, -1};
  for (int32_t k = 0; k < 4; ++k)
    d.corners[k] = ZVector{point.x + s1[k] * e1.x + s2[k] * e2.x, point.y + s1[k] * e1.y + s2[k] * e2.y,
                           point.z + s1[k] * e1.z + s2[k] * e2.z, 1.0f};
  d.normal = ZVector{N.x, N.y, N.z, 0.0f};
  int32_t rgb[3] = {0, 0, 0};
  const bool lit = CurrentLightNodes != nullptr && CurrentLightNodes->SampleLightMatrices(point, rgb);
  // The hero's tint is asked for only when no light could be sampled, and grey 128 is the last
  // resort.
  if (!lit && (gHoleSurroundings == nullptr || !gHoleSurroundings->HeroTint(rgb))) rgb[0] = rgb[1] = rgb[2] = 128;
  // Squeezes 0 to 255 into 60 to 187, so holes are never quite black or fully bright; grey 128
  // becomes 124.
  for (int32_t c = 0; c < 3; ++c) d.colour[c] = float(rgb[c] / 2 + 60);
  d.colour[3] = 127.0f;
  writeIndex = writeIndex + 1 >= kDecals ? 0 : writeIndex + 1;
  // Until the ring is full, the records below decalCount are exactly the ones laid, which
  // DrawDecals relies on. The 151st hole goes into slot 0 and moves writeIndex to 1, so slots 2 to
  // 20 begin to fade; after that each new hole normally starts one more.
  if (++decalCount > kDecals) {
    decalCount = kDecals;
    // The pool is full: the permanent holes next in line fade out first.
    for (int32_t i = 1; i <= kFadeAhead; ++i) {
      BulletHoleDecal& next = decals[(writeIndex + i) % kDecals];
      if (next.life == -1.0f) next.life = kFadeTime;
    }
  }
}

void BulletHoleManager::Update(float seconds) {
  for (BulletHoleDecal& d : decals) {
    // Skips both permanent holes (-1) and those that have finished fading, which stay transparent
    // until their record is reused.
    if (!(d.life > 0.0f)) continue;
    d.life -= seconds;
    // The factor 0.2 is 1 / kFadeTime, so the two must change together: 5 seconds left give 127,
    // 2.5 give 63.5.
    d.colour[3] = d.life * 0.2f * 127.0f;
  }
}

void BulletHoleManager::Render() {
  zdSetDepthBias(kHoleDepthBias);
  zdSetWorldMatrixIdentity();
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
  DrawDecals();
  zdSetDepthBias(0.0f);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
}

void BulletHoleManager::DrawDecals() {
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  int32_t drawn = 0;
  static constexpr float kUV[4][2] = {{1, 0}, {0, 0}, {1, 1}, {0, 1}};
  for (int32_t j = 0; j < kTextures && drawn < decalCount; ++j) {
    if (textures[j] != nullptr) zdSetTexture(0, EffectTexture(textures[j]));
    int32_t count = 0;
    for (int32_t i = 0; i < decalCount; ++i) {
      const BulletHoleDecal& d = decals[i];
      if (d.textureIndex != j) continue;
      if (d.owner != nullptr && gHoleSurroundings != nullptr && !gHoleSurroundings->OwnerShown(d.owner)) continue;
      const int32_t r = Channel(d.colour[0]), g = Channel(d.colour[1]), b = Channel(d.colour[2]);
      const uint32_t rgb = zdColourTableRed[r] | zdColourTableGreen[g] | zdColourTableBlue[b];
      const uint32_t colour = rgb | zdColourTableAlpha[VertexAlpha(d.colour[3])];
      ZVertex* v = &gHoleVertices[count];
      for (int32_t k = 0; k < 4; ++k)
        v[k + 1] = ZVertex{d.corners[k].x, d.corners[k].y, d.corners[k].z, d.normal.x, d.normal.y, d.normal.z,
                           colour, kUV[k][0], kUV[k][1]};
      // Invisible repeats of the first and last corner join the holes into one strip.
      v[0] = v[1], v[0].diffuse = rgb | zdColourTableAlpha[0];
      // The doubled corners make the joining triangles zero-sized, and six vertices a hole, an
      // even number, keep the winding the same for each one.
      v[5] = v[4], v[5].diffuse = rgb | zdColourTableAlpha[0];
      count += 6;
      if (++drawn >= decalCount) break;
    }
    if (count > 0) zdDrawPrimitiveLit(4, gHoleVertices, count);
  }
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
}

void BulletHoleManager::RenderPass2() {
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  DrawLightDecals();
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
}

void BulletHoleManager::DrawLightDecals() {
  ResourceActor* actor = lightDecalActor;
  if (actor == nullptr || !actor->loaded || actor->instance == nullptr) return;
  // One model instance serves all records in turn, so placement, opacity and the in-view bit must
  // be set afresh before each draw.
  for (const LightDecalRecord& r : lightDecals) {
    // Light on level geometry is never drawn; on an entity, while it stands.
    if (r.owner == nullptr) continue;
    if (gHoleSurroundings != nullptr && !gHoleSurroundings->OwnerAlive(r.owner)) continue;
    ZActorInstance* inst = actor->instance;
    inst->position = r.position;
    inst->orientation = r.rotation;
    inst->scale = r.scale;
    actor->SetOpacity(r.opacity);
    // Must follow the new placement and precede the view test, which reads the instance's world
    // matrix.
    zaUpdateActorInstance(inst, 1);
    if (zdTestBoxInView(&inst->world, inst->boundsMin[0], inst->boundsMax[0], inst->boundsMin[1],
                        inst->boundsMax[1], inst->boundsMin[2], inst->boundsMax[2]) != 0)
      actor->stateBits |= RAS_INVIEW;
    else
      actor->stateBits &= uint8_t(~RAS_INVIEW);
    actor->DrawPass3();
  }
}

/*
 * Sweeps particles against the level's triangles and reacts to what they strike. Update records
 * each live particle's position, lets CSpriteSystem move it, closes the segment with the new
 * position and passes all segments to the effect world in one query. Each reported hit goes to
 * Hit, which changes the particle after it has already moved. Draw picks a path by mode and
 * texture, and only textures with two or more frames go through the base class. The segments array
 * runs parallel to particles, with the same index for both.
 */
#include "game/fx/spritecollision.h"

#include <cfloat>
#include <cstring>
#include <new>

#include "engine/actor/zactor.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "game/fx/effectworld.h"
#include "game/fx/fxdraw.h"
#include "game/fx/meshdecals.h"
#include "game/shell/resources.h"


namespace {
ZScreenVertex sQuads[kSpriteBatchVertices];

uint32_t Diffuse(int32_t r, int32_t g, int32_t b, int32_t a) {
  return zdColourTableRed[r & 255] | zdColourTableGreen[g & 255] | zdColourTableBlue[b & 255] |
         zdColourTableAlpha[a & 255];
}
}  // namespace

CSpriteCollision::CSpriteCollision(EffectDefinition* definition, CEffectTransform* transform, float lifetime,
                                   uint32_t effectFlags, uint32_t flags)
    : CSpriteSystem(definition, transform, lifetime, effectFlags, flags) {
  // The base constructor has already settled particleCount, so both arrays have the same length.
  // If this allocation fails, Update falls back to the base behaviour, floor test included.
  segments = new (std::nothrow) FxSegment[size_t(particleCount)]();
  GetBounds(bounds);
}

CSpriteCollision::~CSpriteCollision() { delete[] segments; }

void CSpriteCollision::GetBounds(float box[6]) const {
  for (int i = 0; i < 3; ++i) {
    box[i] = FLT_MAX;
    box[3 + i] = -FLT_MAX;
  }
  for (int32_t i = 0; segments != nullptr && i < particleCount; ++i) {
    const FxSegment& s = segments[i];
    if (!s.active) continue;
    const float a[3] = {s.start.x, s.start.y, s.start.z}, b[3] = {s.end.x, s.end.y, s.end.z};
    for (int k = 0; k < 3; ++k) {
      // Each end is widened by the radius: a segment from x 5 to x 20 with radius 10 covers -5 to
      // 30.
      const float lo = (a[k] < b[k] ? a[k] : b[k]) - segmentRadius;
      const float hi = (a[k] > b[k] ? a[k] : b[k]) + segmentRadius;
      if (lo < box[k]) box[k] = lo;
      if (hi > box[3 + k]) box[3 + k] = hi;
    }
  }
}

bool CSpriteCollision::Update(float dt) {
  if (segments == nullptr) return CSpriteSystem::Update(dt);
  // A live particle's segment runs from where it is to where this step
  // takes it; the floor test gives way to the level's triangles.
  for (int32_t i = 0; i < particleCount; ++i) {
    // Activity is taken before the move, so a particle whose life runs out during this step is
    // still swept along its last path.
    segments[i].active = particles[i].life > 0.0f;
    segments[i].start = particles[i].position;
  }
  const int32_t storedFloorTest = floorTest;
  floorTest = 0;
  const bool alive = CSpriteSystem::Update(dt);
  // The owner's setting is put back, so floorTest reads the same outside this call.
  floorTest = storedFloorTest;
  for (int32_t i = 0; i < particleCount; ++i)
    if (segments[i].active) segments[i].end = particles[i].position;
  GetBounds(bounds);
  EffectWorld* world = TheEffectWorld();
  if (!alive || world == nullptr) return alive;
  FxSegmentHit hits[kMaxHitsPerUpdate];
  int32_t n = world->CollideSegments(bounds, segments, particleCount, segmentRadius, kMaxHitsPerUpdate, hits);
  // The returned count is limited to the size of hits before the loop reads the array.
  if (n > kMaxHitsPerUpdate) n = kMaxHitsPerUpdate;
  for (int32_t h = 0; h < n; ++h)
    if (hits[h].segment >= 0 && hits[h].segment < particleCount) Hit(hits[h]);
  return alive;
}

void CSpriteCollision::Hit(const FxSegmentHit& hit) {
  SpriteParticle& p = particles[hit.segment];
  const ZVector& c = hit.point;
  const ZVector& n = hit.normal;
  // Where the particle would be one second on.
  const ZVector q{p.position.x + p.velocity.x, p.position.y + p.velocity.y, p.position.z + p.velocity.z, 1.0f};
  // With decals on and the texture loaded, the particle ends here whether or not a decal system
  // exists. Grey falls in 48 to 71 and alpha in 90 to 105, so neighbouring marks differ slightly.
  if (useDecals && decalTexture != nullptr && decalTexture->IsLoaded()) {
    const int32_t grey = zRandom() % 24 + 48;
    const int32_t alpha = (zRandom() & 15) + 90;
    const float r = float(zRandom()) / 32767.0f;
    if (TheMeshDecalSystem != nullptr)
      TheMeshDecalSystem->AddDecal(p.position, q, c, 0.0f, r * decalSizeVariation + decalSizeBase, grey, grey, grey,
                                   alpha, EffectTexture(decalTexture));
    p.life = 0.0f;
    return;
  }
  // d runs from the contact point to where the particle would be after one second, so it can serve
  // directly as the new velocity.
  ZVector d{q.x - c.x, q.y - c.y, q.z - c.z, 0.0f};
  const float k = d.x * n.x + d.y * n.y + d.z * n.z;
  if (k < 0.0f) {
    // Adding -k * (1 + bounce) along the normal cancels the inward part and returns bounce times
    // as much outward. With k = -40 and bounce 0.5 the push is 60, leaving 20 away from the
    // surface, while motion along the surface is kept.
    const float push = -k * (bounce + 1.0f);
    d.x += push * n.x;
    d.y += push * n.y;
    d.z += push * n.z;
  }
  p.velocity = d;
  // The threshold is compared with the squared speed, so 100 stops anything slower than 10 units
  // per second. Gravity is cleared as well, or the particle would begin to fall again in the next
  // update.
  if (restThreshold >= 0.0f && d.x * d.x + d.y * d.y + d.z * d.z < restThreshold) {
    p.velocity = ZVector{0.0f, 0.0f, 0.0f, 0.0f};
    p.angleRate = 0.0f;
    p.gravity = 0.0f;
  }
  // The particle is set 11 units off the surface, one more than the default segmentRadius, so with
  // that radius its next segment starts clear of the plane it just hit.
  p.position = ZVector{c.x + 11.0f * n.x, c.y + 11.0f * n.y, c.z + 11.0f * n.z, 1.0f};
}

void CSpriteCollision::DrawQuadList() {
  zdSetTexture(0, texture);
  zdSetWorldMatrix(&worldMatrix);
  int32_t quads = 0;
  auto flush = [&]() {
    // An empty list makes no draw call, which covers both a system with nothing visible and the
    // final flush.
    if (quads == 0) return;
    zdPushProjectionMode(1);
    zdDrawPrimitive(ZPRIM_QUADS, sQuads, 4 * quads, ZFVF_SCREENVERTEX);
    zdPopProjectionMode();
    lastDrawVertices += 4 * quads;
    ++lastDrawCalls;
    quads = 0;
  };
  for (int32_t i = 0; i < particleCount; ++i) {
    SpriteParticle& p = particles[i];
    if (p.life <= 0.0f) continue;
    // More sprites than the shared buffer holds are drawn in further lists.
    if (4 * (quads + 1) > kSpriteBatchVertices) flush();
    if (zdDrawSprite(&p.position, p.width, p.size, p.angle, nullptr, 0, 0, int32_t(p.colour[0]),
                     int32_t(p.colour[1]), int32_t(p.colour[2]), int32_t(ParticleAlpha(p)), sQuads + 4 * quads, 0.0f))
      ++quads;
  }
  flush();
}

void CSpriteCollision::DrawLitQuads() {
  zdSetWorldMatrix(&worldMatrix);
  for (int32_t i = 0; i < particleCount; ++i) {
    const SpriteParticle& p = particles[i];
    if (p.life <= 0.0f) continue;
    const uint32_t diffuse =
        Diffuse(int32_t(p.colour[0]), int32_t(p.colour[1]), int32_t(p.colour[2]), int32_t(ParticleAlpha(p)));
    const float x = p.position.x, y = p.position.y, z = p.position.z, w = p.width, h = p.size;
    // These quads lie flat in the x-y plane and ignore the particle's angle and the camera. Width
    // and size are half extents, so a width of 5 gives a quad 10 units across.
    const ZVertex quad[4] = {{x - w, y + h, z, 0, 0, -1, diffuse, 0, 0},
                             {x + w, y + h, z, 0, 0, -1, diffuse, 1, 0},
                             {x - w, y - h, z, 0, 0, -1, diffuse, 0, 1},
                             {x + w, y - h, z, 0, 0, -1, diffuse, 1, 1}};
    zdDrawPrimitiveLit(ZPRIM_QUADS, quad, 4);
    lastDrawVertices += 4;
    ++lastDrawCalls;
  }
}

// Differs from the base class's DrawActors in ignoring the particle's alpha: every live copy is
// drawn the same way until its life ends.
void CSpriteCollision::DrawActorsOpaque() {
  zdSetWorldMatrix(&worldMatrix);
  for (int32_t i = 0; i < particleCount; ++i) {
    const SpriteParticle& p = particles[i];
    zdPushRenderState(ZRENDERSTATE_CULLMODE, 1, 0);
    if (p.life > 0.0f && actor != nullptr) {
      actor->position = p.position;
      std::memcpy(&actor->orientation, p.colourRateA, sizeof actor->orientation);
      actor->scale = ZVector{p.size, p.size, p.size, 1.0f};
      zaUpdateActorInstance(actor, 1);
      zaDrawActorInstance(actor, 7, 6);
    }
    zdPopRenderState(ZRENDERSTATE_CULLMODE);
  }
}

void CSpriteCollision::Draw() {
  lastDrawVertices = 0;
  lastDrawCalls = 0;
  if (drawMode == SPRITEDRAW_ACTORS) {
    DrawActorsOpaque();
    return;
  }
  if (drawMode != SPRITEDRAW_SPRITES) return;
  // Without a texture of its own whatever stage 0 holds stays bound.
  if (texture == nullptr) {
    DrawLitQuads();
    return;
  }
  int32_t frames = 0;
  zdGetTextureInfo(texture, nullptr, nullptr, nullptr, &frames, nullptr);
  if (frames >= 2)
    CSpriteSystem::Draw();
  else
    DrawQuadList();
}

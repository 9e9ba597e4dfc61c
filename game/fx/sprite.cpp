/*
 * Moves, ages and draws particles held in plain arrays. In CSpriteSystem a particle with life at
 * or below 0 is a free slot that both Update and the draw methods skip; drawMode, fixed by the
 * construction flags, picks sprites or actor copies. Update integrates motion first and then the
 * values of that mode, and Draw reads the results. Drawing is not free of side effects: the frame
 * modes change animate and frameRate, which the next Update obeys. CParticleList::Update does
 * similar work for particles whose meaning depends on their kind.
 */
#include "game/fx/sprite.h"

#include <cstring>
#include <new>

#include "engine/actor/zactor.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"

namespace {
constexpr float kTwoPi = 6.2831855f;
ZScreenVertex sBatch[kSpriteBatchVertices];

void WrapAngle(float& a) {
  if (a < 0.0f) a += kTwoPi;
  if (a > kTwoPi) a -= kTwoPi;
}
bool IsZero(const float q[4]) { return q[0] == 0.0f && q[1] == 0.0f && q[2] == 0.0f && q[3] == 0.0f; }
}  // namespace

CSpriteSystem::CSpriteSystem(EffectDefinition* definition, CEffectTransform* transform, float lifetime,
                             uint32_t effectFlags, uint32_t flags)
    : CEffect(definition, transform, lifetime, effectFlags, 0), constructionFlags(flags) {
  drawMode = SPRITEDRAW_NOTHING;
  if (flags & SPRITEFLAG_ACTORS) drawMode = SPRITEDRAW_ACTORS;
  // Tested last, so sprites win when both flags are set; with neither flag the system updates but
  // draws nothing.
  if (flags & SPRITEFLAG_SPRITES) drawMode = SPRITEDRAW_SPRITES;
  particleCount = int32_t(values[0]);
  if (particleCount < 1) particleCount = 1;
  particles = new (std::nothrow) SpriteParticle[size_t(particleCount)]();
  // A failed allocation leaves a count of 0, so no loop over the particles touches the null array.
  // The particles are zeroed, so they start with life 0 until something fills them.
  if (particles == nullptr) particleCount = 0;
  std::memset(&worldMatrix, 0, sizeof worldMatrix);
  for (int i = 0; i < 4; ++i) worldMatrix.m[i][i] = 1.0f;
}

CSpriteSystem::~CSpriteSystem() { delete[] particles; }

bool CSpriteSystem::Update(float dt) {
  // The first particle's frameRate decides for the whole system: if it is 0, no particle advances
  // its frame in this update.
  const bool animateFrames = particleCount > 0 && particles[0].frameRate != 0.0f;
  bool anyAlive = false;
  for (int32_t i = 0; i < particleCount; ++i) {
    SpriteParticle& p = particles[i];
    if (p.life <= 0.0f) continue;
    anyAlive = true;
    // Velocity is settled before position uses it: drag, then gravity, then acceleration. With dt
    // 0.1 and drag 0.5 the particle keeps 0.95 of its velocity.
    const float keep = 1.0f - dt * p.drag;
    p.velocity.x *= keep;
    p.velocity.y *= keep;
    p.velocity.z *= keep;
    p.velocity.y -= dt * p.gravity;
    p.velocity.x += dt * p.acceleration.x;
    p.velocity.y += dt * p.acceleration.y;
    p.velocity.z += dt * p.acceleration.z;
    p.position.x += dt * p.velocity.x;
    p.position.y += dt * p.velocity.y;
    p.position.z += dt * p.velocity.z;
    p.position.w = 1.0f;
    // floorHeight counts in hundreds of position units, so -2 puts the floor at y = -200. With
    // bounce 0.5 a fall of -40 turns into a rise of 20.
    if (floorTest && p.position.y < floorHeight * 100.0f) {
      p.position.y = floorHeight * 100.0f;
      p.velocity.y = -(bounce * p.velocity.y);
    }
    if (drawMode == SPRITEDRAW_SPRITES) {
      // A switchLife of 0 means no switch: rate A applies for the whole life. Otherwise rate B
      // holds until life drops below switchLife, and size and width stay still until then.
      const float* rate = (p.switchLife == 0.0f || p.life < p.switchLife) ? p.colourRateA : p.colourRateB;
      for (int c = 0; c < 4; ++c) p.colour[c] += dt * rate[c];
      p.life += dt * p.lifeRate;
      if (p.life < p.switchLife || p.switchLife == 0.0f) {
        p.size += dt * p.sizeRate;
        p.width += dt * p.widthRate;
      }
      p.angle += dt * p.angleRate;
      WrapAngle(p.angle);
      if (animateFrames && p.animate) {
        p.frame += dt * p.frameRate;
        if (p.frame > 1.0f) p.frame -= 1.0f;
        if (p.frame < 0.0f) p.frame += 1.0f;
      }
    } else if (drawMode == SPRITEDRAW_ACTORS) {
      p.life += dt * p.lifeRate;
      // An all-zero spin is no rotation, and multiplying by it would wipe out the orientation, so
      // such a particle keeps the one it has, even with SPRITEFLAG_FACEVELOCITY. Otherwise the
      // slerp applies the fraction dt of the spin, a tenth of it for dt 0.1.
      if (!IsZero(p.colourRateB)) {
        ZQuaternion orientation{p.colourRateA[0], p.colourRateA[1], p.colourRateA[2], p.colourRateA[3]};
        const ZQuaternion spin{p.colourRateB[0], p.colourRateB[1], p.colourRateB[2], p.colourRateB[3]};
        ZQuaternion spun, turned;
        zQuaternionMultiply(&spun, &orientation, &spin);
        zQuaternionSlerp(&turned, &orientation, &spun, dt);
        if (constructionFlags & SPRITEFLAG_FACEVELOCITY) {
          ZQuaternion facing;
          zQuaternionFromDirection(&facing, &p.velocity, 0.0f);
          zQuaternionMultiply(&orientation, &facing, &turned);
        } else {
          orientation = turned;
        }
        std::memcpy(p.colourRateA, &orientation, sizeof orientation);
      }
      p.size += dt * p.sizeRate;
    }
  }
  // anyAlive was set before life advanced, so a system whose last particle ends in this step moves
  // to EFFECTSTATE_DEATH one update later.
  if (state == EFFECTSTATE_SHUTDOWN && !anyAlive) state = EFFECTSTATE_DEATH;
  return CEffect::Update(dt);
}

float CSpriteSystem::ParticleAlpha(const SpriteParticle& p) const {
  const float t = p.life;
  const float a = p.colour[3];
  // With fadeOutStart 0.2 and fadeInEnd 0.8, life 0.1 gives half the colour alpha, 0.5 gives all
  // of it and 0.9 gives half again. The limits 0 and 1 switch their ramp off and avoid a division
  // by zero.
  if (t <= fadeOutStart) return fadeOutStart != 0.0f ? a * t / fadeOutStart : a;
  if (t < fadeInEnd) return a;
  return fadeInEnd != 1.0f ? a * (1.0f - (t - fadeInEnd) / (1.0f - fadeInEnd)) : a;
}

void CSpriteSystem::FlushBatch(ZScreenVertex* batch, int32_t sprites) {
  if (sprites <= 0) return;
  // Six slots per sprite less the two unused ones at the front: one sprite sends 4 vertices, two
  // send 10 and a full batch of 170 sends 1018.
  const int32_t count = 6 * sprites - 2;
  zdPushProjectionMode(1);
  zdDrawPrimitive(ZPRIM_TRISTRIP, batch + 2, count, ZFVF_SCREENVERTEX);
  zdPopProjectionMode();
  lastDrawVertices += count;
  ++lastDrawCalls;
}

void CSpriteSystem::DrawSprites() {
  int32_t frames = 0;
  if (texture != nullptr) {
    zdSetTexture(0, texture);
    zdGetTextureInfo(texture, nullptr, nullptr, nullptr, &frames, nullptr);
  }
  zdSetWorldMatrix(&worldMatrix);
  if (frames < 2) {
    // Each sprite takes six slots: two joining copies, then its four corners;
    // the first sprite of a batch needs no joining copies, so the strip starts
    // at slot 2.
    int32_t inBatch = 0;
    for (int32_t i = 0; i < particleCount; ++i) {
      SpriteParticle& p = particles[i];
      if (p.life <= 0.0f) continue;
      if (kSpriteBatchVertices - 6 * inBatch < 6 && inBatch > 0) {
        FlushBatch(sBatch, inBatch);
        inBatch = 0;
      }
      ZScreenVertex* out = sBatch + 6 * inBatch + 2;
      const int visible = zdDrawSprite(&p.position, p.width, p.size, p.angle, nullptr, 0, 0, int32_t(p.colour[0]),
                                       int32_t(p.colour[1]), int32_t(p.colour[2]), int32_t(ParticleAlpha(p)), out,
                                       0.0f);
      // inBatch has not moved on, so the next sprite overwrites these slots.
      if (!visible) continue;
      // out[-3] is the last corner of the previous sprite. Repeating it and this sprite's first
      // corner makes the triangles between the two have no area, so separate sprites share one
      // strip.
      if (inBatch > 0) {
        out[-1] = out[0];
        out[-1].diffuse &= 0x00FFFFFFu;
        out[-2] = out[-3];
        out[-2].diffuse &= 0x00FFFFFFu;
      }
      ++inBatch;
    }
    FlushBatch(sBatch, inBatch);
    return;
  }
  for (int32_t i = 0; i < particleCount; ++i) {
    SpriteParticle& p = particles[i];
    if (p.life <= 0.0f) continue;
    // For frame below 1 the index runs from 0 to frames: with frames 7, 0.5 gives 4 and 0.95 gives
    // 7. Mode 2 stops at the last index, 3 waits until life falls to frameModeLife, 4 runs back
    // and forth, and 5 holds the middle index until half of frameModeLife is left.
    const int32_t index = int32_t(float(frames + 1) * p.frame);
    switch (frameMode) {
      case 2:
        if (index == frames) p.animate = 0;
        break;
      case 3:
        p.animate = p.life <= frameModeLife ? 1 : 0;
        break;
      case 4:
        if (index == frames || (index == 0 && p.frameRate < 0.0f)) p.frameRate = -p.frameRate;
        break;
      case 5:
        p.animate = (index == frames / 2 && p.life > frameModeLife / 2.0f) ? 0 : 1;
        break;
      default:
        break;
    }
    zdSetTextureFrame(texture, index);
    if (zdDrawSprite(&p.position, p.width, p.size, p.angle, texture, 0, 0, int32_t(p.colour[0]),
                     int32_t(p.colour[1]), int32_t(p.colour[2]), int32_t(ParticleAlpha(p)), nullptr, 0.0f)) {
      lastDrawVertices += 4;
      ++lastDrawCalls;
    }
  }
}

void CSpriteSystem::DrawActors() {
  zdSetWorldMatrix(&worldMatrix);
  for (int32_t i = 0; i < particleCount; ++i) {
    SpriteParticle& p = particles[i];
    zdPushRenderState(ZRENDERSTATE_CULLMODE, 1, 0);
    if (p.life > 0.0f && actor != nullptr) {
      const float alpha = ParticleAlpha(p);
      // One actor instance serves all particles, so it must be placed, updated and drawn for one
      // before the next overwrites it.
      actor->position = p.position;
      std::memcpy(&actor->orientation, p.colourRateA, sizeof actor->orientation);
      actor->scale = ZVector{p.size, p.size, p.size, 1.0f};
      zaUpdateActorInstance(actor, 1);
      if (alpha == 1.0f) {
        zaDrawActorInstance(actor, 7, 6);
      } else {
        // Here alpha is a fraction, with 1.0 equal to 256, so 0.5 sets 128. The global value goes
        // back to 256 afterwards so that later actors are not faded.
        zaSetGlobalAlpha(int(alpha * 256.0f));
        zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
        zaDrawActorInstance(actor, 7, 0);
        zdPopRenderState(ZRENDERSTATE_BLENDMODE);
        zaSetGlobalAlpha(256);
      }
    }
    zdPopRenderState(ZRENDERSTATE_CULLMODE);
  }
}

void CSpriteSystem::Draw() {
  lastDrawVertices = 0;
  lastDrawCalls = 0;
  if (drawMode == SPRITEDRAW_SPRITES)
    DrawSprites();
  else if (drawMode == SPRITEDRAW_ACTORS)
    DrawActors();
}

bool CParticleList::Update(float dt) {
  alive = 0;
  for (int32_t i = 0; i < count; ++i) {
    ListParticle& p = particles[i];
    // Unlike in CSpriteSystem, a life of exactly 0 still counts as alive. Particles waiting out
    // their delay count too, which keeps the list running before they start.
    if (p.life < 0.0f) continue;
    ++alive;
    p.delay -= dt;
    if (p.delay >= 0.0f) continue;
    p.life += dt * p.lifeRate;
    float* w = p.words;
    if (p.kind == 0) {
      for (int c = 0; c < 4; ++c) w[c] += dt * w[4 + c];
      w[8] += dt * w[9];
      w[10] += dt * w[11];
      w[12] += dt * w[13];
      WrapAngle(w[12]);
      uint8_t clamp;
      // The flag is a byte stored in a float slot, so it is copied out as a byte rather than read
      // as a number.
      std::memcpy(&clamp, &w[17], 1);
      if (clamp) {
        w[14] += dt * w[15];
        if (w[14] < 0.0f) w[14] = 0.0f;
        if (w[14] > 1.0f) w[14] = 1.0f;
      }
    } else {
      for (int c = 0; c < 4; ++c) w[4 + c] += dt * w[8 + c];
      w[12] += dt * w[13];
      w[14] += dt * w[15];
      uint8_t follows;
      std::memcpy(&follows, &w[16], 1);
      // The copy is taken before the physics below moves the particle, so the tail lies one step
      // behind it.
      if (follows) std::memcpy(&w[0], &p.position, sizeof p.position);
    }
    if (p.physics) {
      const float keep = 1.0f - dt * p.drag;
      p.velocity.x *= keep;
      p.velocity.y *= keep;
      p.velocity.z *= keep;
      p.velocity.y -= dt * p.gravity;
      p.velocity.x += dt * p.acceleration.x;
      p.velocity.y += dt * p.acceleration.y;
      p.velocity.z += dt * p.acceleration.z;
      p.position.x += dt * p.velocity.x;
      p.position.y += dt * p.velocity.y;
      p.position.z += dt * p.velocity.z;
    }
  }
  return alive > 0;
}

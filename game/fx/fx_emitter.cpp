/*
 * Releases and draws particles for several effects. Layout tables say where each setting stands
 * among an effect's values, so the effects can share the same code. Init sets the starting pose;
 * ReleaseParticles then counts down a timer, refreshes the pose and fills dead slots through the
 * spawn function it is given. Spawn functions build a particle locally and write it out only on
 * success. The strip batch at the end gathers separate triangle strips in one static array and
 * draws them in a single call.
 */
#include "game/fx/fx_emitter.h"

#include <cstring>

#include "engine/actor/zactor.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/shell/gamesystems.h"


namespace {
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
}  // namespace

// Each number is an index into the effect's values. A -1 marks a setting the effect lacks, which
// is why spinBase and frameMode are tested before use.
const EmitterLayout kSmokeLayout = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                    14, 15, 16, 17, 18, 19, 20, 21, 25, 29, 30};
const EmitterLayout kFeathersLayout = {5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                       17, 18, 19, 20, 21, 22, 23, 24, 28, -1, -1};
// The alpha stands at the colour position; the spins about X, Y and Z at 17 to 19, their variations at 20 to 22.
const EmitterLayout kActorSmokeLayout = {-1, -1, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                         12, 13, 14, 15, 16, 24, 25, 23, -1, 17, 20};

float FxRandom() { return float(zRandom()) / 32767.0f; }

// Varies b evenly around itself, with f as the full width of the spread: b = 10 and f = 0.4 give 8
// to 12.
float FxVary(float b, float f) { return b - b * f / 2.0f + b * f * FxRandom(); }

float FxSigned() { return 2.0f * float(zRandom()) / 32767.0f - 1.0f; }

void ParticleEmitter::Init(const CEffect& fx, CEffectTransform* transform) {
  std::memset(&rotation, 0, sizeof rotation);
  for (int i = 0; i < 4; ++i) rotation.m[i][i] = 1.0f;
  // The head-shot spray leaves the head sideways.
  if (fx.definition != nullptr && std::strcmp(fx.definition->name, "headshotspray") == 0)
    zMatrixRotationZYX(&rotation, 0.0f, -kPi / 2.0f, 0.0f);
  // The origin stands in when the source has no position yet. Both points start equal, so the
  // first release has no path to spread along.
  previous = ZVector{0.0f, 0.0f, 0.0f, 1.0f};
  if (transform != nullptr) transform->GetPosition(&previous);
  position = previous;
  zVectorNormalise(&direction, &direction);
}

// Values 1, 31 and 32 are read directly and not through a layout, so this suits only effects that
// keep the texture, floor test and bounce there.
void InitSmokeLayout(CSpriteSystem& system, ParticleEmitter& em, CEffectTransform* transform, ZNodeInstance* node,
                     ZActorInstance* model) {
  em.node = node;
  em.model = model;
  em.Init(system, transform);
  system.floorTest = system.ValueInt(31);
  system.bounce = system.ValueFloat(32);
  system.texture = FindEffectTexture(system.values[1]);
}

namespace {
// Direction, place and speed of a new particle (shared by every layout).
void PlaceParticle(const CEffect& fx, const ParticleEmitter& em, const EmitterLayout& l, const ZVector& base,
                   SpriteParticle& q) {
  // With constant spread the angles come from the emitter, which ReleaseParticles steps from
  // particle to particle; otherwise they are drawn at random. A spread of 0.5 gives angles from
  // -pi/2 to pi/2.
  const bool constant = fx.ValueInt(l.constantSpread) != 0;
  float ax = em.angleX, ay = em.angleY;
  if (!constant) {
    const float sx = fx.ValueFloat(l.spreadX), sy = fx.ValueFloat(l.spreadY);
    ax = FxRandom() * kTwoPi * sx - kPi * sx;
    ay = FxRandom() * kTwoPi * sy - kPi * sy;
  }
  ZMatrix spread, turned;
  zMatrixRotationYX(&spread, ax, ay);
  // The spread turns the direction in the emitter's own frame, which its rotation then places.
  zMatrixMultiply(&turned, &em.rotation, &spread);
  ZVector d = em.direction;
  // An unset direction would give no movement at all, so the Z axis takes its place.
  if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) d = ZVector{0.0f, 0.0f, 1.0f, 1.0f};
  ZVector dir{0.0f, 0.0f, 0.0f, 0.0f};
  zMatrixRotateVector(&dir, &turned, &d);
  const float distance = constant ? fx.ValueFloat(l.spreadDistance) : FxRandom() * fx.ValueFloat(l.spreadDistance);
  q.position = base;
  if (distance != 0.0f) {
    // Distances, speeds and gravity are scaled by 100 here: a distance of 0.5 moves the start by
    // 50 units.
    q.position.x += dir.x * distance * 100.0f;
    q.position.y += dir.y * distance * 100.0f;
    q.position.z += dir.z * distance * 100.0f;
  }
  q.position.w = 1.0f;
  const float speed = FxVary(fx.ValueFloat(l.speed), fx.ValueFloat(l.speedVariation)) * 100.0f;
  q.velocity = ZVector{dir.x * speed, dir.y * speed, dir.z * speed, 0.0f};
  q.acceleration = ZVector{0.0f, 0.0f, 0.0f, 1.0f};
  q.drag = fx.ValueFloat(l.drag);
  q.gravity = fx.ValueFloat(l.gravity) * 100.0f;
}

// New particles spread along the path the emitter moved since the last release.
ZVector BasePoint(const CEffect& fx, const ParticleEmitter& em) {
  ZVector base = em.position;
  if (fx.age != 0.0f) zVectorLerp(&base, &em.position, &em.previous, FxRandom());
  base.w = 1.0f;
  return base;
}

// The base point and lifetime of a new particle; false when the lifetime
// comes out 0 or below (a negative one would never run out and keep the
// effect from ever ending).
bool BeginParticle(const CEffect& fx, const ParticleEmitter& em, const EmitterLayout& l, SpriteParticle& q,
                   ZVector& base, float& seconds) {
  base = BasePoint(fx, em);
  seconds = FxVary(fx.ValueFloat(l.life), fx.ValueFloat(l.lifeVariation));
  if (!(seconds > 0.0f)) return false;
  q = SpriteParticle{};
  q.life = 1.0f;
  // Life falls from 1 to 0 over the lifetime; 2 seconds give a rate of -0.5.
  q.lifeRate = -1.0f / seconds;
  return true;
}
}  // namespace

bool SpawnSmokeParticle(const CEffect& fx, ParticleEmitter& em, const EmitterLayout& l, SpriteParticle& p) {
  SpriteParticle q;
  ZVector base;
  float seconds;
  if (!BeginParticle(fx, em, l, q, base, seconds)) return false;
  if (l.spinBase >= 0) {
    const float spinBase = fx.ValueFloat(l.spinBase), spinVariation = fx.ValueFloat(l.spinVariation);
    // Particles without spin all start at angle 0; spinning ones start anywhere in the circle.
    q.angle = (spinBase == 0.0f && spinVariation == 0.0f) ? 0.0f : FxRandom() * kTwoPi;
    // The rate is in half turns: a base of 1 and a variation of 0.5 give pi to 1.5 pi, and about
    // half the particles turn the other way.
    q.angleRate = (FxRandom() * spinVariation + spinBase) * kPi;
    if (FxRandom() > 0.5f) q.angleRate = -q.angleRate;
  }
  for (int c = 0; c < 4; ++c) {
    const float value = fx.ValueFloat(l.colour + c);
    // Each channel varies by up to 5 percent either way, on a scale where 1 becomes 127.
    q.colour[c] = (value - 0.05f * value + 0.1f * value * FxRandom()) * 127.0f;
    const float change = fx.ValueFloat(l.colourChange + c);
    // The change is a share of the starting colour over the whole life: -1 on 127 over 2 seconds
    // gives -63.5 per second.
    q.colourRateA[c] = change != 0.0f ? change * q.colour[c] / seconds : 0.0f;
  }
  if (fx.ValueInt(l.frameMode) == 1) {
    q.frame = FxRandom();
  } else {
    q.frameRate = fx.ValueFloat(l.frameRate);
  }
  q.animate = 1;
  const float sizeVariation = fx.ValueFloat(l.sizeVariation);
  // One draw serves both width and size, so the sprite starts square; a second draw does the same
  // for the growth rates.
  q.width = q.size = FxVary(fx.ValueFloat(l.startSize), sizeVariation) * 100.0f;
  q.widthRate = q.sizeRate = FxVary(fx.ValueFloat(l.sizeRate), sizeVariation) * 100.0f;
  PlaceParticle(fx, em, l, base, q);
  p = q;
  return true;
}

bool SpawnActorParticle(const CEffect& fx, ParticleEmitter& em, const EmitterLayout& l, SpriteParticle& p) {
  SpriteParticle q;
  ZVector base;
  float seconds;
  if (!BeginParticle(fx, em, l, q, base, seconds)) return false;
  q.colour[3] = fx.ValueFloat(l.colour);
  // The orientation skips three draws of the generator first.
  zRandom();
  zRandom();
  zRandom();
  const float a = FxSigned() * kTwoPi;
  ZQuaternion orientation, spin;
  zQuaternionFromAnglesXYZ(&orientation, a, a, a);
  // One draw serves all three axes, so their spins vary together.
  const float r = FxRandom();
  float angles[3];
  for (int i = 0; i < 3; ++i) {
    const float b = fx.ValueFloat(l.spinBase + i), f = fx.ValueFloat(l.spinVariation + i);
    angles[i] = b - b * f / 2.0f + b * f * r;
  }
  zQuaternionFromAnglesXYZ(&spin, angles[0], angles[1], angles[2]);
  // Model particles keep their orientation and spin quaternions in the colour rate fields, four
  // floats each, so those fields must not be read as colour changes here.
  std::memcpy(q.colourRateA, &orientation, sizeof orientation);
  std::memcpy(q.colourRateB, &spin, sizeof spin);
  const float scaleVariation = fx.ValueFloat(l.sizeVariation);
  // This is a scale factor for the model, so it is not multiplied by 100 as sprite sizes are.
  q.size = FxVary(fx.ValueFloat(l.startSize), scaleVariation);
  q.sizeRate = FxVary(fx.ValueFloat(l.sizeRate), scaleVariation);
  PlaceParticle(fx, em, l, base, q);
  p = q;
  return true;
}

EmitterRelease ReleaseParticles(CEffect& fx, ParticleEmitter& em, const EmitterLayout& l, const EmitterTargets& t,
                                SpriteParticle* particles, int32_t count, float dt, bool sparkSound,
                                EmitterSpawn spawn, bool stopWithoutPose) {
  em.releaseTimer -= dt;
  if (em.releaseTimer > 0.0f || fx.state != EFFECTSTATE_ALIVE) return EMIT_WAITING;
  if (sparkSound && TheGameSystems != nullptr)
    TheGameSystems->PlaySample3DByCrc(zkStringCRC("s_sparks.wav"), &em.previous, 1.0f, 0.0f, 0, 0, 500.0f);
  // The timer restarts at the full interval and the overshoot is dropped: an interval of 0.1 with
  // a step of 0.25 still gives one release.
  em.releaseTimer = fx.ValueFloat(l.interval);
  int32_t n = fx.ValueInt(l.perRelease);
  if (fx.ValueInt(l.constantSpread) != 0 && n > 0) {
    const float sx = fx.ValueFloat(l.spreadX), sy = fx.ValueFloat(l.spreadY);
    // Splits the spread into n equal steps. A spread of 1 with n = 4 gives -pi, -pi/2, 0 and pi/2.
    em.angleX = -kPi * sx;
    em.angleY = -kPi * sy;
    em.stepX = kTwoPi * sx / float(n);
    em.stepY = kTwoPi * sy / float(n);
  }
  // Without a pose the particles leave from the last one (the origin when
  // there never was one).
  ZVector position = fx.transform != nullptr ? em.position : ZVector{0.0f, 0.0f, 0.0f, 1.0f};
  ZVector scale{1.0f, 1.0f, 1.0f, 1.0f};
  bool posed = true;
  if (fx.transform != nullptr) posed = fx.transform->GetPositionMatrixScale(&position, &em.rotation, &scale) != 0;
  // The timer has already restarted, so the next attempt comes only after another interval.
  if (!posed && stopWithoutPose) return EMIT_NOPOSE;
  em.position = position;
  *t.fadeInEnd = 1.0f - fx.ValueFloat(l.fadeIn);
  *t.fadeOutStart = 1.0f - fx.ValueFloat(l.fadeOut);
  if (l.frameMode >= 0) {
    *t.frameMode = fx.ValueInt(l.frameMode);
    *t.frameModeLife = (1.0f / fx.ValueFloat(l.frameRate)) / fx.ValueFloat(l.life);
  }
  if (em.node != nullptr && em.model != nullptr) zaNodePointToWorld(em.model, em.node, &em.previous, nullptr);
  // Only dead slots are filled. When too few are free, the rest of the release is lost and not
  // carried over.
  for (int32_t i = 0; i < count && n > 0; ++i) {
    if (particles[i].life > 0.0f) continue;
    if (!spawn(fx, em, l, particles[i])) continue;
    --n;
    // The angles advance only after a successful spawn, so a failed one leaves no gap in the
    // pattern.
    em.angleX += em.stepX;
    em.angleY += em.stepY;
  }
  em.previous = em.position;
  return posed ? EMIT_RELEASED : EMIT_NOPOSE;
}

void DrawEmitter(CSpriteSystem& system, int32_t depthWrite, int32_t alphaMode, bool opaqueMode3) {
  PushEmitterStates(depthWrite, alphaMode, opaqueMode3);
  // The qualified name bypasses virtual dispatch; a plain Draw call from an effect's own Draw
  // would come back here without end.
  system.CSpriteSystem::Draw();
  PopEmitterStates(alphaMode, opaqueMode3);
}

void PushEmitterStates(int32_t depthWrite, int32_t alphaMode, bool opaqueMode3) {
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, uint32_t(depthWrite), 0);
  // This case pushes two states instead of three, so PopEmitterStates must be given the same
  // arguments to stay balanced.
  if (opaqueMode3 && alphaMode == 3) {
    zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 0, 0);
    return;
  }
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  const uint32_t blend = alphaMode == 1 ? 3u : alphaMode == 2 ? 0u : 1u;
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, blend, 0);
}

void PopEmitterStates(int32_t alphaMode, bool opaqueMode3) {
  if (!(opaqueMode3 && alphaMode == 3)) zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
}

ZTexture* FindEffectTexture(uint32_t nameHash) {
  if (nameHash == 0) return nullptr;
  return reinterpret_cast<ZTexture*>(zLoadResourceByCRC(nullptr, nameHash, ZRESOURCETYPE_TEXR, ZRESOURCE_GROUP_NONE));
}

namespace {
// All batches share this array, so one must be flushed before another starts filling it.
ZScreenVertex sStripVertices[kSpriteBatchVertices];
}  // namespace

// Returns room for the next strip without claiming it; Commit does that. With per_ = 4, strips
// start at 2, 8, 14, and the two vertices between them are left for the join.
ZScreenVertex* FxStripBatch::Slot() {
  if (items_ > 0 && kSpriteBatchVertices - (per_ + 2) * items_ < flushBelow_) Flush();
  return sStripVertices + (per_ + 2) * items_ + 2;
}

void FxStripBatch::Commit() {
  ZScreenVertex* out = sStripVertices + (per_ + 2) * items_ + 2;
  if (items_ > 0) {
    // Repeating the previous strip's last vertex and this one's first makes triangles without
    // area, which join the strips invisibly. Their alpha is cleared too.
    out[-1] = out[0];
    out[-1].diffuse &= 0x00FFFFFFu;
    out[-2] = out[-3];
    out[-2].diffuse &= 0x00FFFFFFu;
  }
  ++items_;
}

void FxStripBatch::Flush() {
  if (items_ == 0) return;
  zdPushProjectionMode(1);
  // Drawing starts past the two unused leading vertices: two strips of 4 make 6 * 2 - 2 = 10
  // vertices.
  zdDrawPrimitive(ZPRIM_TRISTRIP, sStripVertices + 2, (per_ + 2) * items_ - 2, ZFVF_SCREENVERTEX);
  zdPopProjectionMode();
  items_ = 0;
}

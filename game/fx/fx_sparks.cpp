/*
 * Keeps a fixed pool of spark records and refills its idle slots in bursts. Update counts down to
 * the next burst, has Release fill slots from the emitter's place, then moves, bounces and ages
 * the sparks. Draw turns the active ones into streaks in one shared vertex buffer and submits them
 * as a single strip. Release, Update and Draw all tell a used slot from an idle one by comparing
 * its life with its fadeThreshold.
 */
#include "game/fx/fx_sparks.h"

#include <algorithm>
#include <cstring>

#include "engine/display/renderstate.h"
#include "engine/display/sprite.h"
#include "engine/display/texture.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "game/audio/soundfxmanager.h"
#include "game/fx/fxdraw.h"

namespace {

constexpr float kPi = 3.14159265f;

float UnitDraw() { return float(zRandom()) / 32767.0f; }
// v(b, f): b varied by the share f around itself.
float Varied(float b, float f) { return b - b * f / 2.0f + b * f * UnitDraw(); }

ZScreenVertex sStreaks[CFxSparks::kBufferVertices];

}  // namespace

CFxSparks::CFxSparks(EffectDefinition* def, CEffectTransform* source, float life, const uint32_t* /*startDelay*/)
    : CEffect(def, source, life, EFFECTFLAG_SHUTDOWN, 0) {
  sizeRate = ValueFloat(SPARKS_DELTASIZE) * 100.0f;
  bounce = ValueFloat(SPARKS_COEFFICENT);
  const int32_t wanted = ValueInt(SPARKS_NUMSPARKS);
  // 2048 / 10 is 204, so a wanted 300 becomes 204 and a negative count becomes 0.
  sparkCount = wanted > kBufferVertices / 10 ? kMaxSparks : std::max(wanted, 0);
  // The parentheses zero the records: life 0 is not above threshold 0, so every slot starts idle
  // and Release can take it.
  if (sparkCount > 0) sparks = new SparkRecord[size_t(sparkCount)]();
  if (sparks == nullptr) sparkCount = 0;
  texture = AcquireEffectTexture(values[SPARKS_TEXTURE]);
  if (transform != nullptr) transform->GetPosition(&emitterPosition);
  emitterPosition.w = 1.0f;
}

CFxSparks::~CFxSparks() {
  delete[] sparks;
  ReleaseEffectTexture(texture);
}

int32_t CFxSparks::ActiveSparks() const {
  int32_t n = 0;
  for (int32_t i = 0; i < sparkCount; ++i) n += sparks[i].Active() ? 1 : 0;
  return n;
}

// Sets the time to the next burst, then fills idle slots until n sparks are out or the pool ends.
// Live sparks are not replaced, so a full pool cuts the burst short.
void CFxSparks::Release() {
  releaseTimer = ValueFloat(SPARKS_RELEASETIME) + (float(zRandom()) * 2.0f / 32767.0f - 1.0f) *
                                                      ValueFloat(SPARKS_VARRELEASE);
  if (releaseTimer < 0.0f) releaseTimer = 0.0f;
  const int32_t spread = ValueInt(SPARKS_VARNORELEASED);
  // The + 1 includes the spread itself and keeps the modulus above zero: a spread of 3 asks for 0
  // to 3, and the next draw picks the sign.
  int32_t variation = zRandom() % (spread >= 0 ? spread + 1 : 1);
  if (zRandom() & 1) variation = -variation;
  int32_t n = std::max(ValueInt(SPARKS_NUMRELEASED) + variation, 0);
  const bool constant = ValueInt(SPARKS_CONSTANTSPREAD) != 0;
  const float varX = ValueFloat(SPARKS_VARXANG), varY = ValueFloat(SPARKS_VARYANG);
  float ax = -kPi * varX, ay = -kPi * varY;
  // The fan leaves out its far end: varX 1 and n 4 give -pi, -pi/2, 0 and pi/2, so a full turn
  // does not repeat its first direction.
  const float stepX = n > 0 ? 2.0f * kPi * varX / float(n) : 0.0f;
  const float stepY = n > 0 ? 2.0f * kPi * varY / float(n) : 0.0f;
  if (TheSoundFXManager != nullptr) {
    ZVector at = emitterPosition;
    TheSoundFXManager->PlaySample3DByCrc(zkStringCRC("s_sparks.wav"), &at, 1.0f, 0.0f, 0, 0, 500.0f);
  }
  ZVector position{0, 0, 0, 1}, scale;
  ZMatrix emitter = zdIdentityMatrix;
  if (transform == nullptr || !transform->GetPositionMatrixScale(&position, &emitter, &scale)) {
    position = ZVector{0, 0, 0, 1};
    emitter = zdIdentityMatrix;
    floorHeight = 0.0f;
  }
  position.w = 1.0f;
  const float life = ValueFloat(SPARKS_LIFE), fade = ValueFloat(SPARKS_FADELIFE);
  const float varLife = ValueFloat(SPARKS_VARLIFE), varSize = ValueFloat(SPARKS_VARSIZE);
  for (int32_t i = 0; i < sparkCount && n > 0; ++i) {
    SparkRecord& s = sparks[i];
    if (s.Active()) continue;
    ZVector base = position;
    // Scatters the burst between the last release's point and the present one, so a moving emitter
    // leaves a trail instead of clumps.
    if (age != 0.0f) zVectorLerp(&base, &position, &emitterPosition, UnitDraw());
    const float L = Varied(life, varLife);
    // A spark without life is dropped before n and the fan angles move on, so a later slot can
    // take its place.
    if (L == 0.0f) continue;
    s = SparkRecord{};
    s.life = L;
    // With life 1 and fade 0.5 the slot stays in use until life reaches -0.5, which is 1.5
    // seconds.
    s.fadeThreshold = -Varied(fade, varLife);
    for (int c = 0; c < 4; ++c) {
      const float v = ValueFloat(SPARKS_HRED + c);
      s.head[c] = (v - 0.05f * v + 0.1f * v * UnitDraw()) * 127.0f;
    }
    for (int c = 0; c < 4; ++c) {
      const float v = ValueFloat(SPARKS_TRED + c);
      s.tail[c] = (v - 0.05f * v + 0.1f * v * UnitDraw()) * 127.0f;
    }
    const float f = UnitDraw() * varSize + 1.0f - varSize / 2.0f;
    s.headSize = f * ValueFloat(SPARKS_HSIZE) * 100.0f;
    s.tailSize = f * ValueFloat(SPARKS_TSIZE) * 100.0f;
    float x = ax, y = ay;
    if (!constant) {
      // Both results are dropped, but the calls advance the generator; removing them changes the
      // numbers drawn afterwards.
      zRandom();
      zRandom();
      // One draw sets both angles, so x and y vary together instead of filling their ranges
      // independently.
      const float r = UnitDraw();
      x = r * 2.0f * kPi * varX + 2.0f * kPi * ValueFloat(SPARKS_BASEXANG) - kPi * varX;
      y = r * 2.0f * kPi * varY - kPi * varY;
    }
    ZMatrix turn;
    zMatrixRotationXY(&turn, x, y);
    const ZVector forward{0.0f, 0.0f, -1.0f, 0.0f};
    ZVector local, direction;
    zMatrixRotateVector(&local, &turn, &forward);
    zMatrixRotateVector(&direction, &emitter, &local);
    const float spreadDistance = ValueFloat(SPARKS_SPREADDIST);
    const float distance = (constant ? spreadDistance : UnitDraw() * spreadDistance) * 100.0f;
    s.position = ZVector{base.x + direction.x * distance, base.y + direction.y * distance,
                         base.z + direction.z * distance, 1.0f};
    const float speed = Varied(ValueFloat(SPARKS_SPEED), ValueFloat(SPARKS_VARSPEED)) * 100.0f;
    s.velocity = ZVector{direction.x * speed, direction.y * speed, direction.z * speed, 0.0f};
    s.gravity = ValueFloat(SPARKS_GRAVITY) * 100.0f;
    --n;
    if (constant) ax += stepX, ay += stepY;
  }
  // Stored after the loop, because the lerp above needs the previous release's point.
  emitterPosition = position;
}

bool CFxSparks::Update(float dt) {
  releaseTimer -= dt;
  // The timer starts at 0, so the first Update releases if it finds the effect alive. New sparks
  // then move and age in the same call.
  if (releaseTimer <= 0.0f && state == EFFECTSTATE_ALIVE) Release();
  const bool collides = ValueInt(SPARKS_COLLIDES) != 0;
  bool any = false;
  for (int32_t i = 0; i < sparkCount; ++i) {
    SparkRecord& s = sparks[i];
    if (!s.Active()) continue;
    s.velocity.y -= dt * s.gravity;
    StepMotion(&s.position, &s.velocity, s.acceleration, dt);
    s.position.w = 1.0f;
    if (collides && s.position.y < floorHeight) {
      s.position.y = floorHeight;
      s.velocity.y = -(bounce * s.velocity.y);
    }
    s.headSize += dt * sizeRate;
    s.tailSize += dt * sizeRate;
    s.life -= dt;
    any = any || s.Active();
  }
  if (state == EFFECTSTATE_SHUTDOWN && !any) state = EFFECTSTATE_DEATH;
  return CEffect::Update(dt);
}

void CFxSparks::Draw() {
  static constexpr uint32_t kBlend[3] = {1, 3, 0};
  const int32_t mode = ValueInt(SPARKS_ALPHAMODE);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, mode >= 0 && mode <= 2 ? kBlend[mode] : 1, 0);
  ZTexture* t = EffectTexture(texture);
  zdSetTexture(0, t);
  zdSetWorldMatrixIdentity();
  const float length = ValueFloat(SPARKS_LENGTH);
  int32_t used = 0;
  for (int32_t i = 0; i < sparkCount && used + 10 <= kBufferVertices; ++i) {
    SparkRecord& s = sparks[i];
    if (!s.Active()) continue;
    // The length acts as a time: 0.05 at a speed of 400 puts the tail 20 units behind the head.
    ZVector tail{s.position.x - length * s.velocity.x, s.position.y - length * s.velocity.y,
                 s.position.z - length * s.velocity.z, 1.0f};
    const int32_t head[4] = {int32_t(s.head[0]), int32_t(s.head[1]), int32_t(s.head[2]), int32_t(s.head[3])};
    const int32_t tailColour[4] = {int32_t(s.tail[0]), int32_t(s.tail[1]), int32_t(s.tail[2]), int32_t(s.tail[3])};
    // A streak takes ten vertices: the beam's eight at offsets 1 to 8, with 0 and 9 kept for the
    // joining copies. When no beam is drawn, used stays put and the next streak writes over the
    // same slots.
    ZScreenVertex* out = sStreaks + used + 1;
    if (!zdDrawBeamClipped(&s.position, s.headSize, s.headSize, head, &tail, s.tailSize, s.tailSize, tailColour, t,
                           out, 0.0f))
      continue;
    // Joining copies with alpha 0 keep the streaks apart in one strip.
    out[-1] = out[0];
    out[-1].diffuse &= 0x00FFFFFFu;
    out[8] = out[7];
    out[8].diffuse &= 0x00FFFFFFu;
    used += 10;
  }
  lastDrawVertices = used;
  if (used > 0) {
    zdPushProjectionMode(1);
    zdDrawPrimitive(ZPRIM_TRISTRIP, sStreaks, used, ZFVF_SCREENVERTEX);
    zdPopProjectionMode();
  }
  zdSetTexture(0, nullptr);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
}

CEffect* MakeSparks(EffectDefinition* definition, CEffectTransform* transform, float lifetime,
                    const uint32_t extra[4]) {
  return new CFxSparks(definition, transform, lifetime, &extra[3]);
}

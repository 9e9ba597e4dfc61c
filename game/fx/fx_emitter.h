// What the particle emitters share: the release of new particles from the
// effect's transform source along the path the emitter moved, the spawn of
// one sprite particle by a parameter layout, and the blend states of their
// draws.
#pragma once

#include <cstdint>

#include "game/fx/sprite.h"

struct ZNodeInstance;

// Value positions of one parameter layout; -1 where the layout has none.
struct EmitterLayout {
  int frameRate, frameMode, life, lifeVariation, interval, perRelease, speed, speedVariation, drag, gravity,
      startSize, sizeRate, sizeVariation, spreadX, spreadY, constantSpread, spreadDistance, fadeIn, fadeOut,
      colour, colourChange, spinBase, spinVariation;
};
extern const EmitterLayout kSmokeLayout;     // SMOKE, BULLETTRAIL, COLLSMOKE
extern const EmitterLayout kFeathersLayout;  // FEATHERS: no spin
extern const EmitterLayout kActorSmokeLayout;

// A fresh uniform draw in [0, 1] of the shared generator.
float FxRandom();
// b varied by the fraction f: b - b f / 2 + b f r.
float FxVary(float b, float f);
// The signed draw 2k / 32767 - 1 of one generator step.
float FxSigned();

// The emitter's pose and release state, embedded in every emitting type.
struct ParticleEmitter {
  ZMatrix rotation;
  ZVector previous{0.0f, 0.0f, 0.0f, 1.0f};
  ZVector direction{0.0f, 0.0f, 1.0f, 1.0f};
  ZNodeInstance* node = nullptr;
  // The model instance that holds the node (the entity's model).
  ZActorInstance* model = nullptr;
  float releaseTimer = 0.0f;
  // Of the release under way.
  ZVector position{0.0f, 0.0f, 0.0f, 1.0f};
  float angleX = 0.0f, angleY = 0.0f, stepX = 0.0f, stepY = 0.0f;

  // Identity rotation (a quarter turn about Y for "headshotspray"), the
  // previous position from the transform or the origin.
  void Init(const CEffect& fx, CEffectTransform* transform);
};

// The start common to the SMOKE layout's types: node and model, pose,
// floor test (value 31), bounce (value 32) and texture (value 1).
void InitSmokeLayout(CSpriteSystem& system, ParticleEmitter& em, CEffectTransform* transform, ZNodeInstance* node,
                     ZActorInstance* model);

// Where a release writes the system's fade limits and frame mode.
struct EmitterTargets {
  float* fadeInEnd;
  float* fadeOutStart;
  int32_t* frameMode;
  float* frameModeLife;
};

// Fills one dead particle; false when its lifetime came out 0 (it stays dead).
typedef bool (*EmitterSpawn)(const CEffect& fx, ParticleEmitter& em, const EmitterLayout& layout, SpriteParticle& p);
bool SpawnSmokeParticle(const CEffect& fx, ParticleEmitter& em, const EmitterLayout& layout, SpriteParticle& p);
bool SpawnActorParticle(const CEffect& fx, ParticleEmitter& em, const EmitterLayout& layout, SpriteParticle& p);

enum EmitterRelease { EMIT_WAITING = 0, EMIT_RELEASED = 1, EMIT_NOPOSE = 2 };
// Counts the release timer down and, when it runs out while the effect is
// Alive, releases the layout's particles into dead slots. EMIT_NOPOSE when
// the transform gave no pose (the particles were released from the origin
// or the last pose all the same; SMOKE hides instead).
EmitterRelease ReleaseParticles(CEffect& fx, ParticleEmitter& em, const EmitterLayout& layout, const EmitterTargets& t,
                                SpriteParticle* particles, int32_t count, float dt, bool sparkSound,
                                EmitterSpawn spawn, bool stopWithoutPose);

// The emitters' draw states: depth write, alpha blending on and the blend
// mode of the alpha mode (0 additive, 1 subtractive, 2 alpha blend); with
// opaqueMode3, alpha mode 3 turns alpha blending off instead.
void PushEmitterStates(int32_t depthWrite, int32_t alphaMode, bool opaqueMode3);
void PopEmitterStates(int32_t alphaMode, bool opaqueMode3);
// The system's particles drawn between those states.
void DrawEmitter(CSpriteSystem& system, int32_t depthWrite, int32_t alphaMode, bool opaqueMode3);

// The texture of a name hash, loaded by name from any package; null for 0 or a missing one.
ZTexture* FindEffectTexture(uint32_t nameHash);

// Pre-transformed vertices of one kind of item (sprites or beams) joined by
// degenerate triangles into strips of a shared 1024-vertex batch, drawn when
// fewer than flushBelow slots remain and when the batch goes.
class FxStripBatch {
 public:
  FxStripBatch(int32_t perItem, int32_t flushBelow) : per_(perItem), flushBelow_(flushBelow) {}
  FxStripBatch(const FxStripBatch&) = delete;
  FxStripBatch& operator=(const FxStripBatch&) = delete;
  ~FxStripBatch() { Flush(); }
  // Where the next item's vertices go.
  ZScreenVertex* Slot();
  // The slot was filled with a visible item.
  void Commit();
  void Flush();

 private:
  int32_t per_, flushBelow_;
  int32_t items_ = 0;
};

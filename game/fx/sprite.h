// Sprite particle systems: the particle machinery most emitting effect types
// share. CSpriteSystem owns a fixed array of particles, moves and ages them
// every update and draws them as camera-facing sprites (batched into one
// triangle strip per 170 sprites when the texture has one frame) or as copies
// of one actor. CParticleList is the lighter list with a start delay per
// particle that other effects embed.
#pragma once

#include <cstdint>

#include "engine/display/vertexformat.h"
#include "engine/kernel/zmaths.h"
#include "game/fx/effectmanager.h"

struct ZTexture;
struct ZActorInstance;

struct SpriteParticle {
  ZVector position;
  ZVector velocity;
  ZVector acceleration;
  float colour[4];
  float life;
  float lifeRate;
  float drag;
  float gravity;
  float colourRateA[4];  // actor mode: the orientation quaternion
  float colourRateB[4];  // actor mode: the spin quaternion
  float size;
  float sizeRate;
  float width;
  float widthRate;
  float angle;
  float angleRate;
  float frame;
  float frameRate;
  float switchLife;
  int32_t animate;
};

enum : uint32_t { SPRITEFLAG_SPRITES = 0x1, SPRITEFLAG_ACTORS = 0x2, SPRITEFLAG_FACEVELOCITY = 0x4 };
enum : int32_t { SPRITEDRAW_SPRITES = 0, SPRITEDRAW_ACTORS = 1, SPRITEDRAW_NOTHING = 2 };

// The shared vertex buffer of the sprite batches.
constexpr int kSpriteBatchVertices = 1024;

class CSpriteSystem : public CEffect {
 public:
  CSpriteSystem(EffectDefinition* definition, CEffectTransform* transform, float lifetime, uint32_t effectFlags,
                uint32_t constructionFlags);
  ~CSpriteSystem() override;
  bool Update(float dt) override;
  void Draw() override;
  void SetMatrix(const ZMatrix& m) { worldMatrix = m; }
  // The particle's alpha by the fade limits (colour alpha times its fade).
  float ParticleAlpha(const SpriteParticle& p) const;
  // The number of strip vertices the last sprite draw handed to the device
  // and how many draw calls it made (for tests and benchmarks).
  int32_t lastDrawVertices = 0;
  int32_t lastDrawCalls = 0;

  ZMatrix worldMatrix;
  int32_t particleCount;
  SpriteParticle* particles;
  int32_t floorTest = 0;
  float bounce = 0.5f;
  float floorHeight = -3.4028235e38f;
  ZTexture* texture = nullptr;
  ZActorInstance* actor = nullptr;
  float fadeInEnd = 0.2f;
  float fadeOutStart = 0.8f;
  int32_t frameMode = 0;
  float frameModeLife = 0.0f;
  int32_t drawMode;
  uint32_t constructionFlags;

 private:
  void DrawSprites();
  void DrawActors();
  void FlushBatch(ZScreenVertex* batch, int32_t sprites);
};

struct ListParticle {
  int32_t kind;  // 0 sprite, 1 streak or model
  ZVector position;
  ZVector velocity;
  ZVector acceleration;
  float life;
  float lifeRate;
  float drag;
  float gravity;
  float delay;
  uint8_t physics;
  uint8_t pad[3];
  float words[18];  // by kind; see the accessors below
};
// Kind 0 words: colour 0-3, colour rates 4-7, size A 8 and rate 9, size B 10
// and rate 11, angle 12 and rate 13, fade 14 and rate 15, owner word 16, fade
// clamp flag 17. Kind 1: tail point 0-3, colour 4-7, colour rates 8-11, width
// A 12 and rate 13, width B 14 and rate 15, tail-follows flag 16.

class CParticleList {
 public:
  virtual ~CParticleList() = default;
  // Owners override it and call the base; true when a particle is alive.
  virtual bool Update(float dt);

  ListParticle* particles = nullptr;
  int32_t count = 0;
  int32_t alive = 0;
};

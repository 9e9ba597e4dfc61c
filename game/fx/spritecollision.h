// CSpriteCollision: a sprite particle system whose particles meet the
// level's collision triangles instead of a floor. Each update sweeps every
// live particle's path of the frame as a segment; hits bounce the particle
// (and bring a slow one to rest) or, with decals, leave a mesh decal where
// it landed and end it.
#pragma once

#include <cstdint>

#include "game/fx/sprite.h"

class ResourceTexture;

// One particle's path of the frame (the layout of the world's swept segments).
struct FxSegment {
  uint8_t active;
  uint8_t padding[3];
  ZVector start;
  ZVector end;
};
static_assert(sizeof(FxSegment) == 36);

struct FxSegmentHit {
  int32_t segment;
  ZVector point;   // contact point, w = 1
  ZVector normal;  // surface normal
};

class CSpriteCollision : public CSpriteSystem {
 public:
  static constexpr int32_t kMaxHitsPerUpdate = 5;
  CSpriteCollision(EffectDefinition* definition, CEffectTransform* transform, float lifetime, uint32_t effectFlags,
                   uint32_t constructionFlags);
  ~CSpriteCollision() override;
  bool Update(float dt) override;
  void Draw() override;
  // Minimum x, y, z then maximum x, y, z of the active segments grown by the
  // radius; inverted (+max, -max) when none is active.
  void GetBounds(float box[6]) const;

  // Squared speed below which a particle that hit comes to rest; -1 never.
  float restThreshold = -1.0f;
  ResourceTexture* decalTexture = nullptr;
  int32_t useDecals = 0;
  float decalSizeBase = 0.0f;
  float decalSizeVariation = 0.0f;
  float segmentRadius = 10.0f;
  FxSegment* segments = nullptr;
  float bounds[6] = {};

 private:
  void Hit(const FxSegmentHit& hit);
  void DrawQuadList();
  void DrawLitQuads();
  void DrawActorsOpaque();
};

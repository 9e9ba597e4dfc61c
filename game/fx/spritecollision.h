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

// What the colliding particles need of the level; the stage fills it in.
// Without the hooks (or without a level world) particles fly through and
// no decal is left.
struct FxCollisionLink {
  // The active segments against the level's collision triangles in the box
  // (minimum x, y, z then maximum x, y, z); the hits written, at most maxHits.
  int32_t (*collideSegments)(const float box[6], const FxSegment* segments, int32_t count, float radius,
                             int32_t maxHits, FxSegmentHit* hits) = nullptr;
  // A mesh decal where a particle at `position`, heading for `ahead`, hit at `contact`.
  void (*addDecal)(const ZVector& position, const ZVector& ahead, const ZVector& contact, float size, int32_t red,
                   int32_t green, int32_t blue, int32_t alpha, ResourceTexture* texture) = nullptr;
};
extern FxCollisionLink FxCollisionHooks;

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

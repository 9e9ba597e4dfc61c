// A placed model that bursts into its own triangles at the first damage
// (bottles, crockery, small glass things): the model is hidden, every
// triangle flies out from the object's middle, spins, falls, bounces off the
// world, comes to rest flat on a floor and fades out after four seconds.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/display/vertexformat.h"
#include "game/entities/props.h"
#include "game/world/hitvolume.h"

struct ZTexture;
class texp_DestructableEntity;

struct ShatterPiece {
  enum : uint8_t { ALIVE = 0x1, FALLING = 0x2 };
  uint8_t flags;
  uint8_t fading;
  float timer;  // ticks since the burst, then the fade factor 1 -> 0
  ZVector offset[3];  // corner minus centroid, world orientation
  ZVector normal;
  ZVector position;   // centroid, world space
  ZVector velocity;   // units per tick
  ZVector spin;       // radians per tick about x, y, z
  ZQuaternion orientation;
  float uv[3][2];
};

class ShatterEntity : public DestructableEntity {
 public:
  enum : int32_t { INTACT = 0, SHATTERING = 1, FINISHED = 2 };
  static constexpr float kPieceRadius = 10.0f;
  static constexpr float kFadeAfter = 240.0f;  // ticks
  static constexpr float kFadeTicks = 180.0f;

  explicit ShatterEntity(const char* name);
  ~ShatterEntity() override;
  void OnLoad(CTWorld* world, int pass) override;
  void Update() override;
  void Render() override;
  void RenderPass2() override;
  void RenderPass3() override;
  void OnSectorDeactivated() override;
  // Any damage bursts the object at once (a burst speed of 8).
  int32_t TakeDamage(float amount, int32_t damageKind, GameEntity* source) override;
  int32_t TakeShot(float amount, GameEntity* source, const ZVector& origin, const WorldHit& hit) override;
  // Starts the burst at the speed given; whether it started.
  int32_t Shatter(float speed);
  // The burst from pieces already made (the model's triangles, or a test's).
  void Burst(float speed);
  void UpdatePieces();
  void CollidePieces();
  void FreePieces();

  texp_DestructableEntity* DestructProperties() const;

  std::vector<ShatterPiece> pieces;
  std::vector<ZVertex> vertices;  // three per piece
  int32_t vertexCount = 0;
  ZTexture* pieceTexture = nullptr;
  uint32_t pieceTextureCrc = 0;  // its name, to find it again once its package has gone
  SweptSegmentList segments;
  std::vector<SweptSegment> segmentArray;
  float pieceBox[6] = {0, 0, 0, 0, 0, 0};
  int32_t shatterState = INTACT;
  uint8_t modelHidden = 0;

 protected:
  int32_t Break(GameEntity* source, float amount, float speed);
};

// Bullet holes: flat textured quads laid on a surface where a shot struck,
// tinted by the light there and drawn over the level with a small depth
// bias. A fixed pool of 150; once it is full every new hole takes the oldest
// record and starts the fade of the permanent holes that will be reused
// soonest. One manager per level world; main thread only.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

class GameEntity;
class ResourceActor;
class ResourceTexture;

// What the holes need of the world and the heroes above them. The stage
// hands its one over at start-up; without one (the default) every hole is
// accepted and drawn in a neutral grey, no light falls through a hole and
// every owner stands.
class BulletHoleSurroundings {
 public:
  // The placement test: how many surfaces the box point +- halfSize meets
  // (2 or more refuses the hole).
  virtual int32_t CountSurfaces(const ZVector& point, float halfSize) = 0;
  // The controlled hero's model tint; false without a hero.
  virtual bool HeroTint(int32_t rgb[3]) = 0;
  // Whether the holes on an entity are drawn: it is alive and its sector is
  // active.
  virtual bool OwnerShown(GameEntity* owner) = 0;
  // The rotation of the enabled light-beam node nearest a point among the
  // sectors around the controlled hero; false when there is none.
  virtual bool NearestLightBeam(const ZVector& point, ZQuaternion* rotation) = 0;
  // Whether a light decal's owner still stands (its health is not 0).
  virtual bool OwnerAlive(GameEntity* owner) = 0;

 protected:
  ~BulletHoleSurroundings() = default;
};
void SetBulletHoleSurroundings(BulletHoleSurroundings* surroundings);
BulletHoleSurroundings* TheBulletHoleSurroundings();

struct BulletHoleDecal {
  ZVector corners[4] = {};
  ZVector normal{0, 1, 0, 0};
  float colour[4] = {127, 127, 127, 127};
  float life = -1.0f;  // -1: permanent
  GameEntity* owner = nullptr;
  int32_t textureIndex = -1;
};

// Light falling through a hole: a copy of the light-decal model at the hole,
// turned along the beam.
struct LightDecalRecord {
  ZVector position{0, 0, 0, 1};
  ZQuaternion rotation{0, 0, 0, 1};
  ZVector scale{1, 1, 1, 1};
  float opacity = 0.0f;  // 0 to 0.5
  GameEntity* owner = nullptr;
};

class BulletHoleManager {
 public:
  static constexpr int32_t kDecals = 150;
  static constexpr int32_t kTextures = 7;
  // Permanent holes ahead of the write position that start to fade once the
  // pool is full.
  static constexpr int32_t kFadeAhead = 19;
  static constexpr float kFadeTime = 5.0f;
  static constexpr int32_t kLightDecals = 50;

  BulletHoleManager();
  BulletHoleManager(const BulletHoleManager&) = delete;
  BulletHoleManager& operator=(const BulletHoleManager&) = delete;
  virtual ~BulletHoleManager();

  // The seven hole textures (plain, concrete, metal, wood, foam, can, tarp).
  void SetContext(ResourceTexture* const textures[kTextures]);
  // The world's light-decal model (handed over once, by the first sector
  // whose package holds it; owned by the resource manager).
  void SetLightDecalActor(ResourceActor* actor) { lightDecalActor = actor; }
  // Lays a hole of width x height at a point facing along the normal (which
  // is normalised in place). Silently dropped when its texture is missing or
  // not loaded, when a light decal is asked for without its actor, or when
  // the hole would hang over an edge or span two surfaces. With light 1 a
  // light decal goes with it, turned along the nearest light beam or, without
  // one, from the light's position towards the hole (bent a tenth of the way
  // against the direction); direction and light position are read only then.
  void AddDecal(const ZVector& point, ZVector* normal, int32_t textureIndex, float width, float height,
                GameEntity* owner, int32_t light, const ZVector* direction = nullptr,
                const ZVector* lightPosition = nullptr);
  void Update(float seconds);
  void Render();
  // The light decals, from the world's second pass (inside its blended states).
  void RenderPass2();

  // The hole's vertex alpha: a fade step may take it a little below 0,
  // which is drawn as 0.
  static int32_t VertexAlpha(float alpha);

  ResourceTexture* textures[kTextures] = {};
  ResourceActor* lightDecalActor = nullptr;
  BulletHoleDecal decals[kDecals];
  LightDecalRecord lightDecals[kLightDecals];
  int32_t writeIndex = 0;
  int32_t decalCount = 0;
  int32_t lightWriteIndex = 0;

 private:
  bool TextureReady(int32_t index) const;
  void DrawDecals();
  void DrawLightDecals();
};

extern BulletHoleManager* TheBulletHoleManager;

// The world's placement test over the active sectors' collidable mesh
// volumes (the stage's surroundings answer CountSurfaces with it).
int32_t CountBulletHoleSurfaces(const ZVector& point, float halfSize);

// EXPLOSION and ELECEXPLOSION: fixed compositions of particle bursts (a
// fireball, sparks that bounce off the level, a rising smoke cloud, for
// EXPLOSION optionally five tumbling lumps) and a short coloured light flash
// on the models around. Every part fires once and runs down; the effect ends
// when all have finished, whatever its lifetime.
#pragma once

#include <cstdint>

#include "game/fx/spritecollision.h"
#include "game/fx/sprite.h"

// The light the flash lends the models around the blast.
struct ExplosionLight {
  int32_t kind;
  ZVector position;
  int32_t red, green, blue;
  float attenuation;
  float radius;
};

// The explosion system's texture slots the effects draw with (the system
// holds the one table of their names).
enum ExplosionTextureSlot : int32_t {
  EXPLOSIONTEX_FIREBALL = 1,
  EXPLOSIONTEX_FIREBALL_DARKENING = 2,
  EXPLOSIONTEX_SMOKE = 3,
  EXPLOSIONTEX_GLOW = 4,
  EXPLOSIONTEX_SPARK = 5,
  EXPLOSIONTEX_ELECTRIC_FLASH = 6,
  EXPLOSIONTEX_ELECTRIC_SPARK = 7,
};

// What the explosions take from the level's explosion system, which lives
// above the effects: the system hands its one over when it is made and takes
// it back when it goes. Without one (unit tests, the editor) the parts draw
// untextured, lumps are not drawn and do not collide, and no model is lit.
class ExplosionSurroundings {
 public:
  // The texture of a slot; null when the system has none loaded.
  virtual ZTexture* Texture(int32_t slot) = 0;
  // Lump model 0, 1 or 2; null when not loaded.
  virtual ZActorInstance* DebrisModel(int32_t index) = 0;
  // A sphere swept from `from` along `move` through the level (kind mask 13);
  // true with the first contact.
  virtual bool SweepSphere(const ZVector& from, const ZVector& move, float radius, ZVector* contact,
                           ZVector* normal) = 0;
  // Every visible, lit, loaded model in the active sectors within 500 of the
  // light takes it as its lighting override.
  virtual void LightModels(const ExplosionLight& light) = 0;

 protected:
  ~ExplosionSurroundings() = default;
};
void SetExplosionSurroundings(ExplosionSurroundings* surroundings);
ExplosionSurroundings* TheExplosionSurroundings();

class CEffect;

class ExplosionPart : public CParticleList {
 public:
  ExplosionPart(CEffect* owner, const float* block, int32_t blockSize);
  ~ExplosionPart() override;
  CEffect* owner;
  uint8_t started = 0;
  uint8_t finished = 0;
  float values[27] = {};
  // The transform's position and scale x (origin and 1 without one).
  ZVector Position() const;
  float Scale() const;

 protected:
  bool Allocate(int32_t n);
};

class ExplosionFireball : public ExplosionPart {
 public:
  ExplosionFireball(CEffect* owner, const float* block, ZTexture* additive, ZTexture* darkening);
  bool Update(float dt) override;
  void Emit();
  void Draw();
  ZTexture* current = nullptr;
  ZTexture* additive;
  ZTexture* darkening;

 private:
  void Pass(ZTexture* texture);
};

class ExplosionSparks : public ExplosionPart {
 public:
  static constexpr int32_t kMaxHits = 20;
  ExplosionSparks(CEffect* owner, const float* block, ZTexture* texture, ZTexture* glow);
  ~ExplosionSparks() override;
  bool Update(float dt) override;
  void Emit();
  void Draw();
  float startDelay;
  ZTexture* texture;
  ZTexture* glow;
  float segmentRadius = 10.0f;
  FxSegment* segments = nullptr;
};

class ExplosionSmoke : public ExplosionPart {
 public:
  ExplosionSmoke(CEffect* owner, const float* block, ZTexture* texture);
  bool Update(float dt) override;
  void Emit();
  void Draw();
  float startDelay;
  ZTexture* texture;
};

struct DebrisRecord {
  ZVector position;
  ZVector velocity;
  ZQuaternion orientation;
  float angles[3];
  float rates[3];
  float life;
  float lifeRate;
  float gravity;
  int32_t model;
};

class ExplosionDebris {
 public:
  static constexpr int32_t kRecords = 5;
  explicit ExplosionDebris(CEffect* owner);
  virtual ~ExplosionDebris() = default;
  virtual bool Update(float dt);
  void Emit();
  void Draw();
  CEffect* owner;
  ZVector scale{1.0f, 1.0f, 1.0f, 1.0f};
  uint8_t started = 0;
  uint8_t finished = 0;
  float values[5];
  DebrisRecord records[kRecords] = {};
  int32_t alive = 0;
};

struct ExplosionFlash {
  ExplosionLight light{};
  float phase = 0.0f;
  uint8_t active = 1;
  int32_t base[3];
  // Still running.
  bool Update(const CEffect& owner, float attenuation);
};

class CFxExplosion : public CEffect {
 public:
  // withDebris: the caller's text argument was given and not empty.
  CFxExplosion(EffectDefinition* definition, CEffectTransform* transform, float lifetime, bool withDebris);
  ~CFxExplosion() override;
  bool Update(float dt) override;
  void Draw() override;
  ExplosionFireball fireball;
  ExplosionSparks sparks;
  ExplosionSmoke smoke;
  ExplosionDebris* debris = nullptr;
  uint8_t hasDebris = 0;
  ExplosionFlash flash;
};

class CFxElecExplosion : public CEffect {
 public:
  CFxElecExplosion(EffectDefinition* definition, CEffectTransform* transform, float lifetime);
  bool Update(float dt) override;
  void Draw() override;
  ExplosionFireball fireball;
  ExplosionSparks sparks;
  ExplosionSmoke smoke;
  ExplosionFlash flash;
};

// The parameter blocks (EXPLOSION, then the electric variants where they differ).
extern const float kFireballBlock[27];
extern const float kSparksBlock[27];
extern const float kElecSparksBlock[27];
extern const float kSmokeBlock[25];
extern const float kDebrisBlock[5];

// SPARKS: bursts of sparks released at intervals from the transform's point,
// flying under gravity (optionally bouncing on the plane y = 0), drawn as
// coloured streaks from head to tail, each burst with a crackle. The effect
// stops releasing when shut down and dies once its last spark has gone.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"
#include "game/fx/effectmanager.h"

class ResourceTexture;

struct SparkRecord {
  ZVector position;
  ZVector velocity;
  ZVector acceleration;
  float head[4];  // r, g, b, a on the colour scale
  float tail[4];
  float headSize;
  float tailSize;
  uint32_t unused;
  float life;           // seconds left
  float fadeThreshold;  // minus the fade life; active while life > it
  float gravity;
  bool Active() const { return life > fadeThreshold; }
};

// Value positions of the parameter table.
enum SparksValue : int {
  SPARKS_NUMSPARKS = 0, SPARKS_TEXTURE, SPARKS_LIFE, SPARKS_FADELIFE, SPARKS_VARLIFE, SPARKS_RELEASETIME,
  SPARKS_VARRELEASE, SPARKS_NUMRELEASED, SPARKS_VARNORELEASED, SPARKS_SPEED, SPARKS_VARSPEED, SPARKS_GRAVITY,
  SPARKS_HSIZE, SPARKS_TSIZE, SPARKS_LENGTH, SPARKS_DELTASIZE, SPARKS_VARSIZE, SPARKS_BASEXANG, SPARKS_VARXANG,
  SPARKS_VARYANG, SPARKS_CONSTANTSPREAD, SPARKS_SPREADDIST, SPARKS_HRED, SPARKS_TRED = 26, SPARKS_ALPHAMODE = 30,
  SPARKS_COEFFICENT, SPARKS_COLLIDES
};

class CFxSparks : public CEffect {
 public:
  // The most sparks whose streaks (10 vertices each) fit the vertex buffer.
  static constexpr int32_t kMaxSparks = 204;
  static constexpr int32_t kBufferVertices = 2048;

  // The start delay is accepted and not used.
  CFxSparks(EffectDefinition* definition, CEffectTransform* transform, float lifetime, const uint32_t* startDelay);
  ~CFxSparks() override;
  bool Update(float dt) override;
  void Draw() override;
  int32_t ActiveSparks() const;
  // Vertices handed to the device by the last draw.
  int32_t lastDrawVertices = 0;

  float sizeRate;
  ZVector emitterPosition{0, 0, 0, 1};  // the previous release's
  ResourceTexture* texture = nullptr;
  float releaseTimer = 0.0f;
  uint32_t unused = 0;
  float bounce;
  float floorHeight = 0.0f;
  int32_t sparkCount;
  SparkRecord* sparks = nullptr;

 private:
  void Release();
};

CEffect* MakeSparks(EffectDefinition* definition, CEffectTransform* transform, float lifetime,
                    const uint32_t extra[4]);

// Character shadows on the level's collision geometry.
//
// A projected caster renders its character (and the weapons in its hands)
// from the light into a small shadow map and projects that onto the world
// triangles around the character; a blob caster lays a soft round texture
// straight down onto the triangles below it. Both gather their receiving
// triangles again only after the character moved more than 20 units, re-aim
// after 0.1, and a projected map is rendered again only when the character
// moved, turned or animates with the always-redraw bit.
//
// CShadowSystem is the level world's one shadow manager, published while it
// lives (TheShadowSystem). Everything stays off while the configuration's
// shadow setting is 0. Main thread only.
#pragma once

#include <cstdint>

#include "engine/display/vertexformat.h"
#include "engine/kernel/zmaths.h"
#include "game/shell/utilarray.h"

class CZBlurredRenderTextureCamera;
class GameEntity;
class ResourceActor;
struct ZActorInstance;
struct ZTexture;

// One receiving triangle in world space with its unit face normal.
struct ShadowTriangle {
  ZVector corner[3];
  ZVector normal;
};
using ShadowTriangleVisit = bool (*)(const ShadowTriangle& triangle, void* user);  // false: stop

// What the casters need of the characters, which live above the effects:
// the stage hands its one over when it installs the effects' links (the
// surfaces they fall on come from MarkableSurfaces). Without one (unit tests,
// the editor) no caster has a model, so none casts; a caster's entity counts
// as visible while its level node is enabled.
class ShadowCasters {
 public:
  // The caster's model; null: none, no shadow.
  virtual ResourceActor* Model(GameEntity* entity) = 0;
  virtual bool Visible(GameEntity* entity) = 0;
  // World height of a character's head node; false: not a character or no head.
  virtual bool HeadHeight(GameEntity* entity, float* y) = 0;
  // For a character lying on the ground (its controller's state 14): the world
  // height of one of its body nodes; false otherwise.
  virtual bool LyingBodyHeight(GameEntity* entity, float* y) = 0;
  // The weapon models in a character's hands, each placed at its hand; the
  // number written (0 for other entities).
  virtual int32_t HeldWeaponModels(GameEntity* entity, ZActorInstance** out, int32_t capacity) = 0;
  // The level's light direction; false: none.
  virtual bool LightDirection(ZVector* out) = 0;
  virtual bool VideoPlaying() = 0;

 protected:
  ~ShadowCasters() = default;
};
void SetShadowCasters(ShadowCasters* casters);
ShadowCasters* TheShadowCasters();

// Shadow-map size for a shadow detail setting (0 fine .. 2 coarse); values
// outside 0..2 take the nearest of the three.
int32_t ShadowMapSize(int32_t detail);

// Caster flags.
enum : uint8_t {
  SHADOW_READY = 0x01,
  SHADOW_REAIM = 0x02,     // moved more than 0.1 on some axis
  SHADOW_REGATHER = 0x04,  // moved more than 20 on some axis since the last gather
  SHADOW_REDRAW = 0x08,    // the shadow map must be rendered again
  SHADOW_FIXEDDIR = 0x10,
};
// An actor's shadow flags (ResourceActor::shadowFlags).
enum : uint8_t { ACTOR_SHADOW_ALWAYSREDRAW = 0x01, ACTOR_SHADOW_CASTS = 0x02 };

struct ShadowReceiverList {
  void Init(int32_t wanted);
  void Free();
  int32_t capacity = 0;
  int32_t count = 0;
  ShadowTriangle* triangles = nullptr;
};

class CShadowCaster {
 public:
  enum : uint8_t { KIND_PROJECTED = 0, KIND_BLOB = 1 };
  virtual ~CShadowCaster() = default;
  virtual bool Init(GameEntity* entity) = 0;
  virtual void Release() = 0;
  virtual void SetProjection(float /*fovH*/, float /*fovV*/, float /*nearDistance*/, float /*farDistance*/,
                             float /*distance*/) {}
  virtual void Update() = 0;
  virtual void DrawReceivers() = 0;
  virtual void DebugDraw();
  virtual void Rebind(GameEntity* entity);
  virtual void SetFixedDirection(const ZVector& v);
  virtual void SetLightDirection(const ZVector& v);

  // Whether the entity counts as visible and its actor as casting.
  bool EntityVisible() const;
  bool ActorCasts() const;
  // The 0.1 and 20.0 unit tests against the remembered positions.
  void TestMovement();
  // Fills the receiver list from the world inside the receiver box.
  void GatherReceivers();

  uint8_t kind = KIND_PROJECTED;
  GameEntity* entity = nullptr;
  ResourceActor* actor = nullptr;
  uint8_t flags = SHADOW_REAIM | SHADOW_REGATHER | SHADOW_REDRAW;
  float boxMin[3] = {0, 0, 0}, boxMax[3] = {0, 0, 0};
  ShadowReceiverList receivers;
  ZVector lightPosition{0, 0, 0, 1}, target{0, 0, 0, 1}, direction{0, 1, 0, 1}, fixedDirection{0, 1, 0, 1};
  int32_t shadowAlpha = 145;
  float opacity = 1.0f;
  ZVector aimPosition{0, 0, 0, 1}, gatherPosition{0, 0, 0, 1};

 protected:
  // Whether a listed triangle stays (light side, facing, the target tests).
  virtual bool Keeps(const ShadowTriangle& t) const = 0;
  static bool Visit(const ShadowTriangle& t, void* caster);
};

class CProjectedShadow : public CShadowCaster {
 public:
  static constexpr int32_t kReceivers = 150;
  CProjectedShadow() { kind = KIND_PROJECTED; }
  ~CProjectedShadow() override { Release(); }
  bool Init(GameEntity* entity) override;
  void Release() override;
  void SetProjection(float fovH, float fovV, float nearDistance, float farDistance, float distance) override;
  void Update() override;
  void DrawReceivers() override;
  void DebugDraw() override;
  void Rebind(GameEntity* entity) override;
  // The camera made for the configuration's shadow detail; false when shadows are off.
  bool CreateCamera();
  void DeleteCamera();
  // The box the frustum covers, narrowed around a character.
  void ComputeReceiverBox();
  void RenderShadowMap();

  ZQuaternion lastOrientation{0, 0, 0, 0};
  CZBlurredRenderTextureCamera* camera = nullptr;
  ZQuaternion cameraOrientation{0, 0, 0, 1};
  float distance = 1200.0f;
  float fovH = 0.2617994f, fovV = 0.1963495f;
  float nearDistance = 50.0f, farDistance = 1400.0f;
  ZVertex* vertices = nullptr;  // room for every receiver triangle

 protected:
  bool Keeps(const ShadowTriangle& t) const override;
};

class CBlobShadow : public CShadowCaster {
 public:
  static constexpr int32_t kReceivers = 30;
  CBlobShadow() { kind = KIND_BLOB; }
  ~CBlobShadow() override { Release(); }
  bool Init(GameEntity* entity) override;
  void Release() override;
  void Update() override;
  void DrawReceivers() override;
  void BuildVertices();

  ZVertex* vertices = nullptr;
  int32_t vertexCount = 0;

 protected:
  bool Keeps(const ShadowTriangle& t) const override;
};

class CShadowSystem {
 public:
  CShadowSystem();
  virtual ~CShadowSystem();
  void LoadTextures();
  void Shutdown();
  // Adds the caster to its kind's list unless it is there; the list's count.
  int32_t AddCaster(CShadowCaster* caster);
  void RemoveCaster(CShadowCaster* caster);
  void Update();
  void RenderShadowMaps();
  void Render();
  // The projected casters' cameras go and come back (around a video, from
  // the developer menu).
  void ReleaseTargets();
  void RestoreTargets();
  void DebugDraw();

  UtilArray<CShadowCaster*> projected;
  UtilArray<CShadowCaster*> blobs;
  ZTexture* blobTexture = nullptr;
};
extern CShadowSystem* TheShadowSystem;

// The characters' casters: made for a character whose model is bound (a
// projected or a blob one) and added to the system; null when there is no
// system, shadows are off or the caster cannot start.
CShadowCaster* CreateCharacterShadow(GameEntity* character, bool projectedCaster);
void DeleteCharacterShadow(CShadowCaster* caster);

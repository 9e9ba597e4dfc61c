// Light nodes: the level's directional, point and spot lights become engine
// lights. One directional light, the main light, lights every model; each
// destructable entity keeps its own copy of that light's direction and colour,
// which drifts towards the light of the region it stands in. CLightNodes (one
// per world) owns the main light, the table of directional light nodes, the
// sun and the lens rings' glow.
#pragma once

#include <cstdint>

#include "runtime/ctnodes.h"

struct ZLight;
class CLightNodes;
class GameEntity;
class ResourceTexture;
class texp_SetLightDirection;

class CDirectionalLightNode : public CTWorldNodeDynamicDirectional {
 public:
  explicit CDirectionalLightNode(CLightNodes* owner, int32_t marked = 0);
  ~CDirectionalLightNode() override;
  void Load(CTWorld* world) override;
  void EnableLight(int32_t on);
  ZLight* light = nullptr;
  int32_t marked = 0;
  CLightNodes* owner;
};

class CPointLightNode : public CTWorldNodeDynamicPoint {
 public:
  CPointLightNode();
  ~CPointLightNode() override;
  void Load(CTWorld* world) override;
  void EnableLight(int32_t on);
  ZLight* light = nullptr;
};

class CSpotLightNode : public CTWorldNodeDynamicSpot {
 public:
  CSpotLightNode();
  ~CSpotLightNode() override;
  void Load(CTWorld* world) override;
  void EnableLight(int32_t on);
  ZLight* light = nullptr;
};

// The light state an entity carries from draw to draw (scale: 128 = full).
struct EntityLightState {
  uint8_t held = 0;
  int8_t override = 0;
  float targetDirection[4] = {0, 0, 0, 0};
  float direction[4] = {0, 0, 0, 0};
  float targetColour[4] = {127, 127, 127, 1};
  float colour[4] = {127, 127, 127, 1};
  float baseColour[4] = {127, 127, 127, 1};
  // Ambient light sampled from the level's light matrices (128 = full).
  float ambient[3] = {0, 0, 0};
  float ambientTarget[3] = {0, 0, 0};
};

struct ActorLightParameters;

// The world's one light for actors that are given a light of their own for a
// draw pass: re-aimed only when its parameters change.
class CGlobalLight {
 public:
  ~CGlobalLight();
  void Set(const ActorLightParameters& parameters);
  void Disable();
  uint8_t enabled = 0;
  uint8_t parameters[36] = {};
  ZLight* light = nullptr;
};

class CLightNodes {
 public:
  static constexpr int32_t kMaxDynamicLights = 50;
  static constexpr int32_t kGlowMax = 200;
  static constexpr int32_t kGlobalAmbient = 90;

  void Init();
  void Shutdown();
  // The factory's case for a directional light: a marked light ("vosk" or
  // "cutscene" in its name, any case) of its own, else the main light.
  CDirectionalLightNode* CreateMarkedLight(const char* nodeName);
  void SetSunLight(const ZVector& position, float red, float green, float blue);
  // Registers a directional light node; 0 when the table is full (logged).
  int32_t Register(CDirectionalLightNode* node);
  void Unregister(CDirectionalLightNode* node);
  void EnableNodeLight(CTWorldNode* a, CTWorldNode* b, int32_t on);
  // One draw's step of an entity's light: towards its region's or the saved
  // light by 1/8 per draw; returns the colour and direction to light it with.
  void Drift(EntityLightState* e, bool paused, bool controlledHero);
  // The lens rings' glow: up by 8 to the maximum while the sun is seen, down by 8 to 0 while hidden.
  void StepGlow(bool sunVisible);
  // Before an entity that follows the light nodes is drawn: a light region's
  // light (the level's "setlightdirection" conditions over trigger boxes it
  // stands in), then the drift of its light, which aims and colours the main light.
  void ApplyToEntity(GameEntity* entity, EntityLightState* state, bool controlledHero);
  // The main light as it stands (on or off, its colour and direction), taken
  // before an entity aims and colours it for its own draw and given back
  // after, so that what is drawn next sees the level's light.
  struct MainLightState {
    ZLight* light = nullptr;
    bool on = false;
    int32_t rgb[3] = {0, 0, 0};
    ZVector direction{0, 0, 0, 0};
  };
  MainLightState SaveMainLight() const;
  static void RestoreMainLight(const MainLightState& saved);
  // The ambient colour an entity at the position is drawn with: the light
  // matrices' sample drifting by 1/4 per draw, blended with the global ambient.
  void ApplyLightMatrix(const ZVector& position, EntityLightState* state, int32_t ambientOut[3],
                        bool controlledHero = false);
  // The five traffic lights the level names "trafficlights 0" to "4" (null
  // where there is none); their glow tints the controlled hero near them.
  void FindTrafficLights(CTWorld* world);
  void AddTrafficLightGlow(const ZVector& position, int32_t ambient[3]) const;
  static constexpr int32_t kTrafficLights = 5;
  GameEntity* trafficLights[kTrafficLights] = {};
  int32_t trafficLightCount = 0;
  // The first light matrix of an active sector that holds the point answers.
  bool SampleLightMatrices(const ZVector& point, int32_t rgb[3]);
  // A light region's light for one entity: the node's direction and colour as targets.
  void ApplyLightDirection(CTWorldNode* lightNode, EntityLightState* state);
  void ApplyLightColour(CTWorldNode* lightNode, bool targetOnly, EntityLightState* state);
  // A light region that holds the point: an enabled condition node whose first
  // action sets the light direction and whose terms must all hold, the first
  // being the inside-a-trigger-box test with a box that holds the point. Its
  // light-direction block, or null.
  static const texp_SetLightDirection* LightRegionAt(CTWorldNode* conditionNode, const ZVector& point);
  // The lens rings and glare of the sun, last of the second render pass.
  void RenderSunGlow();
  // Whether nothing of the world stands between the camera and the sun, and it is ahead.
  bool SunVisibleFromCamera();
  void LoadLensRingSprites();
  void FreeLensRingSprites();
  // The light an actor is given for one draw pass, and its end.
  void SetActorLight(const ActorLightParameters& parameters) { globalLight.Set(parameters); }
  void DisableActorLight() { globalLight.Disable(); }

  int32_t glowIntensity = 0;
  int32_t glowIntensityMax = kGlowMax;
  int32_t sunPresent = 0;
  ZVector sunPosition{0, 0, 0, 1};
  float sunColour[3] = {1, 1, 1};
  CDirectionalLightNode* mainLight = nullptr;
  // The level took the main light as one of its nodes: the world's node tree deletes it.
  int32_t mainLightInLevel = 0;
  int32_t sunDirectionSet = 0;
  float currentDirection[4] = {0, 0, 0, 0};
  float currentColour[4] = {127, 127, 127, 1};
  float savedDirection[4] = {0, 0, 0, 0};
  float savedColour[4] = {127, 127, 127, 1};
  CDirectionalLightNode* dynamicLights[kMaxDynamicLights] = {};
  int32_t dynamicLightCount = 0;
  ResourceTexture* lensRings[4] = {};
  // Rings handed to the resource manager belong to it: when the game shuts
  // down the manager goes first and frees them with everything else.
  int32_t lensRingsManaged = 0;
  CGlobalLight globalLight;
};

// The glow a traffic light adds at a squared ground distance: 1 up to 20000,
// then falling to 0 at 40000.
float TrafficLightGlow(float distanceSquared);

// The world's light nodes while a stage is played (null otherwise).
extern CLightNodes* CurrentLightNodes;

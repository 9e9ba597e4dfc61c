// WorldObjects: the objects a level places, as the level world sees them.
// The world leaves the making of the game objects of its node records (the
// runtime's factory) and their state per world (the light nodes, the cover
// point walk) to the floors above it; the stage installs the maker
// (WorldStage::CreateObjects), and each world owns the one it was given.
// Without one, every node stays a plain runtime node.
#pragma once

#include "runtime/ctruntime.h"

class WorldObjects {
 public:
  virtual ~WorldObjects() = default;

  // The runtime's factory: the node, with its game object, of a level record;
  // null leaves the record to the runtime's plain node.
  virtual CTWorldNode* CreateNode(int kind, const char* name, CTEntityClass* classObject) = 0;
  // The world's frame of play calls these in its order: the script's timers
  // (after the sky), the one cover point a frame (after the movers' collision
  // response).
  virtual void UpdateTimers(float frameTime) = 0;
  virtual void UpdateCoverPoints() = 0;
  // Last of the second render pass: the sun's lens rings.
  virtual void RenderSunGlow() = 0;
  // A playing update before the script's tick and right after it (the AI's
  // per-frame boards turn over around the script).
  virtual void BeforeScriptTick() {}
  virtual void AfterScriptTick() {}
  // The level's combat systems after the movers' collision response (the
  // weapons that fall and land), and the controlled hero's crosshair upkeep
  // after the cover points.
  virtual void UpdateSystems(float /*frameTime*/) {}
  virtual void UpdateCrosshair() {}
  // In the opaque pass after the sectors (the weapons lying about), after the
  // world's blood and mesh decals (the bullet holes, laid over the splats),
  // and last of it (the crosshair, over everything).
  virtual void RenderWithWorld() {}
  virtual void RenderOverDecals() {}
  virtual void RenderLast() {}
  // The world's second pass, inside its blended states (the light through bullet holes).
  virtual void RenderSecondPass() {}
};

// The reference points that place something in the level: an effect, an
// ambient sound emitter, a weapon. Each is a runtime reference point with a
// GameEntity part inside (node first); its resolve places the part and does
// the kind's own work once.
#pragma once

#include <cstdint>

#include "game/entities/nodeentities.h"

class CEffectManager;
struct AmbientSfxEmitter;
struct EffectRefRecord;

class EffectEntity : public RefPointEntity, public DamageWatcher {
 public:
  EffectEntity();
  void Resolve(CTWorld* world, int pass) override;
  // Starts the record's effect in the manager: at a prop's model node when the
  // point names one (not while that model is unbound), else at the point. The
  // record stays unstarted when nothing could start.
  static void Start(EffectRefRecord* record, CEffectManager* manager);
  // A watched destructable was damaged (0) or destroyed (1).
  void OnWatchedEntityEvent(int32_t event, GameEntity* source) override;

  EffectRefRecord* effectRecord = nullptr;  // owned by the sector's list
};

// The level's ambient-sound actions name an emitter by the node that placed
// it: its emitter id, -1 when the node is no sound emitter.
int32_t SfxEmitterIdOfNode(const CTWorldNode* node);

class SfxEntity : public RefPointEntity {
 public:
  SfxEntity();
  void Resolve(CTWorld* world, int pass) override;

  int32_t emitterId = -1;
  AmbientSfxEmitter* emitter = nullptr;  // owned by the ambient emitter list
  // The next emitter id: process-wide, counting across levels, never reset.
  static int32_t nextEmitterId;
};

// A placed weapon or ammunition pickup. The pickup goes to the ammunition on
// the floor; the placed weapons come with the characters.
class WeapEntity : public RefPointEntity {
 public:
  WeapEntity() = default;
  void Resolve(CTWorld* world, int pass) override;
  // The ammunition a placed weapon is created with (50 when the level gives 0).
  static int32_t PlacedAmmo(int32_t levelCount) { return levelCount != 0 ? levelCount : 50; }
  uint8_t pickupPlaced = 0;
};

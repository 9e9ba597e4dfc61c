// What the particles, the blood and the emitters ask of the level world and
// the characters, which live above the effects. The stage hands its one over
// when it installs the effects' links; without one (unit tests, the editor)
// the effects see an empty level: particles and streaks fly through, no model
// counts as in view, entities have no height and there is no controlled hero.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

class GameEntity;
struct BloodSegment;
struct BloodSegmentHit;
struct FxSegment;
struct FxSegmentHit;

class EffectWorld {
 public:
  // The active particle segments against the level's collision triangles in
  // the box (minimum x, y, z then maximum x, y, z); the hits written, at most
  // maxHits.
  virtual int32_t CollideSegments(const float box[6], const FxSegment* segments, int32_t count, float radius,
                                  int32_t maxHits, FxSegmentHit* hits) = 0;
  // The same for blood streaks: the world triangles of the entity kinds 14
  // within the box, the active segments swept with the radius; the hits, at
  // most `capacity`.
  virtual int32_t CollideBloodSegments(const float minimum[3], const float maximum[3], const BloodSegment* segments,
                                       int32_t count, float radius, BloodSegmentHit* hits, int32_t capacity) = 0;
  // The in-view bit of the entity's model this frame.
  virtual bool ModelInView(GameEntity* entity) = 0;
  // The height of the entity's model's bounding box.
  virtual float EntityHeight(GameEntity* entity) = 0;
  // The controlled hero's position; false when there is none.
  virtual bool ControlledHeroPosition(ZVector* out) = 0;

 protected:
  ~EffectWorld() = default;
};
void SetEffectWorld(EffectWorld* world);
EffectWorld* TheEffectWorld();

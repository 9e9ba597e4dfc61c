// A placed model whose child nodes are panes of glass (windows, shop fronts).
// Each child node with triangles becomes one GlassSystem; the frame (the
// model's root) is drawn and collides only when the level asks for it. Shots
// crack and break single panes, a blast breaks all of them; the health stays
// 1 while any pane is intact. Cracks and broken panes are remembered while
// the sector is away and come back (silently) when it returns.
#pragma once

#include <cstdint>
#include <vector>

#include "game/entities/glasspanes.h"
#include "game/entities/props.h"

class GlassSystem;
class texp_GlassEntity;

// The score of the stage being played grows (its statistics record), as a
// broken destructable's does.
void AddStageScore(int32_t points);

// What glass and shattering objects need of the heroes and the level. The
// stage hands its one over while a world is loaded; without one (the
// default) nobody is the controlled hero and the score goes to the stage's
// statistics (AddStageScore).
class BreakageSurroundings {
 public:
  virtual bool IsControlledHero(const GameEntity* entity) = 0;
  // The level's score grows.
  virtual void AddScore(int32_t points) = 0;

 protected:
  ~BreakageSurroundings() = default;
};
void SetBreakageSurroundings(BreakageSurroundings* surroundings);
// The score through the surroundings, or AddStageScore without them.
void AddBreakageScore(int32_t points);
// The controlled hero broke something: the partner may remark on it.
void CountHeroBreakage(const GameEntity* attacker);

class GlassEntity : public DestructableEntity {
 public:
  enum : uint8_t { GLASS_IN_VIEW = 0x1, GLASS_DRAW_ROOT = 0x2, GLASS_FIRST_BUILD = 0x4 };
  static constexpr int32_t kGlassHitKind = 10;

  explicit GlassEntity(const char* name);
  ~GlassEntity() override;
  void OnLoad(CTWorld* world, int pass) override;
  void OnSectorActivated() override;
  void OnSectorDeactivated() override;
  void Update() override;
  void Render() override;
  void RenderPass3() override;
  int32_t CollideRay(const ZVector& start, const ZVector& vector, ZContact* contacts, int32_t capacity) override;
  int32_t CollideSweep(const ZVector& start, const ZVector& movement, float radius, ZContact* contacts,
                       int32_t capacity) override;
  // Without a pane named (a blast): every intact pane breaks.
  int32_t TakeDamage(float amount, int32_t damageKind, GameEntity* source) override;
  // A blast sphere reaching the entity's box: only a pane inside the sphere
  // lets it through (then every intact pane breaks). Whether one did.
  bool BlastPanes(const ZVector& centre, float radius, float amount, GameEntity* source);
  // The frame is drawn and collides, and so takes blasts of its own.
  bool DrawsRoot() const { return (glassFlags & GLASS_DRAW_ROOT) != 0; }
  // A shot on the glass volume cracks or breaks the pane it struck.
  int32_t TakeShot(float amount, GameEntity* source, const ZVector& origin, const WorldHit& hit) override;
  int32_t ShotPane(GameEntity* source, const ZVector& origin, const ZVector& impact, int32_t paneIndex,
                   uint8_t noCrack);
  void Destroy() override;

  // Builds the panes from the bound model (the records replayed after the first build).
  void BuildPanes();
  void DeletePanes();
  texp_GlassEntity* Properties() const;

  uint8_t glassFlags = GLASS_FIRST_BUILD;
  std::vector<GlassSystem*> panes;
  std::vector<GlassPaneRecord> paneRecords;
  CollisionVolume* glassVolume = nullptr;
};

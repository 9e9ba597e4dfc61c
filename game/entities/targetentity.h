// A pop-up target of the shooting range: a board on a pole that the range's
// manager resets, sends along routes between the range's points, turns and
// takes away again. It sways on its pole as it moves, keeps its last 20
// bullet hits as hit spots, takes damage by the zone that was hit and tells
// the manager about hits. It never bursts.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "game/entities/shatterentity.h"
#include "game/entities/targetrange.h"

// What a target asks of the controlled hero. The stage hands its one over
// while a world is loaded; without one (the default) no lock and no cover
// are ever seen.
class TargetSurroundings {
 public:
  // The controlled hero is locked on this target and the lock is active.
  virtual bool LockedOn(const GameEntity* target) = 0;
  // The controlled hero is in action mode at a cover point; popOut: the
  // world's action-point flag for popping out is set.
  virtual bool AtCover(bool* popOut) = 0;

 protected:
  ~TargetSurroundings() = default;
};
void SetTargetSurroundings(TargetSurroundings* surroundings);

struct TargetHitSpot {
  ZVector point;   // model space
  ZVector normal;  // model orientation
  int32_t active;
};

class TargetEntity : public ShatterEntity {
 public:
  enum TargetState : int32_t {
    IDLE = 0, MOVING = 1, WAITING = 2, AT_ROUTE_END = 3, HALF_TURN = 6, FULL_TURN = 7, HIDDEN = 8,
    EXITING_FAST = 9, EXIT_DELAY = 10, LEAVING = 11, STANDING = 12,
  };
  static constexpr uint32_t kTargetKind = 0x4000000;
  static constexpr int32_t kHitSpots = 20;
  static constexpr float kPole = 240.00002f;

  explicit TargetEntity(const char* name);
  void OnLoad(CTWorld* world, int pass) override;
  void Update() override;
  // The model, then (unless hidden) the hit spots.
  void Render() override;
  // The hit spots in slot order, each the range's bullet mark at its point
  // facing its normal, up to the first inactive slot.
  void DrawHitSpots();
  // The board's placement in the world (its rotation and position): hit
  // spots are kept in its space and drawn from it.
  void Placement(ZMatrix* out) const;
  // Plain damage names no zone: it does nothing but the hints.
  int32_t TakeDamage(float amount, int32_t damageKind, GameEntity* source) override;
  int32_t TakeShot(float amount, GameEntity* source, const ZVector& origin, const WorldHit& hit) override;
  // Damage by the zone code of the struck part.
  void TakeZoneDamage(const ZVector& origin, int32_t zone);

  void Reset(int32_t facing, int32_t newRole);
  void Deploy(int32_t route, int32_t fromWhereItIs);
  void NextRouteStep();
  void AddHitSpot(const ZVector& point, const ZVector& direction);
  // One frame of the state machine, the pole's sway and the move (dt in seconds).
  void Step(float dt);
  void Sway(float dt);
  // The collision volumes placed where the board stands, turned as it is turned.
  void TurnVolumes();

  TargetRange* manager = nullptr;
  int32_t routeId = 0;
  int32_t routeStep = 0;
  int32_t targetPoint = -1;  // index among the range's points
  int32_t role = 0;
  int32_t state = IDLE;
  float waitTime = 0.0f;
  int32_t waitForManager = 0;
  ZVector moveDelta{0, 0, 0, 1};
  ZVector lagPoint{0, 0, 0, 1};
  ZVector lagVelocity{0, 0, 0, 1};
  float turnAngle = 0.0f;
  TargetHitSpot hitSpots[kHitSpots] = {};
  int32_t hitSpotIndex = 0;
  int32_t edgeOnState = 0;
  int32_t lockedHit = 0, coverHit = 0, popOutHit = 0;
  int32_t hitFlag = 0;
  int32_t done = 0;
  float exitDelay = 0.0f;
  float standTime = 0.0f;
  int32_t type = 0;

 private:
  const ZVector* Point(int32_t index) const;
  void ArriveOrWalk(float dt);
  bool InTrainingStep(int32_t a, int32_t b) const;
  void GiveHint(int32_t step, const char* subtitle, bool showFirst);
};

// Splines and paths: the runtime's spline node with a GameEntity part. The
// game evaluates them (cubic or straight segments; parameter i..i+1 covers
// segment i) and finds the parameter nearest to a point; the path kinds join
// their sector's lists at load.
#pragma once

#include <cstdint>

#include "game/entities/nodeentities.h"
#include "game/world/worldsector.h"

enum SplinePathKind : int32_t {
  PATH_NONE = -1,
  PATH_ACTIONMODE = 0,
  PATH_ENEMY = 1,
  PATH_EXITACTIONMODE = 2,
  PATH_PATROL = 3,
  PATH_RELATIVE = 4,
  PATH_FREEROAMING = 5,
  PATH_LASERBEAM = 6,
};

class SplineEntity : public NodeFirstEntity<CTWorldNodeSpline> {
 public:
  explicit SplineEntity(int32_t kind = PATH_NONE) : NodeFirstEntity("Spline"), pathKind(kind) {}
  void Resolve(CTWorld* world, int pass) override;

  void GetControlPoint(int32_t index, ZVector* out) const;
  // Position at spline parameter u (0 .. segment count).
  void Evaluate(float u, ZVector* out) const;
  int32_t NearestControlPointXZ(ZVector* out, const ZVector& point) const;
  // The parameter of the spline position nearest to point (ground plane or
  // 3D), searched around the guess; -1 without segments.
  float NearestParameterXZ(ZVector* out, const ZVector& point, float guess, int32_t iterations, int32_t steps) const;
  float NearestParameter(ZVector* out, const ZVector& point, float guess, int32_t iterations, int32_t steps) const;

  int32_t pathKind;
  uint8_t closed = 0;
  float paramPer100 = 0.0f;
  CTWorldNode* startPoint1 = nullptr;
  CTWorldNode* startPoint2 = nullptr;

 private:
  float Search(ZVector* out, const ZVector& point, float guess, int32_t iterations, int32_t steps, bool groundOnly) const;
};

// The world-load pass that links paths to their start points.
class MainGameWorld;
void InitialiseSectorSplines(MainGameWorld* world);

// A laser beam between a spline's first two control points: a hero who
// walks into it trips it, which blows up the props below its node (and its
// supports when asked); it switches off for good once enough of its supports
// have fallen.
class LaserBeamEntity : public SplineEntity, public SectorBeam {
 public:
  enum : int32_t { ARMED = 1, CONSTRUCTED = 2, OFF = 0, TRIPPED = 10 };
  LaserBeamEntity();
  void Resolve(CTWorld* world, int pass) override;
  bool BeamEnabled() const override { return IsEnabled(); }
  void UpdateBeam() override { Update(); }
  void DrawBeam() override { RenderPass3(); }
  void Update();
  // Whether a hero standing there walks into the beam: within 17 units of it
  // in the ground plane, with the beam inside the hero's height band.
  bool Trips(const ZVector& hero) const;
  void Trip();
  void RenderPass3();

  int32_t done = 0;  // 0 armed, 1 switched off, 2 tripped
  int32_t beamState = CONSTRUCTED;
};

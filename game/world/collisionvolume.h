// CollisionVolume: one piece of an entity's collision shape, with its own
// world box (for cheap rejection) and an optional matrix with its inverse, so
// that oriented shapes and meshes are tested in their own space.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

struct ZActor;
struct ZCollisionMesh;
class WorldCollidable;

enum CollisionVolumeShape : int32_t {
  CVS_NONE = -1,
  CVS_SPHERE = 0,
  CVS_CYLINDER = 1,         // upright: base point, radius, height
  CVS_ORIENTED_CYLINDER = 2,
  CVS_CAPSULE = 3,          // upright: base point, radius, height
  CVS_ORIENTED_CAPSULE = 4,
  CVS_AABOX = 5,            // minimum, maximum in the volume's space
  CVS_ORIENTED_BOX = 6,
  CVS_MESH = 7,             // first and second collision mesh (the second may be null)
  CVS_MESH_INSTANCE = 8,
  CVS_HITVOLUMES = 9,
  CVS_CUSTOM = 10,          // the owner answers ray and sweep tests itself
};

class CollisionVolume {
 public:
  CollisionVolume();
  virtual ~CollisionVolume() = default;

  void SetOffset(const ZVector& offset);
  // Copies the matrix and its inverse. One that cannot be inverted (a scale
  // of 0) keeps the identity as its inverse, but the volume is then met by
  // nothing (Placed() is false) and the first such matrix is logged.
  void SetMatrix(const ZMatrix& matrix);
  // Centre = position + offset; places the shape and recomputes the world box.
  // A sphere, cylinder or capsule tested in its own space (a prop's, fitted
  // to its model) keeps its shape there: its matrix moves to the centre and
  // its world box is its own box carried through the matrix.
  void Update(const ZVector& position);
  // Centre = position + offset; the shape follows, the box stays.
  void MoveTo(const ZVector& position);
  // Fits a sphere, upright cylinder or box to the model's bounding box.
  void FitToActor(const ZActor* actor);
  void FitToBox(const float minimum[3], const float maximum[3]);
  // Grows the swept box by a movement (spheres and upright capsules).
  void ExtendByMovement(const ZVector& movement);
  const ZVector& GetPosition() const { return centre; }
  // The engine's body type of the shape (EZBodyType: mesh for both mesh
  // shapes); -1 for the shapes the engine does not test (hit volumes, custom).
  int32_t EngineKind() const;
  // A mesh instance (shape 8) bound to a model: each sub-mesh stands where
  // its node of the model stands, in world space, so rays and shapes meet it
  // as they are, never carried through the volume's matrix.
  bool FollowsModel() const;
  // Whether queries carry what they test into the volume's own space.
  bool TestedInOwnSpace() const { return hasMatrix && !FollowsModel(); }
  // Whether queries can meet the volume: false for one tested in its own
  // space whose matrix could not be inverted.
  bool Placed() const { return invertible != 0 || !TestedInOwnSpace(); }
  // The world box as a white wire box, then the shape in the colour (alpha
  // 127 opaque); meshes only while CollisionMeshDrawing is on.
  void DrawDebug(int32_t red, int32_t green, int32_t blue, int32_t alpha);

  // Shape data views.
  ZVector& ShapeCentre() { return *reinterpret_cast<ZVector*>(shape.words); }
  float& ShapeRadius() { return shape.f[4]; }
  float& ShapeHeight() { return shape.f[5]; }
  ZVector& BoxMin() { return *reinterpret_cast<ZVector*>(shape.words); }
  ZVector& BoxMax() { return *reinterpret_cast<ZVector*>(shape.words + 4); }

  ZVector centre{0, 0, 0, 1};
  ZVector offset{0, 0, 0, 1};
  ZMatrix matrix;
  ZMatrix inverse;
  float worldMin[3] = {0, 0, 0}, worldMax[3] = {0, 0, 0};
  float sweptMin[3] = {0, 0, 0}, sweptMax[3] = {0, 0, 0};
  int32_t geometryKind = -1;  // EZBodyType; negative: takes no part in sweeps
  int32_t shapeKind = CVS_NONE;
  uint8_t hasMatrix = 0;
  uint8_t invertible = 1;      // whether the last matrix set could be inverted
  uint8_t singularLogged = 0;  // a matrix that could not be is said once
  union Shape {
    uint32_t words[12];
    float f[12];
  } shape{};
  // Meshes (shape 7: both; shape 8: the first), custom owner (shape 10) and
  // hit-volume set (shape 9) are held here; the volume owns none of them.
  ZCollisionMesh* meshes[2] = {nullptr, nullptr};
  WorldCollidable* customOwner = nullptr;
  void* hitVolumes = nullptr;

 private:
  // Update's placing of a solid tested in its own space; false for any other volume.
  bool PlaceInOwnSpace();
};

// The developer switch that lets DrawDebug draw mesh volumes' triangles.
extern int32_t CollisionMeshDrawing;

// The box of a collision mesh in its own space (its origin to its far corner,
// for grid and tree meshes alike).
void CollisionMeshBox(const ZCollisionMesh* mesh, float minimum[3], float maximum[3]);
// The box the solids of a prop are fitted to: a mesh's own box, or for a mesh
// split by a model's nodes the union of its sub-meshes' boxes (each in its
// own space) and the origin.
void CollisionMeshFitBox(ZCollisionMesh* mesh, float minimum[3], float maximum[3]);
// The box of the eight corners of a box carried through a matrix.
void TransformBox(const ZMatrix& m, const float inMin[3], const float inMax[3], float outMin[3], float outMax[3]);

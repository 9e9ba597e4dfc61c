// Tovenar level runtime: the node kinds with data and behaviour of their own
// (props, dynamic lights, sky box, splines, the four trigger volumes, camera,
// light matrix). The game derives its entities from these classes.
#pragma once

#include <cstdint>

#include "runtime/ctruntime.h"

struct ZActor;
struct ZActorInstance;
struct ZCollisionMesh;
struct ZContact;
struct ZLightMatrix;
struct ZShapeBox;
struct ZShapeSphere;

class CTWorldNodeProp : public CTWorldNodeEntity {
 public:
  static constexpr int kMaxStates = 7;
  CTWorldNodeProp();
  ~CTWorldNodeProp() override;
  void Load(CTWorld* world) override;
  void LoadResources(ZPackage* package) override;
  void FreeResources() override;
  // 0 for an index outside the states; 1 otherwise.
  virtual int SetState(int index);

  uint32_t m_nameCrcValue = 0;
  int32_t m_instanceFlags = 0;
  int32_t m_stateCount = 0;
  int32_t m_currentState = 0;
  char m_stateActorNames[kMaxStates][48] = {};
  float m_stateValues[kMaxStates] = {};
  char m_meshName[48] = {};
  uint32_t m_propFlags = 0;  // bit 0: no collision mesh
  ZActor* m_stateActors[kMaxStates] = {};
  ZActorInstance* m_instance = nullptr;  // owned; exists between LoadResources and FreeResources
  ZCollisionMesh* m_collisionMesh = nullptr;
};

class CTWorldNodeDynamicLight : public CTWorldNodeEntity {
 public:
  void Load(CTWorld* world) override;
  uint8_t m_values[5] = {};  // the game reads 2, 3 and 4 as red, green and blue
  float m_range = 0.0f;      // point and spot lights
  float m_cone = 0.0f;       // spot lights
};
class CTWorldNodeDynamicDirectional : public CTWorldNodeDynamicLight {
 public:
  CTWorldNodeDynamicDirectional() { m_kind = CTNODE_DYNAMIC_DIRECTIONAL; }
};
class CTWorldNodeDynamicPoint : public CTWorldNodeDynamicLight {
 public:
  CTWorldNodeDynamicPoint() { m_kind = CTNODE_DYNAMIC_POINT; }
};
class CTWorldNodeDynamicSpot : public CTWorldNodeDynamicLight {
 public:
  CTWorldNodeDynamicSpot() { m_kind = CTNODE_DYNAMIC_SPOT; }
};

class CTWorldNodeSkybox : public CTWorldNodeEntity {
 public:
  CTWorldNodeSkybox() { m_kind = CTNODE_SKYBOX; }
  void Load(CTWorld* world) override;
  void LoadResources(ZPackage* package) override;
  void FreeResources() override;
  // The blend weight 0-255 at a time of day in minutes.
  int BlendWeight(int minutes) const;
  // Fade-out end, fade-in start, fade-in end, fade-out start (minutes 0-1439).
  int32_t m_times[4] = {};
  uint32_t m_faceCrcs[2][6] = {};
  void* m_faces[2][6] = {};  // ZTexture
};

class CTWorldNodeCamera : public CTWorldNodeEntity {
 public:
  CTWorldNodeCamera() { m_kind = CTNODE_CAMERA; }
  void Load(CTWorld* world) override;
  virtual void SecuritySweepPose(ZMatrix* pose, float time, float sweepAngle, float sweepTime, float pauseTime);
  virtual void TrackingPose(ZMatrix* pose, float time, CTWorldNode* target, const char* targetName,
                            CTWorldNode* lookAt, const char* lookAtName, float speed, int pathMode, int pathWrap);
  // Computes the pose from the class object and hands it to the display.
  virtual void ApplyView(float time);
  // The pose ApplyView would use (for the game and tests).
  void ComputePose(ZMatrix* pose, float time);
  float m_fieldOfView = 0.0f;
  float m_values[2] = {};
};

class CTWorldNodeLightMatrix : public CTWorldNodeEntity {
 public:
  CTWorldNodeLightMatrix() { m_kind = CTNODE_LIGHT_MATRIX; }
  void Load(CTWorld* world) override;
  void LoadResources(ZPackage* package) override;
  void FreeResources() override;
  // 1 inside the box; 0 when the point was moved onto it, or there is no
  // matrix or no inverse of the placement (grey 127).
  int SampleLight(const ZVector* point, int32_t* red, int32_t* green, int32_t* blue);
  ZLightMatrix* m_matrix = nullptr;
  float m_minimum[3] = {};
  float m_maximum[3] = {};
};

struct CTSplinePoint {
  float x, y, z;
  CTEntityClass* classObject;
};
struct CTSplineSegment {
  int32_t type;  // 0 straight, else cubic
  int32_t start, end;
  float control[6];  // straight: the step vector in 0-2; cubic: two control points
  float length;
  CTEntityClass* classObject;
};

class CTWorldNodeSpline : public CTWorldNodeHelper {
 public:
  CTWorldNodeSpline();
  ~CTWorldNodeSpline() override;
  void Load(CTWorld* world) override;
  void Resolve(CTWorld* world, int pass) override;
  void ForgetRemovedNodes() override;
  void DebugDraw() override;
  // Lines along the segments, `steps` pieces per cubic one, and the control points' arms.
  void DrawSpline(int steps);
  // Position at fraction f of a segment in the node's local space (w = 1).
  void EvaluateSegment(const CTSplineSegment* segment, float f, ZVector* out) const;
  // World position at a value: path mode 0 distance, 1 segment and fraction,
  // 2 normalised; wrap 0 ping-pong, 1 clamp, 2 wrap. 0 when there are no segments.
  int PositionAt(ZVector* out, float value, int pathMode, int wrap) const;
  // The shared Bernstein table: 4 x 201 entries.
  static const float (*BasisTable())[201];

  float m_length = 0.0f;
  int32_t m_pointCount = 0;
  CTSplinePoint* m_points = nullptr;
  int32_t m_segmentCount = 0;
  CTSplineSegment* m_segments = nullptr;
};

class CTWorldNodeTriggerBox : public CTWorldNodeEntity {
 public:
  CTWorldNodeTriggerBox() { m_kind = CTNODE_TRIGGER_BOX; }
  void Load(CTWorld* world) override;
  void DebugDraw() override;
  int ContainsPoint(const ZVector* point) const;
  int SegmentCrosses(const ZVector* a, const ZVector* b, ZContact* contact) const;
  int IntersectSegment(const ZVector* a, const ZVector* b, ZContact* contact) const { return SegmentCrosses(a, b, contact); }
  int GetWorldBox(ZShapeBox* box) const;
  float m_minimum[3] = {};
  float m_maximum[3] = {};
};

class CTWorldNodeTriggerSphere : public CTWorldNodeEntity {
 public:
  CTWorldNodeTriggerSphere() { m_kind = CTNODE_TRIGGER_SPHERE; }
  void Load(CTWorld* world) override;
  void DebugDraw() override;
  int ContainsPoint(const ZVector* point) const;
  int SegmentCrosses(const ZVector* a, const ZVector* b, ZContact* contact) const;
  int IntersectSegment(const ZVector* a, const ZVector* b, ZContact* contact) const { return SegmentCrosses(a, b, contact); }
  int GetWorldSphere(ZShapeSphere* sphere) const;
  float m_radius = 0.0f;
};

class CTWorldNodeTriggerPlane : public CTWorldNodeEntity {
 public:
  CTWorldNodeTriggerPlane() { m_kind = CTNODE_TRIGGER_PLANE; }
  void Load(CTWorld* world) override;
  void DebugDraw() override;
  float SignedDistance(const ZVector* point) const;
  int SegmentCrosses(const ZVector* a, const ZVector* b, ZContact* contact) const;
  int IntersectSegment(const ZVector* a, const ZVector* b, ZContact* contact) const { return SegmentCrosses(a, b, contact); }
  float m_halfWidth = 0.0f;
  float m_halfHeight = 0.0f;
  int32_t m_axis = 0;  // 0 local Y, 1 local Z, 2 local X
};

class CTWorldNodeTriggerBeam : public CTWorldNodeEntity {
 public:
  CTWorldNodeTriggerBeam() { m_kind = CTNODE_TRIGGER_BEAM; }
  void Load(CTWorld* world) override;
  void DebugDraw() override;
  int ContainsPoint(const ZVector* point) const;
  int SegmentCrosses(const ZVector* a, const ZVector* b, ZContact* contact) const;
  int IntersectSegment(const ZVector* a, const ZVector* b, ZContact* contact) const { return SegmentCrosses(a, b, contact); }
  void GetWorldBeam(ZVector* start, ZQuaternion* orientation) const;
  ZVector m_end = {0, 0, 0, 1};
  float m_radius = 0.0f;
};

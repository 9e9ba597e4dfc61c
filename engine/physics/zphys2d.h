// Zarnel physics, plane variant: 2D collision geometries, render geometries,
// bodies, a flat collision space, joints and the 2D simulation with its
// constraint solver.
//
// Everything lies in one plane: positions and vectors are (x, y) pairs of
// floats, angles are radians counter-clockwise, R(a) turns (x, y) into
// (x cos a - y sin a, x sin a + y cos a). The 2D cross product is
// a x b = a.x b.y - a.y b.x and the velocity of a point at offset r from a
// body's position is v + w (-r.y, r.x).
//
// Records are plain structures, created in caller memory (the flags get
// USERALLOCATED and deleting only marks them DELETED) or on the engine heap.
// Flag words reuse the 3D names: ZCOLGEOMFLAG_* for geometries, ZBODYFLAG_*
// for bodies, ZSIM_* and ZSIMCREATE_* for the simulation, ZCS_* for the
// constraint solver. Unsupported kinds are logged with the operation's name
// first and the operation does nothing more for them.
#pragma once

#include <cstdint>

#include "engine/collision/zcollision.h"
#include "engine/kernel/zmaths.h"
#include "engine/physics/zphysics.h"

struct ZBody2D;
struct ZSimulation2D;
struct ZSimulationContact2D;
struct ZSimulationCollision2D;

// ===========================================================================
// Geometries

// One shape (a kind of EZBodyType2D with its ZShape2D* data) and its mass
// properties. The shape data is recentred on the centre of mass at creation;
// the centres stay in the frame in which the data was first given.
struct ZCollisionGeometry2D {
  std::int32_t kind;          // EZBodyType2D
  void* data;                 // the ZShape2D* record; Combined: the part offsets (x, y per part)
  ZPoint2D centreOfGeometry;  // centre of the shape's bounds
  ZPoint2D centreOfMass;      // the point the shape data is centred on
  ZPoint2D centreOfRotation;  // the body's pivot; the centre of mass unless the body is locked elsewhere
  float inertia;              // about the centre of rotation
  float inverseInertia;       // 0 for inertia 0
  float mass;
  float inverseMass;          // 0 for mass 0
  ZCollisionGeometry2D* prevPart;  // ring of a Combined geometry's parts; a Combined's nextPart is its ring head
  ZCollisionGeometry2D* nextPart;
  std::int32_t creatorWord;  // kept, not interpreted
  float radius;              // bounding radius about the centre of geometry
  std::uint32_t flags;       // ZCOLGEOMFLAG_DELETEDATAWITHGEOM, _DELETEATTACHEDGEOMS, _MAKECOPYOFDATA, _DELETED, _USERALLOCATED
};

// A drawing of a body: type 1 is a textured rectangle (data: the texture).
enum : std::int32_t { ZRENDERGEOM2D_NONE = 0, ZRENDERGEOM2D_TEXTURE = 1 };
struct ZRenderGeometry2D {
  std::int32_t type;
  void* data;
  std::int32_t creatorWord;
  std::uint32_t flags;  // ZCOLGEOMFLAG_DELETEDATAWITHGEOM frees the data with the record; DELETED; USERALLOCATED
};

// Null only when MAKECOPYOFDATA is asked for a kind without a data size.
ZCollisionGeometry2D* zcCollisionGeometry2DCreate(ZCollisionGeometry2D* record, std::int32_t kind, void* data,
                                                  float mass, std::int32_t creatorWord, std::uint32_t flags);
// combined null: a new Combined geometry is made. offset null: the part's own centre of mass.
ZCollisionGeometry2D* zcCollisionGeometry2DAddToCombined(ZCollisionGeometry2D* combined, ZCollisionGeometry2D* part,
                                                         const ZPoint2D* offset, std::int32_t creatorWord);
void zcCollisionGeometry2DRemoveFromCombined(ZCollisionGeometry2D* combined, ZCollisionGeometry2D* part);
void zcCollisionGeometry2DDelete(ZCollisionGeometry2D* geometry);
// Parts of a Combined geometry in ring order (null after the last); its part offsets.
ZCollisionGeometry2D* zcCollisionGeometry2DFirstPart(const ZCollisionGeometry2D* combined);
ZCollisionGeometry2D* zcCollisionGeometry2DNextPart(const ZCollisionGeometry2D* combined,
                                                    const ZCollisionGeometry2D* part);
std::int32_t zcCollisionGeometry2DPartCount(const ZCollisionGeometry2D* combined);
inline const ZPoint2D* zcCollisionGeometry2DPartOffsets(const ZCollisionGeometry2D* combined) {
  return static_cast<const ZPoint2D*>(combined->data);
}

ZRenderGeometry2D* zcRenderGeometry2DCreate(ZRenderGeometry2D* record, std::int32_t type, void* data,
                                            std::int32_t creatorWord, std::uint32_t flags);
void zcRenderGeometry2DDelete(ZRenderGeometry2D* geometry);

// World data: the world-space copy of a geometry's shape. Point, Line and
// Circle: a record of the shape's layout; Line strip and Polygon: the shape
// record with its vertices in the same block; Combined: an array of pointers
// to the parts' world data in ring order. The shells have none.
void* zBody2DCreateWorldCollisionGeometry(const ZCollisionGeometry2D* geometry);
void zBody2DInitWorldCollisionGeometry(const ZCollisionGeometry2D* geometry, void* world);
// Places the shape at position + R(angle)(q + offset) for every shape point q.
void zBody2DSetWorldCollisionGeometry(const ZBody2D* body, const ZCollisionGeometry2D* geometry, void* world,
                                      const ZPoint2D* position, float angle, const ZPoint2D* offset);
void zBody2DDeleteWorldCollisionGeometry(const ZCollisionGeometry2D* geometry, void* world);
// (v.x c + v.y s, v.y c - v.x s): with s = sin(-a), c = cos(-a) this is R(a) v.
void zRotate2DBySinCos(ZPoint2D* out, const ZPoint2D* v, float s, float c);

// ===========================================================================
// Bodies, nodes and the flat collision space

struct ZCollisionSpace2D;

struct ZCollisionNode2D {
  ZCollisionNode2D* next;  // ring links in the space
  ZCollisionNode2D* prev;
  ZCollisionNode2D* attached;  // a NOCOLLISION body's node: the node of the body it was added with
  ZCollisionSpace2D* space;    // null when in none
  ZBody2D* owner;
};

enum : std::int32_t { ZCOLLISIONSPACE2D_FLAT = 0 };
struct ZCollisionSpace2D {
  std::int32_t kind;        // only flat spaces do anything
  ZCollisionNode2D* head;   // &headNode
  ZCollisionNode2D headNode;
  std::uint32_t flags;      // USERALLOCATED, DELETED
};

typedef void (*ZBody2DCollisionCallback)(ZSimulation2D* simulation, ZBody2D* body, ZBody2D* other,
                                         ZSimulationCollision2D* first, std::int32_t count);
typedef void (*ZBody2DContactCallback)(ZSimulation2D* simulation, ZBody2D* body, ZBody2D* other,
                                       ZSimulationContact2D* first, std::int32_t count);
// Returns the linear and angular drag factors of the body's motion.
typedef void (*ZBody2DDragCallback)(ZSimulation2D* simulation, ZBody2D* body, const ZPoint2D* velocity,
                                    float angularVelocity, float* linear, float* angular);

struct ZBody2D {
  ZPoint2D force;  // accumulators, cleared after every advance
  ZPoint2D acceleration;
  ZPoint2D velocity;
  ZPoint2D position;  // world position of the geometry's centre of rotation
  float torque;
  float angularAcceleration;
  float angularVelocity;
  float angle;
  ZPoint2D newVelocity;  // the integration's result, taken over when the advance commits the body
  float newAngularVelocity;
  std::int32_t material;
  ZPoint2D newPosition;
  float newAngle;
  ZPoint2D displacement;  // of the last integration
  float angularDisplacement;
  float displacementLength;
  std::uint32_t flags;  // ZBODYFLAG_* (MOVING, NOCOLLISION, ..., USERALLOCATED)
  ZCollisionGeometry2D* geometry;
  void* worldData;  // the world-space copy of the geometry's shape
  ZRenderGeometry2D* renderGeometry;
  void* userData;
  ZBody2D* prev;  // ring links in the simulation's body ring
  ZBody2D* next;
  ZSimulation2D* simulation;
  ZBody2DCollisionCallback collisionCallback;
  ZBody2DContactCallback contactCallback;
  ZBody2DDragCallback dragCallback;
  ZCollisionNode2D* node;
  std::uint32_t state;  // ZBODYSTATE_DELETED once a caller's record is deleted
};

// Reference points of the position calls.
enum : std::int32_t {
  ZBODY2D_ORIGIN = 0,             // the frame's origin (where the shape data was given)
  ZBODY2D_CENTREOFGEOMETRY = 1,
  ZBODY2D_CENTREOFMASS = 2,
  ZBODY2D_CENTREOFROTATION = 3,   // the body's position itself
};
// Velocity axes.
enum : std::int32_t { ZBODY2D_BODYAXES = 0, ZBODY2D_WORLDAXES = 1 };
// Lock flags.
enum : std::uint32_t { ZBODY2DLOCK_ROTATE = 0x1, ZBODY2DLOCK_STOP = 0x2 };

ZBody2D* zcBody2DCreate(ZBody2D* record, ZCollisionGeometry2D* geometry, ZRenderGeometry2D* renderGeometry,
                        const ZPoint2D* position, float angle, std::uint32_t flags, std::int32_t material,
                        void* userData);
void zcBody2DDelete(ZBody2D* body);
void zcBody2DGetPosition(const ZBody2D* body, ZPoint2D* out, std::int32_t reference);
void zcBody2DSetPosition(ZBody2D* body, const ZPoint2D* position, std::int32_t reference);
void zcBody2DGetAngle(const ZBody2D* body, float* out);
void zcBody2DSetAngle(ZBody2D* body, float angle, std::int32_t reference);
void zcBody2DSetVelocity(ZBody2D* body, const ZPoint2D* velocity, std::int32_t axes);
void zcBody2DGetVelocity(const ZBody2D* body, ZPoint2D* out, std::int32_t axes);
void zcBody2DSetAngularVelocity(ZBody2D* body, float value);
void zcBody2DGetAngularVelocity(const ZBody2D* body, float* out);
void zcBody2DSetFlags(ZBody2D* body, std::uint32_t mask, std::uint32_t values);
// Pins the body at pivot (in the frame of the shape data); position null keeps the shape where it is.
void zcBody2DLock(ZBody2D* body, const ZPoint2D* pivot, const ZPoint2D* position, std::uint32_t lockFlags);
void zcBody2DUnlock(ZBody2D* body);
void zcBody2DApplyImpulse(ZBody2D* body, float magnitude, const ZPoint2D* direction, const ZPoint2D* leverArm);
void zcBody2DAddForce(ZBody2D* body, float magnitude, const ZPoint2D* direction, const ZPoint2D* leverArm);
void zcBody2DSetCollisionCallback(ZBody2D* body, ZBody2DCollisionCallback callback);
void zcBody2DSetContactCallback(ZBody2D* body, ZBody2DContactCallback callback);
void zcBody2DSetDragCallback(ZBody2D* body, ZBody2DDragCallback callback);  // null: the default
// (2 pi radius x the linear drag, 2 pi radius x the angular drag) of the body's material with itself.
void zBody2DDefaultDrag(ZSimulation2D* simulation, ZBody2D* body, const ZPoint2D* velocity, float angularVelocity,
                        float* linear, float* angular);

ZCollisionSpace2D* zcCollisionSpace2DCreate(ZCollisionSpace2D* record, std::int32_t kind);
void zcCollisionSpace2DDelete(ZCollisionSpace2D* space);
ZCollisionNode2D* zcCollisionNode2DCreate(ZCollisionNode2D* record, ZBody2D* owner);
void zcCollisionNode2DDelete(ZCollisionNode2D* node);
void zcCollisionSpace2DAddNode(ZCollisionSpace2D* space, ZCollisionNode2D* node);
void zcCollisionSpace2DRemoveNode(ZCollisionSpace2D* space, ZCollisionNode2D* node);
// Every pair in ring order (A before B); the function's -1 stops the walk.
typedef std::int32_t (*ZCollisionSpace2DPairFunction)(ZCollisionSpace2D* space, ZCollisionNode2D* a,
                                                      ZCollisionNode2D* b, void* user);
void zcCollisionSpace2DForEachPair(ZCollisionSpace2D* space, ZCollisionSpace2DPairFunction function, void* user);

// ===========================================================================
// Joints

// Type 6 keeps two anchors at least a distance apart; any other type pins them together.
enum : std::int32_t { ZJOINT2D_PIN = 0, ZJOINT2D_MINDISTANCE = 6 };
enum : std::uint32_t {
  ZJOINT2DFLAG_ACTIVE = 0x1,
  ZJOINT2DFLAG_DELETEWITHSIMULATION = 0x2000,
  ZJOINT2DFLAG_DELETED = 0x40000000,
  ZJOINT2DFLAG_USERALLOCATED = 0x80000000,
};

// The five parameters of a minimum-distance joint.
struct ZJoint2DMinDistance {
  ZPoint2D anchor1;  // body 1 axes
  ZPoint2D anchor2;  // body 2 axes, or world coordinates without body 2
  float minimum;
};

struct ZJoint2D {
  ZBody2D* body1;
  ZBody2D* body2;  // null: a joint to the world
  std::uint32_t flags;
  std::int32_t type;
  ZPoint2D anchor1;    // body 1 axes
  ZPoint2D anchor2;    // body 2 axes, or world coordinates without body 2
  ZPoint2D leverArm1;  // R(angle 1) anchor 1, refreshed every advance
  ZPoint2D leverArm2;  // R(angle 2) anchor 2; the world anchor for a world joint
  std::int32_t creatorWord;
  ZJoint2DMinDistance* parameters;  // type 6 only; the caller's record
  ZPoint2D storedForce;    // the constraint solver's results
  ZPoint2D storedImpulse;
  ZJoint2D* prev;  // ring links in the simulation's joint ring
  ZJoint2D* next;
};

// anchors null: (0, 0). parameters: type 6's record (kept, not copied).
ZJoint2D* zcJoint2DCreate(ZJoint2D* record, ZBody2D* body1, ZBody2D* body2, const ZPoint2D* anchor1,
                          const ZPoint2D* anchor2, std::uint32_t flags, std::int32_t type,
                          ZJoint2DMinDistance* parameters, std::int32_t creatorWord);
void zcJoint2DDelete(ZJoint2D* joint);

// ===========================================================================
// The 2D simulation

// Contact record flags (the 3D names where they exist).
inline constexpr std::uint32_t ZSIMCONTACT2D_TEMPORARY = 0x100;

// One record of a contact set: the records of one collision test of a body
// pair, linked in a ring, each carrying the set's size.
struct ZSimulationContact2D {
  ZContact contact;  // x and y of point and normal; normal from B toward A
  ZBody2D* bodyA;    // the moving body (body 1 for a minimum-distance joint's contact)
  ZBody2D* bodyB;    // null for a minimum-distance joint to the world
  std::uint32_t flags;  // ZSIMCONTACT_INUSE, _REFRESHED, _IMPULSEDONE, _HELD, _NOREFRESH, _RELVELOCITY, ZSIMCONTACT2D_TEMPORARY
  std::int32_t setSize;
  ZPoint2D relativeVelocity;  // of the contact point on A relative to B
  ZSimulationContact2D* prev;
  ZSimulationContact2D* next;
  float normalForce;  // the constraint solver's results
  float frictionForce;
  float normalImpulse;
  float frictionImpulse;
};

// A new collision of the current advance (flags ZSIMCOLLISION_ACCEPTED, _RELVELOCITY).
struct ZSimulationCollision2D {
  ZContact contact;
  ZBody2D* bodyA;
  ZBody2D* bodyB;
  std::uint32_t flags;
  std::uint32_t reserved;
  ZPoint2D relativeVelocity;
};

typedef void (*ZSim2DForceCallback)(ZSimulation2D* simulation, ZBody2D* body, float time);
typedef void (*ZSim2DIntegrateCallback)(ZSimulation2D* simulation, ZBody2D* body, float time);
typedef std::int32_t (*ZSim2DPairFilter)(ZBody2D* body);  // 0 skips the pair
typedef void (*ZSim2DPostAdvanceCallback)(ZSimulation2D* simulation);

enum : std::int32_t {
  ZSIM2D_PROFILE_FORCES = 0,
  ZSIM2D_PROFILE_IMPULSES = 1,
  ZSIM2D_PROFILE_COLLISIONS = 2,
  ZSIM2D_PROFILE_IMPACT = 3,
  ZSIM2D_PROFILE_ADVANCE = 4,
  ZSIM2D_PROFILE_COUNTERS = 5,
};

struct ZSimulation2D {
  const ZMaterial* materials;
  std::int32_t materialCount;
  ZBody2D* bodyRing;  // ring head (never a body); also the start of the storage block
  std::int32_t bodyCount;
  ZPoint2D gravity;
  std::uint32_t flags;        // ZSIM_*; every advance overwrites it
  std::uint32_t createFlags;  // ZSIMCREATE_*
  std::uint32_t constraintFlags;  // ZCS_*; every advance overwrites it
  std::int32_t maxContacts;
  std::int32_t collisionCount;
  ZSimulationCollision2D* collisions;
  std::int32_t contactCount;
  ZSimulationContact2D* contacts;
  std::int32_t lastContactSlot;  // -1 when none is in use
  std::int32_t jointCount;
  std::int32_t maxJoints;
  ZJoint2D* jointRing;  // ring head (never a joint)
  float contactSpring;
  float contactDamping;   // kept for the debug menu; the passes do not read it
  float contactFriction;  // likewise
  float jointSpring;
  float jointDamping;
  float subStep;
  float minSubStep;
  float subStepAdjust;
  std::int32_t iterations;
  float simulatedTime;
  float lowFrameTime;
  float highFrameTime;
  float frameTimeTotal;
  float lastFrameTime;
  ZContact* pairContacts;
  std::int32_t integratorType;
  // Solver workspace: three solverSize^2 matrices, then twelve vectors (all null for size 0).
  float* systemMatrix;
  float* workMatrix;
  float* reducedMatrix;
  float* rightSide;
  float* forces;
  float* linearSolution;
  float* product;
  float* reducedRightSide;
  float* reducedSolution;
  float* negatedRightSide;
  float* reciprocalDiagonal;
  float* frictionCoefficients;
  std::uint32_t* rowWords;
  std::int32_t* rowStates;
  std::int32_t* exclusionStates;
  std::int32_t solverSize;
  std::int32_t maxCollisionsPerPair;
  ZCollisionSpace2D* space;
  float viscosity;
  ZSim2DForceCallback forceCallback;
  ZSim2DIntegrateCallback integrateCallback;
  ZSim2DPairFilter pairFilter;
  ZSim2DPostAdvanceCallback postAdvanceCallback;
  ZProfileCounter profile[ZSIM2D_PROFILE_COUNTERS];
  std::int32_t creatorWord;
  void* block;  // the storage block
  // Look-up aids of the passes (same answers as a walk over the records, found faster).
  std::int32_t freeHint;                  // no contact record below this slot is free
  ZSimulationContact2D** pairIndex;       // the contact records in use by body pair, during the collision pass
  std::int32_t pairIndexSize;             // a power of two; 0 when there is none
  std::int32_t pairIndexCount;            // -1 when the index is not current
};

// record null: allocated. maxContacts sizes the contact and new-collision
// records; solverSize < 0 picks it from the create flags. Null when the heap is exhausted.
ZSimulation2D* zcSimulation2DCreate(ZSimulation2D* record, std::int32_t maxContacts, std::uint32_t createFlags,
                                    const ZMaterial* materials, std::int32_t materialCount,
                                    std::int32_t maxCollisionsPerPair, std::int32_t maxJoints,
                                    std::int32_t creatorWord, std::int32_t solverSize);
// Deletes the bodies and joints flagged DELETEWITHSIMULATION; the others stay.
void zcSimulation2DDelete(ZSimulation2D* simulation);
// attached: for a NOCOLLISION body, the body whose node it rides on (or null).
void zcSimulation2DAddBody(ZSimulation2D* simulation, ZBody2D* body, ZBody2D* attached);
void zcSimulation2DRemoveBody(ZSimulation2D* simulation, ZBody2D* body);
void zcSimulation2DAddJoint(ZSimulation2D* simulation, ZJoint2D* joint);
void zcSimulation2DRemoveJoint(ZSimulation2D* simulation, ZJoint2D* joint);
// The body ring in walk order (the newest body first; null after the last).
ZBody2D* zcSimulation2DFirstBody(const ZSimulation2D* simulation);
ZBody2D* zcSimulation2DNextBody(const ZSimulation2D* simulation, const ZBody2D* body);
ZJoint2D* zcSimulation2DFirstJoint(const ZSimulation2D* simulation);
ZJoint2D* zcSimulation2DNextJoint(const ZSimulation2D* simulation, const ZJoint2D* joint);

void zcSimulation2DSetGravity(ZSimulation2D* simulation, const ZPoint2D* gravity);
// subStep also sets the smallest sub-step of adaptive stepping.
void zcSimulation2DSetTiming(ZSimulation2D* simulation, float subStep, float subStepAdjust, float lowFrameTime,
                             float highFrameTime, std::int32_t iterations);
void zcSimulation2DSetForceCallback(ZSimulation2D* simulation, ZSim2DForceCallback callback);  // null: default
void zcSimulation2DSetIntegrateCallback(ZSimulation2D* simulation, ZSim2DIntegrateCallback callback);
void zcSimulation2DSetPairFilter(ZSimulation2D* simulation, ZSim2DPairFilter filter);
void zcSimulation2DSetPostAdvanceCallback(ZSimulation2D* simulation, ZSim2DPostAdvanceCallback callback);

// Frame step: returns the number of advances that were not closing advances.
// Without FIXEDTIMESTEP or ADAPTIVETIMESTEP one sub-step covers the frame.
std::int32_t zcSimulation2DStep(ZSimulation2D* simulation, float frameTime, std::uint32_t flags);
std::int32_t zSimulation2DSubStep(ZSimulation2D* simulation, float time, std::uint32_t flags, std::int32_t reserved,
                                  std::uint32_t constraintFlags);
// One advance of the world; returns the time it covered.
float zSimulation2DAdvance(ZSimulation2D* simulation, float time, std::uint32_t flags, std::uint32_t constraintFlags,
                           std::int32_t integratorType);

// The passes of an advance.
std::int32_t zSimulation2DCollideBodies(ZBody2D* a, ZBody2D* b, const ZPoint2D* displacement, float angle,
                                        const ZPoint2D* centre, std::uint32_t requestFlags, ZContact* contacts,
                                        std::int32_t maximum);
void zSimulation2DPrepareCollisions(ZSimulation2D* simulation);
std::int32_t zSimulation2DCollidePair(ZSimulation2D* simulation, ZBody2D* a, ZBody2D* b);
float zSimulation2DResolveTimeOfImpact(ZSimulation2D* simulation, float time);
void zSimulation2DTakeNewContacts(ZSimulation2D* simulation);
void zSimulation2DUpdateJoints(ZSimulation2D* simulation);
void zSimulation2DApplySoftJointForces(ZSimulation2D* simulation);
void zSimulation2DApplyPenetrationForces(ZSimulation2D* simulation);
void zSimulation2DApplyContactImpulses(ZSimulation2D* simulation);
void zSimulation2DApplyForces(ZSimulation2D* simulation, ZBody2D* body, float time);
// Integrator types: 0 explicit, 2 with the half-step acceleration term.
void zSimulation2DIntegrate(ZSimulation2D* simulation, ZBody2D* body, float time);

// Material pair of the 2D world; every output may be null.
void zSimulation2DGetMaterialPair(const ZSimulation2D* simulation, std::int32_t a, std::int32_t b,
                                  float* restitution, float* friction, float* rollingFriction, float* linearDrag,
                                  float* angularDrag);
void zSimulation2DRelativeVelocity(ZPoint2D* out, const ZSimulation2D* simulation, const ZBody2D* a,
                                   const ZBody2D* b, const ZPoint2D* point);
void zSimulation2DRelativeAcceleration(ZPoint2D* out, const ZSimulation2D* simulation, const ZBody2D* a,
                                       const ZBody2D* b, const ZPoint2D* point, std::uint8_t useForces,
                                       std::uint8_t centripetal);
void zSimulation2DCollisionImpulse(ZSimulation2D* simulation, ZBody2D* a, ZBody2D* b, const ZPoint2D* point,
                                   const ZPoint2D* normal, const ZPoint2D* relativeVelocity, float scale);
void zSimulation2DApplyImpulsePair(float impulse, ZBody2D* a, ZBody2D* b, const ZPoint2D* normal,
                                   const ZPoint2D* frictionDirection, float friction, const ZPoint2D* leverA,
                                   const ZPoint2D* leverB);
ZPoint2D* zReflectVelocity2D(ZPoint2D* out, const ZPoint2D* a, const ZPoint2D* b, const ZPoint2D* normal,
                             float restitution);
void zReflectVelocity2DInPlace(ZPoint2D* velocity, const ZPoint2D* normal, float restitution);
float zCollisionImpulse2D(const ZPoint2D* relativeVelocity, const ZPoint2D* normal, float restitution,
                          float inverseMassA, float inverseMassB, const ZPoint2D* leverA, const ZPoint2D* leverB,
                          float inverseInertiaA, float inverseInertiaB);
void zVector2DAddScaled(ZPoint2D* out, const ZPoint2D* a, float s, const ZPoint2D* b);
void zVector2DSubtract(ZPoint2D* out, const ZPoint2D* a, const ZPoint2D* b);
void zVector2DScale(ZPoint2D* out, const ZPoint2D* a, float s);
void zVector2DAdd(ZPoint2D* out, const ZPoint2D* a, const ZPoint2D* b);

// The constraint solver of the 2D world: all contacts and joints in one system.
void zConstraintSolver2DForces(ZSimulation2D* simulation);
void zConstraintSolver2DImpulses(ZSimulation2D* simulation);
std::int32_t zConstraintSolver2DBuildSystem(ZSimulation2D* simulation);
void zConstraintApplyForces2D(ZSimulation2D* simulation, std::int32_t rows);
void zConstraintApplyImpulses2D(ZSimulation2D* simulation, std::int32_t rows);
// The tolerance of 2D solves: rows below it are dropped (the 2D world keeps its own, 0.001 unless set).
void zConstraintSolver2DSetTolerance(float tolerance);

// ===========================================================================
// Text dump

void zcSimulation2DPrint(const ZSimulation2D* simulation);

// Zarnel physics: the rigid-body simulation built on the collision module.
//
// A simulation (ZSimulation) is one physics world: the collision module's
// bodies, joints of 23 types, fast springs and force-generating controllers.
// zcSimulationStep advances it once a frame in fixed, adaptive or variable
// sub-steps; every advance runs the collision pass over persistent contact
// sets, contact and joint forces, the constraint solvers, integration and the
// disabling of resting bodies. Everything runs on the calling thread: the
// constraint solvers keep their working state in module-wide variables, so
// one simulation is solved at a time.
//
// Conventions: a force F at lever arm r (from the body's centre) adds F x r to
// the torque, and the velocity of a point at lever arm r is v + r x w.
// Records are created in caller memory (flag USERALLOCATED; deletion only
// marks DELETED) or on the engine heap. An absent limit is the largest finite
// float (ZPHYS_NOLIMIT). Unsupported values are logged with the operation's
// name first and the operation does nothing.
#pragma once

#include <cstdint>

#include "engine/collision/zcollision.h"
#include "engine/kernel/zkernel.h"

struct ZJoint;
struct ZController;
struct ZSimulation;

inline constexpr float ZPHYS_NOLIMIT = 3.4028235e38f;

// ===========================================================================
// Materials

struct ZMaterial {
  float restitution;
  float friction;
  float rollingFriction;
  float linearDrag;
  float angularDrag;
  float stickiness;
};

inline constexpr int ZMATERIAL_BUILTIN_COUNT = 15;
// The built-in table, its densities (kg per cubic metre) and the names of entries 0-13 (null for 14).
extern const ZMaterial zBuiltinMaterials[ZMATERIAL_BUILTIN_COUNT];
extern const float zBuiltinDensities[ZMATERIAL_BUILTIN_COUNT];
extern const char* const zBuiltinMaterialNames[ZMATERIAL_BUILTIN_COUNT];

// The properties of the contact of materials a and b; each output may be null.
void zcSimulationGetMaterialPair(const ZSimulation* simulation, std::int32_t a, std::int32_t b, float* restitution,
                                 float* friction, float* rollingFriction, float* linearDrag, float* angularDrag,
                                 float* stickiness);
// The body's mass from its material's density and its geometry's volume; rescale != 0 also scales the inertia.
void zcSimulationSetBodyMassFromDensity(ZSimulation* simulation, ZBody* body, std::int32_t rescaleInertia);

// ===========================================================================
// Flag words

enum ZSimulationCreateFlags : std::uint32_t {
  ZSIMCREATE_2DMATERIALTABLE = 0x1,
  ZSIMCREATE_COMPRESSED2DMATERIALTABLE = 0x2,
  ZSIMCREATE_CONSTRAINTSOLVER = 0x4,
  ZSIMCREATE_CONSTRAINTSOLVERNOFRICTION = 0x8,
  ZSIMCREATE_NOCONSTRAINTSOLVERCONTACTS = 0x10,
  ZSIMCREATE_NOCONSTRAINTSOLVERJOINTS = 0x20,
  ZSIMCREATE_NOAUTOBODYDISABLING = 0x40,
  ZSIMCREATE_QUICKAUTOBODYDISABLING = 0x80,
  ZSIMCREATE_NOAUTOJOINTSPRINGFORCE = 0x100,
  ZSIMCREATE_DELETED = 0x40000000,
  ZSIMCREATE_USERALLOCATED = 0x80000000,
};

enum ZSimulationFlags : std::uint32_t {
  ZSIM_FULLMOVEMENT = 0x1,
  ZSIM_FIXEDTIMESTEP = 0x2,
  ZSIM_ADAPTIVETIMESTEP = 0x4,
  ZSIM_STATICCOLLISIONS_ONLY = 0x8,
  ZSIM_DONTUSE_ANGULAREFFECTS = 0x10,
  ZSIM_DONTADD_ANGULAREFFECTS = 0x20,
  ZSIM_NOGRAVITY = 0x40,
  ZSIM_NOFRICTION = 0x80,
  ZSIM_NODAMPING = 0x100,
  ZSIM_NOAIRRESISTANCE = 0x200,
  ZSIM_NOANIMUPDATE = 0x400,
  ZSIM_NOANIMVELOCITIES = 0x800,
  ZSIM_NOROLLINGFRICTION = 0x1000,
  ZSIM_CS_CONTACT_FORCES = 0x2000,
  ZSIM_CS_CONTACT_IMPULSES = 0x4000,
  ZSIM_CS_CONTACT_DISPLACEMENTS = 0x8000,
  ZSIM_CS_JOINT_FORCES = 0x10000,
  ZSIM_CS_JOINT_IMPULSES = 0x20000,
  ZSIM_CS_JOINT_DISPLACEMENTS = 0x40000,
  ZSIM_APPLYPENETRATIONFORCES = 0x80000,
  ZSIM_APPLYCONTACTIMPULSES = 0x100000,
  ZSIM_APPLYCOLLISIONIMPULSES = 0x200000,
  ZSIM_APPLYSOFTJOINTFORCES = 0x400000,
  ZSIM_NOJOINTDAMPING = 0x800000,
  ZSIM_NOJOINTFRICTION = 0x1000000,
  ZSIM_APPLYJOINTIMPULSES = 0x2000000,
  ZSIM_TIMING = 0x4000000,
  ZSIM_PAUSED = 0x8000000,
  ZSIM_NOSTICKINESS = 0x10000000,
  ZSIM_LASTSUBSTEP = 0x20000000,
};

enum ZConstraintSolverFlags : std::uint32_t {
  ZCS_INCREMENTALCONSTRAINTSOLVER = 0x1,
  ZCS_ITERATIVEMATRIXSOLVER = 0x2,
  ZCS_FASTANDLESSACCURATE = 0x4,
  ZCS_SEPERATEJOINTSANDCONTACTS = 0x8,
  ZCS_LIMITJOINTROTATION = 0x10,
};

// Contact record flags.
enum : std::uint32_t {
  ZSIMCONTACT_INUSE = 0x1,
  ZSIMCONTACT_REFRESHED = 0x2,
  ZSIMCONTACT_IMPULSEDONE = 0x8,
  ZSIMCONTACT_HELD = 0x10,
  ZSIMCONTACT_NOREFRESH = 0x20,
  ZSIMCONTACT_RELVELOCITY = 0x40,
  ZSIMCONTACT_FRICTIONDIR = 0x80,
  ZSIMCONTACT_HANDLED = 0x200,
};
// New-collision record flags.
enum : std::uint32_t { ZSIMCOLLISION_ACCEPTED = 0x1, ZSIMCOLLISION_RELVELOCITY = 0x2 };

// ===========================================================================
// Records

// A spring between two bodies, kept in the simulation's fast-spring ring.
struct ZFastSpring {
  ZBody* body1;
  ZBody* body2;
  std::uint32_t flags;  // 0x1 active, 0x2 free in a sticky pool, 0x4 breakable, 0x8 stiffness as given
  std::int32_t type;    // 22
  ZVector offset1;      // anchors in body space, w = 1
  ZVector offset2;
  float stiffness;
  float damping;
  float restLength;
  float breakForce2;  // squared break force, 0 = unbreakable
  ZFastSpring* prev;
  ZFastSpring* next;
  void* userData;
};
enum : std::uint32_t {
  ZFASTSPRING_ACTIVE = 0x1,
  ZFASTSPRING_FREE = 0x2,
  ZFASTSPRING_BREAKABLE = 0x4,
  ZFASTSPRING_KEEPSTIFFNESS = 0x8,
};

struct ZStickySpringPool {
  std::int32_t springsPerSet;
  std::int32_t sets;
  ZFastSpring* springs;  // sets x springsPerSet records
};

// One contact of a persistent contact set (a ring of the set's records). A
// body's contact callback receives the set's first record and its size each
// time the set is refreshed or made again; its collision callback receives the
// pair's new-collision records of the advance, once per pair and advance.
struct ZSimulationContact {
  ZContact contact;
  ZBody* bodyA;  // the moving body
  ZBody* bodyB;
  std::uint32_t flags;
  std::int32_t setSize;
  ZVector relativeVelocity;
  ZVector frictionDirection;
  ZSimulationContact* prev;
  ZSimulationContact* next;
  ZSimulationContact* groupNext;
  ZFastSpring* stickySprings;
  float normalForce;
  float frictionForce;
  float normalImpulse;
  float frictionImpulse;
  ZVector leverA;  // contact point minus A's position, in A's body axes
  ZVector leverB;
  std::int32_t slot;
};

// A new collision of the current advance.
struct ZSimulationCollision {
  ZContact contact;
  ZBody* bodyA;
  ZBody* bodyB;
  std::uint32_t flags;
  ZVector relativeVelocity;
};

struct ZContactPair {
  ZBody* bodyA;  // null: free
  ZBody* bodyB;
};

typedef void (*ZSimForceCallback)(ZSimulation* simulation, ZBody* body, float step);
typedef void (*ZSimIntegrateCallback)(ZSimulation* simulation, ZBody* body, float step);
typedef std::int32_t (*ZSimPairFilter)(ZBody* a, ZBody* b);
typedef void (*ZSimPenetrationCallback)(ZSimulation* simulation, ZSimulationContact* contact, float step);
typedef void (*ZSimCollisionImpulseCallback)(ZSimulation* simulation, ZSimulationCollision* collision, float share);
typedef void (*ZSimContactImpulseCallback)(ZSimulation* simulation, ZSimulationContact* contact, float share);
typedef void (*ZSimPostAdvanceCallback)(ZSimulation* simulation);

inline constexpr int ZSIM_PROFILE_COUNTERS = 15;

struct ZSimulation {
  const ZMaterial* materials;
  const float* densities;
  std::int32_t materialCount;
  ZBody* bodyRing;  // ring head; also the start of the storage block
  ZVector gravity;
  std::int32_t bodyCount;
  std::uint32_t flags;
  std::uint32_t createFlags;
  std::uint32_t constraintFlags;
  std::int32_t maxContacts;
  std::int32_t collisionCount;
  ZSimulationCollision* collisions;
  std::int32_t contactCount;
  ZSimulationContact* contacts;
  std::int32_t lastContactSlot;
  std::int32_t jointCount;
  std::int32_t maxJoints;
  ZJoint* jointRing;
  std::int32_t fastSpringCount;
  ZFastSpring* fastSpringRing;
  float contactSpring;
  float contactDamping;
  float contactFriction;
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
  std::int32_t maxCollisionsPerPair;
  ZContact* pairContacts;
  std::int32_t integratorType;
  // Solver workspace: three solverSize^2 matrices, then twelve vectors.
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
  float stepTime;
  float zeroThreshold;
  float maxSpeed;
  float maxAngularSpeed;
  ZSimForceCallback forceCallback;
  ZSimIntegrateCallback integrateCallback;
  ZSimPairFilter pairFilter;
  ZSimPenetrationCallback penetrationCallback;
  ZSimCollisionImpulseCallback collisionImpulseCallback;
  ZSimContactImpulseCallback contactImpulseCallback;
  ZSimPostAdvanceCallback postAdvanceCallback;
  std::int32_t creatorWord;
  float disableVelocity2;
  float disableAngularVelocity2;
  float disableAcceleration2;
  float disableAngularAcceleration2;
  ZCollisionSpace* space;
  std::int32_t jointGroupCount;
  float worldScale;
  float densityScale;
  float viscosity;
  float forceTolerance;
  float impulseTolerance;
  float displacementTolerance;
  void* systemRing;
  ZStickySpringPool* stickySprings;
  ZContactPair* contactPairs;
  ZProfileCounter profile[ZSIM_PROFILE_COUNTERS];
  void* contactIndex;  // the pairs' look-up and the free slots beside contactPairs (internal)
};

// ===========================================================================
// Simulation object

// record null: allocated; maxContacts sizes contact, collision and pair storage;
// solverSize < 0 picks it from the create flags. Null when the heap is exhausted.
ZSimulation* zcSimulationCreate(ZSimulation* record, std::int32_t maxContacts, std::uint32_t createFlags,
                                const ZMaterial* materials, std::int32_t materialCount,
                                std::int32_t maxCollisionsPerPair, std::int32_t maxJoints, std::int32_t creatorWord,
                                std::int32_t solverSize);
// Preset 0-4 scaled to the world (other presets keep flags and springs); the fifth value is ignored.
ZSimulation* zcSimulationConfigure(ZSimulation* simulation, std::int32_t preset, float worldScale,
                                   float densityScale, float unused, float timeStep);
// Deletes joints and bodies flagged DELETEWITHSIMULATION and the storage; caller records are marked DELETED.
void zcSimulationDestroy(ZSimulation* simulation);

void zcSimulationSetGravity(ZSimulation* simulation, const ZVector* gravity);
void zcSimulationSetDensityTable(ZSimulation* simulation, const float* densities);
void zcSimulationSetContactSpring(ZSimulation* simulation, float value);
void zcSimulationSetContactDamping(ZSimulation* simulation, float value);
void zcSimulationSetContactFriction(ZSimulation* simulation, float value);
void zcSimulationSetJointSpring(ZSimulation* simulation, float value);   // also every joint's spring force
void zcSimulationSetJointDamping(ZSimulation* simulation, float value);  // also every joint's damping
void zcSimulationSetSubSteps(ZSimulation* simulation, float subStep, float adjust, float lowFrameTime,
                             float highFrameTime, std::int32_t iterations);
void zcSimulationSetDisableThresholds(ZSimulation* simulation, float velocity, float angularVelocity,
                                      float acceleration, float angularAcceleration);
// springs x sets 0 frees the pool.
void zcSimulationSetStickySprings(ZSimulation* simulation, std::int32_t springsPerSet, std::int32_t sets);
// Null restores the default.
void zcSimulationSetForceCallback(ZSimulation* simulation, ZSimForceCallback callback);
void zcSimulationSetIntegrateCallback(ZSimulation* simulation, ZSimIntegrateCallback callback);
void zcSimulationSetPenetrationCallback(ZSimulation* simulation, ZSimPenetrationCallback callback);
void zcSimulationSetCollisionImpulseCallback(ZSimulation* simulation, ZSimCollisionImpulseCallback callback);
void zcSimulationSetContactImpulseCallback(ZSimulation* simulation, ZSimContactImpulseCallback callback);
void zcSimulationSetPairFilter(ZSimulation* simulation, ZSimPairFilter filter);
void zcSimulationSetPostAdvanceCallback(ZSimulation* simulation, ZSimPostAdvanceCallback callback);

// Membership. A body is added once, to one simulation.
void zcSimulationAddBody(ZSimulation* simulation, ZBody* body, ZBody* parent);
void zcSimulationAddBodyUnderNode(ZSimulation* simulation, ZBody* body, ZCollisionNode* parent);
void zcSimulationRemoveBody(ZSimulation* simulation, ZBody* body);
void zcSimulationSetBodyParent(ZSimulation* simulation, ZBody* body, ZBody* parent);
// Any sub-joint of a joint; ring order 0 puts the joint at the front.
void zcSimulationAddJoint(ZSimulation* simulation, ZJoint* joint, std::int32_t ringOrder);
void zcSimulationRemoveJoint(ZSimulation* simulation, ZJoint* joint);
void zcSimulationAddFastSpring(ZSimulation* simulation, ZFastSpring* spring);
void zSimulationRemoveFastSpring(ZSimulation* simulation, ZFastSpring* spring);

// Walks: the function's 0 stops the walk, which then returns 0 (else 1).
typedef std::int32_t (*ZSimBodyWalk)(ZSimulation* simulation, ZBody* body, void* user);
typedef std::int32_t (*ZSimJointWalk)(ZSimulation* simulation, ZJoint* joint, void* user);
std::int32_t zcSimulationForEachBody(ZSimulation* simulation, ZSimBodyWalk function, void* user);
std::int32_t zcSimulationForEachJoint(ZSimulation* simulation, ZSimJointWalk function, void* user);
ZBody* zcSimulationFindBody(ZSimulation* simulation, std::int32_t key);
ZJoint* zcSimulationFindJoint(ZSimulation* simulation, std::int32_t key);

// Ring helpers: the first and following body of the simulation's ring (null at the end).
ZBody* zcSimulationFirstBody(const ZSimulation* simulation);
ZBody* zcSimulationNextBody(const ZSimulation* simulation, const ZBody* body);

// ===========================================================================
// Step

// Frame step: returns the number of partial advances run. flags >= 0 replaces the simulation's flags first.
std::int32_t zcSimulationStep(ZSimulation* simulation, float frameTime, std::int32_t flags,
                              std::uint32_t constraintFlags, std::int32_t integratorType);
std::int32_t zSimulationSubStep(ZSimulation* simulation, float time, std::int32_t flags,
                                std::uint32_t constraintFlags, std::int32_t integratorType);
// One pass of the whole world; returns the time actually advanced.
float zSimulationAdvance(ZSimulation* simulation, float time, std::int32_t flags, std::uint32_t constraintFlags,
                         std::int32_t integratorType);
float zSimulationResolveTimeOfImpact(ZSimulation* simulation, float time);

// ===========================================================================
// Collision pass and contact sets

std::int32_t zSimulationCollideBodies(ZBody* a, ZBody* b, const ZVector* motionA, const ZVector* motionB,
                                      const ZVector* reference, std::uint32_t flags, ZContact* contacts,
                                      std::int32_t capacity);
void zSimulationRefreshContacts(ZSimulation* simulation);
void zSimulationPrepareCollisions(ZSimulation* simulation);
std::int32_t zSimulationCollidePair(ZSimulation* simulation, ZBody* a, ZBody* b);
void zSimulationTakeNewContacts(ZSimulation* simulation);
void zSimulationCloseContactSet(ZSimulation* simulation, ZSimulationContact* contact, std::int32_t updateBits);
void zSimulationUpdateContactBits(ZSimulation* simulation, ZBody* body, ZBody* second);
typedef std::int32_t (*ZSimRayCallback)(ZSimulation* simulation, ZBody* body, const ZVector* start,
                                        const ZVector* vector, ZContact* contacts, std::int32_t count, void* user);
// Bodies along start..start+vector; returns how many the callback accepted (counted without one).
std::int32_t zcSimulationCollideRay(ZSimulation* simulation, const ZVector* start, const ZVector* vector,
                                    std::uint32_t flags, ZSimRayCallback callback, void* user,
                                    std::int32_t capacity);
// The debug collision counters of the last advance (tests per kind pair).
std::int32_t zSimulationCollisionTests(std::int32_t kindA, std::int32_t kindB);
void zSimulationPrintCollisionReport();

// ===========================================================================
// Body forces, integration and rest

std::int32_t zSimulationApplyBodyForces(ZSimulation* simulation, ZBody* body, float step);
void zSimulationDefaultForceCallback(ZSimulation* simulation, ZBody* body, float step);
void zSimulationIntegrate(ZSimulation* simulation, ZBody* body, float step);
void zSimulationTestRest(ZSimulation* simulation, ZBody* body);
void zSimulationDisableQuick(ZSimulation* simulation);
void zSimulationDisableGroups(ZSimulation* simulation);

// ===========================================================================
// Contact forces and impulses

void zSimulationDefaultPenetrationCallback(ZSimulation* simulation, ZSimulationContact* contact, float step);
void zSimulationCentredPenetrationCallback(ZSimulation* simulation, ZSimulationContact* contact, float step);
void zSimulationDefaultCollisionImpulse(ZSimulation* simulation, ZSimulationCollision* collision, float share);
void zSimulationDefaultContactImpulse(ZSimulation* simulation, ZSimulationContact* contact, float share);
// Impulse of factor x the relative speed along u (the relative velocity when null); bound 0 = none.
void zSimulationApplyPairImpulse(ZSimulation* simulation, ZBody* a, ZBody* b, const ZVector* point, float factor,
                                 const ZVector* u, float bound);
void zSimulationApplyContactImpulses(ZSimulation* simulation);
void zSimulationMakeStickySprings(ZSimulation* simulation, ZSimulationContact* contact, float stickiness);
// Velocity of A's point minus B's (B may be null); the mesh records may be null.
void zSimulationRelativeVelocity(ZVector* out, const ZSimulation* simulation, const ZBody* a, const ZBody* b,
                                 const ZVector* point, const ZContact* meshA, const ZContact* meshB);
void zSimulationRelativeAcceleration(ZVector* out, const ZSimulation* simulation, const ZBody* a, const ZBody* b,
                                     const ZVector* point, std::int32_t fromAccumulators);

// ===========================================================================
// Debug vectors (the deferred force and torque arrows the debug drawing shows)

// Installs a buffer of capacity entries (0 removes it); the simulation empties it every advance.
void zcDebugVectorsCreate(std::int32_t capacity);
void zcDebugVectorsClear();
// Appends a force record (kind 0) at the body's position plus offset.
void zBodyAddForceVector(ZBody* body, const ZVector* offset, const ZVector* force, std::uint32_t r,
                         std::uint32_t g, std::uint32_t b, std::uint32_t a);

// ===========================================================================
// Constraint groups and solvers

void zSimulationBuildConstraintGroups(ZSimulation* simulation, std::int32_t selector);
void zSimulationSolveConstraints(ZSimulation* simulation);

// Row words of the constraint solvers.
enum : std::uint32_t {
  ZROW_ONESIDED = 0x100,
  ZROW_EQUALITY = 0x200,
  ZROW_FRICTION = 0x400,
  ZROW_JOINT = 0x800,
  ZROW_AXIS0 = 0x1000,
  ZROW_AXIS1 = 0x2000,
  ZROW_AXIS2 = 0x4000,
  ZROW_CONE = 0x8000,
  ZROW_PLANE0 = 0x10000,
  ZROW_TWIST = 0x100000,
  ZROW_SPHERE1 = 0x200000,
  ZROW_SPHERE0 = 0x400000,
  ZROW_LAST = 0x800000,
  ZROW_NEGATIVE = 0x1000000,
  ZROW_NEWPOINT = 0x2000000,
  ZROW_FASTBALL = 0x4000000,
};

typedef void (*ZConstraintCallback)(ZSimulation* simulation, std::int32_t rows);
// The mode of the next solve: which constraints it takes and the tolerance (the variant entry points set it).
void zConstraintSolverSetMode(ZSimulation* simulation, bool contacts, bool joints, float tolerance);
std::int32_t zConstraintSolverSolveGroup(ZSimulation* simulation, std::int32_t rows, ZConstraintCallback apply,
                                         ZConstraintCallback rightSide);
std::int32_t zConstraintSolverForces(ZSimulation* simulation, std::int32_t rows);
std::int32_t zConstraintSolverImpulses(ZSimulation* simulation, std::int32_t rows);
std::int32_t zConstraintSolverDisplacements(ZSimulation* simulation, std::int32_t rows);
void zConstraintForceRightSide(ZSimulation* simulation, std::int32_t rows);
void zConstraintImpulseRightSide(ZSimulation* simulation, std::int32_t rows);
void zConstraintDisplacementRightSide(ZSimulation* simulation, std::int32_t rows);
void zConstraintApplyForces(ZSimulation* simulation, std::int32_t rows);
void zConstraintApplyImpulses(ZSimulation* simulation, std::int32_t rows);
void zConstraintApplyDisplacements(ZSimulation* simulation, std::int32_t rows);

// ===========================================================================
// Dense linear and complementarity solvers (packed n x n matrices, stride n;
// nothing allocates). A pivot of magnitude 0.0001 or less counts as zero.

// The exclusion-state array that zSolverEliminateColumn flags redundant rows in (null: none).
void zSolverSetExclusionStates(std::int32_t* states);
// The tolerance the complementarity solver compares with.
void zSolverSetTolerance(float tolerance);
void zSolverEliminateColumn(float* a, float* b, std::int32_t n, std::int32_t first, std::int32_t count);
void zSolverSubstitute(float* a, float* b, float* x, std::int32_t n);
void zSolverGaussJordan(float* a, float* b, float* x, std::int32_t n);
// The solution and the flagged rows of zSolverGaussJordan (columns in order,
// no row exchanges) in the work of the matrix's band: elimination below the
// diagonal, then back substitution; a and b are used up.
void zSolverEliminateBanded(float* a, float* b, float* x, std::int32_t n);
// The same, for a caller that knows where each row's entries lie: row r holds
// nothing but zeros outside columns first[r] .. last[r] (first n and last -1
// for a row of zeros); the bounds may be wider than the entries, never narrower.
void zSolverEliminateBandedWithin(float* a, float* b, float* x, std::int32_t n, const std::int32_t* first,
                                  const std::int32_t* last);
void zSolverPivotColumn(float* a, float* b, std::int32_t n, std::int32_t column);
void zSolverGaussJordanPivoting(float* a, float* b, float* x, std::int32_t n);
void zSolverCholesky(const float* a, float* factor, const float* b, float* x, float* reciprocal,
                     float* intermediate, std::int32_t n);
// iterations 0 = 3; tolerance 0 = no early exit; keepStart 0 starts from b x reciprocal.
void zSolverJacobi(const float* a, const float* b, float* x, const float* reciprocal, std::int32_t n,
                   float tolerance, std::int32_t iterations, std::int32_t keepStart);
void zSolverGaussSeidel(const float* a, const float* b, float* x, const float* reciprocal, std::int32_t n,
                        float tolerance, std::int32_t iterations, std::int32_t keepStart);
// n at most 100.
void zSolverConjugateGradient(const float* a, const float* b, float* x, const float* reciprocal, std::int32_t n,
                              float tolerance, std::int32_t iterations, std::int32_t keepStart);
float zSolverCheck(const float* a, const float* b, const float* x, float* product, std::int32_t n,
                   float tolerance);
void zSolverComplementarity(const float* a, float* work, float* f, float* acc, float* reduced,
                            float* reducedSolution, float* reducedRight, float* df, float* da,
                            std::int32_t* states, std::int32_t* exclusion, const float* mu, std::int32_t n,
                            const std::uint32_t* kinds);
// Iterations the last complementarity solve ran (a diagnostic for tests).
std::int32_t zSolverLastIterations();

// ===========================================================================
// Joints

enum ZJointType : std::int32_t {
  ZJOINT_BALLANDSOCKET = 0,
  ZJOINT_LIMITEDBALLANDSOCKET = 1,
  ZJOINT_PERPENDICULAR = 2,
  ZJOINT_FIXEDDIRECTION = 3,
  ZJOINT_FIXEDORIENTATION = 4,
  ZJOINT_HINGE = 5,
  ZJOINT_LIMITEDHINGE = 6,
  ZJOINT_SPRUNGHINGE = 7,
  ZJOINT_SLIDINGHINGE = 8,
  ZJOINT_TWISTINGHINGE = 9,
  ZJOINT_WHEEL = 10,
  ZJOINT_LINE = 11,
  ZJOINT_LIMITEDLINE = 12,
  ZJOINT_PRISMATIC = 13,
  ZJOINT_LIMITEDPRISMATIC = 14,
  ZJOINT_SPRUNGPRISMATIC = 15,
  ZJOINT_PLANAR = 16,
  ZJOINT_TWISTABLEPLANAR = 17,
  ZJOINT_LIMITEDPLANAR = 18,
  ZJOINT_BOX = 19,
  ZJOINT_FIXED = 20,
  ZJOINT_SPRING = 21,
  ZJOINT_FASTSPRING = 22,
  ZJOINT_TYPECOUNT = 23,
};
extern const char* const zJointTypeNames[ZJOINT_TYPECOUNT];

enum ZJointFlags : std::uint32_t {
  ZJOINTFLAG_ACTIVE = 0x1,
  ZJOINTFLAG_WORLDSPACEAXES = 0x2,
  ZJOINTFLAG_LIMITEDROTATION = 0x4,
  ZJOINTFLAG_LIMITEDTWIST = 0x8,
  ZJOINTFLAG_ROTATIONCONE = 0x10,
  ZJOINTFLAG_ELLIPTICROTATIONCONE = 0x20,
  ZJOINTFLAG_ROTATIONPLANES = 0x40,
  ZJOINTFLAG_MOVEMENTSPHERE = 0x80,
  ZJOINTFLAG_DRIVEACTOR = 0x100,
  ZJOINTFLAG_STRETCHACTOR = 0x200,
  ZJOINTFLAG_ACTORRIGIDLINK = 0x400,
  ZJOINTFLAG_WORLDSPACEOFFSETS = 0x800,
  ZJOINTFLAG_WORLDSPACEPARAMS = 0x1000,
  ZJOINTFLAG_DELETEWITHSIMULATION = 0x2000,
  ZJOINTFLAG_CONSTRAINTHANDLED = 0x4000,
  ZJOINTFLAG_NOCONSTRAINTSOLVER = 0x8000,
  ZJOINTFLAG_NOCONSTRAINTSOLVERTEMP = 0x10000,
  ZJOINTFLAG_FIRSTJOINTINSET = 0x20000,
  ZJOINTFLAG_FASTBALLJOINT = 0x40000,
  ZJOINTFLAG_ACTORDRIVEN = 0x80000,
  ZJOINTFLAG_RELATIVETOBODY2POS = 0x100000,
  ZJOINTFLAG_NOAUTOSPRINGFORCE = 0x200000,
  ZJOINTFLAG_NOAUTOSPRINGDAMPING = 0x400000,
  ZJOINTFLAG_EXTRASPRING = 0x800000,
  ZJOINTFLAG_RELATIVETOJOINT = 0x1000000,
  ZJOINTFLAG_SYSTEMJOINT = 0x2000000,
  ZJOINTFLAG_NOFRICTION = 0x4000000,
  ZJOINTFLAG_FIXJOINT = 0x8000000,
  ZJOINTFLAG_DELETED = 0x40000000,
  ZJOINTFLAG_USERALLOCATED = 0x80000000,
};

// Cone (and twist) limit block; the plane block below.
struct ZJointRotationLimit {
  ZVector lever1;
  ZVector lever2;
  ZVector worldLever1;
  ZVector worldLever2;
  ZVector error;
  ZVector direction;
  float violation;
  float maxDistance2;
  float maxDistance;
  float currentDistance2;
  float currentDistance;
  std::uint8_t isMaximum;
  float storedForce;
  float storedImpulse;
  float springForce;
  float forceFactor;
  float springDamp;
  float dampFactor;
  float ellipseRatio;  // elliptic cone only
};
using ZJointTwistLimit = ZJointRotationLimit;

struct ZJointPlaneLimit {
  ZVector normals[4];
  ZVector worldPlanes[4];
  ZVector leverBody1;  // the lever tip from body 1, in body 1 axes
  ZVector leverWorld;  // the same in world axes
  ZVector lever2;
  ZVector worldLever2;
  float violation[4];
  std::uint8_t active[4];
  float storedForce[4];
  float storedImpulse[4];
  float springForce;
  float forceFactor;
  float springDamp;
  float dampFactor;
};

struct ZWheelSteering {
  ZVector referencePoint;  // body1 space
  ZVector steeringAxis;    // body1 space
};

// One sub-joint. The sub-joints of a joint lie back to back; the first carries FIRSTJOINTINSET.
struct ZJoint {
  ZBody* body1;  // null: the world
  ZBody* body2;
  std::uint32_t flags;
  std::int32_t type;
  ZVector body1Offset;
  ZVector body2Offset;
  ZVector world1Offset;
  ZVector world2Offset;
  ZVector body1Axes[3];
  ZVector worldAxes[3];
  ZVector body1LimitAxis, body1LimitUp, body1LimitSide;
  ZVector world1LimitAxis, world1LimitUp, world1LimitSide;
  ZVector body2LimitAxis, body2LimitUp;
  ZVector world2LimitAxis, world2LimitUp;
  ZVector storedForce;
  ZVector storedImpulse;
  ZVector savedOffset;
  ZBody* detachedBody;
  std::int32_t ringOrder;
  float maxAngle1;
  float maxAngle2;
  std::int32_t dof;
  float maxDist[3];
  float maxTwist;
  std::uint32_t movementSphereFlags;
  float sphereRadius2Sq;
  float sphereRadius1Sq;
  ZJoint* prev;
  ZJoint* next;
  void* rotationLimit;  // ZJointRotationLimit (cone) or ZJointPlaneLimit (planes)
  ZJointTwistLimit* twistLimit;
  ZVector separation;
  ZVector unit;
  float distance[3];
  void* userData;
  ZVector forceAxis;
  ZVector torqueAxis;
  ZJoint* groupNext;
  float springForce;
  float forceFactor;
  float springDamp;
  float dampFactor;
  float constantTorque;
  float constantForce;
  ZJoint* relativeJoint;
  ZWheelSteering* steeringBlock;
  float restLength;
  ZSimulation* simulation;
  std::int32_t systemType;
  float friction2;
  float friction1;
  std::int32_t systemKey;
  std::int32_t groupNumber;
};

inline ZJointRotationLimit* zJointCone(const ZJoint* j) { return static_cast<ZJointRotationLimit*>(j->rotationLimit); }
inline ZJointPlaneLimit* zJointPlanes(const ZJoint* j) { return static_cast<ZJointPlaneLimit*>(j->rotationLimit); }

// The limit lever length (0.25; 0.25 x the world scale after a configure).
extern float zJointLimitLever;

// storage: one sub-joint (a ZFastSpring for FASTSPRING) or null; only one-sub-joint types use it.
// Both offsets are required. Null for a type outside 0..22.
ZJoint* zcJointCreate(void* storage, ZBody* body1, ZBody* body2, const ZVector* offset1, const ZVector* offset2,
                      std::uint32_t flags, std::int32_t type, const float* params, void* userData);
ZJoint* zJointAllocate(void* storage, ZBody* body1, ZBody* body2, const ZVector* offset1, const ZVector* offset2,
                       std::uint32_t flags, void* userData, std::int32_t count);
void zcJointDelete(ZJoint* joint);
std::int32_t zcJointGetSubJointCount(const ZJoint* joint);
ZJoint* zcJointGetFirstSubJoint(ZJoint* joint);
ZJoint* zcJointGetLastSubJoint(ZJoint* joint);
void zJointUpdateWorldFrames(ZJoint* joint);
void zcJointUpdateWorldFrames(ZJoint* joint);
void zcJointSetFlags(ZJoint* joint, std::uint32_t mask, std::uint32_t value);
void zcJointSetFriction(ZJoint* joint, float friction1, float friction2);
void zcJointSetSpringFactors(ZJoint* joint, float forceFactor, float dampFactor, float limitForceFactor,
                             float limitDampFactor, float twistForceFactor, float twistDampFactor);
void zcJointSetConstantTorque(ZJoint* joint, float value);
void zcJointSetConstantForce(ZJoint* joint, float value);
void zcJointSetNoSolverTemp(ZJoint* joint);
void zcJointClearNoSolverTemp(ZJoint* joint);
void zcJointSetSystemType(ZJoint* joint, std::int32_t type);
void zcJointSetSystemKey(ZJoint* joint, std::int32_t key);
std::int32_t zcJointHasDisabledBody(const ZJoint* joint);
std::int32_t zcJointBodiesDisabled(const ZJoint* joint);
std::int32_t zcJointBodiesReadyToDisable(const ZJoint* joint);
void zcJointEnableBodies(ZJoint* joint);
void zcJointGetAnchor(ZJoint* joint, ZVector* out, std::int32_t side, std::int32_t ownSubJoint);
void zcJointTranslate(ZJoint* joint, const ZVector* delta1, const ZVector* delta2);
void zcJointMoveWorldAnchor(ZJoint* joint, const ZVector* delta);
void zcJointTransformWorldEnd(ZJoint* joint, const ZQuaternion* rotation, const ZVector* pivot);
void zcJointApplyTorque(ZJoint* joint, float magnitude);
void zcJointApplyForce(ZJoint* joint, float magnitude);
void zJointDriveActor(ZJoint* joint);
void zJointApplyActorTorque(ZJoint* joint);
void zcJointSetWheelSteering(ZJoint* joint, float angle);

// Limits.
void zJointSetupRotationCone(ZJoint* joint);
void zJointSetupEllipticCone(ZJoint* joint);
void zcJointSetRotationPlanes(ZJoint* joint);
void zJointSetupTwistLimit(ZJoint* joint);
void zJointUpdateTwistLimit(ZJoint* joint);
void zJointRebuildRotationLimit(ZJoint* joint);
void zcJointSetRotationLimitType(ZJoint* joint, std::uint32_t kind);
void zcJointRotateLimitFrame(ZJoint* joint, float angle);
void zcJointSetRotationLimits(ZJoint* joint, float maxAngle1, float maxTwist);
std::uint32_t zcJointSetMovementSphere(ZJoint* joint, std::uint32_t bits, float radius1, float radius2);
void zcJointSetMaxDistances(ZJoint* joint, float d1, float d2, float d3);

// Joint passes of the step.
void zSimulationUpdateJointFrames(ZSimulation* simulation);
void zSimulationApplySoftJointForces(ZSimulation* simulation, float step);
void zSimulationApplyFastSprings(ZSimulation* simulation, float step);
void zSimulationBreakJoints(ZSimulation* simulation);
std::int32_t zJointBreakLimitExceeded(const ZJoint* joint);

// ===========================================================================
// Fast constraint solver

struct ZFastConstraintSet {
  float* matrix;
  float* accelerationRhs;
  float* velocityRhs;
  float* force;
  float* impulse;
  float* inverseDiagonal;
  std::int32_t rowCount;
  std::int32_t rowStride;
  std::int32_t* jointRowStart;
  std::int32_t* cmpRowStart;
  std::int32_t* cmpRowLength;
  std::int32_t* cmpRowOffset;
  std::int32_t* uncmpRowStart;
  std::uint32_t flags;  // 0x1 compressed rows, 0x2 inverse diagonal valid, 0x80000000 record from the heap
  std::int32_t jointCount;
  ZJoint** joints;
  std::int32_t pairCount;
  std::int32_t* pairs;  // pairCount (parent, child) index pairs
  std::uint32_t userValue;
  void* block;
};

ZFastConstraintSet* zJointNoofConstraints(ZFastConstraintSet* set, ZJoint** joints, std::int32_t jointCount,
                                          std::uint32_t flags, std::uint32_t userValue);
void zcFastConstraintSetSolve(ZFastConstraintSet* set);
void zcFastConstraintSetUpdate(ZFastConstraintSet* set);
void zcFastConstraintSetRebuild(ZFastConstraintSet* set);
void zcFastConstraintSetDelete(ZFastConstraintSet* set);
void zcFastConstraintSetPrint(const ZFastConstraintSet* set, std::uint32_t options);
// Element (row, column) of the set's matrix (0 outside a compressed row's span).
float zFastConstraintElement(const ZFastConstraintSet* set, std::int32_t row, std::int32_t column);

// ===========================================================================
// Controllers

enum ZControllerType : std::int32_t {
  ZCONTROLLER_WING = 0,
  ZCONTROLLER_THRUST = 1,
  ZCONTROLLER_WORLDTHRUST = 2,
  ZCONTROLLER_MOTOR = 3,
  ZCONTROLLER_GEARBOX = 4,
  ZCONTROLLER_STEERING = 5,
  ZCONTROLLER_USER = 6,
};
extern const char* const zControllerTypeNames[7];
enum : std::uint32_t { ZCONTROLLER_ACTIVE = 1, ZCONTROLLER_DELETEGRAPHS = 2 };

struct ZControllerGraph {
  float scale;
  std::uint32_t flags;  // 1: callback graph
  std::int32_t count;
  float (*function)(float x, void* data);
  const float* points;  // count (x, y) pairs, increasing x
  void* data;
  float firstX, lastX;
  float minY, maxY;
};

struct ZWingParams {
  ZControllerGraph* liftGraph;
  ZControllerGraph* dragGraph;
  float planformArea;
  float airDensity;
  ZVector upVector;
  ZVector forwardVector;
  float SpeedMult;
};
struct ZThrustParams {
  ZVector direction;
  float power;
};
struct ZMotorParams {
  ZVector axis;
  float power;
};
struct ZGearboxParams {
  ZVector axis[4];
  float acceleratorPos;
  std::int32_t gearCount;
  std::int32_t gear;
  std::uint32_t gearboxFlags;  // 1 automatic, 2 balance
  float diffRatio;
  float maxEngineSpeed;
  float minEngineSpeed;
  float engineSpeed;
  ZBody* drivenBodies[4];
  ZControllerGraph* torqueGraph;
  float balanceFactor;
  std::int32_t bodies;
  float gearRatios[8];
};
struct ZSteeringParams {
  float steeringWheelPos;
  std::int32_t joints;
  std::uint32_t steerFlags;  // 1 rate-limited
  float middleSteerAngle;
  float steerAngleRange;
  float steerAngle;
  float targetSteerAngle;
  float steerSpeed;
  ZJoint* steeredJoints[4];
};
struct ZUserControllerParams {
  void (*userFunction)(ZBody* body, std::uint32_t userValue);
  std::uint32_t userValue;
};

struct ZController {
  ZBody* body;
  std::uint32_t flags;
  std::int32_t type;
  void* userData;
  ZVector position;
  ZQuaternion orientation;
  ZController* next;
  std::int32_t key;
  union {
    ZWingParams wing;
    ZThrustParams thrust;
    ZMotorParams motor;
    ZGearboxParams gearbox;
    ZSteeringParams steering;
    ZUserControllerParams user;
  } params;
};

inline ZController* zcBodyFirstController(const ZBody* body) { return zcPtr<ZController>(body->controllers); }
// The first controller in the body's list with that key, or null.
inline ZController* zcBodyFindController(const ZBody* body, std::int32_t key) {
  for (ZController* c = zcBodyFirstController(body); c; c = c->next)
    if (c->key == key) return c;
  return nullptr;
}

ZController* zcControllerCreate(ZController* record, std::int32_t type, const void* params, std::uint32_t flags,
                                void* userData);
void zcControllerSetParams(ZController* controller, const void* params);
void zcControllerDelete(ZController* controller);
void zcControllerAttach(ZController* controller, ZBody* body, const ZVector* position,
                        const ZQuaternion* orientation);
void zcControllerDetach(ZController* controller);
void zcControllerSetInput(ZController* controller, float value);
void zcControllerSetPosition(ZController* controller, const ZVector* position);
void zcControllerGetPosition(const ZController* controller, ZVector* out);
void zcControllerSetOrientation(ZController* controller, const ZQuaternion* orientation);
void zcControllerGetOrientation(const ZController* controller, ZQuaternion* out);
void zcControllerSetFlags(ZController* controller, std::uint32_t mask, std::uint32_t bits);
void zControllerEffect(ZController* controller, float step);
float zControllerWingForces(ZController* controller, ZVector* lift, ZVector* drag);
ZControllerGraph* zcControllerGraphCreate(ZControllerGraph* graph, std::int32_t count, const float* points,
                                          float scale);
ZControllerGraph* zcControllerGraphCreateFunction(ZControllerGraph* graph, float (*function)(float, void*),
                                                  void* data, float scale);
void zcControllerGraphSetRange(ZControllerGraph* graph, float firstX, float lastX, float minY, float maxY);
void zcControllerGraphDelete(ZControllerGraph* graph);
float zcControllerGraphEvaluate(const ZControllerGraph* graph, float x, std::int32_t extrapolate);
// The default engine torque curve (13 points) the vehicle systems use with scale 13000.
extern const float zDefaultTorqueCurve[26];
// out = -v (three components); zVectorDot is the maths library's.
void zVectorNegate(ZVector* out, const ZVector* v);
#include "engine/physics/zsystems.h"
#include "engine/physics/zdebugdraw.h"

// Zarnel physics: simulation systems, groups of bodies, joints and
// controllers that a simulation handles as one object (a Basic group built
// from a simulation-data description, a rope, a cloth, a buoyancy volume, a
// force field). Included by zphysics.h; callers include that.
//
// A system belongs to its creator and may be added to one simulation, whose
// advance runs the system's per-step hook. Its bodies, joints and controllers
// belong to it and are deleted with it.
#pragma once

#include <cstdint>

#include "engine/collision/zcollision.h"

struct ZSimulation;
struct ZJoint;
struct ZController;
struct ZFastConstraintSet;
struct ZAnimSegment;
struct ZNodeInstance;
struct ZVertex;
struct ZTexture;

enum ZSystemType : std::int32_t {
  ZSYSTEM_SIMPLE = 0,
  ZSYSTEM_BASIC = 1,
  ZSYSTEM_BIPED = 2,
  ZSYSTEM_CLOTH = 3,
  ZSYSTEM_ROPE = 4,
  ZSYSTEM_PARTICLES = 5,
  ZSYSTEM_BUOYANCY = 6,
  ZSYSTEM_SOFTBODY = 7,
  ZSYSTEM_FORCEFIELD = 8,
  ZSYSTEM_TYPECOUNT = 9,
};
extern const char* const zSystemTypeNames[ZSYSTEM_TYPECOUNT];

enum ZSystemFlags : std::uint32_t {
  ZSYSFLAG_NOSELFCOLLISION = 0x1,
  ZSYSFLAG_NOCOLLISION = 0x2,
  ZSYSFLAG_NOTYPECOLLISION = 0x8,
  ZSYSFLAG_CREATERENDER = 0x10,
  ZSYSFLAG_FIXEDJOINTS = 0x20,
  ZSYSFLAG_NOCOMPOSITEOFFSETS = 0x40,
  ZSYSFLAG_DELETEWITHSIMULATION = 0x80,
  ZSYSFLAG_ACTORBOUNDSONLY = 0x100,
  ZSYSFLAG_DONTMOVEACTORORIGIN = 0x200,
  ZSYSFLAG_STRETCHACTOR = 0x400,
  ZSYSFLAG_SYSTEMHANDLESJOINTS = 0x800,
  ZSYSFLAG_IGNOREMOTIONY = 0x1000,
  ZSYSFLAG_DELETED = 0x40000000,
  ZSYSFLAG_USERALLOCATED = 0x80000000,
};
// The body flag that marks a system's root body (and its bounds body).
inline constexpr std::uint32_t ZBODYFLAG_SYSTEMROOT = 0x10000000;

struct ZSimulationSystem;
typedef std::int32_t (*ZSystemPositionCallback)(ZSimulationSystem* system, const ZVector* position,
                                                std::int32_t reference);
typedef std::int32_t (*ZSystemOrientationCallback)(ZSimulationSystem* system, const ZQuaternion* orientation,
                                                   std::int32_t reference);
typedef void (*ZSystemDeleteCallback)(ZSimulationSystem* system);

// The part every system type shares. The type stays the first word (bodies
// read it) and the flag word the second (the collision pass reads it).
struct ZSimulationSystem {
  std::int32_t type;
  std::uint32_t flags;
  ZSimulation* simulation;
  ZSimulationSystem* prev;
  ZSimulationSystem* next;
  std::int32_t bodyCount;
  ZBody** bodies;  // one block: bodies, then joints, then controllers
  std::int32_t jointCount;
  ZJoint** joints;
  std::int32_t controllerCount;
  ZController** controllers;
  ZFastConstraintSet* fastConstraints;
  void* userData;
  std::int32_t key;  // the caller's key (0 at creation), found by zcSimulationFindSystem
  ZBody* boundsBody;
  ZActorInstance* actor;
  ZVector position;
  ZQuaternion orientation;
  ZVector rootNodeOffset;
  ZVector rootBodyOffset;
  ZVector boundsMin;
  ZVector boundsMax;
  std::int32_t animType;
  void* user;
  ZBody* followBody;
  ZCollisionNode* collisionNode;
  ZSystemPositionCallback setPositionCallback;
  ZSystemOrientationCallback setOrientationCallback;
  ZSystemDeleteCallback deleteCallback;
  ZVector followOffset;
  ZQuaternion followOrientation;
};

// ---------------------------------------------------------------------------
// The simulation-data image ("SIMD"): byte-exact little-endian records.

struct ZSimulationDataHeader {
  std::int32_t firstWord;  // negative: the free handler leaves the block alone
  std::uint8_t name[28];
  std::int32_t type;       // 0 Basic, 1 Biped (rag doll), 2 Rope
  std::uint8_t flags;      // 0x2: body record 0 is a bounds body
  std::uint8_t unused[15];
  std::int32_t bodyCount;
  std::int32_t jointCount;
  std::int32_t controllerCount;
  std::int32_t geometryOffset;
  std::int32_t bodyOffset;
  std::int32_t jointOffset;
  std::int32_t controllerOffset;
};
static_assert(sizeof(ZSimulationDataHeader) == 80);

struct ZSimulationDataGeometry {
  std::int32_t kind;
  float mass;
  std::uint32_t flags;  // 0x1 Combined chain, 0x2 capsule as spheres, 0x4 absolute mass
  std::int32_t next;    // next record of the chain, -1 at its end
  ZVector offset;
  std::uint8_t shape[48];
};
static_assert(sizeof(ZSimulationDataGeometry) == 80);

struct ZSimulationDataBody {
  ZVector position;
  ZQuaternion orientation;
  std::int32_t geometry;
  std::uint32_t childNode;
  std::uint32_t parentNode;
  std::int32_t material;  // -1: the creation's default
  std::int32_t key;
  std::uint8_t unused[12];
};
static_assert(sizeof(ZSimulationDataBody) == 64);

struct ZSimulationDataJoint {
  std::int32_t type;
  std::int32_t body1;
  std::int32_t body2;
  std::int32_t order;
  ZVector anchor1;
  ZVector anchor2;
  std::int32_t key;
  std::uint32_t flags;  // 0x1 body 1 is the world, 0x2 outside the constraint solver
  std::uint8_t unused[8];
  float params[20];
};
static_assert(sizeof(ZSimulationDataJoint) == 144);

struct ZSimulationDataController {
  std::int32_t type;  // 4 Gearbox or 5 Steering
  std::int32_t body;
  std::int32_t key;
  std::int32_t unused;
  std::uint32_t params[40];
};
static_assert(sizeof(ZSimulationDataController) == 176);

// The description checked against its size: null when sound, else what is wrong.
const char* zSimulationDataCheck(const void* data, std::uint32_t size);

// ---------------------------------------------------------------------------
// Creation and deletion

// record null: from the engine heap. recordSize is the type record's size.
ZSimulationSystem* zSimulationSystemCreate(ZSimulationSystem* record, std::int32_t type, std::int32_t recordSize,
                                           std::int32_t userDataSize, std::int32_t bodyCount,
                                           std::int32_t jointCount, std::int32_t controllerCount);
// A Basic system, rag doll or rope from a loaded description (size: the image's bytes; the
// kernel resource is checked when loaded, 0 trusts that check). Null on an unsupported type
// or a description that does not hold together.
ZSimulationSystem* zcSystemCreate(ZSimulationSystem* record, void* description, std::uint32_t flags,
                                  float massScale, ZActorInstance* actor, std::int32_t defaultMaterial, void* user,
                                  std::uint32_t size = 0);
void zcSystemDelete(ZSimulationSystem* system);

// ---------------------------------------------------------------------------
// Simulation membership

void zcSimulationAddSystem(ZSimulation* simulation, ZSimulationSystem* system, ZBody* parentBody);
void zcSimulationRemoveSystem(ZSimulation* simulation, ZSimulationSystem* system);
void zSimulationAddSystemMembers(ZSimulation* simulation, ZSimulationSystem* system, ZBody* parentBody);
void zSimulationRemoveSystemMembers(ZSimulation* simulation, ZSimulationSystem* system);
// Walks the system ring front first: the function's 0 stops the walk, which then returns 0 (else 1).
typedef std::int32_t (*ZSimSystemWalk)(ZSimulation* simulation, ZSimulationSystem* system, void* user);
std::int32_t zcSimulationForEachSystem(ZSimulation* simulation, ZSimSystemWalk function, void* user);
// The first system of the ring whose key equals key, or null.
ZSimulationSystem* zcSimulationFindSystem(ZSimulation* simulation, std::int32_t key);
// The systems of a simulation's ring, front first (null at the end).
ZSimulationSystem* zcSimulationFirstSystem(const ZSimulation* simulation);
ZSimulationSystem* zcSimulationNextSystem(const ZSimulation* simulation, const ZSimulationSystem* system);
// Run by the advance before integration: every system's per-step hook, in ring order.
void zSimulationStepSystems(ZSimulation* simulation, float step);
// Deletes the systems flagged DELETEWITHSIMULATION and unlinks the rest (the simulation's destruction).
void zSimulationDestroySystems(ZSimulation* simulation);

// ---------------------------------------------------------------------------
// Placement (reference 0: the system's origin, 1: the root body, 2: the stored value only)

void zcSystemGetPosition(ZSimulationSystem* system, ZVector* out, std::int32_t reference);
std::int32_t zcSystemSetPosition(ZSimulationSystem* system, const ZVector* position, std::int32_t reference);
void zcSystemGetOrientation(ZSimulationSystem* system, ZQuaternion* out, std::int32_t reference);
std::int32_t zcSystemSetOrientation(ZSimulationSystem* system, const ZQuaternion* orientation,
                                    std::int32_t reference);
void zSystemUpdateBounds(ZSimulationSystem* system);

// ---------------------------------------------------------------------------
// State and members

void zcSystemSetFlags(ZSimulationSystem* system, std::uint32_t mask, std::uint32_t values);
void zcSystemSetAnimType(ZSimulationSystem* system, std::int32_t animType, ZBody* filterBody);
std::int32_t zcSystemEnable(ZSimulationSystem* system);   // returns the body count
std::int32_t zcSystemDisable(ZSimulationSystem* system);  // returns the body count
void zcSystemAddBody(ZSimulationSystem* system, ZBody* body);
ZBody* zSystemFindBody(ZSimulationSystem* system, std::int32_t key);
ZJoint* zSystemFindJoint(ZSimulationSystem* system, std::int32_t key);
ZController* zSystemFindController(ZSimulationSystem* system, std::int32_t key);
std::int32_t zcSystemSetCollisionCallback(ZSimulationSystem* system, ZBodyCollisionCallback callback);
std::int32_t zcSystemSetContactCallback(ZSimulationSystem* system, ZBodyContactCallback callback);
std::int32_t zcSystemSetJointFriction(ZSimulationSystem* system, float friction);
std::int32_t zcSystemSetJointFactors(ZSimulationSystem* system, float forceFactor, float dampFactor,
                                     float coneSpring, float coneDamping, float twistSpring, float twistDamping);
// Null body stops following; null offset = origin, null orientation = identity.
void zcSystemFollowBody(ZSimulationSystem* system, ZBody* body, const ZVector* offset,
                        const ZQuaternion* orientation);
std::int32_t zcSystemCreateFastConstraints(ZSimulationSystem* system, std::uint32_t mode);
// The first body with a Combined geometry gets a Capsule of the same mass instead
// (centre null: the origin), and a Capsule render geometry; its joints keep their anchors.
void zcSystemReplaceCompositeWithCapsule(ZSimulationSystem* system, float radius, float length, const ZVector* centre);

// ---------------------------------------------------------------------------
// Rope (type 4). An end is -1 (free), 0 (pinned to its world point) or a body.

enum : std::uint32_t {
  ZROPE_NOAIR = 0x1,
  ZROPE_DRAWACTOR = 0x2,
  ZROPE_TURNING = 0x4,
  ZROPE_WORLDOFFSETS = 0x8,
  ZROPE_STARTATTACHED = 0x10,
  ZROPE_ENDATTACHED = 0x20,
};
inline ZBody* const ZROPE_FREE = reinterpret_cast<ZBody*>(static_cast<std::intptr_t>(-1));

struct ZRopeSystem {
  ZSimulationSystem system;
  ZShapeSphere* particleShape;
  ZCollisionGeometry* particleGeometry;
  ZVector startOffset;
  ZVector endOffset;
  ZBody* startBody;  // ZROPE_FREE, null (the world) or a body
  ZBody* endBody;
  std::uint32_t ropeFlags;
  std::int32_t points;
  std::int32_t segments;
  ZVector* vertices;  // points positions
  float airDrag;
  std::uint32_t colour;  // the packed colour of every vertex of the line
};

ZSimulationSystem* zcRopeCreate(ZRopeSystem* record, ZBody* startBody, ZBody* endBody, const ZVector* startPoint,
                                const ZVector* endPoint, std::int32_t segments, float radius, float totalMass,
                                std::int32_t material, std::uint32_t ropeFlags, void* user);
ZBody* zRopeGetBody(ZSimulationSystem* system, std::int32_t pointIndex);
void zRopeUpdateVertices(ZSimulationSystem* system);
void zRopeStep(ZSimulationSystem* system);
// The line's colour, every component 0..255.
void zcRopeSetColour(ZSimulationSystem* system, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a);
void zcRopeSetSpringFactor(ZSimulationSystem* system, float value);
void zcRopeSetDampingFactor(ZSimulationSystem* system, float value);

// ---------------------------------------------------------------------------
// Cloth (type 3): a grid of sphere particles joined by springs.

enum : std::uint32_t {
  ZCLOTH_SHEAR = 0x1,
  ZCLOTH_DOUBLESHEAR = 0x2,
  ZCLOTH_ONESIDED = 0x4,
  ZCLOTH_NOAIR = 0x8,
  ZCLOTH_PRESSURE = 0x10,
  ZCLOTH_NOJOINTCOLLISION = 0x20,
  ZCLOTH_SURFACEBODY = 0x40,
  ZCLOTH_FASTSPRINGS = 0x80,
  ZCLOTH_TRANSLUCENT = 0x100,
};

struct ZClothSystem {
  ZSimulationSystem system;
  ZShapeSphere particleSphere;
  ZCollisionGeometry particleGeometry;
  ZTriangleList surfaceMesh;  // with a surface body: two triangles a cell from the particles
  ZCollisionGeometry surfaceGeometry;
  std::int32_t cellsX, cellsY;
  ZVertex* frontVertices;  // the strip's vertices (position, normal, colour, u, v)
  ZVertex* backVertices;   // null when one-sided
  std::int32_t stripLength;
  std::int32_t* stripIndices;
  ZTexture* frontTexture;  // null at creation
  ZTexture* backTexture;
  ZBody* surfaceBody;  // last in the body list, or null
  void* user;
  ZVector* normals;  // one a particle; null without air and pressure
  std::uint32_t clothFlags;
  float normalDrag;
  float tangentDrag;
  float pressure;
};

ZSimulationSystem* zcClothCreate(ZClothSystem* record, float width, float height, std::int32_t cellsX,
                                 std::int32_t cellsY, float particleRadius, float totalMass, std::int32_t material,
                                 const ZVector* position, const ZQuaternion* orientation, std::uint32_t clothFlags,
                                 void* user);
ZBody* zClothGetParticle(ZSimulationSystem* system, std::int32_t column, std::int32_t row);
void zClothUpdateNormals(ZSimulationSystem* system);
void zClothApplyAir(ZSimulationSystem* system);
// 1 along the first grid axis, 2 along the second, 3 shear.
std::int32_t zClothJointKind(ZSimulationSystem* system, std::int32_t jointIndex);
void zClothUpdateSurface(ZSimulationSystem* system);
// The surface body's contact callback: each contact goes to the three particles of the touched triangle.
void zClothSurfaceContactCallback(ZSimulation* simulation, ZBody* surface, ZBody* other, ZSimulationContact* first,
                                  std::int32_t setSize);
// Drawing: the strip vertices from the particles, then the strip(s) in the pass the translucency selects.
void zClothUpdateVertices(ZSimulationSystem* system);
void zClothRender(ZSimulationSystem* system, const ZMatrix* matrix, std::uint32_t renderFlags);
void zcClothSetTextures(ZSimulationSystem* system, ZTexture* front, ZTexture* back);
// Alpha below 127 makes the cloth translucent.
void zcClothSetColour(ZSimulationSystem* system, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a);
void zcClothSetSpringFactors(ZSimulationSystem* system, float alongY, float alongX, float shear);
void zcClothSetDampingFactors(ZSimulationSystem* system, float alongY, float alongX, float shear);

// ---------------------------------------------------------------------------
// Buoyancy (type 6) and force field (type 8): a volume body whose collision
// callback acts on every body that overlaps it.

enum : std::uint32_t {
  ZBUOYANCY_UPRIGHT = 0x1,
  ZBUOYANCY_NOLINEARDRAG = 0x2,
  ZBUOYANCY_NOQUADRATICDRAG = 0x4,
  ZBUOYANCY_FIXEDLEVEL = 0x8,
};

struct ZBuoyancySystem {
  ZSimulationSystem system;
  float baseLevel;
  float density;
  float linearDrag;
  float quadraticDrag;
  float area;
  float volume;
  float displaced;
  float level;
  ZBody* planeBody;
  std::uint32_t buoyancyFlags;
};

ZSimulationSystem* zcBuoyancyCreate(ZBuoyancySystem* record, std::int32_t kind, const void* shapeData,
                                    float baseLevel, float area, float density, float linearDrag,
                                    float quadraticDrag, std::uint32_t buoyancyFlags, void* user);
void zcBuoyancySetLevel(ZSimulationSystem* system, float baseLevel);
void zBuoyancyResetLevel(ZSimulationSystem* system);
// Submerged part of a sphere or box below the plane at depth (point: where buoyancy acts).
float zSphereVolumeBelowPlane(const ZShapeSphere* sphere, const ZVector* normal, float depth, ZVector* point);
float zBoxFractionBelowPlane(const ZShapeBox* box, const ZShapePlane* plane, float depth, ZVector* point);

typedef std::int32_t (*ZForceFieldFunction)(ZSimulationSystem* system, ZBody* body, const ZVector* point,
                                            ZVector* force, ZVector* offset);
struct ZForceFieldSystem {
  ZSimulationSystem system;
  ZForceFieldFunction fieldFunction;
  std::uint32_t fieldFlags;  // 0x1: no reaction on the followed body
};
ZSimulationSystem* zcForceFieldCreate(ZForceFieldSystem* record, std::int32_t kind, const void* shapeData,
                                      ZForceFieldFunction fieldFunction, std::uint32_t fieldFlags, void* user);

// ---------------------------------------------------------------------------
// Soft body (type 7): a closed triangle mesh of sphere particles held in shape by springs.

enum : std::uint32_t {
  ZSOFTBODY_EDGESPRINGS = 0x1,
  ZSOFTBODY_NOJOINTCOLLISION = 0x2,
  ZSOFTBODY_SURFACEBODY = 0x4,
  ZSOFTBODY_CENTREPARTICLE = 0x8,
  ZSOFTBODY_SPHERICAL = 0x10,
  ZSOFTBODY_SMOOTH = 0x20,
  ZSOFTBODY_FASTSPRINGS = 0x40,
  ZSOFTBODY_OWNSPRINGS = 0x80,
  ZSOFTBODY_TRANSLUCENT = 0x100,
};

struct ZSoftBodyMesh {
  std::int32_t triangleCount;
  std::int32_t springCount;
  std::int32_t vertexCount;  // grows by one in place with a centre particle
  const std::int32_t* triangles;
  const float* uvs;  // 2 per triangle corner, or null
  const ZVector* vertices;
  const std::int32_t* springPairs;
};

struct ZSoftBodySystem {
  ZSimulationSystem system;
  ZShapeSphere particleSphere;
  ZCollisionGeometry particleGeometry;
  ZTriangleList surfaceMesh;  // with a surface body: the triangles from the particles
  ZCollisionGeometry surfaceGeometry;
  ZBody* surfaceBody;           // last in the body list, or null
  ZVertex* renderVertices;      // 3 per triangle (position, normal, colour, u, v)
  std::int32_t renderVertexCount;
  ZTexture* texture;            // null at creation
  std::int32_t triangleCount;
  std::int32_t* triangles;  // a copy of the description's indices
  ZVector* normals;         // smooth normals: one a particle, w = faces averaged in; else null
  void* user;
  std::uint32_t softFlags;
  std::int32_t shapeKind;  // 0 cube, 1 icosahedron, 2 box lattice, 3 general mesh
};

ZSimulationSystem* zcSoftBodyCreate(ZSoftBodySystem* record, ZSoftBodyMesh* mesh, float particleRadius,
                                    float totalMass, std::int32_t material, const ZVector* position,
                                    const ZQuaternion* orientation, const ZVector* scale, std::uint32_t softFlags,
                                    void* user);
// shape 0 cube, 1 icosahedron; subdivisions >= 2 split every triangle into subdivisions^2.
ZSimulationSystem* zcSoftBodyCreatePrimitive(ZSoftBodySystem* record, std::int32_t shape, float particleRadius,
                                             float totalMass, std::int32_t material, const ZVector* position,
                                             const ZQuaternion* orientation, const ZVector* scale,
                                             std::int32_t subdivisions, std::uint32_t softFlags, void* user);
// A lattice of (x + 1)(y + 1)(z + 1) particles over the cube -1..1 (scaled, turned, moved),
// its outside triangulated, neighbours and cell diagonals joined by springs.
ZSimulationSystem* zcSoftBodyCreateBox(ZSoftBodySystem* record, const std::int32_t divisions[3], float particleRadius,
                                       float totalMass, std::int32_t material, const ZVector* position,
                                       const ZQuaternion* orientation, const ZVector* scale, std::uint32_t softFlags,
                                       void* user);
void zSoftBodyStep(ZSimulationSystem* system, float stepTime);
void zSoftBodyUpdateSurface(ZSimulationSystem* system);
// The surface body's contact callback: each contact goes to the nearest particle of the touched triangle.
void zSoftBodySurfaceContactCallback(ZSimulation* simulation, ZBody* surface, ZBody* other, ZSimulationContact* first,
                                     std::int32_t setSize);
// Render vertices from the particles: flat or (smooth) averaged normals.
void zcSoftBodyPreRender(ZSimulationSystem* system);
// Draws the triangles in the pass its translucency selects (render flag 0x4 translucent, 0x1 otherwise).
void zSoftBodyRender(ZSimulationSystem* system, const ZMatrix* matrix, std::uint32_t renderFlags);
void zcSoftBodySetTexture(ZSimulationSystem* system, ZTexture* texture);
// Alpha below 127 makes the soft body translucent.
void zcSoftBodySetColour(ZSimulationSystem* system, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a);
void zcSoftBodySetSpringFactor(ZSimulationSystem* system, float value);
void zcSoftBodySetDampingFactor(ZSimulationSystem* system, float value);

// ---------------------------------------------------------------------------
// Rag doll (type 2): built by zcSystemCreate from a description of type 1; at least nine joints.

struct ZRagdollGetUpParams {
  float maxHeight;
  float maxTilt;  // radians from the vertical
  float maxLandingSpeed;
  float settleTime;
  const ZAnimSegment* animZDown;  // the actor's get-up animations: lying face down (root z axis down)
  const ZAnimSegment* animZUp;    // and otherwise
  std::int32_t blend;             // the animation's speed argument
};

struct ZRagdollSystem {
  ZSimulationSystem system;
  std::int32_t getUpState;  // 0 idle, 1 landed, 2 getting up
  float getUpTimer;
  std::int32_t getUpEnabled;
  const ZRagdollGetUpParams* getUpParams;
};

void zRagdollInit(ZSimulationSystem* system);
void zRagdollStep(ZSimulationSystem* system, float stepTime);
void zRagdollCheckGetUp(ZSimulationSystem* system, float stepTime);
void zcRagdollSetGetUp(ZSimulationSystem* system, const ZRagdollGetUpParams* params);
void zRagdollLandingCallback(ZSimulation* simulation, ZBody* body, ZBody* other, ZSimulationContact* first,
                             std::int32_t setSize);
// The get-up action: the actor takes the bodies over and plays its get-up animation.
void zRagdollGetUp(void* ignored, ZBody* root);
// End callback of the get-up animation channel (the user value is the system).
int zRagdollGetUpEnd(int reason, ZActorInstance* instance, ZNodeInstance* node, const ZAnimSegment* segment,
                     void* system);
// Poses the actor node of the joint's second body at the two bodies' relative rotation.
void zRagdollSetNodeRotation(ZJoint* joint, ZActorInstance* actor);

// ---------------------------------------------------------------------------
// Particle system (type 5): a pool of point particles emitted from an emitter body.
// (ZSim* names: the display module's sprite particles own ZParticle and ZParticleSystem.)

struct ZSimParticle {
  ZVector force;
  ZVector acceleration;
  ZVector velocity;
  ZVector displacement;
  ZVector oldPosition;
  ZVector position;
  std::uint32_t particleFlags;  // 0x1 resting
};

struct ZParticleEmitterParams {
  float mass;
  float life;
  ZVector velocity;
  float spread[3];
};

struct ZSimParticleSystem;
typedef std::int32_t (*ZParticleBounceCallback)(ZSimParticleSystem* system, ZSimParticle* particle, float mass,
                                                std::int32_t material, ZBody* other, const ZContact* contact);

struct ZSimParticleSystem {
  ZSimulationSystem system;
  std::int32_t value;
  void* emitter;  // the caller's emitter object; null: emitterParams
  std::int32_t capacity;
  std::int32_t liveCount;
  float time;
  float emitInterval;
  float lastEmitTime;
  ZParticleEmitterParams emitterParams;
  ZSimParticle* particles;
  float* lives;  // 0: free
  ZShapeTriangle* triangleBuffer;  // 32 triangles of a mesh near the emitter body
  ZVector* triangleBoxes;          // their bounding boxes (minimum, maximum)
  ZParticleBounceCallback bounceCallback;
  float skin;
  float restitution;  // 0: from the material pair
};

ZSimulationSystem* zcParticleSystemCreate(ZSimParticleSystem* record, void* emitter,
                                          const ZParticleEmitterParams* emitterParams, std::int32_t capacity,
                                          float emitInterval, std::int32_t material, std::int32_t kind,
                                          const void* shapeData, std::int32_t value, void* user);
void zParticleSystemStep(ZSimulationSystem* system, float stepTime);
void zParticleSystemUpdate(ZSimulationSystem* system, float stepTime);
void zParticleBounce(ZSimParticleSystem* system, ZSimParticle* particle, float mass, std::int32_t material, ZBody* other,
                     const ZContact* contact);

// ---------------------------------------------------------------------------
// Text dumps to the engine log, and the debug selection the debug drawing reads.

struct ZSimulationDebugState {
  ZBody* selectedBody;
  ZJoint* selectedJoint;
  ZController* selectedController;
  ZSimulationSystem* selectedSystem;
  void* selectedBody2D;
  std::uint32_t selectionFlags;
  std::int32_t collisionReport;
};
extern ZSimulationDebugState zSimulationDebug;

void zcSimulationPrint(const ZSimulation* simulation);
void zcSystemPrint(const ZSimulationSystem* system);
std::int32_t zcSystemPrintBodyList(const ZSimulationSystem* system);
std::int32_t zcSystemPrintJointList(const ZSimulationSystem* system);
// Basic systems and rag dolls: the body tree with the joints (then the body and
// joint lists), and the tree with the joints' anchor offsets.
std::int32_t zcSystemPrintJointInfo(const ZSimulationSystem* system);
void zcSystemPrintJointOffsets(const ZSimulationSystem* system);
void zcBodyPrint(const ZBody* body);
void zcJointPrint(const ZJoint* joint);
void zcControllerPrint(const ZController* controller);
void zcCollisionNodePrint(const ZCollisionNode* node);

// ---------------------------------------------------------------------------
// Tessellated sphere and capsule meshes (the data of Sphere and Capsule render geometries).

struct ZLitVertex {
  float x, y, z;
  float nx, ny, nz;
  std::uint32_t colour;
  float u, v;
};
static_assert(sizeof(ZLitVertex) == 36);

// One heap block: the header, then the vertices (freed with zkHeapFree).
struct ZTessellatedMesh {
  std::int32_t kind;  // 3
  std::int32_t vertexCount;
  std::int32_t primitive;  // 0 points, 6 quads
  ZLitVertex* vertices;
};
// The chequer colour of flag 2 (white at start; packed 0xAARRGGBB).
extern std::uint32_t zTessellationAlternateColour;

// Flags: 1 points, 2 chequered quads, 0x10 upper half only, 0x20 from the middle ring.
ZTessellatedMesh* zTessellateSphere(float x, float y, float z, float radius, std::int32_t segments,
                                    std::uint32_t colour, std::uint32_t flags);
// matrix (or null) transforms every vertex (oriented capsules).
ZTessellatedMesh* zTessellateCapsule(float x, float y, float z, float radius, float length, std::int32_t segments,
                                     std::uint32_t colour, std::uint32_t flags, const ZMatrix* matrix);

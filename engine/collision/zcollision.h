// Zarnel collision module. The shape records and the collision-mesh image it
// shares with the kernel's geometric queries live in engine/kernel/zshapes.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmaths.h"
#include "engine/kernel/zresource.h"
#include "engine/kernel/zshapes.h"

// ===========================================================================
// Collision meshes: the "CMES" resource, instances, placement and the queries
// that other modules call on meshes.
//
// The descriptor's run-time fields (flags, box maximum, links, placement and
// matrices) are reached through zCollisionMeshField at their byte offsets.
// Links that the image stores as offsets stay 32-bit offsets from the
// descriptor that holds them; pointers that exist only at run time (the
// attached model or node, an instance's source mesh) live in the descriptor's
// bytes 404-415, which images never use: the loader clears them.

struct ZActorInstance;
struct ZNodeInstance;
struct ZPackage;

enum : std::uint32_t {
  ZCOLLISIONMESH_POSITIONED = 0x1,           // non-zero position: the matrices are used
  ZCOLLISIONMESH_ORIENTED = 0x2,             // non-identity orientation: the matrices are used
  ZCOLLISIONMESH_CONVEX = 0x4,               // the vertex set is convex (mesh against mesh)
  ZCOLLISIONMESH_SINGULAR = 0x20000000u,     // its placement cannot be inverted: the mesh meets nothing
  ZCOLLISIONMESH_DELETED = 0x40000000u,      // an instance in caller memory that was deleted
  ZCOLLISIONMESH_CALLERMEMORY = 0x80000000u, // an instance made in memory given by the caller
};

// Byte offsets of the descriptor's fields beyond those named in ZCollisionMesh.
enum : std::uint32_t {
  ZCMESH_FLAGS = 44,
  ZCMESH_BOXMIN = 64,
  ZCMESH_BOXMAX = 80,
  ZCMESH_MODELREF = 92,  // heap reference of the attached model or node (0: none)
  ZCMESH_NORMALS = 100,
  ZCMESH_NEXT = 112,
  ZCMESH_SECONDLINK = 116,
  ZCMESH_PARENT = 120,
  ZCMESH_CHILD = 124,
  ZCMESH_VERTEXCOUNT = 128,
  ZCMESH_TRIANGLECOUNT = 136,
  ZCMESH_USECOUNT = 140,
  ZCMESH_POSITION = 144,
  ZCMESH_ORIENTATION = 160,
  ZCMESH_LINEARVELOCITY = 176,
  ZCMESH_ANGULARVELOCITY = 192,
  ZCMESH_PREVMATRIX = 208,
  ZCMESH_MATRIX = 272,
  ZCMESH_INVMATRIX = 336,
  ZCMESH_INSTANCEMARK = 404,  // ZCMESH_INSTANCE_TAG on an instance, never in a loaded image
  ZCMESH_MODELPTR = 408,      // native pointer of the attached model or node
};
inline constexpr std::uint32_t ZCMESH_INSTANCE_TAG = 0x534E495Au;  // "ZINS"

template <typename T>
inline T* zCollisionMeshField(ZCollisionMesh* mesh, std::uint32_t offset) {
  return reinterpret_cast<T*>(reinterpret_cast<std::uint8_t*>(mesh) + offset);
}
template <typename T>
inline const T* zCollisionMeshField(const ZCollisionMesh* mesh, std::uint32_t offset) {
  return reinterpret_cast<const T*>(reinterpret_cast<const std::uint8_t*>(mesh) + offset);
}

// An instance: a copy of a descriptor that shares every array of its source.
struct ZCollisionMeshInstance {
  ZCollisionMesh mesh;
  ZCollisionMesh* source;
};
static_assert(offsetof(ZCollisionMeshInstance, source) == (484 + alignof(void*) - 1) / alignof(void*) * alignof(void*));

// Resource handlers of type 7, registered with the resource table by
// zcRegisterResourceHandlers (the collision module does so at start-up).
// Load: the checked mesh, or null when the file is missing or damaged.
ZResource* zLoadCollisionMesh(ZPackage* package, std::uint32_t nameCRC);
// Free: frees the block unless it lies in a resident package.
void zFreeCollisionMesh(ZResource* resource);
// Simulation data ("SIMD", type 15): the checked block, or null.
ZResource* zSimulationDataLoad(ZPackage* package, std::uint32_t nameCRC);
// What building a system from the image relies on (every table, index, count
// and number it follows), checked against the image's size: null when sound,
// else what is wrong. The load handler runs it; so does a sized creation.
const char* zSimulationDataCheckImage(const void* data, std::uint32_t size);
// Joint types a description may name (0 up to this, exclusive).
inline constexpr std::int32_t ZSIMDATA_JOINTTYPES = 23;
void zSimulationDataFree(ZResource* resource);
// Binds the handlers above in the resource-type table; safe to call again.
void zcRegisterResourceHandlers();

// How the hierarchy code reads a model: the actor module's instances and node
// trees unless a test stands in its own records.
struct ZCollisionModelAccess {
  const ZMatrix* (*instanceMatrix)(const ZActorInstance* instance);  // the whole model's world matrix
  ZNodeInstance* (*firstNode)(const ZActorInstance* instance);       // root of the node-instance tree
  const ZMatrix* (*nodeMatrix)(const ZNodeInstance* node);           // node relative to the model instance
  ZNodeInstance* (*nextSibling)(const ZNodeInstance* node);
  ZNodeInstance* (*firstChild)(const ZNodeInstance* node);
};
// Sets the model access (copied); null returns to the actor module's.
void zcSetCollisionModelAccess(const ZCollisionModelAccess* access);

// Instances. memory: at least sizeof(ZCollisionMeshInstance) bytes, or null
// for a heap instance; position and orientation may be null. Never null with
// memory given; null when the heap is exhausted.
ZCollisionMesh* zcCollisionMeshInstanceCreate(void* memory, ZCollisionMesh* source, const ZVector* position,
                                              const ZQuaternion* orientation);
// Drops the instance's count on its source; frees a heap instance, marks one in caller memory deleted.
void zcCollisionMeshInstanceDelete(ZCollisionMesh* instance);

// Placement (layouts 0 and 1 also refresh the matrices and flags; layout 2 only stores).
void zcCollisionMeshSetPosition(ZCollisionMesh* mesh, const ZVector* position);
void zcCollisionMeshSetOrientation(ZCollisionMesh* mesh, const ZQuaternion* orientation);
void zcCollisionMeshSetPlacement(ZCollisionMesh* mesh, const ZVector* position, const ZQuaternion* orientation);
// World position and orientation; a sub-mesh's come from its model node.
void zcCollisionMeshGetPosition(const ZCollisionMesh* mesh, ZVector* out);
void zcCollisionMeshGetOrientation(const ZCollisionMesh* mesh, ZQuaternion* out);

// Models (layout 2): attaches the model instance (null detaches) and returns mesh.
ZCollisionMesh* zcCollisionMeshAttachModel(ZCollisionMesh* mesh, ZActorInstance* model);
// Copies each sub-mesh's current node matrix into its previous matrix.
void zcCollisionMeshCopyNodeMatrices(ZCollisionMesh* mesh);
// A hierarchy mesh with a model: updates the model instance (with its node
// matrices) and puts every sub-mesh where its node stands, previous and
// current matrix alike. Other meshes are left alone.
void zcCollisionMeshPlaceFromModel(ZCollisionMesh* mesh);
// The size of a hierarchy mesh's box: its model instance's box when it has a
// model, else its own box.
void zcCollisionMeshHierarchySize(const ZCollisionMesh* mesh, ZVector* size);
// Takes the new node matrices and derives the sub-meshes' velocities over timeStep;
// subMesh null updates them all.
void zcCollisionMeshUpdateFromModel(ZCollisionMesh* mesh, float timeStep, ZCollisionMesh* subMesh);
// Hierarchy walk callback: (walk matrix, sub-mesh, node or null, user data) -> non-zero stops.
using ZCollisionSubMeshCallback = int (*)(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance* node,
                                          void* user);
// The per-sub-mesh step of zcCollisionMeshCopyNodeMatrices, usable as a walk callback.
int zCollisionMeshCopyNodeMatrix(const ZMatrix* matrix, ZCollisionMesh* subMesh, ZNodeInstance* node, void* user);
// Walks every sub-mesh of a hierarchy mesh with the model (null: identity matrices).
void zcCollisionMeshForEachSubMesh(ZCollisionMesh* mesh, ZActorInstance* model, ZCollisionSubMeshCallback callback,
                                   void* user);

// Queries other modules make. A triangle record is four ZVectors: three
// corners and the face normal (w = 1).
// Triangles whose boxes overlap box[0]..box[1]; indices and boxes (two
// ZVectors each) may be null. Returns the number written (at most capacity).
int zcCollisionMeshTrianglesWithinAABox(const ZCollisionMesh* mesh, const ZVector box[2], ZVector* triangles,
                                        int capacity, std::int32_t* indices, ZVector* boxes);
// One triangle by index: 0 when the index is out of range; any output may be
// null; world == 1 gives a placed mesh's triangle in world space.
int zcCollisionMeshGetTriangle(const ZCollisionMesh* mesh, std::uint32_t index, ZVector* triangle,
                               std::int32_t* material, std::uint32_t* edgeFlags, int world);

// ===========================================================================
// Collision core: geometry kinds, contacts, dispatch, geometry, triangle
// lists, bodies, body dynamics and collision spaces.
// ===========================================================================

struct ZContact;
struct ZCollisionGeometry;
struct ZBody;
struct ZCollisionNode;
struct ZCollisionSpace;
struct ZRenderGeometry;
struct ZActorLink;
struct ZActorInstance;
struct ZSimulation;
struct ZSimulationContact;
struct ZSimulationCollision;
struct ZSimulationSystem;
struct ZController;

// ---------------------------------------------------------------------------
// 32-bit references. Records whose sizes are fixed (geometry, contact, body)
// keep their address fields 32 bits wide: engine-heap memory is referred to by
// its distance from the heap's start, anything else (static records, code,
// caller memory outside the heap) by a handle into a small table that the
// module keeps for the life of the program. 0 is null.

std::uint32_t zcRef(const void* address);
// The address of a handle (bit 31 set) from the module's table; null for one never given out.
void* zcExternalFromRef(std::uint32_t ref);
// Inline: the step turns a body's references into its geometries many times a contact.
inline void* zcFromRef(std::uint32_t ref) {
  return (ref & 0x80000000u) ? zcExternalFromRef(ref) : zkHeapFromRef(ref);
}
template <typename T>
inline T* zcPtr(std::uint32_t ref) {
  return static_cast<T*>(zcFromRef(ref));
}
template <typename F>
inline std::uint32_t zcFunctionRef(F function) {
  return zcRef(reinterpret_cast<const void*>(function));
}
template <typename F>
inline F zcFunction(std::uint32_t ref) {
  return reinterpret_cast<F>(zcFromRef(ref));
}

// ---------------------------------------------------------------------------
// Geometry kinds (EZBodyType) and collision classes

enum EZBodyType : std::int32_t {
  ZBODYTYPE_POINT = 0,
  ZBODYTYPE_LINE = 1,
  ZBODYTYPE_TRIANGLE = 2,
  ZBODYTYPE_PLANE = 3,
  ZBODYTYPE_MESH = 4,
  ZBODYTYPE_AACYLINDER = 5,
  ZBODYTYPE_AACYLINDER_SHELL = 6,
  ZBODYTYPE_CYLINDER = 7,
  ZBODYTYPE_CYLINDER_SHELL = 8,
  ZBODYTYPE_AABOX = 9,
  ZBODYTYPE_AABOX_SHELL = 10,
  ZBODYTYPE_BOX = 11,
  ZBODYTYPE_BOX_SHELL = 12,
  ZBODYTYPE_SPHERE = 13,
  ZBODYTYPE_SPHERE_SHELL = 14,
  ZBODYTYPE_AACAPSULE = 15,
  ZBODYTYPE_AACAPSULE_SHELL = 16,
  ZBODYTYPE_CAPSULE = 17,
  ZBODYTYPE_CAPSULE_SHELL = 18,
  ZBODYTYPE_COMBINED = 19,
  ZBODYTYPE_TRILIST = 20,
  ZBODYTYPE_AACONE = 21,
  ZBODYTYPE_AACONE_SHELL = 22,
  ZBODYTYPE_CONE = 23,
  ZBODYTYPE_CONE_SHELL = 24,
  ZBODYTYPE_USER = 25,
  ZBODYTYPE_NOCOLLISION = 26,
  ZBODYTYPE_ALWAYSCOLLIDE = 27,
  ZBODYTYPE_COUNT = 28,
};

enum : std::int32_t {
  ZCOLCLASS_POINT = 0,
  ZCOLCLASS_LINE = 1,
  ZCOLCLASS_TRIANGLE = 2,
  ZCOLCLASS_PLANE = 3,
  ZCOLCLASS_MESH = 4,
  ZCOLCLASS_AACYLINDER = 5,
  ZCOLCLASS_CYLINDER = 6,
  ZCOLCLASS_AABOX = 7,
  ZCOLCLASS_BOX = 8,
  ZCOLCLASS_SPHERE = 9,
  ZCOLCLASS_AACAPSULE = 10,
  ZCOLCLASS_CAPSULE = 11,
  ZCOLCLASS_COMBINED = 12,
  ZCOLCLASS_TRILIST = 13,
  ZCOLCLASS_AACONE = 14,
  ZCOLCLASS_CONE = 15,
  ZCOLCLASS_USER = 16,
  ZCOLCLASS_NOCOLLISION = 17,
  ZCOLCLASS_ALWAYSCOLLIDE = 18,
  ZCOLCLASS_COUNT = 19,
  ZCOLCLASS_STRIDE = 32,  // pair-matrix rows are 32 slots wide
};

// Class of a kind 0-27 (callers check the range); display name of a kind, or null outside 0-27.
std::int32_t zcGeometryClass(std::int32_t kind);
const char* zcGeometryKindName(std::int32_t kind);

// ---------------------------------------------------------------------------
// Remaining shape records (positions carry w = 1). Upright shapes stand on
// their base and extend along +y; oriented ones are turned about the base.

struct ZShapePoint {
  ZVector position;
};

struct ZShapeTriangle {
  ZVector vertex[3];
  ZVector normal;  // face normal, w = 1
};
static_assert(sizeof(ZShapeTriangle) == 64);

struct ZShapeAACylinder {
  ZVector base;
  float radius;
  float height;
};
struct ZShapeCylinder {
  ZVector base;
  ZQuaternion orientation;
  float radius;
  float height;
};
using ZShapeAACapsule = ZShapeAACylinder;  // height between the cap centres
using ZShapeCapsule = ZShapeCylinder;
using ZShapeAACone = ZShapeAACylinder;     // apex at base.y + height
using ZShapeCone = ZShapeCylinder;
static_assert(sizeof(ZShapeAACylinder) == 24);
static_assert(sizeof(ZShapeCylinder) == 40);

// One entry of a Combined geometry's shape data: where its sub-geometry's
// centre of mass sits relative to the Combined centre of mass, and its turn.
struct ZCombinedEntry {
  ZVector position;
  ZQuaternion orientation;
};

// Caller-built triangles colliding as one geometry (kind 20).
struct ZTriangleList {
  std::int32_t count;
  float radius;               // bounding radius about centre; 0 = not computed yet
  ZShapeTriangle* triangles;  // count records in the list's own space
  ZVector* boxes;             // null, or count (minimum, maximum) pairs
  ZVector centre;
  std::int32_t edgeFlags;     // top byte replaces the request flags' when the list is B
};

// User geometry: the callbacks of a shape the engine does not know.
struct ZShapeUser {
  void* user;
  void (*inertia)(void* user, float mass, ZMatrix* inertia);
  std::int32_t (*radius)(void* user, ZVector* centreOfMass, ZVector* centreOfGeometry, float* radius);
  std::int32_t (*collide)(ZBody* a, ZBody* b, const ZVector* motionA, const ZVector* motionB,
                          const ZVector* reference, std::int32_t flags, ZContact* contacts, std::int32_t capacity);
  std::int32_t (*worldBox)(ZBody* body, ZVector* box);
  // Debug drawing (null: nothing): the shape at a body's placement in the colour given.
  void (*draw)(ZCollisionGeometry* geometry, const ZVector* position, const ZQuaternion* orientation,
               std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a);
};

// ---------------------------------------------------------------------------
// Contacts and request flags

enum : std::uint32_t {
  ZCOLLIDE_TIME = 0x1,
  ZCOLLIDE_POINT = 0x2,
  ZCOLLIDE_NORMAL = 0x4,
  ZCOLLIDE_SECONDPOINT = 0x8,
  ZCOLLIDE_DEPTH = 0x10,
  ZCOLLIDE_MATERIAL = 0x40,
  ZCOLLIDE_SOLIDB = 0x100,
  ZCOLLIDE_INSIDE = 0x200,
  ZCOLLIDE_RAWNORMAL = 0x400,
  ZCOLLIDE_OVERLAPONLY = 0x800,
  ZCOLLIDE_CROSSINGS = 0x1000,
  ZCOLLIDE_INPLANE = 0x2000,
  ZCOLLIDE_SIDEONLY = 0x4000,
  ZCOLLIDE_PROBEFROMABOVE = 0x8000,
  ZCOLLIDE_PROBEBELOW = 0x10000,
  ZCOLLIDE_EDGE0 = 0x10000000,
  ZCOLLIDE_EDGE1 = 0x20000000,
  ZCOLLIDE_EDGE2 = 0x40000000,
  ZCOLLIDE_ONESIDED = 0x80000000,
};

// One contact; a field is written only when its request flag is set.
struct ZContact {
  float time;                 // fraction of A's motion, 0..1
  std::int32_t startOverlap;  // 1: a swept pair already overlapped at the start
  ZVector point;
  ZVector normal;             // unit, from B towards A
  ZVector secondPoint;        // A's reference point at the contact's time
  float depth;                // positive while overlapping
  std::uint32_t meshA;        // reference of A's mesh (zcContactMeshA), 0 unless A is a mesh
  std::int32_t triangleA;
  std::int32_t materialA;
  std::uint32_t meshB;
  std::int32_t triangleB;
  std::int32_t materialB;
  std::uint8_t reserved84[28];
};
static_assert(sizeof(ZContact) == 112);
static_assert(offsetof(ZContact, point) == 8);
static_assert(offsetof(ZContact, depth) == 56);
static_assert(offsetof(ZContact, meshB) == 72);

inline ZCollisionMesh* zcContactMeshA(const ZContact* c) { return zcPtr<ZCollisionMesh>(c->meshA); }
inline ZCollisionMesh* zcContactMeshB(const ZContact* c) { return zcPtr<ZCollisionMesh>(c->meshB); }

// Every pair routine: (shape data of A, of B, A's motion relative to B or null,
// B's motion or null, reference point or null, request flags, contacts,
// capacity) -> number of contacts written (0..capacity).
typedef std::int32_t (*ZPairRoutine)(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                                     const ZVector* reference, std::uint32_t flags, ZContact* contacts,
                                     std::int32_t capacity);
// The contact record, flags and routine type above are the module's one
// declaration of them; internal headers test this mark instead of repeating them.
#define ZCOLLISION_CONTACT_DECLARED 1
using ZCollideRoutine = ZPairRoutine;
// Axis-aligned box (box[0] minimum, box[1] maximum) of a shape, swept by motionA when given.
typedef void (*ZSweptBoundsRoutine)(const void* shape, ZVector* box, const ZVector* motionA, const ZVector* motionB,
                                    const ZVector* reference);
// Axis-aligned box of a world-space shape.
typedef void (*ZWorldBoxRoutine)(const void* shape, ZVector* box);

// ---------------------------------------------------------------------------
// Dispatch (main thread; the pair routines are not re-entrant)

// Tests two geometries of the given kinds; returns the number of contacts
// written to contacts (at most capacity). Unknown kinds and pairs without a
// routine log and give 0.
std::int32_t zcCollide(std::int32_t kindA, const void* a, std::int32_t kindB, const void* b, const ZVector* motionA,
                       const ZVector* motionB, const ZVector* reference, std::uint32_t flags, ZContact* contacts,
                       std::int32_t capacity);
// The routine of the cell (class A, class B), or null for an empty cell.
ZPairRoutine zcPairRoutine(std::int32_t classA, std::int32_t classB);
// Per-class tables (null where the class has no such routine).
ZPairRoutine zcPrimitiveTriangleRoutine(std::int32_t colClass);
ZPairRoutine zcTrianglePrimitiveRoutine(std::int32_t colClass);
ZSweptBoundsRoutine zcSweptBoundsRoutine(std::int32_t colClass);
ZWorldBoxRoutine zcWorldBoxRoutine(std::int32_t colClass);

// The NoCollision cells: always 0.
std::int32_t zcCollideNoCollision(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                                  const ZVector* reference, std::uint32_t flags, ZContact* contacts,
                                  std::int32_t capacity);
// The AlwaysCollide cells: one fixed contact (capacity must be at least 1).
std::int32_t zcCollideAlwaysCollide(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,
                                    const ZVector* reference, std::uint32_t flags, ZContact* contacts,
                                    std::int32_t capacity);

// ---------------------------------------------------------------------------
// Contact and geometry utilities

// Averages count contacts into out (out may be contacts); count when below 2, else 1.
std::int32_t zContactsMerge(ZContact* out, ZContact* contacts, std::int32_t count, std::uint32_t flags);
// Selection sort by depth, deepest first when descending is nonzero.
void zContactsSortByDepth(ZContact* contacts, std::int32_t count, std::int32_t descending);
// Moves count contacts from first by matrix: points as points, normals as directions.
void zContactsTransform(const ZMatrix* matrix, std::uint32_t flags, ZContact* contacts, std::int32_t first,
                        std::int32_t count);
// Reflected relative velocity vA - vB about normal; returns out.
ZVector* zReflectVelocity(ZVector* out, const ZVector* velocityA, const ZVector* velocityB, const ZVector* normal,
                          float restitution);
void zReflectVelocityInPlace(ZVector* velocity, const ZVector* normal, float restitution);
// Impulse magnitude of a contact; an inverse inertia may be null (that side does not turn).
float zCollisionImpulse(const ZVector* relativeVelocity, const ZVector* normal, float restitution,
                        float inverseMassSum, float extra, const ZVector* armA, const ZVector* armB,
                        const ZMatrix* inverseInertiaA, const ZMatrix* inverseInertiaB);
// out = R (point - centre) + centre.
void zPointRotateAboutCentre(ZVector* out, const ZVector* point, const ZVector* centre, const ZQuaternion* q);
void zPointRotateAboutCentreByMatrix(ZVector* out, const ZVector* point, const ZVector* centre, const ZMatrix* m);
// Where start-end crosses the plane; 0 when both ends lie on one side.
std::int32_t zSegmentPlaneIntersect(ZVector* out, const ZShapePlane* plane, const ZVector* start, const ZVector* end);
// Axis of an oriented Cylinder, Capsule or Cone (base to base + R (0, height, 0)); inset by t radii.
void zAxisLine(ZShapeLine* out, const ZShapeCylinder* shape);
void zAxisSegmentInset(ZShapeLine* out, const ZShapeCylinder* shape, float t);

// The box helpers' query: the surrounding pair routine's arguments.
struct ZBoxFaceQuery {
  const ZVector* motionA;
  const ZVector* motionB;
  const ZVector* reference;
  std::uint32_t flags;
  ZContact* contacts;
  std::int32_t capacity;
  const void* other;
  std::int32_t count;  // running contact count, updated in place
  ZVector otherBox[2];
};
// Collide the other shape with the six faces / twelve edges of box; 1 when the array filled.
std::int32_t zCollideWithAABoxFaces(const ZVector* box, ZPairRoutine planeRoutine, ZBoxFaceQuery* query);
std::int32_t zCollideWithAABoxEdges(const ZVector* box, ZPairRoutine segmentRoutine, ZBoxFaceQuery* query);
std::int32_t zCollideWithAABoxFacesAndEdges(const ZVector* box, ZPairRoutine segmentRoutine,
                                            ZPairRoutine planeRoutine, ZBoxFaceQuery* query);

// ---------------------------------------------------------------------------
// Collision geometry

enum : std::uint32_t {
  ZCOLGEOMFLAG_DELETEDATAWITHGEOM = 0x1,
  ZCOLGEOMFLAG_DELETEATTACHEDGEOMS = 0x2,
  ZCOLGEOMFLAG_MAKECOPYOFDATA = 0x4,
  ZCOLGEOMFLAG_MOICONSTANT = 0x8,
  ZCOLGEOMFLAG_MOIVECTOR = 0x10,
  ZCOLGEOMFLAG_DELETED = 0x40000000,
  ZCOLGEOMFLAG_USERALLOCATED = 0x80000000,
};

inline constexpr float ZCOL_UNBOUNDED = 1e20f;

struct ZCollisionGeometry {
  std::int32_t kind;
  std::uint32_t data;  // reference of the shape data (zcGeometryData)
  std::int32_t material;
  float radius;
  ZVector centreOfGeometry;
  ZVector centreOfMass;
  ZVector centreOfRotation;
  ZMatrix inertia;
  ZMatrix inverseInertia;
  float mass;
  float inverseMass;
  std::uint32_t prev;  // ring links (references); a Combined geometry's next is its ring head
  std::uint32_t next;
  float volume;
  std::uint32_t flags;
  std::int32_t useCount;
  std::uint8_t reserved220[4];
};
static_assert(sizeof(ZCollisionGeometry) == 224);
static_assert(offsetof(ZCollisionGeometry, centreOfGeometry) == 16);
static_assert(offsetof(ZCollisionGeometry, inertia) == 64);
static_assert(offsetof(ZCollisionGeometry, mass) == 192);
static_assert(offsetof(ZCollisionGeometry, useCount) == 216);

inline void* zcGeometryData(const ZCollisionGeometry* g) { return zcFromRef(g->data); }

// Creates a geometry of kind from shape (record null: allocated). The shape is
// recentred on its centre of mass; with MAKECOPYOFDATA a copy is taken. Null
// for Combined/User copies, unsupported kinds and an exhausted heap.
ZCollisionGeometry* zcCollisionGeometryCreate(ZCollisionGeometry* record, std::int32_t kind, void* shape, float mass,
                                              std::int32_t material, std::uint32_t flags);
// Recompute the bounding radius and the volume by kind.
void zCollisionGeometryUpdateRadius(ZCollisionGeometry* g);
void zCollisionGeometryUpdateVolume(ZCollisionGeometry* g);
// Attaches sub to the Combined geometry first (null: a new one; any other kind
// is wrapped first) at position (null: sub's centre of mass) turned by
// orientation (null: identity). Returns the Combined geometry.
ZCollisionGeometry* zcCollisionGeometryAttach(ZCollisionGeometry* first, ZCollisionGeometry* sub,
                                              const ZVector* position, const ZQuaternion* orientation);
// Takes sub out of combined; mass and inertia stay as they were.
void zcCollisionGeometryDetach(ZCollisionGeometry* combined, ZCollisionGeometry* sub);
// Frees (or, caller-owned, marks DELETED) a geometry; the use count is not consulted.
void zcCollisionGeometryDelete(ZCollisionGeometry* g);
// Binds a Mesh geometry's hierarchy mesh to a model instance (null unbinds):
// the mesh returns to the origin, follows the instance's nodes and takes the
// inertia of a solid sphere as wide as the instance's box.
void zcCollisionGeometryAttachModel(ZCollisionGeometry* g, ZActorInstance* instance);
// Stores the tensor and its inverse (zero when singular) and sets the MOI flags; the getters restore a packed diagonal.
void zcCollisionGeometrySetInertiaTensor(ZCollisionGeometry* g, const ZMatrix* tensor);
void zcCollisionGeometryGetInertiaTensor(const ZCollisionGeometry* g, ZMatrix* out);
void zcCollisionGeometryGetInverseInertiaTensor(const ZCollisionGeometry* g, ZMatrix* out);
// Moves the body's centre of mass by offset (creation frame) without moving the shape.
// mass -1 keeps the mass; tensor null moves the old tensor.
void zcBodySetCentreOfMass(ZBody* body, const ZVector* offset, float mass, const ZMatrix* tensor);
// The most spheres a capsule is replaced with.
inline constexpr std::int32_t ZCAPSULE_MAXSPHERES = 64;
// The spheres a capsule of that radius and height becomes when the count is
// chosen from its size: trunc((2r + h) / 2r) + 1; 0 when that is no number,
// below 1 or above ZCAPSULE_MAXSPHERES.
std::int32_t zCapsuleSphereCount(float radius, float height);
// Combined geometry of spheres along a capsule (count 0: chosen from its size);
// null for other kinds and for more than ZCAPSULE_MAXSPHERES spheres (logged).
ZCollisionGeometry* zCollisionGeometryReplaceCapsuleWithSpheres(ZCollisionGeometry* g, std::int32_t count,
                                                                std::int32_t deleteOld);
void zcBodyReplaceCapsuleWithSpheres(ZBody* body, std::int32_t count);
// Mass properties of a mesh by sampling a (divisions + 1)^3 grid over its box:
// inside by a downward probe (convex 0) or behind every face (convex nonzero).
void zCollisionMeshSampleCentreOfMass(const ZCollisionMesh* mesh, ZVector* centre, std::int32_t divisions,
                                      std::int32_t convex);
void zCollisionMeshSampleInertia(ZMatrix* tensor, const ZCollisionMesh* mesh, const ZVector* centre, float mass,
                                 std::int32_t divisions, std::int32_t convex);
// Swept bounds of the Plane class: everything, capped at the distance for a level plane.
void zcPlaneBounds(const void* plane, ZVector* box, const ZVector* motionA, const ZVector* motionB,
                   const ZVector* reference);

// The engine's zero matrix.
extern const ZMatrix zZeroMatrix;

// ---------------------------------------------------------------------------
// Triangle lists

std::int32_t zcCollidePrimTriList(std::int32_t kindA, const void* a, const ZTriangleList* list,
                                  const ZVector* motionA, const ZVector* motionB, const ZVector* reference,
                                  std::uint32_t flags, ZContact* contacts, std::int32_t capacity);
std::int32_t zcCollideTriListPrim(std::int32_t kindB, const ZTriangleList* list, const void* b,
                                  const ZVector* motionA, const ZVector* motionB, const ZVector* reference,
                                  std::uint32_t flags, ZContact* contacts, std::int32_t capacity);
// Recomputes the list's centre (mean of every vertex) and radius; an empty list gets the origin and 0.
void zTriListUpdateBoundingSphere(ZTriangleList* list);
// Swept bounds of the TriList class.
void zcTriListBounds(const void* list, ZVector* box, const ZVector* motionA, const ZVector* motionB,
                     const ZVector* reference);

// ---------------------------------------------------------------------------
// Collision spaces (the simulation's broad phase; plain in-memory records)

enum : std::uint32_t {
  ZCOLNODE_MOVING = 0x1,
  ZCOLNODE_MOVINGCOLLISION = 0x2,
  ZCOLNODE_NOCHILDCOLLISION = 0x4,
  ZCOLNODE_ALWAYSCOLLIDE = 0x8,
  ZCOLNODE_NOCALLBACK = 0x10,
  ZCOLNODE_MOVINGCOLLISIONTEST = 0x20,
  ZCOLNODE_REFIT = 0x40,
};

enum : std::int32_t { ZCOLSPACE_FLAT = 0, ZCOLSPACE_TREE = 1 };
enum : std::uint32_t { ZCOLSPACE_ROOT = 0x1, ZCOLSPACE_NOSWEEP = 0x2 };

struct ZCollisionNode {
  ZCollisionNode* prev;
  ZCollisionNode* next;
  ZCollisionNode* children;  // head record of the child ring, or null
  ZCollisionNode* parent;
  ZCollisionSpace* space;
  ZBody* owner;
  ZVector* box;              // (minimum, maximum); a Plane body's plane record instead
  std::uint32_t flags;
  ZVector centre;
  ZVector motion;
  ZVector end;
  float radius;              // ZCOL_UNBOUNDED: a plane
  float motionLength;
};

struct ZCollisionSpace {
  std::int32_t type;
  std::uint32_t options;
  ZCollisionNode* ring;
  std::int32_t userValue;
  ZCollisionNode* root;
  ZCollisionNode head;
};

// A segment: start, unit direction with the length in w, reciprocal direction.
struct ZCollisionSegment {
  ZVector start;
  ZVector direction;
  ZVector reciprocal;
};

typedef void (*ZCollisionNodeCallback)(ZCollisionSpace* space, ZCollisionNode* node, void* user);
typedef std::int32_t (*ZCollisionPairCallback)(ZCollisionSpace* space, ZCollisionNode* a, ZCollisionNode* b,
                                               void* user);
typedef std::int32_t (*ZCollisionSegmentCallback)(ZCollisionSpace* space, ZCollisionNode* node,
                                                  const ZCollisionSegment* segment, void* user);

// Creates a space (record null: allocated); option ZCOLSPACE_ROOT makes a root node. Null when the heap is out.
ZCollisionSpace* zcCollisionSpaceCreate(ZCollisionSpace* record, std::int32_t type, std::uint32_t options,
                                        std::int32_t userValue);
// Detaches every node and frees the space (and its root); for spaces this module allocated.
void zcCollisionSpaceDelete(ZCollisionSpace* space);
// Creates a node (record null: allocated); NOCALLBACK is added without an owner.
ZCollisionNode* zcCollisionNodeCreate(ZCollisionNode* record, std::uint32_t flags, ZBody* owner);
void zcCollisionNodeDelete(ZCollisionNode* node);  // frees an allocated node
void zcCollisionNodeSetBounds(ZCollisionNode* node, float radius, ZVector* box);
// Motion length -1: |motion|.
void zcCollisionNodeSetMotion(ZCollisionNode* node, const ZVector* centre, const ZVector* motion, float motionLength);
void zcCollisionSpaceInsertNode(ZCollisionSpace* space, ZCollisionNode* node, ZCollisionNode* parent);
void zcCollisionSpaceRemoveNode(ZCollisionSpace* space, ZCollisionNode* node);
void zcCollisionSpaceMoveNode(ZCollisionNode* node, ZCollisionNode* parent);
// Visits the ring of start (not start itself) with descendants, children first; mask 0 visits all.
void zcCollisionSpaceWalk(ZCollisionSpace* space, ZCollisionNode* start, ZCollisionNodeCallback callback, void* user,
                          std::uint32_t mask);
void zcCollisionSpaceForEachNode(ZCollisionSpace* space, ZCollisionNodeCallback callback, void* user,
                                 std::uint32_t mask);
// Visit callback that takes a node out of its space's bookkeeping.
void zcCollisionSpaceDetachNode(ZCollisionSpace* space, ZCollisionNode* node, void* user);
void zcCollisionSpaceRefitNode(ZCollisionSpace* space, ZCollisionNode* node);
void zcCollisionSpaceRefit(ZCollisionSpace* space);  // nodes with ZCOLNODE_REFIT, children first
// Reports candidate pairs (flat: -1 from the callback stops; tree: nonzero accepts and opens subtrees).
void zcCollisionSpaceFindPairs(ZCollisionSpace* space, ZCollisionPairCallback callback, void* user);
// Nodes a segment may reach; the count of nonzero callbacks, or -1 when one returned -1 (tree).
std::int32_t zcCollisionSpaceQuerySegment(ZCollisionSpace* space, const ZCollisionSegment* segment,
                                          ZCollisionSegmentCallback callback, void* user);
// The overlap test of two nodes that pair finding uses.
std::int32_t zcCollisionNodesOverlap(ZCollisionSpace* space, ZCollisionNode* a, ZCollisionNode* b);

// ---------------------------------------------------------------------------
// Render geometry and actor link (in-memory records)

enum : std::int32_t {
  ZRENDERTYPE_COLLISION = 0,
  ZRENDERTYPE_ACTOR = 1,
  ZRENDERTYPE_SET = 2,
  ZRENDERTYPE_SPHERE = 3,
  ZRENDERTYPE_AACAPSULE = 4,
  ZRENDERTYPE_CAPSULE = 5,
  ZRENDERTYPE_USER = 6,
};
enum : std::uint32_t {
  ZRENDERGEOMFLAG_DELETEDATAWITHGEOM = 0x1,
  ZRENDERGEOMFLAG_DRAWATCENTEROFGEOMETRY = 0x2,
  ZRENDERGEOMFLAG_DRAWATCENTEROFMASS = 0x4,
  ZRENDERGEOMFLAG_DRAWATCENTEROFROTATION = 0x8,
  ZRENDERGEOMFLAG_DELETED = 0x40000000,
  ZRENDERGEOMFLAG_USERALLOCATED = 0x80000000,
};

struct ZRenderGeometry {
  std::int32_t type;
  void* data;
  void* extra;
  std::uint32_t flags;
  std::int32_t useCount;
};

enum : std::uint32_t {
  ZACTORLINK_ACTORROOT = 0x1,
  ZACTORLINK_ACTORDRIVEN = 0x2,
  ZACTORLINK_ACTORAPPLYSFORCES = 0x4,
  ZACTORLINK_ORIENTTORQUE = 0x8,
  ZACTORLINK_DRIVEACTOR = 0x10,
  ZACTORLINK_BLENDEDPHYSICSANIM = 0x20,
  ZACTORLINK_MOVEACTORORIGIN = 0x40,
  ZACTORLINK_IGNOREMOTIONY = 0x80,
  ZACTORLINK_NODEHASPOSKEYS = 0x10000000,
  ZACTORLINK_NODEHASORIENTKEYS = 0x20000000,
  ZACTORLINK_NODEHASKEY3 = 0x40000000,
};

struct ZActorLink {
  std::uint32_t flags;
  ZActorInstance* instance;
  void* node1;
  void* node2;
};

// ---------------------------------------------------------------------------
// Rigid bodies

enum ZBodyFlags : std::uint32_t {
  ZBODYFLAG_MOVING = 0x1,
  ZBODYFLAG_NOCOLLISION = 0x2,
  ZBODYFLAG_NOCOLLISIONRESPONSE = 0x4,
  ZBODYFLAG_NOSIMULATIONCOLLISIONRESPONSE = 0x8,
  ZBODYFLAG_NOCOLLISIONWITHJOINTEDBODIES = 0x10,
  ZBODYFLAG_NOCOLLISIONWITHSYSTEM = 0x20,
  ZBODYFLAG_NOCOLLISIONWITHSYSTEMTYPE = 0x40,
  ZBODYFLAG_NOCHILDCOLLISION = 0x80,
  ZBODYFLAG_NOGRAVITY = 0x100,
  ZBODYFLAG_NOAIRRESISTANCE = 0x200,
  ZBODYFLAG_NOANIMVELOCITIES = 0x400,
  ZBODYFLAG_NOROTATION = 0x800,
  ZBODYFLAG_UPDATED = 0x1000,
  ZBODYFLAG_FULLCOLLISION = 0x2000,
  ZBODYFLAG_VALIDORIENTATIONMATRIX = 0x4000,
  ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY = 0x8000,
  ZBODYFLAG_DELETERENDERGEOMWITHBODY = 0x10000,
  ZBODYFLAG_DELETEWITHSIMULATION = 0x20000,
  ZBODYFLAG_MOVINGCOLLISIONS = 0x40000,
  ZBODYFLAG_HIDDEN = 0x80000,
  ZBODYFLAG_NOINTEGRATE = 0x100000,
  ZBODYFLAG_DELETEUSERDATAWITHBODY = 0x200000,
  ZBODYFLAG_AABOUNDINGBOX = 0x400000,
  ZBODYFLAG_INCONTACT = 0x800000,
  ZBODYFLAG_INCONTACTWITHMOVING = 0x1000000,
  ZBODYFLAG_NODISABLE = 0x2000000,
  ZBODYFLAG_ONLYVERTICALDISABLE = 0x4000000,
  ZBODYFLAG_NOMULTIPLECONTACTCOMPENSATION = 0x8000000,
  ZBODYFLAG_USERALLOCATED = 0x80000000,
};

enum ZBodyState : std::uint32_t {
  ZBODYSTATE_DISABLED = 0x1,
  ZBODYSTATE_READYTODISABLE = 0x2,
  ZBODYSTATE_DISABLINGNOTCHECKED = 0x4,
  ZBODYSTATE_LOCKED = 0x8,
  ZBODYSTATE_AABOXNEEDSUPDATE = 0x10,
  ZBODYSTATE_KEEPAWAKE = 0x20,
  ZBODYSTATE_DELETED = 0x40000000,
};

// After a contact set of the pair was made or refreshed: its first record and its size.
typedef void (*ZBodyContactCallback)(ZSimulation* simulation, ZBody* body, ZBody* other, ZSimulationContact* first,
                                     std::int32_t setSize);
typedef void (*ZBodyDragCallback)(ZSimulation* simulation, ZBody* body, void* a, void* b, float* linear,
                                  float* angular);
// After the pair's new collisions of the advance were appended: the first of them and their number.
typedef std::int32_t (*ZBodyCollisionCallback)(ZSimulation* simulation, ZBody* body, ZBody* other,
                                               ZSimulationCollision* first, std::int32_t count);
typedef void (*ZBodyDisableCallback)(ZSimulation* simulation, ZBody* body);

struct ZBody {
  ZVector force;
  ZVector acceleration;
  ZVector velocity;
  ZVector position;  // world position of the centre of rotation
  ZVector torque;
  ZVector angularAcceleration;
  ZVector angularVelocity;
  ZQuaternion orientation;
  ZMatrix orientationMatrix;
  ZMatrix inverseOrientationMatrix;
  ZMatrix worldInverseInertia;
  ZVector savedVelocity;
  ZVector savedAngularVelocity;
  ZVector savedPosition;
  ZQuaternion savedOrientation;
  ZVector lastForce;
  ZVector lastTorque;
  ZVector lastPosition;
  ZQuaternion lastOrientation;
  ZVector motion;
  ZQuaternion stepRotation;
  std::uint32_t flags;
  std::uint32_t geometry;        // references (zcBodyGeometry ...)
  std::uint32_t worldGeometry;
  std::uint32_t renderGeometry;
  ZVector boxMin;
  ZVector boxMax;
  std::uint32_t userData;
  std::uint32_t prev;
  std::uint32_t next;
  float motionRadius;
  std::uint32_t simulationWord;  // the simulation's
  std::uint32_t actorLink;
  std::int32_t systemType;
  std::uint32_t system;
  std::int32_t material;
  std::int32_t jointGroup;
  std::int32_t constraintGroup;
  std::uint32_t state;
  std::uint32_t node;
  std::uint32_t controllers;
  std::uint32_t simulation;
  std::uint32_t restNext;
  std::uint32_t contactCallback;
  std::uint32_t dragCallback;
  std::uint32_t collisionCallback;
  std::uint32_t disableCallback;
};
static_assert(sizeof(ZBody) == 608);
static_assert(offsetof(ZBody, orientationMatrix) == 128);
static_assert(offsetof(ZBody, worldInverseInertia) == 256);
static_assert(offsetof(ZBody, flags) == 480);
static_assert(offsetof(ZBody, boxMin) == 496);
static_assert(offsetof(ZBody, state) == 572);
static_assert(offsetof(ZBody, disableCallback) == 604);

inline ZCollisionGeometry* zcBodyGeometry(const ZBody* b) { return zcPtr<ZCollisionGeometry>(b->geometry); }
inline void* zcBodyWorldGeometry(const ZBody* b) { return zcFromRef(b->worldGeometry); }
inline ZRenderGeometry* zcBodyRenderGeometry(const ZBody* b) { return zcPtr<ZRenderGeometry>(b->renderGeometry); }
inline ZCollisionNode* zcBodyNode(const ZBody* b) { return zcPtr<ZCollisionNode>(b->node); }
inline ZSimulation* zcBodySimulation(const ZBody* b) { return zcPtr<ZSimulation>(b->simulation); }
inline ZBody* zcBodyRestNext(const ZBody* b) { return zcPtr<ZBody>(b->restNext); }
inline ZActorLink* zcBodyActorLink(const ZBody* b) { return zcPtr<ZActorLink>(b->actorLink); }

// Creates a body of geometry with reference point 0 at position (record null: allocated).
ZBody* zcBodyCreate(ZBody* record, ZCollisionGeometry* geometry, ZRenderGeometry* render, const ZVector* position,
                    const ZQuaternion* orientation, std::uint32_t flags, std::int32_t material, void* userData);
// Wakes, leaves the simulation, lets the geometries go and frees (or marks DELETED) the body.
void zcBodyDelete(ZBody* body);
// Gives the body geometry (counted) with reference point 0 at position, and its world copy.
void zcBodySetCollisionGeometry(ZBody* body, ZCollisionGeometry* geometry, const ZVector* position);
// Lets the geometry go; out (may be null) receives it unless the body deletes it.
void zcBodyRemoveCollisionGeometry(ZBody* body, ZCollisionGeometry** out);
void zcBodyReplaceCollisionGeometry(ZBody* body, ZCollisionGeometry* geometry);  // keeps reference point 0
// The geometry; shape and kind outputs may be null; world nonzero gives the world copy.
ZCollisionGeometry* zcBodyGetCollisionGeometry(ZBody* body, void** shape, std::int32_t* kind, std::int32_t world);
ZRenderGeometry* zcRenderGeometryCreate(ZRenderGeometry* record, std::int32_t type, void* data, void* extra,
                                        std::uint32_t flags);
void zcRenderGeometryDelete(ZRenderGeometry* render);  // caller-owned records are only marked
void zcBodySetRenderGeometry(ZBody* body, ZRenderGeometry* render);  // counted
// Lets the render geometry go; out (may be null) receives it unless the body deletes it.
void zcBodyRemoveRenderGeometry(ZBody* body, ZRenderGeometry** out);
// World copies of shape data (null for unsupported kinds).
void* zBodyCreateWorldCollisionGeometry(ZCollisionGeometry* geometry);
void zBodyInitWorldCollisionGeometry(ZCollisionGeometry* geometry, void* copy);  // sizes from the local data
// Places the world copy at position and orientation (offset and subOrientation: a
// Combined part's placement) and writes the body's box.
void zBodySetWorldCollisionGeometry(ZBody* body, ZCollisionGeometry* geometry, void* copy, const ZVector* position,
                                    const ZQuaternion* orientation, const ZVector* offset,
                                    const ZQuaternion* subOrientation);
// The same at the body's own placement where null; options bit 0 re-initialises the copy first.
void zBodyUpdateWorldCollisionGeometry(ZBody* body, const ZVector* position, const ZQuaternion* orientation,
                                       std::uint32_t options);
void zBodyDeleteWorldCollisionGeometry(ZCollisionGeometry* geometry, void* copy);  // before the geometry goes
// Reference points: 0 creation origin, 1 centre of geometry, 2 centre of mass, 3 centre of rotation.
void zcBodyGetPosition(const ZBody* body, ZVector* out, std::int32_t reference);
// Static bodies get their world copy at once; moving ones are marked for an update.
void zcBodySetPosition(ZBody* body, const ZVector* position, std::int32_t reference, std::int32_t updateLast);
// Wakes, clears the motion state and places the body.
void zcBodyReset(ZBody* body, const ZVector* position, std::int32_t reference, std::int32_t updateLast);
void zcBodyGetOrientation(const ZBody* body, ZQuaternion* out);
// Turns the body keeping the reference point in place (3: about the centre of rotation); the zc form wakes.
void zcBodySetOrientation(ZBody* body, const ZQuaternion* orientation, std::int32_t reference);
void zBodySetOrientation(ZBody* body, const ZQuaternion* orientation, std::int32_t reference);
// Flags under mask take values; NOCOLLISION and MOVING changes update the space and the mass.
void zcBodySetFlags(ZBody* body, std::uint32_t mask, std::uint32_t values);
// Moves the centre of rotation to centre (null: keep) and pins the body there.
void zcBodyLock(ZBody* body, const ZVector* centre, const ZVector* position, std::uint32_t options);
void zcBodyUnlock(ZBody* body);  // logs when the body is not locked
void zBodyRestoreLastState(ZBody* body);  // back to the saved velocities and placement
void zcBodyDisable(ZBody* body);  // puts the body to rest unless it or a child must stay awake
void zcBodyEnable(ZBody* body);  // wakes the body, its sleeping parent and its rest chain
// Appends to the debug-vector buffer when one is installed and not full.
void zcBodyAddDebugVector(ZBody* body, const ZVector* offset, const ZVector* vector, std::uint32_t c0,
                          std::uint32_t c1, std::uint32_t c2, std::uint32_t c3);
// Callbacks the simulation calls; null clears them.
void zcBodySetContactCallback(ZBody* body, ZBodyContactCallback callback);
void zcBodySetCollisionCallback(ZBody* body, ZBodyCollisionCallback callback);
void zcBodySetDisableCallback(ZBody* body, ZBodyDisableCallback callback);
void zcBodySetDragCallback(ZBody* body, ZBodyDragCallback callback);  // null: the default drag

// ---- Actor links ---------------------------------------------------------------
// Links the body to an animated actor instance (null frees the link); flags
// ZACTORLINK_*, node 1 and node 2 of the instance (either may be null). The
// nodes' key flags join the link flags; an actor-driven body stays awake.
void zcBodySetActorLink(ZBody* body, ZActorInstance* instance, std::uint32_t flags, ZNodeInstance* node1,
                        ZNodeInstance* node2);
// The node that a link turns and places the body by: node 2 when the actor's
// model is soft-skinned (its skeleton's bones are the second node set) or
// node 1 is missing, else node 1.
ZNodeInstance* zcActorLinkPosedNode(const ZActorLink* link, const ZActorInstance* instance);
// Flags under mask take values, with the same follow-up; 0 without a link, else 1.
std::int32_t zcBodySetActorLinkFlags(ZBody* body, std::uint32_t mask, std::uint32_t values);
// ACTORDRIVEN: places the body at its actor's node 1 (or between nodes 1 and
// 2, turned as node 2) and, unless it drives the actor, takes the velocities
// of that move over the time step (0: none).
void zBodyFollowActor(ZBody* body, float step);
// BLENDEDPHYSICSANIM: pulls the body towards its nodes with a force
// (ACTORAPPLYSFORCES) and towards node 2's turn with a torque (flag 0x8). The
// step is not used.
void zBodyBlendWithActor(ZBody* body, float step);
// DRIVEACTOR with ACTORROOT: moves the actor's root node (or, with
// MOVEACTORORIGIN, its origin) to the body. The step is not used.
void zBodyDriveActorRoot(ZBody* body, float step);
// Stores the simulation system (null: none) and its type, the system record's first word.
void zcBodySetSystem(ZBody* body, ZSimulationSystem* system);

// The debug-vector buffer the simulation owns and draws; null when none.
struct ZDebugVector {
  std::int32_t kind;
  ZVector position;
  ZVector vector;
  std::uint32_t colour[4];
};
struct ZDebugVectorBuffer {
  ZDebugVector* entries;
  std::int32_t count;
  std::int32_t capacity;
};
extern ZDebugVectorBuffer* zDebugVectors;

// The simulation services bodies use; the simulation installs them. While none
// is installed a body in no simulation is assumed (threshold 0, drag values 0).
struct ZSimulationHooks {
  void (*removeBody)(ZSimulation* simulation, ZBody* body);
  ZCollisionSpace* (*space)(ZSimulation* simulation);
  float (*velocityThreshold)(ZSimulation* simulation);
  void (*materialDrag)(ZSimulation* simulation, std::int32_t material, float* a, float* b);
  // The system's root body, and the actor origin it reports at a reference
  // point; a body whose system gives neither moves its actor as a root body.
  ZBody* (*systemRootBody)(ZSimulationSystem* system);
  void (*systemPosition)(ZSimulationSystem* system, ZVector* out, std::int32_t reference);
  // The tessellated mesh of a Sphere, AACapsule or Capsule render geometry
  // built from its creation request (null when it cannot be built).
  void* (*tessellate)(std::int32_t renderType, const void* request);
};
extern ZSimulationHooks zSimulationHooks;

// ---------------------------------------------------------------------------
// Body dynamics (space 0 body space, 1 world space, other values do nothing)

// Zeroes forces, torques, accelerations and velocities (saved ones too).
void zBodyClearDynamics(ZBody* body);
// Wakes the body, adds the force (with its torque F x offset when offset is
// given) and records it as a debug vector with the four colour words.
void zcBodyAddForce(ZBody* body, const ZVector* force, const ZVector* offset, std::uint32_t c0, std::uint32_t c1,
                    std::uint32_t c2, std::uint32_t c3);
void zBodyAccumulateForce(ZBody* body, float scale, const ZVector* force, const ZVector* offset);  // awake bodies only
void zcBodyAddTorque(ZBody* body, const ZVector* torque);  // world space; wakes
void zcBodyAddLocalTorque(ZBody* body, const ZVector* torque);  // body space; wakes
void zcBodyAddTorqueAtPoint(ZBody* body, const ZVector* force, const ZVector* offset);  // F x offset; wakes
void zBodyAddTorqueFromForce(ZBody* body, const ZVector* force, const ZVector* offset);  // awake bodies only
// Awake bodies only: magnitude x direction into the velocities (saved nonzero: the saved ones).
void zBodyApplyImpulse(ZBody* body, float magnitude, const ZVector* direction, const ZVector* offset,
                       std::int32_t saved);
// Awake bodies only: moves and turns the body as an impulse would; the matrices are not rebuilt.
void zBodyApplyDisplacement(ZBody* body, float magnitude, const ZVector* direction, const ZVector* offset);
// Velocities: wake on set; tiny linear components are zeroed inside a simulation.
void zcBodySetVelocity(ZBody* body, const ZVector* velocity, std::int32_t space);
void zcBodyGetVelocity(const ZBody* body, ZVector* out, std::int32_t space);
void zcBodySetAngularVelocity(ZBody* body, const ZVector* velocity, std::int32_t space);
void zcBodyGetAngularVelocity(const ZBody* body, ZVector* out, std::int32_t space);
// Tensors in body or world space; setting one recomputes the world inverse.
void zcBodySetInertiaTensor(ZBody* body, const ZMatrix* tensor, std::int32_t space);
void zcBodyGetInertiaTensor(const ZBody* body, ZMatrix* out, std::int32_t space);
void zcBodyGetInverseInertiaTensor(const ZBody* body, ZMatrix* out, std::int32_t space);
void zBodyUpdateInverseInertia(ZBody* body);  // after the orientation or the tensor changed
// Velocity change at offset per unit impulse along direction, and its part along direction.
void zBodyImpulseResponse(const ZBody* body, ZVector* out, const ZVector* offset, const ZVector* direction);
float zBodyPointVelocityChange(const ZBody* body, const ZVector* offset, const ZVector* direction);
// Solves (world inverse inertia of a + of b) out = in.
void zBodyPairAngularSolve(const ZBody* a, const ZBody* b, ZVector* out, const ZVector* in);
// 6 pi radius times the material pair's two drag values; either output may be null.
void zBodyDefaultDragCallback(ZSimulation* simulation, ZBody* body, void* a, void* b, float* linear, float* angular);
void zVectorCross(ZVector* out, const ZVector* a, const ZVector* b);  // out = a x b; out may be a or b

// ===========================================================================
// Collision meshes: pair routines and probes other modules call directly.
// Every pair routine has the ZPairRoutine contract: (A, B, motion of A or
// null, motion of B or null, reference or null, request flags, contacts,
// capacity) -> contacts written. Mesh operands may be loaded meshes or
// instances; contacts come back in world space.

// A point, resting or moving, against a mesh's triangles (world queries).
std::int32_t zcCollidePointMesh(const void* point, const void* mesh, const ZVector* motionA, const ZVector* motionB,
                                const ZVector* reference, std::uint32_t flags, ZContact* contacts,
                                std::int32_t capacity);
// A segment against a mesh's triangles (line of sight, triggers).
std::int32_t zcCollideLineMesh(const void* line, const void* mesh, const ZVector* motionA, const ZVector* motionB,
                               const ZVector* reference, std::uint32_t flags, ZContact* contacts,
                               std::int32_t capacity);
// A triangle against a mesh; also the heart of mesh against mesh.
std::int32_t zcCollideTriangleMesh(const void* triangle, const void* mesh, const ZVector* motionA,
                                   const ZVector* motionB, const ZVector* reference, std::uint32_t flags,
                                   ZContact* contacts, std::int32_t capacity);
// A sphere against one triangle, honouring the edge flags in the top byte of flags (glass panes, meshes).
std::int32_t zcCollideSphereTriangle(const void* sphere, const void* triangle, const ZVector* motionA,
                                     const ZVector* motionB, const ZVector* reference, std::uint32_t flags,
                                     ZContact* contacts, std::int32_t capacity);
// A point against one triangle (glass panes, every mesh walk for points).
std::int32_t zcCollidePointTriangle(const void* point, const void* triangle, const ZVector* motionA,
                                    const ZVector* motionB, const ZVector* reference, std::uint32_t flags,
                                    ZContact* contacts, std::int32_t capacity);
// A segment along y through a mesh; only the start's x and z are used.
std::int32_t zcCollideVerticalLineMesh(const ZShapeLine* segment, const ZCollisionMesh* mesh, std::uint32_t flags,
                                       ZContact* contacts, std::int32_t capacity);
// A probe from point along y by dy against a mesh.
std::int32_t zcCollideVerticalPointMesh(const ZVector* point, const ZCollisionMesh* mesh, float dy,
                                        std::uint32_t flags, ZContact* contacts, std::int32_t capacity);
// A probe through the mesh's whole height below (or, with ZCOLLIDE_PROBEFROMABOVE,
// from above) the point; contacts sorted from the highest point down.
std::int32_t zVerticalProbeMesh(const ZVector* point, const ZCollisionMesh* mesh, std::uint32_t flags,
                                ZContact* contacts, std::int32_t capacity);
// 1 when the point lies behind or on every face plane of a convex mesh.
std::int32_t zPointInsideConvexMesh(const ZVector* point, const ZCollisionMesh* mesh);
// Closest points of two segments and their distance; -1 when limit is not 0
// and the distance exceeds it. The outputs may be null.
float zSegmentSegmentClosest(ZVector* onA, ZVector* onB, const ZShapeLine* a, const ZShapeLine* b, float limit);
// A segment as its start and the reciprocals of its direction (0 for a zero component).
struct ZSlabSegment {
  ZVector start;
  ZVector reciprocal;
};
// 1 when the segment meets the box (collision-space segment queries).
std::int32_t zSegmentHitsAABox(const ZSlabSegment* segment, const ZVector* minimum, const ZVector* maximum);
// Bounds of the Mesh, Line and Triangle classes (ZSweptBoundsRoutine, ZWorldBoxRoutine).
void zMeshSweptBounds(const void* mesh, ZVector* box, const ZVector* motionA, const ZVector* motionB,
                      const ZVector* reference);
void zMeshBounds(const void* mesh, ZVector* box);
void zLineSweptBounds(const void* segment, ZVector* box, const ZVector* motionA, const ZVector* motionB,
                      const ZVector* reference);
void zLineBounds(const void* segment, ZVector* box);
void zTriangleSweptBounds(const void* triangle, ZVector* box, const ZVector* motionA, const ZVector* motionB,
                          const ZVector* reference);
void zTriangleBounds(const void* triangle, ZVector* box);

// Cells of the pair matrix written with the meshes (ZPairRoutine each), for
// the dispatch tables: the whole Line row, the Triangle row's own and
// reversed cells, the Mesh row's own and reversed cells, and the Plane
// class's triangle routine.
#define ZC_MESH_PAIR_ROUTINES(X)                                                                              \
  X(zcCollideLineLine) X(zcCollideLineTriangle) X(zcCollideLinePlane) X(zcCollideLineAACylinder)             \
  X(zcCollideLineCylinder) X(zcCollideLineAABox) X(zcCollideLineBox) X(zcCollideLineSphere)                 \
  X(zcCollideLineAACapsule) X(zcCollideLineCapsule) X(zcCollideLineAACone) X(zcCollideLineCone)             \
  X(zcCollideTrianglePoint) X(zcCollideTriangleLine) X(zcCollideTriangleTriangle) X(zcCollideTrianglePlane) \
  X(zcCollideTriangleAABox) X(zcCollideTriangleBox) X(zcCollideTriangleSphere) X(zcCollidePlaneTriangle)    \
  X(zcCollideMeshPoint) X(zcCollideMeshLine) X(zcCollideMeshTriangle) X(zcCollideMeshPlane)                 \
  X(zcCollideMeshMesh) X(zcCollideLinePoint) X(zcCollideTriangleAACylinder) X(zcCollideTriangleCylinder)     \
  X(zcCollideTriangleAACapsule) X(zcCollideTriangleCapsule) X(zcCollideMeshAACylinder)                      \
  X(zcCollideMeshCylinder) X(zcCollideMeshAABox) X(zcCollideMeshBox) X(zcCollideMeshSphere)                 \
  X(zcCollideMeshAACapsule) X(zcCollideMeshCapsule)
#define ZC_DECLARE_MESH_PAIR(name)                                                                         \
  std::int32_t name(const void* a, const void* b, const ZVector* motionA, const ZVector* motionB,           \
                    const ZVector* reference, std::uint32_t flags, ZContact* contacts, std::int32_t capacity);
ZC_MESH_PAIR_ROUTINES(ZC_DECLARE_MESH_PAIR)
#undef ZC_DECLARE_MESH_PAIR

// Walks over a mesh's triangles (debug drawing). Box callback: (minimum,
// maximum, user) -> non-zero skips that box and all inside it; triangle
// callback: (triangle, user, mesh or sub-mesh, index) -> non-zero stops.
// Both return 1 when a triangle callback stopped the walk.
// Box-tree meshes only: the tree from its root, leaves in tree order.
std::int32_t zCollisionMeshWalkTreeFromRoot(const ZCollisionMesh* mesh,
                                            std::int32_t (*box)(const ZVector*, const ZVector*, void*),
                                            std::int32_t (*leaf)(const ZShapeTriangle*, void*, const ZCollisionMesh*,
                                                                 std::int32_t),
                                            void* user);
// Every triangle: in index order in mesh space (grid, tree), or per sub-mesh
// in world space through the attached model (hierarchy).
std::int32_t zCollisionMeshForEachTriangle(ZCollisionMesh* mesh,
                                           std::int32_t (*callback)(const ZShapeTriangle*, void*,
                                                                    const ZCollisionMesh*, std::int32_t),
                                           void* user);
#include "engine/collision/zcollide2d.h"

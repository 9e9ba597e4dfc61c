// Zarnel actor module, drawing: the mesh and soft-skin records of a model
// image, mesh drawing (fixed pipeline and generated vertex shaders), morph
// targets, stencil shadow volumes, sets ("SET " resources), device lights and
// particle sprites. Included by zactor.h; the records are byte-exact parts of
// the stored images, with 32-bit image offsets in the file and, where a field
// says so, 32-bit engine-heap references after load (zkHeapFromRef).
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"
#include "engine/kernel/zresource.h"

struct ZActor;
struct ZActorNode;
struct ZActorInstance;
struct ZNodeInstance;
struct ZLight;
struct ZTexture;
struct ZVertexBuffer;
struct ZPackage;

// ---------------------------------------------------------------------------
// Mesh records
// ---------------------------------------------------------------------------

struct ZActorMaterial {
  uint32_t runCount;
  uint32_t texture0;  // name CRC in the file; heap reference of the ZTexture after load (0 = none)
  uint32_t texture1;
  uint32_t allRunsClamp;  // written at load: 1 when no run of the material wraps
};
static_assert(sizeof(ZActorMaterial) == 16);

enum : uint8_t { ZRUNFLAG_WRAPU = 0x1, ZRUNFLAG_WRAPV = 0x2, ZRUNFLAG_SKIPSHELL = 0x4 };

struct ZPrimitiveRun {
  uint8_t type;  // device primitive type (1 points .. 6 fan)
  uint8_t flags;
  uint16_t vertexCount;
  uint16_t primitiveCount;
  uint16_t unused;
};
static_assert(sizeof(ZPrimitiveRun) == 8);

struct ZSkinRun {
  uint8_t type;
  uint8_t flags;
  uint16_t vertexCount;
  uint8_t boneCount;  // at most 16
  uint8_t unused5;
  uint16_t primitiveCount;
  uint8_t bones[16];  // palette slot k: the bone whose matrix goes to c(3k)
};
static_assert(sizeof(ZSkinRun) == 24);

// Classification bits of a mesh (written at load).
enum : uint32_t { ZMESHCLASS_WRAPS = 0x1, ZMESHCLASS_ONETEXTURE = 0x2, ZMESHCLASS_UNTEXTURED = 0x4 };

// The mesh block of a mesh node (node bytes 0x70-0xBF).
struct ZActorMesh {
  uint32_t vertexCount;
  uint32_t vertices;  // image offset; heap reference of the ZVertexBuffer after load (0 = none)
  uint32_t materialCount;
  uint32_t materials;  // image offset of the ZActorMaterial array
  uint32_t runs;       // image offset of the ZPrimitiveRun array
  uint32_t classMaterials[3];
  uint32_t classFirstRun[2];     // classes 2 and 3
  uint32_t classFirstVertex[2];  // classes 2 and 3
  uint32_t shadowVertices;       // image offsets of the shadow data
  uint32_t shadowFaces;
  uint32_t shadowEdges;
  uint32_t shadowFaceCount;
  uint32_t silhouette;  // run time: heap reference of the per-edge bytes while a volume is built
  uint32_t shadowEdgeCount;
  uint32_t nodeOffset;  // written at load: the node's own offset in the image
  uint32_t classification;
};
static_assert(sizeof(ZActorMesh) == 0x50);

// The soft-skin block of the model header (header bytes 0x20-0x7F).
struct ZActorSoftSkin {
  uint16_t vertexCount;
  uint16_t unused22;
  uint32_t vertices;  // image offset of the 52-byte skinned vertices
  uint16_t materialCount;
  uint16_t unused2A;
  uint32_t materials;
  uint32_t runs;  // image offset of the ZSkinRun array
  uint32_t classMaterials[3];
  uint32_t classFirstRun[2];
  uint32_t classFirstVertex[2];
  uint8_t boneWeights;  // 0-3
  uint8_t unused51[3];
  uint32_t noRunWraps;    // written at load
  uint32_t positionCopy;  // run time: heap reference of {position, normal} per vertex
  uint32_t vertexBuffer;  // run time: heap reference of the ZVertexBuffer
  uint32_t morph;         // image offset of the model's morph block
  uint32_t bufferSkinned;  // run time: the buffer holds positions skinned on the processor
  uint8_t unused68[24];
};
static_assert(sizeof(ZActorSoftSkin) == 0x60);

struct ZSkinnedVertex {
  float x, y, z;
  float weights[3];
  uint8_t bones[4];  // palette slot x 3
  float nx, ny, nz;
  uint32_t diffuse;
  float u, v;
};
static_assert(sizeof(ZSkinnedVertex) == 52);

// Morph records of a morph block: the block's word at +4 is the vertex
// count, the records start at +0x50 (base shape, then each target), and the
// word at +0x0C is written at load: how many shapes (base included) lie
// inside the image.
struct ZMorphRecord {
  float position[3];
  uint32_t vertex;
  float normal[3];
  uint32_t unused;
};
static_assert(sizeof(ZMorphRecord) == 32);

struct ZShadowFace {
  float normal[3];
  uint16_t vertex;
  uint8_t unused[6];
  uint32_t facing;  // written while building: 1 = turned to the light
};
static_assert(sizeof(ZShadowFace) == 24);

struct ZShadowEdge {
  uint16_t vertex[2];
  uint16_t face[2];
};
static_assert(sizeof(ZShadowEdge) == 8);

// The model flags mesh drawing writes (besides the draw classes).
enum : uint32_t { ZACTORFLAG_NOSECONDTEXTURE = 0x10, ZACTORFLAG_SOFTWAREBUFFERS = 0x100 };

// Soft-skin vertex format (FVF of vertex format index 8).
constexpr uint32_t ZFVF_SKINNED = 0x115C;

// The mesh block and soft-skin block in place.
inline ZActorMesh* zaNodeMeshBlock(const ZActorNode* node) {
  return reinterpret_cast<ZActorMesh*>(reinterpret_cast<uintptr_t>(node) + 0x70);
}
inline ZActorSoftSkin* zaSoftSkinBlock(const ZActor* model) {
  return reinterpret_cast<ZActorSoftSkin*>(reinterpret_cast<uintptr_t>(model) + 0x20);
}

// ---------------------------------------------------------------------------
// Mesh drawing
// ---------------------------------------------------------------------------

// Draw routines: (instance, material count, first material, first run, first
// vertex, translucent). Soft skins: (instance, row of three words: set stage
// 0, set stage 1, skip shell runs; count, materials, skin runs, first vertex,
// translucent).
typedef void (*ZMeshDrawRoutine)(ZActorInstance* instance, int count, const ZActorMaterial* materials,
                                 const ZPrimitiveRun* runs, int firstVertex, int translucent);
typedef void (*ZSkinDrawRoutine)(ZActorInstance* instance, const int32_t* row, int count,
                                 const ZActorMaterial* materials, const ZSkinRun* runs, int firstVertex,
                                 int translucent);

// Draws every mesh node of the ring and its descendants whose visibility
// bits are not all set; how many were drawn.
int zaDrawNodeMeshes(ZNodeInstance* ring, ZActorInstance* instance, unsigned classMask);
// Draws one mesh: pass modes (1, 0, 0) through the fixed pipeline, any other
// through the generated shaders in three passes; draw classes by mask bits.
void zaDrawNodeMesh(ZActorMesh* mesh, ZActorInstance* instance, unsigned classMask, ZNodeInstance* node);
// Soft skin through the generated shaders, and skinned on the processor and
// drawn through the fixed pipeline (mask bit 0x1 only; all classes at once).
void zaDrawSoftSkin(ZActorInstance* instance, unsigned classMask);
void zaDrawSoftSkinSoftware(ZActorInstance* instance, unsigned classMask);
// Pass modes that are not 0.
int zaGetActivePassCount(const ZActorInstance* instance);
// Replacement draw routines (null: the tables').
void zaSetDrawOverrides(ZMeshDrawRoutine mesh, ZSkinDrawRoutine softSkin);

// Morphing of a node's mesh (or the soft skin): a target index 0 is the base
// shape; flags bit 0 also the node's children, bit 1 also the normals. A
// null node: every root node.
void zaUpdateNodeMorph(ZActorInstance* instance, ZNodeInstance* node, int count, const uint8_t* targets,
                       const float* weights, unsigned flags);
void zaApplyNodeMorph(ZActorInstance* instance, ZNodeInstance* node, int target0, float weight0, int target1,
                      float weight1, int target2, float weight2, unsigned flags);

// Animated material textures: a frame, or the frame for a time; 1 when any
// texture had more than one frame.
int zaSetNodeTextureFrame(ZNodeInstance* ring, int frame);
int zaSetActorTextureFrame(ZActor* model, int frame);
int zaSetNodeTextureTime(ZNodeInstance* ring, int time);
int zaSetActorTextureTime(ZActor* model, int time);

// Releases a mesh node's vertex buffer, and the soft skin's buffer and copy
// (the model's free handler does the same).
void zFreeMeshVertexBuffer(ZActorNode* node);
void zFreeSoftSkin(ZActor* model);

// out = transpose of (b then a), 3 or 4 rows: with 3 a bone matrix.
void zMatrixProductTransposed(float* out, const ZMatrix* a, const ZMatrix* b, int rows);
// out = the bone matrix's three rows dotted with (x, y, z, 1).
void zTransformPointByBone(ZVector* out, const float* bone, const ZVector* point);
// The node's bone matrix from its node matrix and bind matrix.
void zaUpdateBoneMatrix(ZActorInstance* instance, ZNodeInstance* node);

// Projections in force per texture stage (the projection cameras count
// them): a projected stage stays in use in mesh drawing.
extern int zaStageProjectionCount[8];

// ---------------------------------------------------------------------------
// Shadow volumes
// ---------------------------------------------------------------------------

enum : uint32_t { ZSHADOW_DIRECTIONAL = 0x1 };

struct ZShadowVolume {
  ZVector lightPosition;
  ZVertexBuffer* buffer;
  int32_t owned;
  int32_t vertexCount;  // 4 per silhouette edge
  uint32_t flags;
  ZActorInstance* instance;
  float extrusion[3];
};

// Builds the volume of the instance for one light (flags bit 0: a direction
// toward a directional light, else a world position). The volume's vertices
// are in world space and drawn under an identity world matrix. Null volume:
// a new record. Null when it cannot be built.
ZShadowVolume* zaCreateShadowVolume(ZActorInstance* instance, ZShadowVolume* volume, const ZVector* light,
                                    float distance, uint32_t flags);
// Releases the buffer, and the record when the create made it.
void zaDestroyShadowVolume(ZShadowVolume* volume);
// Counts the volume into the stencil buffer (nothing without stencil bits);
// the stencil test stays on for zaDrawShadowShade.
void zaDrawShadowVolume(ZShadowVolume* volume);
// Covers the viewport with a colour (engine values 0-255) where the stencil is not 0.
void zaDrawShadowShade(int red, int green, int blue, int alpha);

// ---------------------------------------------------------------------------
// Sets: static geometry in a grid of cells ("SET " resources)
// ---------------------------------------------------------------------------

struct ZSetCell {
  uint32_t runCount;
  uint32_t unused4;
  uint32_t firstRun;  // run time: image offset of the cell's first run
  uint32_t firstVertex1;
  uint32_t kindRuns[3];  // kinds 1, 2, 4
  uint32_t firstVertex2;
  uint32_t firstVertex4;
  uint8_t unused36[28];
};
static_assert(sizeof(ZSetCell) == 64);

struct ZSetRun {
  uint32_t type;
  uint32_t texture0;  // name CRC in the file; heap reference of the ZTexture after load
  uint32_t primitiveCount;
  uint16_t vertexCount;
  uint8_t flags;  // bit 0 wrap U, bit 1 wrap V
  uint8_t unused15;
  uint32_t texture1;
  uint32_t unused20;
};
static_assert(sizeof(ZSetRun) == 24);

struct ZSet {
  ZResource resource;
  uint32_t kind;  // 0 = grid set
  uint8_t unused24[12];
  uint32_t wordA, wordB;
  uint8_t unused38[8];
  uint32_t blocks[4];  // image offsets, 0 = none
  uint32_t cells[3];   // nx, ny, nz
  float minX, maxX, minY, maxY, minZ, maxZ;
  uint32_t cellTable;  // run time: image offset of the cells
  uint32_t flags;      // bit 0: linear mip filtering
  uint32_t unused7C;
  uint32_t vertexBuffer;  // run time: heap reference of the ZVertexBuffer
  uint32_t outcodes;      // run time: heap reference of the corner outcodes
  uint32_t vertexCount;
  uint8_t unused8C[36];
};
static_assert(sizeof(ZSet) == 0xB0);

enum : int { ZSETKIND_SOLID = 1, ZSETKIND_SECOND = 2, ZSETKIND_TRANSLUCENT = 4 };

// The "SET " load and free handlers.
ZResource* zLoadSetResource(ZPackage* package, uint32_t nameCRC);
void zFreeSetResource(ZResource* set);
// Checks a set image of `size` bytes; null when sound, else what is wrong.
const char* zaCheckSetImage(const void* image, uint32_t size);
// Draws the cells in view of one kind (1, 2 or 4) under the world matrix already set.
void zaDrawSet(ZSet* set, int kind);
// Forgets the cached corner outcodes; 1.
int zaResetSetDrawCache();
// The block pointer plus 92 and the two header words (either may be null); null without the block.
void* zaGetSetBlock(ZSet* set, int block, uint32_t* wordA, uint32_t* wordB);

// ---------------------------------------------------------------------------
// Device lights
// ---------------------------------------------------------------------------

// Sends every light again after a device creation or reset: the enabled ring
// uploaded and switched on, the disabled ring uploaded only, and the ambient.
void zaRestoreDeviceLights();
// Switches the light's device light by its enabled flag.
void zaEnableDeviceLight(const ZLight* light);
// Sets the device's ambient colour from the stored one.
void zaSetDeviceAmbient();
// Doubles the stored colour and uploads the light.
void zaUploadLightDoubled(ZLight* light);
// Gives the light the smallest device index (0-999) no light uses; 1000 when none is free.
void zaAssignDeviceLightIndex(ZLight* light);

// ---------------------------------------------------------------------------
// Particle sprites: a caller-owned pool
// ---------------------------------------------------------------------------

struct ZParticle {
  ZVector position;
  ZVector velocity;
  ZVector acceleration;
  int16_t red, green, blue;
  int16_t life;  // the sprite's alpha is life / 128
  uint32_t lifeStep;  // low 16 bits added each step
  float size, sizeStep;
  ZTexture* texture;
};

// The description zConvertParticleRecord reads, packed without padding
// (112 bytes): position, velocity, acceleration (3 doubles each) at 0, 24,
// 48; red, green, blue, life (32-bit, low 16 bits kept) at 72-84; life step
// at 88; size and size step (doubles) at 92 and 100; texture (heap reference
// of a ZTexture, 0 none) at 108.
constexpr int ZPARTICLESOURCE_SIZE = 112;

struct ZParticleSystem;
typedef int (*ZParticleExpiry)(ZParticleSystem* system, ZParticle* particle);

struct ZParticleSystem {
  int32_t capacity;
  int32_t elementSize;
  int32_t activeCount;
  ZParticleExpiry expiry;  // null: every expired particle is removed
  uint32_t* slotUsed;
  ZParticle** active;
  uint8_t* pool;
  ZVertexBuffer** vertexBuffer;  // the slot holding the pool's buffer
};

// Nothing when the source is null.
void zConvertParticleRecord(void* ignored, ZParticle* out, const void* source);
// Ages and moves `count` particles of the list; expired ones leave it.
void zaIntegrateParticles(ZParticleSystem* system, int count, ZParticle** particles, float step);
// Draws the particles as camera-facing sprites.
void zaDrawParticles(ZParticleSystem* system, int count, ZParticle** particles);
// 0 creates the pool's buffer (the creation result), 1 destroys it.
int zaParticleVertexBuffer(ZParticleSystem* system, int operation);

// Zarnel actor module: the public entry points.
//
// Order of use: zarInit calls zaInitActorModule, which registers the ACTR
// resource handlers; models arrive as resources; the game creates instances
// from them and, per frame and instance, runs zaUpdateActorAnimation, then
// zaUpdateActorInstance with flag 1, then zaDrawActorInstance. Instances are
// deleted before their model is released. zarShutdown calls
// zaShutdownActorModule.
//
// A model stays one image exactly as stored: every link inside it is a
// 32-bit offset from the image's start (0 = none), resolved through the
// accessors in actor_image.h, so a model used in place inside a resident
// package stays valid however often it is loaded.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "engine/kernel/zmaths.h"
#include "engine/kernel/zresource.h"

// ---------------------------------------------------------------------------
// Model records (byte-exact image layout)
// ---------------------------------------------------------------------------

// Position or scale track: keys of {u16 frame, u16 x, y, z}.
struct ZKeyTrack {
  uint16_t unused;
  uint16_t keyCount;
  uint32_t keys;  // image offset, 0 = no keys
  float offset[3];
  float scale[3];
};
static_assert(sizeof(ZKeyTrack) == 32);

// Orientation track: keys of {u16 frame, u16 x, y, z, w}.
struct ZOrientationTrack {
  uint32_t unused0;
  int32_t keyCount;
  uint32_t keys;
  uint32_t unused12;
  float offset[4];
  float scale[4];
};
static_assert(sizeof(ZOrientationTrack) == 48);

// Morph-weight track: keys of {u16 frame, u16 w0, w1, w2, u8 t0, t1, t2, pad}.
struct ZMorphTrack {
  uint32_t unused0;
  int32_t keyCount;
  uint32_t keys;
  uint32_t unused12;
  float offset[3];
  float scale[3];
};
static_assert(sizeof(ZMorphTrack) == 40);

struct ZMorphData {
  uint32_t targets;  // the mesh's morph-target data (read by mesh drawing)
  uint32_t unused4;
  uint32_t flags;    // bit 1: the morph-weight track is present
  uint8_t unused12[20];
  ZMorphTrack track;
};
static_assert(sizeof(ZMorphData) == 0x48);

struct ZAnimSegment {
  uint32_t nameCRC;
  int32_t start;  // 1/1024 frame
  int32_t end;    // inclusive
  int32_t speed;  // 0 = 1024
  uint32_t unused16;
  uint32_t extra;  // offset into the segment extra-data area
  uint32_t unused24[2];
};
static_assert(sizeof(ZAnimSegment) == 32);

struct ZAnimEvent {
  int32_t frame;      // whole frame
  uint32_t name;      // offset from the string area
  uint32_t argument;  // offset from the string area
  uint32_t unused;
};
static_assert(sizeof(ZAnimEvent) == 16);

// A vertex stream descriptor; its records follow directly.
struct ZMeshStream {
  uint8_t elementCount;
  uint8_t kind;  // 0 per vertex, else per triangle
  uint16_t recordSize;
  uint8_t elementKind[24];
  uint8_t elementOffset[24];
  uint8_t unused52;
  uint8_t position[3];
  uint8_t normal[3];
  uint8_t unused59[3];
  uint8_t faceNormal[3];
  uint8_t cornerPosition[9];
  uint8_t cornerNormal[9];
  uint8_t words[6];
  uint8_t lastWord;
  uint8_t unused90[2];
};
static_assert(sizeof(ZMeshStream) == 92);

enum : uint8_t { ZNODETYPE_BONE = 1, ZNODETYPE_MESH = 2, ZNODETYPE_MESH2 = 4 };

struct ZActorNode {
  ZKeyTrack position;              // 0x000
  ZKeyTrack scale;                 // 0x020
  ZOrientationTrack orientation;   // 0x040
  uint8_t typeBlock[144];          // 0x070: bone matrix and index, or mesh block
  uint32_t nextSibling;            // 0x100 (ring)
  uint32_t link104, link108;
  uint32_t firstChild;             // 0x10C
  uint8_t type;                    // 0x110
  uint8_t flags;                   // 0x111
  uint16_t unused112;
  uint32_t nameCRC;                // 0x114
  uint32_t events;                 // 0x118
  int32_t eventCount;              // 0x11C
  uint32_t morph;                  // 0x120
};
static_assert(sizeof(ZActorNode) == 0x124);

// The model header at offset 0 of the image.
struct ZActor {
  ZResource resource;
  uint16_t softSkinVertexCount;   // 0x20
  uint16_t unused22;
  uint8_t softSkin24[52];         // mesh drawing's fields
  uint32_t softSkinData;          // 0x58 run time
  uint32_t softSkinVertexBuffer;  // 0x5C run time
  uint32_t morph;                 // 0x60 soft-skin model's morph block
  uint8_t softSkin64[28];
  uint32_t rootNode;              // 0x80
  uint32_t flags;                 // 0x84: bit 0 soft skin, bits 5-7 draw classes 1-3
  uint8_t unused88[12];
  uint32_t segmentTable;          // 0x94
  uint32_t segmentCount;          // 0x98
  uint32_t unused9C;
  float minX, maxX, minY, maxY, minZ, maxZ;  // 0xA0
  uint8_t boneCount;              // 0xB8
  uint8_t vertexFormat;           // 0xB9
  uint16_t unusedBA;
  uint32_t stringArea;            // 0xBC
  uint32_t segmentExtra;          // 0xC0
};
static_assert(sizeof(ZActor) == 0xC4);

enum : uint32_t { ZACTORFLAG_SOFTSKIN = 0x1, ZACTORFLAG_DRAWCLASSES = 0xE0 };

// ---------------------------------------------------------------------------
// Instances, node instances, channels (in memory only)
// ---------------------------------------------------------------------------

struct ZActorInstance;
struct ZNodeInstance;

// Channel callback: (reason 0 ended, 1 flushed, 2 became current, 3 wrapped,
// instance, node, segment, user value); non-zero drops the remaining
// notifications of the update.
typedef int (*ZAnimCallback)(int reason, ZActorInstance* instance, ZNodeInstance* node,
                             const ZAnimSegment* segment, void* user);
typedef void (*ZNodeCallback)(ZActorInstance* instance, ZNodeInstance* node, void* user);

enum : uint16_t {
  ZCHANNEL_LOOP = 0x1, ZCHANNEL_HOLD = 0x2, ZCHANNEL_NOCALLBACK = 0x4, ZCHANNEL_FIRST = 0x8,
  ZCHANNEL_ROOTPLAY = 0x10,
};
enum : int32_t { ZCHANNEL_PLAY = 1, ZCHANNEL_BLEND = 2, ZCHANNEL_FADEIN = 3, ZCHANNEL_LIST = 4 };

struct ZAnimChannel {
  uint8_t active;
  uint16_t flags;
  int32_t type;
  const ZAnimSegment* segment;
  const ZAnimSegment* segment2;
  float weight;
  float weightSpeed;
  int32_t time, time2;
  int32_t speed, speed2;
  ZAnimCallback callback;
  void* user;
  ZNodeInstance* list;
  int32_t loopCount;
};

struct ZNodePose {
  ZVector position;
  ZVector scale;
  ZQuaternion orientation;
  float morphWeights[6];
  uint8_t morphTargets[6];
};

enum : uint16_t {
  ZNODEFLAG_POSITION = 0x1, ZNODEFLAG_ORIENTATION = 0x2, ZNODEFLAG_SCALE = 0x4,
  ZNODEFLAG_EXCLUDED = 0x20, ZNODEFLAG_POSITIONCHANGED = 0x40, ZNODEFLAG_ORIENTATIONCHANGED = 0x80,
  ZNODEFLAG_SCALECHANGED = 0x100, ZNODEFLAG_MORPH = 0x200, ZNODEFLAG_MORPHCHANGED = 0x400,
  ZNODEFLAG_MORPHDATA = 0x800, ZNODEFLAG_VISIBILITY = 0x7000,
};

struct ZNodeInstance {
  const ZKeyTrack* positionTrack;
  const ZKeyTrack* scaleTrack;
  const ZOrientationTrack* orientationTrack;
  ZAnimChannel* channels;
  ZNodePose pose;
  ZNodePose held;
  float blendWeight;
  int32_t frame;
  uint8_t previousChannel, currentChannel, channelCount;
  uint16_t flags;
  const ZActorNode* modelNode;
  ZMatrix matrix;
  ZMatrix childFrame;
  ZMatrix offset;
  ZNodeInstance *next, *previous, *parent, *firstChild;
  const ZAnimEvent* events;
  int32_t eventCount;
  ZNodeCallback callback;
  void* callbackUser;
  const ZMorphTrack* morphTrack;
};

enum : uint16_t {
  ZINSTANCEFLAG_ALLOCATED = 0x1, ZINSTANCEFLAG_INVERSEVALID = 0x2, ZINSTANCEFLAG_FROZEN = 0x8,
  ZINSTANCEFLAG_ANIMTRANSFORM = 0x10, ZINSTANCEFLAG_OUTSIDE = 0x20,
};

struct ZActorInstance {
  ZMatrix world;
  ZMatrix rotationTranslation;
  ZMatrix inverseWorld;
  ZVector position;
  ZVector scale;
  ZQuaternion orientation;
  ZMatrix rotation;
  ZActor* model;
  ZNodeInstance* nodes;
  uint16_t flags;
  int16_t viewResult;
  const ZAnimSegment* segments;
  int32_t renderMode[3];
  uint32_t segmentCount;
  void* renderParameter[3];
  ZNodeInstance* motionNode;
  float (*skinning)[3][4];
  uint8_t alpha;
  float boundsMin[3], boundsMax[3];
  void* owner;  // the game object that holds the instance (cleared by create; the engine never reads it)
};

// ---------------------------------------------------------------------------
// Module life
// ---------------------------------------------------------------------------

// Starts the actor module at engine start-up (called by zarInit): empties the
// light, camera and extra-system rings, registers the ACTR handlers and sets
// the display's hooks; 1 on success, 0 when it cannot start.
int zaInitActorModule();
// Stops the actor module at engine shutdown (called by zarShutdown): deletes
// every extra system and camera, withdraws the handlers and hooks.
void zaShutdownActorModule();

// ---------------------------------------------------------------------------
// Models (ACTR resources)
// ---------------------------------------------------------------------------

// Load handler of type 1: the checked model, or null (with a log line for a
// damaged image) when the file is missing or bad.
ZResource* zLoadActorResource(ZPackage* package, uint32_t nameCRC);
// Free handler of type 1; frees the image unless it lies in a resident package.
void zFreeActorResource(ZResource* model);
// Checks a model image of `size` bytes; null when sound, else what is wrong.
const char* zaCheckActorImage(const void* image, uint32_t size);
// First segment of the model with that name CRC (or hashed name); null when none.
const ZAnimSegment* zaFindModelAnimSegment(const ZActor* model, uint32_t nameCRC);
const ZAnimSegment* zaFindModelAnimSegmentByName(const ZActor* model, const char* name);
// Soft skin: its vertex count; else the sum over the mesh nodes.
int zaGetActorVertexCount(const ZActor* model);
// Start of stream 0-3's records of a mesh node (counts written when asked);
// null for other nodes or a missing stream.
void* zaGetNodeMeshStream(const ZActor* model, const ZActorNode* node, int stream,
                          uint32_t* vertexCount, uint32_t* triangleCount);
// Logs every node's animation events, depth first.
void zaDumpAnimEvents(const ZActor* model);
// The root node record of the model, null when it has none.
const ZActorNode* zaGetRootNode(const ZActor* model);

// ---------------------------------------------------------------------------
// Instances
// ---------------------------------------------------------------------------

// Creates an instance of the model (null instance: allocated here). file and
// line are passed to the heap. Null on failure.
ZActorInstance* zaCreateActorInstance(ZActorInstance* instance, ZActor* model, int channelsPerNode,
                                      const char* file, int line);
// Frees what the create made; the model is untouched.
void zaDeleteActorInstance(ZActorInstance* instance);
// Re-reads tracks, events, segments and bounds of the model into the instance.
void zaRefreshActorInstance(ZActor* model, ZActorInstance* instance);
// Points the instance at another model with the same node tree.
void zaChangeActorInstanceModel(ZActor* model, ZActorInstance* instance);
// First segment of the instance's table with that name CRC (or hashed name); null when none.
const ZAnimSegment* zaFindAnimSegment(const ZActorInstance* instance, uint32_t nameCRC);
const ZAnimSegment* zaFindAnimSegmentByName(const ZActorInstance* instance, const char* name);
// Stores the mode and parameter of render pass 0-2; returns the instance.
ZActorInstance* zaSetActorRenderMode(ZActorInstance* instance, int pass, int mode, void* parameter);
// Texture-factor alpha for everything drawn next (0-256).
void zaSetGlobalAlpha(int alpha);
// The global alpha last set (256 at start).
int zaGetGlobalAlpha();

// Transform update: flags 0x01 node matrices, 0x02 skip when last outside,
// 0x04 view test now, 0x10 keep the world matrix.
void zaUpdateActorInstance(ZActorInstance* instance, unsigned flags);
// As zaUpdateActorInstance with orientation and position only (no scale, no offset matrices).
void zaUpdateActorInstanceRigid(ZActorInstance* instance, unsigned flags);
// Draws the instance's meshes of the masked draw classes; 0 when culled or
// refused by the alpha rule, else 1.
int zaDrawActorInstance(ZActorInstance* instance, unsigned classMask, unsigned flags);
// Debug drawing: the instance's bounding box as 12 lines under its world
// matrix, untextured and unlit.
void zaDrawActorBounds(ZActorInstance* instance, int red, int green, int blue, int alpha);
// Debug drawing of a soft-skin model's bones as lines from each node's parent
// to the node, for the subtree ring at `first` (null: every root node). world
// null: the instance's node matrices; else model-space positions under it. The
// bones ending in the two highlighted nodes (either may be null) are white.
void zaDrawActorSkeleton(ZActorInstance* instance, ZNodeInstance* first, int red, int green, int blue, int alpha,
                         const ZMatrix* world, const ZNodeInstance* highlight, const ZNodeInstance* highlightParent);

// ---------------------------------------------------------------------------
// Nodes
// ---------------------------------------------------------------------------

// Depth-first search from a ring's first node; null when absent.
ZNodeInstance* zaFindNodeByCRC(ZNodeInstance* first, uint32_t nameCRC);
ZNodeInstance* zaFindNode(ZNodeInstance* first, const char* name);
// Null node: every root node.
void zaSetNodeFlags(ZActorInstance* instance, ZNodeInstance* node, uint16_t set, uint16_t clear,
                    int withChildren);
// Replaces the visibility field (0-0x7000; 0x7000 hides the mesh).
void zaSetNodeVisibilityBits(ZNodeInstance* node, int withChildren, uint16_t value);
// Clears those bits on the node; its descendants lose all three.
void zaClearNodeVisibilityBits(ZNodeInstance* node, int withChildren, uint16_t bits);
// Null point: the node's world position. Returns out.
ZVector* zaNodePointToWorld(const ZActorInstance* instance, const ZNodeInstance* node, ZVector* out,
                            const ZVector* point);
// World-space orientation, matrix and point conversions of a node (valid after a node-matrix update).
void zaGetNodeWorldQuaternion(const ZActorInstance* instance, const ZNodeInstance* node, ZQuaternion* out);
void zaNodeMatrixToWorld(const ZActorInstance* instance, const ZNodeInstance* node, ZMatrix* out);
void zaWorldPointToNode(const ZActorInstance* instance, const ZNodeInstance* node, ZVector* point);
// Model-space position, orientation and matrix of a node.
void zaGetNodePosition(const ZActorInstance* instance, const ZNodeInstance* node, ZVector* out);
void zaGetNodeQuaternion(const ZActorInstance* instance, const ZNodeInstance* node, ZQuaternion* out);
void zaGetNodeMatrix(const ZActorInstance* instance, const ZNodeInstance* node, ZMatrix* out);
// The offset matrix, applied in the node's space before its animated rotation (a bone's rotation in bind space).
void zaSetNodeOffsetTranslation(ZNodeInstance* node, const ZVector* v);
void zaSetNodeOffsetRotation(ZNodeInstance* node, const ZQuaternion* q);
// Called after the node's channels ran in each animation update; null removes it.
void zaSetNodeCallback(ZNodeInstance* node, ZNodeCallback callback, void* user);
// Rebuilds one node's matrix from its pose (with its subtree when asked).
void zaUpdateNodeMatrix(ZActorInstance* instance, ZNodeInstance* node, int withChildren);
// The morph-target data word of the node's (or soft skin's) morph block; null when none.
const uint32_t* zaGetNodeMorphData(const ZActorInstance* instance, const ZNodeInstance* node);
// Copies up to `count` targets and weights; the slots up to the last non-zero weight.
int zaGetNodeMorphWeights(void* ignored, const ZNodeInstance* node, int count, uint8_t* targets,
                          float* weights);
typedef int (*ZNodeVisitor)(void* context, ZNodeInstance* node, void* user);
// Depth-first walk; 0 as soon as the visitor returns 0, else 1.
int zaForEachNode(ZNodeInstance* first, void* context, ZNodeVisitor visit, void* user);

// ---------------------------------------------------------------------------
// Animation
// ---------------------------------------------------------------------------

// Advances every channel queue of the ring and its subtrees by `step`; the
// number of active channels visited. rootMotion (may be null) receives the
// root-motion node's movement.
int zaUpdateActorAnimation(ZActorInstance* instance, ZNodeInstance* first, float step, ZVector* rootMotion);
// Queues a channel of type 1-3 on the node and its children not excluded
// (copies without callback); speed 0 the segment's, start -1 its start. A full
// queue drops it.
void zaQueueNodeAnimation(ZActorInstance* instance, ZNodeInstance* node, int type, const ZAnimSegment* segment,
                          const ZAnimSegment* segment2, int32_t speed, int32_t speed2, int32_t start,
                          int32_t start2, float weightSpeed, uint16_t flags, ZAnimCallback callback,
                          void* user, int32_t loopCount);
// Null node: every root node not excluded.
void zaPlayNodeAnimation(ZActorInstance* instance, ZNodeInstance* node, const ZAnimSegment* segment,
                         int32_t speed, int32_t start, uint16_t flags, ZAnimCallback callback, void* user,
                         int32_t loopCount);
// Blend from the first segment to the second as the weight rises.
void zaBlendNodeAnimation(ZActorInstance* instance, ZNodeInstance* node, const ZAnimSegment* segment,
                          const ZAnimSegment* segment2, int32_t speed, int32_t speed2, int32_t start,
                          int32_t start2, float weightSpeed, uint16_t flags, ZAnimCallback callback,
                          void* user, int32_t loopCount);
// Fades from the current pose into the segment.
void zaFadeInNodeAnimation(ZActorInstance* instance, ZNodeInstance* node, const ZAnimSegment* segment,
                           int32_t speed, int32_t start, float weightSpeed, uint16_t flags,
                           ZAnimCallback callback, void* user, int32_t loopCount);
// A blend whose segments end together.
void zaBlendNodeAnimationSynced(ZActorInstance* instance, ZNodeInstance* node, const ZAnimSegment* segment,
                                const ZAnimSegment* segment2, int32_t speed, int32_t start, int32_t start2,
                                uint16_t flags, ZAnimCallback callback, void* user, int32_t loopCount);
// Follows the channel queue of the list node.
void zaQueueNodeAnimationList(ZActorInstance* instance, ZNodeInstance* node, ZNodeInstance* list,
                              float weightSpeed, uint16_t flags, ZAnimCallback callback, void* user);
// Clears the queue from current + start (callbacks with reason 1); the pose becomes the held pose.
void zaFlushNodeAnimation(ZActorInstance* instance, ZNodeInstance* node, int withChildren, int start);
// Changes the current channel: mask 1 speed, 2 second speed, 4 weight speed, 8 weight.
void zaSetNodeAnimationParams(ZNodeInstance* node, int withChildren, int32_t speed, int32_t speed2,
                              float weightSpeed, float weight, unsigned mask);
// Sets the current channel's weight.
void zaSetNodeChannelWeight(void* ignored, ZNodeInstance* node, float weight, int withChildren);
// Mask 1 callback, 2 user value, 4 also the children's channels.
void zaSetNodeChannelCallback(ZActorInstance* instance, ZNodeInstance* node, ZAnimCallback callback,
                              void* user, unsigned mask, int start);
// flags = (values & mask) | (flags & ~mask) on the active channels from current + start.
void zaSetNodeChannelFlags(ZActorInstance* instance, ZNodeInstance* node, uint16_t mask, uint16_t values,
                           int start, int withChildren);
// Takes over the other node's queue when its current channel is a fade-in.
void zaTakeNodeFadeChannels(ZNodeInstance* node, ZNodeInstance* other, int withChildren);
// Copies channels, indices and poses (null nodes: every root of both).
void zaCopyInstanceAnimation(ZActorInstance* instance, ZNodeInstance* node, ZActorInstance* other,
                             ZNodeInstance* otherNode, int withChildren);
// 1 and the current segment (a blend's second) when a channel is active.
int zaGetNodeCurrentAnimation(ZActorInstance* instance, ZNodeInstance* node, int searchChildren,
                              const ZAnimSegment** segment);
// The current channel's time, else the node's last posed frame.
int32_t zaGetNodeAnimationFrame(ZActorInstance* instance, ZNodeInstance* node);

// Posing (null node: every root node).
void zaSetNodeAnimationFrame(ZActorInstance* instance, ZNodeInstance* node, int32_t time, int withChildren);
// Samples every track with keys, whatever the node and instance flags.
void zaSetNodeTreeAnimationFrame(ZActorInstance* instance, ZNodeInstance* node, int32_t time, int withChildren);
// Holds the current pose, then blends from it toward the sample at the time.
void zaBlendNodeToFrame(ZActorInstance* instance, ZNodeInstance* node, int32_t time, float weight,
                        int withChildren);
// Blends from the held pose toward the sample at the node's frame.
void zaBlendNodeFromHeldPose(ZActorInstance* instance, ZNodeInstance* node, float weight, int withChildren);
// Sets the frame and copies the current pose into the held pose.
void zaHoldNodePose(ZActorInstance* instance, ZNodeInstance* node, int32_t time, int withChildren);
// Blends the samples at two times.
void zaBlendNodeFrames(ZActorInstance* instance, ZNodeInstance* node, int32_t time1, int32_t time2,
                       float weight, int withChildren);
// Weighted mixes of samples at three or four times (weights normalised).
void zaMixNodeFrames4(ZActorInstance* instance, ZNodeInstance* node, int32_t t1, float w1, int32_t t2, float w2,
                      int32_t t3, float w3, int32_t t4, float w4, int withChildren);
void zaMixNodeFrames3(ZActorInstance* instance, ZNodeInstance* node, int32_t t1, float w1, int32_t t2, float w2,
                      int32_t t3, float w3, int withChildren);

// Sampling. Keys are offsets inside the model image, so the model is passed.
void zaSamplePositionKeys(ZVector* out, const ZActor* model, const ZKeyTrack* track, int32_t time);
void zaSampleOrientationKeys(ZQuaternion* out, const ZActor* model, const ZOrientationTrack* track, int32_t time);
void zaSampleMorphKeys(float* weights, uint8_t* targets, const ZActor* model, const ZMorphTrack* track,
                       int32_t time);

// ---------------------------------------------------------------------------
// Lights
// ---------------------------------------------------------------------------

enum : int32_t { ZLIGHT_NONE = 0, ZLIGHT_DIRECTIONAL = 1, ZLIGHT_POINT = 2, ZLIGHT_SPOT = 3 };
enum : uint32_t { ZLIGHTFLAG_ENABLED = 0x1, ZLIGHTFLAG_ALLOCATED = 0x2, ZLIGHTFLAG_SPECULAR = 0x4 };

struct ZLight {
  int32_t type;
  ZLight *next, *previous;
  float parameter;
  uint32_t flags;
  int32_t red, green, blue;  // doubled
  int32_t deviceIndex;
  ZVector position;  // directional: the direction as given
  ZVector vector;    // directional: normalised direction; point: x = attenuation; spot: target - position
  ZVector spotDirection;
  float attenuation, cone, cosHalfCone;
};

// Empties both rings; 1.
int zaInitLights();
// Nothing to release.
void zaShutdownLights();
// Null light: allocated here. Disabled, untyped, nothing sent. Null on failure.
ZLight* zaCreateLight(ZLight* light, uint32_t flags);
// Disables, unlinks and (when the module made it) frees the light.
void zaDeleteLight(ZLight* light);
// Each gives the light its type and geometry and uploads it.
void zaSetDirectionalLight(ZLight* light, const ZVector* direction);
void zaSetPointLight(ZLight* light, const ZVector* position, float attenuation);
void zaSetSpotLight(ZLight* light, const ZVector* position, const ZVector* target, float attenuation, float cone);
// Moves the light between the rings; enabling beyond the limit logs and refuses.
void zaEnableLight(ZLight* light, int on);
// Stores the ambient colour (128 = full) and sets the device's ambient state.
void zaSetAmbientLight(int red, int green, int blue);
// The stored ambient colour (not doubled).
void zaGetAmbientLight(int* colour);
// Colour (stored doubled), parameter and flags; each uploads the light.
void zaSetLightColour(ZLight* light, int red, int green, int blue);
void zaSetLightParameter(ZLight* light, float value);
void zaSetLightFlags(ZLight* light, uint32_t set, uint32_t clear);
// Sends the light's description to its device light (nothing without a device).
void zaUploadLight(const ZLight* light);
// CPU lighting at a point: ambient plus every enabled light.
void zaEvaluateLighting(const ZVector* point, const ZVector* normal, int* colour);
// Ring walks for the shader generator and device-light restore: the first
// enabled (or disabled) light, null when none; then zaNextLight.
ZLight* zaFirstLight(int enabled);
ZLight* zaNextLight(const ZLight* light);
// Enabled lights, and the most that may be enabled (the device's limit, 32 without one).
int zaGetEnabledLightCount();
int zaGetMaxLights();

// ---------------------------------------------------------------------------
// Aiming and mesh extraction
// ---------------------------------------------------------------------------

// Each sets the node's orientation toward a world target and marks it
// changed; flags bit 0 rebuilds the node matrix (bit 1: with its children).
void zaAimNodeAt(ZActorInstance* instance, ZNodeInstance* node, const ZVector* target, float min1, float max1,
                 float offset1, float min2, float max2, float offset2, float blend, unsigned flags);
// Relative to the current orientation; only when it changed in this update.
void zaAimNodeAtLimited(ZActorInstance* instance, ZNodeInstance* node, const ZVector* target, float min1,
                        float max1, float min2, float max2, float blend, unsigned flags);
void zaAimNodeAtUnlimited(ZActorInstance* instance, ZNodeInstance* node, const ZVector* target, float blend,
                          unsigned flags);
void zaPointNodeAxisAt(ZActorInstance* instance, ZNodeInstance* node, const ZVector* target, const ZVector* axis,
                       float blend, float angleScale, unsigned flags);
// Copies stream 0-3 of the mesh nodes of the subtree (null: every root's)
// into the buffer (null: a new heap block the caller frees), positions and
// normals transformed. Flags: 0x1 count only, 0x2 zero first, 0x4 visible
// nodes only (with 0x8 hidden ones only), 0x10000 world space, 0x20000 no
// transform (else model space). The buffer, or null when nothing was copied.
void* zaGetActorTriangles(ZActorInstance* instance, ZNodeInstance* node, int stream, uint32_t* vertexCount,
                          uint32_t* triangleCount, uint32_t* byteSize, void* buffer, unsigned flags);

// ---------------------------------------------------------------------------
// Actor lists: instances kept together by model, animated, updated and drawn
// as a batch
// ---------------------------------------------------------------------------

struct ZActorListEntry {
  ZActorInstance* instance;  // null in the sentinel
  ZActorListEntry *previous, *next;
};
struct ZActorList {
  ZActorListEntry* sentinel;
  uint32_t flags;  // bit 0: needs no sorting
};

// Null when the allocation fails.
ZActorList* zaCreateActorList(uint32_t flags);
// Frees the list and its entries; the instances are untouched.
void zaDeleteActorList(ZActorList* list);
// Inserts the instance next to those of its model.
void zaAddToActorList(ZActorList* list, ZActorInstance* instance);
// 1 when the instance's entry was found and removed.
int zaRemoveFromActorList(ZActorList* list, ZActorInstance* instance);
// Sorts by descending model address unless bit 0 says it needs none.
void zaSortActorList(ZActorList* list);
// Batch animation (the sum of the channels visited) and transform update.
int zaAnimateActorList(ZActorList* list, float step, ZVector* rootMotion);
void zaUpdateActorList(ZActorList* list, unsigned flags);
// Draws every instance in draw class 1 with culling; how many were drawn.
int zaDrawActorList(ZActorList* list);

// ---------------------------------------------------------------------------
// Actor cameras
// ---------------------------------------------------------------------------

// Fills a point and its extra value (roll) from the user value.
typedef void (*ZCameraPointFunc)(ZVector* point, float* extra, void* user);

enum : uint32_t {
  ZCAMERASPEC_POINT = 0, ZCAMERASPEC_VECTOR = 1, ZCAMERASPEC_NODE = 2, ZCAMERASPEC_QUATERNION = 3,
  ZCAMERASPEC_QUATERNIONPTR = 4, ZCAMERASPEC_ANGLES = 5, ZCAMERASPEC_ANGLESPTR = 6, ZCAMERASPEC_FUNCTION = 7,
};

// What one placement record holds, by kind: 0 x, y, z, extra; 1 pointer to a
// ZVector, extra; 2 pointer to a ZMatrix, node (or null), x, y, z, extra;
// 3 quaternion x, y, z, w; 4 pointer to a ZQuaternion; 5 angles x, y, z and
// order; 6 pointer to three floats and order; 7 function and user value.
struct ZCameraSpec {
  float x, y, z, w;
  float extra;
  const void* pointer;
  ZNodeInstance* node;
  ZCameraPointFunc function;
  void* user;
  int32_t order;
  uint32_t kind;
};

struct ZCamera {
  ZCameraSpec position;
  ZCameraSpec target;
  uint32_t flags;  // bit 0: allocated by the module
  float fovH, fovV, nearClip, farClip;
  ZCamera *next, *previous;
};

// Empties the camera ring (the module start does it too).
void zaInitCameras();
// Null camera: allocated here. After the flags come the position
// placement, then the target placement: each its kind, then its
// data (floats as double, pointers, order codes as int). The lens is the
// display's current one. Null when the allocation fails.
ZCamera* zaCreateCamera(ZCamera* camera, uint32_t flags, ...);
// Replace one placement, given as in zaCreateCamera.
void zaSetCameraPositionSpec(ZCamera* camera, ...);
void zaSetCameraTargetSpec(ZCamera* camera, ...);
// mask 0x1 horizontal, 0x2 vertical field of view, 0x4 near, 0x8 far.
void zaSetCameraLens(ZCamera* camera, float fovH, float fovV, float nearClip, float farClip, unsigned mask);
// Makes the camera (or none) active; the previous one.
ZCamera* zaSetActiveCamera(ZCamera* camera);
// The active camera, null when none.
ZCamera* zaGetActiveCamera();
// Null deletes every camera.
void zaDeleteCamera(ZCamera* camera);
// Deletes every camera.
void zaDeleteAllCameras();
// The display's hook: copies the active camera into the display's camera;
// 0 when none is active.
int zaApplyActiveCamera();

// ---------------------------------------------------------------------------
// Extra systems: named pools of fixed-size items with callbacks
// ---------------------------------------------------------------------------

struct ZExtraSystem;
// args: the variable arguments of zaAddExtraItem, null for a copy.
typedef void (*ZExtraAddFunc)(ZExtraSystem* system, void* item, std::va_list* args);
typedef int (*ZExtraUpdateFunc)(ZExtraSystem* system, int count, void** items, void* argument);
// 0 refuses the removal.
typedef int (*ZExtraRemoveFunc)(ZExtraSystem* system, void* item);
typedef void (*ZExtraDrawFunc)(ZExtraSystem* system, int count, void** items, void* argument);
// phase 0 after creation, 1 before deletion.
typedef void (*ZExtraSystemFunc)(ZExtraSystem* system, int phase);

enum : uint32_t { ZEXTRAFLAG_RECYCLE = 0x1, ZEXTRAFLAG_IDENTITY = 0x2, ZEXTRAFLAG_TRANSFORM = 0x4 };

struct ZExtraSystem {
  uint32_t nameCRC;
  uint32_t flags;
  ZExtraSystem *next, *previous;
  int32_t capacity, itemSize, liveCount, nextSlot;
  int32_t requestedItemSize;  // what a copy takes from its source
  ZExtraAddFunc add;
  ZExtraUpdateFunc update;
  ZExtraRemoveFunc remove;
  ZExtraDrawFunc draw;
  ZExtraSystemFunc system;
  int32_t* used;
  void** live;
  uint8_t* items;
  void* userArea;
  int32_t userSize;
  int32_t largestLive;
  ZVector position;
  ZQuaternion orientation;
  ZMatrix world;
  const ZMatrix* parentMatrix;
  ZNodeInstance* parentNode;
};

// Null when the allocation fails.
ZExtraSystem* zaCreateExtraSystem(const char* name, ZExtraAddFunc add, ZExtraUpdateFunc update,
                                  ZExtraRemoveFunc remove, ZExtraDrawFunc draw, ZExtraSystemFunc system,
                                  int itemSize, int capacity, uint32_t flags, int userSize);
// Null deletes every system.
void zaDeleteExtraSystem(ZExtraSystem* system);
// Deletes every extra system.
void zaDeleteAllExtraSystems();
// The first system of that name, null when none.
ZExtraSystem* zaFindExtraSystem(const char* name);
// A new item (the add callback gets the variable arguments), or null.
void* zaAddExtraItem(ZExtraSystem* system, ...);
// A new item copied from the source (the add callback gets null), or null.
void* zaAddExtraItemCopy(ZExtraSystem* system, const void* source);
// 1 when removed, 0 when refused or out of range.
int zaRemoveExtraItem(ZExtraSystem* system, int liveIndex);
// Null clears every system. 0.
int zaClearExtraSystem(ZExtraSystem* system);
// Position and orientation mark the transform for rebuilding; the parent is followed at every update.
void zaSetExtraSystemPosition(ZExtraSystem* system, float x, float y, float z);
void zaSetExtraSystemOrientation(ZExtraSystem* system, const ZQuaternion* q);
void zaSetExtraSystemParent(ZExtraSystem* system, const ZMatrix* matrix, ZNodeInstance* node);
// Null updates every system; the update callback's (last) result.
int zaUpdateExtraSystem(ZExtraSystem* system, void* argument);
// Sets the world matrix and calls the draw callback when items are live (null: every system).
void zaDrawExtraSystem(ZExtraSystem* system, void* argument);
// Replaces the system by one of the new capacity (items are lost).
ZExtraSystem* zaResizeExtraSystem(ZExtraSystem* system, int capacity);

// ---------------------------------------------------------------------------
// Vertex-shader generator: actor meshes and soft skins are drawn through
// vs.1.1 shaders written at run time from code fragments, cached per
// lighting state. The display creates, empties and releases the selector
// through its hooks, which zaInitShaderGenerator sets.
// ---------------------------------------------------------------------------

struct ZTexture;
struct ZVertexShaderEntry;

enum : int32_t {
  ZSHADER_DESCRIPTIONS = 64,    // lighting states cached
  ZSHADER_ENTRIES = 16,         // shaders per lighting state
  ZSHADER_FRAGMENTS = 32,       // fragments per shader
  ZSHADER_TEXTSIZE = 4096,      // bytes of one shader's text
  ZSHADER_FIRSTSKINNED = 48,    // first fragment constant of a skinned shader
  ZSHADER_FIRSTUNSKINNED = 2,   // and of an unskinned one
  ZSHADER_WORLDVIEWPROJ = 92,   // c92-c95: transposed world x view-projection
};

// Mode flags of a pass.
enum : uint32_t {
  ZSHADERMODE_PASS0 = 0x1, ZSHADERMODE_RAMP = 0x2, ZSHADERMODE_SHELL = 0x4, ZSHADERMODE_SHELLVERTEX = 0x8,
  ZSHADERMODE_RIMFADE = 0x10, ZSHADERMODE_FLAT = 0x20, ZSHADERMODE_ENVCOLOUR = 0x40,
  ZSHADERMODE_ENVIRONMENT = 0x80, ZSHADERMODE_OVERLAY = 0x100, ZSHADERMODE_VERTEXALPHA = 0x200,
  ZSHADERMODE_OPAQUE = 0x400, ZSHADERMODE_NORMAL = 0x800, ZSHADERMODE_UNLIT = 0x1000,
};

// Compared as whole words.
struct ZShaderLightingKey {
  uint32_t fog, lighting, directional, point, spot;
};
struct ZShaderModeKey {
  uint32_t boneWeights, pass, flags;
  uintptr_t parameter;  // render mode 8: the pass parameter; else 0
};

struct ZShaderFragmentContext {
  ZActorInstance* instance;
  int32_t pass;
  int32_t firstRegister;
};

// One piece of shader text with the constants and states it needs. Text
// references: %0-%7 the operands given when appended, %c0-%c9 the
// fragment's own constant registers. Render mode 8 passes a fragment of the
// caller's own (the first word of its pass parameter).
class CZShaderFragment {
 public:
  // text: static, not owned; the line count is counted here.
  CZShaderFragment(int operandCount, int constantCount, const char* text);
  virtual ~CZShaderFragment() = default;
  virtual void SetConstants(const ZShaderFragmentContext*) {}
  virtual void SetStates(const ZShaderFragmentContext*) {}
  virtual void RestoreStates(const ZShaderFragmentContext*) {}
  virtual int GetConstantCount() const { return constantCount; }
  // Records the fragment in the entry and appends its text, operands
  // substituted, to `text` (a ZSHADER_TEXTSIZE buffer). The line count, or 0
  // when the fragment takes more than 8 operands or the text would not fit.
  static int AppendFragment(CZShaderFragment* fragment, ZVertexShaderEntry* entry, char* text, ...);

  int32_t lineCount;
  int32_t operandCount;
  int32_t constantCount;
  const char* text;
};

struct ZVertexShaderEntry {
  ZShaderModeKey key;
  uint32_t handle;  // device shader; 0 when assembly or creation failed (never drawn)
  int32_t fragmentCount;
  CZShaderFragment* fragments[ZSHADER_FRAGMENTS];
  int32_t firstRegister[ZSHADER_FRAGMENTS];
};

struct ZShaderDescription {
  ZShaderLightingKey key;
  ZVertexShaderEntry* entries;  // a fixed block of ZSHADER_ENTRIES
  int32_t entryCount;
  uint32_t lastUseFrame;
  int32_t useCount;
};

// Pass parameters of the render modes that read one (zaSetActorRenderMode).
struct ZShaderRampParameter {  // mode 2
  ZTexture* texture;  // null: row coordinate 0
  int32_t row;
  const ZLight* light;
};
struct ZShaderShellParameter {  // modes 4 and 6
  float push;
  int32_t red, green, blue, alpha;
};
struct ZShaderShellVertexParameter {  // mode 5
  float push;
  int32_t alpha;
};
struct ZShaderEnvironmentParameter {  // mode 7; flags bits 0-1 choose the stage-1 blend
  ZTexture* texture;
  int32_t blendMode;
  int32_t alpha;
  int32_t stage;  // written: the stage the reflection used
  uint32_t flags;
};
struct ZShaderOverlayParameter {  // mode 9
  int32_t red, green, blue, alpha;
};

// Sets the display's shader-selector hooks (actor module start) and clears
// them, releasing a selector still alive (actor module shutdown).
void zaInitShaderGenerator();
void zaShutdownShaderGenerator();
// Display start: creates the empty cache and the fragments (hook).
void zInitShaderSelector();
void zInitShaderSelectorPlatformSpecific();
// Display stop: deletes every cached device shader and frees the cache (hook).
void zShutdownShaderSelector();
void zShutdownShaderSelectorPlatformSpecific();
// Device loss: deletes every cached device shader and empties the cache (hook).
void zFlushShaderSelector();
// Selects (or generates) the shader of one pass, loads its constants and
// states and selects it with the vertex buffer of `mesh` (a mesh node's mesh
// block, whose word at offset 4 is the heap reference of its ZVertexBuffer)
// or, with null, the model's soft skin. The world x view-projection must be
// in c92-c95. 1 to draw; 0 when the mode is not drawn in this pass or no
// shader can be had. The draw paths then call RestoreStates of each fragment
// of zaGetCurrentShaderEntry().
int zaShaderSelect(ZActorInstance* instance, int pass, const void* mesh);
// RestoreStates of every fragment of the current entry.
void zaShaderRestoreStates(ZActorInstance* instance, int pass);
// Makes the current lighting state's description current; 0 when none.
int zaShaderSelectLighting();
// The entry last selected or generated; null when none.
ZVertexShaderEntry* zaGetCurrentShaderEntry();
// Fills the key from the fog and lighting states and the enabled lights.
void zBuildShaderLightingKey(ZShaderLightingKey* key);
// A free or the least recently used description, given the key; never null.
ZShaderDescription* zAllocShaderDescription(const ZShaderLightingKey* key);
// Generates, assembles and creates a shader into the description's next
// slot; null when its slots are all used.
ZVertexShaderEntry* zaGenerateShader(ZShaderDescription* description, const ZShaderModeKey* key,
                                     ZActorInstance* instance, int pass);
// Assembles the text buffer and creates the device shader into the entry.
void zGenerateShaderPlatformSpecific(ZVertexShaderEntry* entry, ZActorInstance* instance);
// Records the fragment; its first constant register, -1 when the entry is full.
int zAddShaderFragment(ZVertexShaderEntry* entry, CZShaderFragment* fragment);

// ---------------------------------------------------------------------------
// Drawing: meshes, soft skins, morphs, shadow volumes, sets, device lights,
// particle sprites
// ---------------------------------------------------------------------------
#include "engine/actor/zactor_draw.h"

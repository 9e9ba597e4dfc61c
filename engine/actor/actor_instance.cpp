// Actor instances: creation, the transform and node-matrix updates, drawing
// dispatch.
#include <cstring>

#include "engine/actor/actor_internal.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"

namespace {

// Builds, updates and draws instances of a model. Creation mirrors the model's sibling rings as a
// tree of node instances in one heap block and points their tracks into the model image. An update
// turns position, orientation and scale into the world matrix, may test the box against the view,
// and computes node matrices from the poses, parents before children and in the instance's own
// space. Drawing relies on those matrices and on the stored view result, so an update has to come
// first.
int gGlobalAlpha = 256;

// Siblings form a closed ring, so the loop ends when it is back at the first node, and children
// are counted by recursion. The result sizes the block that BuildRing fills, so both must visit
// the same nodes.
uint32_t CountNodes(const ZActor* model, const ZActorNode* first) {
  if (!first) return 0;
  uint32_t n = 0;
  const ZActorNode* node = first;
  do {
    n += 1 + CountNodes(model, zaFirstChild(model, node));
    node = zaNextSibling(model, node);
  } while (node != first);
  return n;
}

// The tracks are pointers into the model image, not copies, so the model must stay in place while
// the instance uses them. A negative event count becomes 0.
void SetNodeTracks(const ZActor* model, ZNodeInstance* ni, const ZActorNode* mn) {
  ni->modelNode = mn;
  ni->positionTrack = &mn->position;
  ni->scaleTrack = &mn->scale;
  ni->orientationTrack = &mn->orientation;
  ni->events = zaNodeEvents(model, mn);
  ni->eventCount = mn->eventCount > 0 ? mn->eventCount : 0;
}

// Samples each track that has keys at 0. It reads the track pointers in the node instance, so
// SetNodeTracks has to run first.
void RestPose(const ZActor* model, ZNodeInstance* ni) {
  if (zaTrackHasKeys(ni->positionTrack)) zaSamplePositionKeys(&ni->pose.position, model, ni->positionTrack, 0);
  else ni->pose.position = {0, 0, 0, 1};
  if (zaTrackHasKeys(ni->scaleTrack)) zaSamplePositionKeys(&ni->pose.scale, model, ni->scaleTrack, 0);
  else ni->pose.scale = {0, 0, 0, 1};
  if (zaTrackHasKeys(ni->orientationTrack))
    zaSampleOrientationKeys(&ni->pose.orientation, model, ni->orientationTrack, 0);
  else ni->pose.orientation = {0, 0, 0, 1};
}

// Places one sibling ring in the block, taking a stride per node and descending into a node's
// children before its next sibling. The cursor is shared by reference across the recursion: a root
// with two childless children gets offsets 0, stride and 2 * stride. The first node therefore sits
// at the start of the block, which zaDeleteActorInstance relies on.
ZNodeInstance* BuildRing(ZActorInstance* inst, const ZActorNode* firstModel, ZNodeInstance* parent,
                         uint8_t*& cursor, size_t stride, int channels) {
  const ZActor* model = inst->model;
  ZNodeInstance *first = nullptr, *prev = nullptr;
  const ZActorNode* mn = firstModel;
  do {
    auto* ni = reinterpret_cast<ZNodeInstance*>(cursor);
    cursor += stride;
    ni->flags = mn->flags;
    SetNodeTracks(model, ni, mn);
    ni->morphTrack = zaNodeMorphTrack(model, mn);
    if (ni->morphTrack) ni->flags |= ZNODEFLAG_MORPH | ZNODEFLAG_MORPHDATA;
    ni->parent = parent;
    ni->channelCount = uint8_t(channels);
    // The channels lie directly behind their node, in the extra room that stride includes.
    ni->channels = channels ? reinterpret_cast<ZAnimChannel*>(ni + 1) : nullptr;
    ni->previousChannel = 255;
    ni->currentChannel = 0;
    zaMatrixIdentity(&ni->offset);
    zaMatrixIdentity(&ni->matrix);
    zaMatrixIdentity(&ni->childFrame);
    RestPose(model, ni);
    ni->held = ni->pose;
    if (!first) first = ni;
    else {
      prev->next = ni;
      ni->previous = prev;
    }
    prev = ni;
    if (const ZActorNode* child = zaFirstChild(model, mn))
      ni->firstChild = BuildRing(inst, child, ni, cursor, stride, channels);
    mn = zaNextSibling(model, mn);
  } while (mn != firstModel);
  // Closes the ring in both directions; a lone node ends up linked to itself.
  prev->next = first;
  first->previous = prev;
  return first;
}

// Walks the model's and the instance's trees in parallel.
template <typename F>
void ParallelWalk(const ZActor* model, const ZActorNode* mn, ZNodeInstance* ni, F&& f) {
  // Nodes are paired by place in the tree, not by name. Each ring stops as soon as either side is
  // back at its start, so surplus nodes of the longer ring are not visited.
  if (!mn || !ni) return;
  const ZActorNode* mfirst = mn;
  ZNodeInstance* ifirst = ni;
  do {
    f(mn, ni);
    ParallelWalk(model, zaFirstChild(model, mn), ni->firstChild, f);
    mn = zaNextSibling(model, mn);
    ni = ni->next;
  } while (mn != mfirst && ni != ifirst);
}

void SkinMatrix(ZActorInstance* inst, ZNodeInstance* node) {
  if (node->modelNode->type != ZNODETYPE_BONE || !inst->skinning) return;
  ZMatrix m;
  // Takes a vertex from the bind pose into the bone's space and on to the bone's current place, so
  // the node matrix must be final before this runs.
  zaMatrixThen(&m, zaBoneInverseBind(node->modelNode), &node->matrix);
  float(*out)[4] = inst->skinning[zaBoneIndex(node->modelNode)];
  // Stores the matrix transposed and drops its last column. The translation in m[3][0] to m[3][2]
  // lands in the fourth column of the three output rows.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) out[r][c] = m.m[c][r];
}

void Rotation3(ZMatrix* m, const ZQuaternion* q) { zMatrixFromQuaternion(m, q); }

}  // namespace

// The multiply takes the later transform as its left operand, so the arguments swap here and
// callers can write them in the order they apply.
void zaMatrixThen(ZMatrix* out, const ZMatrix* first, const ZMatrix* second) {
  zMatrixMultiply(out, second, first);
}

void zaMatrixIdentity(ZMatrix* m) { zMatrixScale(m, 1, 1, 1); }

ZActorInstance* zaCreateActorInstance(ZActorInstance* instance, ZActor* model, int channelsPerNode,
                                      const char* file, int line) {
  // The upper limit exists because the channel count is stored in a uint8_t.
  if (!model || channelsPerNode < 0 || channelsPerNode > 255) return nullptr;
  // Reserves 64 bytes per bone; the 3 by 4 float matrix that SkinMatrix writes takes 48 of them.
  const unsigned skinBytes = 64u * model->boneCount;
  const bool own = !instance;
  uint16_t flags = 0;
  void* skin = nullptr;
  if (own) {
    // The instance and its skinning matrices share one allocation here, so freeing the instance
    // frees both.
    instance = static_cast<ZActorInstance*>(
        zkHeapAllocFill(unsigned(sizeof(ZActorInstance)) + skinBytes, 0, file, line, ZACTOR_HEAPFLAGS));
    if (!instance) return nullptr;
    flags = ZINSTANCEFLAG_ALLOCATED;
    if (skinBytes) skin = instance + 1;
  } else {
    // A caller's own storage is wiped, so an instance still in use there has to be deleted first
    // or its node block is lost. Its skinning matrices get a block of their own.
    std::memset(instance, 0, sizeof(*instance));
    if (skinBytes) {
      skin = zkHeapAllocFill(skinBytes, 0, file, line, ZACTOR_HEAPFLAGS);
      if (!skin) return nullptr;
    }
  }
  instance->flags = flags;
  instance->skinning = static_cast<float(*)[3][4]>(skin);
  instance->position = {0, 0, 0, 1};
  instance->scale = {1, 1, 1, 1};
  instance->orientation = {0, 0, 0, 1};
  zaMatrixIdentity(&instance->rotation);
  zaMatrixIdentity(&instance->world);
  zaMatrixIdentity(&instance->rotationTranslation);
  zaMatrixIdentity(&instance->inverseWorld);
  instance->boundsMin[0] = model->minX, instance->boundsMin[1] = model->minY, instance->boundsMin[2] = model->minZ;
  instance->boundsMax[0] = model->maxX, instance->boundsMax[1] = model->maxY, instance->boundsMax[2] = model->maxZ;
  instance->model = model;

  const ZActorNode* root = zaGetRootNode(model);
  const uint32_t count = CountNodes(model, root);
  const size_t stride = sizeof(ZNodeInstance) + sizeof(ZAnimChannel) * size_t(channelsPerNode);
  if (count) {
    // The product is taken in 64 bits and checked before it is narrowed for the heap call. A size
    // that is too large is handled like a failed allocation.
    const uint64_t bytes = uint64_t(count) * stride;
    void* block = bytes < 0x7FFFFFFF ? zkHeapAllocFill(unsigned(bytes), 0, file, line, ZACTOR_HEAPFLAGS) : nullptr;
    if (!block) {
      // With an allocated instance the skinning matrices go with it; otherwise only they were
      // allocated here, and the caller keeps the storage.
      if (own) zkHeapFree(instance);
      else zkHeapFree(skin);
      return nullptr;
    }
    uint8_t* cursor = static_cast<uint8_t*>(block);
    instance->nodes = BuildRing(instance, root, nullptr, cursor, stride, channelsPerNode);
  }
  // Remembers the node named "motion", because the matrix updates treat its children differently.
  instance->motionNode = zaFindNodeByCRC(instance->nodes, zkStringCRC("motion"));
  instance->renderMode[0] = 1;
  instance->segments = zaSegments(model);
  instance->segmentCount = model->segmentCount;
  instance->alpha = 255;
  return instance;
}

void zaDeleteActorInstance(ZActorInstance* instance) {
  if (!instance) return;
  zkHeapFree(instance->nodes);  // the first node starts the block
  instance->nodes = nullptr;
  // The flag set at creation tells who owns the storage. An allocated instance contains its
  // skinning matrices, so they must not be freed separately; a caller's instance gives up only its
  // own skinning block.
  if (instance->flags & ZINSTANCEFLAG_ALLOCATED) {
    zkHeapFree(instance);
  } else {
    zkHeapFree(instance->skinning);
    instance->skinning = nullptr;
  }
}

// Points the instance at the tracks, events, segments and bounds of a model with the same node
// layout. Poses of nodes with keys are left as they are, and node flags are taken afresh from the
// model, which discards changes made on the instance. It does not set instance->model.
void zaRefreshActorInstance(ZActor* model, ZActorInstance* instance) {
  instance->segments = zaSegments(model);
  instance->segmentCount = model->segmentCount;
  instance->boundsMin[0] = model->minX, instance->boundsMin[1] = model->minY, instance->boundsMin[2] = model->minZ;
  instance->boundsMax[0] = model->maxX, instance->boundsMax[1] = model->maxY, instance->boundsMax[2] = model->maxZ;
  ParallelWalk(model, zaGetRootNode(model), instance->nodes, [&](const ZActorNode* mn, ZNodeInstance* ni) {
    SetNodeTracks(model, ni, mn);
    ni->flags = mn->flags;
    if (zaNodeMorphTrack(model, ni->modelNode)) ni->flags |= ZNODEFLAG_MORPH | ZNODEFLAG_MORPHDATA;
    if (!zaTrackHasKeys(ni->positionTrack)) ni->pose.position = {0, 0, 0, 1};
    if (!zaTrackHasKeys(ni->scaleTrack)) ni->pose.scale = {0, 0, 0, 1};
    if (!zaTrackHasKeys(ni->orientationTrack)) ni->pose.orientation = {0, 0, 0, 1};
  });
}

// Swaps what is drawn but not what animates. The key tracks, events and segments still point into
// the earlier model, which must stay loaded as long as they do. The skinning block keeps its size
// from creation, so the new model's bone indices have to fit it.
void zaChangeActorInstanceModel(ZActor* model, ZActorInstance* instance) {
  instance->model = model;
  ParallelWalk(model, zaGetRootNode(model), instance->nodes, [&](const ZActorNode* mn, ZNodeInstance* ni) {
    ni->flags &= uint16_t(~(ZNODEFLAG_MORPH | ZNODEFLAG_MORPHDATA));
    ni->modelNode = mn;
    ni->morphTrack = zaNodeMorphTrack(model, mn);
    if (ni->morphTrack) ni->flags |= ZNODEFLAG_MORPH | ZNODEFLAG_MORPHDATA;
  });
}

const ZAnimSegment* zaFindAnimSegment(const ZActorInstance* instance, uint32_t nameCRC) {
  // Returns the first segment with the checksum, or null when there is no table or no match.
  for (uint32_t i = 0; instance->segments && i < instance->segmentCount; ++i)
    if (instance->segments[i].nameCRC == nameCRC) return &instance->segments[i];
  return nullptr;
}

const ZAnimSegment* zaFindAnimSegmentByName(const ZActorInstance* instance, const char* name) {
  return zaFindAnimSegment(instance, zkStringCRC(name));
}

ZActorInstance* zaSetActorRenderMode(ZActorInstance* instance, int pass, int mode, void* parameter) {
  // Passes outside 0 to 2 are ignored, and the instance is returned either way.
  if (pass >= 0 && pass < 3) {
    instance->renderMode[pass] = mode;
    instance->renderParameter[pass] = parameter;
  }
  return instance;
}

void zaSetGlobalAlpha(int alpha) {
  // The texture factor tops out at 255, but the value is remembered as given: after a call with
  // 256, zaGetGlobalAlpha returns 256.
  zdSetTextureFactorAlpha(alpha >= 256 ? 255 : alpha);
  gGlobalAlpha = alpha;
}

int zaGetGlobalAlpha() { return gGlobalAlpha; }

// Scale applies first, then rotation, then translation. The rotation and the unscaled rotation
// with translation are kept in the instance besides the full world matrix.
void zaBuildInstanceTransform(ZActorInstance* inst) {
  zMatrixFromQuaternion(&inst->rotation, &inst->orientation);
  zMatrixCopyWithTranslation(&inst->rotationTranslation, inst->position.x, inst->position.y, inst->position.z,
                             &inst->rotation);
  ZMatrix s;
  zMatrixScale(&s, inst->scale.x, inst->scale.y, inst->scale.z);
  zaMatrixThen(&inst->world, &s, &inst->rotationTranslation);
}

int zaTestInstanceInView(ZActorInstance* inst) {
  return zdTestBoxInView(&inst->world, inst->boundsMin[0], inst->boundsMax[0], inst->boundsMin[1],
                         inst->boundsMax[1], inst->boundsMin[2], inst->boundsMax[2]);
}

// Computes the matrices of one ring and, through recursion, of everything below it. A node's scale
// shapes its own matrix and stretches its children's positions, but is left out of the frame they
// inherit, so it does not resize them.
void zaUpdateNodeMatrices(ZActorInstance* inst, ZNodeInstance* first, const ZMatrix* parent,
                          const ZVector* parentScale) {
  if (!first) return;
  ZNodeInstance* n = first;
  do {
    ZMatrix r, m;
    Rotation3(&r, &n->pose.orientation);
    zaMatrixThen(&m, &n->offset, &r);
    // With a parent scale of 2 in x, a position of 3 and an offset of 1 give (3 + 1) * 2 = 8.
    const float tx = (n->pose.position.x + n->offset.m[3][0]) * parentScale->x;
    const float ty = (n->pose.position.y + n->offset.m[3][1]) * parentScale->y;
    const float tz = (n->pose.position.z + n->offset.m[3][2]) * parentScale->z;
    ZMatrix local;
    zMatrixCompose(&local, tx, ty, tz, &m, n->pose.scale.x, n->pose.scale.y, n->pose.scale.z);
    zaMatrixThen(&n->matrix, &local, parent);
    SkinMatrix(inst, n);
    if (n->firstChild) {
      // Children of the motion node start from an identity frame, so its movement and rotation do
      // not carry over to them. Its scale is still passed down.
      if (n == inst->motionNode) {
        zaMatrixIdentity(&n->childFrame);
      } else {
        ZMatrix frame;
        zMatrixCopyWithTranslation(&frame, tx, ty, tz, &m);
        // Forces the last column to 0, 0, 0, 1, whatever the product with the offset matrix left
        // there.
        frame.m[0][3] = frame.m[1][3] = frame.m[2][3] = 0;
        frame.m[3][3] = 1;
        zaMatrixThen(&n->childFrame, &frame, parent);
      }
      zaUpdateNodeMatrices(inst, n->firstChild, &n->childFrame, &n->pose.scale);
    }
    n = n->next;
  } while (n != first);
}

// The short form for skeletons without scaling: node scale and offset matrices are not read, so a
// node's matrix can serve directly as its children's frame.
void zaUpdateNodeMatricesRigid(ZActorInstance* inst, ZNodeInstance* first, const ZMatrix* parent) {
  if (!first) return;
  ZNodeInstance* n = first;
  do {
    ZMatrix local;
    Rotation3(&local, &n->pose.orientation);
    local.m[3][0] = n->pose.position.x, local.m[3][1] = n->pose.position.y, local.m[3][2] = n->pose.position.z;
    zaMatrixThen(&n->matrix, &local, parent);
    SkinMatrix(inst, n);
    if (n->firstChild) {
      if (n == inst->motionNode) zaMatrixIdentity(&n->childFrame);
      else n->childFrame = n->matrix;
      zaUpdateNodeMatricesRigid(inst, n->firstChild, &n->childFrame);
    }
    n = n->next;
  } while (n != first);
}

// Recomputes one node from its pose, using the parent's scale and child frame, so the parent must
// already be up to date. Without withChildren the node's own child frame is still renewed, but its
// descendants keep their old matrices until they are updated.
void zaUpdateNodeMatrix(ZActorInstance* inst, ZNodeInstance* n, int withChildren) {
  ZMatrix r, local;
  Rotation3(&r, &n->pose.orientation);
  float px = n->pose.position.x, py = n->pose.position.y, pz = n->pose.position.z;
  if (n->parent) {
    px *= n->parent->pose.scale.x, py *= n->parent->pose.scale.y, pz *= n->parent->pose.scale.z;
    zMatrixCompose(&local, px, py, pz, &r, n->pose.scale.x, n->pose.scale.y, n->pose.scale.z);
    zaMatrixThen(&n->matrix, &local, &n->parent->childFrame);
  } else {
    zMatrixCompose(&n->matrix, px, py, pz, &r, n->pose.scale.x, n->pose.scale.y, n->pose.scale.z);
  }
  SkinMatrix(inst, n);
  if (!n->firstChild) return;
  if (n == inst->motionNode) {
    zaMatrixIdentity(&n->childFrame);
  } else {
    // As in the full update, the frame for the children holds rotation and position but not this
    // node's scale.
    ZMatrix frame = r;
    frame.m[3][0] = px, frame.m[3][1] = py, frame.m[3][2] = pz;
    if (n->parent) zaMatrixThen(&n->childFrame, &frame, &n->parent->childFrame);
    else n->childFrame = frame;
  }
  if (withChildren) zaUpdateNodeMatrices(inst, n->firstChild, &n->childFrame, &n->pose.scale);
}

void zaUpdateActorInstance(ZActorInstance* inst, unsigned flags) {
  // A frozen instance keeps its transform, view result and node matrices.
  if (inst->flags & ZINSTANCEFLAG_FROZEN) {
    inst->flags &= uint16_t(~ZINSTANCEFLAG_OUTSIDE);
    return;
  }
  // Bit 0x10 keeps the current world matrix, and so does the instance flag. This has to precede
  // the view test, which places the box with that matrix.
  if (!(flags & 0x10) && !(inst->flags & ZINSTANCEFLAG_ANIMTRANSFORM)) zaBuildInstanceTransform(inst);
  inst->flags &= uint16_t(~(ZINSTANCEFLAG_INVERSEVALID | ZINSTANCEFLAG_OUTSIDE));
  if (flags & 0x04) inst->viewResult = int16_t(zaTestInstanceInView(inst));
  // Bit 0x04 runs the view test now, while 0x02 alone relies on the result of an earlier one. With
  // flags 0x05 an instance out of view returns here and its node matrices stay old; with 0x01 they
  // are computed regardless of the view.
  if (inst->viewResult == 0 && (flags & 0x06)) return;
  if (flags & 0x01) {
    const ZVector one{1, 1, 1, 1};
    ZMatrix id;
    zaMatrixIdentity(&id);
    zaUpdateNodeMatrices(inst, inst->nodes, &id, &one);
  }
}

// Takes the same flag bits as zaUpdateActorInstance but ignores the instance's scale and its
// animated-transform flag. Only the world matrix is rebuilt; the separate rotation matrices keep
// their values.
void zaUpdateActorInstanceRigid(ZActorInstance* inst, unsigned flags) {
  inst->flags &= uint16_t(~ZINSTANCEFLAG_OUTSIDE);
  if (inst->flags & ZINSTANCEFLAG_FROZEN) return;
  if (!(flags & 0x10)) {
    ZMatrix r;
    zMatrixFromQuaternion(&r, &inst->orientation);
    zMatrixCopyWithTranslation(&inst->world, inst->position.x, inst->position.y, inst->position.z, &r);
  }
  inst->flags &= uint16_t(~ZINSTANCEFLAG_INVERSEVALID);
  if (flags & 0x04) inst->viewResult = int16_t(zaTestInstanceInView(inst));
  if (inst->viewResult == 0 && (flags & 0x06)) return;
  if (flags & 0x01) {
    ZMatrix id;
    zaMatrixIdentity(&id);
    zaUpdateNodeMatricesRigid(inst, inst->nodes, &id);
  }
}

int zaDrawActorInstance(ZActorInstance* inst, unsigned mask, unsigned flags) {
  if (flags & 0x04) inst->viewResult = int16_t(zaTestInstanceInView(inst));
  // Returns 0 when nothing is drawn because of the view. As in the update, 0x02 without 0x04
  // relies on a stored result.
  if (inst->viewResult == 0 && (flags & 0x06)) return 0;
  const bool translucent = inst->alpha != 255;
  int savedAlpha = 0;
  if (translucent) {
    // A translucent instance is drawn only in a call whose mask has bit 0x4. The mask is then
    // widened to 7, so its parts of all three classes are drawn in that one call.
    if (!(mask & 0x4)) return 0;
    zdPushRenderState(6, 1, 0);
    zdPushRenderState(10, 0, 0);
    // Has to be read before the instance's alpha replaces it, so that the old value can be put
    // back after drawing.
    savedAlpha = gGlobalAlpha;
    zaSetGlobalAlpha(inst->alpha);
    mask = 7;
  }
  ZActor* model = inst->model;
  // Bits 5 to 7 of the model flags tell which draw classes it contains. Flags of 0x20 give class
  // bit 1, so a mask of 1 draws the model and a mask of 2 skips it.
  if ((model->flags >> 5) & mask & 7) {
    // Morph targets and weights are brought up to date before the draw calls below.
    zaWalkNodes(inst->nodes, [&](ZNodeInstance* n) {
      if (n->flags & ZNODEFLAG_MORPH)
        zaUpdateNodeMorph(inst, n, 6, n->pose.morphTargets, n->pose.morphWeights,
                          (n->flags & ZNODEFLAG_MORPHDATA) >> 10);
    });
    if (model->flags & ZACTORFLAG_SOFTSKIN) {
      if (flags & 0x08) zaDrawSoftSkinSoftware(inst, mask);
      else zaDrawSoftSkin(inst, mask);
    } else {
      zaDrawNodeMeshes(inst->nodes, inst, mask);
    }
  }
  if (translucent) {
    // Undoes the changes in reverse order, so later draws find the earlier alpha and render
    // states.
    zaSetGlobalAlpha(savedAlpha);
    zdPopRenderState(10);
    zdPopRenderState(6);
  }
  return 1;
}

void zaDrawActorBounds(ZActorInstance* inst, int red, int green, int blue, int alpha) {
  // The colour tables are indexed directly, so components are clamped first: 300 becomes 255 and
  // -5 becomes 0.
  auto at = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
  const uint32_t colour = zdColourTableRed[at(red)] | zdColourTableGreen[at(green)] | zdColourTableBlue[at(blue)] |
                          zdColourTableAlpha[at(alpha)];
  const float* lo = inst->boundsMin;
  const float* hi = inst->boundsMax;
  // Corner i takes the maximum on the axes whose bit is set.
  auto corner = [&](int i) {
    return ZVertex{i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2], 0, 0, 0, colour, 0, 0};
  };
  ZVertex lines[24];
  int n = 0;
  // Each edge is emitted once, from the corner whose bit for that axis is clear. Corner 1 yields
  // the edges to 3 and 5, while its edge along x came from corner 0. That makes 12 edges and
  // exactly fills the 24 vertices.
  for (int i = 0; i < 8; ++i)
    for (int axis = 1; axis < 8; axis <<= 1)
      if (!(i & axis)) {
        lines[n++] = corner(i);
        lines[n++] = corner(i | axis);
      }
  // The corners are in model space, so the world matrix turns and scales the box with the
  // instance.
  zdSetWorldMatrix(&inst->world);
  zdSetTexture(0, nullptr);
  zdPushRenderState(3, 0, 0);
  zdDrawPrimitiveLit(ZPRIM_LINES, lines, n);
  zdPopRenderState(3);
}

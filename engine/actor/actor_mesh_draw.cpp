// Mesh drawing: mesh nodes through the fixed pipeline (pass modes 1, 0, 0)
// or the generated vertex shaders (three passes), soft skins through the
// shaders or skinned on the processor, each in the three draw classes of
// their materials.
#include <cmath>
#include <cstring>

#include "engine/actor/actor_internal.h"
#include "engine/actor/actor_mesh_internal.h"
#include "engine/actor/shader_internal.h"
#include "engine/display/devseam.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"

using namespace gfx;

namespace {

// Draws node meshes and soft skins in up to three passes set by the instance's render modes. A
// draw call finds the vertex buffer, sets the matrices, chooses a routine for the textures in use
// and lets ForEachClass run it over the material classes in the mask. Materials, runs and vertices
// lie in matching order, so the loops advance the run pointer and start vertex together, even over
// runs they skip. The processor path leaves posed vertices in the soft skin's buffer and marks it,
// and the shader path restores the bind pose when it sees the mark.
ZMeshDrawRoutine gMeshOverride = nullptr;
ZSkinDrawRoutine gSkinOverride = nullptr;

// {set stage 0, set stage 1, skip shell runs} by render mode 0-14.
constexpr int32_t kRows[15][3] = {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 0, 0}, {1, 1, 0}, {1, 1, 0},
                                  {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
// Stands in for modes outside the table, so callers can read a row without checking the mode.
constexpr int32_t kNoRow[3] = {0, 0, 0};

ZTexture* MaterialTexture(uint32_t ref) { return static_cast<ZTexture*>(zkHeapFromRef(ref)); }
ZVertexBuffer* Buffer(uint32_t ref) { return static_cast<ZVertexBuffer*>(zkHeapFromRef(ref)); }

bool Projected(int stage) { return zaStageProjectionCount[stage] != 0; }
bool StageOn(int stage) { return zdRenderState.stageEnables[stage] != 0; }
// While the texture-wrap state is locked, the draw code leaves the addressing modes alone.
bool WrapLocked() { return zdRenderState.lockCounts[ZRENDERSTATE_TEXTUREWRAP] != 0; }

void Draw(uint8_t type, int start, int primitives) {
  zdev::link().DrawPrimitive(PrimitiveType(type), uint32_t(start), uint32_t(primitives));
}

void BlendModeOf(ZTexture* t) {
  // A blend mode of 255 keeps the current one, as does a missing texture.
  if (t && t->blendMode != 255) zdSetRenderState(ZRENDERSTATE_BLENDMODE, t->blendMode, 0);
}

void WorldViewProjection(const ZMatrix* world) {
  float c[16];
  // Four rows here, against three for a bone, because the projection also needs the w output.
  zMatrixProductTransposed(c, &zdViewState.viewProjection, world, 4);
  zSetShaderConstants(ZSHADER_WORLDVIEWPROJ, c, 4);
}

// The runs of one material in order from `start`; the start after them.
int DrawPlain(const ZActorMaterial& m, const ZPrimitiveRun* runs, int start) {
  // With start 10 and runs of 4 and 6 vertices, the draws begin at 10 and 14, and 20 is returned.
  for (uint32_t r = 0; r < m.runCount; ++r) {
    Draw(runs[r].type, start, runs[r].primitiveCount);
    start += runs[r].vertexCount;
  }
  return start;
}

// The six routines share one body: `stages` textures (0-2) and per-run
// addressing or not.
template <int stages, bool addressed>
void DrawRuns(ZActorInstance*, int count, const ZActorMaterial* materials, const ZPrimitiveRun* runs, int start,
              int translucent) {
  if (stages == 0) {
    // Both stages are emptied once, as the untextured loop below sets no texture.
    zdSetTexture(0, nullptr);
    zdSetTexture(1, nullptr);
  } else {
    // Without per-run addressing, one setting up front serves the whole call.
    if (!addressed) zdSetRenderState(ZRENDERSTATE_TEXTUREWRAP, 12, 0);
    if (stages == 1) zdSetTexture(1, nullptr);
  }
  // -1 matches no addressing mode, so the first run sends both.
  int32_t last[2] = {-1, -1};
  for (int i = 0; i < count; ++i) {
    const ZActorMaterial& m = materials[i];
    if (stages == 0) {
      start = DrawPlain(m, runs, start);
      runs += m.runCount;
      continue;
    }
    ZTexture* t0 = MaterialTexture(m.texture0);
    // Addressing has no effect without a texture, so an untextured material skips it. `last` still
    // describes the device afterwards.
    if (stages == 1 && addressed && !t0) {
      zdSetTexture(0, nullptr);
      start = DrawPlain(m, runs, start);
      runs += m.runCount;
      continue;
    }
    zdSetTexture(0, t0);
    if (translucent) BlendModeOf(t0);
    if (stages == 2) zdSetTexture(1, MaterialTexture(m.texture1));
    // When no run wraps, one clamping call covers the material and its runs need no check of their
    // own.
    if (addressed && stages == 1 && m.allRunsClamp) {
      zaSetRunAddressing(0, last);
      start = DrawPlain(m, runs, start);
    } else if (addressed) {
      for (uint32_t r = 0; r < m.runCount; ++r) {
        zaSetRunAddressing(runs[r].flags, last);
        Draw(runs[r].type, start, runs[r].primitiveCount);
        start += runs[r].vertexCount;
      }
    } else {
      start = DrawPlain(m, runs, start);
    }
    // DrawPlain and the run loop advance `start` but not this pointer.
    runs += m.runCount;
  }
}

// Ordered by stages * 2 + addressed, the index zaDrawNodeMesh computes: one stage with addressing
// is entry 3.
constexpr ZMeshDrawRoutine kMeshRoutines[6] = {DrawRuns<0, false>, DrawRuns<0, true>, DrawRuns<1, false>,
                                               DrawRuns<1, true>,  DrawRuns<2, false>, DrawRuns<2, true>};

void DrawSkinRuns(ZActorInstance* instance, const int32_t* row, int count, const ZActorMaterial* materials,
                  const ZSkinRun* runs, int start, int) {
  int32_t last[2] = {-1, -1};
  for (int i = 0; i < count; ++i) {
    const ZActorMaterial& m = materials[i];
    ZTexture* t0 = MaterialTexture(m.texture0);
    if (row[0]) zdSetTexture(0, t0);
    if (row[1]) zdSetTexture(1, MaterialTexture(m.texture1));
    if (row[0]) BlendModeOf(t0);
    for (uint32_t r = 0; r < m.runCount; ++r, ++runs) {
      const ZSkinRun& run = *runs;
      if (row[2] && (run.flags & ZRUNFLAG_SKIPSHELL)) {
        // A skipped run's vertices are still in the buffer, so the next run must start after them.
        start += run.vertexCount;
        continue;
      }
      if ((row[0] || row[1]) && !WrapLocked()) zaSetRunAddressing(run.flags, last);
      // A run has its own short list of bones. The bone in slot k fills constants 3k to 3k + 2, so
      // slot 5 uses 15 to 17.
      for (int k = 0; k < run.boneCount && instance->skinning; ++k)
        zSetShaderConstants(3 * k, &instance->skinning[run.bones[k]][0][0], 3);
      Draw(run.type, start, run.primitiveCount);
      start += run.vertexCount;
    }
  }
}

// Class k's materials, first run and first vertex.
struct ClassRange {
  int count, firstMaterial, firstRun, firstVertex;
};
// The start arrays leave out the first class, which begins at 0, hence c - 1. With counts {2, 3,
// 1} and c = 2, the first material is 5 and the first run is firstRuns[1].
ClassRange Range(const uint32_t* counts, const uint32_t* firstRuns, const uint32_t* firstVertices, int c) {
  ClassRange r{int(counts[c]), 0, 0, 0};
  for (int k = 0; k < c; ++k) r.firstMaterial += int(counts[k]);
  if (c) r.firstRun = int(firstRuns[c - 1]), r.firstVertex = int(firstVertices[c - 1]);
  return r;
}

// Classes 1 and 2 blend only while the instance is faded; class 3 always
// blends and leaves the depth buffer alone.
template <typename F>
void ForEachClass(unsigned mask, const uint32_t* counts, F&& draw) {
  // A global alpha of 256 means fully opaque.
  const bool faded = zaGetGlobalAlpha() != 256;
  for (int c = 0; c < 3; ++c) {
    // Empty classes are passed over before any render state is touched.
    if (!(mask & (1u << c)) || !counts[c]) continue;
    if (c < 2) {
      zdSetRenderState(ZRENDERSTATE_ALPHABLEND, faded ? 1 : 0, 0);
      draw(c, 0);
    } else {
      zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
      zdSetRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
      draw(c, 1);
      // Depth writes go back on at once, so that what is drawn next is not left out of the depth
      // buffer.
      zdSetRenderState(ZRENDERSTATE_DEPTHWRITE, 1, 0);
    }
  }
}

bool FixedPipeline(const ZActorInstance* instance) {
  return instance->renderMode[0] == 1 && instance->renderMode[1] == 0 && instance->renderMode[2] == 0;
}

// Puts the bind-pose positions and normals back into a soft-skin buffer the
// processor path skinned, before the shaders skin it again.
void RestoreBindPose(ZActorSoftSkin* s) {
  auto* copy = static_cast<const float*>(zkHeapFromRef(s->positionCopy));
  ZVertexBuffer* b = Buffer(s->vertexBuffer);
  if (!copy || !b) return;
  auto* v = static_cast<ZSkinnedVertex*>(zdVertexBufferLock(b, 0));
  if (!v) return;
  for (uint32_t i = 0; i < s->vertexCount; ++i) {
    std::memcpy(&v[i].x, copy + 6 * i, 12);
    std::memcpy(&v[i].nx, copy + 6 * i + 3, 12);
  }
  zdVertexBufferUnlock(b);
  // Cleared only after the copy is complete. If the lock fails the mark stays, and the next shader
  // draw tries again.
  s->bufferSkinned = 0;
}

// The shader fragments bring lights, fog and the eye into the vertices' own
// space through the instance's inverse world matrix. A mesh node's vertices
// lie in the node's space, so while one is drawn through the shaders the
// instance's world matrix is the node's (and its inverse is made anew); both
// are put back afterwards.
class NodeSpace {
 public:
  NodeSpace(ZActorInstance* instance, const ZMatrix& nodeWorld)
      : instance_(instance), world_(instance->world), inverse_(instance->inverseWorld), flags_(instance->flags) {
    instance->world = nodeWorld;
    // With the flag clear, the inverse kept for the instance's own matrix is not taken for the
    // node's.
    instance->flags &= uint16_t(~ZINSTANCEFLAG_INVERSEVALID);
  }
  ~NodeSpace() {
    instance_->world = world_;
    instance_->inverseWorld = inverse_;
    // The saved flags return together with the saved inverse, so the valid bit again describes the
    // matrix it was set for.
    instance_->flags = flags_;
  }

 private:
  ZActorInstance* instance_;
  ZMatrix world_, inverse_;
  uint16_t flags_;
};

}  // namespace

const int32_t* zaRenderModeRow(int mode) { return mode >= 0 && mode < 15 ? kRows[mode] : kNoRow; }

// Stage 1 passes the colour through and multiplies alpha by the texture factor. Pair it with
// zaEndGlobalAlphaStages, and keep actorAlphaStages unchanged in between, since both test it.
void zaBeginGlobalAlphaStages() {
  zdev::Link& l = zdev::link();
  l.SetTextureStageState(1, TSS_COLOROP, TOP_SELECTARG1);
  l.SetTextureStageState(1, TSS_COLORARG1, TA_CURRENT);
  if (zdRenderState.actorAlphaStages) {
    l.SetTextureStageState(1, TSS_ALPHAOP, TOP_MODULATE);
    l.SetTextureStageState(1, TSS_ALPHAARG1, TA_CURRENT);
    l.SetTextureStageState(1, TSS_ALPHAARG2, TA_TFACTOR);
  }
}

void zaEndGlobalAlphaStages() {
  zdev::link().SetTextureStageState(1, TSS_COLOROP, TOP_DISABLE);
  if (zdRenderState.actorAlphaStages) zdev::link().SetTextureStageState(1, TSS_ALPHAOP, TOP_DISABLE);
}

// Sends a mode only when it differs from `last`, which holds the U and V modes last sent. Start a
// sequence with {-1, -1}, and start afresh if other code may have changed the addressing.
void zaSetRunAddressing(uint8_t flags, int32_t* last) {
  const int32_t u = (flags & ZRUNFLAG_WRAPU) ? TADDRESS_WRAP : TADDRESS_CLAMP;
  const int32_t v = (flags & ZRUNFLAG_WRAPV) ? TADDRESS_WRAP : TADDRESS_CLAMP;
  if (u != last[0]) zdev::link().SetTextureStageState(0, TSS_ADDRESSU, uint32_t(u));
  if (v != last[1]) zdev::link().SetTextureStageState(0, TSS_ADDRESSV, uint32_t(v));
  last[0] = u, last[1] = v;
}

// A null routine brings back the built-in choice. An override also takes over setting the
// textures.
void zaSetDrawOverrides(ZMeshDrawRoutine mesh, ZSkinDrawRoutine softSkin) {
  gMeshOverride = mesh;
  gSkinOverride = softSkin;
}

int zaGetActivePassCount(const ZActorInstance* instance) {
  return (instance->renderMode[0] != 0) + (instance->renderMode[1] != 0) + (instance->renderMode[2] != 0);
}

void zaDrawNodeMesh(ZActorMesh* mesh, ZActorInstance* instance, unsigned mask, ZNodeInstance* node) {
  ZVertexBuffer* buffer = Buffer(mesh->vertices);
  if (!buffer) return;  // no vertex data, or its buffer could not be made
  const ZActor* model = zaMeshOwner(mesh);
  ZMatrix world;
  // The node's matrix is applied first and the instance's second, taking vertices from node space
  // to the world.
  zaMatrixThen(&world, &node->matrix, &instance->world);
  const bool fixed = FixedPipeline(instance);
  if (fixed) zdSetWorldMatrix(&world);
  else WorldViewProjection(&world);
  const bool faded = zaGetGlobalAlpha() != 256;
  const ZActorMaterial* materials = zaImageAt<const ZActorMaterial>(model, mesh->materials);
  const ZPrimitiveRun* runs = zaImageAt<const ZPrimitiveRun>(model, mesh->runs);
  // Must come after `world` is computed, because it replaces the instance's matrix that went into
  // it. The fixed pipeline keeps the instance's own matrix.
  const NodeSpace space(instance, fixed ? instance->world : world);

  for (int p = 0; p < (fixed ? 1 : 3); ++p) {
    // One node flag per pass leaves the node out of it: 0x1000 for the first, 0x4000 for the
    // third.
    if (node->flags & (0x1000u << p)) continue;
    if (fixed) {
      zdSetVertexFormat(zdVertexFormatFVF[model->vertexFormat % ZVERTEXFORMAT_COUNT], buffer);
    } else if (!instance->renderMode[p] || !zaShaderSelect(instance, p, mesh)) {
      // This skip comes before the alpha stages are set, so their begin and end calls stay paired.
      continue;
    }
    if (faded) zaBeginGlobalAlphaStages();
    ZMeshDrawRoutine routine = gMeshOverride;
    if (!routine) {
      int stages = 0;
      if (!(mesh->classification & ZMESHCLASS_UNTEXTURED)) {
        stages = (StageOn(0) || Projected(0)) ? 1 : 0;
        // A ZMESHCLASS_ONETEXTURE mesh with both stages on gets one stage; a projection on stage 1
        // raises it to two, even though the materials have no second texture.
        if ((!(mesh->classification & ZMESHCLASS_ONETEXTURE) && StageOn(1)) || Projected(1)) ++stages;
      }
      const bool addressed = (mesh->classification & ZMESHCLASS_WRAPS) && !WrapLocked();
      routine = kMeshRoutines[stages * 2 + (addressed ? 1 : 0)];
    }
    ForEachClass(mask, mesh->classMaterials, [&](int c, int translucent) {
      const ClassRange r = Range(mesh->classMaterials, mesh->classFirstRun, mesh->classFirstVertex, c);
      routine(instance, r.count, materials + r.firstMaterial, runs + r.firstRun, r.firstVertex, translucent);
    });
    if (faded) zaEndGlobalAlphaStages();
    // Undoes what zaShaderSelect set up for this pass, before the next pass selects its own.
    if (!fixed) zaShaderRestoreStates(instance, p);
  }
}

int zaDrawNodeMeshes(ZNodeInstance* ring, ZActorInstance* instance, unsigned mask) {
  if (!ring) return 0;
  int drawn = 0;
  ZNodeInstance* n = ring;
  do {
    // A node is hidden when all the visibility bits are set. Its children are still visited and
    // judged by their own flags.
    if ((n->flags & ZNODEFLAG_VISIBILITY) != ZNODEFLAG_VISIBILITY && n->modelNode->type == ZNODETYPE_MESH) {
      zaDrawNodeMesh(zaNodeMeshBlock(n->modelNode), instance, mask, n);
      // Counts mesh nodes handed over, including one that turns out to have no vertex buffer.
      ++drawn;
    }
    drawn += zaDrawNodeMeshes(n->firstChild, instance, mask);
    n = n->next;
  } while (n != ring);
  return drawn;
}

void zaDrawSoftSkin(ZActorInstance* instance, unsigned mask) {
  ZActor* model = instance->model;
  ZActorSoftSkin* s = zaSoftSkinBlock(model);
  if (!Buffer(s->vertexBuffer)) return;
  // Otherwise the shaders would apply the bones to vertices that are already posed.
  if (s->bufferSkinned) RestoreBindPose(s);
  WorldViewProjection(&instance->world);
  const ZActorMaterial* materials = zaImageAt<const ZActorMaterial>(model, s->materials);
  const ZSkinRun* runs = zaImageAt<const ZSkinRun>(model, s->runs);
  for (int p = 0; p < 3; ++p) {
    const int mode = instance->renderMode[p];
    if (!mode || !zaShaderSelect(instance, p, nullptr)) continue;
    const int32_t* table = zaRenderModeRow(mode);
    // Copied because the stage switches below change it; the shared table must stay as it is. An
    // override gets the table's values unchanged.
    int32_t row[3] = {table[0], table[1], table[2]};
    ZSkinDrawRoutine routine = gSkinOverride;
    if (!routine) {
      // A projection forces its stage on; otherwise the stage switch and the table must agree.
      // Mode 1 is {1, 1, 0}, and with both stages on but no second texture in the model it becomes
      // {1, 0, 0}.
      row[0] = Projected(0) ? 1 : StageOn(0) ? table[0] : 0;
      row[1] = Projected(1) ? 1 : (StageOn(1) && !(model->flags & ZACTORFLAG_NOSECONDTEXTURE)) ? table[1] : 0;
      // DrawSkinRuns leaves a stage alone when its row entry is 0, so an old texture has to be
      // removed here.
      if (!row[0]) zdSetTexture(0, nullptr);
      if (!row[1]) zdSetTexture(1, nullptr);
      routine = DrawSkinRuns;
    }
    ForEachClass(mask, s->classMaterials, [&](int c, int translucent) {
      const ClassRange r = Range(s->classMaterials, s->classFirstRun, s->classFirstVertex, c);
      routine(instance, row, r.count, materials + r.firstMaterial, runs + r.firstRun, r.firstVertex, translucent);
    });
    zaShaderRestoreStates(instance, p);
  }
}

void zaDrawSoftSkinSoftware(ZActorInstance* instance, unsigned mask) {
  // The loops below draw the materials of all classes together, so only a call that includes the
  // first class draws; otherwise separate calls per class would repeat the skin.
  if (!(mask & 1)) return;
  ZActor* model = instance->model;
  ZActorSoftSkin* s = zaSoftSkinBlock(model);
  ZVertexBuffer* buffer = Buffer(s->vertexBuffer);
  auto* copy = static_cast<const float*>(zkHeapFromRef(s->positionCopy));
  // Without the bind-pose copy there is nothing to skin from.
  if (!buffer || !copy || !instance->skinning) return;
  const ZActorMaterial* materials = zaImageAt<const ZActorMaterial>(model, s->materials);
  const ZSkinRun* runs = zaImageAt<const ZSkinRun>(model, s->runs);
  const uint32_t weights = s->boneWeights;

  // Positions and normals are skinned into the buffer; the weights, bone
  // indices, colours and coordinates copied at load stay as they are, so
  // the next draw reads them unchanged. The normals are turned with their
  // bones (and normalised) so that lighting follows the pose.
  if (auto* v = static_cast<ZSkinnedVertex*>(zdVertexBufferLock(buffer, 0))) {
    uint32_t vertex = 0;
    const ZSkinRun* run = runs;
    for (uint32_t m = 0; m < s->materialCount; ++m)
      for (uint32_t r = 0; r < materials[m].runCount; ++r, ++run) {
        // The source is the bind-pose copy and not the buffer, so poses do not build up from one
        // frame to the next. The copy has six floats per vertex, hence the factor.
        zaSkinSoftVertices(v + vertex, copy + 6 * size_t(vertex), run->vertexCount, *run, instance->skinning, weights);
        vertex += run->vertexCount;
      }
    zdVertexBufferUnlock(buffer);
    // Tells zaDrawSoftSkin to restore the bind pose before it uses this buffer.
    s->bufferSkinned = 1;
  }

  zdSetWorldMatrix(&instance->world);
  zdSetVertexFormat(ZFVF_SKINNED, buffer);
  for (int p = 0; p < 3; ++p) {
    const int mode = instance->renderMode[p];
    if (!mode) continue;
    const bool noStage0 = mode == 4 || mode == 6 || mode == 9;
    if (noStage0) zdSetTexture(0, nullptr);
    // In mode 6 with both stages on and no projection, use0 is false and use1 true, so the second
    // texture is set alone.
    const bool use0 = Projected(0) || (!noStage0 && StageOn(0));
    const bool use1 = Projected(1) || (mode != 2 && mode != 9 && StageOn(1));
    int32_t last[2] = {-1, -1};
    // Passes draw the same vertices again, so the start and the run pointer go back to the
    // beginning.
    int start = 0;
    const ZSkinRun* run = runs;
    for (uint32_t m = 0; m < s->materialCount; ++m) {
      ZTexture* t0 = MaterialTexture(materials[m].texture0);
      if (use0) zdSetTexture(0, t0);
      if (use1) zdSetTexture(1, MaterialTexture(materials[m].texture1));
      BlendModeOf(t0);
      for (uint32_t r = 0; r < materials[m].runCount; ++r, ++run) {
        // Mode 4 is the one whose table row skips shell runs. Their vertices are still counted, to
        // keep later runs aligned.
        if (mode == 4 && (run->flags & ZRUNFLAG_SKIPSHELL)) {
          start += run->vertexCount;
          continue;
        }
        if ((use0 || use1) && !WrapLocked()) zaSetRunAddressing(run->flags, last);
        Draw(run->type, start, run->primitiveCount);
        start += run->vertexCount;
      }
    }
  }
}

// The vertex-shader selector: a cache of generated shaders per lighting
// state (fog, lighting, lights by type) and per pass mode, the generator
// that writes a shader from fragments, and its assembly and creation on the
// device.
#include <cstring>
#include <string>
#include <vector>

#include "engine/actor/shader_internal.h"
#include "engine/display/devseam.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "platform/gfx/vsasm.h"

using namespace gfx;

// Turns an instance's render mode for one pass into a device vertex shader that is ready to draw.
// zaShaderSelect maps the mode to flags, finds the description of the current lighting state, then
// looks for an entry with the same mode key and generates one on a miss. It then lets the entry's
// fragments load their states and constants. All functions share this one object: the init must
// have run before a selection can succeed, and a successful selection leaves the current entry
// that zaShaderRestoreStates later undoes.
ZShaderSelector zShaderSelector;

namespace {

ZShaderSelector& S = zShaderSelector;

// Stream 0 in register order: the 52-byte skinned vertex and the 36-byte
// mesh vertex.
const uint32_t kSkinnedDeclaration[] = {
    vsdStream(0),           vsdReg(0, VSDT_FLOAT3), vsdReg(1, VSDT_FLOAT3), vsdReg(2, VSDT_UBYTE4),
    vsdReg(3, VSDT_FLOAT3), vsdReg(4, VSDT_COLOR),  vsdReg(5, VSDT_FLOAT2), vsdEnd(),
};
// 12 + 12 + 4 + 8 bytes make the 36. Registers 1 and 2 (blend weights and bone indices) are
// skipped so that normal, colour and texture coordinates sit in v3, v4 and v5 in both layouts, and
// the generator can name them without asking which one is in use.
const uint32_t kUnskinnedDeclaration[] = {
    vsdStream(0), vsdReg(0, VSDT_FLOAT3), vsdReg(3, VSDT_FLOAT3), vsdReg(4, VSDT_COLOR), vsdReg(5, VSDT_FLOAT2),
    vsdEnd(),
};

// Registers the fragments after the lights may still take (colour or texture
// mode 6, fog 2, colour output 1), and text kept free for them.
constexpr int kTrailingConstants = 9;
// The most that zaGenerateShader appends after the lights: mode, fog, position, texture
// coordinates, the mul by the light colour and the colour output. Raise it when another trailing
// fragment is added.
constexpr int kTrailingFragments = 6;
constexpr size_t kTrailingText = 1024;

// softSkin24 starts at header offset 0x24, so index 0x50 - 0x24 = 44 is the byte at offset 0x50 of
// the model.
uint8_t boneWeights(const ZActor* model) { return model->softSkin24[0x50 - 0x24]; }

ZVertexBuffer* softSkinBuffer(const ZActor* model) {
  return static_cast<ZVertexBuffer*>(zkHeapFromRef(model->softSkinVertexBuffer));
}
ZVertexBuffer* meshBuffer(const void* mesh) {
  uint32_t ref;
  std::memcpy(&ref, static_cast<const uint8_t*>(mesh) + 4, 4);
  return static_cast<ZVertexBuffer*>(zkHeapFromRef(ref));
}

// Deletes the device shaders of a description's entries.
void deleteShaders(ZShaderDescription* d, bool report) {
  // Without a device the handles are still cleared, so the entries never keep a handle that a
  // later pass would delete again.
  Device* device = zdev::device();
  for (int e = 0; e < d->entryCount; ++e) {
    ZVertexShaderEntry& entry = d->entries[e];
    if (!entry.handle) continue;
    if (device) {
      const Result hr = device->deleteVertexShader(entry.handle);
      if (failed(hr) && report)
        zkPrintf("zShutdownShaderSelectorPlatformSpecific: Could not shut down shader : '%s'\n", resultName(hr));
    }
    entry.handle = 0;
  }
}

// Does nothing when no cache exists, so shutting down twice is harmless. The fragments are left
// alone; only zShutdownShaderSelector frees those.
void releaseCache(bool report) {
  if (!S.descriptions) return;
  // Must run before the blocks are freed, because each description's entries point into
  // entryBlocks. Walking the full capacity works because unused descriptions were zeroed and have
  // no entries.
  for (int i = 0; i < S.descriptionCapacity; ++i) deleteShaders(&S.descriptions[i], report);
  zkHeapFree(S.entryBlocks);
  zkHeapFree(S.descriptions);
  S.entryBlocks = nullptr;
  S.descriptions = nullptr;
  S.descriptionCount = 0;
  S.currentDescription = nullptr;
  S.currentEntry = nullptr;
  // A later shader may get a deleted one's handle; the display must not take
  // it for the format already selected.
  zResetVertexFormatCache();
}

// Compares raw bytes, so a field left unset would make an equal state miss the cache. Both key
// builders therefore start from an empty key.
bool sameKey(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

struct ModeRule {
  uint32_t flags;
  uint8_t passes;  // bit p: drawn in pass p
};

// Fixed flags and allowed passes of each render mode. Mode 4, for example, gives 0x1804 = NORMAL |
// UNLIT | SHELL, and passes 0x6 = binary 110, so it is drawn in passes 1 and 2 but not in 0.
ModeRule modeRule(int mode) {
  switch (mode) {
    case 0: return {0, 0x1};
    case 2: return {0x802, 0x1};
    case 3: return {0x20, 0x1};
    case 4: return {0x1804, 0x6};
    case 5: return {0x1808, 0x6};
    case 6: return {0x810, 0x7};
    case 7: return {0x840, 0x7};
    case 8: return {0x800, 0x7};
    case 9: return {0x1900, 0x7};
    case 13: return {0x200, 0x7};
    case 14: return {0x600, 0x7};
    default: return {0, 0x7};  // 1, 10-12 and above 14
  }
}

// Steps 2-4 of the selection: the lighting key's description made current.
bool selectLighting() {
  if (!S.descriptions) return false;
  ZShaderLightingKey key;
  zBuildShaderLightingKey(&key);
  // The usual case between draws under the same lights. It leaves lastUseFrame and useCount alone,
  // so these record switches to a description, not draws.
  if (S.currentDescription && sameKey(&S.currentDescription->key, &key, sizeof key)) return true;
  ZShaderDescription* found = nullptr;
  for (int i = 0; i < S.descriptionCount && !found; ++i)
    if (sameKey(&S.descriptions[i].key, &key, sizeof key)) found = &S.descriptions[i];
  // May evict another description, and gives null only when there is no cache.
  if (!found) found = zAllocShaderDescription(&key);
  if (!found) return false;
  found->lastUseFrame = zdGetFrameCounter();
  ++found->useCount;
  S.currentDescription = found;
  return true;
}

}  // namespace

// ---- life ------------------------------------------------------------------------

void zInitShaderSelectorPlatformSpecific() {
  // A second init without a shutdown would otherwise leak the blocks and the device shaders.
  if (S.descriptions) releaseCache(false);
  S.descriptionCount = 0;
  S.descriptionCapacity = ZSHADER_DESCRIPTIONS;
  S.entryCapacity = ZSHADER_ENTRIES;
  S.currentDescription = nullptr;
  S.currentEntry = nullptr;
  S.descriptions = static_cast<ZShaderDescription*>(zkHeapAllocDebug(
      sizeof(ZShaderDescription) * ZSHADER_DESCRIPTIONS, __FILE__, __LINE__, 0x2001, "Vertex Shader Cache"));
  S.entryBlocks = static_cast<ZVertexShaderEntry*>(
      zkHeapAllocDebug(sizeof(ZVertexShaderEntry) * ZSHADER_DESCRIPTIONS * ZSHADER_ENTRIES, __FILE__, __LINE__,
                       0x2001, "Vertex Shader Mode List"));
  if (!S.descriptions || !S.entryBlocks) {
    // Without the cache nothing is drawn through shaders; selections fail.
    zkHeapFree(S.descriptions);
    zkHeapFree(S.entryBlocks);
    S.descriptions = nullptr;
    S.entryBlocks = nullptr;
    zkPrintf("zInitShaderSelector: Could not allocate the vertex shader cache\n");
    // Null descriptions is the mark the other functions test, so each later selection fails early
    // instead of touching the missing cache.
    return;
  }
  // Needed before any release or flush: those walk all descriptions and trust entryCount and
  // handle.
  std::memset(S.descriptions, 0, sizeof(ZShaderDescription) * ZSHADER_DESCRIPTIONS);
  std::memset(S.entryBlocks, 0, sizeof(ZVertexShaderEntry) * ZSHADER_DESCRIPTIONS * ZSHADER_ENTRIES);
  // Each description owns a fixed run of 16 entries for the life of the cache: description 3 has
  // entries 48 to 63. Reusing a description resets its count but never this pointer.
  for (int i = 0; i < ZSHADER_DESCRIPTIONS; ++i) S.descriptions[i].entries = S.entryBlocks + i * ZSHADER_ENTRIES;
}

void zInitShaderSelector() {
  zInitShaderSelectorPlatformSpecific();
  // instruction3 stands for the whole set: when it is there, the fragments are kept and not
  // created again.
  if (!S.fragments.instruction3) zCreateShaderFragments(&S.fragments);
}

void zShutdownShaderSelectorPlatformSpecific() { releaseCache(true); }

// The cache goes first because its entries hold pointers to the fragments.
void zShutdownShaderSelector() {
  releaseCache(true);
  zFreeShaderFragments(&S.fragments);
}

// Keeps both memory blocks and the fragments, so selection can start filling the cache again at
// once, without another init.
void zFlushShaderSelector() {
  if (!S.descriptions) return;
  for (int i = 0; i < S.descriptionCapacity; ++i) {
    deleteShaders(&S.descriptions[i], false);
    S.descriptions[i].entryCount = 0;
  }
  S.descriptionCount = 0;
  // Otherwise selectLighting's shortcut could match the old key and return a description that is
  // no longer counted as in use.
  S.currentDescription = nullptr;
  S.currentEntry = nullptr;
  zResetVertexFormatCache();
}

void zaInitShaderGenerator() {
  zdHooks.initShaderSelector = zInitShaderSelector;
  zdHooks.shutdownShaderSelector = zShutdownShaderSelector;
  zdHooks.flushShaderSelector = zFlushShaderSelector;
}

void zaShutdownShaderGenerator() {
  zdHooks.initShaderSelector = nullptr;
  zdHooks.shutdownShaderSelector = nullptr;
  zdHooks.flushShaderSelector = nullptr;
  // The hooks are already cleared, so the display can't release the selector any more; whatever is
  // still alive is released here.
  if (S.descriptions || S.fragments.instruction3) zShutdownShaderSelector();
}

ZVertexShaderEntry* zaGetCurrentShaderEntry() { return S.currentEntry; }

// ---- lighting states ------------------------------------------------------------

void zBuildShaderLightingKey(ZShaderLightingKey* key) {
  *key = {};
  key->fog = zdGetRenderState(ZRENDERSTATE_FOG, nullptr);
  key->lighting = zdGetRenderState(ZRENDERSTATE_LIGHTING, nullptr);
  // With lighting off the light counts stay 0, so unlit states share one description per fog value
  // however many lights are enabled.
  if (!key->lighting) return;
  // Only the number of enabled lights of each type enters the key. Moving or recolouring a light
  // thus needs no new shader.
  for (ZLight* l = zaFirstLight(1); l; l = zaNextLight(l)) {
    if (l->type == ZLIGHT_DIRECTIONAL) ++key->directional;
    else if (l->type == ZLIGHT_POINT) ++key->point;
    else if (l->type == ZLIGHT_SPOT) ++key->spot;
  }
}

ZShaderDescription* zAllocShaderDescription(const ZShaderLightingKey* key) {
  if (!S.descriptions) return nullptr;
  ZShaderDescription* d;
  if (S.descriptionCount < S.descriptionCapacity) {
    d = &S.descriptions[S.descriptionCount++];
  } else {
    // All slots are taken: replace the one with the oldest lastUseFrame, and among equals the
    // lowest useCount. With frames 10, 10, 12 and counts 5, 2, 1 the second is replaced.
    d = &S.descriptions[0];
    for (int i = 1; i < S.descriptionCapacity; ++i) {
      ZShaderDescription* c = &S.descriptions[i];
      if (c->lastUseFrame < d->lastUseFrame || (c->lastUseFrame == d->lastUseFrame && c->useCount < d->useCount))
        d = c;
    }
    // The replaced state's shaders are no longer reachable: delete them
    // rather than leave them on the device until the next flush.
    deleteShaders(d, false);
    // The slot is about to describe another state, so neither current pointer may still refer to
    // its old contents.
    if (S.currentDescription == d) S.currentDescription = nullptr;
    if (S.currentEntry >= d->entries && S.currentEntry < d->entries + ZSHADER_ENTRIES) S.currentEntry = nullptr;
    zResetVertexFormatCache();
  }
  d->key = *key;
  d->entryCount = 0;
  d->useCount = 0;
  d->lastUseFrame = zdGetFrameCounter();
  return d;
}

int zaShaderSelectLighting() { return selectLighting() ? 1 : 0; }

// ---- generation -------------------------------------------------------------------

void zGenerateShaderPlatformSpecific(ZVertexShaderEntry* entry, ZActorInstance* instance) {
  // Set first, so that every early return leaves an entry that is never drawn.
  entry->handle = 0;
  std::vector<uint32_t> tokens;
  std::string errors;
  const Result hr = assembleVertexShader(S.text, std::strlen(S.text), &tokens, &errors);
  if (failed(hr)) {
    zkPrintf("zaGenerateShader: Assembly failed: '%s':\n", resultName(hr));
    zkPrintf("%s", S.text);
    zkPrintf("%s", errors.c_str());
    return;
  }
  Device* device = zdev::device();
  // The declaration has to match the vertex buffer that zaShaderSelect binds later: the soft
  // skin's for flagged models, else the mesh's.
  const bool skinned = instance->model && (instance->model->flags & ZACTORFLAG_SOFTSKIN);
  const uint32_t usage = zdDisplayState.hwSelected ? 0 : USAGE_SOFTWAREPROCESSING;
  uint32_t handle = 0;
  const Result created =
      device ? device->createVertexShader(skinned ? kSkinnedDeclaration : kUnskinnedDeclaration, tokens.data(),
                                          &handle, usage)
             : ERR_INVALIDCALL;
  if (failed(created)) {
    zkPrintf("zaGenerateShader: Vertex Creation FAILED: '%s':\n", resultName(created));
    zkPrintf("%s", S.text);
    return;
  }
  entry->handle = handle;
}

ZVertexShaderEntry* zaGenerateShader(ZShaderDescription* d, const ZShaderModeKey* key, ZActorInstance* instance,
                                     int pass) {
  // A full description refuses further modes; its entries are not replaced one by one. Slots come
  // back only when the description is reused or the cache flushed.
  if (d->entryCount >= S.entryCapacity) {
    zkPrintf("zaGenerateShader: Couldn't add new actor description because all slots are used!\n");
    return nullptr;
  }
  const ZShaderFragmentSet& f = S.fragments;
  const uint32_t flags = key->flags;
  // An unlit mode can still need the normal: mode 4 under lighting has normal true and lit false.
  const bool normal = !(flags & ZSHADERMODE_FLAT) && (d->key.lighting || (flags & ZSHADERMODE_NORMAL));
  const bool lit = !(flags & ZSHADERMODE_FLAT) && zdGetRenderState(ZRENDERSTATE_LIGHTING, nullptr) &&
                   !(flags & ZSHADERMODE_UNLIT);
  bool colourWritten = false, texCoordsWritten = false;

  ZVertexShaderEntry* e = &d->entries[d->entryCount];
  // The slot may hold an entry of a replaced or flushed state; its fragment count must be 0 before
  // the first append.
  std::memset(e, 0, sizeof *e);
  e->key = *key;
  std::strcpy(S.text, "vs.1.1\n");
  S.textOverflow = false;
  char* t = S.text;
  auto append = [&](CZShaderFragment* fragment, auto... operands) {
    CZShaderFragment::AppendFragment(fragment, e, t, operands...);
  };

  // Position and normal, blended from up to three bones.
  const uint32_t w = key->boneWeights;
  if (w == 0) {
    append(f.instruction3, "mov", "r0", "v0");
    if (normal) append(f.instruction3, "mov", "r2", "v3");
  }
  // r0 gathers the position and r2 the normal, while r1 and r3 are scratch for the second and
  // third bone. A single bone is taken without a weight.
  if (w >= 1) {
    append(f.boneIndex, "v2.x");
    append(f.skinPosition, "r0");
    if (normal) append(f.skinNormal, "r2");
  }
  if (w >= 2) {
    append(f.boneIndex, "v2.y");
    append(f.skinPosition, "r1");
    append(f.blendTwo, "r0", "v1.x", "r1", "v1.y");
    if (normal) {
      append(f.skinNormal, "r3");
      append(f.blendTwo, "r2", "v1.x", "r3", "v1.y");
    }
  }
  if (w >= 3) {
    append(f.boneIndex, "v2.z");
    append(f.skinPosition, "r1");
    // Adds the third bone to the blend of the first two: r0 = r1 * v1.z + r0.
    append(f.instruction5, "mad", "r0", "r1", "v1.z", "r0");
    if (normal) {
      append(f.skinNormal, "r3");
      append(f.instruction5, "mad", "r2", "r3", "v1.z", "r2");
    }
  }
  // A weighted sum of unit normals is generally shorter than 1, which would darken the lighting.
  // Rigid vertices skip this step.
  if (normal && w >= 1) append(f.normaliseNormal);

  // Lights, in ring order, as many as the constant registers below c92, the
  // fragment slots and the text buffer still hold after what must follow.
  if (lit) {
    append(f.ambient);
    int left = 0;
    for (ZLight* l = zaFirstLight(1); l; l = zaNextLight(l)) {
      CZShaderFragment* light = l->type == ZLIGHT_DIRECTIONAL ? f.directionalLight
                                : l->type == ZLIGHT_POINT     ? f.pointLight
                                : l->type == ZLIGHT_SPOT      ? f.spotLight
                                                              : nullptr;
      if (!light) continue;
      const int n = e->fragmentCount;
      // First free constant register: the last fragment's first register plus its count. Index n -
      // 1 is valid because the ambient fragment, at least, is already recorded.
      const int next = e->firstRegister[n - 1] + e->fragments[n - 1]->GetConstantCount();
      // Once one light fails, the rest are left out too, even smaller ones, so the lights kept are
      // the first in ring order. A light of 3 constants fits at next = 80 (80 + 3 + 9 = 92) but
      // not at 81.
      if (left || next + light->constantCount + kTrailingConstants > ZSHADER_WORLDVIEWPROJ ||
          n + 1 + kTrailingFragments > ZSHADER_FRAGMENTS ||
          std::strlen(t) + std::strlen(light->text) + 64 + kTrailingText > size_t(ZSHADER_TEXTSIZE)) {
        ++left;
        continue;
      }
      append(light);
    }
    if (left) zkPrintf("zaGenerateShader: %d lights left out of a shader that cannot hold them\n", left);
  }

  // Colour or texture mode: the first that applies.
  if (flags & ZSHADERMODE_RAMP) {
    append(f.rampLight);
  } else if (flags & ZSHADERMODE_ENVIRONMENT) {
    // Mode 7 always carries ENVCOLOUR and may carry ENVIRONMENT as well, so this test has to come
    // before that one.
    append(f.environment);
  } else if (flags & ZSHADERMODE_ENVCOLOUR) {
    append(f.environmentColour);
    colourWritten = true;
  } else if (flags & ZSHADERMODE_SHELL) {
    append(f.shellColour);
    colourWritten = true;
  } else if (flags & ZSHADERMODE_SHELLVERTEX) {
    append(f.shellVertexColour);
    colourWritten = true;
  } else if (flags & ZSHADERMODE_RIMFADE) {
    append(f.rimFade);
    colourWritten = true;
  } else if (flags & ZSHADERMODE_OVERLAY) {
    append(f.overlayColour);
    colourWritten = true;
  } else if (flags & ZSHADERMODE_FLAT) {
    append(f.flatColour);
    colourWritten = true;
  } else if (flags & ZSHADERMODE_VERTEXALPHA) {
    append(f.vertexAlpha);
  } else if (key->parameter) {
    // The entry keeps this pointer and calls it at every selection, so the caller's fragment must
    // outlive the cached shader.
    CZShaderFragment* own = *static_cast<CZShaderFragment* const*>(instance->renderParameter[pass]);
    append(own);
    colourWritten = texCoordsWritten = true;
  }

  if (zdGetRenderState(ZRENDERSTATE_FOG, nullptr)) append(f.fog);
  append(f.positionOutput, "r0");
  if (!texCoordsWritten) append(f.texCoordOutput, "v5");
  if (!colourWritten) {
    CZShaderFragment* out = (flags & ZSHADERMODE_OPAQUE) ? f.opaqueColourOutput : f.colourOutput;
    if (lit) {
      // r3 holds the light colour by now, so lighting must come after the normal blend that used
      // it as scratch.
      append(f.instruction4, "mul", "r11", "v4", "r3");
      append(out, "r11");
    } else {
      append(out, "v4");
    }
  }

  if (S.textOverflow) {
    zkPrintf("zaGenerateShader: Shader text does not fit, the mode is not drawn\n");
    e->handle = 0;
  } else {
    zGenerateShaderPlatformSpecific(e, instance);
  }
  // Counted even when generation failed: the next selection then finds the entry with handle 0 and
  // gives up, instead of assembling and logging again on every draw.
  ++d->entryCount;
  S.currentEntry = e;
  return e;
}

// ---- selection -----------------------------------------------------------------------

int zaShaderSelect(ZActorInstance* instance, int pass, const void* mesh) {
  if (pass < 0 || pass > 2) return 0;
  const int mode = instance->renderMode[pass];
  const ModeRule rule = modeRule(mode);
  // Mode 0 has passes 0x1, so in pass 1 the test is 0x1 & 0x2 = 0 and nothing is drawn.
  if (!(rule.passes & (1u << pass))) return 0;

  ZShaderModeKey key = {};
  key.boneWeights = boneWeights(instance->model);
  key.pass = uint32_t(pass);
  key.flags = (pass == 0 ? uint32_t(ZSHADERMODE_PASS0) : 0u) | rule.flags;
  if (mode == 7) {
    const auto* p = static_cast<const ZShaderEnvironmentParameter*>(instance->renderParameter[pass]);
    if (p->flags & 3) key.flags |= ZSHADERMODE_ENVIRONMENT;
  }
  // The key holds the block's address, not its contents: putting another fragment into the same
  // block still finds the shader made from the first.
  if (mode == 8) key.parameter = reinterpret_cast<uintptr_t>(instance->renderParameter[pass]);

  if (!selectLighting()) {
    zkPrintf("zaShaderSelect: Evaluation of the lighting state failed!\n");
    return 0;
  }
  ZShaderDescription* d = S.currentDescription;
  ZVertexShaderEntry* entry = nullptr;
  for (int i = 0; i < d->entryCount && !entry; ++i)
    if (sameKey(&d->entries[i].key, &key, sizeof key)) entry = &d->entries[i];
  if (!entry) {
    entry = zaGenerateShader(d, &key, instance, pass);
    if (!entry) {
      zkPrintf("zaShaderSelect: zaGenerateShader FAILED!\n");
      return 0;
    }
  }
  S.currentEntry = entry;
  // A shader that did not assemble or could not be created is never drawn
  // (the failure was logged when it was generated).
  if (!entry->handle) {
    // Leaves a following zaShaderRestoreStates nothing to undo, as no states were set.
    S.currentEntry = nullptr;
    return 0;
  }

  // The fragments take lights, fog and the eye into the instance's own space
  // through its inverse. An instance squashed flat has none: it is not drawn
  // through the shaders rather than lit through an inverse left from before,
  // and its inverse stays invalid so that it is made again once it exists.
  if (!(instance->flags & ZINSTANCEFLAG_INVERSEVALID)) {
    if (!zMatrixInverseOrReport(&instance->inverseWorld, &instance->world, "zaShaderSelect instance")) {
      S.currentEntry = nullptr;
      return 0;
    }
    instance->flags |= ZINSTANCEFLAG_INVERSEVALID;
  }
  S.directionalCounter = S.pointCounter = S.spotCounter = 0;
  for (int i = 0; i < entry->fragmentCount; ++i) {
    // The first register comes from the entry, not the fragment, because one fragment object can
    // occur several times in a shader: two point lights use the same object with different
    // registers.
    const ZShaderFragmentContext c = {instance, int32_t(entry->key.pass), entry->firstRegister[i]};
    entry->fragments[i]->SetStates(&c);
    entry->fragments[i]->SetConstants(&c);
  }
  zdSetVertexFormat(entry->handle, mesh ? meshBuffer(mesh) : softSkinBuffer(instance->model));
  return 1;
}

// Works on the current entry, so it must run before another selection replaces it. The pass is
// taken from the entry's key, not from the argument.
void zaShaderRestoreStates(ZActorInstance* instance, int) {
  ZVertexShaderEntry* entry = S.currentEntry;
  if (!entry) return;
  for (int i = 0; i < entry->fragmentCount; ++i) {
    const ZShaderFragmentContext c = {instance, int32_t(entry->key.pass), entry->firstRegister[i]};
    entry->fragments[i]->RestoreStates(&c);
  }
}

#include "game/fx/fxdraw.h"

#include <algorithm>

#include "engine/display/displaystate.h"
#include "engine/kernel/zkernel.h"
#include "game/shell/gameresource.h"
#include "game/shell/resources.h"

namespace {
// Set once a texture went to the resource manager: when the manager is gone
// later (the game's shutdown frees it before the level world and the game
// states' effects), it has freed that texture with everything it owned.
bool sManagedTextures = false;
}  // namespace

ResourceTexture* AcquireEffectTexture(uint32_t nameHash) {
  if (nameHash == 0) return nullptr;
  ResourceTexture* t = new ResourceTexture(zkStringCRC("general\\effects"), nameHash);
  if (t != nullptr && TheGameResourceManager != nullptr) {
    TheGameResourceManager->Add(t);
    sManagedTextures = true;
  }
  return t;
}

void ReleaseEffectTexture(ResourceTexture* t) {
  if (t == nullptr) return;
  if (TheGameResourceManager != nullptr) {
    TheGameResourceManager->Release(t);
    return;
  }
  if (sManagedTextures) return;  // freed with the manager
  if (t->IsLoaded()) t->Unload();
  delete t;
}

ZTexture* EffectTexture(const ResourceTexture* t) { return t != nullptr && t->IsLoaded() ? t->texture : nullptr; }

uint32_t PackEffectColour(int32_t r, int32_t g, int32_t b, int32_t a) {
  const auto c = [](int32_t v) { return std::clamp(v, 0, 255); };
  return zdColourTableRed[c(r)] | zdColourTableGreen[c(g)] | zdColourTableBlue[c(b)] | zdColourTableAlpha[c(a)];
}

uint32_t PackEffectColourUnit(float r, float g, float b, float a) {
  // Clamped as floats first: a wild value must not overflow the conversion.
  const auto c = [](float v) { return int32_t(std::clamp(v * 127.0f, -1.0f, 256.0f)); };
  return PackEffectColour(c(r), c(g), c(b), c(a));
}

void SetQuadPositions(ZVertex* v, const float corners[4][3]) {
  for (int i = 0; i < 4; ++i) {
    v[i].x = corners[i][0];
    v[i].y = corners[i][1];
    v[i].z = corners[i][2];
    v[i].nx = v[i].ny = v[i].nz = 0.0f;
  }
}

void SetQuadSurface(ZVertex* v, uint32_t colour, const float uv[4][2]) {
  for (int i = 0; i < 4; ++i) {
    v[i].diffuse = colour;
    v[i].u = uv[i][0];
    v[i].v = uv[i][1];
  }
}

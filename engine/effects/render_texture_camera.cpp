// Projection cameras that project a render target (their own or another) or
// a texture, the blurred render-texture camera and the screen quad.
#include <algorithm>

#include "engine/effects/effects_actor_seam.h"
#include "engine/effects/teffects.h"

namespace {

using namespace gfx;

bool ValidStage(int stage) { return stage >= 0 && stage < 8; }

uint32_t Colour(int r, int g, int b, int a) {
  return zdColourTableRed[r & 255] | zdColourTableGreen[g & 255] | zdColourTableBlue[b & 255] |
         zdColourTableAlpha[a & 255];
}

void Clamp(int stage) {
  zdSetDeviceStageState(stage, TSS_ADDRESSU, TADDRESS_CLAMP);
  zdSetDeviceStageState(stage, TSS_ADDRESSV, TADDRESS_CLAMP);
}

void SelectTexture(int stage) {
  zdSetDeviceStageState(stage, TSS_COLOROP, TOP_SELECTARG1);
  zdSetDeviceStageState(stage, TSS_COLORARG1, TA_TEXTURE);
  zdSetDeviceStageState(stage, TSS_ALPHAOP, TOP_SELECTARG1);
  zdSetDeviceStageState(stage, TSS_ALPHAARG1, TA_TEXTURE);
}

// Binds a render target's texture to any stage.
void BindTarget(int stage, ZRenderTarget* target) {
  if (stage < 2)
    zdSetRenderTargetAsTexture(target, stage);
  else
    zdSetTexture(stage, target ? &target->texture : nullptr);
}

// Draws a quad of the filter pass, whose target's colour channels hold the
// clear's 0 and take no write: only its alpha is filtered. Where the vertex
// colour reaches the pixels unlit, the same pixels come of writing all four
// channels with the colour channels selected from a diffuse of 0 (fog, which
// touches only colour, off; the second stage, which leaves the alpha alone,
// off; the depth test, which always passes, off), and a draw that writes every channel takes the device's fused pixel
// routines instead of the general steps. The device's states are put back
// after the draw.
void DrawAlphaOnlyQuad(const ZVertex* quad) {
  // Only a device the display opened is asked for its states.
  gfx::Device* device = zdDisplayState.deviceCreated ? zdDisplayState.device : nullptr;
  uint32_t lighting = 1, colourOp = 0, colourArg = 0, nextColourOp = 0, nextAlphaOp = 0, fog = 0, mask = 0;
  uint32_t depth = 0, depthFunc = 0, depthWrite = 1, stencil = 1;
  const bool read = device != nullptr && device->getRenderState(RS_LIGHTING, &lighting) == gfx::OK &&
                    device->getRenderState(RS_ZENABLE, &depth) == gfx::OK &&
                    device->getRenderState(RS_ZFUNC, &depthFunc) == gfx::OK &&
                    device->getRenderState(RS_ZWRITEENABLE, &depthWrite) == gfx::OK &&
                    device->getRenderState(RS_STENCILENABLE, &stencil) == gfx::OK &&
                    device->getRenderState(RS_FOGENABLE, &fog) == gfx::OK &&
                    device->getRenderState(RS_COLORWRITEENABLE, &mask) == gfx::OK &&
                    device->getTextureStageState(0, TSS_COLOROP, &colourOp) == gfx::OK &&
                    device->getTextureStageState(0, TSS_COLORARG2, &colourArg) == gfx::OK &&
                    device->getTextureStageState(1, TSS_COLOROP, &nextColourOp) == gfx::OK &&
                    device->getTextureStageState(1, TSS_ALPHAOP, &nextAlphaOp) == gfx::OK;
  if (!read || lighting != 0 || mask != COLORWRITE_ALPHA ||
      (nextColourOp != TOP_DISABLE && nextAlphaOp != TOP_DISABLE)) {
    zdDrawPrimitive(ZPRIM_TRISTRIP, quad, 4, ZFVF_VERTEX);
    return;
  }
  ZVertex dark[4];
  for (int i = 0; i < 4; ++i) {
    dark[i] = quad[i];
    dark[i].diffuse = quad[i].diffuse & 0xFF000000u;
  }
  zdSetDeviceStageState(0, TSS_COLOROP, TOP_SELECTARG2);
  zdSetDeviceStageState(0, TSS_COLORARG2, TA_DIFFUSE);
  zdSetDeviceStageState(1, TSS_COLOROP, TOP_DISABLE);
  zdSetDeviceRenderState(RS_FOGENABLE, 0);
  zdSetDeviceRenderState(RS_COLORWRITEENABLE, COLORWRITE_ALPHA | COLORWRITE_RED | COLORWRITE_GREEN | COLORWRITE_BLUE);
  // A depth test that always passes and writes nothing (the pass's) is no test.
  const bool noDepth = depthFunc == CMP_ALWAYS && depthWrite == 0 && stencil == 0;
  if (noDepth) zdSetDeviceRenderState(RS_ZENABLE, 0);
  zdDrawPrimitive(ZPRIM_TRISTRIP, dark, 4, ZFVF_VERTEX);
  if (noDepth) zdSetDeviceRenderState(RS_ZENABLE, depth);
  zdSetDeviceRenderState(RS_COLORWRITEENABLE, mask);
  zdSetDeviceRenderState(RS_FOGENABLE, fog);
  zdSetDeviceStageState(1, TSS_COLOROP, nextColourOp);
  zdSetDeviceStageState(0, TSS_COLORARG2, colourArg);
  zdSetDeviceStageState(0, TSS_COLOROP, colourOp);
}

}  // namespace

// ---- Render-to-texture -------------------------------------------------------

CZRenderTextureCamera::CZRenderTextureCamera(int mode, int width, int height, std::uint32_t flags, int colourBits)
    : CZProjectionCamera(mode, flags), targetFlags_(flags) {
  const int w = (width + 31) & ~31;
  const int bits = colourBits ? colourBits : ((flags & ZPROJCAM_MULTIPLY) ? 16 : 32);
  const std::uint32_t options =
      ((flags & ZPROJCAM_MULTIPLY) ? 0u : 0x20u) | ((flags & ZPROJCAM_TARGETOPTION) ? 1u : 5u);
  if (w > 0 && height > 0) renderTarget_ = zdCreateRenderTarget(w, height, bits, 0, options);
}

CZRenderTextureCamera::~CZRenderTextureCamera() {
  if (renderTarget_) zdDeleteRenderTarget(renderTarget_);
}

void CZRenderTextureCamera::SelectTarget(int clear) {
  if (!renderTarget_) return;
  const int c = (targetFlags_ & ZPROJCAM_MULTIPLY) ? 255 : 0;
  zdSetRenderTarget(renderTarget_, c, c, c, c, 1.0f, clear ? 3u : 0u);
}

void CZRenderTextureCamera::RestoreBackBuffer() { zdSetRenderTarget(nullptr, 0, 0, 0, 255, 1.0f, 0); }

void CZRenderTextureCamera::SetClearColour(int strength) {
  if (targetFlags_ & ZPROJCAM_MULTIPLY) {
    const std::uint8_t v = static_cast<std::uint8_t>(255 - strength);
    clear_[0] = clear_[1] = clear_[2] = v;
    clear_[3] = 255;
  } else {
    clear_[0] = clear_[1] = clear_[2] = 0;
    clear_[3] = static_cast<std::uint8_t>(strength);
  }
}

void CZRenderTextureCamera::BeginRender(std::uint32_t flags) {
  if (flags & ZPROJRENDER_SELECT) SelectTarget(flags & ZPROJRENDER_CLEAR);
  savedCamera_ = zeSwapActiveCamera(nullptr);
  if (!savedCamera_) {
    savedPosition_ = zdViewState.cameraPosition;
    savedOrientation_ = zdViewState.cameraOrientation;
    savedFovH_ = zdViewState.fovH;
    savedFovV_ = zdViewState.fovV;
    savedNear_ = zdViewState.nearClip;
    savedFar_ = zdViewState.farClip;
  }
  if (mode_) {
    zdSetCameraPosition(eye_.x, eye_.y, eye_.z);
    zdSetCameraMatrix(&viewRotation_.m[0][0]);
  } else {
    zdSetCameraLookAt(&eye_, &target_, 0.0f);
  }
  zdSetFieldOfView(fovH_, fovV_);
  zdSetClipDistances(near_, far_);
  zdApplyCamera();
}

void CZRenderTextureCamera::EndRender(std::uint32_t flags) {
  if (flags & ZPROJRENDER_RESTORE) RestoreBackBuffer();
  if (savedCamera_) {
    zeSwapActiveCamera(savedCamera_);
    savedCamera_ = nullptr;
  } else {
    zdSetCameraPosition(savedPosition_.x, savedPosition_.y, savedPosition_.z);
    zdSetCameraMatrix(&savedOrientation_.m[0][0]);
    zdSetFieldOfView(savedFovH_, savedFovV_);
    zdSetClipDistances(savedNear_, savedFar_);
  }
  zdApplyCamera();
}

int CZRenderTextureCamera::ApplyProjection(int stage) { return ApplyProjectionAs(stage, 0, renderTarget_); }

int CZRenderTextureCamera::ApplyProjectionAs(int stage, int kind, ZRenderTarget* target) {
  if (!ValidStage(stage)) return 0;
  ZMatrix m;
  BeginApply(&m);
  BindTarget(stage, target);
  const bool multiply = (targetFlags_ & ZPROJCAM_MULTIPLY) != 0;
  Clamp(stage);
  if (kind == 0 || (kind == 1 && stage == 0)) {
    SelectTexture(stage);
    zdSetDeviceRenderState(RS_SRCBLEND, multiply ? BLEND_DESTCOLOR : BLEND_SRCALPHA);
    zdSetDeviceRenderState(RS_DESTBLEND, multiply ? BLEND_ZERO : BLEND_INVSRCALPHA);
    zdSetDeviceRenderState(RS_BLENDOP, BLENDOP_ADD);
    zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 2, 0);
    zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
    zdLockRenderState(ZRENDERSTATE_ALPHABLEND);
    kind = 0;
  } else if (kind == 1) {
    if (multiply) {
      zdSetDeviceStageState(stage, TSS_COLOROP, TOP_MODULATE);
      zdSetDeviceStageState(stage, TSS_COLORARG1, TA_TEXTURE);
      zdSetDeviceStageState(stage, TSS_COLORARG2, TA_CURRENT);
      zdSetDeviceStageState(stage, TSS_ALPHAOP, TOP_SELECTARG1);
      zdSetDeviceStageState(stage, TSS_ALPHAARG1, TA_CURRENT);
    } else {
      zdSetDeviceStageState(stage, TSS_COLOROP, TOP_SELECTARG1);
      zdSetDeviceStageState(stage, TSS_COLORARG1, TA_CURRENT);
      zdSetDeviceStageState(stage, TSS_ALPHAOP, TOP_ADD);
      zdSetDeviceStageState(stage, TSS_ALPHAARG1, TA_TEXTURE);
      zdSetDeviceStageState(stage, TSS_ALPHAARG2, TA_CURRENT);
    }
  } else {
    if (multiply) {
      zdSetDeviceStageState(stage, TSS_COLOROP, TOP_MODULATE);
      zdSetDeviceStageState(stage, TSS_COLORARG1, TA_TEXTURE);
      zdSetDeviceStageState(stage, TSS_COLORARG2, TA_CURRENT);
    } else {
      zdSetDeviceStageState(stage, TSS_COLOROP, TOP_BLENDTEXTUREALPHA);
      zdSetDeviceStageState(stage, TSS_COLORARG1, TA_TEXTURE);
      zdSetDeviceStageState(stage, TSS_COLORARG2, TA_CURRENT);
      zdSetDeviceStageState(stage, TSS_ALPHAOP, TOP_SELECTARG1);
      zdSetDeviceStageState(stage, TSS_ALPHAARG1, TA_CURRENT);
    }
    kind = 2;
  }
  stageKind_[stage] = kind;
  return FinishApply(stage, &m);
}

void CZRenderTextureCamera::RemoveProjection(int stage) {
  if (!ValidStage(stage)) return;
  if (stageKind_[stage] == 0) {
    zdUnlockRenderState(ZRENDERSTATE_ALPHABLEND);
    zdSetRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
    zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
    zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
  } else if (stage > 0) {
    zdSetDeviceStageState(stage, TSS_COLOROP, TOP_DISABLE);
  }
  FinishRemove(stage);
}

// ---- Projecting a given target or texture ------------------------------------

CZTargetProjectionCamera::CZTargetProjectionCamera(int mode, ZRenderTarget* renderTarget, std::uint32_t flags)
    : CZProjectionCamera(mode, flags), projected_(renderTarget) {}

int CZTargetProjectionCamera::ApplyProjection(int stage) {
  if (!ValidStage(stage)) return 0;
  ZMatrix m;
  BeginApply(&m);
  BindTarget(stage, projected_);
  zdSetDeviceStageState(stage, TSS_ADDRESSU, TADDRESS_BORDER);
  zdSetDeviceStageState(stage, TSS_ADDRESSV, TADDRESS_BORDER);
  zdSetDeviceStageState(stage, TSS_BORDERCOLOR, 0xFFFFFF);
  SelectTexture(stage);
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 2, 0);
  return FinishApply(stage, &m);
}

void CZTargetProjectionCamera::RemoveProjection(int stage) {
  if (!ValidStage(stage)) return;
  zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
  FinishRemove(stage);
}

CZTextureProjectionCamera::CZTextureProjectionCamera(int mode, ZTexture* texture, std::uint32_t flags)
    : CZProjectionCamera(mode, flags), texture_(texture) {}

int CZTextureProjectionCamera::ApplyProjection(int stage) {
  if (!ValidStage(stage)) return 0;
  ZMatrix m;
  BeginApply(&m);
  zdSetTexture(stage, texture_);
  const uint32_t address = (flags_ & ZPROJCAM_TILED) ? TADDRESS_WRAP : TADDRESS_CLAMP;
  zdSetDeviceStageState(stage, TSS_ADDRESSU, address);
  zdSetDeviceStageState(stage, TSS_ADDRESSV, address);
  SelectTexture(stage);
  int32_t width = 0, height = 0, format = -1;
  if (texture_) zdGetTextureInfo(texture_, &width, &height, &format, nullptr, nullptr);
  if (format >= 12 && format <= 14) {
    // Linear textures are addressed in texels.
    ZMatrix scale, scaled;
    zMatrixScale(&scale, static_cast<float>(width), static_cast<float>(height), 1.0f);
    zMatrixMultiply(&scaled, &scale, &m);  // m, then the scale
    m = scaled;
  }
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 2, 0);
  return FinishApply(stage, &m);
}

void CZTextureProjectionCamera::RemoveProjection(int stage) {
  if (!ValidStage(stage)) return;
  zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
  FinishRemove(stage);
}

// ---- The blurred render-texture camera -----------------------------------------

CZBlurredRenderTextureCamera::CZBlurredRenderTextureCamera(int mode, int width, int height)
    : CZRenderTextureCamera(mode, width, height, 0, 32) {
  if (width > 0 && height > 0) second_ = zdCreateRenderTarget(width, height, 32, 32, 0x21);
  int32_t w = 0, h = 0;
  zdGetDisplayMode(&w, &h, nullptr, nullptr);
  const float hw = static_cast<float>(w) * 0.5f, hh = static_cast<float>(h) * 0.5f;
  const uint32_t c = Colour(127, 127, 127, 127);
  quad_[0] = ZVertex{-hw, -hh, 0, 0, 0, 0, c, 0, 1};
  quad_[1] = ZVertex{-hw, hh, 0, 0, 0, 0, c, 0, 0};
  quad_[2] = ZVertex{hw, -hh, 0, 0, 0, 0, c, 1, 1};
  quad_[3] = ZVertex{hw, hh, 0, 0, 0, 0, c, 1, 0};
  clear_[0] = clear_[1] = clear_[2] = 0;
  clear_[3] = 255;
}

CZBlurredRenderTextureCamera::~CZBlurredRenderTextureCamera() {
  if (second_) zdDeleteRenderTarget(second_);
  if (mapCopy_ && mapCopyDevice_ == zdDisplayState.device) mapCopy_->release();
}

namespace {

// Whether the second quad's alpha, under the device's present stage states,
// is 0 wherever the map's texels it reads all have alpha 0 (its texture
// clamped at the map's edges and read through its own coordinates): then the
// pass turns every such pixel back into the clear's 0.
bool EmptyTexelsGiveNoAlpha(gfx::Device* d) {
  uint32_t op = 0, arg1 = 0, arg2 = 0, u = 0, v = 0, transform = 1, index = 1;
  if (d->getTextureStageState(0, TSS_ALPHAOP, &op) != gfx::OK ||
      d->getTextureStageState(0, TSS_ALPHAARG1, &arg1) != gfx::OK ||
      d->getTextureStageState(0, TSS_ALPHAARG2, &arg2) != gfx::OK ||
      d->getTextureStageState(0, TSS_ADDRESSU, &u) != gfx::OK ||
      d->getTextureStageState(0, TSS_ADDRESSV, &v) != gfx::OK ||
      d->getTextureStageState(0, TSS_TEXTURETRANSFORMFLAGS, &transform) != gfx::OK ||
      d->getTextureStageState(0, TSS_TEXCOORDINDEX, &index) != gfx::OK)
    return false;
  if (u != TADDRESS_CLAMP || v != TADDRESS_CLAMP || transform != 0 || index != 0) return false;
  switch (op) {
    case TOP_SELECTARG1: return arg1 == TA_TEXTURE;
    case TOP_SELECTARG2: return arg2 == TA_TEXTURE;
    case TOP_MODULATE:
    case TOP_MODULATE2X:
    case TOP_MODULATE4X: return arg1 == TA_TEXTURE || arg2 == TA_TEXTURE;
    default: return false;
  }
}

}  // namespace

bool CZBlurredRenderTextureCamera::FilterReach(gfx::Rect* reach) {
  gfx::Device* device = zdDisplayState.device;
  if (!renderTarget_ || !second_ || !renderTarget_->surface) return false;
  // The quads span the second target texel for texel only while the display
  // mode is the one they were made for, and the map is as large.
  int32_t w = 0, h = 0;
  zdGetDisplayMode(&w, &h, nullptr, nullptr);
  if (quad_[2].x != static_cast<float>(w) * 0.5f || quad_[1].y != static_cast<float>(h) * 0.5f) return false;
  if (renderTarget_->width != second_->width || renderTarget_->height != second_->height ||
      renderTarget_->colourFormat != FMT_A8R8G8B8)
    return false;
  if (mapCopyDevice_ != device) {
    mapCopy_ = nullptr;  // made on a device that is gone
    mapCopyDevice_ = device;
    if (device->createImageSurface(uint32_t(renderTarget_->width), uint32_t(renderTarget_->height),
                                   FMT_A8R8G8B8, &mapCopy_) != gfx::OK)
      mapCopy_ = nullptr;
  }
  if (mapCopy_ == nullptr || device->copyRects(renderTarget_->surface, nullptr, 0, mapCopy_, nullptr) != gfx::OK)
    return false;
  gfx::LockedRect locked{};
  if (mapCopy_->lockRect(&locked, nullptr, 0) != gfx::OK) return false;
  // The texels with any alpha.
  int32_t left = renderTarget_->width, top = renderTarget_->height, right = -1, bottom = -1;
  for (int32_t y = 0; y < renderTarget_->height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.bits) +
                                                        static_cast<size_t>(y) * size_t(locked.pitch));
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < renderTarget_->width; ++x)
      if (row[x] >> 24) {
        if (first < 0) first = x;
        last = x;
      }
    if (first < 0) continue;
    left = std::min(left, first);
    right = std::max(right, last);
    top = std::min(top, y);
    bottom = y;
  }
  mapCopy_->unlockRect();
  // Two texels more on every side cover what a filtered read beside them
  // takes in.
  if (right < 0) {
    *reach = gfx::Rect{0, 0, 0, 0};
  } else {
    *reach = gfx::Rect{std::max(left - 2, 0), std::max(top - 2, 0), std::min(right + 3, renderTarget_->width),
                       std::min(bottom + 3, renderTarget_->height)};
  }
  return true;
}

int CZBlurredRenderTextureCamera::ApplyFilteredProjection() {
  const int count = ApplyProjectionAs(0, 0, second_);
  if (count == 0) return 0;
  // Clamping would stretch the map's edge texels over every receiver beyond
  // the projector's frustum (a caster that reaches the edge would darken a
  // whole floor); a border of alpha 0 leaves what lies outside untouched.
  zdSetDeviceStageState(0, TSS_ADDRESSU, TADDRESS_BORDER);
  zdSetDeviceStageState(0, TSS_ADDRESSV, TADDRESS_BORDER);
  zdSetDeviceStageState(0, TSS_BORDERCOLOR, 0x00FFFFFFu);
  return count;
}

void CZBlurredRenderTextureCamera::FilterPass() {
  // Colour only: the quads test no depth and write none, so the second
  // target's depth is never read.
  if (second_) zdSetRenderTarget(second_, 0, 0, 0, 0, 1.0f, 1);
  zdPushProjectionMode(0);
  zdSetWorldMatrixIdentity();
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 0, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 4, 0);
  zdPushRenderState(ZRENDERSTATE_COLOURWRITE, 16, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_TEXTUREFILTER, 2, 0);
  zdPushRenderState(ZRENDERSTATE_ALPHATEST, 1, 0);
  zdSetTexture(0, filter_);
  // The second quad leaves the first's alpha only where the map holds some
  // and turns every other pixel back into the clear's 0: both quads are
  // held to the map's drawn part (which the map's copy shows) where the
  // stage states let the second quad do so. Inside it they draw as they
  // would over the whole target.
  // (With the filter texture bound, binding the map leaves the stage states
  // as they are.)
  gfx::Device* device = zdDisplayState.deviceCreated ? zdDisplayState.device : nullptr;
  gfx::Rect reach{};
  const bool held = device != nullptr && filter_ != nullptr && renderTarget_ != nullptr &&
                    EmptyTexelsGiveNoAlpha(device) && FilterReach(&reach);
  const bool empty = held && (reach.right <= reach.left || reach.bottom <= reach.top);
  if (held && !empty) device->setScissor(&reach);
  if (!empty) DrawAlphaOnlyQuad(quad_);
  zdSetRenderState(ZRENDERSTATE_ALPHATEST, 6, 0);
  if (renderTarget_) zdSetRenderTargetAsTexture(renderTarget_, 0);
  if (!empty) DrawAlphaOnlyQuad(quad_);
  if (held && !empty) device->setScissor(nullptr);
  zdPopRenderState(ZRENDERSTATE_ALPHATEST);
  zdPopRenderState(ZRENDERSTATE_TEXTUREFILTER);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
  zdPopRenderState(ZRENDERSTATE_COLOURWRITE);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdPopProjectionMode();
  zdSetRenderTarget(nullptr, 0, 0, 0, 255, 1.0f, 0);
}

void CZBlurredRenderTextureCamera::DrawDebugTextures() {
  zdSetProjectionMode(0, 0);
  zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdSetRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
  zdSetWorldMatrixIdentity();
  zdSetTexture(0, filter_);
  zDrawScreenQuad(0, 0, 64, 0, 127, 127, 127, 127, 0, 0, 1, 1);
  if (renderTarget_) zdSetRenderTargetAsTexture(renderTarget_, 0);
  zDrawScreenQuad(64, 0, 64, 0, 127, 127, 127, 127, 0, 0, 1, 1);
  if (second_) zdSetRenderTargetAsTexture(second_, 0);
  zDrawScreenQuad(128, 0, 64, 0, 127, 127, 127, 127, 0, 0, 1, 1);
}

void zDrawScreenQuad(float x, float y, float width, float height, int red, int green, int blue, int alpha,
                     float leftU, float topV, float rightU, float bottomV) {
  if (height == 0.0f) height = width;
  const uint32_t c = Colour(red, green, blue, alpha);
  const ZVertex quad[4] = {
      {x, y, 0, 0, 0, 0, c, leftU, topV},
      {x + width, y, 0, 0, 0, 0, c, rightU, topV},
      {x, y + height, 0, 0, 0, 0, c, leftU, bottomV},
      {x + width, y + height, 0, 0, 0, 0, c, rightU, bottomV},
  };
  zdDrawPrimitive(ZPRIM_TRISTRIP, quad, 4, ZFVF_VERTEX);
}

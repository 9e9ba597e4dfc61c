// Documented default values of the render and texture stage states.
#include "platform/gfx/raster.h"

#include <cstring>

namespace gfx {

namespace {
// State tables hold 32-bit words, so float states are stored as their bit pattern: 1.0f becomes
// 0x3f800000. Copying with memcpy avoids the undefined behaviour of reading a float through an
// integer pointer.
uint32_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
}  // namespace

void setDefaultRenderStates(uint32_t* rs) {
    // Clearing has to come first: each state not named below is left at 0. The caller's array must
    // hold kRenderStateCount words.
    std::memset(rs, 0, sizeof(uint32_t) * kRenderStateCount);
    rs[RS_ZENABLE] = ZB_FALSE;  // the device turns it on with an automatic depth buffer
    rs[RS_FILLMODE] = FILL_SOLID;
    rs[RS_SHADEMODE] = SHADE_GOURAUD;
    rs[RS_ZWRITEENABLE] = 1;
    rs[RS_LASTPIXEL] = 1;
    rs[RS_SRCBLEND] = BLEND_ONE;
    rs[RS_DESTBLEND] = BLEND_ZERO;
    rs[RS_CULLMODE] = CULL_CCW;
    rs[RS_ZFUNC] = CMP_LESSEQUAL;
    rs[RS_ALPHAFUNC] = CMP_ALWAYS;
    rs[RS_FOGTABLEMODE] = FOG_NONE;
    rs[RS_FOGSTART] = floatBits(0.0f);
    rs[RS_FOGEND] = floatBits(1.0f);
    rs[RS_FOGDENSITY] = floatBits(1.0f);
    rs[RS_STENCILFAIL] = STENCILOP_KEEP;
    rs[RS_STENCILZFAIL] = STENCILOP_KEEP;
    rs[RS_STENCILPASS] = STENCILOP_KEEP;
    rs[RS_STENCILFUNC] = CMP_ALWAYS;
    // All bits set, so neither stencil mask hides a bit until the application narrows it.
    rs[RS_STENCILMASK] = 0xffffffffu;
    rs[RS_STENCILWRITEMASK] = 0xffffffffu;
    rs[RS_TEXTUREFACTOR] = 0xffffffffu;
    rs[RS_CLIPPING] = 1;
    rs[RS_LIGHTING] = 1;
    rs[RS_FOGVERTEXMODE] = FOG_NONE;
    rs[RS_COLORVERTEX] = 1;
    rs[RS_LOCALVIEWER] = 1;
    rs[RS_DIFFUSEMATERIALSOURCE] = 1;   // colour 1
    rs[RS_SPECULARMATERIALSOURCE] = 2;  // colour 2
    rs[RS_POINTSIZE] = floatBits(1.0f);
    rs[RS_POINTSIZE_MIN] = floatBits(1.0f);
    rs[RS_POINTSCALE_A] = floatBits(1.0f);
    rs[RS_POINTSCALE_B] = floatBits(0.0f);
    rs[RS_POINTSCALE_C] = floatBits(0.0f);
    rs[RS_MULTISAMPLEANTIALIAS] = 1;
    rs[RS_MULTISAMPLEMASK] = 0xffffffffu;
    rs[RS_PATCHSEGMENTS] = floatBits(1.0f);
    rs[RS_POINTSIZE_MAX] = floatBits(64.0f);
    // One bit for each of the four colour channels, so all are written.
    rs[RS_COLORWRITEENABLE] = 0xf;
    rs[RS_TWEENFACTOR] = floatBits(0.0f);
    rs[RS_BLENDOP] = BLENDOP_ADD;
    rs[RS_POSITIONORDER] = 3;  // cubic
    rs[RS_NORMALORDER] = 1;    // linear
}

void setDefaultStageStates(uint32_t stage, uint32_t* ss) {
    std::memset(ss, 0, sizeof(uint32_t) * kStageStateCount);
    // Only stage 0 starts out active: it multiplies the texture with the current colour and takes
    // alpha from the texture alone. The later stages start disabled.
    ss[TSS_COLOROP] = stage == 0 ? TOP_MODULATE : TOP_DISABLE;
    ss[TSS_COLORARG1] = TA_TEXTURE;
    ss[TSS_COLORARG2] = TA_CURRENT;
    ss[TSS_ALPHAOP] = stage == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
    ss[TSS_ALPHAARG1] = TA_TEXTURE;
    ss[TSS_ALPHAARG2] = TA_CURRENT;
    // Each stage begins with the coordinate set of its own number, so stage 2 reads set 2.
    ss[TSS_TEXCOORDINDEX] = stage;
    ss[TSS_ADDRESSU] = TADDRESS_WRAP;
    ss[TSS_ADDRESSV] = TADDRESS_WRAP;
    ss[TSS_ADDRESSW] = TADDRESS_WRAP;
    ss[TSS_MAGFILTER] = TEXF_POINT;
    ss[TSS_MINFILTER] = TEXF_POINT;
    ss[TSS_MIPFILTER] = TEXF_NONE;
    ss[TSS_MAXANISOTROPY] = 1;
    ss[TSS_TEXTURETRANSFORMFLAGS] = TTFF_DISABLE;
    ss[TSS_COLORARG0] = TA_CURRENT;
    ss[TSS_ALPHAARG0] = TA_CURRENT;
    ss[TSS_RESULTARG] = TA_CURRENT;
}

PipelineState::PipelineState() {
    setDefaultRenderStates(renderStates);
    // The stage number is passed along because the defaults differ between stage 0 and the rest.
    for (uint32_t s = 0; s < kMaxStages; ++s) setDefaultStageStates(s, stageStates[s]);
}

}  // namespace gfx

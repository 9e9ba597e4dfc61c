// Enumerations and plain records of the software graphics device.
//
// The names follow the device model the engine was written against, with our
// GFX prefix; every numeric value is the documented one, because the engine's
// code and its data files (render-state dumps, texture headers, vertex formats
// stored in model files) carry the numbers themselves. Both the public device
// header and the pixel back end build on this file, so nothing here depends on
// either of them.
#pragma once

#include <cstdint>

// ---- Results -------------------------------------------------------------

using GfxResult = int32_t;

constexpr GfxResult GFX_OK = 0;
constexpr GfxResult gfxMakeError(uint32_t code) { return static_cast<GfxResult>(0x88760000u | code); }
constexpr GfxResult GFXERR_WRONGTEXTUREFORMAT = gfxMakeError(2072);
constexpr GfxResult GFXERR_UNSUPPORTEDCOLOROPERATION = gfxMakeError(2073);
constexpr GfxResult GFXERR_UNSUPPORTEDCOLORARG = gfxMakeError(2074);
constexpr GfxResult GFXERR_UNSUPPORTEDALPHAOPERATION = gfxMakeError(2075);
constexpr GfxResult GFXERR_UNSUPPORTEDALPHAARG = gfxMakeError(2076);
constexpr GfxResult GFXERR_TOOMANYOPERATIONS = gfxMakeError(2077);
constexpr GfxResult GFXERR_CONFLICTINGTEXTUREFILTER = gfxMakeError(2078);
constexpr GfxResult GFXERR_UNSUPPORTEDFACTORVALUE = gfxMakeError(2079);
constexpr GfxResult GFXERR_CONFLICTINGRENDERSTATE = gfxMakeError(2081);
constexpr GfxResult GFXERR_UNSUPPORTEDTEXTUREFILTER = gfxMakeError(2082);
constexpr GfxResult GFXERR_DRIVERINTERNALERROR = gfxMakeError(2087);
constexpr GfxResult GFXERR_OUTOFVIDEOMEMORY = gfxMakeError(380);
constexpr GfxResult GFXERR_NOTFOUND = gfxMakeError(2150);
constexpr GfxResult GFXERR_MOREDATA = gfxMakeError(2151);
constexpr GfxResult GFXERR_DEVICELOST = gfxMakeError(2152);
constexpr GfxResult GFXERR_DEVICENOTRESET = gfxMakeError(2153);
constexpr GfxResult GFXERR_NOTAVAILABLE = gfxMakeError(2154);
constexpr GfxResult GFXERR_INVALIDDEVICE = gfxMakeError(2155);
constexpr GfxResult GFXERR_INVALIDCALL = gfxMakeError(2156);
constexpr GfxResult GFXERR_DRIVERINVALIDCALL = gfxMakeError(2157);
constexpr GfxResult GFXERR_OUTOFMEMORY = static_cast<GfxResult>(0x8007000Eu);
constexpr GfxResult GFXERR_NOTIMPL = static_cast<GfxResult>(0x80004001u);
constexpr GfxResult GFXERR_FAIL = static_cast<GfxResult>(0x80004005u);

constexpr bool gfxFailed(GfxResult r) { return r < 0; }
constexpr bool gfxSucceeded(GfxResult r) { return r >= 0; }

// ---- Formats -------------------------------------------------------------

constexpr uint32_t gfxFourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
           (uint32_t(uint8_t(d)) << 24);
}

enum GfxFormat : uint32_t {
    GFXFMT_UNKNOWN = 0,
    GFXFMT_R8G8B8 = 20,
    GFXFMT_A8R8G8B8 = 21,
    GFXFMT_X8R8G8B8 = 22,
    GFXFMT_R5G6B5 = 23,
    GFXFMT_X1R5G5B5 = 24,
    GFXFMT_A1R5G5B5 = 25,
    GFXFMT_A4R4G4B4 = 26,
    GFXFMT_A8 = 28,
    GFXFMT_X4R4G4B4 = 30,
    GFXFMT_L8 = 50,
    GFXFMT_D16_LOCKABLE = 70,
    GFXFMT_D32 = 71,
    GFXFMT_D15S1 = 73,
    GFXFMT_D24S8 = 75,
    GFXFMT_D24X8 = 77,
    GFXFMT_D24X4S4 = 79,
    GFXFMT_D16 = 80,
    GFXFMT_VERTEXDATA = 100,
    GFXFMT_INDEX16 = 101,
    GFXFMT_INDEX32 = 102,
    GFXFMT_DXT1 = gfxFourCC('D', 'X', 'T', '1'),
    GFXFMT_DXT2 = gfxFourCC('D', 'X', 'T', '2'),
    GFXFMT_DXT3 = gfxFourCC('D', 'X', 'T', '3'),
    GFXFMT_DXT4 = gfxFourCC('D', 'X', 'T', '4'),
    GFXFMT_DXT5 = gfxFourCC('D', 'X', 'T', '5'),
};

// ---- Render states -------------------------------------------------------

enum GfxRenderState : uint32_t {
    GFXRS_ZENABLE = 7,
    GFXRS_FILLMODE = 8,
    GFXRS_SHADEMODE = 9,
    GFXRS_LINEPATTERN = 10,
    GFXRS_ZWRITEENABLE = 14,
    GFXRS_ALPHATESTENABLE = 15,
    GFXRS_LASTPIXEL = 16,
    GFXRS_SRCBLEND = 19,
    GFXRS_DESTBLEND = 20,
    GFXRS_CULLMODE = 22,
    GFXRS_ZFUNC = 23,
    GFXRS_ALPHAREF = 24,
    GFXRS_ALPHAFUNC = 25,
    GFXRS_DITHERENABLE = 26,
    GFXRS_ALPHABLENDENABLE = 27,
    GFXRS_FOGENABLE = 28,
    GFXRS_SPECULARENABLE = 29,
    GFXRS_ZVISIBLE = 30,
    GFXRS_FOGCOLOR = 34,
    GFXRS_FOGTABLEMODE = 35,
    GFXRS_FOGSTART = 36,
    GFXRS_FOGEND = 37,
    GFXRS_FOGDENSITY = 38,
    GFXRS_EDGEANTIALIAS = 40,
    GFXRS_ZBIAS = 47,
    GFXRS_RANGEFOGENABLE = 48,
    GFXRS_STENCILENABLE = 52,
    GFXRS_STENCILFAIL = 53,
    GFXRS_STENCILZFAIL = 54,
    GFXRS_STENCILPASS = 55,
    GFXRS_STENCILFUNC = 56,
    GFXRS_STENCILREF = 57,
    GFXRS_STENCILMASK = 58,
    GFXRS_STENCILWRITEMASK = 59,
    GFXRS_TEXTUREFACTOR = 60,
    GFXRS_WRAP0 = 128,
    GFXRS_WRAP1 = 129,
    GFXRS_WRAP2 = 130,
    GFXRS_WRAP3 = 131,
    GFXRS_WRAP4 = 132,
    GFXRS_WRAP5 = 133,
    GFXRS_WRAP6 = 134,
    GFXRS_WRAP7 = 135,
    GFXRS_CLIPPING = 136,
    GFXRS_LIGHTING = 137,
    GFXRS_AMBIENT = 139,
    GFXRS_FOGVERTEXMODE = 140,
    GFXRS_COLORVERTEX = 141,
    GFXRS_LOCALVIEWER = 142,
    GFXRS_NORMALIZENORMALS = 143,
    GFXRS_DIFFUSEMATERIALSOURCE = 145,
    GFXRS_SPECULARMATERIALSOURCE = 146,
    GFXRS_AMBIENTMATERIALSOURCE = 147,
    GFXRS_EMISSIVEMATERIALSOURCE = 148,
    GFXRS_VERTEXBLEND = 151,
    GFXRS_CLIPPLANEENABLE = 152,
    GFXRS_SOFTWAREVERTEXPROCESSING = 153,
    GFXRS_POINTSIZE = 154,
    GFXRS_POINTSIZE_MIN = 155,
    GFXRS_POINTSPRITEENABLE = 156,
    GFXRS_POINTSCALEENABLE = 157,
    GFXRS_POINTSCALE_A = 158,
    GFXRS_POINTSCALE_B = 159,
    GFXRS_POINTSCALE_C = 160,
    GFXRS_MULTISAMPLEANTIALIAS = 161,
    GFXRS_MULTISAMPLEMASK = 162,
    GFXRS_PATCHEDGESTYLE = 163,
    GFXRS_PATCHSEGMENTS = 164,
    GFXRS_DEBUGMONITORTOKEN = 165,
    GFXRS_POINTSIZE_MAX = 166,
    GFXRS_INDEXEDVERTEXBLENDENABLE = 167,
    GFXRS_COLORWRITEENABLE = 168,
    GFXRS_TWEENFACTOR = 170,
    GFXRS_BLENDOP = 171,
    GFXRS_POSITIONORDER = 172,
    GFXRS_NORMALORDER = 173,
};
// Render states are stored in a table indexed by their number.
constexpr uint32_t GFX_RENDERSTATE_COUNT = 174;

enum GfxZBufferType : uint32_t { GFXZB_FALSE = 0, GFXZB_TRUE = 1, GFXZB_USEW = 2 };
enum GfxFillMode : uint32_t { GFXFILL_POINT = 1, GFXFILL_WIREFRAME = 2, GFXFILL_SOLID = 3 };
enum GfxShadeMode : uint32_t { GFXSHADE_FLAT = 1, GFXSHADE_GOURAUD = 2, GFXSHADE_PHONG = 3 };
enum GfxCull : uint32_t { GFXCULL_NONE = 1, GFXCULL_CW = 2, GFXCULL_CCW = 3 };

enum GfxCmpFunc : uint32_t {
    GFXCMP_NEVER = 1,
    GFXCMP_LESS = 2,
    GFXCMP_EQUAL = 3,
    GFXCMP_LESSEQUAL = 4,
    GFXCMP_GREATER = 5,
    GFXCMP_NOTEQUAL = 6,
    GFXCMP_GREATEREQUAL = 7,
    GFXCMP_ALWAYS = 8,
};

enum GfxBlend : uint32_t {
    GFXBLEND_ZERO = 1,
    GFXBLEND_ONE = 2,
    GFXBLEND_SRCCOLOR = 3,
    GFXBLEND_INVSRCCOLOR = 4,
    GFXBLEND_SRCALPHA = 5,
    GFXBLEND_INVSRCALPHA = 6,
    GFXBLEND_DESTALPHA = 7,
    GFXBLEND_INVDESTALPHA = 8,
    GFXBLEND_DESTCOLOR = 9,
    GFXBLEND_INVDESTCOLOR = 10,
    GFXBLEND_SRCALPHASAT = 11,
    GFXBLEND_BOTHSRCALPHA = 12,
    GFXBLEND_BOTHINVSRCALPHA = 13,
};

enum GfxBlendOp : uint32_t {
    GFXBLENDOP_ADD = 1,
    GFXBLENDOP_SUBTRACT = 2,
    GFXBLENDOP_REVSUBTRACT = 3,
    GFXBLENDOP_MIN = 4,
    GFXBLENDOP_MAX = 5,
};

enum GfxStencilOp : uint32_t {
    GFXSTENCILOP_KEEP = 1,
    GFXSTENCILOP_ZERO = 2,
    GFXSTENCILOP_REPLACE = 3,
    GFXSTENCILOP_INCRSAT = 4,
    GFXSTENCILOP_DECRSAT = 5,
    GFXSTENCILOP_INVERT = 6,
    GFXSTENCILOP_INCR = 7,
    GFXSTENCILOP_DECR = 8,
};

enum GfxFogMode : uint32_t { GFXFOG_NONE = 0, GFXFOG_EXP = 1, GFXFOG_EXP2 = 2, GFXFOG_LINEAR = 3 };

enum GfxMaterialColorSource : uint32_t { GFXMCS_MATERIAL = 0, GFXMCS_COLOR1 = 1, GFXMCS_COLOR2 = 2 };

enum GfxVertexBlendFlags : uint32_t {
    GFXVBF_DISABLE = 0,
    GFXVBF_1WEIGHTS = 1,
    GFXVBF_2WEIGHTS = 2,
    GFXVBF_3WEIGHTS = 3,
    GFXVBF_TWEENING = 255,
    GFXVBF_0WEIGHTS = 256,
};

// GFXRS_COLORWRITEENABLE bits.
constexpr uint32_t GFXCOLORWRITEENABLE_RED = 0x1;
constexpr uint32_t GFXCOLORWRITEENABLE_GREEN = 0x2;
constexpr uint32_t GFXCOLORWRITEENABLE_BLUE = 0x4;
constexpr uint32_t GFXCOLORWRITEENABLE_ALPHA = 0x8;

// GFXRS_WRAP0..7 bits.
constexpr uint32_t GFXWRAP_U = 0x1;
constexpr uint32_t GFXWRAP_V = 0x2;
constexpr uint32_t GFXWRAP_W = 0x4;

// GFXRS_CLIPPLANEENABLE bits: plane i is bit i.
constexpr uint32_t GFX_MAX_CLIPPLANES = 6;

// ---- Texture stage states ------------------------------------------------

enum GfxTextureStageState : uint32_t {
    GFXTSS_COLOROP = 1,
    GFXTSS_COLORARG1 = 2,
    GFXTSS_COLORARG2 = 3,
    GFXTSS_ALPHAOP = 4,
    GFXTSS_ALPHAARG1 = 5,
    GFXTSS_ALPHAARG2 = 6,
    GFXTSS_BUMPENVMAT00 = 7,
    GFXTSS_BUMPENVMAT01 = 8,
    GFXTSS_BUMPENVMAT10 = 9,
    GFXTSS_BUMPENVMAT11 = 10,
    GFXTSS_TEXCOORDINDEX = 11,
    GFXTSS_ADDRESSU = 13,
    GFXTSS_ADDRESSV = 14,
    GFXTSS_BORDERCOLOR = 15,
    GFXTSS_MAGFILTER = 16,
    GFXTSS_MINFILTER = 17,
    GFXTSS_MIPFILTER = 18,
    GFXTSS_MIPMAPLODBIAS = 19,
    GFXTSS_MAXMIPLEVEL = 20,
    GFXTSS_MAXANISOTROPY = 21,
    GFXTSS_BUMPENVLSCALE = 22,
    GFXTSS_BUMPENVLOFFSET = 23,
    GFXTSS_TEXTURETRANSFORMFLAGS = 24,
    GFXTSS_ADDRESSW = 25,
    GFXTSS_COLORARG0 = 26,
    GFXTSS_ALPHAARG0 = 27,
    GFXTSS_RESULTARG = 28,
};
constexpr uint32_t GFX_TSS_COUNT = 29;
constexpr uint32_t GFX_MAX_TEXTURE_STAGES = 8;

enum GfxTextureOp : uint32_t {
    GFXTOP_DISABLE = 1,
    GFXTOP_SELECTARG1 = 2,
    GFXTOP_SELECTARG2 = 3,
    GFXTOP_MODULATE = 4,
    GFXTOP_MODULATE2X = 5,
    GFXTOP_MODULATE4X = 6,
    GFXTOP_ADD = 7,
    GFXTOP_ADDSIGNED = 8,
    GFXTOP_ADDSIGNED2X = 9,
    GFXTOP_SUBTRACT = 10,
    GFXTOP_ADDSMOOTH = 11,
    GFXTOP_BLENDDIFFUSEALPHA = 12,
    GFXTOP_BLENDTEXTUREALPHA = 13,
    GFXTOP_BLENDFACTORALPHA = 14,
    GFXTOP_BLENDTEXTUREALPHAPM = 15,
    GFXTOP_BLENDCURRENTALPHA = 16,
    GFXTOP_PREMODULATE = 17,
    GFXTOP_MODULATEALPHA_ADDCOLOR = 18,
    GFXTOP_MODULATECOLOR_ADDALPHA = 19,
    GFXTOP_MODULATEINVALPHA_ADDCOLOR = 20,
    GFXTOP_MODULATEINVCOLOR_ADDALPHA = 21,
    GFXTOP_BUMPENVMAP = 22,
    GFXTOP_BUMPENVMAPLUMINANCE = 23,
    GFXTOP_DOTPRODUCT3 = 24,
    GFXTOP_MULTIPLYADD = 25,
    GFXTOP_LERP = 26,
};

// Stage arguments: a selector in the low bits and two modifiers.
constexpr uint32_t GFXTA_SELECTMASK = 0x0F;
constexpr uint32_t GFXTA_DIFFUSE = 0x00;
constexpr uint32_t GFXTA_CURRENT = 0x01;
constexpr uint32_t GFXTA_TEXTURE = 0x02;
constexpr uint32_t GFXTA_TFACTOR = 0x03;
constexpr uint32_t GFXTA_SPECULAR = 0x04;
constexpr uint32_t GFXTA_TEMP = 0x05;
constexpr uint32_t GFXTA_COMPLEMENT = 0x10;
constexpr uint32_t GFXTA_ALPHAREPLICATE = 0x20;

enum GfxTextureAddress : uint32_t {
    GFXTADDRESS_WRAP = 1,
    GFXTADDRESS_MIRROR = 2,
    GFXTADDRESS_CLAMP = 3,
    GFXTADDRESS_BORDER = 4,
    GFXTADDRESS_MIRRORONCE = 5,
};

enum GfxTextureFilter : uint32_t {
    GFXTEXF_NONE = 0,
    GFXTEXF_POINT = 1,
    GFXTEXF_LINEAR = 2,
    GFXTEXF_ANISOTROPIC = 3,
    GFXTEXF_FLATCUBIC = 4,
    GFXTEXF_GAUSSIANCUBIC = 5,
};

// GFXTSS_TEXCOORDINDEX: the set index in the low 16 bits, generation above.
constexpr uint32_t GFXTSS_TCI_PASSTHRU = 0x00000;
constexpr uint32_t GFXTSS_TCI_CAMERASPACENORMAL = 0x10000;
constexpr uint32_t GFXTSS_TCI_CAMERASPACEPOSITION = 0x20000;
constexpr uint32_t GFXTSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000;

enum GfxTextureTransformFlags : uint32_t {
    GFXTTFF_DISABLE = 0,
    GFXTTFF_COUNT1 = 1,
    GFXTTFF_COUNT2 = 2,
    GFXTTFF_COUNT3 = 3,
    GFXTTFF_COUNT4 = 4,
    GFXTTFF_PROJECTED = 256,
};

// ---- Primitives, transforms, lights ---------------------------------------

enum GfxPrimitiveType : uint32_t {
    GFXPT_POINTLIST = 1,
    GFXPT_LINELIST = 2,
    GFXPT_LINESTRIP = 3,
    GFXPT_TRIANGLELIST = 4,
    GFXPT_TRIANGLESTRIP = 5,
    GFXPT_TRIANGLEFAN = 6,
};

enum GfxTransformState : uint32_t {
    GFXTS_VIEW = 2,
    GFXTS_PROJECTION = 3,
    GFXTS_TEXTURE0 = 16,
    GFXTS_TEXTURE1 = 17,
    GFXTS_TEXTURE2 = 18,
    GFXTS_TEXTURE3 = 19,
    GFXTS_TEXTURE4 = 20,
    GFXTS_TEXTURE5 = 21,
    GFXTS_TEXTURE6 = 22,
    GFXTS_TEXTURE7 = 23,
    GFXTS_WORLD = 256,
    GFXTS_WORLD1 = 257,
    GFXTS_WORLD2 = 258,
    GFXTS_WORLD3 = 259,
};
constexpr uint32_t gfxWorldMatrix(uint32_t n) { return 256 + n; }

enum GfxLightType : uint32_t { GFXLIGHT_POINT = 1, GFXLIGHT_SPOT = 2, GFXLIGHT_DIRECTIONAL = 3 };

// ---- Flexible vertex format codes -----------------------------------------

constexpr uint32_t GFXFVF_POSITION_MASK = 0x00E;
constexpr uint32_t GFXFVF_XYZ = 0x002;
constexpr uint32_t GFXFVF_XYZRHW = 0x004;
constexpr uint32_t GFXFVF_XYZB1 = 0x006;
constexpr uint32_t GFXFVF_XYZB2 = 0x008;
constexpr uint32_t GFXFVF_XYZB3 = 0x00A;
constexpr uint32_t GFXFVF_XYZB4 = 0x00C;
constexpr uint32_t GFXFVF_XYZB5 = 0x00E;
constexpr uint32_t GFXFVF_NORMAL = 0x010;
constexpr uint32_t GFXFVF_PSIZE = 0x020;
constexpr uint32_t GFXFVF_DIFFUSE = 0x040;
constexpr uint32_t GFXFVF_SPECULAR = 0x080;
constexpr uint32_t GFXFVF_TEXCOUNT_MASK = 0xF00;
constexpr uint32_t GFXFVF_TEXCOUNT_SHIFT = 8;
constexpr uint32_t GFXFVF_TEX0 = 0x000;
constexpr uint32_t GFXFVF_TEX1 = 0x100;
constexpr uint32_t GFXFVF_TEX2 = 0x200;
constexpr uint32_t GFXFVF_TEX3 = 0x300;
constexpr uint32_t GFXFVF_TEX4 = 0x400;
constexpr uint32_t GFXFVF_TEX5 = 0x500;
constexpr uint32_t GFXFVF_TEX6 = 0x600;
constexpr uint32_t GFXFVF_TEX7 = 0x700;
constexpr uint32_t GFXFVF_TEX8 = 0x800;
constexpr uint32_t GFXFVF_LASTBETA_UBYTE4 = 0x1000;
// Per-set coordinate size, two bits per set from bit 16: 0 = two floats,
// 1 = three, 2 = four, 3 = one.
constexpr uint32_t GFXFVF_TEXTUREFORMAT1 = 3;
constexpr uint32_t GFXFVF_TEXTUREFORMAT2 = 0;
constexpr uint32_t GFXFVF_TEXTUREFORMAT3 = 1;
constexpr uint32_t GFXFVF_TEXTUREFORMAT4 = 2;
constexpr uint32_t gfxFvfTexCoordSize(uint32_t format, uint32_t set) { return format << (set * 2 + 16); }

// ---- Resources -----------------------------------------------------------

enum GfxPool : uint32_t { GFXPOOL_DEFAULT = 0, GFXPOOL_MANAGED = 1, GFXPOOL_SYSTEMMEM = 2 };

constexpr uint32_t GFXUSAGE_RENDERTARGET = 0x001;
constexpr uint32_t GFXUSAGE_DEPTHSTENCIL = 0x002;
constexpr uint32_t GFXUSAGE_WRITEONLY = 0x008;
constexpr uint32_t GFXUSAGE_SOFTWAREPROCESSING = 0x010;
constexpr uint32_t GFXUSAGE_DONOTCLIP = 0x020;
constexpr uint32_t GFXUSAGE_POINTS = 0x040;
constexpr uint32_t GFXUSAGE_DYNAMIC = 0x200;

constexpr uint32_t GFXLOCK_READONLY = 0x0010;
constexpr uint32_t GFXLOCK_NOSYSLOCK = 0x0800;
constexpr uint32_t GFXLOCK_NOOVERWRITE = 0x1000;
constexpr uint32_t GFXLOCK_DISCARD = 0x2000;
constexpr uint32_t GFXLOCK_NO_DIRTY_UPDATE = 0x8000;

enum GfxResourceType : uint32_t {
    GFXRTYPE_SURFACE = 1,
    GFXRTYPE_VOLUME = 2,
    GFXRTYPE_TEXTURE = 3,
    GFXRTYPE_VOLUMETEXTURE = 4,
    GFXRTYPE_CUBETEXTURE = 5,
    GFXRTYPE_VERTEXBUFFER = 6,
    GFXRTYPE_INDEXBUFFER = 7,
};

constexpr uint32_t GFXCLEAR_TARGET = 0x1;
constexpr uint32_t GFXCLEAR_ZBUFFER = 0x2;
constexpr uint32_t GFXCLEAR_STENCIL = 0x4;

// ---- Device creation and presentation --------------------------------------

enum GfxDevType : uint32_t { GFXDEVTYPE_HAL = 1, GFXDEVTYPE_REF = 2, GFXDEVTYPE_SW = 3 };

constexpr uint32_t GFXCREATE_FPU_PRESERVE = 0x002;
constexpr uint32_t GFXCREATE_MULTITHREADED = 0x004;
constexpr uint32_t GFXCREATE_PUREDEVICE = 0x010;
constexpr uint32_t GFXCREATE_SOFTWARE_VERTEXPROCESSING = 0x020;
constexpr uint32_t GFXCREATE_HARDWARE_VERTEXPROCESSING = 0x040;
constexpr uint32_t GFXCREATE_MIXED_VERTEXPROCESSING = 0x080;

enum GfxMultiSampleType : uint32_t { GFXMULTISAMPLE_NONE = 0 };  // 2..16 samples are the counts

enum GfxSwapEffect : uint32_t {
    GFXSWAPEFFECT_DISCARD = 1,
    GFXSWAPEFFECT_FLIP = 2,
    GFXSWAPEFFECT_COPY = 3,
    GFXSWAPEFFECT_COPY_VSYNC = 4,
};

constexpr uint32_t GFXPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;
constexpr uint32_t GFXPRESENT_INTERVAL_DEFAULT = 0x0;
constexpr uint32_t GFXPRESENT_INTERVAL_ONE = 0x1;
constexpr uint32_t GFXPRESENT_INTERVAL_TWO = 0x2;
constexpr uint32_t GFXPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

constexpr uint32_t GFXENUM_NO_WHQL_LEVEL = 0x2;
constexpr uint32_t GFXADAPTER_DEFAULT = 0;
constexpr uint32_t GFXSDK_VERSION = 220;

// ---- Caps bits -----------------------------------------------------------

constexpr uint32_t GFXDEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000;

constexpr uint32_t GFXPMISCCAPS_MASKZ = 0x002;
constexpr uint32_t GFXPMISCCAPS_CULLNONE = 0x010;
constexpr uint32_t GFXPMISCCAPS_CULLCW = 0x020;
constexpr uint32_t GFXPMISCCAPS_CULLCCW = 0x040;
constexpr uint32_t GFXPMISCCAPS_COLORWRITEENABLE = 0x080;
constexpr uint32_t GFXPMISCCAPS_CLIPTLVERTS = 0x200;
constexpr uint32_t GFXPMISCCAPS_TSSARGTEMP = 0x400;
constexpr uint32_t GFXPMISCCAPS_BLENDOP = 0x800;

constexpr uint32_t GFXPRASTERCAPS_DITHER = 0x00000001;
constexpr uint32_t GFXPRASTERCAPS_ZTEST = 0x00000010;
constexpr uint32_t GFXPRASTERCAPS_FOGVERTEX = 0x00000080;
constexpr uint32_t GFXPRASTERCAPS_FOGTABLE = 0x00000100;
constexpr uint32_t GFXPRASTERCAPS_ANTIALIASEDGES = 0x00001000;
constexpr uint32_t GFXPRASTERCAPS_MIPMAPLODBIAS = 0x00002000;
constexpr uint32_t GFXPRASTERCAPS_ZBIAS = 0x00004000;
constexpr uint32_t GFXPRASTERCAPS_FOGRANGE = 0x00010000;
constexpr uint32_t GFXPRASTERCAPS_ZFOG = 0x00200000;
constexpr uint32_t GFXPRASTERCAPS_COLORPERSPECTIVE = 0x00400000;

// Texture operation caps: bit (op - 1) for every GfxTextureOp.
constexpr uint32_t gfxTexOpCap(GfxTextureOp op) { return 1u << (uint32_t(op) - 1); }
constexpr uint32_t GFXTEXOPCAPS_MODULATE2X = 0x00000010;

constexpr uint32_t GFXPTEXTURECAPS_PERSPECTIVE = 0x00000001;
constexpr uint32_t GFXPTEXTURECAPS_POW2 = 0x00000002;
constexpr uint32_t GFXPTEXTURECAPS_ALPHA = 0x00000004;
constexpr uint32_t GFXPTEXTURECAPS_NONPOW2CONDITIONAL = 0x00000100;
constexpr uint32_t GFXPTEXTURECAPS_PROJECTED = 0x00000400;
constexpr uint32_t GFXPTEXTURECAPS_MIPMAP = 0x00004000;

constexpr uint32_t GFXVTXPCAPS_TEXGEN = 0x01;
constexpr uint32_t GFXVTXPCAPS_MATERIALSOURCE7 = 0x02;
constexpr uint32_t GFXVTXPCAPS_DIRECTIONALLIGHTS = 0x08;
constexpr uint32_t GFXVTXPCAPS_POSITIONALLIGHTS = 0x10;
constexpr uint32_t GFXVTXPCAPS_LOCALVIEWER = 0x20;

constexpr uint32_t gfxVertexShaderVersion(uint32_t major, uint32_t minor) { return 0xFFFE0000u | (major << 8) | minor; }
constexpr uint32_t gfxPixelShaderVersion(uint32_t major, uint32_t minor) { return 0xFFFF0000u | (major << 8) | minor; }

// ---- Plain records ---------------------------------------------------------

// A colour as four floats, 1.0 = full intensity.
struct GfxColorValue {
    float r, g, b, a;
};

struct GfxVector3 {
    float x, y, z;
};

// Row-vector matrix: a point is transformed as v x M.
struct GfxMatrix {
    float m[4][4];
};

struct GfxRect {
    int32_t left, top, right, bottom;  // right and bottom are exclusive
};

struct GfxBox {
    uint32_t left, top, right, bottom, front, back;
};

struct GfxViewport {
    uint32_t x, y, width, height;
    float minZ, maxZ;
};

struct GfxMaterial {
    GfxColorValue diffuse, ambient, specular, emissive;
    float power;
};

struct GfxLight {
    GfxLightType type;
    GfxColorValue diffuse, specular, ambient;
    GfxVector3 position, direction;
    float range, falloff;
    float attenuation0, attenuation1, attenuation2;
    float theta, phi;  // inner and outer cone angles, radians
};

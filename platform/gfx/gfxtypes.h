// Enumerations and plain records of the software graphics device that the
// pixel back end does not need: results, primitives, transforms, lights,
// vertex format codes, resource pools, usages and lock flags, creation and
// presentation values, caps bits. The formats, render states, texture stage
// states and their values live in raster.h and are shared from there.
//
// Every numeric value is the documented one, because the engine's code and
// its data files (vertex formats stored in model files, state dumps) carry
// the numbers themselves.
#pragma once

#include <cstdint>

namespace gfx {

// ---- Results -------------------------------------------------------------

using Result = int32_t;

constexpr Result OK = 0;
constexpr Result makeError(uint32_t code) { return static_cast<Result>(0x88760000u | code); }
constexpr Result ERR_WRONGTEXTUREFORMAT = makeError(2072);
constexpr Result ERR_UNSUPPORTEDCOLOROPERATION = makeError(2073);
constexpr Result ERR_UNSUPPORTEDCOLORARG = makeError(2074);
constexpr Result ERR_UNSUPPORTEDALPHAOPERATION = makeError(2075);
constexpr Result ERR_UNSUPPORTEDALPHAARG = makeError(2076);
constexpr Result ERR_TOOMANYOPERATIONS = makeError(2077);
constexpr Result ERR_CONFLICTINGTEXTUREFILTER = makeError(2078);
constexpr Result ERR_UNSUPPORTEDFACTORVALUE = makeError(2079);
constexpr Result ERR_CONFLICTINGRENDERSTATE = makeError(2081);
constexpr Result ERR_UNSUPPORTEDTEXTUREFILTER = makeError(2082);
constexpr Result ERR_DRIVERINTERNALERROR = makeError(2087);
constexpr Result ERR_OUTOFVIDEOMEMORY = makeError(380);
constexpr Result ERR_NOTFOUND = makeError(2150);
constexpr Result ERR_MOREDATA = makeError(2151);
constexpr Result ERR_DEVICELOST = makeError(2152);
constexpr Result ERR_DEVICENOTRESET = makeError(2153);
constexpr Result ERR_NOTAVAILABLE = makeError(2154);
constexpr Result ERR_INVALIDDEVICE = makeError(2155);
constexpr Result ERR_INVALIDCALL = makeError(2156);
constexpr Result ERR_DRIVERINVALIDCALL = makeError(2157);
constexpr Result ERR_OUTOFMEMORY = static_cast<Result>(0x8007000Eu);
constexpr Result ERR_NOTIMPL = static_cast<Result>(0x80004001u);
constexpr Result ERR_FAIL = static_cast<Result>(0x80004005u);

constexpr bool failed(Result r) { return r < 0; }
constexpr bool succeeded(Result r) { return r >= 0; }

// TSS_TEXCOORDINDEX: the set index in the low 16 bits, generation above.
constexpr uint32_t TSS_TCI_PASSTHRU = 0x00000;
constexpr uint32_t TSS_TCI_CAMERASPACENORMAL = 0x10000;
constexpr uint32_t TSS_TCI_CAMERASPACEPOSITION = 0x20000;
constexpr uint32_t TSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000;

// Render state RS_CLIPPLANEENABLE: plane i is bit i.
constexpr uint32_t kMaxClipPlanes = 6;

// Render state RS_*MATERIALSOURCE values.
enum MaterialColorSource : uint32_t { MCS_MATERIAL = 0, MCS_COLOR1 = 1, MCS_COLOR2 = 2 };

// Render state RS_VERTEXBLEND values.
enum VertexBlendFlags : uint32_t {
    VBF_DISABLE = 0,
    VBF_1WEIGHTS = 1,
    VBF_2WEIGHTS = 2,
    VBF_3WEIGHTS = 3,
    VBF_TWEENING = 255,
    VBF_0WEIGHTS = 256,
};

// ---- Primitives, transforms, lights ---------------------------------------

enum PrimitiveType : uint32_t {
    PT_POINTLIST = 1,
    PT_LINELIST = 2,
    PT_LINESTRIP = 3,
    PT_TRIANGLELIST = 4,
    PT_TRIANGLESTRIP = 5,
    PT_TRIANGLEFAN = 6,
};

enum TransformState : uint32_t {
    TS_VIEW = 2,
    TS_PROJECTION = 3,
    TS_TEXTURE0 = 16,
    TS_TEXTURE1 = 17,
    TS_TEXTURE2 = 18,
    TS_TEXTURE3 = 19,
    TS_TEXTURE4 = 20,
    TS_TEXTURE5 = 21,
    TS_TEXTURE6 = 22,
    TS_TEXTURE7 = 23,
    TS_WORLD = 256,
    TS_WORLD1 = 257,
    TS_WORLD2 = 258,
    TS_WORLD3 = 259,
};
constexpr uint32_t worldMatrix(uint32_t n) { return 256 + n; }

enum LightType : uint32_t { LIGHT_POINT = 1, LIGHT_SPOT = 2, LIGHT_DIRECTIONAL = 3 };

// ---- Flexible vertex format codes -----------------------------------------

constexpr uint32_t FVF_POSITION_MASK = 0x00E;
constexpr uint32_t FVF_XYZ = 0x002;
constexpr uint32_t FVF_XYZRHW = 0x004;
constexpr uint32_t FVF_XYZB1 = 0x006;
constexpr uint32_t FVF_XYZB2 = 0x008;
constexpr uint32_t FVF_XYZB3 = 0x00A;
constexpr uint32_t FVF_XYZB4 = 0x00C;
constexpr uint32_t FVF_XYZB5 = 0x00E;
constexpr uint32_t FVF_NORMAL = 0x010;
constexpr uint32_t FVF_PSIZE = 0x020;
constexpr uint32_t FVF_DIFFUSE = 0x040;
constexpr uint32_t FVF_SPECULAR = 0x080;
constexpr uint32_t FVF_TEXCOUNT_MASK = 0xF00;
constexpr uint32_t FVF_TEXCOUNT_SHIFT = 8;
constexpr uint32_t FVF_TEX0 = 0x000;
constexpr uint32_t FVF_TEX1 = 0x100;
constexpr uint32_t FVF_TEX2 = 0x200;
constexpr uint32_t FVF_TEX3 = 0x300;
constexpr uint32_t FVF_TEX4 = 0x400;
constexpr uint32_t FVF_TEX5 = 0x500;
constexpr uint32_t FVF_TEX6 = 0x600;
constexpr uint32_t FVF_TEX7 = 0x700;
constexpr uint32_t FVF_TEX8 = 0x800;
constexpr uint32_t FVF_LASTBETA_UBYTE4 = 0x1000;
// Per-set coordinate size, two bits per set from bit 16: 0 = two floats,
// 1 = three, 2 = four, 3 = one.
constexpr uint32_t FVF_TEXTUREFORMAT1 = 3;
constexpr uint32_t FVF_TEXTUREFORMAT2 = 0;
constexpr uint32_t FVF_TEXTUREFORMAT3 = 1;
constexpr uint32_t FVF_TEXTUREFORMAT4 = 2;
constexpr uint32_t fvfTexCoordSize(uint32_t format, uint32_t set) { return format << (set * 2 + 16); }

// ---- Resources -----------------------------------------------------------

enum Pool : uint32_t { POOL_DEFAULT = 0, POOL_MANAGED = 1, POOL_SYSTEMMEM = 2 };

constexpr uint32_t USAGE_RENDERTARGET = 0x001;
constexpr uint32_t USAGE_DEPTHSTENCIL = 0x002;
constexpr uint32_t USAGE_WRITEONLY = 0x008;
constexpr uint32_t USAGE_SOFTWAREPROCESSING = 0x010;
constexpr uint32_t USAGE_DONOTCLIP = 0x020;
constexpr uint32_t USAGE_POINTS = 0x040;
constexpr uint32_t USAGE_DYNAMIC = 0x200;

constexpr uint32_t LOCK_READONLY = 0x0010;
constexpr uint32_t LOCK_NOSYSLOCK = 0x0800;
constexpr uint32_t LOCK_NOOVERWRITE = 0x1000;
constexpr uint32_t LOCK_DISCARD = 0x2000;
constexpr uint32_t LOCK_NO_DIRTY_UPDATE = 0x8000;

enum ResourceType : uint32_t {
    RTYPE_SURFACE = 1,
    RTYPE_VOLUME = 2,
    RTYPE_TEXTURE = 3,
    RTYPE_VOLUMETEXTURE = 4,
    RTYPE_CUBETEXTURE = 5,
    RTYPE_VERTEXBUFFER = 6,
    RTYPE_INDEXBUFFER = 7,
};


// ---- Device creation and presentation --------------------------------------

enum DevType : uint32_t { DEVTYPE_HAL = 1, DEVTYPE_REF = 2, DEVTYPE_SW = 3 };

constexpr uint32_t CREATE_FPU_PRESERVE = 0x002;
constexpr uint32_t CREATE_MULTITHREADED = 0x004;
constexpr uint32_t CREATE_PUREDEVICE = 0x010;
constexpr uint32_t CREATE_SOFTWARE_VERTEXPROCESSING = 0x020;
constexpr uint32_t CREATE_HARDWARE_VERTEXPROCESSING = 0x040;
constexpr uint32_t CREATE_MIXED_VERTEXPROCESSING = 0x080;

enum MultiSampleType : uint32_t { MULTISAMPLE_NONE = 0 };  // 2..16 samples are the counts

enum SwapEffect : uint32_t {
    SWAPEFFECT_DISCARD = 1,
    SWAPEFFECT_FLIP = 2,
    SWAPEFFECT_COPY = 3,
    SWAPEFFECT_COPY_VSYNC = 4,
};

constexpr uint32_t PRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;
constexpr uint32_t PRESENT_INTERVAL_DEFAULT = 0x0;
constexpr uint32_t PRESENT_INTERVAL_ONE = 0x1;
constexpr uint32_t PRESENT_INTERVAL_TWO = 0x2;
constexpr uint32_t PRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

constexpr uint32_t ENUM_NO_WHQL_LEVEL = 0x2;
constexpr uint32_t ADAPTER_DEFAULT = 0;
constexpr uint32_t SDK_VERSION = 220;

// ---- Caps bits -----------------------------------------------------------

constexpr uint32_t DEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000;

constexpr uint32_t PMISCCAPS_MASKZ = 0x002;
constexpr uint32_t PMISCCAPS_CULLNONE = 0x010;
constexpr uint32_t PMISCCAPS_CULLCW = 0x020;
constexpr uint32_t PMISCCAPS_CULLCCW = 0x040;
constexpr uint32_t PMISCCAPS_COLORWRITEENABLE = 0x080;
constexpr uint32_t PMISCCAPS_CLIPTLVERTS = 0x200;
constexpr uint32_t PMISCCAPS_TSSARGTEMP = 0x400;
constexpr uint32_t PMISCCAPS_BLENDOP = 0x800;

constexpr uint32_t PRASTERCAPS_DITHER = 0x00000001;
constexpr uint32_t PRASTERCAPS_ZTEST = 0x00000010;
constexpr uint32_t PRASTERCAPS_FOGVERTEX = 0x00000080;
constexpr uint32_t PRASTERCAPS_FOGTABLE = 0x00000100;
constexpr uint32_t PRASTERCAPS_ANTIALIASEDGES = 0x00001000;
constexpr uint32_t PRASTERCAPS_MIPMAPLODBIAS = 0x00002000;
constexpr uint32_t PRASTERCAPS_ZBIAS = 0x00004000;
constexpr uint32_t PRASTERCAPS_FOGRANGE = 0x00010000;
constexpr uint32_t PRASTERCAPS_ZFOG = 0x00200000;
constexpr uint32_t PRASTERCAPS_COLORPERSPECTIVE = 0x00400000;

// Texture operation caps: bit (op - 1) for every TextureOp.
constexpr uint32_t texOpCap(uint32_t op) { return 1u << (uint32_t(op) - 1); }
constexpr uint32_t TEXOPCAPS_MODULATE2X = 0x00000010;

constexpr uint32_t PTEXTURECAPS_PERSPECTIVE = 0x00000001;
constexpr uint32_t PTEXTURECAPS_POW2 = 0x00000002;
constexpr uint32_t PTEXTURECAPS_ALPHA = 0x00000004;
constexpr uint32_t PTEXTURECAPS_NONPOW2CONDITIONAL = 0x00000100;
constexpr uint32_t PTEXTURECAPS_PROJECTED = 0x00000400;
constexpr uint32_t PTEXTURECAPS_MIPMAP = 0x00004000;

constexpr uint32_t VTXPCAPS_TEXGEN = 0x01;
constexpr uint32_t VTXPCAPS_MATERIALSOURCE7 = 0x02;
constexpr uint32_t VTXPCAPS_DIRECTIONALLIGHTS = 0x08;
constexpr uint32_t VTXPCAPS_POSITIONALLIGHTS = 0x10;
constexpr uint32_t VTXPCAPS_LOCALVIEWER = 0x20;

constexpr uint32_t vertexShaderVersion(uint32_t major, uint32_t minor) { return 0xFFFE0000u | (major << 8) | minor; }
constexpr uint32_t pixelShaderVersion(uint32_t major, uint32_t minor) { return 0xFFFF0000u | (major << 8) | minor; }

// ---- Plain records ---------------------------------------------------------

// A colour as four floats, 1.0 = full intensity.
struct ColorValue {
    float r, g, b, a;
};

struct Vector3 {
    float x, y, z;
};

// Row-vector matrix: a point is transformed as v x M.
struct Matrix {
    float m[4][4];
};

struct Rect {
    int32_t left, top, right, bottom;  // right and bottom are exclusive
};

struct Box {
    uint32_t left, top, right, bottom, front, back;
};

struct Viewport {
    uint32_t x, y, width, height;
    float minZ, maxZ;
};

struct Material {
    ColorValue diffuse, ambient, specular, emissive;
    float power;
};

struct Light {
    LightType type;
    ColorValue diffuse, specular, ambient;
    Vector3 position, direction;
    float range, falloff;
    float attenuation0, attenuation1, attenuation2;
    float theta, phi;  // inner and outer cone angles, radians
};

}  // namespace gfx

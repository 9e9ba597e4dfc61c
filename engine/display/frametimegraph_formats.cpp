// Names of the device formats for the display's start-up report.
#include <cstdint>

#include "engine/display/display_hooks.h"
#include "platform/gfx/gfx.h"

namespace {

// Turns a device format code into its D3DFMT name by a linear search of one constant table, so the
// start-up report can print a text for any value.
struct FormatName {
  uint32_t format;
  const char* name;
};

// One token gives both the constant and the text, so they cannot drift apart: ZFORMAT(P8) becomes
// gfx::FMT_P8 and "D3DFMT_P8".
#define ZFORMAT(f) {uint32_t(gfx::FMT_##f), "D3DFMT_" #f}
const FormatName kFormatNames[] = {
    ZFORMAT(UNKNOWN),      ZFORMAT(R8G8B8),       ZFORMAT(A8R8G8B8),    ZFORMAT(X8R8G8B8),
    ZFORMAT(R5G6B5),       ZFORMAT(X1R5G5B5),     ZFORMAT(A1R5G5B5),    ZFORMAT(A4R4G4B4),
    ZFORMAT(R3G3B2),       ZFORMAT(A8),           ZFORMAT(A8R3G3B2),    ZFORMAT(X4R4G4B4),
    ZFORMAT(A8P8),         ZFORMAT(P8),           ZFORMAT(L8),          ZFORMAT(A8L8),
    ZFORMAT(A4L4),         ZFORMAT(V8U8),         ZFORMAT(L6V5U5),      ZFORMAT(X8L8V8U8),
    ZFORMAT(Q8W8V8U8),     ZFORMAT(V16U16),       ZFORMAT(W11V11U10),   ZFORMAT(UYVY),
    ZFORMAT(YUY2),         ZFORMAT(DXT1),         ZFORMAT(DXT2),        ZFORMAT(DXT3),
    ZFORMAT(DXT4),         ZFORMAT(DXT5),         ZFORMAT(D16_LOCKABLE), ZFORMAT(D32),
    ZFORMAT(D15S1),        ZFORMAT(D24S8),        ZFORMAT(D16),         ZFORMAT(D24X8),
    ZFORMAT(D24X4S4),      ZFORMAT(VERTEXDATA),   ZFORMAT(INDEX16),     ZFORMAT(INDEX32),
};
#undef ZFORMAT
// The array takes its length from its entries, so adding or dropping one stops the build until
// this count is changed too.
static_assert(sizeof kFormatNames / sizeof kFormatNames[0] == 40, "40 device formats");

}  // namespace

const char* zGetDisplayFormatName(uint32_t format) {
  for (const FormatName& f : kFormatNames)
    if (f.format == format) return f.name;
  // A string literal like the table's names: callers get no null and have nothing to free.
  return "<Unknown Format>";
}

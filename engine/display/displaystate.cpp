// The display's global record, its colour tables and the hooks it calls.
#include "engine/display/displaystate.h"

#include "engine/display/display_hooks.h"

ZDisplayState zdDisplayState;
uint32_t zdColourTableRed[256];
uint32_t zdColourTableGreen[256];
uint32_t zdColourTableBlue[256];
uint32_t zdColourTableAlpha[256];
float zdByteToUnitTable[256];

ZDisplayHooks zdHooks;
int32_t zdDeviceLightLimit = 0;

void zdSetDisplayHooks(const ZDisplayHooks* hooks) { zdHooks = hooks ? *hooks : ZDisplayHooks{}; }

void zBuildColourTables(int doubledBlend) {
  // With the doubled stage blend 128 already means full intensity on screen;
  // without it the tables do the doubling and saturate.
  for (uint32_t j = 0; j < 256; ++j) {
    uint32_t v = doubledBlend ? j : 2 * j;
    if (v > 255) v = 255;
    zdColourTableAlpha[j] = v << 24;
    zdColourTableRed[j] = v << 16;
    zdColourTableGreen[j] = v << 8;
    zdColourTableBlue[j] = v;
    zdByteToUnitTable[j] = float(j) / 255.0f;
  }
}

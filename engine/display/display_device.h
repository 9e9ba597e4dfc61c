// The display device: opening with its search over adapters, depths and
// resolutions, presenting, device-loss recovery, the saved device states and
// the ticker thread. Internal to the display module; the public entry points
// are declared in zdisplay.h.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx.h"

// The 16-byte identifier the chosen adapter must match, null for any.
extern const uint8_t* zdRequiredAdapterId;
// The chosen adapter's identifier record.
extern gfx::AdapterIdentifier zdAdapterIdentifier;
// Frames presented since module start.
extern uint32_t zdFrameCounter;
// Clock ticks between the two latest presents, and the clock at the last one.
extern int64_t zdFrameTicks;
extern int64_t zdLastPresentTicks;

// Device states saved at a stop and written back by the next start.
constexpr int ZD_SAVED_RENDER_STATES = 56;
constexpr int ZD_SAVED_STAGE_STATES = 23;
extern const uint32_t zdSavedRenderStateIds[ZD_SAVED_RENDER_STATES];
extern const uint32_t zdSavedStageStateIds[ZD_SAVED_STAGE_STATES];
extern uint32_t zdSavedRenderStateValues[ZD_SAVED_RENDER_STATES];
extern uint32_t zdSavedStageStateValues[ZD_SAVED_STAGE_STATES];
extern int32_t zdRestoreDeviceStates;

// Stage-state routine chosen at every start; nothing in the engine calls it.
using ZTextureStageStateRoutine = int32_t (*)(uint32_t stage, uint32_t state, uint32_t value);
extern ZTextureStageStateRoutine zTextureStageStateRoutine;

// How the display makes its device factory; tests put a scripted one in.
using ZFactoryCreator = gfx::Factory* (*)(uint32_t sdkVersion);
void zdSetFactoryCreator(ZFactoryCreator creator);  // null: the platform's own

// Device start and stop (1 on success).
int32_t zStartDisplay();
int32_t zStopDisplay();

// Ticker thread of the open display.
void zStartDisplayTicker();
void zStopDisplayTicker();

// Re-sends the perspective after the view inputs changed at device start.
void zRebuildPerspective();

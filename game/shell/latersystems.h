// The services of the game's later subsystems that the shell calls: music,
// sound effects, cameras, effects, overlays, the pause menu and the developer
// tools. Each is built by its own subsystem; until then only these
// declarations stand here, start-up leaves their pointers null and every
// caller checks the pointer. A subsystem that lands replaces its declaration
// below with an include of its own header.
#pragma once

#include <cstdint>

#include "game/audio/musicmanager.h"
#include "game/audio/soundfxmanager.h"
#include "game/devtools/debug.h"
#include "game/devtools/debugmenugui.h"
#include "game/devtools/profiler.h"
#include "game/fx/effectdata.h"
#include "game/fx/effectmanager.h"
#include "game/overlay/overlayset.h"

class CPackage;
struct ZFont;

#include "game/world/camera.h"


class PauseMenu {
 public:
  virtual ~PauseMenu() = default;
  void Update() {}
};

// The front end's hooks at the start of every frame and after its present (both empty).
inline void OnFrameBegin() {}
inline void OnFrameEnd() {}

extern MusicManager* TheMusicManager;
extern SoundFXManager* TheSoundFXManager;
extern CameraManager* TheCameraManager;
extern CDebug* TheDebug;
extern CDebugMenuGui* TheDebugMenuGui;
extern CProfiler* TheProfiler;
extern CEffectData* TheEffectData;
// The effect manager the effect code treats as current (the active state's own).
extern CEffectManager* ActiveEffectManager;

// The services of the game's later subsystems that the shell calls: music,
// sound effects, cameras, effects, overlays, the pause menu and the developer
// tools. Each is built by its own subsystem; until then only these
// declarations stand here, start-up leaves their pointers null and every
// caller checks the pointer. A subsystem that lands replaces its declaration
// below with an include of its own header.
#pragma once

#include <cstdint>

class CPackage;
struct ZFont;

class MusicManager {
 public:
  virtual ~MusicManager() = default;
  void Update() {}
  void Stop(int32_t /*fade*/) {}
  void RequestTrack(int32_t /*track*/) {}
  // Hands a volume straight to the playing track's stream.
  void SetTrackVolumeNow(int32_t /*volume*/) {}
  int32_t rememberedTrack = -1;
};

class SoundFXManager {
 public:
  virtual ~SoundFXManager() = default;
  void Update() {}
  void Reset() {}
  void PauseAmbientSfx() {}
  void ResumeAmbientSfx() {}
  void UpdateAmbientSfx(float /*frameTime*/) {}
  void PlaySample(int32_t /*generic*/, float /*volume*/) {}
  void OnPackageLoaded(CPackage* /*package*/) {}
  void StopStartVoice() {}
  void GetReverb(int32_t out[4]) const { out[0] = out[1] = out[2] = out[3] = 0; }
  void SetReverb(int32_t /*type*/, int32_t /*a*/, int32_t /*b*/, int32_t /*c*/) {}
};

class GameCamera;

class CameraManager {
 public:
  virtual ~CameraManager() = default;
  void Update() {}
  void Apply() {}
  void SetCamera(GameCamera* /*camera*/) {}
};

class CDebug {
 public:
  virtual ~CDebug() = default;
  void PreDrawPages() {}
  void DrawPages() {}
  void Print(float /*x*/, float /*y*/, const char* /*text*/, int32_t /*r*/, int32_t /*g*/, int32_t /*b*/,
             ZFont* /*font*/) {}
  uint32_t statusFlag = 0;
  int32_t displaySwitch = 0;
};

class CDebugMenuGui {
 public:
  virtual ~CDebugMenuGui() = default;
  void Update() {}
  void RequestRebuild() {}
};

class CProfiler {
 public:
  virtual ~CProfiler() = default;
  void BeginFrame() {}
  void EndFrame() {}
};

class CEffectData {
 public:
  virtual ~CEffectData() = default;
};

class CEffectManager {
 public:
  virtual ~CEffectManager() = default;
  void Update() {}
  void UpdateAlways() {}
  void DrawPreScene() {}
  void Draw() {}
  bool HasHidingEffects() const { return false; }
};

class COverlayManager {
 public:
  virtual ~COverlayManager() = default;
  void Update() {}
  void Render() {}
};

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

// Sound module internals shared by its files (never included from elsewhere).
#pragma once

#include "engine/kernel/zkernel.h"
#include "engine/sound/zsound.h"
#include "platform/audio/audio.h"

// ---- Module state ----------------------------------------------------------

struct ZSoundModule {
  audio::Device* device;
  audio::Buffer* primary;
  audio::DeviceCaps caps;
  int enabled;
  int hasDeviceId;
  audio::DeviceId deviceId;
  int masterVolume;  // effects, 0-255
};
extern ZSoundModule zSound;

// The descriptive text of a device result.
inline const char* zsErrorText(int result) { return audio::ErrorText(static_cast<audio::Result>(result)); }

// Device volume of a 0-255 volume product: zVolumeTable[(volume x master) / divisor].
int zsDeviceVolume(int volume, int master, int divisor);
// Device pan of a -255..255 pan.
int zsDevicePan(int pan);

// ---- The listener ------------------------------------------------------------
// The listener as the installed source gives it at the time of a call (the
// origin, looking along +z, without one).
void zsGetListener(ZSoundListener* out);

// ---- Clock -------------------------------------------------------------------
// Tests may substitute a clock for the one zsGetTicks reads.
void zsSetTestClock(const int64_t* ticks, int64_t ticksPerSecond);  // null: the engine clock

// ---- Handles -----------------------------------------------------------------
// 32-bit handles for objects that records with 32-bit words refer to (device
// buffers, packages, callbacks). 0 is none; 0 also when the table is full. A
// handle of an object that has one already is shared and counted.
uint32_t zsNewHandle(void* object);
void* zsHandleObject(uint32_t handle);
void zsFreeHandle(uint32_t handle);
int zsCountHandles();

// Typed access through heap references (bank and stream images).
template <class T>
inline T* zsRef(uint32_t ref) {
  return ref ? static_cast<T*>(zkHeapFromRef(ref)) : nullptr;
}

// ---- Voices (internal steps) -------------------------------------------------
uint32_t zResolveSoundFlags(const ZSample* sample, uint32_t flags);
int zApplySampleExclusivity(ZSample* sample, uint32_t resolved);
void zCalcVoice3D(ZVector* position, int* outVolume, int* outPan, float minimumDistance, float maximumDistance);
void zApplyVoiceVolumePan(int voice);
void zStopVoiceBuffer(int voice);
void zUpdateVoiceStatus(int voice);
void zPauseVoiceBuffer(int voice, int pause);
// The first free voice (after status updates), or -1.
int zsFindFreeVoice();

// ---- Streams -----------------------------------------------------------------
// Reads `bytes` bytes at byte `offset` of the package's file into dest; the
// bytes read (short at the end of the file or on failure).
int zsReadPackageBytes(ZPackage* package, uint64_t offset, void* dest, uint32_t bytes);

// ---- Module heap ---------------------------------------------------------------
#define ZS_ALLOC(size) zkHeapAlloc((size), __FILE__, __LINE__, ZHEAPCAT_SOUND | ZHEAPFLAG_MALLOC)

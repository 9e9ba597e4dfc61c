// Engine start-up, shutdown and the links between modules that only the
// running engine makes.
#include "engine/zarnel/zarnel.h"

#include "engine/actor/zactor.h"
#include "engine/display/zdisplay.h"
#include "engine/input/zinput.h"
#include "engine/kernel/zfiles.h"
#include "engine/sound/zsound.h"
#include "engine/zarnel/zarnel_internal.h"
#include "platform/video/video.h"

static const ZarnelModules kRealModules = {
    zInitDisplayModule, zShutdownDisplayModule, zInitInputModule,   zShutdownInputModule, zaInitActorModule,
    zaShutdownActorModule, zInitSoundModule,   zShutdownSoundModule, zsPollAudioStreams,  zUpdateCuePlayers,
};
ZarnelModules zarModules = kRealModules;

void zarResetModules() { zarModules = kRealModules; }

namespace {
const char* gInitFailure = "";

// The 0x40 part of zkUpdateSystem for the running engine.
void systemUpdate(unsigned int) {
  zarModules.pollAudioStreams();
  zPollOSEvents();
  // The sound's clock, so that cues keep pace with what is heard.
  float ticks = static_cast<float>(zsGetTicks());
  float rate = static_cast<float>(zsTicksPerSecond());
  float ms = ticks * 1000.0f / rate;
  // Truncated to a 32-bit count: the clock in milliseconds wraps like a tick count.
  zarModules.updateCuePlayers(static_cast<uint32_t>(static_cast<int64_t>(ms)));
}

// The 3D sound listener stands where the display's camera stands.
void cameraListener(ZSoundListener* out) {
  out->position = zdViewState.cameraPosition;
  out->view = zdViewState.view;
}

// Lip-sync players move the actor module's nodes: through the node's own
// callback, its offset matrix and its morph weights.
const ZLipSyncNodeLink kLipSyncLink = {
    [](ZNodeInstance* node, void** user) -> ZLipSyncNodeCallback {
      *user = node->callbackUser;
      return node->callback;
    },
    [](ZNodeInstance* node, ZLipSyncNodeCallback callback, void* user) { zaSetNodeCallback(node, callback, user); },
    [](ZNodeInstance* node, const ZQuaternion* q) { zaSetNodeOffsetRotation(node, q); },
    [](ZNodeInstance* node, const ZVector* v) { zaSetNodeOffsetTranslation(node, v); },
    [](ZActorInstance*, ZNodeInstance* node, int count, const uint8_t* targets, const float* weights, unsigned) {
      if (count > 6) count = 6;
      for (int i = 0; i < count; ++i) {
        node->pose.morphTargets[i] = targets[i];
        node->pose.morphWeights[i] = weights[i];
      }
      for (int i = count; i < 6; ++i) node->pose.morphWeights[i] = 0.0f;
      node->flags |= ZNODEFLAG_MORPHCHANGED;
    },
};

void installLinks() {
  zkSetSystemUpdateHook(systemUpdate);
  zsSetListenerSource(cameraListener);
  zsSetLipSyncNodeLink(&kLipSyncLink);
}

void removeLinks() {
  zkSetSystemUpdateHook(nullptr);
  zsSetListenerSource(nullptr);
  zsSetLipSyncNodeLink(nullptr);
}

}  // namespace

const char* zarGetInitFailure() { return gInitFailure; }

int zarInit(void* heapBuffer, unsigned int heapSize, unsigned int flags) {
  gInitFailure = "";
  // The running engine plays videos. The codec libraries are loaded before
  // the engine heap exists: their constructors allocate through the global
  // operator new, and what they keep for good would stay in the heap and be
  // reported as leaked at shutdown. Without them the engine runs on and its
  // videos are skipped.
  video::LoadLibraries();
  switch (zkStartEngineKernel(heapBuffer, heapSize, flags)) {
    case ZKSTART_OK:
      break;
    case ZKSTART_RUNNING:
      gInitFailure = "Another copy of the program is already running.";
      return 0;
    default:
      gInitFailure = "There is not enough memory for the engine heap.";
      return 0;
  }

  int displayUp = 0, inputUp = 0, actorUp = 0;
  gInitFailure = "The display could not be started.";
  if (zarModules.initDisplay()) {
    displayUp = 1;
    zarModules.initInput(flags);
    inputUp = 1;
    gInitFailure = "The actor module could not be started.";
    if (zarModules.initActor()) {
      actorUp = 1;
      gInitFailure = "The sound could not be started.";
      if (zarModules.initSound()) {
        gInitFailure = "";
        installLinks();
        return 1;
      }
    }
  }

  // Failure after the heap exists: undo what started, in shutdown order. The
  // single-instance lock stays held; the caller ends the process.
  zLogDirectXInfo();
  zKernelShutdownBkgLoad();
  if (actorUp) zarModules.shutdownActor();
  if (inputUp) zarModules.shutdownInput();
  if (displayUp) zarModules.shutdownDisplay();
  zkStopEngineKernel(0);
  return 0;
}

void zarShutdown() {
  removeLinks();
  zKernelShutdownBkgLoad();
  zarModules.shutdownSound();
  zarModules.shutdownActor();
  zarModules.shutdownInput();
  zarModules.shutdownDisplay();
  zkStopEngineKernel(1);
}

// Start and stop of the input module.
#include "engine/input/input_internal.h"
#include "engine/kernel/zkernel.h"

namespace {

// Starts the input module by clearing generator and rumble state, opening the devices and creating
// the events listed here. Shutdown frees the generator, deletes the events in reverse order, then
// destroys the maps before it releases the devices.
const char* const kModuleEvents[] = {"_Reset", "_PadChange", "_MemCardChange", "_MicrophoneChange",
                                     "_HeadphoneChange"};

}  // namespace

int zInitInputModule(unsigned int flags) {
  zFreeRandomInput();
  zClearRumbleState();
  zInitInput(flags);
  for (const char* name : kModuleEvents) zkCreateEvent(name);
  return 1;
}

void zShutdownInputModule() {
  zFreeRandomInput();
  for (int i = static_cast<int>(sizeof kModuleEvents / sizeof kModuleEvents[0]) - 1; i >= 0; --i)
    zkDeleteEvent(kModuleEvents[i]);
  ziDestroyAllMaps();
  zReleaseInputDevices();
}

int ziKeyboardKeyDown(int scanCode) {
  if (scanCode < 0 || scanCode > 255) return 0;
  return (zInputState.keyboard[scanCode] & 0x80) ? 1 : 0;
}

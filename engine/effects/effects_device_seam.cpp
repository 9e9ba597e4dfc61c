/*
 * Forwards device states to the display's device link, dropping texture-stage writes for stages
 * outside 0 to 7.
 */
#include "engine/effects/effects_device_seam.h"

#include "engine/display/devseam.h"

void zeSetDeviceState(std::uint32_t state, std::uint32_t value) { zdev::link().SetRenderState(state, value); }

void zeSetStageState(int stage, std::uint32_t type, std::uint32_t value) {
  if (stage < 0 || stage > 7) return;
  zdev::link().SetTextureStageState(static_cast<std::uint32_t>(stage), type, value);
}

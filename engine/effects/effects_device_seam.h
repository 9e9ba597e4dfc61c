// Device states the projection cameras set beyond the engine render states:
// blending, stencil and texture-stage states. The display publishes no entry
// for them, so this is the one place that reaches the display's device link.
#pragma once

#include <cstdint>

void zeSetDeviceState(std::uint32_t state, std::uint32_t value);
void zeSetStageState(int stage, std::uint32_t type, std::uint32_t value);

// The sounds the screens play: the generic menu sounds by index (0 confirm,
// 1 in-game confirm, 2 select, 3 back) and samples by name, all at full
// volume and in 2D. One place, so the screens do not depend on how the
// sound-effects manager is reached.
#pragma once

#include <cstdint>

void PlayMenuSound(int32_t generic);
// The voice, or -1 when the sample is not in memory.
int32_t PlayMenuSampleByName(const char* name, int32_t loop);
void StopMenuVoice(int32_t voice);

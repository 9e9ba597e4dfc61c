/*
 * Turns table keys, 8-bit strings and numbers into length-limited text for the screens, and gives
 * the factors from layout units to pixels.
 */
#include "game/hud/debrief_text.h"

#include <cstdio>
#include <cstring>

#include "game/shell/gamesettings.h"
#include "game/shell/resourcestringtable.h"
#include "game/shell/util.h"

const char16_t* MissionText(const char* key, int32_t offset) {
  if (CurrentStringTable != nullptr) return CurrentStringTable->Lookup(key, offset);
  // Eight buffers used in turn let eight results be held at once; the ninth call overwrites the
  // first. Keys are cut to 127 characters.
  static char16_t ring[8][128];
  static int next = 0;
  char16_t* out = ring[next++ & 7];
  WidenText(out, 128, key);
  return out;
}

void WidenText(char16_t* out, size_t n, const char* text) {
  size_t i = 0;
  // The last place is kept for the terminator. Going through uint8_t makes byte 0xE9 the unit
  // 0x00E9 instead of a sign-extended value.
  for (; text != nullptr && text[i] != 0 && i + 1 < n; ++i) out[i] = char16_t(uint8_t(text[i]));
  if (n > 0) out[i] = 0;
}

void JoinWide(char16_t* out, size_t n, const char16_t* label, const char* tail) {
  if (n == 0) return;
  size_t i = 0;
  for (; label != nullptr && label[i] != 0 && i + 1 < n; ++i) out[i] = label[i];
  for (size_t k = 0; tail != nullptr && tail[k] != 0 && i + 1 < n; ++k, ++i) out[i] = char16_t(uint8_t(tail[k]));
  out[i] = 0;
}

void FormatWithCommas(int32_t value, char* out, size_t n) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", int(value));
  char grouped[32];
  FormatNumberWithCommas(digits, grouped);
  std::snprintf(out, n, "%s", grouped);
}

float LayoutScaleX() { return TheGameSettings != nullptr ? float(TheGameSettings->screenWidth) / 640.0f : 1.0f; }
float LayoutScaleY() { return TheGameSettings != nullptr ? float(TheGameSettings->screenHeight) / 480.0f : 1.0f; }

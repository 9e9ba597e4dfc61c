// Small text helpers of the mission screens: string-table lookups, UTF-16
// texts put together from a label and an 8-bit tail, the layout scale.
#pragma once

#include <cstddef>
#include <cstdint>

// The current string table's text of a key (the key itself without a table).
const char16_t* MissionText(const char* key, int32_t offset = 0);
// out = label + tail (8-bit, widened), cut to n characters with the terminator.
void JoinWide(char16_t* out, size_t n, const char16_t* label, const char* tail);
// The 8-bit text widened into out.
void WidenText(char16_t* out, size_t n, const char* text);
// "%d" of the value with a comma every three digits.
void FormatWithCommas(int32_t value, char* out, size_t n);
// The screen's size over the 640 x 480 layout.
float LayoutScaleX();
float LayoutScaleY();

// The SUBT check on arbitrary bytes: every accepted file is played through
// the subtitle timing until all of its entries have started, with a callback
// that reads both texts of each.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/display/zdisplay.h"

namespace {

int32_t readTexts(int32_t, ZSubtitleLine* line, void* user) {
  auto* total = static_cast<size_t*>(user);
  if (line->text1) *total += std::strlen(line->text1);
  if (line->text2) *total += std::strlen(line->text2);
  return 1;  // nothing to show: the line's text stays null
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's length, so that any read past it is seen.
  std::vector<uint8_t> image(data, data + size);
  if (zCheckSubtitleImage(image.data(), uint32_t(image.size()))) return 0;
  auto* subtitles = reinterpret_cast<ZSubtitles*>(image.data());
  static ZFont font{};
  size_t total = 0;
  if (!zdStartVideoSubtitles(subtitles, &font, readTexts, &total)) return 0;
  const int32_t frames = subtitles->count < 2000 ? subtitles->count * 2 + 2 : 4002;
  for (int32_t i = 0; i < frames; ++i) zDrawVideoSubtitles(40.0f, 0.0f);
  zdStopVideoSubtitles();
  return 0;
}

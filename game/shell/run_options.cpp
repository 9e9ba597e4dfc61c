#include "game/shell/run_options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

const char* const kRunOptionsUsage = "usage: QWpc [--frames N]   (N: frames to run before stopping, 1 or more)";

namespace {
// A whole decimal number of 1 or more with nothing after it.
bool readFrameCount(const char* text, long* out) {
  if (!text || *text < '0' || *text > '9') return false;  // also refuses "-5", "+5", " 5", ""
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (errno == ERANGE || *end != 0 || v < 1) return false;
  *out = v;
  return true;
}
}  // namespace

int parseRunOptions(int argc, const char* const* argv, RunOptions* out, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") != 0) continue;
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!readFrameCount(value, &out->frames)) {
      *error = value ? std::string("--frames needs a whole number of 1 or more, not \"") + value + "\""
                     : std::string("--frames needs a number of frames after it");
      return 0;
    }
    ++i;
  }
  return 1;
}

/*
 * Turns the command line into a filled RunOptions. parseRunOptions walks the arguments once from
 * left to right, compares each with the known names and, where an option takes a value, checks the
 * next argument and steps over it. The first bad argument ends the walk with 0 and a reason;
 * fields set before it keep their new values, and an option given twice keeps the last value.
 */
#include "game/shell/run_options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

const char* const kRunOptionsUsage =
    "usage: QWpc [--frames N] [--fixed-frame-time SECONDS] [--log FILE] [--debug-menu] [--world N] [--script FILE] [--help]   (N: frames to run before stopping, 1 or more)";

namespace {
// A whole decimal number of 1 or more with nothing after it.
bool readFrameCount(const char* text, long* out) {
  if (!text || *text < '0' || *text > '9') return false;  // also refuses "-5", "+5", " 5", ""
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would refuse
  // a good number.
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (errno == ERANGE || *end != 0 || v < 1) return false;
  *out = v;
  return true;
}

// A number of seconds above 0 and at most 1, with nothing after it.
bool readSeconds(const char* text, float* out) {
  // strtof alone would take "nan", "inf", a sign or leading blanks; the first character rules
  // these out. A lone "." gets past this line but fails the end test below.
  if (!text || ((*text < '0' || *text > '9') && *text != '.')) return false;
  char* end = nullptr;
  const float v = std::strtof(text, &end);
  if (*end != 0 || !(v > 0.0f && v <= 1.0f)) return false;
  *out = v;
  return true;
}
}  // namespace

int parseRunOptions(int argc, const char* const* argv, RunOptions* out, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (std::strcmp(argv[i], "--fixed-frame-time") == 0) {
      if (!readSeconds(value, &out->fixedFrameTime)) {
        *error = std::string("--fixed-frame-time needs a number of seconds above 0 and at most 1");
        return 0;
      }
      ++i;
      continue;
    }
    if (std::strcmp(argv[i], "--debug-menu") == 0) {
      out->debugMenu = true;
      continue;
    }
    if (std::strcmp(argv[i], "--log") == 0) {
      if (!value || !*value) {
        *error = std::string("--log needs a file name after it");
        return 0;
      }
      out->logFile = value;
      ++i;
      continue;
    }
    if (std::strcmp(argv[i], "--script") == 0) {
      if (!value || !*value) {
        *error = std::string("--script needs a file name after it");
        return 0;
      }
      out->script = value;
      ++i;
      continue;
    }
    if (std::strcmp(argv[i], "--world") == 0) {
      long w = 0;
      // readFrameCount refuses 0, so "0" is matched by hand and leaves w at 0. "51" passes and
      // "52" fails the last test.
      if (value == nullptr || ((value[0] != '0' || value[1] != 0) && !readFrameCount(value, &w)) || w > 51) {
        *error = std::string("--world needs a world number from 0 to 51");
        return 0;
      }
      out->world = int(w);
      ++i;
      continue;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      // Parsing goes on, so a bad argument after --help still returns 0.
      out->help = true;
      continue;
    }
    if (std::strcmp(argv[i], "--frames") != 0) {
      *error = std::string("unknown option \"") + argv[i] + "\"";
      return 0;
    }
    if (!readFrameCount(value, &out->frames)) {
      *error = value ? std::string("--frames needs a whole number of 1 or more, not \"") + value + "\""
                     : std::string("--frames needs a number of frames after it");
      return 0;
    }
    ++i;
  }
  return 1;
}

// Linked into every test program: SDL runs on its dummy video and audio
// drivers unless the environment names others, so each program passes when
// started on its own as well as under CTest.
#include <cstdlib>

namespace {
const bool kHeadless = [] {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  return true;
}();
}  // namespace

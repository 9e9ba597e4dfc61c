// The game program's own command-line options, read before the engine starts.
#pragma once

#include <string>

struct RunOptions {
  long frames = -1;            // frames to run before stopping; -1: until the game ends or the window is closed
  float fixedFrameTime = 0.0f; // > 0: every frame lasts exactly this long on the game's clock (scripted runs)
  std::string logFile;         // a log file for the run; empty: the game keeps no log file
  bool debugMenu = false;      // the developer menus can be built and opened (F10)
  int world = -1;              // 0-51: the boot screens start this stage instead of the front end
  std::string script;          // a file of scripted input and screenshots (see runscript.h); empty: none
  bool help = false;           // --help: print the usage and end
};

// The one line that says how to call the program.
extern const char* const kRunOptionsUsage;

// Reads argv[1..argc-1] into `out`. 1 when every argument is a known option
// and well formed; 0 with a one-line reason in `error` otherwise (an argument
// the program does not know, "--frames" without a whole number of 1 or more
// after it, "--fixed-frame-time" without a number of seconds above 0 and at
// most 1, "--log" without a name, "--world" without a world number 0-51,
// "--script" without a name).
int parseRunOptions(int argc, const char* const* argv, RunOptions* out, std::string* error);

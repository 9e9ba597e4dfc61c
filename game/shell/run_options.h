// The game program's own command-line options, read before the engine starts.
#pragma once

#include <string>

struct RunOptions {
  long frames = -1;  // frames to run before stopping; -1: until the window is closed
};

// The one line that says how to call the program.
extern const char* const kRunOptionsUsage;

// Reads argv[1..argc-1] into `out`. Arguments the program does not know are
// left for others (the engine reads the command line too). 1 when every option
// it knows is well formed; 0 with a one-line reason in `error` otherwise
// ("--frames" without a whole number of 1 or more after it).
int parseRunOptions(int argc, const char* const* argv, RunOptions* out, std::string* error);

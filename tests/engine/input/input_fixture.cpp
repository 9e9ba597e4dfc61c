/*
 * Holds the movable test clock and a log path unique to the process; readLog() returns the whole
 * file, or an empty string if it cannot be opened.
 */
#include "input_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace inputtest {

int64_t gNow = 0;

std::string testLogPath() {
  const char* base = std::getenv("TMPDIR");
  return std::string(base && *base ? base : "/tmp") + "/zinput-test-" + std::to_string(getpid()) + ".log";
}

std::string readLog() {
  std::ifstream in(testLogPath());
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace inputtest

// Every test process gets a runtime folder of its own, so that tests starting
// the engine in parallel never meet on the single-instance lock.
#include "kernel_test_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
struct TestFolder {
  std::string path;
  TestFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zkernel-test-XXXXXX";
    std::string buf = pattern;
    if (mkdtemp(buf.data())) path = buf;
    // A child started by a test shares its parent's runtime folder on purpose.
    if (!std::getenv("ZARNEL_TEST_CHILD")) setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
  }
  ~TestFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};
TestFolder& folder() {
  static TestFolder f;
  return f;
}
// Set up before any test runs.
const bool kMade = (folder(), true);
}  // namespace

const std::string& testFolder() { return folder().path; }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int countOf(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + needle.size())) ++n;
  return n;
}

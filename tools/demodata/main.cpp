// Writes the demo data set into a folder: qw_demodata FOLDER [--no-videos]
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/demodata/demodata.h"

namespace {
constexpr const char* kUsage = "usage: qw_demodata FOLDER [--no-videos]\n";
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // An option where the folder belongs is not a folder name: asked for help,
  // or mistyped, nothing is written (a folder named "--help" was).
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  demodata::Options options;
  for (int i = 1; i < argc; ++i) {
    if (i > 1 && std::strcmp(argv[i], "--no-videos") == 0) {
      options.videos = false;
    } else if (argv[i][0] == '-' || i > 1) {
      std::fprintf(stderr, "qw_demodata: unknown argument \"%s\"\n", argv[i]);
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  std::string error;
  if (!demodata::Write(argv[1], options, &error)) {
    std::fprintf(stderr, "qw_demodata: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

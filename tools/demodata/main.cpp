// Writes the demo data set into a folder: qw_demodata FOLDER [--no-videos]
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/demodata/demodata.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qw_demodata FOLDER [--no-videos]\n");
    return 2;
  }
  demodata::Options options;
  for (int i = 2; i < argc; ++i)
    if (std::strcmp(argv[i], "--no-videos") == 0) options.videos = false;
  std::string error;
  if (!demodata::Write(argv[1], options, &error)) {
    std::fprintf(stderr, "qw_demodata: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

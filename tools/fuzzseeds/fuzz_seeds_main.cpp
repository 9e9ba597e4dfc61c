// Writes the seed corpora: fuzz_seeds OUTDIR makes OUTDIR/<target>/seed-N for
// every fuzz target, and OUTDIR/<target>/crafted-N for the damaged inputs.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/fuzzseeds/fuzzseeds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds OUTDIR\n");
    return 2;
  }
  namespace fs = std::filesystem;
  int files = 0;
  const struct {
    const char* prefix;
    std::map<std::string, std::vector<assetkit::Bytes>> inputs;
  } sets[] = {{"seed-", fuzzseeds::AllSeeds()}, {"crafted-", fuzzseeds::CraftedInputs()}};
  for (const auto& set : sets) {
    for (const auto& [target, seeds] : set.inputs) {
      const fs::path dir = fs::path(argv[1]) / target;
      // The error code keeps create_directories from throwing. A folder that could not be made
      // shows up below instead, when the file inside it fails to open and the stream tests false.
      std::error_code ec;
      fs::create_directories(dir, ec);
      // Numbers restart at 0 for each prefix and target, so seed-0 and crafted-0 can share a
      // folder such as fuzz_cmes. A later run overwrites files of the same name and leaves higher
      // numbers in place.
      for (size_t i = 0; i < seeds.size(); ++i) {
        std::ofstream out(dir / (set.prefix + std::to_string(i)), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
        if (!out) {
          std::fprintf(stderr, "fuzz_seeds: cannot write into %s\n", dir.c_str());
          return 1;
        }
        ++files;
      }
    }
  }
  std::printf("fuzz_seeds: %d seed files under %s\n", files, argv[1]);
  return 0;
}

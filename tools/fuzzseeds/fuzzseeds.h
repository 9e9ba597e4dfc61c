// Seed inputs of every fuzz target in fuzz/: small valid files of the kind
// each target reads (with the leading mode byte some targets take), so that
// fuzzing starts past the formats' first checks.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/assetkit/assetkit.h"

namespace fuzzseeds {

// The seeds of each fuzz target, by the target's name (fuzz_texr, ...).
std::map<std::string, std::vector<assetkit::Bytes>> AllSeeds();

}  // namespace fuzzseeds

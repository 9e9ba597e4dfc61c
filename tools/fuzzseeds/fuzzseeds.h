// Seed inputs of every fuzz target in fuzz/: small valid files of the kind
// each target reads (with the leading mode byte some targets take), so that
// fuzzing starts past the formats' first checks; and a few damaged files that
// once slipped past them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/assetkit/assetkit.h"

namespace fuzzseeds {

// The seeds of each fuzz target, by the target's name (fuzz_texr, ...).
std::map<std::string, std::vector<assetkit::Bytes>> AllSeeds();

// Damaged files, by target, that once kept a loader busy for minutes: a
// collision mesh and simulation data whose counts were bounded only by what
// they multiply to. Kept in the corpora so that fuzzing starts from them.
std::map<std::string, std::vector<assetkit::Bytes>> CraftedInputs();

}  // namespace fuzzseeds

// The demo data's voices: the speech banks and streamed lines of the demo
// fight's gang members and police, and the trash-talk packages with the
// heroes' remarks and comments (streams with their lip-sync data).
#pragma once

#include <string>
#include <vector>

#include "tools/assetkit/package_writer.h"

namespace demodata {

// Adds the speakers' sound-bank packages to `allpaks` and writes the loose
// streamed speech and trash-talk packages under `folder`. False on a failure.
bool AddDemoSpeech(assetkit::PackageWriter& allpaks, const std::string& folder, std::string* error);

// A boss's voice bank ("general\\<bank>_uk") in `allpaks`: his NPC lines of
// `events` ("hit", "die", ...) as samples "s_tt_<event>_<speaker>_00.wav",
// and his death line also as the bank's cue "s_tt_die_<speaker>_00", which
// his death plays by name. False on a failure.
bool AddBossVoiceBank(assetkit::PackageWriter& allpaks, const std::string& bank, const std::string& speaker,
                      const std::vector<std::string>& events, std::string* error);

}  // namespace demodata

// The demo data's voices: the speech banks and streamed lines of the demo
// fight's gang members and police, and the trash-talk packages with the
// heroes' remarks and comments (streams with their lip-sync data).
#pragma once

#include <string>

#include "tools/assetkit/package_writer.h"

namespace demodata {

// Adds the speakers' sound-bank packages to `allpaks` and writes the loose
// streamed speech and trash-talk packages under `folder`. False on a failure.
bool AddDemoSpeech(assetkit::PackageWriter& allpaks, const std::string& folder, std::string* error);

}  // namespace demodata

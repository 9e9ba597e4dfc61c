// The demo data of the screens after a stage: the captain's office package
// (his computer screen's pictures and spinning logo), his speech clips with
// their segment markers and mouth shapes, the sounds of the debrief and the
// subtitles of every clip.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/assetkit/package_writer.h"
#include "tools/demodata/demodata.h"

namespace demodata {

// The debrief's sounds in the generic sound package.
void AppendDebriefFiles(std::vector<NeededFile>& files);
// The clips of "pelsp_uk", each with three segments.
std::vector<std::string> DebriefClipNames();
// The clips' subtitles (three lines each), for every language's table.
const std::vector<std::pair<std::string, std::string>>& DemoDebriefStrings();
// Adds "general\pelcom" to allpaks and writes the loose speech and lip-sync
// packages "pelsp_uk.pc" and "pellp_uk.pc" under folder. False on a failure.
bool AddDemoDebrief(assetkit::PackageWriter& allpaks, const std::string& folder, std::string* error);

}  // namespace demodata

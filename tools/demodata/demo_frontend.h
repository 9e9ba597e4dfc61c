// The front end's part of the demo data: the textures of every page with
// their names written on them, the notice splash, the viewer models, the
// character name table, and the texts of every key the game uses.
#pragma once

#include <string>
#include <vector>

#include "tools/assetkit/package_writer.h"
#include "tools/assetkit/stringtable_writer.h"
#include "tools/demodata/demodata.h"

namespace demodata {

// Appends the front end's files to the needed list.
void AppendFrontEndFiles(std::vector<NeededFile>& files);
// Writes one front-end file of a kind the generic writer does not know
// ("SPLA", "ACTR", "CHARSTAB", "CHARINDEX", and the page textures); false
// when the kind is not the front end's or the file cannot be added.
bool AddFrontEndFile(assetkit::PackageWriter& package, const NeededFile& f, bool* handled);
// Adds every key the game uses to a string table being written and to its
// index text, numbering from `next` (keys already present are skipped).
void AddGameStrings(assetkit::StringTableWriter& table, std::string& index, int& next,
                    std::vector<std::string>& present);

}  // namespace demodata

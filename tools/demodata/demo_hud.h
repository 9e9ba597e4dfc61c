// The HUD's demo data: the bar, door, pickup, arrow and weapon-icon textures
// and the HUD font of "general\overlays", the marker of the sniper scope, the
// scope's and the gas mask's frame models and the HUD's sounds. The bars are
// plain white (the HUD tints them); every weapon icon has a colour of its own
// so that a picture tells which weapon the display shows.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/assetkit/package_writer.h"
#include "tools/demodata/demodata.h"

namespace demodata {

struct DemoHudLayout {
  static constexpr const char* kPackage = "general\\overlays";
  // The health background's colour, and the colour of a weapon kind's icon.
  static constexpr std::uint32_t kBarBackground = 0xFF303030u;
  // Rows of the 32-row bar textures: the health bar's first and end row, then
  // the armour bar's.
  static constexpr int kBarRows[4] = {4, 18, 23, 29};
  static std::uint32_t IconColour(int kind);
  // The action mode's cover markers: a free hero's point, and the point the
  // action button would take him to.
  static constexpr const char* kCoverMarker = "qw_coverpoint.obe";
  static constexpr const char* kTargetMarker = "qw_coverpointa.obe";
  static constexpr std::uint32_t kCoverMarkerColour = 0xFF2060FFu;
  static constexpr std::uint32_t kTargetMarkerColour = 0xFFFF8000u;
};

// The subtitles of the heroes' lines the demo fight gives most surely (the
// hurry-up remarks of a hero left standing), key and text.
const std::vector<std::pair<std::string, std::string>>& DemoHudStrings();
// Appends the HUD's files.
void AppendHudFiles(std::vector<NeededFile>& files);
// Writes one of them; false when the kind is not the HUD's or the file cannot be added.
bool AddHudFile(assetkit::PackageWriter& package, const NeededFile& f, bool* handled);

}  // namespace demodata

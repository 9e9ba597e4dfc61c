/*
 * Supplies the armour vests, an armour pack to pick up, and the package of gas masks. The first
 * two functions add to a package or node list that the caller owns, while the last builds and
 * writes a package of its own.
 */
#include "tools/demodata/demo_armour.h"

#include <string>
#include <utility>

#include "tools/assetkit/actr_shapes.h"
#include "tools/demodata/demo_hero.h"

namespace demodata {

void AddDemoArmourModels(assetkit::PackageWriter& package) {
  using L = DemoArmourLayout;
  // Both vests share the hero's node tree and tracks: the hero's instance
  // switches to one for a second draw.
  for (const char* name : {L::kDreskoArmour, L::kFenwaldArmour})
    package.AddFile(name, CharacterModel(HeroSegmentNames(), CharacterBody::Armour).Build(), {assetkit::Tag("ACTR")});
  package.AddFile(L::kPackModel,
                  assetkit::ShadowBox({-15, 0, -10}, {15, 20, 10}, 0xFFA0A0A0u, 1).Build(),
                  {assetkit::Tag("ACTR")});
}

// The node finds its model by the name kPackModel, so AddDemoArmourModels must have filled a
// package the stage loads.
void AddDemoArmourPack(std::vector<assetkit::LevelNode>& nodes) {
  using L = DemoArmourLayout;
  assetkit::LevelNode n;
  n.kind = "prop";
  n.name = L::kPack;
  n.hasClass = true;
  n.cls = assetkit::LevelClass{
      "PowerUpEntity", 1, {{"m_health", "-1"}, {"m_pickupType", "2"}, {"m_armourGain", std::to_string(L::kPackGain)}}};
  n.record = assetkit::PropRecord({L::kPackModel}, "<nomesh>");
  for (int a = 0; a < 3; ++a) n.position[a] = L::kPackAt[a];
  nodes.push_back(n);
}

bool WriteDemoAccessories(const std::string& folder, std::string* error) {
  // The id is the checksum of the package's path, with a backslash and no extension, cut to 31
  // bits by clearing the top one.
  assetkit::PackageWriter package(assetkit::StringCRC("general\\accessories") & 0x7FFFFFFFu);
  // A dark muzzle before the face, a different grey for each wearer.
  const std::pair<const char*, std::uint32_t> masks[] = {
      {"gasmask_dresko", 0xFF303030u}, {"gasmask_fenwald", 0xFF383028u}, {"gasmask_med_russian", 0xFF283028u}};
  for (const auto& [name, colour] : masks)
    package.AddFile(std::string("models\\") + name + ".obe",
                    assetkit::ShadowBox({-8, -6, -14}, {8, 6, -4}, colour, 1).Build(), {assetkit::Tag("ACTR")});
  // The folder is joined on as it stands, so it must end in a slash: "data/" gives
  // "data/general/accessories.pc".
  if (package.Write(folder + "general/accessories.pc")) return true;
  *error = "cannot write general/accessories.pc";
  return false;
}

}  // namespace demodata

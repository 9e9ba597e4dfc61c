/*
 * Builds what the demo's yards share, in two halves: the level data and the package files which
 * that data names. A yard takes its sector from YardSector, adds its own nodes and closes it with
 * EndYard. The wall prefix and model names given to YardSector must also be given to the functions
 * that add the files, or the nodes name models that are not there.
 */
#include "tools/demodata/demo_yard.h"

#include <array>

#include "tools/assetkit/actr_shapes.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demostage.h"

namespace demodata {

assetkit::Level YardLevel(const std::string& sector) {
  assetkit::Level level;
  level.ownPackages = 1;
  assetkit::LevelSector global;
  global.name = "globalsector";
  global.nodes.push_back(StageStartSectorNode(sector));
  level.sectors.push_back(global);
  return level;
}

assetkit::LevelSector YardSector(const std::string& name, const std::string& wallPrefix, const char* floorModel,
                                 const char* skyModel) {
  assetkit::LevelSector yard;
  yard.name = name;
  yard.colour1[0] = yard.colour1[1] = yard.colour1[2] = 96;
  yard.nodes.push_back(StageSolid("floor", floorModel, 0, 0, 0));
  AddEdgeWalls(yard, wallPrefix);
  yard.nodes.push_back(StageProp("sky", "SkyBoxEntity", skyModel));
  return yard;
}

void EndYard(assetkit::LevelSector& yard) {
  yard.nodes.push_back(HiddenVessel(DemoStageLayout::kVesselNode));
  yard.nodes.push_back(DemoSun());
}

void AddYardFloorFiles(assetkit::PackageWriter& package, const std::string& wallPrefix, const float lo[3],
                       const float hi[3], const char* floorModel, uint32_t floorColour) {
  // Walls and floor are made from the same two corners, so they meet at the edges.
  const std::array<float, 3> from{lo[0], lo[1], lo[2]}, to{hi[0], hi[1], hi[2]};
  AddEdgeWallMeshes(package, wallPrefix, from, to);
  package.AddFile(floorModel, assetkit::ShadowBox(from, to, floorColour).Build(), {assetkit::Tag("ACTR")});
}

void AddYardSkyFile(assetkit::PackageWriter& package, const char* skyModel) {
  // The sky is a box 18000 across around the origin, so a yard has to stay within 9000 of it on
  // each axis.
  const std::array<float, 3> lo{-9000, -9000, -9000}, hi{9000, 9000, 9000};
  package.AddFile(skyModel, assetkit::ShadowBox(lo, hi, DemoStageLayout::kSkyColour).Build(), {assetkit::Tag("ACTR")});
}

void AddYardCharacterFiles(assetkit::PackageWriter& package) {
  package.AddFile(DemoCharacterLayout::kHeroModel, CharacterModel(HeroSegmentNames(), CharacterBody::Whole).Build(),
                  {assetkit::Tag("ACTR")});
  package.AddFile(DemoCharacterLayout::kVesselModel, CharacterModel(EnemySegmentNames(), CharacterBody::None).Build(),
                  {assetkit::Tag("ACTR")});
}

}  // namespace demodata

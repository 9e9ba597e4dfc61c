/*
 * Builds a small stage where two passive guards stand in the hero's aim, and adds it to the
 * packages being assembled. AddDemoSurrender gives AddStageLevel the level from gunpointLevel and
 * a callback that fills the sectors' packages. The two meet through the model names, which serve
 * both as a node's model and as a file name, so they have to match. Positions and box sizes come
 * from DemoSurrenderLayout.
 */
#include "tools/demodata/demo_surrender.h"

#include <array>
#include <cstdint>

#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/level_writer.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demostage.h"
#include "tools/demodata/demo_yard.h"

namespace demodata {

namespace {

using assetkit::LevelNode;
using L = DemoSurrenderLayout;

// Characters face their local -z: a half turn about y turns one round.
constexpr float kHalfTurn[4] = {0.0f, 1.0f, 0.0f, 0.0f};
// Quaternions here are x, y, z, w, so this is the identity: the guards keep facing -z, towards the
// hero at the lower z.
constexpr float kNoTurn[4] = {0.0f, 0.0f, 0.0f, 1.0f};

constexpr const char* kFloorModel = "demo_gunpoint_floor";
constexpr const char* kSkyModel = "demo_gunpoint_sky";
constexpr const char* kGuardModel = "demo_gunpoint_guard";
constexpr const char* kStandModel = "demo_gunpoint_stand";
constexpr const char* kStepModel = "demo_gunpoint_step";
// The head's bone in the characters' skeleton (its node number).
constexpr std::uint8_t kHeadBone = 6;

void place(LevelNode& n, const float at[3], const float rotation[4]) {
  for (int a = 0; a < 3; ++a) n.position[a] = at[a];
  for (int a = 0; a < 4; ++a) n.rotation[a] = rotation[a];
}

// The guards wear tinted glasses: a see-through band across the face, bound
// to the head, in a material of the third draw class. A character with such
// parts has a late drawing pass, and in it the AI draws what it shows over
// the head (the icon of one who gave up).
void addTintedGlasses(assetkit::ActrSoftSkin& skin) {
  // The figure faces -z: the band lies just in front of the face.
  const float lo[3] = {-7.0f, 164.0f, -10.5f}, hi[3] = {7.0f, 168.0f, -9.0f};
  constexpr int kFaces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  constexpr float kNormals[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  // Taken before anything is added, so that the new run counts the band's vertices alone and not
  // those already in the skin.
  const std::size_t first = skin.vertices.size();
  for (int f = 0; f < 6; ++f)
    for (int k : {0, 1, 2, 0, 2, 3}) {
      // A corner number is three bits, x, y and z from the lowest, and a set bit picks the high
      // side: corner 5 (binary 101) is 7, 164, -9. Each face lists its corners in order round the
      // edge, cut into triangles 0-1-2 and 0-2-3.
      const int c = kFaces[f][k];
      assetkit::ActrSkinVertex v;
      v.x = c & 1 ? hi[0] : lo[0], v.y = c & 2 ? hi[1] : lo[1], v.z = c & 4 ? hi[2] : lo[2];
      v.nx = kNormals[f][0], v.ny = kNormals[f][1], v.nz = kNormals[f][2];
      v.weights = {1, 0, 0};
      // Index 0 refers to the run's own bone list below, whose one entry is the head, not to the
      // skeleton's numbering.
      v.bones = {0, 0, 0, 0};
      v.diffuse = 0x60101010;
      skin.vertices.push_back(v);
    }
  assetkit::ActrRun run;
  // Six faces of six vertices give 36, hence 12 triangles.
  run.vertexCount = std::uint16_t(skin.vertices.size() - first);
  run.primitiveCount = std::uint16_t(run.vertexCount / 3);
  run.bones = {kHeadBone};
  assetkit::ActrMaterial glass;
  glass.runs.push_back(run);
  skin.materials.push_back(glass);
  skin.classMaterials[2] += 1;
}

assetkit::Level gunpointLevel() {
  assetkit::Level level = YardLevel(L::kSector);
  assetkit::LevelSector yard = YardSector(L::kSector, "gunpoint", kFloorModel, kSkyModel);
  // Both boxes are modelled in level coordinates, so they are placed at zero. The stand's top is y
  // 90 and the step rises from there to 107, the two heights in kGuardAt.
  yard.nodes.push_back(StageSolid("stand", kStandModel, 0, 0, 0));
  yard.nodes.push_back(StageSolid("step", kStepModel, 0, 0, 0));
  for (int i = 0; i < L::kGuards; ++i) {
    LevelNode n = StageProp(L::kGuardNames[i], "LightRussianEntity", kGuardModel,
                            {{"m_startState", "0"}, {"m_health", std::to_string(L::kGuardHealth)}});
    place(n, L::kGuardAt[i], kNoTurn);
    yard.nodes.push_back(n);
  }
  LevelNode hero = StageProp(L::kHeroNode, "PlayerDreskoEntity", DemoCharacterLayout::kHeroModel,
                             {{"m_playerType", "0"},
                              {"m_playerControl", "0"},
                              {"m_health", std::to_string(L::kHeroHealth)},
                              {"m_sWeap1", std::to_string(DemoStageLayout::kHeroPistol)},
                              {"m_sWeap2", std::to_string(L::kHeroShotgun)},
                              {"m_ammo1", "48"},
                              {"m_ammo2", "16"},
                              {"m_startWeapon", "1"},
                              {"m_numGrenades", "0"}});
  place(hero, L::kHeroAt, kHalfTurn);
  yard.nodes.push_back(hero);
  EndYard(yard);
  // This copies the sector, so nodes added to `yard` afterwards would not reach the level.
  level.sectors.push_back(yard);
  return level;
}

}  // namespace

bool AddDemoSurrender(assetkit::PackageWriter& allpaks, std::string* error) {
  auto fill = [](const std::string& sector, assetkit::PackageWriter& package) {
    if (sector == L::kSector) {
      AddYardFloorFiles(package, "gunpoint", L::kFloorLo, L::kFloorHi, kFloorModel);
      auto box = [](const float lo[3], const float hi[3]) {
        return assetkit::ShadowBox({lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}, 0xFF605040).Build();
      };
      package.AddFile(kStandModel, box(L::kStandLo, L::kStandHi), {assetkit::Tag("ACTR")});
      package.AddFile(kStepModel, box(L::kStepLo, L::kStepHi), {assetkit::Tag("ACTR")});
      AddYardSkyFile(package, kSkyModel);
      AddYardCharacterFiles(package);
      assetkit::ActrWriter guard = CharacterModel(EnemySegmentNames(), CharacterBody::Whole, 0xFF207070);
      // The glasses must be in the skin before Build() makes the file from it.
      addTintedGlasses(guard.SoftSkin());
      package.AddFile(kGuardModel, guard.Build(), {assetkit::Tag("ACTR")});
    }
    if (sector == "globalsector") AddAITableFiles(package);
  };
  return AddStageLevel(allpaks, L::kLevelFile, L::kWorldName, gunpointLevel(), fill, error);
}

void AppendSurrenderFiles(std::vector<NeededFile>& files) {
  files.push_back({"general\\effects", "busted16.bmp", "TEXR"});
  files.push_back({"general\\effects", "executed16.bmp", "TEXR"});
}

}  // namespace demodata

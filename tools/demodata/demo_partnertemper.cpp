#include "tools/demodata/demo_partnertemper.h"

#include <string>

#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/level_writer.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demo_yard.h"
#include "tools/demodata/demostage.h"

namespace demodata {

namespace {

using assetkit::LevelNode;
using L = DemoPartnerTemperLayout;

// Characters face their local -z; hiding points their local +z. A half turn
// about y turns either round.
constexpr float kHalfTurn[4] = {0.0f, 1.0f, 0.0f, 0.0f};
constexpr float kNoTurn[4] = {0.0f, 0.0f, 0.0f, 1.0f};
// A quarter turn about y: a hiding point faces +x.
constexpr float kFacingPlusX[4] = {0.0f, -0.70710677f, 0.0f, 0.70710677f};

constexpr const char* kFloorModel = "demo_tempyard_floor";
constexpr const char* kSkyModel = "demo_tempyard_sky";
constexpr const char* kPartnerModel = "demo_tempyard_fenwald";
constexpr const char* kStepModel = "demo_tempyard_step";

void place(LevelNode& n, const float at[3], const float rotation[4]) {
  for (int a = 0; a < 3; ++a) n.position[a] = at[a];
  for (int a = 0; a < 4; ++a) n.rotation[a] = rotation[a];
}

assetkit::Level temperLevel() {
  assetkit::Level level = YardLevel(L::kSector);
  assetkit::LevelSector& global = level.sectors.front();
  LevelNode timer;
  timer.kind = "refpoint";
  timer.name = L::kTimer;
  timer.hasClass = true;
  timer.cls = assetkit::LevelClass{"TimerEntity", 1, {}};
  global.nodes.push_back(timer);
  global.nodes.push_back(StageConditionNode(
      "tempyard_start", StageCondition({{"FuncOnGameStarted", {}}}, {{"StartTimer", {L::kTimer, "0", "0"}}})));
  // A word between the heroes as play starts, cut short by a line the level
  // gives to no one in particular (spoken over the radio), which the
  // controlled hero's shout breaks in on.
  global.nodes.push_back(StageConditionNode(
      "tempyard_word",
      StageCondition({{"FuncCheckTimer", {L::kTimer, std::to_string(L::kWordAt)}}},
                     {{"StartConversation", {"5", "1", "0", "0", L::kPartnerNode, L::kHeroNode, "s_dreskohurryup1.wav",
                                             "dresko_hurryup_1", "0", "100"}}})));
  global.nodes.push_back(StageConditionNode(
      "tempyard_radio",
      StageCondition({{"FuncCheckTimer", {L::kTimer, std::to_string(L::kRadioAt)}}},
                     {{"StartConversation",
                       {"5", "2", "0", "0", "step", "step", "s_dreskohurryup2.wav", "dresko_hurryup_2", "0", "100"}}})));
  assetkit::LevelSector yard = YardSector(L::kSector, "tempyard", kFloorModel, kSkyModel);
  yard.nodes.push_back(StageSolid("step", kStepModel, 0, 0, 0));
  // Facing across the partner's way (+x): its cover stands between him and
  // the hero only once the hero has gone off to that side.
  LevelNode point;
  point.kind = "refpoint";
  point.name = L::kPartnerPoint;
  point.hasClass = true;
  point.cls = assetkit::LevelClass{"CoverPointEntity", 1, {{"m_whoFor", "3"}, {"m_type", "2"}}};
  place(point, L::kPartnerPointAt, kFacingPlusX);
  yard.nodes.push_back(point);
  // His own action point a stride on, where a hero who goes into hiding
  // makes for (the level's script never switches it on for a fight).
  LevelNode own = point;
  own.name = L::kPartnerActionPoint;
  own.cls.name = "ActionPointEntity";
  place(own, L::kPartnerActionPointAt, kFacingPlusX);
  yard.nodes.push_back(own);
  LevelNode hero = StageProp(L::kHeroNode, "PlayerDreskoEntity", DemoCharacterLayout::kHeroModel,
                             {{"m_playerType", "0"},
                              {"m_playerControl", "0"},
                              {"m_health", "5000"},
                              {"m_sWeap1", std::to_string(DemoStageLayout::kHeroPistol)},
                              {"m_sWeap2", std::to_string(L::kHeroShotgun)},
                              {"m_ammo1", "24"},
                              {"m_ammo2", "24"},
                              {"m_startWeapon", "2"},
                              {"m_numGrenades", "0"}});
  place(hero, L::kHeroAt, kHalfTurn);
  yard.nodes.push_back(hero);
  LevelNode partner = StageProp(L::kPartnerNode, "PlayerFenwaldEntity", kPartnerModel,
                                {{"m_playerType", "1"},
                                 {"m_playerControl", "1"},
                                 {"m_startState", "4"},
                                 {"m_health", std::to_string(L::kPartnerHealth)},
                                 {"m_sWeap1", std::to_string(DemoStageLayout::kHeroPistol)},
                                 {"m_ammo1", "200"},
                                 {"m_startWeapon", "1"}});
  place(partner, L::kPartnerAt, kNoTurn);
  yard.nodes.push_back(partner);
  EndYard(yard);
  level.sectors.push_back(yard);
  return level;
}

}  // namespace

bool AddDemoPartnerTemper(assetkit::PackageWriter& allpaks, std::string* error) {
  auto fill = [](const std::string& sector, assetkit::PackageWriter& package) {
    if (sector == L::kSector) {
      AddYardFloorFiles(package, "tempyard", L::kFloorLo, L::kFloorHi, kFloorModel);
      AddYardSkyFile(package, kSkyModel);
      AddYardCharacterFiles(package);
      package.AddFile(kStepModel,
                      assetkit::ShadowBox({L::kStepLo[0], L::kStepLo[1], L::kStepLo[2]},
                                          {L::kStepHi[0], L::kStepHi[1], L::kStepHi[2]}, 0xFF605040)
                          .Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(kPartnerModel, CharacterModel(HeroSegmentNames(), CharacterBody::Whole, 0xFF806040).Build(),
                      {assetkit::Tag("ACTR")});
    }
    if (sector == "globalsector") AddAITableFiles(package);
  };
  return AddStageLevel(allpaks, L::kLevelFile, L::kWorldName, temperLevel(), fill, error);
}

}  // namespace demodata

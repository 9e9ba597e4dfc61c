/*
 * Builds two small test stages, each from a level description and the packages of its sectors.
 * AddDemoAIReq hands AddStageLevel a finished level together with a callback that fills a package
 * according to the sector's name. The level's nodes refer to models by name and the callback adds
 * files under the same names, so a new model needs both halves. The stages share the floor, sky,
 * guard, hero and partner models and differ in their solids, people and settings.
 */
#include "tools/demodata/demo_aireq.h"

#include <array>

#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/level_writer.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demostage.h"
#include "tools/demodata/demo_yard.h"

namespace demodata {

namespace {

using assetkit::LevelNode;
using L = DemoAIReqLayout;

// Characters face their local -z: a half turn about y turns one round.
constexpr float kHalfTurn[4] = {0.0f, 1.0f, 0.0f, 0.0f};
constexpr float kNoTurn[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// The floor, sky, guard and partner models also go into the second stage's package, despite their
// pickyard names; only the stand and the wall belong to the first stage alone.
constexpr const char* kFloorModel = "demo_pickyard_floor";
constexpr const char* kSkyModel = "demo_pickyard_sky";
constexpr const char* kGuardModel = "demo_pickyard_guard";
constexpr const char* kStandModel = "demo_pickyard_stand";
constexpr const char* kWallModel = "demo_pickyard_wall";
constexpr const char* kPartnerModel = "demo_pickyard_fenwald";
constexpr const char* kHeroCoverModel = "demo_partneryard_cover";
constexpr const char* kOfficerModel = "demo_partneryard_officer";
constexpr const char* kStepModel = "demo_partneryard_step";

// The rotation is a quaternion in x, y, z, w order. Call this before pushing the node into a
// sector, because the push stores a copy.
void place(LevelNode& n, const float at[3], const float rotation[4]) {
  for (int a = 0; a < 3; ++a) n.position[a] = at[a];
  for (int a = 0; a < 4; ++a) n.rotation[a] = rotation[a];
}

// The unturned guard at z -600 looks towards -z and the hero at z -1000, turned round, looks
// towards +z, so they face each other across 400 units.
assetkit::Level pickyardLevel() {
  assetkit::Level level = YardLevel(L::kSector);
  assetkit::LevelSector yard = YardSector(L::kSector, "pickyard", kFloorModel, kSkyModel);
  // The solids get zeros here because their box models are built from corners already given in
  // yard coordinates; an offset on the node would part them from the people placed on and around
  // them.
  yard.nodes.push_back(StageSolid("stand", kStandModel, 0, 0, 0));
  yard.nodes.push_back(StageSolid("wall", kWallModel, 0, 0, 0));
  LevelNode guard = StageProp(L::kGuardNode, "LightRussianEntity", kGuardModel,
                              {{"m_startState", "0"},
                               {"m_health", std::to_string(L::kGuardHealth)},
                               {"m_sWeap1", std::to_string(L::kGuardWeapon)},
                               {"m_ammo1", "60"},
                               {"m_startWeapon", "1"}});
  // His height of 90 is the top of the stand, and z -600 is the middle of its depth (-640 to
  // -560), which leaves 40 units to the wall's face at -560. Move the stand, the wall and the
  // guard together.
  place(guard, L::kGuardAt, kNoTurn);
  yard.nodes.push_back(guard);
  // Weapons and ammunition pair up by slot number: the pistol with 48 in slot 1, the shotgun with
  // 16 in slot 2. m_startWeapon picks slot 1, so he begins with the pistol in hand.
  LevelNode hero = StageProp(L::kHeroNode, "PlayerDreskoEntity", DemoCharacterLayout::kHeroModel,
                             {{"m_playerType", "0"},
                              {"m_playerControl", "0"},
                              {"m_health", std::to_string(L::kHeroHealth)},
                              {"m_sWeap1", std::to_string(DemoStageLayout::kHeroPistol)},
                              {"m_sWeap2", std::to_string(L::kHeroShotgun)},
                              {"m_ammo1", "48"},
                              {"m_ammo2", "16"},
                              {"m_startWeapon", "1"},
                              {"m_numGrenades", "1"}});
  place(hero, L::kHeroAt, kHalfTurn);
  yard.nodes.push_back(hero);
  LevelNode partner = StageProp(L::kPartnerNode, "PlayerFenwaldEntity", kPartnerModel,
                                {{"m_playerType", "1"},
                                 {"m_playerControl", "1"},
                                 {"m_health", std::to_string(L::kPartnerHealth)},
                                 {"m_sWeap1", std::to_string(DemoStageLayout::kHeroPistol)},
                                 {"m_ammo1", "48"},
                                 {"m_startWeapon", "1"}});
  place(partner, L::kPartnerAt, kHalfTurn);
  yard.nodes.push_back(partner);
  // This comes after the last node and before the sector is pushed, since the level keeps a copy
  // that later changes to yard would not reach.
  EndYard(yard);
  level.sectors.push_back(yard);
  return level;
}

using P = DemoPartnerFightLayout;

assetkit::Level partnerFightLevel() {
  assetkit::Level level = YardLevel(P::kSector);
  assetkit::LevelSector yard = YardSector(P::kSector, "partneryard", kFloorModel, kSkyModel);
  yard.nodes.push_back(StageSolid("hero_cover", kHeroCoverModel, 0, 0, 0));
  yard.nodes.push_back(StageSolid("officer_step", kStepModel, 0, 0, 0));
  // The hero's own place at his wall, beside the officer's step, facing the
  // yard: the action key takes him there.
  LevelNode cover;
  // Filled in by hand because a reference point has a class and properties but no model, unlike
  // the nodes from StageProp. At x 140 it lies 80 units clear of the step's edge (60) and just
  // inside the wall's end (150).
  cover.kind = "refpoint";
  cover.name = P::kHeroCoverNode;
  cover.hasClass = true;
  cover.cls = assetkit::LevelClass{"CoverPointEntity",
                                   1,
                                   {{"m_whoFor", "0"}, {"m_type", "0"}, {"m_leanLeft", "1"}, {"m_leanRight", "1"},
                                    {"m_leanUp", "1"}}};
  place(cover, P::kHeroCoverAt, kNoTurn);
  yard.nodes.push_back(cover);
  // The index ties name, place and role together: entry 1 is the sniper, the only enemy with
  // m_startSniping set. Reordering the layout's arrays means changing this test too.
  for (int i = 0; i < P::kEnemies; ++i) {
    LevelNode enemy = StageProp(P::kEnemyNames[i], "LightRussianEntity", kGuardModel,
                                {{"m_startState", "4"},
                                 {"m_startSniping", i == 1 ? "1" : "0"},
                                 {"m_health", std::to_string(P::kEnemyHealth)},
                                 {"m_sWeap1", std::to_string(DemoStageLayout::kHeroPistol)},
                                 {"m_ammo1", "500"},
                                 {"m_startWeapon", "1"}});
    place(enemy, P::kEnemyAt[i], kNoTurn);
    yard.nodes.push_back(enemy);
  }
  // The step's top is at 90 and its depth runs from -1160 to -1100, so he stands on its middle at
  // -1130, 70 units in front of the hero at -1200.
  LevelNode officer = StageProp(P::kOfficerNode, "PoliceOfficerEntity", kOfficerModel,
                                {{"m_health", std::to_string(P::kOfficerHealth)}});
  place(officer, P::kOfficerAt, kNoTurn);
  yard.nodes.push_back(officer);
  LevelNode hero = StageProp("dresko", "PlayerDreskoEntity", DemoCharacterLayout::kHeroModel,
                             {{"m_playerType", "0"},
                              {"m_playerControl", "0"},
                              {"m_health", "5000"},
                              {"m_sWeap1", std::to_string(DemoStageLayout::kHeroPistol)},
                              {"m_ammo1", "48"},
                              {"m_startWeapon", "1"},
                              {"m_numGrenades", "0"}});
  place(hero, P::kHeroAt, kHalfTurn);
  yard.nodes.push_back(hero);
  // Same start state and sniping flag as the enemy sniper, but with 60 health against the enemies'
  // 3000 each, so he is the one who falls.
  LevelNode partner = StageProp(P::kPartnerNode, "PlayerFenwaldEntity", kPartnerModel,
                                {{"m_playerType", "1"},
                                 {"m_playerControl", "1"},
                                 {"m_startState", "4"},
                                 {"m_startSniping", "1"},
                                 {"m_health", std::to_string(P::kPartnerHealth)},
                                 {"m_sWeap1", std::to_string(DemoStageLayout::kHeroPistol)},
                                 {"m_ammo1", "200"},
                                 {"m_startWeapon", "1"}});
  place(partner, P::kPartnerAt, kHalfTurn);
  yard.nodes.push_back(partner);
  EndYard(yard);
  level.sectors.push_back(yard);
  return level;
}

// The characters' models and the yard's boxes for a sector's package.
void addYardFiles(assetkit::PackageWriter& package, const char* prefix) {
  // Both stages take the first layout's floor, as the second has none of its own. Places in either
  // yard must stay within x -1200 to 1200 and z -1500 to 1200; the sniper at z 900 does.
  AddYardFloorFiles(package, prefix, L::kFloorLo, L::kFloorHi, kFloorModel);
  AddYardSkyFile(package, kSkyModel);
  package.AddFile(DemoCharacterLayout::kHeroModel, CharacterModel(HeroSegmentNames(), CharacterBody::Whole).Build(),
                  {assetkit::Tag("ACTR")});
  package.AddFile(kPartnerModel, CharacterModel(HeroSegmentNames(), CharacterBody::Whole, 0xFF806040).Build(),
                  {assetkit::Tag("ACTR")});
  package.AddFile(DemoCharacterLayout::kVesselModel, CharacterModel(EnemySegmentNames(), CharacterBody::None).Build(),
                  {assetkit::Tag("ACTR")});
  package.AddFile(kGuardModel, CharacterModel(EnemySegmentNames(), CharacterBody::Whole, 0xFF207070).Build(),
                  {assetkit::Tag("ACTR")});
}

assetkit::Bytes box(const float lo[3], const float hi[3], std::uint32_t colour) {
  return assetkit::ShadowBox({lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}, colour).Build();
}

}  // namespace

// Each callback acts on the sector names it knows and leaves a package for any other name
// untouched.
bool AddDemoAIReq(assetkit::PackageWriter& allpaks, std::string* error) {
  auto fill = [](const std::string& sector, assetkit::PackageWriter& package) {
    if (sector == L::kSector) {
      addYardFiles(package, "pickyard");
      package.AddFile(kStandModel, box(L::kStandLo, L::kStandHi, 0xFF605040), {assetkit::Tag("ACTR")});
      package.AddFile(kWallModel, box(L::kWallLo, L::kWallHi, 0xFF505860), {assetkit::Tag("ACTR")});
    }
    // The AI tables go into the global sector of both levels, so each stage brings its own.
    if (sector == "globalsector") AddAITableFiles(package);
  };
  auto fillFight = [](const std::string& sector, assetkit::PackageWriter& package) {
    if (sector == P::kSector) {
      addYardFiles(package, "partneryard");
      package.AddFile(kHeroCoverModel, box(P::kCoverLo, P::kCoverHi, 0xFF505860), {assetkit::Tag("ACTR")});
      package.AddFile(kStepModel, box(P::kStepLo, P::kStepHi, 0xFF605040), {assetkit::Tag("ACTR")});
      package.AddFile(kOfficerModel, CharacterModel(EnemySegmentNames(), CharacterBody::Whole, 0xFF101050).Build(),
                      {assetkit::Tag("ACTR")});
    }
    if (sector == "globalsector") AddAITableFiles(package);
  };
  // If the first stage fails, the second is not tried and the first one's error stands.
  return AddStageLevel(allpaks, L::kLevelFile, L::kWorldName, pickyardLevel(), fill, error) &&
         AddStageLevel(allpaks, P::kLevelFile, P::kWorldName, partnerFightLevel(), fillFight, error);
}

}  // namespace demodata

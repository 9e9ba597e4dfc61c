/*
 * Builds the stand-off stage in two halves: a level description, then the models its nodes name.
 * standoffLevel makes a global sector for the conditions and a yard for what stands in it, and
 * AddDemoStandoff hands that level to AddStageLevel with a callback that fills a sector's package.
 * The halves are joined by strings alone, so sector, model and edge-wall names must agree between
 * them. The options choose who stands on the sniper's line and whether a gunman joins in.
 */
#include "tools/demodata/demo_bossstandoff.h"

#include <algorithm>

#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/level_writer.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demo_setpiece.h"
#include "tools/demodata/demostage.h"

namespace demodata {

namespace {

using assetkit::LevelNode;
using L = DemoStandoffLayout;

// Sets the position alone, so the node keeps its default rotation. Nodes are copied into their
// parent or sector, so this has to run before the push_back.
void place(LevelNode& n, const float at[3]) {
  for (int a = 0; a < 3; ++a) n.position[a] = at[a];
}

// These reach Vadrik and Miravel here and Vadrik in the ward stage through StandoffSegmentNames,
// so a name removed from this list affects three models unless the enemy set holds it too.
const char* const kPoses[] = {"aim_dresko",   "breathe_dresko", "idle01_dresko", "aim_miravel", "breathe_miravel",
                              "idle01_miravel", "step_right",    "step_left",     "borsk_death"};

// The gunman, the timer that paces him and the level's orders to him.
void addGunman(assetkit::LevelSector& global, assetkit::LevelSector& yard) {
  LevelNode timer;
  timer.kind = "refpoint";
  timer.name = L::kGunmanTimer;
  timer.hasClass = true;
  timer.cls = assetkit::LevelClass{"TimerEntity", 1, {}};
  global.nodes.push_back(timer);
  // Call arguments are text, and std::to_string writes six decimals: 1.0f becomes "1.000000".
  auto at = [](float seconds) {
    return assetkit::LevelCall{"FuncCheckTimer", {L::kGunmanTimer, std::to_string(seconds)}};
  };
  // The timer starts with play, so both times below count from there: he is told to fire at 1
  // second and falls at 4, which leaves three seconds of fire.
  global.nodes.push_back(StageConditionNode(
      "standoff_gunman_timer_starts",
      StageCondition({{"FuncOnGameStarted", {}}}, {{"StartTimer", {L::kGunmanTimer, "0", "0"}}})));
  global.nodes.push_back(StageConditionNode(
      "standoff_gunman_fires",
      StageCondition({at(L::kGunmanFiresAt)}, {{"SetTargetEntityAction", {L::kGunmanNode, L::kSniperNode, "1", "4"}}})));
  // The hit of 100 is twice the 50 health he is given below, so one blow is enough; a health above
  // 100 would break that.
  global.nodes.push_back(StageConditionNode(
      "standoff_gunman_felled", StageCondition({at(L::kGunmanFelledAt)}, {{"HitDestructable", {L::kGunmanNode, "100"}}})));
  LevelNode gunman = StageProp(L::kGunmanNode, "LightRussianEntity", L::kGunmanModel,
                               {{"m_startState", "0"},
                                {"m_health", "50"},
                                {"m_sWeap1", "0"},
                                {"m_ammo1", "60"},
                                {"m_startWeapon", "1"}});
  place(gunman, L::kGunmanAt);
  yard.nodes.push_back(gunman);
}

// A line of 1 swaps Vadrik with Miravel, 2 swaps him with Dresko, and 3 keeps the places but cuts
// his health from 3000 to 50; other values give the plain stage. With 2, for instance, Dresko
// stands at x 1091, z 499 and Vadrik behind him at x 1455, z 666.
assetkit::Level standoffLevel(int line, bool gunman) {
  // Who stands first on the sniper's line: Vadrik (and Dresko behind him),
  // or Miravel or Dresko in his place.
  const float* bossAt = line == 1 ? L::kSecondAt : line == 2 ? L::kFirstHeroAt : L::kBossAt;
  // These two choices mirror the one above: whoever gives up a place to Vadrik takes kBossAt, so
  // no two of the three share a spot. A new swap needs a case on both sides.
  const float* secondAt = line == 1 ? L::kBossAt : L::kSecondAt;
  const float* firstHeroAt = line == 2 ? L::kBossAt : L::kFirstHeroAt;
  assetkit::Level level;
  level.ownPackages = 1;
  assetkit::LevelSector global;
  global.name = "globalsector";
  {
    global.nodes.push_back(StageStartSectorNode(L::kSector));
    global.nodes.push_back(StageConditionNode(
        "standoff_starts",
        StageCondition({{"FuncOnGameStarted", {}}}, {{"SetPlayerToFollow", {"1"}}, {"BeginBossSection", {}}})));
  }
  // This copies the sector, so a node added to global after this point would be lost. That is why
  // the gunman's conditions go in through level.sectors[0].
  level.sectors.push_back(global);

  assetkit::LevelSector yard;
  yard.name = L::kSector;
  yard.colour1[0] = yard.colour1[1] = yard.colour1[2] = 96;
  yard.nodes.push_back(StageSolid("yard_floor", "demo_standoff_floor", 0, 0, 0));
  AddEdgeWalls(yard, "bossstandoff");
  // The slab is modelled in world coordinates, so its node sits at the origin. Its top is at y
  // -60, the height of kSniperAt, and the two have to move together.
  yard.nodes.push_back(StageSolid("sniper_pit", "demo_standoff_pit", 0, 0, 0));
  {
    LevelNode point;
    point.kind = "refpoint";
    point.name = L::kSniperPoint;
    place(point, L::kSniperAt);
    yard.nodes.push_back(point);
  }
  // The player: the second hero with the sniper rifle.
  LevelNode sniper = StageProp(L::kSniperNode, "PlayerFenwaldEntity", DemoCharacterLayout::kHeroModel,
                               {{"m_playerType", "1"},
                                {"m_playerControl", "0"},
                                {"m_sWeap1", std::to_string(L::kSniperRifle)},
                                {"m_sWeap2", "22"},
                                {"m_ammo1", "10"},
                                {"m_startWeapon", "1"},
                                {"m_numGrenades", "0"}});
  place(sniper, L::kSniperAt);
  yard.nodes.push_back(sniper);
  LevelNode first = StageProp(L::kFirstHeroNode, "PlayerDreskoEntity", DemoCharacterLayout::kHeroModel,
                              {{"m_playerType", "0"},
                               {"m_playerControl", "1"},
                               {"m_sWeap1", "22"},
                               {"m_sWeap2", "22"},
                               {"m_startWeapon", "1"}});
  place(first, firstHeroAt);
  yard.nodes.push_back(first);
  // Vadrik, and Miravel as his linked node (his first child).
  LevelNode boss = StageProp(L::kBossNode, "VadrikEntity", L::kBossModel,
                             {{"m_health", std::to_string(line == 3 ? L::kFrailBossHealth : L::kBossHealth)},
                              {"m_numHealthBars", "1"},
                              {"m_sWeap1", "22"},
                              {"m_sWeap2", "22"}});
  place(boss, bossAt);
  LevelNode second = StageProp(L::kSecondNode, "MiravelEntity", L::kSecondModel,
                               {{"m_health", "100"}, {"m_numHealthBars", "1"}, {"m_sWeap1", "22"}, {"m_sWeap2", "22"}});
  place(second, secondAt);
  // The link is made by parenthood: Miravel goes in as the boss's first child and not into the
  // yard's own list. The child is copied, so she must be complete and placed by now.
  boss.children.push_back(second);
  yard.nodes.push_back(boss);
  {
    yard.nodes.push_back(HiddenVessel(DemoStageLayout::kVesselNode));
  }
  // The outcome scenes: the timeout's, a hit on Miravel's, a hit on the partner's.
  for (const char* scene : {L::kTimeoutScene, L::kSecondHitScene, L::kPartnerHitScene})
    yard.nodes.push_back(StageProp(scene, "CutsceneEntity", "demo_standoff_rig"));
  // This has to come before the yard is pushed, since the push copies it and could also invalidate
  // a reference to sectors[0].
  if (gunman) addGunman(level.sectors[0], yard);
  yard.nodes.push_back(DemoSun());
  level.sectors.push_back(yard);
  return level;
}

}  // namespace

// The enemy set comes first and keeps its order; a pose it already holds is not added again.
std::vector<std::string> StandoffSegmentNames() {
  std::vector<std::string> names = EnemySegmentNames();
  for (const char* p : kPoses)
    if (std::find(names.begin(), names.end(), p) == names.end()) names.push_back(p);
  return names;
}

bool AddDemoStandoff(assetkit::PackageWriter& allpaks, std::string* error, const Options& options) {
  // Vadrik's voice bank (his lines are streamed; the bank holds none).
  if (!AddEmptySoundBank(allpaks, "general\\vadrikspeech_uk", error)) return false;
  // The choice of files depends on the sector name alone. The options are not consulted, so the
  // gunman's model is packed even when he is left out of the level.
  auto fill = [](const std::string& sector, assetkit::PackageWriter& package) {
    if (sector == L::kSector) {
      // Walls and floor are given the same extent, -500 to 2000 in x and z, so a change to one has
      // to be made to the other.
      AddEdgeWallMeshes(package, "bossstandoff", {-500.0f, -20.0f, -500.0f}, {2000.0f, 0.0f, 2000.0f});
      auto box = [&package](const char* actor, std::array<float, 3> lo, std::array<float, 3> hi, std::uint32_t colour) {
        package.AddFile(actor, assetkit::ShadowBox(lo, hi, colour).Build(), {assetkit::Tag("ACTR")});
      };
      box("demo_standoff_floor", {-500, -20, -500}, {2000, 0, 2000}, 0xFF505048);
      box("demo_standoff_pit", {-150, -80, -150}, {150, -60, 150}, 0xFF403830);
      package.AddFile(DemoCharacterLayout::kHeroModel, CharacterModel(HeroSegmentNames(), CharacterBody::Whole).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(DemoCharacterLayout::kVesselModel, CharacterModel(EnemySegmentNames(), CharacterBody::None).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(L::kBossModel, CharacterModel(StandoffSegmentNames(), CharacterBody::Whole, L::kBossJacket).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(L::kSecondModel,
                      CharacterModel(StandoffSegmentNames(), CharacterBody::Whole, L::kSecondJacket).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile("demo_standoff_rig", DemoCutsceneRig().Build(), {assetkit::Tag("ACTR")});
      package.AddFile(L::kGunmanModel, CharacterModel(EnemySegmentNames(), CharacterBody::Whole, L::kGunmanJacket).Build(),
                      {assetkit::Tag("ACTR")});
    }
    if (sector == "globalsector") AddAITableFiles(package);
  };
  return AddStageLevel(allpaks, L::kLevelFile, L::kWorldName, standoffLevel(options.standoffLine, options.standoffGunman), fill, error);
}

void AppendStandoffFiles(std::vector<NeededFile>& files) {
  files.push_back({"general\\lv4stg2sound", "lv4stg2sound.bmp", "TEXR"});
}

}  // namespace demodata

/*
 * Builds a small level in memory and hands it to AddStageLevel along with a function that fills
 * each sector's package. The script sits in the level's first sector as condition nodes driven by
 * two timers: one counts from the start of the game, the other from the drifter's death. The yard
 * sector holds the hero, the officers, the reserve and the area node of the wave; the annex sector
 * is brought in, dropped and brought in again by the script. Nodes, script calls and package files
 * find each other only by name, so the same constants are used on each side.
 */
#include "tools/demodata/demo_policeyard.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/level_writer.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demo_yard.h"
#include "tools/demodata/demostage.h"

namespace demodata {

namespace {

using assetkit::LevelCall;
using assetkit::LevelNode;
using L = DemoPoliceYardLayout;

// Characters face their local -z; hiding points their local +z. A half turn
// about y turns either round.
constexpr float kHalfTurn[4] = {0.0f, 1.0f, 0.0f, 0.0f};
constexpr float kNoTurn[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// Each model name is used twice: by the nodes policeYardLevel makes and by the files
// AddDemoPoliceYard puts in the packages. Both must keep using the same constant, or a node would
// name a model that its package does not hold.
constexpr const char* kFloorModel = "demo_policeyard_floor";
constexpr const char* kSkyModel = "demo_policeyard_sky";
constexpr const char* kEnemyModel = "demo_policeyard_enemy";
constexpr const char* kPoliceModel = "demo_policeyard_police";
constexpr const char* kFarWallModel = "demo_policeyard_farwall";
// The annex's people have models of their own: its package comes and goes.
constexpr const char* kAnnexEnemyModel = "demo_policeyard_annex_enemy";
constexpr const char* kAnnexPoliceModel = "demo_policeyard_annex_police";

// Reads exactly three floats from at and four from rotation; both arrive as bare pointers, so a
// shorter array would be read past its end without a warning.
void place(LevelNode& n, const float at[3], const float rotation[4]) {
  for (int a = 0; a < 3; ++a) n.position[a] = at[a];
  for (int a = 0; a < 4; ++a) n.rotation[a] = rotation[a];
}

// A node with no class. It serves as it is to group the children of the area, and as the base that
// timerNode, standingPoint and the drifter's cover give a class to.
LevelNode refpoint(const std::string& name) {
  LevelNode n;
  n.kind = "refpoint";
  n.name = name;
  return n;
}

// The node only declares the timer. The script starts it with a StartTimer call and reads it with
// FuncCheckTimer, both by this name.
LevelNode timerNode(const std::string& name) {
  LevelNode timer = refpoint(name);
  timer.hasClass = true;
  timer.cls = assetkit::LevelClass{"TimerEntity", 1, {}};
  return timer;
}

// A standing point in the open (type 2) of the wave, for `whoFor` (1 the
// police, 2 the enemies), facing the hero's side.
LevelNode standingPoint(const std::string& name, int whoFor, const float at[3]) {
  LevelNode n = refpoint(name);
  n.hasClass = true;
  n.cls = assetkit::LevelClass{
      "ActionPointEntity", 1, {{"m_whoFor", std::to_string(whoFor)}, {"m_type", "2"}, {"m_actionPointWave", "0"}}};
  // Points face their local +z, so the half turn makes this one face -z.
  place(n, at, kHalfTurn);
  return n;
}

// The default of no turn leaves a person facing -z, towards the hero's side; those who should face
// +z pass kHalfTurn.
LevelNode person(const std::string& name, const char* className, const char* model, const float at[3],
                 std::vector<std::pair<std::string, std::string>> values, const float rotation[4] = kNoTurn) {
  LevelNode n = StageProp(name, className, model, std::move(values));
  place(n, at, rotation);
  return n;
}

// Script arguments are strings, and std::to_string writes a float with six decimals: 1.5 seconds
// becomes "1.500000". In functions with a parameter called at, that parameter hides this one.
LevelCall at(const char* timer, float seconds) { return LevelCall{"FuncCheckTimer", {timer, std::to_string(seconds)}}; }

// SetSectorsActive: clear the others first or not, then one sector.
LevelCall sectorsActive(const char* clear, const char* sector) {
  // The call is given eleven arguments: the clear flag, one sector name and nine places filled
  // with "0". sectorsActive("1", "x") gives "1", "x" and then nine times "0".
  std::vector<std::string> args{clear, sector};
  for (int i = 0; i < 9; ++i) args.push_back("0");
  return LevelCall{"SetSectorsActive", args};
}

assetkit::Level policeYardLevel() {
  assetkit::Level level = YardLevel(L::kSector);
  // This is a reference into level.sectors, so the script nodes are all added before the yard and
  // annex are pushed back below. Growing the list may move its elements and leave the reference
  // dangling.
  assetkit::LevelSector& global = level.sectors.front();
  global.nodes.push_back(timerNode(L::kTimer));
  global.nodes.push_back(timerNode(L::kAnnexTimer));
  {
    // The negated check holds while no checkpoint is active. The call then adds the annex with
    // clear "0", so the yard stays in beside it.
    LevelCall notCheckpoint{"FuncIsCheckpointActive", {}};
    notCheckpoint.negate = 1;
    global.nodes.push_back(
        StageConditionNode("policeyard_annex_in", StageCondition({notCheckpoint}, {sectorsActive("0", L::kAnnexSector)})));
  }
  // The wave, the waking of the reserve and the drifter's fall are all timed from this start, so
  // their times can be compared directly.
  global.nodes.push_back(StageConditionNode(
      "policeyard_start", StageCondition({{"FuncOnGameStarted", {}}}, {{"StartTimer", {L::kTimer, "0", "0"}}})));
  global.nodes.push_back(StageConditionNode(
      "policeyard_wave",
      StageCondition({at(L::kTimer, L::kWaveAt)},
                     {{"ActivateActionPointModeAction", {L::kAreaNode, "1", "0", "0", "0", "0", "0"}}})));
  // The reserve woken just before the wave.
  global.nodes.push_back(StageConditionNode(
      "policeyard_reserve", StageCondition({at(L::kTimer, L::kReserveWakesAt)}, {{"EnableNode", {L::kReserve, "1"}}})));
  // The level's hit that fells the drifter on his walk.
  global.nodes.push_back(StageConditionNode(
      "policeyard_drifter_falls",
      StageCondition({at(L::kTimer, L::kDrifterFallsAt)}, {{"HitDestructable", {L::kDrifter, "1000"}}})));
  // The drifter fallen: a moment later his sector goes, and comes back a
  // second after that.
  global.nodes.push_back(StageConditionNode(
      "policeyard_drifter_dead",
      StageCondition({{"FuncIsCharacterDead", {L::kDrifter}}}, {{"StartTimer", {L::kAnnexTimer, "0", "0"}}})));
  // Nothing names the annex here: clearing first and then naming only the yard is what drops it.
  // The next condition adds it again without clearing. Both count from the drifter's death, so
  // kAnnexBackAfter has to stay the larger of the two.
  global.nodes.push_back(StageConditionNode(
      "policeyard_annex_out", StageCondition({at(L::kAnnexTimer, L::kAnnexOutAfter)}, {sectorsActive("1", L::kSector)})));
  global.nodes.push_back(StageConditionNode(
      "policeyard_annex_back", StageCondition({at(L::kAnnexTimer, L::kAnnexBackAfter)}, {sectorsActive("0", L::kAnnexSector)})));

  assetkit::LevelSector yard = YardSector(L::kSector, "policeyard", kFloorModel, kSkyModel);
  // The area node: the sector is the action area.
  LevelNode area;
  area.kind = "trigger_box";
  area.name = L::kAreaNode;
  area.hasClass = true;
  area.cls = assetkit::LevelClass{"ActionModeTriggerBox", 1, {}};
  area.record = assetkit::TriggerBoxRecord(L::kAreaLo, L::kAreaHi);
  {
    // push_back stores a copy, so each group is filled before it goes into the area, and the area
    // before it goes into the yard. A child added to points after that would not reach the level.
    LevelNode points = refpoint("wave00actionpoints");
    points.children.push_back(standingPoint("gunman_point", 2, L::kGunmanPointAt));
    points.children.push_back(standingPoint("lookout_point", 2, L::kLookoutPointAt));
    points.children.push_back(standingPoint(L::kPolicePoint, 1, L::kPolicePointAt));
    area.children.push_back(points);
    LevelNode characters = refpoint("wave00characters");
    LevelNode gunman = person(L::kGunman, "LightRussianEntity", kEnemyModel, L::kGunmanAt,
                              {{"m_health", std::to_string(L::kEnemyHealth)},
                               {"m_partOfActionMode", "1"},
                               {"m_startState", "3"},
                               {"m_wave", "0"}});
    // He starts switched off and unseen. No condition wakes him by name, as one does the reserve;
    // he belongs to wave 0 of the area, like the points above.
    gunman.enabled = 0;
    gunman.visible = 0;
    characters.children.push_back(gunman);
    // About from the start: he joins the wave when it starts.
    characters.children.push_back(person(L::kLookout, "LightRussianEntity", kEnemyModel, L::kLookoutPoints[0],
                                         {{"m_health", std::to_string(L::kEnemyHealth)},
                                          {"m_partOfActionMode", "1"},
                                          {"m_availableOutsideActionMode", "1"},
                                          {"m_startState", "2"},
                                          {"m_wave", "0"},
                                          {"m_assignedPath", L::kLookoutPath}}));
    area.children.push_back(characters);
  }
  yard.nodes.push_back(area);
  {
    LevelNode round = straightPath(L::kLookoutPath, "PatrolPathEntity", L::kLookoutPoints, 2);
    // This assignment replaces the whole list of values, so whatever straightPath may have set
    // there is gone. A further value for the path belongs inside these braces.
    round.cls.values = {{"m_pathUrgency", "0"}};
    yard.nodes.push_back(round);
    LevelNode beat = straightPath(L::kBeatPath, "EnemyPathEntity", L::kBeatPoints, 2);
    beat.cls.values = {{"m_pathUrgency", "0"}};
    yard.nodes.push_back(beat);
  }
  // He starts on the first point of the path he is assigned, as the lookout does, so moving
  // kBeatPoints moves his start too.
  yard.nodes.push_back(person(L::kWalkingOfficer, "PoliceOfficerEntity", kPoliceModel, L::kBeatPoints[0],
                              {{"m_health", std::to_string(L::kWalkingOfficerHealth)},
                               {"m_partOfActionMode", "1"},
                               {"m_availableOutsideActionMode", "1"},
                               {"m_startState", "2"},
                               {"m_assignedPath", L::kBeatPath}},
                              kHalfTurn));
  yard.nodes.push_back(person(L::kStandingOfficer, "PoliceOfficerEntity", kPoliceModel, L::kStandingOfficerAt,
                              {{"m_health", "500"},
                               {"m_partOfActionMode", "1"},
                               {"m_availableOutsideActionMode", "1"},
                               {"m_startState", "1"},
                               {"m_actionPointGroup", "1"}}));
  // Of the wave's fight, but in none of its groups: he waits until the level
  // wakes him, and the fight's start puts him in his own start state.
  yard.nodes.push_back(person(L::kReserve, "LightRussianEntity", kEnemyModel, L::kReserveAt,
                              {{"m_health", std::to_string(L::kEnemyHealth)},
                               {"m_partOfActionMode", "1"},
                               {"m_startState", "0"}}));
  // The node stays at the origin because the box built for this model already has kFarWallLo and
  // kFarWallHi as its corners. To move the wall, change those.
  yard.nodes.push_back(StageSolid("far_wall", kFarWallModel, 0, 0, 0));
  // The start weapon 2 goes with m_sWeap2, so he begins with the shotgun and not the pistol of the
  // first slot.
  LevelNode hero = StageProp(L::kHeroNode, "PlayerDreskoEntity", DemoCharacterLayout::kHeroModel,
                             {{"m_playerType", "0"},
                              {"m_playerControl", "0"},
                              {"m_health", std::to_string(L::kHeroHealth)},
                              {"m_sWeap1", std::to_string(DemoStageLayout::kHeroPistol)},
                              {"m_sWeap2", std::to_string(L::kHeroShotgun)},
                              {"m_ammo1", "24"},
                              {"m_ammo2", "24"},
                              {"m_startWeapon", "2"},
                              {"m_numGrenades", "0"}});
  place(hero, L::kHeroAt, kHalfTurn);
  yard.nodes.push_back(hero);
  // EndYard has to come before the push_back, which copies the yard: changes made to it afterwards
  // would be lost.
  EndYard(yard);
  level.sectors.push_back(yard);

  // Set up by hand and not through YardSector. The function that fills the packages gives it two
  // character models but no floor or sky, so it relies on the yard being in at the same time.
  assetkit::LevelSector annex;
  annex.name = L::kAnnexSector;
  annex.colour1[0] = annex.colour1[1] = annex.colour1[2] = 96;
  {
    // The 3 is the number of points and is written by hand, so it has to change together with
    // kDrifterPoints.
    LevelNode path = straightPath(L::kDrifterPath, "FreeRoamingPathEntity", L::kDrifterPoints, 3);
    path.cls.values = {{"m_pathUrgency", "1"}};
    annex.nodes.push_back(path);
  }
  // His start is a cover point that faces away from the hero (no cover from
  // him): he leaves it at once to roam, and looks for a path to walk.
  {
    LevelNode cover = refpoint(L::kDrifterCover);
    cover.hasClass = true;
    cover.cls = assetkit::LevelClass{"CoverPointEntity", 1, {{"m_whoFor", "2"}, {"m_type", "2"}}};
    // The cover and the drifter share kDrifterAt and both face +z, though their turns differ: a
    // point faces its local +z and needs no turn, a character faces his local -z and needs the
    // half turn.
    place(cover, L::kDrifterAt, kNoTurn);
    annex.nodes.push_back(cover);
  }
  annex.nodes.push_back(person(L::kDrifter, "LightRussianEntity", kAnnexEnemyModel, L::kDrifterAt,
                               {{"m_health", std::to_string(L::kEnemyHealth)},
                                {"m_startState", "12"},
                                {"m_startDirectlyInActionPoint", L::kDrifterCover}},
                               kHalfTurn));
  {
    LevelNode path = straightPath(L::kStragglerPath, "ExitActionModePathEntity", L::kStragglerPoints, 2);
    path.cls.values = {{"m_pathUrgency", "0"}};
    annex.nodes.push_back(path);
  }
  // Like the other two people of the annex, he has no m_partOfActionMode, which sets them apart
  // from the yard's enemies and officers.
  annex.nodes.push_back(person(L::kStraggler, "LightRussianEntity", kAnnexEnemyModel, L::kStragglerPoints[0],
                               {{"m_health", std::to_string(L::kEnemyHealth)},
                                {"m_startState", "2"},
                                {"m_assignedPath", L::kStragglerPath}},
                               kHalfTurn));
  annex.nodes.push_back(person(L::kAnnexOfficer, "PoliceOfficerEntity", kAnnexPoliceModel, L::kAnnexOfficerAt,
                               {{"m_health", "500"}, {"m_startState", "13"}}));
  level.sectors.push_back(annex);
  return level;
}

}  // namespace

bool AddDemoPoliceYard(assetkit::PackageWriter& allpaks, std::string* error) {
  // Picks the files by the sector's name. A name that matches none of the tests gets no files from
  // here.
  auto fill = [](const std::string& sector, assetkit::PackageWriter& package) {
    if (sector == L::kSector) {
      AddYardFloorFiles(package, "policeyard", L::kFloorLo, L::kFloorHi, kFloorModel);
      package.AddFile(kFarWallModel,
                      assetkit::ShadowBox({L::kFarWallLo[0], L::kFarWallLo[1], L::kFarWallLo[2]},
                                          {L::kFarWallHi[0], L::kFarWallHi[1], L::kFarWallHi[2]}, 0xFF605040)
                          .Build(),
                      {assetkit::Tag("ACTR")});
      AddYardSkyFile(package, kSkyModel);
      AddYardCharacterFiles(package);
    }
    const bool annex = sector == L::kAnnexSector;
    // Both sectors get the same two bodies in the same colours, and only the file names differ, so
    // each package holds its own copies and the yard's people do not depend on the annex's
    // package.
    if (sector == L::kSector || annex) {
      package.AddFile(annex ? kAnnexEnemyModel : kEnemyModel,
                      CharacterModel(EnemySegmentNames(), CharacterBody::Whole, L::kEnemyColour).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(annex ? kAnnexPoliceModel : kPoliceModel,
                      CharacterModel(EnemySegmentNames(), CharacterBody::Whole, L::kPoliceColour).Build(),
                      {assetkit::Tag("ACTR")});
    }
    if (sector == "globalsector") AddAITableFiles(package);
  };
  // The result and any error text are those of AddStageLevel, passed on unchanged.
  return AddStageLevel(allpaks, L::kLevelFile, L::kWorldName, policeYardLevel(), fill, error);
}

}  // namespace demodata

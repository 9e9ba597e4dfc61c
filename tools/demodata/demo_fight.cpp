#include "tools/demodata/demo_fight.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tools/assetkit/actr_shapes.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demostage.h"

namespace demodata {

namespace {

using assetkit::LevelNode;
using L = DemoFightLayout;

// Node rotations: hiding points face their local +z, characters their local
// -z; a half turn about y faces a point towards -z.
constexpr float kPointFacingPlusZ[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr float kPointFacingMinusZ[4] = {0.0f, 1.0f, 0.0f, 0.0f};
constexpr const float* kCharacterFacingMinusZ = kPointFacingPlusZ;

void place(LevelNode& n, const float at[3], const float rotation[4] = nullptr) {
  for (int a = 0; a < 3; ++a) n.position[a] = at[a];
  if (rotation != nullptr)
    for (int a = 0; a < 4; ++a) n.rotation[a] = rotation[a];
}

// A hiding point: who it is for (0 the hero, 2 enemies, 3 the partner), low
// cover (type 0), leaning over the top allowed.
LevelNode hidingPoint(const std::string& name, const char* className, int whoFor, const float at[3],
                      const float rotation[4]) {
  LevelNode n;
  n.kind = "refpoint";
  n.name = name;
  n.hasClass = true;
  n.cls = assetkit::LevelClass{className, 1, {{"m_whoFor", std::to_string(whoFor)}, {"m_type", "0"}, {"m_leanUp", "1"}}};
  if (std::string(className) == "ActionPointEntity") n.cls.values.push_back({"m_actionPointWave", "0"});
  place(n, at, rotation);
  return n;
}

}  // namespace

// A path of straight segments through the points (world places).
LevelNode straightPath(const std::string& name, const char* className, const float (*points)[3], int count) {
  using assetkit::ParseLevelToken;
  LevelNode n;
  n.kind = "spline";
  n.name = name;
  n.hasClass = true;
  n.cls = assetkit::LevelClass{className, 1, {}};
  float length = 0.0f;
  std::vector<float> lengths;
  for (int i = 0; i + 1 < count; ++i) {
    const float dx = points[i + 1][0] - points[i][0], dy = points[i + 1][1] - points[i][1],
                dz = points[i + 1][2] - points[i][2];
    lengths.push_back(std::sqrt(dx * dx + dy * dy + dz * dz));
    length += lengths.back();
  }
  auto f = [](float v) { return ParseLevelToken('f', std::to_string(v)); };
  auto i32 = [](int v) { return ParseLevelToken('i', std::to_string(v)); };
  n.record = {f(length), ParseLevelToken('s', "<noentclass>"), ParseLevelToken('s', "<noentclass>"), i32(count)};
  for (int i = 0; i < count; ++i)
    for (int a = 0; a < 3; ++a) n.record.push_back(f(points[i][a]));
  // Each segment: type 0 (straight), its two points, the way along it, its length.
  n.record.push_back(i32(count - 1));
  for (int i = 0; i + 1 < count; ++i) {
    for (int v : {0, i, i + 1}) n.record.push_back(i32(v));
    for (int a = 0; a < 3; ++a) n.record.push_back(f(points[i + 1][a] - points[i][a]));
    n.record.push_back(f(lengths[size_t(i)]));
  }
  return n;
}

namespace {

LevelNode group(const std::string& name) {
  LevelNode n;
  n.kind = "refpoint";
  n.name = name;
  return n;
}

struct ArenaBox {
  const char* actor;
  std::array<float, 3> lo, hi;
  std::uint32_t colour;
};
const ArenaBox kArenaBoxes[] = {
    {"demo_arena_floor",
     {L::kArenaLo[0], L::kArenaLo[1], L::kArenaLo[2]},
     {L::kArenaHi[0], L::kArenaHi[1], L::kArenaHi[2]},
     0xFF485048},
    {"demo_arena_platform",
     {L::kPlatformLo[0], L::kPlatformLo[1], L::kPlatformLo[2]},
     {L::kPlatformHi[0], L::kPlatformHi[1], L::kPlatformHi[2]},
     0xFF586058},
    // Low enough to crouch behind and shoot over; the enemies' lower still,
    // so that a crouching enemy's head and shoulders show over it.
    {"demo_arena_crate", {-80, 0, -50}, {80, 90, 50}, 0xFF705030},
    {"demo_arena_low_crate", {-80, 0, -50}, {80, 70, 50}, 0xFF705030},
};

// A character of the wave: hidden and disabled until its wave shows it, part
// of the action mode, going into Action (state 3) when it appears; a few hits
// bring it down.
LevelNode enemy(int i) {
  LevelNode n = StageProp(L::kEnemies[i], L::kEnemyClasses[i], L::kEnemyModels[i],
                          {{"m_partOfActionMode", "1"}, {"m_startState", "3"}, {"m_health", std::to_string(L::kEnemyHealth)}});
  place(n, L::kEnemyAt[i], kCharacterFacingMinusZ);
  n.enabled = 0;
  n.visible = 0;
  return n;
}

}  // namespace

const std::vector<std::string>& DemoRoleNames() {
  static const std::vector<std::string> names = {
      "police",   "swat",       "fenwald",    "dresko",     "ldemon", "mdemon",  "hdemon",
      "lrussian", "mrussian",   "hrussian",   "lcolumbian", "mcolumbian", "hcolumbian", "grell",
      "solenka",  "vadrik",     "kasembo",    "ruvano",     "miravel", "cutscenechar"};
  return names;
}

assetkit::Bytes CellTableFile(const std::vector<std::vector<std::string>>& rows) {
  std::size_t columns = 0;
  for (const auto& r : rows) columns = std::max(columns, r.size());
  assetkit::Bytes out;
  auto word = [&out](std::uint32_t v) {
    for (int b = 0; b < 4; ++b) out.push_back(std::uint8_t(v >> (8 * b)));
  };
  word(0);
  word(0);
  word(std::uint32_t(rows.size()));
  word(std::uint32_t(columns));
  for (const auto& r : rows)
    for (std::size_t c = 0; c < columns; ++c) {
      if (c < r.size())
        for (unsigned char ch : r[c]) out.push_back(ch), out.push_back(0);
      out.push_back(0), out.push_back(0);
    }
  return out;
}

std::vector<std::vector<std::string>> DemoAttributeRows() {
  static const char* const kRowNames[L::kAttributeRows] = {
      "Police",        "Fenwald",           "Dresko",      "lDemon",    "mDemon",    "hDemon",    "lRussian",
      "mRussian",      "hRussian",          "lColumbian",  "mColumbian", "hColumbian", "CrouchingType",
      "StandAndShootType", "EvadingOnly",   "dCrackShot",  "rCrackShot", "cCrackShot", "None", "Spare1", "Spare2"};
  // Evade (step away), aim speed and roll, aim and duck, dodge, crouched
  // pop-out, and three spare columns.
  std::vector<std::vector<std::string>> rows = {
      {"AI attributes"},
      {"", "StepAway", "AimSpeed", "Aim", "Dodge", "PopCrouched", "Spare1", "Spare2", "Spare3"}};
  for (int r = 0; r < L::kAttributeRows; ++r) {
    const bool crackShot = r >= 15 && r <= 17;
    rows.push_back({kRowNames[r], "0.3", crackShot ? "1.0" : "0.5", crackShot ? "1.0" : "0.85", "0.3", "0.5", "1", "1",
                    "1"});
  }
  return rows;
}

std::vector<std::vector<std::string>> DemoRoleRows(const std::string& role) {
  // Row 0: the base shoot, hide and pop-out times (columns 11-13); then the
  // situations, whose columns 1 and 3 add to cover and open points and 4
  // and 5 to shooting and ducking.
  std::vector<std::vector<std::string>> rows = {{"Role " + role}};
  std::vector<std::string> names = {""};
  for (int c = 1; c <= L::kRoleValues; ++c) names.push_back("C" + std::to_string(c));
  rows.push_back(names);
  auto row = [](const char* label, std::vector<std::string> values) {
    values.insert(values.begin(), label);
    values.resize(L::kRoleValues + 1, "0");
    return values;
  };
  rows.push_back(row("Constants", {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "2", "2", "1.5"}));
  // Columns 1..5 of a situation: cover points, (unused), open points, Shoot, Duck.
  rows.push_back(row("Hit", {"0", "0", "0", "10", "20"}));
  rows.push_back(row("TargetHides", {"0", "0", "0", "40", "0"}));
  rows.push_back(row("TargetIdle", {"0", "0", "0", "30", "0"}));
  rows.push_back(row("TargetMoves", {"0", "0", "0", "20", "0"}));
  rows.push_back(row("TargetReloads", {"0", "0", "0", "50", "0"}));
  for (int r = 6; r <= 12; ++r) rows.push_back(row("Unused", {}));
  rows.push_back(row("HealthLow", {"20", "0", "0", "0", "30"}));
  rows.push_back(row("HealthHigh", {"0", "0", "0", "20", "0"}));
  rows.push_back(row("ShootTimeOut", {"0", "0", "0", "0", "60"}));
  rows.push_back(row("HideTimeOut", {"0", "0", "0", "60", "0"}));
  rows.push_back(row("Unused", {}));
  rows.push_back(row("NoTarget", {"10", "0", "0", "0", "0"}));
  // A clip still (nearly) full sends the character out to use it.
  rows.push_back(row("ClipFull", {"0", "0", "0", "40", "0"}));
  return rows;
}

void AddDemoFight(assetkit::Level& level, int crowd, bool exitPath) {
  // The partner and the bystander stand in the yard.
  for (assetkit::LevelSector& sector : level.sectors) {
    if (sector.name != "main") continue;
    // Walking the relative path (AI state 13) from the start.
    LevelNode partner =
        StageProp(L::kPartnerNode, "PlayerFenwaldEntity", L::kPartnerModel,
                  {{"m_sWeap1", "0"}, {"m_ammo1", "60"}, {"m_startWeapon", "1"}, {"m_startState", "13"},
                   {"m_assignedPath", L::kPartnerPath}});
    place(partner, L::kPartnerAt, DemoStageLayout::kHeroRotation);  // facing +z with the hero
    sector.nodes.push_back(partner);
    sector.nodes.push_back(straightPath(L::kPartnerPath, "RelativePath", L::kPartnerPathPoints, 3));
    LevelNode bystander = StageProp(L::kBystanderNode, "PoliceOfficerEntity", L::kBystanderModel);
    place(bystander, L::kBystanderAt);
    sector.nodes.push_back(bystander);
  }

  assetkit::LevelSector fight;
  fight.name = L::kSector;
  fight.colour1[0] = fight.colour1[1] = fight.colour1[2] = 96;
  // The area node first: the sector is the action area.
  LevelNode area;
  area.kind = "trigger_box";
  area.name = L::kAreaNode;
  area.hasClass = true;
  area.cls = assetkit::LevelClass{"ActionModeTriggerBox", 1, {}};
  area.record = assetkit::TriggerBoxRecord(L::kAreaLo, L::kAreaHi);
  place(area, L::kAreaAt);
  LevelNode points = group(L::kWavePoints);
  for (int i = 0; i < 2; ++i) {
    const float* e = L::kEnemyCoverAt[i];
    const float enemyPoint[3] = {e[0], e[1], e[2] + 80.0f};
    points.children.push_back(
        hidingPoint("ap_enemy_" + std::to_string(i), "ActionPointEntity", 2, enemyPoint, kPointFacingMinusZ));
    const float* h = L::kHeroCoverAt[i];
    const float heroPoint[3] = {h[0], 0.0f, h[2] - 80.0f};
    points.children.push_back(hidingPoint("ap_hero_" + std::to_string(i), "ActionPointEntity", 0, heroPoint, kPointFacingPlusZ));
  }
  points.children.push_back(hidingPoint("ap_partner", "ActionPointEntity", 3, L::kPartnerPointAt, kPointFacingPlusZ));
  area.children.push_back(points);
  LevelNode characters = group(L::kWaveCharacters);
  for (int i = 0; i < 2; ++i) characters.children.push_back(enemy(i));
  area.children.push_back(characters);
  fight.nodes.push_back(area);

  fight.nodes.push_back(StageSolid("arena_floor", "demo_arena_floor", 0, 0, 0));
  fight.nodes.push_back(StageSolid("arena_platform", "demo_arena_platform", 0, 0, 0));
  for (int i = 0; i < 2; ++i) {
    const float* e = L::kEnemyCoverAt[i];
    fight.nodes.push_back(StageSolid("arena_enemy_crate_" + std::to_string(i), "demo_arena_low_crate", e[0], e[1], e[2]));
    const float* h = L::kHeroCoverAt[i];
    fight.nodes.push_back(StageSolid("arena_hero_crate_" + std::to_string(i), "demo_arena_crate", h[0], h[1], h[2]));
  }
  const float* spare = L::kSpareCoverAt;
  fight.nodes.push_back(StageSolid("arena_spare_crate", "demo_arena_crate", spare[0], spare[1], spare[2] + 80.0f));
  fight.nodes.push_back(hidingPoint("cover_spare", "CoverPointEntity", 0, spare, kPointFacingPlusZ));
  for (int i = 0; i < crowd; ++i) {
    LevelNode n = StageProp("crowd_" + std::to_string(i), L::kEnemyClasses[i % 2], L::kEnemyModels[i % 2],
                            {{"m_startState", "1"}, {"m_health", std::to_string(L::kEnemyHealth)}});
    const float at[3] = {2100.0f + float(i % 8) * 100.0f, 0.0f, 100.0f + float(i / 8) * 120.0f};
    place(n, at, kCharacterFacingMinusZ);
    fight.nodes.push_back(n);
  }
  if (exitPath) fight.nodes.push_back(straightPath(L::kPartnerExitPath, "ExitActionModePathEntity", L::kPartnerExitPoints, 2));
  level.sectors.push_back(fight);

  // The script: the partner follows the hero once play runs; the hero's
  // entry into the area starts the wave (the hero keeps his free control);
  // the wave's end ends the stage.
  for (assetkit::LevelSector& sector : level.sectors) {
    if (sector.name != "globalsector") continue;
    sector.nodes.push_back(
        StageConditionNode("partner_follows", StageCondition({{"FuncOnGameStarted", {}}}, {{"SetBuddyToFollow", {"1"}}})));
    sector.nodes.push_back(StageConditionNode(
        "fight_starts",
        StageCondition({{"FuncOnTriggerBoxEnter", {DemoStageLayout::kHeroNode, L::kAreaNode}}},
                       {{"ActivateActionPointModeAction", {L::kAreaNode, "1", "0", "0", exitPath ? "1" : "0", "0", "0"}}})));
    sector.nodes.push_back(StageConditionNode(
        "fight_won", StageCondition({{"FuncOnGameStarted", {}}, {"FuncOnEnemyGroupDead", {L::kWaveCharacters}}},
                                    {{"EndOfStage", {"0"}}})));
  }
}

void AddFightSectorFiles(assetkit::PackageWriter& package) {
  for (const ArenaBox& b : kArenaBoxes)
    package.AddFile(b.actor, assetkit::ShadowBox(b.lo, b.hi, b.colour).Build(), {assetkit::Tag("ACTR")});
  // The enemies take their animations from the vessel's set, by the names
  // their models carry: the hero's skeleton with the enemy set.
  for (int w = 0; w < 3; ++w)
    package.AddFile(L::kEnemyModels[w], CharacterModel(EnemySegmentNames(), CharacterBody::Whole, L::kEnemyJackets[w]).Build(),
                    {assetkit::Tag("ACTR")});
}

void AddYardPeopleFiles(assetkit::PackageWriter& package) {
  package.AddFile(L::kPartnerModel, CharacterModel(HeroSegmentNames(), CharacterBody::Whole, L::kPartnerJacket).Build(),
                  {assetkit::Tag("ACTR")});
  // A bystander shares the enemy set and walks with the heroes' animations
  // looked up on its own model: it carries both.
  std::vector<std::string> both = EnemySegmentNames();
  for (const std::string& name : HeroSegmentNames())
    if (std::find(both.begin(), both.end(), name) == both.end()) both.push_back(name);
  package.AddFile(L::kBystanderModel, CharacterModel(both, CharacterBody::Whole, L::kBystanderJacket).Build(),
                  {assetkit::Tag("ACTR")});
}

void AddAITableFiles(assetkit::PackageWriter& package) {
  package.AddFile(L::kAttributeFile, CellTableFile(DemoAttributeRows()));
  for (const std::string& role : DemoRoleNames()) package.AddFile("b_" + role + "0", CellTableFile(DemoRoleRows(role)));
}

}  // namespace demodata

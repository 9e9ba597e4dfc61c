/*
 * Builds the target range in two halves: a level of nodes, and the packages holding the models and
 * meshes those nodes name. DemoRangeLevel puts together a global sector, whose condition activates
 * the range's sector, and the range itself with its spline, targets, hero and cover. AddDemoRange
 * calls it, writes the level as text, then adds one package for each sector to the same writer.
 * The halves are joined by name, so renaming a model or mesh on one side alone breaks the link.
 * The medal list and the string table stand apart from this path.
 */
#include "tools/demodata/demo_range.h"

#include <cmath>

#include "game/world/sectorpackage.h"
#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/cmes_writer.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demostage.h"

namespace demodata {

using assetkit::LevelNode;
using assetkit::ParseLevelToken;

namespace {

// Point k of lane r has index r * 7 + k, so the spline holds 35 points, numbered lane by lane.
constexpr int kLanes = 5, kLanePoints = 7;

// Lanes run along x from -450 to 450 and lie one behind the other in z, from 900 for lane 0 to
// 1900 for lane 4.
float pointX(int k) { return DemoRangeLayout::kLaneX0 + DemoRangeLayout::kPointStep * float(k); }
float pointZ(int r) { return DemoRangeLayout::kLaneZ0 + DemoRangeLayout::kLaneStep * float(r); }

// The range's spline: the lanes' points in order, segments 6r+k joining
// point k to k+1 of lane r, then 30+c+5r joining point c+1 of lane r to
// point c+1 of lane r+1.
LevelNode managerSpline() {
  LevelNode n;
  n.kind = "spline";
  n.name = DemoRangeLayout::kManagerNode;
  n.hasClass = true;
  n.cls = assetkit::LevelClass{"TargetManager", 1, {}};
  std::vector<std::array<float, 3>> points;
  for (int r = 0; r < kLanes; ++r)
    for (int k = 0; k < kLanePoints; ++k) points.push_back({pointX(k), 0.0f, pointZ(r)});
  // Segments are known by their place in this list, so the 30 lane segments must all go in before
  // the cross ones.
  std::vector<std::pair<int, int>> segments;
  for (int r = 0; r < kLanes; ++r)
    for (int k = 0; k + 1 < kLanePoints; ++k) segments.push_back({r * kLanePoints + k, r * kLanePoints + k + 1});
  // Only the five inner points of a lane get a cross segment; its two end points have none. For r
  // = 1, c = 2 the segment has index 30 + 2 + 5 = 37 and joins point 10 to point 17.
  for (int r = 0; r + 1 < kLanes; ++r)
    for (int c = 0; c < 5; ++c) segments.push_back({r * kLanePoints + c + 1, (r + 1) * kLanePoints + c + 1});
  auto f = [](float v) { return ParseLevelToken('f', std::to_string(v)); };
  auto i32 = [](int v) { return ParseLevelToken('i', std::to_string(v)); };
  std::vector<float> lengths;
  float total = 0.0f;
  // The total opens the record, so the lengths are worked out before anything is written. All
  // points lie at y = 0, so x and z are enough: 30 segments of 150 and 20 of 250 make 9500.
  for (const auto& [a, b] : segments) {
    const float dx = points[size_t(b)][0] - points[size_t(a)][0], dz = points[size_t(b)][2] - points[size_t(a)][2];
    lengths.push_back(std::sqrt(dx * dx + dz * dz));
    total += lengths.back();
  }
  n.record = {f(total), ParseLevelToken('s', "<noentclass>"), ParseLevelToken('s', "<noentclass>"),
              i32(int(points.size()))};
  for (const auto& p : points)
    for (float v : p) n.record.push_back(f(v));
  n.record.push_back(i32(int(segments.size())));
  // A segment takes seven values: a zero, its two point indices, the step from a to b on each
  // axis, and its length. The order is fixed by position alone, as the record carries no field
  // names.
  for (size_t i = 0; i < segments.size(); ++i) {
    const auto [a, b] = segments[i];
    for (int v : {0, a, b}) n.record.push_back(i32(v));
    for (int axis = 0; axis < 3; ++axis) n.record.push_back(f(points[size_t(b)][size_t(axis)] - points[size_t(a)][size_t(axis)]));
    n.record.push_back(f(lengths[i]));
  }
  return n;
}

// The board as a collision mesh whose faces carry the target's zone codes:
// the face the hero sees is the bull (34), the rest the rim (31). A target
// with a gun is sent out turned, showing its back (+z): the back is the gun
// (38) but for a strip of the body (the rim) at its +x edge.
assetkit::Bytes targetMesh(bool withGun) {
  // Corners are numbered by bits: 1 for high x, 2 for high y, 4 for high z, so corner 5 is (50,
  // -60, 4). Each face lists its corners so that its normal points outwards; keep that winding
  // when changing one.
  static constexpr int kFaces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  const float lo[3] = {-50, -60, -4}, hi[3] = {50, 60, 4};
  assetkit::CmesGeometry g;
  for (int i = 0; i < 8; ++i) g.vertices.push_back({i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]});
  // Where the gun meets the body on the back's lower and upper edges (vertices 8 and 9).
  g.vertices.push_back({30.0f, lo[1], hi[2]});
  g.vertices.push_back({30.0f, hi[1], hi[2]});
  // Splits a quad along its a-c diagonal into two triangles of the same zone, keeping the winding
  // of the corners given.
  auto quad = [&g](int a, int b, int c, int d, std::uint8_t zone) {
    g.triangles.push_back({{std::uint16_t(a), std::uint16_t(b), std::uint16_t(c)}, zone});
    g.triangles.push_back({{std::uint16_t(a), std::uint16_t(c), std::uint16_t(d)}, zone});
  };
  for (int f = 0; f < 6; ++f) {
    const int* face = kFaces[f];
    // The back is cut at x = 30 into two quads: the gun from -50 to 30, the body from 30 to 50.
    // Both run round in the same sense as face 5, which they replace, so a gun board has 14
    // triangles where a plain one has 12.
    if (f == 5 && withGun) {
      quad(4, 8, 9, 6, 38);
      quad(8, 5, 7, 9, 31);
      continue;
    }
    quad(face[0], face[1], face[2], face[3], f == 4 ? 34 : 31);  // face 4 lies at -z, towards the hero
  }
  g.flags = 4;  // convex
  return assetkit::WriteCmesGrid(g, 1, 1, 1);
}

// A pop-up target of a kind (0 plain, 1 civilian, 2 with a gun, 3 accuracy).
LevelNode target(int i, int type = 0) {
  // A target finds its manager by the checksum of the node's name, written as a decimal number. It
  // is taken from the same constant that names the spline, so the two change together.
  const unsigned manager = assetkit::StringCRCNoCase(DemoRangeLayout::kManagerNode);
  const std::string name = type == 0 ? "target_" : type == 1 ? "civilian_" : type == 2 ? "gun_" : "accuracy_";
  const char* model = type == 0   ? "demo_target"
                      : type == 1 ? "demo_civilian_target"
                      : type == 2 ? "demo_gun_target"
                                  : "demo_accuracy_target";
  LevelNode n = StageProp(name + std::to_string(i), "TargetEntity", model,
                          {{"m_collisionPrim", "2"},
                           {"m_rayTestPrim", "1"},
                           {"m_health", "10"},
                           {"m_targetManager", std::to_string(manager)},
                           {"m_type", std::to_string(type)}});
  // The kinds other than the gun share one collision mesh and differ only in their drawn model.
  n.record = assetkit::PropRecord({model}, type == 2 ? "demo_gun_target_mesh" : "demo_target_mesh");
  n.position[1] = DemoRangeLayout::kTargetHeight;
  if (type == 0) {
    // Each waits at the near end of its own lane until it is sent out.
    n.position[0] = pointX(0);
    // With five targets and five lanes each gets a lane to itself; the remainder keeps the lane
    // valid if the number of targets grows, but target 5 would then start in the same place as
    // target 0.
    n.position[2] = pointZ(i % kLanes);
  } else {
    // The others wait behind the hero, out of his sight and line of fire,
    // until a challenge of their kind sends them out.
    n.position[0] = DemoRangeLayout::kOtherKindsX0 + DemoRangeLayout::kPointStep * float(i);
    // Each kind has its own row in z, and i spaces the row out in x: accuracy target 3 stands at x
    // = -300 + 3 * 150 = 150, z = -800.
    n.position[2] = type == 1   ? DemoRangeLayout::kCiviliansZ
                    : type == 2 ? DemoRangeLayout::kGunTargetsZ
                                : DemoRangeLayout::kAccuracyZ;
  }
  return n;
}

}  // namespace

assetkit::Level DemoRangeLevel() {
  using L = DemoRangeLayout;
  assetkit::Level level;
  // AddDemoRange passes this flag on when it forms the package names, so it bears on what the
  // sectors' packages are called.
  level.ownPackages = 1;
  assetkit::LevelSector global;
  global.name = "globalsector";
  {
    // The first list, the events, is empty: the condition waits for none and has a single action,
    // which names the range's sector.
    assetkit::LevelCondition start = StageCondition(
        {}, {{"SetSectorsActive", {"0", L::kSector, "0", "0", "0", "0", "0", "0", "0", "0", "0"}}});
    global.nodes.push_back(StageConditionNode("start_sectors", start));
  }
  level.sectors.push_back(global);

  assetkit::LevelSector range;
  range.name = L::kSector;
  range.colour1[0] = range.colour1[1] = range.colour1[2] = 96;
  // The first string names the node, the second the model, which must be one of the boxes
  // AddDemoRange packs.
  range.nodes.push_back(StageSolid("range_floor", "range_floor", 0, 0, 0));
  AddEdgeWalls(range, "range");
  // The last lane lies at z = 1900, so the wall stands 200 behind the farthest targets and still
  // on the floor, which ends at 2200.
  range.nodes.push_back(StageSolid("range_wall", "range_wall", 0, 0, 2100));
  {
    LevelNode hero = StageProp("dresko", "PlayerDreskoEntity", DemoCharacterLayout::kHeroModel,
                               {{"m_playerType", "0"},
                                {"m_playerControl", "0"},
                                {"m_sWeap1", "0"},
                                {"m_sWeap2", "22"},
                                {"m_ammo1", "60"},
                                {"m_startWeapon", "1"},
                                {"m_numGrenades", "2"}});
    for (int a = 0; a < 3; ++a) hero.position[a] = L::kHeroAt[a];
    // Turned half way round about y: he faces +z, down the range.
    hero.rotation[0] = 0, hero.rotation[1] = 1, hero.rotation[2] = 0, hero.rotation[3] = 0;
    range.nodes.push_back(hero);
  }
  {
    LevelNode cover;
    cover.kind = "refpoint";
    cover.name = "coverpoint";
    cover.hasClass = true;
    cover.cls = assetkit::LevelClass{"CoverPointEntity", 1, {{"m_whoFor", "0"}, {"m_type", "0"}, {"m_leanUp", "1"}}};
    for (int a = 0; a < 3; ++a) cover.position[a] = L::kCoverAt[a];
    range.nodes.push_back(cover);
    // The crate the hero takes cover behind, below his line of fire from his place.
    range.nodes.push_back(StageSolid("range_cover_crate", "range_crate", L::kCoverAt[0], 0.0f, L::kCoverAt[2] + 80.0f));
    // A bare named point without a class: it marks a place and carries no entity. At x = 200 it is
    // clear of the crate, which reaches only to x = 80.
    LevelNode uzi;
    uzi.kind = "refpoint";
    uzi.name = "uzi";
    uzi.position[0] = 200.0f;
    uzi.position[2] = 200.0f;
    range.nodes.push_back(uzi);
  }
  range.nodes.push_back(managerSpline());
  // The numbers start again at 0 for each kind; the prefix that target() picks from the type keeps
  // the twenty node names apart.
  for (int i = 0; i < L::kTargets; ++i) range.nodes.push_back(target(i));
  for (int i = 0; i < L::kTargets; ++i) range.nodes.push_back(target(i, 1));
  for (int i = 0; i < L::kTargets; ++i) range.nodes.push_back(target(i, 3));
  for (int i = 0; i < L::kTargets; ++i) range.nodes.push_back(target(i, 2));
  LevelNode sky = StageProp("range_sky", "SkyBoxEntity", "range_sky");
  range.nodes.push_back(sky);
  range.nodes.push_back(DemoSun("range_sun"));
  // The sector is copied into the level here, so a node added to range after this line would be
  // lost.
  level.sectors.push_back(range);
  return level;
}

// Stops at the first failure, with the reason in error, which must not be null. Whatever was added
// to allpaks before that stays there, so a caller should not use the writer after a false return.
bool AddDemoRange(assetkit::PackageWriter& allpaks, std::string* error) {
  using L = DemoRangeLayout;
  const assetkit::Level level = DemoRangeLevel();
  if (!allpaks.AddFile(L::kLevelFile, assetkit::WriteLevelText(level))) {
    *error = "cannot add the target range's level file";
    return false;
  }
  for (const assetkit::LevelSector& sector : level.sectors) {
    char resource[256], name[300];
    // The resource name is made first and the package name from it; the package is then added to
    // allpaks under that second name.
    FormatSectorResourceName("", L::kWorldName, sector.name.c_str(), level.ownPackages != 0, resource, sizeof resource);
    FormatSectorPackageName(resource, name, sizeof name);
    // The package's number comes from its name, so it is the same on every run. The mask clears
    // the top bit, which keeps it within a signed 32-bit range.
    assetkit::PackageWriter package(assetkit::StringCRC(name) & 0x7FFFFFFFu);
    if (sector.name == L::kSector) {
      // These bounds repeat those of the range_floor box below; change both together, or the edge
      // walls no longer follow the floor.
      AddEdgeWallMeshes(package, "range", {-1200.0f, -20.0f, -600.0f}, {1200.0f, 0.0f, 2200.0f});
      struct Box {
        const char* actor;
        std::array<float, 3> lo, hi;
        std::uint32_t colour;
      };
      // Each box is given about its own origin and the node's position places it. A target board
      // is centred, so at height 200 it spans y from 140 to 260. Its bounds are repeated in
      // targetMesh, and if they differ, shots no longer match what is drawn.
      const Box boxes[] = {
          {"range_floor", {-1200, -20, -600}, {1200, 0, 2200}, DemoStageLayout::kFloorColour},
          {"range_wall", {-1200, 0, 0}, {1200, 500, 40}, DemoStageLayout::kWallColour},
          {"range_sky", {-5000, -5000, -5000}, {5000, 5000, 5000}, DemoStageLayout::kSkyColour},
          {"demo_target", {-50, -60, -4}, {50, 60, 4}, L::kTargetColour},
          {"demo_civilian_target", {-50, -60, -4}, {50, 60, 4}, L::kCivilianColour},
          {"demo_accuracy_target", {-50, -60, -4}, {50, 60, 4}, L::kAccuracyColour},
          {"demo_gun_target", {-50, -60, -4}, {50, 60, 4}, L::kGunColour},
          {"range_crate", {-80, 0, -50}, {80, 90, 50}, 0xFF705030},
      };
      for (const Box& b : boxes)
        package.AddFile(b.actor, assetkit::ShadowBox(b.lo, b.hi, b.colour, 1).Build(), {assetkit::Tag("ACTR")});
      package.AddFile("demo_target_mesh", targetMesh(false), {assetkit::Tag("CMES")});
      package.AddFile("demo_gun_target_mesh", targetMesh(true), {assetkit::Tag("CMES")});
      package.AddFile(DemoCharacterLayout::kHeroModel, CharacterModel(HeroSegmentNames(), CharacterBody::Whole).Build(),
                      {assetkit::Tag("ACTR")});
    }
    // The AI's level tables, which the world reads from its global sector.
    if (sector.name == "globalsector") AddAITableFiles(package);
    // A sector that brings no files of its own still gets a package, holding this one two-byte
    // file.
    if (package.FileCount() == 0) package.AddFile("placeholder.txt", assetkit::Bytes{'-', '\n'});
    if (!allpaks.AddPackage(name, package)) {
      *error = std::string("cannot add package ") + name;
      return false;
    }
  }
  return true;
}

// Adds to the end of the list without looking for duplicates, so a second call on the same list
// enters each medal twice.
void AppendRangeFiles(std::vector<NeededFile>& files) {
  for (const char* medal : {"bronze01.bmp", "silver01.bmp", "gold01.bmp", "platinum01.bmp"})
    files.push_back({"general\\targetrange", medal, "TEXR"});
  // The range's stage sounds: act 7 has none of its own.
}

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<std::pair<std::string, std::string>>& DemoRangeStrings() {
  static const std::vector<std::pair<std::string, std::string>> strings = {
      {"STR_TR_MENU_TITLE", "Target Range"},
      {"STR_TR_MENU_TRANING", "Basic Training"},
      {"STR_TR_MENU_PISTOL1", "Pistol 1"},
      {"STR_TR_MENU_PISTOL2", "Pistol 2"},
      {"STR_TR_MENU_MAGNUM1", "Magnum 1"},
      {"STR_TR_MENU_MAGNUM2", "Magnum 2"},
      {"STR_TR_MENU_SHOTGUN1", "Shotgun 1"},
      {"STR_TR_MENU_SHOTGUN2", "Shotgun 2"},
      {"STR_TR_MENU_MACHINEGUN1", "Machine Gun 1"},
      {"STR_TR_MENU_MACHINEGUN2", "Machine Gun 2"},
      {"STR_TR_MENU_ASSAULTRIFLE1", "Assault Rifle 1"},
      {"STR_TR_MENU_ASSAULTRIFLE2", "Assault Rifle 2"},
      {"STR_TR_MENU_PISTOL3", "Pistol 3"},
      {"STR_TR_MENU_MAGNUM3", "Magnum 3"},
      {"STR_TR_MENU_SNIPERRIFLE", "Sniper Rifle"},
      {"STR_CHA_CHALLENGE", "Challenge:"},
      {"STR_CHA_SHOOT_TARGETS", "Shoot the targets, spare the civilians"},
      {"STR_CHA_PREV_SCORE", "Best so far:"},
      {"STR_CHA_NONE", "None"},
      {"STR_CHA_BRONZE", "Bronze"},
      {"STR_CHA_SILVER", "Silver"},
      {"STR_CHA_GOLD", "Gold"},
      {"STR_CHA_PLATINUM", "Platinum"},
      {"STR_CHA_FINISHED", "Challenge finished:"},
      {"STR_CHA_FAILED", "Challenge failed"},
      {"STR_CHA_PERCENT", "percent of the targets hit"},
      {"STR_CHA_TARGETS", "Targets"},
      {"STR_GAMESTATS_NEW_CHEAT", "New cheat unlocked"},
      {"STR_PAUSEMENU_QUIT_TARGETRANGE", "Leave the range"},
      {"STR_BT_10_POINTS", "A hit in the middle scores 10 points"},
      {"STR_BT_COVER_SYMBOL", "Take cover where the symbol shows"},
      {"STR_BT001", "Welcome to the range. Shoot the targets as they come up.*Aim for the middle."},
      {"STR_BT002", "Keep shooting: the targets stay until they are down."},
      {"STR_BT005", "Now take cover behind the wall."},
      {"STR_BT006", "Good. Pop out and shoot from cover."},
      {"STR_BT007", "Again, from cover."},
      {"STR_BT008", "These carry guns: shoot the guns out of their hands."},
      {"STR_BT009", "Not the body: shoot the gun."},
      {"STR_BT010", "Leave cover."},
      {"STR_BT012", "Pick up the machine gun."},
      {"STR_BT014", "Take cover first."},
      {"STR_BT015", "Pop out of cover to shoot."},
      {"STR_BT021", "That is the training done."},
  };
  return strings;
}

}  // namespace demodata

/*
 * Builds a small stage and hands it to AddStageLevel: tyreLevel lays out the nodes, and a callback
 * fills the sector's package with the models and meshes those nodes name. Nodes and files meet by
 * name, so both sides use the same constants. The van is described twice, as a model and as a
 * collision mesh, and the two must keep the same boxes in the same order. Children are completed
 * before they are pushed into their parent, which receives a copy.
 */
#include "tools/demodata/demo_tyres.h"

#include <array>
#include <cstdint>
#include <utility>

#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/cmes_writer.h"
#include "tools/assetkit/level_writer.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_glass.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demo_setpiece.h"
#include "tools/demodata/demostage.h"
#include "tools/demodata/demo_yard.h"

namespace demodata {

namespace {

using assetkit::LevelNode;
using L = DemoTyresLayout;

constexpr const char* kFloorModel = "demo_tyreyard_floor";
constexpr const char* kSkyModel = "demo_tyreyard_sky";
constexpr const char* kVanModel = "demo_tyreyard_van";
constexpr const char* kVanMesh = "demo_tyreyard_van_mesh";
constexpr const char* kDentedVanModel = "demo_tyreyard_van_dented";
constexpr const char* kPoolModel = "demo_tyreyard_pool";
constexpr const char* kPoolMesh = "demo_tyreyard_pool_mesh";
constexpr const char* kChargeModel = "demo_tyreyard_charge";
constexpr std::uint8_t kWater = 10;
// Turned a quarter about y: the screen's pane spans z.
constexpr float kQuarterTurn[4] = {0.0f, 0.70710677f, 0.0f, 0.70710677f};
// In the order of L::kWheelAt, since one index picks both a wheel's name and its centre: 0 is
// front left at (100, 25, -100).
constexpr const char* kWheelNames[4] = {"wheelfl", "wheelfr", "wheelrl", "wheelrr"};

// Characters face their local -z: a half turn about y faces the hero +z.
constexpr float kHalfTurn[4] = {0.0f, 1.0f, 0.0f, 0.0f};
constexpr float kNoTurn[4] = {0.0f, 0.0f, 0.0f, 1.0f};

std::array<float, 3> arr(const float v[3]) { return {v[0], v[1], v[2]}; }

void place(LevelNode& n, const float at[3], const float rotation[4]) {
  for (int a = 0; a < 3; ++a) n.position[a] = at[a];
  for (int a = 0; a < 4; ++a) n.rotation[a] = rotation[a];
}

assetkit::ActrNode group(const char* name, float x, float y, float z) {
  assetkit::ActrNode n;
  n.name = name;
  n.type = 0;
  n.position = assetkit::ActrKeyTrack::Constant(x, y, z);
  n.orientation = assetkit::ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
  return n;
}

// Takes the shape from node 0 of a shadow box and overwrites its name and placing. lo and hi are
// measured from the node's own origin, so at moves the whole box.
assetkit::ActrNode boxNode(const char* name, std::array<float, 3> lo, std::array<float, 3> hi, unsigned colour,
                           const float at[3]) {
  assetkit::ActrNode n = assetkit::ShadowBox(lo, hi, colour).Node(0);
  n.name = name;
  n.position = assetkit::ActrKeyTrack::Constant(at[0], at[1], at[2]);
  n.orientation = assetkit::ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
  return n;
}

// A box's twelve faces, outward, of one surface.
assetkit::CmesSubMesh boxSubMesh(std::array<float, 3> lo, std::array<float, 3> hi, unsigned surface) {
  // Corner i has the high x if bit 0 is set, the high y for bit 1 and the high z for bit 2: corner
  // 5 is high x, low y, high z. The rows are low x, high x, low y, high y, low z, high z.
  // Reversing a row would turn that face inward.
  static constexpr int kFaces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  assetkit::CmesSubMesh s;
  for (int i = 0; i < 8; ++i)
    s.geometry.vertices.push_back({i & 1 ? hi[0] : lo[0], i & 2 ? hi[1] : lo[1], i & 4 ? hi[2] : lo[2]});
  for (const auto& f : kFaces) {
    s.geometry.triangles.push_back({{std::uint16_t(f[0]), std::uint16_t(f[1]), std::uint16_t(f[2])}, std::uint8_t(surface)});
    s.geometry.triangles.push_back({{std::uint16_t(f[0]), std::uint16_t(f[2]), std::uint16_t(f[3])}, std::uint8_t(surface)});
  }
  s.geometry.flags = 4;  // convex
  return s;
}

// What the group nodes (the root and the heart) hold: a small block deep
// inside the body, which nothing from outside meets first.
assetkit::CmesSubMesh innerBlock() { return boxSubMesh({-10, 60, -10}, {10, 80, 10}, L::kBodySurface); }

// The wheel about its own centre, for model and mesh alike. Its place on the van comes from the
// model node's position, so kWheelAt is not added here.
std::array<float, 3> wheelLo() { return {-L::kWheelHalf[0], -L::kWheelHalf[1], -L::kWheelHalf[2]}; }
std::array<float, 3> wheelHi() { return {L::kWheelHalf[0], L::kWheelHalf[1], L::kWheelHalf[2]}; }

assetkit::Level tyreLevel() {
  assetkit::Level level = YardLevel(L::kSector);
  assetkit::LevelSector yard = YardSector(L::kSector, L::kSector, kFloorModel, kSkyModel);
  LevelNode van;
  van.kind = "prop";
  van.name = L::kVan;
  van.hasClass = true;
  // A van that does not burn, its one volume the mesh (for shots and for
  // those who walk into it).
  van.cls = assetkit::LevelClass{"VehicleEntity",
                                 1,
                                 {{"m_vehicleType", "2"},
                                  {"m_health", "100"},
                                  {"m_collisionPrim", "1"},
                                  {"m_rayTestPrim", "1"},
                                  {"m_swapObject1", std::string(kDentedVanModel) + " 1"},
                                  {"m_swapHealth1", std::to_string(L::kDentAt)}}};
  van.record = assetkit::PropRecord({kVanModel}, kVanMesh);
  // The front left wheel is 100 along x in the van, so -100 + 100 = 0 matches the hero's x. Move
  // one and the other must follow.
  place(van, L::kVanAt, kNoTurn);
  yard.nodes.push_back(van);
  // Placed at the origin because the pool's corners are already yard coordinates.
  yard.nodes.push_back(StageMeshSolid(L::kPool, kPoolModel, kPoolMesh, 0.0f, 0.0f, 0.0f, "LandscapeEntity"));
  // Stands at z -540, 60 past the pool's edge at -600. With a health of 1 it gives away a grenade
  // that goes off in the water.
  LevelNode charge = StageProp(L::kCharge, "ExplodableEntity", kChargeModel,
                               {{"m_health", "1"},
                                {"m_collisionPrim", "2"},
                                {"m_rayTestPrim", "2"},
                                {"m_effectName", DemoExplosionEffect()},
                                {"m_explosionRange", "150"},
                                {"m_explosionStrength", "10"}});
  place(charge, L::kChargeAt, kNoTurn);
  yard.nodes.push_back(charge);
  LevelNode screen;
  screen.kind = "prop";
  screen.name = L::kScreen;
  screen.hasClass = true;
  screen.cls = assetkit::LevelClass{"GlassEntity", 1,
                                    {{"m_baseColour", "150 190 255 150"},
                                     {"m_envTexture", "0"},
                                     {"m_allowDecals", "1"},
                                     {"m_visibleWhenDead", "1"}}};
  screen.record = assetkit::PropRecord({DemoGlassLayout::kWindowModel}, "<nomesh>");
  place(screen, L::kScreenAt, kQuarterTurn);
  yard.nodes.push_back(screen);
  // The arrays decay to pointers, so both pairs have one type, as the braced list needs. From the
  // hero at x 0, z -1000, the first point is at x -450 on the same z, beyond the screen at x -330;
  // the way to the second ends at x -150, short of the glass.
  for (const auto& [name, at] : {std::pair{L::kGlassCover, L::kGlassCoverAt}, std::pair{L::kOpenCover, L::kOpenCoverAt}}) {
    LevelNode cover;
    cover.kind = "refpoint";
    cover.name = name;
    cover.hasClass = true;
    cover.cls = assetkit::LevelClass{"CoverPointEntity", 1, {{"m_whoFor", "0"}, {"m_type", "0"}}};
    place(cover, at, kNoTurn);
    yard.nodes.push_back(cover);
  }
  LevelNode hero = StageProp(L::kHeroNode, "PlayerDreskoEntity", DemoCharacterLayout::kHeroModel,
                             {{"m_playerType", "0"},
                              {"m_playerControl", "0"},
                              {"m_health", "1000"},
                              {"m_sWeap1", std::to_string(DemoStageLayout::kHeroPistol)},
                              {"m_ammo1", "48"},
                              {"m_startWeapon", "1"},
                              {"m_numGrenades", "1"}});
  place(hero, L::kHeroAt, kHalfTurn);
  yard.nodes.push_back(hero);
  EndYard(yard);
  // Comes last because the level takes a copy: a node added to yard afterwards would be lost.
  level.sectors.push_back(yard);
  return level;
}

}  // namespace

// AddNode returns the index that later calls give as their parent, so root and heart come first.
// The wheels hang from the root beside the heart, so a turn of the heart carries the chassis and
// leaves the wheels alone.
assetkit::ActrWriter DemoWheeledVanModel(unsigned bodyColour) {
  assetkit::ActrWriter w;
  const int root = w.AddNode(group("van", 0, 0, 0));
  const int heart = w.AddNode(group("heart", 0, 0, 0), root);
  const float origin[3] = {0, 0, 0};
  w.AddNode(boxNode("chassis", arr(L::kBodyLo), arr(L::kBodyHi), bodyColour, origin), heart);
  for (int i = 0; i < 4; ++i) w.AddNode(boxNode(kWheelNames[i], wheelLo(), wheelHi(), L::kWheelColour, L::kWheelAt[i]), root);
  // The bounds take in the wheels too: y starts at 0, not the body's 30, and z reaches 100 + 12 =
  // 112 on both sides. In x the body's 150 already covers the wheels' 125.
  w.SetBounds({L::kBodyLo[0], 0.0f, L::kBodyLo[2] - L::kWheelHalf[2]}, {L::kBodyHi[0], L::kBodyHi[1], L::kBodyHi[2] + L::kWheelHalf[2]});
  return w;
}

// Read depth first this gives root, heart, chassis and the wheels, as DemoWheeledVanModel adds
// them. A node added or moved there needs the same change here, or hits are put down to the wrong
// part.
assetkit::Bytes DemoWheeledVanMesh() {
  assetkit::CmesSubMesh root = innerBlock();
  assetkit::CmesSubMesh heart = innerBlock();
  heart.children.push_back(boxSubMesh(arr(L::kBodyLo), arr(L::kBodyHi), L::kBodySurface));
  root.children.push_back(heart);
  for (int i = 0; i < 4; ++i) root.children.push_back(boxSubMesh(wheelLo(), wheelHi(), L::kTyreSurface));
  return assetkit::WriteCmesHierarchy({root});
}

// The callback goes by sector name: the yard gets its models and meshes, the global sector the AI
// tables, another name nothing. The result is AddStageLevel's own.
bool AddDemoTyres(assetkit::PackageWriter& allpaks, std::string* error) {
  auto fill = [](const std::string& sector, assetkit::PackageWriter& package) {
    if (sector == L::kSector) {
      AddYardFloorFiles(package, L::kSector, L::kFloorLo, L::kFloorHi, kFloorModel);
      AddYardSkyFile(package, kSkyModel);
      AddYardCharacterFiles(package);
      package.AddFile(kVanModel, DemoWheeledVanModel().Build(), {assetkit::Tag("ACTR")});
      package.AddFile(kDentedVanModel, DemoWheeledVanModel(L::kDentedColour).Build(), {assetkit::Tag("ACTR")});
      package.AddFile(kVanMesh, DemoWheeledVanMesh(), {assetkit::Tag("CMES")});
      package.AddFile(kPoolModel, assetkit::ShadowBox(arr(L::kPoolLo), arr(L::kPoolHi), 0xC0184878).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(kPoolMesh, BoxCollisionMesh(arr(L::kPoolLo), arr(L::kPoolHi), kWater), {assetkit::Tag("CMES")});
      package.AddFile(DemoGlassLayout::kWindowModel, DemoWindowModel(1).Build(), {assetkit::Tag("ACTR")});
      package.AddFile(kChargeModel, assetkit::ShadowBox({-20, 0, -20}, {20, 60, 20}, 0xFFA03010).Build(),
                      {assetkit::Tag("ACTR")});
    }
    if (sector == "globalsector") AddAITableFiles(package);
  };
  return AddStageLevel(allpaks, L::kLevelFile, L::kWorldName, tyreLevel(), fill, error);
}

}  // namespace demodata

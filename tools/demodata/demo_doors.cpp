#include "tools/demodata/demo_doors.h"

#include <string>

#include "tools/assetkit/actr_shapes.h"
#include "tools/demodata/demo_setpiece.h"

namespace demodata {

namespace {

using assetkit::LevelNode;

struct Model {
  const char* actor;
  std::array<float, 3> lo, hi;
  std::uint32_t colour;
};
// A door is a slab 60 wide and 60 high whose thin side faces along x (a low
// gate, so that the yard and the crates behind it stay in view).
const Model kModels[] = {
    {"demo_door", {-5, 0, -30}, {5, 60, 30}, 0xFF406050},
    {"demo_health", {-15, 0, -15}, {15, 30, 15}, 0xFF800808},
    {"demo_barrel", {-25, 0, -25}, {25, 90, 25}, 0xFF206020},
};

LevelNode placed(const std::string& name, const std::string& className, const std::string& actor, const float at[3],
                 std::vector<std::pair<std::string, std::string>> values) {
  LevelNode n;
  n.kind = "prop";
  n.name = name;
  n.hasClass = true;
  n.cls = assetkit::LevelClass{className, 1, std::move(values)};
  n.record = assetkit::PropRecord({actor}, "<nomesh>");
  for (int a = 0; a < 3; ++a) n.position[a] = at[a];
  return n;
}

}  // namespace

void AddDemoDoorNodes(std::vector<LevelNode>& nodes) {
  using L = DemoDoorsLayout;
  // The doors stand free: the hero walks through the frame once one is open.
  nodes.push_back(placed(L::kKickDoor, "DoorEntity", "demo_door", L::kKickDoorAt, {{"m_health", "-1"}, {"m_doorType", "0"}}));
  for (int a = 0; a < 4; ++a) nodes.back().rotation[a] = L::kKickDoorRotation[a];
  nodes.back().record[0] = assetkit::ParseLevelToken('i', "2");  // animation channels per node: the swing
  nodes.push_back(placed(L::kAutoDoor, "DoorEntity", "demo_door", L::kAutoDoorAt,
                         {{"m_health", "-1"}, {"m_doorType", "1"}, {"m_playerDoor", "1"}}));
  nodes.back().record[0] = assetkit::ParseLevelToken('i', "2");
  nodes.push_back(placed(L::kHealth, "PowerUpEntity", "demo_health", L::kHealthAt,
                         {{"m_health", "-1"}, {"m_pickupType", "2"}, {"m_healthGain", std::to_string(L::kHealthGain)}}));
  nodes.push_back(placed(L::kBarrel, "ExplodableEntity", "demo_barrel", L::kBarrelAt,
                         {{"m_collisionPrim", "2"},
                          {"m_rayTestPrim", "2"},
                          {"m_health", std::to_string(L::kBarrelHealth)},
                          {"m_effectName", DemoExplosionEffect()},
                          {"m_visibleWhenDead", "0"},
                          {"m_explosionRange", "400"},
                          {"m_explosionStrength", "100"},
                          {"m_explosionScale", "1"}}));
  // At the start the script opens the automatic door; with nobody near it
  // closes again a second later.
  {
    assetkit::LevelCondition c;
    c.expression.operands.push_back({0, assetkit::LevelCall{"FuncOnGameStarted", {}}, nullptr, 0});
    c.actions = {assetkit::LevelCall{"OpenDoorAction", {L::kAutoDoor}}};
    c.repeatMode = 1;
    c.deleteWhenDone = 1;
    LevelNode n;
    n.kind = "condition";
    n.name = "open_door_auto";
    n.hasCondition = true;
    n.condition = std::move(c);
    nodes.push_back(n);
  }
  LevelNode ammo;
  ammo.kind = "refpoint";
  ammo.name = L::kAmmo;
  ammo.hasClass = true;
  ammo.cls = assetkit::LevelClass{"WeapEntity",
                                  1,
                                  {{"m_weaponType", std::to_string(L::kAmmoWeapon)},
                                   {"m_ammoType", std::to_string(L::kAmmoClass)},
                                   {"m_ammoCount", std::to_string(L::kAmmoRounds)},
                                   {"m_useAsPickup", "1"}}};
  for (int a = 0; a < 3; ++a) ammo.position[a] = L::kAmmoAt[a];
  nodes.push_back(ammo);
}

void AddDemoDoorModels(assetkit::PackageWriter& package) {
  for (const Model& m : kModels) {
    assetkit::ActrWriter model = assetkit::ShadowBox(m.lo, m.hi, m.colour, 1);
    // The doors swing open and shut.
    if (std::string(m.actor) == "demo_door") AddDoorSwing(model);
    package.AddFile(m.actor, model.Build(), {assetkit::Tag("ACTR")});
  }
}

}  // namespace demodata

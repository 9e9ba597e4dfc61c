// The workshop: a stage of its own (world "tovenar\w_phystest", reached by the
// developer start "--world 44") full of the world's smaller objects. The hero
// stands at its near end facing +z down a lane, a tall barrel of wine in his
// sights at its far end. A timer the level starts at once drives the script:
// a pane of glass shatters, a can is shot away, three paintings come off
// their hooks (one tips forward, one drops straight, one swings on its nail),
// a crate breaks and lets a boxed armour pack out (the flock on it scatters),
// a van's windscreen breaks, a padlock is shot off its door, which the script
// then opens and (seeing it open) shuts again. Foliage sways by the lane
// (seen through, so drawn farthest first), two traffic lights glow on it, a
// clue glints on it, a marker tells of a locked door at its far end and a
// switch of the padlock door is at the hero's feet; a helicopter flies its
// loop overhead, and two light boxes of a simulation, one on the other and
// hinged together, sleep beside the barrel until shot. A shallow pool of
// water lies across the lane between the hero and the barrel, a laser beam
// across it guards a charge off to its side, and a trigger sphere round the
// clue and a trigger plane over the lane tell the script where the hero walks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetkit/package_writer.h"
#include "tools/demodata/demodata.h"

namespace demodata {

struct DemoObjectsLayout {
  static constexpr int kWorld = 44;
  static constexpr const char* kLevelFile = "tovenar\\w_phystest.teb";
  static constexpr const char* kWorldName = "w_phystest";
  static constexpr const char* kSector = "workshop";
  static constexpr const char* kHeroNode = "dresko";
  static constexpr float kHeroAt[3] = {0.0f, 0.0f, -700.0f};
  // The floor (a landscape the foliage stands on) and its walls.
  static constexpr float kFloorLo[3] = {-900.0f, -20.0f, -900.0f};
  static constexpr float kFloorHi[3] = {900.0f, 0.0f, 900.0f};
  // What the script breaks, in order, a second apart from kFirstHit seconds.
  static constexpr const char* kShatter = "shatter_pane";
  static constexpr float kShatterAt[3] = {-300.0f, 0.0f, 300.0f};
  static constexpr const char* kCan = "can";
  static constexpr float kCanAt[3] = {250.0f, 0.0f, 0.0f};
  // The pool across the lane (its surface of the water kind).
  static constexpr const char* kPool = "pool";
  static constexpr float kPoolAt[3] = {0.0f, 0.0f, 200.0f};
  static constexpr std::uint8_t kWaterSurface = 10;
  static constexpr const char* kBarrel = "wine_barrel";
  static constexpr float kBarrelAt[3] = {0.0f, 0.0f, 400.0f};
  // The jointed stack of the simulation, left of the barrel.
  static constexpr float kStackAt[3] = {-100.0f, 0.0f, 400.0f};
  static constexpr std::uint32_t kBodyColour = 0xFF604080;  // lilac
  static constexpr const char* kVan = "van";
  static constexpr float kVanAt[3] = {650.0f, 0.0f, 780.0f};
  static constexpr const char* kPainting = "painting";
  static constexpr float kPaintingAt[3] = {350.0f, 200.0f, 400.0f};
  static constexpr const char* kPaintings[2] = {"painting_down", "painting_swing"};
  static constexpr float kPaintingsAt[2][3] = {{-450.0f, 250.0f, 450.0f}, {550.0f, 150.0f, 200.0f}};
  static constexpr std::uint32_t kPaintingsColour[2] = {0xFFC02080, 0xFF20C0C0};  // pink, cyan
  static constexpr const char* kCrate = "supply_crate";
  static constexpr float kCrateAt[3] = {-350.0f, 0.0f, -200.0f};
  static constexpr const char* kCratePack = "crate_armour";
  static constexpr const char* kFlock = "crate_flock";
  static constexpr const char* kPadlockDoor = "padlock_door";
  static constexpr const char* kPadlock = "padlock";
  static constexpr float kPadlockDoorAt[3] = {0.0f, 0.0f, 600.0f};
  static constexpr const char* kDoorSwitch = "door_switch";
  static constexpr const char* kSwitchBox = "door_switch_box";
  static constexpr const char* kLockedMarker = "locked_marker";
  static constexpr float kLockedMarkerAt[3] = {0.0f, 0.0f, -200.0f};
  static constexpr const char* kClue = "clue";
  static constexpr float kClueAt[3] = {45.0f, 0.0f, -450.0f};
  static constexpr const char* kLaser = "laser_beam";
  static constexpr const char* kCharge = "laser_charge";
  static constexpr float kLaserZ = -380.0f;
  // A trigger sphere round the clue and a trigger plane across the lane.
  static constexpr const char* kSphere = "clue_sphere";
  static constexpr const char* kPlane = "lane_plane";
  static constexpr float kPlaneZ = -320.0f;
  static constexpr const char* kFoliage = "foliage";
  static constexpr float kFoliageAt[3] = {-90.0f, 0.0f, -350.0f};
  static constexpr const char* kHeli = "heli_prop";
  static constexpr const char* kTimer = "workshop_timer";
  static constexpr float kFirstHit = 4.0f;
  // The hero's body is drawn with a base texture ("light_russian", grey)
  // that has nine variants ("light_russian01" .. "09", orange): one of the
  // ten is his. His head has morph targets (his face blinks).
  static constexpr const char* kHeroTexture = "light_russian";
  static constexpr std::uint32_t kHeroBase = 0xFF909090;
  static constexpr std::uint32_t kHeroVariant = 0xFFFF8000;
  static constexpr int kHeroMorphTargets = 10;
  // Colours of what the pictures look for.
  static constexpr std::uint32_t kCanColour = 0xFFC0C000;       // yellow
  static constexpr std::uint32_t kPaintingColour = 0xFF8000C0;  // purple
  static constexpr std::uint32_t kFoliageColour = 0x5010A010;   // green, seen through
};

bool AddDemoObjects(assetkit::PackageWriter& allpaks, std::string* error);
// The stage's sound package (act 0, stage 0).
void AppendObjectsFiles(std::vector<NeededFile>& files);

}  // namespace demodata

// The bird yard: a small stage of its own (world "tovenar\w_brannock_test1",
// the developer start "--world 27") with the birds a level places and the
// things that happen to them. A pigeon walks about on the ground ahead of
// the hero, a seagull sits on a post to his left and another on a post to
// his right. A few seconds in, the level's script shoots the walking pigeon
// (it dies where it stands and fades away) and the seagull on the left post
// (it drops off the post, bounces on the ground and fades away), and breaks
// a crate ahead on the right, which fades out as it goes. The seagull on the
// right post takes off when its time on the ground is over and flies about
// the sky far beyond the yard, picking a new leg of its flight now and then.
// A traffic light stands beside the hero, its lamp glowing on him, until
// the shots break it; a laser beam between the posts, propped by the crate,
// goes out when the crate breaks. Two paths end at a cover point ahead, whose developer
// label says it is free. The sun stands high behind the hero, who stands
// in a puddle that his dropped clips fall into; a glass screen stands far
// ahead across his line of fire with a glass-sided van behind it, a target
// off to the right, and a shut door behind him on his right, where two
// scenes start: one is given up for its rig without a camera, and after
// the other, whose puppet carries the hero's pistol, the stage ends. Far
// off on the right an automatic door opens for a guard facing it.
#pragma once

#include <string>

#include "tools/assetkit/package_writer.h"

namespace demodata {

struct DemoEntitiesLayout {
  static constexpr int kWorld = 27;
  static constexpr const char* kLevelFile = "tovenar\\w_brannock_test1.teb";
  static constexpr const char* kWorldName = "w_brannock_test1";
  static constexpr const char* kSector = "birdyard";
  static constexpr float kFloorLo[3] = {-2000.0f, -20.0f, -1500.0f};
  static constexpr float kFloorHi[3] = {2000.0f, 0.0f, 2500.0f};
  // The hero facing +z, far enough from every bird that he does not scare
  // them off the ground.
  static constexpr const char* kHeroNode = "dresko";
  static constexpr float kHeroAt[3] = {0.0f, 0.0f, -1000.0f};
  // The walking pigeon, on the ground ahead and a little left.
  static constexpr const char* kWalker = "walking_pigeon";
  static constexpr float kWalkerAt[3] = {-450.0f, 0.0f, -200.0f};
  // The two posts and the seagulls on them.
  static constexpr float kPostHalf = 30.0f;
  static constexpr float kPostHeight = 300.0f;
  static constexpr float kLeftPostAt[3] = {-250.0f, 0.0f, -350.0f};
  static constexpr float kRightPostAt[3] = {250.0f, 0.0f, -350.0f};
  static constexpr const char* kFaller = "shot_seagull";
  static constexpr const char* kFlyer = "flying_seagull";
  // The crate ahead on the right that fades out as it breaks.
  static constexpr const char* kCrate = "fading_crate";
  static constexpr float kCrateAt[3] = {120.0f, 0.0f, -150.0f};
  static constexpr float kCrateHalf = 60.0f;
  // The sky the right seagull flies in (and the zone it takes off toward).
  static constexpr const char* kSky = "birdyard_sky";
  static constexpr float kSkyAt[3] = {0.0f, 900.0f, 2000.0f};
  static constexpr float kSkyLo[3] = {-800.0f, 0.0f, -400.0f};
  static constexpr float kSkyHi[3] = {800.0f, 400.0f, 400.0f};
  // A traffic light beside the hero, its lamps glowing on him while it
  // stands; the shots break it, and its glow is gone.
  static constexpr const char* kTrafficLight = "trafficlights 0";
  static constexpr float kTrafficLightAt[3] = {300.0f, 0.0f, -1000.0f};
  // A laser beam between the posts, which goes out once the crate that
  // props it is broken.
  static constexpr const char* kBeam = "yard_beam";
  // A cover point ahead on the left where two paths end: the way out of a
  // fight and a free walk; the developer labels tell whether it is taken.
  static constexpr const char* kCover = "yard_cover";
  static constexpr float kCoverAt[3] = {-120.0f, 0.0f, -600.0f};
  static constexpr const char* kExitPath = "yard_exit_path";
  static constexpr const char* kWalkPath = "yard_walk_path";
  // A glass screen of four panes far ahead, across the hero's line of fire:
  // his first shot shatters it.
  static constexpr const char* kScreen = "glass_screen";
  static constexpr float kScreenAt[3] = {-300.0f, 0.0f, 300.0f};
  // A wide door behind the hero on his right, shut, across the way he
  // walks once turned round: it stops him.
  static constexpr const char* kDoor = "yard_door";
  static constexpr float kDoorAt[3] = {400.0f, 0.0f, -1230.0f};
  static constexpr float kDoorRotation[4] = {0.0f, 0.5f, 0.0f, 0.8660254f};
  // A glass-sided van behind the screen, in the hero's line of fire once the
  // screen is gone: his shots crack and break its windows.
  static constexpr const char* kVan = "glass_van";
  static constexpr float kVanAt[3] = {-300.0f, 0.0f, 600.0f};
  // A shooting target off to the right, drawn with the translucent things;
  // the script's shot on it scores nothing, as no range runs here.
  static constexpr const char* kTarget = "yard_target";
  static constexpr float kTargetAt[3] = {650.0f, 0.0f, 200.0f};
  // Where the door stops him, a trigger starts two scenes: one whose puppet
  // (a figure standing in for the hero) carries his pistol, the next scene
  // queued after it; and one whose rig has no camera, which the game gives
  // up at once.
  static constexpr const char* kSceneTrigger = "yard_scene_trigger";
  static constexpr float kSceneTriggerAt[3] = {210.0f, 0.0f, -1460.0f};
  static constexpr float kSceneTriggerLo[3] = {-60.0f, -50.0f, -60.0f};
  static constexpr float kSceneTriggerHi[3] = {60.0f, 200.0f, 60.0f};
  static constexpr const char* kRig = "yard_rig";
  static constexpr const char* kBrokenRig = "yard_rig_without_camera";
  static constexpr const char* kPuppet = "playerdreskol1s6";
  static constexpr const char* kCarried = "pistoldreskol1s6";
  // A second figure the scene moves, a heart: its model is turned upright.
  static constexpr const char* kHeartPuppet = "yardheart";
  static constexpr int kScene = 3;
  static constexpr int kNextScene = 4;
  // Far off on the right, a guard stands idle facing an automatic door just
  // ahead of him, which opens for him.
  static constexpr const char* kAutoDoor = "yard_auto_door";
  static constexpr float kAutoDoorAt[3] = {1600.0f, 0.0f, 1600.0f};
  static constexpr const char* kGuard = "yard_guard";
  static constexpr float kGuardAt[3] = {1560.0f, 0.0f, 1600.0f};
  // Turned to face +x, towards the door's middle.
  static constexpr float kGuardRotation[4] = {0.0f, 0.70710677f, 0.0f, 0.70710677f};
  // The sun, high up behind the hero.
  static constexpr float kSunAt[3] = {0.0f, 3000.0f, -20000.0f};
  // Seconds of play when the script's shots land.
  static constexpr float kShotsAt = 3.0f;
  static constexpr const char* kTimer = "birdyard_timer";
  // A sector of its own off to the right, with one window in it: the script
  // streams it out and back in while the hero stands still.
  static constexpr const char* kAnnexSector = "birdyard_annex";
  static constexpr const char* kAnnexWindow = "annex_window";
  static constexpr float kAnnexWindowAt[3] = {550.0f, 0.0f, 0.0f};
  static constexpr float kAnnexOutAt = 1.0f;
  static constexpr float kAnnexBackAt = 2.0f;
  // Colours: the birds white, the crate orange, the posts dark.
  static constexpr unsigned kBirdColour = 0xFFF0F0F0u;
  static constexpr unsigned kCrateColour = 0xFF803000u;
  static constexpr unsigned kPostColour = 0xFF303030u;
};

// The stage's level file and its sector packages into allpaks.
bool AddDemoEntities(assetkit::PackageWriter& allpaks, std::string* error);

}  // namespace demodata

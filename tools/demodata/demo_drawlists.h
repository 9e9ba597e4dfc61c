// The draw-list yard: a small stage of its own (world
// "tovenar\w_brannock_test4", the developer start "--world 30") with the
// props a level hands to its sector's draw lists and a sign whose texture
// animates. The hero starts facing three posts a few strides ahead: on the
// left a red one in the first draw list, on the right a blue one in the
// second (both drawn after the sector's own props), and between them a sign
// whose texture turns from green to magenta and back every half second; on
// the way to them lies a box of grenades.
#pragma once

#include <cstdint>
#include <string>

#include "tools/assetkit/package_writer.h"

namespace demodata {

struct DemoDrawListsLayout {
  static constexpr int kWorld = 30;
  static constexpr const char* kLevelFile = "tovenar\\w_brannock_test4.teb";
  static constexpr const char* kWorldName = "w_brannock_test4";
  static constexpr const char* kSector = "drawlists";
  static constexpr float kFloorLo[3] = {-1000.0f, -20.0f, -1400.0f};
  static constexpr float kFloorHi[3] = {1000.0f, 0.0f, 600.0f};
  static constexpr float kHeroAt[3] = {0.0f, 0.0f, -1000.0f};
  // The posts: a node's name, its draw list (1 or 2), where it stands, its colour.
  static constexpr const char* kFirstListPost = "post_first_list";
  static constexpr const char* kSecondListPost = "post_second_list";
  static constexpr float kFirstListAt[3] = {-180.0f, 0.0f, -450.0f};
  static constexpr float kSecondListAt[3] = {180.0f, 0.0f, -450.0f};
  static constexpr std::uint32_t kFirstListColour = 0xFFC01010;
  static constexpr std::uint32_t kSecondListColour = 0xFF1010C0;
  // The sign: its texture's two frames, each shown for kSignFrameMs.
  static constexpr const char* kSign = "animated_sign";
  static constexpr const char* kSignTexture = "demo_sign_anim";
  static constexpr float kSignAt[3] = {0.0f, 0.0f, -450.0f};
  static constexpr std::uint32_t kSignColours[2] = {0xFF10C010, 0xFFC010C0};
  static constexpr int kSignFrameMs = 500;
  // A box of grenades a couple of strides ahead of the hero, on his way to the posts.
  static constexpr const char* kGrenades = "grenade_pack";
  static constexpr float kGrenadesAt[3] = {0.0f, 0.0f, -820.0f};
  static constexpr int kGrenadeCount = 3;
};

// The stage's level file and its sector package into allpaks.
bool AddDemoDrawLists(assetkit::PackageWriter& allpaks, std::string* error);

}  // namespace demodata

// The character yard: a small stage of its own (world "tovenar\w_w2s1_test3",
// the developer start "--world 23") about how the people look. Dresko starts
// facing a cut-scene actor a few strides ahead who faces him: the actor's
// head has morph targets (he blinks), and when play starts the level plays
// his one animation, whose events give him an expression, name him the
// scene's speaker and set off an explosion where he stands. Dresko wears a
// tinted visor (a late drawing pass) and a belt buckle drawn in the second
// pass; a gas mask lies on his way to the actor, and once he walks over it
// he wears it. He carries fire bombs.
#pragma once

#include <string>

#include "tools/assetkit/package_writer.h"

namespace demodata {

struct DemoCharactersLayout {
  static constexpr int kWorld = 23;
  static constexpr const char* kLevelFile = "tovenar\\w_w2s1_test3.teb";
  static constexpr const char* kWorldName = "w_w2s1_test3";
  static constexpr const char* kSector = "faces";
  static constexpr float kFloorLo[3] = {-1200.0f, -20.0f, -1500.0f};
  static constexpr float kFloorHi[3] = {1200.0f, 0.0f, 1200.0f};
  // Dresko facing +z with his pistol, and fire bombs enough that the
  // oldest fire goes out when he throws the last.
  static constexpr int kFireBombs = 9;
  static constexpr const char* kHeroNode = "dresko";
  static constexpr float kHeroAt[3] = {0.0f, 0.0f, -1000.0f};
  // The visor's and the buckle's colours (the visor is see-through).
  static constexpr std::uint32_t kVisorColour = 0x8020C0C0u;
  static constexpr std::uint32_t kBuckleColour = 0xFFE0C020u;
  // The actor, facing the hero (-z), with his animation's name and events.
  static constexpr const char* kActorNode = "actor_fenwald";
  static constexpr float kActorAt[3] = {0.0f, 0.0f, 300.0f};
  static constexpr const char* kActorTalk = "demo_talk_breathe";
  static constexpr std::uint32_t kActorJacket = 0xFF206020u;
  static constexpr int kMorphTargets = 10;
  // The gas mask, two strides ahead of the hero.
  static constexpr const char* kMaskNode = "faces_gas_mask";
  static constexpr float kMaskAt[3] = {0.0f, 0.0f, -850.0f};
};

// The stage's level file and its sector package into allpaks.
bool AddDemoCharacters(assetkit::PackageWriter& allpaks, std::string* error);

}  // namespace demodata

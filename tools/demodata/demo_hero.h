// The demo's people: one skeleton with the bones the characters look up by
// name, a body of coloured boxes skinned to it, and animation sets whose
// segments carry the names of the game's animation tables. The hero's model
// carries the hero set, the enemy animation vessel's model the enemy set;
// the stunt arm shares the hero's node tree and tracks (the hero's instance
// switches to it) and shows only the right arm.
// Every figure faces -z, the way the game's characters walk, its right
// side at -x; a weapon in its right hand points the same way.
#pragma once

#include <string>
#include <vector>

#include "tools/assetkit/actr_writer.h"

namespace demodata {

struct DemoCharacterLayout {
  // Files of the stage's sector package and of "general\effects".
  static constexpr const char* kHeroModel = "demo_hero";
  static constexpr const char* kVesselModel = "demo_vessel";
  static constexpr const char* kStuntArmModel = "stuntarm\\stunt_arm.ebo";
  // The body's height and the colours of its boxes (engine vertex colours).
  static constexpr float kHeight = 178.0f;
  static constexpr std::uint32_t kJacketColour = 0xFF783810;
  static constexpr std::uint32_t kTrousersColour = 0xFF182858;
  static constexpr std::uint32_t kSkinColour = 0xFF805840;
  static constexpr std::uint32_t kDarkColour = 0xFF181818;
  static constexpr std::uint32_t kArmourColour = 0xFF404C20;  // olive drab
  // Nodes that carry the animation events: the footsteps ride on the legs'
  // half of the body, everything else on a node that every channel plays.
  static constexpr const char* kStepEventNode = "bip01 pelvis";
  static constexpr const char* kEventNode = "bip01 neck";
};

// Every node of the skeleton by name, parents before children.
const std::vector<std::string>& CharacterNodeNames();

// The segment names of each model: every name of its table once (the
// enemy table names two animations twice), the hero's with the three
// shotgun-reload segments the hero looks up by name as well.
std::vector<std::string> HeroSegmentNames();
std::vector<std::string> EnemySegmentNames();

// How many frames a segment of that name runs: walks, reloads and the rest
// of a breath take longer than a shot. Segments follow each other in the
// order of their names.
int SegmentFrames(const std::string& segment);

// The animation events a segment of that name carries: (frame within the
// segment, keyword).
std::vector<std::pair<int, std::string>> SegmentEvents(const std::string& segment);
// The start of an event of SegmentEvents that is an animation effect (the
// rest: the effect, its life in seconds, and 1 for a fixed place) rather
// than an animation event.
inline constexpr const char* kAnimEffectEvent = "animeffect:";

// Armour: a vest over the body's chest and back (the hero's armour overlay).
enum class CharacterBody { Whole, RightArm, None, Armour };

// A character model: the skeleton, the body (skinned boxes) and one
// segment per name with its key frames and events; the jacket's colour tells
// the people apart.
// travel, when given, names the way (model space) a segment covers where its
// name alone would not tell it (false: the name's own way).
using SegmentTravel = bool (*)(const std::string& segment, float way[3]);
assetkit::ActrWriter CharacterModel(const std::vector<std::string>& segments, CharacterBody body,
                                    std::uint32_t jacket = DemoCharacterLayout::kJacketColour,
                                    SegmentTravel travel = nullptr);

}  // namespace demodata

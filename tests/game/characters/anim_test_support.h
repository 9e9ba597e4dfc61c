// Fixtures of the animation tests: the engine started as far as actors need
// it, a small character skeleton made with the asset kit, and an actor
// resource over an engine instance of it, loaded without a package.
#pragma once

#include <string>
#include <vector>

#include "actor_test_support.h"
#include "engine/actor/zactor.h"
#include "game/shell/resourceactor.h"
#include "tools/assetkit/actr_writer.h"

namespace animtest {

struct SegmentSpec {
  std::string name;
  int first, last;  // whole frames
};

// "bip01" (the root) > "bip01 pelvis" > "bip01 spine" > "bip01 neck" >
// "bip01 head", with "bip01 l thigh" and "bip01 r thigh" under the pelvis.
// Every bone's x position is keyed to its frame number over frames 0-200,
// so a node's pose tells which frame it shows.
assetkit::ActrWriter CharacterSkeleton(const std::vector<SegmentSpec>& segments);

// An actor resource bound to an engine instance of the model, as a loaded
// character model is (three channels a node, root "bip01").
class BoundActor : public ResourceActor {
 public:
  explicit BoundActor(ZActor* model);
};

// The engine started as far as actors need it, the log captured, models
// adopted into heap blocks: the actor tests' own fixture.
class AnimTest : public atest::ActorTest {};

// The frame a node shows (its keyed x position), rounded to whole frames.
int PosedFrame(const ZNodeInstance* node);

}  // namespace animtest

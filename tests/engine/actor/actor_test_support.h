// Shared fixtures of the actor tests: an engine heap and event list, a
// capture of the engine log, models made with the asset kit's writer, and a
// recorder of engine events.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actor/zactor.h"
#include "tools/assetkit/actr_writer.h"

namespace atest {

class ActorTest : public ::testing::Test {
 public:
  static std::string& Log();

 protected:
  void SetUp() override;
  void TearDown() override;
  // Copies the image into a heap block and checks it; null when refused.
  ZActor* Adopt(const assetkit::Bytes& image);
  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }
  std::vector<void*> blocks_;
};

// Records every raising of the named engine events as "name|text".
class EventRecorder {
 public:
  explicit EventRecorder(std::vector<std::string> names);
  std::vector<std::string> seen;
};

// Three-node tree: "root" (position keys 0..10 along x over frames 0-10),
// its children "motion" and "arm" (both constant), "hand" under "arm" with
// events "ANIMEVENT" at frames 0, 5 and 10; segments "walk" (frames 0-10) and
// "idle" (frames 2-4).
assetkit::ActrWriter SmallTree();

}  // namespace atest

// Shared set-up of the runtime tests: the kernel's services, a captured log,
// an injected frame and tick clock, and levels parsed from both forms.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "runtime/ctcondition.h"
#include "runtime/ctnodes.h"
#include "runtime/ctruntime.h"
#include "tools/assetkit/level_writer.h"

// Everything logged since the last ClearLog().
const std::string& Log();
void ClearLog();
bool LogHas(const std::string& text);

// The injected clocks: frames and ticks (1000 ticks a second).
extern uint32_t gFrame;
extern int64_t gTicks;

// A parsed world (null result kept: check Parsed()).
struct ParsedWorld {
  std::unique_ptr<CTWorld> world;
  int result = 0;
};
ParsedWorld Parse(const assetkit::Bytes& image);
ParsedWorld ParseText(const std::string& text);
inline ParsedWorld ParseLevel(const assetkit::Level& level, bool text) {
  return Parse(text ? assetkit::WriteLevelText(level) : assetkit::WriteLevelBinary(level));
}

// A node with a condition of the given settings in a one-sector level.
assetkit::LevelNode ConditionNode(const std::string& name, const assetkit::LevelCondition& condition);
assetkit::LevelNode RefPoint(const std::string& name);
assetkit::Level OneSector(std::vector<assetkit::LevelNode> nodes);

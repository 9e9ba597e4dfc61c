// The name tables of the text dumps.
#pragma once

#include <cstdint>

namespace zdump {

struct FlagName {
  const char* name;  // null ends a table
  std::uint32_t value;
};

extern const FlagName kSimulationCreateFlags[];
extern const FlagName kSimulationFlags[];
extern const FlagName kSolverFlags[];
extern const FlagName kJointFlags[];
extern const FlagName kSystemFlags[];
extern const FlagName kBodyFlags[];
extern const FlagName kBodyState[];
extern const FlagName kActorLinkFlags[];
extern const FlagName kRenderGeometryFlags[];
extern const FlagName kCollisionGeometryFlags[];
extern const FlagName kCollisionNodeFlags[];
extern const FlagName kControllerFlags[];
extern const FlagName kDrawFlags[];       // body draw flags, in the debug menu's order
extern const FlagName kJointDrawFlags[];
extern const char* const kRenderTypeNames[7];

}  // namespace zdump

// The demo stage's route data file "w_w1s1.air" (the world's name): a grid
// over the yard in front of the back wall, with nodes on the floor and on the
// tops of the three crates, linked where a person could walk.
#pragma once

#include <string>

#include "tools/assetkit/air_writer.h"

namespace demodata {

inline constexpr const char* kDemoRouteFile = "w_w1s1.air";

assetkit::RouteData DemoRouteData();
// Writes the file into the folder (with a trailing '/').
bool WriteDemoRouteData(const std::string& folder, std::string* error);

}  // namespace demodata

// The texts of the demo's string tables: every key the game uses with a
// readable English text (generated from the game's sources by
// scripts/gen_demo_strings.py).
#pragma once

namespace demodata {

struct DemoString {
  const char* key;
  const char* text;
};

extern const DemoString kGameStrings[];
extern const int kGameStringCount;

}  // namespace demodata

// A model of the demo stage damaged inside the game's data: the stage plays
// on without it, and the player is told on stderr once, not only in the log.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "game_run.h"
#include "tools/demodata/demodata.h"

namespace {

using gamerun::GameRun;
namespace script = gamerun::script;

uint32_t word(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// The offset of a named file of a package image at `base`, or npos.
size_t fileOffset(const std::string& bytes, size_t base, const std::string& name, uint32_t* size) {
  const uint32_t unit = word(bytes, base + 4), count = word(bytes, base + 12), index = word(bytes, base + 16);
  const uint32_t names = word(bytes, base + 40);
  if (unit == 0 || names == 0) return std::string::npos;
  for (uint32_t k = 0; k < count; ++k) {
    const size_t entry = base + size_t(index) * unit + size_t(k) * 32;
    const size_t at = base + size_t(names) * unit + word(bytes, entry + 12);
    if (bytes.compare(at, name.size() + 1, name.c_str(), name.size() + 1) != 0) continue;
    *size = word(bytes, entry + 8);
    return base + size_t(word(bytes, entry)) * unit;
  }
  return std::string::npos;
}

TEST_F(GameRun, ADamagedModelOfTheStageIsSaidOnceOnStderrAndThePlayGoesOn) {
  writeData(demodata::Options{false, {}});
  {
    std::fstream io(folder_ + "allpaks.pc", std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(io)), std::istreambuf_iterator<char>());
    uint32_t size = 0;
    const size_t sector = fileOffset(bytes, 0, "tovenarw_w1s1_main.pc", &size);
    ASSERT_NE(sector, std::string::npos);
    const size_t model = fileOffset(bytes, sector, "demo_crate_red", &size);
    ASSERT_NE(model, std::string::npos);
    ASSERT_GT(size, 0x84u);
    // The root node's link points far outside the model.
    io.seekp(std::streamoff(model + 0x80));
    io.write("\xEE\xEE\xEE\xEE", 4);
  }
  // Played on for a while: the package stays in use, nothing is said again.
  const gamerun::RunResult r = runScript(script::Stage("frames 300\nquit\n"), {"--world", "1", "--frames", kFrameCap});
  EXPECT_EQ(r.status, 0) << r.log;
  expectInOrder(r.log, {"actor model", "is damaged", "play starts"});
  const std::string told = "QWpc: the model \"demo_crate_red\" in the package tovenarw_w1s1_main is damaged and is left out\n";
  const size_t at = r.err.find(told);
  EXPECT_NE(at, std::string::npos) << r.err;
  if (at != std::string::npos) {
    EXPECT_EQ(r.err.find(told, at + 1), std::string::npos) << "said once: " << r.err;
  }
}

}  // namespace

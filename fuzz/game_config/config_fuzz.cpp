// The settings file as the launcher and the game read it: any bytes, any
// length; the record read is written back and must read again.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/config/gameconfig.h"

namespace {

std::string Folder() {
  char pattern[] = "/tmp/fuzz-config-XXXXXX";
  return mkdtemp(pattern) ? pattern : "/tmp";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = Folder();
  const std::string path = folder + "/QW2Config.cfg";
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  GameConfig config;
  GameConfigSetGameDefaults(&config);
  GameConfigReadResult r = ReadGameConfigFile(path.c_str(), &config);
  if (r == GAMECONFIG_READ_OK && size < kGameConfigFileSize) __builtin_trap();
  if (WriteGameConfigFile(path.c_str(), config) == GAMECONFIG_WRITE_OK) {
    GameConfig again;
    GameConfigSetGameDefaults(&again);
    if (ReadGameConfigFile(path.c_str(), &again) != GAMECONFIG_READ_OK) __builtin_trap();
    if (std::memcmp(&again, &config, sizeof config) != 0) __builtin_trap();
  }
  return 0;
}

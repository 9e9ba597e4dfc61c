// A script the effect editor saved, as this test program writes it back: the
// program loads no package, so it knows no texture by name and writes each
// texture the game named by its number instead.
#pragma once

#include <cstdint>
#include <string>

#include "engine/kernel/zkernel.h"

namespace devtoolsrun {

inline std::string NamesAsNumbers(const std::string& text) {
  // The first line holds the effect's own quoted name, which stays.
  const size_t keys = text.find('\n');
  if (keys == std::string::npos) return text;
  std::string out = text.substr(0, keys);
  for (size_t at = keys; at < text.size();) {
    const size_t open = text.find('"', at);
    const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
    if (close == std::string::npos) {
      out += text.substr(at);
      break;
    }
    out += text.substr(at, open - at);
    out += std::to_string(int32_t(zkStringCRC(text.substr(open + 1, close - open - 1).c_str())));
    at = close + 1;
  }
  return out;
}

}  // namespace devtoolsrun

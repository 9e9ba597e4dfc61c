// The effect script text: any bytes up to the first zero. What the reader
// made must be a consistent store: every used slot has its name's hash, at
// least one key and a key array it owns, and releasing the script frees
// every slot again.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/kernel/zkernel.h"
#include "game/fx/effectdata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool started = [] {
    zMakeCRCTable();
    return zInitHeap(nullptr, 64u << 20) == 1;
  }();
  if (!started) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  static CEffectData* store = new CEffectData;
  const int32_t made = store->ParseScript(text.c_str(), 0x5151);
  int32_t used = 0;
  for (const EffectDefinition& d : store->definitions) {
    if (d.nameHash == 0) continue;
    ++used;
    if (std::strlen(d.name) > 31 || d.nameHash != zkStringCRC(d.name)) __builtin_trap();
    if (d.keyCount < 1 || d.keys == nullptr) __builtin_trap();
    // Touch every key the definition claims.
    volatile uint32_t sum = 0;
    for (int32_t k = 0; k < d.keyCount; ++k) sum = sum + d.keys[k].values[kEffectValues - 1];
  }
  if (used != made) __builtin_trap();
  store->ReleaseScript(0x5151);
  if (store->FindFreeDefinition() != &store->definitions[0]) __builtin_trap();
  return 0;
}

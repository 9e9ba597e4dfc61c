// The compiled weapon tables: any bytes as each of the three files. A table
// the reader takes has every name ended inside its field, no negative count
// and only finite numbers; one it refuses leaves the destination untouched.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/kernel/zkernel.h"
#include "game/characters/weapontables.h"

namespace {

bool Ended(const char* field) { return std::memchr(field, 0, 32) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool started = [] {
    zMakeCRCTable();
    return zInitHeap(nullptr, 16u << 20) == 1;
  }();
  if (!started || size > (1u << 20)) return 0;
  const int32_t n = int32_t(size);
  WeaponNameRecord names[kWeaponKindCount];
  std::memset(names, 0x77, sizeof names);
  if (ParseWeaponNameTable(size > 0 ? data : nullptr, n, names)) {
    for (const WeaponNameRecord& r : names)
      if (!Ended(r.model) || !Ended(r.texture) || !Ended(r.hiresModel) || !Ended(r.hiresTexture)) __builtin_trap();
  } else if (reinterpret_cast<const uint8_t*>(names)[0] != 0x77) {
    __builtin_trap();
  }
  WeaponStats stats[kWeaponKindCount];
  if (ParseWeaponStatsTable(size > 0 ? data : nullptr, n, stats)) {
    for (const WeaponStats& s : stats)
      if (s.ClipSize < 0 || s.DamageAmount < 0 || s.Strength < 0 || !std::isfinite(s.WeaponRange) ||
          !std::isfinite(s.MaximumInaccuracy))
        __builtin_trap();
  }
  AmmoPickupRecord pickups[kAmmoClassCount];
  if (ParseAmmoPickupTable(size > 0 ? data : nullptr, n, pickups)) {
    for (const AmmoPickupRecord& r : pickups)
      if (!Ended(r.model) || !Ended(r.texture)) __builtin_trap();
  }
  return 0;
}

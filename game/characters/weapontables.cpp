// The tables the game reads, and their compiled copies from "general\weapons":
// a copy replaces the built-in table only when every record of it is sound.
#include "game/characters/weapontables.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"

// Keeps the live weapon tables and fills them from built-in data or from a package.
// LoadWeaponTables first resets all three tables, then LoadOne finds, loads and parses each file
// on its own. A parser checks size and content before it writes, so a table is either wholly
// replaced or left as it was. StatsOf gives the rest of the game a range-checked way into the
// stats.
WeaponNameRecord WeaponNames[kWeaponKindCount];
WeaponStats WeaponStatsTable[kWeaponKindCount];
AmmoPickupRecord AmmoPickups[kAmmoClassCount];

const char* const kWeaponNamesFile = "weaponnames";
const char* const kWeaponStatsFile = "weaponstats";
const char* const kAmmoPickupsFile = "ammopickups";

namespace {

// The tables hold the built-in values from the start of the program.
struct InitialTables {
  InitialTables() { ResetWeaponTables(); }
} sInitialTables;

// Accepts only the exact size, such as 22 * 128 = 2816 bytes for the names. A file of 2688 bytes
// is reported as 21 records, while 100 bytes, or the 0 passed for null data, gets the message
// about bytes.
bool SizeFits(const char* file, int32_t size, int32_t recordSize, int32_t count) {
  if (size == recordSize * count) return true;
  if (size <= 0 || size % recordSize != 0) {
    zkPrintf("*** ERROR *** weapon table '%s' is %d bytes, not %d records of %d bytes: built-in table kept\n", file,
             int(size), int(count), int(recordSize));
  } else {
    zkPrintf("*** ERROR *** weapon table '%s' holds %d records, not %d: built-in table kept\n", file,
             int(size / recordSize), int(count));
  }
  return false;
}

// Looks for the terminator within the 32 bytes of the field; without one, a string function would
// read on into the next field.
bool NameFieldSound(const char* file, int32_t record, const char* field) {
  if (std::memchr(field, 0, 32) != nullptr) return true;
  zkPrintf("*** ERROR *** weapon table '%s': record %d has a name without its end: built-in table kept\n", file,
           int(record));
  return false;
}

// Rejects NaN as well as both infinities, which simple range comparisons could let through.
bool FloatsFinite(const float* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

}  // namespace

// Copies only after the last record has passed, so `out` never holds a mix of old and new records.
// Checking stops at the first bad name, and only that one is logged.
bool ParseWeaponNameTable(const void* data, int32_t size, WeaponNameRecord* out) {
  if (!SizeFits(kWeaponNamesFile, data != nullptr ? size : 0, int32_t(sizeof(WeaponNameRecord)), kWeaponKindCount))
    return false;
  const auto* records = static_cast<const WeaponNameRecord*>(data);
  for (int32_t k = 0; k < kWeaponKindCount; ++k) {
    const WeaponNameRecord& r = records[k];
    if (!NameFieldSound(kWeaponNamesFile, k, r.model) || !NameFieldSound(kWeaponNamesFile, k, r.texture) ||
        !NameFieldSound(kWeaponNamesFile, k, r.hiresModel) || !NameFieldSound(kWeaponNamesFile, k, r.hiresTexture))
      return false;
  }
  std::memcpy(out, data, sizeof(WeaponNameRecord) * kWeaponKindCount);
  return true;
}

bool ParseWeaponStatsTable(const void* data, int32_t size, WeaponStats* out) {
  if (!SizeFits(kWeaponStatsFile, data != nullptr ? size : 0, int32_t(sizeof(WeaponStats)), kWeaponKindCount))
    return false;
  // The records hold integers and floats, so they are checked in a properly aligned local copy,
  // whatever the address of `data`.
  WeaponStats copy[kWeaponKindCount];
  std::memcpy(copy, data, sizeof copy);
  for (int32_t k = 0; k < kWeaponKindCount; ++k) {
    const WeaponStats& s = copy[k];
    // The list is written out by hand: a float field added to WeaponStats is checked only if it is
    // named here as well.
    const float floats[] = {s.FireRate, s.KickBack, s.KickBackActionMode, s.WeaponRange, s.SurrenderRange,
                            s.HolsterAngleZ, s.HolsterAngleY, s.HolsterAngleX, s.HolsterOffsetDresko.x,
                            s.HolsterOffsetDresko.y, s.HolsterOffsetDresko.z, s.HolsterOffsetFenwald.x,
                            s.HolsterOffsetFenwald.y, s.HolsterOffsetFenwald.z, s.InaccuracyInc,
                            s.MaximumInaccuracy, s.InaccuracyReducer};
    if (s.ClipSize < 0 || s.DamageAmount < 0 || s.Strength < 0 || !FloatsFinite(floats, int32_t(std::size(floats)))) {
      zkPrintf("*** ERROR *** weapon table '%s': record %d holds a negative count or a bad number: built-in table kept\n",
               kWeaponStatsFile, int(k));
      return false;
    }
  }
  std::memcpy(out, copy, sizeof copy);
  return true;
}

// Follows the same check-then-copy order as the name table, for 4 * 64 = 256 bytes.
bool ParseAmmoPickupTable(const void* data, int32_t size, AmmoPickupRecord* out) {
  if (!SizeFits(kAmmoPickupsFile, data != nullptr ? size : 0, int32_t(sizeof(AmmoPickupRecord)), kAmmoClassCount))
    return false;
  const auto* records = static_cast<const AmmoPickupRecord*>(data);
  for (int32_t c = 0; c < kAmmoClassCount; ++c)
    if (!NameFieldSound(kAmmoPickupsFile, c, records[c].model) ||
        !NameFieldSound(kAmmoPickupsFile, c, records[c].texture))
      return false;
  std::memcpy(out, data, sizeof(AmmoPickupRecord) * kAmmoClassCount);
  return true;
}

// Copies by the size of the live arrays, which match the built-in ones in type and count. Any
// values loaded earlier are overwritten.
void ResetWeaponTables() {
  std::memcpy(WeaponNames, kBuiltInWeaponNames, sizeof WeaponNames);
  std::memcpy(WeaponStatsTable, kBuiltInWeaponStats, sizeof WeaponStatsTable);
  std::memcpy(AmmoPickups, kBuiltInAmmoPickups, sizeof AmmoPickups);
}

namespace {

template <typename Parse, typename Record>
int32_t LoadOne(ZPackage* package, const char* file, Parse parse, Record* out) {
  // An absent file is only a warning, and returning here leaves the built-in table that
  // LoadWeaponTables has just restored.
  if (!WeaponPackageHasFile(package, file)) {
    zkPrintf("*** WARNING *** weapon table '%s' is not in the weapons package: built-in table used\n", file);
    return 0;
  }
  int32_t size = 0;
  void* data = zkLoadFileByName(package, file, nullptr, &size, nullptr, 0);
  // The parser copies what it accepts, so the loaded buffer is not needed after this call.
  const bool ok = parse(data, data != nullptr ? size : 0, out);
  // A file of a resident package is used in place and stays the package's.
  if (data != nullptr && !zkIsPackageResident(package)) zkHeapFree(data);
  return ok ? 1 : 0;
}

}  // namespace

// The reset comes first so that nothing from an earlier package survives where this one has no
// sound copy. The three loads are independent, so the result runs from 0 to 3 and one failure does
// not stop the others.
int32_t LoadWeaponTables(ZPackage* package) {
  ResetWeaponTables();
  if (package == nullptr) return 0;
  return LoadOne(package, kWeaponNamesFile, ParseWeaponNameTable, WeaponNames) +
         LoadOne(package, kWeaponStatsFile, ParseWeaponStatsTable, WeaponStatsTable) +
         LoadOne(package, kAmmoPickupsFile, ParseAmmoPickupTable, AmmoPickups);
}

// Walks the entries until the package returns null and compares name hashes, not the names
// themselves.
bool WeaponPackageHasFile(ZPackage* package, const char* name) {
  if (package == nullptr || name == nullptr) return false;
  const uint32_t crc = zkStringCRC(name);
  for (int i = 0;; ++i) {
    const ZPackageEntry* e = zkGetPackageEntry(package, i);
    if (e == nullptr) return false;
    if (e->nameCRC == crc) return true;
  }
}

// The pointer leads into the live table, so a later load or reset changes the values seen through
// it.
const WeaponStats* StatsOf(WeaponKind kind) {
  return kind >= 0 && kind < kWeaponKindCount ? &WeaponStatsTable[kind] : nullptr;
}

// Weapon kinds and the constant tables that describe them: which model and
// texture files a kind uses, its stats (clip, damage, rate, kick, range,
// surrender range, holster pose, strength, inaccuracy), the ammunition pickup
// models, and the classification of a kind (casing, ammunition class, long
// gun, automatic). Everything that parameterises a weapon's behaviour reads
// these tables, indexing them by kind or ammunition class.
//
// The tables are built into the program. The package "general\weapons" may
// carry compiled copies of them, which replace the built-in ones when the
// weapon system starts (LoadWeaponTables); a copy that is missing or damaged
// is logged and the built-in table stays.
//
// Compiled tables in the package, each a bare array of little-endian records
// in kind (or class) order, with no header; the record count is the file size
// divided by the record size and must be exactly the table's count:
//   "weaponnames"  22 WeaponNameRecord of 128 bytes (2816 bytes)
//   "weaponstats"  22 WeaponStats of 88 bytes (1936 bytes)
//   "ammopickups"   4 AmmoPickupRecord of 64 bytes (256 bytes)
// Every string field must end with a zero inside its 32 bytes; counts (clip,
// damage, strength) must not be negative and every float must be finite.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/kernel/zmaths.h"

// WeaponKind: 0-21; 22 is "no weapon" (an empty hand in a character's
// level properties), a valid and always empty index of per-kind arrays.
using WeaponKind = int32_t;
constexpr WeaponKind kWeaponKindCount = 22;
constexpr WeaponKind kNoWeapon = 22;

enum WeaponKinds : int32_t {
  WK_PISTOL_45C = 0, WK_PISTOL_45S = 1, WK_PISTOL_9MM = 2, WK_PISTOL_9MM_SILENCED = 3, WK_ENFORCER = 4,
  WK_SHOTGUN_12GAUGE = 5, WK_SHOTGUN_SPAZ = 6, WK_SMG_MP5 = 7, WK_SMG_9MM = 8, WK_SMG_TACTICAL = 9,
  WK_RIFLE_AK = 10, WK_RIFLE_M4 = 11, WK_RIFLE_STEY = 12, WK_SNIPER_PSG = 13, WK_KNIFE = 14,
  WK_GOLD_ENFORCER = 15, WK_FLINTLOCK = 16, WK_CHAINGUN = 17, WK_KIND_18 = 18, WK_KIND_19 = 19,
  WK_SUPER_SHOTGUN = 20, WK_TAMSK_SHOTGUN = 21,
};

// AmmoClass: indexes the pickup table, the pickup models and the heroes'
// four reserve counters.
enum AmmoClass : uint8_t { AMMO_PISTOL = 0, AMMO_SHELLS = 1, AMMO_SMG = 2, AMMO_RIFLE = 3 };
constexpr int32_t kAmmoClassCount = 4;

// ShellKind: the casing model the shell manager ejects.
enum ShellKind : uint8_t { SHELL_BRASS = 0, SHELL_SHOTGUN = 1, SHELL_CHAINGUN = 2 };

// One record of the weapon name table; an empty string means "none".
struct WeaponNameRecord {
  char model[32];         // "models\%s.obe", and "collision\%s.obe"
  char texture[32];       // "textures\%s.bmp"
  char hiresModel[32];    // "hiresweapons\%s.obe"
  char hiresTexture[32];  // "hiresweapons\textures\%s.bmp"
};
static_assert(sizeof(WeaponNameRecord) == 128);

// One record of the stats table: 22 words.
struct WeaponStats {
  int32_t ClipSize;
  int32_t DamageAmount;
  float FireRate;            // seconds the controlled hero waits between shots
  float KickBack;
  float KickBackActionMode;  // while the action-point mode runs waves
  float WeaponRange;         // length of the fire ray
  float SurrenderRange;      // 0 or less: never
  float HolsterAngleZ;       // degrees
  float HolsterAngleY;
  float HolsterAngleX;
  ZVector HolsterOffsetDresko;   // character kind 3; w is 0
  ZVector HolsterOffsetFenwald;  // character kind 2; w is 0
  int32_t Strength;
  float InaccuracyInc;       // degrees added by each shot
  float MaximumInaccuracy;
  float InaccuracyReducer;   // removed per frame while not firing
};
static_assert(sizeof(WeaponStats) == 88);
static_assert(offsetof(WeaponStats, HolsterOffsetDresko) == 40 && offsetof(WeaponStats, Strength) == 72);

struct AmmoPickupRecord {
  char model[32];    // "ammo pickups\models\%s.obe"
  char texture[32];  // "ammo pickups\textures\%s.bmp"
};
static_assert(sizeof(AmmoPickupRecord) == 64);

// The tables the game reads (built-in values until a compiled copy replaces them).
extern WeaponNameRecord WeaponNames[kWeaponKindCount];
extern WeaponStats WeaponStatsTable[kWeaponKindCount];
extern AmmoPickupRecord AmmoPickups[kAmmoClassCount];
// The built-in tables themselves (never changed).
extern const WeaponNameRecord kBuiltInWeaponNames[kWeaponKindCount];
extern const WeaponStats kBuiltInWeaponStats[kWeaponKindCount];
extern const AmmoPickupRecord kBuiltInAmmoPickups[kAmmoClassCount];
// The developer menu's labels of kinds 0-12 (null for the others).
extern const char* const WeaponLabels[kWeaponKindCount];

// The file names of the compiled tables inside "general\weapons".
extern const char* const kWeaponNamesFile;
extern const char* const kWeaponStatsFile;
extern const char* const kAmmoPickupsFile;

// Checks one compiled table and, when it is sound, copies it into `out`;
// otherwise logs "*** ERROR *** ..." naming the file and what is wrong and
// leaves `out` alone. `data` may be null (size 0).
bool ParseWeaponNameTable(const void* data, int32_t size, WeaponNameRecord* out);
bool ParseWeaponStatsTable(const void* data, int32_t size, WeaponStats* out);
bool ParseAmmoPickupTable(const void* data, int32_t size, AmmoPickupRecord* out);

struct ZPackage;
// Puts the built-in tables back, then replaces each by its compiled copy in
// the package where that copy is sound (a null package keeps the built-in
// ones). A missing copy logs a warning. The number of tables replaced.
int32_t LoadWeaponTables(ZPackage* package);
// Whether the package holds a file of that name (asked without the
// package's not-found lines: a weapon's optional files may be absent).
bool WeaponPackageHasFile(ZPackage* package, const char* name);
// Puts every built-in table back.
void ResetWeaponTables();

// Whether a kind (0-22) is a standard pistol (0-3): never counts its rounds.
inline bool IsStandardPistol(WeaponKind kind) { return kind >= 0 && kind <= 3; }
// The stats of a kind, or null for 22 and anything out of range.
const WeaponStats* StatsOf(WeaponKind kind);

// Weapon tables: spot values of the built-in tables, the classification of
// every kind, and the compiled tables of the weapons package: sound copies
// replace the built-in ones, damaged ones (truncated, wrong counts, names
// without their end, bad numbers) leave them with a log line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "game/characters/weaponsystem.h"
#include "game/characters/weapontables.h"
#include "shell_fixture.h"
#include "tools/assetkit/package_writer.h"

namespace {

TEST(WeaponTables, SpotValuesOfTheBuiltInTables) {
  // The tables are global and LoadWeaponTables can replace their contents, so the built-in values
  // are put back before anything is read.
  ResetWeaponTables();
  // Indexed by weapon kind, 0 to 21. Kind 14 has a clip of 0, so a clip size cannot be assumed to
  // be positive.
  const int32_t clips[kWeaponKindCount] = {12, 12, 12, 12, 6, 6, 8, 25, 40, 30, 32, 28, 30, 6, 0, 15, 1, 8, 15, 1, 10, 8};
  for (int32_t k = 0; k < kWeaponKindCount; ++k) EXPECT_EQ(WeaponStatsTable[k].ClipSize, clips[k]) << k;
  // Shotguns never make anyone surrender.
  EXPECT_LT(WeaponStatsTable[5].SurrenderRange, 0.0f);
  EXPECT_LT(WeaponStatsTable[6].SurrenderRange, 0.0f);
  EXPECT_EQ(WeaponStatsTable[13].DamageAmount, 200);
  EXPECT_FLOAT_EQ(WeaponStatsTable[13].WeaponRange, 250000.0f);
  EXPECT_FLOAT_EQ(WeaponStatsTable[8].InaccuracyInc, 0.45f);
  EXPECT_FLOAT_EQ(WeaponStatsTable[12].MaximumInaccuracy, 2.2f);
  EXPECT_EQ(WeaponStatsTable[6].Strength, 12);
  // Holster angles are stored Z, Y, X.
  EXPECT_FLOAT_EQ(WeaponStatsTable[20].HolsterAngleZ, 90.0f);
  // Kind 20 has different angles at the two ends, 90 and 0, so reading the three floats as X, Y, Z
  // would swap them and fail here. Kind 21's Y is in the middle and would pass either way.
  EXPECT_FLOAT_EQ(WeaponStatsTable[20].HolsterAngleX, 0.0f);
  EXPECT_FLOAT_EQ(WeaponStatsTable[21].HolsterAngleY, 180.0f);
  EXPECT_FLOAT_EQ(WeaponStatsTable[5].HolsterAngleZ, 35.0f);
  EXPECT_FLOAT_EQ(WeaponStatsTable[0].HolsterOffsetFenwald.z, -10.0f);
  EXPECT_FLOAT_EQ(WeaponStatsTable[13].HolsterOffsetFenwald.z, -11.0f);
  EXPECT_FLOAT_EQ(WeaponStatsTable[5].HolsterOffsetDresko.w, 0.0f);
  EXPECT_STREQ(WeaponNames[12].hiresModel, "aug_high");
  EXPECT_STREQ(WeaponNames[21].texture, "t_metspaz_low");
  EXPECT_STREQ(WeaponNames[18].model, "");
  EXPECT_STREQ(AmmoPickups[AMMO_RIFLE].model, "m4_clip");
  EXPECT_STREQ(AmmoPickups[AMMO_SHELLS].texture, "shellbox");
  EXPECT_STREQ(WeaponLabels[5], "12 gauge");
  // Labels are pointers and a kind without one holds null, while the names above are character
  // arrays where a missing model is an empty string. Code that prints a label has to check for
  // null first.
  EXPECT_EQ(WeaponLabels[13], nullptr);
}

TEST(WeaponTables, ClassificationOfEveryKind) {
  struct Row {
    uint8_t shell, ammo, longGun, automatic;
  };
  // Columns are shell, ammo class, long gun, automatic. The sniper row differs from the rifle row
  // only in not being automatic, and the chaingun draws on the same ammo class as the smg, 2, but
  // has a shell value of its own.
  const Row pistol{0, 0, 0, 0}, shotgun{1, 1, 1, 0}, smg{0, 2, 1, 1}, rifle{0, 3, 1, 1}, sniper{0, 3, 1, 0},
      chaingun{2, 2, 1, 1};
  const Row expected[CWeaponSystem::kKindSlots] = {pistol, pistol, pistol, pistol, pistol, shotgun, shotgun, smg,
                                                   smg,    smg,    rifle,  rifle,  rifle,  sniper,  pistol,  pistol,
                                                   shotgun, chaingun, pistol, pistol, shotgun, shotgun, pistol};
  // The loop includes kNoWeapon, which has its own row at the end of the array and classifies like
  // a pistol.
  for (int32_t k = 0; k <= kNoWeapon; ++k) {
    // No row contains 9, so an output that the call leaves unwritten fails the comparison.
    uint8_t shell = 9, ammo = 9, longGun = 9, automatic = 9;
    CWeaponSystem::ClassifyWeapon(k, &shell, &ammo, &longGun, &automatic);
    EXPECT_EQ(shell, expected[k].shell) << k;
    EXPECT_EQ(ammo, expected[k].ammo) << k;
    EXPECT_EQ(longGun, expected[k].longGun) << k;
    EXPECT_EQ(automatic, expected[k].automatic) << k;
  }
  CWeaponSystem::ClassifyWeapon(7, nullptr, nullptr, nullptr, nullptr);  // nothing to write, nothing fails
  uint8_t ammo = 9;
  // Each output pointer is optional by itself: the ammo class is still written when the other
  // three are null.
  CWeaponSystem::ClassifyWeapon(10, nullptr, &ammo, nullptr, nullptr);
  EXPECT_EQ(ammo, AMMO_RIFLE);
}

// Copies the raw memory of a table, so each case can damage its own bytes while the built-in table
// stays intact. The source must hold at least size readable bytes.
std::vector<uint8_t> Bytes(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(p, p + size);
}

// Restores the built-in tables after each test, because a table loaded from a package is global
// and would otherwise carry over into later tests.
class CompiledWeaponTables : public shelltest::ShellTest {
 protected:
  void TearDown() override {
    ResetWeaponTables();
    ShellTest::TearDown();
  }
};

TEST_F(CompiledWeaponTables, DamagedTablesKeepTheBuiltInOnesWithALogLine) {
  std::vector<uint8_t> names = Bytes(kBuiltInWeaponNames, sizeof kBuiltInWeaponNames);
  std::vector<uint8_t> stats = Bytes(kBuiltInWeaponStats, sizeof kBuiltInWeaponStats);
  std::vector<uint8_t> pickups = Bytes(kBuiltInAmmoPickups, sizeof kBuiltInAmmoPickups);
  auto unterminated = names;
  // All 32 bytes of the field are overwritten, offsets 672 to 703, so no terminating zero is left
  // inside it.
  std::memset(unterminated.data() + 5 * 128 + 32, 'x', 32);  // kind 5's texture runs into the next field
  auto negativeClip = stats;
  const int32_t minusOne = -1;
  // The clip size is the first field of an 88-byte record, so record 3's starts at byte 264.
  std::memcpy(negativeClip.data() + 3 * 88, &minusOne, 4);
  auto notANumber = stats;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::memcpy(notANumber.data() + 9 * 88 + 5 * 4, &nan, 4);  // kind 9's range
  auto oneMoreRecord = stats;
  // The extra record is a copy of a sound one and the size is still a multiple of 88, so the
  // record count is the only reason left to refuse the table.
  oneMoreRecord.insert(oneMoreRecord.end(), stats.begin(), stats.begin() + 88);
  auto pickupsUnterminated = pickups;
  // This field is the last 32 bytes of the table, 224 to 255, so a search for the terminator that
  // is not bounded by the field would run past the end of the data.
  std::memset(pickupsUnterminated.data() + 64 * 3 + 32, 'y', 32);

  struct Case {
    const char* what;
    int table;  // 0 names, 1 stats, 2 pickups
    std::vector<uint8_t> data;
    const char* message;
  };
  // A size that is not a whole number of records is reported in bytes: 22 * 128 - 1 = 2815, and 22
  // * 88 - 40 = 1896, which is 21 records and 48 bytes. A whole but wrong number is reported as a
  // record count. Empty data is reported in bytes too, although 0 divides evenly.
  const std::vector<Case> cases = {
      {"empty names", 0, {}, "weapon table 'weaponnames' is 0 bytes"},
      {"names cut by a byte", 0, std::vector<uint8_t>(names.begin(), names.end() - 1), "is 2815 bytes"},
      {"21 name records", 0, std::vector<uint8_t>(names.begin(), names.end() - 128), "holds 21 records, not 22"},
      {"unterminated name", 0, unterminated, "record 5 has a name without its end"},
      {"stats cut in a record", 1, std::vector<uint8_t>(stats.begin(), stats.end() - 40), "is 1896 bytes"},
      {"23 stats records", 1, oneMoreRecord, "holds 23 records, not 22"},
      {"negative clip", 1, negativeClip, "record 3 holds a negative count or a bad number"},
      {"range not a number", 1, notANumber, "record 9 holds a negative count or a bad number"},
      {"3 pickups", 2, std::vector<uint8_t>(pickups.begin(), pickups.end() - 64), "holds 3 records, not 4"},
      {"unterminated pickup", 2, pickupsUnterminated, "weapon table 'ammopickups': record 3"},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so a message from an earlier one cannot satisfy the checks.
    log().clear();
    WeaponNameRecord n[kWeaponKindCount];
    WeaponStats s[kWeaponKindCount];
    AmmoPickupRecord p[kAmmoClassCount];
    // A known fill makes any write to the destination visible after the call.
    std::memset(n, 0x5A, sizeof n);
    std::memset(s, 0x5A, sizeof s);
    std::memset(p, 0x5A, sizeof p);
    // The empty case passes a null pointer with size 0, which the parser has to refuse without
    // reading.
    const void* data = c.data.empty() ? nullptr : c.data.data();
    const int32_t size = int32_t(c.data.size());
    bool ok = true;
    if (c.table == 0) ok = ParseWeaponNameTable(data, size, n);
    if (c.table == 1) ok = ParseWeaponStatsTable(data, size, s);
    if (c.table == 2) ok = ParseAmmoPickupTable(data, size, p);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_TRUE(logged("*** ERROR *** ")) << c.what;
    EXPECT_TRUE(logged(c.message)) << c.what << "\n" << log();
    // The destination is left alone.
    const uint8_t* bytes = c.table == 0 ? reinterpret_cast<uint8_t*>(n)
                           : c.table == 1 ? reinterpret_cast<uint8_t*>(s)
                                          : reinterpret_cast<uint8_t*>(p);
    // Byte 0 belongs to record 0, which is sound in cases such as the bad range in record 9. A
    // parser that copied records while checking them would already have changed it, so the whole
    // table must be checked before anything is copied.
    EXPECT_EQ(bytes[0], 0x5A) << c.what;
  }
}

TEST_F(CompiledWeaponTables, SoundCopiesFromThePackageReplaceTheBuiltInTables) {
  WeaponStats stats[kWeaponKindCount];
  // Starting from the built-in values keeps the table valid. Only the two fields changed below can
  // show that the package's copy was taken.
  std::memcpy(stats, kBuiltInWeaponStats, sizeof stats);
  stats[11].ClipSize = 99;
  stats[4].FireRate = 0.25f;
  WeaponNameRecord names[kWeaponKindCount];
  std::memcpy(names, kBuiltInWeaponNames, sizeof names);
  // The built-in model of kind 18 is empty, so this name would show up only if the damaged names
  // table were accepted.
  std::strcpy(names[18].model, "mystery");
  // The writer gets the CRC of the package name with the top bit masked off, made from the same
  // name that zkOpenPackage is given below.
  assetkit::PackageWriter writer(zkStringCRC("weapons") & 0x7FFFFFFFu);
  ASSERT_TRUE(writer.AddFile("weaponstats", Bytes(stats, sizeof stats)));
  // A names table one byte short: damaged, so the built-in names stay.
  ASSERT_TRUE(writer.AddFile("weaponnames", Bytes(names, sizeof names - 1)));
  // No pickup table at all.
  ASSERT_TRUE(writer.Write(folder() + "weapons.pc"));
  ZPackage* package = zkOpenPackage("weapons");
  ASSERT_NE(package, nullptr);
  log().clear();
  // Each table is judged separately: the stats are taken although the names are damaged and the
  // pickups are absent. A damaged table logs an error, an absent one only a warning.
  EXPECT_EQ(LoadWeaponTables(package), 1);
  EXPECT_EQ(WeaponStatsTable[11].ClipSize, 99);
  EXPECT_FLOAT_EQ(WeaponStatsTable[4].FireRate, 0.25f);
  EXPECT_STREQ(WeaponNames[18].model, "");
  EXPECT_STREQ(AmmoPickups[0].model, "pistol_clip");
  EXPECT_TRUE(logged("*** ERROR *** weapon table 'weaponnames' is 2815 bytes")) << log();
  EXPECT_TRUE(logged("*** WARNING *** weapon table 'ammopickups' is not in the weapons package")) << log();
  zkClosePackage(package, 0);

  // Without a package every table is the built-in one again.
  EXPECT_EQ(LoadWeaponTables(nullptr), 0);
  // Back from 99 to 28: loading without a package undoes the earlier load instead of keeping its
  // values.
  EXPECT_EQ(WeaponStatsTable[11].ClipSize, 28);
}

}  // namespace

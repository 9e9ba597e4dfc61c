// The animation name tables: sizes, names at the block boundaries the
// animation set's offsets rely on, hashes that match the engine's, and the
// hero's two-handed remap.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "engine/kernel/zkernel.h"
#include "game/characters/animnames.h"

namespace {

// Pinned counts also fix the last valid id of each table, for example 173 for 174 enemy names. The
// remap is shorter than the hero table: its 113 entries cover hero ids 0 to 112 only, so an id
// from 113 to 206 must not index it.
TEST(AnimNames, TablesHaveTheirSizes) {
  EXPECT_EQ(kEnemyAnimCount, 174);
  EXPECT_EQ(kHeroAnimCount, 207);
  EXPECT_EQ(kBossAnimCount, 45);
  EXPECT_EQ(kHeroTwoHandedRemapCount, 113);
}

// Each row carries its own table's count, so the bounds check always matches the table being read.
struct NameCase {
  const char* const* table;
  int count;
  int id;
  const char* name;
};

// The first and last name of every block: a shifted or missing line moves
// one of them.
TEST(AnimNames, NamesAtTheBlockBoundaries) {
  const NameCase cases[] = {
      {kEnemyAnimNames, kEnemyAnimCount, 0, "e_1h_s_run_light"},
      {kEnemyAnimNames, kEnemyAnimCount, 6, "e_1h_s_breathe"},
      {kEnemyAnimNames, kEnemyAnimCount, 8, "e_1h_s_aim"},
      {kEnemyAnimNames, kEnemyAnimCount, 47, "e_1h_s_fire"},
      {kEnemyAnimNames, kEnemyAnimCount, 52, "e_1h_c_wb_reload"},
      {kEnemyAnimNames, kEnemyAnimCount, 53, "e_2h_s_run_light"},
      {kEnemyAnimNames, kEnemyAnimCount, 59, "e_2h_s_breathe"},
      {kEnemyAnimNames, kEnemyAnimCount, 100, "e_2h_s_fire"},
      {kEnemyAnimNames, kEnemyAnimCount, 105, "e_2h_c_wb_reload"},
      {kEnemyAnimNames, kEnemyAnimCount, 106, "e_2h_s_shotgun_fire"},
      {kEnemyAnimNames, kEnemyAnimCount, 112, "e_2h_s_rifle_fire"},
      {kEnemyAnimNames, kEnemyAnimCount, 118, "e_1h_s_uzi_fire"},
      {kEnemyAnimNames, kEnemyAnimCount, 124, "e_1h_s_rev_fire"},
      {kEnemyAnimNames, kEnemyAnimCount, 129, "e_1h_c_wb_rev_reload"},
      {kEnemyAnimNames, kEnemyAnimCount, 130, "e_g_s_roll_n"},
      {kEnemyAnimNames, kEnemyAnimCount, 171, "e_g_c_surrender_execute"},
      {kEnemyAnimNames, kEnemyAnimCount, 173, "e_1h_s_breath_alt"},
      {kHeroAnimNames, kHeroAnimCount, 0, "p_g_s_death01"},
      {kHeroAnimNames, kHeroAnimCount, 18, "p_1h_c_breathe"},
      {kHeroAnimNames, kHeroAnimCount, 39, "p_1h_s_breathe"},
      {kHeroAnimNames, kHeroAnimCount, 40, "p_1h_s_breathe_np"},
      {kHeroAnimNames, kHeroAnimCount, 106, "p_1h_c_turnonspot_l"},
      {kHeroAnimNames, kHeroAnimCount, 107, "p_1h_s_rev_fire"},
      {kHeroAnimNames, kHeroAnimCount, 112, "p_1h_castrel_grenade"},
      {kHeroAnimNames, kHeroAnimCount, 122, "p_g_s_grenade"},
      {kHeroAnimNames, kHeroAnimCount, 123, "p_2h_c_breathe"},
      {kHeroAnimNames, kHeroAnimCount, 206, "p_2h_c_turnonspot_l"},
      {kBossAnimNames, kBossAnimCount, 0, "shotgun_run01"},
      {kBossAnimNames, kBossAnimCount, 38, "shotgun_enraged"},
      {kBossAnimNames, kBossAnimCount, 39, "run_game2book"},
      {kBossAnimNames, kBossAnimCount, 44, "run_book2left"},
  };
  for (const NameCase& c : cases) {
    // The assertion leaves the test before an id past the end could index the table.
    ASSERT_LT(c.id, c.count);
    EXPECT_STREQ(c.table[c.id], c.name) << "id " << c.id;
  }
  // The id constants name the same entries.
  EXPECT_EQ(EnemyAnim::e_2h_s_shotgun_fire, 106);
  // The name at id 41 repeats the one at 39, so its constant needs a spelling of its own.
  EXPECT_EQ(EnemyAnim::e_1h_s_sidestep_e_2, 41);
  EXPECT_EQ(HeroAnim::p_1h_s_breathe, 39);
  EXPECT_EQ(BossAnim::run_book2left, 44);
}

// Every stored hash is the engine's hash of its name, and names are unique
// within a table except the two sidestep pairs each hand block repeats.
TEST(AnimNames, HashesMatchAndOnlyTheSidestepsRepeat) {
  zMakeCRCTable();
  struct Table {
    const char* const* names;
    const uint32_t* crcs;
    int count;
    const char* prefix;
  };
  const Table tables[] = {{kEnemyAnimNames, kEnemyAnimCRCs, kEnemyAnimCount, "e_"},
                          {kHeroAnimNames, kHeroAnimCRCs, kHeroAnimCount, "p_"},
                          {kBossAnimNames, kBossAnimCRCs, kBossAnimCount, ""}};
  // Holds bare indices from all three tables together; the table check in the loop is what ties
  // them to the enemy names.
  std::set<int> repeats;
  for (const Table& t : tables) {
    std::map<std::string, int> first;
    for (int i = 0; i < t.count; ++i) {
      EXPECT_EQ(t.crcs[i], zkStringCRC(t.names[i])) << t.names[i];
      EXPECT_EQ(std::strncmp(t.names[i], t.prefix, std::strlen(t.prefix)), 0) << t.names[i];
      // On a duplicate, emplace inserts nothing and returns the earlier entry, so it->second stays
      // the index of the first occurrence.
      auto [it, fresh] = first.emplace(t.names[i], i);
      if (!fresh) {
        EXPECT_EQ(t.names, kEnemyAnimNames) << t.names[i];
        // A repeat sits two entries after its first occurrence: 41 against 39, 42 against 40, and
        // likewise 94 and 95 against 92 and 93.
        EXPECT_EQ(i - it->second, 2) << t.names[i];
        repeats.insert(i);
      }
    }
  }
  // The second hand block starts at id 53, so its repeats are the first block's moved by 53: 41 +
  // 53 = 94 and 42 + 53 = 95. Set equality also fails when an expected repeat disappears.
  EXPECT_EQ(repeats, (std::set<int>{41, 42, 94, 95}));
}

TEST(AnimNames, TwoHandedRemapLeadsIntoTheTwoHandedBlock) {
  // The targets follow no fixed offset (18 to 123 adds 105, 106 to 206 adds 100), and several ids
  // may share one: 39 and 40 both give 151, so the remap cannot be inverted.
  const std::pair<int, int> cases[] = {{0, 0},     {17, 0},    {18, 123},  {19, 124},  {20, 0},
                                       {35, 137},  {39, 151},  {40, 151},  {56, 167},  {57, 0},
                                       {74, 198},  {75, 0},    {88, 167},  {106, 206}, {112, 0}};
  for (auto [from, to] : cases) EXPECT_EQ(kHeroTwoHandedRemap[from], to) << "id " << from;
  int mapped = 0;
  for (int i = 0; i < kHeroTwoHandedRemapCount; ++i) {
    const int to = kHeroTwoHandedRemap[i];
    // Zero marks an id without a two-handed counterpart. It cannot be mistaken for a target, as
    // hero id 0 is p_g_s_death01, outside the two-handed names.
    if (to == 0) continue;
    ++mapped;
    ASSERT_LT(to, kHeroAnimCount);
    EXPECT_EQ(std::strncmp(kHeroAnimNames[to], "p_2h_", 5), 0) << i << " -> " << kHeroAnimNames[to];
  }
  // The loop skips zeros, so only this total notices a mapping that was lost; 113 - 80 leaves 33
  // unmapped ids.
  EXPECT_EQ(mapped, 80);
}

}  // namespace

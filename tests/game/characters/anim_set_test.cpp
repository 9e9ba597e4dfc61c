// Animation sets: enemy ids shifted into the block of the weapon in hand,
// the breathe fallbacks of a model that lacks an animation, the hash queries
// that tell resolved from unresolved, the hero's two-handed ids, the reverse
// lookup from a hash, and the shared sets: one answer per name for every
// character of a side, alive while any character holds it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/kernel/zkernel.h"
#include "game/characters/animset.h"

namespace {

// An engine instance reduced to what the lookups read: its segment table.
class FakeModel {
 public:
  explicit FakeModel(const std::vector<std::string>& names) {
    for (size_t i = 0; i < names.size(); ++i)
      segments.push_back(ZAnimSegment{zkStringCRC(names[i].c_str()), int32_t(i) * 1024, int32_t(i) * 1024 + 8192, 0,
                                      0, 0, {0, 0}});
    instance.segments = segments.empty() ? nullptr : segments.data();
    instance.segmentCount = uint32_t(segments.size());
  }
  const ZAnimSegment* Find(const char* name) const { return zaFindAnimSegmentByName(&instance, name); }
  std::vector<ZAnimSegment> segments;
  ZActorInstance instance{};
};

class AnimSets : public ::testing::Test {
 protected:
  void SetUp() override { zMakeCRCTable(); }
  void TearDown() override {
    // No shared set outlives a test.
    for (AnimSetSide side : {ANIMSET_NONHERO, ANIMSET_HERO})
      while (CAnimSet::PeekShared(side) != nullptr) CAnimSet::ReleaseShared(CAnimSet::PeekShared(side));
  }
  static const char* NameOf(const ZAnimSegment* s) { return s ? CAnimSet::AnimNameFromHash(s->nameCRC) : "(null)"; }
};

TEST_F(AnimSets, WeaponOffsetsByKindAndPartOfTheBlock) {
  struct Case {
    int32_t kind, body, fire;
  };
  const Case cases[] = {{4, 0, 77},   {15, 0, 77},  {16, 0, 77},  {5, 53, 59},  {6, 53, 59}, {20, 53, 59},
                        {21, 53, 59}, {7, 53, 53},  {10, 53, 53}, {11, 53, 53}, {12, 53, 53}, {8, 0, 71},
                        {13, 53, 65}, {0, 0, 0},    {9, 0, 0},    {22, 0, 0},   {-1, 0, 0}};
  for (const Case& c : cases) {
    for (int32_t id : {0, 6, 46}) EXPECT_EQ(CAnimSet::GetWeaponOffset(id, c.kind), c.body) << c.kind << " id " << id;
    for (int32_t id : {47, 52}) EXPECT_EQ(CAnimSet::GetWeaponOffset(id, c.kind), c.fire) << c.kind << " id " << id;
    for (int32_t id : {53, 100, 173, -1}) EXPECT_EQ(CAnimSet::GetWeaponOffset(id, c.kind), 0) << c.kind << " id " << id;
  }
  // Every shifted fire and reload id names the fire or reload of its weapon.
  const int32_t fireKinds[] = {4, 5, 7, 8, 13};
  const char* fireNames[] = {"e_1h_s_rev_fire", "e_2h_s_shotgun_fire", "e_2h_s_fire", "e_1h_s_uzi_fire",
                             "e_2h_s_rifle_fire"};
  for (int i = 0; i < 5; ++i)
    EXPECT_STREQ(kEnemyAnimNames[47 + CAnimSet::GetWeaponOffset(47, fireKinds[i])], fireNames[i]);
}

TEST_F(AnimSets, EnemyIdsResolveInTheBlockOfTheWeapon) {
  FakeModel model({"e_1h_s_fire", "e_2h_s_shotgun_fire", "e_2h_s_run_light", "e_1h_s_run_light", "e_2h_s_aim",
                   "e_1h_s_aim", "e_2h_s_rifle_reload", "e_g_s_roll_n", "e_1h_s_breath_alt"});
  struct Case {
    int32_t id, kind;
    const char* name;  // null: no segment
    int32_t offset;
  };
  const Case cases[] = {
      {47, 5, "e_2h_s_shotgun_fire", 59}, {47, 9, "e_1h_s_fire", 0},      {53, 5, "e_2h_s_run_light", 0},
      {53, 9, "e_2h_s_run_light", 0},     {0, 10, "e_2h_s_run_light", 53}, {0, 9, "e_1h_s_run_light", 0},
      {8, 13, "e_2h_s_aim", 53},          {8, 4, "e_1h_s_aim", 0},         {48, 13, "e_2h_s_rifle_reload", 65},
      {130, 5, "e_g_s_roll_n", 0},        {173, 0, "e_1h_s_breath_alt", 0}, {174, 0, nullptr, 0},
      {-1, 0, nullptr, 0},                {100000, 5, nullptr, 0},
  };
  CAnimSet set;
  for (const Case& c : cases) {
    int32_t offset = -7;
    const ZAnimSegment* s = set.GetEnemyAnim(&model.instance, c.id, c.kind, &offset);
    if (c.name == nullptr) {
      EXPECT_EQ(s, nullptr) << c.id;
      continue;
    }
    EXPECT_EQ(s, model.Find(c.name)) << c.id << "/" << c.kind << " gave " << NameOf(s);
    EXPECT_EQ(offset, c.offset) << c.id << "/" << c.kind;
    EXPECT_EQ(set.GetEnemyAnimHash(c.id, c.kind), zkStringCRC(c.name)) << c.id << "/" << c.kind;
  }
}

// A model that lacks an animation stands breathing: the breathe of the hand
// block the weapon selects, else the one-handed breathe once that is
// resolved, else nothing.
TEST_F(AnimSets, MissingEnemyAnimationsFallBackToABreathe) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    bool breatheResolved;  // id 6 asked for first
    int32_t id, kind;
    const char* expected;  // null: no segment
  };
  const Case cases[] = {
      {"shotgun fire, two-handed breathe", {"e_2h_s_breathe"}, false, 47, 5, "e_2h_s_breathe"},
      {"shotgun fire, both breathes", {"e_1h_s_breathe", "e_2h_s_breathe"}, true, 47, 5, "e_2h_s_breathe"},
      {"shotgun fire, one-handed breathe resolved", {"e_1h_s_breathe"}, true, 47, 5, "e_1h_s_breathe"},
      {"shotgun fire, one-handed breathe unresolved", {"e_1h_s_breathe"}, false, 47, 5, nullptr},
      {"revolver fire, one-handed breathe", {"e_1h_s_breathe", "e_2h_s_breathe"}, false, 47, 4, "e_1h_s_breathe"},
      {"two-handed aim", {"e_1h_s_breathe", "e_2h_s_breathe"}, false, 8, 7, "e_2h_s_breathe"},
      {"one-handed aim", {"e_1h_s_breathe"}, false, 8, 0, "e_1h_s_breathe"},
      {"no breathe at all", {"e_1h_s_aim"}, true, 47, 5, nullptr},
      {"two-handed run, no breathe", {"e_1h_s_aim"}, false, 53, 0, nullptr},
      {"two-handed run", {"e_1h_s_breathe"}, false, 53, 0, "e_1h_s_breathe"},
  };
  for (const Case& c : cases) {
    FakeModel model(c.names);
    CAnimSet set;
    if (c.breatheResolved) set.GetEnemyAnim(&model.instance, 6, 0);
    const ZAnimSegment* s = set.GetEnemyAnim(&model.instance, c.id, c.kind);
    if (c.expected == nullptr)
      EXPECT_EQ(s, nullptr) << c.what << " gave " << NameOf(s);
    else
      EXPECT_EQ(s, model.Find(c.expected)) << c.what << " gave " << NameOf(s);
  }
}

// Ids past the weapon blocks take the one-handed breathe only once it is
// resolved; an instance without segments fills nothing.
TEST_F(AnimSets, GeneralIdsFallBackToAResolvedBreatheOnly) {
  FakeModel model({"e_1h_s_breathe"});
  CAnimSet set;
  EXPECT_EQ(set.GetEnemyAnim(&model.instance, 150, 0), nullptr);
  EXPECT_EQ(set.GetEnemyAnimHash(150, 0), kAnimHashUnresolved);
  ASSERT_NE(set.GetEnemyAnim(&model.instance, 6, 0), nullptr);
  EXPECT_EQ(set.GetEnemyAnim(&model.instance, 150, 0), model.Find("e_1h_s_breathe"));

  FakeModel empty({});
  CAnimSet fresh;
  EXPECT_EQ(fresh.GetEnemyAnim(&empty.instance, 47, 5), nullptr);
  for (const ZAnimSegment* slot : fresh.slots) EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(fresh.GetEnemyAnim(nullptr, 47, 5), nullptr);
}

TEST_F(AnimSets, HashQueriesTellUnresolvedFromPastTheTable) {
  FakeModel model({"e_2h_s_shotgun_fire", "p_1h_s_breathe"});
  CAnimSet set;
  EXPECT_EQ(set.GetEnemyAnimHash(47, 5), kAnimHashUnresolved);
  EXPECT_EQ(set.GetEnemyAnimHash(174, 5), 0u);
  EXPECT_EQ(set.GetEnemyAnimHash(-3, 5), 0u);
  EXPECT_EQ(set.GetPlayerAnimHash(39), kAnimHashUnresolved);
  EXPECT_EQ(set.GetPlayerAnimHash(207), 0u);
  set.GetEnemyAnim(&model.instance, 47, 5);
  EXPECT_EQ(set.GetEnemyAnimHash(47, 5), zkStringCRC("e_2h_s_shotgun_fire"));
  EXPECT_EQ(set.GetEnemyAnimHash(47, 9), kAnimHashUnresolved);  // the one-handed fire is another slot
  EXPECT_EQ(set.GetPlayerAnim(&model.instance, 39), model.Find("p_1h_s_breathe"));
  EXPECT_EQ(set.GetPlayerAnimHash(39), zkStringCRC("p_1h_s_breathe"));
  set.Clear();
  EXPECT_EQ(set.GetEnemyAnimHash(47, 5), kAnimHashUnresolved);
  EXPECT_EQ(set.GetPlayerAnimHash(39), kAnimHashUnresolved);
}

TEST_F(AnimSets, HeroIdsAndTheirTwoHandedIds) {
  FakeModel model({"p_1h_s_breathe", "p_2h_s_breathe", "p_2h_c_wb_breathe", "p_1h_c_turnonspot_l",
                   "p_2h_c_turnonspot_l", "p_1h_s_uzi_fire"});
  const std::pair<int32_t, const char*> cases[] = {
      {39, "p_2h_s_breathe"},  {40, "p_2h_s_breathe"},      {35, "p_2h_c_wb_breathe"},
      {106, "p_2h_c_turnonspot_l"}, {57, "p_1h_s_uzi_fire"}, {206, "p_2h_c_turnonspot_l"},
  };
  CAnimSet set;
  for (auto [id, name] : cases)
    EXPECT_EQ(set.GetPlayerAnim(&model.instance, CAnimSet::TwoHandedHeroId(id)), model.Find(name)) << id;
  for (int32_t id : {0, 57, 112, 113, 151, 206, -1, 500}) EXPECT_EQ(CAnimSet::TwoHandedHeroId(id), id);
  EXPECT_EQ(set.GetPlayerAnim(&model.instance, 207), nullptr);
  EXPECT_EQ(set.GetPlayerAnim(&model.instance, -1), nullptr);
  EXPECT_EQ(set.GetPlayerAnim(&model.instance, 0), nullptr);  // the model lacks it
}

TEST_F(AnimSets, NameFromHashSearchesEveryTable) {
  const char* names[] = {"e_1h_s_run_light", "e_1h_s_breath_alt", "shotgun_run01", "run_book2left",
                         "p_g_s_death01", "p_2h_c_turnonspot_l"};
  for (const char* n : names) EXPECT_STREQ(CAnimSet::AnimNameFromHash(zkStringCRC(n)), n);
  EXPECT_STREQ(CAnimSet::AnimNameFromHash(zkStringCRC("no_such_animation")), "(Not Found)");
  EXPECT_STREQ(CAnimSet::AnimNameFromHash(0), "(Not Found)");
}

// Every character of a side draws from one set: the first model to resolve a
// name answers it for all, even for a model that carries its own record or
// none.
TEST_F(AnimSets, ASharedSetAnswersEachNameOnce) {
  FakeModel first({"e_1h_s_aim", "e_1h_s_breathe"});
  FakeModel second({"e_1h_s_breathe", "e_1h_s_aim"});
  FakeModel bare({"e_g_s_roll_n"});
  CAnimSet* a = CAnimSet::AcquireShared(ANIMSET_NONHERO);
  CAnimSet* b = CAnimSet::AcquireShared(ANIMSET_NONHERO);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  const ZAnimSegment* aim = a->GetEnemyAnim(&first.instance, 8, 0);
  ASSERT_EQ(aim, first.Find("e_1h_s_aim"));
  EXPECT_EQ(b->GetEnemyAnim(&second.instance, 8, 0), aim);
  EXPECT_EQ(b->GetEnemyAnim(&bare.instance, 8, 0), aim);
  EXPECT_NE(CAnimSet::AcquireShared(ANIMSET_HERO), a);
  CAnimSet::ReleaseShared(CAnimSet::PeekShared(ANIMSET_HERO));
}

// A character that goes gives back its use; the set stays for those that
// still hold it and goes with the last of them.
TEST_F(AnimSets, SharedSetLivesWhileAnyCharacterHoldsIt) {
  FakeModel model({"e_1h_s_aim"});
  CAnimSet* first = CAnimSet::AcquireShared(ANIMSET_NONHERO);
  CAnimSet* second = CAnimSet::AcquireShared(ANIMSET_NONHERO);
  CAnimSet* hero = CAnimSet::AcquireShared(ANIMSET_HERO);
  EXPECT_EQ(CAnimSet::SharedUsers(ANIMSET_NONHERO), 2);
  EXPECT_EQ(CAnimSet::SharedUsers(ANIMSET_HERO), 1);
  ASSERT_NE(second->GetEnemyAnim(&model.instance, 8, 0), nullptr);

  CAnimSet::ReleaseShared(first);  // one character deleted
  ASSERT_EQ(CAnimSet::PeekShared(ANIMSET_NONHERO), second);
  EXPECT_EQ(second->GetEnemyAnimHash(8, 0), zkStringCRC("e_1h_s_aim"));
  CAnimSet::ReleaseShared(nullptr);
  CAnimSet unshared;
  CAnimSet::ReleaseShared(&unshared);  // not a shared set: ignored
  EXPECT_EQ(CAnimSet::SharedUsers(ANIMSET_NONHERO), 1);

  CAnimSet::ClearShared();  // a stage starts
  EXPECT_EQ(second->GetEnemyAnimHash(8, 0), kAnimHashUnresolved);
  CAnimSet::ReleaseShared(second);
  EXPECT_EQ(CAnimSet::PeekShared(ANIMSET_NONHERO), nullptr);
  EXPECT_EQ(CAnimSet::SharedUsers(ANIMSET_NONHERO), 0);
  EXPECT_EQ(CAnimSet::PeekShared(ANIMSET_HERO), hero);

  CAnimSet* next = CAnimSet::AcquireShared(ANIMSET_NONHERO);  // the next character makes a new one
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->GetEnemyAnimHash(8, 0), kAnimHashUnresolved);
  EXPECT_EQ(CAnimSet::SharedUsers(ANIMSET_NONHERO), 1);
  CAnimSet::ReleaseShared(next);
  CAnimSet::ReleaseShared(hero);
}

}  // namespace

// The boss's health bars: how the loaded health is split, which bar takes the
// damage, the overdraft of a hit that empties a bar, the phase the AI reads,
// the one-update flag of a lost bar, bar counts the level gets wrong, and a
// damage count at the top of its range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "game/ai/actionpointmode.h"
#include "game/ai/aibase.h"
#include "game/ai/bossentity.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/worldsector.h"
#include "shell_fixture.h"
#include "tests/game/characters/standin_brain.h"

namespace {

class BossTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    TexpInstallGameClasses();
    SetCharacterControllers(&plain);
    sector = std::make_unique<WorldSectorBaseBase>("arena", nullptr, nullptr);
    sector->active = 1;
  }
  void TearDown() override {
    for (BossEntity* b : bosses) {
      delete b->ai;
      b->ai = nullptr;
      b->m_class = nullptr;
      delete b;
    }
    ClearSectorCharacterLists();
    SetCharacterControllers(nullptr);
    ShellTest::TearDown();
  }
  // A boss loaded from its level block with this health and bar count.
  BossEntity* load(int16_t health, int8_t bars) {
    auto props = std::make_unique<texp_GrellEntity>();
    props->m_health = health;
    props->m_numHealthBars = bars;
    props->m_armour = 0;  // the block is not zeroed when made: a level sets every field
    props->m_partOfActionMode = 0;
    props->m_assignedPath = CTNodeRef{0, nullptr};
    props->m_startDirectlyInActionPoint = CTNodeRef{0, nullptr};
    props->m_deathPickup = CTNodeRef{0, nullptr};
    auto* b = new BossEntity("boss", CK_GRELL);
    bosses.push_back(b);
    b->m_class = props.get();
    blocks.push_back(std::move(props));
    b->sector = sector.get();
    b->m_flags |= CTNODE_VISIBLE | CTNODE_ENABLED;
    // A node with a model: without one the health would load as indestructible.
    b->m_stateCount = 1;
    std::strcpy(b->m_stateActorNames[0], "grell");
    b->OnLoad(nullptr, 0);
    if (b->ai == nullptr) b->ai = new CAIBase(b);
    return b;
  }
  // One update's bookkeeping after the health changed to h.
  static void step(BossEntity* b, int32_t h) {
    b->health = float(h);
    b->UpdateBars();
  }

  PlainAIControllers plain;
  std::unique_ptr<WorldSectorBaseBase> sector;
  std::vector<BossEntity*> bosses;
  std::vector<std::unique_ptr<texp_GrellEntity>> blocks;
};

TEST_F(BossTest, TheLoadedHealthIsSplitIntoBarsUsedFromTheHighest) {
  struct Case {
    int16_t health;
    int8_t bars;
    int32_t count, perBar, current;
  } cases[] = {
      {101, 2, 2, 50, 1},   // the point left by the division belongs to no bar
      {300, 3, 3, 100, 2},  // the highest bar is used first
      {500, 5, 5, 100, 4},
      {90, 1, 1, 90, 0},
      // Counts the 5-entry table cannot hold, or nothing to divide by: clamped.
      {100, 0, 1, 100, 0},
      {100, -3, 1, 100, 0},
      {100, 9, 5, 20, 4},
  };
  for (const Case& c : cases) {
    BossEntity* b = load(c.health, c.bars);
    EXPECT_EQ(b->kindFlags & EKF_BOSS, uint32_t(EKF_BOSS)) << c.bars;
    EXPECT_EQ(b->healthBarCount, c.count) << int(c.bars);
    EXPECT_EQ(b->healthPerBar, c.perBar) << int(c.bars);
    EXPECT_EQ(b->currentBar, c.current) << int(c.bars);
    for (int32_t i = 0; i < BossEntity::kMaxBars; ++i)
      EXPECT_EQ(b->healthBars[i], i < c.count ? c.perBar : 0) << int(c.bars) << " bar " << i;
    EXPECT_EQ(b->lastHealth, c.health);
  }
}

TEST_F(BossTest, ABarCountOutsideOneToFiveIsLoggedWithWhatIsUsed) {
  struct Case {
    int8_t bars;
    const char* logLine;  // null: nothing logged
  } cases[] = {
      {0, "m_numHealthBars = 0 is outside 1-5; using 1"},
      {-2, "m_numHealthBars = -2 is outside 1-5; using 1"},
      {7, "m_numHealthBars = 7 is outside 1-5; using 5"},
      {3, nullptr},
  };
  for (const Case& c : cases) {
    log().clear();
    load(100, c.bars);
    if (c.logLine != nullptr)
      EXPECT_TRUE(logged(c.logLine)) << int(c.bars) << ": " << log();
    else
      EXPECT_FALSE(logged("m_numHealthBars")) << log();
  }
}

TEST_F(BossTest, HealthChangesMoveThroughTheBarsCarryingTheOverdraft) {
  // Each row: the health after an update, then the bars, the current bar, the
  // lost flag and the AI's phase expected after it. Three bars of 100.
  struct Step {
    const char* what;
    int32_t health;
    int32_t bars[3];
    int32_t current, lost, phase;
  } steps[] = {
      {"a hit inside the bar", 270, {100, 100, 70}, 2, 0, 0},
      {"nothing happens", 270, {100, 100, 70}, 2, 0, 0},
      {"a heal may overfill the bar", 290, {100, 100, 90}, 2, 0, 0},
      {"two hits past the bar: the overdraft comes off the next", 180, {100, 80, -20}, 1, 1, 1},
      {"the flag lasts one update", 180, {100, 80, -20}, 1, 0, 1},
      {"exactly empty", 100, {100, 0, -20}, 0, 1, 2},
      {"the last bar is emptied without a phase", 0, {0, 0, -20}, -1, 1, 2},
      {"after the end nothing changes", -30, {0, 0, -20}, -1, 0, 2},
  };
  BossEntity* b = load(300, 3);
  for (const Step& s : steps) {
    step(b, s.health);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(b->healthBars[i], s.bars[i]) << s.what << ", bar " << i;
    EXPECT_EQ(b->currentBar, s.current) << s.what;
    EXPECT_EQ(b->barLost, s.lost) << s.what;
    EXPECT_EQ(b->ai->roleVariant, s.phase) << s.what;
  }
}

TEST_F(BossTest, AnOverdraftThatEmptiesTheNextBarTooWaitsForTheNextChange) {
  BossEntity* b = load(200, 2);
  step(b, 0);  // one blow of 200: bar 1 is lost now, bar 0 holds 0
  EXPECT_EQ(b->currentBar, 0);
  EXPECT_EQ(b->healthBars[0], 0);
  step(b, 0);  // no change of health: the empty bar stays current
  EXPECT_EQ(b->currentBar, 0);
  EXPECT_EQ(b->barLost, 0);
  step(b, -1);
  EXPECT_EQ(b->currentBar, -1);
  EXPECT_EQ(b->barLost, 1);
  EXPECT_EQ(b->ai->roleVariant, 1) << "n bars raise the phase n - 1 times";
}


TEST_F(BossTest, AHitIsCappedByThePhaseLimitAndTheCurrentBarAndCounted) {
  // A boss of 300 health in three bars of 100 takes one hit; the AI's phase
  // count and limit (-1: not counting / no limit) and the fight flag of the
  // action mode as given. Expected: health after, the phase count after, and
  // the damage the hit counts as.
  struct Case {
    const char* what;
    int32_t kind;
    int32_t startHealth;  // lowered in one unlimited blow first (no count)
    int32_t count, limit;
    bool fight;
    int32_t hit;
    int32_t health, countAfter;
  } cases[] = {
      {"no count and no limit: the bar alone caps the loss", CK_GRELL, 300, -1, -1, false, 150, 200, -1},
      {"a hit inside the bar", CK_GRELL, 300, -1, -1, false, 40, 260, -1},
      {"the phase limit cuts the hit to the rest", CK_GRELL, 300, 50, 60, false, 40, 290, 60},
      {"a phase whose limit is reached takes nothing", CK_GRELL, 300, 60, 60, false, 40, 300, 60},
      {"a count without a limit only counts", CK_GRELL, 300, 5, -1, false, 40, 260, 45},
      {"the count grows by the hit, the health by the bar", CK_GRELL, 230, 0, -1, false, 50, 200, 50},
      {"a count at the top of its 32 bits stays there", CK_GRELL, 300, INT32_MAX - 10, -1, false, 40, 260, INT32_MAX},
      {"Castrel in his fight keeps 10 on a fatal hit", CK_RUVANO, 30, 0, -1, true, 40, 10, 0},
      {"Castrel outside his fight dies", CK_RUVANO, 30, -1, -1, false, 40, 0, -1},
      {"Castrel in his fight loses a hit that is not fatal", CK_RUVANO, 30, -1, -1, true, 20, 10, -1},
      {"another boss in a fight dies", CK_GRELL, 30, -1, -1, true, 40, 0, -1},
  };
  ActionPointMode mode;
  for (const Case& c : cases) {
    BossEntity* b = load(300, 3);
    b->kind = c.kind;
    auto* props = static_cast<texp_GrellEntity*>(b->m_class);
    if (c.startHealth != 300) {
      // Down to the start health as earlier updates would have seen it.
      props->m_health = int16_t(c.startHealth);
      b->health = float(c.startHealth);
      b->currentBar = c.startHealth > 200 ? 2 : c.startHealth > 100 ? 1 : 0;
      b->healthBars[2] = std::max(0, c.startHealth - 200);
      b->healthBars[1] = std::clamp(c.startHealth - 100, 0, 100);
      b->healthBars[0] = std::min(c.startHealth, 100);
      b->lastHealth = c.startHealth;
    }
    b->ai->bossDamageCount = c.count;
    b->ai->bossDamageLimit = c.limit;
    mode.bossFight = c.fight ? 1 : 0;
    b->TakeDamage(float(c.hit), 0, nullptr);
    EXPECT_EQ(props->m_health, c.health) << c.what;
    EXPECT_EQ(int32_t(b->health), c.health) << c.what;
    EXPECT_EQ(b->ai->bossDamageCount, c.countAfter) << c.what;
  }
}

TEST_F(BossTest, TheBossClassesMakeBossesAndTheOthersStayWhatTheyWere) {
  SetCharacterControllers(&AIControllers());
  for (int32_t classId = 43; classId <= 63; ++classId) {
    CTWorldNode* node = CreateCharacterNode(classId, "made");
    auto* c = dynamic_cast<CharacterEntity*>(node);
    const bool boss = classId >= 54 && classId <= 59;
    EXPECT_EQ(dynamic_cast<BossEntity*>(c) != nullptr, boss) << classId;
    if (classId >= 43 && classId <= 52) {
      EXPECT_NE(dynamic_cast<EnemyEntity*>(c), nullptr) << classId;
    }
    if (classId >= 61) {
      EXPECT_NE(dynamic_cast<NPCEntity*>(c), nullptr) << classId;
    }
    if (boss) {
      int32_t kind = -1;
      ASSERT_TRUE(CharacterClassBinding(classId, &kind, nullptr));
      EXPECT_EQ(c->kind, kind) << classId;
      EXPECT_EQ(kind, classId - 41) << classId;
    }
    delete c;
  }
  // Without the maker every class stays a plain character.
  SetCharacterControllers(nullptr);
  for (int32_t classId : {43, 54}) {
    CTWorldNode* plainOne = CreateCharacterNode(classId, "plain");
    EXPECT_EQ(dynamic_cast<EnemyEntity*>(plainOne), nullptr) << classId;
    EXPECT_NE(dynamic_cast<CharacterEntity*>(plainOne), nullptr) << classId;
    delete plainOne;
  }
}

}  // namespace

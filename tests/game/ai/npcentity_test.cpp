// The non-playable characters: which level class makes which, the wave
// enemy that waits inactive and enters its start state hidden at combat
// start, leaving the world (an NPC stays listed), the enemies' refusal to fire
// steeply and their freeze under a faded screen, and the status icon's course.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/ai/actionpointmode.h"
#include "game/ai/aibase.h"
#include "game/ai/npcentity.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/hidingpoints.h"
#include "game/shell/gamestate.h"
#include "game/shell/package.h"
#include "game/world/maingameworld.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/worldsector.h"
#include "shell_fixture.h"
#include "tests/game/characters/standin_brain.h"

namespace {

class NonPlayableTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    SetCharacterControllers(&plain);
    sector = std::make_unique<WorldSectorBaseBase>("room", nullptr, nullptr);
    sector->active = 1;
  }
  // Runs while sector and plain, as members, still exist. The AI goes before its character, and
  // m_class is cleared because the props were locals of the test body and are gone by now.
  void TearDown() override {
    for (CharacterEntity* c : people) {
      delete c->ai;
      c->ai = nullptr;
      c->m_class = nullptr;
      delete c;
    }
    // The lists hold raw pointers to the characters just deleted, so they are emptied before the
    // next test.
    ClearSectorCharacterLists();
    SetCharacterControllers(nullptr);
    ShellTest::TearDown();
  }
  // Does by hand what a level load would: class, sector and flags are set first, because OnLoad
  // takes its decisions from them and puts the character on the sector's list. props may be null.
  template <typename T>
  T* make(int32_t kind, texp_NonPlayableEntity* props) {
    auto* c = new T("npc", kind);
    people.push_back(c);
    c->m_class = props;
    c->sector = sector.get();
    c->m_flags |= CTNODE_VISIBLE | CTNODE_ENABLED;
    c->OnLoad(nullptr, 0);
    return c;
  }
  // Compares addresses only.
  bool listed(CharacterEntity* c) {
    const auto& list = SectorNonPlayables(sector.get());
    return std::find(list.begin(), list.end(), c) != list.end();
  }

  PlainAIControllers plain;
  std::unique_ptr<WorldSectorBaseBase> sector;
  std::vector<CharacterEntity*> people;
};

// Ids 43 to 52 must make enemies and 61 to 63 NPCs; the other ids tried must make neither.
TEST_F(NonPlayableTest, TheNodeFactoryMakesEnemiesAndNPCsOfTheirClasses) {
  SetCharacterControllers(&AIControllers());
  const int32_t before = EnemyEntityCount;
  int32_t enemies = 0;
  for (int32_t classId = 39; classId <= 67; ++classId) {
    if (classId >= 54 && classId <= 59) continue;  // the bosses' classes (BossTest)
    CTWorldNode* node = CreateCharacterNode(classId, "made");
    // Null when the id makes no character; the casts and the delete below accept that.
    auto* c = dynamic_cast<CharacterEntity*>(node);
    const bool enemy = classId >= 43 && classId <= 52, npc = classId >= 61 && classId <= 63;
    EXPECT_EQ(dynamic_cast<EnemyEntity*>(c) != nullptr, enemy) << classId;
    EXPECT_EQ(dynamic_cast<NPCEntity*>(c) != nullptr, npc) << classId;
    if (enemy || npc) {
      int32_t kind = -1;
      ASSERT_TRUE(CharacterClassBinding(classId, &kind, nullptr));
      EXPECT_EQ(c->kind, kind) << classId;
      // Masking all four role bits makes an extra role fail the comparison as well as a missing
      // one.
      EXPECT_EQ(c->kindFlags & (EKF_NONPLAYABLE | EKF_NPC | EKF_ENEMY | EKF_PLAYER),
                enemy ? uint32_t(EKF_NONPLAYABLE | EKF_ENEMY) : uint32_t(EKF_NONPLAYABLE | EKF_NPC))
          << classId;
      EXPECT_NE(c->kindFlags & EKF_CHARACTER, 0u) << classId;
    }
    enemies += enemy;
    delete c;
  }
  // Compared as a difference because the counter is global. Each enemy has been deleted by now, so
  // the count must rise on creation and not fall on deletion.
  EXPECT_EQ(EnemyEntityCount - before, enemies);
}

// All rows carry the start state AI_PATROL, yet only the enemy that was inactive takes it. One
// already present goes to AI_ACTION, and one outside action mode gets no state and keeps render
// flags 0.
TEST_F(NonPlayableTest, AWaveEnemyWaitsInactiveAndStartsHiddenInItsStartState) {
  struct Case {
    const char* what;
    int8_t partOfActionMode, availableOutside;
    uint8_t wave;
    bool activeAfterLoad;
    int32_t stateAfterStart;
    uint8_t renderFlags;
  } cases[] = {
      {"a wave enemy", 1, 0, 2, false, AI_PATROL, 3},
      {"present outside its wave", 1, 1, 2, true, AI_ACTION, 3},
      {"not in action mode", 0, 0, 0, true, AI_NONE, 0},
  };
  for (const Case& c : cases) {
    texp_EnemyEntity props;
    props.m_partOfActionMode = c.partOfActionMode;
    props.m_availableOutsideActionMode = c.availableOutside;
    props.m_startState = AI_PATROL;
    props.m_wave = c.wave;
    // No path and no start point are assigned, so the results depend on the row's own fields.
    props.m_assignedPath = CTNodeRef{0, nullptr};
    props.m_startDirectlyInActionPoint = CTNodeRef{0, nullptr};
    auto* e = make<EnemyEntity>(CK_RUSSIAN_LIGHT, &props);
    EXPECT_EQ(e->IsEnabled(), c.activeAfterLoad) << c.what;
    EXPECT_EQ(e->aiDriven, 1) << c.what;
    EXPECT_TRUE(listed(e)) << c.what;
    e->StartCombat();
    ASSERT_NE(e->ai, nullptr) << c.what << ": made when missing";
    // Without a request object the change waits for the next update.
    EXPECT_EQ(e->ai->pendingState, c.stateAfterStart) << c.what;
    EXPECT_EQ(e->ai->decisionsDirty, 1) << c.what;
    EXPECT_EQ(e->renderFlags, c.renderFlags) << c.what;
    // props ends with this pass of the loop, while the character lives until TearDown.
    e->m_class = nullptr;
  }
}

// Differs from an enemy in that StartCombat leaves a missing AI missing. Once an AI is set, the
// same call queues AI_ACTION, although the start state is AI_IDLE.
TEST_F(NonPlayableTest, AnNPCOfAWaveGoesIntoAction) {
  texp_NonPlayableEntity props;
  props.m_partOfActionMode = 1;
  props.m_availableOutsideActionMode = 1;
  props.m_startState = AI_IDLE;
  props.m_wave = 1;
  props.m_assignedPath = CTNodeRef{0, nullptr};
  props.m_startDirectlyInActionPoint = CTNodeRef{0, nullptr};
  auto* n = make<NPCEntity>(CK_SWAT, &props);
  n->StartCombat();  // no AI yet: an NPC makes none here
  EXPECT_EQ(n->ai, nullptr);
  n->ai = new CAIBase(n);
  n->StartCombat();
  EXPECT_EQ(n->ai->pendingState, AI_ACTION);
  EXPECT_EQ(n->renderFlags, 3);
  n->m_class = nullptr;
}

TEST_F(NonPlayableTest, TheCombatStartBeginsTheFightAtTheLevelsStartPoint) {
  texp_NonPlayableEntity props;
  props.m_partOfActionMode = 1;
  props.m_availableOutsideActionMode = 1;
  props.m_startState = AI_IDLE;
  props.m_wave = 0;
  props.m_assignedPath = CTNodeRef{0, nullptr};
  props.m_startDirectlyInActionPoint = CTNodeRef{0, nullptr};
  // These live on the stack, while the AIs that point to them live until TearDown.
  HidingPointEntity start(1), older(1), forced(1);
  // The character's combat start hands over to its AI's.
  for (bool withPoint : {true, false}) {
    auto* n = make<NPCEntity>(CK_SWAT, &props);
    n->ai = new CAIBase(n);
    n->ai->actionPoint = withPoint ? &start : nullptr;  // as the start point leaves it
    n->ai->previousActionPoint = &older;
    n->ai->forcedActionPoint = &forced;
    // With a point set, the character counts as being at it, and the previous and forced points
    // are dropped. Without one, all three fields stay as they were.
    n->StartCombat();
    EXPECT_EQ(n->ai->pendingState, AI_ACTION) << withPoint;
    EXPECT_EQ(n->ai->actionPoint, withPoint ? &start : nullptr) << withPoint;
    EXPECT_EQ(n->ai->atActionPoint, withPoint ? 1 : 0) << withPoint;
    EXPECT_EQ(n->ai->previousActionPoint, withPoint ? nullptr : &older) << withPoint;
    EXPECT_EQ(n->ai->forcedActionPoint, withPoint ? nullptr : &forced) << withPoint;
    // Takes the local points back before they go out of scope.
    n->ai->actionPoint = n->ai->previousActionPoint = n->ai->forcedActionPoint = nullptr;
    n->m_class = nullptr;
  }
}

// Both kinds are listed after loading, so the difference afterwards comes from RemoveFromWorld
// alone. The NPC is still marked destroyed and loses its visible and enabled flags.
TEST_F(NonPlayableTest, LeavingTheWorldAnNPCStaysListedAndAnEnemyDoesNot) {
  auto* e = make<EnemyEntity>(CK_DEMON_LIGHT, nullptr);
  auto* n = make<NPCEntity>(CK_POLICE, nullptr);
  ASSERT_TRUE(listed(e));
  ASSERT_TRUE(listed(n));
  e->RemoveFromWorld();
  n->RemoveFromWorld();
  EXPECT_FALSE(listed(e));
  EXPECT_TRUE(listed(n));
  EXPECT_EQ(n->destroyed, 2);
  EXPECT_EQ(n->m_flags & (CTNODE_VISIBLE | CTNODE_ENABLED), 0u);
}

// The refusal depends on the size of the direction's vertical part, not on the angle turned: 44
// degrees gives 0.695 and passes, 46 gives 0.719 and is refused, while 150 gives only 0.5 and
// passes again.
TEST_F(NonPlayableTest, EnemiesDoNotFireSteeplyUpOrDown) {
  struct Case {
    float degrees;  // the weapon turned about the z axis
    bool refused;
  } cases[] = {{0, false}, {44, false}, {46, true}, {-46, true}, {90, true}, {150, false}, {180, false}};
  for (const Case& c : cases) {
    // A quaternion takes half the angle: degrees times pi / 180, divided by 2.
    const float half = c.degrees * 3.14159265f / 360.0f;
    ZQuaternion q{0, 0, std::sin(half), std::cos(half)};
    // The weapon's unturned forward is -x, so a turn about z tilts it up or down.
    ZVector forward{-1, 0, 0, 0};
    zQuaternionRotateVector(&q, &forward);
    EXPECT_EQ(EnemyShotTooSteep(forward), c.refused) << c.degrees;
  }
  auto* e = make<EnemyEntity>(CK_RUSSIAN_MEDIUM, nullptr);
  CWeapon gun;
  gun.kind = 3;
  // A quarter turn about z (sine and cosine of 45 degrees), which leaves the gun pointing straight
  // along the vertical.
  gun.orientation = ZQuaternion{0, 0, 0.70710678f, 0.70710678f};
  e->currentWeapon = &gun;
  log().clear();
  WorldRay ray{};
  e->FireWeapon(&ray, 0);
  // The second shot shows that the message is not limited to the first; the search below starts
  // past the first match.
  e->FireWeapon(&ray, 0);
  const std::string line = "Silly enemy: Don't fire upwards. Bad enemy! Bad anim blender!";
  const size_t first = log().find(line);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(log().find(line, first + 1), std::string::npos) << "logged each time";
  // gun is a local and the enemy outlives it.
  e->currentWeapon = nullptr;
}

// The freeze must already hold at an alpha of 0.9, not just at full black.
TEST_F(NonPlayableTest, EnemiesHoldStillWhileTheScreenIsFadedOut) {
  auto* state = new GameState(nullptr, "Main Game");
  CurrentMainGameState = state;
  ScreenFade fade;
  state->screenFade = &fade;
  auto* e = make<EnemyEntity>(CK_RUSSIAN_LIGHT, nullptr);
  for (float alpha : {0.9f, 1.0f}) {
    fade.alpha = alpha;
    // Set anew on each pass, since the pass before has zeroed it.
    e->transform.velocity = ZVector{5, 6, 7, 0};
    // An arbitrary mark that shows whether Update went on to change the state.
    e->moveState = 12345;
    e->Update();
    EXPECT_EQ(e->transform.velocity.x, 0.0f) << alpha;
    EXPECT_EQ(e->transform.velocity.w, 1.0f) << alpha;
    EXPECT_EQ(e->moveState, 12345) << "nothing else runs at " << alpha;
  }
  // The fade is a local, so it is detached before the state is deleted, and the global is cleared
  // so that it does not dangle.
  state->screenFade = nullptr;
  CurrentMainGameState = nullptr;
  delete state;
}

TEST_F(NonPlayableTest, TheStatusIconGrowsRisesAndNarrows) {
  auto* e = make<EnemyEntity>(CK_RUSSIAN_LIGHT, nullptr);
  e->transform.position = ZVector{0, 0, 0, 1};
  CStatusIcon icon(e);
  // A state without an icon leaves the mode at none.
  icon.Update(AI_ACTION, 0.1f);
  EXPECT_EQ(icon.mode, CStatusIcon::MODE_NONE);
  struct Step {
    int32_t state;
    float dt;
    int32_t mode, phase;
    float scale, rise, width;
  } steps[] = {
      {AI_SURRENDER, 0.25f, CStatusIcon::MODE_ARRESTED, CStatusIcon::PHASE_GROW, 0.5f, 0.0f, 1.0f},
      {AI_SURRENDER, 0.25f, CStatusIcon::MODE_ARRESTED, CStatusIcon::PHASE_RISE, 1.0f, 0.0f, 1.0f},
      {AI_SURRENDER, 0.1f, CStatusIcon::MODE_ARRESTED, CStatusIcon::PHASE_RISE, 0.8f, 15.0f, 1.0f},
      {AI_SURRENDER, 0.1f, CStatusIcon::MODE_ARRESTED, CStatusIcon::PHASE_RISE, 0.6f, 30.0f, 0.7f},
      {AI_DYING, 0.25f, CStatusIcon::MODE_EXECUTED, CStatusIcon::PHASE_GROW, 0.5f, 0.0f, 1.0f},
  };
  for (const Step& s : steps) {
    icon.Update(s.state, s.dt);
    EXPECT_EQ(icon.mode, s.mode);
    EXPECT_EQ(icon.phase, s.phase);
    EXPECT_NEAR(icon.shownScale, s.scale, 1e-5);
    EXPECT_NEAR(icon.rise, s.rise, 1e-4);
    EXPECT_NEAR(icon.widthFactor, s.width, 1e-5);
    EXPECT_NEAR(icon.position.y, s.rise + 75.0f, 1e-4) << "above the head (its feet without a head node)";
  }
  EXPECT_EQ(icon.texture, icon.executedTexture);
}

TEST_F(NonPlayableTest, KillingEveryEnemyOutsideWavesWalksTheActiveSectorsUpToOneNotLoaded) {
  // Sectors in order: loaded but inactive, active, not loaded, active.
  MainGameWorld world(nullptr, "w_test");
  std::vector<std::unique_ptr<WorldSectorBaseBase>> own;
  // The world takes a plain array of pointers; own keeps the ownership.
  std::vector<WorldSectorBaseBase*> table;
  for (const char* name : {"asleep", "near", "coming", "far"}) {
    own.push_back(std::make_unique<WorldSectorBaseBase>(name, nullptr, nullptr));
    table.push_back(own.back().get());
  }
  own[1]->active = own[3]->active = 1;
  CPackage coming;
  own[2]->package = &coming;  // its package has not arrived
  world.m_sectors = reinterpret_cast<CTWorldSector**>(table.data());
  world.m_sectorCount = int32_t(table.size());
  texp_NonPlayableEntity props;
  props.m_partOfActionMode = 0;
  props.m_availableOutsideActionMode = 0;
  props.m_startState = AI_IDLE;
  props.m_wave = 0;
  props.m_assignedPath = CTNodeRef{0, nullptr};
  props.m_startDirectlyInActionPoint = CTNodeRef{0, nullptr};
  // The walk goes by index and ends at sector 2, so the enemy in sector 3 lives although its
  // sector is active. The inactive sector 0 is merely skipped.
  const struct {
    int32_t sector;
    uint32_t role;
    bool killed;
    const char* why;
  } rows[] = {
      {1, EKF_ENEMY, true, "an enemy of an active sector after an inactive one"},
      {1, EKF_NPC, false, "a bystander is spared"},
      {0, EKF_ENEMY, false, "an enemy of an inactive sector"},
      {3, EKF_ENEMY, false, "past a sector not loaded"},
  };
  std::vector<CharacterEntity*> made;
  for (const auto& row : rows) {
    CharacterEntity* c = row.role == EKF_ENEMY ? static_cast<CharacterEntity*>(make<EnemyEntity>(CK_RUSSIAN_LIGHT, &props))
                                               : make<NPCEntity>(CK_POLICE, &props);
    // make has loaded the character into the fixture's sector, which is not in this world's table,
    // so it is moved and listed by hand.
    c->sector = own[size_t(row.sector)].get();
    SectorNonPlayables(c->sector).push_back(c);
    c->ai = new CAIBase(c);
    made.push_back(c);
  }
  KillWaveCharacters();
  for (size_t i = 0; i < made.size(); ++i) {
    // A kill shows twice, as a queued AI_DYING and as a disabled character, and both must agree
    // with the row.
    EXPECT_EQ(made[i]->ai->pendingState == AI_DYING, rows[i].killed) << rows[i].why;
    EXPECT_EQ(made[i]->IsEnabled(), !rows[i].killed) << rows[i].why;
  }
  // The world only borrowed the table, so it lets go before either is destroyed.
  world.m_sectors = nullptr;
  world.m_sectorCount = 0;
  // coming was declared after own and is therefore destroyed before the sectors that point to it.
  for (auto& s : own) s->package = nullptr;
  // The characters outlive this test's sectors (the fixture deletes them).
  for (CharacterEntity* c : made) {
    SectorNonPlayables(c->sector).clear();
    c->sector = nullptr;
  }
}

}  // namespace

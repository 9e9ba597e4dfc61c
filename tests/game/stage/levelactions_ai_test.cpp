// The level script's actions and conditions for the characters and their AI
// on a small world made in the test (two sectors, enemies, a bystander, the
// heroes, action points and the action mode): which AI states a level may
// set in and out of wave mode and how a joining enemy is counted, what dying
// and surrendered characters are spared, the perception in metres and
// degrees, the teleport to listed action points only, and the death, group,
// count and cover conditions.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/ai/actionpointmode.h"
#include "game/ai/actionwave.h"
#include "game/ai/aibase.h"
#include "game/ai/aiperception.h"
#include "game/ai/enemyrequest.h"
#include "game/ai/npcentity.h"
#include "game/ai/request.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/entities/hidingpoints.h"
#include "game/entities/nodeentities.h"
#include "game/entities/splines.h"
#include "game/stage/levelactions_ai.h"
#include "game/tovenar/texp_classes.h"
#include "game/tovenar/tovenar.h"
#include "game/world/maingameworld.h"
#include "game/world/worldsector.h"
#include "node_links.h"
#include "shell_fixture.h"

namespace {

using shelltest::Adopt;

// Fixture that builds the world by hand. Each object has one owning list that TearDown empties,
// while the sectors' lists and the world's sector table only refer to it. A node adopted into a
// tree without being put in a list goes with the root of that tree.
class AIActions : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    TexpInstallGameExports();
    world = std::make_unique<MainGameWorld>(nullptr, "w_test");
    for (const char* name : {"yard", "area"}) {
      sectors.push_back(std::make_unique<WorldSectorBaseBase>(name, nullptr, nullptr));
      sectors.back()->active = 1;
      sectorTable.push_back(sectors.back().get());
    }
    // The world borrows the vector's storage, so sectorTable must be complete by now and must not
    // grow later, or the world would keep a stale pointer. The cast reads the stored pointers as
    // CTWorldSector pointers without adjusting them.
    world->m_sectors = reinterpret_cast<CTWorldSector**>(sectorTable.data());
    world->m_sectorCount = int32_t(sectorTable.size());
    world->state = WORLD_RUNNING;
    // The level actions take no mode argument. What a test writes into this object is what they go
    // by, so it has to exist before the first action is called.
    mode = std::make_unique<ActionPointMode>();
    // The flag is a global that outlives a test, so it is zeroed here and again in TearDown.
    AnyEnemyDiedFlag = 0;
  }
  void TearDown() override {
    // The cover test puts heroes from its own stack into these slots, so they are emptied before
    // any entity is deleted.
    PlayerEntity::heroes[0] = PlayerEntity::heroes[1] = nullptr;
    // The sectors' lists name the entities that go now.
    for (auto& sector : sectors) sector->entities.clear();
    // Characters go before the groups, because some tests adopt them into a group as well as
    // listing them here.
    for (CharacterEntity* c : people) delete c;
    for (HidingPointEntity* p : points) delete p;
    for (GameEntity* e : others) delete e;
    // A group takes its sub-groups with it: find the roots before any goes.
    std::vector<CTWorldNode*> roots;
    for (CTWorldNode* g : groups)
      if (g->m_parent == nullptr) roots.push_back(g);
    for (CTWorldNode* g : roots) delete g;
    mode.reset();
    // The table belongs to the fixture. Taking it away before the world is destroyed leaves the
    // world no sectors to walk or release, and the sectors themselves follow afterwards.
    world->m_sectors = nullptr;
    world->m_sectorCount = 0;
    world.reset();
    sectors.clear();
    AnyEnemyDiedFlag = 0;
    ShellTest::TearDown();
  }

  // A character of the role with an AI in the state, enabled, in a sector.
  CharacterEntity* person(uint32_t role, int32_t aiState, int32_t sector = 1) {
    // The enemy bit in the role picks both the character kind here and the property class below.
    // Any role without it gives a policeman with NPC properties.
    auto* c = new CharacterEntity("person", role & EKF_ENEMY ? CK_RUSSIAN_LIGHT : CK_POLICE);
    c->kindFlags |= role;
    const int32_t type = role & EKF_ENEMY ? texp_EnemyEntity::kInfo.typeId : texp_NPCEntity::kInfo.typeId;
    // This is the object that Properties() hands back to the tests, which cast it to
    // texp_NonPlayableEntity to read the wave membership.
    c->m_class = CTCreateEntityClass(type);
    c->m_flags |= CTNODE_ENABLED | CTNODE_VISIBLE;
    c->m_sector = sectors[size_t(sector)].get();
    c->sector = sectors[size_t(sector)].get();
    c->aiDriven = 1;
    // A negative state leaves the character with neither AI nor request object, which is how the
    // tests make an enemy without an AI.
    if (aiState >= 0) {
      // An active AI with a request object changes its state at once.
      c->request = new CCharacterRequest(c);
      c->ai = new CAIBase(c);
      // Written straight into the field, so a character starts in the state without going through
      // ChangeState, which for AI_DYING would also report a death to the mode.
      c->ai->state = aiState;
      c->ai->active = 1;
    }
    sectors[size_t(sector)]->entities.push_back(c);
    people.push_back(c);
    return c;
  }
  // Every group is listed, nested or not. TearDown deletes those without a parent and leaves the
  // rest to them.
  CTWorldNode* group(CTWorldNode* parent = nullptr) {
    auto* g = new CTWorldNode;
    if (parent != nullptr) Adopt(parent, g);
    groups.push_back(g);
    return g;
  }
  // listedBy is the sector whose list contains the point, heldBy the sector the point itself
  // names. Giving two different numbers makes a point that its own sector does not list.
  ActionPointEntity* actionPoint(int32_t listedBy, int32_t heldBy) {
    auto* p = new ActionPointEntity;
    p->m_class = CTCreateEntityClass(texp_ActionPointEntity::kInfo.typeId);
    p->m_sector = sectors[size_t(heldBy)].get();
    p->m_position = ZVector{120.0f, 0.0f, -40.0f, 1.0f};
    p->m_flags |= CTNODE_ENABLED;
    sectors[size_t(listedBy)]->actionPoints.push_back(p);
    points.push_back(p);
    return p;
  }
  // Sets the kind and the wave number and nothing else. A test that needs the mode to end must
  // fill in the wave count and the active waves itself.
  void waves(int32_t currentWave) {
    mode->modeKind = ACTIONMODE_WAVES;
    mode->currentWave = currentWave;
  }

  std::unique_ptr<MainGameWorld> world;
  std::vector<std::unique_ptr<WorldSectorBaseBase>> sectors;
  // Plain pointers to the objects owned by sectors, in the same order. This is the array the world
  // reads.
  std::vector<WorldSectorBaseBase*> sectorTable;
  std::unique_ptr<ActionPointMode> mode;
  std::vector<CharacterEntity*> people;
  std::vector<HidingPointEntity*> points;
  // Entities that are neither characters nor points, such as the crate, kept so that TearDown can
  // delete them.
  std::vector<GameEntity*> others;
  std::vector<CTWorldNode*> groups;
};

TEST_F(AIActions, ActionIsSetOnlyInWaveModeAndTheOtherStatesOnlyOutsideItUnlessABossFightRuns) {
  struct Case {
    int32_t kind;
    bool boss;
    int32_t state;
    bool changes;
  } cases[] = {
      {ACTIONMODE_NONE, false, AI_ACTION, false}, {ACTIONMODE_NONE, false, AI_IDLE, true},
      {ACTIONMODE_SINGLE, false, AI_ACTION, false}, {ACTIONMODE_SINGLE, false, AI_IDLE, true},
      {ACTIONMODE_WAVES, false, AI_ACTION, true},  {ACTIONMODE_WAVES, false, AI_IDLE, false},
      {ACTIONMODE_WAVES_ALT, false, AI_IDLE, false}, {ACTIONMODE_WAVES, true, AI_IDLE, true},
      {ACTIONMODE_NONE, true, AI_ACTION, true},
  };
  // Each case gets a fresh enemy on patrol, as one that joined a wave before would already be
  // counted. The last case has mode kind NONE but a boss fight, so AI_ACTION is accepted and the
  // enemy still joins wave 2, the current one.
  for (const Case& c : cases) {
    CharacterEntity* enemy = person(EKF_NONPLAYABLE | EKF_ENEMY, AI_PATROL);
    mode->modeKind = c.kind;
    mode->bossFight = c.boss;
    mode->currentWave = 2;
    // Reset for every case, because a joining enemy raises both numbers: the wave goes from 1 to 2
    // and the total from 3 to 4.
    mode->waveEnemies[2] = 1;
    mode->totalEnemies = 3;
    SetCharacterAIState(c.state, enemy);
    EXPECT_EQ(enemy->ai->state, c.changes ? c.state : int32_t(AI_PATROL)) << c.kind << " " << c.boss << " " << c.state;
    // Action counts the character into the running wave.
    const bool joined = c.changes && c.state == AI_ACTION;
    auto* props = static_cast<texp_NonPlayableEntity*>(enemy->Properties());
    EXPECT_EQ(props->m_partOfActionMode, joined ? 1 : 0);
    EXPECT_EQ(props->m_wave, joined ? 2 : 0);
    EXPECT_EQ(mode->waveEnemies[2], joined ? 2 : 1);
    EXPECT_EQ(mode->totalEnemies, joined ? 4 : 3);
  }
  mode->bossFight = 0;
  // A missing character is no fault.
  waves(0);
  // With waves running and the boss flag off, AI_ACTION would be accepted for a real character, so
  // the call gets past the mode rule and the missing character is what is tried. The test passes
  // if it returns.
  SetCharacterAIState(AI_ACTION, nullptr);
}

// A character the level sends into Action during wave 1 is counted in wave 1
// and its death is reported there: the wave empties and, being the last,
// ends the mode. Reported to wave 0 instead, the death was refused and the
// mode stayed on for good.
TEST_F(AIActions, ACharacterSentIntoActionDuringAWaveReportsItsDeathToThatWave) {
  CharacterEntity* enemy = person(EKF_NONPLAYABLE | EKF_ENEMY, AI_PATROL);
  waves(1);
  // Waves are numbered from 0, so with two of them wave 1 is the last and emptying it can end the
  // mode.
  mode->waveCount = 2;
  mode->waveActive[0] = mode->waveActive[1] = 1;
  SetCharacterAIState(AI_ACTION, enemy);
  ASSERT_EQ(enemy->ai->state, AI_ACTION);
  EXPECT_EQ(mode->waveEnemies[1], 1);
  EXPECT_EQ(mode->totalEnemies, 1);
  EXPECT_EQ(enemy->ai->wave, 1) << "the AI knows the wave it joined";
  // Sent into Action once more: it is counted already.
  SetCharacterAIState(AI_ACTION, enemy);
  EXPECT_EQ(mode->totalEnemies, 1);
  // The death is reported by the change of state, so ChangeState has to be called here; writing
  // the field would leave the counts at 1.
  enemy->ai->ChangeState(AI_DYING);
  EXPECT_EQ(mode->waveEnemies[1], 0);
  EXPECT_EQ(mode->totalEnemies, 0);
  EXPECT_EQ(mode->modeKind, ACTIONMODE_NONE) << "the last enemy of the last wave ends the mode";
  EXPECT_FALSE(logged("Trying to decrease enemy count but it is already 0"));
}

// An enemy among a wave's characters that is also about outside the action
// mode is counted once, by its wave when the mode starts, and not again when
// the start sends it into combat: its death ends the mode.
TEST_F(AIActions, AWaveEnemyAvailableOutsideTheModeIsCountedOnce) {
  auto* area = new ActionModeTriggerBox;
  area->SetName("actionarea");
  area->m_sector = sectors[1].get();
  area->m_position = ZVector{0, 0, 0, 1};
  // The area has no parent, so TearDown deletes it as a root, and the wave group and the enemy go
  // with it.
  groups.push_back(area);
  sectors[1]->actionModeTriggerBox = area;
  CTWorldNode* wave0 = group(area);
  wave0->SetName("wave00characters");
  // Owned by the level tree (the area goes with its children).
  auto* enemy = new EnemyEntity("grunt", CK_RUSSIAN_LIGHT);
  // Built by hand because person() makes a plain CharacterEntity and lists it in people, while
  // this enemy is to be owned by the tree. Both flags are set: it belongs to the action mode and
  // is also about outside it.
  auto* props = static_cast<texp_NonPlayableEntity*>(CTCreateEntityClass(texp_EnemyEntity::kInfo.typeId));
  props->m_partOfActionMode = 1;
  props->m_availableOutsideActionMode = 1;
  enemy->m_class = props;
  enemy->SetName("grunt");
  enemy->m_flags |= CTNODE_ENABLED | CTNODE_VISIBLE;
  enemy->m_sector = enemy->sector = sectors[1].get();
  enemy->aiDriven = 1;
  enemy->request = new CCharacterRequest(enemy);
  enemy->ai = new CAIBase(enemy);
  // It starts idle, so finding it in AI_ACTION afterwards shows that the start of the mode sent it
  // there.
  enemy->ai->state = AI_IDLE;
  enemy->ai->active = 1;
  Adopt(wave0, enemy);
  sectors[1]->entities.push_back(enemy);
  ActivateActionPointModeFromLevel(area, 1, 0, 0, 0, nullptr);
  ASSERT_EQ(mode->modeKind, ACTIONMODE_WAVES);
  EXPECT_EQ(enemy->ai->state, AI_ACTION) << "it joins the fight";
  EXPECT_EQ(mode->waveEnemies[0], 1);
  EXPECT_EQ(mode->totalEnemies, 1);
  enemy->ai->ChangeState(AI_DYING);
  EXPECT_EQ(mode->totalEnemies, 0);
  EXPECT_EQ(mode->modeKind, ACTIONMODE_NONE);
}

TEST_F(AIActions, DyingCharactersAreLeftAloneAndOnlyDyingKeepsOneDisabled) {
  SplineEntity path;
  struct Case {
    int32_t state;
    bool stateSet, enabled;
  } cases[] = {
      {AI_DYING, false, false},
      {AI_SURRENDER, false, true},  // a surrendered character can be enabled again
      {AI_PATROL, true, true},
  };
  for (const Case& c : cases) {
    CharacterEntity* enemy = person(EKF_NONPLAYABLE | EKF_ENEMY, c.state);
    // Both bits are cleared first, so a bit found set later was put back by ActivateCharacter.
    enemy->m_flags &= ~uint32_t(CTNODE_ENABLED | CTNODE_VISIBLE);
    SetCharacterAIState(AI_IDLE, enemy);
    EXPECT_EQ(enemy->ai->state, c.stateSet ? int32_t(AI_IDLE) : c.state) << c.state;
    ActivateCharacter(enemy);
    EXPECT_EQ((enemy->m_flags & (CTNODE_ENABLED | CTNODE_VISIBLE)) != 0, c.enabled) << c.state;
    AssignPath(&path, enemy);
    // The path follows the same rule as the state, not the one for enabling: a surrendered
    // character can be enabled but takes neither a new state nor a path.
    EXPECT_EQ(enemy->assignedPath == &path, c.stateSet) << c.state;
  }
  // While waves run (no boss) no path is assigned.
  waves(0);
  // A patrolling enemy was given the path in the last case above, so here the running waves alone
  // make the difference.
  CharacterEntity* walker = person(EKF_NONPLAYABLE | EKF_ENEMY, AI_PATROL);
  AssignPath(&path, walker);
  EXPECT_EQ(walker->assignedPath, nullptr);
}

TEST_F(AIActions, DisablingAllEnemiesDisablesEveryEntityOfEverySector) {
  // The enemy stands in sector 0 and the others in sector 1, so the action has to go through both
  // sectors and must not pick by role.
  CharacterEntity* enemy = person(EKF_NONPLAYABLE | EKF_ENEMY, AI_IDLE, 0);
  CharacterEntity* bystander = person(EKF_NONPLAYABLE | EKF_NPC, AI_IDLE, 1);
  auto* crate = new DestructableEntity("crate");
  crate->m_flags |= CTNODE_ENABLED | CTNODE_VISIBLE;
  sectors[1]->entities.push_back(crate);
  others.push_back(crate);
  DisableAllEnemies(world.get());
  // The casts give the braced list one element type, without which the loop would not compile.
  for (GameEntity* e : {static_cast<GameEntity*>(enemy), static_cast<GameEntity*>(bystander), static_cast<GameEntity*>(crate)}) {
    EXPECT_FALSE(e->Node()->IsEnabled());
    EXPECT_TRUE(e->Node()->IsVisible()) << "only the enabled bit";
  }
}

TEST_F(AIActions, PerceptionIsGivenInMetresAndDegrees) {
  CharacterEntity* enemy = person(EKF_NONPLAYABLE | EKF_ENEMY, AI_IDLE);
  // person() makes no perception, so it is added here for the action to write to.
  enemy->ai->perception = new CAIPerception(enemy);
  struct Case {
    float range, second, angle, wantRange, wantSecond, wantAngle;
  } cases[] = {
      {20.0f, 10.0f, 90.0f, 2000.0f, 1000.0f, 0.39269908f},  // 20 m: the default range
      {5.0f, 0.0f, 360.0f, 500.0f, 0.0f, 1.5707963f},
  };
  // Metres become units times 100, so 20 gives 2000. The angle kept is a quarter of the one given,
  // in radians: 90 degrees become 22.5, which is 0.3927, and 360 become 90, which is 1.5708.
  for (const Case& c : cases) {
    SetCharacterPerception(enemy, c.range, c.second, c.angle);
    EXPECT_FLOAT_EQ(enemy->ai->perception->viewRange, c.wantRange);
    EXPECT_FLOAT_EQ(enemy->ai->perception->hearingRange, c.wantSecond);
    EXPECT_NEAR(enemy->ai->perception->viewHalfAngle, c.wantAngle, 1e-6f);
  }
  // No AI: nothing, no fault.
  SetCharacterPerception(person(EKF_NONPLAYABLE | EKF_ENEMY, -1), 1.0f, 1.0f, 1.0f);
}

TEST_F(AIActions, ATeleportGoesOnlyToAnActionPointThatItsOwnSectorLists) {
  struct Case {
    int32_t listedBy, heldBy;
    bool moves;
  } cases[] = {{1, 1, true}, {0, 1, false}};
  // In the second case sector 1 still lists the point of the first case, so the search has to
  // match the very point asked for and not just find a list with something in it.
  for (const Case& c : cases) {
    CharacterEntity* enemy = person(EKF_NONPLAYABLE | EKF_ENEMY, AI_PATROL);
    enemy->transform.position = ZVector{0, 0, 0, 1};
    ActionPointEntity* point = actionPoint(c.listedBy, c.heldBy);
    // Both fields start with a real request, so a refused teleport can be seen to leave them alone
    // and a successful one to clear them.
    enemy->request->currentRequest = enemy->request->lastRequest = Request_GoToPoint;
    TeleportCharacterToActionPoint(enemy, point);
    // The request and the one it stood for are both cleared.
    EXPECT_EQ(enemy->request->currentRequest, c.moves ? int32_t(Request_None) : int32_t(Request_GoToPoint));
    EXPECT_EQ(enemy->request->lastRequest, c.moves ? int32_t(Request_None) : int32_t(Request_GoToPoint));
    EXPECT_FLOAT_EQ(enemy->transform.position.x, c.moves ? 120.0f : 0.0f) << c.listedBy;
    EXPECT_EQ(enemy->ai->state, c.moves ? int32_t(AI_IDLE) : int32_t(AI_PATROL));
    EXPECT_EQ(enemy->ai->actionPoint, c.moves ? point : nullptr);
  }
}

TEST_F(AIActions, DisablingAnActionPointInWaveModeFreesItAndMakesItsHolderDecide) {
  CharacterEntity* holder = person(EKF_NONPLAYABLE | EKF_ENEMY, AI_ACTION);
  ActionPointEntity* point = actionPoint(1, 1);
  // The point is tied to its holder from this side only. The holder's AI is not told of the point,
  // so the action has to reach him through the occupant.
  point->occupant = holder;
  point->occupied = 1;
  DisableActionPoint(point);
  EXPECT_EQ(point->occupant, holder) << "outside wave mode nothing changes";
  waves(0);
  DisableActionPoint(point);
  EXPECT_EQ(point->occupant, nullptr);
  EXPECT_EQ(point->occupied, 0);
  EXPECT_EQ(point->available, 0);
  EXPECT_FALSE(point->IsEnabled());
  EXPECT_EQ(holder->ai->decisionBonus, 1);
}

TEST_F(AIActions, ATargetIsSetWithTheStateToReturnToAndAMissingOneClearsIt) {
  CharacterEntity* shooter = person(EKF_NONPLAYABLE | EKF_ENEMY, AI_IDLE);
  CharacterEntity* victim = person(EKF_NONPLAYABLE | EKF_NPC, AI_IDLE);
  struct Case {
    CharacterEntity* target;
    bool shootDead;
    int32_t after, wantState;
  } cases[] = {
      {victim, false, AI_PATROL, AI_IDLE},
      {victim, true, AI_ACTION, AI_SHOOTDEAD},
      {nullptr, false, AI_IDLE, AI_SHOOTDEAD},
  };
  // The same shooter goes through the cases in order. The third expects AI_SHOOTDEAD because the
  // second left him in it: an order without shootDead changes the target and the return state but
  // not the current state.
  for (const Case& c : cases) {
    SetTargetEntity(shooter, c.target, c.shootDead, c.after);
    EXPECT_EQ(shooter->ai->target, c.target);
    EXPECT_EQ(shooter->ai->hasTarget, c.target != nullptr ? 1 : 0);
    EXPECT_EQ(shooter->ai->state, c.wantState);
    EXPECT_EQ(shooter->ai->shootDeadReturnState, c.after);
  }
}

// The level's order to shoot someone dead finds a dead man, or one who gave
// up, as the other orders do: his AI stays as it is (it is not woken to fire).
TEST_F(AIActions, AnOrderToShootDeadLeavesTheDeadAndTheSurrenderedAsTheyAre) {
  CharacterEntity* victim = person(EKF_NONPLAYABLE | EKF_NPC, AI_IDLE);
  for (const int32_t state : {int32_t(AI_DYING), int32_t(AI_SURRENDER)}) {
    CharacterEntity* shooter = person(EKF_NONPLAYABLE | EKF_ENEMY, AI_IDLE);
    shooter->ai->ChangeState(state);
    // The return state differs from both states tried, so an AI that dropped into it would fail
    // the check as well as one that began to shoot.
    SetTargetEntity(shooter, victim, true, AI_IDLE);
    EXPECT_EQ(shooter->ai->state, state);
  }
}

TEST_F(AIActions, CountsCompareByTheirCode) {
  struct Case {
    int32_t a, code, b;
    bool want;
  } cases[] = {
      {3, 0, 2, true},  {2, 0, 2, false}, {2, 1, 2, true},  {1, 1, 2, false}, {2, 2, 2, true}, {3, 2, 2, false},
      {2, 3, 2, true},  {3, 3, 2, false}, {1, 4, 2, true},  {2, 4, 2, false}, {2, 5, 2, false}, {2, -1, 2, false},
  };
  // The cases fit 0 as greater, 1 as greater or equal, 2 as equal, 3 as less or equal and 4 as
  // less. A code outside these, such as 5 or -1, gives false even for equal numbers.
  for (const Case& c : cases) EXPECT_EQ(CompareCount(c.a, c.code, c.b), c.want) << c.a << " " << c.code << " " << c.b;
}

TEST_F(AIActions, DeadEnemiesAreCountedAnywhereBelowAGroup) {
  CTWorldNode* top = group();
  CTWorldNode* sub = group(top);
  struct Member {
    CTWorldNode* parent;
    uint32_t role;
    int32_t state;
  } members[] = {
      {top, EKF_NONPLAYABLE | EKF_ENEMY, AI_DYING},     {top, EKF_NONPLAYABLE | EKF_ENEMY, AI_ACTION},
      {sub, EKF_NONPLAYABLE | EKF_ENEMY, AI_SURRENDER}, {sub, EKF_NONPLAYABLE | EKF_ENEMY, AI_DYING},
      {sub, EKF_NONPLAYABLE | EKF_NPC, AI_DYING},  // not an enemy
  };
  for (const Member& m : members) Adopt(m.parent, person(m.role, m.state));
  // The count starts from a first child and takes in its siblings and everything below them. The
  // three are the dying enemy under top and the surrendered and the dying one under sub.
  EXPECT_EQ(CountDeadEnemiesInTree(top->m_firstChild), 3);
  EXPECT_EQ(CountDeadEnemiesInTree(nullptr), 0);
  EXPECT_FALSE(EnemyGroupDead(top)) << "one still fights";
  EXPECT_TRUE(EnemyGroupDead(sub)) << "the bystander does not count";
  EXPECT_FALSE(EnemyGroupDead(group())) << "a group without children";
  EXPECT_FALSE(EnemyGroupDead(nullptr));
}

TEST_F(AIActions, AllEnemiesDeadCountsTheSurrenderedAndNeedsEveryEnemysAI) {
  EXPECT_TRUE(AllEnemiesDead(world.get())) << "no enemies";
  // The two enemies are in different sectors, so the answer depends on both sectors being
  // searched.
  CharacterEntity* a = person(EKF_NONPLAYABLE | EKF_ENEMY, AI_DYING, 0);
  CharacterEntity* b = person(EKF_NONPLAYABLE | EKF_ENEMY, AI_SURRENDER, 1);
  person(EKF_NONPLAYABLE | EKF_NPC, AI_IDLE, 1);
  EXPECT_TRUE(AllEnemiesDead(world.get()));
  b->ai->state = AI_ACTION;
  EXPECT_FALSE(AllEnemiesDead(world.get()));
  // Put back among the dead, so that the enemy without an AI is the one reason for the next
  // answer.
  b->ai->state = AI_DYING;
  person(EKF_NONPLAYABLE | EKF_ENEMY, -1, 0);
  EXPECT_FALSE(AllEnemiesDead(world.get())) << "an enemy without an AI";
  (void)a;
}

TEST_F(AIActions, TheEnemyDiedFlagIsSeenByOneEvaluationOnly) {
  EXPECT_FALSE(OnAnyEnemyDead());
  // Raised by hand in place of a death. Asking the condition clears it, so a second caller in the
  // same round would not see it.
  AnyEnemyDiedFlag = 1;
  EXPECT_TRUE(OnAnyEnemyDead());
  EXPECT_FALSE(OnAnyEnemyDead()) << "consumed";
}

TEST_F(AIActions, DeathAwarenessAndHealthConditions) {
  CharacterEntity* enemy = person(EKF_NONPLAYABLE | EKF_ENEMY, AI_SURRENDER);
  EXPECT_TRUE(IsCharacterDead(enemy));
  // The character stays in a dead state, so aiDriven alone turns the answer to false.
  enemy->aiDriven = 0;  // a hero under the player's control
  enemy->ai->state = AI_DYING;
  EXPECT_FALSE(IsCharacterDead(enemy));
  EXPECT_FALSE(IsCharacterDead(nullptr));
  enemy->ai->wasEngaged = 1;
  // The second argument adds the demand that the character is not dying. Without it, having been
  // engaged once is enough, even for a dying one.
  EXPECT_TRUE(AwareOfPlayer(enemy, false));
  EXPECT_FALSE(AwareOfPlayer(enemy, true)) << "dying";
  enemy->ai->state = AI_ACTION;
  EXPECT_TRUE(AwareOfPlayer(enemy, true));
  enemy->health = 12.0f;
  // Both health conditions hold at equality: a health of 12 meets a limit of 12 but not one of 11.
  // A missing character meets no limit, not even 100.
  EXPECT_TRUE(HealthValueReached(enemy, 12));
  EXPECT_FALSE(HealthValueReached(enemy, 11));
  EXPECT_TRUE(IsHealthLessEqualTo(enemy, 12));
  EXPECT_FALSE(IsHealthLessEqualTo(enemy, 11));
  EXPECT_FALSE(HealthValueReached(nullptr, 0));
  EXPECT_FALSE(IsHealthLessEqualTo(nullptr, 100));
}

TEST_F(AIActions, APlayerIsInCoverOnlyForTheFlagsAsked) {
  PlayerEntity dresko("dresko", CK_DRESKO), fenwald("fenwald", CK_FENWALD);
  PlayerEntity::heroes[0] = &dresko;
  PlayerEntity::heroes[1] = &fenwald;
  PlayerEntity::controlledHero = 0;
  ActionPointEntity* point = actionPoint(1, 1);
  point->coverPosition = ZVector{0, 0, 0, 1};
  // The distance is the root of 60² + 60², about 84.9, and counts as in cover. With x at 80 it is
  // the root of 80² + 60², exactly 100, and no longer does.
  dresko.transform.position = ZVector{60.0f, 0.0f, 60.0f, 1.0f};  // 85 units away
  EXPECT_FALSE(IsPlayerInCoverPoint(false, false, point));
  EXPECT_FALSE(IsPlayerInCoverPoint(true, false, point)) << "no action mode";
  struct Case {
    int32_t kind;
    float x;
    bool want;
  } cases[] = {{ACTIONMODE_WAVES, 60.0f, true}, {ACTIONMODE_SINGLE, 60.0f, true}, {ACTIONMODE_WAVES, 80.0f, false},
               {ACTIONMODE_WAVES_ALT, 60.0f, false}};
  // The first flag asks about ACTIONMODE_WAVES and ACTIONMODE_SINGLE; ACTIONMODE_WAVES_ALT does
  // not answer to it even at the distance that passed before. Only x is changed, z stays at 60.
  for (const Case& c : cases) {
    mode->modeKind = c.kind;
    dresko.transform.position.x = c.x;
    EXPECT_EQ(IsPlayerInCoverPoint(true, false, point), c.want) << c.kind << " " << c.x;
  }
  mode->modeKind = ACTIONMODE_SINGLE;
  EXPECT_TRUE(IsPlayerInCoverPoint(true, false, nullptr)) << "any point";
  // A point whose sector is not loaded.
  sectors[1]->active = 0;
  // Mode and position are those of the first case, which gave true, so the inactive sector is the
  // one thing that differs.
  mode->modeKind = ACTIONMODE_WAVES;
  dresko.transform.position.x = 60.0f;
  EXPECT_FALSE(IsPlayerInCoverPoint(true, false, point));
}

}  // namespace

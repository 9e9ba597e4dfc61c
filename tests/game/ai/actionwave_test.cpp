// Action waves: the grouping names, the counts of a wave's enemies, the kill
// reports that start the next wave and end the mode, the wave started out of
// turn, the points a wave makes obsolete, the once-per-character report and
// the trigger plane that sends a wave's enemies into action early; the waves
// started out of turn or hidden, and a wave's dead, when the next wave comes;
// a wave whose enemies are all down before its turn, passed over.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "actionwave_fixture.h"
#include "tests/game/characters/standin_brain.h"

namespace {

using wavetest::ActionArea;

TEST_F(ActionArea, WaveNamesHaveTwoDigitsAndMatchWithoutRegardToCase) {
  struct Case {
    int32_t wave;
    bool characters;
    const char* name;
  };
  const Case cases[] = {
      {0, false, "wave00actionpoints"}, {3, true, "wave03characters"}, {9, false, "wave09actionpoints"}};
  for (const Case& c : cases) {
    char name[64];
    FormatWaveNodeName(name, sizeof name, c.wave, c.characters);
    EXPECT_STREQ(name, c.name);
    CTWorldNode node;
    node.SetName(c.name);
    EXPECT_TRUE(IsWaveNode(&node, c.wave, c.characters)) << c.name;
    EXPECT_FALSE(IsWaveNode(&node, c.wave, !c.characters)) << c.name;
    EXPECT_FALSE(IsWaveNode(&node, (c.wave + 1) % 10, c.characters)) << c.name;
  }
  CTWorldNode upper;
  upper.SetName("WAVE03Characters");
  EXPECT_TRUE(IsWaveNode(&upper, 3, true));
  CTWorldNode single;
  single.SetName("wave3characters");
  EXPECT_FALSE(IsWaveNode(&single, 3, true)) << "the number is written with a leading zero";
  EXPECT_FALSE(IsWaveNode(&upper, 10, true)) << "there are ten waves";
}

// Only enemies that are part of the action mode count; the first wave's
// characters are shown and woken, the others wait.
TEST_F(ActionArea, ActivationCountsTheEnemiesOfEveryWaveAndStartsTheFirst) {
  CharacterEntity* a = enemy(0);
  CharacterEntity* b = enemy(0);
  CharacterEntity* c = enemy(1);
  CharacterEntity* bystander = enemy(1, true, EKF_NPC);
  CharacterEntity* extra = enemy(1, false);
  ActionPointEntity* first = point(0);
  ActionPointEntity* second = point(1);
  mode->Activate(ACTIONMODE_WAVES, 3, area, 0, 2, nullptr);
  EXPECT_EQ(mode->modeKind, ACTIONMODE_WAVES);
  EXPECT_EQ(mode->areaSector, sectors[1].get());
  EXPECT_EQ(mode->leaderPathGroup, 2);
  EXPECT_EQ(mode->waveCount, 3);
  EXPECT_EQ(mode->currentWave, 0);
  const int32_t counts[3] = {2, 1, 0};
  for (int32_t w = 0; w < 3; ++w) EXPECT_EQ(mode->waveEnemies[w], counts[w]) << w;
  EXPECT_EQ(mode->totalEnemies, 3);
  EXPECT_EQ(mode->waveActive[0], 1);
  EXPECT_EQ(mode->waveActive[1], 0);
  EXPECT_TRUE(logged("ActionPoint wave 0 has 2 enemies. Total 2\n"));
  EXPECT_TRUE(logged("ActionPoint Enemy enemy is in wave 1\n"));
  EXPECT_TRUE(logged("ActionPoint wave 1 has 1 enemies. Total 3\n"));
  EXPECT_FALSE(logged("ActionPoint wave 2 has")) << "a wave without its node is skipped silently";
  for (CharacterEntity* shown : {a, b}) EXPECT_EQ(shown->m_flags & 3u, 3u);
  for (CharacterEntity* waiting : {c, bystander, extra}) EXPECT_EQ(waiting->m_flags & 3u, 0u);
  EXPECT_TRUE(first->IsEnabled());
  EXPECT_FALSE(second->IsEnabled());
  EXPECT_FALSE(logged("Have you named wave 0 Action points correctly"));
}

// The AI of a woken character starts in its own start state, in Action when
// that is None, and not at all while its start delay runs.
TEST_F(ActionArea, WokenCharactersStartInTheirStartStateUnlessTheyWait) {
  struct Case {
    const char* what;
    float delay;
    int32_t startState;
    int32_t expected;  // -1: no change
  };
  const Case cases[] = {
      {"no start state: Action", 0.0f, 0, 3},
      {"its own start state", 0.0f, 5, 5},
      {"a start delay leaves it asleep", 1.5f, 5, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CharacterEntity* e = enemy(0);
    RecordingBrain brain(e);
    brain.startDelay = c.delay;
    brain.startState = c.startState;
    e->ai = &brain;
    e->renderFlags = 3;
    changes.clear();
    mode->areaNode = area;
    mode->ShowWaveCharacters(0);
    if (c.expected < 0) {
      EXPECT_TRUE(changes.empty());
      EXPECT_EQ(e->renderFlags, 3);
    } else {
      ASSERT_FALSE(changes.empty());
      EXPECT_EQ(changes.back().character, e);
      EXPECT_EQ(changes.back().state, c.expected);
      EXPECT_EQ(e->renderFlags, 0) << "drawn and animated again";
    }
    e->ai = nullptr;
  }
}

// Kill reports on a prepared state: the next wave starts when the running one
// is empty; the mode ends at the kill that leaves no enemy at all.
TEST_F(ActionArea, KillReportsStartTheNextWaveAndEndTheMode) {
  struct Step {
    int32_t wave;            // reported
    int32_t currentAfter;    // currentWave
    int32_t totalAfter;      // totalEnemies
    int32_t kindAfter;       // modeKind
  };
  struct Case {
    const char* what;
    int32_t waveCount;
    std::vector<int32_t> counts;
    std::vector<int32_t> active;
    int32_t current;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"waves in order, the mode ends with the last kill", 2, {2, 1}, {1, 0}, 0,
       {{0, 0, 2, 2}, {0, 1, 1, 2}, {1, 1, 0, 0}}},
      {"the last wave empty while an earlier one still fights", 2, {1, 1}, {1, 1}, 1,
       {{1, 1, 1, 2}, {0, 1, 0, 0}}},
      {"an empty wave is entered and stays until a report comes", 3, {1, 0, 1}, {1, 0, 0}, 0,
       {{0, 1, 1, 2}, {2, 2, 0, 2}}},
      {"a report for a wave that has not started still counts", 2, {1, 1}, {1, 0}, 0,
       {{1, 0, 1, 2}, {0, 1, 0, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mode->modeKind = ACTIONMODE_WAVES;
    mode->takeCover = 0;
    mode->areaNode = area;
    mode->areaSector = sectors[1].get();
    mode->waveCount = c.waveCount;
    mode->currentWave = c.current;
    mode->totalEnemies = 0;
    for (int32_t w = 0; w < kMaxActionWaves; ++w) {
      mode->waveEnemies[w] = w < int32_t(c.counts.size()) ? c.counts[size_t(w)] : 0;
      mode->waveActive[w] = w < int32_t(c.active.size()) ? c.active[size_t(w)] : 0;
      mode->totalEnemies += mode->waveEnemies[w];
    }
    for (const Step& s : c.steps) {
      mode->OnEnemyKilled(s.wave);
      EXPECT_EQ(mode->currentWave, s.currentAfter) << "after a kill in wave " << s.wave;
      EXPECT_EQ(mode->totalEnemies, s.totalAfter) << "after a kill in wave " << s.wave;
      EXPECT_EQ(mode->modeKind, s.kindAfter) << "after a kill in wave " << s.wave;
    }
  }
  EXPECT_TRUE(logged("*** ERROR *** Trying to decrease wave count that is not current\n"));
  EXPECT_TRUE(logged("  Enemies left in Action Wave = 0 (total remaining 0)\n"));
}

TEST_F(ActionArea, AReportForAnEmptyWaveIsRefused) {
  mode->modeKind = ACTIONMODE_WAVES;
  mode->waveCount = 1;
  mode->waveActive[0] = 1;
  mode->waveEnemies[0] = 0;
  mode->totalEnemies = 2;
  for (int32_t wave : {0, -1, 10}) {
    mode->OnEnemyKilled(wave);
    EXPECT_EQ(mode->totalEnemies, 2) << wave;
    EXPECT_EQ(mode->modeKind, ACTIONMODE_WAVES) << wave;
  }
  EXPECT_TRUE(logged("*** ERROR *** Trying to decrease enemy count but it is already 0!\n"));
}

// A new wave shows its points and characters; the points it makes obsolete
// leave the ring, those of wave 0 never do.
TEST_F(ActionArea, TheNextWaveRemovesThePointsItMakesObsolete) {
  enemy(0);
  CharacterEntity* next = enemy(1);
  ActionPointEntity* keep = point(0, 0, 0);
  ActionPointEntity* goes = point(0, 0, 1);
  ActionPointEntity* later = point(0, 0, 2);
  ActionPointEntity* own = point(1);
  mode->Activate(ACTIONMODE_WAVES, 3, area, 0, 0, nullptr);
  for (HidingPointEntity* p : sectors[1]->actionPoints) p->m_flags |= CTNODE_ENABLED;
  mode->OnEnemyKilled(0);
  EXPECT_EQ(mode->currentWave, 1);
  EXPECT_EQ(mode->waveActive[1], 1);
  EXPECT_EQ(next->m_flags & 3u, 3u);
  const std::vector<HidingPointEntity*> expected = {keep, later, own};
  EXPECT_EQ(sectors[1]->actionPoints, expected);
  EXPECT_EQ(goes->available, 0);
  EXPECT_FALSE(goes->IsEnabled());
  EXPECT_TRUE(own->IsEnabled());
}

TEST_F(ActionArea, AWaveStartedOutOfTurnSwitchesTheOthersOffAsAsked) {
  CharacterEntity* first = enemy(0);
  enemy(0);
  CharacterEntity* third = enemy(2);
  ActionPointEntity* enemyPoint = point(0, 2);
  ActionPointEntity* heroPoint = point(0, 0);
  ActionPointEntity* thirdPoint = point(2, 2);
  mode->Activate(ACTIONMODE_WAVES, 3, area, 0, 0, nullptr);
  for (HidingPointEntity* p : {static_cast<HidingPointEntity*>(enemyPoint), static_cast<HidingPointEntity*>(heroPoint)})
    EXPECT_TRUE(p->IsEnabled());
  LevelActivateActionModeWave(2, 1, 1);
  EXPECT_EQ(mode->waveActive[2], 1);
  EXPECT_EQ(mode->currentWave, 0) << "the running wave does not change";
  EXPECT_TRUE(thirdPoint->IsEnabled());
  EXPECT_EQ(third->m_flags & 3u, 3u);
  EXPECT_FALSE(enemyPoint->IsEnabled()) << "the enemies' point of another wave";
  EXPECT_EQ(enemyPoint->available, 0);
  EXPECT_TRUE(heroPoint->IsEnabled()) << "only the enemies' points go";
  EXPECT_EQ(first->m_flags & CTNODE_ENABLED, 0u) << "the other waves' characters are hidden";
  EXPECT_EQ(mode->waveEnemies[0], 0);
  EXPECT_EQ(mode->totalEnemies, 1);

  // Again, with every flag: an active wave is left alone.
  const int32_t total = mode->totalEnemies;
  mode->ActivateWave(2, 1, 1, 0);
  mode->ActivateWave(0, 1, 1, 0);
  EXPECT_EQ(mode->totalEnemies, total);
  EXPECT_TRUE(heroPoint->IsEnabled());

  // Out of wave mode the level action does nothing.
  mode->modeKind = ACTIONMODE_SINGLE;
  LevelActivateActionModeWave(1, 1, 1);
  EXPECT_EQ(mode->waveActive[1], 0);
}

TEST_F(ActionArea, ATriggerBoxOtherThanTheAreaFindsNoSectorAndNothingIsCounted) {
  enemy(0);
  ActionModeTriggerBox elsewhere;
  mode->Activate(ACTIONMODE_WAVES, 1, &elsewhere, 0, 0, nullptr);
  EXPECT_EQ(mode->areaSector, nullptr);
  EXPECT_EQ(mode->GetActionAreaSector(), nullptr);
  EXPECT_TRUE(logged("*** Unable to find action area sector\n"));
  mode->Activate(ACTIONMODE_WAVES, 1, nullptr, 0, 0, nullptr);
  EXPECT_EQ(mode->areaNode, &elsewhere) << "no area node: nothing happens";
}

TEST_F(ActionArea, DisablingAWavesPointsWithoutAnAreaLogsAndStillTellsTheHero) {
  PlayerEntity hero("hero", CK_DRESKO);
  StandInBrain brain(&hero);
  hero.ai = &brain;
  PlayerEntity* const saved[2] = {PlayerEntity::heroes[0], PlayerEntity::heroes[1]};
  const int32_t savedControlled = PlayerEntity::controlledHero;
  PlayerEntity::heroes[0] = &hero;
  PlayerEntity::controlledHero = 0;
  ASSERT_EQ(mode->areaSector, nullptr);
  mode->DisableWavePoints(0, 0);
  EXPECT_TRUE(logged("*** Unable to find action area sector\n"));
  EXPECT_EQ(brain.actionModeStarts, 1);
  hero.ai = nullptr;
  PlayerEntity::heroes[0] = saved[0];
  PlayerEntity::heroes[1] = saved[1];
  PlayerEntity::controlledHero = savedControlled;
}

// A dying or surrendering enemy is reported once, only while waves run and
// only when it is part of the action mode.
TEST_F(ActionArea, EachKillIsReportedOnce) {
  CharacterEntity* a = enemy(0);
  CharacterEntity* b = enemy(0);
  CharacterEntity* outsider = enemy(0, false);
  enemy(0);
  mode->Activate(ACTIONMODE_WAVES, 1, area, 0, 0, nullptr);
  ASSERT_EQ(mode->waveEnemies[0], 3);
  InstallActionModeForCamera();
  SetHeroActionMode(&ActionPointModeForHero());
  AIControllers().ReportWaveKill(a);
  AIControllers().ReportWaveKill(a);
  EXPECT_EQ(mode->waveEnemies[0], 2);
  uint8_t flag = 0;
  ReportActionWaveKill(b, &flag);
  ReportActionWaveKill(b, &flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(mode->waveEnemies[0], 1);
  ReportActionWaveKill(outsider, nullptr);
  EXPECT_EQ(mode->waveEnemies[0], 1);
  mode->modeKind = ACTIONMODE_SINGLE;
  uint8_t other = 0;
  ReportActionWaveKill(b, &other);
  EXPECT_EQ(other, 0) << "no waves: nothing reported";
}

// The plane sends the enemies under its group that crossed it into Action
// while their wave has not started; the condition itself never fires.
TEST_F(ActionArea, EnemiesCrossingThePlaneBeforeTheirWaveGoIntoAction) {
  TriggerPlane plane;
  plane.m_sector = sectors[1].get();
  plane.m_position = ZVector{0, 0, 0, 1};
  plane.width = plane.height = 1000.0f;
  plane.halfWidth = plane.halfHeight = 500.0f;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) plane.inverseRotation.m[i][j] = i == j ? 1.0f : 0.0f;
  enemy(0);
  CharacterEntity* early = enemy(1);
  CharacterEntity* running = enemy(0);
  CharacterEntity* still = enemy(1);
  mode->Activate(ACTIONMODE_WAVES, 2, area, 0, 0, nullptr);
  CTWorldNode* watched = group(1, true);
  RecordingBrain brains[] = {RecordingBrain(early), RecordingBrain(running), RecordingBrain(still)};
  for (RecordingBrain& b : brains) {
    CharacterEntity* c = b.character;
    c->ai = &b;
    c->m_flags |= CTNODE_ENABLED;
    sectors[1]->entities.push_back(c);
  }
  // running belongs to wave 0's group, which is active; make it cross too.
  for (CharacterEntity* c : {early, running}) {
    c->transform.previousPosition = ZVector{0, -10, 0, 1};
    c->transform.position = ZVector{0, 10, 0, 1};
  }
  still->transform.previousPosition = still->transform.position = ZVector{0, 10, 0, 1};
  changes.clear();
  EXPECT_EQ(EnemyPlaneCrossedChangeToActionMode(&plane, watched), 0);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].character, early);
  EXPECT_EQ(changes[0].state, 3);
  changes.clear();
  EXPECT_EQ(EnemyPlaneCrossedChangeToActionMode(&plane, group(0, true)), 0);
  EXPECT_TRUE(changes.empty()) << "an enemy of an activated wave is not switched";
  mode->waveActive[1] = 1;
  EXPECT_EQ(EnemyPlaneCrossedChangeToActionMode(&plane, watched), 0);
  EXPECT_TRUE(changes.empty());
  mode->waveActive[1] = 0;
  mode->modeKind = ACTIONMODE_SINGLE;
  EXPECT_EQ(EnemyPlaneCrossedChangeToActionMode(&plane, watched), 0);
  EXPECT_TRUE(changes.empty()) << "only while waves run";
  sectors[1]->entities.clear();
  for (CharacterEntity* c : {early, running, still}) c->ai = nullptr;
}

// The last kill of the area ends the mode: the box is used, every point of
// the area is switched off and the area is forgotten.
TEST_F(ActionArea, TheLastKillEndsTheModeAndClosesTheArea) {
  CharacterEntity* only = enemy(0);
  ActionPointEntity* a = point(0);
  ActionPointEntity* b = point(1);
  mode->Activate(ACTIONMODE_WAVES, 1, area, 0, 0, nullptr);
  ASSERT_EQ(mode->totalEnemies, 1);
  InstallActionModeForCamera();
  SetHeroActionMode(&ActionPointModeForHero());
  EXPECT_EQ(ActionPointModeForHero().Kind(), ACTIONMODE_WAVES) << "the hero's shots kick as in a wave";
  AIControllers().ReportWaveKill(only);
  EXPECT_EQ(mode->modeKind, ACTIONMODE_NONE);
  EXPECT_EQ(ActionPointModeForHero().Kind(), ACTIONMODE_NONE);
  EXPECT_EQ(area->actionModeUsed, 1);
  for (ActionPointEntity* p : {a, b}) {
    EXPECT_EQ(p->available, 0);
    EXPECT_FALSE(p->IsEnabled());
  }
  EXPECT_EQ(mode->areaSector, nullptr);
  EXPECT_EQ(mode->bossFight, 0);
}

// What the waves ask of the characters' AI: whether one is dead. Each
// character gets a stand-in AI in Action; kills are remembered by the mode
// itself.
class ActionAreaWithDeaths : public ActionArea {
 protected:
  void SetUp() override {
    ActionArea::SetUp();
  }
  void TearDown() override {
    for (CharacterEntity* c : withAI) c->ai = nullptr;
    ActionArea::TearDown();
  }
  CharacterEntity* fighter(int32_t wave) {
    CharacterEntity* c = enemy(wave);
    brains.push_back(std::make_unique<RecordingBrain>(c));
    brains.back()->state = 3;
    c->ai = brains.back().get();
    withAI.push_back(c);
    return c;
  }
  // The character dies: its AI is Dying and its kill is reported with the
  // AI's flag, as a retired character's is.
  void kill(CharacterEntity* c) {
    c->ai->state = 6;
    ReportActionWaveKill(c, KillReportedFlag(c));
  }
  // The area and its characters made anew, for the next case of a table.
  void freshArea() {
    for (CharacterEntity* c : withAI) c->ai = nullptr;
    withAI.clear();
    brains.clear();
    mode.reset();
    delete area;
    groups.clear();
    makeArea();
  }
  bool woken(CharacterEntity* c) const {
    for (const Change& change : changes)
      if (change.character == c) return true;
    return false;
  }
  std::vector<std::unique_ptr<RecordingBrain>> brains;
  std::vector<CharacterEntity*> withAI;
};

// Waves the level started out of turn are not started again when their turn
// comes: one whose enemies are all dead is passed over (its dead stay down),
// one still fighting becomes the current wave as it stands, and the mode ends
// with the last kill.
TEST_F(ActionAreaWithDeaths, WavesStartedOutOfTurnAreNotWokenAgain) {
  CharacterEntity* a = fighter(0);
  CharacterEntity* b = fighter(1);
  CharacterEntity* early = fighter(2);
  CharacterEntity* stillFighting = fighter(3);
  mode->Activate(ACTIONMODE_WAVES, 4, area, 0, 0, nullptr);
  ASSERT_EQ(mode->totalEnemies, 4);
  LevelActivateActionModeWave(2, 0, 0);
  LevelActivateActionModeWave(3, 0, 0);
  ASSERT_TRUE(woken(early));
  ASSERT_TRUE(woken(stillFighting));
  kill(early);
  changes.clear();
  kill(a);
  EXPECT_EQ(mode->currentWave, 1);
  EXPECT_TRUE(woken(b));
  kill(b);
  EXPECT_EQ(mode->currentWave, 3) << "the emptied wave 2 is passed over";
  EXPECT_FALSE(woken(early)) << "the dead are not woken";
  EXPECT_FALSE(woken(stillFighting)) << "a wave already fighting is not woken again";
  EXPECT_EQ(mode->modeKind, ACTIONMODE_WAVES);
  kill(stillFighting);
  EXPECT_EQ(mode->totalEnemies, 0);
  EXPECT_EQ(mode->modeKind, ACTIONMODE_NONE);
}

// An enemy of a wave who is about before the fight and dies (or gives up)
// before it starts is not counted when it starts: his wave ends with the
// last of the others, and a later report of him takes nothing off.
TEST_F(ActionAreaWithDeaths, AnEnemyDownBeforeTheWavesStartIsNotCounted) {
  CharacterEntity* deadEarly = fighter(0);
  CharacterEntity* gaveUpEarly = fighter(0);
  CharacterEntity* living = fighter(0);
  CharacterEntity* next = fighter(1);
  deadEarly->ai->state = 6;
  gaveUpEarly->ai->state = 11;
  // No waves run yet: neither report is taken.
  for (CharacterEntity* c : {deadEarly, gaveUpEarly}) ReportActionWaveKill(c, KillReportedFlag(c));
  mode->Activate(ACTIONMODE_WAVES, 2, area, 0, 0, nullptr);
  EXPECT_EQ(mode->waveEnemies[0], 1);
  EXPECT_EQ(mode->totalEnemies, 2);
  kill(deadEarly);
  kill(gaveUpEarly);
  EXPECT_EQ(mode->waveEnemies[0], 1) << "a report of one never counted takes nothing off";
  kill(living);
  EXPECT_EQ(mode->currentWave, 1) << "the first wave ends with its last living enemy";
  kill(next);
  EXPECT_EQ(mode->modeKind, ACTIONMODE_NONE);
}

// A wave whose enemies are all down before its turn comes (killed before the
// waves began, or sent in early and killed during an earlier wave) could
// never end by a report: it is passed over, the next wave with a living
// enemy is woken, and the mode ends when none is left.
TEST_F(ActionAreaWithDeaths, AWaveWhoseEnemiesAreAllDownIsPassedOver) {
  struct Case {
    const char* what;
    std::vector<int32_t> waves;        // the wave of each fighter
    std::vector<int32_t> downBefore;   // fighters down before the waves start
    std::vector<int32_t> killedEarly;  // fighters killed once the waves run, in order
    int32_t currentAfterStart;         // once the waves start and the early kills are in
    std::vector<int32_t> thenKilled;   // the fighters the player kills then, in order
  };
  const Case cases[] = {
      {"the next wave's only enemy killed before the waves", {0, 1}, {1}, {}, 0, {0}},
      {"the next wave's enemy sent in early and killed in wave 0", {0, 1}, {}, {1}, 0, {0}},
      {"a wave between passed over, the one after it woken", {0, 1, 1, 2}, {1}, {2}, 0, {0, 3}},
      {"the first wave down before the waves: the second is woken at once", {0, 1}, {0}, {}, 1, {1}},
      {"every wave down before the waves: the mode ends at once", {0, 1}, {0, 1}, {}, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CharacterEntity*> f;
    for (int32_t w : c.waves) f.push_back(fighter(w));
    for (int32_t i : c.downBefore) f[size_t(i)]->ai->state = 6;
    changes.clear();
    mode->Activate(ACTIONMODE_WAVES, int32_t(c.waves.size() > 2 ? 3 : 2), area, 0, 0, nullptr);
    for (int32_t i : c.killedEarly) kill(f[size_t(i)]);
    if (c.currentAfterStart < 0) {
      EXPECT_EQ(mode->modeKind, ACTIONMODE_NONE);
    } else {
      EXPECT_EQ(mode->modeKind, ACTIONMODE_WAVES);
      EXPECT_EQ(mode->currentWave, c.currentAfterStart);
    }
    for (size_t k = 0; k < c.thenKilled.size(); ++k) {
      CharacterEntity* victim = f[size_t(c.thenKilled[k])];
      EXPECT_TRUE(woken(victim)) << "fighter " << c.thenKilled[k] << " is woken before he is killed";
      ASSERT_EQ(mode->modeKind, ACTIONMODE_WAVES) << "before kill " << k;
      kill(victim);
    }
    EXPECT_EQ(mode->modeKind, ACTIONMODE_NONE) << "the last living enemy's kill ends the mode";
    EXPECT_EQ(mode->totalEnemies, 0);
    for (int32_t i : c.downBefore) EXPECT_FALSE(woken(f[size_t(i)])) << "the dead stay down";
    freshArea();
  }
}

// A dead character of a wave that has not started yet (killed early, its
// kill reported) stays down when its wave comes.
TEST_F(ActionAreaWithDeaths, TheNextWaveLeavesItsDeadDown) {
  CharacterEntity* a = fighter(0);
  CharacterEntity* killedEarly = fighter(1);
  CharacterEntity* waiting = fighter(1);
  mode->Activate(ACTIONMODE_WAVES, 2, area, 0, 0, nullptr);
  killedEarly->m_flags &= ~uint32_t(CTNODE_ENABLED | CTNODE_VISIBLE);
  kill(killedEarly);
  changes.clear();
  kill(a);
  EXPECT_EQ(mode->currentWave, 1);
  EXPECT_TRUE(woken(waiting));
  EXPECT_FALSE(woken(killedEarly));
  EXPECT_EQ(killedEarly->m_flags & (CTNODE_ENABLED | CTNODE_VISIBLE), 0u) << "its body is not shown again";
  kill(waiting);
  EXPECT_EQ(mode->modeKind, ACTIONMODE_NONE);
}

// Hiding the other waves takes off the counts only the enemies they still
// hold: not one already dead, nor a bystander among the characters. A hidden
// wave is over: it is not started when its turn comes, and the mode ends
// with the last kill of the wave that was started.
TEST_F(ActionAreaWithDeaths, HidingTheOtherWavesTakesOffOnlyTheirLivingEnemies) {
  CharacterEntity* first = fighter(0);
  CharacterEntity* hidden = fighter(1);
  CharacterEntity* deadBefore = fighter(1);
  enemy(1, true, EKF_NPC);  // a bystander: never counted
  CharacterEntity* last = fighter(2);
  mode->Activate(ACTIONMODE_WAVES, 3, area, 0, 0, nullptr);
  ASSERT_EQ(mode->totalEnemies, 4);
  kill(deadBefore);
  ASSERT_EQ(mode->waveEnemies[1], 1);
  LevelActivateActionModeWave(2, 0, 1);
  EXPECT_EQ(mode->waveEnemies[0], 0);
  EXPECT_EQ(mode->waveEnemies[1], 0);
  EXPECT_EQ(mode->waveEnemies[2], 1);
  EXPECT_EQ(mode->totalEnemies, 1);
  EXPECT_EQ(first->m_flags & CTNODE_ENABLED, 0u);
  // A hidden enemy that dies later is not taken off again.
  kill(first);
  EXPECT_EQ(mode->totalEnemies, 1);
  changes.clear();
  kill(last);
  EXPECT_FALSE(woken(hidden)) << "the hidden wave is not started";
  EXPECT_EQ(hidden->m_flags & CTNODE_ENABLED, 0u);
  EXPECT_EQ(mode->totalEnemies, 0);
  EXPECT_EQ(mode->modeKind, ACTIONMODE_NONE);
}

}  // namespace

// The range's manager: counting hits, the counter, grading, the stored
// grade, the lists, the moving sound, when a wave is over and a challenge
// given up.
#include "game/hud/targetrange.h"

#include <gtest/gtest.h>

#include "game/characters/weapontables.h"
#include "game/hud/targetroute.h"
#include "game/hud/scopeoverlays.h"
#include "game/overlay/overlayset.h"
#include "game/shell/gameresource.h"
#include "game/shell/control.h"
#include "game/shell/gamestats.h"
#include "tests/game/hud/targetrange_fixture.h"

namespace {

using rangetest::RangeTest;

class TargetRange : public RangeTest {};

TEST_F(TargetRange, ACivilianHitCostsFiveButNeverTakesTheScoreBelowNothing) {
  struct Case {
    int32_t start, kind, score;
  } cases[] = {
      {3, CTargetManager::KIND_CIVILIAN, 0},  {7, CTargetManager::KIND_CIVILIAN, 2},
      {0, CTargetManager::KIND_CIVILIAN, 0},  {3, CTargetManager::KIND_NORMAL, 4},
      {3, CTargetManager::KIND_ACCURACY, 4},  {3, CTargetManager::KIND_GUN, 3},
  };
  CTargetManager& m = Make(2);
  for (const Case& c : cases) {
    m.score = c.start;
    m.CountTargetHit(c.kind);
    EXPECT_EQ(m.score, c.score) << "start " << c.start << " kind " << c.kind;
  }
}

// The targets report to the manager: a scoring target shot dead counts once,
// a civilian struck costs five, a target with a gun changes nothing.
TEST_F(TargetRange, TargetsShotInAChallengeScoreThroughTheManager) {
  CTargetManager& m = Make(2);
  m.mode = TRS_CHALLENGE_RUNNING;
  m.challenge = 1;
  m.score = 3;
  m.DeployTarget(0, 27, 0, 0, 1);
  m.DeployCivilianTarget(0, 28, 0, 0, 1);
  m.DeployGunTarget(0, 29, 0, 0, 1);
  m.normalTargets[0]->TakeZoneDamage(ZVector{0, 0, 0, 1}, 34);
  EXPECT_EQ(m.score, 4);
  m.normalTargets[0]->TakeZoneDamage(ZVector{0, 0, 0, 1}, 34);
  EXPECT_EQ(m.score, 4) << "a dead target counts once";
  m.gunTargets[0]->TakeZoneDamage(ZVector{0, 0, 0, 1}, 34);
  EXPECT_EQ(m.score, 4) << "a target with a gun scores nothing";
  m.civilianTargets[0]->TakeZoneDamage(ZVector{0, 0, 0, 1}, 39);
  EXPECT_EQ(m.score, 0) << "a civilian hit with a score of 4 leaves nothing, not -1";
  EXPECT_EQ(m.deployed, 1);
}

TEST_F(TargetRange, GradeBandsFollowTheShareOfTargetsHit) {
  struct Case {
    int32_t score, deployed, grade, percentage;
  } cases[] = {
      {0, 30, 0, 0},  {17, 30, 0, 56}, {18, 30, 2, 60}, {23, 30, 2, 76}, {24, 30, 3, 80},
      {26, 30, 3, 86}, {27, 30, 4, 90}, {29, 30, 4, 96}, {30, 30, 5, 100}, {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t percentage = -1;
    EXPECT_EQ(targetroute::GradeFor(c.score, c.deployed, &percentage), c.grade) << c.score << "/" << c.deployed;
    EXPECT_EQ(percentage, c.percentage) << c.score << "/" << c.deployed;
  }
}

TEST_F(TargetRange, AFinishedChallengeRaisesTheStoredGradeAndAWorseRunLeavesIt) {
  CTargetManager& m = Make(2);
  GameStatsRecords[2].words[59 + 3] = 1;
  m.challenge = 3;
  m.score = m.deployed = 30;
  m.GradeChallenge();
  EXPECT_EQ(m.resultGrade, 5);
  EXPECT_EQ(m.resultPercentage, 100);
  EXPECT_EQ(GameStatsRecords[2].words[59 + 3], 5);
  m.score = 20;
  m.GradeChallenge();
  EXPECT_EQ(m.resultGrade, 2) << "20 of 30 is bronze";
  m.score = 15;
  m.GradeChallenge();
  EXPECT_EQ(m.resultGrade, 0) << "15 of 30 fails";
  EXPECT_EQ(GameStatsRecords[2].words[59 + 3], 5) << "the platinum stays";
  GameStatsRecords[2].words[59 + 3] = 0;
}

TEST_F(TargetRange, OnlyNormalAndAccuracyTargetsCountAsDeployedAndGunTargetsScoreNothing) {
  CTargetManager& m = Make(2);
  m.mode = TRS_CHALLENGE_RUNNING;
  m.DeployTarget(0, 27, 0, 0, 1);
  m.DeployAccuracyTarget(0, 28, 0, 0, 1);
  m.DeployCivilianTarget(0, 29, 0, 0, 1);
  m.DeployGunTarget(0, 30, 0, 0, 1);
  m.DeployTarget(1, 0, 0, 0, 0);
  EXPECT_EQ(m.deployed, 2);
  m.DeployTarget(7, 27, 0, 0, 1);
  EXPECT_EQ(m.deployed, 2) << "an index past the list deploys nothing";
  m.CountTargetHit(CTargetManager::KIND_GUN);
  EXPECT_EQ(m.score, 0);
  // Outside a running challenge nothing is counted.
  m.mode = TRS_TRAINING;
  m.DeployTarget(2, 27, 0, 0, 0);
  EXPECT_EQ(m.deployed, 2);
}

TEST_F(TargetRange, AFullListDropsTheTargetWithItsKindsWarning) {
  CTargetManager& m = Make(2, 10);
  TargetEntity extra{"extra"};
  extra.type = CTargetManager::KIND_NORMAL;
  m.AddTarget(&extra);
  EXPECT_EQ(m.normalCount, 10);
  EXPECT_TRUE(logged("CTargetManager::AddTarget - WARNING! target list overflow!\n"));
  TargetEntity civilians[6] = {TargetEntity{"c"}, TargetEntity{"c"}, TargetEntity{"c"},
                               TargetEntity{"c"}, TargetEntity{"c"}, TargetEntity{"c"}};
  for (TargetEntity& c : civilians) {
    c.type = CTargetManager::KIND_CIVILIAN;
    m.AddTarget(&c);
  }
  EXPECT_EQ(m.civilianCount, 10);
  EXPECT_TRUE(logged("CTargetManager::AddTarget - WARNING! civilian target list overflow!\n"));
}

TEST_F(TargetRange, TheMovingSoundRunsWhileAnyTargetMoves) {
  CTargetManager& m = Make(2);
  m.StartMoveSound();
  m.StartMoveSound();
  EXPECT_EQ(m.moveSoundUsers, 2);
  m.StopMoveSound();
  EXPECT_EQ(m.moveSoundUsers, 1) << "still one moving";
  m.StopMoveSound();
  m.StopMoveSound();
  EXPECT_EQ(m.moveSoundUsers, 0) << "never below none";
}

// A civilian whose time runs out leaves on the route of the point it stands
// at and hides at the route's end. The table holds no such route from the
// first five points of the near lane: there the civilian hides where it
// stands, quietly, and the moving sound of the targets still on the move
// keeps running (it used to be stopped by the civilian that never started it).
TEST_F(TargetRange, ACivilianLeavesOnItsPointsRouteOrHidesWhereNoneLeadsOut) {
  struct Case {
    int32_t point;
    int32_t hidesAt;  // the point it ends hidden at
  } cases[] = {{0, 0}, {2, 2}, {4, 4}, {5, 6}, {6, 0}, {8, 13}};
  for (const Case& c : cases) {
    targets_.clear();
    manager_.reset();
    CTargetManager& m = Make(2);
    m.normalTargets[0]->Reset(0, 0);
    m.normalTargets[0]->Deploy(190, 0);
    ASSERT_EQ(m.moveSoundUsers, 1);
    TargetEntity& civ = *m.civilianTargets[0];
    civ.Reset(0, 1);
    civ.transform.position = m.points[size_t(c.point)];
    civ.targetPoint = c.point;
    civ.state = TargetEntity::STANDING;
    civ.standTime = 0.1f;
    int frames = 0;
    while (civ.state != TargetEntity::HIDDEN && frames < 2000) civ.Step(1.0f / 60.0f), ++frames;
    EXPECT_EQ(civ.state, TargetEntity::HIDDEN) << "point " << c.point;
    // (A walker hides in the frame it arrives, one frame's step short.)
    EXPECT_NEAR(civ.transform.position.x, m.points[size_t(c.hidesAt)].x, 5.0f) << "point " << c.point;
    EXPECT_NEAR(civ.transform.position.z, m.points[size_t(c.hidesAt)].z, 5.0f) << "point " << c.point;
    EXPECT_EQ(m.moveSoundUsers, 1) << "point " << c.point << ": the other target still moves";
    EXPECT_FALSE(logged("no route")) << "point " << c.point;
  }
}

// A challenge given up from the pause menu: its overlays go, the instructor's
// stream is deleted, the subtitle is cleared, the moving sound is forgotten
// and the sniper scope hides over half a second.
TEST_F(TargetRange, AGivenUpChallengeLeavesNoSpeechSubtitleSoundOrScope) {
  static int cleared = 0;
  cleared = 0;
  GameResourceManager resources;
  COverlayManager overlays;
  CSniperScopeManager* savedScope = TheSniperScope;
  TheSniperScope = new CSniperScopeManager(&overlays);
  TheSniperScope->Show(0.0f);
  rangetest::Surroundings().clearSubtitle = [] { ++cleared; };
  CTargetManager& m = Make(2);
  m.StartMoveSound();
  m.AbortChallenge();
  EXPECT_EQ(m.instructor, nullptr);
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(m.moveSoundUsers, 0);
  EXPECT_EQ(m.moveSoundVoice, -1);
  ASSERT_NE(TheSniperScope->set, nullptr);
  EXPECT_EQ(TheSniperScope->set->alphaTarget, 0.0f) << "the scope hides";
  EXPECT_FLOAT_EQ(TheSniperScope->set->fadeTime, 0.5f);
  delete TheSniperScope;
  TheSniperScope = savedScope;
  overlays.DeleteAllSets();
}

TEST_F(TargetRange, AWaveIsOverWhenItsTargetsAreDown) {
  CTargetManager& m = Make(2);
  for (int32_t challenge : {0, 1, 10, 13}) {
    m.challenge = challenge;
    for (const auto& t : targets_) t->state = TargetEntity::MOVING;
    if (challenge == 13) {
      Down(m.normalTargets, m.normalCount);
      EXPECT_TRUE(m.IsWaveRunning()) << "an unknown challenge always runs";
      continue;
    }
    EXPECT_TRUE(m.IsWaveRunning()) << challenge;
    TargetEntity* const* list = challenge >= 10 ? m.accuracyTargets : m.normalTargets;
    Down(list, 5);
    if (challenge == 1) {
      EXPECT_TRUE(m.IsWaveRunning()) << "a civilian still stands";
      // A civilian never raised (idle) does not hold the wave.
      for (int i = 0; i < 5; ++i) m.civilianTargets[i]->state = i < 2 ? TargetEntity::IDLE : TargetEntity::HIDDEN;
    }
    EXPECT_FALSE(m.IsWaveRunning()) << challenge;
  }
}

TEST_F(TargetRange, AChallengeRunsSixWavesAndEndsOnTheChallengeList) {
  CTargetManager& m = Make(2);
  int pauses[2] = {0, 0};
  static int* sPauses = pauses;
  rangetest::Surroundings().pauseWithPage = [](int32_t outro) {
    ++sPauses[outro != 0];
    return true;
  };
  m.mode = TRS_CHALLENGE_RUNNING;
  m.challenge = 0;
  m.challengePhase = 0;
  int waves = 0;
  for (int frame = 0; frame < 200 && m.mode == TRS_CHALLENGE_RUNNING; ++frame) {
    const int32_t before = m.challengePhase;
    m.RunChallenge();
    if ((before == 2 || before == 4) && m.challengePhase == 3) ++waves;
    // Every target of a wave is shot at once.
    if (m.challengePhase == 3) {
      for (int i = 0; i < 5; ++i) m.CountTargetHit(0);
      Down(m.normalTargets, m.normalCount);
    }
  }
  EXPECT_EQ(waves, 6);
  EXPECT_EQ(m.deployed, 30);
  EXPECT_EQ(m.score, 30);
  EXPECT_EQ(m.resultGrade, 5);
  EXPECT_EQ(m.mode, TRS_CHALLENGE_LIST);
  EXPECT_EQ(pauses[1], 1) << "the outro opens once";
  EXPECT_EQ(pauses[0], 0);
  GameStatsRecords[2].words[59] = 0;
}

TEST_F(TargetRange, TheGalleryLocksTheInputAtFirstAndOpensTheListOnceTheGamePauses) {
  static bool pauses = false;
  static int asked = 0;
  pauses = false;
  asked = 0;
  rangetest::Surroundings().pauseWithPage = [](int32_t outro) {
    asked += outro == 0;
    return pauses;
  };
  CTargetManager& m = Make(1);
  EXPECT_EQ(m.mode, TRS_CHALLENGE_LIST);
  EXPECT_EQ(m.challengeListAvailable, 1);
  Controller& c = Controllers[CurrentController & 3];
  c.channels[18].lockOut = 0.0f;
  m.Update();
  EXPECT_FLOAT_EQ(c.channels[18].lockOut, 3.0f) << "every channel locked for 3 s";
  EXPECT_FLOAT_EQ(c.left.lockOut, 3.0f);
  EXPECT_EQ(m.mode, TRS_CHALLENGE_LIST) << "the game refused to pause: no challenge runs";
  c.channels[18].lockOut = 0.0f;
  pauses = true;
  m.Update();
  EXPECT_EQ(c.channels[18].lockOut, 0.0f) << "locked once only";
  EXPECT_EQ(m.mode, TRS_CHALLENGE_RUNNING);
  EXPECT_EQ(asked, 2);
}

TEST_F(TargetRange, TheShotgunChallengesLengthenTheirWeaponsRayAndGiveItBack) {
  CTargetManager& m = Make(2);
  const float before = WeaponStatsTable[6].WeaponRange;
  m.mode = TRS_CHALLENGE_RUNNING;
  m.challenge = 5;
  m.challengePhase = 0;
  m.RunChallenge();
  EXPECT_EQ(WeaponStatsTable[6].WeaponRange, 3000.0f);
  m.challengePhase = 7;
  m.RunChallenge();
  EXPECT_EQ(WeaponStatsTable[6].WeaponRange, before);
}

}  // namespace

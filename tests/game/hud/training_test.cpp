// The basic training's script: its reminders and the steps that wait on the
// player.
#include <gtest/gtest.h>

#include "game/audio/speechstream.h"
#include "game/hud/targetrange.h"
#include "tests/game/hud/targetrange_fixture.h"

namespace {

class Training : public rangetest::RangeTest {
 protected:
  // The instructor's stream as it is once its clip has loaded: playing, for
  // `seconds` (then it stops by itself); or still loading.
  static void Speaking(CTargetManager& m, float seconds) {
    SpeechStream* s = m.instructor;
    s->open = 1, s->ready = 1, s->paused = 0, s->starting = 0;
    s->playTime = 0.0f;
    s->segmentEndTime = seconds;
  }
  static void Loading(CTargetManager& m) {
    SpeechStream* s = m.instructor;
    s->open = 1, s->ready = 0, s->paused = 1, s->starting = 0;
  }
  // Frames of the script; `seconds` of play at 0.02 s a frame.
  void Run(CTargetManager& m, float seconds) {
    for (int i = 0; i < int(seconds / 0.02f + 0.5f); ++i) m.Update();
  }
};

TEST_F(Training, ItStartsWithTheWelcomeAndSendsOutTheFirstTarget) {
  CTargetManager& m = Make(0);
  EXPECT_EQ(m.mode, TRS_TRAINING);
  EXPECT_EQ(m.challengeListAvailable, 0);
  m.Update();
  EXPECT_TRUE(Shown("STR_BT001"));
  EXPECT_EQ(m.trainingStep, 26) << "waiting for the instructor";
  EXPECT_EQ(m.resumeStep, 1);
  EXPECT_EQ(m.lockOnAllowed, 0);
  m.Update();  // silent without the instructor's package: on at once
  m.Update();
  EXPECT_EQ(m.trainingStep, 2);
  EXPECT_EQ(m.normalTargets[0]->state, TargetEntity::MOVING);
  Run(m, 1.1f);
  EXPECT_GE(m.trainingStep, 4);
  EXPECT_EQ(m.normalTargets[1]->state, TargetEntity::MOVING);
}

// Waiting for the instructor ends once his clip plays, not when it is over:
// the first target comes out as he speaks, and a reminder that falls due
// while he speaks shows its line but keeps its clip until he is silent.
TEST_F(Training, TheScriptGoesOnAsTheInstructorSpeaksAndHisRemindersWaitForSilence) {
  CTargetManager& m = Make(0);
  ASSERT_NE(m.instructor, nullptr);
  m.Update();
  ASSERT_EQ(m.trainingStep, 26);
  Loading(m);
  Run(m, 0.2f);
  EXPECT_EQ(m.trainingStep, 26) << "the clip is still loading";
  Speaking(m, 3.0f);
  m.Update();
  EXPECT_EQ(m.trainingStep, 1) << "on as soon as the clip plays";
  m.Update();
  EXPECT_EQ(m.normalTargets[0]->state, TargetEntity::MOVING) << "while he still speaks";
  EXPECT_FALSE(m.InstructorSilent());
  // A reminder due while he speaks: its line, not its clip.
  m.trainingStep = 6;
  m.hintGiven = 0;
  m.trainingTimer = 0.01f;
  Speaking(m, 3.0f);
  m.Update();
  EXPECT_EQ(Count("STR_BT002"), 1);
  EXPECT_EQ(m.trainingStep, 6);
  Run(m, 4.0f);
  EXPECT_TRUE(m.InstructorSilent()) << "his clip is over";
  EXPECT_EQ(m.trainingStep, 6) << "the given reminder is not spoken later";
}

TEST_F(Training, ShootingAllFiveBeforeTheMinuteSkipsTheReminder) {
  CTargetManager& m = Make(0);
  m.trainingStep = 5;
  m.Update();
  EXPECT_EQ(m.trainingStep, 6);
  Run(m, 30.0f);
  Down(m.normalTargets, m.normalCount);
  m.Update();
  EXPECT_EQ(m.trainingStep, 10);
  EXPECT_FALSE(Shown("STR_BT002"));
}

TEST_F(Training, AMinuteWithoutHittingThemAllBringsTheReminderOnce) {
  CTargetManager& m = Make(0);
  m.trainingStep = 5;
  m.Update();
  Run(m, 59.0f);
  EXPECT_FALSE(Shown("STR_BT002"));
  Run(m, 2.0f);
  EXPECT_TRUE(Shown("STR_BT002"));
  Run(m, 60.0f);
  EXPECT_EQ(m.trainingStep, 6) << "the targets still stand";
  EXPECT_EQ(Count("STR_BT002"), 2) << "the line and the spoken reminder's subtitle, once";
}

TEST_F(Training, APlayerWhoTakesNoCoverHearsTheCoverReminderOnceAfterFortySeconds) {
  CTargetManager& m = Make(0);
  m.trainingStep = 10;
  m.Update();
  EXPECT_TRUE(Shown("STR_BT005"));
  Run(m, 0.1f);
  EXPECT_EQ(m.trainingStep, 11);
  Run(m, 39.0f);
  EXPECT_FALSE(Shown("STR_BT014"));
  Run(m, 2.0f);
  EXPECT_EQ(Count("STR_BT014"), 1);
  Run(m, 100.0f);
  EXPECT_EQ(Count("STR_BT014"), 1) << "the reminder-given flag keeps it from repeating";
  EXPECT_EQ(m.trainingStep, 11) << "still waiting for cover";
}

TEST_F(Training, NothingHappensUntilTheLaidOutMachineGunIsPickedUp) {
  CTargetManager& m = Make(0);
  m.trainingStep = 21;
  for (const auto& t : targets_) t->state = TargetEntity::HIDDEN;
  Run(m, 10.0f);
  EXPECT_EQ(m.trainingStep, 21);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m.normalTargets[i]->state, TargetEntity::HIDDEN);
}

TEST_F(Training, ItsEndOpensTheChallengeListOrLeavesForANewGame) {
  static int ended = 0, listed = 0;
  ended = listed = 0;
  rangetest::Surroundings().endTraining = [] { ++ended; };
  rangetest::Surroundings().pauseWithPage = [](int32_t outro) {
    listed += outro == 0;
    return true;
  };
  CTargetManager& m = Make(0);
  m.trainingStep = 24;
  m.trainingTimer = 0.5f;
  Run(m, 1.0f);
  EXPECT_EQ(ended, 1) << "once";
  EXPECT_EQ(listed, 0);
  // With the list available (entered from the challenge list).
  m.challengeListAvailable = 1;
  m.mode = TRS_TRAINING;
  m.trainingStep = 25;
  m.Update();
  EXPECT_EQ(listed, 1);
  EXPECT_EQ(m.mode, TRS_CHALLENGE_LIST);
}

TEST_F(Training, ATargetsRequestedClipWaitsForAQuietInstructor) {
  CTargetManager& m = Make(0);
  m.RequestSpeech(15);
  m.RequestSpeech(9);
  EXPECT_EQ(m.pendingSpeech, 15) << "the first request stands";
}

// A board with a gun struck on its body while the gun boards are out takes
// no damage; the first such shot asks for the instructor's hint and shows
// its line by the line's key, once; a shot at the gun sends the board away.
TEST_F(Training, AGunBoardStruckOnItsBodyBringsTheGunHintOnce) {
  CTargetManager& m = Make(0);
  m.trainingStep = 17;
  m.hintGiven = 0;
  TargetEntity* board = m.gunTargets[0];
  board->Reset(1, 0);
  for (int shot = 0; shot < 2; ++shot) board->TakeZoneDamage(board->transform.position, 31);
  EXPECT_EQ(board->health, 10.0f);
  EXPECT_EQ(m.pendingSpeech, 9);
  EXPECT_EQ(rangetest::Surroundings().keys, std::vector<std::string>{"STR_BT009"});
  EXPECT_EQ(Count("STR_BT009"), 1);
  board->TakeZoneDamage(board->transform.position, 38);
  EXPECT_EQ(board->hitFlag, 1);
  EXPECT_EQ(board->health, 10.0f);
}

}  // namespace

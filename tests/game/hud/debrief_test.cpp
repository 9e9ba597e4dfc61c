// The post-level debrief: the stage page's value texts, the review page's
// rating and reward tables, and the debrief state driven frame by frame
// through its reveal, its skip and its way out in every play mode.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/sound/zsound.h"
#include "game/hud/debrief.h"
#include "game/overlay/overlayelements.h"
#include "game/overlay/overlayset.h"
#include "game/shell/control.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/gamestats.h"
#include "game/shell/package.h"
#include "engine/kernel/zkernel.h"
#include "game/stage/stagesystems.h"
#include "platform/audio/audio.h"
#include "shell_fixture.h"

namespace {

GameStats record() {
  GameStats s{};
  s.Clear();
  return s;
}

void setPlayTime(GameStats& s, float seconds) { std::memcpy(&s.words[53], &seconds, 4); }

// --- The stage page's values ---------------------------------------------------

TEST(DebriefStageValues, EachLineFromTheStageRecord) {
  GameStats s = record();
  s.words[0] = 1234567;  // damage
  s.words[1] = 1;        // clues
  s.words[2] = 2;        // evidence
  s.words[3] = 3;
  s.words[4] = 4;
  s.words[5] = 5, s.words[18] = 2;  // kills with the first and the last weapon
  s.words[20] = 10, s.words[35] = 5;  // zone hits
  s.words[36] = 40;                   // shots
  char out[6][32];
  FormatStageValues(s, 1, 1, out);
  EXPECT_STREQ(out[0], "$1,234,567");
  EXPECT_STREQ(out[1], "3/4");
  EXPECT_STREQ(out[2], "3");
  EXPECT_STREQ(out[3], "4");
  EXPECT_STREQ(out[4], "7");
  EXPECT_STREQ(out[5], "37%");  // 15 x 100 / 40
  // Act 4 stage 1 counts the evidence alone, out of 3.
  FormatStageValues(s, 4, 1, out);
  EXPECT_STREQ(out[1], "2/3");
  // No shot fired: 0 %, never a division by zero.
  s.words[36] = 0;
  FormatStageValues(s, 1, 1, out);
  EXPECT_STREQ(out[5], "0%");
}

// --- The review page's ratings ------------------------------------------------------

struct RatingCase {
  const char* what;
  int32_t act, damage, damageTotal, arrests, executions, enemies, clues, evidence;
  float time;
  int32_t expected[5];
};

TEST(DebriefReviewRatings, EveryLineAgainstItsThresholds) {
  const RatingCase cases[] = {
      {"all good, quick", 1, 25, 100, 16, 5, 100, 3, 3, 599.0f, {1, 1, 1, 1, 1}},
      {"band edges average", 2, 26, 100, 6, 6, 100, 3, 3, 899.0f, {0, 0, 0, 0, 1}},
      {"upper average edges", 2, 65, 100, 15, 15, 100, 4, 4, 900.0f, {0, 0, 0, 0, 0}},
      {"all bad", 3, 66, 100, 5, 16, 100, 2, 3, 1000.0f, {2, 2, 2, 2, 0}},
      {"act 1 evidence of 8", 1, 0, 100, 0, 0, 10, 2, 2, 0.0f, {1, 2, 1, 0, 1}},
      {"act 4 evidence of 7: 6 good", 4, 0, 100, 0, 0, 10, 6, 0, 600.0f, {1, 2, 1, 1, 0}},
      {"act 4 evidence of 7: 3 bad", 4, 0, 100, 0, 0, 10, 3, 0, 0.0f, {1, 2, 1, 2, 1}},
      {"act 5 evidence 9 of 12", 5, 0, 100, 0, 0, 10, 9, 0, 0.0f, {1, 2, 1, 1, 1}},
      {"nothing to divide by", 2, 0, 0, 0, 0, 0, 0, 0, 0.0f, {1, 0, 0, 2, 1}},
      {"damage with no value total", 2, 10, 0, 0, 0, 0, 0, 0, 0.0f, {2, 0, 0, 2, 1}},
  };
  for (const RatingCase& c : cases) {
    GameStats r = record();
    r.words[0] = c.damage, r.words[55] = c.damageTotal;
    r.words[3] = c.arrests, r.words[4] = c.executions, r.words[54] = c.enemies;
    r.words[1] = c.clues, r.words[2] = c.evidence;
    setPlayTime(r, c.time);
    int32_t ratings[5];
    char values[5][32];
    RateActStats(r, c.act, ratings, values);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ratings[i], c.expected[i]) << c.what << ", line " << i;
  }
}

TEST(DebriefReviewRatings, ValueTexts) {
  GameStats r = record();
  r.words[0] = 1500, r.words[55] = 10000, r.words[3] = 7, r.words[4] = 2, r.words[1] = 5, r.words[2] = 4;
  setPlayTime(r, 3725.9f);
  int32_t ratings[5];
  char values[5][32];
  RateActStats(r, 2, ratings, values);
  EXPECT_STREQ(values[0], "$1,500");
  EXPECT_STREQ(values[1], "7");
  EXPECT_STREQ(values[2], "2");
  EXPECT_STREQ(values[3], "9/12");
  EXPECT_STREQ(values[4], "01:02:05");
  RateActStats(r, 1, ratings, values);
  EXPECT_STREQ(values[3], "9/8");
  RateActStats(r, 4, ratings, values);
  EXPECT_STREQ(values[3], "9/7");
}

TEST(DebriefReviewRatings, OverallFromTheFirstFourOnly) {
  struct Case {
    int32_t ratings[5];
    ReviewRating expected;
  };
  const Case cases[] = {
      {{1, 1, 1, 1, 0}, RATING_PERFECT_COP},  {{1, 1, 1, 2, 1}, RATING_LAW_MAN},
      {{1, 1, 2, 2, 1}, RATING_AVERAGE_COP},  {{2, 2, 2, 0, 1}, RATING_LOOSE_CANNON},
      {{2, 2, 2, 2, 1}, RATING_BAD_KEST},     {{0, 0, 0, 0, 1}, RATING_AVERAGE_COP},
      {{1, 1, 1, 0, 1}, RATING_LAW_MAN},      {{1, 1, 1, 1, 1}, RATING_PERFECT_COP},
  };
  for (const Case& c : cases) EXPECT_EQ(OverallRating(c.ratings), c.expected);
  // The time line never changes the overall rating.
  for (const Case& c : cases) {
    int32_t other[5];
    std::memcpy(other, c.ratings, sizeof other);
    other[4] = other[4] == 1 ? 0 : 1;
    EXPECT_EQ(OverallRating(other), c.expected);
  }
}

// --- The review page's rewards ----------------------------------------------------

class DebriefRewards : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GameStatsRecords[2];
    GameStatsRecords[2].Clear();
  }
  void TearDown() override { GameStatsRecords[2] = saved_; }
  struct Granted {
    int32_t reward = 0, range = 0, cheat = 0, mugshot = -1;
  };
  Granted grant(int32_t act, int32_t time, ReviewRating rating) {
    Granted g;
    GrantReviewRewards(GameStatsRecords[2], act, time, rating, &g.reward, &g.range, &g.cheat, &g.mugshot);
    return g;
  }
  GameStats& totals() { return GameStatsRecords[2]; }
  GameStats saved_{};
};

TEST_F(DebriefRewards, BestTimeAndRatingRewardsPerAct) {
  struct Case {
    int32_t act, time;
    ReviewRating rating;
    int32_t challenge, mugshot;  // granted (-1 none)
  };
  const Case cases[] = {
      {1, 1, RATING_AVERAGE_COP, 1, -1}, {2, 1, RATING_LAW_MAN, 5, -1},     {3, 1, RATING_AVERAGE_COP, 7, -1},
      {4, 1, RATING_AVERAGE_COP, 9, -1}, {5, 1, RATING_AVERAGE_COP, 3, -1}, {1, 0, RATING_PERFECT_COP, -1, 8},
      {2, 0, RATING_PERFECT_COP, -1, 6}, {3, 0, RATING_PERFECT_COP, -1, 5}, {4, 0, RATING_PERFECT_COP, -1, 7},
      {5, 0, RATING_PERFECT_COP, -1, 4}, {1, 0, RATING_BAD_KEST, -1, 11},   {2, 0, RATING_BAD_KEST, 10, -1},
      {3, 0, RATING_BAD_KEST, -1, 2},    {4, 0, RATING_BAD_KEST, 11, -1},   {5, 0, RATING_BAD_KEST, -1, 17},
      {3, 0, RATING_LOOSE_CANNON, -1, -1},
  };
  for (const Case& c : cases) {
    totals().Clear();
    const Granted g = grant(c.act, c.time, c.rating);
    EXPECT_EQ(g.range, c.challenge >= 0 ? 1 : 0) << "act " << c.act;
    EXPECT_EQ(g.reward, c.mugshot >= 0 ? 1 : 0) << "act " << c.act;
    EXPECT_EQ(g.mugshot, c.mugshot) << "act " << c.act;
    for (int ch = 0; ch < 13; ++ch) EXPECT_EQ(totals().words[59 + ch], ch == c.challenge ? 1 : 0) << "act " << c.act;
    EXPECT_EQ(totals().words[73], c.mugshot >= 0 ? int32_t(1u << c.mugshot) : 0) << "act " << c.act;
    // Granted before: no flag, no notice.
    const Granted again = grant(c.act, c.time, c.rating);
    EXPECT_EQ(again.reward + again.range + again.cheat, 0) << "act " << c.act;
  }
  // A challenge already graded keeps its grade.
  totals().Clear();
  totals().words[59 + 7] = 3;
  EXPECT_EQ(grant(3, 1, RATING_AVERAGE_COP).range, 0);
  EXPECT_EQ(totals().words[59 + 7], 3);
}

TEST_F(DebriefRewards, FivePerfectActsGrantTheAmmunitionCheatAndFiveWorstTheNext) {
  totals().words[88] = 0x3E;  // acts 1 to 5 perfect
  Granted g = grant(5, 0, RATING_PERFECT_COP);
  EXPECT_EQ(g.cheat, 1);
  EXPECT_EQ(g.reward, 1);
  EXPECT_EQ(totals().words[76 + 4] & 2, 2);
  g = grant(5, 0, RATING_PERFECT_COP);
  EXPECT_EQ(g.cheat, 0) << "granted once";
  totals().words[89] = 0x3C;  // four worst acts: not yet
  EXPECT_EQ(grant(1, 0, RATING_AVERAGE_COP).cheat, 0);
  totals().words[89] = 0x3E;
  EXPECT_EQ(grant(1, 0, RATING_AVERAGE_COP).cheat, 1);
  EXPECT_EQ(totals().words[76 + 5] & 2, 2);
}

// --- The debrief state, frame by frame ------------------------------------------

int32_t sSaves = 0;
const int32_t kStages[18] = {1, 3, 48, 5, 6, 7, 48, 9, 10, 11, 48, 13, 14, 48, 18, 19, 20, 48};
int32_t sCredits = 0;
int32_t sMugshot = 0;

// The test's stage list; credits, mugshot and saves counted; every world in
// the data, the save done at once, no backdrop.
class CountingDebriefSurroundings final : public DebriefSurroundings {
 public:
  const int32_t* StageList() override { return kStages; }
  void SetCreditsOnReturn() override { sCredits = 1; }
  void SetNewMugshotIndex(int32_t index) override { sMugshot = index; }
  bool StageInData(int32_t) override { return true; }
  void BeginSave() override { ++sSaves; }
  void UpdateSave() override {}
  bool SaveIdle() override { return true; }
  void RenderSave() override {}
  void HideSavePrompts() override {}
  void CloseSave() override {}
  void AddAnimatedBackdrop(ResourceTexture*, COverlaySet*, COverlayImage**, float, float) override {}
  void AddHighlightSweeps(COverlaySet*, float) override {}
  void AddScrollerStripsRight(COverlaySet*, ResourceTexture*, ResourceTexture*, float, float, float) override {}
  void AddScrollerStripsLeft(COverlaySet*, ResourceTexture*, ResourceTexture*, float, float) override {}
};
CountingDebriefSurroundings sDebriefSurroundings;

class DebriefRun : public shelltest::GameObjectsTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GameObjectsTest::SetUp());
    InstallStageSystems();
    ASSERT_NO_FATAL_FAILURE(startGame());
    // Without the captain's speech unless a test asks for it: every clip is missing.
    if (!withSpeech_) std::filesystem::remove(folder() + "pelsp_uk.pc");
    for (int i = 0; i < 4; ++i) saved_[i] = GameStatsRecords[i];
    for (GameStats& s : GameStatsRecords) s.Clear();
    links_ = TheDebriefSurroundings();
    SetDebriefSurroundings(&sDebriefSurroundings);
    sSaves = sCredits = sMugshot = 0;
    modes_[0] = StoryMode, modes_[1] = StoryStep, modes_[2] = AllStagesRun, modes_[3] = CurrentAct;
    modes_[4] = CurrentStage;
  }
  void TearDown() override {
    delete state_;
    state_ = nullptr;
    TheGameStateStack->current = nullptr;
    SetDebriefSurroundings(links_);
    for (int i = 0; i < 4; ++i) GameStatsRecords[i] = saved_[i];
    StoryMode = modes_[0], StoryStep = modes_[1], AllStagesRun = modes_[2], CurrentAct = modes_[3];
    CurrentStage = modes_[4];
    GameObjectsTest::TearDown();
  }
  void start(int32_t returnWord) {
    GameStateRequest r{};
    r.stateId = GAMESTATE_POSTLEVELDEBRIEF;
    r.words[1] = uintptr_t(intptr_t(returnWord));
    state_ = new PostLevelDeBriefGameState(&r, "Post Level DeBrief");
    state_->Activate();
    // The front end's package and the sounds it asked for arrive.
    for (int i = 0; i < 60000 && !ThePackageManager->AreNeededPackagesLoaded(); ++i) {
      ThePackageManager->Fixup();
      zkSleep(1);
    }
    ASSERT_TRUE(ThePackageManager->AreNeededPackagesLoaded());
  }
  // Frames of 20 ms, with accept pressed in the last one when asked.
  void frames(int n, bool acceptLast = false) {
    for (int i = 0; i < n; ++i) {
      FrameTime = FrameTimeUnscaled = 0.02f;
      // The sound module's share of a frame: the streams are served and mixed.
      zsPollAudioStreams();
      std::vector<int16_t> out(368 * 2);
      if (audio::Device* d = zsGetSoundDevice()) d->Mix(out.data(), 368);
      Controllers[CurrentController & 3].channels[18].pressed = acceptLast && i == n - 1 ? 1 : 0;
      state_->UpdateManagers();
      Controllers[CurrentController & 3].channels[18].pressed = 0;
    }
  }
  float labelAlpha(int i) const { return state_->stageLabels[i]->GetPropertyComponent(OVP_COLOUR, 3); }
  // Runs the stage page to its end: the reveal skipped, then left.
  void skipAndLeave() {
    frames(2);  // the packages are in: the fade starts
    ASSERT_EQ(state_->waitingForPackages, 0);
    frames(110, true);  // past the first 2 s: a skip
    ASSERT_EQ(state_->revealRunning, 0);
    frames(2, true);  // and leave
  }
  const GameStateRequest& pending() const { return TheGameStateStack->pending; }

  PostLevelDeBriefGameState* state_ = nullptr;
  bool withSpeech_ = false;
  GameStats saved_[4];
  DebriefSurroundings* links_ = nullptr;
  int32_t modes_[5] = {};
};

TEST_F(DebriefRun, TheRevealComesLineByLineAndAnEarlyPressDoesNothing) {
  StoryMode = 0, AllStagesRun = 0, CurrentAct = 1, CurrentStage = 1;
  GameStatsRecords[0].words[0] = 500;
  start(-1);
  // The stage was added to the totals, and into the story act.
  EXPECT_EQ(GameStatsRecords[2].words[0], 500);
  frames(2);
  ASSERT_EQ(state_->waitingForPackages, 0);
  // Accept in the first two seconds: nothing happens.
  frames(90, true);
  EXPECT_EQ(state_->revealRunning, 1);
  EXPECT_EQ(state_->nextLine, 0);
  EXPECT_EQ(labelAlpha(0), 0.0f);
  // The first line 3 s after the wait, then one a second.
  frames(60);
  EXPECT_EQ(state_->nextLine, 1);
  EXPECT_EQ(labelAlpha(0), 1.0f);
  EXPECT_EQ(labelAlpha(1), 0.0f);
  frames(51);
  EXPECT_EQ(state_->nextLine, 2);
  frames(51 * 4);
  EXPECT_EQ(state_->nextLine, 6);
  EXPECT_EQ(state_->revealRunning, 1);
  frames(101);
  EXPECT_EQ(state_->revealRunning, 0) << "2 s after the last line the reveal ends";
  EXPECT_EQ(state_->step, DEBRIEF_PAGES);
  frames(1, true);
  EXPECT_EQ(state_->step, DEBRIEF_HIDE_AND_SAVE);
}

TEST_F(DebriefRun, ASkipShowsEveryLineAtOnceAndGrantsTheStageRewards) {
  StoryMode = 0, AllStagesRun = 0, CurrentAct = 1, CurrentStage = 1;  // act 1 stage 1 awards a mugshot
  GameStatsRecords[0].words[4] = 30;                                  // executions: a cheat
  start(-1);
  frames(2);
  frames(110, true);
  EXPECT_EQ(state_->revealRunning, 0);
  EXPECT_EQ(state_->nextLine, 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(labelAlpha(i), 1.0f) << i;
  ASSERT_NE(state_->unlockNotice, nullptr) << "the mugshot notice";
  ASSERT_NE(state_->cheatNotice, nullptr) << "the cheat notice";
  EXPECT_EQ(state_->pulseUnlock, 1);
  EXPECT_EQ(state_->pulseCheat, 1);
  EXPECT_EQ(sMugshot, 9);
  EXPECT_EQ(GameStatsRecords[2].words[76 + 8] & 2, 2);
}

// What follows the stage page in each play mode.
TEST_F(DebriefRun, TheWayOutInEveryPlayMode) {
  struct Case {
    const char* what;
    int32_t story, step, actRun, act, stage, returnWord, actRunNext;
    bool review;
    int32_t requested;  // stage asked for; -1 none
  };
  const Case cases[] = {
      {"story, next is a stage", 1, 1, 0, 1, 1, 0, 0, false, 3},
      {"story, end of the act", 1, 2, 0, 1, 3, 0, 0, true, 5},
      {"story, last stage", 1, 17, 0, 5, 3, 0, 0, true, -1},
      {"act run, not the last stage", 0, 0, 1, 1, 1, 0, 3, false, 3},
      {"act run, the act's last stage", 0, 0, 1, 2, 3, 0, 0, true, -1},
      {"single stage", 0, 0, 0, 2, 2, -1, 0, false, -1},
      {"single stage at an act's end entry", 0, 6, 0, 2, 2, -1, 0, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoryMode = c.story, StoryStep = c.step, AllStagesRun = c.actRun, CurrentAct = c.act, CurrentStage = c.stage;
    for (GameStats& s : GameStatsRecords) s.Clear();
    ActRunNextStage() = c.actRunNext;
    TheGameStateStack->pendingFlag = 0;
    sSaves = sCredits = 0;
    start(c.returnWord);
    skipAndLeave();
    EXPECT_EQ(state_->page, c.review ? 1 : 0);
    if (c.review) {
      // The review page: skipped, then left.
      frames(10, true);
      EXPECT_EQ(state_->speechPhase, SPEECH_DONE);
      frames(1, true);
      EXPECT_EQ(state_->page, 0);
    }
    EXPECT_EQ(state_->step, DEBRIEF_HIDE_AND_SAVE);
    frames(3);
    EXPECT_EQ(sSaves, 1) << "the save prompt opens once";
    EXPECT_TRUE(state_->IsFinished());
    if (c.requested >= 0) {
      EXPECT_EQ(TheGameStateStack->pendingFlag, 1);
      EXPECT_EQ(pending().stateId, GAMESTATE_MAINGAME);
      EXPECT_EQ(pending().parameter, c.requested);
    } else {
      EXPECT_EQ(TheGameStateStack->pendingFlag, 0) << "the state below becomes current";
    }
    const bool last = c.story == 1 && c.act == 5 && c.stage == 3;
    EXPECT_EQ(sCredits, last ? 1 : 0);
    if (c.story == 1) {
      EXPECT_EQ(GameStatsRecords[2].words[87], last ? 0 : 1) << "the continue word";
    }
    if (c.actRun && c.review) {
      EXPECT_EQ(AllStagesRun, 0);
    }
    delete state_;
    state_ = nullptr;
  }
}

TEST_F(DebriefRun, TheReviewPageRatesTheActAndGrantsItsRewards) {
  StoryMode = 1, StoryStep = 2, AllStagesRun = 0, CurrentAct = 1, CurrentStage = 3;
  // The act so far: everything good and quick.
  GameStats& act = GameStatsRecords[3];
  act.words[55] = 1000, act.words[54] = 10, act.words[3] = 5, act.words[1] = 4, act.words[2] = 4;
  setPlayTime(act, 300.0f);
  start(0);
  skipAndLeave();
  ASSERT_EQ(state_->page, 1);
  EXPECT_EQ(state_->overallRating, RATING_PERFECT_COP);
  EXPECT_EQ(GameStatsRecords[2].words[88], 1 << 1) << "act 1 was perfect";
  // Without the speech package the comments are skipped and the reveal runs on
  // its timers: 5 s, then a line each 1.5 s (a comment line's follower comes
  // at once: lines 1, 2, 3 and 4, 5), the rating line's 2.5 s, then the rewards.
  frames(int((5.0f + 1.5f * 3 + 2.5f) / 0.02f) - 10);
  EXPECT_EQ(state_->revealIndex, 6);
  EXPECT_NE(state_->speechPhase, SPEECH_DONE);
  frames(20);
  EXPECT_EQ(state_->revealIndex, 6);
  EXPECT_EQ(state_->speechPhase, SPEECH_DONE);
  EXPECT_EQ(state_->newRewardFlag, 1);
  EXPECT_EQ(state_->newRangeFlag, 1);
  EXPECT_EQ(GameStatsRecords[2].words[73], 1 << 8);
  EXPECT_EQ(GameStatsRecords[2].words[59 + 1], 1);
  EXPECT_EQ(sMugshot, 8);
  frames(1, true);
  EXPECT_EQ(StoryStep, 3) << "past the act's end";
  EXPECT_EQ(GameStatsRecords[3].words[55], 0) << "the story act starts afresh";
}

// With the captain's speech: the damage comment plays its three segments,
// each with its subtitle line, and the reveal goes on once it has ended.
class DebriefSpeechRun : public DebriefRun {
 protected:
  void SetUp() override {
    withSpeech_ = true;
    DebriefRun::SetUp();
  }
};

TEST_F(DebriefSpeechRun, TheDamageCommentSpeaksItsSegmentsWithTheirSubtitles) {
  StoryMode = 1, StoryStep = 2, AllStagesRun = 0, CurrentAct = 1, CurrentStage = 3;
  if (TheGameOptions != nullptr) TheGameOptions->subtitles = 1;
  start(0);
  skipAndLeave();
  ASSERT_EQ(state_->page, 1);
  ASSERT_NE(state_->speech, nullptr) << "the speech package opened";
  // Line 0 at 5 s starts the comment (no damage: the fifth variant).
  frames(251);
  EXPECT_TRUE(logged("damage comment cappel_dam_l1_v5.wav\n")) << log();
  EXPECT_NE(state_->speechPhase, SPEECH_TIMED);
  EXPECT_EQ(state_->revealIndex, 0);
  // The clip lasts 0.9 s; the line after it comes 1.5 s later at the most.
  for (int i = 0; i < 60000 && state_->revealIndex < 2; ++i) {
    frames(1);
    zkSleep(1);
  }
  EXPECT_GE(state_->revealIndex, 2) << "the comment ended";
  EXPECT_EQ(state_->subtitleLine, 2) << "one subtitle line per segment";
}

// A comment whose clip is not in the package (the demo speaks for act 1
// only): the reveal goes on at once, as without the package.
TEST_F(DebriefSpeechRun, AMissingCommentClipDoesNotHoldTheReveal) {
  StoryMode = 1, StoryStep = 6, AllStagesRun = 0, CurrentAct = 2, CurrentStage = 3;
  start(0);
  skipAndLeave();
  ASSERT_EQ(state_->page, 1);
  ASSERT_NE(state_->speech, nullptr) << "the speech package opened";
  frames(260);
  EXPECT_TRUE(logged("damage comment cappel_dam_l2_v5.wav is missing")) << log();
  EXPECT_EQ(state_->speechPhase, SPEECH_TIMED);
  EXPECT_GE(state_->revealIndex, 1);
  // The evidence comment is there and plays; then the rest of the reveal.
  for (int i = 0; i < 60000 && state_->speechPhase != SPEECH_DONE; ++i) {
    frames(1);
    zkSleep(1);
  }
  EXPECT_EQ(state_->speechPhase, SPEECH_DONE);
}

}  // namespace

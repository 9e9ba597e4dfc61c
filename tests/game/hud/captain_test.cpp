// The captain's debriefing: the clips he chooses from the act's statistics,
// their file names and subtitle keys, his rating, the lines of his computer
// screen, and the scene run without its speech, where every clip costs its
// wait and nothing hangs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/kernel/zmaths.h"
#include "engine/kernel/zkernel.h"
#include "engine/sound/zsound.h"
#include "game/characters/cutsceneactors.h"
#include "game/hud/captainscene.h"
#include "game/hud/captainscreen.h"
#include "game/overlay/overlayelements.h"
#include "game/overlay/overlayset.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestatestack.h"
#include "game/stage/stagesystems.h"
#include "platform/audio/audio.h"
#include "shell_fixture.h"

namespace {

GameStats act() {
  GameStats s{};
  s.Clear();
  return s;
}

CaptainClipChoice choose(int32_t position, const GameStats& s, int32_t* kills = nullptr) {
  int32_t own = 0;
  CaptainClipChoice c;
  ChooseCaptainClips(position, s, kills != nullptr ? kills : &own, &c);
  return c;
}

TEST(CaptainClips, TheIntroFollowsTheStoryPosition) {
  const int32_t positions[5] = {2, 6, 10, 13, 17};
  for (int32_t i = 0; i < 5; ++i) {
    const CaptainClipChoice c = choose(positions[i], act());
    EXPECT_EQ(c.introLevel, i + 1);
    EXPECT_EQ(CaptainActNumber(positions[i]), i + 1);
  }
  EXPECT_EQ(CaptainActNumber(3), 0);
  char file[96], key[96];
  const CaptainClipChoice c = choose(2, act());
  ASSERT_TRUE(CaptainClipNames(c, 1, file, sizeof file, key, sizeof key));
  EXPECT_STREQ(file, "cappel_app_init_l1_v1.wav");
  EXPECT_STREQ(key, "STR_PELLIMORESUBTITLE_L1_REVIEWINTRO_1");
  EXPECT_FALSE(CaptainClipNames(c, 6, file, sizeof file, key, sizeof key));
}

TEST(CaptainClips, ArrestWordFromTheShares) {
  struct Case {
    int32_t enemies, executions, arrests;
    const char* word;
  };
  const Case cases[] = {{10, 6, 2, "lotkill"}, {10, 5, 6, "arrest"}, {10, 5, 5, "normal"}, {0, 3, 3, "normal"}};
  for (const Case& k : cases) {
    GameStats s = act();
    s.words[54] = k.enemies, s.words[4] = k.executions, s.words[3] = k.arrests;
    EXPECT_STREQ(choose(2, s).arrestWord, k.word) << k.executions << " and " << k.arrests;
  }
}

TEST(CaptainClips, DamageVariantFromThePercentage) {
  struct Case {
    int32_t damage, variant;
  };
  // Of 100: 80 to 99 have no band of their own and share the worst one.
  const Case cases[] = {{0, 5}, {19, 5}, {20, 4}, {39, 4}, {40, 3}, {60, 2}, {79, 2}, {80, 1}, {99, 1}, {100, 1},
                        {250, 1}};
  for (const Case& k : cases) {
    GameStats s = act();
    s.words[0] = k.damage, s.words[55] = 100;
    const CaptainClipChoice c = choose(2, s);
    EXPECT_EQ(c.damageVariant, k.variant) << k.damage;
    EXPECT_EQ(c.damageLevel, 1);
  }
  GameStats none = act();
  none.words[0] = 500;
  EXPECT_EQ(choose(2, none).damageVariant, 5) << "no damage maximum: nothing that counts";
}

TEST(CaptainClips, EvidenceWordByTheActsDivisor) {
  struct Case {
    int32_t position, evidence;
    const char* word;
  };
  const Case cases[] = {{2, 3, "average"}, {6, 3, "average"}, {6, 2, "bad"},  {13, 4, "good"},
                        {10, 6, "good"},    {17, 5, "average"}, {2, 1, "bad"}, {2, 4, "good"}};
  for (const Case& k : cases) {
    GameStats s = act();
    s.words[2] = k.evidence;
    EXPECT_STREQ(choose(k.position, s).evidenceWord, k.word) << k.position << ", " << k.evidence;
  }
}

TEST(CaptainClips, RatingGoodBadOrBland) {
  GameStats good = act();
  good.words[2] = 7, good.words[55] = 100, good.words[0] = 10;
  EXPECT_EQ(choose(2, good).rating, 0);
  GameStats bad = act();
  bad.words[54] = 4, bad.words[5] = 6, bad.words[0] = 90, bad.words[55] = 100;
  int32_t kills = 0;
  EXPECT_EQ(choose(2, bad, &kills).rating, 1);
  EXPECT_EQ(kills, 6) << "the kill total grows by the act's kills";
  GameStats executions = bad;
  executions.words[4] = 2;
  kills = 0;
  choose(2, executions, &kills);
  EXPECT_EQ(kills, 4) << "executions are not counted as kills";
  GameStats bland = bad;
  bland.words[3] = 1;  // an arrest
  EXPECT_EQ(choose(2, bland).rating, -1);
  // The kill total carries over from earlier acts.
  GameStats few = act();
  few.words[54] = 10, few.words[5] = 2, few.words[0] = 90, few.words[55] = 100;
  kills = 0;
  EXPECT_EQ(choose(2, few, &kills).rating, -1);
  kills = 8;
  EXPECT_EQ(choose(6, few, &kills).rating, 1);
}

TEST(CaptainClips, TheDrawsComeInOrderFromTheEnginesGenerator) {
  const uint32_t saved = zRandomSeed;
  zSetRandomSeed(12345);
  const CaptainClipChoice c = choose(2, act());
  zSetRandomSeed(12345);
  const int32_t closing[4] = {1, 3, 16, 29};
  EXPECT_EQ(c.closingNumber, closing[zRandom() & 3]);
  EXPECT_EQ(c.arrestVariant, zRandom() % 3 + 1);
  EXPECT_EQ(c.evidenceVariant, zRandom() % 3 + 1);
  zRandomSeed = saved;
}

TEST(CaptainClips, FileNamesAndUpperCaseKeys) {
  CaptainClipChoice c;
  c.introLevel = 3, c.introVariant = 1;
  std::strcpy(c.arrestWord, "lotkill");
  c.arrestVariant = 2;
  c.damageLevel = 1, c.damageVariant = 4;
  std::strcpy(c.evidenceWord, "average");
  c.evidenceVariant = 3;
  c.closingNumber = 3;
  struct Case {
    int32_t state;
    const char *file, *key;
  };
  const Case cases[] = {
      {1, "cappel_app_init_l3_v1.wav", "STR_PELLIMORESUBTITLE_L3_REVIEWINTRO_1"},
      {2, "cappel_lotkill_02.wav", "STR_PELLIMORESUBTITLE_ARREST_LOTKILL_2"},
      {3, "cappel_dam_l1_v4.wav", "STR_PELLIMORESUBTITLE_L1_DAMAGE_4"},
      {4, "cappel_evid_average_03.wav", "STR_PELLIMORESUBTITLE_EVIDENCE_AVERAGE_3"},
      {5, "cappel_clos_03.wav", "STR_PELLIMORESUBTITLE_CS_3"},
  };
  for (const Case& k : cases) {
    char file[96], key[96];
    ASSERT_TRUE(CaptainClipNames(c, k.state, file, sizeof file, key, sizeof key));
    EXPECT_STREQ(file, k.file);
    EXPECT_STREQ(key, k.key);
  }
}

TEST(CaptainScreenLines, TheStatisticsOfTheAct) {
  GameStats a = act(), totals = act();
  a.words[3] = 4, a.words[4] = 2, a.words[1] = 3, a.words[2] = 5;
  totals.words[0] = 1234567;
  float t = 3725.5f;
  std::memcpy(&a.words[53], &t, 4);
  char out[8][48];
  CaptainStatsTails(a, totals, 17, 1, out);
  EXPECT_STREQ(out[0], " : 17");
  EXPECT_STREQ(out[1], " : 4");
  EXPECT_STREQ(out[2], " : 2");
  EXPECT_STREQ(out[3], " : $1,234,567");
  EXPECT_STREQ(out[4], " : 01:02:05");
  EXPECT_STREQ(out[5], " : 3");
  EXPECT_STREQ(out[6], " : 5");
  EXPECT_STREQ(out[7], " : Bad Kest");
  t = 59.9f;
  std::memcpy(&a.words[53], &t, 4);
  CaptainStatsTails(a, totals, 0, 0, out);
  EXPECT_STREQ(out[4], " : 00:00:59");
  EXPECT_STREQ(out[7], " : Good Kest");
  CaptainStatsTails(a, totals, 0, -1, out);
  EXPECT_STREQ(out[7], " : Bland Kest");
}

// The scene in a state of its own, without the speech packages.
class CaptainSceneRun : public shelltest::GameObjectsTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GameObjectsTest::SetUp());
    InstallStageSystems();
    ASSERT_NO_FATAL_FAILURE(startGame());
    // Without the captain's speech unless a test asks for it: every clip is missing.
    if (!withSpeech_) std::filesystem::remove(folder() + "pelsp_uk.pc");
    saved_ = GameStatsRecords[3];
    GameStatsRecords[3].Clear();
    GameStateRequest r{};
    r.stateId = GAMESTATE_MAINGAME;
    state_ = new GameState(&r, "office");
    links_ = TheCaptainSceneSurroundings();
    SetCaptainSceneSurroundings(&endCounter_);
    sEnded = 0;
    step_ = StoryStep;
    StoryStep = 2;
  }
  void TearDown() override {
    delete CaptainScene;
    CaptainScene = nullptr;
    EXPECT_EQ(TheCaptainWatcher(), nullptr) << "a scene that goes leaves no watcher behind";
    delete captain_;
    delete state_;
    TheGameStateStack->current = nullptr;
    SetCaptainSceneSurroundings(links_);
    GameStatsRecords[3] = saved_;
    StoryStep = step_;
    GameObjectsTest::TearDown();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      FrameTime = FrameTimeUnscaled = 0.02f;
      // The sound module's share of a frame: the streams are served and mixed.
      zsPollAudioStreams();
      std::vector<int16_t> out(368 * 2);
      if (audio::Device* d = zsGetSoundDevice()) d->Mix(out.data(), 368);
      CaptainScene->Update();
      state_->overlayManager->Update();
    }
  }
  static int sEnded;
  bool withSpeech_ = false;
  GameState* state_ = nullptr;
  CutsceneItemEntity* captain_ = nullptr;
  GameStats saved_{};
  // Counts the stage's ends.
  struct EndCounter final : CaptainSceneSurroundings {
    void EndStage() override { ++sEnded; }
  } endCounter_;
  CaptainSceneSurroundings* links_ = nullptr;
  int32_t step_ = 0;
};
int CaptainSceneRun::sEnded = 0;

TEST_F(CaptainSceneRun, AMissingClipCostsItsWaitAndTheSceneWaitsForTheCaptain) {
  CaptainScene = new CaptainPellimoreStage;
  EXPECT_EQ(CaptainSceneDone, 0);
  frames(1);  // the start
  ASSERT_NE(CaptainScene->screen->set, nullptr);
  EXPECT_EQ(CaptainScene->screen->set->alpha, 0.0f) << "the screen is built hidden";
  for (int32_t n = 0; n < 8; ++n) ASSERT_NE(CaptainScene->screen->lines[n], nullptr) << n;
  // Without the captain the scene stays where it is.
  frames(200);
  EXPECT_EQ(CaptainScene->state, 0);
  captain_ = new CutsceneItemEntity("captainpellimore", true);
  // The scene is the captain's watcher while it runs.
  ASSERT_EQ(TheCaptainWatcher(), static_cast<CaptainWatcher*>(CaptainScene));
  TheCaptainWatcher()->CaptainBound(captain_);
  ASSERT_EQ(CaptainScene->captain, captain_);
  // The wait had run out: the intro starts at once, its clip missing.
  frames(1);
  EXPECT_EQ(CaptainScene->state, 1);
  // The missing intro costs its 2 s, during which the screen comes up.
  frames(95);
  EXPECT_EQ(CaptainScene->state, 1);
  EXPECT_EQ(CaptainScene->screen->shown, 1);
  frames(10);
  EXPECT_EQ(CaptainScene->state, 2);
  // Line 0 is shown at once.
  frames(30);
  EXPECT_GT(CaptainScene->screen->lines[0]->GetPropertyComponent(OVP_COLOUR, 3), 0.0f);
  EXPECT_EQ(sEnded, 0);
}

class CaptainSpeechRun : public CaptainSceneRun {
 protected:
  void SetUp() override {
    withSpeech_ = true;
    CaptainSceneRun::SetUp();
  }
};

// The intro clip's three segments follow one another at once, each showing
// the next line of its subtitle, and the arrests follow when it has ended.
TEST_F(CaptainSpeechRun, TheIntroSpeaksItsSegmentsBackToBackWithTheirLines) {
  CaptainScene = new CaptainPellimoreStage;
  frames(1);
  ASSERT_NE(CaptainScene->speechPackage, nullptr);
  captain_ = new CutsceneItemEntity("captainpellimore", true);
  TheCaptainWatcher()->CaptainBound(captain_);
  frames(110);  // the wait runs out
  ASSERT_EQ(CaptainScene->state, 1);
  for (int i = 0; i < 60000 && CaptainScene->state == 1; ++i) {
    frames(1);
    zkSleep(1);
  }
  EXPECT_EQ(CaptainScene->state, 2) << log();
  // Without a string table each line shows as its key: one per segment.
  const std::string shown = "CaptainPellimoreStage: subtitle \"STR_PELLIMORESUBTITLE_L1_REVIEWINTRO_1\"";
  int lines = 0;
  for (size_t at = log().find(shown); at != std::string::npos; at = log().find(shown, at + 1)) ++lines;
  EXPECT_EQ(lines, 3) << log();
  EXPECT_FALSE(logged("zero length segment"));
}

}  // namespace

// The face: blink timing at a fixed frame rate, the expression table, and the
// mouth weight read from a generated lip-sync track through its player.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmaths.h"
#include "engine/sound/zsound.h"
#include "game/audio/speechmanager.h"
#include "game/audio/speechstream.h"
#include "game/characters/characterdamage.h"
#include "game/characters/characterentity.h"
#include "game/characters/characterface.h"
#include "game/characters/cutsceneactors.h"
#include "game/entities/cutsceneentity.h"
#include "game/shell/gamestate.h"
#include "game/shell/resourceactor.h"
#include "shell_fixture.h"

namespace {

TEST(CharacterFace, FaceWithoutModelDoesNothingButWaitsToBlink) {
  zRandomSeed = 1;
  CCharacterFace face(nullptr);
  EXPECT_EQ(face.morphCount, 0);
  EXPECT_EQ(face.headNode, nullptr);
  EXPECT_GE(face.blinkTimer, 0.8f);
  EXPECT_LE(face.blinkTimer, 4.0f);
  face.Update();  // no morph targets: nothing, and no crash
  EXPECT_EQ(face.blinkState, CCharacterFace::kWaiting);
  ZLipSync data{};
  ZLipSyncPlayer player{};
  face.StartLipSync(&data, &player);
  EXPECT_EQ(face.speaking, 0) << "a face without morph targets never speaks";
  EXPECT_EQ(player.attachCount, 0);
}

TEST(CharacterFace, BlinkClosesHoldsAndOpens) {
  // 50 frames a second: f = 1.2 sixtieths a frame.
  const float t = 0.02f, f = 1.2f;
  CCharacterFace face(nullptr);
  face.blinkTimer = 0.03f;
  struct Step {
    int32_t state;
    float weight;
  };
  const Step steps[] = {
      {CCharacterFace::kWaiting, 0.0f},   // 0.01 left
      {CCharacterFace::kClosing, 0.0f},   // the wait ran out
      {CCharacterFace::kClosing, 0.4f},  {CCharacterFace::kClosing, 0.8f},
      {CCharacterFace::kClosed, 1.0f},    // 0.05 s closed
      {CCharacterFace::kClosed, 1.0f},   {CCharacterFace::kClosed, 1.0f},
      {CCharacterFace::kOpening, 1.0f},  {CCharacterFace::kOpening, 0.6f},
      {CCharacterFace::kOpening, 0.2f},  {CCharacterFace::kWaiting, 0.0f},
  };
  int i = 0;
  for (const Step& s : steps) {
    face.UpdateBlink(t, f);
    EXPECT_EQ(face.blinkState, s.state) << "step " << i;
    EXPECT_NEAR(face.blinkWeight, s.weight, 1e-4f) << "step " << i;
    ++i;
  }
  EXPECT_GE(face.blinkTimer, 0.8f) << "a new random wait";
  EXPECT_LE(face.blinkTimer, 4.0f);
}

TEST(CharacterFace, ExpressionTable) {
  struct Row {
    int32_t value;
    int32_t morph;
    float weight;
  };
  const Row rows[] = {{1, 2, 1.0f}, {2, 3, 1.0f}, {3, 0, 0.0f}, {4, 5, 1.0f},
                      {15, 16, 1.0f}, {0, 0, 0.0f}, {9, 10, 1.0f}};
  CCharacterFace face(nullptr);
  for (const Row& r : rows) {
    face.SetExpression(r.value);
    EXPECT_EQ(face.expressionMorph, r.morph) << r.value;
    EXPECT_EQ(face.expressionWeight, r.weight) << r.value;
  }
  // The same value again changes nothing, even a weight changed meanwhile.
  face.expressionWeight = 0.5f;
  face.SetExpression(9);
  EXPECT_EQ(face.expressionWeight, 0.5f);
}

class FaceLipSync : public ::testing::Test {
 protected:
  void SetUp() override {
    if (zkTicksPerSecond <= 0) zInitTimer();
    // A track of 6 frames: loudness per 60 Hz frame.
    const uint8_t shapes[] = {0, 40, 41, 200, 255, 10};
    image.resize(sizeof(ZLipSync) + sizeof shapes);
    ZLipSync header{};
    header.frameCount = sizeof shapes;
    std::memcpy(image.data(), &header, sizeof header);
    std::memcpy(image.data() + sizeof header, shapes, sizeof shapes);
    player.flags = ZLIPSYNCPLAYER_MORPH;
    player.threshold[0] = 40.0f;
    player.scale[0] = 1.5f;
    face.morphCount = 1;  // as a head with morph targets has
  }
  ZLipSync* Data() { return reinterpret_cast<ZLipSync*>(image.data()); }
  // Puts the player's clock half way into frame k.
  void AtFrame(int64_t k) { player.startTime = zkGetTicks() - (2 * k + 1) * zkTicksPerSecond / 120; }

  std::vector<uint8_t> image;
  ZLipSyncPlayer player{};
  CCharacterFace face{nullptr};
};

TEST_F(FaceLipSync, MouthFollowsTheTrackAboveTheThreshold) {
  face.StartLipSync(Data(), &player);
  ASSERT_EQ(face.speaking, 1);
  EXPECT_EQ(player.attachCount, 1);
  struct Row {
    int64_t frame;
    float weight;
  };
  const Row rows[] = {
      {0, 0.0f},                          // silent
      {1, 0.0f},                          // at the threshold: shut
      {2, 1.0f * 1.5f / 255.0f},          // just above
      {3, 160.0f * 1.5f / 255.0f},
      {4, 215.0f * 1.5f / 255.0f},
      {5, 0.0f},                          // below again
  };
  for (const Row& r : rows) {
    AtFrame(r.frame);
    face.LipSyncStep();
    EXPECT_NEAR(face.mouthWeight, r.weight, 1e-5f) << "frame " << r.frame;
  }
  // A paused player keeps the mouth shut.
  AtFrame(3);
  player.pauseStart = zkGetTicks();
  face.LipSyncStep();
  EXPECT_EQ(face.mouthWeight, 0.0f);
  player.pauseStart = 0;
  // Without the morph flag the mouth stays shut too.
  player.flags = 0;
  face.LipSyncStep();
  EXPECT_EQ(face.mouthWeight, 0.0f);
  EXPECT_EQ(face.speaking, 1);
}

TEST_F(FaceLipSync, TrackEndStopsAndCountsOneUserLess) {
  face.StartLipSync(Data(), &player);
  AtFrame(6);  // past the last frame
  face.LipSyncStep();
  EXPECT_EQ(face.speaking, 0);
  EXPECT_EQ(player.attachCount, 0);
  face.StopLipSync();  // already ended: no second release
  EXPECT_EQ(player.attachCount, 0);
}

TEST_F(FaceLipSync, SecondLineStopsTheFirst) {
  ZLipSyncPlayer other{};
  other.flags = ZLIPSYNCPLAYER_MORPH;
  face.StartLipSync(Data(), &player);
  face.StartLipSync(Data(), &other);
  EXPECT_EQ(player.attachCount, 0) << "the first line's player lost its user";
  EXPECT_EQ(other.attachCount, 1);
  EXPECT_EQ(face.player, &other);
  face.StopLipSync();
  EXPECT_EQ(other.attachCount, 0);
  EXPECT_EQ(face.mouthWeight, 0.0f);
}

class FaceHooks : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    savedMouths = TheSpeechMouths();
    InstallCharacterSpeechLinks();
  }
  void TearDown() override {
    SetSpeechMouths(savedMouths);
    ShellTest::TearDown();
  }
  SpeechMouths* savedMouths = nullptr;
};

TEST_F(FaceHooks, SpeechDrivesTheSpeakersFace) {
  SpeechMouths* const mouths = TheSpeechMouths();
  ASSERT_NE(mouths, nullptr);
  CharacterEntity hero("hero", CK_DRESKO);
  hero.face = new CCharacterFace(hero.model);
  ASSERT_NE(hero.face, nullptr);
  hero.face->morphCount = 1;
  SpeechStream stream;
  ZLipSync data{};
  data.frameCount = 1;
  stream.lipSync = &data;
  LineEntry line;
  line.hasLipSync = 1;
  mouths->StartMouth(&hero, &stream, &line);
  EXPECT_EQ(hero.speaking, 1);
  EXPECT_EQ(hero.face->speaking, 1);
  EXPECT_EQ(stream.lipSyncPlayer.attachCount, 1);
  mouths->StopMouth(&hero);
  EXPECT_EQ(hero.speaking, 0);
  EXPECT_EQ(hero.face->speaking, 0);
  EXPECT_EQ(stream.lipSyncPlayer.attachCount, 0);
  // A line without lip sync leaves the mouth alone.
  line.hasLipSync = 0;
  mouths->StartMouth(&hero, &stream, &line);
  EXPECT_EQ(hero.face->speaking, 0);
  stream.lipSync = nullptr;  // not the stream's to free
  delete hero.face;
  hero.face = nullptr;
}

// A line spoken while a cut-scene plays moves the mouths of the actors whose
// names name its speakers (one actor a speaker), from a generated track;
// the scene's speaker events leave only the named speaker's mouth moving,
// and the scene's end lets every face go.
TEST_F(FaceHooks, CutsceneActorsSpeakTheScenesLines) {
  AnimEventCutscenes* const savedCutscenes = TheAnimEventCutscenes();
  InstallCharacterSpeechLinks();
  SpeechMouths* const mouths = TheSpeechMouths();
  ASSERT_NE(mouths, nullptr);
  AnimEventCutscenes* const cutscenes = TheAnimEventCutscenes();
  ASSERT_NE(cutscenes, nullptr);
  if (zkTicksPerSecond <= 0) zInitTimer();
  const uint8_t shapes[] = {0, 120, 200, 255, 90, 10};
  std::vector<uint8_t> image(sizeof(ZLipSync) + sizeof shapes);
  ZLipSync header{};
  header.frameCount = sizeof shapes;
  std::memcpy(image.data(), &header, sizeof header);
  std::memcpy(image.data() + sizeof header, shapes, sizeof shapes);
  SpeechStream stream;
  stream.lipSync = reinterpret_cast<ZLipSync*>(image.data());
  stream.lipSyncPlayer.flags = ZLIPSYNCPLAYER_MORPH;
  stream.lipSyncPlayer.threshold[0] = 40.0f;
  stream.lipSyncPlayer.scale[0] = 1.0f;
  auto actor = [](const char* name) {
    auto* a = new CutsceneItemEntity(name, false);
    std::strcpy(a->m_name, name);
    a->face = new CCharacterFace(a->model);
    a->face->morphCount = 1;  // as a head with morph targets has
    return a;
  };
  CutsceneItemEntity* fenwald = actor("cs_fenwald_01");
  CutsceneItemEntity* twin = actor("cs_fenwald_02");
  CutsceneItemEntity* dresko = actor("cs_dresko_01");
  // Half way into frame 3 of the track (loudness 255).
  auto mouth = [&](CutsceneItemEntity* a) {
    stream.lipSyncPlayer.startTime = zkGetTicks() - 7 * zkTicksPerSecond / 120;
    a->face->LipSyncStep();
    return a->face->mouthWeight;
  };
  ResetCutsceneSpeech();
  fenwald->BindSpeakers();
  EXPECT_EQ(TheCutsceneSpeech.bound[1], 0) << "no line yet";
  LineEntry line;
  line.hasLipSync = 1;
  CutsceneActive = 0;
  mouths->LineStarted(&stream, &line);
  EXPECT_EQ(TheCutsceneSpeech.streamStarted, 0) << "a line outside a cut-scene is not the scene's";
  CutsceneActive = 1;
  mouths->LineStarted(&stream, &line);
  ASSERT_EQ(TheCutsceneSpeech.streamStarted, 1);
  for (CutsceneItemEntity* a : {fenwald, twin, dresko}) a->BindSpeakers();
  EXPECT_EQ(TheCutsceneSpeech.faces[1], fenwald->face) << "the first fenwald takes the slot";
  EXPECT_EQ(twin->face->speaking, 0);
  EXPECT_NEAR(mouth(fenwald), 215.0f / 255.0f, 1e-4f);
  EXPECT_NEAR(mouth(dresko), 215.0f / 255.0f, 1e-4f);
  EXPECT_EQ(stream.lipSyncPlayer.attachCount, 2);
  // The scene names Dresko: Fenwald's mouth shuts.
  cutscenes->SetSpeaker(0);
  EXPECT_EQ(fenwald->face->speaking, 0);
  EXPECT_EQ(mouth(fenwald), 0.0f);
  EXPECT_GT(mouth(dresko), 0.0f);
  cutscenes->SetSpeaker(1);
  EXPECT_GT(mouth(fenwald), 0.0f);
  EXPECT_EQ(dresko->face->speaking, 0);
  // The scene ends: every face lets go, the slots are free.
  ResetCutsceneSpeech();
  EXPECT_EQ(fenwald->face->speaking, 0);
  EXPECT_EQ(stream.lipSyncPlayer.attachCount, 0);
  EXPECT_EQ(TheCutsceneSpeech.bound[1], 0);
  EXPECT_EQ(TheCutsceneSpeech.streamStarted, 0);
  CutsceneActive = 0;
  stream.lipSync = nullptr;  // not the stream's to free
  delete fenwald;
  delete twin;
  delete dresko;
  SetAnimEventCutscenes(savedCutscenes);
}

}  // namespace

// The AI's boards: noises of one kind merge within about 316 units, a full
// board drops with one warning per dropped event, listeners see exactly the
// previous frame; the world event buffer holds 19; the context action is
// current for exactly the frame after it was posted.
#include <gtest/gtest.h>

#include <string>

#include "game/ai/aiactionlatch.h"
#include "game/ai/aieventboard.h"
#include "game/shell/control.h"
#include "game/shell/gameentity.h"
#include "shell_fixture.h"

namespace {

class EventBoardTest : public shelltest::ShellTest {};

AISoundEvent Noise(float x, int32_t kind) {
  AISoundEvent e;
  e.position = ZVector{x, 0, 0, 1};
  e.kind = kind;
  return e;
}

TEST_F(EventBoardTest, NoisesOfOneKindCloseTogetherAreOne) {
  struct Case {
    const char* what;
    float secondX;
    int32_t secondKind;
    int32_t forced;
    int32_t kept;
  } cases[] = {
      {"300 apart, same kind", 300.0f, 0, 0, 1},
      {"320 apart, same kind", 320.0f, 0, 0, 2},
      {"exactly at the merge distance", 316.22775f, 0, 0, 1},
      {"same place, other kind", 0.0f, 1, 0, 2},
      {"same place, forced", 0.0f, 0, 1, 2},
  };
  for (const Case& c : cases) {
    CAISoundEventBoard board;
    board.PostEvent(Noise(0.0f, 0), 0);
    board.PostEvent(Noise(c.secondX, c.secondKind), c.forced);
    EXPECT_EQ(board.currentCount, c.kept) << c.what;
  }
}

TEST_F(EventBoardTest, AFullBoardDropsWithAWarningAndTheNextFrameTakes50Again) {
  CAISoundEventBoard board;
  for (int i = 0; i < 50; ++i) board.PostEvent(Noise(float(i) * 1000.0f, 0), 0);
  EXPECT_EQ(board.currentCount, 50);
  log().clear();
  board.PostEvent(Noise(1e6f, 0), 0);
  EXPECT_EQ(board.currentCount, 50);
  const std::string warning = "*** WARNING *** Sound event ignored due to stack overflow";
  ASSERT_TRUE(logged(warning));
  EXPECT_EQ(log().find(warning), log().rfind(warning));  // once
  board.EndFrame();
  for (int i = 0; i < 50; ++i) board.PostEvent(Noise(float(i) * 1000.0f, 2), 0);
  EXPECT_EQ(board.currentCount, 50);
  EXPECT_EQ(board.previousCount, 50);
}

TEST_F(EventBoardTest, ListenersSeeThePreviousFrameOnly) {
  CreateAIWorldServices();
  GameEntity source("gun");
  PostToSoundBoard(ZVector{1, 2, 3, 1}, 2.5f, &source, AISOUND_DEATH, 0);
  EXPECT_EQ(TheAISoundEventBoard->previousCount, 0);  // not in its own frame
  EndAIEventFrame();
  ASSERT_EQ(TheAISoundEventBoard->previousCount, 1);
  const AISoundEvent& e = TheAISoundEventBoard->previous[0];
  EXPECT_EQ(e.source, &source);
  EXPECT_EQ(e.kind, AISOUND_DEATH);
  EXPECT_EQ(e.loudness, 2.5f);
  EXPECT_EQ(e.position.z, 3.0f);
  EndAIEventFrame();  // a frame without posts
  EXPECT_EQ(TheAISoundEventBoard->previousCount, 0);
  DestroyAIWorldServices();
  EXPECT_EQ(TheAISoundEventBoard, nullptr);
  PostToSoundBoard(ZVector{0, 0, 0, 1}, 2.0f, &source, 0, 0);  // outside a level: nothing
}

TEST_F(EventBoardTest, TheWorldEventBufferHolds19AFrame) {
  CWorldEventBuffer buffer;
  for (int i = 1; i <= 19; ++i) EXPECT_EQ(buffer.AddEvent(AIWorldEvent{i, {}}), i);
  EXPECT_EQ(buffer.AddEvent(AIWorldEvent{99, {}}), 19);
  EXPECT_EQ(buffer.currentCount, 19);
  buffer.EndFrame();
  EXPECT_EQ(buffer.previousCount, 19);
  EXPECT_EQ(buffer.previous[18].value, 19);
  EXPECT_EQ(buffer.AddEvent(AIWorldEvent{1, {}}), 1);
}

TEST_F(EventBoardTest, AContextActionIsCurrentForTheNextFrameOnly) {
  CreateAIWorldServices();
  ASSERT_NE(TheInputEdgeLatch, nullptr);
  EXPECT_EQ(TheInputEdgeLatch->actionChannel, &Controllers[CurrentController].channels[8]);
  // Frame N: a door offers its action; the last poster of a frame wins.
  BeginAIPlayingFrame();
  PostContextAction(CONTEXT_DOOR_SWITCH);
  PostContextAction(CONTEXT_DOOR_OPEN);
  EXPECT_EQ(CurrentContextAction(), 0);
  BeginAIPlayingFrame();  // N + 1
  EXPECT_EQ(CurrentContextAction(), CONTEXT_DOOR_OPEN);
  BeginAIPlayingFrame();  // N + 2: not posted again
  EXPECT_EQ(CurrentContextAction(), 0);
  DestroyAIWorldServices();
  EXPECT_EQ(TheInputEdgeLatch, nullptr);
  PostContextAction(CONTEXT_DOOR_OPEN);
  EXPECT_EQ(CurrentContextAction(), 0);
}

}  // namespace

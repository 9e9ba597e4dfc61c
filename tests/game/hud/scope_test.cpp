// The subtitle line: its time on screen from its length, the fade-in only for
// the first of quick lines, held lines, subtitles switched off, and the box's
// width on a 640-pixel screen and a wider one.
#include <gtest/gtest.h>

#include <string>

#include "game/hud/hudrules.h"
#include "game/hud/scopeoverlays.h"
#include "game/overlay/overlayelements.h"
#include "game/overlay/overlayset.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"

namespace {

class SubtitleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FrameTime = FrameTimeUnscaled = 0.05f;
    options.subtitles = 1;
    oldOptions = TheGameOptions;
    TheGameOptions = &options;
    subtitles = new CSubtitleManager(&overlays);
  }
  void TearDown() override {
    delete subtitles;
    overlays.DeleteAllSets();
    TheGameOptions = oldOptions;
    TheGameSettings = nullptr;
  }
  // Frames until the line is cleared (the manager's own update).
  int framesShown(int limit) {
    int n = 0;
    while (subtitles->shown && n < limit) {
      overlays.Update();
      subtitles->Update();
      ++n;
    }
    return n;
  }
  float alpha() const { return subtitles->text->GetPropertyComponent(OVP_COLOUR, 3); }

  GameOptions options;
  GameOptions* oldOptions = nullptr;
  GameSettings settings;  // TheGameSettings for the tests that need one; TearDown clears it
  COverlayManager overlays;
  CSubtitleManager* subtitles = nullptr;
};

TEST(SubtitleRules, ALineStaysATenthAndAHalfOfASecondForEachCharacter) {
  struct Case {
    const char16_t* text;
    float seconds;
  } cases[] = {{u"", 0.0f}, {u"Go!", 0.315f}, {u"0123456789012345678901234567890123456789", 4.2f}};
  for (const Case& c : cases) EXPECT_NEAR(SubtitleDuration(c.text), c.seconds, 1e-5f);
}

TEST_F(SubtitleTest, AFortyCharacterLineStaysFourPointTwoSecondsThenFades) {
  subtitles->ShowSubtitle(u"0123456789012345678901234567890123456789", 0);
  EXPECT_EQ(std::u16string(subtitles->text->text), u"0123456789012345678901234567890123456789");
  EXPECT_NEAR(subtitles->timeLeft, 4.2f, 1e-5f);
  const int n = framesShown(1000);
  EXPECT_GE(n, 84);  // 4.2 s of 0.05 s frames
  EXPECT_LE(n, 85);
  // Faded in (0.15 s wait, 0.25 s fade), now fading out over 0.25 s.
  EXPECT_GT(alpha(), 0.9f);
  for (int i = 0; i < 5; ++i) overlays.Update();
  EXPECT_EQ(alpha(), 0.0f);
}

TEST_F(SubtitleTest, TheSecondOfTwoQuickLinesReplacesTheFirstAtOnceWithItsOwnTime) {
  subtitles->ShowSubtitle(u"first line", 0);
  for (int i = 0; i < 6; ++i) {
    overlays.Update();
    subtitles->Update();
  }
  EXPECT_GT(alpha(), 0.0f);
  EXPECT_LT(alpha(), 1.0f);
  ASSERT_NE(subtitles->text->animators[OVP_COLOUR], nullptr);
  const int32_t keys = subtitles->text->animators[OVP_COLOUR]->count;
  subtitles->ShowSubtitle(u"the second", 0);
  EXPECT_EQ(subtitles->text->animators[OVP_COLOUR]->count, keys) << "no second fade-in";
  EXPECT_EQ(std::u16string(subtitles->text->text), u"the second");
  EXPECT_NEAR(subtitles->timeLeft, 1.05f, 1e-5f);
  // The first line's fade-in goes on; no second fade is queued behind it.
  for (int i = 0; i < 20; ++i) overlays.Update();
  EXPECT_EQ(alpha(), 1.0f);
  EXPECT_FALSE(subtitles->text->IsAnimating(OVP_COLOUR));
}

TEST_F(SubtitleTest, AHeldLineStaysUntilItIsCleared) {
  subtitles->ShowSubtitle(u"held", 1);
  EXPECT_EQ(framesShown(400), 400);
  EXPECT_EQ(subtitles->shown, 1);
  subtitles->ClearSubtitle();
  EXPECT_EQ(subtitles->shown, 0);
  EXPECT_EQ(subtitles->hold, 0);
  for (int i = 0; i < 6; ++i) overlays.Update();
  EXPECT_EQ(alpha(), 0.0f);
}

TEST_F(SubtitleTest, WithSubtitlesOffNothingShowsAndAShownLineIsLeftAlone) {
  subtitles->ShowSubtitle(u"shown", 0);
  options.subtitles = 0;
  subtitles->ShowSubtitle(u"not shown", 0);
  EXPECT_EQ(std::u16string(subtitles->text->text), u"shown");
  EXPECT_EQ(subtitles->shown, 1);
  // A key the table lacks shows itself (no table here at all).
  options.subtitles = 1;
  subtitles->ShowSubtitleById("STR_BT004", 0);
  EXPECT_EQ(std::u16string(subtitles->text->text), u"STR_BT004");
}

TEST_F(SubtitleTest, TheBoxIsNarrowerOnScreensWiderThanSixHundredAndFortyPixels) {
  TheGameSettings = &settings;
  struct Case {
    int width, height;
    float box;
  } cases[] = {{640, 480, 540.0f}, {800, 600, 375.0f}, {1024, 768, 480.0f}};
  for (const Case& c : cases) {
    settings.screenWidth = c.width;
    settings.screenHeight = c.height;
    CSubtitleManager m(&overlays);
    EXPECT_FLOAT_EQ(m.text->halfWidth * 2.0f, c.box) << c.width;
    EXPECT_FLOAT_EQ(m.text->GetPropertyComponent(OVP_SCALE, 0), 0.9f * float(c.width) / 640.0f);
    EXPECT_FLOAT_EQ(m.text->GetPropertyComponent(OVP_POSITION, 1), -145.0f * float(c.height) / 480.0f);
  }
}

}  // namespace

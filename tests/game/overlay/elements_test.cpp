// Text markup steps and limits, sets and their fades, the manager's update
// under a pause, and the accuracy dummy's marks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/overlay/accuracydummy.h"
#include "game/overlay/overlayelements.h"
#include "game/overlay/overlayset.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestats.h"

namespace {

// Copies the overlay's text into an owning string, so that gtest can compare it by content and
// print it.
std::u16string text(const COverlayText& t) { return std::u16string(t.text); }

// Typing starts with one character shown, the 1 passed to StartTypewriter, so the plain "abc"
// gives 2, 3 and then stays at 3. In "ab@(X)c" the second step jumps from 2 to 5, and the closing
// bracket and the c take a step each.
TEST(OverlayText, TypewriterRevealsTokensWhole) {
  struct Case {
    const char16_t* text;
    int revealedAfter[4];
  } cases[] = {
      {u"ab@(X)c", {2, 5, 6, 7}},  // the image token takes one step of three characters
      {u"a@@bc", {3, 4, 5, 5}},      // the doubled at sign two
      {u"abc", {2, 3, 3, 3}},
  };
  for (const Case& c : cases) {
    COverlayText t(0.0f, 0.0f, c.text, nullptr, 1, 1, 1, 1, 0, 0, 1, 1, 1);
    t.StartTypewriter(0.1f, 0.0f, 1);
    // The reveal waits for the set to be fully opaque, so full alpha has to be given before the
    // first update.
    t.setAlpha = 1.0f;
    // One frame lasts as long as the typing interval, so each update makes one step of the reveal.
    FrameTime = 0.1f;
    FrameTimeUnscaled = 0.1f;
    for (int i = 0; i < 4; ++i) {
      t.Update();
      EXPECT_EQ(t.revealed, c.revealedAfter[i]) << "step " << i;
    }
    // After four steps every row has reached its length (7, 5 and 3), so the second half is false
    // and the typing has to report that it is done.
    EXPECT_TRUE(t.IsTypingDone() || t.revealed < t.length);
  }
}

// At a set alpha of 0.5 the count stays at its starting 1 however many updates run. Once the alpha
// is 1, ten updates are more than the five steps that "abcdef" still needs, and the finished
// typewriter clears its own flag.
TEST(OverlayText, TypewriterWaitsForTheSetToFadeIn) {
  COverlayText t(0.0f, 0.0f, u"abcdef", nullptr, 1, 1, 1, 1, 0, 0, 1, 1, 1);
  t.StartTypewriter(0.1f, 0.0f, 1);
  t.setAlpha = 0.5f;
  FrameTime = 0.1f;
  for (int i = 0; i < 5; ++i) t.Update();
  EXPECT_EQ(t.revealed, 1);
  t.setAlpha = 1.0f;
  for (int i = 0; i < 10; ++i) t.Update();
  EXPECT_TRUE(t.IsTypingDone());
  EXPECT_EQ(t.textFlags & OTF_TYPEWRITER, 0u);
}

TEST(OverlayText, CaseConversionAndTooLongTexts) {
  // The conversion has to reach past ASCII: U+00E9 becomes U+00C9.
  COverlayText upper(0.0f, 0.0f, u"abc\u00e9z", nullptr, 1, 1, 1, 1, 0, OTF_UPPER, 1, 1, 1);
  EXPECT_EQ(text(upper), u"ABC\u00c9Z");
  COverlayText lower(0.0f, 0.0f, u"ABC", nullptr, 1, 1, 1, 1, 0, OTF_LOWER, 1, 1, 1);
  EXPECT_EQ(text(lower), u"abc");
  // 511 characters are the most a text keeps. One more replaces the whole text with a notice
  // instead of cutting it, and a null text gives an empty one.
  std::u16string longest(511, u'x'), tooLong(512, u'x');
  COverlayText t(0.0f, 0.0f, longest.c_str(), nullptr, 1, 1, 1, 1, 0, 0, 1, 1, 1);
  EXPECT_EQ(t.length, 511);
  t.SetText(tooLong.c_str(), nullptr);
  EXPECT_EQ(text(t), u"String too long");
  t.SetText(nullptr, nullptr);
  EXPECT_EQ(t.length, 0);
  // Without a font nothing is measured.
  t.SetText(u"abc", nullptr);
  t.UpdateMatrix();
  EXPECT_EQ(t.halfWidth, 0.0f);
}

TEST(OverlaySets, NamesFadesAndVisibility) {
  // A name of 31 characters is kept. One of 32, or a null one, falls back to the default name.
  COverlaySet exact(0, "0123456789012345678901234567890", 3);
  EXPECT_STREQ(exact.name, "0123456789012345678901234567890");
  COverlaySet tooLong(0, "01234567890123456789012345678901", 3);
  EXPECT_STREQ(tooLong.name, "OverlaySet");
  COverlaySet unnamed(0, nullptr, 3);
  EXPECT_STREQ(unnamed.name, "OverlaySet");

  COverlaySet s(0, "s", OSF_VISIBLE | OSF_UPDATED);
  // A hide without time sets the alpha at once but leaves the visible flag on, since no update has
  // ended the fade yet. The show after it therefore fades up from 0.
  s.Hide(0.0f, 0.0f);
  EXPECT_EQ(s.alpha, 0.0f);
  EXPECT_TRUE(s.flags & OSF_VISIBLE);
  s.Show(1.0f, 0.0f);
  FrameTimeUnscaled = 0.25f;
  s.Update();
  EXPECT_FLOAT_EQ(s.alpha, 0.25f);
  // Five more quarters would bring the alpha to 1.5, so this also checks that the fade stops at 1.
  for (int i = 0; i < 5; ++i) s.Update();
  EXPECT_FLOAT_EQ(s.alpha, 1.0f);
  s.Show(1.0f, 0.0f);  // visible at full alpha: nothing changes
  s.Update();
  EXPECT_FLOAT_EQ(s.alpha, 1.0f);
  // With frames of 0.25 s the first update uses up the delay, and each later one takes 0.25 / 0.5
  // = half of the alpha. The set stops counting as shown while it is still fading, but loses its
  // visible flag only when the alpha reaches 0.
  s.Hide(0.5f, 0.25f);
  s.Update();
  EXPECT_FLOAT_EQ(s.alpha, 1.0f);  // the delay first
  s.Update();
  EXPECT_FLOAT_EQ(s.alpha, 0.5f);
  EXPECT_TRUE(s.IsShown() == false);
  s.Update();
  EXPECT_FLOAT_EQ(s.alpha, 0.0f);
  EXPECT_FALSE(s.flags & OSF_VISIBLE);

  // A chain shows and hides with its head.
  auto* head = new COverlaySet(0, "head", 3);
  auto* tail = new COverlaySet(0, "tail", 3);
  // Chaining passes on no ownership: head and tail are each deleted below.
  head->Chain(tail);
  head->Hide(0.0f, 0.0f);
  EXPECT_EQ(tail->alpha, 0.0f);
  delete head;
  delete tail;
}

// New overlays go in right after the sentinel, so the ring runs b, a, root. Bringing b to the
// front moves it to the other end, giving a, root, b, and the last two checks see that its links
// agree in both directions. An added overlay also gets the set's root as its parent.
TEST(OverlaySets, RingOrderAndBringToFront) {
  COverlaySet s(0, "s", 3);
  auto* a = new COverlay(0.0f, 0.0f);
  auto* b = new COverlay(0.0f, 0.0f);
  s.AddOverlay(a);
  s.AddOverlay(b);
  EXPECT_EQ(s.ring.next, b);  // newest first: drawn first, under the others
  EXPECT_EQ(s.ring.prev, s.root);
  EXPECT_EQ(a->parent, s.root);
  s.BringOverlayToFront(b);
  EXPECT_EQ(s.ring.prev, b);
  EXPECT_EQ(s.ring.next, a);
  EXPECT_EQ(b->prev->next, b);
  EXPECT_EQ(b->next, &s.ring);
}

// A state with an overlay manager of its own, as the game's systems give every state.
class PausableState : public GameState {
 public:
  PausableState() : GameState(nullptr, "test") {
    overlayManager = new COverlayManager;
    overlayManager->SetGameState(this);
  }
  ~PausableState() override {
    // The base destructor runs after this one, so the pointer is cleared to keep it from seeing a
    // deleted manager.
    delete overlayManager;
    overlayManager = nullptr;
  }
};

// Both sets start the same one-second fade, and one update of 0.5 s follows under the pause. Only
// the set with the paused-update flag gets to 0.5; the other keeps its alpha of 1.
TEST(OverlayManager, PausedStatesUpdateOnlyTheirPauseSets) {
  PausableState state;
  ASSERT_NE(state.overlayManager, nullptr);
  auto* frozen = new COverlaySet(0, "frozen", OSF_VISIBLE | OSF_UPDATED);
  auto* live = new COverlaySet(0, "live", OSF_VISIBLE | OSF_UPDATED | OSF_PAUSED_UPDATE);
  state.overlayManager->AddSet(frozen);
  state.overlayManager->AddSet(live);
  EXPECT_EQ(state.overlayManager->sentinel.next, live);
  frozen->Hide(1.0f, 0.0f);
  live->Hide(1.0f, 0.0f);
  state.paused = 1;
  FrameTimeUnscaled = 0.5f;
  state.overlayManager->Update();
  EXPECT_FLOAT_EQ(frozen->alpha, 1.0f);
  EXPECT_FLOAT_EQ(live->alpha, 0.5f);
  state.overlayManager->BringSetToFront(live);
  EXPECT_EQ(state.overlayManager->sentinel.prev, live);
}

// The dummy is given the set's address, so the set must be declared first: it is then built before
// the dummy and destroyed after it.
struct DummyRun {
  COverlaySet set{0, "dummy", 3};
  CAccuracyDummy dummy{&set, nullptr, 1};
};

// The 120 marks are shared out by each zone's part of the hits: 150 * 120 / 300 = 60 for the head,
// 36 for the chest and 24 for the left foot. Hits alone are not enough, as the second run shows:
// without a shot count no mark is placed.
TEST(AccuracyDummy, MarksFollowTheZoneHitsAndNeedShots) {
  GameStats stats{};
  // 300 hits: 150 head, 90 chest, 60 left foot.
  stats.words[20 + 15] = 150;
  stats.words[20 + 13] = 90;
  stats.words[20 + 0] = 60;
  stats.words[36 + 3] = 400;
  DummyRun run;
  run.dummy.Show(0.0f, &stats);
  EXPECT_EQ(run.dummy.markCount, 120);
  EXPECT_EQ(run.dummy.lastMark, 119);  // 60 + 36 + 24
  // Marks lie inside their zones, head zone first.
  for (int k = 0; k <= run.dummy.lastMark; ++k) {
    // Marks are handed out from the highest zone index down: 0 to 59 in zone 15, 60 to 95 in zone
    // 13, the rest in zone 0.
    const int zone = k < 60 ? 15 : k < 96 ? 13 : 0;
    const float* z = run.dummy.zones[zone];
    const float mx = run.dummy.marks[k]->props[OVP_POSITION][0];
    const float my = run.dummy.marks[k]->props[OVP_POSITION][1];
    // A zone holds its centre in the first two values and its full width and height in the next
    // two, hence the halves. The small margin allows for float rounding.
    EXPECT_LE(std::abs(mx - z[0]), z[2] / 2.0f + 1e-3f) << k;
    EXPECT_LE(std::abs(my - z[1]), z[3] / 2.0f + 1e-3f) << k;
    EXPECT_EQ(run.dummy.marks[k]->parent, run.dummy.picture);
  }

  GameStats noShots{};
  noShots.words[20 + 15] = 10;
  DummyRun second;
  second.dummy.Show(0.0f, &noShots);
  EXPECT_EQ(second.dummy.lastMark, -1);

  GameStats nothing{};
  DummyRun third;
  third.dummy.Show(0.0f, &nothing);
  EXPECT_EQ(third.dummy.markCount, 0);
  EXPECT_EQ(third.dummy.lastMark, -1);
}

TEST(AccuracyDummy, IntegerSharesCanLeaveFewerThanTheMarkCount) {
  GameStats stats{};
  // Each zone's share is 13 * 120 / 208 = 7.5, cut to 7. The sixteen zones place 112 marks, so the
  // last index is 111 although the mark count stays 120.
  for (int z = 0; z < 16; ++z) stats.words[20 + z] = 13;  // 208 hits, 120 marks: 7 per zone
  stats.words[36] = 1;
  DummyRun run;
  run.dummy.Show(0.0f, &stats);
  EXPECT_EQ(run.dummy.markCount, 120);
  EXPECT_EQ(run.dummy.lastMark, 16 * 7 - 1);
}

}  // namespace

// The overlay base: easing curves and key flags at fixed times, chaining,
// cycles, finishing and the matrix's visibility rules.
#include <gtest/gtest.h>

#include <cmath>

#include "game/overlay/overlay.h"
#include "game/shell/gamesettings.h"

namespace {

// Ten such steps make one second, the length of many keys below, so the progress after i steps is
// i / 10.
constexpr float kDt = 0.1f;

// Runs n updates of dt seconds.
void step(COverlay& o, int n, float dt = kDt) {
  // The keys advance by the unscaled frame time. It is a global and keeps this value after the
  // call.
  FrameTimeUnscaled = dt;
  for (int i = 0; i < n; ++i) o.Update();
}

float x(const COverlay& o, int index = OVP_POSITION) { return o.props[index][0]; }

// Pairs a key's flags with the curve expected from them, as a function of progress from 0 to 1.
struct EasingCase {
  uint32_t flags;
  float (*curve)(float t);
};

float linear(float t) { return t; }
// The angle runs to 1.5 pi, so the value reaches 1 at a third of the time, falls back to 0 at two
// thirds and ends on 1.
float sinSq3(float t) { return std::pow(std::sin(t * 4.712389f), 2.0f); }
float easeIn(float t) { return 1.0f - std::cos(t * 1.5707964f); }
float smooth(float t) { return std::pow(std::sin(t * 1.5707964f), 2.0f); }
float easeOut(float t) { return std::sin(t * 1.5707964f); }
// The angle runs to 5/8 pi and passes its peak at t = 0.8, where the value is about 1.08. Dividing
// by the sine of the end angle brings it back to exactly 1 at t = 1.
float overshoot(float t) { return std::sin(t * 1.9634955f) / std::sin(1.9634955f); }
// With an angle up to 2.5 pi the value peaks at t = 0.2, 0.6 and 1, and touches 0 at 0.4 and 0.8.
float pulse(float t) { return std::pow(std::sin(t * 7.853982f), 2.0f); }
// Halfway between the straight line and the ease-in: at t = 0.5 the ease-in gives 0.293 and this
// 0.396.
float halfEaseIn(float t) { return t + (easeIn(t) - t) / 2.0f; }

TEST(OverlayKeys, EasingCurvesAtFixedTimes) {
  const EasingCase cases[] = {{0, linear},          {OKF_SIN2_3, sinSq3},   {OKF_EASE_IN, easeIn},
                              {OKF_SMOOTH, smooth}, {OKF_EASE_OUT, easeOut}, {OKF_OVERSHOOT, overshoot},
                              {OKF_PULSE, pulse},   {OKF_EASE_IN | OKF_HALF, halfEaseIn},
                              // The first curve flag in its order wins.
                              {OKF_EASE_IN | OKF_EASE_OUT, easeIn}};
  for (const EasingCase& c : cases) {
    COverlay o(0.0f, 0.0f);
    // A travel from 0 to 100 lets the position be read as a percentage of the curve.
    o.AnimateProperty(OVP_POSITION, 100.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0, c.flags);
    for (int i = 1; i <= 9; ++i) {
      step(o, 1);
      const float t = 0.1f * float(i);
      float m = c.curve(t);
      if (m == 0.0f) m = t;  // an eased value of exactly 0 uses the progress
      // The tolerance is 0.0005 of the travel, enough for the rounding of summed frame times.
      EXPECT_NEAR(x(o), 100.0f * m, 0.05f) << "flags 0x" << std::hex << c.flags << " t " << t;
    }
    // The tenth step ends the key, which must leave its exact target whatever the curve.
    step(o, 1);
    EXPECT_FLOAT_EQ(x(o), 100.0f) << "flags 0x" << std::hex << c.flags;
  }
}

TEST(OverlayKeys, PerAxisEasingAndTheWComponent) {
  COverlay o(0.0f, 0.0f);
  // The colour starts at 1 and goes to 0, so each component reads 1 minus its curve. After 0.3 s x
  // is about 0.546 (ease-out) and y about 0.891 (ease-in), while z has no flag of its own and
  // stays linear at 0.7.
  o.AnimateProperty(OVP_COLOUR, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0, OKF_X_OUT | OKF_Y_IN);
  step(o, 3);
  EXPECT_NEAR(o.props[OVP_COLOUR][0], 1.0f - easeOut(0.3f), 1e-4f);
  EXPECT_NEAR(o.props[OVP_COLOUR][1], 1.0f - easeIn(0.3f), 1e-4f);
  EXPECT_NEAR(o.props[OVP_COLOUR][2], 0.7f, 1e-4f);
  EXPECT_NEAR(o.props[OVP_COLOUR][3], 0.7f, 1e-4f);  // w always follows t
}

TEST(OverlayKeys, DelayLoopPingPongAndBackwards) {
  COverlay delayed(0.0f, 0.0f);
  delayed.AnimateProperty(OVP_POSITION, 10.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.25f, 0, 0);
  // A key that is still waiting out its delay already counts as animating.
  EXPECT_TRUE(delayed.IsAnimating(OVP_POSITION));
  step(delayed, 3);  // 0.25 s of delay take three updates of 0.1 s
  EXPECT_FLOAT_EQ(x(delayed), 0.0f);
  // The 0.05 s by which the third update overran the delay is not carried over: the fourth starts
  // the movement with one plain frame, 0.1 of the way to 10.
  step(delayed, 1);
  EXPECT_NEAR(x(delayed), 1.0f, 1e-4f);

  COverlay loop(0.0f, 0.0f);
  loop.AnimateProperty(OVP_POSITION, 10.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0, OKF_LOOP);
  // 1.3 s into a one-second loop is 0.3 of the second round, so no frame is lost at the wrap.
  step(loop, 13);
  EXPECT_NEAR(x(loop), 3.0f, 1e-3f);
  EXPECT_TRUE(loop.IsAnimating(OVP_POSITION));

  COverlay pingPong(0.0f, 0.0f);
  pingPong.AnimateProperty(OVP_POSITION, 10.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0, OKF_PINGPONG);
  step(pingPong, 13);  // up to 10, back down by 0.3
  EXPECT_NEAR(x(pingPong), 7.0f, 1e-3f);
  // 2.3 s in all: one way up, one way down and 0.3 of the next way up.
  step(pingPong, 10);  // down to 0 and up again by 0.3
  EXPECT_NEAR(x(pingPong), 3.0f, 1e-3f);

  COverlay backwards(5.0f, 0.0f);
  backwards.AnimateProperty(OVP_POSITION, 10.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0, OKF_BACKWARDS);
  step(backwards, 1);
  EXPECT_FLOAT_EQ(x(backwards), 5.0f);  // ended at once with its start values
  // The key is gone but its emptied animator still counts as animating until the next update
  // removes it.
  EXPECT_TRUE(backwards.IsAnimating(OVP_POSITION));
  step(backwards, 1);
  EXPECT_FALSE(backwards.IsAnimating(OVP_POSITION));
}

TEST(OverlayKeys, ApproachMovesAFractionOfTheRestAndSnaps) {
  COverlay o(0.0f, 0.0f);
  // With this flag the 0.5 in the duration's place acts as the share of the remaining way taken
  // per update at this frame time: 50, 75, 87.5 and so on. After six updates 0.984 of the way is
  // done, and the seventh gives 0.992, past the limit of 0.99, so the key jumps to its target.
  o.AnimateProperty(OVP_POSITION, 100.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0, OKF_APPROACH);
  step(o, 1);
  EXPECT_NEAR(x(o), 50.0f, 1e-3f);
  step(o, 1);
  EXPECT_NEAR(x(o), 75.0f, 1e-3f);
  step(o, 5);  // 1 - 0.5^7 passes 0.99 and the key ends on its target
  EXPECT_FLOAT_EQ(x(o), 100.0f);
}

TEST(OverlayKeys, ChainedRelativeKeysAddUpAndTimeZeroDropsTheQueue) {
  COverlay o(1.0f, 0.0f);
  // The 1 before the flags makes the target relative. The second key adds its 10 to where the
  // first one ends, so the position goes from 1 to 11 to 21; counted from the position at the time
  // of the call, both would end at 11.
  o.AnimateProperty(OVP_POSITION, 10.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 1, 0);
  o.AnimateProperty(OVP_POSITION, 10.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 1, 0);
  step(o, 5);
  EXPECT_NEAR(x(o), 11.0f, 1e-4f);
  step(o, 5);
  EXPECT_NEAR(x(o), 21.0f, 1e-4f);
  // The empty animator lives until the next update.
  EXPECT_TRUE(o.IsAnimating(OVP_POSITION));
  step(o, 1);
  EXPECT_FALSE(o.IsAnimating(OVP_POSITION));

  o.AnimateProperty(OVP_POSITION, 50.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0, 0);
  // A key without time sets its value inside the call and removes the one-second key queued before
  // it, so nothing is left to move the overlay off 7 later.
  o.AnimateProperty(OVP_POSITION, 7.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0);
  EXPECT_FALSE(o.IsAnimating(OVP_POSITION));
  EXPECT_FLOAT_EQ(x(o), 7.0f);
}

TEST(OverlayKeys, CycleKeysRepeatForEverAndFinishEndsThem) {
  COverlay o(0.0f, 0.0f);
  // Each key takes two steps. A finished cycle key goes back into the queue, so the fifth step is
  // half of the first key again, from 0 towards 10.
  o.AnimateProperty(OVP_POSITION, 10.0f, 0.0f, 0.0f, 0.0f, 0.2f, 0.0f, 0, OKF_CYCLE);
  o.AnimateProperty(OVP_POSITION, 0.0f, 0.0f, 0.0f, 0.0f, 0.2f, 0.0f, 0, OKF_CYCLE);
  step(o, 2);
  EXPECT_NEAR(x(o), 10.0f, 1e-4f);
  step(o, 2);
  EXPECT_NEAR(x(o), 0.0f, 1e-4f);
  step(o, 1);
  EXPECT_NEAR(x(o), 5.0f, 1e-4f);  // the first key again, from the second's target
  o.FinishAnimation(OVP_POSITION);
  EXPECT_NEAR(x(o), 0.0f, 1e-4f);  // only the last queued key is kept, at its end
  step(o, 1);
  EXPECT_FALSE(o.IsAnimating(-1));
}

TEST(OverlayKeys, AnglesTakeTheShorterArcAndRotationsEndWrapped) {
  COverlay o(0.0f, 0.0f);
  o.SetProperty(OVP_ROTATION, 0.1f, 0.0f, 0.0f, 0.0f);
  // The target is 0.1 short of a full turn, so the shorter arc is 0.2 backwards, and its middle is
  // 0. Plain interpolation would be near 3.14 by then.
  o.AnimateProperty(OVP_ROTATION, 6.183185f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0, OKF_ANGLES);
  step(o, 5);
  EXPECT_NEAR(o.props[OVP_ROTATION][0], 0.0f, 1e-3f);  // through 0, not the long way round
  COverlay r(0.0f, 0.0f);
  r.AnimateProperty(OVP_ROTATION, 0.0f, 0.0f, 7.0f, 0.0f, 0.1f, 0.0f, 0, 0);
  step(r, 1);
  EXPECT_NEAR(r.props[OVP_ROTATION][2], 7.0f - 6.2831855f, 1e-4f);
  COverlay far(0.0f, 0.0f);
  // 150 radians are almost 24 turns. Such a far target ends at 0, not at the 5.49 that wrapping
  // would leave.
  far.AnimateProperty(OVP_ROTATION, 0.0f, 0.0f, 150.0f, 0.0f, 0.1f, 0.0f, 0, 0);
  step(far, 1);
  EXPECT_FLOAT_EQ(far.props[OVP_ROTATION][2], 0.0f);
}

TEST(OverlayKeys, AnimateFromJumpsAndComponentCallsSkipWhatIsAlreadyThere) {
  COverlay o(5.0f, 0.0f);
  // The values given are the start, not the target: the position jumps to -5 and travels back to
  // the 5 it had before the call.
  o.AnimatePropertyFrom(OVP_POSITION, -5.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0, 0);
  EXPECT_FLOAT_EQ(x(o), -5.0f);
  step(o, 10);
  EXPECT_NEAR(x(o), 5.0f, 1e-4f);
  // Lets the emptied animator go before the colour is looked at.
  step(o, 1);
  // The alpha is already 1, so the call queues nothing; the next one, towards 0, does.
  o.AnimateComponent(OVP_COLOUR, 3, 1.0f, 1.0f, 0.0f, 0);
  EXPECT_FALSE(o.IsAnimating(OVP_COLOUR));
  o.AnimateComponent(OVP_COLOUR, 3, 0.0f, 1.0f, 0.0f, 0);
  EXPECT_TRUE(o.IsAnimating(OVP_COLOUR));
}

TEST(OverlayColour, CornersGradientsAndInheritance) {
  COverlay parent(0.0f, 0.0f);
  parent.SetProperty(OVP_COLOUR, 0.5f, 0.5f, 0.5f, 0.5f);
  parent.SetProperty(OVP_GRADIENT, 0.25f, 0.25f, 0.25f, 0.25f);
  COverlay child(0.0f, 0.0f);
  child.SetParent(&parent);
  child.SetProperty(OVP_COLOUR, 1.0f, 0.8f, 0.6f, 1.0f);
  child.SetProperty(OVP_GRADIENT, 0.2f, 0.2f, 0.2f, 0.2f);
  // The arguments are the component and the corner. An inherited colour is the product of child
  // and parent, here 1.0 * 0.5.
  EXPECT_FLOAT_EQ(child.GetCornerColour(0, 3), 0.5f);
  child.SetFlags(OVF_HGRADIENT);
  // Under a gradient the far corners take the gradient colours of both overlays, 0.2 * 0.25 =
  // 0.05. Corner 1 is a far one horizontally and corner 2 vertically, which is how the two
  // directions are told apart.
  EXPECT_FLOAT_EQ(child.GetCornerColour(0, 1), 0.2f * 0.25f);
  EXPECT_FLOAT_EQ(child.GetCornerColour(0, 2), 0.5f);
  child.SetFlags(OVF_HGRADIENT | OVF_VGRADIENT);  // vertical decides
  EXPECT_FLOAT_EQ(child.GetCornerColour(0, 1), 0.5f);
  EXPECT_FLOAT_EQ(child.GetCornerColour(0, 2), 0.2f * 0.25f);
  child.SetFlags(OVF_NO_INHERIT);
  EXPECT_FLOAT_EQ(child.GetCornerColour(1, 0), 0.8f);
  EXPECT_FLOAT_EQ(child.GetCornerColour(3, 0), 1.0f);
  // The alpha alone is multiplied by the parent's again, 1.0 * 0.5, while green stays the child's
  // own 0.8. Such an overlay still does not count as inheriting its colour.
  child.SetFlags(OVF_NO_INHERIT | OVF_INHERIT_ALPHA);
  EXPECT_FLOAT_EQ(child.GetCornerColour(1, 0), 0.8f);
  EXPECT_FLOAT_EQ(child.GetCornerColour(3, 0), 0.5f);
  EXPECT_FALSE(child.InheritsColour());
  // SetFlags replaces the whole set of flags, so 0 also takes away the no-inherit flag.
  child.SetFlags(0);
  EXPECT_TRUE(child.InheritsColour());
}

// The one-colour set-up gives an opaque extra colour; the two-colour one takes
// the gradient's alpha for it.
TEST(OverlayColour, TheExtraColoursAlphaFromEachSetUp) {
  struct Case {
    float alpha, gradientAlpha;
    bool gradient;
    float extraAlpha;
  };
  // The gradient row uses two different alphas, 1.0 and 0.4, so that the result shows which of
  // them the extra colour took.
  const Case cases[] = {{0.25f, 0.25f, false, 1.0f}, {0.0f, 0.0f, false, 1.0f}, {1.0f, 0.4f, true, 0.4f}};
  for (const Case& c : cases) {
    COverlay o(0.0f, 0.0f);
    const float colour[4] = {0.1f, 0.2f, 0.3f, c.alpha};
    const float second[4] = {0.1f, 0.2f, 0.3f, c.gradientAlpha};
    if (c.gradient)
      o.InitGradient(1.0f, 2.0f, 10.0f, 10.0f, colour, second, 0.5f, 0.6f, 0.7f, 0);
    else
      o.Init(1.0f, 2.0f, 10.0f, 10.0f, 0.1f, 0.2f, 0.3f, c.alpha, 0.5f, 0.6f, 0.7f, 0);
    EXPECT_FLOAT_EQ(o.props[OVP_EXTRA][0], 0.5f);
    EXPECT_FLOAT_EQ(o.props[OVP_EXTRA][2], 0.7f);
    EXPECT_FLOAT_EQ(o.props[OVP_EXTRA][3], c.extraAlpha) << c.alpha << " " << c.gradient;
    EXPECT_FLOAT_EQ(o.props[OVP_COLOUR][3], c.alpha);
  }
}

TEST(OverlayMatrix, AnchorsScaleAndVisibility) {
  COverlay root(0.0f, 0.0f);
  COverlay child(10.0f, 20.0f);
  child.SetParent(&root);
  child.SetSize(40.0f, 10.0f);
  child.SetFlags(OVF_ANCHOR_LEFT | OVF_ANCHOR_TOP);
  child.SetProperty(OVP_SCALE, 2.0f, 1.0f, 0.0f, 0.0f);
  // The child's matrix is built on its parent's, so the root has to be updated first.
  root.UpdateMatrix();
  ASSERT_TRUE(child.UpdateMatrix());
  // The left anchor puts the overlay's left edge at 10, so its centre lies half the width further
  // on, scaled: 10 + 20 * 2 = 50. The top anchor lowers the centre by half the height, to 15.
  EXPECT_FLOAT_EQ(child.matrix.m[3][0], 10.0f + 20.0f * 2.0f);
  EXPECT_FLOAT_EQ(child.matrix.m[3][1], 20.0f - 5.0f);
  EXPECT_FLOAT_EQ(child.matrix.m[0][0], 2.0f);
  // Rebuilt while it or its parent is dirty (each rebuild counts down), then only re-sent.
  root.UpdateMatrix();
  EXPECT_TRUE(child.UpdateMatrix());
  EXPECT_TRUE(child.UpdateMatrix());
  EXPECT_EQ(child.dirty, 0);
  // A flag change alone does not move it.
  child.SetFlags(0);
  // Nothing is dirty any more, so the matrix keeps the 50 from the anchored build even though the
  // anchors are gone.
  child.UpdateMatrix();
  EXPECT_FLOAT_EQ(child.matrix.m[3][0], 50.0f);
  child.SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
  EXPECT_FALSE(child.UpdateMatrix());
  // The alpha is restored first, so that the zero scale is the only reason left for the child to
  // be invisible.
  child.SetPropertyComponent(OVP_COLOUR, 3, 1.0f);
  child.SetPropertyComponent(OVP_SCALE, 0, 0.0f);
  EXPECT_FALSE(child.UpdateMatrix());
  root.SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
  EXPECT_TRUE(root.UpdateMatrix());  // a root is never found invisible
}

}  // namespace

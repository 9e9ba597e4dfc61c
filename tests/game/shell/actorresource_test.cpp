// Actor and animation resources over the package manager and the engine's
// real loader, on models made with the asset kit: loading with and without
// the package, models from the wrong package or damaged, drawing with the
// level's lighting, one-shot animations off screen, keeping the phase,
// shared animation sets arriving and leaving, and animation events from the
// engine through the game state to the actor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/actor/zactor.h"
#include "engine/display/view.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "game/entities/props.h"
#include "game/shell/animevents.h"
#include "game/shell/gameresource.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/gamestats.h"
#include "game/shell/gamesystems.h"
#include "game/shell/package.h"
#include "game/shell/resourceactor.h"
#include "shell_fixture.h"
#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/package_writer.h"
#include "tests/game/shell/fake_actorlighting.h"

namespace {

using assetkit::ActrEvent;
using assetkit::ActrKeyTrack;
using assetkit::ActrWriter;
using assetkit::Bytes;
using assetkit::PackageWriter;

// Segment bounds and channel times count 1024 units to a frame, while the keys and events of the
// test models are given in whole frames. A segment of 10 frames therefore ends at 10240.
constexpr int32_t kFrame = 1024;

// A box whose only node rises 100 units over frames 0-10 and falls back by
// frame 20, with two events on the way up.
Bytes dancer() {
  // The ready-made box supplies the geometry, and only its node 0 gets a track and events. Both
  // segments start at frame 0, so the events at frames 5 and 8 lie in "rise" as well as in "long".
  // "FootStep" is in mixed case on purpose, because a later test relies on keywords matching
  // without regard to case.
  ActrWriter w = assetkit::ShadowBox({-10, -10, -10}, {10, 10, 10}, 0xFF808080u);
  assetkit::ActrNode& box = w.Node(0);
  box.position = ActrKeyTrack::Keys({{0, {0, 0, 0}}, {10, {0, 100, 0}}, {20, {0, 0, 0}}});
  box.events = {ActrEvent{5, "ANIMEVENT", "validaction"}, ActrEvent{8, "ANIMEVENT", "FootStep"}};
  w.AddSegment({"rise", 0, 10 * kFrame, 0});
  w.AddSegment({"long", 0, 20 * kFrame, 0});
  return w.Build();
}

// An animation set for models of one node called "box".
Bytes moves() {
  ActrWriter w;
  // This node gets a name and a track but no geometry, so the model serves only to lend its
  // segment to another model with a node of the same name.
  assetkit::ActrNode box;
  box.name = "box";
  box.position = ActrKeyTrack::Keys({{0, {0, 0, 0}}, {4, {0, 40, 0}}});
  w.AddNode(box);
  w.AddSegment({"jump", 0, 4 * kFrame, 0});
  return w.Build();
}

struct Hooks {
  static inline int samples = 0, sets = 0, disables = 0;
  // The largest component is twice 127, so the expected scaling is easy to follow: 254 becomes
  // 127, 127 becomes 63 (63.5 cut down) and 0 stays 0.
  static inline int32_t colour[3] = {254, 127, 0};
  static inline ActorLightParameters last{};
  static bool sample(const ZVector&, int32_t* r, int32_t* g, int32_t* b) {
    ++samples;
    *r = colour[0], *g = colour[1], *b = colour[2];
    return true;
  }
  static void set(const ActorLightParameters& p) { ++sets, last = p; }
  static void disable() { ++disables; }
};

// A user of a model that counts as a character through its kind flag and notes each event kind
// passed on to it, in order of arrival. The test can then compare the whole list and also see what
// was not passed on.
class Character : public PropEntity {
 public:
  Character() : PropEntity("character") { kindFlags |= EKF_CHARACTER; }
  void OnAnimEvent(ResourceActor*, ZNodeInstance*, int32_t kind, char*) override { kinds.push_back(kind); }
  std::vector<int32_t> kinds;
};

// Gives each test a freshly written package file with three packages, the two managers, a camera
// and a counter of raw animation events. SetUp loads no package: a test calls load when it wants
// one in memory, so it decides whether an actor is made before or after its package arrives.
class ActorResources : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    openDisplay();
    ASSERT_EQ(zaInitActorModule(), 1);
    // The two events exist before the counter subscribes further down, and TearDown deletes them
    // only after that subscription is gone.
    zkCreateEvent("ANIMEVENT");
    zkCreateEvent("ANIMEFFECT");
    // With a frame factor of 1 each Update moves an animation on by one frame, so the tests can
    // count updates as frames: 10 updates of the 20-frame "long" give a progress of 0.5.
    FrameTime = FrameTimeUnscaled = 1.0f / 60.0f;
    FrameFactor = 1.0f;
    PackageWriter allpaks(1);
    // The writer gets the CRC of the package name without its top bit, while actors and lookups in
    // the tests use the full 32-bit CRC. Both must lead to the same package.
    PackageWriter actors(zkStringCRC("general\\actors") & 0x7FFFFFFF);
    actors.AddFile("crate.actr", assetkit::ShadowBox({-10, -10, -10}, {10, 10, 10}, 0xFF808080u).Build(),
                   {assetkit::Tag("ACTR")});
    actors.AddFile("dancer.actr", dancer(), {assetkit::Tag("ACTR")});
    // Built exactly like the crate, so the four overwritten bytes are the only reason for the
    // loader to refuse it.
    Bytes broken = assetkit::ShadowBox({-10, -10, -10}, {10, 10, 10}, 0xFF808080u).Build();
    for (size_t i = 0x80; i < 0x84; ++i) broken[i] = 0xEE;  // the root node's link points far outside
    actors.AddFile("broken.actr", broken, {assetkit::Tag("ACTR")});
    allpaks.AddPackage("general\\actors", actors);
    PackageWriter set(zkStringCRC("general\\moves") & 0x7FFFFFFF);
    set.AddFile("moves.actr", moves(), {assetkit::Tag("ACTR")});
    allpaks.AddPackage("general\\moves", set);
    PackageWriter other(zkStringCRC("general\\other") & 0x7FFFFFFF);
    // This model exists only in "general\\other". An actor that asks for it under
    // "general\\actors" must not get it, even with both packages in memory.
    other.AddFile("foreign.actr", assetkit::ShadowBox({-5, -5, -5}, {5, 5, 5}, 0xFF808080u).Build(),
                  {assetkit::Tag("ACTR")});
    allpaks.AddPackage("general\\other", other);
    // The file has to be on disk before the package manager is constructed, since the manager is
    // expected to have it open straight afterwards.
    ASSERT_TRUE(allpaks.Write(folder() + "allpaks.pc"));
    resources = new GameResourceManager;
    manager = new CPackageManager;
    ASSERT_NE(manager->allpaks, nullptr);
    // The camera at the origin looks along +z.
    const ZVector eye{0, 0, 0, 1}, target{0, 0, 100, 1};
    // With this view a model at z = 200 is on screen, and one at z = -500 or -1000 is behind the
    // camera. The tests for culling depend on these positions.
    zdSetCameraLookAt(&eye, &target, 0.0f);
    zdApplyCamera();
    Hooks::samples = Hooks::sets = Hooks::disables = 0;
    events = 0;
    // The callback gets the fixture as its user pointer and counts every "ANIMEVENT" raised,
    // whether or not an actor or a state reacts to it.
    eventClient = zkAddEventCallback("ANIMEVENT", &countEvent, this);
  }
  void TearDown() override {
    // The subscription goes first because its user pointer is this fixture.
    zkDeleteEventClient(eventClient);
    // The state goes before the stack and the frame timer, which were there when it was
    // constructed. In tests that never call makeState it is null, and deleting null does nothing.
    delete state;
    state = nullptr;
    delete TheGameStateStack;
    TheGameStateStack = nullptr;
    delete TheFrameTimer;
    TheFrameTimer = nullptr;
    // The package manager goes before the resource manager, the reverse of the order in which
    // SetUp made them.
    delete manager;
    delete resources;
    // One test installs a hero whose model is an actor of that test. Clearing it here keeps the
    // next test from reaching that actor through a stale pointer.
    SetAnimEventHero(nullptr);
    zkDeleteEvent("ANIMEVENT");
    zkDeleteEvent("ANIMEFFECT");
    zaShutdownActorModule();
    ShellTest::TearDown();
  }
  static void countEvent(const char*, const char*, const uint32_t*, void* user) {
    ++static_cast<ActorResources*>(user)->events;
  }
  // Requests a package and runs the manager until the request is finished. Loading goes on between
  // the calls, so each round does the pending fixups, asks whether the manager is both settled and
  // idle, and otherwise sleeps. After 60000 rounds it records a failure, but a fatal gtest failure
  // in a helper returns only from the helper, so the calling test goes on.
  void load(const char* name) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s", name);
    manager->RequestPackage(buffer, 4, 0, 0);
    for (int i = 0; i < 60000; ++i) {
      manager->Fixup();
      if (manager->IsSettled() && !manager->IsBusy()) return;
      zkSleep(1);
    }
    FAIL() << "the package manager did not settle";
  }
  // Makes an actor and hands it to the resource manager, so a test lets it go with Release and
  // does not delete it. All actors made here point to the fixture's one transform: changing that
  // moves every one of them at its next load or update.
  ResourceActor* actor(const char* name, uint32_t flags, ResourceAnim* set = nullptr,
                       const char* package = "general\\actors") {
    auto* a = new ResourceActor(zkStringCRC(package), name, &transform, flags, set);
    resources->Add(a);
    return a;
  }
  // A current game state (animation events are the current state's).
  void makeState() {
    // The stack and the timer are in place before the state is constructed. The timer is also what
    // the slow-motion keywords act on, so tests of those need this call first.
    TheGameStateStack = new GameStateStack;
    TheFrameTimer = new FrameTimer;
    GameStateRequest r;
    r.stateId = GAMESTATE_FRONTEND;
    state = new GameState(&r, "test");
  }
  // Draws one actor in a scene of its own and returns what Draw reported. EndScene runs only when
  // the scene could begin; if it could not, the result is false as well.
  bool drawFrame(ResourceActor* a) {
    bool drew = false;
    if (zdBeginScene()) {
      drew = a->Draw();
      zdEndScene();
    }
    return drew;
  }

  GameResourceManager* resources = nullptr;
  CPackageManager* manager = nullptr;
  GameState* state = nullptr;
  // gtest builds a new fixture for each test, so hooks set here by one test are not found in the
  // next one's object.
  FakeActorLighting lighting;
  // Shared by address with every actor made in the test. SetPosition on an actor writes back into
  // it, so it also serves to check the previous position.
  TransformState transform;
  int events = 0;
  ZEventClient* eventClient = nullptr;
};

TEST_F(ActorResources, LoadsWithItsPackageAtOnceOrWhenThePackageArrives) {
  transform.position = ZVector{1, 2, 300, 1};
  // Without its model an actor answers every call with false or null, so callers may update and
  // draw it before its package is there.
  ResourceActor* early = actor("crate.actr", RAF_DRAWABLE);
  EXPECT_FALSE(early->IsLoaded()) << "the package is not there yet";
  EXPECT_FALSE(early->Update());
  EXPECT_FALSE(early->Draw());
  EXPECT_EQ(early->FindNodeByName("box"), nullptr);
  transform.position = ZVector{5, 6, 200, 1};
  load("general\\actors");
  ASSERT_TRUE(early->IsLoaded());
  EXPECT_FLOAT_EQ(early->instance->position.x, 5.0f) << "the transform as it is when the package arrives";
  EXPECT_FLOAT_EQ(early->instance->position.z, 200.0f);
  EXPECT_EQ(ResourceActor::FromInstance(early->instance), early);
  EXPECT_NE(early->FindNodeByName("box"), nullptr);
  EXPECT_EQ(early->rootNode, early->instance->nodes) << "no \"root\" or \"bip01\": the first root node";

  // Made while the package is in memory: loaded by its constructor, counted once.
  auto* late = new ResourceActor(zkStringCRC("general\\actors"), "crate.actr", &transform, RAF_DRAWABLE, nullptr);
  EXPECT_TRUE(late->IsLoaded());
  resources->Add(late);
  // Two loaded actors: the early one was counted when its package arrived, the late one was
  // already loaded when it was added. Missing the second case would give 1, and counting it in
  // both places would give 3.
  EXPECT_EQ(resources->loadedCount[GRT_ACTOR], 2);
  EXPECT_EQ(resources->existing[GRT_ACTOR], 2);
  ASSERT_TRUE(late->Update());
  EXPECT_TRUE(drawFrame(late)) << "drawable in the frame it was made, after one update";
  EXPECT_TRUE(late->flags & RAF_UPDATED);

  // Unloading a package takes the models away but leaves the actors in existence. The "updated"
  // mark has to go too, because it describes an instance that is no longer there.
  manager->FindPackageByCrc(zkStringCRC("general\\actors"))->Unload();
  EXPECT_FALSE(late->IsLoaded());
  EXPECT_FALSE(late->flags & RAF_UPDATED);
  EXPECT_EQ(resources->loadedCount[GRT_ACTOR], 0);
  load("general\\actors");
  EXPECT_TRUE(late->IsLoaded()) << "loads again when its package returns";
  resources->Release(late);
  resources->Release(early);
  EXPECT_EQ(resources->existing[GRT_ACTOR], 0);
}

// The actors page's figures: every actor resource of the state, loaded or
// not, and those among them with flag 0x2 and with flag 0x4; nothing of
// another state.
TEST_F(ActorResources, TheStateCountsItsActorResourcesByFlag) {
  // Made before there is a state, so it belongs to none. Its flags would raise three of the
  // figures if it were counted by mistake.
  ResourceActor* stateless = actor("crate.actr", RAF_DRAWABLE | 0x4);
  makeState();
  // Starting from -1 shows whether an output was really written, as 0 is one of the expected
  // values.
  int32_t counts[4] = {-1, -1, -1, -1};
  state->CountSceneNodes(&counts[0], &counts[1], &counts[2], &counts[3]);
  EXPECT_EQ(counts[0], 0);
  EXPECT_EQ(counts[3], 0);
  const uint32_t flags[] = {RAF_DRAWABLE, RAF_DRAWABLE | 0x4 | RAF_ANIMATED, 0x4, RAF_LIT, RAF_DRAWABLE | RAF_LIT};
  for (uint32_t f : flags) actor("crate.actr", f);
  load("general\\actors");
  actor("crate.actr", 0x7);  // made while its package is in memory
  state->CountSceneNodes(&counts[0], &counts[1], &counts[2], &counts[3]);
  // Five actors from the list and the one made later give 6. Flag 0x2 is set in the three with
  // RAF_DRAWABLE and in 0x7, which gives 4; flag 0x4 is in the second, the third and 0x7, which
  // gives 3.
  EXPECT_EQ(counts[0], 6);
  EXPECT_EQ(counts[1], 4);
  EXPECT_EQ(counts[2], 3);
  EXPECT_EQ(counts[3], 0);
  state->CountSceneNodes(nullptr, nullptr, nullptr, nullptr);  // outputs are optional
  // This releases the state's own actors. The stateless one is not among them and has to be
  // released by itself.
  state->ReleaseResources(-1);
  resources->Release(stateless);
}

TEST_F(ActorResources, AModelThatIsMissingOrFromAnotherPackageLeavesTheActorUnloaded) {
  load("general\\actors");
  load("general\\other");
  ResourceActor* missing = actor("nothere.actr", RAF_DRAWABLE);
  ResourceActor* foreign = actor("foreign.actr", RAF_DRAWABLE);
  ResourceActor* own = actor("foreign.actr", RAF_DRAWABLE, nullptr, "general\\other");
  EXPECT_FALSE(missing->IsLoaded());
  EXPECT_FALSE(foreign->IsLoaded()) << "a model of the same name in another package is refused";
  EXPECT_TRUE(own->IsLoaded());
  // Without an instance there are no nodes or segments to look at, so these calls must give up
  // early and report failure or zero progress.
  EXPECT_FALSE(missing->PlayAnimationByName("rise", 0, 0, 1.0f, 0));
  EXPECT_EQ(missing->GetAnimationProgress(), 0.0f);
  EXPECT_FALSE(missing->IsPlayingAnimation(nullptr));
  ZVector out;
  EXPECT_FALSE(missing->GetNodeTransform(nullptr, nullptr, &out));
}

TEST_F(ActorResources, MalformedModelIsLoggedAndTheActorStaysUnloaded) {
  load("general\\actors");
  // The log is read before any actor asks for the model, so the damage must have been found while
  // the package was loading, not when an actor first used it.
  EXPECT_TRUE(logged("is damaged")) << log();
  ResourceActor* broken = actor("broken.actr", RAF_DRAWABLE | RAF_ANIMATED);
  EXPECT_FALSE(broken->IsLoaded());
  EXPECT_FALSE(broken->Update());
  EXPECT_FALSE(broken->PlayAnimationByName("rise", 1, 0, 1.0f, 0));
  EXPECT_TRUE(actor("crate.actr", RAF_DRAWABLE)->IsLoaded()) << "the package's other models still load";
}

TEST_F(ActorResources, OpacityAndTintAreKeptInRange) {
  load("general\\actors");
  ResourceActor* a = actor("crate.actr", RAF_DRAWABLE);
  const struct {
    float in, out;
  } cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}};
  // Values from 0 to 1 pass unchanged and those outside are cut to the nearer end: 1.5 becomes 1
  // and -0.2 becomes 0.
  for (const auto& c : cases) {
    a->SetOpacity(c.in);
    EXPECT_FLOAT_EQ(a->opacity, c.out) << c.in;
  }
}

TEST_F(ActorResources, TheLightMatrixTintIsSampledOnceAndScaledToFullIntensity) {
  load("general\\actors");
  lighting.sample = &Hooks::sample;
  transform.position = ZVector{0, 0, 200, 1};
  ResourceActor* a = actor("crate.actr", RAF_DRAWABLE | RAF_LIGHTMATRIXTINT);
  ASSERT_TRUE(a->Update());
  // Taken after the update and before the draw, so that a difference later on can only come from
  // drawing.
  int32_t before[3];
  zaGetAmbientLight(before);
  ASSERT_TRUE(drawFrame(a));
  // The sample 254, 127, 0 is scaled by 127/254, which halves each part and drops the fraction.
  EXPECT_EQ(a->tint[0], 127);
  EXPECT_EQ(a->tint[1], 63);
  EXPECT_EQ(a->tint[2], 0);
  // A second frame shows that the tint is kept in the actor: it draws again, yet the sample count
  // stays at 1.
  EXPECT_TRUE(drawFrame(a));
  EXPECT_EQ(Hooks::samples, 1) << "each actor samples once";
  int32_t after[3];
  zaGetAmbientLight(after);
  EXPECT_EQ(after[0], before[0]) << "the ambient colour is put back after the pass";
  EXPECT_EQ(after[2], before[2]);
}

TEST_F(ActorResources, ALightingOverrideLastsOnePass) {
  load("general\\actors");
  lighting.set = &Hooks::set;
  lighting.disable = &Hooks::disable;
  transform.position = ZVector{0, 0, 200, 1};
  ResourceActor* a = actor("crate.actr", RAF_DRAWABLE | RAF_LIT);
  ASSERT_TRUE(a->Update());
  // The braces set all other fields to zero, so the override differs from an empty one only in the
  // two values set here.
  ActorLightParameters p{};
  p.directional = 1;
  p.red = 90;
  // Only stores the parameters and marks them as pending. The next pass hands them to the lighting
  // and clears the mark, which is why the number of sets stays at 1 in the second frame while the
  // number of disables goes to 2.
  a->SetLightingOverride(p);
  ASSERT_TRUE(drawFrame(a));
  EXPECT_EQ(Hooks::sets, 1);
  EXPECT_EQ(Hooks::last.red, 90);
  EXPECT_EQ(Hooks::disables, 1) << "switched off after its pass";
  EXPECT_FALSE(a->lightingBits & RAL_OVERRIDEPENDING);
  ASSERT_TRUE(drawFrame(a));
  EXPECT_EQ(Hooks::sets, 1) << "the next pass has no override";
  EXPECT_EQ(Hooks::disables, 2) << "the first passes switch the actor light off";

  // Out of view, not drawable or see-through: the first pass draws nothing.
  a->SetOpacity(0.5f);
  EXPECT_FALSE(drawFrame(a));
  a->SetOpacity(1.0f);
  transform.position = ZVector{0, 0, -500, 1};
  // Whether the actor is in view is worked out in Update, so moving the transform alone would
  // leave the draw with the old answer.
  a->Update();
  EXPECT_FALSE(drawFrame(a));
  EXPECT_FALSE(a->stateBits & RAS_INVIEW);
}

TEST_F(ActorResources, AOneShotAnimationOffScreenReachesItsLastFrameAndRaisesItsEvents) {
  load("general\\actors");
  transform.position = ZVector{0, 0, -1000, 1};  // behind the camera
  ResourceActor* a = actor("dancer.actr", RAF_DRAWABLE | RAF_ANIMATED);
  ASSERT_TRUE(a->IsLoaded());
  // The second argument makes the animation loop and the last one keeps the phase of the one
  // before. Here both are 0: play once, from the start.
  ASSERT_TRUE(a->PlayAnimationByName("rise", 0, 0, 1.0f, 0));
  EXPECT_TRUE(a->IsPlayingAnimation(a->FindAnimation("rise")));
  EXPECT_FALSE(a->IsPlayingAnimation(a->FindAnimation("long")));
  // Twelve updates are two more than the 10 frames of "rise", so the channel is certain to pass
  // its end. On the way it crosses frames 5 and 8, and the last key at frame 10 holds the height
  // of 100.
  for (int i = 0; i < 12; ++i) a->Update();
  EXPECT_FALSE(a->stateBits & RAS_PLAYING) << "the channel ended";
  EXPECT_EQ(events, 2) << "both events of the way up";
  EXPECT_NEAR(a->rootNode->pose.position.y, 100.0f, 0.01f) << "posed at its last frame although off screen";

  // A looping one off screen is not posed there.
  ASSERT_TRUE(a->PlayAnimationByName("long", 1, 0, 1.0f, 0));
  a->Update();
  // The first update after the start does pose the node, so this height is the reference. The
  // track climbs about 10 units a frame, so five more posed frames would have changed it clearly.
  const float first = a->rootNode->pose.position.y;
  for (int i = 0; i < 5; ++i) a->Update();
  EXPECT_FLOAT_EQ(a->rootNode->pose.position.y, first) << "culled while it loops off screen";
  EXPECT_TRUE(a->stateBits & RAS_PLAYING);
  // The actor writes the new position into the shared transform and keeps the old one as the
  // previous position. The move also makes the next update pose the node once, although the actor
  // is still behind the camera.
  a->SetPosition(ZVector{0, 0, -1200, 1});
  EXPECT_FLOAT_EQ(transform.previousPosition.z, -1000.0f);
  a->Update();
  EXPECT_NE(a->rootNode->pose.position.y, first) << "the first update after a move is evaluated in full";
  EXPECT_FLOAT_EQ(a->instance->position.z, -1200.0f);
}

TEST_F(ActorResources, KeepingThePhaseStartsTheNewAnimationAtTheSameRelativePlace) {
  load("general\\actors");
  transform.position = ZVector{0, 0, 200, 1};
  ResourceActor* a = actor("dancer.actr", RAF_DRAWABLE | RAF_ANIMATED);
  ASSERT_TRUE(a->PlayAnimationByName("long", 1, 0, 1.0f, 0));
  for (int i = 0; i < 10; ++i) a->Update();
  EXPECT_FLOAT_EQ(a->GetAnimationProgress(), 0.5f);
  // The old animation is at half of its 20 frames, so the new one of 10 frames has to begin at
  // frame 5 and not at 0.
  ASSERT_TRUE(a->PlayAnimationByName("rise", 0, 0, 1.0f, 1));
  const ZAnimSegment* segment = nullptr;
  uint16_t channelFlags = 0;
  uint8_t active = 0;
  ASSERT_TRUE(GetCurrentAnimationInfo(a->rootNode, &segment, &channelFlags, &active));
  EXPECT_EQ(segment, a->FindAnimation("rise"));
  EXPECT_EQ(active, 1);
  EXPECT_EQ(channelFlags & ZCHANNEL_LOOP, 0);
  // Half of the segment is 5120 units, and the start adds the frame time of 1/60 s times 1024, cut
  // to 17. The channel stands at 5137 of 10240, a progress of about 0.502, which is within the
  // tolerance below.
  EXPECT_EQ(a->rootNode->channels[a->rootNode->currentChannel].time, 5 * kFrame + int32_t(FrameTime * 1024.0f));
  EXPECT_NEAR(a->GetAnimationProgress(), 0.5f, 0.01f);
  a->StopAnimation(0.1f);
  EXPECT_FALSE(a->IsPlayingAnimation(nullptr));
  EXPECT_FALSE(a->stateBits & RAS_PLAYING);
}

TEST_F(ActorResources, AnAnimationSetBindsWhenItArrivesAndUnbindsWhenItGoes) {
  load("general\\actors");
  auto* set = new ResourceAnim(zkStringCRC("general\\moves"), "moves.actr");
  resources->Add(set);
  // The actor is registered as a user of the set from the start, although the set has nothing to
  // offer yet. That record is how the set finds the actor when it loads.
  ResourceActor* a = actor("crate.actr", RAF_DRAWABLE | RAF_ANIMATED, set);
  ASSERT_TRUE(a->IsLoaded());
  EXPECT_FALSE(set->IsLoaded());
  EXPECT_EQ(a->FindAnimation("jump"), nullptr) << "the set is not there yet";
  EXPECT_FALSE(a->PlayAnimationByName("jump", 0, 0, 1.0f, 0));

  load("general\\moves");
  ASSERT_TRUE(set->IsLoaded()) << log();
  ASSERT_NE(a->FindAnimation("jump"), nullptr) << "bound when the set loaded";
  ASSERT_NE(set->FindUserRecord(a), nullptr);
  EXPECT_EQ(set->FindUserRecord(a)->bound, 1);
  ASSERT_TRUE(a->PlayAnimationByName("jump", 1, 1, 1.0f, 0));
  a->Update();

  // The set goes while its "jump" is playing. The segments belong to the set's package, so the
  // channels must be stopped and the actor's segment table put back before that memory is given
  // up.
  manager->FindPackageByCrc(zkStringCRC("general\\moves"))->Unload();
  EXPECT_FALSE(set->IsLoaded());
  EXPECT_EQ(set->FindUserRecord(a)->bound, 0);
  EXPECT_FALSE(a->IsPlayingAnimation(nullptr)) << "nothing plays the set's segments once it is gone";
  EXPECT_EQ(a->instance->segmentCount, 0u) << "back to the model's own (empty) table";
  // Updating right after the unbinding would run into the set's old data if a channel still
  // pointed there.
  a->Update();

  load("general\\moves");
  EXPECT_NE(a->FindAnimation("jump"), nullptr) << "binds again when the set returns";
  resources->Release(a);
  // The users form a ring around a head entry, so a head whose next entry is itself means an empty
  // list.
  EXPECT_EQ(set->users.next, &set->users) << "the actor leaves the set's users";
}

TEST_F(ActorResources, EventKeywordsSetTheActorsFlags) {
  load("general\\actors");
  ResourceActor* a = actor("crate.actr", RAF_DRAWABLE);
  const struct {
    const char* word;
    uint32_t flag;
  } cases[] = {
      {"validaction", RAF_VALIDACTION}, {"footstep", RAF_FOOTSTEP}, {"fireloop", RAF_FIRELOOP},
      {"eject", RAF_EJECT},             {"kick", RAF_KICK},         {"switch", RAF_SWITCH},
      {"break_t", RAF_BREAK},           {"molotov", RAF_MOLOTOV},   {"grenade", RAF_GRENADE},
      {"draw", 0},                      {"holster", 0},             {"detach", 0},
  };
  for (const auto& c : cases) {
    // Each word starts from the same flags, so a bit left by the word before cannot pass for this
    // one's result.
    a->flags = RAF_DRAWABLE;
    char text[64];
    // The parser moves the cursor past the keyword and takes writable text, so it gets a copy and
    // not the literal.
    std::snprintf(text, sizeof text, "%s", c.word);
    char* rest = text;
    const int32_t kind = ParseAnimEventKeyword(&rest);
    ASSERT_NE(kind, ANIMEVENT_NONE) << c.word;
    EXPECT_TRUE(a->OnAnimationEvent(nullptr, kind, rest)) << c.word;
    EXPECT_EQ(a->flags, RAF_DRAWABLE | c.flag) << c.word;
  }
  // "draw" and "holster" mark only the current player's model; cheat 3 turns grenades into molotovs.
  static ResourceActor* player = nullptr;
  // The variable is static because a method of a local class cannot use an automatic variable of
  // the function around it.
  player = a;
  struct PlayerModel final : AnimEventHero {
    ResourceActor* Model() override { return player; }
    void EndRoll() override {}
    bool ListeningPoint(ZVector*) override { return false; }
  };
  // Static as well, since the installed pointer stays in use after this function returns, until
  // TearDown clears it.
  static PlayerModel playerModel;
  SetAnimEventHero(&playerModel);
  a->flags = 0;
  a->OnAnimationEvent(nullptr, ANIMEVENT_DRAW, nullptr);
  a->OnAnimationEvent(nullptr, ANIMEVENT_HOLSTER, nullptr);
  EXPECT_EQ(a->flags, uint32_t(RAF_DRAWWEAPON | RAF_HOLSTER));
  // The records are global, so the old value is put back after the check to keep the cheat from
  // reaching other tests.
  const int32_t saved = GameStatsRecords[2].words[79];
  GameStatsRecords[2].words[79] = 3;  // unlocked and switched on
  a->flags = 0;
  a->OnAnimationEvent(nullptr, ANIMEVENT_GRENADE, nullptr);
  EXPECT_EQ(a->flags, uint32_t(RAF_MOLOTOV));
  GameStatsRecords[2].words[79] = saved;
  // Ignored keywords do not belong to the actor.
  for (int32_t kind : {int32_t(ANIMEVENT_ATTACH), int32_t(ANIMEVENT_HIDESHADOW), int32_t(ANIMEVENT_FACESWITCH), int32_t(ANIMEVENT_SLOWTIME)})
    EXPECT_FALSE(a->OnAnimationEvent(nullptr, kind, nullptr)) << kind;
  // The explosion needs the explosions: logged once, skipped.
  EXPECT_TRUE(a->OnAnimationEvent(nullptr, ANIMEVENT_EXPLOSION01, nullptr));
  EXPECT_TRUE(a->OnAnimationEvent(nullptr, ANIMEVENT_EXPLOSION01, nullptr));
  EXPECT_TRUE(logged("** BOOM! **"));
  // The first and the last place of the text are the same unless it was logged twice.
  EXPECT_EQ(log().find("needs explosions"), log().rfind("needs explosions"));
}

TEST_F(ActorResources, WeaponAndFaceKeywordsGoToTheCharacterThatUsesTheModel) {
  load("general\\actors");
  ResourceActor* a = actor("crate.actr", RAF_DRAWABLE);
  Character character;
  // Links both sides: the actor remembers its user and the entity lists the actor among its
  // resources. RemoveUser has to undo this before the character, a local, is destroyed, as the
  // actor lives on in the resource manager.
  a->AddUser(&character);
  EXPECT_EQ(a->user, &character);
  ASSERT_EQ(character.resources.size(), 1u);
  for (int32_t kind : {int32_t(ANIMEVENT_FIRE), int32_t(ANIMEVENT_RELOAD), int32_t(ANIMEVENT_FACE_FIRST + 1), int32_t(ANIMEVENT_DETACHCLIP)})
    EXPECT_TRUE(a->OnAnimationEvent(nullptr, kind, nullptr));
  EXPECT_FALSE(a->OnAnimationEvent(nullptr, ANIMEVENT_ATTACH, nullptr));
  // The kinds arrive in the order they were raised. 53 is the face keyword, one above
  // ANIMEVENT_FACE_FIRST. The attach event is missing from the list because the actor refused it
  // and did not pass it on.
  EXPECT_EQ(character.kinds, (std::vector<int32_t>{ANIMEVENT_FIRE, ANIMEVENT_RELOAD, 53, ANIMEVENT_DETACHCLIP}));
  a->RemoveUser(&character);
  EXPECT_TRUE(character.resources.empty());
}

TEST_F(ActorResources, EventsOfAPlayingAnimationReachTheActorThroughTheCurrentState) {
  load("general\\actors");
  makeState();
  transform.position = ZVector{0, 0, 200, 1};
  ResourceActor* a = actor("dancer.actr", RAF_DRAWABLE | RAF_ANIMATED);
  ResourceActor* silent = actor("dancer.actr", RAF_ANIMATED);  // neither drawable nor taking events
  ASSERT_TRUE(a->PlayAnimationByName("rise", 0, 0, 1.0f, 0));
  ASSERT_TRUE(silent->PlayAnimationByName("rise", 0, 0, 1.0f, 0));
  // Six updates pass the event at frame 5 but not yet the one at frame 8. The next six pass that
  // one and the end of "rise" at frame 10.
  for (int i = 0; i < 6; ++i) a->Update(), silent->Update();
  EXPECT_TRUE(a->flags & RAF_VALIDACTION) << "\"validaction\" at frame 5";
  EXPECT_FALSE(silent->flags & RAF_VALIDACTION);
  for (int i = 0; i < 6; ++i) a->Update(), silent->Update();
  EXPECT_TRUE(a->flags & RAF_FOOTSTEP) << "\"FootStep\" at frame 8, in mixed case";
  EXPECT_FALSE(a->flags & RAF_VALIDACTION) << "cleared when the animation ended";
  EXPECT_FALSE(silent->flags & RAF_FOOTSTEP);

  // Keywords of the state: slow motion, and its end.
  char text[128];
  // This is the form in which the engine raises the event: the heap references of the instance and
  // of the node as eight hex digits each, then the keyword and its arguments. The receiver finds
  // the actor from the first reference, so a made-up event must carry real ones.
  std::snprintf(text, sizeof text, "%08x %08x SlowTime 2", zkHeapRef(a->instance), zkHeapRef(a->rootNode));
  zkGenerateEvent("ANIMEVENT", text, nullptr, 1);
  // The argument 2 gives a scale of 0.2. The target is checked because it is set at once by the
  // event.
  EXPECT_FLOAT_EQ(TheFrameTimer->targetScale, 0.2f);
  std::snprintf(text, sizeof text, "%08x %08x normaltime", zkHeapRef(a->instance), zkHeapRef(a->rootNode));
  zkGenerateEvent("ANIMEVENT", text, nullptr, 1);
  EXPECT_FLOAT_EQ(TheFrameTimer->targetScale, 1.0f);
}

TEST_F(ActorResources, MalformedEventTextsAreIgnored) {
  load("general\\actors");
  makeState();
  ResourceActor* a = actor("dancer.actr", RAF_DRAWABLE | RAF_ANIMATED);
  std::string longText(600, 'k');
  char prefix[64];
  // A valid start naming this actor's instance and node. Texts built on it get past the lookup, so
  // what they test is the handling of the keyword and its arguments.
  std::snprintf(prefix, sizeof prefix, "%08x %08x ", zkHeapRef(a->instance), zkHeapRef(a->rootNode));
  // In turn: nothing at all, a single short reference, references that are not hex, null ones,
  // ones far out of range, no keyword, only blanks, an unknown word, a word of 600 characters, and
  // a sound event with its arguments missing or not numeric.
  const std::string texts[] = {
      "", "0123", "zzzzzzzz zzzzzzzz validaction", "00000000 00000000 validaction",
      "ffffffff ffffffff validaction", std::string(prefix), std::string(prefix) + "   ",
      std::string(prefix) + "notakeyword at all", std::string(prefix) + longText,
      std::string(prefix) + "playsfx", std::string(prefix) + "playsfx  x  y  z  w 1",
  };
  for (const std::string& t : texts) {
    zkGenerateEvent("ANIMEVENT", t.c_str(), nullptr, 1);
    zkGenerateEvent("ANIMEFFECT", t.c_str(), nullptr, 1);
  }
  zkGenerateEvent("ANIMEVENT", nullptr, nullptr, 1);
  EXPECT_FALSE(a->flags & RAF_VALIDACTION) << "only texts with this actor's own instance reach it";
  // The same prefix with a proper keyword does reach the actor, so the flag stayed clear above
  // because the texts were rejected, not because the route was broken.
  zkGenerateEvent("ANIMEVENT", (std::string(prefix) + "validaction").c_str(), nullptr, 1);
  EXPECT_TRUE(a->flags & RAF_VALIDACTION);
}

}  // namespace

namespace {

// Event texts come from the models' data: any bytes after any keyword must
// leave the actor and the state sound.
TEST_F(ActorResources, MalformedEventArgumentsOfEveryKeywordAreSurvived) {
  load("general\\actors");
  makeState();
  ResourceActor* a = actor("dancer.actr", RAF_DRAWABLE | RAF_ANIMATED);
  ResourceActor* unloaded = actor("nothere.actr", RAF_DRAWABLE);
  // A fixed seed repeats the same 400 rounds in every run, so a failure can be reproduced.
  uint32_t seed = 12345;
  // Unsigned arithmetic wraps at 32 bits, as this kind of generator needs. Only the top byte is
  // used, giving 0 to 255, because the low bits of such a sequence repeat after short periods.
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 24; };
  static const char kAlphabet[] = " \t01-.e9xyzQ_\xff";
  for (int round = 0; round < 400; ++round) {
    const int32_t kind = int32_t(next() % ANIMEVENT_COUNT);
    char text[80];
    // At most 78 characters, so the closing zero still fits in the 80 bytes.
    const size_t length = next() % (sizeof text - 1);
    // The characters are chosen to form blanks, fields, odd numbers such as "-.e9" and a byte
    // outside ASCII. The literal's own closing zero is left out of the choice, so the length stays
    // as drawn.
    for (size_t i = 0; i < length; ++i) text[i] = kAlphabet[next() % (sizeof kAlphabet - 1)];
    text[length] = 0;
    char copy[80];
    // Handlers take writable text and may cut it up, so the copy is filled again before each
    // further use.
    std::memcpy(copy, text, sizeof copy);
    a->OnAnimationEvent(a->rootNode, kind, round % 7 == 0 ? nullptr : text);
    unloaded->OnAnimationEvent(nullptr, kind, copy);
    std::memcpy(copy, text, sizeof copy);
    // Odd rounds name the actor and even rounds pass null, as an event may reach the state without
    // one.
    state->HandleAnimationEvent(round % 2 ? a : nullptr, a->rootNode, kind, copy);
    std::memcpy(copy, text, sizeof copy);
    char* cursor = copy;
    ParseAnimEventKeyword(&cursor);
  }
  EXPECT_TRUE(a->IsLoaded());
  EXPECT_TRUE(a->Update());
}

}  // namespace

namespace {

// The sounds an animation's events ask the stage for.
class SoundEventSystems : public GameSystems {
 public:
  struct Played {
    uint32_t crc;
    float volume;
    int32_t loop;
  };
  bool HasSoundEffects() override { return true; }
  // Each play starts the next voice; a voice plays until it is stopped.
  int32_t PlaySampleByCrc(uint32_t crc, float volume, float, float, int32_t loop, int32_t) override {
    // The number returned is the index of the play in this list, starting at 0. Stopping a voice
    // removes it only from the list of playing ones, so the numbers of the others stay valid.
    played.push_back({crc, volume, loop});
    playing.push_back(int32_t(played.size()) - 1);
    return int32_t(played.size()) - 1;
  }
  void StopSampleByName(const char* name) override { stopped.push_back(name); }
  bool StartedSoundPlays(uint32_t crc, int32_t started) override {
    // A voice number alone is not enough: the sample must match too, and the voice must not have
    // been stopped.
    return started >= 0 && started < int32_t(played.size()) && played[size_t(started)].crc == crc &&
           std::find(playing.begin(), playing.end(), started) != playing.end();
  }
  void StopStartedSound(uint32_t crc, int32_t started) override {
    // The check comes first because erasing at the end position, which find gives for a voice no
    // longer playing, is undefined. A second stop of the same voice therefore does nothing.
    if (StartedSoundPlays(crc, started)) playing.erase(std::find(playing.begin(), playing.end(), started));
  }
  std::vector<Played> played;
  std::vector<int32_t> playing;
  std::vector<std::string> stopped;
};

// The state reads the fields of a "playsfx" event before the model does: the
// model still gets the whole text, so the sample plays at the event's volume
// and loops when the event says so; "stopsfx" stops the named sample.
TEST_F(ActorResources, AnAnimationsSoundEventPlaysAtItsOwnVolumeAndLoop) {
  load("general\\actors");
  makeState();
  ResourceActor* a = actor("dancer.actr", RAF_DRAWABLE | RAF_ANIMATED);
  SoundEventSystems systems;
  InstallGameSystems(&systems);
  const struct {
    const char* text;
    size_t plays;
    float volume;
    int32_t loop;
  } cases[] = {
      {"s_knock.wav 0.5 0 1 0", 1, 0.5f, 1},  // all five fields
      {"s_knock.wav 0.25", 1, 0.25f, 0},      // volume only: no loop
      {"s_knock.wav", 1, 1.0f, 0},            // the sample alone: full volume
      {"s_knock.wav 0.5 0 1 1", 0, 0.0f, 0},  // skipped
  };
  for (const auto& c : cases) {
    // Cleared for each case so that the first entry is this case's own play.
    systems.played.clear();
    char text[64];
    std::snprintf(text, sizeof text, "%s", c.text);
    state->HandleAnimationEvent(a, a->rootNode, ANIMEVENT_PLAYSFX, text);
    ASSERT_EQ(systems.played.size(), c.plays) << c.text;
    // A skipped sound leaves the list empty, so there is no first entry to compare.
    if (c.plays == 0) continue;
    EXPECT_EQ(systems.played[0].crc, zkStringCRCNoCase("s_knock.wav")) << c.text;
    EXPECT_FLOAT_EQ(systems.played[0].volume, c.volume) << c.text;
    EXPECT_EQ(systems.played[0].loop, c.loop) << c.text;
  }
  char stop[] = "s_knock.wav";
  state->HandleAnimationEvent(a, a->rootNode, ANIMEVENT_STOPSFX, stop);
  EXPECT_EQ(systems.stopped, std::vector<std::string>{"s_knock.wav"});
  // The systems object is a local, so the global pointer to it is cleared before it is destroyed.
  InstallGameSystems(nullptr);
}

// An animation's effect lives the time its event gives, 10 s when it gives
// none, and also when what it gives is no number of seconds: nothing else
// ends it, so a "-1" (no time-out) would hold its slot for the rest of the stage.
TEST_F(ActorResources, AnAnimationsEffectAlwaysEndsByItsOwnLifetime) {
  struct EffectSystems : GameSystems {
    bool HasEffectManager(GameState*) override { return true; }
    void StartAnimEffect(GameState*, const char* effect, ResourceActor*, ZActorInstance*, ZNodeInstance*,
                         float lifetime, bool) override {
      // The name is copied into a string, so the record does not depend on the event's text after
      // the call.
      started.push_back({effect, lifetime});
    }
    std::vector<std::pair<std::string, float>> started;
  } systems;
  load("general\\actors");
  makeState();
  ResourceActor* a = actor("dancer.actr", RAF_DRAWABLE | RAF_ANIMATED);
  InstallGameSystems(&systems);
  const struct {
    const char* lifetime;
    // Only 2.5 is a usable time. 1e40 is beyond the range of a float, and an empty, negative, zero
    // or NaN lifetime must also end up at 10.
    float expected;
  } cases[] = {{"2.5", 2.5f}, {"", 10.0f}, {"-1", 10.0f}, {"0", 10.0f}, {"nan", 10.0f}, {"1e40", 10.0f}};
  for (const auto& c : cases) {
    systems.started.clear();
    char text[96];
    std::snprintf(text, sizeof text, "%08x %08x dust %s", zkHeapRef(a->instance), zkHeapRef(a->rootNode), c.lifetime);
    zkGenerateEvent("ANIMEFFECT", text, nullptr, 1);
    ASSERT_EQ(systems.started.size(), 1u) << c.lifetime;
    EXPECT_EQ(systems.started[0].first, "dust");
    EXPECT_FLOAT_EQ(systems.started[0].second, c.expected) << "lifetime \"" << c.lifetime << "\"";
  }
  InstallGameSystems(nullptr);
}

// A loop an animation started and no "stopsfx" ended goes with the model:
// when the actor unloads (its sector streams out) or is deleted. Its one-off
// sounds and the other actors' loops play on.
TEST_F(ActorResources, AnAnimationsLoopEndsWithItsModel) {
  load("general\\actors");
  makeState();
  SoundEventSystems systems;
  InstallGameSystems(&systems);
  // The same steps run twice, because the unload and the deletion of an actor are different paths
  // that must both end its loops.
  for (const bool deleted : {false, true}) {
    ResourceActor* a = actor("dancer.actr", RAF_DRAWABLE | RAF_ANIMATED);
    ResourceActor* b = actor("dancer.actr", RAF_DRAWABLE | RAF_ANIMATED);
    ASSERT_TRUE(a->IsLoaded() && b->IsLoaded());
    // Emptying both lists makes the voice numbers start at 0 again, which the fixed numbers below
    // depend on.
    systems.played.clear();
    systems.playing.clear();
    // Six loops (more than the actor keeps) and a one-off on a, a loop on b.
    for (int i = 0; i < 6; ++i) {
      char text[] = "s_hum.wav 1.0 0 1 0";
      state->HandleAnimationEvent(a, a->rootNode, ANIMEVENT_PLAYSFX, text);
    }
    char once[] = "s_knock.wav";
    state->HandleAnimationEvent(a, a->rootNode, ANIMEVENT_PLAYSFX, once);
    char other[] = "s_hum.wav 1.0 0 1 0";
    state->HandleAnimationEvent(b, b->rootNode, ANIMEVENT_PLAYSFX, other);
    // Voices 0 to 5 are the loops of a, 6 is its one-off sound and 7 is the loop of b.
    ASSERT_EQ(systems.playing.size(), 8u);
    // Two of a's loops end by themselves ("stopsfx" of another actor, say).
    systems.StopStartedSound(zkStringCRCNoCase("s_hum.wav"), 0);
    // With 0 and 1 already ended, the actor still has to stop 2 to 5 when it goes, and must cope
    // with any ended voice it remembers.
    systems.StopStartedSound(zkStringCRCNoCase("s_hum.wav"), 1);
    if (deleted) {
      resources->Release(a);
    } else {
      a->Unload();
    }
    EXPECT_EQ(systems.playing, (std::vector<int32_t>{6, 7})) << (deleted ? "deleted" : "unloaded")
                                                             << ": the one-off and b's loop play on";
  }
  InstallGameSystems(nullptr);
}

}  // namespace

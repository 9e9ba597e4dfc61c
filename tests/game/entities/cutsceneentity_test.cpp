// The in-level cut-scene entity over the demo stage's rig, in a main game
// state of its own: the loading steps, the frame the scene ends at for
// several frame times, the skip (ends at once, the channel locked out), the
// rig's event firing once as its frame is passed, the camera following the
// rig and the puppet its node, and the rigs that cannot play (no camera, no
// target, the wait flag) ending the scene instead of holding the game in
// cut-scene mode. Two entities share one camera until the last is gone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/actor/zactor.h"
#include "game/entities/cutsceneentity.h"
#include "game/shell/control.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestatestack.h"
#include "game/stage/maingamestate.h"
#include "game/world/camera.h"
#include "game/world/worldsector.h"
#include "model_fixture.h"
#include "shell_fixture.h"
#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/actr_writer.h"
#include "tools/demodata/demo_setpiece.h"

namespace {

using demodata::DemoSetPieceLayout;

// The callbacks below are lambdas without captures, so file-level variables carry their results
// out. This counter serves two purposes: passes of the rig's event, and calls of the end callback
// in the test of rigs that cannot play. SetUp zeroes it, and a test that loops over cases zeroes
// it again for each.
int sMarks = 0;
// The watched scene's time at the moment the event fired, or -1 if no scene was being watched.
float sMarkTime = 0.0f;
// Points at an entity the fixture owns. TearDown clears it after deleting the entities.
CCutsceneEntity* sWatched = nullptr;

// Puts a main game state with a fixed camera on the stack by hand, so that starting and ending a
// scene has a real state and camera to take over and hand back. Tests create rigs with rig(),
// which registers each one for lookup in the sector and for deletion in TearDown, then drive them
// one Update at a time.
class CutsceneTest : public shelltest::GameObjectsTest {
 protected:
  void SetUp() override {
    // A fatal failure inside the called function returns only from that function. The macro makes
    // this SetUp stop as well, instead of going on with a half-built game.
    ASSERT_NO_FATAL_FAILURE(GameObjectsTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(startGame());
    if (TheCameraManager == nullptr) TheCameraManager = new CameraManager;
    GameStateRequest r;
    r.stateId = GAMESTATE_MAINGAME;
    r.parameter = 1;
    state = new MainGameGameState(&r, "MainGame");
    // Set directly, without going through a state change. TearDown therefore has to clear this
    // pointer itself before it deletes the state.
    TheGameStateStack->current = state;
    stateCamera = new FixedViewCamera(state);
    state->camera = stateCamera;
    // A factor of exactly 1, so in a test that keeps this setting one update moves the scene by
    // one animation frame.
    setFrameTime(1.0f / 60.0f);
    sMarks = 0;
    zkCreateEvent("CUTSCENEMARK");
    marks = zkAddEventCallback(
        "CUTSCENEMARK",
        [](const char*, const char*, const uint32_t*, void*) {
          ++sMarks;
          sMarkTime = sWatched != nullptr ? sWatched->m_time : -1.0f;
        },
        nullptr);
  }
  void TearDown() override {
    for (CCutsceneEntity* e : entities) {
      // The actor instance belongs to the ModelInstance held in models, so the entity is parted
      // from it before its destructor runs. The models are released only after all entities are
      // gone.
      e->m_instance = nullptr;
      delete e;
    }
    entities.clear();
    models.clear();
    sWatched = nullptr;
    // The pointers to the state and to its camera are cleared before either object is deleted, so
    // neither is left dangling.
    TheGameStateStack->current = nullptr;
    state->camera = nullptr;
    delete stateCamera;
    delete state;
    CutsceneActive = 0;
    // Wipes the press and the lock-out that the skip test leaves on the pad, so the next test
    // starts with untouched channels.
    Controllers[CurrentController] = Controller{};
    ASSERT_NO_FATAL_FAILURE(GameObjectsTest::TearDown());
  }
  static void setFrameTime(float seconds) {
    FrameTime = seconds;
    // The frame time in sixtieths of a second, held between 0.5 and 4. 1/30 s gives 2; 0.1 s would
    // give 6 and is held at 4; 0.004 s would give 0.24 and is raised to 0.5.
    FrameFactor = std::fmin(std::fmax(seconds * 60.0f, 0.5f), 4.0f);
  }
  ZActorInstance* instanceOf(const assetkit::ActrWriter& model) {
    // The returned pointer is only borrowed. It stays valid when the vector grows, because growth
    // moves the unique_ptrs and not the ModelInstance objects they point to.
    models.push_back(std::make_unique<shelltest::ModelInstance>(model, 0));
    return models.back()->instance;
  }
  // Leaving out the camera or target node gives a rig whose scene cannot play. The entity goes
  // into two lists: the sector's, where a scene looks for its props and puppets, and the
  // fixture's, which decides what TearDown deletes.
  CCutsceneEntity* rig(bool withCamera = true, bool withTarget = true) {
    auto* e = new CCutsceneEntity(DemoSetPieceLayout::kRigNode);
    e->SetName(DemoSetPieceLayout::kRigNode);
    e->m_instance = instanceOf(demodata::DemoCutsceneRig(withCamera, withTarget));
    e->sector = &sector;
    sector.entities.push_back(e);
    entities.push_back(e);
    return e;
  }
  // Updates until the scene plays (its loading steps); how many it took.
  static int untilPlaying(CCutsceneEntity* e) {
    // Stops early if the scene ends during loading, and after 20 updates at the latest, so a scene
    // stuck in a loading step shows up as a wrong count and not as a hang.
    int n = 0;
    while (e->m_state != CCutsceneEntity::STEP_PLAYING && e->m_active && n < 20) e->Update(), ++n;
    return n;
  }
  static int untilEnded(CCutsceneEntity* e) {
    // The limit turns a scene that never ends into a failed comparison in the caller.
    int n = 0;
    while (e->m_active && n < 10000) e->Update(), ++n;
    return n;
  }

  MainGameGameState* state = nullptr;
  FixedViewCamera* stateCamera = nullptr;
  // Holds raw pointers and owns nothing. A test that adds entities from its own stack has to take
  // them out again before they go out of scope.
  WorldSectorBaseBase sector{"main", nullptr, nullptr};
  std::vector<CCutsceneEntity*> entities;
  std::vector<std::unique_ptr<shelltest::ModelInstance>> models;
  ZEventClient* marks = nullptr;
};

TEST_F(CutsceneTest, TheSceneEndsWhenItsAnimationRunsOutWhateverTheFrameTime) {
  // The scene starts at frame 20 and ends at the animation's length.
  const float playable = float(DemoSetPieceLayout::kSceneFrames) - CCutsceneEntity::kStartTime;
  // The expected count is the playable length divided by the frame factor, rounded up because a
  // last partial step still costs a whole update. If the animation had 230 frames, 210 would be
  // playable: 210 updates at factor 1, 105 at 2, 53 at 4 (52.5 rounded up) and 420 at 0.5.
  struct Case {
    float frameTime;
    int frames;
  } cases[] = {
      {1.0f / 60.0f, int(std::ceil(playable))},
      {1.0f / 30.0f, int(std::ceil(playable / 2.0f))},
      {0.1f, int(std::ceil(playable / 4.0f))},     // the factor is held at 4
      {0.004f, int(std::ceil(playable / 0.5f))},   // and at 0.5
  };
  // One entity plays all the cases, so each pass after the first also shows that a finished scene
  // can be started again.
  CCutsceneEntity* e = rig();
  for (const Case& c : cases) {
    setFrameTime(c.frameTime);
    e->StartScene(0, DemoSetPieceLayout::kScene, -1);
    EXPECT_EQ(CutsceneActive, 1);
    EXPECT_EQ(TheCameraManager->current, CCutsceneEntity::sharedCamera) << "the scene's camera at once";
    EXPECT_EQ(state->pauseAllowed, 0);
    // Music (none asked for), speech, the rig's nodes, the start: then it plays.
    EXPECT_EQ(untilPlaying(e), 4) << c.frameTime;
    EXPECT_EQ(e->m_playing, 1);
    // Counts from the first playing update, because untilPlaying has already used up the loading
    // steps.
    EXPECT_EQ(untilEnded(e), c.frames) << c.frameTime;
    EXPECT_EQ(e->m_finished, 1);
    EXPECT_EQ(CutsceneActive, 0);
    EXPECT_EQ(state->pauseAllowed, 1);
    EXPECT_EQ(TheCameraManager->current, stateCamera) << "the game's camera again";
    EXPECT_TRUE(logged("end main - move camera to next position"));
  }
}

// The rig's sector streaming out takes the rig's model and nodes with it: a
// scene that plays ends there and then, its camera handed back, and keeps no
// node of the model that went.
TEST_F(CutsceneTest, ASceneWhoseSectorStreamsOutEnds) {
  CCutsceneEntity* e = rig();
  e->StartScene(0, DemoSetPieceLayout::kScene, -1);
  untilPlaying(e);
  for (int i = 0; i < 10; ++i) e->Update();
  // Makes sure the scene is still running, so that the end checked below comes from the sector and
  // not from the animation.
  ASSERT_EQ(e->m_active, 1);
  e->OnSectorDeactivated();
  EXPECT_EQ(e->m_active, 0);
  EXPECT_EQ(CutsceneActive, 0);
  EXPECT_EQ(TheCameraManager->current, stateCamera) << "the game's camera again";
  EXPECT_EQ(e->m_cameraNode, nullptr);
  EXPECT_EQ(e->m_targetNode, nullptr);
  EXPECT_EQ(e->m_sceneAnim, nullptr);
  EXPECT_TRUE(logged("loses its rig")) << log();
  e->Update();  // nothing left to play
  EXPECT_EQ(e->m_active, 0);
}

TEST_F(CutsceneTest, SkipEndsTheSceneAtOnceAndLocksTheChannelOut) {
  CCutsceneEntity* e = rig();
  e->StartScene(0, DemoSetPieceLayout::kScene, -1);
  untilPlaying(e);
  for (int i = 0; i < 10; ++i) e->Update();
  ASSERT_EQ(e->m_active, 1);
  Controller& pad = Controllers[CurrentController];
  // Written straight into the channel, standing in for a button press; the next Update reads it.
  pad.channels[kCutsceneSkipChannel].pressed = 1;
  e->Update();
  EXPECT_EQ(e->m_active, 0);
  EXPECT_EQ(e->m_finished, 1);
  EXPECT_EQ(CutsceneActive, 0);
  EXPECT_EQ(pad.channels[kCutsceneSkipChannel].pressed, 0) << "the press is used up";
  EXPECT_FLOAT_EQ(pad.channels[kCutsceneSkipChannel].lockOut, 0.5f);
  // Time starts at 20 and ten updates at factor 1 add about ten frames, so only the skip can have
  // ended the scene this early.
  EXPECT_LT(e->m_time, float(DemoSetPieceLayout::kSceneFrames) / 2.0f) << "long before its end";
}

TEST_F(CutsceneTest, TheRigsEventFiresOnceInTheFrameThatPassesIt) {
  CCutsceneEntity* e = rig();
  sWatched = e;
  // Factors 1 and 3. With the larger step the time can jump over the event's frame: for an event
  // at frame 100 it would go from 98 to 101, and the event has to fire in that update.
  for (const float frameTime : {1.0f / 60.0f, 0.05f}) {
    setFrameTime(frameTime);
    sMarks = 0;
    e->StartScene(0, DemoSetPieceLayout::kScene, -1);
    untilPlaying(e);
    float before = e->m_time;
    while (e->m_active) {
      // The callback runs inside Update, so a changed count marks the very update that passed the
      // event. The time before it must lie below the event's frame, and the time the callback saw
      // must have reached it.
      const int had = sMarks;
      before = e->m_time;
      e->Update();
      if (sMarks != had) {
        EXPECT_LT(before, float(DemoSetPieceLayout::kRigEventFrame)) << frameTime;
        EXPECT_GE(sMarkTime, float(DemoSetPieceLayout::kRigEventFrame)) << frameTime;
      }
    }
    EXPECT_EQ(sMarks, 1) << frameTime;
  }
}

TEST_F(CutsceneTest, TheCameraFollowsTheRigAndThePuppetItsNode) {
  ScenicEntity puppet(DemoSetPieceLayout::kPuppetNode);
  // The level names its nodes as it reads them; upper case as a level may write it.
  puppet.SetName("Cutscene_Crate");
  puppet.sector = &sector;
  sector.entities.push_back(&puppet);
  CCutsceneEntity* e = rig();
  e->StartScene(0, DemoSetPieceLayout::kScene, -1);
  untilPlaying(e);
  for (int i = 0; i < 61; ++i) e->Update();
  // The camera took the rig's nodes as posed the frame before (time 20 + 60).
  const float t = 80.0f / float(DemoSetPieceLayout::kSceneFrames);
  // The rig moves in a straight line between its two end positions, so the expected place is from
  // + (to - from) * t. Only x is interpolated here; y and z are compared with their starting
  // values.
  const float* from = DemoSetPieceLayout::kCameraFrom;
  const float* to = DemoSetPieceLayout::kCameraTo;
  const GameCamera* camera = CCutsceneEntity::sharedCamera;
  EXPECT_NEAR(camera->position.x, from[0] + (to[0] - from[0]) * t, 2.0f);
  EXPECT_NEAR(camera->position.y, from[1], 2.0f);
  EXPECT_NEAR(camera->position.z, from[2], 2.0f);
  EXPECT_NEAR(camera->target.x, DemoSetPieceLayout::kTarget[0], 2.0f) << "settled on the yard by then";
  const float* pFrom = DemoSetPieceLayout::kPuppetFrom;
  const float* pTo = DemoSetPieceLayout::kPuppetTo;
  EXPECT_NEAR(puppet.transform.position.x, pFrom[0] + (pTo[0] - pFrom[0]) * t, 2.0f);
  EXPECT_NEAR(puppet.transform.position.z, pFrom[2], 2.0f);
  EXPECT_FLOAT_EQ(puppet.transform.previousPosition.x, puppet.transform.position.x);
  // The puppet was added before the rig, so it is the first entry. It lives on this function's
  // stack and must leave the sector before it is destroyed.
  sector.entities.erase(sector.entities.begin());
  e->EndScene();
}

// A rig whose puppet node "mediumdemonl1s1" walks along x, and the puppet's
// model: a hand bone "rweapon" above and ahead of its root.
assetkit::ActrWriter walkerRig() {
  assetkit::ActrWriter w;
  auto node = [](const char* name, std::array<float, 3> from, std::array<float, 3> to) {
    assetkit::ActrNode n;
    n.name = name;
    // Two keys, one at each end of the scene, give a steady walk: halfway through, the puppet node
    // stands at x = 0.
    n.position = assetkit::ActrKeyTrack::Keys({{0, from}, {std::uint16_t(DemoSetPieceLayout::kSceneFrames), to}});
    n.orientation = assetkit::ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
    return n;
  };
  const int root = w.AddNode(node("rig", {0, 0, 0}, {0, 0, 0}));
  w.AddNode(node("camera", {0, 300, -800}, {0, 300, -800}), root);
  w.AddNode(node("target", {0, 0, 0}, {0, 0, 0}), root);
  w.AddNode(node("mediumdemonl1s1", {-200, 0, 100}, {200, 0, 100}), root);
  // The segment's end is the frame count times 1024.
  w.AddSegment({"cutscene", 0, DemoSetPieceLayout::kSceneFrames << 10, 0});
  // Wide enough for the whole scene: the camera at z = -800 and height 300, and the walk from x =
  // -200 to 200.
  w.SetBounds({-300, 0, -900}, {300, 400, 300});
  return w;
}

assetkit::ActrWriter handedPuppet() {
  assetkit::ActrWriter w = assetkit::ShadowBox({-20, 0, -20}, {20, 100, 20}, 0xFF808080);
  assetkit::ActrNode hand;
  hand.name = "rweapon";
  hand.position = assetkit::ActrKeyTrack::Constant(30, 60, 10);
  hand.orientation = assetkit::ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
  // Attached under node 0 of the box model, so the hand moves with the body.
  w.AddNode(hand, 0);
  return w;
}

TEST_F(CutsceneTest, APuppetCarriesItsWeaponOnItsBoneFromTheFrameAfterBinding) {
  ScenicEntity puppet("mediumdemonl1s1");
  puppet.SetName("MediumDemonL1S1");
  puppet.m_instance = instanceOf(handedPuppet());
  ScenicEntity pistol("pistolmediumdemonl1s1");
  pistol.SetName("PistolMediumDemonL1S1");
  pistol.m_instance = instanceOf(assetkit::ShadowBox({-5, -5, -15}, {5, 5, 15}, 0xFF202020));
  // With the puppet at the start of its walk, (-200, 0, 100), the hand is at (-170, 60, 110),
  // which puts the pistol 5, 2 and 2 units away from it.
  pistol.transform.position = ZVector{-165.0f, 62.0f, 112.0f, 1.0f};
  ScenicEntity stranger("pistolfenwaldl1s4");  // in the table, but no puppet of this scene carries it
  stranger.SetName("pistolfenwaldl1s4");
  stranger.transform.position = ZVector{5.0f, 6.0f, 7.0f, 1.0f};
  // StartScene collects the props from the sector, so all three must be listed before it runs. The
  // pistol comes before the stranger, which makes it record 0 in the checks below.
  for (ScenicEntity* p : {&puppet, &pistol, &stranger}) {
    p->sector = &sector;
    sector.entities.push_back(p);
  }
  // Built by hand because rig() always uses the demo rig's model, but still added to entities so
  // that TearDown deletes it.
  auto* e = new CCutsceneEntity("walker_rig");
  e->SetName("walker_rig");
  e->m_instance = instanceOf(walkerRig());
  e->sector = &sector;
  sector.entities.push_back(e);
  entities.push_back(e);

  e->StartScene(0, 3, -1);
  ASSERT_EQ(e->m_attachmentCount, 2) << "both table props of the sector";
  EXPECT_EQ(e->m_attachments[0].pending, 1);
  EXPECT_STREQ(e->m_attachments[0].boneName, "rweapon");
  untilPlaying(e);
  e->Update();  // binds (the record was pending)
  EXPECT_EQ(e->m_attachments[0].pending, 0);
  EXPECT_EQ(e->m_attachments[0].active, 0) << "follows from the next frame";
  for (int i = 0; i < 40; ++i) e->Update();
  const CutsceneAttachment& a = e->m_attachments[0];
  EXPECT_STREQ(a.puppetName, "mediumdemonl1s1");
  ASSERT_NE(a.bone, nullptr);
  ZVector hand;
  // Worked out from the puppet's pose after the last Update. The tolerance of 0.01 is far smaller
  // than one frame of the walk, so a prop trailing a frame behind its puppet would fail.
  zaNodePointToWorld(puppet.m_instance, a.bone, &hand, nullptr);
  EXPECT_NEAR(pistol.transform.position.x, hand.x + a.offsetX, 0.01f);
  EXPECT_NEAR(pistol.transform.position.z, hand.z + a.offsetZ, 0.01f);
  EXPECT_GT(pistol.transform.position.x, -165.0f + 30.0f) << "it walked with the puppet";
  // Height is the offset with a fixed expected value, since the walk never changes it. The x
  // offset depends on how far the puppet had walked when the pistol was bound.
  EXPECT_NEAR(a.offsetY, 62.0f - 60.0f, 0.5f) << "kept where it was placed against the hand";
  EXPECT_FLOAT_EQ(stranger.transform.position.x, 5.0f) << "no puppet of the scene carries it";

  e->EndScene();
  EXPECT_EQ(e->m_attachmentCount, 0);
  // These instances belong to models, so the entities on the stack let go of them before being
  // destroyed.
  for (ScenicEntity* p : {&puppet, &pistol}) p->m_instance = nullptr;
  sector.entities.clear();
}

TEST_F(CutsceneTest, AttachmentsFindTheirPuppetAndStopAtTen) {
  // A prop is matched to its puppet by the end of their names. "pistodreskol1s3" and
  // "playerdreskol1s3" share "dreskol1s3" and match. "pistolmiravell1s4" and "playerdreskol1s4"
  // share only "l1s4", so a common stage ending is not enough.
  struct Case {
    const char* prop;
    const char* puppet;
    bool carries;
  } cases[] = {
      {"pistolmediumdemonl1s1", "mediumdemonl1s1", true},
      {"pistodreskol1s3", "playerdreskol1s3", true},
      {"pistolmiravell1s4", "playermiravell1s4", true},
      {"pistolmiravell1s4", "playerdreskol1s4", false},
      {"pistolmiravell1s4", "pistolmiravell1s4", false},  // the prop itself is no puppet
      {"pistol221", "221", false},                          // too short a name to tell
  };
  for (const Case& c : cases) {
    ScenicEntity prop(c.prop);
    prop.SetName(c.prop);
    CutsceneAttachment a;
    a.prop = &prop;
    EXPECT_EQ(CutscenePuppetCarries(a, c.puppet), c.carries) << c.prop << " on " << c.puppet;
  }
  // Pins the size of the table: adding or removing a row means changing this number too.
  EXPECT_EQ(kCutsceneAttachmentCount, 63);

  std::vector<std::unique_ptr<ScenicEntity>> props;
  // Twelve props from the table's first rows, two more than a scene can carry, so the limit is
  // really reached.
  for (int i = 0; i < 12; ++i) {
    const char* name = kCutsceneAttachmentTable[i].prop;
    props.push_back(std::make_unique<ScenicEntity>(name));
    props.back()->SetName(name);
    props.back()->sector = &sector;
    sector.entities.push_back(props.back().get());
  }
  CCutsceneEntity* e = rig();
  e->StartScene(0, 1, -1);
  EXPECT_EQ(e->m_attachmentCount, CCutsceneEntity::kMaxAttachments) << "the rest are ignored";
  e->EndScene();
  // The props are destroyed when this function returns, so the sector must drop its pointers to
  // them first.
  sector.entities.clear();
}

TEST_F(CutsceneTest, ARigThatCannotPlayEndsTheSceneInsteadOfHoldingTheGame) {
  struct Case {
    const char* what;
    bool camera, target;
    int32_t waitFlag;
    const char* logs;
  } cases[] = {
      {"no camera node", false, true, 0, "failed to find camera node"},
      {"no target node", true, false, 0, "failed to find target node"},
      {"neither", false, false, 0, "failed to find camera node"},
      {"the wait flag", true, true, 1, "waits for a release that never comes"},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so a message found below was written by this case and not by an
    // earlier one.
    log().clear();
    CCutsceneEntity* e = rig(c.camera, c.target);
    e->SetEndCallback(
        [](int32_t started, int32_t) {
          // Counts only the call that reports an end, which arrives with zero as its first
          // argument.
          if (started == 0) ++sMarks;
        },
        0);
    sMarks = 0;
    e->StartScene(c.waitFlag, DemoSetPieceLayout::kScene, -1);
    // More than the four updates a good rig needs to load. The updates left over after the end
    // also show that the end callback is not called a second time.
    for (int i = 0; i < 8; ++i) e->Update();
    EXPECT_EQ(CutsceneActive, 0) << c.what;
    EXPECT_EQ(e->m_active, 0) << c.what;
    EXPECT_EQ(e->m_finished, 1) << c.what;
    EXPECT_EQ(e->m_playing, 0) << c.what;
    EXPECT_EQ(sMarks, 1) << c.what << ": the end callback once";
    EXPECT_EQ(state->pauseAllowed, 1) << c.what;
    EXPECT_EQ(TheCameraManager->current, stateCamera) << c.what;
    EXPECT_TRUE(logged(c.logs)) << c.what << "\n" << log();
    EXPECT_TRUE(logged("*** WARNING ***")) << c.what;
  }
}

TEST_F(CutsceneTest, TwoEntitiesShareOneCameraUntilTheLastIsGone) {
  CCutsceneEntity* first = rig();
  // The camera exists as soon as the first entity has been constructed, before any scene starts.
  CutsceneCamera* shared = CCutsceneEntity::sharedCamera;
  ASSERT_NE(shared, nullptr);
  CCutsceneEntity* second = rig();
  EXPECT_EQ(CCutsceneEntity::sharedCamera, shared);
  EXPECT_EQ(CCutsceneEntity::instanceCount, 2);
  second->StartScene(0, 1, -1);
  EXPECT_EQ(TheCameraManager->current, shared);
  // The one deleted while its scene plays ends it first.
  second->m_instance = nullptr;
  delete second;
  // The second rig was added last. Its entry is removed because TearDown would otherwise delete it
  // again.
  entities.pop_back();
  EXPECT_EQ(CutsceneActive, 0);
  EXPECT_EQ(CCutsceneEntity::sharedCamera, shared) << "the other still needs it";
  first->m_instance = nullptr;
  delete first;
  entities.clear();
  EXPECT_EQ(CCutsceneEntity::sharedCamera, nullptr);
  EXPECT_EQ(CCutsceneEntity::instanceCount, 0);
}

}  // namespace

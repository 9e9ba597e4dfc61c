// The stage's videos, sound actions and stage flow: the level actions that
// play a video, wait for it, keep the checkpoint's music, play samples, fade
// ambient emitters and switch set pieces; the video state's way back into the
// stage; the main game state's music fade around a pause, the rumble at the
// end of a stage, the fog blend and the picture's saturation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "engine/sound/zsound.h"
#include "game/audio/musicmanager.h"
#include "game/audio/soundfxmanager.h"
#include "game/audio/speechmanager.h"
#include "game/characters/player.h"
#include "engine/effects/teffects.h"
#include "game/fx/screenfx.h"
#include "game/entities/lightnodes.h"
#include "game/entities/refpoints.h"
#include "game/fx/shadows.h"
#include "game/stage/effecthooks.h"
#include "game/characters/characterentity.h"
#include "game/shell/gameconfig.h"
#include "game/shell/gamesystems.h"
#include "game/shell/resourceactor.h"
#include "game/stage/stagesystems.h"
#include "game/fx/meshdecals.h"
#include "game/fx/muzzleflashes.h"
#include "game/fx/tracerfire.h"
#include "game/world/camera.h"
#include "game/shell/controllerrumble.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/gamestats.h"
#include "game/stage/levelactions.h"
#include "game/shell/loadingspinner.h"
#include "game/stage/maingamestate.h"
#include "game/world/maingameworld.h"
#include "game/world/worldobjects.h"
#include "game/shell/package.h"
#include "game/world/regions.h"
#include "game/world/setpieces.h"
#include "game/shell/videoplayback.h"
#include "game/world/worldsector.h"
#include "game/tovenar/texp_parms.h"
#include "game/tovenar/tovenar.h"
#include "runtime/ctcondition.h"
#include "runtime/ctnodes.h"
#include "shell_fixture.h"
#include "tools/assetkit/level_writer.h"
#include "tools/assetkit/package_writer.h"
#include "tools/assetkit/sound_writer.h"

namespace {

// The casters with a test's model in front of whatever answers the rest.
class CastersWithModel final : public ShadowCasters {
 public:
  // The member initialisers run before the body, so rest_ takes the casters installed until now
  // and not this object. Swapping the two would make each forwarded call recurse into itself.
  explicit CastersWithModel(ResourceActor* model) : model_(model), rest_(TheShadowCasters()) { SetShadowCasters(this); }
  // Puts the former casters back, so objects of this kind have to be destroyed in the reverse
  // order of their making, and before the model they were given.
  ~CastersWithModel() { SetShadowCasters(rest_); }
  ResourceActor* Model(GameEntity*) override { return model_; }
  // With nobody to forward to, a caster counts as visible while its node is enabled; the other
  // questions then answer with false or zero.
  bool Visible(GameEntity* e) override { return rest_ != nullptr ? rest_->Visible(e) : e->IsNodeEnabled(); }
  bool HeadHeight(GameEntity* e, float* y) override { return rest_ != nullptr && rest_->HeadHeight(e, y); }
  bool LyingBodyHeight(GameEntity* e, float* y) override { return rest_ != nullptr && rest_->LyingBodyHeight(e, y); }
  int32_t HeldWeaponModels(GameEntity* e, ZActorInstance** out, int32_t capacity) override {
    return rest_ != nullptr ? rest_->HeldWeaponModels(e, out, capacity) : 0;
  }
  bool LightDirection(ZVector* out) override { return rest_ != nullptr && rest_->LightDirection(out); }
  bool VideoPlaying() override { return rest_ != nullptr && rest_->VideoPlaying(); }

 private:
  ResourceActor* model_;
  ShadowCasters* rest_;
};

class StageMedia : public shelltest::GameObjectsTest {
 protected:
  // The handlers are installed after the runtime is initialised and before the game starts. The
  // music manager is a fixture member, published last so that the tests and the stage see this
  // one.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GameObjectsTest::SetUp());
    ASSERT_EQ(TovenarRuntimeInitialise(), 1);
    InstallStageHandlers();
    ASSERT_NO_FATAL_FAILURE(startGame());
    TheMusicManager = &music;
  }
  // The state is deleted while the music manager is still published, since a stage that ends
  // reaches for it. The stack held a bare pointer to the state, so current and any pending request
  // are cleared before the base class shuts down.
  void TearDown() override {
    delete state;
    state = nullptr;
    if (TheGameStateStack != nullptr) {
      TheGameStateStack->current = nullptr;
      TheGameStateStack->pendingFlag = 0;
    }
    TheMusicManager = nullptr;
    TheCheckpoint = CheckpointRecord{};
    CheckpointActive = 0;
    ASSERT_NO_FATAL_FAILURE(GameObjectsTest::TearDown());
  }
  void stopModules() override { CTRuntimeShutdown(); }
  // Looks the action up by name in the level's function table and calls its handler directly, so a
  // renamed or unregistered action fails here instead of quietly doing nothing.
  static void run(const char* action, CTFunctionActionParms* block) {
    const CTSimpleFunctionRecord* r = shelltest::LevelRecord(true, action);
    ASSERT_NE(r, nullptr) << action;
    ASSERT_NE(r->execute, nullptr) << action << " has a handler";
    r->execute(block);
  }
  // Returns -1 when the condition has no record or handler. Conditions answer 0 or 1, so a missing
  // one cannot pass for either.
  static int test(const char* condition, CTFunctionActionParms* block) {
    const CTSimpleFunctionRecord* r = shelltest::LevelRecord(false, condition);
    EXPECT_NE(r, nullptr) << condition;
    EXPECT_NE(r != nullptr ? r->evaluate : nullptr, nullptr) << condition << " has a handler";
    return r != nullptr && r->evaluate != nullptr ? r->evaluate(block) : -1;
  }
  // A main game state of the first story stage, current on the stack.
  MainGameGameState* makeStage(int32_t world = 1) {
    GameStateRequest r;
    r.stateId = GAMESTATE_MAINGAME;
    r.parameter = world;
    state = new MainGameGameState(&r, "MainGame");
    TheGameStateStack->current = state;
    return state;
  }
  MusicManager music;
  MainGameGameState* state = nullptr;
};

TEST_F(StageMedia, PlayVideoAsksForTheLevelsVideoOverABlackScreen) {
  MainGameGameState* s = makeStage();
  struct Case {
    int32_t index;
    uint8_t endStage;
    const char* name;
    intptr_t endWord;
  } cases[] = {{0, 0, "cs_l1s1", 0},      {8, 1, "cs_l2s8", 1},  {24, 0, "cs_l5s10", 0}, {25, 0, "korrel", 0},
               {44, 0, "korrel", 0},      {45, 0, "grellin", 0}, {46, 0, "grellout", 0}, {-3, 0, "korrel", 0},
               {99, 0xFF, "korrel", -1}};
  // Each round resets the track, the fade and the pending flag, so that a value left by the round
  // before cannot satisfy the checks.
  for (const Case& c : cases) {
    music.Current().trackId = 12;
    music.rememberedTrack = -1;
    s->screenFade->alpha = s->screenFade->startAlpha = 0.0f;
    TheGameStateStack->pendingFlag = 0;
    texp_PlayVideo block;
    block.video = c.index;
    block.endStage = c.endStage;
    run("PlayVideo", &block);
    ASSERT_NE(TheGameStateStack->pendingFlag, 0) << c.index;
    const GameStateRequest& r = TheGameStateStack->pending;
    EXPECT_EQ(r.stateId, GAMESTATE_VIDEOPLAYBACK) << c.index;
    EXPECT_EQ(r.parameter, 5) << c.index;
    // The request carries the name as a pointer packed into an integer word, so it is cast back
    // before comparing. Indices without a video of their own, such as 25, 44, -3 and 99, get the
    // name "korrel".
    EXPECT_STREQ(reinterpret_cast<const char*>(r.words[0]), c.name) << c.index;
    EXPECT_EQ(intptr_t(r.words[1]), intptr_t(c.index)) << c.index;
    // The flag is one byte in the action block but a full word in the request: 0xFF becomes -1,
    // not 255, while 0 and 1 stay as they are.
    EXPECT_EQ(intptr_t(r.words[2]), c.endWord) << c.index << ": the end-stage flag, sign-extended";
    EXPECT_EQ(music.rememberedTrack, 12) << c.index << ": the music comes back after the video";
    EXPECT_EQ(s->screenFade->alpha, 1.0f) << c.index << ": black at once";
    EXPECT_EQ(s->screenFade->startAlpha, 1.0f) << c.index;
  }
  // The video state built from the request plays the named file.
  VideoPlaybackGameState video(&TheGameStateStack->pending, "Video Playback");
  EXPECT_STREQ(video.videoFile, "korrel.bik");
  EXPECT_EQ(video.videoId, 99);
  EXPECT_EQ(video.endStage, -1);
}

TEST_F(StageMedia, TheVideoOverConditionReadsTheFlagOfItsVideoAndAStageClearsThem) {
  VideoOverFlags[3] = 1;
  VideoOverFlags[46] = 1;
  struct Case {
    int32_t video;
    int expected;
  } cases[] = {{3, 1}, {4, 0}, {46, 1}, {47, 0}, {-1, 0}, {1000, 0}};
  // Two flags are set, 3 and 46. Their neighbours read 0, and so do -1 and 1000, which lie outside
  // the flags and must be turned away before indexing.
  for (const Case& c : cases) {
    texp_FuncOnVideoOver block;
    block.video = c.video;
    EXPECT_EQ(test("FuncOnVideoOver", &block), c.expected) << c.video;
  }
  // Building the state is enough to clear the flags; no update has run yet.
  makeStage();
  for (int32_t flag : VideoOverFlags) EXPECT_EQ(flag, 0) << "a new stage waits for its videos afresh";
}

TEST_F(StageMedia, TheCheckpointKeepsTheMusicTrack) {
  music.Current().trackId = 17;
  texp_CheckpointReached block;
  // The checkpoint names no node, and the music track is recorded all the same.
  block.checkpoint = CTNodeRef{0, nullptr};
  run("CheckpointReached", &block);
  EXPECT_EQ(TheCheckpoint.musicTrack, 17);
  music.Current().trackId = -1;
  // The record is wiped so that the 17 from the first call cannot linger in it.
  TheCheckpoint = CheckpointRecord{};
  run("CheckpointReached", &block);
  EXPECT_EQ(TheCheckpoint.musicTrack, -1) << "no music at the checkpoint";
}

// The sound actions on a resident package with one sample and ambient emitters.
class StageSound : public StageMedia {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StageMedia::SetUp());
    sfx = new SoundFXManager;
    TheSoundFXManager = sfx;
    assetkit::PackageWriter w(0x5300);
    // 20000 samples at 22050 a second last about 0.9 seconds, long enough for the voice to be
    // still active when a test counts voices right after starting it.
    w.AddFile("s_Bell.wav", assetkit::BuildSample16(std::vector<int16_t>(20000, 1500), 1, 22050, 0),
              {assetkit::Tag("SAMP")});
    const assetkit::Bytes bytes = w.Build();
    // The byte vector ends with this function while the package is used until TearDown, so the
    // image gets a heap copy of its own.
    void* image = zkHeapAlloc(uint32_t(bytes.size()), __FILE__, __LINE__, ZHEAPFLAG_MALLOC);
    std::memcpy(image, bytes.data(), bytes.size());
    package = zFixupPackage("stagesound", 0, image, uint32_t(bytes.size()));
    ASSERT_NE(package, nullptr);
    zLoadPackageResources(package, 1u << ZRESOURCETYPE_SAMP, ZRESOURCE_GROUP_NONE, 0);
  }
  void TearDown() override {
    // Voices are stopped and emitters removed before the package is closed, because the sample
    // they play comes from that package. The sound manager goes before the package too.
    zsStopAllSamples();
    while (AmbientSfxList.Count() != 0 && AmbientSfxList.head != nullptr) AmbientSfxList.Remove(AmbientSfxList.head->id);
    delete sfx;
    TheSoundFXManager = nullptr;
    if (package != nullptr) zkClosePackage(package, 0);
    ASSERT_NO_FATAL_FAILURE(StageMedia::TearDown());
  }
  SoundFXManager* sfx = nullptr;
  ZPackage* package = nullptr;
};

CTWorldNode gEmitter;

TEST_F(StageSound, PlaySampleHashesTheNameAsWrittenAndPlaysAtTheEmitter) {
  struct Case {
    const char* name;
    bool atEmitter;
    bool plays;
  } cases[] = {{"s_Bell.wav", false, true}, {"s_bell.wav", false, false}, {"S_BELL.WAV", false, false},
               {"s_Bell.wav", true, true}};
  for (const Case& c : cases) {
    // Silences the voice of the case before, so the count below tells about this case alone.
    zsStopAllSamples();
    gEmitter.m_position = ZVector{100.0f, 0.0f, 0.0f, 0.0f};
    texp_PlaySampleAction block;
    std::memset(block.sample, 0, sizeof block.sample);
    // The name is copied into a fixed buffer in the action block; snprintf cuts a longer one off
    // and still ends it with a zero. The lower and upper case spellings hash to other values and
    // find no sample.
    std::snprintf(block.sample, sizeof block.sample, "%s", c.name);
    block.emitter = CTNodeRef{0, c.atEmitter ? &gEmitter : nullptr};
    run("PlaySampleAction", &block);
    EXPECT_EQ(zsCountActiveVoices(), c.plays ? 1 : 0) << c.name << (c.atEmitter ? " at the emitter" : "");
  }
}

TEST_F(StageSound, AmbientActionsFindTheirEmittersThroughTheNodesId) {
  // The level's sound emitter node that placed both emitters.
  SfxEntity node;
  // Node and emitters are tied by this number alone: neither emitter holds a pointer to the node.
  // Both emitters share the 5, so the test can tell an action that takes the first match from one
  // that takes them all.
  node.emitterId = 5;
  auto* first = new AmbientSfxEmitter;
  auto* second = new AmbientSfxEmitter;
  for (AmbientSfxEmitter* e : {first, second}) {
    e->emitterId = 5;
    // The emitter names its sample by hash, taken from the name exactly as the package spells it.
    e->sampleCrc = zkStringCRC("s_Bell.wav");
    AmbientSfxList.Add(e);
  }
  texp_EnableAmbientSfx on;
  on.emitter = CTNodeRef{0, &node};
  on.fadeTime = 2.0f;
  run("EnableAmbientSfx", &on);
  EXPECT_EQ(first->active, 1);
  EXPECT_GE(first->voice, 0);
  EXPECT_EQ(first->fadeMode, 2) << "fading in";
  EXPECT_EQ(second->active, 0) << "only the first emitter of the id starts";
  texp_DisableAmbientSfx off;
  off.emitter = CTNodeRef{0, &node};
  off.fadeTime = 1.0f;
  run("DisableAmbientSfx", &off);
  EXPECT_EQ(first->fadeMode, 1);
  EXPECT_EQ(second->fadeMode, 1) << "every emitter of the id fades out";
  // A node that carries no emitter changes nothing.
  CTWorldNode plain;
  texp_EnableAmbientSfx other;
  other.emitter = CTNodeRef{0, &plain};
  other.fadeTime = 1.0f;
  run("EnableAmbientSfx", &other);
  // The second emitter has been idle all along, so it would show if an action on an unrelated node
  // had started something.
  EXPECT_EQ(second->active, 0);
  // The preloaded track starts through the music manager; without one nothing happens.
  texp_ActivateAudioStream activate;
  run("ActivateAudioStream", &activate);
}

TEST_F(StageMedia, StartSetPeiceActionSwitchesTheSectorOnAndTheGroupOff) {
  SetPieceManager manager;
  SpeechManager speech;
  TheSpeechManager = &speech;
  CTWorldSector sector;
  CTWorldNode top1, top2, old1, old2;
  sector.m_firstNode = &top1;
  // The nodes of a group form a ring, so a walk from any node ends when it comes back to its
  // start. The sector points into one ring, and the action block's group names a node of the
  // other.
  top1.m_next = &top2, top2.m_next = &top1;
  old1.m_next = &old2, old2.m_next = &old1;
  old1.m_flags = old2.m_flags = CTNODE_ENABLED;
  texp_StartSetPeiceAction block;
  block.sector = CTSectorRef{0, &sector};
  block.value = 3;
  block.group = CTNodeRef{0, &old1};
  block.flag = 7;
  run("StartSetPeiceAction", &block);
  // The action just records what is to be switched; the nodes keep their flags until the manager's
  // Update runs.
  EXPECT_EQ(manager.pending, 1);
  EXPECT_EQ(manager.enableFlag, 1) << "a non-zero flag is 1";
  manager.Update();
  EXPECT_TRUE(top1.IsEnabled());
  EXPECT_TRUE(top2.IsEnabled());
  EXPECT_FALSE(old1.IsEnabled());
  EXPECT_FALSE(old2.IsEnabled());
  // Without a sector nothing is switched.
  block.sector = CTSectorRef{0, nullptr};
  // The old node is enabled again first, since it was switched off above and a second switch would
  // otherwise go unnoticed.
  old1.m_flags = CTNODE_ENABLED;
  run("StartSetPeiceAction", &block);
  manager.Update();
  EXPECT_TRUE(old1.IsEnabled());
  // The nodes are locals linked to one another. Each becomes a ring of its own and the sector lets
  // go of them, so that none refers to a neighbour already destroyed.
  for (CTWorldNode* n : {&top1, &top2, &old1, &old2}) n->m_next = n->m_prev = n;
  sector.m_firstNode = nullptr;
  TheSpeechManager = nullptr;
}

TEST_F(StageMedia, PauseFadesTheMusicOutAndUnpauseBringsItBack) {
  MainGameGameState* s = makeStage();
  s->screenFade->alpha = 0.0f;
  // Fade state 0 means no fade is running, so the 1 after Pause can have come from the pause
  // alone.
  music.Current().fadeState = 0;
  s->Pause();
  ASSERT_EQ(s->paused, 1);
  EXPECT_EQ(music.Current().fadeState, 1);
  EXPECT_EQ(music.Current().customVolume, 0.0f);
  s->Unpause(1);
  EXPECT_EQ(music.Current().fadeState, 0) << "back at the options' volume";
  // A pause the base refuses (during a cut-scene) leaves the music alone.
  CutsceneActive = 1;
  s->Pause();
  CutsceneActive = 0;
  EXPECT_EQ(s->paused, 0);
  EXPECT_EQ(music.Current().fadeState, 0);
}

TEST_F(StageMedia, TheEndOfAStageStopsTheRumble) {
  ControllerRumble rumble;
  // The rumble is a local, so the former pointer is kept and put back before the function returns.
  ControllerRumble* const saved = TheControllerRumble;
  TheControllerRumble = &rumble;
  MainGameGameState* s = makeStage(5);
  StoryMode = 0;
  AllStagesRun = 0;
  // Starts from a non-zero value so that the clearing by EndStage can be seen.
  rumble.suspended = 1;
  s->EndStage();
  EXPECT_EQ(rumble.suspended, 0);
  TheControllerRumble = saved;
  StoryMode = -1;
}

TEST_F(StageMedia, AnInLevelVideoEndsTheStageWhenAskedAndFadesBackInOtherwise) {
  struct Case {
    int32_t endStage;
    int32_t act, stage;
    float duration, delay;
  } cases[] = {{0, 1, 1, 0.5f, 1.0f}, {0, 3, 2, 1.5f, 2.0f}, {1, 1, 1, 0.5f, 1.0f}};
  // Every round builds a new stage, which clears the video flags. The check on flag 6 therefore
  // sees this round's video and not the one before.
  for (const Case& c : cases) {
    MainGameGameState* s = makeStage(5);
    StoryMode = 0;
    AllStagesRun = 0;
    s->world = new MainGameWorld(s, "w_media_globalsector");
    CurrentAct = c.act;
    CurrentStage = c.stage;
    GameStateRequest r;
    r.stateId = GAMESTATE_VIDEOPLAYBACK;
    r.parameter = 5;
    // There is no file of this name, so the state runs through its steps without playing pictures,
    // and a handful of updates suffices to finish.
    r.words[0] = reinterpret_cast<uintptr_t>("no_such_video");
    r.words[1] = 6;
    // Going through intptr_t first keeps the sign of a negative flag when it is widened to the
    // unsigned word.
    r.words[2] = uintptr_t(intptr_t(c.endStage));
    VideoPlaybackGameState video(&r, "Video Playback");
    // The picture starts fully clear, so the black found after the video was put there by the
    // video's return.
    s->screenFade->alpha = 0.0f;
    // The stage's camera holds still while the video plays.
    CameraManager cameras;
    GameCamera camera(s);
    cameras.current = &camera;
    CameraManager* const savedCameras = TheCameraManager;
    TheCameraManager = &cameras;
    // The first update already freezes the camera. The loop then allows four more to reach step 4,
    // so a state that got stuck fails the check below instead of looping forever.
    video.UpdateManagers();
    EXPECT_EQ(camera.frozen, 1);
    for (int i = 0; i < 4 && video.step != 4; ++i) video.UpdateManagers();
    ASSERT_EQ(video.step, 4) << c.endStage;
    EXPECT_EQ(camera.frozen, 0);
    // The manager gives up the camera, and the global gives up the manager, before both locals are
    // destroyed at the end of the round.
    cameras.current = nullptr;
    TheCameraManager = savedCameras;
    EXPECT_EQ(VideoOverFlags[6], 1);
    EXPECT_EQ(s->stageEnded, c.endStage) << "the end-stage flag ends the stage after the video";
    EXPECT_EQ(video.finished, c.endStage != 0 ? 1 : 0);
    // The stage's picture comes back from black once the game runs on.
    EXPECT_EQ(s->screenFade->alpha, 1.0f);
    // The fade is held black at first, then clears after the delay over the duration. Act 3 stage
    // 2 has longer times, 2.0 and 1.5, than the 1.0 and 0.5 of the first stage.
    EXPECT_EQ(s->screenFade->phase, ScreenFade::PHASE_HELD) << c.act << "." << c.stage;
    EXPECT_FLOAT_EQ(s->screenFade->duration, c.duration) << c.act << "." << c.stage;
    EXPECT_FLOAT_EQ(s->screenFade->delay, c.delay) << c.act << "." << c.stage;
    EXPECT_EQ(TheLoadingSpinner.targetAlpha, 127.0f) << "the spinner turns while the packages come back";
    TheLoadingSpinner.Hide(1);
    delete state;
    state = nullptr;
    TheGameStateStack->current = nullptr;
    TheGameStateStack->pendingFlag = 0;
  }
  StoryMode = -1;
}

TEST_F(StageMedia, AnInLevelVideoLeavesTheControlledHeroAtRestWhilePlayRuns) {
  // The video cut in while the hero ran with a long gun's rest; back in a
  // running stage he breathes at rest, standing. Outside play he is left be.
  PlayerEntity* savedHeroes[2] = {PlayerEntity::heroes[0], PlayerEntity::heroes[1]};
  const int32_t savedControlled = PlayerEntity::controlledHero;
  for (const int32_t playing : {1, 0}) {
    makeStage(5);
    PlayerEntity hero("dresko", CK_DRESKO);
    PlayerEntity::heroes[0] = &hero;
    PlayerEntity::heroes[1] = nullptr;
    PlayerEntity::controlledHero = 0;
    hero.breatheAnim = 151;
    hero.moveState = 3;
    PlayActive = playing;
    GameStateRequest r;
    r.stateId = GAMESTATE_VIDEOPLAYBACK;
    r.parameter = 5;
    r.words[0] = reinterpret_cast<uintptr_t>("no_such_video");
    r.words[1] = 6;
    VideoPlaybackGameState video(&r, "Video Playback");
    for (int i = 0; i < 5 && video.step != 4; ++i) video.UpdateManagers();
    ASSERT_EQ(video.step, 4);
    // During play the animation goes from 151 to 39 and the move state from 3 to 0. Outside play
    // both keep the values set above, which shows that the reset hangs on PlayActive.
    EXPECT_EQ(hero.breatheAnim, playing ? 39 : 151) << playing;
    EXPECT_EQ(hero.moveState, playing ? 0 : 3) << playing;
    // The hero is a local of this round, so the static pointer is cleared before he is destroyed;
    // it also goes before the stage is deleted.
    PlayerEntity::heroes[0] = nullptr;
    PlayActive = 0;
    TheLoadingSpinner.Hide(1);
    delete state;
    state = nullptr;
    TheGameStateStack->current = nullptr;
    TheGameStateStack->pendingFlag = 0;
  }
  PlayerEntity::heroes[0] = savedHeroes[0];
  PlayerEntity::heroes[1] = savedHeroes[1];
  PlayerEntity::controlledHero = savedControlled;
}


TEST_F(StageMedia, TheFogBlendsTowardsTheSectorTheHeroStandsIn) {
  MainGameGameState* s = makeStage();
  assetkit::Level level;
  for (const char* n : {"a", "b"}) {
    assetkit::LevelSector sector;
    sector.name = n;
    level.sectors.push_back(sector);
  }
  const assetkit::Bytes image = assetkit::WriteLevelText(level);
  s->world = new MainGameWorld(s, "w_fog_globalsector");
  ASSERT_EQ(s->world->ParseTETData(image.data(), uint32_t(image.size()), 0), 1);
  s->world->BindSectors();
  MainGameWorld* w = s->world;
  auto* b = static_cast<WorldSectorBaseBase*>(w->FindSector("b"));
  auto* a = static_cast<WorldSectorBaseBase*>(w->FindSector("a"));
  ASSERT_NE(b, nullptr);
  for (int k = 0; k < 3; ++k) {
    // The boxes meet at 50 without overlapping. The hero's box, 90 to 110 on each axis, lies
    // wholly inside "b" (50 to 150), so there is no doubt about his sector.
    a->overlapMin[k] = -50.0f, a->overlapMax[k] = 50.0f;
    b->overlapMin[k] = 50.0f, b->overlapMax[k] = 150.0f;
  }
  // This bit marks a sector as having fog. Sector "b" alone gets it here, with its own colour and
  // a range from 100 to 2000.
  b->m_flags |= 0x4;
  b->m_colour2[0] = 255, b->m_colour2[1] = 0, b->m_colour2[2] = 127;
  b->m_values[0] = 100.0f, b->m_values[1] = 2000.0f;
  w->fogColour[0] = w->fogColour[1] = w->fogColour[2] = 127.0f;
  w->fogNear = 33333.0f;
  w->fogFar = 10000.0f;
  // A negative override means that none has been set yet, so the first running update may fill it
  // in from the targets.
  TheGameSettings->fogNearOverride = TheGameSettings->fogFarOverride = -1.0f;
  // The controlled hero stands in sector "b".
  PlayerEntity hero("hero", CK_DRESKO);
  for (int a = 0; a < 3; ++a) hero.boundsMin[a] = 90.0f, hero.boundsMax[a] = 110.0f;
  PlayerEntity* const savedHeroes[2] = {PlayerEntity::heroes[0], PlayerEntity::heroes[1]};
  const int32_t savedControlled = PlayerEntity::controlledHero;
  PlayerEntity::heroes[0] = &hero, PlayerEntity::heroes[1] = nullptr;
  PlayerEntity::controlledHero = 0;
  // Before play the targets follow the hero, but nothing moves yet.
  s->UpdateFog();
  EXPECT_EQ(w->targetFogColour[0], 255.0f);
  EXPECT_EQ(w->targetFogFar, 2000.0f);
  EXPECT_EQ(w->fogNear, 0.0f) << "the stand-in for no near distance becomes 0";
  EXPECT_EQ(w->fogFar, 10000.0f);
  // The bit was set on "b" alone, yet the world's first sector carries it too after the update.
  EXPECT_NE(w->m_sectors[0]->m_flags & 0x4, 0u) << "fog stays on from now on";
  w->SetState(WORLD_RUNNING);
  s->UpdateFog();
  // Colour covers 1/128 of the remaining distance in an update: red goes from 127 towards 255, a
  // gap of 128, and so gains exactly 1. Green goes from 127 towards 0 and loses 127/128.
  EXPECT_FLOAT_EQ(w->fogColour[0], 127.0f + 128.0f / 128.0f);
  EXPECT_FLOAT_EQ(w->fogColour[1], 127.0f - 127.0f / 128.0f);
  // The range moves faster, by 1/32 of the gap: far goes from 10000 to 9750 on its way to 2000,
  // and near from 0 to 3.125 on its way to 100.
  EXPECT_FLOAT_EQ(w->fogFar, 10000.0f - 8000.0f / 32.0f);
  EXPECT_FLOAT_EQ(w->fogNear, 100.0f / 32.0f);
  EXPECT_EQ(TheGameSettings->fogFarOverride, 2000.0f) << "the developer page's values start at the targets";
  EXPECT_EQ(TheGameSettings->fogColourOverride[0], 255);
  // Held for a boss, the range keeps its targets while the colour follows.
  s->holdBossFog = 1;
  // The sector's far distance and green are both changed under the hold. Far must stay at 2000
  // instead of taking the 500, while green must take the new 200.
  b->m_values[1] = 500.0f;
  b->m_colour2[1] = 200;
  s->UpdateFog();
  EXPECT_EQ(w->targetFogFar, 2000.0f);
  EXPECT_EQ(w->targetFogColour[1], 200.0f);
  PlayerEntity::heroes[0] = savedHeroes[0], PlayerEntity::heroes[1] = savedHeroes[1];
  PlayerEntity::controlledHero = savedControlled;
}

TEST_F(StageMedia, CheatSevenMutesThePictureDuringPlay) {
  MainGameGameState* s = makeStage();
  const int32_t saved = GameStatsRecords[2].words[76 + 7];
  struct Case {
    int32_t cheat, paused, cutscene, death;
    float target;
  } cases[] = {{3, 0, 0, -1, 32.0f}, {2, 0, 0, -1, 128.0f}, {3, 1, 0, -1, 128.0f}, {3, 0, 1, -1, 128.0f},
               {0, 0, 0, -1, 128.0f}};
  for (const Case& c : cases) {
    // Only the value 3 mutes the picture, to 32; a 2 in the same record leaves it at 128, and so
    // do a pause or a cut-scene with the 3 in place.
    GameStatsRecords[2].words[76 + 7] = c.cheat;
    s->paused = c.paused;
    CutsceneActive = c.cutscene;
    DeathReason = c.death;
    // 77 is neither of the two possible targets, so either result proves that the update wrote it.
    TheGameSettings->targetSaturation = 77.0f;
    s->UpdateSaturation();
    EXPECT_EQ(TheGameSettings->targetSaturation, c.target) << c.cheat << c.paused << c.cutscene;
    EXPECT_FLOAT_EQ(TheGameSettings->saturationRate, 0.05f);
  }
  // A pending death leaves the saturation to the death menu.
  DeathReason = 0;
  TheGameSettings->targetSaturation = 77.0f;
  s->UpdateSaturation();
  EXPECT_EQ(TheGameSettings->targetSaturation, 77.0f);
  DeathReason = -1;
  CutsceneActive = 0;
  s->paused = 0;
  // The picture is muted once more so that the return to 128 on deletion is a real change. The
  // rate goes to 1.0 as well, against the slow 0.05 used during play.
  GameStatsRecords[2].words[76 + 7] = 3;
  s->UpdateSaturation();
  ASSERT_EQ(TheGameSettings->targetSaturation, 32.0f);
  // The end of the stage gives the picture its colour back.
  delete state;
  state = nullptr;
  TheGameStateStack->current = nullptr;
  EXPECT_EQ(TheGameSettings->targetSaturation, 128.0f);
  EXPECT_EQ(TheGameSettings->saturationRate, 1.0f);
  GameStatsRecords[2].words[76 + 7] = saved;
}

// The stage holds the screen effect for as long as it lives, so that a muted
// or tinted picture has somewhere to be captured.
// A boss's final sequence freezes the music until its stage's world goes:
// the next stage, a restart and the front end choose their music again.
TEST_F(StageMedia, TheLevelEndMusicLockEndsWithTheWorld) {
  MainGameGameState* s = makeStage();
  s->world = new MainGameWorld(s, "w_media_globalsector");
  music.levelEndLock = 1;
  const int32_t before = music.currentSlot;
  // The request reports 1 even while the lock is on, so the return value does not tell whether a
  // track started; the slot does.
  EXPECT_EQ(music.RequestTrack(3), 1);
  EXPECT_EQ(music.currentSlot, before) << "frozen while the stage's world lives";
  delete state;
  state = nullptr;
  TheGameStateStack->current = nullptr;
  TheGameStateStack->pendingFlag = 0;
  // The test does not touch the lock itself: deleting the state, and its world with it, is what
  // clears it.
  EXPECT_EQ(music.levelEndLock, 0);
  EXPECT_EQ(music.RequestTrack(3), 1);
  EXPECT_NE(music.currentSlot, before) << "the next request starts its track";
}

TEST_F(StageMedia, TheStageHoldsTheScreenEffectWhileItLives) {
  // Makes sure that no effect was there beforehand, so the one found next comes from the stage.
  ASSERT_EQ(TheScreenFX, nullptr);
  makeStage();
  ASSERT_NE(TheScreenFX, nullptr);
  delete state;
  state = nullptr;
  TheGameStateStack->current = nullptr;
  EXPECT_EQ(TheScreenFX, nullptr);
}

}  // namespace

namespace {

// The recorders below append to this in the order they are called, so its contents are the order
// of drawing.
std::vector<std::string> gDrawn;

class RecordedDecals : public CMeshDecalList {
 public:
  void Render() override { gDrawn.push_back("mesh decals"); }
};

class RecordedObjects : public WorldObjects {
 public:
  CTWorldNode* CreateNode(int, const char*, CTEntityClass*) override { return nullptr; }
  void UpdateTimers(float) override {}
  void UpdateCoverPoints() override {}
  void RenderSunGlow() override {}
  void RenderWithWorld() override { gDrawn.push_back("with the world"); }
  void RenderOverDecals() override { gDrawn.push_back("over the decals"); }
  // Where the first tracer's streak stood when the combat systems updated.
  void UpdateSystems(float) override {
    if (TheTracerFireSystem != nullptr) frontAtSystems = TheTracerFireSystem->tracers[0].front.z;
  }
  float frontAtSystems = -1.0f;
};

}  // namespace

TEST_F(StageMedia, TheWorldOwnsTheTracersAndMuzzleFlashesOfItsShots) {
  MainGameGameState* s = makeStage();
  s->world = new MainGameWorld(s, "w_fx_globalsector");
  ASSERT_NE(TheTracerFireSystem, nullptr);
  ASSERT_NE(TheMuzzleFlashManager, nullptr);
  // The old object is deleted by hand because overwriting the pointer would leak it. The recorder
  // takes its place in the field and is left to the world from then on.
  delete s->world->objects;
  auto* objects = new RecordedObjects;
  s->world->objects = objects;
  // A shot during the entities' update is moved on by the world's update,
  // before the fire bombs, projectiles and weapons update in that frame.
  AddShotTracer(ZVector{0, 0, 0, 1}, ZVector{0, 0, 100000, 1});
  TheMuzzleFlashManager->AddCustomFlash(nullptr, nullptr, nullptr, nullptr, 150, 50, 0.9f, 127, 96, 64, 95);
  ASSERT_EQ(TheTracerFireSystem->ActiveCount(), 1);
  s->world->SetState(WORLD_RUNNING);
  // Frame time is a global that the update reads, so the usual 1/60 is put back right after the
  // two updates.
  FrameTime = 0.5f;
  FrameFactor = 1.0f;
  s->world->Update();
  s->world->Update();
  FrameTime = 1.0f / 60.0f;
  EXPECT_GT(TheTracerFireSystem->tracers[0].front.z, 0.0f);
  EXPECT_LT(TheTracerFireSystem->tracers[0].front.z, 100000.0f) << "the streak left the shot line";
  // Equality means the tracer had moved before the combat systems ran and not again afterwards.
  // With the order reversed, the recorded position would lag one update behind the final one.
  EXPECT_FLOAT_EQ(objects->frontAtSystems, TheTracerFireSystem->tracers[0].front.z);
  EXPECT_FLOAT_EQ(TheMuzzleFlashManager->flashes[0].life, 1.0f / 3.0f);
  delete s->world;
  s->world = nullptr;
  EXPECT_EQ(TheTracerFireSystem, nullptr);
  EXPECT_EQ(TheMuzzleFlashManager, nullptr);
}

// The world holds the shadows while it lives; around a video the projected
// casters give their render targets up and take them back.
TEST_F(StageMedia, TheWorldHoldsTheShadowsAndTheirTargetsGoAroundAVideo) {
  MainGameGameState* s = makeStage();
  s->world = new MainGameWorld(s, "w_fx_globalsector");
  ASSERT_NE(TheShadowSystem, nullptr);
  const int32_t savedShadows = TheGameConfig.shadows;
  // Shadows are turned on in the configuration for this test, and the saved setting is put back
  // before the world goes.
  TheGameConfig.shadows = 1;
  GameEntity hero("hero");
  static ResourceActor* model = nullptr;
  model = new ResourceActor(0, "hero", &hero.transform, 0, nullptr);
  auto* casters = new CastersWithModel(model);
  CShadowCaster* caster = CreateCharacterShadow(&hero, true);
  ASSERT_NE(caster, nullptr);
  auto* projected = static_cast<CProjectedShadow*>(caster);
  ASSERT_NE(projected->camera, nullptr);
  GameSystems* const saved = TheGameSystems;
  // Replaces the installed game systems with the stage's, whose release and restore calls are
  // under test. The former ones return before the caster is deleted.
  InstallStageSystems();
  TheGameSystems->ReleaseScreenTargets();
  // The camera owns the render target, so giving the target up means losing the whole camera;
  // restoring builds one that has a target again.
  EXPECT_EQ(projected->camera, nullptr);
  TheGameSystems->RestoreScreenTargets();
  ASSERT_NE(projected->camera, nullptr);
  EXPECT_NE(projected->camera->RenderTarget(), nullptr);
  InstallGameSystems(saved);
  // The caster goes first, then the object that answers for the model, then the model itself, each
  // one before what it depends on.
  DeleteCharacterShadow(caster);
  delete casters;
  delete model;
  model = nullptr;
  TheGameConfig.shadows = savedShadows;
  delete s->world;
  s->world = nullptr;
  EXPECT_EQ(TheShadowSystem, nullptr);
}

// The opaque pass lays the level's objects that go over the world's splats
// (the bullet holes) after the mesh decals, and the others before them.
TEST_F(StageMedia, TheWorldDrawsItsMeshDecalsBeforeWhatLiesOverThem) {
  MainGameGameState* s = makeStage();
  s->world = new MainGameWorld(s, "w_fx_globalsector");
  ASSERT_NE(TheMeshDecalSystem, nullptr);
  delete s->world->objects;
  s->world->objects = new RecordedObjects;
  // The list is a local registered with the world's decal system. The world is deleted further
  // down, while the list still exists, so the system does not outlive what it points to.
  RecordedDecals decals;
  TheMeshDecalSystem->AddList(&decals);
  s->world->SetState(WORLD_RUNNING);
  gDrawn.clear();
  s->world->Render();
  EXPECT_EQ(gDrawn, (std::vector<std::string>{"with the world", "mesh decals", "over the decals"}));
  delete s->world;
  s->world = nullptr;
  // Clearing alone would keep the vector's storage for the rest of the program; swapping with an
  // empty temporary frees it.
  std::vector<std::string>().swap(gDrawn);
}

// A projected caster made while a level world exists takes the heading of the
// level's main light as it stands (a boss's shadow falls away from it, not
// straight down); the casters also see whether a video is playing.
TEST_F(StageMedia, ProjectedCastersStartFromTheLevelsLightAndBlobsKnowAboutVideos) {
  ShadowCasters* const savedCasters = TheShadowCasters();
  // Installs the stage's own casters, which are then asked directly. The earlier ones are saved
  // first and put back at the end.
  InstallShadowHooks();
  ShadowCasters* const stage = TheShadowCasters();
  ASSERT_NE(stage, nullptr);
  ZVector d;
  EXPECT_FALSE(stage->LightDirection(&d)) << "no level world, no light";
  MainGameGameState* s = makeStage();
  s->world = new MainGameWorld(s, "w_fx_globalsector");
  CLightNodes nodes;
  nodes.Init();
  EXPECT_FALSE(stage->LightDirection(&d)) << "the level has not aimed its main light yet";
  const float light[4] = {3.0f, -2.0f, -4.0f, 0.0f};
  std::memcpy(nodes.currentDirection, light, sizeof light);
  const int32_t savedShadows = TheGameConfig.shadows;
  TheGameConfig.shadows = 1;
  GameEntity boss("boss");
  static ResourceActor* model = nullptr;
  model = new ResourceActor(0, "boss", &boss.transform, 0, nullptr);
  // This object answers for the model alone and passes the question about the light on to the
  // stage's casters, so the shadow below is aimed by the direction just written into the nodes.
  auto* casters = new CastersWithModel(model);
  CShadowCaster* caster = CreateCharacterShadow(&boss, true);
  ASSERT_NE(caster, nullptr);
  // The light's own height of -2 is dropped and just its heading is kept: (3, -4) has length 5,
  // giving 0.6 and -0.8. At sixty degrees the level part is 0.5 and the height 0.866, so the
  // direction is (0.3, 0.866, -0.4).
  EXPECT_NEAR(caster->direction.y, 0.8660254f, 1e-5f) << "sixty degrees high";
  EXPECT_NEAR(caster->direction.x, 0.5f * 3.0f / 5.0f, 1e-5f) << "the light's heading";
  EXPECT_NEAR(caster->direction.z, 0.5f * -4.0f / 5.0f, 1e-5f);
  DeleteCharacterShadow(caster);
  delete casters;
  delete model;
  model = nullptr;

  const int32_t savedVideo = VideoPlaybackFlag;
  VideoPlaybackFlag = 1;
  EXPECT_TRUE(stage->VideoPlaying());
  VideoPlaybackFlag = 0;
  EXPECT_FALSE(stage->VideoPlaying());
  VideoPlaybackFlag = savedVideo;

  TheGameConfig.shadows = savedShadows;
  // The light nodes are shut down while the level world still exists, and the casters are restored
  // last.
  nodes.Shutdown();
  delete s->world;
  s->world = nullptr;
  SetShadowCasters(savedCasters);
}

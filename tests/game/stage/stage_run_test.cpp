// The demo stage played in this process as the game plays it: the main game
// state's loading delay, the level read through the world's factory, the
// sector package requested and activated, the picture of the placed camera,
// play started by the player's key, the trigger's conditions, a quit back to
// the state below, and the same heap after a second run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include <vector>

#include "engine/gui/zgui.h"
#include "engine/actor/zactor.h"
#include "engine/display/displaystate.h"
#include "engine/display/rendertarget.h"
#include "engine/display/view.h"
#include "engine/display/zdisplay.h"
#include "engine/input/zinput.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zresource.h"
#include "engine/sound/zsound.h"
#include "game/ai/actionpointmode.h"
#include "game/devtools/debug.h"
#include "runtime/ctcondition.h"
#include "game/audio/musicmanager.h"
#include "game/audio/soundfxmanager.h"
#include "game/audio/speechmanager.h"
#include "game/audio/speechstream.h"
#include "game/characters/characterentity.h"
#include "game/hud/hudmanager.h"
#include "game/stage/stagehud.h"
#include "game/config/keybinding_input.h"
#include "game/characters/player.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/nodeentities.h"
#include "game/entities/props.h"
#include "game/entities/simentity.h"
#include "game/entities/vehicle.h"
#include "game/frontend/frontend.h"
#include "game/frontend/pausemenu.h"
#include "game/frontend/saveload.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/control.h"
#include "game/shell/gameconfig.h"
#include "game/shell/gamemain.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/loadingspinner.h"
#include "game/shell/package.h"
#include "game/shell/resources.h"
#include "game/shell/resourcestringtable.h"
#include "game/shell/gamestats.h"
#include "game/stage/levelactions.h"
#include "game/stage/levelactions_ai.h"
#include "game/stage/maingamestate.h"
#include "game/tovenar/tovenar.h"
#include "game/world/camera.h"
#include "game/world/maingameworld.h"
#include "game/world/worldsector.h"
#include "platform/audio/audio.h"
#include "platform/input/input.h"
#include "platform/os/os.h"
#include "shell_fixture.h"
#include "tests/support/backbuffer.h"
#include "tools/demodata/demodata.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demostage.h"
#include "tools/demodata/demo_vehicles.h"

namespace {

constexpr uint8_t kScanReturn = 0x1C;
constexpr uint8_t kScanDown = 0xD0;

class StageRun : public shelltest::GameObjectsTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GameObjectsTest::SetUp());
    ASSERT_EQ(zaInitActorModule(), 1);
    ASSERT_EQ(TovenarRuntimeInitialise(), 1);
    InstallStageHandlers();
    ASSERT_NO_FATAL_FAILURE(startGame());
    ASSERT_NO_FATAL_FAILURE(changeData());
    // A fixed 20 ms frame, as the scripted runs of the program have.
    TheFrameTimer->readClock = [](void*) -> int64_t {
      static int64_t clock = 0;
      return clock += zkMsToTicks(20.0f);
    };
    TheCameraManager = new CameraManager;
    ThePackageManager->OpenStandardPackages();
    // What the boot screen and the front end leave for the stage: the game's
    // font and the string table of the language.
    GameFont = new ResourceFont(zkStringCRC("general\\boot"), "impact.ttf");
    TheGameResourceManager->Add(GameFont);
    FrontEndGameState::LoadStringTable(0);
    settle();
  }
  // A test's change to the written demo data before the game opens it.
  virtual void changeData() {}
  void stopModules() override {
    CTRuntimeShutdown();
    zaShutdownActorModule();
  }
  void requestStage() {
    GameStateRequest r;
    r.stateId = GAMESTATE_MAINGAME;
    r.parameter = 1;  // the first stage of the story
    TheGameStateStack->RequestState(&r);
    TheGameStateStack->Update();
  }
  // One frame of the game loop; the picture is drawn only when a check asks
  // for it (drawFrame), as drawing every frame in software would make the runs slow.
  static void frame() {
    SkipRenderFrames = 1;
    GameFrame();
    SkipRenderFrames = 0;
  }
  bool framesUntil(const std::string& text, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (logged(text)) return true;
      if (TheGameStateStack->current == nullptr) return false;
      frame();
      zkSleep(1);
    }
    return logged(text);
  }
  void frames(int n) {
    for (int i = 0; i < n && TheGameStateStack->current != nullptr; ++i) frame();
  }
  // Requests the demo stage, starts play at its prompt and lets it run for
  // `settle` frames; the stage (null when it did not start).
  MainGameGameState* startPlay(int settle) {
    ClearLog();
    requestStage();
    MainGameGameState* s = stage();
    if (s == nullptr || !framesUntil("press fire to start", 60000)) return nullptr;
    piScriptKey(kScanReturn, true);
    const bool started = framesUntil("play starts", 50);
    piScriptKey(kScanReturn, false);
    if (!started) return nullptr;
    frames(settle);
    return s;
  }
  static bool sectorActive(MainGameWorld* w, const char* name) {
    auto* sector = w != nullptr ? static_cast<WorldSectorBaseBase*>(w->FindSector(name)) : nullptr;
    return sector != nullptr && sector->active != 0;
  }
  // Frames until the package manager has nothing in flight.
  void settle() {
    for (int i = 0; i < 60000 && !(ThePackageManager->IsSettled() && !ThePackageManager->IsBusy()); ++i) {
      if (TheGameStateStack->current != nullptr) frame(); else ThePackageManager->Fixup();
      zkSleep(1);
    }
  }
  static MainGameGameState* stage() {
    GameState* s = TheGameStateStack->current;
    return s != nullptr && s->stateId == GAMESTATE_MAINGAME ? static_cast<MainGameGameState*>(s) : nullptr;
  }
  // Pixel of the back buffer at a world point's projection, as 0xRRGGBB.
  static uint32_t pixelAt(float x, float y, float z) {
    ZVector in{x, y, z, 1.0f}, out;
    zdProjectPoints(&out, &in, 1);
    return pixel(int32_t(320.0f + out.x), int32_t(240.0f - out.y));
  }
  static uint32_t pixel(int32_t x, int32_t y) { return testsupport::BackBufferRGB(x, y); }
  static int red(uint32_t c) { return int(c >> 16 & 0xFF); }
  static int green(uint32_t c) { return int(c >> 8 & 0xFF); }
  static int blue(uint32_t c) { return int(c & 0xFF); }
  // Draws the current state once more into the back buffer.
  // The pictures are checked as the camera the level places sees the stage
  // (play itself follows the hero).
  static void drawFrame() {
    zdPresentFrame(0, 0, 0, 128, 0);
    ASSERT_TRUE(zdBeginScene());
    GameCamera* playing = TheCameraManager->current;
    if (GameCamera* placed = placedCamera()) TheCameraManager->current = placed;
    TheCameraManager->Apply();
    TheGameStateStack->current->Render();
    TheCameraManager->current = playing;
    zdEndScene();
  }
  // The picture as the player sees it (the follow camera).
  static void drawFrameAsPlayed() {
    zdPresentFrame(0, 0, 0, 128, 0);
    ASSERT_TRUE(zdBeginScene());
    TheCameraManager->Apply();
    TheGameStateStack->current->Render();
    zdEndScene();
  }
  // The wooden crates' brown (engine colour 0x704818 drawn lit).
  static bool woodCrate(uint32_t c) { return red(c) > green(c) + 30 && green(c) > blue(c) + 20 && red(c) > 90; }
  // Wood-brown pixels in a 30x30 square around a world point's projection.
  static int woodAround(float x, float y, float z) {
    ZVector in{x, y, z, 1.0f}, out;
    zdProjectPoints(&out, &in, 1);
    const int32_t cx = int32_t(320.0f + out.x), cy = int32_t(240.0f - out.y);
    return count(std::max(cx - 15, 0), std::max(cy - 15, 0), std::min(cx + 15, 640), std::min(cy + 15, 480),
                 [](uint32_t c) { return woodCrate(c); });
  }
  static GameCamera* placedCamera() {
    MainGameWorld* w = CurrentWorld;
    for (int32_t i = 0; w != nullptr && i < w->m_sectorCount; ++i)
      if (WorldSectorBaseBase* s = w->Sector(i))
        for (GameCamera* c : s->cameras)
          if (dynamic_cast<FixedViewCamera*>(c) != nullptr) return c;
    return nullptr;
  }
  // One whole run: load, play, trigger, quit. Fills what it saw.
  struct Seen {
    bool loaded = false, started = false, text = false, deathMenu = false, quit = false;
    int32_t counterAfterText = -1, counterAfterEntry = -1;
  };
  // The restart of the death menu: the same world is asked for again and
  // loads as a fresh state.
  // The stage asked for and loaded, and play started with the player's key.
  void startPlay(MainGameGameState** out) {
    ClearLog();
    requestStage();
    MainGameGameState* s = stage();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(framesUntil("press fire to start", 60000)) << log();
    piScriptKey(kScanReturn, true);
    ASSERT_TRUE(framesUntil("play starts", 50));
    piScriptKey(kScanReturn, false);
    *out = s;
  }
  void restartAfterDeath() {
    MainGameGameState* s = nullptr;
    ASSERT_NO_FATAL_FAILURE(startPlay(&s));
    frames(110);
    // What the failed attempt counted and what its level allowed stay with it.
    GameStatsRecords[0].words[5] = 7;
    SniperModeAllowed = 1;
    s->FailMission();
    ASSERT_TRUE(framesUntil("MainGameGameState::ShowDeathMenu: reason 4", 200)) << log();
    frames(110);
    press(kScanReturn);
    ASSERT_TRUE(framesUntil("MainGameGameState::OnDeathMenu: restart", 10));
    frames(80);
    MainGameGameState* again = stage();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->worldIndex, 1);
    EXPECT_EQ(again->deathMenuBlocked, -1) << "a fresh state";
    EXPECT_EQ(GameStatsRecords[0].words[5], 0) << "the stage's statistics start afresh";
    EXPECT_EQ(SniperModeAllowed, 0) << "the scope's leave went with the old state";
    EXPECT_EQ(DeathReason, -1);
    ASSERT_TRUE(framesUntil("loaded; press fire to start", 5000)) << log();
    // Leave it as the death menu's quit does.
    again->deathAction = 2;
    again->deathActionDelay = 0.0f;
    frames(3);
    EXPECT_EQ(TheGameStateStack->current, nullptr);
  }
  Seen playOnce(bool checkPicture) {
    Seen seen;
    ClearLog();
    requestStage();
    MainGameGameState* s = stage();
    EXPECT_NE(s, nullptr);
    if (s == nullptr) return seen;
    EXPECT_EQ(s->world, nullptr) << "the world waits for the loading delay";
    seen.loaded = framesUntil("press fire to start", 60000);
    if (!seen.loaded) return seen;
    // The last package's arrival activates its sector.
    for (int i = 0; i < 60000 && !sectorActive(s->world, "main"); ++i) {
      GameFrame();
      zkSleep(1);
    }
    MainGameWorld* world = s->world;
    EXPECT_NE(world, nullptr);
    WorldSectorBaseBase* main = world != nullptr ? static_cast<WorldSectorBaseBase*>(world->FindSector("main")) : nullptr;
    EXPECT_NE(main, nullptr);
    if (main != nullptr) {
      EXPECT_EQ(main->active, 1) << "the sector package arrived and the sector became active";
    }
    if (checkPicture) checkLoadingScreen();
    piScriptKey(kScanReturn, true);
    seen.started = framesUntil("play starts", 50);
    piScriptKey(kScanReturn, false);
    seen.text = framesUntil("DisplayOnScreenText: line 0", 200);
    // The loading screen goes and the picture fades in from black over 2 s.
    if (checkPicture) {
      frames(120);
      checkScene();
      checkTextLines(s);
    }
    auto* counter = world != nullptr ? dynamic_cast<CounterEntity*>(world->FindNode("demo_counter")) : nullptr;
    EXPECT_NE(counter, nullptr);
    if (counter != nullptr) seen.counterAfterText = counter->value;
    // The red crate is moved into the trigger box: its entry is seen once.
    auto* crate = world != nullptr ? dynamic_cast<CollisionEntity*>(world->FindNode("crate_red")) : nullptr;
    EXPECT_NE(crate, nullptr);
    if (auto* d = dynamic_cast<DestructableEntity*>(crate)) {
      EXPECT_FLOAT_EQ(d->radius, 60.0f) << "half the larger of its width and depth";
      EXPECT_FLOAT_EQ(d->height, 120.0f);
    }
    if (crate != nullptr && counter != nullptr) {
      crate->SetPosition(ZVector{250.0f, 0.0f, 150.0f, 1.0f});
      frames(3);
      seen.counterAfterEntry = counter->value;
    }
    // The mission fails: once the picture has faded in, the death menu opens
    // over the loading screen's backdrop; its quit ends the state without a
    // request, 1.5 s after the choice.
    s->FailMission();
    seen.deathMenu = framesUntil("MainGameGameState::ShowDeathMenu: reason 4", 200);
    EXPECT_EQ(world != nullptr ? world->state : -1, WORLD_DEATHMENU);
    frames(110);  // the menu fades in and takes input after 2 s
    if (checkPicture) checkDeathMenu();
    press(kScanDown);
    press(kScanReturn);
    seen.quit = framesUntil("MainGameGameState::OnDeathMenu: quit", 10);
    frames(80);
    seen.quit = seen.quit && TheGameStateStack->current == nullptr;
    return seen;
  }
  // Pixels of a rectangle of the back buffer (0xRRGGBB) that pass a test.
  template <typename Test>
  static int count(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Test&& test) {
    int n = 0;
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x)
        if (test(pixel(x, y))) ++n;
    return n;
  }
  // With STAGE_SHOTS set to a folder, the checked pictures are kept there (PPM) to look at.
  static void saveShot(const char* name) {
    const char* folder = std::getenv("STAGE_SHOTS");
    if (folder == nullptr) return;
    std::FILE* f = std::fopen((std::string(folder) + "/" + name + ".ppm").c_str(), "wb");
    if (f == nullptr) return;
    std::fprintf(f, "P6 640 480 255\n");
    for (int32_t y = 0; y < 480; ++y)
      for (int32_t x = 0; x < 640; ++x) {
        const uint32_t c = pixel(x, y);
        const unsigned char rgb[3] = {static_cast<unsigned char>(red(c)), static_cast<unsigned char>(green(c)),
                                      static_cast<unsigned char>(blue(c))};
        std::fwrite(rgb, 1, 3, f);
      }
    std::fclose(f);
  }
  static bool orange(uint32_t c) { return red(c) > 180 && green(c) > 40 && green(c) < 150 && blue(c) < 60; }
  static bool light(uint32_t c) { return red(c) > 180 && green(c) > 180 && blue(c) > 180; }
  // The loading screen while the world waits for the player: the "Loading"
  // title in orange, the mission lines in light grey on the black band, the
  // logo's placeholder texture; the stage itself is hidden.
  void checkLoadingScreen() {
    drawFrame();
    saveShot("loading");
    EXPECT_GT(count(170, 250, 330, 275, orange), 20) << "the loading title";
    EXPECT_GT(count(140, 295, 420, 380, light), 40) << "the mission lines";
    EXPECT_GT(count(50, 190, 290, 240, [](uint32_t c) { return c != 0; }), 2000) << "the logo";
    EXPECT_EQ(count(300, 330, 340, 340, [](uint32_t c) { return red(c) > 100 && green(c) < 40; }), 0)
        << "the red crate is hidden";
  }
  // The text lines of "HelpText" (not its root), newest first.
  static std::vector<COverlay*> textLines(MainGameGameState* s) {
    std::vector<COverlay*> lines;
    if (s->helpTextSet == nullptr) return lines;
    for (COverlay* o = s->helpTextSet->ring.next; o != &s->helpTextSet->ring; o = o->next)
      if (o != s->helpTextSet->root) lines.push_back(o);
    return lines;
  }
  // Each new line pushes the older ones up by 30 and dims them by 0.2; every
  // line fades out over 1 s after 5 s and is then let go of.
  void checkTextLines(MainGameGameState* s) {
    std::vector<COverlay*> lines = textLines(s);
    ASSERT_EQ(lines.size(), 1u);
    COverlay* first = lines[0];
    EXPECT_FLOAT_EQ(first->props[OVP_POSITION][1], -100.0f);
    EXPECT_FLOAT_EQ(first->props[OVP_COLOUR][3], 1.0f);
    ShowOnScreenText(demodata::DemoStageLayout::kTriggerTextIndex);
    ShowOnScreenText(demodata::DemoStageLayout::kTriggerTextIndex);
    lines = textLines(s);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], first);
    EXPECT_FLOAT_EQ(first->props[OVP_POSITION][1], -40.0f);
    EXPECT_NEAR(first->props[OVP_COLOUR][3], 0.6f, 1e-5f);
    EXPECT_FLOAT_EQ(lines[1]->props[OVP_POSITION][1], -70.0f);
    EXPECT_FLOAT_EQ(lines[0]->props[OVP_POSITION][1], -100.0f);
    frames(int(6.2f / 0.02f));
    EXPECT_TRUE(textLines(s).empty()) << "faded lines are let go of";
  }
  // A key pressed for one frame, then released for a few.
  void press(uint8_t key) {
    piScriptKey(key, true);
    frame();
    piScriptKey(key, false);
    frames(5);
  }
  // The death menu: the failure's text and the two choices, light on black.
  void checkDeathMenu() {
    drawFrame();
    saveShot("death");
    EXPECT_GT(count(220, 235, 420, 265, light), 40) << "the death text";
    EXPECT_GT(count(220, 280, 420, 300, light), 20) << "restart";
    EXPECT_GT(count(220, 310, 420, 330, [](uint32_t c) { return red(c) > 120; }), 20) << "quit";
    EXPECT_EQ(count(60, 280, 600, 400, [](uint32_t c) { return red(c) > 100 && green(c) < 40; }), 0)
        << "the stage is hidden";
  }
  void checkScene() {
    drawFrame();
    saveShot("play");
    // The trigger's line of text, white, 100 units below the centre.
    EXPECT_GT(count(220, 325, 420, 355, light), 30) << "the on-screen text";
    const uint32_t redCrate = redCrate_ = pixelAt(-250.0f, 60.0f, 140.0f);
    EXPECT_GT(red(redCrate), 100) << std::hex << redCrate;
    EXPECT_LT(green(redCrate), 40) << std::hex << redCrate;
    const uint32_t greenCrate = pixelAt(250.0f, 60.0f, 140.0f);
    EXPECT_GT(green(greenCrate), 100) << std::hex << greenCrate;
    EXPECT_LT(red(greenCrate), 40) << std::hex << greenCrate;
    const uint32_t wall = pixelAt(0.0f, 300.0f, 800.0f);
    EXPECT_GT(blue(wall), 100) << std::hex << wall;
    EXPECT_LT(red(wall), 100) << std::hex << wall;
    const uint32_t floor = pixelAt(0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(red(floor), green(floor), 8) << std::hex << floor;
    EXPECT_GT(red(floor), 60) << std::hex << floor;
    // Above the wall: the sky.
    const uint32_t sky = pixel(320, 5);
    EXPECT_GT(blue(sky), red(sky)) << std::hex << sky;
    EXPECT_GT(blue(sky), 80) << std::hex << sky;
    // The translucent pane in front of the wall: drawn in the third pass, the
    // wall shows through it tinted.
    const float* pane = demodata::DemoStageLayout::kPaneAt;
    const uint32_t throughPane = pixelAt(pane[0], 150.0f, pane[2] - 10.0f);
    const uint32_t besidePane = pixelAt(pane[0] - 200.0f, 150.0f, pane[2] - 10.0f);
    EXPECT_GT(green(throughPane), green(besidePane) + 20) << std::hex << throughPane << " " << besidePane;
    EXPECT_GT(blue(throughPane), 60) << std::hex << throughPane;
    checkLitCrate();
    checkDebugFog();
  }
  // The developer page's fog items hand the settings' fog values to the world.
  void checkDebugFog() {
    auto* state = static_cast<MainGameGameState*>(CurrentMainGameState);
    ASSERT_NE(state, nullptr);
    MainGameWorld* w = state->world;
    ASSERT_NE(w, nullptr);
    const float nearBefore = w->targetFogNear, farBefore = w->targetFogFar;
    float colourBefore[3];
    std::memcpy(colourBefore, w->targetFogColour, sizeof colourBefore);
    GameSettings& s = *TheGameSettings;
    s.fogNear = 1234.0f, s.fogFar = 5678.0f;
    s.fogColour[0] = 10, s.fogColour[1] = 20, s.fogColour[2] = 30;
    state->fogWriteBack = 0;
    state->ApplyDebugFog(25);
    EXPECT_FLOAT_EQ(w->targetFogNear, 1234.0f);
    EXPECT_FLOAT_EQ(w->targetFogFar, 5678.0f);
    EXPECT_FLOAT_EQ(w->targetFogColour[1], colourBefore[1]) << "the range item leaves the colour";
    EXPECT_EQ(state->fogWriteBack, 1);
    state->ApplyDebugFog(24);
    EXPECT_FLOAT_EQ(w->targetFogColour[0], 10.0f);
    EXPECT_FLOAT_EQ(w->targetFogColour[2], 30.0f);
    w->targetFogNear = nearBefore, w->targetFogFar = farBefore;
    std::memcpy(w->targetFogColour, colourBefore, sizeof colourBefore);
    state->fogWriteBack = 0;
  }
  // The light-map lit crate faces the stage's directional light (warm white,
  // from above and behind the camera): lit, its front is brighter than its
  // own grey and warmer; with the level's lights switched off it shows the
  // grey alone (full ambient, as no light matrix tints it).
  void checkLitCrate() {
    const float* at = demodata::DemoStageLayout::kLitCrateAt;
    const uint32_t lit = pixelAt(at[0] - 40.0f, at[1] + 100.0f, at[2] - 60.0f);
    EXPECT_GT(red(lit), 0x60) << std::hex << lit;
    EXPECT_GT(red(lit), blue(lit) + 6) << std::hex << lit;
    MainGameWorld* world = CurrentWorld;
    ASSERT_NE(world, nullptr);
    std::vector<ZLight*> on;
    for (ZLight* l = zaFirstLight(1); l != nullptr; l = zaNextLight(l)) on.push_back(l);
    ASSERT_FALSE(on.empty()) << "the level's lights are on";
    for (ZLight* l : on) zaEnableLight(l, 0);
    drawFrame();
    const uint32_t unlit = pixelAt(at[0] - 40.0f, at[1] + 100.0f, at[2] - 60.0f);
    EXPECT_NEAR(red(unlit), 0x40, 2) << std::hex << unlit;
    EXPECT_NEAR(blue(unlit), 0x40, 2) << std::hex << unlit;
    // The props that are not lit do not change.
    EXPECT_EQ(pixelAt(-250.0f, 60.0f, 140.0f) & 0xFFFFFF, redCrate_);
    for (ZLight* l : on) zaEnableLight(l, 1);
    drawFrame();
    EXPECT_EQ(pixelAt(at[0] - 40.0f, at[1] + 100.0f, at[2] - 60.0f), lit);
  }
  uint32_t redCrate_ = 0;
  static void ClearLog() { log().clear(); }
  bool oldManual_ = false;
};

TEST_F(StageRun, TheDemoStageLoadsShowsPlaysTriggersAndQuitsWithoutLeaking) {
  const Seen first = playOnce(true);
  ASSERT_TRUE(first.loaded) << log();
  EXPECT_TRUE(logged("getting package handle: tovenarw_w1s1_main"));
  EXPECT_TRUE(first.started) << log();
  EXPECT_TRUE(first.text) << log();
  EXPECT_TRUE(first.deathMenu) << log();
  EXPECT_EQ(first.counterAfterText, 1) << "the crate standing in the box counts once play runs";
  EXPECT_EQ(first.counterAfterEntry, 11) << "the crate's entry into the box is seen once";
  EXPECT_TRUE(first.quit);
  EXPECT_EQ(CurrentWorld, nullptr);
  EXPECT_EQ(CurrentMainGameState, nullptr);
  restartAfterDeath();
  // Later runs end with the heap as the one before left it.
  settle();
  // A leak grows with every run; the device's worker threads may hold a block
  // or two more or less depending on how they were scheduled, so a few
  // hundred bytes either way are not one.
  constexpr unsigned kSchedulingSlack = 512;
  unsigned used[4] = {zkHeapGetUsed(), 0, 0, 0};
  for (int run = 1; run < 4; ++run) {
    const Seen again = playOnce(false);
    EXPECT_TRUE(again.quit);
    settle();
    used[run] = zkHeapGetUsed();
  }
  EXPECT_LE(used[3], used[1] + kSchedulingSlack) << "a stage leaves nothing behind";
  EXPECT_LE(used[2], used[1] + kSchedulingSlack) << "a stage leaves nothing behind";
}

}  // namespace

namespace {

// The end of a stage: what is asked for next and what the progress records keep.
// The hero in play, steered here only by his aim: the long gun's burst at
// the wooden crate in front of his ledge takes its health down, turns it
// into its damaged model at half and breaks it; the crate is then gone from
// the follow camera's picture. The stage ends without leaving a heap behind.
TEST_F(StageRun, TheHerosShotsBreakTheCrateInFrontOfHisLedge) {
  MainGameGameState* s = startPlay(120);
  ASSERT_NE(s, nullptr) << log();
  PlayerEntity* hero = ControlledHero();
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(static_cast<GameEntity*>(hero), s->world->heroes[0]) << "the factory filled the world's hero slot";
  EXPECT_EQ(TheCameraManager->current, s->world->followCamera) << "play follows the hero";
  auto* crate =
      dynamic_cast<DestructableEntity*>(s->world->FindNode(demodata::DemoStageLayout::kWoodCrates[0]));
  ASSERT_NE(crate, nullptr);
  const float* crateAt = demodata::DemoStageLayout::kWoodCrateAt[0];
  // Turn him to the crate: along +z, a little down from the camera's eye.
  hero->aimAngles[1] = 3.14159265f;
  hero->aimAngles[0] = 0.0f;
  frames(10);
  // The camera's eye moves with the pitch: a few rounds settle the aim on
  // the crate's middle.
  for (int round = 0; round < 4; ++round) {
    const ZVector eye = hero->cameraEyePoint;
    const float dz = crateAt[2] - eye.z, dy = crateAt[1] + 50.0f - eye.y;
    hero->aimAngles[0] = -std::atan2(dy, dz);
    frames(10);
  }
  drawFrameAsPlayed();
  saveShot("crate_before");
  const int crateBefore = woodAround(crateAt[0], crateAt[1] + 50.0f, crateAt[2]);
  EXPECT_GT(crateBefore, 400) << "the crate in the middle of the view";
  const float health = crate->health;
  EXPECT_FLOAT_EQ(health, float(demodata::DemoStageLayout::kWoodCrateHealth));
  // Fire until it breaks (the long gun's clip and reserve hold enough).
  for (int i = 0; i < 400 && !crate->destroyed; ++i) {
    // A press every fifth frame: each press fires the gun's burst.
    piScriptMouseButton(0, i % 10 < 5);
    frame();
  }
  piScriptMouseButton(0, false);
  EXPECT_TRUE(crate->destroyed) << log();
  EXPECT_TRUE(logged(std::string("Hero: ") + demodata::DemoStageLayout::kWoodCrates[0] + " damaged")) << log();
  frames(5);
  EXPECT_TRUE(logged(std::string("Hero: ") + demodata::DemoStageLayout::kWoodCrates[0] + " breaks")) << log();
  drawFrameAsPlayed();
  saveShot("crate_after");
  EXPECT_LT(woodAround(crateAt[0], crateAt[1] + 50.0f, crateAt[2]), crateBefore / 4) << "the crate is gone";
  // Out the way the death menu's quit leaves.
  s->deathAction = 2;
  s->deathActionDelay = 0.0f;
  frames(3);
  EXPECT_EQ(TheGameStateStack->current, nullptr);
}

// The arena's wave starts when the hero stands in the action area; killing
// its two enemies brings the wave's count to nothing, and the level's
// condition on the wave's group ends the stage.
TEST_F(StageRun, TheHeroInTheActionAreaStartsTheWaveAndItsEndEndsTheStage) {
  using demodata::DemoFightLayout;
  MainGameGameState* s = nullptr;
  ASSERT_NO_FATAL_FAILURE(startPlay(&s));
  frames(60);
  PlayerEntity* hero = ControlledHero();
  ASSERT_NE(hero, nullptr);
  CharacterEntity* enemies[2] = {};
  for (int i = 0; i < 2; ++i) {
    enemies[i] = CharacterOfNode(s->world->FindNode(DemoFightLayout::kEnemies[i]));
    ASSERT_NE(enemies[i], nullptr) << DemoFightLayout::kEnemies[i];
    ASSERT_NE(enemies[i]->ai, nullptr) << "the AI drives the wave's enemies";
    EXPECT_FALSE(enemies[i]->Node()->IsVisible()) << "hidden until the wave starts";
  }
  EXPECT_FALSE(logged("ActionPoint wave 0")) << "no wave before the hero comes";
  // Into the area (on its floor, inside the box).
  const float* area = DemoFightLayout::kAreaAt;
  hero->SetPosition(ZVector{area[0], 0.0f, area[2], 1.0f});
  ASSERT_TRUE(framesUntil("ActionPoint wave 0 has 2 enemies. Total 2", 100)) << log();
  frames(5);
  for (CharacterEntity* e : enemies) EXPECT_TRUE(e->Node()->IsVisible() && e->Node()->IsEnabled());
  EXPECT_FALSE(logged("MainGameGameState::EndStage")) << "the wave is still on";
  // Both fall to shots of the hero's.
  for (CharacterEntity* e : enemies) e->TakeDamage(1000.0f, 0, hero);
  ASSERT_TRUE(framesUntil("Enemies left in Action Wave = 0", 100)) << log();
  EXPECT_TRUE(framesUntil("MainGameGameState::EndStage: world 1 ends", 100)) << log();
}

// The developer page's kills: one enemy of the wave, then the rest, and the
// wave's end ends the stage as if the hero had shot them.
TEST_F(StageRun, TheDeveloperPageKillsOneEnemyThenTheWholeWave) {
  using demodata::DemoFightLayout;
  MainGameGameState* s = nullptr;
  ASSERT_NO_FATAL_FAILURE(startPlay(&s));
  frames(60);
  PlayerEntity* hero = ControlledHero();
  ASSERT_NE(hero, nullptr);
  ZGuiItem item{};
  // Outside a wave there is nobody of a wave to kill.
  item.data = 13;
  MainGameGameState::OnDebugMenu(&item, s);
  frames(5);
  EXPECT_FALSE(logged("Enemies left in Action Wave"));
  const float* area = DemoFightLayout::kAreaAt;
  hero->SetPosition(ZVector{area[0], 0.0f, area[2], 1.0f});
  ASSERT_TRUE(framesUntil("ActionPoint wave 0 has 2 enemies. Total 2", 100)) << log();
  frames(5);
  MainGameGameState::OnDebugMenu(&item, s);
  ASSERT_TRUE(framesUntil("Enemies left in Action Wave = 1", 100)) << log();
  EXPECT_FALSE(logged("Enemies left in Action Wave = 0"));
  item.data = 14;
  MainGameGameState::OnDebugMenu(&item, s);
  ASSERT_TRUE(framesUntil("Enemies left in Action Wave = 0", 100)) << log();
  EXPECT_TRUE(framesUntil("MainGameGameState::EndStage: world 1 ends", 100)) << log();
}

// The developer page's "Invincible Mode!" is the heroes' protection switch:
// on, neither hero takes damage and shots pass them; off, both again.
TEST_F(StageRun, TheDeveloperPagesInvincibilityProtectsBothHeroes) {
  MainGameGameState* s = nullptr;
  ASSERT_NO_FATAL_FAILURE(startPlay(&s));
  frames(30);
  PlayerEntity* hero = ControlledHero();
  ASSERT_NE(hero, nullptr);
  ZGuiItem item{};
  item.data = 18;
  for (const int32_t on : {1, 0}) {
    SCOPED_TRACE(on);
    PlayerEntity::heroesInvincible = on;  // as the item's toggle leaves it
    MainGameGameState::OnDebugMenu(&item, s);
    for (PlayerEntity* h : PlayerEntity::heroes)
      if (h != nullptr) {
        EXPECT_EQ(h->RayCollidable(), on == 0);
      }
    const int32_t before = hero->Health();
    hero->TakeDamage(1.0f, 0, nullptr);
    EXPECT_EQ(hero->Health() < before, on == 0);
  }
}

// The developer page's "Hide Overlays!": on, the HUD and its overlays fade out
// and stay out through a cut-scene's end, and the cover markers are not drawn;
// off, all of them come back.
TEST_F(StageRun, TheDeveloperPagesHideOverlaysKeepsTheHudAndCoverMarkersOff) {
  MainGameGameState* s = nullptr;
  ASSERT_NO_FATAL_FAILURE(startPlay(&s));
  frames(30);
  ASSERT_NE(TheHUD, nullptr);
  ASSERT_NE(TheHUD->hudSet, nullptr);
  ZGuiItem item{};
  item.data = 26;
  HideOverlaysSwitch = 1;  // as the item's toggle leaves it
  MainGameGameState::OnDebugMenu(&item, s);
  EXPECT_EQ(TheHUD->hudSet->alphaTarget, 0.0f);
  EXPECT_TRUE(ActionMarkersHidden()) << "no cover markers";
  CutsceneActive = 1;
  frame();
  CutsceneActive = 0;
  frame();
  EXPECT_EQ(TheHUD->hudSet->alphaTarget, 0.0f) << "a cut-scene's end leaves the HUD off";
  ShowStageHud(0.5f);
  EXPECT_EQ(TheHUD->hudSet->alphaTarget, 0.0f) << "nothing else brings it back";
  HideOverlaysSwitch = 0;
  MainGameGameState::OnDebugMenu(&item, s);
  EXPECT_EQ(TheHUD->hudSet->alphaTarget, 1.0f);
  EXPECT_FALSE(ActionMarkersHidden());
}

// The developer's condition overlay colours a condition of an active sector by
// its truth (green or red) even when the level does not tick it globally.
TEST_F(StageRun, TheConditionOverlayColoursTheConditionsOfAnActiveSector) {
  MainGameGameState* s = nullptr;
  ASSERT_NO_FATAL_FAILURE(startPlay(&s));
  frames(30);
  CDebug debug;  // the developer object that draws the overlay
  // The demo's conditions are all ticked by the level; for the picture none
  // is (nothing runs the level in between), so only their sectors' activity
  // can colour them.
  std::vector<std::pair<CTWorldNodeCondition*, int32_t>> ticks;
  for (int32_t i = 0; i < s->world->m_sectorCount; ++i) {
    WorldSectorBaseBase* sector = s->world->Sector(i);
    if (sector == nullptr) continue;
    CTWorldNode* first = sector->m_kindFirst[CTNODE_CONDITION];
    for (CTWorldNode* n = first; n != nullptr; n = n->m_kindNext == first ? nullptr : n->m_kindNext) {
      auto* c = static_cast<CTWorldNodeCondition*>(n);
      ticks.push_back({c, c->m_tick});
      c->m_tick = 0;
    }
  }
  ASSERT_FALSE(ticks.empty()) << "the demo stage has conditions";
  CTWorldNode* found = ticks.front().first;
  ASSERT_TRUE(found->IsEnabled());
  const ZVector at = found->m_position;
  const ZVector eye{at.x, at.y + 100.0f, at.z - 600.0f, 1.0f}, target{at.x, at.y, at.z, 1.0f};
  zdSetProjectionMode(1, 1);
  zdSetCameraLookAt(&eye, &target, 0);
  zdApplyCamera();
  ZVector screen;
  zdProjectPoints(&screen, &target, 1);
  const int32_t cx = int32_t(320.0f + screen.x), cy = int32_t(240.0f - screen.y);
  ConditionOverlaySwitch = 1;
  zdPresentFrame(0, 0, 0, 128, 0);
  ASSERT_TRUE(zdBeginScene());
  zdClear(0, 0, 0, 0, 1.0f, 0, 0x3F);
  debug.DrawConditionOverlay();
  zdEndScene();
  ConditionOverlaySwitch = 0;
  for (const auto& t : ticks) t.first->m_tick = t.second;
  const int coloured = count(std::max(cx - 20, 0), std::max(cy - 80, 0), std::min(cx + 400, 640), std::min(cy + 40, 480),
                             [](uint32_t c) { return (red(c) > 120 || green(c) > 120) && blue(c) < 40; });
  EXPECT_GT(coloured, 20) << "its text in the colour of its truth";
}

// The hero's hands wait while the world's free camera (a boss framing) has the
// view, not while his own follow camera has it.
TEST_F(StageRun, TheWorldsFreeCameraHoldsTheHerosHands) {
  MainGameGameState* s = nullptr;
  ASSERT_NO_FATAL_FAILURE(startPlay(&s));
  frames(10);
  ASSERT_NE(TheCameraManager, nullptr);
  ASSERT_NE(TheHeroDisplay(), nullptr);
  ASSERT_NE(s->world->genericCamera, nullptr);
  GameCamera* was = TheCameraManager->current;
  EXPECT_FALSE(TheHeroDisplay()->CameraHeld()) << "the follow camera";
  TheCameraManager->current = s->world->genericCamera;
  EXPECT_TRUE(TheHeroDisplay()->CameraHeld());
  TheCameraManager->current = was;
}

// The level's sight condition from the hero's eyes on his ledge (facing +z):
// the crate straight ahead, the officer far off to his right.
TEST_F(StageRun, TheSightConditionTakesDistanceConeAndRayFromTheLookersEyes) {
  using demodata::DemoFightLayout;
  MainGameGameState* s = nullptr;
  ASSERT_NO_FATAL_FAILURE(startPlay(&s));
  frames(10);
  PlayerEntity* hero = ControlledHero();
  ASSERT_NE(hero, nullptr);
  auto* crate = dynamic_cast<GameEntity*>(s->world->FindNode(demodata::DemoStageLayout::kWoodCrates[0]));
  GameEntity* officer = CharacterOfNode(s->world->FindNode(DemoFightLayout::kBystanderNode));
  ASSERT_NE(crate, nullptr);
  ASSERT_NE(officer, nullptr);
  struct Case {
    GameEntity* target;
    float distance, angle;
    bool ray, seen;
  } cases[] = {
      {crate, 2000.0f, 90.0f, true, true},   // in front, the ray reaches the crate itself
      {crate, 2000.0f, 10.0f, false, true},  // straight ahead: inside a narrow cone
      {crate, 500.0f, 90.0f, false, false},  // beyond the distance
      {officer, 3000.0f, 90.0f, false, false},  // far to his right: outside the cone
      {officer, 3000.0f, 270.0f, false, true},  // a wide cone takes him in
      {officer, 1000.0f, 270.0f, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CanEntitySeeEntity(hero, c.target, c.distance, c.angle, c.ray), c.seen)
        << (c.target == crate ? "crate" : "officer") << " " << c.distance << " " << c.angle << (c.ray ? " ray" : "");
  EXPECT_FALSE(CanEntitySeeEntity(crate, hero, 5000.0f, 360.0f, false)) << "only a character looks";
  EXPECT_FALSE(CanEntitySeeEntity(hero, nullptr, 5000.0f, 360.0f, false));
}

TEST_F(StageRun, TheEndOfAStageDecidesWhatComesNext) {
  struct Case {
    const char* name;
    int32_t world, storyMode, storyStep, allStages;
    int32_t request, parameter;  // state asked for (0: none) and its parameter
    intptr_t third;              // its third word
    int32_t stepAfter, nextWorld2, furthest2, nextWorld3;
  } cases[] = {
      // Story: a stage, then its debrief; the office's world is skipped as the next world.
      {"story stage 1", 1, 1, 0, 0, GAMESTATE_POSTLEVELDEBRIEF, 0, 0, 1, 3, 1, -1},
      {"story before the office", 3, 1, 1, 0, GAMESTATE_POSTLEVELDEBRIEF, 0, 0, 2, 5, 2, -1},
      // The office goes straight on to the next act's first stage.
      {"story office", 48, 1, 2, 0, GAMESTATE_MAINGAME, 5, 0, 3, -1, 3, -1},
      {"story's last office", 48, 1, 17, 0, 0, 0, 0, 18, -1, 18, -1},
      // An act run: the next stage of the act, world 3 after world 1.
      {"act run", 1, 0, 0, 1, GAMESTATE_POSTLEVELDEBRIEF, 0, 0, 0, -1, -1, 3},
      {"act run, later stage", 5, 0, 0, 1, GAMESTATE_POSTLEVELDEBRIEF, 0, 0, 0, -1, -1, 6},
      // A single stage: the debrief, then back to the front end.
      {"single stage", 5, 0, 0, 0, GAMESTATE_POSTLEVELDEBRIEF, 0, -1, 0, -1, -1, -1},
      {"target range", 51, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1},
  };
  for (const Case& c : cases) {
    GameStatsRecords[2].words[56] = GameStatsRecords[3].words[56] = -1;
    GameStatsRecords[2].words[57] = -1;
    GameStateRequest r;
    r.stateId = GAMESTATE_MAINGAME;
    r.parameter = c.world;
    auto* s = new MainGameGameState(&r, "MainGame");
    StoryMode = c.storyMode;
    StoryStep = c.storyStep;
    AllStagesRun = c.allStages;
    TheGameStateStack->pendingFlag = 0;
    TheGameStateStack->pending = GameStateRequest{};
    s->EndStage();
    EXPECT_TRUE(s->finished) << c.name;
    EXPECT_EQ(TheGameStateStack->pendingFlag != 0 ? TheGameStateStack->pending.stateId : 0, c.request) << c.name;
    if (c.request != 0) {
      EXPECT_EQ(TheGameStateStack->pending.parameter, c.parameter) << c.name;
      EXPECT_EQ(intptr_t(TheGameStateStack->pending.words[1]), c.third) << c.name;
    }
    EXPECT_EQ(StoryStep, c.stepAfter) << c.name;
    EXPECT_EQ(GameStatsRecords[2].words[56], c.nextWorld2) << c.name;
    EXPECT_EQ(GameStatsRecords[2].words[57], c.furthest2) << c.name;
    EXPECT_EQ(GameStatsRecords[3].words[56], c.nextWorld3) << c.name;
    delete s;
    TheGameStateStack->current = nullptr;
    TheGameStateStack->pendingFlag = 0;
  }
  StoryMode = -1;
  StoryStep = 0;
  AllStagesRun = 0;
}

// The captain's office at the end of an act: the stage ends into the save
// screen (nothing of the stage drawn, no next stage yet, no pause); saving
// writes the player's save into the user's data folder and declining writes
// nothing, and either way the next act's first stage follows. The demo data
// has no office level: the demo stage is played at the office's story step.
TEST_F(StageRun, TheOfficeOffersASaveAndTheStoryGoesOn) {
  constexpr uint8_t kScanEscape = 0x01, kScanUp = 0xC8, kScanShift = 0x2A;
  struct Case {
    const char* name;
    std::vector<uint8_t> answer;  // the keys that answer the question
    bool saved;
    int32_t world;  // the world played at the office's step
  } cases[] = {
      {"yes", {kScanReturn}, true, 48},
      {"back declines", {kScanEscape}, false, 48},
      // A stage that ended once must still go on when its save screen closes.
      {"the No item declines, another world", {kScanUp, kScanReturn}, false, 1},
  };
  const char* oldData = std::getenv("XDG_DATA_HOME");
  const std::string oldDataValue = oldData != nullptr ? oldData : "";
  const std::string oldFolder = zkGameSaveGetFolder();
  ASSERT_EQ(setenv("XDG_DATA_HOME", (folder() + "data").c_str(), 1), 0);
  char saves[1024];
  ASSERT_EQ(osGetUserDataDir("quellwick2", saves, sizeof saves), 1);
  zkGameSaveSetFolder(saves);
  const std::string saveFile = std::string(saves) + "Quellwick2A";
  ASSERT_EQ(saveFile, folder() + "data/quellwick2/Quellwick2A");
  if (TheSaveLoad == nullptr) TheSaveLoad = new CSaveLoad;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(saveFile.c_str());
    MainGameGameState* s = nullptr;
    ASSERT_NO_FATAL_FAILURE(startPlay(&s));
    frames(110);  // the picture has faded in
    StoryMode = 1;
    StoryStep = 2;  // the office after act 1
    s->worldIndex = c.world;
    TheGameStateStack->pendingFlag = 0;
    EndLevelRequest = 1;
    frame();
    EXPECT_EQ(s->saveStep, 1);
    EXPECT_FALSE(s->finished) << "the stage waits for the save screen";
    EXPECT_EQ(TheGameStateStack->pendingFlag, 0) << "no next stage yet";
    ASSERT_EQ(TheSaveLoad->state, CSaveLoad::SAVE_CONFIRM);
    EXPECT_EQ(StoryStep, 2);
    // The question over black: the stage is not drawn under it.
    frames(30);
    drawFrame();
    saveShot("save_question");
    EXPECT_GT(count(280, 170, 520, 280, light), 60) << "the question and its answers";
    EXPECT_EQ(count(300, 330, 340, 340, [](uint32_t p) { return red(p) > 100 && green(p) < 40; }), 0)
        << "the red crate is not drawn";
    for (uint8_t key : c.answer) press(key);
    // Escape is back here, not the pause key. A declined question ends the
    // stage at once, and its state may be gone: ask the stack, not `s`.
    if (MainGameGameState* now = stage()) {
      EXPECT_FALSE(now->paused);
    }
    if (c.saved) {
      ASSERT_TRUE(framesUntil("-> ZGAMESAVE_SAVEYN", 120)) << log();
      EXPECT_EQ(s->screenFade->alpha, 0.0f) << "the save interface's messages are not covered by black";
      press(kScanShift);  // the slot
      frames(20);
      press(kScanShift);  // "Save"
      ASSERT_TRUE(framesUntil("-> ZGAMESAVE_SAVEOK", 30)) << log();
      frames(20);
      press(kScanShift);  // "Continue"
    } else {
      EXPECT_TRUE(logged("prompt answered no")) << log();
    }
    ASSERT_TRUE(framesUntil("MainGameGameState::UpdateSaveScreen: the save screen has closed", 300)) << log();
    frames(2);
    // The next act's first stage, asked for directly (no debrief).
    MainGameGameState* next = stage();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->worldIndex, 5);
    EXPECT_EQ(StoryStep, 3);
    EXPECT_EQ(TheSaveLoad->overlays, nullptr) << "the pages built for the stage went with it";
    std::ifstream saved(saveFile, std::ios::binary | std::ios::ate);
    if (c.saved) {
      EXPECT_EQ(int(saved.tellg()), 8 + 800) << "the save lands in the user's data folder";
    } else {
      EXPECT_FALSE(saved.is_open()) << "nothing saved";
    }
    EXPECT_EQ(logged("-> ZGAMESAVE_SAVEYN"), c.saved);
    // Leave the next stage before it loads, as the death menu's quit does.
    next->deathAction = 2;
    next->deathActionDelay = 0.0f;
    frames(3);
    ASSERT_EQ(TheGameStateStack->current, nullptr);
  }
  zkGameSaveSetFolder(oldFolder.c_str());
  if (oldData != nullptr) setenv("XDG_DATA_HOME", oldDataValue.c_str(), 1); else unsetenv("XDG_DATA_HOME");
  StoryMode = -1;
  StoryStep = 0;
}

}  // namespace

namespace {

// The demo folder with its level file damaged in place (same size, every byte garbage).
class DamagedLevelRun : public StageRun {
 protected:
  void changeData() override {
    const std::string path = folder() + "allpaks.pc";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string bytes;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
    const assetkit::Bytes level = assetkit::WriteLevelText(demodata::DemoStageLevel());
    const size_t at = bytes.find(std::string(level.begin(), level.end()));
    ASSERT_NE(at, std::string::npos) << "the level file is stored as written";
    std::fill(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + level.size()), '\xA5');
    f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
};

// A level that cannot be read is reported and the stage is left for the state
// below it, as a quit does; it never waits on the loading screen for good.
TEST_F(DamagedLevelRun, AnUnreadableLevelReturnsToTheStateBelow) {
  ClearLog();
  requestStage();
  ASSERT_NE(stage(), nullptr);
  // The loading delay (1.5 s) and a few frames more.
  frames(200);
  EXPECT_TRUE(logged("MainGameGameState::UpdateManagers: *** ERROR *** the stage")) << log();
  EXPECT_FALSE(logged("press fire to start")) << log();
  EXPECT_EQ(TheGameStateStack->current, nullptr) << "the stage state has ended";
  EXPECT_EQ(CurrentMainGameState, nullptr);
  EXPECT_EQ(CurrentWorld, nullptr);
}

}  // namespace

namespace {

// The pause menu's rules apart from its overlays: the main page's actions,
// the value steps of the option pages and the timing of a page change.
TEST(PauseMenuRules, ActionsStepsAndPageTimes) {
  using namespace pauserules;
  const MainAction actions[] = {kNone, kContinue, kControls, kAudio, kRestart, kQuit, kNone};
  for (int32_t item = -1; item <= 5; ++item) EXPECT_EQ(MainPageAction(item), actions[item + 1]) << item;
  struct Step {
    float value;
    int32_t direction;
    float after;
    bool clamped;
  };
  const Step steps[] = {{0.5f, 1, 0.51f, false}, {0.5f, 0, 0.49f, false}, {1.0f, 1, 1.0f, true},
                        {0.995f, 1, 1.0f, true}, {0.0f, 0, 0.0f, true},   {0.004f, 0, 0.0f, true}};
  for (const Step& s : steps) {
    bool clamped = !s.clamped;
    EXPECT_NEAR(StepValue(s.value, s.direction, &clamped), s.after, 1e-6f) << s.value << " " << s.direction;
    EXPECT_EQ(clamped, s.clamped) << s.value << " " << s.direction;
  }
  // Truncated, so that a sum of steps just below a whole percentage shows the lower one.
  float v = 0.0f;
  for (int i = 0; i < 29; ++i) v = StepValue(v, 1, nullptr);
  EXPECT_EQ(SensitivityPercent(v), v * 100.0f < 29.0f ? 28 : 29);
  EXPECT_EQ(SensitivityPercent(0.999f), 99);
  EXPECT_EQ(SensitivityPercent(1.0f), 100);
  struct Times {
    int32_t from, to;
    float delay, hideAfter, inputDelay;
  };
  // The main page (5 labels) hides after 0.72 s; the new page reads nothing
  // until its last label has started to fade in.
  const Times times[] = {{0, 5, 0.0f, 0.0f, 0.48f}, {5, 2, 0.0f, 0.72f, 0.84f}, {2, 5, 0.0f, 0.36f, 0.84f},
                         {5, 3, 0.5f, 0.72f, 1.46f}};
  for (const Times& t : times) {
    const PageTimes got = ChangePageTimes(t.from, t.to, t.delay);
    EXPECT_NEAR(got.hideAfter, t.hideAfter, 1e-5f) << t.from << "->" << t.to;
    EXPECT_NEAR(got.inputDelay, t.inputDelay, 1e-5f) << t.from << "->" << t.to;
  }
}

// The pause menu on the demo stage, driven through its pages' callbacks as the
// menus call them: each step is a press on the page in front, and what
// follows is the page then in front, whether the game is still paused, and
// what the options hold.
TEST_F(StageRun, ThePauseMenuFollowsItsRules) {
  MainGameGameState* s = nullptr;
  ASSERT_NO_FATAL_FAILURE(startPlay(&s));
  // Pausing is allowed once the picture has faded in.
  frames(130);
  ASSERT_EQ(s->pauseAllowed, 1);
  const float music = TheGameOptions->musicVolume, sensitivity = TheGameOptions->sensitivity;
  const int32_t invert = TheGameOptions->invertY;
  s->Pause();
  auto* menu = dynamic_cast<PauseMenu*>(s->pauseMenu);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(PauseMenu::Current, menu);
  EXPECT_TRUE(logged("PauseMenu: open"));
  EXPECT_EQ(menu->restartStage, 1);
  enum Page { kMain, kConfirm, kControls, kAudio };
  auto pageOf = [&](Page p) {
    return p == kMain ? menu->mainPage : p == kConfirm ? menu->confirmPage : p == kControls ? menu->controlsPage
                                                                                             : menu->audioPage;
  };
  struct Case {
    const char* name;
    int32_t event;  // OME_BUTTON_DOWN or OME_MOVE
    int32_t item;   // the item current on the page in front (the move's target)
    int32_t code;   // the channel, or the move's direction
    Page front;     // in front afterwards
    std::function<void()> check = {};
  };
  const Case cases[] = {
      {"back on the main page does nothing", OME_BUTTON_DOWN, 0, 10, kMain},
      {"restart asks", OME_BUTTON_DOWN, 3, 18, kConfirm,
       [&] {
         EXPECT_EQ(CheckpointActive, 0) << "asking clears the checkpoint, whatever the answer";
         EXPECT_EQ(menu->confirmAction, 0);
       }},
      {"back on the question returns", OME_BUTTON_DOWN, 0, 10, kMain},
      {"quit asks", OME_BUTTON_DOWN, 4, 18, kConfirm, [&] { EXPECT_EQ(menu->confirmAction, 1); }},
      {"No returns", OME_BUTTON_DOWN, 0, 18, kMain},
      {"controls", OME_BUTTON_DOWN, 1, 18, kControls},
      {"invert-Y flips", OME_MOVE, 0, 1, kControls, [&] { EXPECT_EQ(menu->pendingInvertY, 1 - invert); }},
      {"sensitivity down", OME_MOVE, 1, 0, kControls,
       [&] { EXPECT_NEAR(menu->pendingSensitivity, sensitivity - 0.01f, 1e-6f); }},
      {"back drops the changes", OME_BUTTON_DOWN, 1, 10, kMain,
       [&] {
         EXPECT_EQ(TheGameOptions->invertY, invert);
         EXPECT_FLOAT_EQ(TheGameOptions->sensitivity, sensitivity);
       }},
      {"controls again", OME_BUTTON_DOWN, 1, 18, kControls,
       [&] { EXPECT_EQ(menu->pendingInvertY, invert) << "the page starts from the options"; }},
      {"invert-Y flips again", OME_MOVE, 0, 0, kControls},
      {"accept stores it", OME_BUTTON_DOWN, 0, 18, kMain,
       [&] { EXPECT_EQ(TheGameOptions->invertY, 1 - invert); }},
      {"audio", OME_BUTTON_DOWN, 2, 18, kAudio},
      {"music up, heard at once", OME_MOVE, 0, 1, kAudio,
       [&] { EXPECT_NEAR(TheGameOptions->musicVolume, music + 0.01f, 1e-6f); }},
      {"resume does nothing here", OME_BUTTON_DOWN, 0, 19, kAudio},
      {"back restores the music", OME_BUTTON_DOWN, 0, 10, kMain,
       [&] { EXPECT_FLOAT_EQ(TheGameOptions->musicVolume, music); }},
      {"resume on the question resumes", OME_BUTTON_DOWN, 3, 18, kConfirm},
  };
  CheckpointActive = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuPage* page = menu->FrontPage();
    ASSERT_NE(page, nullptr);
    COverlayMenuItem* item = page->items[c.item];
    page->menu->SelectItem(item);
    COverlayMenuItem* previous = c.event == OME_MOVE ? item : nullptr;
    page->menu->callback(s, menu, c.event, previous, item, c.code);
    EXPECT_EQ(menu->FrontPage(), pageOf(c.front));
    EXPECT_EQ(s->paused, 1);
    EXPECT_EQ(s->finished, 0);
    if (c.check) c.check();
    frames(1);
  }
  // Resume on the question: the game goes on at once.
  menu->confirmPage->menu->callback(s, menu, OME_BUTTON_DOWN, nullptr, menu->confirmPage->items[0], 19);
  EXPECT_EQ(s->paused, 0);
  EXPECT_EQ(s->finished, 0);
  frames(2);
  EXPECT_EQ(s->pauseMenu, nullptr);
  s->Pause();
  menu = dynamic_cast<PauseMenu*>(s->pauseMenu);
  ASSERT_NE(menu, nullptr);
  TheGameOptions->invertY = invert;
  // Resume on the main page: the game goes on, and the menu goes with the next update.
  MenuPage* main = menu->mainPage;
  main->menu->callback(s, menu, OME_BUTTON_DOWN, nullptr, main->items[0], 19);
  EXPECT_EQ(s->paused, 0);
  frames(2);
  EXPECT_EQ(s->pauseMenu, nullptr);
  EXPECT_EQ(PauseMenu::Current, nullptr);
  // Restart, answered Yes: the stage ends and the same stage is asked for.
  s->Pause();
  menu = dynamic_cast<PauseMenu*>(s->pauseMenu);
  ASSERT_NE(menu, nullptr);
  ClearLog();
  menu->mainPage->menu->callback(s, menu, OME_BUTTON_DOWN, nullptr, menu->mainPage->items[3], 18);
  menu->confirmPage->menu->callback(s, menu, OME_BUTTON_DOWN, nullptr, menu->confirmPage->items[1], 18);
  EXPECT_EQ(s->finished, 1);
  EXPECT_EQ(TheGameStateStack->pendingFlag, 1);
  EXPECT_EQ(TheGameStateStack->pending.stateId, int32_t(GAMESTATE_MAINGAME));
  EXPECT_EQ(TheGameStateStack->pending.parameter, 1) << "the same stage, not the next";
  frames(3);
  MainGameGameState* again = stage();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(logged("MainGameGameState::BuildLoadingScreen: act 1 stage 1")) << "a fresh state: " << log();
  EXPECT_EQ(again->world, nullptr) << "a fresh state waits for its loading delay";
  ASSERT_TRUE(framesUntil("press fire to start", 60000)) << log();
  piScriptKey(kScanReturn, true);
  ASSERT_TRUE(framesUntil("play starts", 50));
  piScriptKey(kScanReturn, false);
  frames(130);
  // Quit, answered Yes: the stage ends and nothing else is asked for.
  again->Pause();
  menu = dynamic_cast<PauseMenu*>(again->pauseMenu);
  ASSERT_NE(menu, nullptr);
  menu->mainPage->menu->callback(again, menu, OME_BUTTON_DOWN, nullptr, menu->mainPage->items[4], 18);
  menu->confirmPage->menu->callback(again, menu, OME_BUTTON_DOWN, nullptr, menu->confirmPage->items[1], 18);
  EXPECT_EQ(again->finished, 1);
  EXPECT_EQ(TheGameStateStack->pendingFlag, 0);
  frames(3);
  EXPECT_EQ(TheGameStateStack->current, nullptr) << "back to the state below";
  EXPECT_EQ(PauseMenu::Current, nullptr);
}

// Turns the hero's aim at a point (a few rounds: the eye moves with the pitch).
void AimHeroAt(PlayerEntity* hero, float x, float y, float z, const std::function<void(int)>& frames) {
  for (int round = 0; round < 4; ++round) {
    const ZVector eye = hero->cameraEyePoint;
    const float dx = x - eye.x, dy = y - eye.y, dz = z - eye.z;
    hero->aimAngles[1] = std::atan2(dx, -dz);
    hero->aimAngles[0] = -std::atan2(dy, std::sqrt(dx * dx + dz * dz));
    frames(10);
  }
}

TEST_F(StageRun, TheHerosShotPushesTheTopCrateOffThePhysicsStack) {
  MainGameGameState* s = startPlay(60);
  ASSERT_NE(s, nullptr) << log();
  PlayerEntity* hero = ControlledHero();
  ASSERT_NE(hero, nullptr);
  using Layout = demodata::DemoVehicleLayout;
  // The stack's crates have their bodies, asleep: the simulation is not stepped.
  auto* bottom = dynamic_cast<SimulationBodyEntity*>(s->world->FindNode("stack_crate_0"));
  auto* top = dynamic_cast<SimulationBodyEntity*>(s->world->FindNode("stack_crate_2"));
  ASSERT_NE(bottom, nullptr);
  ASSERT_NE(top, nullptr);
  ASSERT_NE(bottom->body, nullptr);
  ASSERT_NE(bottom->owner, nullptr) << "the crate joined its marker's simulation";
  EXPECT_TRUE(bottom->owner->AllAsleep());
  const float topBefore = top->transform.position.y;
  // The car stands in the yard as a vehicle, whole.
  auto* car = dynamic_cast<VehicleEntity*>(s->world->FindNode(Layout::kCarNode));
  ASSERT_NE(car, nullptr);
  EXPECT_FLOAT_EQ(car->health, float(Layout::kCarHealth));
  EXPECT_EQ(car->fireState, VEHICLE_NOT_BURNING);
  auto fire = [&](const std::function<bool()>& done, int limit) {
    for (int i = 0; i < limit && !done(); ++i) {
      piScriptMouseButton(0, i % 10 < 5);
      frame();
    }
    piScriptMouseButton(0, false);
  };
  auto run = [this](int n) { frames(n); };
  // Shots at the top crate wake it and push it off the stack, along the shot.
  const float topMiddle = (float(Layout::kStackCrates) - 0.5f) * Layout::kStackCrateSize;
  AimHeroAt(hero, Layout::kStackAt[0], Layout::kStackAt[1] + topMiddle, Layout::kStackAt[2], run);
  fire([&] { return !top->Asleep(); }, 200);
  EXPECT_FALSE(top->Asleep()) << log();
  frames(120);
  EXPECT_GT(top->transform.position.x, Layout::kStackAt[0] + 1.0f) << "pushed away from the hero";
  EXPECT_LT(top->transform.position.y, topBefore - 1.0f) << "it falls off the stack";
  s->deathAction = 2;
  s->deathActionDelay = 0.0f;
  frames(3);
  EXPECT_EQ(TheGameStateStack->current, nullptr);
}

}  // namespace

namespace {

// The stage with the game's music and sound managers, and the sound module's
// share of each frame (the streams served and mixed), as the program runs it.
class StageWithSoundRun : public StageRun {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StageRun::SetUp());
    TheMusicManager = new MusicManager;
    TheSoundFXManager = new SoundFXManager;
  }
  void TearDown() override {
    // The briefing borrows its line from the music manager's package.
    if (MainGameGameState* s = stage()) s->CloseBriefing(nullptr);
    delete TheSoundFXManager;
    TheSoundFXManager = nullptr;
    delete TheMusicManager;
    TheMusicManager = nullptr;
    StageRun::TearDown();
  }
  static void soundFrame() {
    frame();
    zsPollAudioStreams();
    std::vector<int16_t> out(368 * 2);
    if (audio::Device* d = zsGetSoundDevice()) d->Mix(out.data(), 368);
  }
  bool soundFramesUntil(const std::function<bool()>& done, int limit) {
    for (int i = 0; i < limit && !done() && TheGameStateStack->current != nullptr; ++i) {
      soundFrame();
      zkSleep(1);
    }
    return done();
  }
  bool soundFramesUntil(const std::string& text, int limit) {
    return soundFramesUntil([&] { return logged(text); }, limit);
  }
  // Play started with the player's key at the prompt.
  bool pressFire() {
    piScriptKey(kScanReturn, true);
    const bool started = soundFramesUntil("play starts", 50);
    piScriptKey(kScanReturn, false);
    return started;
  }
  static void leave(MainGameGameState* s) {
    s->deathAction = 2;
    s->deathActionDelay = 0.0f;
    frames3();
  }
  static void frames3() {
    for (int i = 0; i < 3 && TheGameStateStack->current != nullptr; ++i) frame();
  }
};

// The first stage of act 1 opens with the captain's line: paused with the
// loading screen, played once the engine has filled its stream, and gone with
// the start of play, which keeps the voice of its start sound. The characters'
// perception phase waits for play.
TEST_F(StageWithSoundRun, TheBriefingPlaysWhileTheStageLoadsAndGoesWhenPlayStarts) {
  ClearLog();
  requestStage();
  MainGameGameState* s = stage();
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->briefing, nullptr) << log();
  EXPECT_TRUE(s->briefing->open && s->briefing->paused && !s->briefing->ready) << "opened paused, still filling";
  ASSERT_NE(s->briefing->stream, nullptr);
  ZAudioStream* line = s->briefing->stream->stream;
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(s->briefingStarted, 0);
  ASSERT_TRUE(soundFramesUntil("the captain's briefing plays", 5000)) << log();
  ASSERT_NE(s->world, nullptr);
  EXPECT_LE(s->world->state, WORLD_LOADED) << "it plays while the stage loads or waits";
  EXPECT_EQ(line->state, ZSTREAM_PLAYING) << "the engine plays the line";
  EXPECT_EQ(s->briefingStarted, 1);
  ASSERT_TRUE(soundFramesUntil("press fire to start", 60000)) << log();
  const int32_t phase = CharacterPerceptionPhase;
  soundFrame();
  EXPECT_EQ(CharacterPerceptionPhase, phase) << "the phase waits for play, however long the loading took";
  TheSoundFXManager->startVoice = -1;
  ASSERT_TRUE(pressFire()) << log();
  EXPECT_EQ(s->briefing, nullptr) << "play's start lets go of the briefing";
  EXPECT_EQ(line->state, ZSTREAM_STOPPED) << "and the engine no longer plays it";
  EXPECT_GE(TheSoundFXManager->startVoice, 0) << "the start sound's voice is kept";
  leave(s);
  EXPECT_EQ(TheGameStateStack->current, nullptr);
}

// A held fade to the picture brings the HUD back over 2 s, unless a cut-scene
// runs or a death is pending; the death menu ends the conversation under way.
TEST_F(StageWithSoundRun, AHeldFadeShowsTheHudUnlessACutsceneOrADeathKeepsItOff) {
  MainGameGameState* s = startPlay(20);
  ASSERT_NE(s, nullptr) << log();
  ASSERT_NE(TheHUD, nullptr);
  ASSERT_NE(TheHUD->hudSet, nullptr);
  struct Case {
    const char* what;
    int32_t cutscene, deathReason;
    bool shown;
  };
  const Case cases[] = {{"plain", 0, -1, true}, {"cut-scene", 1, -1, false}, {"death pending", 0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HideStageHud(0.0f);
    CutsceneActive = c.cutscene;
    frame();  // the HUD follows a cut-scene's start by itself first
    HideStageHud(0.0f);
    DeathReason = c.deathReason;
    s->screenFade->alpha = 1.0f;
    s->screenFade->FadeTo(0.0f, 2.0f, 1, 0.0f);
    ASSERT_EQ(s->screenFade->phase, ScreenFade::PHASE_HELD);
    frame();
    EXPECT_NE(s->screenFade->phase, ScreenFade::PHASE_HELD) << "the fade started";
    EXPECT_EQ(TheHUD->hudSet->alphaTarget, c.shown ? 1.0f : 0.0f);
    if (c.shown) {
      EXPECT_FLOAT_EQ(TheHUD->hudSet->fadeTime, 2.0f);
    }
    DeathReason = -1;
    CutsceneActive = 0;
    frame();
  }
  ASSERT_NE(TheSpeechManager, nullptr);
  TheSpeechManager->state = SpeechManager::kInConversation;
  frames(120);
  s->FailMission();
  ASSERT_TRUE(framesUntil("MainGameGameState::ShowDeathMenu: reason 4", 200)) << log();
  EXPECT_EQ(TheSpeechManager->state, SpeechManager::kIdle) << "the death ends the conversation";
  leave(s);
  EXPECT_EQ(TheGameStateStack->current, nullptr);
}

}  // namespace

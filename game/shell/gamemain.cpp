// The game's entry, start-up, frame loop and shutdown.
#include "game/shell/gamemain.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/collision/zcollision.h"
#include "engine/display/view.h"
#include "engine/display/zdisplay.h"
#include "engine/input/zinput.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmaths.h"
#include "engine/kernel/zsave.h"
#include "engine/sound/zsound.h"
#include "engine/zarnel/zarnel.h"
#include "game/config/keybinding_input.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/control.h"
#include "game/shell/controllerrumble.h"
#include "game/shell/gameconfig.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/gamesystems.h"
#include "game/shell/loadingspinner.h"
#include "game/shell/package.h"
#include "game/shell/runscript.h"
#include "game/shell/videoplayback.h"
#include "game/tovenar/tovenar.h"
#include "platform/os/os.h"
#include "runtime/ctruntime.h"

RunOptions TheRunOptions;
GameConfig TheGameConfig;
int32_t SkipRenderFrames = 0;
int32_t GameDataFailed = 0;

void GameDataFailure(const char* text) {
  if (GameDataFailed) return;
  GameDataFailed = 1;
  zkAlert(text);
  zkPrintf("\n");
  if (TheGameStateStack != nullptr) {
    // Nothing new starts while the states end.
    TheGameStateStack->pendingFlag = 0;
    TheGameStateStack->delay = 0.0f;
    TheGameStateStack->EndAllStates();
  }
}

namespace {
constexpr unsigned int kHeapSize = 0x3000000;
const char* const kGameEvents[3] = {"ANIMEVENT", "ANIMEFFECT", "NMEEFFECT"};

// The game's clock in a run with a fixed frame time: it moves only when the
// frame loop says a frame has passed.
int64_t sFixedClock = 0;
ZLogStream sRunLog;
int64_t readFixedClock(void*) { return sFixedClock; }
int64_t readFixedTicks() { return sFixedClock; }

// In a window a player watches, each frame of a run with a fixed frame time
// lasts at least that time on the wall clock as well. Keys are pressed and
// released in the player's time: were the game's clock to run ahead of it (a
// fast machine drawing a light page), a short tap would count as a long hold
// and a menu would repeat its move. A run without a window keeps its full
// speed; one slower than the wall clock never waits.
void paceToTheWallClock() {
  static int64_t lastFrame = 0;
  if (zMainWindow == nullptr || osIsHeadless(zMainWindow)) return;
  const int64_t frame = zkMsToTicks(TheRunOptions.fixedFrameTime * 1000.0f);
  int64_t now = zkGetTicks();
  while (lastFrame != 0 && now - lastFrame < frame && now >= lastFrame && !zkQuitRequested()) {
    zkSleep(1);
    now = zkGetTicks();
  }
  lastFrame = now;
}

void closeRunLog() {
  if (sRunLog.file != nullptr) std::fclose(sRunLog.file);
  sRunLog.file = nullptr;
}

template <typename T>
void deleteAndClear(T*& object) {
  delete object;
  object = nullptr;
}

void startLoop() {
  if (TheRunOptions.fixedFrameTime > 0.0f && TheFrameTimer != nullptr) {
    sFixedClock = zkGetTicks();
    TheFrameTimer->readClock = readFixedClock;
    // The input's own timings (a still mouse keeps its last move for a few
    // milliseconds, key repeats) then count frames too: a scripted mouse
    // move turns the view by the same amount in every run.
    ziSetClock(readFixedTicks);
    // The level's condition delays then pass with the frames as well: a
    // scripted run's triggers fire on the same frame however loaded the
    // machine.
    CTSetClocks(nullptr, readFixedTicks, 0);
    // The stage's packages then arrive after as many frames on every machine:
    // the level runs (its characters breathe, its effects draw chances) from
    // the frame its file is read, so a loader thread that is faster or slower
    // would otherwise change the whole run.
    if (ThePackageManager != nullptr) ThePackageManager->framesNotTime = 1;
  }
}
}  // namespace

int GameStartup() {
  zkSetWindowTitle("Quellwick 2");
  // The record is read before the engine starts, so that the sound module
  // opens the device the launcher chose (all zero: the system's default).
  char configPath[300] = "";
  GameConfigReadResult configResult = GAMECONFIG_READ_NO_FILE;
  const int configRead = ReadGameConfigAtStartup(&TheGameConfig, configPath, sizeof configPath, &configResult);
  static const ConfigGuid kNoGuid{};
  static uint8_t soundDevice[16];
  GuidToBytes(TheGameConfig.soundDevice, soundDevice);
  zsSetSoundDevice(IsSameGuid(TheGameConfig.soundDevice, kNoGuid) ? nullptr : soundDevice);
  // A run on a fixed frame time plays its sound by the frames too: a sound
  // card's clock would end voices and move streams on at its own pace, and a
  // slower or busier machine would hear (and run) differently.
  zsSetFrameClock(TheRunOptions.fixedFrameTime > 0.0f);
  if (!zarInit(nullptr, kHeapSize, ZINITFLAG_LARGEHEAP | ZINITFLAG_NOLOG)) {
    // The log is off, so the alert itself says why.
    std::string text = std::string("Error during Zarnel initialisation\n\n") + zarGetInitFailure();
    zkAlert(text.c_str());
    return 0;
  }
  // The collision meshes the packages carry (the weapons' among them) load
  // through the collision module's handlers; its self-registration only runs
  // when the linker keeps that module, so the game binds them itself.
  zcRegisterResourceHandlers();
  if (!TheRunOptions.logFile.empty()) {
    zkOpenLog(&sRunLog, TheRunOptions.logFile.c_str(), ZLOG_CREATE);
    if (sRunLog.file == nullptr) {
      // Whoever asked for the log learns that there is none; a script that
      // waits on it could never go on.
      std::fprintf(stderr, "QWpc: cannot write the log \"%s\"\n", TheRunOptions.logFile.c_str());
      if (RunScriptWaitsOnLog()) {
        zarShutdown();
        return 0;
      }
    }
    zkSetLog(&sRunLog);
    RunScriptSetLog(sRunLog.path);
  }
  // The player's saves live in the user's data folder: an installed game's
  // own folder is not the user's to write.
  char saves[1024];
  if (osGetUserDataDir("quellwick2", saves, sizeof saves)) {
    zkGameSaveSetFolder(saves);
    zkPrintf("GameStartup: saves in %s\n", saves);
  } else {
    zkPrintf("GameStartup: *** WARNING *** no data folder of the user's for the saves; they go to %s\n",
             zkGameSaveGetFolder());
  }
  // The level runtime with the game's 121 entity classes.
  TovenarRuntimeInitialise();
  TheGameSystems->RuntimeStarted();
  zkPrintf("Heap [%.2fMb]\n", double(kHeapSize) / 1048576.0);
  uint8_t now[6];
  zkGetDateTime(now);
  // A run on a fixed frame time is meant to repeat: its chances repeat too.
  if (TheRunOptions.fixedFrameTime > 0.0f)
    zSetRandomSeed(0x5157u);
  else
    zSetRandomSeed(uint32_t(now[3]) * 4096u + uint32_t(now[2]) * 256u + uint32_t(now[1]) * 16u + now[0]);
  TheGameSettings = new GameSettings;
  if (!configRead) {
    zkPrintf("*** ERROR CONFIG FILE CORRUPT OR MISSING *** \n");
    // The log is usually off: the player hears of it where the game was started.
    std::fprintf(stderr, "QWpc: the settings file \"%s\" %s: the game uses its default settings\n", configPath,
                 GameConfigReadResultText(configResult));
  }
  if (TheGameSettings != nullptr) {
    TheGameSettings->colourDepth = TheGameConfig.colourDepth;
    TheGameSettings->screenWidth = TheGameConfig.width;
    TheGameSettings->screenHeight = TheGameConfig.height;
    TheGameSettings->zDepth = TheGameConfig.zDepth;
  }
  ConvertKeyBindingsToInputIds(&TheGameConfig);
  TheGameConfig.soundDisabled = 0;
  if (TheGameSettings != nullptr) {
    // The video files lie in "video" beside the program's data.
    const size_t n = std::strlen(zProgramFolder);
    if (n + 7 <= sizeof TheGameSettings->videoFolder) {
      std::memcpy(TheGameSettings->videoFolder, zProgramFolder, n);
      std::memcpy(TheGameSettings->videoFolder + n, "video/", 7);
    }
  }
  LanguageIndex = TheGameConfig.languageIndex;
  if (TheGameSettings == nullptr || !TheGameSettings->OpenDisplay(-1, -1)) {
    deleteAndClear(TheGameSettings);
    CTRuntimeShutdown();
    zarShutdown();
    closeRunLog();
    return 0;
  }
  zkPrintf("GameStartup: creating the long-lived objects\n");
  new CPackageManager;  // sets ThePackageManager
  TheGameStateStack = new GameStateStack;
  new GameResourceManager;  // sets TheGameResourceManager
  TheLoadingSpinner.Initialise();
  TheGameOptions = new GameOptions;
  TheFrameTimer = new FrameTimer;
  TheGameSystems->CreateServices();
  TheControllerRumble = new ControllerRumble;
  for (int i = 0; i < 4; ++i) {
    CreateMenuInputMap(&Controllers[i]);
    BindControllerInputs(&Controllers[i], i);
  }
  if (ThePackageManager != nullptr) ThePackageManager->OpenStandardPackages();
  for (const char* name : kGameEvents) zkCreateEvent(name);
  GameStateRequest boot;
  boot.stateId = GAMESTATE_BOOT;
  if (TheGameStateStack != nullptr) TheGameStateStack->RequestState(&boot);
  if (TheGameOptions != nullptr) TheGameOptions->speechVolume = 0.75f;
  std::snprintf(MusicStatusLine, sizeof MusicStatusLine, "unset");
  std::snprintf(VideoStatusLine, sizeof VideoStatusLine, "unset");
  SkipRenderFrames = 0;
  zkPrintf("GameStartup: requested state 1 \"Boot\"\n");
  return 1;
}

void GameFrame() {
  GameStateStack* stack = TheGameStateStack;
  TheGameSystems->FrameBegin();
  RunScriptBeginFrame();
  if (TheRunOptions.fixedFrameTime > 0.0f) paceToTheWallClock();
  ziUpdate(0.016666668f);
  for (Controller& c : Controllers) c.Update();
  TheGameSystems->UpdateCameras();
  // Through the hero's scope the present (and the sound cues it advances)
  // sees and hears from his eye; the camera's own view comes back after it.
  ZVector cameraEye, cameraTarget, scopeEye, scopeTarget;
  const bool scoped = TheGameSystems->CurrentCameraView(&cameraEye, &cameraTarget) &&
                      TheGameSystems->ScopeView(&scopeEye, &scopeTarget);
  if (scoped) {
    zdSetCameraLookAt(&scopeEye, &scopeTarget, 0.0f);
    zdApplyCamera();
  }
  if (TheRunOptions.fixedFrameTime > 0.0f) {
    const int64_t frameTicks = zkMsToTicks(TheRunOptions.fixedFrameTime * 1000.0f);
    sFixedClock += frameTicks;
    zsMixFrame(frameTicks);
  }
  if (TheFrameTimer != nullptr) TheFrameTimer->Update();
  GameState* state = stack->current;
  if (state != nullptr) {
    const uint32_t mask = (state->stateId == GAMESTATE_MAINGAME && UseGameClearMask && TheGameSettings != nullptr)
                              ? TheGameSettings->gameClearMask
                              : 255u;
    zdPushRenderState(ZRENDERSTATE_CLEARMASK, mask, 0);
    zdPresentFrame(int32_t(state->clearColour[0]), int32_t(state->clearColour[1]), int32_t(state->clearColour[2]), 128,
                   1);
    zdPopRenderState(ZRENDERSTATE_CLEARMASK);
  }
  if (scoped) {
    zdSetCameraLookAt(&cameraEye, &cameraTarget, 0.0f);
    zdApplyCamera();
  }
  TheGameSystems->ProfilerBeginFrame();
  if (stack->current != nullptr) stack->current->Update();
  TheGameSystems->UpdateAudio();
  if (ThePackageManager != nullptr) ThePackageManager->Fixup();
  if (zdBeginScene()) {
    if (SkipRenderFrames > 0)
      --SkipRenderFrames;
    else if (stack->current != nullptr)
      stack->current->Render();
    TheGameSystems->DrawDeveloperPages();
    zdEndScene();
    RunScriptEndFrame();
  }
  TheGameSystems->FrameEnd();
  stack->Update();
  if (TheGameSettings != nullptr) TheGameSettings->Update();
}

int GameShutdown() {
  zkPrintf("GameShutdown: shutting down\n");
  zdPresentFrame(0, 0, 0, 128, 1);
  if (zdBeginScene()) zdEndScene();
  zdPresentFrame(0, 0, 0, 128, 1);
  for (const char* name : kGameEvents) zkDeleteEvent(name);
  TheGameSystems->DestroyServices(GameSystems::BEFORE_PACKAGES);
  if (TheGameStateStack != nullptr) TheGameStateStack->quitting = 1;
  delete ThePackageManager;  // clears ThePackageManager
  delete TheGameResourceManager;  // clears TheGameResourceManager
  TheLoadingSpinner.texture = nullptr;
  deleteAndClear(TheControllerRumble);
  TheGameSystems->DestroyServices(GameSystems::BEFORE_STATES);
  deleteAndClear(TheGameStateStack);
  deleteAndClear(TheGameOptions);
  deleteAndClear(TheFrameTimer);
  ziSetClock(nullptr);
  CTSetClocks(nullptr, nullptr, 0);
  deleteAndClear(TheGameSettings);
  TheGameSystems->DestroyServices(GameSystems::LAST);
  for (Controller& c : Controllers) {
    ziDestroyMap(c.map);
    c = Controller{};
  }
  zdPresentFrame(0, 0, 0, 128, 1);
  zdPresentFrame(0, 0, 0, 128, 1);
  RunScriptStop();
  zdCloseDisplay();
  CTRuntimeShutdown();
  zarShutdown();
  closeRunLog();
  return 1;
}

int GameMain(void*) {
  if (!GameStartup()) return 0;
  // Without a state stack there is nothing to run: straight to the shutdown.
  if (TheGameStateStack == nullptr) return GameShutdown();
  TheGameStateStack->Update();
  TheGameSystems->ProfilerBeginFrame();
  startLoop();
  long frames = 0;
  while (TheGameStateStack->current != nullptr) {
    GameFrame();
    ++frames;
    if (TheRunOptions.frames >= 0 && frames >= TheRunOptions.frames) {
      zkPrintf("GameMain: stopping after %ld frames\n", frames);
      break;
    }
    if (zkQuitRequested()) {
      zkPrintf("GameMain: the window was closed or the program was asked to quit\n");
      break;
    }
    if (GameDataFailed) {
      zkPrintf("GameMain: the game's data failed; ending the run\n");
      break;
    }
  }
  zkPrintf("GameMain: no current state after %ld frames\n", frames);
  return GameShutdown() && !GameDataFailed;
}

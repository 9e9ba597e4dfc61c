#include "game/stage/maingamestate.h"
#include "game/audio/speechmanager.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/display/renderstate.h"
#include "engine/display/view.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/sound/zsound.h"
#include "game/devtools/debug.h"
#include "game/audio/musicmanager.h"
#include "game/audio/soundfxmanager.h"
#include "game/fx/screenfx.h"
#include "game/characters/animset.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/entities/splines.h"
#include "game/frontend/frontend.h"
#include "game/frontend/pausemenu.h"
#include "game/frontend/saveload.h"
#include "game/overlay/overlayset.h"
#include "game/shell/control.h"
#include "game/shell/controllerrumble.h"
#include "game/shell/gamemain.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/gamestats.h"
#include "game/shell/loadingspinner.h"
#include "game/shell/package.h"
#include "game/shell/videoplayback.h"
#include "game/world/worldsector.h"
#include "game/stage/herolog.h"
#include "game/stage/levelactions.h"
#include "game/stage/objecthooks_setpieces.h"
#include "game/stage/stagedebrief.h"
#include "game/stage/stagerange.h"
#include "game/stage/stagebosssection.h"
#include "game/stage/stagehud.h"
#include "game/world/camera.h"
#include "game/world/lookatpoints.h"
#include "game/world/maingameworld.h"
#include "runtime/ctruntime.h"

// CurrentAct, CurrentStage, StoryMode and PlayTime live with the statistics.
int32_t DeathReason = -1, EndLevelRequest = 0;
int32_t LoadingFinished = 0;
int32_t DrawPlayerPosition = 0;
int32_t HideOverlaysSwitch = 0;
int32_t LevelAmbientColour[3] = {0, 0, 0};
float FarClipScale = 0.0f;
bool CurrentHeroBox(float minimum[3], float maximum[3]) {
  PlayerEntity* h = ControlledHero();
  if (h == nullptr) return false;
  for (int a = 0; a < 3; ++a) minimum[a] = h->boundsMin[a], maximum[a] = h->boundsMax[a];
  return minimum[0] <= maximum[0];
}

// The screen's colour stays with the gas while the countdown runs.
bool CurrentHeroInGas() {
  const PlayerEntity* h = ControlledHero();
  return h != nullptr && (h->modeFlags & HMF_GAS_RUNNING) != 0;
}

bool CurrentHeroScopeMoving() {
  const PlayerEntity* h = ControlledHero();
  return h != nullptr && h->InSniperMode() &&
         (std::fabs(h->zoomRate) > 0.001f || (h->modeFlags & HMF_ZOOM_BOUNCE) != 0);
}

const char* const DeathReasonKeys[5] = {"STR_WHODEAD_YOU", "STR_WHODEAD_PARTNER", "STR_WHODEAD_BORSK",
                                        "STR_WHODEAD_MIRAVEL", "STR_WHODEAD_FAILURE"};

namespace {
MainGameGameState* currentStage() {
  return CurrentMainGameState != nullptr && CurrentMainGameState->stateId == GAMESTATE_MAINGAME
             ? static_cast<MainGameGameState*>(CurrentMainGameState)
             : nullptr;
}

void freezeStageCamera(int32_t frozen) {
  if (TheCameraManager != nullptr && TheCameraManager->current != nullptr) TheCameraManager->current->frozen = frozen;
}

void endStageAfterVideo() {
  if (MainGameGameState* s = currentStage()) s->EndStage();
}

// Opaque black at once, then a held fade to the picture (the update starts it
// once the world runs), longer in act 3 stage 2.
void fadeBackInAfterVideo() {
  MainGameGameState* s = currentStage();
  if (s == nullptr || s->world == nullptr || s->screenFade == nullptr) return;
  ScreenFade* f = s->screenFade;
  f->blendMode = 0;
  f->red = f->green = f->blue = 0.0f;
  f->fourth = 1.0f;
  f->alpha = f->startAlpha = 1.0f;
  const bool slow = CurrentAct == 3 && CurrentStage == 2;
  f->FadeTo(0.0f, slow ? 1.5f : 0.5f, 1, slow ? 2.0f : 1.0f);
  TheLoadingSpinner.Show();
}

// What a video playing over the stage asks of it.
class StageUnderVideo final : public InLevelVideoStage {
 public:
  void FreezeCamera(int32_t frozen) override { freezeStageCamera(frozen); }
  void HeroAtRest() override {
    PutControlledHeroAtRest();
    LogHeroAtRest();
  }
  void EndStage() override { endStageAfterVideo(); }
  void FadeBackIn() override { fadeBackInAfterVideo(); }
};
StageUnderVideo stageUnderVideo;
}  // namespace

const WorldTableRow WorldTable[kWorldCount] = {
    {"tovenar\\w_w1", 1, 1, 1},
    {"tovenar\\w_w1s1", 1, 1, 1},
    {"tovenar\\w_w1s2", 1, 2, 1},
    {"tovenar\\w_w1s3", 1, 3, 2},
    {"tovenar\\w_w2", 2, 1, 2},
    {"tovenar\\w_w2s1", 2, 1, 3},
    {"tovenar\\w_w2s2", 2, 2, 1},
    {"tovenar\\w_w2s3", 2, 3, 3},
    {"tovenar\\w_w3", 3, 1, 1},
    {"tovenar\\w_w3s1", 3, 1, 1},
    {"tovenar\\w_w3s2", 3, 2, 1},
    {"tovenar\\w_w3s3", 3, 3, 1},
    {"tovenar\\w_w4", 4, 1, 3},
    {"tovenar\\w_w4s1", 4, 1, 3},
    {"tovenar\\w_w4s2", 4, 2, 3},
    {"tovenar\\w_w4s3", 4, 3, 1},
    {"tovenar\\w_w4s4", 4, 4, 1},
    {"tovenar\\w_w5", 5, 1, 3},
    {"tovenar\\w_w5s1", 5, 1, 3},
    {"tovenar\\w_w5s2", 5, 2, 1},
    {"tovenar\\w_w5s3", 5, 3, 1},
    {"tovenar\\w_w2s1_test1", 0, 0, 1},
    {"tovenar\\w_w2s1_test2", 0, 0, 1},
    {"tovenar\\w_w2s1_test3", 0, 0, 1},
    {"tovenar\\w_w2s1_test4", 0, 0, 1},
    {"tovenar\\w_w2s1_test5", 0, 0, 1},
    {"tovenar\\w_w2s1_test6", 0, 0, 1},
    {"tovenar\\w_brannock_test1", 0, 0, 1},
    {"tovenar\\w_brannock_test2", 0, 0, 1},
    {"tovenar\\w_brannock_test3", 0, 0, 1},
    {"tovenar\\w_brannock_test4", 0, 0, 1},
    {"tovenar\\w_brannock_test5", 0, 0, 1},
    {"tovenar\\w_brannock_test6", 0, 0, 1},
    {"tovenar\\w_testsand_w3s1", 0, 0, 1},
    {"tovenar\\w_testsand_w3s2", 0, 0, 1},
    {"tovenar\\w_testsand_w3s3", 0, 0, 1},
    {"tovenar\\w_audioTest01", 0, 0, 1},
    {"tovenar\\w_grell", 1, 3, 1},
    {"tovenar\\w_solenka", 2, 1, 1},
    {"tovenar\\w_borsk", 4, 2, 1},
    {"tovenar\\w_tamsk", 5, 2, 1},
    {"tovenar\\w_castrel", 5, 3, 1},
    {"tovenar\\w_w2s3", 0, 0, 1},
    {"tovenar\\w_testhobbe", 0, 0, 1},
    {"tovenar\\w_phystest", 0, 0, 1},
    {"tovenar\\w_test04pardo_0", 0, 0, 1},
    {"tovenar\\w_test05quinny_0", 0, 0, 1},
    {"tovenar\\w_test_level01", 0, 0, 1},
    {"tovenar\\w_levelend", 6, 2, 1},
    {"tovenar\\w_animviewer", 0, 0, 1},
    {"tovenar\\w_w2s3_solenka", 2, 3, 1},
    {"tovenar\\w_shootinggallery", 7, 0, 1},
};

const int32_t StorySequence[kStorySteps] = {1, 3, 48, 5, 6, 7, 48, 9, 10, 11, 48, 13, 14, 48, 18, 19, 20, 48};

float FarClipDistance(int32_t c) {
  switch (c) {
    case 0: return 5000.0f;
    case 1: return 15000.0f;
    case 3: return 45000.0f;
    default: return 30000.0f;
  }
}

namespace {

const WorldTableRow& rowOf(int32_t index) { return WorldTable[(index >= 0 && index < kWorldCount) ? index : 0]; }

bool isActName(int32_t index) { return index == 0 || index == 4 || index == 8 || index == 12 || index == 17; }

// The level file's name as LoadWorldFile reads it (an act's name plays its first stage).
void levelFileName(int32_t index, char* out, size_t capacity) {
  std::snprintf(out, capacity, isActName(index) ? "%ss1.teb" : "%s.teb", rowOf(index).name);
}

void requestState(int32_t id, int32_t parameter, uintptr_t third) {
  if (TheGameStateStack == nullptr) return;
  GameStateRequest r;
  r.stateId = id;
  r.parameter = parameter;
  r.words[1] = third;
  TheGameStateStack->RequestState(&r);
}

}  // namespace

MainGameGameState::MainGameGameState(const GameStateRequest* request, const char* displayName)
    : GameState(request, displayName) {
  LoadingFinished = 0;
  PlayTime = 0.0f;
  PlayActive = 0;
  CurrentMainGameState = this;
  // The level script's "video over" conditions start afresh with every stage.
  std::memset(VideoOverFlags, 0, sizeof VideoOverFlags);
  SetInLevelVideoStage(&stageUnderVideo);
  zkHeapPushOwner("MainGame");
  if (TheMusicManager != nullptr) TheMusicManager->Stop(0);
  worldIndex = request != nullptr ? request->parameter : 0;
  if (worldIndex < 0 || worldIndex >= kWorldCount) {
    zkPrintf("MainGameGameState::MainGameGameState: *** WARNING *** world %d is not in the world table; playing world 0\n",
             worldIndex);
    worldIndex = 0;
  }
  CurrentWorldIndex = worldIndex;
  secondWord = request != nullptr ? request->words[0] : 0;
  CurrentAct = rowOf(worldIndex).act;
  CurrentStage = rowOf(worldIndex).stage;
  BuildLoadingScreen();
  BuildScreens();
  DeathReason = -1;
  deathMenuBlocked = -1;
  // Each stage counts from nothing: a restart's attempt starts afresh too (a
  // checkpoint's restart brings back the counts it stored).
  GameStatsRecords[0].Clear();
  // The reset makes fresh shared class instances without deleting the ones it
  // replaces (made at start-up or by the previous stage): they go first.
  CTDeleteSharedClassInstances(1);
  ResetSharedEntityClassInstances();
  // The shared animation sets look their segments up afresh in the new stage's models.
  CAnimSet::ClearShared();
  worldLoadDelay = 1.5f;
  worldLoaded = 0;
  LoadEnvironmentTexture("general\\effects", "envir01.bmp");
  zkPrintf("we have %d free memory\n", int(zkHeapGetFree(nullptr)));
  pauseAllowed = 0;
  if (TheSoundFXManager != nullptr) TheSoundFXManager->SetReverb(0, 127, 127, 127);
  CreateScreenFX(&TheScreenFX);
}

MainGameGameState::~MainGameGameState() {
  DestroyScreenFX(&TheScreenFX);
  CloseBriefing("the stage ends");
  EndCaptainScene();
  if (TheMusicManager != nullptr) TheMusicManager->Stop(1);
  if (TheCameraManager != nullptr) TheCameraManager->SetCamera(nullptr);
  camera = nullptr;
  delete deathPage;
  deathPage = nullptr;
  DestroyStageHud();
  delete world;
  world = nullptr;
  ShutdownCharacterWorld();
  CTDeleteSharedClassInstances(1);
  if (ThePackageManager != nullptr) ThePackageManager->DeleteUnloadedPackages();
  zdSetRenderState(ZRENDERSTATE_FOG, 0, 0);
  // A level's leave to use the scope lasts for that level only.
  SniperModeAllowed = 0;
  zkHeapPopOwner();
  // A muted picture does not outlive the stage.
  if (TheGameSettings != nullptr) {
    TheGameSettings->targetSaturation = 128.0f;
    TheGameSettings->saturationRate = 1.0f;
  }
  PlayActive = 0;
  if (CurrentMainGameState == this) {
    CurrentMainGameState = nullptr;
    SetInLevelVideoStage(nullptr);
  }
}

namespace {

// Ends the run: the stage cannot be played for what its level file `is`.
void failStage(const char* worldName, const char* file, const char* is) {
  char text[1024];
  std::snprintf(text, sizeof text,
                "The stage \"%s\" cannot be played: its level file \"%s\" in the game's data \"%sallpaks.pc\" %s.",
                worldName, file, zProgramFolder, is);
  GameDataFailure(text);
}

}  // namespace

int32_t MainGameGameState::LoadWorldFile(const char* worldName) {
  if (world != nullptr) return 0;
  char level[160];
  if (isActName(worldIndex)) {
    std::snprintf(level, sizeof level, "%ss1", worldName);
    StoryMode = 1;
  } else {
    std::snprintf(level, sizeof level, "%s", worldName);
    if (StoryMode == -1) StoryMode = 0;
  }
  char objectName[200];
  std::snprintf(objectName, sizeof objectName, "%s_globalsector", level);
  world = new MainGameWorld(this, objectName);
  if (world == nullptr) return 0;
  CreateStageHud(this);
  char file[200];
  std::snprintf(file, sizeof file, "%s.teb", level);
  ZPackage* allpaks = ThePackageManager != nullptr ? ThePackageManager->allpaks : nullptr;
  const int parsed = world->ParseTETFile(file, allpaks, 0);
  if (!parsed)
    zkPrintf("MainGameGameState::LoadWorldFile: *** ERROR *** the level file \"%s\" could not be read\n", file);
  // The reader reads past what it does not know; whoever runs the game hears
  // once that the stage is what could be read of its file (the log has each
  // error).
  if (const int32_t errors = world->ReadErrors(); errors > 0) {
    const char* plural = errors == 1 ? "" : "s";
    zkPrintf("MainGameGameState::LoadWorldFile: *** WARNING *** the level file \"%s\" was read with %d error%s\n", file,
             int(errors), plural);
    std::fprintf(stderr, "QWpc: the level file \"%s\" in the game's data \"%sallpaks.pc\" was read with %d error%s (see "
                 "the log)\n", file, zProgramFolder, int(errors), plural);
  }
  if (parsed && world->m_sectorCount > 0 && world->m_sectors != nullptr && ControlledHero() == nullptr &&
      !IsCaptainsOffice(worldName)) {
    // A stage is played through its hero: one whose level places none for the
    // player (a record the reader could not make out) cannot be played.
    zkPrintf("MainGameGameState::LoadWorldFile: *** ERROR *** the level file \"%s\" places no hero for the player\n",
             file);
    failStage(worldName, file, "places no hero for the player to control");
    return 0;
  }
  if (!parsed || world->m_sectorCount == 0 || world->m_sectors == nullptr) {
    // Without its level the stage cannot be played, nor with part of it (a
    // reader that gave up half-way leaves sectors without their links): the
    // player is told which file failed and the run ends (see UpdateManagers).
    failStage(worldName, file, "is missing or damaged");
    return 0;
  }
  world->BindSectors();
  // The level's look comes from its first sector.
  CTWorldSector* first = world->m_sectors[0];
  if (first != nullptr) {
    for (int c = 0; c < 3; ++c) LevelAmbientColour[c] = first->m_colour1[c];
    if (first->m_flags & 0x4) {
      for (int c = 0; c < 3; ++c) world->fogColour[c] = world->targetFogColour[c] = float(first->m_colour2[c]);
      const float nearValue = first->m_values[0] == 33333.0f ? 0.0f : first->m_values[0];
      world->fogNear = world->targetFogNear = nearValue;
      world->fogFar = world->targetFogFar = first->m_values[1];
      zdSetRenderState(ZRENDERSTATE_FOG, 1, 0);
      zdSetFogColour(int32_t(world->fogColour[0]), int32_t(world->fogColour[1]), int32_t(world->fogColour[2]));
      zdSetFogRange(world->fogNear, world->fogFar);
    } else {
      zdSetRenderState(ZRENDERSTATE_FOG, 0, 0);
    }
  }
  const float far = FarClipDistance(rowOf(worldIndex).farClipClass);
  holdBossFog = 0;
  if (TheGameSettings != nullptr) {
    TheGameSettings->fogNearOverride = TheGameSettings->fogFarOverride = -1.0f;
    TheGameSettings->farClip = far;
  }
  zdSetClipDistances(TheGameSettings != nullptr ? TheGameSettings->nearClip : 5.0f, far);
  zdApplyCamera();
  FarClipScale = far * 0.00006666667f;
  world->UpdateSectorStreaming();
  world->CreateLevelCameras();
  InitialiseSectorSplines(world);
  return 1;
}

void MainGameGameState::Activate() {
  GameState::Activate();
  if (world != nullptr) world->UpdateSectorStreaming();
  // The game's sound bank, then the stage's own sounds (the target range has none).
  if (TheSoundFXManager != nullptr) {
    TheSoundFXManager->LoadSoundBankPackage("general\\genericsound");
    char stageSounds[64] = "general\\lvpellimore";
    if (worldIndex != 48)
      std::snprintf(stageSounds, sizeof stageSounds, "general\\lv%dstg%dsound", int(CurrentAct), int(CurrentStage));
    if (worldIndex == 48 || !(CurrentAct == 7 && CurrentStage == 0)) TheSoundFXManager->LoadSoundBankPackage(stageSounds);
  } else if (ThePackageManager != nullptr) {
    char name[64] = "general\\genericsound";
    ThePackageManager->RequestPackage(name, 4, 0, 0);
  }
  promptPhase = 0;
  TheLoadingSpinner.Hide(1);
}

void MainGameGameState::UpdateManagers() {
  if (world != nullptr && world->state == WORLD_RUNNING && !paused) PlayTime += FrameTime;
  if (deathAction != 0) {
    deathActionDelay -= FrameTime;
    if (deathActionDelay <= 0.0f) {
      if (deathAction == 1) requestState(GAMESTATE_MAINGAME, worldIndex, 0);
      if (deathAction == 2) TheLoadingSpinner.Show();
      deathAction = 0;
      EndState();
    }
    return;
  }
  if (EndLevelRequest == 1) {
    EndLevelRequest = 0;
    EndStage();
  }
  if (saveStep != 0) {
    UpdateSaveScreen();
    return;
  }
  if (!worldLoaded) {
    PlayActive = 0;
    worldLoadDelay -= FrameTime;
    if (worldLoadDelay <= 0.0f) {
      const int32_t loaded = LoadWorldFile(rowOf(worldIndex).name);
      if (TheCameraManager != nullptr) TheCameraManager->SetCamera(camera);
      if (world != nullptr) world->UpdateSectorStreaming();
      worldLoaded = 1;
      if (loaded) StartCaptainScene(this, rowOf(worldIndex).name);
      if (!loaded) {
        // Without the level's sectors nothing would ever arrive and the loading
        // screen would stay for good: the run has been ended with a message
        // (LoadWorldFile); this state ends with it.
        zkPrintf("MainGameGameState::UpdateManagers: *** ERROR *** the stage \"%s\" has no level to play\n",
                 rowOf(worldIndex).name);
        TheLoadingSpinner.Show();
        EndState();
      }
    }
    GameState::UpdateManagers();
    return;
  }
  UpdateBriefing();
  if (world == nullptr || world->m_sectorCount == 0) return;
  // The characters spread their perception over 15 frames: the phase turns
  // once a frame of play. Not while the stage loads: that lasts as long as the
  // disk takes, and the characters would start in a different phase each
  // time (a replayed run would not play the same).
  if (world->state == WORLD_RUNNING && !paused) AdvanceCharacterPerceptionPhase();
  const bool deathPending = DeathReason >= 0;
  // Cut-scenes play between black bars.
  if (world->state == WORLD_RUNNING && cinematicSet != nullptr) {
    if (CutsceneActive && !cinematicSet->IsShown()) cinematicSet->Show(0.5f, 0.0f);
    if (!CutsceneActive && cinematicSet->IsShown()) cinematicSet->Hide(0.5f, 0.0f);
  }
  // A held fade to the picture (play's start, the end of a video) brings the
  // HUD and its overlays back with it, unless a cut-scene or a death keeps
  // them off.
  if (world->state > WORLD_WAITING && screenFade != nullptr && screenFade->phase == ScreenFade::PHASE_HELD) {
    if (!CutsceneActive && !deathPending) ShowStageHud(2.0f);
    screenFade->Start();
  }
  if (deathPending) ShowDeathMenu(DeathReason);
  UpdateFog();
  GameState::UpdateManagers();
  world->Update();
  UpdateStageBossSection(this);
  UpdateStageHud(world);
  if (world->state == WORLD_RUNNING && (screenFade == nullptr || screenFade->phase == ScreenFade::PHASE_DONE))
    pauseAllowed = 1;
  UpdateCaptainScene(this);
  if (world->state <= WORLD_LOADED) zsPauseAllVoices(1);
  if (world->state != WORLD_LOADED && !(world->state > WORLD_LOADED && deathPending)) {
    UpdateSaturation();
    return;
  }
  UpdateLoadingPrompt();
  if (deathPending) {
    pauseAllowed = 0;
    UpdateSaturation();
    return;
  }
  const Controller& c = Controllers[CurrentController & 3];
  if (!c.Pressed(15) && !c.Pressed(19)) {
    UpdateSaturation();
    return;
  }
  if ((CurrentAct == 4 || CurrentAct == 5) && CurrentStage == 1) {
    WeaponSoundRange = 20.0f;
    WorldSoundRange = 25.0f;
  }
  CloseBriefing("play starts");
  zsPauseAllVoices(0);
  // Kept so that a video at the very start can cut the sound short.
  if (TheSoundFXManager != nullptr) TheSoundFXManager->startVoice = TheSoundFXManager->PlaySample(0, 1.0f);
  PlayActive = 1;
  world->SetState(WORLD_RUNNING);
  if (world->lookAtPoints != nullptr) world->lookAtPoints->Init();
  Controllers[CurrentController & 3].LockOutChannel(8, 0.5f);
  if (screenFade != nullptr) {
    screenFade->red = screenFade->green = screenFade->blue = 0.0f;
    screenFade->alpha = 1.0f;
    screenFade->FadeTo(0.0f, 2.0f, 1, 0.0f);
  }
  if (loadingSet != nullptr && loadingSet->IsShown()) loadingSet->Hide(0.3f, 0.0f);
  ShowStageHud(2.0f);
  zkPrintf("MainGameGameState::UpdateManagers: play starts\n");
  UpdateSaturation();
}

void MainGameGameState::UpdateFog() {
  if (world == nullptr || world->m_sectorCount == 0 || world->m_sectors == nullptr) return;
  CTWorldSector* first = world->m_sectors[0];
  float minimum[3], maximum[3];
  if (CurrentHeroBox(minimum, maximum)) {
    if (fogSectors.size() < size_t(world->m_sectorCount)) fogSectors.resize(size_t(world->m_sectorCount));
    const int32_t n = world->FindSectorsOverlapping(minimum, maximum, fogSectors.data(), int32_t(fogSectors.size()));
    for (int32_t i = 0; i < n; ++i) {
      CTWorldSector* s = world->m_sectors[fogSectors[size_t(i)]];
      if (s == nullptr || !(s->m_flags & 0x4)) continue;
      if (fogWriteBack) {
        // The developer page's values go into the sector.
        for (int c = 0; c < 3; ++c) s->m_colour2[c] = uint8_t(world->targetFogColour[c]);
        s->m_values[0] = world->targetFogNear;
        s->m_values[1] = world->targetFogFar;
        fogWriteBack = 0;
        continue;
      }
      for (int c = 0; c < 3; ++c) world->targetFogColour[c] = float(s->m_colour2[c]);
      if (first != nullptr) first->m_flags |= 0x4;  // fog stays on from now on
      if (!holdBossFog) {
        world->targetFogNear = s->m_values[0];
        world->targetFogFar = s->m_values[1];
        if (world->fogNear == 33333.0f) world->fogNear = 0.0f;
      }
    }
  }
  if (first == nullptr || !(first->m_flags & 0x4) || world->state != WORLD_RUNNING) return;
  for (int c = 0; c < 3; ++c) world->fogColour[c] += (world->targetFogColour[c] - world->fogColour[c]) / 128.0f;
  world->fogNear += (world->targetFogNear - world->fogNear) / 32.0f;
  world->fogFar += (world->targetFogFar - world->fogFar) / 32.0f;
  zdSetFogColour(int32_t(world->fogColour[0]), int32_t(world->fogColour[1]), int32_t(world->fogColour[2]));
  zdSetFogRange(world->fogNear, world->fogFar);
  zdSetClipDistances(TheGameSettings != nullptr ? TheGameSettings->nearClip : 5.0f, world->fogFar * 2.0f);
  zdApplyCamera();
  if (TheGameSettings != nullptr && TheGameSettings->fogNearOverride == -1.0f &&
      TheGameSettings->fogFarOverride == -1.0f) {
    TheGameSettings->fogNearOverride = world->targetFogNear;
    TheGameSettings->fogFarOverride = world->targetFogFar;
    for (int c = 0; c < 3; ++c) TheGameSettings->fogColourOverride[c] = int32_t(world->targetFogColour[c]);
  }
}

void MainGameGameState::UpdateSaturation() {
  if (TheGameSettings == nullptr || DeathReason >= 0) return;
  if (CurrentHeroInGas()) return;
  // The hero's update runs first in the frame: resetting the colour here
  // would undo the scope's ease every frame and its zoom would never show.
  if (CurrentHeroScopeMoving()) return;
  constexpr int kCheatWord = 76, kMutedCheat = 7;
  const bool muted = (GameStatsRecords[2].words[kCheatWord + kMutedCheat] & 1) != 0 && !paused && !CutsceneActive;
  TheGameSettings->targetSaturation = muted ? 32.0f : 128.0f;
  TheGameSettings->saturationRate = 0.05f;
}

void MainGameGameState::RenderScene() {
  if (world == nullptr || world->m_sectorCount == 0 || world->state == WORLD_WAITING) return;
  if (saveStep != 0) {
    if (TheSaveLoad != nullptr) TheSaveLoad->Render();
    return;
  }
  world->Render();
  world->RenderSecondPass();
  RenderCaptainScene();
  if (DrawPlayerPosition && TheDebug != nullptr) {
    static const char* const kLabels[2] = {"Player Position %.2f %.2f %.2f ", "Buddy Position %.2f %.2f %.2f "};
    for (int i = 0; i < 2; ++i) {
      const GameEntity* hero = world->heroes[i];
      if (hero == nullptr) continue;
      char line[96];
      const ZVector& p = hero->transform.position;
      std::snprintf(line, sizeof line, kLabels[i], double(p.x), double(p.y), double(p.z));
      TheDebug->Print(-190.0f, i == 0 ? 40.0f : 0.0f, line, 127, 127, 127, nullptr);
    }
  }
}

// The screen effect captures everything the state draws between the two
// passes (scene, effects, overlays) while the picture is muted or tinted.
void MainGameGameState::RenderBackground() {
  GameState::RenderBackground();
  BeginScreenFX(&TheScreenFX);
}

void MainGameGameState::RenderForeground() {
  GameState::RenderForeground();
  EndScreenFX(&TheScreenFX);
  if (world != nullptr && world->state != WORLD_WAITING) world->RenderShadowMaps();
}

// Restart asks for the stage this state was started with, never the next one.
PauseMenuBase* MainGameGameState::CreatePauseMenu() { return new PauseMenu(this, worldIndex); }

void MainGameGameState::Pause() {
  if (saveStep != 0) return;
  GameState::Pause();
  // The base refuses during cut-scenes and black fades: then the music and
  // the world play on.
  if (!paused) return;
  if (TheMusicManager != nullptr) TheMusicManager->FadeToVolume(0.0f);
  if (world != nullptr) world->OnPause();
  StageHudOnPause(1);
  TargetRangeOnPause(1);
  // The text stands where the menu's lower items are, and its set is not
  // updated while paused: it goes at once rather than over the menu.
  if (helpTextSet != nullptr && (helpTextSet->flags & OSF_VISIBLE) && helpTextSet->alpha > 0.0f) {
    helpTextSet->FadeTo(0.0f, 0.0f, 0.0f);
    helpTextPaused = 1;
  }
  // The line being spoken waits with the game.
  if (TheSpeechManager != nullptr) TheSpeechManager->PauseSpeech(true);
}

void MainGameGameState::Unpause(int32_t clear) {
  GameState::Unpause(clear);
  if (TheMusicManager != nullptr) TheMusicManager->RestoreVolume();
  if (world != nullptr) world->OnUnpause();
  StageHudOnPause(0);
  TargetRangeOnPause(0);
  if (helpTextPaused && helpTextSet != nullptr) helpTextSet->FadeTo(1.0f, 0.0f, 0.0f);
  helpTextPaused = 0;
  if (TheSpeechManager != nullptr) TheSpeechManager->PauseSpeech(false);
}

void MainGameGameState::LoadWorld(int32_t index) {
  CurrentAct = rowOf(index).act;
  CurrentStage = rowOf(index).stage;
  requestState(GAMESTATE_MAINGAME, index, 0);
  EndState();
}

bool StageInData(int32_t worldIndex) {
  if (worldIndex < 0 || worldIndex >= kWorldCount) return false;
  char file[200];
  levelFileName(worldIndex, file, sizeof file);
  // Without the data's package nothing can be told: the world counts as there.
  ZPackage* allpaks = ThePackageManager != nullptr ? ThePackageManager->allpaks : nullptr;
  return allpaks == nullptr || zkGetFileSize(allpaks, file, 0) > 0;
}

void MainGameGameState::ReloadWorld() {
  requestState(GAMESTATE_MAINGAME, worldIndex, 0);
  EndState();
}

void MainGameGameState::EndStage() {
  if (screenFade != nullptr) {
    screenFade->red = screenFade->green = screenFade->blue = 0.0f;
    screenFade->alpha = 0.0f;
    screenFade->FadeTo(1.0f, 0.0f, 0, 0.0f);
  }
  // The office and the target range come back here once their save screen
  // has closed; so does any stage the story's save screen was opened from.
  if (stageEnded && worldIndex != 48 && worldIndex != 51 && saveStep != -1) return;
  SkipRenderFrames = 2;
  if (TheSoundFXManager != nullptr) TheSoundFXManager->SetReverb(0, 127, 127, 127);
  CheckpointActive = 0;
  stageEnded = 1;
  HideStageHud(0.0f);
  if (TheControllerRumble != nullptr) TheControllerRumble->StopAll();
  zkPrintf("MainGameGameState::EndStage: world %d ends\n", worldIndex);
  // The progress words of the statistics records: the world after the
  // debrief and the furthest story step reached.
  constexpr int kNextWorld = 56, kFurthestStep = 57;
  if (StoryMode != 0) {
    GameStats& totals = GameStatsRecords[2];
    if (totals.words[kFurthestStep] < StoryStep + 1) totals.words[kFurthestStep] = StoryStep + 1;
    if (StoryStep >= 0 && StoryStep < kStorySteps && StorySequence[StoryStep] == 48) {
      // The office ends an act: the player is offered a save first, and the
      // save screen's close brings us back here to go on with the story.
      if (saveStep == 0) {
        OpenSaveScreen();
        return;
      }
      if (saveStep != -1) return;
      ++StoryStep;
      if (StoryStep < kStorySteps) requestState(GAMESTATE_MAINGAME, StorySequence[StoryStep], 0);
      EndState();
      return;
    }
    ++StoryStep;
    // After the story's last step no entry follows: the next world stays as it was.
    if (StoryStep >= 0 && StoryStep < kStorySteps) {
      int32_t next = StorySequence[StoryStep];
      if (next == 48 && StoryStep + 1 < kStorySteps) next = StorySequence[StoryStep + 1];
      totals.words[kNextWorld] = next;
      requestState(GAMESTATE_POSTLEVELDEBRIEF, 0, 0);
    }
    EndState();
    return;
  }
  if (AllStagesRun) {
    // Act I has no stage 2: its run goes from world 1 to world 3.
    GameStatsRecords[3].words[kNextWorld] = worldIndex + 1 == 2 ? 3 : worldIndex + 1;
    requestState(GAMESTATE_POSTLEVELDEBRIEF, 0, 0);
    EndState();
    return;
  }
  if (worldIndex == 51 && EndTargetRangeStage(this)) return;
  if (worldIndex == 48 || worldIndex == 51) {
    EndState();
    return;
  }
  requestState(GAMESTATE_POSTLEVELDEBRIEF, 0, uintptr_t(-1));
  EndState();
}

void MainGameGameState::OpenSaveScreen() {
  saveStep = 1;
  if (TheSaveLoad == nullptr) {
    // No save driver: nothing can be saved, and the story goes on.
    zkPrintf("MainGameGameState::OpenSaveScreen: *** WARNING *** no save driver; the story goes on unsaved\n");
    saveStep = -1;
    EndStage();
    return;
  }
  // A stage started without the front end has no pages up yet.
  if (TheSaveLoad->overlays == nullptr) {
    TheSaveLoad->Open();
    saveScreenBuilt = 1;
  }
  TheSaveLoad->BeginSave();
  // The stage is no longer drawn (RenderScene); the black of the stage's end
  // would otherwise cover the pages and the save interface's messages.
  if (screenFade != nullptr) {
    screenFade->alpha = screenFade->startAlpha = screenFade->targetAlpha = 0.0f;
    screenFade->phase = ScreenFade::PHASE_DONE;
  }
  if (helpTextSet != nullptr) helpTextSet->Hide(0.5f, 0.0f);
  zkPrintf("MainGameGameState::OpenSaveScreen: the save screen is open\n");
}

void MainGameGameState::UpdateSaveScreen() {
  // Once closed, the state is on its way out: the story must go on only once.
  if (saveStep != 1) return;
  if (TheSaveLoad != nullptr) {
    // Back declines, as on the front end's pages; the press that ended the
    // stage must not answer, so only once the question is up.
    if (TheSaveLoad->state == CSaveLoad::SAVE_CONFIRM && TheSaveLoad->PromptOnScreen() &&
        Controllers[CurrentController & 3].Pressed(10)) {
      zkPrintf("MainGameGameState: prompt answered no\n");
      TheSaveLoad->Answer(2);
    }
    TheSaveLoad->Update();
    if (TheSaveLoad->state != CSaveLoad::IDLE) return;
    if (saveScreenBuilt) {
      TheSaveLoad->Close();
      saveScreenBuilt = 0;
    }
  }
  zkPrintf("MainGameGameState::UpdateSaveScreen: the save screen has closed\n");
  saveStep = -1;
  EndStage();
}

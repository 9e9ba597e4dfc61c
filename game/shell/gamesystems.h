// GameSystems: what the shell asks of the subsystems that stand above it
// (sound and music, effects, overlays, cameras, the developer tools, the front
// end and the stage) while it starts the game, runs its frames and drives its
// states. The shell includes none of them: the program installs the one
// implementation that reaches them all (game/stage) before start-up. Until
// then every call does nothing, as for tests that drive the shell alone.
#pragma once

#include <cstdint>

class GameEntity;
class GameState;
class ResourceActor;
struct GameStateRequest;
struct ZActorInstance;
struct ZNodeInstance;
struct ZVector;
class CPackage;

class GameSystems {
 public:
  virtual ~GameSystems() = default;

  // Start-up creates the long-lived services; shutdown deletes them in three
  // steps: before the packages go, before the states go, and last.
  enum ShutdownStep { BEFORE_PACKAGES, BEFORE_STATES, LAST };
  // The level runtime has started: the stage installs its conditions and actions.
  virtual void RuntimeStarted() {}
  virtual void CreateServices() {}
  virtual void DestroyServices(ShutdownStep /*step*/) {}

  // The frame loop, in the order it calls them.
  virtual void FrameBegin() {}
  virtual void UpdateCameras() {}
  virtual void ProfilerBeginFrame() {}
  virtual void UpdateAudio() {}
  // The profiler's end of frame, the debug pages and the status lines (in the scene).
  virtual void DrawDeveloperPages() {}
  virtual void FrameEnd() {}

  // The states above the shell's own (null: not available).
  virtual GameState* CreateState(const GameStateRequest* /*request*/) { return nullptr; }
  // The developer menus follow the state stack; a state's "gamestate" menu.
  virtual void StatesChanged() {}
  virtual void BuildStateDebugMenu(GameState* /*state*/) {}
  // The language's string table as the front end loads it.
  virtual void LoadStringTable(int32_t /*language*/) {}
  virtual void HideDebugDisplay() {}
  // A save or a load is being written or read.
  virtual bool SaveOrLoadBusy() { return false; }

  // A state's own effect and overlay managers.
  virtual void CreateStateManagers(GameState* /*state*/) {}
  virtual void DestroyStateManagers(GameState* /*state*/) {}
  virtual void StateActivated(GameState* /*state*/) {}
  virtual void StateDeactivated(GameState* /*state*/) {}
  virtual void UpdateOverlays(GameState* /*state*/) {}
  virtual void RenderOverlays(GameState* /*state*/) {}
  virtual void UpdateEffectsAlways(GameState* /*state*/) {}
  virtual void UpdateEffects(GameState* /*state*/) {}
  virtual void DrawEffectsPreScene(GameState* /*state*/) {}
  virtual void DrawEffects(GameState* /*state*/) {}
  virtual bool HasHidingEffects(GameState* /*state*/) { return false; }
  virtual bool HasEffectManager(GameState* /*state*/) { return false; }
  // An animation event's effect at an actor's node: following the node, or
  // placed once where it is.
  virtual void StartAnimEffect(GameState* /*state*/, const char* /*effect*/, ResourceActor* /*actor*/,
                               ZActorInstance* /*instance*/, ZNodeInstance* /*node*/, float /*lifetime*/,
                               bool /*fixed*/) {}
  // An actor resource is being deleted: no effect may go on following its
  // nodes (the effects that do end, in every state's manager).
  virtual void ActorDeleted(ResourceActor* /*actor*/) {}

  // Sound effects and music.
  virtual void PlaySample(int32_t /*id*/, float /*volume*/) {}
  // The plays by name give what they started (a voice or a cue's id), -1 none.
  virtual int32_t PlaySampleByCrc(uint32_t /*crc*/, float /*volume*/, float /*pitch*/, float /*pan*/,
                                  int32_t /*loop*/, int32_t /*flags*/) {
    return -1;
  }
  virtual int32_t PlaySample3DByCrc(uint32_t /*crc*/, ZVector* /*at*/, float /*volume*/, float /*pitch*/,
                                    int32_t /*loop*/, int32_t /*flags*/, float /*range*/) {
    return -1;
  }
  // Stops what a play by that name started, if it still plays that sound.
  virtual void StopStartedSound(uint32_t /*crc*/, int32_t /*started*/) {}
  // Whether what a play by that name started still plays that sound.
  virtual bool StartedSoundPlays(uint32_t /*crc*/, int32_t /*started*/) { return false; }
  virtual void StopSampleByName(const char* /*name*/) {}
  virtual bool HasSoundEffects() { return false; }
  virtual void UpdateAmbientSound(float /*seconds*/) {}
  virtual void PauseAmbientSound() {}
  virtual void ResumeAmbientSound() {}
  virtual void StopStartVoice() {}
  // A video over a stage: the render targets of the stage's picture (the
  // screen effect's) are let go while it plays and made again after it.
  virtual void ReleaseScreenTargets() {}
  virtual void RestoreScreenTargets() {}
  virtual void GetReverb(int32_t /*out*/[4]) {}
  virtual void SetReverb(int32_t /*type*/, int32_t /*a*/, int32_t /*b*/, int32_t /*c*/) {}
  virtual void SoundPackageLoaded(CPackage* /*package*/) {}
  virtual void StopMusic(int32_t /*how*/) {}
  // The track a video interrupted (-1: none); playing it again forgets it.
  virtual int32_t RememberedTrack() { return -1; }
  virtual void PlayRememberedTrack() {}
  virtual void SetMusicVolumeNow(int32_t /*volume*/) {}

  // The level world and its cameras.
  virtual void PackageArrived(CPackage* /*package*/) {}
  // Where the current camera stands and looks (false: there is none).
  virtual bool CurrentCameraView(ZVector* /*position*/, ZVector* /*target*/) { return false; }
  // Where the engine camera stands for the present while the controlled hero
  // looks through his scope (false: the camera's own view).
  virtual bool ScopeView(ZVector* /*eye*/, ZVector* /*target*/) { return false; }
  virtual bool DebugCameraFixed() { return false; }
  virtual bool IsHero(const GameEntity* /*entity*/) { return false; }
  // An animation event for a prop's own handler.
  virtual void PropAnimEvent(GameEntity* /*prop*/, ResourceActor* /*actor*/, ZNodeInstance* /*node*/, int32_t /*kind*/,
                             char* /*text*/) {}
  // Developer text on the screen (2D units, origin at the centre).
  virtual void DebugPrint(float /*x*/, float /*y*/, const char* /*text*/, int32_t /*r*/, int32_t /*g*/,
                          int32_t /*b*/) {}
};

// Never null: the do-nothing systems until the program installs its own.
extern GameSystems* TheGameSystems;
void InstallGameSystems(GameSystems* systems);

/*
 * Connects the general game-system calls to the services of the stage layer: debug pages, sound,
 * music, cameras, profiler, effect data and saves. One static object is registered; through it the
 * services are created, driven each frame and destroyed in three steps, all by way of global
 * pointers. Effect and overlay managers belong to a GameState instead, and activating a state
 * makes its effect manager and camera the current ones. Calls forwarded to a service test its
 * pointer first, so without the service they do nothing or return a neutral answer.
 */
#include "game/stage/stagesystems.h"

#include "engine/actor/zactor.h"
#include "engine/display/renderstate.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zmaths.h"
#include "game/audio/musicmanager.h"
#include "game/audio/soundfxmanager.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/devtools/debug.h"
#include "game/devtools/debugmenugui.h"
#include "game/devtools/developerstates.h"
#include "game/devtools/profiler.h"
#include "game/entities/lightnodes.h"
#include "game/entities/props.h"
#include "game/frontend/frontend.h"
#include "game/frontend/saveload.h"
#include "game/fx/effectdata.h"
#include "game/fx/effectmanager.h"
#include "game/fx/effecttransform.h"
#include "game/fx/screenfx.h"
#include "game/fx/shadows.h"
#include "game/overlay/overlayset.h"
#include "game/shell/gamemain.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/gamesystems.h"
#include "game/shell/resourceactor.h"
#include "game/shell/videoplayback.h"
#include "game/stage/levelactions.h"
#include "game/stage/maingamestate.h"
#include "game/stage/stagedebrief.h"
#include "game/world/camera.h"
#include "game/world/maingameworld.h"

namespace {

// Takes the pointer by reference so that the global or member itself becomes null, which is what
// the null tests elsewhere rely on. Deleting a null pointer does nothing, so a step may meet a
// service that was not made.
template <typename T>
void deleteAndClear(T*& object) {
  delete object;
  object = nullptr;
}

class StageSystems : public GameSystems {
 public:
  void RuntimeStarted() override { InstallStageHandlers(); }

  void CreateServices() override {
    TheDebug = new CDebug;
    TheDebugMenuGui = new CDebugMenuGui;
    DebugMenuSwitch = TheRunOptions.debugMenu ? 1 : 0;
    TheMusicManager = new MusicManager;
    TheSoundFXManager = new SoundFXManager;
    TheCameraManager = new CameraManager;
    // The developer's free camera (switched on from the debug menu).
    if (TheDebug != nullptr) TheDebug->debugCamera = new FlyAroundCam(nullptr);
    TheProfiler = new CProfiler;
    TheEffectData = new CEffectData;
    TheSaveLoad = new CSaveLoad;
  }

  // Each step deletes only its own group, so the caller must run all three, in order: packages,
  // states, last. A service in a later group can still be used while the earlier groups are going.
  void DestroyServices(ShutdownStep step) override {
    switch (step) {
      case BEFORE_PACKAGES:
        // The captain's briefing plays from the music manager's package,
        // which goes with the packages: the briefing goes before them.
        if (CurrentMainGameState != nullptr && CurrentMainGameState->stateId == GAMESTATE_MAINGAME)
          static_cast<MainGameGameState*>(CurrentMainGameState)->CloseBriefing("the game shuts down");
        deleteAndClear(TheDebugMenuGui);
        deleteAndClear(TheSoundFXManager);
        break;
      case BEFORE_STATES:
        // With the effect data gone, ActorDeleted returns at once, so actors deleted along with
        // the states no longer search the effect managers.
        deleteAndClear(TheEffectData);
        deleteAndClear(TheMusicManager);
        break;
      case LAST:
        if (TheDebug != nullptr) {
          // The camera manager must not keep a pointer to the free camera about to be deleted. The
          // comparison needs both objects, so it comes before either is destroyed.
          if (TheCameraManager != nullptr && TheCameraManager->current == TheDebug->debugCamera)
            TheCameraManager->current = nullptr;
          // CreateServices made this camera and stored it in TheDebug, so it is deleted while
          // TheDebug can still be reached.
          delete TheDebug->debugCamera;
          TheDebug->debugCamera = nullptr;
        }
        deleteAndClear(TheDebug);
        deleteAndClear(TheProfiler);
        deleteAndClear(TheCameraManager);
        deleteAndClear(TheSaveLoad);
        break;
    }
  }

  void UpdateCameras() override {
    if (TheCameraManager == nullptr) return;
    // A dying hero's focus moves the camera after the cameras' own update.
    if (auto* follow = dynamic_cast<FollowCamera*>(TheCameraManager->current))
      follow->characterFocus = TheCameraFocus.active;
    TheCameraManager->Update();
    UpdateCameraFocus();
    // Apply comes last so that it takes in the move the focus has just made; called earlier, it
    // would leave that move out of this frame.
    TheCameraManager->Apply();
  }

  void ProfilerBeginFrame() override {
    if (TheProfiler != nullptr) TheProfiler->BeginFrame();
  }

  void UpdateAudio() override {
    if (TheSoundFXManager != nullptr) TheSoundFXManager->Update();
    if (TheMusicManager != nullptr) TheMusicManager->Update();
  }

  void DrawDeveloperPages() override {
    // The profiler's frame is closed before the test of TheDebug, so a frame begun by
    // ProfilerBeginFrame ends even when there are no debug pages to draw.
    if (TheProfiler != nullptr) TheProfiler->EndFrame();
    if (TheDebug == nullptr) return;
    TheDebug->PreDrawPages();
    TheDebug->DrawPages();
    if (TheDebug->statusFlag) {
      zdSetWorldMatrixIdentity();
      // Both render states are pushed just for the two status lines and popped below in reverse
      // order, so later drawing finds the earlier settings.
      zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
      zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);
      TheDebug->Print(-250.0f, -180.0f, MusicStatusLine, 255, 255, 255, nullptr);
      TheDebug->Print(-250.0f, -200.0f, VideoStatusLine, 255, 255, 255, nullptr);
      zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
      zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
    }
  }

  void FrameEnd() override {
    if (TheDebugMenuGui != nullptr) TheDebugMenuGui->Update();
  }

  GameState* CreateState(const GameStateRequest* r) override {
    // The id indexes the name table before the switch looks at it, so it must lie within the table
    // even for the states handled by default.
    const char* name = GameStateNames[r->stateId];
    switch (r->stateId) {
      case GAMESTATE_FRONTEND: return new FrontEndGameState(r, name);
      case GAMESTATE_MAINGAME: return new MainGameGameState(r, name);
      case GAMESTATE_POSTLEVELDEBRIEF: return CreateDebriefState(r, name);
      default: return CreateDeveloperState(r, name);
    }
  }

  void StatesChanged() override {
    if (TheDebugMenuGui != nullptr) TheDebugMenuGui->RequestRebuild();
  }

  void BuildStateDebugMenu(GameState* state) override { BuildGameStateMenu(state); }

  void LoadStringTable(int32_t language) override { FrontEndGameState::LoadStringTable(language); }

  void HideDebugDisplay() override {
    if (TheDebug != nullptr) TheDebug->displaySwitch = 0;
  }

  bool SaveOrLoadBusy() override { return TheSaveLoad != nullptr && TheSaveLoad->IsBusy(); }

  void CreateStateManagers(GameState* state) override {
    state->effectManager = new CEffectManager;
    state->overlayManager = new COverlayManager;
    // The overlay manager is told which state it belongs to; the effect manager gets no such link.
    if (state->overlayManager != nullptr) state->overlayManager->SetGameState(state);
  }

  // Both members are left null, so the update and draw calls below skip a state whose managers
  // have gone.
  void DestroyStateManagers(GameState* state) override {
    deleteAndClear(state->effectManager);
    deleteAndClear(state->overlayManager);
  }

  // The state's managers must exist by now: the effect manager is copied into the global as it
  // stands, and a null one would leave no active manager.
  void StateActivated(GameState* state) override {
    ActiveEffectManager = state->effectManager;
    if (TheCameraManager != nullptr) TheCameraManager->SetCamera(state->camera);
  }

  // Undoes the activation whichever state is leaving, and also resets the sound effects.
  void StateDeactivated(GameState*) override {
    ActiveEffectManager = nullptr;
    if (TheCameraManager != nullptr) TheCameraManager->SetCamera(nullptr);
    if (TheSoundFXManager != nullptr) TheSoundFXManager->Reset();
  }

  void UpdateOverlays(GameState* state) override {
    if (state->overlayManager != nullptr) state->overlayManager->Update();
  }
  void RenderOverlays(GameState* state) override {
    if (state->overlayManager != nullptr) state->overlayManager->Render();
  }
  void UpdateEffectsAlways(GameState* state) override {
    if (state->effectManager != nullptr) state->effectManager->UpdateAlways();
  }
  void UpdateEffects(GameState* state) override {
    if (state->effectManager != nullptr) state->effectManager->Update();
  }
  void DrawEffectsPreScene(GameState* state) override {
    if (state->effectManager != nullptr) state->effectManager->DrawPreScene();
  }
  void DrawEffects(GameState* state) override {
    if (state->effectManager != nullptr) state->effectManager->Draw();
  }
  bool HasHidingEffects(GameState* state) override {
    return state->effectManager != nullptr && state->effectManager->HasHidingEffects();
  }
  bool HasEffectManager(GameState* state) override { return state->effectManager != nullptr; }

  // Picks how the effect is placed: a fixed one takes the node's world position and rotation once
  // and stays there, while the other kind is tied to the actor and the node's name, so it moves
  // with the animation.
  void StartAnimEffect(GameState* state, const char* effect, ResourceActor* actor, ZActorInstance* instance,
                       ZNodeInstance* node, float lifetime, bool fixed) override {
    if (state->effectManager == nullptr) return;
    CEffectTransform* where = nullptr;
    if (fixed) {
      ZMatrix world;
      zaNodeMatrixToWorld(instance, node, &world);
      ZQuaternion rotation;
      zMatrixToQuaternion(&rotation, &world);
      // The matrix keeps its translation in the fourth row, so that row gives the position, with w
      // set to 1 for a point.
      const ZVector position{world.m[3][0], world.m[3][1], world.m[3][2], 1.0f};
      where = new CFixedEffectTransform(position, rotation);
    } else {
      where = new CActorNodeEffectTransform(actor, node->modelNode != nullptr ? node->modelNode->nameCRC : 0,
                                            ZVector{0, 0, 0, 1});
    }
    if (where == nullptr) return;
    if (CEffect* e = state->effectManager->StartEffect(effect, where, lifetime)) {
      e->flags |= 0x10;
      zkPrintf("StageSystems: an animation starts the effect \"%s\" for %.1f s, %s\n", effect, double(lifetime),
               fixed ? "where its node is" : "following its node");
    }
  }

  void ActorDeleted(ResourceActor* actor) override {
    // The effect of an animation, a head-shot spray or a breath follows the
    // actor's nodes through the actor: it must not outlive it. (At the
    // program's end the definitions go first and no effect runs again.)
    if (TheEffectData == nullptr) return;
    // The active manager is cleared even if its state is not on the stack. If it is, the loop
    // below simply asks the same manager again.
    if (ActiveEffectManager != nullptr) ActiveEffectManager->KillEffectsOnActor(actor);
    if (TheGameStateStack == nullptr) return;
    // States under the active one keep their own effect managers, and an effect there may follow
    // this actor too, so the whole stack is searched.
    for (GameState* s : TheGameStateStack->states)
      if (s != nullptr && s->effectManager != nullptr) s->effectManager->KillEffectsOnActor(actor);
  }

  void PlaySample(int32_t id, float volume) override {
    if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySample(id, volume);
  }
  int32_t PlaySampleByCrc(uint32_t crc, float volume, float pitch, float pan, int32_t loop, int32_t flags) override {
    // Without a sound manager the result is -1, as for the 3D version below, so callers must allow
    // for that value.
    return TheSoundFXManager != nullptr ? TheSoundFXManager->PlaySampleByCrc(crc, volume, pitch, pan, loop, flags) : -1;
  }
  int32_t PlaySample3DByCrc(uint32_t crc, ZVector* at, float volume, float pitch, int32_t loop, int32_t flags,
                            float range) override {
    return TheSoundFXManager != nullptr
               ? TheSoundFXManager->PlaySample3DByCrc(crc, at, volume, pitch, loop, flags, range)
               : -1;
  }
  void StopStartedSound(uint32_t crc, int32_t started) override {
    if (TheSoundFXManager != nullptr) TheSoundFXManager->StopStartedSound(crc, started);
  }
  bool StartedSoundPlays(uint32_t crc, int32_t started) override {
    return TheSoundFXManager != nullptr && TheSoundFXManager->StartedSoundPlays(crc, started);
  }
  void StopSampleByName(const char* name) override {
    if (TheSoundFXManager != nullptr) TheSoundFXManager->StopSampleByName(name);
  }
  bool HasSoundEffects() override { return TheSoundFXManager != nullptr; }
  void UpdateAmbientSound(float seconds) override {
    if (TheSoundFXManager != nullptr) TheSoundFXManager->UpdateAmbientSfx(seconds);
  }
  void PauseAmbientSound() override {
    if (TheSoundFXManager != nullptr) TheSoundFXManager->PauseAmbientSfx();
  }
  void ResumeAmbientSound() override {
    if (TheSoundFXManager != nullptr) TheSoundFXManager->ResumeAmbientSfx();
  }
  void StopStartVoice() override {
    if (TheSoundFXManager != nullptr) TheSoundFXManager->StopStartVoice();
  }
  void ReleaseScreenTargets() override {
    // Noted before the destruction clears the evidence, so that RestoreScreenTargets remakes the
    // screen effect only if there was one.
    screenFXReleased = TheScreenFX != nullptr;
    DestroyScreenFX(&TheScreenFX);
    if (TheShadowSystem != nullptr) TheShadowSystem->ReleaseTargets();
  }
  void RestoreScreenTargets() override {
    // The null test keeps a screen effect that was made in the meantime from being replaced. The
    // flag is then cleared, so a second restore makes nothing.
    if (screenFXReleased && TheScreenFX == nullptr) CreateScreenFX(&TheScreenFX);
    screenFXReleased = false;
    if (TheShadowSystem != nullptr) TheShadowSystem->RestoreTargets();
  }
  void GetReverb(int32_t out[4]) override {
    // Without a sound manager the four values are left as they were, so the caller should fill
    // them beforehand.
    if (TheSoundFXManager != nullptr) TheSoundFXManager->GetReverb(out);
  }
  void SetReverb(int32_t type, int32_t a, int32_t b, int32_t c) override {
    if (TheSoundFXManager != nullptr) TheSoundFXManager->SetReverb(type, a, b, c);
  }
  void SoundPackageLoaded(CPackage* package) override {
    if (TheSoundFXManager != nullptr) TheSoundFXManager->OnPackageLoaded(package);
  }
  void StopMusic(int32_t how) override {
    if (TheMusicManager != nullptr) TheMusicManager->Stop(how);
  }
  int32_t RememberedTrack() override { return TheMusicManager != nullptr ? TheMusicManager->rememberedTrack : -1; }
  void PlayRememberedTrack() override {
    // -1 means that no track is remembered.
    if (TheMusicManager == nullptr || TheMusicManager->rememberedTrack == -1) return;
    TheMusicManager->RequestTrack(TheMusicManager->rememberedTrack);
    // Cleared only after the request has read it, so a track is resumed once: with 5 remembered,
    // the first call requests 5 and stores -1, and a second call returns at the test above.
    TheMusicManager->rememberedTrack = -1;
  }
  void SetMusicVolumeNow(int32_t volume) override {
    if (TheMusicManager != nullptr) TheMusicManager->SetTrackVolumeNow(volume);
  }

  void PackageArrived(CPackage* package) override {
    // A package that arrives while there is no world is not passed on from here.
    if (CurrentWorld != nullptr) CurrentWorld->OnPackageArrived(package);
  }
  bool CurrentCameraView(ZVector* position, ZVector* target) override {
    const GameCamera* camera = TheCameraManager != nullptr ? TheCameraManager->current : nullptr;
    // On false neither output is written, so the caller must test the result before using them.
    if (camera == nullptr) return false;
    *position = camera->position;
    *target = camera->target;
    return true;
  }
  bool ScopeView(ZVector* eye, ZVector* target) override { return ControlledHeroScopeView(eye, target); }
  bool DebugCameraFixed() override { return TheDebug != nullptr && TheDebug->debugCameraFixed; }
  bool IsHero(const GameEntity* entity) override {
    const MainGameWorld* w = CurrentWorld;
    // Heroes are told by address against the world's two slots, so either hero counts, whichever
    // is being controlled.
    return w != nullptr && (w->heroes[0] == entity || w->heroes[1] == entity);
  }
  void PropAnimEvent(GameEntity* prop, ResourceActor* actor, ZNodeInstance* node, int32_t kind, char* text) override {
    // The cast is unchecked: the caller must pass an entity that really is a PropEntity.
    static_cast<PropEntity*>(prop)->OnAnimEvent(actor, node, kind, text);
  }
  void DebugPrint(float x, float y, const char* text, int32_t r, int32_t g, int32_t b) override {
    if (TheDebug != nullptr) TheDebug->Print(x, y, text, r, g, b, nullptr);
  }

 private:
  bool screenFXReleased = false;  // a video let the screen effect go
};

StageSystems sStageSystems;

}  // namespace

void InstallStageSystems() {
  // Only the address is handed over; the object is static and must not be deleted by whoever
  // receives it.
  InstallGameSystems(&sStageSystems);
}

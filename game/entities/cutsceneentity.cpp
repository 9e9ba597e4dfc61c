// The in-level cut-scene entity; see cutsceneentity.h.
#include "game/entities/cutsceneentity.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "game/audio/musicmanager.h"
#include "game/audio/soundfxmanager.h"
#include "game/shell/control.h"
#include "game/shell/controllerrumble.h"
#include "game/shell/gamemain.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestatestack.h"
#include "game/world/maingameworld.h"
#include "game/world/worldsector.h"


// One camera serves the cut-scene entities together: the first one constructed creates it and the
// destructor of the last one deletes it, so it must not be kept past the life of the last entity.
CutsceneCamera* CCutsceneEntity::sharedCamera = nullptr;
int32_t CCutsceneEntity::instanceCount = 0;
CCutsceneEntity* CCutsceneEntity::cameraOwner = nullptr;
// The wait, release and fade flags are shared by the entities, not held per scene. StartScene
// overwrites the first two, while the fade flag stays up until an ending scene uses it.
int32_t CCutsceneEntity::waitFlag = 0;
int32_t CCutsceneEntity::releaseFlag = 0;
int32_t CCutsceneEntity::fadeAtEnd = 0;

namespace {

// Null until a stage hands one over, so each use in this file tests it first.
CutsceneSurroundings* gCutsceneSurroundings = nullptr;

constexpr float kDegrees = 0.017453292f;

void stopRumble() {
  if (TheControllerRumble != nullptr) TheControllerRumble->StopAll();
}

// The main game state while it is the one being played.
GameState* mainState() { return CurrentMainGameState; }

// A fade with nothing on the screen (alpha 0), or fully black (alpha 1).
void resetFade(ScreenFade* f, float alpha) {
  // Start, target and current alpha are made equal and the phase is set to done, so nothing of an
  // earlier fade carries on. Callers that want a new fade call FadeTo after this.
  f->blendMode = 0;
  f->red = f->green = f->blue = 0.0f;
  f->fourth = 1.0f;
  f->alpha = f->startAlpha = f->targetAlpha = alpha;
  f->elapsed = 0.0f;
  f->delay = 0.0f;
  f->phase = ScreenFade::PHASE_DONE;
}

// Stops one character before the size so that the terminator fits: with a size of 4, "Heart"
// becomes "hea". The cast to unsigned char is needed because tolower is undefined for negative
// values.
void lowerCase(const char* in, char* out, size_t size) {
  size_t i = 0;
  for (; in[i] != 0 && i + 1 < size; ++i) out[i] = char(std::tolower(static_cast<unsigned char>(in[i])));
  out[i] = 0;
}

// The axis goes in x, y and z and the angle, in radians, in w, so callers multiply degrees by
// kDegrees first.
ZQuaternion turnAbout(float x, float y, float z, float angle) {
  const ZVector axis{x, y, z, angle};
  ZQuaternion q;
  zQuaternionFromAxisAngle(&q, &axis);
  return q;
}

// Whole-frame event times compared as the scene counts its time: an event at
// frame e fires in the frame whose time passes it.
bool eventBetween(int32_t frame, float previous, float current) {
  // Open below and closed above, so consecutive steps neither miss nor repeat an event. Frame 22
  // fires in the step from 20 to 22 and not again from 22 to 24.
  const float e = float(frame);
  return e > previous && e <= current;
}

// Event names and arguments are stored as offsets into the string area, which itself lies at an
// offset from the model's own address. That is why the model must not be null here.
int32_t raiseNodeEvents(ZActorInstance* instance, ZNodeInstance* node, float previous, float current) {
  int32_t raised = 0;
  const ZActor* model = instance->model;
  for (int32_t i = 0; node->events != nullptr && i < node->eventCount; ++i) {
    if (!eventBetween(node->events[i].frame, previous, current)) continue;
    const char* strings = reinterpret_cast<const char*>(model) + model->stringArea;
    char text[256];
    std::snprintf(text, sizeof text, "%08x %08x %s", zkHeapRef(instance), zkHeapRef(node),
                  strings + node->events[i].argument);
    zkGenerateEvent(strings + node->events[i].name, text, nullptr, 1);
    ++raised;
  }
  // The node's callback runs once after its events are out, however many of them fell into this
  // step.
  if (raised != 0 && node->callback != nullptr) node->callback(instance, node, node->callbackUser);
  return raised;
}

}  // namespace

void SetCutsceneSurroundings(CutsceneSurroundings* surroundings) { gCutsceneSurroundings = surroundings; }

// Walks the siblings in a loop and the children by recursion, a parent's events before those of
// its children. The loop accepts a sibling list that ends in null as well as one that leads back
// to its first node.
int32_t RaiseNodeEventsBetween(ZActorInstance* instance, ZNodeInstance* first, float previous, float current) {
  if (instance == nullptr || instance->model == nullptr || first == nullptr) return 0;
  int32_t raised = 0;
  ZNodeInstance* node = first;
  do {
    raised += raiseNodeEvents(instance, node, previous, current);
    if (node->firstChild != nullptr) raised += RaiseNodeEventsBetween(instance, node->firstChild, previous, current);
    node = node->next;
  } while (node != nullptr && node != first);
  return raised;
}

// The first entity also clears the shared flags, so a new level does not inherit a wait or a fade
// from the one before.
CCutsceneEntity::CCutsceneEntity(const char* name) : PropEntity(name) {
  if (instanceCount == 0) {
    CutsceneActive = 0;
    sharedCamera = new CutsceneCamera(nullptr);
    cameraOwner = this;
    waitFlag = releaseFlag = fadeAtEnd = 0;
  }
  ++instanceCount;
}

CCutsceneEntity::~CCutsceneEntity() {
  // A scene cut short by the end of the level ends quietly: no stage end and
  // no callback into a section that is going away with the level.
  m_nextScene = -2;
  // Both fields are cleared before EndScene because it reads them in its last steps. For an entity
  // with no scene running, EndScene returns at once.
  m_endCallback = nullptr;
  EndScene();
  if (--instanceCount > 0) return;
  // The manager may still point at the shared camera, so its pointer is cleared before the delete
  // would leave it dangling.
  if (TheCameraManager != nullptr && TheCameraManager->current == sharedCamera) TheCameraManager->current = nullptr;
  delete sharedCamera;
  sharedCamera = nullptr;
  cameraOwner = nullptr;
}

// Neither StartScene nor EndScene clears the callback, so it serves later scenes of this entity
// too, until it is set again.
void CCutsceneEntity::SetEndCallback(void (*callback)(int32_t, int32_t), int32_t value) {
  m_endCallback = callback;
  m_endCallbackValue = value;
}

// Segment bounds are stored in 1/1024 of a frame: a span of 307200 is 300 frames. As the scene's
// clock starts at 20, such a scene plays for 280 of them.
float CCutsceneEntity::SceneLength() const {
  return m_sceneAnim != nullptr ? float(m_sceneAnim->end - m_sceneAnim->start) / 1024.0f : 0.0f;
}

// Only prepares the scene and takes over camera, pause and sound; the loading and playing happen
// step by step in later calls of Update. What is switched off here is given back by EndScene.
void CCutsceneEntity::StartScene(int32_t wait, int32_t sceneId, int32_t musicTrack) {
  if (TheSoundFXManager != nullptr) TheSoundFXManager->PauseAmbientSfx(true);
  stopRumble();
  m_state = STEP_MUSIC;
  m_sceneId = sceneId;
  zkPrintf("** EGG ** starting scene %d\n", int(sceneId));
  waitFlag = wait;
  releaseFlag = 0;
  m_active = 1;
  m_started = 1;
  CutsceneActive = 1;
  m_finished = 0;
  m_time = m_prevTime = kStartTime;
  // A next scene set earlier is dropped here, so SetNextScene has to be called after StartScene.
  m_nextScene = -2;
  if (TheCameraManager != nullptr && sharedCamera != nullptr) TheCameraManager->SetCamera(sharedCamera);
  if (GameState* s = mainState()) s->pauseAllowed = 0;
  BuildAttachments();
  m_musicTrack = musicTrack;
  zkPrintf("start ended\n");
  if (PlayActive)
    if (GameState* s = mainState(); s != nullptr && s->screenFade != nullptr) resetFade(s->screenFade, 0.0f);
}

// EndScene still calls the end callback with 0, so a scene given up while loading reports its end
// without having reported a start. EndScene leaves the camera alone, hence the return to the main
// state's camera here.
void CCutsceneEntity::Abandon(const char* why) {
  zkPrintf("CCutsceneEntity::Update: *** WARNING *** scene %d of [%s] %s: the scene is ended\n", int(m_sceneId),
           m_name, why);
  EndScene();
  if (TheCameraManager != nullptr)
    if (GameState* s = mainState(); s != nullptr && s->camera != nullptr) {
      TheCameraManager->SetCamera(s->camera);
      TheCameraManager->Apply();
    }
}

void CCutsceneEntity::Update() {
  // While another game state is on top, the scene stands still: neither the loading nor its clock
  // moves on.
  const GameState* current = TheGameStateStack != nullptr ? TheGameStateStack->current : nullptr;
  if (current == nullptr || current->stateId != GAMESTATE_MAINGAME) return;
  if (!m_active || m_finished) return;
  // Nothing in the game ever releases a waiting scene: rather than hold the
  // game in cut-scene mode for good, the scene ends.
  if (waitFlag && !releaseFlag) {
    Abandon("waits for a release that never comes");
    return;
  }
  StepScene();
}

// Takes one step per call in the order music, speech, actors, start, playing, which is not the
// numeric order of the constants. Each loading step returns, so the first playing frame comes at
// least four updates after the start.
void CCutsceneEntity::StepScene() {
  switch (m_state) {
    case STEP_MUSIC: {
      bool ready = m_musicTrack == -1;
      if (!ready && TheMusicManager != nullptr) {
        const bool talking = gCutsceneSurroundings != nullptr && gCutsceneSurroundings->SpeechTalking();
        // The request is repeated each frame until the track is ready, and is held back while a
        // line is being spoken. Track -1 needs no music and passes at once.
        ready = !talking && TheMusicManager->RequestTrack(m_musicTrack, true, true) != 0 &&
                TheMusicManager->IsTrackReady(true);
      }
      if (ready) m_state = STEP_SPEECH;
      zkPrintf("loading cutscene sound fx stream\n");
      return;
    }
    case STEP_SPEECH:
      m_state = STEP_ACTORS;
      zkPrintf("loading cutscene speech stream\n");
      return;
    case STEP_ACTORS: {
      m_playing = 0;
      if (gCutsceneSurroundings != nullptr) gCutsceneSurroundings->ResetSpeech();
      zkPrintf("loading cutscene actors\n");
      // An entity without a model instance leaves both nodes null and so takes the same way out as
      // a rig that lacks them. The later steps can therefore use the instance and both nodes
      // untested.
      ZNodeInstance* nodes = m_instance != nullptr ? m_instance->nodes : nullptr;
      m_cameraNode = nodes != nullptr ? zaFindNode(nodes, "camera") : nullptr;
      m_targetNode = nodes != nullptr ? zaFindNode(nodes, "target") : nullptr;
      if (m_cameraNode == nullptr) zkPrintf("failed to find camera node\n");
      if (m_targetNode == nullptr) zkPrintf("failed to find target node\n");
      if (m_cameraNode == nullptr || m_targetNode == nullptr) {
        // Every later frame would fail the same way and keep the game in
        // cut-scene mode: the scene is given up instead.
        Abandon("has a rig without its camera or target");
        return;
      }
      // SceneLength reads this segment and returns 0 without it, which would end the scene on its
      // first playing frame.
      m_sceneAnim = zaFindAnimSegmentByName(m_instance, "cutscene");
      if (m_sceneAnim == nullptr) {
        Abandon("has a rig without its \"cutscene\" animation");
        return;
      }
      m_state = STEP_START;
      return;
    }
    case STEP_START:
      if (GameState* s = mainState(); s != nullptr && s->screenFade != nullptr) {
        resetFade(s->screenFade, 0.0f);
        s->screenFade->FadeTo(0.0f, 1.5f, 1, 1.0f);
      }
      m_playing = 1;
      m_time = m_prevTime = kStartTime;
      m_state = STEP_PLAYING;
      // The music was requested in the first step but is activated only now, together with the
      // start of the animation.
      if (TheMusicManager != nullptr) TheMusicManager->ActivatePreseekedTrack();
      if (m_endCallback != nullptr) m_endCallback(1, m_endCallbackValue);
      return;
    // Only this case leaves the switch by break; the code below it is the playing frame.
    case STEP_PLAYING: break;
    default: return;
  }

  // A frame of the playing scene.
  stopRumble();
  // Camera and puppets are placed before the clock moves, from the rig's nodes as last posed.
  // MovePuppets also needs the old pair of times for the puppets' events, so it must stay ahead of
  // the next two lines.
  PlaceCamera();
  MovePuppets();
  m_prevTime = m_time;
  // Turns seconds into frames at 60 a second and keeps the step between 0.5 and 4. At 1/30 second
  // it is 2 frames; a hitch of 0.2 seconds would give 12 but moves only 4, so the scene slows down
  // instead of jumping.
  m_time += std::fmin(std::fmax(FrameTime * 60.0f, 0.5f), 4.0f);
  zaSetNodeAnimationFrame(m_instance, nullptr, int32_t(m_time * 1024.0f), 1);
  if (m_topRotor != nullptr) {
    // 50 degrees per frame, wrapped to one turn: at time 20 that is 1000, which leaves 280
    // degrees.
    const ZQuaternion q = turnAbout(0, 1, 0, std::fmod(m_time * 50.0f, 360.0f) * kDegrees);
    zaSetNodeOffsetRotation(m_topRotor, &q);
  }
  if (m_tailRotor != nullptr) {
    const ZQuaternion q = turnAbout(0, 0, 1, std::fmod(m_time * 70.0f, 360.0f) * kDegrees);
    zaSetNodeOffsetRotation(m_tailRotor, &q);
  }
  m_instance->position = transform.position;
  m_instance->orientation = transform.rotation;
  m_instance->scale = transform.scale;
  zaUpdateActorInstance(m_instance, 1);
  RaiseNodeEventsBetween(m_instance, m_instance->nodes, m_prevTime, m_time);

  Controller& pad = Controllers[CurrentController];
  const bool skipped = pad.Pressed(kCutsceneSkipChannel);
  if (m_time >= SceneLength() || skipped) {
    if (skipped) {
      // The press is used up and the channel locked for half a second, so the button that skips
      // the scene does not also act in the game that resumes.
      pad.channels[kCutsceneSkipChannel].pressed = 0;
      pad.LockOutChannel(kCutsceneSkipChannel, 0.5f);
    }
    zkPrintf("end main - move camera to next position\n");
    EndScene();
    // EndScene has to come first, as it ends cut-scene mode before the game camera is applied.
    // HeroAtRest follows only here, not after an abandoned or streamed-out scene.
    if (GameState* s = mainState(); s != nullptr && s->camera != nullptr && TheCameraManager != nullptr) {
      TheCameraManager->SetCamera(s->camera);
      TheCameraManager->Apply();
    }
    if (gCutsceneSurroundings != nullptr) gCutsceneSurroundings->HeroAtRest();
  }
  // Also reached on the frame that ended the scene; by then EndScene has set the attachment count
  // to 0.
  PoseAttachments();
}

void CCutsceneEntity::PlaceCamera() {
  if (sharedCamera == nullptr) return;
  ZVector eye, at;
  zaNodePointToWorld(m_instance, m_cameraNode, &eye, nullptr);
  zaNodePointToWorld(m_instance, m_targetNode, &at, nullptr);
  eye.w = at.w = 1.0f;
  sharedCamera->SetView(eye, at);
}

void CCutsceneEntity::MovePuppets() {
  if (sector == nullptr || m_instance == nullptr) return;
  const int32_t frame = int32_t(m_time * 1024.0f);
  for (GameEntity* e : sector->entities) {
    // Entities of the sector that are not props are passed over, and so is the rig itself, which
    // would otherwise be moved by its own nodes.
    auto* prop = dynamic_cast<PropEntity*>(e);
    if (prop == nullptr || prop == this) continue;
    // One byte longer than the prop's name field, so a name that fills the field is still copied
    // whole.
    char name[sizeof prop->m_name + 1];
    lowerCase(prop->m_name, name, sizeof name);
    ZNodeInstance* node = zaFindNode(m_instance->nodes, name);
    if (node == nullptr) continue;
    ZActorInstance* puppet = prop->m_instance;
    // The first helicopter among the puppets spins its rotors with the scene.
    if (std::strstr(name, "helicopter") != nullptr && m_topRotor == nullptr && m_tailRotor == nullptr &&
        puppet != nullptr) {
      // Looked up once per scene: when either rotor is found, later helicopters are left alone.
      // The nodes belong to the puppet's instance, and EndScene clears both pointers.
      m_topRotor = zaFindNode(puppet->nodes, "toprotor");
      m_tailRotor = zaFindNode(puppet->nodes, "tailrotor");
    }
    ZVector at;
    zaNodePointToWorld(m_instance, node, &at, nullptr);
    at.w = 1.0f;
    // Both positions take the same value, so the puppet shows no movement between the last frame
    // and this one. A prop without a model is still moved, and only the posing below is skipped.
    prop->transform.position = prop->transform.previousPosition = at;
    zaGetNodeWorldQuaternion(m_instance, node, &prop->transform.rotation);
    if (puppet == nullptr || puppet->model == nullptr) continue;
    if (std::strstr(name, "heart") != nullptr && puppet->nodes != nullptr) {
      const ZQuaternion q = turnAbout(1, 0, 0, -90.0f * kDegrees);
      zaSetNodeOffsetRotation(puppet->nodes, &q);
    }
    // Puppets run on the scene's clock rather than one of their own, which keeps them in step with
    // the rig.
    zaSetNodeAnimationFrame(puppet, nullptr, frame, 1);
    puppet->position = prop->transform.position;
    puppet->orientation = prop->transform.rotation;
    puppet->scale = prop->transform.scale;
    zaUpdateActorInstance(puppet, 1);
    RaiseNodeEventsBetween(puppet, puppet->nodes, m_prevTime, m_time);
    // Comes after the puppet's update, so its bones are already placed for this frame when the
    // attachments follow them.
    CarryAttachments(prop, name);
  }
}

void CCutsceneEntity::OnSectorDeactivated() {
  if (m_active) {
    zkPrintf("CCutsceneEntity: scene %d of [%s] loses its rig as its sector streams out: the scene is ended\n",
             int(m_sceneId), m_name);
    // Streaming is already under way here, so the scene must not ask for it again.
    EndScene(false);
    if (TheCameraManager != nullptr)
      if (GameState* s = mainState(); s != nullptr && s->camera != nullptr) {
        TheCameraManager->SetCamera(s->camera);
        TheCameraManager->Apply();
      }
  }
  // Cleared even when no scene runs: the nodes and the animation go with the rig's model, so the
  // pointers must be dropped before the base class lets the sector's data go.
  m_cameraNode = m_targetNode = nullptr;
  m_sceneAnim = nullptr;
  m_topRotor = m_tailRotor = nullptr;
  PropEntity::OnSectorDeactivated();
}

// The common end of a scene, whether played out, skipped, abandoned or cut off. The test of
// m_active makes a second call harmless, so the callback is not told twice of the same end.
void CCutsceneEntity::EndScene(bool restream) {
  if (!m_active) return;
  if (TheSoundFXManager != nullptr) TheSoundFXManager->ResumeAmbientSfx();
  // Runs while CutsceneActive is still set, as its own condition requires; the flag falls a few
  // lines further down.
  if (restream && CutsceneActive && CurrentWorld != nullptr) CurrentWorld->UpdateSectorStreaming();
  if (TheMusicManager != nullptr) TheMusicManager->RequestPreviousTrack();
  m_playing = 0;
  m_time = m_prevTime = kStartTime;
  m_active = 0;
  CutsceneActive = 0;
  if (gCutsceneSurroundings != nullptr) gCutsceneSurroundings->ResetSpeech();
  m_sceneAnim = nullptr;
  m_topRotor = m_tailRotor = nullptr;
  m_attachmentCount = 0;
  for (CutsceneAttachment& a : m_attachments) a = CutsceneAttachment{};
  if (fadeAtEnd) {
    if (GameState* s = mainState(); s != nullptr && s->screenFade != nullptr) {
      // The screen is put at full black first, so the fade that follows has something to rise
      // from.
      resetFade(s->screenFade, 1.0f);
      s->screenFade->FadeTo(0.0f, 1.0f, 0, 0.0f);
    }
    fadeAtEnd = 0;
    SkipRenderFrames = 2;
  }
  m_finished = 1;
  if (GameState* s = mainState()) s->pauseAllowed = 1;
  // By now the scene is marked inactive and finished and the pause is allowed again, so a callback
  // that asks for the state finds the scene over.
  if (m_endCallback != nullptr) m_endCallback(0, m_endCallbackValue);
  if (gCutsceneSurroundings != nullptr) gCutsceneSurroundings->ResetHeroShadows();
  zkPrintf("CCutsceneEntity: scene %d of [%s] ended\n", int(m_sceneId), m_name);
  // The value -2 means that no next scene is set. Ending the stage comes last, after the rest of
  // the scene has been wound up.
  if (m_nextScene != -2 && gCutsceneSurroundings != nullptr) gCutsceneSurroundings->EndStage();
}

void CCutsceneEntity::Render() {
  // The rig is never drawn; while its scene plays its nodes are kept placed.
  if (!CutsceneActive || !m_active || m_finished || m_instance == nullptr || m_instance->model == nullptr) return;
  // Places the rig again from the entity's transform without moving its clock or raising events;
  // both belong to StepScene.
  m_instance->position = transform.position;
  m_instance->orientation = transform.rotation;
  m_instance->scale = transform.scale;
  zaUpdateActorInstance(m_instance, 1);
}

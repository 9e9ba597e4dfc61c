// The in-level cut-scene: a prop whose model is a rig of named nodes, posed
// by its animation "cutscene" and never drawn. The node "camera" places the
// cut-scene camera and "target" aims it; every other prop of the sector named
// like a rig node follows that node. Started by the level action
// "StartCutscene" (or a boss section), it ends when the animation has run
// out or the player skips it, and gives back the camera, the HUD, the ambient
// sounds and the music.
//
// A rig that lacks its camera or target node, or its animation, and a scene
// started with the wait flag (whose release nothing ever sets) end the scene
// at once with a logged warning: the game is never left in cut-scene mode.
#pragma once

#include <cstdint>

#include "game/entities/props.h"
#include "game/world/camera.h"

class GameState;
struct ZAnimSegment;
struct ZNodeInstance;
struct ZActorInstance;

// The camera the cut-scene entity drives; shared by every cut-scene entity.
class CutsceneCamera : public GameCamera {
 public:
  explicit CutsceneCamera(GameState* owner) : GameCamera(owner) {}
};

// What the scene asks of the stage (the speech, the heroes, the stage's
// end). The stage's HUD follows CutsceneActive by itself. The stage hands its
// one over at start-up; without one (the default) no speech holds the music
// and the heroes and the stage are left as they are.
class CutsceneSurroundings {
 public:
  // Whether a line of speech is being spoken (the music waits for it).
  virtual bool SpeechTalking() = 0;
  // A scene played to its end or skipped: the controlled hero at rest.
  virtual void HeroAtRest() = 0;
  // Any end of a scene: the heroes' shadow casters set up for them anew.
  virtual void ResetHeroShadows() = 0;
  // The scene loads its actors, or ends: the actors' faces let go of its speech.
  virtual void ResetSpeech() = 0;
  // Ends the stage (a scene with a next scene set).
  virtual void EndStage() = 0;

 protected:
  ~CutsceneSurroundings() = default;
};
void SetCutsceneSurroundings(CutsceneSurroundings* surroundings);

// A weapon or tool prop hung on a bone of a cut-scene puppet.
struct CutsceneAttachment {
  PropEntity* prop = nullptr;
  ZNodeInstance* bone = nullptr;
  float boneX = 0.0f, boneY = 0.0f, boneZ = 0.0f;        // the bone where it was bound
  float offsetX = 0.0f, offsetY = 0.0f, offsetZ = 0.0f;  // the prop from the bone
  int32_t disabled = 0;
  int32_t rotationMode = 0;  // 0-3: the turn about z the prop's root takes
  int32_t extra[2] = {};
  ZNodeInstance* puppetNode = nullptr;
  PropEntity* puppet = nullptr;
  int32_t bound = 0;
  int32_t active = 0;
  char puppetName[32] = {};
  char boneName[32] = {};
  int32_t pending = 0;
};

// The compiled-in table of props that hang from puppets' bones.
struct CutsceneAttachmentEntry {
  const char* prop;    // lower case, compared with the prop's whole name
  const char* puppet;  // null: the puppet of the scene whose name the prop's carries
  const char* bone;
};
extern const CutsceneAttachmentEntry kCutsceneAttachmentTable[];
extern const int32_t kCutsceneAttachmentCount;

// Whether a puppet of the given (lower-case) name carries the attachment:
// by the table's puppet name, or with none, when the puppet's name (without
// a leading "player") is part of the attached prop's name.
bool CutscenePuppetCarries(const CutsceneAttachment& a, const char* puppetName);

// The skip channel of the current controller (Return, F10).
constexpr int kCutsceneSkipChannel = 18;

class CCutsceneEntity : public PropEntity {
 public:
  enum : int32_t { STEP_ACTORS = 0, STEP_MUSIC = 1, STEP_SPEECH = 2, STEP_START = 4, STEP_PLAYING = 5 };
  static constexpr float kStartTime = 20.0f;

  explicit CCutsceneEntity(const char* name);
  ~CCutsceneEntity() override;
  void Update() override;
  void Render() override;
  void RenderPass2() override {}
  void RenderPass3() override {}

  // Starts a scene: waitFlag as the level gives it, the scene's number and a
  // music track (-1 none).
  void StartScene(int32_t waitFlag, int32_t sceneId, int32_t musicTrack);
  // Called with 1 when the scene starts playing and with 0 when it has ended.
  void SetEndCallback(void (*callback)(int32_t started, int32_t value), int32_t value);
  // A set next scene makes the end of this one end the stage.
  void SetNextScene(int32_t scene) { m_nextScene = scene; }
  // Ends the scene; restream: the world's sector streaming then runs again
  // (not while it is under way: a sector streaming out ends its scene).
  void EndScene(bool restream = true);
  // The rig's model and its nodes go with the sector: a scene that plays
  // cannot go on without them, and ends.
  void OnSectorDeactivated() override;

  int32_t m_state = STEP_MUSIC;
  int32_t m_active = 0;
  int32_t m_finished = 0;
  int32_t m_playing = 0;
  int32_t m_started = 0;  // a scene has been started (the level's "scene over" asks both)
  float m_time = kStartTime;
  float m_prevTime = kStartTime;
  const ZAnimSegment* m_sceneAnim = nullptr;
  int32_t m_sceneId = 0;
  int32_t m_musicTrack = -1;
  int32_t m_nextScene = -2;
  ZNodeInstance* m_cameraNode = nullptr;
  ZNodeInstance* m_targetNode = nullptr;
  ZNodeInstance* m_topRotor = nullptr;
  ZNodeInstance* m_tailRotor = nullptr;
  void (*m_endCallback)(int32_t started, int32_t value) = nullptr;
  int32_t m_endCallbackValue = 0;
  static constexpr int32_t kMaxAttachments = 10;
  int32_t m_attachmentCount = 0;
  CutsceneAttachment m_attachments[kMaxAttachments];

  // Shared by every cut-scene entity.
  static CutsceneCamera* sharedCamera;
  static int32_t instanceCount;
  static CCutsceneEntity* cameraOwner;
  static int32_t waitFlag;
  static int32_t releaseFlag;
  // Set by the level action: the screen comes up from black when the scene ends.
  static int32_t fadeAtEnd;

  // The rig's length in frames (0 without its animation).
  float SceneLength() const;

 private:
  // One step of the loading, or one frame of the playing scene.
  void StepScene();
  // The scene cannot play: logged, then ended.
  void Abandon(const char* why);
  void MovePuppets();
  void PlaceCamera();
  // The sector's props named in the attachment table, at most ten.
  void BuildAttachments();
  // A puppet's attachments: bound to its bone, or moved with it.
  void CarryAttachments(PropEntity* puppet, const char* puppetName);
  // The bound attachments posed at the scene's time and turned with their bone.
  void PoseAttachments();
};

// Raises the animation events of every node of the instance from `first`
// (children, then siblings) whose frame lies after `previous` (exclusive)
// and up to `current` (inclusive): each as its engine event with the text
// "%08x %08x %s" (instance, node, the event's text). Returns how many.
int32_t RaiseNodeEventsBetween(ZActorInstance* instance, ZNodeInstance* first, float previous, float current);

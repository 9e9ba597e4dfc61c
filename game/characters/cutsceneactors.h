// Characters that never fight: the cut-scene actors (and the heroes'
// captain, who behaves as an ordinary character) and the animation vessels,
// invisible characters whose models carry the animations the others borrow.
#pragma once

#include <cstdint>
#include <vector>

#include "game/characters/characterentity.h"

class CLightNode;

// Speaker names that bind a cut-scene actor's face, in the order they are tested.
extern const char* const CutsceneSpeakerNames[10];

struct ZLipSync;
struct ZLipSyncPlayer;

// The running cut-scene's speech as the actors see it: whether its stream
// has started, and per speaker whether a face is bound (2) and which; the
// stream's lip-sync track and the player that times it; the speaker the
// scene's animation last named (-1 none yet: every bound face follows).
struct CutsceneSpeechState {
  uint8_t streamStarted = 0;
  uint8_t playing = 0;  // a scene is being played
  uint8_t bound[10] = {};
  CCharacterFace* faces[10] = {};
  ZLipSync* lipSync = nullptr;
  ZLipSyncPlayer* player = nullptr;
  int32_t currentSpeaker = -1;
};
extern CutsceneSpeechState TheCutsceneSpeech;

// A line of speech started while a cut-scene plays: the scene's speech
// stream has started, and the faces already bound follow the new track.
void StartCutsceneSpeech(ZLipSync* data, ZLipSyncPlayer* player);
// A speaker event of the scene's animation: the other speakers' faces fall
// silent, the named speaker's follows the track.
void SetCutsceneSpeaker(int32_t speaker);
// The scene loads its actors or ends: every face lets go of the track and
// the speakers' slots are free again.
void ResetCutsceneSpeech();

class CutsceneItemEntity : public CharacterEntity {
 public:
  CutsceneItemEntity(const char* name, bool isCaptain);
  ~CutsceneItemEntity() override;
  void OnLoad(CTWorld* world, int pass) override;
  void Update() override;
  void Render() override;
  void RenderPass3() override;
  void OnModelInstanceBound(GameResource* instance) override;
  void OnModelInstanceReleased(GameResource* instance) override;
  // Binds the face to every speaker named in the actor's name whose slot is free.
  void BindSpeakers();

  int32_t lightPair = 0;
  CTWorldNode* primaryLightA = nullptr;
  CTWorldNode* primaryLightB = nullptr;
  CTWorldNode* secondaryLightA = nullptr;
  CTWorldNode* secondaryLightB = nullptr;
  uint8_t isCaptain = 0;
};

// The captain's debriefing scene (the HUD's), which takes the captain when his
// model is bound. The scene hands itself over while it runs; without one (the
// default) a bound captain waits for nobody.
class CaptainWatcher {
 public:
  virtual void CaptainBound(CutsceneItemEntity* captain) = 0;

 protected:
  ~CaptainWatcher() = default;
};
void SetCaptainWatcher(CaptainWatcher* watcher);
CaptainWatcher* TheCaptainWatcher();

class EnemyAnimVessel : public CharacterEntity {
 public:
  explicit EnemyAnimVessel(const char* name);
  ~EnemyAnimVessel() override;
  void OnLoad(CTWorld* world, int pass) override;
  void Update() override {}
  void Render() override {}
  void RenderPass3() override {}
  void OnModelInstanceBound(GameResource* /*instance*/) override {}
  void OnModelInstanceReleased(GameResource* /*instance*/) override {}
  ResourceActor* CreateModelInstanceByFlags() override;
  // Gives the model instance the vessel model's segments, tracks and bounds.
  virtual void ShareAnimations(ResourceActor* instance);
  // The vessel's model is bound / leaving: the characters that borrowed from it follow.
  void OnSectorActivated() override;
  void OnSectorDeactivated() override;
};

// The set pieces' vessels, in the order they were made.
extern std::vector<class SetPieceEnemyAnimVessel*> SetPieceVessels;

class SetPieceEnemyAnimVessel : public EnemyAnimVessel {
 public:
  explicit SetPieceEnemyAnimVessel(const char* name);
  ~SetPieceEnemyAnimVessel() override;
  void Update() override {}
  void Render() override {}
  void RenderPass3() override {}
  void OnModelInstanceBound(GameResource* instance) override;
  void OnModelInstanceReleased(GameResource* /*instance*/) override {}
  // Set pieces play this vessel's own segments: nothing is shared.
  void ShareAnimations(ResourceActor* /*instance*/) override {}
};

// A character's face, driven through the morph targets of its head node:
// random blinks, a held expression, and while a line is spoken the mouth
// opening with the loudness stored in the line's lip-sync track.
#pragma once

#include <cstdint>

class ResourceActor;
struct ZNodeInstance;
struct ZActorInstance;
struct ZLipSync;
struct ZLipSyncPlayer;

class CCharacterFace {
 public:
  enum BlinkState : int32_t { kWaiting = 0, kClosing = 1, kClosed = 2, kOpening = 3 };

  explicit CCharacterFace(ResourceActor* model);
  virtual ~CCharacterFace();

  // Once a frame: the blink, then the morphs when the face is near and
  // turned to the camera.
  void Update();
  void UpdateBlink(float seconds, float sixtieths);
  void SetExpression(int32_t value);
  void StartLipSync(ZLipSync* data, ZLipSyncPlayer* lipPlayer);
  void StopLipSync();
  void EnableMorphs(bool on);
  // The mouth weight from the track at the player's position (the head
  // node's evaluation calls this through the node callback).
  void LipSyncStep();
  // Forgets the model's nodes (the model is going); the lip sync ends.
  void Detach();

  ResourceActor* model;
  ZNodeInstance* headNode = nullptr;
  int32_t morphCount = 0;
  int32_t blinkState = kWaiting;
  float blinkTimer = 0.0f;
  uint8_t speaking = 0;
  int32_t expression = 0;
  float blinkWeight = 0.0f;
  float expressionWeight = 0.0f;
  float mouthWeight = 0.0f;
  int32_t blinkMorph = 1;
  int32_t expressionMorph = 0;
  int32_t mouthMorph = 10;
  uint8_t applied = 0;
  ZLipSync* lipSync = nullptr;
  ZLipSyncPlayer* player = nullptr;

 private:
  void ApplyMorphs(float blink, float expr, float mouth);
};

class CharacterEntity;
// Links the speech code to the speakers' faces: a line moves its speaker's
// mouth, and a cut-scene's actors speak the lines that play while it runs.
void InstallCharacterSpeechLinks();

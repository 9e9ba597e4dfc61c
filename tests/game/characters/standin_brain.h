// Stand-ins for a character's controller, request object and their maker,
// which count what the character asks of them. The controller's state is the
// real field (state); the request numbers are the real ones (currentRequest,
// lastRequest).
#pragma once

#include <cstdint>
#include <vector>

#include "game/ai/aibase.h"
#include "game/ai/request.h"
#include "game/characters/characterbrain.h"
#include "game/characters/characterentity.h"

struct StandInBrain : CAIBase {
  explicit StandInBrain(CharacterEntity* character = nullptr) : CAIBase(character) {}
  int32_t thinks = 0, lastPerceive = -1, rethinks = 0, stops = 0, draws = 0, lateDraws = 0;
  int32_t pathRestarts = 0, actionModeStarts = 0;
  std::vector<int32_t> combat;  // 1 entered, 2 left
  std::vector<int32_t> sentTo;
  void Think(int32_t perceive) override {
    ++thinks;
    lastPerceive = perceive;
  }
  void DrawThoughts() override { ++draws; }
  void DrawStatus() override { ++lateDraws; }
  void Rethink() override { ++rethinks; }
  void SetThinking(int32_t on) override {
    active = on;
    if (!on) ++stops;
  }
  void EnterCombat() override { combat.push_back(1); }
  void LeaveCombat() override { combat.push_back(2); }
  void FollowPathAgain() override { ++pathRestarts; }
  void NoteActionModeStart() override { ++actionModeStarts; }
  void SendToState(int32_t s) override { sentTo.push_back(s); }
};

struct StandInRequest : CCharacterRequest {
  explicit StandInRequest(CharacterEntity* character = nullptr) : CCharacterRequest(character) {}
  int32_t updates = 0, renders = 0, restarts = 0;
  void UpdateRequests() override { ++updates; }
  void RenderRequests() override { ++renders; }
  void RestartLastRequest() override { ++restarts; }
};

// Makes a stand-in of each for every character asked about; counts them.
// The stand-ins belong to their characters, which delete them.
struct StandInControllers : CharacterControllers {
  int32_t ais = 0, requests = 0;
  bool bossFight = false;
  std::vector<int32_t> speakerBanks;
  std::vector<CharacterEntity*> waveKills;
  void GiveAI(CharacterEntity* character) override {
    ++ais;
    character->ai = new StandInBrain(character);
  }
  void GiveRequestHandler(CharacterEntity* character) override {
    ++requests;
    character->request = new StandInRequest(character);
  }
  CharacterEntity* CreateNonPlayable(const char*, int32_t, int32_t) override { return nullptr; }
  void LoadSpeakerBank(int32_t kind) override { speakerBanks.push_back(kind); }
  bool BossFightRuns() const override { return bossFight; }
  void ReportWaveKill(CharacterEntity* character) override { waveKills.push_back(character); }
};

// Gives every character a plain controller of the AI's base class, and
// nothing else.
struct PlainAIControllers : CharacterControllers {
  void GiveAI(CharacterEntity* character) override { character->ai = new CAIBase(character); }
  void GiveRequestHandler(CharacterEntity*) override {}
  CharacterEntity* CreateNonPlayable(const char*, int32_t, int32_t) override { return nullptr; }
  void LoadSpeakerBank(int32_t) override {}
  bool BossFightRuns() const override { return false; }
  void ReportWaveKill(CharacterEntity*) override {}
};

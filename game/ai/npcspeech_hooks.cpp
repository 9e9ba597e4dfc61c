// Where the speech code meets the characters and the AI: the speech manager's
// view of the characters, the line builders, the AI's speech requests and the
// level's NPC voices.
#include <cstdio>

#include "engine/kernel/zkernel.h"
#include "game/ai/actionpointmode.h"
#include "game/ai/aibase.h"
#include "game/ai/aisenses.h"
#include "game/ai/herolines.h"
#include "game/ai/npcspeech.h"
#include "game/ai/trashtalk.h"
#include "game/audio/speechmanager.h"
#include "game/audio/speechstream.h"
#include "game/characters/characterdamage.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/shell/gamestate.h"

namespace {

bool Position(CharacterEntity* c, ZVector* out) {
  if (c == nullptr) return false;
  *out = c->transform.position;
  return true;
}
int32_t Kind(CharacterEntity* c) { return c != nullptr ? c->kind : -1; }
int32_t MoveState(CharacterEntity* c) { return c != nullptr ? c->GetMoveState() : -1; }
CharacterEntity* CurrentPlayer() { return ControlledHero(); }
bool BossWave() {
  const ActionPointMode* m = TheActionPointMode;
  return m != nullptr && m->bossFight && m->bossCharacter != nullptr && m->bossCharacter->kind != CK_VADRIK;
}
// A wave fight that a boss character started: a far line is still heard.
bool BossWaveForStreams() {
  const ActionPointMode* m = TheActionPointMode;
  return m != nullptr && m->bossFight && m->bossCharacter != nullptr;
}

void WatchHeroesNow(SpeechManager* m, float dt) {
  const HeroPlaces h = LookAtHeroes();
  auto* player = static_cast<PlayerEntity*>(h.player);
  if (player == nullptr) return;
  HeroWatchView v;
  v.lockTarget = player->lockOnTarget;
  v.aimingAtPartner = h.partner != nullptr && player->lockOnTarget == h.partner;
  v.partner = h.partner != nullptr;
  v.heroesDistanceSquared = h.distanceSquared;
  v.crouching = m->crouched != 0 || player->crouched != 0;
  // Crouched in cover is what action mode is for: no comment there.
  v.movementMode1 = player->InActionMode();
  v.moving = player->moveDir8 != kNoMoveDirection;
  v.world14 = CurrentWorldIndex == 14;
  WatchHeroes(m, v, dt);
}

int32_t LoadBank(int32_t kind) {
  return TheNPCSpeechSystem != nullptr ? TheNPCSpeechSystem->LoadSpeakerBank(kind) : NPCSpeakerForKind(kind);
}

// The action-point mode's boss fights as the speech streams ask after them.
class ActionModeBossFight final : public SpeechBossFight {
 public:
  bool WaveRunning() override { return BossWaveForStreams(); }
};
ActionModeBossFight actionModeBossFight;

// The AI's lines for the speech manager's events, and the level's NPC voices.
class AISpeechLines final : public SpeechLines {
 public:
  void OnEvent(SpeechManager* m, const SpeechEvent& event) override { OnTrashTalkEvent(m, event); }
  void SayPickupItem(SpeechManager* m, GameEntity* who, uint32_t contents) override {
    SayPickupItemLine(m, who, contents);
  }
  void SayPickupWeapon(SpeechManager* m, int32_t weaponKind) override { SayPickupWeaponLine(m, weaponKind); }
  void SayGrenadeBad(SpeechManager* m) override { SayGrenadeBadLine(m); }
  void Comment(SpeechManager* m, int32_t kind) override { SayHeroComment(m, kind); }
  void WatchHeroes(SpeechManager* m, float dt) override { WatchHeroesNow(m, dt); }
  void LevelStarted() override {
    delete TheNPCSpeechSystem;
    new NPCSpeech;
  }
  void LevelUpdate() override {
    if (TheNPCSpeechSystem != nullptr) TheNPCSpeechSystem->Update();
  }
  void LevelEnded() override { delete TheNPCSpeechSystem; }
};
AISpeechLines aiSpeechLines;

// The characters as the speech manager asks after them.
class AISpeechSpeakers final : public SpeechSpeakers {
 public:
  bool Position(CharacterEntity* c, ZVector* out) override { return ::Position(c, out); }
  int32_t Kind(CharacterEntity* c) override { return ::Kind(c); }
  int32_t MoveState(CharacterEntity* c) override { return ::MoveState(c); }
  CharacterEntity* CurrentPlayer() override { return ::CurrentPlayer(); }
  bool BossWaveRunning() override { return BossWave(); }
};
AISpeechSpeakers aiSpeechSpeakers;

}  // namespace

int32_t LoadSpeakerBankOfKind(int32_t kind) { return LoadBank(kind); }

void InstallSpeechLines() {
  SetSpeechSpeakers(&aiSpeechSpeakers);
  SetSpeechBossFight(&actionModeBossFight);

  SetSpeechLines(&aiSpeechLines);

}

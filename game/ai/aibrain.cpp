// What a character asks of its controller, and the maker the stage hands to
// the characters: controllers by role, request objects by kind, and the
// non-playable people of the level classes.
#include "game/ai/actionpointmode.h"
#include "game/ai/aibase.h"
#include "game/ai/aibase_util.h"
#include "game/ai/aiclasses.h"
#include "game/ai/aiperception.h"
#include "game/ai/bossentity.h"
#include "game/ai/npcentity.h"
#include "game/ai/npcspeech.h"
#include "game/ai/request.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"

void CAIBase::Think(int32_t perceive) { Update(perceive); }
void CAIBase::DrawThoughts() { Render(); }
void CAIBase::DrawStatus() {
  UpdateStatusIcon();
  // The developer page's perception drawing (only while its switch is on).
  if (perception != nullptr) perception->DebugDraw();
}
void CAIBase::Rethink() { ResetDecisions(); }
void CAIBase::SetThinking(int32_t on) { active = on; }
int32_t CAIBase::CurrentState() const { return state; }
void CAIBase::EnterCombat() { StartCombat(); }
void CAIBase::LeaveCombat() { StopCombat(); }
void CAIBase::FollowPathAgain() { RestartPath(); }
void CAIBase::NoteActionModeStart() { FlagActionModeStart(); }
void CAIBase::SendToState(int32_t newState) { ChangeState(newState); }

namespace {

class AIControllerMaker final : public CharacterControllers {
 public:
  void GiveAI(CharacterEntity* character) override { character->ai = CreateAIController(character); }
  void GiveRequestHandler(CharacterEntity* character) override {
    character->request = CreateCharacterRequest(character);
  }
  CharacterEntity* CreateNonPlayable(const char* name, int32_t kind, int32_t classId) override {
    // The boss classes make boss entities; the rest are enemies and NPCs.
    if (CharacterEntity* boss = CreateBossCharacter(name, kind, classId)) return boss;
    return CreateNonPlayableCharacter(name, kind, classId);
  }
  void LoadSpeakerBank(int32_t kind) override { LoadSpeakerBankOfKind(kind); }
  bool BossFightRuns() const override { return ::BossFightRuns(); }
  void ReportWaveKill(CharacterEntity* c) override {
    ReportActionWaveKill(c, KillReportedFlag(c));
  }
};

}  // namespace

CharacterControllers& AIControllers() {
  static AIControllerMaker maker;
  return maker;
}

void ResetAIControllersForLevel() { aiutil::ForgetPathsInUse(); }

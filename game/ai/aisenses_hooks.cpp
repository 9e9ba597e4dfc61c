// What the senses, the tables and the boards give the controller, the
// damage path and the entities.
#include "game/ai/aiattributes.h"
#include "game/ai/aibase.h"
#include "game/ai/aibase_util.h"
#include "game/ai/aieventboard.h"
#include "game/ai/aiperception.h"
#include "game/ai/airoletables.h"
#include "game/ai/aisenses.h"
#include "game/ai/npcentity.h"
#include "game/characters/characterdamage.h"
#include "game/shell/package.h"
#include "game/world/maingameworld.h"

namespace {

CAIPerception* createPerception(CAIBase* ai) { return new CAIPerception(ai->character); }
void deletePerception(CAIPerception* p) { delete p; }
// A negative half-angle keeps the one there.
void setView(CAIPerception* p, float range, float halfAngle) {
  p->viewRange = range;
  if (halfAngle >= 0.0f) p->viewHalfAngle = halfAngle;
}
float viewRange(CAIPerception* p) { return p != nullptr ? p->viewRange : 0.0f; }
void updateEye(CAIBase* ai) {
  if (ai->perception != nullptr) ai->perception->UpdateEye();
}

// The global sector's package once it has arrived and is loaded.
ZPackage* GlobalPackage() {
  if (CurrentWorld == nullptr || CurrentWorld->globalPackage == nullptr) return nullptr;
  CPackage* p = CurrentWorld->globalPackage;
  return p->IsLoaded() ? p->handle : nullptr;
}
bool roleTablesReady() { return GlobalPackage() != nullptr; }
void requestRoleTable(int32_t kind, int32_t variant) {
  if (TheAIRoleTableSystem != nullptr) TheAIRoleTableSystem->EnsureRoleTable(kind, variant, GlobalPackage());
}
float roleCell(int32_t kind, int32_t /*variant*/, int32_t row, int32_t column) {
  return float(AIRoleCell(kind, row, column));
}
bool attributesLoaded() { return TheAILevelAttributes == nullptr || TheAILevelAttributes->loaded != 0; }
float attributeCell(int32_t row, int32_t column) { return AIAttribute(row, column); }

CStatusIcon* createStatusIcon(CAIBase* ai) { return new CStatusIcon(ai->character); }
void drawStatusIcon(CStatusIcon* icon) { icon->Render(); }
void updateStatusIcon(CStatusIcon* icon) {
  const CAIBase* ai = icon->owner != nullptr ? icon->owner->ai : nullptr;
  icon->Update(ai != nullptr ? ai->state : AI_NONE, aiutil::FrameSeconds());
}
void armStatusIcon(CStatusIcon* icon) { icon->Arm(); }
void deleteStatusIcon(CStatusIcon* icon) { delete icon; }

void onDamaged(CAIBase* ai, GameEntity* attacker, const ZVector& position, int32_t /*record*/, float damage) {
  ZVector direction{0, 0, 0, 0};
  if (attacker != nullptr) {
    direction = aiutil::Unit3(aiutil::Sub(position, attacker->transform.position));
    direction.w = 0.0f;
  }
  AIOnDamaged(ai, attacker, position, direction, damage);
}

// The entities' sound events go onto the world's board.
class WorldSoundBoard final : public SoundEventBoard {
 public:
  void Post(const ZVector& position, float loudness, GameEntity* source, int32_t kind, int32_t forced) override {
    PostToSoundBoard(position, loudness, source, kind, forced);
  }
};
WorldSoundBoard worldSoundBoard;

}  // namespace

void InstallAISenseHooks() {
  AIHooks& h = TheAIHooks;
  h.createPerception = createPerception;
  h.deletePerception = deletePerception;
  h.setView = setView;
  h.viewRange = viewRange;
  h.updateEye = updateEye;
  h.updateSight = AIUpdateSight;
  h.updateHearing = AIUpdateHearing;
  h.refreshTarget = AIRefreshTarget;
  h.updateAimPoint = AIUpdateAimPoint;
  h.blendAimPoint = AIBlendAimPoint;
  h.isLineOfFireClear = AIIsLineOfFireClear;
  h.updateSpeech = AIUpdateSpeech;
  h.queueSpeech = AIQueueSpeechEvent;
  h.nextRandom = AINextRandom;
  h.roleTablesReady = roleTablesReady;
  h.requestRoleTable = requestRoleTable;
  h.roleCell = roleCell;
  h.attributesLoaded = attributesLoaded;
  h.attributeCell = attributeCell;
  h.burstTableFor = AIBurstTableFor;
  h.createStatusIcon = createStatusIcon;
  h.drawStatusIcon = drawStatusIcon;
  h.updateStatusIcon = updateStatusIcon;
  h.armStatusIcon = armStatusIcon;
  h.deleteStatusIcon = deleteStatusIcon;
  SetSoundEventBoard(&worldSoundBoard);
}

void CAIBase::NoteDamage(GameEntity* attacker, const ZVector& position, int32_t record, float damage) {
  onDamaged(this, attacker, position, record, damage);
}
void CAIBase::ForceState(int32_t state) { ChangeState(state); }
void CAIBase::PostSpeechEvent(int32_t event) { AIQueueSpeechEvent(this, event); }

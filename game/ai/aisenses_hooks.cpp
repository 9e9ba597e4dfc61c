// What the character's damage path asks of its controller, and the entities'
// noises sent to the AI's sound board.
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

void InstallAINoisePosting() {
  SetSoundEventBoard(&worldSoundBoard);
}

void CAIBase::NoteDamage(GameEntity* attacker, const ZVector& position, int32_t record, float damage) {
  onDamaged(this, attacker, position, record, damage);
}
void CAIBase::ForceState(int32_t state) { ChangeState(state); }
void CAIBase::PostSpeechEvent(int32_t event) { AIQueueSpeechEvent(this, event); }

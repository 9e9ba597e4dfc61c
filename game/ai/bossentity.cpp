// Boss health bars; see bossentity.h.
#include "game/ai/bossentity.h"

#include <algorithm>
#include <cstdint>

#include "engine/kernel/zkernel.h"
#include "game/ai/aibase.h"
#include "game/tovenar/texp_classes.h"

namespace {
// The level data's default when the node carries no boss block.
constexpr int32_t kDefaultHealthBars = 2;
// What a fatal hit leaves Castrel while his fight runs.
constexpr int32_t kCastrelKeptHealth = 10;
}  // namespace

BossEntity::BossEntity(const char* name, int32_t kind) : EnemyEntity(name, kind) { kindFlags |= EKF_BOSS; }

int32_t ClampedHealthBarCount(int32_t count, uint32_t nameCrc) {
  if (count >= 1 && count <= BossEntity::kMaxBars) return count;
  const int32_t clamped = count < 1 ? 1 : BossEntity::kMaxBars;
  zkPrintf("BossEntity %08x: m_numHealthBars = %d is outside 1-%d; using %d\n", nameCrc, count,
           BossEntity::kMaxBars, clamped);
  return clamped;
}

void BossEntity::OnLoad(CTWorld* world, int pass) {
  EnemyEntity::OnLoad(world, pass);
  int32_t count = kDefaultHealthBars;
  if (ClassIs(m_class, texp_BossEntity::kInfo.typeId))
    count = static_cast<texp_BossEntity*>(m_class)->m_numHealthBars;
  healthBarCount = ClampedHealthBarCount(count, nameCrc);
  const int32_t h = int32_t(health);
  healthPerBar = h / healthBarCount;
  for (int32_t i = 0; i < kMaxBars; ++i) healthBars[i] = i < healthBarCount ? healthPerBar : 0;
  currentBar = healthBarCount - 1;
  lastHealth = h;
}

void BossEntity::Update() {
  EnemyEntity::Update();
  UpdateBars();
}

DestructableEntity::HealthLoss BossEntity::LimitHealthLoss(int32_t loss, int32_t h) {
  CAIBase* a = ai;
  if (a != nullptr && a->bossDamageLimit != -1) {
    const int32_t taken = std::max(a->bossDamageCount, 0);
    loss = taken >= a->bossDamageLimit ? 0 : std::min(loss, a->bossDamageLimit - taken);
  }
  // Castrel's fight ends by its own stages, never by a fatal hit.
  if (kind == CK_RUVANO && h - loss <= 0 && BossFightRuns())
    return {0, kCastrelKeptHealth};
  // The bar caps what the health loses; the phase counts the whole hit.
  const int32_t barLeft = currentBar >= 0 ? std::max(healthBars[currentBar], 0) : loss;
  if (a != nullptr && a->bossDamageCount != -1)
    a->bossDamageCount = int32_t(std::clamp<int64_t>(int64_t(a->bossDamageCount) + loss, INT32_MIN + 1, INT32_MAX));
  return {loss, h - std::min(loss, barLeft)};
}

void BossEntity::UpdateBars() {
  barLost = 0;
  const int32_t h = int32_t(health);
  if (h == lastHealth || currentBar < 0) return;
  // A loss lowers the bar, a heal raises it without limit.
  healthBars[currentBar] += h - lastHealth;
  if (healthBars[currentBar] <= 0) {
    if (currentBar == 0) {
      healthBars[0] = 0;
      currentBar = -1;
    } else {
      // What the hit took beyond the bar comes off the next one; the emptied
      // entry keeps its value.
      const int32_t overdraft = healthBars[currentBar];
      --currentBar;
      healthBars[currentBar] += overdraft;
      if (ai != nullptr) ++ai->roleVariant;
    }
    barLost = 1;
  }
  lastHealth = h;
}

CharacterEntity* CreateBossCharacter(const char* name, int32_t kind, int32_t classId) {
  if (classId >= 54 && classId <= 59) return new BossEntity(name, kind);
  return nullptr;
}


// What a destructable leaves when it dies: the dying effects that burn or
// smoke on the nodes its model names for them, the class's death effect, the
// hidden pickup it carried, and the fade of a dead prop that stays in view.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "game/entities/pickups.h"
#include "game/entities/props.h"
#include "game/fx/effectmanager.h"
#include "game/fx/effecttransform.h"
#include "game/tovenar/texp_classes.h"

namespace {

// Seconds the dying effects and the death effect of a destroyed object last.
constexpr float kDyingEffectLifetime = 30.0f;

texp_DestructableEntity* destructableBlock(CTWorldNode* node) {
  CTEntityClass* c = node->m_class;
  return ClassIs(c, texp_DestructableEntity::kInfo.typeId) ? static_cast<texp_DestructableEntity*>(c) : nullptr;
}

// The heading of an orientation: the angle of its facing about y.
float headingOf(const ZQuaternion& q) {
  ZVector d;
  zQuaternionToDirection(&d, &q, nullptr);
  return std::atan2(d.x, -d.z);
}

}  // namespace

void DestructableEntity::StartDeathEffects() {
  if (ActiveEffectManager == nullptr) return;
  static const char* const kMaterials[] = {"steam", "smoke", "fire", "water", "electricarc", "sparks"};
  static const char* const kSizes[] = {"small", "medium", "large"};
  if (m_instance != nullptr && m_instance->model != nullptr && m_instance->nodes != nullptr)
    for (const char* material : kMaterials)
      for (const char* size : kSizes) {
        char nodeName[64], effectName[64];
        std::snprintf(nodeName, sizeof nodeName, "effect_%s_%s", material, size);
        ZNodeInstance* node = zaFindNode(m_instance->nodes, nodeName);
        if (node == nullptr) continue;
        std::snprintf(effectName, sizeof effectName, "dyingeffect%s%s", material, size);
        const ZVector at{node->matrix.m[3][0], node->matrix.m[3][1], node->matrix.m[3][2], 1.0f};
        ActiveEffectManager->StartEffect(effectName, new CFixedEffectTransform(at), kDyingEffectLifetime);
      }
  const texp_DestructableEntity* c = destructableBlock(this);
  if (c != nullptr && c->m_deathEffectName != 0) {
    ZVector at = transform.position;
    at.w = 1.0f;
    // As long as the dying effects: no one kills it later, so a death effect
    // without a time limit would hold its slot for the rest of the stage.
    ActiveEffectManager->StartEffectByHash(c->m_deathEffectName, new CFixedEffectTransform(at), kDyingEffectLifetime);
  }
}

void DestructableEntity::SpawnDeathPickup() {
  const texp_DestructableEntity* c = destructableBlock(this);
  if (c == nullptr || c->m_deathPickup.node == nullptr) return;
  auto* pickup = dynamic_cast<PowerUpEntity*>(static_cast<GameEntity*>(c->m_deathPickup.node->m_gameObject));
  if (pickup == nullptr) return;
  pickup->PopOut(headingOf(transform.rotation) + c->m_spawnAngleOffset, transform.position);
}

void DestructableEntity::UpdateFade(float frameFactor) {
  if (!(m_flags & CTNODE_VISIBLE)) return;
  fadeOpacity = std::max(0.0f, fadeOpacity - frameFactor / 120.0f);
  if (fadeOpacity > 0.0f) return;
  m_flags &= ~uint32_t(CTNODE_VISIBLE);
  fading = 0;
}

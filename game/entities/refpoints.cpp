/*
 * Turns the level's reference points into what they place when they are resolved: a record in the
 * sector's effect list, an emitter in the ambient sound list, or ammunition on the floor. Each
 * Resolve runs the base's first and then does its own work once, guarded by a pointer or a flag,
 * since resolving can take several passes. An effect starts later, when Start is called with its
 * record. The handle Start stores there is how a damage event finds the running flock again.
 */
#include "game/entities/refpoints.h"

#include <cmath>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmaths.h"
#include "game/audio/soundfxmanager.h"
#include "game/entities/pickups.h"
#include "game/entities/props.h"
#include "game/fx/effectmanager.h"
#include "game/fx/effecttransform.h"
#include "game/fx/fx_flocking.h"
#include "game/world/worldsector.h"
#include "game/fx/effectdata.h"
#include "game/tovenar/texp_classes.h"

int32_t SfxEntity::nextEmitterId = 0;

namespace {

// Gives null when the node's class is of another type, so callers must test the result before they
// read the class's fields.
template <typename Class>
Class* classOf(CTWorldNode* node) {
  CTEntityClass* c = node->m_class;
  return ClassIs(c, Class::kInfo.typeId) ? static_cast<Class*>(c) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// EffectEntity
// ---------------------------------------------------------------------------

EffectEntity::EffectEntity() = default;

void EffectEntity::Resolve(CTWorld* world, int pass) {
  RefPointEntity::Resolve(world, pass);
  // The record is also the done mark: a later pass stops here, so the sector's list and the
  // watched entity's listeners get this point once.
  if (effectRecord != nullptr) return;
  texp_EffectEntity* c = classOf<texp_EffectEntity>(this);
  auto* sector = static_cast<WorldSectorBaseBase*>(m_sector);
  // Leaving before the record exists marks nothing, so a later pass can still do the work.
  if (c == nullptr || sector == nullptr) return;
  auto* record = new EffectRefRecord;
  if (record == nullptr) return;
  // The record holds the entity part and a static function; Start gets back to this node through
  // the part's Node().
  record->entity = &part;
  record->start = &EffectEntity::Start;
  record->autoStart = c->m_triggered == 0 ? 1 : 0;
  effectRecord = record;
  sector->effects.push_back(record);
  // A placed flock watches the barrel it sits on.
  if (CTWorldNode* watched = c->m_influencingNode.node; watched != nullptr && watched->m_gameObject != nullptr) {
    auto* e = static_cast<GameEntity*>(watched->m_gameObject);
    // The flag test comes first because the static cast is valid only for a destructable entity.
    if (e->kindFlags & EKF_DESTRUCTABLE) static_cast<DestructableEntity*>(e)->damageListeners.push_back(&part);
  }
}

void EffectEntity::Start(EffectRefRecord* record, CEffectManager* manager) {
  if (record == nullptr || record->entity == nullptr || manager == nullptr) return;
  auto* self = dynamic_cast<EffectEntity*>(record->entity->Node());
  if (self == nullptr) return;
  texp_EffectEntity* c = classOf<texp_EffectEntity>(self);
  if (c == nullptr) return;
  CEffectTransform* source = nullptr;
  if (CTWorldNode* on = c->m_node.node; on != nullptr) {
    // On a prop's model node: only while that model is bound. Props carry
    // their engine instance, so the effect stands where the node is now.
    auto* prop = on->m_kind == CTNODE_PROP ? dynamic_cast<PropEntity*>(on) : nullptr;
    ZActorInstance* instance = prop != nullptr ? prop->m_instance : nullptr;
    if (instance == nullptr || instance->model == nullptr) return;
    const ZVector offset{c->m_xOffset, c->m_yOffset, c->m_zOffset, 1.0f};
    ZVector at = offset;
    // With the named node found, the offset counts in that node's space and goes through the
    // node's and then the instance's matrix. Otherwise it counts from the model's origin.
    if (ZNodeInstance* node = zaFindNodeByCRC(instance->nodes, c->m_nodeCRC)) {
      ZMatrix world;
      zMatrixMultiply(&world, &instance->world, &node->matrix);
      zMatrixTransformVector4(&at, &world, &offset);
    } else {
      zMatrixTransformVector4(&at, &instance->world, &offset);
    }
    at.w = 1.0f;
    // The rotation is the prop's, not the node's: an animated node shifts where the effect stands
    // but not how it is turned.
    source = new CFixedEffectTransform(at, prop->transform.rotation);
  } else {
    const ZVector at{self->m_position.x, self->m_position.y, self->m_position.z, 1.0f};
    source = new CFixedEffectTransform(at, self->m_rotation);
  }
  if (source == nullptr) return;
  // The manager owns the transform from here, also when it starts nothing.
  if (CEffect* effect = manager->StartEffectByHash(c->m_effectName, source, c->m_time)) {
    // A handle is kept instead of the pointer, so an effect that has ended is simply not found by
    // a later Find.
    record->effect = effect->handle;
    record->started = 1;
  }
}

void EffectEntity::OnWatchedEntityEvent(int32_t event, GameEntity* /*source*/) {
  // A damaged barrel scatters the flock on it.
  if (event != 0 || effectRecord == nullptr || ActiveEffectManager == nullptr) return;
  CEffect* effect = ActiveEffectManager->Find(effectRecord->effect);
  if (effect == nullptr) return;
  if (effect->definition != nullptr && effect->definition->type == EFFECT_FLOCK) {
    zkPrintf("EffectEntity::OnWatchedEntityEvent: the flock of %s scatters\n", m_name);
    if (auto* flock = dynamic_cast<CFxFlock*>(effect)) flock->Scatter();
  }
}

// ---------------------------------------------------------------------------
// SfxEntity
// ---------------------------------------------------------------------------

int32_t SfxEmitterIdOfNode(const CTWorldNode* node) {
  // The cast of a null node or of another kind gives null, so both return -1.
  const auto* sfx = dynamic_cast<const SfxEntity*>(node);
  return sfx != nullptr ? sfx->emitterId : -1;
}

SfxEntity::SfxEntity() = default;

void SfxEntity::Resolve(CTWorld* world, int pass) {
  RefPointEntity::Resolve(world, pass);
  if (emitter != nullptr) return;
  texp_SfxEntity* c = classOf<texp_SfxEntity>(this);
  if (c == nullptr) return;
  auto* e = new AmbientSfxEmitter;
  if (e == nullptr) return;
  // Taken only once an emitter exists. Ids count from 0, which keeps -1 free for "no emitter".
  emitterId = nextEmitterId++;
  emitter = e;
  e->fadeMode = 0;
  e->volume = 255.0f;
  e->fadeTime = e->fadeTimer = 1.0f;
  e->fadeInStarted = 0;
  // One byte longer than the field and zeroed, so a name that fills the field without a terminator
  // still ends.
  char name[sizeof c->m_sfxName + 1] = {};
  for (size_t i = 0; i < sizeof c->m_sfxName && c->m_sfxName[i] != 0; ++i) name[i] = c->m_sfxName[i];
  e->sampleCrc = zkStringCRC(name);
  e->loop = c->m_loop == 1 ? 1 : 0;
  e->positional = c->m_positional == 1 ? 1 : 0;
  e->emitterId = emitterId;
  e->voice = -1;
  e->minDelay = c->m_minSampleDelay;
  e->maxDelay = c->m_maxSampleDelay;
  const float r = float(zRandom()) / 32767.0f;
  // The first wait is random between the two delays: with 2 and 6 and r = 0.5 it is 2 + 0.5 * 4 =
  // 4.
  e->delayCountdown = e->minDelay + r * std::fabs(e->maxDelay - e->minDelay);
  // Where it is heard: a positional sound at its child sphere is heard within
  // the sphere and plays at once; the others wait for the level to enable them.
  CTWorldNode* child = m_firstChild;
  const ZVector own{m_position.x, m_position.y, m_position.z, 1.0f};
  if (e->positional && child != nullptr) {
    e->position = ZVector{child->m_position.x, child->m_position.y, child->m_position.z, 1.0f};
    const auto* sphere = child->m_kind == CTNODE_TRIGGER_SPHERE ? static_cast<CTWorldNodeTriggerSphere*>(child) : nullptr;
    // Only the x scale counts: a radius of 200 at scale 1.5 is heard within 300. A child of
    // another kind gives a range of 0.
    e->range = (sphere != nullptr ? sphere->m_radius : 0.0f) * child->m_scale.x;
    e->active = 1;
  } else if (child != nullptr) {
    e->position = own;
    // Here the child node itself is kept as the area, and no range is set.
    e->areaNode = child;
    e->active = 0;
  } else {
    e->position = own;
    e->range = e->positional ? 500.0f : 0.0f;
    e->active = 0;
  }
  // Added last, so the list receives an emitter that is already filled in.
  AmbientSfxList.Add(e);
}

// ---------------------------------------------------------------------------
// WeapEntity
// ---------------------------------------------------------------------------

void WeapEntity::Resolve(CTWorld* world, int pass) {
  RefPointEntity::Resolve(world, pass);
  // Ammunition placed as a pickup lies on the floor from the start (once,
  // whatever the number of resolve passes).
  texp_WeapEntity* c = classOf<texp_WeapEntity>(this);
  // The mark is set only after the class and its pickup setting are checked, so a weapon that is
  // no pickup is never marked as placed.
  if (c == nullptr || !c->m_useAsPickup || pickupPlaced) return;
  pickupPlaced = 1;
  TheAmmoPickupManager.AddPlaced(c->m_weaponType, part.sector, part.transform.position, c->m_ammoType, c->m_ammoCount);
}

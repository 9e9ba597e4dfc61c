// The level script's actions on the world's objects; see levelactions_objects.h.
#include "game/stage/levelactions_objects.h"

#include <vector>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "game/audio/soundfxmanager.h"
#include "game/audio/speechmanager.h"
#include "game/characters/characterentity.h"
#include "game/characters/explosionsystem.h"
#include "game/characters/player.h"
#include "game/entities/cutsceneentity.h"
#include "game/entities/lightnodes.h"
#include "game/entities/props.h"
#include "game/entities/setpieceheli.h"
#include "game/fx/effectmanager.h"
#include "game/fx/effecttransform.h"
#include "game/shell/controllerrumble.h"
#include "game/shell/resourceactor.h"
#include "game/stage/objecthooks_setpieces.h"
#include "game/tovenar/texp_classes.h"
#include "game/tovenar/texp_parms.h"
#include "game/world/maingameworld.h"
#include "runtime/ctcondition.h"
#include "runtime/ctruntime.h"

namespace {

// Views the runtime's generic parameter block as the action's own type. The cast is unchecked, so
// T must be the type that belongs to the name the handler is registered under.
template <typename T>
T* block(CTFunctionActionParms* p) {
  return static_cast<T*>(p);
}

// A missing node and a node without a game object both come out as null. HitDestructable and
// PlayObjectAnimation accept that, so the handlers pass the result on untested.
GameEntity* entityOfNode(const CTWorldNode* node) {
  return node != nullptr ? static_cast<GameEntity*>(node->m_gameObject) : nullptr;
}

// Depth first below the group: each child's own subtree, then the child.
void switchBelow(CTWorldNode* group, bool on) {
  CTWorldNode* first = group->m_firstChild;
  if (first == nullptr) return;
  CTWorldNode* child = first;
  // The end test comes after the step because the siblings may form a ring: tested up front,
  // "child != first" would stop the loop before the first child was handled. A list that ends in
  // null works as well.
  do {
    switchBelow(child, on);
    // Only the enabled bit changes. Each node's earlier state is overwritten, not remembered, so a
    // node that was off before its group was deactivated comes on with the rest when the group is
    // activated.
    if (on)
      child->m_flags |= CTNODE_ENABLED;
    else
      child->m_flags &= ~uint32_t(CTNODE_ENABLED);
    child = child->m_next;
  } while (child != nullptr && child != first);
}

// The placed effects the level has started, oldest first.
struct StartedEffect {
  // Tells the starts of different nodes apart: StopPlacedEffect and StartedEffectCount compare
  // this address.
  CTWorldNode* node;
  // By handle: an effect that ends by itself stays listed, and its address
  // may be another effect's by the time the level stops it.
  EffectHandle effect;
  int32_t started;
  int32_t reserved;
  uint32_t key;
};
// A function-local static is built on first use, so the list does not depend on the order in which
// globals are initialised.
std::vector<StartedEffect>& startedEffects() {
  static std::vector<StartedEffect> list;
  return list;
}
// Runs on across levels: ClearStartedEffects empties the list but does not reset this count.
uint32_t nextEffectKey = 0;

}  // namespace

// Null is turned away here, once: switchBelow reads the group's first child straight away, and its
// own recursion passes only children that exist.
void ActivateGroupRecursive(CTWorldNode* group) {
  if (group != nullptr) switchBelow(group, true);
}

void DeactivateGroupRecursive(CTWorldNode* group) {
  if (group != nullptr) switchBelow(group, false);
}

void HitDestructable(GameEntity* object, int32_t damage) {
  // The kind flag is tested before the cast because static_cast checks nothing: another kind of
  // entity would be read as a DestructableEntity.
  auto* target = object != nullptr && (object->kindFlags & EKF_DESTRUCTABLE) ? static_cast<DestructableEntity*>(object)
                                                                              : nullptr;
  if (target == nullptr) return;
  GameEntity* attacker = nullptr;
  // The attacker stays null when there is no world or neither hero exists; the damage is dealt all
  // the same.
  if (CurrentWorld != nullptr) attacker = CurrentWorld->heroes[0] != nullptr ? CurrentWorld->heroes[0] : CurrentWorld->heroes[1];
  zkPrintf("HitDestructable: [%s] takes %d\n", target->m_name, int(damage));
  target->TakeDamage(float(damage), 0, attacker);
}

void AddLevelExplosion(CTWorldNode* at, uint32_t effectCrc, float radius, int32_t damage, float scale, uint8_t flag,
                       uint32_t sampleCrc) {
  if (at == nullptr) return;
  // A copy, so that w can be set to 1 without touching the node. The blast and the sample both use
  // it.
  ZVector centre = at->m_position;
  centre.w = 1.0f;
  zkPrintf("AddExplosion: at [%s], radius %.0f, damage %d\n", at->m_name, double(radius), int(damage));
  // The blast and the sound are independent: without an explosion system the sample still plays,
  // and a sample CRC of 0 means a silent blast.
  if (TheExplosionSystem != nullptr) TheExplosionSystem->Explode(nullptr, effectCrc, centre, radius, damage, scale, 1, flag);
  if (TheSoundFXManager != nullptr && sampleCrc != 0)
    TheSoundFXManager->PlaySample3DByCrc(sampleCrc, &centre, 1.0f, 0.0f, 0, 0, 8000.0f);
}

void StartPlacedEffect(CTWorldNode* node) {
  // The type test is what makes the cast of m_class below valid. A node whose class is of another
  // type is logged and left alone too.
  if (node == nullptr || node->m_class == nullptr || !ClassIs(node->m_class, texp_EffectEntity::kInfo.typeId)) {
    zkPrintf("Submission failure. Bad EffectNode\n");
    return;
  }
  const auto* c = static_cast<const texp_EffectEntity*>(node->m_class);
  StartedEffect record{node, EffectHandle{}, 0, 0, 0};
  if (ActiveEffectManager != nullptr) {
    ZVector at = node->m_position;
    at.w = 1.0f;
    record.effect = HandleOf(ActiveEffectManager->StartEffectByHash(
        c->m_effectName, new CFixedEffectTransform(at, node->m_rotation), c->m_time));
  }
  // The start is listed even when no effect came of it; its handle is then null. Starts and stops
  // thus stay paired: if a node's first start failed and its second worked, the first stop uses up
  // the failed record and the second stop ends the effect.
  record.started = 1;
  record.key = nextEffectKey++;
  startedEffects().push_back(record);
  zkPrintf("StartEffectAction: [%s] %s\n", node->m_name, !record.effect.IsNull() ? "started" : "could not start");
}

void StopPlacedEffect(CTWorldNode* node) {
  std::vector<StartedEffect>& list = startedEffects();
  // New starts are added at the back, so the first match is the oldest. With starts listed as A,
  // B, A, stopping A leaves B, A.
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->node != node) continue;
    if (!it->started) return;
    // An effect that has ended by itself no longer answers to its handle.
    if (ActiveEffectManager != nullptr) ActiveEffectManager->KillEffect(it->effect);
    // Erasing invalidates the iterator, so the function must return from here and not go on with
    // the loop.
    list.erase(it);
    zkPrintf("StopEffectAction: [%s] stopped\n", node->m_name);
    return;
  }
}

int32_t StartedEffectCount(const CTWorldNode* node) {
  int32_t n = 0;
  for (const StartedEffect& e : startedEffects())
    if (node == nullptr || e.node == node) ++n;
  return n;
}

// Only the records go; no effect is killed here.
void ClearStartedEffects() {
  // Released, not just emptied: the list's storage would otherwise outlive the level.
  std::vector<StartedEffect>().swap(startedEffects());
}

// Tries three kinds of object in turn: a set-piece helicopter flies the animation itself, a
// character plays it through its model, and a prop through its actor instance. Anything else is
// left alone.
void PlayObjectAnimation(GameEntity* object, uint32_t animationCrc, int32_t loop) {
  if (object == nullptr) return;
  if (auto* heli = dynamic_cast<SetPieceHelicopterEntity*>(object)) {
    heli->PlayFlight(animationCrc, loop != 0);
    return;
  }
  if (object->kindFlags & EKF_CHARACTER) {
    ResourceActor* model = static_cast<CharacterEntity*>(object)->model;
    if (model == nullptr) return;
    model->StopAnimation(0.0f);
    model->PlayAnimationById(animationCrc, loop, 1, 1.0f, 0);
    return;
  }
  auto* prop = dynamic_cast<PropEntity*>(object);
  ZActorInstance* instance = prop != nullptr ? prop->m_instance : nullptr;
  if (instance == nullptr || instance->model == nullptr) return;
  // Looked up before anything is flushed, so a prop whose model lacks the animation keeps playing
  // what it has.
  const ZAnimSegment* segment = zaFindModelAnimSegment(instance->model, animationCrc);
  if (segment == nullptr) return;
  zaFlushNodeAnimation(instance, instance->nodes, 1, 0);
  zaPlayNodeAnimation(instance, nullptr, segment, 1024, -1, loop ? ZCHANNEL_LOOP : 0, nullptr, nullptr, 1);
  // The first frame shows at once, not with the next update.
  zaSetNodeAnimationFrame(instance, nullptr, segment->start, 1);
  zaUpdateActorInstance(instance, 1);
}

void SetHeroLightDirection(CTWorldNode* light) {
  PlayerEntity* hero = ControlledHero();
  if (hero == nullptr || CurrentLightNodes == nullptr || light == nullptr) return;
  // Set again on each call, so a repeated action starts the hold afresh. SetHeroLightColour leaves
  // this count alone.
  hero->light.override = 100;
  CurrentLightNodes->ApplyLightDirection(light, &hero->light);
  CurrentLightNodes->ApplyLightColour(light, true, &hero->light);
}

void SetHeroLightColour(CTWorldNode* light) {
  PlayerEntity* hero = ControlledHero();
  if (hero == nullptr || CurrentLightNodes == nullptr || light == nullptr) return;
  CurrentLightNodes->ApplyLightColour(light, false, &hero->light);
}

void EnableSectorSprite(CTWorldSector* sector, uint32_t spriteCrc, int32_t enabled) {
  if (sector == nullptr || sector->m_spriteSets == nullptr) return;
  for (int32_t s = 0; s < sector->m_spriteSetCount; ++s) {
    CTSectorSpriteSet& set = sector->m_spriteSets[s];
    // The array is tested along with the count, so a set without sprites is passed over. The
    // return below leaves both loops, so later sets are not searched after a match.
    for (int32_t i = 0; set.sprites != nullptr && i < set.spriteCount; ++i)
      if (set.sprites[i].identifier == spriteCrc) {
        // Stored in 16 bits. The handler passes a sign-extended byte, which fits; a direct
        // caller's 65536 would be stored as 0.
        set.sprites[i].enabled = int16_t(enabled);
        return;
      }
  }
}

// A node that has the CRC but is not a cut-scene entity counts as not found.
CCutsceneEntity* FindCutsceneEntity(CTWorld* world, uint32_t crc) {
  CTWorldNode* node = world != nullptr ? world->FindNodeByCrc(crc) : nullptr;
  return node != nullptr ? dynamic_cast<CCutsceneEntity*>(node) : nullptr;
}

void StartLevelCutscene(CTWorld* world, uint32_t crc, int32_t scene, int32_t waitFlag, int32_t queueNext,
                        int32_t nextScene, int32_t thirdArgument, int32_t fadeIn) {
  if (TheControllerRumble != nullptr) TheControllerRumble->StopAll();
  // Shared by all cut-scene entities and set before the lookup. The failure path below must put it
  // back to 0, or the request would stay behind for a later scene.
  CCutsceneEntity::fadeAtEnd = fadeIn;
  CCutsceneEntity* entity = FindCutsceneEntity(world, crc);
  if (entity == nullptr) {
    zkPrintf("StartCutscene: *** WARNING *** no cut-scene entity %08x: scene %d not played\n", crc, int(scene));
    CCutsceneEntity::fadeAtEnd = 0;
    return;
  }
  // Mind the order: StartScene takes the wait flag before the scene number, the reverse of this
  // function's own parameters.
  entity->StartScene(waitFlag, scene, thirdArgument);
  if (queueNext) entity->SetNextScene(nextScene);
  if (TheSpeechManager != nullptr && TheSpeechManager->state == SpeechManager::kInConversation)
    TheSpeechManager->InterruptConversation();
}

// A missing entity counts as over, so a script waiting on it is not held up for good. An entity
// whose scene has not been started yet is not over.
bool CutsceneOver(CTWorld* world, uint32_t crc) {
  const CCutsceneEntity* e = FindCutsceneEntity(world, crc);
  return e == nullptr || (e->m_started && e->m_finished);
}

// Ties each script name to one of the functions above. The handlers only unpack their block and
// pass references on unchecked, since the functions do the null tests.
void InstallObjectLevelActions() {
  InstallSetPieceHooks();
  CTSetActionHandler("ActivateGroup",
                     [](CTFunctionActionParms* p) { ActivateGroupRecursive(block<texp_ActivateGroup>(p)->group.node); });
  CTSetActionHandler("DeactivateGroup",
                     [](CTFunctionActionParms* p) { DeactivateGroupRecursive(block<texp_DeactivateGroup>(p)->group.node); });
  CTSetActionHandler("HitDestructable", [](CTFunctionActionParms* p) {
    auto* b = block<texp_HitDestructable>(p);
    HitDestructable(entityOfNode(b->target.node), b->damage);
  });
  CTSetActionHandler("AddExplosion", [](CTFunctionActionParms* p) {
    auto* b = block<texp_AddExplosion>(p);
    AddLevelExplosion(b->position.node, b->effect, b->radius, b->damage, b->scale, b->flag, b->sample);
  });
  CTSetActionHandler("StartEffectAction",
                     [](CTFunctionActionParms* p) { StartPlacedEffect(block<texp_StartEffectAction>(p)->effect.node); });
  CTSetActionHandler("StopEffectAction",
                     [](CTFunctionActionParms* p) { StopPlacedEffect(block<texp_StopEffectAction>(p)->effect.node); });
  CTSetActionHandler("PlayAnimationAction", [](CTFunctionActionParms* p) {
    auto* b = block<texp_PlayAnimationAction>(p);
    // The cast keeps only the low byte and its sign: 0xFF arrives as -1, which still loops, while
    // 0x100 would arrive as 0.
    PlayObjectAnimation(entityOfNode(b->target.node), b->animation, int32_t(int8_t(b->loop)));
  });
  CTSetActionHandler("SetLightDirection",
                     [](CTFunctionActionParms* p) { SetHeroLightDirection(block<texp_SetLightDirection>(p)->light.node); });
  // The colour parameter is not read: the light node's own colour is applied.
  CTSetActionHandler("SetLightColour",
                     [](CTFunctionActionParms* p) { SetHeroLightColour(block<texp_SetLightColour>(p)->light.node); });
  CTSetActionHandler("EnableSprite", [](CTFunctionActionParms* p) {
    auto* b = block<texp_EnableSprite>(p);
    EnableSectorSprite(b->sector.sector, b->sprite, int32_t(int8_t(b->enabled)));
  });
  CTSetActionHandler("StartCutscene", [](CTFunctionActionParms* p) {
    auto* b = block<texp_StartCutscene>(p);
    StartLevelCutscene(b->world, b->cutscene.crc, b->scene, b->sceneMode, b->queueNext, b->nextScene,
                       b->thirdArgument, int32_t(int8_t(b->fadeIn)));
  });
  CTSetConditionHandler("FuncOnCutsceneOver", [](CTFunctionActionParms* p) {
    auto* b = block<texp_FuncOnCutsceneOver>(p);
    return int(CutsceneOver(b->world, b->cutscene.crc));
  });
}

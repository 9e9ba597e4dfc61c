// The character's animation requests: animation ids of the enemy and hero
// sets, name hashes and names turned into segments of the model and handed
// to the animation controller, with the weight-class and walk variants, the
// weapon blocks of the enemy set, the hero's two-handed remap, one retry
// after the model is given its animations again, and the hero's sequence.
#include <cstring>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "game/characters/player.h"
#include "game/characters/animcontroller.h"
#include "game/characters/animnames.h"
#include "game/characters/animset.h"
#include "game/characters/characterentity.h"
#include "game/characters/cutsceneactors.h"
#include "game/shell/resourceactor.h"

namespace {

// The engine's channel flag of a queued (not idle) animation.
constexpr uint16_t kQueuedChannel = 16;
// The cheat that makes enemies walk where they would run.
constexpr int32_t kWalkCheat = 5;

// Null unless the model is loaded and its instance has a model. A loaded model must have an
// instance, since that pointer is followed without a test.
const ZActorInstance* instanceOf(const ResourceActor* model) {
  return model != nullptr && model->loaded && model->instance->model != nullptr ? model->instance : nullptr;
}

}  // namespace

// Only the two light ids are changed, by adding the weight class, so the variants of each must
// follow one another in the enum: class 2 turns the light run into the id two places after it.
// With the cheat on and allowed, the run becomes the walk of the same class.
int32_t CharacterEntity::EnemyIdVariant(int32_t id) const {
  if (id == EnemyAnim::e_1h_s_run_light) {
    if (CharacterCheatOn(kWalkCheat) && allowWalkCheat) return EnemyAnim::e_1h_s_walk_light + weightClass;
    return EnemyAnim::e_1h_s_run_light + weightClass;
  }
  if (id == EnemyAnim::e_1h_s_walk_light) return EnemyAnim::e_1h_s_walk_light + weightClass;
  return id;
}

// Applies only while a two-handed weapon is out. A 0 in the table means no replacement, so ids
// outside the table and those without an entry come back unchanged.
int32_t CharacterEntity::RemapTwoHanded(int32_t id) const {
  if (holstered || GetWeaponHands() != 2 || id < 0 || id >= kHeroTwoHandedRemapCount) return id;
  const int32_t to = kHeroTwoHandedRemap[id];
  return to != 0 ? to : id;
}

// ---------------------------------------------------------------------------
// Lookups
// ---------------------------------------------------------------------------

const ZAnimSegment* CharacterEntity::GetEnemyAnim(int32_t id) {
  if (animSet == nullptr) return nullptr;
  // A character without a weapon takes the one-handed animations.
  const int32_t weapon = CurrentWeaponKind();
  const ZAnimSegment* s = animSet->GetEnemyAnim(instanceOf(model), id, weapon);
  if (s != nullptr) return s;
  // The lookup is repeated once after the animations have been given again. A second failure
  // returns null, which the queueing methods turn into a result of 0.
  RebindAnimSource();
  return animSet->GetEnemyAnim(instanceOf(model), id, weapon);
}

namespace {

// Hero ids asked of a character on the non-hero set (bystanders and police
// walk with the heroes' animations) are looked up on its model each time:
// in the shared slots they would take the places of enemy ids.
bool sharesEnemySlots(const CAnimSet* set) { return set != nullptr && set == CAnimSet::PeekShared(ANIMSET_NONHERO); }

// Asks the instance directly by name hash and stores nothing in the animation set, at the price of
// a search on each call.
const ZAnimSegment* heroSegmentOnModel(const ResourceActor* model, int32_t id) {
  const ZActorInstance* inst = instanceOf(model);
  if (inst == nullptr || id < 0 || id >= kHeroAnimCount) return nullptr;
  return zaFindAnimSegment(inst, kHeroAnimCRCs[id]);
}

}  // namespace

// Two routes with the same single retry: a character on the shared non-hero set is searched on its
// own model, any other through its animation set. The two-handed remap is left to the caller.
const ZAnimSegment* CharacterEntity::GetPlayerAnim(int32_t id) {
  if (animSet == nullptr) return nullptr;
  if (sharesEnemySlots(animSet)) {
    if (const ZAnimSegment* s = heroSegmentOnModel(model, id)) return s;
    RebindAnimSource();
    return heroSegmentOnModel(model, id);
  }
  const ZAnimSegment* s = animSet->GetPlayerAnim(instanceOf(model), id);
  if (s != nullptr) return s;
  RebindAnimSource();
  return animSet->GetPlayerAnim(instanceOf(model), id);
}

// Applies the weight-class variant itself, unlike GetEnemyAnim, so it gives the hash of what
// QueueEnemyAnim would play for the same id. It never rebinds.
uint32_t CharacterEntity::GetEnemyAnimHash(int32_t id) const {
  if (animSet == nullptr) return kAnimHashUnresolved;
  return animSet->GetEnemyAnimHash(EnemyIdVariant(id), CurrentWeaponKind());
}

uint32_t CharacterEntity::GetPlayerAnimHash(int32_t id) const {
  if (animSet == nullptr) return kAnimHashUnresolved;
  if (sharesEnemySlots(animSet)) {
    // Two kinds of failure are kept apart: 0 for an id outside the hero table, kAnimHashUnresolved
    // for a valid id whose animation is not on the model.
    if (id < 0 || id >= kHeroAnimCount) return 0;
    return heroSegmentOnModel(model, id) != nullptr ? kHeroAnimCRCs[id] : kAnimHashUnresolved;
  }
  return animSet->GetPlayerAnimHash(id);
}

uint32_t CharacterEntity::GetPlayingAnim(int32_t channel) const {
  return animController != nullptr ? animController->GetCurrentAnim(channel) : 0;
}

// Gives the model its animations again after a failed lookup. Characters with their own set or the
// EKF_NOAI flag are left alone, as is a model that is not loaded; for them the caller's retry just
// repeats the first search.
void CharacterEntity::RebindAnimSource() {
  if (HasOwnAnimSet() || (kindFlags & EKF_NOAI)) return;
  if (model == nullptr || !model->loaded || model->instance->model == nullptr) return;
  const bool nonHeroSet = animSet != nullptr && animSet == CAnimSet::PeekShared(ANIMSET_NONHERO);
  // These kinds get a refresh from their own model and must return here, or one on the non-hero
  // set would go on to share the vessel's animations.
  if ((kind == CK_RUVANO && nonHeroSet) || kind == CK_GRELL) {
    zaRefreshActorInstance(model->instance->model, model->instance);
    return;
  }
  if (nonHeroSet && TheEnemyAnimVessel != nullptr) TheEnemyAnimVessel->ShareAnimations(model);
}

// ---------------------------------------------------------------------------
// Queue and play
// ---------------------------------------------------------------------------

void CharacterEntity::StopAnimChannel(int32_t channel) {
  if (animController != nullptr) animController->StopChannel(channel);
}

int32_t CharacterEntity::QueueAnim(int32_t channel, const ZAnimSegment* segment, int32_t loop, int32_t fadeIn,
                                   float speed, float blend, int32_t installCallback) {
  // Without a controller nothing is queued and the result is 0, the same value the lookups below
  // return when they find no animation.
  if (animController == nullptr) return 0;
  return animController->Queue(channel, segment, loop != 0, fadeIn != 0, speed, blend, installCallback != 0);
}

int32_t CharacterEntity::QueueEnemyAnim(int32_t channel, int32_t id, int32_t loop, int32_t fadeIn, float speed,
                                        float blend) {
  // The variant is chosen before the lookup, so callers pass the light ids and get the run or walk
  // of this character's weight class.
  const ZAnimSegment* s = GetEnemyAnim(EnemyIdVariant(id));
  if (s == nullptr) return 0;
  return QueueAnim(channel, s, loop, fadeIn, speed, blend, 1);
}

int32_t CharacterEntity::QueuePlayerAnim(int32_t channel, int32_t id, int32_t loop, int32_t fadeIn, float speed,
                                         float blend, int32_t installCallback) {
  // The remap comes first, so the same hero id can give another animation once a two-handed weapon
  // is drawn.
  const ZAnimSegment* s = GetPlayerAnim(RemapTwoHanded(id));
  if (s == nullptr) return 0;
  return QueueAnim(channel, s, loop, fadeIn, speed, blend, installCallback);
}

int32_t CharacterEntity::QueueAnimByHash(int32_t channel, uint32_t crc, int32_t loop, int32_t fadeIn, float speed,
                                         float blend) {
  const ZActorInstance* inst = instanceOf(model);
  const ZAnimSegment* s = inst != nullptr ? zaFindAnimSegment(inst, crc) : nullptr;
  if (s == nullptr) {
    RebindAnimSource();
    // Read again because the rebind works on the model's instance; a pointer that was null or out
    // of date must not be used for the second search.
    inst = instanceOf(model);
    s = inst != nullptr ? zaFindAnimSegment(inst, crc) : nullptr;
  }
  if (s == nullptr) return 0;
  return QueueAnim(channel, s, loop, fadeIn, speed, blend, 1);
}

int32_t CharacterEntity::QueueAnimByName(int32_t channel, const char* name, int32_t loop, int32_t fadeIn, float speed,
                                         float blend) {
  return name != nullptr ? QueueAnimByHash(channel, zkStringCRC(name), loop, fadeIn, speed, blend) : 0;
}

// The play methods stop the channel before they look anything up. If the animation is then not
// found, the result is 0 and the channel has already lost what it was playing; the queue methods
// leave it untouched in that case.
int32_t CharacterEntity::PlayEnemyAnim(int32_t channel, int32_t id, int32_t loop, int32_t fadeIn, float speed,
                                       float blend) {
  StopAnimChannel(channel);
  return QueueEnemyAnim(channel, id, loop, fadeIn, speed, blend);
}

int32_t CharacterEntity::PlayPlayerAnim(int32_t channel, int32_t id, int32_t loop, int32_t fadeIn, float speed,
                                        float blend, int32_t installCallback) {
  StopAnimChannel(channel);
  return QueuePlayerAnim(channel, id, loop, fadeIn, speed, blend, installCallback);
}

int32_t CharacterEntity::PlayAnimByHash(int32_t channel, uint32_t crc, int32_t loop, int32_t fadeIn, float speed,
                                        float blend) {
  StopAnimChannel(channel);
  return QueueAnimByHash(channel, crc, loop, fadeIn, speed, blend);
}

int32_t CharacterEntity::PlayAnimByName(int32_t channel, const char* name, int32_t loop, int32_t fadeIn, float speed,
                                        float blend) {
  StopAnimChannel(channel);
  return QueueAnimByName(channel, name, loop, fadeIn, speed, blend);
}

int32_t CharacterEntity::PlayAnim(int32_t channel, const ZAnimSegment* segment, int32_t loop, int32_t fadeIn,
                                  float speed, float blend, int32_t installCallback) {
  StopAnimChannel(channel);
  return QueueAnim(channel, segment, loop, fadeIn, speed, blend, installCallback);
}

// ---------------------------------------------------------------------------
// Idles and loops
// ---------------------------------------------------------------------------

void CharacterEntity::SetIdleAnim(int32_t channel, const ZAnimSegment* segment, int32_t loop) {
  if (animController != nullptr) animController->SetIdleAnim(channel, segment, loop != 0, kDefaultAnimBlend);
}

// The id is used as it stands, without the weight-class variant. For a boss the first lookup is
// skipped, which leaves s null and so forces the rebind. If nothing is found, null is passed on as
// the idle animation.
void CharacterEntity::SetEnemyIdleAnim(int32_t channel, int32_t id, int32_t loop) {
  const ZAnimSegment* s = nullptr;
  if (animSet != nullptr) {
    const int32_t weapon = CurrentWeaponKind();
    // A boss carries its animations elsewhere: it is given them before the lookup.
    if (!(kindFlags & EKF_BOSS)) s = animSet->GetEnemyAnim(instanceOf(model), id, weapon);
    if (s == nullptr) {
      RebindAnimSource();
      s = animSet->GetEnemyAnim(instanceOf(model), id, weapon);
    }
  }
  SetIdleAnim(channel, s, loop);
}

void CharacterEntity::SetIdleAnimByHash(int32_t channel, uint32_t crc, int32_t loop) {
  // A hash of 0 is a request for no idle animation, so it must not go through the search and set
  // off a rebind.
  if (crc == 0) {
    SetIdleAnim(channel, nullptr, 1);
    return;
  }
  const ZActorInstance* inst = instanceOf(model);
  const ZAnimSegment* s = inst != nullptr ? zaFindAnimSegment(inst, crc) : nullptr;
  if (s == nullptr) {
    RebindAnimSource();
    inst = instanceOf(model);
    s = inst != nullptr ? zaFindAnimSegment(inst, crc) : nullptr;
  }
  SetIdleAnim(channel, s, loop);
}

// Searches once, without the rebind and retry that SetIdleAnimByHash makes; a null name or a
// failed search passes null as the idle animation.
void CharacterEntity::SetIdleAnimByName(int32_t channel, const char* name, int32_t loop) {
  const ZActorInstance* inst = instanceOf(model);
  const ZAnimSegment* s = inst != nullptr && name != nullptr ? zaFindAnimSegment(inst, zkStringCRC(name)) : nullptr;
  SetIdleAnim(channel, s, loop);
}

void CharacterEntity::SetHeroIdleAnim(int32_t id) {
  // Written to the controlled hero whichever character this is called on, while the remap goes by
  // the weapon of the character it is called on.
  if (PlayerEntity* hero = ControlledHero()) hero->breatheAnim = RemapTwoHanded(id);
}

void CharacterEntity::SetUpperBodyLoop(int32_t flag) { SetChannelLoop(ANIM_UPPER, flag); }

void CharacterEntity::SetChannelLoop(int32_t channel, int32_t flag) {
  if (animController != nullptr) animController->SetLoop(channel, flag != 0);
}

// ---------------------------------------------------------------------------
// The hero's sequence
// ---------------------------------------------------------------------------

void CharacterEntity::ClearAnimSequence() { std::memset(animSequence, 0, sizeof animSequence); }

// Fills the first free entry and returns 0 when the list is full. It does not start anything:
// PlaySequenceAnim starts the sequence and OnSequenceAnimEnd moves it on.
int32_t CharacterEntity::AddToAnimSequence(int32_t id) {
  const int32_t remapped = RemapTwoHanded(id);
  for (int32_t& entry : animSequence)
    if (entry == 0) {
      // The stored id is remapped once more when PlaySequenceAnim plays it, so a replacement id
      // should have no further replacement in the table.
      entry = remapped;
      return 1;
    }
  return 0;
}

// Plays an animation on one node apart from the rest of the body. With keepSequence 0 the list is
// replaced by this id alone; the end callback passes 1, because the list then already starts with
// the id to play.
void CharacterEntity::PlaySequenceAnim(int32_t id, ZNodeInstance* node, int32_t keepSequence, float blend) {
  sequenceActive = 1;
  if (model == nullptr || !model->loaded || node == nullptr) return;
  model->StopAnimationOnNode(node, 0.0f, 1);
  if (!keepSequence) {
    ClearAnimSequence();
    animSequence[0] = id;
  }
  const ZAnimSegment* s = GetPlayerAnim(RemapTwoHanded(id));
  if (s == nullptr) {
    // The sequence needs the animation; without it the node keeps the body's.
    sequenceActive = 0;
    return;
  }
  const int32_t length = s->speed != 0 ? s->speed : 1024;
  // The playback speed is inversely proportional to the segment's value, with 1024 as normal: 2048
  // gives 512, 512 gives 2048. A value of 0 is taken as 1024, which also avoids a division by
  // zero.
  const int32_t speed = int32_t(1024LL * 1024LL / length);
  zaQueueNodeAnimation(model->instance, node, 1, s, nullptr, speed, speed, -1, -1, blend, kQueuedChannel,
                       &CharacterEntity::OnSequenceAnimEnd, nullptr, 1);
  // Takes the node out of the body's animation while its own one plays. OnSequenceAnimEnd clears
  // the flag again; without that the node could not rejoin the body.
  zaSetNodeFlags(model->instance, node, ZNODEFLAG_EXCLUDED, 0, 0);
}

int CharacterEntity::OnSequenceAnimEnd(int reason, ZActorInstance* instance, ZNodeInstance* node,
                                       const ZAnimSegment* /*segment*/, void* /*user*/) {
  // Any other reason leaves the list, the flags and sequenceActive as they are.
  if (reason != 0) return 0;
  // The animation was queued without user data, so the hero is looked up here instead of being
  // handed to the callback.
  CharacterEntity* hero = ControlledHero();
  if (hero == nullptr) return 0;
  hero->sequenceActive = 0;
  // Drops the finished entry by moving the rest forward: 12, 30, 0 becomes 30, 0, 0. The ranges
  // overlap, hence memmove, and the last entry must be zeroed by hand or a full list would repeat
  // it; the index 7 has to match the array's size.
  std::memmove(hero->animSequence, hero->animSequence + 1, sizeof hero->animSequence - sizeof hero->animSequence[0]);
  hero->animSequence[7] = 0;
  // Cleared before the choice below, so the node is free to rejoin the body; when another entry
  // follows, PlaySequenceAnim sets the flag again.
  zaSetNodeFlags(instance, node, 0, ZNODEFLAG_EXCLUDED, 0);
  if (hero->animSequence[0] == 0) {
    // The node rejoins the body's animation.
    if (hero->model != nullptr && hero->model->rootNode != nullptr)
      zaQueueNodeAnimationList(instance, node, hero->model->rootNode, 0.1f, kQueuedChannel, nullptr, nullptr);
    return 1;
  }
  // Sets sequenceActive again and queues this same callback, so the list runs itself down one
  // entry at a time until the first one is 0.
  hero->PlaySequenceAnim(hero->animSequence[0], node, 1, 0.1f);
  return 1;
}

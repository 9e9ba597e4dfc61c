/*
 * Starts, ages, draws and ends effects held in an array of slots, where a null slot is a free one.
 * A start resolves a name hash to a definition, picks the lowest free slot and has the factory of
 * the definition's type build the object, which then owns its transform. An update pass plays the
 * keyframes by age and deletes the effects whose Update answers false, while three draw passes
 * share the live ones out by type and flag. Grow can renumber the slots, so whatever keeps an
 * effect across frames goes through a handle, whose generation rather than its slot identifies the
 * effect.
 */
#include "game/fx/effectmanager.h"

#include <cmath>
#include <cstring>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "game/shell/gamesettings.h"

#include "game/fx/effecttypes_fx2.h"

CEffectManager* ActiveEffectManager = nullptr;

// Indexed by EffectType, so the order must follow the enum. The script's own spellings stand in
// EffectScriptConstants, where type 21 is COLLSMOKE.
const char* const EffectTypeNames[EFFECT_TYPECOUNT] = {
    "SMOKE",   "MODEL",         "RUMBLE",        "LIPSYNC",      "SPRAY",          "LIGHTSOURCE",
    "SKY",     "SPARKS",        "FLOCK",         "ACTORSMOKE",   "MUZZLEFLASH",    "BLOODSTAIN",
    "EXPLOSION", "ELECEXPLOSION", "WEAPONPISTOL", "WEAPONSHOTGUN", "WEAPONMACHINEGUN", "BLOODSPRAY",
    "SPLASH",  "SPLASHES",      "BULLETTRAIL",   "COLLISIONSMOKE", "GLINT",         "FEATHERS"};
const uint8_t EffectPreScenePass[EFFECT_TYPECOUNT] = {0, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0,
                                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const uint8_t EffectHidingTypes[EFFECT_TYPECOUNT] = {};
// Shared by all managers. While an entry is null, StartEffectByHash refuses that type.
EffectFactory EffectFactories[EFFECT_TYPECOUNT] = {};
CLinkList<LevelEffectRecord> LevelEffectList(1);

// The effect types register their factories (one function per group of types).
void RegisterEffectTypesFx1();

namespace {
// Types that never make an object, in any build of the game.
bool MakesNoObject(int32_t type) {
  // A missing factory is expected for these types, so a refused start stays silent; for other
  // types in range it is logged.
  return type == EFFECT_MODEL || type == EFFECT_RUMBLE || type == EFFECT_LIPSYNC || type == EFFECT_LIGHTSOURCE ||
         type == EFFECT_SKY || type == EFFECT_SPLASHES;
}
float AsFloat(uint32_t v) {
  // Copying the bytes keeps the bit pattern, where a plain cast would convert the number, and it
  // respects the aliasing rules.
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}
uint32_t AsBits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}
bool Hides(const CEffect* e) {
  const int32_t type = e->definition != nullptr ? e->definition->type : -1;
  return type >= 0 && type < EFFECT_TYPECOUNT && EffectHidingTypes[type] != 0;
}
}  // namespace

CEffect::CEffect(EffectDefinition* def, CEffectTransform* source, float life, uint32_t effectFlags,
                 uint32_t user)
    : lifetime(life), definition(def), userWord(user), flags(effectFlags | EFFECTFLAG_DRAW | EFFECTFLAG_UPDATE),
      transform(source) {
  // DRAW and UPDATE are set whatever the caller passes. Key 0 is loaded at once, so that a derived
  // constructor, or a draw before the first Update, already has values to read.
  state = (effectFlags & EFFECTFLAG_INITIALISING) ? EFFECTSTATE_INITIALISING : EFFECTSTATE_ALIVE;
  LoadKey(0);
}

// The effect owns its transform, so one transform must not be given to two effects.
CEffect::~CEffect() { delete transform; }

float CEffect::ValueFloat(int i) const { return AsFloat(values[i]); }

void CEffect::LoadKey(int32_t k) {
  if (definition == nullptr || definition->keys == nullptr || k < 0 || k >= definition->keyCount) return;
  std::memcpy(values, definition->keys[k].values, sizeof values);
}

// Answers the key that ends the segment holding t. With keys at 0 and 1 and a duration of 3, t =
// 0.5 gives key 1; t = 2 lies past the last key and gives 0, the segment leading back to the first
// key; t = 3 gives -1.
int32_t CEffect::FindKey(float t) const {
  for (int32_t k = 0; k < definition->keyCount; ++k)
    if (definition->keys[k].time > t) return k;
  return definition->duration > t ? 0 : -1;
}

void CEffect::InterpolateKeys(int32_t k, float t) {
  const int32_t n = definition->keyCount;
  // Key 0 as the end means the closing segment, from the last key's time up to the duration. With
  // keys at 0 and 1, a duration of 3 and t = 2, f is (2 - 1) / (3 - 1) = 0.5.
  const EffectKey& start = definition->keys[k == 0 ? n - 1 : k - 1];
  const EffectKey& end = definition->keys[k];
  const float t0 = start.time;
  const float t1 = k == 0 ? definition->duration : end.time;
  // The mask only decides whether there is work at all: when it is not zero, all 64 positions are
  // blended, as floats.
  if (start.changeMask == 0) return;
  const float f = t1 != t0 ? (t - t0) / (t1 - t0) : 0.0f;
  for (int i = 0; i < kEffectValues; ++i) {
    const float a = AsFloat(start.values[i]);
    const float b = AsFloat(end.values[i]);
    values[i] = AsBits(a + (b - a) * f);
  }
}

void CEffect::StepKeys() {
  if (definition == nullptr || definition->keys == nullptr) return;
  const int32_t n = definition->keyCount;
  // A single key was loaded by the constructor and never changes. currentKey == n marks an END
  // definition that has already come to rest on its last key.
  if (n <= 1 || currentKey == n) return;
  const float duration = definition->duration;
  float t = age;
  // Here t is the fraction of the lifetime used up, so key times and duration are read on that
  // scale: an age of 3 in a lifetime of 12 gives 0.25.
  if (definition->timeType == EFFECTTIME_PERCENTAGE) t = lifetime != 0.0f ? age / lifetime : 0.0f;
  if (t > duration && definition->endTask == EFFECTEND_END) {
    LoadKey(n - 1);
    currentKey = n;
    zkPrintf("-- Reached end (%d)\n", n - 1);
    return;
  }
  // A duration of 0 or less would never bring t back into range.
  if (duration <= 0.0f || !std::isfinite(t)) return;
  // t comes back into (0, D] by whole passes. Counted one at a time (or in
  // float steps) a tiny duration on a long-lived effect would never get
  // there, so the rest of the pass is taken at once (fmod is exact) and the
  // number of passes, whose evenness YOYO needs, by division.
  bool oddPass = false;
  if (t > duration) {
    const double d = duration;
    // With a duration of 2 and t = 3.5 the rest is 1.5 after 1 whole pass. LOOP plays at 1.5;
    // YOYO, on an odd pass, runs backwards and plays at 2 - 1.5 = 0.5.
    double rest = std::fmod(double(t), d);  // exact
    double passes = std::round((double(t) - rest) / d);
    // An exact multiple counts as the end of the pass before, not the start of a new one: with a
    // duration of 2, t = 4 becomes a rest of 2 after 1 pass, which YOYO turns into 0.
    if (rest <= 0.0) {
      rest = d;
      passes -= 1.0;
    }
    oddPass = std::fmod(passes, 2.0) != 0.0;
    t = float(rest);
    if (t > duration) t = duration;
  }
  if (definition->endTask == EFFECTEND_YOYO && oddPass) t = duration - t;
  const int32_t k = FindKey(t);
  // t equal to the duration can find no segment; the values of the last step then stay.
  if (k < 0) return;
  InterpolateKeys(k, t);
  currentKey = k;
}

bool CEffect::Update(float dt) {
  // Keys are stepped before the age grows, so the first Update plays age 0. In the SHUTDOWN state
  // the age stands still and the answer stays true: a derived class must set DEATH itself, or the
  // effect lives until it is killed.
  StepKeys();
  if (state == EFFECTSTATE_INITIALISING || state == EFFECTSTATE_ALIVE) {
    age += dt;
    if (age >= lifetime && !(flags & EFFECTFLAG_NOTIMEOUT))
      state = (flags & EFFECTFLAG_SHUTDOWN) ? EFFECTSTATE_SHUTDOWN : EFFECTSTATE_DEATH;
  }
  return state != EFFECTSTATE_DEATH;
}

CEffectManager::CEffectManager() {
  RegisterEffectTypesFx1();
  // The trailing parentheses null every slot, which is what marks it free.
  slots = new CEffect*[kDefaultCapacity]();
  capacity = slots != nullptr ? kDefaultCapacity : 0;

  RegisterEffectTypesFx2();
}

CEffectManager::~CEffectManager() {
  // Each slot is emptied before its effect goes: an effect's own actor,
  // released as it goes, asks the managers to end what follows that actor.
  // (The definitions may be gone already: the program's end frees them first.)
  for (int32_t i = 0; i < capacity; ++i) {
    CEffect* e = slots[i];
    slots[i] = nullptr;
    delete e;
  }
  // The list emptied next is global, so the end of any manager clears it.
  delete[] slots;
  while (LevelEffectList.Count() != 0 && LevelEffectList.head != nullptr) LevelEffectList.Remove(LevelEffectList.head->id);
  if (ActiveEffectManager == this) ActiveEffectManager = nullptr;
}

CEffect* CEffectManager::StartEffect(const char* name, CEffectTransform* transform, float lifetime, uint32_t extra0,
                                     uint32_t extra1, uint32_t extra2, uint32_t extra3) {
  return StartEffectByHash(name != nullptr ? zkStringCRC(name) : 0u, transform, lifetime, extra0, extra1, extra2,
                           extra3);
}

CEffect* CEffectManager::StartEffectOnce(const char* name, CEffectTransform* transform) {
  const uint32_t hash = name != nullptr ? zkStringCRC(name) : 0u;
  const EffectDefinition* def = TheEffectData != nullptr ? TheEffectData->FindDefinition(hash) : nullptr;
  // Passing 9 rather than -1 keeps the time-out in force. A timed definition of 1.5 s lives 1.5 s,
  // one of 12 s is cut at 9.
  float lifetime = kOnePassMaximum;
  if (def != nullptr && def->timeType == EFFECTTIME_TIME && def->duration > 0.0f && def->duration < lifetime)
    lifetime = def->duration;
  return StartEffectByHash(hash, transform, lifetime);
}

CEffect* CEffectManager::StartEffectByHash(uint32_t hash, CEffectTransform* transform, float lifetime,
                                           uint32_t extra0, uint32_t extra1, uint32_t extra2, uint32_t extra3) {
  bool noTimeOut = false;
  // Exactly -1 is the mark; other negative lifetimes are passed on as they are.
  if (lifetime == -1.0f) {
    lifetime = 9.0f;
    noTimeOut = true;
  }
  EffectDefinition* def = TheEffectData != nullptr ? TheEffectData->FindDefinition(hash) : nullptr;
  int32_t slot = -1;
  for (int32_t i = 0; def != nullptr && i < capacity; ++i)
    if (slots[i] == nullptr) {
      slot = i;
      break;
    }
  if (def == nullptr || slot < 0) {
    // Every slot taken: said once, until an effect is started again.
    if (def != nullptr && !fullReported) {
      zkPrintf("CEffectManager::StartEffectByHash: *** WARNING *** all %d effect slots are in use: \"%s\" is not "
               "started\n",
               int(capacity), def->name);
      fullReported = 1;
    }
    delete transform;
    return nullptr;
  }
  // Reached only with a definition and a free slot in hand, so the next time the slots run out it
  // is logged again.
  fullReported = 0;
  const int32_t type = def->type;
  EffectFactory make = (type >= 0 && type < EFFECT_TYPECOUNT) ? EffectFactories[type] : nullptr;
  if (make == nullptr) {
    if (type >= 0 && type < EFFECT_TYPECOUNT && !MakesNoObject(type))
      zkPrintf("CEffectManager::StartEffectByHash: *** WARNING *** effect type %s of \"%s\" is not available\n",
               EffectTypeNames[type], def->name);
    delete transform;
    return nullptr;
  }
  const uint32_t extra[4] = {extra0, extra1, extra2, extra3};
  CEffect* effect = make(def, transform, lifetime, extra);
  // On failure the transform is deleted here, so a factory that answers null must not have deleted
  // it.
  if (effect == nullptr) {
    delete transform;
    return nullptr;
  }
  // The slot was chosen before the factory ran, so a factory must not start another effect in this
  // manager.
  slots[slot] = effect;
  // One counter for every manager: a handle never names another manager's effect either.
  static uint32_t nextGeneration = 0;
  // Generation 0 means a null handle, so the counter skips it when it wraps.
  if (++nextGeneration == 0) nextGeneration = 1;
  effect->handle = EffectHandle{slot, nextGeneration};
  if (noTimeOut) effect->flags |= EFFECTFLAG_NOTIMEOUT;
  // An effect left without a transform did not take the one passed in, which would otherwise leak.
  if (transform != nullptr && effect->transform == nullptr) delete transform;
  if (Hides(effect)) ++hidingCount;
  return effect;
}

void CEffectManager::DeleteSlot(int32_t i) {
  CEffect* e = slots[i];
  if (e == nullptr) return;
  // Counted down while the effect can still be read. The slot is then cleared before the delete,
  // so that a kill set off by the destructor finds it empty and cannot delete the effect twice.
  if (Hides(e)) --hidingCount;
  slots[i] = nullptr;
  delete e;
}

void CEffectManager::KillEffect(CEffect* effect) {
  if (effect == nullptr) return;
  for (int32_t i = capacity - 1; i >= 0; --i)
    if (slots[i] == effect) {
      DeleteSlot(i);
      return;
    }
}

int32_t CEffectManager::SlotOf(EffectHandle handle) const {
  if (handle.IsNull()) return -1;
  const int32_t s = handle.slot;
  // The slot in a handle is only a hint. If an effect of generation 12 moved from slot 5 to 1, old
  // copies still say 5; the generation fails to match there and the scan finds it at 1.
  if (s >= 0 && s < capacity && slots[s] != nullptr && slots[s]->handle.generation == handle.generation) return s;
  // Grow packs the live effects down, so one may have moved to another slot.
  for (int32_t i = 0; i < capacity; ++i)
    if (slots[i] != nullptr && slots[i]->handle.generation == handle.generation) return i;
  return -1;
}

CEffect* CEffectManager::Find(EffectHandle handle) const {
  const int32_t s = SlotOf(handle);
  return s >= 0 ? slots[s] : nullptr;
}

void CEffectManager::KillEffect(EffectHandle handle) {
  const int32_t s = SlotOf(handle);
  if (s >= 0) DeleteSlot(s);
}

void CEffectManager::ShutdownEffect(EffectHandle handle) {
  const int32_t s = SlotOf(handle);
  if (s >= 0) slots[s]->state = EFFECTSTATE_SHUTDOWN;
}

void CEffectManager::KillEffectByHash(uint32_t hash) {
  // Ends one effect at most, the match in the highest slot: with matches in 3 and 10, only 10
  // goes.
  for (int32_t i = capacity - 1; i >= 0; --i)
    if (slots[i] != nullptr && slots[i]->definition != nullptr && slots[i]->definition->nameHash == hash) {
      DeleteSlot(i);
      return;
    }
}

void CEffectManager::KillEffectByName(const char* name) {
  if (name != nullptr) KillEffectByHash(zkStringCRC(name));
}

void CEffectManager::KillAll() {
  for (int32_t i = 0; i < capacity; ++i) DeleteSlot(i);
  hidingCount = 0;
}

void CEffectManager::KillFlagged() {
  for (int32_t i = 0; i < capacity; ++i)
    if (slots[i] != nullptr && (slots[i]->flags & EFFECTFLAG_KILL)) DeleteSlot(i);
}

void CEffectManager::KillHidingEffects() {
  for (int32_t i = 0; i < capacity; ++i)
    if (slots[i] != nullptr && Hides(slots[i])) DeleteSlot(i);
  hidingCount = 0;
}

void CEffectManager::KillEffectsOfType(int32_t type) {
  for (int32_t i = 0; i < capacity; ++i)
    if (slots[i] != nullptr && slots[i]->definition != nullptr && slots[i]->definition->type == type) DeleteSlot(i);
}

void CEffectManager::KillEffectsOnActor(ResourceActor* actor) {
  for (int32_t i = 0; i < capacity; ++i) {
    CEffect* e = slots[i];
    // The cast below is valid only for kind 2, so the kind is tested first.
    if (e == nullptr || e->transform == nullptr || e->transform->GetKind() != 2) continue;
    if (static_cast<CActorNodeEffectTransform*>(e->transform)->actor == actor) DeleteSlot(i);
  }
}

void CEffectManager::ShutdownEffect(CEffect* effect) {
  for (int32_t i = 0; effect != nullptr && i < capacity; ++i)
    if (slots[i] == effect) {
      effect->state = EFFECTSTATE_SHUTDOWN;
      return;
    }
}

void CEffectManager::UpdatePass(bool always) {
  for (int32_t i = 0; i < capacity; ++i) {
    CEffect* e = slots[i];
    if (e == nullptr || !(e->flags & EFFECTFLAG_UPDATE)) continue;
    // The ALWAYS flag puts an effect in exactly one of the two passes, so calling both ages none
    // twice.
    if (((e->flags & EFFECTFLAG_ALWAYS) != 0) != always) continue;
    if (!e->Update(FrameTime)) DeleteSlot(i);
  }
}

void CEffectManager::Update() { UpdatePass(false); }
void CEffectManager::UpdateAlways() { UpdatePass(true); }

void CEffectManager::DrawPreScene() {
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);
  // Without depth writes, what is drawn here cannot hide the scene that follows.
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  for (int32_t i = 0; i < capacity; ++i) {
    CEffect* e = slots[i];
    if (e == nullptr) continue;
    const int32_t type = e->definition != nullptr ? e->definition->type : -1;
    if (type < 0 || type >= EFFECT_TYPECOUNT || !EffectPreScenePass[type]) continue;
    if (e->flags & EFFECTFLAG_DRAW) e->Draw();
    e->drawWord = 0;
  }
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
}

void CEffectManager::Draw() {
  zdApplyCamera();
  zdSetWorldMatrixIdentity();
  zdPushRenderState(ZRENDERSTATE_FOG, 0, 0);
  for (int32_t i = 0; i < capacity; ++i) {
    CEffect* e = slots[i];
    if (e == nullptr) continue;
    const int32_t type = e->definition != nullptr ? e->definition->type : -1;
    // These types belong to DrawPreScene. An effect without a definition counts as type -1 and is
    // drawn here.
    if (type >= 0 && type < EFFECT_TYPECOUNT && EffectPreScenePass[type]) continue;
    if ((e->flags & EFFECTFLAG_DRAW) && !(e->flags & EFFECTFLAG_LATEDRAW)) e->Draw();
    e->drawWord = 0;
  }
  zdPopRenderState(ZRENDERSTATE_FOG);
}

void CEffectManager::DrawLate() {
  zdSetWorldMatrixIdentity();
  for (int32_t i = 0; i < capacity; ++i) {
    CEffect* e = slots[i];
    // Unlike Draw, this pass sets no camera and leaves fog as it finds it.
    if (e == nullptr || !(e->flags & EFFECTFLAG_LATEDRAW)) continue;
    if (e->flags & EFFECTFLAG_DRAW) e->Draw();
    e->drawWord = 0;
  }
}

int32_t CEffectManager::LiveCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < capacity; ++i) n += slots[i] != nullptr ? 1 : 0;
  return n;
}

int32_t CEffectManager::Grow(int32_t newCapacity) {
  int32_t live = 0;
  for (int32_t i = 0; i < capacity; ++i)
    if (slots[i] != nullptr) {
      CEffect* e = slots[i];
      // Cleared before the store, because the effect may go back into the same slot. Live effects
      // in 2 and 5 end up in 0 and 1, even when the new size is then refused.
      slots[i] = nullptr;
      e->handle.slot = live;
      slots[live++] = e;
    }
  // A smaller capacity is accepted as long as the live effects fit: 40 of them refuse 32 but
  // accept 48.
  if (live > newCapacity || newCapacity <= 0) return 0;
  CEffect** grown = new CEffect*[size_t(newCapacity)]();
  if (grown == nullptr) return 0;
  for (int32_t i = 0; i < live; ++i) grown[i] = slots[i];
  delete[] slots;
  slots = grown;
  capacity = newCapacity;
  return 1;
}

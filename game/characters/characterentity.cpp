// The character entity: construction, loading, the model's binding and
// release, the per-frame update, drawing, animation events and the AI's
// combat switch.
#include "game/characters/characterentity.h"
#include "game/characters/shotimpact.h"
#include "game/characters/charactertexture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "game/characters/animcontroller.h"
#include "game/characters/animnames.h"
#include "game/characters/accessories.h"
#include "game/characters/animset.h"
#include "game/characters/characterdamage.h"
#include "game/characters/characterface.h"
#include "game/characters/cutsceneactors.h"
#include "game/characters/player.h"
#include "game/characters/weaponfiring.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/droppedclips.h"
#include "game/entities/nodeentities.h"
#include "game/fx/effectmanager.h"
#include "game/fx/effecttransform.h"
#include "game/fx/shadows.h"
#include "game/fx/shellmanager.h"
#include "game/audio/soundfxmanager.h"
#include "game/shell/animevents.h"
#include "game/shell/gameconfig.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestats.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/package.h"
#include "game/shell/resourceactor.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/hitvolume.h"
#include "game/world/worldsector.h"

namespace {

// The animation-event bits that only last for the frame that raised them.
constexpr uint32_t kFrameEventMask = 0xFF22C7FFu;
constexpr uint32_t kEventEject = 0x80000u;
constexpr uint32_t kEventFootstep = 0x800000u;
// The resource flags a character's model is made with.
constexpr uint32_t kCharacterModelFlags = 31u;

// Removes the first match and stops, keeping the order of the rest. A character that is not in the
// list leaves it unchanged, so callers need not check membership first.
void eraseFrom(std::vector<CharacterEntity*>& list, CharacterEntity* c) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == c) {
      list.erase(list.begin() + long(i));
      return;
    }
}
// Keeps the list free of duplicates by scanning it before the push. eraseFrom takes out a single
// entry, so a character entered twice would leave a stale pointer behind after its removal.
void addUnique(std::vector<CharacterEntity*>& list, CharacterEntity* c) {
  for (CharacterEntity* e : list)
    if (e == c) return;
  list.push_back(c);
}

// Leaves out the square root; compare the result with a squared range, as Update does with far *
// far.
float distanceSquared(const ZVector& a, const ZVector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// Gives -1 without an AI. That matches none of the state constants below, so callers can compare
// the result without a null test of their own.
int32_t aiState(const FloorLink<CAIBase, CharacterBrain>& ai) { return ai != nullptr ? ai.view()->CurrentState() : -1; }

constexpr int32_t kAIStateIdle = 1, kAIStateAction = 3, kAIStateDying = 6, kAIStateSurrend = 11;
constexpr int32_t kRequestDeath = 7;

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction
// ---------------------------------------------------------------------------

CharacterEntity::CharacterEntity(const char* name, int32_t characterKind) : DestructableEntity(name) {
  kindFlags |= EKF_CHARACTER;
  animController = new CAnimController(nullptr, nullptr);
  kind = characterKind;
  weightClass = uint8_t(CharacterWeightClass(characterKind));
  // Named with its class because a virtual call inside a constructor does not reach a derived
  // override. It has to come after kind is set, since kind picks the hero or the non-hero set.
  CharacterEntity::CreateAnimSet();
}

// Everything that points into the model or was built from it (controller, shadow, face, hit
// volumes) goes before the model is unloaded and deleted. Pointers are nulled as they are freed,
// so whatever runs later in the teardown finds null and not a dead object.
CharacterEntity::~CharacterEntity() {
  StopBreath();
  // The camera focus keeps a plain pointer to the character it follows, so it must let go before
  // this object disappears.
  if (TheCameraFocus.character == this) StopCameraFocus();
  // The shared set goes when its last user does (the hero class keeps its own).
  if (animSet != nullptr) CAnimSet::ReleaseShared(animSet);
  animSet = nullptr;
  delete hitVolumes;
  hitVolumes = nullptr;
  delete request.view();
  request = nullptr;
  delete animController;
  animController = nullptr;
  DeleteCharacterShadow(shadow);
  shadow = nullptr;
  delete face;
  face = nullptr;
  delete ai.view();
  ai = nullptr;
  delete headLook;
  headLook = nullptr;
  // The sector's lists hold plain pointers too; a character left in them would be walked after its
  // deletion.
  if (sector != nullptr) ForgetSectorCharacter(sector, this);
  if (model != nullptr) {
    if (model->loaded) model->Unload();
    delete model;
    model = nullptr;
  }
  // A weapon volume that no weapon took is not among the entity's volumes.
  if (weaponVolume != nullptr && std::find(allVolumes.begin(), allVolumes.end(), weaponVolume) == allVolumes.end())
    delete weaponVolume;
  weaponVolume = nullptr;
  delete retiredWeaponVolume;
  retiredWeaponVolume = nullptr;
}

void CharacterEntity::CreateAnimSet() {
  // The two heroes share the hero set; a hero made without its own class
  // must not resolve hero ids into the others' slots.
  const bool hero = kind == CK_FENWALD || kind == CK_DRESKO;
  // Acquires once at most: the null test keeps a repeated call from taking a second share, which
  // the single ReleaseShared in the destructor would not give back.
  if (animSet == nullptr) animSet = CAnimSet::AcquireShared(hero ? ANIMSET_HERO : ANIMSET_NONHERO);
}

// At program shutdown the packages, and the models in them, go before the
// level's states: a model then has nothing left to read.
static bool ModelsGone() {
  // All three must hold: no package manager, a state stack that still exists, and that stack
  // quitting. A package manager missing at some other time does not count as shutdown.
  return ThePackageManager == nullptr && TheGameStateStack != nullptr && TheGameStateStack->quitting;
}

// Must run while the model is still loaded, because it reads the instance's and the model's
// segment tables to know which addresses belong to them. It finds the segments by address range
// and not by name.
void ForgetSharedSegmentsOf(const ResourceActor* actor) {
  // Nothing to compare once the models are gone (the stage's start clears the sets).
  if (actor == nullptr || !actor->loaded || ModelsGone()) return;
  const ZActorInstance* inst = actor->instance;
  // The segments a shared set may hold of this model: the instance's table
  // (its own or borrowed) and the model's own.
  const ZAnimSegment* tables[2] = {inst->segments, nullptr};
  uint32_t counts[2] = {inst->segmentCount, 0};
  if (const ZActor* m = inst->model; m != nullptr && m->segmentCount != 0) {
    // segmentTable is a byte offset from the start of the model's data, hence the cast to bytes
    // before the addition.
    tables[1] = reinterpret_cast<const ZAnimSegment*>(reinterpret_cast<const uint8_t*>(m) + m->segmentTable);
    counts[1] = m->segmentCount;
  }
  for (AnimSetSide side : {ANIMSET_NONHERO, ANIMSET_HERO}) {
    CAnimSet* set = CAnimSet::PeekShared(side);
    if (set == nullptr) continue;
    bool holds = false;
    // A slot belongs to a table when it lies in the half-open range from its start to start +
    // count: with 10 segments, entry 9 matches and the address just past it does not. One match is
    // enough to clear the whole set, including slots that point into other models.
    for (const ZAnimSegment* slot : set->slots)
      for (int t = 0; t < 2 && !holds && slot != nullptr; ++t)
        holds = tables[t] != nullptr && slot >= tables[t] && slot < tables[t] + counts[t];
    if (holds) set->Clear();
  }
}

texp_CharacterEntity* CharacterEntity::Properties() const {
  CTEntityClass* c = m_class;
  // The type test has to pass before the cast; a node whose class is missing or of another type
  // gives null, and callers treat that as "no level properties".
  if (!ClassIs(c, texp_CharacterEntity::kInfo.typeId)) return nullptr;
  return static_cast<texp_CharacterEntity*>(c);
}

int32_t CharacterEntity::CurrentWeaponKind() const {
  return currentWeapon != nullptr ? int32_t(currentWeapon->kind) : -1;
}

int32_t CharacterEntity::GetWeaponHands() const { return WeaponHandsOf(CurrentWeaponKind()); }

bool CharacterEntity::HasOwnAnimSet() const {
  return kind == CK_SOLENKA || kind == CK_VADRIK || kind == CK_KASEMBO || kind == CK_MIRAVEL;
}

bool CharacterEntity::IsControlledHero() const {
  return ControlledHero() == this;
}

ResourceActor* CharacterEntity::CreateModelInstanceByFlags() {
  // A node without a state, or with an empty first state name, has no model to make. Callers must
  // accept null here, and the character then runs without a model.
  if (m_stateCount <= 0 || m_stateActorNames[0][0] == '\0') return nullptr;
  // A character outside any sector asks with package 0.
  const uint32_t package = sector != nullptr ? sector->packageCrc : 0;
  auto* actor = new ResourceActor(package, m_stateActorNames[0], &transform, kCharacterModelFlags, nullptr);
  if (actor != nullptr) actor->user = this;
  return actor;
}

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

void CharacterEntity::OnLoad(CTWorld* world, int pass) {
  DestructableEntity::OnLoad(world, pass);
  // May be null. The fields read from it then keep their defaults, for example startHealth stays 0
  // and no weapon assets are loaded.
  texp_CharacterEntity* p = Properties();
  assignedPath = p != nullptr ? p->m_assignedPath.node : nullptr;
  StoreHomeTransform();
  if (CurrentAct == 3 && CurrentStage == 2 && kind == CK_RUSSIAN_LIGHT) GiveCharacterGasMask(this);
  CreateCollisionVolumes();
  if (p != nullptr) {
    startSniping = uint8_t(p->m_startSniping);
    startHealth = p->m_health;
    for (int32_t weapon : {p->m_sWeap1, p->m_sWeap2})
      if (weapon != kNoWeapon) TheWeaponSystem.LoadWeaponAssets(WeaponKind(weapon));
  }
  // LoadResources makes the model in the same way, so whichever of the two runs first creates it
  // and the other leaves it alone. StartBreath below gives up without a model, so this has to come
  // first.
  if (model == nullptr) model = CreateModelInstanceByFlags();
  if (p != nullptr && p->m_breathVisible) StartBreath();
  // The local ai is the controllers' maker and hides the member of the same name within this
  // statement.
  if (CharacterControllers* ai = TheCharacterControllers()) ai->LoadSpeakerBank(kind);
  if ((kindFlags & EKF_NONPLAYABLE) && sector != nullptr) addUnique(SectorNonPlayables(sector), this);
  // A scripted animation places an "Animate" enemy where the world's collision would not.
  if ((kindFlags & EKF_ENEMY) && ClassIs(m_class, texp_NonPlayableEntity::kInfo.typeId) &&
      static_cast<texp_NonPlayableEntity*>(m_class)->m_startState == 14)
    collisionFlags &= ~uint32_t(CF_SWEPT);
}

// Takes the present transform as the resting aim: the look-at point is the character's own
// position, with w set to 1 to mark a point, and the target rotation is the one it already has, so
// no turn is pending.
void CharacterEntity::StoreHomeTransform() {
  lookAtPoint = transform.position;
  lookAtPoint.w = 1.0f;
  targetRotation = transform.rotation;
}

void CharacterEntity::StartBreath() {
  if (ActiveEffectManager == nullptr || model == nullptr) return;
  auto* follow = new CActorNodeEffectTransform(model, zkStringCRC("bip01 head"), ZVector{5, 0, 15, 1});
  if (follow == nullptr) return;
  // The handle is kept so that StopBreath can end the effect; the destructor calls that too.
  breathEffect = HandleOf(ActiveEffectManager->StartEffect("breath", follow, -1.0f));
}

void CharacterEntity::StopBreath() {
  if (ActiveEffectManager != nullptr) ActiveEffectManager->KillEffect(breathEffect);
  // Resets the handle even when no manager is active, so a later stop does not name the old effect
  // again.
  breathEffect = EffectHandle{};
}

// ---------------------------------------------------------------------------
// The model
// ---------------------------------------------------------------------------

void CharacterEntity::LoadResources(ZPackage* package) {
  // Not the prop's node instance: the character's model resource.
  CTWorldNode::LoadResources(package);
  if (model == nullptr) model = CreateModelInstanceByFlags();
  // An already loaded model is left as it is, which makes repeated calls harmless to its instance.
  // Loading does not bind: bones, AI and weapons wait for OnSectorActivated.
  if (model == nullptr || model->loaded) return;
  ZPackage* from = ModelPackage(package);
  if (from == nullptr) return;
  model->loaded = model->Load(from) ? 1 : 0;
  if (model->loaded)
    model->OnLoaded();
  else
    zkPrintf("CharacterEntity: *** WARNING *** the model \"%s\" of \"%s\" is not in its package\n", model->name, m_name);
}

void CharacterEntity::OnSectorActivated() {
  if (model != nullptr && model->loaded) OnModelInstanceBound(model);
}

void CharacterEntity::OnSectorDeactivated() {
  if (model == nullptr || !model->loaded) return;
  // Release comes before Unload because it still reads the model: it compares segment addresses,
  // detaches the controller and drops what was built on the nodes. The ResourceActor itself
  // survives, and the next LoadResources fills it again.
  OnModelInstanceReleased(model);
  model->Unload();
}

ZNodeInstance* CharacterEntity::FindBone(const char* name) const {
  if (model == nullptr || !model->loaded || model->instance->model == nullptr) return nullptr;
  return zaFindNode(model->instance->nodes, name);
}

void CharacterEntity::ResolveBones() {
  // A bone the model lacks is stored as null, so users of this table must test each entry. Update
  // relies on that: the body is not started until the spine is there.
  for (int32_t b = 0; b < BONE_COUNT; ++b) bones[b] = FindBone(CharacterBoneNames[b]);
  headNode = bones[BONE_HEAD];
  if (request != nullptr) request.view()->ResolveRequestBones();
  if (animController != nullptr) animController->SetOwner(bones[BONE_SPINE], model);
}

void CharacterEntity::OnModelInstanceBound(GameResource* resource) {
  // The cast is unchecked; what makes it this character's model is the comparison with model
  // further down.
  auto* instance = static_cast<ResourceActor*>(resource);
  // The vessel's model is not this character's to bind.
  if (TheEnemyAnimVessel != nullptr && instance == TheEnemyAnimVessel->model && this != TheEnemyAnimVessel) return;
  // Read before moveState is set to MOVE_NOT_STARTED below, which would otherwise erase the fact
  // that the character had died before its sector left.
  const bool wasDead = moveState == MOVE_DEATH;
  if (instance == model && instance != nullptr && instance->loaded) {
    delete hitVolumes;
    hitVolumes = new HitVolumeSet;
    if (hitVolumes != nullptr) hitVolumes->Build(instance->instance);
    AttachHitVolumes();
    // The first pass fills bones and headNode before the request handler and the head look are
    // made from this character. The second pass, after them, gives a newly made request handler
    // its own bones, which this one cannot do while request is null.
    ResolveBones();
    if (kind != CK_CUTSCENE) {
      if (request == nullptr && TheCharacterControllers() != nullptr) TheCharacterControllers()->GiveRequestHandler(this);
      if (headLook == nullptr) headLook = new CHeadLookController(this);
    }
    ResolveBones();
    moveState = MOVE_NOT_STARTED;
    // The AI outlives a release of the model, so a rebound character keeps its controller and just
    // thinks afresh. On a first bind, or when no AI was made earlier, one is requested.
    if (boundBefore && ai != nullptr) {
      ai.view()->Rethink();
    } else {
      CreateAI();
    }
    // Placed after Rethink and CreateAI so that a dead character ends up not thinking, whichever
    // of them ran.
    if (wasDead && ai != nullptr) ai.view()->SetThinking(0);
    if (kind != CK_ANIMVESSEL && kind != CK_CUTSCENE) {
      // A character who dropped his weapon is not armed again by a later bind.
      if (currentWeapon == nullptr && !droppedWeapon) {
        CreateWeapons();
      } else if (Properties() == nullptr || Properties()->m_health > 0) {
        AttachWeapons();
      }
    }
    if (TheGameConfig.shadows && shadow == nullptr) {
      // Heroes get the projected kind, ordinary enemies and bystanders do not. Bosses do except in
      // act 4 stage 2 and act 5 stage 3: a boss in act 4 stage 1 gives true, the same boss in
      // stage 2 false.
      bool projected = IsHero();
      if (kindFlags & EKF_BOSS)
        projected = !((CurrentAct == 4 && CurrentStage == 2) || (CurrentAct == 5 && CurrentStage == 3));
      shadow = CreateCharacterShadow(this, projected);
    }
    if ((kindFlags & (uint32_t(EKF_PLAYER) | EKF_NOAI)) && face == nullptr)
      face = new (std::nothrow) CCharacterFace(model);
    // A variant that cannot be picked yet is not given up: the pending mark makes DrawCharacter
    // try again in its first pass until one is found.
    if (PickCharacterTextureVariant(this))
      textureVariantPending = 0;
    else
      textureVariantPending = 1;
    // Adds the vessel's model to this entity's resources, which pairs with RemoveResource in the
    // release. It is what the vessel branches at the top of bind and release deal with.
    if (TheEnemyAnimVessel != nullptr && this != TheEnemyAnimVessel && TheEnemyAnimVessel->model != nullptr)
      AddResource(TheEnemyAnimVessel->model);
    boundBefore = 1;
  }
  if (instance == model && instance != nullptr && instance->loaded && instance->instance->model != nullptr) {
    // Translucent meshes draw in the late pass, second-pass meshes in the second.
    const ZActor* m = instance->instance->model;
    // The two model flags are tested apart, so both passes can be asked for: 0x80 alone gives 1,
    // 0x40 alone gives 2, both give 3.
    passBits = uint8_t(((m->flags & 0x80) ? 1 : 0) | ((m->flags & 0x40) ? 2 : 0));
    // Half the longer horizontal side of the model's box: 60 wide by 40 deep gives a radius of 30.
    // It is taken from the model's own extents, without the character's transform.
    radius = std::max(m->maxX - m->minX, m->maxZ - m->minZ) * 0.5f;
    height = m->maxY - m->minY;
  }
  ++BoundCharacterModels;
  // Last, because MarkDead acts on the request handler, the controller and the model, which the
  // steps above have just made or bound again.
  if (wasDead) MarkDead();
}

void CharacterEntity::OnModelInstanceReleased(GameResource* resource) {
  auto* instance = static_cast<ResourceActor*>(resource);
  // The vessel's model is leaving, not this character's. The channels must stop first, as they may
  // be playing segments that live in the vessel's data; the set is then cleared for the same
  // reason, and the character's own parts stay as they are.
  if (TheEnemyAnimVessel != nullptr && instance == TheEnemyAnimVessel->model && this != TheEnemyAnimVessel) {
    // The borrowed animations go away: back to the model's own data.
    if (model != nullptr && model->loaded && !ModelsGone()) {
      model->StopAllChannels();
      if (model->instance->model != nullptr) zaRefreshActorInstance(model->instance->model, model->instance);
    }
    if (animSet != nullptr) animSet->Clear();
    return;
  }
  if (instance == model) {
    // Needs the model still loaded, and so stands ahead of the caller's Unload.
    ForgetSharedSegmentsOf(model);
    if (TheEnemyAnimVessel != nullptr && this != TheEnemyAnimVessel && TheEnemyAnimVessel->model != nullptr)
      RemoveResource(TheEnemyAnimVessel->model);
    if (animController != nullptr) animController->DetachOwner(model);
    DeleteCharacterShadow(shadow);
    shadow = nullptr;
    delete face;
    face = nullptr;
    // The hit volumes go with the model: the volume that carried them stays without.
    for (CollisionVolume* v : allVolumes)
      if (v->shapeKind == CVS_HITVOLUMES) v->hitVolumes = nullptr;
    delete hitVolumes;
    hitVolumes = nullptr;
    if (sector != nullptr) eraseFrom(SectorCharacters(sector), this);
    // The request handler and the head look work on this model's nodes and are made again at the
    // next bind. The AI is deliberately absent from this list: RetireIfDown below reads its state,
    // and the next bind reuses it.
    delete request.view();
    request = nullptr;
    delete headLook;
    headLook = nullptr;
    // The nodes go with the model's instance. Null entries also hold back StartBody until
    // ResolveBones has run on a new one.
    for (ZNodeInstance*& b : bones) b = nullptr;
    headNode = nullptr;
    RetireIfDown();
    textureVariantCallback = nullptr;
    textureVariantPending = 0;
  }
  // Held at 0, so a release without a matching bind cannot drive the count negative.
  if (BoundCharacterModels > 0) --BoundCharacterModels;
}

// ---------------------------------------------------------------------------
// AI and death bookkeeping
// ---------------------------------------------------------------------------

CAIBase* CharacterEntity::CreateAI() {
  // Returns the present AI, so callers can ask whenever they need one. The result can still be
  // null afterwards: for a character without a known role, or when no maker has been handed over.
  if (ai != nullptr) return ai;
  // Tested before EKF_NOAI, so a role bit wins over it. With neither, the character is logged as
  // unknown; with EKF_NOAI alone it goes without an AI silently.
  const bool known = (kindFlags & (EKF_BOSS | EKF_PLAYER | EKF_NPC | EKF_ENEMY)) != 0;
  if (!known) {
    if (!(kindFlags & EKF_NOAI)) zkPrintf("*** ERROR *** Unknown character type\n");
    return nullptr;
  }
  if (TheCharacterControllers() != nullptr) TheCharacterControllers()->GiveAI(this);
  return ai;
}

// Puts the character straight into its dead end state, without playing the death. Update uses it
// for one who was dying out of range, and the bind for one who had died before the sector left.
// Each part is tested, since a model, AI or request handler may be missing.
void CharacterEntity::MarkDead() {
  collisionFlags &= ~uint32_t(CF_COLLIDABLE);
  if (sector != nullptr) eraseFrom(SectorCharacters(sector), this);
  RemoveFromWorld();
  if ((kindFlags & EKF_NONPLAYABLE) && sector != nullptr) eraseFrom(SectorNonPlayables(sector), this);
  if (ai != nullptr) ai.view()->SetThinking(0);
  if (request != nullptr) request.view()->EnterDeathRequest();
  if (animController != nullptr) animController->SetIdleAnim(ANIM_BODY_CALLBACK, nullptr, true, kDefaultAnimBlend);
  // Opacity 0 hides the body, while the model stays loaded and bound.
  if (model != nullptr) model->SetOpacity(0.0f);
}

void CharacterEntity::RetireIfDown() {
  // The state is -1 without an AI, so such a character is not retired here.
  const int32_t state = aiState(ai);
  if (state == kAIStateDying || state == kAIStateSurrend) RetireFromActionWave();
}

void CharacterEntity::RetireFromActionWave() {
  if (!(kindFlags & EKF_NONPLAYABLE)) return;
  if (sector != nullptr) eraseFrom(SectorNonPlayables(sector), this);
  // The wave's kill report (once per character: the action mode keeps its
  // killReported); the body stays where it lies, updated and drawn.
  if (CharacterControllers* ai = TheCharacterControllers()) ai->ReportWaveKill(this);
}

void CharacterEntity::Destroy() {
  // Destroy takes no arguments, so attacker, position and kind come from the shared hit record.
  // That record has to describe the present hit when this is called; OnDamaged depends on it in
  // the same way.
  const CharacterHitContext& hit = CurrentCharacterHit;
  CharacterDestroy(this, hit.attacker, hit.position, hit.kind);
}

void CharacterEntity::RemoveFromWorld() {
  CharacterRemoveFromWorld(this);
}

void CharacterEntity::OnDamaged(float amount) {
  DestructableEntity::OnDamaged(amount);
  const CharacterHitContext& hit = CurrentCharacterHit;
  CharacterOnDamaged(this, hit.attacker, hit.position, hit.record, amount, hit.kind);
}

bool CharacterEntity::CollisionFilter(CollisionEntity* other, const ZContact& contact, CollisionVolume* own,
                                      CollisionVolume* theirs) {
  // The door becomes the one who decides, so the two volumes change places: what is "own" here is
  // "theirs" to the door. The contact itself is handed over unchanged.
  if (other != nullptr && (other->kindFlags & EKF_DOOR)) return other->CollisionFilter(this, contact, theirs, own);
  return true;
}

void CharacterEntity::StartCombat() {
  if (!aiDriven) return;
  // A character bound but not yet updated has no locomotion state. One update runs StartBody,
  // provided the spine bone was found, so that combat begins from a standing body.
  if (moveState == MOVE_NOT_STARTED) Update();
  CreateAI();
  if (ai == nullptr) return;
  // The AI (which lets a hero drop its action point first) goes into Action.
  if (aiState(ai) == kAIStateAction) return;
  ai.view()->EnterCombat();
}

void CharacterEntity::StopCombat() {
  // Leaves combat from the Action state and from no other, so a dying or surrendered character is
  // not pulled back.
  if (aiDriven && ai != nullptr && aiState(ai) == kAIStateAction) ai.view()->LeaveCombat();
}

// ---------------------------------------------------------------------------
// The frame
// ---------------------------------------------------------------------------

void CharacterEntity::Update() {
  delete retiredWeaponVolume;
  retiredWeaponVolume = nullptr;
  // The death slide, while the dying body is let go by the world's collision
  // response (the slide's start lets go of it; its landing takes it back).
  // A body sliding along the floor stands on it all the while.
  if (request != nullptr && request.view()->LastRequestId() == kRequestDeath && !(collisionFlags & CF_SWEPT))
    CharacterDeathSlide(this);
  CharacterEntity* hero = ControlledHero();
  // The sniper's glint, once.
  if (hero != this && startSniping && !glintMade && CurrentWeaponKind() == 13 && model != nullptr &&
      ActiveEffectManager != nullptr) {
    auto* at = new CActorNodeEffectTransform(model, zkStringCRC("rweapon"), ZVector{-30, 0, -20, 1});
    if (at != nullptr) glintEffect = HandleOf(ActiveEffectManager->StartEffect("sniperglint", at, -1.0f));
    // Set whether or not an effect was started, so this is tried a single time per character.
    glintMade = 1;
  }
  uint32_t events = 0;
  if (model != nullptr) {
    // The mask holds the bits that stay; the rest, 0x00DD3800, are cleared, among them the eject
    // bit 0x80000 and the footstep bit 0x800000. Without this, one ejected shell or footstep would
    // repeat on every later frame.
    model->flags &= kFrameEventMask;
  }
  // Far from the controlled hero nothing moves; a dying one is simply dead.
  if (hero != nullptr && hero != this) {
    const float far = TheGameSettings != nullptr ? TheGameSettings->farClip : 40000.0f;
    // Both sides are squared: with the fallback of 40000 the limit is 1.6e9. Returning here skips
    // animation, AI, requests and scripted shots alike, and so a dying character, whose death
    // could not play on, is finished by MarkDead.
    if (distanceSquared(transform.position, hero->transform.position) > far * far) {
      const int32_t state = aiState(ai);
      if (state == kAIStateDying || state == kAIStateSurrend) MarkDead();
      return;
    }
  }
  if (face != nullptr) face->Update();
  if (!(kindFlags & EKF_NOAI) && animController != nullptr) animController->UpdateSegments();
  if (moveState == MOVE_NOT_STARTED) {
    // The frame that starts the body does nothing else with it: the model, head look and AI begin
    // on the next update. Without a spine bone the state stays MOVE_NOT_STARTED and the start is
    // tried again each frame.
    if (bones[BONE_SPINE] != nullptr) StartBody();
  } else {
    if (!(renderFlags & 2) && model != nullptr) model->Update();
    const bool bossFight = TheCharacterControllers() != nullptr && TheCharacterControllers()->BossFightRuns();
    const bool dead = request != nullptr && request.view()->CurrentRequestId() == kRequestDeath;
    if (!bossFight && !dead && headLook != nullptr) headLook->Update();
    if (aiDriven && ai != nullptr && !CutsceneActive) {
      // Spreads the costly looking around over 15 frames: id 32 gives 32 % 15 = 2 and perceives
      // when the phase is 2. Bosses perceive every frame. Think itself runs each frame for all of
      // them, with 0 or 1 telling which kind of frame it is.
      const int32_t perceive = (kindFlags & EKF_BOSS) || (id % 15) == CharacterPerceptionPhase ? 1 : 0;
      ai.view()->Think(perceive);
      // Follows Think, so that a request the AI has just issued can be worked on in the same
      // frame.
      if (request != nullptr) request.view()->UpdateRequests();
    }
  }
  // Read after the model's update, so events raised by this frame's animation are acted on now,
  // before the next Update clears them.
  if (model != nullptr) events = model->flags;
  if ((events & kEventEject) && currentWeapon != nullptr) EjectShellFrom(this);
  if (events & kEventFootstep) PlayFootstep();
  if (scriptedShotsLeft > 0) FireScriptedPellet();
}

// Takes one of three ways. Kinds with their own set stand without a played animation; enemies,
// save CK_RUVANO, get the aim pose unless they are bosses; the rest, CK_RUVANO included, start
// from the hero set. Each way calls RebindAnimSource once the standing state is set.
void CharacterEntity::StartBody() {
  if (HasOwnAnimSet()) {
    SetMoveState(MOVE_STAND, 0, 0);
    RebindAnimSource();
    if (kind == CK_SOLENKA) StopAnimChannel(ANIM_BODY_CALLBACK);
    return;
  }
  if ((kindFlags & EKF_ENEMY) && kind != CK_RUVANO) {
    moveState = MOVE_STAND;
    const bool boss = (kindFlags & EKF_BOSS) != 0;
    if (!boss) PlayEnemyAnim(ANIM_BODY_CALLBACK, EnemyAnim::e_1h_s_aim, 1, 1, 1.0f, kDefaultAnimBlend);
    RebindAnimSource();
    if (!boss) SetEnemyIdleAnim(ANIM_BODY_CALLBACK, EnemyAnim::e_1h_s_aim, 1);
    return;
  }
  SetMoveState(MOVE_STAND, 1, 1);
  RebindAnimSource();
  // The body's rest is the breathe it starts with (the hero id was once
  // passed where a name hash belongs, which left the channel without one).
  const int32_t breathe = RemapTwoHanded(HeroAnim::p_1h_s_breathe);
  SetIdleAnim(ANIM_BODY, GetPlayerAnim(breathe), 1);
}

void CharacterEntity::AttachWeapons() {
  ZNodeInstance* right = FindBone("rweapon");
  // The holster bones are the model's too: those of a model bound before
  // (the sector streamed out and in) went with it.
  ZNodeInstance* const spine = FindBone("bip01 spine1");
  ZNodeInstance* const thigh = FindBone("bip01 r thigh");
  // The second gun of a pair hangs from weaponA and is not among the character's two weapons, so
  // it is fetched here and tied to the left hand's node.
  CWeapon* const twin = weaponA != nullptr ? weaponA->twin : nullptr;
  for (CWeapon* w : {weaponA, weaponB, twin}) {
    if (w == nullptr) continue;
    w->attachBone = w == twin ? FindBone("lweapon") : right;
    // A null holsterBone is left null; one that was set is pointed at the new model's node, the
    // spine for long guns and the thigh for others.
    if (w->holsterBone != nullptr) w->holsterBone = w->longGun ? spine : thigh;
  }
}

// Several surfaces share a sound: 0, 3 and 6 all give 4. Since SurfaceUnderfoot gives 0 for a miss
// or a non-mesh volume, those steps sound like surface 0 and are not logged.
int32_t CharacterEntity::FootstepSound(int32_t surface) {
  switch (surface) {
    case 0: case 3: case 6: return 4;
    case 1: return 5;
    case 2: return 7;
    case 9: case 46: return 6;
    case 10: case 45: return 8;
    case 13: case 43: return 9;
    default:
      zkPrintf("Unhandled surface type for footsteps\n");
      return 10;
  }
}

int32_t CharacterEntity::SurfaceUnderfoot() {
  // A short ray from the hips to below the feet; only a collision mesh names its surface.
  WorldRay ray{ZVector{transform.position.x, transform.position.y + 40.0f, transform.position.z, 1.0f},
               ZVector{0.0f, -100.0f, 0.0f, 1.0f}};
  WorldHit hit;
  // With the feet at height 200 the ray starts at 240 and reaches down to 140. The character
  // itself is passed along as the one to leave out.
  if (RayCastWorld(&ray, COLLIDE_LANDSCAPE | COLLIDE_PROPS, 0, 1, &hit, this) == 0) return 0;
  const CollisionVolume* v = hit.volume;
  const bool mesh = v != nullptr && (v->shapeKind == CVS_MESH || v->shapeKind == CVS_MESH_INSTANCE);
  return mesh ? hit.contact.materialB : 0;
}

void CharacterEntity::PlayFootstep() {
  // Stored before the sound manager is tested, so groundSurface is brought up to date even when
  // nothing can be played.
  groundSurface = SurfaceUnderfoot();
  const int32_t sound = FootstepSound(groundSurface);
  if (TheSoundFXManager == nullptr) return;
  ZVector at = transform.position;
  at.w = 1.0f;
  TheSoundFXManager->PlaySample3D(sound, &at, 1.0f, 0.0f, 0, 0, FootstepRange());
}

float CharacterEntity::FootstepRange() { return WeaponSoundDistanceScale * 100.0f; }

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

void CharacterEntity::DrawCharacter(bool late) {
  if (CutsceneActive) return;
  CLightNodes* nodes = CurrentLightNodes;
  ZLight* sun = nodes != nullptr && nodes->mainLight != nullptr ? nodes->mainLight->light : nullptr;
  // Saved before ApplyToEntity and ApplyLightMatrix change the main light for this character; the
  // restore at the end depends on this copy. Keep any early return above this line, or the next
  // thing drawn inherits this character's light.
  const CLightNodes::MainLightState level = nodes != nullptr ? nodes->SaveMainLight() : CLightNodes::MainLightState{};
  if (nodes != nullptr) {
    nodes->ApplyToEntity(this, &light, IsControlledHero());
    nodes->ApplyLightMatrix(transform.position, &light, tint, IsControlledHero());
    // The player side's shadows fall away from the light they are drawn in.
    if ((kindFlags & EKF_PLAYER) && shadow != nullptr)
      shadow->SetLightDirection(ZVector{light.direction[0], light.direction[1], light.direction[2], light.direction[3]});
  }
  if (sun != nullptr) zaEnableLight(sun, 1);
  if (!(renderFlags & 1) && model != nullptr && model->loaded) {
    // The tint worked out by ApplyLightMatrix is narrowed to bytes for the model, so it must be
    // copied after that call and before the draw.
    model->tint[0] = uint8_t(tint[0]), model->tint[1] = uint8_t(tint[1]), model->tint[2] = uint8_t(tint[2]);
    // The variant's textures stand in for the base ones while this one draws.
    BindCharacterTextureVariant(this);
    if (late)
      model->DrawPass3();
    else
      model->Draw();
    UnbindCharacterTextureVariant(this);
  }
  // A variant found here shows from the next draw on, as the model has already been drawn in this
  // pass.
  if (!late && textureVariantPending && PickCharacterTextureVariant(this))
    textureVariantPending = 0;
  if (aiDriven && ai != nullptr) {
    if (!late) {
      ai.view()->DrawThoughts();
      if (request != nullptr) request.view()->RenderRequests();
    } else {
      ai.view()->DrawStatus();
    }
  }
  // What is drawn after the character sees the level's light again.
  CLightNodes::RestoreMainLight(level);
}

void CharacterEntity::Render() { DrawCharacter(false); }

void CharacterEntity::RenderPass2() {
  // The model's second-pass meshes, lit as the first pass left the light.
  if (CutsceneActive || (renderFlags & 1) || model == nullptr || !model->loaded) return;
  model->DrawPass2();
}

void CharacterEntity::RenderPass3() { DrawCharacter(true); }

float CharacterEntity::DebugText(float top, float fade, float fadeScale) {
  float y = DestructableEntity::DebugText(top, fade, fadeScale);
  // Truncated, not rounded: a fade of 0.5 with a scale of 255 gives 127.
  const int32_t alpha = int32_t(fade * fadeScale);
  char line[160];
  auto print = [&](const char* text) {
    LabelNodeName(text, y, 180, 180, 180, alpha);
    // Lines are stacked downwards by 18.5 each, and the final y is returned so that a caller can
    // continue below: three lines end 55.5 under where they began.
    y -= 18.5f;
  };
  print(animController != nullptr ? animController->GetCurrentAnimName(ANIM_BODY) : "(None)");
  if (request != nullptr) {
    std::snprintf(line, sizeof line, "ReqUpdate: %s", request.view()->CurrentRequestName());
    print(line);
  }
  const int32_t inClip = currentWeapon != nullptr ? currentWeapon->clip : 0;
  const int32_t reserve = currentWeapon != nullptr ? currentWeapon->rounds : 0;
  const bool firing = model != nullptr && (model->flags & kFireEventFlag) != 0;
  std::snprintf(line, sizeof line, "%s %d/%d", firing ? "Firing" : "Not Firing", inClip, reserve);
  print(line);
  if (ai != nullptr) {
    char lines[4][160];
    const int32_t n = ai.view()->DebugLines(lines, 4);
    // Bounded by 4 as well as by n, so a larger returned count cannot read past the array.
    for (int32_t i = 0; i < n && i < 4; ++i) print(lines[i]);
  }
  return y;
}

void CharacterEntity::OnAnimEvent(ResourceActor* /*actor*/, ZNodeInstance* /*node*/, int32_t event, char* /*text*/) {
  if (event >= ANIMEVENT_FACE_FIRST && event <= ANIMEVENT_FACE_LAST) {
    // Face events are numbered in one run, and the offset from its first is the expression: the
    // third event of the run gives 2. The switch below then falls to its default for them.
    if (face != nullptr) face->SetExpression(event - ANIMEVENT_FACE_FIRST);
  }
  switch (event) {
    case ANIMEVENT_FIRE:
      if (model == nullptr) {
        Shoot(8);
      } else {
        // The right hand's shot, even when the left hand fired earlier in
        // the same frame; what else reads the frame's events still sees that.
        const uint32_t left = model->flags & kLeftFireEventFlag;
        model->flags = (model->flags | kFireEventFlag) & ~kLeftFireEventFlag;
        Shoot(8);
        model->flags |= left;
      }
      break;
    case ANIMEVENT_LEFT_FIRE:
      // The left-hand bit is raised before Shoot so that the shot can tell which gun fires. The
      // right-hand bit is not cleared here.
      if (model != nullptr) model->flags |= kLeftFireEventFlag;
      Shoot(32);
      break;
    case ANIMEVENT_DROPCLIP:
      if (currentWeapon != nullptr) TheClipDropManager.SpawnClip(this);
      break;
    case ANIMEVENT_RELOAD:
      if (currentWeapon != nullptr) TheWeaponSystem.ReloadWeapon(currentWeapon);
      break;
    case ANIMEVENT_ATTACHCLIP:
    case ANIMEVENT_DETACHCLIP:
      if (currentWeapon != nullptr) currentWeapon->clipInHand = event == ANIMEVENT_ATTACHCLIP ? 1 : 0;
      break;
    default: break;
  }
}

// PlayerEntity: construction, loading, the heroes table and the hand-over of
// control, the per-frame order, drawing and death; the level world's entry
// points for the heroes.
#include "game/characters/player.h"
#include "game/characters/accessories.h"
#include "game/characters/shotimpact.h"
#include "game/characters/weaponfiring.h"

#include <cmath>
#include <cstring>

#include "engine/display/view.h"
#include "engine/display/zdisplay.h"
#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/characters/characterdamage.h"
#include "game/audio/soundfxmanager.h"
#include "game/characters/animset.h"
#include "game/characters/playerweapon_rules.h"
#include "game/characters/animnames.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/entityshot.h"
#include "game/entities/splines.h"
#include "game/shell/control.h"
#include "game/shell/gameoptions.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gameresource.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/gamestats.h"
#include "game/shell/listener.h"
#include "game/shell/resourceactor.h"
#include "game/shell/util.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/camera.h"
#include "game/world/collisionvolume.h"
#include "game/world/hitvolume.h"
#include "game/world/maingameworld.h"
#include "game/world/worldsector.h"
#include "runtime/ctruntime.h"

PlayerEntity* PlayerEntity::heroes[2] = {nullptr, nullptr};
int32_t PlayerEntity::controlledHero = 0;
int32_t PlayerEntity::heroesInvincible = 0;
CAnimSet* PlayerEntity::heroAnimSet = nullptr;
GameEntity* PlayerEntity::fireAxe = nullptr;
int32_t PlayerEntity::altTuningSetting = 0;
LookTuning PlayerEntity::lookTuning;
LookRateAxis PlayerEntity::lookAxisX, PlayerEntity::lookAxisY;
float PlayerEntity::lookSamples[2][3] = {};
int32_t PlayerEntity::lookSampleIndex = 0;
int32_t PlayerEntity::crouchOnRollEnd = 0;
int32_t PlayerEntity::lockAlways = 0;
int32_t PlayerEntity::showHeroPosition = 0;

HeroChannels TheHeroChannels;

namespace {
HeroActionMode* theHeroActionMode = nullptr;
HeroDisplay* theHeroDisplay = nullptr;
}  // namespace

void SetHeroActionMode(HeroActionMode* mode) { theHeroActionMode = mode; }
HeroActionMode* TheHeroActionMode() { return theHeroActionMode; }
void SetHeroDisplay(HeroDisplay* display) { theHeroDisplay = display; }
HeroDisplay* TheHeroDisplay() { return theHeroDisplay; }

namespace {

// An actor model of the package another model came from, by name (null
// when that package has no such model).
ZActor* packageActor(const ResourceActor* of, const char* name) {
  const ZActor* body = of != nullptr && of->instance != nullptr ? of->instance->model : nullptr;
  if (body == nullptr) return nullptr;
  const uint32_t package = reinterpret_cast<const ZResource*>(body)->packageId & 0x7FFFFFFFu;
  ZResource* r = zFindResource(ZRESOURCETYPE_ACTR, zkStringCRC(name), package, ZRESOURCE_GROUP_NONE, 1);
  return r != nullptr && (r->packageId & 0x7FFFFFFFu) == package ? reinterpret_cast<ZActor*>(r) : nullptr;
}

// Heroes alive (the shared hero animation set goes with the last of them).
int32_t LiveHeroes = 0;

// The stage value: the controlled hero's depth bias, -0.1 in every stage.
float stageDepthBias() {
  const int32_t act = CurrentAct, stage = CurrentStage;
  if (act < 1 || act > 5 || stage < 1 || stage > 3) return 0.0f;
  return -0.1f;
}

bool cutsceneRunning() { return CutsceneActive != 0; }

void playGeneric(int32_t id, float volume) {
  if (TheSoundFXManager != nullptr) TheSoundFXManager->PlaySample(id, volume);
}

}  // namespace

void SetControllerLayout(int32_t layout) {
  if (TheGameOptions != nullptr) TheGameOptions->controllerLayout = layout;
  if (layout < 0 || layout > 2) return;
  TheHeroChannels = HeroChannels{};
  if (layout == 2) TheHeroChannels.spare[2] = 11;
}

PlayerEntity* ControlledHero() {
  const int32_t i = PlayerEntity::controlledHero;
  return i == 0 || i == 1 ? PlayerEntity::heroes[i] : nullptr;
}

ScreenFade* HeroScreenFade() {
  GameState* s = TheGameStateStack != nullptr ? TheGameStateStack->current : nullptr;
  return s != nullptr && s->stateId == GAMESTATE_MAINGAME ? s->screenFade : nullptr;
}

PlayerEntity::PlayerEntity(const char* name, int32_t heroKind) : CharacterEntity(name, heroKind) {
  kindFlags |= EKF_PLAYER;
  // The throw direction in the hero's frame: (0, 0.5, 1) normalised, z negated.
  const float n = 1.0f / std::sqrt(0.25f + 1.0f);
  throwDir = ZVector{0.0f, 0.5f * n, -1.0f * n, 1.0f};
  aimAngles[0] = 1.0f;
  aimAngles[1] = -1.0f;
  aimAngles[2] = 0.0f;
  aimAngles[3] = 1.0f;
  GameState* state = TheGameStateStack != nullptr ? TheGameStateStack->current : nullptr;
  const float w = TheGameSettings != nullptr ? float(TheGameSettings->screenWidth) : 640.0f;
  const float h = TheGameSettings != nullptr ? float(TheGameSettings->screenHeight) : 480.0f;
  crosshair.Build(state != nullptr ? state->overlayManager : nullptr, w, h);
  HideCrosshair(0);
  ResetTargetMarkers(0);
  CreateAnimSet();
  controlledHero = heroKind == CK_FENWALD ? 1 : 0;
  ApplyControlTuning();
  ++LiveHeroes;
}

PlayerEntity::~PlayerEntity() {
  SetStuntArmModel(0);
  if (stuntArmModel != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Release(stuntArmModel);
  stuntArmModel = nullptr;
  // Only this hero's entry goes: the partner stays in the table and keeps the
  // shared hero animation set, which goes with the last hero.
  for (PlayerEntity*& h : heroes)
    if (h == this) h = nullptr;
  if (--LiveHeroes <= 0) {
    LiveHeroes = 0;
    heroAnimSet = nullptr;
  }
  if (lockOnTarget != nullptr) lockOnTarget = nullptr;
}

texp_PlayerEntity* PlayerEntity::PlayerProperties() const {
  texp_CharacterEntity* p = Properties();
  // Only the three hero classes carry the hero's block.
  const int32_t id = m_class != nullptr ? m_class->m_typeId : -1;
  if (p == nullptr || id < 39 || id > 41) return nullptr;
  return static_cast<texp_PlayerEntity*>(p);
}

int32_t PlayerEntity::Health() const {
  texp_CharacterEntity* p = Properties();
  return p != nullptr ? p->m_health : 0;
}

bool PlayerEntity::PlayingHeroAnim(int32_t channel, std::initializer_list<int32_t> ids) const {
  const uint32_t now = GetPlayingAnim(channel);
  if (now == 0) return false;
  for (int32_t id : ids)
    if (now == GetPlayerAnimHash(id)) return true;
  return false;
}

bool PlayerEntity::SequenceHeadIs(std::initializer_list<int32_t> ids) const {
  const int32_t head = GetSequenceHead();
  for (int32_t id : ids)
    if (head == id) return true;
  return false;
}

PlayerEntity* PlayerEntity::Partner() const {
  for (PlayerEntity* h : heroes)
    if (h != nullptr && h != this) return h;
  return nullptr;
}

void PlayerEntity::ApplyControlTuning() {
  altTuning = uint8_t(altTuningSetting != 0);
  lookTuning = HeroLookTuning(altTuning);
  actionAimScale = lookTuning.actionAimScale;
}

void PlayerEntity::OnLoad(CTWorld* world, int pass) {
  CharacterEntity::OnLoad(world, pass);
  texp_PlayerEntity* p = PlayerProperties();
  const int32_t type = p != nullptr ? p->m_playerType : (kind == CK_FENWALD ? 1 : 0);
  if (type == 0 || type == 1) heroes[type] = this;
  if (p == nullptr || p->m_playerControl == 0) {
    aiDriven = 0;
    if (type == 0 || type == 1) controlledHero = type;
  } else {
    aiDriven = 1;
    // The hero under the player's control walks into his partner, not pushes him.
    collisionFlags &= ~uint32_t(CF_PUSHABLE);
  }
  grenades = CharacterCheatOn(1) ? 10 : (p != nullptr ? int32_t(p->m_numGrenades) : 0);
  for (int32_t& r : ammoReserve) r = 0;
  // The yaw of the orientation at load.
  const ZQuaternion& q = transform.rotation;
  const float yaw = std::atan2(2.0f * (q.w * q.y + q.x * q.z), 1.0f - 2.0f * (q.y * q.y + q.x * q.x));
  bodyAngles[0] = bodyAngles[2] = bodyAngles[4] = yaw;
  // The hero starts looking level along his facing (the pitch made at
  // construction would point the view at the floor).
  aimAngles[0] = 0.0f;
  aimAngles[1] = yaw;
  // In act 3, stage 2 Dresko carries his gas mask.
  if (CurrentAct == 3 && CurrentStage == 2 && kind == CK_DRESKO) GiveCharacterGasMask(this);
  fireAxe = nullptr;
  if (world != nullptr) {
    CTWorldNode* axe = world->FindNode("fireaxe");
    if (axe != nullptr) fireAxe = dynamic_cast<GameEntity*>(axe);
  }
  depthBias = 0.0f;
  if (!aiDriven) depthBias = stageDepthBias();
  moveStartHeight = transform.position.y;
}

ResourceActor* PlayerEntity::CreateModelInstanceByFlags() {
  ResourceActor* actor = CharacterEntity::CreateModelInstanceByFlags();
  if (actor != nullptr) actor->flags = rootMotion ? 0x1Fu : 0x401Fu;
  return actor;
}

void PlayerEntity::CreateAnimSet() {
  // Both heroes hold the one hero set; each holds it once (the character's
  // destructor gives it back, and the set goes with its last user).
  CAnimSet* hero = CAnimSet::AcquireShared(ANIMSET_HERO);
  if (hero == nullptr) return;
  if (animSet == hero) {
    CAnimSet::ReleaseShared(hero);
    return;
  }
  if (animSet != nullptr) CAnimSet::ReleaseShared(animSet);
  animSet = hero;
  heroAnimSet = hero;
}

void PlayerEntity::OnModelInstanceBound(GameResource* instance) {
  const bool own = instance != nullptr && instance == model;
  if (own) {
    handNode = model->FindNodeByName("lweapon");
    bodyModel = model;
    const char* const reload[3] = {"shotgun_reload_start", "shotgun_reload_loop", "shotgun_reload_end"};
    for (int i = 0; i < 3; ++i) reloadSegments[i] = model->FindAnimation(reload[i]);
    // The armour overlays lie in the body's own package, made for its skeleton.
    armourModelDresko = packageActor(model, "m_dreskoarmour");
    armourModelFenwald = packageActor(model, "m_fenwaldarmour");
    // The arms that stand in for the body while he is out of cover.
    if (stuntArmModel == nullptr && TheGameResourceManager != nullptr) {
      stuntArmModel = new ResourceActor(zkStringCRC("general\\effects"), "stuntarm\\stunt_arm.ebo", &transform, 0, nullptr);
      if (stuntArmModel != nullptr) TheGameResourceManager->Add(stuntArmModel);
    }
  }
  CharacterEntity::OnModelInstanceBound(instance);
  if (own) moveStartHeight = transform.position.y;
}

void PlayerEntity::OnModelInstanceReleased(GameResource* instance) {
  if (instance != nullptr && instance == model) {
    SetStuntArmModel(0);
    if (stuntArmModel != nullptr && TheGameResourceManager != nullptr) TheGameResourceManager->Release(stuntArmModel);
    stuntArmModel = nullptr;
    handNode = nullptr;
    bodyModel = nullptr;
    armourModelDresko = armourModelFenwald = nullptr;
    for (const ZAnimSegment*& r : reloadSegments) r = nullptr;
  }
  CharacterEntity::OnModelInstanceReleased(instance);
}

float PlayerEntity::GetSpeed() const {
  return std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
}

float PlayerEntity::GetExposedShare() const {
  float cover = 0.0f, exposed = 0.0f;
  for (int i = 0; i < 4; ++i) {
    cover += coverTime[i];
    exposed += exposedTime[i];
  }
  const float sum = cover + exposed;
  return sum < 0.1f ? 1.0f : exposed / sum;
}

void PlayerEntity::SetControlMode(int32_t mode) {
  controlMode = mode;
  if (aiDriven || model == nullptr) return;
  if (mode != HCM_ACTION) moveState = HMS_NONE;
  if (mode == HCM_ACTION || rootMotion) {
    model->flags = (model->flags | RAF_ROOTMOTION) & ~uint32_t(RAF_FIXEDROOTMOTION);
  } else {
    model->flags = (model->flags & ~uint32_t(RAF_ROOTMOTION)) | RAF_FIXEDROOTMOTION;
  }
}

void PlayerEntity::UpdatePainSound() {
  const int32_t health = Health();
  if (health > 0 && painDamage > float(health) * 30.0f * 0.014285714f) {
    const float volume = TheGameOptions != nullptr ? TheGameOptions->speechVolume : 1.0f;
    playGeneric(kind == CK_DRESKO ? 96 : 97, volume);
    painDamage = 0.0f;
  }
  painDamage -= 3.0f * FrameTime;
  if (painDamage < 0.0f) painDamage = 0.0f;
}

void PlayerEntity::UpdateTeleport() {
  ScreenFade* fade = HeroScreenFade();
  const bool faded = fade == nullptr || fade->phase == ScreenFade::PHASE_DONE;
  switch (teleportState) {
    case 0:
      if (!aiDriven) {
        PlayPlayerAnim(ANIM_BODY, 39, 1, 1, 1.0f, kDefaultAnimBlend, 0);
        SetHeroIdleAnim(39);
        moveState = HMS_IDLE;
        inputLockTimer = moveLockTimer = 60.0f;
      }
      if (faded) teleportState = 2;
      break;
    case 1:
      if (faded) {
        teleportFade = 0;
        teleportState = 3;
      }
      break;
    case 2: {
      SetPosition(teleportPosition);
      transform.rotation = teleportRotation;
      StoreHomeTransform();
      if (!aiDriven && TheCameraManager != nullptr)
        if (auto* follow = dynamic_cast<FollowCamera*>(TheCameraManager->current)) follow->ResetBehind(teleportRotation);
      PlayPlayerAnim(ANIM_BODY, 39, 1, 1, 1.0f, kDefaultAnimBlend, 0);
      SetHeroIdleAnim(39);
      moveState = HMS_IDLE;
      inputLockTimer = 60.0f;
      if (teleportFade && fade != nullptr) {
        fade->red = fade->green = fade->blue = 0.0f;
        fade->alpha = 1.0f;
        fade->FadeTo(0.0f, 1.5f, 0, 0.0f);
        Controller& c = Controllers[CurrentController];
        c.LockOutSticks(1.5f);
        c.LockOutAllChannels(1.5f);
        teleportState = 1;
      } else {
        teleportState = 3;
      }
      break;
    }
    default:
      break;
  }
}

// The shotgun's and the revolver's own models follow the hero's shots from
// cover and the shotgun's reload end: the weapon plays the animation of the
// same name, once.
void PlayerEntity::UpdateWeaponModelAnim() {
  CWeapon* w = currentWeapon;
  if (w == nullptr) return;
  const int32_t head = GetSequenceHead();
  const bool shotgun = w->kind == WK_SHOTGUN_12GAUGE && (head == 194 || head == 171 || head == 191);
  const bool revolver = w->kind == WK_ENFORCER && head == 79;
  if (!shotgun && !revolver) return;
  const uint32_t hash = kHeroAnimCRCs[head];
  if (w->GetCurrentAnim() != hash) w->PlayAnim(hash, 0);
}

void PlayerEntity::HandControlOver() {
  // The scope is the controlled hero's view: it does not stay with the hero
  // who gives up control (who would stay unseen, his view zoomed).
  LeaveSniperModeAtOnce();
  controlledHero ^= 1;
  for (PlayerEntity* h : heroes)
    if (h != nullptr) h->switchRequest = 0;
  if (CurrentAct == 5 && CurrentStage == 1 && weaponB != nullptr) currentWeapon = weaponB;
  if (theHeroDisplay != nullptr) theHeroDisplay->RefreshWeapon();
}

void PlayerEntity::Update() {
  if (model == nullptr || !model->IsLoaded()) return;
  depthBias = aiDriven ? 0.0f : stageDepthBias();
  if (teleportState != 3) UpdateTeleport();
  UpdateWeaponModelAnim();
  // The lock sound plays once when a lock is established.
  if (!(lockOnHeld && lockOnCandidate && lockOnTarget != nullptr)) {
    targetLockSoundArmed = 1;
  } else if (targetLockSoundArmed) {
    playGeneric(98, 1.0f);
    targetLockSoundArmed = 0;
    zkPrintf("playing sample - hope this works!\n");
  }
  // Stick routing.
  GameState* state = TheGameStateStack != nullptr ? TheGameStateStack->current : nullptr;
  const bool swap = state != nullptr && state->stateId == GAMESTATE_MAINGAME && TheGameOptions != nullptr &&
                    TheGameOptions->stickSwap != 0;
  MoveStick = swap ? 1 : 0;
  LookStick = swap ? 0 : 1;
  if (GetPlayingAnim(ANIM_BODY) == 0) {
    const int32_t rest = breatheAnim == 39 && crouched ? 18 : breatheAnim;
    PlayPlayerAnim(ANIM_BODY, rest, 1, 1, 1.0f, kDefaultAnimBlend, 0);
  }
  // Hand-over of control.
  PlayerEntity* controlled = ControlledHero();
  if (controlled != nullptr && controlled->switchRequest) controlled->HandControlOver();
  // The partner's visibility to rays follows its hiding.
  if (aiDriven && request != nullptr && !heroesInvincible) {
    const int32_t current = request.view()->CurrentRequestId();
    SetRayCollidable(current != 8);
  }
  if (ControlledHero() != nullptr && GetSequenceHead() == 57) {
    uziBurstTime += 0.1f;
    if (uziBurstTime > 0.8f) {
      ClearAnimSequence();
      uziBurstTime = 0.0f;
    }
  }
  if (modeFlags & HMF_GAS_RUNNING) UpdateGasCountdown();
  if (aiDriven) {
    model->flags = (model->flags | RAF_ROOTMOTION) & ~uint32_t(RAF_FIXEDROOTMOTION);
    nearestPickup = ThePickupEntityList.FindNearest(this);
    nearestDroppedWeapon = nullptr;
    HandleUseButton();
    CharacterEntity::Update();
    // A dead partner's body rests as it fell.
    if (moveState == HMS_DEAD) renderFlags |= 2;
    return;
  }
  if (moveState == HMS_NOT_STARTED) {
    CharacterEntity::Update();
    return;
  }
  if (moveState == HMS_DEAD) {
    // The body lies still once its death animation has played out.
    if (model != nullptr && model->IsPlayingAnimation(nullptr)) CharacterEntity::Update();
  } else {
    const float dt60 = FrameFactor;
    switch (controlMode) {
      case HCM_EXPLORE:
        ControlStep(dt60);
        if (Controllers[CurrentController].Pressed(TheHeroChannels.actionMode) && !cutsceneRunning() &&
            theHeroActionMode != nullptr && !theHeroActionMode->Active())
          theHeroActionMode->Activate(3);
        break;
      case HCM_ACTION:
        CharacterEntity::Update();
        if (!IsDead() && theHeroActionMode != nullptr) theHeroActionMode->HeroUpdate(this);
        break;
      default:
        CharacterEntity::Update();
        ControlStep(dt60);
        break;
    }
  }
  WorldRay scratch;
  ComputeFireRay(&scratch);
  if (theHeroDisplay != nullptr) theHeroDisplay->UpdateHud(this);
  refireTimer = StepRefireTimer(refireTimer, FrameTime);
  whizCooldown = whizCooldown > FrameTime ? whizCooldown - FrameTime : 0.0f;
  aimSmoothPoint.x += (aimPoint.x - aimSmoothPoint.x) * 0.2f;
  aimSmoothPoint.y += (aimPoint.y - aimSmoothPoint.y) * 0.2f;
  aimSmoothPoint.z += (aimPoint.z - aimSmoothPoint.z) * 0.2f;
  UpdatePainSound();
  if (PlayerEntity* partner = Partner()) partner->UpdatePainSound();
}

void PlayerEntity::Render() {
  if (cutsceneRunning()) return;
  const bool outOfCover = !aiDriven && controlMode == HCM_ACTION && PoppedOutOfCover();
  zdSetDepthBias(outOfCover ? kActionModeDepthBias : depthBias);
  zdPushRenderState(ZRENDERSTATE_CULLMODE, 0, 0);
  CharacterEntity::Render();
  zdPopRenderState(ZRENDERSTATE_CULLMODE);
  // The armour lies on the body: drawn with the body's bias, or the body
  // pulled forward by it would hide it.
  DrawArmour();
  zdSetDepthBias(0.0f);
}

ZActor* PlayerEntity::ArmourOverlay() const {
  const texp_CharacterEntity* p = Properties();
  if (p == nullptr || p->m_armour <= 0) return nullptr;
  return kind == CK_DRESKO ? armourModelDresko : kind == CK_FENWALD ? armourModelFenwald : nullptr;
}

void PlayerEntity::DrawArmour() {
  ZActor* armour = ArmourOverlay();
  // While the stunt arm stands in for the body (the view over his sights)
  // there is no body for the armour to lie on.
  if (armour == nullptr || stuntArmShown || (renderFlags & 1) || model == nullptr || !model->loaded ||
      model->instance == nullptr)
    return;
  ZActor* shown = model->instance->model;
  if (shown == nullptr) return;
  zaChangeActorInstanceModel(armour, model->instance);
  model->Draw();
  zaChangeActorInstanceModel(shown, model->instance);
}

void PlayerEntity::RenderPass3() {
  if (!InSniperMode()) CharacterEntity::RenderPass3();
  if (showHeroPosition) DrawDebugPosition();
}

void PlayerEntity::Destroy() {
  if (aiDriven) CharacterEntity::Destroy();
  // A hero's death anywhere in the story keeps the flawless-run cheat locked.
  GameStatsRecords[2].words[86] |= 1;
  transform.velocity = ZVector{0, 0, 0, 1};
  velocity = desiredVelocity = ZVector{0, 0, 0, 1};
  // The death state plays the death animation and tells who hears of it.
  SetMoveState(HMS_DEAD, 1, 1);
  if (TheSoundFXManager != nullptr) {
    const char* name = kind == CK_FENWALD ? "s_fenwald_death.wav" : "s_dresko_death.wav";
    const char* radio = kind == CK_FENWALD ? "s_fenwald_death_radio.wav" : "s_dresko_death_radio.wav";
    PlayerEntity* controlled = ControlledHero();
    if (!aiDriven || controlled == nullptr) {
      TheSoundFXManager->PlaySampleByCrc(zkStringCRC(name), 1.0f);
    } else {
      const float dx = transform.position.x - controlled->transform.position.x;
      const float dz = transform.position.z - controlled->transform.position.z;
      if (std::sqrt(dx * dx + dz * dz) <= 2000.0f)
        TheSoundFXManager->PlaySample3DByCrc(zkStringCRC(name), &transform.position, 1.0f, 0.0f, 0, 0, 4000.0f);
      else
        TheSoundFXManager->PlaySampleByCrc(zkStringCRC(radio), 1.0f);
    }
  }
}

int32_t PlayerEntity::TakeDamage(float amount, int32_t damageKind, GameEntity* source) {
  // Neither hero takes damage while the invincibility switch is on.
  if (heroesInvincible) return 0;
  NoteHitForFlinch(source);
  return CharacterEntity::TakeDamage(amount, damageKind, source);
}

void PlayerEntity::NoteHitForFlinch(GameEntity* source) {
  // Only a shot that landed on one of his body parts tells the control step
  // which way to flinch; blasts and scripted damage carry no such hit.
  const WorldHit* hit = CurrentEntityShot.hit;
  if (source == nullptr || source == this || hit == nullptr || hit->volume == nullptr ||
      hit->volume->shapeKind != CVS_HITVOLUMES)
    return;
  hitZone = hit->contact.triangleB;
  hitSource = source;
}

void PlayerEntity::SetRayCollidable(bool on) {
  if (on)
    collisionFlags |= CF_RAYTEST;
  else
    collisionFlags &= ~uint32_t(CF_RAYTEST);
}

// The AI states the partner is sent to after a fight.
constexpr int32_t kAIStateFollowPath = 2, kAIStateRelativeFollowPath = 13;

void PlayerEntity::StopCombat() {
  // Only the partner has an AI to send back to following, and only while he lives.
  if (!aiDriven || ai == nullptr || IsDead() || destroyed) return;
  CharacterBrain* brain = ai.view();
  WorldSectorBaseBase* area = nullptr;
  const bool group = theHeroActionMode != nullptr && theHeroActionMode->LeaderPathGroup(&area);
  CTWorldNode* path = group ? FindNearestLeaderPath(area) : nullptr;
  if (path == nullptr) {
    // Without a path to lead him on he keeps to the hero's side.
    brain->SendToState(kAIStateRelativeFollowPath);
    return;
  }
  // A walk already under way picks up its path anew before the new one is set.
  if (brain->CurrentState() == kAIStateFollowPath && request != nullptr) request.view()->RestartLastRequest();
  SetFollowPath(path);
  brain->SendToState(kAIStateFollowPath);
}

CTWorldNode* PlayerEntity::FindNearestLeaderPath(WorldSectorBaseBase* area) const {
  if (area == nullptr) return nullptr;
  CTWorldNode* best = nullptr;
  float bestDistance = 0.0f;
  const ZVector& me = transform.position;
  for (GameEntity* e : area->splines) {
    auto* path = e != nullptr ? dynamic_cast<SplineEntity*>(e->Node()) : nullptr;
    if (path == nullptr || path->pathKind != PATH_EXITACTIONMODE || path->m_pointCount <= 0) continue;
    ZVector first;
    path->GetControlPoint(0, &first);
    const float dx = first.x - me.x, dy = first.y - me.y, dz = first.z - me.z;
    const float d = dx * dx + dy * dy + dz * dz;
    // On equal distances the later path wins.
    if (best == nullptr || d <= bestDistance) {
      best = path;
      bestDistance = d;
    }
  }
  return best;
}

int32_t PlayerEntity::Reload() {
  if (!aiDriven) {
    StartReload();
    return 1;
  }
  // The partner reloads through his request object, which plays the reload
  // for his weapon, posture and cover (or owes it while he moves in cover).
  if (request == nullptr) return CharacterEntity::Reload();
  return request.view()->ReloadNow();
}

void PlayerEntity::OnAnimEvent(ResourceActor* actor, ZNodeInstance* node, int32_t eventKind, char* text) {
  CharacterEntity::OnAnimEvent(actor, node, eventKind, text);
  if (text != nullptr && std::strcmp(text, "endofroll") == 0) rolling = 0;
}

// --- The level world's entry points ---------------------------------------------

namespace {

// In sniper mode the view is far from the hero; sounds are then heard from
// where he stands.
bool controlledListeningPosition(ZVector* out) {
  const PlayerEntity* h = ControlledHero();
  if (h == nullptr || !h->InSniperMode()) return false;
  *out = h->transform.position;
  return true;
}

// The controlled hero as the sounds' listener.
class ControlledHeroListener final : public HeroListener {
 public:
  bool Exists() override { return ControlledHero() != nullptr; }
  bool Position(ZVector* out) override { return controlledListeningPosition(out); }
};
ControlledHeroListener controlledHeroListener;

// The follow camera's hero (LinkHeroCamera).
class ControlledHeroCamera final : public FollowCameraHero {
 public:
  void Link(FollowCamera* camera) override { LinkHeroCamera(camera); }
};
ControlledHeroCamera controlledHeroCamera;

// The point the hero keeps for his animation events' sounds and the AIs'
// speech while he looks through the scope: his eye, where the view is.
bool controlledScopeEar(ZVector* out) {
  const PlayerEntity* h = ControlledHero();
  if (h == nullptr || !h->InSniperMode()) return false;
  *out = h->eyePoint;
  return true;
}

ResourceActor* controlledModel() {
  PlayerEntity* h = ControlledHero();
  return h != nullptr ? h->model : nullptr;
}
void endRoll() {
  if (PlayerEntity* h = ControlledHero()) h->rolling = 0;
}

// The controlled hero as his models' animation events see him.
class ControlledHeroEvents final : public AnimEventHero {
 public:
  ResourceActor* Model() override { return controlledModel(); }
  void EndRoll() override { endRoll(); }
  bool ListeningPoint(ZVector* point) override { return controlledScopeEar(point); }
};
ControlledHeroEvents controlledHeroEvents;
}  // namespace

float HeroWeaponDepthBias(CharacterEntity* c, const CWeapon* weapon) {
  auto* h = dynamic_cast<PlayerEntity*>(c);
  if (h == nullptr) return 0.0f;
  // Out of cover the weapons go with the body's action-mode bias; a
  // holstered one on the explorer's back sits a little nearer still.
  if (h->controlMode == HCM_ACTION)
    return h->PoppedOutOfCover() ? PlayerEntity::kActionModeDepthBias : h->depthBias;
  if (weapon != nullptr && weapon->holstered) return h->depthBias - 0.1f;
  return h->depthBias;
}

void LinkHeroes() {
  SetAnimEventHero(&controlledHeroEvents);
  SetHeroListener(&controlledHeroListener);
  SetFollowCameraHero(&controlledHeroCamera);
}

float* HeroWhizCooldown(CharacterEntity* hero) {
  auto* h = dynamic_cast<PlayerEntity*>(hero);
  return h != nullptr ? &h->whizCooldown : nullptr;
}

int32_t* HeroFireVoice() {
  static int32_t voice = -1;
  return &voice;
}

bool BeginHeroScopeShot() {
  ZVector eye, target;
  if (!ControlledHeroScopeView(&eye, &target)) return false;
  zdSetCameraLookAt(&eye, &target, 0.0f);
  zdApplyCamera();
  return true;
}

void EndHeroScopeShot() {
  const GameCamera* camera = TheCameraManager != nullptr ? TheCameraManager->current : nullptr;
  if (camera == nullptr) return;
  zdSetCameraLookAt(&camera->position, &camera->target, 0.0f);
  zdApplyCamera();
}

void AddHeroPain(CharacterEntity* hero, float damage) {
  if (auto* h = dynamic_cast<PlayerEntity*>(hero)) h->painDamage += damage;
}

bool ControlledHeroHoldsLockOn() {
  PlayerEntity* h = ControlledHero();
  return h != nullptr && h->lockOnHeld != 0;
}

bool ControlledHeroScopeView(ZVector* eye, ZVector* target) {
  const PlayerEntity* h = ControlledHero();
  const GameCamera* camera = TheCameraManager != nullptr ? TheCameraManager->current : nullptr;
  if (h == nullptr || !h->InSniperMode() || camera == nullptr) return false;
  const ZVector& at = h->eyePoint;
  *target = ZVector{camera->target.x - camera->position.x + at.x, camera->target.y - camera->position.y + at.y,
                    camera->target.z - camera->position.z + at.z, 1.0f};
  *eye = at;
  return true;
}

void UpdateHeroCrosshair() {
  PlayerEntity* h = ControlledHero();
  if (h == nullptr || h->InSniperMode()) return;
  const int32_t kind = theHeroActionMode != nullptr ? theHeroActionMode->Kind() : 0;
  if (kind == 2 || kind == 3)
    h->UpdateCrosshair(h->crosshairScreen[0], h->crosshairScreen[1], 1.0f);
  else
    h->UpdateScreenOverlays(1.0f);
}

void DrawHeroCrosshair() {
  if (PlayerEntity* h = ControlledHero()) h->DrawCrosshair();
}

void LinkHeroCamera(FollowCamera* camera) {
  PlayerEntity* h = ControlledHero();
  if (camera == nullptr || h == nullptr) return;
  // The camera takes the controlled hero only while it follows nobody: once
  // the level has chosen whom it follows (SetPlayerToFollow, a character
  // switch that keeps the camera), that choice stands.
  if (camera->followed == nullptr) camera->SetFollowedCharacter(h);
  // The camera looks along its hero's aim; the controlled hero aims from the
  // camera.
  const auto* followed = dynamic_cast<const PlayerEntity*>(camera->followed);
  const PlayerEntity* aim = followed != nullptr ? followed : h;
  camera->heroPitch = aim->aimAngles[0];
  camera->heroYaw = aim->aimAngles[1];
  h->cameraLookPoint = camera->target;
  h->cameraEyePoint = camera->position;
}

// PlayerEntity: the two playable heroes. Both are always in the world; the
// player steers one through the current controller, the other (the partner)
// runs on its AI like any character. The hero adds to the character the
// control state read each step: the sticks and buttons, the locomotion choice
// and smoothed velocity, aiming and lock-on, weapon handling and the
// crosshair.
//
// Files: player.cpp (construction, loading, the heroes table, the per-frame
// order, drawing, death, the level world's entry points), playercontrol.cpp
// (the control step and movement), playeraiming.cpp (look rates, aiming,
// lock-on, the fire ray), playerweapons.cpp (trigger, reload, swap, pickups,
// grenades), playercrosshair.cpp (the crosshair and target markers). The
// rules they apply are in playermove.h, playeraim_rules.h,
// playerweapon_rules.h and crosshair.h.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/kernel/zmaths.h"
#include "game/characters/characterentity.h"
#include "game/characters/crosshair.h"
#include "game/characters/playeraim_rules.h"
#include "game/characters/playermove.h"

class Controller;
class CAnimSet;
class CWeapon;
class FollowCamera;
class COverlayManager;
class texp_PlayerEntity;
struct ZActor;

// Control modes of a hero.
enum HeroControlMode : int32_t { HCM_EXPLORE = 0, HCM_ACTION = 1, HCM_ORDER = 2 };

// Bits of modeFlags.
enum : uint32_t {
  HMF_SNIPER = 0x1,
  HMF_GAS_STOPPED = 0x2,
  HMF_GAS_RUNNING = 0x4,
  HMF_WEAPON_TAKEN = 0x10,
  HMF_ZOOM_BOUNCE = 0x20,
  HMF_SNIPER_BLOCKED = 0x40,
};

// The game's channel numbers of the hero's buttons (SetControllerLayout sets them).
struct HeroChannels {
  int32_t action = 8;  // crouch, roll, kick and context actions
  int32_t use = 9;
  int32_t reload = 10;
  int32_t fire = 15;
  int32_t actionMode = 11;
  int32_t lockOn = 13;
  int32_t spare[3] = {9, 8, 10};
  int32_t grenade = 12;  // fixed
  int32_t sniper = 11;   // fixed
};
extern HeroChannels TheHeroChannels;
void SetControllerLayout(int32_t layout);

// What the action-point mode (the AI's floor) offers the hero. The stage hands
// it over at start-up (SetHeroActionMode); without one (the default) no mode
// runs: the hero is not out of cover, his pop state is resting (5), a cover
// counts as standing, the action button starts nothing and no leader path
// group is named.
class HeroActionMode {
 public:
  // Whether it is active, its kind, the hero out of cover, its pop state and
  // a standing cover.
  virtual bool Active() = 0;
  virtual int32_t Kind() = 0;
  virtual bool HeroPoppedOut() = 0;
  virtual int32_t PopState() = 0;
  virtual bool StandingCover() = 0;
  virtual void Activate(int32_t kind) = 0;
  // The hero at his cover, each frame in control mode 1.
  virtual void HeroUpdate(class PlayerEntity* hero) = 0;
  // Whether the mode's area names a leader path group for the partner, and
  // the sector of that area (its exit paths form the group).
  virtual bool LeaderPathGroup(WorldSectorBaseBase** areaSector) = 0;

 protected:
  ~HeroActionMode() = default;
};
void SetHeroActionMode(HeroActionMode* mode);
HeroActionMode* TheHeroActionMode();

// What the HUD and the cameras (the stage) offer the hero. The stage hands it
// over at start-up (SetHeroDisplay); without one (the default) nothing is
// shown, the weapon display counts as up, a weapon in reach is taken at once
// and only a running cut-scene holds the hero's reloads, swaps and throws.
class HeroDisplay {
 public:
  // The HUD's per-frame elements of the controlled hero, and whether its
  // weapon display is up (swaps outside action mode need it).
  virtual void UpdateHud(class PlayerEntity* hero) = 0;
  virtual bool WeaponDisplayUp() = 0;
  // Whether the prompt to take the weapon lying in reach has slid fully in
  // (a use press takes the weapon only then).
  virtual bool SwapPromptShown() = 0;
  virtual void RefreshWeapon() = 0;
  // The weapon display's slide of a swap (the draw event), and its take of a
  // new weapon (after EquipWeapon).
  virtual void AnimateWeaponIcons() = 0;
  virtual void UpdateWeaponDisplay() = 0;
  // Whether the view is a cut-scene's or the world's free camera (a boss
  // showing itself): no reload, swap or throw starts then.
  virtual bool CameraHeld() = 0;
  // The partner's health bar (he was hit).
  virtual void ShowBuddyHealth() = 0;
  // The sniper scope's overlay (0 gone .. 1 shown) and the gas mask's
  // goggle view (0 or 1).
  virtual void SetScopeAlpha(float alpha) = 0;
  virtual void SetGoggleAlpha(float alpha) = 0;
  // The action arrows of a boss-section hop (0 left, 1 right), and their end.
  virtual void ShowActionArrow(int32_t side) = 0;
  virtual void HideActionArrows() = 0;

 protected:
  ~HeroDisplay() = default;
};
void SetHeroDisplay(HeroDisplay* display);
HeroDisplay* TheHeroDisplay();

class PlayerEntity : public CharacterEntity {
 public:
  PlayerEntity(const char* name, int32_t kind);
  ~PlayerEntity() override;

  // --- The entity interface -------------------------------------------------
  void OnLoad(CTWorld* world, int pass) override;
  void UpdateWeaponModelAnim();
  void Update() override;
  // Control passes from this hero, the controlled one, to the other (his
  // switchRequest, on his update).
  void HandControlOver();
  void Render() override;
  void RenderPass3() override;
  void OnModelInstanceBound(GameResource* instance) override;
  void OnModelInstanceReleased(GameResource* instance) override;
  ResourceActor* CreateModelInstanceByFlags() override;
  void Destroy() override;
  int32_t TakeDamage(float amount, int32_t damageKind, GameEntity* source) override;
  // A shot on one of his body parts: the zone and the shooter, which the
  // control step's flinch reads (nothing for a hit without a body part).
  void NoteHitForFlinch(GameEntity* source);
  void CreateAnimSet() override;
  WorldRay* ComputeFireRay(WorldRay* ray) override;
  void Shoot(int32_t value) override;
  void StopCombat() override;
  int32_t Reload() override;
  void OnAnimEvent(ResourceActor* actor, ZNodeInstance* node, int32_t kind, char* text) override;

  // --- This class -----------------------------------------------------------
  float GetSpeed() const;
  float GetExposedShare() const;
  // The exit path of the action area whose first control point lies nearest
  // to this hero (the later of equally near ones), or null.
  CTWorldNode* FindNearestLeaderPath(WorldSectorBaseBase* area) const;
  void SetControlMode(int32_t mode);
  void UpdatePainSound();
  void UpdateTeleport();
  void ApplyControlTuning();
  texp_PlayerEntity* PlayerProperties() const;
  // Whether rays (shots, the AI's sight) hit the hero.
  void SetRayCollidable(bool on);
  // The armour model of this hero's kind, when he has armour and it exists.
  ZActor* ArmourOverlay() const;
  // The body drawn once more with the armour model in place of its own.
  void DrawArmour();
  bool RayCollidable() const { return (collisionFlags & CF_RAYTEST) != 0; }
  bool Airborne() const { return (groundFlags & GF_ONGROUND) == 0; }
  bool IsDead() const { return moveState == MOVE_DEATH; }
  bool InActionMode() const { return controlMode == HCM_ACTION; }
  // Whether the action-point mode has the hero out of cover.
  static bool PoppedOutOfCover() { return TheHeroActionMode() != nullptr && TheHeroActionMode()->HeroPoppedOut(); }
  // The depth bias of the heroes (and their weapons) out of cover in action mode.
  static constexpr float kActionModeDepthBias = -5.0f;
  bool InSniperMode() const { return (modeFlags & HMF_SNIPER) != 0; }
  // Whether a channel plays / the whole-body sequence is headed by one of
  // these hero animations.
  bool PlayingHeroAnim(int32_t channel, std::initializer_list<int32_t> ids) const;
  bool SequenceHeadIs(std::initializer_list<int32_t> ids) const;
  // The other hero, or null.
  PlayerEntity* Partner() const;
  // Health and armour of the property block (0 without one).
  int32_t Health() const;

  // --- Movement (playercontrol.cpp) -------------------------------------------
  void ControlStep(float dt60);
  void ReadSticks(float dt60);
  bool CanMove(float dt60);
  void ReadActionInput();
  void UpdateCrouchButton();
  void ChooseMoveState();
  void StartRoll();
  void UpdateFall(float dt60);
  bool IsMoving() const;
  void ComputeDesiredVelocity();
  void UpdateTurnOnSpot();
  void PlayIdleFidget();
  void UpdateUpperBodyLean();
  void UpdateEyePoint(float dt60);
  void UpdateHitFlinch(float dt60);
  void UpdateDoorKick();
  void PlayRollSound();

  // --- Aiming (playeraiming.cpp) -------------------------------------------------
  void UpdateLookRates();
  void UpdateAiming(float dt60);
  int32_t FindLockOnTarget(int32_t stopAtFirst);
  int32_t ScoreLockOnTarget(GameEntity* entity);
  // The test of the target range's targets: in the hero's front half, on the
  // last fire ray or near the crosshair at its origin or 120 or 240 below.
  int32_t ScoreLockOnTargetAlt(GameEntity* entity);
  // The range's targets while its lock-on is allowed: a standing one nearer
  // than best (negative: none yet), in reach and in the clear.
  int32_t FindRangeTarget(float best, int32_t stopAtFirst);
  // Whether the lock-on search may take this entity: a held lock with a
  // candidate, or any current target, admits only itself.
  bool LockOnConsistent(const GameEntity* e) const;
  void UpdateLockOnButton();
  // The point a lock aims at on an entity (a character's head lowered by 40).
  bool LockOnPoint(GameEntity* entity, float characterDrop, float otherDrop, ZVector* out) const;
  // The hero's head point (the eye point without a head bone).
  void HeadPoint(ZVector* out) const;

  // --- Weapons (playerweapons.cpp) --------------------------------------------------
  void UpdateFireButton(float dt60);
  void PlayFireAnimation(float dt60);
  void StartReload();
  void UpdateReload();
  int32_t SwapWeapon(int32_t force);
  // The second weapon leaves the hero for good (out of the weapons in play,
  // deleted) and the first is in his hand at once, drawn, with any swap
  // stopped: a swap left running would holster the first weapon at its
  // holster event with nothing left to draw.
  void DropSecondWeapon();
  void OnHolsterEvent();
  void OnDrawEvent();
  bool IsSwappingWeapon() const;
  void EquipWeapon(CWeapon* weapon);
  void UpdateGrenade();
  void UpdatePickups();
  void HandleUseButton();
  void StartRefireDelay();
  // Rounds in reserve of the weapon's class after adding (capped at 500).
  int32_t AddAmmo(int32_t ammoClass, int32_t rounds);

  // --- Sniper mode and the gas countdown (sniper.cpp) ------------------------------
  void SetSniperMode(int32_t on);
  void UpdateSniperZoom();
  void FinishSniperModeChange();
  // Leaves the scope at once, both halves of the change in one (control
  // handed to the other hero: the scope, the zoom and the hidden body are
  // the controlled hero's view, and this hero updates no more as one).
  void LeaveSniperModeAtOnce();
  void SetSniperBlocked(int32_t on);
  void StartGasCountdown(float seconds);
  void StopGasCountdown();
  void SetGasMaskViewVisible(int32_t on);
  // The countdown's step of the hero's update (while bit 2 of modeFlags is set).
  void UpdateGasCountdown();
  // The stunt-arm model replaces the body model while out of cover (herocover.cpp).
  void SetStuntArmModel(int32_t on);

  // --- Crosshair (playercrosshair.cpp) ---------------------------------------------
  void DrawCrosshair();
  void HideCrosshair(int32_t flag);
  void HideCrosshairForUpdate();
  void UpdateCrosshair(float x, float y, float scale);
  void UpdateScreenOverlays(float scale);
  void ResetTargetMarkers(int32_t shown);
  void DrawDebugPosition();

  // --- Process-wide state ------------------------------------------------------
  static PlayerEntity* heroes[2];
  static int32_t controlledHero;
  static int32_t heroesInvincible;
  static CAnimSet* heroAnimSet;
  static GameEntity* fireAxe;
  static int32_t altTuningSetting;
  static LookTuning lookTuning;
  static LookRateAxis lookAxisX, lookAxisY;
  static float lookSamples[2][3];
  static int32_t lookSampleIndex;
  static int32_t crouchOnRollEnd;
  // Developer switches (off in play): the crosshair sits on the aim point
  // always; the hero's position is written beside him.
  static int32_t lockAlways;
  static int32_t showHeroPosition;

  // --- Fields, in order ----------------------------------------------------------
  float moveStick[2] = {};
  float lookStick[2] = {};
  int32_t moveDir8 = kNoMoveDirection;
  int32_t moveDir4 = kNoMoveDirection;
  int32_t prevMoveDir4 = kNoMoveDirection;
  int32_t desiredMoveState = HMS_NONE;
  GameEntity* nearestPickup = nullptr;
  CWeapon* nearestDroppedWeapon = nullptr;
  float refireTimer = 0.0f;
  int32_t crosshairShown = 0;
  uint8_t swapping = 0;
  int32_t stickFull = 0, stickHalf = 0;
  int32_t rollRequested = 0;
  int32_t firedThisStep = 0;
  int32_t grenadeAnimPlaying = 0;
  int32_t grenadeRequested = 0;
  int32_t crouched = 0;
  int32_t lockOnHeld = 0;
  float lookRate[2] = {};
  int32_t lookSign[2] = {1, 1};
  ZVector cameraLookPoint{0, 0, 0, 1};
  ZVector aimTargetPoint{0, 0, 0, 1};
  ZVector cameraEyePoint{0, 0, 0, 1};
  float markerBlend = 1.0f;
  float markerPos[2] = {};
  GameEntity* lockOnTarget = nullptr;
  int32_t lockOnCandidate = 0;
  int32_t lockOnButtonState = 0;
  int32_t lockOnSettled = 0;
  float lockOnBlinkTimer = 0.0f;
  int32_t lookFineX = 1, lookFineY = 1;
  int32_t breatheAnim = 39;
  int32_t rolling = 0;
  int32_t flinchFrame = -1;
  const ZAnimSegment* flinchAnim = nullptr;
  int32_t flinchAnimId = -1;
  int32_t hitZone = -1;
  GameEntity* hitSource = nullptr;
  float gunRaisedTimer = 0.0f;
  int32_t refreshMoveState = 0;
  int32_t wasRunning = 0;
  uint8_t altTuning = 0;
  int32_t ammoReserve[4] = {};
  ZVector aimPoint{0, 0, 0, 1};
  ZVector aimSmoothPoint{0, 0, 0, 0};
  float aimAngles[4] = {1.0f, -1.0f, 0.0f, 1.0f};
  ZVector freeAimPoint{0, 0, 0, 1};
  float grenadeCharge = 0.0f;
  float markerPulse = 0.0f;
  float leanYaw = 0.0f;
  int32_t hitSelf = 0;
  float markerFade = 0.0f;
  float painDamage = 0.0f;
  // Seconds before another's shot passing him whizzes again (counted down by his update).
  float whizCooldown = 0.0f;
  float inputLockTimer = 0.0f;
  int32_t aimLocked = 0;
  int32_t cameraReframe = 0;
  int32_t fidgetCount = 0;
  float zoomBouncePhase = 0.0f;
  int32_t zoomVoice = -1;
  int32_t teleportState = 3;
  uint8_t teleportFade = 0;
  ZVector teleportPosition{0, 0, 0, 1};
  ZQuaternion teleportRotation{0, 0, 0, 1};
  int32_t targetLockSoundArmed = 1;
  float breatheRate = 1.0f;
  float depthBias = 0.0f;
  int32_t stuntArmShown = 0;
  int32_t sniperChangePending = 0;
  int32_t sniperChangeOn = 0;
  float leanPitch = 0.0f;
  float uziBurstTime = 0.0f;
  uint8_t reloadPending = 0;
  GameEntity* lastFireRayHit = nullptr;
  GameEntity* lastFireRayHitPrev = nullptr;
  CharacterEntity* lastCharacterHit = nullptr;
  uint32_t modeFlags = 0;
  int32_t controlMode = HCM_EXPLORE;
  int32_t switchRequest = 0;
  ZQuaternion aimRotation{0, 0, 0, 1};
  int32_t grenades = 0;
  float actionAimScale = 1.0f, actionAimScale2 = 1.0f;
  ZVector velocity{0, 0, 0, 1};
  ZVector desiredVelocity{0, 0, 0, 1};
  int32_t rootMotion = 0;
  float eyeHeight = kEyeHeightStanding, eyeHeightTarget = kEyeHeightStanding;
  float bodyAngles[5] = {};
  ZVector eyePoint{0, kEyeHeightStanding, 0, 1};
  ZVector aimDir{0, 0, -1, 0};
  WorldRay fireRay{{0, 0, 0, 1}, {0, 0, 0, 1}};
  ZNodeInstance* handNode = nullptr;
  ZVector throwDir{0, 0, 0, 1};
  float zoomRate = 0.0f, zoomInput = 0.0f;
  float idleTime = 0.0f, fidgetTime = 0.0f;
  float crouchCooldown = 0.0f;
  uint8_t rollEndsCrouch = 0;
  int32_t crouchLatched = 0;
  uint8_t crouchQueued = 0;
  uint8_t grenadeThrowing = 0;
  uint8_t fidgetPlayed = 0;
  HeroFallClock fall;  // fallTime, landTimer and falling
  float gasTimer = 0.0f;
  uint8_t shotgunReloading = 0;
  uint8_t noMove = 0;
  int32_t shellsToLoad = 0;
  const ZAnimSegment* reloadSegments[3] = {};
  CrosshairOverlays crosshair;  // crosshairTextures, crosshairSet, crosshairOverlays, root position and scale
  int32_t markersShown = 0;
  uint8_t crosshairEnabled = 1;
  int32_t markerState = 0;
  float crosshairScreen[2] = {};
  // The armour overlays of the hero's own package (drawn over the body while
  // he has armour); null where the package has none.
  ZActor* armourModelDresko = nullptr;
  ZActor* armourModelFenwald = nullptr;
  ResourceActor* bodyModel = nullptr;
  ResourceActor* stuntArmModel = nullptr;
  float coverTime[4] = {}, exposedTime[4] = {};
  int32_t coverCycle = 0;
  float moveLockTimer = 0.0f;
  // The point the uphill check compares the body's height with.
  float moveStartHeight = 0.0f;
  // The lock-on button's state machine (lockOnButtonState mirrors it).
  LockOnButton lockOnButton;
};

// The controlled hero, or null.
PlayerEntity* ControlledHero();
// The view through the controlled hero's scope: while he is in sniper mode and
// a camera is current, the eye is his eye point and the target keeps the
// camera's look direction from there. False (outputs untouched) otherwise.
bool ControlledHeroScopeView(ZVector* eye, ZVector* target);
// The depth bias a hero's weapon is drawn with (0 for anyone else): in action
// mode the body's own, or the action-mode bias while he looks out of cover;
// otherwise his own, a holstered weapon a little nearer.
float HeroWeaponDepthBias(CharacterEntity* c, const CWeapon* weapon);
// The screen fade of the main game state while it is the current state, or null.
class ScreenFade* HeroScreenFade();

// --- The level world's entry points -------------------------------------------------
// Links the heroes to what asks after them through tables of its own (the
// shell's actor events and listener, the follow camera). Call once at
// start-up.
void LinkHeroes();
// Another's shot at the controlled hero whizzes past him at most every two
// seconds: a hero's whiz cooldown (seconds, counted down by the hero), null
// for anyone else.
float* HeroWhizCooldown(CharacterEntity* hero);
// The hero class's one voice slot of the controlled hero's automatic fire
// (-1 none).
int32_t* HeroFireVoice();
// While the controlled hero looks through the scope, every shot tests its
// impacts from his eye, not from the camera behind him (begin: whether the
// view moved; false out of the scope or without a camera); the current
// camera's own view comes back after (end).
bool BeginHeroScopeShot();
void EndHeroScopeShot();
// A hit on a hero feeds his pain meter with the whole damage (he takes a
// quarter); others have none.
void AddHeroPain(CharacterEntity* hero, float damage);
// Whether the controlled hero holds lock-on (a weapon is shot out of an
// enemy's hand only without it); false without a controlled hero.
bool ControlledHeroHoldsLockOn();
// The world's update, after the weapon system: the controlled hero's crosshair upkeep.
void UpdateHeroCrosshair();
// The world's render, last: the controlled hero's crosshair.
void DrawHeroCrosshair();
// The follow camera's link to the controlled hero (handed to the camera
// as its FollowCameraHero): the camera follows the controlled hero, the hero's
// aim angles go into the camera and the camera's eye and look points into the
// hero.
void LinkHeroCamera(FollowCamera* camera);

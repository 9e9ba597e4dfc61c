// CharacterEntity: the common class of every person in a stage (heroes,
// enemies and bosses, bystanders and police, cut-scene actors and the
// animation vessels). It is a destructable entity with a model, and adds the
// kind of person, the animation machinery, the weapons, the head look and the
// places where the AI, the request objects, the face, the accessories and the
// shadow hang (each stays null until the system that makes it exists).
//
// The entity's own files: characterentity.cpp (construction, loading,
// binding, per-frame update, drawing), characteranim.cpp (animation
// requests), charactermotion.cpp (sight, facing, locomotion, head look),
// charactercollision.cpp (collision volumes and the characters' ray tests),
// charactercamera.cpp (the camera's focus on a dying hero),
// characterfactory.cpp (level classes and the process-wide state). Firing
// lives in the weapon files.
//
// What the stage calls: CreateCharacterNode from its node factory for the
// classes 39-67; InitCharacterWorld / ShutdownCharacterWorld with the level
// world; AdvanceCharacterPerceptionPhase once a playing frame;
// UpdateCameraFocus once a frame after the cameras' update, its death watcher
// hearing when the fade ends. The sectors' walks reach the
// rest through the entity interface.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/kernel/zmaths.h"
#include "game/characters/characterbrain.h"
#include "game/entities/props.h"
#include "game/fx/effecthandle.h"
#include "game/world/worldquery.h"

class CAnimController;
class CAnimSet;
class CAIBase;
class CCharacterRequest;
class CCharacterFace;
class CShadowCaster;
class CHeadLookController;
class CWeapon;
class CEffect;
class HitVolumeSet;
class ResourceActor;
class WorldSectorBaseBase;
struct ZNodeInstance;
struct ZAnimSegment;
struct ZActorInstance;
class CTWorldNode;
class texp_CharacterEntity;

// Who a character is; fixed at construction.
enum CharacterKind : int32_t {
  CK_POLICE = 0,
  CK_SWAT = 1,
  CK_FENWALD = 2,
  CK_DRESKO = 3,
  CK_DEMON_LIGHT = 4,
  CK_DEMON_MEDIUM = 5,
  CK_DEMON_HEAVY = 6,
  CK_RUSSIAN_LIGHT = 7,
  CK_RUSSIAN_MEDIUM = 8,
  CK_RUSSIAN_HEAVY = 9,
  CK_COLOMBIAN_LIGHT = 10,
  CK_COLOMBIAN_MEDIUM = 11,
  CK_COLOMBIAN_HEAVY = 12,
  CK_GRELL = 13,
  CK_SOLENKA = 14,
  CK_VADRIK = 15,
  CK_KASEMBO = 16,
  CK_RUVANO = 17,
  CK_MIRAVEL = 18,
  CK_ANIMVESSEL = 19,
  CK_CUTSCENE = 20,
};

// Role bits of the entity kind word beyond the shell's own.
enum : uint32_t {
  EKF_NOAI = 0x8000,
  EKF_SETPIECEVESSEL = 0x800000,
  EKF_DOOR = 0x20000000,
};

// Weight class of a kind: 1 medium (5, 8, 11), 2 heavy (6, 9, 12), else 0 light.
int32_t CharacterWeightClass(int32_t kind);
// Grip class of the weapon in hand (-1: none): 1 for kinds 5, 6, 20, 21; 3 for
// 7, 8; 2 for 10-12; 4 for 13; 5 for 16 and for two weapons; else 0.
int32_t WeaponGripClassOf(int32_t weaponKind, bool dualWeapons);
// 2 for weapon kinds 5-7 and 10-13, else 1 (also for no weapon).
int32_t WeaponHandsOf(int32_t weaponKind);
// Bit 0 of cheat word n: the cheat is switched on.
bool CharacterCheatOn(int32_t n);
// The shared generator as a unit draw in [0, 1].
float CharacterUnitRandom();

// Locomotion states of moveState.
enum : int32_t {
  MOVE_STAND = 0,
  MOVE_CROUCH = 17,
  MOVE_DEATH = 26,
  MOVE_RUN = 27,
  MOVE_ROLL_WEST = 28,
  MOVE_ROLL_EAST = 29,
  MOVE_ROLL_NORTH = 30,
  MOVE_STAND_ALT = 31,
  MOVE_NOT_STARTED = 32,
};

// Animation channels of the controller.
enum : int32_t { ANIM_UPPER = 0, ANIM_LEGS = 1, ANIM_BODY = 2, ANIM_BODY_CALLBACK = 3 };
constexpr float kDefaultAnimBlend = 0.08f;

// The 13 bones a character finds at bind, in this order.
enum CharacterBone : int32_t {
  BONE_PELVIS = 0,
  BONE_SPINE = 1,
  BONE_SPINE1 = 2,
  BONE_SPINE2 = 3,
  BONE_NECK = 4,
  BONE_L_CLAVICLE = 5,
  BONE_R_CLAVICLE = 6,
  BONE_RWEAPON = 7,
  BONE_HEAD = 8,
  BONE_L_HAND = 9,
  BONE_R_HAND = 10,
  BONE_L_FOOT = 11,
  BONE_R_FOOT = 12,
  BONE_COUNT = 13,
};
extern const char* const CharacterBoneNames[BONE_COUNT];

class CharacterEntity : public DestructableEntity {
 public:
  CharacterEntity(const char* name, int32_t kind);
  ~CharacterEntity() override;

  // --- The entity interface -------------------------------------------------
  void OnLoad(CTWorld* world, int pass) override;
  void Update() override;
  void Render() override;
  // The model's second pass (the destructable's would draw the node's instance).
  void RenderPass2() override;
  void RenderPass3() override;
  // The sector's package has arrived / is about to leave: the model is made
  // or loaded and bound / released.
  void OnSectorActivated() override;
  void OnSectorDeactivated() override;
  // The character draws from its own model, never from the node's instance.
  void LoadResources(ZPackage* package) override;
  // The model (a ResourceActor) bound / about to be released.
  void OnModelInstanceBound(GameResource* instance) override;
  void OnModelInstanceReleased(GameResource* instance) override;
  float DebugText(float top, float fade, float fadeScale) override;
  // Characters build no volumes from the level's collision meshes.
  virtual void AddCollisionFromMesh() {}
  void OnAnimEvent(ResourceActor* actor, ZNodeInstance* node, int32_t kind, char* text) override;
  // Makes the model resource (not yet loaded) with the character flags.
  virtual ResourceActor* CreateModelInstanceByFlags();
  // A door decides with this character as the other party; else "collide".
  bool CollisionFilter(CollisionEntity* other, const ZContact& contact, CollisionVolume* own,
                       CollisionVolume* theirs) override;
  // The damage rule with the hit kept for OnDamaged and Destroy (characterdamage.cpp).
  int32_t TakeDamage(float amount, int32_t damageKind, GameEntity* source) override;
  void Destroy() override;
  void RemoveFromWorld() override;
  void OnDamaged(float amount) override;
  // Binds the shared non-hero animation set; the hero class binds the hero set.
  virtual void CreateAnimSet();
  // Firing (the weapon files): the current weapon, the fire ray, one shot.
  virtual void SetCurrentWeapon(CWeapon* weapon, int32_t aimPose, int32_t releaseSecond);
  virtual int32_t ReservedQuery() { return 0; }
  virtual int32_t ReservedQuery2(int32_t /*a*/, int32_t /*b*/) { return 0; }
  virtual WorldRay* ComputeFireRay(WorldRay* ray);
  virtual void Shoot(int32_t value);
  virtual void FireWeapon(WorldRay* ray, int32_t value);
  virtual void StartCombat();
  virtual void StopCombat();
  virtual void SetTargetFacing();
  virtual void UpdateTurning();
  // The hero and enemy classes issue the request object's reload.
  virtual int32_t Reload() { return 1; }

  // --- This class -------------------------------------------------------------
  // The controller, made by the controllers' maker for a character of a known
  // role when it has none yet (null without a maker).
  CAIBase* CreateAI();
  void MarkDead();
  void RetireIfDown();
  void RetireFromActionWave();
  int32_t GetMoveState() const { return moveState; }
  void SetMoveStateValue(int32_t state) { moveState = state; }
  void StoreHomeTransform();
  // Kinds 14, 15, 16 and 18 carry their own animations.
  bool HasOwnAnimSet() const;
  int32_t GetWeaponHands() const;
  void StartBreath();
  void StopBreath();
  void PlayFootstep();
  // The generic footstep sound of a surface (an unknown one is logged and gets 10).
  static int32_t FootstepSound(int32_t surface);
  // Footsteps carry as far as the fire sounds of characters other than the
  // heroes: 100 times the world's weapon-sound scale, which some stages lower.
  static float FootstepRange();
  // The surface of the collision mesh under the feet; 0 for anything else or nothing.
  int32_t SurfaceUnderfoot();
  int32_t groundSurface = 0;
  bool IsControlledHero() const;
  // Whether this character is one of the two heroes (flag 0x80).
  bool IsHero() const { return (kindFlags & EKF_PLAYER) != 0; }
  // The model's node of a name (null without a loaded model).
  ZNodeInstance* FindBone(const char* name) const;
  // The 13 bones, the head node and the controller's owner from the model.
  void ResolveBones();
  // The fixed volumes of a character: its collision sphere and its
  // ray-test volume, and the sector's collidable list.
  void CreateCollisionVolumes();
  // The kind-9 volume that carries the hit volumes, placed and entered in the sector's character list.
  void AttachHitVolumes();
  // The first update after a bind: the body's first locomotion state and animation.
  void StartBody();
  // The first (late: the third) model pass with the character's light.
  void DrawCharacter(bool late);
  // The level's character properties (null for a node without its class).
  texp_CharacterEntity* Properties() const;
  // The weapon kind in hand (-1: none).
  int32_t CurrentWeaponKind() const;
  // The weapons in hand go back to the model's weapon nodes after a bind.
  void AttachWeapons();

  // --- Animation requests ---------------------------------------------------
  void StopAnimChannel(int32_t channel);
  int32_t QueueEnemyAnim(int32_t channel, int32_t id, int32_t loop, int32_t fadeIn, float speed, float blend);
  int32_t QueuePlayerAnim(int32_t channel, int32_t id, int32_t loop, int32_t fadeIn, float speed, float blend,
                          int32_t installCallback);
  int32_t QueueAnimByHash(int32_t channel, uint32_t crc, int32_t loop, int32_t fadeIn, float speed, float blend);
  int32_t QueueAnimByName(int32_t channel, const char* name, int32_t loop, int32_t fadeIn, float speed, float blend);
  int32_t QueueAnim(int32_t channel, const ZAnimSegment* segment, int32_t loop, int32_t fadeIn, float speed,
                    float blend, int32_t installCallback);
  int32_t PlayEnemyAnim(int32_t channel, int32_t id, int32_t loop, int32_t fadeIn, float speed, float blend);
  int32_t PlayPlayerAnim(int32_t channel, int32_t id, int32_t loop, int32_t fadeIn, float speed, float blend,
                         int32_t installCallback);
  int32_t PlayAnimByHash(int32_t channel, uint32_t crc, int32_t loop, int32_t fadeIn, float speed, float blend);
  int32_t PlayAnimByName(int32_t channel, const char* name, int32_t loop, int32_t fadeIn, float speed, float blend);
  int32_t PlayAnim(int32_t channel, const ZAnimSegment* segment, int32_t loop, int32_t fadeIn, float speed,
                   float blend, int32_t installCallback);
  const ZAnimSegment* GetEnemyAnim(int32_t id);
  const ZAnimSegment* GetPlayerAnim(int32_t id);
  void SetEnemyIdleAnim(int32_t channel, int32_t id, int32_t loop);
  void SetIdleAnimByHash(int32_t channel, uint32_t crc, int32_t loop);
  void SetIdleAnimByName(int32_t channel, const char* name, int32_t loop);
  void SetIdleAnim(int32_t channel, const ZAnimSegment* segment, int32_t loop);
  void SetHeroIdleAnim(int32_t id);
  uint32_t GetPlayingAnim(int32_t channel) const;
  uint32_t GetEnemyAnimHash(int32_t id) const;
  uint32_t GetPlayerAnimHash(int32_t id) const;
  void RebindAnimSource();
  void SetUpperBodyLoop(int32_t flag);
  void SetChannelLoop(int32_t channel, int32_t flag);
  void ClearAnimSequence();
  int32_t GetSequenceHead() const { return animSequence[0]; }
  int32_t AddToAnimSequence(int32_t id);
  void PlaySequenceAnim(int32_t id, ZNodeInstance* node, int32_t keepSequence, float blend);
  static int OnSequenceAnimEnd(int reason, ZActorInstance* instance, ZNodeInstance* node,
                               const ZAnimSegment* segment, void* user);
  // The enemy id after the weight, walk and walk-cheat variants.
  int32_t EnemyIdVariant(int32_t id) const;
  // The hero id after the two-handed remap (ids below 113, weapon drawn and two-handed).
  int32_t RemapTwoHanded(int32_t id) const;

  // --- Sight, facing, locomotion ---------------------------------------------
  bool CanSeeCharacter(CharacterEntity* other);
  bool CanSeePoint(const ZVector& point);
  bool IsWalkLineClear(const ZVector& point);
  void GetHeadForward(ZVector* out);
  void GetForward(ZVector* out) const;
  void SetFollowPath(CTWorldNode* path);
  void SetMoveState(int32_t state, int32_t fadeIn, int32_t play);
  void SetCrouched(int32_t value);
  bool IsCrouched() const { return (miscFlags & 1) != 0; }
  void AimUpperBody(float pitch, float yaw, float spineShare);
  void PitchNeck(float angle);
  void ResetAimOverrides();
  void FlagActionModeStart();
  // The hero-set animation a locomotion state plays (gun raised or not); -1 for the special states.
  static int32_t MoveStateAnim(int32_t state, bool gunRaised);

  // --- Firing (the weapon files) ---------------------------------------------
  void CreateWeapons();
  // The weapon volume takes the weapon in hand's place (the world matrix of
  // its bone); it keeps its offset from the character when the character's
  // volumes are placed after a move, and the character's box takes it in.
  void PlaceWeaponVolume(const ZMatrix& world);
  // The weapon in hand is gone (dropped, or no collision model): its volume
  // leaves the character's lists and is freed.
  void ReleaseWeaponVolume();
  // A weapon this character dropped is no longer his: neither in hand nor
  // among his two (a later bind arms him no more).
  void LetGoOfWeapon(CWeapon* weapon);
  void NotifyShotPassing(const WorldRay& ray);
  static bool IntersectSegmentBox(const ZVector& start, const ZVector& end, const float minimum[3],
                                  const float maximum[3], ZVector* entry);
  void PlayFireSound(int32_t weaponKind);
  // One pellet of the burst (once a frame while scriptedShotsLeft is above 0).
  void FireScriptedPellet();
  // The hits of one shot (the impact rules).
  void ProcessShotHits(WorldHit* hits, int32_t count, WorldRay* ray, int32_t impactSounds);

  // --- Fields, in order ------------------------------------------------------
  uint8_t aiDriven = 0;
  uint8_t textureVariantPending = 0;
  uint8_t weaponGripClass = 0;
  uint8_t miscFlags = 0;
  uint8_t startSniping = 0;
  uint8_t weightClass = 0;
  uint8_t preciseScriptedFire = 0;
  uint8_t holstered = 0;
  uint8_t allowWalkCheat = 1;
  CTWorldNode* assignedPath = nullptr;
  int32_t moveState = MOVE_NOT_STARTED;
  ZVector lookAtPoint{0, 0, 0, 1};
  ZQuaternion targetRotation{0, 0, 0, 1};
  float turnRate = 0.0f;
  ZNodeInstance* headNode = nullptr;
  void* textureVariant = nullptr;
  void* textureVariantCallback = nullptr;
  void* accessories = nullptr;
  CWeapon* weaponA = nullptr;
  CWeapon* weaponB = nullptr;
  CWeapon* currentWeapon = nullptr;
  int32_t kind = CK_POLICE;
  int32_t startHealth = 0;
  uint8_t headLost = 0;
  int32_t fireVoice = -1;
  int32_t animSequence[8] = {};
  CAnimController* animController = nullptr;
  uint8_t renderFlags = 0;  // bit 0: model not drawn; bit 1: animation not advanced
  uint8_t scriptedShotsLeft = 0;
  uint8_t speaking = 0;
  uint8_t sequenceActive = 0;
  CAnimSet* animSet = nullptr;
  FloorLink<CAIBase, CharacterBrain> ai;
  FloorLink<CCharacterRequest, CharacterRequestHandler> request;
  CHeadLookController* headLook = nullptr;
  HitVolumeSet* hitVolumes = nullptr;
  CShadowCaster* shadow = nullptr;
  CollisionVolume* weaponVolume = nullptr;
  // A weapon volume let go of this frame, deleted at the next update.
  CollisionVolume* retiredWeaponVolume = nullptr;
  int32_t heroHits = 0;
  CCharacterFace* face = nullptr;
  WorldRay scriptedRay{{0, 0, 0, 1}, {0, 0, 0, 1}};
  ZNodeInstance* bones[BONE_COUNT] = {};
  int32_t glintMade = 0;
  EffectHandle glintEffect;
  EffectHandle breathEffect;

  // The model (owned): made at load, loaded while the sector's package is in.
  ResourceActor* model = nullptr;
  // Whether the model was bound before (the AI is then only reset).
  uint8_t boundBefore = 0;
  // Set once the character let go of a weapon it dropped (LetGoOfWeapon).
  uint8_t droppedWeapon = 0;
  // The standing cylinder the AI's ray tests use: base at the feet.
  float standingRadius = 40.0f, standingHeight = 180.0f;
};

// The head-look controller: turns the head towards a target within 40 degrees.
class CHeadLookController {
 public:
  explicit CHeadLookController(CharacterEntity* owner);
  virtual ~CHeadLookController() = default;
  void Update();
  // The rotation the head wants this frame (identity without a target).
  void WantedRotation(ZQuaternion* out) const;

  GameEntity* target = nullptr;
  CharacterEntity* owner;
  ZQuaternion current{0, 0, 0, 1};
  ZNodeInstance* head = nullptr;
};

// --- Process-wide state --------------------------------------------------------
class EnemyAnimVessel;
// The world's one enemy animation vessel (the last made from class 64), or null.
extern EnemyAnimVessel* TheEnemyAnimVessel;
// Models of characters bound now.
extern int32_t BoundCharacterModels;
// 0-14, advanced once a frame; a character perceives when its id modulo 15 matches.
extern int32_t CharacterPerceptionPhase;
void AdvanceCharacterPerceptionPhase();
// Before a model's data goes: a shared set that holds segments of it forgets
// every segment (they are looked up again from what is loaded).
void ForgetSharedSegmentsOf(const ResourceActor* actor);
// The current camera turns to follow a character's root node while the
// screen fades to black (a hero's death); UpdateCameraFocus runs once a frame
// after the cameras' update, and tells the hero death watcher once the fade
// ends.
void StartCameraFocusOnCharacter(CharacterEntity* character);
void UpdateCameraFocus();
void StopCameraFocus();
struct CameraFocusState {
  CharacterEntity* character = nullptr;
  ZVector position{0, 0, 0, 1};
  ZVector target{0, 0, 0, 1};
  int32_t active = 0;
  int32_t faded = 0;
};
extern CameraFocusState TheCameraFocus;

// The characters of a sector, and its non-playable ones (kept here, not in
// the sector record).
std::vector<CharacterEntity*>& SectorCharacters(WorldSectorBaseBase* sector);
std::vector<CharacterEntity*>& SectorNonPlayables(WorldSectorBaseBase* sector);
// Forgets every sector's lists (the world's end).
void ClearSectorCharacterLists();
// Takes a character out of a sector's lists (a sector without lists keeps none).
void ForgetSectorCharacter(WorldSectorBaseBase* sector, CharacterEntity* character);

// --- The level world's entry points -----------------------------------------------
// The object of an exported level class 39-67 (null for 38, 42, 53, 60 and any
// other class). Heroes are PlayerEntity; bosses, enemies and NPCs are made by
// the controllers' maker when one was handed over (SetCharacterControllers),
// else as plain characters of their kind and role.
CTWorldNode* CreateCharacterNode(int32_t classId, const char* name);
// The kind and the role bits of an exported character class; false for a class that makes none.
bool CharacterClassBinding(int32_t classId, int32_t* kind, uint32_t* roleFlags);
// The world's start and end: the characters' shared state of one level.
void InitCharacterWorld();
void ShutdownCharacterWorld();

// The AI's ray tests against the characters' standing cylinders (the
// non-playable ones but `ignore` and `alsoIgnore`; one character).
bool RayHitsAnyCharacter(WorldRay* ray, CharacterEntity* ignore, CharacterEntity* alsoIgnore = nullptr);
bool RayHitsCharacter(WorldRay* ray, CharacterEntity* character);

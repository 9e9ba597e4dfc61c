// Actor and animation resources. ResourceActor is the game's handle on one
// model in the world: it owns an engine actor instance made from the model
// of its name, follows its owner's transform, draws itself in up to three
// passes with the level's lighting, a tint and an opacity, plays animation
// segments and turns the animation events the engine raises into flags and
// effects. ResourceAnim is a shared animation set: a model whose segments
// and key tracks the actors that use it borrow once both are loaded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/actor/zactor.h"
#include "game/shell/gameresource.h"

struct TransformState;
struct ZTexture;
class ResourceAnim;
class ResourceTexture;

// The flags word of an actor resource; the owner passes the first value.
enum ResourceActorFlags : uint32_t {
  RAF_ANIMATED = 0x1,            // created with animation channels; set by every play
  RAF_DRAWABLE = 0x2,            // the draw passes run only with this bit
  RAF_ROOTMOTION = 0x8,          // root motion from the animation goes into the transform
  RAF_LIT = 0x10,                // the draw passes set up the actor light and tint
  RAF_ENVMAP = 0x20,             // environment-map pass on render pass 1
  RAF_EVENTS = 0x100,            // takes animation events even when not drawable
  RAF_VALIDACTION = 0x200,       // "validaction" seen; cleared when an animation stops or ends
  RAF_HIDDEN_BY_EFFECTS = 0x400, // not drawn while an effect hides models
  RAF_FIRELOOP = 0x1000,
  RAF_FIXEDROOTMOTION = 0x4000,  // the fixed root motion goes into the transform
  RAF_DRAWWEAPON = 0x10000,      // "draw" (current player's model only)
  RAF_GRENADE = 0x20000,
  RAF_HOLSTER = 0x40000,         // "holster" (current player's model only)
  RAF_EJECT = 0x80000,
  RAF_KICK = 0x100000,
  RAF_BREAK = 0x200000,
  RAF_SWITCH = 0x400000,
  RAF_FOOTSTEP = 0x800000,
  RAF_LIGHTMATRIXTINT = 0x1000000,  // the first lit draw samples the level's light matrix
  RAF_MOLOTOV = 0x2000000,
  RAF_UPDATED = 0x8000000,       // updated since load
};

// State bits.
enum : uint8_t { RAS_PLAYING = 0x1, RAS_INVIEW = 0x2, RAS_POSECHANGED = 0x4, RAS_FIRSTUPDATE = 0x8 };
// Lighting bits.
enum : uint8_t { RAL_OVERRIDEPENDING = 0x1, RAL_TINTSAMPLED = 0x2 };

// The light an actor can be given for one draw pass: nine 32-bit words.
struct ActorLightParameters {
  int32_t directional;
  float position[4];  // or direction
  int32_t red, green, blue;
  float range;
};
static_assert(sizeof(ActorLightParameters) == 36);

// What the level's lighting offers the actors' draw passes: the light
// nodes' light matrices and the world's global light as an actor's own light.
// The level's light nodes hand theirs over while they exist; without one (no
// level, unit tests) an actor keeps its tint and no actor light is set.
class ActorLighting {
 public:
  // Red, green and blue (128 = full) of the level's light matrices at a point; false when none covers it.
  virtual bool SampleLightMatrices(const ZVector& point, int32_t* red, int32_t* green, int32_t* blue) = 0;
  virtual void SetActorLight(const ActorLightParameters& parameters) = 0;
  virtual void DisableActorLight() = 0;

 protected:
  ~ActorLighting() = default;
};
void SetActorLighting(ActorLighting* lighting);
ActorLighting* TheActorLighting();

// What the heroes, explosions and cut-scenes offer animation events, one
// interface each. Their subsystems hand theirs over when they start; an event
// that needs a missing one is logged once and skipped.
class AnimEventHero {
 public:
  // The controlled hero's model, or null.
  virtual class ResourceActor* Model() = 0;
  // Ends the controlled hero's roll.
  virtual void EndRoll() = 0;
  // The controlled hero's listening point while bit 0 of its mode flags is set; false otherwise.
  virtual bool ListeningPoint(ZVector* point) = 0;

 protected:
  ~AnimEventHero() = default;
};
void SetAnimEventHero(AnimEventHero* hero);
AnimEventHero* TheAnimEventHero();

class AnimEventExplosions {
 public:
  // Starts an explosion: effect name CRC, position, range, damage, scale.
  virtual void Explode(uint32_t effect, const ZVector& position, float range, int32_t damage, float scale) = 0;

 protected:
  ~AnimEventExplosions() = default;
};
void SetAnimEventExplosions(AnimEventExplosions* explosions);
AnimEventExplosions* TheAnimEventExplosions();

class AnimEventCutscenes {
 public:
  // Makes speaker 0-9 the current cut-scene speaker.
  virtual void SetSpeaker(int32_t speaker) = 0;
  // The model of the in-level cut-scene that plays, or null.
  virtual class ResourceActor* CutsceneActor() = 0;
  // The model attached to a node of an actor; null when none is known (the
  // event is then logged as missing).
  virtual class ResourceActor* AttachedActor(class ResourceActor* actor, ZNodeInstance* node) = 0;

 protected:
  ~AnimEventCutscenes() = default;
};
void SetAnimEventCutscenes(AnimEventCutscenes* cutscenes);
AnimEventCutscenes* TheAnimEventCutscenes();

class ResourceActor : public GameResource {
 public:
  // The owner's transform must outlive the resource. Tries to load at once.
  ResourceActor(uint32_t package, const char* name, TransformState* transform, uint32_t flags, ResourceAnim* set);
  ResourceActor(uint32_t package, uint32_t nameCrc, TransformState* transform, uint32_t flags, ResourceAnim* set);
  ~ResourceActor() override;
  // Actors live in the engine heap whatever the program's allocator: the
  // engine names their instances in animation-event texts by heap reference.
  // Null when the heap is exhausted.
  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;

  bool Load(ZPackage* package) override;
  void Unload() override;
  void OnLoaded() override;

  // Draw passes 1-3; true when they drew.
  virtual bool Draw();
  virtual bool DrawPass2();
  virtual bool DrawPass3();
  // One frame: animation, root motion, transform, matrices; false when not loaded.
  virtual bool Update();
  virtual bool UpdateTransform();
  // An animation event of this actor; true when the keyword belongs to the actor.
  virtual bool OnAnimationEvent(ZNodeInstance* node, int32_t kind, char* text);
  virtual bool PlayAnimation(const ZAnimSegment* segment, int32_t loop, int32_t fadeIn, float speed, int32_t keepPhase);
  virtual bool PlayAnimationOnNode(const ZAnimSegment* segment, ZNodeInstance* node, int32_t loop, int32_t fadeIn,
                                   float speed);
  virtual void StopAnimation(float blend);
  virtual void StopAnimationOnNode(ZNodeInstance* node, float blend, int32_t recursive);
  virtual void ClearAnimationFlag();

  void BindAnimSet();
  // Ends every channel of every node (the end callbacks run).
  void StopAllChannels();
  void SetPosition(const ZVector& point);
  void FacePoint(const ZVector& point, float extraAngle);
  void FaceActor(const ResourceActor* other, float extraAngle);
  void SetOpacity(float value);
  void SetAnimationSpeed(float factor) { animationSpeed = factor; }
  void SetTint(uint8_t red, uint8_t green, uint8_t blue);
  void SetLightingOverride(const ActorLightParameters& parameters);

  const ZAnimSegment* FindAnimation(const char* name);
  const ZAnimSegment* FindAnimationInSet(uint32_t nameCrc);
  bool PlayAnimationByName(const char* name, int32_t loop, int32_t fadeIn, float speed, int32_t keepPhase);
  bool PlayAnimationById(uint32_t nameCrc, int32_t loop, int32_t fadeIn, float speed, int32_t keepPhase);
  bool IsPlayingAnimation(const ZAnimSegment* segment);
  float GetAnimationProgress();

  ZNodeInstance* FindNodeByName(const char* name);
  ZNodeInstance* FindNodeByCrc(uint32_t nameCrc);
  bool GetNodeTransform(ZNodeInstance* node, const ZVector* point, ZVector* out);
  bool GetNodeWorldRotation(ZNodeInstance* node, ZQuaternion* out);
  void SetNodeOffsetRotation(ZNodeInstance* node, const ZQuaternion& rotation);
  void SetNodeOffsetTranslation(ZNodeInstance* node, const ZVector& translation);
  void GetWorldMatrix(ZMatrix* out) const { *out = instanceStorage.world; }

  // The end callback of the channels this resource queues.
  static int OnChannelEnded(int reason, ZActorInstance* instance, ZNodeInstance* node, const ZAnimSegment* segment,
                            void* resource);
  // The actor resource that holds an engine instance, or null.
  static ResourceActor* FromInstance(const ZActorInstance* instance);

  // Environment-map pass parameters (render mode 7 of pass 1).
  ZShaderEnvironmentParameter environment{};
  // Set by the owner before loading; null: the owner state's environment texture.
  ResourceTexture* environmentTexture = nullptr;
  ZActorInstance instanceStorage{};
  ZActorInstance* instance = &instanceStorage;
  ZNodeInstance* rootNode = nullptr;
  TransformState* transform = nullptr;
  ResourceAnim* animSet = nullptr;
  uint32_t flags = 0;
  int32_t environmentIntensity = 0;
  ZVector fixedRootMotion{0, 0, 0, 1};
  float animationSpeed = 1.0f;
  float opacity = 1.0f;
  // Shadow casting: 0x02 casts a shadow, 0x01 its shadow map is drawn again
  // every frame (a model that animates).
  uint8_t shadowFlags = 0x03;
  uint8_t stateBits = RAS_FIRSTUPDATE;
  ActorLightParameters lightOverride{};
  uint8_t lightingBits = 0;
  uint8_t tint[3] = {127, 127, 127};
  // The looping sounds its animations started ("playsfx" with loop): the
  // name and what the play started. An animation's "stopsfx" ends them; the
  // ones still playing end when the model goes (unloaded or deleted).
  // A fifth while four play takes the place of the oldest.
  struct LoopSound {
    uint32_t nameCrc = 0;
    int32_t started = -1;
  };
  static constexpr int32_t kLoopSounds = 4;
  LoopSound loopSounds[kLoopSounds];

 private:
  void KeepLoopSound(uint32_t nameCrc, int32_t started);
  void StopLoopSounds();
  void Construct(TransformState* owner, uint32_t creationFlags, ResourceAnim* set);
  bool BeginLighting(bool firstPasses, int32_t* savedAmbient);
  void EndLighting(int32_t* savedAmbient);
  void CopyTransformToInstance();
  void PoseAtStart();
  void PlaySoundEvent(char* text);
};

class ResourceAnim : public GameResource {
 public:
  struct UserRecord {
    ResourceActor* actor;
    uint8_t bound;
    UserRecord* next;
    UserRecord* previous;
  };

  ResourceAnim(uint32_t package, const char* name);
  ResourceAnim(uint32_t package, uint32_t nameCrc);
  ~ResourceAnim() override;
  bool Load(ZPackage* package) override;
  void Unload() override;
  void OnLoaded() override;

  void AttachActor(ResourceActor* actor);
  void DetachActor(ResourceActor* actor);
  UserRecord* FindUserRecord(ResourceActor* actor);
  bool TryBind(UserRecord* record);
  bool TryBindActor(ResourceActor* actor) { return TryBind(FindUserRecord(actor)); }

  // Circular list of user records with this sentinel, appended at the tail.
  UserRecord users{nullptr, 0, &users, &users};
  ZActor* model = nullptr;
};

// The current channel of a node: false when it has none; the segment is the
// second one of a blend.
bool GetCurrentAnimationInfo(const ZNodeInstance* node, const ZAnimSegment** segment, uint16_t* channelFlags,
                             uint8_t* active);
// The rotation of the node's matrix followed by the given (instance) matrix.
void ActorNodeWorldRotation(ZQuaternion* out, const ZMatrix& matrix, const ZNodeInstance* node);

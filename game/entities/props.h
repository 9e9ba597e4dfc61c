// Placed props: PropEntity (entity first, the runtime's prop node as second
// base), scenic props, collision entities with their volumes, destructable and
// explodable entities, and the sky box.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/actor/zactor.h"
#include "game/shell/gameentity.h"
#include "game/shell/resourceactor.h"
#include "game/entities/lightnodes.h"
#include "game/world/collidable.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"
#include "runtime/ctnodes.h"

struct ZContact;
struct CollisionMotion;
struct ZNodeInstance;
class ResourceActor;

class PropEntity : public GameEntity, public CTWorldNodeProp {
 public:
  explicit PropEntity(const char* name);
  ~PropEntity() override;
  // The node's resolve reaches the entity's OnLoad.
  void Resolve(CTWorld* world, int pass) override;
  void OnLoad(CTWorld* world, int pass) override;
  // The model's first, second and third draw passes.
  void Render() override;
  void RenderPass2() override;
  void RenderPass3() override;
  // Bound: texture animation, the pass bits from the model and the sector's
  // view box grown by the model's box where it stands.
  void OnSectorActivated() override;
  void OnSectorDeactivated() override;
  CTWorldNode* Node() override { return this; }
  void LoadResources(ZPackage* package) override;
  // The developer label: the node's name in grey.
  float DebugText(float top, float fade, float fadeScale) override;
  // The package the model comes from: the world sector's for an
  // always-loaded prop (when a sector has the world flag), else its own.
  ZPackage* ModelPackage(ZPackage* own) const;
  // The class's environment map on the model's second render pass: its own
  // texture (blend 127) or the game state's, at the class's blend value.
  void SetUpEnvironmentMap();
  // Places the model instance at the entity's transform and draws it; a lit
  // model is drawn with lighting on and its tint as the ambient light.
  void DrawModel(unsigned classMask);
  // A light of its own for the model's next draw pass only (an explosion's
  // flash): the pass is drawn lit, with this light added to the level's.
  void SetLightingOverride(const ActorLightParameters& parameters);

  // How the model is lit (0: its own colours only).
  enum : uint32_t {
    LIT_LIGHT_NODES = 0x10,        // follows the light nodes (destructables, characters)
    LIT_LIGHT_MATRIX = 0x1000000,  // tinted once from the level's light matrices
  };
  uint32_t lightFlags = 0;
  int32_t tint[3] = {127, 127, 127};
  uint8_t tintSampled = 0;
  ActorLightParameters lightOverride{};
  uint8_t lightOverridePending = 0;
  ZShaderEnvironmentParameter environment{};
  uint8_t envMapped = 0;
  // The name of the class's own environment texture when one was found (it
  // may lie in another sector's package, which can go first): each draw
  // finds it again once it has gone. 0 for the state's texture or none.
  uint32_t envTextureCrc = 0;
  // An animation event of the entity's model that the model passes on
  // (weapon and face keywords); props take none, characters drive from it.
  virtual void OnAnimEvent(ResourceActor* /*actor*/, ZNodeInstance* /*node*/, int32_t /*kind*/, char* /*text*/) {}
};

class ScenicEntity : public PropEntity {
 public:
  explicit ScenicEntity(const char* name);
};

// groundFlags bits.
enum : uint8_t { GF_FOLLOW = 0x01, GF_ONGROUND = 0x02, GF_FALLING = 0x04 };

// A prop that collides: the world's collidable (its flags, categories,
// volumes and box live there) with the volumes built from the level's shape
// codes, and the kinematic moves of movers.
class CollisionEntity : public PropEntity, public WorldCollidable {
 public:
  explicit CollisionEntity(const char* name);
  ~CollisionEntity() override;
  void OnLoad(CTWorld* world, int pass) override;
  void OnSectorActivated() override;
  void OnSectorDeactivated() override;
  GameEntity* Entity() override { return this; }
  bool CollisionEnabled() const override { return IsEnabled(); }
  // Debug drawing: collision volumes red, ray-test-only volumes blue, see-through.
  void DrawCollision() override;
  // Adds a volume to both lists (the entity owns it).
  void AddVolume(CollisionVolume* volume, bool rayTest, bool collide);
  void DeleteVolumes();
  // Recomputes every volume at the entity's place and the entity's box.
  void UpdateBounds();
  // Builds the volumes of the level's shape codes (mesh, or a box, cylinder or
  // sphere fitted to the model) and enters the sector's lists for them.
  void BuildVolumes();
  // A collision mesh split into sub-meshes by the model's nodes gets the
  // entity's own copy, bound to its model: a hit then knows the node it
  // struck, and the sub-meshes move with the nodes. Owned; goes with the volumes.
  ZCollisionMesh* animatedMesh = nullptr;
  // A teleport: the fall stops, the floor is where the entity now stands, and
  // the volumes, the bounds and the sector's boxes follow.
  void SetPosition(const ZVector& position) override;
  // Whether a contact with an entity of a category in filterMask is accepted.
  virtual bool CollisionFilter(CollisionEntity* /*other*/, const ZContact& /*contact*/, CollisionVolume* /*own*/,
                               CollisionVolume* /*theirs*/) {
    return false;
  }
  // The motion state of a mover (created on first use; owned).
  CollisionMotion* Motion();
  // Moves by a displacement: swept against the others and slid along what it
  // meets when CF_SWEPT is set, else applied freely.
  void Move(const ZVector& displacement);
  // Once a frame for moving collidable entities: the move the controller wants
  // (transform.velocity).
  void UpdateCollision() override;
  // Places every volume at the entity's position and recomputes the bounds.
  void PlaceVolumes();
  // Walkers: after a move, a probe below finds the floor; the entity eases
  // down onto it, or falls when it is far, and lands.
  void FollowGround();
  // Before the first update: straight onto the floor below.
  void SnapToGround();

  uint8_t groundFlags = GF_ONGROUND;
  float floorHeight = 0.0f, stepFloorHeight = 0.0f;
  float fallVelocity = 0.0f;  // height change a frame while falling
  ZVector groundNormal{0, 1, 0, 1};
  CollisionMotion* motion = nullptr;
};

class DestructableEntity : public CollisionEntity {
 public:
  explicit DestructableEntity(const char* name);
  ~DestructableEntity() override;
  void OnLoad(CTWorld* world, int pass) override;
  // Damage from a shot or blast; destroys the entity when its health runs out.
  // Returns 1 when this damage destroyed it.
  virtual int32_t TakeDamage(float amount, int32_t damageKind, GameEntity* source);
  // A bullet's damage with where it came from and what it struck (glass
  // finds the pane, targets the zone); the rest take it as plain damage.
  virtual int32_t TakeShot(float amount, GameEntity* source, const ZVector& /*origin*/, const WorldHit& /*hit*/) {
    return TakeDamage(amount, 0, source);
  }
  virtual void Destroy();
  virtual void RemoveFromWorld();
  // What an unarmoured hit of `loss` does to a health of `health`: the damage
  // it counts as (reported on to OnDamaged) and the health it leaves. A plain
  // entity loses it all; a boss limits it by its phase and its health bar.
  struct HealthLoss {
    int32_t loss;
    int32_t health;
  };
  virtual HealthLoss LimitHealthLoss(int32_t loss, int32_t health) { return {loss, health - loss}; }
  // Damage notification; a destructible entity then takes its damage stage.
  virtual void OnDamaged(float amount);
  // The last of damage stages 1-3 that is set, not yet used and whose health
  // threshold the current health has reached (marked used); 0 when none.
  int32_t TakeDamageStage(int32_t currentHealth);
  void Update() override;
  void Render() override;
  void RenderPass2() override;
  void RenderPass3() override;
  // Bound: its size from the model, and its animation (the one it had when
  // its sector went, else the default one while alive).
  void OnSectorActivated() override;
  // Keeps the model's animation while the sector is away.
  void OnSectorDeactivated() override;

  float health = 100.0f;
  float maxHealth = 100.0f;
  // From the model's bounds when it is bound (pickup reach, blasts).
  float radius = 0.0f, height = 0.0f;
  float ReachRadius() const override { return radius; }
  int32_t destroyed = 0;
  // Where the last shot struck it, and the surface's normal there (the shot
  // sets them before its damage; props that react to the place read them).
  ZVector lastHitPoint{0.0f, 0.0f, 0.0f, 1.0f};
  ZVector lastHitNormal{0.0f, 1.0f, 0.0f, 1.0f};
  uint8_t lastHitValid = 0;
  // Damage multipliers per damage kind (bullets, blasts, melee, fire).
  float damageScale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  std::vector<GameEntity*> damageListeners;
  uint8_t swapUsed[3] = {0, 0, 0};
  uint8_t savedAnimValid = 0;
  uint32_t savedAnim = 0;
  int32_t savedAnimFrame = -1;
  int32_t savedAnimLoop = 0;
  // The light the entity carries from draw to draw when it follows the light nodes.
  EntityLightState light;

  // What a death leaves: the dying effects on the model's effect nodes and
  // the class's death effect, the hidden pickup it carried (shown where it
  // stood), and the fade of a dead entity that stays visible.
  void StartDeathEffects();
  void SpawnDeathPickup();
  void UpdateFade(float frameFactor);
  uint8_t fading = 0;
  float fadeOpacity = 1.0f;

  // The class's positional ambient sound: started when the model is bound,
  // stopped when it goes or the entity dies; a sound that does not loop may
  // repeat after a random delay.
  struct AmbientSound {
    enum : uint8_t { STARTED = 0x1, PLAYING = 0x2, REPEATS = 0x4, PLAYED = 0x8 };
    uint8_t flags = 0;
    float startTimer = 0.0f;
    int32_t volume = -1;  // 0-255; -1 none pending
    int32_t loop = 0;
    float range = 0.0f;
    int32_t handle = -1;
    uint32_t sample = 0;
    float repeatTimer = 0.0f;
  };
  AmbientSound* ambient = nullptr;
  void StartAmbient();
  void StopAmbient();
  // One frame of the ambient sound; `running`: the world is being played.
  void UpdateAmbient(float frameTime, bool running);

 private:
  void DrawLit(unsigned classMask);
  void DrawLitOpaque(unsigned classMask);
  float AmbientDelay() const;
};

class ExplodableEntity : public DestructableEntity {
 public:
  explicit ExplodableEntity(const char* name);
  // Remembers who dealt the damage: a blow that destroys the entity makes
  // the explosion theirs.
  int32_t TakeDamage(float amount, int32_t damageKind, GameEntity* source) override;
  // Destroyed, then the explosion of its class (its effect, range, strength,
  // scale and debris) where it stands.
  void Destroy() override;
  int32_t exploded = 0;
  GameEntity* attacker = nullptr;
};

// The explosion system's blast and effect for explodable entities (built
// with the characters). The stage hands its one over at start-up; without
// one (the default) the entity dies without a blast.
class ExplodableSurroundings {
 public:
  virtual void Explode(GameEntity* attacker, uint32_t effect, const ZVector& at, float range, int32_t strength,
                       float scale, uint32_t debris) = 0;

 protected:
  ~ExplodableSurroundings() = default;
};
void SetExplodableSurroundings(ExplodableSurroundings* surroundings);

class SkyBoxEntity : public PropEntity {
 public:
  explicit SkyBoxEntity(const char* name);
  void OnLoad(CTWorld* world, int pass) override;
  void Update() override;
  // Drawn first, without depth writes or fog, with the far clip pushed out:
  // its first pass, then its third unblended.
  void Render() override;
  void RenderPass3() override;
  float animTime = 0.0f;  // frames of 1/60 s
};

// One bullet's damage from its weapon's table damage: a hit on a body part
// (0-15; -1 for none) of anyone but the controlled hero counts 0.75 on the body
// and limbs (0-11), 1.0 on parts 12 and 13, and on the head (14, 15) 2.0 for
// the partner hero and 80 for anyone else; weapon kinds 5 and 6 count double
// within 250 units. Truncated to an integer.
int32_t BulletDamage(int32_t tableDamage, int32_t weaponKind, int32_t bodyPart, bool victimIsPartner,
                     bool victimIsControlledHero, float distance);

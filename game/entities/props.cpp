#include "game/entities/props.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <strings.h>

#include "engine/actor/zactor.h"
#include "engine/collision/zcollision.h"
#include "engine/display/renderstate.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "engine/kernel/zshapes.h"
#include "engine/sound/zsound.h"
#include "game/audio/soundfxmanager.h"
#include "game/audio/speechmanager.h"
#include "game/entities/collisionmotion.h"
#include "game/entities/glassentity.h"
#include "game/entities/nodeentities.h"
#include "game/fx/bloodsystem.h"
#include "game/shell/gamesettings.h"
#include "game/world/maingameworld.h"
#include "game/shell/gamestate.h"
#include "game/shell/gamestatestack.h"
#include "game/shell/gamestats.h"
#include "game/shell/package.h"
#include "game/world/animatedobjects.h"
#include "game/world/regions.h"
#include "game/shell/resources.h"
#include "game/shell/util.h"
#include "game/world/worldsector.h"
#include "game/tovenar/texp_classes.h"

namespace {

const texp_PropEntity* propClass(const CTWorldNode* node) {
  CTEntityClass* c = node->m_class;
  if (!ClassIs(c, texp_PropEntity::kInfo.typeId)) return nullptr;
  return static_cast<const texp_PropEntity*>(c);
}

// A sample of the entity's class (hit, death) heard from where it stands.
void playAt(GameEntity* e, uint32_t sample) {
  if (sample == 0 || TheSoundFXManager == nullptr) return;
  ZVector at = e->transform.position;
  at.w = 1.0f;
  TheSoundFXManager->PlaySample3DByCrc(sample, &at, 1.0f, 0.0f, 0, 0, WorldSoundRange * 100.0f);
}

// The damage kind of blasts (bullets 0, blasts 1, melee 2, fire 3).
constexpr int32_t kBlastDamage = 1;

texp_DestructableEntity* destructClass(CTWorldNode* node) {
  CTEntityClass* c = node->m_class;
  if (!ClassIs(c, texp_DestructableEntity::kInfo.typeId)) return nullptr;
  return static_cast<texp_DestructableEntity*>(c);
}

}  // namespace

// ---------------------------------------------------------------------------
// PropEntity
// ---------------------------------------------------------------------------

PropEntity::PropEntity(const char* name) : GameEntity(name) {
  kindFlags |= EKF_PROP;
  m_gameObject = static_cast<GameEntity*>(this);
}

PropEntity::~PropEntity() {
  if (sector != nullptr) sector->RemoveEntity(this);
}

void PropEntity::Resolve(CTWorld* world, int pass) {
  CTWorldNodeProp::Resolve(world, pass);
  OnLoad(world, pass);
}

void PropEntity::OnLoad(CTWorld* world, int pass) {
  GameEntity::OnLoad(world, pass);
  PlaceEntityFromNode(this, this);
  if (const texp_PropEntity* c = propClass(this); c != nullptr && c->m_lightmapLit) lightFlags |= LIT_LIGHT_MATRIX;
  if (sector == nullptr && m_sector != nullptr) {
    sector = static_cast<WorldSectorBaseBase*>(m_sector);
    sector->AddEntity(this);
    if (const texp_PropEntity* c = propClass(this); c != nullptr && c->m_drawOrder != 0)
      sector->AddObject(this, c->m_drawOrder);
  }
}

ZPackage* PropEntity::ModelPackage(ZPackage* own) const {
  // An always-loaded prop takes its model from the world sector's package,
  // which stays in memory for the whole stage.
  if (!(m_flags & CTNODE_ALWAYSLOADED) || m_sector == nullptr || m_sector->m_world == nullptr) return own;
  const CTWorld* world = m_sector->m_world;
  for (int32_t i = 0; i < world->m_sectorCount && world->m_sectors != nullptr; ++i) {
    CTWorldSector* s = world->m_sectors[i];
    if (s == nullptr || !(s->m_flags & CTSECTOR_WORLD)) continue;
    const CPackage* package = static_cast<WorldSectorBaseBase*>(s)->package;
    return package != nullptr && package->handle != nullptr ? package->handle : own;
  }
  return own;
}

float PropEntity::DebugText(float top, float fade, float fadeScale) {
  LabelNodeName(m_name, top, 180, 180, 180, int32_t(fade * fadeScale));
  return top - 18.5f;
}

void PropEntity::LoadResources(ZPackage* package) { CTWorldNodeProp::LoadResources(ModelPackage(package)); }

void PropEntity::SetUpEnvironmentMap() {
  envMapped = 0;
  envTextureCrc = 0;
  const texp_PropEntity* c = propClass(this);
  if (c == nullptr || !c->m_envmap || !c->m_pc || m_instance == nullptr) return;
  int32_t blend = c->m_blend;
  ZTexture* texture = nullptr;
  if (c->m_textureName != 0 && c->m_textureName != zkStringCRC("default.bmp")) {
    texture = LoadedTexture(nullptr, c->m_textureName);
    if (texture != nullptr) blend = 127, envTextureCrc = c->m_textureName;
  }
  // Without a texture of its own the prop reflects the state's environment.
  GameState* state = CurrentWorld != nullptr ? CurrentWorld->ownerState : nullptr;
  if (texture == nullptr && state != nullptr && state->environmentTexture != nullptr &&
      state->environmentTexture->IsLoaded())
    texture = state->environmentTexture->texture;
  environment = ZShaderEnvironmentParameter{texture, 0, blend, 0, 0};
  zaSetActorRenderMode(m_instance, 0, 1, nullptr);
  zaSetActorRenderMode(m_instance, 1, 7, &environment);
  envMapped = 1;
}

void PropEntity::OnSectorActivated() {
  if (m_instance == nullptr || m_instance->model == nullptr) return;
  const ZActor* model = m_instance->model;
  SetUpEnvironmentMap();
  if (const texp_PropEntity* c = propClass(this); c != nullptr && c->m_animateTextures && CurrentAnimatedObjectRegistry)
    CurrentAnimatedObjectRegistry->Add(m_instance);
  // The sky is drawn by the world and stands outside every sector's box.
  if (m_kind == CTNODE_SKYBOX) return;
  // Translucent meshes are drawn in the third pass, the second-pass meshes in
  // the second: the model says which it has.
  passBits = uint8_t(((model->flags & 0x80) ? 1 : 0) | ((model->flags & 0x40) ? 2 : 0));
  // The model's box where it stands keeps the sector from being culled while
  // the prop can be seen.
  if (sector == nullptr) return;
  ZMatrix rotation, placement;
  zMatrixFromQuaternion(&rotation, &transform.rotation);
  zMatrixCompose(&placement, transform.position.x, transform.position.y, transform.position.z, &rotation,
                 transform.scale.x, transform.scale.y, transform.scale.z);
  const float mn[3] = {model->minX, model->minY, model->minZ}, mx[3] = {model->maxX, model->maxY, model->maxZ};
  float worldMin[3], worldMax[3];
  TransformBox(placement, mn, mx, worldMin, worldMax);
  sector->GrowViewBox(worldMin, worldMax);
}

void PropEntity::OnSectorDeactivated() {
  if (m_instance != nullptr && CurrentAnimatedObjectRegistry != nullptr) CurrentAnimatedObjectRegistry->Remove(m_instance);
}

void PropEntity::DrawModel(unsigned classMask) {
  if (m_instance == nullptr || m_instance->model == nullptr) return;
  if (envMapped && envTextureCrc != 0) environment.texture = LoadedTexture(environment.texture, envTextureCrc);
  m_instance->position = transform.position;
  m_instance->orientation = transform.rotation;
  m_instance->scale = transform.scale;
  zaUpdateActorInstance(m_instance, 1);
  const bool overridden = lightOverridePending != 0;
  lightOverridePending = 0;
  const bool ownLight = (lightFlags & (LIT_LIGHT_NODES | LIT_LIGHT_MATRIX)) != 0;
  const bool lit = overridden || ownLight;
  // A prop the level's light does not reach keeps its own colours (a full
  // ambient) under a light of its own: the main light stays out of its pass.
  CLightNodes::MainLightState level{};
  if (overridden && !ownLight && CurrentLightNodes != nullptr) {
    level = CurrentLightNodes->SaveMainLight();
    if (level.light != nullptr) zaEnableLight(level.light, 0);
  }
  int32_t ambient[3] = {0, 0, 0};
  bool ambientChanged = false;
  if (lit) {
    zdPushRenderState(ZRENDERSTATE_LIGHTING, 1, 0);
    if ((lightFlags & LIT_LIGHT_MATRIX) && !tintSampled) {
      // Sampled once; the colour is scaled down so that no channel passes 127.
      int32_t rgb[3];
      if (CurrentLightNodes != nullptr && CurrentLightNodes->SampleLightMatrices(transform.position, rgb)) {
        for (int c = 0; c < 3; ++c)
          if (rgb[c] > 127) {
            const int32_t over = rgb[c];
            for (int32_t& v : rgb) v = v * 127 / over;
          }
        std::memcpy(tint, rgb, sizeof tint);
      }
      tintSampled = 1;
    }
    zaGetAmbientLight(ambient);
    if (std::memcmp(ambient, tint, sizeof tint) != 0) {
      zaSetAmbientLight(tint[0], tint[1], tint[2]);
      ambientChanged = true;
    }
  }
  ActorLighting* lighting = TheActorLighting();
  if (overridden && lighting != nullptr) lighting->SetActorLight(lightOverride);
  zaDrawActorInstance(m_instance, classMask, 0);
  if (overridden && lighting != nullptr) lighting->DisableActorLight();
  CLightNodes::RestoreMainLight(level);
  // The reflection pass leaves its own view behind.
  if (envMapped) zdApplyCamera();
  if (lit) {
    if (ambientChanged) zaSetAmbientLight(ambient[0], ambient[1], ambient[2]);
    zdPopRenderState(ZRENDERSTATE_LIGHTING);
  }
}

void PropEntity::SetLightingOverride(const ActorLightParameters& parameters) {
  lightOverride = parameters;
  lightOverridePending = 1;
}

void PropEntity::Render() { DrawModel(0x1); }

void PropEntity::RenderPass2() { DrawModel(0x2); }

void PropEntity::RenderPass3() { DrawModel(0x4); }

ScenicEntity::ScenicEntity(const char* name) : PropEntity(name) { kindFlags |= EKF_SCENIC; }

// ---------------------------------------------------------------------------
// CollisionEntity
// ---------------------------------------------------------------------------

CollisionEntity::CollisionEntity(const char* name) : PropEntity(name) { kindFlags |= EKF_COLLISION; }

CollisionEntity::~CollisionEntity() {
  delete motion;
  if (sector != nullptr) {
    sector->collision.collidable.Remove(this);
    sector->collision.rayTest.Remove(this);
  }
  DeleteVolumes();
}

void CollisionEntity::OnLoad(CTWorld* world, int pass) {
  PropEntity::OnLoad(world, pass);
  floorHeight = stepFloorHeight = transform.position.y;
}

void CollisionEntity::AddVolume(CollisionVolume* volume, bool rayTest, bool collide) {
  if (volume == nullptr) return;
  allVolumes.push_back(volume);
  if (rayTest) rayTestVolumes.push_back(volume);
  if (collide) collisionVolumes.push_back(volume);
}

void CollisionEntity::DeleteVolumes() {
  for (CollisionVolume* v : allVolumes) delete v;
  allVolumes.clear();
  rayTestVolumes.clear();
  collisionVolumes.clear();
  // When the game quits during a stage, the packages are released before the
  // stage is, and with them the mesh the copy counts against: the copy's own
  // memory is given back without touching that count.
  const bool quitting = TheGameStateStack != nullptr && TheGameStateStack->quitting;
  if (animatedMesh != nullptr) {
    if (quitting)
      zkHeapFree(animatedMesh);  // the copy's record begins with its mesh
    else
      zcCollisionMeshInstanceDelete(animatedMesh);
  }
  animatedMesh = nullptr;
}

void CollisionEntity::UpdateBounds() {
  for (int a = 0; a < 3; ++a) boundsMin[a] = 3.4028235e38f, boundsMax[a] = -3.4028235e38f;
  for (CollisionVolume* v : allVolumes) {
    // Boxes and meshes are placed by their matrix: it carries the entity's
    // position, and a box's world box is its own box carried through it.
    const bool placedByMatrix =
        v->hasMatrix && (v->shapeKind == CVS_AABOX || v->shapeKind == CVS_MESH || v->shapeKind == CVS_MESH_INSTANCE);
    if (placedByMatrix) {
      ZMatrix m = v->matrix;
      zMatrixCopyWithTranslation(&m, transform.position.x + v->offset.x, transform.position.y + v->offset.y,
                                 transform.position.z + v->offset.z, &m);
      v->SetMatrix(m);
      if (v->shapeKind == CVS_AABOX) {
        const float mn[3] = {v->BoxMin().x, v->BoxMin().y, v->BoxMin().z};
        const float mx[3] = {v->BoxMax().x, v->BoxMax().y, v->BoxMax().z};
        TransformBox(v->matrix, mn, mx, v->worldMin, v->worldMax);
      }
    }
    v->Update(transform.position);
    for (int a = 0; a < 3; ++a) {
      boundsMin[a] = std::min(boundsMin[a], v->worldMin[a]);
      boundsMax[a] = std::max(boundsMax[a], v->worldMax[a]);
    }
  }
  if (sector != nullptr && !allVolumes.empty()) sector->GrowBoxes(boundsMin, boundsMax);
}

namespace {

const texp_CollisionEntity* collisionClass(const CTWorldNode* node) {
  CTEntityClass* c = node->m_class;
  return ClassIs(c, texp_CollisionEntity::kInfo.typeId) ? static_cast<const texp_CollisionEntity*>(c) : nullptr;
}

// A volume of a level shape code (1 mesh, 2 box, 3 cylinder, 4 sphere) in the
// prop's own space; the solids are fitted to the box given. Null for 0, an
// unknown code, or a mesh that is not there.
CollisionVolume* volumeOfPrim(int32_t prim, ZCollisionMesh* mesh, const float fitMin[3], const float fitMax[3],
                              const ZMatrix& placement) {
  static const int32_t kShapes[5][2] = {{CVS_NONE, -1},
                                        {CVS_MESH, ZBODYTYPE_MESH},
                                        {CVS_AABOX, ZBODYTYPE_AABOX},
                                        {CVS_CYLINDER, ZBODYTYPE_AACYLINDER},
                                        {CVS_SPHERE, ZBODYTYPE_SPHERE}};
  if (prim < 1 || prim > 4 || (prim == 1 && mesh == nullptr)) return nullptr;
  auto* v = new CollisionVolume;
  if (v == nullptr) return nullptr;
  v->SetMatrix(placement);
  v->shapeKind = kShapes[prim][0];
  v->geometryKind = kShapes[prim][1];
  v->offset = ZVector{0, 0, 0, 1};
  if (prim == 1)
    v->meshes[0] = mesh;
  else
    v->FitToBox(fitMin, fitMax);
  return v;
}

bool noMeshName(const char* name) {
  return strcasecmp(name, "<nomesh>") == 0 || strncasecmp(name, "o_", 2) == 0;
}

}  // namespace

void CollisionEntity::BuildVolumes() {
  DeleteVolumes();
  ZMatrix placement;
  ZMatrix rotation;
  zMatrixFromQuaternion(&rotation, &transform.rotation);
  zMatrixCompose(&placement, transform.position.x, transform.position.y, transform.position.z, &rotation,
                 transform.scale.x, transform.scale.y, transform.scale.z);
  ZCollisionMesh* mesh = noMeshName(m_meshName) ? nullptr : m_collisionMesh;
  const ZActor* model = m_instance != nullptr ? m_instance->model : nullptr;
  // The level's shape codes; an entity without its class takes its mesh, or a box around its model.
  int32_t collidePrim = mesh != nullptr ? 1 : 2, rayPrim = collidePrim;
  if (const texp_CollisionEntity* c = collisionClass(this)) collidePrim = c->m_collisionPrim, rayPrim = c->m_rayTestPrim;
  // The solids fit the collision mesh when the entity has a mesh volume, else the model.
  float fitMin[3] = {0, 0, 0}, fitMax[3] = {0, 0, 0};
  if ((collidePrim == 1 || rayPrim == 1) && mesh != nullptr) {
    CollisionMeshFitBox(mesh, fitMin, fitMax);
  } else if (model != nullptr) {
    const float mn[3] = {model->minX, model->minY, model->minZ}, mx[3] = {model->maxX, model->maxY, model->maxZ};
    std::memcpy(fitMin, mn, sizeof fitMin);
    std::memcpy(fitMax, mx, sizeof fitMax);
  }
  if (collidePrim == rayPrim) {
    AddVolume(volumeOfPrim(collidePrim, mesh, fitMin, fitMax, placement), true, true);
  } else {
    AddVolume(volumeOfPrim(collidePrim, mesh, fitMin, fitMax, placement), false, true);
    AddVolume(volumeOfPrim(rayPrim, mesh, fitMin, fitMax, placement), true, false);
  }
  // The level's second mesh: what characters meet instead (queries with WQ_SECONDMESH).
  const texp_CollisionEntity* cc = collisionClass(this);
  if (mesh != nullptr && cc != nullptr && cc->m_characterCollisionMesh.crc != 0 &&
      cc->m_characterCollisionMesh.type == ZRESOURCETYPE_CMES)
    for (CollisionVolume* v : allVolumes)
      if (v->shapeKind == CVS_MESH) v->meshes[1] = reinterpret_cast<ZCollisionMesh*>(cc->m_characterCollisionMesh.resource);
  if (allVolumes.empty()) return;
  // A mesh split by the model's nodes follows the model: the entity's own
  // copy, bound to the model where the entity stands.
  const bool meshVolume = std::any_of(allVolumes.begin(), allVolumes.end(), [mesh](const CollisionVolume* v) {
    return v->shapeKind == CVS_MESH && v->meshes[0] == mesh;
  });
  if (meshVolume && mesh->layout == ZCOLLISIONMESH_HIERARCHY && m_instance != nullptr && m_instance->model != nullptr) {
    animatedMesh = zcCollisionMeshInstanceCreate(nullptr, mesh, nullptr, nullptr);
    if (animatedMesh != nullptr) {
      m_instance->position = transform.position;
      m_instance->orientation = transform.rotation;
      m_instance->scale = transform.scale;
      zcCollisionMeshAttachModel(animatedMesh, m_instance);
      zcCollisionMeshPlaceFromModel(animatedMesh);
      for (CollisionVolume* v : allVolumes) {
        if (v->shapeKind != CVS_MESH || v->meshes[0] != mesh) continue;
        v->shapeKind = CVS_MESH_INSTANCE;
        v->meshes[0] = animatedMesh;
        v->meshes[1] = nullptr;
      }
    }
  }
  for (int a = 0; a < 3; ++a) boundsMin[a] = 3.4028235e38f, boundsMax[a] = -3.4028235e38f;
  for (CollisionVolume* v : allVolumes) {
    if (v->shapeKind == CVS_MESH || v->shapeKind == CVS_MESH_INSTANCE) v->Update(transform.position);
    for (int a = 0; a < 3; ++a) {
      boundsMin[a] = std::min(boundsMin[a], v->worldMin[a]);
      boundsMax[a] = std::max(boundsMax[a], v->worldMax[a]);
    }
  }
  if (sector == nullptr) return;
  sector->GrowBoxes(boundsMin, boundsMax);
  if (!collisionVolumes.empty()) sector->collision.collidable.AddUnique(this);
  if (!rayTestVolumes.empty()) sector->collision.rayTest.AddUnique(this);
}

void CollisionEntity::OnSectorActivated() {
  PropEntity::OnSectorActivated();
  BuildVolumes();
}

void CollisionEntity::OnSectorDeactivated() {
  // Without its volumes the entity leaves the sector's lists until it is bound again.
  if (sector != nullptr) {
    sector->collision.collidable.Remove(this);
    sector->collision.rayTest.Remove(this);
  }
  DeleteVolumes();
  PropEntity::OnSectorDeactivated();
}

void CollisionEntity::SetPosition(const ZVector& position) {
  // Only the current position changes; the previous one stays until the next movement step.
  transform.position = position;
  transform.position.w = 1.0f;
  fallVelocity = 0.0f;
  if (motion != nullptr) motion->pushAccum = ZVector{0, 0, 0, 1};
  groundFlags = uint8_t((groundFlags | GF_ONGROUND) & ~GF_FALLING);
  floorHeight = stepFloorHeight = position.y;
  if (!allVolumes.empty()) UpdateBounds();
}

// ---------------------------------------------------------------------------
// DestructableEntity
// ---------------------------------------------------------------------------

int32_t BulletDamage(int32_t tableDamage, int32_t weaponKind, int32_t bodyPart, bool victimIsPartner,
                     bool victimIsControlledHero, float distance) {
  float m = 1.0f;
  if (bodyPart >= 0 && bodyPart <= 15 && !victimIsControlledHero) {
    if (bodyPart <= 11) m = 0.75f;
    else if (bodyPart >= 14) m = victimIsPartner ? 2.0f : 80.0f;
  }
  if ((weaponKind == 5 || weaponKind == 6) && distance < 250.0f) m *= 2.0f;
  return int32_t(float(tableDamage) * m);
}

DestructableEntity::DestructableEntity(const char* name) : CollisionEntity(name) {
  kindFlags |= EKF_DESTRUCTABLE;
  // The light it starts from is the world's: the global ambient and the current light.
  for (float& a : light.ambient) a = float(CLightNodes::kGlobalAmbient);
  for (float& a : light.ambientTarget) a = float(CLightNodes::kGlobalAmbient);
  if (CurrentLightNodes != nullptr) {
    std::memcpy(light.direction, CurrentLightNodes->currentDirection, sizeof light.direction);
    std::memcpy(light.colour, CurrentLightNodes->currentColour, sizeof light.colour);
  }
  categoryMask = COLLIDE_PROPS;
  collideMask = 0;
  collisionFlags = (collisionFlags & ~uint32_t(CF_SWEPT)) | CF_COLLIDABLE | CF_RAYTEST;
}

int32_t DestructableEntity::TakeDamage(float amount, int32_t damageKind, GameEntity* source) {
  texp_DestructableEntity* c = destructClass(this);
  if (c == nullptr) return 0;
  // Indestructible (health -1 as loaded, or no model): only the listeners hear it.
  if (c->m_health < 0 && !destroyed) {
    OnDamaged(amount);
    return 0;
  }
  if (c->m_health <= 0) return 0;
  // What the heroes (or a boss) may say about it: characters post their own,
  // with the body part that was hit; this is for everything else (a boss
  // that is no character, the helicopter, taunts when the hero hits it).
  if (!(kindFlags & EKF_CHARACTER) && source != nullptr && TheSpeechManager != nullptr) {
    if (damageKind == 0)
      TheSpeechManager->PostShotEvent(source, this, -1, lastHitValid ? lastHitPoint : transform.position);
    if (damageKind == kBlastDamage) TheSpeechManager->PostGrenadeEvent(source, this);
  }
  if (destroyed) return 0;
  // The level and the blasts give damage in any amount: it is counted in a
  // range whose sums with a health stay within 32 bits (no hit needs more to
  // take a 16-bit health), and the health that results is kept within the
  // 16 bits it is stored in (a hit larger than the health kills; it never
  // wraps round to a healthy value).
  const int32_t d = WholeAmount(amount * (damageKind >= 0 && damageKind < 4 ? damageScale[damageKind] : 1.0f));
  const auto healthOf = [](int64_t h) { return int16_t(std::clamp<int64_t>(h, 0, INT16_MAX)); };
  float reported = amount;
  if (c->m_armour > 0) {
    // Armour soaks the hit; an eighth of it (at least 1) still gets through.
    c->m_armour = int16_t(std::max<int64_t>(0, int64_t(c->m_armour) - std::max(d, 1)));
    c->m_health = healthOf(int64_t(c->m_health) - std::max(int32_t(float(d) * 0.125f), 1));
  } else {
    const HealthLoss limited = LimitHealthLoss(d, c->m_health);
    if (limited.loss != d) reported = float(limited.loss);
    c->m_health = healthOf(limited.health);
  }
  health = c->m_health;
  OnDamaged(reported);
  if (c->m_health <= 0) {
    c->m_health = 0;
    health = 0.0f;
    // A character killed by a blast bursts with blood away from it.
    if ((kindFlags & EKF_CHARACTER) && damageKind == kBlastDamage && TheBloodSystem != nullptr)
      TheBloodSystem->AddDamageBurst(this, source != nullptr ? source->transform.position : transform.position);
    // Breaking it scores its cost for whoever broke it; what of worth the
    // controlled hero breaks counts towards his partner's remark on the damage.
    if (source != nullptr && c->m_cost != 0) {
      GameStatsRecords[0].words[0] += c->m_cost;
      CountHeroBreakage(source);
    }
    Destroy();
    return 1;
  }
  playAt(this, c->m_hitSample);
  return 0;
}

void DestructableEntity::Destroy() {
  if (destroyed) return;
  destroyed = 1;
  for (GameEntity* e : damageListeners) e->OnDamageNotify(1, this);
  // Destructable children die with their parent, whatever their health.
  for (CTWorldNode* child = m_firstChild; child != nullptr;) {
    if (auto* g = static_cast<GameEntity*>(child->m_gameObject); g != nullptr && (g->kindFlags & EKF_DESTRUCTABLE)) {
      auto* d = static_cast<DestructableEntity*>(g);
      if (texp_DestructableEntity* dc = destructClass(d); dc != nullptr && dc->m_health > 0 && !d->destroyed)
        d->TakeDamage(float(dc->m_health), -1, this);
    }
    child = child->m_next;
    if (child == m_firstChild) break;
  }
  const texp_DestructableEntity* c = destructClass(this);
  const bool collideWhenDead = c != nullptr && c->m_collisionWhenDead;
  const bool rayWhenDead = c != nullptr && c->m_rayTestWhenDead;
  if (!collideWhenDead) collisionFlags &= ~uint32_t(CF_COLLIDABLE);
  if (!rayWhenDead) collisionFlags &= ~uint32_t(CF_RAYTEST);
  if (sector != nullptr) {
    if (!collideWhenDead) sector->collision.collidable.Remove(this);
    if (!rayWhenDead) sector->collision.rayTest.Remove(this);
  }
  if (c == nullptr || !c->m_visibleWhenDead) m_flags &= ~uint32_t(CTNODE_VISIBLE);
  fading = uint8_t(c != nullptr && c->m_fadeWhenDead);
  if (c != nullptr) playAt(this, c->m_deathSample);
  StopAmbient();
  SpawnDeathPickup();
  StartDeathEffects();
  // The death animation, once.
  if (c != nullptr && c->m_deathAnim != 0 && m_instance != nullptr && m_instance->model != nullptr)
    if (const ZAnimSegment* segment = zaFindModelAnimSegment(m_instance->model, c->m_deathAnim))
      zaPlayNodeAnimation(m_instance, nullptr, segment, 1024, -1, 0, nullptr, nullptr, 1);
}

void DestructableEntity::OnLoad(CTWorld* world, int pass) {
  CollisionEntity::OnLoad(world, pass);
  // Without a model the entity can never be destroyed.
  texp_DestructableEntity* c = destructClass(this);
  if (c != nullptr && (m_stateCount == 0 || m_stateActorNames[0][0] == '\0')) c->m_health = -1;
  destroyed = 0;
  if (c != nullptr) health = maxHealth = float(c->m_health);
  if (c != nullptr && ambient == nullptr &&
      (c->m_defaultSampleName != 0 || c->m_swapSample1 != 0 || c->m_swapSample2 != 0 || c->m_swapSample3 != 0)) {
    ambient = new AmbientSound;
    ambient->sample = c->m_defaultSampleName;
    if (!c->m_loopPositionalSample && (c->m_minSampleDelay != 0.0f || c->m_maxSampleDelay != 0.0f)) {
      ambient->flags |= AmbientSound::REPEATS;
      ambient->repeatTimer = AmbientDelay();
    }
  }
}

void DestructableEntity::RemoveFromWorld() {}

int32_t DestructableEntity::TakeDamageStage(int32_t currentHealth) {
  const texp_DestructableEntity* c = destructClass(this);
  if (c == nullptr) return 0;
  const CTResourceRef* objects[3] = {&c->m_swapObject1, &c->m_swapObject2, &c->m_swapObject3};
  const int16_t thresholds[3] = {c->m_swapHealth1, c->m_swapHealth2, c->m_swapHealth3};
  const uint32_t anims[3] = {c->m_swapAnim1, c->m_swapAnim2, c->m_swapAnim3};
  int32_t stage = 0;
  for (int32_t i = 0; i < 3; ++i)
    if ((objects[i]->crc != 0 || anims[i] != 0) && !swapUsed[i] && thresholds[i] >= currentHealth) stage = i + 1;
  if (stage != 0) swapUsed[stage - 1] = 1;
  return stage;
}

void DestructableEntity::OnDamaged(float /*amount*/) {
  for (GameEntity* e : damageListeners) e->OnDamageNotify(0, this);
  texp_DestructableEntity* c = destructClass(this);
  if (c == nullptr || c->m_health < 0) return;
  const int32_t stage = TakeDamageStage(c->m_health);
  if (stage == 0) return;
  const CTResourceRef& object = stage == 1 ? c->m_swapObject1 : stage == 2 ? c->m_swapObject2 : c->m_swapObject3;
  const uint32_t anim = stage == 1 ? c->m_swapAnim1 : stage == 2 ? c->m_swapAnim2 : c->m_swapAnim3;
  const bool loop = stage == 1 ? c->m_loopSwapAnim1 : stage == 2 ? c->m_loopSwapAnim2 : c->m_loopSwapAnim3;
  if (m_instance != nullptr && m_instance->model != nullptr) {
    // The stage's model, unless the one shown already has the stage's animation.
    auto* model = reinterpret_cast<ZActor*>(object.resource);
    const bool hasAnim = anim != 0 && zaFindModelAnimSegment(m_instance->model, anim) != nullptr;
    if (model != nullptr && model != m_instance->model && !hasAnim) {
      zaChangeActorInstanceModel(model, m_instance);
      if (!(model->flags & 0x80)) passBits = 0;
    }
    if (anim != 0)
      if (const ZAnimSegment* segment = zaFindModelAnimSegment(m_instance->model, anim))
        zaPlayNodeAnimation(m_instance, nullptr, segment, 1024, -1, loop ? ZCHANNEL_LOOP : 0, nullptr, nullptr, 1);
  }
  if (c->m_lightMatrixxedWhenDead) lightFlags |= LIT_LIGHT_NODES;
  // The stage's sample takes over the ambient sound.
  const uint32_t sample = stage == 1 ? c->m_swapSample1 : stage == 2 ? c->m_swapSample2 : c->m_swapSample3;
  if (sample != 0 && ambient != nullptr) {
    const bool wasStarted = (ambient->flags & AmbientSound::STARTED) != 0;
    StopAmbient();
    ambient->sample = sample;
    if (wasStarted) StartAmbient();
  }
}

void DestructableEntity::DrawLit(unsigned classMask) {
  // A destroyed object that fades out is drawn at its fading opacity.
  const bool fadingOut = fading && fadeOpacity < 1.0f;
  if (fadingOut) zaSetGlobalAlpha(int32_t(256.0f * fadeOpacity));
  DrawLitOpaque(classMask);
  if (fadingOut) zaSetGlobalAlpha(256);
}

void DestructableEntity::DrawLitOpaque(unsigned classMask) {
  CLightNodes* nodes = CurrentLightNodes;
  if (!(lightFlags & LIT_LIGHT_NODES) || nodes == nullptr) {
    DrawModel(classMask);
    return;
  }
  // The one main light is aimed and coloured for this entity, and lights it alone.
  const CLightNodes::MainLightState level = nodes->SaveMainLight();
  nodes->ApplyToEntity(this, &light, false);
  nodes->ApplyLightMatrix(transform.position, &light, tint);
  ZLight* sun = nodes->mainLight != nullptr ? nodes->mainLight->light : nullptr;
  if (sun != nullptr) zaEnableLight(sun, 1);
  DrawModel(classMask);
  CLightNodes::RestoreMainLight(level);
}

void DestructableEntity::OnSectorActivated() {
  CollisionEntity::OnSectorActivated();
  if (m_instance == nullptr || m_instance->model == nullptr) return;
  const ZActor* model = m_instance->model;
  radius = std::max(model->maxX - model->minX, model->maxZ - model->minZ) * 0.5f;
  height = model->maxY - model->minY;
  if (!IsEnabled()) return;
  const texp_DestructableEntity* c = destructClass(this);
  if (!destroyed) StartAmbient();
  if (savedAnimValid) {
    if (const ZAnimSegment* segment = zaFindModelAnimSegment(model, savedAnim)) {
      if (savedAnimLoop)
        zaPlayNodeAnimation(m_instance, nullptr, segment, 1024, -1, ZCHANNEL_LOOP, nullptr, nullptr, 1);
      else
        zaSetNodeAnimationFrame(m_instance, nullptr, savedAnimFrame, 1);
    }
  } else if (c != nullptr && c->m_defaultAnim != 0 && !(c->m_health >= 0 && destroyed)) {
    if (const ZAnimSegment* segment = zaFindModelAnimSegment(model, c->m_defaultAnim))
      zaPlayNodeAnimation(m_instance, nullptr, segment, 1024, -1, ZCHANNEL_LOOP, nullptr, nullptr, 1);
  }
  if (destroyed && c != nullptr && c->m_fadeWhenDead) m_flags &= ~uint32_t(CTNODE_VISIBLE);
}

void DestructableEntity::OnSectorDeactivated() {
  StopAmbient();
  if (m_instance != nullptr && m_instance->model != nullptr) {
    const ZAnimSegment* segment = nullptr;
    savedAnimValid = uint8_t(zaGetNodeCurrentAnimation(m_instance, nullptr, 0, &segment) != 0 && segment != nullptr);
    if (savedAnimValid) {
      const texp_DestructableEntity* c = destructClass(this);
      savedAnim = segment->nameCRC;
      savedAnimFrame = zaGetNodeAnimationFrame(m_instance, nullptr);
      // The default animation and a looping stage's keep looping.
      savedAnimLoop = c != nullptr && (savedAnim == c->m_defaultAnim || (savedAnim == c->m_swapAnim1 && c->m_loopSwapAnim1) ||
                                       (savedAnim == c->m_swapAnim2 && c->m_loopSwapAnim2) ||
                                       (savedAnim == c->m_swapAnim3 && c->m_loopSwapAnim3));
    }
  }
  CollisionEntity::OnSectorDeactivated();
}

void DestructableEntity::Render() { DrawLit(0x1); }

void DestructableEntity::RenderPass2() { DrawLit(0x2); }

void DestructableEntity::RenderPass3() { DrawLit(0x4); }

void DestructableEntity::Update() {
  CollisionEntity::Update();
  if (fading) UpdateFade(FrameFactor);
  transform.previousPosition = transform.position;
  UpdateAmbient(FrameTime, CurrentWorld != nullptr && CurrentWorld->state == WORLD_RUNNING);
}

DestructableEntity::~DestructableEntity() {
  StopAmbient();
  delete ambient;
}

float DestructableEntity::AmbientDelay() const {
  const texp_DestructableEntity* c = destructClass(const_cast<DestructableEntity*>(this));
  if (c == nullptr) return 0.0f;
  const float r = float(zRandom()) / 32767.0f;
  return c->m_minSampleDelay + r * std::fabs(c->m_maxSampleDelay - c->m_minSampleDelay);
}

void DestructableEntity::StartAmbient() {
  const texp_DestructableEntity* c = destructClass(this);
  if (ambient == nullptr || c == nullptr) return;
  ambient->flags |= AmbientSound::STARTED;
  ambient->volume = c->m_positionalSampleVolume;
  ambient->loop = c->m_loopPositionalSample != 0;
  ambient->range = c->m_positionalSampleRange;
  ambient->startTimer = 0.0f;
}

void DestructableEntity::StopAmbient() {
  if (ambient == nullptr) return;
  if (ambient->handle != -1) zsStopVoice(ambient->handle);
  ambient->handle = -1;
  ambient->flags &= uint8_t(~(AmbientSound::STARTED | AmbientSound::PLAYING));
}

void DestructableEntity::UpdateAmbient(float frameTime, bool running) {
  AmbientSound* a = ambient;
  if (a == nullptr || !(a->flags & AmbientSound::STARTED)) return;
  if (a->flags & AmbientSound::PLAYING) {
    // The end of the sound frees its voice; one that does not repeat is done.
    if (zsGetVoiceState(a->handle) != 0) return;
    a->handle = -1;
    a->flags &= uint8_t(~AmbientSound::PLAYING);
    if (!(a->flags & AmbientSound::REPEATS)) a->flags &= uint8_t(~AmbientSound::STARTED);
    return;
  }
  if ((a->flags & (AmbientSound::REPEATS | AmbientSound::PLAYED)) == (AmbientSound::REPEATS | AmbientSound::PLAYED)) {
    a->repeatTimer -= frameTime;
    if (a->repeatTimer > 0.0f) return;
    a->repeatTimer = AmbientDelay();
  }
  if (a->volume == -1 || !running) return;
  a->startTimer -= frameTime;
  if (a->startTimer > 0.0f) return;
  ZVector at = transform.position;
  at.w = 1.0f;
  // The voice follows the entity.
  const ZSOUNDPOSITIONFUNC follow = [](ZVector* position, int, void* user) {
    *position = static_cast<DestructableEntity*>(user)->transform.position;
    position->w = 1.0f;
  };
  a->handle = TheSoundFXManager != nullptr
                  ? TheSoundFXManager->PlaySample3DRangeByCrc(a->sample, &at, follow, this, float(a->volume) / 255.0f,
                                                              0.0f, a->loop, 0, a->range)
                  : -1;
  if (a->handle == -1) {
    // Refused: the entity stays silent from now on.
    delete ambient;
    ambient = nullptr;
    return;
  }
  a->flags |= AmbientSound::PLAYING | AmbientSound::PLAYED;
}

ExplodableEntity::ExplodableEntity(const char* name) : DestructableEntity(name) { kindFlags |= EKF_EXPLODABLE; }

namespace {
ExplodableSurroundings* gExplodableSurroundings = nullptr;
}  // namespace

void SetExplodableSurroundings(ExplodableSurroundings* surroundings) { gExplodableSurroundings = surroundings; }

int32_t ExplodableEntity::TakeDamage(float amount, int32_t damageKind, GameEntity* source) {
  attacker = source;
  return DestructableEntity::TakeDamage(amount, damageKind, source);
}

void ExplodableEntity::Destroy() {
  if (destroyed) return;
  DestructableEntity::Destroy();
  exploded = 1;
  const auto* c = ClassIs(m_class, texp_ExplodableEntity::kInfo.typeId) ? static_cast<texp_ExplodableEntity*>(m_class)
                                                                        : nullptr;
  if (c == nullptr) return;
  zkPrintf("ExplodableEntity: [%s] explodes, range %.0f, strength %d\n", m_name, double(c->m_explosionRange),
           int(c->m_explosionStrength));
  ZVector at = transform.position;
  at.w = 1.0f;
  // The explosion itself belongs to the explosion system, built with the characters.
  if (gExplodableSurroundings != nullptr)
    gExplodableSurroundings->Explode(attacker, c->m_effectName, at, c->m_explosionRange, int32_t(c->m_explosionStrength),
                  c->m_explosionScale, uint32_t(uint8_t(c->m_explosionDebris)));
}

// ---------------------------------------------------------------------------
// SkyBoxEntity
// ---------------------------------------------------------------------------

SkyBoxEntity::SkyBoxEntity(const char* name) : PropEntity(name) {
  // Drawn by the world before everything else, not by the prop walks.
  m_kind = CTNODE_SKYBOX;
}

void SkyBoxEntity::OnLoad(CTWorld* world, int pass) {
  if (CTEntityClass* c = m_class; ClassIs(c, texp_PropEntity::kInfo.typeId))
    static_cast<texp_PropEntity*>(c)->m_drawOrder = 0;
  PropEntity::OnLoad(world, pass);
  passBits = 0;
}

void SkyBoxEntity::Update() {
  if (m_instance == nullptr || m_instance->model == nullptr) return;
  // The sky's animation (its model's first) runs round in frames of 1/60 s.
  animTime += FrameFactor;
  if (m_instance->segments != nullptr && m_instance->segmentCount > 0) {
    const ZAnimSegment& animation = m_instance->segments[0];
    const float length = float(animation.end - animation.start) / 1024.0f;
    // Round as often as it takes: an animation shorter than a step would
    // otherwise fall behind for good. One of no length stays on its frame.
    if (length > 0.0f && animTime > length) animTime = std::fmod(animTime, length);
    if (!(length > 0.0f)) animTime = 0.0f;
  }
  zaSetNodeAnimationFrame(m_instance, nullptr, int32_t(animTime * 1024.0f), 1);
  zaUpdateActorInstance(m_instance, 1);
}

void SkyBoxEntity::RenderPass3() {
  // The sky's third-pass meshes are drawn unblended over its first pass.
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 0, 0);
  DrawModel(0x4);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
}

void SkyBoxEntity::Render() {
  if (m_instance == nullptr || m_instance->model == nullptr) return;
  // Behind everything: no depth writes, no fog, and a far clip that takes the whole model in.
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_FOG, 0, 0);
  const float nearClip = TheGameSettings != nullptr ? TheGameSettings->nearClip : 5.0f;
  zdSetClipDistances(nearClip, 100000.0f);
  zdApplyCamera();
  DrawModel(0x1);
  RenderPass3();
  zdSetClipDistances(nearClip, TheGameSettings != nullptr ? TheGameSettings->farClip : 40000.0f);
  zdApplyCamera();
  zdPopRenderState(ZRENDERSTATE_FOG);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
}

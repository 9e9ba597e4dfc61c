// Litter, bullet holes and dropped clips live with the other world entities;
// the characters, their weapons and the stage's view live above or beside
// them, so the links between them are made here.
#include "game/stage/litterhooks.h"

#include <algorithm>
#include <vector>

#include "engine/display/view.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "game/characters/characterentity.h"
#include "game/characters/shotimpact.h"
#include "game/characters/weaponsystem.h"
#include "game/characters/player.h"
#include "game/entities/bulletholes.h"
#include "game/entities/droppedclips.h"
#include "game/entities/littersystem.h"
#include "game/fx/fxdraw.h"
#include "game/shell/resourceactor.h"
#include "game/shell/package.h"
#include "game/shell/resources.h"
#include "game/stage/maingamestate.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/maingameworld.h"
#include "game/world/worldsector.h"

namespace {

// The hole textures by decal kind, all in "general\effects".
constexpr const char* kHoleTextures[BulletHoleManager::kTextures] = {
    "bullet_9mm.tga", "bullet_9mm_con.tga", "bullet_9mm_met.tga", "bullet_9mm_woo.tga",
    "decal_foam.bmp", "bullet_9mm_can.tga", "bullet_9mm_trp.tga",
};
// Filled by CreateLitterSystems in the order of kHoleTextures and lent to the bullet hole manager
// as a whole, so the manager has to go before the textures are released.
ResourceTexture* gHoleTextures[BulletHoleManager::kTextures] = {};
// The light-decal model's transform (each light decal poses its instance itself).
TransformState gLightDecalPose;

CharacterEntity* Hero() {
  return ControlledHero();
}

// The character must not be null. Without a weapon in hand the result is false and the pose is
// left unwritten.
bool ClipPose(CharacterEntity* character, ClipDropPose* out) {
  CWeapon* w = character->currentWeapon;
  if (w == nullptr) return false;
  out->weaponKind = int32_t(w->kind);
  out->clipModel = w->ammoClass;  // the clip models are the ammunition pickups' models
  w->GetShellEjectPosition(&out->position);
  out->rotation = w->orientation;
  return true;
}

// The range is tested before the index is used. A pickup model that has not finished loading gives
// null, just like one that does not exist.
ZActorInstance* ClipInstance(int32_t clipModel) {
  if (clipModel < 0 || clipModel >= kAmmoClassCount) return nullptr;
  ResourceActor* m = TheWeaponSystem.pickupModel[clipModel];
  return m != nullptr && m->loaded ? m->instance : nullptr;
}

// The sun pointer serves only as a yes or no here: its position is not passed on. AddLitBulletHole
// is the variant that hands over the shot and the sun. The single size is used for both
// dimensions.
void AddBulletHole(const ZVector& point, const ZVector& normal, int32_t kind, float size, GameEntity* owner,
                   const ZVector* sun) {
  if (TheBulletHoleManager == nullptr) return;
  ZVector n = normal;
  TheBulletHoleManager->AddDecal(point, &n, kind, size, size, owner, sun != nullptr ? 1 : 0);
}

// The level's sun, a node named "thesun".
bool SunPosition(ZVector* out) {
  // Looked up by name on each call, so no node pointer is held from one level to the next.
  CTWorldNode* sun = CurrentWorld != nullptr ? CurrentWorld->FindNode("thesun") : nullptr;
  if (sun == nullptr) return false;
  *out = sun->m_position;
  out->w = 1.0f;
  return true;
}

void AddLitBulletHole(const ZVector& point, const ZVector& normal, int32_t kind, float size, GameEntity* entity,
                      const ZVector& shot, const ZVector& sun) {
  if (TheBulletHoleManager == nullptr) return;
  ZVector n = normal;
  TheBulletHoleManager->AddDecal(point, &n, kind, size, size, entity, 1, &shot, &sun);
}

// The bullet hole manager keeps the holes of the characters' shots.
class StageShotHoles : public ShotHoles {
 public:
  // The "::" in these overrides picks the function above of the same name; without it each method
  // would call itself without end.
  void AddBulletHole(const ZVector& point, const ZVector& normal, int32_t decalKind, float size, GameEntity* owner,
                     const ZVector* sunDirection) override {
    ::AddBulletHole(point, normal, decalKind, size, owner, sunDirection);
  }
  bool SunPosition(ZVector* out) override { return ::SunPosition(out); }
  void AddLitBulletHole(const ZVector& point, const ZVector& normal, int32_t decalKind, float size, GameEntity* entity,
                        const ZVector& shotDirection, const ZVector& lightPosition) override {
    ::AddLitBulletHole(point, normal, decalKind, size, entity, shotDirection, lightPosition);
  }
};
StageShotHoles gShotHoles;

// The enabled light-beam node nearest the point, among the sectors around
// the controlled hero (the first one found wins a tie).
bool NearestLightBeam(const ZVector& point, ZQuaternion* rotation) {
  CharacterEntity* hero = Hero();
  if (hero == nullptr || CurrentWorld == nullptr) return false;
  // One slot for each sector of the world, so the query has room for every overlap. The max keeps
  // a negative count from turning into a huge size.
  std::vector<int32_t> found(size_t(std::max(CurrentWorld->m_sectorCount, 0)));
  const int32_t n =
      CurrentWorld->FindSectorsOverlapping(hero->boundsMin, hero->boundsMax, found.data(), int32_t(found.size()));
  const CTWorldNode* best = nullptr;
  float bestDistance = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    CTWorldSector* sector = CurrentWorld->m_sectors[found[i]];
    if (sector == nullptr) continue;
    // A return inside the lambda skips just that node; the ring and the remaining sectors are
    // still searched.
    ForEachInKindRing(sector, CTNODE_REFPOINT, [&](CTWorldNode* node) {
      if (!node->IsEnabled() || node->m_class == nullptr ||
          node->m_class->m_typeId != texp_LightBeamOrientation::kInfo.typeId)
        return;
      const float dx = node->m_position.x - point.x, dy = node->m_position.y - point.y,
                  dz = node->m_position.z - point.z;
      // The squared distance is enough for comparing, so no root is taken: offsets (3, 4, 0) give
      // 25 and beat (6, 0, 0) with 36.
      const float d = dx * dx + dy * dy + dz * dz;
      if (best == nullptr || d < bestDistance) best = node, bestDistance = d;
    });
  }
  if (best == nullptr) return false;
  *rotation = best->m_rotation;
  return true;
}

// What stands of an entity that carries holes: its health, and its sector.
bool EntityStands(GameEntity* e) {
  const CTWorldNode* node = e != nullptr ? e->Node() : nullptr;
  if (node == nullptr || !ClassIs(node->m_class, texp_DestructableEntity::kInfo.typeId)) return true;
  return static_cast<const texp_DestructableEntity*>(node->m_class)->m_health != 0;
}

// Whether a package's index (sorted by name CRC) holds a file; quietly.
bool PackageHolds(ZPackage* package, uint32_t nameCrc) {
  // An empty package gives hi = -1 and the loop never runs. With 5 files the search starts at
  // entry 2; if that CRC is too small, lo becomes 3 and entry 3 is next. The index must be in
  // ascending unsigned order for this to work.
  int32_t lo = 0, hi = int32_t(package->fileCount) - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const ZPackageEntry* e = zkGetPackageEntry(package, mid);
    if (e == nullptr) return false;
    if (e->nameCRC == nameCrc) return true;
    if (e->nameCRC < nameCrc)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return false;
}

// The sectors looked at since they became active (no heap: it outlives levels).
struct CheckedSectors {
  static constexpr int32_t kRoom = 256;
  const WorldSectorBaseBase* list[kRoom] = {};
  int32_t count = 0;
  // Only the first count slots are valid; those behind them may hold pointers left over from
  // before.
  int32_t Find(const WorldSectorBaseBase* s) const {
    for (int32_t i = 0; i < count; ++i)
      if (list[i] == s) return i;
    return -1;
  }
  void clear() { count = 0; }
};
// The sectors are compared by address and not read through this list. It has to be cleared with
// each world, since a new sector could stand at an old one's address and pass for already looked
// at.
CheckedSectors gLightDecalChecked;

// The world's light-decal model: made once, by the first sector that becomes
// active with a package that holds it.
void FindLightDecalActor() {
  // UpdateBulletHoles calls this every frame; once the manager has its actor the search ends here.
  if (TheBulletHoleManager == nullptr || TheBulletHoleManager->lightDecalActor != nullptr || CurrentWorld == nullptr)
    return;
  static const uint32_t kName = zkStringCRC("o_lightdecal001");
  for (int32_t i = 0; i < CurrentWorld->m_sectorCount; ++i) {
    WorldSectorBaseBase* s = CurrentWorld->Sector(i);
    if (s == nullptr) continue;
    const int32_t seen = gLightDecalChecked.Find(s);
    if (!s->active) {
      // The last entry fills the gap: with 3 listed and entry 0 leaving, entry 2 moves to slot 0
      // and the count becomes 2. Order does not matter to Find. The sector will be looked at again
      // if it becomes active later.
      if (seen >= 0) gLightDecalChecked.list[seen] = gLightDecalChecked.list[--gLightDecalChecked.count];
      continue;
    }
    // A sector whose package is not open yet is not listed, so the next frame tries it again.
    if (seen >= 0 || s->package == nullptr || s->package->handle == nullptr) continue;
    if (gLightDecalChecked.count >= CheckedSectors::kRoom) return;
    // Listed before the search, so a package without the model is searched once per activation and
    // not every frame.
    gLightDecalChecked.list[gLightDecalChecked.count++] = s;
    if (!PackageHolds(s->package->handle, kName)) continue;
    auto* actor = new ResourceActor(s->packageCrc, "o_lightdecal001", &gLightDecalPose, 7, nullptr);
    if (actor == nullptr) return;
    if (TheGameResourceManager != nullptr) TheGameResourceManager->Add(actor);
    TheBulletHoleManager->SetLightDecalActor(actor);
    return;
  }
}

class StageClipDropSurroundings final : public ClipDropSurroundings {
 public:
  bool Pose(CharacterEntity* character, ClipDropPose* out) override { return ClipPose(character, out); }
  bool CastRay(const ZVector& from, const ZVector& along, ClipDropHit* hit) override {
    return ClipDropProbeWorld(from, along, hit);
  }
  ZActorInstance* ClipInstance(int32_t clipModel) override { return ::ClipInstance(clipModel); }
  // The rotation is written only when there is a controlled hero; on false the caller's value
  // stands.
  bool HeroRotation(ZQuaternion* out) override {
    CharacterEntity* hero = Hero();
    if (hero == nullptr) return false;
    *out = hero->transform.rotation;
    return true;
  }
};
StageClipDropSurroundings stageClipDropSurroundings;

class StageBulletHoleSurroundings final : public BulletHoleSurroundings {
 public:
  int32_t CountSurfaces(const ZVector& point, float halfSize) override {
    return CountBulletHoleSurfaces(point, halfSize);
  }
  bool HeroTint(int32_t rgb[3]) override {
    CharacterEntity* hero = Hero();
    if (hero == nullptr || hero->model == nullptr) return false;
    // Read from the hero's model at each call, so the caller gets the tint as it is now.
    for (int32_t c = 0; c < 3; ++c) rgb[c] = hero->model->tint[c];
    return true;
  }
  bool OwnerShown(GameEntity* e) override {
    // Shown needs more than alive: the entity must stand and its sector must be active. An entity
    // that belongs to no sector is judged by its health alone.
    return EntityStands(e) && (e->sector == nullptr || static_cast<WorldSectorBaseBase*>(e->sector)->active != 0);
  }
  bool NearestLightBeam(const ZVector& point, ZQuaternion* rotation) override {
    return ::NearestLightBeam(point, rotation);
  }
  bool OwnerAlive(GameEntity* owner) override { return EntityStands(owner); }
};
StageBulletHoleSurroundings stageBulletHoleSurroundings;

class StageLitterSurroundings final : public LitterSurroundings {
 public:
  bool HeroPosition(ZVector* out) override {
    CharacterEntity* hero = Hero();
    if (hero == nullptr) return false;
    *out = hero->transform.position;
    return true;
  }
  bool SphereInView(const ZVector& centre, float radius) override {
    ZVector c = centre;
    return zdTestSphereInView(&c, radius) != 0;
  }
  float ViewDepth(const ZVector& p) override {
    // With w = 1 the point also takes the view matrix's translation; with 0 it would only be
    // rotated, and the depth would ignore where the camera is.
    ZVector in{p.x, p.y, p.z, 1.0f}, out{};
    zMatrixTransformVector4(&out, &zdViewState.view, &in);
    return out.z;
  }
  // The "::" names the global, not this method. The stage sets it to the far clip distance times
  // 0.00006666667, so 15000 gives about 1 and 30000 about 2.
  float FarClipScale() override { return ::FarClipScale; }
};
StageLitterSurroundings stageLitterSurroundings;

}  // namespace

// Hands over pointers to file-scope objects, so the links stay valid from one level to the next
// and need not be set again.
void InstallLitterHooks() {
  SetClipDropSurroundings(&stageClipDropSurroundings);
  SetShotHoles(&gShotHoles);
  SetBulletHoleSurroundings(&stageBulletHoleSurroundings);
  SetLitterSurroundings(&stageLitterSurroundings);
}

void CreateLitterSystems() {
  // Whatever an earlier stage left is taken down first, so a second call rebuilds the systems and
  // does not leak them.
  DestroyLitterSystems();
  gLightDecalChecked.clear();
  // The local pointer is not kept: updating, drawing and destruction go through TheLitterSystem.
  if (LitterSystem* litter = new LitterSystem) litter->Init();
  if (BulletHoleManager* holes = new BulletHoleManager) {
    for (int32_t i = 0; i < BulletHoleManager::kTextures; ++i)
      gHoleTextures[i] = AcquireEffectTexture(zkStringCRC(kHoleTextures[i]));
    // Comes after the loop, so the manager receives the array with its textures already acquired.
    holes->SetContext(gHoleTextures);
  }
  TheClipDropManager.Init();
}

void DestroyLitterSystems() {
  gLightDecalChecked.clear();
  TheClipDropManager.Shutdown();
  // The manager goes before the textures it was lent. Deleting null does nothing, so the call from
  // CreateLitterSystems before the first stage is fine here.
  delete TheBulletHoleManager;
  // Taken by reference, so that the null is written into the array itself and no slot keeps a
  // released texture.
  for (ResourceTexture*& t : gHoleTextures) {
    ReleaseEffectTexture(t);
    t = nullptr;
  }
  if (LitterSystem* litter = TheLitterSystem) {
    litter->Shutdown();
    delete litter;
  }
}

void UpdateLitter(float seconds, float ticks) {
  if (TheLitterSystem != nullptr) TheLitterSystem->Update(seconds, ticks);
}
void UpdateBulletHoles(float seconds) {
  if (TheBulletHoleManager == nullptr) return;
  // Before the update, so a light-decal model found in this frame is already set when the manager
  // runs.
  FindLightDecalActor();
  TheBulletHoleManager->Update(seconds);
}
void RenderBulletHolesSecondPass() {
  if (TheBulletHoleManager != nullptr) TheBulletHoleManager->RenderPass2();
}
// The clip manager is an object, not a pointer, so unlike the other two systems it needs no null
// test.
void UpdateDroppedClips(float seconds) { TheClipDropManager.Update(seconds); }

void RenderLitterSystems() {
  if (TheLitterSystem != nullptr) TheLitterSystem->Render();
  TheClipDropManager.Render();
}
void RenderBulletHoles() {
  if (TheBulletHoleManager != nullptr) TheBulletHoleManager->Render();
}

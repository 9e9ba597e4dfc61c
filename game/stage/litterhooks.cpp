// Litter, bullet holes and dropped clips live with the other world entities;
// the characters, their weapons and the stage's view live above or beside
// them, so the links between them are made here.
#include "game/stage/litterhooks.h"

#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "game/characters/characterentity.h"
#include "game/characters/shotimpact.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/bulletholes.h"
#include "game/entities/droppedclips.h"
#include "game/entities/littersystem.h"
#include "game/fx/fxdraw.h"
#include "game/shell/resourceactor.h"
#include "game/shell/resources.h"
#include "game/stage/maingamestate.h"

namespace {

// The hole textures by decal kind, all in "general\effects".
constexpr const char* kHoleTextures[BulletHoleManager::kTextures] = {
    "bullet_9mm.tga", "bullet_9mm_con.tga", "bullet_9mm_met.tga", "bullet_9mm_woo.tga",
    "decal_foam.bmp", "bullet_9mm_can.tga", "bullet_9mm_trp.tga",
};
ResourceTexture* gHoleTextures[BulletHoleManager::kTextures] = {};

CharacterEntity* Hero() {
  return TheCharacterHooks.controlledHero != nullptr ? TheCharacterHooks.controlledHero() : nullptr;
}

bool ClipPose(CharacterEntity* character, ClipDropPose* out) {
  CWeapon* w = character->currentWeapon;
  if (w == nullptr) return false;
  out->weaponKind = int32_t(w->kind);
  out->clipModel = w->ammoClass;  // the clip models are the ammunition pickups' models
  w->GetShellEjectPosition(&out->position);
  out->rotation = w->orientation;
  return true;
}

ZActorInstance* ClipInstance(int32_t clipModel) {
  if (clipModel < 0 || clipModel >= kAmmoClassCount) return nullptr;
  ResourceActor* m = TheWeaponSystem.pickupModel[clipModel];
  return m != nullptr && m->loaded ? m->instance : nullptr;
}

void AddBulletHole(const ZVector& point, const ZVector& normal, int32_t kind, float size, const ZVector* sun) {
  if (TheBulletHoleManager == nullptr) return;
  ZVector n = normal;
  TheBulletHoleManager->AddDecal(point, &n, kind, size, size, nullptr, sun != nullptr ? 1 : 0);
}

}  // namespace

void InstallLitterHooks() {
  TheCharacterHooks.spawnClip = [](CharacterEntity* c) { TheClipDropManager.SpawnClip(c); };
  ClipDropWorld.pose = &ClipPose;
  ClipDropWorld.clipInstance = &ClipInstance;
  ClipDropWorld.heroRotation = [](ZQuaternion* out) {
    CharacterEntity* hero = Hero();
    if (hero == nullptr) return false;
    *out = hero->transform.rotation;
    return true;
  };
  ShotImpacts.addBulletHole = &AddBulletHole;
  BulletHoleWorld.countSurfaces = &CountBulletHoleSurfaces;
  BulletHoleWorld.heroTint = [](int32_t rgb[3]) {
    CharacterEntity* hero = Hero();
    if (hero == nullptr || hero->model == nullptr) return false;
    for (int32_t c = 0; c < 3; ++c) rgb[c] = hero->model->tint[c];
    return true;
  };
  LitterWorld.heroPosition = [](ZVector* out) {
    CharacterEntity* hero = Hero();
    if (hero == nullptr) return false;
    *out = hero->transform.position;
    return true;
  };
  LitterWorld.viewDepth = [](const ZVector& p) {
    ZVector in{p.x, p.y, p.z, 1.0f}, out{};
    zMatrixTransformVector4(&out, &zdViewState.view, &in);
    return out.z;
  };
  LitterWorld.farClipScale = []() { return FarClipScale; };
}

void CreateLitterSystems() {
  DestroyLitterSystems();
  if (LitterSystem* litter = new LitterSystem) litter->Init();
  if (BulletHoleManager* holes = new BulletHoleManager) {
    for (int32_t i = 0; i < BulletHoleManager::kTextures; ++i)
      gHoleTextures[i] = AcquireEffectTexture(zkStringCRC(kHoleTextures[i]));
    holes->SetContext(gHoleTextures);
  }
  TheClipDropManager.Init();
}

void DestroyLitterSystems() {
  TheClipDropManager.Shutdown();
  delete TheBulletHoleManager;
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
  if (TheBulletHoleManager != nullptr) TheBulletHoleManager->Update(seconds);
}
void UpdateDroppedClips(float seconds) { TheClipDropManager.Update(seconds); }

void RenderLitterSystems() {
  if (TheLitterSystem != nullptr) TheLitterSystem->Render();
  TheClipDropManager.Render();
  if (TheBulletHoleManager != nullptr) TheBulletHoleManager->Render();
}

/*
 * Simulates ejected cartridge cases in a fixed pool of slots and draws them. EjectShell fills a
 * slot from the pose that the casing world reports, Update moves, spins and bounces it until its
 * life runs out, and Render draws it through one actor instance shared by its kind. World queries
 * go through theCasingWorld, which may be null and is tested before use. LoadCasingModel has to
 * succeed for a kind before its casings show, and Init must follow a Shutdown before models are
 * loaded again.
 */
#include "game/fx/shellmanager.h"

#include "engine/actor/zactor.h"
#include "engine/display/renderstate.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/audio/soundfxmanager.h"
#include "game/fx/effectmanager.h"
#include "game/fx/fxdraw.h"

namespace {
CasingWorld* theCasingWorld = nullptr;
}  // namespace

void SetCasingWorld(CasingWorld* world) { theCasingWorld = world; }
CasingWorld* TheCasingWorld() { return theCasingWorld; }
CShellManager TheShellManager;

namespace {

constexpr float kPi = 3.14159265f;
constexpr int32_t kSniperRifle = 13;
constexpr int32_t kChaingun = 17;

// Indexed by casingKind, so the row order is part of the contract with ShellEjectPose.
const struct {
  const char* model;
  const char* texture;
} kCasings[CShellManager::kKinds] = {
    {"shells\\models\\brass_shell_casing.obe", "shells\\textures\\shell_casing.bmp"},
    {"shells\\models\\shotgun_shell.obe", "shells\\textures\\shotgun_casing.bmp"},
    {"shells\\models\\chaingun_shell_casing.obe", "shells\\textures\\shell_casing.bmp"},
};

// Stays within 0 to 1 as long as zRandom returns 0 to 32767.
float UnitDraw() { return float(zRandom()) / 32767.0f; }
float Dot(const ZVector& a, const ZVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Draw reads only the world matrix, so a changed position or rotation shows only after this has
// run.
void Compose(CShell& s) {
  ZMatrix r;
  zMatrixFromQuaternion(&r, &s.rotation);
  zMatrixCompose(&s.world, s.position.x, s.position.y, s.position.z, &r, 1.0f, 1.0f, 1.0f);
}

bool PlayerPistol(CharacterEntity* owner) {
  return owner != nullptr && theCasingWorld != nullptr && theCasingWorld->PlayerWithStandardPistol(owner);
}

}  // namespace

void CShell::Clear() {
  casingKind = 0;
  world = ZMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  position = ZVector{0, 0, 0, 1};
  rotation = ZQuaternion{0, 0, 0, 1};
  life = 0.0f;
  active = flying = visible = moving = 0;
  earlyEndArmed = 0;
  soundPlayed = 0;
  owner = nullptr;
}

// The instance is shared by the casings of a kind, so its matrix is overwritten just before each
// draw. The ambient light set here is global; Render puts the old one back.
void CShell::Draw(ZActorInstance* instance) const {
  if (instance == nullptr) return;
  instance->world = world;
  zaSetAmbientLight(light[0], light[1], light[2]);
  zaDrawActorInstance(instance, 7, 4);
}

CShellManager::CShellManager() {
  for (CShell& s : shells) s.Clear();
}

// Drops the pointers without deleting anything, so instances still held must have gone through
// Shutdown first.
void CShellManager::Init() {
  for (int32_t k = 0; k < kKinds; ++k) models[k] = nullptr, instances[k] = nullptr;
}

void CShellManager::Shutdown() {
  // The casings still flying name characters of the world that goes with
  // this call; one left active would reach a freed owner in the next world.
  for (CShell& s : shells) s.Clear();
  // The model pointers stay set here. Until Init clears them, LoadCasingModel returns the
  // remembered model early and makes no new instance.
  for (ZActorInstance*& instance : instances) {
    if (instance != nullptr) zaDeleteActorInstance(instance);
    instance = nullptr;
  }
}

ZActor* CShellManager::LoadCasingModel(int32_t kind) {
  if (kind < 0 || kind >= kKinds) return nullptr;
  if (models[kind] != nullptr) return models[kind];
  ZPackage* package = theCasingWorld != nullptr ? theCasingWorld->WeaponsPackage() : nullptr;
  // The texture is asked for without a package first, then from the weapons' package. Failing to
  // find it does not stop the model from loading.
  if (zLoadResource(nullptr, kCasings[kind].texture, ZRESOURCETYPE_TEXR, ZRESOURCE_GROUP_NONE) == nullptr &&
      package != nullptr)
    zLoadResource(package, kCasings[kind].texture, ZRESOURCETYPE_TEXR, ZRESOURCE_GROUP_NONE);
  ZActor* model = package != nullptr ? reinterpret_cast<ZActor*>(zLoadResource(
                                           package, kCasings[kind].model, ZRESOURCETYPE_ACTR, ZRESOURCE_GROUP_NONE))
                                     : nullptr;
  // Nothing is remembered on failure, so the next call tries again.
  if (model == nullptr) {
    zkPrintf("CShellManager::LoadCasingModel: *** WARNING *** no casing model \"%s\"\n", kCasings[kind].model);
    return nullptr;
  }
  models[kind] = model;
  ZActorInstance* instance = zaCreateActorInstance(nullptr, model, 1, "shellmanager", __LINE__);
  if (instance != nullptr) {
    instance->position = ZVector{0, 0, 0, 1};
    instance->orientation = ZQuaternion{0, 0, 0, 1};
    zaUpdateActorInstance(instance, 1);
  }
  instances[kind] = instance;
  return model;
}

// Life counts down from kLife, so the least life marks the earliest ejection. The comparison is
// strict: ties keep the lower slot, and slot 0 is returned if none is below kLife.
CShell* CShellManager::FindOldestShell() {
  CShell* oldest = &shells[0];
  float least = kLife;
  for (CShell& s : shells)
    if (s.life < least) least = s.life, oldest = &s;
  return oldest;
}

int32_t CShellManager::ActiveCount() const {
  int32_t n = 0;
  for (const CShell& s : shells) n += s.active ? 1 : 0;
  return n;
}

void CShellManager::EjectShell(CharacterEntity* character) {
  if (character == nullptr || theCasingWorld == nullptr) return;
  ShellEjectPose pose;
  if (!theCasingWorld->EjectPose(character, &pose) || pose.weaponKind < 0) return;
  if (pose.weaponKind == kSniperRifle) return;
  if (pose.weaponKind == kChaingun && UnitDraw() < 0.5f) return;  // half of the shots eject
  CShell* s = nullptr;
  for (CShell& candidate : shells)
    if (!candidate.active) {
      s = &candidate;
      break;
    }
  if (s == nullptr) s = FindOldestShell();
  // Tested before the slot is written, so a casing picked for reuse flies on untouched.
  if (!pose.hasModel) return;
  s->life = kLife;
  s->active = s->flying = s->visible = s->moving = 1;
  s->soundPlayed = 0;
  s->earlyEndArmed = 0;
  const float r1 = UnitDraw();
  const float r2 = UnitDraw();
  // Launch velocity in the muzzle's frame: 250 to 350 along x and 60 to 140 along y. Draws of r2 =
  // 0.5 and r1 = 0.25 give 300 and 80.
  const ZVector local{250.0f + 100.0f * r2, 60.0f + 80.0f * r1, 0.0f, 1.0f};
  s->owner = character;
  s->position = pose.position;
  s->position.w = 1.0f;
  s->rotation = pose.rotation;
  ZMatrix turn = pose.muzzle;
  // A velocity needs only the muzzle's rotation, so the translation row is cleared.
  turn.m[3][0] = turn.m[3][1] = turn.m[3][2] = 0.0f;
  zMatrixRotateVector(&s->velocity, &turn, &local);
  s->velocity.w = 1.0f;
  s->acceleration = ZVector{0.0f, -1500.0f, 0.0f, 1.0f};
  s->previous = s->position;
  s->casingKind = pose.casingKind;
  const float sz = 6.0f * UnitDraw() * kPi / 180.0f;
  const float sy = 6.0f * UnitDraw() * kPi / 180.0f;
  const float sx = 6.0f * UnitDraw() * kPi / 180.0f;
  // The small angles serve directly as the quaternion's vector part beside w = 1, which turns the
  // casing by about twice the angle: 6 degrees on one axis gives roughly 12 per step. It is not
  // unit length, so StepShell normalises after each multiplication.
  s->spin = ZQuaternion{sx, sy, sz, 1.0f};
  Compose(*s);
  int32_t rgb[3];
  if (theCasingWorld != nullptr && theCasingWorld->SampleLight(s->position, rgb)) {
    // Halving and adding 60 lifts dark places and mutes bright ones: 0 becomes 60, 200 becomes
    // 160. The light is sampled once and kept for the casing's whole life.
    for (int c = 0; c < 3; ++c) s->light[c] = uint8_t(rgb[c] / 2 + 60);
  } else {
    s->light[0] = s->light[1] = s->light[2] = 90;
  }
}

void CShellManager::StepShell(CShell& s, float dt) {
  s.life -= dt;
  if (s.life <= 0.0f) {
    s.active = s.flying = s.visible = 0;
    return;
  }
  // A casing at rest skips the physics, but its life has already been counted down above, so it
  // still vanishes on time.
  if (!s.moving) return;
  StepMotion(&s.position, &s.velocity, s.acceleration, dt);
  ZQuaternion turned;
  zQuaternionMultiply(&turned, &s.rotation, &s.spin);
  zQuaternionNormalise(&s.rotation, &turned);
  Compose(s);
  if (s.earlyEndArmed) {
    s.earlyEndTimer -= dt;
    if (s.earlyEndTimer <= 0.0f) {
      s.active = s.flying = s.visible = 0;
      return;
    }
  }
  ShellHit hit;
  // The ray spans the whole step, so a fast casing cannot pass through a thin surface between two
  // positions.
  if (theCasingWorld != nullptr && theCasingWorld->CastRay(s.previous, s.position, s.owner, &hit)) {
    if (hit.material == 10 || hit.material == 45) {
      // Water: a splash, and the casing sinks on through the surface.
      if (ActiveEffectManager != nullptr)
        ActiveEffectManager->StartEffect("bulletsplash", new CFixedEffectTransform(hit.point), 1.0f);
      if (PlayerPistol(s.owner) && TheSoundFXManager != nullptr)
        TheSoundFXManager->PlaySampleByCrc(zkStringCRC("s_ge_impactwater_00.wav"), 1.0f);
    } else {
      const ZVector& n = hit.normal;
      const float vn = Dot(s.velocity, n);
      const ZVector tangent{s.velocity.x - vn * n.x, s.velocity.y - vn * n.y, s.velocity.z - vn * n.z, 0.0f};
      // Taking away 1.3 times the normal speed reverses it and keeps 30 percent: vn = -400 becomes
      // +120.
      s.velocity.x -= 1.3f * vn * n.x;
      s.velocity.y -= 1.3f * vn * n.y;
      s.velocity.z -= 1.3f * vn * n.z;
      // The factor runs from 0 to 2, so the sliding speed ends between unchanged and fully
      // reversed: 0.5 halves it, 1.5 sends half of it backwards.
      const float take = 2.0f * UnitDraw();
      s.velocity.x -= take * tangent.x;
      s.velocity.y -= take * tangent.y;
      s.velocity.z -= take * tangent.z;
      const ZVector off{s.position.x - hit.point.x, s.position.y - hit.point.y, s.position.z - hit.point.z, 0.0f};
      // An end point behind the surface gives a negative depth, so subtracting it puts the casing
      // in front. With 4 units of penetration and a draw of 0.5, depth is -2 and the casing sits 2
      // units out.
      const float depth = UnitDraw() * Dot(off, n);
      s.position = ZVector{hit.point.x - depth * n.x, hit.point.y - depth * n.y, hit.point.z - depth * n.z, 1.0f};
      if (!s.soundPlayed) {
        if (PlayerPistol(s.owner) && TheSoundFXManager != nullptr) {
          const float distance = theCasingWorld->ImpactSoundDistance();
          ZVector at = hit.point;
          TheSoundFXManager->PlaySample3DByCrc(zkStringCRC("s_ge_dropshell_00.wav"), &at, 1.0f, 0.0f, 0, 0,
                                               100.0f * distance);
        }
        // Set on the first solid hit even when no sound was played, so later bounces stay silent.
        s.soundPlayed = 1;
      }
      // Compares squared speed: 225 is 15 units per second.
      if (Dot(s.velocity, s.velocity) < 225.0f) {
        // At rest, lying flat with a random heading.
        s.velocity = ZVector{0, 0, 0, 0};
        s.acceleration = ZVector{0, 0, 0, 0};
        zQuaternionRotationY(&s.rotation, 2.0f * kPi * UnitDraw());
        Compose(s);
        s.moving = 0;
      }
    }
  }
  // Taken after the bounce correction, so the next ray starts from the corrected side of the
  // surface.
  s.previous = s.position;
}

void CShellManager::Update(float dt) {
  for (CShell& s : shells)
    if (s.active && s.flying) StepShell(s, dt);
}

void CShellManager::Render() {
  if (theCasingWorld != nullptr && theCasingWorld->CutsceneRunning()) return;
  int ambient[4] = {0, 0, 0, 0};
  zaGetAmbientLight(ambient);
  zdPushRenderState(ZRENDERSTATE_LIGHTING, 1, 0);
  // The kind comes from the casing world unchecked, so it is range-tested here; a bad kind or a
  // missing instance draws nothing.
  for (const CShell& s : shells)
    if (s.active && s.visible) s.Draw(s.casingKind >= 0 && s.casingKind < kKinds ? instances[s.casingKind] : nullptr);
  zdPopRenderState(ZRENDERSTATE_LIGHTING);
  zaSetAmbientLight(ambient[0], ambient[1], ambient[2]);
}

void EjectShellFrom(CharacterEntity* character) { TheShellManager.EjectShell(character); }

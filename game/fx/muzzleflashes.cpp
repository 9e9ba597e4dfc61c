/*
 * Keeps a fixed ring of flash records and draws the active ones as textured quads turned to a
 * gun's axis. FireMuzzleFlash hands a shot to FireWeaponEffect, which looks up the weapon's kind
 * and may both add a flash and start a named effect. The Add methods all take their record through
 * TakeSlot and so share ringIndex. Each frame Update lowers the lives and Render draws, retiring a
 * spent flash after its last draw. Init comes first, because weapon flashes copy their texture
 * pointers from the manager's fields.
 */
#include "game/fx/muzzleflashes.h"

#include "engine/actor/zactor.h"
#include "engine/display/renderstate.h"
#include "engine/display/texture.h"
#include "engine/display/vertexformat.h"
#include "engine/display/view.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "game/fx/effectmanager.h"
#include "game/fx/effectweapons.h"
#include "game/fx/fxdraw.h"
#include "game/fx/fx_weapon.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resourceactor.h"

CMuzzleFlashManager* TheMuzzleFlashManager = nullptr;

namespace {

constexpr float kTwoPi = 6.2831855f;

float UnitDraw() { return float(zRandom()) / 32767.0f; }

ZTexture* FindLoadedTexture(const char* name) {
  return reinterpret_cast<ZTexture*>(
      zLoadResourceByCRC(nullptr, zkStringCRC(name), ZRESOURCETYPE_TEXR, ZRESOURCE_GROUP_NONE));
}

// Gives -1 when there is no weapon or no weapon table. MuzzleEffectName reports none for that, so
// FireWeaponEffect stops, while a direct AddWeaponFlash falls through to its small flash.
int32_t KindOf(const CWeapon* weapon) {
  EffectWeapons* weapons = TheEffectWeapons();
  return weapon != nullptr && weapons != nullptr ? weapons->WeaponKind(weapon) : -1;
}

// The muzzle effect of a weapon kind, or null for a kind that has none.
// Kind 17 (the chaingun) asks for a draw.
const char* MuzzleEffectName(int32_t kind, bool* none) {
  *none = false;
  if ((kind >= 0 && kind <= 4) || kind == 15 || kind == 16) return "weaponpistol01";
  if (kind == 5 || kind == 6 || kind == 20 || kind == 21) return "weaponshotgun01";
  if ((kind >= 7 && kind <= 12) || kind == 18) return "weaponmachinegun01";
  // This null differs from the one at the end: none stays false, so on about half of the shots of
  // kind 17 the flash appears without an effect.
  if (kind == 17) return UnitDraw() < 0.5f ? "weaponmachinegun01" : nullptr;
  *none = true;
  return nullptr;
}

}  // namespace

CMuzzleFlashManager::CMuzzleFlashManager() { TheMuzzleFlashManager = this; }

CMuzzleFlashManager::~CMuzzleFlashManager() {
  // A manager built later may have published itself in the meantime, and its pointer must stay.
  if (TheMuzzleFlashManager == this) TheMuzzleFlashManager = nullptr;
}

int32_t CMuzzleFlashManager::Init() {
  backLarge = FindLoadedTexture("muzz_back_l.bmp");
  backSmall = FindLoadedTexture("muzz_back_s.bmp");
  sideLarge = FindLoadedTexture("muzz_side_l.bmp");
  sideMedium = FindLoadedTexture("muzz_side_m.bmp");
  sideSmall = FindLoadedTexture("muzz_side_s.bmp");
  for (CMuzzleFlash& f : flashes) f = CMuzzleFlash{};
  ringIndex = 0;
  return 1;
}

// Takes the next record of the ring without asking whether it is still active, so the ninth flash
// in quick succession replaces the first. The record is reset in full, because FlashFrame chooses
// its path by which of model, instance and weapon are set.
CMuzzleFlash& CMuzzleFlashManager::TakeSlot() {
  CMuzzleFlash& f = flashes[ringIndex];
  ringIndex = (ringIndex + 1) % kFlashes;
  f = CMuzzleFlash{};
  f.active = 1;
  f.life = 1.0f;
  // Life falls from 1 to 0 in three frame units: 1, 0.67, 0.33, 0.
  f.lifeRate = -1.0f / 3.0f;
  return f;
}

int32_t CMuzzleFlashManager::AddWeaponFlash(CWeapon* weapon) {
  CMuzzleFlash& f = TakeSlot();
  const int32_t kind = KindOf(weapon);
  f.weapon = weapon;
  f.backScale = 1.0f;
  f.red = f.green = f.blue = 96;
  f.alpha = 127;
  if (kind == 5 || kind == 6 || kind == 21) {
    f.sideTexture = sideLarge, f.backTexture = backLarge, f.length = 70.0f, f.width = 40.0f;
  } else if ((kind >= 7 && kind <= 12) || kind == 17 || kind == 18) {
    f.sideTexture = sideMedium, f.backTexture = backLarge, f.length = 60.0f, f.width = 30.0f;
  } else if (kind == 20) {
    // Kind 20 gets twice the length and width of the other large flashes. In DrawFlash the width
    // of 80 gives a half width of 40, and backScale 1.5 makes the back quad reach 60 each way.
    f.sideTexture = sideLarge, f.backTexture = backLarge, f.length = 140.0f, f.width = 80.0f, f.backScale = 1.5f;
  } else {
    // Takes the remaining kinds, among them 0 to 4, 15, 16 and the unknown -1.
    f.sideTexture = sideSmall, f.backTexture = backSmall, f.length = 60.0f, f.width = 30.0f;
    f.red = f.green = f.blue = 127;
  }
  // A random turn about the muzzle axis keeps repeated shots from showing the same picture.
  f.roll = kTwoPi * UnitDraw();
  return 1;
}

int32_t CMuzzleFlashManager::AddCustomFlash(ResourceActor* model, ZNodeInstance* gunNode, ZTexture* side,
                                            ZTexture* back, float length, float width, float backScale,
                                            int32_t red, int32_t green, int32_t blue, int32_t alpha) {
  CMuzzleFlash& f = TakeSlot();
  f.model = model;
  f.gunNode = gunNode;
  f.sideTexture = side != nullptr ? side : sideSmall;
  f.backTexture = back != nullptr ? back : backSmall;
  f.length = length;
  f.width = width;
  f.backScale = backScale;
  f.red = red, f.green = green, f.blue = blue, f.alpha = alpha;
  f.roll = kTwoPi * UnitDraw();
  return 1;
}

int32_t CMuzzleFlashManager::AddInstanceFlash(ZActorInstance* instance, ZNodeInstance* gunNode, ZTexture* side,
                                            ZTexture* back, float length, float width, float backScale,
                                            int32_t red, int32_t green, int32_t blue, int32_t alpha) {
  AddCustomFlash(nullptr, gunNode, side, back, length, width, backScale, red, green,
                 blue, alpha);
  // AddCustomFlash has already moved ringIndex on, so the record just filled is the one before it.
  // Adding kFlashes keeps the index from going negative: a ringIndex of 0 gives (0 + 8 - 1) % 8 =
  // 7.
  flashes[(ringIndex + kFlashes - 1) % kFlashes].instance = instance;
  return 1;
}

void CMuzzleFlashManager::FireWeaponEffect(CEffectTransform* transform, CWeapon* weapon, CharacterEntity* shooter) {
  const int32_t kind = KindOf(weapon);
  bool none = false;
  const char* effect = MuzzleEffectName(kind, &none);
  // The transform is owned here until it is passed to the effect manager, so both early exits must
  // delete it.
  if (none) {
    delete transform;
    return;
  }
  if (kind != 3) AddWeaponFlash(weapon);  // the silenced pistol shows no flash
  if (effect == nullptr || ActiveEffectManager == nullptr) {
    delete transform;
    return;
  }
  // The firing character travels as a 32-bit reference; the weapon effects
  // turn it back with FxShooterFromRef.
  ActiveEffectManager->StartEffectByHash(zkStringCRC(effect), transform, 0.0f, 0, 0, FxShooterRef(shooter), 0);
}

void CMuzzleFlashManager::Clear() {
  for (CMuzzleFlash& f : flashes) {
    f.active = 0;
    f.life = 0.0f;
  }
}

void CMuzzleFlashManager::Update() {
  // Only lowers the life. A flash that drops below zero stays active until Render has drawn it, so
  // even a long frame step cannot hide it altogether.
  for (CMuzzleFlash& f : flashes)
    if (f.active) f.life += f.lifeRate * FrameFactor;
}

void CMuzzleFlashManager::Render() {
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_CULLMODE, 0, 0);
  for (CMuzzleFlash& f : flashes) {
    if (!f.active) continue;
    DrawFlash(f);
    // Tested after the draw, which gives a flash its last frame. It also ends a flash that
    // FlashFrame could not place and left active.
    if (f.life <= 0.0f) f.active = 0;
  }
  zdPopRenderState(ZRENDERSTATE_CULLMODE);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  // DrawFlash leaves the last flash's matrix set, which would displace whatever is drawn next in
  // world coordinates.
  zdSetWorldMatrixIdentity();
}

// Builds the matrix that carries the quads to the gun, from a model's node or from the weapon
// itself. Position and axis are read anew at each draw, so the flash follows a moving gun.
bool CMuzzleFlashManager::FlashFrame(CMuzzleFlash& f, ZMatrix* world) {
  ZVector position, axis;
  if (f.model != nullptr || f.instance != nullptr) {
    ZActorInstance* instance = f.instance;
    if (f.model != nullptr) instance = f.model->IsLoaded() ? f.model->instance : nullptr;
    if (instance == nullptr || f.gunNode == nullptr) {
      // Without a loaded model or a node there is nothing left to follow, so the flash ends now
      // instead of waiting for its life to run out.
      f.active = 0;
      return false;
    }
    ZMatrix node;
    // The node's matrix is combined with the instance's world matrix. Row 3 of the result holds
    // the position, and the barrel runs along the node's -Z, whereas a weapon's runs along its -X.
    zMatrixMultiply(&node, &instance->world, &f.gunNode->matrix);
    position = ZVector{node.m[3][0], node.m[3][1], node.m[3][2], 1.0f};
    const ZVector barrel{0.0f, 0.0f, -1.0f, 0.0f};
    zMatrixRotateVector(&axis, &node, &barrel);
  } else if (EffectWeapons* weapons = TheEffectWeapons(); f.weapon != nullptr && weapons != nullptr) {
    ZMatrix muzzle;
    weapons->MuzzleMatrix(f.weapon, &muzzle);
    position = ZVector{muzzle.m[3][0], muzzle.m[3][1], muzzle.m[3][2], 1.0f};
    ZQuaternion q;
    weapons->WeaponOrientation(f.weapon, &q);
    axis = ZVector{-1.0f, 0.0f, 0.0f, 0.0f};
    zQuaternionRotateVector(&q, &axis);
  } else {
    return false;
  }
  ZQuaternion facing;
  zQuaternionFromDirection(&facing, &axis, f.roll);
  zMatrixFromQuaternion(world, &facing);
  world->m[3][0] = position.x;
  world->m[3][1] = position.y;
  world->m[3][2] = position.z;
  return true;
}

// Draws two long quads crossing along the barrel, from the muzzle to -L on local Z, and one square
// across it at the muzzle. Colour and texture coordinates are set once and serve all three; only
// the positions change between draws.
void CMuzzleFlashManager::DrawFlash(CMuzzleFlash& f) {
  ZMatrix world;
  if (!FlashFrame(f, &world)) return;
  zdSetWorldMatrix(&world);
  ZVertex v[4] = {};
  static constexpr float kUV[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
  SetQuadSurface(v, PackEffectColour(f.red, f.green, f.blue, f.alpha), kUV);
  const float L = f.length, H = f.width * 0.5f, B = f.backScale * H;
  zdSetTexture(0, f.sideTexture);
  const float upright[4][3] = {{0, H, 0}, {0, H, -L}, {0, -H, 0}, {0, -H, -L}};
  SetQuadPositions(v, upright);
  zdDrawPrimitive(ZPRIM_TRISTRIP, v, 4, ZFVF_VERTEX);
  const float flat[4][3] = {{-H, 0, 0}, {-H, 0, -L}, {H, 0, 0}, {H, 0, -L}};
  SetQuadPositions(v, flat);
  zdDrawPrimitive(ZPRIM_TRISTRIP, v, 4, ZFVF_VERTEX);
  zdSetTexture(0, f.backTexture);
  const float back[4][3] = {{-B, B, 0}, {B, B, 0}, {-B, -B, 0}, {B, -B, 0}};
  SetQuadPositions(v, back);
  zdDrawPrimitive(ZPRIM_TRISTRIP, v, 4, ZFVF_VERTEX);
  zdSetTexture(0, nullptr);
}

void FireMuzzleFlash(const ZVector& at, const ZQuaternion& rotation, CWeapon* weapon, CharacterEntity* shooter) {
  // Tested before the transform is allocated, so nothing is left to free.
  if (TheMuzzleFlashManager == nullptr) return;
  TheMuzzleFlashManager->FireWeaponEffect(new CFixedEffectTransform(at, rotation), weapon, shooter);
}

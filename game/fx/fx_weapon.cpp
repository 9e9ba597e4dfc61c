/*
 * Makes a puff of smoke at the muzzle and a brief light on the shooter's model. CFxWeaponSmoke
 * owns both parts, advances them together and lives until both have ended; the weapon classes
 * differ only in the smoke template and light colour they pass. WeaponSmokeList creates its
 * particles once, on construction, and does not refill them. A separate ring of pointers turns a
 * shooter into a small number and back.
 */
#include "game/fx/fx_weapon.h"

#include <cstring>
#include <new>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "game/fx/effectweapons.h"
#include "game/fx/fx_emitter.h"
#include "game/shell/gamesettings.h"


const WeaponSmokeTemplate kWeaponSmokeTemplate = {5, 1.25f, 0.5f, 240.0f, 0.9f, 5.0f, 0.7f, -20.0f, 0.99f};

namespace {
constexpr float kTwoPi = 6.2831855f;
constexpr int32_t kLargeMachineGunner = 16;
}  // namespace

// Fill comes after the allocation because it relies on count, texture, smoke and the owner's
// transform. A failed allocation leaves count at 0, and the loops then do nothing.
WeaponSmokeList::WeaponSmokeList(CEffect* effect, const WeaponSmokeTemplate& t)
    : owner(effect), texture(FindEffectTexture(zkStringCRC("qwgunsmoke.tga"))), smoke(t) {
  const int32_t n = smoke.count > 0 ? smoke.count : 0;
  particles = n > 0 ? new (std::nothrow) ListParticle[size_t(n)]() : nullptr;
  count = particles != nullptr ? n : 0;
  Fill();
  started = 1;
  finished = 0;
}

WeaponSmokeList::~WeaponSmokeList() { delete[] particles; }

void WeaponSmokeList::Fill() {
  ZVector muzzle{0.0f, 0.0f, 0.0f, 1.0f};
  // The smoke leaves along the transform's local -X; without a world matrix this stays the world's
  // -X.
  ZVector dir{-1.0f, 0.0f, 0.0f, 0.0f};
  if (owner->transform != nullptr) {
    owner->transform->GetPosition(&muzzle);
    ZMatrix world;
    if (owner->transform->GetWorldMatrix(&world)) zMatrixRotateVectorInPlace(&world, &dir);
  }
  int32_t frames = 0;
  if (texture != nullptr) zdGetTextureInfo(texture, nullptr, nullptr, nullptr, &frames, nullptr);
  for (int32_t i = 0; i < count; ++i) {
    ListParticle& p = particles[i];
    p = ListParticle{};
    float* w = p.words;
    p.kind = 0;
    p.life = 1.0f;
    float L = FxVary(smoke.life, smoke.lifeVariation);
    // Guards the division below: a varied life of 0 falls back to the template's, and 1.25 gives a
    // rate of -0.8.
    if (L == 0.0f) L = smoke.life;
    p.lifeRate = -1.0f / L;
    p.delay = FxRandom() * 0.05f;
    for (int c = 0; c < 3; ++c) w[c] = (0.675f + 0.45f * FxRandom()) * 127.0f;
    w[3] = (0.38f + 0.04f * FxRandom()) * 127.0f;
    w[8] = w[10] = FxVary(smoke.size, smoke.sizeVariation);
    w[9] = w[11] = 20.0f + 10.0f * FxRandom();
    p.position = muzzle;
    // Six degrees either way about X, then about Y.
    const float ax = FxRandom() * 0.20943952f - 0.10471976f;
    const float ay = FxRandom() * 0.20943952f - 0.10471976f;
    ZVector d;
    zVectorRotateXY(&d, &dir, ax, ay);
    const float speed = FxVary(smoke.speed, smoke.speedVariation);
    p.velocity = ZVector{d.x * speed, d.y * speed, d.z * speed, 0.0f};
    w[12] = FxRandom() * kTwoPi;
    w[13] = 0.06981317f + 0.13962634f * FxRandom();
    // The spin's sign follows the side the puff leaves on, so puffs thrown to opposite sides turn
    // opposite ways.
    if (ax > 0.0f) w[13] = -w[13];
    p.drag = smoke.drag;
    p.gravity = (0.5f + 0.5f * FxRandom()) * smoke.gravity;
    // The damping lives in the owner's free word.
    w[16] = 0.9f + 0.05f * FxRandom();
    // Drawn even without frames, so the generator advances equally whether or not the texture is
    // loaded.
    const int32_t k = zRandom();
    // Without a loaded texture the frame index is 0.
    w[14] = frames > 0 ? float(k % frames) : 0.0f;
    p.physics = 1;
  }
}

bool WeaponSmokeList::Update(float dt) {
  if (started && !finished) {
    // finished is final: later calls skip the particles and return false.
    if (!CParticleList::Update(dt)) finished = 1;
    for (int32_t i = 0; i < count; ++i) {
      ListParticle& p = particles[i];
      // Particles still waiting out their delay are passed over; otherwise they would lose speed
      // before they appear.
      if (p.life < 0.0f || p.delay >= 0.0f) continue;
      p.velocity.x *= p.words[16];
      p.velocity.y *= p.words[16];
      p.velocity.z *= p.words[16];
    }
  }
  return !finished;
}

void WeaponSmokeList::Draw() {
  if (!started || alive == 0) return;
  zdSetTexture(0, texture);
  FxStripBatch sprites(4, 7);
  for (int32_t i = 0; i < count; ++i) {
    ListParticle& p = particles[i];
    if (p.life < 0.0f || p.delay >= 0.0f) continue;
    float* w = p.words;
    // Opacity falls with the remaining life: life 0.5 and a word 3 of 50 give 25.
    const int32_t alpha = int32_t(p.life * w[3]);
    if (w[8] > 150.0f || w[10] > 150.0f) {
      w[8] = w[10] = 150.0f;
      w[9] = w[11] = 0.0f;
    }
    if (zdDrawSprite(&p.position, w[10], w[8], w[12], nullptr, 0, 0, 127, 127, 127, alpha, sprites.Slot(), 0.0f))
      sprites.Commit();
  }
}

// Fades the base colour to nothing over a FrameFactor total of 6. At a factor of 1 the first call
// turns a base of 96 into 80. The call that reaches phase 1 still sends its black light and
// returns true; only the next one returns false. Without a character it ends at once.
bool WeaponMuzzleLight::Update() {
  if (!active || character == nullptr) return false;
  phase += FrameFactor / 6.0f;
  if (phase >= 1.0f) {
    phase = 1.0f;
    active = 0;
  }
  values.directional = 0;
  values.red = int32_t(float(base[0]) * (1.0f - phase));
  values.green = int32_t(float(base[1]) * (1.0f - phase));
  values.blue = int32_t(float(base[2]) * (1.0f - phase));
  values.range = 0.0025f;
  ZVector at{0.0f, 0.0f, 0.0f, 1.0f};
  if (transform != nullptr) transform->GetPosition(&at);
  at.w = 1.0f;
  std::memcpy(values.position, &at, sizeof values.position);
  EffectWeapons* weapons = TheEffectWeapons();
  // The model is looked up on every call, so the flash keeps its timing even while there is none
  // to light.
  ResourceActor* model = weapons != nullptr ? weapons->CharacterModel(character) : nullptr;
  if (model != nullptr) model->SetLightingOverride(values);
  return true;
}

// The smoke member reads the transform through this pointer while it is being built, which works
// because the CEffect base is constructed first.
CFxWeaponSmoke::CFxWeaponSmoke(EffectDefinition* definition, CEffectTransform* transform, float lifetime,
                               void* character, const WeaponSmokeTemplate& t, int32_t red, int32_t green,
                               int32_t blue)
    : CEffect(definition, transform, lifetime, EFFECTFLAG_SHUTDOWN, 0), smoke(this, t) {
  light.transform = transform;
  light.character = character;
  light.base[0] = red;
  light.base[1] = green;
  light.base[2] = blue;
}

bool CFxWeaponSmoke::Update(float dt) {
  // Two separate statements on purpose: joining the calls with || would skip the light for as long
  // as the smoke runs.
  const bool smoking = smoke.Update(dt);
  const bool lit = light.Update();
  return smoking || lit;
}

void CFxWeaponSmoke::Draw() {
  zdSetWorldMatrixIdentity();
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
  smoke.Draw();
  zdPopRenderState(ZRENDERSTATE_BLENDMODE);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
}

CFxWeaponPistol::CFxWeaponPistol(EffectDefinition* definition, CEffectTransform* transform, float lifetime,
                                 void* character)
    : CFxWeaponSmoke(definition, transform, lifetime, character, kWeaponSmokeTemplate, 96, 64, 16) {}

CFxWeaponShotgun::CFxWeaponShotgun(EffectDefinition* definition, CEffectTransform* transform, float lifetime,
                                   void* character)
    : CFxWeaponSmoke(definition, transform, lifetime, character, kWeaponSmokeTemplate, 96, 64, 16) {}

// Static because it runs in the constructor's initialiser list, before the base exists. Kind 16
// gets 8 puffs of life 2.15 at the standard speed of 240; any other shooter, or none, gets 15 of
// life 0.5 at 350.
WeaponSmokeTemplate CFxWeaponMachineGun::Template(void* character) {
  WeaponSmokeTemplate t = kWeaponSmokeTemplate;
  EffectWeapons* weapons = TheEffectWeapons();
  const bool large = character != nullptr && weapons != nullptr && weapons->CharacterKind(character) == kLargeMachineGunner;
  if (large) {
    t.count = 8;
    t.life = 2.15f;
    t.size = 8.0f;
    t.gravity = -25.0f;
  } else {
    t.count = 15;
    t.life = 0.5f;
    t.speed = 350.0f;
  }
  return t;
}

CFxWeaponMachineGun::CFxWeaponMachineGun(EffectDefinition* definition, CEffectTransform* transform, float lifetime,
                                         void* character)
    : CFxWeaponSmoke(definition, transform, lifetime, character, Template(character), 64, 50, 50) {}

namespace {
void* ShooterRing[64] = {};
uint32_t ShooterNext = 0;
}  // namespace

// A shooter already in the ring gets its old number back, so repeated shots use up no slots.
// Numbers are the slot plus 1, which keeps 0 free for nobody: the first shooter gets 1, and the
// 65th different one takes over slot 0 and gets 1 too. The ring does not own the pointers.
uint32_t FxShooterRef(void* shooter) {
  if (shooter == nullptr) return 0;
  for (uint32_t i = 0; i < 64; ++i)
    if (ShooterRing[i] == shooter) return i + 1;
  const uint32_t slot = ShooterNext;
  ShooterNext = (ShooterNext + 1) % 64;
  ShooterRing[slot] = shooter;
  return slot + 1;
}

// A number outside 1 to 64, or one whose slot has not been filled yet, gives null, so callers must
// test for it.
void* FxShooterFromRef(uint32_t ref) { return ref >= 1 && ref <= 64 ? ShooterRing[ref - 1] : nullptr; }

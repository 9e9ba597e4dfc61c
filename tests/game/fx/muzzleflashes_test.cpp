// Muzzle flashes: the ring of 8, the sizes and colours by weapon kind, the
// muzzle effect each kind starts (and the transform handed over in every
// case), the three-frame life at 60 Hz, and where a flash is drawn.
#include <cstring>

#include "fx_fixture.h"
#include "fx_view.h"
#include "game/fx/effectmanager.h"
#include "game/fx/fx_weapon.h"
#include "game/fx/effectweapons.h"
#include "game/fx/muzzleflashes.h"
#include "game/shell/gamesettings.h"

// Stands in for the characters' weapon: its kind, muzzle and orientation.
class CWeapon {
 public:
  // The flashes never read these fields themselves: they keep the pointer and ask through
  // EffectWeapons, which StandInWeapons answers from here.
  int32_t kind = 0;
  ZVector muzzle{0, 0, 0, 1};
  ZQuaternion orientation{0, 0, 0, 1};
};

namespace {

// The stand-in weapon as the flashes ask after it; no shooter is a character.
class StandInWeapons final : public EffectWeapons {
 public:
  int32_t WeaponKind(const CWeapon* w) override { return w->kind; }
  // The matrix carries the muzzle's position alone; the weapon's rotation is given separately by
  // WeaponOrientation.
  void MuzzleMatrix(CWeapon* w, ZMatrix* out) override { zMatrixTranslation(out, w->muzzle.x, w->muzzle.y, w->muzzle.z); }
  void WeaponOrientation(const CWeapon* w, ZQuaternion* out) override { *out = w->orientation; }
  int32_t CharacterKind(void*) override { return 0; }
  ResourceActor* CharacterModel(void*) override { return nullptr; }
};
StandInWeapons gStandInWeapons;

// Counts the transforms that exist, up in the constructor and down in the destructor, so a leaked
// one shows as a number above that of the live effects.
int gLiveTransforms = 0;
class CountedTransform : public CFixedEffectTransform {
 public:
  CountedTransform() : CFixedEffectTransform(ZVector{0, 0, 0, 1}) { ++gLiveTransforms; }
  ~CountedTransform() override { --gLiveTransforms; }
};

struct Started {
  int32_t type;
  uint32_t shooterRef;
};
std::vector<Started> gStarted;

class RecordedEffect : public CEffect {
 public:
  using CEffect::CEffect;
};
// Takes the place of the three weapon factories. It notes the type and the shooter's word, the
// third of the extra words, and returns an effect that takes over the transform, as the ownership
// checks need.
CEffect* Record(EffectDefinition* d, CEffectTransform* t, float lifetime, const uint32_t* extra) {
  gStarted.push_back(Started{d->type, extra[2]});
  return new RecordedEffect(d, t, lifetime, 0, 0);
}

class MuzzleFlashTest : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    // The factory table is global, so the entries are saved here and put back in TearDown. The
    // effect manager, whose constructor registers the types, was already made with the fixture's
    // members, so it cannot overwrite these replacements.
    for (int t : {EFFECT_WEAPONPISTOL, EFFECT_WEAPONSHOTGUN, EFFECT_WEAPONMACHINEGUN}) {
      saved[t] = EffectFactories[t];
      EffectFactories[t] = Record;
    }
    ASSERT_EQ(data->ParseScript("\"weaponpistol01\" WEAPONPISTOL 1 END 1.0 TIME { 0.0 0 } "
                                "\"weaponshotgun01\" WEAPONSHOTGUN 1 END 1.0 TIME { 0.0 0 } "
                                "\"weaponmachinegun01\" WEAPONMACHINEGUN 1 END 1.0 TIME { 0.0 0 } ",
                                1),
              3);
    // FireWeaponEffect reaches the effect manager through this global, not through an argument.
    ActiveEffectManager = effects;
    SetEffectWeapons(&gStandInWeapons);
    flashes->Init();
    // Distinct stand-ins for the five textures, so the table can name them.
    flashes->backLarge = reinterpret_cast<ZTexture*>(&textureTags[0]);
    flashes->backSmall = reinterpret_cast<ZTexture*>(&textureTags[1]);
    flashes->sideLarge = reinterpret_cast<ZTexture*>(&textureTags[2]);
    flashes->sideMedium = reinterpret_cast<ZTexture*>(&textureTags[3]);
    flashes->sideSmall = reinterpret_cast<ZTexture*>(&textureTags[4]);
    gStarted.clear();
    gLiveTransforms = 0;
    FrameFactor = 1.0f;
  }
  void TearDown() override {
    // Both managers are deleted before the script is released, because live effects were started
    // from its definitions.
    delete flashes;
    delete effects;
    data->ReleaseScript(1);
    for (int t : {EFFECT_WEAPONPISTOL, EFFECT_WEAPONSHOTGUN, EFFECT_WEAPONMACHINEGUN}) EffectFactories[t] = saved[t];
    SetEffectWeapons(nullptr);
    FrameFactor = 1.0f;
    FxTest::TearDown();
  }
  // Frames a fresh flash is drawn in, at a frame step.
  int FramesDrawn(float frameFactor) {
    FrameFactor = frameFactor;
    flashes->Init();  // real (absent) textures: the flash is drawn
    flashes->Clear();
    flashes->AddWeaponFlash(&weapon);
    // Adding a flash moves ringIndex on by one, so the newest is one slot back; adding 7 modulo 8
    // does this without going negative. With ringIndex at 0 it gives slot 7.
    CMuzzleFlash& f = flashes->flashes[(flashes->ringIndex + 7) % 8];
    int drawn = 0;
    for (int frame = 0; frame < 20 && f.active; ++frame) {
      flashes->Update();
      // The flash is counted after Update, so a frame in which Update ends it does not count as
      // drawn.
      drawn += f.active;
      flashes->Render();
    }
    return drawn;
  }

  EffectFactory saved[EFFECT_TYPECOUNT] = {};
  CEffectManager* effects = new CEffectManager;
  CMuzzleFlashManager* flashes = new CMuzzleFlashManager;
  CWeapon weapon;
  int textureTags[5] = {};
};

TEST_F(MuzzleFlashTest, FlashesTakeTheRingInTurnAndTheNinthReplacesTheFirst) {
  EXPECT_EQ(TheMuzzleFlashManager, flashes);
  CWeapon weapons[9];
  for (int i = 0; i < 9; ++i) EXPECT_EQ(flashes->AddWeaponFlash(&weapons[i]), 1);
  // Nine flashes in eight slots wrap round once: the ninth goes into slot 0 and the next would go
  // into slot 1.
  EXPECT_EQ(flashes->ringIndex, 1);
  EXPECT_EQ(flashes->flashes[0].weapon, &weapons[8]);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(flashes->flashes[i].weapon, &weapons[i]);
  for (const CMuzzleFlash& f : flashes->flashes) {
    EXPECT_EQ(f.active, 1);
    EXPECT_FLOAT_EQ(f.life, 1.0f);
    EXPECT_GE(f.roll, 0.0f);
    // The roll is an angle in radians, up to one full turn of 2 pi.
    EXPECT_LE(f.roll, 6.2831855f);
  }
  flashes->Clear();
  for (const CMuzzleFlash& f : flashes->flashes) EXPECT_EQ(f.active, 0);
}

TEST_F(MuzzleFlashTest, AWeaponFlashIsSizedAndColouredByItsKind) {
  struct Case {
    int32_t kind;
    int side, back;  // texture tags: 0 back large, 1 back small, 2 side large, 3 side medium, 4 side small
    float length, width, backScale;
    int32_t grey;
  } cases[] = {
      {5, 2, 0, 70, 40, 1.0f, 96},   {6, 2, 0, 70, 40, 1.0f, 96},   {21, 2, 0, 70, 40, 1.0f, 96},
      {7, 3, 0, 60, 30, 1.0f, 96},   {12, 3, 0, 60, 30, 1.0f, 96},  {17, 3, 0, 60, 30, 1.0f, 96},
      {18, 3, 0, 60, 30, 1.0f, 96},  {20, 2, 0, 140, 80, 1.5f, 96}, {0, 4, 1, 60, 30, 1.0f, 127},
      {13, 4, 1, 60, 30, 1.0f, 127}, {19, 4, 1, 60, 30, 1.0f, 127}, {-1, 4, 1, 60, 30, 1.0f, 127},
  };
  for (const Case& c : cases) {
    // Kind 20 has twice the length and width of kind 5 with the same textures. Kinds without a row
    // of their own, such as -1, take the small textures and the brighter grey of 127.
    weapon.kind = c.kind;
    flashes->AddWeaponFlash(&weapon);
    const CMuzzleFlash& f = flashes->flashes[(flashes->ringIndex + 7) % 8];
    EXPECT_EQ(f.sideTexture, reinterpret_cast<ZTexture*>(&textureTags[c.side])) << "kind " << c.kind;
    EXPECT_EQ(f.backTexture, reinterpret_cast<ZTexture*>(&textureTags[c.back])) << "kind " << c.kind;
    EXPECT_FLOAT_EQ(f.length, c.length) << "kind " << c.kind;
    EXPECT_FLOAT_EQ(f.width, c.width) << "kind " << c.kind;
    EXPECT_FLOAT_EQ(f.backScale, c.backScale) << "kind " << c.kind;
    EXPECT_EQ(f.red, c.grey) << "kind " << c.kind;
    EXPECT_EQ(f.blue, c.grey) << "kind " << c.kind;
    EXPECT_EQ(f.alpha, 127) << "kind " << c.kind;
    EXPECT_EQ(f.model, nullptr);
  }
  // A custom flash without textures takes the small ones.
  flashes->AddCustomFlash(nullptr, nullptr, nullptr, nullptr, 150, 50, 0.9f, 127, 96, 64, 95);
  const CMuzzleFlash& f = flashes->flashes[(flashes->ringIndex + 7) % 8];
  EXPECT_EQ(f.sideTexture, flashes->sideSmall);
  EXPECT_EQ(f.backTexture, flashes->backSmall);
  EXPECT_EQ(f.weapon, nullptr);
  EXPECT_EQ(f.green, 96);
  EXPECT_EQ(f.alpha, 95);
}

TEST_F(MuzzleFlashTest, FiringStartsTheKindsEffectAndFlashAndHandsTheTransformOver) {
  struct Case {
    int32_t kind;
    int32_t effect;  // -1 none
    bool flash;
  } cases[] = {
      {0, EFFECT_WEAPONPISTOL, true},       {3, EFFECT_WEAPONPISTOL, false},     {4, EFFECT_WEAPONPISTOL, true},
      {15, EFFECT_WEAPONPISTOL, true},      {16, EFFECT_WEAPONPISTOL, true},     {5, EFFECT_WEAPONSHOTGUN, true},
      {20, EFFECT_WEAPONSHOTGUN, true},     {21, EFFECT_WEAPONSHOTGUN, true},    {7, EFFECT_WEAPONMACHINEGUN, true},
      {12, EFFECT_WEAPONMACHINEGUN, true},  {18, EFFECT_WEAPONMACHINEGUN, true}, {13, -1, false},
      {14, -1, false},                      {19, -1, false},                     {22, -1, false},
      {-1, -1, false},
  };
  int shooter = 0;  // any address: a pointer outside the engine heap travels as 0
  for (const Case& c : cases) {
    weapon.kind = c.kind;
    gStarted.clear();
    const int32_t ring = flashes->ringIndex;
    flashes->FireWeaponEffect(new CountedTransform, &weapon, reinterpret_cast<CharacterEntity*>(&shooter));
    // A flash shows as a moved ring index. Kind 3 starts smoke without one, while 13, 14, 19, 22
    // and -1 do neither.
    EXPECT_EQ(flashes->ringIndex != ring, c.flash) << "kind " << c.kind;
    ASSERT_EQ(gStarted.size(), c.effect >= 0 ? 1u : 0u) << "kind " << c.kind;
    if (c.effect >= 0) {
      EXPECT_EQ(gStarted[0].type, c.effect) << "kind " << c.kind;
    }
    // Effects of earlier cases stay alive and each holds one transform, so both counts grow
    // together. A kind that starts nothing must have freed its transform, or the first count would
    // be one too high.
    EXPECT_EQ(gLiveTransforms, effects->LiveCount()) << "kind " << c.kind << ": the transform is owned or freed";
  }
  effects->KillAll();
  EXPECT_EQ(gLiveTransforms, 0);
  // Without an effect manager the transform is still freed.
  ActiveEffectManager = nullptr;
  weapon.kind = 0;
  flashes->FireWeaponEffect(new CountedTransform, &weapon, nullptr);
  EXPECT_EQ(gLiveTransforms, 0);
}

TEST_F(MuzzleFlashTest, WithoutTheWeaponsAnswersAWeaponIsOfNoKindAndNeitherFlashesNorSmokes) {
  SetEffectWeapons(nullptr);
  // Kind 0 would normally both flash and smoke, so the lack of either comes from the missing
  // answers and not from the kind.
  weapon.kind = 0;
  gStarted.clear();
  const int32_t ring = flashes->ringIndex;
  flashes->FireWeaponEffect(new CountedTransform, &weapon, nullptr);
  EXPECT_EQ(flashes->ringIndex, ring);
  EXPECT_TRUE(gStarted.empty());
  EXPECT_EQ(gLiveTransforms, 0);
}

TEST_F(MuzzleFlashTest, TheChaingunFlashesEveryShotButSmokesAboutHalfTheTime) {
  weapon.kind = 17;
  int smoked = 0;
  for (int i = 0; i < 200; ++i) {
    const int32_t ring = flashes->ringIndex;
    gStarted.clear();
    flashes->FireWeaponEffect(new CountedTransform, &weapon, nullptr);
    EXPECT_EQ(flashes->ringIndex, (ring + 1) % 8);
    smoked += int(gStarted.size());
    effects->KillAll();
  }
  // At even odds 200 shots give about 100 puffs with a standard deviation near 7, so limits 40
  // away leave chance very little room to fail the test.
  EXPECT_GT(smoked, 60);
  EXPECT_LT(smoked, 140);
  EXPECT_EQ(gLiveTransforms, 0);
}

TEST_F(MuzzleFlashTest, TheFiringCharacterReachesTheEffectAsAReference) {
  // Made with new so that it lies in the heap. The address of a local, as used in the firing test
  // above, would travel as 0 and could not be turned back into a pointer.
  int32_t* inHeap = new int32_t(5);
  weapon.kind = 7;
  flashes->FireWeaponEffect(new CountedTransform, &weapon, reinterpret_cast<CharacterEntity*>(inHeap));
  ASSERT_EQ(gStarted.size(), 1u);
  EXPECT_NE(gStarted[0].shooterRef, 0u);
  EXPECT_EQ(FxShooterFromRef(gStarted[0].shooterRef), inHeap);
  delete inHeap;
}

TEST_F(MuzzleFlashTest, AFlashLivesThreeFramesAtSixtyAndTwoAtThirty) {
  // The count is 3 divided by the frame step, rounded up: a step of 2 gives 1.5 and so 2 frames, 4
  // gives 0.75 and so 1, and 0.5 gives 6.
  EXPECT_EQ(FramesDrawn(1.0f), 3);
  EXPECT_EQ(FramesDrawn(2.0f), 2);
  EXPECT_EQ(FramesDrawn(4.0f), 1);
  EXPECT_EQ(FramesDrawn(0.5f), 6);
}

TEST_F(MuzzleFlashTest, AFlashIsDrawnAlongTheBarrelFromTheMuzzle) {
  openDisplay();
  flashes->Init();  // no textures loaded: the quads are drawn untextured
  fxview::LookAtOrigin();
  // Barrel along -x (the weapons' local -x, identity orientation).
  weapon.kind = 0;
  flashes->AddWeaponFlash(&weapon);
  fxview::DrawFrame([&] { flashes->Render(); });
  const auto screenX = fxview::ScreenX;
  // Kind 0 has a flash 60 long and the muzzle is at the origin, so x = -40 lies inside it, -80
  // beyond its end and 40 on the other side of the muzzle.
  EXPECT_NE(pixel(screenX(-40.0f), 240), 0u) << "the side quads run down the barrel";
  EXPECT_EQ(pixel(screenX(40.0f), 240), 0u) << "nothing behind the muzzle";
  EXPECT_EQ(pixel(screenX(-80.0f), 240), 0u) << "nothing past the flash's length";
  // A flash with neither weapon nor model is not drawn and does no harm.
  flashes->Clear();
  // A null weapon still takes a slot in the ring, so Render meets a flash that has no muzzle to be
  // placed at.
  flashes->AddWeaponFlash(nullptr);
  fxview::DrawFrame([&] { flashes->Render(); });
  EXPECT_EQ(pixel(screenX(-40.0f), 240), 0u);
}

}  // namespace

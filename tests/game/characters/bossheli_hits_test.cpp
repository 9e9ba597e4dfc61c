// The boss helicopter's mini-gun rounds where they land: the damage (2 to
// the controlled hero, 50 to anything else that is weak enough; none to a
// character's mesh; the helicopter as the shooter), the bullet holes, effects and sounds by surface, the
// sparks on metal and plaster, and the frame's impact limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bossheli_fixture.h"
#include "impact_recorder.h"
#include "game/characters/characterentity.h"
#include "game/characters/shotimpact.h"
#include "game/world/collisionvolume.h"

namespace {

using namespace impacttest;
using helitest::FreeCount;

class HeliHits : public helitest::HeliTest {
 protected:
  void SetUp() override {
    HeliTest::SetUp();
    InstallRecorders();
    meshVolume.shapeKind = CVS_MESH;
    boxVolume.shapeKind = CVS_AABOX;
  }
  void TearDown() override {
    for (GameEntity* e : entities) {
      if (auto* n = e->Node()) n->m_class = nullptr;
      delete e;
    }
    RemoveRecorders();
    HeliTest::TearDown();
  }
  WorldHit hitOn(CollisionEntity* e, int32_t surface, CollisionVolume* volume) { return HitOn(e, surface, volume); }
  template <typename T>
  T* add(T* e) {
    entities.push_back(e);
    return e;
  }
  std::vector<int32_t> soundIds() const {
    std::vector<int32_t> ids;
    for (const Sound& s : sSounds) ids.push_back(s.id);
    return ids;
  }

  std::vector<GameEntity*> entities;
  CollisionVolume meshVolume, boxVolume;
  WorldRay ray{{0, 0, 0, 1}, {4000, 0, 0, 0}};
};

TEST_F(HeliHits, SurfacesAnswerWithTheirHolesEffectsAndSounds) {
  BossHelicopterEntity* h = heli();
  CollisionEntity* wall = add(new CollisionEntity("wall"));
  struct Case {
    int32_t surface;
    bool visible;
    std::vector<int32_t> holes;
    std::vector<std::string> effects;
    std::vector<int32_t> sounds;  // generic ids; -1 a named sound
    int32_t sparks;
  } cases[] = {
      {1, true, {3}, {"wood"}, {17}, 0},
      {2, true, {2}, {"spark", "bulletsmoke"}, {19}, 7},
      {2, false, {2}, {}, {19}, 7},
      {3, true, {0}, {"concrete"}, {18}, 0},
      {5, true, {0}, {}, {20}, 0},
      {6, true, {1}, {"concrete", "plasterdust"}, {12}, 7},
      {7, true, {}, {"flourpuff"}, {21}, 0},
      {8, true, {}, {}, {}, 0},
      {9, true, {}, {"grass"}, {}, 0},
      {11, true, {}, {"spark"}, {14}, 0},
      {13, true, {}, {}, {}, 0},
      {36, true, {1}, {"brick"}, {12}, 0},
      {40, true, {}, {"plasterdust"}, {}, 0},
      {41, true, {}, {"canvas"}, {}, 0},
      {45, false, {}, {}, {}, 0},
      {46, true, {}, {"straw"}, {}, 0},
  };
  for (const Case& c : cases) {
    sSounds.clear(), sEffects.clear(), sHoles.clear();
    sVisible = c.visible;
    BeginShotImpactFrame();
    for (int32_t i = 0; i < h->sparkEmitter->count; ++i) h->sparkEmitter->particles[i].life = 0.0f;
    WorldHit hit = hitOn(wall, c.surface, &meshVolume);
    h->ProcessMiniGunHits(1, &hit, ray);
    EXPECT_EQ(sHoles, c.holes) << "surface " << c.surface;
    EXPECT_EQ(sEffects, c.effects) << "surface " << c.surface;
    EXPECT_EQ(soundIds(), c.sounds) << "surface " << c.surface;
    EXPECT_EQ(h->sparkEmitter->count - FreeCount(*h->sparkEmitter), c.sparks) << "surface " << c.surface;
    EXPECT_EQ(ShotImpactsThisFrame, 1) << "every surface counts";
  }
  EXPECT_TRUE(logged("ERROR: Unknown Surface Type")) << "surface 13 is not the helicopter's";
  // Concrete and metal give way to the generic impact when their sound does not play; plastic does not.
  for (const auto& [surface, first] : std::vector<std::pair<int32_t, int32_t>>{{3, 18}, {5, 20}}) {
    sSounds.clear();
    sSilentId = first;
    WorldHit hit = hitOn(wall, surface, &meshVolume);
    h->ProcessMiniGunHits(1, &hit, ray);
    EXPECT_EQ(soundIds(), surface == 3 ? (std::vector<int32_t>{18, 14}) : (std::vector<int32_t>{20})) << surface;
  }
}

TEST_F(HeliHits, RoundsHurtTheWeakTheHeroLittleAndCharacterMeshesNot) {
  BossHelicopterEntity* h = heli();
  Crate* box = add(new Crate);
  texp_DestructableEntity props;
  props.m_strength = 5;
  box->m_class = &props;
  WorldHit onBox = hitOn(box, 3, &boxVolume);
  h->ProcessMiniGunHits(1, &onBox, ray);
  ASSERT_EQ(box->taken, std::vector<float>{50.0f});
  EXPECT_TRUE(sHoles.empty()) << "a hole only on a mesh";
  props.m_strength = 6;
  h->ProcessMiniGunHits(1, &onBox, ray);
  EXPECT_EQ(box->taken.size(), 1u) << "too strong for the rounds";
  box->m_class = nullptr;

  HeroPerson* hero = add(new HeroPerson(CK_DRESKO));
  Person* other = add(new Person(CK_FENWALD, EKF_PLAYER));
  SeatControlledHero(hero);
  WorldHit onHero = hitOn(hero, 4, nullptr);
  WorldHit onOther = hitOn(other, 4, nullptr);
  h->ProcessMiniGunHits(1, &onHero, ray);
  h->ProcessMiniGunHits(1, &onOther, ray);
  EXPECT_EQ(hero->taken, std::vector<float>{2.0f});
  EXPECT_EQ(other->taken, std::vector<float>{50.0f});
  // Each round is the helicopter's: the hero flinches away from it, and the
  // heroes' remarks and its taunts know who fired.
  EXPECT_EQ(hero->sources, std::vector<GameEntity*>{h});
  EXPECT_EQ(box->sources, std::vector<GameEntity*>{h});
  EXPECT_EQ(sBlood, 2);
  // A character's mesh volume (the weapon in its hand) takes no damage but may take a hole.
  WorldHit onMesh = hitOn(other, 3, &meshVolume);
  sHoles.clear();
  h->ProcessMiniGunHits(1, &onMesh, ray);
  EXPECT_EQ(other->taken.size(), 1u);
  EXPECT_EQ(sHoles, std::vector<int32_t>{0});
}

TEST_F(HeliHits, TheEleventhImpactOfAFrameIsSilent) {
  BossHelicopterEntity* h = heli();
  CollisionEntity* wall = add(new CollisionEntity("wall"));
  std::vector<WorldHit> hits(5, hitOn(wall, 3, &meshVolume));
  h->ProcessMiniGunHits(5, hits.data(), ray);
  h->ProcessMiniGunHits(5, hits.data(), ray);
  EXPECT_EQ(sSounds.size(), 10u);
  EXPECT_EQ(sEffects.size(), 10u);
  h->ProcessMiniGunHits(1, hits.data(), ray);
  EXPECT_EQ(sSounds.size(), 10u) << "quiet";
  EXPECT_EQ(sEffects.size(), 11u) << "but seen";
}

}  // namespace

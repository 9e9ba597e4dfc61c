// The effects the bosses leave in their rooms: Castrel's gun smoke at every
// shot, and the dust rising from Castrel's and Grell's ceilings. Nothing ends
// them but themselves, so each ends on its own and a long fight never fills
// the 64 effect slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "aibase_fixture.h"
#include "game/ai/bosscastrel.h"
#include "game/ai/bossgrell.h"
#include "game/entities/props.h"
#include "game/fx/effectmanager.h"
#include "game/shell/gamesettings.h"
#include "tests/game/fx/scoped_effects.h"

namespace {

using aitest::AIFixture;

class BossEffects : public AIFixture {
 protected:
  void SetUp() override {
    AIFixture::SetUp();
    // Each definition plays its keys for a second and a half.
    fx = std::make_unique<fxtest::ScopedEffects>("\"Tavoflintsmoke\" SMOKE 2 LOOP 1.5 TIME { 0.0 1 } { 1.0 1 } "
                                                 "\"grellrisingdust\" SMOKE 2 LOOP 1.5 TIME { 0.0 1 } { 1.0 1 } "
                                                 "\"grellfallingplaster\" SMOKE 1 END 1.0 TIME { 0.0 1 } "
                                                 "\"grellfallingdust\" SMOKE 1 END 1.0 TIME { 0.0 1 } "
                                                 "\"other\" SMOKE 1 END 1.0 TIME { 0.0 1 } ",
                                                 5);
    manager = fx->manager;
    FrameTime = 0.05f;
  }
  void TearDown() override {
    fx.reset();
    AIFixture::TearDown();
  }
  int32_t Live(const char* name) const {
    int32_t n = 0;
    for (int32_t i = 0; i < manager->capacity; ++i)
      n += manager->slots[i] != nullptr && manager->slots[i]->definition->nameHash == zkStringCRC(name);
    return n;
  }
  // Runs the boss's effect-making step many times, the manager updating as
  // in play; then every one of the 64 slots must take an effect again.
  void FightLong(const std::function<void()>& step, const char* made) {
    int32_t most = 0;
    for (int32_t round = 0; round < 300; ++round) {
      step();
      for (int32_t frame = 0; frame < 5; ++frame) manager->Update();
      most = std::max(most, Live(made));
    }
    EXPECT_GT(most, 0) << made << " was started";
    for (int32_t frame = 0; frame < 40; ++frame) manager->Update();
    EXPECT_EQ(manager->LiveCount(), 0) << made << " ends by itself";
    int32_t started = 0;
    while (started < 100 && manager->StartEffect("other", nullptr, 1.0f) != nullptr) ++started;
    EXPECT_EQ(started, 64);
  }
  std::unique_ptr<fxtest::ScopedEffects> fx;
  CEffectManager* manager = nullptr;
};

TEST_F(BossEffects, CastrelsGunSmokeAndCeilingDustEndByThemselves) {
  controlledHero({0, 0, 0, 1}, CK_DRESKO);
  partnerHero({300, 0, 0, 1}, CK_FENWALD);
  CharacterEntity* castrel = person(EKF_NONPLAYABLE | EKF_ENEMY | EKF_BOSS, {0, 0, 800, 1}, CK_RUVANO);
  delete castrel->request;
  auto* r = new CCharacterRequestCastrel(castrel);
  castrel->request = r;
  DestructableEntity gun("castrel gun");
  r->gun = &gun;
  const ZVector ahead{0, 0, -1, 0};
  r->targetPartner = 1;  // shots at the partner never end a stage of the duel
  FightLong([&] { r->FireGun(ahead); }, "Tavoflintsmoke");
  FightLong([&] { r->CeilingDust(); }, "grellrisingdust");
  r->gun = nullptr;
}

TEST_F(BossEffects, GrellsCeilingDustEndsByItself) {
  CharacterEntity* grell = person(EKF_NONPLAYABLE | EKF_ENEMY | EKF_BOSS, {0, 0, 0, 1}, CK_GRELL);
  delete grell->request;
  auto* r = new CCharacterRequestGrell(grell);
  grell->request = r;
  FightLong([&] { r->SpawnCeilingDust(); }, "grellrisingdust");
}

}  // namespace

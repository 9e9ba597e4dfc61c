// The boss helicopter's engine smoke is held by its effect handle: once the
// smoke is gone (killed by anything else), the helicopter's later clean-up
// leaves whatever effect now lives where it lived alone.
#include <gtest/gtest.h>

#include <cstddef>

#include "bossheli_fixture.h"
#include "tests/game/fx/scoped_effects.h"

namespace {

using helitest::HeliTest;

// Effects that live in a small pool of their own: one made after another
// has gone takes its place in memory, as the heap may also have it.
struct PoolSlot {
  alignas(std::max_align_t) unsigned char bytes[2048];
  bool used;
};
PoolSlot gPool[4] = {};

class PooledEffect : public CEffect {
 public:
  using CEffect::CEffect;
  static void* operator new(std::size_t size) {
    for (PoolSlot& s : gPool)
      if (!s.used && size <= sizeof s.bytes) {
        s.used = true;
        return s.bytes;
      }
    return nullptr;
  }
  static void operator delete(void* p) {
    for (PoolSlot& s : gPool)
      if (s.bytes == p) s.used = false;
  }
};

TEST_F(HeliTest, ItsEngineSmokeIsHeldByItsHandle) {
  fxtest::ScopedEffects fx("\"enginesmoke\" SMOKE 1 LOOP 1.0 TIME { 0.0 1 } "
                           "\"other\" SMOKE 1 LOOP 1.0 TIME { 0.0 1 } ",
                           2, fxtest::Make<PooledEffect>);
  CEffectManager* manager = fx.manager;
  BossHelicopterEntity* h = heli();
  h->StartEngineSmoke(HELINODE_LEFT_MUZZLE);
  ASSERT_EQ(manager->LiveCount(), 1);
  const CEffect* smoke = manager->slots[0];
  // The stage kills every effect; the next one lives where the smoke did.
  manager->KillAll();
  CEffect* other = manager->StartEffect("other", nullptr, -1.0f);
  ASSERT_EQ(other, smoke) << "the fixture's premise";
  const int32_t live = manager->LiveCount();
  h->DestroyEffects();
  EXPECT_EQ(manager->LiveCount(), live) << "the other effects live on";
  EXPECT_EQ(manager->Find(HandleOf(other)), other);
  // While the smoke lives, the clean-up ends it.
  h->StartEngineSmoke(HELINODE_LEFT_MUZZLE);
  ASSERT_EQ(manager->LiveCount(), live + 1);
  h->DestroyEffects();
  EXPECT_EQ(manager->LiveCount(), live);
  EXPECT_EQ(manager->Find(HandleOf(other)), other);
}

}  // namespace

// The boss helicopter's engine smoke is held by its effect handle: once the
// smoke is gone (killed by anything else), the helicopter's later clean-up
// leaves whatever effect now lives where it lived alone.
#include <gtest/gtest.h>

#include <cstddef>

#include "bossheli_fixture.h"
#include "game/fx/effectdata.h"
#include "game/fx/effectmanager.h"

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
  CEffectData data;
  CEffectData* savedData = TheEffectData;
  TheEffectData = &data;
  ASSERT_EQ(data.ParseScript("\"enginesmoke\" SMOKE 1 LOOP 1.0 TIME { 0.0 1 } "
                             "\"other\" SMOKE 1 LOOP 1.0 TIME { 0.0 1 } ",
                             1),
            2);
  auto* manager = new CEffectManager;
  const EffectFactory savedFactory = EffectFactories[EFFECT_SMOKE];
  EffectFactories[EFFECT_SMOKE] = [](EffectDefinition* d, CEffectTransform* t, float lifetime,
                                     const uint32_t*) -> CEffect* { return new PooledEffect(d, t, lifetime, 0, 0); };
  ActiveEffectManager = manager;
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
  ActiveEffectManager = nullptr;
  delete manager;
  EffectFactories[EFFECT_SMOKE] = savedFactory;
  TheEffectData = savedData;
}

}  // namespace

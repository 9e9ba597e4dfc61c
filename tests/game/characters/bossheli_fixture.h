// A boss helicopter without a level or a model: its property block, the
// controlled hero at the origin, splines made by hand as its child routes, and frames of
// 1/60 s.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/kernel/zkernel.h"
#include "game/characters/bossheli.h"
#include "game/characters/bossheli_fx.h"
#include "game/entities/splines.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/worldquery.h"
#include "controlled_hero.h"
#include "shell_fixture.h"

namespace helitest {

// The particles of an emitter that are free (life 0 or less).
inline int32_t FreeCount(const HeliEmitter& e) {
  int32_t n = 0;
  for (int32_t i = 0; i < e.count; ++i) n += e.particles[i].life <= 0.0f;
  return n;
}

class HeliTest : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    TexpInstallGameClasses();
    savedTime = FrameTime, savedFactor = FrameFactor;
    FrameTime = 1.0f / 60.0f;
    FrameFactor = 1.0f;
    SetBossHelicopterStage(nullptr);
    hero = std::make_unique<TestHero>("dresko", CK_DRESKO);
    hero->transform.position = ZVector{0.0f, 0.0f, 0.0f, 1.0f};
    hero->height = 180.0f;
    SeatControlledHero(hero.get());
    CutsceneActive = 0;
    zRandomSeed = 1;
  }
  void TearDown() override {
    for (BossHelicopterEntity* h : helis) {
      h->m_class = nullptr;
      delete h;
    }
    for (SplineEntity* s : splines) delete s;
    hero.reset();
    SeatControlledHero(nullptr);
    FrameTime = savedTime, FrameFactor = savedFactor;
    CutsceneActive = 0;
    ShellTest::TearDown();
  }

  BossHelicopterEntity* heli(int16_t health = BossHelicopterEntity::kStartHealth) {
    auto props = std::make_unique<texp_BossHelicopterEntity>();
    props->m_deathPickup.node = nullptr;
    props->m_deathEffectName = 0;
    props->m_cost = 0;
    props->m_vehicleType = 2;
    props->m_health = health;
    props->m_armour = 0;
    props->m_hitSample = 0;
    props->m_deathSample = 0;
    auto* h = new BossHelicopterEntity("boss_heli");
    helis.push_back(h);
    h->m_class = props.get();
    classes.push_back(std::move(props));
    h->health = h->maxHealth = BossHelicopterEntity::kStartHealth;
    h->halfHealth = BossHelicopterEntity::kStartHealth / 2;
    h->quarterHealth = BossHelicopterEntity::kStartHealth / 4;
    h->transform.position = ZVector{0.0f, 1000.0f, 3000.0f, 1.0f};
    h->InitWeapons();
    h->InitAim();
    h->CreateEffects();
    // Stands in for the bound model (whose nodes stay null).
    h->bound = true;
    return h;
  }
  // Sets the helicopter's health (the property block's and its own).
  void setHealth(BossHelicopterEntity* h, int16_t value) {
    static_cast<texp_DestructableEntity*>(h->m_class)->m_health = value;
    h->health = value;
  }

  // A route of straight segments through the points, named, as the helicopter's child.
  SplineEntity* route(BossHelicopterEntity* h, const char* name, const std::vector<ZVector>& at) {
    auto* s = new SplineEntity(PATH_NONE);
    splines.push_back(s);
    s->SetName(name);
    const int32_t n = int32_t(at.size());
    s->m_points = static_cast<CTSplinePoint*>(zkHeapAlloc(unsigned(sizeof(CTSplinePoint) * n), "heli test", __LINE__, 0));
    s->m_segments = static_cast<CTSplineSegment*>(
        zkHeapAlloc(unsigned(sizeof(CTSplineSegment) * (n > 1 ? n - 1 : 1)), "heli test", __LINE__, 0));
    float total = 0.0f;
    for (int32_t i = 0; i < n; ++i) s->m_points[i] = CTSplinePoint{at[i].x, at[i].y, at[i].z, nullptr};
    for (int32_t i = 0; i + 1 < n; ++i) {
      CTSplineSegment& g = s->m_segments[i];
      g = CTSplineSegment{};
      g.type = 0;
      g.start = i;
      g.end = i + 1;
      g.control[0] = at[i + 1].x - at[i].x;
      g.control[1] = at[i + 1].y - at[i].y;
      g.control[2] = at[i + 1].z - at[i].z;
      g.length = std::sqrt(g.control[0] * g.control[0] + g.control[1] * g.control[1] + g.control[2] * g.control[2]);
      total += g.length;
    }
    s->m_pointCount = n;
    s->m_segmentCount = n - 1;
    s->m_length = total;
    s->paramPer100 = total > 0.0f ? float(n - 1) / (total * 0.01f) : 0.0f;
    if (h != nullptr) h->childSplines.AddUnique(s);
    return s;
  }
  // The arena of the fixture: a start route from far away to a point over
  // the roof, an arc of 8 points round the hero at radius 3000, four
  // fly-over routes across the arena, two finishing routes and a death route.
  void arena(BossHelicopterEntity* h) {
    route(h, "StartSpline", {{0, 1500, 12000, 1}, {0, 1200, 7000, 1}, {0, 1000, 3000, 1}});
    std::vector<ZVector> arc;
    for (int i = 0; i < 8; ++i) {
      const float a = 6.2831855f * float(i) / 8.0f;
      arc.push_back(ZVector{3000.0f * std::sin(a), 1000.0f, 3000.0f * std::cos(a), 1.0f});
    }
    route(h, "ArcSpline", arc);
    // Each fly-over comes in from outside the arc and is half-way 5000
    // units out, heading at the hero.
    route(h, "FlyOverExit1", {{0, 1200, 9000, 1}, {0, 1200, 5000, 1}, {0, 1200, 1000, 1}});
    route(h, "FlyOverExit3", {{0, 1200, -9000, 1}, {0, 1200, -5000, 1}, {0, 1200, -1000, 1}});
    route(h, "FlyOverExit2", {{9000, 1200, 0, 1}, {5000, 1200, 0, 1}, {1000, 1200, 0, 1}});
    route(h, "FlyOverExit4", {{-9000, 1200, 0, 1}, {-5000, 1200, 0, 1}, {-1000, 1200, 0, 1}});
    route(h, "FlyOverFinish1", {{0, 1500, 7000, 1}, {3000, -1000, 9000, 1}});
    route(h, "FlyOverFinish2", {{0, 1500, -7000, 1}, {-3000, -1000, -9000, 1}});
    route(h, "DeathSpline", {{0, 1000, 3000, 1}, {0, 800, 8000, 1}, {2000, 0, 10000, 1}});
    route(h, "RoofTopRegion", {{-2500, 0, -2500, 1}, {2500, 0, -2500, 1}, {2500, 0, 2500, 1}, {-2500, 0, 2500, 1}});
  }
  // A bullet's hit on the helicopter.
  int32_t shoot(BossHelicopterEntity* h, float damage) {
    WorldHit hit{};
    hit.entity = h;
    hit.contact.point = h->transform.position;
    hit.contact.normal = ZVector{0, 1, 0, 1};
    return h->TakeShot(damage, nullptr, ZVector{0, 0, 0, 1}, hit);
  }

  std::vector<BossHelicopterEntity*> helis;
  std::vector<std::unique_ptr<texp_BossHelicopterEntity>> classes;
  std::vector<SplineEntity*> splines;
  float savedTime = 0.0f, savedFactor = 1.0f;
  std::unique_ptr<TestHero> hero;
};

}  // namespace helitest

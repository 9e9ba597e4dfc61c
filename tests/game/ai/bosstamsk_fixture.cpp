/*
 * Builds and takes down the world that a Tamsk test runs in. SetUp lays out ten action points, the
 * hero and the boss, then ties the boss to his controller and request object, so a test can set
 * their fields and call them directly. Characters made by figure() are kept in a list, and
 * TearDown releases them with what hangs on them before the character world and the actor module
 * shut down.
 */
#include "bosstamsk_fixture.h"

#include <cstring>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "game/characters/animset.h"
#include "game/overlay/overlayset.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resourceactor.h"
#include "request_fixture.h"

namespace tamsktest {

// body() can only name animations listed here, because it looks a playing hash up in this table;
// one that is absent reads as "?".
const char* const kTamskFigureAnims[] = {
    "mini_breathe", "mini_fire", "mini_grenade", "mini_strafe_l_to_r", "mini_strafe_r_to_l", "taunt",
    "mini_walk_fire", "mini_strafe_left", "mini_strafe_right", "mini_walkback_fire", "hit_fire", "hit_l", "hit_r",
    "death", "minigun_destroyed", "shotgun_draw", "shotgun_breathe", "shotgun_w_b_breathe", "shotgun_fire",
    "shotgun_popout_l", "shotgun_popout_r", "dodgeback", "shotgun_fire_down", "shotgun_run", "shotgun_grenade",
    "aim_dresko", "breathe_dresko", "idle01_dresko", "aim_miravel", "breathe_miravel", "idle01_miravel",
    "step_left", "step_right",
};
const int kTamskFigureAnimCount = int(sizeof kTamskFigureAnims / sizeof kTamskFigureAnims[0]);

void TamskArena::SetUp() {
  ActionArea::SetUp();
  ASSERT_EQ(zaInitActorModule(), 1);
  TheFrameTimer = new FrameTimer;
  // Fixed 60 Hz frames let tests count time in updates: a burst of 2 to 4 s is about 120 to 240
  // frames.
  FrameTime = 1.0f / 60.0f;
  FrameFactor = 1.0f;
  zSetRandomSeed(1);
  InitCharacterWorld();
  mode->areaSector = sectors[1].get();
  // The points are pushed in group order, so index and group number agree, which pointOfGroup
  // relies on. Group 4 stands at x = 400.
  for (int32_t g = 0; g < 10; ++g) {
    ActionPointEntity* p = point(0, 2, 0, 100.0f * float(g));
    static_cast<texp_ActionPointEntity*>(p->m_class)->m_group = uint8_t(g);
    points.push_back(p);
  }
  hero = new PlayerEntity("fenwald", CK_FENWALD);
  PlayerEntity::controlledHero = 0;
  PlayerEntity::heroes[0] = hero;
  PlayerEntity::heroes[1] = nullptr;
  hero->transform.position = ZVector{200, 0, 1000, 1};
  tamsk = figure(CK_KASEMBO, "boss_tamsk");
  tamsk->kindFlags |= EKF_BOSS | EKF_ENEMY;
  tamsk->transform.position = points[4]->m_position;
  ai = new CAITamsk(tamsk);
  tamsk->ai = ai;
  tamsk->aiDriven = 1;
  request = new CCharacterRequestTamsk(tamsk);
  tamsk->request = request;
}

void TamskArena::TearDown() {
  for (CharacterEntity* c : figures) {
    delete c->request;
    c->request = nullptr;
    delete c->ai;
    c->ai = nullptr;
    // The weapon pointers are cleared first, so the character is deleted without any weapon
    // attached.
    c->weaponA = c->weaponB = c->currentWeapon = nullptr;
    delete c;
  }
  figures.clear();
  mode->currentCover = nullptr;
  delete hero->crosshair.crosshairSet;
  hero->crosshair.crosshairSet = nullptr;
  PlayerEntity::heroes[0] = PlayerEntity::heroes[1] = nullptr;
  PlayerEntity::heroesInvincible = 0;
  delete hero;
  ShutdownCharacterWorld();
  // Freed only after the figures are gone, since their bound models were built with these blocks.
  for (void* b : blocks) zkHeapFree(b);
  blocks.clear();
  delete TheFrameTimer;
  TheFrameTimer = nullptr;
  zaShutdownActorModule();
  ActionArea::TearDown();
}

CharacterEntity* TamskArena::figure(int32_t kind, const char* name) {
  auto* c = new CharacterEntity(name, kind);
  // The copy is unchecked, so the name must fit m_name with its terminator.
  std::strcpy(c->m_name, name);
  c->m_flags |= CTNODE_ENABLED;
  figures.push_back(c);
  requesttest::BindFigure(
      c, requesttest::FigureImage(std::vector<std::string>(kTamskFigureAnims, kTamskFigureAnims + kTamskFigureAnimCount)),
      &blocks);
  return c;
}

ActionPointEntity* TamskArena::pointOfGroup(int32_t group) { return points[size_t(group)]; }

void TamskArena::heroInGroup(int32_t group) {
  // A reference into the cache: the point made below is stored for the next call. Group 3 gives x
  // = 300, z = 800.
  ActionPointEntity*& p = heroCover[group];
  if (p == nullptr) {
    p = point(0, 0, 0, 100.0f * float(group));
    p->m_position.z = 800.0f;
    static_cast<texp_ActionPointEntity*>(p->m_class)->m_group = uint8_t(group);
  }
  mode->currentCover = p;
  hero->transform.position = p->m_position;
}

uint32_t TamskArena::crc(const char* name) { return zkStringCRC(name); }

std::string TamskArena::body(const CharacterEntity* c) const {
  const uint32_t h = c->GetPlayingAnim(ANIM_BODY_CALLBACK);
  if (h == 0) return "(none)";
  for (int i = 0; i < kTamskFigureAnimCount; ++i)
    if (zkStringCRC(kTamskFigureAnims[i]) == h) return kTamskFigureAnims[i];
  return "?";
}

void TamskArena::endBody(CharacterEntity* c) { c->StopAnimChannel(ANIM_BODY_CALLBACK); }

}  // namespace tamsktest

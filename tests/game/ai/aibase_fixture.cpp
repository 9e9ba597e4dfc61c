/*
 * Builds the small world in which the controller tests run and takes it apart again. SetUp points
 * the game's globals (frame timer, controllers, stage, query sectors, role tables) at fixture
 * objects, and TearDown undoes this. Every character is finished by dress, which gives it level
 * properties, a recording request object and a place in the sector; brain then makes its
 * controller, and step runs one update of it. Characters, points and paths are kept in the
 * fixture's lists, so tests never delete them.
 */
#include "aibase_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/kernel/zkernel.h"
#include "game/ai/airoletables.h"
#include "game/entities/splines.h"
#include "game/shell/gamesettings.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"
#include "runtime/ctruntime.h"
#include "tests/game/characters/controlled_hero.h"

namespace aitest {

// The one instance lives as long as the process, so a test's sniper switch and look-at points
// would reach the next test if SetUp did not assign a fresh World.
World& TheWorld() {
  static World world;
  return world;
}

bool FakeStage::SniperMode() const { return TheWorld().sniperMode; }
void FakeStage::AddLookAtPoint(const ZVector& at, int32_t kind) { TheWorld().lookAts.push_back({at, kind}); }

void AIFixture::SetUp() {
  ShellTest::SetUp();
  TheWorld() = World{};
  TheFrameTimer = new FrameTimer;
  FrameTime = 1.0f / 60.0f;
  TexpInstallGameClasses();
  InitCharacterWorld();
  SetCharacterControllers(&AIControllers());
  ResetAIControllersForLevel();
  SetAIStage(&stage);
  savedControlled = PlayerEntity::controlledHero;
  sector = new WorldSectorBaseBase("main", nullptr, nullptr);
  // The level's action mode, with the fixture's sector as its area.
  mode = std::make_unique<ActionPointMode>();
  mode->areaSector = sector;
  SetQuerySectors(&sector, 1);
  // Empty role and attribute tables (put back when the test ends).
  savedRoles = std::make_unique<Tables>(Tables{});
  // The tables are globals shared with other tests, so their contents are copied out before being
  // zeroed. From here a cell reads 0 until the test sets it.
  std::memcpy(savedRoles->roles, TheAIRoleTables, sizeof TheAIRoleTables);
  savedRoles->attributes = TheAIAttributeTable;
  std::memset(TheAIRoleTables, 0, sizeof TheAIRoleTables);
  std::memset(&TheAIAttributeTable, 0, sizeof TheAIAttributeTable);
  SeatControlledHero(nullptr);
}

// The order matters: characters go first, while the sector, points and paths they refer to still
// exist, and the sector goes only after the mode and the world queries have let go of it.
void AIFixture::TearDown() {
  for (CharacterEntity* c : people) delete c;  // deletes the request and the controller
  people.clear();
  delete record;
  record = nullptr;
  SeatControlledHero(nullptr);
  PlayerEntity::controlledHero = savedControlled;
  for (HidingPointEntity* p : points) delete p;
  for (SplineEntity* p : paths) delete p;
  paths.clear();
  points.clear();
  mode.reset();
  SetQuerySectors(nullptr, 0);
  delete sector;
  sector = nullptr;
  ShutdownCharacterWorld();
  ResetAIControllersForLevel();
  SetCharacterControllers(nullptr);
  std::memcpy(TheAIRoleTables, savedRoles->roles, sizeof TheAIRoleTables);
  TheAIAttributeTable = savedRoles->attributes;
  // The stage is a member of the fixture and dies with it, so the global pointer must not outlast
  // the test.
  SetAIStage(nullptr);
  delete TheFrameTimer;
  TheFrameTimer = nullptr;
  ShellTest::TearDown();
}

// Writes the same cell in the table of each role, so a test gets the same value whichever role its
// character has.
void AIFixture::setRoleCell(int32_t row, int32_t column, int32_t value) {
  for (AIRoleTable& t : TheAIRoleTables) t.grid[row][column] = value;
}

// Earlier waves are switched off first, so calls replace each other rather than add up. Wave
// numbers index the array unchecked and must lie within it.
void AIFixture::activateWaves(std::initializer_list<int32_t> waves) {
  for (int32_t& on : mode->waveActive) on = 0;
  for (int32_t wave : waves) mode->waveActive[wave] = 1;
}

CharacterEntity* AIFixture::controlledHero(ZVector at, int32_t kind) {
  PlayerEntity* partner = PlayerEntity::heroes[1];
  CharacterEntity* hero = dress(new TestHero("person", kind), EKF_PLAYER, at);
  SeatControlledHero(hero);
  // Slot 1 is saved before the seating and written back after it, so the partner stays whatever
  // the seating does to the slots.
  PlayerEntity::heroes[1] = partner;
  return hero;
}

CharacterEntity* AIFixture::person(uint32_t role, ZVector at, int32_t kind) {
  return dress(new CharacterEntity("person", kind), role, at);
}

PlayerEntity* AIFixture::partnerHero(ZVector at, int32_t kind) {
  auto* p = new TestHero("partner", kind);
  dress(p, EKF_PLAYER, at);
  // Index 0 counts as controlled, which makes the hero in slot 1 the one the player does not
  // control.
  PlayerEntity::controlledHero = 0;
  PlayerEntity::heroes[1] = p;
  return p;
}

void AIFixture::setExposedShare(float share) {
  PlayerEntity* hero = ControlledHero();
  if (hero == nullptr) {
    if (record == nullptr) record = new TestHero("controlled", CK_FENWALD);
    PlayerEntity* partner = PlayerEntity::heroes[1];
    SeatControlledHero(record);
    PlayerEntity::heroes[1] = partner;
    hero = record;
  }
  hero->exposedTime[0] = share;
  hero->coverTime[0] = 1.0f - share;
}

// The role picks the properties class: the player flag is tested first, then enemy, then NPC. A
// role with none of these leaves m_class as the constructor set it.
CharacterEntity* AIFixture::dress(CharacterEntity* c, uint32_t role, ZVector at) {
  c->kindFlags |= role;
  c->m_flags |= CTNODE_ENABLED;
  c->aiDriven = 1;
  c->transform.position = c->transform.previousPosition = at;
  c->sector = sector;
  c->startHealth = 100;
  c->health = c->maxHealth = 100.0f;
  texp_CharacterEntity* props = nullptr;
  if (role & EKF_PLAYER) {
    auto* p = new texp_PlayerEntity();
    p->m_playerType = p->m_playerControl = p->m_startState = 0;
    p->m_numGrenades = 0;
    props = p;
  } else if (role & (EKF_ENEMY | EKF_NPC)) {
    texp_NonPlayableEntity* np;
    if (role & EKF_ENEMY) {
      auto* e = new texp_EnemyEntity();
      e->m_bitsEnemyEntity1 = 0;
      np = e;
    } else {
      np = new texp_NPCEntity();
    }
    np->m_startState = 0;
    np->m_timeTillStart = 0.0f;
    np->m_partOfActionMode = np->m_stayAtActionPoint = np->m_availableOutsideActionMode = 0;
    np->m_endOfFollowPathState = 0;
    np->m_actionPointGroup = 0;
    np->m_startDirectlyInActionPoint = CTNodeRef{0, nullptr};
    np->m_animName = np->m_setPieceAnimVesselName = 0;
    props = np;
  }
  if (props != nullptr) {
    props->m_assignedPath = CTNodeRef{0, nullptr};
    props->m_wave = 0;
    props->m_sWeap1 = props->m_sWeap2 = -1;
    props->m_ammo1 = props->m_ammo2 = 0;
    props->m_bitsCharacterEntity1 = 0;
    props->m_startWeapon = -1;
    props->m_characterAttributeType = 0;
    props->m_health = 100;
    props->m_armour = 0;
    c->m_class = props;
  }
  // req() casts to RecordingRequest without a check, so the request made here has to be of that
  // class.
  c->request = new RecordingRequest(c);
  SectorCharacters(sector).push_back(c);
  people.push_back(c);
  return c;
}

// The start state is written into the level properties before CreateAI, so that it is there when
// the controller is made. A character without either properties class gets its controller with
// startState ignored.
CAIBase* AIFixture::brain(CharacterEntity* c, int32_t startState) {
  if (auto* np = const_cast<texp_NonPlayableEntity*>(dynamic_cast<const texp_NonPlayableEntity*>(c->m_class)))
    np->m_startState = startState;
  if (auto* p = dynamic_cast<texp_PlayerEntity*>(c->m_class)) p->m_startState = startState;
  return c->CreateAI();
}

HidingPointEntity* AIFixture::point(ZVector at, ZVector facing, int32_t whoFor, bool actionPoint, int32_t type) {
  HidingPointEntity* p = actionPoint ? static_cast<HidingPointEntity*>(new ActionPointEntity())
                                     : static_cast<HidingPointEntity*>(new CoverPointEntity());
  texp_HidingPointEntity* props = actionPoint ? static_cast<texp_HidingPointEntity*>(new texp_ActionPointEntity())
                                              : static_cast<texp_HidingPointEntity*>(new texp_CoverPointEntity());
  props->m_whoFor = whoFor;
  props->m_type = type;
  props->m_bitsHidingPointEntity1 = 0;
  if (actionPoint) {
    auto* a = static_cast<texp_ActionPointEntity*>(props);
    a->m_actionPointWave = 0;
    a->m_attractivness = 0.0f;
    a->m_group = 0;
  }
  p->m_class = props;
  p->m_position = at;
  p->m_flags |= CTNODE_ENABLED;
  p->facing = facing;
  p->coverPosition = at;
  p->hasCoverSurface = 1;
  // Only action points can be offensive: type 2 is, types 0 and 1 are not, and a cover point never
  // is.
  p->offensive = actionPoint && type != 0 && type != 1;
  (actionPoint ? sector->actionPoints : sector->hidingPoints).push_back(p);
  points.push_back(p);
  return p;
}

// Needs at least two points, since n points make n - 1 segments.
SplineEntity* AIFixture::path(const std::vector<ZVector>& at, int32_t kind) {
  auto* s = new SplineEntity(kind);
  const int32_t n = int32_t(at.size());
  s->m_points = static_cast<CTSplinePoint*>(zkHeapAlloc(unsigned(sizeof(CTSplinePoint) * n), "ai test", __LINE__, 0));
  s->m_segments =
      static_cast<CTSplineSegment*>(zkHeapAlloc(unsigned(sizeof(CTSplineSegment) * (n - 1)), "ai test", __LINE__, 0));
  float total = 0.0f;
  for (int32_t i = 0; i < n; ++i) s->m_points[i] = CTSplinePoint{at[i].x, at[i].y, at[i].z, nullptr};
  for (int32_t i = 0; i + 1 < n; ++i) {
    CTSplineSegment& g = s->m_segments[i];
    g = CTSplineSegment{};
    g.type = 0;
    g.start = i;
    g.end = i + 1;
    // For a straight segment the control values hold the vector from its start to its end, and its
    // length is the length of that vector.
    g.control[0] = at[i + 1].x - at[i].x;
    g.control[1] = at[i + 1].y - at[i].y;
    g.control[2] = at[i + 1].z - at[i].z;
    g.length = std::sqrt(g.control[0] * g.control[0] + g.control[1] * g.control[1] + g.control[2] * g.control[2]);
    total += g.length;
  }
  s->m_pointCount = n;
  s->m_segmentCount = n - 1;
  // Each segment spans one unit of path parameter. Two points 500 apart give 1 / 5 = 0.2 parameter
  // per 100 units of distance; a path of no length gets 0 instead of a division by zero.
  s->paramPer100 = total > 0.0f ? float(n - 1) / (total * 0.01f) : 0.0f;
  paths.push_back(s);
  return s;
}

void AIFixture::step(CAIBase* ai, int32_t perceive, float dt) {
  // The global keeps dt after the call, until the next step or SetUp sets it again.
  FrameTime = dt;
  ai->Update(perceive);
}

}  // namespace aitest

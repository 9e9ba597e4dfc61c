// The level world's parts on small fixtures: streaming order and release of
// sector packages, checkpoints, trigger edges, destructable damage, splines,
// the sky cube's fade, regions and set pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/display/renderstate.h"
#include "engine/kernel/zkernel.h"
#include "game/audio/soundfxmanager.h"
#include "game/devtools/debug.h"
#include "game/fx/bloodsystem.h"
#include "game/fx/effectdata.h"
#include "game/fx/effectmanager.h"
#include "game/fx/effecttransform.h"
#include "game/fx/fx_flocking.h"
#include "engine/actor/zactor.h"
#include "game/entities/hidingpoints.h"
#include "game/entities/lightnodes.h"
#include "game/entities/nodeentities.h"
#include "game/entities/props.h"
#include "game/entities/refpoints.h"
#include "game/entities/splines.h"
#include "game/world/camera.h"
#include "game/shell/gamesettings.h"
#include "game/audio/musicmanager.h"
#include "game/stage/levelactions.h"
#include "game/stage/maingamestate.h"
#include "game/world/maingameworld.h"
#include "game/shell/package.h"
#include "game/world/animatedobjects.h"
#include "game/world/regions.h"
#include "game/shell/utilarray.h"
#include "game/world/worldsector.h"
#include "game/shell/resourceactor.h"
#include "game/tovenar/texp_parms.h"
#include "game/tovenar/tovenar.h"
#include "game/world/setpieces.h"
#include "runtime/ctcondition.h"
#include "model_fixture.h"
#include "shell_fixture.h"
#include "tools/assetkit/actr_writer.h"
#include "tools/assetkit/level_writer.h"
#include "tests/game/fx/fake_effectworld.h"

namespace {

// Fixture shared by the tests below. It brings up the script runtime, the stage's handlers and a
// package manager, and makeWorld turns a list of sector names into a parsed and bound level. Most
// tests use the world it leaves in the member; others work on stack objects and need just the
// globals that SetUp prepares.
class LevelParts : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(TovenarRuntimeInitialise(), 1);
    InstallStageHandlers();
    // The new object is not stored here; TearDown deletes it through ThePackageManager. It has to
    // exist before makeWorld, since the sectors of a world built there each hold a package.
    new CPackageManager;
  }
  void TearDown() override {
    // The world goes first, while the package manager and the script runtime still exist. Its
    // sectors point at packages and its nodes come from the runtime, so the reverse order would
    // leave the world's destructor working on things already gone.
    world.reset();
    delete ThePackageManager;
    CTRuntimeShutdown();
    // The checkpoint is kept in globals that outlive the world. Without this reset a stored sector
    // set or a raised flag from one test would change how the next test's sector requests are
    // treated while its world waits for packages.
    TheCheckpoint = CheckpointRecord{};
    CheckpointActive = 0;
    CheckpointRestoring = 0;
    CheckpointRestart = 0;
    ShellTest::TearDown();
  }
  // A world of the named sectors, each with its own package.
  // The nodes go into the last sector.
  void makeWorld(const std::vector<std::string>& names, const std::vector<assetkit::LevelNode>& nodes = {}) {
    assetkit::Level level;
    level.ownPackages = 1;
    for (const std::string& n : names) {
      assetkit::LevelSector s;
      s.name = n;
      level.sectors.push_back(s);
    }
    // An empty name list skips this step, because back() on an empty vector is undefined. With
    // names {"globalsector", "a"} the nodes belong to sector a, so a test that gives nodes looks
    // them up in the sector it named last.
    if (!level.sectors.empty()) level.sectors.back().nodes = nodes;
    image_ = assetkit::WriteLevelText(level);
    // The assignment builds the new world before it destroys the old one. Tests that call
    // makeWorld several times therefore reset the world first, so that two worlds never exist
    // together and the text held in image_ is not replaced under a living world.
    world = std::make_unique<MainGameWorld>(nullptr, "w_test_globalsector");
    // The world's name becomes part of the package names: sector a of w_test is expected to have
    // the package tovenarw_test_a. It is therefore set before the level is parsed and its sectors
    // are bound.
    std::strcpy(world->m_name, "w_test");
    // A failed ASSERT in a helper returns from the helper alone. The calling test goes on unless
    // it wraps the call in ASSERT_NO_FATAL_FAILURE, and BindSectors below is then skipped.
    ASSERT_EQ(world->ParseTETData(image_.data(), uint32_t(image_.size()), 0), 1) << log();
    world->BindSectors();
  }
  // The sector must exist in the current world: the lookup result is dereferenced without a check,
  // so a misspelt name crashes the test instead of failing an expectation.
  CPackage* packageOf(const char* sector) { return sectorNamed(sector)->package; }
  WorldSectorBaseBase* sectorNamed(const char* name) {
    return static_cast<WorldSectorBaseBase*>(world->FindSector(name));
  }
  static void setActive(MainGameWorld* w, std::initializer_list<const char*> names, int32_t clear) {
    // The request is a list of ten name checksums in the order given, with 0 in the unused places.
    // A caller may pass at most ten names. The clear argument says whether the old set is dropped
    // first (1) or added to (0).
    uint32_t crcs[10] = {};
    int k = 0;
    for (const char* n : names) crcs[k++] = zkStringCRC(n);
    SetSectorsActive(w, crcs, clear);
  }
  // A running world of sectors a and b that reaches a checkpoint while a is wanted.
  void reachCheckpointInSectorA() {
    makeWorld({"globalsector", "a", "b"});
    world->SetState(WORLD_RUNNING);
    setActive(world.get(), {"a"}, 1);
    const CTSimpleFunctionRecord* reached = record(true, "CheckpointReached");
    ASSERT_NE(reached, nullptr);
    texp_CheckpointReached block;
    block.checkpoint = CTNodeRef{0, nullptr};
    reached->execute(&block);
  }
  // With true the name is looked up among the actions, whose records are run with execute; with
  // false among the functions, whose records answer through evaluate. Callers check the result for
  // null before they use it.
  static const CTSimpleFunctionRecord* record(bool action, const char* name) {
    return shelltest::LevelRecord(action, name);
  }

  // Declared before image_, so by the language's rules it would be destroyed after it. TearDown
  // resets it explicitly, which makes the world go while the level text is still there.
  std::unique_ptr<MainGameWorld> world;
  assetkit::Bytes image_;
};

// Follows wanted sectors through their packages: priority 4 means wanted and 0 means released, and
// loadOrder numbers the request from 1. The script asks for c before a, although the level lists a
// first, so c must get 1 and a must get 2. World and globalsector stay at 4 without being named.
TEST_F(LevelParts, SectorsAreRequestedInTheScriptsOrderAndReleasedAtOnce) {
  makeWorld({"World", "globalsector", "a", "b", "c"});
  EXPECT_EQ(sectorNamed("globalsector")->global, 1);
  EXPECT_STREQ(packageOf("a")->name, "tovenarw_test_a");
  setActive(world.get(), {"c", "a"}, 1);
  EXPECT_EQ(packageOf("c")->priority, 4);
  EXPECT_EQ(packageOf("c")->loadOrder, 1);
  EXPECT_EQ(packageOf("a")->loadOrder, 2);
  EXPECT_EQ(packageOf("b")->priority, 0);
  EXPECT_EQ(packageOf("globalsector")->priority, 4) << "the fixed sectors stay wanted";
  EXPECT_EQ(packageOf("World")->priority, 4);
  // Arrival activates the sector; dropping it deactivates it before the release.
  world->OnPackageArrived(packageOf("a"));
  EXPECT_EQ(sectorNamed("a")->active, 1);
  world->OnPackageArrived(packageOf("World"));
  EXPECT_EQ(sectorNamed("World")->active, 0) << "the sector named World is never activated by an arrival";
  // With the clear flag set, a leaves the set. It is active by now, so it must be deactivated as
  // well as lose its priority. The numbering starts again with the new request, which is why b
  // gets load order 1 and not 3.
  setActive(world.get(), {"b"}, 1);
  EXPECT_EQ(sectorNamed("a")->active, 0);
  EXPECT_EQ(packageOf("a")->priority, 0);
  EXPECT_EQ(packageOf("b")->priority, 4);
  EXPECT_EQ(sectorNamed("b")->loadOrder, 1);
  // Without the clear flag the set grows.
  setActive(world.get(), {"c"}, 0);
  EXPECT_EQ(packageOf("b")->priority, 4);
  EXPECT_EQ(packageOf("c")->priority, 4);
  world->UnloadAllSectors();
  EXPECT_EQ(packageOf("b")->priority, 0);
  EXPECT_EQ(sectorNamed("b")->wanted, 0);
}

// The stored set is {a}. The script then moves on to {b}, so a has been dropped before the restart
// and can come back from the checkpoint alone. That makes the last two expectations prove a
// restore and not a leftover.
TEST_F(LevelParts, ACheckpointStoresTheSectorSetAndARestartBringsItBack) {
  ASSERT_NO_FATAL_FAILURE(reachCheckpointInSectorA());
  EXPECT_EQ(CheckpointActive, 1);
  setActive(world.get(), {"b"}, 1);
  EXPECT_EQ(sectorNamed("a")->wanted, 0);
  // A reloaded stage waiting for its packages ignores the script's own set...
  world->SetState(WORLD_WAITING);
  // The request is made while the world waits and CheckpointActive is still 1, which is the
  // combination that holds requests back. The same call is obeyed in the next test, where the flag
  // has been cleared.
  setActive(world.get(), {"b"}, 1);
  EXPECT_EQ(sectorNamed("a")->wanted, 0);
  // ...and the restart applies the stored one.
  CheckpointRestoring = 1;
  // The restart replaces the set and does not add to it: a becomes wanted again and b, wanted
  // until now, is dropped.
  RestartFromCheckpoint(world.get());
  EXPECT_EQ(sectorNamed("a")->wanted, 1);
  EXPECT_EQ(sectorNamed("b")->wanted, 0);
}

// Every way out of a stage that forgets the checkpoint (the death menu's quit,
// the pause menu's quit, the end of the stage) clears the one flag; the next
// stage then takes its own sector requests while it waits for its packages.
TEST_F(LevelParts, AQuitCheckpointNoLongerHoldsBackTheNextStagesSectors) {
  ASSERT_NO_FATAL_FAILURE(reachCheckpointInSectorA());
  ASSERT_EQ(CheckpointActive, 1);
  // Everything else matches the checkpoint test above up to this point, so the changed outcome
  // rests on this flag. With it at 0 a waiting world takes the request: b becomes wanted and a,
  // still wanted from before, is released.
  CheckpointActive = 0;  // what the death menu's quit does
  world->SetState(WORLD_WAITING);
  setActive(world.get(), {"b"}, 1);
  EXPECT_EQ(sectorNamed("b")->wanted, 1) << "the next stage's request is not ignored";
  EXPECT_EQ(sectorNamed("a")->wanted, 0);
}

// Runs the three script functions on one crate and one box reaching from -10 to 10 on each axis.
// Enter needs the previous position outside and the current one inside, exit the reverse, and
// inside looks at the current position alone. From 50 to 0 this gives enter 1, exit 0, inside 1.
TEST_F(LevelParts, TriggerBoxEdgesComeFromTheEntitysTwoPositions) {
  TriggerBox box;
  box.m_minimum[0] = box.m_minimum[1] = box.m_minimum[2] = -10.0f;
  box.m_maximum[0] = box.m_maximum[1] = box.m_maximum[2] = 10.0f;
  CollisionEntity crate("crate");
  texp_FuncOnTriggerBoxEnter enter;
  enter.entity.node = &crate;
  enter.triggerBox.node = &box;
  texp_FuncOnTriggerBoxExit exit;
  exit.entity.node = &crate;
  exit.triggerBox.node = &box;
  texp_FuncIsInsideTriggerBox inside;
  inside.entity.node = &crate;
  inside.triggerBox.node = &box;
  const CTSimpleFunctionRecord* fEnter = record(false, "FuncOnTriggerBoxEnter");
  const CTSimpleFunctionRecord* fExit = record(false, "FuncOnTriggerBoxExit");
  const CTSimpleFunctionRecord* fInside = record(false, "FuncIsInsideTriggerBox");
  ASSERT_TRUE(fEnter && fExit && fInside);
  struct Case {
    float previous, current;
    int enter, exit, inside;
  };
  const Case cases[] = {
      {50, 0, 1, 0, 1},   // moved in
      {0, 50, 0, 1, 0},   // moved out
      {0, 5, 0, 0, 1},    // stays inside: no edge
      {50, 60, 0, 0, 0},  // stays outside
  };
  for (const Case& c : cases) {
    // Both positions are written with w = 0 on purpose. A box test that carries the position
    // through a matrix would lose the translation with w = 0, so the functions must set w to 1
    // themselves, which the check at the end of the loop confirms for the current position.
    crate.transform.previousPosition = ZVector{c.previous, 0, 0, 0};
    crate.transform.position = ZVector{c.current, 0, 0, 0};
    EXPECT_EQ(fEnter->evaluate(&enter), c.enter) << c.previous << " -> " << c.current;
    EXPECT_EQ(fExit->evaluate(&exit), c.exit) << c.previous << " -> " << c.current;
    EXPECT_EQ(fInside->evaluate(&inside), c.inside) << c.previous << " -> " << c.current;
    EXPECT_FLOAT_EQ(crate.transform.position.w, 1.0f) << "both positions are tested as points";
  }
  // An unset node reference must give 0 and not a crash. This comes after the loop because it
  // destroys the enter block's link to the crate.
  enter.entity.node = nullptr;
  EXPECT_EQ(fEnter->evaluate(&enter), 0) << "a missing entity is false";
}

// The trigger volumes' own rules: faces belong to the box, the sphere's
// surface does not belong to it and its node's scale does not enter, the
// plane is the local x-z plane within half its scaled extents.
TEST_F(LevelParts, TriggerVolumesAnswerByTheirOwnRules) {
  // Quaternions are stored x, y, z, w: sin 45 degrees in y and cos 45 degrees in w make a turn of
  // 90 degrees about y. The box's own x axis then lies along the world's z axis and its z axis
  // along the world's x axis.
  const ZQuaternion quarterTurnY{0.0f, 0.70710678f, 0.0f, 0.70710678f};
  TriggerBox box;
  box.m_position = ZVector{100, 0, 0, 1};
  box.m_rotation = quarterTurnY;
  box.m_scale = ZVector{2, 1, 1, 1};
  for (int a = 0; a < 3; ++a) box.m_minimum[a] = -10.0f, box.m_maximum[a] = 10.0f;
  // Position, rotation, scale and extents are all filled in before Resolve is called. The sphere
  // and the planes below keep the same order, so a field added to these fixtures belongs above the
  // call too.
  box.Resolve(nullptr, 0);
  struct PointCase {
    const char* what;
    ZVector point;
    int inside;
  };
  // The box is 10 units to each side, with x doubled to 20 and turned onto the world's z. So z =
  // 18 is inside, while x = 118 is 18 units from the centre along the unscaled axis and outside.
  // Points at exactly 10, on the top or side face, count as inside.
  const PointCase boxCases[] = {
      {"centre", {100, 0, 0, 1}, 1},
      {"on the top face", {100, 10, 0, 1}, 1},
      {"just above the top face", {100, 10.01f, 0, 1}, 0},
      {"the scaled x axis turned onto z", {100, 0, 18, 1}, 1},
      {"the scaled x axis turned onto z, other side", {100, 0, -18, 1}, 1},
      {"the unscaled z axis turned onto x", {118, 0, 0, 1}, 0},
      {"on the unscaled side face", {110, 0, 0, 1}, 1},
  };
  for (const PointCase& c : boxCases) EXPECT_EQ(box.ContainsPoint(&c.point), c.inside) << "box: " << c.what;

  TriggerSphere sphere;
  sphere.m_position = ZVector{0, 50, 0, 1};
  sphere.m_scale = ZVector{2, 2, 2, 1};
  sphere.m_radius = 10.0f;
  sphere.Resolve(nullptr, 0);
  // The distance must be strictly less than the radius of 10, so a point at exactly 10 is outside,
  // unlike a point on a box face. If the scale of 2 counted, the reach would be 20 and the point
  // 15 units away would be inside.
  const PointCase sphereCases[] = {
      {"centre", {0, 50, 0, 1}, 1},
      {"just inside", {9.99f, 50, 0, 1}, 1},
      {"on the surface", {10, 50, 0, 1}, 0},
      {"on the surface above", {0, 60, 0, 1}, 0},
      {"inside only if the scale counted", {15, 50, 0, 1}, 0},
  };
  for (const PointCase& c : sphereCases) EXPECT_EQ(sphere.ContainsPoint(&c.point), c.inside) << "sphere: " << c.what;

  struct PlaneCase {
    const char* what;
    float scaleX;
    int32_t axis;
    ZVector from, to;
    int crossed;
  };
  // The fields named half width and half height hold the full sizes, 20 and 40, so the limits are
  // 10 in x and 20 in z before scaling. At x = 15 a movement misses with scale 1 and hits with
  // scale 2, where the limit is 20. Both ends must lie within the limits: ending at x = 12 is
  // already a miss. Touching height 0 at either end counts as crossing.
  const PlaneCase planeCases[] = {
      {"down through the middle", 1, 0, {0, 5, 0, 1}, {0, -5, 0, 1}, 1},
      {"up through the middle", 1, 0, {0, -5, 0, 1}, {0, 5, 0, 1}, 1},
      {"starts on the level", 1, 0, {0, 0, 0, 1}, {0, 5, 0, 1}, 1},
      {"ends on the level", 1, 0, {0, 5, 0, 1}, {0, 0, 0, 1}, 1},
      {"stays above however far", 1, 0, {0, 5, 0, 1}, {0, 500, 0, 1}, 0},
      {"outside the half width", 1, 0, {15, 5, 0, 1}, {15, -5, 0, 1}, 0},
      {"within the half width once scaled", 2, 0, {15, 5, 0, 1}, {15, -5, 0, 1}, 1},
      {"within the half height", 1, 0, {5, 5, 15, 1}, {5, -5, 15, 1}, 1},
      {"outside the half height", 1, 0, {0, 5, 25, 1}, {0, -5, 25, 1}, 0},
      {"one end outside the extents", 1, 0, {0, 5, 0, 1}, {12, -5, 0, 1}, 0},
      {"the axis number changes nothing", 1, 1, {0, 5, 0, 1}, {0, -5, 0, 1}, 1},
      {"the axis number changes nothing (no crossing)", 1, 1, {0, 5, 5, 1}, {0, 5, -5, 1}, 0},
      {"a movement along the level counts", 1, 0, {0, 0, 5, 1}, {0, 0, -5, 1}, 1},
  };
  for (const PlaneCase& c : planeCases) {
    TriggerPlane plane;
    plane.m_position = ZVector{0, 0, 0, 1};
    plane.m_scale = ZVector{c.scaleX, 1, 1, 1};
    plane.m_halfWidth = 20.0f;   // the level's width
    plane.m_halfHeight = 40.0f;  // the level's height
    plane.m_axis = c.axis;
    plane.Resolve(nullptr, 0);
    EXPECT_EQ(plane.IsCrossed(&c.from, &c.to), c.crossed) << "plane: " << c.what;
  }
}

// A timer counts by the scaled frame time while it runs; a countdown ends at
// exactly 0 and stops there.
TEST_F(LevelParts, ACountdownTimerStopsAtZero) {
  struct Case {
    const char* what;
    float start;
    int32_t direction, running;
    std::vector<float> frames;
    float value;
    int32_t runningAfter;
  };
  // The timer stops when the value falls below 0, not when it equals 0. From 0.05 a frame of 0.1
  // gives -0.05, which is set to 0 and stops it. From 0.5 two frames of 0.25 land on exactly 0 and
  // it is still running. Those steps are exact in binary, so no rounding blurs the difference.
  const Case cases[] = {
      {"a countdown passing 0 ends at 0", 0.05f, 1, 1, {0.1f}, 0.0f, 0},
      {"a countdown stays stopped", 0.25f, 1, 1, {0.1f, 0.1f, 0.1f, 0.1f}, 0.0f, 0},
      {"a countdown on its way", 1.0f, 1, 1, {0.25f}, 0.75f, 1},
      {"a countdown reaching exactly 0 keeps running until it passes", 0.5f, 1, 1, {0.25f, 0.25f}, 0.0f, 1},
      {"counting up has no end", 0.0f, 0, 1, {0.5f, 0.5f, 0.5f}, 1.5f, 1},
      {"a stopped timer keeps its value", 2.0f, 1, 0, {0.5f}, 2.0f, 0},
  };
  for (const Case& c : cases) {
    TimerEntity t;
    t.time = c.start, t.direction = c.direction, t.running = c.running;
    for (float f : c.frames) t.Tick(f);
    EXPECT_FLOAT_EQ(t.time, c.value) << c.what;
    EXPECT_EQ(t.running, c.runningAfter) << c.what;
  }
}

// Covers two separate rules: how a blow is shared between armour and health, and how BulletDamage
// scales a shot by body part, weapon and distance before it becomes a blow.
TEST_F(LevelParts, DestructableDamageGoesThroughArmourFirst) {
  struct Case {
    int16_t health, armour;
    float damage;
    int16_t health2, armour2;
    int32_t destroyed;
  };
  // While there is armour, health loses an eighth of the blow, at least 1, and the armour loses
  // the whole blow down to 0. So 40 against armour 10 costs 40 / 8 = 5 health, and 4 against
  // armour 50 costs 1 health and leaves 46. Without armour health takes it all. Unclamped, 100 -
  // 40000 = -39900 would wrap to 25636 in 16 bits and the entity would survive.
  const Case cases[] = {
      {100, 10, 40, 95, 0, 0},   // the armour is used up; an eighth still hurts
      {100, 50, 4, 99, 46, 0},   // the loss is at least 1
      {100, 0, 40, 60, 0, 0},
      {30, 0, 40, 0, 0, 1},      // destroyed, health stays at 0
      {-1, 0, 40, -1, 0, 0},     // indestructible
      // A level's blow of any size: the health left never wraps round its
      // 16 bits back above 0, nor does a blow beyond 32 bits wrap.
      {100, 0, 40000, 0, 0, 1},
      {100, 10, 400000, 0, 0, 1},
      {100, 0, 1e12f, 0, 0, 1},
      {100, 10, 1e12f, 0, 0, 1},
      {100, 0, NAN, 100, 0, 0},  // no number, no blow
  };
  for (const Case& c : cases) {
    DestructableEntity e("barrel");
    // Number 36 creates the class record of a destructable entity, which is what makes the
    // static_cast valid. The number and the type must be changed together, here and in the other
    // tests that create classes by number.
    auto* cls = static_cast<texp_DestructableEntity*>(CTCreateEntityClass(36));
    ASSERT_NE(cls, nullptr);
    cls->m_health = c.health;
    cls->m_armour = c.armour;
    e.m_class = cls;
    e.TakeDamage(c.damage, 0, nullptr);
    EXPECT_EQ(cls->m_health, c.health2) << c.health << "/" << c.armour << " - " << c.damage;
    EXPECT_EQ(cls->m_armour, c.armour2) << c.health << "/" << c.armour << " - " << c.damage;
    EXPECT_EQ(e.destroyed, c.destroyed);
    // The entity lives to the end of the loop body and so outlives its class record. The link is
    // cut before the record is deleted, so the entity's destructor cannot meet a dangling pointer.
    e.m_class = nullptr;
    delete cls;
  }
  struct Shot {
    const char* what;
    int32_t damage, weapon, part;
    bool partner, controlled;
    float distance;
    int32_t expect;
  };
  // Base damage is 10 in every row, so the expected value shows the factor directly: 800 is eighty
  // times for a head, 20 is double for the partner, and a leg gives 7. A body part of -1 means
  // none was hit. The distance matters for weapons 5 and 6, with the limit for doubling somewhere
  // between 200 and 300.
  const Shot shots[] = {
      {"a head shot on an ordinary enemy", 10, 1, 15, false, false, 1000, 800},
      {"a head shot on the partner hero", 10, 1, 14, true, false, 1000, 20},
      {"a leg shot", 10, 1, 3, false, false, 1000, 7},
      {"parts 12 and 13 count once", 10, 1, 12, false, false, 1000, 10},
      {"the controlled hero's own body parts do not count", 10, 1, 15, false, true, 1000, 10},
      {"no body part", 10, 1, -1, false, false, 1000, 10},
      {"a shotgun close by counts double", 10, 5, -1, false, false, 200, 20},
      {"a shotgun from afar does not", 10, 6, -1, false, false, 300, 10},
  };
  for (const Shot& s : shots)
    EXPECT_EQ(BulletDamage(s.damage, s.weapon, s.part, s.partner, s.controlled, s.distance), s.expect) << s.what;
}

// The first row is the one that should bleed; each of the others changes one condition of it: the
// damage kind, whether the blow kills, or whether the victim is a character. With 100 health, 200
// kills and 10 leaves 90.
TEST_F(LevelParts, ACharacterKilledByABlastBurstsWithBlood) {
  struct Case {
    bool character;
    int32_t damageKind;
    float damage;
    int32_t spurts;
  } cases[] = {
      {true, 1, 200, 10},  // killed by a blast
      {true, 0, 200, 0},   // killed by a bullet
      {true, 1, 10, 0},    // hurt, not killed
      {false, 1, 200, 0},  // a barrel
  };
  // The victim stands in for a character: the stage's view of characters stays out.
  FakeEffectWorld world;
  world.inView = [](GameEntity*) { return true; };
  world.height = [](GameEntity*) { return 100.0f; };
  for (const Case& c : cases) {
    // Each case gets a blood system of its own, so InUseCount counts the spurts of this blow and
    // nothing from an earlier case.
    auto* blood = new CBloodSystem;
    blood->Init();
    DestructableEntity e("victim");
    if (c.character) e.kindFlags |= EKF_CHARACTER;
    auto* cls = static_cast<texp_DestructableEntity*>(CTCreateEntityClass(36));
    ASSERT_NE(cls, nullptr);
    cls->m_health = 100;
    cls->m_armour = 0;
    e.m_class = cls;
    GameEntity bomb("bomb");
    // The bomb is passed as the source of the blow and stands 100 units off along x, so it does
    // not share the victim's place.
    bomb.transform.position = ZVector{100, 0, 0, 1};
    e.TakeDamage(c.damage, c.damageKind, &bomb);
    EXPECT_EQ(blood->InUseCount(), c.spurts) << c.character << " " << c.damageKind << " " << c.damage;
    e.m_class = nullptr;
    delete cls;
    blood->Shutdown();
    delete blood;
  }
}

// A destructable has up to three damage stages, each with a health threshold and a replacement
// animation. A hit applies at most one: the last unused stage whose threshold the health has
// reached. The stages used so far are compared after every hit, not just at the end.
TEST_F(LevelParts, DamageStagesTakeTheLastStageTheHealthHasReached) {
  struct Case {
    const char* what;
    int16_t thresholds[3];
    uint32_t anims[3];
    std::vector<float> hits;
    std::vector<int32_t> usedAfter;  // the stages used after the hits, as digits
  };
  // Health starts at 100. A hit of 90 leaves 10, below all three thresholds, and takes stage 3
  // alone; a further hit of 1 then takes stage 2, the last one still unused. Hits of 30, 25 and 30
  // leave 70, 45 and 15 and take the stages one by one. With stage 2 empty, 45 health falls back
  // to stage 1.
  const Case cases[] = {
      {"one hit past all three applies stage 3 only", {80, 50, 20}, {1, 2, 3}, {90}, {3}},
      {"one stage a hit", {80, 50, 20}, {1, 2, 3}, {30, 25, 30}, {1, 12, 123}},
      {"a used stage is not taken again; the next hit takes the last unused one", {80, 50, 20}, {1, 2, 3}, {90, 1},
       {3, 23}},
      {"above every threshold nothing applies", {80, 50, 20}, {1, 2, 3}, {10}, {0}},
      {"a stage without a model or animation is passed over", {80, 50, 20}, {1, 0, 3}, {55, 10}, {1, 1}},
  };
  for (const Case& c : cases) {
    DestructableEntity e("crate");
    auto* cls = static_cast<texp_DestructableEntity*>(CTCreateEntityClass(36));
    ASSERT_NE(cls, nullptr);
    cls->m_health = 100;
    cls->m_swapHealth1 = c.thresholds[0], cls->m_swapHealth2 = c.thresholds[1], cls->m_swapHealth3 = c.thresholds[2];
    cls->m_swapAnim1 = c.anims[0], cls->m_swapAnim2 = c.anims[1], cls->m_swapAnim3 = c.anims[2];
    // Set in every case, so the light flag checked after the hits depends on one thing alone:
    // whether a stage was applied.
    cls->m_lightMatrixxedWhenDead = 1;
    e.m_class = cls;
    for (size_t i = 0; i < c.hits.size(); ++i) {
      e.TakeDamage(c.hits[i], 0, nullptr);
      int32_t used = 0;
      // Packs the used stages into one decimal number in ascending order, whatever order they were
      // used in. Stages 2 and 3 give 23 even when 3 came first, and none gives 0.
      for (int k = 0; k < 3; ++k)
        if (e.swapUsed[k]) used = used * 10 + k + 1;
      EXPECT_EQ(used, c.usedAfter[i]) << c.what << ", hit " << i;
    }
    // A stage that applies puts the entity under the light nodes.
    EXPECT_EQ((e.lightFlags & PropEntity::LIT_LIGHT_NODES) != 0, c.usedAfter.back() != 0) << c.what;
    e.m_class = nullptr;
    delete cls;
  }
  // Destroyed, an entity that neither collides nor stops rays when dead leaves the sector's lists.
  for (const bool collideWhenDead : {false, true}) {
    WorldSectorBaseBase sector("main", nullptr, nullptr);
    DestructableEntity e("barrel");
    auto* cls = static_cast<texp_DestructableEntity*>(CTCreateEntityClass(36));
    ASSERT_NE(cls, nullptr);
    cls->m_health = 10;
    cls->m_collisionWhenDead = collideWhenDead;
    e.m_class = cls;
    // The entity must know its sector, because the blow has to take it out of that sector's lists.
    // It is put into both lists by hand below, since nothing here activates the sector.
    e.sector = &sector;
    sector.collision.collidable.AddUnique(&e);
    sector.collision.rayTest.AddUnique(&e);
    // A blow of 20 against 10 health destroys the entity, and TakeDamage reports that with 1. The
    // switch for collision when dead keeps it in the collidable list but not in the ray list,
    // which ends up empty in both rounds.
    EXPECT_EQ(e.TakeDamage(20, 0, nullptr), 1);
    EXPECT_EQ(sector.collision.collidable.Count(), collideWhenDead ? 1 : 0);
    EXPECT_EQ(sector.collision.rayTest.Count(), 0);
    EXPECT_EQ((e.collisionFlags & CF_COLLIDABLE) != 0, collideWhenDead);
    e.m_class = nullptr;
    delete cls;
  }
}

// Follows one ambient sound from load to its removal. The test depends on there being no sound
// manager, which is checked first: that is what makes the attempt to play fail and lets the drop
// be seen.
TEST_F(LevelParts, AnAmbientSoundWaitsForPlayAndIsDroppedWhenRefused) {
  ASSERT_EQ(TheSoundFXManager, nullptr);
  DestructableEntity e("generator");
  auto* cls = static_cast<texp_DestructableEntity*>(CTCreateEntityClass(36));
  ASSERT_NE(cls, nullptr);
  cls->m_defaultSampleName = zkStringCRC("hum.wav");
  cls->m_positionalSampleVolume = 200;
  // A sound that does not loop is played again after a pause instead. The pause is drawn between
  // the smallest and largest delay, hence the range check of 1 to 3 seconds rather than one fixed
  // value.
  cls->m_loopPositionalSample = 0;
  cls->m_minSampleDelay = 1.0f;
  cls->m_maxSampleDelay = 3.0f;
  e.m_class = cls;
  e.OnLoad(nullptr, 0);
  ASSERT_NE(e.ambient, nullptr);
  EXPECT_NE(e.ambient->flags & DestructableEntity::AmbientSound::REPEATS, 0) << "a sound that does not loop repeats";
  EXPECT_GE(e.ambient->repeatTimer, 1.0f);
  EXPECT_LE(e.ambient->repeatTimer, 3.0f);
  e.StartAmbient();
  EXPECT_EQ(e.ambient->volume, 200);
  e.UpdateAmbient(0.02f, false);
  ASSERT_NE(e.ambient, nullptr) << "it waits while the world is not played";
  EXPECT_EQ(e.ambient->flags & DestructableEntity::AmbientSound::PLAYING, 0);
  // Only 0.04 seconds have been passed in by now, far less than the shortest pause of 1 second.
  // The attempt to start is nevertheless made at once, so the first play does not wait for the
  // repeat timer.
  e.UpdateAmbient(0.02f, true);
  EXPECT_EQ(e.ambient, nullptr) << "a sound that cannot be started is dropped for good";
  e.m_class = nullptr;
  delete cls;
}

// A spline of straight segments through the given points (w ignored).
template <typename Spline = SplineEntity>
std::unique_ptr<Spline> straightSpline(std::initializer_list<ZVector> points, bool loop) {
  auto s = std::make_unique<Spline>();
  const int32_t n = int32_t(points.size());
  s->m_pointCount = n;
  s->m_points = static_cast<CTSplinePoint*>(zkHeapAlloc(uint32_t(sizeof(CTSplinePoint) * size_t(n)), __FILE__, __LINE__, 0));
  int32_t i = 0;
  for (const ZVector& p : points) s->m_points[i++] = CTSplinePoint{p.x, p.y, p.z, nullptr};
  // An open spline through n points has n - 1 segments, a closed one has n, the last leading back
  // to the first point. Three points give two segments open; four points give four segments
  // closed.
  s->m_segmentCount = loop ? n : n - 1;
  s->m_segments = static_cast<CTSplineSegment*>(
      zkHeapAlloc(uint32_t(sizeof(CTSplineSegment) * size_t(s->m_segmentCount)), __FILE__, __LINE__, 0));
  for (int32_t k = 0; k < s->m_segmentCount; ++k) {
    CTSplineSegment& g = s->m_segments[k];
    g = CTSplineSegment{};
    g.type = 0;
    g.start = k;
    // The remainder matters for the closing segment alone: with n = 4 and k = 3 it gives end point
    // 0. In an open spline k + 1 stays below n.
    g.end = (k + 1) % n;
    const CTSplinePoint &a = s->m_points[g.start], &b = s->m_points[g.end];
    g.length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
  }
  // Called last, with points, segments and lengths in place. Callers read values such as closed
  // and paramPer100 straight after this, so nothing may be changed afterwards in the expectation
  // that they follow.
  s->Resolve(nullptr, 0);
  return s;
}

// The parameter counts segments: the whole part picks the segment and the fraction is the way
// along it. So 1.25 is a quarter along the second segment, at (100, 0, 25). Values outside the
// range are held at the ends, as 2.0 and -0.5 show.
TEST_F(LevelParts, SplinesEvaluateAndFindTheNearestParameter) {
  auto open = straightSpline({{0, 0, 0, 1}, {100, 0, 0, 1}, {100, 0, 100, 1}}, false);
  EXPECT_FALSE(open->closed);
  EXPECT_FLOAT_EQ(open->paramPer100, 1.0f) << "two segments over 200 units";
  ZVector p;
  open->Evaluate(2.0f, &p);
  EXPECT_FLOAT_EQ(p.z, 100.0f) << "the end of the last segment";
  open->Evaluate(-0.5f, &p);
  EXPECT_FLOAT_EQ(p.x, 0.0f);
  open->Evaluate(1.25f, &p);
  EXPECT_FLOAT_EQ(p.x, 100.0f);
  EXPECT_FLOAT_EQ(p.z, 25.0f);
  EXPECT_FLOAT_EQ(p.w, 1.0f);
  // The target lies beside the second segment at z = 60, which is parameter 1 + 60 / 100 = 1.6.
  // Its height of 500 would dominate a distance in space, so the result also shows that y is left
  // out.
  const float u = open->NearestParameterXZ(&p, ZVector{130, 500, 60, 1}, 0.0f, 8, 6);
  EXPECT_NEAR(u, 1.6f, 0.01f) << "the ground plane alone counts";
  EXPECT_NEAR(p.z, 60.0f, 1.0f);
  EXPECT_LE(open->NearestParameterXZ(&p, ZVector{100, 0, 500, 1}, 0.0f, 8, 6), 2.0f) << "never past the end";
  auto loop = straightSpline({{0, 0, 0, 1}, {100, 0, 0, 1}, {100, 0, 100, 1}, {0, 0, 100, 1}}, true);
  EXPECT_TRUE(loop->closed);
  // The nearest segment is the closing one, from z = 100 back to z = 0. At z = 30 the search is 70
  // percent along it, giving 3 + 0.7 = 3.7. It begins at 0, so it has to step backwards over the
  // seam to get there.
  const float w = loop->NearestParameterXZ(&p, ZVector{-5, 0, 30, 1}, 0.0f, 8, 6);
  EXPECT_NEAR(w, 3.7f, 0.02f) << "the loop's search wraps below 0";
  // A spline without points has no parameter to return, so the answer is -1, outside the valid
  // range. Callers can tell it from 0, the start of a real spline.
  SplineEntity empty;
  EXPECT_FLOAT_EQ(empty.NearestParameterXZ(&p, ZVector{0, 0, 0, 1}, 0.0f, 8, 6), -1.0f);
}

// The clock is in minutes of a day and the speed in minutes per second, here 60. The four times
// mark where the second picture set fades out and in. The test walks the clock to a mark, through
// a fade, over midnight and into the fade that ends the clock.
TEST_F(LevelParts, TheSkyCubeFadesItsSecondSetByTheLevelsClock) {
  SkyBoxBase sky;
  auto* cls = static_cast<texp_SkyBoxEntity*>(CTCreateEntityClass(90));
  ASSERT_NE(cls, nullptr);
  cls->m_type = 0;
  cls->m_startTime = 11;  // 660 minutes
  cls->m_timeSpeed = 60.0f;
  cls->m_onlyChangeOnce = 0;
  sky.m_class = cls;
  const int32_t times[4] = {360, 1080, 1140, 300};
  std::memcpy(sky.m_times, times, sizeof times);
  sky.Resolve(nullptr, 0);
  EXPECT_FLOAT_EQ(sky.clock, 660.0f);
  EXPECT_EQ(sky.dayState, 1);
  EXPECT_FLOAT_EQ(sky.alpha1, 0.0f) << "between T1 and T2 set 0 shows alone";
  // At 1080 the fade in starts and takes (1140 - 1080) / 60 = 1 s.
  sky.UpdateSky(6.9f);
  EXPECT_EQ(sky.dayState, 1);
  sky.UpdateSky(0.1f);
  EXPECT_EQ(sky.dayState, 0);
  EXPECT_EQ(sky.fading, 1);
  EXPECT_NEAR(sky.alpha1, 12.7f, 0.01f) << "the fade's first step runs with its start";
  sky.UpdateSky(0.4f);
  EXPECT_NEAR(sky.alpha1, 63.5f, 0.01f);
  sky.UpdateSky(0.5f);
  EXPECT_FLOAT_EQ(sky.alpha1, 127.0f);
  EXPECT_EQ(sky.fading, 0);
  // The clock wraps at 1440.
  sky.clock = 1439.5f;
  // Two frames' worth of half a minute in one step: 1/60 of a second at speed 60 adds 1 minute, so
  // 1439.5 becomes 1440.5 and wraps to 0.5. Setting it to plain 0 instead would lose that
  // remainder.
  sky.UpdateSky(0.5f / 60.0f * 2.0f);
  EXPECT_NEAR(sky.clock, 0.5f, 0.01f);
  // Only change once: the first finished fade stops the clock.
  cls->m_onlyChangeOnce = 1;
  sky.clock = 300.0f;
  sky.UpdateSky(0.001f);
  EXPECT_EQ(sky.dayState, 1);
  EXPECT_EQ(sky.fading, 1);
  // The count limits the wait to 10 seconds of level time, so a fade that never ends fails the
  // checks below and does not hang the test.
  for (int i = 0; i < 200 && sky.fading; ++i) sky.UpdateSky(0.05f);
  EXPECT_FLOAT_EQ(sky.alpha1, 0.0f);
  // The clock is stopped by setting the speed to 0 in the class record itself, not in the sky
  // entity. Whoever reads the speed from this record afterwards gets 0.
  EXPECT_FLOAT_EQ(cls->m_timeSpeed, 0.0f);
  sky.m_class = nullptr;
  delete cls;
}

// Walks through the light nodes' duties on one object: naming, drifting, limits, the lens rings,
// the list's maximum and the actor light. The steps share state, so their order counts; the light
// count of 3 is the starting point for the overflow further down.
TEST_F(LevelParts, LightsDriftByAnEighthAndKeepTheirLimits) {
  CLightNodes lights;
  lights.Init();
  // Marked names in any case, and the one main light.
  CDirectionalLightNode* vosk = lights.CreateMarkedLight("Sun_VOSK_1");
  CDirectionalLightNode* cut = lights.CreateMarkedLight("light_CutScene");
  EXPECT_EQ(vosk->marked, 1);
  EXPECT_FALSE(vosk->IsEnabled());
  EXPECT_EQ(cut->marked, 1);
  // The name sun creates nothing new of its own: it yields the main light. Together with the two
  // marked lights that makes the three registered lights expected next.
  EXPECT_EQ(lights.CreateMarkedLight("sun"), lights.mainLight);
  EXPECT_EQ(lights.dynamicLightCount, 3);
  // An entity outside any region drifts to the saved light by 1/8 a draw.
  lights.savedColour[0] = 127.0f;
  lights.savedColour[1] = lights.savedColour[2] = 0.0f;
  lights.savedDirection[0] = 1.0f;
  EntityLightState e;
  e.colour[0] = e.colour[1] = e.colour[2] = 0.0f;
  lights.Drift(&e, false, false);
  // An eighth of the gap is closed at each draw. The first goes from 0 to 127 / 8 = 15.875; the
  // second adds an eighth of the remaining 111.125 and reaches about 29.77. The steps shrink, so
  // the light approaches its target without overshooting.
  EXPECT_FLOAT_EQ(e.colour[0], 127.0f / 8.0f);
  EXPECT_FLOAT_EQ(e.direction[0], 1.0f / 8.0f);
  lights.Drift(&e, false, false);
  EXPECT_FLOAT_EQ(e.colour[0], 127.0f / 8.0f + (127.0f - 127.0f / 8.0f) / 8.0f);
  // A region's light holds the hero for its countdown.
  e.override = 2;
  lights.Drift(&e, false, true);
  EXPECT_EQ(e.override, 1);
  e.override = 5;
  lights.Drift(&e, false, false);
  EXPECT_EQ(e.override, 0) << "other entities follow their region from draw to draw";
  // Colours stay within 0..127.
  e.targetColour[0] = 500.0f;
  e.override = 1;
  for (int i = 0; i < 50; ++i) {
    // Both fields are raised again before each draw, since a draw uses up the count. That keeps
    // the target of 500 in force for 50 draws, which would bring the colour close to 500 if it
    // were not limited to 127.
    e.held = 1;
    e.override = 1;
    lights.Drift(&e, true, true);
  }
  EXPECT_LE(e.colour[0], 127.0f);
  // The lens rings: 25 frames to the maximum, down by 8 when hidden.
  for (int i = 0; i < 24; ++i) lights.StepGlow(true);
  EXPECT_EQ(lights.glowIntensity, 192);
  lights.StepGlow(true);
  lights.StepGlow(true);
  EXPECT_EQ(lights.glowIntensity, 200);
  lights.StepGlow(false);
  EXPECT_EQ(lights.glowIntensity, 192);
  EXPECT_FLOAT_EQ(TrafficLightGlow(30000.0f), 0.5f);
  EXPECT_FLOAT_EQ(TrafficLightGlow(10000.0f), 1.0f);
  EXPECT_FLOAT_EQ(TrafficLightGlow(45000.0f), 0.0f);
  // At most 50 directional lights are registered.
  std::vector<CDirectionalLightNode*> extra;
  // Three lights are already registered, so of these 60 the first 47 fill the list to 50 and the
  // other 13 are refused with a logged error. The refused nodes still exist and are deleted like
  // the rest.
  for (int i = 0; i < 60; ++i) extra.push_back(new CDirectionalLightNode(&lights, 1));
  EXPECT_EQ(lights.dynamicLightCount, CLightNodes::kMaxDynamicLights);
  EXPECT_TRUE(logged("*ERROR* too many dynamic lights"));
  for (CDirectionalLightNode* n : extra) delete n;
  delete vosk;
  delete cut;
  // An actor's own light for a draw pass: the world's one global light, aimed
  // again only when asked for another, switched off after the pass.
  ActorLighting* const actorLighting = TheActorLighting();
  ASSERT_NE(actorLighting, nullptr);
  const int before = zaGetEnabledLightCount();
  ActorLightParameters p{1, {0, 1, 0, 0}, 100, 90, 80, 0};
  actorLighting->SetActorLight(p);
  // The same parameters are set twice on purpose. The count of enabled lights must rise by one and
  // not two, which shows that a repeated request reuses the light that is already on.
  actorLighting->SetActorLight(p);
  EXPECT_EQ(zaGetEnabledLightCount(), before + 1);
  ASSERT_NE(lights.globalLight.light, nullptr);
  EXPECT_EQ(lights.globalLight.light->type, ZLIGHT_DIRECTIONAL);
  p.directional = 0;
  // Changing the kind turns the existing global light from directional to point. After
  // DisableActorLight the enabled count must be back at its value from before the first call.
  actorLighting->SetActorLight(p);
  EXPECT_EQ(lights.globalLight.light->type, ZLIGHT_POINT);
  actorLighting->DisableActorLight();
  EXPECT_EQ(zaGetEnabledLightCount(), before);
  lights.Shutdown();
  EXPECT_EQ(TheActorLighting(), nullptr) << "no world, no actor light";
  // Shutdown leaves the main light to its caller, so it is deleted here, after the light nodes
  // have finished with it.
  delete lights.mainLight;
}

// A lit model's ambient mixes the level's global ambient with what the light
// matrices gave it, by the settings' blend factor.
TEST_F(LevelParts, TheLightMatrixAmbientIsBlendedByTheSettingsFactor) {
  // The world pointer must be null here: a world could supply light matrix values, and the 30 set
  // in the entity state would then no longer be the known input of the mix.
  ASSERT_EQ(CurrentWorld, nullptr) << "no light matrix answers: the entity keeps its ambient";
  auto settings = std::make_unique<GameSettings>();
  TheGameSettings = settings.get();
  CLightNodes lights;
  struct Case {
    float factor;
    int32_t expect;
  };
  // The factor is the share of the entity's own ambient, the rest comes from the global one. A
  // factor of 0.5 with 30 giving 60 means a global value of 90; then 0.25 gives 7.5 + 67.5 = 75,
  // and 0 gives the global value unchanged.
  const Case cases[] = {{1.0f, 30}, {0.5f, 60}, {0.0f, CLightNodes::kGlobalAmbient}, {0.25f, 75}};
  for (const Case& c : cases) {
    settings->lightMatrixBlend = c.factor;
    EntityLightState state;
    for (float& a : state.ambient) a = 30.0f;
    // Starts at -1, which no row expects, so a channel that is not written shows up as a failure.
    int32_t ambient[3] = {-1, -1, -1};
    lights.ApplyLightMatrix(ZVector{0, 0, 0, 1}, &state, ambient);
    for (int32_t a : ambient) EXPECT_EQ(a, c.expect) << "factor " << c.factor;
  }
  TheGameSettings = nullptr;
}

// Builds by hand what a level would contain: a condition node whose test is the trigger box and
// whose action names a light. The crate is then placed inside and outside, and the lights must
// find its region by going through the sector's conditions.
TEST_F(LevelParts, AnEntityInALightRegionTakesTheRegionsLight) {
  CLightNodes lights;
  lights.Init();
  lights.savedColour[0] = lights.savedColour[1] = lights.savedColour[2] = 100.0f;
  lights.savedDirection[1] = -1.0f;
  WorldSectorBaseBase sector("main", nullptr, nullptr);
  // The level's region: "while inside the box, take the marked light's direction".
  TriggerBox box;
  for (int a = 0; a < 3; ++a) box.m_minimum[a] = -100.0f, box.m_maximum[a] = 100.0f;
  CDirectionalLightNode* region = lights.CreateMarkedLight("region_vosk");
  region->m_rotation = ZQuaternion{0.7071068f, 0, 0, 0.7071068f};
  // The colour is read from the third value on: 200, 50 and 10. The first is above the limit of
  // 127 and is cut to it, the second is taken as it is.
  const uint8_t colour[5] = {0, 0, 200, 50, 10};
  std::memcpy(region->m_values, colour, sizeof colour);
  texp_FuncIsInsideTriggerBox inside;
  // The entity of this test block is left empty. What decides the answer is the crate given to
  // ApplyToEntity, as the two positions below show, so a region in the level need not name the
  // entities it lights.
  inside.triggerBox.node = &box;
  texp_SetLightDirection set;
  set.light.node = region;
  CTConditionOperand operand{0, 0, record(false, "FuncIsInsideTriggerBox"), nullptr, &inside, nullptr};
  CTActionListEntry action{0, record(true, "SetLightDirection"), nullptr, &set};
  ASSERT_TRUE(operand.record != nullptr && action.record != nullptr);
  CTWorldNodeCondition condition;
  condition.m_flags |= CTNODE_ENABLED;
  condition.m_expression = CTConditionExpression{0, 0, 1, 0, &operand};
  condition.m_actionCount = 1;
  condition.m_actions = &action;
  sector.m_kindFirst[CTNODE_CONDITION] = &condition;
  // Nodes of one kind form a ring, with the sector pointing at the first. A ring of one points to
  // itself, so a walk that stops on returning to the first node visits it once.
  condition.m_kindNext = &condition;
  DestructableEntity crate("crate");
  crate.sector = &sector;
  ZVector forward;
  float angle = 0.0f;
  // The direction the light should have is derived from its rotation with the engine's own
  // function, so the expectations do not fix an axis convention of their own.
  zQuaternionToDirection(&forward, &region->m_rotation, &angle);

  EntityLightState state;
  crate.transform.position = ZVector{10, 0, 10, 1};
  lights.ApplyToEntity(&crate, &state, false);
  EXPECT_FLOAT_EQ(state.targetColour[0], 127.0f) << "a colour byte of 200 is used as 127";
  EXPECT_FLOAT_EQ(state.targetColour[1], 50.0f);
  EXPECT_FLOAT_EQ(state.targetDirection[1], forward.y);
  EXPECT_FLOAT_EQ(state.direction[1], forward.y / 8.0f) << "an eighth of the way a draw";
  EXPECT_EQ(state.override, 0) << "other entities follow their region from draw to draw";
  // Out of the region: back towards the saved light.
  crate.transform.position = ZVector{500, 0, 0, 1};
  lights.ApplyToEntity(&crate, &state, false);
  EXPECT_FLOAT_EQ(state.targetColour[0], 100.0f);
  EXPECT_FLOAT_EQ(state.targetDirection[1], -1.0f);

  // The operand and the action are locals, not memory of the condition. It has to let go of them,
  // and the sector of the condition, before the destructors run at the end of the test.
  condition.m_actions = nullptr;
  condition.m_actionCount = 0;
  condition.m_expression = CTConditionExpression{};
  condition.m_kindNext = nullptr;
  sector.m_kindFirst[CTNODE_CONDITION] = nullptr;
  crate.sector = nullptr;
  delete region;
  lights.Shutdown();
  delete lights.mainLight;
}

// A prop bound with its sector takes its pass bits from its model, so the
// sector's second and third passes draw its second-pass and translucent
// meshes; and its model's box where it stands grows the sector's view box,
// so that the sector is not culled while the prop can be seen.
class CountingProp : public ScenicEntity {
 public:
  CountingProp() : ScenicEntity("lamp") {}
  void RenderPass2() override { ++pass2; }
  void RenderPass3() override { ++pass3; }
  int pass2 = 0, pass3 = 0;
};

TEST_F(LevelParts, PropsTakeTheirPassesFromTheModelAndGrowTheSectorsViewBox) {
  openDisplay();
  struct Case {
    const char* what;
    uint32_t modelFlags;
    uint8_t passBits;
  };
  // Flag 0x40 marks second-pass meshes and gives pass bit 2; flag 0x80 marks translucent
  // third-pass meshes and gives pass bit 1. So 0xE0, which has both, gives 3, and 0x20 alone gives
  // 0.
  const Case cases[] = {
      {"first-pass meshes only", 0x20, 0},
      {"translucent third-pass meshes", 0xA0, 1},
      {"second-pass meshes", 0x60, 2},
      {"all three", 0xE0, 3},
  };
  for (const Case& c : cases) {
    WorldSectorBaseBase sector("main", nullptr, nullptr);
    CountingProp prop;
    ZActor model{};
    model.flags = c.modelFlags;
    model.minX = -10, model.maxX = 30, model.minY = 0, model.maxY = 100, model.minZ = -5, model.maxZ = 5;
    ZActorInstance instance{};
    instance.model = &model;
    prop.m_instance = &instance;
    prop.sector = &sector;
    // Both flags are needed: the sector's draw walk must find the prop enabled and visible, or the
    // counters would stay at 0 whatever the pass bits say.
    prop.m_flags |= CTNODE_ENABLED | CTNODE_VISIBLE;
    prop.transform.position = ZVector{1000, 0, 0, 1};
    prop.transform.scale = ZVector{2, 1, 1, 1};
    sector.m_kindFirst[CTNODE_PROP] = &prop;
    prop.m_kindNext = &prop;
    prop.OnSectorActivated();
    EXPECT_EQ(prop.passBits, c.passBits) << c.what;
    // The box is the model's, scaled and then moved: -10 * 2 + 1000 = 980 and 30 * 2 + 1000 =
    // 1060. The sides are not symmetrical, so taking a radius around the position would give other
    // numbers.
    EXPECT_FLOAT_EQ(sector.viewMin[0], 980.0f) << c.what;
    EXPECT_FLOAT_EQ(sector.viewMax[0], 1060.0f) << c.what;
    EXPECT_FLOAT_EQ(sector.viewMin[1], 0.0f) << "the true extent on every axis";
    EXPECT_FLOAT_EQ(sector.viewMax[1], 100.0f);
    EXPECT_FLOAT_EQ(sector.viewMin[2], -5.0f);
    // A lower bound above the upper one is how the box says it is still empty. The prop has grown
    // the view box but not the collision box.
    EXPECT_GT(sector.overlapMin[0], sector.overlapMax[0]) << "a model that does not collide leaves the collision box";
    sector.RenderPass2();
    // The sector's fifth pass is the one that calls the props' third pass. The numbering of sector
    // passes and entity passes differs, so compare this with the pass bits and not with the method
    // names.
    sector.RenderPass5();
    EXPECT_EQ(prop.pass2, (c.passBits & 2) ? 1 : 0) << c.what;
    EXPECT_EQ(prop.pass3, (c.passBits & 1) ? 1 : 0) << c.what;
    sector.m_kindFirst[CTNODE_PROP] = nullptr;
    prop.m_kindNext = &prop;
    prop.m_instance = nullptr;
    prop.sector = nullptr;
  }
}

// An environment-mapped prop for this platform draws its reflection on the
// model's second render pass with the class's blend value; the level's
// "default.bmp" (or a texture not in memory) gives it no texture of its own.
TEST_F(LevelParts, PropsSetUpTheirEnvironmentMapFromTheClass) {
  struct Case {
    const char* what;
    uint32_t envmap, pc;
    const char* texture;
    int32_t mode1, intensity;
  };
  // Both the environment map switch and the platform switch must be set, or the second render mode
  // stays 0. In the last three rows the mode is 7 and the blend value of 40 is kept, although none
  // of them finds a texture.
  const Case cases[] = {
      {"no environment map", 0, 0, "", 0, 0},
      {"an environment map for another platform", 1, 0, "", 0, 0},
      {"the default texture keeps the blend value", 1, 1, "default.bmp", 7, 40},
      {"no texture named", 1, 1, "", 7, 40},
      {"a texture not in memory", 1, 1, "chrome.bmp", 7, 40},
  };
  for (const Case& c : cases) {
    ScenicEntity prop("teapot");
    auto* cls = static_cast<texp_PropEntity*>(CTCreateEntityClass(34));
    ASSERT_NE(cls, nullptr);
    cls->m_envmap = c.envmap;
    cls->m_pc = c.pc;
    cls->m_blend = 40;
    cls->m_textureName = c.texture[0] != 0 ? zkStringCRC(c.texture) : 0;
    prop.m_class = cls;
    ZActor model{};
    ZActorInstance instance{};
    instance.model = &model;
    prop.m_instance = &instance;
    prop.OnSectorActivated();
    EXPECT_EQ(instance.renderMode[1], c.mode1) << c.what;
    if (c.mode1 == 7) {
      EXPECT_EQ(instance.renderMode[0], 1) << c.what;
      // The instance points at a record inside the prop, not at a copy. The prop must therefore
      // live as long as the instance is drawn with this mode.
      ASSERT_EQ(instance.renderParameter[1], &prop.environment) << c.what;
      EXPECT_EQ(prop.environment.alpha, c.intensity) << c.what;
      EXPECT_EQ(prop.environment.texture, nullptr) << c.what;
    }
    prop.m_instance = nullptr;
    prop.m_class = nullptr;
    delete cls;
  }
  // Texture animation: the model joins the world's registry while bound.
  AnimatedObjectRegistry registry;
  for (const uint32_t animate : {0u, 1u}) {
    ScenicEntity prop("sign");
    auto* cls = static_cast<texp_PropEntity*>(CTCreateEntityClass(34));
    ASSERT_NE(cls, nullptr);
    cls->m_animateTextures = animate;
    prop.m_class = cls;
    ZActor model{};
    ZActorInstance instance{};
    instance.model = &model;
    prop.m_instance = &instance;
    prop.OnSectorActivated();
    // The loop value serves as the expected count too: 0 models when the class does not animate, 1
    // when it does. Deactivation must empty the registry in both cases.
    EXPECT_EQ(registry.models.size(), animate) << "animated " << animate;
    prop.OnSectorDeactivated();
    EXPECT_TRUE(registry.models.empty());
    prop.m_instance = nullptr;
    prop.m_class = nullptr;
    delete cls;
  }
}

// A prop marked always loaded takes its model from the world sector's
// package; without a world sector (or its package) it keeps its own.
TEST_F(LevelParts, AnAlwaysLoadedPropTakesItsModelFromTheWorldSector) {
  makeWorld({"World", "a"});
  // Two packages told apart by address alone; neither is opened.
  alignas(16) unsigned char ownBytes[16], worldBytes[16];
  // The buffers are never read; the cast gives two distinct, aligned addresses to compare. They
  // must not reach code that opens or releases a package.
  ZPackage* const own = reinterpret_cast<ZPackage*>(ownBytes);
  ZPackage* const worlds = reinterpret_cast<ZPackage*>(worldBytes);
  ScenicEntity prop("lamp");
  prop.m_sector = sectorNamed("a");
  EXPECT_EQ(prop.ModelPackage(own), own) << "not marked";
  prop.m_flags |= CTNODE_ALWAYSLOADED;
  EXPECT_EQ(prop.ModelPackage(own), own) << "no sector has the world flag";
  sectorNamed("World")->m_flags |= CTSECTOR_WORLD;
  ASSERT_NE(packageOf("World"), nullptr);
  EXPECT_EQ(prop.ModelPackage(own), own) << "the world sector's package is not in memory";
  packageOf("World")->handle = worlds;
  EXPECT_EQ(prop.ModelPackage(own), worlds);
  // The made-up address is taken out again before TearDown destroys the world and the package
  // manager, which might otherwise treat it as a loaded package.
  packageOf("World")->handle = nullptr;
  prop.m_sector = nullptr;
}

// The sky model's animation runs round: 101 frames into a 100-frame
// animation it stands at frame 1; an unbound sky does not move.
TEST_F(LevelParts, TheSkyModelsAnimationRunsRound) {
  FrameFactor = 1.0f;
  SkyBoxEntity sky("sky");
  sky.Update();
  EXPECT_FLOAT_EQ(sky.animTime, 0.0f) << "not bound";
  ZActor model{};
  ZActorInstance instance{};
  instance.model = &model;
  const ZAnimSegment animation{0, 0, 100 * 1024, 0, 0, 0, {0, 0}};
  instance.segments = &animation;
  instance.segmentCount = 1;
  sky.m_instance = &instance;
  for (int i = 0; i < 101; ++i) sky.Update();
  EXPECT_FLOAT_EQ(sky.animTime, 1.0f);
  // An animation shorter than a frame's step, or of no length, keeps its
  // time within it: one step back a frame would let it grow for ever (and
  // its frame number overflow).
  for (const int32_t ticks : {1, 0}) {
    const ZAnimSegment shortOne{0, 0, ticks, 0, 0, 0, {0, 0}};
    instance.segments = &shortOne;
    sky.animTime = 0.0f;
    FrameFactor = 4.0f;
    // A step of 4 frames against a length of 1/1024 frame or 0 passes the end many times over.
    // Taking off a single length each update would leave nearly 4 frames a time, close to 4000
    // after this loop. The length of 0 must also not be used as a divisor.
    for (int i = 0; i < 1000; ++i) sky.Update();
    EXPECT_LE(sky.animTime, float(ticks) / 1024.0f) << ticks;
    EXPECT_GE(sky.animTime, 0.0f) << ticks;
  }
  // The frame factor is a global used by later tests as well, so its value of 1 is put back.
  FrameFactor = 1.0f;
  sky.m_instance = nullptr;
}

// A placed reference point of a class, with optional property values and children.
assetkit::LevelNode refPoint(const char* name, const char* cls,
                             std::vector<std::pair<std::string, std::string>> values = {}) {
  assetkit::LevelNode n;
  n.kind = "refpoint";
  n.name = name;
  n.hasClass = true;
  n.cls = assetkit::LevelClass{cls, 1, std::move(values)};
  return n;
}

// Put in place of the smoke factory, it makes a plain effect with the same definition, transform
// and lifetime. The tests can then count and find effects without the real smoke's particles.
CEffect* MakeCountedEffect(EffectDefinition* d, CEffectTransform* t, float lifetime, const uint32_t*) {
  return new CEffect(d, t, lifetime, 0, 0);
}

// Placed effects start with their sector (unless the level triggers them),
// stop when it goes and start again when it comes back.
TEST_F(LevelParts, PlacedEffectsStartAndStopWithTheirSector) {
  CEffectData data;
  TheEffectData = &data;
  ASSERT_EQ(data.ParseScript("\"smoke1\" SMOKE 1 LOOP 1.0 TIME { 0.0 0.0 } ", 1), 1);
  // The factory table is global. The old entry is kept and restored at the end, or later tests
  // would get plain effects where they ask for smoke.
  const EffectFactory before = EffectFactories[EFFECT_SMOKE];
  EffectFactories[EFFECT_SMOKE] = MakeCountedEffect;
  CEffectManager manager;
  ActiveEffectManager = &manager;
  makeWorld({"globalsector", "a"}, {refPoint("chimney", "EffectEntity", {{"m_effectName", "smoke1"}, {"m_time", "-1"}}),
                                    refPoint("flare", "EffectEntity",
                                             {{"m_effectName", "smoke1"}, {"m_time", "-1"}, {"m_triggered", "1"}})});
  WorldSectorBaseBase* a = sectorNamed("a");
  ASSERT_EQ(a->effects.size(), 2u);
  EXPECT_EQ(a->effects[0]->autoStart, 1);
  EXPECT_EQ(a->effects[1]->autoStart, 0);
  // Two rounds, because the second one shows that stopping leaves the placed effect able to start
  // again. A live count of 1 after activation also shows that the triggered flare was not started
  // unnoticed.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    a->Activate();
    EXPECT_EQ(a->effects[0]->started, 1);
    CEffect* running = manager.Find(a->effects[0]->effect);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(a->effects[1]->started, 0) << "a triggered effect waits for the level";
    EXPECT_EQ(manager.LiveCount(), 1);
    ZVector at;
    ASSERT_EQ(running->transform->GetPosition(&at), 1);
    a->Deactivate();
    EXPECT_EQ(a->effects[0]->started, 0);
    EXPECT_EQ(manager.LiveCount(), 0);
  }
  // The world goes before the manager and the script data are taken away, since its placed effects
  // refer to both.
  world.reset();
  ActiveEffectManager = nullptr;
  EffectFactories[EFFECT_SMOKE] = before;
  data.ReleaseScript(1);
  TheEffectData = nullptr;
}

// A point that names a prop's model node starts its effect on that node
// where the prop stands: the offset through the node, then the prop's place.
TEST_F(LevelParts, APlacedEffectOnAPropsNodeStartsWhereTheNodeIs) {
  CEffectData data;
  TheEffectData = &data;
  ASSERT_EQ(data.ParseScript("\"smoke1\" SMOKE 1 LOOP 1.0 TIME { 0.0 0.0 } ", 1), 1);
  const EffectFactory before = EffectFactories[EFFECT_SMOKE];
  EffectFactories[EFFECT_SMOKE] = MakeCountedEffect;
  CEffectManager manager;
  assetkit::ActrWriter w;
  assetkit::ActrNode root, spout;
  root.name = "body";
  root.type = 0;
  root.orientation = assetkit::ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
  spout.name = "spout";
  spout.type = 0;
  spout.position = assetkit::ActrKeyTrack::Constant(0, 100, 30);
  spout.orientation = assetkit::ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
  // The inner call runs first and returns the parent that the outer one needs, so spout becomes a
  // child of body.
  w.AddNode(std::move(spout), w.AddNode(std::move(root)));
  shelltest::ModelInstance model(w, 0);
  ASSERT_NE(model.instance, nullptr);
  // The barrel stands at (1000, 0, 0), turned a quarter about y.
  ZActorInstance* instance = model.instance;
  instance->position = ZVector{1000, 0, 0, 1};
  // The fourth component holds the angle, here half of pi for a quarter turn about y.
  const ZVector up{0, 1, 0, 1.5707964f};
  zQuaternionFromAxisAngle(&instance->orientation, &up);
  // Position and orientation were written straight into the instance. The node matrices follow
  // when it is updated, so this has to come before Start asks where the spout is.
  zaUpdateActorInstance(instance, 1);
  PropEntity barrel("barrel");
  barrel.m_instance = instance;
  texp_EffectEntity cls;
  cls.m_effectName = zkStringCRC("smoke1");
  cls.m_time = -1.0f;
  cls.m_node.node = &barrel;
  cls.m_nodeCRC = zkStringCRC("spout");
  cls.m_xOffset = 0.0f, cls.m_yOffset = 0.0f, cls.m_zOffset = 50.0f;
  EffectEntity point;
  point.m_class = &cls;
  EffectRefRecord record;
  record.entity = &point.part;
  EffectEntity::Start(&record, &manager);
  CEffect* effect = manager.Find(record.effect);
  ASSERT_NE(effect, nullptr);
  ZVector at;
  ASSERT_EQ(effect->transform->GetPosition(&at), 1);
  ZVector expected;
  const ZVector offset{0, 0, 50, 1};
  zaNodePointToWorld(instance, zaFindNode(instance->nodes, "spout"), &expected, &offset);
  EXPECT_NEAR(at.x, expected.x, 0.01f);
  EXPECT_NEAR(at.y, expected.y, 0.01f);
  EXPECT_NEAR(at.z, expected.z, 0.01f);
  EXPECT_NEAR(at.y, 100.0f, 0.01f) << "up the spout";
  // In the model the point is (0, 100, 30 + 50). The quarter turn about y carries the 80 from z
  // onto x and leaves the height of 100, so the effect sits 80 from the barrel's centre line in x.
  // The absolute value leaves the direction of the turn open.
  EXPECT_NEAR(std::fabs(at.x - 1000.0f), 80.0f, 0.01f) << "the node's place and the offset turned with the barrel";
  EXPECT_NEAR(at.z, 0.0f, 0.01f);
  manager.KillAll();
  point.m_class = nullptr;
  barrel.m_instance = nullptr;
  EffectFactories[EFFECT_SMOKE] = before;
  data.ReleaseScript(1);
  TheEffectData = nullptr;
}

// A damaged barrel under a placed flock sends its perched birds off.
TEST_F(LevelParts, AWatchedEntitysDamageScattersThePlacedFlock) {
  CEffectData data;
  TheEffectData = &data;
  // Four members, 5 m/s at most, perching on, flying time 2 s.
  ASSERT_EQ(data.ParseScript("\"flock1\" FLOCK 1 LOOP 1.0 TIME { 0.0 4 1 0.0 0.0 5.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 "
                             "1 0.0 2.0 1.0 } ",
                             1),
            1);
  CEffectManager manager;
  ActiveEffectManager = &manager;
  makeWorld({"globalsector", "a"}, {refPoint("birds", "EffectEntity", {{"m_effectName", "flock1"}, {"m_time", "-1"}})});
  WorldSectorBaseBase* a = sectorNamed("a");
  ASSERT_EQ(a->effects.size(), 1u);
  a->Activate();
  auto* flock = dynamic_cast<CFxFlock*>(manager.Find(a->effects[0]->effect));
  ASSERT_NE(flock, nullptr);
  // The members are set to perched by hand, so that the flying state checked after the event can
  // come from the event alone.
  for (int32_t i = 0; i < flock->memberCount; ++i) flock->members[i].state = FLOCK_PERCHED;
  auto* point = dynamic_cast<EffectEntity*>(a->effects[0]->entity->Node());
  ASSERT_NE(point, nullptr);
  point->OnWatchedEntityEvent(0, nullptr);
  for (int32_t i = 0; i < flock->memberCount; ++i) {
    EXPECT_EQ(flock->members[i].state, FLOCK_FLYING);
    // The script gives the top speed as 5 metres a second, and the flock counts in units of a
    // hundredth of a metre: 5 * 100 = 500. A scattered bird leaves at full speed at once.
    EXPECT_FLOAT_EQ(flock->members[i].speed, 500.0f);
  }
  a->Deactivate();
  world.reset();
  ActiveEffectManager = nullptr;
  data.ReleaseScript(1);
  TheEffectData = nullptr;
}

// Ambient sound points: consecutive emitter ids across levels, and where each
// is heard by its child sphere and its positional flag.
TEST_F(LevelParts, AmbientSoundPointsBuildTheirEmitters) {
  assetkit::LevelNode withSphere = refPoint("fountain", "SfxEntity", {{"m_sfxName", "water.wav"}, {"m_positional", "1"},
                                                                      {"m_loop", "1"}});
  assetkit::LevelNode sphere;
  sphere.kind = "trigger_sphere";
  sphere.name = "fountainrange";
  sphere.position[0] = 40.0f;
  sphere.scale[0] = 2.0f;
  sphere.record = assetkit::TriggerSphereRecord(100.0f);
  withSphere.children.push_back(sphere);
  withSphere.position[0] = 10.0f;
  assetkit::LevelNode area = refPoint("wind", "SfxEntity", {{"m_sfxName", "wind.wav"}, {"m_positional", "0"}});
  assetkit::LevelNode box;
  box.kind = "trigger_box";
  box.name = "windarea";
  const float mn[3] = {-1, -1, -1}, mx[3] = {1, 1, 1};
  box.record = assetkit::TriggerBoxRecord(mn, mx);
  area.children.push_back(box);
  assetkit::LevelNode point = refPoint("hum", "SfxEntity", {{"m_sfxName", "hum.wav"}, {"m_positional", "1"}});
  point.position[2] = 70.0f;
  assetkit::LevelNode plain = refPoint("room", "SfxEntity", {{"m_sfxName", "room.wav"}, {"m_positional", "0"}});
  // The counter is static and earlier levels may have moved it, so ids are compared relative to
  // its value here and not to fixed numbers.
  const int32_t firstId = SfxEntity::nextEmitterId;
  makeWorld({"globalsector", "a"}, {withSphere, area, point, plain});
  ASSERT_EQ(AmbientSfxList.Count(), 4);
  struct Expect {
    uint32_t sample;
    int32_t id, positional, loop, active;
    float x, z, range;
    bool hasArea;
  };
  // The sphere sets the first emitter: its x of 40 is used as it stands, not added to the parent's
  // 10, and its range is 100 * 2 = 200. A positional sound without a sphere is heard from its own
  // place with a range of 500. A child box supplies an area and no range. The looping sound is the
  // one that starts active.
  const Expect expects[] = {
      {zkStringCRC("water.wav"), firstId, 1, 1, 1, 40.0f, 0.0f, 200.0f, false},
      {zkStringCRC("wind.wav"), firstId + 1, 0, 0, 0, 0.0f, 0.0f, 0.0f, true},
      {zkStringCRC("hum.wav"), firstId + 2, 1, 0, 0, 0.0f, 70.0f, 500.0f, false},
      {zkStringCRC("room.wav"), firstId + 3, 0, 0, 0, 0.0f, 0.0f, 0.0f, false},
  };
  AmbientSfxEmitter* e = AmbientSfxList.GetFirst();
  for (const Expect& x : expects) {
    ASSERT_NE(e, nullptr);
    SCOPED_TRACE(x.id - firstId);
    EXPECT_EQ(e->sampleCrc, x.sample);
    EXPECT_EQ(e->emitterId, x.id);
    EXPECT_EQ(e->positional, x.positional);
    EXPECT_EQ(e->loop, x.loop);
    EXPECT_EQ(e->active, x.active);
    EXPECT_FLOAT_EQ(e->position.x, x.x);
    EXPECT_FLOAT_EQ(e->position.z, x.z);
    EXPECT_FLOAT_EQ(e->range, x.range);
    EXPECT_EQ(e->areaNode != nullptr, x.hasArea);
    EXPECT_FLOAT_EQ(e->volume, 255.0f);
    EXPECT_EQ(e->voice, -1);
    // The list keeps its own cursor, which GetFirst sets and GetNext moves on. Nothing inside the
    // loop may call GetFirst again, or the walk would start over.
    e = AmbientSfxList.GetNext();
  }
  world.reset();
  EXPECT_EQ(AmbientSfxList.Count(), 0) << "the world's end empties the list";
  makeWorld({"globalsector"}, {plain});
  ASSERT_EQ(AmbientSfxList.Count(), 1);
  EXPECT_EQ(AmbientSfxList.GetFirst()->emitterId, firstId + 4) << "ids keep counting across levels";
  world.reset();
  // An ammunition count of 0 in a placed weapon stands for the default of 50; another count is
  // taken as given.
  EXPECT_EQ(WeapEntity::PlacedAmmo(0), 50);
  EXPECT_EQ(WeapEntity::PlacedAmmo(12), 12);
}

// The world has the game objects of its records made by the maker the stage
// installs, which also ticks the script's timers in the world's frame and
// keeps the light nodes for the world's life. Without a maker every record
// stays a plain runtime node and the world still plays its frames.
TEST_F(LevelParts, TheStagesNodeFactoryMakesTheLevelsObjects) {
  WorldStage* const saved = TheWorldStage();
  ASSERT_NE(saved, nullptr) << "the stage's handlers install the factory";
  const float frameTime = FrameTime;
  for (const bool installed : {true, false}) {
    SCOPED_TRACE(installed ? "the stage's factory" : "no factory");
    SetWorldStage(installed ? saved : nullptr);
    makeWorld({"globalsector"}, {refPoint("clock", "TimerEntity"), refPoint("tally", "CounterEntity")});
    EXPECT_EQ(world->objects != nullptr, installed);
    EXPECT_EQ(CurrentLightNodes != nullptr, installed);
    CTWorldNode* clock = world->FindNode("clock");
    CTWorldNode* tally = world->FindNode("tally");
    ASSERT_NE(clock, nullptr);
    ASSERT_NE(tally, nullptr);
    auto* timer = dynamic_cast<TimerEntity*>(clock);
    EXPECT_EQ(timer != nullptr, installed);
    EXPECT_EQ(dynamic_cast<CounterEntity*>(tally) != nullptr, installed);
    EXPECT_EQ(clock->m_gameObject != nullptr, installed);
    // A timer made from its record does not run until it is told to. Two frames of 0.25 seconds
    // then give 0.5; a second tick within the same frame would give 1.0.
    if (timer != nullptr) timer->running = 1;
    world->SetState(WORLD_RUNNING);
    FrameTime = 0.25f;
    world->Update();
    world->Update();
    if (timer != nullptr) {
      EXPECT_FLOAT_EQ(timer->time, 0.5f) << "one tick a frame";
    }
    world.reset();
    EXPECT_EQ(CurrentLightNodes, nullptr) << "the light nodes go with the world";
  }
  // The frame time and the stage are globals changed by the loop. Both are put back, or later
  // tests would run without a factory.
  FrameTime = frameTime;
  SetWorldStage(saved);
}

// A character is found by its level node's name; name 0 asks for the first.
TEST_F(LevelParts, ACharacterIsFoundByItsNodesName) {
  UtilArray<GameEntity*> characters(1);
  EXPECT_EQ(FindCharacterByNodeCrc(characters, 0), nullptr) << "an empty array has no first character";
  ScenicEntity vessel("vessel"), guard("guard");
  vessel.m_nameCrc = zkStringCRC("vessel");
  guard.m_nameCrc = zkStringCRC("guard");
  GameEntity nodeless("nodeless");
  // The entity without a level node comes first on purpose. A search by name must step over it,
  // while a request for name 0 must return it, because that asks for the first entry whatever it
  // is.
  characters.Add(&nodeless);
  characters.Add(&vessel);
  characters.Add(&guard);
  EXPECT_EQ(FindCharacterByNodeCrc(characters, zkStringCRC("guard")), &guard);
  EXPECT_EQ(FindCharacterByNodeCrc(characters, zkStringCRC("vessel")), &vessel);
  EXPECT_EQ(FindCharacterByNodeCrc(characters, 0), &nodeless);
  EXPECT_EQ(FindCharacterByNodeCrc(characters, zkStringCRC("nobody")), nullptr);
}

// A path that ends at cover links the first two hiding points near either of
// its ends: enemy paths the enemies' points, else the buddy's; the other
// paths the enemies' only. Points the class of an enemy path names are taken
// as they are; a patrol searches whatever its class names.
TEST_F(LevelParts, PathsLinkTheHidingPointsNearTheirEnds) {
  struct Point {
    int32_t whoFor;
    float x;
  };
  struct Case {
    const char* what;
    int32_t kind, classId;
    std::vector<Point> points;
    int first, second;  // indices into points, -1 none
    bool named;
  };
  // A point counts when it is within 100 units of either end. In the first row -50 and 250 are
  // both 50 away and are taken; 10 belongs to the buddy and 290 comes too late. In the second the
  // enemy point at 600 is too far, so the buddy's are used. Points at -101 and 301 miss by one
  // unit.
  const Case cases[] = {
      {"the first two enemy points in order", PATH_ENEMY, 109, {{2, -50}, {3, 10}, {2, 250}, {2, 290}}, 0, 2, false},
      {"no enemy point: the buddy's", PATH_ENEMY, 109, {{3, 30}, {3, 260}, {2, 600}}, 0, 1, false},
      {"a patrol does not take the buddy's", PATH_PATROL, 111, {{3, 30}, {3, 260}}, -1, -1, false},
      {"too far from either end", PATH_ENEMY, 109, {{2, -101}, {2, 301}}, -1, -1, false},
      {"the class names its points", PATH_ENEMY, 109, {{2, 0}, {2, 200}}, -1, -1, true},
      {"a patrol searches although its class names points", PATH_PATROL, 111, {{2, 0}, {2, 200}}, 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeWorld({"a"});
    WorldSectorBaseBase* sector = sectorNamed("a");
    auto path = straightSpline({{0, 0, 0, 1}, {200, 0, 0, 1}}, false);
    path->pathKind = c.kind;
    CTEntityClass* cls = CTCreateEntityClass(c.classId);
    ASSERT_NE(cls, nullptr);
    std::vector<std::unique_ptr<CoverPointEntity>> points;
    std::vector<CTEntityClass*> pointClasses;
    for (const Point& p : c.points) {
      auto h = std::make_unique<CoverPointEntity>();
      auto* hc = static_cast<texp_HidingPointEntity*>(CTCreateEntityClass(104));
      // The value 2 marks a point for enemies and 3 one for the buddy; the rows above depend on
      // these two numbers.
      hc->m_whoFor = p.whoFor;
      h->m_class = hc;
      h->m_position = ZVector{p.x, 0, 0, 1};
      sector->hidingPoints.push_back(h.get());
      pointClasses.push_back(hc);
      points.push_back(std::move(h));
    }
    CoverPointEntity named;
    // Named points replace the search for an enemy path as a whole. The class fills in just the
    // second one here, so the first stays null even though the sector has points in reach.
    const bool takesNamed = c.named && c.kind == PATH_ENEMY;
    if (c.kind == PATH_ENEMY) {
      auto* enemy = static_cast<texp_EnemyPathEntity*>(cls);
      enemy->m_endsAtCoverPoint = 1;
      if (c.named) enemy->m_nmePathStart2 = CTNodeRef{0, &named};
    } else {
      auto* patrol = static_cast<texp_PatrolPathEntity*>(cls);
      patrol->m_endsAtCoverPoint = 1;
      if (c.named) patrol->m_nmePathStart2 = CTNodeRef{0, &named};
    }
    path->m_class = cls;
    sector->splines.push_back(&path->part);
    InitialiseSectorSplines(world.get());
    EXPECT_EQ(path->startPoint1, c.first >= 0 ? points[size_t(c.first)].get() : nullptr);
    EXPECT_EQ(path->startPoint2, takesNamed ? &named : c.second >= 0 ? points[size_t(c.second)].get() : nullptr);
    // The sector holds plain pointers to the path and the points, which this loop body owns. They
    // are taken out before the objects and their class records are destroyed, and before the world
    // goes.
    sector->splines.clear();
    sector->hidingPoints.clear();
    for (auto& h : points) h->m_class = nullptr;
    for (CTEntityClass* pc : pointClasses) delete pc;
    path->m_class = nullptr;
    delete cls;
    world.reset();
  }
}

// The laser beam between a spline's first two points: a hero within 17 units
// of it in the ground plane, with the beam inside the hero's height band,
// trips it; the blow destroys the props below the beam's node and, when asked,
// its supports; enough fallen supports switch it off for good.
TEST_F(LevelParts, ALaserBeamTripsOnAHeroAndBlowsUpWhatHangsBelowIt) {
  auto beam = straightSpline<LaserBeamEntity>({{0, 100, 0, 1}, {400, 100, 0, 1}}, false);
  EXPECT_EQ(beam->beamState, LaserBeamEntity::ARMED);
  EXPECT_EQ(beam->part.passBits & 1, 1);
  struct Case {
    const char* what;
    ZVector hero;
    bool trips;
  };
  // The beam lies at height 100 from x = 0 to x = 400. The distance must be below 17, measured to
  // the nearest point of the beam, so x = 410 is 10 past the end and trips while 420 does not. For
  // the height, a beam 50 or 100 above the feet trips; level with the feet or 200 above does not.
  const Case cases[] = {
      {"16 units beside it", {200, 0, 16, 1}, true},
      {"17 units beside it", {200, 0, 17, 1}, false},
      {"past its end", {420, 0, 0, 1}, false},
      {"just off its end", {410, 0, 0, 1}, true},
      {"the beam below the hero's feet", {200, 100, 0, 1}, false},
      {"the beam above the hero's head", {200, -100, 0, 1}, false},
      {"the beam at the hero's chest", {200, 50, 0, 1}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(beam->Trips(c.hero), c.trips) << c.what;

  struct Blow {
    const char* what;
    int8_t childKill, supportKill;
    bool childDestroyed, supportDestroyed;
  };
  const Blow blows[] = {
      {"children only", 1, 0, true, false},
      {"supports only", 0, 1, false, true},
      {"both", 1, 1, true, true},
  };
  for (const Blow& b : blows) {
    SCOPED_TRACE(b.what);
    auto* cls = static_cast<texp_LaserBeamEntity*>(CTCreateEntityClass(115));
    auto* crateClass = static_cast<texp_DestructableEntity*>(CTCreateEntityClass(36));
    auto* postClass = static_cast<texp_DestructableEntity*>(CTCreateEntityClass(36));
    ASSERT_TRUE(cls && crateClass && postClass);
    crateClass->m_health = postClass->m_health = 10;
    DestructableEntity crate("crate"), post("post");
    crate.m_class = crateClass;
    post.m_class = postClass;
    cls->m_childKill = b.childKill;
    cls->m_supportKill = b.supportKill;
    cls->m_support1 = CTNodeRef{0, &post};
    beam->m_class = cls;
    // The crate and the post form the ring of children, and the post is also named as a support.
    // That overlap is the point: when children alone are blown, the post must be left standing,
    // because it is treated as a support.
    beam->m_firstChild = &crate;  // the post hangs below the beam too, as a support
    crate.m_next = &post;
    post.m_next = &crate;
    // The previous round left this at 2. It is put back to 0 so that the 2 expected after Trip is
    // written by this round.
    beam->done = 0;
    beam->Trip();
    EXPECT_EQ(beam->done, 2);
    EXPECT_EQ(beam->beamState, LaserBeamEntity::TRIPPED);
    EXPECT_EQ(crate.destroyed != 0, b.childDestroyed);
    EXPECT_EQ(post.destroyed != 0, b.supportDestroyed) << "a support is blown only when asked";
    // These nodes live on the stack while the beam goes on to the next round. The child link is
    // cut and each node becomes a ring of one again, so no destructor follows a link to a
    // neighbour already gone.
    beam->m_firstChild = nullptr;
    crate.m_next = crate.m_prev = &crate;
    post.m_next = post.m_prev = &post;
    beam->m_class = nullptr;
    crate.m_class = post.m_class = nullptr;
    delete cls;
    delete crateClass;
    delete postClass;
  }

  // Supports watched: with 2 the beam stays armed while one stands; with 1 either one's fall switches it off.
  for (const int8_t monitor : {int8_t(2), int8_t(1)}) {
    SCOPED_TRACE(int(monitor));
    auto* cls = static_cast<texp_LaserBeamEntity*>(CTCreateEntityClass(115));
    DestructableEntity left("left"), right("right");
    cls->m_supportMonitor = monitor;
    cls->m_support1 = CTNodeRef{0, &left};
    cls->m_support2 = CTNodeRef{0, &right};
    beam->m_class = cls;
    beam->done = 0;
    beam->beamState = LaserBeamEntity::ARMED;
    // One of the two supports falls. With a monitor value of 2 that is not enough and the beam
    // stays armed; with 1 it reaches the number and the beam goes off, with done at 1 rather than
    // the 2 left by a blast.
    left.destroyed = 1;
    beam->Update();
    EXPECT_EQ(beam->done, monitor == 1 ? 1 : 0);
    EXPECT_EQ(beam->beamState, monitor == 1 ? LaserBeamEntity::OFF : LaserBeamEntity::ARMED);
    beam->m_class = nullptr;
    delete cls;
  }
}

// The developer's teleport puts the controlled hero where the free camera
// is, and only while that camera is on and a world exists.
TEST_F(LevelParts, TheTeleportMovesTheHeroToTheFreeCamera) {
  TheDebug = new CDebug;
  GameCamera fly(nullptr);
  TheDebug->debugCamera = &fly;
  makeWorld({"globalsector"});
  CollisionEntity hero("hero");
  world->heroes[0] = &hero;
  fly.position = ZVector{300, 40, -20, 1};
  TheDebug->TeleportPlayer();
  EXPECT_FLOAT_EQ(hero.transform.position.x, 0.0f) << "the free camera is off";
  TheDebug->debugCameraOn = 1;
  // The hero is given a fall in progress, so the test can show that the teleport ends it: speed 0,
  // the falling flag gone and the ground flag set. Otherwise he would arrive and keep dropping at
  // his old speed.
  hero.fallVelocity = -6.0f;
  hero.groundFlags = GF_FALLING;
  TheDebug->TeleportPlayer();
  EXPECT_FLOAT_EQ(hero.fallVelocity, 0.0f) << "the fall stops";
  EXPECT_EQ(hero.groundFlags & (GF_FALLING | GF_ONGROUND), GF_ONGROUND);
  EXPECT_FLOAT_EQ(hero.transform.position.x, 300.0f);
  EXPECT_FLOAT_EQ(hero.transform.position.y, 40.0f);
  EXPECT_FLOAT_EQ(hero.floorHeight, 40.0f) << "a teleport: the floor is where the hero now stands";
  // The hero is a local of this test. The world must not still point at him when it is destroyed.
  world->heroes[0] = nullptr;
  world.reset();
  fly.position = ZVector{-50, 0, 0, 1};
  TheDebug->TeleportPlayer();  // no world: nothing to move
  TheDebug->debugCamera = nullptr;
  delete TheDebug;
  TheDebug = nullptr;
}

// The developer labels: the objects near the camera and in front of it write
// their label, fainter with distance; far ones and those behind do not.
class LabelRecorder : public ScenicEntity {
 public:
  LabelRecorder() : ScenicEntity("label") {}
  float DebugText(float top, float fade, float fadeScale) override {
    ++calls;
    lastTop = top, lastFade = fade, lastScale = fadeScale;
    zdGetWorldMatrix(&lastPlace);
    return top - 18.5f;
  }
  int calls = 0;
  float lastTop = 0, lastFade = 0, lastScale = 0;
  ZMatrix lastPlace{};
};

TEST_F(LevelParts, LabelsAreWrittenForNearObjectsInFront) {
  openDisplay();
  auto manager = std::make_unique<CameraManager>();
  TheCameraManager = manager.get();
  GameCamera eye(nullptr);
  eye.SetView(ZVector{0, 0, 0, 1}, ZVector{0, 0, 100, 1});
  TheCameraManager->SetCamera(&eye);
  TheCameraManager->Apply();
  WorldSectorBaseBase sector("main", nullptr, nullptr);
  struct Case {
    const char* what;
    ZVector at;
    int calls;
    float fade;
  };
  // Brightness falls from 127 at the camera to 0 at 4000 units, by the distance in space. The
  // first object is about 1019.8 away, which gives about 94.6; the fourth is about 2022.4 away and
  // gives about 62.8. The second, at 4500, is out of range.
  const Case cases[] = {
      {"in front, 1000 away", {200, 0, 1000, 1}, 1, 127.0f * (4000.0f - std::sqrt(200.0f * 200.0f + 1.0e6f)) / 4000.0f},
      {"beyond the range", {0, 0, 4500, 1}, 0, 0},
      {"behind the camera", {0, 0, -1000, 1}, 0, 0},
      {"high up, far in front", {0, 300, 2000, 1}, 1, 127.0f * (4000.0f - std::sqrt(300.0f * 300.0f + 4.0e6f)) / 4000.0f},
  };
  std::vector<std::unique_ptr<LabelRecorder>> props;
  for (const Case& c : cases) {
    auto p = std::make_unique<LabelRecorder>();
    p->m_flags |= CTNODE_ENABLED | CTNODE_VISIBLE;
    p->transform.position = c.at;
    props.push_back(std::move(p));
  }
  // Closes the objects into the ring the sector walks; the remainder sends the last one back to
  // the first.
  for (size_t i = 0; i < props.size(); ++i) props[i]->m_kindNext = props[(i + 1) % props.size()].get();
  sector.m_kindFirst[CTNODE_PROP] = props[0].get();
  // Each label sits where the camera sees its object, whatever label was
  // placed before it.
  std::vector<ZVector> seen(props.size());
  // The objects' positions are already in world space, so the world matrix must be the identity
  // while the expected screen places are worked out. This is done before drawing, which changes
  // that matrix for its labels.
  zdSetWorldMatrixIdentity();
  for (size_t i = 0; i < props.size(); ++i) zdProjectPoints(&seen[i], &cases[i].at, 1);
  sector.DrawEntityLabels(CTNODE_PROP);
  for (size_t i = 0; i < props.size(); ++i) {
    EXPECT_EQ(props[i]->calls, cases[i].calls) << cases[i].what;
    if (cases[i].calls == 0) continue;
    // Each object starts with the same 18.5. The first label returned 0, so this shows that the
    // returned height is not carried on to the next object.
    EXPECT_FLOAT_EQ(props[i]->lastTop, 18.5f);
    EXPECT_NEAR(props[i]->lastFade, cases[i].fade, 0.5f) << cases[i].what;
    EXPECT_NEAR(props[i]->lastPlace.m[3][0], seen[i].x, 0.01f) << cases[i].what;
    EXPECT_NEAR(props[i]->lastPlace.m[3][1], seen[i].y, 0.01f) << cases[i].what;
  }
  sector.m_kindFirst[CTNODE_PROP] = nullptr;
  for (auto& p : props) p->m_kindNext = p.get();
  TheCameraManager->SetCamera(nullptr);
  TheCameraManager = nullptr;
}

// The developer page's collision switches pick whose volumes are drawn: the
// ray-tested entities, the landscape, characters, destructables; each once.
class CollisionRecorder : public CollisionEntity {
 public:
  CollisionRecorder() : CollisionEntity("recorder") { m_flags |= CTNODE_ENABLED; }
  void DrawCollision() override { ++draws; }
  int draws = 0;
};

TEST_F(LevelParts, TheCollisionSwitchesPickWhoseVolumesAreDrawn) {
  openDisplay();
  makeWorld({"a"});
  WorldSectorBaseBase* a = sectorNamed("a");
  // The sector is marked active by hand, since no package arrives in this test.
  a->active = 1;
  CollisionRecorder landscape, character, crate, rayOnly;
  landscape.categoryMask = COLLIDE_LANDSCAPE;
  character.kindFlags |= EKF_CHARACTER;
  crate.kindFlags |= EKF_DESTRUCTABLE;
  for (CollisionRecorder* e : {&landscape, &character, &crate}) {
    a->collision.collidable.AddUnique(e);
    a->collision.rayTest.AddUnique(e);
  }
  a->collision.rayTest.AddUnique(&rayOnly);
  struct Case {
    const char* what;
    CollisionDrawSwitches on;
    int landscape, character, crate, rayOnly;
  };
  // The five switches are, in order, ray tests, sector boxes, landscape, characters and
  // destructables. The row with ray tests and landscape both on is the critical one: the landscape
  // entity matches both and must still be drawn once. The last entity has no category and appears
  // with the ray switch alone.
  const Case cases[] = {
      {"nothing", {}, 0, 0, 0, 0},
      {"landscape", {0, 0, 1, 0, 0}, 1, 0, 0, 0},
      {"characters", {0, 0, 0, 1, 0}, 0, 1, 0, 0},
      {"destructables", {0, 0, 0, 0, 1}, 0, 0, 1, 0},
      {"ray tests: every ray-tested entity once", {1, 0, 1, 0, 0}, 1, 1, 1, 1},
      {"sector boxes alone draw no volume", {0, 1, 0, 0, 0}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    for (CollisionRecorder* e : {&landscape, &character, &crate, &rayOnly}) e->draws = 0;
    CollisionDrawing = c.on;
    world->DrawCollisionVolumes();
    EXPECT_EQ(landscape.draws, c.landscape) << c.what;
    EXPECT_EQ(character.draws, c.character) << c.what;
    EXPECT_EQ(crate.draws, c.crate) << c.what;
    EXPECT_EQ(rayOnly.draws, c.rayOnly) << c.what;
  }
  // The switches are global, so they go back to all off. The entities are then removed from the
  // sector's lists, which would otherwise point at locals of this test when the world ends.
  CollisionDrawing = CollisionDrawSwitches{};
  for (CollisionRecorder* e : {&landscape, &character, &crate, &rayOnly}) {
    a->collision.collidable.Remove(e);
    a->collision.rayTest.Remove(e);
  }
  a->active = 0;
}

// The render states each pass of an entity met.
class PassRecorder : public ScenicEntity {
 public:
  PassRecorder() : ScenicEntity("recorder") {}
  void Render() override { seen += state("1"); }
  void RenderPass2() override { seen += state("2"); }
  void RenderPass3() override { seen += state("3"); }
  static std::string state(const char* pass) {
    return std::string(pass) + (zdGetRenderState(ZRENDERSTATE_FOG, nullptr) ? "f" : "") +
           (zdGetRenderState(ZRENDERSTATE_ALPHABLEND, nullptr) ? "b" : "") +
           (zdGetRenderState(ZRENDERSTATE_DEPTHWRITE, nullptr) ? "" : "n") + " ";
  }
  std::string seen;
};

// A sector draws its prop walk's first and second passes (the second fogged
// as the first is), and its draw-order lists on their own: both opaque passes,
// then the translucent pass blended without depth writes.
TEST_F(LevelParts, ASectorDrawsItsPassesAndItsDrawOrderListsInOrder) {
  openDisplay();
  // The three states are set to known values first, because the recorded codes and the final check
  // that they are put back are both measured against them.
  zdSetRenderState(ZRENDERSTATE_FOG, 0, 0);
  zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 0, 0);
  zdSetRenderState(ZRENDERSTATE_DEPTHWRITE, 1, 0);
  for (const bool fogged : {false, true}) {
    SCOPED_TRACE(fogged ? "fogged sector" : "clear sector");
    WorldSectorBaseBase sector("main", nullptr, nullptr);
    // This flag bit makes the sector fogged. It affects the prop walk; the draw-order lists are
    // expected to draw without fog in both rounds.
    if (fogged) sector.m_flags |= 0x4;
    PassRecorder walked, listedTranslucent, listedOpaque;
    for (PassRecorder* e : {&walked, &listedTranslucent, &listedOpaque}) {
      e->m_flags |= CTNODE_ENABLED | CTNODE_VISIBLE;
      e->sector = &sector;
    }
    // The walked prop has a translucent pass too, but the sector's pass for those is not called
    // here, so its record ends after pass 2. The listed opaque one has no pass bits and still gets
    // pass 2, since the lists draw both opaque passes regardless.
    walked.passBits = 3;
    listedTranslucent.passBits = 1;
    listedOpaque.passBits = 0;
    // One ring of all three; the listed ones leave the walks.
    sector.m_kindFirst[CTNODE_PROP] = &walked;
    walked.m_kindNext = &listedTranslucent;
    listedTranslucent.m_kindNext = &listedOpaque;
    listedOpaque.m_kindNext = &walked;
    // The second argument picks the list: 1 puts the object in the first and 7 in the second. Both
    // stay in the ring of props, so the walk has to skip them or they would be drawn twice.
    sector.AddObject(&listedTranslucent, 1);
    sector.AddObject(&listedOpaque, 7);
    sector.Render();
    sector.RenderPass2();
    sector.RenderDrawOrder1();
    sector.RenderDrawOrder2();
    const std::string f = fogged ? "f" : "";
    EXPECT_EQ(walked.seen, "1" + f + " 2" + f + " ");
    EXPECT_EQ(listedTranslucent.seen, "1 2 3bn ") << "the list draws all three passes, the last blended";
    EXPECT_EQ(listedOpaque.seen, "1 2 ") << "the second list; nothing translucent to draw";
    EXPECT_EQ(zdGetRenderState(ZRENDERSTATE_FOG, nullptr), 0u) << "every state is put back";
    EXPECT_EQ(zdGetRenderState(ZRENDERSTATE_ALPHABLEND, nullptr), 0u);
    EXPECT_EQ(zdGetRenderState(ZRENDERSTATE_DEPTHWRITE, nullptr), 1u);
    sector.m_kindFirst[CTNODE_PROP] = nullptr;
    for (PassRecorder* e : {&walked, &listedTranslucent, &listedOpaque}) {
      e->m_kindNext = e;
      e->sector = nullptr;
    }
  }
}

// A spot light shines along its node's z axis, as its placement in the level
// editor shows it; the level's directional light shines along the negative.
TEST_F(LevelParts, ASpotLightAimsAlongItsNodesZAxis) {
  struct Case {
    const char* what;
    ZQuaternion rotation;
    ZVector direction;
  };
  const float h = 0.70710678f;
  // With this engine's quaternions a positive quarter turn about x carries the z axis to +y, not
  // to -y. Keep that sign in mind when adding rows.
  const Case cases[] = {
      {"unturned", {0, 0, 0, 1}, {0, 0, 1, 0}},
      {"a half turn about y", {0, 1, 0, 0}, {0, 0, -1, 0}},
      {"a quarter turn about x", {h, 0, 0, h}, {0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    assetkit::LevelNode spot;
    spot.kind = "dynamic_spot";
    spot.name = "spot";
    spot.position[0] = 50.0f;
    std::memcpy(spot.rotation, &c.rotation, sizeof spot.rotation);
    // The record's values must be added in the order the level format reads them, five whole
    // numbers and then two floats. The numbers are the same for every case, as the rotation alone
    // is under test.
    for (const char* v : {"0", "0", "100", "100", "100"}) spot.record.push_back(assetkit::ParseLevelToken('i', v));
    spot.record.push_back(assetkit::ParseLevelToken('f', "500"));
    spot.record.push_back(assetkit::ParseLevelToken('f', "0.5"));
    makeWorld({"globalsector"}, {spot});
    CTWorldNode* node = sectorNamed("globalsector")->m_kindFirst[CTNODE_DYNAMIC_SPOT];
    auto* light = dynamic_cast<CSpotLightNode*>(node);
    ASSERT_NE(light, nullptr) << c.what;
    ASSERT_NE(light->light, nullptr);
    EXPECT_EQ(light->light->type, ZLIGHT_SPOT);
    EXPECT_NEAR(light->light->spotDirection.x, c.direction.x, 1e-5f) << c.what;
    EXPECT_NEAR(light->light->spotDirection.y, c.direction.y, 1e-5f) << c.what;
    EXPECT_NEAR(light->light->spotDirection.z, c.direction.z, 1e-5f) << c.what;
    EXPECT_FLOAT_EQ(light->light->position.x, 50.0f);
    world.reset();
  }
}

// Two small helpers in one test: regions, which are polygons on the ground, and the set piece
// manager, which swaps one group of nodes for another.
TEST_F(LevelParts, RegionsAndSetPieces) {
  Region r;
  EXPECT_EQ(r.Contains(ZVector{0, 0, 0, 1}), 0) << "an empty region contains nothing";
  // One corner has a height of 50, and a point at height 999 is still found inside, so neither the
  // outline's nor the point's y plays a part.
  const ZVector square[4] = {{0, 0, 0, 1}, {100, 50, 0, 1}, {100, 0, 100, 1}, {0, 0, 100, 1}};
  r.SetPoints(square, 4);
  EXPECT_EQ(r.Contains(ZVector{50, 999, 50, 1}), 1) << "only x and z count";
  EXPECT_EQ(r.Contains(ZVector{150, 0, 50, 1}), 0);
  EXPECT_EQ(r.Contains(ZVector{-1, 0, 50, 1}), 0);
  // A spline's control points are taken as they stand, not carried through
  // the node's placement.
  auto outline = straightSpline({{0, 0, 0, 1}, {100, 0, 0, 1}, {100, 0, 100, 1}, {0, 0, 100, 1}}, true);
  // The node is moved 1000 units along x after the spline is built. The region must ignore that: x
  // = 50 is inside and 1050 is not, and the largest x stays 100.
  zMatrixTranslation(&outline->m_worldMatrix, 1000.0f, 0.0f, 0.0f);
  r.BuildFromSpline(outline.get());
  EXPECT_EQ(r.Contains(ZVector{50, 0, 50, 1}), 1);
  EXPECT_EQ(r.Contains(ZVector{1050, 0, 50, 1}), 0);
  EXPECT_FLOAT_EQ(r.maximum.x, 100.0f);
  Region none;
  none.BuildFromSpline(nullptr);
  EXPECT_EQ(none.Contains(ZVector{0, 0, 0, 1}), 0);

  SetPieceManager m;
  CTWorldNode parent, child1, child2, old1, old2;
  parent.m_firstChild = &child1;
  child1.m_next = &child2, child2.m_next = &child1;
  old1.m_next = &old2, old2.m_next = &old1;
  old1.m_flags = old2.m_flags = CTNODE_ENABLED;
  m.StartSetPiece(nullptr, &old1, 0, 1);
  m.Update();
  EXPECT_TRUE(old1.IsEnabled()) << "a null group to enable is ignored";
  // The first argument is the parent whose children are to be enabled, the second the first node
  // of the ring to be disabled. The sibling of each named node must follow it, so the swap covers
  // whole groups. The change is looked at after Update, as in the call before, where the null
  // parent left the old group untouched.
  m.StartSetPiece(&parent, &old1, 0, 1);
  m.Update();
  EXPECT_FALSE(old1.IsEnabled());
  EXPECT_FALSE(old2.IsEnabled());
  EXPECT_TRUE(child1.IsEnabled());
  EXPECT_TRUE(child2.IsEnabled());
  // The nodes are locals linked into rings. Each is made a ring of one before the destructors run,
  // so none of them follows a link to a node already destroyed.
  for (CTWorldNode* n : {&child1, &child2, &old1, &old2}) n->m_next = n->m_prev = n;
  parent.m_firstChild = nullptr;
}

}  // namespace

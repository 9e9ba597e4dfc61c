// The look-at point manager's lifetime: the current manager while it lives,
// none after, whichever of two goes; the level world keeps one. Its records,
// the events held for one frame and the query's choice.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/world/lookatpoints.h"
#include "game/world/maingameworld.h"
#include "game/world/worldsector.h"
#include "game/shell/gameentity.h"
#include "shell_fixture.h"

namespace {

// Drives the look-at point manager through AddPoint, Update and FindPoint, and checks what each
// step leaves behind. Added points wait until the next Update, which puts them in the global
// sector's record in place of the previous frame's; FindPoint then picks from the records for a
// sector and a looking entity. The lifetime tests build bare managers, while the query tests use
// the one a MainGameWorld owns. TheLookAtPointManager is shared by them all, so a manager must be
// gone before a test can expect it to be null.
class LookAtPoints : public shelltest::ShellTest {};

TEST_F(LookAtPoints, AManagerIsCurrentWhileItLivesAndNoneAfter) {
  {
    LookAtPointManager manager;
    EXPECT_EQ(TheLookAtPointManager, &manager);
    EXPECT_EQ(manager.records, nullptr);
  }
  EXPECT_EQ(TheLookAtPointManager, nullptr);
}

TEST_F(LookAtPoints, TheNewerOfTwoIsCurrentAndDestroyingEitherLeavesNone) {
  for (bool olderFirst : {true, false}) {
    auto* older = new LookAtPointManager;
    auto* newer = new LookAtPointManager;
    EXPECT_EQ(TheLookAtPointManager, newer);
    // Deleting the older manager clears the pointer too, although it names the newer one by then:
    // destruction does not hand the role to a survivor.
    delete (olderFirst ? older : newer);
    EXPECT_EQ(TheLookAtPointManager, nullptr) << olderFirst;
    delete (olderFirst ? newer : older);
    EXPECT_EQ(TheLookAtPointManager, nullptr);
  }
}

TEST_F(LookAtPoints, FreeingTwiceAndDestroyingAfterAFreeAreHarmless) {
  auto* manager = new LookAtPointManager;
  // The manager takes over this array, so the test never deletes it; the trailing () zeroes the
  // three records before Free sees them.
  manager->records = new LookAtSectorRecord[3]();
  manager->recordCount = 3;
  manager->Free();
  EXPECT_EQ(manager->records, nullptr);
  EXPECT_EQ(manager->recordCount, 0);
  manager->Free();
  delete manager;
  EXPECT_EQ(TheLookAtPointManager, nullptr);
}

TEST_F(LookAtPoints, TheLevelWorldKeepsOneManagerWhileItExists) {
  {
    MainGameWorld world(nullptr, "world");
    ASSERT_NE(world.lookAtPoints, nullptr);
    EXPECT_EQ(TheLookAtPointManager, world.lookAtPoints);
  }
  EXPECT_EQ(TheLookAtPointManager, nullptr);
}

}  // namespace

// The records, the frame's events and the query on a world of two sectors,
// the second of them global. A plain entity stands at the origin and faces
// where its orientation points.
namespace {

class LookAtQuery : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    sources = TheLookAtPointSources();
    // No sources (the default): a sector has no static points.
    SetLookAtPointSources(nullptr);
    world = std::make_unique<MainGameWorld>(nullptr, "w_look");
    for (const char* n : {"room", "global"}) {
      sectors.push_back(std::make_unique<WorldSectorBaseBase>(n, nullptr, nullptr));
      sectors.back()->active = 1;
      table.push_back(sectors.back().get());
    }
    // The world only borrows this array. All the push_back calls must come first, since a later
    // one could move the storage and leave m_sectors dangling.
    world->m_sectors = reinterpret_cast<CTWorldSector**>(table.data());
    world->m_sectorCount = int32_t(table.size());
    world->globalSectorIndex = 1;
    manager = world->lookAtPoints;
    // Init makes its records from the sector list, so it has to follow the three assignments to
    // the world above.
    manager->Init();
    zQuaternionToDirection(&facing, &looker.transform.rotation, nullptr);
    zVectorNormalise(&facing, &facing);
    // A unit vector square to the facing, to turn points off it.
    side = std::fabs(facing.y) < 0.9f ? ZVector{-facing.z, 0.0f, facing.x, 0.0f} : ZVector{1, 0, 0, 0};
    // (-z, 0, x) is square to the facing but shorter than 1 when the facing tilts: for facing.y =
    // 0.8 its length is 0.6. Without this step ahead() would give wrong distances and angles.
    zVectorNormalise(&side, &side);
  }
  void TearDown() override {
    // The sectors belong to the fixture's vector, so the world lets go of the table before it is
    // destroyed, and the sectors are freed after it.
    world->m_sectors = nullptr;
    world->m_sectorCount = 0;
    world.reset();
    sectors.clear();
    SetLookAtPointSources(sources);
    ShellTest::TearDown();
  }
  // A point at a distance, turned by an angle (radians) off the facing.
  ZVector ahead(float distance, float angle = 0.0f) const {
    // The looker stands at the origin, so the result's length is the distance asked for:
    // ahead(400, 0.2) goes about 392 units along the facing and 79.5 along side.
    const float c = std::cos(angle) * distance, s = std::sin(angle) * distance;
    return ZVector{facing.x * c + side.x * s, facing.y * c + side.y * s, facing.z * c + side.z * s, 1.0f};
  }
  WorldSectorBaseBase* room() { return sectors[0].get(); }

  LookAtPointSources* sources = nullptr;
  std::unique_ptr<MainGameWorld> world;
  std::vector<std::unique_ptr<WorldSectorBaseBase>> sectors;
  std::vector<WorldSectorBaseBase*> table;
  // Owned by the world, and so invalid once TearDown resets it.
  LookAtPointManager* manager = nullptr;
  GameEntity looker{"looker"};
  ZVector facing{}, side{};
};

TEST_F(LookAtQuery, InitMakesOneRecordPerSectorWithItsGlobalFlag) {
  ASSERT_EQ(manager->recordCount, 2);
  EXPECT_EQ(manager->records[0].sector, room());
  EXPECT_EQ(manager->records[0].global, 0);
  EXPECT_EQ(manager->records[1].sector, sectors[1].get());
  EXPECT_EQ(manager->records[1].global, 1);
}

TEST_F(LookAtQuery, TheEleventhEventOfAKindInAFrameIsDropped) {
  // AddPoint returns how many points of the kind are waiting, so the calls for 11 and 12 still
  // answer 10.
  for (int i = 1; i <= 12; ++i)
    EXPECT_EQ(manager->AddPoint(ahead(100.0f + float(i)), LOOKAT_EVENTS), i <= 10 ? i : 10) << i;
  EXPECT_EQ(manager->AddPoint(ahead(100.0f), LOOKAT_PROPS), 1) << "each kind counts on its own";
  manager->Update();
  EXPECT_EQ(manager->records[1].counts[LOOKAT_EVENTS], 10);
  // Slot 9 holds the tenth event, at 100 + 10 = 110 units: a full list refuses newcomers and does
  // not overwrite its last entry.
  EXPECT_FLOAT_EQ(manager->records[1].points[LOOKAT_EVENTS][9].x, ahead(110.0f).x);
  EXPECT_EQ(manager->records[0].counts[LOOKAT_EVENTS], 0) << "events are held by the global sector only";
}

TEST_F(LookAtQuery, AnEventOfFrameNIsFoundInFrameNPlusOneOnly) {
  const ZVector blast = ahead(300.0f);
  manager->AddPoint(blast, LOOKAT_EVENTS);
  ZVector out{7, 7, 7, 7};
  EXPECT_EQ(manager->FindPoint(&out, room(), &looker, 1), LOOKAT_NONE) << "frame N";
  manager->Update();
  // The query names the room, yet the event lies in the global sector's record, so that record is
  // searched as well.
  EXPECT_EQ(manager->FindPoint(&out, room(), &looker, 1), LOOKAT_EVENTS) << "frame N+1";
  EXPECT_FLOAT_EQ(out.x, blast.x);
  EXPECT_FLOAT_EQ(out.z, blast.z);
  manager->Update();
  EXPECT_EQ(manager->FindPoint(&out, room(), &looker, 1), LOOKAT_NONE) << "frame N+2";
}

TEST_F(LookAtQuery, OnlyPointsFrom50To2000UnitsWithin60DegreesAreChosen) {
  struct Case {
    float distance, degrees;
    bool chosen;
  } cases[] = {
      {49.0f, 0.0f, false},  {50.0f, 0.0f, true},    {2000.0f, 0.0f, true}, {2001.0f, 0.0f, false},
      {500.0f, 59.0f, true}, {500.0f, 61.0f, false}, {500.0f, -61.0f, false}, {500.0f, 180.0f, false},
  };
  for (const Case& c : cases) {
    // Drops the event of the case before; the Update after AddPoint then brings in this case's
    // point as the only candidate.
    manager->Update();
    manager->AddPoint(ahead(c.distance, c.degrees * 0.017453292f), LOOKAT_EVENTS);
    manager->Update();
    ZVector out{};
    EXPECT_EQ(manager->FindPoint(&out, room(), &looker, 1), c.chosen ? LOOKAT_EVENTS : LOOKAT_NONE)
        << c.distance << " units, " << c.degrees << " degrees";
  }
}

TEST_F(LookAtQuery, TheNearestQualifyingPointWinsAndTiesKeepTheFirst) {
  manager->AddPoint(ahead(30.0f), LOOKAT_EVENTS);         // too near
  manager->AddPoint(ahead(800.0f), LOOKAT_EVENTS);
  manager->AddPoint(ahead(400.0f, 0.2f), LOOKAT_EVENTS);  // the first at 400
  // Mirrors the point before it about the facing: equally far, but some 159 units away from it, so
  // the coordinates checked below tell which of the two won.
  manager->AddPoint(ahead(400.0f, -0.2f), LOOKAT_EVENTS);
  manager->Update();
  ZVector out{};
  ASSERT_EQ(manager->FindPoint(&out, room(), &looker, 1), LOOKAT_EVENTS);
  const ZVector first = ahead(400.0f, 0.2f);
  EXPECT_FLOAT_EQ(out.x, first.x);
  EXPECT_FLOAT_EQ(out.z, first.z);
}

TEST_F(LookAtQuery, WithNoPointsTheQueryAnswersNoneAndLeavesOutAlone) {
  ZVector out{1, 2, 3, 4};
  for (int32_t eventsOnly : {0, 1}) {
    EXPECT_EQ(manager->FindPoint(&out, room(), &looker, eventsOnly), LOOKAT_NONE);
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.w, 4.0f);
  }
  // Never put in the world's table, so Init made no record for it.
  WorldSectorBaseBase stranger("stranger", nullptr, nullptr);
  EXPECT_EQ(manager->FindPoint(&out, &stranger, &looker, 0), LOOKAT_NONE) << "a sector without a record";
}

// The static points come from the sources once a frame; the query picks a
// kind that has a point, never an event.
TEST_F(LookAtQuery, StaticPointsAreGatheredOnDemandAndAKindIsDrawnAmongThoseWithAPoint) {
  // One cover point and one prop in the room; nothing in the global sector.
  struct Sources final : LookAtPointSources {
    // Here room is the number of points that still fit in out, not the fixture's sector; the
    // return value is the number written.
    int32_t Gather(WorldSectorBaseBase*, int32_t kind, int32_t global, ZVector* out, int32_t room) override {
      // Counted ahead of the early return, so that calls for the global sector are included in the
      // totals below.
      ++gathered;
      if (global || room < 1) return 0;
      if (kind == LOOKAT_COVER) return out[0] = cover, 1;
      if (kind == LOOKAT_PROPS) return out[0] = prop, 1;
      return 0;
    }
    int32_t gathered = 0;
    ZVector cover{}, prop{};
  } fake;
  fake.cover = ahead(300.0f);
  fake.prop = ahead(600.0f);
  SetLookAtPointSources(&fake);
  // Nearer than both static points, so a query that let events in when eventsOnly is 0 would have
  // a point to return here.
  manager->AddPoint(ahead(200.0f), LOOKAT_EVENTS);
  manager->Update();
  int32_t seen[5] = {};
  // The kind is drawn anew by each query, so many queries are needed to see both; they all fall in
  // one frame and share a single gathering.
  for (int i = 0; i < 40; ++i) {
    ZVector out{};
    const int32_t kind = manager->FindPoint(&out, room(), &looker, 0);
    ASSERT_TRUE(kind == LOOKAT_COVER || kind == LOOKAT_PROPS) << kind;
    EXPECT_FLOAT_EQ(out.x, (kind == LOOKAT_COVER ? fake.cover : fake.prop).x);
    ++seen[kind];
  }
  EXPECT_GT(seen[LOOKAT_COVER], 0);
  EXPECT_GT(seen[LOOKAT_PROPS], 0);
  EXPECT_EQ(fake.gathered, 6) << "both records, three kinds each, once in the frame";
  manager->Update();
  ZVector out{};
  // Update alone does not gather; this first query of the new frame does, adding 2 records x 3
  // kinds = 6 calls to the earlier 6.
  manager->FindPoint(&out, room(), &looker, 0);
  EXPECT_EQ(fake.gathered, 12) << "gathered again in the next frame";
}

}  // namespace

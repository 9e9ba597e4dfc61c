// Litter pieces scattered over their boxes around the hero: how many a box
// asks for, the refill that may find no acceptable point, and pieces held
// inside their box at its edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmaths.h"
#include "engine/kernel/zresource.h"
#include "game/entities/littersystem.h"

namespace {

ZVector gHero{0, 0, 0, 1};
bool gAllInView = false;

// The hero at gHero; the view as gAllInView says; every piece near.
class FakeLitterSurroundings final : public LitterSurroundings {
 public:
  bool HeroPosition(ZVector* out) override {
    *out = gHero;
    return true;
  }
  bool SphereInView(const ZVector&, float) override { return gAllInView; }
  float ViewDepth(const ZVector&) override { return 0.0f; }
  float FarClipScale() override { return 0.0f; }
};
FakeLitterSurroundings gLitterSurroundings;

class Litter : public ::testing::Test {
 protected:
  void SetUp() override {
    zRandomSeed = 12345;
    gHero = ZVector{0, 0, 0, 1};
    gAllInView = false;
    SetLitterSurroundings(&gLitterSurroundings);
    system.Init();
  }
  void TearDown() override { SetLitterSurroundings(nullptr); }

  // An axis-aligned box centred at (cx, y, cz) of the given x and z size
  // (before the 5-unit margin that every box gets).
  static void MakeBox(LitterBox* box, float cx, float y, float cz, float sizeX, float sizeZ, float density) {
    const float lo[3] = {-sizeX / 2, -10, -sizeZ / 2}, hi[3] = {sizeX / 2, 10, sizeZ / 2};
    box->Place(ZVector{cx, y, cz, 1}, ZQuaternion{0, 0, 0, 1}, ZVector{1, 1, 1, 1}, lo, hi);
    box->density = density;
  }

  LitterSystem system;
};

TEST_F(Litter, TargetFollowsCoveredAreaAndDensity) {
  struct Case {
    float size, density, distance;
    int32_t pieces;
  } cases[] = {
      {3990, 1.0f, 0, 40},    // 4000 x 4000 with its margin: the whole capacity
      {3990, 0.5f, 0, 20},
      {1990, 1.0f, 0, 10},    // a quarter of the area
      {3990, 1.0f, 5000, 0},  // out of the hero's reach
  };
  for (const Case& c : cases) {
    LitterSystem s;
    s.Init();
    LitterBox box;
    MakeBox(&box, c.distance, 0, 0, c.size, c.size, c.density);
    s.AddBox(&box);
    s.Update(1.0f / 60, 1.0f);
    EXPECT_EQ(s.pieceCount, c.pieces) << c.size << " " << c.density << " " << c.distance;
  }
}

// A box flattened to nothing (scaled to 0 in height) cannot be inverted: it
// holds no litter, and its inverse, not a number, spoils no other box's share.
TEST_F(Litter, AFlatBoxHoldsNoLitterAndSpoilsNoOther) {
  LitterBox good, flat;
  MakeBox(&good, 0, 0, 0, 3990, 3990, 0.5f);
  const float lo[3] = {-1995, -10, -1995}, hi[3] = {1995, 10, 1995};
  flat.Place(ZVector{90000, 0, 0, 1}, ZQuaternion{0, 0, 0, 1}, ZVector{1, 0, 1, 1}, lo, hi);
  flat.density = 1.0f;
  system.AddBox(&flat);
  system.AddBox(&good);
  system.Update(1.0f / 60, 1.0f);
  EXPECT_EQ(system.pieceCount, 20);
  for (int32_t i = 0; i < system.capacity; ++i)
    if (system.pieces[i].alive) {
      EXPECT_EQ(system.pieces[i].box, &good);
    }
}

// Without the stage's surroundings there is no hero, and so no litter.
TEST_F(Litter, WithoutItsSurroundingsNothingIsPlaced) {
  SetLitterSurroundings(nullptr);
  LitterBox box;
  MakeBox(&box, 0, 0, 0, 3990, 3990, 1.0f);
  system.AddBox(&box);
  system.Update(1.0f / 60, 1.0f);
  EXPECT_EQ(system.pieceCount, 0);
}

TEST_F(Litter, RefillGivesUpWhenEveryCandidateIsInViewAndNear) {
  LitterBox box;
  MakeBox(&box, 0, 0, 0, 1000, 1000, 1.0f);
  system.AddBox(&box);
  gAllInView = true;  // the initial fill does not care
  system.Update(1.0f / 60, 1.0f);
  const int32_t placed = system.pieceCount;
  ASSERT_GT(placed, 0);
  // Free every piece and move the hero: every candidate lies in view within
  // 1000 units, so the refill must stop short instead of drawing for ever.
  for (int32_t i = 0; i < system.capacity; ++i)
    if (system.pieces[i].alive) system.FreePiece(system.pieces[i]);
  system.Refill();
  EXPECT_EQ(system.pieceCount, 0);
  // Out of view the same refill reaches its target, fading the pieces in.
  gAllInView = false;
  system.Refill();
  EXPECT_EQ(system.pieceCount, placed);
  for (int32_t i = 0; i < system.capacity; ++i)
    if (system.pieces[i].alive) {
      EXPECT_EQ(system.pieces[i].fadeMode, 1);
      EXPECT_EQ(system.pieces[i].alpha, 0);
    }
}

TEST_F(Litter, PieceStopsAtTheEdgeOrMovesIntoANeighbour) {
  LitterBox box, neighbour;
  MakeBox(&box, 0, 0, 0, 190, 190, 1.0f);        // x from -100 to 100
  MakeBox(&neighbour, 200, 5, 0, 190, 190, 1.0f);  // x from 100 to 300, 5 units higher
  system.AddBox(&box);
  system.Update(1.0f / 60, 1.0f);
  ASSERT_NE(system.pieces, nullptr);
  for (const bool withNeighbour : {false, true}) {
    if (withNeighbour) system.AddBox(&neighbour);
    for (int32_t i = 0; i < system.capacity; ++i)
      if (system.pieces[i].alive) system.FreePiece(system.pieces[i]);
    system.PlacePiece(&box, ZVector{95, 0, 0, 1}, 0);
    LitterPiece* p = nullptr;
    for (int32_t i = 0; i < system.capacity; ++i)
      if (system.pieces[i].alive) p = &system.pieces[i];
    ASSERT_NE(p, nullptr);
    p->motion = 1, p->timer = 1.0f, p->weight = 1.0f;
    p->kick = ZVector{20, 0, 0, 0}, p->kickSpin = 0.1f;
    system.Update(1.0f / 60, 1.0f);
    if (!withNeighbour) {
      EXPECT_NEAR(p->position.x, 100.0f, 1e-3f);
      // Leaves the edge inwards with a tenth of the speed that carried it out.
      EXPECT_NEAR(p->velocity.x, -0.1f * 20 * 0.97f, 1e-3f);
      EXPECT_NEAR(p->spin, 0.1f * 0.6f * 0.97f, 1e-5f);
      EXPECT_EQ(p->box, &box);
    } else {
      EXPECT_GT(p->position.x, 100.0f);
      EXPECT_GT(p->velocity.x, 0.0f);
      EXPECT_EQ(p->box, &neighbour);
    }
  }
}

TEST_F(Litter, PiecesNearAnEdgeAreKickedInwardsWhateverTheWind) {
  LitterBox box;
  MakeBox(&box, 0, 0, 0, 390, 390, 1.0f);  // x and z from -200 to 200
  system.AddBox(&box);
  struct Case {
    float x, z;
    int signX, signZ;  // 0: follows the wind
  } cases[] = {{-190, 0, 1, 0}, {190, 0, -1, 0}, {0, -190, 0, 1}, {0, 190, 0, -1}, {-190, 190, 1, -1}};
  for (const Case& c : cases)
    for (const float wind : {0.0f, 1.5708f, 3.1416f, 4.7124f}) {
      system.windAngle = wind, system.windStrength = 10.0f;
      system.windDirection = ZVector{0, 0, -1, 1};
      zVectorRotateYInPlace(&system.windDirection, wind);
      LitterPiece p;
      p.position = ZVector{c.x, 0, c.z, 1};
      p.box = &box;
      system.Kick(p);
      if (c.signX != 0) {
        EXPECT_GT(p.kick.x * float(c.signX), 0.0f) << c.x << " " << c.z << " wind " << wind;
      }
      if (c.signZ != 0) {
        EXPECT_GT(p.kick.z * float(c.signZ), 0.0f) << c.x << " " << c.z << " wind " << wind;
      }
      EXPECT_EQ(p.kick.y, 0.0f);
    }
}

}  // namespace

// Litter areas as the level places them: a litter trigger box registers
// with the system once however often it resolves, keeps its own box for the
// trigger tests, and takes its pieces along when it goes.
#include <memory>
#include <string>

#include "game/entities/littertriggerbox.h"
#include "game/tovenar/texp_classes.h"
#include "game/tovenar/tovenar.h"
#include "game/world/worldsector.h"
#include "shell_fixture.h"

namespace {

class LitterAreas : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    TexpInstallGameExports();
    gHero = ZVector{0, 0, 0, 1};
    gAllInView = false;
    SetLitterSurroundings(&gLitterSurroundings);
  }
  void TearDown() override {
    SetLitterSurroundings(nullptr);
    ShellTest::TearDown();
  }
  // A texture record named as the paper, linked among the loaded ones (no
  // package); the test unlinks and frees it. Null when it could not be.
  static ZResource* linkPaper() {
    auto* paper = static_cast<ZResource*>(zkHeapAlloc(sizeof(ZResource) + 64, "litter test", __LINE__, 0));
    if (paper == nullptr) return nullptr;
    std::memset(paper, 0, sizeof(ZResource) + 64);
    paper->nameCRC = zkStringCRC("t_pap_litter.bmp");
    if (zLinkResource(paper, nullptr, ZRESOURCETYPE_TEXR, ZRESOURCE_GROUP_NONE) == 1) return paper;
    zkHeapFree(paper);
    return nullptr;
  }
};

TEST_F(LitterAreas, BoxRegistersOnceAndTakesItsPiecesAlong) {
  LitterSystem system;
  system.Init();
  auto* cls = static_cast<texp_LitterTriggerBoxEntity*>(CTCreateEntityClass(texp_LitterTriggerBoxEntity::kInfo.typeId));
  ASSERT_NE(cls, nullptr);
  cls->m_density = 0.5f;
  std::unique_ptr<TriggerBox> made(CreateTriggerBoxOfClass(texp_LitterTriggerBoxEntity::kInfo.typeId));
  auto* box = dynamic_cast<LitterTriggerBox*>(made.get());
  ASSERT_NE(box, nullptr);
  box->m_class = cls;
  for (int a = 0; a < 3; ++a) box->m_minimum[a] = -1995.0f, box->m_maximum[a] = 1995.0f;
  box->Resolve(nullptr, 0);
  box->Resolve(nullptr, 1);
  ASSERT_EQ(system.boxes.size(), 1u);
  EXPECT_EQ(box->box.minX, -2000.0f);  // grown once, not once a pass
  EXPECT_EQ(box->box.maxZ, 2000.0f);
  EXPECT_EQ(box->m_maximum[0], 1995.0f);  // the trigger keeps its own box
  EXPECT_EQ(box->box.density, 0.5f);
  system.Update(1.0f / 60, 1.0f);
  EXPECT_EQ(system.pieceCount, 20);
  made.reset();
  EXPECT_TRUE(system.boxes.empty());
  EXPECT_EQ(system.pieceCount, 0);
  system.Update(1.0f / 60, 1.0f);  // no piece points at the box that went
  delete cls;
}

// The level's flat litter box says so once, over both of its load passes,
// and never joins the litter.
TEST_F(LitterAreas, AFlatBoxIsLoggedOnceAndJoinsNothing) {
  LitterSystem system;
  system.Init();
  std::unique_ptr<TriggerBox> made(CreateTriggerBoxOfClass(texp_LitterTriggerBoxEntity::kInfo.typeId));
  auto* box = dynamic_cast<LitterTriggerBox*>(made.get());
  ASSERT_NE(box, nullptr);
  std::strcpy(box->m_name, "flat_litter");
  box->m_scale = ZVector{1, 0, 1, 1};
  for (int a = 0; a < 3; ++a) box->m_minimum[a] = -1995.0f, box->m_maximum[a] = 1995.0f;
  log().clear();
  box->Resolve(nullptr, 0);
  box->Resolve(nullptr, 1);
  EXPECT_TRUE(system.boxes.empty());
  const std::string& said = log();
  const size_t first = said.find("flat_litter");
  ASSERT_NE(first, std::string::npos) << said;
  EXPECT_EQ(said.find("flat_litter", first + 1), std::string::npos) << said;
}

// At most eight areas share a scatter, taken sector by sector in the order
// the sectors' first areas came, not in the order the areas came.
TEST_F(LitterAreas, EightAreasAtMostTakenSectorBySector) {
  WorldSectorBaseBase a("a", nullptr, nullptr), b("b", nullptr, nullptr);
  a.active = b.active = 1;
  LitterSystem system;
  system.Init();
  LitterBox boxes[9];
  const float lo[3] = {-495, -10, -495}, hi[3] = {495, 10, 495};  // 1000 x 1000 with the margin
  for (int32_t i = 0; i < 9; ++i) {
    boxes[i].Place(ZVector{0, 0, 0, 1}, ZQuaternion{0, 0, 0, 1}, ZVector{1, 1, 1, 1}, lo, hi);
    boxes[i].sector = i % 2 == 0 ? &a : &b;
    // Box 7 is the last of sector b, left out in sector order; box 8 (of a)
    // would be left out in the order the boxes came.
    boxes[i].density = i == 7 ? 8.0f : 1.0f;
    system.AddBox(&boxes[i]);
  }
  system.Update(1.0f / 60, 1.0f);
  EXPECT_EQ(system.pieceCount, 20);  // 8 x 1e6 x 6.25e-8 of 40
  for (int32_t i = 0; i < system.capacity; ++i)
    if (system.pieces[i].alive) {
      EXPECT_NE(system.pieces[i].box, &boxes[7]);
    }
  // An inactive sector's areas take no part.
  LitterSystem other;
  other.Init();
  b.active = 0;
  for (LitterBox& box : boxes) other.AddBox(&box);
  other.Update(1.0f / 60, 1.0f);
  EXPECT_EQ(other.pieceCount, 12);  // the five areas of a: 5 x 2.5
  b.active = 1;
}

// The paper texture is found by its name among the textures in memory,
// whichever package brought it; without it the litter is drawn untextured.
TEST_F(LitterAreas, ThePaperTextureIsFoundByNameInMemory) {
  LitterSystem none;
  none.Init();
  EXPECT_EQ(none.texture, nullptr);
  ZResource* paper = linkPaper();
  ASSERT_NE(paper, nullptr);
  LitterSystem found;
  found.Init();
  EXPECT_EQ(static_cast<void*>(found.texture), static_cast<void*>(paper));
  zUnlinkResource(paper);
  zkHeapFree(paper);
}

// The paper's package may go while the litter is drawn (it came with a
// sector that streamed out): the litter is then drawn without it, not with
// the texture that was freed.
TEST_F(LitterAreas, ThePaperIsNotDrawnOnceItsPackageHasGone) {
  ASSERT_NO_FATAL_FAILURE(openDisplay());
  ZResource* paper = linkPaper();
  ASSERT_NE(paper, nullptr);
  LitterSystem system;
  system.Init();
  LitterBox box;
  const float lo[3] = {-1995, -10, -1995}, hi[3] = {1995, 10, 1995};
  box.Place(ZVector{0, 0, 0, 1}, ZQuaternion{0, 0, 0, 1}, ZVector{1, 1, 1, 1}, lo, hi);
  box.density = 1.0f;
  system.AddBox(&box);
  system.Update(1.0f / 60, 1.0f);
  ASSERT_GT(system.pieceCount, 0);
  EXPECT_EQ(static_cast<void*>(system.texture), static_cast<void*>(paper));
  zUnlinkResource(paper);
  zkHeapFree(paper);
  system.Render();
  EXPECT_EQ(system.texture, nullptr);
}

}  // namespace

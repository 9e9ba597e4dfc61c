// The action-point mode: the cover search (range, ties, the scores of the
// search modes, reachability), entering and leaving single cover, the run to
// a cover (arrival, the roll of a far start), the idle search's rhythm, the
// hooks through which the heroes switch the mode, and the target marker.
#include <gtest/gtest.h>

#include <cmath>

#include "actionwave_fixture.h"
#include "game/ai/aibase.h"
#include "game/entities/splines.h"
#include "game/overlay/overlayset.h"
#include "game/shell/control.h"
#include "game/shell/gamesettings.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"
#include "tests/game/characters/standin_brain.h"

namespace {

class CoverMode : public wavetest::ActionArea {
 protected:
  void SetUp() override {
    ActionArea::SetUp();
    hero = new PlayerEntity("fenwald", CK_FENWALD);
    PlayerEntity::controlledHero = 0;
    PlayerEntity::heroes[0] = hero;
    hero->transform.position = ZVector{0, 0, 0, 1};
    hero->GetForward(&forward);
    forward.y = 0.0f;
    side = ZVector{-forward.z, 0.0f, forward.x, 0.0f};
    FrameTime = 1.0f / 60.0f;
    FrameFactor = 1.0f;
  }
  void TearDown() override {
    SetQuerySectors(nullptr, 0);
    for (CollisionEntity* e : walls) delete e;
    walls.clear();
    for (CoverPointEntity* p : covers) delete p;
    covers.clear();
    delete hero->crosshair.crosshairSet;
    hero->crosshair.crosshairSet = nullptr;
    PlayerEntity::heroes[0] = PlayerEntity::heroes[1] = nullptr;
    delete hero;
    ActionArea::TearDown();
  }
  // A free cover point for the hero at `ahead` along his facing and `across` to its side.
  CoverPointEntity* cover(float ahead, float across, int32_t sector = 0, int32_t whoFor = 0) {
    auto* p = new CoverPointEntity;
    auto* cls = static_cast<texp_HidingPointEntity*>(CTCreateEntityClass(texp_CoverPointEntity::kInfo.typeId));
    cls->m_whoFor = whoFor;
    p->m_class = cls;
    p->m_position = ZVector{forward.x * ahead + side.x * across, 0.0f, forward.z * ahead + side.z * across, 1.0f};
    p->m_flags |= CTNODE_ENABLED;
    p->facing = ZVector{forward.x, 0, forward.z, 1};
    sectors[size_t(sector)]->hidingPoints.push_back(p);
    covers.push_back(p);
    return p;
  }
  // A wall across the hero's facing, `at` units ahead (the hero faces along z).
  void wallAhead(float at) {
    auto* e = new CollisionEntity("wall");
    e->m_flags |= CTNODE_ENABLED;
    e->categoryMask = COLLIDE_LANDSCAPE;
    e->collisionFlags |= CF_COLLIDABLE | CF_RAYTEST;
    auto* v = new CollisionVolume;
    v->shapeKind = CVS_AABOX;
    v->geometryKind = ZBODYTYPE_AABOX;
    const float z0 = forward.z * at - 5.0f, z1 = forward.z * at + 5.0f;
    const float mn[3] = {-1000, -100, std::fmin(z0, z1)}, mx[3] = {1000, 300, std::fmax(z0, z1)};
    v->BoxMin() = ZVector{mn[0], mn[1], mn[2], 1};
    v->BoxMax() = ZVector{mx[0], mx[1], mx[2], 1};
    for (int a = 0; a < 3; ++a) v->worldMin[a] = e->boundsMin[a] = mn[a], v->worldMax[a] = e->boundsMax[a] = mx[a];
    e->AddVolume(v, true, true);
    sectors[0]->GrowBoxes(mn, mx);
    sectors[0]->collision.rayTest.AddUnique(e);
    sectors[0]->collision.collidable.AddUnique(e);
    walls.push_back(e);
    SetQuerySectors(sectorTable.data(), int32_t(sectorTable.size()));
  }

  PlayerEntity* hero = nullptr;
  ZVector forward{0, 0, -1, 0}, side{1, 0, 0, 0};
  std::vector<CoverPointEntity*> covers;
  std::vector<CollisionEntity*> walls;
};

TEST_F(CoverMode, TheNearestSearchKeepsTheFirstOfEqualPointsWithin800Units) {
  struct Case {
    const char* what;
    std::vector<float> distances;  // along the facing
    std::vector<int32_t> sectorOf;  // the sector of each point (table order)
    int expected;                   // index, -1 none
  };
  const Case cases[] = {
      {"exactly 800 units is still a candidate", {800.0f}, {0}, 0},
      {"800.01 units is not", {800.01f}, {0}, -1},
      {"the nearer wins", {300.0f, 200.0f}, {0, 0}, 1},
      {"equal scores: the earlier in the ring", {250.0f, 250.0f}, {0, 0}, 0},
      {"equal scores: the earlier sector, whatever was made first", {250.0f, 250.0f}, {1, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CoverPointEntity*> made;
    for (size_t i = 0; i < c.distances.size(); ++i) made.push_back(cover(c.distances[i], 0.0f, c.sectorOf[i]));
    HidingPointEntity* found = mode->FindCover(ACTIONMODE_SINGLE, COVERSEARCH_NEAREST);
    EXPECT_EQ(found, c.expected >= 0 ? made[size_t(c.expected)] : nullptr);
    for (auto& s : sectors) s->hidingPoints.clear();
  }
}

TEST_F(CoverMode, OnlyFreeShownPointsForTheHeroInActiveSectorsAreCandidates) {
  struct Case {
    const char* what;
    void (*spoil)(CoverPointEntity* p, ActionPointMode* m, WorldSectorBaseBase* s);
  };
  const Case cases[] = {
      {"taken", [](CoverPointEntity* p, ActionPointMode*, WorldSectorBaseBase*) { p->occupied = 1; }},
      {"switched off", [](CoverPointEntity* p, ActionPointMode*, WorldSectorBaseBase*) { p->available = 0; }},
      {"not shown",
       [](CoverPointEntity* p, ActionPointMode*, WorldSectorBaseBase*) { p->m_flags &= ~uint32_t(CTNODE_ENABLED); }},
      {"the current cover", [](CoverPointEntity* p, ActionPointMode* m, WorldSectorBaseBase*) { m->currentCover = p; }},
      {"an inactive sector", [](CoverPointEntity*, ActionPointMode*, WorldSectorBaseBase* s) { s->active = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CoverPointEntity* near = cover(100.0f, 0.0f);
    CoverPointEntity* far = cover(300.0f, 0.0f, 1);
    c.spoil(near, mode.get(), sectors[0].get());
    EXPECT_EQ(mode->FindCover(ACTIONMODE_SINGLE, COVERSEARCH_NEAREST), far);
    for (auto& s : sectors) {
      s->hidingPoints.clear();
      s->active = 1;
    }
    mode->currentCover = nullptr;
  }
  CoverPointEntity* enemies = cover(100.0f, 0.0f, 0, 2);
  EXPECT_EQ(mode->FindCover(ACTIONMODE_SINGLE, COVERSEARCH_NEAREST), nullptr) << "an enemies' point";
  (void)enemies;
}

// Ahead of the hero a point counts a fifth of its distance, behind him 1.2
// times it; to the side t = 0.5 gives 1.15 times it.
TEST_F(CoverMode, TheAheadSearchWeighsThePointsByTheirDirection) {
  struct Case {
    const char* what;
    float aheadA, acrossA, aheadB, acrossB;
    int expected;  // 0: A, 1: B
  };
  const Case cases[] = {
      {"ahead at 500 (score 100) beats behind at 100 (score 120)", 500, 0, -100, 0, 0},
      {"behind at 80 (score 96) beats ahead at 500 (score 100)", 500, 0, -80, 0, 1},
      {"ahead at 500 beats the side at 100 (score 115)", 500, 0, 0, 100, 0},
      {"the side at 80 (score 92) beats ahead at 500", 500, 0, 0, 80, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CoverPointEntity* a = cover(c.aheadA, c.acrossA);
    CoverPointEntity* b = cover(c.aheadB, c.acrossB);
    EXPECT_EQ(mode->FindCover(ACTIONMODE_SINGLE, COVERSEARCH_AHEAD), c.expected == 0 ? a : b);
    sectors[0]->hidingPoints.clear();
  }
}

// Left and right of the cover: between 45 and 135 degrees to one side of the
// cover's direction; the other modes find nothing.
TEST_F(CoverMode, TheSideSearchesTakeOnlyPointsOnTheirSide) {
  CoverPointEntity* one = cover(0.0f, 200.0f);
  CoverPointEntity* other = cover(0.0f, -200.0f);
  cover(300.0f, 10.0f);  // almost straight along the cover's direction
  mode->coverDirection = ZVector{forward.x, 0, forward.z, 1};
  HidingPointEntity* left = mode->FindCover(ACTIONMODE_SINGLE, COVERSEARCH_LEFT);
  HidingPointEntity* right = mode->FindCover(ACTIONMODE_SINGLE, COVERSEARCH_RIGHT);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_NE(left, right);
  EXPECT_TRUE((left == one && right == other) || (left == other && right == one));
  EXPECT_EQ(mode->FindCover(ACTIONMODE_SINGLE, 2), nullptr);
  EXPECT_EQ(mode->FindCover(ACTIONMODE_SINGLE, 3), nullptr);
}

TEST_F(CoverMode, AWallBetweenMakesAPointUnreachableExceptInABossFight) {
  CoverPointEntity* behindWall = cover(200.0f, 0.0f);
  CoverPointEntity* clear = cover(-400.0f, 0.0f);
  wallAhead(100.0f);
  EXPECT_FALSE(mode->IsCoverReachable(behindWall->m_position));
  EXPECT_TRUE(mode->IsCoverReachable(clear->m_position));
  EXPECT_EQ(mode->FindCover(ACTIONMODE_SINGLE, COVERSEARCH_NEAREST), clear);
  mode->bossFight = 1;
  EXPECT_EQ(mode->FindCover(ACTIONMODE_SINGLE, COVERSEARCH_NEAREST), behindWall);
}

// The action button: the hero runs to the best cover ahead and is in action
// mode; pressing it with no cover leaves everything as it was.
TEST_F(CoverMode, TheActionButtonSwitchesSingleCoverOnAndOff) {
  InstallActionModeForCamera();
  SetHeroActionMode(&ActionPointModeForHero());
  HeroActionMode& heroMode = ActionPointModeForHero();
  EXPECT_FALSE(heroMode.Active());
  heroMode.Activate(ACTIONMODE_SINGLE);
  EXPECT_EQ(mode->modeKind, ACTIONMODE_NONE) << "no cover: nothing changes";
  EXPECT_EQ(hero->controlMode, HCM_EXPLORE);

  CoverPointEntity* p = cover(400.0f, 0.0f);
  auto* cls = static_cast<texp_HidingPointEntity*>(p->m_class);
  cls->m_type = 1;
  cls->m_leanLeft = 1;
  cls->m_leanUp = 1;
  heroMode.Activate(ACTIONMODE_SINGLE);
  EXPECT_TRUE(heroMode.Active());
  EXPECT_EQ(heroMode.Kind(), ACTIONMODE_SINGLE);
  EXPECT_EQ(hero->controlMode, HCM_ACTION);
  EXPECT_EQ(mode->currentCover, p);
  EXPECT_EQ(p->occupied, 1);
  EXPECT_EQ(mode->movingToCover, 1);
  EXPECT_EQ(mode->coverType, 1);
  EXPECT_TRUE(heroMode.StandingCover());
  EXPECT_EQ(mode->leanBits, 5);
  EXPECT_EQ(mode->farStart, 1) << "a first cover exactly 400 units away";
  EXPECT_EQ(mode->heroActivity, COVER_RESTING);
  EXPECT_EQ(mode->inCover, 1);

  // The next press of the action button in cover ends it.
  const int32_t savedController = CurrentController;
  CurrentController = 0;
  Controllers[0].channels[TheHeroChannels.actionMode].pressed = 0;
  heroMode.HeroUpdate(hero);
  EXPECT_EQ(mode->modeKind, ACTIONMODE_SINGLE) << "no press: still in cover";
  Controllers[0].channels[TheHeroChannels.actionMode].pressed = 1;
  heroMode.HeroUpdate(hero);
  Controllers[0].channels[TheHeroChannels.actionMode].pressed = 0;
  CurrentController = savedController;
  EXPECT_FALSE(heroMode.Active());
  EXPECT_EQ(hero->controlMode, HCM_EXPLORE);
  EXPECT_EQ(p->occupied, 0);
  EXPECT_EQ(mode->currentCover, nullptr);
  EXPECT_EQ(mode->targetCover, nullptr);
  EXPECT_EQ(mode->movingToCover, 0);
  EXPECT_EQ(hero->cameraReframe, 1);
  EXPECT_FLOAT_EQ(TheGameSettings != nullptr ? TheGameSettings->targetFovX : 0.87266463f, 0.87266463f);

  // A hero swapping weapons does not enter.
  hero->swapping = 1;
  mode->Activate(ACTIONMODE_SINGLE, 0, nullptr, 1, 0, nullptr);
  EXPECT_EQ(mode->modeKind, ACTIONMODE_NONE);
  EXPECT_EQ(p->occupied, 0);
  hero->swapping = 0;
}

// The run: arrival below 40 units horizontally whatever the height; the roll
// of a far start once the hero is within 400 units, once per activation.
TEST_F(CoverMode, TheRunArrivesWithin40UnitsAndRollsOnceFromAFarStart) {
  CoverPointEntity* p = cover(600.0f, 0.0f);
  mode->Activate(ACTIONMODE_SINGLE, 0, nullptr, 1, 0, nullptr);
  ASSERT_EQ(mode->currentCover, p);
  EXPECT_EQ(mode->farStart, 1);
  auto place = [&](float ahead, float height) {
    hero->transform.position =
        ZVector{p->m_position.x - forward.x * ahead, height, p->m_position.z - forward.z * ahead, 1.0f};
  };
  struct Step {
    float distance, height;
    int32_t rolled, moving;
  };
  const Step steps[] = {
      {500.0f, 0.0f, 0, 1},  // still far
      {400.0f, 0.0f, 1, 1},  // within 400: the roll
      {200.0f, 0.0f, 1, 1},
      {40.0f, 0.0f, 1, 1},   // 40 is not below 40
      {39.9f, 150.0f, 1, 0}, // the height does not count
  };
  for (const Step& s : steps) {
    place(s.distance, s.height);
    mode->targetCover = p;
    mode->Update();
    EXPECT_EQ(mode->rolled, s.rolled) << s.distance;
    EXPECT_EQ(mode->movingToCover, s.moving) << s.distance;
  }
  EXPECT_FLOAT_EQ(mode->coverPosition.y, 150.0f) << "the hide position at the hero's height";
  EXPECT_EQ(mode->heroPoppedOut, 0);
  EXPECT_FLOAT_EQ(mode->leanWeights[0], 1.0f);
}

// Outside action mode the search runs four times a second.
TEST_F(CoverMode, TheIdleSearchRunsEveryQuarterSecond) {
  CoverPointEntity* p = cover(100.0f, 0.0f);
  FrameTime = 0.1f;
  std::vector<int> found;
  for (int frame = 0; frame < 8; ++frame) {
    mode->targetCover = nullptr;
    mode->Update();
    if (mode->targetCover == p) found.push_back(frame);
  }
  // 0.1, 0.2, 0.3 accumulate; the fourth frame searches and starts again.
  EXPECT_EQ(found, (std::vector<int>{3, 7}));
}

TEST(ActionPointMarkers, TheTargetMarkerSitsAtTheHerosHeightOnlyInCover) {
  struct Case {
    int32_t kind, running;
    bool heroHeight;
  };
  const Case cases[] = {{0, 0, false}, {0, 1, false}, {2, 1, false}, {2, 0, true}, {3, 0, true}, {1, 0, true}};
  for (const Case& c : cases)
    EXPECT_EQ(TargetMarkerAtHeroHeight(c.kind, c.running), c.heroHeight) << c.kind << " " << c.running;
}

// The follow camera takes its action-mode view from the mode while the hero it
// follows is in action mode, and hands the lock and the aim point back.
TEST_F(CoverMode, TheCameraSeesTheCoverWhileTheHeroIsInActionMode) {
  InstallActionModeForCamera();
  SetHeroActionMode(&ActionPointModeForHero());
  FollowCamera camera(hero, nullptr);
  FollowCameraActionView view;
  FollowCameraActionMode* cameraMode = TheFollowCameraActionMode();
  ASSERT_NE(cameraMode, nullptr);
  EXPECT_FALSE(cameraMode->Query(&camera, &view)) << "exploring";
  CoverPointEntity* p = cover(300.0f, 0.0f);
  static_cast<texp_HidingPointEntity*>(p->m_class)->m_leanRight = 1;
  mode->Activate(ACTIONMODE_SINGLE, 0, nullptr, 1, 0, nullptr);
  ASSERT_EQ(hero->controlMode, HCM_ACTION);
  ASSERT_TRUE(cameraMode->Query(&camera, &view));
  EXPECT_EQ(view.moving, 1);
  EXPECT_EQ(view.sideBits, 2);
  EXPECT_FLOAT_EQ(view.pointPosition.z, p->m_position.z);
  EXPECT_FLOAT_EQ(view.pointDirection.z, p->facing.z);
  EXPECT_EQ(view.hero, static_cast<WorldCollidable*>(hero));
  hero->lockOnTarget = hero;
  hero->lockOnHeld = 1;
  view.clearLock = 1;
  view.heroAimPoint = ZVector{7, 8, 9, 1};
  cameraMode->Result(&camera, view);
  EXPECT_EQ(hero->lockOnTarget, nullptr);
  EXPECT_EQ(hero->lockOnHeld, 0);
  EXPECT_FLOAT_EQ(hero->aimPoint.y, 8.0f);
}

// Tamsk in his first phase frames the hero's run to a cover far from him:
// the follow camera is held over his shoulder until the hero arrives; its
// free-aim blend is 0 during every run.
TEST_F(CoverMode, TamskFramesTheRunToAFarCoverFromOverHisShoulder) {
  struct Row {
    const char* what;
    int32_t kind, phase;
    float bossToCover;
    bool framed;
  } rows[] = {
      {"Tamsk, first phase, far cover", CK_KASEMBO, 0, 800.0f, true},
      {"Tamsk, second phase", CK_KASEMBO, 1, 800.0f, false},
      {"Tamsk, cover within 500 units", CK_KASEMBO, 0, 450.0f, false},
      {"another boss", CK_GRELL, 0, 800.0f, false},
  };
  FollowCamera camera(hero, nullptr);
  world->followCamera = &camera;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CoverPointEntity* p = cover(1000.0f, 0.0f);
    CharacterEntity boss("boss", row.kind);
    boss.kindFlags |= EKF_BOSS;
    boss.transform.position = ZVector{p->m_position.x + side.x * row.bossToCover, 0.0f,
                                      p->m_position.z + side.z * row.bossToCover, 1.0f};
    zQuaternionRotationY(&boss.transform.rotation, 0.6f);
    CAIBase* ai = new CAIBase(&boss);
    ai->roleVariant = row.phase;
    boss.ai = ai;
    hero->transform.position = ZVector{0, 0, 0, 1};
    hero->cameraReframe = 0;
    camera.frozen = 0;
    camera.blend = 0.7f;
    mode->modeKind = ACTIONMODE_WAVES;
    mode->takeCover = 1;
    mode->bossFight = 1;
    mode->bossCharacter = &boss;
    mode->targetCover = p;
    mode->SetCurrentCover();
    mode->movingToCover = 1;
    mode->Update();
    EXPECT_FLOAT_EQ(camera.blend, 0.0f);
    EXPECT_EQ(camera.frozen, row.framed ? 1 : 0);
    if (row.framed) {
      // Over his right shoulder (the body's position without a model), 130
      // behind and 100 aside, looking 20 degrees off the line to the hero.
      ZVector f;
      boss.GetForward(&f);
      const float l = std::sqrt(f.x * f.x + f.z * f.z);
      f.x /= l, f.z /= l;
      const ZVector& b = boss.transform.position;
      EXPECT_NEAR(camera.position.x, b.x - 130.0f * f.x + 100.0f * f.z, 0.01f);
      EXPECT_NEAR(camera.position.y, b.y - 10.0f, 0.01f);
      EXPECT_NEAR(camera.position.z, b.z - 130.0f * f.z - 100.0f * f.x, 0.01f);
      EXPECT_FLOAT_EQ(camera.previousPosition.x, camera.position.x);
      ZVector w{hero->transform.position.x - b.x, 200.0f, hero->transform.position.z - b.z, 0.0f};
      zVectorRotateYInPlace(&w, -0.34906584f);
      EXPECT_NEAR(camera.target.x, b.x + w.x, 0.01f);
      EXPECT_NEAR(camera.target.y, 200.0f, 0.01f);
      EXPECT_NEAR(camera.target.z, b.z + w.z, 0.01f);
    }
    // Arrival lets go of the framing and re-frames the hero.
    hero->transform.position = p->m_position;
    mode->Update();
    EXPECT_EQ(mode->movingToCover, 0);
    EXPECT_EQ(camera.frozen, 0);
    EXPECT_EQ(hero->cameraReframe, row.framed ? 1 : 0);
    boss.ai = nullptr;
    delete ai;
    mode->bossCharacter = nullptr;
    mode->bossFight = 0;
    mode->modeKind = ACTIONMODE_NONE;
    mode->ResetCover();
    mode->targetCover = nullptr;
    for (auto& s : sectors) s->hidingPoints.clear();
  }
  world->followCamera = nullptr;
}

// Leaving cover hands the camera back to the hero whatever held it.
TEST_F(CoverMode, LeavingCoverClearsTheCamerasScriptedFlag) {
  FollowCamera camera(hero, nullptr);
  world->followCamera = &camera;
  cover(300.0f, 0.0f);
  mode->Activate(ACTIONMODE_SINGLE, 0, nullptr, 1, 0, nullptr);
  ASSERT_EQ(mode->modeKind, ACTIONMODE_SINGLE);
  camera.frozen = 1;
  mode->Deactivate();
  EXPECT_EQ(camera.frozen, 0);
  world->followCamera = nullptr;
}

// The end of a fight sends the partner on: with a leader path group along the
// area's exit path that starts nearest to him (the later of equally near
// ones), picking up a walk already under way first; without a group, or with
// no exit path in the area, at the hero's side.
TEST_F(CoverMode, TheEndOfAFightSendsThePartnerAlongTheNearestLeaderPath) {
  InstallActionModeForCamera();
  SetHeroActionMode(&ActionPointModeForHero());
  auto* partner = new PlayerEntity("dresko", CK_DRESKO);
  PlayerEntity::heroes[1] = partner;
  partner->aiDriven = 1;
  StandInBrain partnerAI(partner);
  StandInRequest partnerRequest(partner);
  partner->ai = &partnerAI;
  partner->request = &partnerRequest;
  partner->transform.position = ZVector{0, 0, 0, 1};
  // Exit paths of the area (by their first point) and one path of another kind nearer still.
  auto makePath = [&](int32_t kind, float x) {
    auto* sp = new SplineEntity(kind);
    sp->m_points = static_cast<CTSplinePoint*>(zkHeapAlloc(unsigned(sizeof(CTSplinePoint) * 2), "test", __LINE__, 0));
    sp->m_points[0] = CTSplinePoint{x, 0, 0, nullptr};
    sp->m_points[1] = CTSplinePoint{x, 0, 500, nullptr};
    sp->m_pointCount = 2;
    return sp;
  };
  SplineEntity* far = makePath(PATH_EXITACTIONMODE, 900.0f);
  SplineEntity* nearA = makePath(PATH_EXITACTIONMODE, 300.0f);
  SplineEntity* nearB = makePath(PATH_EXITACTIONMODE, -300.0f);
  SplineEntity* patrol = makePath(PATH_PATROL, 10.0f);
  struct Row {
    int32_t group;
    bool withPaths;
    int32_t aiBefore;
    int32_t state;
    CTWorldNode* path;
    int32_t restarts;
  };
  const Row rows[] = {
      {1, true, 3, 2, nearB, 0},   // from Action: the later of the two nearest
      {1, true, 2, 2, nearB, 1},   // a walk under way is picked up first
      {0, true, 3, 13, nullptr, 0},  // no group: at the hero's side
      {1, false, 3, 13, nullptr, 0},  // a group without exit paths: the same
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "group " << row.group << " paths " << row.withPaths << " ai " << row.aiBefore);
    sectors[1]->splines.clear();
    if (row.withPaths)
      for (SplineEntity* sp : {far, nearA, patrol, nearB}) sectors[1]->splines.push_back(&sp->part);
    partnerAI.sentTo.clear();
    partnerRequest.restarts = 0;
    partnerAI.state = row.aiBefore;
    partner->assignedPath = nullptr;
    mode->modeKind = ACTIONMODE_WAVES;
    mode->leaderPathGroup = row.group;
    mode->areaSector = sectors[1].get();
    mode->Deactivate();
    ASSERT_EQ(partnerAI.sentTo.size(), 1u);
    EXPECT_EQ(partnerAI.sentTo[0], row.state);
    EXPECT_EQ(partner->assignedPath, row.path);
    EXPECT_EQ(partnerRequest.restarts, row.restarts);
  }
  // A partner who fell in the fight stays where he lies.
  partnerAI.sentTo.clear();
  partner->moveState = MOVE_DEATH;
  partner->StopCombat();
  EXPECT_TRUE(partnerAI.sentTo.empty());
  partner->moveState = 0;
  // The controlled hero has no AI to send anywhere.
  StandInBrain heroAI(hero);
  hero->ai = &heroAI;
  hero->StopCombat();
  EXPECT_TRUE(heroAI.sentTo.empty());
  hero->ai = nullptr;
  sectors[1]->splines.clear();
  for (SplineEntity* sp : {far, nearA, nearB, patrol}) delete sp;
  partner->ai = nullptr;
  partner->request = nullptr;
  PlayerEntity::heroes[1] = nullptr;
  delete partner->crosshair.crosshairSet;
  partner->crosshair.crosshairSet = nullptr;
  delete partner;
}

// The mode's markers stay undrawn in a cut-scene and while the stage's
// developer switch hides the overlays; without a stage only a cut-scene does.
TEST(ActionMarkers, HiddenInACutSceneAndByTheStagesSwitch) {
  struct Stage final : AIStage {
    bool hidden = false;
    bool SniperMode() const override { return false; }
    void AddLookAtPoint(const ZVector&, int32_t) override {}
    bool OverlaysHidden() const override { return hidden; }
  } stage;
  const struct {
    bool withStage, switchOn, cutscene, hidden;
  } rows[] = {
      {false, false, false, false}, {false, false, true, true}, {true, false, false, false},
      {true, true, false, true},    {true, false, true, true},
  };
  const int32_t savedCutscene = CutsceneActive;
  for (const auto& r : rows) {
    stage.hidden = r.switchOn;
    SetAIStage(r.withStage ? &stage : nullptr);
    CutsceneActive = r.cutscene ? 1 : 0;
    EXPECT_EQ(ActionMarkersHidden(), r.hidden) << r.withStage << r.switchOn << r.cutscene;
  }
  SetAIStage(nullptr);
  CutsceneActive = savedCutscene;
}

}  // namespace

// Doors on small fixtures: which of two doors kicked in one frame opens, how
// long an automatic door stays open for heroes and enemies, the opening and
// closing animations of each kind of door, the locked sound's pace and the
// padlock door without a padlock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "game/ai/aiactionlatch.h"
#include "game/ai/aieventboard.h"
#include "game/entities/doors.h"
#include "game/shell/gamesettings.h"
#include "game/stage/objecthooks_doors.h"
#include "game/tovenar/texp_parms.h"
#include "game/tovenar/texp_classes.h"
#include "game/tovenar/tovenar.h"
#include "model_fixture.h"
#include "shell_fixture.h"
#include "tools/assetkit/actr_shapes.h"
#include "tools/demodata/demo_setpiece.h"

namespace {

// The one hero and the enemies the doors see.
// The doors' surroundings as a test sets them: one hero, his kick and press,
// the enemies near, and the codes the doors post (no action-point mode, no
// latch to read back, no one hearing).
struct Scene : DoorSurroundings {
  GameEntity* hero = nullptr;
  ZVector heroForward{1.0f, 0.0f, 0.0f, 1.0f};
  bool kicked = false;
  bool pressed = false;
  std::vector<DoorEnemy> enemies;
  std::vector<int32_t> posted;

  GameEntity* ControlledHero() override { return hero; }
  GameEntity* Hero(int32_t i) override { return i == 0 ? hero : nullptr; }
  ZVector Forward(GameEntity* e) override { return e == hero ? heroForward : ZVector{-1.0f, 0.0f, 0.0f, 1.0f}; }
  bool KickLanded(GameEntity*) override { return kicked; }
  bool ActionPointMode() override { return false; }
  bool ActionPointDoor() override { return false; }
  void PostContextAction(int32_t code) override { posted.push_back(code); }
  int32_t ContextAction() override { return CONTEXT_NONE; }
  int32_t PostedContextAction() override { return CONTEXT_NONE; }
  bool ActionPressed() override { return pressed; }
  void Enemies(WorldSectorBaseBase*, std::vector<DoorEnemy>* out) override { *out = enemies; }
  void PostSoundEvent(GameEntity*, const ZVector&, float) override {}
};

// The scene's hero with the stage's latch and the AI's sound board.
struct SceneWithStageLatch : Scene {
  DoorSurroundings* stage = nullptr;
  void PostContextAction(int32_t code) override { stage->PostContextAction(code); }
  int32_t ContextAction() override { return stage->ContextAction(); }
  int32_t PostedContextAction() override { return stage->PostedContextAction(); }
  void PostSoundEvent(GameEntity* source, const ZVector& at, float loudness) override {
    stage->PostSoundEvent(source, at, loudness);
  }
};
Scene* scene = nullptr;

class Doors : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(TovenarRuntimeInitialise(), 1);
    scene = &scene_;
    scene_.hero = &hero_;
    SetDoorSurroundings(&scene_);
    manager_ = std::make_unique<DoorManager>();
    FrameTime = 1.0f / 60.0f;
  }
  void TearDown() override {
    doors_.clear();
    manager_.reset();
    SetDoorSurroundings(nullptr);
    scene = nullptr;
    CTRuntimeShutdown();
    ShellTest::TearDown();
  }
  // A posed door at a place, facing the default way (its front along x).
  DoorEntity& door(float x, float z, int32_t type, uint32_t bits = 0) {
    auto* cls = static_cast<texp_DoorEntity*>(CTCreateEntityClass(71));
    classes_.emplace_back(cls);
    cls->m_doorType = type;
    cls->m_bitsDoorEntity1 = bits;
    cls->m_health = -1;
    auto d = std::make_unique<DoorEntity>("door");
    d->m_class = cls;
    d->transform.position = {x, 0.0f, z, 1.0f};
    d->oneWay = (bits & 4) != 0;
    d->normal = {1.0f, 0.0f, 0.0f, 1.0f};
    d->backNormal = {-1.0f, 0.0f, 0.0f, 1.0f};
    d->padlockBindPending = 0;
    d->posed = 1;
    doors_.push_back(std::move(d));
    return *doors_.back();
  }
  // One frame of the world for the doors: begin, the doors, the manager.
  void frame() {
    manager_->BeginFrame();
    for (auto& d : doors_) d->Update();
    manager_->Update(FrameTime);
  }

  Scene scene_;
  GameEntity hero_{"hero"};
  std::unique_ptr<DoorManager> manager_;
  std::vector<std::unique_ptr<DoorEntity>> doors_;
  struct ClassDeleter {
    void operator()(texp_DoorEntity* c) const { delete c; }
  };
  std::vector<std::unique_ptr<texp_DoorEntity, ClassDeleter>> classes_;
};

TEST_F(Doors, OfTwoDoorsKickedInOneFrameOnlyTheNearerOpens) {
  struct Case {
    const char* what;
    float heroX, heroZ;
    int32_t opens;  // 0 the first, 1 the second
  };
  const Case cases[] = {
      {"nearer the first", -50.0f, 20.0f, 0},
      {"nearer the second", -50.0f, 45.0f, 1},
      {"beside the first", -10.0f, 5.0f, 0},
      {"beside the second", -90.0f, 58.0f, 1},
  };
  for (const Case& c : cases) {
    doors_.clear();
    DoorEntity& first = door(0.0f, 0.0f, DOOR_KICK);
    DoorEntity& second = door(0.0f, 60.0f, DOOR_KICK);
    hero_.transform.position = {c.heroX, 0.0f, c.heroZ, 1.0f};
    scene_.kicked = true;
    frame();
    EXPECT_EQ(first.state != DOOR_CLOSED, c.opens == 0) << c.what;
    EXPECT_EQ(second.state != DOOR_CLOSED, c.opens == 1) << c.what;
    EXPECT_EQ(manager_->candidate, nullptr) << c.what;
  }
  // Without a kick the hero in reach and facing the door is offered it, nothing opens.
  doors_.clear();
  DoorEntity& only = door(0.0f, 0.0f, DOOR_KICK);
  hero_.transform.position = {-50.0f, 0.0f, 0.0f, 1.0f};
  scene_.kicked = false;
  scene_.posted.clear();
  frame();
  EXPECT_EQ(only.state, DOOR_CLOSED);
  EXPECT_EQ(scene_.posted, std::vector<int32_t>{CONTEXT_DOOR});
  // Before the stage hands its surroundings over a door sees no hero and no
  // kick: it offers nothing and stays shut.
  SetDoorSurroundings(nullptr);
  scene_.kicked = true;
  scene_.posted.clear();
  frame();
  EXPECT_EQ(only.state, DOOR_CLOSED);
  EXPECT_TRUE(scene_.posted.empty());
  SetDoorSurroundings(&scene_);
}

TEST_F(Doors, AnAutomaticDoorStaysOpenForWhoIsNearAndClosesASecondAfter) {
  struct Case {
    const char* what;
    float heroDistance, heroRise;
    float enemyDistance;  // 0: no enemy
    bool dying;
    float opacity;
    uint32_t bits;
    bool staysOpen;
  };
  const Case cases[] = {
      {"nobody near", 2000.0f, 0.0f, 0.0f, false, 1.0f, 0, false},
      {"hero within 500", 499.0f, 0.0f, 0.0f, false, 1.0f, 0, true},
      {"hero beyond 500", 501.0f, 0.0f, 0.0f, false, 1.0f, 0, false},
      {"hero near but a floor up", 300.0f, 150.0f, 0.0f, false, 1.0f, 0, false},
      {"enemy within 250", 2000.0f, 0.0f, 249.0f, false, 1.0f, 0, true},
      {"enemy beyond 250", 2000.0f, 0.0f, 251.0f, false, 1.0f, 0, false},
      {"dying enemy at a door for enemies", 2000.0f, 0.0f, 200.0f, true, 1.0f, 0, false},
      {"dying enemy still seen at a player door", 2000.0f, 0.0f, 200.0f, true, 0.5f, 1, true},
      {"dying enemy faded at a player door", 2000.0f, 0.0f, 200.0f, true, 0.05f, 1, false},
  };
  for (const Case& c : cases) {
    doors_.clear();
    DoorEntity& d = door(0.0f, 0.0f, DOOR_AUTOMATIC, c.bits);
    d.Open(nullptr);
    ASSERT_EQ(d.state, DOOR_OPEN) << c.what;
    // The hero stands to the side, out of the door's reach.
    hero_.transform.position = {0.0f, -c.heroRise, c.heroDistance, 1.0f};
    GameEntity enemy("enemy");
    // The enemy faces away from the door so that it never opens it.
    enemy.transform.position = {0.0f, 0.0f, -c.enemyDistance, 1.0f};
    scene_.enemies.clear();
    if (c.enemyDistance > 0.0f) scene_.enemies.push_back({&enemy, c.dying, c.opacity});
    for (int i = 0; i < 55; ++i) frame();
    EXPECT_EQ(d.state, DOOR_OPEN) << c.what << ": closed before the second was up";
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_EQ(d.state != DOOR_CLOSED, c.staysOpen) << c.what;
  }
  // The last one to leave starts the second again.
  doors_.clear();
  DoorEntity& d = door(0.0f, 0.0f, DOOR_AUTOMATIC);
  d.Open(nullptr);
  hero_.transform.position = {0.0f, 0.0f, 300.0f, 1.0f};
  for (int i = 0; i < 120; ++i) frame();
  hero_.transform.position = {0.0f, 0.0f, 3000.0f, 1.0f};
  for (int i = 0; i < 50; ++i) frame();
  EXPECT_EQ(d.state, DOOR_OPEN);
  for (int i = 0; i < 15; ++i) frame();
  EXPECT_EQ(d.state, DOOR_CLOSED);
}

TEST_F(Doors, EachKindOfDoorOpensAndClosesWithItsAnimations) {
  struct Case {
    const char* what;
    int32_t type;
    uint32_t bits;  // 4 one-way, 16 two-way animations, 32 kick smashes
    bool openerInFront;
    bool withOpener;
    const char* opening;
    int32_t state;
    const char* closing;  // null: the door stays open
  };
  const Case cases[] = {
      {"kick door", DOOR_KICK, 0, false, true, "opening", DOOR_OPEN, nullptr},
      {"smashing kick door", DOOR_KICK, 32, false, true, "smashopen", DOOR_OPEN, nullptr},
      {"one-way kick door", DOOR_KICK, 4, false, true, "opening", DOOR_OPEN, "closing"},
      {"automatic door", DOOR_AUTOMATIC, 0, true, true, "opening", DOOR_OPEN, "closing"},
      {"two-way automatic, opener in front", DOOR_AUTOMATIC, 16, true, true, "opening2", DOOR_OPEN_REVERSE,
       "closing2"},
      {"two-way automatic, opener behind", DOOR_AUTOMATIC, 16, false, true, "opening", DOOR_OPEN, "closing"},
      {"two-way automatic, opened by the level", DOOR_AUTOMATIC, 16, true, false, "opening", DOOR_OPEN, "closing"},
      {"smash bit on an automatic door", DOOR_AUTOMATIC, 32, false, true, "opening", DOOR_OPEN, "closing"},
      {"padlock door", DOOR_PADLOCK, 0, false, true, "opening", DOOR_OPEN, nullptr},
  };
  for (const Case& c : cases) {
    doors_.clear();
    DoorEntity& d = door(0.0f, 0.0f, c.type, c.bits);
    GameEntity opener("opener");
    opener.transform.position = {c.openerInFront ? 100.0f : -100.0f, 0.0f, 0.0f, 1.0f};
    OpenDoorByAction(nullptr);  // no door: nothing
    if (c.withOpener)
      d.Open(&opener);
    else
      OpenDoorByAction(&d);
    EXPECT_EQ(d.lastAnim, zkStringCRC(c.opening)) << c.what;
    EXPECT_EQ(d.state, c.state) << c.what;
    EXPECT_TRUE(DoorIsOpen(&d)) << c.what;
    // Opening an open door changes nothing, not even the timer.
    d.closeTimer = 0.25f;
    d.Open(&opener);
    EXPECT_EQ(d.closeTimer, 0.25f) << c.what;
    CloseDoorByAction(&d);
    if (c.closing == nullptr) {
      EXPECT_EQ(d.state, c.state) << c.what << ": should stay open";
    } else {
      EXPECT_EQ(d.state, DOOR_CLOSED) << c.what;
      EXPECT_EQ(d.lastAnim, zkStringCRC(c.closing)) << c.what;
    }
  }
}

// The demo door's model: the swing runs with the door's updates, and a close
// in the middle of the opening takes over at once instead of waiting behind it.
TEST_F(Doors, TheSwingRunsWithTheDoorsUpdatesAndACloseTakesOverAtOnce) {
  assetkit::ActrWriter swing = assetkit::ShadowBox({-5, 0, -30}, {5, 60, 30}, 0xFF406050);
  demodata::AddDoorSwing(swing);
  shelltest::ModelInstance model(swing, 2);
  ZActorInstance* instance = model.instance;
  ASSERT_NE(instance, nullptr);
  DoorEntity& d = door(0.0f, 0.0f, DOOR_AUTOMATIC);
  d.m_instance = instance;
  scene_.hero = nullptr;
  const auto turn = [&] {
    const ZQuaternion& q = instance->nodes->pose.orientation;
    return 2.0f * std::atan2(q.y, q.w) * 57.29578f;
  };
  const auto playing = [&] {
    const ZAnimSegment* segment = nullptr;
    return zaGetNodeCurrentAnimation(instance, instance->nodes, 0, &segment) != 0 ? segment->nameCRC : 0u;
  };
  OpenDoorByAction(&d);
  EXPECT_EQ(playing(), zkStringCRC("opening"));
  for (int i = 0; i < 15; ++i) frame();
  EXPECT_NEAR(turn(), 45.0f, 5.0f) << "half way open after half the opening";
  CloseDoorByAction(&d);
  EXPECT_EQ(playing(), zkStringCRC("closing")) << "the closing plays now, not after the opening";
  for (int i = 0; i < 40; ++i) frame();
  EXPECT_NEAR(turn(), 0.0f, 1.0f) << "shut";
  d.m_instance = nullptr;
}

TEST_F(Doors, TheLockedSoundPlaysAtMostOnceASecondAndALocklessPadlockDoorStaysShut) {
  scene_.pressed = true;
  int32_t plays = 0;
  for (int i = 0; i < 150; ++i) {  // 2.5 s with the button pressed every frame
    manager_->PlayLockedSound();
    if (manager_->doorLockedSoundTimer == 1.0f) ++plays;
    manager_->Update(FrameTime);
  }
  EXPECT_EQ(plays, 3);

  // A padlock door whose node has no child: logged once, never opened by a kick.
  DoorEntity& d = door(0.0f, 0.0f, DOOR_PADLOCK);
  std::strcpy(d.m_name, "cellar");
  d.padlockBindPending = 1;
  hero_.transform.position = {-50.0f, 0.0f, 0.0f, 1.0f};
  scene_.kicked = true;
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(d.state, DOOR_CLOSED);
  EXPECT_EQ(d.padlock, nullptr);
  EXPECT_TRUE(logged("Padlock door [cellar] has no padlock"));
}

TEST_F(Doors, APadlockDoorBecomesAKickDoorOnceItsPadlockIsShotOff) {
  auto* lockClass = static_cast<texp_DestructableEntity*>(CTCreateEntityClass(36));
  lockClass->m_health = 5;
  DestructableEntity lock("padlock");
  lock.m_class = lockClass;
  DoorEntity& d = door(0.0f, 0.0f, DOOR_PADLOCK);
  d.padlock = &lock;
  hero_.transform.position = {-50.0f, 0.0f, 0.0f, 1.0f};
  scene_.kicked = true;
  scene_.posted.clear();
  frame();
  // Locked: offered as a padlock door, not kicked open.
  EXPECT_EQ(d.state, DOOR_CLOSED);
  EXPECT_EQ(d.Type(), DOOR_PADLOCK);
  EXPECT_EQ(scene_.posted, std::vector<int32_t>{CONTEXT_PADLOCK_DOOR});
  lockClass->m_health = 0;
  frame();
  EXPECT_EQ(d.Type(), DOOR_KICK);
  EXPECT_EQ(d.state, DOOR_CLOSED) << "a kick door from the next frame";
  frame();
  EXPECT_EQ(d.state, DOOR_OPEN);
  lock.m_class = nullptr;
  delete lockClass;
}

TEST_F(Doors, AOneWayKickDoorIsOfferedFromItsBackOnlyAndClosesBehindTheHero) {
  DoorEntity& d = door(0.0f, 0.0f, DOOR_KICK, 4);
  // In front of the door (its normal points at the hero): nothing offered.
  hero_.transform.position = {50.0f, 0.0f, 0.0f, 1.0f};
  scene_.heroForward = {-1.0f, 0.0f, 0.0f, 1.0f};
  scene_.kicked = true;
  frame();
  EXPECT_EQ(d.state, DOOR_CLOSED);
  // From behind it is offered and kicked open.
  hero_.transform.position = {-50.0f, 0.0f, 0.0f, 1.0f};
  scene_.heroForward = {1.0f, 0.0f, 0.0f, 1.0f};
  scene_.posted.clear();
  frame();
  EXPECT_EQ(scene_.posted, std::vector<int32_t>{CONTEXT_DOOR});
  EXPECT_EQ(d.state, DOOR_OPEN);
  scene_.kicked = false;
  // Through it and 500 units on: it closes behind the hero.
  hero_.transform.position = {450.0f, 0.0f, 0.0f, 1.0f};
  frame();
  EXPECT_EQ(d.state, DOOR_OPEN);
  hero_.transform.position = {520.0f, 0.0f, 0.0f, 1.0f};
  frame();
  EXPECT_EQ(d.state, DOOR_CLOSED);
}

TEST_F(Doors, TheLevelScriptOpensClosesAndAsksAboutADoor) {
  InstallDoorLevelHandlers();
  DoorEntity& d = door(0.0f, 0.0f, DOOR_KICK);
  texp_OpenDoorAction open;
  texp_CloseDoorAction close;
  texp_SetDoorOneWayAction oneWay;
  texp_FuncDoorIsOpen isOpen;
  const CTSimpleFunctionRecord* openRecord = shelltest::LevelRecord(true, "OpenDoorAction");
  const CTSimpleFunctionRecord* closeRecord = shelltest::LevelRecord(true, "CloseDoorAction");
  const CTSimpleFunctionRecord* oneWayRecord = shelltest::LevelRecord(true, "SetDoorOneWayAction");
  const CTSimpleFunctionRecord* isOpenRecord = shelltest::LevelRecord(false, "FuncDoorIsOpen");
  ASSERT_TRUE(openRecord && closeRecord && oneWayRecord && isOpenRecord);
  // Without a door nothing happens and the condition is false.
  open.door = close.door = oneWay.door = isOpen.door = CTNodeRef{0, nullptr};
  openRecord->execute(&open);
  closeRecord->execute(&close);
  oneWayRecord->execute(&oneWay);
  EXPECT_EQ(isOpenRecord->evaluate(&isOpen), 0);
  open.door = close.door = oneWay.door = isOpen.door = CTNodeRef{0, &d};
  openRecord->execute(&open);
  EXPECT_EQ(d.state, DOOR_OPEN);
  EXPECT_EQ(isOpenRecord->evaluate(&isOpen), 1);
  // A two-way kick door stays open until the script makes it one-way.
  closeRecord->execute(&close);
  EXPECT_EQ(d.state, DOOR_OPEN);
  oneWay.oneWay = 1;
  oneWayRecord->execute(&oneWay);
  closeRecord->execute(&close);
  EXPECT_EQ(d.state, DOOR_CLOSED);
  EXPECT_EQ(isOpenRecord->evaluate(&isOpen), 0);
}

TEST_F(Doors, TheStagesDoorsOfferTheirActionOnTheWorldsLatchAndTheKickIsHeard) {
  // The stage's links: the world's one latch and sound board.
  manager_.reset();
  CreateAIWorldServices();
  struct WorldBoard final : SoundEventBoard {
    void Post(const ZVector& at, float loudness, GameEntity* source, int32_t kind, int32_t forced) override {
      PostToSoundBoard(at, loudness, source, kind, forced);
    }
  } board;
  SoundEventBoard* const savedBoard = TheSoundEventBoard();
  SetSoundEventBoard(&board);
  StartDoorsAndPickups();
  ASSERT_NE(TheDoorSurroundings(), nullptr);
  SceneWithStageLatch mixed;
  mixed.stage = TheDoorSurroundings();
  mixed.hero = &hero_;
  SetDoorSurroundings(&mixed);
  ASSERT_NE(TheDoorManager, nullptr);
  DoorEntity& d = door(0.0f, 0.0f, DOOR_KICK);
  struct Step {
    const char* what;
    float heroX;
    bool kick;
    int32_t current;  // the code current during the frame (posted the frame before)
  } steps[] = {
      {"the hero comes into reach", -50.0f, false, CONTEXT_NONE},
      {"the prompt is current while he stays", -50.0f, false, CONTEXT_DOOR},
      {"walked away: it goes the frame after", -900.0f, false, CONTEXT_DOOR},
      {"and stays gone", -900.0f, false, CONTEXT_NONE},
  };
  for (const Step& st : steps) {
    hero_.transform.position = {st.heroX, 0.0f, 0.0f, 1.0f};
    BeginAIPlayingFrame();
    EXPECT_EQ(CurrentContextAction(), st.current) << st.what;
    EXPECT_EQ(mixed.ContextAction(), st.current) << st.what;
    BeginDoorsFrame();
    d.Update();
    EXPECT_EQ(mixed.PostedContextAction(), st.heroX > -100.0f ? CONTEXT_DOOR : CONTEXT_NONE) << st.what;
    TheDoorManager->Update(FrameTime);
  }
  // The kick opens the door, and the AI hears the hero who kicked it the next frame.
  hero_.transform.position = {-50.0f, 0.0f, 0.0f, 1.0f};
  mixed.kicked = true;
  BeginAIPlayingFrame();
  EndAIEventFrame();
  BeginDoorsFrame();
  d.Update();
  TheDoorManager->Update(FrameTime);
  EXPECT_NE(d.state, DOOR_CLOSED);
  EndAIEventFrame();
  ASSERT_NE(TheAISoundEventBoard, nullptr);
  ASSERT_EQ(TheAISoundEventBoard->previousCount, 1);
  const AISoundEvent& heard = TheAISoundEventBoard->previous[0];
  EXPECT_EQ(heard.kind, AISOUND_DOOR);
  EXPECT_EQ(heard.source, &hero_);
  EXPECT_EQ(heard.loudness, 2.0f);
  EXPECT_EQ(heard.position.x, -50.0f);
  EndDoorsAndPickups();
  DestroyAIWorldServices();
  SetSoundEventBoard(savedBoard);
}

// A door whose level rotation is flat (its matrix has no inverse) has nothing
// in its reach, however near or far, and says so once; a door turned by a
// quaternion of unit length is reached beside it as before.
TEST_F(Doors, ADoorOfAFlatRotationReachesNothing) {
  DoorEntity& flat = door(0, 0, 0);
  flat.transform.rotation = ZQuaternion{0.5f, 0.5f, 0.0f, 0.0f};
  std::strcpy(flat.m_name, "flat_door");
  log().clear();
  int32_t reached = 0;
  for (int i = -30; i <= 30; ++i)
    for (int k = -30; k <= 30; ++k) {
      const ZVector p{float(i) * 100.0f + 1.0f, 0.0f, float(k) * 100.0f + 1.0f, 1.0f};
      reached += flat.IsInPlayerReach(p, false) ? 1 : 0;
    }
  EXPECT_EQ(reached, 0);
  const std::string& said = log();
  const size_t first = said.find("flat_door");
  ASSERT_NE(first, std::string::npos) << said;
  EXPECT_EQ(said.find("flat_door", first + 1), std::string::npos) << said;
  DoorEntity& turned = door(0, 0, 0);
  turned.transform.rotation = ZQuaternion{0.0f, 0.70710678f, 0.0f, 0.70710678f};
  int32_t near = 0;
  for (const ZVector& p : {ZVector{50, 0, 0, 1}, ZVector{-50, 0, 0, 1}, ZVector{0, 0, 50, 1}, ZVector{0, 0, -50, 1}})
    near += turned.IsInPlayerReach(p, false) ? 1 : 0;
  EXPECT_GT(near, 0);
}

}  // namespace

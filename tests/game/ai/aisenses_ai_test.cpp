// The controller's senses on a tiny world: heroes noticed close by without a
// sight test, the hero the player does not control taken first, what an enemy
// does with a heard shot, hits and their speech, the target's aim point, the
// speech step's distance and gap, and burst lengths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "game/ai/aiattributes.h"
#include "game/ai/aibase.h"
#include "game/ai/aieventboard.h"
#include "game/ai/aiperception.h"
#include "game/ai/aisenses.h"
#include "game/ai/npcspeech.h"
#include "game/characters/characterdamage.h"
#include "game/characters/characterentity.h"
#include "game/characters/player.h"
#include "game/characters/weaponsystem.h"
#include "game/world/worldsector.h"
#include "pathgrid_world.h"
#include "tests/game/characters/controlled_hero.h"

namespace {

// Drives a CAIBase controller one step at a time and reads what the step left behind: pending
// state, speech event, target, aim point or a noise on the board. The tests place characters by
// hand, seat one as the controlled hero, and call the sight, hearing, hit, speech or line-of-fire
// function directly. A noise posted by a test or by the controller can be read only after
// EndAIEventFrame. These two pointers only borrow characters; the fixture's people list owns them.
CharacterEntity* gControlled = nullptr;
CharacterEntity* gOther = nullptr;
// The level's speech system with lines for every event of speaker 0: the
// events it was asked to play show in its line counters.
struct NPCLineCounts {
  // With 100 lines for each event of speaker 0, a silent event means that the speech step held it
  // back, not that it had no line to play.
  NPCLineCounts() {
    speech.speakers[0].counted = 1;
    for (NPCSpeechEvent& e : speech.events[0]) e.count = 100;
  }
  // An event counts as spoken once its play counter or its last-line index has been set. The
  // result is in ascending event order and holds each event once, however often it was played.
  std::vector<int32_t> spoken() const {
    std::vector<int32_t> out;
    for (int32_t e = 0; e < kNPCEventCount; ++e)
      if (speech.events[0][e].played > 0 || speech.events[0][e].last >= 0) out.push_back(e);
    return out;
  }
  NPCSpeech speech;  // the level's (TheNPCSpeechSystem) while it lives
};

class SensesTest : public pathtest::RayWorld {
 protected:
  void SetUp() override {
    RayWorld::SetUp();
    // Taken before InstallAINoisePosting, so that TearDown can put back the board that stood
    // before the test.
    savedBoard = TheSoundEventBoard();
    InstallAINoisePosting();
    SeatControlledHero(nullptr);
    CreateAIWorldServices();
    sector = std::make_unique<WorldSectorBaseBase>("room", nullptr, nullptr);
    sector->active = 1;
  }
  void TearDown() override {
    // The controllers are the test's own, not the characters'.
    for (CharacterEntity* c : people) c->ai = nullptr;
    // The controller goes while its character still exists, and the characters' ai pointers are
    // cleared beforehand so that deleting a character cannot reach a controller owned by the
    // fixture.
    ai.reset();
    for (CharacterEntity* c : people) delete c;
    gControlled = gOther = nullptr;
    SeatControlledHero(nullptr);
    DestroyAIWorldServices();
    SetSoundEventBoard(savedBoard);
    // Some tests write aim values into this global table; zeroing it keeps them from leaking into
    // the next test.
    std::memset(&TheAIAttributeTable, 0, sizeof TheAIAttributeTable);
    RayWorld::TearDown();
  }
  CharacterEntity* person(const char* name, int32_t kind, uint32_t role, const ZVector& at) {
    return place(new CharacterEntity(name, kind), role, at);
  }
  // The hero the player controls, of the heroes' own class and seated as the
  // game holds him.
  CharacterEntity* controlledHero(const ZVector& at) {
    CharacterEntity* c = place(new TestHero("hero", CK_DRESKO), EKF_PLAYER, at);
    SeatControlledHero(c);
    return c;
  }
  // The hero the player does not control (hero 1 while hero 0 is controlled).
  CharacterEntity* partner(const ZVector& at) {
    auto* p = new TestHero("partner", CK_FENWALD);
    PlayerEntity::controlledHero = 0;
    PlayerEntity::heroes[1] = p;
    return place(p, EKF_PLAYER, at);
  }
  // Heroes and other characters alike come through here, which hands them to people for deletion
  // in TearDown. The role is added to the flags the constructor set, not put in their place.
  CharacterEntity* place(CharacterEntity* c, uint32_t role, const ZVector& at) {
    c->kindFlags |= role;
    c->transform.position = at;
    c->sector = sector.get();
    c->headNode = reinterpret_cast<ZNodeInstance*>(&headStandIn);
    people.push_back(c);
    return c;
  }
  // An enemy at the origin with its controller and senses.
  CAIBase* enemy(int32_t state = AI_IDLE) {
    // A call in a loop makes another enemy: me, ai and facing then refer to the newest, while the
    // earlier ones stay in people until TearDown. The head set by place() has to be there before
    // UpdateEye, and a later turn needs a new UpdateEye.
    me = person("enemy", CK_RUSSIAN_LIGHT, EKF_NONPLAYABLE | EKF_ENEMY, ZVector{0, 0, 0, 1});
    me->GetForward(&facing);
    ai = std::make_unique<CAIBase>(me);
    me->ai = ai.get();
    ai->perception = new CAIPerception(ai->character);
    ai->perception->UpdateEye();
    ai->state = state;
    ai->active = 1;
    return ai.get();
  }

  std::unique_ptr<WorldSectorBaseBase> sector;
  std::vector<CharacterEntity*> people;
  CharacterEntity* me = nullptr;
  std::unique_ptr<CAIBase> ai;
  ZVector facing{};
  // A point at a distance along the enemy's facing (behind it when negative).
  ZVector ahead(float d) const { return ZVector{facing.x * d, facing.y * d, facing.z * d, 1}; }
  int headStandIn = 0;
  SoundEventBoard* savedBoard = nullptr;
};

// The limit lies between 99 and 101 units. At -99 the hero is noticed behind the enemy and even
// through a wall, so neither cone nor sight ray is asked; at -101 the cone hides him. At 500 ahead
// the ordinary sight test applies, and the wall blocks it.
TEST_F(SensesTest, AHeroCloseByIsSeenWithoutASightTestEvenBehind) {
  struct Case {
    float ahead;  // along the enemy's facing; negative: behind it
    bool wall;
    uint8_t seen;
  } cases[] = {
      {-99, false, 1}, {-99, true, 1}, {-101, false, 0}, {500, false, 1}, {500, true, 0},
  };
  for (const Case& c : cases) {
    clearWorld();
    enemy();
    if (c.wall) {  // turned to face along x, so that a wall in an x = const plane stands between
      me->transform.rotation = ZQuaternion{0, 0.70710678f, 0, 0.70710678f};
      me->GetForward(&facing);
      ai->perception->UpdateEye();
      ASSERT_GT(std::fabs(facing.x), 0.99f);
      // Works for either sign: at -99 the wall stands 49.5 units behind the enemy, between it and
      // the hero.
      wall(ahead(c.ahead).x * 0.5f, -1e5f, 1e5f, COLLIDE_LANDSCAPE);
    }
    gControlled = controlledHero(ahead(c.ahead));
    AIUpdateSight(ai.get());
    EXPECT_EQ(ai->seesControlledHero, c.seen) << c.ahead << (c.wall ? " behind a wall" : "");
  }
}

TEST_F(SensesTest, BothHeroesInViewTheOneNotControlledBecomesTheTarget) {
  enemy(AI_PATROL);
  // Senses far too weak for heroes at 500 and 600 units. AIUpdateSight has to raise them to the
  // defaults before it looks, or neither hero would be seen.
  ai->perception->hearingRange = ai->perception->viewRange = 100.0f;
  ai->perception->viewHalfAngle = 0.1f;
  gControlled = controlledHero(ahead(500));
  // Farther away than the controlled hero, so that picking the nearest would give the wrong
  // target.
  gOther = partner(ahead(600));
  AIUpdateSight(ai.get());
  EXPECT_EQ(ai->seesControlledHero, 1);
  EXPECT_EQ(ai->seesOtherHero, 1);
  EXPECT_EQ(ai->target, gOther);
  EXPECT_EQ(ai->targetVisible, 1);
  EXPECT_EQ(ai->pendingState, AI_FREEROAM);
  EXPECT_EQ(ai->speechEvent, SPEECH_SPOT);
  // An enemy keeps at least the default senses.
  EXPECT_EQ(ai->perception->viewRange, 2000.0f);
  EXPECT_EQ(ai->perception->viewHalfAngle, CAIPerception::kDefaultHalfAngle);
  EndAIEventFrame();
  ASSERT_EQ(TheAISoundEventBoard->previousCount, 1);
  EXPECT_EQ(TheAISoundEventBoard->previous[0].kind, AISOUND_SPOTTED);
  EXPECT_EQ(TheAISoundEventBoard->previous[0].source, me);
  // Seen again: no new sighting, no second noise.
  ai->speechPending = 0;
  AIUpdateSight(ai.get());
  EXPECT_EQ(ai->speechPending, 0);
}

// Built by hand because enemy() would give the enemy role. At 50 units the hero is noticed without
// a sight test, so the empty target comes from the officer's role and not from failing to see.
TEST_F(SensesTest, APoliceOfficerWhoSeesTheHeroDoesNotTargetHim) {
  me = person("officer", 0, EKF_NONPLAYABLE | EKF_NPC, ZVector{0, 0, 0, 1});
  me->GetForward(&facing);
  ai = std::make_unique<CAIBase>(me);
  me->ai = ai.get();
  ai->perception = new CAIPerception(ai->character);
  ai->perception->UpdateEye();
  ai->state = AI_PATROL;
  ai->active = 1;
  gControlled = controlledHero(ahead(50));
  AIUpdateSight(ai.get());
  EXPECT_EQ(ai->seesControlledHero, 1);
  EXPECT_EQ(ai->pendingState, AI_FREEROAM) << "the sighting still wakes him";
  EXPECT_EQ(ai->target, nullptr);
  EXPECT_EQ(ai->hasTarget, 0);
}

// A noise passes through walls; the hero's distance and visibility only choose the reaction. A
// near, visible hero leads to free roaming and a spotted noise, otherwise the enemy searches. A
// shot by another enemy also starts a search, but sets no alert target and no turn.
TEST_F(SensesTest, WhatAnIdleEnemyDoesWithAHeardNoise) {
  struct Case {
    const char* what;
    bool heroSource;
    float heroDistance;
    bool wall;
    int32_t state, speech, posted;
    bool alerted;
  } cases[] = {
      {"a hero's shot, hero near and in sight", true, 500, false, AI_FREEROAM, SPEECH_SPOT, AISOUND_SPOTTED, true},
      {"a hero's shot from 1500 units", true, 1500, false, AI_SEARCH, SPEECH_ALERT, AISOUND_SEARCH, true},
      {"a hero's shot behind a wall", true, 500, true, AI_SEARCH, SPEECH_ALERT, AISOUND_SEARCH, true},
      {"another enemy's shot", false, 500, false, AI_SEARCH, SPEECH_ALERT, AISOUND_SEARCH, false},
  };
  for (const Case& c : cases) {
    clearWorld();
    // The first call moves what the last case posted into the previous frame, the second drops it,
    // so the enemy can hear only this case's shot.
    EndAIEventFrame();
    EndAIEventFrame();
    enemy(AI_IDLE);
    gControlled = controlledHero(ZVector{c.heroDistance, 0, 0, 1});
    CharacterEntity* shooter =
        c.heroSource ? gControlled : person("other", CK_RUSSIAN_LIGHT, EKF_ENEMY, ZVector{400, 0, 0, 1});
    const ZVector shot{400, 0, 0, 1};
    if (c.wall) wall(200, -1e5f, 1e5f, COLLIDE_LANDSCAPE);
    PostToSoundBoard(shot, 2.0f, shooter, AISOUND_GUNSHOT, 0);
    EndAIEventFrame();
    AIUpdateHearing(ai.get());
    EXPECT_EQ(ai->pendingState, c.state) << c.what;
    EXPECT_EQ(ai->speechEvent, c.speech) << c.what;
    EXPECT_EQ(ai->heardEventPosition.x, 400.0f) << c.what;
    EXPECT_EQ(ai->alertTarget, c.alerted ? shooter : nullptr) << c.what;
    EXPECT_EQ(ai->turnToPending, c.alerted ? 1 : 0) << c.what;
    // Moves the controller's own reaction noise into the previous frame and drops the shot, which
    // is why exactly one event is left.
    EndAIEventFrame();
    ASSERT_EQ(TheAISoundEventBoard->previousCount, 1) << c.what;
    EXPECT_EQ(TheAISoundEventBoard->previous[0].kind, c.posted) << c.what;
  }
}

// Three conditions in turn: a noise whose source is the listener is ignored, the action state does
// not react even to a hero's shot, and a search is restarted, with alertTime going from 1 back to
// 8.
TEST_F(SensesTest, ItsOwnNoiseAndOtherStatesAreNotHeard) {
  enemy(AI_IDLE);
  PostToSoundBoard(ZVector{10, 0, 0, 1}, 2.0f, me, AISOUND_GUNSHOT, 0);
  EndAIEventFrame();
  AIUpdateHearing(ai.get());
  EXPECT_EQ(ai->pendingState, AI_NONE);
  ai->state = AI_ACTION;
  gControlled = controlledHero(ZVector{100, 0, 0, 1});
  PostToSoundBoard(ZVector{10, 0, 0, 1}, 2.0f, gControlled, AISOUND_GUNSHOT, 0);
  EndAIEventFrame();
  AIUpdateHearing(ai.get());
  EXPECT_EQ(ai->pendingState, AI_NONE);
  EXPECT_EQ(ai->alertTarget, nullptr);
  // Searching, a noise restarts the search.
  ai->state = AI_SEARCH;
  ai->alertTime = 1.0f;
  PostToSoundBoard(ZVector{10, 0, 0, 1}, 2.0f, gControlled, AISOUND_GUNSHOT, 0);
  EndAIEventFrame();
  AIUpdateHearing(ai.get());
  EXPECT_EQ(ai->alertTime, 8.0f);
  EXPECT_EQ(ai->pendingState, AI_SEARCH);
}

TEST_F(SensesTest, HitsSpeakAndMakeTheAttackerTheTarget) {
  enemy(AI_IDLE);
  CWeapon rifle, sniper;
  rifle.kind = 3;
  sniper.kind = 13;
  // Health 3 and no near-death line yet: "neardeath" with chance 0.6.
  zSetRandomSeed(4242);
  int nearDeath = 0;
  const int kTries = 2000;
  // Each try clears what would silence the next one: the near-death line already said, the running
  // reaction timer and the pending speech. The fixed seed makes the measured share repeatable.
  for (int i = 0; i < kTries; ++i) {
    ai->saidNearDeath = 0;
    ai->hitReactTimer = 0.0f;
    ai->speechPending = 0;
    me->health = 3.0f;
    AIOnHitReaction(ai.get());
    nearDeath += ai->speechEvent == SPEECH_NEARDEATH;
  }
  EXPECT_NEAR(nearDeath / double(kTries), 0.6, 0.03);
  // A second hit within half a second says nothing.
  ai->speechPending = 0;
  AIOnHitReaction(ai.get());
  EXPECT_EQ(ai->speechPending, 0);
  EXPECT_EQ(ai->wasHit, 1);
  struct Case {
    const char* what;
    float health;
    CWeapon* weapon;
    float distance;
    bool targeted;
  } cases[] = {
      {"healthy, a rifle nearby", 50, &rifle, 1000, true},
      {"a sniper rifle", 50, &sniper, 1000, false},
      {"no weapon", 50, nullptr, 1000, false},
      {"beyond the view range", 50, &rifle, 2000, false},
  };
  for (const Case& c : cases) {
    ai->target = nullptr;
    ai->hasTarget = 0;
    ai->hitReactTimer = 0.0f;
    ai->speechPending = 0;
    // At 50 the near-death line is out of the question, so the hit line is the one expected in
    // each case.
    me->health = c.health;
    CharacterEntity* attacker = person("attacker", CK_DRESKO, EKF_PLAYER, ZVector{c.distance, 0, 0, 1});
    attacker->currentWeapon = c.weapon;
    const uint8_t hits = ai->hitCount;
    // The hit is recorded in full even when the attacker does not become the target, as with the
    // sniper rifle or at exactly 2000 units. The damage of 12.0 is kept as the integer 12.
    ai->NoteDamage(attacker, ZVector{0, 50, 0, 1}, 0, 12.0f);
    EXPECT_EQ(ai->hitCount, hits + 1) << c.what;
    EXPECT_EQ(ai->hitAttacker, attacker) << c.what;
    EXPECT_EQ(ai->hitDamage, 12) << c.what;
    EXPECT_EQ(ai->speechEvent, SPEECH_HIT) << c.what;
    EXPECT_EQ(ai->target, c.targeted ? attacker : nullptr) << c.what;
    EXPECT_EQ(ai->hasTarget, c.targeted ? 1 : 0) << c.what;
    // The weapons are locals of this test and are gone before TearDown deletes the attackers, so
    // no attacker may keep a pointer to one.
    attacker->currentWeapon = nullptr;
  }
}

// The target's feet are at (0, 0, 1000), so the aim bone is at (0, 100, 1000). With spread 0.5 the
// aim point starts 50 units from there along the shooter's own facing.
TEST_F(SensesTest, ANewTargetIsAimedAtFromTheFront) {
  enemy(AI_ACTION);
  TheAIAttributeTable.rows[0][2] = 0.5f;  // aim spread |0.5 - 1| = 0.5
  CharacterEntity* a = person("a", CK_DRESKO, EKF_PLAYER, ZVector{0, 0, 1000, 1});
  AISetTarget(ai.get(), a);
  // No model, so no spine node: 100 above the feet.
  EXPECT_EQ(ai->aimNode, nullptr);
  EXPECT_EQ(ai->aimBonePosition.y, 100.0f);
  EXPECT_EQ(ai->aimSpread, 0.5f);
  ZVector facing;
  me->GetForward(&facing);
  EXPECT_NEAR(ai->aimPoint.x, 50.0f * facing.x, 1e-3);
  EXPECT_NEAR(ai->aimPoint.y, 100.0f + 50.0f * facing.y, 1e-3);
  EXPECT_NEAR(ai->aimPoint.z, 1000.0f + 50.0f * facing.z, 1e-3);
  EXPECT_EQ(ai->aimPoint.w, 1.0f);
  // The same target again keeps the aim where it is.
  ai->aimPoint = ZVector{1, 2, 3, 1};
  AISetTarget(ai.get(), a);
  EXPECT_EQ(ai->aimPoint.x, 1.0f);
  // The blend moves it towards the aim target.
  TheAIAttributeTable.rows[0][1] = -0.7f;  // rate 0.1 x dt 1
  ai->aimTarget = ZVector{0, 0, 190, 1};
  ai->aimPoint = ZVector{0, 0, 0, 1};
  // Start and goal were set by hand, so one step shows the share covered: 0.55 of 190, or 104.5.
  AIBlendAimPoint(ai.get(), 1.0f);
  EXPECT_NEAR(ai->aimPoint.z, 190.0f * 0.55f, 1e-3);
}

// A queued line that is held back, by distance or by the gap, is dropped and not kept for later:
// speechPending ends at 0 in all cases. With nothing queued only the idle and patrol states
// chatter. A spoken line starts a new gap of at least 2.
TEST_F(SensesTest, TheSpeechStep) {
  struct Case {
    const char* what;
    float listener;
    float gap;
    int32_t state;
    int32_t queued;  // -1: none
    int32_t spoken;  // -1: nothing
  } cases[] = {
      {"offensive 2100 units away", 2100, 0, AI_ACTION, SPEECH_OFFENSIVE, -1},
      {"offensive nearby", 1000, 0, AI_ACTION, SPEECH_OFFENSIVE, SPEECH_OFFENSIVE},
      {"offensive within the gap", 1000, 1, AI_ACTION, SPEECH_OFFENSIVE, -1},
      {"die within the gap", 1000, 1, AI_ACTION, SPEECH_DIE, SPEECH_DIE},
      {"silence", 1000, 0, AI_ACTION, SPEECH_SILENCE, -1},
      {"idle chatter", 1000, 0, AI_IDLE, -1, SPEECH_IDLE},
      {"patrol chatter", 1000, 0, AI_PATROL, -1, SPEECH_PAT},
      {"nothing to say in action", 1000, 0, AI_ACTION, -1, -1},
  };
  for (const Case& c : cases) {
    enemy(c.state);
    ai->speechSpeaker = 0;
    // Made anew for each case, so its counters show only what this case's step played.
    NPCLineCounts lines;
    gControlled = controlledHero(ZVector{c.listener, 0, 0, 1});
    ai->speechGapTimer = c.gap;
    ai->speechPending = 0;
    if (c.queued >= 0) ai->QueueSpeechEvent(c.queued);
    AIUpdateSpeech(ai.get());
    const std::vector<int32_t> spoken = lines.spoken();
    if (c.spoken < 0) {
      EXPECT_TRUE(spoken.empty()) << c.what;
    } else {
      ASSERT_EQ(spoken.size(), 1u) << c.what;
      EXPECT_EQ(spoken[0], c.spoken) << c.what;
      EXPECT_GE(ai->speechGapTimer, 2.0f) << c.what;
    }
    EXPECT_EQ(ai->speechPending, 0) << c.what;
  }
  // A cooldown still running holds every line but "die" and "hit".
  enemy(AI_ACTION);
  ai->speechSpeaker = 0;
  NPCLineCounts lines;
  // An interval of 2^60 cannot have run out, and the gap is set to 0, so only the cooldown can
  // hold the taunt. The hit line passes it, and the final list shows that the taunt was not played
  // late either.
  for (NPCSpeech::Cooldown& cooldown : lines.speech.cooldowns) cooldown.interval = int64_t(1) << 60;
  ai->speechGapTimer = 0.0f;
  ai->QueueSpeechEvent(SPEECH_TAUNT);
  AIUpdateSpeech(ai.get());
  EXPECT_TRUE(lines.spoken().empty());
  ai->QueueSpeechEvent(SPEECH_HIT);
  AIUpdateSpeech(ai.get());
  EXPECT_EQ(lines.spoken(), std::vector<int32_t>{SPEECH_HIT});
}

TEST_F(SensesTest, WhoHoldsItsFireForWhomStandingInTheLine) {
  // The shooter at the origin aims at a target 1000 units along z; someone
  // may stand halfway, or a wall.
  enum Stand { kNobody, kEnemy, kControlledHero, kWall };
  struct Case {
    const char* what;
    uint32_t shooterRole;
    int32_t shooterKind;
    bool targetIsNPC;
    Stand between;
    bool provoked;
    bool clear;
  } cases[] = {
      {"an enemy, nobody between", EKF_NONPLAYABLE | EKF_ENEMY, CK_RUSSIAN_LIGHT, false, kNobody, false, true},
      {"an enemy, another enemy between", EKF_NONPLAYABLE | EKF_ENEMY, CK_RUSSIAN_LIGHT, false, kEnemy, false, false},
      {"an enemy, the hero between (the heroes are not asked)", EKF_NONPLAYABLE | EKF_ENEMY, CK_RUSSIAN_LIGHT, false,
       kControlledHero, false, true},
      {"an enemy aiming at a bystander: the target is no obstacle", EKF_NONPLAYABLE | EKF_ENEMY, CK_RUSSIAN_LIGHT, true,
       kNobody, false, true},
      {"an enemy, only a wall between (characters only)", EKF_NONPLAYABLE | EKF_ENEMY, CK_RUSSIAN_LIGHT, false, kWall,
       false, true},
      {"the partner, nobody between: its target is no obstacle", EKF_PLAYER, CK_FENWALD, false, kNobody, false, true},
      {"the partner, the player's hero between", EKF_PLAYER, CK_FENWALD, false, kControlledHero, false, false},
      {"the partner, an enemy between", EKF_PLAYER, CK_FENWALD, false, kEnemy, false, true},
      {"a police officer, the player's hero between", EKF_NONPLAYABLE | EKF_NPC, CK_POLICE, false, kControlledHero,
       false, false},
      {"a police officer, an enemy between", EKF_NONPLAYABLE | EKF_NPC, CK_POLICE, false, kEnemy, false, true},
      {"a provoked police officer fires regardless", EKF_NONPLAYABLE | EKF_NPC, CK_POLICE, false, kControlledHero, true,
       true},
  };
  // The characters' sector joins the ones the ray queries walk.
  WorldSectorBaseBase* walked[4];
  // Asks for at most 3 sectors so that the array of 4 keeps a place for the test's own. The old
  // count is needed again at the end to restore the walk.
  const int32_t before = GetQuerySectors(walked, 3);
  walked[before] = sector.get();
  SetQuerySectors(walked, before + 1);
  const float far[3] = {-1e5f, -1e5f, -1e5f}, farMax[3] = {1e5f, 1e5f, 1e5f};
  // The sector's box must enclose the whole scene, or a ray could pass over the characters in it.
  sector->GrowBoxes(far, farMax);
  // A character the ray tests see (non-playables through their sector's list).
  const auto standing = [&](CharacterEntity* c) {
    c->m_flags |= CTNODE_ENABLED;
    c->collisionFlags |= CF_RAYTEST;
    const ZVector& at = c->transform.position;
    // The box reaches from the feet to 180 above them, so a line of fire at height 100 meets it.
    // It is computed from the position at the time of the call: a character moved later needs
    // another call.
    const float mn[3] = {at.x - 40, at.y, at.z - 40}, mx[3] = {at.x + 40, at.y + 180, at.z + 40};
    for (int a = 0; a < 3; ++a) c->boundsMin[a] = mn[a], c->boundsMax[a] = mx[a];
    if (c->kindFlags & EKF_NONPLAYABLE) SectorNonPlayables(sector.get()).push_back(c);
    return c;
  };
  CWeapon gun;
  gun.kind = 7;
  for (const Case& c : cases) {
    clearWorld();
    // Earlier cases' characters still exist in people; off this list they no longer stand in the
    // line.
    SectorNonPlayables(sector.get()).clear();
    me = standing(person("shooter", c.shooterKind, c.shooterRole, ZVector{0, 0, 0, 1}));
    ai = std::make_unique<CAIBase>(me);
    me->ai = ai.get();
    me->aiDriven = 1;
    me->currentWeapon = &gun;
    gun.owner = nullptr;
    gun.position = ZVector{0, 100, 0, 1};
    // Unless the case wants a bystander, the target is from the other side: a hero for an enemy
    // shooter, an enemy for the partner or an officer.
    const uint32_t targetRole = c.targetIsNPC ? EKF_NONPLAYABLE | EKF_NPC
                                : c.shooterRole & EKF_ENEMY ? EKF_PLAYER
                                                            : EKF_NONPLAYABLE | EKF_ENEMY;
    CharacterEntity* target = standing(person("target", CK_RUSSIAN_LIGHT, targetRole, ZVector{0, 0, 1000, 1}));
    ai->target = target;
    ai->aimTarget = ZVector{0, 100, 1000, 1};
    // Starts 3000 units behind the shooter, off the line, until a case moves him into it.
    gControlled = standing(controlledHero(ZVector{0, 0, -3000, 1}));
    if (c.between == kEnemy) standing(person("between", CK_DEMON_LIGHT, EKF_NONPLAYABLE | EKF_ENEMY, {0, 0, 500, 1}));
    if (c.between == kControlledHero) gControlled->transform.position = ZVector{0, 0, 500, 1}, standing(gControlled);
    // Walls stand only in x = const planes, so the shot is turned from z to x: target at 1000,
    // wall at 500. The target's box has to be renewed after the move.
    if (c.between == kWall) {
      ai->aimTarget = ZVector{1000, 100, 0, 1};
      target->transform.position = ZVector{1000, 0, 0, 1};
      standing(target);
      wall(500.0f, -1e5f, 1e5f, COLLIDE_LANDSCAPE);
    }
    ai->SetProvoked(c.provoked ? 1 : 0);
    EXPECT_EQ(AIIsLineOfFireClear(ai.get()), c.clear) << c.what;
    // Without a weapon in hand the line is never clear.
    me->currentWeapon = nullptr;
    EXPECT_FALSE(AIIsLineOfFireClear(ai.get())) << c.what;
    // The next case replaces the controller, and this character lives on until TearDown, so it
    // must not keep the old pointer.
    me->ai = nullptr;
  }
  // TearDown deletes the characters while the sector still exists, so its list must not go on
  // naming them.
  SectorNonPlayables(sector.get()).clear();
  SetQuerySectors(walked, before);
}

TEST_F(SensesTest, BurstsFollowThePrimaryWeapon) {
  enemy();
  CWeapon smg;
  smg.kind = 3;
  me->weaponA = &smg;
  for (int i = 0; i < 50; ++i) {
    const int32_t n = ai->NextRandom();
    EXPECT_GE(n, 6);  // the Russian table: 6 + r x 2
    EXPECT_LE(n, 8);
  }
  // The weapon is a local and ends with this test, before TearDown deletes the enemy that points
  // to it.
  me->weaponA = nullptr;
}

}  // namespace

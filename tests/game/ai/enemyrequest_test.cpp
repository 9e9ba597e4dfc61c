// The enemy request object on a small bound figure that carries the enemy
// animations: when the first aimed burst starts, which hit reaction and
// which death a body part plays, the step to a near point by angle and
// distance, the body's fade and removal, surrender and execution counts,
// evades (refusals, the crouch after a roll, mirrored directions), cover
// pops, the duck and a figure without a spine bone.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "game/ai/aiattributes.h"
#include "game/ai/aibase.h"
#include "game/ai/enemyrequest.h"
#include "game/ai/enemyrequest_tables.h"
#include "game/characters/animcontroller.h"
#include "game/characters/animnames.h"
#include "game/characters/characterdamage.h"
#include "game/characters/characterentity.h"
#include "game/characters/cutsceneactors.h"
#include "game/characters/explosionsystem.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/props.h"
#include "game/fx/effectdata.h"
#include "game/fx/effectmanager.h"
#include "game/fx/effecttransform.h"
#include "game/entities/splines.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestats.h"
#include "game/shell/resourceactor.h"
#include "game/shell/util.h"
#include "game/tovenar/texp_classes.h"
#include "game/tovenar/tovenar.h"
#include "game/world/collisionvolume.h"
#include "game/world/worldquery.h"
#include "figure_resource.h"
#include "pathgrid_world.h"
#include "request_fixture.h"
#include "tests/game/characters/controlled_hero.h"
#include "tests/game/fx/scoped_effects.h"
#include "tools/assetkit/actr_writer.h"

namespace {

using assetkit::ActrKeyTrack;
using assetkit::ActrNode;
using assetkit::ActrOrientationTrack;

constexpr float kDeg = 0.017453292f;

// A bone's place is relative to its parent, and parent is an index into kBones, with -1 for the
// root.
struct Bone {
  const char* name;
  int parent;
  float x, y, z;
};
// Parents stand before their children, because Figure looks a parent up among the indices it has
// already written. The offsets add up along the chain: the head ends at 100 + 10 + 10 + 10 + 20 +
// 10 = 160, the height from which the glass test expects the shot to come.
const Bone kBones[] = {
    {"bip01", -1, 0, 0, 0},          {"bip01 pelvis", 0, 0, 100, 0},      {"bip01 spine", 1, 0, 10, 0},
    {"bip01 spine1", 2, 0, 10, 0},   {"bip01 spine2", 3, 0, 10, 0},       {"bip01 neck", 4, 0, 20, 0},
    {"bip01 head", 5, 0, 10, 0},     {"bip01 l clavicle", 4, -10, 15, 0}, {"bip01 r clavicle", 4, 10, 15, 0},
    {"bip01 l hand", 7, -40, 0, 0},  {"bip01 r hand", 8, 40, 0, 0},       {"bip01 l foot", 1, -10, -92, 0},
    {"bip01 r foot", 1, 10, -92, 0},
};

// The enemy ids the requests play.
std::vector<int32_t> AnimIds() {
  // Figure makes segments from these ids alone, so a test that expects another animation needs its
  // id added here. The ids index kEnemyAnimNames, and the list must stay within that table.
  std::vector<int32_t> ids = {0, 3, 6, 7, 8, 9, 10, 11, 12};
  for (int32_t i = 13; i <= 40; ++i) ids.push_back(i);
  for (int32_t i : {43, 44, 47, 48, 49, 50, 51, 52, 170, 171, 172, 173}) ids.push_back(i);
  for (int32_t i = 130; i <= 166; ++i) ids.push_back(i);
  return ids;
}

// The figure; rootTurn (degrees about the vertical) turns the root node
// through the whole segment of the animation rootTurnAnim.
assetkit::Bytes Figure(const char* skipBone, int32_t rootTurnAnim = -1, float rootTurn = 0.0f) {
  assetkit::ActrWriter w;
  std::vector<std::string> names;
  for (int32_t id : AnimIds()) {
    const std::string name = kEnemyAnimNames[id];
    // Several ids may share one name. The figure gets one segment a name, so a repeated name is
    // dropped here; the position in names, not the id, decides where a segment lies.
    bool known = false;
    for (const std::string& n : names) known = known || n == name;
    if (!known) names.push_back(name);
  }
  std::vector<int> index(sizeof kBones / sizeof kBones[0], -1);
  for (size_t i = 0; i < index.size(); ++i) {
    const Bone& b = kBones[i];
    // A skipped bone keeps its index of -1, so its children are added with parent -1, just as the
    // root is. The figure stays buildable with one bone gone and its subtree cut loose.
    if (skipBone != nullptr && std::strcmp(b.name, skipBone) == 0) continue;
    ActrNode n;
    n.name = b.name;
    n.position = ActrKeyTrack::Constant(b.x, b.y, b.z);
    n.orientation = ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
    if (i == 0 && rootTurnAnim >= 0) {
      // Keys at both ends of every segment: only the chosen one is turned.
      std::vector<std::pair<uint16_t, std::array<float, 4>>> keys;
      for (size_t k = 0; k < names.size(); ++k) {
        const float a = names[k] == kEnemyAnimNames[rootTurnAnim] ? rootTurn * kDeg : 0.0f;
        // A turn about the vertical as a quaternion, which takes half the angle: 90 degrees gives
        // (0, 0.707, 0, 0.707), and 0 gives the identity for the segments that must not turn.
        const std::array<float, 4> q{0.0f, std::sin(a / 2), 0.0f, std::cos(a / 2)};
        // Keys count in whole frames, while the segments below count in 1024ths of a frame.
        // Segment k covers frames 11k to 11k + 10: the third name (k = 2) has its keys at 22 and
        // 32, and its segment starts at 22 * 1024 = 22528. The two steps of 11 must change
        // together, or a turn lands in the wrong animation.
        keys.push_back({uint16_t(k * 11), q});
        keys.push_back({uint16_t(k * 11 + 10), q});
      }
      n.orientation = ActrOrientationTrack::Keys(keys);
    }
    index[i] = w.AddNode(n, b.parent >= 0 ? index[size_t(b.parent)] : -1);
  }
  int32_t start = 0;
  for (const std::string& name : names) {
    // Ten frames of animation and then a gap of one frame before the next start, so that the last
    // key of one segment and the first of the next are different frames and a turned root does not
    // bleed over.
    w.AddSegment({name, start, start + 10 * 1024, 0});
    start += 11 * 1024;
  }
  w.SetBounds({-50, 0, -20}, {50, 190, 20});
  return w.Build();
}

// A wall in the plane z = const that stops moving spheres (the death slide's sweep).
// The bind gives each figure an enemy's request object and no controller
// (the tests hand one over themselves).
struct EnemyRequestsOnly : CharacterControllers {
  void GiveAI(CharacterEntity*) override {}
  // The new request object is held by the character's own request pointer, from which Enemy
  // fetches it once the model has been bound.
  void GiveRequestHandler(CharacterEntity* c) override { c->request = CreateEnemyRequest(c); }
  CharacterEntity* CreateNonPlayable(const char*, int32_t, int32_t) override { return nullptr; }
  void LoadSpeakerBank(int32_t) override {}
  bool BossFightRuns() const override { return false; }
  void ReportWaveKill(CharacterEntity*) override {}
};

// A wall that answers a sweep with the fraction of the motion at which the sphere's leading side
// touches the plane. From z = 0, with a motion of 400, a radius of 50 and a plane at 200, that is
// (200 - 50) / 400 = 0.375.
class SweepWall : public CollisionEntity {
 public:
  explicit SweepWall(float z) : CollisionEntity("sweepwall"), planeZ(z) {}
  int32_t CollideSweep(const ZVector& s, const ZVector& m, float radius, ZContact* contacts,
                       int32_t capacity) override {
    // Motion along the plane would divide by zero below, and without room for a contact there is
    // nowhere to write one; both count as no hit.
    if (capacity < 1 || m.z == 0.0f) return 0;
    const float side = m.z > 0.0f ? 1.0f : -1.0f;
    // The radius is taken off on the side the sphere comes from, so the wall works for motion
    // either way along z. A touch behind the start or past the end gives a t outside 0 to 1 and is
    // dropped.
    const float t = (planeZ - side * radius - s.z) / m.z;
    if (t < 0.0f || t > 1.0f) return 0;
    // The caller's array may hold old values, so the contact is cleared before the three fields
    // that matter are filled in.
    contacts[0] = ZContact{};
    contacts[0].time = t;
    contacts[0].point = ZVector{s.x + m.x * t, s.y + m.y * t, planeZ, 1.0f};
    contacts[0].normal = ZVector{0, 0, -side, 0};
    return 1;
  }
  float planeZ;
};

// The switch behind Stage::SniperMode. It is static and so outlives a test; SetUp puts it back to
// false.
struct Hooks {
  static inline bool sniperMode = false;
};

// A column of every row of the AI's attribute table (whichever row a
// character reads).
void setAttributeColumn(int32_t column, float value) {
  // A change lasts until TearDown restores the saved table, so later turns of a loop still see it.
  // The tests use columns 0 to 3 as evade weights (1 for rolls, 3 for dodges) and column 4 as the
  // chance of a crouched pop.
  for (auto& row : TheAIAttributeTable.rows) row[column] = value;
}

// A world of walls the evades' rays meet (walls stand in planes x = const).
class EnemyRequests : public pathtest::RayWorld {
 protected:
  // Builds by hand what a request object reads from the running game: the actor module, the frame
  // timer, the controllers, the stage and the character world. The attribute table starts at zero,
  // so the evade weights and the crouched pop chance are 0 until a test sets a column.
  void SetUp() override {
    RayWorld::SetUp();
    ASSERT_EQ(zaInitActorModule(), 1);
    TheFrameTimer = new FrameTimer;
    // The tests call the updates themselves, so this fixed step turns counts of updates into time:
    // 41 updates are about 0.68 seconds. A test that needs a coarser clock overwrites FrameTime,
    // and the next test gets it back here.
    FrameTime = 1.0f / 60.0f;
    FrameFactor = 1.0f;
    SeatControlledHero(nullptr);
    savedAttributes = TheAIAttributeTable;
    std::memset(&TheAIAttributeTable, 0, sizeof TheAIAttributeTable);
    Hooks::sniperMode = false;
    SetCharacterControllers(&enemyRequests);
    SetAIStage(&stage);
    std::memset(GameStatsRecords, 0, sizeof GameStatsRecords);
    AnyEnemyDiedFlag = 0;
    // A fixed seed makes the random parts repeatable from run to run, such as the length of the
    // struck cooldown and the bursts on which the pistol stance changes.
    zSetRandomSeed(7);
    InitCharacterWorld();
  }
  // The characters are deleted first, while the actor module and the character world still stand.
  // The heap blocks collected while loading their figures are freed only after that, and the base
  // world goes down last.
  void TearDown() override {
    for (CharacterEntity* c : characters) delete c;
    characters.clear();
    SetCharacterControllers(nullptr);
    SetAIStage(nullptr);
    TheAIAttributeTable = savedAttributes;
    ShutdownCharacterWorld();
    for (void* b : blocks) zkHeapFree(b);
    blocks.clear();
    delete TheFrameTimer;
    TheFrameTimer = nullptr;
    zaShutdownActorModule();
    RayWorld::TearDown();
  }

  ResourceActor* Load(CharacterEntity* c, const assetkit::Bytes& image) {
    ResourceActor* r = shelltest::LoadFigureResource(c, image, "figure", &blocks);
    // The root is looked up by name. It is the node the tests hand to zaUpdateActorAnimation and
    // the one whose heading RootHeadingOf reads, so a figure built without bip01 would not serve
    // here.
    r->rootNode = zaFindNode(r->instanceStorage.nodes, "bip01");
    return r;
  }
  // An enemy at the origin facing -z, with its request object and an AI.
  CCharacterRequestEnemy* Enemy(const char* skipBone = nullptr, int32_t rootTurnAnim = -1, float rootTurn = 0.0f) {
    auto* c = new CharacterEntity("figure", CK_RUSSIAN_LIGHT);
    c->kindFlags |= EKF_NONPLAYABLE | EKF_ENEMY;
    c->m_flags |= CTNODE_ENABLED;
    std::snprintf(c->m_name, sizeof c->m_name, "figure");
    // The fixture owns the character from here on and deletes it in TearDown. Tests that call
    // Enemy in a loop therefore leave the earlier figures alive, and they all start at the origin.
    characters.push_back(c);
    c->model = Load(c, Figure(skipBone, rootTurnAnim, rootTurn));
    // The bind is what brings in the request object through GiveRequestHandler, so the kind flags
    // and the model are set before it and the request can be read only after it.
    c->OnModelInstanceBound(c->model);
    // GiveAI does nothing in these tests, so the AI is made here. It starts in AI_ACTION; tests
    // about patrols or set pieces change the state afterwards.
    c->ai = new CAIBase(c);
    c->ai->state = AI_ACTION;
    auto* r = dynamic_cast<CCharacterRequestEnemy*>(c->request.get());
    EXPECT_NE(r, nullptr);
    return r;
  }
  CharacterEntity* Hero(const ZVector& at) {
    auto* h = new TestHero("hero", CK_FENWALD);
    // Both positions are the same, so the hero seems to stand still. A test that wants him moving
    // overwrites previousPosition, since the evade direction depends on the difference.
    h->transform.position = h->transform.previousPosition = at;
    characters.push_back(h);
    SeatControlledHero(h);
    return h;
  }
  // Whether the character left the world since the last look: each time the
  // world takes it out counts once.
  static int32_t Removals(CharacterEntity* c) {
    if (c->destroyed != 2) return 0;
    // Clearing the mark lets a second removal of the same character show up as well, which is how
    // the fade tests can tell that a body goes exactly once.
    c->destroyed = 0;
    return 1;
  }
  // A point at a distance along where the character's head looks.
  static ZVector HeadAhead(CharacterEntity* c, float distance) {
    ZVector f;
    c->GetHeadForward(&f);
    // The vertical part of the look is dropped to put the point on the ground, so it is the full
    // distance away only when the head looks level. A negative distance gives a point behind.
    return {f.x * distance, 0.0f, f.z * distance, 1.0f};
  }
  static uint32_t Hash(CharacterEntity* c, int32_t id) { return c->GetEnemyAnimHash(id); }
  static uint32_t Playing(CharacterEntity* c) { return c->GetPlayingAnim(ANIM_BODY_CALLBACK); }
  // A point at a distance and an angle to the right of the facing (-z).
  static ZVector Ahead(float distance, float degreesRight) {
    // Ahead(500, 0) is (0, 0, -500), Ahead(200, 90) is (200, 0, 0), and 180 degrees puts the point
    // behind at positive z.
    return {distance * std::sin(degreesRight * kDeg), 0.0f, -distance * std::cos(degreesRight * kDeg), 1.0f};
  }
  // A hit record on the hit volumes at a zone.
  WorldHit Hit(int32_t zone) {
    // The record points at the fixture's own volume, so it stays valid for the whole test. The
    // zone travels in the contact, which lets two hits with different zones exist side by side.
    hitVolume.shapeKind = CVS_HITVOLUMES;
    WorldHit h{};
    h.volume = &hitVolume;
    h.contact.triangleB = zone;
    h.contact.point = {0, 150, 0, 1};
    return h;
  }

  EnemyRequestsOnly enemyRequests;
  AIAttributeTable savedAttributes;
  // The stage's sniper mode, as the level sets it.
  struct Stage final : AIStage {
    bool SniperMode() const override { return Hooks::sniperMode; }
    void AddLookAtPoint(const ZVector&, int32_t) override {}
    bool OverlaysHidden() const override { return false; }
  } stage;
  // Owned here as plain pointers: whatever Enemy and Hero create is deleted in TearDown, so a test
  // must not delete a character itself.
  std::vector<CharacterEntity*> characters;
  std::vector<void*> blocks;
  CollisionVolume hitVolume;
};

// ---------------------------------------------------------------------------
// Aim and fire
// ---------------------------------------------------------------------------

TEST_F(EnemyRequests, TheAimedBurstStartsOnTheUpdateTheTargetAllows) {
  // A target within about 30 degrees of the facing, on either side, holds the burst until update
  // 41; one farther round starts it on update 2. The rows at -29 and 31 degrees bracket the limit.
  struct Row {
    float degrees;    // of the AI's aim point, right of the facing
    int32_t update;   // the update on which the burst starts
  } rows[] = {{0, 41}, {25, 41}, {-29, 41}, {31, 2}, {-60, 2}, {180, 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.degrees);
    CCharacterRequestEnemy* r = Enemy();
    r->character->ai->aimPoint = Ahead(500, row.degrees);
    ASSERT_TRUE(r->RequestAim());
    int32_t fired = 0;
    // The loop ends at the first update with the firing flag set. If no burst starts within 60
    // updates, fired stays 0 and the comparison fails instead of the loop running on.
    for (int32_t update = 1; update <= 60 && fired == 0; ++update) {
      r->UpdateAim();
      if (r->firing) fired = update;
    }
    EXPECT_EQ(fired, row.update);
    EXPECT_EQ(r->currentRequest, Request_None);
  }
}

TEST_F(EnemyRequests, AStartSnipingCharacterWithASpentBurstKeepsAiming) {
  CCharacterRequestEnemy* r = Enemy();
  CWeapon weapon;
  // The weapon counts the rounds fired in the burst, so 5 shots against a burst length of 5 mean
  // that it is spent. A hundred updates, far past the 41 that a plain aim takes, must then leave
  // him aiming.
  weapon.shots = 5;
  r->character->weaponA = &weapon;
  r->character->startSniping = 1;
  r->burstLength = 5;
  ASSERT_TRUE(r->RequestAim());
  for (int32_t i = 0; i < 100; ++i) r->UpdateAim();
  EXPECT_EQ(r->firing, 0);
  EXPECT_EQ(r->currentRequest, Request_Aim);
  weapon.shots = 2;
  for (int32_t i = 0; i < 2; ++i) r->UpdateAim();
  EXPECT_EQ(r->firing, 1) << "a burst with shots left starts at once";
  // The weapon lives on this test's stack, while the character lives until TearDown, so the
  // pointer is taken back before the weapon goes.
  r->character->weaponA = nullptr;
}

TEST_F(EnemyRequests, TheAimPointStaysWithinTheCharactersReach) {
  CCharacterRequestEnemy* r = Enemy();
  r->character->ai->target = r->character;  // any character will do as a target
  r->character->ai->aimPoint = {0, 900, -500, 1};
  r->RequestFire(r->character->ai, false, 5, true);
  ASSERT_EQ(r->firing, 1);
  r->UpdateFire();
  // The height of the aim point is held between -300 and 400 for an enemy standing at the origin:
  // 900 comes down to 400, and -900 below comes up to -300.
  EXPECT_FLOAT_EQ(r->aimPoint.y, 400.0f);
  r->aimPoint.y = -900.0f;
  r->UpdateFire();
  EXPECT_FLOAT_EQ(r->aimPoint.y, -300.0f);
  r->character->ai->target = nullptr;
}

TEST_F(EnemyRequests, ASpentBurstAimsAndAnOwedReloadComesFirst) {
  CCharacterRequestEnemy* r = Enemy();
  CWeapon weapon;
  weapon.rounds = 30;
  weapon.clip = 10;
  r->character->weaponA = &weapon;
  CAIBase* ai = r->character->ai;
  ai->target = r->character;
  ai->aimPoint = Ahead(500, 0);
  r->RequestFire(ai, false, 5, true);
  ASSERT_EQ(r->firing, 1);
  EXPECT_EQ(Playing(r->character), Hash(r->character, 47));
  // Four of the five rounds are gone, so the burst must go on. The fifth ends it and turns the
  // request into an aim, not into a reload, although the burst is spent.
  weapon.shots = 4;
  r->UpdateFire();
  EXPECT_EQ(r->firing, 1) << "one round of the burst left";
  weapon.shots = 5;
  r->UpdateFire();
  EXPECT_EQ(r->firing, 0);
  EXPECT_EQ(r->currentRequest, Request_Aim);
  // Fire is refused while aiming and while reloading; with a reload owed it reloads.
  EXPECT_EQ(r->RequestFire(ai, false, 5, true), 0);
  EXPECT_EQ(r->currentRequest, Request_Aim);
  // Putting the request back to none by hand skips the aim, which would refuse the fire call
  // before it could look at the owed reload.
  r->currentRequest = Request_None;
  r->reloading = 1;
  r->RequestFire(ai, false, 5, true);
  EXPECT_EQ(r->currentRequest, Request_Reload);
  // Starting the reload settles the debt: the flag is cleared at the start, not when the animation
  // ends, so the reload does not start over.
  EXPECT_EQ(r->reloading, 0);
  EXPECT_EQ(Playing(r->character), Hash(r->character, 48));
  EXPECT_EQ(r->RequestFire(ai, false, 5, true), 0);
  EXPECT_EQ(r->currentRequest, Request_Reload);
  r->character->weaponA = nullptr;
  ai->target = nullptr;
}

TEST_F(EnemyRequests, AReloadEndsWithItsAnimationAndTheBurstGoesOn) {
  CCharacterRequestEnemy* r = Enemy();
  CAIBase* ai = r->character->ai;
  ai->target = r->character;
  ai->aimPoint = Ahead(500, 0);
  ASSERT_TRUE(r->RequestReload());
  ASSERT_EQ(Playing(r->character), Hash(r->character, 48));
  int32_t ended = 0;
  for (int32_t frame = 1; frame <= 120 && ended == 0; ++frame) {
    // The reload ends with its animation, so the animation has to be moved on before each update.
    // The figure's segments are just 10 frames long, which leaves ample room below the bound of
    // 120.
    zaUpdateActorAnimation(r->character->model->instance, r->character->model->rootNode, 1.0f, nullptr);
    r->Update();
    if (r->currentRequest != Request_Reload) ended = frame;
  }
  EXPECT_GT(ended, 1) << "the reload lasts as long as its animation";
  EXPECT_LT(ended, 120);
  EXPECT_EQ(r->firing, 1) << "the burst starts again";
  EXPECT_EQ(Playing(r->character), Hash(r->character, 47));
  ai->target = nullptr;
}

TEST_F(EnemyRequests, ATargetLeavingTheConeHoldsFireUntilFacedAgain) {
  CCharacterRequestEnemy* r = Enemy();
  CAIBase* ai = r->character->ai;
  ai->target = r->character;
  ai->aimPoint = Ahead(500, 0);
  r->RequestFire(ai, false, 5, true);
  ASSERT_EQ(r->firing, 1);
  // The order of the steps matters, because the flag depends on the one before. It is set
  // somewhere between 25 and 40 degrees and is cleared only between 4 and 2: 20 degrees still
  // holds fire on the way back, while 25 degrees does not once he has been faced again. The gap
  // keeps the fire from stuttering at one edge.
  struct Step {
    float degrees;
    int32_t cycleFlag;
  } steps[] = {{10, 0}, {40, 1}, {20, 1}, {4, 1}, {2, 0}, {25, 0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.degrees);
    r->aimPoint = Ahead(500, step.degrees);
    r->UpdateFire();
    EXPECT_EQ(r->fireCycleFlag, step.cycleFlag);
    // Holding fire does not end the burst: firing stays 1 through all the steps, and the cycle
    // flag alone tells whether the target is out of the cone.
    EXPECT_EQ(r->firing, 1);
  }
  ai->target = nullptr;
}

TEST_F(EnemyRequests, ThePistolsOtherStanceChangesOnceInSixteenBursts) {
  CCharacterRequestEnemy* r = Enemy();
  CWeapon pistol;
  pistol.kind = WeaponKind(0);
  r->character->currentWeapon = &pistol;
  CAIBase* ai = r->character->ai;
  ai->target = r->character;
  int32_t changes = 0;
  for (int32_t i = 0; i < 1600; ++i) {
    const uint8_t before = r->altStance;
    // A request made while firing or busy is not taken as a new burst, so both marks are cleared
    // to make every turn of the loop a fresh start with its own chance of a change.
    r->firing = 0;
    r->currentRequest = Request_None;
    r->RequestFire(ai, false, 5, true);
    changes += r->altStance != before;
    EXPECT_EQ(r->fireAnimId, r->altStance ? 172 : 47);
    EXPECT_EQ(r->breatheId, r->altStance ? 173 : 6);
  }
  // 1600 bursts at one in sixteen give 100 changes on average, with a standard deviation of about
  // 9.7, so the margin of 30 is roughly three deviations. Changes in both directions count.
  EXPECT_NEAR(changes, 100, 30);
  CWeapon rifle;
  rifle.kind = WeaponKind(10);
  r->character->currentWeapon = &rifle;
  r->firing = 0;
  r->RequestFire(ai, false, 5, true);
  EXPECT_EQ(r->altStance, 0) << "other weapons keep the usual stance";
  r->character->currentWeapon = nullptr;
  ai->target = nullptr;
}

// ---------------------------------------------------------------------------
// Hits and deaths
// ---------------------------------------------------------------------------

TEST_F(EnemyRequests, HitReactionsByZoneSideAndPosture) {
  // The posture changes the reaction only for zones 12 to 15: a front hit on zone 12 gives 146
  // when crouched, where the standing one is 144. For the limbs only the side counts, as with zone
  // 7 from behind, which gives 143 even when crouched.
  struct Row {
    int32_t zone;
    bool fromBehind, crouched;
    int32_t anim;
  } rows[] = {{13, false, false, 144}, {13, true, false, 145}, {12, false, true, 146}, {15, true, true, 147},
              {3, true, false, 137},   {9, false, false, 138}, {7, true, true, 143},   {1, false, false, 140}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "zone " << row.zone);
    CCharacterRequestEnemy* r = Enemy();
    r->crouched = row.crouched;
    // A shot from the front comes from 10 degrees off the facing, so the side has to be found from
    // the general direction and not from an exact match.
    const ZVector origin = Ahead(600, row.fromBehind ? 180.0f : 10.0f);
    const WorldHit hit = Hit(row.zone);
    EXPECT_EQ(r->RequestStruck(&origin, &hit), row.zone);
    EXPECT_EQ(Playing(r->character), Hash(r->character, row.anim));
    EXPECT_EQ(r->currentRequest, Request_Struck);
    // The cooldown is drawn anew for a hit, from 2.5 seconds plus or minus a half, so a test can
    // check its range but not one value.
    EXPECT_GE(r->struckCooldown, 1.25f);
    EXPECT_LE(r->struckCooldown, 3.75f);
  }
}

TEST_F(EnemyRequests, ASecondHitDuringTheCooldownEvadesUnlessItIsOnAHand) {
  const ZVector origin = Ahead(600, 0);
  struct Row {
    // Zones 5 and 11 are the hands, where a second hit flinches again. The others turn it into an
    // evade, which needs the evade cooldown at zero or it would be refused.
    int32_t zone;
    int32_t request;
  } rows[] = {{13, Request_Evade}, {2, Request_Evade}, {5, Request_Struck}, {11, Request_Struck}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.zone);
    CCharacterRequestEnemy* r = Enemy();
    r->evadeCooldown = 0.0f;
    const WorldHit first = Hit(13), second = Hit(row.zone);
    ASSERT_EQ(r->RequestStruck(&origin, &first), 13);
    // The flinch ends; the first flinch of a life ends in an evade, so that one is spent first.
    r->flinchedOnce = 1;
    // A flinch lasts as long as its animation, so stopping the body channel ends it without any
    // frames being played. The struck cooldown is left running, which is what makes the next hit a
    // second one.
    r->character->StopAnimChannel(ANIM_BODY_CALLBACK);
    r->UpdateStruck();
    ASSERT_EQ(r->currentRequest, Request_None);
    r->RequestStruck(&origin, &second);
    EXPECT_EQ(r->currentRequest, row.request);
  }
}

TEST_F(EnemyRequests, TheFirstFlinchEndsInAnEvadeAndLaterOnesInANewDecision) {
  CCharacterRequestEnemy* r = Enemy();
  r->evadeCooldown = 0.0f;
  const ZVector origin = Ahead(600, 0);
  const WorldHit hit = Hit(13);
  ASSERT_EQ(r->RequestStruck(&origin, &hit), 13);
  r->character->StopAnimChannel(ANIM_BODY_CALLBACK);
  r->UpdateStruck();
  EXPECT_EQ(r->currentRequest, Request_Evade);
  r->currentRequest = Request_None;
  // Without this the next hit would fall into the cooldown of the first and lead straight to an
  // evade, and the later flinch that this part looks at would not take place.
  r->struckCooldown = 0.0f;
  // Cleared first, so that the 1 seen below must come from the end of this flinch and not from
  // something earlier.
  r->character->ai->decisionsDirty = 0;
  ASSERT_EQ(r->RequestStruck(&origin, &hit), 13);
  r->character->StopAnimChannel(ANIM_BODY_CALLBACK);
  r->UpdateStruck();
  EXPECT_EQ(r->currentRequest, Request_None);
  EXPECT_EQ(r->character->ai->decisionsDirty, 1);
}

TEST_F(EnemyRequests, AGoToPointDuringAFlinchIsCarriedOutWhenItEnds) {
  CCharacterRequestEnemy* r = Enemy();
  // Marks the first flinch as spent. Otherwise the end of this one would start an evade, and the
  // stored move would not be what follows it.
  r->flinchedOnce = 1;
  const ZVector origin = Ahead(600, 0);
  const WorldHit hit = Hit(13);
  ASSERT_EQ(r->RequestStruck(&origin, &hit), 13);
  const ZVector there = Ahead(800, 0);
  // False means that the move does not begin now, not that it is lost: the point is kept in
  // pendingRequest and taken up by the update that sees the flinch end.
  EXPECT_FALSE(r->RequestGoToPoint(&there));
  EXPECT_EQ(r->currentRequest, Request_Struck);
  r->UpdateStruck();
  EXPECT_EQ(r->currentRequest, Request_Struck) << "still flinching";
  r->character->StopAnimChannel(ANIM_BODY_CALLBACK);
  r->UpdateStruck();
  EXPECT_EQ(r->currentRequest, Request_GoToPoint);
  EXPECT_FLOAT_EQ(r->turnTarget.z, there.z);
  EXPECT_EQ(r->pendingRequest.set, 0);
}

TEST_F(EnemyRequests, ARequestThatArrivesDuringAnEvadeIsCarriedOutWhenItEnds) {
  // A surrender (the gun shot out of his hand in mid-dodge) and a move.
  for (const int32_t id : {int32_t(Request_Surrender), int32_t(Request_GoToPoint)}) {
    SCOPED_TRACE(id);
    CCharacterRequestEnemy* r = Enemy();
    CharacterEntity* hero = Hero(HeadAhead(r->character, 2000));
    hero->transform.previousPosition = HeadAhead(r->character, 1900);
    setAttributeColumn(1, 1.0f);  // rolls only
    r->evadeCooldown = 0.0f;
    // The low four bits of 0x8F allow the four evade types, and 0x80 forces the evade. With the
    // roll's column at 1 and the other weights at 0, the forced choice is sure to have only rolls
    // to pick from.
    ASSERT_TRUE(r->RequestEvade(0, nullptr, 0x8F));
    FrameTime = 0.5f;  // past the reaction delay at once
    r->UpdateEvade();
    ASSERT_EQ(r->currentRequest, Request_Evade);
    const ZVector there = Ahead(800, 0);
    if (id == Request_Surrender) {
      EXPECT_FALSE(r->RequestSurrender(nullptr));
    } else {
      EXPECT_FALSE(r->RequestGoToPoint(&there));
    }
    EXPECT_EQ(r->pendingRequest.set, 1);
    // The roll's animation is cut short, so the next update finds the evade over and takes up the
    // stored request. The set mark must then be 0, or the same request would be carried out again.
    r->character->StopAnimChannel(ANIM_BODY_CALLBACK);
    r->UpdateEvade();
    EXPECT_EQ(r->pendingRequest.set, 0);
    if (id == Request_Surrender) {
      EXPECT_EQ(r->lastRequest, Request_Surrender);
    } else {
      EXPECT_EQ(r->currentRequest, Request_GoToPoint);
    }
    FrameTime = 1.0f / 60.0f;
  }
}

TEST_F(EnemyRequests, DeathsByZoneAndSide) {
  // From the front, posture matters for zones 14 and 15: 150 becomes 161 and 148 becomes 160 when
  // crouched. The row with zone 8 is struck from behind and still gives 156, the one death of its
  // group for both sides.
  struct Row {
    int32_t zone;
    bool fromBehind, crouched;
    int32_t anim;  // 157: 157 or 158
  } rows[] = {{15, false, false, 148}, {15, false, true, 160}, {14, false, false, 150}, {14, false, true, 161},
              {3, false, false, 151},  {9, false, false, 153}, {0, false, false, 155}, {8, true, false, 156},
              {13, false, false, 157}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.zone);
    CCharacterRequestEnemy* r = Enemy();
    r->crouched = row.crouched;
    const ZVector origin = Ahead(600, row.fromBehind ? 180.0f : 0.0f);
    const WorldHit hit = Hit(row.zone);
    ASSERT_TRUE(r->RequestDeath(nullptr, &origin, &hit));
    const uint32_t playing = Playing(r->character);
    if (row.anim == 157)
      EXPECT_TRUE(playing == Hash(r->character, 157) || playing == Hash(r->character, 158));
    else
      EXPECT_EQ(playing, Hash(r->character, row.anim));
    EXPECT_EQ(r->currentRequest, Request_Death);
    EXPECT_EQ(r->character->moveState, MOVE_DEATH);
    EXPECT_FALSE(r->RequestDeath(nullptr, &origin, &hit)) << "a death is final";
  }
}

TEST_F(EnemyRequests, AShotgunKillCloseByThrowsTheBodyAgainstAWall) {
  // The first row meets every condition and each later row spoils just one of them: the wall's
  // distance, its presence, the shooter's distance or the grip. The slide is given up between 300
  // and 450 units from the shooter, and between 200 and 500 units to the wall.
  struct Row {
    const char* what;
    float attackerDistance;  // in front
    float wallBehind;        // 0: none
    int32_t grip;
    bool slides;
  } rows[] = {
      {"shotgun, wall behind", 300, 200, 1, true},
      {"shotgun, wall out of reach", 300, 500, 1, false},
      {"shotgun, no wall", 300, 0, 1, false},
      {"shotgun from afar", 450, 200, 1, false},
      {"pistol", 300, 200, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Without this the wall of an earlier row would still stand, and the rows without a wall in
    // reach would slide too.
    clearWorld();
    // The enemy faces -z and the shooter stands there, so a wall at positive z is behind him, on
    // the side the blast throws him to.
    if (row.wallBehind > 0.0f) add(new SweepWall(row.wallBehind), COLLIDE_LANDSCAPE);
    CCharacterRequestEnemy* r = Enemy();
    CharacterEntity* shooter = Hero(Ahead(row.attackerDistance, 0));
    shooter->weaponGripClass = uint8_t(row.grip);
    // The shooter is read from the AI's record of who hit last; RequestDeath itself gets only the
    // origin and the hit, so without this the grip and distance could not be known.
    r->character->ai->hitAttacker = shooter;
    const ZVector origin = shooter->transform.position;
    const WorldHit hit = Hit(13);
    ASSERT_TRUE(r->RequestDeath(nullptr, &origin, &hit));
    EXPECT_EQ(r->deathSlide, row.slides ? 1 : 0);
    const uint32_t playing = Playing(r->character);
    if (row.slides)
      EXPECT_EQ(playing, Hash(r->character, 164));
    else
      EXPECT_TRUE(playing == Hash(r->character, 157) || playing == Hash(r->character, 158));
    r->character->ai->hitAttacker = nullptr;
  }
}

TEST_F(EnemyRequests, TheCheatsForHeadsAndBodies) {
  // The level's blasts (no textures or effects: only the blast is looked at).
  ExplosionSystem blasts;
  // Offset 0 from this word holds the switch for lost heads and offset 9 the one for exploding
  // bodies. The tests turn either on with 3 and off with 0.
  constexpr int32_t kCheatWord = 76;
  const ZVector origin = Ahead(600, 0);
  for (bool decapitate : {false, true}) {
    SCOPED_TRACE(decapitate);
    GameStatsRecords[2].words[kCheatWord + 0] = decapitate ? 3 : 0;
    CCharacterRequestEnemy* r = Enemy();
    const WorldHit head = Hit(15);
    ASSERT_TRUE(r->RequestDeath(nullptr, &origin, &head));
    EXPECT_EQ(r->character->headLost, decapitate ? 1 : 0);
    const ZMatrix& offset = r->character->bones[BONE_HEAD]->offset;
    // A lost head shows as zeros on the diagonal of the head bone's offset matrix, which shrink it
    // to nothing, while a kept head has at least one value there that is not zero.
    EXPECT_EQ(offset.m[0][0] == 0.0f && offset.m[1][1] == 0.0f && offset.m[2][2] == 0.0f, decapitate);
  }
  GameStatsRecords[2].words[kCheatWord + 0] = 0;
  // Exploding bodies: the body goes at once, and only once.
  GameStatsRecords[2].words[kCheatWord + 9] = 3;
  CCharacterRequestEnemy* r = Enemy();
  ASSERT_TRUE(r->RequestDeath(nullptr, &origin, nullptr));
  r->UpdateDeath();
  int32_t removals = Removals(r->character);
  // An assertion that stops the test, because the next two lines read the first blast and there
  // must be one.
  ASSERT_EQ(blasts.blasts.Count(), 1);
  EXPECT_FLOAT_EQ(blasts.blasts[0]->maxRadius, 500.0f);
  EXPECT_EQ(blasts.blasts[0]->damage, 50);
  // The exploding body stays in the Death request, so a second update runs over the same state. It
  // must neither add a blast nor take the body out again.
  r->UpdateDeath();
  removals += Removals(r->character);
  EXPECT_EQ(blasts.blasts.Count(), 1);
  EXPECT_EQ(removals, 1);
  GameStatsRecords[2].words[kCheatWord + 9] = 0;
}

TEST_F(EnemyRequests, TheBodyFadesAfterItsDelayAndLeavesPlay) {
  // A body that is fully opaque waits 5 seconds before it fades, and one that is already partly
  // faded waits 1. The fade then takes 0.6 off the opacity a second: 1.0 is gone after about 6.7
  // seconds in all, and 0.9 after 2.5.
  struct Row {
    float opacityAtDeath;
    float delay;
  } rows[] = {{1.0f, 5.0f}, {0.9f, 1.0f}};
  FrameTime = 0.05f;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.opacityAtDeath);
    AnyEnemyDiedFlag = 0;
    int32_t removals = 0;
    CCharacterRequestEnemy* r = Enemy();
    CharacterEntity* c = r->character;
    c->model->SetOpacity(row.opacityAtDeath);
    ASSERT_TRUE(r->RequestDeath(nullptr, nullptr, nullptr));
    EXPECT_FLOAT_EQ(r->deathFadeDelay, row.delay);
    // The death animation is taken out of the way, with no idle in its place, so that the times
    // below count from the first update.
    c->StopAnimChannel(ANIM_BODY_CALLBACK);
    c->SetIdleAnim(ANIM_BODY_CALLBACK, nullptr, 0);
    float faded = -1.0f, removed = -1.0f;
    // 400 frames of 0.05 seconds are 20 seconds, well past the longer case. The loop goes on after
    // the removal, so a second one would still be counted.
    for (int32_t frame = 1; frame <= 400; ++frame) {
      r->UpdateDeath();
      const float t = float(frame) * FrameTime;
      if (faded < 0.0f && c->model->opacity < row.opacityAtDeath) faded = t;
      removals += Removals(c);
      if (removed < 0.0f && removals > 0) removed = t;
    }
    for (int32_t frame = 0; frame < 10; ++frame) {
      r->UpdateDeath();
      removals += Removals(c);
    }
    EXPECT_NEAR(faded, row.delay + FrameTime, 0.051f);
    EXPECT_NEAR(removed, row.delay + row.opacityAtDeath / 0.6f, 0.1f);
    EXPECT_EQ(removals, 1) << "a body leaves the world once";
    EXPECT_EQ(c->model->opacity, 0.0f);
    EXPECT_EQ(AnyEnemyDiedFlag, 1);
    EXPECT_EQ(c->ai->active, 0);
  }
}

// The heading of the figure's root node in the world.
float RootHeadingOf(CharacterEntity* c) {
  ZQuaternion q;
  zaGetNodeWorldQuaternion(c->model->instance, c->model->rootNode, &q);
  return HeadingOfRotation(&q);
}

// Places the model where the body stands and plays its animations on by a step.
void PoseFigure(CharacterEntity* c, float step) {
  // The instance is placed and its animation moved on before zaUpdateActorInstance, which works
  // from both. In another order the node headings and points read afterwards would belong to the
  // old pose.
  ZActorInstance* i = c->model->instance;
  i->position = c->transform.position;
  i->orientation = c->transform.rotation;
  zaUpdateActorAnimation(i, c->model->rootNode, step, nullptr);
  zaUpdateActorInstance(i, 1);
}

TEST_F(EnemyRequests, AWholeBodyAnimationKeepsTheHeadingTheFigureHad) {
  // The figure's heading is the body's turn plus the root's own. A body at 30 degrees with a root
  // turned by -60 faces -30; when a new whole-body animation starts with the root at rest, the
  // body itself has to turn to -30, or the figure would snap round.
  struct Row {
    const char* what;
    float rootTurn;     // degrees, of the flinch playing before
    float bodyHeading;  // degrees
    bool hold;          // the rest after a scripted animation, else a death
  } rows[] = {
      {"death after a flinch that turned the root", 90, 0, false},
      {"death after a flinch that turned the root the other way", -60, 30, false},
      {"death with the root at rest", 0, 45, false},
      {"the rest after a scripted animation", 75, -20, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CCharacterRequestEnemy* r = Enemy(nullptr, 144, row.rootTurn);
    CharacterEntity* c = r->character;
    zQuaternionRotationY(&c->transform.rotation, row.bodyHeading * kDeg);
    c->PlayEnemyAnim(ANIM_BODY_CALLBACK, 144, 0, 0, 1.0f, 0.0f);
    // The root's turn is the same at both ends of the chosen segment, so whatever frame this step
    // reaches shows the whole turn.
    PoseFigure(c, 3.0f);
    const float figure = RootHeadingOf(c), body = HeadingOfRotation(&c->transform.rotation);
    if (row.hold)
      r->PlayBodyAnim(r->breatheId, true);
    else
      ASSERT_TRUE(r->RequestDeath(nullptr, nullptr, nullptr));
    EXPECT_NE(Playing(c), Hash(c, 144));
    EXPECT_NEAR(AngleDifference(RootHeadingOf(c), figure), 0.0f, 0.01f) << "the figure still faces the same way";
    // The body took over the turn the root had.
    const ZQuaternion turn{0.0f, std::sin(row.rootTurn * kDeg / 2), 0.0f, std::cos(row.rootTurn * kDeg / 2)};
    // The expected turn goes through HeadingOfRotation as well, so both sides of the comparison
    // share one sign convention.
    EXPECT_NEAR(AngleDifference(HeadingOfRotation(&c->transform.rotation), body), HeadingOfRotation(&turn), 0.01f);
  }
}

TEST_F(EnemyRequests, AFadingBodyDrawsLateAndItsGoingIsHeard) {
  FrameTime = 0.05f;
  for (bool surrendered : {false, true}) {
    SCOPED_TRACE(surrendered ? "surrendered" : "dead");
    AnyEnemyDiedFlag = 0;
    int32_t removals = 0;
    CCharacterRequestEnemy* r = Enemy();
    CharacterEntity* c = r->character;
    if (surrendered) {
      ASSERT_TRUE(r->RequestSurrender(nullptr));
      // Given up and breathing: the AI's Surrender state hands over.
      c->PlayEnemyAnim(ANIM_BODY_CALLBACK, 170, 1, 0, 1.0f, 0.0f);
      r->currentRequest = Request_Surrender;
    } else {
      ASSERT_TRUE(r->RequestDeath(nullptr, nullptr, nullptr));
      c->StopAnimChannel(ANIM_BODY_CALLBACK);
      c->SetIdleAnim(ANIM_BODY_CALLBACK, nullptr, 0);
    }
    int32_t fading = 0, drawnLate = 0;
    for (int32_t frame = 0; frame < 400 && removals == 0; ++frame) {
      if (surrendered)
        r->UpdateSurrender();
      else
        r->UpdateDeath();
      removals += Removals(c);
      // Only frames in mid-fade count: at full opacity the body is drawn as usual, and at 0 there
      // is nothing left to draw.
      if (c->model->opacity > 0.0f && c->model->opacity < 1.0f) {
        ++fading;
        drawnLate += (c->passBits & 1) ? 1 : 0;
      }
    }
    // Guards the next check, which would also hold with no fading frame at all. At 0.6 a second
    // and 0.05 seconds a frame, a dead body takes some 33 frames to fade.
    EXPECT_GT(fading, 10);
    EXPECT_EQ(drawnLate, fading) << "the first pass leaves a fading body out";
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(AnyEnemyDiedFlag, 1) << "the level hears of every body that goes";
  }
}

// An effect that only keeps its transform.
class KeptEffect : public CEffect {
 public:
  using CEffect::CEffect;
};

TEST_F(EnemyRequests, TheHeadShotSprayFollowsTheHeadTurnedAsTheBodyAtTwiceItsSize) {
  CEffectData data;
  CEffectData* savedData = TheEffectData;
  TheEffectData = &data;
  ASSERT_EQ(data.ParseScript("\"headshotspray\" SPRAY 1 END 1.0 TIME { 0.0 1 } ", 1), 1);
  // The factory table is global, so the entry is kept and put back at the end. The replacement
  // makes an effect that only holds its transform, which is what this test reads.
  const EffectFactory savedFactory = EffectFactories[EFFECT_SPRAY];
  EffectFactories[EFFECT_SPRAY] = [](EffectDefinition* d, CEffectTransform* t, float lifetime,
                                     const uint32_t*) -> CEffect* { return new KeptEffect(d, t, lifetime, 0, 0); };
  auto* manager = new CEffectManager;
  ActiveEffectManager = manager;
  constexpr int32_t kCheatWord = 76;
  GameStatsRecords[2].words[kCheatWord + 0] = 3;
  CCharacterRequestEnemy* r = Enemy();
  CharacterEntity* c = r->character;
  zQuaternionRotationY(&c->transform.rotation, 0.7f);
  PoseFigure(c, 0.0f);
  // The head's place is taken before the death is requested, because the death starts another
  // animation and moves on from this pose.
  ZVector head{0, 0, 0, 1};
  zaNodePointToWorld(c->model->instance, c->bones[BONE_HEAD], &head, nullptr);
  const ZVector origin = Ahead(600, 0);
  const WorldHit hit = Hit(15);
  ASSERT_TRUE(r->RequestDeath(nullptr, &origin, &hit));
  CEffect* spray = nullptr;
  for (int32_t i = 0; i < manager->capacity; ++i)
    if (manager->slots[i] != nullptr) spray = manager->slots[i];
  ASSERT_NE(spray, nullptr);
  ASSERT_NE(spray->transform, nullptr);
  ZVector at, scale;
  ZQuaternion q;
  ASSERT_EQ(spray->transform->GetPositionRotationScale(&at, &q, &scale), 1);
  EXPECT_NEAR(at.x, head.x, 1.0f);
  EXPECT_NEAR(at.y, head.y, 1.0f);
  EXPECT_NEAR(at.z, head.z, 1.0f);
  EXPECT_NEAR(AngleDifference(HeadingOfRotation(&q), HeadingOfRotation(&c->transform.rotation)), 0.0f, 0.001f);
  EXPECT_FLOAT_EQ(scale.x, 2.0f);
  EXPECT_FLOAT_EQ(scale.y, 2.0f);
  EXPECT_FLOAT_EQ(scale.z, 2.0f);
  GameStatsRecords[2].words[kCheatWord + 0] = 0;
  // The manager still holds an effect made from a definition in the local data, so it is taken out
  // of use and deleted before the old factory and data are put back and data goes out of scope.
  ActiveEffectManager = nullptr;
  delete manager;
  EffectFactories[EFFECT_SPRAY] = savedFactory;
  TheEffectData = savedData;
}

// An effect that runs until it is shut down, then ends.
class SprayEffect : public CEffect {
 public:
  using CEffect::CEffect;
  bool Update(float dt) override {
    // The state moves on before the base update runs, so an effect that was told to shut down ends
    // in that same update and gives up its slot.
    if (state == EFFECTSTATE_SHUTDOWN) state = EFFECTSTATE_DEATH;
    return CEffect::Update(dt);
  }
};

// The spray is the body's: it ends when the body has faded out, so that head
// shot after head shot never fills the 64 effect slots.
TEST_F(EnemyRequests, TheHeadShotSprayEndsWithItsBody) {
  // Both effects are of the SMOKE kind, so the one replacement class serves the spray and the dust
  // alike.
  fxtest::ScopedEffects fx("\"headshotspray\" SMOKE 1 END 1.0 TIME { 0.0 1 } "
                           "\"dust\" SMOKE 1 END 1.0 TIME { 0.0 1 } ",
                           2, fxtest::Make<SprayEffect>);
  CEffectManager* manager = fx.manager;
  constexpr int32_t kCheatWord = 76;
  GameStatsRecords[2].words[kCheatWord + 0] = 3;
  FrameTime = 0.05f;
  // Eight head shots; the other slots hold effects of their own time.
  const ZVector origin = Ahead(600, 0);
  std::vector<CCharacterRequestEnemy*> bodies;
  // A spray lives as long as its body, so the eight bodies hold eight slots at once until their
  // fades are over.
  for (int i = 0; i < 8; ++i) {
    CCharacterRequestEnemy* r = Enemy();
    const WorldHit head = Hit(15);
    ASSERT_TRUE(r->RequestDeath(nullptr, &origin, &head));
    r->character->StopAnimChannel(ANIM_BODY_CALLBACK);
    r->character->SetIdleAnim(ANIM_BODY_CALLBACK, nullptr, 0);
    bodies.push_back(r);
  }
  ASSERT_EQ(manager->LiveCount(), 8);
  // StartEffect answers null once no slot is free, which ends the loop after 64 - 8 = 56 effects
  // of dust.
  while (manager->StartEffect("dust", new CFixedEffectTransform(ZVector{0, 0, 0, 1}), 1.0f) != nullptr) {
  }
  ASSERT_EQ(manager->LiveCount(), 64);
  // The bodies fade out (5 s, then 1.7 s), and take their sprays with them.
  for (int32_t frame = 0; frame < 200; ++frame) {
    for (CCharacterRequestEnemy* r : bodies) r->UpdateDeath();
    manager->Update();
  }
  // Checked before the slots are counted: if a body were still fading, its spray would rightly be
  // alive and the count below would mislead.
  for (CCharacterRequestEnemy* r : bodies) ASSERT_EQ(r->character->model->opacity, 0.0f) << "the bodies are gone";
  EXPECT_EQ(manager->LiveCount(), 0);
  int32_t started = 0;
  // The bound of 100 keeps the loop finite should StartEffect go on accepting effects past the 64
  // slots.
  while (started < 100 && manager->StartEffect("dust", new CFixedEffectTransform(ZVector{0, 0, 0, 1}), 1.0f))
    ++started;
  EXPECT_EQ(started, 64) << "every slot takes an effect again";
  GameStatsRecords[2].words[kCheatWord + 0] = 0;
}

// A horizontal pane of glass at a height that records the shots it takes.
class Pane : public DestructableEntity {
 public:
  // The pane spans the whole plane y = height, without edges, so a test decides by the height
  // alone whether a ray meets it.
  explicit Pane(float y) : DestructableEntity("pane"), height(y) {}
  int32_t CollideRay(const ZVector& s, const ZVector& v, ZContact* contacts, int32_t capacity) override {
    if (capacity < 1 || v.y == 0.0f) return 0;
    // The fraction of the ray at which it passes the pane's height. Straight down from 160 to 0, a
    // pane at 100 is met at (100 - 160) / -160 = 0.375, while one at 400 gives a negative t and is
    // missed.
    const float t = (height - s.y) / v.y;
    if (t < 0.0f || t > 1.0f) return 0;
    contacts[0] = ZContact{};
    contacts[0].time = t;
    contacts[0].point = ZVector{s.x + v.x * t, height, s.z + v.z * t, 1.0f};
    contacts[0].normal = ZVector{0, 1, 0, 0};
    return 1;
  }
  int32_t TakeShot(float, GameEntity* source, const ZVector& origin, const WorldHit&) override {
    // Counts the shots and keeps the last one's source and origin, so the test can tell who broke
    // the pane, how often and from where.
    ++shots;
    shooter = source;
    from = origin;
    return 0;
  }
  float height;
  int32_t shots = 0;
  GameEntity* shooter = nullptr;
  ZVector from{0, 0, 0, 1};
};

TEST_F(EnemyRequests, ASetPieceStartsOnItsFirstFrameWithTheCharacterUpdated) {
  // The vessel is found by its level node's name among the set-piece
  // vessels; it lends an enemy's model (which has the set piece).
  struct Vessel : SetPieceEnemyAnimVessel {
    explicit Vessel(ResourceActor* lent) : SetPieceEnemyAnimVessel("vessel") {
      m_nameCrc = zkStringCRC("vessel");
      model = lent;
    }
    // The model is only lent and belongs to the first enemy, so the vessel lets go of it before
    // its base destructor runs.
    ~Vessel() override { model = nullptr; }
  } vessel(Enemy()->character->model);
  CCharacterRequestEnemy* r = Enemy();
  CharacterEntity* c = r->character;
  texp_EnemyEntity properties;
  // The set piece and its vessel are both named by the CRC of their names, so the string hashed
  // here must be the very one from which Figure named the segment.
  properties.m_animName = zkStringCRC(kEnemyAnimNames[157]);
  properties.m_setPieceAnimVesselName = zkStringCRC("vessel");
  c->m_class = &properties;
  // Waiting for its wave: not updated.
  c->m_flags &= ~uint32_t(CTNODE_ENABLED);
  PoseFigure(c, 0.0f);
  // Set on purpose, so that finding it cleared afterwards proves that the start of the set piece
  // updated the instance.
  c->model->instance->flags |= ZINSTANCEFLAG_INVERSEVALID;
  c->ai->active = 1;
  c->ai->ChangeState(AI_ANIMATE);
  EXPECT_EQ(r->currentRequest, Request_PlayAnim);
  EXPECT_TRUE(c->m_flags & CTNODE_ENABLED) << "the set piece plays on a character that waited";
  EXPECT_FALSE(c->model->instance->flags & ZINSTANCEFLAG_INVERSEVALID);
  const ZAnimSegment* segment = zaFindAnimSegment(c->model->instance, zkStringCRC(kEnemyAnimNames[157]));
  ASSERT_NE(segment, nullptr);
  // Segment times count 1024 to a frame, so start + 1024 is one frame in: the figure is not left
  // in its old pose until the next update.
  EXPECT_EQ(c->model->rootNode->frame, segment->start + 1024) << "posed at frame 1 of the set piece";
  // The properties are local to the test and the character outlives them, so the pointer is
  // cleared first.
  c->m_class = nullptr;
}

TEST_F(EnemyRequests, AnAnimatedBodyBreaksThePaneItFallsThroughInTheGlassStages) {
  // Two conditions have to meet: the world and stage must be 3-1 or 3-3, and the pane must lie
  // below the head. The last row has the right stage but its pane hangs at 400, above a head at
  // 160.
  struct Row {
    const char* what;
    int32_t act, stage;
    float paneHeight;
    bool breaks;
  } rows[] = {
      {"world 3, stage 1", 3, 1, 100, true},       {"world 3, stage 3", 3, 3, 100, true},
      {"world 3, stage 2", 3, 2, 100, false},      {"world 1, stage 1", 1, 1, 100, false},
      {"a pane above the head", 3, 1, 400, false},
  };
  const int32_t savedAct = CurrentAct, savedStage = CurrentStage;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Takes the previous row's pane away, which might otherwise be hit in place of the new one.
    clearWorld();
    auto* pane = static_cast<Pane*>(add(new Pane(row.paneHeight), COLLIDE_GLASS));
    CurrentAct = row.act;
    CurrentStage = row.stage;
    CCharacterRequestEnemy* r = Enemy();
    CharacterEntity* c = r->character;
    PoseFigure(c, 0.0f);
    c->ai->state = AI_ANIMATE;
    // The AI stays in AI_ANIMATE only while the request is still playing, so the running set piece
    // is set up by hand in both places before the update.
    r->currentRequest = Request_PlayAnim;
    c->ai->UpdateAnimate();
    EXPECT_EQ(c->ai->state, AI_ANIMATE);
    EXPECT_EQ(pane->shots, row.breaks ? 1 : 0);
    if (row.breaks) {
      EXPECT_EQ(pane->shooter, c);
      EXPECT_NEAR(pane->from.y, 160.0f, 1.0f) << "from the head";
    }
    r->currentRequest = Request_None;
  }
  CurrentAct = savedAct;
  CurrentStage = savedStage;
}

TEST_F(EnemyRequests, ASurrenderedEnemyShotCountsAsExecuted) {
  CCharacterRequestEnemy* r = Enemy();
  ASSERT_TRUE(r->RequestSurrender(nullptr));
  // The count moves from one word to the other: the surrender adds 1 to word 3, and the shot takes
  // it back and adds 1 to word 4, so that no enemy is counted both ways.
  EXPECT_EQ(GameStatsRecords[0].words[3], 1) << "arrested";
  EXPECT_FLOAT_EQ(r->character->health, 1.0f) << "the next hit kills";
  EXPECT_FLOAT_EQ(r->surrenderFadeDelay, 2.0f);
  EXPECT_FALSE(r->RequestSurrender(nullptr));
  ASSERT_TRUE(r->RequestDeath(nullptr, nullptr, nullptr));
  EXPECT_EQ(GameStatsRecords[0].words[3], 0);
  EXPECT_EQ(GameStatsRecords[0].words[4], 1) << "executed";
  // An enemy who has given up dies by an animation of his own, 171, and not by one from the table
  // of zones.
  EXPECT_EQ(Playing(r->character), Hash(r->character, 171));
}

TEST_F(EnemyRequests, TheDamagePathReachesTheRequestWithTheHitsZone) {
  // ReactToHit and ReactToDeath are given a position but no zone or shooter; those come from this
  // global, which is therefore kept here and put back at the end.
  const CharacterHitContext savedHit = CurrentCharacterHit;
  struct Row {
    const char* what;
    int32_t zone;          // -1: the hit has no body zone
    float shooterDegrees;  // where the shooter stands
    int32_t reaction;      // answered by the hit reaction
    int32_t anim;          // -1: no reaction plays
  } rows[] = {
      {"left arm from behind", 3, 180, 3, 137},
      {"right hand from the front", 11, 20, 11, 138},
      {"no body zone", -1, 0, 0, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CCharacterRequestEnemy* r = Enemy();
    CharacterEntity shooter("shooter", CK_FENWALD);
    shooter.transform.position = Ahead(700, row.shooterDegrees);
    CurrentCharacterHit = CharacterHitContext{&shooter, {0, 150, 0, 1}, row.zone, 0, 10.0f};
    const uint32_t before = Playing(r->character);
    EXPECT_EQ(r->ReactToHit(CurrentCharacterHit.position, 0), row.reaction);
    // A hit without a body zone is answered with 0 and leaves whatever was playing alone.
    EXPECT_EQ(Playing(r->character), row.anim < 0 ? before : Hash(r->character, row.anim));
    // The same enemy is then killed by a hit on zone 15, so the death has to replace a reaction
    // that may still be playing.
    CurrentCharacterHit = CharacterHitContext{&shooter, {0, 170, 0, 1}, 15, 0, 100.0f};
    r->ReactToDeath(nullptr, CurrentCharacterHit.position, 0);
    EXPECT_EQ(r->currentRequest, Request_Death);
    // A head shot: from the front unless the shooter stands behind.
    EXPECT_EQ(Playing(r->character), Hash(r->character, row.shooterDegrees == 180 ? 149 : 148));
    EXPECT_FALSE(r->DeathSlideBlocked());
    r->BlockDeathSlide();
    EXPECT_TRUE(r->DeathSlideBlocked());
    EXPECT_FLOAT_EQ(r->deathFadeDelay, 0.0f) << "a blocked slide fades at once";
  }
  CurrentCharacterHit = savedHit;
}

// ---------------------------------------------------------------------------
// Movement and cover
// ---------------------------------------------------------------------------

TEST_F(EnemyRequests, StepsToANearPointByAngleAndDistance) {
  // The far moves, 130 to 135, leave the enemy crouched whatever he was before. The short steps 3,
  // 39 and 40 leave him standing: at 100 units and -60 degrees a crouched enemy ends upright. At
  // 400 units or 120 degrees there is no step, and he walks.
  struct Row {
    float distance, degrees;
    bool crouched;
    int32_t anim;  // -1: a normal walk
    int32_t endsCrouched;
  } rows[] = {{200, 60, false, 131, 1}, {200, 60, true, 134, 1},   {100, 60, false, 39, 0},
              {200, -60, false, 132, 1}, {100, -60, true, 40, 0},  {200, 0, false, 130, 1},
              {100, 10, false, 3, 0},    {400, 0, false, -1, 0},   {100, 120, false, -1, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.distance << " units, " << row.degrees << " degrees");
    CCharacterRequestEnemy* r = Enemy();
    r->crouched = row.crouched;
    const ZVector point = Ahead(row.distance, row.degrees);
    EXPECT_TRUE(r->RequestStepToPoint(&point));
    EXPECT_EQ(r->currentRequest, Request_GoToPoint);
    if (row.anim < 0) {
      EXPECT_EQ(r->stepMove, 0);
      // A normal walk still counts as a go-to-point request, but it sets no step mark, and its
      // animation and posture are not settled here.
      continue;
    }
    EXPECT_EQ(r->stepMove, 1);
    EXPECT_EQ(Playing(r->character), Hash(r->character, row.anim));
    EXPECT_EQ(r->crouched, row.endsCrouched);
  }
}

TEST_F(EnemyRequests, ASecondGoToPointOnlyChangesTheTarget) {
  CCharacterRequestEnemy* r = Enemy();
  const ZVector a = Ahead(800, 0), b = Ahead(800, 90);
  ASSERT_TRUE(r->RequestGoToPoint(&a));
  // False tells that no new request was begun; the point is taken over all the same, and the walk
  // under way bends towards it.
  EXPECT_FALSE(r->RequestGoToPoint(&b));
  EXPECT_EQ(r->currentRequest, Request_GoToPoint);
  EXPECT_FLOAT_EQ(r->turnTarget.x, b.x);
}

TEST_F(EnemyRequests, AWalkTurnsByTheTurningSpeedOfWhateverPathItsCharacterHas) {
  // One update of a walk towards a point 90 degrees to the right: (10 b + 3)
  // degrees, b the path's turning speed (0.1 without a path).
  TexpInstallGameExports();
  for (const requesttest::PathTurnRow& row : requesttest::PathTurnRows()) {
    CCharacterRequestEnemy* r = Enemy();
    r->character->ai->urgency = 1;
    r->character->ai->state = AI_PATROL;  // a patrol does not face the point at once
    SplineEntity path;
    if (row.pathClass != 0) {
      ASSERT_TRUE(requesttest::GivePathTurningSpeed(&path, row)) << row.what;
      r->character->assignedPath = &path;
    }
    const ZVector target = Ahead(800, 90);
    ASSERT_TRUE(r->RequestGoToPoint(&target)) << row.what;
    ZVector before, after;
    r->character->GetForward(&before);
    r->UpdateGoToPoint();
    r->character->GetForward(&after);
    // The angle between the two facings comes from their dot product. Rounding can push that just
    // above 1, where acos has no value, so it is capped first. Without a path the turn is 10 * 0.1
    // + 3 = 4 degrees.
    const float turned = std::acos(std::fmin(1.0f, before.x * after.x + before.z * after.z)) / kDeg;
    const float b = row.pathClass != 0 ? row.turningSpeed : 0.1f;
    EXPECT_NEAR(turned, 10.0f * b + 3.0f, 0.05f) << row.what;
    r->character->assignedPath = nullptr;  // the path takes its class with it
  }
}

TEST_F(EnemyRequests, AfterAScriptedAnimationTheBodyFollowsTheGroundAgainFromWhereItStands) {
  CCharacterRequestEnemy* r = Enemy();
  CharacterEntity* c = r->character;
  // A level's scripted animation comes by the name of its segment.
  ASSERT_TRUE(r->RequestPlayAnim(zkStringCRC(kEnemyAnimNames[3]), nullptr));
  EXPECT_FALSE(r->RequestPlayAnim(zkStringCRC(kEnemyAnimNames[0]), nullptr)) << "one at a time";
  // Does by hand what a scripted animation may do to the body: it is cut loose from the ground and
  // moved. The height of 12 then shows up as the floor height once the request has ended.
  c->groundFlags &= uint8_t(~GF_FOLLOW);
  c->transform.position = ZVector{30.0f, 12.0f, -40.0f, 1.0f};
  r->UpdatePlayAnim();
  EXPECT_EQ(r->currentRequest, Request_PlayAnim) << "still playing";
  EXPECT_EQ(c->groundFlags & GF_FOLLOW, 0);
  // The request ends when its own segment is no longer the one playing, so starting another
  // animation is enough to finish it.
  c->PlayEnemyAnim(ANIM_BODY_CALLBACK, 0, 1, 1, 1.0f, 0.0f);  // the scripted one is over
  r->UpdatePlayAnim();
  EXPECT_EQ(r->currentRequest, Request_None);
  EXPECT_EQ(c->groundFlags & GF_FOLLOW, GF_FOLLOW);
  EXPECT_FLOAT_EQ(c->floorHeight, 12.0f) << "placed where the animation left it";
}

TEST_F(EnemyRequests, CrowdingTurnsARunIntoAWalkAndThenAStand) {
  // At urgency 2 the free scale of 1 gives the run, 0.4 the walk and 0 the standing animation,
  // although the request to go to the point stays in force.
  struct Row {
    float speedScale;
    int32_t anim;
  } rows[] = {{1.0f, 0}, {0.4f, 3}, {0.0f, 6}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.speedScale);
    CCharacterRequestEnemy* r = Enemy();
    r->character->ai->urgency = 2;
    const ZVector a = Ahead(800, 0);
    ASSERT_TRUE(r->RequestGoToPoint(&a));
    r->speedScale = row.speedScale;
    // Nobody ahead lets the scale climb by 2 a second: a frame of no time keeps it.
    FrameTime = 0.0f;
    r->UpdateGoToPoint();
    FrameTime = 1.0f / 60.0f;
    EXPECT_EQ(Playing(r->character), Hash(r->character, row.anim));
  }
}

TEST_F(EnemyRequests, PopsOutOfCover) {
  CCharacterRequestEnemy* r = Enemy();
  r->coverKind = COVERKIND_STAND_AND_HIDE;
  // An upward pop does not fit this kind of cover, yet it is still carried out with animation 21
  // after the message, so the enemy does not get stuck behind the cover.
  ASSERT_TRUE(r->RequestPop(3));
  EXPECT_TRUE(logged("ERROR:  Pop Dir Up Requested with a STAND_AND_HIDE point\n"));
  EXPECT_EQ(Playing(r->character), Hash(r->character, 21));
  // The second pop is refused because the first is still under way, and it must leave both the
  // request and the animation as they are.
  EXPECT_FALSE(r->RequestPop(1));
  EXPECT_TRUE(logged("We have just popped (figure) - why do it again??\n"));
  EXPECT_EQ(Playing(r->character), Hash(r->character, 21)) << "the first pop stays";
  // Crouched pops come from the attribute row's fifth column.
  for (float chance : {0.0f, 1.01f}) {
    CCharacterRequestEnemy* e = Enemy();
    setAttributeColumn(4, chance);
    e->coverKind = COVERKIND_LOW;
    ASSERT_TRUE(e->RequestPop(1));
    EXPECT_EQ(Playing(e->character), Hash(e->character, chance > 0.0f ? 17 : 25));
    EXPECT_EQ(e->crouched, chance > 0.0f ? 1 : 0);
  }
}

TEST_F(EnemyRequests, DuckingTwiceReturnsToTheAnimationBefore) {
  CCharacterRequestEnemy* r = Enemy();
  // An animation other than the usual rest, so that coming back to it shows that the duck
  // remembered it and did not simply fall back to a default.
  r->character->PlayEnemyAnim(ANIM_BODY_CALLBACK, 29, 1, 1, 1.0f, 0.08f);
  ASSERT_TRUE(r->RequestDuck());
  EXPECT_EQ(r->crouched, 1);
  EXPECT_EQ(Playing(r->character), Hash(r->character, 7));
  ASSERT_TRUE(r->RequestDuck());
  EXPECT_EQ(r->crouched, 0);
  EXPECT_EQ(Playing(r->character), Hash(r->character, 29));
}

// ---------------------------------------------------------------------------
// Evasion
// ---------------------------------------------------------------------------

TEST_F(EnemyRequests, EvadeRefusals) {
  // The forcing bit 0x80 gets an evade past the cooldown but not past sniper mode, nor, as checked
  // below, past an enemy who is under cover.
  struct Row {
    const char* what;
    bool sniperMode;
    float cooldown;
    int32_t flags;
    bool accepted;
  } rows[] = {
      {"ready", false, 0.0f, 15, true},
      {"cooling down", false, 1.0f, 15, false},
      {"forced through the cooldown", false, 1.0f, 0x8F, true},
      {"sniper mode", true, 0.0f, 0x8F, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CCharacterRequestEnemy* r = Enemy();
    Hooks::sniperMode = row.sniperMode;
    r->evadeCooldown = row.cooldown;
    EXPECT_EQ(r->RequestEvade(0, nullptr, row.flags), row.accepted);
    EXPECT_EQ(r->currentRequest, row.accepted ? Request_Evade : Request_None);
  }
  Hooks::sniperMode = false;
  CCharacterRequestEnemy* r = Enemy();
  r->evadeCooldown = 0.0f;
  r->character->ai->internalState = AIS_UNDERCOVER;
  EXPECT_FALSE(r->RequestEvade(0, nullptr, 0x8F)) << "hidden at a point";
  // An enemy whose level properties forbid evading neither evades nor sidesteps.
  for (uint32_t evade : {0u, 1u}) {
    SCOPED_TRACE(evade);
    texp_EnemyEntity properties;
    // Bit 0 of this word is the permission: with 0 even a forced evade is refused and a sidestep
    // leaves the request at none.
    properties.m_bitsEnemyEntity1 = evade;
    CCharacterRequestEnemy* e = Enemy();
    e->character->m_class = &properties;
    e->evadeCooldown = 0.0f;
    setAttributeColumn(0, 1.0f);
    EXPECT_EQ(e->RequestEvade(0, nullptr, 0x8F), evade == 1);
    // Clears the evade that was just accepted, so the sidestep is judged by the permission and not
    // turned away by a running request.
    e->currentRequest = Request_None;
    e->RequestSidestep(1);
    EXPECT_EQ(e->currentRequest, evade == 1 ? Request_Sidestep : Request_None);
    e->character->m_class = nullptr;
  }
}

TEST_F(EnemyRequests, ARollEndsCrouchedAndTheNextEvadeGoesTheOtherWay) {
  CCharacterRequestEnemy* r = Enemy();
  // A far hero in front of the head's look, moving away: forward.
  CharacterEntity* hero = Hero(HeadAhead(r->character, 2000));
  // He went from 1900 to 2000 units along the look, so he is far off and moving the same way as
  // the enemy faces, which gives the forward direction without a draw.
  hero->transform.previousPosition = HeadAhead(r->character, 1900);
  setAttributeColumn(1, 1.0f);  // rolls only
  r->evadeCooldown = 0.0f;
  ASSERT_TRUE(r->RequestEvade(0, nullptr, 0x8F));
  FrameTime = 0.5f;  // past the reaction delay at once
  r->UpdateEvade();
  EXPECT_EQ(r->evadeType, EVADETYPE_ROLL);
  const int32_t first = r->evadeDirection;
  EXPECT_EQ(first, EVADEDIR_FORWARD);
  EXPECT_EQ(Playing(r->character), Hash(r->character, 130));
  EXPECT_EQ(r->crouched, 1);
  // Ends the roll. The crouch stays, and so does the direction kept for mirroring, both of which
  // the rest of the test depends on.
  r->character->StopAnimChannel(ANIM_BODY_CALLBACK);
  r->UpdateEvade();
  ASSERT_EQ(r->currentRequest, Request_None);
  // Its rest is the crouched one.
  EXPECT_TRUE(r->RequestIdle());
  EXPECT_EQ(Playing(r->character), Hash(r->character, 7));
  // The second one mirrors the first: back, which no roll takes (the back dodge).
  r->evadeCooldown = 0.0f;
  ASSERT_TRUE(r->RequestEvade(0, nullptr, 0x8F));
  r->UpdateEvade();
  EXPECT_EQ(r->evadeDirection, EVADEDIR_BACK);
  EXPECT_EQ(Playing(r->character), Hash(r->character, 44));
  // The back dodge ends upright, so the crouch that the roll left behind must be cleared by it.
  EXPECT_EQ(r->crouched, 0);
  FrameTime = 1.0f / 60.0f;
}

TEST_F(EnemyRequests, EvadeDirectionsByWhereTheHeroGoes) {
  // A hero within 300 units is evaded away from, whatever he does. A far one is followed in the
  // way he moves along the look: from 1100 to 1000 in front and from -900 to -1000 behind are both
  // backward moves, so both give back. With no movement a side is drawn.
  struct Row {
    const char* what;
    float distance, previousDistance;  // along the head's look; negative: behind
    int32_t direction;                 // 0: right or left
    int32_t draws;                     // of the shared generator (the draw order is behaviour)
  } rows[] = {
      {"near, in front", 300, 300, EVADEDIR_BACK, 0},       {"near, behind", -300, -300, EVADEDIR_FORWARD, 0},
      {"far, coming closer", 1000, 1100, EVADEDIR_BACK, 0}, {"far, going away", 1000, 900, EVADEDIR_FORWARD, 0},
      {"far behind, going away", -1000, -900, EVADEDIR_BACK, 0},
      {"far, keeping his distance", 1000, 1000, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CCharacterRequestEnemy* r = Enemy();
    CharacterEntity* hero = Hero(HeadAhead(r->character, row.distance));
    hero->transform.previousPosition = HeadAhead(r->character, row.previousDistance);
    const uint32_t seed = zRandomSeed;
    const int32_t direction = r->ChooseEvadeDirection();
    if (row.direction != 0)
      EXPECT_EQ(direction, row.direction);
    else
      EXPECT_TRUE(direction == EVADEDIR_RIGHT || direction == EVADEDIR_LEFT) << direction;
    EXPECT_EQ(r->mirrorNextEvade, 1);
    const uint32_t after = zRandomSeed;
    int32_t draws = 0;
    // Steps a copy of the seed by the generator's own rule until it meets the present one, and so
    // counts the draws made in between. The limit of 8 ends the search if the seeds do not meet.
    for (uint32_t s = seed; s != after && draws < 8; s = s * 214013u + 2531011u) ++draws;
    EXPECT_EQ(draws, row.draws);
  }
}

TEST_F(EnemyRequests, NoEvadeTowardsANearHero) {
  CCharacterRequestEnemy* r = Enemy();
  Hero(HeadAhead(r->character, 300));
  // The hero stands just 300 units ahead, so the way towards him is closed even though no wall is
  // there, while the ways back and to the side stay open.
  EXPECT_FALSE(r->IsEvadeDirectionClear(EVADEDIR_FORWARD, 300.0f));
  EXPECT_TRUE(r->IsEvadeDirectionClear(EVADEDIR_BACK, 300.0f));
  EXPECT_TRUE(r->IsEvadeDirectionClear(EVADEDIR_RIGHT, 300.0f));
}

TEST_F(EnemyRequests, AWallOnTheRightBlocksTheRightEvadesOnly) {
  CCharacterRequestEnemy* r = Enemy();
  // The wall stands at x = 200, between the length of a dodge and that of a roll: 300 to the right
  // crosses it, 125 stops short, and -300 leads away from it.
  wall(200.0f, -10000.0f, 10000.0f, COLLIDE_LANDSCAPE);
  // The evade's side and the free-path offsets of the table agree: x is right.
  EXPECT_FALSE(r->IsEvadeDirectionClear(EVADEDIR_RIGHT, 300.0f));
  EXPECT_TRUE(r->IsEvadeDirectionClear(EVADEDIR_LEFT, 300.0f));
  EXPECT_TRUE(r->IsEvadeDirectionClear(EVADEDIR_FORWARD, 300.0f));
  const ZVector rightRoll{300, 0, 0, 0}, rightDodge{125, 0, 0, 0}, leftRoll{-300, 0, 0, 0};
  EXPECT_NE(r->IsPathBlocked(&rightRoll, 10.0f, true), 0);
  EXPECT_EQ(r->IsPathBlocked(&rightDodge, 10.0f, true), 0);
  EXPECT_EQ(r->IsPathBlocked(&leftRoll, 10.0f, true), 0);
  // After an evade to the left the next one would mirror it into the wall: none.
  setAttributeColumn(3, 1.0f);  // dodges only
  r->evadeDirection = EVADEDIR_LEFT;
  r->mirrorNextEvade = 1;
  r->evadeCooldown = 0.0f;
  r->character->PlayEnemyAnim(ANIM_BODY_CALLBACK, 6, 1, 1, 1.0f, 0.08f);
  // The request is accepted, since the direction is not yet chosen at this point. The update after
  // the delay mirrors left into right, finds the wall and drops the evade without playing
  // anything.
  ASSERT_TRUE(r->RequestEvade(0, nullptr, 0x8F));
  FrameTime = 0.5f;
  r->UpdateEvade();
  FrameTime = 1.0f / 60.0f;
  EXPECT_EQ(r->currentRequest, Request_None);
  EXPECT_EQ(Playing(r->character), Hash(r->character, 6)) << "no evade animation";
  // Without the mirror the wall leaves the other directions.
  for (int32_t i = 0; i < 20; ++i) {
    // Each choice of a direction sets this mark for the next one, so it is cleared every time to
    // get a free choice instead of the mirror of the last.
    r->mirrorNextEvade = 0;
    EXPECT_NE(r->ChooseEvadeDirection(), EVADEDIR_RIGHT);
  }
}

// ---------------------------------------------------------------------------
// A figure without a spine bone
// ---------------------------------------------------------------------------

TEST_F(EnemyRequests, WalkingFireWithoutASpineBoneLeavesTheSplitAlone) {
  // With this bone left out, the request finds no node at which to split the upper body from the
  // legs, and it keeps a null spineNode.
  CCharacterRequestEnemy* r = Enemy("bip01 spine");
  EXPECT_TRUE(logged("*** ERROR *** Unable to find body node on 'figure'\n"));
  ASSERT_EQ(r->spineNode, nullptr);
  CAIBase* ai = r->character->ai;
  ai->target = r->character;
  ai->aimPoint = Ahead(500, 0);
  // The request has an aim point of its own beside the AI's. Walking fire is started directly
  // here, without RequestFire, so the point is copied by hand.
  r->aimPoint = ai->aimPoint;
  r->StartWalkingFire(ai, false, 5);
  ASSERT_EQ(r->walkingFire, 1);
  r->StopWalkingFire();
  EXPECT_EQ(r->walkingFire, 0);
  CAnimController* controller = r->character->animController;
  ASSERT_NE(controller, nullptr);
  // Stopping the walking fire would normally let the upper body rejoin the legs at the spine. With
  // no such bone, a pending rejoin would leave the controller with a null bone to work on.
  EXPECT_FALSE(controller->rejoinPending != 0 && controller->rejoinBone == nullptr)
      << "no rejoin onto a bone that is not there";
  // A few updates after the stop, to show that the character runs on without the split.
  for (int32_t i = 0; i < 3; ++i) r->Update();
  ai->target = nullptr;
}

}  // namespace

// The character entity on small synthetic models: which level class makes
// which kind of person, weight and grip classes, binding a model (the 13
// bones, the hit volumes, the count of bound models), animation ids through
// the requests (weight and walk variants, the walk cheat, weapon blocks and
// their fallbacks, the two-handed remap, one retry after the vessel shares
// its animations), the hero's sequence, locomotion states, turning and the
// head look, the shared animation set outliving a deleted character, sight
// and walk lines on a small collision world, the standing-cylinder tests and
// the cut-scene actors' speakers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/zactor.h"
#include "engine/collision/zcollision.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "engine/sound/zsound.h"
#include "game/characters/animcontroller.h"
#include "game/characters/animnames.h"
#include "game/characters/animset.h"
#include "game/characters/characterentity.h"
#include "game/characters/characterface.h"
#include "game/characters/cutsceneactors.h"
#include "game/characters/weaponfiring.h"
#include "game/characters/weaponsystem.h"
#include "game/entities/droppedclips.h"
#include "tests/game/characters/controlled_hero.h"
#include "tests/game/characters/standin_brain.h"
#include "game/fx/effectmanager.h"
#include "game/shell/animevents.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestate.h"
#include "game/world/camera.h"
#include "game/shell/gameresource.h"
#include "game/shell/gamestats.h"
#include "game/shell/package.h"
#include "game/shell/resourceactor.h"
#include "game/shell/util.h"
#include "game/tovenar/texp_classes.h"
#include "game/world/collisionvolume.h"
#include "game/world/hitvolume.h"
#include "game/world/worldquery.h"
#include "game/world/worldsector.h"
#include "figure_resource.h"
#include "shell_fixture.h"
#include "tools/assetkit/actr_writer.h"
#include "tools/assetkit/cmes_writer.h"
#include "tools/assetkit/package_writer.h"

namespace {

using assetkit::ActrKeyTrack;
using assetkit::ActrNode;
using assetkit::ActrOrientationTrack;

// Segment times are counted in this unit: a segment lasts ten of them, and eleven separate one
// start from the next, so neighbouring segments leave a gap of one.
constexpr int32_t kFrame = 1024;

// A bone's place is an offset from its parent. Adding the heights down the chain puts the pelvis
// at 100, the second upper spine bone at 130, the head at 160 and the feet at 8. The sight and ray
// tests choose their heights against this figure, so a change here moves what they hit.
struct Bone {
  const char* name;
  int parent;  // index into kBones, -1 root
  float x, y, z;
};
// A small figure: the root, then every bone the characters look for.
const Bone kBones[] = {
    {"bip01", -1, 0, 0, 0},           {"bip01 pelvis", 0, 0, 100, 0},   {"bip01 spine", 1, 0, 10, 0},
    {"bip01 spine1", 2, 0, 10, 0},    {"bip01 spine2", 3, 0, 10, 0},    {"bip01 neck", 4, 0, 20, 0},
    {"bip01 head", 5, 0, 10, 0},      {"bip01 l clavicle", 4, -10, 15, 0}, {"bip01 r clavicle", 4, 10, 15, 0},
    {"bip01 l hand", 7, -40, 0, 0},   {"bip01 r hand", 8, 40, 0, 0},    {"rweapon", 10, 5, 0, 0},
    {"lweapon", 9, -5, 0, 0},         {"bip01 l foot", 1, -10, -92, 0}, {"bip01 r foot", 1, 10, -92, 0},
};

// The animations the figures carry unless a test leaves one out.
const char* const kSegments[] = {
    "e_1h_s_run_light",  "e_1h_s_run_medium", "e_1h_s_walk_light", "e_1h_s_walk_medium", "e_1h_s_breathe",
    "e_1h_s_aim",        "e_1h_s_fire",       "e_2h_s_breathe",    "e_2h_s_shotgun_fire", "e_2h_s_fire",
    "p_1h_s_breathe",    "p_1h_s_breathe_np", "p_2h_s_breathe",    "p_1h_s_walk_n",       "p_1h_s_walk_n_np",
    "p_1h_s_jog_n",      "p_1h_s_jog_e",      "p_1h_s_jog_e_np",   "p_1h_c_breathe",      "p_g_s_roll_n",
    "p_g_s_death01",     "p_g_s_death02",     "p_1h_s_run_fp",     "p_1h_s_fire",         "p_2h_s_fire",
    "p_g_c_grenade",     "p_1h_s_holster",    "p_2h_s_holster",    "e_1h_s_sidestep_e",   "p_1h_c_wb_reload",
};

// Builds the image of an actor with the bones of kBones and the segments of kSegments, minus the
// segments named in without and the one bone named in skipBone. A parent has to stand before its
// children in kBones, because a child looks up the node number its parent was given earlier in the
// same loop.
assetkit::Bytes figure(const std::vector<std::string>& without, const char* skipBone = nullptr) {
  assetkit::ActrWriter w;
  std::vector<int> index(sizeof kBones / sizeof kBones[0], -1);
  for (size_t i = 0; i < index.size(); ++i) {
    const Bone& b = kBones[i];
    // A bone left out keeps -1 in index, so a child of it would be added as a root. The one test
    // that leaves a bone out takes the head, which has no children here.
    if (skipBone != nullptr && std::strcmp(b.name, skipBone) == 0) continue;
    ActrNode n;
    n.name = b.name;
    n.position = ActrKeyTrack::Constant(b.x, b.y, b.z);
    n.orientation = ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
    // The table's parent is a position in kBones, while the writer wants the number it gave that
    // node. The two differ once a bone before it has been skipped, which is why index stands
    // between them.
    const int parent = b.parent >= 0 ? index[size_t(b.parent)] : -1;
    index[i] = w.AddNode(n, parent);
  }
  int32_t start = 0;
  for (const char* name : kSegments) {
    bool skip = false;
    for (const std::string& s : without) skip = skip || s == name;
    if (!skip) w.AddSegment({name, start, start + 10 * kFrame, 0});
    // The start moves on for a skipped segment too, so leaving one out does not shift the times of
    // the others: the third name starts at 22 units whether or not the first two are there.
    start += 11 * kFrame;
  }
  w.SetBounds({-50, 0, -20}, {50, 190, 20});
  return w.Build();
}

// Characters made by the helpers are kept in the fixture's list and deleted by TearDown, so a test
// that deletes one itself has to take it out of the list first. Weapons and the memory blocks of
// the loaded figures belong to the fixture as well; a character refers to its weapon by plain
// pointer.
class Characters : public shelltest::ShellTest {
 protected:
  // Puts the globals the characters read into a known state. The frame is fixed at a sixtieth of a
  // second with a factor of 1, on which the turning test's numbers rest. No hero is seated, and
  // the cleared statistics leave the walk cheat off until a test writes its word.
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(zaInitActorModule(), 1);
    TheFrameTimer = new FrameTimer;
    FrameTime = 1.0f / 60.0f;
    FrameFactor = 1.0f;
    SeatControlledHero(nullptr);
    std::memset(GameStatsRecords, 0, sizeof GameStatsRecords);
    InitCharacterWorld();
  }
  // The order matters: the characters go first, while the weapons they point to and the blocks
  // their models were loaded from still exist. The character world, the frame timer and the actor
  // module follow, and the shell fixture that was set up first is taken down last.
  void TearDown() override {
    for (CharacterEntity* c : characters) delete c;
    characters.clear();
    weapons.clear();
    SetQuerySectors(nullptr, 0);
    ShutdownCharacterWorld();
    for (void* b : blocks) zkHeapFree(b);
    blocks.clear();
    delete TheFrameTimer;
    TheFrameTimer = nullptr;
    zaShutdownActorModule();
    ShellTest::TearDown();
  }

  // A model resource loaded from a figure image (without the package manager).
  ResourceActor* load(CharacterEntity* c, const assetkit::Bytes& image) {
    return shelltest::LoadFigureResource(c, image, "figure", &blocks);
  }
  // A character of a kind with its own figure bound.
  CharacterEntity* make(int32_t kind, uint32_t role = EKF_NONPLAYABLE | EKF_ENEMY,
                        const std::vector<std::string>& without = {}, const char* skipBone = nullptr) {
    return bind(new CharacterEntity("figure", kind), role, without, skipBone);
  }
  // A hero of the heroes' own class with his figure bound, seated as the one
  // the player controls, his gun raised.
  PlayerEntity* controlledHero(int32_t kind) {
    auto* hero = new TestHero("figure", kind);
    bind(hero, EKF_PLAYER, {}, nullptr);
    SeatControlledHero(hero);
    hero->gunRaisedTimer = 1.0f;
    return hero;
  }
  // The role and the enabled flag are set before the model is bound, so the binding already sees
  // what kind of person it deals with. Being a template it gives back the type it was handed, and
  // it enters the character in the list before loading the figure, so TearDown deletes it.
  template <class Character>
  Character* bind(Character* c, uint32_t role, const std::vector<std::string>& without, const char* skipBone) {
    c->kindFlags |= role;
    c->m_flags |= CTNODE_ENABLED;
    characters.push_back(c);
    c->model = load(c, figure(without, skipBone));
    c->OnModelInstanceBound(c->model);
    return c;
  }
  // The weapon lives until TearDown. The vector holds pointers, so adding more weapons does not
  // move the earlier ones and the plain pointer handed out stays good.
  CWeapon* weapon(int32_t kind) {
    weapons.push_back(std::make_unique<CWeapon>());
    weapons.back()->kind = WeaponKind(kind);
    return weapons.back().get();
  }
  // Playing animations are reported as the hash of their name, so the tests compare hashes; 0
  // means that nothing plays on the channel.
  static uint32_t crc(const char* name) { return zkStringCRC(name); }

  std::vector<CharacterEntity*> characters;
  std::vector<std::unique_ptr<CWeapon>> weapons;
  std::vector<void*> blocks;
};

// ---------------------------------------------------------------------------
// The kinds of person
// ---------------------------------------------------------------------------

TEST_F(Characters, LevelClassesMakeTheirKindOfPerson) {
  struct Row {
    int32_t classId;
    int32_t kind;  // -1: nothing is made
    uint32_t role;
    int32_t weight;
  };
  constexpr uint32_t enemy = EKF_NONPLAYABLE | EKF_ENEMY, boss = enemy | EKF_BOSS, npc = EKF_NONPLAYABLE | EKF_NPC;
  const Row rows[] = {
      {38, -1, 0, 0},       {39, CK_DRESKO, EKF_PLAYER, 0}, {40, CK_FENWALD, EKF_PLAYER, 0},
      {41, CK_DRESKO, EKF_PLAYER, 0}, {42, -1, 0, 0},      {43, CK_DEMON_LIGHT, enemy, 0},
      {44, CK_DEMON_LIGHT, enemy, 0}, {45, CK_DEMON_MEDIUM, enemy, 1}, {46, CK_DEMON_HEAVY, enemy, 2},
      {47, CK_RUSSIAN_HEAVY, enemy, 2}, {48, CK_RUSSIAN_MEDIUM, enemy, 1}, {49, CK_RUSSIAN_LIGHT, enemy, 0},
      {50, CK_COLOMBIAN_LIGHT, enemy, 0}, {51, CK_COLOMBIAN_MEDIUM, enemy, 1}, {52, CK_COLOMBIAN_HEAVY, enemy, 2},
      {53, -1, 0, 0},       {54, CK_GRELL, boss, 0},        {55, CK_SOLENKA, boss, 0},
      {56, CK_VADRIK, boss, 0}, {57, CK_KASEMBO, boss, 0},  {58, CK_RUVANO, boss, 0},
      {59, CK_MIRAVEL, boss, 0}, {60, -1, 0, 0},            {61, CK_POLICE, npc, 0},
      {62, CK_SWAT, npc, 0},  {63, CK_POLICE, npc, 0},      {64, CK_ANIMVESSEL, 0, 0},
      {65, CK_ANIMVESSEL, EKF_SETPIECEVESSEL, 0}, {66, CK_CUTSCENE, EKF_NOAI, 0}, {67, CK_CUTSCENE, EKF_NOAI, 0},
      {68, -1, 0, 0},       {77, -1, 0, 0},
  };
  // The nodes made here are put in the fixture's list by hand, as they do not come from make().
  // The role is compared through a mask of the expected bits: a missing bit fails the row, while
  // further bits on the character do not.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.classId);
    CTWorldNode* node = CreateCharacterNode(r.classId, "someone");
    if (r.kind < 0) {
      EXPECT_EQ(node, nullptr);
      continue;
    }
    ASSERT_NE(node, nullptr);
    auto* c = dynamic_cast<CharacterEntity*>(node);
    characters.push_back(c);
    EXPECT_EQ(c->kind, r.kind);
    EXPECT_EQ(int32_t(c->weightClass), r.weight);
    EXPECT_EQ(c->kindFlags & (EKF_CHARACTER | r.role), EKF_CHARACTER | r.role);
    EXPECT_EQ(c->moveState, r.kind == CK_CUTSCENE ? MOVE_STAND : MOVE_NOT_STARTED);
    EXPECT_EQ(c->allowWalkCheat, 1);
    EXPECT_EQ(c->fireVoice, -1);
  }
  // The world keeps the last vessel made from class 64, not the set pieces'.
  ASSERT_NE(TheEnemyAnimVessel, nullptr);
  // Class 65 comes after class 64 in the table, so a set-piece vessel that took over the pointer
  // would show here by its flag.
  EXPECT_EQ(static_cast<CharacterEntity*>(TheEnemyAnimVessel)->kindFlags & EKF_SETPIECEVESSEL, 0u);
  EXPECT_EQ(SetPieceVessels.size(), 1u);
  // The list's memory goes with its last vessel: the engine heap's check at
  // the end of a world would report it otherwise.
  for (CharacterEntity* c : characters) delete c;
  characters.clear();
  EXPECT_TRUE(SetPieceVessels.empty());
  // The capacity is checked beside the emptiness because a vector that has merely been emptied
  // keeps its memory.
  EXPECT_EQ(SetPieceVessels.capacity(), 0u);
}

// The engine heap is checked for leaks when the game shuts down: the list of
// set-piece vessels gives its storage back with the stage's last vessel.
TEST_F(Characters, TheLastSetPieceVesselTakesTheListsStorageWithIt) {
  auto* first = dynamic_cast<CharacterEntity*>(CreateCharacterNode(65, "vessel_first"));
  auto* second = dynamic_cast<CharacterEntity*>(CreateCharacterNode(65, "vessel_second"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(SetPieceVessels.size(), 2u);
  // The first deletion takes out one entry and leaves the list in use. The storage may go only
  // with the second, when no vessel is left.
  delete first;
  EXPECT_EQ(SetPieceVessels.size(), 1u);
  delete second;
  EXPECT_TRUE(SetPieceVessels.empty());
  EXPECT_EQ(SetPieceVessels.capacity(), 0u);
}

// The hands do not follow from the grip class, so both columns are needed: kinds 7 and 8 share
// class 3 but take two hands and one, and kinds 5 and 20 share class 1 in the same way. A pair of
// weapons gives class 5 whatever the kind, the class that kind 16 has by itself.
TEST_F(Characters, GripClassAndHandsOfEveryWeaponKind) {
  // kind, grip class, hands
  const int32_t rows[][3] = {{-1, 0, 1}, {0, 0, 1},  {1, 0, 1},  {2, 0, 1},  {3, 0, 1},  {4, 0, 1},
                             {5, 1, 2},  {6, 1, 2},  {7, 3, 2},  {8, 3, 1},  {9, 0, 1},  {10, 2, 2},
                             {11, 2, 2}, {12, 2, 2}, {13, 4, 2}, {14, 0, 1}, {15, 0, 1}, {16, 5, 1},
                             {17, 0, 1}, {18, 0, 1}, {19, 0, 1}, {20, 1, 1}, {21, 1, 1}, {22, 0, 1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r[0]);
    EXPECT_EQ(WeaponGripClassOf(r[0], false), r[1]);
    EXPECT_EQ(WeaponGripClassOf(r[0], true), 5) << "two weapons in two hands";
    EXPECT_EQ(WeaponHandsOf(r[0]), r[2]);
  }
  CharacterEntity* c = make(CK_RUSSIAN_LIGHT);
  EXPECT_EQ(c->GetWeaponHands(), 1) << "no weapon";
  c->currentWeapon = weapon(13);
  EXPECT_EQ(c->GetWeaponHands(), 2);
}

// ---------------------------------------------------------------------------
// Binding
// ---------------------------------------------------------------------------

TEST_F(Characters, BindingFindsTheThirteenBonesAndReleaseForgetsThem) {
  // The count of bound models is a global, so the test compares it with its value beforehand
  // instead of an absolute number.
  const int32_t before = BoundCharacterModels;
  CharacterEntity* c = make(CK_RUSSIAN_MEDIUM);
  EXPECT_EQ(BoundCharacterModels, before + 1);
  for (int32_t b = 0; b < BONE_COUNT; ++b) {
    ASSERT_NE(c->bones[b], nullptr) << CharacterBoneNames[b];
    EXPECT_EQ(c->bones[b], zaFindNode(c->model->instance->nodes, CharacterBoneNames[b])) << CharacterBoneNames[b];
    // Each bone is compared with the ones before it, so two entries that resolved to the same node
    // would fail even if neither is null.
    for (int32_t other = 0; other < b; ++other) EXPECT_NE(c->bones[b], c->bones[other]);
  }
  EXPECT_EQ(c->headNode, c->bones[BONE_HEAD]);
  EXPECT_EQ(c->moveState, MOVE_NOT_STARTED);
  ASSERT_NE(c->hitVolumes, nullptr);
  ASSERT_NE(c->headLook, nullptr);
  // The hit volumes ride on a volume of their own shape.
  int32_t carriers = 0;
  for (CollisionVolume* v : c->allVolumes)
    if (v->shapeKind == CVS_HITVOLUMES && v->hitVolumes == c->hitVolumes) ++carriers;
  EXPECT_EQ(carriers, 1);

  // Release is called directly while the model stays loaded. That allows the second bind below to
  // use the same instance, and shows that the character drops its bones, hit volumes and head look
  // by itself.
  c->OnModelInstanceReleased(c->model);
  EXPECT_EQ(BoundCharacterModels, before);
  EXPECT_EQ(c->hitVolumes, nullptr);
  EXPECT_EQ(c->headLook, nullptr);
  for (ZNodeInstance* b : c->bones) EXPECT_EQ(b, nullptr);
  // A second bind finds its carrier again rather than adding one.
  c->OnModelInstanceBound(c->model);
  carriers = 0;
  for (CollisionVolume* v : c->allVolumes) carriers += v->shapeKind == CVS_HITVOLUMES ? 1 : 0;
  EXPECT_EQ(carriers, 1);
  EXPECT_NE(c->bones[BONE_RWEAPON], nullptr);

  // A missing bone is no reason to refuse the figure: its entry stays null, the head node with it,
  // and the other bones are still found. Code that uses a bone therefore has to check it for null.
  CharacterEntity* noHead = make(CK_RUSSIAN_LIGHT, EKF_NONPLAYABLE | EKF_ENEMY, {}, "bip01 head");
  EXPECT_EQ(noHead->bones[BONE_HEAD], nullptr);
  EXPECT_EQ(noHead->headNode, nullptr);
  EXPECT_NE(noHead->bones[BONE_NECK], nullptr);
}

// The AI and the request object have different lifetimes. The AI is made at the first bind and
// survives a release, being told to rethink at the next bind; the request is dropped at release
// and made again. After two binds the maker has therefore counted one AI and two requests.
TEST_F(Characters, ARebindKeepsTheAIAndMakesANewRequest) {
  StandInControllers makers;
  SetCharacterControllers(&makers);
  CharacterEntity* c = make(CK_RUSSIAN_HEAVY);
  EXPECT_EQ(makers.ais, 1);
  EXPECT_EQ(makers.requests, 1);
  ASSERT_NE(c->ai, nullptr);
  auto* brain = static_cast<StandInBrain*>(c->ai.get());
  EXPECT_EQ(brain->rethinks, 0);
  c->OnModelInstanceReleased(c->model);
  EXPECT_EQ(c->request, nullptr) << "the request object goes with the model";
  c->OnModelInstanceBound(c->model);
  EXPECT_EQ(makers.ais, 1) << "the AI stays";
  EXPECT_EQ(c->ai.get(), brain);
  EXPECT_EQ(brain->rethinks, 1) << "its decisions start again";
  EXPECT_EQ(makers.requests, 2) << "the request object is made anew";
  // Dead when the package left, dead again when it is back.
  c->OnModelInstanceReleased(c->model);
  // The state is written directly and not through SetMoveState, so nothing else of a death happens
  // here: no animation and no camera focus. The bind has to work out from the state alone that the
  // body is dead and hide it.
  c->moveState = MOVE_DEATH;
  c->OnModelInstanceBound(c->model);
  EXPECT_EQ(c->model->opacity, 0.0f);
  EXPECT_GE(brain->stops, 1) << "its AI only records what it would do";
  // A cut-scene actor gets neither request nor AI, and no head look.
  const int requests = makers.requests, ais = makers.ais;
  auto* actor = new CutsceneItemEntity("actor", false);
  characters.push_back(actor);
  actor->model = load(actor, figure({}));
  actor->OnModelInstanceBound(actor->model);
  EXPECT_EQ(makers.requests, requests);
  EXPECT_EQ(makers.ais, ais);
  EXPECT_EQ(actor->headLook, nullptr);
  EXPECT_EQ(actor->ai, nullptr);
  // The makers are a local of this test, so the global pointer to them must be cleared before the
  // test returns. The other tests that hand over their own makers do the same.
  SetCharacterControllers(nullptr);
}

TEST_F(Characters, WithoutAMakerACharacterHasNeitherAINorRequest) {
  // The default before the stage hands one over: the character lives on
  // without, and the non-playable classes make plain characters.
  SetCharacterControllers(nullptr);
  CharacterEntity* c = make(CK_RUSSIAN_HEAVY);
  EXPECT_EQ(c->ai, nullptr);
  EXPECT_EQ(c->request, nullptr);
  // From here to MarkDead the calls are made for their paths without an AI and a request. The
  // character is marked AI-driven on purpose, so that the branches meant for an AI are entered
  // while there is none.
  EXPECT_EQ(c->CreateAI(), nullptr);
  c->aiDriven = 1;
  c->StartCombat();
  c->StopCombat();
  c->Update();
  c->MarkDead();
  CTWorldNode* made = CreateCharacterNode(43, "enemy");
  ASSERT_NE(made, nullptr);
  auto* plain = dynamic_cast<CharacterEntity*>(made);
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->kindFlags & EKF_ENEMY) << "a plain character of the class's role";
  // This node was not put in the fixture's list, so it is deleted here.
  delete made;
}

TEST_F(Characters, TheCharacterDrivesItsAIAndRequestEachFrame) {
  StandInControllers makers;
  SetCharacterControllers(&makers);
  CharacterEntity* c = make(CK_RUSSIAN_HEAVY);
  auto* brain = static_cast<StandInBrain*>(c->ai.get());
  auto* request = static_cast<StandInRequest*>(c->request.get());
  ASSERT_NE(brain, nullptr);
  ASSERT_NE(request, nullptr);
  c->Update();
  EXPECT_EQ(brain->thinks, 0) << "only an AI-driven character thinks";
  c->aiDriven = 1;
  c->Update();
  EXPECT_EQ(brain->thinks, 1);
  // Two updates have run by now and the count is 1, so the first one, made before the character
  // was AI-driven, left the request object alone too.
  EXPECT_EQ(request->updates, 1) << "its request object runs after the AI";
  c->Render();
  EXPECT_EQ(brain->draws, 1);
  EXPECT_EQ(request->renders, 1);
  c->RenderPass3();
  EXPECT_EQ(brain->lateDraws, 1);
  c->SetFollowPath(nullptr);
  EXPECT_EQ(brain->pathRestarts, 1);
  c->FlagActionModeStart();
  EXPECT_EQ(brain->actionModeStarts, 1);
  c->MarkDead();
  // MarkDead reaches both helpers: the AI is switched off, and the request object has death as
  // both its current and its last request.
  EXPECT_EQ(brain->active, 0);
  EXPECT_EQ(request->currentRequest, Request_Death);
  EXPECT_EQ(request->lastRequest, Request_Death);
  // A non-playable one whose AI is dying leaves its action wave, through the maker.
  c->kindFlags |= EKF_NONPLAYABLE;
  brain->state = 6;  // Dying
  c->RetireIfDown();
  EXPECT_EQ(makers.waveKills, std::vector<CharacterEntity*>{c});
  SetCharacterControllers(nullptr);
  // The count stays at 1, which shows that the call went through without reaching the old makers
  // after they were taken away.
  c->RetireFromActionWave();  // without a maker no wave hears of it
  EXPECT_EQ(makers.waveKills.size(), 1u);
}

// The node is filled in by hand as the level would: its properties, one state, and the name of the
// actor for that state. OnLoad then copies the start values, builds the body's volume and makes
// the model.
TEST_F(Characters, LoadingReadsTheLevelProperties) {
  texp_CharacterEntity properties;
  properties.m_sWeap1 = 22;  // no weapon: the weapons' loads are the weapon tests' concern
  properties.m_sWeap2 = 22;
  properties.m_startSniping = 1;
  properties.m_health = 77;
  properties.m_assignedPath = CTNodeRef{0, nullptr};
  auto* c = new CharacterEntity("loaded", CK_RUSSIAN_LIGHT);
  characters.push_back(c);
  c->m_class = &properties;
  c->m_stateCount = 1;
  std::snprintf(c->m_stateActorNames[0], sizeof c->m_stateActorNames[0], "%s", "figure");
  // The place is set before OnLoad because the first look-at point is taken from it: a character
  // that has not been told to look anywhere looks at its own position.
  c->m_position.x = 5.0f, c->m_position.z = -7.0f;
  c->OnLoad(nullptr, 0);
  EXPECT_EQ(c->startSniping, 1);
  EXPECT_EQ(c->startHealth, 77);
  EXPECT_EQ(c->lookAtPoint.x, 5.0f);
  EXPECT_EQ(c->lookAtPoint.z, -7.0f);
  EXPECT_EQ(c->categoryMask, uint32_t(COLLIDE_CHARACTERS));
  EXPECT_EQ(c->collisionFlags & 0x0F, 0x0Fu);
  ASSERT_EQ(c->collisionVolumes.size(), 1u) << "the body's sphere";
  EXPECT_EQ(c->collisionVolumes[0]->shapeKind, CVS_SPHERE);
  EXPECT_NEAR(c->collisionVolumes[0]->worldMin[1], 0.0f, 1e-4f) << "it stands on the feet";
  EXPECT_NE(c->model, nullptr) << "the model is made, to be loaded with its sector";
  // The properties are a local of this test while the character lives until TearDown, so the
  // pointer is taken away first.
  c->m_class = nullptr;
}

TEST_F(Characters, CombatStartsAndStopsThroughTheAI) {
  StandInControllers makers;
  SetCharacterControllers(&makers);
  CharacterEntity* c = make(CK_RUSSIAN_MEDIUM);
  auto* brain = static_cast<StandInBrain*>(c->ai.get());
  ASSERT_NE(brain, nullptr);
  brain->state = 1;  // Idle
  c->StartCombat();
  EXPECT_TRUE(brain->combat.empty()) << "only an AI-driven character";
  c->aiDriven = 1;
  c->StartCombat();
  EXPECT_EQ(c->moveState, MOVE_STAND) << "a body not yet started starts first";
  c->StopCombat();
  brain->state = 3;  // Action
  c->StartCombat();
  c->StopCombat();
  EXPECT_EQ(brain->combat, (std::vector<int32_t>{1, 2})) << "into Action from Idle; back to Idle from Action";
  SetCharacterControllers(nullptr);
}

// Distance cuts the update short, but not before a dying character has been seen to. The move
// state stays at not started in both far updates, so the hidden model comes from the check of the
// AI's state and not from a death animation.
TEST_F(Characters, AFarDyingCharacterIsMarkedDeadWithoutMoving) {
  controlledHero(CK_DRESKO);
  CharacterEntity* far = make(CK_RUSSIAN_LIGHT);
  StandInBrain fakeAI(far);
  far->ai = &fakeAI;
  // One unit beyond 40000 along x, with the hero left where he was made.
  far->transform.position = ZVector{40001.0f, 0, 0, 1};
  fakeAI.state = 1;  // Idle
  far->Update();
  EXPECT_EQ(far->moveState, MOVE_NOT_STARTED) << "nothing of a far character moves";
  EXPECT_EQ(far->model->opacity, 1.0f);
  fakeAI.state = 6;  // Dying
  far->Update();
  EXPECT_EQ(far->model->opacity, 0.0f) << "a far dying character is dead";
  EXPECT_EQ(far->moveState, MOVE_NOT_STARTED);
  far->ai = nullptr;
  // Near the hero the first update starts the body.
  far->transform.position = ZVector{100.0f, 0, 0, 1};
  far->Update();
  EXPECT_EQ(far->moveState, MOVE_STAND);
  EXPECT_EQ(far->GetPlayingAnim(ANIM_BODY), crc("e_1h_s_aim"));
}

// Three conditions must hold together, and each later row breaks one: weapon 9 in place of 13, no
// sniping, and the hero in place of an enemy. The second update of each row shows that the mark on
// the character keeps a glint from being made again.
TEST_F(Characters, OnlyASnipersRifleGlints) {
  ActiveEffectManager = new CEffectManager;
  PlayerEntity* hero = controlledHero(CK_DRESKO);
  struct Row {
    int32_t weaponKind;
    uint8_t sniping;
    bool isHero;
    int32_t glint;
  };
  for (const Row& r : {Row{13, 1, false, 1}, Row{9, 1, false, 0}, Row{13, 0, false, 0}, Row{13, 1, true, 0}}) {
    // The trace number joins the two columns: kind 13 with sniping reads as 131, without it as
    // 130. The hero's row reads 131 as well, so a failure there is told apart by its place in the
    // loop.
    SCOPED_TRACE(r.weaponKind * 10 + r.sniping);
    CharacterEntity* c = r.isHero ? hero : make(CK_RUSSIAN_LIGHT);
    c->startSniping = r.sniping;
    c->currentWeapon = weapon(r.weaponKind);
    c->Update();
    EXPECT_EQ(c->glintMade, r.glint);
    c->Update();
    EXPECT_EQ(c->glintMade, r.glint) << "once per character";
  }
  delete ActiveEffectManager;
  ActiveEffectManager = nullptr;
}

TEST_F(Characters, AnimationEventsSetTheFaceAndTheClip) {
  // The dropped clip asks the world for the clip's place (none given: no clip).
  static int32_t poses = 0;
  // The counter is static because a local class cannot use an ordinary local variable of the
  // function around it. A static keeps its value between runs, hence the reset.
  poses = 0;
  struct PoseOnly final : ClipDropSurroundings {
    bool Pose(CharacterEntity*, ClipDropPose*) override {
      ++poses;
      return false;
    }
    bool CastRay(const ZVector&, const ZVector&, ClipDropHit*) override { return false; }
    ZActorInstance* ClipInstance(int32_t) override { return nullptr; }
    bool HeroRotation(ZQuaternion*) override { return false; }
  } poseOnly;
  ClipDropSurroundings* savedClips = TheClipDropSurroundings();
  SetClipDropSurroundings(&poseOnly);
  CharacterEntity* c = make(CK_RUSSIAN_LIGHT);
  CCharacterFace face(nullptr);
  // The face is a local of this test, as is the clip's surroundings above. Both are taken away
  // again at the end, the face by a null pointer and the surroundings by putting the saved ones
  // back, so that TearDown meets neither.
  c->face = &face;
  c->currentWeapon = weapon(WK_RIFLE_AK);
  c->currentWeapon->rounds = 100;
  c->currentWeapon->clip = 0;
  // A start value that no step expects, so that the first event, which asks for expression 0, has
  // something to change.
  face.SetExpression(9);
  // The face events, events of neither, the reload (the clip refilled), the
  // clip into the hand and out of it, and the dropped clip.
  const struct {
    int32_t event, expression;
    bool reloaded;
    int32_t clipInHand, poses;
  } steps[] = {{52, 0, false, 0, 0},  {55, 3, false, 0, 0},  {67, 15, false, 0, 0},
               {68, 15, false, 0, 0}, {51, 15, false, 0, 0}, {28, 15, true, 0, 0},
               {70, 15, true, 1, 0},  {71, 15, true, 0, 0},  {22, 15, true, 0, 1}};
  // The three face events fit event minus 52: 52 gives 0, 55 gives 3 and 67 gives 15. Events 51
  // and 68, just outside, leave 15 standing. The steps build on each other: after event 28 has
  // filled the empty clip from the 100 rounds it stays filled, and the clip put in the hand by 70
  // is gone after 71.
  for (const auto& step : steps) {
    c->OnAnimEvent(c->model, nullptr, step.event, nullptr);
    EXPECT_EQ(face.expression, step.expression) << step.event;
    EXPECT_EQ(c->currentWeapon->clip > 0, step.reloaded) << step.event;
    EXPECT_EQ(c->currentWeapon->clipInHand, step.clipInHand) << step.event;
    EXPECT_EQ(poses, step.poses) << step.event;
  }
  c->face = nullptr;
  SetClipDropSurroundings(savedClips);
}

// A pair of pistols: "fire" shoots the right hand's, "left_fire" its twin in
// the left (both weapons spend a round then); each leaves its flag on the
// model for the rest of the frame, and the character's next update clears
// them. A right-hand shot after a left one in the same frame stays right.
TEST_F(Characters, TheLeftHandsShotComesFromTheTwin) {
  CharacterEntity* c = make(CK_RUSSIAN_LIGHT);
  CWeapon* right = weapon(WK_PISTOL_9MM);
  CWeapon* left = weapon(WK_PISTOL_9MM);
  right->twin = left;
  // Both pistols start with ten in the clip, so the expected counts can be followed by hand. A
  // right shot makes 9 and 10; a left shot takes one from each, giving 8 and 9; a left and a right
  // shot in one frame give 7 and 8, then 6 and 8.
  for (CWeapon* w : {right, left}) w->owner = c, w->rounds = w->initialRounds = 30, w->clip = 10;
  c->currentWeapon = right;
  const struct {
    std::vector<int32_t> events;  // of one frame
    int32_t rightClip, leftClip;
    uint32_t flags;
  } frames[] = {
      {{ANIMEVENT_FIRE}, 9, 10, kFireEventFlag},
      {{ANIMEVENT_LEFT_FIRE}, 8, 9, kLeftFireEventFlag},
      {{ANIMEVENT_LEFT_FIRE, ANIMEVENT_FIRE}, 6, 8, kFireEventFlag | kLeftFireEventFlag},
      {{}, 6, 8, 0},
  };
  for (const auto& f : frames) {
    // The update comes before the frame's events because it clears the flags of the frame before.
    // With the two swapped, the flags would be gone before they are compared.
    c->Update();
    for (int32_t e : f.events) c->OnAnimEvent(c->model, nullptr, e, nullptr);
    EXPECT_EQ(right->clip, f.rightClip) << f.events.size();
    EXPECT_EQ(left->clip, f.leftClip) << f.events.size();
    EXPECT_EQ(c->model->flags & (kFireEventFlag | kLeftFireEventFlag), f.flags) << f.events.size();
  }
  c->currentWeapon = nullptr;
}

// Several surfaces share a sound, and the rows take more than one of some groups to pin the
// grouping: 10 and 45 both give 8, 13 and 43 both give 9. A surface without a sound of its own
// gets 4 and is written to the log, which the last check looks for.
TEST_F(Characters, FootstepsSoundTheirSurface) {
  const int32_t rows[][2] = {{0, 4},  {3, 4},  {6, 4},  {1, 5},  {2, 7},  {9, 6},  {46, 6},
                             {10, 8}, {45, 8}, {13, 9}, {43, 9}, {5, 10}, {19, 10}};
  for (const auto& r : rows) EXPECT_EQ(CharacterEntity::FootstepSound(r[0]), r[1]) << r[0];
  // As far as the other characters' shots: the world's scale (60 by
  // default), lowered with it by the stages that lower it.
  const float saved = WorldSoundRange;
  for (float scale : {60.0f, 25.0f}) {
    WorldSoundRange = scale;
    // The range is a hundred times the scale, so 60 gives 6000 and 25 gives 2500. It is read at
    // the time of the call, and a stage that changes the scale changes the footsteps with it.
    EXPECT_FLOAT_EQ(CharacterEntity::FootstepRange(), scale * 100.0f);
  }
  WorldSoundRange = saved;
  EXPECT_TRUE(logged("Unhandled surface type for footsteps\n"));
}

TEST_F(Characters, TheSharedSetOutlivesADeletedCharacter) {
  CharacterEntity* a = make(CK_RUSSIAN_LIGHT);
  CharacterEntity* b = make(CK_RUSSIAN_LIGHT);
  CAnimSet* set = a->animSet;
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(b->animSet, set);
  EXPECT_EQ(CAnimSet::SharedUsers(ANIMSET_NONHERO), 2);
  // The first entry is the first character made. It leaves the list before it is deleted, since
  // TearDown would otherwise delete it a second time.
  characters.erase(characters.begin());
  delete a;
  // The set is counted by its users and not owned by the character that caused it to be made: two
  // users become one, the address stays the same, and the one left can still look up and play from
  // it.
  EXPECT_EQ(CAnimSet::PeekShared(ANIMSET_NONHERO), set) << "the other character still uses the set";
  EXPECT_EQ(CAnimSet::SharedUsers(ANIMSET_NONHERO), 1);
  EXPECT_EQ(b->QueueEnemyAnim(ANIM_BODY, EnemyAnim::e_1h_s_breathe, 1, 0, 1.0f, kDefaultAnimBlend), 1);
  EXPECT_EQ(b->GetPlayingAnim(ANIM_BODY), crc("e_1h_s_breathe"));
}

TEST_F(Characters, ASetForgetsTheSegmentsOfAModelThatGoes) {
  // Without a vessel the first character's own segments fill the shared
  // slots; when its sector goes, no other character may read them.
  CharacterEntity* first = make(CK_RUSSIAN_LIGHT);
  CharacterEntity* second = make(CK_RUSSIAN_LIGHT);
  // Playing the animation is what fills the slot: the segment is looked up on the first
  // character's model and its address kept in the set both characters share. That address would
  // point into a model that has gone if the slot were not emptied with it.
  ASSERT_EQ(first->PlayEnemyAnim(ANIM_BODY, EnemyAnim::e_1h_s_aim, 1, 0, 1.0f, kDefaultAnimBlend), 1);
  CAnimSet* set = first->animSet;
  ASSERT_NE(set->slots[EnemyAnim::e_1h_s_aim], nullptr);
  first->OnSectorDeactivated();
  EXPECT_FALSE(first->model->loaded);
  EXPECT_EQ(set->slots[EnemyAnim::e_1h_s_aim], nullptr);
  ASSERT_EQ(second->PlayEnemyAnim(ANIM_BODY, EnemyAnim::e_1h_s_aim, 1, 0, 1.0f, kDefaultAnimBlend), 1);
  // The address is compared with the second model's own segment. A slot that had merely become
  // non-null again could still hold the first model's.
  EXPECT_EQ(set->slots[EnemyAnim::e_1h_s_aim], zaFindAnimSegment(second->model->instance, crc("e_1h_s_aim")))
      << "looked up again on a model that is there";
  // A model the set holds nothing of leaves it alone.
  CharacterEntity* hero = make(CK_DRESKO, EKF_PLAYER);
  hero->OnSectorDeactivated();
  EXPECT_NE(set->slots[EnemyAnim::e_1h_s_aim], nullptr);
}

// Walks a hero's death from the fall to the end of the fade. The focus lives in a global that
// points to the dying character, and it follows a camera that is reached through the camera
// manager, so the test builds a game state, a manager and a camera before the hero falls.
TEST_F(Characters, TheCameraFollowsADyingHero) {
  struct Watcher final : HeroDeathWatcher {
    void HeroDied(CharacterEntity*, bool controlled) override { deaths.push_back(controlled); }
    void DeathFadeEnded() override { ++faded; }
    std::vector<bool> deaths;
    int faded = 0;
  } stage;
  SetHeroDeathWatcher(&stage);
  TheGameSettings = new GameSettings;
  auto* state = new GameState(nullptr, "Main Game");
  CurrentMainGameState = state;
  TheCameraManager = new CameraManager;
  auto* camera = new GameCamera(state);
  TheCameraManager->current = camera;
  camera->position = ZVector{0, 0, 0, 1};
  camera->target = ZVector{0, 0, 0, 1};

  PlayerEntity* hero = controlledHero(CK_DRESKO);
  hero->transform.position = ZVector{1000, 0, 0, 1};
  hero->model->Update();
  // The last argument asks for the state's effects as well as its value. Here they are the camera
  // focus on the hero, a fade to full over five seconds, a narrower field of view and the word to
  // the stage.
  hero->SetMoveState(MOVE_DEATH, 0, 1);
  EXPECT_EQ(TheCameraFocus.active, 1);
  EXPECT_EQ(TheCameraFocus.character, hero);
  EXPECT_EQ(state->screenFade->targetAlpha, 1.0f);
  EXPECT_EQ(state->screenFade->duration, 5.0f);
  // The field of view is in radians; this value is 50 degrees.
  EXPECT_FLOAT_EQ(TheGameSettings->targetFovX, 0.8726646f);
  EXPECT_EQ(stage.deaths, std::vector<bool>{true}) << "the stage hears of the controlled hero's fall";
  UpdateCameraFocus();
  // The camera starts at the origin and the hero lies at x 1000, so one step brings the eye to 20
  // and the target to 200. The target runs ahead, and the camera turns to the body faster than it
  // moves there.
  EXPECT_NEAR(camera->position.x, 1000.0f * 0.02f, 1e-3f) << "the eye moves a fiftieth of the way";
  EXPECT_NEAR(camera->target.x, 1000.0f * 0.2f, 1e-3f) << "the target a fifth";
  EXPECT_EQ(stage.faded, 0);
  // The phase is set by hand to skip the five seconds. Two updates follow, because the focus goes
  // on running after the fade and must remember that it has already told the stage.
  state->screenFade->phase = ScreenFade::PHASE_DONE;
  UpdateCameraFocus();
  UpdateCameraFocus();
  EXPECT_EQ(stage.faded, 1) << "the stage hears of the end of the fade once";
  // A deleted character leaves no focus behind.
  for (size_t i = 0; i < characters.size(); ++i)
    if (characters[i] == hero) characters.erase(characters.begin() + long(i));
  delete hero;
  EXPECT_EQ(TheCameraFocus.active, 0);
  UpdateCameraFocus();
  SetHeroDeathWatcher(nullptr);

  // Without a watcher (the default) a hero dies and the fade ends with
  // nothing else.
  PlayerEntity* other = controlledHero(CK_FENWALD);
  other->SetMoveState(MOVE_DEATH, 0, 1);
  EXPECT_EQ(TheCameraFocus.character, other);
  state->screenFade->phase = ScreenFade::PHASE_DONE;
  UpdateCameraFocus();
  EXPECT_EQ(TheCameraFocus.faded, 1);
  // The focus still points to the second hero, who lives until TearDown, so it is stopped before
  // the camera and the game state it works on are deleted.
  StopCameraFocus();

  TheCameraManager->current = nullptr;
  delete camera;
  delete TheCameraManager;
  TheCameraManager = nullptr;
  CurrentMainGameState = nullptr;
  delete state;
  delete TheGameSettings;
  TheGameSettings = nullptr;
}

// ---------------------------------------------------------------------------
// Animation ids through the requests
// ---------------------------------------------------------------------------

TEST_F(Characters, EnemyRunsAndWalksByWeightClassAndTheWalkCheat) {
  // Animation 0 is a run and 3 a walk, and the character's weight picks the variant. For a medium
  // Russian 0 gives the medium run; with the cheat on it gives the medium walk, unless the
  // character does not allow the cheat. A walk asked for stays a walk without the cheat.
  struct Row {
    int32_t kind;
    bool cheat;
    uint8_t allow;
    int32_t id;
    const char* plays;
  };
  const Row rows[] = {
      {CK_RUSSIAN_MEDIUM, false, 1, 0, "e_1h_s_run_medium"}, {CK_RUSSIAN_MEDIUM, true, 1, 0, "e_1h_s_walk_medium"},
      {CK_RUSSIAN_MEDIUM, true, 0, 0, "e_1h_s_run_medium"},  {CK_RUSSIAN_MEDIUM, false, 1, 3, "e_1h_s_walk_medium"},
      {CK_COLOMBIAN_LIGHT, false, 1, 0, "e_1h_s_run_light"}, {CK_COLOMBIAN_LIGHT, true, 1, 0, "e_1h_s_walk_light"},
      {CK_SOLENKA, false, 1, 0, "e_1h_s_run_light"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.plays) + (r.cheat ? " cheat" : ""));
    // The cheat is not a setting but a word of the game's statistics: with 3 in it the cheat is
    // on, with 0 it is off. It is written for each row, so no row depends on the one before.
    GameStatsRecords[2].words[76 + 5] = r.cheat ? 3 : 0;
    CharacterEntity* c = make(r.kind);
    c->allowWalkCheat = r.allow;
    ASSERT_EQ(c->PlayEnemyAnim(ANIM_BODY, r.id, 1, 0, 1.0f, kDefaultAnimBlend), 1);
    EXPECT_EQ(c->GetPlayingAnim(ANIM_BODY), crc(r.plays));
    EXPECT_EQ(c->GetEnemyAnimHash(r.id), crc(r.plays)) << "the hash query follows the same variants";
  }
}

// The one-handed fire is the id asked for in each row, and the weapon decides what plays. Kind 5
// gives the shotgun's fire; if the figure lacks that, the two-handed breathe; if it lacks both,
// the one-handed breathe. Kind 9, a one-handed weapon, and no weapon at all keep the id as it is.
TEST_F(Characters, EnemyWeaponBlocksAndTheirFallbacks) {
  struct Row {
    int32_t weaponKind;
    int32_t id;
    std::vector<std::string> without;
    const char* plays;
  };
  const Row rows[] = {
      {5, EnemyAnim::e_1h_s_fire, {}, "e_2h_s_shotgun_fire"},
      {9, EnemyAnim::e_1h_s_fire, {}, "e_1h_s_fire"},
      {10, EnemyAnim::e_1h_s_fire, {}, "e_2h_s_fire"},
      {5, EnemyAnim::e_1h_s_fire, {"e_2h_s_shotgun_fire"}, "e_2h_s_breathe"},
      {5, EnemyAnim::e_1h_s_fire, {"e_2h_s_shotgun_fire", "e_2h_s_breathe"}, "e_1h_s_breathe"},
      {-1, EnemyAnim::e_1h_s_fire, {}, "e_1h_s_fire"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.plays) + " for weapon kind " + std::to_string(r.weaponKind));
    // Each row needs its own resolved set: no other character holds it.
    for (CharacterEntity* c : characters) delete c;
    characters.clear();
    CharacterEntity* c = make(CK_RUSSIAN_LIGHT, EKF_NONPLAYABLE | EKF_ENEMY, r.without);
    // The fallbacks build on the one-handed breathe once it is known.
    c->GetEnemyAnim(EnemyAnim::e_1h_s_breathe);
    if (r.weaponKind >= 0) c->currentWeapon = weapon(r.weaponKind);
    ASSERT_EQ(c->PlayEnemyAnim(ANIM_UPPER, r.id, 0, 0, 1.0f, kDefaultAnimBlend), 1);
    EXPECT_EQ(c->GetPlayingAnim(ANIM_UPPER), crc(r.plays));
  }
}

// The breathe is left out beside the aim, so no fallback to it can hide the failed lookup. The
// first request returns 0 and leaves the channel empty.
TEST_F(Characters, AMissingEnemyAnimationIsBorrowedFromTheVesselOnce) {
  // The character's own model has no aim; without a vessel nothing plays.
  CharacterEntity* c = make(CK_RUSSIAN_LIGHT, EKF_NONPLAYABLE | EKF_ENEMY, {"e_1h_s_aim", "e_1h_s_breathe"});
  EXPECT_EQ(c->QueueEnemyAnim(ANIM_BODY, EnemyAnim::e_1h_s_aim, 1, 0, 1.0f, kDefaultAnimBlend), 0);
  EXPECT_EQ(c->GetPlayingAnim(ANIM_BODY), 0u);
  // With a vessel that carries it, the lookup retries after the share.
  auto* vessel = dynamic_cast<EnemyAnimVessel*>(CreateCharacterNode(64, "vessel"));
  ASSERT_NE(vessel, nullptr);
  characters.push_back(vessel);
  vessel->model = load(vessel, figure({}));
  // The set is emptied so that the lookup starts afresh and does not rest on anything kept from
  // the failed request above.
  c->animSet->Clear();
  EXPECT_EQ(c->QueueEnemyAnim(ANIM_BODY, EnemyAnim::e_1h_s_aim, 1, 0, 1.0f, kDefaultAnimBlend), 1);
  EXPECT_EQ(c->GetPlayingAnim(ANIM_BODY), crc("e_1h_s_aim"));
  // When the vessel's model goes, the character is back on its own data.
  c->OnModelInstanceReleased(vessel->model);
  EXPECT_EQ(zaFindAnimSegment(c->model->instance, crc("e_1h_s_aim")), nullptr);
  EXPECT_EQ(c->animSet->slots[EnemyAnim::e_1h_s_aim], nullptr) << "the set forgets the borrowed segments";
}

// The remap depends on a two-handed weapon being in the hands: kind 10 turns the one-handed
// breathe into the two-handed one, and the same weapon holstered leaves it alone, as do kind 0 and
// no weapon. The lowered-gun breathe ends at the same two-handed breathe as the raised one.
TEST_F(Characters, HeroIdsTakeTheTwoHandedRemap) {
  struct Row {
    int32_t weaponKind;  // -1 none
    uint8_t holstered;
    int32_t id;
    const char* plays;
  };
  const Row rows[] = {
      {10, 0, HeroAnim::p_1h_s_breathe, "p_2h_s_breathe"}, {10, 1, HeroAnim::p_1h_s_breathe, "p_1h_s_breathe"},
      {0, 0, HeroAnim::p_1h_s_breathe, "p_1h_s_breathe"},  {-1, 0, HeroAnim::p_1h_s_breathe, "p_1h_s_breathe"},
      {10, 0, HeroAnim::p_1h_s_breathe_np, "p_2h_s_breathe"}, {5, 0, HeroAnim::p_1h_s_fire, "p_2h_s_fire"},
      {10, 0, HeroAnim::p_g_c_grenade, "p_g_c_grenade"},   // 113 and above are never remapped
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.plays);
    CharacterEntity* c = make(CK_DRESKO, EKF_PLAYER);
    c->holstered = r.holstered;
    if (r.weaponKind >= 0) c->currentWeapon = weapon(r.weaponKind);
    ASSERT_EQ(c->PlayPlayerAnim(ANIM_BODY, r.id, 1, 0, 1.0f, kDefaultAnimBlend, 0), 1);
    EXPECT_EQ(c->GetPlayingAnim(ANIM_BODY), crc(r.plays));
  }
}

TEST_F(Characters, BystandersWalkWithHeroAnimationsWithoutTakingEnemySlots) {
  // A police officer starts its body with the heroes' breathe, which stays
  // its whole-body rest; an enemy of the same set then asks for the enemy id
  // of the same number and must get its own animation. Everyone's locomotion
  // follows the controlled hero's raised gun.
  controlledHero(CK_DRESKO);
  CharacterEntity* officer = make(CK_POLICE, EKF_NONPLAYABLE | EKF_NPC);
  CharacterEntity* enemy = make(CK_RUSSIAN_LIGHT);
  // The test rests on both using one set. With a set each, the clash of numbers it looks for could
  // not happen.
  ASSERT_EQ(officer->animSet, enemy->animSet);
  officer->Update();
  EXPECT_EQ(officer->moveState, MOVE_STAND);
  EXPECT_EQ(officer->GetPlayingAnim(ANIM_BODY), crc("p_1h_s_breathe"));
  EXPECT_EQ(officer->GetPlayerAnimHash(HeroAnim::p_1h_s_breathe), crc("p_1h_s_breathe"));
  officer->StopAnimChannel(ANIM_BODY);
  EXPECT_EQ(officer->GetPlayingAnim(ANIM_BODY), crc("p_1h_s_breathe")) << "the breathe is the body's idle";
  // If the two lists are renumbered this stops the build, because the test would then pass without
  // asking for the same slot number twice.
  static_assert(int32_t(HeroAnim::p_1h_s_breathe) == int32_t(EnemyAnim::e_1h_s_sidestep_e));
  ASSERT_EQ(enemy->PlayEnemyAnim(ANIM_BODY, EnemyAnim::e_1h_s_sidestep_e, 0, 0, 1.0f, kDefaultAnimBlend), 1);
  EXPECT_EQ(enemy->GetPlayingAnim(ANIM_BODY), crc("e_1h_s_sidestep_e"));
}

// The idle is what a channel falls back to when nothing else is playing, so setting it on an empty
// channel shows at once as the animation playing. Clearing it and asking for an unknown hash both
// end in an empty channel; the old idle does not linger.
TEST_F(Characters, IdlesByHashAndTheRestAnimation) {
  PlayerEntity* c = controlledHero(CK_DRESKO);
  c->SetIdleAnimByHash(ANIM_BODY, crc("p_1h_s_breathe"), 1);
  EXPECT_EQ(c->GetPlayingAnim(ANIM_BODY), crc("p_1h_s_breathe"));
  c->SetIdleAnimByHash(ANIM_BODY, 0, 1);
  EXPECT_EQ(c->GetPlayingAnim(ANIM_BODY), 0u) << "hash 0 clears the idle";
  c->SetIdleAnimByName(ANIM_BODY, "p_1h_c_breathe", 1);
  EXPECT_EQ(c->GetPlayingAnim(ANIM_BODY), crc("p_1h_c_breathe"));
  c->SetIdleAnimByHash(ANIM_BODY, crc("no such animation"), 1);
  EXPECT_EQ(c->GetPlayingAnim(ANIM_BODY), 0u) << "a failed lookup clears the idle";
  // Weapon 11 is two-handed, so the idle set by id goes through the hero's remap and is remembered
  // in its remapped form. The idles set by hash and by name above do not take that way.
  c->currentWeapon = weapon(11);
  c->SetHeroIdleAnim(HeroAnim::p_1h_s_breathe);
  EXPECT_EQ(c->breatheAnim, HeroAnim::p_2h_s_breathe);
}

// The sequence is a queue of eight ids with the playing one at its head. AddToAnimSequence
// appends, PlaySequenceAnim starts one on a node, and the end callback takes the head off and
// starts the next or, with the queue empty, lets the node go.
TEST_F(Characters, TheHerosSequence) {
  PlayerEntity* hero = controlledHero(CK_FENWALD);
  hero->currentWeapon = weapon(10);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(hero->AddToAnimSequence(HeroAnim::p_1h_s_breathe), 1) << i;
  EXPECT_EQ(hero->AddToAnimSequence(HeroAnim::p_1h_s_breathe), 0) << "the ninth has no room";
  EXPECT_EQ(hero->GetSequenceHead(), HeroAnim::p_2h_s_breathe) << "stored after the remap";
  hero->ClearAnimSequence();
  EXPECT_EQ(hero->GetSequenceHead(), 0);

  ZNodeInstance* node = hero->bones[BONE_SPINE1];
  ASSERT_NE(node, nullptr);
  // The id given here is stored as it is, although the weapon is two-handed and the figure has a
  // two-handed fire. AddToAnimSequence, by contrast, remaps on entry, as the holster two calls
  // further down shows.
  hero->PlaySequenceAnim(HeroAnim::p_1h_s_fire, node, 0, 0.1f);
  EXPECT_EQ(hero->sequenceActive, 1);
  EXPECT_EQ(hero->GetSequenceHead(), HeroAnim::p_1h_s_fire);
  EXPECT_NE(node->flags & ZNODEFLAG_EXCLUDED, 0) << "the node plays apart from the body";
  EXPECT_EQ(hero->AddToAnimSequence(HeroAnim::p_1h_s_holster), 1) << "stored as the two-handed holster";
  // A flush does not advance the sequence.
  EXPECT_EQ(CharacterEntity::OnSequenceAnimEnd(1, hero->model->instance, node, nullptr, nullptr), 0);
  EXPECT_EQ(hero->GetSequenceHead(), HeroAnim::p_1h_s_fire);
  // The end moves on to the next entry, then lets the node rejoin the body.
  EXPECT_EQ(CharacterEntity::OnSequenceAnimEnd(0, hero->model->instance, node, nullptr, nullptr), 1);
  EXPECT_EQ(hero->GetSequenceHead(), HeroAnim::p_2h_s_holster);
  EXPECT_EQ(hero->sequenceActive, 1);
  // The second end finds nothing after the holster: the head becomes 0, the sequence is no longer
  // active, and the node loses the flag that kept it out of the body's animation.
  EXPECT_EQ(CharacterEntity::OnSequenceAnimEnd(0, hero->model->instance, node, nullptr, nullptr), 1);
  EXPECT_EQ(hero->GetSequenceHead(), 0);
  EXPECT_EQ(hero->sequenceActive, 0);
  EXPECT_EQ(node->flags & ZNODEFLAG_EXCLUDED, 0);
}

// ---------------------------------------------------------------------------
// Locomotion, turning, head look
// ---------------------------------------------------------------------------

TEST_F(Characters, LocomotionStatesChooseTheirAnimations) {
  // The two columns are the hero's animation ids with the gun raised and lowered. Some states give
  // one id for both, such as 9 and 17 to 25; states 15 and 16 repeat the ids of 7 and 8, and 31
  // those of 0. A -1 means that the state has no animation in this table.
  struct Row {
    int32_t state;
    int32_t raised, lowered;
  };
  const Row rows[] = {
      {0, 39, 40},   {1, 60, 96},   {2, 66, 102},  {3, 59, 95},   {4, 63, 99},   {5, 62, 98},   {6, 61, 97},
      {7, 65, 101},  {8, 64, 100},  {9, 49, 49},   {10, 50, 91},  {11, 48, 89},  {12, 53, 94},  {13, 52, 93},
      {14, 51, 92},  {15, 65, 101}, {16, 64, 100}, {17, 18, 18},  {18, 24, 24},  {19, 25, 25},  {20, 26, 26},
      {21, 27, 27},  {22, 28, 28},  {23, 29, 29},  {24, 30, 30},  {25, 31, 31},  {26, -1, -1},  {27, -1, -1},
      {28, -1, -1},  {29, -1, -1},  {30, -1, -1},  {31, 39, 40},  {32, -1, -1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(CharacterEntity::MoveStateAnim(r.state, true), r.raised) << r.state;
    EXPECT_EQ(CharacterEntity::MoveStateAnim(r.state, false), r.lowered) << r.state;
  }

  PlayerEntity* hero = controlledHero(CK_DRESKO);
  hero->gunRaisedTimer = 0.0f;
  hero->SetMoveState(1, 0, 0);
  EXPECT_EQ(hero->moveState, 1);
  EXPECT_EQ(hero->GetPlayingAnim(ANIM_BODY), 0u) << "without play only the value changes";
  // State 1 with the gun lowered is id 96 in the table, which is the walk without a raised gun. In
  // the same way state 9 gives 49 and state 11 gives 89 below.
  hero->SetMoveState(1, 0, 1);
  EXPECT_EQ(hero->GetPlayingAnim(ANIM_BODY), crc("p_1h_s_walk_n_np"));
  hero->SetMoveState(9, 0, 1);
  EXPECT_EQ(hero->GetPlayingAnim(ANIM_BODY), crc("p_1h_s_jog_n")) << "the north jog keeps its raised animation";
  hero->SetMoveState(11, 0, 1);
  EXPECT_EQ(hero->GetPlayingAnim(ANIM_BODY), crc("p_1h_s_jog_e_np"));
  hero->SetMoveState(MOVE_RUN, 0, 1);
  // An animation that the figure lacks empties the channel. The jog from before does not go on
  // playing, so the check also proves that the request was really made.
  EXPECT_EQ(hero->GetPlayingAnim(ANIM_BODY), 0u) << "the figure carries no lowered run";
  hero->gunRaisedTimer = 1.0f;
  hero->SetMoveState(MOVE_RUN, 0, 1);
  EXPECT_EQ(hero->GetPlayingAnim(ANIM_BODY), crc("p_1h_s_run_fp"));
  hero->SetMoveState(MOVE_ROLL_NORTH, 0, 1);
  EXPECT_EQ(hero->GetPlayingAnim(ANIM_BODY), crc("p_g_s_roll_n"));
  // Crouched, a walk plays the raised standing walk, barely moving.
  hero->SetCrouched(1);
  hero->gunRaisedTimer = 0.0f;
  hero->SetMoveState(1, 0, 1);
  EXPECT_EQ(hero->GetPlayingAnim(ANIM_BODY), crc("p_1h_s_walk_n"));
  const ZNodeInstance* root = hero->model->rootNode;
  ASSERT_NE(root, nullptr);
  ASSERT_NE(root->channels, nullptr);
  const ZAnimChannel& ch = root->channels[root->currentChannel];
  EXPECT_LT(std::abs(ch.speed), 512 / 10) << "speed 0.01";
  hero->SetMoveState(MOVE_DEATH, 0, 1);
  const uint32_t death = hero->GetPlayingAnim(ANIM_BODY);
  // The death is picked from several animations, and a pick that this figure does not carry leaves
  // the channel empty, so 0 is accepted as well. What is remembered as the rest animation is the
  // first death in any case.
  EXPECT_TRUE(death == crc("p_g_s_death01") || death == crc("p_g_s_death02") || death == 0u);
  EXPECT_EQ(hero->breatheAnim, HeroAnim::p_g_s_death01);
}

// A positive value sets the crouch, 0 clears it and -1 toggles it. The rows share one character,
// because a toggle depends on the row before: after 5 it is set, the first -1 clears it and the
// second sets it again. Setting or clearing twice changes nothing more.
TEST_F(Characters, CrouchingSetsTogglesAndClears) {
  CharacterEntity* c = make(CK_POLICE, EKF_NONPLAYABLE | EKF_NPC);
  const int32_t rows[][2] = {{5, 1}, {-1, 0}, {-1, 1}, {0, 0}, {0, 0}, {1, 1}, {1, 1}};
  for (const auto& r : rows) {
    c->SetCrouched(r[0]);
    EXPECT_EQ(c->IsCrouched(), r[1] != 0) << r[0];
  }
}

TEST_F(Characters, TurningTowardsAPoint) {
  CharacterEntity* c = make(CK_POLICE, EKF_NONPLAYABLE | EKF_NPC);
  struct Row {
    float x, z;
  };
  for (const Row& r : {Row{100, 0}, Row{0, 100}, Row{-100, -100}, Row{0, -50}}) {
    c->transform.rotation = ZQuaternion{0, 0, 0, 1};
    c->lookAtPoint = ZVector{r.x, 500.0f, r.z, 1.0f};  // the height plays no part
    // At rate 1 and the fixture's frame factor of 1 the whole turn is made in a single call, so
    // the facing can be compared with the direction to the point straight away.
    c->turnRate = 1.0f;
    c->SetTargetFacing();
    ZVector f;
    c->GetForward(&f);
    // The character stands at the origin, so x and z are already the direction, and dividing by
    // the length gives the expected facing. The point at -100, -100 is 141.4 away, which makes
    // both parts -0.707.
    const float len = std::sqrt(r.x * r.x + r.z * r.z);
    EXPECT_NEAR(f.x, r.x / len, 1e-4f) << r.x << "," << r.z;
    EXPECT_NEAR(f.y, 0.0f, 1e-4f);
    EXPECT_NEAR(f.z, r.z / len, 1e-4f);
  }
  // Half the remaining turn per 1/60 s at rate 0.5.
  c->transform.rotation = ZQuaternion{0, 0, 0, 1};
  c->lookAtPoint = ZVector{100, 0, 0, 1};
  ZVector start;
  c->GetForward(&start);
  c->turnRate = 0.5f;
  c->SetTargetFacing();
  ZVector f;
  c->GetForward(&f);
  // Headings are angles about the vertical axis taken from x and z. They are compared through
  // AngleDifference because a plain subtraction would be wrong where the angle wraps round.
  const float before = std::atan2(start.x, start.z), after = std::atan2(f.x, f.z);
  EXPECT_NEAR(AngleDifference(after, before), AngleDifference(std::atan2(1.0f, 0.0f), before) * 0.5f, 1e-3f);
  // The home transform takes the present place and facing as the ones to keep: the look-at point
  // becomes the character's own position and the target rotation the current one, so no turn is
  // left over from before.
  c->StoreHomeTransform();
  EXPECT_EQ(c->lookAtPoint.x, c->transform.position.x);
  EXPECT_EQ(c->targetRotation.w, c->transform.rotation.w);
}

// The limit of 0.6981317 radians is 40 degrees to either side. A target at 0.3 is reached in full,
// while one at -1.2 or straight behind gives the limit. The test compares magnitudes, so the side
// is not checked.
TEST_F(Characters, TheHeadTurnsAtMostFortyDegrees) {
  CharacterEntity* c = make(CK_POLICE, EKF_NONPLAYABLE | EKF_NPC);
  CharacterEntity* other = make(CK_SWAT, EKF_NONPLAYABLE | EKF_NPC);
  ASSERT_NE(c->headLook, nullptr);
  ZQuaternion wanted;
  c->headLook->WantedRotation(&wanted);
  EXPECT_FLOAT_EQ(wanted.w, 1.0f) << "no target: straight ahead";
  c->headLook->target = other;
  ZVector ahead;
  c->GetForward(&ahead);
  struct Row {
    float angle;     // where the target stands, from the body's facing
    float expected;  // head turn, magnitude
  };
  for (const Row& r : {Row{3.14159265f, 0.6981317f}, Row{0.3f, 0.3f}, Row{-1.2f, 0.6981317f}, Row{0.0f, 0.0f}}) {
    ZVector d = ahead;
    zVectorRotateYInPlace(&d, r.angle);
    other->transform.position = ZVector{d.x * 300.0f, 0, d.z * 300.0f, 1};
    c->headLook->WantedRotation(&wanted);
    // The angle of a rotation is twice the arc cosine of w. The absolute value is taken because a
    // quaternion and its negative are the same rotation, and the minimum keeps a w that rounding
    // has pushed above 1 from giving an invalid number.
    const float turn = 2.0f * std::acos(std::min(1.0f, std::abs(wanted.w)));
    EXPECT_NEAR(turn, r.expected, 1e-3f) << r.angle;
  }
  // In a cover pose the body faces away: a target ahead lies behind the head.
  CharacterEntity* hero = make(CK_DRESKO, EKF_PLAYER);
  hero->headLook->target = other;
  ZVector heroAhead;
  hero->GetForward(&heroAhead);
  other->transform.position = ZVector{heroAhead.x * 300.0f, 0, heroAhead.z * 300.0f, 1};
  hero->headLook->WantedRotation(&wanted);
  EXPECT_NEAR(2.0f * std::acos(std::min(1.0f, std::abs(wanted.w))), 0.0f, 1e-3f);
  // Nothing has moved since the check above, which gave 0. Only the animation differs, and it is
  // enough to send the wanted turn to the limit.
  ASSERT_EQ(hero->PlayPlayerAnim(ANIM_BODY, HeroAnim::p_1h_c_wb_reload, 1, 0, 1.0f, kDefaultAnimBlend, 0), 1);
  hero->headLook->WantedRotation(&wanted);
  EXPECT_NEAR(2.0f * std::acos(std::min(1.0f, std::abs(wanted.w))), 0.6981317f, 1e-3f);
  // The head goes there at pi radians a second.
  other->transform.position = ZVector{-ahead.x * 300.0f, 0, -ahead.z * 300.0f, 1};
  c->headLook->current = ZQuaternion{0, 0, 0, 1};
  // A tenth of a second allows 0.314 radians, which is 18 degrees. That lies below the 40 degrees
  // wanted, so what is measured is the speed and not the limit. SetUp sets the frame time anew for
  // the next test.
  FrameTime = 0.1f;
  c->headLook->Update();
  EXPECT_NEAR(2.0f * std::acos(std::min(1.0f, std::abs(c->headLook->current.w))), 0.1f * 3.14159265f, 1e-3f);
}

// ---------------------------------------------------------------------------
// Sight and walk lines, standing cylinders
// ---------------------------------------------------------------------------

class CharacterWorld : public Characters {
 protected:
  // One active sector is made the whole of the world that the sight and ray queries look through.
  // The walls and characters of a test have to be entered in it to be found.
  void SetUp() override {
    Characters::SetUp();
    sector = std::make_unique<WorldSectorBaseBase>("main", nullptr, nullptr);
    sector->active = 1;
    sectors[0] = sector.get();
    SetQuerySectors(sectors, 1);
  }
  // The characters are cut off from the sector before anything is deleted. The sector itself goes
  // last: the base TearDown empties the list of sectors to query, so that list does not refer to a
  // sector already destroyed.
  void TearDown() override {
    for (CharacterEntity* c : characters) c->sector = nullptr;
    for (CollisionEntity* e : walls) delete e;
    walls.clear();
    Characters::TearDown();
    sector.reset();
  }
  // A wall across x between x0 and x1, from the ground to the height.
  void wall(float x0, float x1, float height) {
    auto* e = new CollisionEntity("wall");
    e->m_flags |= CTNODE_ENABLED;
    e->categoryMask = COLLIDE_LANDSCAPE;
    e->collisionFlags |= CF_COLLIDABLE | CF_RAYTEST;
    auto* v = new CollisionVolume;
    v->shapeKind = CVS_AABOX;
    v->geometryKind = ZBODYTYPE_AABOX;
    v->BoxMin() = ZVector{x0, 0, -500, 1};
    v->BoxMax() = ZVector{x1, height, 500, 1};
    const float mn[3] = {x0, 0, -500}, mx[3] = {x1, height, 500};
    for (int a = 0; a < 3; ++a) v->worldMin[a] = e->boundsMin[a] = mn[a], v->worldMax[a] = e->boundsMax[a] = mx[a];
    e->AddVolume(v, true, true);
    sector->GrowBoxes(mn, mx);
    sector->collision.rayTest.AddUnique(e);
    sector->collision.collidable.AddUnique(e);
    walls.push_back(e);
  }
  // Unlike make(), this places the character in the sector and builds its collision volumes before
  // the model is bound. The sector's list of non-playables is filled by hand, and a hero is left
  // out of it, which the ray test relies on.
  CharacterEntity* standing(float x, uint32_t role = EKF_NONPLAYABLE | EKF_ENEMY) {
    auto* c = new CharacterEntity("figure", CK_RUSSIAN_LIGHT);
    c->kindFlags |= role;
    c->m_flags |= CTNODE_ENABLED;
    c->sector = sector.get();
    c->transform.position = ZVector{x, 0, 0, 1};
    characters.push_back(c);
    c->CreateCollisionVolumes();
    c->model = load(c, figure({}));
    c->OnModelInstanceBound(c->model);
    if (role & EKF_NONPLAYABLE) SectorNonPlayables(sector.get()).push_back(c);
    return c;
  }

  std::unique_ptr<WorldSectorBaseBase> sector;
  WorldSectorBaseBase* sectors[1] = {};
  std::vector<CollisionEntity*> walls;
};

// The low wall reaches 60, far under the heads at about 160, so the line of sight passes above it
// while the walk line near the ground is stopped. The wall begins at x 190, which makes a walk to
// 150 clear. The high wall stands at 290 to 300, between the second character at 400 and the
// origin, but not between it and 350.
TEST_F(CharacterWorld, SightAndWalkLinesStopAtWalls) {
  CharacterEntity* a = standing(0);
  CharacterEntity* b = standing(400);
  // A low wall: the heads see over it, the feet do not pass.
  wall(190, 210, 60);
  EXPECT_TRUE(a->CanSeeCharacter(b));
  EXPECT_TRUE(a->CanSeePoint(ZVector{400, 150, 0, 1}));
  EXPECT_FALSE(a->IsWalkLineClear(ZVector{400, 0, 0, 1}));
  EXPECT_TRUE(a->IsWalkLineClear(ZVector{150, 0, 0, 1})) << "short of the wall";
  EXPECT_TRUE(a->IsWalkLineClear(ZVector{-300, 0, 0, 1})) << "the other way";
  // A high wall hides them from each other.
  wall(290, 300, 400);
  EXPECT_FALSE(a->CanSeeCharacter(b));
  EXPECT_FALSE(b->CanSeePoint(ZVector{0, 150, 0, 1}));
  EXPECT_TRUE(b->CanSeePoint(ZVector{350, 150, 0, 1}));
}

TEST_F(CharacterWorld, OnlyAMeshNamesTheSurfaceUnderfoot) {
  CharacterEntity* c = standing(0);
  EXPECT_EQ(c->SurfaceUnderfoot(), 0) << "nothing below";
  wall(-50, 50, 0.0f);  // a box floor under the feet
  // The wall was made with height 0, so its top lies level with the feet. Its lower side is now
  // moved down to -10 in the shape, the volume's bounds and the entity's bounds, which have to
  // agree for a ray to find it.
  walls.back()->allVolumes[0]->BoxMin().y = walls.back()->allVolumes[0]->worldMin[1] = -10.0f;
  walls.back()->boundsMin[1] = -10.0f;
  EXPECT_EQ(c->SurfaceUnderfoot(), 0) << "a box has no surface of its own";
}

// Each character counts as an upright cylinder around its position, without regard to the bones.
// The any-character test goes through the sector's non-playables and can leave one out; the single
// test asks about the one it is given, whoever that is, which is why the hero is hit by the second
// and not the first.
TEST_F(CharacterWorld, RaysAgainstStandingCylinders) {
  CharacterEntity* a = standing(0);
  CharacterEntity* b = standing(300);
  CharacterEntity* hero = standing(-300, EKF_PLAYER);
  // The second vector of a ray is its full extent, not a unit direction: from z -200 with 400 to
  // go it ends at z 200, crossing the line of z 0 on which the characters stand.
  auto across = [](float x, float y) { return WorldRay{{x, y, -200, 1}, {0, 0, 400, 1}}; };
  WorldRay r = across(300, 100);
  EXPECT_TRUE(RayHitsAnyCharacter(&r, nullptr));
  r = across(300, 100);
  EXPECT_FALSE(RayHitsAnyCharacter(&r, b)) << "the one ignored";
  r = across(300, 100);
  EXPECT_TRUE(RayHitsCharacter(&r, b));
  r = across(300, 100);
  EXPECT_FALSE(RayHitsCharacter(&r, a));
  r = across(300, 250);
  EXPECT_FALSE(RayHitsCharacter(&r, b)) << "over the head";
  r = across(150, 100);
  EXPECT_FALSE(RayHitsAnyCharacter(&r, nullptr)) << "between them";
  r = across(-300, 100);
  EXPECT_FALSE(RayHitsAnyCharacter(&r, nullptr)) << "the heroes are not non-playable";
  EXPECT_TRUE(RayHitsCharacter(&r, hero));
  // A ray without length has no direction and hits nothing, even though it has the same x and
  // height as a ray that does hit.
  WorldRay zero{{300, 100, -200, 1}, {0, 0, 0, 1}};
  EXPECT_FALSE(RayHitsCharacter(&zero, b));
  r = across(300, 100);
  // The reasons for passing a character over are tried one at a time. The flag is put back before
  // the next is taken away, so each refusal has a single cause.
  b->collisionFlags &= ~uint32_t(CF_RAYTEST);
  EXPECT_FALSE(RayHitsCharacter(&r, b)) << "not ray-testable";
  b->collisionFlags |= CF_RAYTEST;
  b->m_flags &= ~uint32_t(CTNODE_ENABLED);
  EXPECT_FALSE(RayHitsAnyCharacter(&r, nullptr)) << "its node is not enabled";
  b->m_flags |= CTNODE_ENABLED;
  sector->active = 0;
  EXPECT_FALSE(RayHitsCharacter(&r, b)) << "its sector is not active";
  EXPECT_FALSE(RayHitsAnyCharacter(&r, nullptr));
}

TEST_F(CharacterWorld, TheWorldsRaysFindTheBodyParts) {
  CharacterEntity* c = standing(0);
  EXPECT_EQ(SectorCharacters(sector.get()).size(), 1u);
  // The hit volumes follow the bones and have to be moved to them before a ray can meet them. In
  // the game this is part of the frame; here the test does it.
  c->hitVolumes->Update();
  // At a height of 135 the ray passes the middle of the body just above the upper spine bone at
  // 130, so it meets a body part. The mask limits the cast to characters, and no more than four
  // hits are taken.
  WorldRay r{{0, 135, -200, 1}, {0, 0, 400, 1}};
  WorldHit hits[4];
  ASSERT_GE(RayCastWorld(&r, COLLIDE_CHARACTERS, 0, 4, hits, nullptr), 1);
  EXPECT_EQ(hits[0].entity, c);
  // Marked dead, the body leaves the sector's characters.
  c->MarkDead();
  EXPECT_TRUE(SectorCharacters(sector.get()).empty());
  EXPECT_TRUE(SectorNonPlayables(sector.get()).empty());
  EXPECT_EQ(c->model->opacity, 0.0f);
}

TEST_F(CharacterWorld, APropsSecondMeshIsTheOneCharactersMeet) {
  // Two empty grid meshes stand in for the level's: the volume refers to both.
  ZCollisionMesh first{}, second{};
  struct Row {
    uint32_t crc;
    int32_t type;
    int32_t prim;
    bool second;
  };
  // The second mesh is taken when three things hold: the reference has a name hash, it is a
  // collision mesh, and the prop's shape is kind 1. The first row has all three and each of the
  // others lacks one. The two meshes are told apart by their addresses alone, so empty ones will
  // do.
  for (const Row& r : {Row{0x1234, ZRESOURCETYPE_CMES, 1, true}, Row{0, ZRESOURCETYPE_CMES, 1, false},
                       Row{0x1234, ZRESOURCETYPE_TEXR, 1, false}, Row{0x1234, ZRESOURCETYPE_CMES, 2, false}}) {
    SCOPED_TRACE(r.crc + r.type * 10 + r.prim * 100);
    texp_CollisionEntity properties;
    properties.m_collisionPrim = properties.m_rayTestPrim = r.prim;
    properties.m_characterCollisionMesh = CTResourceRef{r.crc, reinterpret_cast<ZResource*>(&second), 0, r.type};
    CollisionEntity crate("crate");
    crate.m_class = &properties;
    std::snprintf(crate.m_meshName, sizeof crate.m_meshName, "%s", "crate");
    crate.m_collisionMesh = &first;
    crate.BuildVolumes();
    ASSERT_EQ(crate.allVolumes.size(), 1u);
    const CollisionVolume* v = crate.allVolumes[0];
    if (r.prim == 1) {
      EXPECT_EQ(v->meshes[0], &first);
    }
    EXPECT_EQ(v->meshes[1], r.second ? &second : nullptr);
    crate.m_class = nullptr;
  }
}

// The model as the game loads it: from the sector's package when it arrives.
class CharacterPackages : public Characters {
 protected:
  // Writes a real package to the test's folder, holding the figure and a floor of two triangles,
  // and loads it through the package manager. The tests below then take their models and meshes
  // from the package's handle in place of the fixture's in-memory images.
  void SetUp() override {
    Characters::SetUp();
    assetkit::PackageWriter allpaks(1);
    assetkit::PackageWriter sector(zkStringCRC("tovenarmain") & 0x7FFFFFFF);
    sector.AddFile("figure", figure({}), {assetkit::Tag("ACTR")});
    // A floor of surface 13 (grass) under the origin.
    assetkit::CmesGeometry floor;
    floor.vertices = {{-100, 0, -100}, {100, 0, -100}, {100, 0, 100}, {-100, 0, 100}};
    floor.triangles = {assetkit::CmesTriangle{{0, 2, 3}, 13}, assetkit::CmesTriangle{{0, 1, 2}, 13}};
    sector.AddFile("floor", assetkit::WriteCmesGrid(floor, 2, 1, 2), {assetkit::Tag("CMES")});
    allpaks.AddPackage("tovenarmain", sector);
    ASSERT_TRUE(allpaks.Write(folder() + "allpaks.pc"));
    resources = new GameResourceManager;
    packages = new CPackageManager;
    char name[] = "tovenarmain";
    packages->RequestPackage(name, 4, 0, 0);
    // The package arrives in the background, so Fixup is called in a loop until the manager has
    // settled and is no longer busy. The loop gives up after 60000 rounds with a sleep of a
    // millisecond each, about a minute or more, and the checks that follow then fail the test
    // instead of letting it hang.
    for (int i = 0; i < 60000 && !(packages->IsSettled() && !packages->IsBusy()); ++i) {
      packages->Fixup();
      zkSleep(1);
    }
    package = packages->FindPackageByCrc(zkStringCRC("tovenarmain"));
    ASSERT_NE(package, nullptr);
    ASSERT_NE(package->handle, nullptr);
  }
  // The characters are deleted here and not left to the base, because their models use data of the
  // package and must go before its manager. The base TearDown then finds an empty list.
  void TearDown() override {
    for (CharacterEntity* c : characters) delete c;
    characters.clear();
    delete packages;
    delete resources;
    Characters::TearDown();
  }
  GameResourceManager* resources = nullptr;
  CPackageManager* packages = nullptr;
  CPackage* package = nullptr;
};

// Loading and binding are separate steps and have to come in this order: LoadResources fetches the
// model from the package, and OnSectorActivated binds it to the bones. OnSectorDeactivated undoes
// both, so the pair has to be called again when the package returns.
TEST_F(CharacterPackages, TheSectorsPackageBindsAndReleasesTheModel) {
  auto* c = new CharacterEntity("someone", CK_COLOMBIAN_HEAVY);
  c->kindFlags |= EKF_NONPLAYABLE | EKF_ENEMY;
  characters.push_back(c);
  c->m_stateCount = 1;
  std::snprintf(c->m_stateActorNames[0], sizeof c->m_stateActorNames[0], "%s", "figure");
  const int32_t before = BoundCharacterModels;
  c->LoadResources(package->handle);
  ASSERT_NE(c->model, nullptr);
  EXPECT_TRUE(c->model->loaded);
  EXPECT_EQ(c->m_instance, nullptr) << "the node's own instance is not made";
  c->OnSectorActivated();
  EXPECT_EQ(BoundCharacterModels, before + 1);
  EXPECT_NE(c->bones[BONE_SPINE], nullptr);
  EXPECT_NE(c->hitVolumes, nullptr);
  c->OnSectorDeactivated();
  EXPECT_FALSE(c->model->loaded);
  EXPECT_EQ(BoundCharacterModels, before);
  EXPECT_EQ(c->bones[BONE_SPINE], nullptr);
  // And back again when the package returns.
  c->LoadResources(package->handle);
  c->OnSectorActivated();
  EXPECT_TRUE(c->model->loaded);
  EXPECT_NE(c->bones[BONE_HEAD], nullptr);
  // A model the package lacks leaves the character without one, and bound to nothing.
  auto* ghost = new CharacterEntity("ghost", CK_COLOMBIAN_LIGHT);
  characters.push_back(ghost);
  // The log message names both the model and the node, so the node's name is filled in by hand
  // here.
  std::snprintf(ghost->m_name, sizeof ghost->m_name, "%s", "ghost");
  ghost->m_stateCount = 1;
  std::snprintf(ghost->m_stateActorNames[0], sizeof ghost->m_stateActorNames[0], "%s", "nobody");
  ghost->LoadResources(package->handle);
  ghost->OnSectorActivated();
  ASSERT_NE(ghost->model, nullptr);
  EXPECT_FALSE(ghost->model->loaded);
  EXPECT_TRUE(logged("the model \"nobody\" of \"ghost\" is not in its package"));
  EXPECT_EQ(ghost->bones[BONE_SPINE], nullptr);
  // A character whose model failed to load still goes through the frame. These two calls have no
  // result to compare; they must simply get through without bones or an instance.
  ghost->Update();
  ghost->Render();
}

TEST_F(CharacterPackages, FootstepsHearTheMeshUnderfoot) {
  auto* mesh = reinterpret_cast<ZCollisionMesh*>(zLoadResource(package->handle, "floor", ZRESOURCETYPE_CMES, 0));
  ASSERT_NE(mesh, nullptr);
  WorldSectorBaseBase sector("main", nullptr, nullptr);
  sector.active = 1;
  WorldSectorBaseBase* sectors[1] = {&sector};
  SetQuerySectors(sectors, 1);
  CollisionEntity ground("ground");
  ground.m_flags |= CTNODE_ENABLED;
  ground.categoryMask = COLLIDE_LANDSCAPE;
  ground.collisionFlags |= CF_COLLIDABLE | CF_RAYTEST;
  auto* v = new CollisionVolume;
  v->shapeKind = CVS_MESH;
  v->geometryKind = ZBODYTYPE_MESH;
  v->meshes[0] = mesh;
  ZMatrix identity;
  zMatrixScale(&identity, 1.0f, 1.0f, 1.0f);
  v->SetMatrix(identity);
  // The update works out the volume's world bounds from its mesh and matrix. It has to come before
  // the entity's bounds are copied from them, or those would not cover the floor.
  v->Update(ZVector{0, 0, 0, 1});
  ground.AddVolume(v, true, true);
  for (int a = 0; a < 3; ++a) ground.boundsMin[a] = v->worldMin[a], ground.boundsMax[a] = v->worldMax[a];
  // The floor is flat at height 0, so its box would have no thickness. A margin of one above and
  // below gives the ray's box test something to pass through.
  ground.boundsMin[1] -= 1.0f, ground.boundsMax[1] += 1.0f;
  sector.GrowBoxes(ground.boundsMin, ground.boundsMax);
  sector.collision.rayTest.AddUnique(&ground);

  auto* c = new CharacterEntity("walker", CK_POLICE);
  characters.push_back(c);
  c->transform.position = ZVector{10, 0, 10, 1};
  // The character stands at 10, 10, inside the floor that reaches 100 to each side. The triangle
  // below names surface 13, which the footstep table turns into sound 9. At x 500 there is no
  // floor, and the surface is 0 again.
  EXPECT_EQ(c->SurfaceUnderfoot(), 13);
  c->PlayFootstep();
  EXPECT_EQ(c->groundSurface, 13);
  EXPECT_EQ(CharacterEntity::FootstepSound(c->groundSurface), 9);
  c->transform.position = ZVector{500, 0, 10, 1};
  EXPECT_EQ(c->SurfaceUnderfoot(), 0) << "off the floor";
  // The sector and the ground are locals, so the links between them and from the query list are
  // undone before they go out of scope.
  SetQuerySectors(nullptr, 0);
  sector.collision.rayTest.Remove(&ground);
  ground.sector = nullptr;
}

// ---------------------------------------------------------------------------
// Cut-scene actors
// ---------------------------------------------------------------------------

TEST_F(Characters, CutsceneActorsBindTheirSpeakersOnce) {
  // The speech state is a global, so the test starts from a fresh one and puts a fresh one back at
  // the end.
  TheCutsceneSpeech = CutsceneSpeechState{};
  auto* a = new CutsceneItemEntity("cs_fenwald_tamsk", false);
  auto* b = new CutsceneItemEntity("fenwald_double", false);
  characters.push_back(a);
  characters.push_back(b);
  // The level gives the nodes their names.
  std::snprintf(a->m_name, sizeof a->m_name, "%s", "cs_fenwald_tamsk");
  std::snprintf(b->m_name, sizeof b->m_name, "%s", "fenwald_double");
  // Faces with a mouth to move; the scene's track and its player.
  CCharacterFace faceA(nullptr), faceB(nullptr);
  faceA.morphCount = faceB.morphCount = 1;
  a->face = &faceA;
  b->face = &faceB;
  // The track and its player are empty: no sound is played, and the test only looks at which face
  // has been given the track's address.
  ZLipSync track{};
  ZLipSyncPlayer trackPlayer{};
  TheCutsceneSpeech.lipSync = &track;
  TheCutsceneSpeech.player = &trackPlayer;
  a->BindSpeakers();
  EXPECT_EQ(faceA.lipSync, nullptr) << "before the speech stream starts";
  TheCutsceneSpeech.streamStarted = 1;
  // The first actor's name holds two of the speakers, so it takes slots 1 and 5. The second
  // actor's name holds the first speaker too, but the slot is taken and its face gets no track.
  // The first actor asks again to show that binding twice alters nothing.
  a->BindSpeakers();
  b->BindSpeakers();
  a->BindSpeakers();
  EXPECT_EQ(faceA.lipSync, &track) << "the first actor speaks for both its names";
  EXPECT_EQ(faceB.lipSync, nullptr);
  EXPECT_EQ(TheCutsceneSpeech.bound[1], 2);  // fenwald
  EXPECT_EQ(TheCutsceneSpeech.bound[5], 2);  // tamsk
  EXPECT_EQ(TheCutsceneSpeech.faces[5], a->face);
  EXPECT_EQ(TheCutsceneSpeech.faces[1], a->face) << "the second actor of the same name does not take the slot";
  // The face, the track and the player are locals. The lip sync is stopped and the faces are taken
  // off the actors while these still exist, since the actors live on until TearDown.
  faceA.StopLipSync();
  a->face = nullptr;
  b->face = nullptr;
  TheCutsceneSpeech = CutsceneSpeechState{};
}

TEST_F(Characters, AVesselIsNeverDrawnNorUpdated) {
  auto* vessel = new EnemyAnimVessel("vessel");
  characters.push_back(vessel);
  // Both flags are set beforehand so that OnLoad has something to clear; a node that never had
  // them would prove nothing.
  vessel->m_flags |= CTNODE_ENABLED | CTNODE_VISIBLE;
  vessel->OnLoad(nullptr, 0);
  EXPECT_EQ(vessel->m_flags & (CTNODE_ENABLED | CTNODE_VISIBLE), 0u);
  vessel->model = load(vessel, figure({}));
  vessel->Update();
  // An ordinary character's first update near the hero takes it to standing. The vessel stays at
  // not started although it has a model, so its update does nothing to the body.
  EXPECT_EQ(vessel->moveState, MOVE_NOT_STARTED);
  // Sharing gives another model the vessel's animations.
  CharacterEntity* c = make(CK_RUSSIAN_LIGHT, EKF_NONPLAYABLE | EKF_ENEMY, {"e_1h_s_fire"});
  EXPECT_EQ(zaFindAnimSegment(c->model->instance, crc("e_1h_s_fire")), nullptr);
  // The figure was built without the fire animation, and the lookup just above fails. After the
  // share the same lookup on the same instance succeeds, so borrowed segments are found in the
  // same way as a model's own.
  vessel->ShareAnimations(c->model);
  EXPECT_NE(zaFindAnimSegment(c->model->instance, crc("e_1h_s_fire")), nullptr);
}

}  // namespace

// The hero's demo data read back the way the game reads it: the packages
// through the engine's package reader, models through the actor loader
// (with an instance posed and animated), textures and collision meshes
// through their own checks, and the demo stage through the level reader
// with the game's exported classes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/actor/zactor.h"
#include "engine/collision/zcollision.h"
#include "engine/display/texture.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zmaths.h"
#include "engine/kernel/zresource.h"
#include "game/characters/animnames.h"
#include "game/characters/weapontables.h"
#include "game/tovenar/tovenar.h"
#include "game/world/sectorpackage.h"
#include "tools/demodata/demo_decals.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demo_weapons.h"
#include "tools/demodata/demodata.h"
#include "tools/demodata/demostage.h"

namespace {

std::string gLog;
ZLogStream gStream;
void Echo(const char* line) { gLog += line; }
uint32_t Frames() { return 0; }
int64_t Ticks() { return 0; }

std::string& folder() {
  static std::string f;
  return f;
}

// The kernel's services, the actor and collision loaders and the game's
// level classes, and the data set written once for every test.
class DemoEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    zMakeCRCTable();
    zInitTimer();
    zInitEvents();
    ASSERT_EQ(zInitHeap(nullptr, 128u << 20), 1);
    zInitResourceTypes();
    zInitResources();
    zkOpenLog(&gStream, "", ZLOG_CONSOLE);
    zkSetLogEchoHook(Echo);
    zkSetLog(&gStream);
    ASSERT_EQ(zaInitActorModule(), 1);
    zcRegisterResourceHandlers();
    CTSetClocks(Frames, Ticks, 1000);
    ASSERT_EQ(TovenarRuntimeInitialise(), 1);
    folder() = (std::filesystem::temp_directory_path() / ("qw_demodata_" + std::to_string(::getpid()))).string();
    demodata::Options options;
    options.videos = false;
    std::string error;
    ASSERT_TRUE(demodata::Write(folder(), options, &error)) << error;
  }
  void TearDown() override {
    CTRuntimeShutdown();
    zFreeAllResources();
    zaShutdownActorModule();
    zkSetLogEchoHook(nullptr);
    zShutdownEvents();
    std::error_code ec;
    std::filesystem::remove_all(folder(), ec);
  }
};
const bool kRegistered = (::testing::AddGlobalTestEnvironment(new DemoEnvironment), true);

class HeroData : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog.clear();
    allpaks_ = zkLoadPackage(nullptr, (folder() + "/allpaks").c_str(), nullptr);
    ASSERT_NE(allpaks_, nullptr) << gLog;
  }
  void TearDown() override {
    for (ZActorInstance* i : instances_) zaDeleteActorInstance(i);
    zFreeAllResources();
    for (auto& [name, p] : packages_) zkClosePackage(p, 0);
    if (allpaks_ != nullptr) zkClosePackage(allpaks_, 0);
  }
  // A nested package of allpaks, loaded whole.
  ZPackage* package(const std::string& name) {
    auto it = packages_.find(name);
    if (it != packages_.end()) return it->second;
    ZPackage* p = zkLoadPackage(allpaks_, name.c_str(), nullptr);
    EXPECT_NE(p, nullptr) << name << ": " << gLog;
    packages_[name] = p;
    return p;
  }
  ZPackage* stagePackage() {
    char resource[256], name[300];
    FormatSectorResourceName("", demodata::DemoStageLayout::kWorldName, "main", true, resource, sizeof resource);
    FormatSectorPackageName(resource, name, sizeof name);
    return package(name);
  }
  ZActor* model(ZPackage* p, const std::string& file) {
    if (p == nullptr) return nullptr;
    return reinterpret_cast<ZActor*>(zLoadResource(p, file.c_str(), ZRESOURCETYPE_ACTR, ZRESOURCE_GROUP_NONE));
  }
  ZActorInstance* instance(ZActor* m) {
    ZActorInstance* i = zaCreateActorInstance(nullptr, m, 4, __FILE__, __LINE__);
    if (i != nullptr) instances_.push_back(i);
    return i;
  }
  // The texture check of the display on a file of the package.
  ZTexrCheck texture(ZPackage* p, const std::string& file, ZTexrLayout* layout) {
    ZPackageEntry* e = zkFindPackageEntryByName(p, file.c_str());
    if (e == nullptr) return ZTEXR_SHORT;
    return zCheckTexrImage(zkGetPackageFileData(p, e), e->size, layout);
  }

  ZPackage* allpaks_ = nullptr;
  std::map<std::string, ZPackage*> packages_;
  std::vector<ZActorInstance*> instances_;
};

// The bones the characters, the heroes and the weapons find by name.
const char* const kBonesLookedUp[] = {
    // the character's 13, in its order
    "bip01 pelvis", "bip01 spine", "bip01 spine1", "bip01 spine2", "bip01 neck", "bip01 l clavicle",
    "bip01 r clavicle", "rweapon", "bip01 head", "bip01 l hand", "bip01 r hand", "bip01 l foot", "bip01 r foot",
    // the hero's hand, the holster bones of the weapons
    "lweapon", "bip01 r thigh",
    // the body parts the hit volumes ride on
    "bip01 l toe0", "bip01 l calf", "bip01 l thigh", "bip01 l upperarm", "bip01 l forearm", "bip01 l finger0",
    "bip01 r toe0", "bip01 r calf", "bip01 r upperarm", "bip01 r forearm", "bip01 r finger0"};

TEST_F(HeroData, TheHeroAndTheVesselCarryEveryBoneAndEveryAnimationOfTheirTables) {
  ZPackage* stage = stagePackage();
  ASSERT_NE(stage, nullptr);
  struct Case {
    const char* file;
    const char* const* names;
    int count;
  } cases[] = {
      {demodata::DemoCharacterLayout::kHeroModel, kHeroAnimNames, kHeroAnimCount},
      {demodata::DemoCharacterLayout::kVesselModel, kEnemyAnimNames, kEnemyAnimCount},
  };
  for (const Case& c : cases) {
    ZActor* m = model(stage, c.file);
    ASSERT_NE(m, nullptr) << c.file << ": " << gLog;
    ZActorInstance* inst = instance(m);
    ASSERT_NE(inst, nullptr);
    for (const char* bone : kBonesLookedUp) EXPECT_NE(zaFindNode(inst->nodes, bone), nullptr) << c.file << " " << bone;
    // Every id's name has a segment of at least two frames; no two segments share a frame.
    std::vector<std::pair<int32_t, int32_t>> ranges;
    for (int id = 0; id < c.count; ++id) {
      const ZAnimSegment* s = zaFindAnimSegmentByName(inst, c.names[id]);
      ASSERT_NE(s, nullptr) << c.file << " lacks " << c.names[id];
      EXPECT_GE(s->start, 0) << c.names[id];
      EXPECT_GE(s->end - s->start, 1 << 10) << c.names[id];
      EXPECT_LT(s->end >> 10, 65536) << c.names[id] << ": key frames are 16-bit";
      ranges.emplace_back(s->start, s->end);
    }
    std::sort(ranges.begin(), ranges.end());
    ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i) EXPECT_GT(ranges[i].first, ranges[i - 1].second) << c.file;
  }
  // The hero's shotgun reload runs by these names too.
  ZActorInstance* hero = instance(model(stage, demodata::DemoCharacterLayout::kHeroModel));
  for (const char* name : {"shotgun_reload_start", "shotgun_reload_loop", "shotgun_reload_end"})
    EXPECT_NE(zaFindAnimSegmentByName(hero, name), nullptr) << name;
}

// Posed at the first frame of the standing breathe, every bone is where the
// skin was bound: its skinning matrix is the identity, so the body stands as
// modelled. A turned or misplaced bind shows here.
TEST_F(HeroData, AtRestTheSkinSitsOnItsBones) {
  ZActor* m = model(stagePackage(), demodata::DemoCharacterLayout::kHeroModel);
  ASSERT_NE(m, nullptr) << gLog;
  EXPECT_GT(zaGetActorVertexCount(m), 0) << "the hero has a body";
  ZActorInstance* inst = instance(m);
  ASSERT_NE(inst, nullptr);
  const ZAnimSegment* rest = zaFindAnimSegmentByName(inst, "p_1h_s_breathe");
  ASSERT_NE(rest, nullptr);
  zaSetNodeTreeAnimationFrame(inst, inst->nodes, rest->start, 1);
  zaUpdateActorInstance(inst, 1);
  ASSERT_NE(inst->skinning, nullptr);
  for (uint32_t b = 0; b < m->boneCount; ++b)
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 4; ++col)
        // Turns to a thousandth; the positions, which gather the 16-bit
        // keys' rounding along the chain, to a twentieth of a unit.
        EXPECT_NEAR(inst->skinning[b][r][col], r == col ? 1.0f : 0.0f, col == 3 ? 0.05f : 1e-3f)
            << "bone " << b << " [" << r << "][" << col << "]";
  // The right hand holds its weapon ahead of the body (the figure faces -z),
  // above the hips.
  const ZVector origin{0, 0, 0, 1};
  ZVector hand{0, 0, 0, 1};
  zaNodePointToWorld(inst, zaFindNode(inst->nodes, "rweapon"), &hand, &origin);
  EXPECT_LT(hand.z, -15.0f);
  EXPECT_GT(hand.y, 100.0f);
}

// The characters walk along their local -z (the way the engine turns an
// orientation into a direction): every figure faces that way at rest and
// while walking, its right side to its right (-x), the weapon in its right
// hand and the head's facing pointing ahead, the toes before the feet. A
// figure facing the other way walks backwards in the game.
TEST_F(HeroData, TheFiguresFaceTheWayTheCharactersWalk) {
  ZQuaternion still{0, 0, 0, 1};
  ZVector ahead;
  zQuaternionToDirection(&ahead, &still, nullptr);
  ASSERT_LT(ahead.z, -0.99f) << "the engine's forward";
  ZActor* hero = model(stagePackage(), demodata::DemoCharacterLayout::kHeroModel);
  ZActor* vessel = model(stagePackage(), demodata::DemoCharacterLayout::kVesselModel);
  ZActor* arm = model(package("general\\effects"), demodata::DemoCharacterLayout::kStuntArmModel);
  ZActor* gun = model(package("general\\weapons"), "models\\pistol_45c.obe");
  ASSERT_TRUE(hero && vessel && arm && gun) << gLog;
  // Where the gun's muzzle sits in the gun's own frame: the barrel runs along its +z.
  ZActorInstance* gunInstance = instance(gun);
  ZVector muzzle{0, 0, 0, 1};
  const ZVector origin{0, 0, 0, 1};
  zaUpdateActorInstance(gunInstance, 1);
  zaNodePointToWorld(gunInstance, zaFindNode(gunInstance->nodes, demodata::DemoWeaponLayout::kMuzzleNode), &muzzle,
                     &origin);
  EXPECT_GT(muzzle.z, 5.0f) << "the barrel runs along the gun's +z";
  const struct {
    const char* what;
    ZActor* model;
    const char* segment;
    float share;
  } cases[] = {
      {"the hero at rest", hero, "p_1h_s_breathe", 0},
      {"the hero mid-stride", hero, "p_1h_s_walk_n", 0.25f},
      {"the hero firing", hero, "p_1h_s_fire", 0.15f},
      {"the enemy vessel", vessel, "e_1h_s_breathe", 0.5f},
      {"the stunt arm", arm, "p_1h_s_breathe", 0},
  };
  for (const auto& c : cases) {
    ZActorInstance* inst = instance(c.model);
    ASSERT_NE(inst, nullptr) << c.what;
    const ZAnimSegment* s = zaFindAnimSegmentByName(inst, c.segment);
    ASSERT_NE(s, nullptr) << c.what;
    const int32_t frames = (s->end - s->start) >> 10;
    zaSetNodeTreeAnimationFrame(inst, inst->nodes, s->start + (int32_t(std::lround(c.share * float(frames))) << 10), 1);
    zaUpdateActorInstance(inst, 1);
    auto at = [&](const char* node, float x, float y, float z) {
      const ZVector local{x, y, z, 1};
      ZVector out{0, 0, 0, 1};
      zaNodePointToWorld(inst, zaFindNode(inst->nodes, node), &out, &local);
      return out;
    };
    auto along = [&](const char* node, float x, float y, float z) {
      const ZVector from = at(node, 0, 0, 0), to = at(node, x, y, z);
      const float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
      const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
      return (dx * ahead.x + dy * ahead.y + dz * ahead.z) / l;
    };
    EXPECT_GT(along("rweapon", muzzle.x, muzzle.y, muzzle.z), 0.95f) << c.what << ": the weapon points ahead";
    EXPECT_GT(along("bip01 head", 0, 0, 10), 0.95f) << c.what << ": the head's +z is its facing";
    EXPECT_LT(at("bip01 r hand", 0, 0, 0).x, -10.0f) << c.what << ": the right hand on the right";
    EXPECT_GT(at("bip01 l hand", 0, 0, 0).x, 10.0f) << c.what;
    EXPECT_LT(at("bip01 r toe0", 0, 0, 0).z, at("bip01 r foot", 0, 0, 0).z) << c.what << ": the toes ahead";
    const ZVector hand = at("rweapon", 0, 0, 0), chest = at("bip01 spine2", 0, 0, 0);
    EXPECT_GT((hand.x - chest.x) * ahead.x + (hand.z - chest.z) * ahead.z, 15.0f) << c.what << ": the hand before the chest";
  }
}

// The poses the animations take, measured where the bones end up: a walk
// swings the feet fore and aft, a crouch lowers the hips with the feet on
// the ground, the dying end up lying down, a surrender raises the hands.
TEST_F(HeroData, TheAnimationsPoseTheBodyAsTheirNamesSay) {
  ZActor* hero = model(stagePackage(), demodata::DemoCharacterLayout::kHeroModel);
  ZActor* vessel = model(stagePackage(), demodata::DemoCharacterLayout::kVesselModel);
  ASSERT_NE(hero, nullptr) << gLog;
  ASSERT_NE(vessel, nullptr) << gLog;
  struct Pose {
    ZVector lFoot, rFoot, pelvis, head, lHand, rHand;
  };
  auto poseAt = [&](ZActor* m, const char* segment, float share) {
    ZActorInstance* inst = instance(m);
    const ZAnimSegment* s = zaFindAnimSegmentByName(inst, segment);
    EXPECT_NE(s, nullptr) << segment;
    Pose p{};
    if (s == nullptr) return p;
    const int32_t frames = (s->end - s->start) >> 10;
    zaSetNodeTreeAnimationFrame(inst, inst->nodes, s->start + (int32_t(std::lround(share * float(frames))) << 10), 1);
    zaUpdateActorInstance(inst, 1);
    const ZVector origin{0, 0, 0, 1};
    auto at = [&](const char* node, ZVector* out) { zaNodePointToWorld(inst, zaFindNode(inst->nodes, node), out, &origin); };
    at("bip01 l foot", &p.lFoot), at("bip01 r foot", &p.rFoot), at("bip01 pelvis", &p.pelvis);
    at("bip01 head", &p.head), at("bip01 l hand", &p.lHand), at("bip01 r hand", &p.rHand);
    return p;
  };
  const Pose rest = poseAt(hero, "p_1h_s_breathe", 0);
  EXPECT_NEAR(rest.lFoot.y, 9, 1);
  EXPECT_NEAR(rest.head.y, 158, 1);
  const Pose walk = poseAt(hero, "p_1h_s_walk_n", 0.25f);
  EXPECT_GT(std::fabs(walk.lFoot.z - walk.rFoot.z), 20) << "the feet apart along the way";
  EXPECT_LT(std::fabs(walk.lFoot.x - rest.lFoot.x), 2) << "not sideways";
  EXPECT_GT(std::min(walk.lFoot.y, walk.rFoot.y), -3) << "above the ground";
  const Pose crouch = poseAt(hero, "p_1h_c_breathe", 0);
  EXPECT_LT(crouch.pelvis.y, rest.pelvis.y - 20);
  EXPECT_NEAR(crouch.lFoot.y, rest.lFoot.y, 12) << "the feet stay on the ground";
  EXPECT_GT(crouch.head.y, crouch.pelvis.y + 40) << "upright";
  const Pose dead = poseAt(hero, "p_g_s_death01", 1);
  EXPECT_LT(dead.head.y, 40) << "lying";
  EXPECT_GT(dead.head.y, -10) << "on the ground, not under it";
  const Pose surrender = poseAt(vessel, "e_g_c_surrender_breathe", 0.5f);
  EXPECT_GT(surrender.lHand.y, surrender.head.y);
  EXPECT_GT(surrender.rHand.y, surrender.head.y);
}

// Playing a segment raises the keywords the game acts on, once each.
TEST_F(HeroData, AnimationsRaiseTheEventsTheHeroAndTheWeaponsActOn) {
  ZActorInstance* inst = instance(model(stagePackage(), demodata::DemoCharacterLayout::kHeroModel));
  ASSERT_NE(inst, nullptr) << gLog;
  static std::vector<std::string> seen;
  zkCreateEvent("ANIMEVENT");
  ZEventClient* client = zkAddEventCallback(
      "ANIMEVENT",
      [](const char*, const char* text, const uint32_t*, void*) {
        // "instance node keyword": keep the keyword.
        std::string t = text;
        seen.push_back(t.substr(t.rfind(' ') + 1));
      },
      nullptr);
  const struct {
    const char* segment;
    std::vector<std::string> keywords;
  } cases[] = {
      {"p_1h_s_fire", {"fire", "eject"}},
      {"p_2h_s_fire", {"fire", "eject"}},
      {"p_1h_s_reload", {"dropclip", "attachclip", "detachclip", "reload"}},
      {"p_2h_s_shotgun_reload_loop", {}},  // shell by shell: the code counts
      {"p_1h_s_holster", {"holster"}},
      {"p_2h_s_draw", {"draw"}},
      {"p_g_s_grenade", {"grenade"}},
      {"p_g_s_roll_n", {"endofroll"}},
      {"p_1h_s_walk_n", {"footstep", "footstep"}},
      {"p_1h_s_breathe", {}},
  };
  for (const auto& c : cases) {
    seen.clear();
    const ZAnimSegment* s = zaFindAnimSegmentByName(inst, c.segment);
    ASSERT_NE(s, nullptr) << c.segment;
    zaPlayNodeAnimation(inst, nullptr, s, 1024, -1, 0, nullptr, nullptr, 1);
    for (int step = 0; step < demodata::SegmentFrames(c.segment) + 4; ++step)
      zaUpdateActorAnimation(inst, inst->nodes, 1.0f, nullptr);
    EXPECT_EQ(seen, c.keywords) << c.segment;
  }
  zkDeleteEventClient(client);
}

// The stunt arm replaces the hero's model on his instance: the same nodes in
// the same order and the same segments, so his animation plays on.
TEST_F(HeroData, TheStuntArmSharesTheHerosNodeTreeAndSegments) {
  ZActor* hero = model(stagePackage(), demodata::DemoCharacterLayout::kHeroModel);
  ZActor* arm = model(package("general\\effects"), demodata::DemoCharacterLayout::kStuntArmModel);
  ASSERT_NE(hero, nullptr) << gLog;
  ASSERT_NE(arm, nullptr) << gLog;
  EXPECT_GT(zaGetActorVertexCount(arm), 0);
  EXPECT_LT(zaGetActorVertexCount(arm), zaGetActorVertexCount(hero)) << "only the arm";
  ZActorInstance* a = instance(hero);
  ZActorInstance* b = instance(arm);
  ASSERT_EQ(a->segmentCount, b->segmentCount);
  for (uint32_t i = 0; i < a->segmentCount; ++i) {
    EXPECT_EQ(a->segments[i].nameCRC, b->segments[i].nameCRC);
    EXPECT_EQ(a->segments[i].start, b->segments[i].start);
    EXPECT_EQ(a->segments[i].end, b->segments[i].end);
  }
  for (const std::string& name : demodata::CharacterNodeNames()) {
    EXPECT_NE(zaFindNode(b->nodes, name.c_str()), nullptr) << name;
  }
  zaChangeActorInstanceModel(arm, a);
  EXPECT_EQ(a->model, arm);
}

// Every weapon kind with assets finds its model (with the muzzle and the
// casing's node), its collision model, its first-person model and its
// textures in "general\weapons" under the names of the weapon table; so do
// the ammunition pickups and the casings.
TEST_F(HeroData, TheWeaponsPackageHoldsEveryKindsAssets) {
  ZPackage* weapons = package("general\\weapons");
  ASSERT_NE(weapons, nullptr);
  // Names as the weapon table spells them, checked letter by letter.
  for (const char* file : {"models\\pistol_45c.obe", "models\\smg_mp5.obe", "models\\tamsk_shotgun.obe",
                           "collision\\rifle_stey.obe", "hiresweapons\\aug_high.obe", "hiresweapons\\enforcer_hi.obe",
                           "textures\\t_metspaz_low.bmp", "hiresweapons\\textures\\t_metm4_carbine.bmp",
                           "ammo pickups\\models\\m4_clip.obe", "ammo pickups\\textures\\t_met_pclip_front.bmp",
                           "shells\\models\\brass_shell_casing.obe", "shells\\textures\\shotgun_casing.bmp"})
    EXPECT_NE(zkFindPackageEntryByName(weapons, file), nullptr) << file;
  for (int kind = 0; kind < 22; ++kind) {
    const WeaponNameRecord& a = kBuiltInWeaponNames[kind];
    if (a.model[0] == '\0') {
      EXPECT_TRUE(kind == 18 || kind == 19) << kind;
      continue;
    }
    struct Model {
      std::string file;
      bool present;
    } models[] = {{std::string("models\\") + a.model + ".obe", true},
                  {std::string("hiresweapons\\") + a.hiresModel + ".obe", a.hiresModel[0] != '\0'}};
    for (const Model& m : models) {
      if (!m.present) continue;
      ZActor* actor = model(weapons, m.file);
      ASSERT_NE(actor, nullptr) << m.file << ": " << gLog;
      ZActorInstance* inst = instance(actor);
      EXPECT_NE(zaFindNode(inst->nodes, demodata::DemoWeaponLayout::kMuzzleNode), nullptr) << m.file;
      EXPECT_NE(zaFindNode(inst->nodes, demodata::DemoWeaponLayout::kEjectNode), nullptr) << m.file;
    }
    const std::string collision = std::string("collision\\") + a.model + ".obe";
    EXPECT_NE(zLoadResource(weapons, collision.c_str(), ZRESOURCETYPE_CMES, ZRESOURCE_GROUP_NONE), nullptr)
        << collision << ": " << gLog;
    ZTexrLayout layout;
    EXPECT_EQ(texture(weapons, std::string("textures\\") + a.texture + ".bmp", &layout), ZTEXR_OK) << a.texture;
    if (a.hiresTexture[0] != '\0') {
      EXPECT_EQ(texture(weapons, std::string("hiresweapons\\textures\\") + a.hiresTexture + ".bmp", &layout), ZTEXR_OK)
          << a.hiresTexture;
    }
  }
  // The shotgun and the revolver play the hero's animations of their names.
  const struct {
    const char* file;
    std::vector<int> heroIds;
  } animated[] = {
      {"models\\shotgun_12gauge.obe",
       {HeroAnim::p_2h_s_wb_popout_shotgun_fire, HeroAnim::p_2h_s_shotgun_reload_end,
        HeroAnim::p_2h_s_wb_shotgun_reload_end}},
      {"hiresweapons\\shotgun_12gaugehi.obe",
       {HeroAnim::p_2h_s_wb_popout_shotgun_fire, HeroAnim::p_2h_s_shotgun_reload_end,
        HeroAnim::p_2h_s_wb_shotgun_reload_end}},
      {"models\\pistol_enforcer.obe", {HeroAnim::p_1h_s_wb_popout_rev_fire}},
  };
  for (const auto& a : animated) {
    ZActorInstance* inst = instance(model(weapons, a.file));
    ASSERT_NE(inst, nullptr) << a.file;
    for (int id : a.heroIds) EXPECT_NE(zaFindAnimSegment(inst, kHeroAnimCRCs[id]), nullptr) << a.file << " " << id;
  }
  for (const char* clip : {"pistol_clip", "shotgun_shell", "smg_clip", "m4_clip"})
    EXPECT_NE(model(weapons, std::string("ammo pickups\\models\\") + clip + ".obe"), nullptr) << clip;
  for (const char* casing : {"brass_shell_casing", "shotgun_shell", "chaingun_shell_casing"})
    EXPECT_NE(model(weapons, std::string("shells\\models\\") + casing + ".obe"), nullptr) << casing;
}

// The compiled tables in the package are the ones the weapon system takes:
// all three replace the built-in ones without a word in the log, and hold
// the same records.
TEST_F(HeroData, TheWeaponSystemTakesTheCompiledTablesOfThePackage) {
  ZPackage* weapons = package("general\\weapons");
  ASSERT_NE(weapons, nullptr);
  for (const char* file : {kWeaponNamesFile, kWeaponStatsFile, kAmmoPickupsFile})
    EXPECT_GT(zkGetFileSize(weapons, file, 0), 0) << file;
  std::memset(WeaponStatsTable, 0, sizeof WeaponStatsTable);
  gLog.clear();
  EXPECT_EQ(LoadWeaponTables(weapons), 3) << gLog;
  EXPECT_EQ(gLog.find("***"), std::string::npos) << gLog;
  EXPECT_EQ(std::memcmp(WeaponNames, kBuiltInWeaponNames, sizeof WeaponNames), 0);
  EXPECT_EQ(std::memcmp(WeaponStatsTable, kBuiltInWeaponStats, sizeof WeaponStatsTable), 0);
  EXPECT_EQ(std::memcmp(AmmoPickups, kBuiltInAmmoPickups, sizeof AmmoPickups), 0);
  EXPECT_EQ(WeaponStatsTable[7].ClipSize, 25) << "the MP5's clip";
}

// The crosshair's nine textures are marks on a clear ground: each has opaque
// texels and clear ones.
TEST_F(HeroData, TheCrosshairTexturesAreMarksOnAClearGround) {
  ZPackage* effects = package("general\\effects");
  ASSERT_NE(effects, nullptr);
  for (const char* file : demodata::DemoWeaponLayout::kCrosshairTextures) {
    ZTexrLayout layout;
    ASSERT_EQ(texture(effects, file, &layout), ZTEXR_OK) << file;
    EXPECT_EQ(layout.header.width, 32) << file;
    EXPECT_EQ(layout.header.height, 32) << file;
    const ZPackageEntry* e = zkFindPackageEntryByName(effects, file);
    const auto* texels = reinterpret_cast<const uint32_t*>(
        static_cast<const uint8_t*>(zkGetPackageFileData(effects, e)) + layout.pixelOffset);
    int opaque = 0, clear = 0;
    for (int i = 0; i < 32 * 32; ++i) {
      opaque += texels[i] >> 24 == 0xFF;
      clear += texels[i] >> 24 == 0;
    }
    EXPECT_GT(opaque, 10) << file;
    EXPECT_GT(clear, 500) << file;
  }
}

// The scorch darkens what lies under it by its colour and is read clamped
// over whole floors: its edge texels are black, or it would darken stripes
// across the floor far from the blast. Its middle darkens.
TEST_F(HeroData, TheScorchFallsToBlackBeforeItsEdge) {
  ZPackage* effects = package("general\\effects");
  ASSERT_NE(effects, nullptr);
  ZTexrLayout layout;
  ASSERT_EQ(texture(effects, "bbblastdecal.bmp", &layout), ZTEXR_OK);
  const int w = layout.header.width, h = layout.header.height;
  ASSERT_GT(w, 2);
  ASSERT_GT(h, 2);
  const ZPackageEntry* e = zkFindPackageEntryByName(effects, "bbblastdecal.bmp");
  const auto* texels = reinterpret_cast<const uint32_t*>(
      static_cast<const uint8_t*>(zkGetPackageFileData(effects, e)) + layout.pixelOffset);
  for (int x = 0; x < w; ++x) {
    EXPECT_EQ(texels[x] & 0xFFFFFFu, 0u) << "top, x " << x;
    EXPECT_EQ(texels[size_t(h - 1) * size_t(w) + size_t(x)] & 0xFFFFFFu, 0u) << "bottom, x " << x;
  }
  for (int y = 0; y < h; ++y) {
    EXPECT_EQ(texels[size_t(y) * size_t(w)] & 0xFFFFFFu, 0u) << "left, y " << y;
    EXPECT_EQ(texels[size_t(y) * size_t(w) + size_t(w - 1)] & 0xFFFFFFu, 0u) << "right, y " << y;
  }
  EXPECT_EQ(texels[size_t(h / 2) * size_t(w) + size_t(w / 2)] & 0xFFu, demodata::DemoDecalLook::kScorchCentre);
}

// The demo stage read by the level reader with the game's classes: the
// hero is the player's Dresko with his pistol, his long gun in hand and its
// rounds; the vessel, the ledge and the crates that break stand where the
// layout says, and every model they name is in the stage's package.
TEST_F(HeroData, TheStagePlacesTheHeroHisWeaponsTheVesselTheLedgeAndTheCrates) {
  ZPackageEntry* e = zkFindPackageEntryByName(allpaks_, demodata::DemoStageLayout::kLevelFile);
  ASSERT_NE(e, nullptr);
  std::vector<uint8_t> image(static_cast<const uint8_t*>(zkGetPackageFileData(allpaks_, e)),
                             static_cast<const uint8_t*>(zkGetPackageFileData(allpaks_, e)) + e->size);
  CTWorld world;
  ASSERT_EQ(world.ParseTETData(image.data(), uint32_t(image.size()), 0), 1) << gLog;
  ZPackage* stage = stagePackage();
  auto modelOf = [&](CTWorldNode* n) -> std::string {
    auto* prop = static_cast<CTWorldNodeProp*>(n);
    return prop->m_stateCount > 0 ? prop->m_stateActorNames[0] : "";
  };

  CTWorldNode* hero = world.FindNode(demodata::DemoStageLayout::kHeroNode);
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(hero->m_class, nullptr);
  EXPECT_EQ(hero->m_class->m_typeId, 41) << "PlayerDreskoEntity";
  const auto* player = static_cast<const texp_PlayerDreskoEntity*>(hero->m_class);
  EXPECT_EQ(player->m_playerType, 0);
  EXPECT_EQ(player->m_playerControl, 0) << "the player controls him";
  EXPECT_EQ(player->m_sWeap1, demodata::DemoStageLayout::kHeroPistol);
  EXPECT_EQ(player->m_sWeap2, demodata::DemoStageLayout::kHeroLongGun);
  EXPECT_EQ(player->m_ammo2, demodata::DemoStageLayout::kHeroLongGunRounds);
  EXPECT_NE(player->m_startWeapon, 1) << "the long gun is in hand";
  EXPECT_GT(player->m_health, 0);
  EXPECT_EQ(modelOf(hero), demodata::DemoCharacterLayout::kHeroModel);
  EXPECT_FLOAT_EQ(hero->m_position.y, demodata::DemoStageLayout::kHeroAt[1]);
  // He stands on the ledge.
  const float* lo = demodata::DemoStageLayout::kLedgeLo;
  const float* hi = demodata::DemoStageLayout::kLedgeHi;
  EXPECT_GT(hero->m_position.x, lo[0]);
  EXPECT_LT(hero->m_position.x, hi[0]);
  EXPECT_GT(hero->m_position.z, lo[2]);
  EXPECT_LT(hero->m_position.z, hi[2]);
  EXPECT_FLOAT_EQ(hero->m_position.y, hi[1]);
  // The ledge is high enough that walking off it is a fall: the ground
  // follow takes a third of the drop on the first frame past the edge, and
  // what is left is more than it steps down.
  EXPECT_GT(hi[1] * 2.0f / 3.0f, demodata::DemoStageLayout::kLargestStepDown + 10.0f);
  // He faces the crates (his orientation's direction, as the characters take
  // it), and his way to them leaves the ledge by its +z edge.
  ZVector facing;
  zQuaternionToDirection(&facing, &hero->m_rotation, nullptr);
  EXPECT_NEAR(facing.y, 0.0f, 1e-4f);
  EXPECT_GT(facing.z, 0.99f) << "towards the ledge's +z edge";
  for (const auto& crate : demodata::DemoStageLayout::kWoodCrateAt) {
    const float dx = crate[0] - hero->m_position.x, dz = crate[2] - hero->m_position.z;
    EXPECT_GT((dx * facing.x + dz * facing.z) / std::hypot(dx, dz), 0.98f) << "the crate at x " << crate[0];
    EXPECT_GT(crate[2] - 50.0f, hi[2] + 100.0f) << "beyond the edge with room to land";
    EXPECT_FLOAT_EQ(crate[1], 0.0f) << "on the floor he lands on";
  }

  CTWorldNode* vessel = world.FindNode(demodata::DemoStageLayout::kVesselNode);
  ASSERT_NE(vessel, nullptr);
  EXPECT_EQ(vessel->m_class->m_typeId, 64) << "EnemyAnimVessel";
  EXPECT_EQ(modelOf(vessel), demodata::DemoCharacterLayout::kVesselModel);

  CTWorldNode* ledge = world.FindNode("ledge");
  ASSERT_NE(ledge, nullptr);
  const auto* ledgeClass = static_cast<const texp_DestructableEntity*>(ledge->m_class);
  EXPECT_LT(ledgeClass->m_health, 0) << "the ledge never breaks";

  for (int i = 0; i < 2; ++i) {
    CTWorldNode* crate = world.FindNode(demodata::DemoStageLayout::kWoodCrates[i]);
    ASSERT_NE(crate, nullptr) << i;
    const auto* c = static_cast<const texp_DestructableEntity*>(crate->m_class);
    EXPECT_EQ(c->m_health, demodata::DemoStageLayout::kWoodCrateHealth);
    EXPECT_EQ(c->m_swapHealth1, demodata::DemoStageLayout::kWoodCrateHealth / 2);
    EXPECT_EQ(c->m_swapObject1.crc, zkStringCRC("demo_crate_wood_damaged"));
    EXPECT_NE(zkFindPackageEntry(stage, c->m_swapObject1.crc), nullptr) << "the damaged model is there";
    EXPECT_EQ(c->m_visibleWhenDead, 0u) << "a broken crate is gone";
    // A shot harms only what is no stronger than the weapon: both of the hero's break it.
    EXPECT_LE(c->m_strength, kBuiltInWeaponStats[demodata::DemoStageLayout::kHeroPistol].Strength);
    EXPECT_LE(c->m_strength, kBuiltInWeaponStats[demodata::DemoStageLayout::kHeroLongGun].Strength);
    EXPECT_FLOAT_EQ(crate->m_position.x, demodata::DemoStageLayout::kWoodCrateAt[i][0]);
  }
  for (CTWorldNode* n : {hero, vessel, ledge, world.FindNode(demodata::DemoStageLayout::kWoodCrates[0])})
    EXPECT_NE(model(stage, modelOf(n)), nullptr) << modelOf(n) << ": " << gLog;
}

}  // namespace

/*
 * Builds the minigun boss's arena and adds it to the packages twice, as the story's stage and as a
 * stage of its own. tamskLevel describes the nodes, with flags for the health bars and the hero's
 * covers, while one callback in AddDemoTamsk supplies the same models to both levels. The control
 * path starts in the global sector: its condition opens the boss section and activates the action
 * area, whose children are the position points and the boss himself. Node, model and sector names
 * link these parts, so a name changed in one place must change in the others.
 */
#include "tools/demodata/demo_tamsk.h"

#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/level_writer.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demo_speech.h"
#include "tools/demodata/demostage.h"

namespace demodata {

namespace {

using assetkit::LevelNode;
using L = DemoTamskLayout;

// Characters face their local -z: a half turn about y faces them along +z.
constexpr float kFacingPlusZ[4] = {0.0f, 1.0f, 0.0f, 0.0f};

// Without a rotation the node keeps the one it already has, as Tamsk's does.
void place(LevelNode& n, const float at[3], const float rotation[4] = nullptr) {
  for (int a = 0; a < 3; ++a) n.position[a] = at[a];
  if (rotation != nullptr)
    for (int a = 0; a < 4; ++a) n.rotation[a] = rotation[a];
}

// His walks fire as they go: they move him as gaits do (150 units a second
// over the segment), forward, sideways or back by their names.
bool tamskTravel(const std::string& segment, float way[3]) {
  // Segments run at 60 frames a second, so one of 30 frames lasts half a second and moves him 75
  // units.
  const float frames = float(SegmentFrames(segment));
  const float d = 150.0f * frames / 60.0f;
  way[0] = way[1] = way[2] = 0.0f;
  // The way is in his own space, where forward is -z; his left is therefore +x.
  if (segment == "mini_walk_fire" || segment == "shotgun_run") way[2] = -d;
  else if (segment == "mini_walkback_fire" || segment == "dodgeback") way[2] = d;
  else if (segment == "mini_strafe_left") way[0] = d;
  else if (segment == "mini_strafe_right") way[0] = -d;
  else return false;
  // True tells the caller that `way` holds a movement. The other segments return false above with
  // `way` zeroed, among them the mini_strafe_l_to_r and mini_strafe_r_to_l pair, whose names
  // differ from the strafes matched here.
  return true;
}

// Makes a point for the boss; tamskLevel also uses it as the starting form of the hero's covers.
// Even groups lean left, and since the second phase adds 5 to the group, the same position changes
// its lean between phases: position 1 is group 1 (no left lean), then group 6 (left lean).
LevelNode actionPoint(const std::string& name, int group, const float at[3]) {
  LevelNode n;
  n.kind = "refpoint";
  n.name = name;
  n.hasClass = true;
  n.cls = assetkit::LevelClass{"ActionPointEntity",
                               1,
                               {{"m_whoFor", "2"},
                                {"m_type", "2"},
                                {"m_actionPointWave", "0"},
                                {"m_group", std::to_string(group)},
                                {"m_leanLeft", group % 2 == 0 ? "1" : "0"}}};
  // The points face the hero's side (-z).
  const float facing[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  // The quaternion equals kFacingPlusZ but has the opposite effect: a point's front is its local
  // +z, where a character's is -z.
  place(n, at, facing);
  return n;
}

// The moving segments must keep the exact spelling that tamskTravel compares, or they lose their
// movement.
const char* const kTamskAnims[] = {
    "mini_breathe", "mini_fire", "mini_grenade", "mini_strafe_l_to_r", "mini_strafe_r_to_l", "taunt",
    "mini_walk_fire", "mini_strafe_left", "mini_strafe_right", "mini_walkback_fire", "hit_fire", "hit_l", "hit_r",
    "death", "minigun_destroyed", "shotgun_draw", "shotgun_breathe", "shotgun_w_b_breathe", "shotgun_fire",
    "shotgun_popout_l", "shotgun_popout_r", "dodgeback", "shotgun_fire_down", "shotgun_run", "shotgun_grenade"};

// `secondCover` has an effect only together with `heroCover`.
assetkit::Level tamskLevel(bool twoBars, bool heroCover, bool secondCover) {
  assetkit::Level level;
  level.ownPackages = 1;
  assetkit::LevelSector global;
  global.name = "globalsector";
  {
    global.nodes.push_back(StageStartSectorNode(L::kSector));
    // Once play runs: the boss section and the arena's action area with its one wave, Tamsk.
    global.nodes.push_back(StageConditionNode(
        "fight_starts",
        StageCondition({{"FuncOnGameStarted", {}}},
                       {{"BeginBossSection", {}},
                        {"ActivateActionPointModeAction",
                         {L::kAreaNode, "1", "0", heroCover ? "1" : "0", "0", heroCover ? "1" : "0",
                          heroCover ? L::kTamskNode : "0"}}})));
  }
  level.sectors.push_back(global);

  assetkit::LevelSector arena;
  arena.name = L::kSector;
  arena.colour1[0] = arena.colour1[1] = arena.colour1[2] = 96;
  LevelNode area;
  area.kind = "trigger_box";
  area.name = L::kAreaNode;
  area.hasClass = true;
  area.cls = assetkit::LevelClass{"ActionModeTriggerBox", 1, {}};
  // The box has to hold the whole fight: it takes in the hero's start, both covers and all of
  // Tamsk's positions, the furthest at z 1000.
  const float lo[3] = {-1200, -50, -200}, hi[3] = {1200, 300, 1300};
  area.record = assetkit::TriggerBoxRecord(lo, hi);
  LevelNode points;
  points.name = DemoFightLayout::kWavePoints;
  // Numbers run on across the phases: position 3 is tamsk_pos_3 in the first and tamsk_pos_8 in
  // the second, at the same place. Only position 0 moves, to kShotgunPosition0 for tamsk_pos_5.
  for (int phase = 0; phase < 2; ++phase)
    for (int p = 0; p < 5; ++p)
      points.children.push_back(actionPoint("tamsk_pos_" + std::to_string(p + 5 * phase), p + 5 * phase,
                                            phase == 1 && p == 0 ? L::kShotgunPosition0 : L::kPositions[p]));
  if (heroCover) {
    // The hero's covers (m_whoFor 0), facing Tamsk (+z: unturned).
    const auto addCover = [&points](const char* name, const float at[3]) {
      LevelNode cover = actionPoint(name, 0, at);
      // Replaces the whole set of values, so the boss point's m_leanLeft goes too.
      cover.cls.values = {{"m_whoFor", "0"}, {"m_type", "0"}, {"m_actionPointWave", "0"}, {"m_group", "0"}};
      cover.rotation[0] = cover.rotation[1] = cover.rotation[2] = 0.0f;
      cover.rotation[3] = 1.0f;
      points.children.push_back(cover);
    };
    addCover(L::kHeroCover, L::kHeroCoverAt);
    if (secondCover) addCover(L::kSecondHeroCover, L::kSecondHeroCoverAt);
  }
  // Children are copied in, so the points, and below them Tamsk, must be complete before they are
  // added to their parent.
  area.children.push_back(points);
  LevelNode characters;
  characters.name = DemoFightLayout::kWaveCharacters;
  // The health is the total for the bars: 350 is one bar, or two of 175 with `twoBars`.
  LevelNode tamsk = StageProp(L::kTamskNode, "KasemboEntity", L::kTamskModel,
                              {{"m_partOfActionMode", "1"},
                               {"m_health", std::to_string(L::kTamskHealth)},
                               {"m_numHealthBars", std::to_string(twoBars ? L::kTwoBars : L::kTamskHealthBars)},
                               {"m_sWeap1", std::to_string(L::kMinigunKind)},
                               {"m_sWeap2", "22"},
                               {"m_startWeapon", "1"}});
  // At the centre, facing the hero (-z).
  place(tamsk, L::kPositions[4]);
  // He starts switched off and hidden, as a member of the area's wave, which fight_starts sets
  // going.
  tamsk.enabled = 0;
  tamsk.visible = 0;
  characters.children.push_back(tamsk);
  area.children.push_back(characters);
  arena.nodes.push_back(area);

  arena.nodes.push_back(StageSolid("floor", "demo_tamsk_floor", 0, 0, 0));
  // The name must match the one given to AddEdgeWallMeshes, which supplies the walls' models.
  AddEdgeWalls(arena, "tamsk");
  arena.nodes.push_back(StageSolid("platform", "demo_tamsk_platform", 0, 0, 0));
  LevelNode hero = StageProp(L::kHeroNode, "PlayerDreskoEntity", DemoCharacterLayout::kHeroModel,
                             {{"m_playerType", "0"},
                              {"m_playerControl", "0"},
                              {"m_health", std::to_string(L::kHeroHealth)},
                              {"m_sWeap1", std::to_string(DemoStageLayout::kHeroPistol)},
                              {"m_sWeap2", std::to_string(DemoStageLayout::kHeroLongGun)},
                              {"m_ammo1", "12"},
                              {"m_ammo2", std::to_string(DemoStageLayout::kHeroLongGunRounds)},
                              {"m_startWeapon", "2"},
                              {"m_numGrenades", "0"}});
  place(hero, L::kHeroAt, kFacingPlusZ);
  arena.nodes.push_back(hero);
  arena.nodes.push_back(StageProp("sky", "SkyBoxEntity", "demo_tamsk_sky"));
  arena.nodes.push_back(DemoSun());
  level.sectors.push_back(arena);
  return level;
}

}  // namespace

// tamskTravel goes in as the source of each segment's movement, which makes his walks carry him
// along.
assetkit::ActrWriter TamskModel() {
  return CharacterModel(TamskSegmentNames(), CharacterBody::Whole, 0xFF602060, tamskTravel);
}

// Gives code outside this file the same points the arena uses, since actionPoint is local to it.
LevelNode TamskPositionPoint(const std::string& name, int group, const float at[3]) {
  return actionPoint(name, group, at);
}

const std::vector<std::string>& TamskSegmentNames() {
  // Built once, on the first call, so the returned reference stays valid for later callers.
  static const std::vector<std::string> names(std::begin(kTamskAnims), std::end(kTamskAnims));
  return names;
}

bool AddDemoTamsk(assetkit::PackageWriter& allpaks, std::string* error, const Options& options) {
  // His voice's sound bank: his package of streamed lines is empty, so he
  // speaks these samples, placed where he stands (his taunt, the line as his
  // minigun goes, his hit and his death lines).
  if (!AddBossVoiceBank(allpaks, "kasembospeech", "kasembo", {"taunt", "action", "hit", "die"}, error)) return false;
  // Depends on the sector name alone and not on the options, so it can fill both levels below.
  auto fill = [](const std::string& sector, assetkit::PackageWriter& package) {
    if (sector == L::kSector) {
      // These bounds repeat the floor box's corners below; change them together, or the walls
      // leave the floor's edge.
      AddEdgeWallMeshes(package, "tamsk", {-1500.0f, -20.0f, -600.0f}, {1500.0f, 0.0f, 1600.0f});
      auto box = [&package](const char* actor, std::array<float, 3> lo, std::array<float, 3> hi, std::uint32_t colour) {
        package.AddFile(actor, assetkit::ShadowBox(lo, hi, colour).Build(), {assetkit::Tag("ACTR")});
      };
      box("demo_tamsk_floor", {-1500, -20, -600}, {1500, 0, 1600}, 0xFF504848);
      // The platform's top, y 60, is the height of Tamsk's positions.
      box("demo_tamsk_platform", {L::kPlatformLo[0], L::kPlatformLo[1], L::kPlatformLo[2]},
          {L::kPlatformHi[0], L::kPlatformHi[1], L::kPlatformHi[2]}, 0xFF586058);
      box("demo_tamsk_sky", {-4000, -4000, -4000}, {4000, 4000, 4000}, DemoStageLayout::kSkyColour);
      // The grenade and the minigun left on the floor when it is destroyed.
      box("grenade.obe", {-5, -5, -5}, {5, 5, 5}, 0xFF203020);
      box("models\\chaingun.obe", {-10, 0, -60}, {10, 15, 10}, 0xFF303030);
      package.AddFile(DemoCharacterLayout::kHeroModel, CharacterModel(HeroSegmentNames(), CharacterBody::Whole).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(L::kTamskModel, TamskModel().Build(), {assetkit::Tag("ACTR")});
    }
    if (sector == "globalsector") AddAITableFiles(package);
  };
  // The story's arena has fixed flags, one bar and both covers, whatever the options say; they
  // shape just the second level.
  if (!AddStageLevel(allpaks, L::kStoryLevelFile, L::kStoryWorldName, tamskLevel(false, true, true), fill, error))
    return false;
  return AddStageLevel(allpaks, L::kLevelFile, L::kWorldName, tamskLevel(options.tamskTwoBars, options.tamskCover, options.tamskSecondCover), fill, error);
}

void AppendTamskFiles(std::vector<NeededFile>& files) {
  files.push_back({"general\\lv5stg2sound", "lv5stg2sound.bmp", "TEXR"});
}

}  // namespace demodata

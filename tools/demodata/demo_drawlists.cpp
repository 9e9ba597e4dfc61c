/*
 * Builds a small yard level that puts draw order and animated textures on show: two posts with
 * different draw orders, a sign whose texture changes colour, a grenade pickup and the hero. One
 * part describes the level's nodes and the other fills the sectors' packages with the models and
 * textures those nodes name. The two meet only through the shared name constants, so a model
 * renamed or added on one side needs the same on the other.
 */
#include "tools/demodata/demo_drawlists.h"

#include <array>
#include <vector>

#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/level_writer.h"
#include "tools/assetkit/texr_writer.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demostage.h"
#include "tools/demodata/demo_yard.h"

namespace demodata {

namespace {

using assetkit::LevelNode;
using L = DemoDrawListsLayout;

// Characters face their local -z: a half turn about y turns one round.
constexpr float kHalfTurn[4] = {0.0f, 1.0f, 0.0f, 0.0f};
// The identity quaternion; w is the last of the four.
constexpr float kNoTurn[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// Each of these names is used twice, by a node in drawListsLevel and by a file in the sector's
// package.
constexpr const char* kFloorModel = "demo_drawlists_floor";
constexpr const char* kSkyModel = "demo_drawlists_sky";
constexpr const char* kFirstPostModel = "demo_drawlists_post1";
constexpr const char* kSecondPostModel = "demo_drawlists_post2";
constexpr const char* kSignModel = "demo_drawlists_sign";
constexpr const char* kGrenadesModel = "demo_drawlists_grenades";

void place(LevelNode& n, const float at[3], const float rotation[4]) {
  for (int a = 0; a < 3; ++a) n.position[a] = at[a];
  for (int a = 0; a < 4; ++a) n.rotation[a] = rotation[a];
}

// The box starts at height 0, so a post's position is the middle of its foot.
assetkit::Bytes post(std::uint32_t colour) {
  return assetkit::ShadowBox({-50.0f, 0.0f, -50.0f}, {50.0f, 220.0f, 50.0f}, colour).Build();
}

// The sign's box, its faces drawn with the animated texture over grey
// vertices (so that the texture's colour shows as it is).
assetkit::Bytes sign() {
  assetkit::ActrWriter w = assetkit::ShadowBox({-60.0f, 60.0f, -20.0f}, {60.0f, 180.0f, 20.0f}, 0xFF808080);
  assetkit::ActrNode& box = w.Node(0);
  // The texture is referred to by its name's CRC, so it must be added to the package under
  // kSignTexture. Every material is set, which puts it on all the box's faces.
  for (assetkit::ActrMaterial& m : box.mesh.materials) m.texture0 = assetkit::StringCRC(L::kSignTexture);
  return w.Build();
}

assetkit::TexrWriter signTexture() {
  assetkit::TexrWriter t(8, 8, assetkit::kTexr8888ARGB);
  // One frame per colour, all shown equally long. The 64 texels are the 8 by 8 picture; a change
  // of size must change both.
  for (std::uint32_t colour : L::kSignColours) t.AddFrame(L::kSignFrameMs, std::vector<std::uint32_t>(64, colour));
  return t;
}

assetkit::Level drawListsLevel() {
  assetkit::Level level = YardLevel(L::kSector);
  assetkit::LevelSector yard = YardSector(L::kSector, L::kSector, kFloorModel, kSkyModel);
  // The posts differ in m_drawOrder, 1 here and 2 for the next, and in model, so that each can
  // have its own colour.
  LevelNode first = StageProp(L::kFirstListPost, "ScenicEntity", kFirstPostModel, {{"m_drawOrder", "1"}});
  place(first, L::kFirstListAt, kNoTurn);
  yard.nodes.push_back(first);
  LevelNode second = StageProp(L::kSecondListPost, "ScenicEntity", kSecondPostModel, {{"m_drawOrder", "2"}});
  place(second, L::kSecondListAt, kNoTurn);
  yard.nodes.push_back(second);
  LevelNode board = StageProp(L::kSign, "ScenicEntity", kSignModel, {{"m_animateTextures", "1"}});
  place(board, L::kSignAt, kNoTurn);
  yard.nodes.push_back(board);
  LevelNode grenades = StageProp(L::kGrenades, "PowerUpEntity", kGrenadesModel,
                                 {{"m_health", "-1"}, {"m_pickupType", "2"},
                                  {"m_grenades", std::to_string(L::kGrenadeCount)}});
  place(grenades, L::kGrenadesAt, kNoTurn);
  yard.nodes.push_back(grenades);
  // The hero starts with a pistol and 48 rounds but no grenades, which leaves the pickup as the
  // yard's source of them.
  LevelNode hero = StageProp("dresko", "PlayerDreskoEntity", DemoCharacterLayout::kHeroModel,
                             {{"m_playerType", "0"},
                              {"m_playerControl", "0"},
                              {"m_sWeap1", std::to_string(DemoStageLayout::kHeroPistol)},
                              {"m_ammo1", "48"},
                              {"m_startWeapon", "1"},
                              {"m_numGrenades", "0"}});
  place(hero, L::kHeroAt, kHalfTurn);
  yard.nodes.push_back(hero);
  // The sector is finished before it is added: push_back stores a copy, so later changes to yard
  // would not reach the level.
  EndYard(yard);
  level.sectors.push_back(yard);
  return level;
}

}  // namespace

bool AddDemoDrawLists(assetkit::PackageWriter& allpaks, std::string* error) {
  // Called with a sector's name to fill that sector's package. The yard gets its models, textures
  // and character files, the global sector the AI tables; any other name adds nothing.
  auto fill = [](const std::string& sector, assetkit::PackageWriter& package) {
    if (sector == L::kSector) {
      AddYardFloorFiles(package, L::kSector, L::kFloorLo, L::kFloorHi, kFloorModel);
      AddYardSkyFile(package, kSkyModel);
      package.AddFile(kFirstPostModel, post(L::kFirstListColour), {assetkit::Tag("ACTR")});
      package.AddFile(kSecondPostModel, post(L::kSecondListColour), {assetkit::Tag("ACTR")});
      package.AddFile(kSignModel, sign(), {assetkit::Tag("ACTR")});
      package.AddFile(kGrenadesModel, assetkit::ShadowBox({-15, 0, -10}, {15, 20, 10}, 0xFF305020).Build(),
                      {assetkit::Tag("ACTR")});
      // Adds the picture the sign's materials look up by CRC.
      assetkit::AddTexture(package, L::kSignTexture, signTexture());
      AddYardCharacterFiles(package);
    }
    if (sector == "globalsector") AddAITableFiles(package);
  };
  return AddStageLevel(allpaks, L::kLevelFile, L::kWorldName, drawListsLevel(), fill, error);
}

}  // namespace demodata

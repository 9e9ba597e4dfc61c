#include "tools/demodata/demo_characters.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/level_writer.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demostage.h"
#include "tools/demodata/demo_yard.h"

namespace demodata {

namespace {

using assetkit::LevelNode;
using L = DemoCharactersLayout;

// Characters face their local -z: a half turn about y turns one round.
constexpr float kHalfTurn[4] = {0.0f, 1.0f, 0.0f, 0.0f};
constexpr float kNoTurn[4] = {0.0f, 0.0f, 0.0f, 1.0f};

constexpr const char* kFloorModel = "demo_faces_floor";
constexpr const char* kSkyModel = "demo_faces_sky";
constexpr const char* kHeroModel = "demo_faces_hero";
constexpr const char* kActorModel = "demo_faces_actor";
constexpr const char* kMaskModel = "demo_faces_mask_box";

void place(LevelNode& n, const float at[3], const float rotation[4]) {
  for (int a = 0; a < 3; ++a) n.position[a] = at[a];
  for (int a = 0; a < 4; ++a) n.rotation[a] = rotation[a];
}

int nodeIndex(const char* name) {
  const std::vector<std::string>& names = CharacterNodeNames();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return int(i);
  return -1;
}

// A box bound wholly to one bone, in a material of its own draw class
// (1: the second pass, 2: the late, see-through pass). The skin's figure
// faces -z. Materials of a class follow those of the classes before it, so
// the second pass's parts go in before the late pass's.
void addPart(assetkit::ActrSoftSkin& skin, const char* bone, const float lo[3], const float hi[3], std::uint32_t colour,
             int drawClass) {
  constexpr int kFaces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  constexpr float kNormals[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
  const std::size_t first = skin.vertices.size();
  for (int f = 0; f < 6; ++f)
    for (int k : {0, 1, 2, 0, 2, 3}) {
      const int c = kFaces[f][k];
      assetkit::ActrSkinVertex v;
      v.x = c & 1 ? hi[0] : lo[0], v.y = c & 2 ? hi[1] : lo[1], v.z = c & 4 ? hi[2] : lo[2];
      v.nx = kNormals[f][0], v.ny = kNormals[f][1], v.nz = kNormals[f][2];
      v.weights = {1, 0, 0};
      v.bones = {0, 0, 0, 0};
      v.diffuse = colour;
      skin.vertices.push_back(v);
    }
  assetkit::ActrRun run;
  run.vertexCount = std::uint16_t(skin.vertices.size() - first);
  run.primitiveCount = std::uint16_t(run.vertexCount / 3);
  run.bones = {std::uint8_t(nodeIndex(bone))};
  assetkit::ActrMaterial material;
  material.runs.push_back(run);
  skin.materials.push_back(material);
  skin.classMaterials[std::size_t(drawClass)] += 1;
}

// A see-through visor across the face (the late pass).
void addVisor(assetkit::ActrSoftSkin& skin) {
  const float lo[3] = {-8.5f, 163.0f, -11.0f}, hi[3] = {8.5f, 168.0f, -9.0f};
  addPart(skin, "bip01 head", lo, hi, L::kVisorColour, 2);
}

// Morph targets of the head (its vertices above the neck): target 1 shuts
// the eyes, the others move the face forward (the expressions and the
// mouth). Parts added after it are not part of the head's shapes.
void addFaceMorphs(assetkit::ActrSoftSkin& skin) {
  skin.hasMorph = true;
  skin.morph.flags = 0;
  skin.morph.targets = L::kMorphTargets;
  for (std::uint32_t i = 0; i < skin.vertices.size(); ++i) {
    const assetkit::ActrSkinVertex& v = skin.vertices[i];
    if (v.y >= 156.0f) skin.shapes.base.push_back({{v.x, v.y, v.z}, i, {v.nx, v.ny, v.nz}});
  }
  for (int t = 1; t <= L::kMorphTargets; ++t) {
    std::vector<assetkit::ActrMorphRecord> deltas;
    for (const assetkit::ActrMorphRecord& b : skin.shapes.base)
      deltas.push_back({{0.0f, t == 1 ? -2.0f : 0.0f, t == 1 ? 0.0f : -1.0f}, b.vertex, {0, 0, 0}});
    skin.shapes.targets.push_back(deltas);
  }
}

// The hero: the demo hero with a face that moves as he speaks, a badge on his back, drawn in the second
// pass (the camera sees it from behind him), and the visor.
assetkit::ActrWriter heroModel() {
  assetkit::ActrWriter w = CharacterModel(HeroSegmentNames(), CharacterBody::Whole);
  addFaceMorphs(w.SoftSkin());
  const float lo[3] = {-6.0f, 122.0f, 10.0f}, hi[3] = {6.0f, 134.0f, 12.0f};
  addPart(w.SoftSkin(), "bip01 spine1", lo, hi, L::kBuckleColour, 1);
  addVisor(w.SoftSkin());
  return w;
}

// The actor: one animation, a head with morph targets, the visor; his
// animation's events give him the smile, name the scene's speaker and set
// off an explosion where he stands.
assetkit::ActrWriter actorModel() {
  assetkit::ActrWriter w = CharacterModel({L::kActorTalk}, CharacterBody::Whole, L::kActorJacket);
  addFaceMorphs(w.SoftSkin());
  addVisor(w.SoftSkin());
  assetkit::ActrNode& events = w.Node(nodeIndex(DemoCharacterLayout::kEventNode));
  events.events.push_back({4, "ANIMEVENT", "happy"});
  events.events.push_back({8, "ANIMEVENT", "cutscene_speaker_fenwald"});
  events.events.push_back({20, "ANIMEVENT", "explosion01"});
  // A cut-scene would hand the animation on to a model it attaches; no
  // in-level scene has one, so the event is passed over.
  events.events.push_back({24, "ANIMEVENT", "attachanim demo_talk_breathe 0"});
  return w;
}

assetkit::Level facesLevel() {
  assetkit::Level level = YardLevel(L::kSector);
  // Play starts: the actor's animation, once.
  level.sectors[0].nodes.push_back(StageConditionNode(
      "faces_start",
      StageCondition({{"FuncOnGameStarted", {}}}, {{"PlayAnimationAction", {L::kActorNode, L::kActorTalk, "0"}}})));
  assetkit::LevelSector yard = YardSector(L::kSector, "faces", kFloorModel, kSkyModel);
  LevelNode actor = StageProp(L::kActorNode, "CutsceneItemEntity", kActorModel);
  place(actor, L::kActorAt, kNoTurn);
  yard.nodes.push_back(actor);
  LevelNode mask = StageProp(L::kMaskNode, "PowerUpEntity", kMaskModel,
                             {{"m_health", "-1"}, {"m_pickupType", "2"}, {"m_gasMask", "1"}});
  place(mask, L::kMaskAt, kNoTurn);
  yard.nodes.push_back(mask);
  LevelNode hero = StageProp(L::kHeroNode, "PlayerDreskoEntity", kHeroModel,
                             {{"m_playerType", "0"},
                              {"m_playerControl", "0"},
                              {"m_health", "500"},
                              {"m_sWeap1", std::to_string(DemoStageLayout::kHeroPistol)},
                              {"m_ammo1", "48"},
                              {"m_startWeapon", "1"},
                              {"m_numGrenades", std::to_string(L::kFireBombs)}});
  place(hero, L::kHeroAt, kHalfTurn);
  yard.nodes.push_back(hero);
  EndYard(yard);
  level.sectors.push_back(yard);
  return level;
}

}  // namespace

bool AddDemoCharacters(assetkit::PackageWriter& allpaks, std::string* error) {
  auto fill = [](const std::string& sector, assetkit::PackageWriter& package) {
    if (sector == L::kSector) {
      AddYardFloorFiles(package, "faces", L::kFloorLo, L::kFloorHi, kFloorModel);
      AddYardSkyFile(package, kSkyModel);
      package.AddFile(kMaskModel, assetkit::ShadowBox({-15, 0, -10}, {15, 20, 10}, 0xFF303030u, 1).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(kHeroModel, heroModel().Build(), {assetkit::Tag("ACTR")});
      package.AddFile(kActorModel, actorModel().Build(), {assetkit::Tag("ACTR")});
      package.AddFile(DemoCharacterLayout::kVesselModel, CharacterModel(EnemySegmentNames(), CharacterBody::None).Build(),
                      {assetkit::Tag("ACTR")});
    }
    if (sector == "globalsector") AddAITableFiles(package);
  };
  return AddStageLevel(allpaks, L::kLevelFile, L::kWorldName, facesLevel(), fill, error);
}

}  // namespace demodata

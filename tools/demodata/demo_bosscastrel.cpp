/*
 * Builds the Castrel fight as two levels with one layout: the story's level, and the arena with
 * its own level file, which alone follows the cover option. castrelLevel lays out the nodes in
 * memory, and AddDemoCastrel hands both levels to AddStageLevel with the same fill function, so
 * they share their models. Three conditions steer the fight: one starts it, one answers the hero's
 * step into the order box, and one answers Castrel's low health. They find their nodes by name, so
 * a node renamed in the hall has to be renamed there too.
 */
#include "tools/demodata/demo_bosscastrel.h"

#include <algorithm>

#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/actr_writer.h"
#include "tools/assetkit/level_writer.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demo_speech.h"
#include "tools/demodata/demostage.h"

namespace demodata {

namespace {

using assetkit::ActrKeyTrack;
using assetkit::ActrNode;
using assetkit::ActrOrientationTrack;
using assetkit::LevelNode;
using L = DemoCastrelLayout;

// Characters face their local -z: a half turn about y faces them along +z.
constexpr float kFacingPlusZ[4] = {0.0f, 1.0f, 0.0f, 0.0f};

// Without a rotation the node keeps the one it has; the trigger boxes, the gun and Castrel are
// placed that way.
void place(LevelNode& n, const float at[3], const float rotation[4] = nullptr) {
  for (int a = 0; a < 3; ++a) n.position[a] = at[a];
  if (rotation != nullptr)
    for (int a = 0; a < 4; ++a) n.rotation[a] = rotation[a];
}

// An act point of type 2 in wave 0.
LevelNode point(const std::string& name, const float at[3], int whoFor) {
  LevelNode n;
  n.kind = "refpoint";
  n.name = name;
  n.hasClass = true;
  // The order of these values counts: castrelLevel changes m_type by its index, 1, so a value put
  // in before it would be changed instead.
  n.cls = assetkit::LevelClass{"ActionPointEntity",
                               1,
                               {{"m_whoFor", std::to_string(whoFor)}, {"m_type", "2"}, {"m_actionPointWave", "0"}}};
  place(n, at, kFacingPlusZ);
  return n;
}

// Animation names Castrel's model has to offer; AddDemoCastrel adds those that the enemy set
// lacks.
const char* const kCastrelAnims[] = {"breathe", "turnbreathe", "hit",  "hitleft", "hitright",
                                     "death",   "drawgun",     "laugh", "fire"};

// `cover` changes nothing but the type of Castrel's act point, from 2 to 0.
assetkit::Level castrelLevel(bool cover) {
  assetkit::Level level;
  level.ownPackages = 1;
  assetkit::LevelSector global;
  global.name = "globalsector";
  {
    // The start sector is given by name and has to be the hall built further down.
    global.nodes.push_back(StageStartSectorNode(L::kSector));
    // The fight is on from the start: the area's wave (Castrel) as a boss
    // fight, the hero keeping his free control.
    global.nodes.push_back(StageConditionNode(
        "fight_starts", StageCondition({{"FuncOnGameStarted", {}}},
                                       {{"ActivateActionPointModeAction",
                                         {L::kAreaNode, "1", "0", "0", "0", "1", L::kCastrelNode}}})));
    // A hero who steps back from the fight sees Castrel brought to his place
    // at the gun: the camera holds on him while he gives his order, and the
    // hero takes cover when it is over.
    global.nodes.push_back(StageConditionNode(
        "castrel_order",
        StageCondition({{"FuncOnTriggerBoxEnter", {L::kHeroNode, L::kOrderTrigger}}},
                       {{"TeleportCharacterToActionPointAction", {L::kCastrelNode, "castrel_act"}}})));
    // Castrel nearly spent: Fenwald runs towards the gun with his grenade.
    global.nodes.push_back(StageConditionNode(
        "fenwald_runs",
        StageCondition({{"FuncIsHealthLessEqualTo", {L::kCastrelNode, std::to_string(L::kRunHealth)}}},
                       {{"AssignPathAction", {L::kPartnerRun, L::kPartnerNode}},
                        {"SetCharacterAIStateAction", {"13", L::kPartnerNode}}})));
  }
  // The conditions refer to nodes of the hall that do not exist yet at this point. That works
  // because they hold only names as text, and nothing in this function checks them.
  level.sectors.push_back(global);

  assetkit::LevelSector hall;
  hall.name = L::kSector;
  hall.colour1[0] = hall.colour1[1] = hall.colour1[2] = 96;
  // The heroes are made before Castrel: his first update mans the gun and
  // sends the partner to his point.
  LevelNode hero = StageProp(L::kHeroNode, "PlayerDreskoEntity", DemoCharacterLayout::kHeroModel,
                             {{"m_playerType", "0"},
                              {"m_playerControl", "0"},
                              {"m_health", std::to_string(L::kHeroHealth)},
                              {"m_sWeap1", std::to_string(L::kHeroSniperRifle)},
                              {"m_sWeap2", std::to_string(L::kHeroRifle)},
                              {"m_ammo1", "12"},
                              {"m_ammo2", std::to_string(DemoStageLayout::kHeroLongGunRounds)},
                              {"m_startWeapon", "2"},
                              {"m_numGrenades", "0"}});
  // castrel_hero_place in the gun's chain uses the same kHeroAt, so the hero starts out on his
  // linked place.
  place(hero, L::kHeroAt, kFacingPlusZ);
  hall.nodes.push_back(hero);
  // Both player values are 1 here and 0 for the hero. The condition fenwald_runs reaches the
  // partner through kPartnerNode.
  LevelNode partner = StageProp(L::kPartnerNode, "PlayerFenwaldEntity", L::kPartnerModel,
                                {{"m_playerType", "1"},
                                 {"m_playerControl", "1"},
                                 {"m_health", std::to_string(L::kHeroHealth)},
                                 {"m_sWeap1", "22"},
                                 {"m_sWeap2", "22"}});
  place(partner, L::kPartnerAt, kFacingPlusZ);
  hall.nodes.push_back(partner);
  // The action area (the sector's first trigger box of its kind).
  LevelNode area;
  area.kind = "trigger_box";
  area.name = L::kAreaNode;
  area.hasClass = true;
  area.cls = assetkit::LevelClass{"ActionModeTriggerBox", 1, {}};
  // Once placed, the box covers y -450 to -350, under the floor's underside at -20, so a walk
  // through the hall does not touch it; the start condition names the area instead.
  const float lo[3] = {-50, -50, -50}, hi[3] = {50, 50, 50};
  area.record = assetkit::TriggerBoxRecord(lo, hi);
  const float areaAt[3] = {0.0f, -400.0f, 600.0f};
  place(area, areaAt);
  LevelNode points;
  points.kind = "refpoint";
  points.name = DemoFightLayout::kWavePoints;
  // The condition castrel_order teleports him here by the literal name "castrel_act", so the two
  // strings have to change together.
  points.children.push_back(point("castrel_act", L::kSeatAt, 2));
  // Low cover at his seat: he keeps hiding and popping out through the fight.
  if (cover) points.children.back().cls.values[1].second = "0";
  // The area takes a copy, so the change of type has to be made before this.
  area.children.push_back(points);
  LevelNode characters;
  characters.kind = "refpoint";
  characters.name = DemoFightLayout::kWaveCharacters;
  // kCastrelHealth has to lie above kRunHealth: fenwald_runs asks for a health less than or equal
  // to that mark and would otherwise hold from the start.
  LevelNode castrel = StageProp(L::kCastrelNode, "RuvanoEntity", L::kCastrelModel,
                                {{"m_partOfActionMode", "1"},
                                 {"m_availableOutsideActionMode", "1"},
                                 {"m_health", std::to_string(L::kCastrelHealth)},
                                 {"m_numHealthBars", "1"},
                                 {"m_sWeap1", "22"},
                                 {"m_sWeap2", "22"}});
  // His act point and the gun's seat point have this same position, so castrel_order brings him
  // back to where he began.
  place(castrel, L::kSeatAt);
  characters.children.push_back(castrel);
  area.children.push_back(characters);
  hall.nodes.push_back(area);
  {
    LevelNode order;
    order.kind = "trigger_box";
    order.name = L::kOrderTrigger;
    // The corners are relative to the node: 300 wide, 200 deep, and from 10 below it to 250 above,
    // so that feet at the node's own height are inside the box.
    const float orderLo[3] = {-150.0f, -10.0f, -100.0f}, orderHi[3] = {150.0f, 250.0f, 100.0f};
    order.record = assetkit::TriggerBoxRecord(orderLo, orderHi);
    place(order, L::kOrderAt);
    hall.nodes.push_back(order);
  }
  // The floor, platform and step meshes have their corners in hall coordinates, so their nodes
  // stay at the origin.
  hall.nodes.push_back(StageSolid("hall_floor", "demo_castrel_floor", 0, 0, 0));
  // The fill function in AddDemoCastrel passes the same name to AddEdgeWallMeshes; nodes and
  // meshes have to share it.
  AddEdgeWalls(hall, "bosscastrel");
  hall.nodes.push_back(StageSolid("hall_platform", "demo_castrel_platform", 0, 0, 0));
  hall.nodes.push_back(StageSolid("hall_step", "demo_castrel_step", 0, 0, 0));

  // The gun and its chain of linked points.
  // Castrel sits in the gun: it stops neither bodies nor bullets.
  LevelNode gun = StageProp(L::kGunNode, "DestructableEntity", L::kGunModel,
                            {{"m_health", "-1"}, {"m_collisionPrim", "0"}, {"m_rayTestPrim", "0"}});
  place(gun, L::kGunAt);
  LevelNode seat = point("castrel_seat", L::kSeatAt, 0);
  LevelNode heroPlace = point("castrel_hero_place", L::kHeroAt, 0);
  LevelNode endPlace = point("castrel_end_place", L::kEndAt, 0);
  LevelNode partnerPlace = point("castrel_fenwald_point", L::kPartnerPointAt, 0);
  // The chain is joined from its far end, because each push_back copies a node with the children
  // it has so far. The result runs gun, seat, hero's place, end place, partner's point; joined the
  // other way round, the copies would lack their inner links.
  endPlace.children.push_back(partnerPlace);
  heroPlace.children.push_back(endPlace);
  seat.children.push_back(heroPlace);
  gun.children.push_back(seat);
  hall.nodes.push_back(gun);
  // fenwald_runs assigns this path to the partner by the name kPartnerRun; without the node his
  // run would have no path to follow.
  hall.nodes.push_back(straightPath(L::kPartnerRun, "RelativePath", L::kPartnerRunPoints, 2));

  {
    hall.nodes.push_back(HiddenVessel(DemoStageLayout::kVesselNode));
  }
  hall.nodes.push_back(DemoSun());
  level.sectors.push_back(hall);
  return level;
}

// The gun: a barrel on a post. Its "muzzle" node sits on the turning axis,
// at the pivot's height, so that its rounds leave from the pivot along the
// aim whichever way the model turns.
assetkit::ActrWriter gunModel() {
  assetkit::ActrWriter w;
  ActrNode post = assetkit::ShadowBox({-30, 0, -30}, {30, 120, 30}, 0xFF404040).Node(0);
  post.name = "gun_post";
  post.position = ActrKeyTrack::Constant(0, 0, 0);
  // A single key at time 0 with no turn holds the part still; the barrel and the muzzle do the
  // same.
  post.orientation = ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
  // AddNode returns the index that a child gives as its parent, so the post has to go in before
  // the barrel and the barrel before the muzzle.
  const int root = w.AddNode(post);
  // The barrel lies along z, with 140 units towards -z and 20 behind its node.
  ActrNode barrel = assetkit::ShadowBox({-12, -12, -140}, {12, 12, 20}, 0xFF202020).Node(0);
  barrel.name = "gun_barrel";
  barrel.position = ActrKeyTrack::Constant(0, 150, 0);
  barrel.orientation = ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
  const int b = w.AddNode(barrel, root);
  ActrNode muzzle;
  muzzle.name = "muzzle";
  muzzle.type = 0;
  // The position is relative to the barrel at height 150, which puts the muzzle at 170. With x and
  // z at 0 it stays in place when the model turns about y.
  muzzle.position = ActrKeyTrack::Constant(0, 20, 0);
  muzzle.orientation = ActrOrientationTrack::Keys({{0, {0, 0, 0, 1}}});
  w.AddNode(muzzle, b);
  // The bounds are set by hand and have to follow the parts: the post gives x and the back, the
  // barrel's tip gives z -140, and the muzzle gives the top at 170, above the barrel's own top at
  // 162.
  w.SetBounds({-30, 0, -140}, {30, 170, 30});
  w.SetBoneCount(0);
  return w;
}

}  // namespace

// The voice bank goes in once and serves both levels.
bool AddDemoCastrel(assetkit::PackageWriter& allpaks, std::string* error, const Options& options) {
  // Castrel's voice: his taunt from the gun, his hit and his death lines are
  // samples of his sound bank.
  if (!AddBossVoiceBank(allpaks, "ruvanospeech", "ruvano", {"taunt", "hit", "die"}, error)) return false;
  // Fills the package of the sector it is given by name; a sector other than the hall and the
  // global one gets nothing.
  auto fill = [](const std::string& sector, assetkit::PackageWriter& package) {
    if (sector == L::kSector) {
      // These are the corners of the floor box added next, so the edge walls follow the floor's
      // rim; a change to one belongs in both.
      AddEdgeWallMeshes(package, "bosscastrel", {-1500.0f, -20.0f, -600.0f}, {1500.0f, 0.0f, 1800.0f});
      package.AddFile("demo_castrel_floor", assetkit::ShadowBox({-1500, -20, -600}, {1500, 0, 1800}, 0xFF484850).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile("demo_castrel_platform",
                      assetkit::ShadowBox({L::kPlatformLo[0], L::kPlatformLo[1], L::kPlatformLo[2]},
                                          {L::kPlatformHi[0], L::kPlatformHi[1], L::kPlatformHi[2]}, 0xFF585860)
                          .Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile("demo_castrel_step",
                      assetkit::ShadowBox({L::kStepLo[0], L::kStepLo[1], L::kStepLo[2]},
                                          {L::kStepHi[0], L::kStepHi[1], L::kStepHi[2]}, 0xFF585860)
                          .Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(L::kGunModel, gunModel().Build(), {assetkit::Tag("ACTR")});
      package.AddFile(DemoCharacterLayout::kHeroModel, CharacterModel(HeroSegmentNames(), CharacterBody::Whole).Build(),
                      {assetkit::Tag("ACTR")});
      // The partner has the hero's animations and two for the grenade. They are added without a
      // search, which relies on the hero's set not holding them already.
      std::vector<std::string> partner = HeroSegmentNames();
      for (const char* s : {"p_1h_castrel_grenade", "p_1h_castrel_grenade_hide"}) partner.push_back(s);
      package.AddFile(L::kPartnerModel, CharacterModel(partner, CharacterBody::Whole, 0xFF806040).Build(),
                      {assetkit::Tag("ACTR")});
      // Here the added names are looked up first, as some of them may already be in the enemy set.
      std::vector<std::string> castrel = EnemySegmentNames();
      for (const char* s : kCastrelAnims)
        if (std::find(castrel.begin(), castrel.end(), s) == castrel.end()) castrel.push_back(s);
      package.AddFile(L::kCastrelModel, CharacterModel(castrel, CharacterBody::Whole, L::kCastrelJacket).Build(),
                      {assetkit::Tag("ACTR")});
      package.AddFile(DemoCharacterLayout::kVesselModel, CharacterModel(EnemySegmentNames(), CharacterBody::None).Build(),
                      {assetkit::Tag("ACTR")});
    }
    if (sector == "globalsector") AddAITableFiles(package);
  };
  // The story's level gets no cover whatever the options say. If it fails, the arena is not tried.
  if (!AddStageLevel(allpaks, L::kStoryLevelFile, L::kStoryWorldName, castrelLevel(false), fill, error)) return false;
  return AddStageLevel(allpaks, L::kLevelFile, L::kWorldName, castrelLevel(options.castrelCover), fill, error);
}

void AppendCastrelFiles(std::vector<NeededFile>& files) {
  // The sound package of this stage, listed with a single texture like that of Grell's arena.
  files.push_back({"general\\lv5stg3sound", "lv5stg3sound.bmp", "TEXR"});
}

}  // namespace demodata

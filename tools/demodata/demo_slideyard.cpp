/*
 * Builds a small stage in two halves that have to agree: the level's nodes and script, and the
 * model files those nodes name. AddDemoSlideYard hands slideYardLevel's result to AddStageLevel,
 * together with a callback that fills a sector's package by sector name. The script goes into the
 * first sector YardLevel returns, while the props, characters, paths and points go into the yard
 * sector. Both halves take positions, node names and box sizes from DemoSlideYardLayout, so a
 * change there moves the nodes and the geometry together. The script finds its targets by node
 * name alone.
 */
#include "tools/demodata/demo_slideyard.h"

#include <array>

#include "tools/assetkit/actr_shapes.h"
#include "tools/assetkit/level_writer.h"
#include "tools/demodata/demo_bossstandoff.h"
#include "tools/demodata/demo_fight.h"
#include "tools/demodata/demo_hero.h"
#include "tools/demodata/demo_yard.h"
#include "tools/demodata/demostage.h"

namespace demodata {

namespace {

using assetkit::LevelCall;
using assetkit::LevelNode;
using L = DemoSlideYardLayout;

// Characters face their local -z: a half turn about y turns one round.
constexpr float kHalfTurn[4] = {0.0f, 1.0f, 0.0f, 0.0f};
// Quaternions here are x, y, z, w, so the identity has its 1 last.
constexpr float kNoTurn[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// Each model name below is used twice, by the nodes in slideYardLevel and as a file name in
// AddDemoSlideYard's fill. A new model needs both, or its node names a file the package does not
// get.
constexpr const char* kFloorModel = "demo_slideyard_floor";
constexpr const char* kSkyModel = "demo_slideyard_sky";
constexpr const char* kGunmanModel = "demo_slideyard_gunman";
constexpr const char* kBarrelModel = "demo_slideyard_barrel";
constexpr const char* kWallModel = "demo_slideyard_wall";
constexpr const char* kStandModel = "demo_slideyard_stand";
constexpr const char* kRampModel = "demo_slideyard_ramp";
constexpr const char* kHiderModel = "demo_slideyard_hider";
constexpr const char* kMiravelModel = "demo_slideyard_miravel";
constexpr const char* kPartnerModel = "demo_slideyard_fenwald";
constexpr const char* kSolenkaModel = "demo_slideyard_solenka";

// The AI states the level sets (CAIBase's numbers).
constexpr const char* kStateFollowPath = "2";
constexpr const char* kStateSearch = "10";
constexpr const char* kStateSurrender = "11";
constexpr const char* kStateHide = "12";
constexpr const char* kStateAnimate = "14";

// Sets position and rotation only. Call it before the node is pushed: push_back stores a copy, and
// a later change to the local node would not reach the sector.
void place(LevelNode& n, const float at[3], const float rotation[4]) {
  for (int a = 0; a < 3; ++a) n.position[a] = at[a];
  for (int a = 0; a < 4; ++a) n.rotation[a] = rotation[a];
}

// The index of a line of the demo stage's string table.
std::string lineIndex(const std::string& key) {
  // The first entry with the key wins, and its position in the table becomes the text, so
  // reordering the table changes the result without any edit here.
  const auto& all = DemoStageStrings();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].first == key) return std::to_string(i);
  // An unknown key gives the same text as the table's first entry, so a caller cannot tell the two
  // apart.
  return "0";
}

// A term on the main clock only, which slide_start starts. The seconds go in as six-decimal text,
// so 4.5 becomes "4.500000".
LevelCall at(float seconds) { return LevelCall{"FuncCheckTimer", {L::kTimer, std::to_string(seconds)}}; }

// Must be given the sector that holds the stage's script. The timed steps hang on the main clock
// and do not wait for one another; only the last two form a chain, through the late clock.
void addScript(assetkit::LevelSector& global) {
  // The "when_" prefix keeps condition names apart from node names: the step miravel_walk becomes
  // when_miravel_walk, while the path node in the yard is itself called miravel_walk.
  auto add = [&global](const std::string& name, std::vector<LevelCall> terms, std::vector<LevelCall> actions) {
    global.nodes.push_back(StageConditionNode("when_" + name, StageCondition(std::move(terms), std::move(actions))));
  };
  // The clock is a node of its own, and StartTimer and the terms from at() refer to it by this
  // name.
  LevelNode timer;
  timer.kind = "refpoint";
  timer.name = L::kTimer;
  timer.hasClass = true;
  timer.cls = assetkit::LevelClass{"TimerEntity", 1, {}};
  global.nodes.push_back(timer);
  // The partner is told to give up at once: he stays out of the fight.
  add("slide_start", {{"FuncOnGameStarted", {}}},
      {{"StartTimer", {L::kTimer, "0", "0"}}, {"SetCharacterAIStateAction", {kStateSurrender, L::kPartnerNode}}});
  // What a level may ask of Miravel while her kind keeps the enemy's
  // controller: her request object takes none of it.
  add("miravel_search", {at(1.0f)}, {{"SetCharacterAIStateAction", {kStateSearch, L::kMiravelNode}}});
  add("miravel_animate", {at(2.0f)}, {{"SetCharacterAIStateAction", {kStateAnimate, L::kMiravelNode}}});
  // The path is listed ahead of the state that follows it, so that she has one by the time the
  // state is set.
  add("miravel_walk", {at(3.0f)},
      {{"AssignPathAction", {L::kMiravelPath, L::kMiravelNode}},
       {"SetCharacterAIStateAction", {kStateFollowPath, L::kMiravelNode}}});
  add("miravel_hide", {at(4.0f)},
      {{"TeleportCharacterToActionPointAction", {L::kMiravelNode, L::kMiravelPoint}},
       {"SetCharacterAIStateAction", {kStateHide, L::kMiravelNode}}});
  // 100 is ten times his health of 10, so the one hit is enough to fell him.
  add("ramp_gunman_felled", {at(6.0f)}, {{"HitDestructable", {L::kRampGunmanNode, "100"}}});
  // Sent to hide at 2 s and hit at 4.5 s, which leaves him 2.5 s in cover before the hit.
  add("hider_hides", {at(2.0f)},
      {{"TeleportCharacterToActionPointAction", {L::kHiderNode, L::kHiderPoint}},
       {"SetCharacterAIStateAction", {kStateHide, L::kHiderNode}}});
  // A hit of 1 against his health of 100: it disturbs him in his cover without killing him.
  add("hider_hit", {at(4.5f)}, {{"HitDestructable", {L::kHiderNode, "1"}}});
  add("miravel_shoot", {at(9.0f)}, {{"SetTargetEntityAction", {L::kMiravelNode, L::kHeroNode, "1", "4"}}});
  add("miravel_give_up", {at(10.0f)}, {{"SetCharacterAIStateAction", {kStateSurrender, L::kMiravelNode}}});
  // The gunman's body, gone once it has faded; a second later Solenka is put
  // at her point.
  LevelNode late = timer;
  // Only the name differs from the main clock, which was already pushed as a copy and keeps its
  // own name.
  late.name = L::kLateTimer;
  global.nodes.push_back(late);
  // The late clock starts from the death event, not from a fixed time, because the moment of the
  // gunman's death depends on the hero's shot.
  add("slide_body_gone", {{"FuncOnAnyEnemyDead", {}}},
      {{"DisplayOnScreenText", {lineIndex("STR_ACTIONS_ANY_ENEMY_DEAD")}}, {"StartTimer", {L::kLateTimer, "0", "0"}}});
  // Written out instead of using at(), which is tied to the main clock.
  add("solenka_to_point", {LevelCall{"FuncCheckTimer", {L::kLateTimer, "1"}}},
      {{"TeleportCharacterToActionPointAction", {L::kSolenkaNode, L::kSolenkaPoint}}});
}

// Relies on YardLevel returning at least one sector, since front() on an empty list is undefined.
// The script goes in there before the yard sector is appended behind it.
assetkit::Level slideYardLevel() {
  assetkit::Level level = YardLevel(L::kSector);
  addScript(level.sectors.front());
  assetkit::LevelSector yard = YardSector(L::kSector, "slideyard", kFloorModel, kSkyModel);
  // Stand and wall sit at the origin because their boxes are given in yard coordinates; the
  // barrel's and the ramp's boxes are given around their own nodes.
  yard.nodes.push_back(StageSolid("slide_stand", kStandModel, 0, 0, 0));
  yard.nodes.push_back(StageSolid("slide_wall", kWallModel, 0, 0, 0));
  // A barrel that breaks at a touch (and bursts in a puff of dust): the
  // body knocks it over.
  LevelNode barrel = StageProp(L::kBarrelNode, "ExplodableEntity", kBarrelModel,
                               {{"m_collisionPrim", "2"},
                                {"m_rayTestPrim", "2"},
                                {"m_health", std::to_string(L::kBarrelHealth)},
                                {"m_effectName", "plasterdust"},
                                {"m_visibleWhenDead", "0"},
                                {"m_explosionRange", "150"},
                                {"m_explosionStrength", "10"},
                                {"m_explosionScale", "1"}});
  // At height 90 the barrel rests on the stand's top. Its box spans z -640 to -580, between the
  // gunman at -720 and the wall's face at -470, so a body thrown straight back meets it first.
  place(barrel, L::kBarrelAt, kNoTurn);
  yard.nodes.push_back(barrel);
  LevelNode gunman = StageProp(L::kGunmanNode, "LightRussianEntity", kGunmanModel,
                               {{"m_startState", "0"},
                                {"m_health", std::to_string(L::kGunmanHealth)},
                                {"m_sWeap1", "0"},
                                {"m_ammo1", "60"},
                                {"m_startWeapon", "1"}});
  // Unturned he faces -z, towards the hero 280 units away at z -1000.
  place(gunman, L::kGunmanAt, kNoTurn);
  yard.nodes.push_back(gunman);
  // The ramp: rays (the ground under a body) and characters meet its mesh.
  LevelNode ramp = StageProp(L::kRampNode, "DestructableEntity", kRampModel,
                             {{"m_health", "-1"}, {"m_collisionPrim", "1"}, {"m_rayTestPrim", "1"}});
  // The ramp's node name doubles as the file name of its collision mesh, which the fill adds under
  // the same name with the CMES tag. Rename one and the other has to follow.
  ramp.record = assetkit::PropRecord({kRampModel}, L::kRampNode);
  // The turn holds the sine and cosine of half the angle: 0.1305 and 0.9914 belong to 7.5 degrees,
  // giving 15. Over 100 units that is about 26 of height, so with the node at 10 one edge of the
  // top dips to about -16, below the floor.
  place(ramp, L::kRampAt, L::kRampTurn);
  yard.nodes.push_back(ramp);
  LevelNode rampGunman = StageProp(L::kRampGunmanNode, "LightRussianEntity", kGunmanModel,
                                   {{"m_startState", "0"},
                                    {"m_health", std::to_string(L::kGunmanHealth)},
                                    {"m_sWeap1", "0"},
                                    {"m_ammo1", "60"},
                                    {"m_startWeapon", "1"}});
  // The same position as the ramp's node, which lies at the middle of its top face, the one spot
  // whose height the turn leaves unchanged. Move both together.
  place(rampGunman, L::kRampGunmanAt, kNoTurn);
  yard.nodes.push_back(rampGunman);
  LevelNode hider = StageProp(L::kHiderNode, "LightRussianEntity", kHiderModel,
                              {{"m_startState", "0"}, {"m_health", "100"}, {"m_sWeap1", "22"}, {"m_startWeapon", "1"}});
  place(hider, L::kHiderAt, kHalfTurn);
  yard.nodes.push_back(hider);
  LevelNode hiderPoint;
  hiderPoint.kind = "refpoint";
  hiderPoint.name = L::kHiderPoint;
  hiderPoint.hasClass = true;
  hiderPoint.cls = assetkit::LevelClass{"ActionPointEntity", 1, {{"m_whoFor", "2"}, {"m_type", "0"}, {"m_leanUp", "1"}}};
  // The point shares the hider's own position and turn, so teleporting him to it leaves him where
  // he was placed.
  place(hiderPoint, L::kHiderAt, kHalfTurn);
  yard.nodes.push_back(hiderPoint);
  // The hiding place a stride nearer the heroes. A point faces along its
  // node's +z: his own and this one are turned half round to face the heroes.
  LevelNode next;
  next.kind = "refpoint";
  next.name = L::kHiderNextPoint;
  next.hasClass = true;
  next.cls = assetkit::LevelClass{"CoverPointEntity", 1, {{"m_whoFor", "2"}, {"m_type", "0"}}};
  place(next, L::kHiderNextAt, kHalfTurn);
  yard.nodes.push_back(next);
  // The two names are stored as decimal text of their CRCs, made by different functions: the node
  // name ignores case, the animation name does not. Swapping them can give a different number.
  LevelNode miravel = StageProp(L::kMiravelNode, "MiravelEntity", kMiravelModel,
                                {{"m_health", "100"},
                                 {"m_numHealthBars", "1"},
                                 {"m_sWeap1", "0"},
                                 {"m_ammo1", "60"},
                                 {"m_startWeapon", "1"},
                                 // The animation is the gunman's (a character of the yard) to lend.
                                 {"m_setPieceAnimVesselName", std::to_string(assetkit::StringCRCNoCase(L::kGunmanNode))},
                                 {"m_animName", std::to_string(assetkit::StringCRC("e_1h_s_lookaround"))}});
  place(miravel, L::kMiravelAt, kNoTurn);
  yard.nodes.push_back(miravel);
  // Her point, where she stands, facing the hero's side of the yard, open
  // to lean out on either side and over the top.
  LevelNode hide;
  hide.kind = "refpoint";
  hide.name = L::kMiravelPoint;
  hide.hasClass = true;
  hide.cls = assetkit::LevelClass{"ActionPointEntity",
                                  1,
                                  {{"m_whoFor", "2"}, {"m_type", "0"}, {"m_leanLeft", "1"}, {"m_leanRight", "1"},
                                   {"m_leanUp", "1"}}};
  place(hide, L::kMiravelAt, kNoTurn);
  yard.nodes.push_back(hide);
  // From her own spot 400 units along +z, that is from z -500 to -100 at x -600.
  const float walk[2][3] = {{L::kMiravelAt[0], 0.0f, L::kMiravelAt[2]},
                            {L::kMiravelAt[0], 0.0f, L::kMiravelAt[2] + 400.0f}};
  // The last argument matches the number of rows in walk and has to change with it.
  yard.nodes.push_back(straightPath(L::kMiravelPath, "EnemyPathEntity", walk, 2));
  LevelNode solenka = StageProp(L::kSolenkaNode, "SolenkaEntity", kSolenkaModel,
                                {{"m_startState", "0"},
                                 {"m_health", "100"},
                                 {"m_numHealthBars", "1"},
                                 {"m_sWeap1", "0"},
                                 {"m_ammo1", "60"},
                                 {"m_startWeapon", "1"}});
  place(solenka, L::kSolenkaAt, kNoTurn);
  yard.nodes.push_back(solenka);
  LevelNode point;
  point.kind = "refpoint";
  point.name = L::kSolenkaPoint;
  point.hasClass = true;
  point.cls = assetkit::LevelClass{"ActionPointEntity", 1, {{"m_whoFor", "2"}}};
  place(point, L::kSolenkaPointAt, kNoTurn);
  yard.nodes.push_back(point);
  // The hero's model name comes from DemoCharacterLayout and is not one of the names above, so the
  // fill does not add it by name as it does the partner's.
  LevelNode hero = StageProp(L::kHeroNode, "PlayerDreskoEntity", DemoCharacterLayout::kHeroModel,
                             {{"m_playerType", "0"},
                              {"m_playerControl", "0"},
                              {"m_health", "5000"},
                              {"m_sWeap1", std::to_string(L::kShotgun)},
                              {"m_ammo1", "16"},
                              {"m_startWeapon", "1"},
                              {"m_numGrenades", "0"}});
  place(hero, L::kHeroAt, kHalfTurn);
  yard.nodes.push_back(hero);
  LevelNode partner = StageProp(L::kPartnerNode, "PlayerFenwaldEntity", kPartnerModel,
                                {{"m_playerType", "1"},
                                 {"m_playerControl", "1"},
                                 {"m_health", "5000"},
                                 {"m_sWeap1", std::to_string(DemoStageLayout::kHeroPistol)},
                                 {"m_ammo1", "48"},
                                 {"m_startWeapon", "1"}});
  place(partner, L::kPartnerAt, kHalfTurn);
  yard.nodes.push_back(partner);
  // Comes after the last node and before the sector is copied into the level; anything added to
  // yard after that copy would be lost.
  EndYard(yard);
  level.sectors.push_back(yard);
  return level;
}

// lo and hi are the box's opposite corners in the space of the node that uses it, so a prop
// standing on its node has lo[1] at 0, and the ramp, whose top is at the node, has hi[1] at 0.
assetkit::Bytes box(const float lo[3], const float hi[3], std::uint32_t colour) {
  return assetkit::ShadowBox({lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}, colour).Build();
}

}  // namespace

// Returns false at once if the bank cannot be added, before the level is built. After that the
// result is AddStageLevel's; if it fails, the bank is already in allpaks.
bool AddDemoSlideYard(assetkit::PackageWriter& allpaks, std::string* error) {
  // Solenka's voice bank (her lines are streamed; the bank holds none).
  if (!AddEmptySoundBank(allpaks, "general\\solenkaspeech_uk", error)) return false;
  // Chooses by sector name: the yard gets its models, globalsector the AI tables, and a sector of
  // another name gets nothing from here.
  auto fill = [](const std::string& sector, assetkit::PackageWriter& package) {
    if (sector == L::kSector) {
      // The "slideyard" text and the floor and sky model names repeat what slideYardLevel passes
      // to YardSector, and have to stay the same in both places.
      AddYardFloorFiles(package, "slideyard", L::kFloorLo, L::kFloorHi, kFloorModel);
      AddYardSkyFile(package, kSkyModel);
      AddYardCharacterFiles(package);
      // Shared by the models below; the ramp's collision mesh alone takes another tag. The
      // gunman's model is added once and serves both the gunman on the stand and the one on the
      // ramp.
      const auto tag = assetkit::Tag("ACTR");
      package.AddFile(kPartnerModel, CharacterModel(HeroSegmentNames(), CharacterBody::Whole, 0xFF806040).Build(), {tag});
      package.AddFile(kGunmanModel, CharacterModel(EnemySegmentNames(), CharacterBody::Whole, L::kGunmanJacket).Build(),
                      {tag});
      package.AddFile(kMiravelModel,
                      CharacterModel(StandoffSegmentNames(), CharacterBody::Whole, L::kMiravelJacket).Build(), {tag});
      package.AddFile(kHiderModel, CharacterModel(EnemySegmentNames(), CharacterBody::Whole, L::kHiderJacket).Build(),
                      {tag});
      package.AddFile(kSolenkaModel,
                      CharacterModel(EnemySegmentNames(), CharacterBody::Whole, L::kSolenkaJacket).Build(), {tag});
      package.AddFile(kBarrelModel, box(L::kBarrelLo, L::kBarrelHi, 0xFF206020), {tag});
      package.AddFile(kWallModel, box(L::kWallLo, L::kWallHi, 0xFF505860), {tag});
      package.AddFile(kRampModel, box(L::kRampLo, L::kRampHi, 0xFF605040), {tag});
      package.AddFile(L::kRampNode, BoxCollisionMesh({L::kRampLo[0], L::kRampLo[1], L::kRampLo[2]},
                                                     {L::kRampHi[0], L::kRampHi[1], L::kRampHi[2]}),
                      {assetkit::Tag("CMES")});
      package.AddFile(kStandModel, box(L::kStandLo, L::kStandHi, 0xFF605040), {tag});
    }
    if (sector == "globalsector") AddAITableFiles(package);
  };
  return AddStageLevel(allpaks, L::kLevelFile, L::kWorldName, slideYardLevel(), fill, error);
}

}  // namespace demodata

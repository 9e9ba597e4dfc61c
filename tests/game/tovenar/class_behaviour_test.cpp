// What the catalogue's classes do beyond reading: widths and bits, repeated
// and shadowing properties, defaults that differ from the parent's,
// interpolation, ancestry, resolution and the kept shared instances.
#include <cstring>
#include <string>
#include <vector>

#include "game/tovenar/tovenar.h"
#include "runtime_test_support.h"

namespace {

// Guards the initialiser with a flag of this file's own. Make and WithClass call it themselves; a
// test that goes straight to the registry or to ParseLevel has to call it first.
void InstallGame() {
  static bool done = false;
  if (!done) TovenarRuntimeInitialise();
  done = true;
}

// The cast is unchecked: T must be the type of the class name the level was built with. The tests
// never delete the result, which is reached through the parsed world, so it may be used only while
// p is alive.
template <class T>
T* Read(ParsedWorld& p) {
  return static_cast<T*>(p.world->FindNode("Thing")->m_class);
}

// Parses a level whose first node, "Thing", carries the class, with any further nodes behind it. A
// value that names one of those nodes is therefore a reference to something read later. The result
// is checked with EXPECT because the ASSERT macros return without a value and can't be used in a
// function that returns one.
ParsedWorld WithClass(const std::string& name, std::vector<std::pair<std::string, std::string>> values,
                      std::vector<assetkit::LevelNode> more = {}) {
  InstallGame();
  assetkit::LevelNode node = RefPoint("Thing");
  node.hasClass = true;
  node.cls = {name, 1, std::move(values)};
  more.insert(more.begin(), node);
  ParsedWorld p = ParseLevel(OneSector(std::move(more)), false);
  EXPECT_EQ(p.result, 1) << Log();
  return p;
}

// Creates a fresh object with its defaults, which the caller must delete. The type number and T
// must agree, as the cast doesn't check them.
template <class T>
T* Make(int type) {
  InstallGame();
  return static_cast<T*>(CTCreateEntityClass(type));
}

}  // namespace

TEST(ClassBehaviour, BitsAndNarrowFieldsKeepTheirLowBits) {
  ParsedWorld p = WithClass("PropEntity", {{"m_envmap", "1"}, {"m_blend", "64"}, {"m_pc", "0"}, {"m_ps2", "1"},
                                           {"m_gamecube", "2"}, {"m_xbox", "1"}, {"m_animateTextures", "1"},
                                           {"m_lightmapLit", "1"}, {"m_drawOrder", "12"}});
  // 0x15 is 1 + 4 + 16, the three flags given as 1: m_envmap, m_ps2 and m_xbox. m_gamecube gets 2,
  // which is binary 10, and only its low bit, 0, is kept.
  auto* prop = Read<texp_PropEntity>(p);
  EXPECT_EQ(prop->m_bitsPropEntity1, 0x15u) << "a token 2 for a bit stores 0";
  // m_animateTextures and m_lightmapLit are kept in a second word, 1 + 2.
  EXPECT_EQ(prop->m_bitsPropEntity2, 0x3u);
  // The named bits the game reads are the same bits of the word.
  EXPECT_EQ(prop->m_envmap, 1u);
  EXPECT_EQ(prop->m_pc, 0u);
  EXPECT_EQ(prop->m_ps2, 1u);
  EXPECT_EQ(prop->m_gamecube, 0u);
  EXPECT_EQ(prop->m_lightmapLit, 1u);
  EXPECT_EQ(prop->m_drawOrder, 12);
  ParsedWorld q = WithClass("DestructableEntity", {{"m_strength", "300"}, {"m_health", "70000"}});
  auto* d = Read<texp_DestructableEntity>(q);
  // Only the low byte is kept: 300 - 256 = 44.
  EXPECT_EQ(d->m_strength, 44);
  // Here the low 16 bits are kept: 70000 - 65536 = 4464.
  EXPECT_EQ(d->m_health, 4464);
  // Defaults of the whole block: flag word 1 holds bits 3 and 6.
  auto* fresh = Make<texp_DestructableEntity>(36);
  EXPECT_EQ(fresh->m_bitsDestructableEntity1, 0x48u);
  EXPECT_EQ(fresh->m_swapObject2.type, 1);
  EXPECT_EQ(fresh->m_characterCollisionMesh.type, 7);
  EXPECT_EQ(fresh->m_positionalSampleVolume, 127);
  delete fresh;
}

// Each object is made by its type number, and the fields checked are ones for which a class sets a
// default of its own. Where two related classes are made, as with the two players or the two
// paths, the pair shows the difference.
TEST(ClassBehaviour, DefaultsThatDifferFromTheParent) {
  auto* miravel = Make<texp_MiravelEntity>(59);
  EXPECT_EQ(miravel->m_sWeap1, 22);
  EXPECT_EQ(miravel->m_sWeap2, 22);
  EXPECT_EQ(miravel->m_health, 2);
  auto* kasembo = Make<texp_KasemboEntity>(57);
  EXPECT_EQ(kasembo->m_health, 10);
  auto* fenwald = Make<texp_PlayerFenwaldEntity>(40);
  EXPECT_EQ(fenwald->m_playerType, 1);
  EXPECT_EQ(fenwald->m_playerControl, 1);
  auto* dresko = Make<texp_PlayerDreskoEntity>(41);
  EXPECT_EQ(dresko->m_playerControl, 0);
  EXPECT_EQ(dresko->m_characterAttributeType, 2);
  auto* powerUp = Make<texp_PowerUpEntity>(70);
  EXPECT_EQ(powerUp->m_pickupType, 2);
  auto* patrol = Make<texp_PatrolPathEntity>(111);
  auto* actionPath = Make<texp_ActionModePathEntity>(112);
  EXPECT_EQ(patrol->m_pathUrgency, 1);
  EXPECT_EQ(actionPath->m_pathUrgency, 2);
  auto* bird = Make<texp_BirdEntity>(85);
  // This default is a name CRC; AncestryAndResolution shows it resolving to a node named "0".
  EXPECT_EQ(bird->m_takeOffAndLandZone.crc, 0xD4326D90u);
  auto* glass = Make<texp_GlassEntity>(72);
  EXPECT_EQ(glass->m_baseColour.a, 64);
  EXPECT_EQ(glass->m_baseColour.r, 0);
  // The 0 read just before could have come from the creation of the object. Putting 9 there and
  // calling SetDefaults again shows that the call itself leaves red alone.
  glass->m_baseColour.r = 9;
  glass->SetDefaults();
  EXPECT_EQ(glass->m_baseColour.r, 9) << "only alpha has a default";
  // The list needs its element type spelled out, since the pointers are of different classes.
  // Deleting them through the base relies on CTEntityClass having a virtual destructor.
  for (CTEntityClass* c : std::initializer_list<CTEntityClass*>{miravel, kasembo, fenwald, dresko, powerUp, patrol,
                                                                 actionPath, bird, glass})
    delete c;
}

TEST(ClassBehaviour, RepeatedAndShadowingProperties) {
  // The cut-scene prop reads m_blend twice; the second value wins and Dump prints both lines.
  InstallGame();
  // The level is built by hand because WithClass parses with text off, and this case is to be read
  // as text.
  assetkit::LevelNode node = RefPoint("Thing");
  node.hasClass = true;
  node.cls = {"CutsceneEntity", 1, {{"m_blend", "20"}}};
  ParsedWorld p = ParseLevel(OneSector({node}), true);
  ASSERT_EQ(p.result, 1) << Log();
  auto* cut = Read<texp_CutsceneEntity>(p);
  EXPECT_EQ(cut->m_blend, 20);
  std::vector<char> dump(4096);
  cut->Dump(dump.data(), 4096);
  std::string text = dump.data();
  EXPECT_NE(text.find("m_blend = 20\nm_textureName"), std::string::npos);
  // The first and the last match can differ only if the line is printed at least twice.
  EXPECT_NE(text.rfind("m_blend = 20"), text.find("m_blend = 20"));
  // The sniper point's own fields shadow the parent's names.
  ParsedWorld q = WithClass("SniperPointEntity", {{"m_moveDegUpDown", "10"}, {"m_moveDegLeftRight", "20"}});
  auto* sniper = Read<texp_SniperPointEntity>(q);
  // Through the derived pointer a shadowed name means the sniper point's own field; the cast to
  // the parent is the way to reach the other one.
  const auto* hiding = static_cast<texp_HidingPointEntity*>(sniper);
  EXPECT_FLOAT_EQ(hiding->m_moveDegUpDown, 10.0f);
  EXPECT_FLOAT_EQ(sniper->m_moveDegLeftRight, 20.0f) << "a value by name goes to every field of that name";
  EXPECT_EQ(CTCountPropertyTokens(CTGetClassInfo(105)), 11);
}

// Each block makes two ends and a target. The target starts with values that interpolation would
// change, so a field that Lerp leaves alone can be told from one it writes.
TEST(ClassBehaviour, LerpRules) {
  InstallGame();
  struct Case {
    int type;
    const char* check;
  };
  // Colours: red only.
  auto* sa = Make<texp_TheSun>(99);
  auto* sb = Make<texp_TheSun>(99);
  auto* sun = Make<texp_TheSun>(99);
  sa->m_colour = {0, 0, 0, 0};
  sb->m_colour = {200, 100, 50, 255};
  sun->m_colour = {1, 2, 3, 4};
  // Halfway from 0 to 200 is 100 for red. Were the others interpolated too, green would become 50
  // and alpha 127; they stay at 2 and 4.
  sun->Lerp(sa, sb, 0.5f);
  EXPECT_EQ(sun->m_colour.r, 100);
  EXPECT_EQ(sun->m_colour.g, 2);
  EXPECT_EQ(sun->m_colour.a, 4);
  // Unsigned bytes read unsigned; truncation toward zero.
  auto* pa = Make<texp_ActionPointEntity>(103);
  auto* pb = Make<texp_ActionPointEntity>(103);
  auto* point = Make<texp_ActionPointEntity>(103);
  pa->m_actionPointWave = 255;
  pb->m_actionPointWave = 0;
  // Halfway from 255 to 0 is 127.5, cut to 127. Read as a signed byte, 255 would be -1 and the
  // result 0.
  point->Lerp(pa, pb, 0.5f);
  EXPECT_EQ(point->m_actionPointWave, 127);
  EXPECT_EQ(point->m_waveToDeactivate, -1);
  // Particle counts are interpolated, gravity flags are not.
  auto* ea = Make<texp_DefaultEffectParticleSystem>(31);
  auto* eb = Make<texp_DefaultEffectParticleSystem>(31);
  auto* effect = Make<texp_DefaultEffectParticleSystem>(31);
  ea->m_noofParticles = 10;
  eb->m_noofParticles = 21;
  ea->m_applyGravity = 0;
  eb->m_applyGravity = 0;
  // 10 + 11 * 0.5 = 15.5, cut to 15. Both ends have gravity 0, so the 1 found afterwards can only
  // be the target's own default.
  effect->Lerp(ea, eb, 0.5f);
  EXPECT_EQ(effect->m_noofParticles, 15);
  EXPECT_EQ(effect->m_applyGravity, 1);
  // Shapes: the box's three floats, the cylinder's x only, never the integers.
  auto* ba = Make<texp_SimBodyBox>(15);
  auto* bb = Make<texp_SimBodyBox>(15);
  auto* box = Make<texp_SimBodyBox>(15);
  bb->m_box = {200, 300, 400, 5, 6};
  // One end keeps the default box, whose sides are 100: halfway to 200 is 150, and halfway to 400
  // is 250. The integer a would reach 2 on the way to 5 if it were interpolated, but stays 0.
  box->Lerp(ba, bb, 0.5f);
  EXPECT_FLOAT_EQ(box->m_box.x, 150.0f);
  EXPECT_FLOAT_EQ(box->m_box.z, 250.0f);
  EXPECT_EQ(box->m_box.a, 0);
  auto* ca = Make<texp_SimBodyCylinder>(16);
  auto* cb = Make<texp_SimBodyCylinder>(16);
  auto* cyl = Make<texp_SimBodyCylinder>(16);
  ca->m_cylinder = {50, 100, 0, 0};
  cb->m_cylinder = {70, 200, 0, 0};
  // A mark that interpolation would overwrite with 150, halfway between 100 and 200.
  cyl->m_cylinder.y = 1.0f;
  cyl->Lerp(ca, cb, 0.5f);
  EXPECT_FLOAT_EQ(cyl->m_cylinder.x, 60.0f);
  EXPECT_FLOAT_EQ(cyl->m_cylinder.y, 1.0f);
  // A signed byte flag truncates toward zero.
  auto* la = Make<texp_LaserBeamEntity>(115);
  auto* lb = Make<texp_LaserBeamEntity>(115);
  auto* laser = Make<texp_LaserBeamEntity>(115);
  la->m_supportMonitor = 0;
  lb->m_supportMonitor = 1;
  // Halfway between 0 and 1 is 0.5, which is cut to 0. The flag turns to 1 only once the factor
  // brings the value up to a full 1, as in the second call.
  laser->Lerp(la, lb, 0.5f);
  EXPECT_EQ(laser->m_supportMonitor, 0);
  laser->Lerp(la, lb, 1.0f);
  EXPECT_EQ(laser->m_supportMonitor, 1);
  for (CTEntityClass* c : std::initializer_list<CTEntityClass*>{sa, sb, sun, pa, pb, point, ea, eb, effect, ba, bb, box,
                                                                 ca, cb, cyl, la, lb, laser})
    delete c;
}

TEST(ClassBehaviour, AncestryAndResolution) {
  InstallGame();
  struct Case {
    // The relation is strict: the rows that pair a type with itself expect 0. It reaches past the
    // direct parent, so 35 counts under both 33 and 32, and type 1 is not a subclass of type 0.
    int type, ancestor, expected;
  } cases[] = {{35, 33, 1}, {35, 32, 1}, {35, 35, 0}, {34, 33, 1}, {94, 91, 1}, {91, 91, 0}, {104, 102, 1},
               {112, 111, 1}, {111, 111, 0}, {118, 117, 1}, {26, 21, 1}, {26, 23, 1}, {12, 12, 0}, {15, 12, 1},
               {1, 0, 0}, {67, 66, 1}, {76, 75, 1}, {76, 74, 1}, {84, 83, 1}};
  for (const Case& k : cases) {
    CTEntityClass* c = CTCreateEntityClass(k.type);
    EXPECT_EQ(c->IsSubclassOf(k.ancestor), k.expected) << k.type << " of " << k.ancestor;
    delete c;
  }
  // Node references resolve on pass 0 only; a name nobody has stays null.
  ParsedWorld p = WithClass("CutsceneItemEntity",
                            {{"m_primaryLightA", "LampA"}, {"m_primaryLightB", "Nobody"}, {"m_secondaryLightA", "LampA"}},
                            {RefPoint("LampA")});
  auto* item = Read<texp_CutsceneItemEntity>(p);
  // The load has already run the resolving pass, and it finds LampA although that node stands
  // behind the one that refers to it.
  EXPECT_EQ(item->m_primaryLightA.node, p.world->FindNode("LampA"));
  EXPECT_EQ(item->m_primaryLightB.node, nullptr);
  // Cleared by hand, because the pointer left from the load would otherwise hide whether pass 1
  // had filled it in.
  item->m_primaryLightA.node = nullptr;
  item->Resolve(p.world.get(), 1);
  EXPECT_EQ(item->m_primaryLightA.node, nullptr);
  // The bird's default landing zone is the node named "0" when the level has one.
  ParsedWorld q = WithClass("BirdEntity", {}, {RefPoint("0")});
  EXPECT_EQ(Read<texp_BirdEntity>(q)->m_takeOffAndLandZone.node, q.world->FindNode("0"));
}

TEST(ClassBehaviour, KeptSharedInstancesSurviveAPartialDeletion) {
  InstallGame();
  // Starts from a known set of shared instances, whatever earlier tests did to them.
  ResetSharedEntityClassInstances();
  for (int type : {94, 95, 104}) {
    ASSERT_NE(CTGetSharedClassInstance(type), nullptr) << type;
    // The flags are compared whole, not masked: a kept instance carries these two bits and no
    // others.
    EXPECT_EQ(CTGetSharedClassInstance(type)->m_flags, CTCLASS_SHARED | CTCLASS_KEPT);
  }
  ParsedWorld p = WithClass("SfxEntity", {{"m_sfxName", "rain_loop"}});
  EXPECT_STREQ(Read<texp_SfxEntity>(p)->m_sfxName, "rain_loop");
  EXPECT_FALSE(Read<texp_SfxEntity>(p)->m_flags & (CTCLASS_SHARED | CTCLASS_KEPT)) << "a mode-1 object";
  // With 0 the kept instances are spared; with 1, below, they go as well.
  CTDeleteSharedClassInstances(0);
  EXPECT_NE(CTGetSharedClassInstance(95), nullptr);
  CTDeleteSharedClassInstances(1);
  EXPECT_EQ(CTGetSharedClassInstance(95), nullptr);
  // The deletion above has removed the kept instances too, so they are set up again for the tests
  // that follow in the same process.
  ResetSharedEntityClassInstances();
}

// Follows one condition from its written form through parsing and resolving to evaluation, first
// without a handler and then with one. The actions are read back from m_actions in the order they
// are added here.
TEST(ClassBehaviour, GameBlocksReadAndResolve) {
  InstallGame();
  assetkit::LevelCondition c;
  c.expression.operands.push_back({0, {"FuncCheckCounter", {"Counter", "-5"}}, nullptr, 0});
  // The values go to the parameters by position: "1" to clearOthers, then the sector names.
  // "World" is there to be found and "Nowhere" to be missed.
  c.actions.push_back({"SetSectorsActive", {"1", "World", "Nowhere", "0", "0", "0", "0", "0", "0", "0", "0"}});
  c.actions.push_back({"SetLightColour", {"1", "2", "3", "4", "Counter"}});
  c.actions.push_back({"PlaySampleAction", {"thunder", "Counter"}});
  c.actions.push_back({"ActivateNewActionModeWaveAction", {"300", "1", "0"}});
  ClearLog();
  ParsedWorld p = ParseLevel(OneSector({RefPoint("Counter"), ConditionNode("C", c)}), true);
  ASSERT_EQ(p.result, 1) << Log();
  auto* cond = static_cast<CTWorldNodeCondition*>(p.world->FindNode("C"));
  // The block's real type follows from the function or action name given above, so each of these
  // casts must match the name at its index.
  auto* check = static_cast<texp_FuncCheckCounter*>(cond->m_expression.operands[0].parms);
  EXPECT_EQ(check->counter.node, p.world->FindNode("Counter"));
  EXPECT_EQ(check->value, -5);
  auto* sectors = static_cast<texp_SetSectorsActive*>(cond->m_actions[0].parms);
  EXPECT_EQ(sectors->clearOthers, 1);
  EXPECT_EQ(sectors->sector1.sector, p.world->m_sectors[0]);
  // An unknown sector name doesn't make the load fail; the reference just stays null.
  EXPECT_EQ(sectors->sector2.sector, nullptr);
  auto* light = static_cast<texp_SetLightColour*>(cond->m_actions[1].parms);
  EXPECT_EQ(light->colour.a, 4);
  EXPECT_EQ(light->light.node, p.world->FindNode("Counter"));
  EXPECT_STREQ(static_cast<texp_PlaySampleAction*>(cond->m_actions[2].parms)->sample, "thunder");
  // The wave keeps only its low byte: 300 - 256 = 44.
  EXPECT_EQ(static_cast<texp_ActivateNewActionModeWaveAction*>(cond->m_actions[3].parms)->wave, 44);
  // Without handlers the condition evaluates false, with one warning.
  EXPECT_EQ(cond->Evaluate(), CTCOND_NOTFIRED);
  EXPECT_TRUE(LogHas("condition 'FuncCheckCounter' has no handler yet")) << Log();
  // A handler installed later is used, and the actions without one warn once.
  ASSERT_EQ(CTSetConditionHandler("FuncCheckCounter", [](CTFunctionActionParms*) { return 1; }), 1);
  // Emptied so that the warning looked for below must come from the second evaluation.
  ClearLog();
  // The condition counts as fired once its handler returns 1, even though its actions have no
  // handlers and only log a warning.
  EXPECT_EQ(cond->Evaluate(), CTCOND_FIRED);
  EXPECT_TRUE(LogHas("action 'SetSectorsActive' has no handler yet")) << Log();
  // Handlers outlive the test, so this one is taken out again; left in place, it would spoil the
  // check for a missing handler when the test is repeated in the same process.
  CTSetConditionHandler("FuncCheckCounter", nullptr);
}

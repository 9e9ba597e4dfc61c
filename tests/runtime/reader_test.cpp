// The level reader: both token forms load into the same world; versions,
// class references, contents CRCs and the text rules.
#include <cstring>
#include <vector>

#include "runtime/ct_default_classes.h"
#include "runtime_test_support.h"

namespace {

// Returns the node dump as a string so that two worlds can be compared whole. The string ends at
// the first zero byte in the 1 MiB buffer.
std::string Dump(CTWorld* world) {
  std::vector<char> buffer(1 << 20);
  world->DumpNodeTrees(buffer.data(), static_cast<int>(buffer.size()));
  return buffer.data();
}

// A level that uses every node kind with a record of its own, nested nodes,
// shared and own class objects, sprites, conditions and actions.
assetkit::Level RichLevel() {
  using namespace assetkit;
  Level level;
  level.ownPackages = 1;
  LevelSector world;
  world.name = "World";
  world.colour1[0] = 200;
  world.values[0] = 1.5f;
  world.flags[0] = 1;
  LevelSpriteSet set;
  set.texture = "glow.bmp";
  set.blendMode = 2;
  LevelSprite sprite;
  sprite.position[0] = 3.25f;
  sprite.identifier = "lamp";
  // The same sprite twice, so the test can check that the second entry was read as well as the
  // first.
  set.sprites = {sprite, sprite};
  world.spriteSets.push_back(set);

  LevelNode box;
  box.kind = "trigger_box";
  box.name = "Box";
  box.hasClass = true;
  // Property values are given as text in both forms. The texture value has two parts: 0x0000abcd
  // arrives as the crc and 3 as the type.
  box.cls = {"DefaultTriggerBoxStyle", 1, {{"m_colour", "10 20 30 40"}, {"m_texture", "0x0000abcd 3"}}};
  const float mn[3] = {-1, -2, -3}, mx[3] = {1, 2, 3};
  box.record = TriggerBoxRecord(mn, mx);
  box.position[0] = 100.0f;
  box.scale[1] = 2.0f;

  LevelNode sphere;
  sphere.kind = "trigger_sphere";
  sphere.name = "Sphere";
  sphere.hasClass = true;
  // Mode 2 refers to the shared instance of the class, while the mode 1 references around it give
  // each node an object of its own.
  sphere.cls = {"DefaultTriggerSphereStyle", 2, {}};
  sphere.record = TriggerSphereRecord(12.5f);

  LevelNode camera;
  camera.kind = "camera";
  camera.name = "Cam";
  camera.hasClass = true;
  camera.cls = {"DefaultTovenarSecurityCamera", 1, {{"m_sweepAngle", "45"}}};
  camera.record = CameraRecord(1.2f);

  LevelNode dummy;
  dummy.kind = "dummy";
  dummy.name = "Marker";
  // Not visible but always loaded, with the enabled state left at its default, so the flag check
  // can tell the three bits apart.
  dummy.visible = 0;
  dummy.alwaysLoaded = 1;

  LevelNode parent = RefPoint("Parent");
  parent.hasClass = true;
  parent.cls = {"DefaultEffectParticleSystem", 1, {{"m_noofParticles", "77"}, {"m_gravity", "1 2 3"}}};
  parent.children = {dummy, RefPoint("Child")};

  LevelCondition c;
  c.delayMode = 1;
  c.delay = 5;
  c.expression.operands.push_back({0, {"NodeExists", {"Box"}}, nullptr, 0});
  c.actions.push_back({"EnableNode", {"Child", "0"}});
  // The inner quotes have to survive the text form, where a quote inside a string is written with
  // a backslash.
  c.actions.push_back({"DebugEcho", {"say \"hi\" there"}});
  // Given by name here; after loading, the prerequisite must point at the Parent node itself.
  c.prerequisites.push_back({"Parent", 1});

  world.nodes = {box, sphere, camera, parent, ConditionNode("Cond", c)};
  level.sectors.push_back(world);

  LevelSector second;
  second.name = "Basement";
  second.nodes = {RefPoint("Lower")};
  level.sectors.push_back(second);
  return level;
}

}  // namespace

TEST(LevelReader, TextAndTokenFormsLoadTheSameWorld) {
  assetkit::Level level = RichLevel();
  ParsedWorld text = ParseLevel(level, true);
  ParsedWorld binary = ParseLevel(level, false);
  ASSERT_EQ(text.result, 1) << Log();
  ASSERT_EQ(binary.result, 1) << Log();
  EXPECT_EQ(text.world->m_binary, 0u);
  EXPECT_EQ(binary.world->m_binary, 1u);
  const std::string dump = Dump(text.world.get());
  // Equal dumps alone would also pass if both readers lost the same values, so the checks below
  // look for known values from the level.
  EXPECT_EQ(dump, Dump(binary.world.get()));
  // The dump is not empty of substance: the values went through.
  EXPECT_NE(dump.find("m_noofParticles = 77"), std::string::npos) << dump;
  EXPECT_NE(dump.find("m_colour = [r=10 g=20 b=30 a=40]"), std::string::npos) << dump;

  for (ParsedWorld* p : {&text, &binary}) {
    CTWorld* w = p->world.get();
    ASSERT_EQ(w->m_sectorCount, 2);
    EXPECT_EQ(w->m_worldSector, w->m_sectors[0]);
    EXPECT_TRUE(w->m_sectors[0]->m_flags & CTSECTOR_WORLD);
    EXPECT_EQ(w->m_sectors[0]->m_colour1[0], 200);
    EXPECT_EQ(w->m_sectors[0]->m_spriteSetCount, 1);
    EXPECT_EQ(w->m_sectors[0]->m_spriteSets[0].spriteCount, 2);
    EXPECT_FLOAT_EQ(w->m_sectors[0]->m_spriteSets[0].sprites[1].position.x, 3.25f);
    // Nested nodes count towards their sector: Parent and its Child make two reference points, and
    // the dummy below Parent makes one. Lower is not included because it belongs to the second
    // sector.
    EXPECT_EQ(w->m_sectors[0]->m_kindCount[CTNODE_REFPOINT], 2);
    EXPECT_EQ(w->m_sectors[0]->m_kindCount[CTNODE_DUMMY], 1);
    // The node is named "Box", so this also shows that the lookup ignores case.
    auto* box = static_cast<CTWorldNodeTriggerBox*>(w->FindNode("box"));
    ASSERT_NE(box, nullptr);
    EXPECT_FLOAT_EQ(box->m_maximum[2], 3.0f);
    auto* style = static_cast<texp_DefaultTriggerBoxStyle*>(box->m_class);
    EXPECT_EQ(style->m_texture.crc, 0xabcdu);
    EXPECT_EQ(style->m_texture.type, 3);
    CTWorldNode* marker = w->FindNode("Marker");
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->m_parent, w->FindNode("Parent"));
    // The mask leaves out other flags. Visible must be clear, since the level sets it to 0, and
    // the other two must be set.
    EXPECT_EQ(marker->m_flags & (CTNODE_VISIBLE | CTNODE_ENABLED | CTNODE_ALWAYSLOADED),
              CTNODE_ENABLED | CTNODE_ALWAYSLOADED);
    auto* cond = static_cast<CTWorldNodeCondition*>(w->FindNode("Cond"));
    ASSERT_NE(cond, nullptr);
    EXPECT_EQ(cond->m_actionCount, 2);
    EXPECT_EQ(cond->m_prerequisites[0].node, w->FindNode("Parent"));
    EXPECT_STREQ(static_cast<CTDebugEchoParms*>(cond->m_actions[1].parms)->message, "say \"hi\" there");
    CTWorldSector* where = nullptr;
    // The search goes on past the world sector, and the second argument receives the sector in
    // which the node was found.
    EXPECT_EQ(w->FindNode("LOWER", &where), w->m_sectors[1]->m_firstNode);
    EXPECT_EQ(where, w->m_sectors[1]);
  }
}

TEST(LevelReader, SmallestTextFileReadsTheWorldSector) {
  ParsedWorld p = ParseText(
      "# smallest\n28 world 0 0 0 0 0 0 0 0.0 0 1 sector \"World\" \"<noentclass>\" 0 0 0 0 0 0 0 0 0.0 0.0 0 0 0 0 0 "
      "end\n");
  ASSERT_EQ(p.result, 1) << Log();
  ASSERT_EQ(p.world->m_sectorCount, 1);
  EXPECT_EQ(p.world->m_worldSector, p.world->m_sectors[0]);
  EXPECT_EQ(p.world->m_sectors[0]->m_firstNode, nullptr);
  // The ended flag is set on success as well as after a refused version, so it does not tell the
  // two apart; the failed flag does.
  EXPECT_TRUE(p.world->m_flags & CTWORLD_PARSEENDED);
}

TEST(LevelReader, AVersionOtherThan28StopsTheLoad) {
  for (bool text : {true, false}) {
    assetkit::Level level = OneSector({RefPoint("A")});
    // The version is refused before any sector is read, which is why the sector count stays 0 in
    // both forms.
    level.version = 27;
    ClearLog();
    ParsedWorld p = ParseLevel(level, text);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.world->m_flags & (CTWORLD_PARSEFAILED | CTWORLD_PARSEENDED), CTWORLD_PARSEFAILED | CTWORLD_PARSEENDED);
    EXPECT_EQ(p.world->m_sectorCount, 0);
    EXPECT_TRUE(LogHas("Incompatible TET file version (file is v27, code is v28)")) << Log();
  }
}

TEST(LevelReader, ContentsCrcMismatchKeepsDefaultsAndTheNextRecordReads) {
  for (bool text : {true, false}) {
    assetkit::LevelNode bad = RefPoint("Bad");
    bad.hasClass = true;
    bad.cls = {"DefaultTriggerBoxStyle", 1, {{"m_colour", "1 2 3 4"}}};
    // The class name is known but the contents CRC does not match, so the stored property values
    // cannot be matched to the fields and must not be applied.
    bad.cls.wrongContentsCrc = true;
    assetkit::LevelNode good = RefPoint("Good");
    good.hasClass = true;
    good.cls = {"DefaultOrientationMarkerColours", 1, {{"m_length", "7.5"}}};
    ClearLog();
    ParsedWorld p = ParseLevel(OneSector({bad, good}), text);
    ASSERT_EQ(p.result, 1) << Log();
    EXPECT_TRUE(LogHas("ENTITY CLASS CONTENTS INTEGRITY CHECK FAILED ON CLASS 'DefaultTriggerBoxStyle'")) << Log();
    auto* b = static_cast<texp_DefaultTriggerBoxStyle*>(p.world->FindNode("Bad")->m_class);
    // The class defaults, not the 1 2 3 4 from the file. The load still succeeds, and the correct
    // value in the next node shows that the rejected properties were skipped to their exact end.
    EXPECT_EQ(b->m_colour.a, 255);
    EXPECT_EQ(b->m_colour.r, 0);
    EXPECT_EQ(b->m_texture.type, 0);
    auto* g = static_cast<texp_DefaultOrientationMarkerColours*>(p.world->FindNode("Good")->m_class);
    EXPECT_FLOAT_EQ(g->m_length, 7.5f);
  }
}

TEST(LevelReader, ClassReferenceModesShareOrOwn) {
  assetkit::LevelNode a = RefPoint("A"), b = RefPoint("B"), c = RefPoint("C");
  a.hasClass = b.hasClass = c.hasClass = true;
  // A and B use mode 2 and so get one object between them. Both write its knot colour, first 1 and
  // then 9, and the later value stands for both nodes. C uses mode 1 and gets a separate object.
  a.cls = {"DefaultSplineStyle", 2, {{"m_knotColour", "1 1 1 1"}}};
  b.cls = {"DefaultSplineStyle", 2, {{"m_knotColour", "9 9 9 9"}}};
  c.cls = {"DefaultSplineStyle", 1, {}};
  ParsedWorld p = ParseLevel(OneSector({a, b, c}), false);
  ASSERT_EQ(p.result, 1) << Log();
  CTEntityClass* ca = p.world->FindNode("A")->m_class;
  EXPECT_EQ(ca, p.world->FindNode("B")->m_class);
  EXPECT_TRUE(ca->m_flags & CTCLASS_SHARED);
  EXPECT_EQ(static_cast<texp_DefaultSplineStyle*>(ca)->m_knotColour.r, 9) << "the last reference's values";
  CTEntityClass* cc = p.world->FindNode("C")->m_class;
  EXPECT_NE(cc, ca);
  EXPECT_FALSE(cc->m_flags & CTCLASS_SHARED);
  // The world goes first because its nodes point at the shared instance. That instance does not
  // belong to the world, so it is deleted separately and does not carry over into later tests.
  p.world.reset();
  CTDeleteSharedClassInstances(0);
}

TEST(LevelReader, UnknownClassNamesAndNoClassReadOn) {
  // A class name not in the table skips its property tokens.
  ClearLog();
  // After "Mystery" come the mode, the CRC, a count of 3 and the three values 11, 22 and 33. The
  // count lets the reader step over them without knowing the class. If it skipped too few or too
  // many, node B would be misread and its position would not start with 5.
  ParsedWorld p = ParseText(
      "#\n28 world 0 0 0 0 0 0 0 0.0 0 1 sector \"World\" \"<noentclass>\" 0 0 0 0 0 0 0 0 0.0 0.0 0 0 0 0 "
      "2 2 refpoint \"A\" \"Mystery\" 1 0x00000000 3 11 22 33 \"\" 0 0 0 1 1 1 0 0 0 1 0 0 0 0 0 0 0 0 0 1 1 0 0 0 "
      "refpoint \"B\" \"<noentclass>\" \"\" 5 0 0 1 1 1 0 0 0 1 0 0 0 0 0 0 0 0 0 1 1 0 0 0 end");
  ASSERT_EQ(p.result, 1) << Log();
  EXPECT_TRUE(LogHas("unknown entity class 'Mystery'")) << Log();
  EXPECT_EQ(p.world->FindNode("A")->m_class, nullptr);
  EXPECT_FLOAT_EQ(p.world->FindNode("B")->m_position.x, 5.0f);
}

TEST(LevelReader, TextTokenRules) {
  // Comments, quoted strings with escaped quotes, lower-case-only hexadecimal.
  const char* text =
      "# a comment line\n# and another\n28\nworld 0 0 0 0 1 1 1 0.0 1 0xABCDEF01 \"tool data\" 1\n"
      "sector \"World\" \"<noentclass>\" 0 0 0 0 0 0 0 0 0.0 0.0 0 0 0 1 1 0xABCDEF01 4 "
      "1.0 2.0 3.0 1.0 1.0 1.0 1 2 10 20 30 40 0.5 0xabcdef01\n"
      "1 1 refpoint \"say \\\"x\\\"\" \"<noentclass>\" \"\" 0 0 0 1 1 1 0 0 0 1 0 0 0 0 0 0 0 0 0 1 1 0 0 0 end";
  ParsedWorld p = ParseText(text);
  ASSERT_EQ(p.result, 1) << Log();
  const CTSectorSpriteSet& set = p.world->m_sectors[0]->m_spriteSets[0];
  // The same digits are written in upper case for the texture and in lower case for the sprite
  // identifier. Only the lower-case form gives the value 0xabcdef01.
  EXPECT_NE(set.textureCrc, 0xABCDEF01u) << "upper-case digits are not hexadecimal";
  EXPECT_EQ(set.sprites[0].identifier, 0xabcdef01u);
  EXPECT_STREQ(p.world->m_sectors[0]->m_firstNode->m_name, "say \"x\"");
}

TEST(LevelReader, WrongBinaryTokenTypeReadsZeroAndStays) {
  CTWorld world;
  // Each token is a type byte followed by its value with the low byte first: type 6 holds the
  // float 0x3f800000, which is 1.0, and type 4 holds the integer 7.
  const uint8_t image[] = {6, 0, 0, 0x80, 0x3f, 4, 7, 0, 0, 0};  // float 1.0, then int 7
  // The reader's fields are set by hand so that single read calls can be tested without a whole
  // level around them.
  world.m_image = image;
  world.m_size = sizeof image;
  world.m_binary = 1;
  ClearLog();
  EXPECT_EQ(world.ReadInt(), 0);
  EXPECT_TRUE(LogHas("*** Unexpected TEB token 6 when expecting integer")) << Log();
  // A read of the wrong type does not consume the token, so the ReadFloat call below still gets
  // 1.0 from the same place. ReadU32 then refuses the integer token in the same way and leaves it
  // for ReadInt.
  EXPECT_EQ(world.m_pos, 0u);
  EXPECT_FLOAT_EQ(world.ReadFloat(), 1.0f);
  EXPECT_EQ(world.ReadU32(), 0u);
  EXPECT_TRUE(LogHas("expecting u32"));
  EXPECT_EQ(world.ReadInt(), 7);
  // The array is a local of this test, so the world lets go of it before its destructor runs.
  world.m_image = nullptr;
}

TEST(LevelReader, UnknownSectionKeywordIsDroppedAndTheParseGoesOn) {
  ClearLog();
  ParsedWorld p = ParseText(
      "#\n28 bogus world 0 0 0 0 0 0 0 0.0 0 1 sector \"World\" \"<noentclass>\" 0 0 0 0 0 0 0 0 0.0 0.0 0 0 0 0 0 end");
  EXPECT_EQ(p.result, 1) << Log();
  EXPECT_TRUE(LogHas("*** Unexpected TET token 'bogus' at line 2 ***")) << Log();
}

TEST(LevelReader, GlobalClassesFillSharedInstances) {
  assetkit::Level level = OneSector({});
  // No node uses the class, so the shared instance can only have been filled from the level's
  // global class list.
  level.globalClasses.push_back({"DefaultSplineStyle", 2, {{"m_knotColour", "5 6 7 8"}}});
  ParsedWorld p = ParseLevel(level, false);
  ASSERT_EQ(p.result, 1) << Log();
  // 5 is the number under which the shared DefaultSplineStyle instance is found.
  auto* shared = static_cast<texp_DefaultSplineStyle*>(CTGetSharedClassInstance(5));
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->m_knotColour.g, 6);
  CTDeleteSharedClassInstances(0);
  EXPECT_EQ(CTGetSharedClassInstance(5), nullptr);
}

// The reader counts the errors it read past, so that whoever loaded the level
// can say that what plays is what could be read of it: none for a sound
// file, one for each thing it skipped or took a default for.
TEST(LevelReader, ErrorsReadPastAreCounted) {
  // Stops just before the sprite set count. Each case goes on with "0 1 1": no sprite sets, one
  // node in total and one node in the top list.
  const std::string world = "world 0 0 0 0 0 0 0 0.0 0 1 sector \"World\" \"<noentclass>\" 0 0 0 0 0 0 0 0 0.0 0.0 0 0 0 ";
  const std::string node = " \"\" 0 0 0 1 1 1 0 0 0 1 0 0 0 0 0 0 0 0 0 1 1 0 0 0 ";
  struct Case {
    const char* what;
    std::string text;
    // The two are independent: a level can load with result 1 and still have errors counted. In
    // the third case "bogus", "lamp" and "bogus2" count one each, which makes 3.
    int result, errors;
  } cases[] = {
      {"sound", "#\n28 " + world + "0 1 1 refpoint \"A\" \"<noentclass>\"" + node + "end", 1, 0},
      {"an unknown class", "#\n28 " + world + "0 1 1 refpoint \"A\" \"Mystery\" 1 0x00000000 0" + node + "end", 1, 1},
      {"an unknown kind and two unknown keywords",
       "#\n28 bogus " + world + "0 1 1 lamp \"A\" \"<noentclass>\"" + node + "bogus2 end", 1, 3},
      {"a version other than 28", "#\n27 end", 0, 1},
      {"data cut short", "#\n28 " + world + "0 1 1 refpoint \"A\"", 0, 1},
  };
  for (const Case& c : cases) {
    ParsedWorld p = ParseText(c.text);
    EXPECT_EQ(p.result, c.result) << c.what << "\n" << Log();
    // A failed load counts exactly one error, so a wrong version or a cut file is not counted
    // again while the parse winds down. The count belongs to the world, and each case parses into
    // its own, so nothing adds up between cases.
    EXPECT_EQ(p.world->ReadErrors(), c.errors) << c.what << "\n" << Log();
  }
}

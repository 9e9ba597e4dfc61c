// Damaged level files: every read stays inside the image, each case is
// logged, and the parse ends (with its fallback) instead of crashing or
// looping.
#include <cstring>
#include <string>

#include "runtime_test_support.h"

namespace {

assetkit::Level Sample() {
  assetkit::LevelCondition c;
  c.expression.operands.push_back({0, {"NodeExists", {"A"}}, nullptr, 0});
  c.actions.push_back({"DebugEcho", {"hello"}});
  assetkit::LevelNode cond = ConditionNode("C", c);
  assetkit::LevelNode a = RefPoint("A");
  a.hasClass = true;
  a.cls = {"DefaultEffectParticleSystem", 1, {}};
  a.children = {RefPoint("Child")};
  assetkit::LevelNode sphere;
  sphere.kind = "trigger_sphere";
  sphere.name = "S";
  sphere.record = assetkit::TriggerSphereRecord(3.0f);
  assetkit::Level level = OneSector({a, cond, sphere});
  assetkit::LevelSpriteSet set;
  set.sprites.resize(2);
  level.sectors[0].spriteSets.push_back(set);
  return level;
}

}  // namespace

TEST(MalformedLevel, EveryTruncationEndsTheParse) {
  for (bool text : {true, false}) {
    assetkit::Bytes full = text ? assetkit::WriteLevelText(Sample()) : assetkit::WriteLevelBinary(Sample());
    ASSERT_EQ(Parse(full).result, 1) << Log();
    for (size_t n = 0; n + 1 < full.size(); ++n) {
      assetkit::Bytes cut(full.begin(), full.begin() + static_cast<long>(n));
      ParsedWorld p = Parse(cut);
      // Text cut inside trailing blanks may still hold "end"; anything shorter fails.
      if (p.result) {
        EXPECT_TRUE(text) << n;
      }
    }
  }
}

TEST(MalformedLevel, FlippedBytesNeverCrash) {
  for (bool text : {true, false}) {
    assetkit::Bytes full = text ? assetkit::WriteLevelText(Sample()) : assetkit::WriteLevelBinary(Sample());
    uint32_t seed = 12345;
    for (int round = 0; round < 400; ++round) {
      assetkit::Bytes damaged = full;
      for (int k = 0; k < 3; ++k) {
        seed = seed * 214013u + 2531011u;
        size_t at = (seed >> 8) % damaged.size();
        seed = seed * 214013u + 2531011u;
        damaged[at] = static_cast<uint8_t>(seed >> 16);
      }
      Parse(damaged);
    }
  }
}

TEST(MalformedLevel, HugeCountsAreRefused) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"sector", "#\n28 world 0 0 0 0 0 0 0 0.0 0 2000000000 end"},
      {"sprite scratch", "#\n28 world 0 0 0 0 2000000000 2000000000 2000000000 0.0 0 1 end"},
      {"node", "#\n28 world 0 0 0 0 0 0 0 0.0 0 1 sector \"World\" \"<noentclass>\" 0 0 0 0 0 0 0 0 0.0 0.0 0 0 0 0 "
               "1 99999999 end"},
      {"name pair", "#\n28 world 0 0 0 0 0 0 0 0.0 -5 1 end"},
  };
  for (const Case& k : cases) {
    ClearLog();
    ParsedWorld p = ParseText(k.text);
    EXPECT_EQ(p.result, 0) << k.what;
    EXPECT_TRUE(LogHas(std::string(k.what) + " count")) << k.what << ": " << Log();
  }
}

TEST(MalformedLevel, DeepNestingIsRefused) {
  // A chain of 1000 nested node lists, each of one node with children.
  std::string text = "#\n28 world 0 0 0 0 0 0 0 0.0 0 1 sector \"World\" \"<noentclass>\" 0 0 0 0 0 0 0 0 0.0 0.0 0 0 0 0 1000 ";
  for (int i = 0; i < 1000; ++i) text += "1 dummy \"n\" \"\" 0 0 0 1 1 1 0 0 0 1 0 0 0 0 0 0 0 0 0 1 1 0 0 1 ";
  ClearLog();
  ParsedWorld p = ParseText(text);
  EXPECT_EQ(p.result, 0);
  EXPECT_TRUE(LogHas("nested too deeply")) << Log();
}

TEST(MalformedLevel, OverlongTokensAreCut) {
  std::string name(300, 'x');
  std::string text = "#\n28 world 0 0 0 0 0 0 0 0.0 0 1 sector \"" + name +
                     "\" \"<noentclass>\" 0 0 0 0 0 0 0 0 0.0 0.0 0 0 0 0 1 1 refpoint \"" + name +
                     "\" \"<noentclass>\" \"" + name + "\" 0 0 0 1 1 1 0 0 0 1 0 0 0 0 0 0 0 0 0 1 1 0 0 0 end";
  ParsedWorld p = ParseText(text);
  EXPECT_EQ(p.result, 1) << Log();
  EXPECT_EQ(std::strlen(p.world->m_sectors[0]->m_name), 31u);
  EXPECT_EQ(std::strlen(p.world->m_sectors[0]->m_firstNode->m_name), 31u);
}

TEST(MalformedLevel, SpritesBeyondThePoolsAreDropped) {
  assetkit::Level level = Sample();
  level.pools[0] = 1;
  level.pools[1] = 1;
  level.pools[2] = 1;
  ClearLog();
  ParsedWorld p = ParseLevel(level, false);
  ASSERT_EQ(p.result, 1) << Log();
  EXPECT_TRUE(LogHas("more sprites than the world's pools")) << Log();
  EXPECT_EQ(p.world->m_sectors[0]->m_spriteSets[0].spriteCount, 1);
  EXPECT_NE(p.world->FindNode("S"), nullptr) << "the records after the sprites read on";
}

TEST(MalformedLevel, MoreSectorsThanAnnounced) {
  assetkit::Level level = Sample();
  level.sectors.push_back(level.sectors[0]);
  level.sectors[1].name = "Second";
  level.announcedSectors = 1;
  ClearLog();
  ParsedWorld p = ParseLevel(level, true);
  EXPECT_EQ(p.result, 0);
  EXPECT_TRUE(LogHas("more sectors than the world record announced")) << Log();
  EXPECT_EQ(p.world->m_sectorCount, 1);
}

TEST(MalformedLevel, UnknownNodeKindKeepsThePreviousKind) {
  std::string node = " \"<noentclass>\" \"\" 0 0 0 1 1 1 0 0 0 1 0 0 0 0 0 0 0 0 0 1 1 0 0 0";
  ClearLog();
  ParsedWorld p = ParseText("#\n28 world 0 0 0 0 0 0 0 0.0 0 1 sector \"World\" \"<noentclass>\" 0 0 0 0 0 0 0 0 0.0 0.0 "
                            "0 0 0 0 2 2 gizmo \"A\"" + node + " gadget \"B\"" + node + " end");
  ASSERT_EQ(p.result, 1) << Log();
  EXPECT_TRUE(LogHas("Unknown node kind 'gizmo'")) << Log();
  EXPECT_EQ(p.world->FindNode("A")->m_kind, CTNODE_NODE);
  EXPECT_EQ(p.world->FindNode("B")->m_kind, CTNODE_NODE);
}

TEST(MalformedLevel, EmptyAndGarbageImages) {
  EXPECT_EQ(Parse({}).result, 0);
  EXPECT_EQ(ParseText("#").result, 0);
  EXPECT_EQ(ParseText("# only a comment").result, 0);
  EXPECT_EQ(Parse({4, 28, 0, 0, 0}).result, 0) << "a version and nothing else";
  EXPECT_EQ(Parse({4, 28, 0, 0, 0, 9, 9, 9}).result, 0);
}

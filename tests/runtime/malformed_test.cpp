// Damaged level files: every read stays inside the image, each case is
// logged, and the parse ends (with its fallback) instead of crashing or
// looping.
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/kernel/zkernel.h"
#include "runtime_test_support.h"

namespace {

// One small sector that reaches many reader paths: a class reference, a nested child list, a
// condition with an expression and an action, a sphere record and a set of two sprites. Damage to
// its bytes can therefore land in any of these.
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
    // The longest cut still drops two bytes: for a file of 100 bytes, n runs from 0 (an empty
    // image) to 98. Writing n + 1 on the left keeps the unsigned size from wrapping, as size() - 1
    // would for an empty file.
    for (size_t n = 0; n + 1 < full.size(); ++n) {
      assetkit::Bytes cut(full.begin(), full.begin() + static_cast<long>(n));
      ParsedWorld p = Parse(cut);
      // Text cut inside trailing blanks may still hold "end"; anything shorter fails.
      if (p.result) {
        // Only the text form may still succeed after a cut. A binary image that loads without its
        // last two bytes fails the test.
        EXPECT_TRUE(text) << n;
      }
    }
  }
}

TEST(MalformedLevel, FlippedBytesNeverCrash) {
  for (bool text : {true, false}) {
    assetkit::Bytes full = text ? assetkit::WriteLevelText(Sample()) : assetkit::WriteLevelBinary(Sample());
    // The seed is fixed and set again for each form, so a failing round comes back with the same
    // damage on the next run.
    uint32_t seed = 12345;
    for (int round = 0; round < 400; ++round) {
      // Each round starts from the sound file, so at most three bytes are damaged and the damage
      // does not build up over the rounds.
      assetkit::Bytes damaged = full;
      for (int k = 0; k < 3; ++k) {
        // A linear congruential step that relies on 32-bit unsigned wraparound. Its low bits
        // repeat after short periods, so the position drops the lowest 8 bits and the new byte
        // value is taken from bits 16 to 23.
        seed = seed * 214013u + 2531011u;
        size_t at = (seed >> 8) % damaged.size();
        seed = seed * 214013u + 2531011u;
        damaged[at] = static_cast<uint8_t>(seed >> 16);
      }
      // The result is deliberately left unchecked, since a changed byte can leave a level that
      // still loads. The test asks only that the call returns.
      Parse(damaged);
    }
  }
}

TEST(MalformedLevel, HugeCountsAreRefused) {
  struct Case {
    // Serves twice: as the label of a failing case and as the start of the expected log line, so
    // "sprite scratch" must be logged as "sprite scratch count".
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
    // Without this, a line logged by an earlier case could satisfy the check of a later one.
    ClearLog();
    ParsedWorld p = ParseText(k.text);
    EXPECT_EQ(p.result, 0) << k.what;
    EXPECT_TRUE(LogHas(std::string(k.what) + " count")) << k.what << ": " << Log();
  }
}

TEST(MalformedLevel, DeepNestingIsRefused) {
  // A chain of 1000 nested node lists, each of one node with children.
  std::string text = "#\n28 world 0 0 0 0 0 0 0 0.0 0 1 sector \"World\" \"<noentclass>\" 0 0 0 0 0 0 0 0 0.0 0.0 0 0 0 0 1000 ";
  // The closing 1 says that children follow, and the leading 1 of the next piece is the length of
  // that child list, so every turn goes one level deeper. The text has no "end", so a result of 0
  // could also come from running out of data; the log line is what proves the depth limit.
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
  // Of 300 characters 31 are kept. The parse still succeeds, so the rest of each long token must
  // be consumed too; left behind, it would be taken for the next field.
  EXPECT_EQ(std::strlen(p.world->m_sectors[0]->m_name), 31u);
  EXPECT_EQ(std::strlen(p.world->m_sectors[0]->m_firstNode->m_name), 31u);
}

TEST(MalformedLevel, SpritesBeyondThePoolsAreDropped) {
  assetkit::Level level = Sample();
  // Each pool gets room for one sprite while the sample's set holds two, so the second one has
  // nowhere to go.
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
  // Two sectors are written but one is announced. The parse fails at the extra one, and the sector
  // read before it stays in the world.
  level.announcedSectors = 1;
  ClearLog();
  ParsedWorld p = ParseLevel(level, true);
  EXPECT_EQ(p.result, 0);
  EXPECT_TRUE(LogHas("more sectors than the world record announced")) << Log();
  EXPECT_EQ(p.world->m_sectorCount, 1);
}

TEST(MalformedLevel, UnknownNodeKindKeepsThePreviousKind) {
  // The rest of a node record after its name, shared by both nodes. Its final 0 means that no
  // child list follows.
  std::string node = " \"<noentclass>\" \"\" 0 0 0 1 1 1 0 0 0 1 0 0 0 0 0 0 0 0 0 1 1 0 0 0";
  ClearLog();
  ParsedWorld p = ParseText("#\n28 world 0 0 0 0 0 0 0 0.0 0 1 sector \"World\" \"<noentclass>\" 0 0 0 0 0 0 0 0 0.0 0.0 "
                            "0 0 0 0 2 2 gizmo \"A\"" + node + " gadget \"B\"" + node + " end");
  ASSERT_EQ(p.result, 1) << Log();
  EXPECT_TRUE(LogHas("Unknown node kind 'gizmo'")) << Log();
  // Both unknown kinds are the first nodes in the file, so no known kind precedes them and both
  // end up as CTNODE_NODE.
  EXPECT_EQ(p.world->FindNode("A")->m_kind, CTNODE_NODE);
  EXPECT_EQ(p.world->FindNode("B")->m_kind, CTNODE_NODE);
}

TEST(MalformedLevel, EmptyAndGarbageImages) {
  EXPECT_EQ(Parse({}).result, 0);
  EXPECT_EQ(ParseText("#").result, 0);
  EXPECT_EQ(ParseText("# only a comment").result, 0);
  // The 4 marks an integer token and the next four bytes hold its value, low byte first, so this
  // image ends right after the version.
  EXPECT_EQ(Parse({4, 28, 0, 0, 0}).result, 0) << "a version and nothing else";
  EXPECT_EQ(Parse({4, 28, 0, 0, 0, 9, 9, 9}).result, 0);
}

// Array sizes are worked out in 64 bits: a count that the file could hold
// whose byte size does not fit an allocation is refused with a log line, not
// cut to 32 bits (which would give a small block the reader writes past).
TEST(MalformedLevel, ArraysWhoseByteSizeDoesNotFitAreRefused) {
  struct Case {
    int32_t count;
    size_t elementSize;
    bool refused;
  } cases[] = {
      {89478486, 48, true},             // 2^32 + 32 bytes, cut to 32
      {134217728, 32, true},            // exactly 2^32
      {0x7FFFFFFF, sizeof(void*), true},
      {1, size_t(1) << 32, true},
      {-1, 8, true},
      {134217727, 32, false},           // fits the size; the heap then has no room
      {4, 48, false},
  };
  for (const Case& k : cases) {
    ClearLog();
    // A fresh world for each case, so that one refusal does not show up in the next case's
    // Failed().
    CTWorld world;
    void* block = world.AllocArray(k.count, k.elementSize, "widget");
    EXPECT_EQ(world.Failed(), k.refused) << k.count << " x " << k.elementSize;
    EXPECT_EQ(LogHas("widget array of " + std::to_string(k.count) + " elements"), k.refused) << Log();
    if (k.refused) {
      EXPECT_EQ(block, nullptr);
    }
    // Only the small case must yield memory. The block for 134217727 elements is not checked,
    // because running out of heap there is not a refusal of the size.
    if (k.count == 4) {
      ASSERT_NE(block, nullptr);
      for (size_t i = 0; i < 4 * k.elementSize; ++i) ASSERT_EQ(static_cast<uint8_t*>(block)[i], 0) << "zero-filled";
    }
    zkHeapFree(block);
  }
}

// The same through the reader: a level of about 90 MB whose spline announces
// 89,478,486 segments (48 bytes each) fails to load cleanly.
TEST(MalformedLevel, SplineSegmentCountBeyondFourGigabytesFailsTheLoad) {
  assetkit::LevelNode spline;
  spline.kind = "spline";
  spline.name = "Path";
  using assetkit::ParseLevelToken;
  // The count is first written as 777777777, a number easy to find in the finished text, where it
  // is then replaced by the real one.
  spline.record = {ParseLevelToken('f', "1"), ParseLevelToken('s', "<noentclass>"),
                   ParseLevelToken('s', "<noentclass>"), ParseLevelToken('i', "0"),
                   ParseLevelToken('i', "777777777"), ParseLevelToken('i', "0"),
                   ParseLevelToken('i', "0"), ParseLevelToken('i', "0")};
  const assetkit::Bytes written = assetkit::WriteLevelText(OneSector({spline}));
  std::string text(written.begin(), written.end());
  const size_t at = text.find("777777777");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 9, "89478486");
  // The level's own allocations stay small: the image itself lives outside the engine heap.
  const size_t size = text.size() + 90u * 1024 * 1024;
  auto* image = static_cast<char*>(std::malloc(size));
  ASSERT_NE(image, nullptr);
  std::memcpy(image, text.data(), text.size());
  std::memset(image + text.size(), ' ', size - text.size());
  ClearLog();
  {
    // The inner scope destroys the world before the image it parsed is freed.
    CTWorld world;
    EXPECT_EQ(world.ParseTETData(image, static_cast<uint32_t>(size), 0), 0);
    EXPECT_TRUE(LogHas("spline segment array of 89478486 elements (4294967328 bytes) is too large")) << Log();
  }
  std::free(image);
}

// The exported class catalogue and the parameter blocks, checked against
// what can be recomputed: name CRCs from names, prototype CRCs from the
// parameters' type codes, token totals from the property tables; and every
// class read back from tokens the asset kit writes from the same tables.
#include <cstring>
#include <string>
#include <vector>

#include "engine/kernel/zkernel.h"
#include "game/tovenar/tovenar.h"
#include "runtime_test_support.h"

namespace {

// Runs the initialiser at most once in a process: the static flag is set after the first call, and
// later calls do nothing. Each test here calls this before it touches the catalogue, so the tests
// can run alone or in any order.
void InstallGame() {
  static bool done = false;
  if (!done) TovenarRuntimeInitialise();
  done = true;
}

// Gives an object's Dump text as a string, so that two objects can be compared by what they print.
// The vector starts zeroed, and the string ends at the first zero byte.
std::string DumpOf(CTEntityClass* object) {
  std::vector<char> buffer(1 << 16);
  object->Dump(buffer.data(), static_cast<int>(buffer.size()));
  return buffer.data();
}

// A level with one node carrying the class (mode 1) with the given values.
ParsedWorld WithClass(const std::string& name, std::vector<std::pair<std::string, std::string>> values, bool text) {
  assetkit::LevelNode node = RefPoint("Thing");
  node.hasClass = true;
  node.cls = {name, 1, std::move(values)};
  // The plain node behind the classed one lets a test see that the reader carried on past the
  // class's tokens.
  return ParseLevel(OneSector({node, RefPoint("After")}), text);
}

}  // namespace

// Ties three sources together for each type: the values listed in the class info, what is
// recomputed from names and property tables, and the count the asset kit arrives at by itself.
TEST(Catalogue, EveryClassIsInstalledWithItsListedIdentity) {
  InstallGame();
  int listedNames = 0, listedTokens = 0;
  for (int type = 0; type < kTexpClassCount; ++type) {
    const CTClassInfo* info = CTGetClassInfo(type);
    ASSERT_NE(info, nullptr) << type;
    EXPECT_EQ(info->typeId, type);
    // A name CRC of 0 means that none is listed, so there is nothing to compare.
    if (info->listedNameCrc) {
      EXPECT_EQ(zkStringCRCNoCase(info->className), info->listedNameCrc) << info->className;
      ++listedNames;
    }
    int tokens = CTCountPropertyTokens(info);
    // Here a negative number means "not listed"; 0 is a real count and is checked.
    if (info->listedTokens >= 0) {
      EXPECT_EQ(tokens, info->listedTokens) << info->className;
      ++listedTokens;
    }
    if (type != 0) {
      EXPECT_EQ(assetkit::LevelClassTokenCount(info->className), tokens) << info->className;
    }
    CTEntityClass* object = CTCreateEntityClass(type);
    ASSERT_NE(object, nullptr) << type;
    EXPECT_EQ(object->m_nameCrc, zkStringCRCNoCase(info->className));
    EXPECT_EQ(object->m_flags & CTCLASS_SHARED, CTCLASS_SHARED);
    delete object;
  }
  // Unlisted values are skipped above, so these floors make the test fail if most of the listed
  // ones went missing and the loop passed without checking much.
  EXPECT_GT(listedNames, 80);
  EXPECT_GT(listedTokens, 100);
}

TEST(Catalogue, ContentsCrcsFollowFromThePropertyTypes) {
  InstallGame();
  for (int type = 0; type < kTexpClassCount; ++type) {
    const CTClassInfo* info = CTGetClassInfo(type);
    std::vector<const CTClassInfo*> chain;
    // Each ancestor goes in at the front, so the chain runs from the root down to the class. The
    // CRC depends on that order: a class C under B under A must give A's codes, then B's, then
    // C's.
    for (const CTClassInfo* k = info; k; k = k->parentType >= 0 ? CTGetClassInfo(k->parentType) : nullptr)
      chain.insert(chain.begin(), k);
    std::vector<uint8_t> codes;
    for (const CTClassInfo* k : chain)
      for (int i = 0; i < k->propCount; ++i)
        if (k->props[i].role == CTPROPROLE_OWN) codes.push_back(k->props[i].code);
    // A chain without a property of the OWN role gives an empty list; data() may then be null,
    // with a length of 0.
    EXPECT_EQ(CTPrototypeCrc(codes.data(), static_cast<int>(codes.size())), info->contentsCrc) << info->className;
  }
}

TEST(Catalogue, ParameterBlocksMatchTheirListedCrcs) {
  InstallGame();
  int conditions = 0, actions = 0;
  for (const CTParmsInfo* info : kTexpParmsInfos) {
    EXPECT_EQ(zkStringCRCNoCase(info->name), info->nameCrc) << info->name;
    std::vector<uint8_t> codes;
    for (int i = 0; i < info->paramCount; ++i) codes.push_back(info->params[i].code);
    EXPECT_EQ(CTPrototypeCrc(codes.data(), static_cast<int>(codes.size())), info->prototypeCrc) << info->name;
    // The factory hands over a new block which the caller must delete.
    CTFunctionActionParms* block = info->factory();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->prototypeCrc, info->prototypeCrc);
    EXPECT_STREQ(block->GetName(), info->name);
    delete block;
    (info->isAction ? actions : conditions)++;
  }
  // These counts are exact, so adding or removing a parameter block means changing them here. The
  // registries below are larger than the block lists, 46 against 41 and 68 against 61, so a record
  // need not have a block of its own.
  EXPECT_EQ(conditions, 41);
  EXPECT_EQ(actions, 61);
  int functionCount = 0, actionCount = 0;
  const CTSimpleFunctionRecord* f = CTGetFunctionRegistry(&functionCount);
  const CTSimpleFunctionRecord* a = CTGetActionRegistry(&actionCount);
  EXPECT_EQ(functionCount, 46);
  EXPECT_EQ(actionCount, 68);
  // Starting at 2 compares records 1 and 2 first and leaves record 0 out of the order. The strict
  // comparison also rules out two records with the same CRC.
  for (int i = 2; i < functionCount; ++i) EXPECT_LT(f[i - 1].nameCrc, f[i].nameCrc);
  for (int i = 2; i < actionCount; ++i) EXPECT_LT(a[i - 1].nameCrc, a[i].nameCrc);
  // The listed order of the first records.
  EXPECT_EQ(f[1].nameCrc, 0x011A60C8u);
  EXPECT_EQ(a[1].nameCrc, 0x0500CC48u);
  EXPECT_EQ(f[functionCount - 1].nameCrc, 0xFE4EEFAAu);
  EXPECT_STREQ(a[actionCount - 1].name, "CallAIActionAction");
}

TEST(Catalogue, EveryClassReadsFromGeneratedTokens) {
  InstallGame();
  for (int type = 1; type < kTexpClassCount; ++type) {
    const CTClassInfo* info = CTGetClassInfo(type);
    // Defaults written by the kit read back as the defaults.
    for (bool text : {true, false}) {
      // With no values given, the kit writes its own defaults, so equal dumps below mean that the
      // kit and SetDefaults agree as far as Dump prints.
      ParsedWorld p = WithClass(info->className, {}, text);
      ASSERT_EQ(p.result, 1) << info->className << Log();
      CTEntityClass* read = p.world->FindNode("Thing")->m_class;
      ASSERT_NE(read, nullptr) << info->className;
      CTEntityClass* defaults = CTCreateEntityClass(type);
      EXPECT_EQ(DumpOf(read), DumpOf(defaults)) << info->className;
      delete defaults;
      ASSERT_NE(p.world->FindNode("After"), nullptr);
    }
    // One property of the class's own (or, without one, an inherited one) set
    // to a value that is no default.
    const CTPropertyDesc* chosen = nullptr;
    // Searches the class itself first and then its ancestors, each from its last property back,
    // and stops at the first plain number. The walk ends when the lookup of the root's parentType
    // gives null.
    for (const CTClassInfo* k = info; k && !chosen; k = CTGetClassInfo(k->parentType))
      for (int i = k->propCount - 1; i >= 0 && !chosen; --i) {
        const CTPropertyDesc& d = k->props[i];
        if (d.role == CTPROPROLE_OWN && (d.kind == CTPROP_INT32 || d.kind == CTPROP_INT16 || d.kind == CTPROP_INT8 ||
                                         d.kind == CTPROP_UINT8 || d.kind == CTPROP_UINT16 || d.kind == CTPROP_FLOAT ||
                                         d.kind == CTPROP_RADIUS))
          chosen = &d;
      }
    if (!chosen) continue;
    // 37 fits even a signed byte, so one value serves each of the accepted kinds without wrapping.
    ParsedWorld p = WithClass(info->className, {{chosen->name, "37"}}, false);
    ASSERT_EQ(p.result, 1) << info->className << Log();
    const uint8_t* at = reinterpret_cast<const uint8_t*>(p.world->FindNode("Thing")->m_class) + chosen->offset;
    // Only the property's own bytes are read: a small one may end the object.
    const size_t bytes = chosen->kind == CTPROP_INT8 || chosen->kind == CTPROP_UINT8      ? 1
                         : chosen->kind == CTPROP_INT16 || chosen->kind == CTPROP_UINT16 ? 2
                                                                                          : 4;
    // Both variables start at 0, so a copy of one or two bytes leaves the rest clear. The float
    // means something only for the 4-byte kinds, and the switch reads it only for those.
    float f = 0;
    std::memcpy(&f, at, bytes);
    int32_t i = 0;
    std::memcpy(&i, at, bytes);
    switch (chosen->kind) {
      case CTPROP_FLOAT: case CTPROP_RADIUS: EXPECT_FLOAT_EQ(f, 37.0f) << info->className; break;
      case CTPROP_INT32: EXPECT_EQ(i, 37) << info->className; break;
      case CTPROP_INT16: case CTPROP_UINT16: EXPECT_EQ(i & 0xFFFF, 37) << info->className; break;
      default: EXPECT_EQ(at[0], 37) << info->className; break;
    }
  }
}

// Condition nodes on the injected frame and tick clocks: delays, repeats,
// counts, loops, deletion, prerequisites, expressions and the built-ins.
#include <climits>
#include <cstddef>

#include "engine/kernel/zkernel.h"
#include "runtime_test_support.h"

namespace {

using assetkit::LevelCall;
using assetkit::LevelCondition;
using assetkit::LevelExpression;

// A condition that always holds (NodeExists of a node that exists) and
// echoes its name when it fires.
LevelCondition Always(const std::string& echo) {
  LevelCondition c;
  c.expression.operands.push_back({0, {"NodeExists", {"Anchor"}}, nullptr, 0});
  c.actions.push_back({"DebugEcho", {echo}});
  return c;
}

struct Fixture {
  ParsedWorld p;
  CTWorldNodeCondition* Cond(const char* name) {
    return static_cast<CTWorldNodeCondition*>(p.world->FindNode(name));
  }
};

Fixture Load(std::vector<assetkit::LevelNode> nodes) {
  nodes.insert(nodes.begin(), RefPoint("Anchor"));
  gFrame = 1000;
  gTicks = 0;
  Fixture f;
  f.p = ParseLevel(OneSector(std::move(nodes)), false);
  EXPECT_EQ(f.p.result, 1) << Log();
  return f;
}

}  // namespace

TEST(Conditions, FrameDelayCountsFromTheLoad) {
  LevelCondition c = Always("fired");
  c.delayMode = 1;
  c.delay = 30;
  c.repeatMode = 0;
  Fixture f = Load({ConditionNode("C", c)});
  CTWorldNodeCondition* cond = f.Cond("C");
  gFrame = 1029;
  EXPECT_EQ(cond->Evaluate(), CTCOND_NOTFIRED);
  gFrame = 1030;
  EXPECT_EQ(cond->Evaluate(), CTCOND_FIRED);
  EXPECT_EQ(cond->m_delayStartFrame, 1030u);
  EXPECT_EQ(cond->Evaluate(), CTCOND_NOTFIRED) << "the delay runs again before each firing";
}

TEST(Conditions, RepeatCountDelayAndEndings) {
  struct Case {
    int deleteWhenDone, loop, lastResult;
  } cases[] = {{0, 0, CTCOND_DISABLED}, {1, 0, CTCOND_DELETED}, {0, 1, CTCOND_LOOPED}};
  for (const Case& k : cases) {
    LevelCondition c = Always("rep");
    c.repeatMode = 2;
    c.repeatCount = 3;
    c.repeatDelayMode = 1;
    c.repeatDelay = 10;
    c.loop = k.loop;
    c.deleteWhenDone = k.deleteWhenDone;
    Fixture f = Load({ConditionNode("C", c)});
    CTWorldNodeCondition* cond = f.Cond("C");
    EXPECT_EQ(cond->Evaluate(), CTCOND_REPEATARMED);
    EXPECT_EQ(cond->Evaluate(), CTCOND_NOTFIRED);
    gFrame += 10;
    EXPECT_EQ(cond->Evaluate(), CTCOND_FIRED);
    gFrame += 9;
    EXPECT_EQ(cond->Evaluate(), CTCOND_NOTFIRED);
    gFrame += 1;
    EXPECT_EQ(cond->Evaluate(), k.lastResult);
    if (k.lastResult == CTCOND_DELETED) {
      EXPECT_EQ(f.p.world->FindNode("C"), nullptr);
      EXPECT_EQ(f.p.world->m_sectors[0]->m_kindCount[CTNODE_CONDITION], 0);
    } else if (k.lastResult == CTCOND_DISABLED) {
      EXPECT_FALSE(cond->IsEnabled());
      EXPECT_EQ(cond->Evaluate(), CTCOND_NOTFIRED);
    } else {
      EXPECT_EQ(cond->m_repeatPhase, 0);
      EXPECT_EQ(cond->Evaluate(), CTCOND_REPEATARMED) << "started over";
    }
  }
}

TEST(Conditions, RepeatCountOneActsAsFireOnce) {
  LevelCondition c = Always("once");
  c.repeatMode = 2;
  c.repeatCount = 1;
  Fixture f = Load({ConditionNode("C", c)});
  EXPECT_EQ(f.Cond("C")->Evaluate(), CTCOND_DISABLED);
}

TEST(Conditions, MillisecondDelayOnTheTickClock) {
  LevelCondition c = Always("ms");
  c.delayMode = 2;
  c.delay = 250;  // 1000 ticks a second: 250 ticks
  Fixture f = Load({ConditionNode("C", c)});
  CTWorldNodeCondition* cond = f.Cond("C");
  gTicks = 100;
  EXPECT_EQ(cond->Evaluate(), CTCOND_NOTFIRED);
  gTicks = 249;
  EXPECT_EQ(cond->Evaluate(), CTCOND_NOTFIRED);
  gTicks = 250;
  EXPECT_EQ(cond->Evaluate(), CTCOND_FIRED);
}

TEST(Conditions, DisabledConditionDoesNotAdvanceItsDelay) {
  LevelCondition c = Always("x");
  c.delayMode = 1;
  c.delay = 0;
  assetkit::LevelNode n = ConditionNode("C", c);
  n.enabled = 0;
  Fixture f = Load({n});
  EXPECT_EQ(f.Cond("C")->Evaluate(), CTCOND_NOTFIRED);
  EXPECT_EQ(f.Cond("C")->m_delayStartFrame, 1000u);
}

TEST(Conditions, ExpressionOperatorsStopWhenTheResultIsKnown) {
  // Operands: three true ones, or true/false mixes, under each operator.
  struct Case {
    int op, n, negate;
    std::vector<int> values;  // 1 true (NodeExists Anchor), 0 false (NodeExists Nobody)
    int expected;
  } cases[] = {
      {0, 0, 0, {1, 1, 1}, 1}, {0, 0, 0, {1, 0, 1}, 0}, {0, 0, 0, {}, 1},      {1, 0, 0, {0, 0, 1}, 1},
      {1, 0, 0, {}, 0},        {2, 0, 0, {0, 0}, 1},    {2, 0, 0, {0, 1}, 0},  {3, 0, 0, {0, 1, 0}, 1},
      {3, 0, 0, {1, 1, 0}, 0}, {4, 1, 0, {1, 1, 0}, 1}, {4, 2, 0, {1, 1}, 0},  {5, 2, 0, {1, 0, 0}, 1},
      {5, 2, 0, {1, 1}, 0},    {6, 2, 0, {1, 1, 1}, 0}, {6, 2, 0, {1, 0, 1}, 1}, {0, 0, 1, {1}, 0},
      {9, 0, 0, {1}, 0},
  };
  for (const Case& k : cases) {
    LevelCondition c;
    c.expression.op = k.op;
    c.expression.n = k.n;
    c.expression.negate = k.negate;
    for (int v : k.values) c.expression.operands.push_back({0, {"NodeExists", {v ? "Anchor" : "Nobody"}}, nullptr, 0});
    Fixture f = Load({ConditionNode("C", c)});
    EXPECT_EQ(EvaluateConditionExpression(&f.Cond("C")->m_expression), k.expected) << "operator " << k.op;
  }
}

TEST(Conditions, NegatedOperandsNestedTreesAndUnknownFunctions) {
  LevelCondition c;
  c.expression.op = 0;
  // NodeExists(Nobody) negated counts 1.
  c.expression.operands.push_back({0, {"NodeExists", {"Nobody"}}, nullptr, 1});
  auto nested = std::make_shared<LevelExpression>();
  nested->op = 1;
  nested->operands.push_back({0, {"NodeVisible", {"Anchor"}}, nullptr, 0});
  c.expression.operands.push_back({2, {}, nested, 0});
  Fixture f = Load({ConditionNode("C", c)});
  EXPECT_EQ(EvaluateConditionExpression(&f.Cond("C")->m_expression), 1);

  // An unknown function counts 0 even negated; its tokens are skipped.
  LevelCondition u;
  u.expression.op = 1;
  LevelCall unknown{"NoSuchFunction", {"a", "b"}};
  unknown.unknown = true;
  u.expression.operands.push_back({0, unknown, nullptr, 1});
  u.prerequisites.push_back({"Anchor", 1});
  ClearLog();
  Fixture g = Load({ConditionNode("U", u)});
  EXPECT_TRUE(LogHas("Unknown simple function 0x")) << Log();
  EXPECT_TRUE(LogHas("*** Unknown simple function ***")) << Log();
  EXPECT_EQ(EvaluateConditionExpression(&g.Cond("U")->m_expression), 0);
  EXPECT_EQ(g.Cond("U")->m_prerequisites[0].node, g.p.world->FindNode("Anchor")) << "the record after it read on";
}

namespace {

// A registered condition whose handler the game has not installed yet.
class VideoOverParms : public CTFunctionActionParms {
 public:
  void Read(CTWorld* w) override {
    CTFunctionActionParms::Read(w);
    video = w->ReadInt();
  }
  int32_t video = 0;
};
CTFunctionActionParms* MakeVideoOverParms() { return new VideoOverParms; }

}  // namespace

// An operand whose handler is not installed counts 0 whatever its negate
// flag, like an unknown function; once a handler is there, negation applies.
TEST(Conditions, NegatedOperandWithoutAHandlerDoesNotHold) {
  const CTSimpleFunctionRecord record[] = {{nullptr, nullptr, 0, MakeVideoOverParms, "FuncOnVideoOver"}};
  ASSERT_EQ(CTInstallFunctionRegistry(record, 1), 1);
  struct Case {
    int negate;
    int (*handler)(CTFunctionActionParms*);
    int expected;
  } cases[] = {
      {0, nullptr, 0},
      {1, nullptr, 0},
      {0, [](CTFunctionActionParms*) { return 0; }, 0},
      {1, [](CTFunctionActionParms*) { return 0; }, 1},
      {1, [](CTFunctionActionParms*) { return 1; }, 0},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(CTSetConditionHandler("FuncOnVideoOver", k.handler), 1);
    LevelCondition c;
    c.expression.operands.push_back({0, {"FuncOnVideoOver", {"3"}}, nullptr, k.negate});
    c.actions.push_back({"DebugEcho", {"video over"}});
    Fixture f = Load({ConditionNode("C", c)});
    EXPECT_EQ(EvaluateConditionExpression(&f.Cond("C")->m_expression), k.expected)
        << "negate " << k.negate << (k.handler ? " with" : " without") << " a handler";
    ClearLog();
    EXPECT_EQ(f.Cond("C")->Evaluate(), k.expected ? CTCOND_FIRED : CTCOND_NOTFIRED);
    EXPECT_EQ(LogHas("video over"), k.expected == 1) << Log();
  }
  CTResetRegistries();
}

TEST(Conditions, PrerequisitesGateTheFirstPhase) {
  LevelCondition c = Always("pre");
  c.prerequisites.push_back({"Gate", 1});
  assetkit::LevelNode gate = RefPoint("Gate");
  gate.enabled = 0;
  Fixture f = Load({gate, ConditionNode("C", c)});
  EXPECT_EQ(f.Cond("C")->Evaluate(), CTCOND_NOTFIRED);
  f.p.world->FindNode("Gate")->m_flags |= CTNODE_ENABLED;
  EXPECT_EQ(f.Cond("C")->Evaluate(), CTCOND_FIRED);
}

TEST(Conditions, BuiltinActionsRunAndTheWorldTickWalksTheRing) {
  // "First" enables "Second" (ticked by the world), deletes itself; "Manual" waits for its sector.
  LevelCondition first = Always("first fired");
  first.deleteWhenDone = 1;
  first.repeatMode = 1;
  first.actions.push_back({"EnableNode", {"Second", "3"}});
  first.actions.push_back({"ShowNode", {"Anchor", "2"}});
  LevelCondition second = Always("second fired");
  second.repeatMode = 1;
  assetkit::LevelNode secondNode = ConditionNode("Second", second);
  secondNode.enabled = 0;
  LevelCondition manual = Always("manual fired");
  manual.tick = 0;
  manual.repeatMode = 1;
  Fixture f = Load({ConditionNode("First", first), secondNode, ConditionNode("Manual", manual)});
  ClearLog();
  f.p.world->UpdateConditions();
  EXPECT_TRUE(LogHas("first fired\n")) << Log();
  EXPECT_EQ(f.p.world->FindNode("First"), nullptr);
  EXPECT_FALSE(f.p.world->FindNode("Anchor")->IsVisible()) << "only bit 0 of the show flag counts";
  // The deleted node was the ring's first: the walk ended for this frame.
  EXPECT_FALSE(LogHas("second fired")) << Log();
  f.p.world->UpdateConditions();
  EXPECT_TRUE(LogHas("second fired")) << Log();
  EXPECT_FALSE(LogHas("manual fired"));
  f.p.world->m_sectors[0]->EvaluateManualConditions();
  EXPECT_TRUE(LogHas("manual fired"));
}

TEST(Conditions, ResetConditionAndIsExecuting) {
  LevelCondition rep = Always("rep");
  rep.repeatMode = 2;
  rep.repeatCount = 5;
  rep.repeatDelay = 100;
  LevelCondition watch;
  watch.tick = 0;
  watch.expression.operands.push_back({0, {"ConditionIsExecuting", {"Rep"}}, nullptr, 0});
  watch.actions.push_back({"ResetCondition", {"Rep"}});
  Fixture f = Load({ConditionNode("Rep", rep), ConditionNode("Watch", watch)});
  CTWorldNodeCondition* r = f.Cond("Rep");
  r->ResetDelay();
  EXPECT_EQ(r->m_repeatPhase, 0) << "first phase: nothing changes";
  EXPECT_EQ(r->Evaluate(), CTCOND_REPEATARMED);
  EXPECT_EQ(f.Cond("Watch")->Evaluate(), CTCOND_FIRED);
  EXPECT_EQ(r->m_repeatPhase, 0);
}

TEST(Conditions, UnknownActionsAndPrototypeMismatchesReadOn) {
  LevelCondition c = Always("after");
  LevelCall unknown{"NoSuchAction", {"x"}};
  unknown.unknown = true;
  LevelCall place{"PlaceNode", {"Anchor", "Anchor", "1", "0"}};
  place.wrongPrototype = true;
  c.actions.insert(c.actions.begin(), {unknown, place});
  ClearLog();
  Fixture f = Load({ConditionNode("C", c)});
  EXPECT_TRUE(LogHas("Unknown simple action 0x")) << Log();
  EXPECT_TRUE(LogHas("Unknown simple action\n")) << Log();
  EXPECT_TRUE(LogHas("*** Simple action prototype 'PlaceNode' version check intergrity failure")) << Log();
  CTWorldNodeCondition* cond = f.Cond("C");
  ASSERT_EQ(cond->m_actionCount, 3);
  EXPECT_EQ(cond->m_actions[0].record, nullptr);
  EXPECT_EQ(static_cast<CTPlaceNodeParms*>(cond->m_actions[1].parms)->nodeToMove.crc, 0u) << "constructor values";
  ClearLog();
  EXPECT_EQ(cond->Evaluate(), CTCOND_FIRED);
  EXPECT_TRUE(LogHas("This function is not supported in the Stand-Alone runtime library\n"));
  EXPECT_TRUE(LogHas("after\n"));
}

TEST(Registries, SortedSearchAndMessages) {
  int count = 0;
  const CTSimpleFunctionRecord* functions = CTGetFunctionRegistry(&count);
  ASSERT_GE(count, 5);
  for (int i = 2; i < count; ++i) EXPECT_LT(functions[i - 1].nameCrc, functions[i].nameCrc);
  EXPECT_EQ(CTFindSimpleFunction(zkStringCRCNoCase("NodeVisible"))->nameCrc, 0x4DBC5051u);
  EXPECT_EQ(CTFindSimpleAction(zkStringCRCNoCase("ZarnelEvent"))->execute, ExecuteZarnelEvent);
  ClearLog();
  EXPECT_EQ(CTFindSimpleFunction(0x00001234u), nullptr);
  EXPECT_TRUE(LogHas("Unknown simple function 0x00001234\n")) << Log();
  ClearLog();
  EXPECT_EQ(CTFindCompoundFunction(0x00001234u), nullptr);
  EXPECT_EQ(Log(), "") << "a table of only its empty record says nothing";
}

TEST(Registries, NodeFactoryLimit) {
  CTClearNodeClassFactories();
  auto factory = []() -> CTWorldNode* { return CTCreateNodeOfKind(CTNODE_REFPOINT); };
  for (int i = 0; i < 256; ++i) ASSERT_EQ(CTRegisterNodeClassFactory(("f" + std::to_string(i)).c_str(), factory), 1);
  EXPECT_EQ(CTRegisterNodeClassFactory("one too many", factory), 0);
  // A node record naming a registered factory is made by it; an unknown name warns.
  assetkit::LevelNode a = RefPoint("A");
  a.factory = "f7";
  assetkit::LevelNode b = RefPoint("B");
  b.factory = "nothing";
  ClearLog();
  ParsedWorld p = ParseLevel(OneSector({a, b}), true);
  EXPECT_EQ(p.result, 1);
  EXPECT_TRUE(LogHas("Could not find node class factory 'nothing'")) << Log();
  CTClearNodeClassFactories();
}

namespace {

// A level function of the game's kind: a generated block whose one node
// reference the resolve pass fills. Its handler reads the node it names.
class WatchParms : public CTGeneratedParms {
 public:
  WatchParms();
  CTNodeRef character = {};
};
// An offset into a class with a virtual table, as the game's block tables take theirs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
const CTParmDesc kWatchParams[] = {
    {"character", CTPARM_REFERENCE, CTPARMFORM_PLAIN, static_cast<uint16_t>(offsetof(WatchParms, character))}};
#pragma GCC diagnostic pop
const CTParmsInfo kWatchInfo = {"FuncIsCharacterDead", 0, 0xFFFFFFFFu, 0, kWatchParams, 1, nullptr};
WatchParms::WatchParms() : CTGeneratedParms(&kWatchInfo) {}
CTFunctionActionParms* MakeWatchParms() { return new WatchParms; }
int EvaluateWatch(CTFunctionActionParms* p) {
  const CTWorldNode* node = static_cast<WatchParms*>(p)->character.node;
  return node != nullptr && node->m_nameCrc == zkStringCRCNoCase("Kid");
}

}  // namespace

// A condition that deletes itself when it fires takes its subtree with it.
// Whatever the level resolved to one of those nodes finds no node from then
// on: the world tick's walk does not step onto them, a prerequisite naming
// one is not met, a level function's reference and a camera's target are
// empty. None of them reads the memory the nodes had.
TEST(Conditions, NodesADeletedConditionTookWithItAreGoneForEveryReference) {
  const CTSimpleFunctionRecord record[] = {{EvaluateWatch, nullptr, 0, MakeWatchParms, "FuncIsCharacterDead"}};
  ASSERT_EQ(CTInstallFunctionRegistry(record, 1), 1);
  LevelCondition gone = Always("gone fired");
  gone.repeatMode = 1;
  gone.deleteWhenDone = 1;
  assetkit::LevelNode goneNode = ConditionNode("Gone", gone);
  LevelCondition kid = Always("kid fired");
  kid.repeatMode = 1;
  goneNode.children.push_back(ConditionNode("Kid", kid));
  // Waits for Gone to be switched off; a node that is gone never is.
  LevelCondition waiter = Always("waiter fired");
  waiter.prerequisites.push_back({"Gone", 0});
  LevelCondition seer;
  seer.expression.operands.push_back({0, {"FuncIsCharacterDead", {"Kid"}}, nullptr, 0});
  seer.actions.push_back({"DebugEcho", {"seer fired"}});
  seer.repeatMode = 0;
  assetkit::LevelNode cam;
  cam.kind = "camera";
  cam.name = "Cam";
  cam.hasClass = true;
  cam.cls = {"DefaultTovenarTrackingCamera", 1, {{"m_target", "Kid"}}};
  cam.record = assetkit::CameraRecord(1.0f);
  cam.position[0] = 7.0f;
  Fixture f = Load({goneNode, ConditionNode("Waiter", waiter), ConditionNode("Seer", seer), cam});
  ASSERT_NE(f.Cond("Kid"), nullptr);
  ASSERT_EQ(EvaluateConditionExpression(&f.Cond("Seer")->m_expression), 1) << "the reference was resolved";
  f.p.world->FindNode("Kid")->m_position.x = -3.0f;
  f.p.world->FindNode("Kid")->m_worldMatrix.m[3][0] = -3.0f;
  auto* camera = static_cast<CTWorldNodeCamera*>(f.p.world->FindNode("Cam"));
  ClearLog();
  for (int frame = 0; frame < 3; ++frame, ++gFrame) f.p.world->UpdateConditions();
  EXPECT_TRUE(LogHas("gone fired\n")) << Log();
  EXPECT_FALSE(LogHas("kid fired")) << "deleted with its parent before its turn";
  EXPECT_FALSE(LogHas("waiter fired")) << "a prerequisite whose node is gone is not met";
  EXPECT_FALSE(LogHas("seer fired")) << "the function's reference names no node";
  EXPECT_EQ(f.p.world->FindNode("Gone"), nullptr);
  EXPECT_EQ(f.p.world->FindNode("Kid"), nullptr);
  EXPECT_EQ(f.p.world->m_sectors[0]->m_kindCount[CTNODE_CONDITION], 2);
  ZMatrix pose;
  camera->ComputePose(&pose, 0.0f);
  EXPECT_FLOAT_EQ(pose.m[3][0], 7.0f) << "a camera whose target is gone stays where it stands";
  CTResetRegistries();
}

namespace {

// A level function whose block takes one prototype only, which the level file
// does not give.
class StrictParms : public CTFunctionActionParms {
 public:
  StrictParms() : CTFunctionActionParms(0x12345678u) {}
};
CTFunctionActionParms* MakeStrictParms() { return new StrictParms; }

}  // namespace

// A call whose prototype does not match has its parameter tokens skipped by
// the count the file gives, less the prototype's own token. A count of 0 or
// below (the lowest integer among them) leaves nothing to skip, and the
// records after it read on, where the count less one would have run past
// the integers' end and skipped the rest of the file.
TEST(Conditions, APrototypeMismatchWithoutParameterTokensReadsOn) {
  const CTSimpleFunctionRecord record[] = {{EvaluateWatch, nullptr, 0, MakeStrictParms, "FuncIsCharacterDead"}};
  ASSERT_EQ(CTInstallFunctionRegistry(record, 1), 1);
  struct Case {
    const char* call;
    int countAt, parameters;  // tokens after the name CRC: the count's place and the parameters' number
  } cases[] = {{"PlaceNode", 3, 4}, {"FuncIsCharacterDead", 1, 1}};
  for (const Case& k : cases)
    for (const int32_t count : {INT32_MIN, -7, 0}) {
      LevelCondition c = Always("after");
      LevelCall place{"PlaceNode", {"Anchor", "Anchor", "1", "0"}};
      place.wrongPrototype = true;
      c.actions.insert(c.actions.begin(), place);
      c.expression.operands.push_back({0, {"FuncIsCharacterDead", {"Anchor"}}, nullptr, 0});
      std::vector<assetkit::LevelToken> tokens =
          assetkit::LevelTokens(OneSector({RefPoint("Anchor"), ConditionNode("C", c), RefPoint("Last")}));
      const uint32_t crc = zkStringCRCNoCase(k.call);
      size_t at = 0;
      while (at < tokens.size() && !(tokens[at].kind == 'u' && tokens[at].u == crc)) ++at;
      ASSERT_LT(at + k.countAt + 2 + k.parameters, tokens.size()) << k.call;
      tokens[at + k.countAt].i = count;
      // No parameter tokens follow the prototype.
      const auto first = tokens.begin() + static_cast<std::ptrdiff_t>(at + k.countAt + 2);
      tokens.erase(first, first + k.parameters);
      ClearLog();
      ParsedWorld p = Parse(assetkit::LevelText(tokens));
      EXPECT_EQ(p.result, 1) << k.call << " " << count << "\n" << Log();
      EXPECT_NE(p.world->FindNode("Last"), nullptr) << k.call << " " << count;
    }
  CTResetRegistries();
}

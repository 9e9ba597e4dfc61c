// Condition nodes on the injected frame and tick clocks: delays, repeats,
// counts, loops, deletion, prerequisites, expressions and the built-ins.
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

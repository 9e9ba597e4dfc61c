// The simulation debug menu (its items, check marks, sliders' values and
// actions) and the body-tree dumps of a system built on an actor.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/actor/zactor.h"
#include "engine/gui/zgui.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"
#include "engine/physics/zphys2d.h"
#include "physics_support.h"
#include "tools/assetkit/actr_writer.h"
#include "tools/assetkit/simd_writer.h"

namespace {

// Drives the simulation debug menu by item number and compares the resulting flag words, check
// marks, slider values, selections and log text, for both the 3D and the 2D simulation. A choice
// goes in as an event, and its effect is read back from the caller's words, from the simulation,
// or from the globals zSimulationDebug and zSimulationMenuValues. Those globals outlive a test, so
// the fixtures clear zSimulationDebug on both sides of each test, and the menu must be created
// before items are looked up. The later tests build systems from images made in memory and compare
// their tree dumps and render meshes.
constexpr std::int32_t kBase = 1000;

// Holds an empty list menu and the four flag words a caller of the menu would own. Item numbers in
// the tests are relative: item 38 has the id 1038, because Item and Choose both add kBase.
class DebugMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The selection lives in a global, so a body or joint pointer left by an earlier test would
    // otherwise still count as selected here.
    zSimulationDebug = {};
    parent = zGuiCreateMenu(ZGUIMENU_LIST);
    ClearLog();
  }
  void TearDown() override {
    zShutdownGui();
    zSimulationDebug = {};
  }
  ZGuiItem* Item(std::int32_t n) { return zGuiFindItem(parent, kBase + n, 1); }
  // A missing item also gives false, so EXPECT_FALSE(Ticked(n)) alone does not prove that item n
  // exists.
  bool Ticked(std::int32_t n) {
    ZGuiItem* i = Item(n);
    return i && (i->flags & ZGUIITEM_TICKED);
  }
  // Plays one menu choice through the 3D handler. The handler gets the addresses of the fixture's
  // words, so a toggle stays in them and the next Choose starts from the result of the last one.
  void Choose(ZSimulation* s, std::int32_t n) {
    const ZSimMenuEvent e = {0, kBase + n};
    zcSimulationDebugMenuHandle(s, parent, kBase, &e, &simFlags, &solverFlags, &drawFlags, &jointFlags);
  }
  ZGuiMenu* parent = nullptr;
  // GoogleTest builds a new fixture object for each test, so these words start at zero every time,
  // whatever an earlier test toggled.
  std::uint32_t simFlags = 0, solverFlags = 0, drawFlags = 0, jointFlags = 0;
};

// Creates the menu without a simulation, so what is checked comes from the flag words passed in
// and from constants. The simulation and solver flags are passed as literals, while the fixture's
// own simFlags and solverFlags stay 0; the first Choose therefore works from different words than
// the creation did.
TEST_F(DebugMenuTest, ItemsAndTheirCheckMarks) {
  drawFlags = ZDRAW_SHOWBOUNDS | ZDRAW_SHOWALLTORQUES;
  jointFlags = ZJOINTDRAW_SHOWJOINTS;
  // The result is one past the highest item number: the last item checked below is 153, which
  // gives 154. A caller can place further ids from there. Adding or removing an item shifts this
  // count and the numbers used throughout these tests.
  EXPECT_EQ(zcSimulationDebugMenuCreate(nullptr, parent, kBase, ZSIM_PAUSED, ZCS_LIMITJOINTROTATION, drawFlags,
                                        jointFlags),
            154);
  ASSERT_NE(Item(151), nullptr);
  EXPECT_STREQ(Item(151)->label, "Simulation");
  struct Label {
    std::int32_t n;
    const char* label;
  } labels[] = {{0, "Simulation flags"},  {1, "FULLMOVEMENT"},       {29, "NOSTICKINESS"},
                {38, "SHOWLOCALGEOMETRY"}, {67, "SHOWALLTORQUES"},    {70, "SHOWOFFSETS(white=parent)"},
                {77, "SHOWJOINTS"},        {80, "INCREMENTALCONSTRAINTSOLVER"}, {84, "LIMITJOINTROTATION"},
                {93, "Body draw on selection only"}, {138, "Show selected system"}, {146, "Collision counter"},
                {152, "Pause Simulation"}, {153, "Stop All Bodies"}};
  for (const Label& l : labels) {
    // ASSERT rather than EXPECT, because the next line reads through the pointer. The streamed
    // number tells which row of the table failed.
    ASSERT_NE(Item(l.n), nullptr) << l.n;
    EXPECT_STREQ(Item(l.n)->label, l.label) << l.n;
  }
  EXPECT_TRUE(Item(31)->flags & ZGUIITEM_BRACKETED);  // shows its sliders
  EXPECT_TRUE(Ticked(28));                            // PAUSED
  EXPECT_TRUE(Ticked(84));
  EXPECT_TRUE(Ticked(40));                            // SHOWBOUNDS
  EXPECT_TRUE(Ticked(67));
  EXPECT_TRUE(Ticked(77));
  EXPECT_FALSE(Ticked(38));
  // Created without a simulation: the constant slider maxima.
  const ZSimulationMenuValues& v = zSimulationMenuValues;
  EXPECT_FLOAT_EQ(v.maxDisableVelocity, 40.0f);
  EXPECT_FLOAT_EQ(v.maxDisableAngularVelocity, 40.0f);
  EXPECT_FLOAT_EQ(v.maxDisableAcceleration, 100000.0f);
  EXPECT_FLOAT_EQ(v.maxDisableAngularAcceleration, 10000.0f);
  EXPECT_FLOAT_EQ(v.maxGravity, 100000.0f);

  // Choosing a flag item toggles its bit in the caller's word and its check mark.
  drawFlags = 0;
  // The word was cleared behind the menu's back, so this one call has to set the SHOWLOCALGEOMETRY
  // mark and also drop the SHOWBOUNDS mark left from creation.
  Choose(nullptr, 38);
  EXPECT_EQ(drawFlags, ZDRAW_SHOWLOCALGEOMETRY);
  EXPECT_TRUE(Ticked(38));
  EXPECT_FALSE(Ticked(40));  // the marks follow the words handed in
  Choose(nullptr, 38);
  EXPECT_EQ(drawFlags, 0u);
  Choose(nullptr, 76);
  // jointFlags still holds SHOWJOINTS from the top of the test, so toggling SHOWGROUPS must leave
  // the other bit as it was.
  EXPECT_EQ(jointFlags, ZJOINTDRAW_SHOWJOINTS ^ ZJOINTDRAW_SHOWGROUPS);
  Choose(nullptr, 1);
  // Exact equality holds because simFlags was 0: the PAUSED bit given at creation never went into
  // the fixture's word.
  EXPECT_EQ(simFlags, ZSIM_FULLMOVEMENT);
  // Items 135 and 146 change fields of zSimulationDebug instead of one of the four words, yet
  // their check marks follow in the same way.
  Choose(nullptr, 135);
  EXPECT_EQ(zSimulationDebug.selectionFlags, ZSELECT_BODYSYSTEMONLY);
  EXPECT_TRUE(Ticked(135));
  Choose(nullptr, 146);
  EXPECT_EQ(zSimulationDebug.collisionReport, 1);
  EXPECT_TRUE(Ticked(146));
}

// Creation fills the slider values from the simulation, and each handler call writes them back.
// The fixture does not reset zSimulationMenuValues, so the values checked here depend on the
// create call just before them.
TEST_F(DebugMenuTest, SlidersReadAndWriteTheSimulation) {
  ZSimulation* s = GameSimulation();
  zcSimulationDebugMenuCreate(s, parent, kBase, 0, 0, 0, 0);
  const ZSimulationMenuValues& v = zSimulationMenuValues;
  // The slider holds the downward pull as a positive number: 980 here, and setting 500 below gives
  // gravity.y = -500. Its maximum is ten times the current value, 9800.
  EXPECT_FLOAT_EQ(v.gravity, 980.0f);
  EXPECT_FLOAT_EQ(v.maxGravity, 9800.0f);
  EXPECT_NEAR(v.viscosity, 18.1f, 1e-3f);
  EXPECT_FLOAT_EQ(v.maxDisableVelocity, 10.0f * s->disableVelocity2);
  // 1/240 s stored as the float just above it reads as 239 sub-steps; the
  // next call sets 1/239 s, which reads back as 239.
  EXPECT_EQ(v.subStepsPerSecond, 239);
  // A null event chooses nothing, and the flag words may then be null too; the call only carries
  // the slider values over.
  zcSimulationDebugMenuHandle(s, parent, kBase, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FLOAT_EQ(s->subStep, 1.0f / 239.0f);
  EXPECT_EQ(v.subStepsPerSecond, 239);
  // A slider's change reaches the simulation at the next handler call.
  zSimulationMenuValues.gravity = 500.0f;
  zSimulationMenuValues.contactSpring = 1234.0f;
  zcSimulationDebugMenuHandle(s, parent, kBase, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FLOAT_EQ(s->gravity.y, -500.0f);
  EXPECT_FLOAT_EQ(s->contactSpring, 1234.0f);
  // Pause twice leaves the flags as they were.
  const std::uint32_t flags = s->flags;
  // Pause flips the bit in the simulation's own flags, not in the fixture's simFlags, so the check
  // reads s->flags.
  Choose(s, 152);
  EXPECT_EQ(s->flags, flags ^ ZSIM_PAUSED);
  Choose(s, 152);
  EXPECT_EQ(s->flags, flags);
  zcSimulationDestroy(s);
}

// Steps through the bodies with items 87 (first), 89 (next) and 88 (the other direction), then
// checks that the selection never outlives its body. Each step starts from the selection the
// previous one left, so the order of the calls matters.
TEST_F(DebugMenuTest, BodySelectionWalksTheRing) {
  ZSimulation* s = GameSimulation();
  AddSphere(s, V(0, 0, 0), 1, 1);
  AddSphere(s, V(5, 0, 0), 1, 1);
  // The bodies are fetched in ring order instead of using what AddSphere returns, so the test does
  // not depend on where a new body is put in the ring.
  ZBody* a = zcSimulationFirstBody(s);
  ZBody* b = zcSimulationNextBody(s, a);
  ASSERT_NE(b, nullptr);
  zcSimulationDebugMenuCreate(s, parent, kBase, 0, 0, 0, 0);
  Choose(s, 87);
  EXPECT_EQ(zSimulationDebug.selectedBody, a);
  Choose(s, 89);
  EXPECT_EQ(zSimulationDebug.selectedBody, b);
  Choose(s, 89);  // after the last, the first
  EXPECT_EQ(zSimulationDebug.selectedBody, a);
  zcBodySetFlags(b, ZBODYFLAG_HIDDEN, ZBODYFLAG_HIDDEN);
  Choose(s, 88);  // the only other body is hidden: the start stays
  EXPECT_EQ(zSimulationDebug.selectedBody, a);
  zcBodySetFlags(a, ZBODYFLAG_HIDDEN, ZBODYFLAG_HIDDEN);
  Choose(s, 88);  // every body hidden: nothing
  EXPECT_EQ(zSimulationDebug.selectedBody, nullptr);
  Choose(s, 86);
  Choose(s, 90);
  EXPECT_NE(LogText().find("No selected body\n"), std::string::npos);
  ClearLog();
  // Both bodies are still hidden, but the lines below need this choice to select a: the selected
  // body is removed from the simulation, and then a is added back.
  Choose(s, 87);
  Choose(s, 147);
  EXPECT_NE(LogText().find("[Body]\n"), std::string::npos);
  // Stop All Bodies.
  a->velocity = V(3, 4, 5, 0);
  Choose(s, 153);
  EXPECT_EQ(a->velocity.x, 0.0f);
  EXPECT_EQ(a->velocity.w, 1.0f);
  // A body that leaves its simulation leaves the selection; so does everything of a destroyed simulation.
  zcSimulationRemoveBody(s, zSimulationDebug.selectedBody);
  EXPECT_EQ(zSimulationDebug.selectedBody, nullptr);
  zcSimulationAddBody(s, a, nullptr);
  // Selects a again, since its removal cleared the selection; otherwise the check after the
  // destroy would pass without testing anything.
  zcSimulationSelectBody(s, a);
  zcSimulationDestroy(s);
  EXPECT_EQ(zSimulationDebug.selectedBody, nullptr);

  // On an empty ring nothing is selected.
  ZSimulation* empty = GameSimulation();
  zcSimulationSelectBody(empty, nullptr);
  EXPECT_EQ(zSimulationDebug.selectedBody, nullptr);
  zcSimulationDestroy(empty);
}

// Uses a hinge, which has several sub-joints, next to a ball and socket, which counts as one, to
// tell stepping by sub-joint from stepping by joint.
TEST_F(DebugMenuTest, JointSelectionAndSwitches) {
  ZSimulation* s = GameSimulation();
  ZBody* a = AddBox(s, V(-40, 0, 0), 10, 10, 10, 1);
  ZBody* b = AddBox(s, V(40, 0, 0), 10, 10, 10, 1);
  // Added to the body centres, both offsets meet at the origin: -40 + 40 and 40 - 40, so the
  // joints start out closed.
  const ZVector o1 = V(40, 0, 0), o2 = V(-40, 0, 0);
  const float params[20] = {};
  // The joints go with the simulation, as the bodies do.
  const std::uint32_t owned = ZJOINTFLAG_ACTIVE | ZJOINTFLAG_DELETEWITHSIMULATION;
  ZJoint* hinge = zcJointCreate(nullptr, a, b, &o1, &o2, owned, ZJOINT_HINGE, params, nullptr);
  ZJoint* ball = zcJointCreate(nullptr, a, b, &o1, &o2, owned, ZJOINT_BALLANDSOCKET, params, nullptr);
  // The last argument is the order value, which the joint list prints again below as "order value
  // 1" for the hinge.
  zcSimulationAddJoint(s, hinge, 1);
  zcSimulationAddJoint(s, ball, 2);
  const std::int32_t hingeParts = zcJointGetSubJointCount(hinge);
  // The test later uses hinge + 1 as the hinge's second sub-joint, which exists only if the count
  // is above one.
  ASSERT_GT(hingeParts, 1);
  zcSimulationDebugMenuCreate(s, parent, kBase, 0, 0, 0, 0);
  Choose(s, 98);
  ASSERT_NE(zSimulationDebug.selectedJoint, nullptr);
  ZJoint* first = zSimulationDebug.selectedJoint;
  // "Select next sub joint" walks every sub-joint; "Select next joint" lands on the next joint's first.
  std::int32_t steps = 0;
  // Counts the steps until the walk is back where it began: all the hinge's parts plus one for the
  // ball. The limit of 20 ends the loop if the walk never returns.
  do {
    Choose(s, 99);
    ++steps;
  } while (zSimulationDebug.selectedJoint != first && steps < 20);
  EXPECT_EQ(steps, hingeParts + 1);
  // Starts in the middle of the hinge, so the choice has to skip its remaining parts to land on
  // the ball.
  zSimulationDebug.selectedJoint = hinge + 1;
  Choose(s, 100);
  EXPECT_EQ(zSimulationDebug.selectedJoint, ball);
  Choose(s, 101);
  EXPECT_EQ(zSimulationDebug.selectedBody, a);
  Choose(s, 102);
  EXPECT_EQ(zSimulationDebug.selectedBody, b);
  // Disable the selected joint; "Enable system joints" with no system selected switches them all.
  Choose(s, 105);
  EXPECT_FALSE(ball->flags & ZJOINTFLAG_ACTIVE);
  EXPECT_TRUE(hinge->flags & ZJOINTFLAG_ACTIVE);
  // The ball is already off and still selected, so it is the hinge going off that shows this item
  // reaching past the selected joint.
  Choose(s, 109);
  EXPECT_FALSE(hinge->flags & ZJOINTFLAG_ACTIVE);
  Choose(s, 133);
  EXPECT_TRUE(hinge->flags & ZJOINTFLAG_ACTIVE);
  EXPECT_TRUE(ball->flags & ZJOINTFLAG_ACTIVE);
  // Information items.
  ClearLog();
  Choose(s, 145);
  const std::string log = LogText();
  EXPECT_NE(log.find("[Joint list]\nJoint list (of "), std::string::npos);
  EXPECT_NE(log.find(": ACTIVE (order value 1) HINGE\n"), std::string::npos) << log;
  EXPECT_NE(log.find("1 BALLANDSOCKET found\n"), std::string::npos);
  ClearLog();
  Choose(s, 144);
  EXPECT_EQ(LogText(), "Collisions : 0 (max 50)\n");
  ClearLog();
  Choose(s, 125);
  Choose(s, 128);
  Choose(s, 117);
  EXPECT_EQ(LogText(), "No selected system\nNo selected system\nNo selected controller\n");
  zcSimulationDestroy(s);
}

// The 2D simulation uses the same item numbers, slider values and flag words through its own
// create and handle functions, but keeps its selection in selectedBody2D.
TEST_F(DebugMenuTest, ThePlaneVariantSharesTheMenu) {
  ZSimulation2D* s = zcSimulation2DCreate(nullptr, 20, 0, nullptr, 0, 4, 4, 0, 0);
  ASSERT_NE(s, nullptr);
  const ZPoint2D gravity = {0, -500};
  zcSimulation2DSetGravity(s, &gravity);
  ZShape2DCircle c1 = {0, 0, 5}, c2 = {0, 0, 5};
  ZBody2D* bodies[2];
  ZShape2DCircle* shapes[2] = {&c1, &c2};
  for (int i = 0; i < 2; ++i) {
    const ZPoint2D at = {20.0f * i, 0};
    // The geometry is given to the body by the DELETECOLLISIONGEOMWITHBODY flag, so deleting the
    // body is enough. The circles themselves are locals and have to stay in scope as long as the
    // bodies.
    bodies[i] = zcBody2DCreate(nullptr, zcCollisionGeometry2DCreate(nullptr, ZBODYTYPE2D_CIRCLE, shapes[i], 1.0f, 0, 0),
                               nullptr, &at, 0.0f, ZBODYFLAG_MOVING | ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY, 0, nullptr);
    zcSimulation2DAddBody(s, bodies[i], nullptr);
  }
  EXPECT_EQ(zcSimulation2DDebugMenuCreate(s, parent, kBase, 0, 0, ZDRAW_SHOWVELOCITY, 0), 154);
  EXPECT_FLOAT_EQ(zSimulationMenuValues.gravity, 500.0f);
  EXPECT_FLOAT_EQ(zSimulationMenuValues.maxGravity, 5000.0f);
  EXPECT_TRUE(Ticked(47));  // SHOWVELOCITY
  auto choose = [&](std::int32_t n) {
    const ZSimMenuEvent e = {0, kBase + n};
    zcSimulation2DDebugMenuHandle(s, parent, kBase, &e, &simFlags, &solverFlags, &drawFlags, &jointFlags);
  };
  choose(87);
  ZBody2D* first = zcSimulation2DFirstBody(s);
  EXPECT_EQ(zSimulationDebug.selectedBody2D, first);
  choose(89);
  EXPECT_EQ(zSimulationDebug.selectedBody2D, zcSimulation2DNextBody(s, first));
  choose(89);  // after the last, the first
  EXPECT_EQ(zSimulationDebug.selectedBody2D, first);
  ClearLog();
  choose(143);
  choose(144);
  EXPECT_EQ(LogText(), "2 Circle found\nCollisions : 0 (max 20)\n");
  // A slider's value reaches the 2D simulation at the next call.
  zSimulationMenuValues.gravity = 100.0f;
  zcSimulation2DDebugMenuHandle(s, parent, kBase, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FLOAT_EQ(s->gravity.y, -100.0f);
  // Deleting the selected body clears the selection.
  ZBody2D* selected = static_cast<ZBody2D*>(zSimulationDebug.selectedBody2D);
  zcSimulation2DRemoveBody(s, selected);
  zcBody2DDelete(selected);
  EXPECT_EQ(zSimulationDebug.selectedBody2D, nullptr);
  for (ZBody2D* b : bodies)
    if (b != selected) {
      zcSimulation2DRemoveBody(s, b);
      zcBody2DDelete(b);
    }
  zcSimulation2DDelete(s);
}

// ---------------------------------------------------------------------------
// The body tree of a three-body chain built on an actor.

class BodyTreeTest : public ::testing::Test {
 protected:
  // Brings up the engine parts an actor needs, then builds a three-node actor in memory. Each node
  // becomes the parent of the next and sits 30 from it, which puts them at 0, 30 and 60 along x;
  // the bounds add 10 on every side.
  void SetUp() override {
    zSimulationDebug = {};
    zMakeCRCTable();
    zInitEvents();
    zInitResourceTypes();
    zInitResources();
    ASSERT_EQ(zaInitActorModule(), 1);
    assetkit::ActrWriter w;
    int parent = -1;
    const char* names[3] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
      assetkit::ActrNode node;
      node.name = names[i];
      node.position = assetkit::ActrKeyTrack::Constant(i ? 30.0f : 0.0f, 0, 0);
      parent = w.AddNode(node, parent);
    }
    w.AddSegment({"still", 0, 10 << 10, 0});
    w.SetBounds({-10, -10, -10}, {70, 10, 10});
    const assetkit::Bytes image = w.Build();
    block_ = zkHeapAlloc(static_cast<unsigned>(image.size() + 1), "tree test", __LINE__, 0);
    std::memcpy(block_, image.data(), image.size());
    ASSERT_EQ(zaCheckActorImage(block_, static_cast<std::uint32_t>(image.size())), nullptr);
    // The instance is made from the actor inside block_, so the block must stay allocated until
    // the instance is deleted; TearDown keeps that order.
    actor_ = zaCreateActorInstance(nullptr, static_cast<ZActor*>(block_), 2, __FILE__, __LINE__);
    ASSERT_NE(actor_, nullptr);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when an ASSERT in SetUp fails, so there may be no instance
    // yet.
    if (actor_) zaDeleteActorInstance(actor_);
    zkHeapFree(block_);
    zaShutdownActorModule();
    zShutdownEvents();
    zSimulationDebug = {};
  }
  // Describes three spheres at x = 0, 30 and 60, tied to the actor's nodes by the CRC of their
  // names, with a ball and socket between neighbours. The first body names its own node as parent.
  static assetkit::Bytes Chain() {
    assetkit::SimulationDataDesc d;
    d.name = "chain";
    d.geometry = {assetkit::SimSphere(5.0f, 2.0f)};
    const char* names[3] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
      assetkit::SimBody b;
      b.position = {30.0f * i, 0, 0, 1};
      b.childNode = assetkit::StringCRC(names[i]);
      b.parentNode = assetkit::StringCRC(names[i ? i - 1 : 0]);
      d.bodies.push_back(b);
    }
    for (int i = 0; i < 2; ++i) {
      assetkit::SimJoint j;
      j.type = ZJOINT_BALLANDSOCKET;
      j.body1 = i;
      j.body2 = i + 1;
      // Half the spacing on either side: for joint 0, 0 + 15 and 30 - 15 are the same point. The
      // offsets dump prints these very values.
      j.anchor1 = {15, 0, 0, 1};
      j.anchor2 = {-15, 0, 0, 1};
      d.joints.push_back(j);
    }
    return assetkit::BuildSimulationData(d);
  }
  void* block_ = nullptr;
  ZActorInstance* actor_ = nullptr;
};

TEST_F(BodyTreeTest, HierarchyAndOffsets) {
  const assetkit::Bytes bytes = Chain();
  // Copies the bytes into 32-bit words so the image is aligned, rounding up so that a tail of one
  // to three bytes still fits.
  std::vector<std::uint32_t> words((bytes.size() + 3) / 4);
  std::memcpy(words.data(), bytes.data(), bytes.size());
  ZSimulationSystem* s = zcSystemCreate(nullptr, words.data(), 0, 1.0f, actor_, 0, nullptr,
                                        static_cast<std::uint32_t>(bytes.size()));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->bodyCount, 3);
  // Set directly, without the menu, so that the dumps have one joint and one body to mark as
  // selected.
  zSimulationDebug.selectedJoint = s->joints[1];
  zSimulationDebug.selectedBody = s->bodies[1];
  ClearLog();
  EXPECT_EQ(zcSystemPrintJointInfo(s), 2);
  // The text is compared character by character, including the space at the end of the root's
  // line; an editor that trims trailing spaces breaks this test.
  EXPECT_EQ(LogText(), R"(Hierarchy of bodies : (with joint info)
[q(x,y,z,w) is the child animation orientation information]
0 [Mass=2.000000] 
\---1 [Mass=2.000000] : BALLANDSOCKET (joint 0) between body 0 and 1
    | q(0.00,0.00,0.00,1.00)
    \---2 [Mass=2.000000] : BALLANDSOCKET (joint 1) between body 1 and 2: SELECTEDJOINT
        | q(0.00,0.00,0.00,1.00)

Body list
[0]: Sphere [Mass=2.000000]
[1]: Sphere [Mass=2.000000] : SELECTEDBODY
[2]: Sphere [Mass=2.000000]

Joint list (includes world joints)
[0]: BALLANDSOCKET between body 0 and 1
[1]: BALLANDSOCKET between body 1 and 2 : SELECTEDJOINT
)");
  ClearLog();
  zcSystemPrintJointOffsets(s);
  EXPECT_EQ(LogText(), R"(Hierarchy of bodies : (with joint info)
[offsets]
0
\---1: BALLANDSOCKET (joint 0)
    |[body 0] offset 1 (15.00,0.00,0.00)
    |[body 1] offset 2 (-15.00,0.00,0.00)
    \---2: BALLANDSOCKET (joint 1) SELECTEDJOINT
        |[body 1] offset 1 (15.00,0.00,0.00) SELECTEDBODY
        |[body 2] offset 2 (-15.00,0.00,0.00)
)");
  // Other system types have no tree: the lists only.
  s->type = ZSYSTEM_ROPE;
  ClearLog();
  zcSystemPrintJointOffsets(s);
  EXPECT_EQ(LogText(), "");
  s->type = ZSYSTEM_BASIC;
  zcSystemDelete(s);
}

// Builds the same three shapes twice, without and with ZSYSFLAG_CREATERENDER, to show that render
// geometry appears only when asked for, and then only for the sphere and the capsule.
TEST(SystemRenderGeometry, SpheresAndCapsulesAreTessellatedOnRequest) {
  assetkit::SimulationDataDesc d;
  d.name = "shapes";
  d.geometry = {assetkit::SimSphere(5.0f, 2.0f), assetkit::SimCapsule(3.0f, 10.0f, 2.0f), assetkit::SimBox(1, 1, 1, 1)};
  for (int i = 0; i < 3; ++i) {
    assetkit::SimBody b;
    b.position = {20.0f * i, 0, 0, 1};
    b.geometry = i;
    d.bodies.push_back(b);
  }
  const assetkit::Bytes bytes = assetkit::BuildSimulationData(d);
  std::vector<std::uint32_t> words((bytes.size() + 3) / 4);
  // The cast gives both entries one type, without which the braced list cannot be deduced.
  for (std::uint32_t flags : {0u, static_cast<std::uint32_t>(ZSYSFLAG_CREATERENDER)}) {
    // Filled again for each round, so the second system does not depend on what the first creation
    // left in the buffer.
    std::memcpy(words.data(), bytes.data(), bytes.size());
    ZSimulationSystem* s =
        zcSystemCreate(nullptr, words.data(), flags, 1.0f, nullptr, 0, nullptr, static_cast<std::uint32_t>(bytes.size()));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->bodyCount, 3);
    if (!flags) {
      for (int i = 0; i < 3; ++i) EXPECT_EQ(zcBodyRenderGeometry(s->bodies[i]), nullptr);
    } else {
      const ZRenderGeometry* sphere = zcBodyRenderGeometry(s->bodies[0]);
      const ZRenderGeometry* capsule = zcBodyRenderGeometry(s->bodies[1]);
      ASSERT_NE(sphere, nullptr);
      ASSERT_NE(capsule, nullptr);
      EXPECT_EQ(zcBodyRenderGeometry(s->bodies[2]), nullptr);  // a box has none
      EXPECT_EQ(sphere->type, ZRENDERTYPE_SPHERE);
      EXPECT_EQ(capsule->type, ZRENDERTYPE_CAPSULE);
      // 15 segments: 16 steps and 8 rings of quads; the capsule one band more.
      EXPECT_EQ(static_cast<const ZTessellatedMesh*>(sphere->data)->vertexCount, 16 * 8 * 4);
      EXPECT_EQ(static_cast<const ZTessellatedMesh*>(capsule->data)->vertexCount, 16 * 9 * 4);
      // The capsule's mesh reaches from one cap to the other along its axis.
      const auto* mesh = static_cast<const ZTessellatedMesh*>(capsule->data);
      float top = -1e9f, bottom = 1e9f;
      for (std::int32_t v = 0; v < mesh->vertexCount; ++v) {
        top = std::fmax(top, mesh->vertices[v].y);
        bottom = std::fmin(bottom, mesh->vertices[v].y);
      }
      // The length of 10 lies between the cap centres, and each cap adds its radius of 3, so the
      // mesh spans 16 along y.
      EXPECT_NEAR(top - bottom, 10.0f + 2 * 3.0f, 1e-3f);
    }
    zcSystemDelete(s);  // the bodies take their render geometries with them
  }
}

}  // namespace

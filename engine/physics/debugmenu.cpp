// The simulation debug menu in the engine's debug GUI: sliders over the
// simulation's tuning values and the drawing settings, the four flag words,
// the debug selection of a body, joint, controller and system, information
// dumps, pausing and stopping. One builder and handler serve the 3D
// simulation, a second pair the 2D one with the same menu.
#include <cstdio>
#include <initializer_list>

#include "engine/display/zdisplay.h"
#include "engine/gui/zgui.h"
#include "engine/physics/dump_internal.h"
#include "engine/physics/physics_internal.h"
#include "engine/physics/systems_internal.h"
#include "engine/physics/zphys2d.h"

using namespace zphys;
using zdump::FlagName;

// Builds and runs the simulation debug menu for 3D and 2D simulations. Sliders write into
// zSimulationMenuValues and zSimulationDrawSettings, so the tuning values are a copy that has to
// be carried to and from the simulation. An item's identifier is the caller's base plus a fixed
// number, and the handlers subtract the base again to find out what was chosen. A handle call
// toggles flags, acts on the item, writes the values to the simulation, resets the ticks and reads
// the values back. The selection lives in the shared zSimulationDebug, and the forget functions
// clear it when the records it points at go away.
ZSimulationMenuValues zSimulationMenuValues = {1500.0f, 100.0f, 150.0f, 1500.0f, 100.0f, 980.0f, 50.0f, 120,
                                               2.0f,    4.0f,   400.0f, 40.0f,   40.0f,  40.0f,  100000.0f,
                                               10000.0f, 100000.0f};

namespace {

// Item numbers (the identifier is the base plus the number).
enum : std::int32_t {
  // Numbers must stay unique, since handlers tell items apart by number alone. Some of the gaps,
  // such as 93, 94 and 110, are taken by the toggles in kSelectionItems.
  kSimulationFlagsMenu = 0, kFirstSimulationFlag = 1, kContactsGroup = 31, kJointsGroup = 32, kVariablesGroup = 33,
  kDisablingGroup = 34, kDrawSizesGroup = 35, kVelocitySizesGroup = 36, kDrawFlagsMenu = 37, kFirstDrawFlag = 38,
  kJointDrawFlagsMenu = 69, kFirstJointDrawFlag = 70, kSolverFlagsMenu = 79, kFirstSolverFlag = 80,
  kUnselectBody = 86, kFirstBody = 87, kNextVisibleBody = 88, kNextBody = 89, kBodyInfo = 90, kLockBody = 91,
  kUnlockBody = 92, kBodyMenu = 96, kUnselectJoint = 97, kFirstJoint = 98, kNextSubJoint = 99, kNextJoint = 100,
  kBody1OfJoint = 101, kBody2OfJoint = 102, kJointInfo = 103, kEnableJoint = 104, kDisableJoint = 105,
  kEnableJointSystem = 106, kDisableJointSystem = 107, kEnableAll = 108, kDisableAll = 109, kJointMenu = 113,
  kUnselectController = 114, kFirstController = 115, kNextController = 116, kControllerInfo = 117,
  kControllerMenu = 121, kUnselectSystem = 122, kFirstSystem = 123, kNextSystem = 124, kSystemInfo = 125,
  kSystemJointInfo = 126, kSystemJointOffsets = 127, kSolverInfo = 128, kSystemBody = 129, kSystemJoint = 130,
  kSystemSubJoint = 131, kSystemController = 132, kEnableSystem = 133, kDisableSystem = 134, kSystemMenu = 140,
  kInformationMenu = 141, kPrintSimulation = 142, kPrintGeometry = 143, kPrintCollisions = 144, kPrintJoints = 145,
  kCollisionCounter = 146, kPrintBody = 147, kPrintJoint = 148, kPrintController = 149, kPrintSystem = 150,
  kSimulationItem = 151, kPause = 152, kStopAll = 153,
};

// The counts must fit between the first number of each block and the next item: simulation flags
// fill 1 to 29, draw flags 38 to 67, joint draw flags 70 to 77 and solver flags 80 to 84. Each
// block has one spare number before the next item; growing further would make one click do two
// things.
constexpr std::int32_t kSimulationFlagCount = 29, kDrawFlagCount = 30, kJointDrawFlagCount = 8,
                       kSolverFlagCount = 5;

// The selection-draw items and their bits.
struct SelectionItem {
  // The item number without the menu's base.
  std::int32_t item;
  const char* label;
  std::uint32_t bit;
};
// Building, toggling and ticking of these items all go through this table, so a new toggle needs a
// row here and its number in the matching SubMenu call.
constexpr SelectionItem kSelectionItems[] = {
    {93, "Body draw on selection only", ZSELECT_BODYONLY},
    {94, "Show selected body", ZSELECT_SHOWBODY},
    {110, "Joint draw on selection only", ZSELECT_JOINTONLY},
    {111, "Show selected joint", ZSELECT_SHOWJOINT},
    {118, "Controller draw selected only", ZSELECT_CONTROLLERONLY},
    {119, "Show selected controller", ZSELECT_SHOWCONTROLLER},
    {135, "Body draw selected sys. only", ZSELECT_BODYSYSTEMONLY},
    {136, "Joint draw selected sys. only", ZSELECT_JOINTSYSTEMONLY},
    {137, "System draw selection only", ZSELECT_SYSTEMONLY},
    {138, "Show selected system", ZSELECT_SHOWSYSTEM},
};

// Null means that the number is not a selection toggle; ToggleFlags relies on this to ignore other
// items.
const SelectionItem* FindSelectionItem(std::int32_t n) {
  for (const SelectionItem& s : kSelectionItems)
    if (s.item == n) return &s;
  return nullptr;
}

// ---- Copies between the simulation and the menu variables ----

void ValuesFromSimulation(const ZSimulation* s) {
  // Loads the slider variables from the simulation and overwrites whatever they held, so slider
  // changes must have been written out before.
  ZSimulationMenuValues& v = zSimulationMenuValues;
  v.contactSpring = s->contactSpring;
  v.contactDamping = s->contactDamping;
  v.contactFriction = s->contactFriction;
  v.jointSpring = s->jointSpring;
  v.jointDamping = s->jointDamping;
  v.disableVelocity = s->disableVelocity2;
  v.disableAngularVelocity = s->disableAngularVelocity2;
  v.disableAcceleration = s->disableAcceleration2;
  v.disableAngularAcceleration = s->disableAngularAcceleration2;
  // The menu shows gravity as a positive downward pull: gravity.y of -980 appears as 980.
  v.gravity = -s->gravity.y;
  // Viscosity is shown a million times larger so that the slider works in whole units: 0.00005
  // appears as 50. ValuesToSimulation divides by the same factor.
  v.viscosity = s->viscosity * 1000000.0f;
  // A zero or negative sub-step gives 0, which ValuesToSimulation does not write back.
  v.subStepsPerSecond = s->subStep > 0.0f ? static_cast<std::int32_t>(1.0f / s->subStep) : 0;
}

void ValuesToSimulation(ZSimulation* s) {
  // The reverse of ValuesFromSimulation. Joint spring and damping go through the simulation's
  // setters, while the other values are stored directly.
  const ZSimulationMenuValues& v = zSimulationMenuValues;
  zcSimulationSetJointSpring(s, v.jointSpring);
  zcSimulationSetJointDamping(s, v.jointDamping);
  s->contactSpring = v.contactSpring;
  s->contactDamping = v.contactDamping;
  s->contactFriction = v.contactFriction;
  s->disableVelocity2 = v.disableVelocity;
  s->disableAngularVelocity2 = v.disableAngularVelocity;
  s->disableAcceleration2 = v.disableAcceleration;
  s->disableAngularAcceleration2 = v.disableAngularAcceleration;
  // Only the y component is replaced; a sideways gravity in x or z stays.
  s->gravity.y = -v.gravity;
  s->viscosity = v.viscosity / 1000000.0f;
  // Zero would divide by zero, so the simulation then keeps the sub-step it has.
  if (v.subStepsPerSecond > 0) s->subStep = 1.0f / static_cast<float>(v.subStepsPerSecond);
}

void ValuesFromSimulation2D(const ZSimulation2D* s) {
  // Reads only what this menu takes from a 2D simulation. Viscosity and the disable values keep
  // what they last held, although their sliders are still built.
  ZSimulationMenuValues& v = zSimulationMenuValues;
  v.contactSpring = s->contactSpring;
  v.contactDamping = s->contactDamping;
  v.contactFriction = s->contactFriction;
  v.jointSpring = s->jointSpring;
  v.jointDamping = s->jointDamping;
  v.gravity = -s->gravity.y;
  v.subStepsPerSecond = s->subStep > 0.0f ? static_cast<std::int32_t>(1.0f / s->subStep) : 0;
}

void ValuesToSimulation2D(ZSimulation2D* s) {
  // Here the joint values are plain stores too, unlike in the 3D version. Viscosity and disable
  // values are not carried over.
  const ZSimulationMenuValues& v = zSimulationMenuValues;
  s->jointSpring = v.jointSpring;
  s->jointDamping = v.jointDamping;
  s->contactSpring = v.contactSpring;
  s->contactDamping = v.contactDamping;
  s->contactFriction = v.contactFriction;
  s->gravity.y = -v.gravity;
  if (v.subStepsPerSecond > 0) s->subStep = 1.0f / static_cast<float>(v.subStepsPerSecond);
}

// Sets the upper ends of the gravity and disabling sliders. It must run after the variables are
// loaded and before BuildMenu, which passes the maxima on by value when it creates the sliders.
void SetMaxima(bool fromVariables) {
  ZSimulationMenuValues& v = zSimulationMenuValues;
  if (fromVariables) {
    // Ten times the current value. A disable velocity of 2 gives a slider up to 20, and since
    // BuildMenu resets to half the maximum, a reset value of 10.
    v.maxDisableVelocity = 10.0f * v.disableVelocity;
    v.maxDisableAngularVelocity = 10.0f * v.disableAngularVelocity;
    v.maxDisableAcceleration = 10.0f * v.disableAcceleration;
    v.maxDisableAngularAcceleration = 10.0f * v.disableAngularAcceleration;
    v.maxGravity = 10.0f * v.gravity;
  } else {
    // Without a simulation there are no current values to scale from, so fixed ranges are used.
    v.maxDisableVelocity = 40.0f;
    v.maxDisableAngularVelocity = 40.0f;
    v.maxDisableAcceleration = 100000.0f;
    v.maxDisableAngularAcceleration = 10000.0f;
    v.maxGravity = 100000.0f;
  }
}

// ---- Building ----

struct Builder {
  // Added to every item number, so that the menu can share an identifier space with others.
  std::int32_t base;
  // The left edge of the sliders and the middle row of the screen; the y given to a slider is an
  // offset from that row.
  std::int32_t x, centreY;
  // The slider carries the identifier of its group's item. It keeps a pointer to the variable, so
  // the variable must outlive the menu; the ones used here are global.
  void FloatSlider(std::int32_t group, const char* label, const char* description, float* variable, float minimum,
                   float maximum, float reset, std::int32_t divisions, std::int32_t y) const {
    zGuiCreateFloatSlider(x, centreY + y, 200, minimum, maximum, reset, divisions, variable, label, description,
                          base + group, nullptr, nullptr);
  }
  // As FloatSlider, but the label serves as the description too.
  void IntSlider(std::int32_t group, const char* label, std::int32_t* variable, std::int32_t minimum,
                 std::int32_t maximum, std::int32_t reset, std::int32_t divisions, std::int32_t y) const {
    zGuiCreateIntSlider(x, centreY + y, 200, minimum, maximum, reset, divisions, variable, label, label,
                        base + group, nullptr, nullptr);
  }
  // A sub-menu of flag items numbered from first, checked from the word.
  ZGuiMenu* FlagMenu(const FlagName* table, std::int32_t count, std::int32_t first, std::uint32_t word) const {
    // Entry i of the table gets number first + i, and ToggleFlags turns the number back into the
    // same index, so the order of the table fixes the identifiers. A null name ends the list
    // early.
    ZGuiMenu* m = zGuiCreateMenu(ZGUIMENU_LIST);
    for (std::int32_t i = 0; i < count && table[i].name; ++i)
      zGuiAddItem(m, table[i].name, base + first + i, nullptr, (word & table[i].value) ? ZGUIITEM_TICKED : 0);
    return m;
  }
  void Item(ZGuiMenu* m, const char* label, std::int32_t n) const { zGuiAddItem(m, label, base + n, nullptr, 0); }
  // A sub-menu of plain items, then selection-draw toggles checked from the selection flags.
  struct Named {
    const char* label;
    std::int32_t n;
  };
  ZGuiMenu* SubMenu(std::initializer_list<Named> items, std::initializer_list<std::int32_t> toggles) const {
    ZGuiMenu* m = zGuiCreateMenu(ZGUIMENU_LIST);
    for (const Named& i : items) Item(m, i.label, i.n);
    for (std::int32_t n : toggles) {
      // The result is used without a test, so each number passed in toggles must have a row in
      // kSelectionItems.
      const SelectionItem* s = FindSelectionItem(n);
      zGuiAddItem(m, s->label, base + n, nullptr, (zSimulationDebug.selectionFlags & s->bit) ? ZGUIITEM_TICKED : 0);
    }
    return m;
  }
};

// Builds the complete menu under parent. Starting ticks come from the flag words passed in and
// from zSimulationDebug, so the latter must be reset before this call and not after it.
void BuildMenu(ZGuiMenu* parent, std::int32_t base, std::uint32_t simulationFlags, std::uint32_t solverFlags,
               std::uint32_t drawFlags, std::uint32_t jointDrawFlags) {
  // These sizes stand if the display call leaves them unchanged.
  std::int32_t width = 640, height = 480;
  zdGetDisplayMode(&width, &height, nullptr, nullptr);
  // Half of the 200 slider width to the left of the middle centres the sliders. At 640 by 480, x
  // is 220 and centreY is 240, so a slider at y -150 is placed at 90.
  const Builder b{base, width / 2 - 100, height / 2};
  ZSimulationMenuValues& v = zSimulationMenuValues;
  ZSimulationDrawSettings& d = zSimulationDrawSettings;

  ZGuiMenu* top = zGuiCreateMenu(ZGUIMENU_LIST);
  zGuiAddItem(top, "Simulation flags", base + kSimulationFlagsMenu,
              b.FlagMenu(zdump::kSimulationFlags, kSimulationFlagCount, kFirstSimulationFlag, simulationFlags), 0);
  // Group items like this one have no sub-menu. The sliders that follow are tied to them by the
  // same group number.
  zGuiAddItem(top, "Simulation contacts", base + kContactsGroup, nullptr, ZGUIITEM_BRACKETED);
  b.FloatSlider(kContactsGroup, "Contact spring constant", "Force of spring", &v.contactSpring, 1.0f, 3000.0f,
                1500.0f, 100, -150);
  b.FloatSlider(kContactsGroup, "Contact damping", "(keep less than spring force)", &v.contactDamping, 1.0f, 200.0f,
                100.0f, 100, -100);
  b.FloatSlider(kContactsGroup, "Contact friction", "Force of friction", &v.contactFriction, 1.0f, 300.0f, 150.0f,
                100, -50);
  zGuiAddItem(top, "Simulation joints", base + kJointsGroup, nullptr, ZGUIITEM_BRACKETED);
  b.FloatSlider(kJointsGroup, "Joint spring constant", "Force of spring", &v.jointSpring, 1.0f, 3000.0f, 1500.0f, 100,
                -150);
  b.FloatSlider(kJointsGroup, "Joint damping", "(keep less than spring force)", &v.jointDamping, 1.0f, 200.0f, 100.0f,
                100, -100);
  zGuiAddItem(top, "Simulation variables", base + kVariablesGroup, nullptr, ZGUIITEM_BRACKETED);
  // Range and reset value follow SetMaxima: with gravity at 980 the slider runs to 9800 and resets
  // to 4900.
  b.FloatSlider(kVariablesGroup, "Gravity", "Gravity", &v.gravity, 1.0f, v.maxGravity, v.maxGravity * 0.5f, 500,
                -150);
  char label[40], description[40];
  // The factor printed here is the one used in ValuesFromSimulation and ValuesToSimulation; a
  // change to it has to be made in each of these places.
  std::snprintf(label, sizeof label, "Viscosity (*%d)", 1000000);
  std::snprintf(description, sizeof description, "Global fluid viscosity (*%d)", 1000000);
  b.FloatSlider(kVariablesGroup, label, description, &v.viscosity, 1.0f, 100.0f, 50.0f, 100, -100);
  b.IntSlider(kVariablesGroup, "subSteps/second", &v.subStepsPerSecond, 60, 360, 120, 100, -50);
  zGuiAddItem(top, "Body disabling", base + kDisablingGroup, nullptr, ZGUIITEM_BRACKETED);
  // The four limits are squared values, as the labels say, and their sliders end at the maxima
  // from SetMaxima.
  b.FloatSlider(kDisablingGroup, "Disabling Vel. Squared", "minimum velocity squared", &v.disableVelocity, 1.0f,
                v.maxDisableVelocity, v.maxDisableVelocity * 0.5f, 100, -100);
  b.FloatSlider(kDisablingGroup, "Disabling Ang. Vel. Squared", "minimum ang vel squared", &v.disableAngularVelocity,
                1.0f, v.maxDisableAngularVelocity, v.maxDisableAngularVelocity * 0.5f, 100, -50);
  b.FloatSlider(kDisablingGroup, "Disabling Acc. Squared", "minimum acc squared", &v.disableAcceleration, 1.0f,
                v.maxDisableAcceleration, v.maxDisableAcceleration * 0.5f, 100, 0);
  b.FloatSlider(kDisablingGroup, "Disabling Ang. Acc. Squared", "minimum ang acc squared",
                &v.disableAngularAcceleration, 1.0f, v.maxDisableAngularAcceleration,
                v.maxDisableAngularAcceleration * 0.5f, 100, 50);
  zGuiAddItem(top, "Draw sizes", base + kDrawSizesGroup, nullptr, ZGUIITEM_BRACKETED);
  // These sliders and the next group change zSimulationDrawSettings itself. There is no copy to
  // carry over, so a change counts from the next draw.
  b.FloatSlider(kDrawSizesGroup, "Marker size", "Marker size", &d.markerSize, 1.0f, 1000.0f, 10.0f, 100, -150);
  b.FloatSlider(kDrawSizesGroup, "Wing lift scale", "Wing lift scale", &d.wingLiftScale, 0.0f, 1.0f, 0.01f, 100, -100);
  b.FloatSlider(kDrawSizesGroup, "Wing drag scale", "Wing drag scale", &d.wingDragScale, 0.0f, 1.0f, 0.01f, 100, -50);
  b.FloatSlider(kDrawSizesGroup, "Joint group scale", "Joint group scale", &d.jointGroupScale, 1.0f, 100.0f, 10.0f,
                100, 0);
  b.FloatSlider(kDrawSizesGroup, "Contact scale", "Contact scale", &d.contactScale, 1.0f, 1000.0f, 10.0f, 100, 50);
  b.IntSlider(kDrawSizesGroup, "Tessellation", &d.tessellation, 1, 50, 15, 50, 100);
  b.FloatSlider(kDrawSizesGroup, "Plane size", "Plane size", &d.planeSize, 1.0f, 5000.0f, 500.0f, 100, 150);
  zGuiAddItem(top, "Velocity draw sizes", base + kVelocitySizesGroup, nullptr, ZGUIITEM_BRACKETED);
  b.FloatSlider(kVelocitySizesGroup, "Force scale", "Force scale", &d.forceScale, 0.01f, 10.0f, 1.0f, 100, -100);
  b.FloatSlider(kVelocitySizesGroup, "Torque scale", "Torque scale", &d.torqueScale, 0.01f, 10.0f, 1.0f, 100, -50);
  b.FloatSlider(kVelocitySizesGroup, "Velocity scale", "Velocity scale", &d.velocityScale, 0.1f, 10.0f, 1.0f, 100, 0);
  b.FloatSlider(kVelocitySizesGroup, "Ang Velocity scale", "Ang Velocity scale", &d.angVelocityScale, 1.0f, 1000.0f,
                100.0f, 100, 50);
  b.FloatSlider(kVelocitySizesGroup, "Power scale", "Power scale", &d.powerScale, 0.0f, 1.0f, 0.001f, 100, 100);
  b.FloatSlider(kVelocitySizesGroup, "Ang Power scale", "Ang Power scale", &d.angPowerScale, 0.0f, 1.0f, 0.001f, 100,
                150);
  zGuiAddItem(top, "Constraint Solver flags", base + kSolverFlagsMenu,
              b.FlagMenu(zdump::kSolverFlags, kSolverFlagCount, kFirstSolverFlag, solverFlags), 0);
  zGuiAddItem(top, "Draw flags", base + kDrawFlagsMenu,
              b.FlagMenu(zdump::kDrawFlags, kDrawFlagCount, kFirstDrawFlag, drawFlags), 0);
  zGuiAddItem(top, "Joint draw flags", base + kJointDrawFlagsMenu,
              b.FlagMenu(zdump::kJointDrawFlags, kJointDrawFlagCount, kFirstJointDrawFlag, jointDrawFlags), 0);

  // The numbers in the last list are the toggles from kSelectionItems that belong to this
  // sub-menu. They come after the plain items and show a tick when their bit is set.
  zGuiAddItem(top, "Selected body", base + kBodyMenu,
              b.SubMenu({{"Unselect bodies", kUnselectBody},
                         {"Select first body", kFirstBody},
                         {"Select next body", kNextBody},
                         {"Select next not hidden body", kNextVisibleBody},
                         {"Selected body Info", kBodyInfo},
                         {"Lock selected body", kLockBody},
                         {"Unlock Selected body", kUnlockBody}},
                        {93, 94}),
              0);
  zGuiAddItem(top, "Selected joint", base + kJointMenu,
              b.SubMenu({{"Unselect joints", kUnselectJoint},
                         {"Select first joint", kFirstJoint},
                         {"Select next sub joint", kNextSubJoint},
                         {"Select next joint", kNextJoint},
                         {"Select body1 from joint", kBody1OfJoint},
                         {"Select body2 from joint", kBody2OfJoint},
                         {"Selected joint Info", kJointInfo},
                         {"Enable selected joint", kEnableJoint},
                         {"Disable selected joint", kDisableJoint},
                         {"Enable system joints", kEnableJointSystem},
                         {"Disable system joints", kDisableJointSystem},
                         {"Enable all", kEnableAll},
                         {"Disable all", kDisableAll}},
                        {110, 111}),
              0);
  zGuiAddItem(top, "Selected controller", base + kControllerMenu,
              b.SubMenu({{"Unselect controller", kUnselectController},
                         {"Select first controller", kFirstController},
                         {"Select next controller", kNextController},
                         {"Selected controller Info", kControllerInfo}},
                        {118, 119}),
              0);
  zGuiAddItem(top, "Selected system", base + kSystemMenu,
              b.SubMenu({{"Unselect system", kUnselectSystem},
                         {"Select first system", kFirstSystem},
                         {"Select next system", kNextSystem},
                         {"System Info", kSystemInfo},
                         {"Joint Info", kSystemJointInfo},
                         {"Joint offsets", kSystemJointOffsets},
                         {"Solver Info", kSolverInfo},
                         {"Select system body", kSystemBody},
                         {"Select system joint", kSystemJoint},
                         {"Select system sub joint", kSystemSubJoint},
                         {"Select system controller", kSystemController},
                         {"Enable system joints", kEnableSystem},
                         {"Disable system joints", kDisableSystem}},
                        {135, 136, 137, 138}),
              0);
  ZGuiMenu* info = b.SubMenu({{"Simulation", kPrintSimulation},
                              {"Selected body", kPrintBody},
                              {"Selected joint", kPrintJoint},
                              {"Selected controller", kPrintController},
                              {"Selected system", kPrintSystem},
                              {"Collision geometry", kPrintGeometry},
                              {"Collision", kPrintCollisions},
                              {"Joints", kPrintJoints}},
                             {});
  // Added by hand because its tick comes from collisionReport and not from a bit of the selection
  // flags, which is all SubMenu knows.
  zGuiAddItem(info, "Collision counter", base + kCollisionCounter, nullptr,
              zSimulationDebug.collisionReport ? ZGUIITEM_TICKED : 0);
  zGuiAddItem(top, "Information", base + kInformationMenu, info, 0);
  b.Item(top, "Pause Simulation", kPause);
  b.Item(top, "Stop All Bodies", kStopAll);
  zGuiAddItem(parent, "Simulation", base + kSimulationItem, top, 0);
}

// ---- Check marks ----

void SetCheck(ZGuiMenu* menu, std::int32_t id, bool on) {
  // An identifier with no item in the menu is passed over, so SetChecks can run through whole
  // ranges without asking which items exist.
  if (ZGuiItem* item = zGuiFindItem(menu, id, 1)) zGuiSetItem(item, nullptr, 0, nullptr, on ? ZGUIITEM_TICKED : 0,
                                                            ZGUIITEM_TICKED);
}

// Sets each tick anew from the words rather than flipping the one that was clicked, so changes
// made outside the menu show as well. A null menu is allowed and does nothing.
void SetChecks(ZGuiMenu* menu, std::int32_t base, std::uint32_t simulationFlags, std::uint32_t solverFlags,
               std::uint32_t drawFlags, std::uint32_t jointDrawFlags) {
  if (!menu) return;
  const struct {
    const FlagName* table;
    std::int32_t count, first;
    std::uint32_t word;
  } groups[] = {{zdump::kSimulationFlags, kSimulationFlagCount, kFirstSimulationFlag, simulationFlags},
                {zdump::kDrawFlags, kDrawFlagCount, kFirstDrawFlag, drawFlags},
                {zdump::kJointDrawFlags, kJointDrawFlagCount, kFirstJointDrawFlag, jointDrawFlags},
                {zdump::kSolverFlags, kSolverFlagCount, kFirstSolverFlag, solverFlags}};
  // Every table is read up to its count here, with no stop at a null name, so a table needs at
  // least that many entries.
  for (const auto& g : groups)
    for (std::int32_t i = 0; i < g.count; ++i) SetCheck(menu, base + g.first + i, (g.word & g.table[i].value) != 0);
  for (const SelectionItem& s : kSelectionItems)
    SetCheck(menu, base + s.item, (zSimulationDebug.selectionFlags & s.bit) != 0);
  SetCheck(menu, base + kCollisionCounter, zSimulationDebug.collisionReport != 0);
}

// A caller may leave out a flag word; its items then show without ticks.
std::uint32_t Word(const std::uint32_t* p) { return p ? *p : 0u; }

// Step 1 of every handler call: the flag toggles.
void ToggleFlags(const ZSimMenuEvent* event, std::int32_t base, std::uint32_t* simulationFlags,
                 std::uint32_t* solverFlags, std::uint32_t* drawFlags, std::uint32_t* jointDrawFlags) {
  // Only events of kind 0 count as a choice of an item; others change no flag.
  if (!event || event->kind != 0) return;
  const std::int32_t n = event->item - base;
  auto toggle = [&](std::uint32_t* word, const FlagName* table, std::int32_t first, std::int32_t count) {
    // With base 1000, item 1040 gives n = 40, which lies in the draw flag block starting at 38, so
    // entry 2 of that table is flipped. The blocks do not overlap, so at most one word changes. A
    // null word is left alone.
    if (n >= first && n < first + count && word) *word ^= table[n - first].value;
  };
  toggle(simulationFlags, zdump::kSimulationFlags, kFirstSimulationFlag, kSimulationFlagCount);
  toggle(drawFlags, zdump::kDrawFlags, kFirstDrawFlag, kDrawFlagCount);
  toggle(jointDrawFlags, zdump::kJointDrawFlags, kFirstJointDrawFlag, kJointDrawFlagCount);
  toggle(solverFlags, zdump::kSolverFlags, kFirstSolverFlag, kSolverFlagCount);
  // These bits live in the shared debug state and not in a word owned by the caller, so both menus
  // flip the same ones.
  if (const SelectionItem* s = FindSelectionItem(n)) zSimulationDebug.selectionFlags ^= s->bit;
}

// ---- Selection helpers ----

ZSimulationSystem* SystemOf(const ZBody* b) { return b ? zcPtr<ZSimulationSystem>(b->system) : nullptr; }

// The test on b is needed: SystemOf gives null for a null body, which would otherwise match a null
// system.
bool InSystem(const ZSimulationSystem* y, const ZBody* b) { return b && SystemOf(b) == y; }

// Returns -1 if the body is not in the list, which SystemSelection takes as a sign to start from
// the first.
std::int32_t IndexIn(ZBody* const* list, std::int32_t count, const ZBody* b) {
  for (std::int32_t i = 0; i < count; ++i)
    if (list[i] == b) return i;
  return -1;
}

// Moves the selection to the next body that is not hidden, going round the end of the list. With A
// visible, B hidden and C visible, A leads to C and C leads back to A.
void NextVisibleBody(ZSimulation* s) {
  ZSimulationDebugState& sel = zSimulationDebug;
  if (!sel.selectedBody) {
    sel.selectedBody = s ? zcSimulationFirstBody(s) : nullptr;
    if (!sel.selectedBody) return;
  }
  ZBody* start = sel.selectedBody;
  // The selected body's own simulation is searched, and s only if it has none, because the
  // selection may belong to another simulation.
  ZSimulation* owner = zcBodySimulation(start);
  if (!owner) owner = s;
  if (!owner) return;
  for (ZBody* b = zcSimulationNextBody(owner, start);; b = zcSimulationNextBody(owner, b)) {
    // The end of the list wraps to the first body. Coming back to start means that no other body
    // is visible.
    if (!b) b = zcSimulationFirstBody(owner);
    if (!b || b == start) break;
    if (!(b->flags & ZBODYFLAG_HIDDEN)) {
      sel.selectedBody = b;
      return;
    }
  }
  // Nothing else was visible: a visible start stays selected, a hidden one is dropped.
  if (start->flags & ZBODYFLAG_HIDDEN) sel.selectedBody = nullptr;
}

// Counts bodies by geometry kind and prints the kinds that occur. A body with no geometry, or with
// a kind outside the table, is not counted.
void PrintGeometryKinds(ZSimulation* s) {
  zkPrintf("[Geometry]\n");
  std::int32_t perKind[ZBODYTYPE_COUNT] = {};
  ForEachBody(s, [&](ZBody* b) {
    const ZCollisionGeometry* g = Geometry(b);
    // The range test protects the index into perKind.
    if (g && g->kind >= 0 && g->kind < ZBODYTYPE_COUNT) ++perKind[g->kind];
  });
  for (std::int32_t k = 0; k < ZBODYTYPE_COUNT; ++k)
    if (perKind[k]) zkPrintf("%d %s found\n", perKind[k], zcGeometryKindName(k));
}

// Lists the joints in ring order, then the totals per type. The leading number is the position in
// the ring, starting at 0.
void PrintJointRing(ZSimulation* s) {
  zkPrintf("[Joint list]\n");
  zkPrintf("Joint list (of %d)\n", s->jointCount);
  std::int32_t i = 0, perType[ZJOINT_TYPECOUNT] = {};
  ForEachJoint(s, [&](ZJoint* j) {
    // A type outside the name table prints as an empty name and is left out of the totals.
    const char* name = (j->type >= 0 && j->type < ZJOINT_TYPECOUNT) ? zJointTypeNames[j->type] : "";
    // Both formats take the same arguments in the same order; a change to one must be made to the
    // other.
    zkPrintf((j->flags & ZJOINTFLAG_ACTIVE) ? "%d: ACTIVE (order value %d) %s\n" : "%d: ------ (order value %d) %s\n",
             i++, j->ringOrder, name);
    if (j->type >= 0 && j->type < ZJOINT_TYPECOUNT) ++perType[j->type];
  });
  zkPrintf("[Joint totals]\n");
  for (std::int32_t t = 0; t < ZJOINT_TYPECOUNT; ++t)
    if (perType[t]) zkPrintf("%d %s found\n", perType[t], zJointTypeNames[t]);
}

// Clears forces, torques, accelerations and velocities of each body, with the saved velocities as
// well, so that no copy of the old motion is left. Positions and orientations stay.
void StopAllBodies(ZSimulation* s) {
  const ZVector rest = Vec(0.0f, 0.0f, 0.0f, 1.0f);
  ForEachBody(s, [&](ZBody* b) {
    b->force = b->torque = b->acceleration = b->velocity = b->savedVelocity = rest;
    b->angularAcceleration = b->angularVelocity = b->savedAngularVelocity = rest;
  });
}

// Items 129-132: walks within the selected system.
void SystemSelection(std::int32_t n) {
  ZSimulationDebugState& sel = zSimulationDebug;
  ZSimulationSystem* y = sel.selectedSystem;
  if (!y) return;
  switch (n) {
    case kSystemBody: {
      if (y->bodyCount <= 0) return;
      // A selected body outside this system gives -1, and so the system's first body. Otherwise
      // the step wraps: with three bodies, index 2 leads to (2 + 1) % 3 = 0.
      const std::int32_t i = InSystem(y, sel.selectedBody) ? IndexIn(y->bodies, y->bodyCount, sel.selectedBody) : -1;
      sel.selectedBody = y->bodies[i < 0 ? 0 : (i + 1) % y->bodyCount];
      break;
    }
    case kSystemJoint:
    case kSystemSubJoint: {
      if (y->jointCount <= 0) return;
      ZJoint* j = sel.selectedJoint;
      // A joint counts as the system's if either of its bodies is in it, which covers joints with
      // only one body. For any other joint the step starts at the system's first.
      const bool ours = j && (InSystem(y, j->body1) || InSystem(y, j->body2));
      if (!j || !ours) {
        sel.selectedJoint = y->joints[0];
        return;
      }
      if (n == kSystemSubJoint) {
        ZJoint* first = FirstSubJoint(j);
        // Sub-joints of a set lie next to each other in memory, so the pointer difference is the
        // index. In a set of three, indices 0 and 1 step to the next sub-joint; index 2 falls
        // through to the next joint set.
        if (j - first < zcJointGetSubJointCount(first) - 1) {
          sel.selectedJoint = j + 1;
          return;
        }
      }
      ZJoint* first = FirstSubJoint(j);
      for (std::int32_t i = 0; i < y->jointCount; ++i)
        if (y->joints[i] == first || y->joints[i] == j) {
          sel.selectedJoint = y->joints[(i + 1) % y->jointCount];
          return;
        }
      break;
    }
    case kSystemController: {
      if (y->controllerCount <= 0) return;
      ZController* c = sel.selectedController;
      // A controller on one of the system's bodies steps through the list and wraps at the end; if
      // it is not in the list it stays selected. Any other selection starts at the first
      // controller.
      if (c && InSystem(y, c->body)) {
        for (std::int32_t i = 0; i < y->controllerCount; ++i)
          if (y->controllers[i] == c) {
            sel.selectedController = y->controllers[(i + 1) % y->controllerCount];
            return;
          }
        return;
      }
      sel.selectedController = y->controllers[0];
      break;
    }
    default:
      break;
  }
}

// The items that act on the selection or the simulation (step 2 of the 3D handler).
void Act(ZSimulation* s, std::int32_t n) {
  // Works in two parts. The first switch changes the selection or prints the selected record and
  // also runs without a simulation; the second runs only when there is one. An item number belongs
  // in one of the two, since a number handled in both would act twice.
  ZSimulationDebugState& sel = zSimulationDebug;
  auto noBody = [] { zkPrintf("No selected body\n"); };
  auto noJoint = [] { zkPrintf("No selected joint\n"); };
  auto noSystem = [] { zkPrintf("No selected system\n"); };
  switch (n) {
    case kUnselectBody: sel.selectedBody = nullptr; break;
    case kUnselectJoint: sel.selectedJoint = nullptr; break;
    case kUnselectController: sel.selectedController = nullptr; break;
    case kUnselectSystem: sel.selectedSystem = nullptr; break;
    case kFirstBody: sel.selectedBody = s ? zcSimulationFirstBody(s) : nullptr; break;
    case kNextBody: zcSimulationSelectBody(s, nullptr); break;
    case kNextVisibleBody: NextVisibleBody(s); break;
    case kFirstJoint:
      // The ring's head is not a joint. If it links to itself the ring is empty, and null is
      // selected instead of the head.
      sel.selectedJoint = (s && s->jointRing->next != s->jointRing) ? s->jointRing->next : nullptr;
      break;
    case kNextSubJoint: zcSimulationSelectJoint(s, nullptr, 1); break;
    case kNextJoint: zcSimulationSelectJoint(s, nullptr, 0); break;
    // Clears the body selection if no joint is selected or if the joint has no such body.
    case kBody1OfJoint: sel.selectedBody = sel.selectedJoint ? sel.selectedJoint->body1 : nullptr; break;
    case kBody2OfJoint: sel.selectedBody = sel.selectedJoint ? sel.selectedJoint->body2 : nullptr; break;
    case kFirstController:
      // Controllers are reached through the selected body; without one the selection is cleared.
      sel.selectedController = sel.selectedBody ? zcBodyFirstController(sel.selectedBody) : nullptr;
      break;
    case kNextController: zcSimulationSelectController(s, nullptr); break;
    case kControllerInfo: case kPrintController:
      if (sel.selectedController) zcControllerPrint(sel.selectedController);
      else zkPrintf("No selected controller\n");
      break;
    case kFirstSystem: sel.selectedSystem = s ? zcSimulationFirstSystem(s) : nullptr; break;
    case kNextSystem: zcSimulationSelectSystem(s, nullptr); break;
    case kSystemInfo: case kPrintSystem:
      if (sel.selectedSystem) zcSystemPrint(sel.selectedSystem);
      else noSystem();
      break;
    case kSystemJointInfo:
      if (sel.selectedSystem) zcSystemPrintJointInfo(sel.selectedSystem);
      else noSystem();
      break;
    case kSystemJointOffsets:
      if (sel.selectedSystem) zcSystemPrintJointOffsets(sel.selectedSystem);
      else noSystem();
      break;
    case kSolverInfo:
      if (!sel.selectedSystem) noSystem();
      else if (!sel.selectedSystem->fastConstraints) zkPrintf("Selected system has no constraint solver\n");
      else zcFastConstraintSetPrint(sel.selectedSystem->fastConstraints, 63);
      break;
    case kSystemBody: case kSystemJoint: case kSystemSubJoint: case kSystemController:
      SystemSelection(n);
      break;
    // Flips between 0 and 1, so the field has to hold one of these two.
    case kCollisionCounter: sel.collisionReport = 1 - sel.collisionReport; break;
    default:
      break;
  }
  if (!s) return;
  // The items below need a simulation.
  switch (n) {
    case kBodyInfo: case kPrintBody:
      if (sel.selectedBody) zcBodyPrint(sel.selectedBody);
      else noBody();
      break;
    case kLockBody:
      if (sel.selectedBody) zcBodyLock(sel.selectedBody, nullptr, nullptr, 2);
      else noBody();
      break;
    case kUnlockBody:
      if (sel.selectedBody) zcBodyUnlock(sel.selectedBody);
      else noBody();
      break;
    case kJointInfo: case kPrintJoint:
      if (sel.selectedJoint) zcJointPrint(sel.selectedJoint);
      else noJoint();
      break;
    case kEnableJoint: case kDisableJoint:
      // The item number itself decides between enabling and disabling. The last argument, 0 here
      // and 1 for the system items, chooses between this joint and its whole system.
      if (sel.selectedJoint) zSimulationDebugSetJointsActive(s, nullptr, sel.selectedJoint, n == kEnableJoint, 0);
      else noJoint();
      break;
    case kEnableJointSystem: case kDisableJointSystem:
      if (sel.selectedJoint)
        zSimulationDebugSetJointsActive(s, nullptr, sel.selectedJoint, n == kEnableJointSystem, 1);
      else noJoint();
      break;
    case kEnableAll: case kDisableAll:
      zSimulationDebugSetJointsActive(s, nullptr, nullptr, n == kEnableAll, 0);
      break;
    case kEnableSystem: case kDisableSystem:
      zSimulationDebugSetJointsActive(s, sel.selectedSystem, nullptr, n == kEnableSystem, 1);
      break;
    case kPrintSimulation: zcSimulationPrint(s); break;
    case kPrintGeometry: PrintGeometryKinds(s); break;
    case kPrintCollisions: zkPrintf("Collisions : %d (max %d)\n", s->collisionCount, s->maxContacts); break;
    case kPrintJoints: PrintJointRing(s); break;
    // Pausing flips the bit in the simulation's own flags and does not touch the caller's
    // simulationFlags word.
    case kPause: s->flags ^= ZSIM_PAUSED; break;
    case kStopAll: StopAllBodies(s); break;
    default:
      break;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Selection moves

void zcSimulationSelectBody(ZSimulation* s, ZBody* body) {
  ZSimulationDebugState& sel = zSimulationDebug;
  if (body) {
    sel.selectedBody = body;
    return;
  }
  if (sel.selectedBody) {
    if (ZSimulation* owner = zcBodySimulation(sel.selectedBody)) {
      ZBody* next = zcSimulationNextBody(owner, sel.selectedBody);
      sel.selectedBody = next ? next : zcSimulationFirstBody(owner);
      return;
    }
  }
  sel.selectedBody = s ? zcSimulationFirstBody(s) : nullptr;
}

// With a joint given, selects it. With null, steps round the joint ring, to the next sub-joint if
// subJointStep is set and otherwise to the next joint set.
void zcSimulationSelectJoint(ZSimulation* s, ZJoint* joint, std::int32_t subJointStep) {
  ZSimulationDebugState& sel = zSimulationDebug;
  if (joint) {
    sel.selectedJoint = joint;
    return;
  }
  ZJoint* j = sel.selectedJoint;
  if (j && j->simulation) {
    ZJoint* head = j->simulation->jointRing;
    // Steps over the ring's head, which is not a joint, so the last joint leads to the first.
    auto next = [head](ZJoint* k) { return k->next == head ? head->next : k->next; };
    ZJoint* k = next(j);
    // Passes over the later sub-joints. In a ring of A0, A1, B0, where A0 and B0 are first in
    // their sets, A0 leads to B0 and B0 leads back to A0. The walk ends on return to j or, as a
    // last resort against a broken ring, after 100000 steps.
    if (!subJointStep)
      for (std::int32_t guard = 0; k != j && !(k->flags & ZJOINTFLAG_FIRSTJOINTINSET) && guard < 100000; ++guard)
        k = next(k);
    // The step yields the head only if the ring has no joints left; it must not be selected as
    // one.
    sel.selectedJoint = (k == head) ? nullptr : k;
    return;
  }
  sel.selectedJoint = (s && s->jointRing->next != s->jointRing) ? s->jointRing->next : nullptr;
}

// With null, steps along the body's controller list. The list does not close on itself, so after
// the last one the step restarts at the first controller of the selected body; with no body
// selected the last controller stays.
void zcSimulationSelectController(ZSimulation*, ZController* controller) {
  ZSimulationDebugState& sel = zSimulationDebug;
  if (controller) {
    sel.selectedController = controller;
    return;
  }
  if (sel.selectedController) {
    if (sel.selectedController->next) {
      sel.selectedController = sel.selectedController->next;
    } else if (sel.selectedBody) {
      sel.selectedController = zcBodyFirstController(sel.selectedBody);
    }
    return;
  }
  sel.selectedController = sel.selectedBody ? zcBodyFirstController(sel.selectedBody) : nullptr;
}

// A given system is selected even without a simulation. Stepping needs s, because the next system
// is looked up there, and wraps to the first after the last.
void zcSimulationSelectSystem(ZSimulation* s, ZSimulationSystem* system) {
  ZSimulationDebugState& sel = zSimulationDebug;
  if (system) {
    sel.selectedSystem = system;
    return;
  }
  if (!s) return;
  if (sel.selectedSystem) {
    ZSimulationSystem* next = zcSimulationNextSystem(s, sel.selectedSystem);
    sel.selectedSystem = next ? next : zcSimulationFirstSystem(s);
  } else {
    sel.selectedSystem = zcSimulationFirstSystem(s);
  }
}

// Drops a record that is going away from the selection. The record's type is not known, so its
// address is compared with each selection pointer. The last test reads the selected controller, so
// a body has to be forgotten while its controllers can still be read.
void zSimulationDebugForget(const void* record) {
  ZSimulationDebugState& sel = zSimulationDebug;
  if (!record) return;
  if (sel.selectedBody == record) sel.selectedBody = nullptr;
  if (sel.selectedController == record) sel.selectedController = nullptr;
  if (sel.selectedSystem == record) sel.selectedSystem = nullptr;
  if (sel.selectedBody2D == record) sel.selectedBody2D = nullptr;
  // A body's controllers go with it.
  if (sel.selectedController && sel.selectedController->body == record) sel.selectedController = nullptr;
}

// Joints need a range test, because a set is one array and the selection may point at any
// sub-joint in it. With three sub-joints, first to first + 2 match. A count of zero or less is
// taken as one.
void zSimulationDebugForgetJoint(const ZJoint* first, std::int32_t subJoints) {
  const ZJoint* j = zSimulationDebug.selectedJoint;
  if (first && j >= first && j < first + (subJoints > 0 ? subJoints : 1)) zSimulationDebug.selectedJoint = nullptr;
}

// Drops each selection that belongs to this simulation. It asks the selected records for their
// simulation, so it has to be called while they still exist.
void zSimulationDebugForgetSimulation(const ZSimulation* s) {
  ZSimulationDebugState& sel = zSimulationDebug;
  if (!s) return;
  if (sel.selectedBody && zcBodySimulation(sel.selectedBody) == s) sel.selectedBody = nullptr;
  if (sel.selectedJoint && sel.selectedJoint->simulation == s) sel.selectedJoint = nullptr;
  if (sel.selectedSystem && sel.selectedSystem->simulation == s) sel.selectedSystem = nullptr;
  if (sel.selectedController && sel.selectedController->body &&
      zcBodySimulation(sel.selectedController->body) == s)
    sel.selectedController = nullptr;
}

// Switches one joint, a system's joints or a simulation's joints on or off. With wholeSystem set,
// the joint's own system is preferred over the system argument. If no system is found, or
// wholeSystem is 0, the given joint alone is changed, and without a joint every joint in the ring
// of s.
void zSimulationDebugSetJointsActive(ZSimulation* s, ZSimulationSystem* system, ZJoint* joint, std::int32_t active,
                                     std::int32_t wholeSystem) {
  const std::uint32_t value = active ? ZJOINTFLAG_ACTIVE : 0u;
  if (wholeSystem) {
    ZSimulationSystem* y = nullptr;
    // A joint may have only one body, or its first body may be in no system, so body2 is asked
    // before the system argument is used.
    if (joint) y = joint->body1 ? SystemOf(joint->body1) : nullptr;
    if (!y && joint && joint->body2) y = SystemOf(joint->body2);
    if (!y) y = system;
    if (y) {
      for (std::int32_t i = 0; i < y->jointCount; ++i)
        if (y->joints[i]) zcJointSetFlags(y->joints[i], ZJOINTFLAG_ACTIVE, value);
      return;
    }
  }
  if (joint) {
    zcJointSetFlags(joint, ZJOINTFLAG_ACTIVE, value);
  } else if (s) {
    ForEachJoint(s, [&](ZJoint* j) { zcJointSetFlags(j, ZJOINTFLAG_ACTIVE, value); });
  }
}

// ---------------------------------------------------------------------------
// The 3D menu

std::int32_t zcSimulationDebugMenuCreate(ZSimulation* s, ZGuiMenu* parent, std::int32_t base,
                                         std::uint32_t simulationFlags, std::uint32_t solverFlags,
                                         std::uint32_t drawFlags, std::uint32_t jointDrawFlags) {
  // The order matters: the variables are loaded first, the maxima are derived from them, and
  // BuildMenu then uses both. Without a simulation the variables keep their values and the fixed
  // maxima apply.
  if (s) ValuesFromSimulation(s);
  SetMaxima(s != nullptr);
  zSimulationDebug.selectedBody = nullptr;
  zSimulationDebug.selectedBody2D = nullptr;
  // Cleared before BuildMenu, which ticks the selection toggles from these flags.
  zSimulationDebug.selectionFlags = 0;
  BuildMenu(parent, base, simulationFlags, solverFlags, drawFlags, jointDrawFlags);
  return ZSIMMENU_ITEMS;
}

// Carries out one menu event and keeps menu and simulation in step. A null event, or one of
// another kind, still carries slider changes over and renews the ticks, so it can be called
// without a click.
void zcSimulationDebugMenuHandle(ZSimulation* s, ZGuiMenu* menu, std::int32_t base, const ZSimMenuEvent* event,
                                 std::uint32_t* simulationFlags, std::uint32_t* solverFlags, std::uint32_t* drawFlags,
                                 std::uint32_t* jointDrawFlags) {
  ToggleFlags(event, base, simulationFlags, solverFlags, drawFlags, jointDrawFlags);
  if (event && event->kind == 0) Act(s, event->item - base);
  // Must come before the values are read back below, or the slider changes would be lost. It
  // writes every tuning value, so anything set directly in the simulation since the last read is
  // replaced by the menu's copy.
  if (s) ValuesToSimulation(s);
  // Comes after the toggles and the action, so that the ticks show the new state.
  SetChecks(menu, base, Word(simulationFlags), Word(solverFlags), Word(drawFlags), Word(jointDrawFlags));
  if (s) ValuesFromSimulation(s);
}

// Goes one way only, from simulation to menu. Call it after code has changed the tuning values, so
// that the next handle call does not write the old ones back. The flag words are taken by value
// because none is changed.
void zcSimulationDebugMenuRefresh(ZSimulation* s, ZGuiMenu* menu, std::int32_t base, std::uint32_t simulationFlags,
                                  std::uint32_t solverFlags, std::uint32_t drawFlags, std::uint32_t jointDrawFlags) {
  SetChecks(menu, base, simulationFlags, solverFlags, drawFlags, jointDrawFlags);
  if (s) ValuesFromSimulation(s);
}

// ---------------------------------------------------------------------------
// The 2D menu

namespace {

// Names of the 2D geometry kinds for the "Collision geometry" item.
const char* Kind2DName(std::int32_t kind) {
  // Indexed by the 2D kind, so the order must follow the ZBODYTYPE2D values. A kind outside the
  // table gives "Unknown".
  static const char* const kNames[ZBODYTYPE2D_COUNT] = {"Point",      "Line",    "Circle",        "Circle shell",
                                                        "Line strip", "Polygon", "Polygon shell", "Combined"};
  return (kind >= 0 && kind < ZBODYTYPE2D_COUNT) ? kNames[kind] : "Unknown";
}

// The ring's head is not a body; a ring that holds only its head is empty and gives null.
ZBody2D* First2D(const ZSimulation2D* s) {
  if (!s || !s->bodyRing) return nullptr;
  ZBody2D* b = s->bodyRing->next;
  return b == s->bodyRing ? nullptr : b;
}

// Wraps from the last body to the first and gives null only for an empty ring. In a ring of A and
// B, B leads to A; a single body leads to itself. Loops must therefore compare with their start,
// and b must be in the ring of s, whose head marks the end.
ZBody2D* Next2D(const ZSimulation2D* s, const ZBody2D* b) {
  ZBody2D* n = b->next;
  if (n == s->bodyRing) n = n->next;  // past the head to the first
  return n == s->bodyRing ? nullptr : n;
}

void NextVisibleBody2D(ZSimulation2D* s) {
  ZSimulationDebugState& sel = zSimulationDebug;
  auto* start = static_cast<ZBody2D*>(sel.selectedBody2D);
  if (!start) {
    start = First2D(s);
    sel.selectedBody2D = start;
    if (!start) return;
  }
  ZSimulation2D* owner = start->simulation ? start->simulation : s;
  if (!owner) return;
  // Next2D wraps by itself, so unlike in the 3D version no restart is needed; the loop ends on
  // return to start.
  for (ZBody2D* b = Next2D(owner, start); b && b != start; b = Next2D(owner, b)) {
    if (!(b->flags & ZBODYFLAG_HIDDEN)) {
      sel.selectedBody2D = b;
      return;
    }
  }
  // No other body is visible: a hidden start is dropped, a visible one stays selected.
  if (start->flags & ZBODYFLAG_HIDDEN) sel.selectedBody2D = nullptr;
}

}  // namespace

// As zcSimulationSelectBody, for the 2D selection. Next2D already wraps, so the step needs no
// separate return to the first body.
void zcSimulation2DSelectBody(ZSimulation2D* s, ZBody2D* body) {
  ZSimulationDebugState& sel = zSimulationDebug;
  if (body) {
    sel.selectedBody2D = body;
    return;
  }
  auto* current = static_cast<ZBody2D*>(sel.selectedBody2D);
  if (current && current->simulation) {
    sel.selectedBody2D = Next2D(current->simulation, current);
    return;
  }
  sel.selectedBody2D = First2D(s);
}

std::int32_t zcSimulation2DDebugMenuCreate(ZSimulation2D* s, ZGuiMenu* parent, std::int32_t base,
                                           std::uint32_t simulationFlags, std::uint32_t solverFlags,
                                           std::uint32_t drawFlags, std::uint32_t jointDrawFlags) {
  if (s) ValuesFromSimulation2D(s);
  // A 2D simulation has no disable values: the maxima come from the variables as they stand.
  SetMaxima(s != nullptr);
  // Both body selections are cleared, as in the 3D version, since the two menus share one debug
  // state. The flags must be zero before BuildMenu reads them for its ticks.
  zSimulationDebug.selectedBody = nullptr;
  zSimulationDebug.selectedBody2D = nullptr;
  zSimulationDebug.selectionFlags = 0;
  BuildMenu(parent, base, simulationFlags, solverFlags, drawFlags, jointDrawFlags);
  return ZSIMMENU_ITEMS;
}

// The same sequence as the 3D handler: toggles, action, values out, ticks, values in. The switch
// answers the items for selecting a body and for printing the simulation, geometry and collisions;
// other item numbers do nothing here beyond the flag toggles.
void zcSimulation2DDebugMenuHandle(ZSimulation2D* s, ZGuiMenu* menu, std::int32_t base, const ZSimMenuEvent* event,
                                   std::uint32_t* simulationFlags, std::uint32_t* solverFlags,
                                   std::uint32_t* drawFlags, std::uint32_t* jointDrawFlags) {
  ToggleFlags(event, base, simulationFlags, solverFlags, drawFlags, jointDrawFlags);
  if (event && event->kind == 0) {
    switch (event->item - base) {
      case kUnselectBody: zSimulationDebug.selectedBody2D = nullptr; break;
      case kFirstBody: zSimulationDebug.selectedBody2D = First2D(s); break;
      case kNextBody: zcSimulation2DSelectBody(s, nullptr); break;
      case kNextVisibleBody: NextVisibleBody2D(s); break;
      case kPrintSimulation:
        if (s) zcSimulation2DPrint(s);
        break;
      case kPrintGeometry:
        if (s) {
          std::int32_t perKind[ZBODYTYPE_COUNT] = {};
          // Tests for the ring's head directly, because Next2D wraps round and the loop would not
          // end.
          for (ZBody2D* b = First2D(s); b; b = b->next == s->bodyRing ? nullptr : b->next)
            if (b->geometry && b->geometry->kind >= 0 && b->geometry->kind < ZBODYTYPE_COUNT)
              ++perKind[b->geometry->kind];
          for (std::int32_t k = 0; k < ZBODYTYPE_COUNT; ++k)
            if (perKind[k]) zkPrintf("%d %s found\n", perKind[k], Kind2DName(k));
        }
        break;
      case kPrintCollisions:
        if (s) zkPrintf("Collisions : %d (max %d)\n", s->collisionCount, s->maxContacts);
        break;
      default:
        break;
    }
  }
  // Writes before the read at the end, so that slider changes reach the simulation before the
  // variables are loaded again.
  if (s) ValuesToSimulation2D(s);
  SetChecks(menu, base, Word(simulationFlags), Word(solverFlags), Word(drawFlags), Word(jointDrawFlags));
  if (s) ValuesFromSimulation2D(s);
}

void zcSimulation2DDebugMenuRefresh(ZSimulation2D* s, ZGuiMenu* menu, std::int32_t base,
                                    std::uint32_t simulationFlags, std::uint32_t solverFlags, std::uint32_t drawFlags,
                                    std::uint32_t jointDrawFlags) {
  // Reads from the simulation without writing to it, as the 3D refresh does.
  SetChecks(menu, base, simulationFlags, solverFlags, drawFlags, jointDrawFlags);
  if (s) ValuesFromSimulation2D(s);
}

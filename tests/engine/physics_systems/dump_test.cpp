// Golden text dumps of a simulation, a body and a sub-joint.
#include <string>

#include "physics_support.h"

namespace {

// Only the simulation, the two bodies and the joint are kept, as plain pointers with no destructor
// behind them, so whoever calls Build must destroy the simulation.
struct Scene {
  ZSimulation* sim;
  ZBody* box;
  ZBody* ball;
  ZJoint* joint;
};

Scene Build() {
  Scene s{};
  s.sim = GameSimulation();
  // The ground has no field in Scene but still shows in the simulation dump: plane, box and ball
  // make its 3 bodies.
  AddGround(s.sim);
  // The three sizes are half extents, so 1, 2, 3 gives the 2 x 4 x 6 box.
  s.box = AddBox(s.sim, V(0, 10, 0), 1, 2, 3, 4.0f);
  s.ball = AddSphere(s.sim, V(5, 10, 0), 1.0f, 2.0f);
  // Each offset is relative to its own body. The box at x = 0 plus 2.5 and the ball at x = 5 minus
  // 2.5 both give x = 2.5, so the joint starts closed.
  const ZVector o1 = V(2.5f, 0, 0), o2 = V(-2.5f, 0, 0);
  s.joint = zcJointCreate(nullptr, s.box, s.ball, &o1, &o2, ZJOINTFLAG_ACTIVE | ZJOINTFLAG_DELETEWITHSIMULATION,
                          ZJOINT_BALLANDSOCKET, nullptr, nullptr);
  // Creating the joint names no simulation; this call is what ties it to one, and the simulation
  // dump expects it under Joints.
  zcSimulationAddJoint(s.sim, s.joint, 0);
  return s;
}

// A game-configured simulation with a ground plane, a 2 x 4 x 6 box of mass 4
// and a ball joined to it, as nothing has stepped them yet.
const char* const kSimulationDump = R"([Simulation]
Materials  : 15
[Systems]
Systems    : 0
[Bodies]
Bodies     : 3
        1 Plane
        1 Box
        1 Sphere
[Joints]
Joints     : 1 (max 20)
        1 BALLANDSOCKET
Contacts   : 0 (max 50)
Collisions : 0 (max 50)
Gravity    : 0.000000,-980.000000,0.000000,1.000000
Viscosity  : 0.000018
  createFlags   : 0x00000000
  Flags         : 0x00480002
    Flags set   : 0x00000002 - FIXEDTIMESTEP
    Flags set   : 0x00080000 - APPLYPENETRATIONFORCES
    Flags set   : 0x00400000 - APPLYSOFTJOINTFORCES
  Constraint Flags : 0x00000000
)";

// The numbers follow from Build. The bounding size is the half diagonal, sqrt(1 + 4 + 9) =
// 3.741657, and the first inertia term is 4 / 12 * (4 * 4 + 6 * 6) = 17.333. Changing the box's
// size, mass or position means updating this text too.
const char* const kBodyDump = R"([Body]
  Flags         : 0x0442C001
    Flags set   : 0x00000001 - MOVING
    Flags set   : 0x00004000 - VALIDORIENTATIONMATRIX
    Flags set   : 0x00008000 - DELETECOLLISIONGEOMWITHBODY
    Flags set   : 0x00020000 - DELETEWITHSIMULATION
    Flags set   : 0x00400000 - AABOUNDINGBOX
    Flags set   : 0x04000000 - ONLYVERTICALDISABLE
  -- No actor data --
  State         : 0x00000000
  Material      : 0: default (wood)
[Joints ?]
  Joint Group  : 1
  Constraint Gp: 0 [NOT CONSTRAINED]
[Controller ?]
  -None-
[System ?]
  -None-
[Dynamics: Linear]
  Last         : (0.000000,10.000000,0.000000,1.000000)
  Position     : (0.000000,10.000000,0.000000,1.000000)
    Difference : 0.000000 (0.000000,0.000000,0.000000,0.000000)
  Velocity     : 0.000000 (0.000000,0.000000,0.000000,1.000000)
  Acceleration : 0.000000 (0.000000,0.000000,0.000000,1.000000)
  Force        : 0.000000 (0.000000,0.000000,0.000000,1.000000)
[Dynamics: Angular]
  Last         : q(0.000000,0.000000,0.000000,1.000000)
    Euler      : (-0.000000,0.000000,0.000000)
  Orientation  : q(0.000000,0.000000,0.000000,1.000000)
    Euler      : (-0.000000,0.000000,0.000000)
  Velocity     : 0.000000 (0.000000,0.000000,0.000000,1.000000)
  Acceleration : 0.000000 (0.000000,0.000000,0.000000,1.000000)
  Torque       : 0.000000 (0.000000,0.000000,0.000000,1.000000)
[Render]
  -None-
[Collision]
  Mass          : 4.000000
  MOI (body space) :
[  17.333  0.000  0.000  0.000 ]
[  0.000  13.333  0.000  0.000 ]
[  0.000  0.000  6.667  0.000 ]
[  0.000  0.000  0.000  1.000 ]
  Type          : Box
  Bounding size : 3.741657
  Flags         : 0x00000017
    Flags set   : 0x00000001 - DELETEDATAWITHGEOM
    Flags set   : 0x00000002 - DELETEATTACHEDGEOMS
    Flags set   : 0x00000004 - MAKECOPYOFDATA
    Flags set   : 0x00000010 - MOIVECTOR
)";

// The flags hold more than the two bits Build passes in. The world offsets are directions from
// each body's centre, not points: World2 stays at -2.5 although the ball is at x = 5, and equals
// the body offset because nothing is rotated.
const char* const kJointDump = R"([Joint]
  Type         : 0: BALLANDSOCKET
  Flags         : 0x04062003
    Flags set   : 0x00000001 - ACTIVE
    Flags set   : 0x00000002 - WORLDSPACEAXES
    Flags set   : 0x00002000 - DELETEWITHSIMULATION
    Flags set   : 0x00020000 - FIRSTJOINTINSET
    Flags set   : 0x00040000 - FASTBALLJOINT
    Flags set   : 0x04000000 - NOFRICTION
  Body1 Offset : (2.500000,0.000000,0.000000,1.000000)
  World1 Offset: (2.500000,0.000000,0.000000,1.000000)
  Body2 Offset : (-2.500000,0.000000,0.000000,1.000000)
  World2 Offset: (-2.500000,0.000000,0.000000,1.000000)
  Seperation   : (0.000000,0.000000,0.000000,1.000000)
  (Unit)       : (0.000000,0.000000,0.000000,1.000000)
  distance     : 0.000000
  rest length  : 0.000000
  torqueAxis   : (0.000000,0.000000,0.000000,1.000000)
  forceAxis    : (0.000000,0.000000,0.000000,1.000000)
  spring force : 2666.666748
  force factor : 1.000000
  spring damp  : 179.999985
  damp factor  : 1.000000
[Movement Limits]
  D.O.F        : 0
  Body1 Axis[0]: (1.000000,0.000000,0.000000,1.000000)
  World Axis[0]: (1.000000,0.000000,0.000000,1.000000)
  Max dist [0] : No Limit
  Body1 Axis[1]: (0.000000,1.000000,0.000000,1.000000)
  World Axis[1]: (0.000000,1.000000,0.000000,1.000000)
  Max dist [1] : No Limit
  Body1 Axis[2]: (0.000000,0.000000,1.000000,1.000000)
  World Axis[2]: (0.000000,0.000000,1.000000,1.000000)
  Max dist [2] : No Limit
[Rotation Limits]
  -None-
)";

// Clearing the log first keeps earlier output, such as messages from Build, out of the result. The
// parameter is a plain function pointer, so a lambda passed here cannot capture and gets the scene
// as its argument.
std::string Capture(void (*print)(const Scene&), const Scene& s) {
  ClearLog();
  print(s);
  return LogText();
}

TEST(TextDumps, Golden) {
  Scene s = Build();
  const std::string sim = Capture([](const Scene& x) { zcSimulationPrint(x.sim); }, s);
  const std::string body = Capture([](const Scene& x) { zcBodyPrint(x.box); }, s);
  const std::string joint = Capture([](const Scene& x) { zcJointPrint(x.joint); }, s);
  // The match is exact, down to spaces and the final newline. EXPECT rather than ASSERT lets all
  // three dumps report their differences and still reaches the cleanup below.
  EXPECT_EQ(sim, kSimulationDump);
  EXPECT_EQ(body, kBodyDump);
  EXPECT_EQ(joint, kJointDump);
  // The box and the joint both carry DELETEWITHSIMULATION, so they are not deleted separately; the
  // pointers in s must not be used after this.
  zcSimulationDestroy(s.sim);
}

}  // namespace

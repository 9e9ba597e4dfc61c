// The records of the 2D simulation: geometries and their mass properties,
// Combined geometries, body placement and locking, the flat space, material
// pairs, impulses, the integrator, the text dump and bad input.
#include <cmath>

#include "sim2d_support.h"

namespace {

using Geometry2D = Sim2DTest;

// Creation moves the caller's own shape record, since no copy flag is passed: the line from (0, 0)
// to (2, 0) ends up from (-1, 0) to (1, 0), and only the geometry remembers that its centre was at
// x = 1. Anything that reads the shape later sees it relative to the centre of mass.
TEST_F(Geometry2D, ShapesAreCentredOnTheirCentreOfMass) {
  ZShape2DLine* line = shapes_.Line(0, 0, 2, 0);
  ZCollisionGeometry2D* g = zcCollisionGeometry2DCreate(nullptr, ZBODYTYPE2D_LINE, line, 1.0f, 7, 0);
  EXPECT_FLOAT_EQ(g->centreOfMass.x, 1.0f);
  EXPECT_FLOAT_EQ(g->centreOfGeometry.x, 1.0f);
  EXPECT_FLOAT_EQ(line->x1, -1.0f);
  EXPECT_FLOAT_EQ(line->x2, 1.0f);
  EXPECT_FLOAT_EQ(g->radius, 1.0f);
  // Mass 1 times length squared over 12 gives 4 / 12, so the inverse is 3.
  EXPECT_NEAR(g->inertia, 4.0f / 12.0f, 1e-6f);  // a rod of length 2
  EXPECT_NEAR(g->inverseInertia, 3.0f, 1e-5f);
  EXPECT_EQ(g->creatorWord, 7);
  zcCollisionGeometry2DDelete(g);

  ZShape2DCircle* circle = shapes_.Circle(3, 4, 0.5f);
  g = zcCollisionGeometry2DCreate(nullptr, ZBODYTYPE2D_CIRCLE, circle, 2.0f, 0, 0);
  EXPECT_FLOAT_EQ(g->centreOfMass.x, 3.0f);
  EXPECT_FLOAT_EQ(g->centreOfMass.y, 4.0f);
  EXPECT_FLOAT_EQ(circle->x, 0.0f);
  // A solid disc has m r^2 / 2, here 2 x 0.25 / 2 = 0.25, taken about its own centre and so
  // independent of the (3, 4) it was given at.
  EXPECT_FLOAT_EQ(g->inertia, 2.0f * 0.25f / 2.0f);
  EXPECT_FLOAT_EQ(g->inverseMass, 0.5f);
  zcCollisionGeometry2DDelete(g);

  // A static shape: no mass, no inverse mass.
  g = zcCollisionGeometry2DCreate(nullptr, ZBODYTYPE2D_POLYGON, shapes_.Box(0, 0, 1, 1), 0.0f, 0, 0);
  // Zero mass gives inverses of exactly zero, not the infinity a plain division would give, hence
  // the exact comparison.
  EXPECT_EQ(g->inverseMass, 0.0f);
  EXPECT_EQ(g->inverseInertia, 0.0f);
  zcCollisionGeometry2DDelete(g);
}

TEST_F(Geometry2D, PolygonsKnowWhetherTheirEdgesAreEven) {
  ZShape2DPolygon* square = shapes_.Box(5, 1, 1, 1);
  ZCollisionGeometry2D* g = zcCollisionGeometry2DCreate(nullptr, ZBODYTYPE2D_POLYGON, square, 4.0f, 0, 0);
  EXPECT_EQ(square->evenEdges, 1u);
  // The polygon's record keeps the centroid it was given at, (5, 1), while its vertices move to be
  // relative to it: the first corner's x goes from 4 to -1.
  EXPECT_FLOAT_EQ(square->centroidX, 5.0f);
  EXPECT_FLOAT_EQ(square->centroidY, 1.0f);
  EXPECT_FLOAT_EQ(square->vertices[0], -1.0f);  // recentred in place
  // The radius reaches the farthest vertex from the centre, here a corner at (1, 1).
  EXPECT_NEAR(g->radius, std::sqrt(2.0f), 1e-6f);
  // A wire frame: four rods of mass 1 and length 2 at distance 1: 4 (1/3 + 1).
  EXPECT_NEAR(g->inertia, 16.0f / 3.0f, 1e-5f);
  zcCollisionGeometry2DDelete(g);

  // A quadrilateral whose closing edge is 1.2 times the first one.
  ZShape2DPolygon* uneven = shapes_.Polygon({0, 0, 1, 0, 1, 1, 0, 1.2f});
  // The four edges measure 1, 1, about 1.02 (the square root of 1.04) and 1.2, so the closing edge
  // from (0, 1.2) back to (0, 0) has to be measured along with the others.
  g = zcCollisionGeometry2DCreate(nullptr, ZBODYTYPE2D_POLYGON, uneven, 1.0f, 0, 0);
  EXPECT_EQ(uneven->evenEdges, 0u);
  zcCollisionGeometry2DDelete(g);
}

// With the copy flag the recentring happens on the geometry's own copy, so a shape on the stack
// can be handed over and keeps its coordinates. The geometry record itself is also the caller's
// here, which creation marks with USERALLOCATED.
TEST_F(Geometry2D, CopiedDataLeavesTheCallersRecordAlone) {
  ZShape2DCircle circle = {1, 2, 3};
  ZCollisionGeometry2D record;
  ZCollisionGeometry2D* g =
      zcCollisionGeometry2DCreate(&record, ZBODYTYPE2D_CIRCLE, &circle, 1.0f, 0, ZCOLGEOMFLAG_MAKECOPYOFDATA);
  ASSERT_EQ(g, &record);
  EXPECT_NE(g->data, &circle);
  EXPECT_FLOAT_EQ(circle.x, 1.0f);
  EXPECT_TRUE(g->flags & ZCOLGEOMFLAG_USERALLOCATED);
  zcCollisionGeometry2DDelete(g);
  // The record lives on the stack, so it can still be read after the delete, which leaves a mark
  // in it instead of releasing it.
  EXPECT_TRUE(record.flags & ZCOLGEOMFLAG_DELETED);

  // A kind without a shape record cannot be copied.
  EXPECT_EQ(zcCollisionGeometry2DCreate(nullptr, ZBODYTYPE2D_COMBINED, &circle, 1.0f, 0, ZCOLGEOMFLAG_MAKECOPYOFDATA),
            nullptr);
  // The number at the end of the message is the kind that was passed, ZBODYTYPE2D_COMBINED.
  EXPECT_NE(LogText().find("zcCollisionGeometry2DCreate: Unsupported primitive type for ZCOLGEOMFLAG_MAKECOPYOFDATA: 7"),
            std::string::npos);
}

// Discs at x = 0, 2 and 4 are joined one at a time; mass, centre, offsets, inertia and radius must
// describe the whole after the last one, and stay consistent when the middle one is taken out
// again.
TEST_F(Geometry2D, CombinedGeometriesKeepTheirPartsInOrder) {
  ZCollisionGeometry2D* parts[3];
  ZCollisionGeometry2D* combined = nullptr;
  for (int i = 0; i < 3; ++i) {
    parts[i] = zcCollisionGeometry2DCreate(nullptr, ZBODYTYPE2D_CIRCLE, shapes_.Circle(2.0f * i, 0, 0.5f), 1.0f, 0, 0);
    // The first call gets a null Combined geometry and makes one; the later calls extend what is
    // passed in, so the returned pointer has to be carried from call to call.
    combined = zcCollisionGeometry2DAddToCombined(combined, parts[i], nullptr, 9);
  }
  ASSERT_NE(combined, nullptr);
  EXPECT_EQ(combined->kind, ZBODYTYPE2D_COMBINED);
  EXPECT_EQ(zcCollisionGeometry2DPartCount(combined), 3);
  EXPECT_FLOAT_EQ(combined->mass, 3.0f);
  EXPECT_FLOAT_EQ(combined->centreOfMass.x, 2.0f);
  EXPECT_FLOAT_EQ(combined->centreOfRotation.x, 2.0f);
  // Offsets are measured from the common centre of mass at x = 2, so the parts at 0 and 4 lie at
  // -2 and 2. The pointer is read again after a part is removed, which relies on the array staying
  // where it is.
  const ZPoint2D* offsets = zcCollisionGeometry2DPartOffsets(combined);
  EXPECT_FLOAT_EQ(offsets[0].x, -2.0f);
  EXPECT_FLOAT_EQ(offsets[2].x, 2.0f);
  // Three discs (0.125 each) plus two of them at distance 2.
  EXPECT_NEAR(combined->inertia, 3 * 0.125f + 8.0f, 1e-5f);
  // This is the half diagonal of the box around all parts, 2.5 by 0.5, or about 2.55. It lies
  // slightly outside the farthest point of the discs, at 2.5.
  EXPECT_FLOAT_EQ(combined->radius, std::sqrt(2.5f * 2.5f + 0.5f * 0.5f));

  // Taking out the middle disc leaves the centre at x = 2, because the other two balance about it.
  // The last part's offset moves down from index 2 to index 1, so offsets and parts stay in step.
  zcCollisionGeometry2DRemoveFromCombined(combined, parts[1]);
  EXPECT_EQ(zcCollisionGeometry2DPartCount(combined), 2);
  EXPECT_EQ(zcCollisionGeometry2DFirstPart(combined), parts[0]);
  EXPECT_EQ(zcCollisionGeometry2DNextPart(combined, parts[0]), parts[2]);
  EXPECT_FLOAT_EQ(offsets[0].x, -2.0f);
  EXPECT_FLOAT_EQ(offsets[1].x, 2.0f);
  zcCollisionGeometry2DRemoveFromCombined(combined, parts[1]);  // not a part any more: ignored
  EXPECT_EQ(zcCollisionGeometry2DPartCount(combined), 2);

  // Deleting the Combined geometry does not delete its parts, so each part is deleted on its own
  // afterwards, including the one that was removed earlier.
  zcCollisionGeometry2DDelete(combined);
  for (ZCollisionGeometry2D* p : parts) zcCollisionGeometry2DDelete(p);
}

// An unsupported kind does not make creation fail: a geometry comes back along with a log message,
// and the caller must still delete it. Building the world shape for that geometry does return
// null.
TEST_F(Geometry2D, UnsupportedKindsAreReported) {
  ZShape2DCircle shell = {0, 0, 1};
  ZCollisionGeometry2D* g = zcCollisionGeometry2DCreate(nullptr, ZBODYTYPE2D_CIRCLE_SHELL, &shell, 1.0f, 0, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_NE(LogText().find("zcCollisionGeometryCreate2D: Unsupported type: 3"), std::string::npos);
  EXPECT_EQ(zBody2DCreateWorldCollisionGeometry(g), nullptr);
  EXPECT_NE(LogText().find("zBody2DCreateWorldCollisionGeometry: Unsupported type: 3"), std::string::npos);
  zcCollisionGeometry2DDelete(g);

  g = zcCollisionGeometry2DCreate(nullptr, ZBODYTYPE2D_POLYGON, nullptr, 1.0f, 0, 0);
  ASSERT_NE(g, nullptr);
  EXPECT_NE(LogText().find("zcCollisionGeometry2DCreate: No shape data for type 5"), std::string::npos);
  zcCollisionGeometry2DDelete(g);
  // Asking for a copy of absent data must not build the shape from an unfilled copy.
  for (std::int32_t kind : {ZBODYTYPE2D_POINT, ZBODYTYPE2D_CIRCLE, ZBODYTYPE2D_POLYGON}) {
    // Each round starts with an empty log, so the message that is found must come from this kind
    // and not from the one before it.
    ClearLog();
    g = zcCollisionGeometry2DCreate(nullptr, kind, nullptr, 1.0f, 0, ZCOLGEOMFLAG_MAKECOPYOFDATA);
    ASSERT_NE(g, nullptr) << kind;
    // The geometry is still returned, but with null data and a zero radius, so a caller cannot
    // take a non-null result as proof that there is a shape.
    EXPECT_EQ(g->data, nullptr) << kind;
    EXPECT_EQ(g->radius, 0.0f) << kind;
    EXPECT_NE(LogText().find("zcCollisionGeometry2DCreate: No shape data for type " + std::to_string(kind)),
              std::string::npos)
        << kind;
    zcCollisionGeometry2DDelete(g);
  }
}

using Body2D = Sim2DTest;

// A body's position is its centre of mass, while the ORIGIN reference means the origin of the
// frame the shape was drawn in. Placing that origin at (0, 0) must leave the box at its drawn
// place, so the position becomes (3, 2).
TEST_F(Body2D, ReferencePointsPlaceTheShapeWhereItWasGiven) {
  ZShape2DPolygon* box = shapes_.Box(3, 2, 1, 0.5f);
  ZCollisionGeometry2D* g = zcCollisionGeometry2DCreate(nullptr, ZBODYTYPE2D_POLYGON, box, 1.0f, 0, 0);
  const ZPoint2D origin = {0, 0};
  ZBody2D* b = zcBody2DCreate(nullptr, g, nullptr, &origin, 0.0f, ZBODYFLAG_MOVING | kOwned2D, 0, nullptr);
  const auto* world = static_cast<const ZShape2DPolygon*>(b->worldData);
  // Vertices are stored as x, y pairs: indices 0 and 1 are the lower left corner (3 - 1, 2 - 0.5),
  // indices 4 and 5 the opposite one (3 + 1, 2 + 0.5).
  EXPECT_FLOAT_EQ(world->vertices[0], 2.0f);
  EXPECT_FLOAT_EQ(world->vertices[1], 1.5f);
  EXPECT_FLOAT_EQ(world->vertices[4], 4.0f);
  EXPECT_FLOAT_EQ(world->vertices[5], 2.5f);
  EXPECT_FLOAT_EQ(b->position.x, 3.0f);
  EXPECT_FLOAT_EQ(b->position.y, 2.0f);

  ZPoint2D p;
  zcBody2DGetPosition(b, &p, ZBODY2D_ORIGIN);
  EXPECT_NEAR(p.x, 0.0f, 1e-6f);
  // Turning about the frame's origin swings the centre around it.
  zcBody2DSetAngle(b, 1.5707964f, ZBODY2D_ORIGIN);
  zcBody2DGetPosition(b, &p, ZBODY2D_ORIGIN);
  EXPECT_NEAR(p.x, 0.0f, 1e-5f);
  EXPECT_NEAR(p.y, 0.0f, 1e-5f);
  // A quarter turn counter-clockwise takes the centre (3, 2) to (-2, 3), while the frame's origin
  // stays put.
  EXPECT_NEAR(b->position.x, -2.0f, 1e-5f);
  EXPECT_NEAR(b->position.y, 3.0f, 1e-5f);
  EXPECT_FLOAT_EQ(b->newAngle, b->angle);
  // A reference out of range only copies the angle.
  b->newAngle = 0.0f;
  // 7 is no valid reference, so the 0.3 is dropped and the old angle stays. The newAngle zeroed
  // just before is brought back to that old angle, which shows the copy is still made.
  zcBody2DSetAngle(b, 0.3f, 7);
  EXPECT_FLOAT_EQ(b->angle, 1.5707964f);
  EXPECT_FLOAT_EQ(b->newAngle, b->angle);

  const ZPoint2D v = {1, 0};
  // The body stands at a quarter turn, so 1 along its own x axis is 1 along the world's y axis.
  // Reading the velocity back in body axes undoes the turn.
  zcBody2DSetVelocity(b, &v, ZBODY2D_BODYAXES);
  EXPECT_NEAR(b->velocity.x, 0.0f, 1e-6f);
  EXPECT_NEAR(b->velocity.y, 1.0f, 1e-6f);
  zcBody2DGetVelocity(b, &p, ZBODY2D_BODYAXES);
  EXPECT_NEAR(p.x, 1.0f, 1e-6f);
  zcBody2DDelete(b);
}

TEST_F(Body2D, MassOnAStaticBodyIsReported) {
  // Flags of 0 ask for a static body while the geometry has mass 1; the conflict is logged, yet a
  // body is still returned and has to be deleted.
  ZBody2D* b = AddBody2D(nullptr, ZBODYTYPE2D_CIRCLE, shapes_.Circle(0, 0, 1), 1.0f, 0);
  EXPECT_NE(LogText().find("zcBody2DCreate: Object is static, so collision geometry must have no mass"),
            std::string::npos);
  zcBody2DDelete(b);
  // No mass: the body is static whatever was asked.
  b = AddBody2D(nullptr, ZBODYTYPE2D_CIRCLE, shapes_.Circle(0, 0, 1), 0.0f, ZBODYFLAG_MOVING);
  EXPECT_FALSE(b->flags & ZBODYFLAG_MOVING);
  zcBody2DDelete(b);
}

TEST_F(Body2D, LockingAndUnlockingRestoresTheMassProperties) {
  ZBody2D* b = AddBody2D(nullptr, ZBODYTYPE2D_CIRCLE, shapes_.Circle(0, -1, 0.25f), 2.0f);
  // Locking changes the body's geometry in place, so the values to compare with are copied here by
  // value.
  const ZCollisionGeometry2D before = *b->geometry;
  const ZPoint2D pivot = {0, 0};
  zcBody2DLock(b, &pivot, nullptr, ZBODY2DLOCK_ROTATE);
  EXPECT_EQ(b->geometry->inverseMass, 0.0f);
  // Moving the axis from the centre to a pivot at distance 1 adds m d^2 = 2 x 1, and the radius
  // grows by the same distance of 1 so that it still covers the shape as seen from the pivot.
  EXPECT_FLOAT_EQ(b->geometry->inertia, before.inertia + 2.0f);
  EXPECT_FLOAT_EQ(b->geometry->radius, before.radius + 1.0f);
  EXPECT_FLOAT_EQ(b->position.x, 0.0f);  // the body now sits at its pivot
  EXPECT_FLOAT_EQ(b->position.y, 0.0f);
  const auto* world = static_cast<const ZShape2DCircle*>(b->worldData);
  EXPECT_FLOAT_EQ(world->y, -1.0f);  // the shape did not move

  zcBody2DUnlock(b);
  EXPECT_FLOAT_EQ(b->geometry->inverseMass, before.inverseMass);
  EXPECT_FLOAT_EQ(b->geometry->inertia, before.inertia);
  EXPECT_FLOAT_EQ(b->geometry->inverseInertia, before.inverseInertia);
  EXPECT_FLOAT_EQ(b->geometry->radius, before.radius);
  // Unlocking also moves the position from the pivot back to the centre of mass.
  EXPECT_FLOAT_EQ(b->position.y, -1.0f);
  // The only sign of a lock is the zero inverse mass; the first unlock restored it, so a second
  // one is refused with a message.
  zcBody2DUnlock(b);
  EXPECT_NE(LogText().find("zcBody2DUnlock: Mass inverse is not zero: body has not been locked"), std::string::npos);

  // Locked without rotation and stopped, a body does not move at all.
  ZSimulation2D* s = Make();
  zcSimulation2DAddBody(s, b, nullptr);
  const ZPoint2D v = {3, 1};
  zcBody2DSetVelocity(b, &v, ZBODY2D_WORLDAXES);
  zcBody2DSetAngularVelocity(b, 2.0f);
  // The velocities are set before the lock so that STOP has something to clear. Left alone, they
  // would carry the body 1.5 along x and turn it by 1 radian in the 30 steps, which cover half a
  // second.
  zcBody2DLock(b, &pivot, nullptr, ZBODY2DLOCK_STOP);
  for (int i = 0; i < 30; ++i) zcSimulation2DStep(s, 1.0f / 60.0f, ZSIM_FIXEDTIMESTEP);
  EXPECT_FLOAT_EQ(b->position.x, 0.0f);
  EXPECT_FLOAT_EQ(b->position.y, 0.0f);
  EXPECT_FLOAT_EQ(b->angle, 0.0f);
}

TEST_F(Body2D, ImpulsesAndForcesActAtTheirLeverArms) {
  ZBody2D* b = AddBody2D(nullptr, ZBODYTYPE2D_CIRCLE, shapes_.Circle(0, 0, 1), 2.0f);  // inertia 1
  const ZPoint2D up = {0, 1}, arm = {1, 0};
  zcBody2DApplyImpulse(b, 4.0f, &up, &arm);
  // The impulse of 4 on mass 2 gives a speed of 2; acting at arm (1, 0) it also turns the body by
  // 1 x 4 over an inertia of 1.
  EXPECT_FLOAT_EQ(b->velocity.y, 2.0f);
  EXPECT_FLOAT_EQ(b->angularVelocity, 4.0f);  // counter-clockwise
  zcBody2DAddForce(b, 3.0f, &up, &arm);
  zcBody2DAddForce(b, 1.0f, &up, nullptr);
  // Forces add up, 3 + 1 = 4. A null arm means the force acts at the centre, so only the first one
  // adds torque, 1 x 3.
  EXPECT_FLOAT_EQ(b->force.y, 4.0f);
  EXPECT_FLOAT_EQ(b->torque, 3.0f);
  zcBody2DDelete(b);
}

using Space2D = Sim2DTest;

// The user data is two ints: the pairs counted so far and the count to stop at. Returning -1 ends
// the walk early, and 0 lets it go on.
std::int32_t CountPairs(ZCollisionSpace2D*, ZCollisionNode2D*, ZCollisionNode2D*, void* user) {
  int* n = static_cast<int*>(user);
  return ++n[0] == n[1] ? -1 : 0;
}

TEST_F(Space2D, PairWalksAddAndRemove) {
  ZCollisionSpace2D* space = zcCollisionSpace2DCreate(nullptr, ZCOLLISIONSPACE2D_FLAT);
  ZCollisionNode2D* nodes[5];
  for (ZCollisionNode2D*& n : nodes) {
    n = zcCollisionNode2DCreate(nullptr, nullptr);
    zcCollisionSpace2DAddNode(space, n);
    EXPECT_EQ(n->space, space);
  }
  // The count only rises from 0, so a limit of -5 is never met and the walk visits all 5 x 4 / 2 =
  // 10 pairs.
  int count[2] = {0, -5};
  zcCollisionSpace2DForEachPair(space, CountPairs, count);
  EXPECT_EQ(count[0], 10);
  int stopped[2] = {0, 3};
  zcCollisionSpace2DForEachPair(space, CountPairs, stopped);
  EXPECT_EQ(stopped[0], 3);

  zcCollisionSpace2DRemoveNode(space, nodes[2]);
  EXPECT_EQ(nodes[2]->space, nullptr);
  count[0] = 0;
  zcCollisionSpace2DForEachPair(space, CountPairs, count);
  // Four nodes are left, which makes 4 x 3 / 2 = 6 pairs.
  EXPECT_EQ(count[0], 6);
  // In a ring of four, three steps on from the head reach the node just before it.
  EXPECT_EQ(space->head->next->next->next, nodes[3]);  // ring order kept

  // Another kind of space does nothing.
  ZCollisionSpace2D other;
  zcCollisionSpace2DCreate(&other, 1);
  zcCollisionSpace2DAddNode(&other, nodes[2]);
  EXPECT_EQ(nodes[2]->space, nullptr);
  zcCollisionSpace2DDelete(&other);
  // The delete marks this stack record as deleted, so it can still be checked here.
  EXPECT_TRUE(other.flags & ZCOLGEOMFLAG_DELETED);

  // Deleting a space detaches the nodes but does not delete them: their space pointer is cleared,
  // and the nodes are deleted one by one below.
  zcCollisionSpace2DDelete(space);
  EXPECT_EQ(nodes[0]->space, nullptr);
  for (ZCollisionNode2D* n : nodes) zcCollisionNode2DDelete(n);
}

using Membership2D = Sim2DTest;

TEST_F(Membership2D, BodiesAndJointsJoinAndLeave) {
  ZSimulation2D* s = Make();
  ZBody2D* a = AddBody2D(s, ZBODYTYPE2D_CIRCLE, shapes_.Circle(0, 0, 1), 1.0f);
  ZBody2D* b = AddBody2D(s, ZBODYTYPE2D_CIRCLE, shapes_.Circle(0, 5, 1), 1.0f);
  ZBody2D* ghost = AddBody2D(nullptr, ZBODYTYPE2D_CIRCLE, shapes_.Circle(0, 9, 1), 1.0f,
                             ZBODYFLAG_MOVING | ZBODYFLAG_NOCOLLISION);
  // The last argument attaches the new body's node to that of a. NOCOLLISION keeps the node out of
  // the collision space, although the body counts as a member like the others.
  zcSimulation2DAddBody(s, ghost, a);
  EXPECT_EQ(s->bodyCount, 3);
  EXPECT_EQ(zcSimulation2DFirstBody(s), ghost);  // the newest first
  EXPECT_EQ(ghost->node->space, nullptr);
  EXPECT_EQ(ghost->node->attached, a->node);
  EXPECT_EQ(b->node->space, s->space);

  // Clearing NOCOLLISION puts the node in the simulation's space.
  zcBody2DSetFlags(ghost, ZBODYFLAG_NOCOLLISION, 0);
  EXPECT_EQ(ghost->node->space, s->space);
  // The second argument selects which flag bits to change and the third gives their new values, so
  // passing the bit twice sets it and passing 0 last clears it. The node leaves the space in the
  // same call.
  zcBody2DSetFlags(ghost, ZBODYFLAG_NOCOLLISION, ZBODYFLAG_NOCOLLISION);
  EXPECT_EQ(ghost->node->space, nullptr);

  ZJoint2D* j = zcJoint2DCreate(nullptr, a, b, nullptr, nullptr, ZJOINT2DFLAG_ACTIVE, ZJOINT2D_PIN, nullptr, 0);
  zcSimulation2DAddJoint(s, j);
  EXPECT_EQ(s->jointCount, 1);
  ZJoint2D stray;
  zcJoint2DCreate(&stray, a, nullptr, nullptr, nullptr, 0, ZJOINT2D_PIN, nullptr, 0);
  zcSimulation2DRemoveJoint(s, &stray);  // not in the ring: nothing happens
  EXPECT_EQ(s->jointCount, 1);
  zcSimulation2DRemoveJoint(s, j);
  EXPECT_EQ(s->jointCount, 0);
  EXPECT_EQ(zcSimulation2DFirstJoint(s), nullptr);
  zcJoint2DDelete(j);
  zcJoint2DDelete(&stray);
  EXPECT_TRUE(stray.flags & ZJOINT2DFLAG_DELETED);

  // Removal clears the body's links to the simulation and to its space, but the body itself lives
  // on until it is deleted separately.
  zcSimulation2DRemoveBody(s, b);
  EXPECT_EQ(s->bodyCount, 2);
  EXPECT_EQ(b->simulation, nullptr);
  EXPECT_EQ(b->node->space, nullptr);
  zcBody2DDelete(b);
  zcSimulation2DRemoveBody(s, ghost);
  EXPECT_EQ(s->bodyCount, 1);
  EXPECT_EQ(zcSimulation2DFirstBody(s), a);
  // Bodies are walked newest first, and the walk ends in null after the oldest one instead of
  // starting over.
  EXPECT_EQ(zcSimulation2DNextBody(s, a), nullptr);
  zcBody2DDelete(ghost);
}

TEST_F(Membership2D, RemovingABodyClosesItsContacts) {
  ZSimulation2D* s = Make();
  AddBody2D(s, ZBODYTYPE2D_POLYGON, shapes_.Box(0, -0.5f, 5, 0.5f), 0.0f, 0);
  // The ground's top is at y = 0 and the ball's lowest point at 0.45 - 0.5 = -0.05, so the first
  // step already finds them overlapping.
  ZBody2D* ball = AddBody2D(s, ZBODYTYPE2D_CIRCLE, shapes_.Circle(0, 0.45f, 0.5f), 1.0f);
  zcSimulation2DStep(s, 1.0f / 60.0f, ZSIM_FIXEDTIMESTEP | ZSIM_APPLYPENETRATIONFORCES);
  // Without an open contact here, the zero expected after the removal would prove nothing.
  ASSERT_GT(s->contactCount, 0);
  zcSimulation2DRemoveBody(s, ball);
  EXPECT_EQ(s->contactCount, 0);
  zcBody2DDelete(ball);
  // Stepping once more after the ball is deleted shows that the simulation carries on with the
  // ground alone and opens no contact for the missing body.
  zcSimulation2DStep(s, 1.0f / 60.0f, ZSIM_FIXEDTIMESTEP | ZSIM_APPLYPENETRATIONFORCES);
  EXPECT_EQ(s->contactCount, 0);
}

using Passes2D = Sim2DTest;

TEST_F(Passes2D, MaterialPairs) {
  ZSimulation2D* s = Make();
  struct Case {
    std::int32_t a, b;
    float restitution, friction, rolling;
  } cases[] = {
      {15, 0, 0.6f, 0.6f, 0.99f},   // first material past the table
      {0, 15, 0.5f, 0.5f, 0.99f},   // second one past it
      {6, 6, 0.36f, 0.01f, 0.0f},   // ice on ice: products
      {0, 7, 0.35f, 0.35f, 0.0001f},
  };
  for (const Case& c : cases) {
    // The results start at -1, which no case expects, so a value the call fails to write shows up.
    // Outputs that are not wanted are passed as null.
    float e = -1, mu = -1, rho = -1;
    zSimulation2DGetMaterialPair(s, c.a, c.b, &e, &mu, &rho, nullptr, nullptr);
    EXPECT_NEAR(e, c.restitution, 1e-6f) << c.a << "," << c.b;
    EXPECT_NEAR(mu, c.friction, 1e-6f) << c.a << "," << c.b;
    EXPECT_NEAR(rho, c.rolling, 1e-6f) << c.a << "," << c.b;
  }

  // Square and triangular tables of three materials.
  ZMaterial table[9] = {};
  // Each record carries its own index, as tenths in the first field and as is in the fourth, so
  // the results tell which record was read.
  for (int i = 0; i < 9; ++i) table[i] = {0.1f * static_cast<float>(i), 0.0f, 0.0f, static_cast<float>(i), 0.0f, 0.0f};
  ZSimulation2D* square = zcSimulation2DCreate(nullptr, 4, ZSIMCREATE_2DMATERIALTABLE, table, 3, 4, 0, 0, 0);
  float e = 0, drag = 0;
  zSimulation2DGetMaterialPair(square, 1, 2, &e, nullptr, nullptr, &drag, nullptr);
  EXPECT_NEAR(e, 0.7f, 1e-6f);  // record 3 x 2 + 1
  // The drag comes from record 1, that of the first material alone. Read from the pair's record 7
  // it would be 7.
  EXPECT_FLOAT_EQ(drag, 1.0f);
  zcSimulation2DDelete(square);
  ZSimulation2D* tri = zcSimulation2DCreate(nullptr, 4, ZSIMCREATE_2DMATERIALTABLE | ZSIMCREATE_COMPRESSED2DMATERIALTABLE,
                                            table, 3, 4, 0, 0, 0);
  // Packed without duplicates, the pairs run (0,0) (0,1) (0,2) (1,1) (1,2) (2,2), so materials 1
  // and 2 share record 4. The square layout would read record 3 x 1 + 2 = 5 and give 0.5.
  zSimulation2DGetMaterialPair(tri, 2, 1, &e, nullptr, nullptr, &drag, nullptr);
  EXPECT_NEAR(e, 0.4f, 1e-6f);  // 3 x 1 - 1 + 2
  EXPECT_FLOAT_EQ(drag, 2.0f);
  zcSimulation2DDelete(tri);
}

// The impulse is 2 along the normal plus a friction share of 0.5 x 2 = 1 along f, so P = (1, 2).
// Over mass 2 this gives a the velocity (0.5, 1) and b the opposite. Both spins are +2 because the
// arms are opposite as well as the impulses.
TEST_F(Passes2D, ImpulsePairsTurnTheBodiesOppositeWays) {
  ZBody2D* a = AddBody2D(nullptr, ZBODYTYPE2D_CIRCLE, shapes_.Circle(0, 0, 1), 2.0f);
  ZBody2D* b = AddBody2D(nullptr, ZBODYTYPE2D_CIRCLE, shapes_.Circle(2, 0, 1), 2.0f);
  const ZPoint2D n = {0, 1}, f = {1, 0}, rA = {1, 0}, rB = {-1, 0};
  zSimulation2DApplyImpulsePair(2.0f, a, b, &n, &f, 0.5f, &rA, &rB);
  EXPECT_FLOAT_EQ(a->velocity.x, 0.5f);
  EXPECT_FLOAT_EQ(a->velocity.y, 1.0f);
  EXPECT_FLOAT_EQ(b->velocity.x, -0.5f);
  EXPECT_FLOAT_EQ(a->angularVelocity, 2.0f);  // rA x P = 1 x 2
  EXPECT_FLOAT_EQ(b->angularVelocity, 2.0f);  // -(rB x P) = -(-1 x 2)
  const ZPoint2D v = {0, -2}, arm = {0, 0};
  // No inverse mass and no inverse inertia on either side: no impulse.
  EXPECT_EQ(zCollisionImpulse2D(&v, &n, 0.5f, 0.0f, 0.0f, &arm, &arm, 0.0f, 0.0f), 0.0f);
  // The closing speed is 2, so the impulse is (1 + 0.5) x 2 / 0.5 = 6, the last 0.5 being the only
  // inverse mass that is not zero.
  EXPECT_FLOAT_EQ(zCollisionImpulse2D(&v, &n, 0.5f, 0.5f, 0.0f, &arm, &arm, 0.0f, 0.0f), 6.0f);
  ZPoint2D out;
  // With a factor of 1 the normal speed is fully reversed, from -2 to 2.
  zReflectVelocity2D(&out, &v, &arm, &n, 1.0f);
  EXPECT_FLOAT_EQ(out.y, 2.0f);
  zcBody2DDelete(a);
  zcBody2DDelete(b);
}

TEST_F(Passes2D, IntegrationClampsSmallVelocitiesAndRejectsUnknownTypes) {
  ZSimulation2D* s = Make();
  ZBody2D* b = AddBody2D(s, ZBODYTYPE2D_CIRCLE, shapes_.Circle(0, 0, 1), 1.0f);
  b->velocity = {0.001f, 3.0f};
  b->angularVelocity = -0.0015f;
  b->force = {2.0f, 0.0f};
  zSimulation2DIntegrate(s, b, 0.5f);
  // The new state is worked out from the unclamped velocity: 0.001 + 2 x 0.5 = 1.001. The position
  // then moves by this new velocity, 1.001 x 0.5 = 0.5005.
  EXPECT_FLOAT_EQ(b->newVelocity.x, 1.001f);
  EXPECT_FLOAT_EQ(b->newPosition.x, 0.5005f);
  // Only the current velocity is clamped, each component by its size whatever its sign, so -0.0015
  // becomes zero as well while 3.0 stays.
  EXPECT_EQ(b->velocity.x, 0.0f);
  EXPECT_EQ(b->angularVelocity, 0.0f);
  EXPECT_FLOAT_EQ(b->velocity.y, 3.0f);

  // Type 2 moves by the old velocity plus half the acceleration's term.
  s->integratorType = 2;
  b->velocity = {1.0f, 0.0f};
  zSimulation2DIntegrate(s, b, 0.5f);
  // The force of 2 set earlier still acts, since integrating does not clear it: 1 x 0.5 + 0.5^2 /
  // 2 x 2 = 0.75.
  EXPECT_FLOAT_EQ(b->displacement.x, 0.5f + 0.25f * 0.5f * 2.0f);

  for (std::int32_t type : {1, 3}) {
    s->integratorType = type;
    b->newPosition = {9, 9};
    zSimulation2DIntegrate(s, b, 0.5f);
    // The 9 is a marker: a rejected type leaves the new position as it was. The two messages
    // differ, as type 1 is unknown and type 3 is known but not implemented.
    EXPECT_FLOAT_EQ(b->newPosition.x, 9.0f);
  }
  EXPECT_NE(LogText().find("zSimulation2DIntegrate: Unknown integrator type: 1"), std::string::npos);
  EXPECT_NE(LogText().find("zSimulation2DIntegrate: Unimplemented integrator type: 3"), std::string::npos);
}

using Dump2D = Sim2DTest;

TEST_F(Dump2D, SimulationDump) {
  ZSimulation2D* s = Make(20, ZSIMCREATE_CONSTRAINTSOLVER, -1, 4);
  AddBody2D(s, ZBODYTYPE2D_CIRCLE, shapes_.Circle(0, 0, 1), 1.0f);
  // Both flag words are set directly, so that the dump has known bits to show: 0x100 and 0x80000
  // together print as 0x00080100, followed by one line for each set bit, lowest first.
  s->flags = ZSIM_NODAMPING | ZSIM_APPLYPENETRATIONFORCES;
  s->constraintFlags = ZCS_INCREMENTALCONSTRAINTSOLVER;
  // The whole log is compared with the expected text, so whatever the set-up logged has to go
  // first.
  ClearLog();
  zcSimulation2DPrint(s);
  EXPECT_EQ(LogText(),
            "[Simulation]\n"
            "Materials  : 15\n"
            "Bodies     : 1\n"
            "Joints     : 0 (max 4)\n"
            "Contacts   : 0 (max 20)\n"
            "Gravity    : 0.000000,-9.800000\n"
            "  createFlags   : 0x00000004\n"
            "    Flags set   : 0x00000004 - CONSTRAINTSOLVER\n"
            "  Flags         : 0x00080100\n"
            "    Flags set   : 0x00000100 - NODAMPING\n"
            "    Flags set   : 0x00080000 - APPLYPENETRATIONFORCES\n"
            "  Constraint Flags : 0x00000001\n"
            "    Flags set   : 0x00000001 - INCREMENTALCONSTRAINTSOLVER\n");
}

}  // namespace

// Bad input: clear messages, no crash, nothing changed.
TEST(MalformedInput2D, BadArgumentsAreReported) {
  // This is a plain test without the fixture, so it empties the shared log itself before looking
  // for messages.
  ClearLog();
  EXPECT_EQ(zcSimulation2DCreate(nullptr, -1, 0, nullptr, 0, 8, 0, 0, 0), nullptr);
  EXPECT_NE(LogText().find("zcSimulation2DCreate: Bad sizes: -1 contacts"), std::string::npos);
  // Joint counts whose solver rows (two per joint) would not fit are refused, not wrapped.
  for (std::int32_t joints : {1000001, 0x40000000, 0x7fffffff}) {
    ClearLog();
    // Two rows per joint turn 0x40000000 into 2147483648, one more than a signed 32-bit integer
    // holds, so the count has to be checked before it is doubled.
    EXPECT_EQ(zcSimulation2DCreate(nullptr, 10, ZSIMCREATE_CONSTRAINTSOLVER, nullptr, 0, 4, joints, 0, -1), nullptr)
        << joints;
    EXPECT_NE(LogText().find("zcSimulation2DCreate: Bad sizes: 10 contacts, 4 per pair, " + std::to_string(joints)),
              std::string::npos)
        << joints;
  }
  // A given workspace size whose square would overflow is refused as too large.
  ClearLog();
  // This size passes the check of the sizes and is stopped later, with a different message: its
  // square is about 4.6 x 10^18 entries.
  EXPECT_EQ(zcSimulation2DCreate(nullptr, 10, ZSIMCREATE_CONSTRAINTSOLVER, nullptr, 0, 4, 0, 0, 0x7fffffff), nullptr);
  EXPECT_NE(LogText().find("zcSimulation2DCreate: Out of memory"), std::string::npos);
  ZSimulation2D* s = zcSimulation2DCreate(nullptr, 10, 0, nullptr, 0, 4, 0, 0, 0);
  ASSERT_NE(s, nullptr);
  zcSimulation2DSetTiming(s, 0.0f, 0.001f, 0.01f, 0.03f, 4);
  EXPECT_NE(LogText().find("zcSimulation2DSetTiming: Bad sub-step"), std::string::npos);
  // A refused sub-step leaves the earlier one in force, so a later step never divides by the zero
  // that was passed.
  EXPECT_FLOAT_EQ(s->subStep, 1.0f / 240.0f);
  // A NaN compares false with everything, so a test for negative times alone would let it through.
  // Both bad times run no sub-step and return 0.
  EXPECT_EQ(zcSimulation2DStep(s, std::nanf(""), ZSIM_FIXEDTIMESTEP), 0);
  EXPECT_EQ(zcSimulation2DStep(s, -1.0f, 0), 0);
  EXPECT_NE(LogText().find("zcSimulation2DStep: Bad frame time"), std::string::npos);
  // Only the first body is required; a joint with a null second body is accepted, as the stray
  // joint in the membership test shows.
  EXPECT_EQ(zcJoint2DCreate(nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0, nullptr, 0), nullptr);
  EXPECT_NE(LogText().find("zcJoint2DCreate: A joint needs a first body"), std::string::npos);
  Shapes2D shapes;
  ZBody2D* b = AddBody2D(s, ZBODYTYPE2D_CIRCLE, shapes.Circle(0, 0, 1), 1.0f);
  EXPECT_EQ(zcJoint2DCreate(nullptr, b, nullptr, nullptr, nullptr, 1, ZJOINT2D_MINDISTANCE, nullptr, 0), nullptr);
  EXPECT_NE(LogText().find("zcJoint2DCreate: Minimum-distance joint without parameters"), std::string::npos);
  // The helper already added the body, so a second add must leave the count at 1; linking it twice
  // would damage the ring of bodies.
  zcSimulation2DAddBody(s, b, nullptr);  // already in
  EXPECT_EQ(s->bodyCount, 1);
  EXPECT_NE(LogText().find("zcSimulation2DAddBody: Body is already in a simulation"), std::string::npos);
  ZBody2D* loose = AddBody2D(nullptr, ZBODYTYPE2D_CIRCLE, shapes.Circle(0, 0, 1), 1.0f);
  zcSimulation2DRemoveBody(s, loose);
  EXPECT_EQ(s->bodyCount, 1);
  EXPECT_NE(LogText().find("zcSimulation2DRemoveBody: Body is not in this simulation"), std::string::npos);
  // This body never joined the simulation, so it is deleted on its own.
  zcBody2DDelete(loose);
  zcSimulation2DDelete(s);
}

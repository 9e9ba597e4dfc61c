// Materials: the pair look-up in its three layouts and mass from density.
#include "physics_support.h"

namespace {

// The expected rows in BuiltInPairs fill this struct by position, so the field order has to stay
// as it is; a swap would compare the wrong values without a compile error.
struct Pair {
  float restitution, friction, rolling, linear, angular, stickiness;
};

Pair Look(const ZSimulation* s, int a, int b) {
  Pair p;
  zcSimulationGetMaterialPair(s, a, b, &p.restitution, &p.friction, &p.rolling, &p.linear, &p.angular,
                              &p.stickiness);
  return p;
}

// A null table and no create flags make the simulation use its built-in materials. The pairs 14,0
// and 0,14 are both listed because order matters: the linear value is 100 one way round and 1 the
// other, and the angular value 5000 against 1.
TEST(Materials, BuiltInPairs) {
  ZSimulation* s = zcSimulationCreate(nullptr, 4, 0, nullptr, 0, 4, 0, 0, -1);
  const struct {
    int a, b;
    Pair expected;
  } cases[] = {
      {6, 6, {0.36f, 0.01f, 0.0f, 1.0f, 1.0f, 0.0f}},
      {13, 12, {0.02f, 1.0f, 0.0199f, 1.0f, 1.0f, 1.3f}},
      {14, 0, {0.05f, 0.5f, 1.0f - 0.99f * 0.99f, 100.0f, 5000.0f, 0.0f}},
      {0, 14, {0.05f, 0.5f, 1.0f - 0.99f * 0.99f, 1.0f, 1.0f, 0.0f}},
      {15, 0, {0.6f, 0.6f, 0.99f, 0.6f, 500.0f, 0.0f}},
      {0, 15, {0.5f, 0.5f, 0.01f, 0.6f, 500.0f, 0.0f}},
  };
  for (const auto& c : cases) {
    const Pair p = Look(s, c.a, c.b);
    EXPECT_NEAR(p.restitution, c.expected.restitution, 1e-6f) << c.a << "," << c.b;
    EXPECT_NEAR(p.friction, c.expected.friction, 1e-6f) << c.a << "," << c.b;
    EXPECT_NEAR(p.rolling, c.expected.rolling, 1e-6f) << c.a << "," << c.b;
    EXPECT_FLOAT_EQ(p.linear, c.expected.linear) << c.a << "," << c.b;
    EXPECT_FLOAT_EQ(p.angular, c.expected.angular) << c.a << "," << c.b;
    EXPECT_NEAR(p.stickiness, c.expected.stickiness, 1e-6f) << c.a << "," << c.b;
  }
  // Outputs the caller does not want may be null. Friction starts at -1 so that a call which wrote
  // nothing could not pass for the expected 0.01.
  float friction = -1.0f;
  zcSimulationGetMaterialPair(s, 6, 6, nullptr, &friction, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NEAR(friction, 0.01f, 1e-7f);
  EXPECT_STREQ(zBuiltinMaterialNames[0], "default (wood)");
  // Material 14 has no name, although the look-ups above still find values for it.
  EXPECT_EQ(zBuiltinMaterialNames[14], nullptr);
  zcSimulationDestroy(s);
}

TEST(Materials, PairTables) {
  // A triangular table of 4 materials holds 10 records; record i has restitution i.
  ZMaterial triangle[10];
  for (int i = 0; i < 10; ++i) triangle[i] = {float(i), 0, 0, 0, 0, 0};
  ZSimulation* s = zcSimulationCreate(nullptr, 4, ZSIMCREATE_COMPRESSED2DMATERIALTABLE | ZSIMCREATE_2DMATERIALTABLE,
                                      triangle, 4, 4, 0, 0, -1);
  // The triangle stores each row from its diagonal on: row 0 takes records 0 to 3, row 1 takes 4
  // to 6. The smaller material picks the row, so 3,1 and 1,3 both land on 4 + (3 - 1) = 6, and 3,3
  // is the last record, 9.
  EXPECT_FLOAT_EQ(Look(s, 3, 1).restitution, 6.0f);
  EXPECT_FLOAT_EQ(Look(s, 1, 3).restitution, 6.0f);
  EXPECT_FLOAT_EQ(Look(s, 0, 0).restitution, 0.0f);
  EXPECT_FLOAT_EQ(Look(s, 3, 3).restitution, 9.0f);
  EXPECT_EQ(s->densities, nullptr);
  zcSimulationDestroy(s);
  ZMaterial square[9];
  for (int i = 0; i < 9; ++i) square[i] = {float(i), 0, 0, 0, 0, 0};
  s = zcSimulationCreate(nullptr, 4, ZSIMCREATE_2DMATERIALTABLE, square, 3, 4, 0, 0, -1);
  // The square table is indexed by first material times 3 plus the second, so 2,1 reads record 7 -
  // 2 = 5 and 1,2 reads 1 * 3 + 2 = 5 + 0.
  EXPECT_FLOAT_EQ(Look(s, 2, 1).restitution, 5.0f);
  EXPECT_FLOAT_EQ(Look(s, 1, 2).restitution, 7.0f);
  zcSimulationDestroy(s);
}

TEST(Materials, MassFromDensity) {
  ZSimulation* s = zcSimulationCreate(nullptr, 4, 0, nullptr, 0, 4, 0, 0, -1);
  zcSimulationConfigure(s, 0, 100.0f, 1.0f, 0.0f, 1.0f / 240.0f);
  ZShapeBox box = {V(0, 0, 0), {0, 0, 0, 1}, V(50, 50, 50)};
  ZCollisionGeometry* g = zcCollisionGeometryCreate(nullptr, ZBODYTYPE_BOX, &box, 1.0f, 5, 7);
  const ZVector at = V(0, 0, 0);
  // Without the delete-with-simulation flag, and never added to the simulation, this body is the
  // test's to delete; its geometry goes with it.
  ZBody* b = zcBodyCreate(nullptr, g, nullptr, &at, nullptr, ZBODYFLAG_MOVING | ZBODYFLAG_DELETECOLLISIONGEOMWITHBODY,
                          5, nullptr);
  ZMatrix before;
  zcCollisionGeometryGetInertiaTensor(g, &before);
  zcSimulationSetBodyMassFromDensity(s, b, 1);
  EXPECT_NEAR(g->mass, 700.0f, 1e-2f);
  EXPECT_NEAR(g->inverseMass, 1.0f / 700.0f, 1e-7f);
  ZMatrix after;
  zcCollisionGeometryGetInertiaTensor(g, &after);
  // The geometry began with mass 1, so reaching 700 must scale the moment by 700 as well. The
  // slack is a hundredth of the old moment, about one part in 70,000 of the new one.
  EXPECT_NEAR(after.m[0][0], before.m[0][0] * 700.0f, before.m[0][0] * 0.01f);
  zcBodyDelete(b);
  zcSimulationDestroy(s);
}

}  // namespace

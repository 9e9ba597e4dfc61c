// Whole scenes stepped through the simulation.
#include <cmath>

#include "physics_support.h"

namespace {

int ContactSets(const ZSimulation* s) {
  int sets = 0;
  for (int i = 0; i <= s->lastContactSlot; ++i) {
    const ZSimulationContact& c = s->contacts[i];
    if (!(c.flags & ZSIMCONTACT_INUSE)) continue;
    // Count each set once: by its lowest slot.
    bool lowest = true;
    const ZSimulationContact* r = c.next;
    for (int k = 1; k < c.setSize; ++k, r = r->next)
      if (r->slot < c.slot) lowest = false;
    if (lowest) ++sets;
  }
  return sets;
}

TEST(PhysicsScene, BoxDroppedOnPlaneComesToRestWithOneContactSet) {
  ZSimulation* s = GameSimulation();
  AddGround(s);
  ZBody* box = AddBox(s, V(0, 100, 0), 25, 25, 25, 10);
  bool disabled = false;
  for (int f = 0; f < 600 && !disabled; ++f) {
    StepFrames(s, 1);
    disabled = (box->state & ZBODYSTATE_DISABLED) != 0;
  }
  EXPECT_TRUE(disabled);
  EXPECT_NEAR(box->position.y, 25.0f, 2.0f);
  EXPECT_EQ(ContactSets(s), 1);
  EXPECT_GE(s->contactCount, 1);
  zcSimulationDestroy(s);
}

}  // namespace

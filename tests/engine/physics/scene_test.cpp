// Whole scenes stepped through the simulation.
#include <algorithm>
#include <cmath>
#include <vector>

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

namespace {

// Every touching pair holds exactly one contact set, whose records all name
// the pair, and the in-use slots add up to the contact count: the collision
// pass finds a pair's set and free slots through its own look-up, which must
// follow the sets as they open, change size and close.
void ExpectOneSetPerPair(const ZSimulation* s) {
  int inUse = 0;
  for (int i = 0; i <= s->lastContactSlot; ++i) {
    const ZSimulationContact& c = s->contacts[i];
    const ZContactPair& p = s->contactPairs[i];
    if (!(c.flags & ZSIMCONTACT_INUSE)) {
      EXPECT_EQ(p.bodyA, nullptr) << "slot " << i;
      continue;
    }
    ++inUse;
    EXPECT_EQ(p.bodyA, c.bodyA) << "slot " << i;
    EXPECT_EQ(p.bodyB, c.bodyB) << "slot " << i;
    // Walking the set's ring reaches every slot of the pair, and no other.
    int inSet = 0, ofPair = 0;
    const ZSimulationContact* r = &c;
    for (int k = 0; k < c.setSize; ++k, r = r->next) {
      ++inSet;
      EXPECT_EQ(r->bodyA, c.bodyA);
      EXPECT_EQ(r->bodyB, c.bodyB);
    }
    for (int k = 0; k <= s->lastContactSlot; ++k)
      if ((s->contacts[k].flags & ZSIMCONTACT_INUSE) && s->contacts[k].bodyA == c.bodyA &&
          s->contacts[k].bodyB == c.bodyB)
        ++ofPair;
    EXPECT_EQ(ofPair, inSet) << "slot " << i << ": a pair with two sets";
  }
  EXPECT_EQ(inUse, s->contactCount);
}

TEST(PhysicsScene, TumblingBoxesKeepOneContactSetPerPairAndReuseFreedSlots) {
  ZSimulation* s = GameSimulation(-1, 0, 400);
  AddGround(s);
  std::vector<ZBody*> boxes;
  for (int i = 0; i < 12; ++i) {
    ZBody* b = AddBox(s, V(30.0f * (i % 4), 40.0f + 45.0f * (i / 4), 20.0f * (i % 3)), 20, 20, 20, 5);
    b->angularVelocity = V(0.5f * (i % 5), 1.0f, 0.3f * (i % 2));
    boxes.push_back(b);
  }
  int most = 0;
  for (int f = 0; f < 240; ++f) {
    StepFrames(s, 1);
    ExpectOneSetPerPair(s);
    most = std::max(most, s->contactCount);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(most, 12);
  // Taking bodies out closes their sets; the freed slots are taken again
  // from the lowest when the boxes land once more.
  for (int i = 0; i < 12; i += 2) zcSimulationRemoveBody(s, boxes[i]);
  ExpectOneSetPerPair(s);
  for (int i = 1; i < 12; i += 2) boxes[i]->position.y += 200.0f;
  for (int f = 0; f < 120 && s->contactCount == 0; ++f) StepFrames(s, 1);
  ExpectOneSetPerPair(s);
  EXPECT_GT(s->contactCount, 0);
  EXPECT_EQ(s->lastContactSlot + 1, s->contactCount) << "new sets fill the lowest free slots";
  for (int i = 0; i < 12; i += 2) zcBodyDelete(boxes[i]);
  zcSimulationDestroy(s);
}

}  // namespace

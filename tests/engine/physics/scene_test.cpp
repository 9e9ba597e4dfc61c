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

// Resting contacts are springs: a body settles where the spring carries its
// load, depth = load x g x (1/mA + 1/mB) / contactSpring, and stays there.
// A column of three spheres (radius 25, 2 kg each, g = 980, spring 2000)
// therefore sinks 1.47 into the ground and 1.96 and 0.98 into the spheres
// below; the sinking grows with the load and is no drift.
TEST(PhysicsScene, SphereColumnRestsWhereTheContactSpringsCarryItsWeight) {
  ZSimulation* s = GameSimulation(-1, ZSIMCREATE_NOAUTOBODYDISABLING);
  AddGround(s);
  ZBody* ball[3];
  for (int i = 0; i < 3; ++i) ball[i] = AddSphere(s, V(0, 25.0f + 50.0f * i, 0), 25, 2);
  StepFrames(s, 300);
  const float g = 980.0f, k = s->contactSpring;
  const float sink[3] = {3 * 2 * g / (k * 2), 2 * 2 * g * (0.5f + 0.5f) / k, 2 * g * (0.5f + 0.5f) / k};
  float expected = 25.0f - sink[0];
  for (int i = 0; i < 3; ++i) {
    if (i > 0) expected += 50.0f - sink[i];
    EXPECT_NEAR(ball[i]->position.y, expected, 0.02f) << "sphere " << i;
    EXPECT_NEAR(ball[i]->position.x, 0.0f, 1e-3f) << "sphere " << i;
    EXPECT_NEAR(ball[i]->position.z, 0.0f, 1e-3f) << "sphere " << i;
    EXPECT_LT(std::fabs(ball[i]->velocity.y), 0.1f) << "sphere " << i;
  }
  // Two more seconds change nothing: the column is at rest, not sinking.
  const float bottom = ball[0]->position.y, top = ball[2]->position.y;
  StepFrames(s, 120);
  EXPECT_NEAR(ball[0]->position.y, bottom, 1e-3f);
  EXPECT_NEAR(ball[2]->position.y, top, 1e-3f);
  zcSimulationDestroy(s);
}

}  // namespace

namespace {

// Every touching pair holds exactly one contact set, whose records all name
// the pair, and the in-use slots add up to the contact count: the collision
// pass finds a pair's set and free slots through its own look-up, which must
// follow the sets as they open, change size and close.
void ExpectOneSetPerPair(const ZSimulation* s, bool afterStep = true) {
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
  // The passes walk no further than the last slot: no pair lies past it, and
  // a step leaves it at the highest slot that holds one.
  int highest = -1;
  for (int i = 0; i < s->maxContacts; ++i)
    if (s->contactPairs[i].bodyA) highest = i;
  EXPECT_LE(highest, s->lastContactSlot);
  if (afterStep) {
    EXPECT_EQ(s->lastContactSlot, highest);
  }
}

// The pairs' look-up is sized for the contact store (every slot a set of
// its own at the most): with the store full, every pair still finds its one
// set and none is opened twice.
TEST(PhysicsScene, AFullContactStoreStillKeepsOneSetPerPair) {
  ZSimulation* s = GameSimulation(-1, 0, 16);
  AddGround(s);
  for (int i = 0; i < 12; ++i) {
    ZBody* b = AddBox(s, V(22.0f * (i % 4), 30.0f + 25.0f * (i / 4), 21.0f * (i % 3)), 20, 20, 20, 5);
    b->angularVelocity = V(0.5f * (i % 5), 1.0f, 0.3f * (i % 2));
  }
  int full = 0;
  for (int f = 0; f < 240; ++f) {
    StepFrames(s, 1);
    ExpectOneSetPerPair(s);
    if (s->contactCount == s->maxContacts) ++full;
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(full, 0) << "the store never ran full";
  zcSimulationDestroy(s);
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
  ExpectOneSetPerPair(s, false);
  for (int i = 1; i < 12; i += 2) boxes[i]->position.y += 200.0f;
  for (int f = 0; f < 120 && s->contactCount == 0; ++f) StepFrames(s, 1);
  ExpectOneSetPerPair(s);
  EXPECT_GT(s->contactCount, 0);
  EXPECT_EQ(s->lastContactSlot + 1, s->contactCount) << "new sets fill the lowest free slots";
  for (int i = 0; i < 12; i += 2) zcBodyDelete(boxes[i]);
  zcSimulationDestroy(s);
}

}  // namespace

namespace {

// A body's contact bits as the slots say: INCONTACT when it is either body of
// a used slot, INCONTACTWITHMOVING when it is B of one or A of one whose B moves.
std::uint32_t BitsFromSlots(const ZSimulation* s, const ZBody* b) {
  std::uint32_t bits = 0;
  for (int i = 0; i <= s->lastContactSlot; ++i) {
    const ZContactPair& p = s->contactPairs[i];
    if (!p.bodyA) continue;
    if (p.bodyA == b) {
      bits |= ZBODYFLAG_INCONTACT;
      if (p.bodyB && (p.bodyB->flags & ZBODYFLAG_MOVING)) bits |= ZBODYFLAG_INCONTACTWITHMOVING;
    } else if (p.bodyB == b) {
      bits |= ZBODYFLAG_INCONTACT | ZBODYFLAG_INCONTACTWITHMOVING;
    }
  }
  return bits;
}

// Recomputing the bits of one body or of two at once (the two walked
// together, the walk ending early once every bit is found) gives what the
// slots say, for boxes that tumble on the ground, on each other, alone in the
// air, and for the ground itself.
TEST(PhysicsScene, ContactBitsOfOneOrTwoBodiesFollowTheSlots) {
  ZSimulation* s = GameSimulation(-1, 0, 400);
  ZBody* ground = AddGround(s);
  std::vector<ZBody*> bodies = {ground};
  for (int i = 0; i < 12; ++i) {
    ZBody* b = AddBox(s, V(30.0f * (i % 4), 40.0f + 45.0f * (i / 4), 20.0f * (i % 3)), 20, 20, 20, 5);
    b->angularVelocity = V(0.5f * (i % 5), 1.0f, 0.3f * (i % 2));
    bodies.push_back(b);
  }
  bodies.push_back(AddBox(s, V(0, 5000, 0), 20, 20, 20, 5));  // far above the rest, touching nothing
  const std::uint32_t kBits = ZBODYFLAG_INCONTACT | ZBODYFLAG_INCONTACTWITHMOVING;
  int kinds[4] = {0, 0, 0, 0};  // none, only INCONTACT, both; bodies seen with each
  for (int f = 0; f < 120; ++f) {
    StepFrames(s, 1);
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      ZBody* a = bodies[i];
      ZBody* b = bodies[(i * 5 + static_cast<std::size_t>(f)) % bodies.size()];
      const std::uint32_t wantA = BitsFromSlots(s, a), wantB = BitsFromSlots(s, b);
      ++kinds[wantA == 0 ? 0 : wantA == ZBODYFLAG_INCONTACT ? 1 : 2];
      a->flags &= ~kBits;
      zSimulationUpdateContactBits(s, a, nullptr);
      ASSERT_EQ(a->flags & kBits, wantA) << "body " << i << " alone, frame " << f;
      a->flags ^= kBits;
      b->flags ^= kBits;
      zSimulationUpdateContactBits(s, a, b);
      ASSERT_EQ(a->flags & kBits, wantA) << "body " << i << " first of two, frame " << f;
      ASSERT_EQ(b->flags & kBits, wantB) << "body " << i << "'s partner, frame " << f;
    }
  }
  EXPECT_GT(kinds[0], 0);
  EXPECT_GT(kinds[1], 0);
  EXPECT_GT(kinds[2], 0);
  zcSimulationDestroy(s);
}

// A plank lying across a row of blocks is the first body of more pairs than
// share its place in the contact index: its bits follow the slots whichever
// one of the blocks moves now, and with none of them moving.
TEST(PhysicsScene, ContactBitsOfABodyWithManyPartnersFollowTheSlots) {
  ZSimulation* s = GameSimulation(-1, 0, 400);
  AddGround(s);
  // (Added first, the plank is the first body of its pairs with the blocks.)
  ZBody* plank = AddBox(s, V(292.5f, 49.5f, 0), 320, 10, 30, 5);
  std::vector<ZBody*> blocks;
  for (int i = 0; i < 14; ++i) blocks.push_back(AddBox(s, V(45.0f * i, 19.5f, 0), 20, 20, 20, 5));
  StepFrames(s, 1);
  int partners = 0;
  for (int i = 0; i <= s->lastContactSlot; ++i)
    if (s->contactPairs[i].bodyA == plank && s->contactPairs[i].bodyB) ++partners;
  ASSERT_GE(partners, 14) << "the plank touches every block";
  for (ZBody* b : blocks) b->flags &= ~ZBODYFLAG_MOVING;
  const std::uint32_t kBits = ZBODYFLAG_INCONTACT | ZBODYFLAG_INCONTACTWITHMOVING;
  for (std::size_t k = 0; k <= blocks.size(); ++k) {
    // Block k moves now (none, past the last).
    if (k < blocks.size()) blocks[k]->flags |= ZBODYFLAG_MOVING;
    plank->flags &= ~kBits;
    zSimulationUpdateContactBits(s, plank, nullptr);
    EXPECT_EQ(plank->flags & kBits, BitsFromSlots(s, plank)) << "block " << k << " moving";
    EXPECT_EQ((plank->flags & ZBODYFLAG_INCONTACTWITHMOVING) != 0, k < blocks.size()) << "block " << k;
    if (k < blocks.size()) blocks[k]->flags &= ~ZBODYFLAG_MOVING;
  }
  for (ZBody* b : blocks) b->flags |= ZBODYFLAG_MOVING;
  zcSimulationDestroy(s);
}

}  // namespace

namespace {

// A step takes no memory of its own: with every byte of the engine heap in
// use it runs as it does with the heap free (a scratch array the contact
// refresh once took from the heap came back null there and was written).
TEST(PhysicsScene, AStepWithTheHeapFullRunsAsWithTheHeapFree) {
  auto build = []() {
    ZSimulation* s = GameSimulation(-1, 0, 200);
    AddGround(s);
    for (int i = 0; i < 8; ++i) {
      ZBody* b = AddBox(s, V(30.0f * (i % 4), 30.0f + 45.0f * (i / 4), 10.0f * (i % 3)), 20, 20, 20, 5);
      b->angularVelocity = V(0.4f * (i % 3), 0.8f, 0.2f * (i % 2));
    }
    return s;
  };
  ZSimulation* free = build();
  ZSimulation* full = build();
  StepFrames(free, 30);
  StepFrames(full, 30);
  ASSERT_GT(full->contactCount, 0);
  void* held[256];
  int taken = 0;
  for (unsigned largest = 0; taken < 256; ++taken) {
    zkHeapGetFree(&largest);
    if (largest < 16) break;
    held[taken] = zkHeapAlloc(largest, __FILE__, __LINE__, 0);
    if (!held[taken]) break;
  }
  ClearLog();
  StepFrames(full, 30);
  for (int i = 0; i < taken; ++i) zkHeapFree(held[i]);
  StepFrames(free, 30);
  ZBody* a = zcSimulationFirstBody(free);
  ZBody* b = zcSimulationFirstBody(full);
  for (; a && b; a = zcSimulationNextBody(free, a), b = zcSimulationNextBody(full, b)) {
    EXPECT_EQ(a->position.x, b->position.x);
    EXPECT_EQ(a->position.y, b->position.y);
    EXPECT_EQ(a->position.z, b->position.z);
  }
  EXPECT_EQ(free->contactCount, full->contactCount);
  zcSimulationDestroy(full);
  zcSimulationDestroy(free);
}

}  // namespace

// UtilArray and CLinkList.
#include <gtest/gtest.h>

#include "game/shell/CLinkList.h"
#include "game/shell/utilarray.h"

namespace {

// Holds two containers to their rules. UtilArray keeps a single element inside the object and
// moves to larger storage as it grows; it removes by value and keeps the order of the rest.
// CLinkList gives each added item an id, which Remove takes, and walks its items with a cursor
// that GetFirst sets and GetNext moves on until null.
TEST(UtilArray, GrowsFromTheInlineSlotAndKeepsItsElements) {
  UtilArray<int*> a;
  int x = 1, y = 2, z = 3;
  EXPECT_EQ(a.Capacity(), 0);
  EXPECT_EQ(a.AddUnique(&x), 1);
  EXPECT_TRUE(a.UsesInlineSlot());
  EXPECT_EQ(a.Capacity(), 1);
  EXPECT_EQ(a.AddUnique(&y), 2);
  EXPECT_FALSE(a.UsesInlineSlot());
  EXPECT_EQ(a.Capacity(), 2);
  EXPECT_EQ(a[0], &x);
  EXPECT_EQ(a[1], &y);
  EXPECT_EQ(a.AddUnique(&x), 2) << "a present element changes nothing";
  EXPECT_EQ(a.Count(), 2);
  a.Add(&z);
  a.Remove(&x);
  ASSERT_EQ(a.Count(), 2);
  EXPECT_EQ(a[0], &y);
  EXPECT_EQ(a[1], &z);
  a.Remove(&x);
  EXPECT_EQ(a.Count(), 2) << "an absent element changes nothing";
}

TEST(UtilArray, RemovingTheLastElementKeepsTheStorage) {
  UtilArray<int> a;
  a.Add(5);
  a.Add(6);
  a.Remove(5);
  a.Remove(6);
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.Capacity(), 2);
}

TEST(UtilArray, SetCapacity) {
  UtilArray<int> a;
  for (int i = 0; i < 3; ++i) a.Add(i);
  a.SetCapacity(3);
  EXPECT_EQ(a.Capacity(), 3) << "equal to the count: nothing happens";
  a.SetCapacity(10);
  EXPECT_EQ(a.Capacity(), 10);
  EXPECT_EQ(a[2], 2);
  // Shrinking below the count drops elements from the end: of 0, 1, 2 only 0 is left, back in the
  // inline slot.
  a.SetCapacity(1);
  EXPECT_TRUE(a.UsesInlineSlot());
  EXPECT_EQ(a.Count(), 1);
  EXPECT_EQ(a[0], 0);
  a.SetCapacity(0);
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.items, nullptr);
}

struct Counted {
  explicit Counted(int* d) : deaths(d) {}
  // The count lives outside the object, so it can be read after the delete.
  virtual ~Counted() { ++*deaths; }
  int* deaths;
};

TEST(CLinkList, IteratesInInsertionOrderAndNeverReusesIds) {
  CLinkList<int> list;
  int a = 1, b = 2, c = 3;
  EXPECT_EQ(list.Add(&a), 0);
  EXPECT_EQ(list.Add(&b), 1);
  EXPECT_EQ(list.Add(&c), 2);
  EXPECT_EQ(list.GetFirst(), &a);
  EXPECT_EQ(list.GetNext(), &b);
  EXPECT_EQ(list.GetNext(), &c);
  EXPECT_EQ(list.GetNext(), nullptr);
  list.Remove(1);
  // No item has id 7, so the call changes nothing.
  list.Remove(7);
  EXPECT_EQ(list.Count(), 2);
  list.Remove(0);
  list.Remove(2);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.GetFirst(), nullptr);
  // The list is empty again, yet numbering goes on after 2.
  EXPECT_EQ(list.Add(&a), 3);
}

TEST(CLinkList, RemovingTheCursorsNodeWhileIteratingIsSafe) {
  CLinkList<int> list;
  int v[3] = {1, 2, 3};
  for (int& x : v) list.Add(&x);
  EXPECT_EQ(list.GetFirst(), &v[0]);
  list.Remove(1);  // the node the cursor stands on
  EXPECT_EQ(list.GetNext(), &v[2]);
  EXPECT_EQ(list.GetNext(), nullptr);
}

TEST(CLinkList, AnOwningListDeletesItsItems) {
  int deaths = 0;
  {
    CLinkList<Counted> list(1);
    list.Add(new Counted(&deaths));
    const int id = list.Add(new Counted(&deaths));
    list.Remove(id);
    EXPECT_EQ(deaths, 1);
  }
  // The destructor deletes the item still listed; the removed one is not deleted twice.
  EXPECT_EQ(deaths, 2);
}

}  // namespace

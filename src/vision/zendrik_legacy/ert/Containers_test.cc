/*
 * Tests for the legacy array, list and counted-pointer templates, written against their observable
 * behaviour: how much storage an array keeps and when it constructs or destroys elements, how list
 * insertion, removal and the cursor behave, and how reference counts move as pointers are adopted,
 * copied, reassigned and released. Each test builds its own container, and the static counters of
 * Counted are reset by hand before the step they measure.
 */
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/ert/TmplArr.h"
#include "vision/zendrik_legacy/ert/TmplList.h"
#include "vision/zendrik_legacy/ert/TmplPtr.h"

namespace {

// An element that counts its default constructions and destructions.
struct Counted {
  // Counted's static counters are shared by every test and reset only where a test needs them, so
  // any count is measured from the last reset.
  static int constructed;
  static int destroyed;
  Counted() : value(-1) { ++constructed; }
  ~Counted() { ++destroyed; }
  Counted& operator=(const Counted&) = default;
  int value;
};
int Counted::constructed = 0;
int Counted::destroyed = 0;

TEST(TmplArrTest, ShrinkingKeepsStorageAndGrowingWithinItReallocatesNothing) {
  ert_TmplArr<Counted> arr;
  arr.size(4, false);
  const Counted* storage = arr.arrPtr();
  // Reset after the first allocation, so only the later resizing and free() are counted.
  Counted::constructed = Counted::destroyed = 0;
  arr.size(0, false);
  EXPECT_EQ(arr.size(), 0);
  EXPECT_EQ(arr.allocatedSize(), 4);
  arr.size(3, false);
  EXPECT_EQ(arr.arrPtr(), storage);
  // Regrowing to 3 inside the 4 kept slots constructs nothing, so elements are created only when
  // storage is allocated.
  EXPECT_EQ(Counted::constructed, 0);
  EXPECT_EQ(Counted::destroyed, 0);
  arr.free();
  // free() destroys all 4 allocated elements, not just the 3 in use.
  EXPECT_EQ(Counted::destroyed, 4);
  EXPECT_EQ(arr.allocatedSize(), 0);
  EXPECT_EQ(arr.arrPtr(), nullptr);
}

TEST(TmplArrTest, GrowingKeepsOrDiscardsTheOldValues) {
  ert_TmplArr<Counted> arr;
  arr.size(3, false);
  for (int i = 0; i < 3; ++i) arr[i].value = 10 + i;
  arr.size(5, true);
  // Growth allocates exactly the requested 5 slots; the two new ones hold the default value -1.
  ASSERT_EQ(arr.allocatedSize(), 5);
  EXPECT_EQ(arr[0].value, 10);
  EXPECT_EQ(arr[2].value, 12);
  EXPECT_EQ(arr[3].value, -1);
  EXPECT_EQ(arr[4].value, -1);
  // Growing without keeping the values leaves every slot at its default, including the three old
  // ones.
  arr.size(6, false);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(arr[i].value, -1);
}

TEST(TmplArrTest, ExactSizeFollowsTheSizeAndCopiesAreDeep) {
  ert_TmplArr<int> arr;
  // With exact sizing, shrinking from 5 to 2 also shrinks the allocation to 2.
  arr.exactSize(true);
  arr.size(5, false);
  arr.size(2, true);
  EXPECT_EQ(arr.allocatedSize(), 2);
  arr[0] = 7;
  ert_TmplArr<int> copy(arr);
  copy[0] = 8;
  EXPECT_EQ(arr[0], 7);
  EXPECT_EQ(copy.size(), 2);
}

// Reads the list by index, so it checks positional access as well as the order.
std::vector<int> contents(const ert_TmplList<int>& listA) {
  std::vector<int> values;
  for (int i = 0; i < listA.size(); ++i) values.push_back(listA[i]);
  return values;
}

TEST(TmplListTest, InsertAtBothEndsAndInTheMiddle) {
  ert_TmplList<int> list;
  list.add(2);
  list.add(3);
  list.insert(0, 1);   // new head
  list.insert(3, 4);   // after the last element
  list.insert(2) = 9;  // default element, set through the returned value
  EXPECT_EQ(contents(list), (std::vector<int>{1, 2, 9, 3, 4}));
  // Walking backwards from the end works the same way.
  EXPECT_EQ(list[4], 4);
  EXPECT_EQ(list[0], 1);
}

TEST(TmplListTest, RemoveMovesTheCursorAsDocumented) {
  ert_TmplList<int> list;
  for (int v : {10, 11, 12, 13}) list.add(v);
  // Removing the last element (index 3) leaves the cursor at index 0.
  list.remove(3);
  EXPECT_EQ(list.cursorIndex(), 0);
  EXPECT_EQ(contents(list), (std::vector<int>{10, 11, 12}));
  // Removing index 1 of [10, 11, 12] leaves the cursor on index 1, which now holds 12.
  list.remove(1);
  EXPECT_EQ(list.cursorIndex(), 1);
  EXPECT_EQ(list[1], 12);
  list.remove(0);
  EXPECT_EQ(contents(list), (std::vector<int>{12}));
  // Indices -1 and 1 are out of range for a one-element list, and nothing is removed.
  list.remove(-1);
  list.remove(1);
  EXPECT_EQ(list.size(), 1);
  // With no argument, remove() empties the one-element list; a second call on the empty list has
  // no effect, and the list can still be used.
  list.remove();
  EXPECT_EQ(list.size(), 0);
  list.remove();
  list.add(5);
  EXPECT_EQ(contents(list), (std::vector<int>{5}));
}

TEST(TmplListTest, AssignmentAndResize) {
  ert_TmplList<int> a;
  ert_TmplList<int> b;
  for (int v : {1, 2, 3}) a.add(v);
  b.add(9);
  // Assignment replaces the whole contents, whether the source is longer (3 over 1) or shorter (1
  // over 3).
  b = a;
  EXPECT_EQ(contents(b), (std::vector<int>{1, 2, 3}));
  ert_TmplList<int> shorter;
  shorter.add(7);
  b = shorter;
  EXPECT_EQ(contents(b), (std::vector<int>{7}));
  // Growing fills the new places with int's default value 0; shrinking drops elements from the
  // end.
  b.size(3);
  EXPECT_EQ(contents(b), (std::vector<int>{7, 0, 0}));
  b.size(1);
  EXPECT_EQ(contents(b), (std::vector<int>{7}));
}

TEST(TmplListTest, LinkingALinkedElementIsRefused) {
  ert_TmplListElement<int> a(1);
  ert_TmplListElement<int> b(2);
  ert_TmplListElement<int> c(3);
  a.linkFront(b);
  try {
    // b is already linked to a, so linking it to c must throw. The message begins with the error
    // class name.
    c.linkFront(b);
    FAIL();
  } catch (const ert_Error& error) {
    EXPECT_STREQ(error.msg(),
                 "ert_Error void ert_TmplListElement<Type>::linkFront( ert_TmplListElement<Type>& "
                 "listElementA ): listElementA is already part of a list");
  }
  // After b is unlinked, a is left in a ring of one, with next() pointing back to a.
  b.unlink();
  EXPECT_EQ(a.next(), &a);
}

// A counted object that reports its destruction.
struct Tracked : public ert_RefCounter {
  explicit Tracked(bool* destroyedA) : destroyed(destroyedA) {}
  // Sets the flag, so the tests can see whether the last release deleted the object.
  ~Tracked() override { *destroyed = true; }
  bool* destroyed;
};

TEST(TmplPtrTest, CountsAndFreesAtTheLastRelease) {
  bool destroyed = false;
  {
    ert_TmplPtr<Tracked> first;
    // adopt() takes over the new object at its creation count of 1 without adding a reference.
    first.adopt(new Tracked(&destroyed));
    EXPECT_EQ(first->refCounter(), 1);
    // Assigning the object it already holds, through another route.
    first = first.ptr();
    ert_TmplPtr<Tracked> second(first);
    EXPECT_EQ(first->refCounter(), 2);
    // Assigning a pointer that already holds the same object keeps the count at 2.
    second = first;
    first.free();
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(first.null());
    // Resetting to the object already held leaves the count at 1, which the release at the end of
    // the scope brings to 0 and deletes.
    second.ptr(second.ptr());
    EXPECT_EQ(second->refCounter(), 1);
  }
  EXPECT_TRUE(destroyed);
}

TEST(TmplPtrTest, ObjectsOutsideTheHeapKeepTheirCreationCount) {
  bool destroyed = false;
  Tracked local(&destroyed);
  {
    ert_TmplPtr<Tracked> ptr(&local);
    // A pointer to a stack object adds 1 to its creation count of 1. Dropping the pointer returns
    // it to 1, never 0, so the object is not deleted.
    EXPECT_EQ(local.refCounter(), 2);
  }
  EXPECT_EQ(local.refCounter(), 1);
  EXPECT_FALSE(destroyed);
  Tracked copy(local);
  EXPECT_EQ(copy.refCounter(), 1);
}

}  // namespace

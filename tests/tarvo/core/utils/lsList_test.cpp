// Generic lists: generators, handles, walks, sort and uniq.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tarvo/core/utils/lsList.h"
#include "tarvo/core/utils/utils.h"

namespace {
using V = std::vector<uintptr_t>;
// Items are plain integers carried in the pointer itself. Nothing is allocated for them, so the
// lists can be destroyed with a null free function.
lsGeneric G(uintptr_t n) { return (lsGeneric)n; }

// Appends in the order given, so make({1, 2, 3}) reads 1, 2, 3 from the front. The caller destroys
// the list.
lsList make(const V& v) {
  lsList l = lsCreate();
  for (uintptr_t x : v) lsNewEnd(l, G(x), nullptr);
  return l;
}

// Reads the list forwards and backwards and checks both agree with its length.
V items(lsList l) {
  // The backward walk inserts at the front of back, which puts its items into forward order. A
  // broken link in one direction then shows up as a difference between the two vectors.
  V fwd, back;
  lsGeneric d;
  lsGen g = lsStart(l);
  while (lsNext(g, &d, nullptr) == lsStatusOk) fwd.push_back((uintptr_t)d);
  lsFinish(g);
  g = lsEnd(l);
  while (lsPrev(g, &d, nullptr) == lsStatusOk) back.insert(back.begin(), (uintptr_t)d);
  lsFinish(g);
  EXPECT_EQ(fwd, back);
  EXPECT_EQ((size_t)lsLength(l), fwd.size());
  return fwd;
}

// Compares instead of subtracting, because the difference of two uintptr_t values need not fit in
// an int.
int num_cmp(lsGeneric a, lsGeneric b) {
  uintptr_t x = (uintptr_t)a, y = (uintptr_t)b;
  return x < y ? -1 : x > y;
}
// Looks at the tens alone, so 31, 30 and 32 count as equal while staying distinguishable. That is
// what makes sort stability and the survivor of a uniq run observable.
int by_tens(lsGeneric a, lsGeneric b) { return (int)((uintptr_t)a / 10) - (int)((uintptr_t)b / 10); }

// Shared by the tests that pass record_delete, so each clears it before use.
V deleted;
void record_delete(lsGeneric d) { deleted.push_back((uintptr_t)d); }
}  // namespace

TEST(LsList, EndsOnEmptyAndFullLists) {
  lsList l = lsCreate();
  // Both outputs start non-null, so the null checks below prove that the call on an empty list
  // overwrote them.
  lsGeneric d = G(7);
  lsItemHandle h = (lsItemHandle)G(1);
  EXPECT_EQ(lsFirstItem(l, &d, &h), lsStatusNoMore);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(h, nullptr);
  d = G(7);
  EXPECT_EQ(lsDelEnd(l, &d), lsStatusNoMore);
  EXPECT_EQ(d, nullptr);

  lsNewEnd(l, G(2), nullptr);
  lsNewBegin(l, G(1), nullptr);
  // Keeps the handle of the last item. It is queried below while 3 is still in the list, before
  // lsDelEnd takes it out.
  lsNewEnd(l, G(3), &h);
  EXPECT_EQ(items(l), (V{1, 2, 3}));
  EXPECT_EQ(lsLastItem(l, &d, nullptr), lsStatusOk);
  EXPECT_EQ(d, G(3));
  EXPECT_EQ(lsQueryHandle(h), l);
  EXPECT_EQ(lsQueryHandle(nullptr), nullptr);
  EXPECT_EQ(lsDelBegin(l, &d), lsStatusOk);
  EXPECT_EQ(d, G(1));
  EXPECT_EQ(lsDelEnd(l, &d), lsStatusOk);
  EXPECT_EQ(d, G(3));
  EXPECT_EQ(items(l), (V{2}));

  // One item is left. A generator at the start has nothing before it, so stepping back reports the
  // end while deleting backwards is a parameter error that also nulls d. The end of the list
  // mirrors this.
  lsGen g = lsStart(l);
  EXPECT_EQ(lsPrev(g, &d, nullptr), lsStatusNoMore);
  EXPECT_EQ(lsDelBefore(g, &d), lsStatusBadParam);
  EXPECT_EQ(d, nullptr);
  lsFinish(g);
  g = lsEnd(l);
  EXPECT_EQ(lsNext(g, &d, nullptr), lsStatusNoMore);
  EXPECT_EQ(lsDelAfter(g, &d), lsStatusBadParam);
  lsFinish(g);
  lsFinish(nullptr);
  EXPECT_EQ(lsDestroy(l, nullptr), lsStatusOk);
  EXPECT_EQ(lsDestroy(nullptr, nullptr), lsStatusOk);
}

TEST(LsList, GeneratorInsertAndDelete) {
  // Inserting with lsInBefore during a forward walk is not visited; with
  // lsInAfter it is the very next item.
  lsList l = make({1, 2, 3});
  lsGen g = lsStart(l);
  lsGeneric d;
  V seen;
  while (lsNext(g, &d, nullptr) == lsStatusOk) {
    seen.push_back((uintptr_t)d);
    // After 1 is returned the generator stands in the gap between 1 and 2. The 10 goes in behind
    // that gap and the walk continues with 2, whereas the 20 goes in ahead of the next gap and is
    // returned next.
    if (d == G(1)) lsInBefore(g, G(10), nullptr);
    if (d == G(2)) lsInAfter(g, G(20), nullptr);
  }
  lsFinish(g);
  EXPECT_EQ(seen, (V{1, 2, 20, 3}));
  EXPECT_EQ(items(l), (V{1, 10, 2, 20, 3}));

  // Deleting in the middle, at the front and at the back through generators.
  g = lsStart(l);
  lsNext(g, &d, nullptr);
  lsNext(g, &d, nullptr);  // between 10 and 2
  EXPECT_EQ(lsDelBefore(g, &d), lsStatusOk);
  EXPECT_EQ(d, G(10));
  // The generator keeps its place after a deletion, so a second lsDelBefore takes the next item
  // towards the front, here 1. The following lsNext still returns 2.
  EXPECT_EQ(lsDelBefore(g, &d), lsStatusOk);
  EXPECT_EQ(d, G(1));
  EXPECT_EQ(lsNext(g, &d, nullptr), lsStatusOk);
  EXPECT_EQ(d, G(2));
  lsFinish(g);
  g = lsEnd(l);
  lsPrev(g, &d, nullptr);  // between 20 and 3
  EXPECT_EQ(lsDelAfter(g, &d), lsStatusOk);
  EXPECT_EQ(d, G(3));
  lsFinish(g);
  EXPECT_EQ(items(l), (V{2, 20}));
  lsDestroy(l, nullptr);
}

TEST(LsList, HandlesPlaceGeneratorsAndRemoveItems) {
  lsList l = lsCreate();
  lsItemHandle h1, h2, h3;
  lsNewEnd(l, G(1), &h1);
  lsNewEnd(l, G(2), &h2);
  lsNewEnd(l, G(3), &h3);
  lsGeneric d;

  // The generator is placed just behind the item of the handle, and d receives that item without a
  // step being made.
  lsGen g = lsGenHandle(h3, &d, lsPositionAfter);
  EXPECT_EQ(d, G(3));
  EXPECT_EQ(lsNext(g, &d, nullptr), lsStatusNoMore);  // at the back
  lsFinish(g);
  g = lsGenHandle(h2, &d, lsPositionBefore);
  lsItemHandle h;
  EXPECT_EQ(lsNext(g, &d, &h), lsStatusOk);
  EXPECT_EQ(h, h2);
  lsFinish(g);
  // A position of 3 yields no generator, so there is nothing to finish here.
  EXPECT_EQ(lsGenHandle(h1, &d, 3), nullptr);

  EXPECT_EQ(lsFetchHandle(h2), G(2));
  // Removal needs just the handle, not the list. Taking 2 from the middle and then 1 from the
  // front checks that the neighbours and the front end are relinked.
  EXPECT_EQ(lsRemoveItem(h2, &d), lsStatusOk);
  EXPECT_EQ(d, G(2));
  EXPECT_EQ(lsRemoveItem(h1, &d), lsStatusOk);
  EXPECT_EQ(items(l), (V{3}));
  lsDestroy(l, nullptr);

  l = lsSingleton(G(5), &h);
  EXPECT_EQ(lsQueryHandle(h), l);
  EXPECT_EQ(items(l), (V{5}));
  lsDestroy(l, nullptr);
}

namespace {
// One row per callback answer: what the walk returns, which items it visited in order, and what
// the list holds afterwards.
struct WalkCase {
  const char* name;
  lsStatus answer_on_2;  // what the callback answers for item 2; 0 elsewhere
  bool backward;
  lsStatus expected;
  V visited;
  V left;
};
V walked;
// Records the item before answering, so the item that stops a walk is part of walked too. The
// answer travels in arg as an integer cast to a pointer.
lsStatus walk_cb(lsGeneric d, lsGeneric arg) {
  walked.push_back((uintptr_t)d);
  return d == G(2) ? (lsStatus)(intptr_t)arg : lsStatusOk;
}
lsStatus delete_all(lsGeneric, lsGeneric) { return lsStatusDelete; }
}  // namespace

TEST(LsList, ForeachAndBackeach) {
  // A delete answer removes item 2 and the walk goes on, ending with lsStatusOk. A stop or an
  // unknown answer such as 5 ends it at item 2 with the list unchanged.
  const WalkCase cases[] = {
      {"ok", lsStatusOk, false, lsStatusOk, {1, 2, 3}, {1, 2, 3}},
      {"stop", lsStatusStop, false, lsStatusStop, {1, 2}, {1, 2, 3}},
      {"delete", lsStatusDelete, false, lsStatusOk, {1, 2, 3}, {1, 3}},
      {"unknown", 5, false, lsStatusBadState, {1, 2}, {1, 2, 3}},
      {"back stop", lsStatusStop, true, lsStatusStop, {3, 2}, {1, 2, 3}},
      {"back delete", lsStatusDelete, true, lsStatusOk, {3, 2, 1}, {1, 3}},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    lsList l = make({1, 2, 3});
    walked.clear();
    lsGeneric arg = (lsGeneric)(intptr_t)c.answer_on_2;
    lsStatus s = c.backward ? lsBackeach(l, walk_cb, arg) : lsForeach(l, walk_cb, arg);
    EXPECT_EQ(s, c.expected);
    EXPECT_EQ(walked, c.visited);
    EXPECT_EQ(items(l), c.left);
    lsDestroy(l, nullptr);
  }
  lsList l = make({1, 2, 3});
  EXPECT_EQ(lsForeach(l, delete_all, nullptr), lsStatusOk);
  EXPECT_EQ(lsLength(l), 0);
  lsNewEnd(l, G(4), nullptr);  // still usable: both ends were reset
  EXPECT_EQ(items(l), (V{4}));
  lsDestroy(l, nullptr);
}

TEST(LsList, SortIsStableAndUniqKeepsFirstOfRun) {
  // The tens are 3, 1, 3, 1, 3, 1, 0. Sorting by them gives 5, then 12, 11, 10 and then 31, 30,
  // 32, each group in its input order.
  lsList l = make({31, 12, 30, 11, 32, 10, 5});
  lsSort(l, by_tens);
  EXPECT_EQ(items(l), (V{5, 12, 11, 10, 31, 30, 32}));
  lsDestroy(l, nullptr);

  // Covers the empty list, a single item, one swap, and eleven items with a duplicate 3, an odd
  // length that cannot be halved evenly.
  for (const V& v : {V{}, V{1}, V{2, 1}, V{9, 3, 7, 1, 8, 2, 6, 4, 5, 0, 3}}) {
    l = make(v);
    lsSort(l, num_cmp);
    V sorted = v;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(items(l), sorted);
    lsDestroy(l, nullptr);
  }

  // Equal items are already adjacent. 12 matches 11 and 22 matches 21, so the later one of each
  // pair goes to record_delete, and 31 has no partner.
  l = make({11, 12, 21, 22, 31});
  deleted.clear();
  lsUniq(l, by_tens, record_delete);
  EXPECT_EQ(items(l), (V{11, 21, 31}));
  EXPECT_EQ(deleted, (V{12, 22}));
  lsDestroy(l, nullptr);
}

namespace {
lsGeneric plus_100(lsGeneric d) { return G((uintptr_t)d + 100); }
}  // namespace

TEST(LsList, CopyAppendJoinAndListsOfLists) {
  lsList a = make({1, 2});
  lsList b = make({3});
  // The function is applied to each item on its way into the copy: 1 and 2 become 101 and 102.
  lsList c = lsCopy(a, plus_100);
  EXPECT_EQ(items(c), (V{101, 102}));
  lsList ab = lsAppend(a, b, nullptr);
  EXPECT_EQ(items(ab), (V{1, 2, 3}));
  // Unlike lsAppend, which returned a new list, lsJoin extends a itself. It takes a mapped copy of
  // b's item, so b keeps its own 3.
  EXPECT_EQ(lsJoin(a, b, plus_100), lsStatusOk);
  EXPECT_EQ(items(a), (V{1, 2, 103}));
  EXPECT_EQ(items(b), (V{3}));
  lsJoin(b, b, nullptr);  // self-join doubles once
  EXPECT_EQ(items(b), (V{3, 3}));

  deleted.clear();
  lsDestroy(c, record_delete);
  EXPECT_EQ(deleted, (V{101, 102}));

  // Lists of lists: copies hold fresh inner lists with shared data.
  lsList outer = lsCreate();
  // From here on outer holds ab and a as inner lists, so lsDestroyListList(outer) releases them
  // and neither is destroyed on its own.
  lsNewEnd(outer, ab, nullptr);
  lsNewEnd(outer, a, nullptr);
  lsList copy = lsCopyListList(outer);
  lsGeneric inner;
  lsFirstItem(copy, &inner, nullptr);
  EXPECT_NE(inner, (lsGeneric)ab);
  EXPECT_EQ(items((lsList)inner), (V{1, 2, 3}));
  // LS_COPY_AS_LIST duplicates the inner lists, giving 2 + 2 = 4 fresh ones. Without it, both
  // would share inner lists with outer and copy, and the three destroy calls below would free them
  // twice.
  lsList both = lsAppend(outer, copy, LS_COPY_AS_LIST);
  EXPECT_EQ(lsLength(both), 4);
  lsLastItem(both, &inner, nullptr);
  EXPECT_EQ(items((lsList)inner), (V{1, 2, 103}));
  lsDestroyListList(copy);
  Utils_FreeListOfLists(both);
  lsDestroyListList(outer);
  lsDestroy(b, nullptr);
}

// Variable groups: placement, sharing, nesting, release and level updates.
#include <string>
#include <vector>

#include "dd_fixture.h"

namespace {

struct Groups : DdFixture {
  std::string print() {
    FILE* f = tmpfile();
    VarsHandler_print(vh, f);
    rewind(f);
    char buf[4096] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    return std::string(buf, n);
  }
};

TEST_F(Groups, FirstReservationCreatesVariablesBelowThePlaceholder) {
  int low = -5;
  GroupReservation* r = VarsHandler_reserve_group(vh, -1, 4, 2, true, &low);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(r->id, 0u);
  EXPECT_EQ(r->low, 1);
  EXPECT_EQ(r->high, 4);
  EXPECT_EQ(dd_get_size(dd), 5);
  EXPECT_EQ(print(), "P 1-4 idx:1 chunk:2 (1 users: 0)\n");
  EXPECT_TRUE(VarsHandler_release_group(vh, r));
  EXPECT_EQ(print(), "");
}

TEST_F(Groups, SharingNestingAndRelease) {
  int low = 0;
  GroupReservation* g = VarsHandler_reserve_group(vh, -1, 4, 2, true, &low);
  GroupReservation* shared = VarsHandler_reserve_group(vh, 1, 4, 2, true, &low);
  EXPECT_EQ(shared->id, 1u);
  GroupReservation* inner = VarsHandler_reserve_group(vh, 2, 2, 2, true, &low);
  EXPECT_EQ(low, 2);
  EXPECT_EQ(print(), "P 1-4 idx:1 chunk:2 (2 users: 0 1)\n  L 2-3 idx:2 chunk:2 (1 users: 2)\n");

  EXPECT_TRUE(VarsHandler_can_group(vh, 1, 4, 2));
  EXPECT_FALSE(VarsHandler_can_group(vh, 3, 4, 2));  // partial overlap
  EXPECT_FALSE(VarsHandler_can_group(vh, 2, 2, 3));  // another chunk
  EXPECT_TRUE(VarsHandler_can_group(vh, 7, 2, 3));

  // A refused request gets a new physical group of its own at the bottom.
  GroupReservation* other = VarsHandler_reserve_group(vh, 3, 4, 2, true, &low);
  EXPECT_EQ(low, 5);
  EXPECT_EQ(dd_get_size(dd), 9);

  EXPECT_FALSE(VarsHandler_release_group(vh, g));
  EXPECT_TRUE(VarsHandler_release_group(vh, shared));
  // The nested group survives one level up.
  EXPECT_EQ(print(), "L 2-3 idx:2 chunk:2 (1 users: 2)\nP 5-8 idx:5 chunk:2 (1 users: 3)\n");
  EXPECT_TRUE(VarsHandler_release_group(vh, inner));
  VarsHandler_dissolve_group(vh, other);
  EXPECT_EQ(print(), "");
}

TEST_F(Groups, DissolvedGroupsInvalidateTheirRecords) {
  int low = 0;
  GroupReservation* a = VarsHandler_reserve_group(vh, -1, 3, 1, true, &low);
  GroupReservation* b = VarsHandler_reserve_group(vh, 1, 3, 1, true, &low);
  VarsHandler_dissolve_group(vh, a);
  EXPECT_EQ(b->low, -1);
  EXPECT_EQ(b->high, -1);
  EXPECT_FALSE(VarsHandler_release_group(vh, b));
  EXPECT_EQ(print(), "");
}

TEST_F(Groups, LevelUpdateFollowsAReordering) {
  int low = 0;
  GroupReservation* a = VarsHandler_reserve_group(vh, -1, 2, 1, false, &low);  // levels 1-2
  GroupReservation* b = VarsHandler_reserve_group(vh, -1, 2, 1, false, &low);  // levels 3-4
  // Move b's variables above a's.
  int order[] = {0, 3, 4, 1, 2};
  ASSERT_EQ(dd_set_order(dd, order), 1);
  VarsHandler_update_levels(vh);
  EXPECT_EQ(a->low, 3);
  EXPECT_EQ(a->high, 4);
  EXPECT_EQ(b->low, 1);
  EXPECT_EQ(print(), "P 1-2 idx:3 chunk:1 (1 users: 1)\nP 3-4 idx:1 chunk:1 (1 users: 0)\n");
  VarsHandler_release_group(vh, a);
  VarsHandler_release_group(vh, b);
}

// Released levels are reused by level, after reorderings that may have
// moved the placeholder (index 0) among them: it is never handed out.
TEST_F(Groups, ReusedLevelsSkipAMovedPlaceholder) {
  struct Case {
    std::vector<int> order;  // level -> index, over the 6 variables made first
    int from, size, chunk;
    int expected_low;
  };
  const Case cases[] = {
      {{1, 0, 2, 3, 4, 5}, 1, 2, 2, 2},  // placeholder right at `from`
      {{1, 2, 0, 3, 4, 5}, 1, 2, 2, 3},  // inside the first run
      {{1, 2, 3, 4, 0, 5}, 1, 3, 1, 1},  // below the run: no effect
      {{1, 2, 3, 4, 5, 0}, 3, 3, 1, 6},  // no room left: new variables
  };
  for (const Case& c : cases) {
    int low = 0;
    GroupReservation* made = VarsHandler_reserve_group(vh, -1, 5, 1, true, &low);
    ASSERT_EQ(dd_get_size(dd), 6);
    VarsHandler_release_group(vh, made);
    std::vector<int> order = c.order;
    ASSERT_EQ(dd_set_order(dd, order.data()), 1);
    GroupReservation* r = VarsHandler_reserve_group(vh, c.from, c.size, c.chunk, true, &low);
    EXPECT_EQ(low, c.expected_low) << "placeholder at level " << dd_get_level_at_index(dd, 0);
    for (int l = low; l < low + c.size; ++l) EXPECT_NE(dd_get_index_at_level(dd, l), 0) << "level " << l;
    VarsHandler_release_group(vh, r);
    // A fresh manager for the next case.
    Dd_quit(t.env);
    Dd_init(t.env);
    dd = (DDMgr_ptr)TarvoEnv_get_value(t.env, ENV_DD_MGR);
    vh = (VarsHandler_ptr)TarvoEnv_get_value(t.env, ENV_DD_VARS_HANDLER);
  }
}

// A request names levels of the current order, even when the groups moved
// since the handler last looked: it shares the group now at those levels.
TEST_F(Groups, RequestsSeeGroupsWhereAReorderingLeftThem) {
  int low = 0;
  GroupReservation* a = VarsHandler_reserve_group(vh, -1, 2, 1, true, &low);  // levels 1-2, indices 1-2
  GroupReservation* b = VarsHandler_reserve_group(vh, -1, 2, 1, true, &low);  // levels 3-4, indices 3-4
  int order[] = {0, 3, 4, 1, 2};
  ASSERT_EQ(dd_set_order(dd, order), 1);  // no explicit level update
  GroupReservation* c = VarsHandler_reserve_group(vh, 3, 2, 1, true, &low);
  EXPECT_EQ(low, 3);
  EXPECT_EQ(print(), "P 1-2 idx:3 chunk:1 (1 users: 1)\nP 3-4 idx:1 chunk:1 (2 users: 0 2)\n");
  // A free run is looked for among the groups' current levels too.
  GroupReservation* d = VarsHandler_reserve_group(vh, 2, 1, 1, false, &low);
  EXPECT_EQ(low, 5);
  for (GroupReservation* r : {a, b, c, d}) VarsHandler_release_group(vh, r);
  EXPECT_EQ(print(), "");
}

// A free run is looked for past every group that reaches `from`, also one
// that starts above it: a run that cut such a group could get no block of
// its own (the package refuses a partial overlap), ending the process.
TEST_F(Groups, FreeRunsNeverCutAGroupThatReachesTheStart) {
  int low = 0;
  GroupReservation* a = VarsHandler_reserve_group(vh, -1, 4, 1, true, &low);  // levels 1-4
  GroupReservation* b = VarsHandler_reserve_group(vh, -1, 4, 1, true, &low);  // levels 5-8
  VarsHandler_release_group(vh, b);
  ASSERT_EQ(dd_get_size(dd), 9);
  EXPECT_FALSE(VarsHandler_can_group(vh, 3, 4, 1));
  GroupReservation* c = VarsHandler_reserve_group(vh, 3, 4, 1, true, &low);
  EXPECT_EQ(low, 5);
  EXPECT_EQ(print(), "P 1-4 idx:1 chunk:1 (1 users: 0)\nP 5-8 idx:5 chunk:1 (1 users: 2)\n");
  // The same after a reordering has moved the first group down to 5-8.
  int order[] = {0, 5, 6, 7, 8, 1, 2, 3, 4};
  ASSERT_EQ(dd_set_order(dd, order), 1);
  GroupReservation* d = VarsHandler_reserve_group(vh, 3, 4, 1, true, &low);
  EXPECT_EQ(low, 9);
  for (GroupReservation* r : {a, c, d}) VarsHandler_release_group(vh, r);
  EXPECT_EQ(print(), "");
}

// An empty reservation makes a logical group past the last level and no
// variable, rather than asking for the variable of a level that does not
// exist; given back (released or dissolved), its record leaves the group
// with it, so nothing refers to the freed record afterwards.
TEST_F(Groups, EmptyReservationNeedsNoLevel) {
  int low = -5;
  GroupReservation* r = VarsHandler_reserve_group(vh, -1, 0, 1, false, &low);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(dd_get_size(dd), 0);
  EXPECT_EQ(print(), "L 1-0 idx:1 chunk:1 (1 users: 0)\n");
  EXPECT_TRUE(VarsHandler_release_group(vh, r));
  EXPECT_EQ(print(), "");
  r = VarsHandler_reserve_group(vh, -1, 0, 1, false, &low);
  VarsHandler_dissolve_group(vh, r);
  EXPECT_EQ(print(), "");
}

}  // namespace

// Variable groups: placement, sharing, nesting, release and level updates.
#include <string>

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

}  // namespace

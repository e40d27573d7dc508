// Justice and compassion lists: iteration order, products and copies, with
// every BDD reference given back.
#include <vector>

#include "../dd/dd_fixture.h"
#include "tarvo/core/fsm/bdd/FairnessList.h"

namespace {

// Every test runs between two readings of dd_checkzeroref, one taken before the three variables
// exist and one after they are freed. A list, copy or element handle that a test forgets to give
// back makes the two counts differ and fails the test in the destructor. The derived destructor
// runs before the base one, so dd is still usable there.
struct FairnessListTest : DdFixture {
  std::vector<bdd_handle> vars;
  int refs_at_start = 0;
  FairnessListTest() {
    refs_at_start = dd_checkzeroref(dd);
    for (int i = 1; i <= 3; ++i) vars.push_back(bdd_new_var_with_index(dd, i));
  }
  ~FairnessListTest() override {
    for (bdd_handle v : vars) bdd_free(dd, v);
    EXPECT_EQ(dd_checkzeroref(dd), refs_at_start);
  }
  std::vector<bdd_handle> justice(JusticeList_ptr l) {
    std::vector<bdd_handle> r;
    for (FairnessListIterator_ptr it = FairnessList_begin(l); !FairnessListIterator_is_end(it);
         it = FairnessListIterator_next(it)) {
      // The getter hands over a reference, so it is freed within the loop. The handle kept in r is
      // still good for comparing, because vars holds its own reference to the same node until the
      // fixture ends.
      bdd_handle p = JusticeList_get_p(l, it);
      r.push_back(p);
      bdd_free(dd, p);
    }
    return r;
  }
};

TEST_F(FairnessListTest, JusticeElementsComeInReverseOrderAndSurviveInCopies) {
  JusticeList_ptr l = JusticeList_create(dd);
  EXPECT_TRUE(FairnessList_is_empty(l));
  EXPECT_TRUE(FairnessListIterator_is_end(FairnessList_begin(l)));
  JusticeList_append_p(l, vars[0]);
  JusticeList_append_p(l, vars[1]);
  EXPECT_EQ(justice(l), (std::vector<bdd_handle>{vars[1], vars[0]}));
  // The product adds the other list's elements in its iteration order,
  // each in front.
  JusticeList_ptr other = JusticeList_create(dd);
  JusticeList_append_p(other, vars[2]);
  JusticeList_append_p(other, vars[0]);
  JusticeList_apply_synchronous_product(l, other);
  // l iterates as 1, 0 and other as 0, 2. Putting 0 in front gives 0, 1, 0 and then 2 gives 2, 0,
  // 1, 0, so the repeated vars[0] is kept.
  EXPECT_EQ(justice(l), (std::vector<bdd_handle>{vars[2], vars[0], vars[1], vars[0]}));
  FairnessList_destroy(other);
  JusticeList_ptr copy = FairnessList_copy(l);
  // The original goes first, so the copy must hold its own references to pass the next check.
  FairnessList_destroy(l);
  EXPECT_EQ(justice(copy), (std::vector<bdd_handle>{vars[2], vars[0], vars[1], vars[0]}));
  FairnessList_destroy(copy);
}

TEST_F(FairnessListTest, CompassionPairsKeepTheirOrderThroughProductsAndCopies) {
  CompassionList_ptr l = CompassionList_create(dd);
  CompassionList_append_p_q(l, vars[0], vars[1]);
  CompassionList_ptr other = CompassionList_create(dd);
  CompassionList_append_p_q(other, vars[2], vars[0]);
  CompassionList_apply_synchronous_product(l, other);
  FairnessList_destroy(other);
  CompassionList_ptr copy = FairnessList_copy(l);
  FairnessList_destroy(l);
  std::vector<std::pair<bdd_handle, bdd_handle>> got;
  for (FairnessListIterator_ptr it = FairnessList_begin(copy); !FairnessListIterator_is_end(it);
       it = FairnessListIterator_next(it)) {
    bdd_handle p = CompassionList_get_p(copy, it), q = CompassionList_get_q(copy, it);
    got.emplace_back(p, q);
    bdd_free(dd, p);
    bdd_free(dd, q);
  }
  // The pair from other, (2, 0), lands in front of l's own (0, 1), and p and q are not swapped on
  // the way.
  EXPECT_EQ(got, (std::vector<std::pair<bdd_handle, bdd_handle>>{{vars[2], vars[0]}, {vars[0], vars[1]}}));
  FairnessList_destroy(copy);
}

}  // namespace

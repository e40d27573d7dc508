// Order-type names, ordering groups from ordered name lists, and the sorted
// insertion that interleaves bits.
#include <string>
#include <vector>

#include "../compile/symb_table/symb_fixture.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/enc/enc.h"
#include "tarvo/core/enc/utils/OrdGroups.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

// Checks the ordering helpers at three levels: the names of order types, the groups built from an
// ordered list of names, and the insertion that keeps a list of bits sorted. The group tests share
// a fixture that commits a three-bit word w and a boolean b, since a word can only be split into
// groups once its bits exist. Lists of names go into enc_utils_create_vars_ord_groups, and the
// resulting groups are read back by index.
TEST(OrderNames, TypesAndHeuristics) {
  PkgTestEnv t;
  auto* streams = (StreamMgr_ptr)TarvoEnv_get_value(t.env, ENV_STREAM_MANAGER);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Enc_string_to_vars_ord(Enc_vars_ord_to_string(i), nullptr), i);
  // The old name still maps to 2, and passing no stream manager keeps the deprecation warning from
  // being printed.
  EXPECT_EQ(Enc_string_to_vars_ord("lexicographic", nullptr), 2);
  EXPECT_EQ(t.take_err(), "");
  EXPECT_EQ(Enc_string_to_vars_ord("lexicographic", streams), 2);
  EXPECT_EQ(t.take_err(), "Warning: value \"lexicographic\" is a deprecated feature. Use \"topological\" instead.\n");
  // Names are case-sensitive: the capital letter gives 6, outside the codes 0 to 5 that have names
  // above.
  EXPECT_EQ(Enc_string_to_vars_ord("Topological", streams), 6);
  EXPECT_EQ(Enc_string_to_bdd_static_order_heuristics("basic"), 1);
  EXPECT_EQ(Enc_string_to_bdd_static_order_heuristics("Basic"), 2);
  EXPECT_STREQ(Enc_bdd_static_order_heuristics_to_string(0), "none");
}

struct OrdGroupsTest : SymbFixture {
  BoolEnc_ptr enc = nullptr;
  node_ptr w = nullptr;
  OrdGroupsTest() {
    SymbLayer_ptr model = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
    w = top("w");
    SymbLayer_declare_state_var(model, w, uword(3));
    SymbLayer_declare_state_var(model, top("b"), boolean());
    enc = BoolEnc_create(st);
    BaseEnc_commit_layer(BASE_ENC(enc), "model");
  }
  ~OrdGroupsTest() override { BoolEnc_destroy(enc); }
  node_ptr bit(int n) { return BoolEnc_make_var_bit(enc, w, n); }
  NodeList_ptr names(std::vector<node_ptr> v) {
    NodeList_ptr l = NodeList_create();
    for (node_ptr n : v) NodeList_append(l, n);
    return l;
  }
  std::vector<node_ptr> group(OrdGroups_ptr g, int i) {
    std::vector<node_ptr> r;
    // This list stays with the groups, so it is read and not destroyed, unlike the one from
    // names(), which the tests destroy.
    NodeList_ptr l = OrdGroups_get_vars_in_group(g, i);
    for (ListIter_ptr it = NodeList_get_first_iter(l); !ListIter_is_end(it); it = ListIter_get_next(it)) {
      r.push_back((node_ptr)NodeList_get_elem_at(l, it));
    }
    return r;
  }
};

TEST_F(OrdGroupsTest, WordThenOneOfItsBits) {
  NodeList_ptr l = names({w, bit(1), top("b")});
  OrdGroups_ptr g = enc_utils_create_vars_ord_groups(enc, l);
  ASSERT_EQ(OrdGroups_get_size(g), 3);
  // Bit 1 is listed on its own after w, so it leaves the group of w even though w comes first.
  EXPECT_EQ(group(g, 0), (std::vector<node_ptr>{bit(2), bit(0)}));
  EXPECT_EQ(group(g, 1), (std::vector<node_ptr>{bit(1)}));
  EXPECT_EQ(OrdGroups_get_var_group(g, top("b")), 2);
  OrdGroups_ptr copy = OrdGroups_copy(g);
  OrdGroups_destroy(g);
  // The original is already destroyed, so the copy must hold lists of its own.
  EXPECT_EQ(group(copy, 0), (std::vector<node_ptr>{bit(2), bit(0)}));
  OrdGroups_destroy(copy);
  NodeList_destroy(l);
}

TEST_F(OrdGroupsTest, BitFirstThenItsWordAndBadNames) {
  NodeList_ptr l = names({bit(1), w, top("ghost"), top("b"), top("b")});
  OrdGroups_ptr g = enc_utils_create_vars_ord_groups(enc, l);
  ASSERT_EQ(OrdGroups_get_size(g), 5);
  EXPECT_EQ(group(g, 0), (std::vector<node_ptr>{bit(1)}));
  // With bit 1 already placed, w no longer forms one group: bit 2 and bit 0 land in groups 1 and 3
  // with an empty group between them.
  EXPECT_EQ(group(g, 1), (std::vector<node_ptr>{bit(2)}));
  EXPECT_TRUE(group(g, 2).empty());
  EXPECT_EQ(group(g, 3), (std::vector<node_ptr>{bit(0)}));
  EXPECT_EQ(OrdGroups_get_var_group(g, top("b")), 4);
  // Both bad names are only reported, and building goes on. The output is taken once and searched
  // twice.
  const std::string err = t.take_err();
  EXPECT_NE(err.find("The variable: ghost\nhas not been declared in the source file,\n"), std::string::npos) << err;
  EXPECT_NE(err.find("variable appears twice in order file:b"), std::string::npos) << err;
  OrdGroups_destroy(g);
  NodeList_destroy(l);
}

TEST_F(OrdGroupsTest, SortedInsertionInterleavesBits) {
  SymbLayer_ptr model = SymbTable_get_layer(st, "model");
  SymbLayer_declare_state_var(model, top("v"), uword(2));
  node_ptr v1 = BoolEnc_make_var_bit(enc, top("v"), 1);
  node_ptr v0 = BoolEnc_make_var_bit(enc, top("v"), 0);
  NodeList_ptr list = NodeList_create();
  // The chain carries over from call to call, so one list needs the same chain for all its
  // insertions, starting from null.
  node_ptr chain = nullptr;
  for (node_ptr x : {bit(2), bit(1), bit(0), v1, v0, top("b")}) Enc_append_bit_to_sorted_list(st, list, x, &chain);
  std::vector<node_ptr> got;
  for (ListIter_ptr it = NodeList_get_first_iter(list); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    got.push_back((node_ptr)NodeList_get_elem_at(list, it));
  }
  // Higher bit numbers come first and equal numbers keep insertion order, so v1 lands behind bit 1
  // of w and ahead of its bit 0. The boolean b moves to the front although it is inserted last.
  EXPECT_EQ(got, (std::vector<node_ptr>{top("b"), bit(2), bit(1), v1, bit(0), v0}));
  NodeList_destroy(list);
  // The nodes held by the chain are freed first, while its links can still be followed; free_list
  // then releases the links.
  for (node_ptr c = chain; c != nullptr; c = cdr(c)) NodeMgr_free_node(t.nodes(), car(c));
  free_list(t.nodes(), chain);
}

}  // namespace

// The bridges between containers and expression nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/node/node_test_env.h"

namespace {
// Supplies a node manager and captured error output through NodeTestEnv, with helpers that
// translate between vectors and cons lists so that results can be compared as vectors.
struct UtilsNodes : testing::Test {
  NodeTestEnv t;
  node_ptr num(int n) { return NodeMgr_find_node(t.mgr(), NUMBER, NODE_FROM_INT(n), nullptr); }
  // Conses from the last element to the first, because each cons adds at the front: {a, b} becomes
  // b, then a before b. An empty vector gives the null list.
  node_ptr list(std::vector<node_ptr> v) {
    node_ptr l = nullptr;
    for (auto it = v.rbegin(); it != v.rend(); ++it) l = NodeMgr_cons(t.mgr(), *it, l);
    return l;
  }
  std::vector<node_ptr> elems(node_ptr l) {
    std::vector<node_ptr> v;
    for (; l != nullptr; l = cdr(l)) v.push_back(car(l));
    return v;
  }
};
}  // namespace

TEST_F(UtilsNodes, ConsListConversions) {
  node_ptr a = num(1), b = num(2), c = num(3);
  // Duplicates survive the conversion: for 1, 2, 1 the length is 3 and the first node is counted
  // twice.
  NodeList_ptr nl = NodeList_create_from_list(list({a, b, a}));
  EXPECT_EQ(NodeList_get_length(nl), 3);
  EXPECT_EQ(NodeList_count_elem(nl, a), 2);
  NodeList_destroy(nl);

  Olist_ptr ol = Olist_create();
  // An empty Olist converts to null, which is the empty cons list and not an error.
  EXPECT_EQ(Utils_olist_to_nodelist(t.mgr(), ol), nullptr);
  for (node_ptr n : {a, b, c}) Olist_append(ol, n);
  EXPECT_EQ(elems(Utils_olist_to_nodelist(t.mgr(), ol)), (std::vector<node_ptr>{a, b, c}));
  Olist_destroy(ol);

  Olist_ptr back = Utils_nodelist_to_olist(list({a, nullptr, c}));
  // The null element in the middle is dropped, so two of the three elements arrive and the outer
  // two become first and last.
  ASSERT_EQ(Olist_get_size(back), 2);
  EXPECT_EQ(Oiter_element(Olist_first(back)), a);
  EXPECT_EQ(Oiter_element(Olist_last(back)), c);
  Olist_destroy(back);
}

TEST_F(UtilsNodes, AssocKeysInReverseGenerationOrder) {
  hash_ptr m = new_assoc();
  node_ptr a = num(1), b = num(2), c = num(3);
  insert_assoc(m, a, a);
  insert_assoc(m, b, b);
  // Has a null value so that the filtered call below has something to leave out.
  insert_assoc(m, c, nullptr);
  std::vector<node_ptr> gen;
  st_generator* g;
  void* k;
  // The generation order is recorded first. The table is not changed before the key list is built,
  // so both walks see the same order.
  st_foreach_item(m, g, &k, nullptr) gen.push_back((node_ptr)k);
  std::vector<node_ptr> all = elems(assoc_get_keys(m, t.mgr(), false));
  // Each key is consed onto the front of the result, so the last one generated comes first.
  EXPECT_EQ(all, std::vector<node_ptr>(gen.rbegin(), gen.rend()));
  // With the flag set, entries with a null value are skipped, leaving a and b without c.
  std::vector<node_ptr> some = elems(assoc_get_keys(m, t.mgr(), true));
  EXPECT_EQ(some.size(), 2u);
  EXPECT_EQ(std::count(some.begin(), some.end(), c), 0);
  free_assoc(m);
}

TEST_F(UtilsNodes, RangeMembershipAndSubranges) {
  node_ptr r = list({num(1), num(2), num(3)});
  EXPECT_TRUE(Utils_is_in_range(num(2), r));
  EXPECT_FALSE(Utils_is_in_range(num(4), r));
  // A list of values is in range when each of its elements is, whatever their order. One outsider
  // such as 7 makes the whole list fail.
  EXPECT_TRUE(Utils_is_in_range(list({num(3), num(1)}), r));
  EXPECT_FALSE(Utils_is_in_range(list({num(3), num(7)}), r));
  // A null range contains nothing, so the check fails even for a single value.
  EXPECT_FALSE(Utils_is_in_range(num(1), nullptr));

  struct Case {
    // Both bounds belong to the range, so 3..3 is valid with one value while 4..3 is empty and
    // rejected. -2..5 is a valid subrange but fails the check against negative bounds.
    int lo, hi;
    bool ok, ok_non_negative;
  } cases[] = {{0, 3, true, true}, {3, 3, true, true}, {4, 3, false, false}, {-2, 5, true, false}};
  for (const Case& c : cases) {
    node_ptr range = NodeMgr_find_node(t.mgr(), TWODOTS, num(c.lo), num(c.hi));
    EXPECT_EQ(Utils_check_subrange(range), c.ok) << c.lo << ".." << c.hi;
    EXPECT_EQ(Utils_check_subrange_not_negative(range), c.ok_non_negative) << c.lo << ".." << c.hi;
  }
}

TEST_F(UtilsNodes, SlistPrintWithAnElementPrinter) {
  Slist_ptr s = Slist_create();
  // Pushing adds at the front, so 2 goes in first to be printed second.
  Slist_push(s, (void*)2);
  Slist_push(s, (void*)1);
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  // The last argument of Slist_print reaches the callback as data, here the # prefix. The callback
  // writes no newline, so the line breaks in the expected text come from Slist_print.
  Slist_print(s, nullptr, [](FILE* out, void* e, void* data) {
    fprintf(out, "%s%ld", (const char*)data, (long)(intptr_t)e);
  }, f, (void*)"#");
  fclose(f);
  EXPECT_EQ(std::string(buf, len), "#1\n#2\n");
  free(buf);
  Slist_destroy(s);
}

TEST_F(UtilsNodes, RangeCheckErrorAndWarningModes) {
  // The checks report through the error manager of this environment, so the same one must guard
  // them. ErrorMgr_protect returns false when the guarded code raised an error.
  ErrorMgr_ptr errors = (ErrorMgr_ptr)TarvoEnv_get_value(t.env, ENV_ERROR_MANAGER);
  node_ptr var = NodeMgr_find_node(t.mgr(), ATOM, nullptr, nullptr);
  // The variable and its range stay stored in the environment and apply to the Utils_range_check
  // calls below, which receive just the values.
  Utils_set_data_for_range_check(t.env, var, list({num(0), num(1)}));
  node_ptr failure = NodeMgr_find_node(t.mgr(), FAILURE, nullptr, nullptr);

  // In range (FAILURE nodes pass too): no report.
  EXPECT_TRUE(ErrorMgr_protect(errors, [&] { Utils_range_check(t.env, list({num(1), failure, num(0)})); }));
  EXPECT_EQ(t.take_err(), "");

  // Error mode is the default: the first bad element ends the check.
  EXPECT_FALSE(ErrorMgr_protect(errors, [&] { Utils_range_check(t.env, num(5)); }));
  EXPECT_NE(t.take_err().find("cannot assign value"), std::string::npos);

  // Warning mode: every bad element is reported and the check goes on.
  Utils_set_mode_for_range_check(t.env, false);
  EXPECT_TRUE(ErrorMgr_protect(errors, [&] { Utils_range_check(t.env, list({num(5), num(0), num(6)})); }));
  // The text is taken once into a variable, since two searches and the failure messages need it.
  std::string err = t.take_err();
  size_t first = err.find("Warning: cannot assign value");
  ASSERT_NE(first, std::string::npos) << err;
  // Starts one past the first hit to find a second warning. 5 and 6 are outside 0 and 1, and the
  // valid 0 between them shows that the check went on.
  EXPECT_NE(err.find("Warning: cannot assign value", first + 1), std::string::npos) << err;

  // The mode is kept in the environment until it is changed. Back in error mode, 0 passes and 7
  // raises the error.
  Utils_set_mode_for_range_check(t.env, true);
  EXPECT_FALSE(ErrorMgr_protect(errors, [&] { Utils_range_check(t.env, list({num(0), num(7)})); }));
  t.take_err();
  // A node that is not a FAILURE passes this check without an error.
  EXPECT_TRUE(ErrorMgr_protect(errors, [&] { Utils_failure_node_check(t.env, num(1)); }));
}

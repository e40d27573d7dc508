// The flat hierarchy record: constraints attached to the keys of the
// variables they read, constant constraints, the staleness flag, merge and
// copy.
#include <algorithm>
#include <string>
#include <vector>

#include "flatten_fixture.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Builds flat hierarchy records by hand over a model with three variables and checks what can be
// looked up in them by key. A key is a node: a plain variable, or one wrapped in NEXT or
// SMALLINIT. Building the same node again must give the same pointer, since lookups and the order
// test depend on it, while results are mostly compared as printed text. Each test destroys the
// records it creates; the refusal test uses the fixture's own record.
struct FlatHierarchyTest : FlattenFixture {
  void SetUp() override
  {
    // A fatal failure in SetUp keeps the test body from running, so no test works on a model that
    // did not load.
    ASSERT_EQ(load("MODULE main\nVAR x : 0..3; y : boolean; z : 0..3;\n"), 0) << errors;
  }
  node_ptr e(const char* text) { return parse_expr(text); }
};

TEST_F(FlatHierarchyTest, ConstraintsAttachToTheVariablesTheyRead)
{
  FlatHierarchy_ptr h = FlatHierarchy_create(st());
  // The conjunction is split at each & and every part goes under the NEXT key of the variable it
  // reads. That holds for current-state reads too: "z > 0" is found under next(z), not under z.
  FlatHierarchy_set_trans(h, e("next(x) = 1 & y & z > 0"));
  // Neither constant reads a variable, so there is no key to attach them to and they need the
  // separate constant lookup.
  FlatHierarchy_set_invar(h, t.find(AND, ExprMgr_true(t.expr()), ExprMgr_false(t.expr())));
  FlatHierarchy_set_urgent(h, e("y | z = 1"));
  auto cons = [&](node_ptr key) { return text(FlatHierarchy_lookup_constraints(h, key)); };
  EXPECT_EQ(cons(t.find(NEXT, var("x"))), "next(x) = 1");
  EXPECT_EQ(cons(t.find(NEXT, var("y"))), "y");
  EXPECT_EQ(cons(t.find(NEXT, var("z"))), "z > 0");
  // URGENT splits at OR and attaches to the plain keys.
  EXPECT_EQ(cons(var("y")), "y");
  EXPECT_EQ(cons(var("z")), "z = 1");
  // TRUE is dropped, FALSE is the constant INVAR constraint.
  EXPECT_EQ(text(FlatHierarchy_lookup_constant_constraints(h, INVAR)), "FALSE");
  // No INIT was set on this record, and the lookup answers NULL for it.
  EXPECT_EQ(FlatHierarchy_lookup_constant_constraints(h, INIT), nullptr);

  // Setting the same node keeps the map; another node makes it stale.
  FlatHierarchy_set_urgent(h, FlatHierarchy_get_urgent(h));
  // Nothing recalculates the map explicitly after this call, so the next lookup has to rebuild it
  // before answering. The INIT constraint then appears under the SMALLINIT key of x.
  FlatHierarchy_set_init(h, e("x = 2"));
  EXPECT_EQ(cons(t.find(SMALLINIT, var("x"))), "x = 2");
  // The answer tells whether the name was new, so adding p a second time gives false.
  EXPECT_TRUE(FlatHierarchy_add_property_name(h, var("p")));
  EXPECT_FALSE(FlatHierarchy_add_property_name(h, var("p")));
  FlatHierarchy_destroy(h);
}

TEST_F(FlatHierarchyTest, MergeAndCopy)
{
  node_ptr nx = t.find(NEXT, var("x"));
  FlatHierarchy_ptr a = FlatHierarchy_create(st());
  FlatHierarchy_ptr b = FlatHierarchy_create(st());
  FlatHierarchy_insert_assign(a, nx, t.num(1));
  // Both records assign next(x), 1 in a and 2 in b. After the merge a holds 2: the record merged
  // in wins.
  FlatHierarchy_insert_assign(b, nx, t.num(2));
  FlatHierarchy_add_var(b, var("x"));
  FlatHierarchy_set_trans(a, e("next(x) > 0"));
  FlatHierarchy_set_trans(b, e("next(x) < 3"));
  // The map of a is built before the merge on purpose of the check below: the merge must extend it
  // or mark it stale, or the lookup would still show only "next(x) > 0".
  FlatHierarchy_calculate_vars_constraints(a);
  FlatHierarchy_mergeinto(a, b);
  EXPECT_EQ(text(FlatHierarchy_lookup_assign(a, nx)), "2");
  EXPECT_EQ(text(FlatHierarchy_lookup_constraints(a, nx)), "(next(x) > 0 & next(x) < 3)");
  EXPECT_EQ(FlatHierarchy_get_psynth_problems(a), nullptr);

  FlatHierarchy_ptr c = FlatHierarchy_copy(a);
  // Assigning 3 in the copy must leave the 2 in a, so the two records cannot share one assignment
  // table.
  FlatHierarchy_insert_assign(c, nx, t.num(3));
  EXPECT_EQ(text(FlatHierarchy_lookup_assign(a, nx)), "2");
  EXPECT_EQ(text(FlatHierarchy_lookup_assign(c, nx)), "3");
  FlatHierarchy_destroy(c);
  FlatHierarchy_destroy(b);
  FlatHierarchy_destroy(a);
}

// ASSIGN sections are merged by context; merging into a copy leaves the
// record it was copied from as it was.
TEST_F(FlatHierarchyTest, MergedAssignSectionsLeaveTheCopiedRecord)
{
  // A section is a pair of context and body, and the ASSIGN part is a list of such pairs. A null
  // context stands for the main module.
  auto section = [&](node_ptr ctx, const char* body) { return t.find(CONS, ctx, e(body)); };
  FlatHierarchy_ptr a = FlatHierarchy_create(st());
  FlatHierarchy_set_assign(a, t.find(CONS, section(nullptr, "next(x) = 1"), nullptr));
  FlatHierarchy_ptr b = FlatHierarchy_create(st());
  FlatHierarchy_set_assign(b, t.find(CONS, section(nullptr, "next(y) = TRUE"),
                                     t.find(CONS, section(var("p"), "next(z) = 2"), nullptr)));
  FlatHierarchy_ptr c = FlatHierarchy_copy(a);
  FlatHierarchy_mergeinto(c, b);
  // The context p is new: prepended; the main context joins both bodies.
  node_ptr merged = FlatHierarchy_get_assign(c);
  ASSERT_NE(merged, nullptr);
  // The car of the list is the section of p, and the car of that is its context. The next list
  // element is the main section, whose cdr is the joined body; the null after it shows that there
  // are exactly two sections.
  EXPECT_EQ(car(car(merged)), var("p"));
  EXPECT_EQ(text(cdr(car(cdr(merged)))), "(next(x) = 1 & next(y) = TRUE)");
  EXPECT_EQ(cdr(cdr(merged)), nullptr);
  EXPECT_EQ(text(cdr(car(FlatHierarchy_get_assign(a)))), "next(x) = 1");
  FlatHierarchy_destroy(c);
  FlatHierarchy_destroy(b);
  FlatHierarchy_destroy(a);
}

TEST_F(FlatHierarchyTest, OrderedVarsListEachNameBeforeItsReaders)
{
  FlatHierarchy_ptr h = FlatHierarchy_create(st());
  node_ptr nx = t.find(NEXT, var("x"));
  node_ptr nz = t.find(NEXT, var("z"));
  FlatHierarchy_insert_assign(h, nx, e("y ? 1 : 2"));
  // This one assignment puts two names in the order, z and next(z), and the map lists both as
  // readers of x. The SMALLINIT assignment to y reads nothing, and y is listed under its plain
  // name.
  FlatHierarchy_insert_assign(h, var("z"), e("x + 1"));
  FlatHierarchy_insert_assign(h, t.find(SMALLINIT, var("y")), ExprMgr_true(t.expr()));
  hash_ptr map = nullptr;
  NodeList_ptr order = FlatHierarchy_get_ordered_vars(h, &map);
  std::vector<node_ptr> seen;
  for (ListIter_ptr it = NodeList_get_first_iter(order); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    seen.push_back((node_ptr)NodeList_get_elem_at(order, it));
  }
  // Only relative positions are compared, because several orders are valid: x and y, for example,
  // do not read each other.
  auto pos = [&](node_ptr n) { return std::find(seen.begin(), seen.end(), n) - seen.begin(); };
  ASSERT_EQ(seen.size(), 5u);  // x, y, z, next(x), next(z)
  EXPECT_LT(pos(var("y")), pos(nx));
  EXPECT_LT(pos(var("x")), pos(var("z")));
  EXPECT_LT(pos(var("x")), pos(nz));
  // The map names the keys that read each name.
  EXPECT_EQ(names((Set_t)find_assoc(map, var("x"))), "{next(z), z}");
  EXPECT_EQ(names((Set_t)find_assoc(map, var("y"))), "{next(x)}");
  // The sets in the map belong to the caller, as does the map. Each set is released while its
  // entry can still be reached, and ASSOC_DELETE drops the entry so that no released set stays in
  // the table.
  assoc_foreach(
      map,
      [](void*, void* value, void*) -> assoc_retval {
        Set_ReleaseSet((Set_t)value);
        return ASSOC_DELETE;
      },
      nullptr);
  free_assoc(map);
  NodeList_destroy(order);
  FlatHierarchy_destroy(h);
}

TEST_F(FlatHierarchyTest, BitSelectionKeysAreRefused)
{
  // The key stands for the next value of bits 1 to 0 of x. The lookup itself raises the error, so
  // such a key is refused even when nothing is being assigned.
  node_ptr key = t.find(NEXT, t.find(BIT_SELECTION, var("x"), t.find(COLON, t.num(1), t.num(0))));
  EXPECT_TRUE(t.fails([&] { FlatHierarchy_lookup_assign(fh(), key); }));
  EXPECT_NE(t.take_err().find("Error: Current version does not support assignment of bit selections."),
            std::string::npos);
}

}  // namespace

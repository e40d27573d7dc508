// Module-instance hierarchy nodes: structure, list families, the
// assignment map, copies, searches and the package's root.
#include <gtest/gtest.h>

#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/hrc/hrc.h"
#include "tarvo/core/node/pkg_test_env.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ustring.h"

namespace {

// Checks hierarchy nodes by building small trees by hand and reading them back through the node's
// own functions. The helpers mix two forms of a name, private atoms as the parser leaves them and
// the shared atoms of t.atom, because lookups normalize names before comparing them. A node made
// here belongs to the test until it is linked; from then on, destroying the tree recursively,
// cleaning up its parent or quitting the package takes it along. Each test starts from a fresh
// PkgTestEnv.
struct Hrc : ::testing::Test {
  PkgTestEnv t;
  NodeMgr_ptr nm() { return t.nodes(); }
  // A private ATOM: the form the parser leaves, equal to t.atom(s) once normalized.
  node_ptr priv(const char* s) {
    // The string is interned, so the private atom holds the same string pointer as the shared one
    // and differs only in being a node of its own.
    auto* strings = (UStringMgr_ptr)TarvoEnv_get_value(t.env, ENV_STRING_MGR);
    return NodeMgr_new_node(nm(), ATOM, NODE_PTR(UStringMgr_find_string(strings, s)), nullptr);
  }
  node_ptr pair(node_ptr a, node_ptr b) { return NodeMgr_cons(nm(), a, b); }
  node_ptr assign(node_ptr var, node_ptr rhs) { return NodeMgr_new_node(nm(), ASSIGN, var, rhs); }
  HrcNode_ptr node(const char* module, const char* instance = nullptr) {
    HrcNode_ptr n = HrcNode_create(t.env);
    HrcNode_set_name(n, priv(module));
    if (instance != nullptr) HrcNode_set_instance_name(n, t.atom(instance));
    return n;
  }
  std::vector<HrcNode_ptr> children(HrcNode_ptr n) {
    std::vector<HrcNode_ptr> out;
    SLIST_FOREACH(HrcNode_get_child_hrc_nodes(n), it) out.push_back(HRC_NODE(Siter_element(it)));
    return out;
  }
};

int count(Oiter it) {
  int n = 0;
  for (; !Oiter_is_end(it); it = Oiter_next(it)) ++n;
  return n;
}

}  // namespace

TEST_F(Hrc, NewNodeAndStructure) {
  HrcNode_ptr root = node("main");
  EXPECT_TRUE(HrcNode_is_root(root));
  EXPECT_TRUE(HrcNode_is_leaf(root));
  EXPECT_EQ(HrcNode_get_flattened_instance_name(root), nullptr);
  EXPECT_EQ(HrcNode_get_symbols_num(root), 0);
  EXPECT_EQ(HrcNode_get_lineno(root), 0);
  EXPECT_EQ(HrcNode_get_undef(root), nullptr);
  EXPECT_EQ(HrcNode_get_name(root), t.atom("main"));  // shared form of the crude name
  EXPECT_NE(HrcNode_get_crude_name(root), t.atom("main"));

  // root -a-> A -b-> B -c-> C
  HrcNode_ptr a = node("A", "a"), b = node("B", "b"), c = node("C", "c");
  HrcNode_link_nodes(root, a);
  HrcNode_link_nodes(a, b);
  HrcNode_link_nodes(b, c);
  EXPECT_EQ(HrcNode_get_root(c), root);
  EXPECT_FALSE(HrcNode_is_leaf(b));
  // The root adds no name of its own, so the path of c begins at nil: a.b.c is DOT(DOT(DOT(nil,
  // a), b), c). Shared nodes make the pointer comparison below enough.
  node_ptr expect = t.find(DOT, t.find(DOT, t.find(DOT, nullptr, t.atom("a")), t.atom("b")), t.atom("c"));
  EXPECT_EQ(HrcNode_get_flattened_instance_name(c), expect);

  // Searches: pre-order, newest child first; no descent below a match.
  HrcNode_ptr a2 = node("B", "a2");
  HrcNode_link_nodes(root, a2);
  // The children of root are now a2, a. The search meets a2 before it goes down a to b, so the
  // newer B wins.
  EXPECT_EQ(HrcNode_find_hrc_node_by_mod_type(root, t.atom("B")), a2);
  EXPECT_EQ(HrcNode_find_hrc_node_by_mod_type(root, t.atom("C")), c);
  EXPECT_EQ(HrcNode_find_hrc_node_by_mod_type(root, t.atom("Z")), nullptr);
  // Both a2 and b have type B and neither lies below the other, so both are found. The caller
  // destroys the list, which leaves the nodes alone.
  Olist_ptr found = HrcNode_find_hrc_nodes_by_mod_type(root, priv("B"));
  EXPECT_EQ(Olist_get_size(found), 2);
  Olist_destroy(found);
  found = HrcNode_find_hrc_nodes_by_mod_type(root, t.atom("main"));
  ASSERT_EQ(Olist_get_size(found), 1);
  EXPECT_EQ(Oiter_element(Olist_first(found)), root);
  Olist_destroy(found);
  EXPECT_EQ(HrcNode_find_hrc_node_by_instance_name(root, priv("c")), c);
  EXPECT_EQ(HrcNode_find_hrc_node_by_instance_name(root, priv("zz")), nullptr);

  // Unlinking drops parent, instance name and actual parameters.
  HrcNode_add_actual_parameter(b, pair(t.num(1), nullptr));
  HrcNode_add_actual_parameter(b, pair(t.num(2), nullptr));
  // c stays below b, so b becomes the root of a tree of its own, no longer reached from root;
  // hence the two recursive destructions at the end.
  HrcNode_unlink_nodes(a, b);
  EXPECT_EQ(HrcNode_get_parent(b), nullptr);
  EXPECT_EQ(HrcNode_get_instance_name(b), nullptr);
  EXPECT_EQ(HrcNode_get_actual_parameters_length(b), 0);
  EXPECT_TRUE(HrcNode_is_leaf(a));
  HrcNode_destroy_recur(b);
  HrcNode_destroy_recur(root);
}

TEST_F(Hrc, ListFamiliesCountsAndLookups) {
  HrcNode_ptr n = node("m");
  node_ptr x = pair(priv("x"), t.atom("boolean"));
  HrcNode_add_state_variable(n, x);
  HrcNode_add_state_variable(n, x);  // variables keep duplicates
  HrcNode_add_input_variable(n, pair(priv("i"), t.atom("boolean")));
  HrcNode_add_frozen_variable(n, pair(priv("f"), t.atom("boolean")));
  HrcNode_add_frozen_function(n, pair(priv("g"), nullptr));
  HrcNode_add_define(n, pair(priv("d"), t.num(1)));
  HrcNode_add_array_define(n, pair(priv("ad"), t.num(2)));
  HrcNode_add_formal_parameter(n, pair(priv("p"), nullptr));
  node_ptr init = t.find(EQUAL, t.atom("x"), t.num(0));
  HrcNode_add_init_expr(n, init);
  HrcNode_add_init_expr(n, init);  // expressions do not
  HrcNode_add_constants(n, NodeMgr_cons(nm(), t.atom("k1"), NodeMgr_cons(nm(), t.atom("k2"), nullptr)));
  HrcNode_add_constants(n, NodeMgr_cons(nm(), t.atom("k1"), nullptr));

  EXPECT_EQ(count(HrcNode_get_init_exprs_iter(n)), 1);
  EXPECT_EQ(HrcNode_get_state_vars_num(n), 2);
  EXPECT_EQ(HrcNode_get_vars_num(n), 4);
  EXPECT_EQ(HrcNode_get_constants_num(n), 2);
  EXPECT_EQ(HrcNode_get_functions_num(n), 1);
  // Four variables (x twice, i and f) and two constants, then one function, one define, one array
  // define and one formal parameter. The init expression is no symbol.
  EXPECT_EQ(HrcNode_get_symbols_num(n), 4 + 2 + 1 + 1 + 1 + 1);

  // Lookups compare normalized names: a shared name finds a private one.
  EXPECT_EQ(HrcNode_find_var(n, t.atom("x"), VAR), x);
  EXPECT_EQ(HrcNode_find_var(n, t.atom("x"), IVAR), nullptr);
  EXPECT_EQ(car(HrcNode_find_var_all(n, priv("g"))), car(HrcNode_find_var(n, t.atom("g"), FUN)));
  EXPECT_NE(HrcNode_find_var_all(n, t.atom("f")), nullptr);
  EXPECT_NE(HrcNode_find_define(n, t.atom("d")), nullptr);
  EXPECT_NE(HrcNode_find_formal_parameter(n, t.atom("p")), nullptr);
  EXPECT_EQ(HrcNode_find_define(n, t.atom("p")), nullptr);
  // DEFINE is not a kind of variable, so the call raises an error instead of returning null as it
  // does for a mere miss.
  EXPECT_TRUE(t.fails([&] { HrcNode_find_var(n, t.atom("x"), DEFINE); }));
  EXPECT_NE(t.take_err().find("HrcNode: "), std::string::npos);

  EXPECT_TRUE(HrcNode_remove_state_variable(n, x));  // both occurrences
  EXPECT_EQ(HrcNode_get_state_vars_num(n), 0);
  EXPECT_FALSE(HrcNode_remove_state_variable(n, x));
  // Removal takes out the entries but does not free the cell. x stood in the list twice, so it is
  // freed once here, after both entries are gone.
  NodeMgr_free_node(nm(), x);

  // Replace installs the given list; replacing with the node's own list is harmless.
  Olist_ptr vars = Olist_create();
  Olist_append(vars, pair(priv("y"), t.atom("boolean")));
  HrcNode_replace_state_variables(n, vars);
  EXPECT_EQ(HrcNode_get_state_vars_num(n), 1);
  // The list belongs to the node since the first call, so this passes the node's own list back.
  // Destroying the old list before installing the new one would lose y.
  HrcNode_replace_state_variables(n, vars);
  EXPECT_EQ(HrcNode_get_state_vars_num(n), 1);
  HrcNode_destroy(n);
}

// The map records for each variable which assignments it has: an init and a next may stand side by
// side, while an invariant assignment excludes every other kind.
TEST_F(Hrc, AssignmentMap) {
  HrcNode_ptr n = node("m");
  node_ptr x = t.atom("x"), y = t.atom("y"), z = t.atom("z");
  for (int kind : {SMALLINIT, NEXT, INVAR, URGENT}) EXPECT_TRUE(HrcNode_can_declare_assign(n, x, kind));

  HrcNode_add_init_assign_expr(n, assign(x, t.num(0)));
  EXPECT_FALSE(HrcNode_can_declare_assign(n, x, SMALLINIT));
  // An invariant assignment fixes x in the initial state too, so the init one already rules it
  // out.
  EXPECT_FALSE(HrcNode_can_declare_assign(n, x, INVAR));
  EXPECT_TRUE(HrcNode_can_declare_assign(n, x, NEXT));
  node_ptr nx = assign(x, t.num(1));
  HrcNode_add_next_assign_expr(n, nx);
  HrcNode_add_next_assign_expr(n, nx);  // the very same node: nothing happens
  EXPECT_EQ(count(HrcNode_get_next_assign_exprs_iter(n)), 1);
  for (int kind : {SMALLINIT, NEXT, INVAR, URGENT}) EXPECT_FALSE(HrcNode_can_declare_assign(n, x, kind));

  HrcNode_add_invar_assign_expr(n, assign(y, t.num(0)));
  for (int kind : {SMALLINIT, NEXT, INVAR, URGENT}) EXPECT_FALSE(HrcNode_can_declare_assign(n, y, kind));

  // Dropping the next assignments leaves x with its init only; dropping the
  // invariant assignment frees y altogether.
  HrcNode_replace_next_assign_exprs(n, Olist_create());
  // The map has to follow the lists: an entry for init and next falls back to init alone, not to
  // nothing.
  EXPECT_FALSE(HrcNode_can_declare_assign(n, x, SMALLINIT));
  EXPECT_TRUE(HrcNode_can_declare_assign(n, x, NEXT));
  HrcNode_replace_invar_assign_exprs(n, Olist_create());
  EXPECT_TRUE(HrcNode_can_declare_assign(n, y, INVAR));
  // Replacing the init list promotes nothing left: x is free again.
  Olist_ptr inits = Olist_create();
  Olist_append(inits, assign(z, t.num(3)));
  HrcNode_replace_init_assign_exprs(n, inits);
  EXPECT_TRUE(HrcNode_can_declare_assign(n, x, SMALLINIT));
  EXPECT_FALSE(HrcNode_can_declare_assign(n, z, SMALLINIT));
  EXPECT_EQ(count(HrcNode_get_init_assign_exprs_iter(n)), 1);

  // A second invariant assignment for one variable is an impossible case.
  HrcNode_add_urgent_assign_expr(n, assign(y, t.num(0)));
  // The urgent assignment already holds y as an invariant one would. The death test runs the call
  // in a child process, so n is still usable here afterwards.
  EXPECT_EXIT(HrcNode_add_invar_assign_expr(n, assign(y, t.num(1))), ::testing::ExitedWithCode(4),
              "reached invalid code");

  // Cleanup empties everything, map included, and destroys the children.
  HrcNode_link_nodes(n, node("sub", "s"));
  // Only the contents go: n itself stays valid and still has to be destroyed.
  HrcNode_cleanup(n);
  EXPECT_TRUE(HrcNode_is_leaf(n));
  EXPECT_EQ(HrcNode_get_crude_name(n), nullptr);
  EXPECT_TRUE(HrcNode_can_declare_assign(n, y, INVAR));
  EXPECT_EQ(count(HrcNode_get_urgent_assign_exprs_iter(n)), 0);
  HrcNode_destroy(n);
}

TEST_F(Hrc, CopiesKeepOrderAndOwnTheirCells) {
  HrcNode_ptr root = node("main");
  HrcNode_set_lineno(root, 7);
  HrcNode_set_undef(root, (void*)-1);
  node_ptr v = pair(priv("v"), t.atom("boolean"));
  HrcNode_add_state_variable(root, v);
  node_ptr prop = t.find(EQUAL, t.atom("v"), t.num(1));
  HrcNode_add_ctl_property_expr(root, prop);
  HrcNode_add_init_assign_expr(root, assign(t.atom("v"), t.num(0)));
  HrcNode_ptr p = node("P", "p"), q = node("Q", "q");
  HrcNode_link_nodes(root, p);
  HrcNode_link_nodes(root, q);  // children list: q, p

  // Linking puts a child in front, so a copy that linked the children in list order would come out
  // as p, q; the checks below expect q, p.
  HrcNode_ptr copy = HrcNode_recursive_copy(root);
  std::vector<HrcNode_ptr> kids = children(copy);
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(HrcNode_get_name(kids[0]), t.atom("Q"));
  EXPECT_EQ(HrcNode_get_name(kids[1]), t.atom("P"));
  for (HrcNode_ptr k : kids) EXPECT_EQ(HrcNode_get_parent(k), copy);
  EXPECT_EQ(HrcNode_get_lineno(copy), 7);
  EXPECT_EQ(HrcNode_get_undef(copy), (void*)-1);

  // Owned cells are new with the same children; expressions are shared.
  node_ptr cv = (node_ptr)Oiter_element(HrcNode_get_state_variables_iter(copy));
  EXPECT_NE(cv, v);
  EXPECT_EQ(car(cv), car(v));
  EXPECT_EQ(Oiter_element(HrcNode_get_ctl_properties_iter(copy)), prop);
  // The copy has an assignment map of its own that already knows the init of v.
  EXPECT_FALSE(HrcNode_can_declare_assign(copy, t.atom("v"), SMALLINIT));

  HrcNode_ptr renamed = HrcNode_copy_rename(p, priv("R"));
  EXPECT_EQ(HrcNode_get_name(renamed), t.atom("R"));
  EXPECT_EQ(HrcNode_get_parent(renamed), nullptr);
  HrcNode_destroy(renamed);
  HrcNode_destroy_recur(root);  // the copy must not depend on the source
  EXPECT_EQ(HrcNode_get_state_vars_num(copy), 1);
  // The cell of the copy must survive the source being destroyed; a shared one would now dangle.
  EXPECT_EQ(Oiter_element(HrcNode_get_state_variables_iter(copy)), cv);
  HrcNode_destroy_recur(copy);
}

TEST_F(Hrc, PackageKeepsOneRootPerEnvironment) {
  Hrc_init(t.env);
  auto root = (HrcNode_ptr)TarvoEnv_get_value(t.env, ENV_HRC_HIERARCHY);
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(HrcNode_is_root(root));
  // The test keeps no pointer to this child and leaves it to Hrc_quit with the rest of the tree.
  HrcNode_link_nodes(root, node("sub", "s"));
  Hrc_quit(t.env);
  EXPECT_FALSE(TarvoEnv_has_value(t.env, ENV_HRC_HIERARCHY));
  Hrc_quit(t.env);  // nothing left: no effect
}

// Prime implicants, subsumption, cut-set minimisation and the expression
// utilities of the safety layer, on a model of three boolean faults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rilm/core/sa/ft/ftBuild.h"
#include "rilm/core/sa/saUtils.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/mc/model_env.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/operators.h"

namespace {

bool is_f(TarvoEnv_ptr, const char* name) { return name[0] == 'f'; }

struct UtilsTest : ::testing::Test {
  ModelEnv m{"MODULE main\nVAR f1 : boolean; f2 : boolean; f3 : boolean; x : boolean;\n"};
  TarvoEnv_ptr env = m.env;
  BddEnc_ptr enc = m.enc();
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);

  node_ptr var(const char* name)
  {
    return SymbTable_get_symbol_from_str((SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE), name);
  }
  node_ptr T() { return ExprMgr_true(exprs); }
  node_ptr F() { return ExprMgr_false(exprs); }
  node_ptr node(int type, node_ptr l, node_ptr r) { return NodeMgr_find_node(nodes, type, l, r); }
  node_ptr eq(const char* v, bool value) { return node(EQUAL, var(v), value ? T() : F()); }
  // An implicant as generate_tree makes it: AND(conjunction, TRUE).
  node_ptr implicant(std::vector<node_ptr> lits)
  {
    node_ptr c = T();
    for (auto it = lits.rbegin(); it != lits.rend(); ++it) c = ExprMgr_and(exprs, *it, c);
    return node(AND, c, T());
  }
  node_ptr vars(std::vector<const char*> names)
  {
    node_ptr l = nullptr;
    for (auto it = names.rbegin(); it != names.rend(); ++it) l = NodeMgr_cons(nodes, var(*it), l);
    return l;
  }
  // The configuration in which exactly the given faults are active.
  bdd_handle config(std::vector<bool> active)
  {
    node_ptr e = T();
    const char* names[] = {"f1", "f2", "f3"};
    for (size_t i = 0; i < active.size(); ++i) {
      e = ExprMgr_and(exprs, e, active[i] ? var(names[i]) : ExprMgr_not(exprs, var(names[i])));
    }
    return BddEnc_expr_to_bdd(enc, e, nullptr);
  }
  bdd_handle bdd_of(node_ptr e) { return BddEnc_expr_to_bdd(enc, e, nullptr); }
  std::vector<node_ptr> members(Set_t s)
  {
    std::vector<node_ptr> r;
    for (Set_Iterator_t it = Set_GetFirstIter(s); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      r.push_back((node_ptr)Set_GetMember(s, it));
    }
    return r;
  }
  std::string printed(node_ptr n)
  {
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
    std::string r = s;
    free(s);
    return r;
  }
};

// The expansion skips a variable the BDD does not depend on and wraps the
// conjunction so that every implicant is an AND node.
TEST_F(UtilsTest, GenerateTreeOfOneLiteral)
{
  bdd_handle f = bdd_of(var("f1"));
  bdd_handle all = bdd_true(dd);
  node_ptr t = generate_tree(enc, f, nullptr, vars({"f1", "f2"}), all);
  EXPECT_EQ(t, node(AND, eq("f1", true), T())) << printed(t);
  // f1 | f2: after f1 = TRUE the rest no longer depends on f2; the
  // literals read in variable-list order; the consistency BDD prunes.
  bdd_handle g = bdd_of(ExprMgr_or(exprs, var("f1"), var("f2")));
  Set_t set = Set_MakeEmpty();
  insert_tree_set(enc, generate_tree(enc, g, nullptr, vars({"f1", "f2"}), all), &set);
  EXPECT_EQ(2, Set_GiveCardinality(set));
  EXPECT_TRUE(Set_IsMember(set, implicant({eq("f1", false), eq("f2", true)})));
  EXPECT_TRUE(Set_IsMember(set, implicant({eq("f1", true)})));
  Set_ReleaseSet(set);
  bdd_handle no_f1 = bdd_of(ExprMgr_not(exprs, var("f1")));
  EXPECT_EQ(implicant({eq("f1", false), eq("f2", true)}), generate_tree(enc, g, nullptr, vars({"f1", "f2"}), no_f1));
  bdd_free(dd, no_f1);
  // With no variable the BDD depends on, the implicant is TRUE itself.
  EXPECT_EQ(T(), generate_tree(enc, f, nullptr, vars({"f2"}), all));
  for (bdd_handle h : {f, g, all}) bdd_free(dd, h);
}

TEST_F(UtilsTest, InsertTreeSet)
{
  node_ptr a = implicant({eq("f1", true)});
  node_ptr b = implicant({eq("f2", true)});
  Set_t set = Set_MakeEmpty();
  insert_tree_set(enc, F(), &set);
  EXPECT_EQ(0, Set_GiveCardinality(set));
  insert_tree_set(enc, node(OR, a, node(OR, b, a)), &set);
  EXPECT_EQ((std::vector<node_ptr>{a, b}), members(set));
  insert_tree_set(enc, T(), &set);
  EXPECT_EQ((std::vector<node_ptr>{T()}), members(set));
  Set_ReleaseSet(set);
  EXPECT_EXIT(
      {
        Set_t s = Set_MakeEmpty();
        insert_tree_set(enc, var("f1"), &s);
      },
      ::testing::ExitedWithCode(4), ":insert_tree_set: reached invalid code");
}

TEST_F(UtilsTest, SubsumptionKeepsTheMoreGeneralImplicant)
{
  node_ptr ab = implicant({eq("f1", true), eq("f2", true)});
  node_ptr a = implicant({eq("f1", true)});
  EXPECT_TRUE(subsumed_elem(ab, a));
  EXPECT_FALSE(subsumed_elem(a, ab));
  EXPECT_TRUE(subsumed_elem(ab, T()));
  EXPECT_FALSE(subsumed_elem(T(), a));
  EXPECT_TRUE(subsumed_elem(T(), T()));
  // Values compare by value: a literal rebuilt on a fresh constant node.
  node_ptr fresh = node(AND, NodeMgr_new_node(nodes, EQUAL, var("f1"), NodeMgr_new_node(nodes, TRUEEXP, nullptr, nullptr)), T());
  EXPECT_TRUE(subsumed_elem(ab, fresh));
  for (bool reversed : {false, true}) {
    Set_t set = Set_MakeEmpty();
    set = Set_AddMember(set, reversed ? a : ab);
    set = Set_AddMember(set, reversed ? ab : a);
    Set_t kept = simplify_implicant_set(set);
    EXPECT_EQ((std::vector<node_ptr>{a}), members(kept)) << reversed;
    Set_ReleaseSet(kept);
    Set_ReleaseSet(set);
  }
}

// (f1) is covered by the cases (f1, f2) and (f1, !f2) together, not by
// either alone; the mask removes the cases it excludes.
TEST_F(UtilsTest, SubsumptionByCaseSplitting)
{
  node_ptr a = implicant({eq("f1", true)});
  node_ptr with = implicant({eq("f1", true), eq("f2", true)});
  node_ptr without = implicant({eq("f1", true), eq("f2", false)});
  add_handle all = add_true(dd);
  Set_t both = Set_AddMember(Set_MakeSingleton(with), without);
  Set_t one = Set_MakeSingleton(with);
  EXPECT_TRUE(is_subsumed_order(enc, a, both, vars({"f1", "f2"}), all));
  EXPECT_FALSE(is_subsumed_order(enc, a, one, vars({"f1", "f2"}), all));
  EXPECT_FALSE(is_subsumed_order(enc, a, both, nullptr, all));
  add_handle only_f2 = BddEnc_expr_to_add(enc, var("f2"), nullptr);
  EXPECT_TRUE(is_subsumed_order(enc, a, one, vars({"f1", "f2"}), only_f2));
  // Kept in order: a member covered by the others goes.
  Set_t set = Set_AddMember(Set_AddMember(Set_MakeSingleton(a), with), without);
  Set_t kept = simplify_implicant_set_order(enc, set, vars({"f1", "f2"}), all);
  EXPECT_EQ((std::vector<node_ptr>{with, without}), members(kept));
  for (Set_t s : {both, one, set, kept}) Set_ReleaseSet(s);
  add_free(dd, only_f2);
  add_free(dd, all);
}

TEST_F(UtilsTest, MinimalCutSetsAndUpwardClosure)
{
  node_ptr list = nullptr;
  bdd_handle cube = nullptr, rest = nullptr;
  ASSERT_EQ(3, ComputeVariableListBdd(enc, is_f, &list, &cube, &rest, true));
  bdd_handle c1 = config({true, false, false}), c12 = config({true, true, false}), c3 = config({false, false, true});
  bdd_handle p = bdd_or(dd, c1, c12);
  bdd_or_accumulate(dd, &p, c3);
  bdd_handle minimal = nullptr;
  ComputeMinimalCutSets(enc, p, list, cube, &minimal);
  bdd_handle expected = bdd_or(dd, c1, c3);
  EXPECT_EQ(expected, minimal);
  // Widening (f1, !f2) in f1 and f2 admits f2 too; f3 stays as it was.
  bdd_handle one = bdd_of(ExprMgr_and(exprs, var("f1"), ExprMgr_not(exprs, var("f2"))));
  bdd_handle wide = WidenedCutSets(enc, vars({"f1", "f2"}), one);
  bdd_handle f1 = bdd_of(var("f1"));
  EXPECT_EQ(f1, wide);
  // Positive prime implicants: none for (f1, !f2); a positive set keeps
  // its implicants.
  bdd_handle none = WidenedCutSetsNM(enc, vars({"f1", "f2"}), one);
  EXPECT_TRUE(bdd_is_false(dd, none));
  bdd_handle mono = bdd_of(ExprMgr_or(exprs, var("f1"), ExprMgr_and(exprs, var("f2"), var("f3"))));
  bdd_handle primes = WidenedCutSetsNM(enc, vars({"f1", "f2", "f3"}), mono);
  EXPECT_EQ(mono, primes);
  for (bdd_handle h : {cube, rest, c1, c12, c3, p, minimal, expected, one, wide, f1, none, mono, primes}) bdd_free(dd, h);
}

TEST_F(UtilsTest, MinimalCutSetsInDisjunctiveNormalForm)
{
  node_ptr none = ExprMgr_and(exprs, ExprMgr_not(exprs, var("f1")), ExprMgr_not(exprs, var("f2")));
  EXPECT_EQ(F(), get_minimal_cutsets_dnf(env, none));
  // f1 | (f1 & f2) | (f2 & f3): the cut sets f1 and f2 & f3.
  node_ptr f = ExprMgr_or(exprs, var("f1"), ExprMgr_and(exprs, var("f2"), var("f3")));
  node_ptr dnf = get_minimal_cutsets_dnf(env, f);
  bdd_handle a = bdd_of(f), b = bdd_of(dnf);
  EXPECT_EQ(a, b) << printed(dnf);
  bdd_free(dd, a);
  bdd_free(dd, b);
}

TEST_F(UtilsTest, ExpressionUtilities)
{
  node_ptr abc = get_var_from_string(env, "a.b.c");
  EXPECT_EQ(node(DOT, node(DOT, node(DOT, nullptr, sym_intern(env, "a")), sym_intern(env, "b")), sym_intern(env, "c")),
            abc);
  EXPECT_EQ(node(DOT, nullptr, sym_intern(env, "f1")), get_var_from_string(env, "f1"));
  node_ptr imp = implicant({eq("f1", true), eq("f2", false)});
  node_ptr value = nullptr;
  EXPECT_EQ(1, retrieve_var_value(var("f2"), imp, &value));
  EXPECT_EQ(F(), value);
  EXPECT_EQ(0, retrieve_var_value(var("f3"), imp, &value));
  EXPECT_EQ(var("f1"), string2node(enc, "f1"));
  EXPECT_EXIT(string2node(enc, "nope"), ::testing::ExitedWithCode(1), "");
  // The buffer never grows past the limit.
  char buf[16] = "ab";
  my_sprint_node(env, buf, 5, var("f1"));
  EXPECT_STREQ("abf1", buf);
  my_sprint_node(env, buf, 5, var("f2"));
  EXPECT_STREQ("abf1f", buf);
}

}  // namespace

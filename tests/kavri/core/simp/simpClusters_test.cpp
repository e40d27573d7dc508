// Predicate records, variable clusters and the counter bounds guessed from
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../../../tarvo/core/bmc/bmc_env.h"
#include "../../../tarvo/core/mc/model_env.h"
#include "kavri/core/simp/simpClusters.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Follows predicates from single records to variable clusters, to the reduced hierarchy of one
// cluster, and to guessed upper bounds for word counters. The tests load small SMV models into a
// ModelEnv, call the library and compare the results as shared node pointers or as printed text.
// Calls guarded by ErrorMgr_protect leave their results in variables declared outside the lambda.
// Sets are read in no order the tests rely on, so variable names and clusters are sorted before
// they are compared. The tests release the sets and hierarchies they receive.
FlatHierarchy_ptr hierarchy_of(ModelEnv& m) { return (FlatHierarchy_ptr)TarvoEnv_get_value(m.env, ENV_FLAT_HIERARCHY); }

std::string text_of(ModelEnv& m, node_ptr n)
{
  // sprint_node hands over a heap buffer, which is copied into the string and freed here.
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(m.env, ENV_WFF_PRINTER), n);
  std::string r = s;
  free(s);
  return r;
}

// Sorted names of a set of variables, space separated.
std::string names(ModelEnv& m, Set_t vars)
{
  std::vector<std::string> v;
  SET_FOREACH(vars, it) v.push_back(text_of(m, (node_ptr)Set_GetMember(vars, it)));
  // Sorting makes the text independent of the set's order. Members x, z, y come out as "x y z",
  // and an empty set as an empty string.
  std::sort(v.begin(), v.end());
  std::string r;
  for (auto& s : v) r += (r.empty() ? "" : " ") + s;
  return r;
}

TEST(SimpClusters, PredicateRecordsAreShared)
{
  ModelEnv m("MODULE main\nVAR x : 0..7;\n");
  ASSERT_TRUE(m.ok);
  auto em = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  auto nm = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  node_ptr x = NodeMgr_find_node(nm, DOT, nullptr, NodeMgr_find_atom(nm, NodeMgr_find_node(nm, ATOM, (node_ptr)UStringMgr_find_string((UStringMgr_ptr)TarvoEnv_get_value(m.env, ENV_STRING_MGR), "x"), nullptr)));
  node_ptr e = ExprMgr_gt(em, x, ExprMgr_number(em, 3));
  node_ptr p = pred_create(m.env, nullptr, e, 2);
  // Creating a predicate again with the same expression and time has to return the same node, so
  // records can be compared by pointer.
  EXPECT_EQ(p, pred_create(m.env, nullptr, e, 2));
  EXPECT_EQ(text_of(m, pred_get_name(p)), "x > 3");
  EXPECT_EQ(pred_get_expr(p), e);
  EXPECT_EQ(pred_get_time(p), 2);
  // The search has to go below the AND and into both sides: x > 3 on the left holds no next(), the
  // right side does.
  EXPECT_TRUE(expr_contains_next(NodeMgr_find_node(nm, AND, e, ExprMgr_next(em, x, nullptr))));
  EXPECT_FALSE(expr_contains_next(e));
  EXPECT_FALSE(expr_contains_init(e));
  // A bit selection is searched through its operand; a word constant holds
  // no next().
  EXPECT_TRUE(expr_contains_next(NodeMgr_find_node(nm, BIT, ExprMgr_next(em, x, nullptr), NODE_FROM_INT(0))));
  auto words = (WordNumberMgr_ptr)TarvoEnv_get_value(m.env, ENV_WORD_NUMBER_MGR);
  // The left child of a word constant is a WordNumber cast to a node pointer, here the value 3 in
  // 8 bits. A search that followed it as if it were a node would misread it, so it has to stop at
  // the constant.
  node_ptr w = NodeMgr_find_node(nm, NUMBER_UNSIGNED_WORD, (node_ptr)WordNumberMgr_integer_to_word_number(words, 3, 8),
                                 nullptr);
  EXPECT_FALSE(expr_contains_next(w));
  EXPECT_FALSE(expr_contains_init(w));
}

// Builds a DOT with no context over an ATOM. Because find_node gives the shared node, the result
// matches the members and assignment keys held by the hierarchy.
node_ptr top_var(ModelEnv& m, const char* name)
{
  auto nm = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(m.env, ENV_STRING_MGR);
  return NodeMgr_find_node(nm, DOT, nullptr,
                           NodeMgr_find_node(nm, ATOM, (node_ptr)UStringMgr_find_string(strings, name), nullptr));
}

// The hierarchy of a cluster keeps the assignments of its variables (a
// normal one, or both the initial and the next one) and the constraints
// that mention them.
TEST(SimpClusters, ClusterHierarchyKeepsAssignmentsAndConstraints)
{
  // x has the init and next pair, d a normal assignment, and y none of its own. The INVAR mentions
  // x and y.
  ModelEnv m("MODULE main\nVAR x : 0..7; y : 0..7; d : 0..7;\n"
             "ASSIGN init(x) := 0; next(x) := (x + 1) mod 8; d := y;\nINVAR x < y\n");
  ASSERT_TRUE(m.ok);
  auto nm = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE);
  node_ptr x = top_var(m, "x"), y = top_var(m, "y"), d = top_var(m, "d");
  Set_t cluster = Set_AddMember(Set_AddMember(Set_MakeSingleton(x), y), d);
  FlatHierarchy_ptr h = nullptr;
  // An error has to end the test here, since h would still be null for the lookups below.
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    h = Simp_Abs_ComputeClusterFlatHierarchy(st, m.builder, hierarchy_of(m), cluster);
  })) << m.take_err();
  // Three kinds of key are used: the bare variable for a normal assignment, SMALLINIT(x) for the
  // initial value and NEXT(x) for the next one.
  EXPECT_NE(FlatHierarchy_lookup_assign(h, d), nullptr);
  EXPECT_NE(FlatHierarchy_lookup_assign(h, NodeMgr_find_node(nm, SMALLINIT, x, nullptr)), nullptr);
  EXPECT_NE(FlatHierarchy_lookup_assign(h, NodeMgr_find_node(nm, NEXT, x, nullptr)), nullptr);
  // The constraint is searched for inside the printed invariant, so further conjuncts around it do
  // no harm.
  EXPECT_NE(text_of(m, FlatHierarchy_get_invar(h)).find("x < y"), std::string::npos)
      << text_of(m, FlatHierarchy_get_invar(h));
  for (node_ptr v : {x, y}) EXPECT_TRUE(Set_IsMember(FlatHierarchy_get_vars(h), v)) << text_of(m, v);
  // The symbol table st comes from the environment, so just the hierarchy and the set are released
  // here.
  FlatHierarchy_destroy(h);
  Set_ReleaseSet(cluster);
}

TEST(SimpClusters, ClustersOfPredicates)
{
  struct Case {
    const char* model;
    std::vector<std::string> clusters;
  };
  const Case cases[] = {
      {"MODULE main\nVAR x : 0..3; y : 0..3; z : 0..3; u : 0..3;\nINVAR x < y & y = z & u > 0\n", {"u", "x y z"}},
      {"MODULE main\nVAR x : 0..3; y : 0..3; z : 0..3; u : 0..3;\nINVAR u > 0 & y = z & x < y\n", {"u", "x y z"}},
      {"MODULE main\nVAR x : boolean;\n", {}},
  };
  // In the first two cases x < y and y = z share y, which joins x, y and z, while u > 0 stands
  // alone. The second case reverses the conjuncts: x < y comes last and still has to join the
  // cluster that y = z belongs to. The third model has no predicate and gives no cluster.
  for (const Case& c : cases) {
    ModelEnv m(c.model);
    ASSERT_TRUE(m.ok) << c.model;
    Set_t clusters = nullptr;
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { clusters = Simp_Abs_compute_clusters(hierarchy_of(m)); }));
    std::vector<std::string> got;
    // The members of the outer set are sets themselves, so they are cast back before their names
    // are read.
    SET_FOREACH(clusters, it) got.push_back(names(m, (Set_t)Set_GetMember(clusters, it)));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.clusters) << c.model;
    // The inner sets are reached through the outer one, so they are released before it.
    SET_FOREACH(clusters, it) Set_ReleaseSet((Set_t)Set_GetMember(clusters, it));
    Set_ReleaseSet(clusters);
  }
}

TEST(SimpClusters, CounterGuesses)
{
  struct Case {
    const char* what;
    const char* model;
    const char* guess;  // empty: none
  };
  const Case cases[] = {
      {"counter", "MODULE main\nVAR c : unsigned word[8];\nASSIGN init(c) := 0ud8_0;\n"
                  "next(c) := case c < 0ud8_9 : c + 0ud8_1; TRUE : 0ud8_0; esac;\n", "c <= 0ud8_9"},
      {"no initial value", "MODULE main\nVAR c : unsigned word[8];\nASSIGN\n"
                           "next(c) := case c < 0ud8_9 : c + 0ud8_1; TRUE : 0ud8_0; esac;\n", ""},
      {"signed", "MODULE main\nVAR c : signed word[8];\nASSIGN init(c) := 0sd8_0;\n"
                 "next(c) := case c < 0sd8_9 : c + 0sd8_1; TRUE : 0sd8_0; esac;\n", ""},
      {"integer", "MODULE main\nVAR c : 0..15;\nASSIGN init(c) := 0;\n"
                  "next(c) := case c < 9 : c + 1; TRUE : 0; esac;\n", ""},
      {"two variables", "MODULE main\nVAR c : unsigned word[8]; d : unsigned word[8];\nASSIGN init(c) := 0ud8_0;\n"
                        "next(c) := case c < d : c + 0ud8_1; TRUE : 0ud8_0; esac;\n", ""},
  };
  // In the counter case c runs from 0 up to 9: at 8 the test c < 9 still holds and gives 9, at 9
  // it fails and c returns to 0. The guessed bound is therefore c <= 9, not c < 9. The other cases
  // each lack something the guess needs: an initial value, an unsigned word type (signed and
  // integer) or a constant limit.
  for (const Case& c : cases) {
    ModelEnv m(c.model);
    ASSERT_TRUE(m.ok) << c.model;
    Set_t guesses = nullptr;
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
      guesses = Simp_RangeRed_detect_counter_invariants(m.env, hierarchy_of(m));
    }));
    // The guesses are run together without a separator, so a second, unexpected one would also
    // break the comparison.
    std::string got;
    SET_FOREACH(guesses, it) got += text_of(m, (node_ptr)Set_GetMember(guesses, it));
    EXPECT_EQ(got, c.guess) << c.what;
    Set_ReleaseSet(guesses);
    // With a null checker no guess is proved, so the result is empty even in the counter case,
    // where a guess exists.
    Set_t checked = Simp_RangeRed_detect_and_check_counter_invariants(m.env, hierarchy_of(m), nullptr, nullptr, nullptr,
                                                                      nullptr, nullptr);
    EXPECT_TRUE(Set_IsEmpty(checked)) << c.what;
    Set_ReleaseSet(checked);
  }
}

// The guesses offered to the BMC checker: a bound that holds is kept, one
// that a step of 2 jumps over is not; each is logged at verbose level 2.
// Without the model's bit-level machine the checker proves nothing (the
// dual algorithm would otherwise run on a missing machine and crash).
TEST(SimpClusters, CounterGuessesCheckedByBmc)
{
  struct Case {
    const char* what;
    const char* step;
    bool be_fsm;
    const char* kept;
    const char* log;
  } cases[] = {
      {"holds", "0ud8_1", true, "c <= 0ud8_9", "Guessed Invariant 'c <= 0ud8_9' Holds\n"},
      {"jumped over", "0ud8_2", true, "",
       "Guessed Invariant 'c <= 0ud8_9'\nHas not been proved to hold. However it might hold.\n"},
      {"no bit-level machine", "0ud8_1", false, "",
       "Guessed Invariant 'c <= 0ud8_9'\nHas not been proved to hold. However it might hold.\n"},
  };
  // With step 1 the counter stops at 9 and the bound holds. With step 2 it runs 0, 2, 4, 6, 8 and
  // then 10, because 8 still passes c < 9, so c <= 9 is broken. The third case has step 1 again:
  // its bound is true, yet it is dropped because there is no machine to prove it on.
  for (const Case& c : cases) {
    const std::string model = std::string("MODULE main\nVAR c : unsigned word[8];\nASSIGN init(c) := 0ud8_0;\n"
                                          "next(c) := case c < 0ud8_9 : c + ") + c.step + "; TRUE : 0ud8_0; esac;\n";
    // One of the two owners is filled in each round. Both are declared outside the branch so that
    // the environment m refers to lives until the round ends.
    std::unique_ptr<BmcModel> bmc;
    std::unique_ptr<ModelEnv> plain;
    if (c.be_fsm) {
      bmc = std::make_unique<BmcModel>(model.c_str());
    } else {
      plain = std::make_unique<ModelEnv>(model);
    }
    ModelEnv& m = c.be_fsm ? bmc->m : *plain;
    ASSERT_TRUE(m.ok) << c.what;
    Set_t kept = nullptr;
    const std::string log = logged_during(m.env, 2, [&] {
      ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
        // The last argument is the checker that decides on each guess; the guesses it proves make
        // up the returned set.
        kept = Simp_RangeRed_detect_and_check_counter_invariants(m.env, hierarchy_of(m), nullptr,
                                                                 TarvoEnv_get_value(m.env, ENV_SYMB_TABLE), nullptr,
                                                                 nullptr, Simp_RangeRed_detect_cnt_check_invar);
      })) << m.take_err();
    });
    std::string got;
    SET_FOREACH(kept, it) got += text_of(m, (node_ptr)Set_GetMember(kept, it));
    EXPECT_EQ(got, c.kept) << c.what;
    // The log is searched, not compared as a whole, so other messages may surround the verdict.
    EXPECT_NE(log.find(c.log), std::string::npos) << c.what << "\n" << log;
    Set_ReleaseSet(kept);
  }
}

}  // namespace

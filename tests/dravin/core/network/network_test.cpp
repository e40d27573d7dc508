// Networks of processes: the name index, filtered iteration, the main
// process, continuous variables of hybrid processes and the symbolic hybrid
// automaton's accumulating conditions.
#include <string>
#include <vector>

#include "dravin/core/DravinSymbolicHA.h"
#include "dravin/core/network/DravinNetwork.h"
#include "dravin/core/parser/lumo_fixture.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"

namespace {

// These tests build small networks and processes by hand and read them back through lookups,
// counters and iterators. The helper turns an iteration into a list of printed names, so one
// comparison checks both which processes a filter lets through and their order. The hybrid and
// discrete tests use a process without a network, and first declare typed variables in a symbol
// layer, which the process code then looks up. Expressions are compared as node pointers, so an
// expected match means the very same node.
class DravinNetworkTest : public LumoTest {
 protected:
  static std::vector<std::string> names(DravinNetwork_ptr n, int filter);
};

// Walks the network with the given filter and returns the names in visiting order; an empty
// network gives an empty vector.
std::vector<std::string> DravinNetworkTest::names(DravinNetwork_ptr n, int filter)
{
  std::vector<std::string> out;
  // This iterator is advanced in place through its address, unlike the automaton iterators below,
  // whose next call returns the new position.
  for (DravinNetworkIter it = DravinNetworkIter_get_first(n, filter); !DravinNetworkIter_is_end(it);
       DravinNetworkIter_get_next(&it)) {
    node_ptr name = DravinNetworkProcess_get_name(DravinNetworkIter_get_proc(it));
    // The main process is the one with a null name, so it gets a fixed text here instead of being
    // printed as a node.
    out.push_back(name == nullptr ? "main" : show(name));
  }
  return out;
}

TEST_F(DravinNetworkTest, IndexAndIteration)
{
  Set_t vars = Set_MakeEmpty();
  DravinNetwork_ptr n = DravinNetwork_create(t.env);
  EXPECT_TRUE(names(n, DRAVIN_NET_ITER_ALL).empty());
  EXPECT_FALSE(DravinNetwork_has_main(n));
  // A fresh (not shared) name node finds the process added under an equal one.
  DravinNetwork_add_process(n, DRAVIN_NETWORK_PROCESS(DravinNetworkProcDisc_create(t.env, t.atom("a"), vars)));
  // The main process is left out of the children count but not of the process count: after all
  // three additions the counts are 2 and 3.
  EXPECT_EQ(DravinNetwork_get_children_count(n), 1);
  DravinNetwork_add_process(n, DRAVIN_NETWORK_PROCESS(DravinNetworkProcHybrid_create(t.env, nullptr, vars)));
  DravinNetwork_add_process(n, DravinNetworkProcess_create(t.env, t.find(DOT, t.atom("m"), t.atom("b")), vars));
  EXPECT_EQ(DravinNetwork_get_proc_count(n), 3);
  EXPECT_EQ(DravinNetwork_get_children_count(n), 2);
  EXPECT_TRUE(DravinNetwork_has_main(n));
  EXPECT_EQ(names(n, DRAVIN_NET_ITER_NAMED), (std::vector<std::string>{"a", "DOT(m, b)"}));
  EXPECT_EQ(names(n, DRAVIN_NET_ITER_MAIN), (std::vector<std::string>{"main"}));
  // Main keeps its place in the order of insertion; it is not moved to the front.
  EXPECT_EQ(names(n, DRAVIN_NET_ITER_ALL), (std::vector<std::string>{"a", "main", "DOT(m, b)"}));
  node_ptr fresh = NodeMgr_new_node(t.nodes(), DOT, t.atom("m"), t.atom("b"));
  EXPECT_NE(DravinNetwork_find_process_by_name(n, fresh), nullptr);
  // Null is a valid key: it finds the main process, whose own name is null, while an unknown name
  // gives a null result.
  EXPECT_EQ(DravinNetworkProcess_get_name(DravinNetwork_find_process_by_name(n, nullptr)), nullptr);
  EXPECT_EQ(DravinNetwork_find_process_by_name(n, t.atom("zz")), nullptr);
  // The processes are not destroyed one by one here, only the network is; the variable set stays
  // with the test and is released separately.
  DravinNetwork_destroy(n);
  Set_ReleaseSet(vars);
}

TEST_F(DravinNetworkTest, HybridProcessAndAutomaton)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE);
  SymbLayer_ptr layer = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_DEFAULT);
  node_ptr x = t.find(DOT, t.atom("p"), t.atom("x"));
  node_ptr k = t.find(DOT, t.atom("p"), t.atom("k"));
  SymbLayer_declare_state_var(layer, x, SymbType_create(t.env, SYMB_TYPE_CONTINUOUS, nullptr));
  SymbLayer_declare_state_var(layer, k, SymbType_create(t.env, SYMB_TYPE_INTEGER, nullptr));
  // Three members, but only x is continuous: k is an integer and the last has no declaration, so
  // the filtered set must have size 1.
  Set_t vars = Set_AddMember(Set_AddMember(Set_AddMember(Set_MakeEmpty(), x), k), t.atom("undeclared"));
  DravinNetworkProcHybrid_ptr p = DravinNetworkProcHybrid_create(t.env, t.atom("p"), vars);
  // Released before the process is queried, so the process must not depend on the caller's
  // reference.
  Set_ReleaseSet(vars);
  Set_t cont = DravinNetworkProcHybrid_get_cont_vars(p);
  EXPECT_EQ(Set_GiveCardinality(cont), 1);
  EXPECT_TRUE(Set_IsMember(cont, x));
  // The returned set belongs to the caller, who has to release it.
  Set_ReleaseSet(cont);

  // Borrowed from the process: the test never destroys it, and it must not be used once p is gone.
  DravinSymbolicHA_ptr sha = DravinNetworkProcHybrid_get_symbolic_ha(p);
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(t.env, ENV_EXPR_MANAGER);
  EXPECT_EQ(DravinSymbolicHA_get_init_expr(sha), ExprMgr_true(exprs));
  EXPECT_EQ(DravinSymbolicHA_get_urgent_expr(sha), ExprMgr_false(exprs));
  node_ptr a = t.atom("a");
  DravinSymbolicHA_add_init_expr(sha, ExprMgr_true(exprs));
  DravinSymbolicHA_add_init_expr(sha, a);
  // The initial condition starts as true, and adding true and then a yields the node a itself,
  // with no leftover conjunction around it.
  EXPECT_EQ(DravinSymbolicHA_get_init_expr(sha), a);
  DravinSymbolicHA_add_urgent_expr(sha, ExprMgr_false(exprs));
  EXPECT_EQ(DravinSymbolicHA_get_urgent_expr(sha), ExprMgr_false(exprs));
  DravinSymbolicHA_add_next_assign(sha, k, t.num(1));
  Oiter it = DravinSymbolicHAAssignIter_get_first(sha, DRAVIN_SHA_NEXT_ASSIGN);
  // Stops the test here if the list is empty, since the next line reads the element.
  ASSERT_FALSE(DravinSymbolicHAAssignIter_is_end(it));
  EXPECT_EQ(Pair_get_first(DravinSymbolicHAAssignIter_elem(it)), k);
  EXPECT_TRUE(DravinSymbolicHAAssignIter_is_end(DravinSymbolicHAAssignIter_get_next(it)));
  // Assignments are kept apart by kind: the one added for next does not show up among the init
  // ones.
  EXPECT_TRUE(DravinSymbolicHAAssignIter_is_end(DravinSymbolicHAAssignIter_get_first(sha, DRAVIN_SHA_INIT_ASSIGN)));
  // Predicates and mirrors come back in the order they were added.
  DravinSymbolicHA_add_pred(sha, a);
  DravinSymbolicHA_add_pred(sha, k);
  DravinSymbolicHA_add_mirror(sha, x);
  std::vector<node_ptr> preds, mirrors;
  for (Oiter i = DravinSymbolicHAPredIter_get_first(sha); !DravinSymbolicHAPredIter_is_end(i);
       i = DravinSymbolicHAPredIter_get_next(i))
    preds.push_back(DravinSymbolicHAPredIter_get_elem(i));
  for (Oiter i = DravinSymbolicHAMirrorsIter_get_first(sha); !DravinSymbolicHAMirrorsIter_is_end(i);
       i = DravinSymbolicHAMirrorsIter_get_next(i))
    mirrors.push_back(DravinSymbolicHAMirrorsIter_get_elem(i));
  EXPECT_EQ(preds, (std::vector<node_ptr>{a, k}));
  EXPECT_EQ(mirrors, (std::vector<node_ptr>{x}));
  EXPECT_TRUE(DravinSymbolicHAPropIter_is_end(DravinSymbolicHAPropIter_get_first(sha, 4)));
  DravinNetworkProcess_destroy(DRAVIN_NETWORK_PROCESS(p));
}

// The simplified transition under a guard is computed once per machine:
// asking again gives the same node, a new machine gives a new value.
TEST_F(DravinNetworkTest, SimplifiedTransitionsCachedPerMachine)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE);
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(t.env, ENV_EXPR_MANAGER);
  SymbLayer_ptr layer = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_DEFAULT);
  node_ptr a = t.find(DOT, nullptr, t.atom("a"));
  node_ptr b = t.find(DOT, nullptr, t.atom("b"));
  SymbLayer_declare_state_var(layer, a, SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  SymbLayer_declare_state_var(layer, b, SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  Set_t vars = Set_AddMember(Set_AddMember(Set_MakeEmpty(), a), b);
  DravinNetworkProcDisc_ptr p = DravinNetworkProcDisc_create(t.env, t.atom("p"), vars);
  // Builds a machine for p in which only the transition varies. The hierarchy is destroyed
  // straight after, so the machine must not need it later.
  auto machine = [&](node_ptr trans) {
    FlatHierarchy_ptr fh = FlatHierarchy_create_from_members(st, ExprMgr_true(exprs), ExprMgr_true(exprs), trans,
                                                             nullptr, nullptr, nullptr);
    DravinNetworkProcDisc_create_fsm(p, fh, vars);
    FlatHierarchy_destroy(fh);
  };
  machine(ExprMgr_iff(exprs, ExprMgr_next(exprs, a, st), b));
  // Saved now because the second build replaces the pointer in p, after which the getter no longer
  // leads to this machine.
  SexpFsm_ptr first = DravinNetworkProcDisc_get_fsm(p);
  // With b as guard, next(a) <-> b amounts to next(a), while the later next(a) <-> !b amounts to
  // its negation, so a stale cached result would be wrong and not just old.
  node_ptr once = DravinNetworkProcDisc_get_simpl_trans(p, b);
  EXPECT_EQ(DravinNetworkProcDisc_get_simpl_trans(p, b), once);
  // Building a machine replaces the pointer and empties the cache.
  machine(ExprMgr_iff(exprs, ExprMgr_next(exprs, a, st), ExprMgr_not(exprs, b)));
  EXPECT_NE(DravinNetworkProcDisc_get_simpl_trans(p, b), once);
  // The replaced machine is not freed by the rebuild, so whoever saved the pointer destroys it.
  SexpFsm_destroy(first);
  DravinNetworkProcess_destroy(DRAVIN_NETWORK_PROCESS(p));
  Set_ReleaseSet(vars);
}

}  // namespace

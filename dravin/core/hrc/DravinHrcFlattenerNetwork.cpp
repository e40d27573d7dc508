// Network building of the hybrid hierarchy flattener: the root becomes the
// main process, every instance declared in the root a process, and deeper
// instances are merged into the process they belong to. Discrete semantics
// give discrete processes with a machine built from INIT, INVAR and TRANS
// (assignments become constraints); hybrid semantics give processes with a
// symbolic hybrid automaton.
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dravin/core/DravinSymbolicHA.h"
#include "dravin/core/compile/dravinCompileUtils.h"
#include "dravin/core/hrc/DravinHrcFlattener.h"
#include "dravin/core/hrc/DravinHrcFlattener_private.h"
#include "dravin/core/hrc/DravinHrcNode.h"
#include "dravin/core/network/DravinNetwork.h"
#include "dravin/core/network/DravinNetworkAsync.h"
#include "dravin/core/parser/dravinSymbols.h"
#include "dravin/core/utils/dravinNames.h"
#include "dravin/core/utils/dravinSyncExpr.h"
#include "dravin/core/utils/dravinUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/hrc/hrcPrefixUtils.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// The flat node frees the top cells of its variable and assignment
// entries itself; its EVENT declaration, a copy made for it, goes with it
// here.
struct FlatNodeDeleter {
  NodeMgr_ptr nodes;
  void operator()(DravinHrcNode_TAG* n) const
  {
    node_ptr event = DravinHrcNode_get_event_var(n);
    if (event != nullptr) {
      for (node_ptr l = car(event); l != nullptr;) {
        node_ptr next = cdr(l);
        NodeMgr_free_node(nodes, l);
        l = next;
      }
      NodeMgr_free_node(nodes, event);
    }
    DravinHrcNode_destroy(n);
  }
};

// What one process accumulates while its nodes are flattened into it: the
// process name (null for the main process) and the flat node that takes
// the flattened declarations of every node of the process.
struct FlatProc {
  node_ptr name = nullptr;
  std::unique_ptr<DravinHrcNode_TAG, FlatNodeDeleter> node;
};

struct Walk {
  DravinHrcFlattener_ptr f;
  NodeMgr_ptr nodes;
  ExprMgr_ptr exprs;
  ErrorMgr_ptr errors;

  // The core flattener does not know the hybrid operators (der and the
  // like): around them the expression is rebuilt from flattened parts.
  node_ptr flat(node_ptr e, node_ptr ctx)
  {
    if (e == nullptr) return nullptr;
    if (!has_hybrid_node(e)) return Compile_FlattenSexp(f->st, e, ctx);
    return NodeMgr_find_node(nodes, node_get_type(e), flat(car(e), ctx), flat(cdr(e), ctx));
  }
  static bool is_hybrid_type(int t) { return t > (int)DRAVIN_SYMBOL_FIRST && t < (int)DRAVIN_SYMBOL_FIRST + (int)DRAVIN_SYMBOL_COUNT; }
  static bool has_hybrid_node(node_ptr e)
  {
    if (e == nullptr || node_is_leaf(e) || node_get_type(e) == ATOM) return false;
    if (is_hybrid_type(node_get_type(e))) return true;
    return has_hybrid_node(car(e)) || has_hybrid_node(cdr(e));
  }
  node_ptr norm(node_ptr e)
  {
    return MasterNormalizer_normalize_node((MasterNormalizer_ptr)TarvoEnv_get_value(f->env, ENV_NODE_NORMALIZER), e);
  }

  static std::vector<node_ptr> entries(Oiter it)
  {
    std::vector<node_ptr> out;
    for (; !Oiter_is_end(it); it = Oiter_next(it)) out.push_back((node_ptr)Oiter_element(it));
    return out;
  }

  FlatProc fresh(node_ptr name)
  {
    return FlatProc{name, std::unique_ptr<DravinHrcNode_TAG, FlatNodeDeleter>(DravinHrcNode_create(f->env), FlatNodeDeleter{nodes})};
  }

  // An assignment goes to the flat node as a fresh ASSIGN node of its
  // flattened sides, unless the flat node already has one of that kind for
  // that left side, or one the kind cannot stand beside.
  void add_assign(FlatProc& p, const char* kind, int k, node_ptr a, node_ptr ctx)
  {
    HrcNode_ptr flat_node = HRC_NODE(p.node.get());
    node_ptr lhs = norm(flat(car(a), ctx));
    if (!HrcNode_can_declare_assign(flat_node, lhs, k)) {
      tarvo_yylineno = node_get_lineno(a);
      auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(f->env, ENV_WFF_PRINTER);
      char* s = sprint_node(printer, lhs);
      std::string text = s;
      free(s);
      ErrorMgr_rpterr(errors, "Double definition of %s assign for %s.\n", kind, text.c_str());
    }
    node_ptr entry = NodeMgr_new_lined_node(nodes, ASSIGN, lhs, flat(cdr(a), ctx), node_get_lineno(a));
    if (k == SMALLINIT) HrcNode_add_init_assign_expr(flat_node, entry);
    else if (k == INVAR) HrcNode_add_invar_assign_expr(flat_node, entry);
    else HrcNode_add_next_assign_expr(flat_node, entry);
  }

  void add_props(DravinHrcNode_ptr node, node_ptr ctx)
  {
    HrcNode_ptr h = HRC_NODE(node);
    auto add = [&](Oiter it, int kind) {
      for (node_ptr s : entries(it)) {
        node_ptr formula = hrc_prefix_utils_contextualize_expr(f->env, car(s), ctx);
        node_ptr name = cdr(s) != nullptr ? norm(CompileFlatten_concat_contexts(f->env, ctx, cdr(s))) : nullptr;
        Olist_append(f->props, NodeMgr_new_lined_node(nodes, kind, formula, name, node_get_lineno(s)));
      }
    };
    add(HrcNode_get_invar_properties_iter(h), INVARSPEC);
    add(HrcNode_get_ctl_properties_iter(h), SPEC);
    add(HrcNode_get_ltl_properties_iter(h), LTLSPEC);
    add(DravinHrcNode_get_hreltl_properties_iter(node), DRAVIN_HRELTLSPEC);
    add(HrcNode_get_psl_properties_iter(h), PSLSPEC);
    add(HrcNode_get_compute_properties_iter(h), COMPUTE);
  }

  void flatten_into(FlatProc& p, DravinHrcNode_ptr node, node_ptr ctx)
  {
    HrcNode_ptr h = HRC_NODE(node);
    DravinHrcNode_ptr flat_node = p.node.get();
    HrcNode_ptr fh = HRC_NODE(flat_node);
    auto flat_entry = [&](node_ptr v) { return NodeMgr_cons(nodes, Compile_FlattenSexp(f->st, car(v), ctx), cdr(v)); };
    for (node_ptr v : entries(HrcNode_get_state_variables_iter(h))) HrcNode_add_state_variable(fh, flat_entry(v));
    for (node_ptr v : entries(HrcNode_get_input_variables_iter(h))) HrcNode_add_input_variable(fh, flat_entry(v));
    for (node_ptr v : entries(HrcNode_get_frozen_variables_iter(h))) HrcNode_add_frozen_variable(fh, flat_entry(v));
    for (node_ptr v : entries(HrcNode_get_frozen_functions_iter(h))) HrcNode_add_frozen_function(fh, flat_entry(v));
    for (node_ptr e : entries(HrcNode_get_init_exprs_iter(h))) HrcNode_add_init_expr(fh, flat(e, ctx));
    for (node_ptr e : entries(HrcNode_get_trans_exprs_iter(h))) HrcNode_add_trans_expr(fh, flat(e, ctx));
    for (node_ptr e : entries(HrcNode_get_invar_exprs_iter(h))) HrcNode_add_invar_expr(fh, flat(e, ctx));
    for (node_ptr e : entries(HrcNode_get_compassion_exprs_iter(h))) HrcNode_add_compassion_expr(fh, flat(e, ctx));
    for (node_ptr e : entries(HrcNode_get_justice_exprs_iter(h))) HrcNode_add_justice_expr(fh, flat(e, ctx));
    for (node_ptr e : entries(DravinHrcNode_get_flow_exprs_iter(node))) DravinHrcNode_add_flow_expr(flat_node, flat(e, ctx));
    for (node_ptr e : entries(DravinHrcNode_get_explicit_flow_exprs_iter(node)))
      DravinHrcNode_add_explicit_flow_expr(flat_node, flat(e, ctx));
    for (node_ptr e : entries(DravinHrcNode_get_urgent_exprs_iter(node))) DravinHrcNode_add_urgent_expr(flat_node, flat(e, ctx));
    for (node_ptr a : entries(HrcNode_get_init_assign_exprs_iter(h))) add_assign(p, "init", SMALLINIT, a, ctx);
    for (node_ptr a : entries(HrcNode_get_invar_assign_exprs_iter(h))) add_assign(p, "invar", INVAR, a, ctx);
    for (node_ptr a : entries(HrcNode_get_next_assign_exprs_iter(h))) add_assign(p, "next", NEXT, a, ctx);
    node_ptr event = DravinHrcNode_get_event_var(node);
    if (event != nullptr) {
      if (DravinHrcNode_get_event_var(flat_node) != nullptr) ErrorMgr_rpterr(errors, "Double definition of the EVENT symbol!\n");
      node_ptr values = nullptr;
      node_ptr last = nullptr;
      for (node_ptr l = car(event); l != nullptr; l = cdr(l)) {
        node_ptr cell = NodeMgr_new_node(nodes, CONS, car(l), nullptr);
        if (last == nullptr) values = cell;
        else setcdr(last, cell);
        last = cell;
      }
      DravinHrcNode_set_event_var(flat_node, NodeMgr_new_lined_node(nodes, node_get_type(event), values, nullptr,
                                                                    node_get_lineno(event)));
    }
    // Only the root carries synchronisations; their names are top-level.
    for (node_ptr s : entries(DravinHrcNode_get_sync_exprs_iter(node))) DravinHrcNode_add_sync_expr(flat_node, flat_sync(s, ctx));
    add_props(node, ctx);
  }

  // Process names become flat names (as their variables' contexts); a
  // condition over the enclosing module is flattened, a pair of conditions
  // over the two processes is kept for the translations to place.
  node_ptr flat_sync(node_ptr s, node_ptr ctx)
  {
    TarvoEnv_ptr env = f->env;
    node_ptr p1 = CompileFlatten_concat_contexts(env, ctx, dravin_expr_sync_get_p1_name(s));
    node_ptr p2 = CompileFlatten_concat_contexts(env, ctx, dravin_expr_sync_get_p2_name(s));
    node_ptr cond = dravin_expr_sync_get_condition(s);
    if (cond != nullptr && node_get_type(cond) != CONS) cond = flat(cond, ctx);
    if (node_get_type(s) == DRAVIN_SYNC)
      return dravin_expr_sync(env, p1, p2, norm(dravin_expr_strong_sync_get_p1_event(s)),
                              norm(dravin_expr_strong_sync_get_p2_event(s)), cond);
    node_ptr cd = dravin_expr_weak_sync_get_can_do(s);
    node_ptr can_do = dravin_expr_can_do_elem(env, norm(dravin_expr_can_do_get_e1(cd)), norm(dravin_expr_can_do_get_e2(cd)),
                                              dravin_expr_can_do_get_guard1(cd), dravin_expr_can_do_get_guard2(cd));
    return dravin_expr_weak_sync(env, p1, p2, can_do, cond);
  }

  static std::vector<HrcNode_ptr> children_in_order(HrcNode_ptr n)
  {
    std::vector<HrcNode_ptr> out;
    SLIST_FOREACH(HrcNode_get_child_hrc_nodes(n), it) out.insert(out.begin(), HRC_NODE(Siter_element(it)));
    return out;
  }

  void walk_inside(FlatProc& p, DravinHrcNode_ptr node, node_ptr ctx)
  {
    flatten_into(p, node, ctx);
    for (HrcNode_ptr child : children_in_order(HRC_NODE(node)))
      walk_inside(p, DRAVIN_HRC_NODE(child), CompileFlatten_concat_contexts(f->env, ctx, HrcNode_get_instance_name(child)));
  }

  // An assignment constraint: lhs = rhs, or lhs in rhs for a set.
  node_ptr assign_eq(node_ptr lhs, node_ptr rhs)
  {
    SymbType_ptr t = TypeChecker_get_expression_type(SymbTable_get_type_checker(f->st), rhs, nullptr);
    if (t != nullptr && SymbType_is_set(t)) return ExprMgr_setin(exprs, lhs, rhs, f->st);
    return ExprMgr_equal(exprs, lhs, rhs, f->st);
  }

  node_ptr conj(const std::vector<node_ptr>& v)
  {
    node_ptr r = ExprMgr_true(exprs);
    for (node_ptr e : v) r = ExprMgr_and(exprs, r, e);
    return r;
  }

  // A flow with case conjuncts as modes: the first branch c : v of a case
  // becomes (guard AND c) -> v and the rest of the case is eliminated under
  // guard AND NOT c; every other conjunct is kept as it stands. The
  // implications are built as such: the dynamics read modes from IMPLIES
  // conjuncts (the expression manager would write disjunctions). A branch
  // condition is read once per step, at its start, so a later branch whose
  // condition reads a continuous variable is refused (the type check looks
  // at the first one): taken as a mode it lets a step run past the point
  // where the condition starts to hold.
  node_ptr eliminate_cases(node_ptr e, node_ptr guard)
  {
    node_ptr result = ExprMgr_true(exprs);
    std::vector<node_ptr> conjuncts;
    split_and(e, conjuncts);
    for (node_ptr c : conjuncts) {
      if (node_get_type(c) != CASE) {
        result = ExprMgr_and(exprs, result, c);
        continue;
      }
      node_ptr branch = car(c);
      node_ptr cond = car(branch);
      // Without this refusal the flow of "case on : der(level) = 0;
      // level >= 5 : der(level) = 0; TRUE : der(level) = 1; esac" (from
      // level 0, on false, INVAR level <= 10) lets one step go from 1/4 to
      // 10, and "always (level < 10)" is reported violated.
      if (dravin_compile_utils_has_var_of_type(f->env, f->st, cond, nullptr, SymbType_is_continuous)) {
        tarvo_yylineno = node_get_lineno(c);
        ErrorMgr_rpterr(errors, "Unexpected continuous variable in the right-hand side of a FLOW formula.\n");
      }
      node_ptr g = ExprMgr_and(exprs, guard, cond);
      node_ptr value = cdr(branch);
      result = ExprMgr_and(exprs, result, NodeMgr_find_node(nodes, IMPLIES, g, value));
      node_ptr rest = cdr(c);
      if (rest != nullptr && node_get_type(rest) != FAILURE)
        result = ExprMgr_and(exprs, result, eliminate_cases(rest, ExprMgr_and(exprs, guard, ExprMgr_not(exprs, cond))));
    }
    return result;
  }

  static void split_and(node_ptr e, std::vector<node_ptr>& out)
  {
    if (e != nullptr && node_get_type(e) == AND) {
      split_and(car(e), out);
      split_and(cdr(e), out);
    } else if (e != nullptr) {
      out.push_back(e);
    }
  }

  void make_process(FlatProc& p)
  {
    TarvoEnv_ptr env = f->env;
    DravinHrcNode_ptr flat_node = p.node.get();
    HrcNode_ptr h = HRC_NODE(flat_node);
    Set_t vars = Set_MakeEmpty();
    std::vector<node_ptr> names;
    for (Oiter it : {HrcNode_get_state_variables_iter(h), HrcNode_get_input_variables_iter(h),
                     HrcNode_get_frozen_variables_iter(h)})
      for (node_ptr v : entries(it)) names.push_back(norm(car(v)));
    for (node_ptr v : names) {
      if (SymbTable_is_symbol_variable_array(f->st, v)) {
        SymbType_ptr t = SymbTable_get_variable_array_type(f->st, v);
        for (int i = SymbType_get_array_lower_bound(t); i <= SymbType_get_array_upper_bound(t); ++i)
          vars = Set_AddMember(vars, (Set_Element_t)norm(NodeMgr_find_node(nodes, ARRAY, v,
                                                                               NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(i), nullptr))));
      } else {
        vars = Set_AddMember(vars, (Set_Element_t)v);
      }
    }
    if (DravinHrcNode_get_event_var(flat_node) != nullptr) {
      node_ptr ev = norm(CompileFlatten_concat_contexts(env, p.name, DravinNetworkAsync_get_event_symbol(f->network)));
      vars = Set_AddMember(vars, (Set_Element_t)ev);
    }
    // A constraint refused while the process is built (a flow the reader
    // cannot split into modes, say) unwinds from here: the variable set and
    // a process not yet in the network go on every way out.
    struct Building {
      Set_t& vars;
      DravinNetworkProcess_ptr proc = nullptr;
      ~Building()
      {
        if (proc != nullptr) DravinNetworkProcess_destroy(proc);
        Set_ReleaseSet(vars);
      }
    } building{vars};
    if (f->discrete) {
      DravinNetworkProcDisc_ptr proc = DravinNetworkProcDisc_create(env, p.name, vars);
      building.proc = DRAVIN_NETWORK_PROCESS(proc);
      FlatHierarchy_ptr fh = FlatHierarchy_create(f->st);
      for (node_ptr e : entries(HrcNode_get_init_exprs_iter(h))) FlatHierarchy_add_init(fh, e);
      for (node_ptr e : entries(HrcNode_get_invar_exprs_iter(h))) FlatHierarchy_add_invar(fh, e);
      for (node_ptr e : entries(HrcNode_get_trans_exprs_iter(h))) FlatHierarchy_add_trans(fh, e);
      node_ptr justice = nullptr;
      for (node_ptr e : entries(HrcNode_get_justice_exprs_iter(h))) justice = NodeMgr_cons(nodes, e, justice);
      FlatHierarchy_set_justice(fh, justice);
      node_ptr compassion = nullptr;
      for (node_ptr e : entries(HrcNode_get_compassion_exprs_iter(h))) compassion = NodeMgr_cons(nodes, e, compassion);
      FlatHierarchy_set_compassion(fh, compassion);
      for (node_ptr a : entries(HrcNode_get_init_assign_exprs_iter(h))) FlatHierarchy_add_init(fh, assign_eq(car(a), cdr(a)));
      for (node_ptr a : entries(HrcNode_get_invar_assign_exprs_iter(h)))
        FlatHierarchy_add_invar(fh, assign_eq(car(a), cdr(a)));
      for (node_ptr a : entries(HrcNode_get_next_assign_exprs_iter(h)))
        FlatHierarchy_add_trans(fh, assign_eq(ExprMgr_next(exprs, car(a), f->st), cdr(a)));
      // The hierarchy's variables: the process's own and every one its
      // constraints read.
      Set_t deps = Formulae_GetDependencies(f->st, FlatHierarchy_get_init(fh), FlatHierarchy_get_invar(fh),
                                            FlatHierarchy_get_trans(fh));
      SET_FOREACH(vars, it) FlatHierarchy_add_var(fh, (node_ptr)Set_GetMember(vars, it));
      SET_FOREACH(deps, it) FlatHierarchy_add_var(fh, (node_ptr)Set_GetMember(deps, it));
      Set_ReleaseSet(deps);
      DravinNetworkProcDisc_create_fsm(proc, fh, FlatHierarchy_get_vars(fh));
      FlatHierarchy_destroy(fh);
      DravinNetwork_add_process(f->network, DRAVIN_NETWORK_PROCESS(proc));
      building.proc = nullptr;
    } else {
      DravinNetworkProcHybrid_ptr proc = DravinNetworkProcHybrid_create(env, p.name, vars);
      building.proc = DRAVIN_NETWORK_PROCESS(proc);
      DravinSymbolicHA_ptr ha = DravinNetworkProcHybrid_get_symbolic_ha(proc);
      for (node_ptr e : entries(HrcNode_get_init_exprs_iter(h))) DravinSymbolicHA_add_init_expr(ha, e);
      for (node_ptr e : entries(HrcNode_get_trans_exprs_iter(h))) DravinSymbolicHA_add_trans_expr(ha, e);
      for (node_ptr e : entries(HrcNode_get_invar_exprs_iter(h))) DravinSymbolicHA_add_invar_expr(ha, e);
      for (node_ptr e : entries(HrcNode_get_compassion_exprs_iter(h))) DravinSymbolicHA_add_compassion_expr(ha, e);
      for (node_ptr e : entries(HrcNode_get_justice_exprs_iter(h))) DravinSymbolicHA_add_justice_expr(ha, e);
      for (node_ptr e : entries(DravinHrcNode_get_flow_exprs_iter(flat_node))) DravinSymbolicHA_add_flow_expr(ha, eliminate_cases(e, ExprMgr_true(exprs)));
      for (node_ptr e : entries(DravinHrcNode_get_explicit_flow_exprs_iter(flat_node))) DravinSymbolicHA_add_explicit_flow_expr(ha, eliminate_cases(e, ExprMgr_true(exprs)));
      for (node_ptr e : entries(DravinHrcNode_get_urgent_exprs_iter(flat_node))) DravinSymbolicHA_add_urgent_expr(ha, e);
      for (node_ptr a : entries(HrcNode_get_init_assign_exprs_iter(h))) DravinSymbolicHA_add_init_assign(ha, car(a), cdr(a));
      for (node_ptr a : entries(HrcNode_get_invar_assign_exprs_iter(h)))
        DravinSymbolicHA_add_invar_assign(ha, car(a), cdr(a));
      for (node_ptr a : entries(HrcNode_get_next_assign_exprs_iter(h))) DravinSymbolicHA_add_next_assign(ha, car(a), cdr(a));
      DravinNetwork_add_process(f->network, DRAVIN_NETWORK_PROCESS(proc));
      building.proc = nullptr;
    }
    for (node_ptr s : entries(DravinHrcNode_get_sync_exprs_iter(flat_node))) DravinNetworkAsync_add_sync(f->network, s, false);
  }
};

}  // namespace

void DravinHrcFlattener_build_network(DravinHrcFlattener_ptr self)
{
  node_ptr event_symbol = dravin_utils_get_event_symbol(self->env);
  self->network = self->discrete ? DravinNetworkDiscAsync_create(self->env, event_symbol)
                                 : DravinNetworkHybridAsync_create(self->env, event_symbol);
  if (self->props != nullptr) Olist_destroy(self->props);
  self->props = Olist_create();
  Walk w{self, (NodeMgr_ptr)TarvoEnv_get_value(self->env, ENV_NODE_MGR),
         (ExprMgr_ptr)TarvoEnv_get_value(self->env, ENV_EXPR_MANAGER), ErrorMgr_of(self->env)};
  FlatProc current = w.fresh(nullptr);
  w.flatten_into(current, self->root, nullptr);
  for (HrcNode_ptr child : Walk::children_in_order(HRC_NODE(self->root))) {
    node_ptr name = CompileFlatten_concat_contexts(self->env, nullptr, HrcNode_get_instance_name(child));
    w.make_process(current);
    current = w.fresh(name);
    w.walk_inside(current, DRAVIN_HRC_NODE(child), name);
  }
  w.make_process(current);
  DravinNetworkAsync_update_matrix(self->network);
}

DravinNetwork_ptr DravinHrcFlattener_get_network(const DravinHrcFlattener_ptr self) { return self->network; }

Olist_ptr DravinHrcFlattener_get_prop_list(const DravinHrcFlattener_ptr self)
{
  return self->props != nullptr ? Olist_copy(self->props) : Olist_create();
}

/*
 * Computes the minimal sets of faults that explain an event, as a disjunction of conjunctions of
 * fault variables, with one entry point per engine (BDD, SAT, SMT, hybrid, and a bounded search
 * that seeds the BDD one). The loops share one scheme: look for a path that shows the event, read
 * the faults true in its last step, block that cut set, and search again until no path is left.
 * Traces travel through the environment's trace manager, where the newest one is the last in the
 * list. Supersets and duplicates are then removed, through BDDs or by comparing the fault sets
 * directly. Cut sets occur in two forms, plain (f) and eventual (F f), and convert_cutsets moves
 * between them.
 */
#include "rilm/core/sa/saFaultsDeps.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "dravin/core/hreltl/hreltl.h"
#include "dravin/core/hreltl/hreltlSat.h"
#include "dravin/core/reqan/ReqanProxy.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/Olist.h"
#include "kavri/core/parvend/bmc/sbmc/truxSbmcIncr.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/reqan/reqan.h"
#include "rilm/core/sa/ft/ftBuild.h"
#include "rilm/core/sa/saParam.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/mc/bmcProp.h"
#include "tarvo/core/mc/mc.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/wff/operators.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropRewriter.h"
#include "tarvo/core/trace/BaseEvaluator.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"
#include "smt/api/parvend.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

// These shorthands look the object up in the environment on each call instead of keeping it, so an
// encoder installed by a later set-up step is the one that gets used.
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }
BddEnc_ptr bdd_enc_of(TarvoEnv_ptr env) { return (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER); }
node_ptr find(TarvoEnv_ptr env, int type, node_ptr l, node_ptr r) { return NodeMgr_find_node(nodes_of(env), type, l, r); }

// A null predicate accepts every identifier. Otherwise the predicate judges the printed name, not
// the node, so the name must print in the form the predicate expects; the text is freed here once
// the predicate has returned.
bool accepted(TarvoEnv_ptr env, SaFaultPredicate pred, node_ptr id)
{
  if (pred == nullptr) return true;
  char* text = sprint_node(printer_of(env), id);
  const bool r = pred(env, text);
  free(text);
  return r;
}

// The node types treated as one whole variable name. The walks below stop at such a node instead
// of descending into its parts, so a.b is one variable and not the two names a and b.
bool is_identifier(node_ptr n)
{
  const int t = node_get_type(n);
  return t == ATOM || t == DOT || t == ARRAY || t == BIT;
}

bool verbose_eq(TarvoEnv_ptr env, int level) { return opt_verbose_level_eq(OptsHandler_of(env), level); }
bool verbose_gt(TarvoEnv_ptr env, int level) { return opt_verbose_level_gt(OptsHandler_of(env), level); }
bool verbose_ge(TarvoEnv_ptr env, int level) { return opt_verbose_level_ge(OptsHandler_of(env), level); }

}  // namespace

/* ------------------------------------------------------------- helpers */

NodeList_ptr get_failure_variables(TarvoEnv_ptr env, node_ptr expr, NodeList_ptr list, SaFaultPredicate pred)
{
  // Passing a list appends to it, passing null creates one; either way the returned list is the
  // caller's to destroy. A variable read twice is listed twice, so callers that need a set must
  // filter, as compute_minimal_cutsets does.
  if (list == nullptr) list = NodeList_create();
  // An explicit stack replaces recursion, so a very deep formula cannot exhaust the call stack.
  std::vector<node_ptr> stack;
  if (expr != nullptr) stack.push_back(expr);
  while (!stack.empty()) {
    node_ptr n = stack.back();
    stack.pop_back();
    if (n == nullptr) continue;
    if (node_get_type(n) == ATOM || node_get_type(n) == DOT) {
      // The walk does not go below a name, accepted or not: the parts of a DOT must not be offered
      // to the predicate as variables of their own.
      if (accepted(env, pred, n)) NodeList_append(list, n);
      continue;
    }
    if (node_get_type(n) == NUMBER || node_is_leaf(n)) continue;
    if (cdr(n) != nullptr) stack.push_back(cdr(n));
    // Pushed last and therefore popped first, so the variables come out in left-to-right order.
    if (car(n) != nullptr) stack.push_back(car(n));
  }
  return list;
}

namespace {

// Faults read off one conjunction (a trace step in negation normal form).
void collect_step_faults(TarvoEnv_ptr env, node_ptr conj, SaFaultPredicate pred, std::vector<node_ptr>& faults,
                         std::unordered_set<node_ptr>& seen)
{
  ExprMgr_ptr exprs = exprs_of(env);
  // Only AND is split. A conjunct of another shape, such as a negated variable or a comparison
  // with FALSE, adds no fault, which is how inactive faults drop out. For (TRUE = f1) & (f2 =
  // FALSE) & (f3 = TRUE) the result is f1, f3.
  std::vector<node_ptr> todo{conj};
  while (!todo.empty()) {
    node_ptr c = todo.back();
    todo.pop_back();
    if (c == nullptr) continue;
    const int t = node_get_type(c);
    if (t == AND) {
      // Both children are conjuncts (a nested AND on either side is split further).
      todo.push_back(cdr(c));
      todo.push_back(car(c));
      continue;
    }
    node_ptr fault = nullptr;
    if (t == DOT && accepted(env, pred, c)) {
      fault = c;
    } else if (t == EQUAL) {
      // The constant may stand on either side of the equality, so both orders are tried.
      if (is_identifier(cdr(c)) && ExprMgr_is_true(exprs, car(c)) && accepted(env, pred, cdr(c))) fault = cdr(c);
      if (is_identifier(car(c)) && ExprMgr_is_true(exprs, cdr(c)) && accepted(env, pred, car(c))) fault = car(c);
    }
    // Several conjuncts may name the same fault; `seen` keeps the first mention, and `faults`
    // stays in reading order.
    if (fault != nullptr && seen.insert(fault).second) faults.push_back(fault);
  }
}

// Builds (TRUE = f1) & (TRUE = f2) from f1, f2, or F (TRUE = f1) & F (TRUE = f2) in eventual form.
// No faults give the constant TRUE, which the loops test for to recognise an event that needs no
// fault.
node_ptr cut_set_of(TarvoEnv_ptr env, const std::vector<node_ptr>& faults, bool eventual)
{
  ExprMgr_ptr exprs = exprs_of(env);
  node_ptr c = ExprMgr_true(exprs);
  for (node_ptr f : faults) {
    node_ptr lit = find(env, EQUAL, ExprMgr_true(exprs), f);
    if (eventual) lit = find(env, OP_FUTURE, lit, nullptr);
    c = ExprMgr_and(exprs, c, lit);
  }
  return c;
}

// The faults active in the last step of a trace, each once. They are
// gathered in a pointer-keyed table and the cut set follows the table's
// order.
std::vector<node_ptr> trace_faults(TarvoEnv_ptr env, Trace_ptr trace, SaFaultPredicate pred)
{
  node_ptr step = TraceUtils_fetch_as_sexp(trace, Trace_last_iter(trace), TRACE_ITER_SF_VARS);
  // The collector splits AND nodes only, so negations have to be pushed inwards first: !(a | b)
  // becomes !a & !b, two conjuncts it can read.
  step = Wff2Nnf(env, step);
  std::vector<node_ptr> read;
  std::unordered_set<node_ptr> seen;
  collect_step_faults(env, step, pred, read, seen);
  // Since the table is keyed by pointer, the order of faults inside a cut set may differ between
  // runs. Only the order is affected, not which faults are in the set.
  hash_ptr table = new_assoc();
  for (node_ptr f : read) insert_assoc(table, f, f);
  std::vector<node_ptr> faults;
  st_generator* gen = nullptr;
  void* key = nullptr;
  void* value = nullptr;
  ASSOC_FOREACH(table, gen, &key, &value) faults.push_back((node_ptr)key);
  free_assoc(table);
  return faults;
}

node_ptr trace_cut_set(TarvoEnv_ptr env, Trace_ptr trace, SaFaultPredicate pred, bool eventual)
{
  return cut_set_of(env, trace_faults(env, trace, pred), eventual);
}

}  // namespace

// The plain form of the cut set shown by the last step of the trace; TRUE when no accepted fault
// is active there.
node_ptr get_cutset(TarvoEnv_ptr env, Trace_ptr trace, SaFaultPredicate pred)
{
  return trace_cut_set(env, trace, pred, false);
}

// Keeps the assignments of the fault variables that satisfy `cut_sets` and have no satisfying
// assignment with strictly fewer faults. The input should be a disjunction of conjunctions in
// plain form. The returned BDD belongs to the caller, who must free it.
bdd_handle compute_minimal_cutsets(TarvoEnv_ptr env, node_ptr cut_sets, SaFaultPredicate pred)
{
  BddEnc_ptr enc = bdd_enc_of(env);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  ExprMgr_ptr exprs = exprs_of(env);
  SymbTable_ptr st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  bdd_handle f = BddEnc_expr_to_bdd(enc, cut_sets, nullptr);
  NodeList_ptr list = get_failure_variables(env, cut_sets, nullptr, pred);
  std::vector<node_ptr> vars;
  std::unordered_set<node_ptr> seen;
  bool all_state = true;
  NODE_LIST_FOREACH(list, it) {
    auto v = (node_ptr)NodeList_get_elem_at(list, it);
    // The list repeats a variable for every cut set that mentions it; without this filter the
    // loops below would handle it again each time.
    if (!seen.insert(v).second) continue;
    vars.push_back(v);
    // One variable that is not a state variable is enough to leave the BDD method, since the
    // comparison needs a next-state copy of every variable.
    if (st != nullptr && !SymbTable_is_symbol_state_var(st, v)) all_state = false;
  }
  NodeList_destroy(list);
  if (!all_state) {
    // Only state variables have next-state copies: minimise the explicit
    // cut sets by inclusion instead (with FROZENVAR faults f1, f2 the
    // comparison through next-state copies kept (f1 | ((f1 & f2) | f2))).
    bdd_free(dd, f);
    std::vector<std::vector<node_ptr>> sets;
    std::vector<node_ptr> todo{cut_sets};
    while (!todo.empty()) {
      node_ptr d = todo.back();
      todo.pop_back();
      // Splits the disjunction into its cut sets. Anything that is not an OR is handed over whole
      // as one conjunction, so an OR nested below an AND would not be expanded.
      if (node_get_type(d) == OR) {
        todo.push_back(cdr(d));
        todo.push_back(car(d));
        continue;
      }
      std::vector<node_ptr> faults;
      std::unordered_set<node_ptr> s;
      collect_step_faults(env, d, pred, faults, s);
      sets.push_back(faults);
    }
    bdd_handle r = bdd_false(dd);
    for (size_t i = 0; i < sets.size(); ++i) {
      bool minimal = true;
      for (size_t j = 0; j < sets.size() && minimal; ++j) {
        if (i == j) continue;
        std::unordered_set<node_ptr> si(sets[i].begin(), sets[i].end()), sj(sets[j].begin(), sets[j].end());
        bool subset = true;
        // sj is covered by si when all its faults are in si. With sets {f1, f2}, {f1}, {f1}, the
        // first is dropped because {f1} is strictly smaller, the second is kept, and the third is
        // dropped as equal to an earlier one.
        for (node_ptr x : sj) subset = subset && si.count(x) != 0;
        // A strictly smaller set, or an equal one met earlier, covers it.
        if (subset && (sj.size() < si.size() || j < i)) minimal = false;
      }
      if (!minimal) continue;
      bdd_handle cube = bdd_true(dd);
      // Every variable gets a literal, negative when it is not in the set, so that a cut set is
      // exactly one assignment. With {f1, f2} and {f3} the cubes are f1 & f2 & !f3 and !f1 & !f2 &
      // f3. Without the negative literals they would overlap, and construct_dnf would also list f1
      // & f2 & f3.
      for (node_ptr v : vars) {
        bdd_handle lit = BddEnc_expr_to_bdd(enc, v, nullptr);
        bool in = false;
        for (node_ptr x : sets[i]) in = in || x == v;
        if (!in) {
          bdd_handle n = bdd_not(dd, lit);
          bdd_free(dd, lit);
          lit = n;
        }
        bdd_and_accumulate(dd, &cube, lit);
        bdd_free(dd, lit);
      }
      bdd_or_accumulate(dd, &r, cube);
      bdd_free(dd, cube);
    }
    return r;
  }
  // The next-state copy stands for a second, competing cut set. An assignment V is dropped when
  // some V' also satisfies f and is a strict subset of V; the current variables hold V and the
  // next-state ones V'.
  bdd_handle f_next = BddEnc_state_var_to_next_state_var(enc, f);
  // `eq` collects v' = v, `sub` collects v' -> v (V' is a subset of V), and `cube_next` collects
  // the next-state variables to quantify away. All three start at true, the neutral value for the
  // conjunctions in the loop.
  bdd_handle eq = bdd_true(dd), sub = bdd_true(dd), cube_next = bdd_true(dd);
  add_handle false_add = BddEnc_expr_to_add(enc, ExprMgr_false(exprs), nullptr);
  for (node_ptr v : vars) {
    add_handle a = BddEnc_expr_to_add(enc, v, nullptr);
    add_handle an = BddEnc_state_var_to_next_state_var_add(enc, a);
    // The comparison is made on the ADDs, whose leaves are expression nodes, and the outcome is
    // then turned into a BDD.
    add_handle same = add_apply(dd, node_equal, a, an);
    add_handle an_false = add_apply(dd, node_equal, an, false_add);
    bdd_handle same_b = add_to_bdd(dd, same);
    bdd_handle vn_false = add_to_bdd(dd, an_false);
    bdd_handle vn_true = bdd_not(dd, vn_false);
    bdd_handle v_true = add_to_bdd(dd, a);
    bdd_handle imp = bdd_imply(dd, vn_true, v_true);
    bdd_and_accumulate(dd, &eq, same_b);
    bdd_and_accumulate(dd, &sub, imp);
    bdd_handle an_b = add_to_bdd(dd, an);
    bdd_handle s = bdd_support(dd, an_b);
    bdd_and_accumulate(dd, &cube_next, s);
    for (bdd_handle h : {s, an_b, imp, v_true, vn_true, vn_false, same_b}) bdd_free(dd, h);
    for (add_handle h : {an_false, same, an, a}) add_free(dd, h);
  }
  add_free(dd, false_add);
  // Subset and not equal means strictly smaller. Without `neq` every cut set would cover itself
  // and the result would be empty.
  bdd_handle neq = bdd_not(dd, eq);
  bdd_handle strict = bdd_and(dd, sub, neq);
  bdd_handle both = bdd_and(dd, f_next, f);
  // Conjoins and quantifies V' in one step, leaving the assignments V that have a smaller cut set.
  // For f = f1 | f2 these are just f1 & f2, so f1 & !f2 and !f1 & f2 remain in the result.
  bdd_handle covered = bdd_and_abstract(dd, both, strict, cube_next);
  bdd_handle not_covered = bdd_not(dd, covered);
  bdd_handle result = bdd_and(dd, f, not_covered);
  for (bdd_handle h : {not_covered, covered, both, strict, neq, cube_next, sub, eq, f_next, f}) bdd_free(dd, h);
  return result;
}

// Reduces a full assignment to its positive literals: f1 & !f2 & f3 becomes f1 & f3. Null means
// that nothing positive was left, and a parent with one null child is replaced by the other child.
// A NOT is dropped with all that is below it, so the input must have its negations on the
// variables only.
node_ptr remove_false(TarvoEnv_ptr env, node_ptr expr)
{
  if (expr == nullptr) return nullptr;
  const int t = node_get_type(expr);
  if (is_identifier(expr) || node_is_leaf(expr)) return expr;
  if (t == NOT) return nullptr;
  node_ptr l = remove_false(env, car(expr));
  node_ptr r = remove_false(env, cdr(expr));
  if (l == nullptr && r == nullptr) return nullptr;
  if (l == nullptr) return r;
  if (r == nullptr) return l;
  return find(env, t, l, r);
}

// Turns the BDD of minimal cut sets into an expression with one disjunct per satisfying
// assignment. It relies on compute_minimal_cutsets having fixed the absent faults to false: on the
// BDD of plain f1 | f2 it would list f1 & f2 as a third disjunct. The BDD passed in is not freed
// here.
node_ptr construct_dnf(TarvoEnv_ptr env, bdd_handle mcs)
{
  BddEnc_ptr enc = bdd_enc_of(env);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  ExprMgr_ptr exprs = exprs_of(env);
  std::vector<bdd_handle> vars;
  bdd_handle s = bdd_support(dd, mcs);
  // The support is a cube of positive variables, so following the then-branch visits each of them
  // once until the constant is reached.
  for (bdd_handle c = s; !bdd_isleaf(c); c = bdd_then(dd, c)) vars.push_back(bdd_new_var_with_index(dd, bdd_index(dd, c)));
  bdd_free(dd, s);
  // The count is taken over the support variables alone, and the same variables are passed to the
  // enumeration, so the array has exactly one slot per term.
  const double count = bdd_count_minterm(dd, mcs, (int)vars.size());
  node_ptr result = ExprMgr_false(exprs);
  // With no satisfying assignment there is nothing to enumerate and the result stays FALSE.
  if (count > 0) {
    std::vector<bdd_handle> terms((size_t)count);
    bdd_pick_all_terms(dd, mcs, vars.data(), (int)vars.size(), terms.data(), (int)count);
    for (bdd_handle t : terms) {
      node_ptr cube = remove_false(env, BddEnc_bdd_to_expr(enc, t));
      // A minterm with no positive literal is the empty cut set.
      if (cube == nullptr) cube = ExprMgr_true(exprs);
      result = ExprMgr_or(exprs, cube, result);
      bdd_free(dd, t);
    }
  }
  for (bdd_handle v : vars) bdd_free(dd, v);
  return result;
}

// With `strip` it removes F from the literals, without it it adds F: (TRUE = f1) & (TRUE = f2)
// becomes F (TRUE = f1) & F (TRUE = f2). A literal already under F is left as it is when adding,
// so converting twice does no harm. Constants and null pass through, so TRUE and FALSE keep their
// meaning in both forms.
node_ptr convert_cutsets(TarvoEnv_ptr env, node_ptr expr, bool strip)
{
  if (expr == nullptr || node_is_leaf(expr)) return expr;
  const int t = node_get_type(expr);
  if (t == OP_FUTURE) return strip ? car(expr) : expr;
  if (t == EQUAL || is_identifier(expr)) return strip ? expr : find(env, OP_FUTURE, expr, nullptr);
  // Operators are rebuilt around the converted children. A negation stays outside, so !f1 becomes
  // !(F f1); since each literal is replaced the same way everywhere, formulas that are equivalent
  // over the literals stay equivalent.
  return find(env, t, convert_cutsets(env, car(expr), strip), convert_cutsets(env, cdr(expr), strip));
}

/* ------------------------------------------------------------ BDD loop */

namespace {

// The tableau-based BDD check of an LTL property, with monitor variables for
// inputs and next() when the formula needs them; the counterexample is
// registered and attached to the property, nothing is printed.
void check_ltl_quietly(TarvoEnv_ptr env, Prop_ptr prop)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  SymbTable_ptr st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  // `checked` is the property that is really verified: the original, or its rewritten stand-alone
  // form. Status and trace are set on `checked`, while the caller reads them from `prop`.
  Prop_ptr checked = prop;
  Prop_Rewriter_ptr rw = nullptr;
  if (st != nullptr && Prop_needs_rewriting(st, prop)) {
    BddFsm_ptr fsm = Prop_compute_ground_bdd_fsm(env, prop);
    if (fsm == nullptr) fsm = (BddFsm_ptr)TarvoEnv_get_value(env, ENV_BDD_FSM);
    rw = Prop_Rewriter_create(env, prop, PROP_REWRITE_METHOD_STANDARD, PROP_REWRITE_INPUT_NEXT, PROP_FSM_BDD,
                              BddFsm_get_bdd_encoding(fsm));
    checked = Prop_Rewriter_rewrite(rw);
  }
  auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
  const bool compassion = fh != nullptr && FlatHierarchy_get_compassion(fh) != nullptr;
  BddELFwdSavedOptions_ptr saved = nullptr;
  // Forward emptiness checking is chosen by option and only for models without compassion
  // constraints. It changes global options, which are therefore saved here and restored in the
  // cleanup.
  const bool forward = !compassion && get_oreg_justice_emptiness_bdd_algorithm(opts) == 1;
  if (forward) saved = Bdd_elfwd_check_set_and_save_options(env, BDD_ELFWD_OPT_ALL);
  Ltl_StructCheckLtlSpec_ptr c = Ltl_StructCheckLtlSpec_create(env, checked);
  // Runs on both the normal and the error path. The checker goes first, while the options it ran
  // with are still set; the original property is updated before the rewriter that holds the link
  // to it is destroyed.
  auto cleanup = [&] {
    Ltl_StructCheckLtlSpec_destroy(c);
    if (forward) Bdd_elfwd_restore_options(env, BDD_ELFWD_OPT_ALL, saved);
    if (rw != nullptr) {
      Prop_Rewriter_update_original_property(rw);
      Prop_Rewriter_destroy(rw);
    }
  };
  try {
    Ltl_StructCheckLtlSpec_build(c, false);
    Ltl_StructCheckLtlSpec_check(c);
    DDMgr_ptr dd = BddEnc_get_dd_manager(Ltl_StructCheckLtlSpec_get_bdd_enc(c));
    // An empty start set means that no path violates the property. With counterexamples switched
    // off the violation is still recorded in the status, but no trace is registered, and the
    // callers handle that case themselves.
    if (bdd_isnot_false(dd, Ltl_StructCheckLtlSpec_get_s0(c)) && opt_counter_examples(opts)) {
      SexpFsm_ptr sexp = Prop_get_scalar_sexp_fsm(checked);
      if (sexp == nullptr) sexp = (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM);
      Trace_ptr trace =
          Ltl_StructCheckLtlSpec_build_counter_example(c, sexp != nullptr ? SexpFsm_get_symbols_list(sexp) : nullptr);
      TraceMgr_register_trace(TraceMgr_of(env), trace);
      Prop_set_trace(checked, Trace_get_id(trace));
    }
  } catch (...) {
    cleanup();
    throw;
  }
  cleanup();
}

// Machines of an empty hierarchy over the environment's table with every
// variable of its flat hierarchy.
void give_empty_machines(TarvoEnv_ptr env, Prop_ptr prop)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  auto model = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
  // The hierarchy holds no constraints, so the variables may take any value at any step, and the
  // event alone decides which paths exist.
  FlatHierarchy_ptr empty = FlatHierarchy_create(st);
  Set_t vars = model != nullptr ? FlatHierarchy_get_vars(model) : nullptr;
  SexpFsm_ptr sexp = SexpFsm_create(empty, vars);
  BddFsm_ptr bdd = FsmBuilder_create_bdd_fsm((FsmBuilder_ptr)TarvoEnv_get_value(env, ENV_FSM_BUILDER), bdd_enc_of(env),
                                             sexp, (TransType)get_partition_method(OptsHandler_of(env)));
  Prop_set_scalar_sexp_fsm(prop, sexp);
  Prop_set_bdd_fsm(prop, bdd);
  BddFsm_destroy(bdd);
  SexpFsm_destroy(sexp);
  FlatHierarchy_destroy(empty);
}

// The same with the scalar machine only (the SMT engine reads no BDD
// machine, and infinite domains have none).
void give_empty_scalar_machine(TarvoEnv_ptr env, Prop_ptr prop)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  auto model = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
  FlatHierarchy_ptr empty = FlatHierarchy_create(st);
  SexpFsm_ptr sexp = SexpFsm_create(empty, model != nullptr ? FlatHierarchy_get_vars(model) : nullptr);
  Prop_set_scalar_sexp_fsm(prop, sexp);
  SexpFsm_destroy(sexp);
  FlatHierarchy_destroy(empty);
}

}  // namespace

// `known` holds cut sets found earlier, in eventual form, or FALSE for none; they are blocked from
// the first pass and count as part of the result. Returns TRUE if the event can occur without
// faults, FALSE if it cannot occur at all, otherwise the minimal cut sets in plain form.
node_ptr compute_faults_deps_DBDD_int(TarvoEnv_ptr env, node_ptr event, SymbTable_ptr, node_ptr known,
                                      SaFaultPredicate pred, bool build_empty_fsm)
{
  ExprMgr_ptr exprs = exprs_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  BddEnc_ptr enc = bdd_enc_of(env);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  TraceMgr_ptr traces = TraceMgr_of(env);
  // `blocked` keeps the eventual form needed inside the temporal formula, `result` the plain form
  // that the final minimisation can encode as a BDD.
  node_ptr blocked = known;
  node_ptr result = convert_cutsets(env, known, true);
  TraceMgr_register_evaluator(traces, BaseEvaluator_create());
  if (verbose_eq(env, 0)) {
    StreamMgr_print_output(streams, "[");
    StreamMgr_flush_streams(streams);
  }
  while (true) {
    // A counterexample is a path that shows the event and is not explained by a blocked cut set.
    // Its last step therefore cannot contain all faults of a blocked set, so each pass yields a
    // new set and the loop ends, the faults being finite in number. A smaller set may still come
    // after a larger one, which is why minimisation follows.
    node_ptr formula = ExprMgr_not(exprs, ExprMgr_and(exprs, event, ExprMgr_not(exprs, blocked)));
    Prop_ptr prop = Prop_create_partial(env, formula, Prop_Ltl);
    Trace_ptr found = nullptr;
    // An error of the checker unwinds to the caller's recovery point; the
    // property is released on the way.
    try {
      if (build_empty_fsm) give_empty_machines(env, prop);
      check_ltl_quietly(env, prop);
      if (Prop_get_status(prop) == Prop_False && Prop_get_trace(prop) > 0) {
        // The check has just registered its counterexample, so it is the last one in the manager;
        // indices start at 0.
        found = TraceMgr_get_trace_at_index(traces, TraceMgr_get_size(traces) - 1);
      }
    } catch (...) {
      Prop_destroy(prop);
      throw;
    }
    // Read before the property is destroyed, because the decision to stop is taken afterwards.
    const PropStatus status = Prop_get_status(prop);
    Prop_destroy(prop);
    if (status != Prop_False) break;
    if (verbose_eq(env, 0)) {
      StreamMgr_print_output(streams, "+");
      StreamMgr_flush_streams(streams);
    }
    if (found == nullptr) {
      // A violation without a trace to read (counterexamples off): nothing
      // can be blocked. Reading the last registered trace instead blocked
      // the stale cut set of an earlier check again and again, and the loop
      // did not end (F (x = 3 & f2) after F (x = 3 & f1)).
      ErrorMgr_rpterr(ErrorMgr_of(env), "counterexamples are needed to compute cut sets");
    }
    Trace_ptr trace = found;
    node_ptr cut = trace_cut_set(env, trace, pred, true);
    // The empty cut set is a subset of all others, so nothing found before or later could remain
    // beside it and the search stops at once.
    if (ExprMgr_is_true(exprs, cut)) {
      if (verbose_eq(env, 0)) StreamMgr_print_output(streams, "]\n");
      return ExprMgr_true(exprs);
    }
    // F is stripped because a BDD can only encode the plain form. The trip through the BDD
    // simplifies the blocked sets, which keeps the next formula small: with f1 & f2 blocked and f1
    // found, (f1 & f2) | f1 comes back as just f1. F is then put back on the literals.
    node_ptr plain = convert_cutsets(env, ExprMgr_or(exprs, blocked, cut), true);
    bdd_handle b = BddEnc_expr_to_bdd(enc, plain, nullptr);
    node_ptr back = BddEnc_bdd_to_expr(enc, b);
    bdd_free(dd, b);
    blocked = convert_cutsets(env, Wff2Nnf(env, back), false);
    result = ExprMgr_or(exprs, result, trace_cut_set(env, trace, pred, false));
  }
  if (verbose_eq(env, 0)) StreamMgr_print_output(streams, "]\n");
  // Constants need no minimisation. A `known` of TRUE also ends here: it blocks every path, so the
  // first check finds no counterexample.
  if (ExprMgr_is_false(exprs, result) || ExprMgr_is_true(exprs, result)) return result;
  bdd_handle mcs = compute_minimal_cutsets(env, result, pred);
  node_ptr dnf = construct_dnf(env, mcs);
  bdd_free(dd, mcs);
  return dnf;
}

// The same loop started with nothing blocked, so its first pass looks for any path that shows the
// event.
node_ptr ComputeFaultsDeps_DBDD(TarvoEnv_ptr env, node_ptr event, SymbTable_ptr st, SaFaultPredicate pred,
                                bool build_empty_fsm)
{
  return compute_faults_deps_DBDD_int(env, event, st, ExprMgr_false(exprs_of(env)), pred, build_empty_fsm);
}

namespace {

// The bounded cut-set loop shared by the SAT and SMT engines: `check` runs
// the bounded search for a counterexample of not (E and not B) on the
// property; each counterexample gives the cut set of its last state, which
// is blocked in eventual form (made canonical through BDDs) for the next
// pass. Ends when no path is left within the bound.
node_ptr bounded_cut_set_loop(TarvoEnv_ptr env, node_ptr event, SaFaultPredicate pred,
                              const std::function<void(Prop_ptr)>& check)
{
  ExprMgr_ptr exprs = exprs_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  BddEnc_ptr enc = bdd_enc_of(env);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  TraceMgr_ptr traces = TraceMgr_of(env);
  node_ptr blocked = ExprMgr_false(exprs);
  node_ptr result = blocked;
  if (verbose_eq(env, 0)) {
    StreamMgr_print_output(streams, "[");
    StreamMgr_flush_streams(streams);
  }
  while (true) {
    node_ptr formula = ExprMgr_not(exprs, ExprMgr_and(exprs, event, ExprMgr_not(exprs, blocked)));
    Prop_ptr prop = Prop_create_partial(env, formula, Prop_Ltl);
    // The number of traces before the check tells afterwards whether this pass registered one, so
    // that a trace of an earlier pass is not read by mistake.
    const int before = TraceMgr_get_size(traces);
    // The engine's own lines are not shown: only the progress marks are.
    FILE* detached = StreamMgr_reset_output_stream(streams);
    // An error comes back as a false return instead of unwinding past this point, so the output
    // stream is reattached and the property destroyed before the exit below.
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { check(prop); });
    if (detached != nullptr) StreamMgr_set_output_stream(streams, detached);
    const PropStatus status = Prop_get_status(prop);
    Prop_destroy(prop);
    if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    // Any status but False ends the loop. As the search is bounded, cut sets that only show on
    // paths longer than the bound are not in the result.
    if (status != Prop_False) break;
    if (TraceMgr_get_size(traces) == before) {
      ErrorMgr_rpterr(ErrorMgr_of(env), "counterexamples are needed to compute cut sets");
    }
    if (verbose_eq(env, 0)) {
      StreamMgr_print_output(streams, "+");
      StreamMgr_flush_streams(streams);
    }
    Trace_ptr trace = TraceMgr_get_trace_at_index(traces, TraceMgr_get_size(traces) - 1);
    node_ptr cut = trace_cut_set(env, trace, pred, true);
    if (ExprMgr_is_true(exprs, cut)) {
      if (verbose_eq(env, 0)) StreamMgr_print_output(streams, "]\n");
      return ExprMgr_true(exprs);
    }
    node_ptr plain = convert_cutsets(env, ExprMgr_or(exprs, blocked, cut), true);
    bdd_handle b = BddEnc_expr_to_bdd(enc, plain, nullptr);
    node_ptr back = BddEnc_bdd_to_expr(enc, b);
    bdd_free(dd, b);
    blocked = convert_cutsets(env, Wff2Nnf(env, back), false);
    node_ptr found = trace_cut_set(env, trace, pred, false);
    if (verbose_gt(env, 0)) StreamMgr_nprint_output(streams, printer_of(env), "Cut Set: %N\n", found);
    result = ExprMgr_or(exprs, result, found);
  }
  if (verbose_eq(env, 0)) StreamMgr_print_output(streams, "]\n");
  if (ExprMgr_is_false(exprs, result) || ExprMgr_is_true(exprs, result)) return result;
  bdd_handle mcs = compute_minimal_cutsets(env, result, pred);
  node_ptr dnf = construct_dnf(env, mcs);
  bdd_free(dd, mcs);
  return dnf;
}

}  // namespace

node_ptr ComputeFaultsDeps_DSBMC(TarvoEnv_ptr env, node_ptr event, int bound, SaFaultPredicate pred)
{
  const int loop = Bmc_Utils_GetAllLoopbacks();
  // Only the solving step is specific to this engine: every loopback is tried within the bound,
  // and the shared loop does the rest.
  return bounded_cut_set_loop(env, event, pred, [&](Prop_ptr prop) {
    Bmc_SBMCGenSolveLtl(env, prop, bound, loop, true, true, 0, nullptr);
  });
}

namespace {

// The LTL bounded search of the SMT engine over one property, bounds 0 to
// k: the fault variables are preferred false at every step, so the solver
// tries paths with few faults first. A path found sets the property False
// and attaches its trace.
void dbmc_search(TarvoEnv_ptr env, TruxEnc_ptr enc, Prop_ptr prop, int k, int loopback, NodeList_ptr faults)
{
  // A property with a verdict is left alone, so a caller has to pass a newly made one for each
  // search.
  if (Prop_get_status(prop) != Prop_Unchecked) return;
  OptsHandler_ptr opts = OptsHandler_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  OStream_ptr out = StreamMgr_get_output_ostream(streams);
  Logger_ptr log = Logger_of(env);
  MasterPrinter_ptr printer = printer_of(env);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  const PropPrintFormat format = (PropPrintFormat)get_prop_print_method(opts);
  TruxEnc_reset_assertions(enc);
  SexpFsm_ptr fsm = Prop_compute_ground_sexp_fsm(env, prop);
  SymbTable_ptr st = SexpFsm_get_symb_table(fsm);
  // Flattened first: the predicate normaliser works on flat expressions.
  node_ptr core = Prop_get_expr_core(prop);
  if (node_get_type(core) == CONTEXT) core = Compile_FlattenSexp(st, cdr(core), car(core));
  // The search looks for a path that satisfies the negated property, since such a path is a
  // counterexample to it.
  node_ptr nnf = trux_bmc_make_nnf(st, Wff_make_not(nodes_of(env), core));
  trux_env solver = TruxEnc_get_environment(enc);
  char text[16];
  Bmc_Utils_ConvertLoopFromInteger(loopback, text, sizeof text);
  // Bounds are tried from the shortest up and include k, so k = 10 gives up to 11 problems, and a
  // counterexample is found at the smallest bound that has one.
  for (int i = 0; i <= k; ++i) {
    const int l = Bmc_Utils_RelLoop2AbsLoop(loopback, i);
    if (verbose_gt(env, 0)) {
      if (Bmc_Utils_IsNoLoopback(l)) Logger_log(log, "\nGenerating problem with bound %d, no loopback...\n", i);
      else if (Bmc_Utils_IsAllLoopbacks(l)) Logger_log(log, "\nGenerating problem with bound %d, all possible loopbacks...\n", i);
      else Logger_log(log, "\nGenerating problem with bound %d, loopback %s...\n", i, text);
    }
    // A loop has to start before the last step. A single loopback that resolves to 2 is skipped at
    // bounds 0 to 2 and first tried at bound 3.
    if (Bmc_Utils_IsSingleLoopback(l) && l >= i) {
      StreamMgr_print_error(streams, "\nWarning: problem with bound %d and loopback %s is not allowed: skipped\n", i, text);
      continue;
    }
    node_ptr problem = Trux_Bmc_Gen_LtlProblem(fsm, enc, nnf, i, l);
    for (int t = 0; t <= TruxEnc_get_max_time(enc); ++t) {
      NODE_LIST_FOREACH(faults, it)
      {
        auto v = (node_ptr)NodeList_get_elem_at(faults, it);
        trux_term term = TruxEnc_term_from_timed_var(enc, v, t);
        // A variable for which the encoder gives no term at this step is skipped. The preference
        // only guides the branching order, so leaving one out does not change which paths exist.
        if (TRUX_ERROR_TERM(term)) continue;
        if (verbose_gt(env, 0)) StreamMgr_nprint_output(streams, printer, "Adding preferred variable %N at k=%d\n", v, t);
        trux_add_preferred_for_branching(solver, term, 0);
      }
    }
    // The problem of this bound is asserted inside its own backtrack point and removed by the
    // matching pop, on the satisfiable and the unsatisfiable path alike. Otherwise the next bound
    // would be solved together with the previous one.
    TruxEnc_push_backtrack_point(enc);
    if (TruxEnc_assert_expr(enc, problem) != 0) {
      ErrorMgr_rpterr(errors, "The SMT solver refused an assertion: %s\n", trux_last_error_message(solver));
    }
    const int r = TruxEnc_solve(enc);
    if (r == 1) {
      if (verbose_eq(env, 0)) {
        StreamMgr_print_output(streams, "+");
        StreamMgr_flush_streams(streams);
      }
      int index = -1;
      if (opt_counter_examples(opts)) {
        // The trace is extracted before the pop, while the assertions that its model satisfies are
        // still in the solver.
        index = Trux_Bmc_Utils_extract_register_trace(fsm, enc, TRACE_TYPE_CNTEXAMPLE, "TRUX BMC counterexample", i);
      }
      TruxEnc_pop_backtrack_point(enc);
      if (verbose_gt(env, 0)) {
        OStream_printf(out, "-- ");
        print_spec(out, prop, format);
        OStream_printf(out, "is false\n");
      }
      if (index >= 0) {
        if (verbose_gt(env, 1)) {
          OStream_printf(out, "-- as demonstrated by the following execution sequence\n");
          TraceMgr_execute_plugin(TraceMgr_of(env), nullptr, -1, index);
        }
        // The manager counts traces from 0 and the property from 1, so index 0 is stored as 1.
        Prop_set_trace(prop, index + 1);
      }
      Prop_set_status(prop, Prop_False);
      return;
    }
    // 1 means a path was found and 0 that there is none at this bound. Any other answer decides
    // neither, and treating it as "no path" could lose cut sets.
    if (r != 0) ErrorMgr_internal_error(errors, "Unexpected result from Parvend (%d)", r);
    if (verbose_gt(env, 0)) {
      // The suffix holds at most 15 characters.
      std::string suffix;
      if (Bmc_Utils_IsNoLoopback(l)) {
        suffix = " and no loop";
      } else if (!Bmc_Utils_IsAllLoopbacks(l)) {
        suffix = std::string(" and loop at ") + text;
      }
      if (suffix.size() > 15) suffix.resize(15);
      OStream_printf(out, "-- no counterexample found with bound %d%s", i, suffix.c_str());
      OStream_ptr log_stream = Logger_get_ostream(log);
      OStream_printf(log_stream, " for ");
      print_spec(log_stream, prop, format);
      OStream_printf(out, "\n");
    }
    TruxEnc_pop_backtrack_point(enc);
  }
}

}  // namespace

node_ptr ComputeFaultsDeps_DBMC(TarvoEnv_ptr env, node_ptr event, int bound, SaFaultPredicate pred,
                                bool build_empty_fsm)
{
  ExprMgr_ptr exprs = exprs_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  TraceMgr_ptr traces = TraceMgr_of(env);
  const int loopback = Bmc_Utils_ConvertLoopFromString(get_bmc_pb_loop(OptsHandler_of(env)), nullptr);
  if (verbose_gt(env, 0)) {
    StreamMgr_nprint_output(streams, printer_of(env), "%s: %N\n", "ComputeFaultsDeps_DBMC", event);
  }
  // These are the faults named in the event itself, and they serve only as branching preferences.
  // With an empty list the search still works, but no longer favours paths with few faults.
  NodeList_ptr faults = get_failure_variables(env, event, nullptr, pred);
  TraceMgr_register_evaluator(traces, BaseEvaluator_create());
  if (verbose_eq(env, 0)) {
    StreamMgr_print_output(streams, "[");
    StreamMgr_flush_streams(streams);
  }
  // The environment's SMT encoder when there is one; otherwise one of the
  // search's own over the BDD encoding.
  TruxEnc_ptr own = nullptr;
  TruxEnc_ptr enc = TarvoEnv_has_value(env, ENV_TRUX_ENCODER) ? (TruxEnc_ptr)TarvoEnv_get_value(env, ENV_TRUX_ENCODER)
                                                              : (own = trux_bmc_new_encoder(bdd_enc_of(env)));
  // The event, and one invariant "not C" per cut set C found: a path of the
  // next pass shows the event without any cut set found before.
  std::vector<Prop_ptr> made{Prop_create_partial(env, event, Prop_Ltl)};
  // `made` owns the properties and `set` only groups those that enter the conjunction. The
  // conjunctions built in the loop go into `made` but not into `set`.
  Set_t set = Set_MakeSingleton(made.front());
  node_ptr cut = nullptr;
  node_ptr result = ExprMgr_false(exprs);
  // Captures by reference, so it frees the set and the properties as they stand at the time of the
  // call. It must run once on each way out; the encoder is destroyed only if it was created here.
  auto release = [&] {
    Set_ReleaseSet(set);
    for (Prop_ptr p : made) Prop_destroy(p);
    NodeList_destroy(faults);
    if (own != nullptr) TruxEnc_destroy(own);
  };
  try {
    while (true) {
      if (cut != nullptr) {
        // The cut set is blocked in plain form as an invariant, so no single state of a later path
        // may have all its faults active. This differs from the other two loops, which block the
        // eventual form inside the formula.
        made.push_back(Prop_create_partial(env, ExprMgr_not(exprs, cut), Prop_Invar));
        set = Set_AddMember(set, made.back());
      }
      // Built anew in each pass, because the set has grown and because dbmc_search ignores a
      // property that already has a verdict.
      Prop_ptr prop = Reqan_get_conjunction(env, set);
      made.push_back(prop);
      if (build_empty_fsm) give_empty_scalar_machine(env, prop);
      const int before = TraceMgr_get_size(traces);
      dbmc_search(env, enc, prop, bound, loopback, faults);
      if (Prop_get_status(prop) != Prop_False) break;
      if (TraceMgr_get_size(traces) == before) {
        ErrorMgr_rpterr(ErrorMgr_of(env), "counterexamples are needed to compute cut sets");
      }
      cut = get_cutset(env, TraceMgr_get_trace_at_index(traces, TraceMgr_get_size(traces) - 1), pred);
      if (ExprMgr_is_true(exprs, cut)) {
        StreamMgr_print_output(streams, "]\n");
        release();
        return ExprMgr_true(exprs);
      }
      result = ExprMgr_or(exprs, result, cut);
      if (verbose_gt(env, 0)) StreamMgr_nprint_output(streams, printer_of(env), "Cut Set: %N\n", cut);
    }
  } catch (...) {
    release();
    throw;
  }
  release();
  StreamMgr_print_output(streams, "]\n");
  // The blocked sets were never simplified in this loop, so `result` may hold a set next to a
  // larger one found earlier; the minimisation removes the larger.
  if (ExprMgr_is_false(exprs, result) || ExprMgr_is_true(exprs, result)) return result;
  BddEnc_ptr enc_bdd = bdd_enc_of(env);
  bdd_handle mcs = compute_minimal_cutsets(env, result, pred);
  node_ptr dnf = construct_dnf(env, mcs);
  bdd_free(BddEnc_get_dd_manager(enc_bdd), mcs);
  return dnf;
}

// Works on a hybrid problem, given as an untyped pointer that must be a Hreltl. The cut sets are
// blocked by adding invariants to that same problem, and these are still in it when the function
// returns.
node_ptr ComputeFaultsDeps_HBMC(TarvoEnv_ptr env, void* hreltl_problem, SaFaultPredicate pred)
{
  auto problem = (Hreltl_ptr)hreltl_problem;
  ExprMgr_ptr exprs = exprs_of(env);
  TraceMgr_ptr traces = TraceMgr_of(env);
  node_ptr formulas = ExprMgr_true(exprs);
  Olist_ptr properties = Hreltl_get_hreltl_properties(problem);
  for (Oiter it = Olist_first(properties); !Oiter_is_end(it); it = Oiter_next(it)) {
    // The conjunction is built only to collect the fault variables that the properties mention; it
    // is not what gets checked.
    formulas = ExprMgr_and(exprs, formulas, car((node_ptr)Oiter_element(it)));
  }
  NodeList_ptr faults = get_failure_variables(env, formulas, nullptr, pred);
  Olist_ptr preferred = Olist_create();
  NODE_LIST_FOREACH(faults, it) Olist_append(preferred, NodeList_get_elem_at(faults, it));
  NodeList_destroy(faults);
  // The cut sets found, each as its faults in the order read.
  std::vector<std::vector<node_ptr>> found;
  node_ptr blocked = nullptr;
  bool empty_cut = false;
  while (true) {
    // Every path explained by the last cut set is excluded from now on.
    if (blocked != nullptr) HrcNode_add_invar_expr((HrcNode_ptr)problem, ExprMgr_not(exprs, blocked));
    const int before = TraceMgr_get_size(traces);
    hreltl_check_satisfiability(env, problem, false, true, HRELTL_SAT_BMC, preferred, true);
    // Only a satisfiable answer brings a new path. Unsatisfiable and undecided answers both end
    // the loop with the sets found so far.
    if (Hreltl_get_status(env) != HRELTL_STATUS_SAT) break;
    if (TraceMgr_get_size(traces) == before) {
      Olist_destroy(preferred);
      ErrorMgr_rpterr(ErrorMgr_of(env), "counterexamples are needed to compute cut sets");
    }
    Trace_ptr trace = TraceMgr_get_trace_at_index(traces, TraceMgr_get_size(traces) - 1);
    std::vector<node_ptr> cut = trace_faults(env, trace, pred);
    // A path without faults makes the sets found earlier irrelevant. The flag lets the loop end
    // normally, so that the preferred list is released in one place before TRUE is returned.
    if (cut.empty()) {
      empty_cut = true;
      break;
    }
    found.push_back(cut);
    blocked = cut_set_of(env, cut, false);
  }
  Olist_destroy(preferred);
  if (empty_cut) return ExprMgr_true(exprs);
  // A hybrid problem is checked without any BDD encoding of its variables
  // (the environment may have no BDD encoder at all): the cut sets are
  // minimised by inclusion on their explicit fault sets. (The BDD
  // minimisation crashed on FROZENVAR f1, f2, f3; CONSTRAINT F ((f1 & f2) | f3).)
  node_ptr result = ExprMgr_false(exprs);
  for (size_t i = 0; i < found.size(); ++i) {
    // If {f1, f2} was found first and {f1} later, the first is dropped because {f1} is smaller and
    // contained in it, while {f1} stays because f2 is not in it. A later set can thus remove an
    // earlier one, so this waits until the search is over.
    const std::unordered_set<node_ptr> si(found[i].begin(), found[i].end());
    bool minimal = true;
    for (size_t j = 0; j < found.size() && minimal; ++j) {
      if (i == j) continue;
      bool subset = true;
      for (node_ptr x : found[j]) subset = subset && si.count(x) != 0;
      // A strictly smaller set, or an equal one met earlier, covers it.
      if (subset && (found[j].size() < si.size() || j < i)) minimal = false;
    }
    if (minimal) result = ExprMgr_or(exprs, result, cut_set_of(env, found[i], false));
  }
  return result;
}

// Runs in two stages: a bounded search finds short cut sets quickly, then the BDD loop starts with
// them blocked and adds what the bound missed. The proxy may be null, in which case the event is
// not expanded and no proxy layer is set up.
node_ptr ComputeFaultsDeps_DBMC_BDD(TarvoEnv_ptr env, node_ptr event, int bound, SymbTable_ptr st,
                                    SaFaultPredicate pred, ReqanProxy_ptr proxy)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  ExprMgr_ptr exprs = exprs_of(env);
  if (verbose_gt(env, 0)) {
    StreamMgr_nprint_output(streams, printer_of(env), "%s: %N\n", "ComputeFaultsDeps_DBMC_BDD", event);
  } else if (verbose_eq(env, 0)) {
    StreamMgr_print_output(streams, "\n");
    StreamMgr_flush_streams(streams);
  }
  // Cut sets found by bounded parameter synthesis seed the BDD loop; without
  // that engine the loop starts from no known cut set (same result).
  node_ptr seed = ExprMgr_false(exprs);
  // The parameters of that search are the faults the event reads: an event
  // that reads none (its faults sit in the model's transitions) would be
  // searched with every fault free, whose cut sets are no seed.
  node_ptr expanded = event;
  if (proxy != nullptr) {
    // If the expansion fails, the error is caught and `expanded` keeps the original event, so the
    // test below still has an expression to read.
    ErrorMgr_protect(ErrorMgr_of(env),
                     [&] { expanded = Compile_FlattenSexpExpandDefine(ReqanProxy_get_symb_table(proxy), event, nullptr); });
  }
  // Definitions had to be expanded first, as a fault reached only through a DEFINE would not be
  // seen in the event as written. Only whether the list is empty matters, so it is freed right
  // away.
  node_ptr read = ComputeVariableListExpr(env, expanded, pred, nullptr);
  const bool reads_faults = read != nullptr;
  free_list(nodes_of(env), read);
  if (reads_faults) {
    seed = ComputeFaultsDeps_DPARAM(env, event, bound, pred, proxy, REQAN_PROXY_ALG_SAT_BMC);
  }
  if (verbose_ge(env, 2)) StreamMgr_nprint_output(streams, printer_of(env), "BMC: Cut Sets: %N\n", seed);
  const bool empty = proxy != nullptr && ReqanProxy_is_empty_fsm(proxy);
  // Must come before the BDD loop, which fetches the BDD encoder from the environment as it
  // starts.
  if (proxy != nullptr) ReqanProxy_set_up(proxy, REQAN_PROXY_LAYER_BDD);
  // The seed is in plain form and the loop expects the eventual one, hence the conversion. A seed
  // of FALSE passes through unchanged and blocks nothing.
  node_ptr result = compute_faults_deps_DBDD_int(env, event, st, convert_cutsets(env, seed, false), pred, empty);
  if (verbose_ge(env, 2)) StreamMgr_nprint_output(streams, printer_of(env), "BDD: Cut Sets: %N\n", result);
  return result;
}

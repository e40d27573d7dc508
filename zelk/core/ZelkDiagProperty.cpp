// Property diagnosis: evaluation of contract formulas on stored traces and
// the explanations of zelk_debug_property (which assumptions, guarantees,
// sub-formulas and sub-contracts hold on a counterexample or witness).
#include "zelk/core/ZelkDiagProperty.h"

#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "dravin/core/hreltl/hreltlWalkers.h"
#include "kavri/core/compile/KavriWalkers.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/parvend/parvend.h"
#include "kavri/core/time/walker/TimedFlattener.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/enc.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/utils/array.h"
#include "zelk/core/walkers/ZelkWalkers.h"
#include "kavri/core/ltlmc/ltlmc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/Problem.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/Zelk2Hrc.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ZelkSyntacticCheck.h"
#include "zelk/core/ZelkValidationProp.h"
#include "zelk/core/ZelkValidationPropResolve.h"
#include "zelk/core/prop/ZelkProp.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/utils/ZelkWarning.h"

using namespace zelk_int;

namespace {

ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

// Prints on the output stream, "%N" taking nodes.
template <typename... A>
void out(TarvoEnv_ptr env, const char* fmt, A... args)
{
  StreamMgr_nprint_output(StreamMgr_of(env), printer_of(env), fmt, args...);
}

// How much of the hierarchy a formula's symbol table has to cover: the component's own interface,
// the component with its direct subcomponents, or everything below it as well.
enum class Problem { Interface, Refinement, Whole };

// A new contract symbol table populated from one problem of the component.
SymbTable_ptr problem_table(ZelkSpec_ptr spec, ZelkComponent_ptr component, Problem kind)
{
  // The caller owns the returned table and releases it with ZelkSymbTable_destroy, unless it hands
  // the table to the environment. The pointers start as null because the protected block can stop
  // after any step, and the clean-up must know what was built.
  TarvoEnv_ptr env = env_of(spec);
  Zelk2Hrc_ptr tr = Zelk2Hrc_create(spec, ZelkComponent_get_name(component));
  HrcNode_ptr hrc = nullptr;
  SymbTable_ptr st = ZelkSymbTable_create(env);
  FlatHierarchy_ptr fh = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    switch (kind) {
      case Problem::Interface: hrc = Zelk2Hrc_build_interface_problem_hrc(tr); break;
      case Problem::Refinement: hrc = Zelk2Hrc_build_refinement_problem_hrc(tr); break;
      case Problem::Whole: hrc = Zelk2Hrc_get_hrc_node(tr, false); break;
    }
    // Flattening is run for its effect on st, which it fills with the problem's symbols. The flat
    // hierarchy it returns is a by-product and is dropped below.
    fh = HrcToFlatHierarchy(env, st, hrc, nullptr);
  });
  if (fh != nullptr) FlatHierarchy_destroy(fh);
  if (hrc != nullptr) HrcNode_destroy_recur(hrc);
  Zelk2Hrc_destroy(tr);
  if (!ok) {
    // A failure inside the block is passed on only after the half-filled table and the translation
    // objects are gone.
    ZelkSymbTable_destroy(st);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  return st;
}

// The refinement problem's table, or the whole hierarchy's when the
// trace's language does not cover the former.
SymbTable_ptr build_refinement_symbtable(ZelkSpec_ptr spec, ZelkComponent_ptr component, SymbTable_ptr trace_st)
{
  // The smaller table is tried first. The larger one is returned without a test against the trace,
  // so the caller has to check inclusion itself.
  SymbTable_ptr st = problem_table(spec, component, Problem::Refinement);
  if (SymbTable_is_included(st, trace_st)) return st;
  ZelkSymbTable_destroy(st);
  return problem_table(spec, component, Problem::Whole);
}

// Evaluates one LTL property on one trace by building a symbol table that fits both, flattening
// the formula against it, and lending that table to the environment while the LTL evaluation runs.
// The result is 0 when the formula holds, 1 when it fails and -1 when it is undecided. The caller
// keeps ownership of prop and trace.
int check_formula_on_trace(ZelkSpec_ptr spec, ZelkComponent_ptr component, Prop_ptr prop, Trace_ptr trace,
                           int loopback, bool smt)
{
  TarvoEnv_ptr env = env_of(spec);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  // Traces of hybrid time are sequences of points and open intervals whose
  // formulas (derivatives, events, continuity) the discrete evaluation does
  // not read: they are refused rather than misread.
  if (ZelkTimeDomain_get_time_domain(env) == ZELK_TIME_HYBRID && !ZelkSpec_is_bdd_algo_supported(spec)) {
    Zelk_warning_or_error_message(env, false,
                                  "Error: formulas of a specification with continuous ports, derivatives or event "
                                  "clocks are not evaluated on traces in hybrid time\n");
  }
  set_dynamic_reorder(OptsHandler_of(env));
  node_ptr e = Prop_get_expr_core(prop);
  SymbTable_ptr trace_st = Trace_get_symb_table(trace);
  SymbTable_ptr st;
  // The deepest symbols are looked for first, since a formula that reaches two levels down needs
  // the whole hierarchy even if it also mentions direct subcomponents.
  if (ZelkSyntacticCheck_contains_subsubcomponent_symbols(component, e)) {
    st = problem_table(spec, component, Problem::Whole);
  } else if (ZelkSyntacticCheck_contains_subcomponent_symbols(component, e)) {
    st = build_refinement_symbtable(spec, component, trace_st);
  } else {
    st = problem_table(spec, component, Problem::Interface);
    // A formula over the interface alone can still be judged on a trace made for the refinement
    // problem, whose symbols may differ from the interface problem's. A mismatch therefore leads
    // to the next larger table and not yet to an error.
    if (!SymbTable_is_included(st, trace_st)) {
      ZelkSymbTable_destroy(st);
      st = build_refinement_symbtable(spec, component, trace_st);
    }
  }
  // The final test for all three paths: every symbol of the table must be known to the trace, or
  // the evaluation would ask for values that the trace does not have.
  if (!SymbTable_is_included(st, trace_st)) {
    ZelkSymbTable_destroy(st);
    Zelk_warning_or_error_message(env, false, "The language of the trace %d and the property '%N' are different. \n",
                                  Trace_get_id(trace), Prop_get_expr(prop));
  }
  // In the old format the formula's names are used without a prefix. Otherwise they are placed
  // under the component's module instance, where the translated model declares its variables.
  node_ptr ctx = opt_zelk_old_smv_format(env)
                     ? nullptr
                     : CompileFlatten_concat_contexts(env, nullptr,
                                                      ZelkImplementation_get_module_instance_name(env, component));
  node_ptr f = nullptr;
  // Flattening can fail on a name that the table does not know. The environment has not been
  // changed at this point, so releasing st is all the clean-up needed before the failure is passed
  // on.
  if (!ErrorMgr_protect(errors, [&] { f = Compile_FlattenSexp(st, ZelkNode_remove_nil_context_from_expr(env, e), ctx); })) {
    ZelkSymbTable_destroy(st);
    ErrorMgr_tarvo_exit(errors, 1);
  }
  // The evaluation runs on a temporary property around the flattened formula, so the caller's
  // property keeps its original expression.
  Prop_ptr p = Prop_create_partial(env, f, Prop_Ltl);
  // The formula's table becomes the environment's, with a flat hierarchy
  // of its variables.
  auto kept = TarvoEnv_has_value(env, ENV_SYMB_TABLE) ? (SymbTable_ptr)TarvoEnv_remove_value(env, ENV_SYMB_TABLE)
                                                      : nullptr;
  TarvoEnv_set_value(env, ENV_SYMB_TABLE, st);
  FlatHierarchy_ptr fh = zs_create_flat_hierarchy_with_language(env, st);
  TarvoEnv_set_value(env, ENV_FLAT_HIERARCHY, fh);
  // The flattener is started after the new table and hierarchy are in place, so that it works with
  // them and not with the former ones.
  CompileFlatten_init_flattener(env);
  int r = -1;
  const bool ok = ErrorMgr_protect(errors, [&] {
    ZelkSymbTable_begin_check(env, st, fh);
    r = Ltlmc_check_ltlspec_on_trace(env, p, trace, loopback, smt);
  });
  // Everything the evaluation built goes, and the packages that memoise
  // over the formula's table start again.
  ZelkSymbTable_end_check(env, prop);
  Prop_destroy(p);
  // The former table is restored before a failure is passed on, so both outcomes leave the
  // environment with the table it had on entry.
  ZelkSymbTable_restore_table(env, kept);
  if (!ok) ErrorMgr_tarvo_exit(errors, 1);
  return r;
}

/* ------------------------------------------------------ explanations */

struct Debugger {
  // State shared by the explanation functions for one debug request. Control goes from debug_one
  // to the function for the property's category, which splits the property into formulas; each
  // formula then passes through evaluate. With summary set, formulas that hold are not reported
  // and only failures are printed.
  ZelkSpec_ptr spec;
  TarvoEnv_ptr env;
  bool summary;

  Trace_ptr trace_of(Prop_ptr p) const
  {
    // Trace numbers in properties start at 1 and the manager's indices at 0, so trace 3 is found
    // at index 2.
    return TraceMgr_get_trace_at_index(TraceMgr_of(env), Prop_get_trace(p) - 1);
  }

  // 0 holds, 1 fails, -1 undecided; only this caller's lines are printed.
  int evaluate(node_ptr f, Trace_ptr trace)
  {
    const int n = Trace_get_id(trace);
    ZelkComponent_ptr c = ZelkSpec_get_comp_info_from_trace(spec, n - 1);  // by trace index
    // Without a component recorded for the trace there is no language to read the formula in, so
    // the answer is undecided and the callers print no verdict.
    if (c == nullptr) return -1;
    Prop_ptr p = Prop_create_partial(env, f, Prop_Ltl);
    StreamMgr_ptr streams = StreamMgr_of(env);
    // The output stream is set aside so that messages from the checker do not mix with the
    // explanation. It is put back before the result or a failure leaves this function.
    FILE* saved = StreamMgr_reset_output_stream(streams);
    int r = -1;
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      // The first loopback of the trace is used, and the choice of engine follows what the
      // specification requires, not a choice by the user.
      r = check_formula_on_trace(spec, c, p, trace, Trace_get_first_loopback_from(trace, nullptr),
                                 ZelkSpec_is_parvend_required(spec));
    });
    if (saved != nullptr) StreamMgr_set_output_stream(streams, saved);
    Prop_destroy(p);
    if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    return r;
  }

  // An undecided result of -1 prints nothing, with or without summary.
  void print_result(int r, bool assumption, node_ptr f, int n)
  {
    if (r == 1) {
      out(env,
          assumption ? "   Assumption:  \"%N\" is not satisfied on trace \"%d\"\n"
                     : "   Guarantee:   \"%N\" is not satisfied on trace \"%d\"\n",
          f, n);
    } else if (r == 0 && !summary) {
      out(env,
          assumption ? "   Assumption:  \"%N\" is satisfied on trace \"%d\"\n"
                     : "   Guarantee:   \"%N\" is satisfied on trace \"%d\"\n",
          f, n);
    }
  }

  // The list keeps the order in which formulas are found, which is the order of the report. The
  // set serves only to drop duplicates and holds normalised nodes, so two spellings with the same
  // normal form are listed once, as first written.
  struct SubFormulas {
    std::vector<node_ptr> list;
    std::unordered_set<node_ptr> seen;  // normalised forms
  };

  bool mark(SubFormulas& s, node_ptr f)
  {
    // True only the first time a formula is seen; callers stop there on false, which also cuts off
    // its sub-formulas.
    return s.seen.insert(ZelkNode_normalize(env, f)).second;
  }

  // Splits a temporal formula into smaller temporal ones and does not enter the operand as a
  // formula of its own. For G ((a & b) & c) the list becomes the formula itself, G (a & b), G a, G
  // b and G c, so a failure can be traced to the conjunct that breaks it.
  void collect_temporal_subformulas(SubFormulas& s, node_ptr f)
  {
    if (!mark(s, f)) return;
    s.list.push_back(f);
    NodeMgr_ptr nodes = nodes_of(env);
    node_ptr a = car(f);
    switch (node_get_type(f)) {
      case OP_GLOBAL:
        if (a == nullptr) return;
        // Globally distributes over a conjunction: the whole holds exactly when both parts hold,
        // so at least one part fails whenever the whole does.
        if (node_get_type(a) == AND) {
          collect_temporal_subformulas(s, NodeMgr_find_node(nodes, OP_GLOBAL, car(a), nullptr));
          collect_temporal_subformulas(s, NodeMgr_find_node(nodes, OP_GLOBAL, cdr(a), nullptr));
        } else if (node_get_type(a) == IFF) {
          // An equivalence is split into its two directions, which shows the one that fails. The
          // new formulas are added directly and not by recursion, so they are not split further.
          ExprMgr_ptr exprs = exprs_of(env);
          for (node_ptr g : {NodeMgr_find_node(nodes, OP_GLOBAL, ExprMgr_implies(exprs, car(a), cdr(a)), nullptr),
                             NodeMgr_find_node(nodes, OP_GLOBAL, ExprMgr_implies(exprs, cdr(a), car(a)), nullptr)}) {
            if (mark(s, g)) s.list.push_back(g);
          }
        }
        return;
      case OP_FUTURE:
        // The operands are examined under the same operator, as F a and F b for F (a | b). A
        // conjunction is not split here, because F a and F b can both hold at different moments
        // while F (a & b) fails.
        if (a != nullptr && (node_get_type(a) == OR || node_get_type(a) == IMPLIES)) {
          collect_temporal_subformulas(s, NodeMgr_find_node(nodes, OP_FUTURE, car(a), nullptr));
          collect_temporal_subformulas(s, NodeMgr_find_node(nodes, OP_FUTURE, cdr(a), nullptr));
        }
        return;
      default: return;
    }
  }

  // Walks the Boolean structure from the top and hands over to the temporal splitter at the first
  // temporal operator. For (a & G b) -> c the list is the whole formula, a & G b, a, G b and c.
  // Other operators, negation among them, are listed but not entered.
  void collect_sub_formulas(SubFormulas& s, node_ptr f)
  {
    if (f == nullptr) return;
    if (Node_is_temporal_op(f)) {
      collect_temporal_subformulas(s, f);
      return;
    }
    if (!mark(s, f)) return;
    s.list.push_back(f);
    switch (node_get_type(f)) {
      case IMPLIES: case IFF: case OR: case AND:
        collect_sub_formulas(s, car(f));
        collect_sub_formulas(s, cdr(f));
        return;
      default: return;
    }
  }

  void check_subformulas(node_ptr f, Trace_ptr trace)
  {
    SubFormulas s;
    collect_sub_formulas(s, f);
    // Happens only for a null formula, since any other formula is itself the first entry of the
    // list.
    if (s.list.empty()) {
      out(env, "   No subformulas\n");
      return;
    }
    out(env, "   Debugging subformulas... \n");
    const int n = Trace_get_id(trace);
    // The first entry is the whole formula, so its verdict heads the list, followed by those of
    // its parts. Undecided entries are passed over silently.
    for (node_ptr g : s.list) {
      const int r = evaluate(g, trace);
      if (r == 1) out(env, "     Subformula \"%N\" is not satisfied on trace \"%d\" \n", g, n);
      else if (r == 0 && !summary) out(env, "     Subformula \"%N\" is satisfied on trace \"%d\" \n", g, n);
    }
  }

  // Evaluates and reports one assumption or guarantee.
  void assume_or_guarantee(node_ptr f, bool assumption, Trace_ptr trace, bool with_subformulas)
  {
    print_result(evaluate(f, trace), assumption, f, Trace_get_id(trace));
    if (with_subformulas) check_subformulas(f, trace);
  }

  // Reports the assumption and guarantee of every other subcontract that refines the contract
  // under debug. Members that cannot be resolved to a component or to a contract are skipped, and
  // the rest are still reported.
  void check_subcontracts(ZelkProp_ptr zp, Trace_ptr trace)
  {
    ZelkComponent_ptr k = ZelkProp_get_component(zp);
    ZelkContract_ptr c = ZelkProp_get_contract(zp);
    ZelkContract_ptr d = ZelkProp_get_subcontract(zp);
    Set_t set = ZelkComponent_get_contract_refinement(k, c);
    // A contract with no refinement set is implemented directly, so there is nothing to report.
    if (set == nullptr) return;
    for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      auto member = (node_ptr)Set_GetMember(set, it);
      // The subcontract whose environment is under debug is left out, because its assumption is
      // the very thing the proof obligation is about.
      if (d != nullptr && ZelkNode_symbol_names_equal(member, ZelkContract_get_id(d))) continue;
      // A member names the contract under its instance. The context gives the instance, which
      // leads to the component, and the remaining name finds the contract in that component.
      node_ptr inst = ZelkNode_pop_context(env, member);
      ZelkComponent_ptr sub = ZelkSpec_get_subsubcomponent_by_symbol(spec, k, inst);
      if (sub == nullptr) continue;
      ZelkContract_ptr sk = ZelkComponent_get_contract(sub, ZelkNode_uncontextualize_symbol(env, member));
      if (sk == nullptr) continue;
      SymbTable_ptr st = ZelkComponent_get_symb_table(k);
      // The formula is written in the subcomponent's own names. It is first prefixed with the
      // instance and then has the connections of the enclosing component applied, because it is
      // evaluated on that component's trace. The order matters: connections are stated for the
      // prefixed names.
      node_ptr a = ZelkComponent_apply_connection(
          k, ZelkComponent_prefix_comp_vars(ZelkContract_get_assumption(sk), sub, inst, st));
      node_ptr g = ZelkComponent_apply_connection(
          k, ZelkComponent_prefix_comp_vars(ZelkContract_get_guarantee(sk), sub, inst, st));
      StreamMgr_reset_indent_size(StreamMgr_of(env));
      out(env, "  Debugging subcontract \"%N\" \n", member);
      assume_or_guarantee(a, true, trace, true);
      assume_or_guarantee(g, false, trace, true);
    }
  }

  // A subcontract on the property means that its environment is under proof, so the goal is its
  // assumption. Without one the contract's implementation is under proof and the goal is its
  // guarantee. In both cases the contract's own assumption is shown first, as the premise of the
  // proof.
  void debug_proof_oblig(ZelkProp_ptr zp, Trace_ptr trace)
  {
    StreamMgr_ptr streams = StreamMgr_of(env);
    ZelkComponent_ptr k = ZelkProp_get_component(zp);
    ZelkContract_ptr c = ZelkProp_get_contract(zp);
    ZelkContract_ptr d = ZelkProp_get_subcontract(zp);
    if (c == nullptr) return;
    node_ptr s;
    StreamMgr_reset_indent_size(streams);
    if (d != nullptr) {
      out(env, "\n Debugging environment of subcontract \"%N\" in contract \"%N\" on component \"%N\": \n",
          ZelkContract_get_id(d), ZelkContract_get_id(c), ZelkComponent_get_name(k));
      StreamMgr_reset_indent_size(streams);
      out(env, "  Debugging assumption of contract \"%N\" \n", ZelkContract_get_id(c));
      assume_or_guarantee(ZelkComponent_apply_connection(k, ZelkContract_get_assumption(c)), true, trace, true);
      StreamMgr_reset_indent_size(streams);
      out(env, "  Debugging assumption of subcontract \"%N\" \n", ZelkContract_get_id(d));
      // Both branches leave their goal in s. They print only its verdict, since the shared call
      // after the branches goes through its sub-formulas once.
      s = ZelkComponent_apply_connection(k, ZelkContract_get_assumption(d));
      print_result(evaluate(s, trace), true, s, Trace_get_id(trace));
    } else {
      out(env, "\n Debugging implementation of contract \"%N\" in component \"%N\": \n", ZelkContract_get_id(c),
          ZelkComponent_get_name(k));
      StreamMgr_reset_indent_size(streams);
      out(env, "  Debugging contract \"%N\" \n", ZelkContract_get_id(c));
      assume_or_guarantee(ZelkComponent_apply_connection(k, ZelkContract_get_assumption(c)), true, trace, true);
      s = ZelkComponent_apply_connection(k, ZelkContract_get_guarantee(c));
      print_result(evaluate(s, trace), false, s, Trace_get_id(trace));
    }
    check_subformulas(s, trace);
    check_subcontracts(zp, trace);
  }

  // Finds the validation property behind a property by the last part of its name, printed as text
  // for the lookup. Null means the property has no name or the component has no entry for it.
  ZelkValidationProp_ptr validation_prop_of(ZelkProp_ptr zp)
  {
    node_ptr name = Prop_get_name(ZelkProp_get_prop(zp));
    if (name == nullptr) return nullptr;
    char* last = Zelk_sprint(env, ZelkNode_uncontextualize_symbol(env, name));
    ZelkValidationProp_ptr v = ZelkComponent_get_validation_prop(ZelkProp_get_component(zp), last);
    // The printed name belongs to this function and is needed only for the lookup.
    free(last);
    return v;
  }

  // Reports each formula that the validation property is built from and, for entailment and
  // possibility, the assertion as well. A consistency check asks only whether the formulas fit
  // together, so it has no assertion to show.
  void debug_entailment_or_possibilty(ZelkProp_ptr zp, Trace_ptr trace)
  {
    ZelkValidationProp_ptr v = validation_prop_of(zp);
    if (v == nullptr) return;
    const int kind = ZelkValidationProp_get_validation_type(v);
    const char* heading = kind == ZELK_VALIDATION_ENTAILMENT ? "\n Debugging entailment \"%N\" in component \"%N\" with index \"%d\"... \n"
                          : kind == ZELK_VALIDATION_POSSIBILITY
                              ? "\n Debugging possibility \"%N\" in component \"%N\" with index \"%d\"... \n"
                              : "\n Debugging consistency \"%N\" in component \"%N\" with index \"%d\"... \n";
    out(env, heading, ZelkValidationProp_get_prop_id(v), ZelkComponent_get_name(ZelkProp_get_component(zp)),
        ZelkProp_get_prop_id(zp));
    out(env, "   Debugging properties... \n");
    const int n = Trace_get_id(trace);
    Olist_ptr fids = ZelkValidationProp_get_resolved_fid(env, v);
    std::vector<std::pair<node_ptr, node_ptr>> pairs;
    for (Oiter it = Olist_first(fids); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto pair = (Pair_ptr)Oiter_element(it);
      // The node pointers are moved to a local vector and the pairs and the list released before
      // the first evaluation, which can leave early through the error manager.
      pairs.emplace_back((node_ptr)Pair_get_first(pair), (node_ptr)Pair_get_second(pair));
      Pair_destroy(pair);
    }
    Olist_destroy(fids);
    for (auto& [id, f] : pairs) {
      out(env, "   Debugging property \"%N\" \n", id);
      const int r = evaluate(f, trace);
      if (r == 1) out(env, "      \"%N\" is not satisfied on trace \"%d\" \n", f, n);
      else if (r == 0 && !summary) out(env, "      \"%N\" is satisfied on trace \"%d\" \n", f, n);
      check_subformulas(f, trace);
    }
    if (kind != ZELK_VALIDATION_CONSISTENCY) {
      out(env, "   Debugging assertion \"%N\" \n", ZelkValidationProp_get_assertion(v));
      // The heading shows the assertion as it was written, while the evaluation needs its resolved
      // form. No separate verdict is printed, as the sub-formula list starts with the assertion
      // itself.
      check_subformulas(ZelkValidationProp_get_assertion_resolved(env, v), trace);
    }
  }

  // Chooses the explanation by category. A property without a trace has nothing to be evaluated on
  // and produces no output, and neither do categories that are not listed here.
  void debug_one(ZelkProp_ptr zp, int index)
  {
    Prop_ptr p = ZelkProp_get_prop(zp);
    Trace_ptr trace = trace_of(p);
    const int category = ZelkProp_get_category_prop(zp);
    switch (category) {
      case ZELK_PROP_PROOF_OBLIGATION:
        if (trace == nullptr) return;
        out(env, "\nDebugging proof obligation \"%N\" with index \"%d\"...", Prop_get_name(p), index);
        debug_proof_oblig(zp, trace);
        return;
      case ZELK_PROP_ENTAILMENT:
      case ZELK_PROP_POSSIBILITY:
      case ZELK_PROP_CONSISTENCY:
        if (trace == nullptr) return;
        debug_entailment_or_possibilty(zp, trace);
        return;
      case ZELK_PROP_ASSUMPTION:
      case ZELK_PROP_GUARANTEE: {
        if (trace == nullptr) return;
        ZelkComponent_ptr c = ZelkProp_get_component(zp);
        node_ptr s = ZelkComponent_apply_connection(c, Prop_get_expr_core(p));
        ZelkContract_ptr k = ZelkProp_get_contract(zp);
        // Without a contract behind it, the property's own name is used in the heading.
        node_ptr kid = k != nullptr ? ZelkContract_get_id(k) : Prop_get_name(p);
        out(env,
            category == ZELK_PROP_ASSUMPTION
                ? "\n Debugging assumption of contract \"%N\" in component \"%N\" with index \"%d\"... \n Assumption: %N \n"
                : "\n Debugging guarantee of contract \"%N\" in component \"%N\" with index \"%d\"... \n Guarantee: %N \n",
            kid, ZelkComponent_get_name(c), index, s);
        // The whole formula is the first entry of the list, so no separate verdict line is needed.
        check_subformulas(s, trace);
        return;
      }
      default: return;
    }
  }
};

}  // namespace

// The public entry to the evaluation above, with the same arguments and results.
int zelk_diag_prop_check_formula_on_trace(ZelkSpec_ptr spec, ZelkComponent_ptr component, Prop_ptr prop,
                                          Trace_ptr trace, int loopback, bool smt)
{
  return check_formula_on_trace(spec, component, prop, trace, loopback, smt);
}

// An index of -1 asks for all properties; any other index selects one. The return value is 0 in
// every case, including a missing database or an unknown index, so it does not tell whether
// something was printed.
int zelkDiagProperty_debug_prop(ZelkSpec_ptr spec, int index, bool summary)
{
  TarvoEnv_ptr env = env_of(spec);
  StreamMgr_reset_indent_size(StreamMgr_of(env));
  ZelkPropDbAccessor_ptr db = ZelkPropDb_of(env);
  if (db == nullptr) return 0;
  Debugger d{spec, env, summary};
  if (index != -1) {
    // A property asked for by index is explained whatever its status, provided it has a trace.
    ZelkProp_ptr zp = ZelkPropDbAccessor_get_prop_at_index(db, index);
    if (zp != nullptr) d.debug_one(zp, index);
    return 0;
  }
  // These start values describe an empty range, for which the loop would not run at all.
  int first = 0, last = -1;
  ProblemDbAccessor_get_indices_range(db, &first, &last);
  for (int i = first; i <= last; ++i) {
    if (!ProblemDbAccessor_is_index_valid(db, i)) continue;
    ZelkProp_ptr zp = ZelkPropDbAccessor_get_prop_at_index(db, i);
    // The full run is limited to failed proof obligations and entailments. Other categories, such
    // as possibility or consistency, are explained only when asked for by index.
    if (zp == nullptr || ZelkProp_get_status(zp) != ZELK_PROP_NOT_OK) continue;
    const int category = ZelkProp_get_category_prop(zp);
    if (category != ZELK_PROP_PROOF_OBLIGATION && category != ZELK_PROP_ENTAILMENT) continue;
    d.debug_one(zp, i);
  }
  return 0;
}

// Finds the contract property around q, answers from the verdicts already stored for this trace if
// it can, and otherwise evaluates the formula and stores the verdict. The result tells whether the
// request was handled, not whether the property holds: 0 covers both verdicts and a reported
// language mismatch, while 1 means no matching property, no validation property, or an undecided
// evaluation.
int zelkDiagProperty_check_formula_on_trace(ZelkSpec_ptr spec, Prop_ptr q, Trace_ptr trace, int loopback, bool smt)
{
  TarvoEnv_ptr env = env_of(spec);
  ZelkPropDbAccessor_ptr db = ZelkPropDb_of(env);
  // The contract property wrapping q (core properties do not always carry
  // their database index).
  ZelkProp_ptr z = nullptr;
  int first = 0, last = -1;
  if (db != nullptr) ProblemDbAccessor_get_indices_range(db, &first, &last);
  for (int i = first; i <= last && z == nullptr; ++i) {
    if (!ProblemDbAccessor_is_index_valid(db, i)) continue;
    ZelkProp_ptr zp = ZelkPropDbAccessor_get_prop_at_index(db, i);
    // The comparison is by identity, so q must be the very object in the database and not a copy
    // of it.
    if (zp != nullptr && ZelkProp_get_prop(zp) == q) z = zp;
  }
  if (z == nullptr) return 1;
  const int n = Trace_get_id(trace);
  const int index = ZelkProp_get_prop_id(z);
  StreamMgr_ptr streams = StreamMgr_of(env);
  // Both verdicts are remembered by trace number, so asking again about the same pair costs no
  // evaluation.
  if (ZelkProp_is_member_on_trace_ok(z, n)) {
    StreamMgr_print_output(streams, "The property \"%d\" is satisfied on trace \"%d\".\n", index, n);
    return 0;
  }
  if (ZelkProp_is_member_on_trace_not_ok(z, n)) {
    StreamMgr_print_output(streams, "The property \"%d\" is not satisfied on trace \"%d\".\n", index, n);
    return 0;
  }
  ZelkComponent_ptr c = ZelkProp_get_component(z);
  ZelkComponent_ptr tc = ZelkSpec_get_comp_info_from_trace(spec, n - 1);  // by trace index
  // The trace must come from the same component as the property. Names are compared as node
  // pointers.
  if (tc == nullptr || c == nullptr || ZelkComponent_get_name(tc) != ZelkComponent_get_name(c)) {
    StreamMgr_print_error(streams, "The language of the trace %d and the property %d are different. \n", n, index);
    return 0;
  }
  Prop_ptr p = nullptr;
  if (ZelkProp_is_validation_prop(z)) {
    // The debugger is created only to reach the lookup by name; nothing is explained here.
    Debugger d{spec, env, false};
    ZelkValidationProp_ptr v = d.validation_prop_of(z);
    if (v == nullptr) return 1;
    p = ZelkValidationProp_resolve_formula(env, v);
  } else {
    // Contract properties are turned into a formula over the component's own ports by applying its
    // connections, and then wrapped in a temporary property. The validation branch above gets its
    // property from the resolver. In either case p belongs to this function and q is left
    // unchanged.
    node_ptr f = CompileFlatten_concat_contexts(env, nullptr, Prop_get_expr_core(q));
    p = Prop_create_partial(env, ZelkComponent_apply_connection(c, f), Prop_Ltl);
  }
  int r = -1;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { r = check_formula_on_trace(spec, c, p, trace, loopback, smt); });
  Prop_destroy(p);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  // Only a definite verdict is stored; an undecided one is left out, so a later call tries again.
  if (r == 0) {
    ZelkProp_add_trace_ok(z, n);
    return 0;
  }
  if (r == 1) {
    ZelkProp_add_trace_not_ok(z, n);
    return 0;
  }
  return 1;
}

// Runs the check above on every assumption and guarantee in the database, in index order, against
// one trace. Stored verdicts are reused, and each property adds its own verdict for the trace.
int zelkDiagProperty_check_spec_on_trace(ZelkSpec_ptr spec, Trace_ptr trace, int loopback, bool smt)
{
  TarvoEnv_ptr env = env_of(spec);
  ZelkPropDbAccessor_ptr db = ZelkPropDb_of(env);
  if (db == nullptr) return 0;
  int first = 0, last = -1;
  ProblemDbAccessor_get_indices_range(db, &first, &last);
  int r = 0;
  for (int i = first; i <= last; ++i) {
    if (!ProblemDbAccessor_is_index_valid(db, i)) continue;
    ZelkProp_ptr zp = ZelkPropDbAccessor_get_prop_at_index(db, i);
    // Proof obligations and validation properties are passed over, since a specification is judged
    // on a trace by its contracts' formulas.
    if (zp == nullptr || !ZelkProp_is_assumption_or_guarantee(zp)) continue;
    r = zelkDiagProperty_check_formula_on_trace(spec, ZelkProp_get_prop(zp), trace, loopback, smt);
  }
  return r;
}

// Evaluation of CTL and COMPUTE formulas into BDDs and numbers, and the
// checkers of CTL, COMPUTE and branching PSL properties.
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "base/ScopeGuard.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/trans/trans.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/mc/mcInt.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/lsList.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

// Restores the parser's current line on every return.
struct Evaluator {
  BddFsm_ptr fsm;
  BddEnc_ptr enc;
  // Borrowed from the encoding. The BDDs that eval returns are references in this manager, and
  // whoever called eval frees them.
  DDMgr_ptr dd;
  ErrorMgr_ptr errors;

  Evaluator(BddFsm_ptr f, BddEnc_ptr e)
      : fsm(f), enc(e), dd(BddEnc_get_dd_manager(e)), errors(ErrorMgr_of(mc_env_of(f))) {}

  // Leaves the whole of `n` to the encoder. A null result is reported here, so the other methods
  // use the handle without testing it.
  bdd_handle expr(node_ptr n, node_ptr context) {
    bdd_handle r = BddEnc_expr_to_bdd(enc, n, context);
    if (r == nullptr) ErrorMgr_rpterr(errors, "eval_ctl_spec: res = NULL after a call to \"eval\".");
    return r;
  }

  // Evaluates both operands and applies `op` under three signs, where 1 keeps a BDD and -1
  // complements it: `ls` for the left operand, `rhs` for the right one, `rs` for the result. One
  // BDD operation can thus serve several connectives. The sign step hands back a reference of its
  // own even for 1, which is why the operands and their signed forms are both freed.
  bdd_handle binary(node_ptr n, node_ptr ctx, bdd_handle (*op)(DDMgr_ptr, bdd_handle, bdd_handle), int rs, int ls,
                    int rhs) {
    bdd_handle a = eval(car(n), ctx);
    bdd_handle b = eval(cdr(n), ctx);
    // Evaluating the operands has recorded their nodes, so `n` is recorded again before `op` runs;
    // otherwise a message would name a subformula.
    ErrorMgr_set_the_node(errors, n);
    bdd_handle sa = BddEnc_eval_sign_bdd(enc, a, ls), sb = BddEnc_eval_sign_bdd(enc, b, rhs);
    bdd_handle r = op(dd, sa, sb);
    bdd_handle res = BddEnc_eval_sign_bdd(enc, r, rs);
    for (bdd_handle x : {a, b, sa, sb, r}) bdd_free(dd, x);
    return res;
  }

  // Computes a temporal operator of one operand, with `as` the sign of the operand and `rs` that
  // of the result. With both at -1 it gives the dual operator: not op(not a).
  bdd_handle unary_mod(node_ptr n, node_ptr ctx, bdd_handle (*op)(BddFsm_ptr, bdd_handle), int rs, int as) {
    bdd_handle a = eval(car(n), ctx);
    ErrorMgr_set_the_node(errors, n);
    bdd_handle sa = BddEnc_eval_sign_bdd(enc, a, as);
    bdd_handle r = op(fsm, sa);
    bdd_handle res = BddEnc_eval_sign_bdd(enc, r, rs);
    for (bdd_handle x : {a, sa, r}) bdd_free(dd, x);
    return res;
  }

  // The until operators have a set operation of their own for both path quantifiers, so no signs
  // are needed here.
  bdd_handle binary_mod(node_ptr n, node_ptr ctx, bdd_handle (*op)(BddFsm_ptr, bdd_handle, bdd_handle)) {
    bdd_handle a = eval(car(n), ctx);
    bdd_handle b = eval(cdr(n), ctx);
    ErrorMgr_set_the_node(errors, n);
    bdd_handle r = op(fsm, a, b);
    bdd_free(dd, a);
    bdd_free(dd, b);
    return r;
  }

  // Bounded form of unary_mod. The operand is car(n), and cdr(n) is a pair with the lower bound in
  // its car and the upper bound in its cdr.
  bdd_handle ternary_mod(node_ptr n, node_ptr ctx, bdd_handle (*op)(BddFsm_ptr, bdd_handle, int, int), int rs,
                         int as) {
    bdd_handle a = eval(car(n), ctx);
    // The bounds are expressions too, so they are evaluated to numbers in the same context as the
    // operand.
    const int inf = BddEnc_eval_num(enc, car(cdr(n)), ctx);
    const int sup = BddEnc_eval_num(enc, cdr(cdr(n)), ctx);
    ErrorMgr_set_the_node(errors, n);
    bdd_handle sa = BddEnc_eval_sign_bdd(enc, a, as);
    bdd_handle r = op(fsm, sa, inf, sup);
    bdd_handle res = BddEnc_eval_sign_bdd(enc, r, rs);
    for (bdd_handle x : {a, sa, r}) bdd_free(dd, x);
    return res;
  }

  // The bounded until nests its four parts in two pairs: car(n) holds the two operands and cdr(n)
  // the two bounds.
  bdd_handle quad_mod(node_ptr n, node_ptr ctx, bdd_handle (*op)(BddFsm_ptr, bdd_handle, bdd_handle, int, int)) {
    bdd_handle a = eval(car(car(n)), ctx);
    bdd_handle b = eval(cdr(car(n)), ctx);
    const int inf = BddEnc_eval_num(enc, car(cdr(n)), ctx);
    const int sup = BddEnc_eval_num(enc, cdr(cdr(n)), ctx);
    ErrorMgr_set_the_node(errors, n);
    bdd_handle r = op(fsm, a, b, inf, sup);
    bdd_free(dd, a);
    bdd_free(dd, b);
    return r;
  }

  bdd_handle eval(node_ptr n, node_ptr ctx) {
    if (n == nullptr) return bdd_true(dd);
    // Errors met below are reported at the line of this subformula. The scoped value puts the
    // outer line back as each recursive call ends, so the line is right again for the next
    // operand.
    ScopedValue line(tarvo_yylineno, node_get_lineno(n));
    // Tried before the switch, so a subtree free of temporal operators goes to the encoder as a
    // whole. The boolean cases below are therefore reached by formulas that have a temporal
    // operator somewhere beneath them.
    if (Wff_is_propositional(BaseEnc_get_symb_table(BASE_ENC(enc)), n, ctx, false)) return expr(n, ctx);
    switch (node_get_type(n)) {
      // The context node replaces the current context for its subtree; the outer one is not
      // combined with it.
      case CONTEXT: return eval(cdr(n), car(n));
      case AND: return binary(n, ctx, bdd_and, 1, 1, 1);
      case OR: return binary(n, ctx, bdd_or, 1, 1, 1);
      case XOR: return binary(n, ctx, bdd_xor, 1, 1, 1);
      // a -> b is computed as !a | b: the left sign is -1 and the operation is the disjunction.
      case IMPLIES: return binary(n, ctx, bdd_or, 1, -1, 1);
      // The equivalence is the complement of the exclusive or. With a and b both true, the xor is
      // false and the result sign -1 turns it into true.
      case IFF: return binary(n, ctx, bdd_xor, -1, 1, 1);
      // The same function as IFF, reached by complementing the right operand instead: with a and b
      // both true, a xor !b is true xor false, hence true.
      case XNOR: return binary(n, ctx, bdd_xor, 1, 1, -1);
      case NOT: {
        bdd_handle a = eval(car(n), ctx);
        bdd_handle sa = BddEnc_eval_sign_bdd(enc, a, 1);
        bdd_handle r = bdd_not(dd, sa);
        bdd_free(dd, a);
        bdd_free(dd, sa);
        return r;
      }
      case EX: return unary_mod(n, ctx, ex, 1, 1);
      case EF: return unary_mod(n, ctx, ef, 1, 1);
      case EG: return unary_mod(n, ctx, eg, 1, 1);
      // The universal operators are evaluated through their existential duals: AX p is !EX !p, AF
      // p is !EG !p and AG p is !EF !p. Note the crossing of F and G; pairing AF with ef would
      // compute another property.
      case AX: return unary_mod(n, ctx, ex, -1, -1);
      case AF: return unary_mod(n, ctx, eg, -1, -1);
      case AG: return unary_mod(n, ctx, ef, -1, -1);
      case EU: return binary_mod(n, ctx, eu);
      case AU: return binary_mod(n, ctx, au);
      case EBU: return quad_mod(n, ctx, ebu);
      case ABU: return quad_mod(n, ctx, abu);
      case EBF: return ternary_mod(n, ctx, ebf, 1, 1);
      case EBG: return ternary_mod(n, ctx, ebg, 1, 1);
      // The same duality with bounds: ABF p over a range is !EBG !p over that range, and ABG p is
      // !EBF !p.
      case ABF: return ternary_mod(n, ctx, ebg, -1, -1);
      case ABG: return ternary_mod(n, ctx, ebf, -1, -1);
      default: return expr(n, ctx);
    }
  }
};

OStream_ptr out_of(TarvoEnv_ptr env) { return StreamMgr_get_output_ostream(StreamMgr_of(env)); }

PropPrintFormat print_format(TarvoEnv_ptr env) { return (PropPrintFormat)get_prop_print_method(OptsHandler_of(env)); }

void log_evaluating(TarvoEnv_ptr env, Prop_ptr prop) {
  if (!opt_verbose_level_gt(OptsHandler_of(env), 0)) return;
  Logger_ptr logger = Logger_of(env);
  OStream_ptr s = Logger_get_ostream(logger);
  OStream_printf(s, "evaluating ");
  print_spec(s, prop, print_format(env));
  OStream_printf(s, "\n");
}

}  // namespace

bdd_handle eval_ctl_spec(BddFsm_ptr fsm, BddEnc_ptr enc, node_ptr formula, node_ptr context) {
  Evaluator e(fsm, enc);
  return e.eval(formula, context);
}

int eval_compute(BddFsm_ptr fsm, BddEnc_ptr enc, node_ptr formula, node_ptr context) {
  ErrorMgr_ptr errors = ErrorMgr_of(mc_env_of(fsm));
  // Tested before the next line reads the line number of the formula.
  if (formula == nullptr) ErrorMgr_internal_error(errors, "eval_compute: n = NIL\n");
  ScopedValue line(tarvo_yylineno, node_get_lineno(formula));
  node_ptr n = formula;
  // Peels nested contexts, the innermost one winning, until the MINU or MAXU node is reached.
  while (node_get_type(n) == CONTEXT) {
    context = car(n);
    n = cdr(n);
    if (n == nullptr) ErrorMgr_internal_error(errors, "eval_compute_recur: n = NIL\n");
  }
  int (*op)(BddFsm_ptr, bdd_handle, bdd_handle);
  // `op` gets a value in these two branches alone, so the error of the last branch must not come
  // back to the code below.
  if (node_get_type(n) == MINU) op = minu;
  else if (node_get_type(n) == MAXU) op = maxu;
  else ErrorMgr_internal_error(errors, "eval_compute: type = %d\n", node_get_type(n));
  Evaluator e(fsm, enc);
  bdd_handle a = e.eval(car(n), context);
  bdd_handle b = e.eval(cdr(n), context);
  ErrorMgr_set_the_node(errors, n);
  const int r = op(fsm, a, b);
  bdd_free(e.dd, a);
  bdd_free(e.dd, b);
  return r;
}

// Recurses on both sides of a CONS and treats anything else as a formula, so nested lists keep
// their shape. Each leaf owns the reference its evaluation produced; free_formula_list gives it
// back.
node_ptr eval_formula_list(BddFsm_ptr fsm, BddEnc_ptr enc, node_ptr list, node_ptr context) {
  if (list == nullptr) return nullptr;
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(mc_env_of(fsm), ENV_NODE_MGR);
  if (node_get_type(list) == CONS) {
    return NodeMgr_find_node(nodes, CONS, eval_formula_list(fsm, enc, car(list), context),
                             eval_formula_list(fsm, enc, cdr(list), context));
  }
  bdd_handle b = eval_ctl_spec(fsm, enc, list, context);
  return NodeMgr_new_node(nodes, BDD, (node_ptr)b, nullptr);
}

// Releases the BDD references of the leaves and leaves the cells themselves in place. The leaves
// still hold the old handles afterwards, so the list must not be read again.
void free_formula_list(DDMgr_ptr dd, node_ptr list) {
  if (list == nullptr) return;
  if (node_get_type(list) == CONS) {
    free_formula_list(dd, car(list));
    free_formula_list(dd, cdr(list));
    return;
  }
  if (node_get_type(list) == BDD) bdd_free(dd, (bdd_handle)car(list));
}

void print_spec(OStream_ptr stream, Prop_ptr prop, PropPrintFormat format) {
  OStream_printf(stream, "specification ");
  Prop_print(prop, stream, format);
  OStream_printf(stream, " ");
}

void print_compute(OStream_ptr stream, Prop_ptr prop, PropPrintFormat format) {
  OStream_printf(stream, "the result of ");
  Prop_print(prop, stream, format);
}

// Prefers the machine computed for the property and falls back on the one registered in the
// environment. With neither available an error is raised, so the checkers use the result without a
// null test.
BddFsm_ptr mc_prop_bdd_fsm(TarvoEnv_ptr env, Prop_ptr prop) {
  BddFsm_ptr fsm = Prop_compute_ground_bdd_fsm(env, prop);
  if (fsm == nullptr && TarvoEnv_has_value(env, ENV_BDD_FSM)) fsm = (BddFsm_ptr)TarvoEnv_get_value(env, ENV_BDD_FSM);
  if (fsm == nullptr) ErrorMgr_rpterr(ErrorMgr_of(env), "No BDD machine is available to check the property.\n");
  return fsm;
}

// Follows the same preference as mc_prop_bdd_fsm: the property's own scalar machine first, then
// that of the environment. The result is null when there is neither.
NodeList_ptr mc_prop_trace_symbols(TarvoEnv_ptr env, Prop_ptr prop) {
  SexpFsm_ptr sexp = Prop_get_scalar_sexp_fsm(prop);
  if (sexp == nullptr && TarvoEnv_has_value(env, ENV_SEXP_FSM)) sexp = (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM);
  return sexp != nullptr ? SexpFsm_get_symbols_list(sexp) : nullptr;
}

// The trace is registered before it is shown, and its id is read after that, so that the property
// refers to the trace as the manager knows it. The trace stays in use afterwards: callers do not
// destroy it.
void mc_register_and_show_trace(TarvoEnv_ptr env, Prop_ptr prop, Trace_ptr trace) {
  TraceMgr_ptr traces = TraceMgr_of(env);
  StreamMgr_print_output(StreamMgr_of(env), "-- as demonstrated by the following execution sequence\n");
  TraceMgr_register_trace(traces, trace);
  TraceMgr_execute_plugin(traces, nullptr, -1, -1);
  Prop_set_trace(prop, Trace_get_id(trace));
}

// Decides the property by collecting the initial states that are fair, meet the state constraints
// and violate the formula. It holds exactly when this set is empty. The formula is evaluated
// before the verdict line is begun, so evaluation logs do not split that line.
void Mc_CheckCTLSpec(TarvoEnv_ptr env, Prop_ptr prop) {
  log_evaluating(env, prop);
  BddFsm_ptr fsm = mc_prop_bdd_fsm(env, prop);
  BddEnc_ptr enc = BddFsm_get_bdd_encoding(fsm);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  node_ptr core = Prop_get_expr_core(prop);
  bdd_handle phi = eval_ctl_spec(fsm, enc, core, nullptr);
  bdd_handle bad = bdd_not(dd, phi);
  bdd_free(dd, phi);
  bdd_handle c = BddFsm_get_state_constraints(fsm);
  bdd_and_accumulate(dd, &bad, c);
  bdd_free(dd, c);
  bdd_handle fair = BddFsm_get_fair_states(fsm);
  // With no fair state the set of violations is empty whatever the formula says, and the property
  // comes out true. The warning tells the user that this verdict is vacuous.
  if (bdd_is_false(dd, fair)) ErrorMgr_warning_fsm_fairness_empty(ErrorMgr_of(env));
  bdd_and_accumulate(dd, &bad, fair);
  bdd_free(dd, fair);
  bdd_handle init = BddFsm_get_init(fsm);
  bdd_and_accumulate(dd, &bad, init);
  bdd_free(dd, init);

  OStream_ptr out = out_of(env);
  OStream_printf(out, "-- ");
  print_spec(out, prop, print_format(env));
  if (bdd_is_false(dd, bad)) {
    OStream_printf(out, "is true\n");
    Prop_set_status(prop, Prop_True);
  } else {
    OStream_printf(out, "is false\n");
    Prop_set_status(prop, Prop_False);
  }
  if (Prop_get_status(prop) == Prop_False && opt_counter_examples(OptsHandler_of(env))) {
    NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
    bdd_handle s0 = BddEnc_pick_one_state(enc, bad);
    // The path gets a reference of its own, since explain may replace and free the head; s0 is
    // released separately below.
    node_ptr start = NodeMgr_cons(nodes, (node_ptr)bdd_dup(s0), nullptr);
    node_ptr path = explain(fsm, enc, start, core, nullptr);
    // No explanation exists when, for instance, the violated formula is purely propositional. The
    // start path is still intact then, and the trace shows just the violating initial state.
    if (path == nullptr) path = start;
    // explain leaves the newest state at the head, while the trace builder reads the oldest first.
    path = reverse(path);
    std::string desc = std::string(Prop_get_type_as_string(prop)) + " Counterexample";
    Trace_ptr trace = Mc_create_trace_from_bdd_state_input_list(enc, mc_prop_trace_symbols(env, prop), desc.c_str(),
                                                                TRACE_TYPE_CNTEXAMPLE, path);
    mc_register_and_show_trace(env, prop, trace);
    Mc_free_witness_path(dd, path);
    bdd_free(dd, s0);
  }
  bdd_free(dd, bad);
}

void Mc_CheckCompute(TarvoEnv_ptr env, Prop_ptr prop) {
  log_evaluating(env, prop);
  BddFsm_ptr fsm = mc_prop_bdd_fsm(env, prop);
  BddEnc_ptr enc = BddFsm_get_bdd_encoding(fsm);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  // The set itself is not needed, so its reference is given back at once; the call makes sure that
  // the reachable states have been asked for before the distance is computed.
  bdd_free(dd, BddFsm_get_reachable_states(fsm));
  const int n = eval_compute(fsm, enc, Prop_get_expr_core(prop), nullptr);
  OStream_ptr out = out_of(env);
  OStream_printf(out, "-- ");
  print_compute(out, prop, print_format(env));
  // The two negative results of eval_compute are markers and must be told apart before the value
  // is stored as a number.
  if (n == -1) {
    OStream_printf(out, "is infinity\n");
    Prop_set_number_infinite(prop);
  } else if (n == -2) {
    OStream_printf(out, "is undefined\n");
    Prop_set_number_undefined(prop);
  } else {
    OStream_printf(out, "is %d\n", n);
    Prop_set_number(prop, n);
  }
  Prop_set_status(prop, Prop_Number);
  StreamMgr_flush_streams(StreamMgr_of(env));
}

// Returns 0 when the verification ran through and 1 when it could not; a property found false also
// gives 0, as the verdict is kept in the property.
int Mc_check_psl_property(TarvoEnv_ptr env, Prop_ptr prop) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  // Without the cone of influence reduction the check needs the model to be built beforehand, so
  // the user is told which command to run.
  if (!cmp_struct_get_build_model(cmps) && !opt_cone_of_influence(opts)) {
    const char* method = TransType_to_string((TransType)get_partition_method(opts));
    StreamMgr_ptr streams = StreamMgr_of(env);
    StreamMgr_print_error(streams, "The current partition method %s has not yet be computed.\n", method);
    StreamMgr_print_error(streams, "Use \t \"build_model -f -m %s\"\nto build the transition relation.\n", method);
    return 1;
  }
  // An error raised inside the verification ends here and becomes the result 1, instead of
  // unwinding into the caller.
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { Prop_verify(prop); });
  return ok ? 0 : 1;
}

// Index -1 means all PSL properties; another index selects one, and an unknown index or a property
// of another kind gives 1.
int Mc_check_psl_spec(TarvoEnv_ptr env, int index) {
  PropDbAccessor_ptr db = PropDbAccessor_of(env);
  if (index != -1) {
    Prop_ptr p = PropDbAccessor_get_prop_at_index(db, index);
    if (p == nullptr || Prop_check_type(p, Prop_Psl) != 0) return 1;
    return Mc_check_psl_property(env, p);
  }
  lsList props = PropDbAccessor_prepare_prop_list(db, Prop_Psl);
  int result = 0;
  lsGen gen = lsStart(props);
  lsGeneric item;
  // Stops at the first property whose check returns 1, leaving the later ones unchecked. An empty
  // list gives 0.
  while (result == 0 && lsNext(gen, &item, nullptr) == lsStatusOk) {
    auto p = (Prop_ptr)item;
    // Properties outside the LTL part of PSL are passed over in this loop without affecting the
    // result.
    if (Prop_is_psl_ltl(p)) result = Mc_check_psl_property(env, p);
  }
  lsFinish(gen);
  // No function for the items is given: the list goes, the properties remain.
  lsDestroy(props, nullptr);
  return result;
}

void Mc_init(TarvoEnv_ptr env) {
  Prop_register_check_function(env, PROP_CHECK_CTL, Mc_CheckCTLSpec);
  Prop_register_check_function(env, PROP_CHECK_AG_ONLY, Mc_CheckAGOnlySpec);
  Prop_register_check_function(env, PROP_CHECK_INVAR, Mc_CheckInvar);
  Prop_register_check_function(env, PROP_CHECK_COMPUTE, Mc_CheckCompute);
}

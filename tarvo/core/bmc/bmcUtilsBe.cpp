// Inlining, solver feeding, loopback labels and counterexample traces over
// the encodings.
#include "tarvo/core/be/be.h"
#include "tarvo/core/enc/be/bmcConv.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/bmc/bmcTrace.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/sat/SatIncSolver.h"
#include "tarvo/core/sat/SatSolver.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/lsList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/Vector.h"

// With inlining off the formula comes back unchanged. With lazy inlining the last argument of the
// call is false whatever the other options say; otherwise it follows the counterexample option.
// The incremental form below passes true in all cases, so the two are not interchangeable.
be_ptr Bmc_Utils_apply_inlining(Be_Manager_ptr be_mgr, be_ptr f) {
  OptsHandler_ptr opts = OptsHandler_of(Be_Manager_GetEnvironment(be_mgr));
  if (!opt_rbc_inlining(opts)) return f;
  if (opt_rbc_inlining_lazy(opts)) return Be_apply_inlining(be_mgr, f, false);
  return Be_apply_inlining(be_mgr, f, opt_counter_examples(opts));
}

be_ptr Bmc_Utils_apply_inlining4inc(Be_Manager_ptr be_mgr, be_ptr f) {
  OptsHandler_ptr opts = OptsHandler_of(Be_Manager_GetEnvironment(be_mgr));
  return opt_rbc_inlining(opts) ? Be_apply_inlining(be_mgr, f, true) : f;
}

void Bmc_Utils_add_be_into_non_inc_solver_positively(SatSolver_ptr solver, be_ptr f, BeEnc_ptr be_enc,
                                                     int cnf_alg) {
  Be_Manager_ptr mgr = BeEnc_get_be_manager(be_enc);
  // The formula is inlined first and then converted for polarity 1. The matching set_polarity call
  // with the same value is what requires the formula to be true; adding the clauses alone is not
  // enough. The CNF belongs to this function and is deleted once the solver has been fed.
  Be_Cnf_ptr cnf = Be_ConvertToCnf(mgr, Bmc_Utils_apply_inlining(mgr, f), 1, cnf_alg);
  SatClauseGroup perm = SatSolver_get_permanent_group(solver);
  SatSolver_add(solver, cnf, perm);
  SatSolver_set_polarity(solver, cnf, 1, perm);
  Be_Cnf_Delete(cnf);
}

void Bmc_Utils_add_be_into_inc_solver_positively(SatIncSolver_ptr solver, SatClauseGroup group, be_ptr f,
                                                 BeEnc_ptr be_enc, int cnf_alg) {
  Be_Manager_ptr mgr = BeEnc_get_be_manager(be_enc);
  Be_Cnf_ptr cnf = Be_ConvertToCnf(mgr, Bmc_Utils_apply_inlining4inc(mgr, f), 1, cnf_alg);
  // Clauses and polarity go to the same group, chosen by the caller, so that both disappear
  // together when that group is dropped.
  SatSolver_add(SAT_SOLVER(solver), cnf, group);
  SatSolver_set_polarity(SAT_SOLVER(solver), cnf, 1, group);
  Be_Cnf_Delete(cnf);
}

// Gives each non-null loop condition a fresh variable v with v <-> condition, conjoined to the
// problem, and puts v in the vector in place of the condition. The trace builder later finds the
// loop by looking these variables up in the model. The vector must hold conditions when this is
// called, not labels from an earlier call.
be_ptr Bmc_Utils_add_loopback_labels(BeEnc_ptr be_enc, int k, int l, be_ptr problem) {
  if (Bmc_Utils_IsNoLoopback(l)) return problem;
  Vector_ptr loops =
      (Vector_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(be_enc)), ENV_BMC_LOOPVAR);
  if (loops == nullptr) return problem;
  Be_Manager_ptr mgr = BeEnc_get_be_manager(be_enc);
  int n = BeEnc_get_max_var_index(be_enc);
  for (int i = 0; i < k && (size_t)i < loops->size; ++i) {
    be_ptr c = (be_ptr)loops->storage[i];
    if (c == nullptr) continue;
    // Label indexes continue after the largest model variable, and null entries use none up. If
    // that index is 40 and entry 1 of three is null, entries 0 and 2 become variables 41 and 42.
    be_ptr v = Be_Index2Var(mgr, ++n);
    problem = Be_And(mgr, problem, Be_Iff(mgr, v, c));
    loops->storage[i] = v;
  }
  return problem;
}

void Bmc_Utils_destroy_loopback_labels(BeEnc_ptr be_enc) {
  Vector_ptr loops =
      (Vector_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(be_enc)), ENV_BMC_LOOPVAR);
  // The vector itself stays registered in the environment; it is emptied so that labels of one
  // problem are not taken for those of the next.
  if (loops != nullptr) Vector_clear(loops);
}

Trace_ptr Bmc_Utils_generate_cntexample(BeEnc_ptr be_enc, SatSolver_ptr solver, be_ptr /*problem*/, int k,
                                        const char* trace_name, NodeList_ptr symbols) {
  return Bmc_create_trace_from_cnf_model(be_enc, symbols, trace_name, TRACE_TYPE_CNTEXAMPLE,
                                         SatSolver_get_model(solver), k);
}

Trace_ptr Bmc_Utils_generate_and_print_cntexample(BeEnc_ptr be_enc, TraceMgr_ptr trace_mgr,
                                                  SatSolver_ptr solver, be_ptr problem, int k,
                                                  const char* trace_name, NodeList_ptr symbols) {
  Trace_ptr trace = Bmc_Utils_generate_cntexample(be_enc, solver, problem, k, trace_name, symbols);
  StreamMgr_print_output(StreamMgr_of(EnvObject_get_environment(ENV_OBJECT(be_enc))),
                         "-- as demonstrated by the following execution sequence\n");
  // The plugin call is not handed the trace, so the trace has to be registered with the manager
  // first.
  TraceMgr_register_trace(trace_mgr, trace);
  TraceMgr_execute_plugin(trace_mgr, nullptr, -1, -1);
  return trace;
}

Trace_ptr Bmc_Utils_fill_cntexample(BeEnc_ptr be_enc, SatSolver_ptr solver, int k, Trace_ptr trace) {
  return Bmc_fill_trace_from_cnf_model(be_enc, SatSolver_get_model(solver), k, trace);
}

// Collects the untimed variables whose values tell two states apart. Inputs and frozen variables
// are left out, and a scalar variable contributes its bits instead of itself. The caller owns the
// returned list and destroys it; the variables in it belong to the encoding.
lsList Bmc_Utils_get_vars_list_for_uniqueness_fsm(BeEnc_ptr be_enc, SexpFsm_ptr sexp_fsm) {
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(be_enc));
  BoolEnc_ptr bool_enc = BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(be_enc));
  lsList res = lsCreate();
  NodeList_ptr vars = SexpFsm_get_vars_list(sexp_fsm);
  NODE_LIST_FOREACH(vars, it) {
    auto var = (node_ptr)NodeList_get_elem_at(vars, it);
    if (!SymbTable_is_symbol_state_var(st, var)) continue;
    if (SymbTable_is_symbol_bool_var(st, var)) {
      lsNewEnd(res, (lsGeneric)BeEnc_name_to_untimed(be_enc, var), nullptr);
      continue;
    }
    NodeList_ptr bits = BoolEnc_get_var_bits(bool_enc, var);
    NODE_LIST_FOREACH(bits, b) {
      lsNewEnd(res, (lsGeneric)BeEnc_name_to_untimed(be_enc, (node_ptr)NodeList_get_elem_at(bits, b)), nullptr);
    }
    NodeList_destroy(bits);
  }
  return res;
}

lsList Bmc_Utils_get_vars_list_for_uniqueness(BeEnc_ptr be_enc, Prop_ptr prop) {
  return Bmc_Utils_get_vars_list_for_uniqueness_fsm(be_enc, SEXP_FSM(Prop_get_bool_sexp_fsm(prop)));
}

namespace {

// Parses a constraint, type checks it, booleanises it and converts it to an
// untimed boolean expression. Any failure is reported as an error that
// unwinds to the caller's recovery point.
be_ptr constraint_from_string(BeEnc_ptr be_enc, BddEnc_ptr bdd_enc, const char* str, node_ptr* node_expr,
                              bool next) {
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(be_enc));
  ErrorMgr_ptr errmgr = ErrorMgr_of(env);
  node_ptr parsed = nullptr;
  const int rc = next ? Parser_ReadNextExprFromString(env, str, &parsed)
                      : Parser_ReadSimpExprFromString(env, str, &parsed);
  be_ptr result = nullptr;
  // The parser wraps the expression in a node whose type tells which of the two entry points was
  // used; anything else under the root is treated as a failed conversion.
  if (rc == 0 && parsed != nullptr && node_get_type(parsed) == (next ? NEXTWFF : SIMPWFF)) {
    node_ptr expr = car(parsed);
    SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(be_enc));
    // An error raised inside the protected block makes it return false instead of unwinding past
    // this function. Both results are then cleared, so that no half-made value escapes, and the
    // failure is reported once below, together with parse errors.
    const bool ok = ErrorMgr_protect(errmgr, [&] {
      if (!TypeChecker_is_expression_wellformed(SymbTable_get_type_checker(st), expr, nullptr)) {
        ErrorMgr_error_type_system_violation(errmgr);
      }
      result = Bmc_Conv_Bexp2Be(be_enc, Compile_detexpr2bexpr(bdd_enc, expr));
      if (node_expr != nullptr) *node_expr = expr;
    });
    if (!ok) {
      result = nullptr;
      if (node_expr != nullptr) *node_expr = nullptr;
    }
  }
  if (result == nullptr) ErrorMgr_rpterr(errmgr, "Conversion from expression to BE (aka RBC) failed.");
  return result;
}

}  // namespace

be_ptr Bmc_Utils_simple_costraint_from_string(BeEnc_ptr be_enc, BddEnc_ptr bdd_enc, const char* str,
                                              node_ptr* node_expr) {
  return constraint_from_string(be_enc, bdd_enc, str, node_expr, false);
}

be_ptr Bmc_Utils_next_costraint_from_string(BeEnc_ptr be_enc, BddEnc_ptr bdd_enc, const char* str,
                                            node_ptr* node_expr) {
  return constraint_from_string(be_enc, bdd_enc, str, node_expr, true);
}

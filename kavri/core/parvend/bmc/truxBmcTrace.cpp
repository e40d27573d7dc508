// Solver models to traces: the value of every variable of the trace's
// language at each step, read directly from its constant or decoded from
// the bits of its boolean encoding; the loop of a lasso is marked from the
// loop conditions of the last tableau.
#include <cstring>
#include <vector>

#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/compat/truxCompat.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bool/BitValues.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "kavri/core/parvend/parvend.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

TarvoEnv_ptr env_of(TruxEnc_ptr e) { return EnvObject_get_environment(ENV_OBJECT(e)); }

// The model value of a variable's constant at a step, or the error term.
// When asked to, a missing constant or value shows the solver's message on
// the error stream; the caller then takes the type's default.
trux_term model_value(TruxEnc_ptr enc, node_ptr var, int t, bool report = false)
{
  trux_env s = TruxEnc_get_environment(enc);
  trux_term c = TruxEnc_term_from_timed_var(enc, var, t);
  trux_term v = TRUX_ERROR_TERM(c) ? c : trux_get_model_value(s, c);
  if (report && TRUX_ERROR_TERM(v)) {
    trux_print_last_error(StreamMgr_get_error_stream(StreamMgr_of(EnvObject_get_environment(ENV_OBJECT(enc)))), s);
  }
  return v;
}

bool read_directly(TruxEnc_ptr enc, node_ptr var)
{
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  SymbType_ptr t = SymbTable_get_var_type(st, var);
  if (SymbType_is_word(t) || SymbType_is_boolean(t)) return true;
  BoolEnc_ptr benc = BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(enc));
  return !SymbTable_is_var_finite(st, var) || !BoolEnc_is_var_scalar(benc, var);
}

}  // namespace

node_ptr trux_model_extract_var_assign(TruxEnc_ptr enc, node_ptr var, trux_term value)
{
  TarvoEnv_ptr env = env_of(enc);
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  SymbType_ptr type = SymbTable_get_var_type(st, var);
  if (!SymbType_is_wordarray(type) && !SymbType_is_intarray(type)) return TruxEnc_value_to_expr(enc, value, type);
  if (TRUX_ERROR_TERM(value)) return nullptr;
  SymbType_ptr elem = type;
  while (SymbType_is_wordarray(elem) || SymbType_is_intarray(elem)) {
    elem = SymbType_is_wordarray(elem) ? SymbType_get_wordarray_subtype(elem) : SymbType_get_intarray_subtype(elem);
  }
  const bool booleans = SymbType_is_boolean(elem);
  ExprMgr_ptr x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  node_ptr r = TruxEnc_term_to_timed_expr_with_sign(enc, value, SymbType_is_signed_word(elem));
  // The chain of writes down to its base, rebuilt with boolean values back
  // from bit-vectors of width one and the base typed as the variable.
  std::vector<std::pair<node_ptr, node_ptr>> writes;
  node_ptr base = r;
  while (base != nullptr && node_get_type(base) == WAWRITE) {
    writes.emplace_back(car(cdr(base)), cdr(cdr(base)));
    base = car(base);
  }
  auto conv = [&](node_ptr v) {
    if (!booleans || v == nullptr || node_get_type(v) == TRUEEXP || node_get_type(v) == FALSEEXP) return v;
    return ExprMgr_word1_to_bool(x, v);
  };
  if (base != nullptr && node_get_type(base) == CONST_ARRAY) {
    const bool expand = OptsHandler_is_option_registered(OptsHandler_of(env), "trux_constant_array_expand_type") &&
                        opt_trux_constant_array_expand_type(OptsHandler_of(env));
    node_ptr slot = expand ? NodeMgr_find_node(nodes, ITYPE, SymbType_to_node(type, nodes), nullptr)
                           : NodeMgr_find_node(nodes, TYPEOF, var, nullptr);
    base = NodeMgr_find_node(nodes, CONST_ARRAY, slot, conv(cdr(base)));
  }
  for (auto it = writes.rbegin(); it != writes.rend(); ++it) {
    base = NodeMgr_find_node(nodes, WAWRITE, base, NodeMgr_find_node(nodes, WAWRITE, it->first, conv(it->second)));
  }
  return base;
}

namespace {

// Words are read from their own constant only with native word support:
// without it they have none, and their bits are decoded.
bool bit_level(TruxEnc_ptr enc, node_ptr var)
{
  SymbType_ptr type = SymbTable_get_var_type(BaseEnc_get_symb_table(BASE_ENC(enc)), var);
  return !read_directly(enc, var) || (SymbType_is_word(type) && !TruxEnc_get_native_word_support(enc));
}

// The value of a bit-level variable at t, decoded from its bits through the
// collector `bv` (reset first).
node_ptr bits_value(TruxEnc_ptr enc, node_ptr var, int t, bool report, BitValues_ptr bv)
{
  BoolEnc_ptr benc = BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(enc));
  BitValues_reset(bv);
  NodeList_ptr bits = BoolEnc_get_var_bits(benc, var);
  for (ListIter_ptr it = NodeList_get_first_iter(bits); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto bit = (node_ptr)NodeList_get_elem_at(bits, it);
    trux_term v = model_value(enc, bit, t, report);
    const bool one = !TRUX_ERROR_TERM(v) && trux_term_is_true(TruxEnc_get_environment(enc), v);
    BitValues_set(bv, BoolEnc_get_index_from_bit(benc, bit), one ? BIT_VALUE_TRUE : BIT_VALUE_FALSE);
  }
  NodeList_destroy(bits);
  return BoolEnc_get_value_from_var_bits(benc, bv);
}

node_ptr timed_var_value(TruxEnc_ptr enc, node_ptr var, int t, bool report)
{
  if (node_get_type(var) == NEXT) {
    var = car(var);
    ++t;
  }
  if (!bit_level(enc, var)) return trux_model_extract_var_assign(enc, var, model_value(enc, var, t, report));
  BitValues_ptr bv = BitValues_create(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(enc)), var);
  node_ptr value = bits_value(enc, var, t, report, bv);
  BitValues_destroy(bv);
  return value;
}

}  // namespace

node_ptr Trux_get_timed_var_value(TruxEnc_ptr enc, node_ptr var, int t) { return timed_var_value(enc, var, t, false); }

Trace_ptr Trux_fill_trace_from_trux_model(TruxEnc_ptr enc, int k, Trace_ptr trace)
{
  return Trux_fill_trace_from_trux_model_extended(enc, k, trace, false);
}

Trace_ptr Trux_fill_trace_from_trux_model_extended(TruxEnc_ptr enc, int k, Trace_ptr trace, bool block)
{
  TarvoEnv_ptr env = env_of(enc);
  // A solver that cannot give models gives no trace.
  trux_env solver = TruxEnc_get_environment(enc);
  if (TRUX_ERROR_TERM(trux_get_model_value(solver, trux_make_true(solver)))) {
    const char* why = trux_last_error_message(solver);
    if (why != nullptr && std::strncmp(why, "unimplemented", 13) == 0) {
      StreamMgr_print_output(StreamMgr_of(env), "-- counterexample trace not available\n");
      Trace_destroy(trace);
      return nullptr;
    }
  }
  if (k < 0) {
    ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d:%s: Negative counter-example length not allowed (%d)", __FILE__,
                            __LINE__, __func__, k);
  }
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  BoolEnc_ptr benc = BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(enc));
  if (TruxEnc_get_max_time(enc) < k) TruxEnc_allocates_vars_upto_time(enc, k);
  std::vector<TraceIter> steps{Trace_first_iter(trace)};
  for (int t = 1; t <= k; ++t) steps.push_back(Trace_append_step(trace));
  // The variables of the trace's language (bits of an encoding are not
  // reported on their own), each bit-level one with its collector.
  NodeList_ptr symbols = Trace_get_symbols(trace);
  std::vector<std::pair<node_ptr, BitValues_ptr>> vars;
  for (ListIter_ptr it = NodeList_get_first_iter(symbols); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto var = (node_ptr)NodeList_get_elem_at(symbols, it);
    if (!SymbTable_is_symbol_var(st, var) || BoolEnc_is_var_bit(benc, var)) continue;
    vars.emplace_back(var, bit_level(enc, var) ? BitValues_create(benc, var) : nullptr);
  }
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  for (int t = 0; t <= k; ++t) {
    for (const auto& [var, bv] : vars) {
      // A trace holds one value of a frozen variable, the one of its first
      // state: an encoder with a constant per time ties no later one to it.
      // Stored at every step, a frozen f read 0 at time 0 and 5 later was
      // reported as 5 in the first state.
      if (t > 0 && SymbTable_is_symbol_frozen_var(st, var)) continue;
      // Inputs at t lead to the state of step t + 1: those at k are read
      // but have no step.
      node_ptr value = bv != nullptr ? bits_value(enc, var, t, true, bv)
                                     : trux_model_extract_var_assign(enc, var, model_value(enc, var, t, true));
      const int step = SymbTable_is_symbol_input_var(st, var) ? t + 1 : t;
      if (step > k || value == nullptr) continue;
      Trace_step_put_value(trace, steps[(size_t)step], var, value);
      if (block) TruxEnc_assert_expr(enc, ExprMgr_not(x, ExprMgr_attime(x, ExprMgr_equal(x, var, value, st), step, nullptr)));
    }
  }
  for (const auto& entry : vars) {
    if (entry.second != nullptr) BitValues_destroy(entry.second);
  }
  Trux_fill_trace_rigid_functions(enc, trace);
  return trace;
}

void Trux_fill_trace_rigid_functions(TruxEnc_ptr enc, Trace_ptr trace)
{
  // The values of the function applications the solver assigned: rigid
  // over the whole trace.
  trux_env s = TruxEnc_get_environment(enc);
  trux_model_iterator it = trux_create_model_iterator(s);
  trux_term term, value;
  while (!TRUX_ERROR_MODEL_ITERATOR(it) && trux_model_iterator_has_next(it) &&
         trux_model_iterator_next(it, &term, &value) == 0) {
    if (!trux_term_is_uf(s, term)) continue;
    Trace_rigidfunctions_put_value(trace, TruxEnc_term_to_untimed_expr(enc, term), TruxEnc_term_to_untimed_expr(enc, value));
  }
  if (!TRUX_ERROR_MODEL_ITERATOR(it)) trux_destroy_model_iterator(it);
}

Trace_ptr Trux_create_trace_from_trux_model(TruxEnc_ptr enc, NodeList_ptr symbols, int type, const char* desc, int k)
{
  Trace_ptr trace =
      Trace_create(BaseEnc_get_symb_table(BASE_ENC(enc)), desc, (TraceType)type, symbols, false);
  return Trux_fill_trace_from_trux_model(enc, k, trace);
}

int Trux_Bmc_Utils_extract_register_trace(SexpFsm_ptr fsm, TruxEnc_ptr enc, int type, const char* desc, int k)
{
  TarvoEnv_ptr env = env_of(enc);
  Trace_ptr trace = Trux_create_trace_from_trux_model(enc, SexpFsm_get_symbols_list(fsm), type, desc, k);
  if (trace == nullptr) return -1;
  const int n = TruxEnc_get_loop_conditions_num(enc);
  if (n >= k && k > 0) {
    for (int i = 0; i < k; ++i) {
      node_ptr cond = TruxEnc_get_loop_condition(enc, i);
      if (cond == nullptr) continue;
      trux_term v = trux_get_model_value(TruxEnc_get_environment(enc), TruxEnc_expr_to_term(enc, cond));
      if (!TRUX_ERROR_TERM(v) && trux_term_is_true(TruxEnc_get_environment(enc), v)) {
        Trace_freeze(trace);
        Trace_step_force_loopback(trace, Trace_ith_iter(trace, (unsigned)i + 1));
        break;
      }
    }
  }
  return TraceMgr_register_trace((TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR), trace);
}

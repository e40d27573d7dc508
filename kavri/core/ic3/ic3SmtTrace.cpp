// Witnesses of the SMT IC3 library back to traces. A witness is a flat
// array of terms: each step a run of literals (variable = value, a boolean
// variable or its negation) over the encoder's step-0 constants, ended by a
// null term; an empty step ends it. Inputs read at a step drive the
// transition out of it, so they belong to the next step of the trace; bits
// of finite scalar variables are gathered and decoded into the variable's
// value.
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "kavri/core/ic3/ic3Smt.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bool/BitValues.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

struct Reader {
  TruxEnc_ptr enc;
  trux_env s;
  SymbTable_ptr st;
  BoolEnc_ptr benc;

  node_ptr var_of(trux_term t)
  {
    node_ptr var = nullptr;
    int time = -1;
    TruxEnc_timed_var_from_term(enc, t, &var, &time);
    return var;
  }
  // The model variable a literal speaks of (a bit's scalar variable), null
  // when it is none of the encoder's constants.
  node_ptr owner(node_ptr var)
  {
    if (var != nullptr && BoolEnc_is_var_bit(benc, var)) return BoolEnc_get_scalar_var_from_bit(benc, var);
    return var;
  }
  bool is_uf_app(trux_term t) { return trux_term_is_uf(s, t) != 0 && trux_term_arity(t) > 0; }

  // One literal: the variable (bit or not) and its value term (a boolean
  // constant for boolean literals); false when it says nothing usable.
  bool literal(trux_term t, node_ptr* var, trux_term* value, bool* rigid)
  {
    *rigid = false;
    bool neg = false;
    while (trux_term_is_not(s, t)) {
      neg = !neg;
      t = trux_term_get_arg(t, 0);
    }
    if ((trux_term_is_equal(s, t) || trux_term_is_iff(s, t)) && trux_term_arity(t) == 2) {
      trux_term a = trux_term_get_arg(t, 0), b = trux_term_get_arg(t, 1);
      if (is_uf_app(a) || is_uf_app(b)) {
        *rigid = true;
        return false;
      }
      node_ptr v = var_of(a);
      trux_term val = b;
      if (v == nullptr) {
        v = var_of(b);
        val = a;
      }
      if (v == nullptr) return false;
      if (neg) {
        // Only a negated boolean equality has a single value.
        if (!trux_term_is_boolean_constant(s, val)) return false;
        val = trux_term_is_true(s, val) ? trux_make_false(s) : trux_make_true(s);
      }
      *var = v;
      *value = val;
      return true;
    }
    if (is_uf_app(t)) {
      *rigid = true;
      return false;
    }
    node_ptr v = var_of(t);
    if (v == nullptr) return false;
    *var = v;
    *value = neg ? trux_make_false(s) : trux_make_true(s);
    return true;
  }
};

// The values of the uninterpreted-function applications a witness step
// speaks of: the step's literals solved on their own, every application of
// the model recorded as a rigid-function value of the trace.
void record_rigid_functions(Reader& r, Trace_ptr trace, const std::vector<trux_term>& terms)
{
  trux_config cfg = trux_create_config();
  trux_set_option(cfg, "model_generation", "true");
  trux_env local = trux_create_shared_env(cfg, r.s);
  for (trux_term t : terms) trux_assert_formula(local, t);
  const trux_result answer = trux_solve(local);
  if (answer == TRUX_UNKNOWN) {
    const std::string message = trux_last_error_message(local) != nullptr ? trux_last_error_message(local) : "";
    trux_destroy_env(local);
    trux_destroy_config(cfg);
    ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(r.enc))),
                            "%s:%d:%s: Solver replied UNKNOWN\nwith the message %s\n", __FILE__, __LINE__, __func__,
                            message.c_str());
  }
  if (answer == TRUX_SAT) {
    trux_model_iterator it = trux_create_model_iterator(local);
    trux_term term, value;
    while (!TRUX_ERROR_MODEL_ITERATOR(it) && trux_model_iterator_has_next(it) &&
           trux_model_iterator_next(it, &term, &value) == 0) {
      if (!r.is_uf_app(term) || TruxEnc_function_of_decl(r.enc, trux_term_get_decl(term)) == nullptr) continue;
      Trace_rigidfunctions_put_value(trace, TruxEnc_term_to_untimed_expr(r.enc, term),
                                     TruxEnc_term_to_untimed_expr(r.enc, value));
    }
    if (!TRUX_ERROR_MODEL_ITERATOR(it)) trux_destroy_model_iterator(it);
  }
  trux_destroy_env(local);
  trux_destroy_config(cfg);
}

}  // namespace

Trace_ptr ic3_smt_create_trace(trux_term* witness, TruxEnc_ptr enc, int loopback, ExprMgr_ptr exprs)
{
  Reader r{enc, TruxEnc_get_environment(enc), BaseEnc_get_symb_table(BASE_ENC(enc)),
           BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(enc))};
  auto is_end = [](trux_term t) { return TRUX_ERROR_TERM(t); };

  // First pass: the trace's language, in order of first appearance, then
  // the defines.
  NodeList_ptr symbols = NodeList_create();
  std::unordered_set<node_ptr> seen;
  for (size_t i = 0;; ++i) {
    if (is_end(witness[i])) {
      if (is_end(witness[i + 1])) break;
      continue;
    }
    node_ptr var = nullptr;
    trux_term value;
    bool rigid = false;
    if (!r.literal(witness[i], &var, &value, &rigid)) continue;
    node_ptr o = r.owner(var);
    if (seen.insert(o).second) NodeList_append(symbols, o);
  }
  SymbTableIter it;
  SYMB_TABLE_FOREACH(r.st, it, STT_DEFINE)
  {
    NodeList_append(symbols, SymbTable_iter_get_symbol(r.st, &it));
  }

  Trace_ptr trace = Trace_create(r.st, "IC3 smt counterexample", TRACE_TYPE_CNTEXAMPLE, symbols, false);
  NodeList_destroy(symbols);
  if (loopback >= 0) Trace_freeze(trace);

  // Second pass, step by step.
  TraceIter current = Trace_first_iter(trace);
  unsigned current_index = 0;
  std::map<node_ptr, node_ptr> values;          // plain variables of this step
  std::map<node_ptr, BitValues_ptr> bit_values;  // scalar variables by bits
  std::vector<node_ptr> order;                   // variables in reading order
  std::vector<trux_term> step_terms;             // the literals of this step
  bool step_rigid = false;                       // ... some over functions
  size_t i = 0;
  if (is_end(witness[0]) && is_end(witness[1])) return trace;
  for (;;) {
    if (!is_end(witness[i])) {
      node_ptr var = nullptr;
      trux_term value;
      bool rigid = false;
      step_terms.push_back(witness[i]);
      const bool usable = r.literal(witness[i], &var, &value, &rigid);
      step_rigid = step_rigid || rigid;
      if (usable) {
        node_ptr o = r.owner(var);
        if (o != var) {
          auto found = bit_values.find(o);
          if (found == bit_values.end()) {
            found = bit_values.emplace(o, BitValues_create(r.benc, o)).first;
            order.push_back(o);
          }
          BitValues_set(found->second, BoolEnc_get_index_from_bit(r.benc, var),
                        trux_term_is_true(r.s, value) ? BIT_VALUE_TRUE : BIT_VALUE_FALSE);
        } else {
          node_ptr v = TruxEnc_value_to_expr(enc, value, SymbTable_get_var_type(r.st, o));
          if (v != nullptr) {
            if (values.emplace(o, v).second) order.push_back(o);
          }
        }
      }
      ++i;
      continue;
    }
    // End of a step.
    if (step_rigid) record_rigid_functions(r, trace, step_terms);
    step_terms.clear();
    step_rigid = false;
    if (loopback >= 0 && (unsigned)loopback == current_index) Trace_step_force_loopback(trace, current);
    TraceIter next = nullptr;
    bool has_next = false;
    for (node_ptr o : order) {
      node_ptr value = nullptr;
      auto b = bit_values.find(o);
      if (b != bit_values.end()) {
        value = BoolEnc_get_value_from_var_bits(r.benc, b->second);
        BitValues_destroy(b->second);
      } else {
        value = values[o];
      }
      if (value == nullptr || !Trace_symbol_in_language(trace, o)) continue;
      if (SymbTable_is_symbol_input_var(r.st, o)) {
        if (!has_next) {
          next = Trace_append_step(trace);
          has_next = true;
        }
        Trace_step_put_value(trace, next, o, value);
      } else {
        Trace_step_put_value(trace, current, o, value);
      }
    }
    values.clear();
    bit_values.clear();
    order.clear();
    if (is_end(witness[i + 1])) break;
    ++i;
    if (!has_next) next = Trace_append_step(trace);
    current = next;
    ++current_index;
  }
  (void)exprs;
  return trace;
}

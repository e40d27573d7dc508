// SAT models to traces.
#include "tarvo/core/bmc/bmcTrace.h"

#include <map>
#include <vector>

#include "tarvo/core/be/be.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/enc/bool/BitValues.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/Vector.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

TarvoEnv_ptr env_of(BeEnc_ptr enc) { return EnvObject_get_environment(ENV_OBJECT(enc)); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
BoolEnc_ptr bool_enc_of(BeEnc_ptr enc) { return BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(enc)); }

// Bits of scalar variables per (variable, step), decoded at the end.
struct ScalarBits {
  // The collector owns the BitValues it creates: set makes one per variable and step on the first
  // bit seen, and store releases them. A variable of which the model mentions no bit at a step
  // gets no entry, so store writes nothing for it there.
  BoolEnc_ptr benc;
  std::map<std::pair<node_ptr, int>, BitValues_ptr> bits;

  void set(node_ptr bit, int step, bool value) {
    node_ptr var = BoolEnc_get_scalar_var_from_bit(benc, bit);
    // operator[] inserts a null pointer for a new key, which the next line turns into a fresh set
    // of bits. Bits that the model leaves out keep the state in which BitValues_create made them,
    // so a partly mentioned variable still decodes.
    BitValues_ptr& bv = bits[{var, step}];
    if (bv == nullptr) bv = BitValues_create(benc, var);
    BitValues_set(bv, BoolEnc_get_index_from_bit(benc, bit), value ? BIT_VALUE_TRUE : BIT_VALUE_FALSE);
  }

  void store(Trace_ptr trace, const std::vector<TraceIter>& steps) {
    // key.second indexes the steps vector directly, so the caller must pass a vector that covers
    // the steps given to set. Clearing the map after the loop drops the pointers that were just
    // destroyed, which keeps a second call harmless.
    for (auto& [key, bv] : bits) {
      Trace_step_put_value(trace, steps[key.second], key.first, BoolEnc_get_value_from_var_bits(benc, bv));
      BitValues_destroy(bv);
    }
    bits.clear();
  }
};

}  // namespace

Trace_ptr Bmc_fill_trace_from_partial_cnf_model(const BeEnc_ptr be_enc, const Slist_ptr cnf_model, int k,
                                                Trace_ptr trace, bool complete) {
  TarvoEnv_ptr env = env_of(be_enc);
  Be_Manager_ptr mgr = BeEnc_get_be_manager(be_enc);
  ExprMgr_ptr exprs = exprs_of(env);
  std::vector<TraceIter> steps{Trace_first_iter(trace)};
  for (int t = 1; t <= k; ++t) steps.push_back(Trace_append_step(trace));

  // CNF literal of each loopback label -> loop state + 1.
  std::map<int, int> labels;
  bool have_labels = false;
  Vector_ptr loops = (Vector_ptr)TarvoEnv_get_value(env, ENV_BMC_LOOPVAR);
  // Labels are looked up only for a trace that is to be completed, and only when the vector has an
  // entry for all k loop states; otherwise the trace gets no loop mark here.
  if (complete && loops != nullptr && loops->size >= (size_t)k) {
    have_labels = true;
    for (int i = 0; i < k; ++i) {
      be_ptr v = (be_ptr)loops->storage[i];
      if (v == nullptr) continue;
      const int idx = Be_Var2Index(mgr, v);
      if (idx < 0) continue;
      const int cnf = Be_BeLiteral2CnfLiteral(mgr, Be_BeIndex2BeLiteral(mgr, idx));
      if (cnf != 0) labels[cnf] = i + 1;
    }
  }

  ScalarBits scalars{bool_enc_of(be_enc), {}};
  // Loopback labels are given indexes just above the largest model variable (see
  // Bmc_Utils_add_loopback_labels), so this one comparison splits model variables from labels.
  const int max_model_index = BeEnc_get_max_var_index(be_enc);
  int loop_mark = 0;
  for (Siter it = Slist_first(cnf_model); !Siter_is_end(it); it = Siter_next(it)) {
    const int lit = (int)(intptr_t)Siter_element(it);
    const int be_lit = Be_CnfLiteral2BeLiteral(mgr, lit);
    // A CNF literal that maps back to no expression literal stands for nothing in the trace.
    if (be_lit == 0) continue;
    const int idx = Be_BeLiteral2BeIndex(mgr, be_lit);
    if (idx <= max_model_index) {
      const int untimed = BeEnc_index_to_untimed_index(be_enc, idx);
      int step;
      if (BeEnc_is_index_frozen_var(be_enc, untimed)) {
        step = 0;
      } else {
        const int time = BeEnc_index_to_time(be_enc, idx);
        if (time < 0) continue;  // untimed current or next copy: no step
        step = time + (BeEnc_is_index_input_var(be_enc, untimed) ? 1 : 0);
      }
      // The input of time k would lead into step k+1, which the trace does not have. With k = 2
      // the steps are 0 to 2, and an input of time 2 computes step 3 and is dropped here.
      if (step > k) continue;
      node_ptr name = BeEnc_index_to_name(be_enc, untimed);
      const bool positive = Be_BeLiteral_IsSignPositive(mgr, be_lit);
      if (BoolEnc_is_var_bit(scalars.benc, name)) {
        scalars.set(name, step, positive);
      } else {
        Trace_step_put_value(trace, steps[step], name, positive ? ExprMgr_true(exprs) : ExprMgr_false(exprs));
      }
    } else if (have_labels && lit > 0) {
      auto found = labels.find(lit);
      // Should several labels be true, the largest one wins. The label at position 1 was stored as
      // 2, so loop_mark = 2 and the iterator asked for below is the one with number 2; 0 is kept
      // for "no loop".
      if (found != labels.end()) loop_mark = std::max(loop_mark, found->second);
    }
  }
  // Decoded scalars must be in the trace before completion, which fills in what is still
  // unassigned; the loop mark comes last, on the frozen trace.
  scalars.store(trace, steps);
  if (complete) bmc_trace_utils_complete_trace(trace, scalars.benc);
  if (loop_mark > 0) {
    Trace_freeze(trace);
    Trace_step_force_loopback(trace, Trace_ith_iter(trace, (unsigned)loop_mark));
  }
  return trace;
}

Trace_ptr Bmc_fill_trace_from_cnf_model(const BeEnc_ptr be_enc, const Slist_ptr cnf_model, int k, Trace_ptr trace) {
  return Bmc_fill_trace_from_partial_cnf_model(be_enc, cnf_model, k, trace, true);
}

Trace_ptr Bmc_create_trace_from_cnf_model(const BeEnc_ptr be_enc, const NodeList_ptr symbols, const char* desc,
                                          const TraceType type, const Slist_ptr cnf_model, int k) {
  Trace_ptr trace = Trace_create(BaseEnc_get_symb_table(BASE_ENC(be_enc)), desc, type, symbols, false);
  return Bmc_fill_trace_from_cnf_model(be_enc, cnf_model, k, trace);
}

void bmc_trace_utils_complete_trace(Trace_ptr trace, const BoolEnc_ptr bool_enc) {
  SymbTable_ptr st = Trace_get_symb_table(trace);
  ExprMgr_ptr exprs = exprs_of(EnvObject_get_environment(ENV_OBJECT(bool_enc)));
  const TraceSectionMask mask = TRACE_ITER_SF_VARS | TRACE_ITER_I_VARS;
  // The default value of each scalar variable: its all-don't-care bits.
  std::map<node_ptr, node_ptr> defaults;
  TraceSymbolsIter sit;
  node_ptr symb;
  TRACE_SYMBOLS_FOREACH(trace, mask, sit, symb) {
    // Defaults are computed once per scalar variable, before the walk over the steps, because the
    // same value serves them all; booleans need no entry, as they default to FALSE directly.
    if (SymbTable_is_symbol_bool_var(st, symb)) continue;
    BitValues_ptr bv = BitValues_create(bool_enc, symb);
    defaults[symb] = BoolEnc_get_value_from_var_bits(bool_enc, bv);
    BitValues_destroy(bv);
  }
  for (TraceIter step = Trace_first_iter(trace); !TraceIter_is_end(step); step = TraceIter_get_next(step)) {
    const bool first = step == Trace_first_iter(trace);
    TRACE_SYMBOLS_FOREACH(trace, mask, sit, symb) {
      if (Trace_symbol_is_assigned(trace, step, symb)) continue;
      // No transition leads into the first state, so an input there would describe nothing.
      if (first && Trace_symbol_get_section(trace, symb) == TRACE_SECTION_INPUT_VAR) continue;
      node_ptr value = SymbTable_is_symbol_bool_var(st, symb) ? ExprMgr_false(exprs) : defaults[symb];
      Trace_step_put_value(trace, step, symb, value);
    }
  }
}

void bmc_trace_utils_append_input_state(Trace_ptr trace, BeEnc_ptr be_enc, const Slist_ptr cnf_model) {
  Be_Manager_ptr mgr = BeEnc_get_be_manager(be_enc);
  BoolEnc_ptr benc = bool_enc_of(be_enc);
  SymbTable_ptr st = Trace_get_symb_table(trace);
  ExprMgr_ptr exprs = exprs_of(env_of(be_enc));
  TraceIter step = Trace_append_step(trace);
  std::map<node_ptr, bool> bools;
  ScalarBits scalars{benc, {}};
  TraceSymbolsIter sit;
  node_ptr symb;
  TRACE_SYMBOLS_FOREACH(trace, TRACE_ITER_S_VARS | TRACE_ITER_I_VARS, sit, symb) {
    // All state and input variables of the trace are registered before the model is read, so a
    // variable the model does not mention still gets a value: FALSE, or for a scalar the decoding
    // of its untouched bits. Registration also acts as the filter below: a name that was not
    // registered is ignored.
    if (SymbTable_is_symbol_bool_var(st, symb)) bools[symb] = false;
    else scalars.bits[{symb, 0}] = BitValues_create(benc, symb);
  }
  for (Siter it = Slist_first(cnf_model); !Siter_is_end(it); it = Siter_next(it)) {
    const int be_lit = Be_CnfLiteral2BeLiteral(mgr, (int)(intptr_t)Siter_element(it));
    if (be_lit == 0) continue;
    const int idx = Be_BeLiteral2BeIndex(mgr, be_lit);
    if (idx > BeEnc_get_max_var_index(be_enc)) continue;
    const int untimed = BeEnc_index_to_untimed_index(be_enc, idx);
    const int time = BeEnc_index_to_time(be_enc, idx);
    // The model describes a single transition from time 0 to time 1. Its state at time 0 is the
    // state the trace already ends in, so it is left out, and so are inputs of other times and
    // frozen variables.
    const bool keep = (BeEnc_is_index_input_var(be_enc, untimed) && time == 0) ||
                      (BeEnc_is_index_state_var(be_enc, untimed) && time == 1);
    if (!keep) continue;
    node_ptr name = BeEnc_index_to_name(be_enc, untimed);
    const bool positive = Be_BeLiteral_IsSignPositive(mgr, be_lit);
    if (BoolEnc_is_var_bit(benc, name)) {
      node_ptr var = BoolEnc_get_scalar_var_from_bit(benc, name);
      auto found = scalars.bits.find({var, 0});
      if (found != scalars.bits.end()) {
        BitValues_set(found->second, BoolEnc_get_index_from_bit(benc, name),
                      positive ? BIT_VALUE_TRUE : BIT_VALUE_FALSE);
      }
    } else if (bools.count(name) != 0) {
      bools[name] = positive;
    }
  }
  for (auto& [name, value] : bools) {
    Trace_step_put_value(trace, step, name, value ? ExprMgr_true(exprs) : ExprMgr_false(exprs));
  }
  // The scalars were registered under step 0, which here is a position in this one-element vector
  // and not the first step of the trace.
  std::vector<TraceIter> steps{step};
  scalars.store(trace, steps);
}

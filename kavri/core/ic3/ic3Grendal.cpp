// The AIG IC3 bridge (see ic3Grendal.h).
#include "kavri/core/ic3/ic3Grendal.h"

#include <cstdlib>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "aigic3/aiger/aiger.h"
#include "aigic3/grendal.h"
#include "kavri/core/aig/Smv2Aig.h"
#include "kavri/core/ic3/ic3Ltl2Invar.h"
#include "kavri/core/ic3/ic3Portfolio.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BitValues.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropRewriter.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"

// Sets every option used by the bridge, so a record from the stack needs no clearing first. Zero
// in max_depth and klive_max and null in algorithm mean "not set": set_options then passes no
// limit and picks the algorithm itself.
void Ic3_grendal_opts_init_invar(Ic3GrendalOpts* o, TarvoEnv_ptr env)
{
  o->counterexample = opt_counter_examples(OptsHandler_of(env));
  o->simplification = 2;
  o->generalisation_tweak = false;
  o->single_trans_solver = 1;
  o->unroll = 4;
  o->verbosity = 0;
  o->liveness = false;
  o->aic3 = false;
  o->klive_bmc = false;
  o->live_extract = false;
  o->live_extract_max = -1;
  o->klive_max = 0;
  o->l2s = false;
  o->algorithm = nullptr;
  o->max_depth = 0;
}

// Starts from the invariant settings and changes only what liveness needs. The order matters, as
// the first call would reset these fields.
void Ic3_grendal_opts_init_ltl(Ic3GrendalOpts* o, TarvoEnv_ptr env)
{
  Ic3_grendal_opts_init_invar(o, env);
  o->simplification = 1;
  o->liveness = true;
  o->klive_bmc = true;
  o->live_extract = true;
  o->live_extract_max = 3000;
}

namespace {

// The engine takes its option values as text, so numbers are converted here.
void setopt(grendal_t h, const char* name, int value)
{
  grendal_setopt(h, name, std::to_string(value).c_str());
}

// Translates the option record into engine options. It is called after the model is loaded and
// before the proof starts.
void set_options(grendal_t h, const Ic3GrendalOpts* o)
{
  // A nonzero result means the first solver was not accepted, and the second one is requested
  // instead.
  if (grendal_setopt(h, "-s", "cadical") != 0) grendal_setopt(h, "-s", "zsat");
  setopt(h, "-u", o->unroll);
  // The simplification level is cumulative: level 1, used for LTL, sets only "-p", while level 2,
  // the invariant default, sets "-d" as well.
  if (o->simplification > 0) grendal_setopt(h, "-p", "1");
  if (o->simplification == 2) grendal_setopt(h, "-d", "2");
  // An explicitly named algorithm wins over everything else. Next comes liveness, so the aic3 flag
  // has an effect only for invariants.
  if (o->algorithm != nullptr) {
    grendal_setopt(h, "-a", o->algorithm);
  } else if (o->liveness) {
    grendal_setopt(h, "-a", o->l2s ? "l2s-ic3" : "ic3");
  } else if (o->aic3) {
    grendal_setopt(h, "-a", "aic3");
    grendal_setopt(h, "-z", "1");
  } else {
    grendal_setopt(h, "-a", "ic3");
  }
  if (o->generalisation_tweak) {
    grendal_setopt(h, "-g", "1");
    grendal_setopt(h, "-D", "0");
    grendal_setopt(h, "-I", "1");
    grendal_setopt(h, "-X", "0");
  }
  // These options apply only to a graph with a justice property. The extraction limit is passed
  // even when extraction is off, including the value -1.
  if (o->liveness) {
    if (o->live_extract) grendal_setopt(h, "-e", "3");
    if (o->klive_bmc) grendal_setopt(h, "-L", "1");
    setopt(h, "-E", o->live_extract_max);
  }
  setopt(h, "-m", o->single_trans_solver);
  // The first verbosity level belongs to the bridge, which prints the statistics, so the engine
  // gets one less: 1 becomes 0 and 3 becomes 2.
  setopt(h, "-v", o->verbosity > 0 ? o->verbosity - 1 : 0);
  if (o->max_depth > 0) setopt(h, "-k", o->max_depth);
  if (o->klive_max > 0) setopt(h, "-ic3-klive-max", o->klive_max);
}

// Progress callback of the engine. The data pointer is the environment given at registration, and
// the flush makes each bound visible while the proof is still running.
int search_bound(int bound, void* data)
{
  StreamMgr_ptr streams = StreamMgr_of((TarvoEnv_ptr)data);
  StreamMgr_print_output(streams, "-- no proof or counterexample found with bound %d\n", bound);
  StreamMgr_flush_streams(streams);
  return 0;
}

// A caller's encoder takes precedence; null selects the one registered in the environment.
BddEnc_ptr encoding_or_env(TarvoEnv_ptr env, BddEnc_ptr enc)
{
  return enc != nullptr ? enc : (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
}

// The property's boolean machine: its own, the ground machine's, or the
// environment's.
BoolSexpFsm_ptr bool_machine(TarvoEnv_ptr env, Prop_ptr prop)
{
  // The ground machine is computed only when the property has none yet, so a machine attached
  // earlier is kept. The environment's machine is the last resort.
  if (Prop_get_bool_sexp_fsm(prop) == nullptr) Prop_compute_ground_sexp_fsm(env, prop);
  BoolSexpFsm_ptr fsm = Prop_get_bool_sexp_fsm(prop);
  if (fsm == nullptr && TarvoEnv_has_value(env, ENV_BOOL_FSM)) fsm = (BoolSexpFsm_ptr)TarvoEnv_get_value(env, ENV_BOOL_FSM);
  if (fsm == nullptr) {
    ErrorMgr_rpterr(ErrorMgr_of(env), "The boolean model must be built before checking properties with IC3.\n");
  }
  return fsm;
}

// Goes to the error stream. The message is built in three parts, and the endings begin with the
// quote that closes the formula.
void print_skip(TarvoEnv_ptr env, Prop_ptr prop, const char* ending)
{
  StreamMgr_ptr streams = StreamMgr_of(env);
  OStream_ptr err = StreamMgr_get_error_ostream(streams);
  OStream_printf(err, "The property \"");
  Prop_print(prop, err, PROP_PRINT_FMT_FORMULA);
  OStream_print_text(err, ending);
}

const char* const kEndingA = "\" cannot be converted into INVARSPEC. Skipping it.\n";
const char* const kEndingB = "\" is not a safetyLTL property. Skipping it.\n";
const char* const kEndingC = "\" is neither LTL nor INVARSPEC. Skipping it.\n";

// Copies the verdict and the number of the trace, not the trace itself, so both properties refer
// to the same registered trace.
void copy_result(Prop_ptr from, Prop_ptr to)
{
  Prop_set_status(to, Prop_get_status(from));
  Prop_set_trace(to, Prop_get_trace(from));
}

// True when the cone of `lit` in the AIGER structure reaches an input.
bool cone_reads_inputs(aiger* aig, unsigned lit)
{
  // The search works on variables, literal / 2, as a negation does not change what a cone reads.
  // Only AND gates are expanded: a latch ends the path, so just the inputs of the same step count.
  std::vector<unsigned> stack{lit / 2};
  std::unordered_set<unsigned> seen;
  while (!stack.empty()) {
    const unsigned v = stack.back();
    stack.pop_back();
    // Variable 0 is the constant, and the seen set keeps a gate shared by many paths from being
    // expanded more than once.
    if (v == 0 || !seen.insert(v).second) continue;
    if (aiger_is_input(aig, 2 * v) != nullptr) return true;
    if (aiger_and* a = aiger_is_and(aig, 2 * v)) {
      stack.push_back(a->rhs0 / 2);
      stack.push_back(a->rhs1 / 2);
    }
  }
  return false;
}

// Two-valued evaluation of the AIGER structure in one witness step: inputs
// and latches as the step gives them (absent ones false), AND gates
// computed on demand.
class StepValues {
 public:
  // Values are indexed by variable: -1 is not yet computed, 0 false, 1 true. Inputs and latches
  // start at 0 and only gates stay at -1, so "of" has nothing but gates left to compute.
  StepValues(aiger* aig, const std::vector<int>& lits) : aig_(aig), value_(aig->maxvar + 1, -1)
  {
    // Variable 0 is constant false. Literal 1, its negation, comes out true through the sign bit
    // in "of".
    value_[0] = 0;
    for (unsigned k = 0; k < aig->num_inputs; ++k) value_[aig->inputs[k].lit / 2] = 0;
    for (unsigned k = 0; k < aig->num_latches; ++k) value_[aig->latches[k].lit / 2] = 0;
    // An even literal sets its variable true, an odd one false: 6 makes variable 3 true and 7
    // makes it false. Literals beyond the graph are ignored, and so are gate literals, since gates
    // are derived from their operands.
    for (int l : lits) {
      const unsigned v = (unsigned)l / 2;
      if (v < value_.size() && aiger_is_and(aig, 2 * v) == nullptr) value_[v] = (l & 1) == 0;
    }
  }
  bool of(unsigned lit)
  {
    // Post-order over the gates below, with an explicit stack: gate chains
    // can be deep.
    std::vector<unsigned> stack{lit / 2};
    while (!stack.empty()) {
      const unsigned v = stack.back();
      // A gate shared by two others may be on the stack twice; the later visit finds it computed
      // and just drops it.
      if (value_[v] >= 0) {
        stack.pop_back();
        continue;
      }
      aiger_and* a = aiger_is_and(aig_, 2 * v);
      if (a == nullptr) {
        // The entry is not popped here. The next round finds a value and removes it.
        value_[v] = 0;  // undefined literal
        continue;
      }
      const int x = value_[a->rhs0 / 2], y = value_[a->rhs1 / 2];
      // A gate stays on the stack until both operands are known, then is computed and popped. For
      // gate 6 = 4 & 3 with variable 2 true and variable 1 false, x = 1 and y = 0, the sign bits
      // give 1 & 1, so literal 6 is true and literal 7 false.
      if (x < 0) stack.push_back(a->rhs0 / 2);
      if (y < 0) stack.push_back(a->rhs1 / 2);
      if (x >= 0 && y >= 0) {
        value_[v] = (x ^ (int)(a->rhs0 & 1)) & (y ^ (int)(a->rhs1 & 1));
        stack.pop_back();
      }
    }
    return (value_[lit / 2] ^ (int)(lit & 1)) != 0;
  }

 private:
  aiger* aig_;
  // Signed, because -1 marks a gate that has not been computed.
  std::vector<signed char> value_;
};

}  // namespace

// Turns the engine's witness into a trace. The witness is a row of literals in which 0 ends a step
// and a second 0 in a row ends the whole; for liveness the step to loop back to stands in front.
// The trace is returned unregistered, and the caller still owns the witness.
Trace_ptr ic3_aiger_create_trace(TarvoEnv_ptr env, const int* w, const Ic3GrendalOpts* opts, bool reencoded,
                                 Smv2Aig_ptr conv)
{
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  BoolEnc_ptr benc = BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(enc));
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(benc));
  const bool from_aiger = Smv2Aig_is_from_aiger(conv);
  size_t start = 0;
  int loop_step = -1;
  if (opts->liveness) {
    // A converted model has one extra step in front that does not appear in the trace, so the loop
    // index moves down by one. An index of 3 becomes 2 there and stays 3 for a model read from
    // AIGER.
    loop_step = from_aiger ? w[0] : w[0] - 1;
    start = 1;
  }
  // Symbols: the variables the witness speaks of, then every define.
  NodeList_ptr symbols = NodeList_create();
  // A variable encoded in several bits turns up once per bit but must be listed only once.
  std::unordered_set<node_ptr> seen;
  auto var_of = [&](int lit) -> node_ptr {
    // Literals 0 and 1 are the terminator and the constants and stand for no variable. The
    // converter's auxiliary variables are filtered out too, as they do not belong to the user's
    // model.
    if (lit < 2) return nullptr;
    node_ptr v = Smv2Aig_lit_to_var_internal(conv, (unsigned)lit, reencoded);
    if (v == nullptr || Smv2Aig_is_variable_aux(conv, v)) return nullptr;
    return v;
  };
  // A first pass over all steps, needed because the trace has to be given its symbols when it is
  // created, before any value can be stored.
  for (size_t k = start; !(w[k] == 0 && w[k + 1] == 0); ++k) {
    node_ptr v = var_of(w[k]);
    if (v == nullptr) continue;
    // Bits are replaced by the variable they encode, so the trace speaks of x and not of its
    // separate bits.
    if (node_get_type(v) == BIT && BoolEnc_is_var_bit(benc, v)) v = BoolEnc_get_scalar_var_from_bit(benc, v);
    if (SymbTable_is_symbol_var(st, v) && seen.insert(v).second) NodeList_append(symbols, v);
  }
  {
    SymbTableIter it;
    SymbTable_gen_iter(st, &it, STT_DEFINE);
    for (; !SymbTable_iter_is_end(st, &it); SymbTable_iter_next(st, &it)) {
      NodeList_append(symbols, SymbTable_iter_get_symbol(st, &it));
    }
  }
  Trace_ptr trace = Trace_create(st, "IC3 counterexample", TRACE_TYPE_CNTEXAMPLE, symbols, false);
  NodeList_destroy(symbols);
  ExprMgr_ptr em = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);

  // A model read from AIGER whose violation reads the inputs of its last
  // step (through the bad condition or the constraints; say a bad literal
  // that is the AND of a latch and an input): those inputs are part of the
  // counterexample, and a trace without them does not show the violation. They are kept, with the state they lead to,
  // as the BDD engines show such a violation: on the transition that
  // leaves the violating step (constraints/input_bad_latch_constraint.aag
  // and constraint_trace.aag of the aig_ic3/constraint_cases test).
  aiger* aig = Smv2Aig_get_aiger_manager(conv);
  // Limited to graphs with exactly one bad literal, the only one whose cone is examined here.
  // Liveness is excluded because its last inputs are kept anyway.
  const bool keep_last_inputs =
      from_aiger && !opts->liveness && aig->num_bad == 1 && cone_reads_inputs(aig, aig->bad[0].lit);
  size_t k = start;
  if (!from_aiger) {
    // The converter's pre-initial step.
    while (w[k] != 0) ++k;
    ++k;
  }
  TraceIter current = Trace_first_iter(trace);
  bool last_created = false;
  // Each round reads one step, stores the state in the current trace step and the inputs in the
  // following one, then moves on.
  while (true) {
    std::vector<std::pair<node_ptr, node_ptr>> values;
    std::unordered_map<node_ptr, BitValues_ptr> bits;
    // Keeps the variables in the order the witness names them, since iterating over the hash map
    // would give an unspecified order.
    std::vector<node_ptr> bit_order;
    const size_t step_begin = k;
    for (; w[k] != 0; ++k) {
      node_ptr v = var_of(w[k]);
      if (v == nullptr) continue;
      const bool positive = (w[k] & 1) == 0;
      if (node_get_type(v) == BIT && BoolEnc_is_var_bit(benc, v)) {
        node_ptr s = BoolEnc_get_scalar_var_from_bit(benc, v);
        if (!Trace_symbol_in_language(trace, s)) continue;
        auto f = bits.find(s);
        if (f == bits.end()) {
          // Bits are only collected here. A scalar value depends on all the bits of the variable,
          // so it is decoded after the whole step has been read.
          f = bits.emplace(s, BitValues_create(benc, s)).first;
          bit_order.push_back(s);
        }
        BitValues_set(f->second, BoolEnc_get_index_from_bit(benc, v), positive ? BIT_VALUE_TRUE : BIT_VALUE_FALSE);
      } else if (SymbTable_is_symbol_var(st, v) && Trace_symbol_in_language(trace, v)) {
        values.emplace_back(v, positive ? ExprMgr_true(em) : ExprMgr_false(em));
      }
    }
    const size_t step_end = k;
    ++k;
    // After the terminator, a further 0 means that no step follows.
    const bool last = w[k] == 0;
    for (node_ptr s : bit_order) {
      values.emplace_back(s, BoolEnc_get_value_from_var_bits(benc, bits.at(s)));
      // The bit record is released as soon as its value has been taken, so none outlives the step.
      BitValues_destroy(bits.at(s));
    }
    TraceIter next = nullptr;
    for (const auto& [v, value] : values) {
      if (SymbTable_is_symbol_input_var(st, v)) {
        // A safety violation is shown by the state alone, so the inputs of the last step are
        // dropped. For liveness they belong to the transition that closes the loop and are kept.
        if (last && !opts->liveness) continue;
        // The trace holds inputs on the step they lead to. That step is created on the first input
        // and reused for the others.
        if (next == nullptr) next = Trace_append_step(trace);
        Trace_step_put_value(trace, next, v, value);
      } else {
        Trace_step_put_value(trace, current, v, value);
      }
    }
    if (last && keep_last_inputs) {
      // Every input of the step (absent ones false) and the successor of
      // every latch under them.
      StepValues at(aig, std::vector<int>(w + step_begin, w + step_end));
      // No step can have been appended for this one yet: keeping the inputs implies a safety
      // check, where the loop above skips the inputs of the last step.
      next = Trace_append_step(trace);
      auto put = [&](unsigned lit, bool value) {
        node_ptr v = var_of((int)lit);
        if (v != nullptr && Trace_symbol_in_language(trace, v)) {
          Trace_step_put_value(trace, next, v, value ? ExprMgr_true(em) : ExprMgr_false(em));
        }
      };
      for (unsigned i = 0; i < aig->num_inputs; ++i) put(aig->inputs[i].lit, at.of(aig->inputs[i].lit));
      // The value stored for a latch is that of its next-state literal under this step's inputs,
      // because the new trace step is the state after the transition.
      for (unsigned i = 0; i < aig->num_latches; ++i) put(aig->latches[i].lit, at.of(aig->latches[i].next));
    }
    if (last) {
      last_created = next != nullptr;
      if (next != nullptr) current = next;
      break;
    }
    // A step without inputs still needs a successor to hold the state of the next round.
    current = next != nullptr ? next : Trace_append_step(trace);
  }
  if (opts->liveness && loop_step >= 0) {
    // Trace steps are counted from 1 and the loop index from 0, hence the + 1.
    TraceIter loop = Trace_ith_iter(trace, (unsigned)loop_step + 1);
    // The lasso ends in a copy of the loop state. If the last inputs already created a step, that
    // one receives the copy; otherwise a step is appended for it.
    if (!last_created) current = Trace_append_step(trace);
    TraceStepIter it;
    node_ptr s, v;
    Trace_step_iter(&it, trace, loop, TRACE_ITER_SF_VARS);
    while (Trace_step_iter_fetch(&it, &s, &v)) Trace_step_put_value(trace, current, s, v);
    // The state values are complete before the trace is frozen, and the loop back is marked on the
    // frozen trace.
    Trace_freeze(trace);
    Trace_step_force_loopback(trace, loop);
  }
  return trace;
}

// Runs one check from conversion to verdict. The status and trace number are stored in the
// property, and the trace is also returned; null means that none was built. Any verdict the
// property already has is not consulted, so skipping decided properties is left to the callers.
Trace_ptr Ic3_aiger_check_invar_property_lib_extended(TarvoEnv_ptr env, Prop_ptr prop, Ic3GrendalOpts* opts,
                                                     BddEnc_ptr enc, Ic3GrendalSetupHook setup, void* setup_data,
                                                     Ic3GrendalResultHook result_hook, void* result_data)
{
  enc = encoding_or_env(env, enc);
  StreamMgr_ptr streams = StreamMgr_of(env);
  // The graph has a justice property exactly for LTL properties: the
  // liveness treatment (options, witness with a loop step) follows the
  // property, whatever record the caller passed. Following the record, the
  // invariant that the as-invariant driver makes of an LTL property under an
  // LTL record (aig_check -e ic3rw) had its safety witness read as a lasso,
  // and building the trace stopped the program (G (x != 3) on a counter,
  // as_invar/lasso.smv of the aig_ic3/as_invariant test).
  Ic3GrendalOpts own = *opts;
  own.liveness = Prop_get_type(prop) == Prop_Ltl;
  opts = &own;
  // Fetched before the converter is created, so an error about a missing boolean model leaves
  // nothing to release.
  BoolSexpFsm_ptr fsm = bool_machine(env, prop);
  Smv2Aig_ptr conv = Smv2Aig_create(enc, fsm);
  grendal_t h = nullptr;
  Trace_ptr trace = nullptr;
  // Errors raised inside are caught here so that the engine and the converter are released on
  // every path. The error is raised again after that.
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    Smv2Aig_set_property(conv, prop);
    aiger* aig = Smv2Aig_get_aiger_manager(conv);
    h = grendal_new();
    // The hook receives the address of the handle, before the model is loaded and before the
    // options are set.
    if (setup != nullptr) setup(conv, &h, 0, setup_data);
    if (grendal_init(h, aig) != 0) {
      ErrorMgr_rpterr(ErrorMgr_of(env), "The AIG engine could not load the model: %s\n",
                      grendal_last_error_message(h));
    }
    set_options(h, opts);
    grendal_set_search_bound_callback(h, search_bound, env);
    const int res = grendal_prove(h, 0);
    if (opts->verbosity > 0) {
      char** stats = grendal_stats(h);
      if (stats != nullptr) {
        StreamMgr_print_output(streams, "IC3 statistics:\n");
        for (int i = 0; stats[i] != nullptr && stats[i + 1] != nullptr; i += 2) {
          StreamMgr_print_output(streams, "%s = %s\n", stats[i], stats[i + 1]);
        }
        StreamMgr_flush_streams(streams);
        // The names and values are separate strings, so each entry is freed before the array
        // itself.
        for (int i = 0; stats[i] != nullptr; ++i) grendal_free(stats[i]);
        grendal_free(stats);
      }
    }
    // With a result hook the verdict is the hook's business: the property's status is not touched
    // here and the function returns null.
    if (result_hook != nullptr) {
      result_hook(conv, &h, res, result_data, res);
      return;
    }
    // The engine's results are 1 for violated, 0 for proved and 2 for the bound reached. Any other
    // value is reported as an error and leaves the status as it was.
    if (res == 1) {
      Prop_set_status(prop, Prop_False);
      if (opts->counterexample) {
        int* w = grendal_witness(h);
        // Without a witness the property is still marked false, only with no trace attached.
        if (w != nullptr) {
          trace = ic3_aiger_create_trace(env, w, opts, aiger_is_reencoded(aig) != 0, conv);
          grendal_free(w);
          const int index = TraceMgr_register_trace(TraceMgr_of(env), trace);
          // Trace numbers in properties start at 1, with 0 meaning no trace: the trace at index 0
          // is stored as 1.
          Prop_set_trace(prop, index + 1);
        }
      }
    } else if (res == 0) {
      Prop_set_status(prop, Prop_True);
    } else if (res == 2) {
      StreamMgr_print_output(streams, "Maximum bound reached\n");
      StreamMgr_flush_streams(streams);
      Prop_set_status(prop, Prop_Unchecked);
    } else {
      StreamMgr_print_output(streams, "The algorithm terminated with an error\n");
      StreamMgr_flush_streams(streams);
    }
  });
  // The handle is still null if the property's conversion failed. The engine goes before the
  // converter, which supplied the graph it was loaded with.
  if (h != nullptr) grendal_delete(h);
  Smv2Aig_destroy(conv);
  if (!ok) ErrorMgr_rpterr(ErrorMgr_of(env), nullptr);
  return trace;
}

Trace_ptr Ic3_aiger_check_invar_property_lib(TarvoEnv_ptr env, Prop_ptr prop, Ic3GrendalOpts* opts, BddEnc_ptr enc)
{
  return Ic3_aiger_check_invar_property_lib_extended(env, prop, opts, enc, nullptr, nullptr, nullptr, nullptr);
}

// The same call as for invariants, because the liveness treatment is derived from the property's
// type. The separate function keeps the two entry points apart.
Trace_ptr Ic3_aiger_check_ltl_property_lib(TarvoEnv_ptr env, Prop_ptr prop, Ic3GrendalOpts* opts, BddEnc_ptr enc)
{
  return Ic3_aiger_check_invar_property_lib_extended(env, prop, opts, enc, nullptr, nullptr, nullptr, nullptr);
}

namespace {

// Common shape of the single-engine and the portfolio check, which lets the two list drivers below
// serve both.
typedef Trace_ptr (*CheckOne)(TarvoEnv_ptr, Prop_ptr, Ic3GrendalOpts*, BddEnc_ptr);

// Properties that already have a verdict are skipped. The returned trace is ignored here, and the
// result is 0 whatever the verdicts are.
int check_list(TarvoEnv_ptr env, Olist_ptr props, Ic3GrendalOpts* opts, BddEnc_ptr enc, CheckOne check)
{
  for (Oiter it = Olist_first(props); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto p = (Prop_ptr)Oiter_element(it);
    if (Prop_get_status(p) == Prop_Unchecked) check(env, p, opts, enc);
  }
  return 0;
}

int as_invar(TarvoEnv_ptr env, Olist_ptr props, Ic3GrendalOpts* opts, BddEnc_ptr enc, bool use_rewriter,
             CheckOne check)
{
  // Resolved once in front of the loop, because the rewriter and the safety conversion receive the
  // encoder too, not just the check.
  enc = encoding_or_env(env, enc);
  for (Oiter it = Olist_first(props); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto p = (Prop_ptr)Oiter_element(it);
    if (Prop_get_status(p) != Prop_Unchecked) continue;
    if (Prop_get_type(p) == Prop_Invar) {
      check(env, p, opts, enc);
    } else if (Prop_get_type(p) == Prop_Ltl && use_rewriter) {
      Prop_compute_ground_sexp_fsm(env, p);
      Prop_Rewriter_ptr rw =
          Prop_Rewriter_create(env, p, PROP_REWRITE_METHOD_DEADLOCK_FREE, PROP_REWRITE_LTL_2_INVAR, PROP_FSM_BOOL, enc);
      // The rewritten property q is what gets checked. Its outcome reaches p through the update
      // call, which therefore has to come before the rewriter is destroyed.
      Prop_ptr q = Prop_Rewriter_rewrite(rw);
      Prop_compute_ground_sexp_fsm(env, q);
      if (Prop_get_type(q) == Prop_Invar) check(env, q, opts, enc);
      else print_skip(env, p, kEndingA);
      Prop_Rewriter_update_original_property(rw);
      Prop_Rewriter_destroy(rw);
    } else if (Prop_get_type(p) == Prop_Ltl) {
      Prop_ptr q = Ltl2Invar_safetyltl2invar(env, p, enc);
      if (Prop_get_type(q) == Prop_Invar) check(env, q, opts, enc);
      else print_skip(env, p, kEndingB);
      // The conversion may hand back p itself. Copying is then pointless, and destroying q would
      // destroy the caller's property.
      if (q != p) {
        copy_result(q, p);
        Prop_destroy(q);
      }
    } else {
      print_skip(env, p, kEndingC);
    }
    // An invariant counts finite paths, LTL infinite ones: on a model with
    // deadlock states a bad prefix need not extend to a violating path (say
    // G !p where every p state is a deadlock: no infinite path violates it,
    // yet the invariant fails; as_invar/deadlock.smv of the
    // aig_ic3/as_invariant test). A violation found as an invariant is
    // therefore decided again as LTL.
    if (Prop_get_type(p) == Prop_Ltl && Prop_get_status(p) == Prop_False) {
      // The status and trace of the invariant check are cleared first, so if the LTL check finds
      // no violation, no counterexample from the invariant remains attached to p.
      Prop_set_status(p, Prop_Unchecked);
      Prop_set_trace(p, 0);
      check(env, p, opts, enc);
    }
  }
  return 0;
}

}  // namespace

int Ic3_aiger_check_invar_properties_lib(TarvoEnv_ptr env, Olist_ptr props, Ic3GrendalOpts* opts, BddEnc_ptr enc)
{
  return check_list(env, props, opts, enc, Ic3_aiger_check_invar_property_lib);
}

int Ic3_aiger_check_ltl_properties_lib(TarvoEnv_ptr env, Olist_ptr props, Ic3GrendalOpts* opts, BddEnc_ptr enc)
{
  return check_list(env, props, opts, enc, Ic3_aiger_check_ltl_property_lib);
}

int Ic3_check_properties_as_invar_lib(TarvoEnv_ptr env, Olist_ptr props, Ic3GrendalOpts* opts, BddEnc_ptr enc,
                                      bool use_rewriter)
{
  return as_invar(env, props, opts, enc, use_rewriter, Ic3_aiger_check_invar_property_lib);
}

// The portfolio variants use the same drivers and differ only in the check they pass. One
// portfolio check serves both invariants and LTL properties.
int Ic3_aiger_check_invar_properties_portfolio(TarvoEnv_ptr env, Olist_ptr props, Ic3GrendalOpts* opts,
                                               BddEnc_ptr enc)
{
  return check_list(env, props, opts, enc, Ic3_aiger_check_property_portfolio);
}

int Ic3_aiger_check_ltl_properties_portfolio(TarvoEnv_ptr env, Olist_ptr props, Ic3GrendalOpts* opts, BddEnc_ptr enc)
{
  return check_list(env, props, opts, enc, Ic3_aiger_check_property_portfolio);
}

int Ic3_check_properties_as_invar_portfolio(TarvoEnv_ptr env, Olist_ptr props, Ic3GrendalOpts* opts, BddEnc_ptr enc,
                                            bool use_rewriter)
{
  return as_invar(env, props, opts, enc, use_rewriter, Ic3_aiger_check_property_portfolio);
}

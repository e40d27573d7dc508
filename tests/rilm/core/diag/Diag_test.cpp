// Diagnosability by twin plants: small models whose faults are known to be
// diagnosable (the observation reveals them) or not (the observation does
// not depend on them); the property of the condition must hold exactly for
// the diagnosable ones, with the observations compared at every step or
// through the history variable, with unbounded and fixed delays, as LTL and
// as an invariant over the delay counter. Also the name utilities, the
// observables and conditions files, and the twin-plant trace printer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "rilm/core/diag/TraceDiag.h"
#include "rilm/core/diag/diag.h"
#include "rilm/core/diag/diagUtils.h"
#include "rilm/core/rilm.h"
#include "rilm/rilm_test_util.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include <unistd.h>
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trans/trans.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

// Returns what has been written to the stream since the last call and leaves the file empty, so
// successive calls split the output into the parts each step produced.
std::string drain(FILE* f)
{
  // Pushes buffered writes to the file first, so that the length and the content read below
  // include the latest output.
  fflush(f);
  std::string text;
  rewind(f);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  // Truncating does not move the file position. Without this rewind the next write would land at
  // the old offset, and the next call would return a run of zero bytes before the new text.
  rewind(f);
  if (ftruncate(fileno(f), 0) != 0) return text;
  return text;
}

// An environment with the safety layer started; the model is read from
// text but not flattened (the twin plant does that).
struct DiagEnv {
  TempDir tmp;
  TarvoEnv_ptr env = nullptr;
  FILE* out = nullptr;
  FILE* err = nullptr;
  // Stays null until build_model() runs; the destructor tests it because several tests stop before
  // any machine is built.
  FsmBuilder_ptr builder = nullptr;
  std::string last_trace;  // the critical pair of the last check, if any

  // Starts the core, then the layer under test, with both output streams redirected to temporary
  // files before RILM_init, so that messages from that point on can be read back with take_out()
  // and take_err(). The model is only written to disk and named as the input file here; reading it
  // is left to build_twin_plant().
  explicit DiagEnv(const std::string& model)
  {
    TarvoCore_init_data();
    env = TarvoEnv_create();
    TarvoCore_init(env, nullptr, 0);
    OptsHandler_ptr opts = OptsHandler_of(env);
    unset_batch(opts);
    set_bdd_static_order_heuristics(opts, 0);
    out = tmpfile();
    err = tmpfile();
    StreamMgr_set_output_stream(StreamMgr_of(env), out);
    StreamMgr_set_error_stream(StreamMgr_of(env), err);
    RILM_init(env);
    set_input_file(opts, tmp.write("model.smv", model).c_str());
  }

  // Tears down in reverse order of construction: the machines, the builder that made them, the
  // layer, the core, and last the environment that all of them are looked up in.
  ~DiagEnv()
  {
    // Each machine is taken out of the environment before it is destroyed, so no key is left
    // pointing at freed memory while the quit functions run. The test for the key covers the tests
    // that never called build_model().
    if (TarvoEnv_has_value(env, ENV_BDD_FSM)) BddFsm_destroy((BddFsm_ptr)TarvoEnv_remove_value(env, ENV_BDD_FSM));
    if (TarvoEnv_has_value(env, ENV_SEXP_FSM)) SexpFsm_destroy((SexpFsm_ptr)TarvoEnv_remove_value(env, ENV_SEXP_FSM));
    if (builder != nullptr) FsmBuilder_destroy(builder);
    RILM_quit(env);
    TarvoCore_quit_extended(env, false);
    TarvoEnv_destroy(env);
  }

  // Reading empties the stream. An assertion evaluates the text streamed after it only when it
  // fails, so a passing check with "<< d.take_err()" leaves the stream as it was; tests that need
  // an empty stream call these functions on their own line.
  std::string take_out() { return drain(out); }
  std::string take_err() { return drain(err); }

  std::string print_node(node_ptr n)
  {
    // The printer hands back a heap string, which is copied and released here so that callers need
    // not free anything.
    char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
    std::string r = s;
    free(s);
    return r;
  }

  DiagTwinPlantParams* params() { return Diag_get_params(env); }

  bool set_observables(const std::string& text)
  {
    // The text goes through a real file, so the tests exercise the same parser as a user's
    // observables file. A refused file returns before the current list is touched.
    DiagObservableList* list = Diag_parseObservablesFile(env, tmp.write("obs.txt", text).c_str(), false);
    if (list == nullptr) return false;
    // The parameters own their list: the old one is destroyed before the new one takes its place,
    // and the caller must not destroy the new one.
    Diag_ObservableList_destroy(params()->observables);
    params()->observables = list;
    return true;
  }

  // Checks the preconditions, builds, and records the success. Observables and the switches in
  // params() that affect the construction must be set before this call.
  bool build_twin_plant()
  {
    if (!preconditions_for_BTP_are_met(env)) return false;
    if (Diag_build_twin_plant(env) != 0) return false;
    // Later checks depend on this flag: loading conditions is refused without it, and a second
    // construction is refused with it. It is set only after the build has returned 0.
    Diag_get_progress(env)->twin_plant_built = true;
    return true;
  }

  // Goes through the whole loading sequence: preconditions, parsing, validation, registration and
  // the change to the model. It returns false at the first step that fails, with the reason left
  // on the error stream.
  bool load_conditions(const std::string& text, DiagLoadOptions opts)
  {
    const std::string path = tmp.write("cond.txt", text);
    if (!preconditions_for_LDC_are_met(env, path.c_str(), &opts)) return false;
    DiagConditionList* list = Diag_parseConditionsFile(env, path.c_str(), false, false);
    // The list still belongs to this function here, so a list that fails validation is destroyed
    // and never registered. Conditions already held by the environment stay in place.
    if (list == nullptr || !validate_diag_conditions(env, list, &opts)) {
      Diag_ConditionList_destroy(list);
      return false;
    }
    // From here on the list is reached through Diag_get_conditions(), as property() does, so it is
    // not destroyed here even when the loading below fails.
    Diag_set_conditions(env, list);
    return Diag_load_conditions(env, &opts) == 0;
  }

  // Encodes the twin plant and builds its machines.
  bool build_model()
  {
    // Runs under the error manager's protection, so an error raised while encoding or building
    // comes back as false instead of ending the test program. Call it after load_conditions(),
    // because loading can add monitors and a delay counter that have to be encoded too.
    return ErrorMgr_protect(ErrorMgr_of(env), [&] {
      // Encoding comes first: the BDD machine below is built with the encoder found in the
      // environment and needs the variables to be known to it.
      Compile_encode_variables(env, nullptr, false);
      auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
      builder = FsmBuilder_create(env);
      SexpFsm_ptr sexp = FsmBuilder_create_scalar_sexp_fsm(builder, fh, FlatHierarchy_get_vars(fh));
      // The machines are stored in the environment, where the verification looks for them; the
      // destructor takes them out again under the same keys.
      TarvoEnv_set_value(env, ENV_SEXP_FSM, sexp);
      TarvoEnv_set_value(env, ENV_BDD_FSM,
                         FsmBuilder_create_bdd_fsm(builder, (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER), sexp,
                                                   TRANS_TYPE_THRESHOLD));
      // Marks the model as built in the global compile state, since the steps were called directly
      // here and not through the interactive commands.
      cmp_struct_set_build_model(cmps);
    });
  }

  // Looks at the first condition only, and needs its prop_index to be valid. In c1/c2 synthesis
  // mode the index is -1 and this must not be called.
  Prop_ptr property()
  {
    DiagConditionList* list = Diag_get_conditions(env);
    auto db = (PropDbAccessor_ptr)TarvoEnv_get_value(env, ENV_PROP_DB);
    return PropDbAccessor_get_prop_at_index(db, list->front()->prop_index);
  }

  // The verdict of the condition's property: true when diagnosable.
  bool diagnosable()
  {
    Prop_ptr p = property();
    // Protected because a verification error would otherwise jump out of the test; the status is
    // then neither true nor false, and the expectation below reports it together with the error
    // text.
    ErrorMgr_protect(ErrorMgr_of(env), [&] { Prop_verify(p); });
    EXPECT_TRUE(Prop_get_status(p) == Prop_True || Prop_get_status(p) == Prop_False) << take_err();
    last_trace.clear();
    if (Prop_get_status(p) == Prop_False && Prop_get_trace(p) > 0) {
      // Discards whatever the verification printed, so that last_trace holds the trace alone.
      take_out();
      // The environment stores the plug-in index plus one, which keeps index 0 apart from a
      // missing (null) value; subtracting one gives the index back.
      const int plugin = (int)(intptr_t)TarvoEnv_get_value(env, DIAG_ENV_TRACE_PLUGIN) - 1;
      // Traces are numbered from 1 in the property, with 0 or less meaning none, but the trace
      // manager counts from 0.
      TraceMgr_execute_plugin(TraceMgr_of(env), nullptr, plugin, Prop_get_trace(p) - 1);
      last_trace = take_out();
    }
    return Prop_get_status(p) == Prop_True;
  }
};

// The fault, once it occurs, stays; the observation shows it `lag` steps
// later (through a chain of latches) or never (lag 0: it follows a free
// input instead).
std::string fault_model(int lag)
{
  std::string m =
      "MODULE main\n"
      "IVAR noise : boolean;\n"
      "VAR fault : boolean;\n"
      "    obs : boolean;\n";
  // Declares the latches d1 to d(lag-1). With lag 0 or 1 the loop does not run, as no latch is
  // needed between the fault and the observation.
  for (int i = 1; i < lag; ++i) m += "    d" + std::to_string(i) + " : boolean;\n";
  m += "ASSIGN\n"
       "  init(fault) := FALSE;\n"
       "  next(fault) := case fault : TRUE; TRUE : {TRUE, FALSE}; esac;\n"
       "  init(obs) := FALSE;\n";
  if (lag == 0) {
    m += "  next(obs) := noise;\n";
  } else {
    std::string prev = "fault";
    // Each latch copies the one before it. For lag 3 this gives next(d1) := fault, next(d2) := d1
    // and, after the loop, next(obs) := d2, so a fault at step k makes obs true at step k+3.
    for (int i = 1; i < lag; ++i) {
      const std::string d = "d" + std::to_string(i);
      m += "  init(" + d + ") := FALSE;\n  next(" + d + ") := " + prev + ";\n";
      prev = d;
    }
    m += "  next(obs) := " + prev + ";\n";
  }
  return m;
}

const char* kCondition =
    "-- the left copy is faulty, the right one is not\n"
    "CONDITION_L fault\n"
    "CONDITION_R !fault\n";

// One row of the table below: the model, the way the property is expressed, and the expected
// verdict.
struct Case {
  const char* what;
  int lag;
  bool history;
  bool invariant;
  // In steps; -1 means unbounded.
  double delay;
  bool diagnosable;
  // The default lets a row leave the conditions out; only the rows with a RESTRICTION give their
  // own.
  const char* conditions = kCondition;
};

TEST(Diagnosability, KnownDiagnosableAndNonDiagnosableFaults)
{
  // Worked case for lag 3: the left copy is faulty at step k and the right one is not. The
  // observations can still agree at k+2, but at k+3 the left obs is true while the right one,
  // which repeats the right fault of step k, is false. Delay 2 therefore leaves an ambiguous pair
  // and delay 3 does not.
  const Case cases[] = {
      {"revealed next step, unbounded delay", 1, false, false, -1, true},
      {"never revealed, unbounded delay", 0, false, false, -1, false},
      {"revealed next step, history variable", 1, true, false, -1, true},
      {"never revealed, history variable", 0, true, false, -1, false},
      {"revealed after three steps, unbounded", 3, true, false, -1, true},
      {"revealed after three steps, delay 2", 3, true, false, 2, false},
      {"revealed after three steps, delay 3", 3, true, false, 3, true},
      {"revealed after three steps, invariant delay 2", 3, true, true, 2, false},
      {"revealed after three steps, invariant delay 3", 3, true, true, 3, true},
      {"never revealed, invariant delay 3", 0, true, true, 3, false},
      // Both copies must have passed a faulty state: the right one cannot,
      // as its fault is permanent and the right condition wants none.
      {"never revealed, both copies restricted to faulty runs", 0, false, false, -1, true,
       "CONDITION_L fault\nCONDITION_R !fault\nRESTRICTION fault\n"},
      {"never revealed, restricted to runs with a high observation", 0, false, false, -1, false,
       "CONDITION_L fault\nCONDITION_R !fault\nRESTRICTION obs\n"},
  };
  for (const Case& c : cases) {
    // Each row gets a fresh environment, because a twin plant can be built and conditions loaded
    // only once in each.
    DiagEnv d(fault_model(c.lag));
    ASSERT_TRUE(d.set_observables("obs -- the only sensor\n")) << c.what << d.take_err();
    // Must precede build_twin_plant(), which decides how the observations of the two copies are
    // compared.
    d.params()->history_vars = c.history;
    ASSERT_TRUE(d.build_twin_plant()) << c.what << d.take_err();
    DiagLoadOptions opts{false, false, c.invariant, c.delay};
    ASSERT_TRUE(d.load_conditions(c.conditions, opts)) << c.what << d.take_err();
    ASSERT_TRUE(d.build_model()) << c.what << d.take_err();
    // The trace in the message is filled in by diagnosable() itself, so a wrong "not diagnosable"
    // verdict is reported together with its critical pair.
    EXPECT_EQ(d.diagnosable(), c.diagnosable) << c.what << "\n" << d.last_trace;
  }
}

// Random models with a permanent fault and one or two observed variables:
// the verdict of the twin plant (observations equal in every state, no
// history variable, unbounded delay) against an explicit search of the
// synchronised product: a fault is not diagnosable when a reachable pair
// of states, the left faulty and the right not, has an infinite
// continuation with equal observations.
struct RandomDiagModel {
  // Initial value of each x_i. The fault has no entry because it starts FALSE in every model.
  bool init[3];
  // next(x_i) = op(a, b) over the literals of x0, x1, x2 and fault.
  int op[3], a[3], b[3];
  // Whether the first or the second operand is negated.
  bool na[3], nb[3];
  unsigned observed;  // bit i: x_i is observed

  explicit RandomDiagModel(unsigned seed)
  {
    // The generator's sequence is fixed by the C++ standard, and the values are reduced with %
    // instead of a library distribution, whose results may differ between implementations. A seed
    // from a failure message thus rebuilds the same model anywhere. The order of the draws is part
    // of this: moving one changes the model behind every seed.
    std::mt19937 rng(seed);
    for (int i = 0; i < 3; ++i) {
      init[i] = rng() % 2 == 0;
      op[i] = (int)(rng() % 3);
      // Operands run from 0 to 3, where 3 stands for the fault, as in var() and in the state bits
      // of successors().
      a[i] = (int)(rng() % 4);
      b[i] = (int)(rng() % 4);
      na[i] = rng() % 2 == 0;
      nb[i] = rng() % 2 == 0;
    }
    // The value lies between 1 and 6, so at least one variable is observed and at least one is
    // hidden. For example, 5 observes x0 and x2.
    observed = 1u + (unsigned)(rng() % 6);  // a non-empty subset of {x0, x1, x2}
    if (observed == 7) observed = 3;
  }
  static std::string var(int v) { return v == 3 ? "fault" : "x" + std::to_string(v); }
  // Writes the model in the input language. It must describe the same transitions as successors(),
  // since the test compares a verdict on this text with a search over that function.
  std::string smv() const
  {
    std::string m = "MODULE main\nVAR fault : boolean; x0 : boolean; x1 : boolean; x2 : boolean;\nASSIGN\n"
                    "  init(fault) := FALSE;\n  next(fault) := case fault : TRUE; TRUE : {TRUE, FALSE}; esac;\n";
    // Indexed by op: 0 is and, 1 is or, 2 is xor, the same coding as in successors().
    const char* ops[] = {" & ", " | ", " xor "};
    for (int i = 0; i < 3; ++i) {
      m += "  init(x" + std::to_string(i) + ") := " + (init[i] ? "TRUE" : "FALSE") + ";\n";
      // With a = 3 negated, op = 1 and b = 0 for i = 1, this writes "next(x1) := (!fault | x0);".
      m += "  next(x" + std::to_string(i) + ") := (" + (na[i] ? "!" : "") + var(a[i]) + ops[op[i]] + (nb[i] ? "!" : "") +
           var(b[i]) + ");\n";
    }
    return m;
  }
  // One name per line, which is the format of the observables file; lines without a cost are
  // valid.
  std::string observables() const
  {
    std::string o;
    for (int i = 0; i < 3; ++i) {
      if ((observed >> i) & 1) o += "x" + std::to_string(i) + "\n";
    }
    return o;
  }
  // A state: bits 0-2 the x_i, bit 3 the fault.
  std::vector<unsigned> successors(unsigned s) const
  {
    // Index 3 reads the fault bit, so operands can be looked up without a special case.
    auto bit = [&](int v) { return ((s >> v) & 1) != 0; };
    unsigned x = 0;
    for (int i = 0; i < 3; ++i) {
      // Comparing with the negation flag negates the literal when the flag is set. All operands
      // are read from the old state s, so the three variables change together, as the next()
      // assignments do.
      const bool l = bit(a[i]) != na[i], r = bit(b[i]) != nb[i];
      const bool v = op[i] == 0 ? (l && r) : op[i] == 1 ? (l || r) : (l != r);
      x |= v ? 1u << i : 0;
    }
    // The fault is permanent: a faulty state has one successor, again faulty, while any other
    // state may stay healthy or become faulty, whatever the x_i do.
    if (bit(3)) return {x | 8u};
    return {x, x | 8u};
  }
  // delay -1: the observations stay equal for ever; k >= 0: for k more
  // steps after the pair (the copies may do anything afterwards).
  bool diagnosable(int delay = -1) const
  {
    // Two states look the same to the observer when their observed bits are equal. The fault bit
    // lies outside the mask, so it is never observed directly.
    auto obs = [&](unsigned s) { return s & observed; };
    unsigned start = 0;
    // Bit 3 stays clear, matching init(fault) := FALSE.
    for (int i = 0; i < 3; ++i) start |= init[i] ? 1u << i : 0;
    // Pairs (left, right) as left * 16 + right, observations equal.
    std::vector<bool> reach(256, false);
    // Both copies start in the one initial state, so their observations agree. A state fits in
    // four bits: p / 16 gives back the left one, p % 16 the right one, and 15 * 16 + 15 = 255 is
    // the largest pair.
    std::vector<unsigned> todo{start * 16 + start};
    reach[start * 16 + start] = true;
    // Collects the pairs reachable through equal observations alone; a pair whose observations
    // differ is never entered, so nothing behind it counts. A pair is marked when it is pushed, so
    // it is pushed at most once and the loop ends after at most 256 pairs.
    while (!todo.empty()) {
      const unsigned p = todo.back();
      todo.pop_back();
      for (unsigned l : successors(p / 16)) {
        for (unsigned r : successors(p % 16)) {
          if (obs(l) != obs(r) || reach[l * 16 + r]) continue;
          reach[l * 16 + r] = true;
          todo.push_back(l * 16 + r);
        }
      }
    }
    // Pairs with an infinite continuation: the greatest set in which every
    // pair has a successor pair; with a delay, the pairs with a continuation
    // of that many steps.
    std::vector<bool> inf = reach;
    // After k rounds inf holds the pairs that can go on for k steps with equal observations. For
    // delay 0 no round runs and every reachable pair counts; for delay -1 the loop is skipped as
    // well and the next one does the work.
    for (int k = 0; k < delay; ++k) {
      // The round reads inf and writes to a separate set. Updating inf in place would mix
      // continuations of different lengths within one round.
      std::vector<bool> ext(256, false);
      for (unsigned p = 0; p < 256; ++p) {
        if (!reach[p]) continue;
        for (unsigned l : successors(p / 16)) {
          for (unsigned r : successors(p % 16)) ext[p] = ext[p] || (obs(l) == obs(r) && inf[l * 16 + r]);
        }
      }
      inf = ext;
    }
    // Runs only for the unbounded delay. It removes pairs with no remaining successor until
    // nothing changes. Removing in place is fine here, since a pair that has lost all its
    // successors cannot regain one; the order of removal changes the number of rounds but not the
    // result. Each further round has removed at least one pair, so it ends.
    for (bool changed = delay < 0; changed;) {
      changed = false;
      for (unsigned p = 0; p < 256; ++p) {
        if (!inf[p]) continue;
        bool next = false;
        for (unsigned l : successors(p / 16)) {
          for (unsigned r : successors(p % 16)) next = next || (obs(l) == obs(r) && inf[l * 16 + r]);
        }
        if (!next) {
          inf[p] = false;
          changed = true;
        }
      }
    }
    // The critical pair has the fault bit set on the left and clear on the right. For instance p =
    // 128 is left 8, right 0 and counts, while p = 136 has both copies faulty and does not.
    for (unsigned p = 0; p < 256; ++p) {
      if (inf[p] && ((p / 16) & 8) != 0 && ((p % 16) & 8) == 0) return false;
    }
    return true;
  }
};

// With the history variable the copies run on until the observations
// differ and then stutter: the verdict is the same.
TEST(Diagnosability, RandomModelsAgreeWithAnExplicitSearchOfTheTwinPlant)
{
  // SA_DIAG_MODELS=N checks N models per mode (a longer campaign).
  const unsigned n = getenv("SA_DIAG_MODELS") != nullptr ? (unsigned)atoi(getenv("SA_DIAG_MODELS")) : 30;
  // Both counters are compared at the end to make sure that the runs happened and that both
  // verdicts occurred often enough.
  int checked = 0, diagnosable = 0;
  // Per model: no history variable, then the history variable with an
  // unbounded delay and with the delays 0, 1 and 2.
  const int delays[] = {-1, -1, 0, 1, 2};
  for (unsigned run = 0; run < 5 * n; ++run) {
    // Five successive runs share a seed: runs 0 to 4 use seed 1, runs 5 to 9 seed 2, and so on.
    // The model is generated again for each mode from that seed.
    const unsigned seed = run / 5 + 1;
    // Only the first of the five modes goes without the history variable; the index into delays
    // follows the same order.
    const bool history = run % 5 != 0;
    const int delay = delays[run % 5];
    RandomDiagModel model(seed);
    DiagEnv d(model.smv());
    d.params()->history_vars = history;
    ASSERT_TRUE(d.set_observables(model.observables())) << seed << d.take_err();
    ASSERT_TRUE(d.build_twin_plant()) << seed << d.take_err();
    ASSERT_TRUE(d.load_conditions(kCondition, DiagLoadOptions{false, false, false, (double)delay}))
        << seed << d.take_err();
    ASSERT_TRUE(d.build_model()) << seed << d.take_err();
    // The explicit search takes no history argument: it is the same reference for both ways of
    // comparing the observations.
    const bool expected = model.diagnosable(delay);
    EXPECT_EQ(expected, d.diagnosable()) << "seed " << seed << (history ? " with history" : "") << " delay " << delay
                                         << "\n"
                                         << model.smv() << model.observables() << d.last_trace;
    diagnosable += expected;
    ++checked;
  }
  // Guards against the loop ending early or not running as often as intended.
  EXPECT_EQ((int)(5 * n), checked);
  // With the default of 30 models there are 150 runs, and both verdicts must occur more than 15
  // times. If nearly all models had the same verdict, agreement would prove little. A model count
  // of 0, which atoi also gives for text that is not a number, fails here too.
  EXPECT_GT(diagnosable, checked / 10);
  EXPECT_LT(diagnosable, checked - checked / 10);
}

// A critical pair is printed by the twin-plant plug-in with the two copies
// of each symbol side by side, the left copy first.
TEST(Diagnosability, CriticalPairIsPrintedWithTwinsSideBySide)
{
  // With lag 0 the fault is never revealed, so the verification is sure to produce a
  // counterexample to print.
  DiagEnv d(fault_model(0));
  ASSERT_TRUE(d.set_observables("obs\n"));
  ASSERT_TRUE(d.build_twin_plant()) << d.take_err();
  ASSERT_TRUE(d.load_conditions(kCondition, DiagLoadOptions{false, false, false, -1}));
  ASSERT_TRUE(d.build_model());
  ASSERT_FALSE(d.diagnosable());
  const int trace = Prop_get_trace(d.property());
  ASSERT_GT(trace, 0);
  // diagnosable() has already printed the trace once; clearing the stream keeps the text below to
  // this one print.
  d.take_out();
  const int plugin = (int)(intptr_t)TarvoEnv_get_value(d.env, DIAG_ENV_TRACE_PLUGIN) - 1;
  ASSERT_GE(plugin, 0);
  TraceMgr_execute_plugin(TraceMgr_of(d.env), nullptr, plugin, trace - 1);
  const std::string text = d.take_out();
  EXPECT_NE(text.find("--On input:\n"), std::string::npos) << text;
  EXPECT_NE(text.find("''Goes to state 0:\n"), std::string::npos) << text;
  // The order of the first occurrences is checked: fault of the left copy, fault of the right
  // copy, then obs of the left copy. Printing one whole copy after the other would put twin_L.obs
  // before twin_R.fault.
  const size_t fl = text.find("twin_L.fault = ");
  const size_t fr = text.find("twin_R.fault = ");
  const size_t ol = text.find("twin_L.obs = ");
  ASSERT_NE(fl, std::string::npos) << text;
  EXPECT_LT(fl, fr);
  EXPECT_LT(fr, ol);
  // Observations are equal in both copies along the pair.
  EXPECT_EQ(text.find("twin_L.obs = TRUE\n    twin_R.obs = FALSE"), std::string::npos) << text;
  // With the inputs filtered out every step says so.
  ASSERT_TRUE(set_traces_regexp(OptsHandler_of(d.env), "^(fault|obs)$"));
  TraceMgr_execute_plugin(TraceMgr_of(d.env), nullptr, plugin, trace - 1);
  const std::string filtered = d.take_out();
  EXPECT_EQ(filtered.find("noise"), std::string::npos) << filtered;
  // The model's only input is noise, which the pattern leaves out, so the input part of a step has
  // nothing to list.
  const size_t on_input = filtered.find("--On input:\n");
  ASSERT_NE(on_input, std::string::npos) << filtered;
  const size_t unchanged = filtered.find("<Unchanged>\n", on_input);
  ASSERT_NE(unchanged, std::string::npos) << filtered;
  // From the second character of the line after the header, only spaces may precede the marker.
  // This ties the marker to the input section and not to a later state section that did not
  // change.
  EXPECT_EQ(filtered.find_first_not_of(' ', on_input + 13), unchanged) << filtered;
}

// The stutter inputs and the history variable: once the observations
// differ, h_obs_eq stays false and both copies stutter for ever.
TEST(Diagnosability, HistoryVariableStopsBothCopiesOnceObservationsDiffer)
{
  // With lag 1 the observations can differ as soon as one copy has been faulty for a step, so the
  // stopped phase is really reached.
  DiagEnv d(fault_model(1));
  ASSERT_TRUE(d.set_observables("obs\n"));
  d.params()->history_vars = true;
  ASSERT_TRUE(d.build_twin_plant()) << d.take_err();
  ASSERT_TRUE(d.load_conditions(kCondition, DiagLoadOptions{false, false, false, -1}));
  ASSERT_TRUE(d.build_model());
  auto db = (PropDbAccessor_ptr)TarvoEnv_get_value(d.env, ENV_PROP_DB);
  // The first formula says that the stopped phase is never left and that both copies stutter from
  // the following step on. The second has no temporal operator, so as an LTL property it speaks of
  // the first state only, where the history variable must agree with a direct comparison.
  for (const char* text : {"G (!h_obs_eq -> X (!h_obs_eq & stutter_L & stutter_R))",
                           "h_obs_eq <-> twin_L.obs = twin_R.obs"}) {
    // The properties are added after the machines were built: they name only symbols that already
    // exist, so nothing has to be encoded again.
    const int index = PropDbAccessor_prop_parse_and_add(db, (SymbTable_ptr)TarvoEnv_get_value(d.env, ENV_SYMB_TABLE),
                                                         text, Prop_Ltl, nullptr);
    ASSERT_GE(index, 0) << text << d.take_err();
    Prop_ptr p = PropDbAccessor_get_prop_at_index(db, index);
    Prop_verify(p);
    EXPECT_EQ(Prop_get_status(p), Prop_True) << text;
  }
}

// The property of a condition by delay: the observation equality is
// always (-1), now (0), or after floor(delay) steps (once below 1); an
// invariant counts the steps up to the delay. A condition without
// restrictions gets no monitor.
TEST(Diagnosability, PropertiesByDelay)
{
  {
    // This part only builds formulas; no twin plant or machine is needed, just an environment with
    // a node manager.
    DiagEnv d("MODULE main\nVAR t : boolean; o : boolean;\n");
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(d.env, ENV_NODE_MGR);
    // NodeMgr_find_node returns the same node for the same contents, which is why the checks below
    // can compare pointers.
    node_ptr t = NodeMgr_find_node(nodes, DOT, nullptr, sym_intern(d.env, "t"));
    node_ptr o = NodeMgr_find_node(nodes, DOT, nullptr, sym_intern(d.env, "o"));
    struct Case {
      double delay;
      int nexts;  // -1: G o
    } cases[] = {{-1, -1}, {0, 0}, {0.5, 1}, {1, 1}, {2.9, 2}, {3, 3}};
    // The expected shape is G !(t & rest), where rest is G o for the unbounded delay and otherwise
    // o under a number of X operators. Delay 2.9 gives G !(t & X X o), while delay 0.5 still gives
    // one X.
    for (const Case& c : cases) {
      node_ptr f = create_ltl_verification_formula(d.env, t, o, c.delay);
      ASSERT_EQ(node_get_type(f), OP_GLOBAL) << c.delay;
      node_ptr n = car(f);
      ASSERT_EQ(node_get_type(n), NOT);
      ASSERT_EQ(node_get_type(car(n)), AND);
      EXPECT_EQ(car(car(n)), t);
      node_ptr obs = cdr(car(n));
      if (c.nexts < 0) {
        ASSERT_EQ(node_get_type(obs), OP_GLOBAL);
        EXPECT_EQ(car(obs), o);
        continue;
      }
      int nexts = 0;
      // Peels the X operators off one by one; what is left must be the observation node itself.
      for (; node_get_type(obs) == OP_NEXT; obs = car(obs)) ++nexts;
      EXPECT_EQ(nexts, c.nexts) << c.delay;
      EXPECT_EQ(obs, o);
    }
  }
  DiagEnv d(fault_model(1));
  ASSERT_TRUE(d.set_observables("obs\n"));
  ASSERT_TRUE(d.build_twin_plant());
  // The third flag asks for the invariant form, here with a delay of 2.
  ASSERT_TRUE(d.load_conditions(kCondition, DiagLoadOptions{false, false, true, 2}));
  Diag_Condition* c = Diag_get_conditions(d.env)->front();
  EXPECT_EQ(d.print_node(c->tle), "(twin_L.fault & !twin_R.fault)");
  auto st = (SymbTable_ptr)TarvoEnv_get_value(d.env, ENV_SYMB_TABLE);
  // Asks for the monitor that the first restriction would have got; the condition has no
  // restrictions, so the name must be undeclared.
  EXPECT_FALSE(SymbTable_is_symbol_declared(st, get_monitor_name(d.env, c->id, 0, 'L')));
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(d.env, ENV_NODE_MGR);
  node_ptr counter = NodeMgr_find_node(nodes, DOT, nullptr, sym_intern(d.env, "diag_delay_counter"));
  ASSERT_TRUE(SymbTable_is_symbol_var(st, counter));
  std::string range;
  // The values of the counter's type form a linked list; they are joined into one string so that
  // both the values and their order are checked.
  for (node_ptr v = SymbType_get_enum_type_values(SymbTable_get_var_type(st, counter)); v != nullptr; v = cdr(v)) {
    range += (range.empty() ? "" : " ") + d.print_node(car(v));
  }
  EXPECT_EQ(range, "-1 0 1 2");
  // With values from -1 to 2, the invariant excludes only the top value, which equals the delay.
  EXPECT_EQ(d.print_node(Prop_get_expr(d.property())), "diag_delay_counter < 2");
}

// Path restrictions get one monitor per copy and restriction: declared in
// layer "model", FALSE at the start, set for ever in the step after their
// trigger (the restriction and, after the first, the previous monitor); the
// top-level expression waits for the last two. In c1/c2 synthesis mode the
// monitors are added but no property is registered.
TEST(Diagnosability, RestrictionMonitorsAndSynthesisMode)
{
  // The two restrictions can only be met one after the other, so the second monitor has to depend
  // on the first.
  const char* conditions = "CONDITION_L fault\nCONDITION_R !fault\nRESTRICTION obs\nRESTRICTION !obs\n";
  for (bool synthesis : {false, true}) {
    DiagEnv d(fault_model(1));
    ASSERT_TRUE(d.set_observables("obs\n"));
    ASSERT_TRUE(d.build_twin_plant());
    // The switch is set after the twin plant is built and before the conditions are loaded: it
    // changes the loading, not the construction.
    d.params()->c1c2_synthesis = synthesis;
    auto db = (PropDbAccessor_ptr)TarvoEnv_get_value(d.env, ENV_PROP_DB);
    // Properties are appended, so the count before loading is also the index that the new property
    // gets.
    const int props_before = ProblemDbAccessor_count_problems(PROBLEM_DB_ACCESSOR(db));
    // The formula is printed to the error stream only at a raised verbosity. The level is raised
    // just for the loading and the stream emptied first, so that err holds the messages of this
    // step alone.
    set_verbose_level(OptsHandler_of(d.env), 3);
    d.take_err();
    ASSERT_TRUE(d.load_conditions(conditions, DiagLoadOptions{false, false, false, -1})) << d.take_err();
    set_verbose_level(OptsHandler_of(d.env), 0);
    const std::string err = d.take_err();
    Diag_Condition* c = Diag_get_conditions(d.env)->front();
    EXPECT_TRUE(c->processed);
    auto st = (SymbTable_ptr)TarvoEnv_get_value(d.env, ENV_SYMB_TABLE);
    SymbLayer_ptr model = SymbTable_get_layer(st, "model");
    for (int i = 0; i < 2; ++i) {
      for (char side : {'L', 'R'}) {
        node_ptr m = get_monitor_name(d.env, c->id, i, side);
        EXPECT_TRUE(SymbTable_is_symbol_state_var(st, m)) << i << side;
        EXPECT_TRUE(SymbLayer_is_symbol_in_layer(model, m)) << i << side;
      }
    }
    const std::string l0 = d.print_node(get_monitor_name(d.env, c->id, 0, 'L'));
    const std::string l1 = d.print_node(get_monitor_name(d.env, c->id, 1, 'L'));
    const std::string r1 = d.print_node(get_monitor_name(d.env, c->id, 1, 'R'));
    // Only the monitors of the second restriction appear, one for each copy. They cannot be set
    // before those of the first, so naming the earlier ones as well would add nothing.
    EXPECT_EQ(d.print_node(c->tle), "(((twin_L.fault & !twin_R.fault) & " + l1 + ") & " + r1 + ")");
    auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(d.env, ENV_FLAT_HIERARCHY);
    const std::string init = d.print_node(FlatHierarchy_get_init(fh));
    // The monitor must start FALSE; otherwise a restriction would count as met before any step was
    // taken.
    EXPECT_NE(init.find("!" + l0), std::string::npos) << init;
    const std::string trans = d.print_node(FlatHierarchy_get_trans(fh));
    // The trigger of the second left monitor: the second restriction, applied to the left copy,
    // together with the first left monitor.
    EXPECT_NE(trans.find("(!twin_L.obs & " + l0 + ")"), std::string::npos) << trans;
    EXPECT_NE(trans.find("next(" + l1 + ")"), std::string::npos) << trans;
    if (synthesis) {
      // No property exists in this mode, so property() and diagnosable() cannot be used on such an
      // environment.
      EXPECT_EQ(c->prop_index, -1);
      EXPECT_EQ(ProblemDbAccessor_count_problems(PROBLEM_DB_ACCESSOR(db)), props_before);
      EXPECT_EQ(err.find("ltl formula:"), std::string::npos) << err;
    } else {
      EXPECT_EQ(c->prop_index, props_before);
      EXPECT_EQ(ProblemDbAccessor_count_problems(PROBLEM_DB_ACCESSOR(db)), props_before + 1);
      // The observation part of the formula is the constant TRUE when no history variable is used,
      // which gives G !(tle & G TRUE) for the unbounded delay.
      EXPECT_NE(err.find("ltl formula: ' G !(" + d.print_node(c->tle) + " &  G TRUE)'\n"), std::string::npos) << err;
    }
  }
}

// Sensor-synthesis support over a twin plant with frozen activation
// variables: the data prepared from the BDD encoding, the listing of the
// configurations a BDD over the activation variables allows (observables
// named, the empty configuration and none at all told apart), and the size
// of a configuration.
TEST(Diagnosability, SensorConfigurationsAndCutSetSizes)
{
  DiagEnv d(fault_model(1));
  ASSERT_TRUE(d.set_observables("obs\nfault\n"));
  // Gives every observable a frozen variable that says whether it is used. It has to be set before
  // the construction, which declares these variables.
  d.params()->asl_synthesis = true;
  d.params()->history_vars = true;
  ASSERT_TRUE(d.build_twin_plant());
  ASSERT_TRUE(d.load_conditions(kCondition, DiagLoadOptions{false, false, false, -1})) << d.take_err();
  ASSERT_TRUE(d.build_model()) << d.take_err();
  DiagSynthSettings settings;
  DiagSynthData data;
  init_ds_structures(d.env, &settings, &data);
  // A count of -1 marks data that has been initialised but not yet filled; the next call fills it
  // from the BDD encoding, so build_model() must have run before.
  EXPECT_EQ(data.activation_bdd_var_count, -1);
  init_ds_structures_data(d.env, &data, true);
  ASSERT_EQ(data.activation_bdd_var_count, 2);
  EXPECT_EQ(get_cons_list_length(data.activation_vars), 2);
  EXPECT_EQ(d.print_node(car(data.activation_vars)), "diaguse_obs");  // the reverse of the observables list
  EXPECT_EQ(d.print_node(data.tle_disjunction), "(twin_L.fault & !twin_R.fault)");
  // The conditions contain no CONTEXT_LTL line, so there is no context to carry along.
  EXPECT_EQ(data.ltl_context, nullptr);

  auto enc = (BddEnc_ptr)TarvoEnv_get_value(d.env, ENV_BDD_ENCODER);
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(d.env, ENV_NODE_MGR);
  // The activation variable of an observable is its name with the prefix "diaguse_".
  node_ptr use_obs = NodeMgr_find_node(nodes, DOT, nullptr, sym_intern(d.env, "diaguse_obs"));
  node_ptr use_fault = NodeMgr_find_node(nodes, DOT, nullptr, sym_intern(d.env, "diaguse_fault"));
  // obs used and fault not: one configuration, of size 1.
  bdd_handle only_obs = BddEnc_expr_to_bdd(enc, NodeMgr_find_node(nodes, AND, use_obs,
                                                                  NodeMgr_find_node(nodes, NOT, use_fault, nullptr)),
                                           nullptr);
  // Empties the output, as the expectations below compare the whole text and not just a part of
  // it.
  d.take_out();
  EXPECT_EQ(Diag_printSensorConfigs(d.env, &data, only_obs), 0);
  EXPECT_EQ(d.take_out(), "\n1) -------------------------\n    obs\n\n");
  EXPECT_EQ(get_cutset_size(enc, only_obs, data.activation_list), 1);
  // Both activation variables are false: this is one valid configuration that uses no sensor, with
  // size 0. It differs from the constant false below, which allows no configuration at all.
  bdd_handle none_used = BddEnc_expr_to_bdd(
      enc, NodeMgr_find_node(nodes, AND, NodeMgr_find_node(nodes, NOT, use_obs, nullptr),
                             NodeMgr_find_node(nodes, NOT, use_fault, nullptr)),
      nullptr);
  EXPECT_EQ(Diag_printSensorConfigs(d.env, &data, none_used), 0);
  EXPECT_EQ(d.take_out(), "\n1) -------------------------\n    [empty sensor configuration]\n\n");
  EXPECT_EQ(get_cutset_size(enc, none_used, data.activation_list), 0);
  bdd_handle nothing = bdd_false(dd);
  EXPECT_EQ(Diag_printSensorConfigs(d.env, &data, nothing), 0);
  EXPECT_EQ(d.take_out(), "\n    [no sensor configuration found]\n\n");
  // The handles are released while the BDD manager still exists; it goes away with the environment
  // at the end of the test.
  for (bdd_handle b : {only_obs, none_used, nothing}) bdd_free(dd, b);
  deinit_ds_structures(dd, &data);
}

TEST(Diagnosability, ConstructionRefusals)
{
  {
    // The construction adds modules under the twin names, so a model that already has one is
    // refused.
    DiagEnv d("MODULE twin_L\nMODULE main\nVAR x : boolean;\n");
    ASSERT_TRUE(d.set_observables("x\n"));
    EXPECT_FALSE(d.build_twin_plant());
    EXPECT_NE(d.take_err().find("Error: A module named 'twin_L' is already present in the original model."),
              std::string::npos);
  }
  {
    DiagEnv d(fault_model(1));
    // Parsing the observables file does not look the names up in the model; an unknown name is
    // found only when the twin plant is built.
    ASSERT_TRUE(d.set_observables("missing\n"));
    EXPECT_FALSE(d.build_twin_plant());
    EXPECT_NE(d.take_err().find("Symbol 'missing' not found in model."), std::string::npos);
  }
  {
    DiagEnv d(fault_model(1));
    ASSERT_TRUE(d.set_observables("obs\n"));
    ASSERT_TRUE(d.build_twin_plant());
    // The same environment is used on purpose: the first construction succeeded, so only the
    // repetition can be the reason for the refusal.
    EXPECT_FALSE(d.build_twin_plant());
    EXPECT_NE(d.take_err().find("Error: A twin plant has already been built."), std::string::npos);
    // A counter needs an upper end, so the unbounded delay has no invariant form.
    DiagLoadOptions invariant_unbounded{false, false, true, -1};
    EXPECT_FALSE(d.load_conditions(kCondition, invariant_unbounded));
    EXPECT_NE(d.take_err().find("Error: Only fixed-delay properties can be expressed as invariant properties."),
              std::string::npos);
    // create_ltl_verification_formula() itself accepts fractions, as PropertiesByDelay shows; it
    // is the loading that refuses them for plain step counting. As both refused loads leave
    // nothing registered, the second is not turned down for being a repetition.
    DiagLoadOptions fractional{false, false, false, 2.5};
    EXPECT_FALSE(d.load_conditions(kCondition, fractional));
    EXPECT_NE(d.take_err().find("Error: A fixed delay with a fractional part can only be handled by counting a delta_t."),
              std::string::npos);
  }
}

TEST(Diagnosability, ConditionsFilesWithTheirMessages)
{
  DiagEnv d(fault_model(1));
  ASSERT_TRUE(d.set_observables("obs\n"));
  ASSERT_TRUE(d.build_twin_plant());
  struct File {
    std::string text;
    int conditions;  // -1: refused
    const char* message;
  };
  // A line may hold 65,536 characters with its line end; one more is too long.
  const std::string longest = "CONDITION_L fault" + std::string(65536 - 18, ' ') + "\n";
  const std::string too_long = "CONDITION_L fault" + std::string(65537 - 18, ' ') + "\n";
  // A block starts with CONDITION_L, directly followed by CONDITION_R, and then optional
  // RESTRICTION and CONTEXT lines with at most one CONTEXT_LTL. Tags are case-sensitive,
  // expressions must parse and their symbols must be declared. An empty file is valid and gives an
  // empty list, and a block cut off by the end of the file is reported at its last line.
  const File files[] = {
      {longest + "CONDITION_R !fault\nRESTRICTION obs\nCONTEXT_L !obs\n", 1, ""},
      {too_long + "CONDITION_R !fault\n", -1,
       "Error in diagnosability conditions file at line 1 (maximum line length exceeded)."},
      {"", 0, ""},
      {"CONDITION_L fault\nCONDITION_R !fault\nRESTRICTION obs\nCONTEXT_L !obs\n", 1, ""},
      {"CONDITION_L fault\nCONDITION_R !fault\nCONDITION_L obs\nCONDITION_R !obs\n", 2, ""},
      {"CONDITION_R !fault\nCONDITION_L fault\n", -1, "Error in diagnosability conditions file at line 1."},
      {"CONDITION_L fault\nRESTRICTION obs\n", -1, "Error in diagnosability conditions file at line 2."},
      {"CONDITION_L fault\n", -1, "Error in diagnosability conditions file at line 1."},
      {"CONDITION_L fault\nCONDITION_R !fault\nCONTEXT_LTL G obs\nCONTEXT_LTL F obs\n", -1,
       "Error in diagnosability conditions file at line 4."},
      {"CONDITION_L fault &\nCONDITION_R !fault\n", -1, "Error in diagnosability conditions file at line 1."},
      {"cONDITION_L fault\n", -1, "Error in diagnosability conditions file at line 1."},
      {"CONDITION_L undeclared\nCONDITION_R !fault\n", -1, "Error in diagnosability conditions file at line 1."},
  };
  // All files go through one environment. This works because they are only parsed: the lists are
  // never registered, so the once-only rule for loading does not apply.
  for (const File& f : files) {
    // Drops messages of the previous file, so that an expected text cannot be found in old output.
    d.take_err();
    DiagConditionList* list = Diag_parseConditionsFile(d.env, d.tmp.write("c.txt", f.text).c_str(), false, false);
    const std::string err = d.take_err();
    if (f.conditions < 0) {
      // Only the start of the text is shown on failure, as one of the refused files is longer than
      // 65,000 characters.
      EXPECT_EQ(list, nullptr) << f.text.substr(0, 80);
      EXPECT_NE(err.find(f.message), std::string::npos) << f.text.substr(0, 80) << err;
    } else {
      ASSERT_NE(list, nullptr) << f.text.substr(0, 80) << err;
      EXPECT_EQ((int)list->size(), f.conditions) << f.text;
      if (f.conditions == 2) {
        // Earlier files have already produced conditions, yet the front one has id 2, so ids are
        // counted per file.
        EXPECT_EQ(list->front()->id, 2);
        DiagLoadOptions opts{false, false, false, -1};
        // Two conditions are valid to the parser; it is the validation before loading that refuses
        // more than one.
        EXPECT_FALSE(validate_diag_conditions(d.env, list, &opts));
        EXPECT_NE(d.take_err().find("only a single diagnosability condition"), std::string::npos);
      }
      // Each file in the table with exactly one condition has one RESTRICTION and one CONTEXT_L
      // line. A new row with a single condition must have them as well, or these two checks need
      // to change.
      if (f.conditions == 1) {
        EXPECT_EQ(list->front()->restrictions_left->size(), 1u);
        EXPECT_EQ(Diag_Condition_get_num_contexts(list->front()), 1);
      }
      Diag_ConditionList_destroy(list);
    }
  }
}

// The checks before loading, in their order, and lines left out by the
// ignore flags (still subject to the order of a block).
TEST(Diagnosability, LoadingChecksAndIgnoredLines)
{
  DiagEnv d(fault_model(1));
  ASSERT_TRUE(d.set_observables("obs\n"));
  const std::string path = d.tmp.write("cond.txt", kCondition);
  DiagLoadOptions plain{false, false, false, -1};
  // The file is readable and the delay valid, so the missing twin plant is the only possible
  // reason for the refusal.
  EXPECT_FALSE(preconditions_for_LDC_are_met(d.env, path.c_str(), &plain));
  EXPECT_NE(d.take_err().find("Error: Twin plant must be built first."), std::string::npos);
  ASSERT_TRUE(d.build_twin_plant());
  // Among negative delays only -1 has a meaning, so -2 is refused.
  DiagLoadOptions invalid{false, false, false, -2};
  EXPECT_FALSE(preconditions_for_LDC_are_met(d.env, path.c_str(), &invalid));
  EXPECT_NE(d.take_err().find("Error: Invalid diagnosis delay."), std::string::npos);
  const std::string missing = d.tmp.path("none.txt");
  EXPECT_FALSE(preconditions_for_LDC_are_met(d.env, missing.c_str(), &plain));
  EXPECT_NE(d.take_err().find("Error: Diagnosability conditions file '" + missing + "' cannot be read."),
            std::string::npos);

  const std::string text = "CONDITION_L fault\nCONDITION_R !fault\nRESTRICTION obs\nCONTEXT_L !obs\nCONTEXT_LTL G obs\n";
  const std::string file = d.tmp.write("c.txt", text);
  // With both flags set the same file that gives a restriction and contexts further down yields a
  // bare condition.
  DiagConditionList* list = Diag_parseConditionsFile(d.env, file.c_str(), true, true);
  ASSERT_NE(list, nullptr) << d.take_err();
  EXPECT_TRUE(list->front()->restrictions_left->empty());
  EXPECT_EQ(Diag_Condition_get_num_contexts(list->front()), 0);
  EXPECT_FALSE(Diag_Condition_has_ltl_context(list->front()));
  Diag_ConditionList_destroy(list);
  list = Diag_parseConditionsFile(d.env, file.c_str(), false, false);
  ASSERT_NE(list, nullptr) << d.take_err();
  EXPECT_TRUE(Diag_Condition_has_ltl_context(list->front()));
  // The delay is fixed, so the LTL context alone must cause the refusal.
  DiagLoadOptions invariant{false, false, true, 2};
  EXPECT_FALSE(validate_diag_conditions(d.env, list, &invariant));
  EXPECT_NE(d.take_err().find("Error: Reduction to invariant checking is not possible with LTL contexts"),
            std::string::npos);
  Diag_ConditionList_destroy(list);
  d.take_err();
  const std::string early = d.tmp.write("r.txt", "CONDITION_L fault\nRESTRICTION obs\n");
  EXPECT_EQ(Diag_parseConditionsFile(d.env, early.c_str(), true, false), nullptr);
  EXPECT_NE(d.take_err().find("Error in diagnosability conditions file at line 2."), std::string::npos);

  // The lists parsed above were destroyed without being registered, so this is the first real
  // load, and it must succeed. The repetition after it is refused even though its file is valid.
  ASSERT_TRUE(d.load_conditions(kCondition, plain)) << d.take_err();
  EXPECT_FALSE(preconditions_for_LDC_are_met(d.env, path.c_str(), &plain));
  EXPECT_NE(d.take_err().find("Error: Diagnosability conditions can be loaded only once per session."),
            std::string::npos);
}

TEST(Diagnosability, ObservablesFileLines)
{
  DiagEnv d("MODULE main\nVAR a : boolean;\n");
  // A line is a dotted name with an optional cost, which defaults to 1. Refused are a cost of 0, a
  // cost that is not a number, a name that already has a twin tag, and a name with an empty last
  // part. The cost of a refused row is not looked at.
  struct Line {
    const char* text;
    bool ok;
    int cost;
  } lines[] = {{"a", true, 1},       {"a.b 7", true, 7},   {"a 0", false, 0},
               {"a x1", false, 0},   {"twin_L.a", false, 0}, {"a.", false, 0}};
  for (const Line& l : lines) {
    std::string text = l.text;
    // The function takes a non-const character buffer, so the literal is copied into a writable
    // one and ended with a null character by hand.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    Diag_Observable* o = Diag_Observable_create(d.env, buf.data());
    EXPECT_EQ(o != nullptr, l.ok) << l.text;
    if (o != nullptr) {
      EXPECT_EQ(Diag_Observable_get_cost(o), l.cost);
      // The left name is made with the left tag already attached, so callers need not add it.
      EXPECT_EQ(get_twin_tag(Diag_Observable_get_twinL_name(o)), diag_twin_tag(d.env, true));
      Diag_Observable_destroy(o);
    }
  }
  // The comment and the blank line are skipped without error; only the last line makes an
  // observable, which the total cost of 1 below confirms.
  ASSERT_TRUE(d.set_observables("-- sensors\n\na\n"));
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(d.env, ENV_NODE_MGR);
  auto name = [&](const char* t) { return build_dot_name_from_string(d.env, t); };
  EXPECT_TRUE(symb_is_observable(d.env, d.params()->observables, name("twin_L.a")));
  // Names that merely contain the observable, before or after another part, must not match; the
  // whole name without its tag has to be equal.
  for (const char* t : {"twin_L.b", "twin_L.a.b", "twin_L.b.a"}) {
    EXPECT_FALSE(symb_is_observable(d.env, d.params()->observables, name(t))) << t;
  }
  EXPECT_EQ(get_total_observables_cost(d.env), 1);
  (void)nodes;
  // A line may hold 65,536 characters with its line end; one more is too long.
  for (const bool fits : {true, false}) {
    // The name takes one character and the line end another, so 65534 spaces reach the limit of
    // 65536 and 65535 exceed it.
    const std::string text = "a" + std::string(fits ? 65534 : 65535, ' ') + "\n";
    DiagObservableList* list = Diag_parseObservablesFile(d.env, d.tmp.write("long.txt", text).c_str(), false);
    const std::string err = d.take_err();
    if (fits) {
      ASSERT_NE(list, nullptr) << err;
      EXPECT_EQ(list->size(), 1u);
      Diag_ObservableList_destroy(list);
    } else {
      EXPECT_EQ(list, nullptr);
      EXPECT_NE(err.find("Error in observables file file at line 1 (line length exceeded)."), std::string::npos) << err;
    }
  }
}

TEST(DiagNames, TagsTwinsAndValidity)
{
  DiagEnv d("MODULE main\nVAR a : boolean;\n");
  TarvoEnv_ptr env = d.env;
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto name = [&](const char* t) { return build_dot_name_from_string(env, t); };
  auto atom = [&](const char* t) { return sym_intern(env, t); };
  EXPECT_EQ(name("a"), NodeMgr_find_node(nodes, DOT, nullptr, atom("a")));
  // Dotted names nest to the left: the last part is the right child, and everything before it is a
  // name of its own.
  EXPECT_EQ(name("a.b.c.d"), NodeMgr_find_node(nodes, DOT, name("a.b.c"), atom("d")));
  // A twin tag is accepted as the first part only.
  EXPECT_EQ(name("a.twin_L.c"), nullptr);
  EXPECT_EQ(name("a..b"), nullptr);
  EXPECT_NE(d.take_out().find("ATOM"), std::string::npos);  // the malformed tree is shown
  EXPECT_TRUE(is_twin_tag(atom("twin_L")));
  // A tag must match exactly; neither a similar spelling nor a longer word that starts with a tag
  // is enough.
  EXPECT_FALSE(is_twin_tag(atom("twin-L")));
  EXPECT_FALSE(is_twin_tag(atom("twin_LR")));
  // A plain atom may contain digits, "-", "$" and "#" but must not begin with one of them. A
  // quoted atom may hold other characters, but no further quote inside.
  for (const char* bad : {"8", "-", "$", "#", "a!", "\"\"\"", "\"\"\"\""}) EXPECT_FALSE(atom_name_is_valid(atom(bad))) << bad;
  for (const char* good : {"_-$#", "\"\"", "\"#$%^&*\""}) EXPECT_TRUE(atom_name_is_valid(atom(good))) << good;
  // With the last argument false, only a left and a right copy of the same name are twins. With
  // true, a name also pairs with itself and with its untagged form, in either order. A null name
  // has no twin.
  EXPECT_TRUE(names_are_twins(env, name("twin_L.a.b"), name("twin_R.a.b"), false));
  EXPECT_FALSE(names_are_twins(env, name("twin_L.a.b"), name("twin_L.a.b"), false));
  EXPECT_TRUE(names_are_twins(env, name("twin_L.a.b"), name("twin_L.a.b"), true));
  EXPECT_TRUE(names_are_twins(env, name("twin_R.a.b"), name("a.b"), true));
  EXPECT_TRUE(names_are_twins(env, name("a.b"), name("twin_R.a.b"), true));
  EXPECT_FALSE(names_are_twins(env, name("twin_L.a.b"), name("a.b.b"), true));
  EXPECT_FALSE(names_are_twins(env, nullptr, name("a.b"), true));
  EXPECT_EQ(strip_twin_tag(nodes, name("twin_L.a.b.c")), name("a.b.c"));
  EXPECT_EQ(strip_twin_tag(nodes, name("twin_R.a.b.c")), name("a.b.c"));
  EXPECT_EQ(attach_twin_tag(nodes, name("variable_A.variable_B"), atom("twin_L")), name("twin_L.variable_A.variable_B"));
  EXPECT_EQ(attach_twin_tag(nodes, name("variable_A"), atom("twin_L")), name("twin_L.variable_A"));
  // A bit selection on a valid name is valid too, whereas a bare atom is not: it lacks the DOT
  // node that even a one-part name such as "a" has.
  EXPECT_TRUE(dot_name_is_valid(NodeMgr_find_node(nodes, BIT, name("a"), NODE_FROM_INT(3))));
  EXPECT_FALSE(dot_name_is_valid(atom("a")));
  EXPECT_FALSE(dot_name_is_valid(nullptr));

  // Arrays and not literals, because trim() takes a writable string.
  char t1[] = " \n\v\f\r\t";
  EXPECT_STREQ(trim(t1), "");
  char t2[] = " \na1 d \t";
  EXPECT_STREQ(trim(t2), "a1 d");
  // Only the ends are trimmed; the comment mark is kept and has to be handled by the caller.
  char t3[] = " -- a ";
  EXPECT_STREQ(trim(t3), "-- a");

  // Twin order of the trace printer.
  EXPECT_FALSE(qs_less_equal(env, name("twin_L.b"), name("twin_R.a.b")));
  EXPECT_TRUE(qs_less_equal(env, name("twin_L.a.b"), name("twin_R.a.b")));
  EXPECT_FALSE(qs_less_equal(env, name("twin_L.a.b"), name("a.b")));
  EXPECT_TRUE(qs_less_equal(env, name("a.b"), name("b.a")));
  EXPECT_FALSE(qs_less_equal(env, name("b.a"), name("a.b")));
  EXPECT_FALSE(qs_less_equal(env, name("twin_L.i30"), name("twin_L.i3")));
  NodeList_ptr list = NodeList_create();
  for (const char* t : {"b.a", "twin_L.i3", "twin_R.a.b", "twin_L.i30", "twin_L.a.b", "twin_R.i3", "a.b", "a.a.b"}) {
    NodeList_append(list, name(t));
  }
  // The sort gives back a list of its own, so both lists are destroyed at the end.
  NodeList_ptr sorted = sort_symblist(env, list);
  std::vector<std::string> got;
  MasterPrinter_ptr printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  NODE_LIST_FOREACH(sorted, it)
  {
    char* s = sprint_node(printer, (node_ptr)NodeList_get_elem_at(sorted, it));
    got.push_back(s);
    free(s);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"a.a.b", "a.b", "b.a", "twin_L.a.b", "twin_R.a.b", "twin_L.i3", "twin_R.i3",
                                           "twin_L.i30"}));
  NodeList_destroy(list);
  NodeList_destroy(sorted);
}

TEST(DiagPackage, StartAndStopKeepTheirKeys)
{
  DiagEnv d("MODULE main\nVAR a : boolean;\n");
  for (const char* key : {DIAG_ENV_TP_PARAMS, DIAG_ENV_CONDITIONS, DIAG_ENV_PROGRESS, DIAG_ENV_TRACE_PLUGIN}) {
    EXPECT_TRUE(TarvoEnv_has_value(d.env, key)) << key;
  }
  // The value is the plug-in index plus one, so a registered plug-in is at least 1 even when its
  // index is 0.
  EXPECT_GE((intptr_t)TarvoEnv_get_value(d.env, DIAG_ENV_TRACE_PLUGIN), 1);
  Diag_Shutdown(d.env);
  for (const char* key : {DIAG_ENV_TP_PARAMS, DIAG_ENV_CONDITIONS, DIAG_ENV_PROGRESS, DIAG_ENV_TRACE_PLUGIN}) {
    EXPECT_FALSE(TarvoEnv_has_value(d.env, key)) << key;
  }
  // Starts the package again, so that RILM_quit in the destructor finds the state that RILM_init
  // had left.
  Diag_Init(d.env);
}

}  // namespace

#include "rilm/core/diag/diagSelfCheck.h"

namespace {

TEST(DiagSelfChecks, EveryGroupHolds)
{
  DiagEnv d("MODULE main\nVAR a : boolean;\n");
  TarvoEnv_ptr env = d.env;
  // These take no environment, as trimming works on plain strings; a result of 0 means that the
  // check held.
  EXPECT_EQ(unit_utils_trim_01() + unit_utils_trim_02() + unit_utils_trim_03() + unit_utils_trim_04() +
                unit_utils_trim_05() + unit_utils_trim_06(),
            0);
  // The remaining checks share one environment and run in this order, so what one of them leaves
  // there is visible to the next.
  for (auto check : {unit_utils_builddotnamefromstring, unit_utils_istwintag, unit_utils_gettwintag,
                     unit_utils_namesaretwins, unit_utils_striptwintag, unit_utils_attachtwintag,
                     unit_utils_atomnameisvalid, unit_utils_dotnameisvalid, unit_btp_isobservable,
                     unit_btp_findmodulename_existing, unit_btp_findmodulename_nonexisting,
                     unit_btp_findmodulename_twinmain, unit_btp_parsenewmodel_identicalstructure,
                     unit_ldc_getmonitorname, unit_ldc_add_ltl_context, unit_trace_leq, unit_trace_sort}) {
    // The streams are drained only when a check fails, so the message may also hold output from
    // checks that passed before it.
    EXPECT_EQ(check(env), 0) << d.take_err() << d.take_out();
  }
  EXPECT_EQ(unit_ldc_identifyldclinetype(), 0);
  EXPECT_EQ(unit_ldc_striplinetag(), 0);
}

}  // namespace

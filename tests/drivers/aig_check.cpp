// Test-only driver of the AIG conversions and the AIG IC3 bridge: reads a
// model file (.smv, or AIGER .aag/.aig), builds its machines and checks
// every INVARSPEC and LTLSPEC with the chosen engine, printing one line per
// property ("-- <index> <type> <name>: <status>") and replaying every
// counterexample on the model with the BDD executor.
//
// Usage: aig_check [-e bdd|ic3|ic3inv|ic3rw|portfolio] [-k depth] [-new] [-relational]
//                  [-mvr] [-model] [-exe path] [-dump dir] [-noce] [-trace] [-dynamic] model
//   -exe: the portfolio executable (option "ic3.portfolio_exe")
//   -e: the engine (BDD model checking, the AIG IC3 bridge, the bridge's
//       as-invariant driver with the safety-LTL test or (ic3rw) with the
//       property rewriter, the external portfolio)
//   -dump: writes one ASCII AIGER file per property into dir instead
//   -new: option smv2aig_new_encoding; -relational, -mvr: how an AIGER
//       model is read (relational representation, monitor recognition);
//   -model: an AIGER model is converted back through its model (the
//       converter that read it is dropped), not copied
//   -trace: every replayed trace is also printed, after the line
//       "-- trace <n> of property <index>", one line per step
//       ("-- trace <n> step <k>[ loop]:" and a tab before each
//       "<variable>=<value>"), for checkers outside the model
//   -dynamic: dynamic variable reordering on (with the BDD engine)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kavri/core/aig/Aig2Smv.h"
#include "kavri/core/aig/aig.h"
#include "kavri/core/kavriPackages.h"
#include "kavri/core/ic3/ic3Grendal.h"
#include "kavri/core/ic3/ic3Portfolio.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/exec/BDDTraceExecutor.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

int usage()
{
  fprintf(stderr,
          "usage: aig_check [-e bdd|ic3|ic3inv|ic3rw|portfolio] [-k depth] [-new] [-relational] [-mvr] [-model] "
          "[-exe path] [-dump dir] [-noce] [-trace] [-dynamic] model\n");
  return 2;
}

bool ends_with(const std::string& s, const char* suffix)
{
  const size_t n = strlen(suffix);
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Each step's variables with their values.
void print_trace(TarvoEnv_ptr env, Trace_ptr t, int number)
{
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  StreamMgr_ptr streams = StreamMgr_of(env);
  int k = 1;
  for (TraceIter step = Trace_first_iter(t); step != nullptr; step = TraceIter_get_next(step), ++k) {
    std::string line = "-- trace " + std::to_string(number) + " step " + std::to_string(k) +
                       (Trace_step_is_loopback(t, step) ? " loop:" : ":");
    TraceStepIter it;
    node_ptr sym, val;
    TRACE_STEP_FOREACH(t, step, TRACE_ITER_SF_VARS | TRACE_ITER_I_VARS, it, sym, val)
    {
      char* a = sprint_node(printer, sym);
      char* b = sprint_node(printer, val);
      line += std::string("\t") + a + "=" + b;
      free(a);
      free(b);
    }
    StreamMgr_print_output(streams, "%s\n", line.c_str());
  }
}

}  // namespace

int main(int argc, char** argv)
{
  const char* model = nullptr;
  std::string engine = "bdd";
  const char* dump = nullptr;
  const char* exe = nullptr;
  bool new_encoding = false, relational = false, mvr = false, noce = false, through_model = false, show = false,
       dynamic = false;
  int depth = 0;
  for (int k = 1; k < argc; ++k) {
    std::string a = argv[k];
    if (a == "-e" && k + 1 < argc) engine = argv[++k];
    else if (a == "-k" && k + 1 < argc) depth = atoi(argv[++k]);
    else if (a == "-dump" && k + 1 < argc) dump = argv[++k];
    else if (a == "-new") new_encoding = true;
    else if (a == "-relational") relational = true;
    else if (a == "-mvr") mvr = true;
    else if (a == "-model") through_model = true;
    else if (a == "-exe" && k + 1 < argc) exe = argv[++k];
    else if (a == "-noce") noce = true;
    else if (a == "-trace") show = true;
    else if (a == "-dynamic") dynamic = true;
    else if (a[0] != '-' && model == nullptr) model = argv[k];
    else return usage();
  }
  if (model == nullptr) return usage();
  if (engine != "bdd" && engine != "ic3" && engine != "ic3inv" && engine != "ic3rw" && engine != "portfolio") return usage();

  TarvoCore_init_data();
  TarvoEnv_ptr env = TarvoEnv_create();
  TarvoCore_init(env, nullptr, 0);
  OptsHandler_ptr opts = OptsHandler_of(env);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  unset_batch(opts);
  Aig_init(env);
  Ic3_init(env);
  if (exe != nullptr) OptsHandler_set_option_value(opts, "ic3.portfolio_exe", exe);
  set_bdd_static_order_heuristics(opts, 0);
  if (dynamic) set_dynamic_reorder(opts);
  if (noce) unset_counter_examples(opts);
  else set_counter_examples(opts);
  if (new_encoding) OptsHandler_set_bool_option_value(opts, "smv2aig_new_encoding", true);

  int status = 0;
  FsmBuilder_ptr builder = nullptr;
  const bool ok = ErrorMgr_protect(errors, [&] {
    const std::string m = model;
    if (ends_with(m, ".aag") || ends_with(m, ".aig")) {
      FILE* f = fopen(model, "rb");
      if (f == nullptr || Aig_read_aig(env, f, model, relational, mvr) != 0) {
        if (f != nullptr) fclose(f);
        status = 1;
        return;
      }
      fclose(f);
      if (through_model) Aig2Smv_destroy((Aig2Smv_ptr)TarvoEnv_remove_value(env, AIG2SMV_ENV_KEY));
    } else {
      if (Parser_ReadSMVFromFile(env, model) != 0 || CompileFlatten_flatten_smv(env, true) != 0) {
        status = 1;
        return;
      }
    }
    Compile_encode_variables(env, nullptr, false);
    auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
    auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
    builder = FsmBuilder_create(env);
    SexpFsm_ptr sexp = FsmBuilder_create_scalar_sexp_fsm(builder, fh, FlatHierarchy_get_vars(fh));
    TarvoEnv_set_value(env, ENV_SEXP_FSM, sexp);
    // The BDD machine only where BDDs are used: the BDD engines, replays.
    BddFsm_ptr fsm = nullptr;
    auto bdd_machine = [&] {
      if (fsm != nullptr) return;
      fsm = FsmBuilder_create_bdd_fsm(builder, enc, sexp, (TransType)get_partition_method(opts));
      TarvoEnv_set_value(env, ENV_BDD_FSM, fsm);
    };
    if (engine == "bdd" && dump == nullptr) bdd_machine();
    cmp_struct_set_build_model(cmps);
    if (Compile_create_boolean_model(env) != 0) {
      status = 1;
      return;
    }
    PropDbAccessor_ptr db = PropDbAccessor_of(env);
    const int n = ProblemDbAccessor_count_problems(PROBLEM_DB_ACCESSOR(db));
    // The list goes also when a check ends in an error.
    struct Props {
      Olist_ptr list = Olist_create();
      ~Props() { Olist_destroy(list); }
    } owned;
    Olist_ptr props = owned.list;
    for (int i = 0; i < n; ++i) {
      Prop_ptr p = PropDbAccessor_get_prop_at_index(db, i);
      if (Prop_get_type(p) == Prop_Invar || Prop_get_type(p) == Prop_Ltl) Olist_append(props, p);
    }
    if (dump != nullptr) {
      Olist_ptr files = Aig_write_aig(env, false, nullptr, dump, "prop", props);
      for (Oiter it = Olist_first(files); !Oiter_is_end(it); it = Oiter_next(it)) {
        StreamMgr_print_output(streams, "-- wrote %s\n", (const char*)Oiter_element(it));
        free(Oiter_element(it));
      }
      Olist_destroy(files);
      return;
    }
    for (Oiter it = Olist_first(props); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto p = (Prop_ptr)Oiter_element(it);
      Ic3GrendalOpts o;
      if (Prop_get_type(p) == Prop_Invar) Ic3_grendal_opts_init_invar(&o, env);
      else Ic3_grendal_opts_init_ltl(&o, env);
      o.max_depth = depth;
      if (engine == "bdd") {
        Prop_verify(p);
      } else if (engine == "ic3") {
        Ic3_aiger_check_invar_property_lib(env, p, &o, enc);
      } else if (engine == "portfolio") {
        Ic3_aiger_check_property_portfolio(env, p, &o, enc);
      } else {
        Olist_ptr one = Olist_create();
        Olist_append(one, p);
        Ic3_check_properties_as_invar_lib(env, one, &o, enc, engine == "ic3rw");
        Olist_destroy(one);
      }
      char* name = Prop_get_name_as_string(p);
      StreamMgr_print_output(streams, "-- %d %s %s: %s\n", Prop_get_index(p), Prop_get_type_as_string(p),
                             name != nullptr ? name : "-", Prop_get_status_as_string(p));
      if (name != nullptr) free(name);
    }
    TraceMgr_ptr traces = TraceMgr_of(env);
    if (TraceMgr_get_size(traces) == 0) return;
    bdd_machine();
    BDDCompleteTraceExecutor_ptr exec = BDDCompleteTraceExecutor_create(fsm, enc);
    FILE* devnull = fopen("/dev/null", "w");
    BaseTraceExecutor_set_output_stream((BaseTraceExecutor_ptr)exec, devnull);
    for (int k = 0; k < TraceMgr_get_size(traces); ++k) {
      int steps = 0;
      Trace_ptr t = TraceMgr_get_trace_at_index(traces, k);
      const bool good = CompleteTraceExecutor_execute((CompleteTraceExecutor_ptr)exec, t, &steps);
      StreamMgr_print_output(streams, "-- replay of trace %d: %s (%d steps%s)\n", k + 1,
                             good ? "an execution of the model" : "NOT an execution of the model", steps,
                             Trace_has_loopback(t) ? ", loop" : "");
      if (show) {
        int owner = -1;
        for (Oiter it = Olist_first(props); !Oiter_is_end(it); it = Oiter_next(it)) {
          auto p = (Prop_ptr)Oiter_element(it);
          if (Prop_get_trace(p) == k + 1) owner = Prop_get_index(p);
        }
        StreamMgr_print_output(streams, "-- trace %d of property %d\n", k + 1, owner);
        print_trace(env, t, k + 1);
      }
    }
    BDDCompleteTraceExecutor_destroy(exec);
    fclose(devnull);
  });
  if (!ok) status = 1;
  StreamMgr_flush_streams(streams);
  if (TarvoEnv_has_value(env, ENV_BDD_FSM)) BddFsm_destroy((BddFsm_ptr)TarvoEnv_remove_value(env, ENV_BDD_FSM));
  if (TarvoEnv_has_value(env, ENV_SEXP_FSM)) SexpFsm_destroy((SexpFsm_ptr)TarvoEnv_remove_value(env, ENV_SEXP_FSM));
  if (builder != nullptr) FsmBuilder_destroy(builder);
  Ic3_quit(env);
  Aig_quit(env);
  TarvoCore_quit_extended(env, false);
  TarvoEnv_destroy(env);
  return status;
}

// BDD model checking benchmark: a token-passing mutual exclusion protocol
// of n processes (each idle, waiting or critical; a token names the process
// that may enter), checked for mutual exclusion (an invariant, with every
// strategy) and for the response property G (s0 = wait -> F s0 = crit)
// under fairness (LTL by the tableau). Prints the time of each check and
// the peak number of live BDD nodes.
//
// Usage: mc_bench [max_processes [all|invariant|ltl [min_processes]]]
//        (defaults 10, all, 2; sizes run from min to max in steps of 2)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bdd/ddk.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trans/trans.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

// Writes the SMV text for n processes. sel gets neither init nor next, so it may take any value at
// each step, and a process can move only while sel names it. The text ends in one specification,
// an INVARSPEC or an LTLSPEC, so run() finds its verdict at property index 0.
std::string model(int n, bool invariant) {
  std::string t = "MODULE main\nVAR\n";
  for (int i = 0; i < n; ++i) t += "  s" + std::to_string(i) + " : {idle, wait, crit};\n";
  t += "  tok : 0.." + std::to_string(n - 1) + ";\n  sel : 0.." + std::to_string(n - 1) + ";\n";
  t += "ASSIGN\n  init(tok) := 0;\n";
  for (int i = 0; i < n; ++i) {
    const std::string s = "s" + std::to_string(i), k = std::to_string(i);
    t += "  init(" + s + ") := idle;\n";
    // Branches are tried in order, so a process that is not selected, or that waits without the
    // token, falls through to TRUE and keeps its state.
    t += "  next(" + s + ") := case\n    sel = " + k + " & " + s + " = idle : wait;\n    sel = " + k + " & " + s +
         " = wait & tok = " + k + " : crit;\n    sel = " + k + " & " + s + " = crit : idle;\n    TRUE : " + s +
         ";\n  esac;\n";
  }
  t += "  next(tok) := case\n";
  for (int i = 0; i < n; ++i) {
    // The token moves on only while its holder is idle. A critical process therefore keeps it and
    // no second one can enter, which is why the invariant holds. The modulus closes the ring: with
    // n = 4, process 3 hands the token to 0.
    t += "    tok = " + std::to_string(i) + " & s" + std::to_string(i) + " = idle : " + std::to_string((i + 1) % n) +
         ";\n";
  }
  t += "    TRUE : tok;\n  esac;\n";
  // Every process must be selected infinitely often. Without this, with n = 2, sel could stay at 1
  // for ever and a waiting s0 would never become critical.
  for (int i = 0; i < n; ++i) t += "FAIRNESS sel = " + std::to_string(i) + "\n";
  if (invariant) {
    t += "INVARSPEC ";
    // Starting from TRUE lets each pair be appended with a leading "&" and keeps the formula valid
    // for n = 1, which has no pairs. n = 4 gives 6 pairs.
    std::string body = "TRUE";
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j)
        body += " & !(s" + std::to_string(i) + " = crit & s" + std::to_string(j) + " = crit)";
    t += body + "\n";
  } else {
    t += "LTLSPEC G (s0 = wait -> F s0 = crit)\n";
  }
  return t;
}

// Checks every property of the model text; returns seconds, peak nodes and
// the verdict of the first property.
void run(const std::string& text, int strategy, double* seconds, long* peak, int* status) {
  // mkstemp replaces the X's in place, so this must be a writable array; the parser and the final
  // unlink use the resulting name.
  char path[] = "/tmp/zelk_mc_bench_XXXXXX";
  const int fd = mkstemp(path);
  FILE* f = fdopen(fd, "w");
  fputs(text.c_str(), f);
  fclose(f);
  TarvoCore_init_data();
  TarvoEnv_ptr env = TarvoEnv_create();
  TarvoCore_init(env, nullptr, 0);
  OptsHandler_ptr opts = OptsHandler_of(env);
  unset_batch(opts);
  set_bdd_static_order_heuristics(opts, 0);
  // A negative strategy, as passed for the LTL run, leaves the option at its default.
  if (strategy >= 0) set_check_invar_strategy(opts, strategy);
  StreamMgr_set_output_stream(StreamMgr_of(env), fopen("/dev/null", "w"));
  FsmBuilder_ptr builder = nullptr;
  *status = 0;
  ErrorMgr_protect(ErrorMgr_of(env), [&] {
    // Leaving here skips the checks: status stays 0, which verdict() prints as "?", and seconds
    // keeps the caller's value.
    if (Parser_ReadSMVFromFile(env, path) != 0 || CompileFlatten_flatten_smv(env, true) != 0) return;
    Compile_encode_variables(env, nullptr, false);
    auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
    builder = FsmBuilder_create(env);
    SexpFsm_ptr sexp = FsmBuilder_create_scalar_sexp_fsm(builder, fh, FlatHierarchy_get_vars(fh));
    TarvoEnv_set_value(env, ENV_SEXP_FSM, sexp);
    TarvoEnv_set_value(env, ENV_BDD_FSM,
                       FsmBuilder_create_bdd_fsm(builder, (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER), sexp,
                                                 TRANS_TYPE_IWLS95));
    // The clock starts after parsing, encoding and FSM construction, so the time covers the checks
    // alone, whereas the node peak also includes the building of the model.
    const auto t0 = std::chrono::steady_clock::now();
    for (PropType type : {Prop_Invar, Prop_Ltl}) PropDbAccessor_verify_all_type(PropDbAccessor_of(env), type);
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    *status = Prop_get_status(PropDbAccessor_get_prop_at_index(PropDbAccessor_of(env), 0));
  });
  *peak = Ddk_ReadPeakLiveNodeCount(DDMgr_get_dd_manager((DDMgr_ptr)TarvoEnv_get_value(env, ENV_DD_MGR)));
  // Tears down in reverse order of creation. The has_value tests cover a block that ended before
  // the FSMs were stored, and removing each entry first leaves no dangling pointer in env.
  if (TarvoEnv_has_value(env, ENV_BDD_FSM)) BddFsm_destroy((BddFsm_ptr)TarvoEnv_remove_value(env, ENV_BDD_FSM));
  if (TarvoEnv_has_value(env, ENV_SEXP_FSM)) SexpFsm_destroy((SexpFsm_ptr)TarvoEnv_remove_value(env, ENV_SEXP_FSM));
  if (builder != nullptr) FsmBuilder_destroy(builder);
  TarvoCore_quit_extended(env, false);
  TarvoEnv_destroy(env);
  unlink(path);
}

const char* verdict(int status) { return status == 2 ? "true" : status == 3 ? "false" : "?"; }

}  // namespace

int main(int argc, char** argv) {
  const int max_n = argc > 1 ? atoi(argv[1]) : 10;
  const std::string only = argc > 2 ? argv[2] : "all";
  const int min_n = argc > 3 ? atoi(argv[3]) : 2;
  // Any other word leaves both flags false, and just the table header is printed.
  const bool invariants = only == "all" || only == "invariant", ltl = only == "all" || only == "ltl";
  static const char* const strategies[] = {"forward", "backward", "forward-backward"};
  printf("%-4s %-26s %10s %12s %8s\n", "n", "check", "seconds", "peak nodes", "verdict");
  for (int n = min_n; n <= max_n; n += 2) {
    // s is both the strategy number given to run() and the index of its label, so the order of
    // strategies[] must follow the option's numbering.
    for (int s = 0; s < 3 && invariants; ++s) {
      double sec = 0;
      long peak = 0;
      int st = 0;
      run(model(n, true), s, &sec, &peak, &st);
      printf("%-4d %-26s %10.3f %12ld %8s\n", n, (std::string("invariant ") + strategies[s]).c_str(), sec, peak,
             verdict(st));
      fflush(stdout);
    }
    if (!ltl) continue;
    double sec = 0;
    long peak = 0;
    int st = 0;
    run(model(n, false), -1, &sec, &peak, &st);
    printf("%-4d %-26s %10.3f %12ld %8s\n", n, "LTL response", sec, peak, verdict(st));
    fflush(stdout);
  }
  return 0;
}

// SMT BMC on two scaling families, one CSV line per (family, size, bound):
//   family,n,k,engine,verdict,secs
// - "bits": an n-bit boolean counter with an enable input; the invariant
//   "not all ones" fails after 2^n - 1 steps. SMT BMC (incremental
//   falsification) against SAT BMC (falsification) at the same bounds.
// - "ints": n integer accumulators with inputs in 0..2 and a guard that
//   keeps each in 0..5; the invariant "the sum is at most 5n" holds, so
//   every bound is unsatisfiable; bounds grow until the time limit.
//   The same unrolling of each bound is dumped as SMT-LIB 2 and given to z3
//   (when installed) with the same limit.
// Every run stops at the limit: the SAT solvers and the SMT solver poll a
// deadline, and a run stopped by it reports the verdict "timeout".
// Usage: smtbmc_bench [seconds per run, default 60] [max bound, default 200]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bench/bench_harness.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/mc/bmcProp.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/sat/sat.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

struct Model {
  TarvoEnv_ptr env;
  FsmBuilder_ptr builder = nullptr;
  BoolSexpFsm_ptr bfsm = nullptr;
  std::string path;
  bool ok = false;

  Model(const std::string& text, bool boolean)
  {
    char tmpl[] = "/tmp/zelk_smtbmc_bench_XXXXXX";
    const int fd = mkstemp(tmpl);
    path = tmpl;
    FILE* f = fdopen(fd, "w");
    fputs(text.c_str(), f);
    fclose(f);
    TarvoCore_init_data();
    env = TarvoEnv_create();
    TarvoCore_init(env, nullptr, 0);
    unset_batch(OptsHandler_of(env));
    StreamMgr_set_output_stream(StreamMgr_of(env), fopen("/dev/null", "w"));
    ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      if (Parser_ReadSMVFromFile(env, path.c_str()) != 0 || CompileFlatten_flatten_smv(env, true) != 0) return;
      Compile_encode_variables(env, nullptr, true);
      auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
      builder = FsmBuilder_create(env);
      TarvoEnv_set_value(env, ENV_SEXP_FSM, FsmBuilder_create_scalar_sexp_fsm(builder, fh, FlatHierarchy_get_vars(fh)));
      if (boolean) {
        bfsm = FsmBuilder_create_boolean_sexp_fsm(builder, fh, FlatHierarchy_get_vars(fh),
                                                  (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER), nullptr);
        TarvoEnv_set_value(env, ENV_BOOL_FSM, bfsm);
        Bmc_Pkg_bmc_setup(env, false);
      }
    });
  }
  ~Model()
  {
    unlink(path.c_str());
    // The process ends after the run: environments are not torn down, so
    // that a long run does not pay for their destruction in the figures.
  }
};

std::string bits_model(int n)
{
  std::string s = "MODULE main\nVAR\n";
  for (int i = 0; i < n; ++i) s += "  b" + std::to_string(i) + " : boolean;\n";
  s += "IVAR en : boolean;\nDEFINE c0 := en;\n";
  for (int i = 1; i <= n; ++i) s += "DEFINE c" + std::to_string(i) + " := c" + std::to_string(i - 1) + " & b" + std::to_string(i - 1) + ";\n";
  s += "ASSIGN\n";
  for (int i = 0; i < n; ++i) {
    s += "  init(b" + std::to_string(i) + ") := FALSE;\n";
    s += "  next(b" + std::to_string(i) + ") := b" + std::to_string(i) + " xor c" + std::to_string(i) + ";\n";
  }
  return s;
}

std::string bits_property(int n)
{
  std::string p = "!(";
  for (int i = 0; i < n; ++i) p += (i ? " & b" : "b") + std::to_string(i);
  return p + ")";
}

std::string ints_model(int n)
{
  std::string s = "MODULE main\nVAR\n";
  for (int i = 0; i < n; ++i) s += "  x" + std::to_string(i) + " : integer;\n";
  s += "IVAR\n";
  for (int i = 0; i < n; ++i) s += "  u" + std::to_string(i) + " : 0..2;\n";
  s += "ASSIGN\n";
  for (int i = 0; i < n; ++i) {
    const std::string x = "x" + std::to_string(i), u = "u" + std::to_string(i);
    s += "  init(" + x + ") := 0;\n  next(" + x + ") := case " + x + " >= 4 : " + x + " - 3; TRUE : " + x + " + " + u +
         "; esac;\n";
  }
  return s;
}

std::string ints_property(int n)
{
  std::string sum;
  for (int i = 0; i < n; ++i) sum += (i ? " + x" : "x") + std::to_string(i);
  return sum + " <= " + std::to_string(5 * n);
}

Prop_ptr make_prop(TarvoEnv_ptr env, const std::string& text)
{
  Prop_ptr p = Prop_create_from_string(env, text.c_str(), Prop_Invar);
  Prop_set_status(p, Prop_Unchecked);
  return p;
}

// A wall-clock deadline for the solvers' termination tests.
struct Deadline {
  BenchClock::time_point end;
  static int passed(void* self) { return BenchClock::now() >= ((Deadline*)self)->end ? 1 : 0; }
};

// Runs one engine under the deadline; false when the deadline (or any
// error) stopped it.
template <typename F>
bool run_bounded(TarvoEnv_ptr env, Deadline& d, F&& f)
{
  Sat_set_termination_test(env, Deadline::passed, &d);
  const bool done = ErrorMgr_protect(ErrorMgr_of(env), f);
  Sat_set_termination_test(env, nullptr, nullptr);
  return done && !Deadline::passed(&d);
}

const char* verdict(Prop_ptr p)
{
  return Prop_get_status(p) == Prop_False ? "false" : Prop_get_status(p) == Prop_True ? "true" : "unknown";
}

// z3 on the SMT-LIB 2 dump of init & path(0, k) & !P_k; its answer.
std::string run_z3(Model& m, const std::string& prop, int k, int limit, double* secs)
{
  TruxEnc_ptr enc = trux_bmc_new_encoder((BddEnc_ptr)TarvoEnv_get_value(m.env, ENV_BDD_ENCODER));
  auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM);
  ExprMgr_ptr x = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  Prop_ptr p = make_prop(m.env, prop);
  node_ptr f = ExprMgr_and(x, TruxBmc_Model_GetPathWithInit(enc, fsm, k),
                           ExprMgr_not(x, ExprMgr_attime(x, Prop_get_expr_core(p), k, nullptr)));
  const std::string file = "/tmp/zelk_smtbmc_bench.smt2";
  FILE* out = fopen(file.c_str(), "w");
  TruxEnc_dump_expr(enc, f, out);
  fputs("\n(check-sat)\n", out);  // the answer is the first line z3 prints
  fclose(out);
  TruxEnc_destroy(enc);
  Prop_destroy(p);
  const auto t0 = BenchClock::now();
  std::string cmd = "z3 -T:" + std::to_string(limit) + " " + file + " 2>&1";
  FILE* z = popen(cmd.c_str(), "r");
  char buf[256] = {0};
  std::string answer;
  while (fgets(buf, sizeof buf, z) != nullptr) answer += buf;
  pclose(z);
  *secs = bench_since(t0);
  unlink(file.c_str());
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  return answer.substr(0, answer.find('\n'));
}

}  // namespace

int main(int argc, char** argv)
{
  const int limit = argc > 1 ? atoi(argv[1]) : 60;
  const int max_k = argc > 2 ? atoi(argv[2]) : 200;
  const bool have_z3 = system("z3 -version > /dev/null 2>&1") == 0;
  printf("family,n,k,engine,verdict,secs\n");
  for (int n : {6, 10, 14}) {
    for (int k = 10; k <= max_k; k *= 2) {
      Model m(bits_model(n), true);
      if (!m.ok) return 1;
      Prop_ptr a = make_prop(m.env, bits_property(n)), b = make_prop(m.env, bits_property(n));
      auto t0 = BenchClock::now();
      Deadline d{t0 + std::chrono::seconds(limit)};
      const bool sat_done = run_bounded(m.env, d, [&] { Bmc_GenSolveInvarFalsification(m.env, a, k, 1); });
      const double sat = bench_since(t0);
      t0 = BenchClock::now();
      d.end = t0 + std::chrono::seconds(limit);
      TruxEnc_ptr enc = trux_bmc_new_encoder((BddEnc_ptr)TarvoEnv_get_value(m.env, ENV_BDD_ENCODER));
      trux_set_termination_test(TruxEnc_get_environment(enc), Deadline::passed, &d);
      const bool smt_done = run_bounded(m.env, d, [&] { TruxBmc_SolveInvar_falsification_incremental(m.env, enc, b, k, 1); });
      TruxEnc_destroy(enc);
      const double smt = bench_since(t0);
      printf("bits,%d,%d,sat-bmc,%s,%.3f\nbits,%d,%d,smt-bmc,%s,%.3f\n", n, k, sat_done ? verdict(a) : "timeout", sat, n,
             k, smt_done ? verdict(b) : "timeout", smt);
      fflush(stdout);
      if (sat > limit || smt > limit) break;
    }
  }
  for (int n : {2, 8, 32}) {
    for (int k = 10; k <= max_k; k *= 2) {
      Model m(ints_model(n), false);
      if (!m.ok) return 1;
      Prop_ptr b = make_prop(m.env, ints_property(n));
      auto t0 = BenchClock::now();
      Deadline d{t0 + std::chrono::seconds(limit)};
      TruxEnc_ptr enc = trux_bmc_new_encoder((BddEnc_ptr)TarvoEnv_get_value(m.env, ENV_BDD_ENCODER));
      trux_set_termination_test(TruxEnc_get_environment(enc), Deadline::passed, &d);
      const bool smt_done = run_bounded(m.env, d, [&] { TruxBmc_SolveInvar_falsification_incremental(m.env, enc, b, k, 1); });
      TruxEnc_destroy(enc);
      const double smt = bench_since(t0);
      printf("ints,%d,%d,smt-bmc,%s,%.3f\n", n, k, smt_done ? verdict(b) : "timeout", smt);
      if (have_z3) {
        double z3secs = 0;
        const std::string answer = run_z3(m, ints_property(n), k, limit, &z3secs);
        printf("ints,%d,%d,z3-bound-k-only,%s,%.3f\n", n, k, answer.c_str(), z3secs);
      }
      fflush(stdout);
      if (smt > limit) break;
    }
  }
  return 0;
}

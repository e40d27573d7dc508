// Invariant bounded model checking on generated models: an n-bit counter
// with an enable input, plus a shift register of m bits fed by an input; the
// invariant "the counter is not all ones" fails only after 2^n - 1 steps, so
// every bound 0..50 is unsatisfiable for n >= 6. For each bound the
// non-incremental check builds init & path(0, k) & !P_k and solves it with a
// fresh solver; the incremental one adds only the new step to a single
// solver and checks !P_k in a removable group. One CSV line per bound:
//   model,k,noninc_secs,noninc_clauses,noninc_vars,inc_secs,inc_clauses_added
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tarvo/core/be/be.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/bmc/bmcModel.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/nodePkg.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/sat/sat.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/wff.h"

#include "bench/bench_harness.h"

namespace {

using Clock = BenchClock;
double since(Clock::time_point t0) { return bench_since(t0); }

// The shared environment plus the BMC options.
struct Env : BenchEnv {
  Env() { Bmc_init_opt(env); }
};

void run(int n, int m, int max_k) {
  Env e;
  TarvoEnv_ptr env = e.env;
  auto* nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto* strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  auto name = [&](const std::string& s) {
    node_ptr atom = NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, s.c_str()), nullptr);
    return NodeMgr_find_node(nodes, DOT, nullptr, atom);
  };
  SymbTable_ptr st = SymbTable_create(env);
  SymbLayer_ptr layer = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
  std::vector<node_ptr> c, r;
  for (int i = 0; i < n; ++i) {
    c.push_back(name("c" + std::to_string(i)));
    SymbLayer_declare_state_var(layer, c.back(), SymbType_create(env, SYMB_TYPE_BOOLEAN, nullptr));
  }
  for (int i = 0; i < m; ++i) {
    r.push_back(name("r" + std::to_string(i)));
    SymbLayer_declare_state_var(layer, r.back(), SymbType_create(env, SYMB_TYPE_BOOLEAN, nullptr));
  }
  node_ptr en = name("en"), in = name("in");
  SymbLayer_declare_input_var(layer, en, SymbType_create(env, SYMB_TYPE_BOOLEAN, nullptr));
  SymbLayer_declare_input_var(layer, in, SymbType_create(env, SYMB_TYPE_BOOLEAN, nullptr));
  BoolEnc_ptr benc = BoolEnc_create(st);
  BaseEnc_commit_layer(BASE_ENC(benc), "model");
  BeEnc_ptr enc = BeEnc_create(st, benc);
  BaseEnc_commit_layer(BASE_ENC(enc), "model");
  Be_Manager_ptr mgr = BeEnc_get_be_manager(enc);
  auto v = [&](node_ptr x) { return BeEnc_name_to_untimed(enc, x); };
  auto nx = [&](node_ptr x) { return BeEnc_var_curr_to_next(enc, v(x)); };

  be_ptr init = Be_Truth(mgr), trans = Be_Truth(mgr), all_ones = Be_Truth(mgr);
  for (node_ptr x : c) init = Be_And(mgr, init, Be_Not(mgr, v(x)));
  for (node_ptr x : r) init = Be_And(mgr, init, Be_Not(mgr, v(x)));
  be_ptr carry = v(en);
  for (node_ptr x : c) {
    trans = Be_And(mgr, trans, Be_Iff(mgr, nx(x), Be_Xor(mgr, v(x), carry)));
    carry = Be_And(mgr, carry, v(x));
    all_ones = Be_And(mgr, all_ones, v(x));
  }
  be_ptr prev = v(in);
  for (node_ptr x : r) {
    trans = Be_And(mgr, trans, Be_Iff(mgr, nx(x), Be_Xor(mgr, prev, v(c[0]))));
    prev = v(x);
  }
  BeFsm_ptr fsm = BeFsm_create(enc, init, Be_Truth(mgr), trans, nullptr);
  be_ptr bad = all_ones;  // P = !all_ones
  const int alg = get_rbc2cnf_algorithm(OptsHandler_of(env));

  SatIncSolver_ptr inc = Sat_CreateIncSolver(env, "Zsat");
  SatSolver_ptr is = SAT_SOLVER(inc);
  const SatClauseGroup perm = SatSolver_get_permanent_group(is);
  long inc_clauses = 0;
  auto add = [&](SatSolver_ptr s, be_ptr f, SatClauseGroup g, long* count) {
    Be_Cnf_ptr cnf = Be_ConvertToCnf(mgr, f, 1, alg);
    *count += (long)Be_Cnf_GetClausesNumber(cnf);
    SatSolver_add(s, cnf, g);
    SatSolver_set_polarity(s, cnf, 1, g);
    Be_Cnf_Delete(cnf);
  };
  add(is, Bmc_Model_GetInit0(fsm), perm, &inc_clauses);
  double tot_non = 0, tot_inc = 0;
  for (int k = 0; k <= max_k; ++k) {
    // Non-incremental: the whole problem of bound k from scratch.
    auto t0 = Clock::now();
    be_ptr problem = Be_And(mgr, Bmc_Model_GetPathWithInit(fsm, k), BeEnc_untimed_expr_to_timed(enc, bad, k));
    Be_Cnf_ptr cnf = Be_ConvertToCnf(mgr, problem, 1, alg);
    const long non_clauses = (long)Be_Cnf_GetClausesNumber(cnf);
    const long non_vars = (long)Be_Cnf_GetVarsNumber(cnf);
    SatSolver_ptr s = Sat_CreateNonIncSolver(env, "Zsat");
    SatSolver_add(s, cnf, SatSolver_get_permanent_group(s));
    SatSolver_set_polarity(s, cnf, 1, SatSolver_get_permanent_group(s));
    const SatResultCode rn = SatSolver_solve_all_groups(s);
    SatSolver_destroy(s);
    Be_Cnf_Delete(cnf);
    const double non_secs = since(t0);
    // Incremental: one more step, the bad state of bound k in a group.
    t0 = Clock::now();
    if (k > 0) add(is, Bmc_Model_GetUnrolling(fsm, k - 1, k), perm, &inc_clauses);
    SatClauseGroup g = SatIncSolver_create_group(inc);
    add(is, BeEnc_untimed_expr_to_timed(enc, bad, k), g, &inc_clauses);
    const SatResultCode ri = SatSolver_solve_all_groups(is);
    SatIncSolver_destroy_group(inc, g);
    const double inc_secs = since(t0);
    if (rn != ri) {
      std::fprintf(stderr, "disagreement at bound %d\n", k);
      std::exit(1);
    }
    tot_non += non_secs;
    tot_inc += inc_secs;
    std::printf("counter%d_shift%d,%d,%.5f,%ld,%ld,%.5f,%ld\n", n, m, k, non_secs, non_clauses, non_vars, inc_secs,
                inc_clauses);
  }
  std::printf("# counter%d_shift%d total: noninc %.3f s, inc %.3f s\n", n, m, tot_non, tot_inc);
  SatIncSolver_destroy(inc);
  BeFsm_destroy(fsm);
  BeEnc_destroy(enc);
  BoolEnc_destroy(benc);
  SymbTable_destroy(st);
}

}  // namespace

int main(int argc, char** argv) {
  const int max_k = argc > 1 ? std::atoi(argv[1]) : 50;
  std::printf("model,k,noninc_secs,noninc_clauses,noninc_vars,inc_secs,inc_clauses_added\n");
  run(6, 8, max_k);
  run(8, 32, max_k);
  return 0;
}

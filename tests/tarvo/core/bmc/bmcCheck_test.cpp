// Bounded model checking against explicit-state references on random small
// models: invariants (zig-zag and Een-Sorensson) against breadth-first
// search, LTL tableaux (future and past-capable encodings, incremental and
// not) against the bounded semantics evaluated on every path of the model.
// Every counterexample is replayed on the model; minimal bounds must match.
#include "oracles.h"
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <algorithm>
#include <memory>
#include <set>

#include "campaign.h"
#include "../fsm/fsm_fixture.h"
#include "../mc/model_env.h"
#include "tarvo/core/be/be.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/bmc/bmcCheck.h"
#include "tarvo/core/enc/be/bmcConv.h"
#include "tarvo/core/bmc/bmcDump.h"
#include "tarvo/core/bmc/bmcGen.h"
#include "tarvo/core/bmc/bmcModel.h"
#include "tarvo/core/bmc/bmcTableau.h"
#include "tarvo/core/bmc/bmcTest.h"
#include "tarvo/core/bmc/sbmc/sbmcIncr.h"
#include "tarvo/core/bmc/sbmc/sbmcUtils.h"
#include "tarvo/core/sat/SatSolver.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/bmc/bmcSimulate.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Vector.h"
#include <unistd.h>
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/sat/sat.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

using State = std::vector<int>;

// A formula in negation normal form with its own evaluator.
struct Ltl {
  int op;  // node type; DOT for an atom
  int var = -1;
  bool input = false, neg = false;
  std::shared_ptr<Ltl> a, b;
};
using LtlP = std::shared_ptr<Ltl>;

struct Path {
  std::vector<State> s;  // 0..k
  std::vector<State> in;  // 0..k-1
};

struct BmcCheckTest : FsmFixture {
  RandomModel m;
  BeEnc_ptr be = nullptr;
  BeFsm_ptr fsm = nullptr;
  std::vector<State> states, inputs;

  BoolSexpFsm_ptr bool_fsm = nullptr;
  FlatHierarchy_ptr hier = nullptr;
  node_ptr be_justice = nullptr;  // the machine's fairness list: it holds, not owns, it

  ~BmcCheckTest() override {
    // The tableau keeps its loop vector in the environment (the package's
    // quit releases it; this fixture does not start the package).
    if (TarvoEnv_has_value(t.env, ENV_BMC_LOOPVAR)) Vector_destroy((Vector_ptr)TarvoEnv_remove_value(t.env, ENV_BMC_LOOPVAR));
    if (bool_fsm != nullptr) BoolSexpFsm_destroy(bool_fsm);
    if (hier != nullptr) FlatHierarchy_destroy(hier);
    BeFsm_destroy(fsm);
    if (be_justice != nullptr) free_list(t.nodes(), be_justice);
    if (be != nullptr) BeEnc_destroy(be);
  }

  void build(std::mt19937& rng, int nbool, int ninputs, int njustice = 0) {
    Bmc_init_opt(t.env);
    make_model(m, rng, nbool, false, ninputs);
    be = BeEnc_create(st, benc);
    BaseEnc_commit_layer(BASE_ENC(be), "model");
    // Half the models start in the all-false state; half take next-state
    // functions (counters and shifters give long shortest paths).
    if (rng() % 2 == 0) {
      node_ptr init = T();
      for (node_ptr b : m.bools) init = ExprMgr_and(t.expr(), init, ExprMgr_not(t.expr(), b));
      const int nb = m.nbool;
      m.init = {init, [nb](auto& s, auto&, auto&) {
                  for (int k = 0; k < nb; ++k) if (s[k]) return false;
                  return true;
                }};
    } else {
      m.init = random_expr(m, rng, 2, false, false);
    }
    m.invar = rng() % 4 == 0 ? random_expr(m, rng, 2, false, false)
                             : RExpr{T(), [](auto&, auto&, auto&) { return true; }};
    if (rng() % 2 == 0) {
      for (int k = 0; k < m.nbool; ++k) {
        RExpr rhs = random_expr(m, rng, 2, false, true);
        auto fr = rhs.eval;
        m.trans.push_back({ExprMgr_iff(t.expr(), ExprMgr_next(t.expr(), m.bools[k], st), rhs.node),
                           [k, fr](auto& s, auto& i, auto& n) { return (n[k] != 0) == fr(s, i, n); }});
      }
    } else {
      const int nt = 1 + (int)(rng() % 2);
      for (int i = 0; i < nt; ++i) m.trans.push_back(random_expr(m, rng, 3, true, true));
    }
    node_ptr trans = T();
    for (auto& r : m.trans) trans = ExprMgr_and(t.expr(), trans, r.node);
    std::vector<node_ptr> justice;
    for (int j = 0; j < njustice; ++j) {
      m.justice.push_back(random_expr(m, rng, 1, false, false));
      justice.push_back(m.justice.back().node);
    }
    node_ptr jlist = list(justice);
    be_justice = Bmc_Conv_BexpList2BeList(be, jlist);
    fsm = BeFsm_create(be, Bmc_Conv_Bexp2Be(be, m.init.node), Bmc_Conv_Bexp2Be(be, m.invar.node),
                       Bmc_Conv_Bexp2Be(be, trans), be_justice);
    free_list(t.nodes(), jlist);
    states = all_states(m);
    inputs = all_inputs(m);
  }

  // "not in state s".
  RExpr avoid(const State& target) {
    node_ptr e = T();
    for (int k = 0; k < m.nbool; ++k) {
      e = ExprMgr_and(t.expr(), e, target[k] ? m.bools[k] : ExprMgr_not(t.expr(), m.bools[k]));
    }
    return {ExprMgr_not(t.expr(), e), [target](auto& s, auto&, auto&) { return s != target; }};
  }

  // A model with a three-valued enumeration, built as a flat hierarchy and
  // turned into the boolean machine and then the boolean-expression one.
  void build_scalar(std::mt19937& rng) {
    Bmc_init_opt(t.env);
    make_model(m, rng, 2, true, 1);
    be = BeEnc_create(st, benc);
    BaseEnc_commit_layer(BASE_ENC(be), "model");
    m.init = random_expr(m, rng, 2, false, false);
    m.invar = RExpr{T(), [](auto&, auto&, auto&) { return true; }};
    for (int i = 0; i < 2; ++i) m.trans.push_back(random_expr(m, rng, 3, true, true));
    node_ptr trans = T();
    for (auto& r : m.trans) trans = ExprMgr_and(t.expr(), trans, r.node);
    FlatHierarchy_ptr h = FlatHierarchy_create(st);
    for (node_ptr v : m.bools) FlatHierarchy_add_var(h, v);
    FlatHierarchy_add_var(h, m.e);
    for (node_ptr v : m.inputs) FlatHierarchy_add_var(h, v);
    FlatHierarchy_set_init(h, m.init.node);
    FlatHierarchy_set_trans(h, trans);
    FsmBuilder_ptr builder = FsmBuilder_create(t.env);
    BoolSexpFsm_ptr bfsm = FsmBuilder_create_boolean_sexp_fsm(builder, h, FlatHierarchy_get_vars(h), enc, nullptr);
    fsm = BeFsm_create_from_sexp_fsm(be, bfsm);
    bool_fsm = bfsm;
    FsmBuilder_destroy(builder);
    hier = h;
    states = all_states(m);
    inputs = all_inputs(m);
  }

  bool init_ok(const State& s) const { return m.init.eval(s, {}, {}) && m.invar.eval(s, {}, {}); }
  bool trans_ok(const State& s, const State& i, const State& n) const {
    if (!m.invar.eval(s, i, n) || !m.invar.eval(n, i, n)) return false;
    for (auto& r : m.trans) if (!r.eval(s, i, n)) return false;
    return true;
  }

  // Reads states 0..k and inputs 0..k-1 of a model; free bits read 0.
  Path read_path(const BmcCheckResult& r, int k) {
    Path p;
    auto val = [&](node_ptr name, int time) {
      const int idx = BeEnc_var_to_index(be, BeEnc_name_to_untimed(be, name));
      return Bmc_Check_model_value(fsm, r.model, idx, time) == 1 ? 1 : 0;
    };
    for (int t0 = 0; t0 <= k; ++t0) {
      State s;
      for (node_ptr b : m.bools) s.push_back(val(b, t0));
      p.s.push_back(s);
      if (t0 < k) {
        State i;
        for (node_ptr v : m.inputs) i.push_back(val(v, t0));
        p.in.push_back(i);
      }
    }
    return p;
  }

  // The path a trace shows (free values read as false).
  Path trace_path(Trace_ptr trace, int k) {
    Path p;
    for (int t0 = 0; t0 <= k; ++t0) {
      TraceIter step = Trace_ith_iter(trace, (unsigned)t0 + 1);
      State s;
      for (node_ptr b : m.bools) s.push_back(Trace_step_get_value(trace, step, b) == T());
      p.s.push_back(s);
      if (t0 > 0) {
        State i;
        for (node_ptr v : m.inputs) i.push_back(Trace_step_get_value(trace, step, v) == T());
        p.in.push_back(i);
      }
    }
    return p;
  }

  bool path_ok(const Path& p) const {
    if (!init_ok(p.s[0])) return false;
    for (size_t t0 = 0; t0 + 1 < p.s.size(); ++t0) {
      if (!trans_ok(p.s[t0], p.in[t0], p.s[t0 + 1])) return false;
    }
    return true;
  }

  // Every initialised path of k steps.
  void each_path(int k, const std::function<void(const Path&)>& fn) {
    Path p;
    std::function<void()> rec = [&]() {
      if ((int)p.s.size() == k + 1) { fn(p); return; }
      for (auto& i : inputs) {
        for (auto& n : states) {
          if (!trans_ok(p.s.back(), i, n)) continue;
          p.in.push_back(i);
          p.s.push_back(n);
          rec();
          p.s.pop_back();
          p.in.pop_back();
        }
      }
    };
    for (auto& s0 : states) {
      if (!init_ok(s0)) continue;
      p.s = {s0};
      p.in.clear();
      rec();
    }
  }

  /* ---------------------------------------------------------- formulas */

  LtlP random_ltl(std::mt19937& rng, int depth, bool past) {
    auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
    if (depth == 0 || pick(4) == 0) {
      auto f = std::make_shared<Ltl>();
      f->op = DOT;
      f->input = m.ninputs > 0 && pick(3) == 0;
      f->var = pick(f->input ? m.ninputs : m.nbool);
      f->neg = pick(2) == 0;
      if (pick(12) == 0) { f->op = pick(2) ? TRUEEXP : FALSEEXP; }
      return f;
    }
    static const int fut[] = {AND, OR, OP_NEXT, OP_FUTURE, OP_GLOBAL, UNTIL, RELEASES, AND, OR};
    static const int pst[] = {OP_PREC, OP_NOTPRECNOT, OP_HISTORICAL, OP_ONCE, SINCE, TRIGGERED};
    auto f = std::make_shared<Ltl>();
    f->op = past && pick(3) == 0 ? pst[pick(6)] : fut[pick(9)];
    f->a = random_ltl(rng, depth - 1, past);
    if (f->op == AND || f->op == OR || f->op == UNTIL || f->op == RELEASES || f->op == SINCE || f->op == TRIGGERED) {
      f->b = random_ltl(rng, depth - 1, past);
    }
    return f;
  }

  node_ptr to_node(const LtlP& f) {
    if (f->op == TRUEEXP || f->op == FALSEEXP) return t.find(f->op);
    if (f->op == DOT) {
      node_ptr v = f->input ? m.inputs[f->var] : m.bools[f->var];
      return f->neg ? t.find(NOT, v) : v;
    }
    return t.find(f->op, to_node(f->a), f->b ? to_node(f->b) : nullptr);
  }

  // Truth at every position of a lasso (loop >= 0: positions 0..k-1, k-1
  // followed by loop) or of a finite path (positions 0..k, input atoms false
  // at k). Fixpoints over the positions; past operators look back along
  // the path's own positions only on finite paths (used for future
  // formulas and, on finite paths, for past ones).
  std::vector<bool> eval(const LtlP& f, const Path& p, int k, int loop) {
    const int n = loop >= 0 ? k : k + 1;
    auto succ = [&](int i) { return i + 1 < n ? i + 1 : (loop >= 0 ? loop : -1); };
    std::vector<bool> r(n, false);
    switch (f->op) {
      case TRUEEXP: r.assign(n, true); return r;
      case FALSEEXP: return r;
      case DOT:
        for (int i = 0; i < n; ++i) {
          if (f->input) r[i] = i < k && (p.in[i][f->var] != 0) != f->neg;
          else r[i] = (p.s[i][f->var] != 0) != f->neg;
        }
        return r;
      default: break;
    }
    std::vector<bool> a = eval(f->a, p, k, loop), b;
    if (f->b) b = eval(f->b, p, k, loop);
    switch (f->op) {
      case AND: for (int i = 0; i < n; ++i) r[i] = a[i] && b[i]; return r;
      case OR: for (int i = 0; i < n; ++i) r[i] = a[i] || b[i]; return r;
      case OP_NEXT: for (int i = 0; i < n; ++i) r[i] = succ(i) >= 0 && a[succ(i)]; return r;
      // Past operators: finite paths only.
      case OP_PREC: for (int i = 0; i < n; ++i) r[i] = i > 0 && a[i - 1]; return r;
      case OP_NOTPRECNOT: for (int i = 0; i < n; ++i) r[i] = i == 0 || a[i - 1]; return r;
      case OP_HISTORICAL: for (int i = 0; i < n; ++i) r[i] = a[i] && (i == 0 || r[i - 1]); return r;
      case OP_ONCE: for (int i = 0; i < n; ++i) r[i] = a[i] || (i > 0 && r[i - 1]); return r;
      case SINCE: for (int i = 0; i < n; ++i) r[i] = b[i] || (a[i] && i > 0 && r[i - 1]); return r;
      case TRIGGERED: for (int i = 0; i < n; ++i) r[i] = b[i] && (a[i] || i == 0 || r[i - 1]); return r;
      default: break;
    }
    // Until / release as fixpoints: F g = true U g, G g = false R g.
    const bool is_release = f->op == RELEASES || f->op == OP_GLOBAL;
    std::vector<bool> g, h;
    if (f->op == OP_FUTURE) { g.assign(n, true); h = a; }
    else if (f->op == OP_GLOBAL) { g.assign(n, false); h = a; }
    else { g = a; h = b; }
    // Least fixpoint for until, greatest for release; 2n rounds suffice.
    r.assign(n, is_release);
    for (int round = 0; round < 2 * n + 2; ++round) {
      for (int i = n - 1; i >= 0; --i) {
        const int s = succ(i);
        const bool next = s >= 0 ? r[s] : false;
        r[i] = is_release ? (h[i] && (g[i] || next)) : (h[i] || (g[i] && next));
      }
    }
    return r;
  }

  // The trace shows the path: state t in step t+1 (counted from 1), the
  // input of time t in step t+2, the loop's first state marked.
  void check_trace(Trace_ptr trace, const Path& p, int loop) {
    ASSERT_NE(trace, nullptr);
    ASSERT_EQ(Trace_get_length(trace), p.in.size());
    auto value = [&](int v) { return v ? T() : F(); };
    for (size_t t0 = 0; t0 < p.s.size(); ++t0) {
      TraceIter step = Trace_ith_iter(trace, (unsigned)t0 + 1);
      for (int b = 0; b < m.nbool; ++b) EXPECT_EQ(Trace_step_get_value(trace, step, m.bools[b]), value(p.s[t0][b]));
      for (int i = 0; i < m.ninputs; ++i) {
        if (t0 == 0) {
          EXPECT_FALSE(Trace_symbol_is_assigned(trace, step, m.inputs[i]));
        } else {
          EXPECT_EQ(Trace_step_get_value(trace, step, m.inputs[i]), value(p.in[t0 - 1][i]));
        }
      }
    }
    if (loop >= 0) {
      EXPECT_TRUE(Trace_is_frozen(trace));
      EXPECT_TRUE(Trace_step_is_loopback(trace, Trace_ith_iter(trace, (unsigned)loop + 1)));
    } else if (Trace_is_frozen(trace)) {
      // Frozen without a loop: no step is marked.
      for (TraceIter st = Trace_first_iter(trace); !TraceIter_is_end(st); st = TraceIter_get_next(st)) {
        EXPECT_FALSE(Trace_step_is_loopback(trace, st));
      }
    }
  }

  // Every justice constraint holds somewhere on the loop l..k-1.
  bool fair_loop(const Path& p, int k, int l) const {
    for (auto& j : m.justice) {
      bool hit = false;
      for (int i = l; i < k && !hit; ++i) hit = j.eval(p.s[i], {}, {});
      if (!hit) return false;
    }
    return true;
  }

  // Minimal k <= max_k with a path satisfying f (bounded semantics), -1.
  int ref_min_bound(const LtlP& f, int max_k, bool loops = true) {
    for (int k = 0; k <= max_k; ++k) {
      bool found = false;
      each_path(k, [&](const Path& p) {
        if (found) return;
        if (m.justice.empty() && eval(f, p, k, -1)[0]) { found = true; return; }
        for (int l = 0; loops && l < k && !found; ++l) {
          if (p.s[l] == p.s[k] && fair_loop(p, k, l) && eval(f, p, k, l)[0]) found = true;
        }
      });
      if (found) return k;
    }
    return -1;
  }

  // Shortest path length to a state violating p, -1 if none is reachable.
  int ref_invar(const RExpr& p) {
    std::map<State, int> dist;
    std::vector<State> frontier;
    for (auto& s : states) if (init_ok(s)) { dist[s] = 0; frontier.push_back(s); }
    for (int d = 0; !frontier.empty(); ++d) {
      for (auto& s : frontier) if (!p.eval(s, {}, {})) return d;
      std::vector<State> next;
      for (auto& s : frontier) {
        for (auto& i : inputs) {
          for (auto& n : states) {
            if (dist.count(n) || !trans_ok(s, i, n)) continue;
            dist[n] = d + 1;
            next.push_back(n);
          }
        }
      }
      frontier = next;
    }
    return -1;
  }
};

// One model with its own environment and symbol table.
struct World : BmcCheckTest {
  void TestBody() override {}
};

TEST(BmcCheck, InvariantsAgainstBreadthFirstSearch) {
  int failing = 0, deep = 0;
  for (int seed = 0; seed < 400; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    World f;
    f.build(rng, 2 + seed % 3, seed % 3 == 0 ? 0 : 1);
    RExpr p = seed % 2 ? f.random_expr(f.m, rng, 2, false, false) : f.avoid(f.states[rng() % f.states.size()]);
    const int expected = f.ref_invar(p);
    const int max_k = (int)f.states.size() + 1;
    failing += expected >= 0;
    deep += expected >= 2;
    // zig-zag, Een-Sorensson without and with the extra step, dual forward,
    // dual backward, falsification by chunks of 3 and of 1, one-step
    // induction. A violation inside a chunk needs no path to the chunk's end
    // (its state may have no successor), and every bounded algorithm finds
    // the shortest violation.
    for (int alg = 0; alg < 8; ++alg) {
      SCOPED_TRACE(alg);
      BmcCheckResult r;
      int rc = 0;
      switch (alg) {
        case 0: rc = Bmc_Check_InvarZigzag(f.fsm, p.node, max_k, "Zsat", &r); break;
        case 1: case 2: rc = Bmc_Check_InvarEenSorensson(f.fsm, p.node, max_k, alg == 2, "Zsat", &r); break;
        case 3: case 4: rc = Bmc_Check_InvarDual(f.fsm, p.node, max_k, alg == 3 ? 1 : 0, "Zsat", &r); break;
        case 5: rc = Bmc_Check_InvarFalsification(f.fsm, p.node, max_k, 3, "Zsat", &r); break;
        case 6: rc = Bmc_Check_InvarFalsification(f.fsm, p.node, max_k, 1, "Zsat", &r); break;
        default: rc = Bmc_Check_InvarInduction(f.fsm, p.node, "Zsat", &r); break;
      }
      if (alg == 4 && f.m.ninputs > 0) {
        EXPECT_EQ(rc, 1);  // backward closure refuses models with inputs
        continue;
      }
      ASSERT_EQ(rc, 0);
      if (alg == 7) {
        // One-step induction proves only what holds; a failure says nothing.
        if (expected >= 0) {
          EXPECT_NE(r.verdict, BMC_VERDICT_TRUE);
        }
      } else if (expected < 0) {
        EXPECT_EQ(r.verdict, alg == 5 || alg == 6 ? BMC_VERDICT_UNKNOWN : BMC_VERDICT_TRUE);
      } else {
        ASSERT_EQ(r.verdict, BMC_VERDICT_FALSE);
        Path path = f.read_path(r, r.bound);
        EXPECT_TRUE(f.path_ok(path));
        EXPECT_EQ(r.bound, expected);
        EXPECT_FALSE(p.eval(path.s.back(), {}, {}));
      }
      Bmc_CheckResult_clear(&r);
    }
  }
  // The random models must exercise both verdicts and longer paths.
  EXPECT_GT(failing, 20);
  EXPECT_GT(deep, 10);
}

// Satisfiability of random NNF formulas: the minimal bound of every engine
// equals the reference, every witness replays on the model (lasso or finite
// path, as its loop label says).
TEST(BmcCheck, LtlAgainstPathEnumeration) {
  int found = 0, lassos = 0, deep = 0, proved = 0;
  const int models = zelk_test::campaign_rounds(150, 3800);
  for (int seed = 0; seed < models; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(1000 + seed);
    World f;
    const bool past = seed % 4 == 3;
    f.build(rng, 2, seed % 2, past ? 0 : (seed / 4) % 3);
    LtlP phi = f.random_ltl(rng, 3, past);
    node_ptr node = f.to_node(phi);
    const int max_k = 4;
    const int loop = past ? BMC_NO_LOOPBACK : BMC_ALL_LOOPBACKS;
    const int expected = f.ref_min_bound(phi, max_k, !past);
    found += expected >= 0;
    deep += expected >= 2;
    // engines: non-incremental, incremental, past-capable encoding forced,
    // optimised tableau, SBMC, SBMC without its InLoop and GF/FG reductions
    // and its caches,
    // incremental SBMC without and with its completeness check (all loops
    // always: not on the finite-path runs of past formulas).
    for (int eng = 0; eng < 8; ++eng) {
      if (eng >= 6 && past) continue;
      SCOPED_TRACE(eng);
      OptsHandler_ptr opts = OptsHandler_of(f.t.env);
      if (eng == 2) set_bmc_force_pltl_tableau(opts); else unset_bmc_force_pltl_tableau(opts);
      if (eng == 3) set_bmc_optimized_tableau(opts); else unset_bmc_optimized_tableau(opts);
      if (eng == 5) { unset_bmc_sbmc_il_opt(opts); unset_bmc_sbmc_gf_fg_opt(opts); unset_bmc_sbmc_cache(opts); }
      else { set_bmc_sbmc_il_opt(opts); set_bmc_sbmc_gf_fg_opt(opts); set_bmc_sbmc_cache(opts); }
      BmcCheckResult r;
      NodeList_ptr symbols = NodeList_create();
      for (node_ptr b : f.m.bools) NodeList_append(symbols, b);
      for (node_ptr i : f.m.inputs) NodeList_append(symbols, i);
      r.trace_symbols = symbols;
      node_ptr justice = nullptr;
      for (auto it = f.m.justice.rbegin(); it != f.m.justice.rend(); ++it) {
        justice = NodeMgr_cons(f.t.nodes(), it->node, justice);
      }
      if (eng >= 6) {
        ASSERT_EQ(Bmc_Check_SbmcInc(f.fsm, f.enc, node, justice, max_k, true, eng == 7, "Zsat", &r), 0);
      } else if (eng >= 4) {
        ASSERT_EQ(Bmc_Check_Sbmc(f.fsm, f.enc, node, justice, max_k, loop, true, "Zsat", &r), 0);
      } else {
        ASSERT_EQ(Bmc_Check_Ltl(f.fsm, node, max_k, loop, true, eng == 1, "Zsat", &r), 0);
      }
      if (expected < 0) {
        // A proof by the completeness check is welcome; a counterexample is not.
        if (eng == 7 && r.verdict == BMC_VERDICT_TRUE) ++proved;
        else EXPECT_EQ(r.verdict, BMC_VERDICT_UNKNOWN);
      } else {
        ASSERT_EQ(r.verdict, BMC_VERDICT_FALSE);
        EXPECT_EQ(r.bound, expected);
        Path path = eng >= 4 ? f.trace_path(r.trace, r.bound) : f.read_path(r, r.bound);
        EXPECT_TRUE(f.path_ok(path));
        f.check_trace(r.trace, path, r.loop);
        if (r.loop >= 0) {
          ++lassos;
          EXPECT_EQ(path.s[r.loop], path.s[r.bound]);
          EXPECT_TRUE(f.fair_loop(path, r.bound, r.loop));
          EXPECT_TRUE(f.eval(phi, path, r.bound, r.loop)[0]);
        } else if (eng != 3) {
          // The optimised tableau of depth-one formulas leaves loops unlabelled.
          EXPECT_TRUE(f.m.justice.empty());
          EXPECT_TRUE(f.eval(phi, path, r.bound, -1)[0]);
        }
      }
      Bmc_CheckResult_clear(&r);
      free_list(f.t.nodes(), justice);
      if (r.trace != nullptr) Trace_destroy(r.trace);
      NodeList_destroy(symbols);
    }
  }
  EXPECT_GT(found, 600 * models / 3800);
  EXPECT_GT(deep, 10 * models / 3800);
  EXPECT_GT(lassos, 100 * models / 3800);
  EXPECT_GT(proved, 50 * models / 3800);
}

// Past formulas on lassos: the past-capable tableau and SBMC (with and
// without its reductions) find the same minimal bounds, and their witnesses
// replay as paths of the model. Single loopbacks (loop at k - 1) against the
// reference on future formulas.
TEST(BmcCheck, PastOnLoopsAndSingleLoopbacks) {
  int found = 0;
  for (int seed = 0; seed < 600; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(9000 + seed);
    World f;
    f.build(rng, 2, seed % 2);
    const bool single = seed % 2 == 1;
    LtlP phi = f.random_ltl(rng, 3, !single);
    node_ptr node = f.to_node(phi);
    const int max_k = 4;
    const int loop = single ? -1 : BMC_ALL_LOOPBACKS;
    int expected = -2;
    if (single) {
      expected = -1;
      for (int k = 1; k <= max_k && expected < 0; ++k) {
        bool hit = false;
        f.each_path(k, [&](const Path& p) {
          if (!hit && p.s[k - 1] == p.s[k] && f.eval(phi, p, k, k - 1)[0]) hit = true;
        });
        if (hit) expected = k;
      }
    }
    OptsHandler_ptr opts = OptsHandler_of(f.t.env);
    // engines: future tableau (single loops only), past-capable tableau,
    // SBMC with and without its reductions and caches, incremental SBMC with virtual
    // unrolling, and without it, without and with
    // the completeness check (all loops only). Without virtual unrolling a
    // past operator must take the same value in the first unrolling of the
    // loop as in the later ones, so a witness may need a longer path: those
    // runs may find a counterexample later, never earlier, and prove the
    // property only when it has no counterexample.
    for (int eng = 0; eng < 7; ++eng) {
      SCOPED_TRACE(eng);
      if (eng >= 4 && single) continue;
      if (eng == 0) unset_bmc_force_pltl_tableau(opts); else set_bmc_force_pltl_tableau(opts);
      if (eng == 3) { unset_bmc_sbmc_il_opt(opts); unset_bmc_sbmc_gf_fg_opt(opts); unset_bmc_sbmc_cache(opts); }
      else { set_bmc_sbmc_il_opt(opts); set_bmc_sbmc_gf_fg_opt(opts); set_bmc_sbmc_cache(opts); }
      if (eng == 0 && !single) continue;  // past operators need the past-capable tableau
      BmcCheckResult r;
      NodeList_ptr symbols = NodeList_create();
      for (node_ptr b : f.m.bools) NodeList_append(symbols, b);
      for (node_ptr i : f.m.inputs) NodeList_append(symbols, i);
      r.trace_symbols = symbols;
      if (eng >= 4) {
        ASSERT_EQ(Bmc_Check_SbmcInc(f.fsm, f.enc, node, nullptr, max_k, eng == 4, eng == 6, "Zsat", &r), 0);
      } else if (eng >= 2) {
        ASSERT_EQ(Bmc_Check_Sbmc(f.fsm, f.enc, node, nullptr, max_k, loop, true, "Zsat", &r), 0);
      } else {
        ASSERT_EQ(Bmc_Check_Ltl(f.fsm, node, max_k, loop, true, false, "Zsat", &r), 0);
      }
      const int got = r.verdict == BMC_VERDICT_FALSE ? r.bound : -1;
      if (expected == -2) expected = got;  // the first engine sets the reference
      if (eng >= 5) {
        if (r.verdict == BMC_VERDICT_TRUE) {
          EXPECT_LT(expected, 0);
        }
        if (got >= 0) {
          EXPECT_GE(expected, 0);
          EXPECT_GE(got, expected);
        }
      } else {
        EXPECT_EQ(got, expected);
      }
      if (got >= 0) {
        ++found;
        Path path = f.trace_path(r.trace, r.bound);
        EXPECT_TRUE(f.path_ok(path));
        if (r.loop >= 0) {
          EXPECT_EQ(path.s[r.loop], path.s[r.bound]);
        }
        if (single) {
          EXPECT_EQ(r.loop, r.bound - 1);
          EXPECT_TRUE(f.eval(phi, path, r.bound, r.loop)[0]);
        }
      }
      Bmc_CheckResult_clear(&r);
      if (r.trace != nullptr) Trace_destroy(r.trace);
      NodeList_destroy(symbols);
    }
  }
  EXPECT_GT(found, 600);
}

// Model pieces and conversions on a fixed small model.
TEST(BmcModel, UnrollingFairnessAndConversions) {
  std::mt19937 rng(7);
  World f;
  f.build(rng, 2, 1, 1);
  Be_Manager_ptr mgr = BeEnc_get_be_manager(f.be);
  EXPECT_TRUE(Be_IsTrue(mgr, Bmc_Model_GetUnrolling(f.fsm, 3, 3)));
  EXPECT_EQ(Bmc_Model_GetPathWithInit(f.fsm, 0), Be_And(mgr, Be_Truth(mgr), Bmc_Model_GetInit0(f.fsm)));
  // Fairness: false without a loop, each constraint somewhere in l..k-1.
  EXPECT_TRUE(Be_IsFalse(mgr, Bmc_Model_GetFairness(f.fsm, 3, BMC_NO_LOOPBACK)));
  be_ptr j = Bmc_Conv_Bexp2Be(f.be, f.m.justice[0].node);
  EXPECT_EQ(Bmc_Model_GetFairness(f.fsm, 3, 1),
            Be_And(mgr, Be_Truth(mgr), BeEnc_untimed_to_timed_or_interval(f.be, j, 1, 2)));
  // The conversion is memoised per node; ATTIME gives timed variables.
  node_ptr e = ExprMgr_and(f.t.expr(), f.m.bools[0], ExprMgr_not(f.t.expr(), f.m.bools[1]));
  EXPECT_EQ(Bmc_Conv_Bexp2Be(f.be, e), Bmc_Conv_Bexp2Be(f.be, e));
  node_ptr at2 = ExprMgr_attime(f.t.expr(), e, 2, f.st);
  EXPECT_EQ(Bmc_Conv_Bexp2Be(f.be, at2), BeEnc_untimed_expr_to_timed(f.be, Bmc_Conv_Bexp2Be(f.be, e), 2));
  {
    // A shared expression under ATTIME (as the bits of word operations
    // are): 2^60 paths, each node converted once.
    ExprMgr_ptr x = f.t.expr();
    node_ptr s = f.m.bools[0];
    for (int i = 0; i < 60; ++i) {
      s = ExprMgr_and(x, ExprMgr_or(x, s, f.m.bools[1]), ExprMgr_or(x, ExprMgr_not(x, s), f.m.bools[0]));
    }
    node_ptr ats = ExprMgr_attime(x, s, 1, f.st);
    EXPECT_EQ(Bmc_Conv_Bexp2Be(f.be, ats), BeEnc_untimed_expr_to_timed(f.be, Bmc_Conv_Bexp2Be(f.be, s), 1));
  }
  // Back conversion: a variable at time 2 is X X v; constants and negation.
  be_ptr v2 = BeEnc_name_to_timed(f.be, f.m.bools[0], 2);
  EXPECT_EQ(Bmc_Conv_Be2Bexp(f.be, v2),
            f.op(OP_NEXT, f.op(OP_NEXT, f.m.bools[0])));
  EXPECT_EQ(node_get_type(Bmc_Conv_Be2Bexp(f.be, Be_Falsity(mgr))), FALSEEXP);
  node_ptr back = Bmc_Conv_Be2Bexp(f.be, Be_Not(mgr, Be_And(mgr, v2, BeEnc_name_to_untimed(f.be, f.m.bools[1]))));
  ASSERT_EQ(node_get_type(back), NOT);
  EXPECT_EQ(node_get_type(car(back)), AND);
  // Every level uses the one below twice: 2^60 paths, converted in time
  // linear in the vertices, each vertex's expression built once.
  be_ptr x = BeEnc_name_to_untimed(f.be, f.m.bools[0]);
  be_ptr y = BeEnc_name_to_untimed(f.be, f.m.bools[1]);
  be_ptr c = v2;
  for (int i = 0; i < 60; ++i) c = Be_And(mgr, Be_Or(mgr, c, x), Be_Or(mgr, Be_Not(mgr, c), y));
  node_ptr deep = Bmc_Conv_Be2Bexp(f.be, c);
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(Bmc_Conv_Be2Bexp(f.be, c), deep);
}

// A case with a constant condition converts only the branch that counts:
// the failure of a case that is never reached gives no warning, while the
// same failure under an open condition does.
TEST(BmcConv, ConstantCaseConditionSkipsTheOtherBranch) {
  std::mt19937 rng(7);
  World f;
  f.build(rng, 2, 1, 1);
  ErrorMgr_ptr err = ErrorMgr_of(f.t.env);
  node_ptr fail = ErrorMgr_failure_make(err, "case conditions are not exhaustive", 1, 12);
  auto case_of = [&](node_ptr cond, node_ptr value, node_ptr rest) {
    return f.op(CASE, f.op(COLON, cond, value), rest);
  };
  node_ptr b0 = f.m.bools[0], b1 = f.m.bools[1];
  f.t.take_err();
  be_ptr taken = Bmc_Conv_Bexp2Be(f.be, case_of(f.op(OR, b1, f.op(NOT, b1)), b0, fail));
  EXPECT_EQ(f.t.take_err(), "");
  EXPECT_EQ(taken, Bmc_Conv_Bexp2Be(f.be, b0));
  // A false condition takes the rest of the cases, never the value.
  node_ptr nested = case_of(f.op(AND, b1, f.op(NOT, b1)), fail, case_of(f.T(), b1, fail));
  f.t.take_err();
  EXPECT_EQ(Bmc_Conv_Bexp2Be(f.be, nested), Bmc_Conv_Bexp2Be(f.be, b1));
  EXPECT_EQ(f.t.take_err(), "");
  f.t.take_err();
  Bmc_Conv_Bexp2Be(f.be, case_of(b1, b0, fail));
  std::string said = f.t.take_err();
  EXPECT_NE(said.find("at line 12 CASE expression might contain not exhaustive"), std::string::npos)
      << said;
}

// Records shared by the SBMC checks: unique ids and names, state indices,
// the formula index table, the variables of a formula.
TEST(Sbmc, SharedRecords) {
  std::mt19937 rng(3);
  World f;
  f.build(rng, 2, 1);
  SBmc_Init(f.t.env);
  EXPECT_EQ(sbmc_get_unique_id(f.t.env), -1);
  sbmc_add_loop_variable(nullptr, f.fsm);
  EXPECT_EQ(sbmc_get_unique_id(f.t.env), 0);
  EXPECT_EQ(f.text(sbmc_loop_var_name_get(f.t.env)), "0_#SBMC_LTL_l");
  sbmc_add_loop_variable(nullptr, f.fsm);
  EXPECT_EQ(f.text(sbmc_loop_var_name_get(f.t.env)), "1_#SBMC_LTL_l");
  sbmc_remove_loop_variable(nullptr, f.fsm);
  EXPECT_EQ(sbmc_loop_var_name_get(f.t.env), nullptr);
  for (auto [index, text] : std::vector<std::pair<unsigned, std::string>>{{0, "L"}, {1, "E"}, {7, "5"}}) {
    char* s = sbmc_real_k_string(index);
    EXPECT_EQ(std::string(s), text);
    std::free(s);
  }

  hashPtr h = Bmc_Hash_new_htable(f.t.env);
  std::vector<int> keys(300);
  Bmc_Hash_insert(h, &keys[0], 7);
  Bmc_Hash_insert(h, &keys[0], 9);
  EXPECT_EQ(Bmc_Hash_find(h, &keys[0]), 7);
  for (int i = 1; i < 126; ++i) Bmc_Hash_insert(h, &keys[(size_t)i], i);
  EXPECT_EQ(h->capacity, 127u);
  EXPECT_EQ(Bmc_Hash_size(h), 126);
  Bmc_Hash_insert(h, &keys[126], 126);
  EXPECT_EQ(h->capacity, 254u);
  for (int i = 1; i <= 126; ++i) EXPECT_EQ(Bmc_Hash_find(h, &keys[(size_t)i]), i);
  EXPECT_EQ(Bmc_Hash_find(h, &keys[200]), -1);
  Bmc_Hash_delete_table(h);

  Bmc_Stack_ptr st = Bmc_Stack_new_stack(f.t.env);
  for (int i = 0; i < 300; ++i) Bmc_Stack_push(st, &keys[(size_t)i]);
  EXPECT_EQ(Bmc_Stack_size(st), 300);
  EXPECT_EQ(Bmc_Stack_pop(st), &keys[299]);
  EXPECT_EQ(Bmc_Stack_top(st), &keys[298]);
  Bmc_Stack_delete(st);

  // (a AND b) OR a: each variable once.
  node_ptr a = f.m.bools[0], b = f.m.bools[1];
  lsList vars = sbmc_find_formula_vars(f.t.env, f.op(OR, f.op(AND, a, b), a));
  EXPECT_EQ(lsLength(vars), 2);
  lsDestroy(vars, nullptr);

  // The simple-path variables: the machine's, then the formula's state and
  // input variables, without repetition; frozen ones never.
  state_vars_struct_ptr svs = sbmc_state_vars_create(f.t.env);
  lsNewEnd(sbmc_state_vars_get_trans_state_vars(svs), (lsGeneric)b, nullptr);
  sbmc_find_relevant_vars(svs, f.fsm, f.op(AND, f.op(OP_NEXT, a), f.op(OR, b, f.m.inputs[0])));
  EXPECT_EQ(lsLength(sbmc_state_vars_get_formula_state_vars(svs)), 2);
  EXPECT_EQ(lsLength(sbmc_state_vars_get_formula_input_vars(svs)), 1);
  EXPECT_EQ(lsLength(sbmc_state_vars_get_simple_path_system_vars(svs)), 3);
  lsGeneric first = nullptr;
  lsFirstItem(sbmc_state_vars_get_simple_path_system_vars(svs), &first, nullptr);
  EXPECT_EQ((node_ptr)first, b);
  sbmc_state_vars_destroy(svs);
  SBmc_Quit(f.t.env);
}

// The solver wrapper writes to the volatile group only after the goto form,
// and a model of the incremental encoding becomes a trace: steps 0..k, the
// input of the last state index dropped, the loop read from the selector.
TEST(Sbmc, SolverWrapperAndCounterexample) {
  std::mt19937 rng(5);
  World f;
  f.build(rng, 2, 1);
  Be_Manager_ptr mgr = BeEnc_get_be_manager(f.be);
  sbmc_MetaSolver* ms = sbmc_MS_create(f.be);
  ASSERT_NE(ms, nullptr);
  node_ptr x = f.m.bools[0], sel = f.m.bools[1], in = f.m.inputs[0];
  auto at = [&](node_ptr v, unsigned state) { return BeEnc_name_to_timed(f.be, v, (int)state); };
  const int alg = get_rbc2cnf_algorithm(OptsHandler_of(f.t.env));
  sbmc_MS_create_volatile_group(ms);
  sbmc_MS_force_true(ms, Be_Not(mgr, at(x, sbmc_real_k(0))), alg);  // permanent: no goto
  sbmc_MS_destroy_volatile_group(ms);
  sbmc_MS_goto_volatile_group(ms);
  sbmc_MS_force_true(ms, at(x, sbmc_real_k(0)), alg);
  EXPECT_EQ(sbmc_MS_solve(ms), SAT_RESULT_UNSATISFIABLE);
  sbmc_MS_goto_permanent_group(ms);
  ASSERT_EQ(sbmc_MS_solve(ms), SAT_RESULT_SATISFIABLE);
  // k = 2: the selector true at step 1 only; the input true at steps 0 and
  // 1, false at step 2 (which would land on step 3, outside the trace).
  for (unsigned i = 0; i <= 2; ++i) {
    sbmc_MS_force_true(ms, i == 1 ? at(sel, sbmc_real_k(i)) : Be_Not(mgr, at(sel, sbmc_real_k(i))), alg);
    sbmc_MS_force_true(ms, i < 2 ? at(in, sbmc_real_k(i)) : Be_Not(mgr, at(in, sbmc_real_k(i))), alg);
  }
  ASSERT_EQ(sbmc_MS_solve(ms), SAT_RESULT_SATISFIABLE);
  NodeList_ptr symbols = NodeList_create();
  NodeList_append(symbols, x);
  NodeList_append(symbols, in);
  f.t.take_out();
  Trace_ptr trace = Sbmc_Utils_generate_cntexample(f.be, ms, sel, 2, "SBMC Counterexample", symbols);
  EXPECT_EQ(f.t.take_out(), "   the loop starts at state 1 (that is redundantly printed also as state 3)\n");
  EXPECT_EQ(Trace_get_length(trace), 2u);
  TraceIter first = Trace_first_iter(trace);
  EXPECT_EQ(node_get_type(Trace_step_get_value(trace, first, x)), FALSEEXP);
  // The last step's input is the one of state index k + 1; that of k + 2
  // is dropped.
  EXPECT_EQ(node_get_type(Trace_step_get_value(trace, Trace_ith_iter(trace, 3), in)), TRUEEXP);
  EXPECT_TRUE(Trace_step_is_loopback(trace, Trace_ith_iter(trace, 1)));
  Trace_destroy(trace);
  NodeList_destroy(symbols);
  sbmc_MS_destroy(ms);
}

// A model split into symbolic lists: literals go to their kind and time,
// literals outside 0..k or of untimed variables are dropped, and with the
// scalar flag a scalar's bits become one assignment of a domain value.
TEST(BmcConv, ModelToSymbolicLists) {
  std::mt19937 rng(3);
  World f;
  f.build_scalar(rng);
  Be_Manager_ptr mgr = BeEnc_get_be_manager(f.be);
  auto lit = [&](node_ptr name, int time, bool pos) {
    be_ptr v = time < 0 ? BeEnc_name_to_untimed(f.be, name) : BeEnc_name_to_timed(f.be, name, time);
    const int l = Be_BeIndex2BeLiteral(mgr, Be_Var2Index(mgr, v));
    return (void*)(intptr_t)(pos ? l : -l);
  };
  NodeList_ptr bits = BoolEnc_get_var_bits(f.benc, f.m.e);
  ASSERT_EQ(NodeList_get_length(bits), 2);
  std::vector<node_ptr> bit;
  NODE_LIST_FOREACH(bits, it) bit.push_back((node_ptr)NodeList_get_elem_at(bits, it));
  NodeList_destroy(bits);
  node_ptr b0 = f.m.bools[0], b1 = f.m.bools[1], i0 = f.m.inputs[0];

  auto entries = [](node_ptr list) {
    std::vector<node_ptr> out;
    for (node_ptr l = list; l != nullptr; l = cdr(l)) {
      EXPECT_EQ(node_get_type(l), AND);
      out.push_back(car(l));
    }
    return out;
  };
  auto assigned = [&](node_ptr list, node_ptr var) -> node_ptr {
    for (node_ptr e : entries(list)) {
      if (node_get_type(e) == EQUAL && car(e) == var) return cdr(e);
    }
    return nullptr;
  };

  std::set<int> decoded;
  for (int a = 0; a < 4; ++a) {
    Slist_ptr model = Slist_create();
    Slist_push(model, lit(b0, 0, true));
    Slist_push(model, lit(b1, 0, false));
    Slist_push(model, lit(i0, 0, true));
    Slist_push(model, lit(bit[0], 0, (a & 1) != 0));
    Slist_push(model, lit(bit[1], 0, (a & 2) != 0));
    Slist_push(model, lit(b0, 1, false));
    Slist_push(model, lit(b1, -1, true));  // untimed: no step of the path
    Slist_push(model, lit(b1, 2, true));   // beyond the bound
    for (bool scalars : {false, true}) {
      node_ptr frozen = nullptr;
      array_t *st = nullptr, *in = nullptr;
      Bmc_Conv_get_BeModel2SymbModel(f.be, model, 1, scalars, &frozen, &st, &in);
      ASSERT_EQ(array_count(st), 2);
      ASSERT_EQ(array_count(in), 2);
      EXPECT_EQ(frozen, nullptr);
      EXPECT_EQ(array_get<node_ptr>(in, 1), nullptr);
      if (!scalars) {
        std::vector<node_ptr> s0 = entries(array_get<node_ptr>(st, 0));
        EXPECT_EQ(s0.size(), 4u);
        EXPECT_NE(std::find(s0.begin(), s0.end(), b0), s0.end());
        EXPECT_NE(std::find(s0.begin(), s0.end(), ExprMgr_not(f.t.expr(), b1)), s0.end());
        EXPECT_EQ(entries(array_get<node_ptr>(st, 1)), std::vector<node_ptr>{ExprMgr_not(f.t.expr(), b0)});
        EXPECT_EQ(entries(array_get<node_ptr>(in, 0)), std::vector<node_ptr>{i0});
      } else {
        node_ptr s0 = array_get<node_ptr>(st, 0);
        EXPECT_EQ(entries(s0).size(), 3u);
        EXPECT_EQ(assigned(s0, b0), ExprMgr_true(f.t.expr()));
        EXPECT_EQ(assigned(s0, b1), ExprMgr_false(f.t.expr()));
        node_ptr ev = assigned(s0, f.m.e);
        ASSERT_NE(ev, nullptr);
        ASSERT_EQ(node_get_type(ev), NUMBER);
        decoded.insert(node_get_int(ev));
        EXPECT_EQ(assigned(array_get<node_ptr>(st, 1), b0), ExprMgr_false(f.t.expr()));
        EXPECT_EQ(assigned(array_get<node_ptr>(in, 0), i0), ExprMgr_true(f.t.expr()));
      }
      for (array_t* arr : {st, in}) {
        for (int t0 = 0; t0 < 2; ++t0) free_list(f.t.nodes(), array_get<node_ptr>(arr, t0));
        array_free(arr);
      }
      free_list(f.t.nodes(), frozen);
    }
    Slist_destroy(model);
  }
  // Every domain value is reachable through the bits: they are read by index.
  EXPECT_TRUE(decoded.count(0) && decoded.count(1) && decoded.count(2));
}

// Tableau edge cases on the future encoding.
TEST(BmcTableau, EdgeCases) {
  std::mt19937 rng(8);
  World f;
  f.build(rng, 2, 1);
  Be_Manager_ptr mgr = BeEnc_get_be_manager(f.be);
  node_ptr b0 = f.m.bools[0], i0 = f.m.inputs[0];
  node_ptr G = f.op(OP_GLOBAL, b0), F = f.op(OP_FUTURE, b0);
  // G without loop is false; F at time k without loop is the operand at k.
  EXPECT_TRUE(Be_IsFalse(mgr, BmcInt_Tableau_GetAtTime(f.be, G, 0, 3, BMC_NO_LOOPBACK)));
  EXPECT_EQ(BmcInt_Tableau_GetAtTime(f.be, F, 3, 3, BMC_NO_LOOPBACK),
            Be_Or(mgr, BeEnc_name_to_timed(f.be, b0, 3), Be_Falsity(mgr)));
  // Inputs have no value at time k: X i0 at k-1 is false, with either sign.
  EXPECT_TRUE(Be_IsFalse(mgr, BmcInt_Tableau_GetAtTime(f.be, f.op(OP_NEXT, i0), 1, 2, BMC_NO_LOOPBACK)));
  EXPECT_TRUE(Be_IsFalse(mgr, BmcInt_Tableau_GetAtTime(f.be, f.op(OP_NEXT, f.op(NOT, i0)), 1, 2, BMC_NO_LOOPBACK)));
  // Y at 0 is false, Z at 0 true.
  EXPECT_TRUE(Be_IsFalse(mgr, Bmc_TableauPLTL_GetTableau(f.be, f.op(OP_PREC, b0), 3, BMC_NO_LOOPBACK)));
  EXPECT_TRUE(Be_IsTrue(mgr, Bmc_TableauPLTL_GetTableau(f.be, f.op(OP_NOTPRECNOT, b0), 3, BMC_NO_LOOPBACK)));
  EXPECT_EQ(tau(f.op(SINCE, b0, f.op(OP_PREC, b0))), 2);
  EXPECT_FALSE(isPureFuture(f.op(AND, b0, f.op(OP_ONCE, b0))));
  EXPECT_TRUE(isPureFuture(f.op(UNTIL, b0, f.op(OP_NEXT, b0))));
  {
    // A shared formula (as the bits of word operations are) is walked in
    // time linear in its nodes, not in its paths: 2^60 paths here.
    node_ptr shared = b0;
    for (int i = 0; i < 60; ++i) shared = f.op(AND, shared, f.op(OR, shared, b0));
    EXPECT_TRUE(isPureFuture(shared));
    EXPECT_FALSE(isPureFuture(f.op(AND, shared, f.op(OP_ONCE, shared))));
  }
  // The loop vector holds one slot per loop of the last tableau.
  Bmc_Tableau_GetLtlTableau(f.fsm, F, 3, BMC_ALL_LOOPBACKS);
  auto* loops = (Vector_ptr)TarvoEnv_get_value(f.t.env, ENV_BMC_LOOPVAR);
  ASSERT_NE(loops, nullptr);
  EXPECT_EQ(loops->size, 3u);
  // Labels replace loop conditions; "X" leaves the problem unchanged.
  be_ptr p = Be_Truth(mgr);
  EXPECT_EQ(Bmc_Utils_add_loopback_labels(f.be, 3, BMC_NO_LOOPBACK, p), p);
  be_ptr labelled = Bmc_Utils_add_loopback_labels(f.be, 3, BMC_ALL_LOOPBACKS, p);
  EXPECT_NE(labelled, p);
  for (size_t i = 0; i < loops->size; ++i) {
    EXPECT_GT(Be_Var2Index(mgr, (be_ptr)loops->storage[i]), BeEnc_get_max_var_index(f.be));
  }
  Bmc_Utils_destroy_loopback_labels(f.be);
  EXPECT_EQ(loops->size, 0u);
}

// The tableau self-test writes the tableau implication in the LTL syntax.
TEST(BmcTest, TableauFileHasHeaderAndProperty) {
  std::mt19937 rng(9);
  World f;
  f.build(rng, 2, 0);
  TarvoEnv_set_value(f.t.env, ENV_BE_ENCODER, f.be);
  const std::string dir = testing::TempDir();
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::remove("Bmc_TestTableau.smv");
  Bmc_TestReset();
  EXPECT_EQ(Bmc_Test_test_tableau(f.t.env, f.op(OP_FUTURE, f.m.bools[1]), 0, 2, 2, false, false, 2, 1), 0);
  EXPECT_EQ(Bmc_Test_test_tableau(f.t.env, nullptr, 3, 2, 2, true, false, 2, BMC_NO_LOOPBACK), 0);
  FILE* in = std::fopen("Bmc_TestTableau.smv", "r");
  ASSERT_NE(in, nullptr);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), in)) > 0) text.append(buf, n);
  std::fclose(in);
  std::remove("Bmc_TestTableau.smv");
  Bmc_QuitData();
  ASSERT_EQ(chdir(old), 0);
  TarvoEnv_remove_value(f.t.env, ENV_BE_ENCODER);
  EXPECT_EQ(text.rfind("MODULE main\nVAR\np0: boolean;\np1: boolean;\n", 0), 0u);
  EXPECT_NE(text.find("-- Property 0 (k=2, l=1, max_depth=2, max_conns=2): \nLTLSPEC \n"), std::string::npos);
  EXPECT_NE(text.find("-- Property 1 (k=2, l=X, max_depth=2, max_conns=2): \nLTLSPEC \n"), std::string::npos);
  EXPECT_NE(text.find(" -> F(p1)"), std::string::npos) << text;
  // The loop formula of (2, 1): X G (p <-> X p) for each variable.
  EXPECT_NE(text.find("X(G("), std::string::npos);
}

// Models with a scalar variable, through booleanisation and the boolean
// machine: invariants against breadth-first search, the scalar decoded from
// its bits in every step of the counterexample trace.
TEST(BmcCheck, ScalarModelsThroughTheBooleanMachine) {
  int failing = 0;
  for (int seed = 0; seed < 200; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(20000 + seed);
    World f;
    f.build_scalar(rng);
    RExpr p = f.random_expr(f.m, rng, 2, false, false);
    node_ptr bp = Compile_detexpr2bexpr(f.enc, p.node);
    const int expected = f.ref_invar(p);
    failing += expected >= 0;
    BmcCheckResult r;
    NodeList_ptr symbols = NodeList_create();
    for (node_ptr b : f.m.bools) NodeList_append(symbols, b);
    NodeList_append(symbols, f.m.e);
    for (node_ptr i : f.m.inputs) NodeList_append(symbols, i);
    r.trace_symbols = symbols;
    ASSERT_EQ(Bmc_Check_InvarZigzag(f.fsm, bp, (int)f.states.size() + 1, "Zsat", &r), 0);
    if (expected < 0) {
      EXPECT_EQ(r.verdict, BMC_VERDICT_TRUE);
    } else {
      ASSERT_EQ(r.verdict, BMC_VERDICT_FALSE);
      EXPECT_EQ(r.bound, expected);
      ASSERT_NE(r.trace, nullptr);
      Path path;
      for (int t0 = 0; t0 <= r.bound; ++t0) {
        TraceIter step = Trace_ith_iter(r.trace, (unsigned)t0 + 1);
        State s;
        for (node_ptr b : f.m.bools) s.push_back(Trace_step_get_value(r.trace, step, b) == f.T());
        node_ptr ev = Trace_step_get_value(r.trace, step, f.m.e);
        ASSERT_NE(ev, nullptr);
        ASSERT_EQ(node_get_type(ev), NUMBER);
        s.push_back(node_get_int(ev));
        path.s.push_back(s);
        if (t0 > 0) {
          State i;
          for (node_ptr v : f.m.inputs) i.push_back(Trace_step_get_value(r.trace, step, v) == f.T());
          path.in.push_back(i);
        }
      }
      EXPECT_TRUE(f.path_ok(path));
      EXPECT_FALSE(p.eval(path.s.back(), {}, {}));
      Trace_destroy(r.trace);
    }
    Bmc_CheckResult_clear(&r);
    NodeList_destroy(symbols);
  }
  EXPECT_GT(failing, 20);
}

// SAT simulation on scalar models: the picked state is initial, every
// extension replays on the model, feasibility matches enumeration.
TEST(BmcSimulate, PickExtendAndCheckConstraints) {
  int extended = 0;
  for (int seed = 0; seed < 60; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(30000 + seed);
    World f;
    f.build_scalar(rng);
    TraceMgr_ptr tm = TraceMgr_create(f.t.env);
    TarvoEnv_set_value(f.t.env, ENV_TRACE_MGR, tm);
    TarvoEnv_set_value(f.t.env, ENV_BOOL_FSM, f.bool_fsm);
    Be_Manager_ptr mgr = BeEnc_get_be_manager(f.be);
    bool any_init = false;
    for (auto& s0 : f.states) any_init = any_init || f.init_ok(s0);
    // Feasibility of constraints from the initial states.
    std::vector<RExpr> cs;
    Olist_ptr list = Olist_create();
    for (int i = 0; i < 3; ++i) {
      cs.push_back(f.random_expr(f.m, rng, 2, true, true));
      Olist_append(list, Bmc_Conv_Bexp2Be(f.be, Compile_detexpr2bexpr(f.enc, cs.back().node)));
    }
    Olist_ptr feasible = Bmc_simulate_check_feasible_constraints(f.t.env, f.fsm, f.enc, list, nullptr);
    int i = 0;
    for (Oiter it = Olist_first(feasible); !Oiter_is_end(it); it = Oiter_next(it), ++i) {
      bool ref = false;
      for (auto& s0 : f.states) {
        if (!f.init_ok(s0)) continue;
        for (auto& in : f.inputs) {
          for (auto& n : f.states) ref = ref || (f.trans_ok(s0, in, n) && cs[i].eval(s0, in, n));
        }
      }
      EXPECT_EQ(Oiter_element(it) != nullptr, ref);
    }
    Olist_destroy(feasible);
    Olist_destroy(list);

    const int idx = Bmc_pick_state_from_constr(f.t.env, f.fsm, f.enc, Be_Truth(mgr), 0, false);
    EXPECT_EQ(idx >= 0, any_init);
    if (idx >= 0) {
      Trace_ptr tr = bmc_simulate_get_curr_sim_trace(f.t.env);
      ASSERT_NE(tr, nullptr);
      EXPECT_EQ(bmc_simulate_get_curr_sim_trace_index(f.t.env), idx);
      Bmc_Simulate(f.t.env, f.fsm, f.enc, Be_Truth(mgr), false, 2, false, false, seed % 2);
      const int done = Bmc_StepWiseSimulation(f.t.env, f.fsm, f.enc, tm, 2, Be_Truth(mgr), false, false, false,
                                              seed % 2, false);
      const int len = (int)Trace_get_length(tr);
      extended += len > 0;
      EXPECT_TRUE(done >= 1 && done <= 2);
      // The whole trace replays from an initial state.
      Path path;
      for (int t0 = 0; t0 <= len; ++t0) {
        TraceIter step = Trace_ith_iter(tr, (unsigned)t0 + 1);
        State st;
        for (node_ptr b : f.m.bools) st.push_back(Trace_step_get_value(tr, step, b) == f.T());
        node_ptr ev = Trace_step_get_value(tr, step, f.m.e);
        ASSERT_NE(ev, nullptr);
        st.push_back(node_get_int(ev));
        path.s.push_back(st);
        if (t0 > 0) {
          State in;
          for (node_ptr v : f.m.inputs) in.push_back(Trace_step_get_value(tr, step, v) == f.T());
          path.in.push_back(in);
        }
      }
      EXPECT_TRUE(f.path_ok(path));
    }
    TarvoEnv_remove_value(f.t.env, ENV_BOOL_FSM);
    TarvoEnv_remove_value(f.t.env, ENV_TRACE_MGR);
    bmc_simulate_set_curr_sim_trace(f.t.env, nullptr, -1);
    TraceMgr_destroy(tm);
  }
  EXPECT_GT(extended, 10);
}

TEST(BmcWffList, MatchAndPropositionalFairness) {
  std::mt19937 rng(11);
  World f;
  f.build(rng, 2, 0);
  node_ptr b0 = f.m.bools[0], b1 = f.m.bools[1];
  node_ptr l = f.list({b0, f.op(OP_GLOBAL, b0), b1, f.op(OP_FUTURE, b1), f.op(AND, b0, b1)});
  node_ptr kept = Bmc_CheckFairnessListForPropositionalFormulae(f.t.env, l);
  std::vector<node_ptr> got;
  for (node_ptr k = kept; k != nullptr; k = cdr(k)) got.push_back(car(k));
  EXPECT_EQ(got, (std::vector<node_ptr>{b0, b1, f.op(AND, b0, b1)}));
  free_list(f.t.nodes(), kept);
  // The warning names the offending indexes, at verbose level 1 only.
  auto check = [&] { free_list(f.t.nodes(), Bmc_CheckFairnessListForPropositionalFormulae(f.t.env, l)); };
  EXPECT_EQ(logged_during(f.t.env, 1, check),
            "Warning!\n  2 offending fairness formulae contain one or more temporal operators.\n  The offending "
            "formulae have been found at indexes [1, 3] into the fairness list.\n  (The first formula is located at "
            "index zero.)\n  All invalid formulae will be ignored.\n");
  EXPECT_EQ(logged_during(f.t.env, 0, check), "");
  // Every formula fails the test below; a maximum of 2 stops after two.
  unsigned idx[8];
  auto fails = [](TarvoEnv_ptr, node_ptr, int, void*) { return 0; };
  EXPECT_EQ(Bmc_WffListMatchProperty(f.t.env, l, fails, nullptr, 2, idx, nullptr, nullptr), 2);
  EXPECT_EQ(idx[0], 0u);
  EXPECT_EQ(idx[1], 1u);
  EXPECT_EQ(idx[2], (unsigned)-1);
  EXPECT_EQ(Bmc_WffListMatchProperty(f.t.env, nullptr, fails, nullptr, -1, idx, nullptr, nullptr), 0);
  EXPECT_EQ(idx[0], (unsigned)-1);
  free_list(f.t.nodes(), l);
}

}  // namespace

namespace {

// DIMACS dumps of LTL problems: an installed peer solver gives the answer
// our own solver gives on the same CNF.
TEST(BmcDump, DimacsAgreesWithPeerSolver) {
  if (!zelk_test::have_oracle("cadical")) GTEST_SKIP() << "cadical not installed";
  const std::string file = testing::TempDir() + "bmc_dump_" + std::to_string(getpid()) + ".dimacs";
  int sat = 0, unsat = 0;
  for (int seed = 0; seed < 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(5000 + seed);
    World f;
    f.build(rng, 3, 1);
    node_ptr node = f.to_node(f.random_ltl(rng, 3, false));
    const int k = 1 + seed % 4;
    Be_Manager_ptr mgr = BeEnc_get_be_manager(f.be);
    be_ptr problem = Bmc_Gen_LtlProblem(f.fsm, node, k, BMC_ALL_LOOPBACKS);
    Be_Cnf_ptr cnf = Be_ConvertToCnf(mgr, problem, 1, 2);
    ASSERT_EQ(Bmc_Dump_DimacsProblemFilename(f.be, cnf, file.c_str(), k), 0);
    SatSolver_ptr s = Sat_CreateNonIncSolver(f.t.env, "Zsat");
    SatSolver_add(s, cnf, SatSolver_get_permanent_group(s));
    SatSolver_set_polarity(s, cnf, 1, SatSolver_get_permanent_group(s));
    const SatResultCode ours = SatSolver_solve_all_groups(s);
    SatSolver_destroy(s);
    Be_Cnf_Delete(cnf);
    const int rc = std::system(("cadical -q " + file + " >/dev/null 2>&1").c_str());
    const int peer = WEXITSTATUS(rc);
    if (ours == SAT_RESULT_SATISFIABLE) { ++sat; EXPECT_EQ(peer, 10); }
    else { ++unsat; EXPECT_EQ(ours, SAT_RESULT_UNSATISFIABLE); EXPECT_EQ(peer, 20); }
  }
  EXPECT_GT(sat, 5);
  EXPECT_GT(unsat, 5);
  std::remove(file.c_str());
}

}  // namespace

// The BDD engine against bounded model checking on random small models
// read from SMV text: LTL properties (with justice) and invariants. For each
// (model, property) pair the BDD verdict, the BMC runs up to a bound beyond
// the model's diameter (LTL: incremental, non-incremental and SBMC;
// invariants: zig-zag on one incremental solver, its loop-free paths over
// the boolean machine's state variables, and Een-Sorensson with a
// fresh solver per query) and an explicit search over paths and lassos must
// tell the same story: no BMC counterexample for a proved property, every
// BMC counterexample replays on the model and violates the property, the
// minimal BMC bound is the length of the shortest explicit counterexample,
// and all BMC runs agree on verdicts and minimal bounds.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "../ltl/random_smv.h"
#include "bdd/ddk.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/bmc/bmcCheck.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trans/trans.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/exec/BDDTraceExecutor.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/lsList.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

using namespace random_smv;

// An LTL formula in negation normal form over propositional atoms.
enum class Op { Atom, And, Or, X, F, G, U, V };
struct Ltl;
using LtlP = std::shared_ptr<const Ltl>;
struct Ltl {
  Op op;
  Expr atom;
  LtlP a, b;
};

std::string text(const LtlP& f) {
  switch (f->op) {
    case Op::Atom: return "(" + f->atom.text + ")";
    case Op::And: return "(" + text(f->a) + " & " + text(f->b) + ")";
    case Op::Or: return "(" + text(f->a) + " | " + text(f->b) + ")";
    case Op::X: return "X " + text(f->a);
    case Op::F: return "F " + text(f->a);
    case Op::G: return "G " + text(f->a);
    case Op::U: return "(" + text(f->a) + " U " + text(f->b) + ")";
    case Op::V: return "(" + text(f->a) + " V " + text(f->b) + ")";
  }
  return "";
}

// The negation, again in negation normal form.
LtlP negate(const LtlP& f) {
  auto r = std::make_shared<Ltl>();
  switch (f->op) {
    case Op::Atom: {
      auto e = f->atom.eval;
      r->op = Op::Atom;
      r->atom = {"!(" + f->atom.text + ")", [e](State s, unsigned i) { return !e(s, i); }};
      return r;
    }
    case Op::And: r->op = Op::Or; break;
    case Op::Or: r->op = Op::And; break;
    case Op::X: r->op = Op::X; break;
    case Op::F: r->op = Op::G; break;
    case Op::G: r->op = Op::F; break;
    case Op::U: r->op = Op::V; break;
    case Op::V: r->op = Op::U; break;
  }
  r->a = negate(f->a);
  if (f->b) r->b = negate(f->b);
  return r;
}

// Truth at each position of a lasso (positions 0..n-1, n-1 followed by
// `loop`) or, with loop < 0, of a finite path under the bounded semantics
// (nothing follows the last position: X, G and V fail there).
std::vector<bool> eval(const LtlP& f, const std::vector<State>& p, int loop) {
  const int n = (int)p.size();
  auto succ = [&](int i) { return i + 1 < n ? i + 1 : loop; };
  std::vector<bool> r(n, false);
  if (f->op == Op::Atom) {
    for (int i = 0; i < n; ++i) r[i] = f->atom.eval(p[i], 0);
    return r;
  }
  std::vector<bool> a = eval(f->a, p, loop), b;
  if (f->b) b = eval(f->b, p, loop);
  switch (f->op) {
    case Op::And: for (int i = 0; i < n; ++i) r[i] = a[i] && b[i]; return r;
    case Op::Or: for (int i = 0; i < n; ++i) r[i] = a[i] || b[i]; return r;
    case Op::X: for (int i = 0; i < n; ++i) r[i] = succ(i) >= 0 && a[succ(i)]; return r;
    default: break;
  }
  // F g = true U g, G g = false V g; least fixpoint for U, greatest for V.
  const bool release = f->op == Op::G || f->op == Op::V;
  std::vector<bool> g, h;
  if (f->op == Op::F) { g.assign(n, true); h = a; }
  else if (f->op == Op::G) { g.assign(n, false); h = a; }
  else { g = a; h = b; }
  r.assign(n, release);
  for (int round = 0; round < 2 * n + 2; ++round) {
    for (int i = n - 1; i >= 0; --i) {
      const int s = succ(i);
      const bool next = s >= 0 && r[s];
      r[i] = release ? (h[i] && (g[i] || next)) : (h[i] || (g[i] && next));
    }
  }
  return r;
}

struct EngineCheck : ::testing::TestWithParam<int>, RandomSmv {
  LtlP random_ltl(int depth) {
    auto f = std::make_shared<Ltl>();
    if (depth == 0 || pick(4) == 0) {
      f->op = Op::Atom;
      f->atom = random_expr(1, false);
      return f;
    }
    static const Op ops[] = {Op::And, Op::Or, Op::X, Op::F, Op::G, Op::U, Op::V, Op::U};
    f->op = ops[pick(8)];
    f->a = random_ltl(depth - 1);
    if (f->op == Op::And || f->op == Op::Or || f->op == Op::U || f->op == Op::V) f->b = random_ltl(depth - 1);
    return f;
  }

  // Every initialised path of k steps, as states 0..k.
  void each_path(int k, const std::function<bool(const std::vector<State>&)>& fn) const {
    std::vector<State> p;
    bool stop = false;
    std::function<void()> rec = [&]() {
      if ((int)p.size() == k + 1) {
        stop = fn(p);
        return;
      }
      for (State n : m.succ[p.back()]) {
        p.push_back(n);
        rec();
        p.pop_back();
        if (stop) return;
      }
    };
    for (State s = 0; s < (State)(1u << m.nvars) && !stop; ++s) {
      if (!is_init(s)) continue;
      p = {s};
      rec();
    }
  }

  // A path of k steps witnesses g (the negated property) when it is a fair
  // lasso (state k equals state l < k) satisfying g or, without justice, a
  // finite path satisfying g under the bounded semantics.
  bool witnesses(const LtlP& g, const std::vector<State>& p, int* loop, bool lassos_only) const {
    const int k = (int)p.size() - 1;
    std::vector<State> prefix(p.begin(), p.end() - 1);
    for (int l = 0; l < k; ++l) {
      if (p[l] == p[k] && fair_loop(prefix, l) && eval(g, prefix, l)[0]) {
        *loop = l;
        return true;
      }
    }
    *loop = -1;
    return !lassos_only && m.justice.empty() && eval(g, p, -1)[0];
  }

  // The least k <= max_k with a witness of g of k steps, -1 if none.
  int min_bound(const LtlP& g, int max_k, bool lassos_only) const {
    for (int k = 0; k <= max_k; ++k) {
      bool found = false;
      each_path(k, [&](const std::vector<State>& p) {
        int loop;
        found = witnesses(g, p, &loop, lassos_only);
        return found;
      });
      if (found) return k;
    }
    return -1;
  }

  // Breadth-first distances from the initial states (-1: unreachable).
  std::vector<int> distances() const {
    std::vector<int> d(1u << m.nvars, -1);
    std::deque<State> q;
    for (State s = 0; s < d.size(); ++s)
      if (is_init(s)) {
        d[s] = 0;
        q.push_back(s);
      }
    while (!q.empty()) {
      State s = q.front();
      q.pop_front();
      for (State n : m.succ[s])
        if (d[n] < 0) {
          d[n] = d[s] + 1;
          q.push_back(n);
        }
    }
    return d;
  }
};

// Counts failed assertions, to tell how many pairs disagreed.
struct FailureCount : ::testing::EmptyTestEventListener {
  int count = 0;
  void OnTestPartResult(const ::testing::TestPartResult& r) override { count += r.failed(); }
};
FailureCount* failures() {
  static FailureCount* f = [] {
    auto* l = new FailureCount;
    ::testing::UnitTest::GetInstance()->listeners().Append(l);  // owned by the listener list
    return l;
  }();
  return f;
}

struct Counts {
  int pairs = 0, disagreements = 0, bdd_false = 0, beyond_bound = 0, lassos = 0, finite = 0, reorderings = 0;
};

// Runs one random model with its properties through both engines; with
// `reorder`, the BDD engine works under dynamic reordering that fires every
// few dozen new nodes.
void check_model(EngineCheck& t, int seed, Counts& c, bool reorder = false) {
  t.rng.seed(seed);
  t.m = Model{};
  t.random_model(false);
  const Model& m = t.m;
  std::vector<LtlP> ltl;
  std::vector<Expr> invars;
  std::string text_all = m.text;
  for (int k = 0; k < 6; ++k) {
    ltl.push_back(t.random_ltl(1 + t.pick(3)));
    text_all += "LTLSPEC " + text(ltl.back()) + "\n";
  }
  for (int k = 0; k < 2; ++k) {
    invars.push_back(t.random_expr(2, false));
    text_all += "INVARSPEC " + invars.back().text + "\n";
  }
  SCOPED_TRACE(text_all);

  const std::vector<int> dist = t.distances();
  int diameter = 0;
  for (int d : dist) diameter = std::max(diameter, d);
  // A little beyond the diameter: every shortest invariant counterexample
  // and the lassos that close soon after it.
  const int max_k = diameter + 2;

  char path[] = "/tmp/zelk_xcheck_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE* f = fdopen(fd, "w");
  fputs(text_all.c_str(), f);
  fclose(f);

  TarvoCore_init_data();
  TarvoEnv_ptr env = TarvoEnv_create();
  TarvoCore_init(env, nullptr, 0);
  OptsHandler_ptr opts = OptsHandler_of(env);
  unset_batch(opts);
  set_bdd_static_order_heuristics(opts, 0);
  set_keep_single_value_vars(opts);
  set_counter_examples(opts);  // keeps inlined values in BMC models
  StreamMgr_set_output_stream(StreamMgr_of(env), tmpfile());
  StreamMgr_set_error_stream(StreamMgr_of(env), tmpfile());
  auto dd = (DDMgr_ptr)TarvoEnv_get_value(env, ENV_DD_MGR);
  if (reorder) {
    set_dynamic_reorder(opts);
    DdkManager* pkg = DDMgr_get_dd_manager(dd);
    Ddk_SetNextReordering(pkg, 50);
    Ddk_AddHook(
        pkg,
        [](DdkManager* mgr, const char*, void*) {
          Ddk_SetNextReordering(mgr, Ddk_ReadKeys(mgr) + 50);
          return 1;
        },
        DDK_POST_REORDERING_HOOK);
  }
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    ASSERT_EQ(Parser_ReadSMVFromFile(env, path), 0);
    ASSERT_EQ(CompileFlatten_flatten_smv(env, true), 0);
    Compile_encode_variables(env, nullptr, false);
    ASSERT_EQ(Compile_create_flat_model(env), 0);
    ASSERT_EQ(Compile_create_boolean_model(env), 0);
    ASSERT_EQ(Compile_build_model(env, TRANS_TYPE_THRESHOLD), 0);
    PropDbAccessor_verify_all_type(PropDbAccessor_of(env), Prop_Ltl);
    PropDbAccessor_verify_all_type(PropDbAccessor_of(env), Prop_Invar);
  });
  unlink(path);
  ASSERT_TRUE(ok);

  auto* nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto* strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  BeEnc_ptr be = BeEnc_create(st, (BoolEnc_ptr)TarvoEnv_get_value(env, ENV_BOOL_ENCODER));
  BaseEnc_commit_layer(BASE_ENC(be), "model");
  BeFsm_ptr fsm = BeFsm_create_from_sexp_fsm(be, (BoolSexpFsm_ptr)TarvoEnv_get_value(env, ENV_BOOL_FSM));
  auto em = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  auto bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  std::vector<int> index;
  std::vector<node_ptr> names;
  NodeList_ptr symbols = NodeList_create();
  for (int k = 0; k < m.nvars; ++k) {
    node_ptr a = NodeMgr_find_node(nodes, ATOM, NODE_PTR(UStringMgr_find_string(strings, ("b" + std::to_string(k)).c_str())),
                                   nullptr);
    names.push_back(NodeMgr_find_node(nodes, DOT, nullptr, a));
    NodeList_append(symbols, names.back());
    index.push_back(BeEnc_var_to_index(be, BeEnc_name_to_untimed(be, names.back())));
  }
  for (int k = 0; k < m.ninputs; ++k) {
    node_ptr a = NodeMgr_find_node(nodes, ATOM, NODE_PTR(UStringMgr_find_string(strings, ("i" + std::to_string(k)).c_str())),
                                   nullptr);
    NodeList_append(symbols, NodeMgr_find_node(nodes, DOT, nullptr, a));
  }
  lsList uniq = Bmc_Utils_get_vars_list_for_uniqueness_fsm(
      be, SEXP_FSM((BoolSexpFsm_ptr)TarvoEnv_get_value(env, ENV_BOOL_FSM)));
  auto bdd_fsm = (BddFsm_ptr)TarvoEnv_get_value(env, ENV_BDD_FSM);
  BDDCompleteTraceExecutor_ptr exec = BDDCompleteTraceExecutor_create(bdd_fsm, bdd_enc);
  // The justice constraints over flat names, for the SBMC encoding.
  node_ptr justice = nullptr;
  {
    std::vector<node_ptr> js;
    auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
    for (node_ptr l = FlatHierarchy_get_justice(fh); l != nullptr; l = cdr(l)) js.push_back(Compile_FlattenSexp(st, car(l), nullptr));
    for (auto it = js.rbegin(); it != js.rend(); ++it) justice = NodeMgr_cons(nodes, *it, justice);
  }
  // States 0..k of a BMC counterexample (bits the model leaves free read 0).
  auto read_path = [&](const BmcCheckResult& r) {
    std::vector<State> p;
    for (int time = 0; time <= r.bound; ++time) {
      State s = 0;
      for (int v = 0; v < m.nvars; ++v)
        if (Bmc_Check_model_value(fsm, r.model, index[v], time) == 1) s |= 1u << v;
      p.push_back(s);
    }
    return p;
  };
  // The same from the trace of a counterexample (state t in step t + 1).
  auto trace_path = [&](const BmcCheckResult& r) {
    std::vector<State> p;
    for (int time = 0; time <= r.bound; ++time) {
      TraceIter step = Trace_ith_iter(r.trace, (unsigned)time + 1);
      State s = 0;
      for (int v = 0; v < m.nvars; ++v)
        if (Trace_step_get_value(r.trace, step, names[v]) == ExprMgr_true(em)) s |= 1u << v;
      p.push_back(s);
    }
    return p;
  };
  auto is_path = [&](const std::vector<State>& p) {
    if (!t.is_init(p[0])) return false;
    for (size_t i = 1; i < p.size(); ++i) {
      bool edge = false;
      for (State n : m.succ[p[i - 1]]) edge = edge || n == p[i];
      if (!edge) return false;
    }
    return true;
  };

  for (size_t k = 0; k < ltl.size(); ++k) {
    SCOPED_TRACE("LTLSPEC " + text(ltl[k]));
    ++c.pairs;
    const int before = failures()->count;
    Prop_ptr prop = PropDbAccessor_get_prop_at_index(PropDbAccessor_of(env), (int)k);
    const PropStatus status = Prop_get_status(prop);
    EXPECT_TRUE(status == Prop_True || status == Prop_False);
    const LtlP neg = negate(ltl[k]);
    const int expected = t.min_bound(neg, max_k, false);
    const int shortest_lasso = t.min_bound(neg, max_k, true);
    // An explicit witness is a real violation: the BDD engine must see it.
    if (expected >= 0 || shortest_lasso >= 0) {
      EXPECT_EQ(status, Prop_False);
    }
    if (status == Prop_False) {
      ++c.bdd_false;
      c.beyond_bound += shortest_lasso < 0;
    }
    node_ptr neg_node = Wff2Nnf(env, Wff_make_not(nodes, Prop_get_flattened_expr(prop, st)));
    BmcCheckResult res[3];
    for (int eng = 0; eng < 3; ++eng) {
      static const char* const names[] = {"non-incremental", "incremental", "SBMC"};
      SCOPED_TRACE(names[eng]);
      BmcCheckResult& r = res[eng];
      r.trace_symbols = symbols;
      if (eng < 2) {
        ASSERT_EQ(Bmc_Check_Ltl(fsm, neg_node, max_k, BMC_ALL_LOOPBACKS, true, eng == 1, "Zsat", &r), 0);
      } else {
        ASSERT_EQ(Bmc_Check_Sbmc(fsm, bdd_enc, neg_node, justice, max_k, BMC_ALL_LOOPBACKS, true, "Zsat", &r), 0);
      }
      if (status == Prop_True) {
        EXPECT_NE(r.verdict, BMC_VERDICT_FALSE);
      }
      if (expected < 0) {
        EXPECT_EQ(r.verdict, BMC_VERDICT_UNKNOWN);
        continue;
      }
      ASSERT_EQ(r.verdict, BMC_VERDICT_FALSE);
      EXPECT_EQ(r.bound, expected);
      if (shortest_lasso >= 0) {
        EXPECT_LE(r.bound, shortest_lasso);
      }
      // Replay: the path is an execution violating the property, as a
      // fair lasso or (without justice) a finite path under the bounded
      // semantics, whose every infinite extension violates it too.
      std::vector<State> p = trace_path(r);
      if (eng < 2) {
        EXPECT_EQ(p, read_path(r));  // the trace shows the solver's model
      }
      EXPECT_TRUE(is_path(p));
      int steps = 0;
      EXPECT_TRUE(CompleteTraceExecutor_execute((CompleteTraceExecutor_ptr)exec, r.trace, &steps));
      EXPECT_EQ(steps, r.bound);
      if (r.loop >= 0) {
        ++c.lassos;
        ASSERT_LT(r.loop, r.bound);
        EXPECT_EQ(p[r.loop], p[r.bound]);
        std::vector<State> prefix(p.begin(), p.end() - 1);
        EXPECT_TRUE(t.fair_loop(prefix, r.loop));
        EXPECT_TRUE(eval(neg, prefix, r.loop)[0]);
      } else {
        ++c.finite;
        EXPECT_TRUE(m.justice.empty());
        EXPECT_TRUE(eval(neg, p, -1)[0]);
      }
    }
    for (int eng = 1; eng < 3; ++eng) {
      EXPECT_EQ(res[0].verdict, res[eng].verdict);
      EXPECT_EQ(res[0].bound, res[eng].bound);
    }
    for (auto& r : res) {
      Bmc_CheckResult_clear(&r);
      if (r.trace != nullptr) Trace_destroy(r.trace);
    }
    if (failures()->count != before) ++c.disagreements;
  }

  for (size_t k = 0; k < invars.size(); ++k) {
    SCOPED_TRACE("INVARSPEC " + invars[k].text);
    ++c.pairs;
    const int before = failures()->count;
    Prop_ptr prop = PropDbAccessor_get_prop_at_index(PropDbAccessor_of(env), (int)(ltl.size() + k));
    const PropStatus status = Prop_get_status(prop);
    int expected = -1;
    for (State s = 0; s < dist.size(); ++s)
      if (dist[s] >= 0 && !invars[k].eval(s, 0) && (expected < 0 || dist[s] < expected)) expected = dist[s];
    EXPECT_EQ(status, expected < 0 ? Prop_True : Prop_False);
    c.bdd_false += status == Prop_False;
    node_ptr p_node = Prop_get_flattened_expr(prop, st);
    BmcCheckResult res[2];
    for (int inc = 0; inc < 2; ++inc) {
      SCOPED_TRACE(inc ? "zig-zag (incremental)" : "Een-Sorensson (non-incremental)");
      BmcCheckResult& r = res[inc];
      if (inc == 1) {
        // Loop-free paths over the machine's own state variables.
        r.uniqueness_vars = uniq;
        ASSERT_EQ(Bmc_Check_InvarZigzag(fsm, p_node, max_k, "Zsat", &r), 0);
      } else {
        ASSERT_EQ(Bmc_Check_InvarEenSorensson(fsm, p_node, max_k, true, "Zsat", &r), 0);
      }
      if (status == Prop_True) {
        EXPECT_NE(r.verdict, BMC_VERDICT_FALSE);
      }
      if (r.verdict == BMC_VERDICT_TRUE) {
        EXPECT_EQ(status, Prop_True);
      }
      if (expected < 0) continue;
      ASSERT_EQ(r.verdict, BMC_VERDICT_FALSE);
      EXPECT_EQ(r.bound, expected);
      std::vector<State> p = read_path(r);
      EXPECT_TRUE(is_path(p));
      EXPECT_FALSE(invars[k].eval(p.back(), 0));
    }
    if (expected >= 0) {
      EXPECT_EQ(res[0].bound, res[1].bound);
    }
    for (auto& r : res) Bmc_CheckResult_clear(&r);
    if (failures()->count != before) ++c.disagreements;
  }

  c.reorderings += dd_get_reorderings(dd);
  BDDCompleteTraceExecutor_destroy(exec);
  lsDestroy(uniq, nullptr);
  free_list(nodes, justice);
  NodeList_destroy(symbols);
  BeFsm_destroy(fsm);
  BeEnc_destroy(be);
  TarvoCore_quit_extended(env, false);
  TarvoEnv_destroy(env);
}

constexpr int kModelsPerShard = 50;

// Shards of 50 models with 8 properties each: 10,000 pairs in all.
TEST_P(EngineCheck, BddAndBmcAgreeWithExplicitPaths) {
  Counts c;
  for (int k = 0; k < kModelsPerShard; ++k) {
    SCOPED_TRACE("model seed " + std::to_string(GetParam() * kModelsPerShard + k));
    check_model(*this, 31000 + GetParam() * kModelsPerShard + k, c);
  }
  printf("[ xcheck  ] shard %d: %d pairs, %d BDD violations (%d beyond the bound), %d lasso and %d finite BMC "
         "counterexamples, %d disagreements\n",
         GetParam(), c.pairs, c.bdd_false, c.beyond_bound, c.lassos, c.finite, c.disagreements);
  EXPECT_EQ(c.disagreements, 0);
  // The shard must exercise both verdicts and both kinds of counterexample.
  EXPECT_GT(c.bdd_false, c.pairs / 10);
  EXPECT_GT(c.lassos, 10);
  EXPECT_GT(c.finite, 10);
}

INSTANTIATE_TEST_SUITE_P(Shards, EngineCheck, ::testing::Range(0, 25));

// Other models, with the BDD engine under frequent dynamic reordering.
struct EngineCheckReordering : EngineCheck {};

TEST_P(EngineCheckReordering, BddAndBmcAgreeWithExplicitPaths) {
  Counts c;
  for (int k = 0; k < kModelsPerShard; ++k) {
    SCOPED_TRACE("model seed " + std::to_string(GetParam() * kModelsPerShard + k));
    check_model(*this, 61000 + GetParam() * kModelsPerShard + k, c, true);
  }
  printf("[ xcheck  ] reordering shard %d: %d pairs, %d reorderings, %d BDD violations, %d disagreements\n",
         GetParam(), c.pairs, c.reorderings, c.bdd_false, c.disagreements);
  EXPECT_EQ(c.disagreements, 0);
  EXPECT_GT(c.reorderings, kModelsPerShard);
  EXPECT_GT(c.bdd_false, c.pairs / 10);
}

INSTANTIATE_TEST_SUITE_P(Shards, EngineCheckReordering, ::testing::Range(0, 5));

}  // namespace

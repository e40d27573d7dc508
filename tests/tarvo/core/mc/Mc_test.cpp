// BDD model checking against an explicit-state reference on random small
// models: CTL with fairness (every operator, bounded ones included), the
// COMPUTE distances, witnesses replayed on the explicit graph, and the
// invariant strategies with their counterexamples.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>

#include "../fsm/fsm_fixture.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/enc/be/bmcConv.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/bdd/FairnessList.h"
#include "tarvo/core/mc/mcInt.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trans/bdd/BddTrans.h"
#include "tarvo/core/trans/bdd/ClusterList.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

using Set = std::vector<bool>;

// The explicit-state graph of a model with its fair states.
struct Graph {
  // Number of explicit states; a state is its index, and valid, init, succ and every Set run in
  // parallel over 0 to n - 1.
  int n = 0;
  std::vector<std::vector<int>> states;
  std::vector<bool> valid, init;
  std::vector<std::vector<int>> succ;
  std::vector<Set> justice;

  Set all() const { return Set(n, true); }
  Set none() const { return Set(n, false); }
  // Breadth-first search from the initial states. Since random_model makes initial states valid
  // and links only valid ones, the result lies within valid.
  Set reach() const {
    Set seen = none();
    std::deque<int> q;
    for (int k = 0; k < n; ++k)
      if (init[k]) {
        seen[k] = true;
        q.push_back(k);
      }
    while (!q.empty()) {
      int a = q.front();
      q.pop_front();
      for (int b : succ[a])
        if (!seen[b]) {
          seen[b] = true;
          q.push_back(b);
        }
    }
    return seen;
  }
  // States of u with an infinite path inside u meeting every justice set
  // infinitely often: those reaching a strongly connected part of u that
  // has a cycle and meets every justice set.
  Set fair_in(const Set& u) const {
    // r[k][k] starts out false and is set only when a real cycle inside u returns to k, which is
    // how the step below tells a cycle from a lone state.
    std::vector<Set> r(n, none());  // reachable inside u in >= 1 step
    for (int k = 0; k < n; ++k) {
      if (!u[k]) continue;
      std::deque<int> q;
      for (int b : succ[k])
        if (u[b] && !r[k][b]) {
          r[k][b] = true;
          q.push_back(b);
        }
      while (!q.empty()) {
        int a = q.front();
        q.pop_front();
        for (int b : succ[a])
          if (u[b] && !r[k][b]) {
            r[k][b] = true;
            q.push_back(b);
          }
      }
    }
    Set good = none();
    for (int v = 0; v < n; ++v) {
      if (!u[v] || !r[v][v]) continue;
      bool ok = true;
      for (auto& j : justice) {
        bool hit = false;
        // w shares a strongly connected part with v when each reaches the other; w == v is covered
        // already by r[v][v]. The justice sets may be hit by different states w, since a path can
        // tour the whole part forever. Without justice sets any cycle is good.
        for (int w = 0; w < n && !hit; ++w) hit = j[w] && u[w] && (w == v || (r[v][w] && r[w][v]));
        ok = ok && hit;
      }
      good[v] = ok;
    }
    Set out = none();
    for (int k = 0; k < n; ++k) {
      if (!u[k]) continue;
      bool ok = good[k];
      // A finite way into a good state is enough, because fairness concerns only what happens
      // infinitely often. States on a good cycle were accepted already through good[k].
      for (int g = 0; g < n && !ok; ++g) ok = good[g] && r[k][g];
      out[k] = ok;
    }
    return out;
  }
};

// The set operators work state by state and expect both operands to have the same size, which
// holds for sets of one Graph.
Set operator&(const Set& a, const Set& b) {
  Set r(a.size());
  for (size_t k = 0; k < a.size(); ++k) r[k] = a[k] && b[k];
  return r;
}
Set operator|(const Set& a, const Set& b) {
  Set r(a.size());
  for (size_t k = 0; k < a.size(); ++k) r[k] = a[k] || b[k];
  return r;
}
Set operator~(const Set& a) {
  Set r(a.size());
  for (size_t k = 0; k < a.size(); ++k) r[k] = !a[k];
  return r;
}

// Fair CTL over the explicit graph, within the domain D (the valid or the
// reachable states).
struct Ctl {
  // Held by reference, so the graph must outlive the checker. fair is computed once, for the
  // domain as a whole, and is a subset of dom.
  const Graph& g;
  Set dom, fair;
  Ctl(const Graph& gr, const Set& d) : g(gr), dom(d) { fair = g.fair_in(d); }
  // The successor must be fair, so the step can be continued to a full fair path. The result stays
  // inside dom, which spares the callers below a separate mask.
  Set ex(const Set& s) const {
    Set r = g.none();
    for (int k = 0; k < g.n; ++k) {
      if (!dom[k]) continue;
      for (int b : g.succ[k])
        if (s[b] && fair[b]) r[k] = true;
    }
    return r;
  }
  // As a complement this also contains states outside dom and states without a fair successor,
  // where the claim holds vacuously. The test therefore compares results only on fair states of
  // the domain.
  Set ax(const Set& s) const { return ~ex(~s); }
  Set eu(const Set& f, const Set& gg) const {
    // Least fixpoint: y begins with the fair target states and gains in each round the f states
    // one step away. It can only grow within n states, so the loop ends.
    Set y = gg & fair & dom;
    for (;;) {
      Set next = y | (f & ex(y));
      if (next == y) return y;
      y = next;
    }
  }
  Set eg(const Set& s) const { return g.fair_in(s & dom); }
  // A[f U g] fails in two ways: a fair path leaves f before g has been met, or a fair path avoids
  // g forever. The result is the complement of both.
  Set au(const Set& f, const Set& gg) const { return ~(eu(~gg, ~f & ~gg) | eg(~gg)); }
  // Position-indexed bounded operators over positions 0..sup.
  Set ebu(const Set& f, const Set& gg, int inf, int sup) const {
    if (sup < inf || inf < 0) return g.none();
    Set a = g.none();
    // Works backwards, with a holding the states that satisfy the formula when standing at
    // position i. For 1..2, position 2 needs g, position 1 needs g or f with a step to position 2,
    // and position 0 needs f and a step, since g does not count there yet.
    for (int i = sup; i >= 0; --i) {
      Set here = i >= inf ? (gg & fair & dom) : g.none();
      a = here | (i < sup ? (f & ex(a)) : g.none());
    }
    return a;
  }
  Set ebg(const Set& gg, int inf, int sup) const {
    // An empty range asks for nothing, so globally holds everywhere, while the until operators
    // hold nowhere. random_ctl draws such ranges on purpose of its bounds, so both cases are
    // reached.
    if (sup < inf || inf < 0) return g.all();
    Set a = gg & fair & dom;
    // Positions before inf demand only that the path goes on. For 1..2 the result is EX (g & EX
    // g), with the last g state fair.
    for (int i = sup - 1; i >= 0; --i) a = (i >= inf ? gg : g.all()) & ex(a);
    return a;
  }
  // Same backward walk as ebu with ax for the step, so before sup a state with f and no fair
  // successor is accepted vacuously.
  Set abu(const Set& f, const Set& gg, int inf, int sup) const {
    if (sup < inf || inf < 0) return g.none();
    Set a = g.none();
    for (int i = sup; i >= 0; --i) {
      Set here = i >= inf ? (gg & fair & dom) : g.none();
      a = here | (i < sup ? (f & ax(a)) : g.none());
    }
    return a;
  }
};

// One formula in two forms: the node goes to the model checker, the function computes the expected
// set for a given Ctl.
struct Formula {
  node_ptr node;
  std::function<Set(const Ctl&)> eval;
};

struct McTest : FsmFixture {
  RandomModel m;
  Graph x;

  // Draws a model as expressions and then enumerates it into x. Expressions carry their own
  // evaluator, so the explicit graph is found without using a BDD.
  void random_model(std::mt19937& rng) {
    const int nbool = 2 + (int)(rng() % 4);
    const bool with_enum = rng() % 3 == 0;
    make_model(m, rng, nbool, with_enum, (int)(rng() % 2));
    ExprMgr_ptr em = t.expr();
    m.init = random_expr(m, rng, 2, false, false);
    m.invar = RExpr{ExprMgr_true(em), [](auto&, auto&, auto&) { return true; }};
    if (rng() % 4 == 0) m.invar = random_expr(m, rng, 1, false, false);
    if (with_enum) {
      // The node gains the conjunct that e is 0, 1 or 2, which confines the symbolic side to the
      // enumerated values; the evaluator keeps the plain invariant.
      node_ptr dom = ExprMgr_false(em);
      for (int c = 0; c < 3; ++c) dom = ExprMgr_or(em, dom, ExprMgr_equal(em, m.e, t.num(c), st));
      m.invar = {ExprMgr_and(em, m.invar.node, dom), m.invar.eval};
    }
    const int nconj = 1 + (int)(rng() % 2);
    for (int k = 0; k < nconj; ++k) m.trans.push_back(random_expr(m, rng, 2, true, true));
    // About half of the booleans also get a next-state equation. It is added to the random
    // conjuncts and may contradict them, so states without successors do occur and the operators
    // must cope with them.
    for (int k = 0; k < nbool; ++k) {
      if (rng() % 2) continue;
      RExpr rhs = random_expr(m, rng, 2, false, true);
      auto frhs = rhs.eval;
      m.trans.push_back({ExprMgr_iff(em, ExprMgr_next(em, m.bools[k], st), rhs.node),
                         [k, frhs](auto& s, auto& i, auto& n) { return (n[k] != 0) == frhs(s, i, n); }});
    }
    const int nj = (int)(rng() % 3);
    for (int k = 0; k < nj; ++k) m.justice.push_back(random_expr(m, rng, 1, false, false));
    // explicit graph
    x.states = all_states(m);
    x.n = (int)x.states.size();
    auto inputs = all_inputs(m);
    std::vector<int> none;
    x.valid.assign(x.n, false);
    x.init.assign(x.n, false);
    x.succ.assign(x.n, {});
    for (int k = 0; k < x.n; ++k) {
      x.valid[k] = m.invar.eval(x.states[k], none, none);
      // Initial states are cut down to valid ones, so no search starts outside the invariant.
      x.init[k] = x.valid[k] && m.init.eval(x.states[k], none, none);
    }
    // A transition needs both ends valid. The condition on valid[a] in the inner loop leaves an
    // invalid source without successors.
    for (int a = 0; a < x.n; ++a)
      for (int b = 0; b < x.n && x.valid[a]; ++b) {
        if (!x.valid[b]) continue;
        for (auto& i : inputs) {
          bool ok = true;
          for (auto& c : m.trans) ok = ok && c.eval(x.states[a], i, x.states[b]);
          if (ok) {
            // One satisfying input suffices, and the break keeps succ free of duplicates; replay
            // counts on that when it expects a successor exactly once.
            x.succ[a].push_back(b);
            break;
          }
        }
      }
    for (auto& j : m.justice) {
      // Covers invalid and unreachable states too; fair_in cuts the set down by its argument u.
      Set js(x.n);
      for (int k = 0; k < x.n; ++k) js[k] = j.eval(x.states[k], none, none);
      x.justice.push_back(js);
    }
  }

  // Turns the drawn expressions into a machine with one cluster per transition conjunct, so that
  // the relation types have parts to combine. The compassion list stays empty, because the
  // explicit checker knows justice only. The caller destroys the result.
  BddFsm_ptr build(TransType type) {
    OptsHandler_ptr opts = OptsHandler_of(t.env);
    ClusterList_ptr cl = ClusterList_create(dd);
    for (auto& c : m.trans) {
      Cluster_ptr cluster = Cluster_create(dd);
      bdd_handle b = BddEnc_expr_to_bdd(enc, c.node, nullptr);
      Cluster_set_trans(cluster, dd, b);
      bdd_free(dd, b);
      ClusterList_append_cluster(cl, cluster);
    }
    ClusterOptions_ptr co = ClusterOptions_create(opts);
    bdd_handle s = BddEnc_get_state_vars_cube(enc), i = BddEnc_get_input_vars_cube(enc),
               n = BddEnc_get_next_state_vars_cube(enc);
    BddTrans_ptr trans = BddTrans_create(dd, cl, s, i, n, type, co);
    ClusterList_destroy(cl);
    ClusterOptions_destroy(co);
    for (bdd_handle c : {s, i, n}) bdd_free(dd, c);
    JusticeList_ptr just = JusticeList_create(dd);
    for (auto& j : m.justice) {
      bdd_handle b = BddEnc_expr_to_bdd(enc, j.node, nullptr);
      JusticeList_append_p(just, b);
      bdd_free(dd, b);
    }
    CompassionList_ptr comp = CompassionList_create(dd);
    bdd_handle init = BddEnc_expr_to_bdd(enc, m.init.node, nullptr);
    bdd_handle invar = BddEnc_expr_to_bdd(enc, m.invar.node, nullptr);
    bdd_handle one = bdd_true(dd);
    BddFsm_ptr fsm = BddFsm_create(enc, init, invar, one, trans, just, comp);
    for (bdd_handle c : {init, invar, one}) bdd_free(dd, c);
    return fsm;
  }

  Set to_set(bdd_handle f) {
    Set r(x.n, false);
    for (int k : states_in(m, f)) r[k] = true;
    return r;
  }
  // Evaluates with empty input and next-state vectors, so e must have been drawn over current
  // state variables alone.
  Set prop_set(const RExpr& e) {
    Set r(x.n);
    std::vector<int> none;
    for (int k = 0; k < x.n; ++k) r[k] = e.eval(x.states[k], none, none);
    return r;
  }

  // Builds the node and its explicit meaning together. The evaluators take the Ctl as an argument,
  // so a formula is not tied to one domain, and capture by value because the local operands and
  // bounds end with the call.
  Formula random_ctl(std::mt19937& rng, int depth) {
    auto pick = [&](int k) { return (int)(rng() % (unsigned)k); };
    if (depth == 0 || pick(5) == 0) {
      RExpr e = random_expr(m, rng, 1, false, false);
      Set s = prop_set(e);
      return {e.node, [s](const Ctl&) { return s; }};
    }
    // lo is 0 to 2 and hi is lo - 1 to lo + 2. For lo = 0 that gives -1, 0, 1 or 2, the first
    // being an empty range.
    auto range = [&](int* lo, int* hi) {
      *lo = pick(3);
      *hi = *lo - 1 + pick(4);
      return op(TWODOTS, t.num(*lo), t.num(*hi));
    };
    // Kinds 0 to 10 need one operand and return from the first switch; 11 to 16 go on to draw a
    // second one, with 16 taken by the default case.
    const int kind = pick(17);
    Formula a = random_ctl(rng, depth - 1);
    auto fa = a.eval;
    switch (kind) {
      case 0: return {op(NOT, a.node), [fa](const Ctl& c) { return ~fa(c); }};
      case 1: return {op(EX, a.node), [fa](const Ctl& c) { return c.ex(fa(c)); }};
      case 2: return {op(AX, a.node), [fa](const Ctl& c) { return c.ax(fa(c)); }};
      case 3: return {op(EF, a.node), [fa](const Ctl& c) { return c.eu(c.g.all(), fa(c)); }};
      // AF f is the dual of EG: no fair path stays outside f forever. AG below is the same for EF.
      case 4: return {op(AF, a.node), [fa](const Ctl& c) { return ~c.eg(~fa(c)); }};
      case 5: return {op(EG, a.node), [fa](const Ctl& c) { return c.eg(fa(c)); }};
      case 6: return {op(AG, a.node), [fa](const Ctl& c) { return ~c.eu(c.g.all(), ~fa(c)); }};
      case 7: {
        int lo, hi;
        node_ptr r = range(&lo, &hi);
        return {op(EBF, a.node, r), [=](const Ctl& c) { return c.ebu(c.g.all(), fa(c), lo, hi); }};
      }
      case 8: {
        int lo, hi;
        node_ptr r = range(&lo, &hi);
        return {op(EBG, a.node, r), [=](const Ctl& c) { return c.ebg(fa(c), lo, hi); }};
      }
      case 9: {
        int lo, hi;
        node_ptr r = range(&lo, &hi);
        // Dual of the bounded globally, so an empty range makes ABF false everywhere; ABG, the
        // complement of ebu, becomes true everywhere.
        return {op(ABF, a.node, r), [=](const Ctl& c) { return ~c.ebg(~fa(c), lo, hi); }};
      }
      case 10: {
        int lo, hi;
        node_ptr r = range(&lo, &hi);
        return {op(ABG, a.node, r), [=](const Ctl& c) { return ~c.ebu(c.g.all(), ~fa(c), lo, hi); }};
      }
      default: break;
    }
    Formula b = random_ctl(rng, depth - 1);
    auto fb = b.eval;
    switch (kind) {
      case 11: return {op(AND, a.node, b.node), [=](const Ctl& c) { return fa(c) & fb(c); }};
      case 12: return {op(OR, a.node, b.node), [=](const Ctl& c) { return fa(c) | fb(c); }};
      case 13: return {op(EU, a.node, b.node), [=](const Ctl& c) { return c.eu(fa(c), fb(c)); }};
      case 14: return {op(AU, a.node, b.node), [=](const Ctl& c) { return c.au(fa(c), fb(c)); }};
      case 15: {
        int lo, hi;
        node_ptr r = range(&lo, &hi);
        // The node nests the plain until inside the bounded operator and puts the range on the
        // right, while the evaluator takes both operands and bounds at once.
        return {op(EBU, op(EU, a.node, b.node), r), [=](const Ctl& c) { return c.ebu(fa(c), fb(c), lo, hi); }};
      }
      default: {
        int lo, hi;
        node_ptr r = range(&lo, &hi);
        return {op(ABU, op(AU, a.node, b.node), r), [=](const Ctl& c) { return c.abu(fa(c), fb(c), lo, hi); }};
      }
    }
  }

  // The explicit state of a single-state BDD (a value may have more than
  // one code, so the state's BDD meets the cube rather than contains it).
  int state_of(bdd_handle s) {
    std::vector<int> in;
    for (int k = 0; k < x.n; ++k) {
      bdd_handle sb = state_bdd(m, x.states[k]);
      if (bdd_intersected(dd, sb, s)) in.push_back(k);
      bdd_free(dd, sb);
    }
    EXPECT_EQ(in.size(), 1u);
    // -1 tells the caller that no explicit state matched; the expectation above has then already
    // failed.
    return in.empty() ? -1 : in[0];
  }
  // Checks a witness path (path order) is an execution of the explicit
  // graph; returns its states.
  std::vector<int> replay(node_ptr path) {
    std::vector<int> out;
    // States and inputs alternate in the list, so each round skips two cells: from s0, i, s1 it
    // reads s0 and s1. The inner test ends the walk at the last state, which has no input after
    // it.
    for (node_ptr l = path; l != nullptr; l = cdr(l) != nullptr ? cdr(cdr(l)) : nullptr) {
      out.push_back(state_of((bdd_handle)car(l)));
      if (out.size() >= 2) {
        int a = out[out.size() - 2], b = out.back();
        // Only a needs the range check, as it is used as an index; an unmatched b of -1 is simply
        // not found among the successors.
        EXPECT_TRUE(a >= 0 && std::count(x.succ[a].begin(), x.succ[a].end(), b) == 1) << "no step " << a << "->" << b;
      }
    }
    return out;
  }
};

struct McRandom : McTest, ::testing::WithParamInterface<int> {};

// Every formula's BDD meets the explicit one on the fair states of the
// domain; so does every COMPUTE distance; the counterexample of each
// violated formula is an execution from a violating initial state.
TEST_P(McRandom, CtlAndComputeAgreeWithExplicitChecker) {
  // The seed depends on the parameter alone, so a failing case can be repeated by running that
  // parameter again.
  std::mt19937 rng(7000 + GetParam());
  random_model(rng);
  // Every fourth seed evaluates over all valid states instead of the reachable ones, and the
  // explicit domain has to follow the same choice.
  const bool use_reach = GetParam() % 4 != 0;
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  if (!use_reach) unset_use_reachable_states(opts);
  Set valid(x.n);
  for (int k = 0; k < x.n; ++k) valid[k] = x.valid[k];
  const Set dom = use_reach ? x.reach() : valid;
  Ctl ref(x, dom);
  // Outside the fair states of the domain the two sides may differ, as with the vacuous states of
  // ax, so both results are masked before they are compared.
  const Set domf = dom & ref.fair;
  // Odd seeds use the threshold relation and even ones the monolithic; the seeds without reachable
  // states are multiples of 4 and so all monolithic.
  BddFsm_ptr fsm = build(GetParam() % 2 ? TRANS_TYPE_THRESHOLD : TRANS_TYPE_MONOLITHIC);
  int disagreements = 0;
  for (int trial = 0; trial < 50; ++trial) {
    Formula f = random_ctl(rng, 1 + (int)(rng() % 3));
    bdd_handle b = eval_ctl_spec(fsm, enc, f.node, nullptr);
    const Set got = to_set(b) & domf, want = f.eval(ref) & domf;
    if (got != want) {
      ++disagreements;
      ADD_FAILURE() << "formula " << text(f.node);
    }
    // a violating fair initial state: explain the formula from it
    int s0 = -1;
    for (int k = 0; k < x.n && s0 < 0; ++k)
      if (x.init[k] && domf[k] && !want[k]) s0 = k;
    // With differing sets the explicit violation says nothing about what explain sees, so a
    // witness is sought only after agreement.
    if (s0 >= 0 && got == want) {
      // sb becomes the first cell of the list and gets no bdd_free of its own; the list is
      // released as a whole by Mc_free_witness_path.
      bdd_handle sb = state_bdd(m, x.states[s0]);
      node_ptr start = NodeMgr_cons(t.nodes(), (node_ptr)sb, nullptr);
      node_ptr path = explain(fsm, enc, start, f.node, nullptr);
      // No witness is a legal answer, for instance for a failing EX. The start state alone is then
      // replayed.
      if (path == nullptr) path = start;
      // explain puts the newest state at the head, while replay walks from the first state on.
      path = reverse(path);
      SCOPED_TRACE(text(f.node));
      std::vector<int> run = replay(path);
      EXPECT_EQ(run.front(), s0);
      if (node_get_type(f.node) == AG) {
        // the path reaches a state violating the argument of AG (and may
        // go on explaining that violation)
        bdd_handle arg = eval_ctl_spec(fsm, enc, car(f.node), nullptr);
        const Set holds = to_set(arg);
        EXPECT_TRUE(std::any_of(run.begin(), run.end(), [&](int k) { return k >= 0 && !holds[k]; }));
        bdd_free(dd, arg);
      }
      Mc_free_witness_path(dd, path);
    }
    bdd_free(dd, b);
  }
  EXPECT_EQ(disagreements, 0);
  // COMPUTE: shortest and longest distances over the fair reachable states.
  const Set reach = x.reach();
  // Successors of reachable states are reachable, so fairness within reach agrees with fairness
  // over all valid states there. fr is thus the reachable part of fair_all in either mode.
  const Set fr = reach & Ctl(x, reach).fair;
  const Set fair_all = Ctl(x, use_reach ? reach : valid).fair;
  for (int trial = 0; trial < 5; ++trial) {
    RExpr ef = random_expr(m, rng, 1, false, false), eg_ = random_expr(m, rng, 1, false, false);
    Set fs = prop_set(ef), gs = prop_set(eg_);
    bdd_handle fb = BddEnc_expr_to_bdd(enc, ef.node, nullptr), gb = BddEnc_expr_to_bdd(enc, eg_.node, nullptr);
    // shortest: BFS from f & fair & reachable through fair states
    int want_min = -1;
    {
      // -1 marks a state not yet visited. All f states start at distance 0, so the first g state
      // taken from the queue has the smallest distance: 0 if it is also an f state. If the queue
      // runs dry, want_min stays -1.
      std::vector<int> dist(x.n, -1);
      std::deque<int> q;
      for (int k = 0; k < x.n; ++k)
        if (fs[k] && fr[k] && fair_all[k]) {
          dist[k] = 0;
          q.push_back(k);
        }
      while (!q.empty()) {
        int a = q.front();
        q.pop_front();
        if (gs[a] && fr[a] && fair_all[a]) {
          want_min = dist[a];
          break;
        }
        for (int b2 : x.succ[a])
          if (fair_all[b2] && dist[b2] < 0) {
            dist[b2] = dist[a] + 1;
            q.push_back(b2);
          }
      }
    }
    EXPECT_EQ(minu(fsm, fb, gb), want_min);
    // longest path of !g states from an f state (infinite on a cycle)
    const Set fairv = fair_all;
    // Without any fair state the fairness mask is dropped, so f and g are still looked up among
    // the reachable states. ng is then empty, and the expected value is 0 if both are found.
    bool any_fair = false;
    for (int k = 0; k < x.n; ++k) any_fair = any_fair || fairv[k];
    Set base = reach & valid;
    if (any_fair) base = base & fairv;
    bool fe = false, ge = false;
    for (int k = 0; k < x.n; ++k) {
      fe = fe || (fs[k] && base[k]);
      ge = ge || (gs[k] && base[k]);
    }
    int want_max;
    if (!fe || !ge) {
      // -2 stands for f or g having no state in the base set, which is kept apart from -1 for an
      // unbounded distance.
      want_max = -2;
    } else {
      Set ng = ~gs & valid & fairv;
      // L(s): the most !g states on a path from s, -1 when unbounded
      std::vector<int> len(x.n, 0);
      // In round k, cur holds the states that begin a path of k + 1 states outside g. For f state
      // s0, then s1, then a g state, the rounds give {s0, s1}, {s0} and {}, so no f state is left
      // at k = 2, the distance from s0 to g.
      Set cur = ng & reach & fairv;
      int k = 0;
      for (;; ++k) {
        bool hit = false;
        for (int s = 0; s < x.n; ++s) hit = hit || (cur[s] && fs[s]);
        if (!hit) {
          want_max = k;
          break;
        }
        Set next = x.none();
        for (int s = 0; s < x.n; ++s)
          for (int b2 : x.succ[s])
            if (cur[b2]) next[s] = true;
        next = next & reach & fairv & ng;
        // cur can only shrink, so it either loses its last f state or stops changing. If it stops
        // with an f state inside, that state can avoid g for any number of steps.
        if (next == cur) {
          want_max = -1;
          break;
        }
        cur = next;
      }
    }
    // What maxu writes to stderr is kept out of the test log and dropped; only its result is
    // checked.
    testing::internal::CaptureStderr();
    EXPECT_EQ(maxu(fsm, fb, gb), want_max);
    testing::internal::GetCapturedStderr();
    bdd_free(dd, fb);
    bdd_free(dd, gb);
  }
  BddFsm_destroy(fsm);
}

INSTANTIATE_TEST_SUITE_P(Seeds, McRandom, ::testing::Range(0, 220));

struct InvarRandom : McTest, ::testing::WithParamInterface<int> {};

// All strategies give the explicit verdict; every counterexample starts in
// an initial state, follows transitions and ends in a violating state.
TEST_P(InvarRandom, StrategiesAgreeWithReachability) {
  std::mt19937 rng(9100 + GetParam());
  random_model(rng);
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  set_counter_examples(opts);
  const Set reach = x.reach();
  // The symbols whose values the traces are to carry; the replay below reads back these same
  // variables.
  NodeList_ptr symbols = NodeList_create();
  for (node_ptr b : m.bools) NodeList_append(symbols, b);
  if (m.with_enum) NodeList_append(symbols, m.e);
  // Boolean models also get the machine that bounded model checking takes
  // over from the BDD search (at once: threshold 0), with bounds long
  // enough to decide.
  Bmc_init_opt(t.env);
  // A boolean model has at most 5 variables and so 32 states. A shortest violation is then at most
  // 31 steps deep, well within 70.
  set_bmc_pb_length(opts, 70);
  set_check_invar_bddbmc_heuristic_threshold(opts, GetParam() % 3);
  BeEnc_ptr be_enc = nullptr;
  BeFsm_ptr be_fsm = nullptr;
  if (!m.with_enum) {
    be_enc = BeEnc_create(st, benc);
    BaseEnc_commit_layer(BASE_ENC(be_enc), "model");
    node_ptr trans = ExprMgr_true(t.expr());
    // Joins the same conjuncts that build turns into clusters, so both machines have one
    // transition relation.
    for (auto& r : m.trans) trans = ExprMgr_and(t.expr(), trans, r.node);
    be_fsm = BeFsm_create(be_enc, Bmc_Conv_Bexp2Be(be_enc, m.init.node), Bmc_Conv_Bexp2Be(be_enc, m.invar.node),
                          Bmc_Conv_Bexp2Be(be_enc, trans), nullptr);
    // Even seeds select this algorithm; odd ones keep the configured one, which the induction flag
    // below allows for.
    if (GetParam() % 2 == 0) set_bmc_invar_alg(opts, "een-sorensson");
  }
  // An induction that fails registers its failing step as a trace.
  TraceMgr_ptr own_traces = nullptr;
  if (!TarvoEnv_has_value(t.env, ENV_TRACE_MGR)) {
    own_traces = TraceMgr_create(t.env);
    TarvoEnv_set_value(t.env, ENV_TRACE_MGR, own_traces);
  }
  for (int trial = 0; trial < 6; ++trial) {
    RExpr p = random_expr(m, rng, 2, false, false);
    const Set ps = prop_set(p);
    bool holds = true;
    // Plain reachability decides the verdict; justice plays no part in it. Violations in
    // unreachable states are ignored.
    for (int k = 0; k < x.n; ++k) holds = holds && (!reach[k] || ps[k]);
    for (int strategy = 0; strategy < 4; ++strategy) {
      for (int fb = 0; fb < 2; ++fb) {
        // The fb heuristic is varied for strategies 2 and 3 only. Each property is thus checked 1
        // + 1 + 2 + 2 = 6 times.
        if (strategy < 2 && fb == 1) continue;
        set_check_invar_fb_heuristic(opts, fb);
        Prop_ptr prop = Prop_create_partial(t.env, p.node, Prop_Invar);
        // Each run gets a new property and a new BDD machine, so no reached states carry over from
        // the strategy before. The boolean machine is shared by all runs.
        prop->bdd_fsm = build(TRANS_TYPE_MONOLITHIC);
        prop->be_fsm = be_fsm;
        Trace_ptr trace = nullptr;
        Mc_CheckInvar_With_Strategy_And_Symbols(t.env, prop, strategy, &trace, true, symbols);
        // The classic algorithm of bounded model checking tries one-step
        // induction, which may leave the verdict open.
        const bool induction = strategy == 3 && be_fsm != nullptr && GetParam() % 2 != 0;
        const bool open = induction && Prop_get_status(prop) == Prop_Unchecked;
        if (!open) {
          EXPECT_EQ(Prop_get_status(prop), holds ? Prop_True : Prop_False) << "strategy " << strategy;
        }
        // A trace from a failed induction step may begin in an unreachable state, so it is
        // discarded without replay.
        if (open && trace != nullptr) {
          Trace_destroy(trace);
          trace = nullptr;
        }
        // Without a boolean machine (none here) een-sorensson shows no path.
        const bool no_bmc_path = strategy == 3 && be_fsm != nullptr && !induction;
        // A missing trace is accepted only in the no_bmc_path case; if one is delivered there, it
        // is replayed like the others.
        if (!holds && !open && !(no_bmc_path && trace == nullptr)) {
          ASSERT_NE(trace, nullptr);
          // replay the trace's values on the explicit graph
          int prev = -1;
          for (TraceIter it = Trace_first_iter(trace); it != TRACE_END_ITER; it = TraceIter_get_next(it)) {
            int found = -1;
            // Takes the first valid state that fits the values shown and is initial at the first
            // step or a successor of prev later. A variable without a value in the step does not
            // restrict the choice.
            for (int k = 0; k < x.n && found < 0; ++k) {
              bool ok = true;
              for (int v = 0; v < m.nbool; ++v) {
                node_ptr val = Trace_step_get_value(trace, it, m.bools[v]);
                if (val != nullptr) ok = ok && ((node_get_type(val) == TRUEEXP) == (x.states[k][v] != 0));
              }
              if (m.with_enum) {
                node_ptr val = Trace_step_get_value(trace, it, m.e);
                // Compared by pointer, which relies on equal numbers sharing one node. The enum
                // value follows the booleans in the state vector, hence the index nbool.
                if (val != nullptr) ok = ok && val == t.num(x.states[k][m.nbool]);
              }
              if (ok && x.valid[k] && (prev < 0 ? x.init[k] : std::count(x.succ[prev].begin(), x.succ[prev].end(), k) > 0))
                found = k;
            }
            ASSERT_GE(found, 0) << "trace step does not replay, strategy " << strategy;
            prev = found;
          }
          // some completion of the last step violates p
          EXPECT_FALSE(ps[prev]);
          Trace_destroy(trace);
        }
        // The test built this machine and destroys it itself. Both pointers are cleared so that
        // Prop_destroy finds no machine to release, above all not the shared boolean one that
        // later runs still use.
        BddFsm_destroy(prop->bdd_fsm);
        prop->bdd_fsm = nullptr;
        prop->be_fsm = nullptr;
        Prop_destroy(prop);
      }
    }
  }
  NodeList_destroy(symbols);
  if (own_traces != nullptr) {
    // Taken out of the environment before it is destroyed, so that the environment keeps no
    // dangling pointer. A manager that was there beforehand is left alone.
    TarvoEnv_remove_value(t.env, ENV_TRACE_MGR);
    TraceMgr_destroy(own_traces);
  }
  // The machine was built on the encoding, so it goes first.
  if (be_fsm != nullptr) BeFsm_destroy(be_fsm);
  if (be_enc != nullptr) BeEnc_destroy(be_enc);
}

INSTANTIATE_TEST_SUITE_P(Seeds, InvarRandom, ::testing::Range(0, 40));

}  // namespace

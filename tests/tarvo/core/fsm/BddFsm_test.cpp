// The BDD machine against explicit enumeration: reachable states, images and
// preimages of random state sets, and fair states of random small models,
// under every partitioning method with dynamic reordering on.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <sstream>

#include "fsm_fixture.h"
#include "../mc/model_env.h"
#include "tarvo/core/compile/compile.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/bdd/BddFsm_private.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/fsm/bdd/FairnessList.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/trans/bdd/BddTrans.h"
#include "tarvo/core/trans/bdd/ClusterList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropRewriter.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/ustring.h"

namespace {

// The explicit-state graph of a model.
struct Explicit {
  // The position of a vector in states is the state's number, and all sets in this struct and in
  // the tests hold such numbers. The numbering is therefore fixed once the constructor has run.
  std::vector<std::vector<int>> states, inputs;
  std::vector<bool> valid, init;
  std::vector<std::vector<int>> succ;  // successor state indices (any input)
  int n = 0;

  // Tries every pair of valid states with every input vector, so the cost grows with the square of
  // the number of states and the models have to stay small. The inputs list needs at least one
  // vector, even for a model without input variables, because with an empty list no successor
  // would be recorded.
  Explicit(FsmFixture& f, const RandomModel& m) {
    states = f.all_states(m);
    inputs = f.all_inputs(m);
    n = (int)states.size();
    valid.assign(n, false);
    init.assign(n, false);
    succ.assign(n, {});
    std::vector<int> none;
    for (int k = 0; k < n; ++k) {
      // Empty vectors stand in for the inputs and the next state, so the invariant and the initial
      // condition may read the current state only.
      valid[k] = m.invar.eval(states[k], none, none);
      // An initial state must also satisfy the invariant; otherwise reachable() would start from
      // states that have no place in the graph.
      init[k] = valid[k] && m.init.eval(states[k], none, none);
    }
    for (int k = 0; k < n; ++k) {
      if (!valid[k]) continue;
      for (int k2 = 0; k2 < n; ++k2) {
        if (!valid[k2]) continue;
        for (auto& i : inputs) {
          bool ok = true;
          for (auto& c : m.trans) ok = ok && c.eval(states[k], i, states[k2]);
          if (ok) {
            // One input that satisfies all conjuncts is enough. Leaving the loop here keeps each
            // successor in the list once, however many inputs lead to it.
            succ[k].push_back(k2);
            break;
          }
        }
      }
    }
  }

  std::set<int> image(const std::set<int>& x) const {
    std::set<int> out;
    for (int k : x)
      if (valid[k]) out.insert(succ[k].begin(), succ[k].end());
    return out;
  }
  // The set may contain invalid states: succ lists hold valid states only, so such members match
  // nothing. check_against relies on this when it passes a random set without filtering it.
  std::set<int> preimage(const std::set<int>& x) const {
    std::set<int> out;
    for (int k = 0; k < n; ++k)
      for (int k2 : succ[k])
        if (x.count(k2)) out.insert(k);
    return out;
  }
  // The start states belong to the result, as reached in zero steps. fair() needs one step or more
  // and therefore does its own search.
  std::set<int> reach_from(const std::set<int>& start) const {
    std::set<int> seen(start);
    std::deque<int> q(start.begin(), start.end());
    while (!q.empty()) {
      int k = q.front();
      q.pop_front();
      for (int k2 : succ[k])
        if (seen.insert(k2).second) q.push_back(k2);
    }
    return seen;
  }
  std::set<int> reachable() const {
    std::set<int> s;
    for (int k = 0; k < n; ++k)
      if (init[k]) s.insert(k);
    return reach_from(s);
  }
  // States of U with an infinite path inside U through every justice set
  // infinitely often: those that reach a cycle node whose strongly connected
  // component meets every justice set.
  std::set<int> fair(const std::set<int>& u, const std::vector<std::set<int>>& justice) const {
    std::vector<std::set<int>> r(n);
    for (int k : u) {
      // The search starts from the successors of k inside U and not from k itself, so k gets into
      // r[k] only if a cycle leads back to it. For 0 -> 1 and 1 -> 1 with U = {0, 1}, both r[0]
      // and r[1] are {1}.
      std::set<int> first;
      for (int k2 : succ[k])
        if (u.count(k2)) first.insert(k2);
      std::set<int> seen(first);
      std::deque<int> q(first.begin(), first.end());
      while (!q.empty()) {
        int a = q.front();
        q.pop_front();
        for (int b : succ[a])
          if (u.count(b) && seen.insert(b).second) q.push_back(b);
      }
      r[k] = seen;  // reachable in one or more steps
    }
    std::set<int> good;
    for (int v : u) {
      if (!r[v].count(v)) continue;
      // With no justice set this stays true, and every state on a cycle inside U counts as good.
      bool all = true;
      for (auto& j : justice) {
        bool hit = false;
        // A justice state counts when it is v itself or when it and v reach each other inside U,
        // which puts both on a common cycle. Reaching it one way would not do, since the path
        // could then visit it only finitely often.
        for (int w : j)
          if (u.count(w) && (w == v || (r[v].count(w) && r[w].count(v)))) hit = true;
        all = all && hit;
      }
      if (all) good.insert(v);
    }
    std::set<int> out;
    for (int k : u) {
      bool ok = good.count(k) > 0;
      // A state off any good cycle is still fair if it can reach one inside U. In the example
      // above with justice set {1}, state 1 is good and state 0 is added here.
      for (int g : good) ok = ok || r[k].count(g) > 0;
      if (ok) out.insert(k);
    }
    return out;
  }
};

// One way to split the transition relation, together with the clustering options that build()
// writes before it creates the machine. The threshold serves both as the conjunctive partitioning
// threshold and as the image cluster size.
struct Partition {
  TransType type;
  int threshold;
  bool affinity;
  bool append;
  bool preorder;
};

// Small thresholds (3 and 4) and a large one (1000) are both present, so the methods run with
// little and with much room for merging conjuncts. Other tests pick rows 0, 1 and 2 by index, so
// new rows belong at the end.
const Partition kPartitions[] = {
    {TRANS_TYPE_MONOLITHIC, 1000, true, true, false}, {TRANS_TYPE_THRESHOLD, 1000, true, true, false},
    {TRANS_TYPE_THRESHOLD, 3, true, true, false},     {TRANS_TYPE_THRESHOLD, 3, false, false, false},
    {TRANS_TYPE_IWLS95, 4, true, true, true},         {TRANS_TYPE_IWLS95, 1000, false, true, false},
};

struct BddFsmTest : FsmFixture {
  // Translates the node of each model expression and never calls its evaluator, which is why tests
  // may pass models whose evaluators are null. The caller destroys the returned machine. The
  // options set here stay in the environment until the next call overwrites them.
  BddFsm_ptr build(const RandomModel& m, const Partition& p) {
    OptsHandler_ptr opts = OptsHandler_of(t.env);
    set_conj_part_threshold(opts, p.threshold);
    set_image_cluster_size(opts, p.threshold);
    if (p.affinity) set_affinity(opts);
    else unset_affinity(opts);
    if (p.append) set_append_clusters(opts);
    else unset_append_clusters(opts);
    if (p.preorder) set_iwls95_preorder(opts);
    else unset_iwls95_preorder(opts);
    ClusterList_ptr cl = ClusterList_create(dd);
    // Each conjunct gets a cluster of its own, and merging is left to the partitioning method. The
    // local BDD reference is released once the cluster has been given the relation.
    for (auto& c : m.trans) {
      Cluster_ptr cluster = Cluster_create(dd);
      bdd_handle b = BddEnc_expr_to_bdd(enc, c.node, nullptr);
      Cluster_set_trans(cluster, dd, b);
      bdd_free(dd, b);
      ClusterList_append_cluster(cl, cluster);
    }
    // The cluster options are made from opts, so all option setters above have to come first.
    ClusterOptions_ptr co = ClusterOptions_create(opts);
    bdd_handle s = BddEnc_get_state_vars_cube(enc), i = BddEnc_get_input_vars_cube(enc),
               n = BddEnc_get_next_state_vars_cube(enc);
    BddTrans_ptr trans = BddTrans_create(dd, cl, s, i, n, p.type, co);
    // The cluster list, the options and the cubes are released as soon as the transition object
    // exists. The transition object and the two fairness lists are not released here: they go to
    // the machine below.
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
    for (auto& pq : m.compassion) {
      bdd_handle a = BddEnc_expr_to_bdd(enc, pq.first.node, nullptr);
      bdd_handle b = BddEnc_expr_to_bdd(enc, pq.second.node, nullptr);
      CompassionList_append_p_q(comp, a, b);
      bdd_free(dd, a);
      bdd_free(dd, b);
    }
    bdd_handle init = BddEnc_expr_to_bdd(enc, m.init.node, nullptr);
    bdd_handle invar = BddEnc_expr_to_bdd(enc, m.invar.node, nullptr);
    // The constant true is passed for the inputs, so the machine leaves them unconstrained, just
    // as Explicit tries every input vector.
    bdd_handle one = bdd_true(dd);
    BddFsm_ptr fsm = BddFsm_create(enc, init, invar, one, trans, just, comp);
    for (bdd_handle c : {init, invar, one}) bdd_free(dd, c);
    return fsm;
  }

  // The model depends on the generator state and on the order of the draws. Both parameterised
  // tests use the same seed and the same calls, so they check the same models; an added or moved
  // draw changes every model of every seed.
  void random_model(RandomModel& m, std::mt19937& rng, int nbool, bool with_enum, int ninputs) {
    make_model(m, rng, nbool, with_enum, ninputs);
    ExprMgr_ptr em = t.expr();
    m.init = random_expr(m, rng, 2, false, false);
    // Two models in three get the invariant true, so that most of them keep their full state
    // space.
    m.invar = rng() % 3 == 0 ? random_expr(m, rng, 2, false, false)
                             : RExpr{ExprMgr_true(em), [](auto&, auto&, auto&) { return true; }};
    if (with_enum) {
      // legal values of the enumeration only
      node_ptr dom = ExprMgr_false(em);
      for (int c = 0; c < 3; ++c) dom = ExprMgr_or(em, dom, ExprMgr_equal(em, m.e, t.num(c), st));
      // The evaluator is kept as it was, without the domain condition. The two sides agree only as
      // long as the explicit states take no enumeration value outside 0 to 2.
      auto f = m.invar.eval;
      m.invar = {ExprMgr_and(em, m.invar.node, dom), f};
    }
    const int nconj = 1 + (int)(rng() % 4);
    for (int k = 0; k < nconj; ++k) m.trans.push_back(random_expr(m, rng, 3, true, true));
    // Records how many conjuncts come before the assignments. hierarchy() puts just these in the
    // transition section, because the conjuncts appended below are also kept in assigns.
    m.plain_trans = m.trans.size();
    // next-state assignments of some booleans
    for (int k = 0; k < nbool; ++k) {
      if (rng() % 2) continue;
      RExpr rhs = random_expr(m, rng, 2, false, true);
      m.assigns.push_back({k, rhs});
      auto frhs = rhs.eval;
      // The assignment is stored a second time as an ordinary conjunct, for build() and for the
      // explicit graph. The lambda copies k and the evaluator because it outlives this loop
      // iteration.
      m.trans.push_back({ExprMgr_iff(em, ExprMgr_next(em, m.bools[k], st), rhs.node),
                         [k, frhs](auto& s, auto& i, auto& n) { return (n[k] != 0) == frhs(s, i, n); }});
    }
    const int nj = (int)(rng() % 3);
    for (int k = 0; k < nj; ++k) m.justice.push_back(random_expr(m, rng, 2, false, false));
    // About half of the models have a compassion pair, which both construction paths pass on to
    // the machine. The expected fair states in check_against are computed from the justice sets
    // alone.
    if (rng() % 2) m.compassion.push_back({random_expr(m, rng, 1, false, false), random_expr(m, rng, 1, false, false)});
  }

  // Drops the states that violate the invariant, as the machine is expected to do before it takes
  // an image.
  std::set<int> expl_set(const Explicit& x, const std::set<int>& s) {
    std::set<int> out;
    for (int k : s)
      if (x.valid[k]) out.insert(k);
    return out;
  }

  // Builds the disjunction of the single-state BDDs. The empty set gives false, and the caller
  // frees the result.
  bdd_handle set_bdd(const RandomModel& m, const Explicit& x, const std::set<int>& s) {
    bdd_handle r = bdd_false(dd);
    for (int k : s) {
      bdd_handle b = state_bdd(m, x.states[k]);
      bdd_or_accumulate(dd, &r, b);
      bdd_free(dd, b);
    }
    return r;
  }
  // Compares every answer of the machine with the explicit graph.
  void check_against(const RandomModel& m, const Explicit& x, BddFsm_ptr fsm, std::mt19937& rng, bool use_reach) {
    const std::set<int> reach = x.reachable();
    bdd_handle r = BddFsm_get_reachable_states(fsm);
    EXPECT_EQ(states_in(m, r), reach);
    bdd_free(dd, r);
    // Forces a reordering (the same method number that the tests enable as sifting) right after
    // the reachable states were computed, so the layers read below have to survive a change of the
    // variable order.
    dd_reorder(dd, 4, 0);
    // onion rings and distances
    std::set<int> layer, seen;
    for (int k = 0; k < x.n; ++k)
      if (x.init[k]) layer.insert(k);
    int d = 0;
    while (!layer.empty()) {
      bdd_handle at = BddFsm_get_reachable_states_at_distance(fsm, d);
      EXPECT_EQ(states_in(m, at), layer) << "distance " << d;
      bdd_free(dd, at);
      seen.insert(layer.begin(), layer.end());
      // A layer holds the states first met at distance d, so states seen earlier are removed from
      // the image. Without that the loop would never end on a model with a reachable cycle.
      std::set<int> next;
      for (int k : x.image(layer))
        if (!seen.count(k)) next.insert(k);
      layer = next;
      ++d;
    }
    // At this point d is the number of non-empty layers, which is what the machine calls its
    // diameter: 00 -> 10 -> 01 -> 00 gives 3, and a model without initial states gives 0.
    EXPECT_EQ(BddFsm_get_diameter(fsm), d);
    // states without successor and deadlocks
    std::set<int> nosucc, dead;
    for (int k = 0; k < x.n; ++k)
      if (x.valid[k] && x.succ[k].empty()) nosucc.insert(k);
    for (int k : nosucc)
      if (reach.count(k)) dead.insert(k);
    bdd_handle ns = BddFsm_get_not_successor_states(fsm), dl = BddFsm_get_deadlock_states(fsm);
    EXPECT_EQ(states_in(m, ns), nosucc);
    EXPECT_EQ(states_in(m, dl), dead);
    EXPECT_EQ(BddFsm_is_deadlock_free(fsm), dead.empty());
    bdd_free(dd, ns);
    bdd_free(dd, dl);
    for (int trial = 0; trial < 4; ++trial) {
      std::set<int> s;
      for (int k = 0; k < x.n; ++k)
        if (rng() % 3 == 0) s.insert(k);
      bdd_handle sb = set_bdd(m, x, s);
      bdd_handle img = BddFsm_get_forward_image(fsm, sb);
      bdd_handle pre = BddFsm_get_backward_image(fsm, sb);
      // The random set may contain invalid states. They are filtered out for the forward image,
      // whereas for the backward image they make no difference because no successor list mentions
      // them.
      EXPECT_EQ(states_in(m, img), x.image(expl_set(x, s)));
      EXPECT_EQ(states_in(m, pre), x.preimage(s));
      for (bdd_handle b : {sb, img, pre}) bdd_free(dd, b);
    }
    std::vector<std::set<int>> justice;
    std::vector<int> none;
    for (auto& j : m.justice) {
      std::set<int> js;
      for (int k = 0; k < x.n; ++k)
        if (j.eval(x.states[k], none, none)) js.insert(k);
      justice.push_back(js);
    }
    bdd_handle fair = BddFsm_get_fair_states(fsm);
    std::set<int> all;
    for (int k = 0; k < x.n; ++k)
      if (x.valid[k]) all.insert(k);
    // With the reachable states in use, the machine looks for fair paths among them only;
    // otherwise it starts from all states that satisfy the invariant. The caller has to pass the
    // flag that matches the option.
    EXPECT_EQ(states_in(m, fair), x.fair(use_reach ? reach : all, justice));
    // The fixpoint over state-input pairs, asked for after the one over
    // states (which a machine with inputs and justice over states takes),
    // projects onto the same states.
    bdd_handle pairs = BddFsm_get_fair_states_inputs(fsm);
    bdd_handle projected = BddFsm_states_inputs_to_states(fsm, pairs);
    EXPECT_EQ(projected, fair);
    for (bdd_handle b : {fair, pairs, projected}) bdd_free(dd, b);
  }

  // The model as a flat hierarchy: assignments as ASSIGN, the rest as
  // INIT, INVAR and TRANS sections.
  FlatHierarchy_ptr hierarchy(const RandomModel& m) {
    ExprMgr_ptr em = t.expr();
    FlatHierarchy_ptr h = FlatHierarchy_create(st);
    for (const VarDecl& v : vars) FlatHierarchy_add_var(h, v.name);
    FlatHierarchy_set_init(h, m.init.node);
    FlatHierarchy_set_invar(h, m.invar.node);
    node_ptr tr = nullptr;
    // The conjunction starts from null, which ExprMgr_and_nil accepts as the empty conjunction.
    // Only the first plain_trans conjuncts go in, as the others follow as assignments.
    for (size_t k = 0; k < m.plain_trans; ++k) tr = ExprMgr_and_nil(em, tr, m.trans[k].node);
    FlatHierarchy_set_trans(h, tr);
    for (auto& a : m.assigns) FlatHierarchy_insert_assign(h, ExprMgr_next(em, m.bools[a.first], st), a.second.node);
    node_ptr just = nullptr;
    // NodeMgr_cons adds at the front, so walking backwards keeps the justice conditions in the
    // model's order.
    for (auto it = m.justice.rbegin(); it != m.justice.rend(); ++it) just = NodeMgr_cons(t.nodes(), it->node, just);
    FlatHierarchy_set_justice(h, just);
    node_ptr comp = nullptr;
    for (auto& pq : m.compassion)
      comp = NodeMgr_cons(t.nodes(), NodeMgr_cons(t.nodes(), pq.first.node, pq.second.node), comp);
    FlatHierarchy_set_compassion(h, comp);
    return h;
  }
};

struct BddFsmRandom : BddFsmTest, ::testing::WithParamInterface<int> {};

TEST_P(BddFsmRandom, AgreesWithExplicitEnumeration) {
  std::mt19937 rng(1000 + GetParam());
  dd_autodyn_enable(dd, 4);  // sifting
  RandomModel m;
  const int nbool = 2 + (int)(rng() % 5);
  random_model(m, rng, nbool, rng() % 2 == 0, (int)(rng() % 3));
  // Seeds divisible by 3 run without the reachable states, which changes the expected fair states.
  // The option has to be set before any machine is built.
  const bool use_reach = GetParam() % 3 != 0;
  if (!use_reach) unset_use_reachable_states(OptsHandler_of(t.env));
  Explicit x(*this, m);
  // All partitions share one explicit graph, and a fresh machine is built for each so that no
  // cached set is carried over. The generator runs on, so each machine is tried on different
  // random sets.
  for (const Partition& p : kPartitions) {
    SCOPED_TRACE(TransType_to_string(p.type));
    BddFsm_ptr fsm = build(m, p);
    check_against(m, x, fsm, rng, use_reach);
    BddFsm_destroy(fsm);
  }
}

// The same models through the expression-level machine and the builder.
TEST_P(BddFsmRandom, BuilderAgreesWithExplicitEnumeration) {
  std::mt19937 rng(1000 + GetParam());
  dd_autodyn_enable(dd, 4);
  RandomModel m;
  const int nbool = 2 + (int)(rng() % 5);
  random_model(m, rng, nbool, rng() % 2 == 0, (int)(rng() % 3));
  const bool use_reach = GetParam() % 3 != 0;
  if (!use_reach) unset_use_reachable_states(OptsHandler_of(t.env));
  Explicit x(*this, m);
  // Odd seeds go through the inliner. As the reachable states depend on the seed modulo 3, the
  // combinations of both options repeat every six seeds.
  if (GetParam() % 2 == 1) set_symb_inlining(OptsHandler_of(t.env));  // through the inliner
  FsmBuilder_ptr builder = FsmBuilder_create(t.env);
  FlatHierarchy_ptr h = hierarchy(m);
  // One scalar machine serves all three partitioning methods, so building a BDD machine must not
  // change it. It is destroyed only after the last of them.
  SexpFsm_ptr sexp = FsmBuilder_create_scalar_sexp_fsm(builder, h, FlatHierarchy_get_vars(h));
  for (TransType type : {TRANS_TYPE_MONOLITHIC, TRANS_TYPE_THRESHOLD, TRANS_TYPE_IWLS95}) {
    SCOPED_TRACE(TransType_to_string(type));
    BddFsm_ptr fsm = FsmBuilder_create_bdd_fsm(builder, enc, sexp, type);
    check_against(m, x, fsm, rng, use_reach);
    BddFsm_destroy(fsm);
  }
  SexpFsm_destroy(sexp);
  FlatHierarchy_destroy(h);
  FsmBuilder_destroy(builder);
}

INSTANTIATE_TEST_SUITE_P(Seeds, BddFsmRandom, ::testing::Range(0, 40));

}  // namespace

namespace {

// A two-bit machine b0 toggles, b1 follows b0; states with b1 set have no
// successor (conjunct !b1), so (0,1) is a reachable deadlock.
struct MachineCheckTest : BddFsmTest {
  RandomModel m;
  // The expressions get null evaluators because the tests on this fixture state their expected
  // results directly. These models must not be given to Explicit or check_against, which would
  // call the evaluators.
  void SetUp() override {
    std::mt19937 rng(1);
    make_model(m, rng, 2, false, 0);
    ExprMgr_ptr em = t.expr();
    node_ptr b0 = m.bools[0], b1 = m.bools[1];
    m.init = {ExprMgr_and(em, ExprMgr_not(em, b0), ExprMgr_not(em, b1)), nullptr};
    m.invar = {ExprMgr_true(em), nullptr};
  }
  // Clears the conjuncts first, so it can be called again. The conjunct for b1 sits at index 1,
  // where the test on unreachable deadlocks replaces it.
  void set_trans(bool deadlock) {
    ExprMgr_ptr em = t.expr();
    node_ptr b0 = m.bools[0], b1 = m.bools[1];
    m.trans.clear();
    m.trans.push_back({ExprMgr_iff(em, ExprMgr_next(em, b0, st), ExprMgr_not(em, b0)), nullptr});
    m.trans.push_back({ExprMgr_iff(em, ExprMgr_next(em, b1, st), b0), nullptr});
    if (deadlock) m.trans.push_back({ExprMgr_not(em, b1), nullptr});
  }
  // Lends the output stream a temporary file while the machine is checked. The file is flushed
  // before it is read, and the former stream is put back before the file is closed, so the stream
  // manager is not left with a closed file.
  std::string check(BddFsm_ptr fsm) {
    FILE* tmp = tmpfile();
    StreamMgr_ptr streams = StreamMgr_of(t.env);
    FILE* old = StreamMgr_reset_output_stream(streams);
    StreamMgr_set_output_stream(streams, tmp);
    BddFsm_check_machine(fsm);
    fflush(tmp);
    rewind(tmp);
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, tmp) != nullptr) out += buf;
    StreamMgr_reset_output_stream(streams);
    StreamMgr_set_output_stream(streams, old);
    fclose(tmp);
    return out;
  }
};

TEST_F(MachineCheckTest, TotalMachinePrintsOnlyTheTotalityReport) {
  set_trans(false);
  BddFsm_ptr fsm = build(m, kPartitions[1]);
  // Comparing the whole text also shows that no fairness warning or deadlock report gets into the
  // output stream.
  EXPECT_EQ(check(fsm),
            "\n##########################################################\n"
            "The transition relation is total: No deadlock state exists\n"
            "##########################################################\n");
  BddFsm_destroy(fsm);
}

TEST_F(MachineCheckTest, ReachableDeadlockIsReported) {
  set_trans(true);
  BddFsm_ptr fsm = build(m, kPartitions[2]);
  const std::string out = check(fsm);
  EXPECT_NE(out.find("The transition relation is not total. A state without\nsuccessors is:\n"), std::string::npos);
  // The values are searched for after this heading only. The first part of the report prints a
  // state without successors too, and that may be (1,1), whereas the deadlock has to be the
  // reachable (0,1).
  const size_t at = out.find("The transition relation is not deadlock-free.\nA deadlock state is:\n");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_NE(out.find("b0 = FALSE", at), std::string::npos) << out;
  EXPECT_NE(out.find("b1 = TRUE", at), std::string::npos) << out;
  EXPECT_FALSE(BddFsm_is_total(fsm));
  BddFsm_destroy(fsm);
}

TEST_F(MachineCheckTest, UnreachableDeadlocksAndUncomputedReachables) {
  set_trans(true);
  ExprMgr_ptr em = t.expr();
  // From (0,0) with b1 := b0 & b1 the deadlock states are never reached.
  m.trans[1] = {ExprMgr_iff(em, ExprMgr_next(em, m.bools[1], st), ExprMgr_and(em, m.bools[0], m.bools[1])), nullptr};
  BddFsm_ptr fsm = build(m, kPartitions[0]);
  EXPECT_NE(check(fsm).find("However, all the states without successors are\nnon-reachable, so the machine is "
                            "deadlock-free.\n"),
            std::string::npos);
  BddFsm_destroy(fsm);
  // Without the reachable states the report cannot tell whether the states lacking successors
  // matter, so it prints only a note. A new machine is built because the first one already holds
  // its reachable layers.
  unset_use_reachable_states(OptsHandler_of(t.env));
  fsm = build(m, kPartitions[0]);
  EXPECT_NE(check(fsm).find("NOTE: No-successor states could be non-reachable, so\n"), std::string::npos);
  BddFsm_destroy(fsm);
}

// An empty justice set leaves no fair pair: the check warns about it, and
// the empty set is still contained in the (empty) fair states.
TEST_F(MachineCheckTest, EmptyJusticeSetEmptiesTheFairStates) {
  set_trans(false);
  m.justice.push_back({ExprMgr_false(t.expr()), nullptr});
  BddFsm_ptr fsm = build(m, kPartitions[1]);
  bdd_handle fair = BddFsm_get_fair_states_inputs(fsm), none = bdd_false(dd);
  EXPECT_TRUE(bdd_is_false(dd, fair));
  EXPECT_TRUE(BddFsm_is_fair_states(fsm, none));
  StreamMgr_ptr streams = StreamMgr_of(t.env);
  FILE* tmp = tmpfile();
  // Only the error stream is redirected here, since check() takes care of the output stream. The
  // warning and the totality report can thus be compared separately.
  FILE* old = StreamMgr_reset_error_stream(streams);
  StreamMgr_set_error_stream(streams, tmp);
  const std::string out = check(fsm);
  StreamMgr_reset_error_stream(streams);
  StreamMgr_set_error_stream(streams, old);
  rewind(tmp);
  std::string err;
  for (int ch; (ch = fgetc(tmp)) != EOF;) err += (char)ch;
  fclose(tmp);
  EXPECT_EQ(err,
            "\n********   WARNING   ********\n"
            "Fair states set of the finite state machine is empty.\n"
            "This might make results of model checking not trustable.\n"
            "******** END WARNING ********\n");
  EXPECT_NE(out.find("The transition relation is total"), std::string::npos) << out;
  for (bdd_handle f : {fair, none}) bdd_free(dd, f);
  BddFsm_destroy(fsm);
}

TEST_F(MachineCheckTest, CacheIsSharedByCopiesAndDetachedBySetters) {
  set_trans(false);
  BddFsm_ptr fsm = build(m, kPartitions[0]);
  BddFsm_ptr copy = BddFsm_copy(fsm);
  EXPECT_FALSE(BddFsm_reachable_states_computed(copy));
  // Asking the original for its diameter computes the layers, and the copy then reports them as
  // computed although nothing was asked of it: both use one cache.
  EXPECT_EQ(BddFsm_get_diameter(fsm), 3);
  EXPECT_TRUE(BddFsm_reachable_states_computed(copy));
  // A new init keeps the former reachable layers but no other cached set:
  // the fair states are computed again, in the copy's private cache.
  bdd_handle fair = BddFsm_get_fair_states(copy);
  bdd_handle f = bdd_false(dd);
  // The new initial set is empty, yet the copy still answers a diameter of 3 below, because the
  // setter carries the former layers over into the private cache.
  BddFsm_set_init(copy, f);
  EXPECT_NE(copy->cache, fsm->cache);
  EXPECT_EQ(copy->cache->fair_states, nullptr);
  EXPECT_EQ(copy->cache->fair_states_inputs, nullptr);
  EXPECT_NE(fsm->cache->fair_states, nullptr);
  EXPECT_TRUE(BddFsm_reachable_states_computed(copy));
  EXPECT_EQ(BddFsm_get_diameter(copy), 3);
  bdd_handle again = BddFsm_get_fair_states(copy);
  EXPECT_EQ(again, fair);  // the same reachable states, the same fair ones
  for (bdd_handle b : {f, fair, again}) bdd_free(dd, b);
  BddFsm_destroy(copy);
  BddFsm_destroy(fsm);
}

TEST_F(MachineCheckTest, BoundedReachabilityResumes) {
  set_trans(false);
  BddFsm_ptr fsm = build(m, kPartitions[1]);
  // The start value -5 cannot be a layer count, so the check below shows that the call really
  // wrote n.
  int n = -5;
  // A bound of 0 steps stores just the initial layer and returns false, as the fixpoint is not
  // reached. One step then gives two layers, and -1 lifts the bound, so the run ends with the
  // three layers 00, 10 and 01.
  EXPECT_FALSE(BddFsm_compute_reachable(fsm, 0, -1, &n));
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(BddFsm_compute_reachable(fsm, 1, -1, &n));
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(BddFsm_compute_reachable(fsm, -1, -1, &n));
  EXPECT_EQ(n, 3);
  bdd_handle r = BddFsm_get_reachable_states(fsm);
  EXPECT_EQ(BddEnc_count_states_of_bdd(enc, r), 3.0);
  bdd_free(dd, r);
  BddFsm_destroy(fsm);
}

// No initial state: the machine is built with the warning, the layer
// computation stores no layer and calls that the fixpoint, and every
// distance question finds nothing.
TEST_F(MachineCheckTest, EmptyInitialSetHasNoLayer) {
  set_trans(false);
  m.init = {ExprMgr_false(t.expr()), nullptr};
  StreamMgr_ptr streams = StreamMgr_of(t.env);
  FILE* tmp = tmpfile();
  FILE* old = StreamMgr_reset_error_stream(streams);
  StreamMgr_set_error_stream(streams, tmp);
  // This warning comes while the machine is being built, so the error stream has to be redirected
  // around build() and not around a later check.
  BddFsm_ptr fsm = build(m, kPartitions[0]);
  StreamMgr_reset_error_stream(streams);
  StreamMgr_set_error_stream(streams, old);
  rewind(tmp);
  std::string err;
  for (int ch; (ch = fgetc(tmp)) != EOF;) err += (char)ch;
  fclose(tmp);
  EXPECT_EQ(err,
            "\n********   WARNING   ********\n"
            "The initial states set of the finite state machine is empty.\n"
            "This might make results of model checking not trustable.\n"
            "******** END WARNING ********\n");
  EXPECT_TRUE(BddFsm_expand_cached_reachable_states(fsm, -1, -1));
  EXPECT_TRUE(BddFsm_reachable_states_computed(fsm));
  bdd_handle* layers = nullptr;
  int n = -5;
  EXPECT_TRUE(BddFsm_get_cached_reachable_states(fsm, &layers, &n));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(BddFsm_get_diameter(fsm), 0);
  // The question is asked about all states: even this largest set has distance -1, because there
  // is no layer that it could meet.
  bdd_handle one = bdd_true(dd);
  bdd_handle r = BddFsm_get_reachable_states(fsm), at0 = BddFsm_get_reachable_states_at_distance(fsm, 0);
  EXPECT_TRUE(bdd_is_false(dd, r));
  EXPECT_TRUE(bdd_is_false(dd, at0));
  EXPECT_EQ(BddFsm_get_distance_of_states(fsm, one), -1);
  EXPECT_EQ(BddFsm_get_minimum_distance_of_states(fsm, one), -1);
  for (bdd_handle f : {one, r, at0}) bdd_free(dd, f);
  BddFsm_destroy(fsm);
}

// Every state initial: the first step adds nothing, so one layer is kept,
// computed; an empty target has no strong preimage.
TEST_F(MachineCheckTest, ClosedInitialSetIsOneLayer) {
  set_trans(false);
  m.init = {ExprMgr_true(t.expr()), nullptr};
  BddFsm_ptr fsm = build(m, kPartitions[2]);
  int n = -5;
  EXPECT_TRUE(BddFsm_compute_reachable(fsm, -1, -1, &n));
  EXPECT_EQ(n, 1);
  EXPECT_EQ(BddFsm_get_diameter(fsm), 1);
  bdd_handle none = bdd_false(dd);
  bdd_handle strong = BddFsm_get_strong_backward_image(fsm, none);
  EXPECT_TRUE(bdd_is_false(dd, strong));
  // A single stored layer that is empty is dropped at the fixpoint.
  NodeMgr_ptr nodes = t.nodes();
  // Replaces the stored layers by a list with one empty BDD, marked as not complete. The new
  // reference to false goes into the list and is not freed here. Expanding then drops that layer,
  // so the diameter falls from 1 to 0.
  BddFsm_update_cached_reachable_states(fsm, NodeMgr_cons(nodes, (node_ptr)bdd_false(dd), nullptr), 1, false);
  EXPECT_TRUE(BddFsm_expand_cached_reachable_states(fsm, -1, -1));
  EXPECT_EQ(BddFsm_get_diameter(fsm), 0);
  for (bdd_handle f : {none, strong}) bdd_free(dd, f);
  BddFsm_destroy(fsm);
}

// The fair states are the fair state-input pairs with the inputs taken
// away, also when no justice set reads an input: the log names the pairs'
// fixpoint, and the states are those of the explicit check.
TEST_F(BddFsmTest, FairStatesComeFromTheFairPairs) {
  RandomModel m;
  std::mt19937 rng(3);
  make_model(m, rng, 2, false, 1);
  ExprMgr_ptr em = t.expr();
  node_ptr b0 = m.bools[0], b1 = m.bools[1], i0 = m.inputs[0];
  m.init = {ExprMgr_and(em, ExprMgr_not(em, b0), ExprMgr_not(em, b1)), nullptr};
  m.invar = {ExprMgr_true(em), nullptr};
  // b0 takes the input; b1 keeps its value.
  m.trans.push_back({ExprMgr_iff(em, ExprMgr_next(em, b0, st), i0), nullptr});
  m.trans.push_back({ExprMgr_iff(em, ExprMgr_next(em, b1, st), b1), nullptr});
  m.justice.push_back({b0, nullptr});
  BddFsm_ptr fsm = build(m, kPartitions[1]);
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  const int level = get_verbose_level(opts);
  // The progress messages compared below are written to the log at this level. The level and the
  // stream are restored before any expectation runs.
  set_verbose_level(opts, 2);
  OStream_ptr log = Logger_get_ostream(Logger_of(t.env));
  FILE* old = OStream_reset_stream(log);
  FILE* tmp = tmpfile();
  OStream_set_stream(log, tmp);
  bdd_handle fair = BddFsm_get_fair_states(fsm);
  OStream_flush(log);
  OStream_reset_stream(log);
  OStream_set_stream(log, old);
  set_verbose_level(opts, level);
  rewind(tmp);
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, tmp) != nullptr) out += buf;
  fclose(tmp);
  // The order of the messages shows the path taken: first the reachable states, then the
  // state-input pairs, with no separate fixpoint over states.
  EXPECT_EQ(out,
            "\ncomputing reachable state space\ndone\n"
            "Computing the set of fair <state>x<input> pairs\ndone\n");
  // Reachable from (0,0): b1 stays false, b0 any; each has a fair path.
  EXPECT_EQ(BddEnc_count_states_of_bdd(enc, fair), 2.0);
  bdd_handle pairs = BddFsm_get_fair_states_inputs(fsm);
  bdd_handle states = BddFsm_states_inputs_to_states(fsm, pairs);
  // BDDs are canonical within one manager, so comparing the handles compares the sets.
  EXPECT_EQ(states, fair);
  for (bdd_handle h : {fair, pairs, states}) bdd_free(dd, h);
  BddFsm_destroy(fsm);
}

TEST(JusticeEmptinessOptions, NamesAndRestore) {
  EXPECT_EQ(Bdd_BddOregJusticeEmptinessBddAlgorithmType_from_string("EL_fwd"), 1);
  // Names are matched with their case, and an unknown one gives -1.
  EXPECT_EQ(Bdd_BddOregJusticeEmptinessBddAlgorithmType_from_string("el_fwd"), -1);
  EXPECT_STREQ(Bdd_BddOregJusticeEmptinessBddAlgorithmType_to_string(2), "Unknown");
  PkgTestEnv t;
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  // Forward search starts off and counterexamples start on, so the restore can be seen to bring
  // back both an off and an on value. The other two options are recorded below with whatever value
  // they have.
  unset_forward_search(opts);
  set_counter_examples(opts);
  const bool reach = opt_use_reachable_states(opts), tab = opt_ltl_tableau_forward_search(opts);
  BddELFwdSavedOptions_ptr saved = Bdd_elfwd_check_set_and_save_options(t.env, BDD_ELFWD_OPT_ALL);
  EXPECT_TRUE(Bdd_elfwd_check_options(t.env, BDD_ELFWD_OPT_ALL, false));
  Bdd_elfwd_restore_options(t.env, BDD_ELFWD_OPT_ALL, saved);
  EXPECT_FALSE(opt_forward_search(opts));
  EXPECT_TRUE(opt_counter_examples(opts));
  EXPECT_EQ(opt_use_reachable_states(opts), reach);
  EXPECT_EQ(opt_ltl_tableau_forward_search(opts), tab);
}

}  // namespace

namespace {

// Reports on the two-bit machine (b0, b1) -> (!b0, b0) from (0,0): states
// 00, 10, 01 reachable in three layers, 11 unreachable; with the reachable
// states in use, the fair states are the three reachable ones.
struct FsmReportTest : MachineCheckTest {
  // Owned by the fixture: a test assigns it and TearDown destroys it, also when an ASSERT ends the
  // test early.
  BddFsm_ptr fsm = nullptr;
  void SetUp() override {
    MachineCheckTest::SetUp();
    set_trans(false);
  }
  void TearDown() override {
    if (fsm != nullptr) {
      // The entry is taken out of the environment before the machine is destroyed, so the
      // environment is not left with a dangling pointer. Not every test registers its machine,
      // hence the question first.
      if (TarvoEnv_has_value(t.env, ENV_BDD_FSM)) TarvoEnv_remove_value(t.env, ENV_BDD_FSM);
      BddFsm_destroy(fsm);
    }
  }
  // Without fairness the justice set false is added. No path can visit it, so the machine has no
  // fair states and no fair transitions.
  void make(bool fair = true) {
    if (!fair) m.justice.push_back({ExprMgr_false(t.expr()), nullptr});
    fsm = build(m, kPartitions[1]);
    TarvoEnv_set_value(t.env, ENV_BDD_FSM, fsm);
  }
  // Output and error text of f, which prints on the output stream.
  std::pair<std::string, std::string> capture(const std::function<void(OStream_ptr)>& f) {
    // Both streams are replaced together, so a test can also check that nothing was written to the
    // error stream. The function receives the stream wrapper only after the redirection.
    StreamMgr_ptr streams = StreamMgr_of(t.env);
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    FILE* old_out = StreamMgr_reset_output_stream(streams);
    FILE* old_err = StreamMgr_reset_error_stream(streams);
    StreamMgr_set_output_stream(streams, out);
    StreamMgr_set_error_stream(streams, err);
    f(StreamMgr_get_output_ostream(streams));
    std::pair<std::string, std::string> texts{read_all(out), read_all(err)};
    StreamMgr_reset_output_stream(streams);
    StreamMgr_reset_error_stream(streams);
    StreamMgr_set_output_stream(streams, old_out);
    StreamMgr_set_error_stream(streams, old_err);
    return texts;
  }
  // Closes the file after reading it, so each capture needs a file of its own.
  static std::string read_all(FILE* f) {
    fflush(f);
    rewind(f);
    std::string s;
    char buf[512];
    while (fgets(buf, sizeof buf, f) != nullptr) s += buf;
    fclose(f);
    return s;
  }
  static int occurrences(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(FsmReportTest, StatisticsAndCounts) {
  make();
  const std::string info = capture([&](OStream_ptr o) { BddFsm_print_info(fsm, o); }).first;
  bdd_handle init = BddFsm_get_init(fsm);
  const std::string head = "Statistics on BDD FSM machine.\nBDD nodes representing init set of states: " +
                           std::to_string(bdd_size(dd, init)) + "\nBDD nodes representing state constraints: 1\n" +
                           "BDD nodes representing input constraints: 1\n";
  bdd_free(dd, init);
  EXPECT_EQ(info.substr(0, head.size()), head) << info;
  EXPECT_GT(info.size(), head.size()) << "the transition relation's summary follows";

  EXPECT_EQ(capture([&](OStream_ptr o) {
              BddFsm_print_reachable_states(fsm, t.env, o, false, false, false);
              BddFsm_print_fair_states(fsm, t.env, o, false);
              BddFsm_print_fair_state_input_pairs(fsm, t.env, o, false);
              // Format 0 prints the count and no listing. The exponent is the binary logarithm of
              // the count: log2(3) is about 1.58496, and the two bits give 4 = 2^2 states in
              // total.
              BddFsm_print_fair_transitions_info(fsm, 0, o);
            }).first,
            std::string(70, '#') + "\nsystem diameter: 3\nreachable states: 3 (2^1.58496) out of 4 (2^2)\n" +
                std::string(70, '#') + "\n" + std::string(70, '#') + "\nfair states: 3 (2^1.58496) out of 4 (2^2)\n" +
                std::string(70, '#') + "\n" + std::string(70, '#') +
                "\nFair state-input pairs: 3 (2^1.58496) out of 4 (2^2)\n" + std::string(70, '#') +
                "\nFair transitions: 3 (2^1.58496) out of 4 (2^2)\n");
  EXPECT_TRUE(opt_forward_search(OptsHandler_of(t.env)));
  EXPECT_TRUE(opt_print_reachable(OptsHandler_of(t.env)));
}

TEST_F(FsmReportTest, SetsArePrintedStateByState) {
  make();
  const std::string reach =
      capture([&](OStream_ptr o) { BddFsm_print_reachable_states_info(fsm, true, false, false, o); }).first;
  EXPECT_EQ(occurrences(reach, "------- State "), 3) << reach;
  // Among 00, 10 and 01 each bit is true exactly once, so one occurrence of either line is right;
  // the unreachable state 11 would add a second.
  EXPECT_EQ(occurrences(reach, "b0 = TRUE"), 1) << reach;
  EXPECT_EQ(occurrences(reach, "b1 = TRUE"), 1) << reach;
  EXPECT_NE(reach.find("------- State    3 ------\n"), std::string::npos) << reach;
  const std::string formula =
      capture([&](OStream_ptr o) { BddFsm_print_reachable_states_info(fsm, false, false, true, o); }).first;
  EXPECT_NE(formula.find("\nFORMULA = \n"), std::string::npos) << formula;
  const std::string fair = capture([&](OStream_ptr o) { BddFsm_print_fair_states_info(fsm, true, o); }).first;
  EXPECT_EQ(occurrences(fair, "------- State "), 3) << fair;
  const std::string pairs =
      capture([&](OStream_ptr o) { BddFsm_print_fair_state_input_pairs_info(fsm, true, o); }).first;
  // The machine has no input variables, so there is one pair for each of the three fair states.
  EXPECT_EQ(occurrences(pairs, "------- State-Input Pair "), 3) << pairs;
}

// Decodes "b0 = X, b1 = Y" into the bits (b0, b1).
std::pair<int, int> legend_state(const std::string& row) {
  return {row.find("b0 = TRUE") != std::string::npos ? 1 : 0, row.find("b1 = TRUE") != std::string::npos ? 1 : 0};
}

TEST_F(FsmReportTest, DotListingMatchesTheTransitionFunction) {
  make();
  const std::string dot = capture([&](OStream_ptr o) { BddFsm_print_fair_transitions_info(fsm, 3, o); }).first;
  std::istringstream in(dot);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "Fair transitions: 3 (2^1.58496) out of 4 (2^2)");
  std::getline(in, line);
  EXPECT_EQ(line, "strict digraph {");
  std::vector<std::pair<int, int>> edges;
  std::map<int, std::pair<int, int>> legend;
  const std::string row = "<TR><TD><FONT COLOR=\"blue\">";
  // A line is either an edge "a -> b" or a legend row that starts with the fixed prefix, directly
  // followed by the state's number. The other lines of the graph are passed over.
  while (std::getline(in, line)) {
    int a, b;
    if (sscanf(line.c_str(), "%d -> %d", &a, &b) == 2) edges.emplace_back(a, b);
    if (line.rfind(row, 0) == 0) legend[atoi(line.c_str() + row.size())] = legend_state(line);
  }
  ASSERT_EQ(edges.size(), 3u) << dot;
  ASSERT_EQ(legend.size(), 3u) << dot;
  int next_new = 1;
  std::set<int> seen;
  for (auto [a, b] : edges) {
    for (int id : {a, b}) {
      // Numbers in order of first appearance, sources before destinations.
      if (seen.insert(id).second) {
        EXPECT_EQ(id, next_new++) << dot;
      }
    }
    // The successor of (b0, b1) is (!b0, b0), so it depends on b0 alone: state 10 has to lead to
    // 01.
    const int s0 = legend.at(a).first;
    EXPECT_EQ(legend.at(b), std::make_pair(1 - s0, s0)) << dot;
  }
  EXPECT_NE(dot.find("b0 = FALSE, b1 = TRUE</FONT>"), std::string::npos) << dot;
  const std::string tail = "</TR>\n </TABLE> >];\n}\n\n}";
  EXPECT_EQ(dot.substr(dot.size() - tail.size()), tail) << dot;
}

TEST_F(FsmReportTest, CsvAndSmvListings) {
  make();
  const std::string csv = capture([&](OStream_ptr o) { BddFsm_print_fair_transitions_info(fsm, 2, o); }).first;
  std::istringstream in(csv);
  std::string line;
  // The first line is the count, which is skipped here; the column titles follow.
  std::getline(in, line);
  std::getline(in, line);
  EXPECT_EQ(line, "\"b0\"\t\"b1\"\t\"next(b0)\"\t\"next(b1)\"\tCurrID\tNextID");
  int rows = 0;
  while (std::getline(in, line)) {
    char v[4][8];
    int a, b;
    // Each %7 limit leaves room for the terminating zero in the eight-byte buffers. All six fields
    // have to match: two current values, two next values and the two state numbers.
    ASSERT_EQ(sscanf(line.c_str(), "\"%7[^\"]\"\t\"%7[^\"]\"\t\"%7[^\"]\"\t\"%7[^\"]\"\t%d\t%d", v[0], v[1], v[2], v[3],
                     &a, &b),
              6)
        << line;
    const bool b0 = std::string(v[0]) == "TRUE";
    EXPECT_EQ(std::string(v[2]), b0 ? "FALSE" : "TRUE") << line;
    EXPECT_EQ(std::string(v[3]), b0 ? "TRUE" : "FALSE") << line;
    ++rows;
  }
  EXPECT_EQ(rows, 3);

  const std::string smv = capture([&](OStream_ptr o) { BddFsm_print_fair_transitions_info(fsm, 1, o); }).first;
  // Numbering starts at 1 for transitions as well as for states. The first transition leads to a
  // state not seen before, which therefore gets number 2.
  EXPECT_NE(smv.find("------- Trans:    1 (Curr State ID: 1, Next State ID: 2) ------\n"), std::string::npos) << smv;
  EXPECT_NE(smv.find("------- Trans:    3 (Curr State ID: "), std::string::npos) << smv;
  EXPECT_EQ(occurrences(smv, "next(b0) = "), 3) << smv;
}

TEST_F(FsmReportTest, EmptyFairnessPrintsOnlyHeaderAndFooter) {
  make(false);
  auto [out, err] = capture([&](OStream_ptr o) { BddFsm_print_fair_transitions_info(fsm, 3, o); });
  EXPECT_EQ(out,
            "Fair transitions: 0 (2^-inf) out of 4 (2^2)\n"
            "strict digraph {\n"
            "{ rank = sink;\n  Legend [shape=none, margin=0, label=<\n    <TABLE BORDER=\"1\" CELLBORDER=\"0\" "
            "CELLSPACING=\"0\" CELLPADDING=\"2\">\n     <TR>\n      <TD COLSPAN=\"2\"><B>States Legend</B></TD>\n"
            "     </TR>\n </TABLE> >];\n}\n\n}");
  EXPECT_EQ(err, "");
  EXPECT_EQ(capture([&](OStream_ptr o) { BddFsm_print_fair_transitions_info(fsm, 2, o); }).first,
            "Fair transitions: 0 (2^-inf) out of 4 (2^2)\n\"b0\"\t\"b1\"\t\"next(b0)\"\t\"next(b1)\"\tCurrID\tNextID\n");
}

TEST_F(FsmReportTest, DumpNamesTheChosenSetsAndTheExpressionBits) {
  make();
  FILE* f = tmpfile();
  // The flags of this call and of the second one are opposite, so between them each set is asked
  // for once and left out once. No machine is passed, and make() has registered one in the
  // environment. The twelve-bit word shows that bit indices are printed without padding.
  EXPECT_EQ(BddFsm_dump_fsm(nullptr, t.env, uw(5, 12), "w", true, false, false, false, true, f), 0);
  const std::string dot = read_all(f);
  for (const char* name : {"\"  Init  \"", "\"  Reachables  \"", "\"  w[0]  \"", "\"  w[9]  \"", "\"  w[11]  \""}) {
    EXPECT_NE(dot.find(name), std::string::npos) << name << "\n" << dot;
  }
  for (const char* name : {"Invar", "Trans", "Fair", "w[00]"}) {
    EXPECT_EQ(dot.find(name), std::string::npos) << name;
  }
  f = tmpfile();
  EXPECT_EQ(BddFsm_dump_fsm(nullptr, t.env, nullptr, "x", false, true, true, true, false, f), 0);
  const std::string sets = read_all(f);
  for (const char* name : {"\"  Invar  \"", "\"  Trans  \"", "\"  Fair  \""}) EXPECT_NE(sets.find(name), std::string::npos);
}

// Declares its own variables instead of the two-bit machine's.
struct BigListingTest : FsmReportTest {
  // Goes past the SetUp of the two-bit machine, which would declare b0 and b1. TearDown is still
  // inherited, so a machine stored in fsm is destroyed as usual.
  void SetUp() override { BddFsmTest::SetUp(); }
};

TEST_F(BigListingTest, ListingStopsAfterTheLimitAndStillClosesTheGraph) {
  // Nine free bits: 512 states, each with 512 successors.
  RandomModel big;
  for (int k = 0; k < 9; ++k) big.bools.push_back(add_bool(("c" + std::to_string(k)).c_str()));
  commit();
  big.init = {ExprMgr_true(t.expr()), nullptr};
  big.invar = big.init;
  // Initial states, invariant and relation are all true, so every state leads to every state: 512
  // * 512 = 262144 = 2^18 transitions, four times the number of edges that get printed.
  big.trans.push_back(big.init);
  fsm = build(big, kPartitions[1]);
  auto [out, err] = capture([&](OStream_ptr o) { BddFsm_print_fair_transitions_info(fsm, 3, o); });
  EXPECT_EQ(out.find("Fair transitions: 262144 (2^18)"), 0u);
  EXPECT_EQ(occurrences(out, " -> "), 65536);
  // The notice goes to the error stream and appears once, so the graph text on the output stream
  // stays well formed.
  EXPECT_EQ(err, "warning: stopped printing earlier\n");
  // 128 sources with 512 destinations each: every state is in the legend.
  EXPECT_EQ(occurrences(out, "<TR><TD><FONT COLOR=\"blue\">"), 512);
  const std::string tail = " </TABLE> >];\n}\n\n}";
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out.substr(out.size() - 200);
}

TEST(FsmTransPrinterFormats, Names) {
  const std::vector<std::pair<const char*, int>> cases = {
      {"smv", 1}, {"csv", 2}, {"dot", 3}, {"SMV", -1}, {"", -1}, {"dots", -1}};
  for (auto [name, code] : cases) EXPECT_EQ(BddFsm_trans_printer_format_from_string(name), code) << name;
  EXPECT_STREQ(BddFsm_trans_printer_format_to_string(3), "dot");
  EXPECT_EQ(BddFsm_trans_printer_format_to_string(0), nullptr);
  int n = 0;
  BddFsmTransPrinterFormat* all = BddFsm_trans_printer_get_avail_formats(&n);
  ASSERT_EQ(n, 3);
  // The array is allocated for the caller, who has to release it with delete[].
  EXPECT_EQ(std::vector<int>(all, all + n), (std::vector<int>{1, 2, 3}));
  delete[] all;
}

}  // namespace

namespace {

// A counter from 0 to 3 that moves on when go is true and otherwise keeps its value. All four
// states are reachable with both inputs, which gives the eight fair transitions expected further
// down.
const char* const kCounterModel =
    "MODULE main\nVAR\n  x : 0..3;\nIVAR\n  go : boolean;\nASSIGN\n  init(x) := 0;\n"
    "  next(x) := go ? (x + 1) mod 4 : x;\n";

TEST(BddFsmReports, ModelStatisticsEndWithTheMachineReport) {
  ModelEnv m(kCounterModel);
  ASSERT_TRUE(m.ok);
  // Throws away whatever loading the model has printed, so that the next call returns the report
  // alone.
  m.take_out();
  EXPECT_EQ(Compile_print_usage(m.env, StreamMgr_get_output_ostream(StreamMgr_of(m.env))), 0);
  const std::string out = m.take_out();
  const size_t at = out.find("BDD nodes allocated: ");
  ASSERT_NE(at, std::string::npos) << out;
  // The search starts at the position of the node count, which proves that the machine's report
  // comes after it.
  EXPECT_NE(out.find("--------------------\nStatistics on BDD FSM machine.\nBDD nodes representing init set of "
                     "states: ",
                     at),
            std::string::npos)
      << out;
  EXPECT_EQ(m.take_err(), "");
}

TEST(BddFsmReports, FsmStatsWriteTheMachineReportToTheFile) {
  ModelEnv m(kCounterModel);
  ASSERT_TRUE(m.ok);
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Compile_print_fsm_stats(m.env, m.fsm(), f, false), 0);
  EXPECT_EQ(Compile_print_fsm_stats(m.env, nullptr, f, false), 0);  // no machine: nothing
  // After writing, the file position is at the end, so it gives the length of the text to read
  // back.
  std::string text(static_cast<size_t>(ftell(f)), '\0');
  rewind(f);
  ASSERT_EQ(fread(text.data(), 1, text.size(), f), text.size());
  fclose(f);
  // Both searches would also agree if neither text were there, so the next line asks for at least
  // one occurrence. The last one excludes a second, which shows that the call without a machine
  // wrote nothing.
  EXPECT_EQ(text.find("Statistics on BDD FSM machine.\nBDD nodes representing init set of states: "), text.find("Statistics"));
  EXPECT_NE(text.find("Statistics"), std::string::npos) << text;
  EXPECT_EQ(text.find("Statistics", text.find("Statistics") + 1), std::string::npos) << text;
}

TEST(SexpFsmNormalisedCopy, SectionsKeepTheirMeaning) {
  // The sections have conditional expressions below comparisons, so there is something for the
  // normaliser to rewrite. The copy must differ as an expression and still have the same BDD.
  ModelEnv m("MODULE main\nVAR x : 0..3; b : boolean;\nINIT (b ? x + 1 : x) = 2\n"
             "INVAR (x = 3 ? b : TRUE)\nTRANS next(x) = (b ? x : (x + 1) mod 4)\n");
  ASSERT_TRUE(m.ok);
  auto sexp = (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM);
  ASSERT_NE(sexp, nullptr);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE);
  MasterCompilePredicateNormaliser_ptr n = MasterCompilePredicateNormaliser_create(st);
  SexpFsm_ptr copy = SexpFsm_create_predicate_normalised_copy(sexp, n);
  auto dd = (DDMgr_ptr)TarvoEnv_get_value(m.env, ENV_DD_MGR);
  for (auto get : {SexpFsm_get_init, SexpFsm_get_invar, SexpFsm_get_trans}) {
    bdd_handle a = BddEnc_expr_to_bdd(m.enc(), get(sexp), nullptr);
    bdd_handle b = BddEnc_expr_to_bdd(m.enc(), get(copy), nullptr);
    EXPECT_EQ(a, b);
    bdd_free(dd, a);
    bdd_free(dd, b);
  }
  // The original keeps its own sections.
  EXPECT_NE(SexpFsm_get_init(sexp), SexpFsm_get_init(copy));
  // Only the copy belongs to this test; the original machine came from the environment and is left
  // alone.
  SexpFsm_destroy(copy);
  MasterCompilePredicateNormaliser_destroy(n);
}

TEST(BddFsmReports, SmvListingShowsStateInputAndNextState) {
  // Four states, each with two inputs leading to one successor each.
  ModelEnv m(kCounterModel);
  ASSERT_TRUE(m.ok);
  m.take_out();
  BddFsm_print_fair_transitions_info(m.fsm(), 1, StreamMgr_get_output_ostream(StreamMgr_of(m.env)));
  const std::string out = m.take_out();
  EXPECT_EQ(out.find("Fair transitions: 8 (2^3) out of 8 (2^3)\n"), 0u) << out;
  int trans = 0, inputs = 0, nexts = 0;
  // Counts the headings, the input lines and the next-state lines separately: all three totals
  // have to be 8, one for each pair of state and input.
  for (size_t p = out.find("------- Trans: "); p != std::string::npos; p = out.find("------- Trans: ", p + 1)) ++trans;
  for (size_t p = out.find("go = "); p != std::string::npos; p = out.find("go = ", p + 1)) ++inputs;
  for (size_t p = out.find("next(x) = "); p != std::string::npos; p = out.find("next(x) = ", p + 1)) ++nexts;
  EXPECT_EQ(trans, 8);
  EXPECT_EQ(inputs, 8);
  EXPECT_EQ(nexts, 8);
  EXPECT_NE(out.find("------- Trans:    8 (Curr State ID: "), std::string::npos) << out;
}

// The forward and backward images of x that p computes equal those of its
// monolithic relation: exists the current and input variables, renamed to
// current, and exists the next and input variables, each under the state
// and input constraints. Returns the expected forward image (the caller
// frees it).
bdd_handle expect_images_of_the_monolithic_relation(BddEnc_ptr enc, BddFsm_ptr p, bdd_handle x, const std::string& what)
{
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  bdd_handle cs = BddEnc_get_state_vars_cube(enc);
  bdd_handle ci = BddEnc_get_input_vars_cube(enc);
  bdd_handle cn = BddEnc_get_next_state_vars_cube(enc);
  bdd_handle mono = BddFsm_get_monolithic_trans_bdd(p);
  bdd_handle sc = BddFsm_get_state_constraints(p);
  bdd_handle ic = BddFsm_get_input_constraints(p);
  // The expected images are computed without any clustering or quantification schedule, so they
  // depend only on the relation itself. The state constraints are added to the results and not to
  // x, so callers pass an x that already satisfies them.
  bdd_handle both = bdd_and(dd, x, mono);
  bdd_and_accumulate(dd, &both, ic);
  bdd_handle si = bdd_and(dd, cs, ci);
  bdd_handle nx = bdd_forsome(dd, both, si);
  bdd_handle fwd = BddEnc_next_state_var_to_state_var(enc, nx);
  // The constraints are over current variables, so they can be added only after the renaming.
  bdd_and_accumulate(dd, &fwd, sc);
  bdd_handle got = BddFsm_get_forward_image(p, x);
  EXPECT_EQ(got, fwd) << "forward image of " << what;
  // For the backward image x has to describe the successor, so it is moved to the next-state
  // variables before it meets the relation.
  bdd_handle xn = BddEnc_state_var_to_next_state_var(enc, x);
  bdd_handle both2 = bdd_and(dd, xn, mono);
  bdd_and_accumulate(dd, &both2, ic);
  bdd_handle ni = bdd_and(dd, cn, ci);
  bdd_handle bwd = bdd_forsome(dd, both2, ni);
  bdd_and_accumulate(dd, &bwd, sc);
  bdd_handle pre = BddFsm_get_backward_image(p, x);
  EXPECT_EQ(pre, bwd) << "backward image of " << what;
  // Everything but fwd is released, including the two images that the machine returned.
  for (bdd_handle f : {cs, ci, cn, mono, sc, ic, both, si, nx, got, xn, both2, ni, bwd, pre}) bdd_free(dd, f);
  return fwd;
}

// A machine of monitor variables declared after the model's machine was
// built, in product with it: its images and preimages of a few sets are
// those of its monolithic relation, for every kind of partition on either
// side. (The monitors' machine is scheduled with the state cube of the
// encoding once the monitors are in; the model's, built before, has no
// monitor in its cubes.)
TEST(BddFsmProduct, ImagesOfAProductWithALaterMonitorMachine) {
  ModelEnv m("MODULE main\nIVAR i : boolean;\nVAR z : boolean; y : 0..2;\n"
             "ASSIGN init(z) := FALSE; next(z) := i | y = 2;\n"
             "  init(y) := 0; next(y) := case z & y < 2 : y + 1; i : 0; TRUE : y; esac;\n");
  ASSERT_TRUE(m.ok);
  TarvoEnv_ptr env = m.env;
  BddEnc_ptr enc = m.enc();
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  ExprMgr_ptr em = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  UStringMgr_ptr strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  // Looks up the shared node of a name at the top level, so the result is the same pointer that
  // the model's own expressions use.
  auto var = [&](const char* name) {
    return NodeMgr_find_node(nodes, DOT, nullptr,
                             NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, name), nullptr));
  };
  const TransType types[] = {TRANS_TYPE_MONOLITHIC, TRANS_TYPE_THRESHOLD, TRANS_TYPE_IWLS95};
  // The model's machines, one per partition, before the monitors exist.
  std::vector<BddFsm_ptr> models;
  SexpFsm_ptr msexp = (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM);
  for (TransType t : types) models.push_back(FsmBuilder_create_bdd_fsm(m.builder, enc, msexp, t));
  SymbLayer_ptr layer = SymbTable_create_layer(st, "monitors", SYMB_LAYER_POS_BOTTOM);
  node_ptr mon = var("mon");
  SymbLayer_declare_state_var(layer, mon, SymbTablePkg_boolean_type(env));
  // The boolean encoding gets the layer first, because the BDD encoding is its client and builds
  // on it.
  BaseEnc_commit_layer(BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(enc))), "monitors");
  BaseEnc_commit_layer(BASE_ENC(enc), "monitors");
  node_ptr z = var("z"), i = var("i"), y = var("y");
  auto b = [&](node_ptr e) { return BddEnc_expr_to_bdd(enc, e, nullptr); };
  node_ptr two = ExprMgr_number(em, 2);
  const node_ptr sets[] = {ExprMgr_true(em), ExprMgr_and(em, mon, ExprMgr_not(em, z)),
                           ExprMgr_not(em, mon), ExprMgr_and(em, z, ExprMgr_equal(em, y, two, st))};
  // The monitor defined one step later, in the same step, by a state
  // constraint, or only initialised.
  node_ptr next_mon = ExprMgr_next(em, mon, st), not_z = ExprMgr_not(em, z);
  // The flag says whether the definition goes to the transition relation or to the state
  // constraints. The second one reads the input i, so it goes to the relation, while the third
  // reads state variables only.
  const std::pair<node_ptr, bool> definitions[] = {
      {ExprMgr_iff(em, next_mon, ExprMgr_and(em, i, not_z)), true},
      {ExprMgr_iff(em, mon, ExprMgr_and(em, i, not_z)), true},
      {ExprMgr_iff(em, mon, not_z), false},
      {nullptr, true},
  };
  for (size_t d = 0; d < sizeof definitions / sizeof definitions[0]; ++d) {
    const auto [definition, as_trans] = definitions[d];
    FlatHierarchy_ptr h = FlatHierarchy_create(st);
    FlatHierarchy_add_var(h, mon);
    FlatHierarchy_add_init(h, mon);
    if (definition != nullptr && as_trans) FlatHierarchy_add_trans(h, definition);
    if (definition != nullptr && !as_trans) FlatHierarchy_add_invar(h, definition);
    SexpFsm_ptr s = SexpFsm_create(h, FlatHierarchy_get_vars(h));
    for (TransType mine : types) {
      for (size_t k = 0; k < models.size(); ++k) {
        SCOPED_TRACE(std::string(TransType_to_string(mine)) + " x " + TransType_to_string(types[k]) + ", monitor " +
                     std::to_string(d));
        // The product changes its first argument, so the monitor's machine is built anew for every
        // pair. The model's machines are only read and serve all rounds.
        BddFsm_ptr p = FsmBuilder_create_bdd_fsm(m.builder, enc, s, mine);
        BddFsm_apply_synchronous_product(p, models[k]);
        bdd_handle init = BddFsm_get_init(p);
        bdd_handle sc = BddFsm_get_state_constraints(p);
        for (int j = -1; j < (int)(sizeof sets / sizeof sets[0]); ++j) {
          // Index -1 stands for the initial states of the product. The handle is duplicated so
          // that x can be changed and freed like the others, while init stays valid.
          bdd_handle x = j < 0 ? bdd_dup(init) : b(sets[j]);
          bdd_and_accumulate(dd, &x, sc);
          bdd_handle fwd = expect_images_of_the_monolithic_relation(enc, p, x, "set " + std::to_string(j));
          for (bdd_handle f : {x, fwd}) bdd_free(dd, f);
        }
        for (bdd_handle f : {init, sc}) bdd_free(dd, f);
        BddFsm_destroy(p);
      }
    }
    SexpFsm_destroy(s);
    FlatHierarchy_destroy(h);
  }
  for (BddFsm_ptr f : models) BddFsm_destroy(f);
}

// The machine of a rewriter's monitors in product with the model's BDD
// machine is the machine the rewriter builds from the scalar machines:
// the same relation, initial states and images of the initial states.
TEST(BddFsmProduct, MonitorsOfARewriterInProductWithTheModel) {
  ModelEnv m("MODULE main\nIVAR i : boolean;\nVAR z : 0..3; y : boolean;\n"
             "ASSIGN init(z) := 0; next(z) := case i & z < 3 : z + 1; y : 0; TRUE : z; esac;\n"
             "  init(y) := FALSE; next(y) := !y;\n");
  ASSERT_TRUE(m.ok);
  TarvoEnv_ptr env = m.env;
  BddEnc_ptr enc = m.enc();
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  const char* props[] = {"G (i -> z < 2)", "G (next(z) = z | i)", "F (i & y)"};
  for (int meth : {0, 1}) for (const char* text : props) {
    SCOPED_TRACE(std::string(text) + " method " + std::to_string(meth));
    Prop_ptr prop = Prop_create_from_string(env, text, Prop_Ltl);
    // The property is given the model's machine before the rewriter is created, since the
    // reference machine is to be based on the same model.
    Prop_set_bdd_fsm(prop, m.fsm());
    Prop_Rewriter_ptr rw = Prop_Rewriter_create(env, prop, (PropRewriteMethod)meth, PROP_REWRITE_INPUT_NEXT, PROP_FSM_BDD, enc);
    Prop_ptr r = Prop_Rewriter_rewrite(rw);
    BddFsm_ptr ref = Prop_get_bdd_fsm(r);
    FlatHierarchy_ptr h = Prop_Rewriter_get_flat_hierarchy(rw);
    ASSERT_NE(h, nullptr);
    SexpFsm_ptr s = SexpFsm_create(h, FlatHierarchy_get_vars(h));
    for (TransType t : {TRANS_TYPE_MONOLITHIC, TRANS_TYPE_THRESHOLD, TRANS_TYPE_IWLS95}) {
      BddFsm_ptr p = FsmBuilder_create_bdd_fsm(m.builder, enc, s, t);
      BddFsm_apply_synchronous_product(p, m.fsm());
      bdd_handle a = BddFsm_get_monolithic_trans_bdd(p), b = BddFsm_get_monolithic_trans_bdd(ref);
      // Equal handles mean equal relations, as both machines use the same BDD manager. How the
      // clusters are split may still differ, and therefore the images are compared as well.
      EXPECT_EQ(a, b) << "mono " << t;
      bdd_handle i1 = BddFsm_get_init(p), i2 = BddFsm_get_init(ref);
      EXPECT_EQ(i1, i2) << "init " << t;
      bdd_handle f1 = BddFsm_get_forward_image(p, i1), f2 = BddFsm_get_forward_image(ref, i2);
      EXPECT_EQ(f1, f2) << "fwd " << t;
      bdd_handle b1 = BddFsm_get_backward_image(p, i1), b2 = BddFsm_get_backward_image(ref, i2);
      EXPECT_EQ(b1, b2) << "bwd " << t;
      for (bdd_handle x : {a, b, i1, i2, f1, f2, b1, b2}) bdd_free(dd, x);
      BddFsm_destroy(p);
    }
    SexpFsm_destroy(s);
    // The clean-up goes from the rewriter to the property it was created from: the original
    // property is updated while the rewriter still exists, and destroyed last.
    Prop_Rewriter_update_original_property(rw);
    Prop_Rewriter_destroy(rw);
    Prop_destroy(prop);
  }
}

// The LTL check's product (tableau, step invariants, the machine of the
// rewritten property with its monitors over an input) under every
// partition: the images of the first reachable layers are those of its
// monolithic relation.
TEST(BddFsmProduct, LtlTableauProductImagesUnderEveryPartition) {
  const char* props[] = {"G (i -> z < 2)", "G (next(z) = z | i)", "F (i & y)", "G F (i -> y)", "G z < 3"};
  // Every partition method, with and without the step invariants split off.
  for (int n = 0; n < 3 * 2 * 5; ++n) {
    // One counter encodes all three choices. For n = 17 the method is 17 / 10 = 1, 17 / 5 = 3 is
    // odd and turns splitting on, and 17 % 5 = 2 selects "F (i & y)".
    const int pm = n / 10;
    const bool split = (n / 5) % 2 == 1;
    const char* text = props[n % 5];
    ModelEnv m("MODULE main\nIVAR i : boolean;\nVAR z : 0..3; y : boolean;\n"
               "ASSIGN init(z) := 0; next(z) := case i & z < 3 : z + 1; y : 0; TRUE : z; esac;\n"
               "  init(y) := FALSE; next(y) := !y;\n");
    ASSERT_TRUE(m.ok);
    TarvoEnv_ptr env = m.env;
    // Has to be set before the check is built below, since that step makes the product. A new
    // model environment for each round keeps the setting from reaching the next one.
    set_partition_method(OptsHandler_of(env), pm);
    BddEnc_ptr enc = m.enc();
    DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
    SCOPED_TRACE(std::string(text) + " pm " + std::to_string(pm) + " split " + std::to_string(split));
    Prop_ptr prop = Prop_create_from_string(env, text, Prop_Ltl);
    Ltl_StructCheckLtlSpec_ptr c = Ltl_StructCheckLtlSpec_create(env, prop);
    Ltl_StructCheckLtlSpec_set_split_invariants(c, split);
    Ltl_StructCheckLtlSpec_build(c, false);
    BddFsm_ptr p = Ltl_StructCheckLtlSpec_get_fsm(c);
    bdd_handle init = BddFsm_get_init(p);
    bdd_handle sc = BddFsm_get_state_constraints(p);
    bdd_handle x = bdd_and(dd, init, sc);
    for (int step = 0; step < 4; ++step) {
      bdd_handle fwd = expect_images_of_the_monolithic_relation(enc, p, x, "step " + std::to_string(step));
      // The set grows by its own image, so round k starts from the states reached in at most k
      // steps. Four rounds are run, whether or not a fixpoint comes earlier.
      bdd_handle nxt = bdd_or(dd, x, fwd);
      for (bdd_handle f : {x, fwd}) bdd_free(dd, f);
      x = nxt;
    }
    for (bdd_handle f : {x, init, sc}) bdd_free(dd, f);
    // The check runs on the same structure after its images were inspected. Its verdict is not
    // compared here, and the text it prints is thrown away at the end of the round.
    Ltl_StructCheckLtlSpec_check(c);
    Ltl_StructCheckLtlSpec_destroy(c);
    Prop_destroy(prop);
    m.take_out();
  }
}

}  // namespace

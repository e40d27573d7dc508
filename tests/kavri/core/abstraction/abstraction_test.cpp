// Predicate abstraction: the manager's layers and maps, and on generated
// finite models every back end's abstract machine against the others and
// against the concrete reachable states enumerated one by one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "../../../tarvo/core/mc/model_env.h"
#include "campaign.h"
#include "kavri/core/abstraction/AbstractionMgr.h"
#include "kavri/core/abstraction/abstraction.h"
#include "kavri/core/qe/qe.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/StreamMgr.h"
#include <unistd.h>
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/utils/BiMap.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/array.h"

namespace {

// A model with the quantifier-elimination and abstraction packages started.
struct AbsEnv {
  // The destructor body of this struct runs before its members are destroyed, so both packages are
  // shut down while the model's environment still exists.
  ModelEnv m;
  // Stays false when the model text did not build. The destructor then skips the two quit calls,
  // whose packages were not started.
  bool started = false;
  explicit AbsEnv(const std::string& text) : m(text)
  {
    if (!m.ok) return;
    // Quantifier elimination is started before abstraction, and the destructor stops them in the
    // opposite order.
    Qe_init(m.env);
    Abstraction_init(m.env);
    started = true;
  }
  ~AbsEnv()
  {
    if (started) {
      Abstraction_quit(m.env);
      Qe_quit(m.env);
    }
  }
  // The manager is looked up in the environment at each call, so it exists only between
  // Abstraction_init and Abstraction_quit, that is, while started is true.
  AbstractionMgr_ptr mgr() const { return AbstractionMgr_of(m.env); }
  SymbTable_ptr st() const { return (SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE); }
  // Turns text into an expression the manager can use as a key: parse, drop the wrapper node,
  // flatten with defines expanded, then normalize. The tests depend on the normalizing: they write
  // the same text again, as with "x = 1" or "next(x) != x", and expect to find the variable of the
  // predicate added earlier. Text that does not parse gives nullptr.
  node_ptr expr(const std::string& text) const
  {
    node_ptr parsed = nullptr;
    // Expressions with next values are read as transition expressions.
    const bool next = text.find("next(") != std::string::npos;
    // The parser is chosen by searching for the exact characters "next(", so a test has to write
    // "next(x)" with no space before the bracket. With a space, the text would go to the parser of
    // simple expressions.
    const int failed = next ? Parser_ReadNextExprFromString(m.env, text.c_str(), &parsed)
                            : Parser_ReadSimpExprFromString(m.env, text.c_str(), &parsed);
    if (failed != 0 || parsed == nullptr) return nullptr;
    // The parser hands back the expression under a SIMPWFF or NEXTWFF node. It is taken off, so
    // that what is normalized is the bare expression.
    if (node_get_type(parsed) == SIMPWFF || node_get_type(parsed) == NEXTWFF) parsed = car(parsed);
    auto norm = (MasterNormalizer_ptr)TarvoEnv_get_value(m.env, ENV_NODE_NORMALIZER);
    return MasterNormalizer_normalize_node(norm, Compile_FlattenSexpExpandDefine(st(), parsed, nullptr));
  }
};

// The three results of one abstraction. The handles belong to the decision diagram manager of the
// abstract environment, not to the machine they were read from, so they can outlive the machine
// and are given back with release().
struct Abstract {
  bdd_handle init = nullptr;
  bdd_handle trans = nullptr;
  bdd_handle reach = nullptr;
};

// `hybrid` sets options of the hybrid back end: 1 partitioning, 2
// disjunct pruning, 4 a threshold of 2, 8 backjumping.
AbstractionOpts opts_for(TarvoEnv_ptr env, int engine, QeTruxEngine smt, int hybrid = 0)
{
  // Starts from the defaults of the environment, so whatever is not assigned below keeps its
  // default value.
  AbstractionOpts o = Abstraction_get_default(env);
  o.engine = engine;
  o.smt.engine = smt;
  // The bits are independent and can be added up. For example, 7 is 1 + 2 + 4: partitioning,
  // pruning and the threshold are on and backjumping is off, while 8 turns on backjumping alone.
  o.hybrid.partitioning = hybrid & 1;
  o.hybrid.dagostino = hybrid & 2;
  o.hybrid.threshold_enabled = hybrid & 4;
  // Written whether or not bit 4 is given; the field above says whether a threshold is wanted.
  o.hybrid.threshold_value = 2;
  o.hybrid.backjumping = hybrid & 8;
  return o;
}

// Makes the abstraction with one engine and keeps its BDDs.
Abstract make(AbsEnv& a, int input_mask, AbstractionOpts o)
{
  // The order matters here: the input mask is set first, the machine is made, its BDDs are read,
  // and only then is it unmade. The mask stays on the manager afterwards, so later calls of
  // AbstractionMgr_make see the last one given.
  AbstractionMgr_ptr mgr = a.mgr();
  AbstractionMgr_set_input_mask(mgr, input_mask);
  AbstractionMgr_make(mgr, o);
  TarvoEnv_ptr aenv = AbstractionMgr_get_abstract_environment(mgr);
  // The machine is published in the abstract environment, not returned by the manager, and it is
  // gone from there after AbstractionMgr_unmake.
  auto fsm = (BddFsm_ptr)TarvoEnv_get_value(aenv, ENV_BDD_FSM);
  Abstract r;
  r.init = BddFsm_get_init(fsm);
  r.trans = BddFsm_get_monolithic_trans_bdd(fsm);
  // Reachability is computed from the machine, so it has to be asked for before the unmake below.
  r.reach = BddFsm_get_reachable_states(fsm);
  // Clears the abstract environment for the next engine, which lets several results be collected
  // from one manager and compared. The three handles stay valid, because each holds its own
  // reference.
  AbstractionMgr_unmake(mgr);
  return r;
}

// Call this once for each Abstract and while its AbsEnv still lives, since the diagram manager is
// found through the environment. The handles in r are not reset, so r must not be used again
// afterwards.
void release(AbsEnv& a, Abstract& r)
{
  TarvoEnv_ptr aenv = AbstractionMgr_get_abstract_environment(a.mgr());
  auto dd = (DDMgr_ptr)TarvoEnv_get_value(aenv, ENV_DD_MGR);
  bdd_free(dd, r.init);
  bdd_free(dd, r.trans);
  bdd_free(dd, r.reach);
}

TEST(AbstractionMgr, LayersMapsAndMasks)
{
  // Each variable has a purpose: x carries the predicate, and e has five values, so its encoding
  // takes several bits and two of them can be mirrored separately.
  AbsEnv a("MODULE main\nVAR x : 0..5; e : {p, q, r, s, t}; b : boolean;\nASSIGN init(x) := 0;\n");
  ASSERT_TRUE(a.m.ok);
  AbstractionMgr_ptr mgr = a.mgr();
  // These are the values of a new manager, so they have to be read before make() changes the input
  // mask further down.
  EXPECT_EQ(AbstractionMgr_get_input_mask(mgr), 2);
  EXPECT_EQ(AbstractionMgr_get_output_mask(mgr), 7);
  EXPECT_FALSE(AbstractionMgr_has_been_made(mgr));
  TarvoEnv_ptr aenv = AbstractionMgr_get_abstract_environment(mgr);
  auto ast = (SymbTable_ptr)TarvoEnv_get_value(aenv, ENV_SYMB_TABLE);
  // The first layer is there before any abstraction is made. Variables of predicates and mirrors
  // can thus be declared in the abstract symbol table at once, as the checks on av below show.
  EXPECT_TRUE(SymbTable_has_layer(ast, "model00"));
  EXPECT_TRUE(SymbTable_is_layer_in_class(ast, "model00", "Model Class"));

  node_ptr p = a.expr("x < 3");
  AbstractionMgr_add_predicate(mgr, p);
  EXPECT_TRUE(AbstractionMgr_has_predicate(mgr, p));
  node_ptr av = AbstractionMgr_get_abstract_variable(mgr, p);
  ASSERT_NE(av, nullptr);
  EXPECT_TRUE(SymbTable_is_symbol_state_var(ast, av));
  // A comparison of node addresses, not of structure: the map has to return the very node that was
  // added.
  EXPECT_EQ(AbstractionMgr_get_predicate(mgr, av), p);

  // Two bits of one scalar: one abstract declaration, two pairs.
  auto benc = (BoolEnc_ptr)TarvoEnv_get_value(a.m.env, ENV_BOOL_ENCODER);
  (void)benc;
  // Five values cannot be encoded in two bits, so asking for at least two bits below is no
  // restriction on the encoder.
  node_ptr e = a.expr("e");
  NodeList_ptr bits = BoolEnc_get_var_bits((BoolEnc_ptr)TarvoEnv_get_value(a.m.env, ENV_BOOL_ENCODER), e);
  ASSERT_GE(NodeList_get_length(bits), 2);
  auto b0 = (node_ptr)NodeList_get_elem_at(bits, NodeList_get_first_iter(bits));
  auto b1 = (node_ptr)NodeList_get_elem_at(bits, ListIter_get_next(NodeList_get_first_iter(bits)));
  AbstractionMgr_add_mirror(mgr, b0);
  AbstractionMgr_add_mirror(mgr, b1);
  // Frees the list cells only. The nodes b0 and b1 belong to the environment and are still used
  // below.
  NodeList_destroy(bits);
  EXPECT_EQ(NodeList_get_length(abstractionmgr_get_mirrors(mgr)), 2);
  EXPECT_TRUE(AbstractionMgr_has_mirror(mgr, b0));
  // The query accepts a mirror under either name, the concrete bit or its abstract counterpart.
  EXPECT_TRUE(AbstractionMgr_has_mirror(mgr, AbstractionMgr_get_abstract_variable(mgr, b0)));
  // What is declared on the abstract side is the whole scalar e, not its bits. E2E_port_node gives
  // the node that stands for e in the other environment, since nodes of the two environments are
  // not interchangeable.
  EXPECT_TRUE(SymbTable_is_symbol_state_var(ast, E2E_port_node(a.m.env, aenv, e)));

  // The same abstraction is made twice with no change of precision between, to show that repeating
  // it alters the layers but not the result.
  Abstract r1 = make(a, 1, opts_for(a.m.env, ABSTRACTION_ENGINE_BDD, QE_TRUX_FM));
  Abstract r2 = make(a, 1, opts_for(a.m.env, ABSTRACTION_ENGINE_BDD, QE_TRUX_FM));
  EXPECT_TRUE(SymbTable_has_layer(ast, "model01"));
  EXPECT_TRUE(SymbTable_has_layer(ast, "model02"));
  // The initial model00 and one further layer for each of the two makes: 1 + 2 = 3.
  EXPECT_EQ(AbstractionMgr_get_layer_count(mgr), 3u);
  // BDDs of one manager are canonical, so equal handles mean equal functions. The comparisons of
  // back ends in the other tests rest on this too.
  EXPECT_EQ(r1.init, r2.init);
  EXPECT_EQ(r1.trans, r2.trans);
  release(a, r1);
  release(a, r2);
}


// A random finite model over x, y : 0..3 and b : boolean, with an input.
std::string random_model(std::mt19937& rng)
{
  // The conditions may read the input i, but the initial values and the invariant may not, so i
  // influences steps only.
  const char* conds[] = {"b", "!b", "x < y", "x = 2", "y > 0", "x = y", "i", "!i & x > 1"};
  // Every entry stays within 0..3 for x and y in that range: 3 + 1 gives 4 mod 4 = 0, and 3 + 3
  // gives 6 mod 4 = 2. A value outside the range would be an error in the model. The sets make a
  // step nondeterministic.
  const char* vals[] = {"x", "y", "(x + 1) mod 4", "(y + 1) mod 4", "0", "3", "{0, 1}", "{x, y}", "(x + y) mod 4"};
  // Takes the array by reference, so that sizeof gives its full size and new entries are picked up
  // without a count to keep in step. A plain pointer would give a wrong length.
  auto pick = [&](auto& arr) { return std::string(arr[rng() % (sizeof(arr) / sizeof(arr[0]))]); };
  // The last arm has the condition TRUE, so the case expression has a value for every state and
  // input, whatever the first two conditions are.
  auto next_of = [&]() {
    return "case " + pick(conds) + " : " + pick(vals) + "; " + pick(conds) + " : " + pick(vals) + "; TRUE : " +
           pick(vals) + "; esac";
  };
  // b gets no initial value in the text, so runs start with either value of it.
  std::string m = "MODULE main\nVAR x : 0..3; y : 0..3; b : boolean;\nIVAR i : boolean;\nASSIGN\n";
  m += "init(x) := " + std::string(rng() % 2 ? "0" : "{0, 2}") + ";\n";
  m += "init(y) := " + std::string(rng() % 2 ? "1" : "{0, 3}") + ";\n";
  m += "next(x) := " + next_of() + ";\n";
  m += "next(y) := " + next_of() + ";\n";
  // One time in three b is free at the next step. Otherwise it follows a condition, which can read
  // the input.
  m += "next(b) := " + (rng() % 3 == 0 ? std::string("{TRUE, FALSE}") : pick(conds)) + ";\n";
  // Rules out the state pairs with x = 3 and y = 3 in about a third of the models. This is why the
  // transition check further down has to look at reachability as well as at the relation.
  if (rng() % 3 == 0) m += "INVAR x != 3 | y != 3;\n";
  return m;
}

struct Cfg {
  // Passed to AbstractionMgr_set_input_mask. The tables here use 1 with the BDD engine and 2 with
  // the other engines.
  int mask;
  int engine;
  QeTruxEngine smt;
  const char* name;
  // Last and with a default, so that rows for the other engines can leave it out.
  int hybrid = 0;
};

// For each seed a model and a precision are drawn, every configuration abstracts it, and the
// results are compared with those of cfgs[0]. The checks against concrete states and transitions
// then use results[0] alone, since the others have just been compared with it. The list must
// therefore not be empty, and its first entry should be the reference.
void check_back_ends(const std::vector<Cfg>& cfgs, int models)
{
  // The number of entries is repeated in the draw below as rng() % 7, so the two have to be
  // changed together.
  const char* preds[] = {"x < 2", "x = y", "y = 0", "x > y", "x + y = 3", "b & x = 1", "y != 2"};
  int compared = 0;
  int states = 0;
  int transitions = 0;
  for (int seed = 1; seed <= models; ++seed) {
    // One generator, seeded with the loop counter, supplies the model text and then the predicates
    // and mirrors. The seed in a failure message thus names the whole case. An extra draw anywhere
    // shifts all the choices after it.
    std::mt19937 rng(seed);
    const std::string text = random_model(rng);
    AbsEnv a(text);
    // A fatal assertion leaves this function, so the remaining seeds are not run.
    ASSERT_TRUE(a.m.ok) << text;
    AbstractionMgr_ptr mgr = a.mgr();
    // Between one and three draws. A predicate drawn twice is skipped below, so the precision may
    // have fewer predicates than npreds.
    const int npreds = 1 + rng() % 3;
    for (int k = 0; k < npreds; ++k) {
      node_ptr p = a.expr(preds[rng() % 7]);
      if (!AbstractionMgr_has_predicate(mgr, p)) AbstractionMgr_add_predicate(mgr, p);
    }
    // Input predicates: read the input or the next state, tied to the
    // predicate on each transition.
    const char* step_preds[] = {"next(x) = x", "i & x = 1", "next(y) != y | i", "next(x) < y", "next(b) = b"};
    const int nstep = rng() % 3;
    for (int k = 0; k < nstep; ++k) {
      // As above, the 5 is the length of the list of step predicates.
      node_ptr p = a.expr(step_preds[rng() % 5]);
      // The membership test is the same one used for ordinary predicates: both kinds are kept in
      // one map, and the loops over plist below meet both.
      if (!AbstractionMgr_has_predicate(mgr, p)) AbstractionMgr_add_input_predicate(mgr, p);
    }
    // Mirrors are varied separately from the predicates: b in half of the models, and one bit of y
    // in a third. A single mirrored bit leaves the rest of y to be abstracted away.
    if (rng() % 2) AbstractionMgr_add_mirror(mgr, a.expr("b"));
    if (rng() % 3 == 0) {
      NodeList_ptr bits = BoolEnc_get_var_bits((BoolEnc_ptr)TarvoEnv_get_value(a.m.env, ENV_BOOL_ENCODER), a.expr("y"));
      AbstractionMgr_add_mirror(mgr, (node_ptr)NodeList_get_elem_at(bits, NodeList_get_first_iter(bits)));
      NodeList_destroy(bits);
    }
    std::vector<Abstract> results;
    // The manager is reused from one configuration to the next with the same precision, so a
    // difference between two results can come only from the engine and its options.
    for (const Cfg& c : cfgs) results.push_back(make(a, c.mask, opts_for(a.m.env, c.engine, c.smt, c.hybrid)));
    for (size_t k = 1; k < results.size(); ++k) {
      EXPECT_EQ(results[k].init, results[0].init) << cfgs[k].name << " seed " << seed << "\n" << text;
      {
        // Wanted for the failure message only. It prints 1 when the differing relation still
        // contains the reference, which means it is too coarse, and 0 when it has lost
        // transitions.
        auto add0 = (DDMgr_ptr)TarvoEnv_get_value(AbstractionMgr_get_abstract_environment(mgr), ENV_DD_MGR);
        EXPECT_EQ(results[k].trans, results[0].trans)
            << cfgs[k].name << " seed " << seed << " contains the exact relation: "
            << bdd_leq(add0, results[0].trans, results[k].trans) << "\n" << text;
      }
      ++compared;
    }

    // Every concrete reachable state's abstraction is abstract-reachable.
    TarvoEnv_ptr aenv = AbstractionMgr_get_abstract_environment(mgr);
    // From here on two diagram managers are in use, cdd for the concrete model and add for the
    // abstract one. A handle must be combined and freed with the manager it came from.
    auto cenc = a.m.enc();
    auto aenc = (BddEnc_ptr)TarvoEnv_get_value(aenv, ENV_BDD_ENCODER);
    DDMgr_ptr cdd = BddEnc_get_dd_manager(cenc);
    DDMgr_ptr add = BddEnc_get_dd_manager(aenc);
    bdd_handle creach = BddFsm_get_reachable_states(a.m.fsm());
    BiMap_ptr pmap = abstractionmgr_get_predicate_map(mgr);
    BiMap_ptr mmap = abstractionmgr_get_mirror_map(mgr);
    // The domains are the concrete expressions; looking one up in its map gives the abstract
    // variable.
    NodeList_ptr plist = BiMap_domain(pmap);
    NodeList_ptr mlist = BiMap_domain(mmap);
    // All 4 * 4 * 2 = 32 value combinations are tried, and those outside the reachable set are
    // skipped.
    for (int x = 0; x < 4; ++x) {
      for (int y = 0; y < 4; ++y) {
        for (int b = 0; b < 2; ++b) {
          const std::string st = "x = " + std::to_string(x) + " & y = " + std::to_string(y) + (b ? " & b" : " & !b");
          // s fixes x, y and b, so it is exactly one concrete state, for instance "x = 2 & y = 0 &
          // !b".
          bdd_handle s = BddEnc_expr_to_bdd(cenc, a.expr(st), nullptr);
          bdd_handle sr = bdd_and(cdd, s, creach);
          const bool reachable = !bdd_is_false(cdd, sr);
          bdd_free(cdd, sr);
          if (!reachable) {
            bdd_free(cdd, s);
            continue;
          }
          ++states;
          // Starts as true and is narrowed by one literal for each predicate and mirror, ending as
          // the cube of the abstract state that belongs to s.
          bdd_handle abs = bdd_true(add);
          // Finds the value of a concrete expression in s by checking whether the two overlap,
          // then adds the abstract variable or its negation to the cube. For an expression over x,
          // y and b alone, an overlap with a single state is the same as being true there. An
          // input predicate is not settled by s, and its literal says nothing about the abstract
          // state.
          auto constrain = [&](node_ptr concrete, node_ptr abstract_var) {
            bdd_handle c = BddEnc_expr_to_bdd(cenc, concrete, nullptr);
            bdd_handle cs = bdd_and(cdd, c, s);
            const bool holds = !bdd_is_false(cdd, cs);
            bdd_free(cdd, c);
            bdd_free(cdd, cs);
            bdd_handle v = BddEnc_expr_to_bdd(aenc, abstract_var, nullptr);
            // With x = 2, the predicate "x < 2" has no overlap with s, so its abstract variable
            // goes in negated.
            if (!holds) {
              bdd_handle nv = bdd_not(add, v);
              bdd_free(add, v);
              v = nv;
            }
            bdd_and_accumulate(add, &abs, v);
            // The accumulation updates abs in place and leaves v to the caller.
            bdd_free(add, v);
          };
          for (ListIter_ptr it = NodeList_get_first_iter(plist); !ListIter_is_end(it); it = ListIter_get_next(it)) {
            auto p = (node_ptr)NodeList_get_elem_at(plist, it);
            constrain(p, (node_ptr)BiMap_get(pmap, p));
          }
          for (ListIter_ptr it = NodeList_get_first_iter(mlist); !ListIter_is_end(it); it = ListIter_get_next(it)) {
            auto mv = (node_ptr)NodeList_get_elem_at(mlist, it);
            constrain(mv, (node_ptr)BiMap_get(mmap, mv));
          }
          // An empty intersection would mean that a state the model can reach has no counterpart
          // in the abstraction, so a property shown on the abstraction would not carry over.
          bdd_handle hit = bdd_and(add, abs, results[0].reach);
          EXPECT_FALSE(bdd_is_false(add, hit)) << st << " seed " << seed << "\n" << text;
          bdd_free(add, hit);
          bdd_free(add, abs);
          bdd_free(cdd, s);
        }
      }
    }
    // Every concrete transition between reachable states (with the values
    // of the input predicates on it) is an abstract transition.
    bdd_handle ctrans = BddFsm_get_monolithic_trans_bdd(a.m.fsm());
    // Runs only when input predicates were drawn. There are 32 * 32 * 2 = 2048 candidate steps for
    // a model, each with several BDDs to build, which is much more work than the check of states.
    for (int from = 0; from < 32 && nstep > 0; ++from) {
      for (int to = 0; to < 32; ++to) {
        for (int in = 0; in < 2; ++in) {
          // Decodes a number from 0 to 31 into a state: x is code % 4, y is code / 4 % 4 and b is
          // code / 16. For example, 22 gives x = 2, y = 1 and b true. With next set, the same
          // values are written for the following state.
          auto state = [](int code, bool next) {
            auto v = [&](const char* name) { return next ? std::string("next(") + name + ")" : std::string(name); };
            return v("x") + " = " + std::to_string(code % 4) + " & " + v("y") + " = " + std::to_string(code / 4 % 4) +
                   " & " + (code / 16 ? "" : "!") + v("b");
          };
          const std::string t = state(from, false) + " & " + (in ? "i" : "!i") + " & " + state(to, true);
          // Fixes the source state, the input and the target state together, so a predicate that
          // reads the input or the next state has one definite value on it.
          bdd_handle tb = BddEnc_expr_to_bdd(cenc, a.expr(t), nullptr);
          bdd_handle step = bdd_and(cdd, tb, ctrans);
          // A step between reachable states (the transition relation
          // alone leaves the invariant of the next state out).
          bdd_handle sb = BddEnc_expr_to_bdd(cenc, a.expr(state(from, false)), nullptr);
          // The target is written here without next, because the reachable set is over
          // current-state variables.
          bdd_handle sn = BddEnc_expr_to_bdd(cenc, a.expr(state(to, false)), nullptr);
          // Three conditions: the step is in the transition relation, and both of its ends are
          // reachable.
          const bool concrete =
              !bdd_is_false(cdd, step) && bdd_intersected(cdd, sb, creach) && bdd_intersected(cdd, sn, creach);
          bdd_free(cdd, sb);
          bdd_free(cdd, sn);
          bdd_free(cdd, step);
          if (!concrete) {
            bdd_free(cdd, tb);
            continue;
          }
          ++transitions;
          // The abstract cube of the transition: each predicate's value on
          // it (an input predicate once, a state predicate before and after).
          bdd_handle abs = bdd_true(add);
          // Does the work of constrain above, but on a full step. The cube tb also fixes the input
          // and the next state, so an overlap settles the truth of input predicates and of next
          // versions too.
          auto value_on = [&](node_ptr concrete_expr, node_ptr abstract_expr) {
            bdd_handle c = BddEnc_expr_to_bdd(cenc, concrete_expr, nullptr);
            const bool holds = bdd_intersected(cdd, c, tb);
            bdd_free(cdd, c);
            bdd_handle v = BddEnc_expr_to_bdd(aenc, abstract_expr, nullptr);
            if (!holds) {
              bdd_handle nv = bdd_not(add, v);
              bdd_free(add, v);
              v = nv;
            }
            bdd_and_accumulate(add, &abs, v);
            bdd_free(add, v);
          };
          // The next version of an expression has to be built by the expression manager of its own
          // environment and with that environment's symbol table, so both pairs are needed.
          auto aem = (ExprMgr_ptr)TarvoEnv_get_value(aenv, ENV_EXPR_MANAGER);
          auto ast = (SymbTable_ptr)TarvoEnv_get_value(aenv, ENV_SYMB_TABLE);
          auto cem = (ExprMgr_ptr)TarvoEnv_get_value(a.m.env, ENV_EXPR_MANAGER);
          for (ListIter_ptr it = NodeList_get_first_iter(plist); !ListIter_is_end(it); it = ListIter_get_next(it)) {
            auto p = (node_ptr)NodeList_get_elem_at(plist, it);
            auto v = (node_ptr)BiMap_get(pmap, p);
            value_on(p, v);
            // An input predicate is represented by an abstract input variable, which belongs to
            // the step and has no next version, so it contributes one literal. A state predicate
            // contributes two.
            if (!SymbTable_is_symbol_input_var(ast, v)) value_on(ExprMgr_next(cem, p, a.st()), ExprMgr_next(aem, v, ast));
          }
          for (ListIter_ptr it = NodeList_get_first_iter(mlist); !ListIter_is_end(it); it = ListIter_get_next(it)) {
            auto mv = (node_ptr)NodeList_get_elem_at(mlist, it);
            auto v = (node_ptr)BiMap_get(mmap, mv);
            value_on(mv, v);
            // The mirrors drawn here, b and a bit of y, are state variables, so both versions
            // exist and no test is needed.
            value_on(ExprMgr_next(cem, mv, a.st()), ExprMgr_next(aem, v, ast));
          }
          bdd_free(cdd, tb);
          // abs is a single abstract step. If the relation does not contain it, the abstraction
          // has dropped a behaviour of the model.
          EXPECT_TRUE(bdd_intersected(add, abs, results[0].trans)) << t << " seed " << seed << "\n" << text;
          bdd_free(add, abs);
        }
      }
    }
    bdd_free(cdd, ctrans);
    bdd_free(cdd, creach);
    // Done inside the loop, while the environment of this seed still exists.
    for (Abstract& r : results) release(a, r);
  }
  // The totals show how much was really compared: the number of models alone does not tell how
  // many states were reachable or how many models had input predicates.
  printf("abstraction: %d models, %d back-end comparisons, %d reachable states and %d transitions checked\n", models,
         compared, states, transitions);
}

int model_count(int fallback) { return zelk_test::campaign_rounds(fallback, fallback); }

TEST(Abstraction, BackEndsAgreeAndOverApproximate)
{
  // The BDD engine comes first and so is the reference. Each model then gives six comparisons, 240
  // for 40 models. Option 7 in the fifth row combines partitioning, pruning and the threshold of
  // 2.
  check_back_ends({{1, ABSTRACTION_ENGINE_BDD, QE_TRUX_FM, "bdd"},
                   {2, ABSTRACTION_ENGINE_TRUX, QE_TRUX_ALLSMT, "allsmt"},
                   {2, ABSTRACTION_ENGINE_TRUX, QE_TRUX_FM, "fm"},
                   {2, ABSTRACTION_ENGINE_HYBRID, QE_TRUX_FM, "hybrid"},
                   {2, ABSTRACTION_ENGINE_HYBRID, QE_TRUX_FM, "hybrid partitioned, pruned, threshold", 7},
                   {2, ABSTRACTION_ENGINE_HYBRID, QE_TRUX_FM, "hybrid backjumping", 8},
                   {2, ABSTRACTION_ENGINE_STRUCTURAL, QE_TRUX_FM, "structural"}},
                  model_count(40));
}

TEST(AbstractionMake, OutputMasksAndExpressionCache)
{
  // x counts 0, 1, ..., 5, 0 and b records whether x was 2 one step before. Abstracting this with
  // one predicate and one mirror is enough to fill each of the outputs.
  AbsEnv a("MODULE main\nVAR x : 0..5; b : boolean;\nASSIGN init(x) := 0; next(x) := (x + 1) mod 6; next(b) := x = 2;\n");
  ASSERT_TRUE(a.m.ok);
  AbstractionMgr_ptr mgr = a.mgr();
  TarvoEnv_ptr aenv = AbstractionMgr_get_abstract_environment(mgr);
  AbstractionMgr_add_predicate(mgr, a.expr("x < 3"));
  AbstractionMgr_add_mirror(mgr, a.expr("b"));
  AbstractionOpts o = opts_for(a.m.env, ABSTRACTION_ENGINE_BDD, QE_TRUX_FM);
  // Set by hand because this test calls AbstractionMgr_make itself and not through make().
  AbstractionMgr_set_input_mask(mgr, 1);
  // The expected contents of the abstract environment for each output mask. The scalar machine
  // appears with neither 1 nor 4 but does with 7, while the Boolean machine and the flat hierarchy
  // come together with 4.
  const struct {
    int mask;
    bool bdd, sexp, boolsexp, hierarchy;
  } cases[] = {{1, true, false, false, false}, {4, false, false, true, true}, {7, true, true, true, true}};
  for (auto& c : cases) {
    AbstractionMgr_set_output_mask(mgr, c.mask);
    AbstractionMgr_make(mgr, o);
    EXPECT_TRUE(AbstractionMgr_has_been_made(mgr));
    EXPECT_EQ(TarvoEnv_has_value(aenv, ENV_BDD_FSM), c.bdd) << c.mask;
    EXPECT_EQ(TarvoEnv_has_value(aenv, ENV_SEXP_FSM), c.sexp) << c.mask;
    EXPECT_EQ(TarvoEnv_has_value(aenv, ENV_BOOL_FSM), c.boolsexp) << c.mask;
    EXPECT_EQ(TarvoEnv_has_value(aenv, ENV_FLAT_HIERARCHY), c.hierarchy) << c.mask;
    // Without this, the results left by one mask would still be in the environment when the next
    // case looks for what must be absent. After the last case the output mask stays at 7.
    AbstractionMgr_unmake(mgr);
    EXPECT_FALSE(TarvoEnv_has_value(aenv, ENV_BDD_FSM) || TarvoEnv_has_value(aenv, ENV_SEXP_FSM) ||
                 TarvoEnv_has_value(aenv, ENV_BOOL_FSM) || TarvoEnv_has_value(aenv, ENV_FLAT_HIERARCHY));
  }
  // Expression abstraction, cached until the precision grows; every engine
  // that abstracts expressions gives the same set.
  node_ptr e = a.expr("x = 1 & b");
  // With the predicate "x < 3" and the mirror b, the value x = 1 satisfies the predicate, so the
  // abstraction of "x = 1 & b" amounts to the predicate's variable and b.
  node_ptr r1 = AbstractionMgr_get_abstract_expression(mgr, e, o);
  // Another engine is asked for, yet the same node must come back: the cache answers by expression
  // and ignores the options.
  EXPECT_EQ(AbstractionMgr_get_abstract_expression(mgr, e, opts_for(a.m.env, ABSTRACTION_ENGINE_TRUX, QE_TRUX_ALLSMT)), r1);
  auto aenc = (BddEnc_ptr)TarvoEnv_get_value(aenv, ENV_BDD_ENCODER);
  DDMgr_ptr add = BddEnc_get_dd_manager(aenc);
  bdd_handle b1 = BddEnc_expr_to_bdd(aenc, r1, nullptr);
  for (auto [engine, smt] : {std::pair{ABSTRACTION_ENGINE_TRUX, QE_TRUX_ALLSMT}, std::pair{ABSTRACTION_ENGINE_TRUX, QE_TRUX_FM},
                             std::pair{ABSTRACTION_ENGINE_HYBRID, QE_TRUX_FM}}) {
    // Called directly and not through the manager, since the cache would otherwise return r1 and
    // the engines would not be run.
    node_ptr r = Abstraction_overapprox_expr_from_expr(a.m.env, aenv, abstractionmgr_get_predicate_map(mgr),
                                                       abstractionmgr_get_mirrors(mgr), e, opts_for(a.m.env, engine, smt));
    bdd_handle b = BddEnc_expr_to_bdd(aenc, r, nullptr);
    // Compared as BDDs, because two engines may write the same set as different expressions.
    EXPECT_EQ(b, b1) << engine << " " << smt;
    bdd_free(add, b);
  }
  bdd_free(add, b1);
  // The precision now separates x = 1 from 0 and 2, so a result kept from before would be too
  // coarse. The next request has to give a different node.
  AbstractionMgr_add_predicate(mgr, a.expr("x = 1"));
  node_ptr r2 = AbstractionMgr_get_abstract_expression(mgr, e, o);
  EXPECT_NE(r2, r1);

  // A copy has the same precision in a new abstract environment; an input
  // predicate becomes an ordinary one, with a state variable.
  node_ptr moved = a.expr("next(x) != x");
  AbstractionMgr_add_input_predicate(mgr, moved);
  AbstractionMgr_ptr copy = abstractionmgr_copy(mgr);
  // The predicates are "x < 3", "x = 1" and the input predicate "next(x) != x"; the one mirror is
  // b.
  EXPECT_EQ(NodeList_get_length(abstractionmgr_get_predicates(copy)), 3);
  EXPECT_EQ(NodeList_get_length(abstractionmgr_get_mirrors(copy)), 1);
  EXPECT_NE(AbstractionMgr_get_abstract_environment(copy), aenv);
  auto cast = (SymbTable_ptr)TarvoEnv_get_value(AbstractionMgr_get_abstract_environment(copy), ENV_SYMB_TABLE);
  EXPECT_TRUE(SymbTable_is_symbol_state_var(cast, AbstractionMgr_get_abstract_variable(copy, moved)));
  // Looked up with freshly parsed text, which works because the copy is keyed by the same
  // normalized concrete nodes.
  EXPECT_TRUE(SymbTable_is_symbol_state_var(cast, AbstractionMgr_get_abstract_variable(copy, a.expr("x = 1"))));
  // The copy belongs to the caller and goes before the environment whose expressions it refers to.
  AbstractionMgr_destroy(copy);

  // With neither predicates nor mirrors an expression is true or false by
  // satisfiability alone.
  AbsEnv z("MODULE main\nVAR x : 0..5;\n");
  ASSERT_TRUE(z.m.ok);
  TarvoEnv_ptr zenv = AbstractionMgr_get_abstract_environment(z.mgr());
  const struct {
    const char* expr;
    // The node type expected for the result: "x = 3" has a solution and gives TRUEEXP, while x
    // cannot be 3 and 4 at once, which gives FALSEEXP.
    int type;
  } sat[] = {{"x = 3", TRUEEXP}, {"x = 3 & x = 4", FALSEEXP}};
  for (auto& k : sat) {
    node_ptr r = Abstraction_Trux_expr_from_expr(QeTruxOptions{QE_TRUX_ALLSMT, false, false, false}, z.m.env, zenv,
                                                 abstractionmgr_get_predicate_map(z.mgr()),
                                                 abstractionmgr_get_mirrors(z.mgr()), z.expr(k.expr));
    EXPECT_EQ(node_get_type(r), k.type) << k.expr;
  }

  // An expression that reads the next state is enumerated over every
  // important variable at both steps: an input mirror too.
  AbsEnv n("MODULE main\nVAR x : boolean;\nIVAR i : boolean;\nASSIGN next(x) := !x;\n");
  ASSERT_TRUE(n.m.ok);
  AbstractionMgr_add_mirror(n.mgr(), n.expr("x"));
  AbstractionMgr_add_mirror(n.mgr(), n.expr("i"));
  node_ptr moves = Abstraction_Trux_expr_from_expr(QeTruxOptions{QE_TRUX_ALLSMT, false, false, false}, n.m.env,
                                                   AbstractionMgr_get_abstract_environment(n.mgr()),
                                                   abstractionmgr_get_predicate_map(n.mgr()),
                                                   abstractionmgr_get_mirrors(n.mgr()), n.expr("next(x) = !x & i"));
  auto aprinter = (MasterPrinter_ptr)TarvoEnv_get_value(AbstractionMgr_get_abstract_environment(n.mgr()), ENV_WFF_PRINTER);
  // The string is allocated for the caller. It is copied so that it can be freed before the check,
  // which may still need the text for its message.
  char* text = sprint_node(aprinter, moves);
  const std::string printed = text;
  free(text);
  // The expression mentions i but not next(i), so finding it in the result shows that the
  // enumeration covers the mirror at the second step as well.
  EXPECT_NE(printed.find("next(i)"), std::string::npos) << printed;
}

// The BDD back end abstracts an expression with the equivalences of the
// input predicates too: "i & x = 1" under the input predicate i is exactly
// the abstract variable of i (it was TRUE, i being quantified freely).
TEST(AbstractionBdd, ExpressionKeepsTheInputPredicates)
{
  AbsEnv a("MODULE main\nVAR x : 0..3;\nIVAR i : boolean;\nASSIGN init(x) := 0; next(x) := i ? x : (x + 1) mod 4;\n");
  ASSERT_TRUE(a.m.ok);
  AbstractionMgr_ptr mgr = a.mgr();
  TarvoEnv_ptr aenv = AbstractionMgr_get_abstract_environment(mgr);
  // No predicate speaks about x, so "x = 1" can be met by a choice of x and disappears. What
  // remains of "i & x = 1" is i itself.
  AbstractionMgr_add_input_predicate(mgr, a.expr("i"));
  AbstractionMgr_set_input_mask(mgr, 1);
  node_ptr r = Abstraction_overapprox_expr_from_expr(a.m.env, aenv, abstractionmgr_get_predicate_map(mgr),
                                                     abstractionmgr_get_mirrors(mgr), a.expr("i & x = 1"),
                                                     opts_for(a.m.env, ABSTRACTION_ENGINE_BDD, QE_TRUX_FM));
  auto aenc = (BddEnc_ptr)TarvoEnv_get_value(aenv, ENV_BDD_ENCODER);
  DDMgr_ptr add = BddEnc_get_dd_manager(aenc);
  bdd_handle got = BddEnc_expr_to_bdd(aenc, r, nullptr);
  bdd_handle want = BddEnc_expr_to_bdd(aenc, AbstractionMgr_get_abstract_variable(mgr, a.expr("i")), nullptr);
  EXPECT_EQ(got, want);
  bdd_free(add, got);
  bdd_free(add, want);
}

// The SMT back end abstracts an expression with the equivalences of the
// input predicates too, by either method: "i & x = 1" under the input
// predicate i is exactly the abstract variable of i (it was TRUE, the
// variable being left out of the important ones and i eliminated freely).
TEST(AbstractionTrux, ExpressionKeepsTheInputPredicates)
{
  AbsEnv a("MODULE main\nVAR x : 0..3;\nIVAR i : boolean;\nASSIGN init(x) := 0; next(x) := i ? x : (x + 1) mod 4;\n");
  ASSERT_TRUE(a.m.ok);
  AbstractionMgr_ptr mgr = a.mgr();
  TarvoEnv_ptr aenv = AbstractionMgr_get_abstract_environment(mgr);
  AbstractionMgr_add_input_predicate(mgr, a.expr("i"));
  auto aenc = (BddEnc_ptr)TarvoEnv_get_value(aenv, ENV_BDD_ENCODER);
  DDMgr_ptr add = BddEnc_get_dd_manager(aenc);
  // Computed once, before the second input predicate is added, and compared with the result of
  // each of the three methods.
  bdd_handle want = BddEnc_expr_to_bdd(aenc, AbstractionMgr_get_abstract_variable(mgr, a.expr("i")), nullptr);
  for (QeTruxEngine smt : {QE_TRUX_ALLSMT, QE_TRUX_FM, QE_TRUX_LW}) {
    node_ptr r = Abstraction_Trux_expr_from_expr(QeTruxOptions{smt, false, false, false}, a.m.env, aenv,
                                                 abstractionmgr_get_predicate_map(mgr),
                                                 abstractionmgr_get_mirrors(mgr), a.expr("i & x = 1"));
    bdd_handle got = BddEnc_expr_to_bdd(aenc, r, nullptr);
    EXPECT_EQ(got, want) << smt;
    bdd_free(add, got);
  }
  bdd_free(add, want);

  // An expression that reads the next state takes next(i <-> a) as well,
  // but not the next version of an input predicate that reads the next
  // state itself: abstracting "next(x) = x" under the input predicate
  // "next(x) != x" ended the run. The results are over the abstract
  // variables at both steps (next of an abstract input has no BDD, so they
  // are read as text): "next(x) = x" says the second predicate is false.
  AbstractionMgr_add_input_predicate(mgr, a.expr("next(x) != x"));
  auto aprinter = (MasterPrinter_ptr)TarvoEnv_get_value(aenv, ENV_WFF_PRINTER);
  // Text of the negated abstract variable for "next(x) != x". It is built in the abstract
  // environment and printed with the same printer as the results, so that a plain substring search
  // can find it.
  char* unmoved = sprint_node(aprinter, ExprMgr_not((ExprMgr_ptr)TarvoEnv_get_value(aenv, ENV_EXPR_MANAGER),
                                                    AbstractionMgr_get_abstract_variable(mgr, a.expr("next(x) != x"))));
  // The first expression also reads the input i, the second reads x and next(x) alone. Both assert
  // that x does not move, so the negated predicate must occur in both results.
  for (const char* e : {"next(x) = x & i", "next(x) = x"}) {
    node_ptr r = Abstraction_Trux_expr_from_expr(QeTruxOptions{QE_TRUX_ALLSMT, false, false, false}, a.m.env, aenv,
                                                 abstractionmgr_get_predicate_map(mgr),
                                                 abstractionmgr_get_mirrors(mgr), a.expr(e));
    char* text = sprint_node(aprinter, r);
    const std::string printed = text;
    free(text);
    EXPECT_NE(printed.find(unmoved), std::string::npos) << e << ": " << printed;
    EXPECT_NE(printed.find("next("), std::string::npos) << e << ": " << printed;
  }
  free(unmoved);
}

// The structural back end works in the abstract environment and leaves it
// as it found it; the concrete input constraints do not enter its
// transitions (here i would be forced TRUE), so it gives the relation the
// BDD back end computes from the machine without them. The transitions are
// a disjunction of three cases, abstracted one after the other; one bit of
// the scalar x is a mirror, so conditions over x are read over its bits.
// The structural back end abstracts whole machines only: asking it for
// one expression, or the BDD machine abstraction for another engine, is an
// impossible case.
TEST(AbstractionMake, EnginesOutsideTheirDispatchStop)
{
  AbsEnv a("MODULE main\nVAR x : 0..5;\nASSIGN init(x) := 0; next(x) := (x + 1) mod 6;\n");
  ASSERT_TRUE(a.m.ok);
  AbstractionMgr_ptr mgr = a.mgr();
  TarvoEnv_ptr aenv = AbstractionMgr_get_abstract_environment(mgr);
  AbstractionMgr_add_predicate(mgr, a.expr("x < 3"));
  node_ptr e = a.expr("x = 1");
  AbstractionOpts structural = opts_for(a.m.env, ABSTRACTION_ENGINE_STRUCTURAL, QE_TRUX_FM);
  // The call runs in a child process, so the test itself goes on after it. Both the exit status 4
  // and the message on the error stream have to match.
  EXPECT_EXIT(Abstraction_overapprox_expr_from_expr(a.m.env, aenv, abstractionmgr_get_predicate_map(mgr),
                                                    abstractionmgr_get_mirrors(mgr), e, structural),
              ::testing::ExitedWithCode(4), "reached invalid code");
  // Here the function is the one for BDD machines and the engine option names another back end, so
  // the mismatch lies in the options and not in the machine passed.
  EXPECT_EXIT(Abstraction_overapprox_bddfsm_from_bddfsm(a.m.env, aenv, abstractionmgr_get_predicate_map(mgr),
                                                       abstractionmgr_get_mirrors(mgr), a.m.fsm(), structural),
              ::testing::ExitedWithCode(4), "reached invalid code");
}

TEST(AbstractionStructural, AbstractEnvironmentAndNoInputConstraints)
{
  // From the initial state x runs through 0, 1, 3 and back to 0, so each of the three disjuncts is
  // used. The first and last take b from the input.
  AbsEnv a("MODULE main\nIVAR i : boolean;\nVAR x : 0..3; b : boolean;\nINIT x = 0 & !b\n"
           "TRANS (x = 0 & next(x) = 1 & next(b) = i) | (x = 1 & next(x) = 3 & next(b) = b) | "
           "(x > 1 & next(x) = 0 & next(b) = !i)\n");
  ASSERT_TRUE(a.m.ok);
  AbstractionMgr_ptr mgr = a.mgr();
  TarvoEnv_ptr aenv = AbstractionMgr_get_abstract_environment(mgr);
  auto ast = (SymbTable_ptr)TarvoEnv_get_value(aenv, ENV_SYMB_TABLE);
  auto cst = a.st();
  AbstractionMgr_add_predicate(mgr, a.expr("x = 3"));
  AbstractionMgr_add_mirror(mgr, a.expr("b"));
  NodeList_ptr bits = BoolEnc_get_var_bits((BoolEnc_ptr)TarvoEnv_get_value(a.m.env, ENV_BOOL_ENCODER), a.expr("x"));
  AbstractionMgr_add_mirror(mgr, (node_ptr)NodeList_get_elem_at(bits, NodeList_get_first_iter(bits)));
  NodeList_destroy(bits);
  auto sexp = (SexpFsm_ptr)TarvoEnv_get_value(a.m.env, ENV_SEXP_FSM);
  // Placed directly on the hierarchy of the scalar machine, since the model text has no such
  // constraint. If it took effect, i would be TRUE in the first disjunct, and the step from x = 0
  // with next(b) FALSE would be lost from the relation.
  FlatHierarchy_set_input(SexpFsm_get_hierarchy(sexp), a.expr("i"));
  // Counted before the abstraction, to be compared after each run: working layers must not remain
  // in the concrete symbol table either.
  const int concrete_layers = array_count(SymbTable_get_class_layer_names(cst, nullptr));
  Abstract bdd = make(a, 1, opts_for(a.m.env, ABSTRACTION_ENGINE_BDD, QE_TRUX_FM));
  // The structural engine hands its subproblems to a core engine, and the same relation is
  // expected with both choices.
  for (QeStructuralCore core : {QE_CORE_HYBRID, QE_CORE_TRUX}) {
    AbstractionOpts o = opts_for(a.m.env, ABSTRACTION_ENGINE_STRUCTURAL, QE_TRUX_FM);
    o.structural.core_engine = core;
    Abstract st = make(a, 2, o);
    EXPECT_EQ(st.init, bdd.init) << core;
    EXPECT_EQ(st.trans, bdd.trans) << core;
    release(a, st);
    // These three checks look at the abstract symbol table: the working layer is gone, and the
    // permanent layers have been taken out of the class used for quantifier elimination.
    EXPECT_FALSE(SymbTable_has_layer(ast, "__absstructural_cnclay__"));
    EXPECT_FALSE(SymbTable_is_layer_in_class(ast, "model00", QE_LAYER_CLASS));
    EXPECT_FALSE(SymbTable_is_layer_in_class(ast, "model00_bool", QE_LAYER_CLASS));
    EXPECT_EQ(array_count(SymbTable_get_class_layer_names(cst, nullptr)), concrete_layers);
  }
  release(a, bdd);
  // Takes the added constraint away again, so the hierarchy is torn down in the state in which it
  // was built.
  FlatHierarchy_set_input(SexpFsm_get_hierarchy(sexp), nullptr);
}

// A model with integer or real variables (no BDD machine): the back ends
// that handle infinite domains give the same abstraction.
struct InfiniteEnv {
  // Owned by this struct, as is the builder; the destructor takes both down.
  TarvoEnv_ptr env = nullptr;
  FsmBuilder_ptr builder = nullptr;
  // Tells the destructor whether the two packages were started.
  bool ok = false;
  explicit InfiniteEnv(const std::string& text)
  {
    // An array and not a pointer to a literal, because mkstemp writes the final name over the X
    // characters.
    char path[] = "/tmp/zelk_abs_inf_XXXXXX";
    const int fd = mkstemp(path);
    FILE* f = fdopen(fd, "w");
    fputs(text.c_str(), f);
    // Writes out the buffered text and closes the descriptor with it. The parser opens the file by
    // name, so this must come first.
    fclose(f);
    TarvoCore_init_data();
    env = TarvoEnv_create();
    TarvoCore_init(env, nullptr, 0);
    unset_batch(OptsHandler_of(env));
    // Output of the library goes to temporary files and does not mix with the test's own report.
    StreamMgr_set_output_stream(StreamMgr_of(env), tmpfile());
    StreamMgr_set_error_stream(StreamMgr_of(env), tmpfile());
    // Library errors inside the block are caught and turn into a false result, so a bad model text
    // does not end the test program.
    ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      if (Parser_ReadSMVFromFile(env, path) != 0 || CompileFlatten_flatten_smv(env, true) != 0) return;
      // The variables are encoded after flattening, which fills the symbol table, and before the
      // machine is built from the flat hierarchy. Only a scalar machine is stored, since integer
      // and real variables have no BDD encoding.
      Compile_encode_variables(env, nullptr, false);
      auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
      builder = FsmBuilder_create(env);
      TarvoEnv_set_value(env, ENV_SEXP_FSM, FsmBuilder_create_scalar_sexp_fsm(builder, fh, FlatHierarchy_get_vars(fh)));
    });
    // The text has been read by now, so the file is removed whether or not the build succeeded.
    unlink(path);
    if (!ok) return;
    Qe_init(env);
    Abstraction_init(env);
  }
  ~InfiniteEnv()
  {
    if (ok) {
      Abstraction_quit(env);
      Qe_quit(env);
    }
    // The machine may be absent if the build stopped early. It is removed from the environment and
    // destroyed before the core shuts down, so that no entry is left pointing to it.
    if (TarvoEnv_has_value(env, ENV_SEXP_FSM)) SexpFsm_destroy((SexpFsm_ptr)TarvoEnv_remove_value(env, ENV_SEXP_FSM));
    if (builder != nullptr) FsmBuilder_destroy(builder);
    TarvoCore_quit_extended(env, false);
    TarvoEnv_destroy(env);
  }
  // Same steps and same results as AbsEnv::expr, on this environment.
  node_ptr expr(const std::string& text) const
  {
    node_ptr parsed = nullptr;
    const bool next = text.find("next(") != std::string::npos;
    const int failed = next ? Parser_ReadNextExprFromString(env, text.c_str(), &parsed)
                            : Parser_ReadSimpExprFromString(env, text.c_str(), &parsed);
    if (failed != 0 || parsed == nullptr) return nullptr;
    if (node_get_type(parsed) == SIMPWFF || node_get_type(parsed) == NEXTWFF) parsed = car(parsed);
    auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
    auto norm = (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
    return MasterNormalizer_normalize_node(norm, Compile_FlattenSexpExpandDefine(st, parsed, nullptr));
  }
};

TEST(Abstraction, InfiniteDomainBackEndsAgree)
{
  const char* types[] = {"integer", "real"};
  const char* preds[] = {"x < y", "x >= 0", "y = x + 1", "x + y > 3", "y <= 2"};
  int compared = 0;
  const int models = model_count(16);
  for (int seed = 1; seed <= models; ++seed) {
    std::mt19937 rng(seed);
    // Odd seeds use real and even seeds integer, so both kinds occur as soon as two models are
    // run.
    const char* type = types[seed % 2];
    std::string text = std::string("MODULE main\nVAR x : ") + type + "; y : " + type + "; b : boolean;\n" +
                       "INIT x = 0 & y " + (rng() % 2 ? ">= 1" : "= 2") + ";\n" +
                       "TRANS next(x) = x + " + (rng() % 2 ? "1" : "y") + " & (b -> next(y) = y - 1) & (!b -> next(y) = y + x);\n";
    // The invariant leaves the initial values possible, since y starts at 2 or at 1 and above.
    if (rng() % 2) text += "INVAR y > -3;\n";
    InfiniteEnv a(text);
    ASSERT_TRUE(a.ok) << text;
    auto mgr = AbstractionMgr_of(a.env);
    const int n = 1 + rng() % 3;
    for (int k = 0; k < n; ++k) {
      node_ptr p = a.expr(preds[rng() % 5]);
      if (!AbstractionMgr_has_predicate(mgr, p)) AbstractionMgr_add_predicate(mgr, p);
    }
    // Input predicates: read the input or the next state, tied to the
    // predicate on each transition.
    const char* step_preds[] = {"next(x) = x", "next(x) < y", "next(y) > x + 1", "next(b) = b"};
    const int nstep = rng() % 3;
    for (int k = 0; k < nstep; ++k) {
      node_ptr p = a.expr(step_preds[rng() % 4]);
      if (!AbstractionMgr_has_predicate(mgr, p)) AbstractionMgr_add_input_predicate(mgr, p);
    }
    if (rng() % 2) AbstractionMgr_add_mirror(mgr, a.expr("b"));
    // The fields are in the order in which the loop below unpacks them.
    struct Engine {
      int engine;
      QeTruxEngine smt;
      int hybrid;
    };
    // The SMT engine with full enumeration comes first and is the reference. The option 1 | 8 adds
    // partitioning to backjumping, and the fifth row turns on all four hybrid options.
    std::vector<Engine> engines = {{ABSTRACTION_ENGINE_TRUX, QE_TRUX_ALLSMT, 0},
                                   {ABSTRACTION_ENGINE_HYBRID, QE_TRUX_FM, 0},
                                   {ABSTRACTION_ENGINE_HYBRID, QE_TRUX_FM, 8},
                                   {ABSTRACTION_ENGINE_HYBRID, QE_TRUX_FM, 1 | 8},
                                   {ABSTRACTION_ENGINE_HYBRID, QE_TRUX_FM, 1 | 2 | 4 | 8},
                                   {ABSTRACTION_ENGINE_STRUCTURAL, QE_TRUX_FM, 0}};
    // Fourier-Motzkin eliminates real variables only.
    if (std::string(type) == "real") engines.push_back({ABSTRACTION_ENGINE_TRUX, QE_TRUX_FM, 0});
    TarvoEnv_ptr aenv = AbstractionMgr_get_abstract_environment(mgr);
    auto dd = (DDMgr_ptr)TarvoEnv_get_value(aenv, ENV_DD_MGR);
    bdd_handle init0 = nullptr;
    bdd_handle trans0 = nullptr;
    for (auto [engine, smt, hybrid] : engines) {
      AbstractionOpts o = opts_for(a.env, engine, smt, hybrid);
      // The input mask is left at its default, which the first test checks to be 2. The mask 1
      // used for the BDD engine would need a BDD machine, which these models do not have.
      AbstractionMgr_make(mgr, o);
      auto fsm = (BddFsm_ptr)TarvoEnv_get_value(aenv, ENV_BDD_FSM);
      bdd_handle init = BddFsm_get_init(fsm);
      bdd_handle trans = BddFsm_get_monolithic_trans_bdd(fsm);
      AbstractionMgr_unmake(mgr);
      // The first engine's handles are kept for the whole loop and freed after it. The continue
      // skips the frees below, which are for the later results.
      if (init0 == nullptr) {
        init0 = init;
        trans0 = trans;
        continue;
      }
      EXPECT_EQ(init, init0) << engine << "/" << smt << "/" << hybrid << " seed " << seed << "\n" << text;
      EXPECT_EQ(trans, trans0) << engine << "/" << smt << "/" << hybrid << " seed " << seed << "\n" << text;
      // Six engines give five comparisons for an integer model, and seven give six for a real one.
      ++compared;
      bdd_free(dd, init);
      bdd_free(dd, trans);
    }
    bdd_free(dd, init0);
    bdd_free(dd, trans0);
  }
  printf("abstraction, infinite domains: %d back-end comparisons\n", compared);
}

// A condition over a scalar with mirrored bits and an integer (next(n) =
// n + x) keeps its scalar: only finite-domain conditions are rewritten over
// bits (the Boolean encoding of this one ends the abstraction with an
// error). The structural abstraction then contains the exact one of the
// SMT back end.
TEST(AbstractionStructural, MixedConditionsKeepTheirScalars)
{
  InfiniteEnv a("MODULE main\nVAR x : 0..3; n : integer;\nINIT n = 0 & x = 0;\n"
                "TRANS next(n) = n + x & next(x) = (x + 1) mod 4;\n");
  ASSERT_TRUE(a.ok);
  auto mgr = AbstractionMgr_of(a.env);
  NodeList_ptr bits = BoolEnc_get_var_bits((BoolEnc_ptr)TarvoEnv_get_value(a.env, ENV_BOOL_ENCODER), a.expr("x"));
  // With both bits mirrored, x is followed exactly. Only n is abstracted, through the predicate "n
  // > 2".
  for (ListIter_ptr it = NodeList_get_first_iter(bits); !ListIter_is_end(it); it = ListIter_get_next(it))
    AbstractionMgr_add_mirror(mgr, (node_ptr)NodeList_get_elem_at(bits, it));
  NodeList_destroy(bits);
  AbstractionMgr_add_predicate(mgr, a.expr("n > 2"));
  TarvoEnv_ptr aenv = AbstractionMgr_get_abstract_environment(mgr);
  auto dd = (DDMgr_ptr)TarvoEnv_get_value(aenv, ENV_DD_MGR);
  bdd_handle init[2] = {nullptr, nullptr}, trans[2] = {nullptr, nullptr};
  // The order matters for the checks below: index 0 is the exact result and index 1 the structural
  // one.
  const int engines[2] = {ABSTRACTION_ENGINE_TRUX, ABSTRACTION_ENGINE_STRUCTURAL};
  for (int k = 0; k < 2; ++k) {
    AbstractionOpts o = opts_for(a.env, engines[k], QE_TRUX_ALLSMT);
    // An error inside the abstraction shows up as a failed assertion that names the engine.
    ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(a.env), [&] { AbstractionMgr_make(mgr, o); })) << engines[k];
    auto fsm = (BddFsm_ptr)TarvoEnv_get_value(aenv, ENV_BDD_FSM);
    init[k] = BddFsm_get_init(fsm);
    trans[k] = BddFsm_get_monolithic_trans_bdd(fsm);
    AbstractionMgr_unmake(mgr);
  }
  EXPECT_EQ(init[1], init[0]);
  // Containment is asked for and not equality: the structural result may have extra steps but may
  // lose none. The initial states are still required to be equal.
  EXPECT_TRUE(bdd_leq(dd, trans[0], trans[1]));
  for (bdd_handle b : {init[0], init[1], trans[0], trans[1]}) bdd_free(dd, b);
}

// Writes the text exactly as given and adds no final line feed, which the case "MM b" in the list
// of bad files depends on. The caller has to unlink the returned path.
std::string write_temp(const std::string& text)
{
  char path[] = "/tmp/zelk_abs_order_XXXXXX";
  const int fd = mkstemp(path);
  FILE* f = fdopen(fd, "w");
  fputs(text.c_str(), f);
  fclose(f);
  return path;
}

// Each line keeps its line feed, so the expected texts end in "\n" too. A file that cannot be
// opened gives an empty list.
std::vector<std::string> lines_of(const std::string& path)
{
  std::vector<std::string> lines;
  FILE* f = fopen(path.c_str(), "r");
  if (f == nullptr) return lines;
  char buf[2048];
  while (fgets(buf, sizeof buf, f) != nullptr) lines.emplace_back(buf);
  fclose(f);
  return lines;
}

// The hybrid back end reads the abstract variable order from a file and
// writes the order it ends with; the abstraction itself does not change.
TEST(AbstractionHybrid, VariableOrderFiles)
{
  InfiniteEnv a("MODULE main\nVAR x : 0..7; n : integer; b : boolean;\n"
                "INIT n = 0 & x = 0;\nINVAR n >= 0;\n"
                "TRANS next(n) = n + 1 & next(x) = (x + 1) mod 8 & next(b) = (n < 3);\n");
  ASSERT_TRUE(a.ok);
  auto mgr = AbstractionMgr_of(a.env);
  OptsHandler_ptr opts = OptsHandler_of(a.env);
  // The order files are named through generic options of the concrete environment. The test
  // registers both itself and removes them again near the end, to run without them.
  ASSERT_TRUE(OptsHandler_register_generic_option(opts, ABSTRACTION_HYBRID_INPUT_ORDER_FILE, "", true));
  ASSERT_TRUE(OptsHandler_register_generic_option(opts, ABSTRACTION_HYBRID_OUTPUT_ORDER_FILE, "", true));
  auto cbool = (BoolEnc_ptr)TarvoEnv_get_value(a.env, ENV_BOOL_ENCODER);
  node_ptr pred = a.expr("n < 3");
  AbstractionMgr_add_predicate(mgr, pred);
  AbstractionMgr_add_mirror(mgr, a.expr("b"));
  // Bits 0 and 2 of x are mirrored and bit 1 is not. The abstract scalar still has all three bits,
  // which is why x.1 turns up in the expected output below.
  AbstractionMgr_add_mirror(mgr, BoolEnc_make_var_bit(cbool, a.expr("x"), 0));
  AbstractionMgr_add_mirror(mgr, BoolEnc_make_var_bit(cbool, a.expr("x"), 2));
  TarvoEnv_ptr aenv = AbstractionMgr_get_abstract_environment(mgr);
  auto aenc = (BddEnc_ptr)TarvoEnv_get_value(aenv, ENV_BDD_ENCODER);
  auto dd = (DDMgr_ptr)TarvoEnv_get_value(aenv, ENV_DD_MGR);
  AbstractionOpts o = Abstraction_get_default(a.env);

  // Reference abstraction without order files.
  o.engine = ABSTRACTION_ENGINE_TRUX;
  o.smt.engine = QE_TRUX_ALLSMT;
  AbstractionMgr_make(mgr, o);
  auto fsm = (BddFsm_ptr)TarvoEnv_get_value(aenv, ENV_BDD_FSM);
  bdd_handle init0 = BddFsm_get_init(fsm);
  bdd_handle trans0 = BddFsm_get_monolithic_trans_bdd(fsm);
  AbstractionMgr_unmake(mgr);

  // The atom of the INVAR first, the bit x.2, the atom of the predicate,
  // the predicate, an atom of TRANS, then b: an atom line places the
  // Boolean variable of its theory atom, named in the normal form the
  // written files give it.
  const std::string in = write_temp("BA 0 <= n\nMM x.2\nBA 3 <= n\nAA n < 3\nBA n + -1 * next(n) = -1\nMM b\n");
  const std::string out = in + ".out";
  ASSERT_TRUE(OptsHandler_set_option_value(opts, ABSTRACTION_HYBRID_INPUT_ORDER_FILE, in.c_str()));
  ASSERT_TRUE(OptsHandler_set_option_value(opts, ABSTRACTION_HYBRID_OUTPUT_ORDER_FILE, out.c_str()));
  o.engine = ABSTRACTION_ENGINE_HYBRID;
  // A file that is refused would end the abstraction with an error, which the protection turns
  // into a failed assertion.
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(a.env), [&] { AbstractionMgr_make(mgr, o); }));
  fsm = (BddFsm_ptr)TarvoEnv_get_value(aenv, ENV_BDD_FSM);
  bdd_handle init1 = BddFsm_get_init(fsm);
  bdd_handle trans1 = BddFsm_get_monolithic_trans_bdd(fsm);
  AbstractionMgr_unmake(mgr);
  EXPECT_EQ(init1, init0);
  EXPECT_EQ(trans1, trans0);
  // A variable's index is fixed when it is created, while its level is its present place in the
  // order, 0 being the top. The file changes levels, so those are compared.
  auto level = [&](node_ptr v) { return dd_get_level_at_index(dd, BddEnc_get_var_index_from_name(aenc, v)); };
  auto abool = (BoolEnc_ptr)TarvoEnv_get_value(aenv, ENV_BOOL_ENCODER);
  // The bit is named in the abstract encoder, after x has been carried over to the abstract
  // environment.
  node_ptr ax2 = BoolEnc_make_var_bit(abool, E2E_port_node(a.env, aenv, a.expr("x")), 2);
  node_ptr ax0 = BoolEnc_make_var_bit(abool, E2E_port_node(a.env, aenv, a.expr("x")), 0);
  node_ptr apred = AbstractionMgr_get_abstract_variable(mgr, pred);
  node_ptr ab = E2E_port_node(a.env, aenv, a.expr("b"));
  // Exactly the named bit of x is placed; the other bits follow the
  // named variables.
  EXPECT_LT(level(ax2), level(apred));
  EXPECT_LT(level(apred), level(ab));
  // Bit 0 is a mirror but is not named in the file, so it has to come after b, the last variable
  // that is.
  EXPECT_LT(level(ab), level(ax0));
  // The written order: the same variables from the top, predicates by their
  // concrete text, no next-state variables, one line each.
  const std::vector<std::string> written = lines_of(out);
  const std::vector<std::string> top = {"BA 0 <= n\n", "MM x.2\n", "BA 3 <= n\n", "AA n < 3\n",
                                        "BA n + -1 * next(n) = -1\n", "MM b\n", "MM x.1\n", "MM x.0\n"};
  // Fatal, because the next line builds a range of top.size() elements from the start of written.
  ASSERT_GE(written.size(), top.size());
  EXPECT_EQ(std::vector<std::string>(written.begin(), written.begin() + top.size()), top);
  // (An atom may read the next state; a variable line is never one of a
  // next-state variable.)
  for (const std::string& l : written) {
    // Lines of kind BA are left out of this check.
    if (l.compare(0, 2, "BA") != 0) {
      EXPECT_EQ(l.find("next("), std::string::npos) << l;
    }
  }
  // Read back, the written file keeps the order.
  ASSERT_TRUE(OptsHandler_set_option_value(opts, ABSTRACTION_HYBRID_INPUT_ORDER_FILE, out.c_str()));
  const std::string out2 = in + ".out2";
  ASSERT_TRUE(OptsHandler_set_option_value(opts, ABSTRACTION_HYBRID_OUTPUT_ORDER_FILE, out2.c_str()));
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(a.env), [&] { AbstractionMgr_make(mgr, o); }));
  AbstractionMgr_unmake(mgr);
  // The whole files are compared, not just the first eight lines, so reading and writing the order
  // are inverse to each other.
  EXPECT_EQ(lines_of(out2), written);
  for (bdd_handle b : {init0, trans0, init1, trans1}) bdd_free(dd, b);
  // The output files are removed only now, since out was also the input of the second run.
  unlink(out.c_str());
  unlink(out2.c_str());
  unlink(in.c_str());

  // Bad input files end the abstraction with status 1 and no message.
  const struct {
    const char* text;
    // Goes into the failure message and has no part in the check.
    const char* why;
  } bad[] = {{"XY b\n", "kind letters"},
             {"AA n < 4\n", "no predicate"},
             {"BA n < 100\n", "no atom of the model"},
             {"BA n >= 0\n", "an atom of the model not in its normal form"},
             {"MM n\n", "no Boolean variable"},
             {"MM x.5\n", "no such bit"},
             {"MM b", "no line feed at the end"},
             {"MM (b\n", "no expression"},
             {nullptr, "line longer than 1024 characters"}};
  // The output option is taken away, so a failing run below can be put down to the input file
  // alone.
  ASSERT_TRUE(OptsHandler_set_option_value(opts, ABSTRACTION_HYBRID_OUTPUT_ORDER_FILE, ""));
  OptsHandler_unregister_option(opts, ABSTRACTION_HYBRID_OUTPUT_ORDER_FILE);
  auto sexp = (SexpFsm_ptr)TarvoEnv_get_value(a.env, ENV_SEXP_FSM);
  // Calls the hybrid back end directly, without the manager, and reports whether it finished. The
  // machine returned on success belongs to the caller and is destroyed at once; on an error the
  // destroy is not reached, as there is no machine.
  auto run = [&]() {
    return ErrorMgr_protect(ErrorMgr_of(a.env), [&] {
      BddFsm_ptr r = Abstraction_Hybrid_overapprox_bddfsm_from_sexpfsm(
          o.hybrid, a.env, aenv, abstractionmgr_get_predicate_map(mgr), abstractionmgr_get_mirrors(mgr), sexp);
      BddFsm_destroy(r);
    });
  };
  for (auto& k : bad) {
    // The entry with no text is built here: "MM ", 1100 letters and a line feed make 1104
    // characters, more than the 1024 allowed.
    const std::string path = write_temp(k.text != nullptr ? k.text : "MM " + std::string(1100, 'b') + "\n");
    ASSERT_TRUE(OptsHandler_set_option_value(opts, ABSTRACTION_HYBRID_INPUT_ORDER_FILE, path.c_str()));
    EXPECT_FALSE(run()) << k.why;
    unlink(path.c_str());
  }
  ASSERT_TRUE(OptsHandler_set_option_value(opts, ABSTRACTION_HYBRID_INPUT_ORDER_FILE, "/nonexistent/order"));
  EXPECT_FALSE(run()) << "missing file";
  // A registered output file that cannot be written is no success either.
  OptsHandler_unregister_option(opts, ABSTRACTION_HYBRID_INPUT_ORDER_FILE);
  ASSERT_TRUE(OptsHandler_register_generic_option(opts, ABSTRACTION_HYBRID_OUTPUT_ORDER_FILE, "/nonexistent/out", true));
  EXPECT_FALSE(run()) << "unwritable output";
  OptsHandler_unregister_option(opts, ABSTRACTION_HYBRID_OUTPUT_ORDER_FILE);
  // The same call succeeds once neither option is registered. The failures above were therefore
  // due to the files, and they left the environment usable.
  EXPECT_TRUE(run()) << "no order options";
}

}  // namespace

namespace {

// Case lists whose conditions read a scalar with mirrored bits: the
// structural back end gives the exact abstraction the BDD back end gives.
TEST(AbstractionStructural, CaseListsOverMirroredBits)
{
  // The two models differ in how y is given: by an assignment in the first and by a TRANS
  // constraint with a longer case list in the second.
  const char* models[] = {
      "MODULE main\nVAR x : 0..3; y : 0..2;\nASSIGN init(x) := 0; init(y) := 2; next(x) := (x + 1) mod 4;\n"
      "next(y) := case x = 1 : 0; TRUE : 1; esac;\n",
      "MODULE main\nVAR x : 0..3; y : 0..2;\nASSIGN init(x) := 0; init(y) := 2; next(x) := (x + 1) mod 4;\n"
      "TRANS next(y) = case x = 1 : 0; x = 2 : 2; TRUE : 1; esac;\n"};
  for (const char* text : models) {
    AbsEnv a(text);
    ASSERT_TRUE(a.m.ok);
    AbstractionMgr_ptr mgr = a.mgr();
    auto cbool = (BoolEnc_ptr)TarvoEnv_get_value(a.m.env, ENV_BOOL_ENCODER);
    NodeList_ptr bits = BoolEnc_get_var_bits(cbool, a.expr("x"));
    // Both bits of x become mirrors, so the abstraction still tells x = 1 from the other values.
    for (ListIter_ptr it = NodeList_get_first_iter(bits); !ListIter_is_end(it); it = ListIter_get_next(it))
      AbstractionMgr_add_mirror(mgr, (node_ptr)NodeList_get_elem_at(bits, it));
    NodeList_destroy(bits);
    // In both models y becomes 0 exactly when x = 1: the other arms give 1 or 2. With x followed
    // bit by bit, the next value of this predicate is therefore determined, and a coarser
    // treatment of the conditions would show as extra steps.
    AbstractionMgr_add_predicate(mgr, a.expr("y = 0"));
    // The exact result serves as reference, and equality is asked for here, unlike in the test
    // with mixed conditions, where containment is enough.
    Abstract b = make(a, 1, opts_for(a.m.env, ABSTRACTION_ENGINE_BDD, QE_TRUX_FM));
    Abstract s = make(a, 2, opts_for(a.m.env, ABSTRACTION_ENGINE_STRUCTURAL, QE_TRUX_FM));
    EXPECT_EQ(b.init, s.init);
    EXPECT_EQ(b.trans, s.trans) << text;
    release(a, b);
    release(a, s);
  }
}
}  // namespace

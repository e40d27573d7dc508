// Abstraction refinement against the concrete BDD engine on generated
// finite models: the verdicts agree, and every concrete counterexample
// replays on the concrete model and ends in a state that violates the
// invariant.
#include <gtest/gtest.h>
#include "campaign.h"

#include <cstdlib>
#include <algorithm>
#include <random>
#include <vector>
#include <string>

#include "../../../tarvo/core/mc/model_env.h"
#include "kavri/core/abstraction/AbstractionMgr.h"
#include "kavri/core/cegar/cegar.h"
#include "kavri/core/parvend/bmc/SMTTraceExecutor.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/qe/qe.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include <unistd.h>
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/Problem.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/exec/BDDTraceExecutor.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

struct CegarEnv {
  ModelEnv m;
  bool started = false;
  explicit CegarEnv(const std::string& text) : m(text)
  {
    if (!m.ok) return;
    Qe_init(m.env);
    Cegar_init(m.env);
    Abstraction_init(m.env);
    set_counter_examples(OptsHandler_of(m.env));
    started = true;
  }
  ~CegarEnv()
  {
    if (started) {
      Abstraction_quit(m.env);
      Cegar_quit(m.env);
      Qe_quit(m.env);
    }
  }
  AbstractionMgr_ptr mgr() const { return AbstractionMgr_of(m.env); }
  PropDbAccessor_ptr props() const { return (PropDbAccessor_ptr)TarvoEnv_get_value(m.env, ENV_PROP_DB); }
};

std::string random_model(std::mt19937& rng, int invariants)
{
  const char* conds[] = {"b", "!b", "x < y", "x = 2", "y > 0", "x = y", "i", "!i & x > 1"};
  const char* vals[] = {"x", "y", "(x + 1) mod 4", "(y + 1) mod 4", "0", "3", "{0, 1}", "{x, y}", "(x + y) mod 4"};
  const char* props[] = {"x < 3", "x != y", "!(x = 3 & y = 3)", "b -> x < 2", "y < 3 | b", "x + y < 6",
                         "x = 0 -> y != 2", "!(b & x = y)", "x <= y | y = 0", "y != 1"};
  auto pick = [&](auto& arr) { return std::string(arr[rng() % (sizeof(arr) / sizeof(arr[0]))]); };
  // The pieces are drawn one by one, the default value first, so that the
  // models do not depend on the compiler's order of evaluation.
  auto next_of = [&]() {
    const std::string v3 = pick(vals);
    const std::string v2 = pick(vals);
    const std::string c2 = pick(conds);
    const std::string v1 = pick(vals);
    const std::string c1 = pick(conds);
    return "case " + c1 + " : " + v1 + "; " + c2 + " : " + v2 + "; TRUE : " + v3 + "; esac";
  };
  std::string m = "MODULE main\nVAR x : 0..3; y : 0..3; b : boolean;\nIVAR i : boolean;\nASSIGN\n";
  m += "init(x) := " + std::string(rng() % 2 ? "0" : "{0, 2}") + ";\n";
  m += "init(y) := " + std::string(rng() % 2 ? "1" : "{0, 3}") + ";\n";
  m += "next(x) := " + next_of() + ";\n";
  m += "next(y) := " + next_of() + ";\n";
  m += "next(b) := " + (rng() % 3 == 0 ? std::string("{TRUE, FALSE}") : pick(conds)) + ";\n";
  for (int k = 0; k < invariants; ++k) m += "INVARSPEC " + pick(props) + ";\n";
  return m;
}

// A copy of the property, read as the given type, checked by the concrete
// BDD engine.
Prop_ptr verified_copy(CegarEnv& c, Prop_ptr p, PropType type)
{
  SymbTable_ptr st = (SymbTable_ptr)TarvoEnv_get_value(c.m.env, ENV_SYMB_TABLE);
  const int i = PropDbAccessor_prop_create_and_add(c.props(), st, Prop_get_expr(p), type);
  Prop_ptr q = PropDbAccessor_get_prop_at_index(c.props(), i);
  Prop_set_scalar_sexp_fsm(q, (SexpFsm_ptr)TarvoEnv_get_value(c.m.env, ENV_SEXP_FSM));
  Prop_set_bdd_fsm(q, c.m.fsm());
  Prop_verify(q);
  return q;
}

// The concrete BDD verdict of a copy of the property.
PropStatus bdd_verdict(CegarEnv& c, Prop_ptr p) { return Prop_get_status(verified_copy(c, p, Prop_Invar)); }

// The trace replays on the concrete machine and (for an invariant over
// the state) its last state violates the invariant.
void check_trace(CegarEnv& c, Prop_ptr p, const std::string& where, bool state_invariant = true)
{
  auto traces = (TraceMgr_ptr)TarvoEnv_get_value(c.m.env, ENV_TRACE_MGR);
  ASSERT_GT(Prop_get_trace(p), 0) << where;
  Trace_ptr trace = TraceMgr_get_trace_at_index(traces, Prop_get_trace(p) - 1);
  ASSERT_NE(trace, nullptr) << where;
  BddEnc_ptr enc = c.m.enc();
  BDDCompleteTraceExecutor_ptr exec = BDDCompleteTraceExecutor_create(c.m.fsm(), enc);
  int steps = -1;
  EXPECT_TRUE(CompleteTraceExecutor_execute((CompleteTraceExecutor_ptr)exec, trace, &steps)) << where;
  BDDCompleteTraceExecutor_destroy(exec);
  if (!state_invariant) return;
  auto em = (ExprMgr_ptr)TarvoEnv_get_value(c.m.env, ENV_EXPR_MANAGER);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(c.m.env, ENV_SYMB_TABLE);
  node_ptr last = ExprMgr_true(em);
  TraceStepIter it;
  Trace_step_iter(&it, trace, Trace_last_iter(trace), TRACE_ITER_SF_VARS);
  node_ptr symb;
  node_ptr value;
  while (Trace_step_iter_fetch(&it, &symb, &value)) last = ExprMgr_and(em, last, ExprMgr_equal(em, symb, value, st));
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  bdd_handle s = BddEnc_expr_to_bdd(enc, last, nullptr);
  bdd_handle prop = BddEnc_expr_to_bdd(enc, Prop_get_expr_core(p), nullptr);
  bdd_handle both = bdd_and(dd, s, prop);
  EXPECT_TRUE(bdd_is_false(dd, both)) << "last state satisfies the invariant " << where;
  bdd_free(dd, both);
  bdd_free(dd, prop);
  bdd_free(dd, s);
}

// The conjunction of the assignments of one section of a trace step, the
// values read as next values when `next` is set.
node_ptr step_cube(CegarEnv& c, Trace_ptr trace, TraceIter step, TraceSectionMask mask, bool next)
{
  auto em = (ExprMgr_ptr)TarvoEnv_get_value(c.m.env, ENV_EXPR_MANAGER);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(c.m.env, ENV_SYMB_TABLE);
  node_ptr cube = ExprMgr_true(em);
  TraceStepIter it;
  Trace_step_iter(&it, trace, step, mask);
  node_ptr symb;
  node_ptr value;
  while (Trace_step_iter_fetch(&it, &symb, &value)) {
    node_ptr v = next ? ExprMgr_next(em, symb, st) : symb;
    cube = ExprMgr_and(em, cube, ExprMgr_equal(em, v, value, st));
  }
  return cube;
}

// Whether some transition of the trace (a state, the inputs of the next
// step and the next state) violates the invariant `p`, which may read
// inputs and next values.
bool violated_on_a_transition(CegarEnv& c, Trace_ptr trace, node_ptr p)
{
  BddEnc_ptr enc = c.m.enc();
  DDMgr_ptr dd = BddEnc_get_dd_manager(enc);
  auto em = (ExprMgr_ptr)TarvoEnv_get_value(c.m.env, ENV_EXPR_MANAGER);
  bdd_handle prop = BddEnc_expr_to_bdd(enc, p, nullptr);
  bool violated = false;
  for (TraceIter s = Trace_first_iter(trace); !violated && !TraceIter_is_end(s); s = TraceIter_get_next(s)) {
    TraceIter n = TraceIter_get_next(s);
    if (TraceIter_is_end(n)) break;
    node_ptr t = ExprMgr_and(em, step_cube(c, trace, s, TRACE_ITER_SF_VARS, false),
                             ExprMgr_and(em, step_cube(c, trace, n, TRACE_ITER_I_VARS, false),
                                         step_cube(c, trace, n, TRACE_ITER_SF_VARS, true)));
    bdd_handle tb = BddEnc_expr_to_bdd(enc, t, nullptr);
    violated = !bdd_is_false(dd, tb) && bdd_entailed(dd, tb, bdd_not(dd, prop));
    bdd_free(dd, tb);
  }
  bdd_free(dd, prop);
  return violated;
}

struct Figures {
  int checks = 0;
  int agree = 0;
  int undecided = 0;
  int replayed = 0;
};

void campaign(int refinement, int engine, int input_mask, int models, int per_model, Figures& f)
{
  for (int seed = 1; seed <= models; ++seed) {
    std::mt19937 rng(seed * 7919 + refinement);
    const std::string text = random_model(rng, per_model);
    CegarEnv c(text);
    ASSERT_TRUE(c.m.ok) << text;
    AbstractionMgr_set_input_mask(c.mgr(), input_mask);
    CegarOpts opts = Cegar_get_default(c.m.env);
    opts.abstraction.engine = engine;
    opts.abstraction.smt.engine = QE_TRUX_ALLSMT;
    opts.refinement = refinement;
    const int n = ProblemDbAccessor_count_problems((ProblemDbAccessor_ptr)c.props());
    for (int i = 0; i < n; ++i) {
      Prop_ptr p = PropDbAccessor_get_prop_at_index(c.props(), i);
      const PropStatus expected = bdd_verdict(c, p);
      ASSERT_EQ(Cegar_loop(c.mgr(), i, 30, opts), 0);
      const std::string where = "seed " + std::to_string(seed) + " property " + std::to_string(i) + "\n" + text;
      ++f.checks;
      const PropStatus got = Prop_get_status(p);
      if (got == Prop_Unchecked) {
        ++f.undecided;
        continue;
      }
      EXPECT_EQ(got, expected) << where;
      if (got == expected) ++f.agree;
      if (got == Prop_False) {
        check_trace(c, p, where);
        ++f.replayed;
      }
    }
  }
}

TEST(Cegar, InvariantsAgreeWithTheBddEngine)
{
  const int models = zelk_test::campaign_rounds(10, 10);
  struct Run {
    int refinement;
    int engine;
    int mask;
    const char* name;
  };
  const Run runs[] = {{CEGAR_REFINEMENT_ITP, ABSTRACTION_ENGINE_TRUX, 2, "itp/allsmt"},
                      {CEGAR_REFINEMENT_ITP, ABSTRACTION_ENGINE_BDD, 1, "itp/bdd"},
                      {CEGAR_REFINEMENT_ITP, ABSTRACTION_ENGINE_HYBRID, 2, "itp/hybrid"},
                      {CEGAR_REFINEMENT_ITP, ABSTRACTION_ENGINE_STRUCTURAL, 2, "itp/structural"},
                      {CEGAR_REFINEMENT_UC, ABSTRACTION_ENGINE_BDD, 1, "uc/bdd"},
                      {CEGAR_REFINEMENT_WP, ABSTRACTION_ENGINE_BDD, 1, "wp/bdd"}};
  for (const Run& r : runs) {
    Figures f;
    campaign(r.refinement, r.engine, r.mask, models, 4, f);
    printf("cegar %s: %d checks, %d agree, %d undecided, %d counterexamples replayed\n", r.name, f.checks, f.agree,
           f.undecided, f.replayed);
    // A run may end without new predicates, and without a verdict:
    // weakest preconditions drop every predicate over a variable that a set
    // of values or a TRANS constraint assigns, and a counterexample over a
    // scalar of which only some bits are mirrored ties the whole scalar to
    // its abstract value. Every verdict agrees with the BDD engine.
    EXPECT_GT(f.agree, 0) << r.name;
  }
}

// Weakest preconditions through `next(x) := case i : {0, 1}; ...` give
// predicates over the input and over a set of values; as state predicates
// they made the abstraction lose paths and prove this false invariant.
TEST(Cegar, RefinementKeepsStatePredicatesOnly)
{
  CegarEnv c("MODULE main\nVAR x : 0..3; y : 0..3; b : boolean;\nIVAR i : boolean;\nASSIGN\n"
             "init(x) := 0;\ninit(y) := 1;\n"
             "next(x) := case i : {0, 1}; i : 3; TRUE : (x + y) mod 4; esac;\n"
             "next(y) := case i : 3; b : (x + 1) mod 4; TRUE : 3; esac;\n"
             "next(b) := x = y;\nINVARSPEC x = 0 -> y != 2;\n");
  ASSERT_TRUE(c.m.ok);
  CegarOpts opts = Cegar_get_default(c.m.env);
  opts.abstraction.engine = ABSTRACTION_ENGINE_BDD;
  opts.refinement = CEGAR_REFINEMENT_WP;
  AbstractionMgr_set_input_mask(c.mgr(), 1);
  Prop_ptr p = PropDbAccessor_get_prop_at_index(c.props(), 0);
  ASSERT_EQ(bdd_verdict(c, p), Prop_False);
  ASSERT_EQ(Cegar_loop(c.mgr(), 0, 30, opts), 0);
  EXPECT_NE(Prop_get_status(p), Prop_True);
  // Interpolants never prove it either; a refutation replays.
  opts.refinement = CEGAR_REFINEMENT_ITP;
  Prop_set_status(p, Prop_Unchecked);
  ASSERT_EQ(Cegar_loop(c.mgr(), 0, 30, opts), 0);
  EXPECT_NE(Prop_get_status(p), Prop_True);
  if (Prop_get_status(p) == Prop_False) check_trace(c, p, "fixture");
}

// Models on which refinements once brought nothing new; the properties of
// a model run in order on one manager. Unsat cores and interpolants: the
// solver's form of a transition with a modulo has the floor of a quotient,
// which has no expression; the state variables it reads become mirrors.
// Weakest preconditions: through next(x) := {x, y} they read sets of
// values, and the spurious path of y != 1 runs through the mirror b left
// by the first property, which the property's own preconditions never
// reach. Every verdict agrees with the BDD engine; a run may end without
// one.
TEST(Cegar, StalledRefinementsGoOn)
{
  const struct {
    int refinement;
    const char* model;
  } cases[] = {
      {CEGAR_REFINEMENT_UC,
       "MODULE main\nVAR x : 0..3; y : 0..3; b : boolean;\nASSIGN\ninit(x) := {0, 2};\ninit(y) := {0, 3};\n"
       "next(x) := case x = y : (y + 1) mod 4; TRUE : x; esac;\n"
       "next(y) := case b : 0; x < y : 3; TRUE : x; esac;\nnext(b) := y > 0;\nINVARSPEC !(x = 3 & y = 3);\n"},
      {CEGAR_REFINEMENT_WP,
       "MODULE main\nVAR x : 0..3; y : 0..3; b : boolean;\nASSIGN\ninit(x) := 0;\ninit(y) := 1;\n"
       "next(x) := case y > 0 : {x, y}; TRUE : x; esac;\nnext(y) := case y > 0 : x; b : {0, 1}; TRUE : x; esac;\n"
       "next(b) := {TRUE, FALSE};\nINVARSPEC x + y < 6;\n"},
      {CEGAR_REFINEMENT_WP,
       "MODULE main\nVAR x : 0..3; y : 0..3; b : boolean;\nIVAR i : boolean;\nASSIGN\ninit(x) := 0;\n"
       "init(y) := {0, 3};\nnext(x) := case x = 2 : 3; i : x; TRUE : 0; esac;\n"
       "next(y) := case x = 2 : 3; TRUE : {0, 1}; esac;\nnext(b) := x < y;\nINVARSPEC y < 3 | b;\n"
       "INVARSPEC y != 1;\n"},
      {CEGAR_REFINEMENT_WP,
       "MODULE main\nVAR x : 0..7; y : 0..7; b : boolean;\nFROZENVAR z : boolean;\nIVAR i : boolean;\nASSIGN\n"
       "init(x) := 0;\ninit(y) := 1;\nnext(x) := case b : y; TRUE : case z : 6; TRUE : y; esac; esac;\n"
       "next(y) := case !b : {0, 1}; !i & x > 3 : 1..3; TRUE : {x, y}; esac;\nnext(b) := {TRUE, FALSE};\n"
       "INVARSPEC x + y < 14;\n"},
      {CEGAR_REFINEMENT_ITP,
       "MODULE main\nVAR x : 0..7; y : 0..7; b : boolean;\nFROZENVAR z : boolean;\nIVAR i : boolean;\nASSIGN\n"
       "init(x) := {0, 2};\ninit(y) := 1;\nnext(x) := case i : (y + 3) mod 8; x < y : (y + 3) mod 8; TRUE : 0; esac;\n"
       "next(y) := case i : x; y > 2 : (x + 1) mod 8; TRUE : 7; esac;\nnext(b) := z;\nINVARSPEC !(b & x = y);\n"},
  };
  for (const auto& k : cases) {
    CegarEnv c(k.model);
    ASSERT_TRUE(c.m.ok) << k.model;
    CegarOpts opts = Cegar_get_default(c.m.env);
    opts.abstraction.engine = ABSTRACTION_ENGINE_BDD;
    opts.refinement = k.refinement;
    AbstractionMgr_set_input_mask(c.mgr(), 1);
    const int n = ProblemDbAccessor_count_problems((ProblemDbAccessor_ptr)c.props());
    for (int i = 0; i < n; ++i) {
      Prop_ptr p = PropDbAccessor_get_prop_at_index(c.props(), i);
      const PropStatus expected = bdd_verdict(c, p);
      ASSERT_EQ(Cegar_loop(c.mgr(), i, 30, opts), 0);
      // A spurious path through a mirror an earlier property left may end
      // the loop without a verdict, never with a wrong one.
      if (Prop_get_status(p) == Prop_Unchecked) continue;
      EXPECT_EQ(Prop_get_status(p), expected) << i << "\n" << k.model;
      if (Prop_get_status(p) == Prop_False) check_trace(c, p, k.model);
    }
  }
}

// Ranges of values in assignments, some too wide to be written out as
// equalities, and in a condition: a refinement reads the memberships it
// can and leaves the others (a walk of predicates takes no range, and
// stopped at one), with every method.
TEST(Cegar, RangesInAssignments)
{
  const char* model =
      "MODULE main\nVAR x : 0..3; z : 0..100; b : boolean;\nASSIGN\ninit(x) := 0;\ninit(z) := 0..2;\n"
      "next(x) := case b : 0..2; TRUE : {x, 3}; esac;\nnext(z) := case z < 50 : 0..70; TRUE : z; esac;\n"
      "next(b) := case x in 1..2 : !b; TRUE : b; esac;\nINVARSPEC x < 3 | !b;\nINVARSPEC z < 80;\n"
      "INVARSPEC z < 60;\n";
  for (int refinement : {CEGAR_REFINEMENT_ITP, CEGAR_REFINEMENT_WP, CEGAR_REFINEMENT_UC}) {
    CegarEnv c(model);
    ASSERT_TRUE(c.m.ok);
    CegarOpts opts = Cegar_get_default(c.m.env);
    opts.abstraction.engine = ABSTRACTION_ENGINE_BDD;
    opts.refinement = refinement;
    AbstractionMgr_set_input_mask(c.mgr(), 1);
    for (int i = 0; i < 3; ++i) {
      Prop_ptr p = PropDbAccessor_get_prop_at_index(c.props(), i);
      const PropStatus expected = bdd_verdict(c, p);
      ASSERT_EQ(Cegar_loop(c.mgr(), i, 30, opts), 0);
      EXPECT_EQ(Prop_get_status(p), expected) << refinement << " " << i;
      if (Prop_get_status(p) == Prop_False) check_trace(c, p, "ranges");
    }
  }
}

TEST(Cegar, LtlPropertiesAgreeWithTheBddEngine)
{
  const char* props[] = {"G F b", "G (x = 0 -> F y = 1)", "F G !b", "G (b -> X x < 2)", "G F (x = y)"};
  // Every method must close the lasso of an abstract counterexample on the
  // concrete model before calling it genuine.
  const struct {
    int refinement;
    const char* name;
    int models;
    int iterations;
  } methods[] = {{CEGAR_REFINEMENT_ITP, "itp", 12, 30}, {CEGAR_REFINEMENT_WP, "wp", 2, 30},
                 {CEGAR_REFINEMENT_UC, "uc", 6, 30}};
  const int scale = getenv("ZELK_CEGAR_MODELS") != nullptr ? atoi(getenv("ZELK_CEGAR_MODELS")) : 1;
  for (auto method : methods) {
  int checks = 0;
  int agree = 0;
  int undecided = 0;
  int replayed = 0;
  for (int seed = 1; seed <= zelk_test::campaign_rounds(1, method.models) * scale; ++seed) {
    std::mt19937 rng(seed);
    std::string text = random_model(rng, 0);
    for (const char* p : props) text += std::string("LTLSPEC ") + p + ";\n";
    // Half of the models have fairness: a loop that breaks it is no counterexample.
    if (seed % 2 == 0) text += "JUSTICE x = 0;\n";
    if (seed % 3 == 0) text += "COMPASSION (b, y = 1);\n";
    CegarEnv c(text);
    ASSERT_TRUE(c.m.ok) << text;
    CegarOpts opts = Cegar_get_default(c.m.env);
    opts.abstraction.engine = ABSTRACTION_ENGINE_BDD;
    opts.refinement = method.refinement;
    AbstractionMgr_set_input_mask(c.mgr(), 1);
    for (int i = 0; i < 5; ++i) {
      Prop_ptr p = PropDbAccessor_get_prop_at_index(c.props(), i);
      Prop_ptr q = verified_copy(c, p, Prop_Ltl);
      ASSERT_EQ(Cegar_loop(c.mgr(), i, method.iterations, opts), 0);
      ++checks;
      if (Prop_get_status(p) == Prop_Unchecked) {
        ++undecided;
        continue;
      }
      EXPECT_EQ(Prop_get_status(p), Prop_get_status(q)) << method.name << " " << i << " seed " << seed << "\n" << text;
      if (Prop_get_status(p) == Prop_get_status(q)) ++agree;
      if (Prop_get_status(p) != Prop_False) continue;
      // The lasso replays on the concrete machine.
      auto traces = (TraceMgr_ptr)TarvoEnv_get_value(c.m.env, ENV_TRACE_MGR);
      Trace_ptr trace = TraceMgr_get_trace_at_index(traces, Prop_get_trace(p) - 1);
      ASSERT_NE(trace, nullptr);
      BDDCompleteTraceExecutor_ptr exec = BDDCompleteTraceExecutor_create(c.m.fsm(), c.m.enc());
      int steps = -1;
      EXPECT_TRUE(CompleteTraceExecutor_execute((CompleteTraceExecutor_ptr)exec, trace, &steps)) << i << " seed " << seed;
      BDDCompleteTraceExecutor_destroy(exec);
      bool loop = false;
      for (TraceIter s = Trace_first_iter(trace); !TraceIter_is_end(s); s = TraceIter_get_next(s)) {
        loop = loop || Trace_step_is_loopback(trace, s);
      }
      EXPECT_TRUE(loop) << i << " seed " << seed;
      ++replayed;
    }
  }
  printf("cegar ltl %s: %d checks, %d agree, %d undecided, %d lassos replayed\n", method.name, checks, agree,
         undecided, replayed);
  }
}

// Properties that hold only on fair paths: the abstract machine carries the
// fairness constraints (abstracted over their own predicates), so a loop
// that stays at x = 1 is no counterexample there either. A CTL property
// reads fair paths too.
TEST(Cegar, FairnessReachesTheAbstractMachine)
{
  CegarEnv c("MODULE main\nVAR x : 0..3; b : boolean;\nASSIGN init(x) := 0;\n"
             "next(x) := {x, (x + 1) mod 4};\nnext(b) := {TRUE, FALSE};\n"
             "JUSTICE x = 0;\nJUSTICE x = 3;\nCOMPASSION (x = 1, b);\n"
             "LTLSPEC G F x = 0;\nLTLSPEC F x = 2;\nLTLSPEC G F b;\nLTLSPEC G (x = 1 -> X b);\nSPEC AG AF x = 2;\n");
  ASSERT_TRUE(c.m.ok);
  // The database holds the CTL specification first.
  const PropStatus expected[] = {Prop_True, Prop_True, Prop_True, Prop_True, Prop_False};
  for (int i = 0; i < 5; ++i) {
    Prop_ptr p = PropDbAccessor_get_prop_at_index(c.props(), i);
    Prop_ptr q = verified_copy(c, p, Prop_get_type(p));
    EXPECT_EQ(Prop_get_status(q), expected[i]) << "BDD engine, property " << i;
  }
  for (int refinement : {CEGAR_REFINEMENT_ITP, CEGAR_REFINEMENT_UC}) {
    for (int i = 0; i < 5; ++i) {
      Prop_ptr p = PropDbAccessor_get_prop_at_index(c.props(), i);
      Prop_set_status(p, Prop_Unchecked);
      CegarOpts opts = Cegar_get_default(c.m.env);
      opts.abstraction.engine = ABSTRACTION_ENGINE_BDD;
      opts.refinement = refinement;
      AbstractionMgr_set_input_mask(c.mgr(), 1);
      ASSERT_EQ(Cegar_loop(c.mgr(), i, 30, opts), 0);
      EXPECT_EQ(Prop_get_status(p), expected[i]) << i << " refinement " << refinement;
    }
  }
}

TEST(Cegar, IterationBoundAndOptions)
{
  CegarEnv c("MODULE main\nVAR x : 0..7;\nASSIGN init(x) := 0; next(x) := case x < 6 : x + 1; TRUE : x; esac;\n"
             "INVARSPEC x != 7;\nINVARSPEC x < 6;\n");
  ASSERT_TRUE(c.m.ok);
  CegarOpts d = Cegar_get_default(c.m.env);
  EXPECT_EQ(d.refinement, CEGAR_REFINEMENT_ITP);
  EXPECT_EQ(d.abstraction.engine, ABSTRACTION_ENGINE_TRUX);
  OptsHandler_ptr opts = OptsHandler_of(c.m.env);
  ASSERT_TRUE(OptsHandler_set_enum_option_value(opts, CEGAR_REFINEMENT_OPT, "uc"));
  EXPECT_EQ(Cegar_get_opts(opts).refinement, CEGAR_REFINEMENT_UC);
  EXPECT_FALSE(OptsHandler_set_enum_option_value(opts, CEGAR_REFINEMENT_OPT, "other"));
  CegarOpts o = Cegar_get_default(c.m.env);
  o.abstraction.smt.engine = QE_TRUX_ALLSMT;
  TarvoEnv_ptr aenv = AbstractionMgr_get_abstract_environment(c.mgr());
  auto atraces = (TraceMgr_ptr)TarvoEnv_get_value(aenv, ENV_TRACE_MGR);
  // With no precision the first abstraction is too coarse for x != 7; a
  // bound of 0 runs one abstract check only.
  for (int bound : {0, 1}) {
    Prop_ptr p = PropDbAccessor_get_prop_at_index(c.props(), 0);
    Prop_set_status(p, Prop_Unchecked);
    const int before = TraceMgr_get_size(atraces);
    ASSERT_EQ(Cegar_loop(c.mgr(), 0, bound, o), 0);
    EXPECT_EQ(TraceMgr_get_size(atraces) - before, Prop_get_status(p) == Prop_True ? 0 : 1) << bound;
  }
  Prop_ptr p = PropDbAccessor_get_prop_at_index(c.props(), 0);
  Prop_set_status(p, Prop_Unchecked);
  ASSERT_EQ(Cegar_loop(c.mgr(), 0, 20, o), 0);
  EXPECT_EQ(Prop_get_status(p), Prop_True);
  // The precision stays with the manager: a second run is true at once.
  const int before = TraceMgr_get_size(atraces);
  Prop_set_status(p, Prop_Unchecked);
  ASSERT_EQ(Cegar_loop(c.mgr(), 0, 20, o), 0);
  EXPECT_EQ(Prop_get_status(p), Prop_True);
  EXPECT_EQ(TraceMgr_get_size(atraces), before);
  Prop_ptr q = PropDbAccessor_get_prop_at_index(c.props(), 1);
  ASSERT_EQ(Cegar_loop(c.mgr(), 1, 20, o), 0);
  EXPECT_EQ(Prop_get_status(q), Prop_False);
  check_trace(c, q, "x < 6");
}

TEST(CegarExpr, AbstractionConcretisationAndPredicates)
{
  CegarEnv c("MODULE main\nVAR x : 0..7; b : boolean; c : boolean;\n"
             "LTLSPEC G (x < 5 -> b);\nINVARSPEC case c : b; esac;\n");
  ASSERT_TRUE(c.m.ok);
  TarvoEnv_ptr env = c.m.env;
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  CegarLoopCtx ctx;
  ctx.mgr = c.mgr();
  ctx.concrete_env = env;
  ctx.abstract_env = AbstractionMgr_get_abstract_environment(c.mgr());
  ctx.normaliser = MasterCompilePredicateNormaliser_create(st);
  Prop_ptr p = PropDbAccessor_get_prop_at_index(c.props(), 0);
  auto norm = (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
  auto flat = [&](node_ptr e) { return MasterNormalizer_normalize_node(norm, Compile_FlattenSexpExpandDefine(st, e, nullptr)); };
  node_ptr core = flat(Prop_get_expr_core(p));
  node_ptr a = abstract_property(&ctx, core);
  EXPECT_EQ(NodeList_get_length(abstractionmgr_get_predicates(c.mgr())), 1);
  EXPECT_EQ(NodeList_get_length(abstractionmgr_get_mirrors(c.mgr())), 1);
  EXPECT_EQ(node_get_type(a), OP_GLOBAL);
  EXPECT_EQ(node_get_type(car(a)), IMPLIES);
  node_ptr pred = (node_ptr)NodeList_get_elem_at(abstractionmgr_get_predicates(c.mgr()),
                                                 NodeList_get_first_iter(abstractionmgr_get_predicates(c.mgr())));
  EXPECT_EQ(car(car(a)), AbstractionMgr_get_abstract_variable(c.mgr(), pred));
  // Again: nothing new.
  EXPECT_EQ(abstract_property(&ctx, core), a);
  EXPECT_EQ(NodeList_get_length(abstractionmgr_get_predicates(c.mgr())), 1);
  // Back to the concrete side.
  hash_ptr memo = new_assoc();
  node_ptr back = cegar_concretization(c.mgr(), memo, a);
  EXPECT_EQ(cegar_concretization(c.mgr(), memo, cdr(car(a))), cdr(car(core)));
  EXPECT_EQ(car(car(back)), pred);
  free_assoc(memo);

  // Predicates in post-order, repetitions kept; Boolean formulas give their variables.
  NodeList_ptr list = NodeList_create();
  auto em = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  cegar_extract_predicates(st, ExprMgr_and(em, car(car(core)), cdr(car(core))), list);
  ASSERT_EQ(NodeList_get_length(list), 2);
  EXPECT_EQ(NodeList_get_elem_at(list, NodeList_get_first_iter(list)), car(car(core)));
  NodeList_destroy(list);

  // A case without default is abstracted as its value, with a message.
  c.m.take_err();
  node_ptr inv = flat(Prop_get_expr_core(PropDbAccessor_get_prop_at_index(c.props(), 1)));
  node_ptr ai = abstract_property(&ctx, inv);
  EXPECT_NE(c.m.take_err().find("CASE has no explicit default condition\n"), std::string::npos);
  EXPECT_EQ(ai, E2E_port_node(env, ctx.abstract_env, cdr(car(core))));
  // Its failure leaf is a leaf like the others: kept when it is Boolean.
  NodeList_ptr leaves = NodeList_create();
  cegar_extract_predicates(st, inv, leaves);
  int failures = 0;
  for (ListIter_ptr it = NodeList_get_first_iter(leaves); !ListIter_is_end(it); it = ListIter_get_next(it))
    failures += node_get_type((node_ptr)NodeList_get_elem_at(leaves, it)) == FAILURE;
  EXPECT_EQ(NodeList_get_length(leaves), 3);
  EXPECT_EQ(failures, 1);
  NodeList_destroy(leaves);
  MasterCompilePredicateNormaliser_destroy(ctx.normaliser);
}

// Which atoms have a value in a state and which on a transition: inputs
// and next values only on a transition, sets of values on neither. An
// atom over a transition is abstracted as an input predicate.
TEST(CegarExpr, StateAndTransitionPredicates)
{
  const struct {
    const char* atom;
    bool state;
    bool transition;
  } cases[] = {{"x < 3", true, true},          {"j < 3", false, true},        {"next(x) = x", false, true},
               {"next(x) = j + 1", false, true}, {"x + j = 4", false, true},   {"x in {1, 2}", false, false},
               {"next(x) in {1, 2}", false, false}};
  std::string text = "MODULE main\nVAR x : 0..7;\nIVAR j : 0..3;\n";
  for (auto& k : cases) text += std::string("INVARSPEC ") + k.atom + ";\n";
  CegarEnv c(text);
  ASSERT_TRUE(c.m.ok) << c.m.take_err();
  auto st = (SymbTable_ptr)TarvoEnv_get_value(c.m.env, ENV_SYMB_TABLE);
  auto norm = (MasterNormalizer_ptr)TarvoEnv_get_value(c.m.env, ENV_NODE_NORMALIZER);
  CegarLoopCtx ctx;
  ctx.mgr = c.mgr();
  ctx.concrete_env = c.m.env;
  ctx.abstract_env = AbstractionMgr_get_abstract_environment(c.mgr());
  ctx.normaliser = MasterCompilePredicateNormaliser_create(st);
  auto ast = (SymbTable_ptr)TarvoEnv_get_value(ctx.abstract_env, ENV_SYMB_TABLE);
  for (int i = 0; i < (int)(sizeof(cases) / sizeof(cases[0])); ++i) {
    node_ptr e = MasterNormalizer_normalize_node(
        norm, Compile_FlattenSexpExpandDefine(st, Prop_get_expr_core(PropDbAccessor_get_prop_at_index(c.props(), i)),
                                              nullptr));
    EXPECT_EQ(cegar_is_state_predicate(st, e), cases[i].state) << cases[i].atom;
    EXPECT_EQ(cegar_is_transition_predicate(st, e), cases[i].transition) << cases[i].atom;
    if (!cases[i].transition) continue;
    node_ptr v = abstract_property(&ctx, e);
    EXPECT_EQ(SymbTable_is_symbol_input_var(ast, v), !cases[i].state) << cases[i].atom;
    EXPECT_EQ(SymbTable_is_symbol_state_var(ast, v), cases[i].state) << cases[i].atom;
  }
  MasterCompilePredicateNormaliser_destroy(ctx.normaliser);
}

// An infinite-state model: the BDD engines cannot check it, the
// abstraction with the SMT back end and interpolants can.
TEST(Cegar, IntegerCounters)
{
  const char* text =
      "MODULE main\nVAR x : integer; y : integer; b : boolean;\n"
      "ASSIGN init(x) := 0; init(y) := 0; next(x) := x + 1; next(y) := case b : y + 2; TRUE : y; esac;\n"
      "INVARSPEC x >= 0;\nINVARSPEC y != 3;\nINVARSPEC x < 4;\nINVARSPEC y < 5 | b;\n";
  char path[] = "/tmp/zelk_cegar_int_XXXXXX";
  const int fd = mkstemp(path);
  FILE* f = fdopen(fd, "w");
  fputs(text, f);
  fclose(f);
  TarvoCore_init_data();
  TarvoEnv_ptr env = TarvoEnv_create();
  TarvoCore_init(env, nullptr, 0);
  unset_batch(OptsHandler_of(env));
  FILE* out = tmpfile();
  StreamMgr_set_output_stream(StreamMgr_of(env), out);
  StreamMgr_set_error_stream(StreamMgr_of(env), tmpfile());
  FsmBuilder_ptr builder = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    if (Parser_ReadSMVFromFile(env, path) != 0 || CompileFlatten_flatten_smv(env, true) != 0) return;
    Compile_encode_variables(env, nullptr, false);
    auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
    builder = FsmBuilder_create(env);
    TarvoEnv_set_value(env, ENV_SEXP_FSM, FsmBuilder_create_scalar_sexp_fsm(builder, fh, FlatHierarchy_get_vars(fh)));
  });
  unlink(path);
  ASSERT_TRUE(ok);
  Qe_init(env);
  Cegar_init(env);
  Abstraction_init(env);
  set_counter_examples(OptsHandler_of(env));
  auto mgr = AbstractionMgr_of(env);
  CegarOpts opts = Cegar_get_default(env);
  opts.abstraction.smt.engine = QE_TRUX_ALLSMT;
  auto props = (PropDbAccessor_ptr)TarvoEnv_get_value(env, ENV_PROP_DB);
  const PropStatus expected[] = {Prop_True, Prop_True, Prop_False, Prop_False};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(Cegar_loop(mgr, i, 20, opts), 0);
    Prop_ptr p = PropDbAccessor_get_prop_at_index(props, i);
    EXPECT_EQ(Prop_get_status(p), expected[i]) << i;
    if (Prop_get_status(p) != Prop_False) continue;
    // The counterexample replays on the SMT encoding of the model.
    auto traces = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
    Trace_ptr t = TraceMgr_get_trace_at_index(traces, Prop_get_trace(p) - 1);
    ASSERT_NE(t, nullptr);
    TruxEnc_ptr enc = trux_bmc_new_encoder((BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER));
    SMTCompleteTraceExecutor_ptr exec =
        SMTCompleteTraceExecutor_create((SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM), enc);
    int steps = -1;
    EXPECT_TRUE(CompleteTraceExecutor_execute((CompleteTraceExecutor_ptr)exec, t, &steps)) << i;
    SMTCompleteTraceExecutor_destroy(exec);
    TruxEnc_destroy(enc);
  }
  Abstraction_quit(env);
  Cegar_quit(env);
  Qe_quit(env);
  if (TarvoEnv_has_value(env, ENV_SEXP_FSM)) SexpFsm_destroy((SexpFsm_ptr)TarvoEnv_remove_value(env, ENV_SEXP_FSM));
  if (builder != nullptr) FsmBuilder_destroy(builder);
  TarvoCore_quit_extended(env, false);
  TarvoEnv_destroy(env);
}

// The abstraction has every concrete path and more: it proves universal
// CTL formulas only, and an abstract counterexample refutes a formula only
// when one path does. "EF x = 3" is true on the abstraction with x = 3 as
// predicate (x = 2 leads to it) but x never leaves {0, 1}.
TEST(Cegar, CtlPropertiesAgreeWithTheBddEngine)
{
  {
    CegarEnv c("MODULE main\nVAR x : 0..3;\nASSIGN init(x) := 0;\n"
               "next(x) := case x = 0 : 1; x = 1 : 0; x = 2 : 3; TRUE : x; esac;\n"
               "SPEC EF x = 3;\nSPEC AG x != 3;\nSPEC AG EF x = 0;\nSPEC !AG x != 3;\n");
    ASSERT_TRUE(c.m.ok);
    CegarOpts opts = Cegar_get_default(c.m.env);
    opts.abstraction.engine = ABSTRACTION_ENGINE_BDD;
    AbstractionMgr_set_input_mask(c.mgr(), 1);
    const PropStatus expected[] = {Prop_Unchecked, Prop_True, Prop_Unchecked, Prop_Unchecked};
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(Cegar_loop(c.mgr(), i, 30, opts), 0);
      EXPECT_EQ(Prop_get_status(PropDbAccessor_get_prop_at_index(c.props(), i)), expected[i]) << i;
    }
  }
  const char* props[] = {"AG x < 3",         "AG (b -> AX x < 2)",      "AF y = 0",       "AG AF b",
                         "EF x = 3",         "AG EF x = 0",             "!EF (x = 3 & y = 3)",
                         "AX AX x != 2",     "A [x < 3 U y = 0]",       "(AX b) | (AX x = 0)",
                         "EG x != 1",        "AG (x = 0 -> AF y = 1)"};
  const int n = sizeof(props) / sizeof(props[0]);
  int checks = 0;
  int decided = 0;
  int refuted = 0;
  int finite = 0;
  for (int seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed * 31);
    std::string text = random_model(rng, 0);
    for (const char* p : props) text += std::string("SPEC ") + p + ";\n";
    if (seed % 3 == 0) text += "JUSTICE x = 0;\n";
    CegarEnv c(text);
    ASSERT_TRUE(c.m.ok) << text;
    CegarOpts opts = Cegar_get_default(c.m.env);
    opts.abstraction.engine = ABSTRACTION_ENGINE_BDD;
    AbstractionMgr_set_input_mask(c.mgr(), 1);
    for (int i = 0; i < n; ++i) {
      Prop_ptr p = PropDbAccessor_get_prop_at_index(c.props(), i);
      Prop_ptr q = verified_copy(c, p, Prop_Ctl);
      ASSERT_EQ(Cegar_loop(c.mgr(), i, 30, opts), 0);
      ++checks;
      if (Prop_get_status(p) == Prop_Unchecked) continue;
      ++decided;
      EXPECT_EQ(Prop_get_status(p), Prop_get_status(q)) << props[i] << " seed " << seed << "\n" << text;
      if (Prop_get_status(p) != Prop_False) continue;
      ++refuted;
      // The concrete counterexample (a finite path or a lasso) replays.
      auto traces = (TraceMgr_ptr)TarvoEnv_get_value(c.m.env, ENV_TRACE_MGR);
      ASSERT_GT(Prop_get_trace(p), 0);
      Trace_ptr trace = TraceMgr_get_trace_at_index(traces, Prop_get_trace(p) - 1);
      BDDCompleteTraceExecutor_ptr exec = BDDCompleteTraceExecutor_create(c.m.fsm(), c.m.enc());
      int steps = -1;
      EXPECT_TRUE(CompleteTraceExecutor_execute((CompleteTraceExecutor_ptr)exec, trace, &steps)) << props[i] << " seed " << seed;
      BDDCompleteTraceExecutor_destroy(exec);
      bool loop = false;
      for (TraceIter s = Trace_first_iter(trace); !TraceIter_is_end(s); s = TraceIter_get_next(s)) {
        loop = loop || Trace_step_is_loopback(trace, s);
      }
      finite += !loop;
    }
  }
  printf("cegar ctl: %d checks, %d decided, %d refuted (%d by finite paths)\n", checks, decided, refuted, finite);
  EXPECT_GT(decided, 0);
  EXPECT_GT(finite, 0);
}

// Invariants over inputs and next values. With a state variable standing
// for a predicate over them the loop refuted next(x) != x and proved
// j != 3 | x != 2; their abstract variables are inputs, tied to the
// predicate on each abstract step, and every verdict agrees with the BDD
// engine. A refutation's concrete path has a transition that violates the
// invariant.
TEST(Cegar, InvariantsOverInputsAndNextValues)
{
  const char* cases[] = {"next(x) != x",      "next(x) = x",        "j != 3 | x != 2",   "j < 3",
                         "next(y) != 2",      "i -> x < 3",         "!(i & x = 3)",      "next(b) -> x != 1",
                         "(b & i) -> y != 3", "next(b) | !(x = 0)", "next(y) = j | x = 3", "j = 3 -> next(y) != 1"};
  std::string text = "MODULE main\nVAR x : 0..3; y : 0..3; b : boolean;\nIVAR j : 0..3; i : boolean;\n"
                     "ASSIGN init(x) := 0; init(y) := 0; init(b) := FALSE;\n"
                     "next(x) := case i : x; TRUE : (x + 1) mod 4; esac;\nnext(y) := j;\nnext(b) := x = 2;\n";
  for (const char* k : cases) text += std::string("INVARSPEC ") + k + ";\n";
  // The structural back end too: with the equivalence of an input
  // predicate in its state constraint (and its next value kept), it proved
  // the false next(x) = x, then the run stopped on j != 3 | x != 2.
  for (int engine : {ABSTRACTION_ENGINE_BDD, ABSTRACTION_ENGINE_TRUX, ABSTRACTION_ENGINE_STRUCTURAL}) {
    CegarEnv c(text);
    ASSERT_TRUE(c.m.ok);
    CegarOpts opts = Cegar_get_default(c.m.env);
    opts.abstraction.engine = engine;
    opts.abstraction.smt.engine = QE_TRUX_ALLSMT;
    AbstractionMgr_set_input_mask(c.mgr(), engine == ABSTRACTION_ENGINE_BDD ? 1 : 2);
    for (int n = 0; n < (int)(sizeof(cases) / sizeof(cases[0])); ++n) {
      Prop_ptr p = PropDbAccessor_get_prop_at_index(c.props(), n);
      const PropStatus expected = bdd_verdict(c, p);
      ASSERT_EQ(Cegar_loop(c.mgr(), n, 30, opts), 0);
      const PropStatus got = Prop_get_status(p);
      EXPECT_EQ(got, expected) << cases[n] << " engine " << engine;
      if (got != Prop_False) continue;
      check_trace(c, p, cases[n], false);
      auto traces = (TraceMgr_ptr)TarvoEnv_get_value(c.m.env, ENV_TRACE_MGR);
      EXPECT_TRUE(violated_on_a_transition(c, TraceMgr_get_trace_at_index(traces, Prop_get_trace(p) - 1),
                                           Prop_get_expr_core(p)))
          << cases[n] << " engine " << engine;
    }
  }
}

// Frozen variables, DEFINEs, INVAR and TRANS constraints, inputs and
// fairness; one manager keeps the precision of every earlier property. The
// abstract machines quantified frozen variables in their images, so a
// frozen value could change along an abstract path and the abstract
// invariant check stopped with an internal error.
TEST(Cegar, FrozenVariablesDefinesAndConstraints)
{
  const char* props[] = {"INVARSPEC x < 3",         "INVARSPEC d -> y != 2",   "INVARSPEC x + f < 5",
                         "INVARSPEC y != x | f = 0", "INVARSPEC !(x = 3 & y = 3)", "INVARSPEC x != f",
                         "LTLSPEC G F i",           "LTLSPEC G (i -> x < 3)",  "LTLSPEC G (d -> F y = 0)",
                         "LTLSPEC F G (x = f)",     "LTLSPEC G (x = 0 -> X (x != 2))"};
  const int n = sizeof(props) / sizeof(props[0]);
  int checks = 0;
  int decided = 0;
  for (int seed = 1; seed <= 2; ++seed) {
    std::string m = "MODULE main\nVAR x : 0..3; y : 0..3; b : boolean;\nFROZENVAR f : 0..2;\nIVAR i : boolean;\n"
                    "DEFINE d := x = y | b;\nINIT x = 0 & y <= f;\n";
    m += seed == 1 ? "INVAR x + y < 6;\n" : "INVAR y != 1 | b;\n";
    m += "TRANS (next(x) = (x + 1) mod 4 | next(x) = f) & (i -> next(y) = x) & (!i -> next(y) = y);\n"
         "ASSIGN next(b) := case d : !b; TRUE : {TRUE, FALSE}; esac;\n";
    for (const char* p : props) m += std::string(p) + ";\n";
    if (seed == 1) m += "JUSTICE b;\n";
    {
      const int engine = seed == 1 ? ABSTRACTION_ENGINE_BDD : ABSTRACTION_ENGINE_TRUX;
      CegarEnv c(m);
      ASSERT_TRUE(c.m.ok) << m;
      CegarOpts opts = Cegar_get_default(c.m.env);
      opts.abstraction.engine = engine;
      opts.abstraction.smt.engine = QE_TRUX_ALLSMT;
      AbstractionMgr_set_input_mask(c.mgr(), engine == ABSTRACTION_ENGINE_BDD ? 1 : 2);
      for (int k = 0; k < n; ++k) {
        Prop_ptr p = PropDbAccessor_get_prop_at_index(c.props(), k);
        Prop_ptr q = verified_copy(c, p, Prop_get_type(p));
        ASSERT_EQ(Cegar_loop(c.mgr(), k, 30, opts), 0);
        ++checks;
        if (Prop_get_status(p) == Prop_Unchecked) continue;
        ++decided;
        EXPECT_EQ(Prop_get_status(p), Prop_get_status(q)) << props[k] << " engine " << engine << "\n" << m;
        if (Prop_get_status(p) == Prop_False) check_trace(c, p, props[k], false);
      }
    }
  }
  printf("cegar frozen: %d checks, %d decided\n", checks, decided);
  EXPECT_GT(decided, checks / 2);
}

}  // namespace

namespace {

// Fairness constraints over inputs: the abstract machine records each in a
// monitor variable (true only after a step that can meet it), so a
// property that holds only on the paths that meet it is proved. Left out,
// they made every abstract loop fair, and the concrete check of a lasso
// also read the free input of its last state, which drives no step of the
// loop: "F z = 1" was refuted under "JUSTICE j = 2".
TEST(Cegar, FairnessOverInputsAgreesWithTheBddEngine)
{
  const char* props[] = {"LTLSPEC F z = 1",         "LTLSPEC G F z = 0",        "LTLSPEC G (x = 0 -> F z = 2)",
                         "LTLSPEC F G z != 3",      "LTLSPEC G F (b & z = 1)",  "SPEC AG AF z = 0",
                         "SPEC AG (x = 1 -> AF b)", "LTLSPEC G (z = 3 -> X z = 3)"};
  const char* fairness[] = {"JUSTICE j = 2;\n",           "JUSTICE j = 2 | b;\n",          "JUSTICE j != 1 & x = 0;\n",
                            "COMPASSION (j = 1, z = 0);\n", "COMPASSION (x = 2, j = 3 & b);\n",
                            "JUSTICE !i & j = 0;\n",       "COMPASSION (TRUE, j = 2);\n"};
  const int nf = sizeof(fairness) / sizeof(fairness[0]);
  const struct {
    int engine;
    int mask;
    int refinement;
    const char* name;
    int models;
    QeTruxEngine smt = QE_TRUX_ALLSMT;
  } runs[] = {{ABSTRACTION_ENGINE_BDD, 1, CEGAR_REFINEMENT_ITP, "itp/bdd", 6},
              {ABSTRACTION_ENGINE_TRUX, 2, CEGAR_REFINEMENT_ITP, "itp/allsmt", 2},
              {ABSTRACTION_ENGINE_TRUX, 2, CEGAR_REFINEMENT_ITP, "itp/fm", 1, QE_TRUX_FM},
              {ABSTRACTION_ENGINE_HYBRID, 2, CEGAR_REFINEMENT_ITP, "itp/hybrid", 2},
              {ABSTRACTION_ENGINE_STRUCTURAL, 2, CEGAR_REFINEMENT_ITP, "itp/structural", 2},
              {ABSTRACTION_ENGINE_BDD, 1, CEGAR_REFINEMENT_UC, "uc/bdd", 2}};
  const int scale = getenv("ZELK_CEGAR_MODELS") != nullptr ? atoi(getenv("ZELK_CEGAR_MODELS")) : 1;
  const int nruns = sizeof(runs) / sizeof(runs[0]);
  for (int ri = 0; ri < nruns; ++ri) {
    const auto& run = runs[ri];
    int checks = 0;
    int decided = 0;
    int refuted = 0;
    for (int seed = 1; seed <= zelk_test::campaign_rounds(1, run.models) * scale; ++seed) {
      std::mt19937 rng(seed * 101 + run.engine);
      std::string text = random_model(rng, 0);
      text += "VAR z : 0..3;\nIVAR j : 0..3;\nASSIGN init(z) := 0;\n"
              "next(z) := case j = 2 : (z + 1) mod 4; j = 3 & b : 0; TRUE : z; esac;\n";
      for (const char* p : props) text += std::string(p) + ";\n";
      text += fairness[rng() % nf];
      if (seed % 2 == 0) text += fairness[rng() % nf];
      CegarEnv c(text);
      ASSERT_TRUE(c.m.ok) << text << c.m.take_err();
      CegarOpts opts = Cegar_get_default(c.m.env);
      opts.abstraction.engine = run.engine;
      opts.abstraction.smt.engine = run.smt;
      opts.refinement = run.refinement;
      AbstractionMgr_set_input_mask(c.mgr(), run.mask);
      const int n = ProblemDbAccessor_count_problems((ProblemDbAccessor_ptr)c.props());
      for (int i = 0; i < n; ++i) {
        // The default tier's sample gives a run every other property (the
        // next run the others); the campaign tier checks them all.
        if (!zelk_test::campaign_full() && (i + ri) % 2 != 0) continue;
        Prop_ptr p = PropDbAccessor_get_prop_at_index(c.props(), i);
        Prop_ptr q = verified_copy(c, p, Prop_get_type(p));
        ASSERT_EQ(Cegar_loop(c.mgr(), i, 30, opts), 0);
        ++checks;
        if (Prop_get_status(p) == Prop_Unchecked) continue;
        ++decided;
        EXPECT_EQ(Prop_get_status(p), Prop_get_status(q)) << run.name << " property " << i << " seed " << seed << "\n"
                                                          << text;
        if (Prop_get_status(p) != Prop_False) continue;
        ++refuted;
        auto traces = (TraceMgr_ptr)TarvoEnv_get_value(c.m.env, ENV_TRACE_MGR);
        ASSERT_GT(Prop_get_trace(p), 0);
        Trace_ptr trace = TraceMgr_get_trace_at_index(traces, Prop_get_trace(p) - 1);
        BDDCompleteTraceExecutor_ptr exec = BDDCompleteTraceExecutor_create(c.m.fsm(), c.m.enc());
        int steps = -1;
        EXPECT_TRUE(CompleteTraceExecutor_execute((CompleteTraceExecutor_ptr)exec, trace, &steps))
            << run.name << " property " << i << " seed " << seed;
        BDDCompleteTraceExecutor_destroy(exec);
      }
    }
    // A failed fairness check over inputs alone refines by the constraint
    // itself, which is no state predicate: such checks may end without a
    // verdict; every verdict agrees with the BDD engine.
    printf("cegar input fairness %s: %d checks, %d decided, %d refuted\n", run.name, checks, decided, refuted);
    EXPECT_GT(decided, 0) << run.name;
  }
}

}  // namespace

namespace {

// Properties that hold only on the paths that meet a fairness constraint
// over a non-Boolean input, in every back end.
TEST(Cegar, InputFairnessProvesProperties)
{
  const char* models[] = {
      "JUSTICE j = 2;\nLTLSPEC F x;\n",
      "COMPASSION (TRUE, j = 2);\nLTLSPEC F x;\n",
      "DEFINE d := j = 2;\nJUSTICE d;\nLTLSPEC F x;\n",
      "JUSTICE j = 2;\nSPEC AF x;\n",
  };
  const struct {
    int engine;
    int mask;
  } engines[] = {{ABSTRACTION_ENGINE_BDD, 1}, {ABSTRACTION_ENGINE_TRUX, 2}, {ABSTRACTION_ENGINE_HYBRID, 2},
                 {ABSTRACTION_ENGINE_STRUCTURAL, 2}};
  for (const char* tail : models) {
    const std::string text = std::string("MODULE main\nVAR x : boolean;\nIVAR j : 0..3;\n"
                                         "ASSIGN init(x) := FALSE; next(x) := x | j = 2;\n") + tail;
    for (const auto& e : engines) {
      CegarEnv c(text);
      ASSERT_TRUE(c.m.ok) << text << c.m.take_err();
      CegarOpts opts = Cegar_get_default(c.m.env);
      opts.abstraction.engine = e.engine;
      opts.abstraction.smt.engine = QE_TRUX_ALLSMT;
      AbstractionMgr_set_input_mask(c.mgr(), e.mask);
      ASSERT_EQ(Cegar_loop(c.mgr(), 0, 30, opts), 0);
      EXPECT_EQ(Prop_get_status(PropDbAccessor_get_prop_at_index(c.props(), 0)), Prop_True)
          << "engine " << e.engine << "\n" << text;
    }
  }
}

}  // namespace

namespace {

// Properties whose atoms compare input variables or next values, checked
// against the concrete BDD engine, with and without fairness (also over
// inputs). Every false invariant comes with a concrete path one of whose
// transitions violates it; every false LTL property with a lasso that
// replays.
TEST(Cegar, AtomsOverInputsAgreeWithTheBddEngine)
{
  const char* props[] = {
      "INVARSPEC j != 3 | x != 2",      "INVARSPEC j < 3",
      "INVARSPEC next(x) != x",         "INVARSPEC next(x) = x | next(y) != y",
      "INVARSPEC j = z -> next(z) != 3", "INVARSPEC !(i & j = 2) | z < 3",
      "INVARSPEC next(z) <= z | j = 2", "INVARSPEC next(z) != 3 | z = 2",
      "LTLSPEC G F j = 2",              "LTLSPEC G (j = 2 -> X z != 0)",
      "LTLSPEC F G j != 1",             "LTLSPEC G (z = 0 -> F j = 3)",
      "LTLSPEC G F (j = x)",            "LTLSPEC G (j = 2 -> F z = 0)",
      "LTLSPEC F (j = 3 & b)",
  };
  const char* fairness[] = {"", "JUSTICE j = 2;\n", "JUSTICE j != 1 & x = 0;\n", "COMPASSION (j = 1, z = 0);\n",
                            "JUSTICE z = 1;\n"};
  const int nf = sizeof(fairness) / sizeof(fairness[0]);
  const struct {
    int engine;
    int mask;
    int refinement;
    const char* name;
    int models;
    int per_model;  // properties drawn for each model (one manager keeps the precision of all)
    QeTruxEngine smt = QE_TRUX_ALLSMT;
  } runs[] = {{ABSTRACTION_ENGINE_BDD, 1, CEGAR_REFINEMENT_ITP, "itp/bdd", 6, 15},
              {ABSTRACTION_ENGINE_TRUX, 2, CEGAR_REFINEMENT_ITP, "itp/allsmt", 4, 3},
              {ABSTRACTION_ENGINE_TRUX, 2, CEGAR_REFINEMENT_ITP, "itp/fm", 2, 3, QE_TRUX_FM},
              {ABSTRACTION_ENGINE_HYBRID, 2, CEGAR_REFINEMENT_ITP, "itp/hybrid", 4, 3},
              {ABSTRACTION_ENGINE_STRUCTURAL, 2, CEGAR_REFINEMENT_ITP, "itp/structural", 4, 3},
              {ABSTRACTION_ENGINE_BDD, 1, CEGAR_REFINEMENT_UC, "uc/bdd", 2, 15},
              {ABSTRACTION_ENGINE_BDD, 1, CEGAR_REFINEMENT_WP, "wp/bdd", 1, 15}};
  const int np = sizeof(props) / sizeof(props[0]);
  const int scale = getenv("ZELK_CEGAR_MODELS") != nullptr ? atoi(getenv("ZELK_CEGAR_MODELS")) : 1;
  for (const auto& run : runs) {
    int checks = 0;
    int decided = 0;
    int disagree = 0;
    int refuted = 0;
    for (int seed = 1; seed <= zelk_test::campaign_rounds(1, run.models) * scale; ++seed) {
      std::mt19937 rng(seed * 211 + run.engine * 7 + run.refinement);
      std::string text = random_model(rng, 0);
      text += "VAR z : 0..3;\nIVAR j : 0..3;\nASSIGN init(z) := 0;\n"
              "next(z) := case j = 2 : (z + 1) mod 4; j = 3 & b : 0; TRUE : z; esac;\n";
      std::vector<const char*> drawn(props, props + np);
      std::shuffle(drawn.begin(), drawn.end(), rng);
      drawn.resize(std::min(np, zelk_test::campaign_rounds(std::min(run.per_model, 3), run.per_model)));
      for (const char* p : drawn) text += std::string(p) + ";\n";
      text += fairness[rng() % nf];
      CegarEnv c(text);
      ASSERT_TRUE(c.m.ok) << text << c.m.take_err();
      CegarOpts opts = Cegar_get_default(c.m.env);
      opts.abstraction.engine = run.engine;
      opts.abstraction.smt.engine = run.smt;
      opts.refinement = run.refinement;
      AbstractionMgr_set_input_mask(c.mgr(), run.mask);
      const int n = ProblemDbAccessor_count_problems((ProblemDbAccessor_ptr)c.props());
      for (int i = 0; i < n; ++i) {
        Prop_ptr p = PropDbAccessor_get_prop_at_index(c.props(), i);
        Prop_ptr q = verified_copy(c, p, Prop_get_type(p));
        ASSERT_EQ(Cegar_loop(c.mgr(), i, 30, opts), 0);
        ++checks;
        if (Prop_get_status(p) == Prop_Unchecked) continue;
        ++decided;
        const std::string where = std::string(run.name) + " property " + std::to_string(i) + " seed " +
                                  std::to_string(seed) + "\n" + text;
        EXPECT_EQ(Prop_get_status(p), Prop_get_status(q)) << where;
        disagree += Prop_get_status(p) != Prop_get_status(q);
        if (Prop_get_status(p) != Prop_False) continue;
        ++refuted;
        auto traces = (TraceMgr_ptr)TarvoEnv_get_value(c.m.env, ENV_TRACE_MGR);
        ASSERT_GT(Prop_get_trace(p), 0) << where;
        Trace_ptr trace = TraceMgr_get_trace_at_index(traces, Prop_get_trace(p) - 1);
        BDDCompleteTraceExecutor_ptr exec = BDDCompleteTraceExecutor_create(c.m.fsm(), c.m.enc());
        int steps = -1;
        EXPECT_TRUE(CompleteTraceExecutor_execute((CompleteTraceExecutor_ptr)exec, trace, &steps)) << where;
        BDDCompleteTraceExecutor_destroy(exec);
        if (Prop_get_type(p) == Prop_Invar) {
          EXPECT_TRUE(violated_on_a_transition(c, trace, Prop_get_expr_core(p))) << where;
        }
      }
    }
    printf("cegar atoms over inputs %s: %d checks, %d decided, %d disagree, %d refuted\n", run.name, checks, decided,
           disagree, refuted);
  }
}

}  // namespace

namespace {

// Models on which the refinement by weakest preconditions once did not
// end, each property checked in turn on one manager (the precision of the
// earlier ones stays). The first: the preconditions of next(z) != 3 were
// the next values of z's preconditions, which no state predicate could
// use, and the refinement went on through the precision's predicates
// over x and y. In both, preconditions through the case distinctions of
// next(x) and next(y) had atoms ever deeper in case expressions, whose
// predicate normalisation multiplied their branches without end. Every
// run ends within the iteration bound, with the BDD verdict when it has
// one.
TEST(Cegar, WeakestPreconditionsEndOnNestedCases)
{
  const struct {
    const char* text;
  } models[] = {
      {"MODULE main\nVAR x : 0..3; y : 0..3; b : boolean;\nIVAR i : boolean;\nASSIGN\ninit(x) := 0;\n"
       "init(y) := {0, 3};\nnext(x) := case !b : y; b : 3; TRUE : (x + y) mod 4; esac;\n"
       "next(y) := case x = 2 : (x + y) mod 4; y > 0 : 0; TRUE : (x + 1) mod 4; esac;\n"
       "next(b) := {TRUE, FALSE};\nVAR z : 0..3;\nIVAR j : 0..3;\nASSIGN init(z) := 0;\n"
       "next(z) := case j = 2 : (z + 1) mod 4; j = 3 & b : 0; TRUE : z; esac;\n"
       "INVARSPEC j != 3 | x != 2;\nINVARSPEC j < 3;\nINVARSPEC j = z -> next(z) != 3;\n"
       "JUSTICE j != 1 & x = 0;\n"},
      {"MODULE main\nVAR x : 0..3; y : 0..3; b : boolean;\nIVAR i : boolean;\nASSIGN\ninit(x) := 0;\n"
       "init(y) := 1;\nnext(x) := case b : (x + y) mod 4; b : y; TRUE : x; esac;\n"
       "next(y) := case !b : {x, y}; x < y : x; TRUE : y; esac;\nnext(b) := {TRUE, FALSE};\n"
       "LTLSPEC G (x = 0 -> F y = 1);\nLTLSPEC F G !b;\nCOMPASSION (b, y = 1);\n"},
  };
  for (const auto& k : models) {
    const char* text = k.text;
    CegarEnv c(text);
    ASSERT_TRUE(c.m.ok) << c.m.take_err();
    CegarOpts opts = Cegar_get_default(c.m.env);
    opts.abstraction.engine = ABSTRACTION_ENGINE_BDD;
    opts.refinement = CEGAR_REFINEMENT_WP;
    AbstractionMgr_set_input_mask(c.mgr(), 1);
    const int n = ProblemDbAccessor_count_problems((ProblemDbAccessor_ptr)c.props());
    for (int i = 0; i < n; ++i) {
      Prop_ptr p = PropDbAccessor_get_prop_at_index(c.props(), i);
      Prop_ptr q = verified_copy(c, p, Prop_get_type(p));
      ASSERT_EQ(Cegar_loop(c.mgr(), i, 30, opts), 0);
      if (Prop_get_status(p) == Prop_Unchecked) continue;
      EXPECT_EQ(Prop_get_status(p), Prop_get_status(q)) << i << "\n" << text;
    }
  }
}

}  // namespace

namespace {

// A counter that only an input moves. Under "JUSTICE j = 2" the abstract
// loop that stays away from z = 1 is fair (a step with j = 2 joins two
// states away from 1), while no concrete lasso through such states meets
// the constraint. The failed constraint itself is the refinement (over the
// input alone it is no state predicate, and the loop may end without a
// verdict); no method may refute a property: every lasso the refiner takes
// for genuine closes on the concrete model (with the unsat-core method and
// no loop condition G F z = 3 came out false).
TEST(Cegar, FailedInputFairnessRefines)
{
  const char* text = "MODULE main\nVAR z : 0..3;\nIVAR j : 0..3;\nASSIGN init(z) := 0;\n"
                     "next(z) := case j = 2 : (z + 1) mod 4; TRUE : z; esac;\nJUSTICE j = 2;\n"
                     "LTLSPEC F z = 1;\nLTLSPEC G F z = 3;\nLTLSPEC G (z = 2 -> F j = 2);\n";
  const struct {
    int engine;
    int mask;
    int refinement;
  } runs[] = {{ABSTRACTION_ENGINE_BDD, 1, CEGAR_REFINEMENT_ITP},
              {ABSTRACTION_ENGINE_BDD, 1, CEGAR_REFINEMENT_UC},
              {ABSTRACTION_ENGINE_BDD, 1, CEGAR_REFINEMENT_WP},
              {ABSTRACTION_ENGINE_TRUX, 2, CEGAR_REFINEMENT_ITP},
              {ABSTRACTION_ENGINE_STRUCTURAL, 2, CEGAR_REFINEMENT_ITP}};
  for (const auto& r : runs) {
    CegarEnv c(text);
    ASSERT_TRUE(c.m.ok) << c.m.take_err();
    CegarOpts opts = Cegar_get_default(c.m.env);
    opts.abstraction.engine = r.engine;
    opts.abstraction.smt.engine = QE_TRUX_ALLSMT;
    opts.refinement = r.refinement;
    AbstractionMgr_set_input_mask(c.mgr(), r.mask);
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(Cegar_loop(c.mgr(), i, 30, opts), 0);
      const int status = Prop_get_status(PropDbAccessor_get_prop_at_index(c.props(), i));
      EXPECT_TRUE(status == Prop_True || status == Prop_Unchecked)
          << status << " property " << i << " engine " << r.engine << " refinement " << r.refinement;
    }
  }
}

}  // namespace

namespace {

// "COMPASSION (TRUE, j = 2)" over an input: the BDD engine's CTL check
// reads no compassion (AF x false), the abstraction reads the constraint on
// transitions. A proof on the abstraction is carried over as it comes, and
// the verdicts still agree with the BDD engine's: AF x ends without one,
// F x is proved, AG x refuted.
TEST(Cegar, CtlUnderInputCompassionIsNotProved)
{
  const std::string text = "MODULE main\nVAR x : boolean;\nIVAR j : 0..3;\n"
                           "ASSIGN init(x) := FALSE; next(x) := x | j = 2;\n"
                           "COMPASSION (TRUE, j = 2);\nSPEC AF x;\nLTLSPEC F x;\nSPEC AG x;\n";
  CegarEnv c(text);
  ASSERT_TRUE(c.m.ok) << c.m.take_err();
  CegarOpts opts = Cegar_get_default(c.m.env);
  opts.abstraction.engine = ABSTRACTION_ENGINE_BDD;
  AbstractionMgr_set_input_mask(c.mgr(), 1);
  // The database holds the CTL specifications first.
  const PropStatus expected[] = {Prop_Unchecked, Prop_False, Prop_True};
  for (int i = 0; i < 3; ++i) {
    Prop_ptr p = PropDbAccessor_get_prop_at_index(c.props(), i);
    Prop_ptr q = verified_copy(c, p, Prop_get_type(p));
    ASSERT_EQ(Cegar_loop(c.mgr(), i, 30, opts), 0);
    EXPECT_EQ(Prop_get_status(p), expected[i]) << i;
    if (Prop_get_status(p) != Prop_Unchecked) {
      EXPECT_EQ(Prop_get_status(p), Prop_get_status(q)) << i;
    }
  }
}

}  // namespace

namespace {

// The concrete BDD verdict of a copy of the property, of its own type.
PropStatus concrete_verdict(CegarEnv& c, Prop_ptr p) { return Prop_get_status(verified_copy(c, p, Prop_get_type(p))); }

// Membership in a set of values reads as the disjunction of equalities, in
// properties and in fairness constraints, and the inclusion of a set (a
// union, a set-valued define, a range) as the conjunction of the
// memberships of its values; a set chosen by case conditions gives the
// membership in the chosen one. Such properties got no verdict.
TEST(Cegar, SetMembershipIsDecided)
{
  const char* props[] = {"INVARSPEC x in {0, 1, 2}",          "INVARSPEC !(x in 1..2 & y in {3})",
                         "INVARSPEC j in {0, 1} -> next(x) in 0..3", "INVARSPEC next(y) in {y, 3}",
                         "LTLSPEC G F (x in {0, 2})",         "LTLSPEC G (y in 1..3 -> F x in {0})",
                         "SPEC AG (x in {0, 1, 2, 3})",       "SPEC AG AF y in {0, 1}",
                         "INVARSPEC x in case b : {0, 1}; TRUE : 3; esac",
                         "INVARSPEC {x, y} in s",             "INVARSPEC (x union y) in (s union 1..1)",
                         "INVARSPEC 0..1 in (x union y union {2})", "LTLSPEC G F !((x union 3) in s)"};
  const int np = sizeof(props) / sizeof(props[0]);
  const struct {
    int engine;
    int mask;
    int refinement;
  } runs[] = {{ABSTRACTION_ENGINE_BDD, 1, CEGAR_REFINEMENT_ITP},
              {ABSTRACTION_ENGINE_TRUX, 2, CEGAR_REFINEMENT_ITP},
              {ABSTRACTION_ENGINE_BDD, 1, CEGAR_REFINEMENT_WP}};
  int decided = 0;
  const int scale = getenv("ZELK_CEGAR_MODELS") != nullptr ? atoi(getenv("ZELK_CEGAR_MODELS")) : 1;
  for (int seed = 1; seed <= zelk_test::campaign_rounds(1, 3) * scale; ++seed) {
    std::mt19937 rng(seed * 17);
    std::string text = random_model(rng, 0) + "IVAR j : 0..3;\nDEFINE s := {0, 2} union {3};\n";
    for (const char* p : props) text += std::string(p) + ";\n";
    if (seed % 3 == 2) text += "JUSTICE x in {0, 3};\n";
    const int nruns = sizeof(runs) / sizeof(runs[0]);
    for (int ri = 0; ri < nruns; ++ri) {
      const auto& r = runs[ri];
      CegarEnv c(text);
      ASSERT_TRUE(c.m.ok) << text << c.m.take_err();
      CegarOpts opts = Cegar_get_default(c.m.env);
      opts.abstraction.engine = r.engine;
      opts.abstraction.smt.engine = QE_TRUX_ALLSMT;
      opts.refinement = r.refinement;
      AbstractionMgr_set_input_mask(c.mgr(), r.mask);
      for (int i = 0; i < np; ++i) {
        // The default tier's sample gives each property to one run in
        // turn; the campaign tier checks every property with every run.
        if (!zelk_test::campaign_full() && i % nruns != ri) continue;
        Prop_ptr p = PropDbAccessor_get_prop_at_index(c.props(), i);
        char* t = Prop_get_text(p);
        const std::string ptext = t;
        free(t);
        const std::string where = ptext + " engine " + std::to_string(r.engine) +
                                  " refinement " + std::to_string(r.refinement) + "\n" + text;
        const PropStatus expected = concrete_verdict(c, p);
        ASSERT_EQ(Cegar_loop(c.mgr(), i, 30, opts), 0);
        const PropStatus got = Prop_get_status(p);
        if (got == Prop_Unchecked) continue;
        ++decided;
        EXPECT_EQ(got, expected) << where;
        if (got == Prop_False) check_trace(c, p, where, false);
      }
    }
  }
  printf("cegar set membership: %d decided\n", decided);
  // An inclusion holds when every value of the left set is in the right
  // one, not when some is.
  CegarEnv c("MODULE main\nVAR x : 0..3; y : 0..3;\nASSIGN init(x) := 0; init(y) := 1;\n"
             "next(x) := x; next(y) := y;\nINVARSPEC (x union y) in {0, 2};\n"
             "INVARSPEC 0..1 in (x union y);\nINVARSPEC 0..2 in (x union y);\n");
  ASSERT_TRUE(c.m.ok);
  CegarOpts opts = Cegar_get_default(c.m.env);
  opts.abstraction.smt.engine = QE_TRUX_ALLSMT;
  const PropStatus expected[] = {Prop_False, Prop_True, Prop_False};
  for (int i = 0; i < 3; ++i) {
    Prop_ptr p = PropDbAccessor_get_prop_at_index(c.props(), i);
    ASSERT_EQ(concrete_verdict(c, p), expected[i]) << i;
    ASSERT_EQ(Cegar_loop(c.mgr(), i, 30, opts), 0);
    EXPECT_EQ(Prop_get_status(p), expected[i]) << i;
  }
}

}  // namespace

namespace {

// A CTL refutation that needs more than one path gets no verdict: the
// abstract counterexample of AG x != 1 | AG x != 3 shows only the path to
// x = 1, which replays, while AG x != 3 holds (x = 2 is unreachable but
// leads to 3 on the abstraction). Sets chosen by case conditions decide.
TEST(Cegar, CtlRefutationsNeedOnePath)
{
  CegarEnv c("MODULE main\nVAR x : 0..3; b : boolean;\nASSIGN init(x) := 0;\n"
             "next(x) := case x = 0 : {0, 1}; x = 2 : 3; TRUE : x; esac;\n"
             "SPEC AG x != 1 | AG x != 3;\nSPEC AX x != 1 | AX x != 0;\nSPEC (AF x = 1) | AG x != 3;\n"
             "SPEC AG (case b : 0..1; TRUE : {2}; esac in {0, 1, 2});\n");
  ASSERT_TRUE(c.m.ok);
  const PropStatus expected[] = {Prop_Unchecked, Prop_Unchecked, Prop_True, Prop_True};
  for (int i = 0; i < 4; ++i) {
    Prop_ptr p = PropDbAccessor_get_prop_at_index(c.props(), i);
    Prop_ptr q = verified_copy(c, p, Prop_Ctl);
    CegarOpts opts = Cegar_get_default(c.m.env);
    opts.abstraction.engine = ABSTRACTION_ENGINE_BDD;
    AbstractionMgr_set_input_mask(c.mgr(), 1);
    ASSERT_EQ(Cegar_loop(c.mgr(), i, 30, opts), 0);
    EXPECT_EQ(Prop_get_status(p), expected[i]) << i;
    if (Prop_get_status(p) != Prop_Unchecked) {
      EXPECT_EQ(Prop_get_status(p), Prop_get_status(q)) << i;
    }
  }
}

}  // namespace

namespace {

// A case without a default branch where the run cannot read it as its
// value ends the process through the error manager, which says what failed
// on the environment's error stream (here standard error): the BDD back end
// meets the failure leaf in a predicate over an integer, and weakest
// preconditions meet it among the atoms of the property.
TEST(CegarDeathTest, CasesWithoutDefaultSayWhatFailed)
{
  const struct {
    const char* property;
    int refinement;
    const char* message;
  } cases[] = {
      {"INVARSPEC (case c : x; esac) < 6;", CEGAR_REFINEMENT_ITP, "line 4: case conditions are not exhaustive"},
      {"LTLSPEC G case c : b; esac;", CEGAR_REFINEMENT_WP, "case conditions are not exhaustive"},
  };
  for (const auto& k : cases) {
    const std::string text = std::string("MODULE main\nVAR x : 0..7; b : boolean; c : boolean;\n"
                                         "ASSIGN next(x) := (x + 1) mod 8;\n") + k.property + "\n";
    EXPECT_EXIT(
        {
          CegarEnv c(text);
          StreamMgr_set_error_stream(StreamMgr_of(c.m.env), stderr);
          CegarOpts opts = Cegar_get_default(c.m.env);
          opts.abstraction.engine = ABSTRACTION_ENGINE_BDD;
          opts.refinement = k.refinement;
          AbstractionMgr_set_input_mask(c.mgr(), 1);
          Cegar_loop(c.mgr(), 0, 30, opts);
          exit(0);
        },
        testing::ExitedWithCode(1), k.message)
        << k.property;
  }
}

}  // namespace

// Satisfiability of HRELTL problems through their discretisation: a table
// of formulas with known answers (with and without continuous variables),
// and the discretisation of linear flows checked against reachable values
// computed by hand.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dravin/core/hreltl/hreltl.h"
#include "dravin/core/hreltl/hreltlSat.h"
#include "hreltl_env.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/enc/enc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/mc/model_env.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

struct SatCase {
  const char* text;
  int algorithm;
  bool decide_fragment;  // LTL and LTL SMT problems then stay plain LTL
  int expected;          // HreltlStatus
  int kzeno = 0;         // status by the k-zeno check; 0: not asked
  int fair = 0;          // status by the fair-path search; 0: skipped
  bool abstract_run = false;  // a run found on the abstraction of a linear flow is refuted
};

// Whether a status contradicts what is known of a case: a witness where
// BMC found none and the problem is proved unsatisfiable, or a proof where
// BMC found a witness.
bool contradicts(const SatCase& c, int status)
{
  const bool sat = c.expected == HRELTL_STATUS_SAT;
  const bool unsat = c.expected == HRELTL_STATUS_UNSAT || c.kzeno == HRELTL_STATUS_UNSAT;
  return (status == HRELTL_STATUS_SAT && unsat) || (status == HRELTL_STATUS_UNSAT && sat);
}

int check(HreltlEnv& e, const SatCase& c)
{
  Hreltl_ptr p = e.read(c.text);
  if (c.decide_fragment) hreltl_decide_fragment(p);
  hreltl_test_satisfiability(e.env, p, c.algorithm);
  Hreltl_destroy(p);
  return Hreltl_get_status(e.env);
}

// Formulas with known answers: by bounded model checking (witnesses up to
// the bound 16 or none) and, where asked, by the k-zeno check.
std::vector<SatCase> known_answers()
{
  constexpr int S = HRELTL_STATUS_SAT, U = HRELTL_STATUS_UNSAT, B = HRELTL_STATUS_BOUND;
  constexpr int BMC = HRELTL_SAT_BMC, BDD = HRELTL_SAT_BDD;
  // Fair-path search: D undecided, H does not end (skipped).
  constexpr int D = HRELTL_STATUS_UNDECIDED, H = 0;
  const std::vector<SatCase> cases = {
      // Discrete variables only, read as hybrid traces (full discretisation).
      {"VAR a : boolean; CONSTRAINT F a & F !a", BMC, false, S, S, S},
      {"VAR a : boolean; CONSTRAINT G a & F !a", BMC, false, B, U, U},
      {"VAR a : boolean; CONSTRAINT a & X !a", BMC, false, S, S, S},
      // X needs a discrete step: only time elapses between a and !a.
      {"VAR a : boolean; CONSTRAINT a & G (STEP -> next(a) = a) & F !a", BMC, false, B, U, U},
      // Every step discrete: time cannot progress, no hybrid trace.
      {"VAR x : integer; CONSTRAINT x = 0 & G (next(x) = x + 1)", BMC, false, B, U, D},
      // The same problems as plain LTL (fragments LTL and LTL SMT).
      {"VAR a : boolean; CONSTRAINT G a & F !a", BDD, true, U, 0, U},
      {"VAR a : boolean; CONSTRAINT F a & F !a", BDD, true, S, 0, S},
      {"VAR a : boolean; b : boolean; CONSTRAINT G (a <-> X b) & a & G !b", BDD, true, U, 0, U},
      {"VAR x : integer; y : real; CONSTRAINT G y = x + 1", BMC, true, S, S, D},
      {"VAR x : integer; CONSTRAINT x = 0 & G (next(x) = (x = 3 ? 0 : x + 1)) & F x = 3", BMC, true, S, S, S},
      // Witnesses are lassos: a counter that grows forever has none.
      {"VAR x : integer; CONSTRAINT x = 0 & G (next(x) = x + 1) & F x = 3", BMC, true, B, 0, H},
      // Continuous variables.
      {"VAR x : continuous; CONSTRAINT x = 0 & G (der(x) = 1) & F x >= 5", BMC, false, S, S, S},
      // The fair-path search ends here without a verdict.
      {"VAR x : continuous; CONSTRAINT x = 0 & G (der(x) = 1) & G (STEP -> next(x) = x) & F x < 0", BMC, false, B, U, D},
      {"VAR x : continuous; CONSTRAINT x = 0 & G (der(x) = -1) & F x < 0", BMC, false, S, S, S},
      // Without a frame, a discrete step may make x jump.
      {"VAR x : continuous; CONSTRAINT x = 0 & G (der(x) = 1) & F x < 0", BMC, false, S, S, S},
      {"VAR x : continuous; CONSTRAINT x = 0 & G (der(x) = 0) & G (STEP -> next(x) = x) & F x > 1", BMC, false, B, U, H},
      // Continuity: x cannot pass from below 1 to above 1 without being 1.
      {"VAR x : continuous; CONSTRAINT x = 0 & G (STEP -> next(x) = x) & F x > 2 & G x != 1", BMC, false, B, U, U},
      {"VAR x : continuous; CONSTRAINT x = 0 & G (STEP -> next(x) = x) & F x > 2 & G x != 3", BMC, false, S, S, S},
      // The conditions of a case term are predicates with their continuity.
      {"VAR x : continuous; z : real; CONSTRAINT x = 0 & G (STEP -> next(x) = x) & F x > 2 & G z = 0 "
       "& G (z = case x < 1 : 0; x > 1 : 0; TRUE : 1; esac)",
       BMC, false, B, U, U},
      // A discrete mode variable switching the rate.
      {"VAR x : continuous; up : boolean; CONSTRAINT x = 0 & up & G (up -> der(x) = 1) & G (!up -> der(x) = -1) "
       "& G (STEP -> next(x) = x) & F (x > 1 & F x < 0)",
       BMC, false, S, S, D},
      {"VAR x : continuous; up : boolean; CONSTRAINT x = 0 & up & G (up -> der(x) = 1) & G (!up -> der(x) = 1) "
       "& G (STEP -> next(x) = x) & F (x > 1 & F x < 0)",
       BMC, false, B, U, D},
      // Derivatives have one value per step, discrete steps included: the
      // predicates of a step agree with one another.
      {"VAR x : continuous; on : boolean; CONSTRAINT G (on -> der(x) = 1) & F (on & !(der(x) > 0))", BMC, false, B, U, U},
      {"VAR x : continuous; on : boolean; CONSTRAINT G (on -> der(x) = 1) & G (!on -> der(x) = -1) & F on & F !on "
       "& G (on -> der(x) > 0)",
       BMC, false, S, S, S},
      {"VAR x : continuous; CONSTRAINT F (der(x) > 0 & der(x) < 0)", BMC, false, B, U, U},
      {"VAR x : continuous; CONSTRAINT G der(x) = 1 & F der(x) != 1", BMC, false, B, U, U},
      {"VAR x : continuous; CONSTRAINT G der(x) = 1 & F (- der(x) > 0)", BMC, false, B, U, U},
      {"VAR x : continuous; CONSTRAINT F der(x) > 0 & F der(x) < 0", BMC, false, S, S, S},
      // An empty constraint section is a property without a formula.
      {"VAR a : boolean; CONSTRAINT\nCONSTRAINT F a", BMC, false, S, S, S},
      // At a discrete step nothing but the formula fixes the derivative.
      {"VAR x : continuous; CONSTRAINT G (!STEP -> der(x) = 1) & F der(x) < 0", BMC, false, S, S, S},
      {"VAR x : continuous; y : continuous; CONSTRAINT G der(x) = 1 & F (der(y) = 2 & der(x) + der(y) != 3)", BMC, false, B, U, U},
      // A coefficient multiplies the change over the step, not the step.
      {"VAR x : continuous; CONSTRAINT G (2 * der(x) = 4) & F der(x) < 2", BMC, false, B, U, U},
      {"VAR x : continuous; CONSTRAINT G (der(x) / 2 = 1) & F der(x) < 2", BMC, false, B, U, U},
      // (0.5 * 2) times the step is a product of two factors for the
      // fair-path search: nothing to split it on, the flow is dropped and
      // the relaxed machine's path is no witness.
      {"VAR x : continuous; CONSTRAINT x = 0 & G (STEP -> next(x) = x) & G (der(x) = 0.5 * 2) & F x < 0", BMC, false, B, U, D},
      // A linear flow, abstracted on timed steps, read exactly at discrete ones.
      {"VAR x : continuous; CONSTRAINT G der(x) = -x & F (x = 1 & der(x) = 1)", BMC, false, B, U, U},
      // Satisfiable (x = 1 with der(x) = -1 at a point), but the runs found
      // hold der(x) = -1 over timed steps, where the exact flow does not:
      // no verdict (the fair-path search's runs are not replayed).
      {"VAR x : continuous; CONSTRAINT G der(x) = -x & F (x = 1 & der(x) = -1)", BMC, false, B, B, D, true},
      // A decay reset to 1: the runs BMC and the k-zeno check find are
      // replayed on x = e^-s.
      {"VAR x : continuous; CONSTRAINT x = 1 & G der(x) = -x & G (STEP -> next(x) = 1) & F x < 1", BMC, false, S, S, D,
       false},
  };
  return cases;
}

TEST(HreltlSat, TableOfFormulasWithKnownAnswers)
{
  HreltlEnv e;
  e.set_bound(16);
  const std::vector<SatCase> cases = known_answers();
  for (const SatCase& c : cases) {
    EXPECT_EQ(check(e, c), c.expected) << c.text;
    EXPECT_EQ(e.take_err(), c.abstract_run ? "Warning: the run found relies on the relational abstraction of a linear "
                                             "flow and may not be a run of the model: no verdict.\n"
                                           : "")
        << c.text;
  }
  // The k-zeno check decides the same problems: proofs where bounded model
  // checking finds no witness, and the same witnesses.
  for (const SatCase& c : cases) {
    if (c.kzeno == 0) continue;
    EXPECT_EQ(check(e, {c.text, HRELTL_SAT_KZENO, c.decide_fragment, c.kzeno}), c.kzeno) << "k-zeno: " << c.text;
  }
}

// Exclusive or, its negation and case formulas, which other front ends than
// the reader build: the relations under them are atoms with their
// continuity too, so
// that x cannot pass from below 1 to above 1 without being 1 (read as they
// stand, the relations made G (x != 1 xor b) and
// G (case b : x != 1; TRUE : x != 1; esac) satisfiable over one timed step
// from x = 0 to x = 2).
TEST(HreltlSat, RelationsUnderExclusiveOrAndCaseKeepTheirContinuity)
{
  HreltlEnv e;
  e.set_bound(16);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(e.env, ENV_NODE_MGR);
  for (int k : {XOR, XNOR, CASE}) {
    Hreltl_ptr p = e.read(std::string("VAR x : continuous; b : boolean; CONSTRAINT x = 0 & G (STEP -> next(x) = x) ")
                          + "& F x > 2 & G " + (k == XNOR ? "b" : "!b") + " & G (x != 1 | b)");
    // The disjunction under the last G becomes the connective tried.
    std::function<node_ptr(node_ptr)> swap = [&](node_ptr n) -> node_ptr {
      if (n == nullptr || node_is_leaf(n)) return n;
      const int t = node_get_type(n);
      if (t == OR && car(n) != nullptr && node_get_type(car(n)) == NOTEQUAL) {
        if (k != CASE) return NodeMgr_find_node(nodes, k, car(n), cdr(n));
        // case b : x != 1; TRUE : x != 1; esac
        return NodeMgr_find_node(nodes, CASE, NodeMgr_find_node(nodes, COLON, cdr(n), car(n)), car(n));
      }
      if (t == ATOM || t == NUMBER || t == DOT) return n;
      return NodeMgr_find_node(nodes, t, swap(car(n)), swap(cdr(n)));
    };
    node_ptr prop = (node_ptr)Oiter_element(Olist_first(Hreltl_get_hreltl_properties(p)));
    setcar(prop, swap(car(prop)));
    hreltl_test_satisfiability(e.env, p, HRELTL_SAT_BMC);
    Hreltl_destroy(p);
    EXPECT_EQ(Hreltl_get_status(e.env), HRELTL_STATUS_BOUND) << k;
  }
}

// The fair-path search on the same problems: it finds the witnesses and
// proves unsatisfiability where it decides, never the opposite of what is
// known. (It does not end on a counter that grows forever, nor on a rate-0
// flow that must never pass 1: those cases are skipped.)
TEST(HreltlSat, FairPathSearchAgreesWithTheKnownAnswers)
{
  HreltlEnv e;
  e.set_bound(16);
  for (const SatCase& c : known_answers()) {
    if (c.fair == 0) continue;
    const int got = check(e, {c.text, HRELTL_SAT_FAIR_BMC, c.decide_fragment, c.fair});
    EXPECT_FALSE(contradicts(c, got)) << got << ": " << c.text;
    // Undecided: the interpolating engine refuses mixed integer and real
    // arithmetic (with a message), or the search ends without a verdict.
    if (c.fair != HRELTL_STATUS_UNDECIDED) {
      EXPECT_EQ(got, c.fair) << c.text;
      EXPECT_EQ(e.take_err(), "") << c.text;
    }
    e.take_err();
    e.take_out();
  }
}

// A rate given by a variable makes the change over a step the product of
// two variables. Split on the constant the rate is compared with, the
// search proves that x never goes below 0; dropped (nothing compares the
// rate with a constant), x may jump on timed steps, and the path found on
// the relaxed machine is no witness. The k-zeno check proves both.
TEST(HreltlSat, FairPathSearchOverProductsOfVariables)
{
  HreltlEnv e;
  e.set_bound(16);
  const std::string model = "VAR x : continuous; r : real;\n"
                            "CONSTRAINT x = 0 & G (der(x) = r) & G (STEP -> next(x) = x) & F x < 0\n";
  const std::string split = model + "CONSTRAINT G r = 1";
  const std::string dropped = model + "CONSTRAINT G r + r = 2";
  EXPECT_EQ(check(e, {split.c_str(), HRELTL_SAT_FAIR_BMC, false, 0}), HRELTL_STATUS_UNSAT);
  EXPECT_EQ(e.take_out().find("relaxed"), std::string::npos);
  EXPECT_EQ(check(e, {dropped.c_str(), HRELTL_SAT_FAIR_BMC, false, 0}), HRELTL_STATUS_UNDECIDED);
  EXPECT_NE(e.take_out().find("relaxed"), std::string::npos);
  // Bounded model checking searches the machine as it is: no fair path
  // within the bound, and none on the relaxed one reported as a witness.
  EXPECT_EQ(check(e, {dropped.c_str(), HRELTL_SAT_BMC, false, 0}), HRELTL_STATUS_BOUND);
  for (const std::string& text : {split, dropped}) {
    EXPECT_EQ(check(e, {text.c_str(), HRELTL_SAT_KZENO, false, 0}), HRELTL_STATUS_UNSAT) << text;
  }
  EXPECT_EQ(e.take_err(), "");
}

// Satisfiable problems whose flows the fair-path search relaxes: BMC finds
// their witnesses, and the relaxed machine must keep them (its path is then
// no verdict). A flow predicate whose product was dropped to TRUE must not
// be forced true on timed steps.
TEST(HreltlSat, FairPathSearchKeepsTheBehavioursOfRelaxedFlows)
{
  HreltlEnv e;
  e.set_bound(4);
  const char* const cases[] = {
      "VAR x : continuous; r : real; CONSTRAINT G (STEP -> next(x) = x) & F (!STEP & !(der(x) = r))",
      "VAR x : continuous; r : real; CONSTRAINT G (STEP -> next(x) = x) & G (!STEP -> !(der(x) = r))",
  };
  for (const char* text : cases) {
    EXPECT_EQ(check(e, {text, HRELTL_SAT_BMC, false, 0}), HRELTL_STATUS_SAT) << text;
    e.take_out();
    EXPECT_EQ(check(e, {text, HRELTL_SAT_FAIR_BMC, false, 0}), HRELTL_STATUS_UNDECIDED) << text;
    EXPECT_NE(e.take_out().find("relaxed"), std::string::npos) << text;
    EXPECT_EQ(e.take_err(), "") << text;
  }
}

TEST(HreltlSat, TrivialAndContradictoryConjunctionsAreNotSearched)
{
  HreltlEnv e;
  Hreltl_ptr p = e.read("VAR a : boolean; CONSTRAINT TRUE");
  hreltl_check_satisfiability(e.env, p, false, true, HRELTL_SAT_BMC, nullptr, false);
  EXPECT_EQ(Hreltl_get_status(e.env), HRELTL_STATUS_TRIVIAL);
  Hreltl_destroy(p);
  p = e.read("VAR a : boolean; CONSTRAINT FALSE");
  hreltl_check_satisfiability(e.env, p, false, true, HRELTL_SAT_BMC, nullptr, false);
  EXPECT_EQ(Hreltl_get_status(e.env), HRELTL_STATUS_UNSAT);
  Hreltl_destroy(p);
  // No formula at all is no constant TRUE: the search runs.
  p = e.read("VAR a : boolean;");
  hreltl_check_satisfiability(e.env, p, false, true, HRELTL_SAT_BMC, nullptr, false);
  EXPECT_EQ(Hreltl_get_status(e.env), HRELTL_STATUS_SAT);
  Hreltl_destroy(p);
}

// The check finds the model compiler's state as it is: an environment whose
// hierarchy is flattened and whose variables are encoded gets one line for
// each on the error stream, and the check answers over the encodings it
// found; a clean state gets neither line. Either way the check leaves the
// environment clean: no encodings, no flat model, the caller's symbol table
// back (without the problem's layer when the check built the encodings) and
// a cleared compile state, so that a second check starts over.
TEST(HreltlSat, CompileStateAlreadyBuiltIsReported)
{
  HreltlEnv e;
  e.set_bound(3);
  const char* text = "VAR a : boolean; CONSTRAINT F a & F !a";
  for (bool built : {false, true}) {
    for (int algorithm : {HRELTL_SAT_BMC, HRELTL_SAT_IC3}) {
      if (built) {
        CompileFlatten_init_flattener(e.env);
        cmp_struct_set_flatten_hrc(cmps);
        Enc_init_bool_encoding(e.env);
        Enc_init_bdd_encoding(e.env, nullptr);
        Trux_init_trux_encoding(e.env);
        cmp_struct_set_encode_variables(cmps);
      }
      Hreltl_ptr p = e.read(text);
      e.take_err();
      auto callers = (SymbTable_ptr)TarvoEnv_get_value(e.env, ENV_SYMB_TABLE);
      hreltl_check_satisfiability(e.env, p, false, true, algorithm, nullptr, true);
      EXPECT_EQ(Hreltl_get_status(e.env), HRELTL_STATUS_SAT) << algorithm;
      const std::string err = e.take_err();
      const size_t flat = err.find("The hierarchy has already been flattened.\n");
      const size_t vars = err.find("The variables appear to be already built.\n");
      if (!built) {
        EXPECT_EQ(flat, std::string::npos) << err;
        EXPECT_EQ(vars, std::string::npos) << err;
      } else {
        ASSERT_NE(flat, std::string::npos) << algorithm << err;
        EXPECT_LT(flat, vars) << err;
      }
      for (const char* key : {ENV_BOOL_ENCODER, ENV_BDD_ENCODER, ENV_TRUX_ENCODER, ENV_FLAT_HIERARCHY, ENV_SEXP_FSM,
                              "ehreltlduringchecksatisfiability"}) {
        EXPECT_FALSE(TarvoEnv_has_value(e.env, key)) << key;
      }
      auto st = (SymbTable_ptr)TarvoEnv_get_value(e.env, ENV_SYMB_TABLE);
      EXPECT_EQ(st, callers);
      // (encodings found built are over the caller's table: the check
      // worked in it)
      if (!built) {
        EXPECT_EQ(SymbTable_get_layer(st, "___HE_RELTL_LAYER_PROBLEM__"), nullptr);
      }
      EXPECT_EQ(cmp_struct_get_flatten_hrc(cmps), 0);
      EXPECT_EQ(cmp_struct_get_encode_variables(cmps), 0);
      Hreltl_destroy(p);
    }
  }
}

// Above verbose level 3 the check shows its stages on the error stream: the
// problem as read, the problem once the event-clock operators are
// rewritten (the time_until term is gone) and the discretised model in SMV.
TEST(HreltlSat, HighVerbosityDumpsTheStagesOfTheCheck)
{
  HreltlEnv e;
  e.set_bound(2);
  const char* text = "VAR x : continuous; CONSTRAINT G (der(x) = 1) & F (time_until(x > 2) <= 1)";
  OptsHandler_ptr opts = OptsHandler_of(e.env);
  for (int level : {3, 4}) {
    OptsHandler_set_int_option_value(opts, "verbose_level", level);
    Hreltl_ptr p = e.read(text);
    e.take_err();
    hreltl_check_satisfiability(e.env, p, false, true, HRELTL_SAT_BMC, nullptr, true);
    Hreltl_destroy(p);
    OptsHandler_set_int_option_value(opts, "verbose_level", 0);
    const std::string err = e.take_err();
    const size_t first = err.find("time_until");
    if (level == 3) {
      EXPECT_EQ(err.find("MODULE main"), std::string::npos) << err;
      EXPECT_EQ(first, std::string::npos) << err;
      continue;
    }
    // The input problem, then the rewritten one without time_until, then SMV.
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find("time_until", first + 1), std::string::npos) << err;
    const size_t second = err.find("CONSTRAINT", err.find("CONSTRAINT", first) + 1);
    EXPECT_NE(second, std::string::npos) << err;
    EXPECT_NE(err.find("MODULE main", second), std::string::npos) << err;
  }
}

// x grows at rate 2 and c at rate 1 from 0, discrete steps keep both or
// reset both to 0: the reachable pairs are exactly x = 2c. A point on the
// line is reachable, a point off it is not, whatever the steps chosen.
// (Witnesses are lassos, so the resets let the values come back.)
TEST(HreltlSat, DiscretisedLinearFlowReachesWhatTheSolutionReaches)
{
  HreltlEnv e;
  e.set_bound(6);
  const std::string model =
      "VAR x : continuous; c : continuous;\n"
      "CONSTRAINT x = 0 & c = 0\n"
      "CONSTRAINT G (der(x) = 2 & der(c) = 1)\n"
      "CONSTRAINT G (STEP -> ((next(x) = x & next(c) = c) | (next(x) = 0 & next(c) = 0)))\n";
  const std::vector<std::pair<const char*, int>> goals = {
      {"F (c = 1 & x = 2)", HRELTL_STATUS_SAT},
      {"F (c = 1.5 & x = 3)", HRELTL_STATUS_SAT},
      {"F (c = 1 & x = 2.5)", HRELTL_STATUS_BOUND},
      {"F (x > 2 * c)", HRELTL_STATUS_BOUND},
      {"F (x < 2 * c)", HRELTL_STATUS_BOUND},
      {"F (c > 10 & x = 2 * c)", HRELTL_STATUS_SAT},
      {"F (c = 1 & x = 2) & G (x <= 1)", HRELTL_STATUS_BOUND},
  };
  for (const auto& [goal, expected] : goals) {
    const std::string text = model + "CONSTRAINT " + goal;
    EXPECT_EQ(check(e, {text.c_str(), HRELTL_SAT_BMC, false, expected}), expected) << goal;
    // The k-zeno check proves what is out of reach.
    const int proved = expected == HRELTL_STATUS_BOUND ? HRELTL_STATUS_UNSAT : expected;
    EXPECT_EQ(check(e, {text.c_str(), HRELTL_SAT_KZENO, false, proved}), proved) << "k-zeno: " << goal;
  }
}

// Two rates with guards: x rises at rate 1 up to 3, where a discrete step
// may switch to falling at rate 1 down to -1; at or below 0 a discrete
// step switches back and resets x to 0. Hand-computed: x never exceeds 3
// nor goes below -1, and every value in between is reached.
TEST(HreltlSat, DiscretisedHybridSwitchRespectsTheGuard)
{
  HreltlEnv e;
  e.set_bound(12);
  const std::string model =
      "VAR x : continuous; up : boolean;\n"
      "CONSTRAINT x = 0 & up\n"
      "CONSTRAINT G (up -> (der(x) = 1 & x <= 3)) & G (!up -> (der(x) = -1 & x >= -1))\n"
      "CONSTRAINT G (STEP -> ((up & next(up) & next(x) = x) | (up & !next(up) & x = 3 & next(x) = x)\n"
      "  | (!up & !next(up) & next(x) = x) | (!up & next(up) & x <= 0 & next(x) = 0)))\n";
  EXPECT_EQ(check(e, {(model + "CONSTRAINT F (!up & x = 3) & F x < 0").c_str(), HRELTL_SAT_BMC, false, 0}),
            HRELTL_STATUS_SAT);
  EXPECT_EQ(check(e, {(model + "CONSTRAINT F x > 3").c_str(), HRELTL_SAT_BMC, false, 0}), HRELTL_STATUS_BOUND);
  EXPECT_EQ(check(e, {(model + "CONSTRAINT F (!up & x > 3)").c_str(), HRELTL_SAT_BMC, false, 0}),
            HRELTL_STATUS_BOUND);
  EXPECT_EQ(check(e, {(model + "CONSTRAINT F x < -1").c_str(), HRELTL_SAT_BMC, false, 0}), HRELTL_STATUS_BOUND);
  EXPECT_EQ(check(e, {(model + "CONSTRAINT F (up & x = 2.5)").c_str(), HRELTL_SAT_BMC, false, 0}), HRELTL_STATUS_SAT);
}

}  // namespace

namespace {

// The two proof obligations the contract layer writes for the tank example
// in hybrid time, decided by the HRELTL satisfiability check: the first has
// no model (the refinement of 'nonneg' holds), the second has one (that of
// 'capped' fails), as the refinement check says.
TEST(HreltlSat, ProofObligationsOfTheTankExample)
{
  HreltlEnv e;
  e.set_bound(12);
  const std::string decls = "VAR\n        open : boolean;\n        p.out : continuous;\n\n";
  const std::string pump =
      "(((p.out = 0 &  G !(next(p.out) != p.out)) &  G (((open -> der(p.out)  = 1) & ((!open & p.out > 0) -> "
      "der(p.out)  = -1)) & ((!open & p.out <= 0) -> der(p.out)  = 0)))";
  const std::string nonneg = decls + "    CONSTRAINT " + pump + " & !( G p.out >= 0))\n";
  const std::string capped = decls + "    CONSTRAINT " + pump + " & !( G p.out <= 5))\n";
  EXPECT_EQ(check(e, {nonneg.c_str(), HRELTL_SAT_KZENO, false, 0}), HRELTL_STATUS_UNSAT);
  EXPECT_EQ(check(e, {capped.c_str(), HRELTL_SAT_KZENO, false, 0}), HRELTL_STATUS_SAT);
  EXPECT_EQ(check(e, {nonneg.c_str(), HRELTL_SAT_BMC, false, 0}), HRELTL_STATUS_BOUND);
  EXPECT_EQ(check(e, {capped.c_str(), HRELTL_SAT_BMC, false, 0}), HRELTL_STATUS_SAT);
}

}  // namespace

namespace {

// A product of derivatives, or a derivative in a denominator, has no
// reading as a change over one step: the check stops with a model error
// and no verdict.
TEST(HreltlSat, NonLinearPredicatesOnDerivativesAreRefused)
{
  HreltlEnv e;
  for (const char* text : {"VAR x : continuous; CONSTRAINT F der(x) * der(x) = 1",
                           "VAR x : continuous; CONSTRAINT F 1 / der(x) = 1"}) {
    SCOPED_TRACE(text);
    Hreltl_ptr p = e.read(text);
    const bool ok = ErrorMgr_protect(ErrorMgr_of(e.env), [&] {
      hreltl_check_satisfiability(e.env, p, false, true, HRELTL_SAT_BMC, nullptr, true);
    });
    Hreltl_destroy(p);
    EXPECT_FALSE(ok);
    EXPECT_NE(e.take_err().find("not allowed in predicate on derivative"), std::string::npos);
  }
}

}  // namespace

namespace {

// The product of a machine with the tableau of an LTL formula: the
// tableau's variables join the machine's, its fairness comes along, and
// the given machine is left as it was.
TEST(HreltlSat, ProductWithTheTableauOfAFormula)
{
  ModelEnv m("MODULE main\nVAR b : boolean;\nASSIGN init(b) := FALSE;\n");
  ASSERT_TRUE(m.ok);
  auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(m.env, ENV_SYMB_TABLE);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  node_ptr b = NodeMgr_find_node(nodes, DOT, nullptr, cdr(SymbTable_get_symbol_from_str(st, "b")));
  SymbLayer_ptr layer = SymbTable_create_layer(st, "tableau_layer", SYMB_LAYER_POS_BOTTOM);
  HrcNode_ptr module = HrcNode_create(m.env);
  const int before = NodeList_get_length(SexpFsm_get_vars_list(fsm));
  SexpFsm_ptr product =
      Hreltl_Sat_build_product_sexp_fsm(module, fsm, layer, NodeMgr_find_node(nodes, OP_FUTURE, b, nullptr));
  EXPECT_GT(NodeList_get_length(SexpFsm_get_vars_list(product)), before);
  EXPECT_EQ(NodeList_get_length(SexpFsm_get_vars_list(fsm)), before);
  EXPECT_NE(SexpFsm_get_justice(product), nullptr);
  SexpFsm_destroy(product);
  HrcNode_destroy(module);
}

}  // namespace

namespace {

// BMC: preferred variables are tried false first, so the witness leaves
// each one false where the formula allows (the discretised model
// alternates time points and intervals: the shortest lasso has length 2);
// the verdict line names the
// length found and the bound; with the at-bound flag only that length is
// tried.
TEST(HreltlSat, BmcPrefersVariablesFalseAndReportsTheLength)
{
  HreltlEnv e;
  e.set_bound(3);
  const char* text = "FROZENVAR f : boolean; g : boolean; CONSTRAINT G (f | g)";
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(e.env, ENV_NODE_MGR);
  for (const char* name : {"f", "g"}) {
    Hreltl_ptr p = e.read(text);
    Olist_ptr preferred = Olist_create();
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(e.env, ENV_STRING_MGR);
    node_ptr atom = NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, name), nullptr);
    Olist_append(preferred, NodeMgr_find_node(nodes, DOT, nullptr, atom));
    hreltl_check_satisfiability(e.env, p, false, false, HRELTL_SAT_BMC, preferred, true);
    Olist_destroy(preferred);
    Hreltl_destroy(p);
    EXPECT_EQ(Hreltl_get_status(e.env), HRELTL_STATUS_SAT);
    const std::string out = e.take_out();
    EXPECT_NE(out.find("-- the model has a fair path of length 2 (over 3)"), std::string::npos) << out;
    EXPECT_NE(out.find("-- as demonstrated by the following execution sequence"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string(name) + " = FALSE"), std::string::npos) << name << "\n" << out;
  }
  // Above verbose level 1 each preference is reported on the standard
  // output, with the BMC lines; the witness's layer "model" is registered
  // with the trace manager.
  {
    OptsHandler_ptr opts = OptsHandler_of(e.env);
    OptsHandler_set_int_option_value(opts, "verbose_level", 2);
    Hreltl_ptr p = e.read(text);
    Olist_ptr preferred = Olist_create();
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(e.env, ENV_STRING_MGR);
    node_ptr atom = NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, "f"), nullptr);
    Olist_append(preferred, NodeMgr_find_node(nodes, DOT, nullptr, atom));
    hreltl_check_satisfiability(e.env, p, false, true, HRELTL_SAT_BMC, preferred, true);
    OptsHandler_set_int_option_value(opts, "verbose_level", 0);
    Olist_destroy(preferred);
    Hreltl_destroy(p);
    const std::string out = e.take_out();
    EXPECT_NE(out.find("Adding preferred variable f at k=0\n"), std::string::npos) << out;
    EXPECT_EQ(e.take_err().find("Adding preferred"), std::string::npos);
    EXPECT_TRUE(TraceMgr_is_layer_registered(TraceMgr_of(e.env), "model"));
  }
  Hreltl_ptr p = e.read(text);
  hreltl_check_satisfiability(e.env, p, true, false, HRELTL_SAT_BMC, nullptr, true);
  Hreltl_destroy(p);
  EXPECT_EQ(Hreltl_get_status(e.env), HRELTL_STATUS_SAT);
  EXPECT_NE(e.take_out().find("of length 3 (over 3)"), std::string::npos);
  // No witness up to the bound: status 2, nothing printed when quiet.
  p = e.read("VAR x : continuous; CONSTRAINT x = 0 & G (der(x) = 1) & G (STEP -> next(x) = x) & F x < 0");
  hreltl_check_satisfiability(e.env, p, false, true, HRELTL_SAT_BMC, nullptr, true);
  Hreltl_destroy(p);
  EXPECT_EQ(Hreltl_get_status(e.env), HRELTL_STATUS_BOUND);
  EXPECT_EQ(e.take_out(), "");
}

// Quiet BMC prints no verdict line and no heading, but the witness itself;
// it leaves exactly one new trace, of at most the length found. With bound
// 0 and no at-bound flag nothing is searched.
TEST(HreltlSat, QuietBmcPrintsTheTraceAndBoundZeroEndsAtOnce)
{
  HreltlEnv e;
  e.set_bound(3);
  TraceMgr_ptr traces = TraceMgr_of(e.env);
  const int before = TraceMgr_get_size(traces);
  Hreltl_ptr p = e.read("VAR a : boolean; CONSTRAINT !a & F a");
  hreltl_check_satisfiability(e.env, p, false, true, HRELTL_SAT_BMC, nullptr, true);
  Hreltl_destroy(p);
  EXPECT_EQ(Hreltl_get_status(e.env), HRELTL_STATUS_SAT);
  const std::string out = e.take_out();
  EXPECT_EQ(out.find("-- the model has a fair path"), std::string::npos) << out;
  EXPECT_EQ(out.find("-- as demonstrated by the following execution sequence"), std::string::npos) << out;
  EXPECT_NE(out.find("a = TRUE"), std::string::npos) << out;
  ASSERT_EQ(TraceMgr_get_size(traces), before + 1);
  Trace_ptr t = TraceMgr_get_trace_at_index(traces, before);
  EXPECT_STREQ(Trace_get_desc(t), "TRUX BMC Counterexample");
  EXPECT_LE(Trace_get_length(t), 3u);

  e.set_bound(0);
  p = e.read("VAR a : boolean; CONSTRAINT F a");
  hreltl_check_satisfiability(e.env, p, false, false, HRELTL_SAT_BMC, nullptr, true);
  Hreltl_destroy(p);
  EXPECT_EQ(Hreltl_get_status(e.env), HRELTL_STATUS_BOUND);
  EXPECT_EQ(e.take_out(), "");
  EXPECT_EQ(TraceMgr_get_size(traces), before + 1);
}

// The check runs BMC, the fair-path search and IC3 only: BDD and the
// k-zeno check are engines of its second opinion, not algorithms of it.
TEST(HreltlSat, OtherAlgorithmsAreAnImpossibleCase)
{
  for (int algorithm : {(int)HRELTL_SAT_FAIR_BDD, (int)HRELTL_SAT_BDD, (int)HRELTL_SAT_KZENO, 6}) {
    EXPECT_DEATH(
        {
          HreltlEnv e;
          Hreltl_ptr p = e.read("VAR a : boolean; CONSTRAINT F a");
          hreltl_check_satisfiability(e.env, p, false, true, algorithm, nullptr, true);
        },
        "")
        << algorithm;
  }
}

// IC3 checks the negation of the conjunction: a counterexample is a
// witness, a proof unsatisfiability; the verdict is the status alone, with
// no line of its own.
TEST(HreltlSat, Ic3DecidesWithoutAVerdictLine)
{
  HreltlEnv e;
  const struct {
    const char* text;
    int status;
  } cases[] = {
      {"FROZENVAR f : boolean; CONSTRAINT G f & F !f", HRELTL_STATUS_UNSAT},
      {"VAR x : continuous; CONSTRAINT x = 0 & G (der(x) = 1) & F x >= 5", HRELTL_STATUS_SAT},
  };
  for (const auto& c : cases) {
    Hreltl_ptr p = e.read(c.text);
    hreltl_check_satisfiability(e.env, p, false, false, HRELTL_SAT_IC3, nullptr, true);
    Hreltl_destroy(p);
    EXPECT_EQ(Hreltl_get_status(e.env), c.status) << c.text;
    const std::string out = e.take_out();
    EXPECT_EQ(out.find("fair path"), std::string::npos) << out;
    e.take_err();
  }
}


// A caller that checks its problem again and again, constraining it in
// between (as the fault-dependency loop does), keeps a problem typed before
// the first check and reads the trace of each: both outlive the check's
// clean-up (a restart of the compile packages would free the types the
// problem holds, and the table the trace is over).
TEST(HreltlSat, ProblemCheckedAgainAfterItsTraceIsRead)
{
  HreltlEnv e;
  e.set_bound(2);
  ExprMgr_ptr x = (ExprMgr_ptr)TarvoEnv_get_value(e.env, ENV_EXPR_MANAGER);
  Hreltl_ptr p = e.read("FROZENVAR f1 : boolean; f2 : boolean; f3 : boolean; CONSTRAINT F ((f1 & f2) | f3)");
  TraceMgr_ptr traces = TraceMgr_of(e.env);
  int checks = 0;
  for (;; ++checks) {
    const int before = TraceMgr_get_size(traces);
    hreltl_check_satisfiability(e.env, p, false, true, HRELTL_SAT_BMC, nullptr, true);
    if (Hreltl_get_status(e.env) != HRELTL_STATUS_SAT) break;
    ASSERT_EQ(TraceMgr_get_size(traces), before + 1);
    Trace_ptr t = TraceMgr_get_trace_at_index(traces, before);
    SymbTable_ptr st = Trace_get_symb_table(t);
    // The witness's faults, read through the trace's table, are excluded.
    node_ptr faults = ExprMgr_true(x);
    for (const char* f : {"f1", "f2", "f3"}) {
      node_ptr v = Compile_FlattenSexp(st, sym_intern(e.env, f), nullptr);
      ASSERT_TRUE(SymbTable_is_symbol_var(st, v)) << f;
      node_ptr value = Trace_step_get_value(t, Trace_first_iter(t), v);
      if (value != nullptr && ExprMgr_is_true(x, value)) faults = ExprMgr_and(x, faults, sym_intern(e.env, f));
    }
    ASSERT_FALSE(ExprMgr_is_true(x, faults));
    HrcNode_add_invar_expr((HrcNode_ptr)p, ExprMgr_not(x, faults));
    ASSERT_LT(checks, 4);
  }
  EXPECT_EQ(Hreltl_get_status(e.env), HRELTL_STATUS_BOUND);
  EXPECT_GE(checks, 2);
  Hreltl_destroy(p);
}

}  // namespace

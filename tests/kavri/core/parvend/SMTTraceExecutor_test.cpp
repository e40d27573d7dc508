// The SMT trace services: uninterpreted functions through the encoder and
// back (counterexamples carry the function values the solver chose), the
// executors holding those rigid values at every step, the evaluator, and
// the removal of the services before the global encoder goes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kavri/core/parvend/bmc/SMTTraceExecutor.h"
#include "kavri/core/parvend/bmc/sbmc/truxSbmcIncr.h"
#include "kavri/core/parvend/bmc/TruxEvaluator.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/parvend/parvend.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/BaseEvaluator.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "trux_model.h"

namespace {

using trux_test::Model;

const char* kUfModel =
    "MODULE main\n"
    "FUN f : integer -> integer;\n"
    "FUN g : boolean * integer -> boolean;\n"
    "VAR x : integer; b : boolean;\n"
    "ASSIGN init(x) := 0; next(x) := f(x); init(b) := TRUE; next(b) := g(b, x);\n";

struct UfModel : Model {
  UfModel() : Model(kUfModel) {}
  ExprMgr_ptr x() const { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
  node_ptr num(int v) const { return ExprMgr_number(x(), v); }
  node_ptr app(const char* f, node_ptr arg) const
  {
    auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
    return ExprMgr_function(x(), atom(f), NodeMgr_find_node(nodes, CONS, arg, nullptr));
  }
  // A trace of the x values (b kept TRUE) with f's values as rigid values.
  Trace_ptr trace(std::initializer_list<int> xs, std::initializer_list<std::pair<int, int>> fvals) const
  {
    Trace_ptr t = Trace_create(st(), "test", TRACE_TYPE_SIMULATION, SexpFsm_get_symbols_list(fsm()), false);
    bool first = true;
    for (int v : xs) {
      TraceIter it = first ? Trace_first_iter(t) : Trace_append_step(t);
      first = false;
      Trace_step_put_value(t, it, atom("x"), num(v));
      Trace_step_put_value(t, it, atom("b"), ExprMgr_true(x()));
    }
    for (auto [a, v] : fvals) Trace_rigidfunctions_put_value(t, app("f", num(a)), num(v));
    return t;
  }
};

// SMT BMC over a model with uninterpreted functions: the solver picks f so
// that x reaches 3; the counterexamples of the invariant engine and of the
// simple-path LTL engine hold f's values, and the executor replays them
// with those values.
TEST(SMTTraceExecutor, FunctionValuesOfCounterexamplesReplay)
{
  UfModel m;
  ASSERT_TRUE(m.ok) << m.take_err();
  struct Case {
    const char* text;
    PropType type;
    std::function<int(Prop_ptr)> check;
  } cases[] = {
      {"x != 3", Prop_Invar, [&](Prop_ptr p) { return Parvend_bmc_check_invar(m.env, p, 4, 1, 3, true, false, false, 0, nullptr); }},
      {"G x != 3", Prop_Ltl, [&](Prop_ptr p) { return Parvend_sbmc_check_zigzag_inc(m.env, p, 4, 1, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Prop_ptr p = Prop_create_from_string(m.env, c.text, c.type);
    ASSERT_NE(p, nullptr);
    Prop_set_status(p, Prop_Unchecked);
    ASSERT_EQ(c.check(p), 0) << m.take_err() << m.take_out();
    ASSERT_EQ(Prop_get_status(p), Prop_False) << m.take_out();
    Trace_ptr t = TraceMgr_get_trace_at_index(m.traces(), Prop_get_trace(p) - 1);
    EXPECT_EQ(Trace_get_length(t), 1u) << "f(0) = 3 is the shortest way";
    NodeList_ptr rigid = Trace_rigidfunctions_get_values(t);
    std::string values;
    NODE_LIST_FOREACH(rigid, it) values += m.print((node_ptr)NodeList_get_elem_at(rigid, it)) + ";";
    NodeList_destroy(rigid);
    EXPECT_NE(values.find("f(0) = 3"), std::string::npos) << values;
    TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
    SMTCompleteTraceExecutor_ptr exec = SMTCompleteTraceExecutor_create(m.fsm(), enc);
    int steps = -2;
    EXPECT_TRUE(CompleteTraceExecutor_execute(COMPLETE_TRACE_EXECUTOR(exec), t, &steps));
    EXPECT_EQ(steps, 1);
    SMTCompleteTraceExecutor_destroy(exec);
    TruxEnc_destroy(enc);
    Prop_destroy(p);
  }
}

// The rigid values constrain every step: a trace that needs two values of
// f(0) (0 -> 1 -> ... -> 0 -> 2) is no execution, though each step alone
// is one; without rigid values the same steps replay.
TEST(SMTTraceExecutor, RigidFunctionValuesHoldAtEveryStep)
{
  UfModel m;
  ASSERT_TRUE(m.ok) << m.take_err();
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  SMTCompleteTraceExecutor_ptr exec = SMTCompleteTraceExecutor_create(m.fsm(), enc);
  struct Case {
    const char* name;
    std::initializer_list<int> xs;
    std::initializer_list<std::pair<int, int>> f;
    bool replays;
    int steps;
  } cases[] = {
      {"free f", {0, 1, 0, 2}, {}, true, 3},
      {"f(0) = 1 against the step 0 -> 2", {0, 1, 0, 2}, {{0, 1}, {1, 0}}, false, 2},
      {"consistent values", {0, 1, 0, 1}, {{0, 1}, {1, 0}}, true, 3},
      {"first step against f", {0, 5}, {{0, 4}}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Trace_ptr t = m.trace(c.xs, c.f);
    int steps = -2;
    EXPECT_EQ(CompleteTraceExecutor_execute(COMPLETE_TRACE_EXECUTOR(exec), t, &steps), c.replays);
    EXPECT_EQ(steps, c.steps);
    Trace_destroy(t);
  }
  m.take_out();
  // Completion: the missing x of step 1 follows from the rigid f(0) = 7.
  for (bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "restart" : "one unrolling");
    SMTPartialTraceExecutor_ptr partial = SMTPartialTraceExecutor_create(m.fsm(), enc, restart);
    Trace_ptr t = Trace_create(m.st(), "test", TRACE_TYPE_SIMULATION, SexpFsm_get_symbols_list(m.fsm()), false);
    Trace_step_put_value(t, Trace_first_iter(t), m.atom("x"), m.num(0));
    Trace_append_step(t);
    Trace_rigidfunctions_put_value(t, m.app("f", m.num(0)), m.num(7));
    int steps = -2;
    Trace_ptr done = PartialTraceExecutor_execute(PARTIAL_TRACE_EXECUTOR(partial), t, SexpFsm_get_symbols_list(m.fsm()),
                                                  &steps);
    ASSERT_NE(done, nullptr) << m.take_out();
    EXPECT_EQ(m.take_out(), restart ? "-- Trace was succesfully completed.\n" : "-- Trace was successfully completed.\n");
    EXPECT_EQ(m.print(Trace_step_get_value(done, Trace_last_iter(done), m.atom("x"))), "7");
    Trace_destroy(done);
    Trace_destroy(t);
    SMTPartialTraceExecutor_destroy(partial);
  }
  SMTCompleteTraceExecutor_destroy(exec);
  TruxEnc_destroy(enc);
}

// Completion starts in an initial state in both modes: with x missing at
// step 0 and 7 at step 1, the transition alone would pick x = 6 at step 0,
// which INIT forbids, so the trace cannot be completed; with 1 at step 1
// the missing value is the initial 0.
TEST(SMTTraceExecutor, CompletionKeepsTheInitialCondition)
{
  Model m("MODULE main\nVAR x : integer;\nINIT x = 0\nTRANS next(x) = x + 1\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  for (bool restart : {false, true}) {
    for (int second : {7, 1}) {
      SCOPED_TRACE(std::string(restart ? "restart, " : "one unrolling, ") + std::to_string(second));
      SMTPartialTraceExecutor_ptr partial = SMTPartialTraceExecutor_create(m.fsm(), enc, restart);
      Trace_ptr t = Trace_create(m.st(), "test", TRACE_TYPE_SIMULATION, SexpFsm_get_symbols_list(m.fsm()), false);
      Trace_step_put_value(t, Trace_append_step(t), m.atom("x"), ExprMgr_number(x, second));
      int steps = -2;
      Trace_ptr done =
          PartialTraceExecutor_execute(PARTIAL_TRACE_EXECUTOR(partial), t, SexpFsm_get_symbols_list(m.fsm()), &steps);
      const std::string out = m.take_out();
      if (second == 7) {
        EXPECT_EQ(done, nullptr);
        EXPECT_EQ(steps, 0);
        EXPECT_EQ(out, "-- Trace could not be completed.\n");
      } else {
        ASSERT_NE(done, nullptr) << out;
        EXPECT_EQ(steps, 1);
        EXPECT_EQ(m.print(Trace_step_get_value(done, Trace_first_iter(done), m.atom("x"))), "0");
        Trace_destroy(done);
      }
      Trace_destroy(t);
      SMTPartialTraceExecutor_destroy(partial);
    }
  }
  TruxEnc_destroy(enc);
}

// Applications translate with boolean arguments as numbers and come back
// as applications of the model's function.
TEST(SMTTraceExecutor, ApplicationsRoundTrip)
{
  UfModel m;
  ASSERT_TRUE(m.ok) << m.take_err();
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  node_ptr e = Compile_compile_nextwff_from_string(m.env, m.st(), "g(b, f(x + 1)) & f(x) > 2");
  ASSERT_NE(e, nullptr);
  trux_term term = TruxEnc_expr_to_term(enc, e);
  ASSERT_FALSE(TRUX_ERROR_TERM(term));
  const std::string back = m.print(TruxEnc_term_to_untimed_expr_optimized(enc, term));
  EXPECT_NE(back.find("f(x + 1)"), std::string::npos) << back;
  EXPECT_NE(back.find("g("), std::string::npos) << back;
  // The number that stands for b comes back as a boolean argument.
  trux_term gt = TruxEnc_expr_to_term(enc, Compile_compile_nextwff_from_string(m.env, m.st(), "g(b, x)"));
  ASSERT_FALSE(TRUX_ERROR_TERM(gt));
  node_ptr g = TruxEnc_term_to_untimed_expr_optimized(enc, gt);
  ASSERT_EQ(node_get_type(g), NFUNCTION) << m.print(g);
  TypeChecker_ptr tc = SymbTable_get_type_checker(m.st());
  SymbType_ptr first = TypeChecker_get_expression_type(tc, car(cdr(g)), nullptr);
  EXPECT_TRUE(first != nullptr && SymbType_is_boolean(first)) << m.print(g);
  // f(x) > 2 and f(x) < 1 together are unsatisfiable; f(x) > 2 alone is not.
  EXPECT_EQ(TruxEnc_assert_expr(enc, e), 0);
  EXPECT_EQ(TruxEnc_solve(enc), 1);
  TruxEnc_assert_expr(enc, Compile_compile_nextwff_from_string(m.env, m.st(), "f(x) < 1"));
  EXPECT_EQ(TruxEnc_solve(enc), 0);
  TruxEnc_destroy(enc);
}

// Normalised applications: the function named by its resolved name, nested
// applications too, the arguments' if-then-else turned into case; the same
// node on the next call, and the same term as the flattened expression.
TEST(SMTTraceExecutor, ApplicationsNormaliseOnceAndEncodeAsFlattened)
{
  UfModel m;
  ASSERT_TRUE(m.ok) << m.take_err();
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(m.env, ENV_STRING_MGR);
  auto raw = [&](const char* n) { return NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, n), nullptr); };
  auto call = [&](node_ptr f, node_ptr a) {
    return NodeMgr_find_node(nodes, NFUNCTION, f, NodeMgr_find_node(nodes, CONS, a, nullptr));
  };
  // f(b ? f(x) : 1) with unresolved names
  node_ptr ite = NodeMgr_find_node(nodes, IFTHENELSE, NodeMgr_find_node(nodes, COLON, raw("b"), call(raw("f"), raw("x"))),
                                   m.num(1));
  node_ptr e = NodeMgr_find_node(nodes, GT, call(raw("f"), ite), m.num(2));
  node_ptr n = trux_enc_normalize_uninterpreted_functions(enc, e);
  ASSERT_EQ(node_get_type(n), GT);
  node_ptr outer = car(n);
  ASSERT_EQ(node_get_type(outer), NFUNCTION);
  EXPECT_EQ(car(outer), m.atom("f"));
  node_ptr arg = car(cdr(outer));
  ASSERT_EQ(node_get_type(arg), CASE) << m.print(arg);
  node_ptr inner = cdr(car(arg));
  ASSERT_EQ(node_get_type(inner), NFUNCTION) << m.print(arg);
  EXPECT_EQ(car(inner), m.atom("f"));
  EXPECT_EQ(trux_enc_normalize_uninterpreted_functions(enc, e), n);
  node_ptr flat = Compile_FlattenSexp(m.st(), e, nullptr);
  EXPECT_EQ(trux_term_id(TruxEnc_expr_to_term(enc, e)), trux_term_id(TruxEnc_expr_to_term(enc, flat)));
  TruxEnc_destroy(enc);
}

// The evaluator folds what the expression manager can and asks the solver
// for the rest.
TEST(SMTTraceExecutor, EvaluatorResolvesThroughTheSolver)
{
  Model m("MODULE main\nVAR r : real; x : integer;\n");
  ASSERT_TRUE(m.ok);
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  TruxEvaluator_ptr ev = TruxEvaluator_create(enc);
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  BaseEvaluator_ptr base = (BaseEvaluator_ptr)ev;
  node_ptr three = ExprMgr_number(x, 3);
  EXPECT_EQ(base->resolve(base, m.st(), three), three);
  node_ptr real_sum = Compile_compile_nextwff_from_string(m.env, m.st(), "f'1/2 + f'3/4");
  ASSERT_NE(real_sum, nullptr);
  const std::string v = m.print(base->resolve(base, m.st(), real_sum));
  EXPECT_TRUE(v == "f'5/4" || v == "5/4") << v;
  TruxEvaluator_destroy(ev);
  TruxEnc_destroy(enc);
}

// The package's services leave the trace manager before the global
// encoder is destroyed: afterwards no "smt" executor or SMT evaluator is
// left that would work through the freed encoder.
TEST(SMTTraceExecutor, ServicesGoBeforeTheGlobalEncoder)
{
  Model m("MODULE main\nVAR x : integer;\nASSIGN init(x) := 0; next(x) := x + 1;\n");
  ASSERT_TRUE(m.ok);
  Parvend_init(m.env);
  Parvend_compile_encode_variables(m.env);
  TruxEnc_ptr enc = Trux_get_trux_encoding(m.env);
  Parvend_install_trux_evaluator(m.env, enc);
  Parvend_install_smt_trace_executors(m.env, m.fsm(), enc);
  Parvend_install_smt_trace_executors(m.env, m.fsm(), enc);  // kept, not made twice
  EXPECT_TRUE(Parvend_has_smt_trace_executors(m.env));
  CompleteTraceExecutor_ptr smt = TraceMgr_get_complete_trace_executor(m.traces(), "smt");
  ASSERT_NE(smt, nullptr);
  ASSERT_NE(TraceMgr_get_partial_trace_executor(m.traces(), "smt_r"), nullptr);
  // The installed executor replays a trace of the model.
  Trace_ptr t = Trace_create(m.st(), "t", TRACE_TYPE_SIMULATION, SexpFsm_get_symbols_list(m.fsm()), false);
  Trace_step_put_value(t, Trace_first_iter(t), m.atom("x"), ExprMgr_number((ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER), 0));
  Trace_step_put_value(t, Trace_append_step(t), m.atom("x"), ExprMgr_number((ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER), 1));
  EXPECT_TRUE(CompleteTraceExecutor_execute(smt, t, nullptr));
  Trace_destroy(t);
  BaseEvaluator_ptr ours = TraceMgr_get_evaluator(m.traces());
  Parvend_quit(m.env);
  EXPECT_EQ(Trux_get_trux_encoding(m.env), nullptr);
  EXPECT_EQ(TraceMgr_get_complete_trace_executor(m.traces(), "smt"), nullptr);
  EXPECT_EQ(TraceMgr_get_partial_trace_executor(m.traces(), "smt"), nullptr);
  EXPECT_EQ(TraceMgr_get_partial_trace_executor(m.traces(), "smt_r"), nullptr);
  EXPECT_FALSE(Parvend_has_smt_trace_executors(m.env));
  ASSERT_NE(TraceMgr_get_evaluator(m.traces()), nullptr) << "the base evaluator comes back";
  EXPECT_NE(TraceMgr_get_evaluator(m.traces()), ours);
  // Asking for it by name finds nothing to run.
  EXPECT_EQ(TracePkg_execute_traces(m.env, m.traces(), m.out, "smt", 0, 0), 1);
  // Quitting the encodings alone (as other layers do) removes them too.
  Parvend_init(m.env);
  Parvend_compile_encode_variables(m.env);
  Parvend_install_smt_trace_executors(m.env, m.fsm(), Trux_get_trux_encoding(m.env));
  Trux_quit_encodings(m.env);
  EXPECT_EQ(TraceMgr_get_complete_trace_executor(m.traces(), "smt"), nullptr);
  Parvend_quit(m.env);
}

}  // namespace

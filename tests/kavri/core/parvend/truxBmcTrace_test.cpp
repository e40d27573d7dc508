// Solver models to traces: array values as chains of writes over a
// constant array typed typeof(variable), or by the variable's type with
// "trux_constant_array_expand_type"; boolean elements back as TRUE and
// FALSE; the values asserted back (the block flag) by the encoder.
#include <gtest/gtest.h>

#include <string>

#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/parvend/parvend.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "trux_model.h"

namespace {

using trux_test::Model;

const char* const kArrays =
    "MODULE main\nVAR m : array word[2] of unsigned word[4]; bm : array integer of boolean; x : integer;\n"
    "INIT READ(m, 0ud2_1) = 0ud4_5 & READ(bm, 3) & !READ(bm, 4)\n"
    "TRANS next(m) = WRITE(m, 0ud2_2, 0ud4_7) & next(bm) = bm & next(x) = x + 1\n";

struct ArrayTrace : ::testing::Test {
  Model m{kArrays};
  TruxEnc_ptr enc = nullptr;
  ExprMgr_ptr x = nullptr;
  void SetUp() override
  {
    ASSERT_TRUE(m.ok) << m.take_err();
    if (!OptsHandler_is_option_registered(OptsHandler_of(m.env), "trux_constant_array_expand_type")) {
      OptsHandler_register_bool_option(OptsHandler_of(m.env), "trux_constant_array_expand_type", false, true);
    }
    enc = trux_bmc_new_encoder(m.bdd());
    x = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
    ASSERT_EQ(TruxEnc_assert_expr(enc, TruxBmc_Model_GetPathWithInit(enc, m.fsm(), 1)), 0);
    ASSERT_EQ(TruxEnc_solve(enc), 1);
  }
  void TearDown() override
  {
    if (enc != nullptr) TruxEnc_destroy(enc);
  }
  node_ptr value(const char* name, int t) { return Trux_get_timed_var_value(enc, m.atom(name), t); }
  static node_ptr base_of(node_ptr v)
  {
    while (v != nullptr && node_get_type(v) == WAWRITE) v = car(v);
    return v;
  }
};

TEST_F(ArrayTrace, ValuesAreWriteChainsOverATypedConstantArray)
{
  node_ptr m0 = value("m", 0), m1 = value("m", 1), bm = value("bm", 0);
  ASSERT_NE(m0, nullptr);
  ASSERT_NE(bm, nullptr);
  // With the option: typed by the variable's type itself.
  ASSERT_TRUE(set_trux_constant_array_expand_type(OptsHandler_of(m.env)));
  node_ptr expanded = value("m", 0);
  unset_trux_constant_array_expand_type(OptsHandler_of(m.env));
  // Option off: the constant array is typed typeof(the variable).
  node_ptr base = base_of(m0);
  ASSERT_NE(base, nullptr);
  ASSERT_EQ(node_get_type(base), CONST_ARRAY) << m.print(m0);
  ASSERT_EQ(node_get_type(car(base)), TYPEOF);
  EXPECT_EQ(car(car(base)), m.atom("m"));
  EXPECT_EQ(m.print(car(base_of(bm))), "typeof(bm)");
  // Boolean elements come back as TRUE and FALSE, not as words of width 1.
  const std::string text = m.print(bm);
  EXPECT_NE(text.find("TRUE"), std::string::npos) << text;
  EXPECT_EQ(text.find("0ud1"), std::string::npos) << text;
  // Each value is the model's: with it, the initial condition and the step
  // cannot fail.
  TruxEnc_push_backtrack_point(enc);
  TruxEnc_assert_expr(enc, ExprMgr_attime(x, ExprMgr_equal(x, m.atom("m"), m0, m.st()), 0, nullptr));
  TruxEnc_assert_expr(enc, ExprMgr_attime(x, ExprMgr_equal(x, m.atom("bm"), bm, m.st()), 0, nullptr));
  TruxEnc_assert_expr(enc, ExprMgr_attime(x, ExprMgr_equal(x, m.atom("m"), m1, m.st()), 1, nullptr));
  TruxEnc_assert_expr(enc, ExprMgr_not(x, TruxBmc_Model_GetPathWithInit(enc, m.fsm(), 1)));
  EXPECT_EQ(TruxEnc_solve(enc), 0);
  TruxEnc_pop_backtrack_point(enc);
  // The option's value is the same array.
  node_ptr ebase = base_of(expanded);
  ASSERT_NE(ebase, nullptr);
  ASSERT_EQ(node_get_type(ebase), CONST_ARRAY);
  ASSERT_EQ(node_get_type(car(ebase)), ITYPE) << m.print(expanded);
  EXPECT_NE(expanded, m0);
  TruxEnc_push_backtrack_point(enc);
  TruxEnc_assert_expr(enc, ExprMgr_not(x, ExprMgr_equal(x, m0, expanded, m.st())));
  EXPECT_EQ(TruxEnc_solve(enc), 0);
  TruxEnc_pop_backtrack_point(enc);
}

TEST_F(ArrayTrace, TracesCarryArraysAndBlockThem)
{
  NodeList_ptr symbols = NodeList_create();
  for (const char* name : {"m", "bm", "x"}) NodeList_append(symbols, m.atom(name));
  Trace_ptr t = Trace_create(m.st(), "arrays", TRACE_TYPE_CNTEXAMPLE, symbols, false);
  ASSERT_NE(Trux_fill_trace_from_trux_model_extended(enc, 1, t, true), nullptr);
  node_ptr first = Trace_step_get_value(t, Trace_first_iter(t), m.atom("m"));
  ASSERT_NE(first, nullptr);
  // Blocked: the next model differs in every reported value, the array
  // included.
  ASSERT_EQ(TruxEnc_solve(enc), 1);
  node_ptr again = value("m", 0);
  TruxEnc_push_backtrack_point(enc);
  TruxEnc_assert_expr(enc, ExprMgr_not(x, ExprMgr_equal(x, first, again, m.st())));
  EXPECT_EQ(TruxEnc_solve(enc), 1);
  TruxEnc_pop_backtrack_point(enc);
  Trace_destroy(t);
  NodeList_destroy(symbols);
}

// Model values by type: numbers standing for booleans, integers as reals,
// the defaults of missing values, and the reports of terms no value of the
// type can come from.
TEST_F(ArrayTrace, ModelValuesConvertByType)
{
  trux_env s = TruxEnc_get_environment(enc);
  SymbType_ptr boolean = SymbTablePkg_boolean_type(m.env), real = SymbTablePkg_real_type(m.env);
  SymbType_ptr integer = SymbTablePkg_integer_type(m.env), word = SymbTablePkg_unsigned_word_type(m.env, 4);
  struct Case {
    trux_term value;
    SymbType_ptr type;
    const char* shown;
  };
  const trux_term none{nullptr};
  const Case cases[] = {
      {trux_make_number(s, "0"), boolean, "FALSE"},  {trux_make_number(s, "2"), boolean, "TRUE"},
      {trux_make_number(s, "-1"), boolean, "TRUE"},  {trux_make_true(s), boolean, "TRUE"},
      {trux_make_number(s, "3"), real, "3.0"},       {none, boolean, "FALSE"},
      {none, integer, "0"},                          {none, real, "0.0"},
      {none, word, "0ud4_0"},                        {trux_make_bv_number(s, "9", 4, 10), word, "0ud4_9"},
      // A word wider than 64 bits keeps every digit (2^70 + 5).
      {trux_make_bv_number(s, "1180591620717411303429", 72, 10), SymbTablePkg_unsigned_word_type(m.env, 72),
       "0ud72_1180591620717411303429"},
      {trux_make_bv_number(s, "1180591620717411303429", 72, 10), SymbTablePkg_signed_word_type(m.env, 72),
       "0sd72_1180591620717411303429"},
      {trux_make_number(s, "42"), integer, "42"},    {trux_make_number(s, "-7"), integer, "-7"},
      {trux_make_number(s, "2147483647"), integer, "2147483647"},
      // Above the model language's literals: the exact digits all the same.
      {trux_make_number(s, "-12345678901234567890"), integer, "-12345678901234567890"},
  };
  for (const Case& c : cases) {
    node_ptr v = TruxEnc_value_to_expr(enc, c.value, c.type);
    ASSERT_NE(v, nullptr) << c.shown;
    EXPECT_EQ(m.print(v), c.shown);
  }
  EXPECT_EQ(node_get_type(TruxEnc_value_to_expr(enc, trux_make_number(s, "3"), real)), NUMBER_REAL);
  // A fractional real is the term's back-translation, which follows
  // "trux_dump_frac_as_float".
  OptsHandler_ptr opts = OptsHandler_of(m.env);
  if (!OptsHandler_is_option_registered(opts, "trux_dump_frac_as_float")) {
    OptsHandler_register_bool_option(opts, "trux_dump_frac_as_float", false, true);
  }
  // (The encoder keeps each term's translation: each setting reads values of its own.)
  for (bool as_float : {false, true}) {
    ASSERT_TRUE(OptsHandler_set_bool_option_value(opts, "trux_dump_frac_as_float", as_float));
    const char* const plain[] = {"1/2", "-5/4"};
    const char* const decimal[] = {"3/8", "-7/4"};
    for (const char* q : as_float ? decimal : plain) {
      trux_term t = trux_make_number(s, q);
      EXPECT_EQ(TruxEnc_value_to_expr(enc, t, real), TruxEnc_term_to_timed_expr(enc, t)) << q << " " << as_float;
    }
  }
  OptsHandler_set_bool_option_value(opts, "trux_dump_frac_as_float", false);
  // An integer is the model reader's own expression of the solver's text,
  // shared as every value of a trace is.
  node_ptr parsed = nullptr;
  ASSERT_EQ(Parser_ReadSimpExprFromString(m.env, "-7", &parsed), 0);
  ASSERT_NE(parsed, nullptr);
  // The reader has no literal above 2147483647: such values keep the
  // solver's digits (the row of -12345678901234567890 above).
  node_ptr too_big = nullptr;
  EXPECT_TRUE(!ErrorMgr_protect(ErrorMgr_of(m.env), [&] { Parser_ReadSimpExprFromString(m.env, "4000000000", &too_big); }) ||
              too_big == nullptr);
  node_ptr read = car(parsed);
  if (node_get_type(read) == CONTEXT) read = cdr(read);
  auto normaliser = (MasterNormalizer_ptr)TarvoEnv_get_value(m.env, ENV_NODE_NORMALIZER);
  EXPECT_EQ(TruxEnc_value_to_expr(enc, trux_make_number(s, "-7"), integer),
            MasterNormalizer_normalize_node(normaliser, read));
  auto to_stderr = [&] { StreamMgr_set_error_stream(StreamMgr_of(m.env), stderr); };
  // Only integers read as booleans; a term that is no value at all cannot
  // stand for one.
  for (trux_term bad : {trux_make_number(s, "1/2"), trux_make_bv_number(s, "1", 4, 10)}) {
    EXPECT_EXIT((to_stderr(), TruxEnc_value_to_expr(enc, bad, boolean)), testing::ExitedWithCode(1),
                "Unexpected error in model conversion");
  }
  EXPECT_EXIT((to_stderr(), TruxEnc_value_to_expr(enc, TruxEnc_term_from_timed_var(enc, m.atom("x"), 0), boolean)),
              testing::ExitedWithCode(4), "reached invalid code");
  // Enumerations are read through their bits only.
  EXPECT_EXIT((to_stderr(), TruxEnc_value_to_expr(enc, trux_make_true(s), SymbTablePkg_pure_symbolic_enum_type(m.env))),
              testing::ExitedWithCode(4), "reached invalid code");
  // A word from a term that is no bit-vector value names the term.
  EXPECT_EXIT((to_stderr(), TruxEnc_value_to_expr(enc, trux_make_true(s), word)), testing::ExitedWithCode(1),
              "failed conversion from term: `true`");
}

// With blocking, every stored value is read from the model before it is
// blocked, and each one adds its own assertion: on a machine with one path
// the values are those of the path and no other model is left.
TEST(TruxTrace, BlockingKeepsTheValuesAndExcludesEachOne)
{
  Model m("MODULE main\nVAR x : integer; y : boolean;\nINIT x = 0 & y\nTRANS next(x) = x + 1 & next(y) = !y\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  ASSERT_EQ(TruxEnc_assert_expr(enc, TruxBmc_Model_GetPathWithInit(enc, m.fsm(), 2)), 0);
  ASSERT_EQ(TruxEnc_solve(enc), 1);
  Trace_ptr t = Trace_create(m.st(), "b", TRACE_TYPE_CNTEXAMPLE, SexpFsm_get_symbols_list(m.fsm()), false);
  ASSERT_NE(Trux_fill_trace_from_trux_model_extended(enc, 2, t, true), nullptr);
  std::string xs, ys;
  for (TraceIter it = Trace_first_iter(t); it != nullptr; it = TraceIter_get_next(it)) {
    xs += m.print(Trace_step_get_value(t, it, m.atom("x"))) + " ";
    ys += m.print(Trace_step_get_value(t, it, m.atom("y"))) + " ";
  }
  EXPECT_EQ(xs, "0 1 2 ");
  EXPECT_EQ(ys, "TRUE FALSE TRUE ");
  EXPECT_EQ(TruxEnc_solve(enc), 0);
  Trace_destroy(t);
  TruxEnc_destroy(enc);
}

// A trace holds one value of a frozen variable: the one its first state
// used, also from an encoder that gives the variable a constant per time
// (nothing ties the later ones).
TEST(TruxTrace, FrozenValuesAreTheFirstStates)
{
  Model m("MODULE main\nVAR x : integer;\nFROZENVAR f : integer;\nINIT f = 0 & x = 0\nTRANS next(x) = x + f\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  TruxEnc_ptr enc = TruxEnc_create_ext(m.bdd(), false, false, nullptr);
  BaseEnc_commit_layer(BASE_ENC(enc), "model");
  ASSERT_EQ(TruxEnc_assert_expr(enc, TruxBmc_Model_GetPathWithInit(enc, m.fsm(), 1)), 0);
  TruxEnc_assert_expr(enc, ExprMgr_attime(x, ExprMgr_equal(x, m.atom("f"), ExprMgr_number(x, 5), m.st()), 1, nullptr));
  ASSERT_EQ(TruxEnc_solve(enc), 1);
  Trace_ptr t = Trux_create_trace_from_trux_model(enc, SexpFsm_get_symbols_list(m.fsm()), TRACE_TYPE_CNTEXAMPLE, "f", 1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(m.print(Trace_step_get_value(t, Trace_first_iter(t), m.atom("f"))), "0");
  EXPECT_EQ(m.print(Trace_step_get_value(t, Trace_last_iter(t), m.atom("x"))), "0");
  Trace_destroy(t);
  TruxEnc_destroy(enc);
}

// Words are read from their own constant with native word support, and
// decoded from their bits without it (they have no constant then).
TEST(TruxTrace, WordsReadDirectlyOrByBits)
{
  Model m("MODULE main\nVAR w : unsigned word[4];\nINIT w = 0ud4_5\nTRANS next(w) = w + 0ud4_1\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  OptsHandler_ptr opts = OptsHandler_of(m.env);
  Parvend_init(m.env);
  for (bool native : {true, false}) {
    SCOPED_TRACE(native ? "native" : "bits");
    native ? set_trux_native_word_support(opts) : unset_trux_native_word_support(opts);
    TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
    ASSERT_EQ(TruxEnc_get_native_word_support(enc), native);
    ASSERT_EQ(TruxEnc_assert_expr(enc, TruxBmc_Model_GetPathWithInit(enc, m.fsm(), 1)), 0);
    ASSERT_EQ(TruxEnc_solve(enc), 1);
    EXPECT_EQ(m.print(Trux_get_timed_var_value(enc, m.atom("w"), 0)), "0ud4_5");
    auto x = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
    EXPECT_EQ(m.print(Trux_get_timed_var_value(enc, ExprMgr_next(x, m.atom("w"), m.st()), 0)), "0ud4_6");
    TruxEnc_destroy(enc);
  }
  Parvend_quit(m.env);
}

}  // namespace

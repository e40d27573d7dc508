// Back translation of solver terms into model expressions (constants at
// their steps, numbers at the edges of the machine integers, words of both
// signs), round trips of generated expressions checked equivalent by our
// solver and by z3, and the SMT-LIB dumps of BMC unrollings answered by z3
// as by our solver.
#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "trux_model.h"

namespace {

using trux_test::Model;

const char* const kModel =
    "MODULE main\nVAR x : integer; y : integer; r : real; b : boolean; w : unsigned word[8]; v : signed word[8];\n"
    "IVAR i : 0..3;\nASSIGN init(x) := 0; next(x) := x + i; init(w) := 0ud8_3; next(w) := w + 0ud8_1;\n";

struct TruxEncBack : ::testing::Test {
  Model m{kModel};
  TruxEnc_ptr enc = nullptr;
  trux_env s{nullptr};
  void SetUp() override
  {
    ASSERT_TRUE(m.ok);
    enc = trux_bmc_new_encoder(m.bdd());
    s = TruxEnc_get_environment(enc);
  }
  void TearDown() override
  {
    if (enc != nullptr) TruxEnc_destroy(enc);
  }
  node_ptr parse(const char* text) { return Compile_compile_nextwff_from_string(m.env, m.st(), text); }
  trux_term var(const char* name, int t)
  {
    TruxEnc_allocates_vars_upto_time(enc, t);
    return TruxEnc_term_from_timed_var(enc, m.atom(name), t);
  }
  // Whether a back translation raises an internal error.
  bool fails(const std::function<void()>& f) { return !ErrorMgr_protect(ErrorMgr_of(m.env), f); }
};

TEST_F(TruxEncBack, ConstantsComeBackAtTheirSteps)
{
  trux_term x4 = var("x", 4), x1 = var("x", 1);
  EXPECT_EQ(m.print(TruxEnc_term_to_timed_expr(enc, x4)), "@4{x}");
  EXPECT_EQ(m.print(TruxEnc_term_to_untimed_expr(enc, x4)), "x");
  EXPECT_EQ(m.print(TruxEnc_term_to_untimed_expr_optimized(enc, x1)), "next(x)");
  EXPECT_TRUE(fails([&] { TruxEnc_term_to_untimed_expr_optimized(enc, x4); }));
  EXPECT_NE(m.take_err().find("Invalid time variable"), std::string::npos);
  // The memo keeps the flags apart.
  EXPECT_NE(TruxEnc_term_to_timed_expr(enc, x1), TruxEnc_term_to_untimed_expr_optimized(enc, x1));
}

TEST_F(TruxEncBack, Numbers)
{
  auto back = [&](trux_term t, bool sign = false) { return m.print(TruxEnc_term_to_timed_expr_with_sign(enc, t, sign)); };
  auto node_type = [&](trux_term t) { return node_get_type(TruxEnc_term_to_timed_expr(enc, t)); };
  EXPECT_EQ(node_type(trux_make_number(s, "2147483646")), NUMBER);
  EXPECT_EQ(back(trux_make_number(s, "2147483646")), "2147483646");
  EXPECT_EQ(node_type(trux_make_number(s, "2147483647")), NUMBER_REAL);
  EXPECT_EQ(back(trux_make_number(s, "2147483647")), "2147483647.0");
  EXPECT_EQ(back(trux_make_number(s, "-2147483648")), "-2147483648.0");
  trux_term r = trux_make_plus(s, var("r", 0), trux_make_number(s, "-7/2"));
  node_ptr e = TruxEnc_term_to_timed_expr(enc, trux_term_get_arg(r, 1));
  ASSERT_EQ(node_get_type(e), UMINUS);
  EXPECT_EQ(node_get_type(car(e)), NUMBER_FRAC);
  EXPECT_EQ(m.print(car(e)), "f'7/2");
  trux_term five = trux_make_number(s, "10/2");
  if (trux_is_rational_type(s, trux_term_get_type(five))) {
    EXPECT_EQ(back(five), "f'5/1");
  }
  trux_term bv = trux_make_bv_number(s, "255", 8, 10);
  EXPECT_EQ(back(bv), "0ud8_255");
  EXPECT_EQ(back(bv, true), "-0sd8_1");
}

TEST_F(TruxEncBack, WordOperatorsAndSigns)
{
  // A signed comparison of an unsigned variable brings it back under a cast.
  trux_term w = var("w", 0);
  node_ptr lt = TruxEnc_term_to_timed_expr(enc, trux_make_bv_slt(s, w, trux_make_bv_number(s, "3", 8, 10)));
  EXPECT_NE(m.print(lt).find("signed("), std::string::npos) << m.print(lt);
  // Divisions and remainders keep the operation's signedness.
  trux_term w1 = var("w", 1);
  EXPECT_EQ(m.print(TruxEnc_term_to_timed_expr(enc, trux_make_bv_udiv(s, w, w1))), "@0{w} / @1{w}");
  const std::string srem = m.print(TruxEnc_term_to_timed_expr(enc, trux_make_bv_srem(s, w, w1)));
  EXPECT_NE(srem.find("signed(@0{w}) mod signed(@1{w})"), std::string::npos) << srem;
}

// A division by the constant zero is the word of all ones (the solver's
// value for it); by any other constant it stays a division.
TEST_F(TruxEncBack, DivisionByConstants)
{
  trux_term w = var("w", 0);
  node_ptr by0 = TruxEnc_term_to_timed_expr(enc, trux_make_bv_udiv(s, w, trux_make_bv_number(s, "0", 8, 10)));
  EXPECT_EQ(m.print(by0), "0ud8_255");
  node_ptr by3 = TruxEnc_term_to_timed_expr(enc, trux_make_bv_udiv(s, w, trux_make_bv_number(s, "3", 8, 10)));
  EXPECT_EQ(m.print(by3), "@0{w} / 0ud8_3");
}

// Normalising keeps the type of an expression: a signed word comes back
// signed even when the solver folds it to a bare bit-vector constant (read
// unsigned, -0sd8_1 would come back as 0ud8_255, another value under the
// signed comparisons).
TEST_F(TruxEncBack, NormalizationKeepsTheTypeOfTheExpression)
{
  auto tc = SymbTable_get_type_checker(m.st());
  struct Case {
    const char* in;
    const char* out;
    bool signed_word;
  } cases[] = {
      {"-0sd8_1", "-0sd8_1", true},
      {"v - v + 0sd8_3", "0sd8_3", true},
      {"w - w + 0ud8_3", "0ud8_3", false},
      {"2 + 3", "5", false},
  };
  for (const Case& c : cases) {
    node_ptr e = parse(c.in);
    ASSERT_NE(e, nullptr) << c.in;
    node_ptr n = TruxEnc_normalize_expr(enc, e);
    EXPECT_EQ(m.print(n), c.out) << c.in;
    SymbType_ptr t = TypeChecker_get_expression_type(tc, n, nullptr);
    ASSERT_NE(t, nullptr) << c.in;
    EXPECT_EQ(SymbType_is_signed_word(t), c.signed_word) << c.in;
  }
}

// Normalising an integer array of booleans: the written values and the
// constant array's value come back as booleans, and the constant array is
// typed as the expression.
TEST(TruxEncNormalize, ArraysOfBooleans)
{
  Model m("MODULE main\nVAR bm : array integer of boolean; x : integer;\n");
  ASSERT_TRUE(m.ok);
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  node_ptr e = Compile_compile_nextwff_from_string(m.env, m.st(), "WRITE(CONSTARRAY(typeof(bm), FALSE), x, TRUE)");
  ASSERT_NE(e, nullptr);
  node_ptr n = TruxEnc_normalize_expr(enc, e);
  ASSERT_EQ(node_get_type(n), WAWRITE);
  EXPECT_EQ(node_get_type(cdr(cdr(n))), TRUEEXP) << m.print(n);
  node_ptr base = car(n);
  ASSERT_EQ(node_get_type(base), CONST_ARRAY) << m.print(n);
  EXPECT_EQ(node_get_type(cdr(base)), FALSEEXP) << m.print(n);
  EXPECT_EQ(node_get_type(car(base)), ITYPE) << m.print(n);
  EXPECT_EQ(m.print(car(base)), "array integer of boolean") << m.print(n);
  TruxEnc_destroy(enc);
}

TEST_F(TruxEncBack, PredicateValues)
{
  node_ptr b = m.atom("b");
  node_ptr cond = parse("x = 3 & b");
  ASSERT_NE(cond, nullptr);
  EXPECT_EQ(TruxEnc_assert_expr(enc, cond), 0);
  ASSERT_EQ(TruxEnc_solve(enc), 1);
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  EXPECT_EQ(Trux_model_extract_predicate_value(enc, b, 0), ExprMgr_true(x));
  // A number value reads as a predicate: zero is false, others true.
  EXPECT_EQ(Trux_model_extract_predicate_value(enc, parse("x - 3"), 0), ExprMgr_false(x));
  EXPECT_EQ(Trux_model_extract_predicate_value(enc, m.atom("x"), 0), ExprMgr_true(x));
}

// The solver's congruence atom comes back as a remainder equal to zero,
// untimed and timed, and translates forward to an equivalent term: x and y
// with x = y modulo 3 and x - y = 4 is unsatisfiable, with x - y = -6 not.
TEST_F(TruxEncBack, CongruencesComeBackAsRemainders)
{
  mpz_t three;
  mpz_init_set_si(three, 3);
  trux_term c = trux_make_int_modular_congruence(s, three, var("x", 0), var("y", 0));
  mpz_clear(three);
  ASSERT_FALSE(TRUX_ERROR_TERM(c));
  node_ptr untimed = TruxEnc_term_to_untimed_expr_optimized(enc, c);
  EXPECT_EQ(m.print(untimed), "(x + -1 * y) mod 3 = 0");
  EXPECT_EQ(m.print(TruxEnc_term_to_timed_expr(enc, c)), "(@0{x} + -1 * @0{y}) mod 3 = 0");
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  for (auto [diff, want] : {std::pair{"x - y = 4", 0}, std::pair{"x - y = -6", 1}, std::pair{"x - y = 0", 1}}) {
    TruxEnc_push_backtrack_point(enc);
    TruxEnc_assert_expr(enc, ExprMgr_and(x, untimed, parse(diff)));
    EXPECT_EQ(TruxEnc_solve(enc), want) << diff;
    TruxEnc_pop_backtrack_point(enc);
  }
}

// The forward translation's refusals and side outputs: temporal operators
// (the bounded CTL ones too) are internal errors; a context prints its name
// on the output stream and translates its body; a symbolic enumeration
// outside a predicate has no constant; a dump is in SMT-LIB 1; a reset of
// the assertions empties the loop cache of the LTL tableaux.
TEST(TruxEncForward, RefusalsAndSideOutputs)
{
  Model m{"MODULE main\nVAR b : boolean; s : {idle, busy}; x : integer;\n"};
  ASSERT_TRUE(m.ok);
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  auto fails = [&](node_ptr e) {
    return !ErrorMgr_protect(ErrorMgr_of(m.env), [&] { TruxEnc_expr_to_term(enc, e); });
  };
  node_ptr b = m.atom("b");
  for (int type : {EX, AG, EBF, ABG, OP_ONCE}) {
    SCOPED_TRACE(type);
    EXPECT_TRUE(fails(NodeMgr_find_node(nodes, type, b, nullptr)));
    EXPECT_NE(m.take_err().find("Temporal ops not supported by parvend"), std::string::npos);
  }
  m.take_out();
  node_ptr ctx = NodeMgr_find_node(nodes, CONTEXT, m.atom("main"), b);
  EXPECT_TRUE(trux_term_equals(TruxEnc_expr_to_term(enc, ctx), TruxEnc_expr_to_term(enc, b)));
  EXPECT_EQ(m.take_out(), "main");
  EXPECT_TRUE(fails(m.atom("s")));
  const std::string err = m.take_err();
  EXPECT_NE(err.find("trux_enc_symbol_to_term unexpected symbol (s).\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Aborting."), std::string::npos) << err;

  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  node_ptr e = Compile_compile_nextwff_from_string(m.env, m.st(), "x > 2 & b");
  EXPECT_EQ(TruxEnc_dump_expr(enc, e, f), 0);
  std::string text(static_cast<size_t>(ftell(f)), '\0');
  rewind(f);
  EXPECT_EQ(fread(text.data(), 1, text.size(), f), text.size());
  fclose(f);
  char* want = trux_to_smtlib1(TruxEnc_get_environment(enc), TruxEnc_expr_to_term(enc, e));
  EXPECT_EQ(text, std::string(want));
  EXPECT_EQ(text.rfind("(benchmark", 0), 0u) << text;
  trux_free(want);

  auto* loops = new std::vector<node_ptr>{b};
  TarvoEnv_set_value(m.env, ENV_TRUX_BMC_LTL_TABLEAU_LOOPS, loops);
  TruxEnc_reset_assertions(enc);
  EXPECT_TRUE(loops->empty());
  delete (std::vector<node_ptr>*)TarvoEnv_remove_value(m.env, ENV_TRUX_BMC_LTL_TABLEAU_LOOPS);
  TruxEnc_destroy(enc);
}

// Random expressions over integers, reals, words and booleans at steps 0
// and 1 go to terms and back (timed and untimed optimised); the translated
// results are equivalent to the originals for our solver and for z3.
TEST_F(TruxEncBack, RoundTripsAreEquivalent)
{
  std::mt19937 rng(7);
  auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
  std::function<std::string(int)> num = [&](int d) -> std::string {
    static const char* leaves[] = {"x", "y", "next(x)", "3", "-2", "i"};
    if (d == 0 || pick(3) == 0) return leaves[pick(6)];
    static const char* ops[] = {" + ", " - ", " * 2 + "};
    return "(" + num(d - 1) + ops[pick(3)] + num(d - 1) + ")";
  };
  std::function<std::string(int)> word = [&](int d) -> std::string {
    static const char* leaves[] = {"w", "next(w)", "0ud8_200", "0ud8_7"};
    if (d == 0 || pick(3) == 0) return leaves[pick(4)];
    static const char* ops[] = {" + ", " - ", " & ", " | ", " xor ", " * "};
    if (pick(5) == 0) return "(" + word(d - 1) + " >> 1)";
    return "(" + word(d - 1) + ops[pick(6)] + word(d - 1) + ")";
  };
  std::function<std::string(int)> pred = [&](int d) -> std::string {
    if (d == 0 || pick(4) == 0) {
      switch (pick(6)) {
        case 0: return num(2) + " < " + num(2);
        case 1: return num(2) + " = " + num(2);
        case 2: return word(2) + " <= " + word(2);
        case 3: return "r * 2 >= " + num(1);
        case 4: return word(1) + " = " + word(1);
        default: return pick(2) ? "b" : "next(b)";
      }
    }
    static const char* ops[] = {" & ", " | ", " -> ", " <-> ", " xor "};
    if (pick(6) == 0) return "!(" + pred(d - 1) + ")";
    return "(" + pred(d - 1) + ops[pick(5)] + pred(d - 1) + ")";
  };
  int checked = 0, z3_checked = 0;
  for (int n = 0; n < 60; ++n) {
    const std::string text = pred(3);
    node_ptr e = parse(text.c_str());
    ASSERT_NE(e, nullptr) << text;
    trux_term t = TruxEnc_expr_to_term(enc, e);
    for (int mode = 0; mode < 2; ++mode) {
      node_ptr back = mode == 0 ? TruxEnc_term_to_timed_expr(enc, t) : TruxEnc_term_to_untimed_expr_optimized(enc, t);
      trux_term t2 = TruxEnc_expr_to_term(enc, back);
      trux_term differ = trux_make_not(s, trux_make_iff(s, t, t2));
      TruxEnc_push_backtrack_point(enc);
      trux_assert_formula(s, differ);
      EXPECT_EQ(TruxEnc_solve(enc), 0) << text << "\n back: " << m.print(back);
      TruxEnc_pop_backtrack_point(enc);
      ++checked;
      if (n % 4 != 0) continue;
      char* smt = trux_to_smtlib2(s, differ);
      ASSERT_NE(smt, nullptr);
      std::string problem = smt;
      trux_free(smt);
      if (problem.find("(check-sat)") == std::string::npos) problem += "\n(check-sat)\n";
      EXPECT_EQ(trux_test::z3_answer(problem), "unsat") << text;
      ++z3_checked;
    }
  }
  printf("[back translation] %d round trips, %d checked by z3\n", checked, z3_checked);
}

/* ----------------------------------------------------------------- dumps */

TEST(TruxBmcDump, FormatsAndFileNames)
{
  Model m(kModel);
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(trux_bmc_string_to_dump_format(m.env, nullptr), 0);
  EXPECT_EQ(trux_bmc_string_to_dump_format(m.env, "SMTLIB2"), 2);
  EXPECT_EQ(trux_bmc_string_to_dump_format(m.env, "smtlib1"), 1);
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { trux_bmc_string_to_dump_format(m.env, "smtlib"); }));
  EXPECT_STREQ(trux_bmc_dump_format_to_string(m.env, 0), "(no format)");
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { trux_bmc_dump_format_to_string(m.env, 3); }));
  OptsHandler_set_option_value(OptsHandler_of(m.env), "input_file", "dir/m.smv");
  struct Case {
    const char* tmpl;
    int k, l, index;
    const char* suffix;
    const char* ext;
    const char* expected;
  } cases[] = {
      {"@f_k@k_l@l", 3, Bmc_Utils_GetAllLoopbacks(), 0, "_bmc_base_", "smtlib2", "m_k3_l*_bmc_base_.smtlib2"},
      {"plain", 3, 0, 0, "_bmc_step_", "smtlib1", "plain_bmc_step_.smtlib1"},
      {"@@k", 3, 0, 0, nullptr, nullptr, "@k"},
      {"p@n_@l", 2, Bmc_Utils_GetNoLoopback(), -1, nullptr, nullptr, "pundef_X"},
      {"@F@n", 1, 0, 4, nullptr, "x", "dir/m.smv4.x"},
  };
  for (const Case& c : cases) {
    char dest[4096];
    trux_bmc_dump_expand_filename(m.env, c.k, c.l, c.index, c.tmpl, c.suffix, c.ext, dest, sizeof dest);
    EXPECT_STREQ(dest, c.expected) << c.tmpl;
  }
  // A file that cannot be written: the warning and the error number.
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  node_ptr e = Compile_compile_nextwff_from_string(m.env, m.st(), "x > 2");
  EXPECT_EQ(trux_bmc_dump_to_file(enc, e, "/nonexistent-dir/f.smt2", 2), ENOENT);
  EXPECT_NE(m.take_out().find("An error has occurred when writing the file \"/nonexistent-dir/f.smt2\"."), std::string::npos);
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { trux_bmc_dump_to_file(enc, e, "/tmp/x", 0); }));
  TruxEnc_destroy(enc);
  // The package tables are made once.
  trux_bmc_init(m.env);
  void* first = TarvoEnv_get_value(m.env, ENV_TRUX_BMC_TABLEAU_MEMO);
  trux_bmc_init(m.env);
  EXPECT_EQ(TarvoEnv_get_value(m.env, ENV_TRUX_BMC_TABLEAU_MEMO), first);
  trux_bmc_quit(m.env);
  EXPECT_FALSE(TarvoEnv_has_value(m.env, ENV_TRUX_BMC_INIT));
}

// The unrolling of each bound with a violation at its end, solved by us and
// dumped for z3: the same answers.
TEST(TruxBmcDump, DumpsReadBackByZ3AgreeWithOurSolver)
{
  const char* models[] = {
      "MODULE main\nVAR x : integer; y : integer;\nIVAR i : 0..2;\nASSIGN init(x) := 0; init(y) := 10;\n"
      "next(x) := case x < y : x + i; TRUE : x; esac;\nnext(y) := case i = 0 : y - 1; TRUE : y; esac;\n"
      "INVARSPEC x <= y | x = 4;\n",
      "MODULE main\nVAR r : real;\nIVAR i : 0..2;\nASSIGN init(r) := 0;\nnext(r) := r / 2 + i;\nINVARSPEC r <= 3;\n",
      ("MODULE main\nVAR w : unsigned word[4]; x : integer;\nIVAR i : 0..1;\nASSIGN init(w) := 0ud4_6; init(x) := 0;\n"
       "next(w) := w + 0ud4_3; next(x) := x + i;\nINVARSPEC !(w = 0ud4_0 & x = 2);\n"),
  };
  int checks = 0, sat = 0;
  for (const char* text : models) {
    Model m(text);
    ASSERT_TRUE(m.ok);
    std::string spec = strchr(strstr(text, "INVARSPEC"), ' ') + 1;
    spec = spec.substr(0, spec.find(';'));
    node_ptr p = Compile_compile_nextwff_from_string(m.env, m.st(), spec.c_str());
    ASSERT_NE(p, nullptr);
    auto x = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
    for (int k = 0; k <= 6; ++k) {
      TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
      node_ptr problem = ExprMgr_and(x, TruxBmc_Model_GetPathWithInit(enc, m.fsm(), k),
                                     ExprMgr_not(x, ExprMgr_attime(x, p, k, nullptr)));
      EXPECT_EQ(TruxEnc_assert_expr(enc, problem), 0);
      const int ours = TruxEnc_solve(enc);
      char path[] = "/tmp/zelk_truxd_XXXXXX";
      close(mkstemp(path));
      ASSERT_EQ(trux_bmc_dump_to_file(enc, problem, path, 2), 0);
      FILE* f = fopen(path, "r");
      std::string dumped = Model::drain(f);
      fclose(f);
      unlink(path);
      if (dumped.find("(check-sat)") == std::string::npos) dumped += "\n(check-sat)\n";
      EXPECT_EQ(trux_test::z3_answer(dumped), ours == 1 ? "sat" : "unsat") << text << " k=" << k;
      ++checks;
      sat += ours;
      TruxEnc_destroy(enc);
    }
  }
  EXPECT_GT(sat, 2);
  printf("[dumps] %d unrollings, %d satisfiable, z3 agrees on all\n", checks, sat);
}

}  // namespace

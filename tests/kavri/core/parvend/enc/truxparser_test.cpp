// The SMT textual formula reader: a table of texts with the term each must
// build (the same constructor calls, so the same shared term), the
// precedence and associativity of every level, the table of errors with
// their messages and results, and the line counter.
#include "kavri/core/parvend/enc/truxparser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

// Checks the formula reader at three levels: whole texts turned into terms, the parser's result
// codes and messages, and the lexer's buffers and tokens. Each test gets a new environment in
// which the fixture declares the names its texts use, and the short helpers build the expected
// terms in that same environment, so terms can be compared by pointer. The reader's line counter,
// current environment, last parsed term and error count are globals that outlive a fixture, so the
// tests set them, or note their value, before relying on them.
class TruxParser : public ::testing::Test {
 protected:
  trux_config cfg;
  trux_env env;
  trux_term x, y, z, p, q, r, quoted, colon;
  trux_decl f, g;
  TruxParser()
  {
    cfg = trux_create_config();
    // Must be set before the environment is created from this configuration. With simplification
    // on, a double negation could collapse and texts of different shape could yield the same term.
    trux_set_option(cfg, "debug.term_simplifications", "false");
    env = trux_create_env(cfg);
    trux_type I = trux_get_integer_type(env), B = trux_get_bool_type(env);
    auto c = [&](const char* name, trux_type t) {
      return trux_make_constant(env, trux_declare_function(env, name, t));
    };
    x = c("x", I);
    y = c("y", I);
    z = c("z", I);
    p = c("p", B);
    q = c("q", B);
    r = c("r", B);
    // The double quotes belong to the declared name, because the reader looks up a quoted name
    // with its quotes.
    quoted = c("\"a b\"", I);
    colon = c("a:b", I);
    // Declared so that the mixed-case spelling resolves as an ordinary name; only then can the
    // table show that it is not the literal that TRUE and false are.
    c("True", B);
    trux_type three[] = {I, I, I};
    f = trux_declare_function(env, "f", trux_get_function_type(env, three, 3, I));
    // A count of 1 takes just the first entry of the array, so g has one integer argument where f
    // has three.
    g = trux_declare_function(env, "g", trux_get_function_type(env, three, 1, I));
    trux_parvendset_lineno(1);
  }
  ~TruxParser() override
  {
    trux_destroy_env(env);
    trux_destroy_config(cfg);
  }
  // Leaves the line counter as it stands, so line numbers run on from one call to the next.
  trux_term parse(const std::string& text) { return trux_from_trux_string(env, text.c_str()); }
  std::string repr(trux_term t)
  {
    // A failed parse has no term to print. This keeps the failure message of a mismatch usable in
    // that case.
    if (TRUX_ERROR_TERM(t)) return "<null>";
    char* s = trux_term_repr(t);
    std::string res = s;
    trux_free(s);
    return res;
  }
  trux_term N(trux_term a) { return trux_make_not(env, a); }
  trux_term And(trux_term a, trux_term b) { return trux_make_and(env, a, b); }
  trux_term Or(trux_term a, trux_term b) { return trux_make_or(env, a, b); }
  trux_term Iff(trux_term a, trux_term b) { return trux_make_iff(env, a, b); }
  trux_term Eq(trux_term a, trux_term b) { return trux_make_equal(env, a, b); }
  trux_term Leq(trux_term a, trux_term b) { return trux_make_leq(env, a, b); }
  trux_term Plus(trux_term a, trux_term b) { return trux_make_plus(env, a, b); }
  trux_term Times(trux_term a, trux_term b) { return trux_make_times(env, a, b); }
  trux_term Num(const char* s) { return trux_make_number(env, s); }
  // Negation is a product with -1, so x - y is expected as x + (-1 * y). The minus never joins a
  // numeral: "- -1" is two such products around 1.
  trux_term Neg(trux_term a) { return Times(Num("-1"), a); }
};

// The rows fix how operators group. Iff and implies group to the right; or, and, and minus to the
// left. Negation binds looser than equality but tighter than and: "not x = y" negates the
// equation, while "!p & q" negates p alone.
TEST_F(TruxParser, Productions)
{
  struct {
    const char* text;
    std::function<trux_term()> term;
  } cases[] = {
      {"TRUE", [&] { return trux_make_true(env); }},
      {"false", [&] { return trux_make_false(env); }},
      {"True", [&] { return trux_make_constant(env, trux_find_decl(env, "True")); }},
      {"p <-> q", [&] { return Iff(p, q); }},
      {"p iff q IFF r", [&] { return Iff(p, Iff(q, r)); }},
      {"p -> q implies r", [&] { return Or(N(p), Or(N(q), r)); }},
      {"p -> q <-> r", [&] { return Iff(Or(N(p), q), r); }},
      {"p | q or r", [&] { return Or(Or(p, q), r); }},
      {"p xor q", [&] { return N(Iff(p, q)); }},
      {"p & q AND r", [&] { return And(And(p, q), r); }},
      {"p nand q", [&] { return N(And(p, q)); }},
      {"!p & q", [&] { return And(N(p), q); }},
      {"not x = y", [&] { return N(Eq(x, y)); }},
      {"NOT !p", [&] { return N(N(p)); }},
      {"x = y", [&] { return Eq(x, y); }},
      {"x != y", [&] { return N(Eq(x, y)); }},
      {"x <> y", [&] { return N(Eq(x, y)); }},
      {"x <= y", [&] { return Leq(x, y); }},
      {"x < y", [&] { return N(Leq(y, x)); }},
      {"x >= y", [&] { return Leq(y, x); }},
      {"x > y", [&] { return N(Leq(x, y)); }},
      {"x + y * z", [&] { return Plus(x, Times(y, z)); }},
      {"x - y - z", [&] { return Plus(Plus(x, Neg(y)), Neg(z)); }},
      {"-x * y", [&] { return Times(Neg(x), y); }},
      {"- -1", [&] { return Neg(Neg(Num("1"))); }},
      {"1.5 <= x", [&] { return Leq(Num("1.5"), x); }},
      {"x = (y)", [&] { return Eq(x, y); }},
      {"p = (!q)", [&] { return Eq(p, N(q)); }},
      {"\"a b\" = a:b", [&] { return Eq(quoted, colon); }},
      {"f(x, g(y), 3) = z\n", [&] {
         // The constructor is given no argument count, so each array must hold as many terms as
         // the function takes: one for g, three for f.
         trux_term inner[] = {y};
         trux_term gy = trux_make_uf(env, g, inner);
         trux_term args[] = {x, gy, Num("3")};
         return Eq(trux_make_uf(env, f, args), z);
       }},
      {"(p & q) | (x < y & r)", [&] { return Or(And(p, q), And(N(Leq(y, x)), r)); }},
  };
  for (auto& c : cases) {
    trux_term want = c.term();
    trux_term got = parse(c.text);
    EXPECT_EQ(got.object, want.object) << c.text << "\n  got  " << repr(got) << "\n  want " << repr(want);
  }
}

TEST_F(TruxParser, Errors)
{
  struct {
    const char* text;
    int result;
    const char* message;
  } cases[] = {
      {"", 1, "1: syntax error\n"},
      {"x = y)", 1, "1: syntax error\n"},
      {"(x = y", 1, "1: syntax error\n"},
      {"x = !y", 1, "1: syntax error\n"},
      {"-!p", 1, "1: syntax error\n"},
      {"f()", 1, "1: syntax error\n"},
      {"2e5", 1, "1: syntax error\n"},
      {"a: = x", 1, "1: syntax error\n"},
      // Brackets, braces and "~" are tokens that no production accepts.
      {"x = y [", 1, "1: syntax error\n"},
      {"x[0] = y", 1, "1: syntax error\n"},
      {"{x}", 1, "1: syntax error\n"},
      {"~p", 1, "1: syntax error\n"},
      {"x = 1.", 1, "1: unknown character\n"},
      {"x = y\r", 1, "1: unknown character\n"},
      {"x # y", 1, "1: unknown character\n"},
      {"\"open = x", 1, "1: unknown character\n"},
      {"p &\n\n q ;", 1, "3: unknown character\n"},
      {"@x", 1, "1: unknown character\n"},
  };
  for (auto& c : cases) {
    trux_parvendset_lineno(1);
    // Calling the parser directly, to see its result code, means choosing the environment for name
    // lookup by hand.
    trux_cur_env = env;
    testing::internal::CaptureStdout();
    TRUX_PARVEND_BUFFER_STATE b = trux_set_lexer_buffer(c.text);
    const int res = trux_parvendparse();
    trux_del_lexer_buffer(b);
    EXPECT_EQ(res, c.result) << c.text;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.text;
  }
  // Syntax errors are counted; a character no token accepts is not one.
  const int errors = trux_parvendnerrs;
  testing::internal::CaptureStdout();
  parse("x = !y");
  parse("x # y");
  parse("p ]");
  testing::internal::GetCapturedStdout();
  // Of the three texts, "x = !y" and "p ]" are syntax errors and count; "x # y" stops at an
  // unknown character and does not.
  EXPECT_EQ(trux_parvendnerrs, errors + 2);
  // An application with another number of arguments than the function
  // takes, or of a constant, has no term (the constructor would read past
  // the arguments given, or drop the extra ones).
  for (const char* text : {"f(x) <= 3", "f(x, y) = z", "f(x, y, z, x) = z", "g(x, y) = z", "x(y) = z"}) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(TRUX_ERROR_TERM(parse(text))) << text;
    // Ends the capture before the next round starts one, since googletest allows a single stdout
    // capture at a time.
    testing::internal::GetCapturedStdout();
  }
  // A complete formula followed by more text still stores its term.
  trux_parsed_term = trux_term{nullptr};
  testing::internal::CaptureStdout();
  EXPECT_TRUE(TRUX_ERROR_TERM(parse("p q")));
  testing::internal::GetCapturedStdout();
  // The global holds p although the call failed, so success must be judged by the returned term
  // and not by this variable.
  EXPECT_EQ(trux_parsed_term.object, p.object);
  // Nesting beyond the parser's stack: "memory exhausted", result 2.
  std::string deep(20000, '(');
  // The brackets are never closed, but the stack runs out first, hence result 2 rather than the 1
  // of a syntax error.
  deep += "p";
  trux_cur_env = env;
  testing::internal::CaptureStdout();
  TRUX_PARVEND_BUFFER_STATE b = trux_set_lexer_buffer(deep.c_str());
  EXPECT_EQ(trux_parvendparse(), 2);
  trux_del_lexer_buffer(b);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "1: memory exhausted\n");
}

TEST_F(TruxParser, LineCounterAndBuffers)
{
  testing::internal::CaptureStdout();
  parse("p\n&\nq");
  parse("p\n)");
  // The counter starts at 1, the first text adds two newlines and the second one more, which gives
  // 4.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "4: syntax error\n");
  EXPECT_EQ(trux_parvendget_lineno(), 4);
  char bad[] = {'p', 0, 'x'};
  // A buffer scanned in place must end in two zero bytes. Here the last two are 0 and 'x', and the
  // next call's size of 1 is too short to hold them.
  EXPECT_EQ(trux_parvend_scan_buffer(bad, 3), nullptr);
  EXPECT_EQ(trux_parvend_scan_buffer(bad, 1), nullptr);
  EXPECT_EQ(trux_parvendlex_destroy(), 0);
  // Destroying the lexer also puts the line counter back to 1, which the count of 2 further down
  // builds on.
  EXPECT_EQ(trux_parvendget_lineno(), 1);
  // Tokens from a stream, from a buffer pushed over it, then from the
  // stream again; a name longer than the stream buffer grows it.
  FILE* outer = tmpfile();
  FILE* inner = tmpfile();
  const std::string long_name(20000, 'n');
  fputs(("p &\n" + long_name).c_str(), outer);
  fputs("q", inner);
  rewind(outer);
  rewind(inner);
  trux_parvendrestart(outer);
  // A name carries a heap copy of its text, which its taker releases.
  auto take = [] {
    std::string t = trux_parvendlval.text;
    // Runs once per name token: the text is copied first, and a second call without a new token
    // would free the same pointer again.
    free(trux_parvendlval.text);
    return t;
  };
  EXPECT_EQ(trux_parvendlex(), T_IDENT);
  EXPECT_STREQ(trux_parvendget_text(), "p");
  EXPECT_EQ(take(), "p");
  // Pushed while the outer stream still has "&" and the long name to deliver; its position is kept
  // until the pop.
  trux_parvendpush_buffer_state(trux_parvend_create_buffer(inner, 16384));
  EXPECT_EQ(trux_parvendlex(), T_IDENT);
  EXPECT_STREQ(trux_parvendget_text(), "q");
  EXPECT_EQ(take(), "q");
  EXPECT_EQ(trux_parvendlex(), T_END);
  // The end of the inner stream yields T_END and does not return to the outer one by itself, so
  // the pop is explicit.
  trux_parvendpop_buffer_state();
  EXPECT_EQ(trux_parvendlex(), T_AND);
  EXPECT_EQ(trux_parvendlex(), T_IDENT);
  EXPECT_EQ(trux_parvendget_leng(), 20000);
  EXPECT_EQ(take(), long_name);
  // Only the newline after "&" was read, since the inner stream has none: 1 becomes 2.
  EXPECT_EQ(trux_parvendget_lineno(), 2);
  EXPECT_EQ(trux_parvendlex(), T_END);
  // The lexer lets go of its buffers before the streams they read from are closed.
  EXPECT_EQ(trux_parvendlex_destroy(), 0);
  fclose(outer);
  fclose(inner);
  // An undeclared name passes on the API's error declaration.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(TRUX_ERROR_TERM(parse("undeclared & p")));
  EXPECT_TRUE(TRUX_ERROR_TERM(parse("h(x) = 1")));
  // Both texts are well formed, so the parser prints nothing; the failure shows only in the
  // returned term.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace

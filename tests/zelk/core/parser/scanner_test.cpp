// The contract-language scanner: longest match and rule order, multi-word
// keywords, literals, comments, line counting and directives, start tokens
// and lexical errors.
#include <string>
#include <utility>
#include <vector>

#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/ustring.h"
#include "zelk/core/parser/zelkGrammar.hpp"
#include "zelk/core/parser/zelkParserInt.h"
#include "zelk_parser_fixture.h"

namespace {

using Tok = std::pair<int, std::string>;

// Calls zelk_yylex directly, with no parser above it, so a test sees the plain token stream. The
// scanner keeps its state in globals, which tokens() sets anew for each text.
class ScannerTest : public ZelkParserTest {
 protected:
  // Every token of `text` with its text; literals and identifiers with the
  // printed node instead.
  std::vector<Tok> tokens(const std::string& text, int start = 0)
  {
    __zelk_parser_env__ = t.env;
    // Without this the count would go on from the previous text, and the line numbers in expected
    // messages would depend on what was scanned before.
    zelk_yylineno = 1;
    zelk_start_token = start;
    std::vector<Tok> out;
    YY_BUFFER_STATE b = zelk_yy_scan_string(text.c_str());
    // An error unwinds out of the lambda into t.fails, so the tokens already stored in out survive
    // and the buffer is still deleted below. "a\vb" gives the atom a, then ERROR.
    bool failed = t.fails([&] {
      for (int tok; (tok = zelk_yylex()) != 0;) {
        // Relies on the numbers from TOK_FALSEEXP to TOK_ATOM covering the tokens that set
        // zelk_yylval.node. "inf" is stored as its node prints, "+oo", but "INPUT" as it was
        // written.
        bool valued = tok >= TOK_FALSEEXP && tok <= TOK_ATOM;
        // The text is copied because the next zelk_yylex call reuses zelk_yytext.
        out.emplace_back(tok, valued ? show(zelk_yylval.node) : std::string(zelk_yytext));
      }
    });
    zelk_yy_delete_buffer(b);
    if (failed) out.emplace_back(-1, "ERROR");
    return out;
  }
};

TEST_F(ScannerTest, LongestMatchAndRuleOrder)
{
  struct Case {
    const char* text;
    std::vector<Tok> expected;
  };
  // The longest match wins: "Fa" is an atom although "F" is an operator. Multi-word keywords take
  // exactly one space and need no word end, so "of typeA" splits into "of type" and "A", while two
  // spaces leave "of" and "typeA". An identifier may contain a dash, so "a->b" loses its arrow
  // unless spaces surround it.
  const Case cases[] = {
      {"F", {{TOK_OP_FUTURE, "F"}}},
      {"Fa", {{TOK_ATOM, "Fa"}}},
      {"F'1/2", {{TOK_NUMBER_FRAC, "F'1/2"}}},
      {"X~ Y~ X", {{TOK_OP_TIMED_NEXT, "X~"}, {TOK_OP_TIMED_PREC, "Y~"}, {TOK_OP_NEXT, "X"}}},
      {"for allx", {{TOK_FORALL, "for all"}, {TOK_ATOM, "x"}}},
      {"forall for", {{TOK_FORALL, "forall"}, {TOK_FOR, "for"}}},
      {"of typeA", {{TOK_OF_TYPE, "of type"}, {TOK_ATOM, "A"}}},
      {"of  typeA", {{TOK_OF, "of"}, {TOK_ATOM, "typeA"}}},
      {"at nextstate", {{TOK_AT_NEXT, "at next"}, {TOK_ATOM, "state"}}},
      {"INPUTS INPUT IN", {{TOK_ATOM, "INPUTS"}, {TOK_IN, "INPUT"}, {TOK_IN, "IN"}}},
      {"a->b", {{TOK_ATOM, "a-"}, {TOK_GT, ">"}, {TOK_ATOM, "b"}}},
      {"a -> b", {{TOK_ATOM, "a"}, {TOK_IMPLIES, "->"}, {TOK_ATOM, "b"}}},
      {"x$#-1", {{TOK_ATOM, "x$#-1"}}},
      {"1..5", {{TOK_NUMBER, "1"}, {TOK_TWODOTS, ".."}, {TOK_NUMBER, "5"}}},
      {"1.5 1.5e3 2E-1 1.", {{TOK_NUMBER_REAL, "1.5"}, {TOK_NUMBER_EXP, "1.5e3"}, {TOK_NUMBER_EXP, "2E-1"},
                             {TOK_NUMBER, "1"}, {TOK_DOT, "."}}},
      {"-3", {{TOK_MINUS, "-"}, {TOK_NUMBER, "3"}}},
      {"0ub4_1010 0sd8_3", {{TOK_NUMBER_WORD, "UWORD"}, {TOK_NUMBER_WORD, "SWORD"}}},
      {"discrete-time hybrid-timex", {{TOK_DISCRETE_TIME, "discrete-time"}, {TOK_ATOM, "hybrid-timex"}}},
      {"in the future in the past in", {{TOK_OP_FUTURE, "in the future"}, {TOK_OP_ONCE, "in the past"},
                                        {TOK_SETIN, "in"}}},
      {"REFINE exists there exists such that union",
       {{TOK_REFINE, "REFINE"}, {TOK_EXISTS, "exists"}, {TOK_THERE_EXISTS, "there exists"},
        {TOK_SUCH_THAT, "such that"}, {TOK_UNION, "union"}}},
      {"<-> <= << != ! := : .. .", {{TOK_IFF, "<->"}, {TOK_LE, "<="}, {TOK_LSHIFT, "<<"}, {TOK_NOTEQUAL, "!="},
                                   {TOK_NOT, "!"}, {TOK_EQDEF, ":="}, {TOK_COLON, ":"}, {TOK_TWODOTS, ".."},
                                   {TOK_DOT, "."}}},
      {"true FALSE STEP pi +oo inf", {{TOK_TRUEEXP, "TRUE"}, {TOK_FALSEEXP, "FALSE"}, {TOK_STEP, "OP_NEXT(TRUE)"},
                                      {TOK_PI, "PI"}, {TOK_PLUS_INFINITY, "+oo"}, {TOK_PLUS_INFINITY, "+oo"}}},
      {"\"a b\" @requires", {{TOK_ATOM, "\"a b\""}, {TOK_REQUIRES, "@requires"}}},
      {"a -- comment\nb", {{TOK_ATOM, "a"}, {TOK_ATOM, "b"}}},
      {"a /-- x\n-- --/ b /----/ c", {{TOK_ATOM, "a"}, {TOK_ATOM, "b"}, {TOK_ATOM, "c"}}},
      {"a\vb", {{TOK_ATOM, "a"}, {-1, "ERROR"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.text), c.expected) << c.text;
}

TEST_F(ScannerTest, NodesCarryTheirLineAndInternedText)
{
  // The four tokens are x, the string, y and 7; line ends and the directive give none.
  ASSERT_EQ(tokens("x\n\"a\nb\"\n# 40\ny 7").size(), 4u);
  // The string literal spans two lines; the directive makes the next line 40.
  EXPECT_EQ(zelk_yylineno, 40);

  // Scanned by hand because tokens() keeps only printed text and this part needs the nodes. The
  // start token is still 0 from the call above.
  __zelk_parser_env__ = t.env;
  zelk_yylineno = 1;
  YY_BUFFER_STATE b = zelk_yy_scan_string("\n\n  abc 12");
  ASSERT_EQ(zelk_yylex(), TOK_ATOM);
  // Saved at once, since scanning the number overwrites zelk_yylval.
  node_ptr a = zelk_yylval.node;
  ASSERT_EQ(zelk_yylex(), TOK_NUMBER);
  node_ptr n = zelk_yylval.node;
  zelk_yy_delete_buffer(b);
  EXPECT_EQ(node_get_lineno(a), 3);
  EXPECT_EQ(car(a), car(t.atom("abc")));  // the string manager's unique copy
  EXPECT_EQ(node_get_int(n), 12);
}

TEST_F(ScannerTest, StartTokenComesFirstAndOnce)
{
  // Even an empty text yields the start token, with empty text because no input has been matched
  // yet.
  EXPECT_EQ(tokens("", START_PROP_IDS), (std::vector<Tok>{{START_PROP_IDS, ""}}));
  std::vector<Tok> toks = tokens("p", START_FORMULA);
  ASSERT_EQ(toks.size(), 2u);
  EXPECT_EQ(toks[0].first, START_FORMULA);
  EXPECT_EQ(toks[1], Tok(TOK_ATOM, "p"));
  // The scanner clears the request itself, so the token does not come back on the next call.
  EXPECT_EQ(zelk_start_token, 0);
}

TEST_F(ScannerTest, LexicalErrors)
{
  struct Case {
    const char* text;
    const char* err;
  };
  const Case cases[] = {
      {"a\n#40\n", "\nfile stdin: line 3: Unexpected preprocessor directive:\n #40\n\n\n"},
      {"#  40\n", "\nfile stdin: line 2: Unexpected preprocessor directive:\n #  40\n\n\n"},
      {"a # b", "\nfile stdin: line 1: illegal character : \"#\"\n"},
      {"x $", "\nfile stdin: line 1: illegal character : \"$\"\n"},
      {"'", "\nfile stdin: line 1: illegal character : \"'\"\n"},
      {"@x", "\nfile stdin: line 1: illegal character : \"@\"\n"},
      {"~", "\nfile stdin: line 1: illegal character : \"~\"\n"},
      {"\n\n\"open", "\nfile stdin: line 3: illegal character : \"\"\"\n"},
      {"\xff", "\nfile stdin: line 1: illegal character : \"\xff\"\n"},
      {"99999999999", "\nfile stdin: line 1: illegal integer: \"99999999999\"\n"},
  };
  for (const Case& c : cases) {
    // Drops earlier messages, so that the exact comparison below sees this case's error alone.
    t.take_err();
    std::vector<Tok> toks = tokens(c.text);
    ASSERT_FALSE(toks.empty()) << c.text;
    // Tokens before the error are allowed, as the atom in "a # b"; the marker must only be the
    // last entry.
    EXPECT_EQ(toks.back().first, -1) << c.text;
    EXPECT_EQ(t.take_err(), c.err) << c.text;
  }
  // A bad word literal reports the word reader's own text.
  tokens("0ub2_111");
  // The literal announces two bits but gives three digits.
  EXPECT_NE(t.take_err().find("line 1: "), std::string::npos);
}

TEST_F(ScannerTest, UnterminatedCommentWarnsAndEnds)
{
  // The warning goes to the process's standard output, not to the error text that t.take_err()
  // returns.
  testing::internal::CaptureStdout();
  std::vector<Tok> toks = tokens("a /-- never closed\n");
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n Warning: There is no terminator for multiline comment!\n");
  // The open comment swallows the rest of the input. With no ERROR entry after the atom, this
  // counts as a normal end.
  EXPECT_EQ(toks, (std::vector<Tok>{{TOK_ATOM, "a"}}));
}

}  // namespace

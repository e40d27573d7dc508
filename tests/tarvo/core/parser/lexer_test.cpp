// The model lexer: token boundaries, leaves it makes, comments, line
// directives and lexical errors.
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "parser_fixture.h"
#include "tarvo/core/parser/grammar.hpp"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/parser/parserInt.h"

namespace {

class LexerTest : public ParserTest {
 protected:
  // The tokens of `text`, " | " between them: value tokens as their leaf,
  // the others as their text; "ERROR" when a lexical error ended the scan.
  std::string lex(const std::string& text)
  {
    __tarvo_parser_env__ = t.env;
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    buf.push_back('\0');
    YY_BUFFER_STATE b = tarvo_yy_scan_buffer(buf.data(), buf.size());
    std::string out;
    bool failed = t.fails([&] {
      for (int tok = tarvo_yylex(); tok != 0; tok = tarvo_yylex()) {
        if (!out.empty()) out += " | ";
        switch (tok) {
        case TOK_ATOM: case TOK_NUMBER: case TOK_NUMBER_WORD: case TOK_NUMBER_FRAC: case TOK_NUMBER_REAL:
        case TOK_NUMBER_EXP: case TOK_TRUEEXP: case TOK_FALSEEXP: case TOK_PI: case TOK_PLUS_INFINITY:
        case TOK_TIME:
          out += show(tarvo_yylval.node);
          break;
        default:
          out += tarvo_yytext;
        }
      }
    });
    tarvo_yy_delete_buffer(b);
    return failed ? "ERROR" : out;
  }
};

TEST_F(LexerTest, TokenBoundaries)
{
  struct {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"x-1", "x-1"},
      {"x - 1", "x | - | 1"},
      {"a->b", "a- | > | b"},
      {"a -> b", "a | -> | b"},
      {"a--b", "a--b"},
      {"a/--b", "a"},
      {"a/-- x --/ + c", "a | + | c"},
      {"a /-- -/ --/ b", "a | b"},
      {"a -- comment\nb", "a | b"},
      {"0b_", "0 | b_"},
      {"0sd16_-5", "0 | sd16_-5"},
      {"0ub8_1010 0sb8_1010 0h_ff 0o8_7", "UWORD | SWORD | UWORD | UWORD"},
      {"0Ub8_1", "0 | Ub8_1"},
      {"F'1/2", "f'1/2"},
      {"1.", "1 | ."},
      {"1e", "1 | e"},
      {"1.25e+3 7.5", "1.25e+3 | 7.5"},
      {"2147483647", "2147483647"},
      {"\"a\\\"b\"", "\"a\\\"b\""},
      {"\"two\nlines\"", "\"two\nlines\""},
      {"at next at  next at last @F~ @O~", "at next | at | next | at last | @F~ | @O~"},
      {"X~ Y~ X Y", "X~ | Y~ | X | Y"},
      {"True CASE Boolean", "True | CASE | Boolean"},
      {"::= :: := ..<<<>>> <<>>", ":: | = | :: | := | .. | <<< | >>> | << | >>"},
      {"+oo +o", "+oo | + | o"},
      {"TRUE FALSE PI time", "TRUE | FALSE | PI | TIME"},
      {"a$b#c_d", "a$b#c_d"},
  };
  testing::internal::CaptureStdout();  // "a/--b" leaves its comment open
  for (const auto& c : cases) EXPECT_EQ(lex(c.text), c.tokens) << c.text;
  testing::internal::GetCapturedStdout();
}

TEST_F(LexerTest, LinesAndDirectives)
{
  tarvo_yylineno = 1;
  EXPECT_EQ(lex("a\n# 12 \"file.smv\"\nb"), "a | b");
  EXPECT_EQ(tarvo_yylineno, 12);

  tarvo_yylineno = 1;
  EXPECT_EQ(lex("a /-- one\ntwo --/ \"x\ny\" -- c\nb"), "a | \"x\ny\" | b");
  EXPECT_EQ(tarvo_yylineno, 4);

  // A comment that ends with its newline leaves the next line at a line
  // start: a directive there still counts.
  tarvo_yylineno = 1;
  EXPECT_EQ(lex("a -- c\n# 7 \"f\"\nb"), "a | b");
  EXPECT_EQ(tarvo_yylineno, 7);

  // An unterminated comment eats the rest of the input, with a warning.
  testing::internal::CaptureStdout();
  EXPECT_EQ(lex("a /-- never closed\nb"), "a");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n Warning: There is no terminator for multiline comment!\n");
}

// Destroying the scanner forgets its buffers and streams and puts the line
// counter back to 1; the next scan starts afresh.
TEST_F(LexerTest, DestroyResetsTheScanner)
{
  EXPECT_EQ(lex("a\nb"), "a | b");
  tarvo_yylineno = 7;
  tarvo_yyin = stdin;
  EXPECT_EQ(tarvo_yylex_destroy(), 0);
  EXPECT_EQ(tarvo_yylineno, 1);
  EXPECT_EQ(tarvo_yyin, nullptr);
  EXPECT_EQ(lex("c d"), "c | d");
}

TEST_F(LexerTest, Errors)
{
  struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"a\n#12\n", "\nfile stdin: line 3: Unexpected preprocessor directive:\n #12\n\n\n"},
      // A directive number the line counter cannot hold is refused instead
      // of wrapping round to a negative line.
      {"a\n# 3000000000 \"x\"\nb",
       "\nfile stdin: line 3: Line number out of range in preprocessor directive:\n # 3000000000 "
       "\"x\"\n\n\n"},
      {"# 99999999999999999999999\n",
       "\nfile stdin: line 2: Line number out of range in preprocessor directive:\n # "
       "99999999999999999999999\n\n\n"},
      {"a # b", "\nfile stdin: line 1: illegal character : \"#\"\n"},
      {"  # 1\n", "\nfile stdin: line 1: illegal character : \"#\"\n"},
      {"2147483648", "\nfile stdin: line 1: illegal integer: \"2147483648\"\n"},
      {"99999999999999999999", "\nfile stdin: line 1: illegal integer: \"99999999999999999999\"\n"},
      {"a\vb", "\nfile stdin: line 1: illegal character : \"\v\"\n"},
      {"x \xc3\xa9", "\nfile stdin: line 1: illegal character : \"\xc3\"\n"},
  };
  for (const auto& c : cases) {
    tarvo_yylineno = 1;
    t.take_err();
    EXPECT_EQ(lex(c.text), "ERROR") << c.text;
    EXPECT_EQ(t.take_err(), c.message) << c.text;
  }
  // A word constant that does not fit its width: the word manager's message.
  tarvo_yylineno = 1;
  EXPECT_EQ(lex("0ub2_111"), "ERROR");
  EXPECT_NE(t.take_err().find("file stdin: line 1: "), std::string::npos);
}

// The reserved words are exactly the keywords of the lexer's pattern table
// that are written like identifiers: each scans as a keyword, not as a name.
TEST_F(LexerTest, ReservedWordsAreTheKeywordsWrittenLikeNames)
{
  std::ifstream in(std::string(ZELK_SOURCE_DIR) + "/tarvo/core/parser/input.l");
  ASSERT_TRUE(in.good());
  // A rule line: a quoted word, then "|" and further quoted words.
  const std::regex rule(R"re(^"([A-Za-z_][A-Za-z0-9_$#-]*)"((\|"[A-Za-z_][A-Za-z0-9_$#-]*")*))re");
  const std::regex alternative(R"re("([A-Za-z_][A-Za-z0-9_$#-]*)")re");
  std::vector<std::string> keywords;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, rule)) continue;
    keywords.push_back(m[1]);
    const std::string rest = m[2];
    for (std::sregex_iterator it(rest.begin(), rest.end(), alternative), end; it != end; ++it) keywords.push_back((*it)[1]);
  }
  ASSERT_GT(keywords.size(), 100u);
  for (const std::string& w : keywords) {
    EXPECT_TRUE(Parser_is_reserved_word(w.c_str())) << w;
    EXPECT_NE(lex(w), "ATOM(" + w + ")") << w;
  }
  for (const char* name : {"nexta", "Next", "next1", "x", "at", "FF", "TRUE_", "", "a b"}) {
    EXPECT_FALSE(Parser_is_reserved_word(name)) << name;
  }
  EXPECT_FALSE(Parser_is_reserved_word(nullptr));
}

}  // namespace

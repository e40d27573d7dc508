// The abstraction-problem scanner: longest match and keyword spellings,
// constants and their nodes, identifier characters, comments, line
// directives and line counting, and the lexical errors.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../qe/qe_env.h"
#include "kavri/core/aprob/ParserAprob.h"
#include "kavri/core/aprob/aprob_grammar.hpp"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ustring.h"

int parser_aprob_lex(void);
extern int parser_aprob_lineno;
void* aprob_scanner_string_buffer(const char* text);
void aprob_scanner_switch(void* b);
void aprob_scanner_delete(void* b);
const char* aprob_scanner_text(void);

namespace {

using Tok = std::pair<int, std::string>;

// Constants and names as their node kind and text; the others as the
// matched text and the line number they carry.
std::string show(QeModel& m, int tok)
{
  switch (tok) {
    case T_FALSE: case T_TRUE:
      return node_get_type(parser_aprob_lval.node) == TRUEEXP ? "TRUEEXP" : "FALSEEXP";
    case T_NUMBER: return "NUMBER " + std::to_string(node_get_int(parser_aprob_lval.node));
    case T_NUMBER_WORD:
      return std::string(node_get_type(parser_aprob_lval.node) == NUMBER_SIGNED_WORD ? "SWORD " : "UWORD ") +
             m.print(parser_aprob_lval.node);
    case T_NUMBER_FRAC: case T_NUMBER_REAL: case T_NUMBER_EXP: case T_ATOM:
      return UStringMgr_get_string_text((string_ptr)car(parser_aprob_lval.node));
    default: return std::string(aprob_scanner_text()) + "@" + std::to_string(parser_aprob_lval.lineno);
  }
}

struct Scan {
  std::vector<Tok> toks;
  bool failed = false;
  std::string err;
  int line = 0;
};

Scan scan(QeModel& m, const std::string& text)
{
  Scan s;
  __aprob_parser_env__ = m.env;
  parser_aprob_lineno = 1;
  void* b = aprob_scanner_string_buffer(text.c_str());
  aprob_scanner_switch(b);
  s.failed = !ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    for (int tok; (tok = parser_aprob_lex()) != 0;) s.toks.emplace_back(tok, show(m, tok));
  });
  s.line = parser_aprob_lineno;
  aprob_scanner_delete(b);
  s.err = m.take_err();
  return s;
}

TEST(AprobScanner, TokensAndTheirValues)
{
  QeModel m("MODULE main\nVAR dummy : boolean;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  struct Case {
    const char* text;
    std::vector<Tok> expected;
  } cases[] = {
      {"Integer integer INTEGER", {{TOK_INTEGER, "Integer@1"}, {TOK_INTEGER, "integer@1"}, {T_ATOM, "INTEGER"}}},
      {"Real Word word1 words", {{TOK_REAL, "Real@1"}, {TOK_WORD, "Word@1"}, {TOK_WORD1, "word1@1"}, {T_ATOM, "words"}}},
      {"TRUE FALSE TRUEx", {{T_TRUE, "TRUEEXP"}, {T_FALSE, "FALSEEXP"}, {T_ATOM, "TRUEx"}}},
      {"F'3/4 f'1/2", {{T_NUMBER_FRAC, "f'3/4"}, {T_NUMBER_FRAC, "f'1/2"}}},
      {"1.5e-3 1.5 1e5 42", {{T_NUMBER_EXP, "1.5e-3"}, {T_NUMBER_REAL, "1.5"}, {T_NUMBER_EXP, "1e5"}, {T_NUMBER, "NUMBER 42"}}},
      {"0sd8_127 0ud8_255", {{T_NUMBER_WORD, "SWORD 0sd8_127"}, {T_NUMBER_WORD, "UWORD 0ud8_255"}}},
      {"0xd8_255", {{T_NUMBER, "NUMBER 0"}, {T_ATOM, "xd8_255"}}},
      {"0b", {{T_NUMBER, "NUMBER 0"}, {T_ATOM, "b"}}},
      {"a->b", {{T_ATOM, "a-"}, {TOK_GT, ">@1"}, {T_ATOM, "b"}}},
      {"x-1 x - 1", {{T_ATOM, "x-1"}, {T_ATOM, "x"}, {TOK_MINUS, "-@1"}, {T_NUMBER, "NUMBER 1"}}},
      {"a--b a -- b", {{T_ATOM, "a--b"}, {T_ATOM, "a"}}},
      {"_a$#b", {{T_ATOM, "_a$#b"}}},
      {"<<< >>> <-> :: ..", {{TOK_LROTATE, "<<<@1"}, {TOK_RROTATE, ">>>@1"}, {TOK_IFF, "<->@1"},
                             {TOK_CONCATENATION, "::@1"}, {TOK_TWODOTS, "..@1"}}},
      {"/-- a\n b --/ c", {{T_ATOM, "c"}}},
      {"/---/ c", {}},  // the comment is never closed
      {"\"a\nb\" x", {{T_ATOM, "\"a\nb\""}, {T_ATOM, "x"}}},
  };
  for (const Case& c : cases) {
    Scan s = scan(m, c.text);
    EXPECT_FALSE(s.failed) << c.text << s.err;
    EXPECT_EQ(s.toks, c.expected) << c.text;
  }
}

TEST(AprobScanner, LinesDirectivesAndErrors)
{
  QeModel m("MODULE main\nVAR dummy : boolean;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  // Newlines of white space, comments and quoted names are counted.
  Scan s = scan(m, "VAR\n-- c\n/-- \n --/ \"q\n\" ;");
  ASSERT_FALSE(s.failed) << s.err;
  ASSERT_EQ(s.toks.size(), 3u);
  EXPECT_EQ(s.toks.back(), (Tok{TOK_SEMI, ";@5"}));
  // A directive sets the number of the line after it.
  s = scan(m, "VAR\n# 12 from elsewhere\n;");
  ASSERT_FALSE(s.failed) << s.err;
  EXPECT_EQ(s.toks.back(), (Tok{TOK_SEMI, ";@12"}));

  struct Case {
    const char* text;
    const char* message;
  } errors[] = {
      {"VAR\n#12\n;", "Unexpected preprocessor directive:\n #12\n"},
      {"#  12\n", "Unexpected preprocessor directive:\n #  12\n"},
      {"VAR\n# 12", "illegal character : \"#\""},  // no newline: no directive
      {"a # b", "illegal character : \"#\""},
      {"a ? b", "illegal character : \"?\""},
      {"a ~ b", "illegal character : \"~\""},
      {"\"open", "illegal character : \"\"\""},
      // A line number beyond what the counter can hold (and go on counting
      // from) is refused instead of wrapping.
      {"# 99999999999\nx", "Unexpected preprocessor directive:\n # 99999999999\n"},
      {"0sd8_255", "value of a decimal Signed Word constant 0sd8_255 is outside of its width"},
  };
  for (const Case& c : errors) {
    s = scan(m, c.text);
    EXPECT_TRUE(s.failed) << c.text;
    EXPECT_NE(s.err.find(c.message), std::string::npos) << c.text << "\n" << s.err;
  }
  // Errors are reported at the scanner's line.
  s = scan(m, "a\n\n?");
  EXPECT_TRUE(s.failed);
  EXPECT_NE(s.err.find("line 3"), std::string::npos) << s.err;
}

}  // namespace

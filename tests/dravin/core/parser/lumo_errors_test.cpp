// Broken hybrid-language inputs: each gives its message with file and line
// (scanner refusals and reports in batch mode unwind with "Parser error"),
// and the readers put back what they changed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dravin/core/compile/DravinCompileStruct.h"
#include "dravin/core/parser/dravinParser.h"
#include "lumo_fixture.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"

namespace {

using LumoErrors = LumoTest;

struct ErrorCase {
  const char* text;
  int result;  // the reader's result, -1 when the error unwound it
  const char* message;
};

TEST_F(LumoErrors, BrokenModels)
{
  const ErrorCase cases[] = {
      {"MODULE main\nVAR x : boolean\nINIT x", 1, "\nfile F: line 3: at token \"INIT\": syntax error\n"},
      {"MODULE main\n\nINIT next(x) = 1", 1, "\nfile F: line 3: : unexpected 'next' operator \n"},
      {"MODULE main\nTRANS\n next(next(x))", 1, "\nfile F: line 3: : unexpected 'next' operator \n"},
      {"MODULE main\nINVAR der(x) = 1", 1, "\nfile F: line 2: : unexpected 'der' operator \n"},
      {"MODULE main\nINVARSPEC G p", 1, "\nfile F: line 2: : unexpected LTL operators \n"},
      {"MODULE main\nLTLSPEC (X a) = b", 1, "\nfile F: line 2: : unexpected LTL operators \n"},
      {"MODULE main\nLTLSPEC time_until(p) <= 3", 1, "\nfile F: line 2: : unexpected HRELTL operators \n"},
      {"MODULE main\nINIT !(X p)", 1, "\nfile F: line 2: : unexpected LTL operators \n"},
      // The arguments of a function are checked in source order.
      {"MODULE main\nINIT f(next(x),\n X y)", 1, "\nfile F: line 2: : unexpected 'next' operator \n"},
      {"MODULE main\nINIT f(x) = 1 -> TRUE\nTRANS (a | b)(x)", 1, "\nfile F: line 3: : incorrect DOT expression\n"},
      {"MODULE main\nINIT (a + 1).b", 1, "\nfile F: line 2: : incorrect DOT expression\n"},
      {"MODULE main\nINIT (a + 1)[2]", 1, "\nfile F: line 2: : incorrect ARRAY expression\n"},
      {"MODULE main\nVAR t : (a - 1).b..1;", 1, "\nfile F: line 2: : incorrect DOT expression\n"},
      {"MODULE main\nHRELTLSPEC time_until(p)", 1, "\nfile F: line 2: at token \"\": syntax error\n"},
      {"MODULE main\nINIT der(next(x))", 1, "\nfile F: line 2: at token \"next\": syntax error\n"},
      {"MODULE main COMPASSION (a, b)", 1, "\nfile F: line 1: at token \"COMPASSION\": syntax error\n"},
      {"MODULE main FROZENVAR\nINIT a", 1, "\nfile F: line 2: at token \"INIT\": syntax error\n"},
      {"MODULE main INIT x <<< 1", 1, "\nfile F: line 1: at token \"<<<\": syntax error\n"},
      {"MODULE main INIT 1.", 1, "\nfile F: line 1: at token \"\": syntax error\n"},
      {"MODULE main INIT .5", 1, "\nfile F: line 1: at token \".\": syntax error\n"},
      {"MODULE main SYNC a, b EVENTS e1, e2 CONDITION x = y;", 1,
       "\nfile F: line 1: at token \"=\": syntax error\n"},
      {"", 1, "\nfile F: line 1: at token \"\": unexpected expression encountered during parsing\n"},
      {"VAR x : boolean;", 1,
       "\nfile F: line 1: at token \"VAR\": unexpected expression encountered during parsing\n"},
      {"INIT x;", 1, "\nfile F: line 1: at token \"INIT\": unexpected command encountered during parsing\n"},
      // Scanner refusals end in the reader's recovery point.
      {"MODULE main\nINIT x\v", -1, "\nfile F: line 2: illegal character : \"\v\"\n\nfile F: line 2: Parser error\n"},
      {"MODULE main\nINIT x @ y", -1, "\nfile F: line 2: illegal character : \"@\"\n\nfile F: line 2: Parser error\n"},
      {"MODULE main\nINIT f'1", -1, "\nfile F: line 2: illegal character : \"'\"\n\nfile F: line 2: Parser error\n"},
      // A refused directive is reported with its whole line, newline and
      // all, once the scanner has counted that newline.
      {"MODULE main\n#line 12\nINIT x", -1,
       "\nfile F: line 3: Unexpected preprocessor directive:\n #line 12\n\n\n\nfile F: line 3: Parser error\n"},
      {"MODULE main\n#  12\nINIT x", -1,
       "\nfile F: line 3: Unexpected preprocessor directive:\n #  12\n\n\n\nfile F: line 3: Parser error\n"},
      // A line number the counter cannot hold, with room for the lines
      // after it, is refused instead of wrapping around.
      {"MODULE main\n# 99999999999\nINIT x @ y", -1,
       "\nfile F: line 3: Line number out of range in preprocessor directive:\n # 99999999999\n\n\n\n"
       "file F: line 3: Parser error\n"},
      {"MODULE main\n# 2147483647\n\nINIT x @ y", -1,
       "\nfile F: line 3: Line number out of range in preprocessor directive:\n # 2147483647\n\n\n\n"
       "file F: line 3: Parser error\n"},
      {"MODULE main INIT x = 99999999999", -1,
       "\nfile F: line 1: illegal integer: \"99999999999\"\n\nfile F: line 1: Parser error\n"},
      {"MODULE main\nVAR x : word[2];\nINIT x = 0ub2_111", -1, nullptr},
      // Digits may start with "_": one word constant, refused for its width.
      {"MODULE main\nVAR x : word[2];\nINIT x = 0b__", -1, nullptr},
  };
  for (const ErrorCase& c : cases) {
    std::string path = write_file("m.lumo", c.text);
    t.take_err();
    EXPECT_EQ(read_path(path.c_str()), c.result) << c.text;
    std::string err = t.take_err();
    if (c.message == nullptr) {
      EXPECT_NE(err.find(path + ": line 3: "), std::string::npos) << err;
      EXPECT_NE(err.find("Parser error"), std::string::npos) << err;
      continue;
    }
    std::string expected = c.message;
    for (size_t at; (at = expected.find("file F:")) != std::string::npos;)
      expected.replace(at, 7, "file " + path + ":");
    EXPECT_EQ(err, expected) << c.text;
  }
}

TEST_F(LumoErrors, CommandForms)
{
  const ErrorCase cases[] = {
      {"MODULE main", 1,
       "\nfile <command-line>: line 1: at token \"MODULE\": unexpected MODULE definition encountered during parsing\n"},
      {"x & y", 1,
       "\nfile <command-line>: line 1: at token \"x\": unexpected expression encountered during parsing\n"},
      {"INIT x &", 1, "\nfile <command-line>: line 1: at token \"\": syntax error\n"},
      {"INIT x", 1, "\nfile <command-line>: line 1: at token \"\": syntax error\n"},
      {"PREDICATES", 1, "\nfile <command-line>: line 1: at token \"\": syntax error\n"},
      {"INIT x ?", -1, "\nfile <command-line>: line 1: illegal character : \"?\"\n"},
  };
  set_input_file(OptsHandler_of(t.env), "model.lumo");
  node_ptr earlier = t.atom("earlier");
  for (const ErrorCase& c : cases) {
    t.take_err();
    node_ptr out = earlier;
    int res = -1;
    bool unwound = t.fails([&] { res = DravinParser_ReadCmdFromString(t.env, c.text, nullptr, nullptr, &out); });
    if (c.result == -1) {
      // "?" is a token; the scanner refuses nothing here: the grammar does.
      EXPECT_FALSE(unwound);
      EXPECT_EQ(res, 1);
    } else {
      EXPECT_EQ(unwound ? -1 : res, c.result) << c.text;
      EXPECT_EQ(t.take_err(), c.message) << c.text;
    }
    EXPECT_EQ(out, earlier);  // a failed read leaves the out tree as it was
    // The option input_file is put back.
    EXPECT_STREQ(get_input_file(OptsHandler_of(t.env)), "model.lumo");
  }
  // A refusal that unwinds puts it back too.
  t.take_err();
  EXPECT_TRUE(t.fails([&] { DravinParser_ReadCmdFromString(t.env, "INIT x @ y;", nullptr, nullptr, nullptr); }));
  EXPECT_STREQ(get_input_file(OptsHandler_of(t.env)), "model.lumo");
  EXPECT_EQ(t.take_err(), "\nfile <command-line>: line 1: illegal character : \"@\"\n"
                          "\nfile model.lumo: line 1: Parser error\n");
}

// Nesting deeper than the parser stack may grow ends the parse with
// "memory exhausted".
TEST_F(LumoErrors, ParserStackLimit)
{
  std::string path = write_file("deep.lumo", "MODULE main\nINIT " + std::string(1000001, '('));
  t.take_err();
  EXPECT_EQ(read_path(path.c_str()), 1);
  EXPECT_EQ(t.take_err(), "\nfile " + path + ": line 2: at token \"(\": memory exhausted\n");
}

TEST_F(LumoErrors, BatchModeUnwinds)
{
  set_batch(OptsHandler_of(t.env));
  std::string path = write_file("m.lumo", "MODULE main\nINIT next(x)");
  EXPECT_EQ(read_path(path.c_str()), -1);
  EXPECT_EQ(t.take_err(), "\nfile " + path + ": line 2: : unexpected 'next' operator \n\n\nfile " + path +
                              ": line 2: Parser error\n");
}

// A NUL byte inside a quoted name would cut the name short when it is
// interned: the opening quote is refused instead.
TEST_F(LumoErrors, NulByteInQuotedName)
{
  std::string path = write_file("nul.lumo", std::string("MODULE main\nINIT \"a\0b\" = 1", 26));
  t.take_err();
  EXPECT_EQ(read_path(path.c_str()), -1);
  EXPECT_NE(t.take_err().find(path + ": line 2: illegal character : \"\"\""), std::string::npos);
}

TEST_F(LumoErrors, LaxFunSection)
{
  const char* text = "MODULE main FUN f : integer -> ; g : integer -> boolean;";
  EXPECT_EQ(section("FUN f : integer -> ; g : integer -> boolean;"), "FAIL");
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  if (!OptsHandler_is_option_registered(opts, "parser_is_lax"))
    OptsHandler_register_bool_option(opts, "parser_is_lax", false, true);
  OptsHandler_set_bool_option_value(opts, "parser_is_lax", true);
  ASSERT_EQ(read_model(text), 0);
  EXPECT_EQ(show(car(tree)), "MODULE(MODTYPE(main), [FUN([COLON(g, NFUNCTION_TYPE([INTEGER], BOOLEAN))])])");
}

TEST_F(LumoErrors, Files)
{
  // A file that does not open leaves the out tree as it was.
  node_ptr out = t.atom("earlier");
  EXPECT_TRUE(t.fails([&] { DravinParser_ReadLumoFromFile(t.env, (dir + "/none.lumo").c_str(), &out); }));
  EXPECT_EQ(out, t.atom("earlier"));
  EXPECT_NE(t.take_err().find("cannot open input file " + dir + "/none.lumo"), std::string::npos);
  EXPECT_EQ(read_path(dir.c_str()), -1);
  EXPECT_NE(t.take_err().find("cannot open input file " + dir), std::string::npos);
  // A file that opens but cannot be read is refused, the tool goes on.
  EXPECT_EQ(read_path("/proc/self/mem"), -1);
  EXPECT_NE(t.take_err().find("line 1: cannot read input: "), std::string::npos);
  // An unterminated comment warns and ends the input.
  EXPECT_EQ(read_model("MODULE main INIT x /-- no end"), 0);
  EXPECT_EQ(show(tree), "[MODULE(MODTYPE(main), [INIT(x)])]");
}

TEST_F(LumoErrors, ReadOnce)
{
  DravinCompileStruct_ptr status = DravinCompileStruct_create();
  std::string bad = write_file("bad.lumo", "MODULE main INIT next(x)");
  std::string good = write_file("good.lumo", "MODULE main INIT x");
  EXPECT_EQ(DravinParseFile(t.env, status, bad.c_str()), 1);
  EXPECT_FALSE(TarvoEnv_has_value(t.env, "DRAVIN_PARSE_TREE"));
  EXPECT_EQ(DravinCompileStruct_get_status(status), 0u);
  EXPECT_EQ(DravinParseFile(t.env, status, good.c_str()), 0);
  node_ptr stored = (node_ptr)TarvoEnv_get_value(t.env, "DRAVIN_PARSE_TREE");
  EXPECT_EQ(show(stored), "[MODULE(MODTYPE(main), [INIT(x)])]");
  EXPECT_EQ(DravinCompileStruct_get_status(status), 1u);
  EXPECT_EQ(DravinParseFile(t.env, status, good.c_str()), 1);  // read once
  EXPECT_EQ(TarvoEnv_get_value(t.env, "DRAVIN_PARSE_TREE"), stored);
  DravinCompileStruct_destroy(status);
}

TEST_F(LumoErrors, PreprocessorChain)
{
  std::string src = write_file("pp.lumo", "MODULE main\n#define INITIAL 1\nINIT x = INITIAL\n");
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  if (!OptsHandler_is_option_registered(opts, "pp_list")) GTEST_SKIP() << "no pre-processor option";
  OptsHandler_set_option_value(opts, "pp_list", "cpp");
  int res = read_path(src.c_str());
  OptsHandler_set_option_value(opts, "pp_list", "");
  ASSERT_EQ(res, 0) << t.take_err();
  EXPECT_EQ(show(cdr(car(tree))), "[INIT(EQUAL(x, 1))]");
  FILE* f = fopen(src.c_str(), "r");  // the user's file is never deleted
  ASSERT_NE(f, nullptr);
  fclose(f);
  // A path with a blank, a semicolon and a quote reaches the pre-processor
  // as one argument, never as shell text.
  std::string odd = write_file("a b;x'.lumo", "MODULE main\nINIT x = 2\n");
  OptsHandler_set_option_value(opts, "pp_list", "cpp");
  res = read_path(odd.c_str());
  OptsHandler_set_option_value(opts, "pp_list", "");
  ASSERT_EQ(res, 0) << t.take_err();
  EXPECT_EQ(show(cdr(car(tree))), "[INIT(EQUAL(x, 2))]");
}

// Whether a temporary file of the pre-processor chain is left in the
// model's directory.
bool temp_left(const std::string& dir)
{
  std::string cmd = "ls '" + dir + "' | grep -q '^Tarvo'";
  return system(cmd.c_str()) == 0;
}

TEST_F(LumoErrors, PreprocessorChainOfSeveral)
{
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  if (!OptsHandler_is_option_registered(opts, "pp_list")) GTEST_SKIP() << "no pre-processor option";
  std::string bad = write_file("bad.lumo", "MODULE main\nINIT next(x)\n");
  std::string bytes = write_file("ff.lumo", "MODULE main\nINIT x = \"a\xff" "b\"\n");
  const struct {
    const char* list;
    std::string path;
    int result;
    std::string message;  // a part of what is printed
  } cases[] = {
      // The intermediate and the last temporary file go, also when the
      // parse fails.
      {"cpp m4", bad, 1, "unexpected 'next' operator"},
      // The input is checked before any stage runs.
      {"cpp m4", dir + "/none.lumo", -1, "cannot open " + dir + "/none.lumo for input"},
      // The output of a stage reaches the scanner byte for byte.
      {"m4 m4", bytes, 0, ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(OptsHandler_set_option_value(opts, "pp_list", c.list));
    t.take_err();
    const int res = read_path(c.path.c_str());
    OptsHandler_set_option_value(opts, "pp_list", "");
    const std::string err = t.take_err();
    EXPECT_EQ(res, c.result) << c.list << ": " << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.list << ": " << err;
    EXPECT_FALSE(temp_left(dir)) << c.list;
  }
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(show(cdr(car(tree))), "[INIT(EQUAL(x, \"a\xff" "b\"))]");
}

}  // namespace

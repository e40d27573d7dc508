// The readers: pre-processor chains, string readers and hostile input.
#include <dirent.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../compile/type_checking/tc_fixture.h"
#include "parser_fixture.h"
#include "reading_cost.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

using ReaderTest = ParserTest;

std::vector<std::string> list_dir(const std::string& dir)
{
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  closedir(d);
  return names;
}

TEST_F(ReaderTest, CppExpandsDefinesAndKeepsLineNumbers)
{
  set_text("pp_list", "cpp");
  std::string path = write_file("m.smv",
                                "#define N 3\n"
                                "#define INC(v) ((v) + 1)\n"
                                "MODULE main\n"
                                "VAR x : 0 .. N;\n"
                                "ASSIGN next(x) := INC(x);\n");
  ASSERT_EQ(read_file(path), 0) << t.take_err();
  EXPECT_EQ(show(cdr(car(parsed_tree))),
            "[ASSIGN(AND(-, EQDEF(NEXT(x), PLUS(x, 1)))), VAR([COLON(x, TWODOTS(0, 3))])]");
  // Line markers of the pre-processor keep the lines of the user's file.
  node_ptr var = car(cdr(cdr(car(parsed_tree))));
  EXPECT_EQ(node_get_lineno(var), 4);
  // One stage: no temporary file, the user's file stays.
  EXPECT_EQ(list_dir(dir), std::vector<std::string>{"m.smv"});
  EXPECT_EQ(tarvo_yylineno, 0);
}

TEST_F(ReaderTest, M4AndChains)
{
  set_text("pp_list", "m4");
  std::string path = write_file("m.smv", "define(`N', 5)dnl\nMODULE main\nVAR x : 0..N;\n");
  ASSERT_EQ(read_file(path), 0) << t.take_err();
  EXPECT_EQ(show(cdr(car(parsed_tree))), "[VAR([COLON(x, TWODOTS(0, 5))])]");

  // Two and three stages: intermediate files lie beside the model and are
  // gone afterwards, whether the parse succeeds or not.
  set_text("pp_list", "m4 cpp");
  path = write_file("m.smv", "define(`N', 5)dnl\n#define M 7\nMODULE main\nVAR x : N .. M;\n");
  ASSERT_EQ(read_file(path), 0) << t.take_err();
  EXPECT_EQ(show(cdr(car(parsed_tree))), "[VAR([COLON(x, TWODOTS(5, 7))])]");
  EXPECT_EQ(list_dir(dir), std::vector<std::string>{"m.smv"});

  set_text("pp_list", "m4 m4 cpp");
  ASSERT_EQ(read_file(path), 0) << t.take_err();
  EXPECT_EQ(list_dir(dir), std::vector<std::string>{"m.smv"});

  path = write_file("m.smv", "MODULE main VAR x : ;\n");
  EXPECT_EQ(read_file(path), 1);
  EXPECT_EQ(list_dir(dir), std::vector<std::string>{"m.smv"});
}

TEST_F(ReaderTest, PreprocessorErrors)
{
  // pp_list refuses names it cannot find; reach the reader's own check.
  OptsHandler_remove_option_trigger(OptsHandler_of(t.env), "pp_list", opt_pp_list_trigger);
  set_text("pp_list", "nosuchpp");
  std::string path = write_file("m.smv", "MODULE main\n");
  t.take_err();
  EXPECT_EQ(read_file(path), -1);
  EXPECT_EQ(t.take_err(), "Unknown preprocessor: nosuchpp\n");
  // A stage is announced before its name is looked up.
  set_text("verbose_level", "2");
  set_text("pp_list", "nosuchpp cpp");
  EXPECT_EQ(read_file(path), -1);
  EXPECT_EQ(t.take_err(), "Calling nosuchpp preprocessor\nUnknown preprocessor: nosuchpp\n");
  set_text("verbose_level", "0");

  set_text("pp_list", "cpp m4");
  EXPECT_EQ(read_file(dir + "/missing.smv"), -1);
  EXPECT_NE(t.take_err().find("cannot open input file " + dir + "/missing.smv"), std::string::npos);

  set_text("pp_list", "");
  EXPECT_EQ(read_file(dir + "/missing.smv"), -1);
  EXPECT_NE(t.take_err().find("cannot open input file " + dir + "/missing.smv"), std::string::npos);

  // A directory is refused like a missing file, with or without a chain,
  // instead of ending the process from inside the scanner.
  for (const char* pp : {"", "cpp"}) {
    set_text("pp_list", pp);
    EXPECT_EQ(read_file(dir), -1) << pp;
    EXPECT_NE(t.take_err().find("cannot open input file " + dir), std::string::npos) << pp;
  }
}

TEST_F(ReaderTest, FileNamesCannotAlterTheCommand)
{
  // Names with quotes, $() and ; reach the pre-processor as one argument.
  set_text("pp_list", "m4 cpp");
  for (const char* name : {"a\"; touch PWNED; \".smv", "b'$(touch PWNED)'.smv", "c`touch PWNED`.smv"}) {
    std::string path = write_file(name, "MODULE main VAR x : boolean;\n");
    EXPECT_EQ(read_file(path), 0) << name << t.take_err();
    EXPECT_EQ(show(cdr(car(parsed_tree))), "[VAR([COLON(x, BOOLEAN)])]") << name;
    remove(path.c_str());
  }
  EXPECT_TRUE(list_dir(dir).empty());
  EXPECT_EQ(fopen("PWNED", "r"), nullptr);
}

TEST_F(ReaderTest, StringReadersKeepInputFile)
{
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  node_ptr tree = nullptr;
  ASSERT_EQ(Parser_ReadSimpExprFromString(t.env, "a & b", &tree), 0);
  EXPECT_EQ(show(tree), "SIMPWFF(CONTEXT(-, AND(a, b)))");
  EXPECT_EQ(get_input_file(opts), nullptr);

  set_input_file(opts, "model.smv");
  ASSERT_EQ(Parser_ReadNextExprFromString(t.env, "next(a)", &tree), 0);
  EXPECT_EQ(show(tree), "NEXTWFF(CONTEXT(-, NEXT(a)))");
  EXPECT_STREQ(get_input_file(opts), "model.smv");

  // A failed read still hands back parsed_tree (none) and restores the option.
  EXPECT_EQ(Parser_ReadSimpExprFromString(t.env, "a &", &tree), 1);
  EXPECT_EQ(tree, nullptr);
  EXPECT_NE(t.take_err().find("file <command-line>: line"), std::string::npos);
  EXPECT_STREQ(get_input_file(opts), "model.smv");

  // Words after the first are joined with blanks between head and tail.
  const char* argv[] = {"cmd", "x", "&", "y"};
  ASSERT_EQ(Parser_ReadCmdFromString(t.env, 4, argv, "INIT ", ";\n", &tree), 0);
  EXPECT_EQ(show(tree), "INIT(AND(x, y))");
}

TEST_F(ReaderTest, CommandsAndFormulasFromFiles)
{
  node_ptr tree = nullptr;
  std::string path = write_file("cmd.txt", "TRANS next(x) = y;\n");
  ASSERT_EQ(Parser_ReadCmdFromFile(t.env, path.c_str(), &tree), 0);
  EXPECT_EQ(show(tree), "TRANS(EQUAL(NEXT(x), y))");
  EXPECT_EQ(get_input_file(OptsHandler_of(t.env)), nullptr);
  path = write_file("ltl.txt", "G F p");
  ASSERT_EQ(Parser_ReadLtlExprFromFile(t.env, path.c_str()), 0);
  EXPECT_EQ(show(parsed_tree), "OP_GLOBAL(OP_FUTURE(p))");
}

TEST_F(ReaderTest, HostileInputGivesErrorsNotCrashes)
{
  // Deep nesting parses (the checks do not recurse on the call stack)...
  std::string deep = "MODULE main INVAR " + std::string(200000, '(') + "x" + std::string(200000, ')') + "\n";
  EXPECT_EQ(read_model(deep), 0);
  // ... also past a million levels; an unclosed nesting is a syntax error
  // at the end of the input.
  std::string deeper = "MODULE main INVAR " + std::string(1100000, '(') + "x\n";
  t.take_err();
  EXPECT_EQ(read_model(deeper), 1);
  EXPECT_NE(t.take_err().find("syntax error"), std::string::npos);
  // A long chain of operators and a very long line.
  std::string chain = "MODULE main INVAR x";
  for (int i = 0; i < 100000; ++i) chain += " & x";
  EXPECT_EQ(read_model(chain), 0);
  EXPECT_EQ(read_model("MODULE main VAR " + std::string(2000000, 'v') + " : boolean;"), 0);
  // Non-ASCII and NUL bytes.
  EXPECT_EQ(read_model(std::string("MODULE main VAR x : boolean;\n\xff\xfe")), -1);
  EXPECT_NE(t.take_err().find("illegal character"), std::string::npos);
  EXPECT_EQ(read_model(std::string("MODULE main\0VAR", 15)), -1);
  EXPECT_NE(t.take_err().find("illegal character"), std::string::npos);
}

// A stream that fails while the lexer reads it fails the reading with the
// scanner's failure text; the session goes on.
TEST_F(ReaderTest, ReadErrorIsAScannerFailure)
{
  FILE* probe = fopen("/proc/self/mem", "r");
  if (probe == nullptr) GTEST_SKIP() << "no failing stream to read";
  fclose(probe);
  EXPECT_EQ(read_file("/proc/self/mem"), -1);
  EXPECT_NE(t.take_err().find("input in flex scanner failed"), std::string::npos);
}

TEST_F(ReaderTest, CompileFromString)
{
  auto* exprs = (ExprMgr_ptr)TarvoEnv_get_value(t.env, ENV_EXPR_MANAGER);
  EXPECT_EQ(Compile_compile_simpwff_from_string(t.env, nullptr, nullptr), ExprMgr_true(exprs));
  EXPECT_EQ(Compile_compile_nextwff_from_string(t.env, nullptr, nullptr), ExprMgr_true(exprs));
  t.take_err();
  EXPECT_EQ(Compile_compile_simpwff_from_string(t.env, nullptr, "next(x)"), nullptr);
  EXPECT_NE(t.take_err().find("Parsing error: formula must be \"simple expression\".\n"), std::string::npos);
  EXPECT_EQ(Compile_compile_nextwff_from_string(t.env, nullptr, "x &"), nullptr);
  EXPECT_NE(t.take_err().find("Parsing error: formula must be \"next expression\".\n"), std::string::npos);
}

// Properties read from strings by kind, then type-checked against a table.
using SpecFromString = TcFixture;

TEST_F(SpecFromString, EachKindReadsWithItsKeywordAndIsTypeChecked)
{
  struct Case {
    PropType type;
    const char* text;
    bool ok;
    const char* message;  // the start of the error stream, when not ok
  };
  const Case cases[] = {
      {Prop_Ctl, "AG (b -> EF b2)", true, ""},
      {Prop_Ltl, "G (i > 0 -> F b)", true, ""},
      {Prop_Invar, "b & next(b2)", true, ""},
      {Prop_Compute, "MIN [ b , b2 ]", true, ""},
      {Prop_Psl, "always (b -> next b2)", true, ""},
      // Read under the wrong kind's keyword.
      {Prop_Invar, "AG b", false, "Parsing error: expected a \"Invar\" expression.\n"},
      {Prop_Ctl, "G b", false, "Parsing error: expected a \"CTL\" expression.\n"},
      {Prop_Ltl, "G (", false, "Parsing error: expected a \"LTL\" expression.\n"},
      {Prop_Psl, "always (", false, "Parsing error: expected a \"PSL\" expression.\n"},
      // Read, but not well typed.
      {Prop_Ltl, "G (i & e)", false, "Type System Violation\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    t.take_err();
    tarvo_yylineno = 1;
    node_ptr e = Compile_compile_spec_from_string(t.env, st, c.text, c.type);
    const std::string err = t.take_err();
    if (c.ok) {
      ASSERT_NE(e, nullptr) << err;
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(e, nullptr);
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
  }
  // The expression under the keyword, not the keyword's node; PSL gives its tree.
  node_ptr invar = Compile_compile_spec_from_string(t.env, st, "b", Prop_Invar);
  ASSERT_NE(invar, nullptr);
  EXPECT_NE(node_get_type(invar), NEXTWFF);
  // Identifiers are not a kind this reader takes.
  EXPECT_EQ(Compile_compile_spec_from_string(t.env, st, "b", Prop_CompId), nullptr);
}

TEST_F(ReaderTest, InitAndQuitClearTheErrorList)
{
  ASSERT_EQ(read_model("MODULE main INIT"), 1);
  EXPECT_NE(Parser_get_syntax_errors_list(t.env), nullptr);
  Parser_Quit(t.env);
  EXPECT_EQ(Parser_get_syntax_errors_list(t.env), nullptr);
  // The tree of the last parse belongs to the environment's node manager,
  // which goes after the parser (at shutdown and on reset): quitting drops
  // the process-wide pointer to it.
  Parser_Init(t.env);
  ASSERT_EQ(read_model("MODULE main VAR x : boolean;"), 0);
  EXPECT_NE(parsed_tree, nullptr);
  Parser_Quit(t.env);
  EXPECT_EQ(parsed_tree, nullptr);
  Parser_Init(t.env);
  EXPECT_TRUE(OptsHandler_is_option_registered(OptsHandler_of(t.env), "parser_is_lax"));
}


// Reading is linear in the input: comments read through the input routine,
// long tokens (a run of blank lines) and a PSL property inside a model cost
// about four times as much for an input four times as long.
TEST_F(ReaderTest, CostLinearInTheInput)
{
  using reading_cost::repeat;
  const std::string model = "MODULE main\nVAR p : boolean;\n";
  const struct {
    const char* what;
    std::function<std::string(int)> text;  // the input for k times the size
  } inputs[] = {
      {"one-line comment", [&](int k) { return "-- " + repeat("word ", 4000 * k) + "\n" + model; }},
      {"multi-line comment", [&](int k) { return "/--\n" + repeat("two words\n", 2000 * k) + "--/\n" + model; }},
      {"blank lines", [&](int k) { return model + repeat("\n", 10000 * k) + "INVAR p;\n"; }},
      {"comment in a PSL property",
       [&](int k) { return model + "PSLSPEC -- " + repeat("word ", 2000 * k) + "\nalways p;\n"; }},
  };
  for (const auto& in : inputs) {
    const std::string paths[2] = {write_file("small.smv", in.text(1)), write_file("large.smv", in.text(4))};
    ASSERT_EQ(read_file(paths[0]), 0) << in.what << ": " << t.take_err();
    const double growth = reading_cost::growth([&](int k) { read_file(paths[k == 1 ? 0 : 1]); });
    EXPECT_LT(growth, 8.0) << in.what;
  }
}

}  // namespace

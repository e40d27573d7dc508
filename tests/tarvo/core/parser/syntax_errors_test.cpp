// Syntax errors: messages with file, line and offending token, the error
// list, lax recovery, batch mode and parse-mode mismatches.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "parser_fixture.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"

namespace {

using SyntaxErrorTest = ParserTest;

std::string records(TarvoEnv_ptr env)
{
  std::string out;
  for (node_ptr l = Parser_get_syntax_errors_list(env); l != nullptr; l = cdr(l)) {
    const char* file;
    int line;
    const char* token;
    const char* msg;
    Parser_get_syntax_error(car(l), &file, &line, &token, &msg);
    out += std::string(file != nullptr ? file : "stdin") + ":" + std::to_string(line) + ":" +
           (token != nullptr ? token : "(none)") + ":" + msg + ";";
  }
  return out;
}

TEST_F(SyntaxErrorTest, BrokenModels)
{
  set_input_file(OptsHandler_of(t.env), "m.smv");
  struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"MODULE main\nVAR x : ;\n", "\nfile m.smv: line 2: at token \";\": syntax error\n"},
      {"MODULE main\nINIT x &\n", "\nfile m.smv: line 3: at token \"\": syntax error\n"},
      {"MODULE 1", "\nfile m.smv: line 1: at token \"1\": syntax error\n"},
      {"MODULE m(a,)", "\nfile m.smv: line 1: at token \")\": syntax error\n"},
      {"MODULE main VAR x : {a,};", "\nfile m.smv: line 1: at token \"}\": syntax error\n"},
      {"MODULE main\n\nDEFINE d := ! - a;", "\nfile m.smv: line 3: at token \"-\": syntax error\n"},
      {"MODULE main DEFINE d := uwconst(5, a ? b : c);", "\nfile m.smv: line 1: at token \"?\": syntax error\n"},
      {"MODULE main VAR m.1.2 : boolean;", "\nfile m.smv: line 1: at token \"1.2\": syntax error\n"},
      {"MODULE main DEFINE d := f();", "\nfile m.smv: line 1: at token \")\": syntax error\n"},
      {"MODULE main INIT x <<< 1", "\nfile m.smv: line 1: at token \"<<<\": syntax error\n"},
      {"VAR x : boolean;",
       "\nfile m.smv: line 1: at token \"VAR\": unexpected expression encountered during parsing\n"},
      {"", "\nfile m.smv: line 1: at token \"\": unexpected expression encountered during parsing\n"},
      {"INIT x;", "\nfile m.smv: line 1: at token \"INIT\": unexpected command encountered during parsing\n"},
  };
  for (const auto& c : cases) {
    t.take_err();
    EXPECT_EQ(read_model(c.text), 1) << c.text;
    EXPECT_EQ(t.take_err(), c.message) << c.text;
    // The same error is in the list of the parse.
    EXPECT_NE(records(t.env).find("m.smv:"), std::string::npos) << c.text;
  }
}

TEST_F(SyntaxErrorTest, ModeMismatchFromCommandAndFormula)
{
  // A string read keeps the line counter as it is; after a successful model
  // parse (and at start-up) it is 0, which prints no line.
  tarvo_yylineno = 0;
  EXPECT_EQ(command("MODULE m"), "FAIL");
  EXPECT_EQ(t.take_err(),
            "\nfile <command-line>: at token \"MODULE\": unexpected MODULE definition encountered during "
            "parsing\n");
  EXPECT_EQ(formula("SIMPWFF x ;"), "FAIL");
  EXPECT_NE(t.take_err().find("unexpected command encountered during parsing"), std::string::npos);
  // A broken command item ends the parse right away.
  EXPECT_EQ(command("INIT x & ; INIT y ;"), "FAIL");
  EXPECT_EQ(records(t.env), "<command-line>:1:;:syntax error;");
}

TEST_F(SyntaxErrorTest, LaxParsingRecoversSectionBySection)
{
  const char* model =
      "MODULE main\n"
      "VAR x : boolean;\n"
      "INVAR x & ;\n"
      "INIT x;\n"
      "TRANS next(x) = ;\n"
      "INVAR !x;\n";
  set_bool("parser_is_lax", true);
  t.take_err();
  ASSERT_EQ(read_model(model), 0);
  EXPECT_EQ(t.take_err(), "");
  EXPECT_EQ(show(cdr(car(parsed_tree))), "[INVAR(NOT(x)), INIT(x), VAR([COLON(x, BOOLEAN)])]");
  // Reporting order, also when the list is asked for twice.
  EXPECT_EQ(records(t.env), "stdin:3:;:syntax error;stdin:5:;:syntax error;");
  EXPECT_EQ(records(t.env), "stdin:3:;:syntax error;stdin:5:;:syntax error;");

  // Printing one record; without a token the message follows the line.
  node_ptr first = car(Parser_get_syntax_errors_list(t.env));
  Parser_print_syntax_error(first, t.err);
  EXPECT_EQ(t.take_err(), "file stdin: line 3: at token \";\": syntax error\n");

  // The same model, strict: the first error ends the parse.
  set_bool("parser_is_lax", false);
  EXPECT_EQ(read_model(model), 1);
  EXPECT_EQ(t.take_err(), "\nfile stdin: line 3: at token \";\": syntax error\n");
  EXPECT_EQ(records(t.env), "stdin:3:;:syntax error;");

  // The model of a run prints the recorded errors after a lax parse.
  set_bool("parser_is_lax", true);
  std::string path = write_file("run.smv", model);
  EXPECT_TRUE(!t.fails([&] { Parser_read_model(t.env, path.c_str()); }));
  std::string err = t.take_err();
  EXPECT_NE(err.find("file " + path + ": line 3: at token \";\": syntax error\nfile " + path +
                     ": line 5: at token \";\": syntax error\n"),
            std::string::npos);
}

TEST_F(SyntaxErrorTest, RecordWithoutToken)
{
  // A class-check failure is recorded with the token text; printing a record
  // without one puts ": " right after the line.
  ASSERT_EQ(read_model("MODULE main INIT next(x)"), 1);
  t.take_err();
  node_ptr rec = car(Parser_get_syntax_errors_list(t.env));
  free(car(cdr(rec)));
  setcar(cdr(rec), nullptr);
  Parser_print_syntax_error(rec, t.err);
  EXPECT_EQ(t.take_err(), "file stdin: line 1: : unexpected 'next' operator\n");
}

TEST_F(SyntaxErrorTest, BatchModeEndsThroughTheErrorManager)
{
  set_batch(OptsHandler_of(t.env));
  t.take_err();
  EXPECT_EQ(read_model("MODULE main\nVAR x : ;\n"), -1);
  EXPECT_EQ(t.take_err(), "\nfile stdin: line 2: at token \";\": syntax error\n\n\nfile stdin: line 2: Parser error\n");
}

}  // namespace

// The contract readers: files, standard input, pre-processor chains, texts
// from the command line, and hostile input.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/parser/zelkParserInt.h"
#include "reading_cost.h"
#include "zelk_parser_fixture.h"

namespace {

using ReaderTest = ZelkParserTest;

std::vector<std::string> list_dir(const std::string& dir)
{
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  closedir(d);
  return names;
}

const char* const kSpec =
    "COMPONENT c\n"
    "INTERFACE\n"
    "  x : boolean;\n";

TEST_F(ReaderTest, FilesAndStandardInput)
{
  std::string path = write_file("s.ctr", kSpec);
  ASSERT_EQ(read_spec_file(path), 0) << t.take_err();
  EXPECT_EQ(show(zelk_parsed), "[-, COMPONENT(c, [[DPORT(4, PORT(x, BOOLEAN))]])]");
  EXPECT_EQ(zelk_yylineno, 0);  // a successful file read leaves the counter at 0

  // A formula and a parameter file.
  path = write_file("f.txt", "G (a -> F b)");
  ASSERT_EQ(ZelkParser_ReadJOVFromFile(t.env, path.c_str(), true), 0);
  EXPECT_EQ(show(zelk_parsed), "OP_GLOBAL(IMPLIES(a, OP_FUTURE(b)))");
  path = write_file("p.txt", "c.n = 2,\nc.m = 3 for 0 <= i < 2");
  ASSERT_EQ(ZelkParser_ReadParamAssignmentFromFile(t.env, path.c_str()), 0);
  EXPECT_EQ(show(zelk_parsed), "[PASSIGN(EQDEF(DOT(c, n), 2)), PASSIGN(EQDEF(DOT(c, m), 3), [[LE(0, i) . LT(i, 2)]])]");

  // No path: the standard input.
  path = write_file("in.ctr", kSpec);
  FILE* saved = fdopen(dup(0), "r");
  ASSERT_NE(freopen(path.c_str(), "r", stdin), nullptr);
  int res = ZelkParser_ReadJOVFromFile(t.env, nullptr, false);
  ASSERT_NE(freopen("/dev/null", "r", stdin), nullptr);
  dup2(fileno(saved), 0);
  fclose(saved);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(show(zelk_parsed), "[-, COMPONENT(c, [[DPORT(4, PORT(x, BOOLEAN))]])]");

  // A missing file is a fatal report; a rejected one gives 1.
  t.take_err();
  EXPECT_EQ(read_spec_file(dir + "/missing.ctr"), -1);
  EXPECT_EQ(t.take_err(), "\nfile " + dir + "/missing.ctr: cannot open input file " + dir + "/missing.ctr\n");
  EXPECT_EQ(read_spec_file(write_file("bad.ctr", "COMPONENT c INTERFACE x : ;")), 1);
}

TEST_F(ReaderTest, LexicalErrorInAFileBecomesParserError)
{
  set_input_file(OptsHandler_of(t.env), "s.ctr");
  std::string path = write_file("s.ctr", "COMPONENT c\nINTERFACE\n  x : boolean; $\n");
  t.take_err();
  EXPECT_EQ(read_spec_file(path), -1);
  EXPECT_EQ(t.take_err(), "\nfile s.ctr: line 3: illegal character : \"$\"\n\nfile s.ctr: line 3: Parser error\n");
  // The input was closed: the next read works.
  EXPECT_EQ(read_spec_file(write_file("ok.ctr", kSpec)), 0);
}

TEST_F(ReaderTest, PreprocessorChains)
{
  // One stage: no temporary file; line markers keep the user's lines.
  set_text("pp_list", "cpp");
  std::string path = write_file("s.ctr",
                                "#define T boolean\n"
                                "COMPONENT c\n"
                                "INTERFACE\n"
                                "  x : T;\n");
  ASSERT_EQ(read_spec_file(path), 0) << t.take_err();
  node_ptr port = car(car(cdr(car(cdr(zelk_parsed)))));
  EXPECT_EQ(show(port), "DPORT(4, PORT(x, BOOLEAN))");
  EXPECT_EQ(node_get_lineno(port), 4);
  EXPECT_EQ(list_dir(dir), std::vector<std::string>{"s.ctr"});

  // Two and three stages: the intermediate files lie beside the input and
  // are gone afterwards, whether the parse succeeds or not.
  set_text("pp_list", "m4 cpp");
  path = write_file("s.ctr", "define(`N', 5)dnl\n#define M 7\nCOMPONENT c INTERFACE x : N .. M;\n");
  ASSERT_EQ(read_spec_file(path), 0) << t.take_err();
  EXPECT_EQ(show(car(car(cdr(car(cdr(zelk_parsed)))))), "DPORT(4, PORT(x, TWODOTS(5, 7)))");
  EXPECT_EQ(list_dir(dir), std::vector<std::string>{"s.ctr"});
  set_text("pp_list", "m4 m4 cpp");
  ASSERT_EQ(read_spec_file(path), 0) << t.take_err();
  EXPECT_EQ(list_dir(dir), std::vector<std::string>{"s.ctr"});
  path = write_file("s.ctr", "COMPONENT c INTERFACE x : ;\n");
  EXPECT_EQ(read_spec_file(path), 1);
  EXPECT_EQ(list_dir(dir), std::vector<std::string>{"s.ctr"});
  path = write_file("s.ctr", "COMPONENT c INTERFACE x : $;\n");
  EXPECT_EQ(read_spec_file(path), -1);
  EXPECT_EQ(list_dir(dir), std::vector<std::string>{"s.ctr"});

  // Parameter files go through the same chain.
  path = write_file("p.txt", "#define V 4\nn = V\n");
  set_text("pp_list", "cpp");
  ASSERT_EQ(ZelkParser_ReadParamAssignmentFromFile(t.env, path.c_str()), 0);
  EXPECT_EQ(show(zelk_parsed), "[PASSIGN(EQDEF(n, 4))]");
}

// A directory opens for reading but cannot be read. Without pre-processors
// it is refused like a file that cannot be opened (the scanner never sees
// it); a chain refuses an input it cannot read; a single pre-processor is
// given it like any file, and the parse sees its empty output.
TEST_F(ReaderTest, DirectoryAsInput)
{
  set_text("pp_list", "");
  t.take_err();
  EXPECT_EQ(read_spec_file(dir), -1);
  EXPECT_EQ(t.take_err(), "\nfile " + dir + ": cannot open input file " + dir + "\n");
  EXPECT_TRUE(t.fails([&] { ZelkParser_ReadParamAssignmentFromFile(t.env, dir.c_str()); }));
  set_text("pp_list", "cpp m4");
  t.take_err();
  EXPECT_EQ(read_spec_file(dir), -1);
  EXPECT_EQ(t.take_err(), "\nfile " + dir + ": cannot open " + dir + " for input\n");
  set_text("pp_list", "cpp");
  t.take_err();
  EXPECT_EQ(read_spec_file(dir), 1);
  EXPECT_NE(t.take_err().find("syntax error"), std::string::npos);
}

// A chain over a file named without a directory writes its temporary files
// in the working directory, named by the template alone.
TEST_F(ReaderTest, ChainInTheWorkingDirectory)
{
  write_file("s.ctr", kSpec);
  char* cwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  set_text("pp_list", "m4 cpp");
  set_text("verbose_level", "3");
  t.take_err();
  const int res = read_spec_file("s.ctr");
  set_text("verbose_level", "0");
  const std::string log = t.take_err();
  EXPECT_EQ(chdir(cwd), 0);
  free(cwd);
  EXPECT_EQ(res, 0) << log;
  const std::string head = "Calling m4 preprocessor\n\nInvoking the command: 'm4 's.ctr''...\n"
                           "Calling cpp preprocessor\n\nInvoking the command: 'cpp ";
  EXPECT_EQ(log.substr(0, head.size()), head);
  EXPECT_NE(log.find(" 'Tarvo", head.size()), std::string::npos) << log;
  EXPECT_EQ(list_dir(dir), std::vector<std::string>{"s.ctr"});
}

// A read error while scanning (the standard input is a directory, which
// opens but cannot be read) is the scanner's fatal error: its message on
// standard error and exit status 2.
TEST_F(ReaderTest, ReadErrorWhileScanningEndsTheProcess)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (freopen(dir.c_str(), "r", stdin) == nullptr) _exit(9);
        ZelkParser_ReadJOVFromFile(t.env, nullptr, false);
        _exit(0);
      },
      testing::ExitedWithCode(2), "input in flex scanner failed\n");
}

TEST_F(ReaderTest, PreprocessorErrors)
{
  // pp_list refuses names it cannot find; reach the reader's own check.
  OptsHandler_remove_option_trigger(OptsHandler_of(t.env), "pp_list", opt_pp_list_trigger);
  std::string path = write_file("s.ctr", kSpec);
  for (const char* list : {"nosuchpp", "cpp nosuchpp", "nosuchpp m4"}) {
    set_text("pp_list", list);
    t.take_err();
    EXPECT_EQ(read_spec_file(path), -1) << list;
    EXPECT_EQ(t.take_err(), "Unknown preprocessor: nosuchpp\n") << list;
    EXPECT_EQ(list_dir(dir), std::vector<std::string>{"s.ctr"});
  }
  set_text("pp_list", "cpp m4");
  EXPECT_EQ(read_spec_file(dir + "/missing.ctr"), -1);
  EXPECT_NE(t.take_err().find("cannot open " + dir + "/missing.ctr for input"), std::string::npos);
}

TEST_F(ReaderTest, FileNamesCannotAlterTheCommand)
{
  // Names with quotes, $(), backquotes and ; reach the pre-processor as one
  // argument.
  set_text("pp_list", "m4 cpp");
  for (const char* name : {"a\"; touch PWNED; \".ctr", "b'$(touch PWNED)'.ctr", "c`touch PWNED`.ctr",
                           "d e|touch PWNED&.ctr"}) {
    std::string path = write_file(name, kSpec);
    EXPECT_EQ(read_spec_file(path), 0) << name << t.take_err();
    EXPECT_EQ(show(zelk_parsed), "[-, COMPONENT(c, [[DPORT(4, PORT(x, BOOLEAN))]])]") << name;
    remove(path.c_str());
  }
  EXPECT_TRUE(list_dir(dir).empty());
  EXPECT_EQ(fopen("PWNED", "r"), nullptr);
}

TEST_F(ReaderTest, StringReadersNameTheCommandLine)
{
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  set_input_file(opts, "model.smv");
  t.take_err();
  EXPECT_EQ(ZelkParser_ReadJOVFromString(t.env, "f(a & b)", true), 1);
  EXPECT_EQ(t.take_err(),
            "\nfile <command-line>: line 1: syntax error: unexpected boolean operator in expr:\n(a & b)\n");
  EXPECT_STREQ(get_input_file(opts), "model.smv");
  // Also when a lexical error unwinds the read.
  EXPECT_TRUE(t.fails([&] { ZelkParser_ReadPropIdsFromString(t.env, "p, $q"); }));
  EXPECT_EQ(t.take_err(), "\nfile <command-line>: line 1: illegal character : \"$\"\n");
  EXPECT_STREQ(get_input_file(opts), "model.smv");
  reset_input_file(opts);
  EXPECT_EQ(ZelkParser_ReadParamAssignmentsFromString(t.env, "n = 1"), 0);
  EXPECT_EQ(get_input_file(opts), nullptr);
  // Each reader selects its own start symbol.
  EXPECT_EQ(ZelkParser_ReadPropIdsFromString(t.env, "n = 1"), 1);
  EXPECT_EQ(ZelkParser_ReadParamAssignmentsFromString(t.env, "p, q"), 1);
  EXPECT_EQ(ZelkParser_ReadJOVFromString(t.env, "p", false), 1);
  EXPECT_EQ(ZelkParser_ReadJOVFromString(t.env, kSpec, true), 1);
}

// Reading is linear in the input: a long comment line (read through the
// input routine) and a long string literal cost about four times as much
// for an input four times as long.
TEST_F(ReaderTest, CostLinearInTheInput)
{
  const std::string mb(1 << 20, 'x');
  using reading_cost::repeat;
  const struct {
    const char* what;
    bool formula;
    std::function<std::string(int)> text;  // the input for k times the size
  } inputs[] = {
      {"comment line", false, [&](int k) { return "-- " + repeat(mb, k) + "\n" + kSpec; }},
      {"string literal", true, [&](int k) { return "G (a -> \"" + repeat("x y\n", (1 << 18) * k) + "\")"; }},
  };
  for (const auto& in : inputs) {
    const std::string paths[2] = {write_file("small.ctr", in.text(1)), write_file("large.ctr", in.text(4))};
    auto read = [&](int k) { return ZelkParser_ReadJOVFromFile(t.env, paths[k == 1 ? 0 : 1].c_str(), in.formula); };
    ASSERT_EQ(read(1), 0) << in.what << ": " << t.take_err();
    EXPECT_LT(reading_cost::growth([&](int k) { read(k); }), 8.0) << in.what;
  }
}

}  // namespace

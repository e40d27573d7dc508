// The contract commands' option parser: kinds and defaults by letter and
// command, parsing errors, usage, the shared preconditions, remove_ext.
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/shell/zelkCmdOpts.h"
#include "zelk_tool_fixture.h"

namespace {

// Owns one option parser for the length of a scope: created in the constructor, destroyed in the
// destructor. It only refers to the Tool, so the Tool has to be declared first and outlive it, as
// in every test below.
struct Opts {
  Opts(Tool& t, const char* name, const char* letters) : t(t)
  {
    self = ZelkCmdOpts_create(t.env, name, letters, "synopsis");
  }
  ~Opts() { ZelkCmdOpts_destroy(self); }
  // The parse result, or -1 when an error left through the error manager.
  int parse(std::vector<std::string> words)
  {
    // The argument vector points into the strings of `words`. That is why `words` is taken by
    // value, and why the command name is inserted before any pointer is collected: the insertion
    // moves the strings. No null pointer ends the vector; the parser goes by the count.
    std::vector<char*> argv;
    words.insert(words.begin(), ZelkCmdOpts_get_name(self));
    for (auto& w : words) argv.push_back(w.data());
    int r = -1;
    if (!ErrorMgr_protect(ErrorMgr_of(t.env), [&] { r = ZelkCmdOpts_get_opts(self, (int)argv.size(), argv.data()); })) {
      return -1;
    }
    return r;
  }
  // Runs `f` under the error manager and turns an error that leaves it into true. What `f` returns
  // is dropped, so a test that needs the value calls the function directly.
  template <typename F>
  bool fails(F f)
  {
    return !ErrorMgr_protect(ErrorMgr_of(t.env), [&] { f(); });
  }
  Tool& t;
  ZelkCmdOpts_ptr self;
};

TEST(ZelkCmdOpts, ParsingAndErrors)
{
  Tool t;
  const std::string file = ZELK_SOURCE_DIR "/tests/e2e/zelk/specs/pipeline.jov";
  struct Case {
    const char* command;
    const char* letters;
    std::vector<std::string> words;
    int result;
    const char* err;
  };
  // A colon after a letter means that the option takes a value. Results: 0 for a good line, -1 for
  // an error raised while parsing, 2 for a stray word. The value "nosuch" is refused for -a of one
  // command, yet accepted for -f of another.
  const std::vector<Case> cases = {
      {"go_zelk", "hi:", {"-i", file}, 0, ""},
      {"go_zelk", "hi:", {"-i", file, "-i", file}, -1, "Error: duplicated option i\n"},
      {"go_zelk", "hi:", {"-i", "/no/such"}, -1, "Error: file /no/such does not exist\n"},
      {"go_zelk", "hi:", {"extra"}, 2, "Error: wrong number of non option arguments; given 1 but expected 0.\n"},
      {"zelk_check_refinement", "C:hi:k:a:f:o:c:Ot:swj", {"-a", "nosuch"}, -1,
       "Error: option a cannot be set to \"nosuch\". Valid values are\n"},
      {"zelk_check_refinement", "C:hi:k:a:f:o:c:Ot:swj", {"-k", "x"}, -1, "Error: int option k cannot be set to \"x\".\n"},
      {"zelk_compute_fault_tree", "C:hi:k:a:m:x:f:o:", {"-f", "nosuch"}, 0, ""},
      {"zelk_check_composite_impl", "a:C:f:hi:k:l:Lm:Mo:Rs:S:t:", {"-S", "full", "-L", "-M"}, 0, ""},
  };
  for (const Case& c : cases) {
    Opts o(t, c.command, c.letters);
    EXPECT_EQ(o.parse(c.words), c.result) << c.command << " " << c.words[0];
    // The cases share one Tool, so the error text is taken on each pass; leftovers would shift the
    // comparison from position 0.
    const std::string err = t.take(t.err);
    // Only the beginning is compared, so the -a case need not spell out the valid values that
    // follow. An empty expectation matches whatever was printed.
    EXPECT_EQ(err.substr(0, strlen(c.err)), c.err) << c.command << " " << c.words[0];
  }
  Opts o(t, "zelk_check_composite_impl", "a:C:f:hi:k:l:Lm:Mo:Rs:S:t:");
  ASSERT_EQ(o.parse({"-S", "full", "-L", "-M", "-k", "7"}), 0);
  // Giving a flag does not always make it true: -L reads as false here, -M as true. The letters a
  // and f were not given, so 4 and 1 are their defaults for this command.
  EXPECT_EQ(ZelkCmdOpts_get_int(o.self, 'S'), 0);
  EXPECT_FALSE(ZelkCmdOpts_get_flag(o.self, 'L'));
  EXPECT_TRUE(ZelkCmdOpts_get_flag(o.self, 'M'));
  EXPECT_EQ(ZelkCmdOpts_get_int(o.self, 'k'), 7);
  EXPECT_EQ(ZelkCmdOpts_get_int(o.self, 'a'), 4);
  EXPECT_EQ(ZelkCmdOpts_get_int(o.self, 'f'), 1);
}

// "-o -" names the standard output: parsing it creates no file called "-"
// in the working directory; another name is tried for writing by opening it
// for appending, which leaves it there empty.
TEST(ZelkCmdOpts, OutputDashIsTheStandardOutput)
{
  Tool t;
  char tmpl[] = "/tmp/zelk_opts_XXXXXX";
  // mkdtemp writes the final name over the X's, hence a writable array instead of a string
  // literal.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  // With a null buffer getcwd allocates the result, which is freed at the end. The working
  // directory belongs to the whole process, so it has to be restored for the tests that follow.
  char* cwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  {
    Opts o(t, "zelk_check_refinement", "C:hi:k:a:f:o:c:Ot:swj");
    EXPECT_EQ(o.parse({"-f", "xml_no_text", "-o", "-"}), 0);
    EXPECT_NE(access("-", F_OK), 0);
    Opts p(t, "zelk_check_refinement", "C:hi:k:a:f:o:c:Ot:swj");
    EXPECT_EQ(p.parse({"-f", "xml", "-o", "out.xml"}), 0);
    EXPECT_EQ(access("out.xml", F_OK), 0);
    // A named pipe is not opened by the test (that would wait for a reader).
    ASSERT_EQ(mkfifo("pipe.xml", 0600), 0);
    Opts f(t, "zelk_check_refinement", "C:hi:k:a:f:o:c:Ot:swj");
    EXPECT_EQ(f.parse({"-f", "xml", "-o", "pipe.xml"}), 0);
    Opts q(t, "zelk_check_refinement", "C:hi:k:a:f:o:c:Ot:swj");
    // The directory sub/none does not exist, so opening the file for appending fails and parsing
    // ends with the error.
    EXPECT_EQ(q.parse({"-o", "sub/none/out.xml"}), -1);
    EXPECT_EQ(t.take(t.err), "Error: file sub/none/out.xml cannot be written\n");
  }
  ASSERT_EQ(chdir(cwd), 0);
  free(cwd);
  std::system(("rm -rf " + dir).c_str());
}

TEST(ZelkCmdOpts, UsageListsLettersInOrder)
{
  Tool t;
  Opts o(t, "zelk_check_syntax", "hi:p:Q");
  // Printing the usage returns 2, the same result that a stray word gives in the parsing cases.
  // The lines follow the order of the letters "hi:p:Q".
  EXPECT_EQ(ZelkCmdOpts_print_usage(o.self), 2);
  EXPECT_EQ(t.take(t.err),
            "usage: zelk_check_syntax synopsis\n -h\t\tPrint the command usage\n -i <file>\tRead the specification "
            "from the specified file [default=stdin]\n -p <string>\tRead the specification from a string as an "
            "assertion\n -Q \t\tSkip instantiation check [default=false]\n");
}

// Each block parses a line that is valid option by option, then asks a precondition about the
// combination or range. The time domain is held by the environment, not by the parser, so it is
// set between blocks and affects all later ones.
TEST(ZelkCmdOpts, Preconditions)
{
  Tool t;
  OptsHandler_ptr core = OptsHandler_of(t.env);
  {
    Opts o(t, "zelk_check_refinement", "C:hi:k:a:f:o:c:Ot:swj");
    ASSERT_EQ(o.parse({"-f", "xml"}), 0);
    EXPECT_TRUE(o.fails([&] { ZelkCmdOpts_precondition_fileformat(o.self); }));
    EXPECT_NE(t.take(t.err).find("Error: option -o is mandatory with -f xml\n"), std::string::npos);
  }
  {
    Opts o(t, "zelk_check_refinement", "C:hi:k:a:f:o:c:Ot:swj");
    ASSERT_EQ(o.parse({"-k", "0"}), 0);
    EXPECT_TRUE(o.fails([&] { ZelkCmdOpts_precondition_bound(o.self); }));
    EXPECT_EQ(t.take(t.err), "Error: The bound specified with -k must be greater than 0\n");
  }
  {
    // With bdd a bound is merely ignored: a warning is printed and no error is raised, unlike the
    // bound 0 above.
    Opts o(t, "zelk_check_refinement", "C:hi:k:a:f:o:c:Ot:swj");
    ASSERT_EQ(o.parse({"-k", "5", "-a", "bdd"}), 0);
    EXPECT_FALSE(o.fails([&] { ZelkCmdOpts_precondition_bound(o.self); }));
    EXPECT_EQ(t.take(t.err), "Warning: k option ignored with bdd algorithm\n");
  }
  // Set before the parser is created and the line parsed, since the meaning of -a depends on the
  // time domain.
  OptsHandler_set_bool_option_value(core, ZELK_DISCRETE_TIME, true);
  {
    Opts o(t, "zelk_check_refinement", "C:hi:k:a:f:o:c:Ot:swj");
    ASSERT_EQ(o.parse({"-a", "kzeno"}), 0);
    EXPECT_TRUE(o.fails([&] { ZelkCmdOpts_precondition_algorithm(o.self, nullptr); }));
    EXPECT_EQ(t.take(t.err), "Error: option -t is mandatory with kzeno algorithm in discrete time\n");
  }
  OptsHandler_set_bool_option_value(core, ZELK_DISCRETE_TIME, false);
  OptsHandler_set_bool_option_value(core, ZELK_TIMED, true);
  {
    Opts o(t, "zelk_check_refinement", "C:hi:k:a:f:o:c:Ot:swj");
    ASSERT_EQ(o.parse({"-a", "bdd"}), 0);
    EXPECT_TRUE(o.fails([&] { ZelkCmdOpts_precondition_algorithm(o.self, nullptr); }));
    EXPECT_EQ(t.take(t.err), "Error: choosed algorithm not supported in timed domain.\n");
    // The same line without -t that discrete time refuses passes in timed mode, and the
    // precondition returns the number of the algorithm, 5.
    Opts k(t, "zelk_check_refinement", "C:hi:k:a:f:o:c:Ot:swj");
    ASSERT_EQ(k.parse({"-a", "kzeno"}), 0);
    EXPECT_EQ(ZelkCmdOpts_precondition_algorithm(k.self, nullptr), 5);
  }
  OptsHandler_set_bool_option_value(core, ZELK_TIMED, false);
  {
    // Hybrid time: "ic3" names the k-zeno engine.
    Opts o(t, "zelk_check_refinement", "C:hi:k:a:f:o:c:Ot:swj");
    ASSERT_EQ(o.parse({"-a", "ic3"}), 0);
    EXPECT_EQ(ZelkCmdOpts_get_int(o.self, 'a'), 7);
  }
  {
    Opts o(t, "zelk_instantiate_parametric_arch", "hi:I:p:o:");
    ASSERT_EQ(o.parse({"-p", "n = 1"}), 0);
    EXPECT_FALSE(o.fails([&] { ZelkCmdOpts_precondition_instantiation(o.self); }));
    Opts none(t, "zelk_instantiate_parametric_arch", "hi:I:p:o:");
    ASSERT_EQ(none.parse({}), 0);
    // Called without the guard, as a missing assignment only warns. The exact comparison that
    // follows also shows that the call with -p printed nothing, because the error text was not
    // taken in between.
    ZelkCmdOpts_precondition_instantiation(none.self);
    EXPECT_EQ(t.take(t.err), "Warning: no parameter assignment input was given to the specification.\n");
  }
}

TEST(ZelkCmdOpts, RemoveExt)
{
  // The directory is dropped along with the extension, and a dot inside a directory name does not
  // count: "a.d/comp" gives "comp".
  const char* cases[][2] = {{"dir/comp.smv", "comp"}, {"comp.smv", "comp"}, {"./comp", "comp"}, {"a.d/comp", "comp"},
                            {"comp", "comp"}};
  for (auto& c : cases) {
    char* r = remove_ext(c[0], '.', '/');
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r, c[1]) << c[0];
    free(r);
  }
  // With '\0' as the path separator no directory is cut off, so only ".smv" goes. The result is
  // allocated and the caller frees it; a null name gives null.
  char* keep = remove_ext("dir/comp.smv", '.', '\0');
  EXPECT_STREQ(keep, "dir/comp");
  free(keep);
  EXPECT_EQ(remove_ext(nullptr, '.', '/'), nullptr);
}

}  // namespace

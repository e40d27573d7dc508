// Command-line options: the walk over the words with its checks, the usage
// text and its wrapping printer, and the banners of the core data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tests/tarvo/shell/cmd/shell_fixture.h"

namespace {

// Feeds word lists to the command-line parser and compares the returned status, the error text and
// the option values left behind, then checks the printed usage and banners. The options live in
// the fixture's environment, and must be registered before a parse or a usage listing can know
// them. The loops compare errors() with the messages of a single round, so they rely on each call
// handing over only the text since the last one. The banner test works on the core data alone and
// sets it up and frees it itself.
class CmdLineTest : public ShellTest {
 protected:
  // The program name goes in first because argv[0] is not an option. The pointers are collected
  // only after that insertion, which may move the strings. Since the words are taken by value, the
  // parser gets writable text that lives until this call returns.
  int parse(std::vector<std::string> words) {
    words.insert(words.begin(), "zelk");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    return TarvoCore_parse_command_line(env, static_cast<int>(argv.size()), argv.data());
  }
  OptsHandler_ptr opts() { return OptsHandler_of(env); }
};

TEST_F(CmdLineTest, WordsSetTheirOptions) {
  TarvoCore_init_cmd_options(env);
  // A word may set more than one option: "-iwls95 50" selects the partitioning and also sets the
  // cluster size to 50. Others switch something off, as -noaffinity and -int do for affinity and
  // batch mode.
  EXPECT_EQ(parse({"-v", "3", "-coi", "-noaffinity", "-int", "-iwls95", "50", "-sin", "on",
                   "-rin", "off", "-m", "window4", "model.smv"}),
            0);
  EXPECT_EQ(errors(), "");
  OptsHandler_ptr o = opts();
  EXPECT_EQ(get_verbose_level(o), 3);
  EXPECT_TRUE(opt_cone_of_influence(o));
  EXPECT_FALSE(opt_affinity(o));
  EXPECT_FALSE(opt_batch(o));
  EXPECT_TRUE(opt_iwls95cp_partitioning(o));
  EXPECT_EQ(get_image_cluster_size(o), 50);
  EXPECT_TRUE(opt_symb_inlining(o));
  EXPECT_FALSE(opt_rbc_inlining(o));
  // The method is stored as a number: the name window4 becomes 10.
  EXPECT_EQ(get_reorder_method(o), 10);
  // The argv text was freed when parse returned, so this comparison needs the option to hold its
  // own copy.
  EXPECT_STREQ(get_input_file(o), "model.smv");

  // What the command line set shows up in the listing of `set`.
  EXPECT_EQ(run("set"), 0);
  const std::string listing = output();
  // The newline in front and the blank behind make the search match the whole option name. As coi
  // points at that newline, the search for the end of the line starts one further on, and the four
  // characters before the end are the blank and the quoted 1.
  const size_t coi = listing.find("\ncone_of_influence ");
  ASSERT_NE(coi, std::string::npos);
  EXPECT_EQ(listing.substr(listing.find('\n', coi + 1) - 4, 4), " \"1\"");
}

TEST_F(CmdLineTest, ErrorsAndTheirMessages) {
  TarvoCore_init_cmd_options(env);
  // A null err means that the text is not compared, which suits -h with its long usage output.
  struct Case {
    std::vector<std::string> words;
    int status;
    const char* err;
  };
  // Conflicts and requirements are judged after the whole walk: both deprecation warnings come
  // before the first conflict, and -bmc may follow the -bmc_length that needs it. They are judged
  // on the words of the current walk, not on stored options, so "-bmc_length 3" alone fails
  // although the case before it had set -bmc.
  const std::vector<Case> cases = {
      {{"-thresh", "7x"}, -1, "Cannot set value \"7x\" to option \"-thresh\"\n"},
      {{"-n"}, -1, "The \"-n\" command line option requires an argument.\n"},
      {{"-f", "-df"}, -1, "Warning: -f is deprecated\nOption -f cannot be used with option -df\n"},
      {{"-df", "-f", "-mono", "-cp", "9"}, -1,
       "Warning: -f is deprecated\nWarning: -cp is deprecated\n"
       "Option -df cannot be used with option -f\n"
       "Option -mono cannot be used with option -cp\n"},
      {{"-bmc_length", "3", "-bmc"}, 0, ""},
      {{"-bmc_length", "3"}, -1, "Option \"-bmc_length\" requires option \"-bmc\"\n"},
      {{"coi", "x"}, -1, "The command line option \"coi\" is unknown\n"},
      {{"-v", "2", "-h"}, 2, nullptr},
  };
  for (const Case& c : cases) {
    // A fresh walk each time: the options keep what earlier walks set.
    EXPECT_EQ(parse(c.words), c.status) << c.words[0];
    const std::string e = errors();
    if (c.err != nullptr) {
      EXPECT_EQ(e, c.err) << c.words[0];
    }
  }
  // Words before -h have taken effect.
  EXPECT_EQ(get_verbose_level(opts()), 2);
}

// The usage text of one option exercises the wrapping printer: blanks do
// not count towards the column of 70, runs of blanks and empty lines
// collapse, leading blanks go, lines break only at blanks.
TEST_F(CmdLineTest, UsageWrapping) {
  set_quiet_mode(opts());
  struct Case {
    const char* usage;
    const char* printed;
  };
  const std::string ten = "xxxxxxxxxx";
  // Seven words of ten letters make exactly 70 counted characters, although the line is 77 long
  // with its blanks. The eighth word therefore moves to the next line, and the blank before the
  // break stays at the end of the first.
  std::string seven;
  for (int i = 0; i < 7; ++i) seven += ten + " ";
  const std::string long_word(90, 'w');
  const std::string wrapped_seven = "      " + seven + "\n      " + ten + "\n";
  const std::string spaced_seven = seven + ten;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"  lead  blanks   collapse ", "      lead blanks collapse\n"},
      {"a\n\n\nb", "      a\n      b\n"},
      {spaced_seven, wrapped_seven},
      {long_word + " end", "      " + long_word + " \n      end\n"},
  };
  for (const auto& [usage, printed] : cases) {
    // The name -x is registered anew in each round, and the expected text has a single -x entry,
    // so the new registration has to take the place of the previous one.
    TarvoCore_add_command_line_option("-x", usage.c_str(), "arg", core_data_set_fs, true, false,
                                      nullptr, nullptr);
    TarvoCore_print_usage(env);
    // Appended piece by piece: g++ 12 at -O1 takes a chain of + on
    // temporaries for an overflow (-Warray-bounds).
    std::string expected = "Usage:  Tarvo [-h | -help] [options]* [input_file]\n";
    expected += "   -h | -help\n      prints out current message\n";
    expected += "   -x arg\n";
    expected += printed;
    expected += "   input-file\n      the file both the model and the spec were read from\n";
    EXPECT_EQ(errors(), expected) << usage;
  }
}

TEST_F(CmdLineTest, UsageListsPublicOptionsIgnoringCase) {
  TarvoCore_init_cmd_options(env);
  set_quiet_mode(opts());
  TarvoCore_print_usage(env);
  const std::string usage = errors();
  EXPECT_EQ(usage.find("-quiet"), std::string::npos);
  EXPECT_EQ(usage.find("-dp"), std::string::npos);
  // The line breaks and the indentation tie the match to the entry's own heading, so a mention of
  // the option inside another entry's text does not count.
  const size_t ag = usage.find("\n   -AG\n");
  ASSERT_NE(ag, std::string::npos);
  EXPECT_LT(ag, usage.find("\n   -bdd_soh heuristics\n"));
  EXPECT_LT(ag, usage.find("\n   -f\n"));
  // These notes show the reader the same kind of requirements and conflicts that the parser
  // enforces.
  EXPECT_NE(usage.find("      NOTE: Requires option \"-bmc\"\n"), std::string::npos);
  EXPECT_NE(usage.find("      NOTE: Incompatible with options -thresh -iwls95 -cp\n"),
            std::string::npos);
  EXPECT_NE(usage.find("      WARNING: option \"-cpp\" is deprecated\n"), std::string::npos);
}

TEST(CoreData, BannerShowsAddonsOnlyWhenThereAreSome) {
  TarvoCore_init_data();
  char* text = nullptr;
  size_t size = 0;
  // The buffer and its size are only valid once the stream has been flushed or closed, so fclose
  // comes before text is read. The buffer then belongs to the caller and is released with free.
  FILE* f = open_memstream(&text, &size);
  CInit_BannerPrint(f);
  fclose(f);
  std::string banner(text);
  free(text);
  // With a start position of 0, rfind can match only at the very beginning, so nothing may be
  // printed ahead of this line.
  EXPECT_EQ(banner.rfind("*** This is Tarvo ", 0), 0u);
  EXPECT_NE(banner.find("*** Enabled addons are: veltrum\n"), std::string::npos);
  EXPECT_NE(banner.find("*** Please report bugs to <"), std::string::npos);
  EXPECT_NE(banner.find("linked to the Ddk decision-diagram package version 1.0\n"),
            std::string::npos);
  EXPECT_NE(banner.find("*** This version of Tarvo is linked to the Zsat SAT solver. \n"),
            std::string::npos);

  TarvoCore_set_linked_addons("");
  // Opening the stream again overwrites text and size, which is why the first buffer had to be
  // copied and freed before.
  f = open_memstream(&text, &size);
  CInit_BannerPrintLibrary(f);
  fclose(f);
  banner = text;
  free(text);
  EXPECT_EQ(banner.find("Enabled addons"), std::string::npos);
  EXPECT_NE(banner.find("*** This version of Tarvo is linked to Tarvo "), std::string::npos);
  TarvoCore_free_core_data();
}

}  // namespace

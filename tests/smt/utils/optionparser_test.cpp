/*
 * Exercises the option parser from declaration to listing: options are declared with a type,
 * values arrive singly, from an argument array or from a config file, and typed getters read them
 * back. Every source checks values against the declared type, and stored values carry a priority
 * that decides whether a later one replaces them. Failures are compared by their full message,
 * since each source adds its own context to the text. The last group of tests compares help output
 * character by character, trailing blanks included.
 */
#include "smt/utils/optionparser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using trux::OptionParser;

// Declares one option of each type under a one-letter key, so the tables below can pick a type by
// its letter. The style decides how Booleans are written on the command line.
OptionParser make(trux::OptionBoolStyle style, bool allow_unknown = false)
{
    OptionParser p(style, allow_unknown);
    p.add_option("v", trux::OPT_BOOL, "verbose");
    p.add_option("n", trux::OPT_UINT, "count");
    p.add_option("i", trux::OPT_INT, "signed");
    p.add_option("f", trux::OPT_FLAG, "flag");
    p.add_option("x", trux::OPT_FLOAT, "ratio");
    p.add_option("s", trux::OPT_STR, "text");
    p.add_option("e", trux::OPT_ENUM, "mode");
    p.add_enum_value("e", "fast", 1, "go fast");
    p.add_enum_value("e", "slow", 2, "go slow");
    return p;
}

// Runs one argument; returns "" on success or the error text.
std::string run(OptionParser &p, const std::string &arg, std::vector<std::string> *rest = nullptr)
{
    // Index 0 stands for the program name and is not parsed as an option.
    const char *argv[] = {"prog", arg.c_str()};
    std::vector<std::string> dummy;
    try {
        p.parse_args(2, argv, rest ? *rest : dummy, 1);
    } catch (const trux::Exception &e) {
        return e.get_msg();
    }
    return "";
}

TEST(OptionParser, ValueChecksByType)
{
    // Values go straight to parse_option here, which takes only lowercase "true" and "false"; the
    // command line accepts "-v=TRUE" in a later test. The numeric checks look at the form: no plus
    // sign, blank or exponent, yet a lone "-" for an INT and a lone "." for a FLOAT pass. The
    // limits are those of 32-bit integers, 4294967295 being the largest UINT.
    struct Case { const char *key; const char *text; bool ok; } cases[] = {
        {"v", "true", true},   {"v", "false", true}, {"v", "TRUE", false}, {"v", "", false},
        {"n", "12", true},     {"n", "-3", false},   {"n", "+3", false},   {"n", " 3", false},
        {"n", "3x", false},    {"n", "", false},     {"i", "-3", true},    {"i", "-", true},
        {"i", "+3", false},    {"x", "2", true},     {"x", "2.", true},    {"x", ".5", true},
        {"x", ".", true},      {"x", "1.2.3", false}, {"x", "-1.5", false}, {"x", "1e3", false},
        {"x", "", false},      {"s", "", true},      {"s", "a = b", true}, {"f", "", true},
        {"f", "1", false},     {"e", "fast", true},  {"e", "Fast", false},
        // Values the field cannot hold are refused, not wrapped.
        {"n", "4294967295", true}, {"n", "4294967296", false}, {"n", "99999999999999999999999", false},
        {"i", "2147483647", true}, {"i", "2147483648", false}, {"i", "-2147483648", true},
        {"i", "-2147483649", false},
    };
    for (const auto &c : cases) {
        // A new parser for each row keeps an earlier value from influencing the result.
        OptionParser p = make(trux::OPT_BOOL_VALUE);
        std::string err;
        try {
            p.parse_option(c.key, c.text, 0);
        } catch (const OptionParser::error &e) {
            err = e.get_msg();
        }
        if (c.ok) {
            EXPECT_EQ(err, "") << c.key << "=" << c.text;
        } else {
            // The message repeats the text unchanged, so for an empty value it ends right after
            // "value: ".
            EXPECT_EQ(err, std::string("bad value for option: ") + c.key + ", value: " + c.text);
        }
    }
    OptionParser p = make(trux::OPT_BOOL_VALUE);
    try {
        p.parse_option("zz", "1", 0);
        FAIL();
    } catch (const OptionParser::error &e) {
        EXPECT_STREQ(e.what(), "unknown option: zz, value: 1");
    }
}

TEST(OptionParser, TypedGettersAndPriorities)
{
    OptionParser p = make(trux::OPT_BOOL_NO_PREFIX);
    int n = -1;
    // Without a stored value the getter returns false and leaves the caller's variable alone, so a
    // default can be set beforehand.
    EXPECT_FALSE(p.get_int_option("n", &n));
    EXPECT_EQ(n, -1);
    // The last argument is the priority, and a smaller number is stronger: 7 stored at 2 survives
    // 9 at 5, and is replaced by 8 at 2.
    p.parse_option("n", "7", 2);
    p.parse_option("n", "9", 5);  // weaker: checked, not stored
    EXPECT_THROW(p.parse_option("n", "bad", 5), OptionParser::error);
    EXPECT_TRUE(p.get_int_option("n", &n));
    EXPECT_EQ(n, 7);
    p.parse_option("n", "8", 2);  // equal priority: later wins
    p.get_int_option("n", &n);
    EXPECT_EQ(n, 8);
    p.parse_option("x", "0.25", 0);
    float f = 0;
    EXPECT_TRUE(p.get_float_option("x", &f));
    // 0.25 has an exact binary form, so comparing for equality is sound.
    EXPECT_EQ(f, 0.25f);
    p.parse_option("e", "slow", 0);
    // An enum is read through the integer getter, which yields the number registered with the
    // name: "slow" gives 2.
    p.get_int_option("e", &n);
    EXPECT_EQ(n, 2);
    p.parse_option("s", "hi", 0);
    std::string s;
    EXPECT_TRUE(p.get_str_option("s", &s));
    EXPECT_EQ(s, "hi");
    EXPECT_FALSE(p.get_flag_option("f"));
    // The flag getter is not tied to the FLAG type: it answers true for the text option because
    // that one has a value.
    EXPECT_TRUE(p.get_flag_option("s"));
    trux::hsh::HashSet<std::string> set;
    p.get_options_set(set);
    // The set names the options that hold a value, here n, x, e and s; the declared but unset v, i
    // and f are left out.
    EXPECT_EQ(set.size(), 4u);
    // A copy is independent of its source.
    OptionParser c(p);
    c.parse_option("s", "other", 0);
    p.get_str_option("s", &s);
    EXPECT_EQ(s, "hi");
}

TEST(OptionParser, DeclaringOptionsAndGroups)
{
    OptionParser p;
    EXPECT_TRUE(p.add_option("a", trux::OPT_INT, "h"));
    // A second declaration of a key is refused and changes nothing: the type is still INT when
    // has_option reports it below.
    EXPECT_FALSE(p.add_option("a", trux::OPT_STR, "other"));
    // With two names, the first is the lookup key and the second the stored name. Its order is 2
    // because the refused duplicate used up no number.
    EXPECT_TRUE(p.add_option("k", "b", trux::OPT_INT, "h"));
    EXPECT_EQ(p.get_option("k")->order, 2);
    EXPECT_EQ(p.get_option("k")->name, "b");
    // Enum values can be attached neither to an option of another type nor to an undeclared key.
    EXPECT_FALSE(p.add_enum_value("a", "x", 1, ""));
    EXPECT_FALSE(p.add_enum_value("zz", "x", 1, ""));
    EXPECT_EQ(p.get_option_help("zz"), "");
    EXPECT_TRUE(p.set_option_help("a", "new"));
    EXPECT_EQ(p.get_option_help("a"), "new");
    trux::OptionType t = trux::OPT_BOOL;
    EXPECT_TRUE(p.has_option("a", &t));
    EXPECT_EQ(t, trux::OPT_INT);
    EXPECT_TRUE(p.del_option("a"));
    EXPECT_FALSE(p.del_option("a"));
    p.set_cur_help_group("G1");
    p.add_option("c", trux::OPT_INT, "h");
    p.set_cur_help_group("G2");
    // Naming an earlier group selects it again instead of opening a new one, so c and d both end
    // up in group 1 although G2 came between them.
    p.set_cur_help_group("G1");
    p.add_option("d", trux::OPT_INT, "h");
    EXPECT_EQ(p.get_option("c")->group, 1);
    EXPECT_EQ(p.get_option("d")->group, 1);
    // A reset restarts the order and group counters, so the next option and group are numbered
    // from 1 again.
    p.reset();
    p.set_cur_help_group("H");
    p.add_option("e", trux::OPT_INT, "h");
    EXPECT_EQ(p.get_option("e")->order, 1);
    EXPECT_EQ(p.get_option("e")->group, 1);
}

TEST(OptionParser, CommandLineForms)
{
    // Each style turns the argument into a key and a value before the type check, and errors show
    // that result. With the prefix style "-no_n" becomes n with value false, which a UINT refuses;
    // "-v=" counts as plain "-v". With the plus/minus style a leading minus means false, so "-n=3"
    // fails and "+n=3" sets the number. An expected text of "" means success.
    struct Case { trux::OptionBoolStyle style; const char *arg; const char *err; } cases[] = {
        {trux::OPT_BOOL_NO_PREFIX, "-v", ""},
        {trux::OPT_BOOL_NO_PREFIX, "-no_v", ""},
        {trux::OPT_BOOL_NO_PREFIX, "-v=", ""},
        {trux::OPT_BOOL_NO_PREFIX, "-no_v=", ""},
        {trux::OPT_BOOL_NO_PREFIX, "-v=true", "bad option format: v, value: true, command-line: -v=true"},
        {trux::OPT_BOOL_NO_PREFIX, "-no_v=1", "bad option format: v, value: false, command-line: -no_v=1"},
        {trux::OPT_BOOL_NO_PREFIX, "-no_n", "bad option format: n, value: false, command-line: -no_n"},
        {trux::OPT_BOOL_NO_PREFIX, "-n=", "bad option format: n, value: , command-line: -n="},
        {trux::OPT_BOOL_NO_PREFIX, "-n=4", ""},
        {trux::OPT_BOOL_NO_PREFIX, "-f", ""},
        {trux::OPT_BOOL_NO_PREFIX, "-f=1", "bad option format: f, value: 1, command-line: -f=1"},
        {trux::OPT_BOOL_NO_PREFIX, "-q=1", "unknown option: q, value: 1, command-line: -q=1"},
        {trux::OPT_BOOL_PLUS_MINUS, "+v", ""},
        {trux::OPT_BOOL_PLUS_MINUS, "-v", ""},
        {trux::OPT_BOOL_PLUS_MINUS, "+n=3", ""},
        {trux::OPT_BOOL_PLUS_MINUS, "-n=3", "bad option format: n, value: false, command-line: -n=3"},
        {trux::OPT_BOOL_VALUE, "-v=TRUE", ""},
        {trux::OPT_BOOL_VALUE, "-v=False", ""},
        {trux::OPT_BOOL_VALUE, "-v", "bad option format: v, value: , command-line: -v"},
        {trux::OPT_BOOL_VALUE, "-v=yes", "bad option format: v, value: yes, command-line: -v=yes"},
    };
    for (const auto &c : cases) {
        OptionParser p = make(c.style);
        EXPECT_EQ(run(p, c.arg), c.err) << c.arg;
    }
    // Values as stored.
    OptionParser p = make(trux::OPT_BOOL_NO_PREFIX);
    // The variable starts as the opposite of the expected value, so a getter that did not write
    // would be noticed.
    bool b = true;
    run(p, "-no_v=");
    EXPECT_TRUE(p.get_bool_option("v", &b));
    EXPECT_FALSE(b);
    OptionParser q = make(trux::OPT_BOOL_VALUE);
    run(q, "-v=TRUE");
    EXPECT_TRUE(q.get_bool_option("v", &b));
    EXPECT_TRUE(b);
}

TEST(OptionParser, NonOptionArgumentsGoToRest)
{
    OptionParser p = make(trux::OPT_BOOL_NO_PREFIX);
    const char *argv[] = {"prog", "+x", "", "file", "-v", "-n=2"};
    // Arguments that are not options are appended in their order, so the entry already present
    // stays in front. Under this style "+x" is no option, and an empty argument is kept as well.
    std::vector<std::string> rest = {"kept"};
    p.parse_args(6, argv, rest, 0);
    EXPECT_EQ(rest, (std::vector<std::string>{"kept", "+x", "", "file"}));
    // With unknown options allowed, the whole argument "-zz=1" is handed on instead of raising an
    // error, while "-v" is still consumed.
    OptionParser u = make(trux::OPT_BOOL_NO_PREFIX, true);
    const char *argv2[] = {"prog", "-zz=1", "-v"};
    rest.clear();
    u.parse_args(3, argv2, rest, 0);
    EXPECT_EQ(rest, (std::vector<std::string>{"-zz=1"}));
    // Values before a failing argument stay stored.
    const char *argv3[] = {"prog", "-n=5", "-zz", "-i=3"};
    OptionParser w = make(trux::OPT_BOOL_NO_PREFIX);
    // Parsing stops at "-zz": n was stored before it, and i, which follows, is never reached.
    EXPECT_THROW(w.parse_args(4, argv3, rest, 0), OptionParser::error);
    int n = 0;
    EXPECT_TRUE(w.get_int_option("n", &n));
    EXPECT_FALSE(w.get_int_option("i", &n));
}

// Gives each test its own config file, removed afterwards, and a loader that turns an exception
// into its text so that one comparison covers success ("") and failure.
class ConfigFile : public ::testing::Test {
protected:
    // One file per test process: the tests of this fixture run in parallel.
    std::string path = ::testing::TempDir() + "optionparser_test_" + std::to_string(getpid()) + "_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".cfg";
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // load opens it. Each call replaces the earlier content.
    void write(const std::string &text) { std::ofstream(path) << text; }
    void TearDown() override { std::remove(path.c_str()); }
    std::string load(OptionParser &p)
    {
        try {
            p.parse_config_file(path, 2);
        } catch (const trux::Exception &e) {
            return e.get_msg();
        }
        return "";
    }
};

TEST_F(ConfigFile, LinesCommentsAndContinuations)
{
    OptionParser p = make(trux::OPT_BOOL_VALUE);
    p.add_option("a", trux::OPT_STR, "");
    p.add_option("b", trux::OPT_STR, "");
    p.add_option("c", trux::OPT_STR, "");
    // The key ends at the first '=', so a receives "b = c", with outer blanks and the '\r'
    // removed. A '#' starts a comment only at the beginning of a line, which is why s keeps its "#
    // note". The backslash joins the next line with one blank, and a comment line in between is
    // skipped, giving "1 2". The last line needs no newline.
    write("# comment\n  a = b = c\r\n\n   # another\nb =\nc=1 \\\n# in between\n  2\ns = v # note");
    EXPECT_EQ(load(p), "");
    std::string s;
    p.get_str_option("a", &s);
    EXPECT_EQ(s, "b = c");
    p.get_str_option("b", &s);
    EXPECT_EQ(s, "");
    p.get_str_option("c", &s);
    EXPECT_EQ(s, "1 2");
    p.get_str_option("s", &s);
    EXPECT_EQ(s, "v # note");
}

TEST_F(ConfigFile, ErrorsNameTheLine)
{
    OptionParser p = make(trux::OPT_BOOL_VALUE);
    // Unlike the command line, the file takes Booleans in lowercase only.
    write("n = 3\nv = TRUE\n");
    EXPECT_EQ(load(p), "invalid line 2 in config file: " + path +
                           " (bad value for option: v, value: TRUE)");
    int n = 0;
    EXPECT_TRUE(p.get_int_option("n", &n));  // applied up to the failing line
    write("n = 3\nonly_a_key\n");
    // A line without '=' has no key or value to report, so the message carries no reason in
    // parentheses.
    EXPECT_EQ(load(p), "invalid line 2 in config file: " + path);
    // The number is that of the last physical line of a continued line.
    write("\nn=1 \\\n2\n");
    // The blank first line counts too, and the joined value "1 2" is not a number.
    EXPECT_EQ(load(p), "invalid line 3 in config file: " + path +
                           " (bad value for option: n, value: 1 2)");
    write("zz = 1\n");
    EXPECT_EQ(load(p), "invalid line 1 in config file: " + path +
                           " (unknown option: zz, value: 1)");
    // A failed load can be repeated on the same parser and reports the same line again.
    EXPECT_EQ(load(p), load(p));
    OptionParser q;
    EXPECT_THROW(q.parse_config_file("/nonexistent/dir/x.cfg", 0), trux::Exception);
    try {
        q.parse_config_file("/nonexistent/x.cfg", 0);
    } catch (const trux::Exception &e) {
        EXPECT_EQ(e.get_msg(), "unable to open config file: /nonexistent/x.cfg");
    }
}

// ---- help listing ----

std::string help(const OptionParser &p, trux::OptionPrintOrder order, trux::OptionPrintStyle style,
                 const std::string &header = "")
{
    std::ostringstream out;
    p.print_help(out, header, order, style);
    return out.str();
}

TEST(OptionHelp, OrdersAndGroups)
{
    OptionParser p;
    p.add_option("zeta", trux::OPT_INT, "z");
    p.set_cur_help_group("Second:");
    p.add_option("beta", trux::OPT_STR, "b");
    p.add_option("alpha", trux::OPT_BOOL, "a");
    // Type order lists Booleans before integers before strings. Group order puts the ungrouped
    // option first under an empty heading and sorts by name within a group, so alpha precedes beta
    // although it was added later.
    struct Case { trux::OptionPrintOrder order; const char *want; } cases[] = {
        {trux::OPT_ORDER_ADDED, " -zeta=INT\tz\n -beta=STR\tb\n -[no_]alpha\ta\n"},
        {trux::OPT_ORDER_NAME, " -[no_]alpha\ta\n -beta=STR\tb\n -zeta=INT\tz\n"},
        {trux::OPT_ORDER_TYPE, " -[no_]alpha\ta\n -zeta=INT\tz\n -beta=STR\tb\n"},
        {trux::OPT_ORDER_GROUP, "\n -zeta=INT\tz\n\nSecond:\n -[no_]alpha\ta\n -beta=STR\tb\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(help(p, c.order, trux::OPT_PRINT_TAB), c.want) << c.order;
    }
    // With no options declared, the header and its newline are the entire output.
    EXPECT_EQ(help(OptionParser(), trux::OPT_ORDER_NAME, trux::OPT_PRINT_BELOW, "Usage:"), "Usage:\n");
}

TEST(OptionHelp, LeadsTagsAndEnumValues)
{
    OptionParser pm(trux::OPT_BOOL_PLUS_MINUS);
    pm.add_option("v", trux::OPT_BOOL, "h");
    pm.add_option("e", trux::OPT_ENUM, "mode");
    // The values are added in reverse on purpose: the listing puts "fast" first, so it does not
    // follow the order of addition.
    pm.add_enum_value("e", "slow", 2, "careful");
    pm.add_enum_value("e", "fast", 1, "quick");
    // This help text does not appear in the listing; the line ends right after the option, without
    // a tab.
    pm.add_option("f", trux::OPT_FLAG, "deprecated");
    pm.add_option("x", trux::OPT_FLOAT, "r");
    EXPECT_EQ(help(pm, trux::OPT_ORDER_ADDED, trux::OPT_PRINT_TAB),
              " (+|-)v\th\n -e=ENUM\tmode\nPossible values:\n- fast : quick\n- slow : careful\n"
              " -f\n -x=FLOAT\tr\n");
    // When Booleans take a value, the lead shows a "=BOOL" tag in place of the optional prefix.
    OptionParser bv(trux::OPT_BOOL_VALUE);
    bv.add_option("v", trux::OPT_BOOL, "h");
    EXPECT_EQ(help(bv, trux::OPT_ORDER_ADDED, trux::OPT_PRINT_TAB), " -v=BOOL\th\n");
}

TEST(OptionHelp, WrappingBelowAndInColumns)
{
    OptionParser p;
    p.add_option("a", trux::OPT_INT, "");
    // The trailing newline opens another, empty paragraph, which prints as a line of indentation
    // only. An empty help text likewise leaves one such line.
    p.add_option("b", trux::OPT_INT, "one\n");
    // Each printed word carries a following blank, so these words take 70 and 71 columns. Neither
    // fits behind the short word before it, and the broken line keeps its trailing blank.
    std::string word69(69, 'w');
    std::string word70(70, 'x');
    p.add_option("c", trux::OPT_INT, "go " + word70 + " end " + word69);
    const std::string ind(10, ' ');
    EXPECT_EQ(help(p, trux::OPT_ORDER_ADDED, trux::OPT_PRINT_BELOW),
              " -a=INT\n" + ind + "\n" +
              " -b=INT\n" + ind + "one\n" + ind + "\n" +
              " -c=INT\n" + ind + "go \n" + ind + word70 + " \n" + ind + "end \n" + ind + word69 + " \n");
    // A long word first in its paragraph is preceded by an empty line.
    OptionParser q;
    q.add_option("d", trux::OPT_INT, word70 + " tail");
    EXPECT_EQ(help(q, trux::OPT_ORDER_ADDED, trux::OPT_PRINT_BELOW),
              " -d=INT\n" + ind + "\n" + ind + word70 + " \n" + ind + "tail \n");

    // Columns: widest entry "name" + tag width; help starts at column L + 3.
    OptionParser c;
    c.add_option("long_name", trux::OPT_STR, "first");
    // The lead " -s=INT" is 7 characters long, so 9 blanks fill it up to the common width of 16.
    c.add_option("s", trux::OPT_INT, "second");
    // L = 9 + 4 = 13: help starts in column 16.
    EXPECT_EQ(help(c, trux::OPT_ORDER_ADDED, trux::OPT_PRINT_COLUMNS),
              " -long_name=STR first\n -s=INT         second\n");
    // A Boolean under style 0 has a 7-character lead but counts 4: no gap.
    OptionParser b;
    // The width is 8 + 4 + 3 = 15, and the printed lead is 7 + 8 = 15 characters, which uses up
    // the gap.
    b.add_option("flagname", trux::OPT_BOOL, "text");
    EXPECT_EQ(help(b, trux::OPT_ORDER_ADDED, trux::OPT_PRINT_COLUMNS), " -[no_]flagnametext\n");
    // An entry wider than column 77 leaves a negative width: even a one-letter
    // help text then goes on its own line after an empty one.
    OptionParser w;
    // Here L is 80 + 4 = 84, so the help text is indented by 87 blanks.
    const std::string name80(80, 'n');
    w.add_option(name80, trux::OPT_INT, "a");
    EXPECT_EQ(help(w, trux::OPT_ORDER_ADDED, trux::OPT_PRINT_COLUMNS),
              " -" + name80 + "=INT \n" + std::string(87, ' ') + "a \n");
}

} // namespace

/*
 * Drives the option setter end to end: values come in as explicit options or as configuration
 * text, update_config writes them into a record, and dump turns a record back into text. Several
 * tests walk the option table, so they pick up a new key by themselves. Errors come at two stages:
 * set_option throws on an unknown key or malformed value, while values out of bounds and bad
 * entries of a loaded text surface only from update_config. Options stay stored in a setter, so
 * cases that must not influence each other use a fresh one.
 */
#include "smt/utils/configurationsetter.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using trux::Configuration;
using trux::ConfigurationSetter;
using trux::ConfigOptionInfo;

struct Setter : ConfigurationSetter {
    Setter() { initialize_options(); }
};

// With an empty section name the text is bare "key = value" lines; any other name is written first
// as a header, so "sec" gives "[sec]" above the first key.
std::string dump_text(const Configuration &c, const std::string &section = "")
{
    std::ostringstream out;
    ConfigurationSetter::dump(&c, out, section);
    return out.str();
}

// A newline at the end of the text adds no empty element: "a\nb\n" gives two lines, so the size of
// the result is the number of lines dumped.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Returns "" or the error text of update_config.
std::string update(ConfigurationSetter &s, Configuration &c)
{
    // An error text does not mean that the record is unchanged, since keys handled before the
    // failing one are already written. Exceptions of other types pass through to the calling test.
    try {
        s.update_config(&c);
    } catch (const trux::Exception &e) {
        return e.get_msg();
    }
    return "";
}

TEST(ConfigurationTable, EveryKeyIsRegisteredWithItsDefault)
{
    size_t n;
    const ConfigOptionInfo *t = ConfigurationSetter::option_table(&n);
    // Adding or removing a key changes this number, and also the 140 lines expected in
    // DumpOfDefaultRecord if the key is dumped.
    ASSERT_EQ(n, 143u);
    Setter s;
    Configuration fresh;
    std::vector<std::string> dumped = lines_of(dump_text(fresh));
    std::set<std::string> keys;
    // A set makes the lookup below independent of the order of the dump, which DumpOfDefaultRecord
    // checks.
    std::set<std::string> dumped_lines(dumped.begin(), dumped.end());
    for (size_t i = 0; i < n; ++i) {
        keys.insert(t[i].key);
        EXPECT_TRUE(s.parser().has_option(t[i].key)) << t[i].key;
        EXPECT_FALSE(std::string(t[i].help).empty()) << t[i].key;
        if (t[i].dump_rank >= 0) {
            // The dump of a fresh record shows the table's default.
            EXPECT_EQ(dumped_lines.count(std::string(t[i].key) + " = " + t[i].default_text), 1u)
                << t[i].key;
        }
    }
    // The set collapses equal keys, so equal sizes prove that no key stands in the table twice.
    EXPECT_EQ(keys.size(), n);
    // Non-dumped keys: setting the default text leaves a fresh record as is.
    Setter d;
    for (size_t i = 0; i < n; ++i) d.set_option(t[i].key, t[i].default_text, 0);
    Configuration c;
    EXPECT_EQ(update(d, c), "");
    EXPECT_EQ(dump_text(c), dump_text(fresh));
    // theory.euf.low_priority has no line in the dump, so comparing dumps says nothing about its
    // value and the record has to be read directly.
    EXPECT_EQ(c.theory.euf.low_priority, false);
    EXPECT_EQ(c.theory.la.interpolation_laz_split_mixed_eq, true);
    EXPECT_EQ(c.theory.na.div_by_zero_mode, 1);
}

// Help texts that the solver's users see word for word; the table keeps
// their spacing, their inner quotes and their missing final stops.
TEST(ConfigurationTable, HelpTextsAsWritten)
{
    Setter s;
    const std::pair<const char *, const char *> texts[] = {
        {"verbosity", "Set the vebosity level."},
        {"debug.api_call_trace",
         "Enable API call tracing facility. Possible values are:\n- 0 : turn off tracing\n- 1 : trace as an SMT-LIB "
         "v2 script (with global declarations)\n- 2 : trace as a C source file\n- 3 : trace as an SMT-LIB v2 script "
         "(with scoped declarations)"},
        {"preprocessor.ite_minimization", "Controls the use of agressive ite_minimization"},
        {"dpll.preprocessor.mode", "Selects which SAT-level preprocessing mode to use. Possible values are:\n- 0 : "
                                   "off\n- 1 : preprocessing\n- 2 : inprocessing."},
        {"theory.la.pivoting_greedy_threshold",
         "Threshold for switching from a \"greedy\" pivoting strategy to the Bland's rule in the Simplex. A value of "
         "0 means to use a value proportional to the number of problem variables."},
        {"theory.bv.interpolation_mode",
         "Interpolation technique to use for bit-vectors. Possible values are:\n- 0 : equality substitution + LA(Z) "
         "encoding  + bit-level interpolation\n- 1 : LA(Z) encoding + bit-level interpolation\n- 2 : bit-level "
         "interpolation only\n- 3 : LA(Z) encoding + equality substitution + bit-level interpolation\n- 4 : equality "
         "substitution + bit-level interpolation."},
        {"theory.bv.lazydpll.restart_strategy",
         "\"dpll.restart_strategy\" option for the inner DPLL solver used by BV in lazy mode."},
        {"theory.fp.dpll.ghost_filtering", "\"dpll.ghost_filtering\" option for the inner DPLL solver used by FP."},
        {"theory.fp.acdcl_conflict_generalization",
         "Select the kind of conflict generalization to use in the ACDCL-based solver. Possible values are:\n- 0: no "
         "conflict analysis or generalization\n- 1: conflict-driven learning and backjumping, but no "
         "generalization\n- 2: 1 + cheap conflict generalization\n- 3: 1 + aggressive conflict generalization."},
        {"theory.euf.enabled", "if false, the EUF solver will be disabled."},
    };
    for (const auto &[key, text] : texts) EXPECT_EQ(s.parser().get_option_help(key), text) << key;
}

TEST(ConfigurationTable, EveryKeyAcceptsItsBoundsAndRejectsBeyond)
{
    size_t n;
    const ConfigOptionInfo *t = ConfigurationSetter::option_table(&n);
    for (size_t i = 0; i < n; ++i) {
        const ConfigOptionInfo &o = t[i];
        // Each case pairs a value text with whether update_config has to accept it.
        std::vector<std::pair<std::string, bool>> cases;
        switch (o.check) {
        case ConfigOptionInfo::RANGE:
            // With bounds 0 and 2, for example, "0" and "2" must pass and "3" must fail. Only the
            // upper side is overstepped.
            cases = {{std::to_string(int(o.lo)), true}, {std::to_string(int(o.hi)), true},
                     {std::to_string(int(o.hi) + 1), false}};
            break;
        case ConfigOptionInfo::NONZERO: cases = {{"1", true}, {"0", false}}; break;
        case ConfigOptionInfo::MIN:
            cases = {{std::to_string(int(o.lo)), true}};
            // A lower bound of 0 has no failing case: "-1" is malformed for an integer key, so
            // set_option would throw before the bound is looked at.
            if (o.lo > 0) cases.push_back({std::to_string(int(o.lo) - 1), false});
            break;
        case ConfigOptionInfo::MAX:
            // The texts are literals for an upper bound of 1.0 and are not built from o.hi. The
            // assert keeps integer keys away from them, because "1.5" is no integer.
            ASSERT_EQ(o.kind, ConfigOptionInfo::FLOAT) << o.key;
            cases = {{"1.0", true}, {"0", true}, {"1.5", false}};
            break;
        default:
            // Keys without a check still need texts that parse for their kind. 2147483647 is the
            // largest signed 32-bit value, so it fits signed and unsigned fields alike.
            if (o.kind == ConfigOptionInfo::BOOL) cases = {{"true", true}, {"false", true}};
            else if (o.kind == ConfigOptionInfo::FLOAT) cases = {{"0.5", true}, {"2", true}};
            else if (o.kind == ConfigOptionInfo::STR || o.kind == ConfigOptionInfo::LOGS) cases = {{"", true}, {"x", true}};
            else cases = {{"0", true}, {"2147483647", true}};
        }
        for (const auto &[text, ok] : cases) {
            Setter s;
            s.set_option(o.key, text, 0);
            Configuration c;
            std::string err = update(s, c);
            if (ok) {
                EXPECT_EQ(err, "") << o.key << "=" << text;
            } else {
                // rfind with start position 0 can match only at the front, which makes this a
                // prefix test. The printed value after the prefix is left open, as it need not be
                // spelled like the text that was set.
                EXPECT_EQ(err.rfind(std::string("invalid value for option ") + o.key + ": " + o.key + ", value: ", 0), 0u)
                    << o.key << "=" << text << " -> " << err;
            }
        }
    }
}

TEST(ConfigurationSetter, ErrorsAndMessages)
{
    Setter s;
    // These all fail in set_option already, before a record is involved. They show that booleans
    // are case-sensitive and that float values take no exponent.
    struct Case { const char *key; const char *value; const char *err; } cases[] = {
        {"nosuchkey", "1", "unknown option: nosuchkey, value: 1"},
        {"verbosity", "-1", "bad value for option: verbosity, value: -1"},
        {"model_generation", "TRUE", "bad value for option: model_generation, value: TRUE"},
        {"dpll.restart_geometric_factor", "1e3", "bad value for option: dpll.restart_geometric_factor, value: 1e3"},
    };
    for (const auto &c : cases) {
        try {
            s.set_option(c.key, c.value, 0);
            ADD_FAILURE() << c.key;
        } catch (const trux::OptionParser::error &e) {
            EXPECT_EQ(e.get_msg(), c.err);
        }
    }
    Configuration c;
    // The value 1 is set beforehand so that the check after the failed update can tell an
    // untouched field from one overwritten with the refused 4.
    c.unsat_core_generation = 1;
    s.set_option("unsat_core_generation", "4", 0);
    EXPECT_EQ(update(s, c), "invalid value for option unsat_core_generation: unsat_core_generation, value: 4");
    EXPECT_EQ(c.unsat_core_generation, 1);
    Setter f;
    f.set_option("dpll.branching_random_frequency", "1.5", 0);
    EXPECT_EQ(update(f, c), "invalid value for option dpll.branching_random_frequency: "
                            "dpll.branching_random_frequency, value: 1.5");
    // Keys before the failing one keep their new values.
    Setter g;
    g.set_option("debug.api_call_trace", "2", 0);
    // The update fails on this 0. debug.api_call_trace is handled earlier and is already 2 by
    // then, while theory.arr.mode is handled later and stays 0, so a caller that gets an error
    // holds a partly updated record.
    g.set_option("random_seed", "0", 0);
    g.set_option("theory.arr.mode", "1", 0);
    Configuration d;
    EXPECT_NE(update(g, d), "");
    EXPECT_EQ(d.debug.api_call_trace, 2);
    EXPECT_EQ(d.theory.arr.mode, 0);
}

// Integer values are plain digits for every integer key, signed field or
// not: a sign is a malformed value and leaves the key as it was.
TEST(ConfigurationSetter, IntegerValuesHaveNoSign)
{
    size_t n;
    const ConfigOptionInfo *t = ConfigurationSetter::option_table(&n);
    Setter s;
    for (size_t i = 0; i < n; ++i) {
        const ConfigOptionInfo &o = t[i];
        if (o.kind != ConfigOptionInfo::INT && o.kind != ConfigOptionInfo::UINT) continue;
        // Besides signs, this covers a lone "-" and the empty text, which have no digits, and "
        // 1", whose leading space is not trimmed.
        for (const char *text : {"-1", "-", "+1", " 1", ""}) {
            try {
                s.set_option(o.key, text, 0);
                ADD_FAILURE() << o.key << "=" << text;
            } catch (const trux::OptionParser::error &e) {
                EXPECT_EQ(e.get_msg(), std::string("bad value for option: ") + o.key + ", value: " + text);
            }
        }
    }
    Configuration c;
    // A refused value must not be stored in the setter. The update therefore reports nothing, and
    // this preset 1 survives it.
    c.theory.arr.mode = 1;
    EXPECT_EQ(update(s, c), "");
    EXPECT_EQ(c.theory.arr.mode, 1);
    // The lambda is called on the spot to dump a fresh record with the same single change, which
    // extends the comparison from one key to the whole dump.
    EXPECT_EQ(dump_text(c), [] { Configuration d; d.theory.arr.mode = 1; return dump_text(d); }());

    // The enumerations of the array engine and of dynamic Ackermannisation
    // are checked on both ends, also when a large number wraps below 0.
    for (const char *key : {"theory.arr.mode", "theory.euf.dyn_ack"}) {
        // 4294967295 is 2^32 - 1 and turns into -1 in a signed 32-bit field, where a test of the
        // upper bound alone would accept it; 3 covers the upper end.
        for (const char *text : {"3", "4294967295"}) {
            Setter u;
            u.set_option(key, text, 0);
            Configuration d;
            std::string err = update(u, d);
            EXPECT_EQ(err.rfind(std::string("invalid value for option ") + key + ": " + key + ", value: ", 0), 0u)
                << key << "=" << text << " -> " << err;
        }
    }
}

// A key held at level 0 keeps its value against a configuration text, whose
// value for it is still checked and reported when malformed.
TEST(ConfigurationSetter, LevelZeroWinsButTextIsChecked)
{
    Setter s;
    std::istringstream text("verbosity = 2\nrandom_seed = x\nmodel_generation = true\n");
    // The text is stored at level 2 and the options below at level 0. The lower level wins, so
    // verbosity ends as 5 and not as 2.
    s.load(text, 2);
    s.set_option("verbosity", "5", 0);
    s.set_option("random_seed", "7", 0);
    Configuration c;
    // load only collects the entries, so the malformed x is reported here, even though 7 from
    // level 0 replaces it. The error does not stop the rest: model_generation from the same text
    // is still applied.
    EXPECT_EQ(update(s, c), "1 error(s) while parsing the configuration file:\n"
                            "bad value for option: random_seed, value: x");
    EXPECT_EQ(c.verbosity, 5u);
    EXPECT_EQ(c.random_seed, 7);
    EXPECT_TRUE(c.model_generation);
}

TEST(ConfigurationSetter, Implications)
{
    // The three flags are the values expected after the update. An implied value can override an
    // explicit one: interpolation turns proof_generation on although the first row sets it to
    // false. It can also give way: store_tlemmas follows from unsat_core_generation = 2, but an
    // explicit false stands.
    struct Case {
        std::vector<std::pair<const char *, const char *>> set;
        bool proof, toplevel, tlemmas;
    } cases[] = {
        {{{"interpolation", "true"}, {"proof_generation", "false"}}, true, false, false},
        {{{"interpolation", "false"}, {"preprocessor.toplevel_propagation", "true"}}, false, true, false},
        {{{"bool_model_generation", "true"}}, false, false, false},
        {{{"unsat_core_generation", "1"}}, true, false, false},
        {{{"unsat_core_generation", "2"}}, false, false, true},
        {{{"unsat_core_generation", "2"}, {"dpll.store_tlemmas", "false"}}, false, false, false},
        {{{"unsat_core_generation", "3"}}, false, false, false},
    };
    for (const auto &c : cases) {
        Setter s;
        for (const auto &[k, v] : c.set) s.set_option(k, v, 0);
        Configuration r;
        ASSERT_EQ(update(s, r), "");
        EXPECT_EQ(r.proof_generation, c.proof) << c.set[0].first;
        EXPECT_EQ(r.preprocessor.toplevel_propagation, c.toplevel) << c.set[0].first;
        EXPECT_EQ(r.dpll.store_tlemmas, c.tlemmas) << c.set[0].first;
    }
}

TEST(ConfigurationSetter, LogSections)
{
    // "ALL" on its own gives the empty list, but next to other names it is a name like them. The
    // text is split at each comma without trimming, so "a, b" yields " b" with its space, and an
    // empty text yields one empty name.
    struct Case { const char *text; std::vector<std::string> want; } cases[] = {
        {"ALL", {}}, {"ALL,x", {"ALL", "x"}}, {"a, b", {"a", " b"}}, {"", {""}}, {"a,,b", {"a", "", "b"}},
    };
    for (const auto &c : cases) {
        Setter s;
        s.set_option("debug.log_sections", c.text, 0);
        Configuration r;
        ASSERT_EQ(update(s, r), "");
        EXPECT_EQ(r.debug.log_sections, c.want) << c.text;
    }
}

TEST(ConfigurationText, HeadersEntriesAndSections)
{
    Setter s;
    std::istringstream text(
        "  # comment\n"
        "a = b = c\n"
        "lonely\n"
        "[default]\n"
        "verbosity = 2\n"
        "[x, y]\n"
        "random_seed = 7\n"
        "[x]\n"
        "model_generation = true\n");
    // Keys are not checked while loading: "a" and "lonely" are no options, yet they become
    // entries. The first "=" splits a line, so the value of "a" keeps the second one, and a line
    // without "=" gets an empty value.
    s.load(text, 2);
    const auto *global = s.section_entries("");
    ASSERT_NE(global, nullptr);
    ASSERT_EQ(global->size(), 3u);
    EXPECT_EQ((*global)[0].key, "a");
    EXPECT_EQ((*global)[0].value, "b = c");
    EXPECT_EQ((*global)[1].key, "lonely");
    EXPECT_EQ((*global)[1].value, "");
    EXPECT_EQ((*global)[2].level, 2);
    // A header that names a section again adds to it: x holds the entry shared through [x, y] and
    // the one under the later [x], while y holds just the shared one.
    ASSERT_EQ(s.section_entries("x")->size(), 2u);
    ASSERT_EQ(s.section_entries("y")->size(), 1u);
    EXPECT_EQ(s.section_entries("y")->at(0).value, "7");

    // Inside a list of names "default" is a section like any other: its
    // entries stay out of the unnamed section.
    Setter l;
    std::istringstream listed("[a, default]\nverbosity = 4\n[default]\nrandom_seed = 3\n");
    l.load(listed, 2);
    ASSERT_NE(l.section_entries("default"), nullptr);
    EXPECT_EQ(l.section_entries("default")->at(0).value, "4");
    EXPECT_EQ(l.section_entries("a")->size(), 1u);
    // Standing alone, [default] leads back to the unnamed section, so random_seed lands there and
    // the listed verbosity does not.
    ASSERT_EQ(l.section_entries("")->size(), 1u);
    EXPECT_EQ(l.section_entries("")->at(0).key, "random_seed");

    const char *bad[] = {"[x", "[", "[]", "[ ]", "[a,,b]", "[a, ]"};
    for (const char *b : bad) {
        Setter t;
        // The second verbosity line must never be stored, because load throws at the bad header
        // between the two. A count of 1 in the unnamed section shows that reading stopped there.
        std::istringstream in(std::string("verbosity = 1\n") + b + "\nverbosity = 2\n");
        try {
            t.load(in, 2);
            ADD_FAILURE() << b;
        } catch (const trux::OptionParser::error &e) {
            EXPECT_EQ(e.get_msg(), std::string("bad format of configuration file: ") + b + ", value: ");
        }
        EXPECT_EQ(t.section_entries("")->size(), 1u);  // entries before it stay
    }
}

TEST(ConfigurationText, ActiveSectionLevelsAndWarning)
{
    Setter s;
    std::istringstream text(
        "verbosity = 2\n"
        "foo = 1\n"
        "model_generation\n"
        "theory.fp.mode # note = 1\n"
        "[fast]\n"
        "verbosity = 3\n"
        "random_seed = 9\n"
        "printer.defines_prefix\n");
    s.load(text, 2);
    s.set_active_config("fast");
    s.set_option("random_seed", "11", 0);  // level 0 wins over the text
    Configuration c;
    std::string err = update(s, c);
    // An empty value is malformed for the boolean model_generation but fine for the string
    // printer.defines_prefix, so only the former is reported. A "#" starts a comment only at the
    // front of a line; further in, it becomes part of the key.
    EXPECT_EQ(err, "3 error(s) while parsing the configuration file:\n"
                   "unknown option: foo, value: 1\n"
                   "bad value for option: model_generation, value: \n"
                   "unknown option: theory.fp.mode # note, value: 1");
    EXPECT_EQ(c.verbosity, 3u);  // active section applied after the global one
    EXPECT_EQ(c.random_seed, 11);
    EXPECT_EQ(c.printer.defines_prefix, "");
    // A missing active section is not an error; the default text holds nothing.
    Setter d;
    d.load_default();
    d.set_active_config("nothing");
    Configuration e;
    EXPECT_EQ(update(d, e), "");
    EXPECT_EQ(dump_text(e), dump_text(Configuration()));
}

TEST(ConfigurationText, DumpOfDefaultRecord)
{
    Configuration c;
    std::vector<std::string> lines = lines_of(dump_text(c));
    // Three fewer than the 143 keys of the table.
    ASSERT_EQ(lines.size(), 140u);
    EXPECT_EQ(lines[0], "verbosity = 0");
    EXPECT_EQ(lines[1], "proof_generation = false");
    // Appending " = " keeps a key from matching a longer one that starts with it, as
    // debug.api_call_trace would match debug.api_call_trace_filename. The result is signed because
    // index 0 is a real hit and -1 marks a missing key.
    auto pos = [&lines](const std::string &prefix) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].rfind(prefix + " = ", 0) == 0) return long(i);
        return -1L;
    };
    EXPECT_NE(pos("random_seed"), -1);
    EXPECT_EQ(lines[pos("random_seed")], "random_seed = 91648253");
    EXPECT_EQ(lines[pos("debug.log_sections")], "debug.log_sections = ");
    EXPECT_EQ(pos("theory.euf.low_priority"), -1);
    // Neighbours are compared by relative position, so keys added elsewhere in the dump do not
    // disturb these checks.
    EXPECT_EQ(pos("dpll.allsat_allow_duplicates"), pos("dpll.allsat_minimize_model") + 1);
    EXPECT_EQ(pos("dpll.preprocessor.mode"), pos("dpll.proof_simplification") + 1);
    EXPECT_EQ(pos("theory.bv.div_by_zero_mode"), pos("theory.bv.enabled") + 1);
    EXPECT_LT(pos("theory.euf.enabled"), pos("theory.la.enabled"));
    EXPECT_LT(pos("theory.bv.enabled"), pos("theory.arr.enabled"));
    EXPECT_EQ(lines[pos("dpll.branching_random_frequency")], "dpll.branching_random_frequency = 0.001");
    EXPECT_EQ(dump_text(c, "sec").rfind("[sec]\nverbosity = 0\n", 0), 0u);
}

// Dump, read back, same record: values of float keys pass through binary32.
TEST(ConfigurationText, RoundTrip)
{
    Configuration a;
    a.verbosity = 3;
    // Reading back applies the implications again. If proof_generation were left false here,
    // interpolation would turn it on in b and the two dumps would differ.
    a.interpolation = true;
    a.proof_generation = true;
    a.preprocessor.toplevel_propagation = false;
    // The empty list is written as ALL, the inverse of how LogSections reads it.
    a.debug.log_sections.clear();
    // The value contains " = " itself and survives because a line is split at its first "=".
    a.debug.api_call_trace_filename = "trace = file.smt2";
    a.theory.fp.bv.lazydpll.restart_geometric_factor = 2.25;
    a.dpll.branching_random_frequency = 0.00001;  // written without exponent
    // This lies above 2147483647, so a detour through a signed 32-bit value would print
    // -294967296.
    a.theory.la.lazy_expl_threshold = 4000000000u;
    a.theory.euf.dyn_ack_threshold = 4000000001u;  // unsigned keys dump unsigned
    a.theory.euf.dyn_ack_limit = 4294967295u;
    a.theory.fp.bv.bit_blast_mode = 0;
    std::string text = dump_text(a, "mine");
    EXPECT_NE(text.find("theory.euf.dyn_ack_threshold = 4000000001\n"), std::string::npos);
    EXPECT_NE(text.find("theory.euf.dyn_ack_limit = 4294967295\n"), std::string::npos);
    EXPECT_NE(text.find("dpll.branching_random_frequency = 0.00001\n"), std::string::npos);
    EXPECT_NE(text.find("debug.log_sections = ALL\n"), std::string::npos);

    Setter s;
    std::istringstream in(text);
    s.load(in, 2);
    // The dump stands under the header [mine], and without this call its entries would not be
    // applied.
    s.set_active_config("mine");
    Configuration b;
    ASSERT_EQ(update(s, b), "");
    EXPECT_EQ(dump_text(b, "mine"), text);
    EXPECT_TRUE(b.debug.log_sections.empty());
    EXPECT_EQ(b.debug.api_call_trace_filename, "trace = file.smt2");
    EXPECT_EQ(b.theory.la.lazy_expl_threshold, 4000000000u);
    EXPECT_EQ(b.theory.euf.dyn_ack_threshold, 4000000001u);
    EXPECT_EQ(b.theory.euf.dyn_ack_limit, 4294967295u);
    EXPECT_EQ(b.theory.fp.bv.bit_blast_mode, 0);
    // 0.00001 has no exact binary32 form, so b holds the nearest float widened to double, not the
    // double that was in a. 2.25 is exact in binary32 and comes back unchanged.
    EXPECT_EQ(b.dpll.branching_random_frequency, double(0.00001f));
    EXPECT_EQ(b.theory.fp.bv.lazydpll.restart_geometric_factor, 2.25);
}

} // namespace

namespace {

// Random valid values for every key, set through the setter, survive a dump
// and a reload: the reloaded record dumps to the same text.
TEST(ConfigurationText, RandomRecordsRoundTrip)
{
    size_t n;
    const ConfigOptionInfo *t = ConfigurationSetter::option_table(&n);
    // The fixed seed makes a failing round repeat on the next run of the same build.
    std::mt19937 rng(12345);
    for (int round = 0; round < 20; ++round) {
        Setter s;
        for (size_t i = 0; i < n; ++i) {
            const ConfigOptionInfo &o = t[i];
            std::string v;
            switch (o.kind) {
            case ConfigOptionInfo::BOOL: v = rng() % 2 ? "true" : "false"; break;
            case ConfigOptionInfo::FLOAT: {
                unsigned limit = o.check == ConfigOptionInfo::MAX ? 1000 : 100000;
                v = std::to_string(rng() % (limit + 1) / 1000) + "." + std::to_string(rng() % 1000);
                // The general form above can exceed a bound of 1.0 even with limit 1000: a draw of
                // 1000 gives the whole part 1, and a fraction follows. Bounded keys therefore get
                // a value that starts with "0.".
                if (o.check == ConfigOptionInfo::MAX) v = "0." + std::to_string(rng() % 100000);
                break;
            }
            case ConfigOptionInfo::STR: v = rng() % 2 ? "" : "name = x" + std::to_string(rng() % 9); break;
            case ConfigOptionInfo::LOGS: {
                // The choices include an empty name in front and a name with a leading space,
                // which the dump must keep for the reload to split them the same way.
                const char *opts[] = {"ALL", "", "a,b", "SAT, LA", ",x"};
                v = opts[rng() % 5];
                break;
            }
            default:
                if (o.check == ConfigOptionInfo::RANGE) {
                    // The remainder covers both ends: for bounds 0 and 2 it is taken modulo 3 and
                    // gives 0, 1 or 2.
                    v = std::to_string(int(o.lo) + int(rng() % unsigned(o.hi - o.lo + 1)));
                } else {
                    // Starting at 1 avoids 0, which NONZERO keys refuse.
                    v = std::to_string(1 + rng() % 100000);
                }
            }
            s.set_option(o.key, v, 0);
        }
        Configuration a;
        ASSERT_EQ(update(s, a), "");
        // The dump is taken after the update, so float rounding and implied values are already in
        // it, and the reload must change nothing more.
        std::string text = dump_text(a);
        Setter r;
        std::istringstream in(text);
        r.load(in, 2);
        Configuration b;
        ASSERT_EQ(update(r, b), "");
        EXPECT_EQ(dump_text(b), text);
    }
}

} // namespace

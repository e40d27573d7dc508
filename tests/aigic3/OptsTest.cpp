/*
 * Checks the option table, the help text and the lookup of proving engines by name. Options are
 * set and read as strings through their flags, and the tests compare them with the typed members
 * behind those flags. The last test creates engines on a tiny circuit and checks which setters
 * they accept, without running a proof.
 */
#include <gtest/gtest.h>

#include <sstream>

#include <memory>

#include "aigic3/model.h"
#include "aigic3/opts.h"
#include "aigic3/prover.h"
#include "ic3_oracle.h"

using namespace grendal;

namespace {

// Turns the exception of a failed set into its message, so that one comparison covers both
// outcomes; an empty string means nothing was thrown.
std::string set_error(Options& o, const std::string& n, const std::string& v) {
    try {
        o.set(n, v);
    } catch (const Options::error& e) {
        return e.what();
    }
    return "";
}

TEST(Options, SetAndGet) {
    Options o;
    // The short flag and "-maxdepth" share one member, so a value set through one is read through
    // the other.
    EXPECT_TRUE(o.set("-k", "12"));
    EXPECT_EQ(o.maxdepth, 12);
    EXPECT_EQ(o.get("-maxdepth"), "12");
    EXPECT_EQ(set_error(o, "-maxdepth", ""), "missing argument for option-maxdepth");
    // Boolean options are read as numbers: "true" has no leading digits and gives false, while any
    // nonzero number such as 2 gives true.
    o.set("-reduce-inv", "true");
    EXPECT_FALSE(o.reduce_inv);
    o.set("-reduce-inv", "2");
    EXPECT_TRUE(o.reduce_inv);
    // Leading blanks are skipped and reading stops at the first character that does not fit, so "
    // -3x" yields -3.
    o.set("-v", " -3x");
    EXPECT_EQ(o.verb, -3);
    o.set("-paramic3-params-prob-err", "0.5");
    EXPECT_EQ(o.get("-paramic3-params-prob-err"), "0.5");
    o.set("-paramic3-params-prob-err", "0.000001");
    // Values come back formatted from the number, not as the text that was set.
    EXPECT_EQ(o.get("-paramic3-params-prob-err"), "1e-06");
    o.set("-paramic3-params-list", "");
    EXPECT_EQ(o.get("-paramic3-params-list"), "");
    EXPECT_EQ(Options().get("-paramic3-params-prob-err"), "0");
    EXPECT_EQ(o.get("-s"), "zsat");
    EXPECT_EQ(set_error(o, "-a", "l2s-ic3"), "");
    EXPECT_EQ(o.algorithm, "l2s-ic3");
    EXPECT_EQ(set_error(o, "-a", "l2s-bmc"), "unknown algorithm `l2s-bmc'");
    // A refused name leaves the earlier choice in place.
    EXPECT_EQ(o.algorithm, "l2s-ic3");
    EXPECT_EQ(set_error(o, "-s", "quillsat"), "unknown solver `quillsat'");
    EXPECT_EQ(o.solver, "zsat");
    EXPECT_EQ(set_error(o, "-nope", "1"), "unknown option `-nope'");
    EXPECT_THROW(o.get("-nope"), Options::error);
    // A copy's table refers to the copy's own members.
    Options c(o);
    c.set("-k", "3");
    EXPECT_EQ(o.maxdepth, 12);
    EXPECT_EQ(c.maxdepth, 3);
    EXPECT_TRUE(c.parse({"-u", "7", "-a", "bmc"}).empty());
    EXPECT_EQ(c.ic3_unroll, 7);
    EXPECT_EQ(c.algorithm, "bmc");
    EXPECT_THROW(c.parse({"-h"}), Options::error);
    EXPECT_EQ(Options().tsim_steps, 200);
    EXPECT_TRUE(Options().td_bmc_check);
}

TEST(Options, Help) {
    Options o;
    // Set to a value other than the default, to show that the help prints defaults: the seed line
    // below must still say 42.
    o.set("-seed", "5");
    std::ostringstream out;
    o.print_help(out, "");
    std::string h = out.str();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Names are indented one column past the description: "  -a ALGORITHM : " is 17 wide, hence 18
    // spaces.
    EXPECT_EQ(h.rfind("  -a ALGORITHM : select algorithm to use. Available algorithms:\n" +
                          std::string(18, ' ') + "ic3\n", 0),
              0u);
    EXPECT_NE(h.find("  -s SOLVER : select SAT solver to use. Available solvers:\n" + std::string(15, ' ') +
                     "zsat\n"),
              std::string::npos);
    size_t a = h.find("  -aic3-ref-bmc B, -z B : if nonzero, use BMC for abstraction refinement in aic3 [default: 1]\n");
    size_t b = h.find("  -aic3-ref-bmc-maxiter N : ");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    // The shorter flag must be listed before the longer one that extends it.
    EXPECT_LT(a, b);
    EXPECT_NE(h.find("  -seed N, -S N : set random seed [default: 42]\n"), std::string::npos);
    EXPECT_EQ(h.find("tsim"), std::string::npos);
}

TEST(Prover, Names) {
    auto n = Prover::getnames();
    ASSERT_EQ(n.size(), 21u);
    EXPECT_EQ(n.front(), "ic3");
    EXPECT_EQ(n.back(), "rlive");
    EXPECT_EQ(std::count(n.begin(), n.end(), "IC3"), 0);
    Options o;
    // Names are case sensitive, and an unknown one gives null rather than an exception. The null
    // model does not matter here, as no engine is built.
    EXPECT_EQ(Prover::get("IC3", o, nullptr, 0), nullptr);
    EXPECT_EQ(Prover::get("l2s-bmc", o, nullptr, 0), nullptr);
    EXPECT_EQ(Prover::get("l2s-rarity", o, nullptr, 0), nullptr);
}

// Which engines keep a search-bound callback, a region callback and initial
// clauses, and which answer with the defaults (false), on a one-latch
// circuit whose latch is the bad output.
TEST(Prover, EnginesTakeWhatTheyUse) {
    ic3_test::Rec r;
    // One latch, literal 2, whose next value is its own negation, with that latch as the only
    // output.
    ASSERT_EQ(ic3_test::read_aag_text(r.r, "aag 1 0 1 1 0\n2 3\n2\n"), nullptr);
    struct Bound : Prover::SearchBoundCallback {
        int operator()(int) const override { return 0; }
    } bound;
    struct Region : Prover::ParamRegionCallback {
        bool operator()(const std::vector<Aig>&) override { return true; }
        bool operator()(int) override { return true; }
    } region;
    struct Row {
        const char* name;
        // Expected return value of each setter; true means that the engine keeps what it is given.
        bool search, region, clauses;
    } rows[] = {
        {"ic3", true, false, true},          {"aic3", true, false, true},      {"paramic3", true, true, true},
        {"bmc", true, false, false},         {"parambmc", true, true, false},  {"parambmcic3", false, true, false},
        {"ind", true, false, false},         {"itp", true, false, false},      {"itps", true, false, false},
        {"dar", true, false, false},         {"avy", true, false, false},      {"l2s-ic3", true, false, false},
        {"l2s-paramic3", true, false, false}, {"rlive", true, false, false},   {"rarity", false, false, false},
    };
    for (const Row& row : rows) {
        // Each engine gets fresh options and a fresh model. Both are declared before the prover,
        // so they are destroyed after it.
        Options o;
        Model m(&o);
        ASSERT_TRUE(m.init_from_aiger(r.r));
        std::unique_ptr<Prover> p(Prover::get(row.name, o, &m, 0));
        ASSERT_NE(p, nullptr) << row.name;
        EXPECT_EQ(p->set_search_bound_callback(&bound), row.search) << row.name;
        EXPECT_EQ(p->set_param_region_callback(&region), row.region) << row.name;
        // An empty list is enough, because only the return value is checked.
        EXPECT_EQ(p->set_initial_clauses({}), row.clauses) << row.name;
    }
}

}  // namespace

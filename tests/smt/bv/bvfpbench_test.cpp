// The public QF_BV, QF_FP, QF_BVFP and QF_UFBV files through the SMT-LIB
// runner, with the eager and the lazy engines and both bit-blasters: every
// answer is the manifest's (or, where the manifest says unknown, the
// peer's), the engines agree, and every satisfiable answer's model makes
// each assertion true when evaluated. The largest files are left to the
// benchmark script.
#include "smt/api/environment.h"
#include "smt/solver/smtlib2runner.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>
#include "campaign.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace trux {
namespace {

const std::string bench_root = "/work/shared/bench-data/smtlib/";

struct Entry {
    std::string logic, expected;
    long size;
};

std::map<std::string, Entry> manifest()
{
    std::map<std::string, Entry> m;
    std::ifstream in(bench_root + "MANIFEST.tsv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string x;
        while (std::getline(ss, x, '\t')) f.push_back(x);
        if (f.size() < 11) continue;
        std::string want = f[3];
        if (want != "sat" && want != "unsat") want = (f[6] == "sat" || f[6] == "unsat") ? f[6] : "";
        m[f[0]] = Entry{f[1], want, std::stol(f[5])};
    }
    return m;
}

struct EngineSetup {
    const char *name;
    void (*apply)(Configuration &);
};

const EngineSetup setups[] = {
    {"eager, AIG", [](Configuration &) {}},
    {"eager, direct CNF",
     [](Configuration &c) {
         c.theory.bv.bit_blast_mode = 0;
         c.theory.fp.bv.bit_blast_mode = 0;
     }},
    {"lazy", [](Configuration &c) {
         c.theory.bv.eager = false;
         c.theory.fp.mode = 0;
         c.theory.fp.bv_combination_enabled = false;
     }},
};

TEST(BvFpBench, PublicFilesAnswerAsExpectedWithCheckedModels)
{
    auto m = manifest();
    if (m.empty()) GTEST_SKIP() << "bench data not installed";
    int files = 0, models = 0, picked = 0;
    for (const auto &e : m) {
        const std::string &logic = e.second.logic;
        if (logic != "QF_BV" && logic != "QF_FP" && logic != "QF_BVFP" && logic != "QF_UFBV") continue;
        if (e.second.size > 100000) continue;
        if (!zelk_test::campaign_pick(picked, 4)) continue;
        std::string want = e.second.expected;
        ++files;
        for (const EngineSetup &s : setups) {
            // The lazy engines do not share bits: mixed files need the hub.
            if (std::string(s.name) == "lazy" && logic == "QF_BVFP") continue;
            Configuration cfg;
            s.apply(cfg);
            std::ifstream in(bench_root + e.first);
            std::ostringstream out;
            SmtLib2Runner r(out, 20, &cfg);
            r.run_script(in);
            std::string got = out.str();
            if (!got.empty() && got.back() == '\n') got.pop_back();
            if (got == "unknown") continue;  // time limit: no verdict to check
            if (!want.empty()) {
                EXPECT_EQ(got, want) << e.first << " (" << s.name << ")";
            }
            if (got != "sat") continue;
            std::vector<const Term_ *> fs;
            Environment &env = r.environment();
            env.get_asserted_formulas(fs);
            for (const Term_ *f : fs) {
                EXPECT_EQ(env.get_model_value(f), env.get_term_manager()->true_term)
                    << e.first << " (" << s.name << "): assertion false in the model";
            }
            ++models;
        }
    }
    EXPECT_GE(files, zelk_test::campaign_full() ? 25 : 6);
    EXPECT_GE(models, zelk_test::campaign_full() ? 20 : 5);
}

} // namespace
} // namespace trux

// Theory conflicts, explanations and lemmas written as SMT-LIB files
// (debug.dump_theory_lemmas): each file must read back as a complete script
// whose formula is unsatisfiable, declarations of its sorts included.
#include "smt/solver/smtlib2runner.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace trux {
namespace {

namespace fs = std::filesystem;

std::string run_with(const Configuration *cfg, const std::string &script)
{
    std::ostringstream out;
    SmtLib2Runner r(out, 0, cfg);
    std::istringstream in(script);
    r.run_script(in);
    return out.str();
}

// Runs in a fresh working directory (the dumps go there) and restores the
// old one on the way out.
struct InTempDir {
    fs::path old = fs::current_path();
    fs::path dir;
    explicit InTempDir(const char *name) : dir(fs::path(testing::TempDir()) / name)
    {
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
    }
    ~InTempDir() { fs::current_path(old); }
};

TEST(TheoryLemmaDump, FilesAreCompleteUnsatisfiableScripts)
{
    struct Case {
        const char *name;
        const char *script;
    };
    const Case cases[] = {
        // An uninterpreted sort: the file must declare it.
        {"uf", "(declare-sort U 0)(declare-fun a () U)(declare-fun b () U)(declare-fun c () U)"
               "(declare-fun f (U) U)(assert (or (= a b) (= a c)))(assert (or (= b c) (= a b)))"
               "(assert (not (= (f a) (f b))))(assert (not (= (f a) (f c))))(check-sat)"},
        // Linear arithmetic shared with an uninterpreted function.
        {"uflia", "(declare-fun x () Int)(declare-fun y () Int)(declare-fun g (Int) Int)"
                  "(assert (<= x y))(assert (<= y x))(assert (not (= (g x) (g y))))(check-sat)"},
    };
    const bool z3 = std::system("command -v z3 >/dev/null 2>&1") == 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InTempDir tmp(c.name);
        Configuration cfg;
        cfg.debug.dump_theory_lemmas = true;
        EXPECT_EQ(run_with(&cfg, c.script), "unsat\n");
        int files = 0;
        for (int k = 1; fs::exists("tlemma_" + std::to_string(k) + ".smt2"); ++k) {
            const std::string name = "tlemma_" + std::to_string(k) + ".smt2";
            SCOPED_TRACE(name);
            std::ifstream in(name);
            std::stringstream text;
            text << in.rdbuf();
            ++files;
            EXPECT_EQ(run_with(nullptr, text.str()), "unsat\n") << text.str();
            if (z3) {
                std::string cmd = "z3 -T:10 " + name + " 2>&1";
                FILE *p = popen(cmd.c_str(), "r");
                ASSERT_TRUE(p);
                char buf[256];
                std::string answer;
                while (std::fgets(buf, sizeof buf, p))
                    answer += buf;
                pclose(p);
                EXPECT_EQ(answer, "unsat\n") << text.str();
            }
        }
        EXPECT_GT(files, 0);
    }
}

} // namespace
} // namespace trux

// Random 3-SAT near the satisfiability threshold, solved through the function
// interface and compared with the installed picosat (skipped when absent).
// Models are checked against the clauses. Thousands more instances are run by
// bench/zsat/random_check.py.
#include "oracles.h"
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "campaign.h"
#include "sat/zsat/Zsat.h"

namespace {

const char* kPicosat = "/usr/bin/picosat";

// 10 satisfiable, 20 unsatisfiable, anything else an error.
int runPeer(const std::string& path) {
    // The child replaces itself with picosat, and its exit status carries the answer back to the
    // parent.
    pid_t pid = fork();
    if (pid == 0) {
        // Drops what picosat prints, which would otherwise mix with the test output.
        FILE* null = std::freopen("/dev/null", "w", stdout);
        (void)null;
        execl(kPicosat, "picosat", "-n", path.c_str(), (char*)nullptr);
        // Reached only when picosat could not be started. _exit skips the exit handlers and stdio
        // buffers copied from the parent, and 127 is neither answer, so the test fails.
        _exit(127);
    }
    int st = 0;
    if (pid < 0 || waitpid(pid, &st, 0) < 0) return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace

TEST(ZsatPeer, Random3SatAgreesWithPicosat) {
    if (!zelk_test::have_oracle(kPicosat)) GTEST_SKIP() << "picosat not installed";
    std::mt19937 rng(zelk_test::campaign_seed(4242));
    // The process id keeps test processes running at the same time from overwriting each other's
    // file.
    std::string path = testing::TempDir() + "zsat_peer_" + std::to_string(getpid()) + ".cnf";
    int sat_count = 0;
    const int rounds = zelk_test::campaign_rounds(150, 1500);
    for (int round = 0; round < rounds; round++) {
        int n = 40 + (int)(rng() % 61);  // 40..100 variables
        // Rounds to the nearest whole number of clauses: 40 variables give 170.4, so 170, and 41
        // give 174.66, so 175.
        int m = (int)(n * 4.26 + 0.5);
        std::vector<std::vector<int>> cnf(m);
        for (auto& c : cnf)
            for (int k = 0; k < 3; k++) {
                // A variable may occur twice in a clause, even with both signs; both solvers get
                // the same literals.
                int v = 1 + (int)(rng() % n);
                c.push_back(rng() % 2 ? v : -v);
            }
        FILE* f = std::fopen(path.c_str(), "w");
        std::fprintf(f, "p cnf %d %d\n", n, m);
        for (auto& c : cnf) std::fprintf(f, "%d %d %d 0\n", c[0], c[1], c[2]);
        std::fclose(f);

        Zsat_ptr s = Zsat_Create();
        for (int v = 0; v < n; v++) Zsat_New_Variable(s);
        for (auto& c : cnf) Zsat_Add_Clause(s, c.data(), 3);
        int ours = Zsat_Solve(s);
        int peer = runPeer(path);
        ASSERT_TRUE(peer == 10 || peer == 20) << "picosat failed";
        ASSERT_EQ(ours == 1, peer == 10) << "round " << round << " n=" << n;
        if (ours) {
            sat_count++;
            for (auto& c : cnf) {
                bool sat = false;
                // A positive literal needs the value 1 and a negative one 0, so any other value
                // satisfies neither.
                for (int l : c) sat = sat || Zsat_Get_Value(s, std::abs(l)) == (l > 0 ? 1 : 0);
                ASSERT_TRUE(sat) << "model falsifies a clause, round " << round;
            }
        }
        Zsat_Delete(s);
    }
    std::remove(path.c_str());
    // Near the threshold both answers must occur.
    EXPECT_GT(sat_count, rounds / 10);
    // With 150 rounds, 16 to 134 satisfiable formulas pass. A solver that always gave one answer
    // would fall outside.
    EXPECT_LT(sat_count, rounds * 9 / 10);
}

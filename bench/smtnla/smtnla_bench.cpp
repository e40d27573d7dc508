// Solves non-linear SMT-LIB 2 files with the solver environment and prints
// one CSV line per file on standard output: file, answer, seconds, and the
// counters of the CDCL engine and of the non-linear solver.
//   smtnla_bench [-t SECONDS] FILE...
// The answer is sat, unsat, unknown (time limit or no new lemma) or error.
#include "smt/api/environment.h"
#include "smt/combination/theorymanager.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/utils/terminationtest.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using namespace trux;

// Gives main access to the inherited engine and theory manager, whose counters are read after each
// check. The inherited constructors are used unchanged.
class BenchEnv : public Environment {
public:
    using Environment::Environment;
    DpllSolver *engine() const { return dpll_; }
    TheoryManager *theories() const { return theory_manager_; }
};

// Enforces the time limit by throwing from the termination callback, which unwinds the running
// work up to the handler in main.
class Deadline : public TerminationTest {
public:
    // The clock starts at construction, so reading the file counts against the limit. Seconds
    // become whole milliseconds, 1.5 giving 1500, and a limit of zero or less switches the test
    // off.
    explicit Deadline(double s)
        : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(s * 1000))), on_(s > 0)
    {
    }
    void operator()() const override
    {
        // Reads the clock on every 16th call only, to keep the callback cheap, so the limit can be
        // overrun by up to 15 further calls plus the time between calls.
        if (on_ && ++count_ % 16 == 0 && std::chrono::steady_clock::now() > end_)
            throw terminated("time limit");
    }

private:
    std::chrono::steady_clock::time_point end_;
    bool on_;
    // Mutable because the call operator is const yet has to count.
    mutable unsigned count_ = 0;
};

// Returns the first entry with this name, or "0" if there is none, so a file for which no
// non-linear solver exists still gets a full row.
std::string stat(const std::vector<std::pair<std::string, std::string>> &s, const char *name)
{
    for (auto &p : s)
        if (p.first == name)
            return p.second;
    return "0";
}

} // namespace

int main(int argc, char **argv)
{
    double limit = 0;
    int first = 1;
    // The option is recognised only as the first argument; anything later is taken as a file name.
    if (first + 1 < argc && std::strcmp(argv[first], "-t") == 0) {
        limit = std::atof(argv[first + 1]);
        first += 2;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: smtnla_bench [-t SECONDS] FILE...\n");
        return 2;
    }
    std::printf("file,answer,seconds,decisions,conflicts,products,axiom_checks,lemmas,sat_checks\n");
    for (int i = first; i < argc; ++i) {
        // Configuration, environment and deadline are rebuilt for each file, so no terms or
        // counters carry over and each file gets the full limit.
        Configuration cfg;
        BenchEnv env(&cfg, false);
        Deadline deadline(limit);
        env.set_termination_test(&deadline);
        std::string answer;
        auto t0 = std::chrono::steady_clock::now();
        try {
            std::ifstream in(argv[i]);
            const Term_ *f = env.from_smt2_script(in);
            env.assert_formula(f);
            int r = env.check();
            answer = r == 1 ? "sat" : r == 0 ? "unsat" : "unknown";
        } catch (TerminationTest::terminated &) {
            // Running out of time is a result rather than a failure, so it is kept apart from the
            // exceptions reported as errors below.
            answer = "unknown";
        } catch (std::exception &e) {
            answer = "error";
            std::fprintf(stderr, "%s: %s\n", argv[i], e.what());
        }
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Read after the handlers, so a file stopped by the limit still reports the work done up
        // to that point.
        DpllSolver::Stats ds = env.engine()->get_stats();
        std::vector<std::pair<std::string, std::string>> na;
        if (TheorySolver *s = env.theories()->get_solver(TheoryManager::NA))
            na = s->get_stats();
        std::printf("%s,%s,%.3f,%llu,%llu,%s,%s,%s,%s\n", argv[i], answer.c_str(), secs,
                    (unsigned long long)ds.decisions, (unsigned long long)ds.conflicts,
                    stat(na, "num_nonlinear_multiplications").c_str(), stat(na, "num_axiom_checks").c_str(),
                    stat(na, "num_lemmas").c_str(), stat(na, "num_sat_checks").c_str());
        // Flushing per row keeps finished results visible if a later file is interrupted.
        std::fflush(stdout);
    }
    return 0;
}

// Solves SMT-LIB 2 files with the solver environment and prints one CSV line
// per file on standard output: file, answer, seconds, peak memory (KiB), and
// the counters of the CDCL engine and of the arithmetic solvers.
//   smtarith_bench [-t SECONDS] [-o KEY=VALUE]... FILE...
// The answer is sat, unsat, unknown (time limit) or error.
#include "smt/api/environment.h"
#include "smt/combination/theorymanager.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/utils/configurationsetter.h"
#include "smt/utils/terminationtest.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using namespace trux;

// Gives main access to the inherited engine and theory manager, whose counters are read after a
// check.
class BenchEnv : public Environment {
public:
    using Environment::Environment;
    DpllSolver *engine() const { return dpll_; }
    TheoryManager *theories() const { return theory_manager_; }
};

// Time limit that stops the solver by throwing from the poll; main catches the exception and
// reports unknown. A limit of zero or less switches it off.
class Deadline : public TerminationTest {
public:
    // Converted to whole milliseconds, so 1.5 s becomes 1500 ms. The time runs from construction,
    // and so includes reading the script.
    explicit Deadline(double s) : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(s * 1000))), on_(s > 0) {}
    void operator()() const override
    {
        // Reads the clock on every 64th call to keep polling cheap, so the limit can be overrun by
        // up to 63 further polls. count_ is mutable because the operator is const.
        if (on_ && ++count_ % 64 == 0 && std::chrono::steady_clock::now() > end_) throw terminated("time limit");
    }

private:
    std::chrono::steady_clock::time_point end_;
    bool on_;
    mutable unsigned count_ = 0;
};

std::string stat(const std::vector<std::pair<std::string, std::string>> &s, const char *name)
{
    for (auto &p : s)
        if (p.first == name) return p.second;
    // A counter the solver does not list is printed as 0, which keeps the CSV columns aligned.
    return "0";
}

} // namespace

int main(int argc, char **argv)
{
    double limit = 0;
    int first = 1;
    std::vector<std::pair<std::string, std::string>> opts;
    // An option is taken only if a value follows it. An unknown dash argument ends the options and
    // is treated as the first file.
    while (first + 1 < argc && argv[first][0] == '-') {
        if (std::strcmp(argv[first], "-t") == 0) {
            limit = std::atof(argv[first + 1]);
        } else if (std::strcmp(argv[first], "-o") == 0) {
            std::string kv = argv[first + 1];
            size_t eq = kv.find('=');
            // Splits at the first '=', so the value may itself contain one: "a=b=c" gives key "a"
            // and value "b=c". Without '=' the whole text is the key and the value is "true".
            opts.emplace_back(kv.substr(0, eq), eq == std::string::npos ? "true" : kv.substr(eq + 1));
        } else {
            break;
        }
        first += 2;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: smtarith_bench [-t SECONDS] FILE...\n");
        return 2;
    }
    std::printf("file,answer,seconds,peak_kib,decisions,conflicts,theory_conflicts,theory_propagations,pivots,"
                "eqs_split,bb_lemmas,ibb_calls,dl_activated,dl_prop_edges,dl_bwd,dl_fwd,dl_scan,dl_implied\n");
    for (int i = first; i < argc; ++i) {
        // Configuration, environment and deadline are created anew for each file, so no formulas,
        // counters or elapsed time carry over from the previous one. cfg is declared before env,
        // which is given its address, and so outlives it.
        Configuration cfg;
        if (!opts.empty()) {
            ConfigurationSetter set;
            set.initialize_options();
            for (auto &kv : opts) set.set_option(kv.first, kv.second, 0);
            set.update_config(&cfg);
        }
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
            // This handler comes before the std::exception one so that a timeout is reported as
            // unknown, not error, even if terminated derives from std::exception.
            answer = "unknown";
        } catch (std::exception &e) {
            answer = "error";
            std::fprintf(stderr, "%s: %s\n", argv[i], e.what());
        }
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        struct rusage ru;
        getrusage(RUSAGE_SELF, &ru);
        // Statistics are read outside the try block, so a file that timed out or failed still gets
        // a full row with the counts reached so far.
        DpllSolver::Stats ds = env.engine()->get_stats();
        std::vector<std::pair<std::string, std::string>> la;
        // Without an LA solver the list stays empty and stat() fills all ten arithmetic columns
        // with 0.
        if (TheorySolver *s = env.theories()->get_solver(TheoryManager::LA)) la = s->get_stats();
        // The arguments must keep the order of the header printed above: four general columns,
        // four engine counters, then ten arithmetic ones.
        std::printf("%s,%s,%.3f,%ld,%llu,%llu,%llu,%llu,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s\n", argv[i], answer.c_str(), secs, ru.ru_maxrss,
                    (unsigned long long)ds.decisions, (unsigned long long)ds.conflicts,
                    (unsigned long long)ds.theory_conflicts, (unsigned long long)ds.theory_propagations,
                    stat(la, "num pivot operations").c_str(), stat(la, "num equalities split").c_str(),
                    stat(la, "num normal branch and bound lemmas").c_str(),
                    stat(la, "num internal branch and bound calls").c_str(), stat(la, "dl activated edges").c_str(),
                    stat(la, "dl propagated edges").c_str(),
                    stat(la, "dl propagation backward nodes").c_str(), stat(la, "dl propagation forward nodes").c_str(),
                    stat(la, "dl propagation scanned edges").c_str(), stat(la, "dl implied edges").c_str());
        std::fflush(stdout);
    }
    return 0;
}

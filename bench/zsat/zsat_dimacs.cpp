// Solves a DIMACS CNF file (plain or gzip) with the simplifying solver through
// the function interface and answers as SAT competitions expect:
// "s SATISFIABLE" with "v" model lines (exit 10) or "s UNSATISFIABLE"
// (exit 20). Malformed input gives an error with its line number (exit 1).
// Every model is checked against the clauses before it is printed. A
// problem the solver cannot hold (more variables than literals can number,
// or memory running out) gives an error and exit 1 as well.
//
// Usage: zsat_dimacs [-q] [-s] [-p] [-r] [-c] [-OPTION[=VALUE] ...] FILE
//   -q  no "v" lines        -s  print statistics as comment lines
//   -p  full phase saving: decisions follow each variable's saved phase,
//       as the engines that drive the solver directly set it (the default
//       is the function interface's: every decision negative)
//   -r  restarts keep the part of the trail the next decisions would rebuild
//   -c  chronological backtracking after long backjumps
//   -OPTION[=VALUE]  sets a tuning option of the solvers by its name
//       ("-rfirst=1000", "-no-luby", "-min-learnts=20000"), for measuring
//       how the search policy shapes a run; the solver copies the values
//       when it is created, after all arguments are read
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "sat/zsat/Dimacs.h"
#include "sat/zsat/Options.h"
#include "sat/zsat/SimpSolver.h"
#include "sat/zsat/Zsat.h"

// Literal codes are 2 * variable + sign in 32 bits.
static const long kMaxVariables = 1L << 30;

static const char* kUsage = "usage: zsat_dimacs [-q] [-s] [-p] [-r] [-c] [-l CONFLICTS] [-OPTION[=VALUE] ...] FILE\n";

// True when one of the solvers' tuning options takes the word (a value out
// of the option's range ends the process with the option's own message).
static bool setOption(const char* word) {
    Zsat::vec<Zsat::Option*>& options = Zsat::Option::getOptionList();
    for (int i = 0; i < options.size(); i++)
        if (options[i]->parse(word)) return true;
    return false;
}

static double cpuSeconds() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return (double)ru.ru_utime.tv_sec + (double)ru.ru_utime.tv_usec / 1e6 + (double)ru.ru_stime.tv_sec +
           (double)ru.ru_stime.tv_usec / 1e6;
}

static int solveFile(const char* path, bool quiet, bool stats, bool phase_saving);
static bool reuse_trail = false;  // -r
static bool chrono = false;       // -c
// -l N: stop after N conflicts with "s UNKNOWN" and exit 0 (0: no limit), so
// that the counters of runs too long to finish can be compared.
static long conflict_limit = 0;

int main(int argc, char** argv) {
    bool quiet = false;
    bool stats = false;
    bool phase_saving = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "-q") == 0) quiet = true;
        else if (std::strcmp(argv[i], "-s") == 0) stats = true;
        else if (std::strcmp(argv[i], "-p") == 0) phase_saving = true;
        else if (std::strcmp(argv[i], "-r") == 0) reuse_trail = true;
        else if (std::strcmp(argv[i], "-c") == 0) chrono = true;
        else if (std::strcmp(argv[i], "-l") == 0 && i + 1 < argc && std::atol(argv[i + 1]) > 0) conflict_limit = std::atol(argv[++i]);
        else if (path == nullptr && argv[i][0] != '-') path = argv[i];
        else if (argv[i][0] == '-' && setOption(argv[i])) continue;
        else {
            std::fprintf(stderr, "%s", kUsage);
            return 1;
        }
    }
    if (path == nullptr) {
        std::fprintf(stderr, "%s", kUsage);
        return 1;
    }
    try {
        return solveFile(path, quiet, stats, phase_saving);
    } catch (const Zsat::OutOfMemoryException&) {
    } catch (const std::bad_alloc&) {
    }
    std::fprintf(stderr, "error: %s: out of memory\n", path);
    return 1;
}

static int solveFile(const char* path, bool quiet, bool stats, bool phase_saving) {
    Zsat::DimacsCnf cnf;
    std::string error;
    if (!Zsat::readDimacs(path, cnf, error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return 1;
    }
    if (cnf.num_vars > kMaxVariables) {
        std::fprintf(stderr, "error: %s: %d variables exceed the solver's limit of %ld\n", path, cnf.num_vars,
                     kMaxVariables);
        return 1;
    }
    double t_parsed = cpuSeconds();

    Zsat_ptr s = Zsat_Create();
    if (phase_saving) {
        Zsat_Set_Polarity_Mode(s, 2);  // no default polarity: the saved phase decides
        static_cast<Zsat::SimpSolver*>(s)->phase_saving = 2;
    }
    static_cast<Zsat::SimpSolver*>(s)->reuse_trail = reuse_trail;
    static_cast<Zsat::SimpSolver*>(s)->chrono_backtrack = chrono;
    for (int v = 0; v < cnf.num_vars; v++) Zsat_New_Variable(s);
    size_t start = 0;
    for (size_t i = 0; i < cnf.lits.size(); i++) {
        if (cnf.lits[i] == 0) {
            Zsat_Add_Clause(s, cnf.lits.data() + start, (int)(i - start));
            start = i + 1;
        }
    }
    int sat;
    if (conflict_limit > 0) {
        Zsat::SimpSolver* ss = static_cast<Zsat::SimpSolver*>(s);
        ss->setConfBudget(conflict_limit);
        Zsat::lbool r = ss->solve_(true, false);
        sat = r == Zsat::l_True ? 1 : r == Zsat::l_False ? 0 : -1;
    } else {
        sat = Zsat_Solve(s);
    }
    double t_solved = cpuSeconds();

    if (stats) {
        const Zsat::SimpSolver* ss = static_cast<const Zsat::SimpSolver*>(s);
        std::printf("c variables %d clauses %d parse %.3f s solve %.3f s\n", cnf.num_vars, cnf.num_clauses,
                    t_parsed, t_solved - t_parsed);
        std::printf("c conflicts %llu decisions %llu propagations %llu restarts %llu\n",
                    (unsigned long long)ss->conflicts, (unsigned long long)ss->decisions,
                    (unsigned long long)ss->propagations, (unsigned long long)ss->restarts);
        std::printf("c learnt literals per conflict %.1f (%.1f before minimisation), learnt clauses kept %llu\n",
                    ss->conflicts ? (double)ss->literals_after_min / ss->conflicts : 0.0,
                    ss->conflicts ? (double)ss->literals_before_min / ss->conflicts : 0.0,
                    (unsigned long long)ss->num_learnts);
    }

    if (sat < 0) {
        std::printf("s UNKNOWN\n");
        Zsat_Delete(s);
        return 0;
    }
    if (!sat) {
        std::printf("s UNSATISFIABLE\n");
        Zsat_Delete(s);
        return 20;
    }

    // Check the model against every clause of the input.
    start = 0;
    size_t clause_no = 0;
    for (size_t i = 0; i < cnf.lits.size(); i++) {
        if (cnf.lits[i] != 0) continue;
        bool satisfied = false;
        for (size_t k = start; k < i && !satisfied; k++) {
            int l = cnf.lits[k];
            int val = Zsat_Get_Value(s, l > 0 ? l : -l);
            satisfied = (l > 0) ? val == 1 : val == 0;
        }
        if (!satisfied) {
            std::fprintf(stderr, "error: internal: model falsifies clause %zu\n", clause_no + 1);
            Zsat_Delete(s);
            return 1;
        }
        clause_no++;
        start = i + 1;
    }

    std::printf("s SATISFIABLE\n");
    if (!quiet) {
        // Model lines of at most 78 characters.
        int width = std::printf("v");
        for (int v = 1; v <= cnf.num_vars; v++) {
            char tmp[24];
            int n = std::snprintf(tmp, sizeof(tmp), " %d", Zsat_Get_Value(s, v) == 1 ? v : -v);
            if (width + n > 78) width = std::printf("\nv");
            width += std::printf("%s", tmp);
        }
        std::printf(" 0\n");
    }
    Zsat_Delete(s);
    return 10;
}

// Solves a DIMACS CNF file with the SMT solver's CDCL engine (no theory):
// prints "s SATISFIABLE" (exit 10) or "s UNSATISFIABLE" (exit 20) and one
// CSV-like statistics line on standard error. Every model is checked
// against the clauses before the answer is printed.
#include "smt/dpll/dpllsolver.h"
#include "smt/utils/configuration.h"
#include "smt/utils/logger.h"

#include <iostream>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace trux;

// Reads the whole file into memory first, then loads the clauses into a fresh solver, solves, and
// checks a satisfying model against the clauses as they were read. Exit code 1 covers usage
// errors, an unopenable file and a bad preprocessor mode; 2 means a model failed the check.
int main(int argc, char **argv)
{
    int restart = -1, pp_mode = 0, verbosity = 0;
    const char *path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-r") && i + 1 < argc) {
            restart = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "-v") && i + 1 < argc) {
            verbosity = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "-p") && i + 1 < argc) {
            pp_mode = std::atoi(argv[++i]);
        } else {
            path = argv[i];
        }
    }
    if (!path) {
        std::fprintf(stderr, "usage: dpll_dimacs [-r STRATEGY] [-p PREPROCESSOR_MODE] [-v VERBOSITY] FILE\n");
        return 1;
    }
    FILE *f = std::fopen(path, "r");
    if (!f) {
        std::fprintf(stderr, "error: cannot open %s\n", path);
        return 1;
    }
    std::vector<std::vector<int>> cnf;
    std::vector<int> cur;
    int nvars = 0, c;
    while ((c = std::fgetc(f)) != EOF) {
        // Header lines are skipped along with comments, so the declared counts are not used; nvars
        // comes from the largest variable seen in a literal. A percent sign ends the input.
        if (c == 'c' || c == 'p' || c == '%') {
            if (c == '%') break;
            while (c != EOF && c != '\n') c = std::fgetc(f);
            continue;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            // The character goes back so that fscanf sees the whole number, sign included. A minus
            // with no digits after it fails to convert and ends the reading.
            std::ungetc(c, f);
            int d;
            if (std::fscanf(f, "%d", &d) != 1) break;
            // Zero closes a clause: "1 -2 0" stores {1, -2}, and a zero with nothing before it
            // stores an empty clause.
            if (d == 0) {
                cnf.push_back(cur);
                cur.clear();
            } else {
                cur.push_back(d);
                if (std::abs(d) > nvars) nvars = std::abs(d);
            }
        }
    }
    std::fclose(f);
    // Keeps a last clause whose closing zero is missing.
    if (!cur.empty()) cnf.push_back(cur);

    // Parsing is outside the measured time; building the solver and loading the clauses are inside
    // it.
    auto t0 = std::chrono::steady_clock::now();
    Configuration cfg;
    // A negative value, the initial one included, leaves the configured restart strategy alone.
    if (restart >= 0) cfg.dpll.restart_strategy = restart;
    if (pp_mode < 0 || pp_mode > 2) {
        std::fprintf(stderr, "error: preprocessor mode must be 0, 1 or 2\n");
        return 1;
    }
    cfg.dpll.preprocessor.mode = pp_mode;
    DpllSolver s(&cfg.dpll, nullptr);
    Logger logger;
    logger.set_verbosity(verbosity);
    logger.enable_section("DPLL");
    logger.set_stream(&std::cerr);
    s.set_logger(&logger, "DPLL", "");
    while (s.next_var() < nvars) s.new_var();
    std::vector<dpll::Lit> lits;
    for (const auto &cl : cnf) {
        lits.clear();
        // DIMACS counts variables from 1 and the solver from 0, with the sign passed separately:
        // -3 becomes mk_lit(2, true).
        for (int d : cl) lits.push_back(dpll::mk_lit(std::abs(d) - 1, d < 0));
        s.add_clause_inplace(lits);
    }
    bool sat = s.solve();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (sat) {
        for (const auto &cl : cnf) {
            bool ok = false;
            // A literal holds when its variable's value matches its sign, so a variable without a
            // definite value satisfies neither polarity. An empty clause leaves ok false.
            for (int d : cl) ok = ok || s.get_model_value(std::abs(d) - 1) == lbool(d > 0);
            if (!ok) {
                std::fprintf(stderr, "error: model violates a clause\n");
                return 2;
            }
        }
    }
    DpllSolver::Stats st = s.get_stats();
    std::printf("s %s\n", sat ? "SATISFIABLE" : "UNSATISFIABLE");
    std::fprintf(stderr, "%s,%s,%.3f,%llu,%llu,%llu\n", path, sat ? "sat" : "unsat", secs,
                 static_cast<unsigned long long>(st.conflicts), static_cast<unsigned long long>(st.decisions),
                 static_cast<unsigned long long>(st.propagations));
    return sat ? 10 : 20;
}

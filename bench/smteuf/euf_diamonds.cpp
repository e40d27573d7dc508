// Diamond chains: for i < N, (x_i = y_i & y_i = x_{i+1}) | (x_i = z_i &
// z_i = x_{i+1}), and x_0 != x_N. Unsatisfiable; a solver that reasons only
// over the given atoms needs exponentially many conflicts. Solves the
// family for the given N through the CDCL engine and the theory manager and
// prints "N,answer,seconds,conflicts,decisions,theory_conflicts" on
// standard output; with -smt2 it writes the same formula as an SMT-LIB 2
// script instead (for the peer).
#include "smt/combination/theorymanager.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/dpll/tseitincnfgenerator.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace trux;

int main(int argc, char **argv)
{
    int n = -1;
    bool smt2 = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-smt2"))
            smt2 = true;
        else
            n = std::atoi(argv[i]);
    }
    if (n < 1) {
        std::fprintf(stderr, "usage: euf_diamonds [-smt2] N\n");
        return 1;
    }
    if (smt2) {
        std::printf("(set-logic QF_UF)\n(declare-sort U 0)\n");
        for (int i = 0; i <= n; ++i)
            std::printf("(declare-fun x%d () U)\n", i);
        for (int i = 0; i < n; ++i)
            std::printf("(declare-fun y%d () U)\n(declare-fun z%d () U)\n", i, i);
        for (int i = 0; i < n; ++i)
            std::printf("(assert (or (and (= x%d y%d) (= y%d x%d)) (and (= x%d z%d) (= z%d x%d))))\n", i, i, i,
                        i + 1, i, i, i, i + 1);
        std::printf("(assert (not (= x0 x%d)))\n(check-sat)\n", n);
        return 0;
    }
    auto t0 = std::chrono::steady_clock::now();
    TermManager mgr;
    Configuration cfg;
    DpllSolver dpll(&cfg.dpll, &mgr);
    TheoryManager th(&cfg.theory, &mgr, &dpll);
    dpll.set_theory_manager(&th);
    DpllClauseSink sink(&mgr, &dpll);
    TseitinCNFGenerator<DpllClauseSink> gen(&mgr, &sink, true);
    const Type *U = mgr.get_simple_type("U");
    auto var = [&](const std::string &s) { return mgr.make_constant(mgr.make_symbol(s, U)); };
    for (int i = 0; i < n; ++i) {
        const Term_ *x = var("x" + std::to_string(i)), *x1 = var("x" + std::to_string(i + 1));
        const Term_ *y = var("y" + std::to_string(i)), *z = var("z" + std::to_string(i));
        gen(mgr.make_or(mgr.make_and(mgr.make_equal(x, y), mgr.make_equal(y, x1)),
                        mgr.make_and(mgr.make_equal(x, z), mgr.make_equal(z, x1))));
    }
    gen(mgr.make_not(mgr.make_equal(var("x0"), var("x" + std::to_string(n)))));
    bool sat = dpll.solve();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    DpllSolver::Stats st = dpll.get_stats();
    std::printf("%d,%s,%.3f,%llu,%llu,%llu\n", n, sat ? "sat" : "unsat", secs,
                static_cast<unsigned long long>(st.conflicts), static_cast<unsigned long long>(st.decisions),
                static_cast<unsigned long long>(st.theory_conflicts));
    return sat ? 10 : 20;
}

// Reporting of the CDCL solver: the statistics summary on standard output and
// the export of the current problem as DIMACS CNF, simplified by the level-0
// assignment, with the assumptions as unit clauses and variables renumbered
// densely in order of first appearance.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "sat/zsat/Solver.h"
#include "sat/zsat/System.h"

namespace Zsat {

// The statistics only read the solver's counters. The DIMACS export makes two passes over the
// problem clauses, because the header must state both counts before any clause is printed. The
// first pass counts the unsatisfied clauses and numbers the variables of their non-false literals;
// the second prints them through the same map, so no new number can appear after the header. The
// overload taking a path opens the file and passes the stream on to the one that does this work.
void Solver::printStats() const {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    // User time only, without system time: 2 s and 500000 us give 2.5.
    double cpu_time = (double)ru.ru_utime.tv_sec + (double)ru.ru_utime.tv_usec / 1000000;
    double mem_used = memUsedPeak(false);

    std::printf("restarts              : %lu\n", (unsigned long)restarts);
    std::printf("conflicts             : %-12lu   (%.0f /sec)\n", (unsigned long)conflicts, conflicts / cpu_time);
    std::printf("decisions             : %-12lu   (%4.2f %% random) (%.0f /sec)\n", (unsigned long)decisions,
                (double)((float)random_decisions * 100 / (float)decisions), decisions / cpu_time);
    std::printf("propagations          : %-12lu   (%.0f /sec)\n", (unsigned long)propagations,
                propagations / cpu_time);
    std::printf("conflict literals     : %-12lu   (%4.2f %% deleted)\n", (unsigned long)literals_after_min,
                (double)(literals_before_min - literals_after_min) * 100 / (double)literals_before_min);
    if (mem_used != 0) std::printf("Memory used           : %.2f MB\n", mem_used);
    std::printf("CPU time              : %g s\n", cpu_time);
}

// Numbers start at 0 and -1 marks a variable without one. Asking for 7 and then 3 gives 0 and 1
// and leaves max at 2, which is also the variable count for the header.
static Var mapVar(Var x, vec<Var>& map, Var& max) {
    if (map.size() <= x || map[x] == -1) {
        map.growTo(x + 1, -1);
        map[x] = max++;
    }
    return map[x];
}

void Solver::toDimacs(FILE* f, Clause& c, vec<Var>& map, Var& max) {
    if (satisfied(c)) return;
    for (int i = 0; i < c.size(); i++)
        if (value(c[i]) != l_False) std::fprintf(f, "%s%d ", sign(c[i]) ? "-" : "", mapVar(var(c[i]), map, max) + 1);
    // Zero ends a clause in DIMACS, which is why the literals are printed with 1 added to the
    // mapped number.
    std::fprintf(f, "0\n");
}

void Solver::toDimacs(const char* file, const vec<Lit>& assumps) {
    FILE* f = std::fopen(file, "w");  // created or truncated
    if (f == nullptr) {
        std::fprintf(stderr, "could not open file %s\n", file);
        std::exit(1);
    }
    toDimacs(f, assumps);
    std::fclose(f);
}

void Solver::toDimacs(FILE* f, const vec<Lit>& assumps) {
    // A solver already found contradictory is written as two opposing unit clauses, so the file
    // stays unsatisfiable whatever clauses are still stored.
    if (!ok) {
        std::fprintf(f, "p cnf 1 2\n1 0\n-1 0\n");
        return;
    }

    vec<Var> map;
    Var max = 0;

    int cnt = 0;
    for (int i = 0; i < clauses.size(); i++)
        if (!satisfied(arena[clauses[i]])) cnt++;

    for (int i = 0; i < clauses.size(); i++) {
        const Clause& c = arena[clauses[i]];
        if (satisfied(c)) continue;
        for (int j = 0; j < c.size(); j++)
            if (value(c[j]) != l_False) mapVar(var(c[j]), map, max);
    }

    // Each assumption gives one unit line whatever its current value, so all of them count.
    cnt += assumps.size();
    for (int i = 0; i < assumps.size(); i++) mapVar(var(assumps[i]), map, max);

    std::fprintf(f, "p cnf %d %d\n", max, cnt);

    for (int i = 0; i < assumps.size(); i++)
        std::fprintf(f, "%s%d 0\n", sign(assumps[i]) ? "-" : "", mapVar(var(assumps[i]), map, max) + 1);

    for (int i = 0; i < clauses.size(); i++) toDimacs(f, arena[clauses[i]], map, max);

    if (verbosity > 0) std::printf("Wrote DIMACS with %d variables and %d clauses.\n", max, cnt);
}

}  // namespace Zsat

// Statistics of one objective search: the steps proposed and answered per
// kind, two snapshots of the DPLL solver's counters (at the start, and at
// the latest sat step or the end), the CPU time split into time to the
// first solution, time spent improving it and time spent proving the last
// answer, and the memory in use at the end.
#pragma once

#include "smt/dpll/dpllsolver.h"

#include <cstdint>

namespace trux {
namespace opt {

class OptSearchStats {
public:
    using SolverStats = DpllSolver::Stats;

    OptSearchStats() = default;
    virtual ~OptSearchStats() = default;

    void reset(DpllSolver *solver = nullptr)
    {
        *this = OptSearchStats();
        dpll_solver = solver;
    }
    // The environment may replace its solver between checks (a reset after
    // an interruption): the search names the current one before each
    // snapshot.
    void use_solver(DpllSolver *solver) { dpll_solver = solver; }
    void search_start();
    void search_is_sat(bool first);
    void search_end();
    void linear_step() { ++linear_steps, ++steps; }
    void binary_step() { ++binary_steps, ++steps; }
    void linear_step_sat() { ++sat_linear_steps; }
    void binary_step_sat() { ++sat_binary_steps; }

    bool has_sat_linear_step() const { return sat_linear_steps != 0; }
    bool has_sat_binary_step() const { return sat_binary_steps != 0; }
    uint64_t get_search_steps() const { return steps; }
    uint64_t get_bin_search_steps() const { return binary_steps; }
    uint64_t get_lin_search_steps() const { return linear_steps; }
    uint64_t get_sat_search_steps() const { return sat_binary_steps + sat_linear_steps; }
    uint64_t get_sat_bin_search_steps() const { return sat_binary_steps; }
    uint64_t get_sat_lin_search_steps() const { return sat_linear_steps; }

    // The solver's counters at the latest snapshot, and their growth since
    // the start of the search.
    uint64_t get_restarts() const { return current_stats.searches; }
    uint64_t get_decisions() const { return current_stats.decisions; }
    uint64_t get_random_decisions() const { return current_stats.random_decisions; }
    uint64_t get_propagations() const { return current_stats.propagations; }
    uint64_t get_theory_propagations() const { return current_stats.theory_propagations; }
    uint64_t get_watch_visits() const { return current_stats.watched_clauses_visited; }
    uint64_t get_binary_watch_visits() const { return current_stats.binary_watched_clauses_visited; }
    uint64_t get_conflicts() const { return current_stats.conflicts; }
    uint64_t get_theory_conflicts() const { return current_stats.theory_conflicts; }
    uint64_t get_delta_restarts() const { return current_stats.searches - start_stats.searches; }
    uint64_t get_delta_decisions() const { return current_stats.decisions - start_stats.decisions; }
    uint64_t get_delta_random_decisions() const
    {
        return current_stats.random_decisions - start_stats.random_decisions;
    }
    uint64_t get_delta_propagations() const { return current_stats.propagations - start_stats.propagations; }
    uint64_t get_delta_theory_propagations() const
    {
        return current_stats.theory_propagations - start_stats.theory_propagations;
    }
    uint64_t get_delta_watch_visits() const
    {
        return current_stats.watched_clauses_visited - start_stats.watched_clauses_visited;
    }
    uint64_t get_delta_binary_watch_visits() const
    {
        return current_stats.binary_watched_clauses_visited - start_stats.binary_watched_clauses_visited;
    }
    uint64_t get_delta_conflicts() const { return current_stats.conflicts - start_stats.conflicts; }
    uint64_t get_delta_theory_conflicts() const
    {
        return current_stats.theory_conflicts - start_stats.theory_conflicts;
    }

    double get_time_since_start() const;
    double get_time_global() const { return sat_time + optimization_time + certification_time; }
    double get_time_sat() const { return sat_time; }
    double get_time_optimization() const { return optimization_time; }
    double get_time_certification() const { return certification_time; }
    double get_mb_memory() const { return static_cast<double>(mem_used) / 1048576.0; }

private:
    SolverStats snapshot() const { return dpll_solver ? dpll_solver->get_stats() : SolverStats(); }

    SolverStats start_stats, current_stats;
    double start_time = 0, sat_time = 0, optimization_time = 0, certification_time = 0;
    uint64_t steps = 0, binary_steps = 0, linear_steps = 0;
    uint64_t sat_binary_steps = 0, sat_linear_steps = 0;
    uint64_t mem_used = 0;
    DpllSolver *dpll_solver = nullptr;
};

} // namespace opt
} // namespace trux

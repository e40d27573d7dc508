// What the bit-vector and floating-point objective searches share: the
// interval of values kept as numbers of the objective's domain (exact
// integers, or floats of the objective's format), the history of optima,
// and the gains and conflicts by which the adaptive heuristic picks the
// next step's kind. Each search gives the arithmetic of its domain and the
// atom that asks for a better value than a number of it.
#pragma once

#include "smt/opt/objective.h"
#include "smt/opt/optsearch.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/exception.h"

#include <cstdint>
#include <vector>

namespace trux {
namespace opt {

template <class Num>
class ValueOptSearch : public OptSearch {
public:
    using OptSearch::OptSearch;
    using OptSearch::make_better_than;

    // The atom "the cost is better than v".
    virtual const Term_ *make_better_than(const Num &v) const = 0;
    const Num &get_opt_value() const { return optimum_value; }

protected:
    bool has_solution() const override { return !optimum_history.empty(); }
    const Term_ *make_better_than_optvalue(bool previous) const override
    {
        return make_better_than(optimum_history[optimum_history.size() - (previous ? 2 : 1)]);
    }
    const Term_ *make_better_than_pivot(bool previous) const override
    {
        if (previous) return mgr->true_term;
        return make_better_than(pivot);
    }
    bool is_minimize() const { return objective->goal_ == Objective::minimize; }

    const Num &value_of(api_code c) const
    {
        switch (c) {
        case optimum:
            return optimum_value;
        case lower:
            return lower_bound;
        case upper:
            return upper_bound;
        case error:
            return error_value;
        }
        throw Exception("Unrecognized code value.", true);
    }

    // Counts the conflicts since the last step to the kind of the step just
    // answered satisfiable, with the gain it made (a linear step only once
    // the search has taken more than one step).
    void count_sat_step(const Num &gain)
    {
        uint64_t k = conflicts();
        if (step == binary) {
            binary_conflicts += k - last_conflicts;
            binary_gain += gain;
        } else if (step == linear && stats.get_sat_search_steps() > 1) {
            linear_conflicts += k - last_conflicts;
            linear_gain += gain;
        }
        last_conflicts = k;
    }
    // Counts the conflicts since the last step to the binary steps: a pivot
    // step answered unsatisfiable.
    void count_unsat_pivot_step()
    {
        uint64_t k = conflicts();
        binary_conflicts += k - last_conflicts;
        last_conflicts = k;
    }

    Num candidate_value, optimum_value, lower_bound, upper_bound, pivot, ratio, threshold, error_value;
    Num linear_gain, binary_gain, pivot_gain;
    bool threshold_enabled = false;
    std::vector<Num> optimum_history;
    uint64_t binary_conflicts = 1, linear_conflicts = 1, last_conflicts = 0;
};

} // namespace opt
} // namespace trux

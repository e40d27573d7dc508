// The objective search over bit-vectors, signed or unsigned. Values are
// exact integers; the two sentinels one step outside the domain stand for
// minus and plus infinity. Every step is a bit-vector comparison of the
// cost term with a numeral (the latest optimum or the pivot).
#pragma once

#include "smt/opt/objective.h"
#include "smt/opt/optsearch.h"
#include "smt/theory/bvopttarget.h"
#include "smt/utils/qnumber.h"

#include <cstdint>
#include <vector>

namespace trux {
namespace opt {

// Holds the state of one bit-vector objective's search and gives the search loop its steps, atoms
// and results. Models enter through the candidate, accepted ones go to the optimum and its
// history, and the two bounds close in on each other from the answers to the checks. The value
// queries read that state by api_code, and the BvOptTarget side exposes the cost term and its
// ideal value. The fields are filled by init, which the constructor and reset both run.
class BvOptSearch : public OptSearch, public BvOptTarget {
public:
    BvOptSearch(Environment *env, Objective *objective);
    using OptSearch::make_better_than;

    void reset() override;
    bool theory_solver_enabled() const override;
    void search_start() override;
    search_step search_propose_next_step() override;
    void search_step_start(search_step kind) override;
    void search_step_unsat_pivot() override;
    void search_step_unsat() override;
    bool search_step_sat(bool refresh) override;
    bool is_bounded() const override { return is_lower_bounded() && is_upper_bounded(); }
    // The test is on the sentinel itself, so it turns true once a step has moved this bound into
    // the domain.
    bool is_lower_bounded() const override { return lower_bound != minus_inf; }
    bool is_upper_bounded() const override { return upper_bound != plus_inf; }
    void candidate_optimum_store(const Term_ *value) override;
    void candidate_optimum_discard() override;
    bool value_is_unbounded(api_code c) const override { return value_is_minus_inf(c) || value_is_plus_inf(c); }
    bool value_is_minus_inf(api_code c) const override;
    bool value_is_plus_inf(api_code c) const override;
    bool value_is_strict(api_code c) const override;
    int value_get_epsilon(api_code c) const override;
    // The inf and eps terms go unused: infinities become numerals of width + 1 bits and bit-vector
    // values carry no epsilon.
    const Term_ *value_to_term(api_code c, const Term_ *inf, const Term_ *eps) const override;
    std::string value_to_str(api_code c) override;
    const Term_ *make_equal(const Term_ *t) const override;
    const Term_ *make_worse_than(const Term_ *t) const override;
    const Term_ *make_not_worse_than(const Term_ *t) const override;
    const Term_ *make_better_than(const Term_ *t) const override;
    const Term_ *make_not_better_than(const Term_ *t) const override;
    virtual const BvObjective *get_objective() const { return bv_objective; }
    // The atom "the cost is better than n".
    virtual const Term_ *make_better_than(QNumber n) const;
    const QNumber &get_opt_value() const { return optimum_value; }
    const Term_ *target_term() const override { return bv_objective->cost_term; }
    const QNumber &target_value() const override { return bv_objective->ideal; }

protected:
    bool compute_pivot() override;
    // The history decides this, not optimum_value, which starts out as a sentinel.
    bool has_solution() const override { return !optimum_history.empty(); }
    bool has_reached_goal() const override;
    bool abs_threshold_condition() const override;
    const Term_ *make_better_than_optvalue(bool previous) const override;
    const Term_ *make_better_than_pivot(bool previous) const override;
    bool adaptive_heuristic_requires_linear_step() const override;

    void init();
    void update_error();
    const Term_ *make_bv_number(const QNumber &n, uint64_t w) const;
    const Term_ *make_bv_lt(const Term_ *a, const Term_ *b) const;
    const Term_ *make_bv_le(const Term_ *a, const Term_ *b) const;
    std::string number_to_str(const QNumber &n) const;
    bool is_minimize() const { return objective->goal == Objective::minimize; }
    bool is_maximize() const { return objective->goal == Objective::maximize; }
    // The value that search_step_sat refuses as a candidate, and so the mark for having none.
    const QNumber &worst() const { return is_minimize() ? plus_inf : minus_inf; }
    const QNumber &value_of(api_code c) const;

    // Filled by candidate_optimum_store, used up by search_step_sat, and otherwise equal to
    // worst().
    QNumber candidate_value;
    QNumber optimum_value;
    // Accepted optima, oldest first, each better than the one before; emptied only by init.
    std::vector<QNumber> optimum_history;
    // When minimising, this is the least cost not yet ruled out and upper_bound is the best cost
    // found; when maximising, the roles are exchanged.
    QNumber lower_bound;
    QNumber upper_bound;
    // Weight of upper_bound in the pivot, stored as one minus the configured ratio when
    // maximising.
    QNumber ratio;
    QNumber pivot;
    bool threshold_enabled = false;
    QNumber threshold;
    QNumber error_value;
    QNumber linear_gain;
    QNumber binary_gain;
    // Progress made by refuted pivots, kept apart from binary_gain because the heuristic counts it
    // at half weight.
    QNumber pivot_gain;
    int64_t binary_conflicts = 1;
    int64_t linear_conflicts = 1;
    // The conflict total at the end of the last counted step; the next step's cost is the
    // difference from it.
    int64_t last_conflicts = 0;
    const BvObjective *bv_objective = nullptr;
    bool is_signed = false;
    uint64_t width = 0;
    QNumber minus_inf;
    QNumber plus_inf;
};

} // namespace opt
} // namespace trux

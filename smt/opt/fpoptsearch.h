// The objective search over floating point. Every kept number is a float
// of the objective's format and every computation IEEE arithmetic rounding
// to nearest; comparisons are IEEE ones (-0 = +0, false against NaN). NaN
// as a bound, pivot or candidate means none; as a value of the objective
// it is the worst of all, accepted only while nothing else was found.
#pragma once

#include "smt/numbers/ieeefloat.h"
#include "smt/opt/objective.h"
#include "smt/opt/optsearch.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace trux {
namespace opt {

class FpOptSearch : public OptSearch {
public:
    FpOptSearch(Environment *env, Objective *objective);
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
    bool is_lower_bounded() const override;
    bool is_upper_bounded() const override;
    void candidate_optimum_store(const Term_ *value) override;
    void candidate_optimum_discard() override;
    bool value_is_unbounded(api_code c) const override;
    bool value_is_minus_inf(api_code c) const override;
    bool value_is_plus_inf(api_code c) const override;
    bool value_is_strict(api_code c) const override;
    int value_get_epsilon(api_code c) const override;
    const Term_ *value_to_term(api_code c, const Term_ *inf, const Term_ *eps) const override;
    std::string value_to_str(api_code c) override;
    const Term_ *make_equal(const Term_ *t) const override;
    const Term_ *make_worse_than(const Term_ *t) const override;
    const Term_ *make_not_worse_than(const Term_ *t) const override;
    const Term_ *make_better_than(const Term_ *t) const override;
    const Term_ *make_not_better_than(const Term_ *t) const override;
    virtual const FpObjective *get_objective() const { return fp_objective; }
    // The atom "the cost is better than v".
    virtual const Term_ *make_better_than(const IEEEFloat &v) const;
    const IEEEFloat &get_opt_value() const { return optimum_value; }

protected:
    bool compute_pivot() override;
    bool has_solution() const override { return !optimum_history.empty(); }
    bool has_reached_goal() const override;
    bool abs_threshold_condition() const override;
    const Term_ *make_better_than_optvalue(bool previous) const override;
    const Term_ *make_better_than_pivot(bool previous) const override;
    bool adaptive_heuristic_requires_linear_step() const override;

    void init();
    void update_error();
    const Term_ *make_fp_number(const IEEEFloat &v, const std::pair<uint64_t, uint64_t> &f) const;
    const Term_ *make_fp_lt(const Term_ *a, const Term_ *b) const;
    const Term_ *make_fp_le(const Term_ *a, const Term_ *b) const;
    // The numeral of v as the search prints it.
    std::string ieeefloat_to_str(const IEEEFloat &v) const;
    IEEEFloat num(const QNumber &q) const;
    bool is_nan_numeral(const Term_ *t) const;
    bool is_minimize() const { return objective->goal == Objective::minimize; }
    bool is_maximize() const { return objective->goal == Objective::maximize; }
    const IEEEFloat &value_of(api_code c) const;

    IEEEFloat candidate_value;
    IEEEFloat optimum_value;
    std::vector<IEEEFloat> optimum_history;
    IEEEFloat lower_bound;
    IEEEFloat upper_bound;
    IEEEFloat ratio;
    IEEEFloat pivot;
    bool threshold_enabled = false;
    IEEEFloat threshold;
    IEEEFloat error_value;
    IEEEFloat linear_gain;
    IEEEFloat binary_gain;
    IEEEFloat pivot_gain;
    int64_t binary_conflicts = 1;
    int64_t linear_conflicts = 1;
    int64_t last_conflicts = 0;
    const FpObjective *fp_objective = nullptr;
    IEEEFloat::format format;
    std::pair<uint64_t, uint64_t> numeral_format;
    IEEEFloat minus_inf;
    IEEEFloat plus_inf;
    IEEEFloat zero_value;
    IEEEFloat one_value;
    IEEEFloat nan_value;
};

} // namespace opt
} // namespace trux

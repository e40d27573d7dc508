// The objective search over bit-vectors, signed or unsigned. Values are
// exact integers; the two sentinels one step outside the domain stand for
// minus and plus infinity. Every step is a bit-vector comparison of the
// cost term with a numeral (the latest optimum or the pivot).
#pragma once

#include "smt/opt/objective.h"
#include "smt/opt/valueoptsearch.h"
#include "smt/theory/bvopttarget.h"
#include "smt/utils/qnumber.h"

#include <vector>

namespace trux {
namespace opt {

class BvOptSearch : public ValueOptSearch<QNumber>, public BvOptTarget {
public:
    BvOptSearch(Environment *env, Objective *objective);

    void reset() override;
    bool theory_solver_enabled() const override;
    void search_start() override;
    search_step search_propose_next_step() override;
    void search_step_start(search_step kind) override;
    void search_step_unsat_pivot() override;
    void search_step_unsat() override;
    bool search_step_sat(bool refresh) override;
    bool is_bounded() const override { return is_lower_bounded() && is_upper_bounded(); }
    bool is_lower_bounded() const override { return lower_bound != bv_objective->minus_inf; }
    bool is_upper_bounded() const override { return upper_bound != bv_objective->plus_inf; }
    void candidate_optimum_store(const Term_ *value) override;
    void candidate_optimum_discard() override;
    bool value_is_unbounded(api_code c) const override { return value_is_minus_inf(c) || value_is_plus_inf(c); }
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
    const Term_ *make_better_than(const QNumber &n) const override;
    virtual const BvObjective *get_objective() const { return bv_objective; }
    const Term_ *target_term() const override { return bv_objective->cost_term; }
    const QNumber &target_value() const override { return bv_objective->ideal; }

protected:
    bool compute_pivot() override;
    bool has_reached_goal() const override;
    bool abs_threshold_condition() const override;
    bool adaptive_heuristic_requires_linear_step() const override;

    void bv_init();
    void update_error();
    const QNumber &worst() const;
    const Term_ *make_bv_lt(const Term_ *a, const Term_ *b) const;
    const Term_ *make_bv_le(const Term_ *a, const Term_ *b) const;
    const Term_ *make_bv_number(const QNumber &n, uint64_t w) const;
    std::string number_to_str(const QNumber &n) const;

    const BvObjective *bv_objective;
};

} // namespace opt
} // namespace trux

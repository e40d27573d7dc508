// The objective search over linear integer or real arithmetic. Values are
// delta-rationals r + k*delta (or an infinity): a strict optimum r + delta
// (minimising) is an infimum that no model attains. The search keeps the
// interval [lower_bound, upper_bound] holding the optimum; the better side
// moves to each accepted optimum whose model realises it ("good"), the
// other side to pivots refuted by binary steps and onto the optimum when a
// linear step is refuted. A candidate may come from a model or from the
// arithmetic solver's optimum of the current region (which may be infinite
// or strict); a model realises such a value within the model epsilon, or
// beyond the number standing for infinity.
#pragma once

#include "smt/la/deltanumber.h"
#include "smt/opt/objective.h"
#include "smt/opt/optsearch.h"

#include <utility>
#include <vector>

namespace trux {
namespace opt {

class LaOptSearch : public OptSearch {
public:
    enum ValueSource { from_model = 0, from_theory = 1, from_theory_keep_unbounded = 2, candidate_only = 3 };
    typedef la::DNumber DNumber;

    LaOptSearch(Environment *env, Objective *objective);

    void reset() override;
    bool search_should_continue() const override;
    bool theory_solver_enabled() const override;
    void search_start() override;
    search_step search_propose_next_step() override;
    void search_step_start(search_step kind) override;
    void search_step_unsat_pivot() override;
    void search_step_unsat() override;
    bool search_step_sat(bool refresh) override;
    bool is_bounded() const override { return is_lower_bounded() && is_upper_bounded(); }
    bool is_lower_bounded() const override { return lower_bound != DNumber::minus_inf; }
    bool is_upper_bounded() const override { return upper_bound != DNumber::plus_inf; }
    void candidate_optimum_store(const Term_ *value) override { candidate_optimum_store(value, from_model); }
    void candidate_optimum_discard() override;
    bool value_is_unbounded(api_code c) const override;
    bool value_is_minus_inf(api_code c) const override;
    bool value_is_plus_inf(api_code c) const override;
    bool value_is_strict(api_code c) const override { return value_get_epsilon(c) != 0; }
    int value_get_epsilon(api_code c) const override;
    const Term_ *value_to_term(api_code c, const Term_ *inf, const Term_ *eps) const override;
    std::string value_to_str(api_code c) override;
    const Term_ *make_equal(const Term_ *t) const override;
    const Term_ *make_worse_than(const Term_ *t) const override;
    const Term_ *make_not_worse_than(const Term_ *t) const override;
    const Term_ *make_better_than(const Term_ *t) const override;
    const Term_ *make_not_better_than(const Term_ *t) const override;

    virtual const LaObjective *get_objective() const { return la_objective; }
    using OptSearch::candidate_optimum_store;
    virtual void candidate_optimum_store(const DNumber &v) { candidate_optimum_store(v, from_model); }
    virtual void candidate_optimum_store(const Term_ *t, ValueSource s);
    virtual void candidate_optimum_store(const DNumber &v, ValueSource s);
    virtual bool candidate_optimum_is_unbounded() const { return candidate_value.is_infinite(); }
    virtual void uflira_optimum_store() { uflira_optimum = candidate_value; }
    virtual const Term_ *make_better_than(const DNumber &v) const;
    virtual bool nira_requires_binary_step();
    virtual bool check_model_is_good_for(const DNumber &v) const;
    virtual DNumber get_scaled_model_eps(DNumber a, DNumber b) const;

    DNumber get_opt_value() const { return optimum_value; }
    // The atom a model must meet to realise an infinite or strict value v
    // (beyond the number standing for infinity, within the model epsilon).
    const Term_ *make_realising_atom(const DNumber &v) const;
    void update_error();
    bool is_minimize() const;

protected:
    bool compute_pivot() override;
    bool has_solution() const override { return !optimum_history.empty(); }
    bool has_reached_goal() const override;
    bool abs_threshold_condition() const override;
    const Term_ *make_better_than_optvalue(bool previous) const override;
    const Term_ *make_better_than_pivot(bool previous) const override;
    bool adaptive_heuristic_requires_linear_step() const override;
    std::string log_additional_info() override { return internal ? "[internal] " : ""; }

    void init();
    const DNumber &value_of(api_code c) const;
    std::string number_to_str(const DNumber &v) const;
    const DNumber &worst_inf() const;
    QNumber model_number(const Term_ *t) const;
    bool is_int_objective() const;
    void shift_linear_lits();

    DNumber candidate_value;
    DNumber optimum_value;
    std::vector<std::pair<DNumber, bool>> optimum_history;
    DNumber lower_bound;
    DNumber upper_bound;
    QNumber ratio;
    DNumber pivot;
    QNumber infinity_value;
    QNumber epsilon_value;
    bool threshold_enabled = false;
    DNumber threshold;
    DNumber error_value;
    DNumber linear_gain;
    DNumber binary_gain;
    DNumber pivot_gain;
    uint64_t binary_conflicts = 1;
    uint64_t linear_conflicts = 1;
    uint64_t last_conflicts = 0;
    bool internal = false;
    DNumber uflira_optimum;
    const LaObjective *la_objective = nullptr;
};

} // namespace opt
} // namespace trux

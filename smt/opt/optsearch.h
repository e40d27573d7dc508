// The search for the optimum of one objective, abstract over the number
// domain. A driver runs it step by step:
//
//   search_start --> [ propose step --> step start --> solver call with the
//       step constraint --> sat: candidate_optimum_store + search_step_sat
//                         | unsat after a binary step: search_step_unsat_pivot
//                         | unsat after a linear step: search_step_unsat ]*
//   while search_should_continue.
//
// Status: unknown --sat--> sat_partial --goal reached--> sat_optimal or
// sat_approx; sat_partial --unsat linear step--> sat_optimal; unknown
// --unsat--> unsat. Only the base step operations move the status. The
// search keeps the model store of its latest improvement and is shared by
// reference count (the creator holds the first reference).
#pragma once

#include "smt/dpll/dpllclause.h"
#include "smt/opt/optsearchstats.h"
#include "smt/preprocessing/modelstore.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/utils/exception.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trux {

class Environment;
class TermManager;
class DpllSolver;
class Configuration;
class Logger;
struct Term_;

namespace opt {
class OptSearch;
class OptEnvironment;
class Objective;
} // namespace opt

// Handler of models found while optimising: the range form for Pareto
// points (the searches, and the (term, value) pairs of the point's model;
// false stops the enumeration), the single-search form after each model a
// search stores.
class OptModelFoundHook {
public:
    typedef std::vector<opt::OptSearch *>::iterator iterator;
    virtual ~OptModelFoundHook() {}
    virtual bool operator()(iterator, iterator, ModelStore::ModelIterator, ModelStore::ModelIterator) const
    {
        return true;
    }
    virtual bool operator()(const opt::OptSearch *) const { return true; }
};

namespace opt {

class OptSearch {
public:
    enum search_status : int32_t { unknown = 0, sat_partial = 1, sat_approx = 2, sat_optimal = 3, unsat = 4 };
    // A step kind is any 32-bit value: linear and binary are the two the
    // objective searches propose and count.
    enum search_step : int32_t { linear = 0, binary = 1 };
    // Fixed underlying type: a query may carry any code, and one outside
    // 0 to 3 is answered with an error rather than being out of range.
    enum api_code : int { optimum = 0, lower = 1, upper = 2, error = 3 };
    typedef std::vector<OptSearch *>::iterator iterator;
    using Lit = dpll::Lit;
    static constexpr Lit lit_Undef = dpll::lit_Undef;

    OptSearch(Environment *env, const Objective *objective);
    OptSearch(const OptSearch &) = delete;
    OptSearch &operator=(const OptSearch &) = delete;

    virtual void reset();
    virtual bool search_should_start() const { return !started && status == unknown; }
    virtual bool search_had_some_progress() const { return status != unknown; }
    virtual bool search_was_sat() const { return status == sat_partial || status == sat_approx || status == sat_optimal; }
    virtual bool search_should_continue() const;
    virtual void search_impose_limit_on_sat_steps(uint64_t n);
    virtual bool theory_solver_enabled() const = 0;
    virtual void search_start() = 0;
    virtual search_step search_propose_next_step() = 0;
    virtual void search_step_start(search_step kind) = 0;
    virtual void search_step_unsat_pivot() = 0;
    virtual void search_step_unsat() = 0;
    virtual bool search_step_sat(bool refresh) = 0;
    virtual const Term_ *search_get_linear_step_term(bool previous) const;
    virtual Lit search_get_linear_step_lit(bool previous);
    virtual const Term_ *search_get_binary_step_term(bool previous) const;
    virtual Lit search_get_binary_step_lit(bool previous);
    virtual bool is_bounded() const = 0;
    virtual bool is_lower_bounded() const = 0;
    virtual bool is_upper_bounded() const = 0;
    virtual void candidate_optimum_store(const Term_ *value) = 0;
    virtual void candidate_optimum_store() { candidate_valid = true; }
    virtual bool candidate_optimum_valid() const { return candidate_valid; }
    virtual void candidate_optimum_discard() { candidate_valid = false; }
    virtual bool value_is_unbounded(api_code c) const = 0;
    virtual bool value_is_minus_inf(api_code c) const = 0;
    virtual bool value_is_plus_inf(api_code c) const = 0;
    virtual bool value_is_strict(api_code c) const = 0;
    virtual int value_get_epsilon(api_code c) const = 0;
    virtual const Term_ *value_to_term(api_code c, const Term_ *inf, const Term_ *eps) const = 0;
    virtual std::string value_to_str(api_code c) = 0;
    virtual const Term_ *make_equal(const Term_ *t) const = 0;
    virtual const Term_ *make_worse_than(const Term_ *t) const = 0;
    virtual const Term_ *make_not_worse_than(const Term_ *t) const = 0;
    virtual const Term_ *make_better_than(const Term_ *t) const = 0;
    virtual const Term_ *make_not_better_than(const Term_ *t) const = 0;
    virtual void distribute_modelstore_values(iterator first, iterator last, bool refresh, bool skip_self);
    virtual ~OptSearch();

    // Status, for listings and tests.
    search_status get_status() const { return status; }
    search_step get_step() const { return step; }
    const Objective *get_objective() const { return objective; }
    ModelStore *get_model() const { return last_model; }
    void reset_model();
    void store_model(bool refresh);
    void set_partial_model_handler(OptModelFoundHook *h) { partial_model_handler = h; }
    static void set_partial_model_handler(OptModelFoundHook *h, iterator first, iterator last);
    static void reset(iterator first, iterator last);
    const OptSearchStats &get_stats() const { return stats; }

    // Texts: the interval, the listing line, the label and the objective.
    std::string interval_to_str();
    std::string to_str();
    std::string label() const;
    std::string obj_fun() const;

    // Reference counting: the last release deletes the search.
    void ref() { ++ref_count; }
    void unref()
    {
        if (--ref_count == 0) delete this;
    }
    uint64_t get_ref_count() const { return ref_count; }

protected:
    void init();
    void do_search_start();
    void do_search_step_start(search_step kind);
    void do_search_step_unsat_pivot();
    void do_search_step_unsat();
    void do_search_step_sat();
    void do_check_termination();
    // Number of DPLL conflicts so far (only differences are used).
    uint64_t conflicts() const;

    virtual bool compute_pivot() = 0;
    virtual bool has_solution() const = 0;
    virtual bool has_reached_goal() const = 0;
    virtual bool abs_threshold_condition() const { return false; }
    virtual const Term_ *make_better_than_optvalue(bool previous) const = 0;
    virtual const Term_ *make_better_than_pivot(bool previous) const = 0;
    virtual bool adaptive_heuristic_requires_linear_step() const { return true; }
    // Shared rule of the objective searches: whether a linear step is wanted.
    bool linear_step_wanted() const;
    virtual void log_search_start();
    virtual void log_search_step_start();
    virtual void log_search_step_learn_pivot(const Term_ *t);
    virtual void log_search_step_unsat();
    virtual void log_search_step_sat();
    virtual void log_search_terminated();
    virtual void log_update_lower_bound();
    virtual void log_update_upper_bound();
    virtual std::string log_additional_info() { return ""; }
    virtual Lit term_to_lit(const Term_ *t) const;
    std::string print(const Term_ *t) const;

    Environment *env;
    OptEnvironment *opt_env;
    const Configuration *config = nullptr;
    DpllSolver *dpll_solver = nullptr;
    TermManager *mgr = nullptr;
    Logger *logger = nullptr;
    // The search's own printer for labels and terms in log lines and the
    // listing, rebuilt with the configuration's printer settings by init;
    // printing fills its caches, also from the const texts.
    mutable SmtLib2TermPrinter printer;
    search_status status = unknown;
    search_step step = linear;
    int strategy = 1;
    uint64_t unsat_pivots = 0;
    bool verbose = false;
    bool started = false;
    ModelStore *last_model = nullptr;
    const Objective *objective;
    OptSearchStats stats;
    uint64_t sat_step_limit = 0;
    uint64_t sat_step_base = 0;
    struct LitCache {
        bool valid = false;
        Lit lit = lit_Undef;
    };
    LitCache linear_lits[2];
    LitCache binary_lits[2];
    bool candidate_valid = false;
    OptModelFoundHook *partial_model_handler = nullptr;
    uint64_t ref_count = 1;
};

// The search value a query code names (optimum, lower bound, upper bound
// or error value), for every kind of search value.
template <class V>
const V &value_by_code(OptSearch::api_code c, const V &optimum, const V &lower, const V &upper, const V &error)
{
    switch (c) {
    case OptSearch::optimum:
        return optimum;
    case OptSearch::lower:
        return lower;
    case OptSearch::upper:
        return upper;
    case OptSearch::error:
        return error;
    }
    throw Exception("Unrecognized code value.", true);
}

} // namespace opt
} // namespace trux

// Integer reasoning on top of the rational simplex. When the relaxation is
// satisfiable but its assignment not integral, the integer solver runs, in
// this order: the integrality test; equality elimination (the asserted
// integer equalities in an incremental Diophantine system, the other integer
// constraints rewritten through its definitions and tightened); internal
// branch and bound on a private simplex (with the unit-cube test); and
// finally a branch-and-bound lemma for the CDCL engine: a split of one
// fractional variable, a cut from an unsatisfiability proof of the defining
// constraints, or a split of a tight defining inequality.
//
// integral_state_: 0 undecided / not integral; 1 integral (quick test);
// 2 integral (full test); 3 internal branch and bound found a model;
// 4 the unit-cube test found one. Models are read from the main simplex
// (1, 2) or from the internal simplex (3, 4), through the Diophantine
// definitions.
#pragma once

#include "smt/dpll/allsathook.h"
#include "smt/dpll/dpllclause.h"
#include "smt/la/deltanumber.h"
#include "smt/la/lasolver.h"
#include "smt/la/termmapper.h"
#include "smt/laz/diophantine.h"
#include "smt/utils/configuration.h"
#include "smt/utils/hashtable.h"

#include <cstdint>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace trux {

struct Term_;
class TermManager;
class Logger;
class TerminationTest;

namespace proof {
class Proof;
}
namespace opt {
class OptSearch;
}
namespace itp {
class AtomClassifier;
}
namespace la {
class ConstraintMapper;
}

namespace laz {

// Tells whether an LA variable stands for an interface term.
class InterfaceTermChecker {
public:
    virtual ~InterfaceTermChecker() {}
    virtual bool operator()(int var) const = 0;
};

class Solver {
public:
    typedef hsh::HashSet<TheoryLit, la::TheoryLitHash> LitSet;

    // Hash and equality of integer equations (the set of cut equations).
    struct Equation_hash_eq {
        size_t operator()(const Equation &e) const;
        bool operator()(const Equation &a, const Equation &b) const;
    };

    struct BBFrame {
        int var;
        int first;
        int second;
        hsh::HashSet<int> conflict_constrs;
    };
    struct BBVarScore {
        uint64_t frac_sum_1 = 0, frac_sum_2 = 0, samples_1 = 0, samples_2 = 0;
        double operator()() const;
    };

    Solver(Configuration::Theory::La *config, TermManager *mgr, Logger *logger, la::Solver *la,
           la::LinearTermMapper *term_mapper, la::ConstraintMapper *constr_mapper);
    virtual ~Solver();
    Solver(const Solver &) = delete;
    Solver &operator=(const Solver &) = delete;

    // Hooks for derived solvers; the defaults below.
    virtual bool optimization_set(opt::OptSearch *, int) { return false; }
    virtual bool optimization_unset() { return false; }
    virtual bool optimization_store_optimum() { return false; }
    virtual bool should_skip_variable(int) { return false; }
    virtual la::Solver *create_bb_solver() { return new la::Solver(false, 0); }
    virtual bool should_use_laz_equality_elimination() { return config_->laz_equality_elimination; }

    // The integer layer asks the two hooks above through their slots only
    // when a derived solver may have overridden them; this class answers
    // with the defaults directly.
    bool skip_variable(int v)
    {
        return hooks_overridden() && should_skip_variable(v);
    }
    bool use_laz_equality_elimination()
    {
        return hooks_overridden() ? should_use_laz_equality_elimination() : config_->laz_equality_elimination;
    }

    void set_logger(Logger *l) { logger_ = l; }
    void set_termination_test(const TerminationTest *t);
    void set_interface_term_checker(const InterfaceTermChecker *c) { interface_term_checker_ = c; }

    // ---- constraint tracking and integrality (lazsolver.cpp)
    void notify_pushed_constraint(int c);
    void pop_constraint(int c);
    void pop_equations_of(int c);
    void pop_deferred_equations();
    void retract_constraint(int c);
    void retract_vars_upto(int n);
    void set_linear_term(int c, const la::LinearTerm &lt);
    const la::LinearTerm &get_linear_term(int c);
    bool constr_is_int(int c);
    bool model_is_integral();
    bool model_is_integral(bool full);
    bool definitions_agree_with_simplex(const std::vector<int> &vars);
    bool get_conflict(std::vector<int> *out);
    proof::Proof *get_conflict_proof();
    void get_stats(std::vector<std::pair<std::string, std::string>> &out) const;
    const Term_ *get_term(const QNumber &q);
    const Term_ *get_term_for_var(int v);
    bool is_int_var(int v) const;

    // ---- branch and bound lemmas (lazsolver_bb.cpp)
    bool branch_and_bound(const LitSet &skip, itp::AtomClassifier *classifier);
    bool get_branch_and_bound_clause(std::vector<const Term_ *> *out, bool *extended);
    // The atoms of the clause handed out last: replaced by those of the
    // clause that takes its place, and mapped to constraint indices (into
    // bb_constrs_ or ext_bb_constrs_) just before the clause goes to the
    // CDCL engine.
    void replace_branch_and_bound_atoms(const std::vector<const Term_ *> &atoms);
    void map_branch_and_bound_atoms();
    void build_branch_and_bound_clause_from_var();
    void build_branch_and_bound_clause_from_unsat_proof();
    void build_branch_and_bound_clause_from_defining_constraint();
    bool build_branch_and_bound_clause_from_mixed_equality();
    void identify_defining_constraints(la::Solver *s);
    bool defining_constraints_infeasible();
    bool good_unsat_proof();
    bool var_is_good_for_bb(int var);
    bool equation_is_good_for_bb(int var);
    void mark_extended_bb_constraint(const Term_ *atom);
    proof::Proof *get_tightening_proof(proof::Proof *root);
    int find_in_tightening_cache(int c) const;

    // ---- equality elimination (lazsolver_eqelim.cpp)
    bool check_equalities();
    lbool check_substitute_equalities(const LitSet &skip, bool allow_internal_bb);
    void round_integer_valued_bounds(const LitSet &skip, std::vector<int> &P);
    Equation *get_equation(int c);
    bool eval_to_zero(la::Solver *s, const Equation &e);

    // ---- internal branch and bound (lazsolver_ibb.cpp)
    int internal_bb(const LitSet &assumptions, unsigned limit);
    lbool internal_bb_init(const LitSet &assumptions);
    void internal_bb_push_cube_constraints(int constr, la::LinearTerm &term, bool is_int);
    bool internal_bb_branch(bool branch_on_cut);
    int internal_bb_pick_variable();
    bool internal_bb_model_is_integral();
    void internal_bb_deinit();
    bool internal_bb_get_value(int var, QNumber *out);
    bool internal_bb_get_abstract_value(int var, la::DNumber *out);

    // ---- models (lazsolver_model.cpp)
    void build_model(const std::vector<la::Equation> &eqs);
    void build_abstract_model(const hsh::HashSet<const Term_ *> &terms);
    bool get_model_value(int var, QNumber *out);
    bool get_abstract_model_value(int var, la::DNumber *out);
    bool equal_in_model(int a, int b);
    bool is_true_in_model(int constr);

    int integral_state() const { return integral_state_; }
    // Whether model values of the variables the Diophantine system defines
    // are computed from their definitions. An internal branch and bound run
    // with proofs holds the integer equalities themselves and none of the
    // system's equations, so its own values are the model.
    bool model_from_definitions() const { return integral_state_ == 1 || (integral_state_ >= 3 && ibb_with_definitions_); }
    DiophantineSystem &dio() { return dio_; }

private:
    friend class IntVarTest;
    friend struct LazSolverTestAccess;
    uint32_t draw();
    bool log_on(int level) const;
    bool hooks_overridden()
    {
        if (hooks_overridden_ < 0) hooks_overridden_ = typeid(*this) != typeid(Solver) ? 1 : 0;
        return hooks_overridden_ != 0;
    }
    Logger &log(int level);
    void assign_redundant_groups(bool abstract);
    int take_constraint_index();
    int tightened_constraint_index(const la::LinearTerm &nt);

    Configuration::Theory::La *config_;
    TermManager *mgr_;
    Logger *logger_;
    la::Solver *la_;
    la::LinearTermMapper *term_mapper_;
    la::ConstraintMapper *constr_mapper_;
    TermMapperFreshVarProvider *fresh_var_provider_;
    const TerminationTest *termination_test_ = nullptr;
    const InterfaceTermChecker *interface_term_checker_ = nullptr;
    bool proof_generation_;
    // Whether the internal branch and bound that found the model used the
    // Diophantine system's definitions.
    bool ibb_with_definitions_ = true;
    // Whether this object is of a derived class (known once constructed:
    // computed on the first hook call, -1 until then).
    int8_t hooks_overridden_ = -1;
    proof::Proof *conflict_proof_ = nullptr;
    bool conflict_proof_set_ = false;
    std::vector<int> fractional_vars_;
    hsh::HashMap<int, Equation *> equations_;
    hsh::HashMap<int, Equation *> defining_constraints_;
    QNumber alpha_;
    DiophantineSystem dio_;
    int integral_state_ = 0;
    bool dio_popped_ = false;
    // Constraints popped while the model rested on the definitions of their
    // equations: the equations leave the system before the next reasoning.
    std::vector<int> deferred_equation_pops_;
    int tightened_upto_ = -1;
    int cfp_countdown_ = 1;
    int cfp_period_ = 2;
    DiophantineSystem defining_dio_;
    std::vector<int> unsat_proof_constrs_;
    Equation cut_eq_;
    QNumber cut_gcd_;
    std::vector<const Term_ *> bb_clause_;
    bool bb_clause_extended_ = false;
    // Constraint indices (both polarities) of the atoms of normal and
    // extended branch-and-bound lemmas.
    hsh::HashSet<int> bb_constrs_;
    hsh::HashSet<int> ext_bb_constrs_;
    // Atoms of the clause being built and of the clause handed out, each
    // with whether it is an extended lemma's, waiting to be mapped.
    std::vector<std::pair<const Term_ *, bool>> pending_bb_atoms_;
    std::vector<std::pair<const Term_ *, bool>> handed_bb_atoms_;
    // Integer parts of mixed equalities already split.
    hsh::HashSet<const Term_ *> mixed_split_terms_;
    std::vector<int> conflict_;
    std::vector<QNumber> conflict_coeffs_;
    hsh::HashMap<QNumber, const Term_ *> number_terms_;
    hsh::HashMap<int, la::LinearTerm> linear_terms_;
    hsh::HashMap<int, int> tightening_cache_;
    hsh::HashMap<int, std::vector<int>> tightening_reasons_;
    std::vector<std::pair<int, std::vector<int>>> redundant_groups_;
    hsh::HashMap<int, QNumber> model_values_;
    hsh::HashMap<int, QNumber> abstract_values_;
    uint64_t num_eq_conflicts_ = 0, num_eq_elim_conflicts_ = 0, num_ibb_calls_ = 0, num_ibb_timeouts_ = 0,
             num_ibb_conflicts_ = 0, num_ibb_branches_ = 0, num_bb_lemmas_ = 0, num_ext_bb_lemmas_ = 0;
    std::vector<BBFrame> bb_frames_;
    hsh::HashMap<int, BBVarScore> bb_scores_;
    std::vector<int> bb_constraints_;
    la::ConstraintMapper *bb_constr_mapper_ = nullptr;
    int bb_var_watermark_ = 0;
    la::Solver *bb_la_ = nullptr;
    std::vector<int> bb_pushed_;
    std::vector<int> bb_cube_constrs_;
    hsh::HashMap<int, proof::Proof *> bb_proofs_;
    uint64_t rng_state_;
    hsh::HashSet<Equation, Equation_hash_eq, Equation_hash_eq> seen_cut_eqs_;
    // The proof of a tightened constraint: the divisor and the multipliers
    // of the equalities, in the order of its reasons.
    hsh::HashMap<int, std::pair<QNumber, std::vector<QNumber>>> tightening_coeffs_;
    hsh::HashMap<proof::Proof *, proof::Proof *> proof_memo_;
    // Rounded bounds by content (left side and constant), one table for <=
    // and one for >=.
    hsh::HashMap<Equation, int, Equation_hash_eq, Equation_hash_eq> tightened_by_content_[2];
    // Equalities of dio_ made of two meeting bounds or implied by mixed
    // equalities: the latest constraint they rest on (the id) to the other
    // ones.
    hsh::HashMap<int, std::vector<int>> eq_partner_;
    struct MixedInput {
        la::LinearTerm term;
        std::vector<int> reasons;
    };
    void mixed_integer_equalities(std::vector<MixedInput> &in, std::vector<std::pair<Equation, std::vector<int>>> &out);
    void add_partners(std::vector<int> &ids);
    // Bounds of one sum that meet after tightening become an equality of
    // dio_ (constraint index, whether it is a tightened one); -1 on an
    // integer conflict (conflict_ filled), 1 when an equality entered.
    int enter_meeting_bounds(const std::vector<std::pair<int, bool>> &bounds);
    // The tightest upper and lower bound seen on one sum.
    struct SumBounds {
        bool has_upper = false, has_lower = false;
        QNumber upper, lower;
        int upper_constr = 0, lower_constr = 0;
        bool upper_tightened = false, lower_tightened = false;
    };
    using SumBoundsMap = hsh::HashMap<Equation, SumBounds, Equation_hash_eq, Equation_hash_eq>;
    void collect_sum_bounds(const std::vector<std::pair<int, bool>> &bounds, SumBoundsMap &sums,
                            std::vector<Equation> &order);
    // With proofs, a sum whose bounds meet (once tightened, or two asserted
    // bounds without interpolation) is split into below, at and above the
    // meeting value; the lemma waits here for branch_and_bound. Each
    // equality atom is split once.
    bool split_meeting_bounds(const std::vector<std::pair<int, bool>> &bounds);
    std::vector<const Term_ *> meeting_clause_;
    hsh::HashSet<const Term_ *> meeting_split_atoms_;
};

} // namespace laz
} // namespace trux

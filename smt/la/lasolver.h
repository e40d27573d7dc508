// Incremental general simplex over delta-rationals: every variable may carry
// a lower and an upper bound (strict bounds have a delta part), the tableau
// expresses basic variables through non-basic ones, and a check repairs the
// assignment by pivoting until every variable is within its bounds or a row
// proves the bounds inconsistent (a Farkas explanation).
//
// Invariants: non-basic variables lie within their bounds; basic variables
// equal the value of their row, and one outside its bounds is a member of
// violation_candidates_. A successful check leaves no violated variable and
// saves the changed values; a failed one restores them from the last saved
// ones.
//
// Constraint life: told (do_tell_bound / tell_equation) -> pushed (bound on
// the variable's bound stack, entry on constraint_stack_) -> popped ->
// retracted. Pushes and pops follow the CDCL trail; one push leaves one
// stack entry (two for an equality), also when it failed.
#pragma once

#include "smt/la/deltanumber.h"
#include "smt/la/laequation.h"
#include "smt/la/lavarmaps.h"
#include "smt/la/tableau.h"
#include "smt/utils/hashtable.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace trux {

class TerminationTest;

namespace proof {
class Proof;
}
namespace opt {
class OptSearch;
}

namespace la {

class LaHyp;

// A told bound constraint: kind in bits 0-3 (1 lower, 2 equal, 3 upper,
// 4 disequality), FLAG_INACTIVE (told or popped, not asserted as a bound),
// FLAG_NEVER_DEDUCIBLE (never reported as implied), FLAG_IMPLIED (recorded
// as implied until popped below its depth), bit 7 untouched.
struct RangeConstraint {
    enum { LOWER = 1, EQUAL = 2, UPPER = 3, DISEQ = 4 };
    enum { KIND_MASK = 0x0f, FLAG_INACTIVE = 0x10, FLAG_NEVER_DEDUCIBLE = 0x20, FLAG_IMPLIED = 0x40 };
    int var = 0;
    DNumber bound;
    uint8_t flags = 0;
    int kind() const { return flags & KIND_MASK; }
};

// Integrality predicate handed to the model mutation: true when a variable
// must keep an integral value.
class IntVarPredicate {
public:
    virtual ~IntVarPredicate() {}
    virtual bool operator()(int var) const = 0;
};

class Solver {
public:
    struct ImplInfo {
        std::vector<int> reason;
        uint64_t depth = 0;
    };
    typedef VarMap<DNumber, true, false> Assignment;
    // Random-access iterator over the constraint stack, bottom first; it
    // yields each entry's constraint index (or equation id).
    class stack_iterator {
    public:
        typedef std::random_access_iterator_tag iterator_category;
        typedef int value_type;
        typedef std::ptrdiff_t difference_type;
        typedef const int *pointer;
        typedef int reference;
        typedef std::vector<std::pair<int, int>>::const_iterator base_type;
        stack_iterator() = default;
        explicit stack_iterator(base_type it) : it_(it) {}
        int operator*() const { return it_->first; }
        int operator[](difference_type n) const { return it_[n].first; }
        stack_iterator &operator++()
        {
            ++it_;
            return *this;
        }
        stack_iterator &operator--()
        {
            --it_;
            return *this;
        }
        stack_iterator &operator+=(difference_type n)
        {
            it_ += n;
            return *this;
        }
        stack_iterator operator+(difference_type n) const { return stack_iterator(it_ + n); }
        stack_iterator operator-(difference_type n) const { return stack_iterator(it_ - n); }
        difference_type operator-(const stack_iterator &o) const { return it_ - o.it_; }
        bool operator==(const stack_iterator &o) const { return it_ == o.it_; }
        bool operator!=(const stack_iterator &o) const { return it_ != o.it_; }
        bool operator<(const stack_iterator &o) const { return it_ < o.it_; }

    private:
        base_type it_;
    };

    // Debug switch: after every pivot and check, the tableau and the values
    // are verified (rows equal to the told rows, basic values equal to their
    // rows, violations marked). On by default in builds without NDEBUG and
    // when the environment variable TRUX_LA_CHECK is set.
    static bool check_invariants_enabled;

    Solver(bool proofs, int verbosity);
    virtual ~Solver();
    Solver(const Solver &) = delete;
    Solver &operator=(const Solver &) = delete;

    // Optimisation and extension hooks; this class refuses or does nothing.
    virtual bool optimization_set(opt::OptSearch *, int) { return false; }
    virtual bool optimization_unset() { return false; }
    virtual bool optimization_store_optimum() { return false; }
    virtual void additional_optimization_steps(bool &) {}
    virtual bool should_restore_beta(bool, Assignment *, std::vector<int> &) { return true; }
    virtual bool should_add_to_conflict(int, Assignment &, bool, bool) { return true; }
    virtual void set_delta_value(QNumber &) {}
    // The hooks are called only for an object of a derived class (an
    // optimiser), so the plain solver's path makes no virtual call.
    bool hooks_overridden() const { return typeid(*this) != typeid(Solver); }

    // ---- telling and retracting (lasolver.cpp)
    void tell_equation(int id, const Equation &row);
    void tell_upper_bound(int c, int x, const DNumber &b) { do_tell_bound(c, x, b, RangeConstraint::UPPER); }
    void tell_lower_bound(int c, int x, const DNumber &b) { do_tell_bound(c, x, b, RangeConstraint::LOWER); }
    void tell_equal_bound(int c, int x, const DNumber &b) { do_tell_bound(c, x, b, RangeConstraint::EQUAL); }
    void tell_diseq_bound(int c, int x, const DNumber &b) { do_tell_bound(c, x, b, RangeConstraint::DISEQ); }
    void do_tell_bound(int c, int x, const DNumber &b, int kind);
    void retract_bound(int c);
    void retract_equation(int id, int x);
    // A variable whose term the mapper gives up: it occurs in no row and has
    // no bound, and it takes the value 0 again, as a new variable has (its
    // number is used again for the next term).
    void forget_variable(int x);
    bool initialize();
    bool is_told(int c) const { return c > 0 ? constraints_.find(c) != constraints_.end() : is_told_equation(c); }
    bool is_told_equation(int id) const
    {
        return id < 0 && told_equations_.find(id) != told_equations_.end();
    }
    RangeConstraint &constraint(int c) { return constraints_[c]; }
    const RangeConstraint *find_constraint(int c) const
    {
        auto it = constraints_.find(c);
        return it != constraints_.end() ? &it->second : nullptr;
    }

    // ---- asserting and un-asserting (lasolver_bounds.cpp)
    bool push_constraint(int c);
    bool push_upper_bound(int c, const DNumber *bound, bool temporary);
    bool push_lower_bound(int c, const DNumber *bound, bool temporary);
    bool push_equal_bound(int c);
    bool push_diseq_bound(int c);
    void add_equation(int id);
    int pop_constraint();

    // ---- checking (lasolver_check.cpp)
    bool check(bool approx);
    bool do_check(Assignment &beta);
    void build_conflict_set(int x, const DNumber &v, Assignment &beta);
    int get_violating_basic(Assignment &beta, uint64_t iteration);
    int get_nonbasic_for_pivoting(Assignment &beta, int basic, bool increase, uint64_t iteration);
    void update(int var, const DNumber &value, Assignment &beta);
    void pivot_and_update(int basic, int nonbasic, const DNumber &target, Assignment &beta);
    DNumber eval_equation(const Equation &row, const Assignment &beta, bool skip_basic) const;

    // ---- disequalities and implications (lasolver_implied.cpp)
    bool do_check_disequalities();
    void try_trivial_implications(int c, const RangeConstraint &r, bool upper);
    bool try_range_implications(int x);
    void build_range_implication_reason(const Equation &row, int type, std::vector<int> *reason, proof::Proof **proof);

    // ---- values and models (lasolver_model.cpp)
    bool get_value(int var, QNumber *out) const;
    bool get_floor_value(int var, QNumber *out);
    bool get_abstract_value(int var, DNumber *out);
    void clear_abstract_value_cache();
    bool are_equal(int x, int y);
    // With `keep`, the variables it names that have integral values keep
    // integral values: the disequalities are then met by moving the others.
    void build_model(const std::vector<Equation> &eqs, const IntVarPredicate *keep = nullptr);
    void adjust_model_for_disequalities(const IntVarPredicate *keep = nullptr);
    void adjust_model_for_disequalities(const std::vector<Equation> &eqs, std::vector<int> &out,
                                        const IntVarPredicate *keep = nullptr);
    void adjust_model_for_disequalities(std::vector<int> &out, const DNumber &eps,
                                        const IntVarPredicate *keep = nullptr);
    void fix_after_uneliminate(const Equation &eq, const std::vector<int> &touched);
    void do_model_mutation(const IntVarPredicate &test);
    bool eliminated_integral(const IntVarPredicate &test);
    bool beta_is_integral(VarSet::iterator first, VarSet::iterator last, const IntVarPredicate &test);

    // ---- queries
    stack_iterator constraint_stack_begin() const { return stack_iterator(constraint_stack_.begin()); }
    stack_iterator constraint_stack_end() const { return stack_iterator(constraint_stack_.end()); }
    size_t constraint_stack_size() const { return constraint_stack_.size(); }
    std::vector<int> get_constraints_on_stack() const;
    void get_lower_bound(int var, DNumber *out) { *out = var_bounds[var].lower(); }
    void get_upper_bound(int var, DNumber *out) { *out = var_bounds[var].upper(); }
    const VariableBounds &bounds(int var) { return var_bounds[var]; }
    bool knows_var(int var) const { return var > 0 && static_cast<size_t>(var) < var_bounds.size(); }
    LaHyp *get_or_create_hyp_proof(int c, bool lower_side);
    proof::Proof *get_conflict_proof();
    proof::Proof *get_implication_proof(int c);
    bool assert_valid(const Assignment &, bool, bool) { return true; }
    const DNumber &current_value(int var) { return cur_beta_[var]; }
    bool in_conflict() const { return in_conflict_; }
    const Tableau &tableau() const { return tableau_; }

    // ---- statistics and debugging (lasolver_debug.cpp)
    void print_stats(std::ostream &out) const;
    void get_stats(std::vector<std::pair<std::string, std::string>> &out) const;
    void dump_debug_status(std::ostream &out);
    void dump_debug_status();
    void debug_dump_smtlib(std::ostream &out);
    void debug_dump_smtlib();
    // Verifies the invariants of the tableau and the values; returns a
    // description of the first violation, or an empty string.
    std::string check_invariants(bool after_check);

private:
    friend class SolverTestAccess;
    void save_or_restore(bool save);
    void record(int c, int v, bool temporary);
    void record_implication(int c, const std::vector<int> *reason_src, int reason_single, uint64_t level);
    bool within_bounds(int x, const DNumber &v);
    void paranoid(const char *where, bool after_check);
    std::string check_rows_against_told();
    void do_search_diseqs(std::vector<int> &out, const DNumber &eps);

public:
    // The state, in one record. The owners write deduction_level_,
    // pivoting_greedy_threshold_, eliminate_unconstrained_ (before initialisation),
    // termination_test_ and proofs_enabled_ directly; the theory solver and
    // the integer layer read the conflict, the implications, the
    // disequalities and the interface variables.
    int verbosity_;
    VarMap<VariableBounds, true, false> var_bounds;
    Assignment saved_beta_;
    Assignment cur_beta_;
    std::vector<int> changed_vars_;
    bool values_integral_ = true;
    Tableau tableau_;
    bool initialized_ = false;
    bool in_conflict_ = false;
    int deduction_level_ = 0;
    // Iterations after which the check switches to Bland's rule; 0: use
    // default_greedy_threshold_.
    uint64_t pivoting_greedy_threshold_ = 0;
    uint64_t default_greedy_threshold_ = 20;
    std::vector<int> conflict_;
    hsh::HashSet<int> told_equations_;
    hsh::HashMap<int, RangeConstraint> constraints_;
    // (constraint index or equation id, variable whose bound stack got an
    // element for the entry, or -1).
    std::vector<std::pair<int, int>> constraint_stack_;
    unsigned num_pushed_ = 0;
    std::vector<int> diseqs_;
    VarMap<std::vector<int>, true, true> var_constraints_;
    // Only the first num_implied_ entries are live; later ones are reused.
    std::vector<std::pair<int, ImplInfo>> implied_;
    size_t next_implied_ = 0;
    size_t num_implied_ = 0;
    VarSet reason_vars_;
    VarSet range_check_vars_;
    hsh::HashMap<int, QNumber> model_values_;
    int32_t num_pivots_ = 0;
    VarSparseSet violation_candidates_;
    QNumber inv_coeff_;
    bool eliminate_unconstrained_ = true;
    VarSet interface_vars_;
    bool proofs_enabled_;
    // Hypothesis nodes by key: c for a one-sided bound and for the upper
    // half of an equality or disequality, -c for its lower half.
    hsh::HashMap<int, LaHyp *> hyp_proofs_;
    std::vector<std::pair<int, proof::Proof *>> implied_proofs_;
    proof::Proof *conflict_proof_ = nullptr;
    hsh::HashMap<int, DNumber> abstract_values_;
    const TerminationTest *termination_test_ = nullptr;
    std::vector<int> satisfied_buf_;
    // Storage swapped with the candidates' vector by the greedy scan.
    std::vector<int> violated_rest_;
    // Variables given a temporary bound by the disequality adjustment: one
    // vector for build_model, one for the argument-less adjustment.
    std::vector<int> model_adjusted_vars_;
    std::vector<int> diseq_adjusted_vars_;

private:
    // Told rows by equation id (for the invariant check only).
    VarMap<Equation, true, true> told_rows_;
};

} // namespace la
} // namespace trux

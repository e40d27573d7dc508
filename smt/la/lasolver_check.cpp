// The simplex check: repair violated basic variables by pivoting, greedy
// choices (shortest row, sparsest column) for the first steps of a check and
// the smallest-index rule afterwards, which cannot cycle. An unrepairable row
// yields the Farkas explanation: the violated bound of its basic variable and
// the blocking bounds of the row's other variables.
#include "smt/la/lasolver.h"

#include "smt/la/laproof.h"
#include "smt/utils/exception.h"
#include "smt/utils/terminationtest.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <iostream>

namespace trux {
namespace la {

// Moves the assignment cur_beta_ until the basic variables meet their bounds, or produces a
// conflict. check drives a round: do_check alternates between choosing a violated basic variable,
// choosing a non-basic partner and pivot_and_update, after which disequalities and range
// implications may still reject the result. The steps share violation_candidates_, which must hold
// any basic variable outside its bounds, and changed_vars_, which lists the values that
// save_or_restore later commits or rolls back. eval_equation stands apart: it recomputes a row's
// value from an assignment, and the invariant checks compare that with the stored value.
DNumber Solver::eval_equation(const Equation &row, const Assignment &beta, bool skip_basic) const
{
    int b = skip_basic ? row.get_basic_var() : -1;
    DNumber sum(0, 0);
    for (const Equation::VarCoeff &vc : row) {
        if (vc.var == b) continue;
        // A variable for which the assignment has no slot contributes nothing, as if its value
        // were zero.
        if (static_cast<size_t>(vc.var) >= beta.size()) continue;
        const DNumber &v = beta.get(vc.var);
        if (v.is_zero()) continue;
        sum += v * vc.coeff;
    }
    return sum;
}

// Commits or undoes only the entries listed in changed_vars_, so the cost follows the number of
// touched variables and not the size of the assignment. Code that writes cur_beta_ must therefore
// list the variable, or saved_beta_ goes stale. Duplicates in the list only repeat a copy.
void Solver::save_or_restore(bool save)
{
    if (save) {
        for (int v : changed_vars_) {
            saved_beta_[v] = cur_beta_[v];
            if (values_integral_) {
                const DNumber &s = saved_beta_[v];
                // One fractional value or one with a delta part clears the flag: 3 keeps it, 1/2
                // and 3 - delta do not. Nothing here sets it back to true.
                if (!s.delta_part().is_zero() || !s.value_part().is_integer()) values_integral_ = false;
            }
        }
    } else {
        for (int v : changed_vars_) {
            cur_beta_[v] = saved_beta_[v];
        }
    }
    changed_vars_.clear();
}

// With approx set, disequalities are not tested, so true then covers the bounds alone. The
// assignment is committed only after the last step that can still fail; a conflict found by the
// range implications thus rolls back the values as well.
bool Solver::check(bool approx)
{
    clear_abstract_value_cache();
    bool r = do_check(cur_beta_);
    if (r && !diseqs_.empty() && !approx) r = do_check_disequalities();
    if (r && deduction_level_ != 0) {
        for (VarSet::iterator it = range_check_vars_.begin(); it != range_check_vars_.end(); ++it) {
            int x = *it;
            // A variable noted during pivoting may have left the basis in a later pivot, and then
            // it has no row to derive a range from.
            if (!tableau_.is_basic(x)) continue;
            if (!try_range_implications(x)) {
                r = false;
                break;
            }
        }
    }
    save_or_restore(r);
    if (!r && !in_conflict_) in_conflict_ = true;
    range_check_vars_.clear();
    if (!approx && hooks_overridden()) additional_optimization_steps(r);
    if (r) paranoid("check", true);
    return r;
}

// Returns true once no candidate violates a bound, and false with in_conflict_ set when a violated
// row offers no variable to move. A conflict already pending returns false at once, so a caller
// that wants a fresh attempt must reset in_conflict_ first.
bool Solver::do_check(Assignment &beta)
{
    if (verbosity_ > 0) std::printf("LA - check\n");
    if (in_conflict_) return false;
    if (!initialized_ && !initialize()) {
        in_conflict_ = true;
        return false;
    }
    // Counting starts at 1 and a step is greedy while i is below the threshold: a threshold of 100
    // gives 99 greedy steps, and a threshold of 1 gives none.
    for (uint64_t i = 1;; ++i) {
        if (overrides_poll(termination_test_)) (*termination_test_)();
        int x = get_violating_basic(beta, i);
        if (x < 1) {
            in_conflict_ = false;
            return true;
        }
        const VariableBounds &vb = var_bounds[x];
        const DNumber v = beta[x];
        int n;
        DNumber target;
        if (cmp(v, vb.lower(), true) < 0) {
            target = vb.lower();
            n = get_nonbasic_for_pivoting(beta, x, true, i);
        } else if (cmp(v, vb.upper(), true) > 0) {
            target = vb.upper();
            n = get_nonbasic_for_pivoting(beta, x, false, i);
        } else {
            continue;
        }
        if (n < 1) {
            build_conflict_set(x, v, beta);
            in_conflict_ = true;
            return false;
        }
        // The variables are collected before the pivot, while n is still non-basic and its column
        // lists the basic variables that depend on it. n itself becomes basic and gets a new row
        // to examine.
        if (deduction_level_ >= 1) {
            range_check_vars_.insert(n);
            if (deduction_level_ >= 2) range_check_vars_.insert(tableau_.basics_of_begin(n), tableau_.basics_of_end(n));
        }
        pivot_and_update(x, n, target, beta);
        violation_candidates_.erase(x);
        // The step is sized to bring x onto its bound and is not cut off at the bounds of n, so n
        // can enter the basis already violated and must then be marked.
        if (!within_bounds(n, beta[n])) violation_candidates_.insert(n);
        paranoid("pivot", false);
    }
}

// Picks the basic variable to repair, or -1 if none is violated. The greedy choice takes the
// shortest row, then the smallest violation, then the lower index. With row lengths 4, 3, 3 and
// violations 1, 5, 2 the third wins. The other mode stops at the first violated candidate in
// ascending order.
int Solver::get_violating_basic(Assignment &beta, uint64_t iteration)
{
    satisfied_buf_.clear();
    // Zero means that no threshold was configured, and the default applies.
    uint64_t threshold = pivoting_greedy_threshold_ ? pivoting_greedy_threshold_ : default_greedy_threshold_;
    bool greedy = iteration < threshold;
    int chosen = -1;
    size_t chosen_len = 0;
    DNumber chosen_amount;
    for (int x : violation_candidates_) {
        const VariableBounds &vb = var_bounds[x];
        const DNumber &v = beta[x];
        bool below = cmp(v, vb.lower(), true) < 0;
        bool above = !below && cmp(v, vb.upper(), true) > 0;
        if (!greedy) {
            if (below || above) {
                chosen = x;
                break;
            }
            continue;
        }
        if (!below && !above) {
            // Candidates may be stale, so satisfied ones are gathered here and removed after the
            // loop, which is still iterating over the set. Only the greedy mode scans far enough
            // to do this.
            satisfied_buf_.push_back(x);
            continue;
        }
        size_t len = tableau_.row(x).size();
        if (chosen < 0 || len < chosen_len) {
            chosen = x;
            chosen_len = len;
            chosen_amount = below ? vb.lower() - v : v - vb.upper();
        } else if (len == chosen_len) {
            DNumber amount = below ? vb.lower() - v : v - vb.upper();
            if (cmp(amount, chosen_amount, true) < 0) {
                chosen = x;
                chosen_amount = amount;
            }
        }
    }
    if (!satisfied_buf_.empty()) {
        // Both lists are ascending: a linear set difference into a second
        // vector that then becomes the candidates' storage. The vector given
        // up is kept for the next scan, so the scan allocates nothing once
        // both have grown.
        std::vector<int> &vs = violation_candidates_.vars();
        // For example, candidates 2, 5, 7, 9 with 5 and 9 satisfied leave 2 and 7. Since k only
        // moves forward, the pass is linear in the two lengths.
        violated_rest_.clear();
        size_t k = 0;
        for (int v : vs) {
            while (k < satisfied_buf_.size() && satisfied_buf_[k] < v) ++k;
            if (k < satisfied_buf_.size() && satisfied_buf_[k] == v) continue;
            violated_rest_.push_back(v);
        }
        vs.swap(violated_rest_);
    }
    return chosen;
}

// Finds a non-basic variable with room to move the basic one in the wanted direction, or returns
// -1 if the whole row is blocked. To increase x = 2y - 3z, either y must be below its upper bound
// or z above its lower bound; to decrease x the two roles swap.
int Solver::get_nonbasic_for_pivoting(Assignment &beta, int basic, bool increase, uint64_t iteration)
{
    const Equation &row = tableau_.row(basic);
    if (row.size() <= 1) return -1;
    uint64_t threshold = pivoting_greedy_threshold_ ? pivoting_greedy_threshold_ : default_greedy_threshold_;
    bool greedy = iteration < threshold;
    int chosen = -1;
    size_t chosen_weight = 0;
    for (const Equation::VarCoeff &vc : row) {
        int y = vc.var;
        if (y == basic) continue;
        if (tableau_.is_basic(y)) {
            std::printf("ERROR: x%d IS BASIC!\n", y);
            dump_debug_status(std::cout);
            std::fflush(stdout);
        }
        size_t weight = 0;
        if (greedy && chosen >= 0) {
            weight = tableau_.col(y).size();
            // The column length is compared before the bounds because a column no shorter than the
            // best one cannot win anyway. Equal lengths keep the earlier variable.
            if (weight >= chosen_weight) continue;
        }
        int s = vc.coeff.sign();
        if (s == 0) continue;
        const VariableBounds &vb = var_bounds[y];
        const DNumber &v = beta[y];
        bool up_ok = cmp(v, vb.upper(), true) < 0;
        bool down_ok = cmp(v, vb.lower(), true) > 0;
        bool suitable = increase ? ((s > 0 && up_ok) || (s < 0 && down_ok)) : ((s < 0 && up_ok) || (s > 0 && down_ok));
        if (!suitable) continue;
        if (!greedy) return y;
        // The first suitable variable skipped the weight test above, so its column length is still
        // missing.
        if (chosen < 0) weight = tableau_.col(y).size();
        chosen = y;
        chosen_weight = weight;
    }
    return chosen;
}

// Sets a non-basic variable and carries the difference into the basic variables whose rows contain
// it. With x = 2y and y going from 1 to 4, d is 3 and x rises by 6. The basis stays as it is, and
// basic variables may end up outside their bounds.
void Solver::update(int var, const DNumber &value, Assignment &beta)
{
    if (verbosity_ > 1) std::printf("LA - update: %d, %s\n", var, value.to_str().c_str());
    DNumber d = value - beta[var];
    const VarSet &col = tableau_.col(var);
    for (VarSet::iterator it = col.begin(); it != col.end(); ++it) {
        int x = *it;
        const QNumber &a = tableau_.row(x).get_coefficient(var);
        beta[x] += d * a;
        changed_vars_.push_back(x);
        // Keeps the candidate set in step with the new value; a violated variable missing from it
        // would go unnoticed by get_violating_basic.
        if (within_bounds(x, beta[x])) {
            violation_candidates_.erase(x);
        } else {
            violation_candidates_.insert(x);
        }
    }
    beta[var] = value;
    changed_vars_.push_back(var);
}

// Moves x exactly onto target by changing y, then swaps their roles. With x = 2y, x at 1 and
// target 5, theta is (5 - 1) / 2 = 2, so y rises by 2. The coefficient of y in the row of x must
// not be zero.
void Solver::pivot_and_update(int x, int y, const DNumber &target, Assignment &beta)
{
    ++num_pivots_;
    if (verbosity_ > 1) std::printf("LA - pivot_and_update: %d, %d, %s\n", x, y, target.to_str().c_str());
    const QNumber &a = tableau_.row(x).get_coefficient(y);
    inv_coeff_ = a.inv();
    // theta needs the old value of x, so it is computed before that value is overwritten.
    DNumber theta = (target - beta[x]) * inv_coeff_;
    beta[x] = target;
    changed_vars_.push_back(x);
    beta[y] += theta;
    changed_vars_.push_back(y);
    const VarSet &col = tableau_.col(y);
    for (VarSet::iterator it = col.begin(); it != col.end(); ++it) {
        int z = *it;
        // x already holds its target; adding theta times its coefficient would count the move
        // twice.
        if (z == x) continue;
        const QNumber &c = tableau_.row(z).get_coefficient(y);
        beta[z] += theta * c;
        changed_vars_.push_back(z);
        if (within_bounds(z, beta[z])) {
            violation_candidates_.erase(z);
        } else {
            violation_candidates_.insert(z);
        }
    }
    // The pivot comes last because the updates above read the column of y and the coefficients of
    // the old basis.
    tableau_.pivot(x, y);
}

// Called when no variable in the row of x can move. If x = y - 2z is below its lower bound, y sits
// at its upper and z at its lower bound, so the conflict is the lower constraint of x, the upper
// one of y and the lower one of z.
void Solver::build_conflict_set(int x, const DNumber &v, Assignment &beta)
{
    conflict_.clear();
    if (proofs_enabled_) {
        // The solver owns the previous conflict proof, so it is released before a new one takes
        // its place.
        proof::release(conflict_proof_);
        conflict_proof_ = nullptr;
    }
    const VariableBounds &xb = var_bounds[x];
    bool lower_case = cmp(v, xb.lower(), true) < 0;
    int c0 = lower_case ? xb.lower_constraint() : xb.upper_constraint();
    conflict_.push_back(c0);
    proof::Proof *P = proofs_enabled_ ? get_or_create_hyp_proof(c0, lower_case) : nullptr;
    const Equation &row = tableau_.row(x);
    for (const Equation::VarCoeff &vc : row) {
        int y = vc.var;
        if (y == x || vc.coeff.is_zero()) continue;
        bool pos = vc.coeff.sign() > 0;
        // lower case: positive entries block at their upper bound, negative
        // ones at their lower bound; the upper case is the mirror image.
        bool uses_upper = lower_case ? pos : !pos;
        const VariableBounds &yb = var_bounds[y];
        int cj = uses_upper ? yb.upper_constraint() : yb.lower_constraint();
        if (!hooks_overridden() || should_add_to_conflict(y, beta, uses_upper, pos)) conflict_.push_back(cj);
        if (proofs_enabled_) {
            int tag1 = lower_case ? 1 : 2;
            int tag2 = pos ? 1 : -1;
            const DNumber &val = beta[y];
            int tag3 = cmp(val, DNumber::zero);
            // The proof grows as a left-leaning chain: the result so far, with no coefficient of
            // its own, is combined with the next bound weighted by the absolute value of its
            // coefficient.
            P = new LaComb(nullptr, P, new QNumber(abs(vc.coeff)), get_or_create_hyp_proof(cj, !uses_upper), tag1, tag2,
                           tag3);
        }
    }
    if (proofs_enabled_) conflict_proof_ = P;
}

} // namespace la
} // namespace trux

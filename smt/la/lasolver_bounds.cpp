// Asserting told bound constraints and undoing them in stack order. A push
// tightens the variable's bound stack, moves a non-basic variable onto the
// new bound, detects the conflict with the opposite bound at once and, with
// deduction on, records the trivial implications; every push leaves exactly
// one constraint-stack entry (two for an equality) so pops stay in step.
#include "smt/la/lasolver.h"

#include "smt/la/laproof.h"

#include <cstdio>

namespace trux {
namespace la {

// Turns told constraints into active bounds and back, with constraint_stack_ as the undo log. The
// second member of an entry tells pop_constraint whether a bound was really stacked: the variable
// if so, -1 if the push was redundant, failed or concerned no bound. Temporary pushes write no
// entry, so they vanish only with an older bound of the same variable or by other means. A failed
// push leaves its explanation in conflict_ and, with proofs on, in conflict_proof_. Popping also
// withdraws the implications that were recorded at a greater depth.
void Solver::record(int c, int v, bool temporary)
{
    if (!temporary) constraint_stack_.emplace_back(c, v);
}

// The constraint must have been told, since operator[] would otherwise create an empty one.
// num_pushed_ grows by one even for an equality, matching pop_constraint, which removes both
// halves in one call.
bool Solver::push_constraint(int c)
{
    RangeConstraint &r = constraints_[c];
    ++num_pushed_;
    switch (r.kind()) {
    case RangeConstraint::LOWER: return push_lower_bound(c, nullptr, false);
    case RangeConstraint::EQUAL: return push_equal_bound(c);
    case RangeConstraint::UPPER: return push_upper_bound(c, nullptr, false);
    default: return push_diseq_bound(c);
    }
}

// A non-null p replaces the told bound for this push only. Returns false on a conflict, true when
// the bound holds or adds nothing.
bool Solver::push_upper_bound(int c, const DNumber *p, bool temporary)
{
    // The first push triggers initialisation. The entry is written even on failure, because the
    // caller will still pop this constraint.
    if (in_conflict_ || (!initialized_ && !initialize())) {
        record(c, -1, temporary);
        return false;
    }
    RangeConstraint &r = constraints_[c];
    int x = r.var;
    r.flags &= static_cast<uint8_t>(~RangeConstraint::FLAG_INACTIVE);
    if (verbosity_ == 1) std::printf("LA - push_upper_bound: %d\n", c);
    const DNumber u = p ? *p : r.bound;
    VariableBounds &vb = var_bounds[x];
    if (verbosity_ > 1)
        std::printf("LA - push_upper_bound: %d, var: %d, bound: %s, old: %s, value: %s\n", c, x, r.bound.to_str().c_str(),
                    vb.upper().to_str().c_str(), cur_beta_[x].to_str().c_str());
    // An implied bound already follows from the bounds on the stack, so stacking it would add
    // nothing.
    if (deduction_level_ != 0 && (r.flags & RangeConstraint::FLAG_IMPLIED)) {
        record(c, -1, temporary);
        return true;
    }
    // Only a tighter bound is stacked: with an upper bound of 4, a new 4 or 5 changes nothing.
    if (cmp(u, vb.upper(), true) >= 0) {
        record(c, -1, temporary);
        return true;
    }
    // Equality is no conflict: with a lower bound of 3, u = 3 fixes x, while 3 minus delta, the
    // strict bound, contradicts it.
    if (cmp(u, vb.lower(), true) < 0) {
        in_conflict_ = true;
        int lc = vb.lower_constraint();
        if (verbosity_ > 1)
            std::printf("LA - push_upper_bound: conflict!\nvar: %d, c: %s, constraint_index: %d\n         l: %s, stored "
                        "constraint_index: %d\n",
                        x, u.to_str().c_str(), c, vb.lower().to_str().c_str(), lc);
        conflict_.clear();
        conflict_.push_back(lc);
        conflict_.push_back(c);
        // Adds the two hypotheses with coefficient 1 each: x >= 5 and x <= 3 give 5 <= 3. The node
        // takes over the references that get_or_create_hyp_proof returns, so they are not released
        // here.
        if (proofs_enabled_) {
            proof::release(conflict_proof_);
            conflict_proof_ =
                new LaComb(nullptr, get_or_create_hyp_proof(lc, true), nullptr, get_or_create_hyp_proof(c, false), 0, 0, 0);
        }
        r.flags |= RangeConstraint::FLAG_INACTIVE;
        record(c, -1, temporary);
        return false;
    }
    // Each element holds both bounds, here the unchanged lower one and the new upper one, so a
    // single pop restores the previous pair.
    vb.push_bounds(c, true, vb.lower(), u);
    bool moved = false;
    // A basic variable's value is fixed by its row, so it is only marked for the next check to
    // repair. A non-basic one must stay within its bounds and is moved to u at once.
    if (cmp(cur_beta_[x], u, true) > 0) {
        if (tableau_.is_basic(x)) {
            violation_candidates_.insert(x);
        } else {
            update(x, u, cur_beta_);
            moved = true;
        }
    }
    record(c, x, temporary);
    if (deduction_level_ == 0) return true;
    try_trivial_implications(c, constraints_[c], true);
    // From level 2 on, the rows that contain x are queued for range implications, but only if its
    // value moved.
    if (moved && deduction_level_ >= 2) range_check_vars_.insert(tableau_.basics_of_begin(x), tableau_.basics_of_end(x));
    return true;
}

// Mirrors push_upper_bound with the comparisons reversed: with bounds 2 and 6, a new lower bound
// of 2 is redundant, 6 fixes x and 7 is a conflict. The conflict then lists the upper bound's
// constraint before c.
bool Solver::push_lower_bound(int c, const DNumber *p, bool temporary)
{
    if (in_conflict_ || (!initialized_ && !initialize())) {
        record(c, -1, temporary);
        return false;
    }
    RangeConstraint &r = constraints_[c];
    int x = r.var;
    r.flags &= static_cast<uint8_t>(~RangeConstraint::FLAG_INACTIVE);
    if (verbosity_ == 1) std::printf("LA - push_lower_bound: %d\n", c);
    const DNumber l = p ? *p : r.bound;
    VariableBounds &vb = var_bounds[x];
    if (verbosity_ > 1)
        std::printf("LA - push_lower_bound: %d, var: %d, bound: %s, old: %s, value: %s\n", c, x, r.bound.to_str().c_str(),
                    vb.lower().to_str().c_str(), cur_beta_[x].to_str().c_str());
    if (deduction_level_ != 0 && (r.flags & RangeConstraint::FLAG_IMPLIED)) {
        record(c, -1, temporary);
        return true;
    }
    if (cmp(l, vb.lower(), true) <= 0) {
        record(c, -1, temporary);
        return true;
    }
    if (cmp(l, vb.upper(), true) > 0) {
        in_conflict_ = true;
        int uc = vb.upper_constraint();
        if (verbosity_ > 1)
            std::printf("LA - push_lower_bound: conflict!\nvar: %d, c: %s, constraint_index: %d\n         l: %s, stored "
                        "constraint_index: %d\n",
                        x, l.to_str().c_str(), c, vb.upper().to_str().c_str(), uc);
        conflict_.clear();
        conflict_.push_back(uc);
        conflict_.push_back(c);
        if (proofs_enabled_) {
            proof::release(conflict_proof_);
            conflict_proof_ =
                new LaComb(nullptr, get_or_create_hyp_proof(uc, false), nullptr, get_or_create_hyp_proof(c, true), 0, 0, 0);
        }
        r.flags |= RangeConstraint::FLAG_INACTIVE;
        record(c, -1, temporary);
        return false;
    }
    vb.push_bounds(c, false, l, vb.upper());
    bool moved = false;
    if (cmp(cur_beta_[x], l, true) < 0) {
        if (tableau_.is_basic(x)) {
            violation_candidates_.insert(x);
        } else {
            update(x, l, cur_beta_);
            moved = true;
        }
    }
    record(c, x, temporary);
    if (deduction_level_ == 0) return true;
    try_trivial_implications(c, constraints_[c], false);
    if (moved && deduction_level_ >= 2) range_check_vars_.insert(tableau_.basics_of_begin(x), tableau_.basics_of_end(x));
    return true;
}

// Each path must leave two entries. If the lower half fails, the upper is not tried and a filler
// entry takes its place. With a lower bound of 6, x = 5 passes the lower half as redundant and
// fails in the upper half, which writes its own entry.
bool Solver::push_equal_bound(int c)
{
    if (push_lower_bound(c, nullptr, false)) return push_upper_bound(c, nullptr, false);
    constraint_stack_.emplace_back(c, -1);
    return false;
}

// No bound is stacked, as x may lie on either side; the index waits in diseqs_ for the disequality
// check. The result is false only if a conflict already exists.
bool Solver::push_diseq_bound(int c)
{
    if (verbosity_ > 0) std::printf("LA- push_diseq_bound: %d\n", c);
    constraint_stack_.emplace_back(c, -1);
    diseqs_.push_back(c);
    return !in_conflict_;
}

// The row has been in the tableau since tell_equation, so asserting it changes no bound and the
// entry only keeps the stack aligned.
void Solver::add_equation(int id)
{
    if (verbosity_ > 0) std::printf("LA - add_equation: %d\n", id);
    constraint_stack_.emplace_back(id, -1);
}

// The stack must not be empty. Values are left alone: popping only widens bounds, so a non-basic
// variable that met the tighter ones still meets the wider ones.
int Solver::pop_constraint()
{
    auto pop_elements = [this](int c, int v) {
        if (v <= 0) return;
        VariableBounds &vb = var_bounds[v];
        // Elements above that of c, such as temporary bounds without a stack entry, are removed
        // with it. The bottom element holds the initial bounds and is kept.
        while (vb.height() > 1) {
            int top = vb.top().constraint;
            vb.pop();
            if (top == c) break;
        }
    };
    std::pair<int, int> e = constraint_stack_.back();
    int c = e.first;
    if (verbosity_ > 0) std::printf("LA - pop_constraint: %d\n", c);
    pop_elements(c, e.second);
    constraint_stack_.pop_back();
    // Equations have no RangeConstraint, and operator[] would insert one for their id.
    if (!is_told_equation(c)) {
        RangeConstraint &r = constraints_[c];
        if (r.kind() == RangeConstraint::DISEQ && !diseqs_.empty()) diseqs_.pop_back();
        r.flags |= RangeConstraint::FLAG_INACTIVE;
        // The entry just removed was the upper half; the lower half, pushed before it, lies
        // directly below.
        if (r.kind() == RangeConstraint::EQUAL && !constraint_stack_.empty()) {
            std::pair<int, int> e2 = constraint_stack_.back();
            pop_elements(e2.first, e2.second);
            constraint_stack_.pop_back();
        }
    }
    in_conflict_ = false;
    // With 5 entries left, an implication of depth 5 is withdrawn and one of depth 4 stays.
    // Scanning stops at the first that stays, so depths must not decrease along implied_. Clearing
    // FLAG_IMPLIED matters, since a later push would otherwise skip the bound.
    while (num_implied_ > 0 && implied_[num_implied_ - 1].second.depth >= constraint_stack_.size()) {
        int ic = implied_[num_implied_ - 1].first;
        auto rc = constraints_.find(ic);
        if (rc != constraints_.end()) rc->second.flags &= static_cast<uint8_t>(~RangeConstraint::FLAG_IMPLIED);
        --num_implied_;
        if (proofs_enabled_ && !implied_proofs_.empty()) {
            proof::release(implied_proofs_.back().second);
            implied_proofs_.pop_back();
        }
    }
    // Keeps the read position within the live implications, so that ones recorded later are not
    // passed over.
    if (next_implied_ > num_implied_) next_implied_ = num_implied_;
    if (num_pushed_ > 0) --num_pushed_;
    return c;
}

} // namespace la
} // namespace trux

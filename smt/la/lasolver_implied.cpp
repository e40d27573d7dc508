// Disequalities and implications of the simplex. A disequality x != b whose
// variable sits on b is tested on its own with the temporary strict bounds
// x <= b - delta and x >= b + delta; it is in conflict only when both fail,
// and the conflict is the union of the two explanations. Implications: a
// pushed bound implies the told inactive constraints on its variable that it
// makes true (trivial implications), and after a consistent check the range
// of a basic variable's row implies constraints on that variable.
#include "smt/la/lasolver.h"

#include "smt/la/laproof.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace trux {
namespace la {

// Tests disequalities after the bounds are satisfied and collects constraints that follow from the
// current ones. The implications land in implied_, where the first num_implied_ entries are live
// and later ones are kept for reuse; with proofs on, implied_proofs_ receives a matching proof.
// do_check_disequalities calls back into do_check under temporary bounds and must leave bounds,
// values and conflict state as its caller expects. The two implication methods share the
// constraint flags, so that a constraint already marked as implied is normally not recorded twice,
// and range implications get their explanations from build_range_implication_reason.
void Solver::record_implication(int c, const std::vector<int> *reason_src, int reason_single, uint64_t level)
{
    // Reusing an old entry keeps the memory of its reason vector, but the old reason must be
    // cleared before new ones are added.
    if (num_implied_ < implied_.size()) {
        implied_[num_implied_].first = c;
        implied_[num_implied_].second.reason.clear();
    } else {
        implied_.emplace_back(c, ImplInfo());
    }
    ImplInfo &info = implied_[num_implied_].second;
    info.depth = level;
    if (reason_src) {
        // A full reason list takes precedence over the single constraint. A single value of 0
        // means no reason, which leaves the list empty.
        info.reason = *reason_src;
    } else if (reason_single != 0) {
        info.reason.push_back(reason_single);
    }
    ++num_implied_;
}

// Returns false at the first disequality that fails on both sides, leaving the joint explanation
// in conflict_. Only disequalities whose variable sits exactly on the forbidden value need work:
// for x != 3, a value of 5 is skipped, while 3 leads to trying x <= 3 - delta and then x >= 3 +
// delta.
bool Solver::do_check_disequalities()
{
    DNumber eps(0, 1);
    std::vector<int> L;
    // Sets aside the changes made by the bounds check, so that changed_vars_ records only what the
    // tests below alter. The list is put back at the end for save_or_restore.
    L.swap(changed_vars_);
    if (verbosity_ > 0) std::printf("LA - do_check_disequalities:\n");
    Assignment *backup = nullptr;
    bool result = true;
    for (size_t i = diseqs_.size(); i-- > 0;) {
        int d = diseqs_[i];
        const RangeConstraint &r = constraints_[d];
        int x = r.var;
        const DNumber b = r.bound;
        if (verbosity_ > 1) std::printf("disequality is: %d, var: %d, bound: %s\n", d, x, b.to_str().c_str());
        if (cmp(cur_beta_[x], b, true) != 0) {
            if (verbosity_ > 1)
                std::printf("  OK, cur_beta_[%d] = %s, bound = %s\n", x, cur_beta_[x].to_str().c_str(), b.to_str().c_str());
            continue;
        }
        // The copy is made when the first test needs it, so a round in which no variable sits on
        // its forbidden value copies nothing.
        if (!backup) backup = new Assignment(cur_beta_);
        conflict_.clear();
        size_t n0 = var_bounds[x].height();
        DNumber ub = b - eps;
        if (verbosity_ > 1) std::printf("constr: %d, push_upper_bound: %s\n", d, ub.to_str().c_str());
        push_upper_bound(d, &ub, true);
        size_t n1 = var_bounds[x].height();
        // On success the new values stay, and only the temporary bound goes. Later disequalities
        // are then judged against the moved assignment. changed_vars_ is not cleared here, so it
        // goes on covering the differences from the backup.
        if (do_check(cur_beta_)) {
            // The push may leave the stack of bounds as it was; popping without comparing the
            // heights would then remove a bound that belongs to the caller.
            if (n1 > n0) var_bounds[x].pop();
            continue;
        }
        // Keeps the first explanation while conflict_ is reused for the second test. As a set it
        // also merges constraints that occur in both.
        std::set<int> S(conflict_.begin(), conflict_.end());
        for (int v : changed_vars_) cur_beta_[v] = backup->get(v);
        changed_vars_.clear();
        proof::Proof *P1 = nullptr;
        if (proofs_enabled_) {
            // Takes the proof out of the member, because build_conflict_set releases whatever
            // conflict_proof_ holds when the second test fails.
            P1 = conflict_proof_;
            conflict_proof_ = nullptr;
        }
        conflict_.clear();
        if (verbosity_ > 1) {
            std::printf("conflict for upper bound: ");
            for (int c : S) std::printf("%d ", c);
            std::printf("\nvar_bounds[%d]: %s, %s\n", x, var_bounds[x].lower().to_str().c_str(),
                        var_bounds[x].upper().to_str().c_str());
        }
        if (n1 > n0) var_bounds[x].pop();
        if (verbosity_ > 1)
            std::printf("restored bounds: %s, %s\n", var_bounds[x].lower().to_str().c_str(),
                        var_bounds[x].upper().to_str().c_str());
        // Without this reset the second do_check would return false at once, on the conflict left
        // by the first.
        in_conflict_ = false;
        size_t n2 = var_bounds[x].height();
        DNumber lb = b + eps;
        if (verbosity_ > 1) std::printf("constr: %d, push_lower_bound: %s\n", d, lb.to_str().c_str());
        push_lower_bound(d, &lb, true);
        size_t n3 = var_bounds[x].height();
        if (do_check(cur_beta_)) {
            if (n3 > n2) var_bounds[x].pop();
            // The second side worked, so the proof that the first one fails is no longer needed.
            proof::release(P1);
            continue;
        }
        for (int v : changed_vars_) cur_beta_[v] = backup->get(v);
        changed_vars_.clear();
        proof::Proof *P2 = proofs_enabled_ ? conflict_proof_ : nullptr;
        if (verbosity_ > 1) {
            std::printf("conflict for lower bound: ");
            for (int c : S) std::printf("%d ", c);
            std::printf("\nvar_bounds[%d]: %s, %s\n", x, var_bounds[x].lower().to_str().c_str(),
                        var_bounds[x].upper().to_str().c_str());
        }
        // Neither side alone refutes the disequality, so the explanation needs the constraints of
        // both.
        S.insert(conflict_.begin(), conflict_.end());
        conflict_.assign(S.begin(), S.end());
        if (n3 > n2) var_bounds[x].pop();
        if (verbosity_ > 1)
            std::printf("restored bounds: %s, %s\n", var_bounds[x].lower().to_str().c_str(),
                        var_bounds[x].upper().to_str().c_str());
        if (proofs_enabled_) {
            // Joins the proofs of the two failed sides into one for the disequality d.
            conflict_proof_ = new LaNeq(d, P1, P2);
        }
        if (verbosity_ > 0) {
            std::printf("LA - do_check_disequalities, conflict for disequality %d: ", d);
            for (int c : conflict_) std::printf("%d ", c);
            std::printf("\n");
        }
        result = false;
        break;
    }
    if (!hooks_overridden() || should_restore_beta(result, backup, L)) {
        // The tableau may have pivoted, but the backup satisfies every row
        // of any basis and every bound.
        if (backup) cur_beta_ = *backup;
        // The values are back where the bounds check left them, so its own list of changes is
        // again the right one for the caller to commit or undo.
        changed_vars_ = L;
    }
    delete backup;
    // A failed first side may have left traces of a conflict although the second side succeeded;
    // they are wiped before reporting success.
    if (result) {
        in_conflict_ = false;
        conflict_.clear();
    }
    return result;
}

// Compares constant bounds on one variable and needs no tableau row. From x <= 3 follow x <= 5 and
// x != 7, but not x != 3, since the bound itself may be taken. From x = 4 follow x >= 2, x <= 9
// and x != 5. The reason is the single constraint c.
void Solver::try_trivial_implications(int c, const RangeConstraint &r, bool upper)
{
    int kc = r.kind();
    if (kc == RangeConstraint::DISEQ) return;
    int x = r.var;
    const DNumber bc = r.bound;
    if (!var_constraints_.has(x)) return;
    const std::vector<int> &lst = var_constraints_[x];
    for (size_t i = 0; i < lst.size(); ++i) {
        int d = lst[i];
        if (d == c) continue;
        RangeConstraint &rd = constraints_[d];
        uint8_t f = rd.flags;
        // Constraints that are already active, excluded from deduction or already implied are
        // passed over.
        if (!(f & RangeConstraint::FLAG_INACTIVE) || (f & RangeConstraint::FLAG_NEVER_DEDUCIBLE) ||
            (f & RangeConstraint::FLAG_IMPLIED))
            continue;
        int kd = rd.kind();
        const DNumber &bd = rd.bound;
        bool implied = false;
        if (kc == RangeConstraint::UPPER) {
            // Disequalities are derived only without proofs; the same holds for the upper and
            // lower cases.
            if (kd == RangeConstraint::UPPER) implied = cmp(bc, bd, true) <= 0;
            else if (kd == RangeConstraint::DISEQ && !proofs_enabled_) implied = cmp(bc, bd, true) < 0;
        } else if (kc == RangeConstraint::LOWER) {
            if (kd == RangeConstraint::LOWER) implied = cmp(bc, bd, true) >= 0;
            else if (kd == RangeConstraint::DISEQ && !proofs_enabled_) implied = cmp(bc, bd, true) > 0;
        } else if (kc == RangeConstraint::EQUAL) {
            // Without proofs an equality is used from both sides at once. With proofs a call
            // handles one half: the flag set derives LOWER constraints, the flag unset UPPER ones,
            // and the same flag selects the hypothesis proof further down.
            if (!proofs_enabled_) {
                switch (kd) {
                case RangeConstraint::LOWER: implied = cmp(bc, bd, true) >= 0; break;
                case RangeConstraint::EQUAL: implied = cmp(bc, bd, true) == 0; break;
                case RangeConstraint::UPPER: implied = cmp(bc, bd, true) <= 0; break;
                case RangeConstraint::DISEQ: implied = cmp(bc, bd, true) != 0; break;
                default: break;
                }
            } else if (upper && kd == RangeConstraint::LOWER) {
                implied = cmp(bc, bd, true) >= 0;
            } else if (!upper && kd == RangeConstraint::UPPER) {
                implied = cmp(bc, bd, true) <= 0;
            }
        }
        if (!implied) continue;
        if (verbosity_ > 0) std::printf("LA - try_trivial_implications: %d -> %d\n", c, d);
        record_implication(d, nullptr, c, constraint_stack_.size());
        // Marks the constraint so that a later bound on the same variable does not record it
        // again.
        rd.flags |= RangeConstraint::FLAG_IMPLIED;
        if (proofs_enabled_) implied_proofs_.emplace_back(d, new LaCombImp(d, 0, get_or_create_hyp_proof(c, upper)));
    }
}

// Adds up the bounds in the row of x to get a range [L, U], then compares it with the told
// constraints on x. For x = 2y - z with y in [1, 3] and z in [0, 4], L is 2 - 4 = -2 and U is 6 -
// 0 = 6, so x >= -5 and x <= 10 follow. Returns false only if an implied constraint contradicts a
// current bound of x. x must be basic.
bool Solver::try_range_implications(int x)
{
    const Equation &row = tableau_.row(x);
    bool l_inf = false, u_inf = false;
    DNumber L(0, 0), U(0, 0);
    bool any = false;
    for (const Equation::VarCoeff &vc : row) {
        int y = vc.var;
        if (y == x) continue;
        any = true;
        const VariableBounds &yb = var_bounds[y];
        int s = vc.coeff.sign();
        const DNumber &lo = yb.lower(), &hi = yb.upper();
        // A negative coefficient turns the interval round: the largest contribution then comes
        // from the lower bound and the smallest from the upper one.
        const DNumber &for_u = s < 0 ? lo : hi;
        const DNumber &for_l = s < 0 ? hi : lo;
        // One infinite contribution makes the whole side infinite, so that sum is no longer
        // extended, while the other side carries on.
        if (!u_inf) {
            if (for_u.is_infinite()) {
                u_inf = true;
            } else {
                U += for_u * vc.coeff;
            }
        }
        if (!l_inf) {
            if (for_l.is_infinite()) {
                l_inf = true;
            } else {
                L += for_l * vc.coeff;
            }
        }
        if (l_inf && u_inf) break;
    }
    if (!any) std::printf("ERROR: Equation is: %s\n", row.to_str().c_str());
    // With no finite side the row tells nothing about x, which is not a conflict.
    if (l_inf && u_inf) return true;
    // An unbounded side is the infinity itself, also in the traces.
    if (l_inf) L = DNumber::minus_inf;
    if (u_inf) U = DNumber::plus_inf;
    if (verbosity_ > 0)
        std::printf("LA - try_range_implications, bounds on %d: lower: %s, upper: %s\n", x, L.to_str().c_str(),
                    U.to_str().c_str());
    if (!var_constraints_.has(x)) return true;
    const VariableBounds &xb = var_bounds[x];
    const DNumber xl = xb.lower(), xu = xb.upper();
    const std::vector<int> &lst = var_constraints_[x];
    for (int c : lst) {
        RangeConstraint &r = constraints_[c];
        uint8_t f = r.flags;
        if (!(f & RangeConstraint::FLAG_INACTIVE) || (f & RangeConstraint::FLAG_NEVER_DEDUCIBLE)) continue;
        // At a non-zero deduction level, constraints that are already implied are not derived
        // again.
        if (deduction_level_ != 0 && (f & RangeConstraint::FLAG_IMPLIED)) continue;
        const DNumber &b = r.bound;
        // The type tells the reason builder which side of the range was used: 1 for the lower, 3
        // for the upper, 2 for both, and 0 if nothing follows.
        int type = 0;
        bool conflict = false;
        switch (r.kind()) {
        case RangeConstraint::LOWER:
            if (!l_inf && cmp(L, b, true) >= 0) {
                type = 1;
                // With L = 5 and a constraint x >= 5, the constraint follows from the row; if the
                // upper bound of x is 4, it contradicts the state.
                conflict = cmp(b, xu, true) > 0;
            }
            break;
        case RangeConstraint::UPPER:
            if (!u_inf && cmp(U, b, true) <= 0) {
                type = 3;
                conflict = cmp(b, xl, true) < 0;
            }
            break;
        case RangeConstraint::EQUAL:
            // An equality follows only if the range has shrunk to the single point b, which takes
            // both sides to explain.
            if (!proofs_enabled_ && !l_inf && !u_inf && cmp(L, b, true) == 0 && cmp(U, b, true) == 0) {
                type = 2;
                conflict = cmp(b, xl, true) < 0 || cmp(b, xu, true) > 0;
            }
            break;
        case RangeConstraint::DISEQ:
            if (!proofs_enabled_) {
                if (!l_inf && cmp(b, L, true) < 0 && cmp(L, xl, true) <= 0) {
                    type = 1;
                } else if (!u_inf && cmp(U, b, true) < 0 && cmp(U, xu, true) >= 0) {
                    type = 3;
                }
            }
            break;
        default: break;
        }
        if (type == 0) continue;
        if (conflict) {
            proof::Proof *p = nullptr;
            // The conflict consists of the bounds that force the constraint, to which the opposing
            // bound of x is added below. The builder clears its target list first, so that bound
            // has to be appended afterwards.
            build_range_implication_reason(row, type, &conflict_, proofs_enabled_ ? &p : nullptr);
            int opp;
            if (r.kind() == RangeConstraint::LOWER) {
                opp = xb.upper_constraint();
            } else if (r.kind() == RangeConstraint::UPPER) {
                opp = xb.lower_constraint();
            } else {
                opp = cmp(b, xl, true) >= 0 ? xb.upper_constraint() : xb.lower_constraint();
            }
            conflict_.push_back(opp);
            if (verbosity_ > 0)
                std::printf("LA - try_range_implications found a conflict: %d is implied by equation %s, but is "
                            "inconsistent with this state\n",
                            c, row.to_str().c_str());
            in_conflict_ = true;
            proof::release(p);
            return false;
        }
        if (num_implied_ < implied_.size()) {
            implied_[num_implied_].first = c;
            implied_[num_implied_].second.reason.clear();
        } else {
            implied_.emplace_back(c, ImplInfo());
        }
        ImplInfo &info = implied_[num_implied_].second;
        info.depth = constraint_stack_.size();
        ++num_implied_;
        proof::Proof *p = nullptr;
        // Writes straight into the stored entry, which avoids building a separate list and copying
        // it.
        build_range_implication_reason(row, type, &info.reason, proofs_enabled_ ? &p : nullptr);
        r.flags |= RangeConstraint::FLAG_IMPLIED;
        if (verbosity_ > 0) {
            std::printf("LA - try_range_implications, constraint %d is implied by: ", c);
            for (int rc : info.reason) std::printf("%d ", rc);
            std::printf("\nEquation used: %s\n", row.to_str().c_str());
            std::printf("cur_l: %s, cur_u: %s, x_lower: %s, x_upper: %s\n", xl.to_str().c_str(), xu.to_str().c_str(),
                        L.to_str().c_str(), U.to_str().c_str());
        }
        if (proofs_enabled_) implied_proofs_.emplace_back(c, new LaCombImp(c, 0, p));
    }
    return true;
}

// Collects the constraints behind the chosen side of a row and, if proof is given, their weighted
// sum as a proof. For the lower side of x = 2y - z these are the lower bound of y with weight 2
// and the upper bound of z with weight 1. Any previous content of reason is dropped.
void Solver::build_range_implication_reason(const Equation &row, int type, std::vector<int> *reason, proof::Proof **proof)
{
    reason_vars_.clear();
    reason->clear();
    std::vector<std::pair<QNumber, proof::Proof *>> pairs;
    int b = row.get_basic_var();
    // Collects one bound of y for the reason and, with proofs, its
    // hypothesis weighted by |a| (unless `pair` is false).
    auto collect = [&](int y, bool upper_bound, const QNumber &a, bool pair) {
        const VariableBounds &yb = var_bounds[y];
        if (a.sign() < 0) {
            if (upper_bound ? yb.upper().is_infinite() : yb.lower().is_infinite()) return;
        }
        int c = upper_bound ? yb.upper_constraint() : yb.lower_constraint();
        // A negative number means that no constraint stands behind the bound, so there is nothing
        // to cite.
        if (c < 0) return;
        // Lists a constraint once even if it supplies several bounds. The proof pairs below are
        // not merged, since each carries its own weight.
        if (reason_vars_.insert(c).second) reason->push_back(c);
        if (proof && pair) pairs.emplace_back(abs(a), get_or_create_hyp_proof(c, !upper_bound));
    };
    auto add_pair = [&](int y, bool upper_bound, const QNumber &a) {
        const VariableBounds &yb = var_bounds[y];
        if (a.sign() < 0 && (upper_bound ? yb.upper().is_infinite() : yb.lower().is_infinite())) return;
        int c = upper_bound ? yb.upper_constraint() : yb.lower_constraint();
        if (c >= 0) pairs.emplace_back(abs(a), get_or_create_hyp_proof(c, !upper_bound));
    };
    for (const Equation::VarCoeff &vc : row) {
        int y = vc.var;
        if (y == b) continue;
        bool pos = vc.coeff.sign() > 0;
        if (type == 1) {
            collect(y, !pos, vc.coeff, true);
        } else if (type == 3) {
            collect(y, pos, vc.coeff, true);
        } else {
            // Both sides: the reason takes the bound that gives the lower
            // side first; the proof takes the upper bound first.
            collect(y, !pos, vc.coeff, false);
            collect(y, pos, vc.coeff, false);
            if (proof) {
                add_pair(y, true, vc.coeff);
                add_pair(y, false, vc.coeff);
            }
        }
    }
    if (!proof) return;
    // Without a cited bound there is no proof to combine, and the caller gets a null pointer.
    if (pairs.empty()) {
        *proof = nullptr;
        return;
    }
    if (pairs.size() == 1) {
        if (pairs[0].first == 1L) {
            *proof = pairs[0].second;
        } else {
            proof::Proof *p = pairs[0].second;
            // A combination takes two operands, so a single scaled hypothesis is entered twice,
            // the second time with weight 0. The extra reference is registered because the node
            // now holds p in both places.
            proof::share(p);
            *proof = new LaComb(new QNumber(pairs[0].first), p, new QNumber(0L), p, 0, 0, 0);
        }
        return;
    }
    // The first two pairs form the base and the rest are added one at a time: three pairs give (w0
    // p0 + w1 p1) + w2 p2. The accumulated part gets a null coefficient, as in build_conflict_set.
    proof::Proof *acc = new LaComb(new QNumber(pairs[0].first), pairs[0].second, new QNumber(pairs[1].first),
                                   pairs[1].second, 0, 0, 0);
    for (size_t i = 2; i < pairs.size(); ++i) acc = new LaComb(nullptr, acc, new QNumber(pairs[i].first), pairs[i].second, 0, 0, 0);
    *proof = acc;
}

} // namespace la
} // namespace trux

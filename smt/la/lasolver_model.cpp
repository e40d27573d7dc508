// Values and models of the simplex: abstract (delta-rational) values, also
// of eliminated variables; the search that puts every asserted disequality
// on one side of its value; the choice of a concrete delta that keeps every
// bound, every disequality and every answer given to theory combination;
// the repair of values after unelimination; and the model mutation that
// moves interface variables sharing a value to fresh values.
#include "smt/la/lasolver.h"

#include "smt/utils/exception.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace trux {
namespace la {

bool Solver::get_value(int var, QNumber *out) const
{
    auto it = model_values_.find(var);
    if (it == model_values_.end()) return false;
    *out = it->second;
    return true;
}

bool Solver::get_floor_value(int var, QNumber *out)
{
    *out = cur_beta_[var].floor();
    return true;
}

void Solver::clear_abstract_value_cache()
{
    abstract_values_.clear();
}

bool Solver::get_abstract_value(int x, DNumber *out)
{
    auto cached = abstract_values_.find(x);
    if (cached != abstract_values_.end()) {
        *out = cached->second;
        return true;
    }
    if (tableau_.is_eliminated(x)) {
        const Equation *e = tableau_.get_eliminated_equation(x);
        DNumber sum(0, 0);
        for (const Equation::VarCoeff &vc : *e) {
            if (vc.var == x) continue;
            DNumber w;
            if (get_abstract_value(vc.var, &w)) sum += w * vc.coeff;
        }
        abstract_values_[x] = sum;
        *out = sum;
        return true;
    }
    if (static_cast<size_t>(x) < cur_beta_.size()) {
        *out = cur_beta_.get(x);
        return true;
    }
    return false;
}

bool Solver::are_equal(int x, int y)
{
    DNumber a, b;
    if (!get_abstract_value(x, &a) || !get_abstract_value(y, &b)) return false;
    return cmp(a, b, true) == 0;
}

void Solver::adjust_model_for_disequalities(const IntVarPredicate *keep)
{
    diseq_adjusted_vars_.clear();
    std::vector<Equation> none;
    adjust_model_for_disequalities(none, diseq_adjusted_vars_, keep);
    for (int v : diseq_adjusted_vars_) var_bounds[v].pop();
    diseq_adjusted_vars_.clear();
}

void Solver::adjust_model_for_disequalities(const std::vector<Equation> &eqs, std::vector<int> &out,
                                            const IntVarPredicate *keep)
{
    out.clear();
    DNumber eps(0, 1);
    for (const Equation &e : eqs) {
        DNumber v = eval_equation(e, cur_beta_, true);
        const QNumber &k = v.delta_part();
        if (!k.is_zero() && abs(k) < eps.delta_part()) eps = DNumber(QNumber(0L), abs(k) / 2L);
    }
    adjust_model_for_disequalities(out, eps, keep);
}

namespace {

struct DiseqChoice {
    int var;
    int constraint;
    DNumber bound;
    bool above;
    bool pushed;
    int state;
};

} // namespace

void Solver::adjust_model_for_disequalities(std::vector<int> &out, const DNumber &eps, const IntVarPredicate *keep)
{
    if (diseqs_.empty()) return;
    int saved_deduction = deduction_level_;
    deduction_level_ = 0;
    std::vector<DiseqChoice> stack;
    size_t i = 0;
    bool advance = true;
    // The variables that must stay integral: those `keep` names whose
    // value is integral now. A side is moved to by steps of the
    // infinitesimal eps, so a side whose repair moves one of them off its
    // integer is not taken as it stands: the assignment before it comes
    // back, and the side is tried once more with those variables held at
    // their values (the simplex then moves the other variables of their
    // rows). A row of a kept variable that pivoting left over the
    // disequality's variable would otherwise refuse both sides, and the
    // model would break a disequality the check found satisfiable. An
    // eliminated variable has no assignment of its own: its value is that
    // of its equation over the others, which a side moves too. Tried as the
    // plain push and check, the sides gave integer variables fractional
    // values: with x1 integral in [0, 2], x2 in [-5, 0], x1 + x2 <= 1/2 and
    // x1 + x2 != 0 at x1 = x2 = 0, the integer model had x1 = 1/2
    // (IntegerSolver.ModelMeetsADisequalityByMovingRationalVariables), and a
    // kept x3 = x1 + x2 with x1 != 0 took the value delta
    // (LaSolver.DisequalitiesOfTheModelMoveTheOtherVariablesOfAKeptRow).
    auto kept_value = [&](int v) {
        DNumber x;
        if (!tableau_.is_eliminated(v)) return cur_beta_.get(v);
        if (!get_abstract_value(v, &x)) return DNumber(0, 0);
        return x;
    };
    auto integral_value = [](const DNumber &x) { return x.delta_part().is_zero() && x.value_part().is_integer(); };
    std::vector<int> integral;
    if (keep) {
        clear_abstract_value_cache();
        for (size_t v = 0; v < var_bounds.size(); ++v) {
            int x = static_cast<int>(v);
            if ((*keep)(x) && integral_value(kept_value(x))) integral.push_back(x);
        }
        for (const auto &e : tableau_.eliminations()) {
            int x = e.first;
            if (static_cast<size_t>(x) >= var_bounds.size() && tableau_.is_eliminated(x) && (*keep)(x) &&
                integral_value(kept_value(x)))
                integral.push_back(x);
        }
    }
    auto push_side = [&](DiseqChoice &r, bool lower) {
        size_t before = var_bounds[r.var].height();
        if (lower) {
            DNumber lb = r.bound + eps;
            push_lower_bound(r.constraint, &lb, true);
        } else {
            DNumber ub = r.bound - eps;
            push_upper_bound(r.constraint, &ub, true);
        }
        r.pushed = var_bounds[r.var].height() > before;
    };
    auto stays_integral = [&]() {
        clear_abstract_value_cache();
        for (int v : integral)
            if (!integral_value(kept_value(v))) return false;
        return true;
    };
    auto restore = [&](DiseqChoice &r, const Assignment &cur, const Assignment &saved) {
        if (r.pushed) var_bounds[r.var].pop();
        r.pushed = false;
        in_conflict_ = false;
        cur_beta_ = cur;
        saved_beta_ = saved;
        clear_abstract_value_cache();
    };
    auto try_side = [&](DiseqChoice &r, bool lower) {
        Assignment cur_before, saved_before;
        if (!integral.empty()) {
            cur_before = cur_beta_;
            saved_before = saved_beta_;
        }
        push_side(r, lower);
        if (!check(true)) return false;
        if (stays_integral()) return true;
        restore(r, cur_before, saved_before);
        // A kept variable that is the disequality's own variable cannot
        // stay on its integer and leave the bound.
        if (std::find(integral.begin(), integral.end(), r.var) != integral.end()) return false;
        // The simplex moves what no row ties: a kept variable that was
        // eliminated comes back into the tableau (as a bound told on it
        // would bring it), so that holding it holds its equation.
        bool back = false;
        for (int v : integral) {
            if (!tableau_.is_eliminated(v)) continue;
            std::vector<int> unelim;
            tableau_.uneliminate(v, &unelim);
            fix_after_uneliminate(tableau_.row(v), unelim);
            back = true;
        }
        if (back) {
            cur_before = cur_beta_;
            saved_before = saved_beta_;
        }
        // Each kept variable held by a lower and an upper bound at its
        // value, which the restored assignment meets. The held bounds
        // belong to no constraint: they come off whatever the check says,
        // the side staying pushed, and a conflict they take part in is not
        // kept.
        std::vector<int> held;
        for (int v : integral) {
            if (tableau_.is_eliminated(v)) continue;
            const DNumber x = cur_beta_.get(v);
            VariableBounds &vb = var_bounds[v];
            vb.push_bounds(-1, false, x, vb.upper());
            vb.push_bounds(-1, true, x, x);
            held.push_back(v);
        }
        push_side(r, lower);
        bool ok = check(true);
        for (int v : held) {
            var_bounds[v].pop();
            var_bounds[v].pop();
        }
        if (!ok) conflict_.clear();
        if (ok && stays_integral()) return true;
        restore(r, cur_before, saved_before);
        return false;
    };
    bool gave_up = false;
    do {
        if (advance) {
            int c = diseqs_[i++];
            const RangeConstraint &rc = constraints_[c];
            DiseqChoice d{rc.var, c, rc.bound, cmp(cur_beta_[rc.var], rc.bound, true) >= 0, false, -1};
            stack.push_back(d);
        }
        DiseqChoice &R = stack.back();
        bool first_lower = R.above;
        bool ok = false;
        bool second = false;
        if (R.state == -1) {
            R.state = 1;
            if (try_side(R, first_lower)) {
                ok = true;
            } else {
                second = true;
            }
        } else if (R.state == 1) {
            second = true;
        }
        if (!ok && second) {
            if (R.pushed) var_bounds[R.var].pop();
            R.pushed = false;
            in_conflict_ = false;
            R.state = 0;
            if (try_side(R, !first_lower)) ok = true;
        }
        if (ok) {
            advance = true;
            continue;
        }
        // Drop: both sides failed under the choices below it.
        if (R.pushed) var_bounds[R.var].pop();
        in_conflict_ = false;
        stack.pop_back();
        --i;
        advance = false;
        if (stack.empty()) {
            // Even the first disequality fails on both sides after all
            // backtracking; leave the values of the last consistent check.
            gave_up = true;
            break;
        }
    } while (i < diseqs_.size() || !advance);
    if (!gave_up) {
        for (size_t k = stack.size(); k-- > 0;) {
            if (stack[k].pushed) out.push_back(stack[k].var);
        }
    }
    deduction_level_ = saved_deduction;
}

void Solver::build_model(const std::vector<Equation> &eqs, const IntVarPredicate *keep)
{
    model_values_.clear();
    model_adjusted_vars_.clear();
    adjust_model_for_disequalities(eqs, model_adjusted_vars_, keep);
    std::vector<char> holds(eqs.size(), 0);
    for (size_t i = 0; i < eqs.size(); ++i) {
        DNumber s = eval_equation(eqs[i], cur_beta_, false);
        if (s.delta_part().is_zero() && s.value_part() == -eqs[i].get_const()) holds[i] = 1;
    }
    // The largest delta that keeps every bound: each bound crossed by the
    // delta part of a value gives an upper limit for delta.
    bool have = false;
    QNumber delta(1L);
    size_t nb = var_bounds.size();
    for (size_t v = 0; v < nb; ++v) {
        const DNumber &val = cur_beta_.get(static_cast<int>(v));
        const VariableBounds &vb = var_bounds[static_cast<int>(v)];
        const QNumber &r = val.value_part(), &k = val.delta_part();
        const DNumber &lo = vb.lower(), &hi = vb.upper();
        if (!lo.is_infinite() && lo.value_part() < r && k < lo.delta_part()) {
            QNumber cand = (r - lo.value_part()) / (lo.delta_part() - k);
            if (!have || cand < delta) {
                delta = cand;
                have = true;
            }
        }
        if (!hi.is_infinite() && r < hi.value_part() && hi.delta_part() < k) {
            QNumber cand = (hi.value_part() - r) / (k - hi.delta_part());
            if (!have || cand < delta) {
                delta = cand;
                have = true;
            }
        }
    }
    if (hooks_overridden()) set_delta_value(delta);
    for (int v : model_adjusted_vars_) var_bounds[v].pop();
    model_adjusted_vars_.clear();
    // One representative per abstract value: values that differ over the
    // delta-rationals must differ in the model.
    auto less = [](const DNumber &a, const DNumber &b) { return cmp(a, b, true) < 0; };
    std::map<DNumber, std::vector<int>, decltype(less)> groups(less);
    for (size_t v = 0; v < nb; ++v) {
        DNumber a;
        if (get_abstract_value(static_cast<int>(v), &a)) groups[a].push_back(static_cast<int>(v));
    }
    const auto &elims = tableau_.eliminations();
    for (size_t k = elims.size(); k-- > 0;) {
        int v = elims[k].first;
        if (!tableau_.is_eliminated(v)) continue;
        DNumber a;
        if (get_abstract_value(v, &a)) groups[a].push_back(v);
    }
    int limit = std::max<int>(100, static_cast<int>(nb));
    for (int attempt = 1;; ++attempt) {
        model_values_.clear();
        for (size_t v = 0; v < nb; ++v) {
            const DNumber &val = cur_beta_.get(static_cast<int>(v));
            model_values_[static_cast<int>(v)] = val.value_part() + val.delta_part() * delta;
        }
        for (size_t k = elims.size(); k-- > 0;) {
            int v = elims[k].first;
            if (!tableau_.is_eliminated(v)) continue;
            QNumber sum;
            const Equation *e = tableau_.get_eliminated_equation(v);
            for (const Equation::VarCoeff &vc : *e) {
                if (vc.var == v) continue;
                auto w = model_values_.find(vc.var);
                if (w != model_values_.end()) sum += vc.coeff * w->second;
            }
            model_values_[v] = sum;
        }
        // Values that differ over the delta-rationals must differ in the
        // model: compare the representatives of every two groups.
        bool failed = false;
        for (auto a = groups.begin(); a != groups.end() && !failed; ++a) {
            const QNumber &va = model_values_[a->second.front()];
            for (auto b = std::next(a); b != groups.end(); ++b) {
                if (va == model_values_[b->second.front()]) {
                    failed = true;
                    break;
                }
            }
        }
        for (size_t i = 0; i < eqs.size() && !failed; ++i) {
            if (holds[i]) continue;
            QNumber s;
            for (const Equation::VarCoeff &vc : eqs[i]) s += vc.coeff * model_values_[vc.var];
            if (-s == eqs[i].get_const()) failed = true;
        }
        if (!failed) return;
        if (attempt > limit) {
            throw Exception("build_model: too many iterations", false);
        }
        delta *= QNumber(1L, 2L);
    }
}

void Solver::fix_after_uneliminate(const Equation &eq, const std::vector<int> &touched)
{
    for (int v : touched) {
        const Equation &r = tableau_.row(v);
        cur_beta_[v] = eval_equation(r, cur_beta_, true);
        saved_beta_[v] = eval_equation(r, saved_beta_, true);
        changed_vars_.push_back(v);
    }
    int b = eq.get_basic_var();
    cur_beta_[b] = eval_equation(eq, cur_beta_, true);
    saved_beta_[b] = eval_equation(eq, saved_beta_, true);
    changed_vars_.push_back(b);
    default_greedy_threshold_ = std::max<uint64_t>(default_greedy_threshold_, tableau_.get_num_variables());
}

// The eliminated variables that must be integral are, under the current
// assignment (their values follow from their equations).
bool Solver::eliminated_integral(const IntVarPredicate &test)
{
    if (!tableau_.has_eliminated()) return true;
    clear_abstract_value_cache();
    for (const auto &e : tableau_.eliminations()) {
        int x = e.first;
        if (!tableau_.is_eliminated(x) || !test(x)) continue;
        DNumber val;
        if (get_abstract_value(x, &val) && (!val.delta_part().is_zero() || !val.value_part().is_integer())) {
            clear_abstract_value_cache();
            return false;
        }
    }
    clear_abstract_value_cache();
    return true;
}

bool Solver::beta_is_integral(VarSet::iterator first, VarSet::iterator last, const IntVarPredicate &test)
{
    for (; first != last; ++first) {
        int v = *first;
        if (!test(v)) continue;
        const DNumber &val = cur_beta_[v];
        if (!val.delta_part().is_zero() || !val.value_part().is_integer()) return false;
    }
    return true;
}

namespace {

bool dn_integral(const DNumber &d)
{
    return !d.is_infinite() && d.delta_part().is_zero() && d.value_part().is_integer();
}

} // namespace

void Solver::do_model_mutation(const IntVarPredicate &test)
{
    auto movable = [this](int v) { return !tableau_.is_basic(v) && !tableau_.is_eliminated(v); };
    hsh::HashMap<int, std::pair<DNumber, DNumber>> intervals;
    // Phase 1: the range each movable interface variable may take.
    for (VarSet::iterator it = interface_vars_.begin(); it != interface_vars_.end(); ++it) {
        int v = *it;
        if (!movable(v)) continue;
        const DNumber old = cur_beta_[v];
        // Copies: reading the bounds of the column's rows may grow the table.
        const DNumber own_lower = var_bounds[v].lower(), own_upper = var_bounds[v].upper();
        DNumber lo, hi;
        bool lo_set = false, hi_set = false;
        const VarSet &col = tableau_.col(v);
        for (VarSet::iterator kt = col.begin(); kt != col.end(); ++kt) {
            int k = *kt;
            const QNumber &a = tableau_.row(k).get_coefficient(v);
            const VariableBounds &kb = var_bounds[k];
            if (a.is_zero()) continue;
            if (!kb.lower().is_infinite() || !kb.upper().is_infinite()) inv_coeff_ = a.inv();
            if (!kb.upper().is_infinite()) {
                DNumber t = old + (kb.upper() - cur_beta_[k]) * inv_coeff_;
                if (a.sign() < 0) {
                    if (!lo_set || cmp(t, lo) > 0) lo = t, lo_set = true;
                } else {
                    if (!hi_set || cmp(t, hi) < 0) hi = t, hi_set = true;
                }
            }
            if (!kb.lower().is_infinite()) {
                DNumber t = old + (kb.lower() - cur_beta_[k]) * inv_coeff_;
                if (a.sign() <= 0) {
                    if (!hi_set || cmp(t, hi) < 0) hi = t, hi_set = true;
                } else {
                    if (!lo_set || cmp(t, lo) > 0) lo = t, lo_set = true;
                }
            }
        }
        if (!own_lower.is_infinite() && (!lo_set || cmp(lo, own_lower) < 0)) lo = own_lower, lo_set = true;
        if (!own_upper.is_infinite() && (!hi_set || cmp(hi, own_upper) > 0)) hi = own_upper, hi_set = true;
        if (!lo_set) lo = DNumber::minus_inf;
        if (!hi_set) hi = DNumber::plus_inf;
        if (test(v)) {
            if (!lo.is_infinite() && !dn_integral(lo)) lo = DNumber(lo.floor() + 1L, 0);
            if (!hi.is_infinite() && !dn_integral(hi)) hi = DNumber(hi.floor(), 0);
        }
        intervals[v] = std::make_pair(lo, hi);
    }
    // Phase 2: the values in use and the spreading points around them.
    auto less = [](const DNumber &a, const DNumber &b) { return cmp(a, b, true) < 0; };
    std::map<DNumber, VarSet, decltype(less)> by_value(less);
    bool any = false;
    DNumber smallest, largest;
    for (VarSet::iterator it = interface_vars_.begin(); it != interface_vars_.end(); ++it) {
        int w = *it;
        const DNumber &val = cur_beta_[w];
        by_value[val].insert(w);
        if (!any || cmp(val, smallest, true) < 0) smallest = val;
        if (!any || cmp(val, largest, true) > 0) largest = val;
        any = true;
    }
    if (!any) return;
    DNumber min_value(smallest.floor(), 0), max_value(largest.floor() + 1L, 0);
    // Phase 3: moves.
    bool changed = false;
    for (VarSet::iterator it = interface_vars_.begin(); it != interface_vars_.end(); ++it) {
        int v = *it;
        if (!movable(v)) continue;
        auto iv = intervals.find(v);
        if (iv == intervals.end()) continue;
        const DNumber &lo = iv->second.first, &hi = iv->second.second;
        const DNumber old = cur_beta_[v];
        auto sit = by_value.find(old);
        if (sit == by_value.end() || sit->second.size() <= 1) continue;
        auto trial = [&](const DNumber &c) {
            update(v, c, cur_beta_);
            if (violation_candidates_.empty() && beta_is_integral(tableau_.basics_of_begin(v), tableau_.basics_of_end(v), test) &&
                eliminated_integral(test)) {
                by_value[old].erase(v);
                by_value[c].insert(v);
                changed = true;
                return true;
            }
            update(v, old, cur_beta_);
            return false;
        };
        if (lo.is_infinite()) {
            DNumber c = min_value - DNumber(1, 0);
            if (trial(c)) min_value = c;
        } else if (hi.is_infinite()) {
            DNumber c = max_value + DNumber(1, 0);
            if (trial(c)) max_value = c;
        } else {
            DNumber step = test(v) ? DNumber(1, 0) : DNumber(0, 1);
            DNumber c = lo;
            for (int n = 0; n < 100 && cmp(c, hi) <= 0; ++n, c = c + step) {
                if (by_value.find(c) != by_value.end()) continue;
                if (trial(c)) break;
            }
        }
    }
    // Phase 4: the mutated values become the saved ones.
    if (!changed_vars_.empty()) {
        for (int x : changed_vars_) saved_beta_[x] = cur_beta_[x];
        changed_vars_.clear();
    }
    if (changed) clear_abstract_value_cache();
}

} // namespace la
} // namespace trux

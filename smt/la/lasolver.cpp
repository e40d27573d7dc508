// Simplex state: telling and retracting rows and bound constraints, the
// one-time initialisation that builds the tableau and eliminates the
// variables without constraints, and the hypothesis proofs.
#include "smt/la/lasolver.h"

#include "smt/la/laproof.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include "base/Sort.h"

namespace trux {
namespace la {

#ifdef NDEBUG
// Keeps the tableau, the constraint table and the two assignments in step while rows and bounds
// come and go. Until initialize() runs, rows and bounds are only collected; it then sizes the
// per-variable arrays and eliminates the variables that have no constraint. A bound told later on
// an eliminated variable brings that variable back and has the values recomputed. Retraction sets
// freed variables to 0, so rows that use them must be evaluated again. The proof getters share a
// node before returning it, so the caller owns one reference and must release it.
bool Solver::check_invariants_enabled = std::getenv("TRUX_LA_CHECK") != nullptr;
#else
bool Solver::check_invariants_enabled = true;
#endif

Solver::Solver(bool proofs, int verbosity) : verbosity_(verbosity), tableau_(verbosity), proofs_enabled_(proofs) {}

Solver::~Solver()
{
    // Nodes are released only with proofs on, so proofs_enabled_ must not be switched off once
    // nodes have been created.
    if (!proofs_enabled_) return;
    proof::release(conflict_proof_);
    for (auto it = hyp_proofs_.begin(); it != hyp_proofs_.end(); ++it) proof::release(it->second);
    for (auto &p : implied_proofs_) proof::release(p.second);
}

void Solver::tell_equation(int id, const Equation &row)
{
    if (verbosity_ > 0) std::printf("LA - tell_equation: %d, %s\n", id, row.to_str().c_str());
    // During a conflict the row is not recorded, and is_told_equation(id) stays false.
    if (in_conflict_) return;
    if (is_told_equation(id)) return;
    told_equations_.insert(id);
    // Equation ids are negative, so the map is indexed by the negated id: -3 is stored at 3.
    if (check_invariants_enabled) told_rows_[-id] = row;
    std::vector<int> unelim;
    tableau_.add_equation(row, initialized_, &unelim);
    // Adding a row to a live tableau can bring eliminated variables back. Their values and that of
    // the new basic variable must then be made to agree with the rows.
    if (initialized_) {
        const Equation &r = tableau_.row(row.get_basic_var());
        fix_after_uneliminate(r, unelim);
        paranoid("tell_equation", false);
    }
}

void Solver::do_tell_bound(int c, int x, const DNumber &b, int kind)
{
    RangeConstraint &r = constraints_[c];
    r.var = x;
    r.bound = b;
    // Keeps only bit 7 of the old flags: 0xE1 told again as an upper bound becomes 0x80 | 0x03 |
    // 0x10 = 0x93. FLAG_NEVER_DEDUCIBLE and FLAG_IMPLIED are cleared, so either must be set after
    // telling.
    r.flags = static_cast<uint8_t>((r.flags & 0x80) | (kind & RangeConstraint::KIND_MASK) | RangeConstraint::FLAG_INACTIVE);
    var_constraints_[x].push_back(c);
    if (tableau_.is_eliminated(x)) {
        std::vector<int> unelim;
        tableau_.uneliminate(x, &unelim);
        fix_after_uneliminate(tableau_.row(x), unelim);
        paranoid("uneliminate", false);
    }
}

void Solver::retract_bound(int c)
{
    RangeConstraint &r = constraints_[c];
    int x = r.var;
    bool basic = tableau_.is_basic(x);
    std::vector<int> &lst = var_constraints_[x];
    // The last entry is dropped without comparing it with c, so retraction must run in reverse
    // order of telling for the list to keep naming the remaining constraints.
    if (!lst.empty()) lst.pop_back();
    if (lst.empty()) {
        var_constraints_.erase(x);
        // A non-basic variable without constraints goes back to 0, and each basic variable whose
        // row contains it is evaluated again. With y = 2x + z, x = 3 and z = 1, y falls from 7 to
        // 1. A basic x keeps its value, which its row dictates.
        if (!basic) {
            saved_beta_[x] = DNumber(0, 0);
            cur_beta_[x] = DNumber(0, 0);
            const VarSet &col = tableau_.col(x);
            for (VarSet::iterator it = col.begin(); it != col.end(); ++it) {
                int y = *it;
                const Equation &row = tableau_.row(y);
                cur_beta_[y] = eval_equation(row, cur_beta_, true);
                saved_beta_[y] = eval_equation(row, saved_beta_, true);
                const DNumber &sv = saved_beta_[y];
                if (values_integral_ && (!sv.delta_part().is_zero() || !sv.value_part().is_integer()))
                    values_integral_ = false;
                // The recomputed value may have left the bounds of y; unless it is marked here,
                // the next check would not find it.
                if (!within_bounds(y, cur_beta_[y])) violation_candidates_.insert(y);
            }
        }
    }
    constraints_.erase(c);
    if (proofs_enabled_) {
        auto h = hyp_proofs_.find(c);
        if (h != hyp_proofs_.end()) {
            LaHyp *p = h->second;
            hyp_proofs_.erase(c);
            proof::release(p);
        }
    }
}

void Solver::retract_equation(int id, int x)
{
    tableau_.remove_variable(x);
    told_equations_.erase(id);
    if (check_invariants_enabled) told_rows_.erase(-id);
    saved_beta_[x] = DNumber(0, 0);
    cur_beta_[x] = DNumber(0, 0);
    // The variable no longer has a row, so it must not be left as a candidate for repair.
    violation_candidates_.erase(x);
    paranoid("retract_equation", false);
}

void Solver::forget_variable(int x)
{
    // Does nothing while a row, the list of eliminated variables or a constraint still refers to
    // x, since its number could not be reused then.
    if (tableau_.is_basic(x) || tableau_.has_col(x) || tableau_.is_eliminated(x)) return;
    if (var_constraints_.has(x) && !var_constraints_.get(x).empty()) return;
    bool changed = false;
    if (cur_beta_.has(x) && !cur_beta_.get(x).is_zero()) {
        cur_beta_[x] = DNumber(0, 0);
        changed = true;
    }
    if (saved_beta_.has(x) && !saved_beta_.get(x).is_zero())
        saved_beta_[x] = DNumber(0, 0);
    violation_candidates_.erase(x);
    if (changed)
        clear_abstract_value_cache();
}

bool Solver::initialize()
{
    if (initialized_) return true;
    initialized_ = true;
    if (!tableau_.check()) return false;
    std::vector<int> all = tableau_.get_all_variables();
    // Variable numbers start at 1, so slot 0 is unused and one more slot is needed.
    size_t n = all.size() + 1;
    var_bounds.resize(n);
    cur_beta_.resize(n);
    saved_beta_.resize(n);
    VarSet unconstrained;
    if (eliminate_unconstrained_) {
        for (int v : all) {
            if (!var_constraints_.has(v) || var_constraints_.get(v).empty()) {
                if (verbosity_ > 0) std::printf("LA - removing unconstrained var %d\n", v);
                unconstrained.insert(v);
            }
        }
    }
    // The test keeps the unsigned subtraction from wrapping. With 50 variables, 10 of them
    // unconstrained, the threshold is 40; with 25 and 10 it is 20, the minimum.
    size_t m = all.size() > unconstrained.size() ? all.size() - unconstrained.size() : 0;
    default_greedy_threshold_ = std::max<uint64_t>(20, m);
    tableau_.eliminate_variables(unconstrained);
    // Basic variables start at the value of their rows (all values are 0
    // here, so every row evaluates to 0) and within their (absent) bounds.
    paranoid("initialize", false);
    return true;
}

// Returns one node per hypothesis, so proofs share it. The map keeps one reference and the caller
// gets another. For an equality 7, the lower side has key -7 and eq_side 1, the upper side key 7
// and eq_side -1. One-sided bounds ignore lower_side and use key 7 with eq_side 0, as does an
// index that is not in constraints_.
LaHyp *Solver::get_or_create_hyp_proof(int c, bool lower_side)
{
    auto rc = constraints_.find(c);
    int kind = rc != constraints_.end() ? rc->second.kind() : RangeConstraint::LOWER;
    bool two_sided = kind == RangeConstraint::EQUAL || kind == RangeConstraint::DISEQ;
    int key = two_sided && lower_side ? -c : c;
    auto it = hyp_proofs_.find(key);
    if (it != hyp_proofs_.end()) {
        proof::share(it->second);
        return it->second;
    }
    signed char side = two_sided ? (lower_side ? 1 : -1) : 0;
    LaHyp *h = new LaHyp(c, side);
    hyp_proofs_[key] = h;
    proof::share(h);
    return h;
}

proof::Proof *Solver::get_conflict_proof()
{
    return proof::share(conflict_proof_);
}

proof::Proof *Solver::get_implication_proof(int c)
{
    // A negative c asks for the proof of the implication just before next_implied_: with
    // next_implied_ at 3, that is index 2. The result is null when there is none.
    if (c < 0) {
        if (next_implied_ == 0 || next_implied_ - 1 >= implied_proofs_.size()) return nullptr;
        return proof::share(implied_proofs_[next_implied_ - 1].second);
    }
    for (auto &p : implied_proofs_) {
        if (p.first == c) return proof::share(p.second);
    }
    return nullptr;
}

std::vector<int> Solver::get_constraints_on_stack() const
{
    std::vector<int> out;
    out.reserve(constraint_stack_.size());
    for (const auto &e : constraint_stack_) out.push_back(e.first);
    // An equality has two stack entries, and unique() removes only neighbouring duplicates, so
    // sorting comes first: 5, -2, 5 becomes -2, 5.
    trux::sortimpl::sort(out.data(), out.size(), [](const auto &x, const auto &y) { return x < y; });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Both ends are inclusive; strictness lies in the delta part. For x < 3 the upper bound is 3 minus
// delta, so the value 3 is outside.
bool Solver::within_bounds(int x, const DNumber &v)
{
    const VariableBounds &b = var_bounds[x];
    return cmp(v, b.lower(), true) >= 0 && cmp(v, b.upper(), true) <= 0;
}

} // namespace la
} // namespace trux

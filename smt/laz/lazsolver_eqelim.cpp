// Equality elimination: the asserted integer equalities go into the
// incremental Diophantine system (its refutation is an integer conflict);
// every other asserted integer constraint is rewritten through the system's
// definitions, divided by the gcd of its coefficients, its constant rounded,
// and the tightened constraint is pushed for one simplex check.
#include "smt/laz/lazsolver.h"

#include "smt/la/constraintmapper.h"
#include "smt/la/lazproof.h"
#include "smt/terms/term.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"
#include "smt/utils/terminationtest.h"

#include <algorithm>
#include <map>
#include "base/Sort.h"

namespace trux {
namespace laz {

namespace {

// Equalities with rational variables taken into one elimination at most.
constexpr size_t MAX_MIXED_ROWS = 256;

} // namespace

Equation *Solver::get_equation(int c)
{
    auto it = equations_.find(c);
    if (it != equations_.end()) return it->second;
    const la::LinearTerm &lt = get_linear_term(c);
    if (lt.cmp == la::LinearTerm::NE || lt.cmp == la::LinearTerm::NONE) {
        equations_[c] = nullptr;
        return nullptr;
    }
    Equation *E = new Equation();
    QNumber L(1L);
    bool ok = true;
    for (const la::Equation::VarCoeff &vc : lt.eq) {
        if (!is_int_var(vc.var)) {
            ok = false;
            break;
        }
        E->add_var(vc.coeff, vc.var);
        if (!vc.coeff.is_integer()) L = lcm(L, vc.coeff.get_den());
    }
    if (ok && E->empty()) ok = false;
    if (!ok) {
        delete E;
        equations_[c] = nullptr;
        return nullptr;
    }
    if (L != 1L) E->mult(L);
    QNumber k = L * lt.constant;
    if (lt.cmp == la::LinearTerm::LT) k -= 1L;
    if (lt.cmp == la::LinearTerm::GT) k += 1L;
    k.self_neg();
    if (!k.is_integer()) {
        E->mult(k.get_den());
        k = k.get_num();
    }
    E->set_const(k);
    equations_[c] = E;
    return E;
}

namespace {

// A rational row sum coeffs * x = k with the constraints it follows from.
struct MixedRow {
    std::map<int, QNumber> coeffs;
    QNumber k;
    std::vector<int> reasons;
};

} // namespace

// Integer equalities implied by the asserted equalities over integer and
// rational variables: Gaussian elimination of the rational variables; every
// row left with integer variables only is a consequence whose reasons are
// the equalities combined.
void Solver::mixed_integer_equalities(std::vector<MixedInput> &in, std::vector<std::pair<Equation, std::vector<int>>> &out)
{
    std::vector<MixedRow> rows;
    std::vector<int> reals;
    for (MixedInput &m : in) {
        MixedRow r;
        for (const la::Equation::VarCoeff &vc : m.term.eq) {
            r.coeffs[vc.var] += vc.coeff;
            if (!is_int_var(vc.var) && std::find(reals.begin(), reals.end(), vc.var) == reals.end()) reals.push_back(vc.var);
        }
        r.k = m.term.constant;
        r.reasons = std::move(m.reasons);
        rows.push_back(std::move(r));
    }
    for (int x : reals) {
        size_t best = rows.size();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].coeffs.count(x) && (best == rows.size() || rows[i].coeffs.size() < rows[best].coeffs.size())) best = i;
        }
        if (best == rows.size()) continue;
        MixedRow pivot = std::move(rows[best]);
        rows.erase(rows.begin() + static_cast<long>(best));
        QNumber px = pivot.coeffs[x];
        for (MixedRow &r : rows) {
            auto it = r.coeffs.find(x);
            if (it == r.coeffs.end()) continue;
            QNumber f = it->second / px;
            for (auto &pc : pivot.coeffs) {
                QNumber &c = r.coeffs[pc.first];
                c -= f * pc.second;
                if (c.is_zero()) r.coeffs.erase(pc.first);
            }
            r.k -= f * pivot.k;
            for (int q : pivot.reasons)
                if (std::find(r.reasons.begin(), r.reasons.end(), q) == r.reasons.end()) r.reasons.push_back(q);
        }
    }
    for (MixedRow &r : rows) {
        if (r.coeffs.empty()) continue;
        bool pure = true;
        for (auto &pc : r.coeffs) pure = pure && is_int_var(pc.first);
        if (!pure) continue;
        Equation E;
        QNumber L(1L);
        for (auto &pc : r.coeffs) {
            E.add_var(pc.second, pc.first);
            if (!pc.second.is_integer()) L = lcm(L, pc.second.get_den());
        }
        if (L != 1L) E.mult(L);
        QNumber k = L * r.k;
        k.self_neg();
        if (!k.is_integer()) {
            E.mult(k.get_den());
            k = k.get_num();
        }
        E.set_const(k);
        out.emplace_back(std::move(E), std::move(r.reasons));
    }
}

bool Solver::eval_to_zero(la::Solver *s, const Equation &e)
{
    la::DNumber sum(e.get_const(), 0);
    for (const la::Equation::VarCoeff &vc : e) {
        la::DNumber v;
        if (s->get_abstract_value(vc.var, &v)) sum += v * vc.coeff;
    }
    return sum.value_part().is_zero() && sum.delta_part().is_zero();
}

// The equalities of the Diophantine system made of two bounds, or implied
// by mixed equalities, stand for several constraints; those other than
// their id join every list of reasons.
void Solver::add_partners(std::vector<int> &ids)
{
    size_t n = ids.size();
    for (size_t i = 0; i < n; ++i) {
        auto it = eq_partner_.find(ids[i]);
        if (it != eq_partner_.end()) ids.insert(ids.end(), it->second.begin(), it->second.end());
    }
}

bool Solver::check_equalities()
{
    if (integral_state_ != 0 || !config_->laz_equality_elimination) return true;
    bool result = dio_.check();
    // Equalities over integer and rational variables, for the integer
    // equalities they imply (not with proofs: the refutation's multipliers
    // would miss the elimination).
    std::vector<MixedInput> mixed_in;
    hsh::HashMap<int, size_t> position;
    size_t pos = 0;
    for (auto it = la_->constraint_stack_begin(); result && it != la_->constraint_stack_end(); ++it, ++pos) {
        auto next = it + 1;
        if (next != la_->constraint_stack_end() && *next == *it) continue;
        int c = *it;
        if (c <= 0) continue;
        position[c] = pos;
        const la::LinearTerm &lt = get_linear_term(c);
        if (lt.cmp != la::LinearTerm::EQ) {
            // A lower and an upper bound that meet fix the bounded
            // expression: 4294967296y + 3123612579z >= 24 and <= 24 over
            // integers is an equality that branching on y and z alone never
            // decides. It enters under the later bound, the earlier one its
            // partner (not with proofs, whose refutation names equalities).
            if (proof_generation_) continue;
            const la::RangeConstraint *rc = la_->find_constraint(c);
            if (!rc || (rc->kind() != la::RangeConstraint::LOWER && rc->kind() != la::RangeConstraint::UPPER)) continue;
            const la::VariableBounds &vb = la_->bounds(rc->var);
            if (vb.lower().is_infinite() || vb.upper().is_infinite() || la::cmp(vb.lower(), vb.upper()) != 0) continue;
            int lc = vb.lower_constraint(), uc = vb.upper_constraint();
            if (lc < 1 || uc < 1 || lc == uc || (c != lc && c != uc)) continue;
            int partner = c == lc ? uc : lc;
            if (position.find(partner) == position.end()) continue;
            const Equation *eq = get_equation(c);
            // A single variable pinned by two bounds (as branch-and-bound
            // lemmas pin it) is decided by those bounds: entering it would
            // change the Diophantine system, and so redo every tightening,
            // at each such branch (tests/e2e/zelk/ic3_mixed_split.jov then
            // never ends).
            if (!eq || eq->size() < 2 || dio_.has_equation(c)) continue;
            dio_popped_ = true;
            eq_partner_[c] = {partner};
            for (const la::Equation::VarCoeff &vc : *eq) fresh_var_provider_->freed_set.erase(vc.var);
            if (!dio_.add_equation(c, *eq)) result = false;
            continue;
        }
        const Equation *eq = get_equation(c);
        if (!eq) {
            if (!proof_generation_ && !lt.eq.empty() && mixed_in.size() < MAX_MIXED_ROWS) {
                mixed_in.push_back(MixedInput{lt, {c}});
            }
            continue;
        }
        if (dio_.has_equation(c)) continue;
        dio_popped_ = true;
        for (const la::Equation::VarCoeff &vc : *eq) fresh_var_provider_->freed_set.erase(vc.var);
        if (!dio_.add_equation(c, *eq)) result = false;
    }
    // Branching on the integers alone never refutes x0 + 3x1 - r1 = 6 with
    // 3r1 = 10 (unbounded, the rational row is only an integer row once r1
    // is eliminated: 3x0 + 9x1 = 28): every integer consequence enters the
    // system under the latest equality it rests on, so that popping any of
    // them removes it, the others recorded as its partners.
    std::vector<std::pair<Equation, std::vector<int>>> mixed;
    if (result && !mixed_in.empty()) mixed_integer_equalities(mixed_in, mixed);
    for (auto &m : mixed) {
        if (!result) break;
        int id = 0;
        for (int r : m.second)
            if (id == 0 || position[r] > position[id]) id = r;
        if (dio_.has_equation(id)) continue;
        std::vector<int> partners;
        for (int r : m.second)
            if (r != id) partners.push_back(r);
        dio_popped_ = true;
        if (!partners.empty()) eq_partner_[id] = partners;
        for (const la::Equation::VarCoeff &vc : m.first) fresh_var_provider_->freed_set.erase(vc.var);
        if (!dio_.add_equation(id, m.first)) result = false;
    }
    if (result && !dio_.check()) result = false;
    if (!result) {
        conflict_.clear();
        conflict_coeffs_.clear();
        dio_.get_unsat_proof(&conflict_, proof_generation_ ? &conflict_coeffs_ : nullptr);
        add_partners(conflict_);
        if (proof_generation_) {
            proof::release(conflict_proof_);
            conflict_proof_ = new LaZEqSubProof(conflict_, conflict_coeffs_);
            conflict_proof_set_ = true;
        }
        ++num_eq_conflicts_;
    }
    if (dio_popped_) {
        tightened_upto_ = -1;
        tightening_cache_.clear();
    }
    dio_popped_ = false;
    return result;
}

// The constraint index of a rounded bound: one with the same content as an
// earlier one (and still known) takes its index again, so that the rounding,
// asked at every check, does not grow the simplex.
int Solver::tightened_constraint_index(const la::LinearTerm &nt)
{
    Equation key(nt.eq);
    key.set_const(nt.constant);
    auto &by_content = tightened_by_content_[nt.cmp == la::LinearTerm::GE ? 1 : 0];
    // An entry outlives the constraint it names; constraint indices are
    // handed out again, so the one it names is taken only while it still
    // has the same content.
    auto known = by_content.find(key);
    if (known != by_content.end()) {
        auto lt = linear_terms_.find(known->second);
        if (lt != linear_terms_.end() && lt->second.cmp == nt.cmp) {
            Equation held(lt->second.eq);
            held.set_const(lt->second.constant);
            if (Equation_hash_eq()(held, key)) return known->second;
        }
    }
    const int n = take_constraint_index();
    by_content[key] = n;
    return n;
}

// A rational variable r that an asserted equality a*r + sum(b_i*x_i) = k over
// integer x_i defines with integral b_i/a and k/a takes integer values only;
// so does one defined in the same way through such variables.
// An inequality over integer variables and such r is then rounded like one
// over integers (r = x - y with 1 <= 3r <= 2 has no solution, although
// branching on x and y never shows it). The rounded constraints are told
// and listed in P; their reasons are the defining equalities and the
// inequality. No proof covers them, so this runs only without proof
// generation.
void Solver::round_integer_valued_bounds(const LitSet &skip, std::vector<int> &P)
{
    auto asserted = [&](std::vector<int> &out) {
        for (auto it = la_->constraint_stack_begin(); it != la_->constraint_stack_end(); ++it) {
            auto next = it + 1;
            if (next != la_->constraint_stack_end() && *next == *it) continue;
            int c = *it;
            if (c <= 0) continue;
            TheoryLit lit = term_mapper_->constraint_to_lit(c);
            if (lit.atom() && skip.find(lit) != skip.end()) continue;
            out.push_back(c);
        }
    };
    std::vector<int> cs;
    asserted(cs);
    // The integer-valued rational variables, each with the equalities it
    // rests on; an equality may define one through others found before.
    hsh::HashMap<int, std::vector<int>> defined_by;
    std::vector<int> eqs;
    for (int c : cs) {
        if (get_linear_term(c).cmp == la::LinearTerm::EQ) eqs.push_back(c);
    }
    for (bool grown = true; grown;) {
        grown = false;
        for (int c : eqs) {
            const la::LinearTerm &lt = get_linear_term(c);
            int real = 0;
            QNumber a;
            bool ok = true;
            for (const la::Equation::VarCoeff &vc : lt.eq) {
                if (vc.coeff.is_zero() || is_int_var(vc.var) || defined_by.find(vc.var) != defined_by.end()) continue;
                if (real != 0) {
                    ok = false;
                    break;
                }
                real = vc.var;
                a = vc.coeff;
            }
            if (!ok || real == 0 || !(lt.constant / a).is_integer()) continue;
            std::vector<int> reasons;
            for (const la::Equation::VarCoeff &vc : lt.eq) {
                if (vc.var == real || vc.coeff.is_zero()) continue;
                if (!(vc.coeff / a).is_integer()) {
                    ok = false;
                    break;
                }
                auto it = defined_by.find(vc.var);
                if (it == defined_by.end()) continue;
                for (int q : it->second)
                    if (std::find(reasons.begin(), reasons.end(), q) == reasons.end()) reasons.push_back(q);
            }
            if (!ok) continue;
            reasons.push_back(c);
            defined_by[real] = std::move(reasons);
            grown = true;
        }
    }
    if (defined_by.empty()) return;
    for (int d : cs) {
        const la::LinearTerm &lt = get_linear_term(d);
        if (lt.cmp == la::LinearTerm::EQ || lt.cmp == la::LinearTerm::NE) continue;
        std::vector<int> reasons;
        QNumber den(1L);
        bool ok = !lt.eq.empty();
        for (const la::Equation::VarCoeff &vc : lt.eq) {
            if (vc.coeff.is_zero()) continue;
            if (!is_int_var(vc.var)) {
                auto it = defined_by.find(vc.var);
                if (it == defined_by.end()) {
                    ok = false;
                    break;
                }
                for (int q : it->second)
                    if (std::find(reasons.begin(), reasons.end(), q) == reasons.end()) reasons.push_back(q);
            }
            den = lcm(den, vc.coeff.get_den());
        }
        // Constraints over integer variables alone are the integer layer's
        // ordinary business.
        if (!ok || reasons.empty()) continue;
        QNumber g;
        for (const la::Equation::VarCoeff &vc : lt.eq) {
            if (!vc.coeff.is_zero()) g = gcd(g, abs(vc.coeff * den));
        }
        QNumber k = lt.constant * den / g;
        bool upper = lt.cmp == la::LinearTerm::LE || lt.cmp == la::LinearTerm::LT;
        bool strict = lt.cmp == la::LinearTerm::LT || lt.cmp == la::LinearTerm::GT;
        if (!strict && k.is_integer()) continue;
        la::LinearTerm nt;
        nt.cmp = upper ? la::LinearTerm::LE : la::LinearTerm::GE;
        for (const la::Equation::VarCoeff &vc : lt.eq) {
            if (!vc.coeff.is_zero()) nt.eq.add_var(vc.coeff * den / g, vc.var);
        }
        if (upper)
            nt.constant = strict ? k.ceil() - 1L : k.floor();
        else
            nt.constant = strict ? k.floor() + 1L : k.ceil();
        reasons.push_back(d);
        const int n = tightened_constraint_index(nt);
        if (log_on(4)) log(4) << "integer-valued rounding: " << lt << " --> " << nt << endlog;
        linear_terms_[n] = nt;
        tightening_reasons_[n] = reasons;
        if (std::find(P.begin(), P.end(), n) == P.end()) {
            constr_mapper_->tell_constraint(la_, n, nt, true, nullptr);
            la_->constraint(n).flags |= la::RangeConstraint::FLAG_NEVER_DEDUCIBLE;
            P.push_back(n);
        }
    }
}

// The tightest upper and lower bound of every sum the bounds name (constraint
// index, whether it is a tightened one), each sum scaled to coprime integer
// coefficients, the first positive, in the order first met.
void Solver::collect_sum_bounds(const std::vector<std::pair<int, bool>> &bounds, SumBoundsMap &sums,
                                std::vector<Equation> &order)
{
    for (const std::pair<int, bool> &cb : bounds) {
        const int c = cb.first;
        const la::LinearTerm &lt = get_linear_term(c);
        Equation key;
        QNumber b;
        bool upper;
        if (cb.second) {
            if (lt.cmp != la::LinearTerm::LE && lt.cmp != la::LinearTerm::GE) continue;
            for (const la::Equation::VarCoeff &vc : lt.eq) {
                if (!vc.coeff.is_zero()) key.add_var(vc.coeff, vc.var);
            }
            b = lt.constant;
            upper = lt.cmp == la::LinearTerm::LE;
        } else {
            // The integer equation e = 0 has strictness folded into its
            // constant: the sum of e is at most (or at least) -constant.
            const Equation *e = get_equation(c);
            if (!e || lt.cmp == la::LinearTerm::EQ || lt.cmp == la::LinearTerm::NE) continue;
            for (const la::Equation::VarCoeff &vc : *e) {
                if (!vc.coeff.is_zero()) key.add_var(vc.coeff, vc.var);
            }
            b = -e->get_const();
            upper = lt.cmp == la::LinearTerm::LE || lt.cmp == la::LinearTerm::LT;
        }
        if (key.empty()) continue;
        QNumber g;
        for (const la::Equation::VarCoeff &vc : key) g = gcd(g, abs(vc.coeff));
        if (g != 1L) {
            key.mult(g.inv());
            b = b / g;
        }
        if (!b.is_integer()) b = upper ? b.floor() : b.ceil();
        if (key[0].coeff.sign() < 0) {
            key.mult(QNumber(-1L));
            b.self_neg();
            upper = !upper;
        }
        if (sums.find(key) == sums.end()) order.push_back(key);
        SumBounds &sb = sums[key];
        if (upper && (!sb.has_upper || b < sb.upper)) {
            sb.has_upper = true;
            sb.upper = b;
            sb.upper_constr = c;
            sb.upper_tightened = cb.second;
        } else if (!upper && (!sb.has_lower || sb.lower < b)) {
            sb.has_lower = true;
            sb.lower = b;
            sb.lower_constr = c;
            sb.lower_tightened = cb.second;
        }
    }
}

// Tightening through the definitions can pin a sum that no asserted
// equality names: for x0 even, not divisible by 4, with 5x0 - 6 and 5x0 - 2
// not divisible by 8, the bounds of x0 mod 4 tighten to x6 - 2x1 in [1, 1],
// and only with x6 = 2x1 + 1 substituted do the bounds of the two residues
// tighten to 5x1 = 2x10 and 5x1 - 2x14 = -1, which have no integer
// solution. Left as two bounds, the pinned sums are never substituted and
// branching on x1, x10, x14 goes on without end. So a sum whose tightest
// upper and lower bound meet, one of them a tightened constraint, enters the
// system as an equality resting on the reasons of both; its id is the
// latest of these on the stack that has no equality yet, so that popping
// any reason takes it out (a pop removes every equality added after the
// popped one's too), and the others are its partners. Only without proofs:
// the refutations of the system name equalities.
int Solver::enter_meeting_bounds(const std::vector<std::pair<int, bool>> &bounds)
{
    SumBoundsMap sums;
    std::vector<Equation> order;
    collect_sum_bounds(bounds, sums, order);
    hsh::HashMap<int, int> position;
    bool added = false;
    std::vector<int> reasons;
    for (const Equation &key : order) {
        const SumBounds &sb = sums.find(key)->second;
        if (!sb.has_upper || !sb.has_lower || sb.upper != sb.lower) continue;
        if (!sb.upper_tightened && !sb.lower_tightened) continue;
        reasons.clear();
        auto add_reasons = [&](int c, bool tightened) {
            auto tr = tightening_reasons_.find(c);
            if (!tightened || tr == tightening_reasons_.end()) {
                reasons.push_back(c);
                return;
            }
            for (int q : tr->second) reasons.push_back(q);
        };
        add_reasons(sb.upper_constr, sb.upper_tightened);
        add_reasons(sb.lower_constr, sb.lower_tightened);
        std::sort(reasons.begin(), reasons.end());
        reasons.erase(std::unique(reasons.begin(), reasons.end()), reasons.end());
        if (position.empty()) {
            int p = 0;
            for (auto it = la_->constraint_stack_begin(); it != la_->constraint_stack_end(); ++it, ++p) position[*it] = p;
        }
        int id = 0;
        bool on_stack = true;
        for (int r : reasons) {
            auto pr = position.find(r);
            if (pr == position.end()) {
                on_stack = false;
                break;
            }
            if (dio_.has_equation(r)) continue;
            if (id == 0 || pr->second > position.find(id)->second) id = r;
        }
        if (!on_stack || id <= 0) continue;
        Equation eq(key);
        eq.set_const(-sb.upper);
        if (log_on(4)) log(4) << "bounds meet after tightening: " << eq.to_str() << " (id " << id << ")" << endlog;
        std::vector<int> partners;
        for (int r : reasons)
            if (r != id) partners.push_back(r);
        if (partners.empty())
            eq_partner_.erase(id);
        else
            eq_partner_[id] = partners;
        for (const la::Equation::VarCoeff &vc : eq) fresh_var_provider_->freed_set.erase(vc.var);
        added = true;
        if (!dio_.add_equation(id, eq)) {
            conflict_.clear();
            dio_.get_unsat_proof(&conflict_, nullptr);
            add_partners(conflict_);
            return -1;
        }
    }
    return added ? 1 : 0;
}

// With proofs the pinned sums cannot enter the system: the refutation would
// name equalities that are only pairs of tightened bounds, and no proof
// step reads them. The sum T whose bounds meet at b is split instead, by
// the integer lemma T <= b - 1 | T = b | b + 1 <= T: the two outer branches
// fail on the tightened bounds (conflicts with tightening proofs), and the
// middle one asserts T = b, an equality with a literal, which then enters
// the system as any asserted one and whose refutations name it. On the
// congruences of x0 (even, not divisible by 4, 5x0 - 6 and 5x0 - 2 not
// divisible by 8) this settles what branching on single variables never
// does. Each equality atom is split once, so the lemmas end; a sum over a
// variable without a term (a fresh one of the system) is left alone.
bool Solver::split_meeting_bounds(const std::vector<std::pair<int, bool>> &bounds)
{
    SumBoundsMap sums;
    std::vector<Equation> order;
    collect_sum_bounds(bounds, sums, order);
    for (const Equation &key : order) {
        const SumBounds &sb = sums.find(key)->second;
        if (!sb.has_upper || !sb.has_lower || sb.upper != sb.lower) continue;
        // Two asserted bounds that meet are split too: with proofs they do
        // not enter the system as an equality, and branching on single
        // variables never decides 4294967296y + 3123612579z in [24, 24].
        // A single variable pinned by two bounds (as the normal lemmas pin
        // it) is decided by those bounds. Not with interpolation: there the
        // equality atom of s = 3a + 1 given as two bounds of A left the
        // interpolator without an ie-local interpolant.
        if (!sb.upper_tightened && !sb.lower_tightened &&
            (key.size() < 2 || config_->parent->parent->interpolation))
            continue;
        const Term_ *T = nullptr;
        for (const la::Equation::VarCoeff &vc : key) {
            const Term_ *x = term_mapper_->term(vc.var);
            if (!x || !is_int_var(vc.var) || dio_.is_artificial_var(vc.var, false)) {
                T = nullptr;
                break;
            }
            const Term_ *p = mgr_->make_times(get_term(vc.coeff), x);
            T = T ? mgr_->make_plus(T, p) : p;
        }
        if (!T) continue;
        const Term_ *E = mgr_->make_equal(T, get_term(sb.upper));
        if (!meeting_split_atoms_.insert(E).second) continue;
        meeting_clause_.clear();
        meeting_clause_.push_back(mgr_->make_leq(T, get_term(sb.upper - 1L)));
        meeting_clause_.push_back(E);
        meeting_clause_.push_back(mgr_->make_leq(get_term(sb.upper + 1L), T));
        if (log_on(4))
            log(4) << "bounds meet, split: " << meeting_clause_[0]->to_str() << " | "
                   << E->to_str() << " | " << meeting_clause_[2]->to_str() << endlog;
        return true;
    }
    return false;
}

lbool Solver::check_substitute_equalities(const LitSet &skip, bool allow_internal_bb)
{
    if (integral_state_ != 0) return l_True;
    std::vector<int> P;
    std::vector<int> ids;
    std::vector<QNumber> mults;
    QNumber g;
    // A position is the index of the constraint's (last) entry on the
    // simplex stack, so that a pop, which may take two entries for one
    // equality, moves tightened_upto_ below what is left (pop_constraint).
    int p = -1;
    bool conflict = false;
    // Bounds that may meet once tightened (constraint index, whether it is
    // a tightened one), and whether this walk tightened anything: only a
    // walk that did can find bounds that meet for the first time.
    const bool meet = !proof_generation_ && config_->laz_equality_elimination;
    // With proofs the pinned sums are split by a lemma (split_meeting_bounds),
    // in a complete check only: the lemma waits for branch_and_bound.
    const bool split = proof_generation_ && config_->laz_equality_elimination && allow_internal_bb;
    const bool collect = meet || split;
    meeting_clause_.clear();
    std::vector<std::pair<int, bool>> bounds;
    bool examined = false;
    // Every equality entered eliminates a variable, so the rounds end; the
    // cap only bounds the work of one check.
    int rounds = 0;
    for (auto it = la_->constraint_stack_begin();; ++it) {
        if (it == la_->constraint_stack_end()) {
            if (conflict || !meet || !examined || ++rounds > 100) break;
            const int r = enter_meeting_bounds(bounds);
            if (r < 0) {
                conflict = true;
                break;
            }
            if (r == 0) break;
            // The system has new definitions: every constraint is tightened
            // again through them.
            tightened_upto_ = -1;
            tightening_cache_.clear();
            P.clear();
            bounds.clear();
            examined = false;
            p = -1;
            it = la_->constraint_stack_begin();
            if (it == la_->constraint_stack_end()) break;
        }
        ++p;
        // The walk covers every asserted constraint at each check, so a
        // long branch and bound spends most of its time here: it polls, so
        // that a bound on the work counts what this walk costs.
        if (overrides_poll(termination_test_)) (*termination_test_)();
        auto next = it + 1;
        if (next != la_->constraint_stack_end() && *next == *it) continue;
        int c = *it;
        if (c <= 0) continue;
        TheoryLit lit = term_mapper_->constraint_to_lit(c);
        if (lit.atom() && skip.find(lit) != skip.end()) {
            if (log_on(4)) log(4) << "ignoring constraint: " << c << " (linear: " << get_linear_term(c) << ")" << endlog;
            continue;
        }
        // Positions examined before are answered from the cache alone, so
        // that repeated checks at one stack depth do no substitution work
        // until the Diophantine system changes; a position whose entry went
        // with its tightened constraint gives nothing until then.
        if (p > tightened_upto_) {
            tightened_upto_ = p;
            examined = true;
            // A reference: the table's nodes stay where they are when the
            // tightened term is entered below.
            const la::LinearTerm &lt = get_linear_term(c);
            if (lt.cmp == la::LinearTerm::EQ) continue;
            Equation *eq = get_equation(c);
            if (!eq) continue;
            Equation out;
            ids.clear();
            mults.clear();
            if (!dio_.apply_substitution(*eq, &out, &ids, proof_generation_ ? &g : nullptr,
                                         proof_generation_ ? &mults : nullptr)) {
                tightening_cache_.erase(c);
                if (collect) bounds.emplace_back(c, false);
                continue;
            }
            add_partners(ids);
            ids.push_back(c);
            if (log_on(4)) log(4) << "substitution: " << eq->to_str() << " --> " << out.to_str() << endlog;
            // The integer equation has strictness folded into its constant,
            // so the tightened form is non-strict. (The term mapper already
            // makes strict integer bounds non-strict; a strict one kept
            // strict here would turn x = 2y + 1, x < 4 into y < 1.)
            la::LinearTerm nt;
            nt.cmp = lt.cmp == la::LinearTerm::LT ? la::LinearTerm::LE
                     : lt.cmp == la::LinearTerm::GT ? la::LinearTerm::GE
                                                    : lt.cmp;
            for (const la::Equation::VarCoeff &vc : out) {
                if (!vc.coeff.is_zero()) nt.eq.add_var(vc.coeff, vc.var);
            }
            QNumber k = -out.get_const();
            nt.constant = k.floor();
            if (nt.cmp == la::LinearTerm::GE && !k.is_integer()) nt.constant += 1L;
            if (nt.is_false()) {
                conflict_ = ids;
                tightening_reasons_[0] = ids;
                tightening_cache_[c] = 0;
                conflict = true;
                break;
            }
            const int n = take_constraint_index();
            linear_terms_[n] = nt;
            tightening_reasons_[n] = ids;
            if (proof_generation_) tightening_coeffs_[n] = std::make_pair(g, mults);
            if (!nt.is_true()) {
                constr_mapper_->tell_constraint(la_, n, nt, true, nullptr);
                la_->constraint(n).flags |= la::RangeConstraint::FLAG_NEVER_DEDUCIBLE;
                P.push_back(n);
                if (collect) bounds.emplace_back(n, true);
            }
            tightening_cache_[c] = n;
        } else {
            int n = find_in_tightening_cache(c);
            if (n < 0) {
                if (collect && get_linear_term(c).cmp != la::LinearTerm::EQ && get_equation(c)) bounds.emplace_back(c, false);
                continue;
            }
            if (log_on(4)) {
                // A cached conflict (0) has no linear term of its own.
                Logger &l = log(4) << "substitution found in cache: " << get_linear_term(c) << " --> ";
                if (n > 0)
                    l << get_linear_term(n) << endlog;
                else
                    l << n << endlog;
            }
            if (n == 0) {
                conflict_ = tightening_reasons_[0];
                conflict = true;
                break;
            }
            const la::LinearTerm &nt = get_linear_term(n);
            if (!nt.is_true()) {
                constr_mapper_->tell_constraint(la_, n, nt, true, nullptr);
                la_->constraint(n).flags |= la::RangeConstraint::FLAG_NEVER_DEDUCIBLE;
                P.push_back(n);
                if (collect) bounds.emplace_back(n, true);
            }
        }
    }
    if (conflict) {
        ++num_eq_elim_conflicts_;
        if (log_on(4)) log(4) << "conflict found while substituting equalities" << endlog;
        return l_False;
    }
    // Rounded bounds of integer-valued rationals are a last resort against
    // branching without end: they are asked once this solver has made many
    // branch-and-bound lemmas, after the tightened constraints and only for
    // a conflict; when they leave the relaxation satisfiable they are taken
    // off again before internal branch and bound. Without them
    // r = x - y, 1 <= 3r <= 2 and (>= 0 (mod (div i1 i0) 5)) with i0 /= 0
    // branch until the time limit.
    static const uint64_t rounding_after_lemmas = 1000;
    std::vector<int> R;
    if (!proof_generation_ && num_bb_lemmas_ + num_ext_bb_lemmas_ >= rounding_after_lemmas)
        round_integer_valued_bounds(skip, R);
    size_t pushed = 0;
    bool failed = false;
    for (int n : P) {
        la_->push_constraint(n);
        ++pushed;
        if (!la_->check(false)) {
            failed = true;
            break;
        }
    }
    if (!failed && !R.empty()) {
        size_t rounded = 0;
        for (int n : R) {
            if (std::find(P.begin(), P.end(), n) != P.end()) continue;
            la_->push_constraint(n);
            ++pushed;
            ++rounded;
            if (!la_->check(false)) {
                failed = true;
                break;
            }
        }
        if (!failed) {
            for (; rounded > 0; --rounded, --pushed) {
                int n = la_->pop_constraint();
                if (la_->find_constraint(n)) la_->constraint(n).flags &= static_cast<uint8_t>(~la::RangeConstraint::FLAG_INACTIVE);
            }
        }
    }
    lbool result = l_Undef;
    if (failed) {
        ++num_eq_elim_conflicts_;
        std::vector<int> sc;
        sc.swap(la_->conflict_);
        if (proof_generation_) {
            proof::release(conflict_proof_);
            conflict_proof_ = get_tightening_proof(la_->get_conflict_proof());
            conflict_proof_set_ = true;
        }
        conflict_.clear();
        for (int q : sc) {
            auto it = tightening_reasons_.find(q);
            if (it != tightening_reasons_.end() && q != 0) {
                conflict_.insert(conflict_.end(), it->second.begin(), it->second.end());
            } else {
                conflict_.push_back(q);
            }
        }
        result = l_False;
    } else if (split && split_meeting_bounds(bounds)) {
        // The lemma decides more than a search on the relaxation would.
    } else if (config_->laz_internal_branch_and_bound && allow_internal_bb) {
        int limit = config_->laz_internal_branch_and_bound_limit;
        if (limit == 1) {
            int n = static_cast<int>(constr_mapper_->get_all_vars().size());
            limit = std::min(1000, std::max(100, n));
        }
        // A search with proofs holds the integer equalities themselves and
        // none of the Diophantine system's equations: its values are the
        // model, not the definitions.
        ibb_with_definitions_ = !proof_generation_;
        int r = internal_bb(skip, static_cast<unsigned>(limit));
        if (r == 1) {
            result = l_True;
            integral_state_ = 3;
        } else if (r >= 2) {
            result = l_True;
            integral_state_ = 4;
        } else if (r < 0) {
            result = l_False;
            ++num_ibb_conflicts_;
        }
    }
    for (size_t i = 0; i < pushed; ++i) {
        int n = la_->pop_constraint();
        if (la_->find_constraint(n)) la_->constraint(n).flags &= static_cast<uint8_t>(~la::RangeConstraint::FLAG_INACTIVE);
    }
    return result;
}

} // namespace laz
} // namespace trux

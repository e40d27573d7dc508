// Farkas interpolation: sums of the A-side part and of the whole proof,
// computed bottom-up over the proof DAG.
#include "smt/la/lainterpolator.h"

#include "base/ScopeGuard.h"
#include "smt/la/lainterpolator_internal.h"

#include "smt/itp/tclassifier.h"
#include "smt/itp/lemmaoracle.h"
#include "smt/la/laproof.h"
#include "smt/la/lazproof.h"
#include "smt/la/termmapper.h"
#include "smt/proof/proofmanager.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/theory/theorysolver.h"

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace trux {
namespace la {

namespace {

// sum_x a_x * x + k over the terms of the variables (k omitted when 0);
// null for an empty sum.
const Term_ *sum_term(Interpolator::Ctx &ctx, const Sum &s, bool with_const)
{
    TermManager *mgr = ctx.mgr;
    const Term_ *sum = nullptr;
    for (const auto &e : s.coeffs) {
        const Term_ *x = ctx.var_term(e.first);
        if (!x) throw Interpolator::error("unknown variable in LA(Z) Equation");
        const Term_ *t = mgr->make_times(mgr->make_number(e.second), x);
        sum = sum ? mgr->make_plus(sum, t) : t;
    }
    if (with_const && !s.k.is_zero()) {
        const Term_ *k = mgr->make_number(s.k);
        sum = sum ? mgr->make_plus(sum, k) : k;
    }
    return sum;
}

// A lemma is a valid clause: its literals coloured A (common ones
// included) and the others split its negation into an A part and a B part.
const Term_ *lemma_interpolant(Interpolator::Ctx &ctx, const std::vector<TheoryLit> &lits, const char *mixed)
{
    TermManager *mgr = ctx.mgr;
    std::vector<TheoryLit> a_lits, b_lits;
    for (TheoryLit l : lits) {
        Status s = ctx.status_of(l.atom());
        if (Classifier::is_A_colorable(s))
            a_lits.push_back(l);
        else if (Classifier::is_B_colorable(s))
            b_lits.push_back(l);
        else
            throw Interpolator::error(mixed);
    }
    auto term_of = [&](TheoryLit l) { return l.negated() ? mgr->make_not(l.atom()) : l.atom(); };
    // The negation of a negated literal is its atom, not a double negation.
    auto negation_of = [&](TheoryLit l) { return l.negated() ? l.atom() : mgr->make_not(l.atom()); };
    if (a_lits.empty()) return mgr->true_term;
    if (b_lits.empty()) return mgr->false_term;
    if (a_lits.size() == 1) return negation_of(a_lits[0]);
    return term_of(b_lits[0]);
}

// E = 0 over the integers, projected onto the common variables: the
// A-local part sum c*x takes exactly the multiples of g = gcd(c), so the
// common part T must satisfy T = -K (no A-local variable) or T == -K (mod g).
const Term_ *build_laz_mod_eq_term(Interpolator::Ctx &ctx, const Sum &e)
{
    TermManager *mgr = ctx.mgr;
    QNumber g(0L);
    Sum common;
    for (const auto &vc : e.coeffs) {
        if (ctx.var_is_common(vc.first))
            common.coeffs[vc.first] = vc.second;
        else
            g = gcd(g, vc.second);
    }
    const QNumber &K = e.k;
    if (common.coeffs.empty()) {
        bool holds = g.is_zero() ? K.is_zero() : (K.is_zero() || (K / g).is_integer());
        return holds ? mgr->true_term : mgr->false_term;
    }
    const Term_ *T = sum_term(ctx, common, false);
    QNumber r = QNumber(0L) - K;
    if (g.is_zero()) return mgr->make_equal(T, mgr->make_number(r));
    QNumber q, m;
    r.divmod(g, q, m);
    return mgr->make_int_modular_congruence(g, T, mgr->make_number(m));
}


// A tightened constraint without floors: the step's A part gets a fresh
// tightening variable t, A' = (A - t) / d, where t stands for the remainder
// the rounding took off (0 <= t <= R_t); the variables are eliminated when
// the interpolant is built, by enumerating their values.
void handle_tightproof(Interpolator::Ctx &ctx, laz::LaZTighteningProof *tp, Interpolator::NodeSums &res)
{
    using error = Interpolator::error;
    if (tp->constraints.empty()) throw error("unknown constraint in LaHyp");
    int cn = tp->constraints.back();
    TheoryLit lit = ctx.to_lit(cn);
    if (!lit.atom()) throw error("unknown constraint in LaHyp");
    LinearTerm ltn = ctx.linear_term(cn);
    Sum S = summand(ltn, 0), A, B;
    bool all_A, all_B;
    Status sn = ctx.status_of(lit.atom());
    if (Classifier::is_B_colorable(sn)) {
        B = S;
        all_A = false;
        all_B = true;
    } else if (Classifier::is_A_colorable(sn)) {
        A = S;
        all_A = true;
        all_B = false;
    } else {
        throw error("AB-mixed term in LaHyp");
    }
    for (size_t i = 0; i + 1 < tp->constraints.size(); ++i) {
        const QNumber &lam = tp->coeffs[i];
        int side = 0;
        if (ltn.cmp == LinearTerm::LE) side = lam.sign() < 0 ? 1 : lam.sign() > 0 ? -1 : 0;
        if (ltn.cmp == LinearTerm::GE) side = lam.sign() < 0 ? -1 : lam.sign() > 0 ? 1 : 0;
        int ci = tp->constraints[i];
        TheoryLit li = ctx.to_lit(ci);
        if (!li.atom()) throw error("unknown constraint in LaHyp");
        Sum R = summand(ctx.linear_term(ci), side);
        QNumber al = abs(lam);
        S.add(R, al);
        Status st = ctx.status_of(li.atom());
        if (Classifier::is_B_colorable(st)) {
            B.add(R, al);
            all_A = false;
        } else if (Classifier::is_A_colorable(st)) {
            A.add(R, al);
            all_B = false;
        } else {
            throw error("AB-mixed term in LaHyp");
        }
    }
    const QNumber &d = tp->divisor;
    auto tighten = [&](Sum e) {
        if (d.is_zero()) return e;
        QNumber K = e.k;
        e.k = QNumber(0L);
        e.scale(QNumber(1L) / d);
        if (!lcm_of_dens(e, false).equals(QNumber(1L)))
            throw error("unsupported tightening step in LaZTighteningProof");
        e.k = (K / d).floor();
        return e;
    };
    res.total = tighten(S);
    if (all_B) return;
    if (all_A) {
        res.a = res.total;
        return;
    }
    bool common = true;
    for (const auto &e : S.coeffs) common = common && ctx.var_is_common(e.first);
    for (const auto &e : B.coeffs) common = common && ctx.var_is_common(e.first);
    if (common) {
        res.a = res.total;
        ctx.side_conditions.push_back(B);
        return;
    }
    if (d.is_zero()) {
        res.a = A;
        return;
    }
    QNumber K = S.k;
    int t = tp->tight_var;
    ctx.tight_defs[t] = std::make_pair(abs(d * (K / d).floor() - K), A);
    A.add_var(t, QNumber(-1L));
    A.scale(QNumber(1L) / d);
    res.a = A;
}

using LaZModEqPattern = Interpolator::LaZModEqPattern;

// The value list of the enumeration: one entry per tightening variable of
// the total, with its coefficient there, its current value and its bound.
struct TightValue {
    int var;
    QNumber coeff, value, bound;
};

// The inequality part of the total, scaled to integer coefficients of gcd
// 1: its sum term (constant included) and the scale.
std::pair<const Term_ *, QNumber> build_laz_leq_pattern(Interpolator::Ctx &ctx, Sum &rest)
{
    QNumber L = lcm_of_dens(rest, false), G(0L);
    for (const auto &e : rest.coeffs) G = gcd(G, e.second * L);
    QNumber M = G.is_zero() ? QNumber(1L) : L / G;
    rest.scale(M);
    return {sum_term(ctx, rest, true), M};
}

// The pattern of a definition E_t, scaled to integer coefficients in place.
LaZModEqPattern build_laz_mod_eq_pattern(Interpolator::Ctx &ctx, Sum &e)
{
    TermManager *mgr = ctx.mgr;
    QNumber l = lcm_of_dens(e, false);
    if (!l.equals(QNumber(1L))) e.scale(l);
    LaZModEqPattern p;
    p.gcd_all = QNumber(0L);
    p.offset = QNumber(0L) - e.k;
    p.scale = l;
    QNumber g_A(0L);
    Sum common;
    for (const auto &vc : e.coeffs) {
        p.gcd_all = gcd(p.gcd_all, vc.second);
        if (ctx.var_is_common(vc.first))
            common.coeffs[vc.first] = vc.second;
        else
            g_A = gcd(g_A, vc.second);
    }
    p.sum = common.coeffs.empty() ? mgr->make_number(0) : sum_term(ctx, common, false);
    p.relation = g_A.is_zero() ? mgr->make_equality_symbol(mgr->int_type) : mgr->make_int_modular_congruence_symbol(g_A);
    return p;
}

// Mixed-radix counter, last entry fastest; each value runs 0..R_t. False
// when every value has wrapped back to 0.
bool get_laz_next_tvar_values(std::vector<TightValue> &vals)
{
    size_t j = vals.size();
    while (j-- > 0) {
        if (vals[j].value.less(vals[j].bound)) {
            vals[j].value += QNumber(1L);
            return true;
        }
        vals[j].value = QNumber(0L);
    }
    return false;
}

// The disjunct of one combination of values: the congruences saying each
// definition can reach its value, and the inequality left; null when some
// definition cannot reach it.
const Term_ *build_laz_tight_subterm(Interpolator::Ctx &ctx, const Sum &rest,
                                     const std::pair<const Term_ *, QNumber> &leq_pattern,
                                     const std::vector<LaZModEqPattern> &pats, const std::vector<TightValue> &vals)
{
    TermManager *mgr = ctx.mgr;
    // The disjunct is built as it stands; the patterns and the disjunction
    // of the disjuncts go through the manager's usual simplification.
    ScopedValue no_simplify(mgr->simplification_enabled, false);
    const Term_ *C = nullptr;
    QNumber S(0L);
    for (size_t j = 0; j < vals.size(); ++j) {
        S += vals[j].coeff * vals[j].value;
        if (!vals[j].value.less(vals[j].bound)) continue;
        const LaZModEqPattern &p = pats[j];
        QNumber Y = vals[j].value * p.scale + p.offset;
        bool divides = p.gcd_all.is_zero() ? Y.is_zero() : (Y / p.gcd_all).is_integer();
        if (!divides) return nullptr;
        // A definition without common variables: the relation is decided
        // here.
        if (mgr->is_number(p.sum->symbol)) {
            QNumber m;
            bool holds = mgr->is_int_modular_congruence(p.relation, &m) ? (Y / m).is_integer() : Y.is_zero();
            if (!holds) return nullptr;
            continue;
        }
        const Term_ *atom = mgr->make_term(p.relation, {p.sum, mgr->make_number(Y)});
        C = C ? mgr->make_and(C, atom) : atom;
    }
    QNumber N = QNumber(0L) - S * leq_pattern.second;
    const Term_ *leq;
    if (rest.coeffs.empty())
        leq = N.less(rest.k) || N.equals(rest.k) ? mgr->true_term : mgr->false_term;
    else
        leq = mgr->make_leq(mgr->make_number(N), leq_pattern.first);
    return C ? mgr->make_and(C, leq) : leq;
}

} // namespace

// The interpolant of a total whose A part holds tightening variables: the
// disjunction, over every combination of their values, of the congruences
// saying each definition can reach its value and the inequality left.
const Term_ *eliminate_tight_vars(Interpolator::Ctx &ctx, const Sum &s)
{
    TermManager *mgr = ctx.mgr;
    std::vector<TightValue> vals;
    Sum rest;
    rest.k = s.k;
    rest.eps = s.eps;
    for (const auto &e : s.coeffs) {
        auto it = ctx.tight_defs.find(e.first);
        if (it != ctx.tight_defs.end())
            vals.push_back({e.first, e.second, QNumber(0L), it->second.first});
        else
            rest.coeffs[e.first] = e.second;
    }
    if (!rest.eps.is_zero()) throw Interpolator::error("unsupported tightening step in LaZTighteningProof");
    std::pair<const Term_ *, QNumber> leq_pattern = build_laz_leq_pattern(ctx, rest);
    std::vector<LaZModEqPattern> pats;
    for (const TightValue &v : vals) {
        Sum e = ctx.tight_defs[v.var].second;
        pats.push_back(build_laz_mod_eq_pattern(ctx, e));
    }
    const Term_ *I = nullptr;
    do {
        if (const Term_ *sub = build_laz_tight_subterm(ctx, rest, leq_pattern, pats, vals))
            I = I ? mgr->make_or(I, sub) : sub;
    } while (get_laz_next_tvar_values(vals));
    return I ? I : mgr->false_term;
}

// Equalities without integer solution: the A-side part of their
// combination must vanish, which the common variables can only allow
// modulo the gcd of the A-local coefficients.
const Term_ *Interpolator::get_interpolant_from_laz_eqproof(Ctx &ctx, laz::LaZEqSubProof *p)
{
    // A proof without one multiplier per equality proves nothing.
    if (p->coeffs.size() != p->constraints.size()) throw error("missing multipliers in LaZEqSubProof");
    QNumber L(1L);
    bool all_A = true, any_A = false;
    Sum E;
    for (size_t i = 0; i < p->constraints.size(); ++i) {
        const QNumber &lam = p->coeffs[i];
        L = lcm(L, lam.get_den());
        TheoryLit lit = ctx.to_lit(p->constraints[i]);
        if (!lit.atom()) throw error("unknown constraint in LaZEqSubProof");
        Status s = ctx.status_of(lit.atom());
        if (Classifier::is_A_colorable(s)) {
            Sum R = summand(ctx.linear_term(p->constraints[i]), lam.sign() < 0 ? -1 : 1);
            E.add(R, abs(lam));
            any_A = true;
        } else {
            all_A = false;
        }
    }
    if (!any_A) return mgr->true_term;
    if (all_A) return mgr->false_term;
    // A fractional constant also calls for scaling, not only fractional
    // coefficients: from 2x + 2z = 1 (x A-local, z common) with multiplier
    // 1/2, x + z - 1/2 left as it is gives z == 0 (mod 1), which every z
    // satisfies and so is no interpolant; scaled, 2z == 1 (mod 2) is.
    if (!L.is_zero() && !lcm_of_dens(E, true).equals(QNumber(1L))) E.scale(L);
    if (!lcm_of_dens(E, true).equals(QNumber(1L))) throw error("non-integral equality combination in LaZEqSubProof");
    return build_laz_mod_eq_term(ctx, E);
}

// A tightened constraint: equalities added to a constraint with the given
// multipliers, the sum divided by the divisor and its constant rounded
// down. Its A-side part, divided by the gcd G of the total's coefficients,
// keeps the A-local and the integral common terms; the common terms whose
// divided coefficients are fractional go under one floor, which stands in
// the summand as a fake variable: A/G >= 0 implies that rounded form >= 0
// over the integers.
void Interpolator::handle_tightproof_floor(Ctx &ctx, laz::LaZTighteningProof *tp, NodeSums &res)
{
    if (tp->constraints.empty()) throw error("unknown constraint in LaZTighteningProof");
    int cn = tp->constraints.back();
    TheoryLit lit = ctx.to_lit(cn);
    if (!lit.atom()) throw error("unknown constraint in LaZTighteningProof");
    LinearTerm ltn = ctx.linear_term(cn);
    Sum S = summand(ltn, 0), A;
    Status sn = ctx.status_of(lit.atom());
    if (Classifier::is_A_colorable(sn))
        A = S;
    else if (!Classifier::is_B_colorable(sn))
        throw error("AB-mixed term in LaHyp");
    for (size_t i = 0; i + 1 < tp->constraints.size(); ++i) {
        const QNumber &lam = tp->coeffs[i];
        int side = 0;
        if (ltn.cmp == LinearTerm::LE) side = lam.sign() < 0 ? 1 : lam.sign() > 0 ? -1 : 0;
        if (ltn.cmp == LinearTerm::GE) side = lam.sign() < 0 ? -1 : lam.sign() > 0 ? 1 : 0;
        int ci = tp->constraints[i];
        TheoryLit li = ctx.to_lit(ci);
        if (!li.atom()) throw error("unknown constraint in LaZTighteningProof");
        Sum R = summand(ctx.linear_term(ci), side);
        QNumber al = abs(lam);
        S.add(R, al);
        Status st = ctx.status_of(li.atom());
        if (Classifier::is_A_colorable(st))
            A.add(R, al);
        else if (!Classifier::is_B_colorable(st))
            throw error("AB-mixed term in LaHyp");
    }
    res.total = S;
    const QNumber &d = tp->divisor;
    if (!d.is_zero()) {
        res.total.k = QNumber(0L);
        res.total.scale(QNumber(1L) / d);
        if (!lcm_of_dens(res.total, false).equals(QNumber(1L)))
            throw error("unsupported tightening step in LaZTighteningProof");
        res.total.k = (S.k / d).floor();
    }
    QNumber G(0L);
    for (const auto &e : S.coeffs) G = gcd(G, e.second);
    Sum F;
    std::vector<std::pair<QNumber, const Term_ *>> frac;
    QNumber L(1L);
    for (const auto &e : A.coeffs) {
        QNumber c = e.second / G;
        if (!c.is_integer() && ctx.var_is_common(e.first)) {
            frac.emplace_back(c, ctx.var_term(e.first));
            L = lcm(L, c.get_den());
        } else {
            F.add_var(e.first, c);
        }
    }
    QNumber k = A.k / G;
    if (frac.empty()) {
        F.k = k.floor();
    } else {
        if (k.is_integer()) {
            F.k = k;
        } else {
            frac.emplace_back(k, nullptr);
            L = lcm(L, k.get_den());
        }
        // The floor term is built as it stands; the manager's setting comes
        // back however the handler is left.
        ScopedValue no_simplify(mgr->simplification_enabled, false);
        const Term_ *T = nullptr;
        for (const auto &f : frac) {
            const Term_ *n = mgr->make_number(f.first * L);
            const Term_ *t = f.second ? mgr->make_times(n, f.second) : n;
            T = T ? mgr->make_plus(T, t) : t;
        }
        const Term_ *fl = mgr->make_floor(mgr->make_times(mgr->make_number(QNumber(1L) / L), T));
        F.add_var(ctx.fake_var(fl), QNumber(1L));
    }
    res.a = F;
}

void Interpolator::step_sums_floor(Ctx &ctx, laz::LaZTighteningProof *tp, NodeSums &res)
{
    res = NodeSums();
    handle_tightproof_floor(ctx, tp, res);
}

void Interpolator::step_sums(Ctx &ctx, laz::LaZTighteningProof *tp, NodeSums &res)
{
    if (ctx.use_floor)
        handle_tightproof_floor(ctx, tp, res);
    else
        handle_tightproof(ctx, tp, res);
}

const Term_ *Interpolator::get_interpolant(itp::TheoryAtomClassifier *c, proof::Proof *root)
{
    // A call made while another computation is under way (a split checking
    // its halves) starts from an empty walk state and gives the outer one
    // its state back.
    WalkScope scope(*this);
    classifier = c;
    // NEGATED_B: the single summary of the problem with A and B swapped,
    // negated. The swapped classifier lives for this call only.
    std::optional<itp::TheoryAtomClassifier> flipped;
    if (mode == NEGATED_B) {
        flipped.emplace(c->flip());
        classifier = &*flipped;
    }
    const Term_ *res = interpolant_of(root);
    return mode == NEGATED_B ? mgr->make_not(res) : res;
}

const Term_ *Interpolator::interpolant_of(proof::Proof *root)
{
    Ctx ctx(*this, classifier);
    if (auto *cl = dynamic_cast<LaCheckedLemma *>(root)) return checked_interpolant(ctx, cl);
    if (auto *bb = dynamic_cast<laz::LaZInternalBBProof *>(root)) {
        in_bb_proof = true;
        return do_get_laz_bb_interpolant(ctx, bb);
    }
    in_bb_proof = false;
    return do_get_interpolant(ctx, root);
}

// A lemma split off with a private solver: its conflict, coloured as
// hypotheses are (common literals count as B), is interpolated by the
// private solver, which checks what it gives.
const Term_ *Interpolator::checked_interpolant(Ctx &ctx, LaCheckedLemma *l)
{
    std::vector<const Term_ *> A, B;
    for (TheoryLit lit : l->conflict) {
        const Term_ *t = lit.negated() ? mgr->make_not(lit.atom()) : lit.atom();
        (ctx.side_of(lit.atom(), "a split lemma") ? A : B).push_back(t);
    }
    // The facts of each side go with that side, also with A and B swapped
    // (the lemma recorded them for the problem as given).
    bool swapped = mode == NEGATED_B;
    const std::vector<const Term_ *> &fa = swapped ? l->b_facts : l->a_facts;
    const std::vector<const Term_ *> &fb = swapped ? l->a_facts : l->b_facts;
    A.insert(A.end(), fa.begin(), fa.end());
    B.insert(B.end(), fb.begin(), fb.end());
    itp::LemmaOracle o(mgr);
    if (o.unsat(A)) return mgr->false_term;
    if (o.unsat(B)) return mgr->true_term;
    const Term_ *I = o.interpolant(A, B);
    if (!I) throw error("no interpolant of a split lemma");
    return I;
}

// Internal branch and bound: a tree of splits on constraints of the
// integer solver whose leaves are ordinary proofs. A split on a constraint
// coloured B is a resolution on a B literal (conjunction of the branch
// interpolants), one on an A-local constraint a resolution on an A literal
// (disjunction).
// The atom of a split constraint of internal branch and bound, over the
// terms of its variables ("<=" and ">=" only; none otherwise).
void Interpolator::map_laz_bb_tlit(Ctx &ctx, int k, const LinearTerm &lt)
{
    bool simp = mgr->simplification_enabled;
    mgr->simplification_enabled = false;
    const Term_ *t = mgr->make_number(0);
    bool known = true;
    for (const auto &vc : lt.eq) {
        const Term_ *x = mapper->to_term(vc.var);
        if (!x) {
            known = false;
            break;
        }
        t = mgr->make_plus(t, mgr->make_times(mgr->make_number(vc.coeff), x));
    }
    const Term_ *kt = mgr->make_number(lt.constant);
    const Term_ *atom = nullptr;
    if (known && lt.cmp == LinearTerm::LE) atom = mgr->make_leq(t, kt);
    if (known && lt.cmp == LinearTerm::GE) atom = mgr->make_leq(kt, t);
    mgr->simplification_enabled = simp;
    ctx.bb_lits[k] = TheoryLit(atom, false);
}

const Term_ *Interpolator::do_get_laz_bb_interpolant(Ctx &ctx, laz::LaZInternalBBProof *root)
{
    ctx.in_bb_proof = true;
    std::unordered_map<proof::Proof *, const Term_ *> cache;
    std::vector<proof::Proof *> stack{root};
    while (!stack.empty()) {
        proof::Proof *d = stack.back();
        if (cache.count(d)) {
            stack.pop_back();
            continue;
        }
        auto *n = dynamic_cast<laz::LaZInternalBBProof *>(d);
        if (!n) {
            stack.pop_back();
            cache[d] = do_get_interpolant(ctx, d);
            continue;
        }
        if (!n->proof1 || !n->proof2) throw error("incomplete LaZInternalBBProof");
        auto i1 = cache.find(n->proof1), i2 = cache.find(n->proof2);
        if (i1 == cache.end() || i2 == cache.end()) {
            if (i2 == cache.end()) stack.push_back(n->proof2);
            if (i1 == cache.end()) stack.push_back(n->proof1);
            map_laz_bb_tlit(ctx, n->constraint1, n->term1);
            map_laz_bb_tlit(ctx, n->constraint2, n->term2);
            continue;
        }
        stack.pop_back();
        const Term_ *a1 = ctx.to_lit(n->constraint1).atom(), *a2 = ctx.to_lit(n->constraint2).atom();
        if (!a1 || !a2) throw error("impossible to classify BB constraint in LaZInternalBBProof");
        // A split constraint the classifier never recorded takes its side
        // from the other one; when neither was recorded, both are
        // classified by their symbols.
        Status s1 = ctx.c->classify_atom(a1), s2 = ctx.c->classify_atom(a2);
        bool and_ = false;
        if ((s1 == Classifier::UNKNOWN) != (s2 == Classifier::UNKNOWN)) {
            and_ = Classifier::is_B_colorable(s1 == Classifier::UNKNOWN ? s2 : s1);
        } else {
            s1 = ctx.bb_status(a1);
            s2 = ctx.bb_status(a2);
            if (Classifier::is_B_colorable(s1) && Classifier::is_B_colorable(s2))
                and_ = true;
            else if (!(Classifier::is_A_colorable(s1) && Classifier::is_A_colorable(s2)))
                throw error("incompatible BB constraints in LaZInternalBBProof");
        }
        cache[d] = and_ ? mgr->make_and(i1->second, i2->second) : mgr->make_or(i1->second, i2->second);
    }
    ctx.in_bb_proof = false;
    ctx.bb_lits.clear();
    return cache[root];
}


// The split of an equality into its two bounds, and the lemmas of branch
// and bound, are valid clauses.
const Term_ *Interpolator::get_interpolant_from_split_lemma(Ctx &ctx, LaEqSplitLemma *e)
{
    return lemma_interpolant(ctx, {TheoryLit(e->eq, false), TheoryLit(e->leq1, true), TheoryLit(e->leq2, true)},
                             "AB-mixed term in LaEqSplitLemma");
}

const Term_ *Interpolator::get_interpolant_from_laz_bb_lemma(Ctx &ctx, laz::LaZBBLemma *l)
{
    std::vector<TheoryLit> lits{l->lit1, l->lit2};
    if (l->lit3.atom()) lits.push_back(l->lit3);
    return lemma_interpolant(ctx, lits, "AB-mixed term in LaZBBLemma");
}

const Term_ *Interpolator::do_get_interpolant(Ctx &ctx, proof::Proof *root)
{
    if (auto *e = dynamic_cast<LaEqSplitLemma *>(root)) return get_interpolant_from_split_lemma(ctx, e);
    if (auto *q = dynamic_cast<laz::LaZEqSubProof *>(root)) return get_interpolant_from_laz_eqproof(ctx, q);
    if (auto *l = dynamic_cast<laz::LaZBBLemma *>(root)) return get_interpolant_from_laz_bb_lemma(ctx, l);
    return walk_farkas(ctx, root);
}


ExternalProof *Interpolator::get_external_proof(ProofManager *pm, proof::Proof *root)
{
    // The split constraints of internal branch and bound are known only to
    // the tree: they are read through the walk's own table.
    WalkScope scope(*this);
    Ctx ctx(*this, nullptr);
    in_bb_proof = dynamic_cast<laz::LaZInternalBBProof *>(root) != nullptr;
    auto lit_term = [&](TheoryLit l) { return l.negated() ? mgr->make_not(l.atom()) : l.atom(); };
    auto num = [&](const QNumber *q) { return pm->get_term_proof(mgr->make_number(q ? *q : QNumber(1L))); };
    auto lit_leaf = [&](TheoryLit l) { return pm->get_term_proof(lit_term(l)); };
    std::vector<proof::Proof *> stack{root};
    while (!stack.empty()) {
        proof::Proof *d = stack.back();
        if (pm->find_in_cache(d)) {
            stack.pop_back();
            continue;
        }
        std::vector<ExternalProof *> ch;
        if (auto *h = dynamic_cast<LaHyp *>(d)) {
            stack.pop_back();
            TheoryLit l = ctx.to_lit(h->constraint);
            if (!l.atom())
                return nullptr;
            if (h->eq_side == 0) {
                pm->store_in_cache(d, pm->new_ExternalProof("la-hyp", {pm->get_term_proof(lit_term(l))}));
            } else {
                QNumber s(static_cast<long>(h->eq_side));
                pm->store_in_cache(d, pm->new_ExternalProof("la-hyp-eq", {num(&s), pm->get_term_proof(lit_term(l))}));
            }
        } else if (auto *u = dynamic_cast<LaUnitLemma *>(d)) {
            stack.pop_back();
            pm->store_in_cache(d, pm->new_ExternalProof("la-unit", {pm->get_term_proof(lit_term(u->lit))}));
        } else if (auto *e = dynamic_cast<LaEqSplitLemma *>(d)) {
            stack.pop_back();
            pm->store_in_cache(d, pm->new_ExternalProof("la-spliteq", {pm->get_term_proof(e->eq), pm->get_term_proof(e->leq1),
                                                                       pm->get_term_proof(e->leq2)}));
        } else if (auto *cb = dynamic_cast<LaComb *>(d)) {
            ExternalProof *e1 = pm->find_in_cache(cb->proof1), *e2 = pm->find_in_cache(cb->proof2);
            if (!e1 || !e2) {
                if (!e1)
                    stack.push_back(cb->proof1);
                if (!e2)
                    stack.push_back(cb->proof2);
                continue;
            }
            stack.pop_back();
            pm->store_in_cache(d, pm->new_ExternalProof("la-comb", {num(cb->coeff1), e1, num(cb->coeff2), e2}));
        } else if (auto *ci = dynamic_cast<LaCombImp *>(d)) {
            ExternalProof *e1 = pm->find_in_cache(ci->proof);
            if (!e1) {
                stack.push_back(ci->proof);
                continue;
            }
            stack.pop_back();
            TheoryLit l = ctx.to_lit(ci->constraint);
            if (!l.atom())
                return nullptr;
            QNumber side(static_cast<long>(-ci->eq_side));
            ExternalProof *h = ci->eq_side == 0 ? pm->new_ExternalProof("la-hyp", {lit_leaf(~l)})
                                            : pm->new_ExternalProof("la-hyp-eq", {num(&side), lit_leaf(~l)});
            pm->store_in_cache(d, pm->new_ExternalProof("la-comb", {num(nullptr), h, num(nullptr), e1}));
        } else if (auto *n = dynamic_cast<LaNeq *>(d)) {
            ExternalProof *e1 = pm->find_in_cache(n->proof1), *e2 = pm->find_in_cache(n->proof2);
            if (!e1 || !e2) {
                if (!e1)
                    stack.push_back(n->proof1);
                if (!e2)
                    stack.push_back(n->proof2);
                continue;
            }
            stack.pop_back();
            TheoryLit l = ctx.to_lit(n->constraint);
            if (!l.atom())
                return nullptr;
            pm->store_in_cache(d, pm->new_ExternalProof("la-neq", {pm->get_term_proof(lit_term(l)), e1, e2}));
        } else if (auto *bl = dynamic_cast<laz::LaZBBLemma *>(d)) {
            stack.pop_back();
            if (!bl->lit1.atom() || !bl->lit2.atom())
                return nullptr;
            ch = {lit_leaf(bl->lit1), lit_leaf(bl->lit2)};
            if (bl->lit3.atom())
                ch.push_back(lit_leaf(bl->lit3));
            pm->store_in_cache(d, pm->new_ExternalProof("la-branch-and-bound-lemma", ch));
        } else if (auto *es = dynamic_cast<laz::LaZEqSubProof *>(d)) {
            stack.pop_back();
            for (size_t i = 0; i < es->constraints.size(); ++i) {
                TheoryLit l = ctx.to_lit(es->constraints[i]);
                if (!l.atom())
                    return nullptr;
                ch.push_back(num(i < es->coeffs.size() ? &es->coeffs[i] : nullptr));
                ch.push_back(lit_leaf(l));
            }
            pm->store_in_cache(d, pm->new_ExternalProof("la-dioph", ch));
        } else if (auto *tp = dynamic_cast<laz::LaZTighteningProof *>(d)) {
            stack.pop_back();
            ch.push_back(num(&tp->divisor));
            for (size_t i = 0; i < tp->constraints.size(); ++i) {
                TheoryLit l = ctx.to_lit(tp->constraints[i]);
                if (!l.atom())
                    return nullptr;
                ch.push_back(num(i + 1 < tp->constraints.size() && i < tp->coeffs.size() ? &tp->coeffs[i] : nullptr));
                ch.push_back(lit_leaf(l));
            }
            pm->store_in_cache(d, pm->new_ExternalProof("la-tight", ch));
        } else if (auto *bb = dynamic_cast<laz::LaZInternalBBProof *>(d)) {
            if (!bb->proof1 || !bb->proof2)
                return nullptr;
            ExternalProof *e1 = pm->find_in_cache(bb->proof1), *e2 = pm->find_in_cache(bb->proof2);
            if (!e1 || !e2) {
                if (!e1)
                    stack.push_back(bb->proof1);
                if (!e2)
                    stack.push_back(bb->proof2);
                map_laz_bb_tlit(ctx, bb->constraint1, bb->term1);
                map_laz_bb_tlit(ctx, bb->constraint2, bb->term2);
                continue;
            }
            stack.pop_back();
            TheoryLit l1 = ctx.to_lit(bb->constraint1), l2 = ctx.to_lit(bb->constraint2);
            if (!l1.atom() || !l2.atom())
                return nullptr;
            pm->store_in_cache(d, pm->new_ExternalProof("la-branch-and-bound", {lit_leaf(l1), e1, lit_leaf(l2), e2}));
        } else {
            return nullptr;
        }
    }
    return pm->find_in_cache(root);
}

} // namespace la
} // namespace trux

// Node-by-node splitting of linear-arithmetic proofs around mixed interface
// equalities.
//
// A disequality conflict over x = y with x A-local and y B-local is walked
// once, bottom-up; every node gets the part of its Farkas sum that comes
// from A-side hypotheses (sum_a, proved by proof_a) and the part from B-side
// ones (sum_b, proof_b), the hypotheses on x = y itself contributing
// nothing. In the branch of the first strict side, sum_a less the form of x
// (scaled to the hypothesis' multiplier 1) mentions only common variables:
// it gives the common term c, and the conflict is rebuilt as a proof of
// x = c from the A parts and one of y = c from the B parts, over two fake
// constraints. With equalities split before, every hypothesis on one of
// them is rewritten as the sum of its two fake halves x = c and y = c.
//
// The split is only kept when both rebuilt proofs are Farkas refutations:
// the A part of one branch proves x on one side of c, but the other branch
// may bound x by another common term (A: u <= x <= v, B: v <= y <= u proves
// x = y with no c that A alone makes equal to x); such a conflict goes to
// the splitter by sums (lasplit.cpp), and so does an integer equality whose
// c is a fraction (the sums round it to an integer next to it).
//
// A proof with nothing to split or rewrite (no mixed disequality at its
// root, no equality split before) goes on as it stands, and a rewritten one
// as it was rebuilt: a mixed atom left in either (an inequality over both
// sides, say) is refused when the proof is interpolated.
#include "smt/dpll/eqitpmap.h"
#include "smt/la/lainterpolator_internal.h"
#include "smt/la/laproof.h"
#include "smt/la/lazproof.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"

#include <typeinfo>
#include <unordered_map>

namespace trux {
namespace la {

int Interpolator::classify(const Term_ *t) const
{
    Status s = classifier->classify_atom(t);
    return s == Classifier::UNKNOWN ? classifier->classify(t, false) : s;
}


void Interpolator::clear_cache()
{
    itp_cache.clear();
    for (size_t i = owned_equations.size(); i-- > 0;)
        delete owned_equations[i];
    owned_equations.clear();
}

Equation *Interpolator::get_as_rhs(int constraint, int eq_side)
{
    if (constraint == mapper->get_zero_constraint())
        return &zero;
    LinearTerm lt = mapper->linear_term(constraint);
    LinearTerm::op op = lt.cmp;
    bool less = op == LinearTerm::LT || op == LinearTerm::LE ||
                ((op == LinearTerm::EQ || op == LinearTerm::NE) && eq_side == -1);
    bool strict = op == LinearTerm::LT || op == LinearTerm::NE || op == LinearTerm::GT;
    auto *e = new Equation();
    owned_equations.push_back(e);
    QNumber minus_one(-1L);
    for (const auto &vc : lt.eq)
        e->add_var(less ? minus_one * vc.coeff : vc.coeff, vc.var);
    e->add_const(less ? lt.constant : minus_one * lt.constant);
    if (strict)
        e->add_var(minus_one, mapper->get_epsilon_var());
    return e;
}

Equation *Interpolator::get_comb(const QNumber *c1, Equation *e1, const QNumber *c2, Equation *e2)
{
    if (e1 == &zero) {
        e1 = e2;
        c1 = c2;
        e2 = &zero;
    }
    Equation *r = e1->new_copy();
    owned_equations.push_back(r);
    if (c1)
        r->mult(*c1);
    if (e2 != &zero) {
        for (const auto &vc : *e2)
            r->add_var(c2 ? *c2 * vc.coeff : vc.coeff, vc.var);
        if (e2->has_const())
            r->add_const(c2 ? *c2 * e2->get_const() : e2->get_const());
    }
    return r;
}

const Term_ *Interpolator::build_leq_term(const Equation &e, bool as_formula)
{
    int eps = mapper->get_epsilon_var();
    const Term_ *sum = nullptr;
    {
        // The sum keeps the summand's own form.
        bool simp = mgr->simplification_enabled;
        mgr->simplification_enabled = false;
        for (const auto &vc : e) {
            if (vc.var == eps)
                continue;
            const Term_ *x = mapper->to_term(vc.var);
            if (!x) {
                mgr->simplification_enabled = simp;
                throw error("unknown variable in LA(Z) Equation");
            }
            const Term_ *t = mgr->make_times(mgr->make_number(vc.coeff), x);
            sum = sum ? mgr->make_plus(sum, t) : t;
        }
        if (e.has_const()) {
            const Term_ *k = mgr->make_number(e.get_const());
            sum = sum ? mgr->make_plus(sum, k) : k;
        }
        mgr->simplification_enabled = simp;
    }
    int s = e.get_coefficient(eps).sign();
    bool only_eps = e.size() == (s != 0 ? 1u : 0u);
    if (e.empty() && !e.has_const())
        return as_formula ? mgr->true_term : mgr->make_number(0);
    if (only_eps) {
        if (!e.has_const())
            return s < 0 ? mgr->false_term : mgr->true_term;
        int k = e.get_const().sign();
        if (k < 0 && s == -1)
            return mgr->false_term;
        if (k > 0 && s == 1)
            return mgr->true_term;
    }
    if (s < 0)
        return mgr->make_not(mgr->make_leq(sum, mgr->make_number(0)));
    if (as_formula)
        return mgr->make_leq(mgr->make_number(0), sum);
    return sum;
}

proof::Proof *Interpolator::get_zero_proof()
{
    return zero_proof();
}

void Interpolator::clear_split_cache()
{
    for (auto &entry : split_cache) {
        proof::release(entry.second.proof_a);
        proof::release(entry.second.proof_b);
    }
    split_cache.clear();
}

namespace {

// Ownership of one reference, for the proofs a failed split leaves behind.
struct Held {
    proof::Proof *p = nullptr;
    Held() = default;
    explicit Held(proof::Proof *q) : p(q) {}
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    ~Held() { proof::release(p); }
    proof::Proof *take()
    {
        proof::Proof *q = p;
        p = nullptr;
        return q;
    }
};

} // namespace

std::pair<LaFakeHyp *, LaFakeHyp *> Interpolator::make_fake_hyp(const Term_ *x, const Term_ *y, const Term_ *c,
                                                                 LaHyp *hyp, Equation *e_x, Equation *e_y)
{
    LinearTerm lt = mapper->linear_term(hyp->constraint);
    Equation ex, ey;
    bool o = make_linear_exprs(x, y, lt, ex, ey);
    int k1 = mapper->new_fake_constraint(TheoryLit(make_interface_equality(mgr, x, c), false));
    int k2 = mapper->new_fake_constraint(TheoryLit(make_interface_equality(mgr, y, c), false));
    Equation *f1 = (o ? e_x : e_y)->new_copy();
    Equation *f2 = (o ? e_x : e_y)->new_copy();
    auto *h1 = new LaFakeHyp(k1, hyp->eq_side, f1);
    auto *h2 = new LaFakeHyp(k2, hyp->eq_side, f2);
    bool w = (o && hyp->eq_side >= 0) || (!o && hyp->eq_side < 0);
    QNumber minus_one(-1L), one(1L);
    if (w) {
        sub_equation(*f1, ex);
        f2->mult(minus_one);
        add_equation(*f2, one, ey);
    } else {
        f1->mult(minus_one);
        add_equation(*f1, one, ex);
        sub_equation(*f2, ey);
    }
    if (lt.cmp == LinearTerm::NE) {
        f1->add_var(minus_one, mapper->get_epsilon_var());
        f2->add_var(minus_one, mapper->get_epsilon_var());
    }
    return {h1, h2};
}

void Interpolator::split_mixed_handle_hyp(LaHyp *h, TheoryLit mixed, bool split, itp::EqItpMap &map)
{
    to_process.pop_back();
    SplitData &d = split_cache[h];
    if (h == get_zero_proof()) {
        d.proof_a = proof::share(h);
        d.sum_a = &zero;
        return;
    }
    TheoryLit l = mapper->to_lit(h->constraint);
    const Term_ *e = l.atom();
    if (e && mixed.atom() == e) {
        if (split) {
            proof::Proof *z = get_zero_proof();
            d = SplitData{proof::share(z), proof::share(z), &zero, &zero};
            // The two strict sides of the split equality, in walk order.
            if (!split_h1)
                split_h1 = h;
            else
                split_h2 = h;
            return;
        }
    } else if (const itp::EqItpInfo *info = e ? map.lookup(e) : nullptr) {
        if (l.negated())
            throw error("can't handle negated AB-mixed equality");
        auto *v = new Equation();
        owned_equations.push_back(v);
        v->add_var(QNumber(1L), mapper->get_fake_variable(info->c_term));
        auto f = make_fake_hyp(info->a_term, info->b_term, info->c_term, h, v, v);
        if (split)
            d = SplitData{f.first, f.second, f.first->rhs, f.second->rhs};
        else
            d.proof_a = new LaComb(nullptr, f.first, nullptr, f.second, 0, 0, 0);
        return;
    } else {
        Status s = e ? static_cast<Status>(classify(e)) : Classifier::UNKNOWN;
        if (split) {
            proof::Proof *z = get_zero_proof();
            if (Classifier::is_B_colorable(s))
                d = SplitData{proof::share(z), proof::share(h), &zero, get_as_rhs(h->constraint, h->eq_side)};
            else if (Classifier::is_A_colorable(s))
                d = SplitData{proof::share(h), proof::share(z), get_as_rhs(h->constraint, h->eq_side), &zero};
            else
                throw error("AB-mixed term not found in eq_itp map");
            return;
        }
        if (s == Classifier::AB_MIXED || s == Classifier::UNKNOWN)
            throw error("AB-mixed term not found in eq_itp map");
    }
    d.proof_a = proof::share(h);
    d.sum_a = get_as_rhs(h->constraint, h->eq_side);
}

void Interpolator::split_mixed_handle_comb(LaComb *n, TheoryLit, bool split, itp::EqItpMap &)
{
    // The coefficients of the split equality's hypotheses, read at the
    // combination that takes them.
    for (int i = 0; i < 2; ++i) {
        proof::Proof *child = i ? n->proof2 : n->proof1;
        const QNumber *q = i ? n->coeff2 : n->coeff1;
        if (!child)
            continue;
        if (child == split_h2)
            split_q2 = q ? *q : QNumber(1L);
        if (child == split_h1)
            split_q1 = q ? *q : QNumber(1L);
    }
    auto c1 = split_cache.find(n->proof1), c2 = split_cache.find(n->proof2);
    if (c1 != split_cache.end() && c2 != split_cache.end()) {
        to_process.pop_back();
        SplitData d1 = c1->second, d2 = c2->second;
        auto copy = [](const QNumber *q) { return q ? new QNumber(*q) : nullptr; };
        SplitData d;
        d.proof_a = new LaComb(copy(n->coeff1), proof::share(d1.proof_a), copy(n->coeff2), proof::share(d2.proof_a), 0,
                               0, 0);
        if (split) {
            d.sum_a = get_comb(n->coeff1, d1.sum_a, n->coeff2, d2.sum_a);
            d.proof_b = new LaComb(copy(n->coeff1), proof::share(d1.proof_b), copy(n->coeff2),
                                   proof::share(d2.proof_b), 0, 0, 0);
            d.sum_b = get_comb(n->coeff1, d1.sum_b, n->coeff2, d2.sum_b);
        }
        split_cache[n] = d;
        return;
    }
    if (c1 == split_cache.end())
        to_process.push_back(n->proof1);
    if (c2 == split_cache.end())
        to_process.push_back(n->proof2);
}

void Interpolator::split_mixed_handle_comb_imp(LaCombImp *n, TheoryLit, bool split, itp::EqItpMap &map)
{
    if (split)
        throw error("can't split a LaCombImp");
    auto c = split_cache.find(n->proof);
    if (c == split_cache.end()) {
        to_process.push_back(n->proof);
        return;
    }
    to_process.pop_back();
    TheoryLit l = mapper->to_lit(n->constraint);
    if (l.atom() && map.lookup(l.atom()))
        throw error("constraint implied by LaCombImp is in the EqItpMap");
    proof::Proof *sub = proof::share(c->second.proof_a);
    split_cache[n].proof_a = new LaCombImp(n->constraint, n->eq_side, sub);
}

void Interpolator::split_mixed_handle_fakehyp(LaFakeHyp *f, TheoryLit, bool split, itp::EqItpMap &)
{
    to_process.pop_back();
    TheoryLit l = mapper->to_lit(f->constraint);
    Status s = l.atom() ? static_cast<Status>(classify(l.atom())) : Classifier::UNKNOWN;
    SplitData &d = split_cache[f];
    if (split) {
        if (Classifier::is_B_colorable(s))
            d = SplitData{proof::share(f), proof::share(f), &zero, f->rhs};
        else if (Classifier::is_A_colorable(s))
            d = SplitData{proof::share(f), proof::share(f), f->rhs, &zero};
        else
            throw error("AB-mixed term in a LaFakeHyp");
        return;
    }
    if (s == Classifier::AB_MIXED || s == Classifier::UNKNOWN)
        throw error("AB-mixed term in a LaFakeHyp");
    d.proof_a = proof::share(f);
}

namespace {

// The Farkas sum of a proof over hypotheses, fake hypotheses and
// combinations; false for any other step.
bool farkas_sum(ItpLinearTermMapper *mapper, proof::Proof *root, Sum &out)
{
    std::unordered_map<proof::Proof *, Sum> done;
    std::vector<proof::Proof *> stack{root};
    while (!stack.empty()) {
        proof::Proof *p = stack.back();
        if (done.count(p)) {
            stack.pop_back();
            continue;
        }
        Sum s;
        if (auto *h = dynamic_cast<LaHyp *>(p)) {
            if (h->constraint != mapper->get_zero_constraint())
                s = summand(mapper->linear_term(h->constraint), h->eq_side);
        } else if (auto *f = dynamic_cast<LaFakeHyp *>(p)) {
            s = sum_of_equation(*f->rhs);
        } else if (auto *cb = dynamic_cast<LaComb *>(p)) {
            bool ready = true;
            for (proof::Proof *q : {cb->proof1, cb->proof2})
                if (!done.count(q)) {
                    stack.push_back(q);
                    ready = false;
                }
            if (!ready)
                continue;
            QNumber one(1L);
            s.add(done[cb->proof1], cb->coeff1 ? *cb->coeff1 : one);
            s.add(done[cb->proof2], cb->coeff2 ? *cb->coeff2 : one);
        } else {
            return false;
        }
        stack.pop_back();
        done[p] = s;
    }
    out = done[root];
    return true;
}

bool is_refutation(ItpLinearTermMapper *mapper, proof::Proof *p)
{
    auto *neq = dynamic_cast<LaNeq *>(p);
    if (!neq) {
        Sum s;
        return farkas_sum(mapper, p, s) && s.contradiction();
    }
    return is_refutation(mapper, neq->proof1) && is_refutation(mapper, neq->proof2);
}

} // namespace

std::pair<proof::Proof *, proof::Proof *> Interpolator::split_mixed_proof(itp::TheoryAtomClassifier *cls,
                                                                          proof::Proof *p, itp::EqItpMap &map)
{
    std::pair<proof::Proof *, proof::Proof *> r{nullptr, nullptr};
    // A proof the node walk refuses is refused: its errors reach the caller
    // (the walk frees what it built first). A split the walk abandons,
    // because its halves would be no refutation or would equate an integer
    // with a rational term, goes to the splitter by sums.
    try {
        if (split_by_nodes(cls, p, map, r))
            return r;
    } catch (const Exception &) {
        clear_split_cache();
        clear_cache();
        throw;
    }
    return split_mixed_proof_by_sums(cls, p, map);
}

bool Interpolator::split_by_nodes(itp::TheoryAtomClassifier *cls, proof::Proof *proof,
                                  itp::EqItpMap &map, std::pair<proof::Proof *, proof::Proof *> &result)
{
    classifier = cls;
    clear_cache();
    clear_split_cache();
    to_process.clear();
    split_h1 = split_h2 = nullptr;
    split_q1.reset();
    split_q2.reset();
    TheoryLit mixed;
    bool split = false;
    auto *neq = dynamic_cast<LaNeq *>(proof);
    const Term_ *e = nullptr;
    if (neq) {
        mixed = mapper->to_lit(neq->constraint);
        e = mixed.atom();
        Status s = e ? static_cast<Status>(classify(e)) : Classifier::UNKNOWN;
        if (s == Classifier::UNKNOWN)
            throw error("atom unknown to the classifier");
        if (s == Classifier::AB_MIXED) {
            if (!mgr->is_equality(e->symbol))
                throw error("Only AB-mixed equalities can be split");
            split = true;
        } else if (cls->classify_atom(e) == Classifier::UNKNOWN) {
            if (Classifier::is_B_colorable(s))
                cls->add_B_atom(e);
            else
                cls->add_A_atom(e);
        }
        to_process.push_back(neq->proof1);
        to_process.push_back(neq->proof2);
    } else {
        to_process.push_back(proof);
    }
    if (map.entries.empty() && !split) {
        // Nothing to rewrite: the proof is reused as it stands.
        while (!to_process.empty()) {
            proof::Proof *d = to_process.back();
            to_process.pop_back();
            SplitData &sd = split_cache[d];
            if (!sd.proof_a)
                sd.proof_a = proof::share(d);
        }
    } else {
        while (!to_process.empty()) {
            proof::Proof *d = to_process.back();
            if (split_cache.find(d) != split_cache.end()) {
                to_process.pop_back();
                continue;
            }
            if (auto *cb = dynamic_cast<LaComb *>(d))
                split_mixed_handle_comb(cb, mixed, split, map);
            else if (auto *h = dynamic_cast<LaHyp *>(d))
                split_mixed_handle_hyp(h, mixed, split, map);
            else if (auto *f = dynamic_cast<LaFakeHyp *>(d))
                split_mixed_handle_fakehyp(f, mixed, split, map);
            else if (auto *ci = dynamic_cast<LaCombImp *>(d))
                split_mixed_handle_comb_imp(ci, mixed, split, map);
            else
                throw error(std::string("Unexpected proof rule to split: ") + typeid(d).name());
        }
    }
    bool ok = true;
    if (split) {
        ok = build_split(neq, e, map, result);
    } else if (neq) {
        result.first = new LaNeq(neq->constraint, proof::share(split_cache[neq->proof1].proof_a),
                                 proof::share(split_cache[neq->proof2].proof_a));
    } else {
        result.first = proof::share(split_cache[proof].proof_a);
    }
    clear_split_cache();
    clear_cache();
    return ok;
}

bool Interpolator::build_split(LaNeq *neq, const Term_ *e, itp::EqItpMap &map,
                               std::pair<proof::Proof *, proof::Proof *> &result)
{
    // Each branch must hold its strict side as a hypothesis.
    if (!split_h1 || !split_h2 || split_h1 == split_h2)
        return false;
    const Term_ *x0 = e->children[0], *x1 = e->children[1];
    const Term_ *a = x0, *b = x1;
    if (!Classifier::is_B_colorable(static_cast<Status>(classify(x1)))) {
        a = x1;
        b = x0;
    }
    SplitData d1 = split_cache[neq->proof1], d2 = split_cache[neq->proof2];
    LinearTerm lt = mapper->linear_term(split_h2->constraint);
    Equation ea, eb;
    bool o = make_linear_exprs(a, b, lt, ea, eb);
    (o ? ea : eb).mult(QNumber(-1L));
    // The sums are changed below: each gets a copy of its own (a summand
    // may be the shared zero, a fake hypothesis' rhs, or shared by both
    // branches).
    auto own = [&](Equation *&s) {
        s = s->new_copy();
        owned_equations.push_back(s);
    };
    own(d1.sum_a);
    own(d1.sum_b);
    own(d2.sum_a);
    own(d2.sum_b);
    if (split_q2) {
        QNumber inv = QNumber(1L) / *split_q2;
        d1.sum_a->mult(inv);
        d1.sum_b->mult(inv);
    }
    if (split_q1) {
        QNumber inv = QNumber(1L) / *split_q1;
        d2.sum_a->mult(inv);
        d2.sum_b->mult(inv);
    }
    sub_equation(*d1.sum_a, ea);
    sub_equation(*d2.sum_a, ea);
    sub_equation(*d1.sum_b, eb);
    sub_equation(*d2.sum_b, eb);
    // Over the integers a fractional c would make the halves equalities
    // between an integer and a rational term.
    if (a->symbol->get_output_type() == mgr->int_type) {
        int eps = mapper->get_epsilon_var();
        for (const auto &vc : *d1.sum_a)
            if (vc.var != eps && !vc.coeff.is_integer())
                return false;
        if (!d1.sum_a->get_const().is_integer())
            return false;
    }
    const Term_ *c = build_leq_term(*d1.sum_a, false);
    if (!o)
        c = mgr->make_times(mgr->make_number(-1), c);
    const Term_ *eq_a = make_interface_equality(mgr, a, c), *eq_b = make_interface_equality(mgr, b, c);
    if (eq_a == mgr->true_term || eq_a == mgr->false_term || eq_b == mgr->true_term || eq_b == mgr->false_term)
        return false;
    auto f1 = make_fake_hyp(a, b, c, split_h2, d1.sum_a, d1.sum_b);
    auto f2 = make_fake_hyp(a, b, c, split_h1, d1.sum_a, d1.sum_b);
    int ka = f1.first->constraint, kb = f1.second->constraint;
    Held bx1(new LaComb(nullptr, f1.first, nullptr, proof::share(d1.proof_a), 0, 0, 0));
    Held bx2(new LaComb(nullptr, f2.first, nullptr, proof::share(d2.proof_a), 0, 0, 0));
    Held by1(new LaComb(nullptr, f1.second, nullptr, proof::share(d1.proof_b), 0, 0, 0));
    Held by2(new LaComb(nullptr, f2.second, nullptr, proof::share(d2.proof_b), 0, 0, 0));
    Held first(new LaNeq(ka, bx1.take(), bx2.take())), second(new LaNeq(kb, by1.take(), by2.take()));
    if (!is_refutation(mapper, first.p) || !is_refutation(mapper, second.p))
        return false;
    map.insert(e, itp::EqItpInfo{a, b, c});
    classifier->add_A_atom(eq_a);
    classifier->add_B_atom(eq_b);
    result = {first.take(), second.take()};
    return true;
}

} // namespace la
} // namespace trux

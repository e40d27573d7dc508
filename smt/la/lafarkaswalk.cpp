// The walk over a Farkas proof that gives its interpolant. Every node is
// summarised by a coefficient list: summands (E >= 0 each) with their
// multipliers, the A-side part of the node's Farkas sum. Summands are added
// together only to cancel a variable whose term occurs in no B-side atom met
// so far; in mode MULTIPLE_A the summands left are kept apart and the
// interpolant is their conjunction, otherwise they are added into one
// inequality.
//
// Beside the lists, the whole sum of every node is kept: the root's must be
// a contradiction (for a disequality split, each branch's), so that a proof
// read the wrong way, or rebuilt wrongly by a split, is refused instead of
// giving a wrong interpolant.
#include "smt/la/lainterpolator_internal.h"
#include "smt/la/laproof.h"
#include "smt/la/lazproof.h"
#include "smt/terms/termmanager.h"

#include <map>
#include <typeinfo>

namespace trux {
namespace la {

Interpolator::Interpolator(TermManager *mgr, Solver *solver, LaItpMapper *mapper, Mode mode, bool use_floor)
    : mgr(mgr), mapper(mapper), use_floor(use_floor), solver(solver), mode(mode)
{
    epsilon_var = mapper->get_epsilon_var();
    zero_constraint = mapper->get_zero_constraint();
}

Interpolator::Mode Interpolator::mode_of_option(int value)
{
    if (value == 1)
        return MULTIPLE_A;
    if (value == 2)
        return NEGATED_B;
    return SINGLE_A;
}

Interpolator::CoeffList *Interpolator::find_in_cache(proof::Proof *p)
{
    auto it = itp_cache.find(p);
    return it == itp_cache.end() ? nullptr : &it->second;
}

Interpolator::CoeffList *Interpolator::store_in_cache(proof::Proof *p)
{
    CoeffList &l = itp_cache[p];
    l.clear();
    return &l;
}

void Interpolator::collect_vars(const Term_ *atom, hsh::HashSet<const Term_ *> &bset)
{
    collect_seen.clear();
    collect_stack.clear();
    collect_stack.push_back(atom);
    while (!collect_stack.empty()) {
        const Term_ *t = collect_stack.back();
        collect_stack.pop_back();
        if (collect_seen.count(t))
            continue;
        collect_seen.insert(t);
        if (!mgr->is_interpreted(t->symbol))
            bset.insert(t);
        for (uint64_t i = 0; i < t->symbol->arity; ++i)
            collect_stack.push_back(t->children[i]);
    }
}

void Interpolator::combine_eq_coeff_lists(const CoeffList &l1, const CoeffList &l2, CoeffList &target,
                                          const hsh::HashSet<const Term_ *> &bset)
{
    // Per variable the summands that hold it, in the order met; a summand
    // met twice keeps its first place and its later coefficient.
    typedef std::vector<std::pair<Equation *, const QNumber *>> Holders;
    std::map<int, Holders> occ;
    Holders consts;
    auto put = [](Holders &h, Equation *e, const QNumber *q) {
        for (auto &x : h)
            if (x.first == e) {
                x.second = q;
                return;
            }
        h.emplace_back(e, q);
    };
    auto drop = [](Holders &h, Equation *e) {
        for (size_t i = 0; i < h.size(); ++i)
            if (h[i].first == e) {
                h.erase(h.begin() + static_cast<long>(i));
                return;
            }
    };
    for (const CoeffList *l : {&l1, &l2})
        for (const auto &entry : *l) {
            Equation *e = entry.second;
            if (e == &zero)
                continue;
            if (e->empty())
                put(consts, e, entry.first);
            else
                for (const auto &vc : *e)
                    put(occ[vc.var], e, entry.first);
        }
    for (bool changed = true; changed;) {
        changed = false;
        for (auto &xm : occ) {
            if (xm.first == epsilon_var || xm.second.size() < 2)
                continue;
            if (!bset.empty()) {
                const Term_ *t = mapper->to_term(xm.first);
                if (t && bset.count(t))
                    continue;
            }
            auto f = xm.second[0], g = xm.second[1];
            Equation *r = get_comb(f.second, f.first, g.second, g.first);
            for (Equation *e : {f.first, g.first})
                for (const auto &vc : *e)
                    drop(occ[vc.var], e);
            if (r->empty())
                put(consts, r, nullptr);
            else
                for (const auto &vc : *r)
                    put(occ[vc.var], r, nullptr);
            changed = true;
        }
    }
    hsh::HashSet<Equation *> out;
    for (auto &xm : occ)
        for (auto &h : xm.second)
            if (!out.count(h.first)) {
                out.insert(h.first);
                target.emplace_back(h.second, h.first);
            }
    for (auto &h : consts)
        if (!out.count(h.first)) {
            out.insert(h.first);
            target.emplace_back(h.second, h.first);
        }
    if (target.empty())
        target.emplace_back(nullptr, &zero);
}

const Term_ *Interpolator::build_term_from_eq_list(Ctx &ctx, const CoeffList &list)
{
    if (mode == MULTIPLE_A && ctx.tight_defs.empty()) {
        const Term_ *r = mgr->true_term;
        for (const auto &entry : list)
            r = mgr->make_and(r, build_leq_term(*entry.second, true));
        return r;
    }
    CoeffList l = list;
    while (l.size() > 1) {
        auto last = l.back();
        l.pop_back();
        auto prev = l.back();
        l.pop_back();
        l.emplace_back(nullptr, get_comb(last.first, last.second, prev.first, prev.second));
    }
    const Equation &e = *l[0].second;
    if (!ctx.tight_defs.empty()) {
        Sum s = sum_of_equation(e);
        for (const auto &vc : s.coeffs)
            if (ctx.tight_defs.count(vc.first))
                return eliminate_tight_vars(ctx, s);
    }
    return build_leq_term(e, true);
}

// The summary of one operand of a combination with its multiplier. A
// single entry without a multiplier of its own lends the operand's: the
// list is used as it stands with that entry's coefficient replaced for the
// merge. Any other list under a multiplier is folded into one summand
// first, so that every entry is scaled (only the first would be by the
// lending). A zero multiplier adds nothing.
void Interpolator::operand_list(const QNumber *q, CoeffList *l, CoeffList &out)
{
    out.clear();
    if (q && q->is_zero())
        return;
    if (!q || q->equals(QNumber(1L))) {
        out = *l;
        return;
    }
    if (l->size() == 1 && (!(*l)[0].first || (*l)[0].first->equals(QNumber(1L)))) {
        out.emplace_back(q, (*l)[0].second);
        return;
    }
    Equation *r = new Equation();
    owned_equations.push_back(r);
    for (const auto &entry : *l) {
        if (entry.second == &zero)
            continue;
        QNumber c = entry.first ? *entry.first * *q : *q;
        add_equation(*r, c, *entry.second);
    }
    out.emplace_back(nullptr, r);
}

const Term_ *Interpolator::walk_farkas(Ctx &ctx, proof::Proof *root)
{
    clear_cache();
    to_process.clear();
    hsh::HashSet<const Term_ *> bset;
    std::unordered_map<proof::Proof *, Sum> totals;
    ctx.tight_defs.clear();
    ctx.side_conditions.clear();
    auto one_entry = [&](proof::Proof *p, Equation *e) { store_in_cache(p)->emplace_back(nullptr, e); };
    auto owned = [&](const Sum &s) {
        Equation *e = equation_of_sum(s);
        owned_equations.push_back(e);
        return e;
    };
    to_process.push_back(root);
    while (!to_process.empty()) {
        proof::Proof *n = to_process.back();
        if (find_in_cache(n)) {
            to_process.pop_back();
            continue;
        }
        if (!n)
            throw Exception(std::string("Unrecognized proof rule: ") + typeid(proof::Proof *).name(), false);
        if (auto *cb = dynamic_cast<LaComb *>(n)) {
            CoeffList *l1 = find_in_cache(cb->proof1), *l2 = find_in_cache(cb->proof2);
            if (!l1) {
                to_process.push_back(cb->proof1);
                if (!l2)
                    to_process.push_back(cb->proof2);
                continue;
            }
            if (!l2) {
                to_process.push_back(cb->proof2);
                continue;
            }
            to_process.pop_back();
            CoeffList o1, o2;
            operand_list(cb->coeff1, l1, o1);
            operand_list(cb->coeff2, l2, o2);
            CoeffList merged;
            combine_eq_coeff_lists(o1, o2, merged, bset);
            *store_in_cache(n) = merged;
            QNumber one(1L);
            Sum t;
            t.add(totals[cb->proof1], cb->coeff1 ? *cb->coeff1 : one);
            t.add(totals[cb->proof2], cb->coeff2 ? *cb->coeff2 : one);
            totals[n] = t;
        } else if (auto *h = dynamic_cast<LaHyp *>(n)) {
            to_process.pop_back();
            bool own = ctx.in_bb_proof && ctx.bb_lits.count(h->constraint);
            if (h->constraint == zero_constraint && !own) {
                one_entry(n, &zero);
                totals[n] = Sum();
                continue;
            }
            TheoryLit l = ctx.to_lit(h->constraint);
            if (!l.atom())
                throw error("unknown constraint in LaHyp");
            // An interface equality another theory derived has the side its
            // derivation gives it (recorded with the classifier when the
            // lemma carries the derivation); its symbols alone do not tell
            // which side implies it.
            if (!own && mapper->is_theory_eq(h->constraint) && ctx.c->classify_atom(l.atom()) == Classifier::UNKNOWN)
                throw error("interface equality without derivation in LaHyp");
            Sum s = summand(ctx.linear_term(h->constraint), h->eq_side);
            totals[n] = s;
            Status st = ctx.status_of(l.atom());
            if (Classifier::is_B_colorable(st)) {
                collect_vars(l.atom(), bset);
                one_entry(n, &zero);
            } else if (Classifier::is_A_colorable(st)) {
                one_entry(n, owned(s));
            } else {
                throw error("AB-mixed term in LaHyp");
            }
        } else if (auto *ci = dynamic_cast<LaCombImp *>(n)) {
            CoeffList *l = find_in_cache(ci->proof);
            if (!l) {
                to_process.push_back(ci->proof);
                continue;
            }
            to_process.pop_back();
            TheoryLit lit = ctx.to_lit(ci->constraint);
            if (!lit.atom())
                throw error("unkonwn constraint in LaCombImp");
            // The implied literal enters as the constraint of its negation,
            // on the node's side (an implied equality is refuted through one
            // strict half of its disequality). A negation that was never
            // asserted has no constraint of its own: its linear form is the
            // one that constraint would have.
            TheoryLit neg_lit = ~lit;
            int cn = mapper->to_constraint(neg_lit);
            LinearTerm lt = cn != 0 && ctx.to_lit(cn) == neg_lit ? ctx.linear_term(cn) : mapper->make_linear(neg_lit);
            const Sum &sub = totals[ci->proof];
            Sum neg = summand(lt, ci->eq_side);
            Sum t = sub;
            t.add(neg, QNumber(1L));
            Equation *e = &zero;
            Status st = ctx.status_of(lit.atom());
            if (Classifier::is_B_colorable(st))
                collect_vars(lit.atom(), bset);
            else if (Classifier::is_A_colorable(st))
                e = owned(neg);
            else
                throw error("AB-mixed term in LaCombImp");
            CoeffList first{{nullptr, e}};
            CoeffList merged;
            combine_eq_coeff_lists(first, *l, merged, bset);
            *store_in_cache(n) = merged;
            totals[n] = t;
        } else if (auto *ne = dynamic_cast<LaNeq *>(n)) {
            bool ready = true;
            if (!find_in_cache(ne->proof1)) {
                to_process.push_back(ne->proof1);
                ready = false;
            }
            if (!find_in_cache(ne->proof2)) {
                to_process.push_back(ne->proof2);
                ready = false;
            }
            if (!ready)
                continue;
            to_process.pop_back();
            if (n != root)
                throw Exception(std::string("Unrecognized proof rule: ") + typeid(proof::Proof *).name(), false);
            break;
        } else if (auto *f = dynamic_cast<LaFakeHyp *>(n)) {
            to_process.pop_back();
            TheoryLit l = ctx.to_lit(f->constraint);
            if (!l.atom())
                throw error("unknown constraint in LaFakeHyp");
            totals[n] = sum_of_equation(*f->rhs);
            Status st = ctx.status_of(l.atom());
            if (Classifier::is_B_colorable(st)) {
                collect_vars(l.atom(), bset);
                one_entry(n, &zero);
            } else if (Classifier::is_A_colorable(st)) {
                one_entry(n, f->rhs);
            } else {
                throw error("AB-mixed term in LaFakeHyp");
            }
        } else if (auto *tp = dynamic_cast<laz::LaZTighteningProof *>(n)) {
            to_process.pop_back();
            NodeSums ns;
            step_sums(ctx, tp, ns);
            // Without floors, the terms of the step's B-side atoms join the
            // B set, as a B-side hypothesis's do.
            if (!ctx.use_floor) {
                for (size_t i = 0; i < tp->constraints.size(); ++i) {
                    if (i + 1 < tp->constraints.size() && (i >= tp->coeffs.size() || tp->coeffs[i].is_zero()))
                        continue;
                    TheoryLit li = ctx.to_lit(tp->constraints[i]);
                    if (li.atom() && Classifier::is_B_colorable(ctx.status_of(li.atom())))
                        collect_vars(li.atom(), bset);
                }
            }
            totals[n] = ns.total;
            one_entry(n, ns.a.coeffs.empty() && ns.a.k.is_zero() && ns.a.eps.is_zero() ? &zero : owned(ns.a));
        } else {
            throw Exception(std::string("Unrecognized proof rule: ") + typeid(proof::Proof *).name(), false);
        }
    }
    const Term_ *result;
    if (auto *ne = dynamic_cast<LaNeq *>(root)) {
        if (!totals[ne->proof1].contradiction() || !totals[ne->proof2].contradiction())
            throw error("linear arithmetic proof is not a refutation");
        const Term_ *t1 = build_term_from_eq_list(ctx, *find_in_cache(ne->proof1));
        const Term_ *t2 = build_term_from_eq_list(ctx, *find_in_cache(ne->proof2));
        TheoryLit l = ctx.to_lit(ne->constraint);
        if (!l.atom())
            throw error("unmapped neq in a LaNeq rule");
        Status s = ctx.status_of(l.atom());
        if (Classifier::is_B_colorable(s))
            result = mgr->make_and(t1, t2);
        else if (Classifier::is_A_colorable(s))
            result = mgr->make_or(t1, t2);
        else
            throw error("AB-mixed neq in a LaNeq rule");
    } else {
        if (!totals[root].contradiction())
            throw error("linear arithmetic proof is not a refutation");
        result = build_term_from_eq_list(ctx, *find_in_cache(root));
    }
    // The B parts kept whole by tightening steps guard the result.
    if (!ctx.side_conditions.empty()) {
        const Term_ *g = mgr->true_term;
        for (const Sum &b : ctx.side_conditions) {
            Equation e;
            Equation *be = equation_of_sum(b);
            e = *be;
            delete be;
            g = mgr->make_and(g, build_leq_term(e, true));
        }
        result = mgr->make_or(mgr->make_not(g), result);
    }
    ctx.tight_defs.clear();
    ctx.side_conditions.clear();
    clear_cache();
    return result;
}

} // namespace la
} // namespace trux

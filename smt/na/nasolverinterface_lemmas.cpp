// The staged refinement of the non-linear solver: the initial axioms of
// the conflicting products, then bound lemmas from the asserted bounds of
// their factors, monotonicity and tangent lemmas; the clauses are made by
// the multiplication axioms.
#include "smt/na/nasolverinterface.h"

#include "smt/preprocessing/normalizer.h"
#include "smt/terms/termmanager.h"
#include "smt/terms/termnormalizer.h"
#include "smt/utils/logger.h"
#include "smt/utils/rusage.h"
#include "smt/utils/terminationtest.h"

#include <algorithm>
#include <set>

namespace trux {

namespace {

const char *op_name(na::Op op)
{
    switch (op) {
    case na::Op::LT: return "LT";
    case na::Op::LE: return "LE";
    case na::Op::EQ: return "EQ";
    case na::Op::GE: return "GE";
    case na::Op::GT: return "GT";
    // NE ends up here as well; extract_bounds turns a disequality into GT or LT, so no bound it
    // logs carries NE.
    default: return "UNDEF";
    }
}

} // namespace

// --- bounds on factors ------------------------------------------------------------

const Term_ *NaSolverInterface::norm(const Term_ *t)
{
    return (*normalizer)(t);
}

// Multiplies the factors onto 1 and leaves out skip once only, so [x, x, y] without x gives the
// normal form of x * y. With no factor left the result is the normal form of 1.
const Term_ *NaSolverInterface::make_prod(const std::vector<const Term_ *> &factors, const Term_ *skip)
{
    const Term_ *r = term_manager->make_number(1);
    bool skipped = false;
    for (const Term_ *f : factors) {
        if (!skipped && f == skip) {
            skipped = true;
            continue;
        }
        r = term_manager->make_times(r, f);
    }
    return norm(r);
}

// Here skip is an index, not a term as in make_prod, so of two equal summands exactly one is left
// out. An index past the end keeps them all, and an empty sum is 0. The result is not normalised;
// add_bound_lemmas does that after multiplying by the cofactor.
const Term_ *NaSolverInterface::make_sum(const std::vector<const Term_ *> &terms, size_t skip)
{
    const Term_ *r = term_manager->make_number(0);
    for (size_t i = 0; i < terms.size(); ++i)
        if (i != skip)
            r = term_manager->make_plus(r, terms[i]);
    return r;
}

// Flattens a nested product (factors set) or sum with an explicit stack, so deep terms cost no
// recursion. Numerals stay in the list, repeated elements stay repeated, and a term of another
// kind comes back as its own single element. Sorting by id makes the list independent of how the
// operands were nested.
std::vector<const Term_ *> NaSolverInterface::get_elements(const Term_ *t, bool factors)
{
    std::vector<const Term_ *> out, stack{t};
    while (!stack.empty()) {
        const Term_ *u = stack.back();
        stack.pop_back();
        if (factors ? is_times(u) : is_plus(u)) {
            stack.push_back(u->children[1]);
            stack.push_back(u->children[0]);
        } else {
            out.push_back(u);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
    return out;
}

// Tells whether each product among the summands of p is already registered in term_info, so that
// the two sides of a bound lemma bring in no new product. For 3 * (x * y) + z only x * y is looked
// up; z passes as it is.
bool NaSolverInterface::is_poly_relevant(const Term_ *p)
{
    for (const Term_ *s : get_elements(p, false)) {
        if (!is_times(s))
            continue;
        // One numeral factor is stripped, on either side, and only at the top of the summand;
        // callers pass terms in normal form.
        const Term_ *m = is_num(s->children[1]) ? s->children[0] : is_num(s->children[0]) ? s->children[1] : s;
        if (is_times(m) && !term_info.count(m))
            return false;
    }
    return true;
}

// The cofactor of x in the monomial m: for m = x * x * y it is x * y. When x is no factor of m,
// the whole of m comes back.
const Term_ *NaSolverInterface::get_coeff(const Term_ *m, const Term_ *x) { return make_prod(get_elements(m, true), x); }

// Compares by the abstract model, where a product may have a value of its own that differs from
// the product of its factors. The answer is l_Undef when either side has no value, so callers must
// not read it as false.
lbool NaSolverInterface::cmp_values(const Term_ *a, const Term_ *b, na::Op op)
{
    QNumber va, vb;
    if (!get_value(a, va, false) || !get_value(b, vb, false))
        return l_Undef;
    bool r;
    switch (op) {
    case na::Op::LT: r = va < vb; break;
    case na::Op::LE: r = va <= vb; break;
    case na::Op::EQ: r = va == vb; break;
    case na::Op::NE: r = va != vb; break;
    case na::Op::GE: r = vb <= va; break;
    case na::Op::GT: r = vb < va; break;
    default: return l_Undef;
    }
    return r ? l_True : l_False;
}

// Solves the literal for each non-numeral factor of each summand on both sides and files the
// results in var_bounds. For 2 * x * y + z <= 5, x gets coeff 2 * y, LE and rhs 5 - z; y gets
// coeff 2 * x with the same rhs; z gets coeff 1 and rhs 5 - 2 * x * y.
void NaSolverInterface::extract_bounds(TheoryLit lit)
{
    TermManager *m = term_manager;
    const Term_ *A = lit.atom();
    if (logger->verbosity() >= 4)
        log(4, "NA") << "extracting bounds from: " << (lit.negated() ? "(not " : "") << A->to_str()
                     << (lit.negated() ? ")" : "") << endlog;
    SymbolTag::tag tag = m->get_tag(A->symbol);
    if (A->arity() != 2)
        return;
    const Term_ *c = A->children[0], *d = A->children[1];
    na::Op op;
    TheoryLit premise = lit;
    if (tag == SymbolTag::LEQ) {
        op = lit.negated() ? na::Op::GT : na::Op::LE;
    } else if (tag == SymbolTag::EQ && m->is_subtype(c->symbol->get_output_type(), m->real_type)) {
        if (!lit.negated()) {
            // A disequality bounds nothing by itself, so the model picks the side: GT when c is
            // above d, and LT otherwise, including when the values are equal or unknown.
            op = na::Op::EQ;
        } else if (cmp_values(c, d, na::Op::GT) == l_True) {
            op = na::Op::GT;
            // The disequality does not imply the chosen side, so the premise has to be the strict
            // inequality, written as the negation of c <= d.
            premise = TheoryLit(m->make_leq(c, d), true);
        } else {
            op = na::Op::LT;
            premise = TheoryLit(m->make_leq(d, c), true);
        }
    } else {
        return;
    }
    for (int side = 0; side < 2; ++side) {
        std::vector<const Term_ *> summands = get_elements(side == 0 ? c : d, false);
        const Term_ *other = side == 0 ? d : c;
        // Read from the right-hand side the relation turns round: c <= d bounds the summands of d
        // from below by c.
        na::Op sop = side == 0 ? op : la::LinearTerm::flip_op(op);
        for (size_t i = 0; i < summands.size(); ++i) {
            const Term_ *rest = make_sum(summands, i);
            const Term_ *rhs = m->make_plus(other, m->make_times(m->make_number(-1), rest));
            std::vector<const Term_ *> F = get_elements(summands[i], true);
            for (const Term_ *x : F) {
                if (is_num(x))
                    continue;
                BoundInfo b{make_prod(F, x), sop, rhs, premise};
                // The order of BoundInfo ignores lit, so a bound with the same coeff, op and rhs
                // is stored once, with the literal that came first. This also absorbs the repeat
                // from a square, where x is visited twice.
                var_bounds[x].insert(b);
                if (logger->verbosity() >= 4)
                    log(4, "NA") << "bound: x = " << x->to_str() << ", m = " << b.coeff->to_str() << ", info = ["
                                 << op_name(sop) << " " << rhs->to_str() << "]" << endlog;
            }
        }
    }
}

void NaSolverInterface::log_lemma(int level, const std::vector<TheoryLit> &lemma)
{
    if (logger->verbosity() < level)
        return;
    log(level, "NA") << "lemma: " << outtlitlist{term_manager, &lemma} << endlog;
}

// Multiplies the asserted bounds of each factor by the cofactors of the
// monomials it occurs in; at most one factory call that yields lemmas per
// factor.
bool NaSolverInterface::add_bound_lemmas()
{
    size_t before = lemmas.size();
    // The bounds hold only for the current trail, and the side of a disequality only for the
    // current model, so they are rebuilt on each call.
    var_bounds.clear();
    for (const TheoryLit &l : trail)
        extract_bounds(l);
    for (const auto &e : var2monomial) {
        const Term_ *x = e.first;
        auto vb = var_bounds.find(x);
        if (vb == var_bounds.end() || vb->second.empty())
            continue;
        bool done = false;
        for (const BoundInfo &b : vb->second) {
            // The stored bound now reads mult op rhs, with x back inside mult.
            const Term_ *mult = term_manager->make_times(b.coeff, x);
            for (const auto &mc : e.second) {
                // The products below can be large polynomials: the time
                // limit is polled before each.
                if (overrides_poll(termination_test))
                    (*termination_test)();
                // Both sides are multiplied by what remains of the monomial without x. With the
                // bound 2 * x <= 5 and the monomial x * z, c is z, newlhs is 2 * x * z and newrhs
                // is 5 * z.
                const Term_ *c = get_coeff(mc.first, x);
                const Term_ *newlhs = norm(term_manager->make_times(c, mult));
                const Term_ *newrhs = norm(term_manager->make_times(c, b.rhs));
                if (logger->verbosity() >= 4)
                    log(4, "NA") << "considering bounds for lemma:  x = " << x->to_str() << ", y = "
                                 << mc.first->to_str() << ", mult = " << c->to_str() << ", coeff = "
                                 << b.coeff->to_str() << ", rhs = " << b.rhs->to_str() << ", newlhs = "
                                 << newlhs->to_str() << ", newrhs = " << newrhs->to_str() << endlog;
                // Relevance is tested first because the factory appends to lemmas directly; a
                // rejected pair must not reach it.
                if (is_poly_relevant(newlhs) && is_poly_relevant(newrhs) &&
                    axioms.make_bound_lemma(c, mult, b.rhs, b.lit, b.op, newlhs, newrhs, lemmas, lemma_proofs) > 0) {
                    log(3, "NA") << "added bound lemma for:  x = " << x->to_str() << ", y = "
                                 << mc.first->to_str() << ", mult = " << c->to_str() << ", coeff = "
                                 << b.coeff->to_str() << ", rhs = " << b.rhs->to_str() << ", newlhs = "
                                 << newlhs->to_str() << ", newrhs = " << newrhs->to_str() << endlog;
                    log_lemma(3, lemmas.back());
                    done = true;
                    break;
                }
            }
            if (done)
                break;
        }
    }
    // Their atoms are not factored (see add_factored_tangent_lemmas).
    for (size_t i = before; i < lemmas.size(); ++i)
        for (const TheoryLit &l : lemmas[i])
            factored_atoms.insert(l.atom());
    return lemmas.size() > before;
}


// The stages run from cheap to costly, and a later one starts only when the earlier ones added
// nothing. Success is measured against the size of lemmas on entry, so lemmas already pending do
// not count.
bool NaSolverInterface::add_lemmas(int mode, const hsh::HashSet<const Term_ *> &products)
{
    CpuTimer timer(axiom_check_time);
    size_t before = lemmas.size();
    if (mode == 0) {
        for (const Term_ *p : products) {
            if (overrides_poll(termination_test))
                (*termination_test)();
            size_t n = axioms.make_initial_axioms(config->eager_lemmas, p, lemmas, lemma_proofs);
            if (n > 0) {
                log(3, "NA") << "added " << n << " initial axioms for [" << p->id << "] " << p->to_str()
                             << endlog;
                if (logger->verbosity() > 3)
                    for (size_t i = lemmas.size() - n; i < lemmas.size(); ++i)
                        log_lemma(4, lemmas[i]);
            }
        }
        return lemmas.size() > before;
    }
    // Mode 1 keeps the nested products and mode 2 the others; products not in term_info are
    // dropped in both.
    bool want_nested = mode == 1;
    std::vector<const Term_ *> q;
    for (const Term_ *p : products) {
        auto it = term_info.find(p);
        if (it != term_info.end() && it->second.nested == want_nested)
            q.push_back(p);
    }
    // Bound lemmas range over all of var2monomial, not just q, so running them in mode 1 alone
    // covers the products of mode 2 too.
    if (mode == 1 && config->bound_lemmas_enabled && add_bound_lemmas())
        return true;
    for (size_t i = 0; i < q.size(); ++i)
        for (size_t j = i + 1; j < q.size(); ++j) {
            // Each unordered pair is met once, hence both argument orders are tried here.
            size_t n = axioms.make_monotonicity_lemma(q[i], q[j], lemmas, lemma_proofs) +
                       axioms.make_monotonicity_lemma(q[j], q[i], lemmas, lemma_proofs);
            if (n > 0)
                log(3, "NA") << "added " << n << " monotonicity axioms for [" << q[i]->id << "] "
                             << q[i]->to_str() << " and [" << q[j]->id << "] " << q[j]->to_str() << endlog;
        }
    if (lemmas.size() > before || !config->tangent_lemmas_enabled)
        return lemmas.size() > before;
    for (const Term_ *p : q) {
        // The tangent points are searched among the model's digits, which
        // grow with every refinement: the time limit is polled before each
        // product (and within the search).
        if (overrides_poll(termination_test))
            (*termination_test)();
        size_t n = add_tangent_mul_lemmas(p);
        if (n > 0)
            log(3, "NA") << "added " << n << " tangent axioms for [" << p->id << "] " << p->to_str() << endlog;
        // The limit is tested after a whole product, so it can be overshot: with a limit of 10 and
        // 4 lemmas per product, the loop stops at 12. Zero or a negative value means no limit.
        if (config->tangent_lemmas_limit > 0 &&
            lemmas.size() - before >= static_cast<size_t>(config->tangent_lemmas_limit))
            break;
    }
    return lemmas.size() > before;
}

} // namespace trux

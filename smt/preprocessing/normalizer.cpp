// The preprocessing normaliser: registration of the rule families by the
// bits of preprocessor.simplification, the product-chain normal form,
// distributivity, pseudo-Boolean sums and the global conjunction rules.
#include "smt/preprocessing/normalizer.h"

#include "smt/preprocessing/cardmanager.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "base/Sort.h"

#include <algorithm>
#include <cstdint>

namespace trux {

// Loads the selected rewrite rules into a normaliser and implements the arithmetic, pseudo-Boolean
// and conjunction rules among them. A rule either stores a replacement through its out pointer and
// returns true, or returns false and changes nothing. The product-chain rules share one scratch
// state and one cache from product to normal form, which lasts until the session handler clears
// it. The remaining rules here keep their working data in locals. Terms are compared by address.
void register_preprocessing_normalizations(Configuration *cfg, TermNormalizer *norm, RewriteStack *stack)
{
    int mask = cfg->preprocessor.simplification;
    if (mask & 2) {
        std::vector<TermNormalizer::norm_fun *> rules;
        make_preprocessing_bv_rules(&cfg->theory.bv, rules);
        for (TermNormalizer::norm_fun *r : rules) norm->register_rule(r);
    }
    if (mask & 4) {
        norm->register_rule(new norm::RewriteRule_array_write_eq());
        norm->register_rule(new norm::RewriteRule_array_write_uf());
        norm->register_rule(new norm::RewriteRule_array_write_ite());
        norm->register_rule(new norm::RewriteRule_array_read(stack));
    }
    if (mask & 16) {
        using namespace norm;
        // The ten chain rules and the session handler get the same state, so a product that one
        // rule has normalised is a cache hit for the others.
        SharedPtr<RewriteRule_mult_chain::State> state(new RewriteRule_mult_chain::State());
        norm->register_rule(new RewriteRule_mult_chain_EQ(state));
        norm->register_rule(new RewriteRule_mult_chain_LEQ(state));
        norm->register_rule(new RewriteRule_mult_chain_ITE(state));
        norm->register_rule(new RewriteRule_mult_chain_PLUS(state));
        norm->register_rule(new RewriteRule_mult_chain_FLOOR(state));
        norm->register_rule(new RewriteRule_mult_chain_INT_MOD_CONGR(state));
        norm->register_rule(new RewriteRule_mult_chain_UNKNOWN(state));
        norm->register_rule(new RewriteRule_mult_chain_ARRAY_READ(state));
        norm->register_rule(new RewriteRule_mult_chain_ARRAY_WRITE(state));
        norm->register_rule(new RewriteRule_mult_chain_ARRAY_CONST(state));
        norm->register_session_handler(new MultChain_session_handler(state));
        norm->register_rule(new RewriteRule_mult_distributivity());
        state.destroy();
    }
    if (mask & 32) norm->register_rule(new norm::RewriteRule_pb_ite_sum());
    if (mask & 8) {
        norm->register_global_rule(new norm::GlobalRewriteRule_contradiction_and());
        norm->register_global_rule(new norm::GlobalRewriteRule_leq_geq_eq());
    }
}

namespace norm {

namespace {

bool is_product(const TermManager *m, const Term_ *t)
{
    return t->symbol == m->times_rat_symbol || t->symbol == m->times_int_symbol;
}
bool is_sum(const TermManager *m, const Term_ *t)
{
    return t->symbol == m->plus_rat_symbol || t->symbol == m->plus_int_symbol;
}

struct IdLess {
    bool operator()(const Term_ *a, const Term_ *b) const { return a->id < b->id; }
};

} // namespace

void MultChain_session_handler::end()
{
    if (!state->cache.empty()) state->cache.clear();
}

// Splits p into its non-product factors; p must itself be a product, since two children are read
// without a test. There is no visited set because each occurrence counts: with q = x * x, the term
// q * q gives x four times.
void RewriteRule_mult_chain::get_ntimes_args(TermManager *m, const Term_ *p, TermList &out, TermList &stack) const
{
    out.clear();
    stack.clear();
    stack.push_back(p);
    while (!stack.empty()) {
        const Term_ *t = stack.back();
        stack.pop_back();
        for (int i = 0; i < 2; ++i) {
            const Term_ *a = t->children[i];
            if (is_product(m, a)) stack.push_back(a);
            else out.push_back(a);
        }
    }
}

// Collects the topmost products under s, normalises those not yet cached and substitutes the
// results in one go. For example, (3 * x) * (2 * y) has the factors 3, x, 2 and y, so the
// coefficient is 6 and the result 6 * (x * y), with x and y in id order.
bool RewriteRule_mult_chain::operator()(TermManager *m, const Term_ *s, const Term_ **out) const
{
    if (s->arity() == 0) return false;
    State &st = *state;
    st.work.clear();
    st.products.clear();
    st.visited.clear();
    st.marks.clear();
    st.work.push_back(s);
    while (!st.work.empty()) {
        const Term_ *t = st.work.back();
        st.work.pop_back();
        // A numeral times a non-product already has the wanted shape, so the walk goes on into its
        // children. Any other product is collected and not entered, as its inner products belong
        // to the same chain.
        if (is_product(m, t) && !(m->is_number(t->children[0]->symbol) && !is_product(m, t->children[1]))) {
            st.products.push_back(t);
            continue;
        }
        for (uint64_t i = 0; i < t->arity(); ++i) {
            if (st.visited.insert(t->children[i]).second) st.work.push_back(t->children[i]);
        }
    }
    if (st.products.empty()) return false;

    // The walk has emptied work, so its storage now holds the factors, while st.leaves serves as
    // the stack of get_ntimes_args.
    TermList &leaves = st.work;
    for (const Term_ *p : st.products) {
        if (st.cache.count(p)) continue;
        get_ntimes_args(m, p, leaves, st.leaves);
        QNumber coeff(1);
        size_t kept = 0;
        for (const Term_ *l : leaves) {
            QNumber v;
            if (m->is_number(l->symbol, &v)) coeff *= v;
            else leaves[kept++] = l;
        }
        leaves.resize(kept);
        // Sorting puts equal factors side by side, which the merge below needs because it compares
        // neighbours only.
        if (leaves.size() > 1) sortimpl::sort(leaves.data(), leaves.size(), IdLess());
        bool merged = true;
        // Each pass multiplies equal neighbours: x, x, x, x becomes x*x, x*x and then (x*x)*(x*x),
        // while x, x, x stops at x*x, x.
        while (merged && leaves.size() >= 2) {
            merged = false;
            size_t last = 0;
            for (size_t i = 1; i < leaves.size(); ++i) {
                if (leaves[i] == leaves[last]) {
                    leaves[last] = m->make_times(leaves[i], leaves[i]);
                    merged = true;
                } else {
                    leaves[++last] = leaves[i];
                }
            }
            leaves.resize(last + 1);
        }
        // Pairs neighbours round by round: five factors shrink to 3, 2 and 1. The new products
        // have ids of their own, hence the sort in each round; an odd last factor is carried over.
        while (leaves.size() >= 2) {
            sortimpl::sort(leaves.data(), leaves.size(), IdLess());
            size_t n = 0;
            for (size_t i = 0; i + 1 < leaves.size(); i += 2) leaves[n++] = m->make_times(leaves[i], leaves[i + 1]);
            if (leaves.size() % 2) leaves[n++] = leaves.back();
            leaves.resize(n);
        }
        const Term_ *num = m->make_number(coeff);
        // A chain of numerals is just its coefficient, and a coefficient of 1 is left out: 2 * (3
        // * 4) gives 24 and (1 * x) * y gives x * y.
        const Term_ *nf = leaves.empty() ? num : coeff == 1 ? leaves[0] : m->make_times(num, leaves[0]);
        st.cache[p] = nf;
    }
    if (st.cache.empty()) return false;
    const Term_ *r = m->substitute(s, st.cache, st.marks, false);
    if (r == s) return false;
    *out = r;
    return true;
}

// Applies when at least one factor is a sum; the other may count as a single summand. (a + b) * (c
// + d) adds a*c, a*d, b*c and b*d to 0 in that order, so n and k summands give n * k products.
bool RewriteRule_mult_distributivity::operator()(TermManager *m, const Term_ *t, const Term_ **out) const
{
    const Term_ *a = t->children[0], *b = t->children[1];
    if (!is_sum(m, a) && !is_sum(m, b)) return false;
    auto summands = [&](const Term_ *x, TermList &res) {
        TermList st{x};
        while (!st.empty()) {
            const Term_ *y = st.back();
            st.pop_back();
            if (is_sum(m, y)) {
                for (uint64_t i = y->arity(); i-- > 0;) st.push_back(y->children[i]);
            } else {
                res.push_back(y);
            }
        }
    };
    TermList sa, sb;
    summands(a, sa);
    summands(b, sb);
    const Term_ *acc = m->make_number(0);
    for (const Term_ *x : sa) {
        for (const Term_ *y : sb) acc = m->make_plus(acc, m->make_times(x, y));
    }
    *out = acc;
    return true;
}

// Fails at the first leaf that is not (ite c 1 0); conds may then hold some of the conditions, so
// use it only after true. A condition that occurs twice is listed twice, as it adds 2 to the sum.
bool RewriteRule_pb_ite_sum::is_pb_true_count(TermManager *m, const Term_ *t, TermList &conds)
{
    conds.clear();
    TermList st{t};
    while (!st.empty()) {
        const Term_ *x = st.back();
        if (is_sum(m, x)) {
            st.back() = x->children[0];
            st.push_back(x->children[1]);
            continue;
        }
        QNumber a, b;
        if (!m->is_term_ite(x->symbol) || !m->is_number(x->children[1]->symbol, &a) ||
            !m->is_number(x->children[2]->symbol, &b) || !(a == 1) || !(b == 0)) {
            return false;
        }
        st.pop_back();
        conds.push_back(x->children[0]);
    }
    return true;
}

// Handles a count on either side of the bound: count <= 1 becomes at most 1, and 2 <= count the
// negation of at most 1. The bound must be an integer numeral that fits a long; otherwise the term
// is left alone.
bool RewriteRule_pb_ite_sum::operator()(TermManager *m, const Term_ *t, const Term_ **out) const
{
    const Term_ *l = t->children[0], *r = t->children[1];
    TermList conds;
    QNumber k;
    long kv = 0;
    auto bound = [&](const Term_ *x) { return m->is_number(x->symbol, &k) && k.is_integer() && k.get_long(&kv); };
    if (bound(r) && is_pb_true_count(m, l, conds)) {
        // A count cannot be negative, so the bound is false. Leaving here also keeps a negative kv
        // out of the cast to unsigned.
        if (kv < 0) {
            *out = m->false_term;
            return true;
        }
        CardManager cm(m, conds, false);
        *out = cm.make_atmost(static_cast<unsigned>(std::min<long>(kv, static_cast<long>(conds.size()))));
        return true;
    }
    if (bound(l) && is_pb_true_count(m, r, conds)) {
        if (kv <= 0) {
            *out = m->true_term;
            return true;
        }
        // kv is at least 1 here, so kv - 1 stays in range. For 9 <= count with three conditions, 8
        // is cut to 3; at most 3 of 3 is a tautology, so its negation is false, as it must be.
        CardManager cm(m, conds, false);
        *out = m->make_not(cm.make_atmost(static_cast<unsigned>(std::min<long>(kv - 1, static_cast<long>(conds.size())))));
        return true;
    }
    return false;
}

// Keeps each conjunct as one word: the atom's address with the parity of its negations in bit 0. A
// literal and its negation differ in that bit only, and a double negation cancels out. This needs
// term addresses to be even.
bool GlobalRewriteRule_contradiction_and::operator()(TermManager *m, const Term_ *f, const Term_ **out) const
{
    hsh::HashSet<uintptr_t> lits;
    TermList st{f};
    while (!st.empty()) {
        const Term_ *t = st.back();
        st.pop_back();
        if (t->symbol == m->and_symbol) {
            if (!lits.insert(reinterpret_cast<uintptr_t>(t)).second) continue;
            for (uint64_t i = 0; i < t->arity(); ++i) st.push_back(t->children[i]);
            continue;
        }
        uintptr_t neg = 0;
        while (t->symbol == m->not_symbol) {
            t = t->children[0];
            neg ^= 1;
        }
        uintptr_t word = reinterpret_cast<uintptr_t>(t) | neg;
        if (!lits.empty() && lits.count(word ^ 1)) {
            *out = m->false_term;
            return true;
        }
        lits.insert(word);
    }
    return false;
}

// open maps the left side of each unmatched bound to its right sides. Once x <= y is stored, y <=
// x looks under x, finds y, sets that entry to null and adds the equality, so neither bound is
// rebuilt below.
bool GlobalRewriteRule_leq_geq_eq::operator()(TermManager *m, const Term_ *f, const Term_ **out) const
{
    const Term_ *acc = m->true_term;
    hsh::HashSet<const Term_ *> met;
    hsh::HashMap<const Term_ *, TermList> open;
    bool merged = false;
    TermList st{f};
    while (!st.empty()) {
        const Term_ *t = st.back();
        st.pop_back();
        if (!met.insert(t).second) continue;
        if (t->symbol == m->and_symbol) {
            for (uint64_t i = 0; i < t->arity(); ++i) st.push_back(t->children[i]);
        } else if (t->symbol == m->leq_rat_symbol || t->symbol == m->leq_int_symbol) {
            const Term_ *a = t->children[0], *b = t->children[1];
            auto it = open.find(b);
            TermList::iterator pos;
            if (it != open.end() && (pos = std::find(it->second.begin(), it->second.end(), a)) != it->second.end()) {
                *pos = nullptr;
                acc = m->make_and(acc, m->make_equal(a, b));
                merged = true;
            } else {
                open[a].push_back(b);
            }
        } else {
            acc = m->make_and(acc, t);
        }
    }
    if (!merged) return false;
    // Both flags belong to the manager and affect terms made later, so they are restored on the
    // normal path and when an exception passes through.
    bool tc = m->typecheck_enabled, simp = m->simplification_enabled;
    m->typecheck_enabled = false;
    m->simplification_enabled = false;
    try {
        for (auto &kv : open) {
            for (const Term_ *y : kv.second) {
                if (y) acc = m->make_and(acc, m->make_leq(kv.first, y));
            }
        }
    } catch (...) {
        m->typecheck_enabled = tc;
        m->simplification_enabled = simp;
        throw;
    }
    m->typecheck_enabled = tc;
    m->simplification_enabled = simp;
    *out = acc;
    return true;
}

} // namespace norm
} // namespace trux

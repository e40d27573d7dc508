// Test-only reference for equality with uninterpreted functions: the
// naive congruence closure, by fixpoint over every pair of subterms.
#pragma once

#include "smt/terms/termmanager.h"

#include <map>
#include <numeric>
#include <vector>

namespace trux {
namespace eufref {

// An asserted atom with its truth value: a false pol on an equality states that its two sides
// differ.
struct Lit {
    const Term_ *atom;
    bool pol;
};

// Reference: naive congruence closure by fixpoint over every subterm.
struct Reference {
    TermManager &tm;
    std::vector<const Term_ *> terms;
    std::map<const Term_ *, size_t> index;
    // Parent links parallel to terms; empty until close() sizes them, so find(), unite() and
    // same() work only from then on.
    std::vector<size_t> uf;

    explicit Reference(TermManager &m) : tm(m) {}

    void add(const Term_ *t)
    {
        if (index.count(t))
            return;
        // The children of an ite stay unindexed unless reached another way, so close() must skip
        // ites too, or index.at would throw.
        if (!tm.is_term_ite(t->symbol))
            for (uint64_t i = 0; i < t->arity(); ++i)
                add(t->children[i]);
        index[t] = terms.size();
        terms.push_back(t);
    }
    size_t find(size_t i) { return uf[i] == i ? i : uf[i] = find(uf[i]); }
    void unite(const Term_ *a, const Term_ *b) { uf[find(index.at(a))] = find(index.at(b)); }
    bool same(const Term_ *a, const Term_ *b) { return find(index.at(a)) == find(index.at(b)); }

    // Closes the classes of lits; returns whether they are consistent.
    bool close(const std::vector<Lit> &lits)
    {
        add(tm.true_term);
        add(tm.false_term);
        for (const Lit &l : lits)
            add(l.atom);
        uf.resize(terms.size());
        // Each term starts alone, which also drops the classes of an earlier call.
        std::iota(uf.begin(), uf.end(), 0);
        std::vector<std::pair<const Term_ *, const Term_ *>> diseqs;
        for (const Lit &l : lits) {
            bool eq = tm.is_equality(l.atom->symbol);
            unite(l.atom, l.pol ? tm.true_term : tm.false_term);
            if (eq && l.pol)
                unite(l.atom->children[0], l.atom->children[1]);
            // Kept for the end, since later merges may still join the two sides.
            if (eq && !l.pol)
                diseqs.emplace_back(l.atom->children[0], l.atom->children[1]);
        }
        // A merge can make a pair already passed congruent, so passes repeat until one merges
        // nothing. Each merge removes a class, so this ends.
        for (bool changed = true; changed;) {
            changed = false;
            for (const Term_ *u : terms)
                for (const Term_ *v : terms) {
                    if (u == v || u->symbol != v->symbol || u->arity() == 0 || tm.is_term_ite(u->symbol) ||
                        same(u, v))
                        continue;
                    bool all = true;
                    for (uint64_t i = 0; i < u->arity() && all; ++i)
                        all = same(u->children[i], v->children[i]);
                    if (all) {
                        unite(u, v);
                        changed = true;
                    }
                }
        }
        // With P(a) true, P(b) false and a = b, congruence joins P(a) to P(b), and so true to
        // false.
        if (same(tm.true_term, tm.false_term))
            return false;
        // The loop never joins an equality atom to true because its sides met, so asserted
        // disequalities need their own test.
        for (auto &d : diseqs)
            if (same(d.first, d.second))
                return false;
        return true;
    }
};

} // namespace eufref
} // namespace trux

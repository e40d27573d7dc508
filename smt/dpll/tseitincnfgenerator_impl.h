// The member definitions of the Tseitin clausifier, for the units that
// instantiate it over a sink of their own.
#pragma once

#include "smt/dpll/tseitincnfgenerator.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/terms/polaritychecker.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/terminationtest.h"

namespace trux {

// ---------------------------------------------------------------- generator

template <class Sink>
TseitinCNFGenerator<Sink>::TseitinCNFGenerator(TermManager *mgr, Sink *s, bool full)
    : manager(mgr), sink(s), full_conversion(full), cnf_util(mgr)
{
}

// An id past the end counts as unset, so the vectors need to grow only when a bit is set.
template <class Sink>
bool TseitinCNFGenerator<Sink>::test(const std::vector<bool> &bits, const Term_ *t)
{
    return t->id < bits.size() && bits[t->id];
}

// Grows to at least twice the old size: from 8 bits, id 9 gives 16 and id 20 gives 21. The term
// goes on the trail only if the trail holds a backtrack marker; a bit set outside any backtrack
// point is never undone.
template <class Sink>
void TseitinCNFGenerator<Sink>::do_set_seen(const Term_ *t, std::vector<bool> &bits, std::vector<const Term_ *> &trail)
{
    if (t->id >= bits.size()) bits.resize(std::max<size_t>(t->id + 1, 2 * bits.size()), false);
    bits[t->id] = true;
    if (!trail.empty()) trail.push_back(t);
}

// A term without a parent count is treated as unshared. With full_conversion the counts are never
// filled, so every chain is flattened, stopping only at terms already labelled.
template <class Sink>
bool TseitinCNFGenerator<Sink>::is_shared(const Term_ *t) const
{
    if (parent_count.empty()) return false;
    auto it = parent_count.find(t);
    return it != parent_count.end() && it->second > 1;
}

template <class Sink>
void TseitinCNFGenerator<Sink>::check_symbol(const Term_ *t) const
{
    if (manager->is_quantifier(t->symbol)) throw error("The CNF conversion does not support quantifiers");
}

// Unless full_conversion is set, top-level conjunctions are split into separate assertions first:
// and(a, or(b, c)) gives the unit clause a and the clause b, c, with no label at all. A shared
// conjunction is not split and goes on to the clause test.
template <class Sink>
void TseitinCNFGenerator<Sink>::operator()(const Term_ *formula)
{
    if (full_conversion) {
        make_cnf(formula);
        return;
    }
    // Recorded only inside a backtrack point, so that pop_backtrack_point can take back the parent
    // counts added on the next line.
    if (!asserted_trail.empty()) asserted_trail.push_back(formula);
    cnf_util.find_parents(formula, parent_count, true);
    std::vector<const Term_ *> stack{formula};
    while (!stack.empty()) {
        const Term_ *t = stack.back();
        stack.pop_back();
        bool shared = is_shared(t);
        check_symbol(t);
        if (t->symbol == manager->and_symbol && !shared) {
            stack.push_back(t->children[0]);
            stack.push_back(t->children[1]);
            continue;
        }
        cnf_util.check_clause(t, clause_cache);
        if (clause_cache.find(t)->second) {
            handle_clause(t, t->symbol == manager->not_symbol);
        } else {
            make_cnf(t);
        }
    }
}

// Post-order walk: a term stays on the stack until everything its definition refers to is
// labelled, and is then defined and popped. A term pushed several times is defined once, as the
// labelled test drops the later entries.
template <class Sink>
void TseitinCNFGenerator<Sink>::make_cnf(const Term_ *root)
{
    work_stack.clear();
    work_stack.push_back(root);
    const Symbol *AND = manager->and_symbol, *OR = manager->or_symbol;
    while (!work_stack.empty()) {
        const Term_ *t = work_stack.back();
        if (test(labelled, t)) {
            work_stack.pop_back();
            continue;
        }
        const Symbol *s = t->symbol;
        bool pending = false;
        // Only the ends of the chain are pushed; inner nodes of the same connective get no label.
        // The conditions for walking through a node must agree with those in define_chain, or a
        // defining clause would mention a term that has no definition.
        if ((s == AND || s == OR) && !is_shared(t)) {
            aux_stack.clear();
            aux_stack.push_back(t);
            while (!aux_stack.empty()) {
                const Term_ *e = aux_stack.back();
                aux_stack.pop_back();
                if (test(labelled, e)) continue;
                if (e->symbol == s && (e == t || !is_shared(e))) {
                    aux_stack.push_back(e->children[0]);
                    aux_stack.push_back(e->children[1]);
                } else {
                    work_stack.push_back(e);
                    pending = true;
                }
            }
        } else if (s == manager->not_symbol || s == manager->iff_symbol || s == AND || s == OR) {
            for (uint64_t i = 0; i < s->arity; ++i) {
                if (!test(labelled, t->children[i])) {
                    work_stack.push_back(t->children[i]);
                    pending = true;
                }
            }
        } else if (s == manager->true_symbol || s == manager->false_symbol) {
            throw error("The CNF conversion does not support `true' and `false'");
        } else {
            check_symbol(t);
            do_set_seen(t, labelled, labelled_trail);
            work_stack.pop_back();
            continue;
        }
        if (pending) continue;
        work_stack.pop_back();
        if (s == AND) {
            handle_and(t);
        } else if (s == OR) {
            handle_or(t);
        } else if (s == manager->iff_symbol) {
            handle_iff(t);
        } else if (s != manager->not_symbol) {
            // Only connectives wait for their children.
            throw error(std::string("Unexpected symbol: ") + s->name);
        }
        // For a not-term this only records that its child is finished; add_literal strips the
        // negation, so no clauses are needed for it.
        do_set_seen(t, labelled, labelled_trail);
        if (termination_test) (*termination_test)();
    }
    // The definitions alone assert nothing; this unit clause makes the root true. It is emitted
    // even if the root was labelled by an earlier call.
    sink->begin_clause(true);
    sink->add_literal(root, false);
    sink->end_clause();
}

// For t = and(a, and(b, c)) with the inner term unshared and unlabelled, the leaves are a, b and
// c, and four clauses come out: (~t | a), (~t | b), (~t | c) and (t | ~a | ~b | ~c). If the inner
// term already has a label, it is itself a leaf.
template <class Sink>
void TseitinCNFGenerator<Sink>::define_chain(const Term_ *t, bool is_and)
{
    sink->create_label(t);
    aux_stack.clear();
    leaves.clear();
    aux_stack.push_back(t);
    while (!aux_stack.empty()) {
        const Term_ *e = aux_stack.back();
        aux_stack.pop_back();
        if (e->symbol == t->symbol && !test(labelled, e) && (e == t || !is_shared(e))) {
            aux_stack.push_back(e->children[0]);
            aux_stack.push_back(e->children[1]);
        } else {
            leaves.push_back(e);
        }
    }
    // and: (~L | c) for each leaf, (L | ~c1 | ... | ~cn);
    // or:  (L | ~d) for each leaf, (~L | d1 | ... | dn).
    for (const Term_ *c : leaves) {
        sink->begin_clause(true);
        sink->add_literal(t, is_and);
        sink->add_literal(c, !is_and);
        sink->end_clause();
    }
    sink->begin_clause(true);
    sink->add_literal(t, !is_and);
    for (const Term_ *c : leaves) sink->add_literal(c, is_and);
    sink->end_clause();
}

template <class Sink>
void TseitinCNFGenerator<Sink>::handle_iff(const Term_ *t)
{
    sink->create_label(t);
    const Term_ *a = t->children[0], *b = t->children[1];
    // Each row gives the negated flags for t, a and b. The first two rows say that t implies a
    // equals b, the last two that a equal to b implies t.
    const bool rows[4][3] = {{true, true, false}, {true, false, true}, {false, true, true}, {false, false, false}};
    for (const auto &r : rows) {
        sink->begin_clause(true);
        sink->add_literal(t, r[0]);
        sink->add_literal(a, r[1]);
        sink->add_literal(b, r[2]);
        sink->end_clause();
    }
}

// Relies on the clause test made by the caller: a connective that reaches the last branch of the
// loop is emitted as a literal without any clauses to define it. For or(a, not(and(b, c))) the
// signs carried along give the single clause (a | ~b | ~c).
template <class Sink>
void TseitinCNFGenerator<Sink>::handle_clause(const Term_ *t, bool negated)
{
    if (test(clausified, t)) return;
    do_set_seen(t, clausified, clausified_trail);
    aux_stack.clear();
    polarity_stack.clear();
    const Term_ *u = negated ? t->children[0] : t;
    // An equivalence at the top needs two clauses and no label: (~a | b) and (~b | a), or, when
    // negated, (a | b) and (~b | ~a).
    if (u->symbol == manager->iff_symbol) {
        const Term_ *a = u->children[0], *b = u->children[1];
        sink->begin_clause(true);
        sink->add_literal(a, !negated);
        sink->add_literal(b, false);
        sink->end_clause();
        sink->begin_clause(true);
        sink->add_literal(b, true);
        sink->add_literal(a, negated);
        sink->end_clause();
        return;
    }
    aux_stack.push_back(u);
    polarity_stack.push_back(negated);
    sink->begin_clause(true);
    while (!aux_stack.empty()) {
        const Term_ *e = aux_stack.back();
        bool p = polarity_stack.back();
        aux_stack.pop_back();
        polarity_stack.pop_back();
        if ((e->symbol == manager->and_symbol && p) || (e->symbol == manager->or_symbol && !p)) {
            aux_stack.push_back(e->children[0]);
            polarity_stack.push_back(p);
            aux_stack.push_back(e->children[1]);
            polarity_stack.push_back(p);
        } else if (e->symbol == manager->not_symbol) {
            aux_stack.push_back(e->children[0]);
            polarity_stack.push_back(!p);
        } else {
            sink->add_literal(e, p);
        }
    }
    sink->end_clause();
}

// The null entries mark where the scope begins and also switch recording on, as terms are put on a
// trail only when it is not empty.
template <class Sink>
void TseitinCNFGenerator<Sink>::push_backtrack_point()
{
    labelled_trail.push_back(nullptr);
    clausified_trail.push_back(nullptr);
    asserted_trail.push_back(nullptr);
}

// Unwinds each trail to its latest marker. Clearing the bits makes the clauses be emitted again at
// the next use, so the pops must keep step with those of the engine, which drops the clauses
// themselves.
template <class Sink>
void TseitinCNFGenerator<Sink>::pop_backtrack_point()
{
    for (auto [trail, bits] : {std::pair{&labelled_trail, &labelled}, std::pair{&clausified_trail, &clausified}}) {
        while (!trail->empty()) {
            const Term_ *t = trail->back();
            trail->pop_back();
            if (!t) break;
            (*bits)[t->id] = false;
        }
    }
    while (!asserted_trail.empty()) {
        const Term_ *f = asserted_trail.back();
        asserted_trail.pop_back();
        if (!f) break;
        cnf_util.find_parents(f, parent_count, false);
    }
}

} // namespace trux

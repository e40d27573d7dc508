// Theory atom classification: recording a lemma's atoms on their sides,
// splitting mixed interface equalities, and colouring terms.
#include "smt/itp/tclassifier.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/terms/termmanager.h"

#include <iostream>
#include "base/Sort.h"

namespace trux {
namespace itp {

// --- theory atom classifier ------------------------------------------------------

void TheoryAtomClassifier::debug_dump() const
{
    std::ostream &out = std::cout;
    auto side = [&](const char *symbols_title, const char *terms_title, const hsh::HashSet<const Symbol *> &syms,
                    const hsh::HashSet<const Term_ *> &terms) {
        out << symbols_title;
        for (const Symbol *s : syms)
            out << "  " << s->name << "\n";
        out << terms_title;
        for (const Term_ *t : terms)
            out << "  <" << t->id << ">  " << t->to_str() << "\n";
    };
    out << "BEGIN TCLASSIFIER DUMP\n";
    side("SYMBOLS OF A:\n", "TERMS OF A:\n", A_symbols, A_terms);
    side("\nSYMBOLS OF B:\n", "TERMS OF B:\n", B_symbols, B_terms);
    out << "END TCLASSIFIER DUMP" << std::endl;
}

TheoryAtomClassifier::TheoryAtomClassifier(AtomClassifier *c) : classifier(c)
{
    const Term_ *tt = get_term_manager()->true_term;
    add_A_atom(tt);
    add_B_atom(tt);
}

TheoryAtomClassifier TheoryAtomClassifier::flip() const
{
    TheoryAtomClassifier f(classifier);
    f.A_symbols = B_symbols;
    f.A_terms = B_terms;
    f.B_symbols = A_symbols;
    f.B_terms = A_terms;
    return f;
}

TermManager *TheoryAtomClassifier::get_term_manager() const
{
    return classifier->solver->get_term_manager();
}

const Term_ *TheoryAtomClassifier::atom_of(int var) const
{
    return classifier->solver->var_term(var);
}

void TheoryAtomClassifier::do_add_term(const Term_ *t, hsh::HashSet<const Symbol *> *syms,
                                       hsh::HashSet<const Term_ *> *terms)
{
    TermManager *m = get_term_manager();
    stack.clear();
    visited.clear();
    stack.push_back(t);
    while (!stack.empty()) {
        const Term_ *u = stack.back();
        stack.pop_back();
        if (!visited.insert(u).second)
            continue;
        terms->insert(u);
        if (m->is_term_ite(u->symbol))
            continue;
        syms->insert(u->symbol);
        for (uint64_t i = 0; i < u->arity(); ++i)
            stack.push_back(u->children[i]);
    }
}

void TheoryAtomClassifier::add_A_atom(const Term_ *t)
{
    do_add_term(t, &A_symbols, &A_terms);
    int v = classifier->solver->proxy_for_term(t);
    if (v != -1)
        classifier->add_temporary_A_atom(v);
}

void TheoryAtomClassifier::add_B_atom(const Term_ *t)
{
    do_add_term(t, &B_symbols, &B_terms);
    int v = classifier->solver->proxy_for_term(t);
    if (v != -1)
        classifier->add_temporary_B_atom(v);
}

void TheoryAtomClassifier::do_add_atom(int var, std::vector<const Term_ *> *collect)
{
    const Term_ *a = atom_of(var);
    if (!a)
        return;
    bool of_A = classifier->atom_is_of_A(var), of_B = classifier->atom_is_of_B(var);
    if (of_A && of_B) {
        // An atom of both sides goes where the propositional system colours
        // it: with the weak labelling, to A. Put on B there, s1 = s2 in A
        // against f(s1) != f(s2) and (s1 = s2 or q) in B got the
        // interpolant true, which B does not refute.
        if (classifier->shared_atoms_on_A)
            do_add_term(a, &A_symbols, &A_terms);
        else
            do_add_term(a, &B_symbols, &B_terms);
    } else if (of_B) {
        do_add_term(a, &B_symbols, &B_terms);
    } else if (of_A) {
        do_add_term(a, &A_symbols, &A_terms);
    } else if (classifier->term_is_B_pure(a)) {
        // An atom of no group: its side is fixed here, and the resolution
        // steps on it must colour it the same way.
        do_add_term(a, &B_symbols, &B_terms);
    } else if (classifier->term_is_A_pure(a)) {
        do_add_term(a, &A_symbols, &A_terms);
    } else if (collect) {
        TermManager *m = get_term_manager();
        stack.clear();
        visited.clear();
        stack.push_back(a);
        while (!stack.empty()) {
            const Term_ *u = stack.back();
            stack.pop_back();
            if (!visited.insert(u).second)
                continue;
            collect->push_back(u);
            if (m->is_term_ite(u->symbol))
                continue;
            for (uint64_t i = 0; i < u->arity(); ++i)
                stack.push_back(u->children[i]);
        }
    }
}

void TheoryAtomClassifier::add_clause(const dpll::Clause &c, bool split_mixed)
{
    std::vector<const Term_ *> collected;
    for (dpll::Lit l : c) {
        if (classifier->btpoint_atoms.count(dpll::var(l)))
            continue;
        do_add_atom(dpll::var(l), &collected);
    }
    if (!collected.empty()) {
        TermManager *m = get_term_manager();
        trux::sortimpl::sort(collected.data(), collected.size(), term_lt);
        for (const Term_ *t : collected) {
            if (m->is_term_ite(t->symbol)) {
                if (A_terms.count(t) || B_terms.count(t))
                    continue;
            } else if (A_symbols.count(t->symbol) || B_symbols.count(t->symbol)) {
                continue;
            }
            if (classifier->term_is_A_pure(t) && classifier->term_is_B_pure(t)) {
                do_add_term(t, &A_symbols, &A_terms);
                do_add_term(t, &B_symbols, &B_terms);
            }
        }
    }
    if (split_mixed) {
        TermManager *m = get_term_manager();
        for (dpll::Lit l : c) {
            if (classifier->btpoint_atoms.count(dpll::var(l)) || dpll::sign(l))
                continue;
            const Term_ *a = atom_of(dpll::var(l));
            if (a && m->is_equality(a->symbol))
                add_mixed_interface_equality(dpll::var(l));
        }
    }
}

bool TheoryAtomClassifier::add_mixed_interface_equality(int var)
{
    const Term_ *a = atom_of(var);
    if (!a || classifier->atom_is_of_A(var) || classifier->atom_is_of_B(var) || classifier->term_is_A_pure(a) ||
        classifier->term_is_B_pure(a))
        return false;
    const Term_ *x = a->children[0], *y = a->children[1];
    if (classifier->term_is_A_pure(x)) {
        do_add_term(x, &A_symbols, &A_terms);
        do_add_term(y, &B_symbols, &B_terms);
    } else {
        do_add_term(y, &A_symbols, &A_terms);
        do_add_term(x, &B_symbols, &B_terms);
    }
    return true;
}

TheoryAtomClassifier::status TheoryAtomClassifier::classify_atom(const Term_ *t) const
{
    bool a = A_terms.count(t) != 0, b = B_terms.count(t) != 0;
    if (a && b)
        return AB_COMMON;
    if (a)
        return A_LOCAL;
    return b ? B_LOCAL : UNKNOWN;
}

TheoryAtomClassifier::status TheoryAtomClassifier::classify_symbol(const Symbol *s) const
{
    bool a = A_symbols.count(s) != 0, b = B_symbols.count(s) != 0;
    if (a && b)
        return AB_COMMON;
    if (a)
        return A_LOCAL;
    return b ? B_LOCAL : UNKNOWN;
}

// The side of a term by its symbols, if-then-else terms taken as wholes:
// one walk over the subterms from an empty visited set, nothing kept from
// earlier calls; a symbol or if-then-else term of neither side ends it.
TheoryAtomClassifier::status TheoryAtomClassifier::classify(const Term_ *t, bool interpreted_too) const
{
    TermManager *m = get_term_manager();
    bool all_a = true, all_b = true;
    stack.clear();
    visited.clear();
    stack.push_back(t);
    while (!stack.empty()) {
        const Term_ *u = stack.back();
        stack.pop_back();
        if (!visited.insert(u).second)
            continue;
        if (m->is_term_ite(u->symbol)) {
            bool a = A_terms.count(u) != 0, b = B_terms.count(u) != 0;
            if (!a && !b)
                return UNKNOWN;
            all_a = all_a && a;
            all_b = all_b && b;
            continue;
        }
        if (interpreted_too || !m->is_interpreted(u->symbol)) {
            bool a = A_symbols.count(u->symbol) != 0, b = B_symbols.count(u->symbol) != 0;
            if (!a && !b)
                return UNKNOWN;
            all_a = all_a && a;
            all_b = all_b && b;
        }
        for (uint64_t i = 0; i < u->arity(); ++i)
            stack.push_back(u->children[i]);
    }
    if (all_a && all_b)
        return AB_COMMON;
    if (all_a)
        return A_LOCAL;
    return all_b ? B_LOCAL : AB_MIXED;
}

TheoryAtomClassifier::status TheoryAtomClassifier::get_common_status(status s1, status s2)
{
    if (s1 == AB_MIXED || s2 == AB_MIXED)
        return AB_MIXED;
    if (s1 == UNKNOWN || s2 == UNKNOWN)
        return UNKNOWN;
    if (s1 == AB_COMMON)
        return s2;
    if (s1 == s2 || s2 == AB_COMMON)
        return s1;
    return UNKNOWN;
}

std::string TheoryAtomClassifier::to_str(int s)
{
    switch (s) {
    case A_LOCAL: return "A_LOCAL";
    case B_LOCAL: return "B_LOCAL";
    case AB_COMMON: return "AB_COMMON";
    case AB_MIXED: return "AB_MIXED";
    default: return "UNKNOWN";
    }
}

} // namespace itp
} // namespace trux

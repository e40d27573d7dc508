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

// The true term is put on both sides, so that it classifies as AB_COMMON from the start. Adding it
// needs the term manager, which is reached through classifier, so that field must be set first.
TheoryAtomClassifier::TheoryAtomClassifier(AtomClassifier *c) : classifier(c)
{
    const Term_ *tt = get_term_manager()->true_term;
    add_A_atom(tt);
    add_B_atom(tt);
}

TheoryAtomClassifier TheoryAtomClassifier::flip() const
{
    // The constructor has already filled the new object with the true term; the assignments below
    // replace its sets whole. The atom classifier itself is shared, not exchanged, so group_status
    // and the contexts still answer for the original A and B.
    TheoryAtomClassifier f(classifier);
    f.A_symbols = B_symbols;
    f.A_terms = B_terms;
    f.B_symbols = A_symbols;
    f.B_terms = A_terms;
    // The sets were replaced without do_add_term, which otherwise drops outdated findings.
    f.forget_classes();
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

// Records t and its subterms on one side. An if-then-else term is entered as a whole: neither its
// symbol nor its children are added, and classify stops at the same place. The walk uses the
// members stack and visited, so it must not be called from inside another walk over them.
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
        // classify reads the if-then-else terms and the symbols.
        bool ite = m->is_term_ite(u->symbol);
        // The term is inserted in every case, but the findings are dropped only when classify
        // could now answer differently. If f and a are already known, a new term f(a) enters terms
        // and the findings stay; a new symbol or a new if-then-else term clears them.
        if ((terms->insert(u).second && ite) || (!ite && syms->insert(u->symbol).second))
            forget_classes();
        if (ite)
            continue;
        for (uint64_t i = 0; i < u->arity(); ++i)
            stack.push_back(u->children[i]);
    }
}

void TheoryAtomClassifier::add_A_atom(const Term_ *t)
{
    do_add_term(t, &A_symbols, &A_terms);
    // Not every term has a proxy variable; -1 means there is none, and then only the term sets
    // change.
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
    // The groups of the variable decide first; purity by symbols is asked only for an atom of
    // neither group. B is tested before A there, so an atom pure on both sides goes to B.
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
        // A mixed atom goes on no side. Its subterms, itself included, are handed to the caller,
        // with if-then-else terms as leaves. Without collect the atom is simply left unrecorded.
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

// Works in passes whose order matters: first the atoms that have a side, then the shared subterms
// of mixed atoms that no side knows yet, and last, on request, the two halves of mixed equalities.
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
        // The order has an effect: adding one term brings in its symbols, and later terms with
        // those symbols are then skipped. Sorting makes this independent of the order of literals.
        // A subterm collected from two atoms is also skipped the second time.
        trux::sortimpl::sort(collected.data(), collected.size(), term_lt);
        for (const Term_ *t : collected) {
            if (m->is_term_ite(t->symbol)) {
                if (A_terms.count(t) || B_terms.count(t))
                    continue;
            } else if (A_symbols.count(t->symbol) || B_symbols.count(t->symbol)) {
                continue;
            }
            // Only a term that both groups could write is added, and then to both sides, so that
            // it becomes common. One that is pure on a single side is left out.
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
            // add_mixed_interface_equality reads two children without checking, so other atoms
            // must be kept from it.
            if (a && m->is_equality(a->symbol))
                add_mixed_interface_equality(dpll::var(l));
        }
    }
}

// Puts the two arguments of a mixed equality on opposite sides and returns true; returns false,
// changing nothing, when the variable has no atom or the atom already has a side. The equality
// itself is entered on neither side, so this call does not make classify_atom know it.
bool TheoryAtomClassifier::add_mixed_interface_equality(int var)
{
    const Term_ *a = atom_of(var);
    if (!a || classifier->atom_is_of_A(var) || classifier->atom_is_of_B(var) || classifier->term_is_A_pure(a) ||
        classifier->term_is_B_pure(a))
        return false;
    const Term_ *x = a->children[0], *y = a->children[1];
    // Only x is tested. If it is not A-pure, y is taken to be the A argument, so the equality must
    // have one argument for each side.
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
    // Looks up the whole term without a walk, so a term that was never recorded is UNKNOWN even if
    // all its symbols are known.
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

// The side of a term by its symbols (and by its if-then-else terms as
// wholes): computed bottom-up over the subterms, each once, from flags
// kept per subterm (bit 0 a symbol of neither side below, bit 1 all of A,
// bit 2 all of B).
TheoryAtomClassifier::status TheoryAtomClassifier::classify(const Term_ *t, bool interpreted_too) const
{
    // A value of 0 means that every symbol has a side but no one side has them all, which is
    // AB_MIXED. NONE needs a bit of its own to keep UNKNOWN apart from that.
    enum : uint8_t { NONE = 1, ALL_A = 2, ALL_B = 4 };
    TermManager *m = get_term_manager();
    // Counting interpreted symbols can change the answer, so each mode keeps its own findings.
    hsh::HashMap<const Term_ *, uint8_t> &known = classes[interpreted_too ? 1 : 0];
    auto side = [](bool a, bool b) -> uint8_t {
        if (!a && !b)
            return NONE;
        return static_cast<uint8_t>((a ? ALL_A : 0) | (b ? ALL_B : 0));
    };
    class_stack.clear();
    if (!known.count(t))
        class_stack.emplace_back(t, false);
    while (!class_stack.empty()) {
        const Term_ *u = class_stack.back().first;
        // Two parents may both have pushed a shared subterm before it was known; the later entry
        // is dropped here.
        if (known.count(u)) {
            class_stack.pop_back();
            continue;
        }
        if (m->is_term_ite(u->symbol)) {
            class_stack.pop_back();
            known[u] = side(A_terms.count(u) != 0, B_terms.count(u) != 0);
            continue;
        }
        // On the first visit the entry is marked and its unknown children are pushed above it. It
        // comes back to the top only when they are done, which is why the lookup of the children
        // below needs no test. An explicit stack keeps deep terms off the call stack.
        if (!class_stack.back().second) {
            class_stack.back().second = true;
            for (uint64_t i = u->arity(); i-- > 0;)
                if (!known.count(u->children[i]))
                    class_stack.emplace_back(u->children[i], false);
            continue;
        }
        class_stack.pop_back();
        // An interpreted symbol that is not counted starts with both bits, which restricts
        // nothing: such a constant alone is AB_COMMON.
        uint8_t f = ALL_A | ALL_B;
        if (interpreted_too || !m->is_interpreted(u->symbol))
            f = side(A_symbols.count(u->symbol) != 0, B_symbols.count(u->symbol) != 0);
        for (uint64_t i = 0; i < u->arity(); ++i) {
            uint8_t g = known.find(u->children[i])->second;
            // NONE is passed up from any child, while a side bit survives only if the child has it
            // too. For a common g over a of A and b of B, f goes from 6 to 2 and then to 0, which
            // is mixed. A further child with NONE would make it 1, which is UNKNOWN.
            f = static_cast<uint8_t>((f | (g & NONE)) & (g | NONE));
        }
        known[u] = f;
    }
    uint8_t f = known.find(t)->second;
    if (f & NONE)
        return UNKNOWN;
    bool all_a = (f & ALL_A) != 0, all_b = (f & ALL_B) != 0;
    if (all_a && all_b)
        return AB_COMMON;
    if (all_a)
        return A_LOCAL;
    return all_b ? B_LOCAL : AB_MIXED;
}

void TheoryAtomClassifier::forget_classes()
{
    // Called for each new symbol while the sides are filled, when the maps may already be empty.
    for (auto &c : classes)
        if (!c.empty())
            c.clear();
}

// AB_MIXED wins over UNKNOWN, and AB_COMMON gives way to the other status. A_LOCAL with B_LOCAL
// gives UNKNOWN, not AB_MIXED, so this does not combine sides as classify does for subterms.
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

// The partition of one theory lemma on the term level: which side each
// atom, symbol and term of the lemma belongs to, for the theory
// interpolators. Filled from the lemma's clause through the shared atom
// classifier; its sets only grow. The classifying operations are const but
// use member scratch space, so one object serves one traversal at a time.
#pragma once

#include "smt/itp/atomclassifier.h"

#include <cstdint>
#include <string>
#include <vector>

namespace trux {
namespace itp {

class TheoryAtomClassifier {
public:
    enum status { A_LOCAL = 0, B_LOCAL = 1, AB_COMMON = 2, AB_MIXED = 3, UNKNOWN = 4 };

    explicit TheoryAtomClassifier(AtomClassifier *c);

    void add_clause(const dpll::Clause &c, bool split_mixed);
    void add_atom(int var) { do_add_atom(var, nullptr); }
    void do_add_atom(int var, std::vector<const Term_ *> *collect);
    void add_A_atom(const Term_ *t);
    void add_B_atom(const Term_ *t);
    bool add_mixed_interface_equality(int var);
    status classify_atom(const Term_ *t) const;
    status classify_symbol(const Symbol *s) const;
    status classify(const Term_ *t, bool interpreted_too) const;
    static bool is_A_colorable(status s) { return s == A_LOCAL || s == AB_COMMON; }
    static bool is_B_colorable(status s) { return s == B_LOCAL || s == AB_COMMON; }
    static status get_common_status(status s1, status s2);
    static std::string to_str(int s);
    // The same partition with A and B exchanged.
    TheoryAtomClassifier flip() const;
    TermManager *get_term_manager() const;
    // Debugging aid: the symbols and terms of each side on standard output.
    void debug_dump() const;
    // The side of a term by the symbols of the groups (not of the lemma):
    // 1 when B-pure (also when pure on both sides), 0 when A-pure, else 2.
    int group_status(const Term_ *t) const { return classifier->get_term_status(t); }
    const std::vector<const Term_ *> &A_context() const { return classifier->context_A; }
    const std::vector<const Term_ *> &B_context() const { return classifier->context_B; }
    // Whether a term is over symbols that both sides' groups have.
    bool group_common(const Term_ *t) const { return classifier->term_is_A_pure(t) && classifier->term_is_B_pure(t); }

private:
    void do_add_term(const Term_ *t, hsh::HashSet<const Symbol *> *syms, hsh::HashSet<const Term_ *> *terms);
    const Term_ *atom_of(int var) const;

    AtomClassifier *classifier;
    hsh::HashSet<const Symbol *> A_symbols;
    hsh::HashSet<const Term_ *> A_terms;
    hsh::HashSet<const Symbol *> B_symbols;
    hsh::HashSet<const Term_ *> B_terms;
    mutable std::vector<const Term_ *> stack;
    mutable hsh::HashSet<const Term_ *> visited;
    // classify's findings per term (with interpreted symbols counted and
    // without): its subterms' symbols all of A, all of B, or one of
    // neither side. Terms share their subterms, and a proof asks for the
    // terms of a deep chain one level after the other: each subterm is
    // looked at once until the sides gain a symbol or a term. A fresh walk
    // per call is quadratic there: interpolating f^200000(a) = f^200000(b)
    // from a = b had not ended after four minutes.
    void forget_classes();
    mutable hsh::HashMap<const Term_ *, uint8_t> classes[2];
    mutable std::vector<std::pair<const Term_ *, bool>> class_stack;
};

} // namespace itp
} // namespace trux

// Interpolants of a theory conflict made of literals over its common
// terms, every step decided by a private solver: the literals over the
// common vocabulary that one part implies, when they refute the other
// part. Used where a proof gives no interpolant of its own (array lemmas
// whose reads and stores cross the sides, sub-proofs over mixed interface
// equalities that no common term of a lemma splits). A result is an
// interpolant by construction.
#pragma once

#include "smt/dpll/allsathook.h"

#include <cstddef>
#include <vector>

namespace trux {

struct Term_;
class TermManager;

namespace itp {

class TheoryAtomClassifier;

// The literal as a formula (its atom, negated when the literal is).
const Term_ *lit_term(TermManager *m, const TheoryLit &l);

// Terms built while it lives are made as written, not simplified; the
// manager's setting comes back however the scope is left.
struct SimplificationOff {
    explicit SimplificationOff(TermManager *mgr);
    ~SimplificationOff();
    SimplificationOff(const SimplificationOff &) = delete;
    SimplificationOff &operator=(const SimplificationOff &) = delete;
    TermManager *m;
    bool saved;
};

// The non-Boolean subterms of the atoms over symbols that both sides of
// the lemma have (by_groups: that both sides' groups have), and the reads
// of their arrays at their indices; bounded, so that the questions stay
// few.
std::vector<const Term_ *> common_terms(TermManager *m, TheoryAtomClassifier *c,
                                        const std::vector<const Term_ *> &atoms, bool by_groups = false);

// Appends the first n atoms again with the local terms that the positive
// equalities of the conflict equate with common ones replaced by those:
// the terms on which the sides meet, for the vocabulary.
void add_common_forms(TermManager *m, TheoryAtomClassifier *c, const std::vector<TheoryLit> &conflict, size_t n,
                      std::vector<const Term_ *> &atoms);

// A partial interpolant of a clause whose negation splits into the
// literals a (A side) and b (B side): I follows from a, possibly with the
// asserted formulas of the A groups (the classifier's A context), and
// refutes b with those of the B groups, over terms both sides have. The
// conflict alone is tried first, then with the contexts. Null when the
// literals over the common vocabulary give none.
const Term_ *checked_common_interpolant(TermManager *m, TheoryAtomClassifier *c, const std::vector<TheoryLit> &a,
                                        const std::vector<TheoryLit> &b);

} // namespace itp
} // namespace trux

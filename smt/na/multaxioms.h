// The lemmas that tie the abstraction variable of a product t = x*y to its
// factors. Every lemma is a valid clause of real (and integer) arithmetic
// about one or two products; a clause is emitted only when the current
// model falsifies it, so each refinement cuts the current abstract model
// off and no lemma is ever repeated.
//
// For a product t = x*y:
//   sign:   t = (-x)*(-y), t = -((-x)*y), t = -(x*(-y)) where the model
//           knows those products
//   zero:   x = 0 -> t = 0;  t = 0 -> x = 0 or y = 0; sign rules of the four
//           quadrants (for a square, x != 0 -> t > 0)
//   neutral: x = 1 -> t = y;  y = 0 -> t = y;  t = y -> x = 1 or y = 0 (and swapped)
//   proportionality (X, Y, T: x, y, t oriented to be non-negative in the
//           model): X >= 1 -> T >= Y;  X <= 1 -> T <= Y
//   monotonicity: |s1| <= |s2| and |g1| <= |g2| -> |t1| <= |t2|, strict
//           when one pair is strictly ordered and the other factors are
//           positive; by a bound lemma when the products share a factor
//   tangent plane T = b*x + a*y - a*b at a point (a, b):  x = a -> t = a*y,
//           y = b -> t = b*x, and the four quadrant clauses ((x-a)(y-b) has
//           a known sign); for a square T is the tangent of the parabola
//           (a = b) or its secant through a and b, t above T outside and
//           below it between the points
#pragma once

#include "smt/na/axioms.h"

namespace trux {
namespace na {

class MultAxioms : public AxiomsProvider {
public:
    MultAxioms(TermManager *mgr, ModelEvaluator *ev) : AxiomsProvider(mgr, ev) {}

    // The initial families for t; with `all` false it stops after the first
    // family that emitted a clause.
    size_t make_initial_axioms(bool all, const Term_ *t, ClauseList &lemmas, ProofList *proofs);
    size_t make_sign_lemma(const Term_ *t, ClauseList &lemmas, ProofList *proofs);
    size_t make_zero_lemma(const Term_ *t, ClauseList &lemmas, ProofList *proofs);
    size_t make_neutral_lemma(const Term_ *t, ClauseList &lemmas, ProofList *proofs);
    size_t make_proportionality_lemma(const Term_ *t, const Term_ *x, const Term_ *y, ClauseList &lemmas,
                                      ProofList *proofs);
    // Only |t1| below |t2|; the caller asks for both orders.
    size_t make_monotonicity_lemma(const Term_ *t1, const Term_ *t2, ClauseList &lemmas, ProofList *proofs);
    // The tangent-plane clauses of t at (a, b). With `only_violated` false
    // every clause is emitted (those the model satisfies too).
    size_t make_tangent_lemma(const Term_ *t, const QNumber &a, const QNumber &b, bool only_violated,
                              ClauseList &lemmas, ProofList *proofs);
    // The same clauses for a term t whose real value is x*y without being
    // that product itself: a sum c1*(x*y1) + c2*(x*y2) + ... of products
    // with the common factor x, for y = c1*y1 + c2*y2 + ...
    size_t make_factored_tangent_lemma(const Term_ *t, const Term_ *x, const Term_ *y, const QNumber &a,
                                       const QNumber &b, ClauseList &lemmas, ProofList *proofs);
    // Multiplies the bound a op b (literal lit) by m: lhs and rhs are terms
    // equal to m*a and m*b.
    size_t make_bound_lemma(const Term_ *m, const Term_ *a, const Term_ *b, TheoryLit lit, Op op, const Term_ *lhs,
                            const Term_ *rhs, ClauseList &lemmas, ProofList *proofs);
    const Term_ *make_tangent_plane(const Term_ *t, const QNumber &a, const QNumber &b);
    // The product p with one occurrence of the factor f taken out.
    const Term_ *remove_factor(const Term_ *p, const Term_ *f);
    Stats get_stats() const;

    uint64_t zero = 0, sign = 0, neutral = 0, proportionality = 0, tangent = 0, monotonicity = 0, bound = 0,
             factored = 0;

private:
    struct CLit {
        const Term_ *f; // a formula built by the term manager: an atom, its negation or a constant
        bool positive;  // its polarity in the clause
        // When set, the literal (chk, chk_pos) stands in for (f, positive)
        // in the model test: a strict comparison is tested in its
        // non-strict form, so that a clause at the model point itself
        // counts as violated.
        const Term_ *chk = nullptr;
        bool chk_pos = true;
        // False for a premise that goes into the clause without being part
        // of the model test (the sign premises of proportionality and
        // monotonicity).
        bool tested = true;
    };
    static CLit untested(CLit l)
    {
        l.tested = false;
        return l;
    }
    // The premise a < b (tested as a <= b), the conclusion a < b (tested
    // as a <= b).
    CLit premise_lt(const Term_ *a, const Term_ *b);
    CLit conclusion_lt(const Term_ *a, const Term_ *b);
    bool emit_all = false;
    // Conclusions tested as they are, not in their non-strict form: a
    // tangent plane at a point away from the model point cuts the model
    // off also when the model lies on the plane.
    bool exact_conclusions = false;
    lbool eval_atom(const Term_ *atom);
    template <class P> size_t add_clause(std::initializer_list<CLit> lits, uint64_t &counter, ClauseList &lemmas,
                                         ProofList *proofs);
    template <class P> size_t add_clause(const std::vector<CLit> &lits, uint64_t &counter, ClauseList &lemmas,
                                         ProofList *proofs);
    const Term_ *le(const Term_ *a, const Term_ *b);
    const Term_ *eqf(const Term_ *a, const Term_ *b);
    const Term_ *scale(const QNumber &q, const Term_ *t);
    size_t tangent_clauses(const Term_ *t, const Term_ *x, const Term_ *y, const QNumber &a, const QNumber &b,
                           uint64_t &counter, ClauseList &lemmas, ProofList *proofs);
};

} // namespace na
} // namespace trux

// The lemma generators of the transcendental functions: basic facts,
// tangents, secants and monotonicity of exp(x); the same for sin(y) together
// with the reduction of every sine argument to a shifted argument in
// [-pi, pi); and the bounds of pi. The points and the enclosures of the
// function values at them come from the caller; every clause holds in real
// arithmetic (for the shift function: under its meaning x - 2k*pi in
// [-pi, pi)). A clause is emitted only when the current model makes it
// false or unit.
#pragma once

#include "smt/na/axioms.h"
#include "smt/na/powerseries.h"
#include "smt/na/rationalapproximator.h"

namespace trux {
namespace na {

using Bounds = std::pair<QNumber, QNumber>;

class ExpAxioms : public AxiomsProvider {
public:
    ExpAxioms(TermManager *mgr, ModelEvaluator *ev, RationalApproximator *ra) : AxiomsProvider(mgr, ev), rat_approx(ra)
    {
    }
    size_t make_initial_lemma(const Term_ *e, ClauseList &lemmas, ProofList *proofs);
    size_t make_tangent_lemma(const Term_ *e, const QNumber &c, const Bounds &f, const Bounds &d, unsigned p,
                              ClauseList &lemmas, ProofList *proofs);
    size_t make_secant_lemma(const Term_ *e, const QNumber &a, const Bounds &fa, const QNumber &b, const Bounds &fb,
                             unsigned p, ClauseList &lemmas, ProofList *proofs);
    size_t make_monotonicity_lemma(const Term_ *e1, const Term_ *e2, ClauseList &lemmas, ProofList *proofs);
    // True when the line m*x + q is proven to lie strictly below exp.
    bool no_exp_intersection(const QNumber &m, const QNumber &q);
    Stats get_stats() const;

private:
    // A clause of premises (entering negated) and conclusions, emitted when
    // the checked atom values say it may conflict.
    size_t emit(std::initializer_list<std::pair<TheoryLit, bool>> lits, bool ok, uint64_t &counter,
                ClauseList &lemmas, ProofList *proofs);
    RationalApproximator *rat_approx;

public:
    uint64_t initial = 0, tangent = 0, secant = 0, monotonicity = 0;
};

class SinAxioms : public AxiomsProvider {
public:
    SinAxioms(TermManager *mgr, ModelEvaluator *ev, RationalApproximator *ra, const Symbol *shift_symbol,
              const Symbol *pi_symbol);
    size_t make_initial_lemma(const Term_ *s, ClauseList &lemmas, ProofList *proofs);
    size_t make_shift_initial_lemma(const Term_ *s, ClauseList &lemmas, ProofList *proofs);
    size_t make_shift_invariant_lemma(const Term_ *s1, const Term_ *s2, ClauseList &lemmas, ProofList *proofs);
    size_t make_shift_lemma(const Term_ *s1, const Term_ *s2, const QNumber &k, ClauseList &lemmas,
                            ProofList *proofs);
    size_t make_monotonicity_lemma(const Term_ *s1, const Term_ *s2, ClauseList &lemmas, ProofList *proofs);
    size_t make_tangent_lemma(const Term_ *s, const QNumber &c, const Bounds &f, const Bounds &d, unsigned p,
                              ClauseList &lemmas, ProofList *proofs);
    size_t make_secant_lemma(const Term_ *s, const QNumber &a, const Bounds &fa, const QNumber &b, const Bounds &fb,
                             unsigned p, ClauseList &lemmas, ProofList *proofs);
    void set_shift_symbol(const Symbol *s) { shift_symbol = s; }
    bool is_shift(const Term_ *t) const { return t->symbol == shift_symbol; }
    Stats get_stats() const;

private:
    size_t emit(std::initializer_list<std::pair<TheoryLit, bool>> lits, bool ok, uint64_t &counter,
                ClauseList &lemmas, ProofList *proofs);
    const Term_ *pi_times(const QNumber &k);
    size_t emit_period(const Term_ *x, const Term_ *y, const Term_ *lo, const Term_ *hi, const Term_ *target,
                       uint64_t &counter, ClauseList &lemmas, ProofList *proofs);
    RationalApproximator *rat_approx;
    const Symbol *shift_symbol;
    const Symbol *pi_symbol;

public:
    uint64_t initial = 0, shift_initial = 0, shift_invariant = 0, shift = 0, monotonicity = 0, tangent = 0,
             secant = 0;
};

class PiAxioms : public AxiomsProvider {
public:
    PiAxioms(TermManager *mgr, ModelEvaluator *ev) : AxiomsProvider(mgr, ev) {}
    size_t make_bounds(const Term_ *pi, const Bounds &b, ClauseList &lemmas, ProofList *proofs);
    Stats get_stats() const;
    uint64_t bound = 0;
};

} // namespace na
} // namespace trux

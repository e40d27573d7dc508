// Proof nodes of linear arithmetic: hypotheses of bound constraints, Farkas
// combinations c1*p1 + c2*p2, implied constraints, disequality splits and
// the theory solver's lemma proofs. Nodes are reference counted (see
// smt/dpll/proof.h); a node owns its coefficients and one reference to each
// sub-proof.
#pragma once

#include "smt/dpll/allsathook.h"
#include "smt/dpll/proof.h"
#include "smt/la/laequation.h"
#include "smt/utils/qnumber.h"

#include <utility>
#include <vector>

namespace trux {

struct Term_;

namespace la {

class LaProof : public proof::Proof {};

// The hypothesis that constraint c holds (-1: the zero constraint, which
// contributes nothing). eq_side selects the meaning for an equality or a
// disequality: -1 the <= half (the x < b branch), +1 the >= half (the x > b
// branch); 0 for a one-sided bound.
class LaHyp : public LaProof {
public:
    LaHyp(int c, int s) : constraint(c), eq_side(s) {}
    int constraint;
    int eq_side;
};

// c1*p1 + c2*p2; a null coefficient stands for 1. The node owns both
// coefficients and takes over one reference of each proof.
class LaComb : public LaProof {
public:
    LaComb(QNumber *c1, proof::Proof *p1, QNumber *c2, proof::Proof *p2, int t1, int t2, int t3)
        : coeff1(c1), coeff2(c2), proof1(p1), proof2(p2), bound_side(t1), coeff_sign(t2), value_sign(t3)
    {
    }
    ~LaComb() override
    {
        delete coeff1;
        delete coeff2;
        proof::release(proof1);
        proof::release(proof2);
    }
    QNumber *coeff1;
    QNumber *coeff2;
    proof::Proof *proof1;
    proof::Proof *proof2;
    // Annotations of a step of a row conflict's explanation: the direction
    // of the conflicting bound (1 or 2), the sign of the row coefficient
    // and that of the non-basic variable's value; 0 from other producers.
    int bound_side, coeff_sign, value_sign;
};

// Constraint c follows from the proof: the proof's facts together with the
// negation of c are a refutation. Takes over one reference of the proof.
class LaCombImp : public LaProof {
public:
    LaCombImp(int c, int s, proof::Proof *p) : constraint(c), eq_side(s), proof(p) {}
    ~LaCombImp() override { proof::release(proof); }
    int constraint;
    int eq_side;
    proof::Proof *proof;
};

// Disequality constraint c in conflict: refutations of its first (x < b)
// and second (x > b) strict side. Takes over one reference of each; only
// ever the root of a proof.
class LaNeq : public LaProof {
public:
    LaNeq(int c, proof::Proof *p1, proof::Proof *p2) : constraint(c), proof1(p1), proof2(p2) {}
    ~LaNeq() override
    {
        proof::release(proof1);
        proof::release(proof2);
    }
    int constraint;
    proof::Proof *proof1;
    proof::Proof *proof2;
};

// A hypothesis on a fake constraint: a new interface equality a = c made
// by splitting a proof around a common term c; rhs is its summand (rhs >= 0,
// the epsilon variable -1 marking a strict side), owned.
class LaFakeHyp : public LaProof {
public:
    LaFakeHyp(int c, int s, Equation *r) : constraint(c), eq_side(s), rhs(r) {}
    ~LaFakeHyp() override { delete rhs; }
    int constraint;
    int eq_side;
    Equation *rhs;
};

// A literal that is true (or false) by arithmetic alone.
class LaUnitLemma : public LaProof {
public:
    explicit LaUnitLemma(TheoryLit l) : lit(l) {}
    TheoryLit lit;
};

// The split t1 = t2 or not (t1 <= t2) or not (t2 <= t1).
class LaEqSplitLemma : public LaProof {
public:
    LaEqSplitLemma(const Term_ *e, const Term_ *l1, const Term_ *l2) : eq(e), leq1(l1), leq2(l2) {}
    const Term_ *eq;
    const Term_ *leq1;
    const Term_ *leq2;
};

// A lemma with no proof of its own: one half of a proof split around a
// common term that a private solver checked. conflict holds the literals
// the lemma assumes (their conjunction is unsatisfiable, possibly only
// together with a_facts and b_facts, formulas that the A side's and the B
// side's asserted formulas imply); its interpolant is computed, and
// checked, by a private solver too, with each side's facts in its part.
class LaCheckedLemma : public LaProof {
public:
    explicit LaCheckedLemma(std::vector<TheoryLit> c) : conflict(std::move(c)) {}
    std::vector<TheoryLit> conflict;
    std::vector<const Term_ *> a_facts, b_facts;
};

} // namespace la
} // namespace trux

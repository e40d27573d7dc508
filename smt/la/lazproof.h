// Proof nodes of the integer layer: branch-and-bound lemmas, integer
// conflicts, equality-elimination conflicts, internal branch-and-bound
// splits and tightened hypotheses. Reference counted like every proof node.
#pragma once

#include "smt/dpll/allsathook.h"
#include "smt/dpll/dpllproof.h"
#include "smt/dpll/proof.h"
#include "smt/la/laproof.h"
#include "smt/la/termmapper.h"
#include "smt/utils/qnumber.h"

#include <vector>

namespace trux {
namespace laz {

// A branch-and-bound clause of two or three literals: a theory proof of
// no solver and no sub-proof.
class LaZBBLemma : public dpll::proof::TheoryProof {
public:
    // lit3 is the undefined literal for a two-literal clause.
    LaZBBLemma(TheoryLit a, TheoryLit b, TheoryLit c) : dpll::proof::TheoryProof(nullptr, nullptr), lit1(a), lit2(b), lit3(c)
    {
    }
    TheoryLit lit1, lit2, lit3;
};

// The integer layer's proof nodes of conflicts are theory proofs of no
// solver and no sub-proof of their own.

// An integer conflict: a copy of its clause, the literals of the
// conflicting constraints.
class LaZConflict : public dpll::proof::TheoryProof {
public:
    explicit LaZConflict(const std::vector<TheoryLit> &c) : dpll::proof::TheoryProof(nullptr, nullptr), conflict_lits(c)
    {
    }
    std::vector<TheoryLit> conflict_lits;
};

// Integer equalities whose combination with these multipliers has integer
// coefficients whose gcd does not divide its constant.
class LaZEqSubProof : public dpll::proof::TheoryProof {
public:
    LaZEqSubProof(const std::vector<int> &c, const std::vector<QNumber> &k)
        : dpll::proof::TheoryProof(nullptr, nullptr), constraints(c), coeffs(k)
    {
    }
    std::vector<int> constraints;
    std::vector<QNumber> coeffs;
};

// Two branch constraints that split the integers, each refuted by its proof.
// The node takes over one reference of each child: a producer that keeps
// its own shares the child before passing it.
class LaZInternalBBProof : public dpll::proof::TheoryProof {
public:
    LaZInternalBBProof(proof::Proof *a, proof::Proof *b, int c1, int c2, const la::LinearTerm &t1,
                       const la::LinearTerm &t2)
        : dpll::proof::TheoryProof(nullptr, nullptr), proof1(a), proof2(b),
          constraint1(c1), constraint2(c2), term1(t1), term2(t2)
    {
    }
    ~LaZInternalBBProof() override
    {
        proof::release(proof1);
        proof::release(proof2);
    }
    proof::Proof *proof1;
    proof::Proof *proof2;
    int constraint1;
    int constraint2;
    la::LinearTerm term1;
    la::LinearTerm term2;
};

// A hypothesis on a tightened constraint: the substituted equalities with
// their multipliers, then the constraint that was tightened, whose sum was
// divided by the divisor.
class LaZTighteningProof : public la::LaProof {
public:
    std::vector<int> constraints;
    std::vector<QNumber> coeffs; // one per equality, of any sign
    QNumber divisor;             // 0: no division
    int tight_var = 0;           // fresh variable index of this step
};

} // namespace laz
} // namespace trux

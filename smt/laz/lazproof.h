// Proof nodes of the integer layer: branch-and-bound lemmas, integer
// conflicts, equality-elimination conflicts, internal branch-and-bound
// splits and tightened hypotheses. Reference counted like every proof node.
#pragma once

#include "smt/dpll/allsathook.h"
#include "smt/la/laproof.h"
#include "smt/la/termmapper.h"
#include "smt/numbers/qnumber.h"
#include "smt/proof/proof.h"

#include <vector>

namespace trux {
namespace laz {

// A branch-and-bound clause of two or three literals.
class LaZBBLemma : public proof::Proof {
public:
    LaZBBLemma(TheoryLit a, TheoryLit b, TheoryLit c) : first(a), second(b), third(c) {}
    TheoryLit first, second, third;
};

// An integer conflict over the listed constraints.
class LaZConflict : public proof::Proof {
public:
    explicit LaZConflict(const std::vector<int> &c) : constraints(c) {}
    std::vector<int> constraints;
};

// Integer equalities whose combination with these multipliers has integer
// coefficients whose gcd does not divide its constant.
class LaZEqSubProof : public proof::Proof {
public:
    LaZEqSubProof(const std::vector<int> &c, const std::vector<QNumber> &k) : constraints(c), coeffs(k) {}
    std::vector<int> constraints;
    std::vector<QNumber> coeffs;
};

// Two branch constraints that split the integers, each refuted by its proof.
class LaZInternalBBProof : public proof::Proof {
public:
    LaZInternalBBProof(proof::Proof *a, proof::Proof *b, int c1, int c2, const la::LinearTerm &t1,
                       const la::LinearTerm &t2)
        : first_proof(proof::share(a)), second_proof(proof::share(b)), first_constr(c1), second_constr(c2),
          first_term(t1), second_term(t2)
    {
    }
    ~LaZInternalBBProof() override
    {
        proof::release(first_proof);
        proof::release(second_proof);
    }
    proof::Proof *first_proof;
    proof::Proof *second_proof;
    int first_constr;
    int second_constr;
    la::LinearTerm first_term;
    la::LinearTerm second_term;
};

// A hypothesis on a tightened constraint: the substituted equalities with
// their multipliers, then the constraint that was tightened.
class LaZTighteningProof : public la::LaProof {
public:
    std::vector<int> constraints;
    std::vector<QNumber> eq_coeffs;
    QNumber coeff;
    int fresh_var = 0;
};

} // namespace laz
} // namespace trux

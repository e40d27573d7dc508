// Proof trees of the congruence-closure engine. Each node states one
// equality left = right (or, for the conflict kinds, a contradiction) and
// holds one reference to each sub-proof; kinds are told apart by their
// dynamic class. Terms are never owned.
#pragma once

#include "smt/dpll/proof.h"

#include <deque>
#include <vector>

namespace trux {

struct Term_;

namespace euf {

class Solver;

class EqProof : public proof::Proof {
public:
    virtual const Term_ *get_left() const { return nullptr; }
    virtual const Term_ *get_right() const { return nullptr; }
};

// Hypothesis: the asserted literal on atom gives left = right (for a
// predicate atom, left is the atom and right the term true).
class EqHyp : public EqProof {
public:
    EqHyp(const Term_ *l, const Term_ *r, const Term_ *a) : left(l), right(r), atom(a) {}
    const Term_ *get_left() const override { return left; }
    const Term_ *get_right() const override { return right; }
    const Term_ *left, *right, *atom;
};

// Transitivity: the steps prove the successive links of a chain from left
// to right.
class EqTrans : public EqProof {
public:
    EqTrans(const Term_ *l, const Term_ *r) : left(l), right(r) {}
    ~EqTrans() override;
    const Term_ *get_left() const override { return left; }
    const Term_ *get_right() const override { return right; }
    const Term_ *left, *right;
    std::deque<EqProof *> steps;
};

// Congruence: left and right apply one function; args[i] proves their i-th
// arguments equal, null when they are the same term.
class EqCongr : public EqProof {
public:
    EqCongr(const Term_ *l, const Term_ *r) : left(l), right(r) {}
    ~EqCongr() override;
    const Term_ *get_left() const override { return left; }
    const Term_ *get_right() const override { return right; }
    const Term_ *left, *right;
    std::vector<EqProof *> args;
};

// An atom with a proof that its two sides are equal (other absent), or that
// the atom equals other (the term true for a predicate asserted false).
class EqNeq : public EqProof {
public:
    EqNeq(const Term_ *a, EqProof *p, const Term_ *o) : atom(a), proof(p), other(o) {}
    ~EqNeq() override { proof::release(proof); }
    const Term_ *get_left() const override;
    const Term_ *get_right() const override;
    const Term_ *atom;
    EqProof *proof;
    const Term_ *other;
};

// Conflict: proof derives left = right for two distinct numerals.
class EqNumericNeq : public EqProof {
public:
    EqNumericNeq(const Term_ *l, const Term_ *r, EqProof *p) : left(l), right(r), proof(p) {}
    ~EqNumericNeq() override { proof::release(proof); }
    const Term_ *get_left() const override { return left; }
    const Term_ *get_right() const override { return right; }
    const Term_ *left, *right;
    EqProof *proof;
};

// Conflict: the less-or-equal atom, asserted false, holds between the two
// numerals its sides are proved equal to (an absent proof: the side is the
// numeral itself).
class EqNumericRel : public EqProof {
public:
    EqNumericRel(const Term_ *l, const Term_ *r, const Term_ *a, EqProof *pl, EqProof *pr)
        : left(l), right(r), atom(a), proof_left(pl), proof_right(pr)
    {
    }
    ~EqNumericRel() override
    {
        proof::release(proof_left);
        proof::release(proof_right);
    }
    const Term_ *get_left() const override { return left; }
    const Term_ *get_right() const override { return right; }
    const Term_ *left, *right, *atom;
    EqProof *proof_left, *proof_right;
};

// A conflict recorded by its literals only; compute builds its tree.
class EqConflict : public EqProof {
public:
    // Copies the literals and exchanges the first and the last.
    EqConflict(Solver *s, const std::vector<const Term_ *> &lits);
    // Copies the literals and appends the negation of atom.
    EqConflict(Solver *s, const Term_ *atom, const std::vector<const Term_ *> &lits);
    ~EqConflict() override { solver = nullptr; }
    EqProof *compute();
    Solver *solver;
    std::vector<const Term_ *> literals;
};

// The dynamic Ackermann instance for two applications of one function.
class EqDynAck : public EqProof {
public:
    EqDynAck(const Term_ *l, const Term_ *r) : left(l), right(r) {}
    const Term_ *get_left() const override { return left; }
    const Term_ *get_right() const override { return right; }
    const Term_ *left, *right;
};

} // namespace euf
} // namespace trux

// Proof nodes logged by the CDCL engine: hypotheses (input clauses,
// assumption units, clauses from the all-SAT hook), resolution chains and
// theory lemmas, plus the wrapper of a theory solver's own proof. Every node
// owns one reference of each clause and proof it holds; constructors take
// over references their callers already added.
#pragma once

#include "smt/dpll/dpllclause.h"
#include "smt/dpll/proof.h"

#include <utility>
#include <vector>

namespace trux {

class TheorySolver;

namespace dpll {
namespace proof {

using trux::proof::Proof;

// The clause is a hypothesis (an input clause).
class ClauseHyp : public Proof {
public:
    explicit ClauseHyp(Clause *c) : clause(c) {}
    ~ClauseHyp() override;
    Clause *get_clause() const { return clause; }

private:
    Clause *clause;
};

// The unit clause of an assumption or backtrack-point literal.
class AssumptionHyp : public ClauseHyp {
public:
    explicit AssumptionHyp(Clause *c) : ClauseHyp(c) {}
};

// Resolution chain: the start clause resolved in turn with the clause of
// each step on the variable of its pivot. The pivot is the literal as it
// occurs in the step's clause; its negation is in the resolvent so far.
class BooleanResolutionChain : public Proof {
public:
    explicit BooleanResolutionChain(Proof *start) : start_(start) {}
    ~BooleanResolutionChain() override;
    void add_to_chain(Lit pivot, Proof *p) { steps_.emplace_back(pivot, p); }
    Proof *get_start() const { return start_; }
    const std::vector<std::pair<Lit, Proof *>> &get_steps() const { return steps_; }

private:
    Proof *start_;
    std::vector<std::pair<Lit, Proof *>> steps_;
};

// A theory solver's proof, with the solver that made it (null for the
// cardinality checker).
class TheoryProof : public Proof {
public:
    TheoryProof(TheorySolver *s, Proof *p) : solver(s), proof_(p) {}
    ~TheoryProof() override { trux::proof::release(proof_); }
    TheorySolver *get_solver() const { return solver; }
    Proof *get_proof() const { return proof_; }

private:
    TheorySolver *solver;
    Proof *proof_;
};

// The clause is valid in the theories, as its theory proof explains.
class TheoryLemma : public Proof {
public:
    TheoryLemma(Clause *c, TheoryProof *p) : clause(c), theory_proof(p) {}
    ~TheoryLemma() override;
    Clause *get_clause() const { return clause; }
    TheoryProof *get_theory_proof() const { return theory_proof; }

private:
    Clause *clause;
    TheoryProof *theory_proof;
};

} // namespace proof
} // namespace dpll

namespace proof {

// A clause handed in by the all-SAT model hook, taken as a hypothesis.
class AllSatNewClause : public dpll::proof::ClauseHyp {
public:
    explicit AllSatNewClause(dpll::Clause *c) : ClauseHyp(c) {}
};

} // namespace proof
} // namespace trux

// Proofs of the interval floating-point search. A proof node proves a
// clause of bound literals: a hypothesis (an FP literal asserted by the
// SAT search), a theory lemma (a clause that holds in IEEE arithmetic) or
// a chain of resolution steps. A bound literal [t >= c] holds when t lies
// at or above the constant c in the packed order of IEEE values (NaN
// lowest, then -infinity ... -0, +0 ... +infinity); a theory literal is an
// FP literal of the input. The proof manager records, while conflicts are
// analysed, the resolution chain of every learnt clause and, when the
// search ends unsatisfiable, the proof of the empty clause.
#pragma once

#include "smt/dpll/proof.h"
#include "smt/fp/fpicdomain.h"
#include "smt/utils/hashtable.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace trux {

class TermManager;

namespace fp {

// A bound literal (term, constant term | negation) or a theory literal
// (null term, the literal's word).
class FpBoundLit {
public:
    FpBoundLit() : term(nullptr), word(0) {}
    FpBoundLit(const Term_ *t, uintptr_t w) : term(t), word(w) {}
    explicit FpBoundLit(TheoryLit l) : term(nullptr), word(l.word()) {}

    bool is_theory_lit() const { return term == nullptr; }
    bool negated() const { return word & 1u; }
    FpBoundLit operator~() const { return FpBoundLit(term, word ^ 1u); }
    bool operator==(const FpBoundLit &o) const { return term == o.term && word == o.word; }
    bool operator!=(const FpBoundLit &o) const { return !(*this == o); }
    // The constant of a bound literal, or the atom of a theory literal.
    const Term_ *value_term() const { return reinterpret_cast<const Term_ *>(word & ~uintptr_t(1)); }
    TheoryLit theory_lit() const { return TheoryLit(value_term(), negated()); }

    // The literal as a term literal of the input language.
    TheoryLit to_lit(TermManager *mgr) const;
    std::string to_str() const;
    std::string to_term_str() const;

    const Term_ *term;
    uintptr_t word;
};

extern const FpBoundLit boundlit_Undef;

class FpIntervalProof : public proof::Proof {
public:
    ~FpIntervalProof() override {}
    virtual void debug_dump_rec(std::ostream &out, int indent, bool as_terms) const;
    void debug_dump(bool as_terms) const;
};

class FpIntervalHyp : public FpIntervalProof {
public:
    explicit FpIntervalHyp(TheoryLit l) : lit(l) {}
    void debug_dump_rec(std::ostream &out, int indent, bool as_terms) const override;
    TheoryLit lit;
};

class FpIntervalLemma : public FpIntervalProof {
public:
    void debug_dump_rec(std::ostream &out, int indent, bool as_terms) const override;
    std::vector<FpBoundLit> lits;
};

// Premise `first`, then each step (pivot, premise): the pivot is written
// in the polarity it has in the step's premise. Holds a reference to every
// premise.
class FpIntervalRes : public FpIntervalProof {
public:
    explicit FpIntervalRes(FpIntervalProof *f) : first(f) {}
    ~FpIntervalRes() override;
    void debug_dump_rec(std::ostream &out, int indent, bool as_terms) const override;
    FpIntervalProof *first;
    std::vector<std::pair<FpBoundLit, FpIntervalProof *>> steps;
};

// The refutation of a cycle of orderings through a strict one: the lemma
// that its literals do not hold together, resolved with each of them in
// cycle order. Edge i leaves sources[i] (the other argument of its atom
// is where it arrives).
class FpOrderCycle : public FpIntervalRes {
public:
    FpOrderCycle(FpIntervalProof *lemma, std::vector<const Term_ *> s) : FpIntervalRes(lemma), sources(std::move(s)) {}
    std::vector<const Term_ *> sources;
};

// A refutation that holds once rounding-mode variables take the constant
// modes they are equated with: `atoms` holds those equalities.
class FpIntervalSymbolicRounding : public FpIntervalProof {
public:
    FpIntervalSymbolicRounding(FpIntervalProof *p, std::vector<const Term_ *> e) : inner(p), atoms(std::move(e)) {}
    ~FpIntervalSymbolicRounding() override { proof::release(inner); }
    FpIntervalProof *inner;
    std::vector<const Term_ *> atoms;
};

class FpIntervalProofManager {
public:
    struct Lemma_lt {
        bool operator()(const FpBoundLit &a, const FpBoundLit &b) const;
    };
    struct Lemma_hash_eq {
        size_t operator()(const FpIntervalLemma *l) const;
        bool operator()(const FpIntervalLemma *a, const FpIntervalLemma *b) const;
    };

    FpIntervalProofManager(TermManager *tm, FpIntervalDomain *domain);
    ~FpIntervalProofManager();
    FpIntervalProofManager(const FpIntervalProofManager &) = delete;
    FpIntervalProofManager &operator=(const FpIntervalProofManager &) = delete;

    void begin_proof();
    void add_res_proof(size_t index, const FpBoundElement *const &p, const FpBoundElement *const &q,
                       const FpConstraint &reason, const std::vector<const FpBoundElement *> &antecedents);
    void add_marking_proof(size_t index, const FpBoundElement *const &p, const FpBoundElement *const &q);
    void end_proof();
    void notify_redundant(const FpBoundElement *const &p, const FpBoundElement *const &q);
    void set_proof(const FpConstraint &c);
    FpIntervalProof *get_proof(const FpConstraint *c);
    void set_unsat_proof();
    FpIntervalProof *get_unsat_proof() { return unsat_proof; }

    FpBoundLit make_pivot_lit(const FpBoundElement *const &e, bool negated);
    FpIntervalLemma *new_tlemma(const FpBoundElement *const &p, const FpBoundElement *const &q);
    FpIntervalLemma *new_tlemma(const FpBoundElement *const &q, const std::vector<const FpBoundElement *> &antecedents,
                                const FpTLitConstraint *c);
    FpIntervalRes *new_res(FpIntervalProof *first, FpBoundLit pivot, FpIntervalProof *premise);

    void debug_dump_proof(FpIntervalProof *p);
    void debug_dump_proof(FpIntervalProof *p, std::ostream &out, int indent);
    // Writes the negation of each distinct theory lemma of the proof as a
    // benchmark "iclemma_<i>.smt2" in the working directory: a valid
    // lemma gives an unsatisfiable one.
    void debug_dump_lemmas(FpIntervalProof *p);
    // Recomputes the clause of every node; the root must prove the
    // expected clause (the empty one when expected is null).
    bool debug_check_unsat_proof(FpIntervalProof *p, const std::vector<FpBoundLit> *expected);
    static void debug_sort_for_check(std::vector<FpBoundLit> &lits);

private:
    FpIntervalLemma *intern(FpIntervalLemma *l);

    TermManager *tm;
    FpIntervalDomain *domain;
    std::vector<std::pair<FpBoundLit, FpIntervalProof *>> chain;
    hsh::HashMap<uint64_t, std::vector<std::pair<FpBoundLit, FpIntervalProof *>>> marking_steps;
    hsh::HashSet<const FpIntervalProof *> used_marking_lemmas;
    hsh::HashMap<const FpConstraint *, FpIntervalProof *> proof_map;
    FpIntervalProof *pending = nullptr;
    FpIntervalProof *unsat_proof = nullptr;
    std::vector<FpIntervalLemma *> lemma_table_order;
    hsh::HashMap<size_t, std::vector<FpIntervalLemma *>> lemma_table;
};

} // namespace fp
} // namespace trux

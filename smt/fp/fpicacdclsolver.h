// Floating point by abstract conflict-driven search over intervals
// (theory.fp.mode 2). Every complete check builds a fresh search: the
// assigned FP literals become constraints over the intervals of their
// terms, interval propagation narrows the intervals, decisions split the
// interval of a variable in two, and a conflict (an empty interval) is
// learnt as a disjunction of bounds that excludes the decisions leading to
// it. The search ends consistent when every variable has a single value
// and each literal holds under the exact IEEE evaluation of those values,
// or unsatisfiable when a conflict needs no decision. Rounding-mode terms
// that are not constants are split by the SAT search: a theory lemma asks
// for one of their four values, and the equalities with a constant mode
// fix the mode that the propagation uses.
#pragma once

#include "smt/fp/fpbvcombination.h"
#include "smt/fp/fpicdeduction.h"
#include "smt/fp/fpicdepmanager.h"
#include "smt/fp/fpicdomain.h"
#include "smt/fp/fpicheuristics.h"
#include "smt/fp/fpicproof.h"
#include "smt/fp/fpicp.h"
#include "smt/theory/theorysolver.h"
#include "smt/utils/configuration.h"

#include <deque>
#include <vector>

namespace trux {
namespace euf {
class Solver;
}

namespace fp {

class FpIntervalInterpolator;

// Deductions of one constraint under the trail's intervals: the narrowed
// bounds of its terms (leaves and operations) as new elements, or false
// when the constraint cannot hold.
class FpIntervalDeductionManager {
public:
    FpIntervalDeductionManager(FpIntervalDomain *d, TermManager *m) : domain(d), icp(m), mgr(m) {}
    bool deduce(FpBoundsTrail &trail, const FpConstraint *c, std::vector<const FpBoundElement *> &out);

    FpIntervalDomain *domain;
    FpIcp icp;
    TermManager *mgr;
    uint64_t calls = 0;
};

// The constraints to wake when a term gets a new bound: a literal is
// listed under every term of its atom down to the leaves, a learnt clause
// under the terms of its bounds.
class FpIntervalConstraintDepManager {
public:
    explicit FpIntervalConstraintDepManager(TermManager *m) : mgr(m) {}
    void register_constraint(const FpConstraint *c);
    const std::vector<const FpConstraint *> *find(const Term_ *t) const
    {
        auto it = deps.find(t);
        return it == deps.end() ? nullptr : &it->second;
    }

private:
    TermManager *mgr;
    hsh::HashMap<const Term_ *, std::vector<const FpConstraint *>> deps;
};

// The search of one check.
class FpAcdclSearch {
public:
    struct Stats {
        uint64_t decisions = 0, conflicts = 0, propagations = 0, learnts = 0, restarts = 0;
    };
    // Which input constraints a learnt constraint rests on: a leaf names
    // an input constraint, an inner node the proofs it combines.
    class InternalProof : public proof::Proof {
    public:
        explicit InternalProof(const FpConstraint *c) : leaf(c) {}
        ~InternalProof() override;
        const FpConstraint *leaf;
        std::vector<InternalProof *> premises;
    };

    // generalization: the acdcl_conflict_generalization option (0 learns
    // the negated decisions); proofs: record interval proofs.
    FpAcdclSearch(TermManager *mgr, const TerminationTest *stop, Logger *logger, int generalization,
                  int generalization_limit, bool fair, bool proofs);
    ~FpAcdclSearch();

    void set_rounding_value(const Term_ *r, IEEEFloat::rounding_mode m);
    void add_literal(TheoryLit l);
    // Decisions take the variables in this order, those before split
    // first; variables outside the order come last.
    void set_decision_order(const std::vector<const Term_ *> &order, size_t split);
    // true: consistent, values() holds a solution; false: unsatisfiable.
    bool search();
    const hsh::HashMap<const Term_ *, IEEEFloat> &values() const { return values_; }
    // The input literals the refutation used (all of them when the search
    // kept no account).
    void used_literals(std::vector<TheoryLit> &out) const;
    FpIntervalProof *unsat_interval_proof() const { return proof_mgr ? proof_mgr->get_unsat_proof() : nullptr; }
    Stats stats;
    FpIntervalAbductionManager::stats abduction_stats;

private:
    void add_constraint(FpConstraint *c, InternalProof *p);
    void enqueue(const FpBoundElement *e, const FpConstraint *reason);
    bool propagate(const FpConstraint *c);
    void backtrack(size_t level);
    void pop_trail();
    const FpBoundElement *decide();
    uint32_t draw();
    bool verify();
    // First-UIP analysis over bound elements: the conflict's elements and
    // the backjump level, or -1 when the conflict holds at level 0.
    long analyze(std::vector<const FpBoundElement *> &out, InternalProof *&proof);
    void generalize(size_t pos, const FpBoundElement *e, const FpConstraint *reason, bool final,
                    std::vector<const FpBoundElement *> &out);
    void update_marking(const std::vector<const FpBoundElement *> &elems, int &n_current, size_t &bt_level);
    InternalProof *build_unsat_proof();
    InternalProof *proof_of(const FpConstraint *c);
    void clear_marking();
    void collect_terms(const Term_ *atom, std::vector<const Term_ *> &terms);

    TermManager *mgr;
    const TerminationTest *stop;
    FpIntervalDomain domain;
    FpBoundsTrail trail;
    FpIntervalDeductionManager deduction;
    FpIntervalConstraintDepManager cdeps;
    FpIntervalChoiceHeuristic choice;
    FpIntervalAbductionManager abduction;
    FpIntervalProofManager *proof_mgr = nullptr;
    bool decisions_only = false;
    std::vector<FpConstraint *> constraints;
    std::vector<const FpConstraint *> reasons;
    std::vector<size_t> level_starts;
    size_t qhead = 0;
    const FpConstraint *conflict = nullptr;
    hsh::HashMap<const FpConstraint *, InternalProof *> proofs;
    InternalProof *unsat_proof = nullptr;
    std::vector<const Term_ *> variables;
    size_t first_tier = 0;
    hsh::HashSet<const Term_ *> variable_set;
    std::vector<TheoryLit> literals;
    hsh::HashMap<const Term_ *, IEEEFloat::rounding_mode> rounding;
    hsh::HashMap<const Term_ *, IEEEFloat> values_;
    std::vector<const FpBoundElement *> deduced;
    std::vector<const FpBoundElement *> explanation;
    hsh::HashMap<size_t, const FpBoundElement *> marking;
    // Trail positions of the elements that tightened a side of a term
    // (keyed by the term word with its side bit), in trail order.
    hsh::HashMap<uintptr_t, std::vector<size_t>> positions;
    // The key of each trail position, 0 when it tightened nothing
    // (analysis may replace a resolved element by the domain's bottom
    // before popping it).
    std::vector<uintptr_t> element_keys;
    uint64_t seed = 42;
    const Term_ *last_decided = nullptr;
};

class FpAcdclSolver : public TheorySolver, public FpBvCombListener {
public:
    FpAcdclSolver(Configuration::Theory::Fp *config, TermManager *mgr);
    ~FpAcdclSolver() override;

    TellResult tell_atom(const Term_ *atom) override;
    void retract_atom(const Term_ *atom) override;
    void new_decision_level() override;
    void cancel_until(int level) override;
    bool assume(TheoryLit l) override;
    bool assume(TheoryEq *eq) override;
    bool check(bool approx) override;
    void get_conflict(std::vector<TheoryLit> &out) override;
    proof::Proof *get_conflict_proof() override;
    const Term_ *get_theory_interpolant(itp::TheoryAtomClassifier *c, proof::Proof *p) override;
    bool has_lemmas() override;
    LemmaResult get_lemma(std::vector<TheoryLit> &out) override;
    proof::Proof *get_lemma_proof(void *handle) override;
    void retract_lemma(void *handle) override;
    // The model is the one of the last consistent check.
    void build_model() override {}
    void build_abstract_model() override {}
    const Term_ *get_model_value(const Term_ *t) override;
    lbool equal_in_model(const Term_ *a, const Term_ *b) override;
    bool is_alien(const Term_ *t) override;
    void notify_interface_term(const Term_ *t) override;
    std::vector<std::pair<std::string, std::string>> get_stats() const override;

    // The hub's calls are dropped: this engine has no bits.
    void set_fp_bv_combination(FpBvCombination *) override {}
    void fp_bv_comb_notify_tell(const Term_ *) override {}
    void fp_bv_comb_notify_retract(const Term_ *) override {}
    void fp_bv_comb_get_bits(const Term_ *, bv::BvLitList &) override {}

private:
    void note_rounding_terms(const Term_ *atom);
    void init_rounding_solver();
    void add_totals(const FpAcdclSearch &s);
    bool order_cycle(const std::vector<TheoryLit> &lits, std::vector<TheoryLit> &out,
                     std::vector<const Term_ *> &sources);
    bool log_on(int level) const;

    Configuration::Theory::Fp *config;
    std::vector<TheoryLit> trail;
    std::vector<size_t> trail_marks;
    std::vector<TheoryEq *> equalities;
    std::vector<size_t> eq_marks;
    // Rounding-mode terms that are not constants, in order of discovery,
    // and which of them still need their split lemma.
    std::vector<const Term_ *> rounding_terms;
    hsh::HashSet<const Term_ *> rounding_known;
    std::deque<const Term_ *> rounding_pending;
    std::vector<TheoryLit> conflict;
    hsh::HashMap<const Term_ *, IEEEFloat> model;
    hsh::HashMap<const Term_ *, IEEEFloat::rounding_mode> model_rounding;
    proof::Proof *conflict_proof = nullptr;
    euf::Solver *rounding_solver = nullptr;
    FpIntervalInterpolator *interpolator = nullptr;
    FpDecDepManager dec_dep;
    FpAcdclSearch::Stats totals;
    FpIntervalAbductionManager::stats abduction_totals;
    uint64_t num_checks = 0;
};

} // namespace fp
} // namespace trux

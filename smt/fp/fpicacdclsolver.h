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
#include "smt/fp/fpicdomain.h"
#include "smt/fp/fpicp.h"
#include "smt/theory/theorysolver.h"
#include "smt/utils/configuration.h"

#include <deque>
#include <vector>

namespace trux {
namespace fp {

// The element trail of a search and the intervals it defines.
class FpBoundsTrail {
public:
    explicit FpBoundsTrail(FpIntervalDomain *d) : domain(d), mgr(d->mgr) {}
    FpValueInterval &get_interval(const Term_ *t);

    FpIntervalDomain *domain;
    TermManager *mgr;
    FpValueElement intervals;
    std::vector<size_t> marks;
    std::vector<const Term_ *> changed;
    std::vector<const FpBoundElement *> elements;
    const Term_ *conflict_term = nullptr;
};

// Deductions of one constraint under the trail's intervals: the narrowed
// bounds as new elements, or false when the constraint cannot hold.
class FpIntervalDeductionManager {
public:
    FpIntervalDeductionManager(FpIntervalDomain *d, TermManager *m) : domain(d), icp(m) {}
    bool deduce(FpBoundsTrail &trail, const FpConstraint *c, std::vector<const FpBoundElement *> &out);

    FpIntervalDomain *domain;
    FpIcp icp;
    uint64_t calls = 0;
};

// The search of one check.
class FpAcdclSearch {
public:
    struct Stats {
        uint64_t decisions = 0, conflicts = 0, propagations = 0, learnts = 0, restarts = 0;
    };

    FpAcdclSearch(TermManager *mgr, const TerminationTest *stop);
    // Learn only the negation of the decisions (no conflict analysis).
    bool decisions_only = false;
    ~FpAcdclSearch();

    void set_rounding_value(const Term_ *r, IEEEFloat::rounding_mode m);
    void add_literal(TheoryLit l);
    // true: consistent, values() holds a solution; false: unsatisfiable.
    bool search();
    const hsh::HashMap<const Term_ *, IEEEFloat> &values() const { return values_; }
    Stats stats;

private:
    void add_constraint(FpConstraint *c);
    void enqueue(const FpBoundElement *e, const FpConstraint *reason);
    bool propagate(const FpConstraint *c);
    void backtrack(size_t level);
    void pop_trail();
    const FpBoundElement *decide();
    IEEEFloat pick_mid(const IEEEFloat &lo, const IEEEFloat &hi);
    uint32_t draw();
    bool verify();
    // First-UIP analysis over bound elements; false when the conflict
    // involves no element of the current level (the caller then learns
    // the decisions).
    bool analyze(std::vector<const FpBoundElement *> &learnt, size_t &level);
    void explain(const FpConstraint *c, const FpBoundElement *e, std::vector<FpBoundElement> &out);
    void update_marking(const std::vector<FpBoundElement> &elems, size_t &n_current, size_t &bt_level);
    bool trivially_true(const FpBoundElement &e);
    void collect_terms(const Term_ *atom, std::vector<const Term_ *> &terms);

    TermManager *mgr;
    const TerminationTest *stop;
    FpIntervalDomain domain;
    FpBoundsTrail trail;
    FpIntervalDeductionManager deduction;
    std::vector<FpConstraint *> constraints;
    std::vector<const FpConstraint *> reasons;
    std::vector<size_t> level_starts;
    size_t qhead = 0;
    const FpConstraint *conflict = nullptr;
    hsh::HashMap<const Term_ *, std::vector<const FpConstraint *>> deps;
    std::vector<const Term_ *> variables;
    hsh::HashSet<const Term_ *> variable_set;
    std::vector<TheoryLit> literals;
    hsh::HashMap<const Term_ *, IEEEFloat::rounding_mode> rounding;
    hsh::HashMap<const Term_ *, IEEEFloat> values_;
    std::vector<const FpBoundElement *> deduced;
    uint64_t seed = 42;
    hsh::HashMap<const FpConstraint *, std::vector<const Term_ *>> constraint_terms;
    std::vector<const FpBoundElement *> marks;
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
    bool has_lemmas() override;
    LemmaResult get_lemma(std::vector<TheoryLit> &out) override;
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
    FpAcdclSearch::Stats totals;
    uint64_t num_checks = 0;
};

} // namespace fp
} // namespace trux

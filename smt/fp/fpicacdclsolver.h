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

#include "smt/acdcl/acdcl.h"
#include "smt/bv/fpbvcombination.h"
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

// Deductions of one constraint under the trail's intervals: one round of
// propagation that stops at the first variable it narrows, whose new
// bounds become elements, or false when the constraint cannot hold. The
// limit (0: none) bounds how many deductions in a row may narrow the same
// variable.
class FpIntervalDeductionManager {
public:
    FpIntervalDeductionManager(Logger *logger, FpIntervalDomain *d, int single_propagation_limit)
        : logger(logger), domain(d), icp(logger, *d, true, 1), mgr(d->mgr)
    {
        icp.set_single_propoagation_limit(single_propagation_limit);
    }
    // Counts into the given record (shared with the propagator's counters).
    void set_stats(FpIcp::stats &s)
    {
        icp.stats_ptr = &s;
        stats_ptr = &s;
    }
    void set_rounding_value(const Term_ *r, IEEEFloat::rounding_mode m) { icp.set_rounding_value(r, m); }
    bool is_unit(FpBoundsTrail &trail, const FpConstraint *c) const
    {
        return !trail.conflict_term && icp.is_unit(trail.intervals, *c);
    }
    bool deduce(FpBoundsTrail &trail, const FpConstraint *c, std::vector<const FpBoundElement *> &out);

    Logger *logger;
    FpIntervalDomain *domain;
    FpIcp icp;
    FpIcp::stats *stats_ptr = nullptr;

private:
    TermManager *mgr;
};

// The constraints to wake when a term gets a new bound: a literal is
// listed under the leaves of its atom (variables, constants and the terms
// the propagation treats as opaque), a learnt clause under the terms of
// its bounds, once per bound.
class FpIntervalConstraintDepManager {
public:
    FpIntervalConstraintDepManager(TermManager *m, FpIntervalDomain *d) : domain(d), mgr(m) {}
    void register_constraint(const FpConstraint *c);
    const std::vector<const FpConstraint *> *find(const Term_ *t) const
    {
        auto it = deps.find(t);
        return it == deps.end() ? nullptr : &it->second;
    }
    // Kept with the index; the lookups do not need it.
    FpIntervalDomain *domain;

    // The walk's callback for a literal constraint: records it under every
    // FP terminal of its atom, where the walk stops.
    class DepVisitor {
    public:
        DepVisitor(FpIntervalConstraintDepManager *index, const FpConstraint *c) : index(index), c(c) {}
        int visit(const Term_ *t, bool preorder);

    private:
        FpIntervalConstraintDepManager *index;
        const FpConstraint *c;
    };

private:
    TermManager *mgr;
    hsh::HashMap<const Term_ *, std::vector<const FpConstraint *>> deps;
};

// The next split of the search: the first tier of the decision order
// before the second, the special values first (NaN, the infinities, the
// sign), then a halving of an interval. The domain's top means that every
// term is fixed.
class FpIntervalDecisionHeuristic {
public:
    FpIntervalDecisionHeuristic(FpIntervalDomain &domain, FpBoundsTrail &trail, FpDecDepManager &dec_dep)
        : domain(&domain), trail(&trail), dec_dep(&dec_dep)
    {
    }
    const FpBoundElement *decide();
    // Whether t's current interval holds one bit pattern (false when it is
    // uninitialised).
    bool singleton(const Term_ *t);
    IEEEFloat pick_mid_point(const Term_ *t);

    FpIntervalDomain *domain;
    FpBoundsTrail *trail;
    // The order of the decision terms, in two tiers split at order_split.
    FpDecDepManager *dec_dep;
    // Terms decided after the second tier: the variables of assigned
    // literals outside the order (their atoms never told).
    std::vector<const Term_ *> extra;
    uint64_t seed = 42;

private:
    uint32_t draw();
    const FpBoundElement *remember(const FpBoundElement *e);
    std::vector<const Term_ *> candidates;
    // A copy of the last element returned (no term before the first).
    FpBoundElement last;
};

// The types the abstract CDCL engine works with over FP intervals.
struct FpAcdclTraits {
    using Element = const FpBoundElement *;
    using Domain = FpIntervalDomain;
    using Constraint = FpConstraint;
    using Trail = FpBoundsTrail;
    using DeductionManager = FpIntervalDeductionManager;
    using ConstraintDepManager = FpIntervalConstraintDepManager;
    using DecisionHeuristic = FpIntervalDecisionHeuristic;
    using AbductionManager = FpIntervalAbductionManager;
    using ChoiceHeuristic = FpIntervalChoiceHeuristic;
    using ProofManager = FpIntervalProofManager;

    static size_t size(const Trail &t) { return t.elements.size(); }
    static Element at(const Trail &t, size_t p) { return t.elements[p]; }
    static void set_at(Trail &t, size_t p, Element e) { t.elements[p] = e; }
    // Narrows the interval of e's term when e tightens it.
    static bool push(Trail &t, Element e);
    static void pop(Trail &t);
    static uintptr_t key(Element e) { return e->word_; }
    static Element copy(Domain &d, Element e) { return d.new_element(e->term(), e->is_lower(), e->value); }
    static Element negate(Domain &d, Element e);
    static Element asserting(Domain &d, const Constraint *learnt);
    static const std::vector<const FpConstraint *> *deps(const ConstraintDepManager &c, Element e)
    {
        return c.find(e->term());
    }
    static void set_root_size(ChoiceHeuristic &c, size_t n) { c.root_trail_size = n; }
    static void print(std::ostream &out, Element e);
    static void print(std::ostream &out, const Constraint *c);
};

// One complete check: the collaborators of the engine over fresh domain
// objects, the literals as constraints, the decision order, and the final
// check of a complete assignment by exact IEEE evaluation.
class FpAcdclSearch : public acdcl::Acdcl<FpAcdclTraits>::FinalCheck {
public:
    using Engine = acdcl::Acdcl<FpAcdclTraits>;
    using Stats = Engine::Stats;
    using InternalProof = Engine::InternalProof;

    // generalization: the acdcl_conflict_generalization option (0 learns
    // the negated decisions); proofs: record interval proofs.
    FpAcdclSearch(TermManager *mgr, FpDecDepManager &dec_dep, const TerminationTest *stop, Logger *logger,
                  int generalization, int generalization_limit, bool fair, bool proofs,
                  int single_propagation_limit = 0);
    ~FpAcdclSearch() override;

    void set_rounding_value(const Term_ *r, IEEEFloat::rounding_mode m);
    void add_literal(TheoryLit l);
    // After the dependency manager's order is computed: the variables of
    // the literals outside it, decided last.
    void set_decision_order();
    // true: consistent, values() holds a solution; false: unsatisfiable.
    bool search();
    const hsh::HashMap<const Term_ *, IEEEFloat> &values() const { return values_; }
    // The model of a consistent search: the lower bound of every terminal
    // of the trail's intervals that is not a numeral.
    void model_values(hsh::HashMap<const Term_ *, IEEEFloat> &out) const;
    // The input literals the refutation used (all of them when the search
    // kept no account).
    void used_literals(std::vector<TheoryLit> &out) const;
    FpIntervalProof *unsat_interval_proof() const { return proof_mgr->get_unsat_proof(); }
    Stats stats;
    // The semantics of fp.min/fp.max of opposite zeros in the final check
    // (the theory.fp.minmax_zero_mode option).
    int minmax_zero_mode = 1;
    FpIntervalAbductionManager::stats abduction_stats;
    const FpIntervalDeductionManager &deductions() const { return deduction; }
    void set_icp_stats(FpIcp::stats &s) { deduction.set_stats(s); }

private:
    const FpConstraint *violated() override;
    void collect_terms(const Term_ *atom, std::vector<const Term_ *> &terms);

    TermManager *mgr;
    // The engine objects in the order they are made (and, reversed, in
    // which they go): the proof manager is made after the engine and
    // deleted before it.
    FpIntervalDomain domain;
    FpBoundsTrail trail;
    FpIntervalDeductionManager deduction;
    FpIntervalAbductionManager abduction;
    FpIntervalConstraintDepManager cdeps;
    FpIntervalDecisionHeuristic decision;
    FpIntervalChoiceHeuristic choice;
    FpIntervalProofManager *proof_mgr = nullptr;
    std::vector<const Term_ *> variables;
    hsh::HashSet<const Term_ *> variable_set;
    std::vector<TheoryLit> literals;
    hsh::HashMap<const Term_ *, IEEEFloat::rounding_mode> rounding;
    hsh::HashMap<const Term_ *, IEEEFloat> values_;
    // Declared last: destroyed first, while its collaborators live.
    Engine engine;
};

// The order in which the assigned FP literals enter the search: by the
// rank of their kind (positive equalities, positive fp.eq, NaN tests,
// class tests, orderings, then the rest), then by their position among
// the assumptions. A total order over (literal, position) pairs.
struct AcdclConstr_lt {
    explicit AcdclConstr_lt(TermManager *m) : mgr(m) {}
    static int rank(TermManager *mgr, TheoryLit l);
    bool operator()(const std::pair<TheoryLit, size_t> &a, const std::pair<TheoryLit, size_t> &b) const
    {
        const int ra = rank(mgr, a.first), rb = rank(mgr, b.first);
        return ra != rb ? ra < rb : a.second < b.second;
    }
    TermManager *mgr;
};

class FpAcdclSolver : public TheorySolver, public FpBvCombListener {
public:
    FpAcdclSolver(Configuration::Theory::Fp *config, TermManager *mgr);
    ~FpAcdclSolver() override;

    const char *get_name() const override { return "fp"; }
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
    void retract_interface_term(const Term_ *t) override;
    std::vector<std::pair<std::string, std::string>> get_stats() const override;

    std::pair<proof::Proof *, proof::Proof *> split_mixed_proof(itp::TheoryAtomClassifier *c, proof::Proof *p,
                                                                itp::EqItpMap &m) override;
    ExternalProof *get_external_proof(ProofManager *pm, proof::Proof *p) override;
    bool optimization_set(opt::OptSearch *) override { return true; }
    bool optimization_unset() override { return true; }

    // This engine has no bits: the front drops the combination hub's
    // calls, and the notifications refuse.
    void set_fp_bv_combination(FpBvCombination *) override {}
    void fp_bv_comb_notify_tell(const Term_ *) override;
    void fp_bv_comb_notify_retract(const Term_ *) override;
    void fp_bv_comb_get_bits(const Term_ *, bv::BvLitList &) override;

    // Raises the solver error "unimplemented".
    [[noreturn]] static void unimplemented();

private:
    void collect_symbolic_roundings(const Term_ *atom);
    void init_rounding_solver_if_needed();
    bool is_rounding_eq(TheoryLit l, const Term_ *&t, int &mode) const;
    void add_rounding_eq(TheoryLit l);
    bool check_rounding_eqs();
    // Whether init_rounding_solver_if_needed opened a checkpoint of the
    // sub-solver that check_rounding_eqs takes back.
    bool rounding_checkpoint = false;
    void add_totals(const FpAcdclSearch &s);
    bool order_cycle(const std::vector<TheoryLit> &lits, std::vector<TheoryLit> &out,
                     std::vector<const Term_ *> &sources);
    bool log_on(int level) const;

    Configuration::Theory::Fp *config;
    // Every assumed literal in order, with one tlit_Undef separator per
    // decision level opened; decision_level counts the separators.
    std::vector<TheoryLit> assumptions;
    size_t decision_level = 0;
    // Rounding-mode terms that are not constants: those met in told atoms
    // and not forgotten, the list of each told atom that has some, the
    // terms whose split lemma is still to be handed out (a stack), and the
    // walk's scratch list.
    hsh::HashSet<const Term_ *> known_roundings;
    hsh::HashMap<const Term_ *, std::vector<const Term_ *>> atom_roundings;
    std::vector<const Term_ *> pending_lemmas;
    std::vector<const Term_ *> collected;
    // Visit marks of the walk, two bits per term id (2 id entered, 2 id + 1
    // done), and the terms it marked; cleared when the walk ends.
    std::vector<bool> walk_marks;
    std::vector<const Term_ *> walk_touched;
    // Rebuilt by every complete check: the positive rounding equality that
    // fixed each symbolic rounding's mode in it; and the rounding literals
    // appended to the last conflict of the interval search.
    hsh::HashMap<const Term_ *, TheoryLit> rounding_lits;
    std::vector<TheoryLit> rounding_conflict_lits;
    // The outcome of the last complete search, l_Undef once a literal or
    // an equality is assumed or retracted (or a rounding conflict ended
    // the check before its search).
    lbool status = l_Undef;
    std::vector<TheoryLit> conflict;
    hsh::HashMap<const Term_ *, IEEEFloat> model;
    proof::Proof *conflict_proof = nullptr;
    euf::Solver *rounding_solver = nullptr;
    FpIntervalInterpolator *interpolator = nullptr;
    FpDecDepManager dec_dep;
    FpAcdclSearch::Stats totals;
    FpIntervalAbductionManager::stats abduction_totals;
    // Deductions asked for, projections applied and projections that
    // narrowed, over every check.
    FpIcp::stats icp_totals;
};

} // namespace fp
} // namespace trux

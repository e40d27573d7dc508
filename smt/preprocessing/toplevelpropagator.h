// Top-level propagation: top-level conjuncts that define a variable (x = t,
// a lone Boolean constant, an equivalence, ...) become substitutions that are
// applied to the whole formula, iterated until nothing changes or an
// iteration limit is reached. Substitutions enter a table that rewrites every
// later formula and are recorded on the rewrite stack for model
// reconstruction and backtracking.
//
// Which conjuncts define a variable is decided by substitution kinds
// registered per symbol tag of the conjunct's head (see tpsubstitutions.h).
//
// Invariant of the table: a value never contains a variable substituted by
// the same or an earlier iteration, so "contains" goes from older entries to
// newer ones only and the table has no cycles.
//
// Life cycle with the assertion stack: the environment pushes the rewrite
// stack first and this propagator right after; on a pop the rewrite stack is
// popped first (each step's undo removes its table entry), then this
// propagator forgets the constants it learnt since the matching push.
#pragma once

#include "smt/preprocessing/rewritestack.h"
#include "smt/terms/term.h"
#include "smt/utils/hashtable.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace trux {

class TermManager;
class Logger;
class TerminationTest;

class ToplevelPropagator {
public:
    using TermSet = hsh::HashSet<const Term_ *>;
    using TermMap = hsh::HashMap<const Term_ *, const Term_ *>;
    using DepMap = hsh::HashMap<const Term_ *, TermSet>;

    // One candidate: the keep flag travels in the lowest bit of the value
    // pointer (terms are aligned, so the bit is free); readers mask it off.
    struct TermPair {
        const Term_ *var;
        uintptr_t value_bits;

        TermPair(const Term_ *v, const Term_ *value, bool keep)
            : var(v), value_bits(reinterpret_cast<uintptr_t>(value) | (keep ? 1u : 0u))
        {
        }
        const Term_ *value() const { return reinterpret_cast<const Term_ *>(value_bits & ~uintptr_t(1)); }
        bool keep() const { return value_bits & 1u; }
    };

    // Candidates ordered by the rank of their variable.
    struct TopoSort_lt {
        const hsh::HashMap<const Term_ *, int32_t> *ranks;
        bool operator()(const TermPair &a, const TermPair &b) const
        {
            return ranks->find(a.var)->second < ranks->find(b.var)->second;
        }
    };

    // A substitution kind: recognises one shape of defining conjunct. It
    // only proposes (variable, value); outputs are meaningful only when it
    // answers true.
    class subst_check_fun {
    public:
        virtual ~subst_check_fun() {}
        virtual bool operator()(ToplevelPropagator *p, TermManager *mgr, const Term_ *atom, const Term_ **var,
                                const Term_ **value)
        {
            (void)p;
            (void)mgr;
            (void)atom;
            (void)var;
            (void)value;
            return false;
        }
        // The form the propagator calls; keep: put the defining equation
        // back, protect the variable side and record nothing.
        virtual bool operator()(ToplevelPropagator *p, TermManager *mgr, const Term_ *atom, const Term_ **var,
                                const Term_ **value, bool *keep)
        {
            *keep = false;
            return (*this)(p, mgr, atom, var, value);
        }
        virtual bool is_expensive() const { return false; }
        virtual std::string get_signature() = 0;
    };

    struct OccursCallback : TermVisitorCallback {
        ToplevelPropagator *owner = nullptr;
        const Term_ *var = nullptr;
        hsh::HashMap<const Term_ *, std::pair<uint64_t, uint64_t>> *ranges = nullptr;
        bool exhaustive = false;
        bool found = false;
        bool var_is_leaf = false;
        int visit(const Term_ *t, bool preorder) override;
    };

    struct SeenVarsCallback : TermVisitorCallback {
        ToplevelPropagator *owner = nullptr;
        bool (ToplevelPropagator::*pred)(const Term_ *) const = nullptr;
        TermSet *out = nullptr;
        const TermSet *filter = nullptr;
        int visit(const Term_ *t, bool preorder) override;
    };

    struct PartialFunCallback : TermVisitorCallback {
        TermManager *mgr = nullptr;
        bool div_by_zero_uf = false;
        bool found = false;
        int visit(const Term_ *t, bool preorder) override;
    };

    // model_generation: candidates whose value has a partial function keep
    // their equation; register_standard: install the standard kinds;
    // div_by_zero_uf: a division counts as a partial function.
    ToplevelPropagator(TermManager *mgr, RewriteStack *stack, bool model_generation, bool register_standard,
                       bool div_by_zero_uf);
    virtual ~ToplevelPropagator();
    ToplevelPropagator(const ToplevelPropagator &) = delete;
    ToplevelPropagator &operator=(const ToplevelPropagator &) = delete;

    void set_logger(Logger *l);
    void set_termination_test(const TerminationTest *t) { termination_test = t; }
    // Takes ownership; kinds of one tag are asked in registration order.
    void register_substitution(SymbolTag::tag tag, subst_check_fun *kind);

    // Propagates formula; limit < 1 means until an iteration changes nothing.
    const Term_ *operator()(const Term_ *formula, int limit);

    void set_protected(const Term_ *t) { protected_terms.insert(t); }
    bool is_protected(const Term_ *t) const { return protected_terms.count(t) != 0; }
    bool is_protected_now(const Term_ *t) const { return protected_snapshot.count(t) != 0; }
    bool is_substituted(const Term_ *t) const { return substs.count(t) != 0; }
    // The stored value rewritten with the whole table to its fixpoint; null
    // when t was not substituted.
    const Term_ *get_substitution(const Term_ *t);
    // The stored value itself; t must have an entry.
    const Term_ *get_subst_value(const Term_ *t) const { return substs.find(t)->second; }
    void undo_subst(const Term_ *t) { substs.erase(t); }
    void notify_introduced_var(const Term_ *t) { new_terms.insert(t); }

    void push_backtrack_point() { known_trail.push_back(nullptr); }
    void pop_backtrack_point();

    Logger &log(int level);

    // --- one iteration and its term services ---------------------------
    bool as_constant(const Term_ *t) const;
    // Factors of non-linear products keep the products' shape: such a
    // variable is substituted only by a numeral, a constant or a numeral
    // times a constant. A sum in its place would be multiplied out into a
    // product per summand (a rate times the step of a clock, r * (t' - t),
    // becomes r * t' - r * t), which the non-linear solver refines product
    // by product without ever seeing the factor they share. Without this
    // rule hybrid refinement checks of clocks times rates run on without
    // end: contract "capped" of tests/e2e/zelk/hybrid_square_clock.cmd
    // (always clk * clk <= 100; 3 s with the rule, still running after six
    // minutes without), contract "rising" of
    // HybridInputRates.KZenoAnswersWithinSecondsAndAgreesWithBmc and the
    // timers whose rate reads an input in GrowingWitness (killed at their
    // limits). Plain non-linear problems are not affected either way.
    bool is_product_factor(const Term_ *t) const { return product_factors_.count(t) != 0; }
    bool keeps_products(const Term_ *var, const Term_ *value) const;
    void collect_product_factors(const Term_ *f);
    bool occurs(const Term_ *x, const Term_ *t, bool exhaustive);
    const Term_ *perform_substitutions(const Term_ *t, const TermMap &m);
    const Term_ *perform_substitutions_fixpoint(const Term_ *t, const TermMap &m);
    void find_consts(const Term_ *t, TermSet &out);
    bool has_partial_functions(const Term_ *t);
    bool is_substitution(const Term_ *atom, const Term_ **var, const Term_ **value, bool *keep);
    void find_candidate_substitutions(const Term_ *f, std::vector<TermPair> &cands, DepMap &deps);
    void compute_subst_dependencies(const Term_ *var, const Term_ *value, const TermSet &cand_vars, DepMap &deps);
    void prepare_substitution_map(std::vector<TermPair> &cands, DepMap &deps, TermMap &out);

    TermManager *mgr;
    RewriteStack *rewrite_stack;
    bool model_generation;
    Logger *logger;
    bool owns_logger;
    const TerminationTest *termination_test;
    TermMap iter_substs;
    TermMap substs;
    TermMap subst_cache;
    TermSet protected_snapshot;
    std::vector<std::pair<const Term_ *, const Term_ *>> kept;
    TermSet protected_terms;
    TermSet known_terms;
    std::vector<const Term_ *> known_trail;
    TermSet new_terms;
    hsh::HashMap<int, std::vector<subst_check_fun *>> check_funs;
    bool allow_expensive;
    OccursCallback occurs_cb;
    SeenVarsCallback seen_vars_cb;
    PartialFunCallback partial_fun_cb;
    TermVisitor<OccursCallback> occurs_visitor;
    TermVisitor<SeenVarsCallback> seen_vars_visitor;
    TermVisitor<PartialFunCallback> partial_fun_visitor;
    hsh::HashMap<const Term_ *, std::pair<uint64_t, uint64_t>> leaf_ranges;
    bool occurs_deferred;
    TermSet scratch_set;
    TermSet candidate_vars;
    std::vector<const Term_ *> work_stack;
    hsh::HashMap<const Term_ *, int32_t> ranks;

private:
    // Variables of the current iteration's recorded substitutions, in rank
    // order; their steps are pushed when they enter the table, so an
    // interrupted iteration leaves no step without a table entry.
    std::vector<const Term_ *> pending_steps_;
    std::vector<const Term_ *> rewrite_walk_;
    std::vector<const Term_ *> args_;
    std::vector<TermPair> cands_;
    DepMap deps_;
    std::vector<const Term_ *> known_substituted_;
    TermSet product_factors_, factor_walk_seen_;
    // The terms the last factor walk marked, unmarked one by one after it:
    // clearing the whole set would cost its bucket count on every formula,
    // and the first large formula leaves it with many buckets.
    std::vector<const Term_ *> factor_walk_marked_;
};

// The record of one substitution of the table: src the variable, dst its
// stored value.
class ToplevelpropRewriteStep : public RewriteStep {
public:
    ToplevelpropRewriteStep(ToplevelPropagator *p, const Term_ *v) : propagator(p), var(v) {}
    void undo() override { propagator->undo_subst(var); }
    const Term_ *src() const override { return var; }
    const Term_ *dst() const override { return propagator->get_subst_value(var); }
    RewriteStep *new_copy() const override { return new ToplevelpropRewriteStep(propagator, var); }
    void destroy() override { delete this; }
    bool is_adhoc() const override { return false; }

    ToplevelPropagator *propagator;
    const Term_ *var;
};

} // namespace trux

// Link between the CDCL engine and the theory solvers. The manager owns six
// solvers in a fixed order (0 EUF, 1 LA, 2 BV, 3 FP, 4 arrays, 5 NA), hands
// every theory atom to the enabled solvers, every assigned theory literal to
// the solvers that asked for it (after a relevance filter), runs their cheap
// and complete checks, turns their conflicts, implied literals and lemmas
// into engine clauses, and combines them Nelson-Oppen style: shared terms
// (interface terms) are found as atoms are told, and after each full Boolean
// model the equalities between interface terms on which the theories'
// models disagree become new engine atoms. Equalities derived by congruence
// also travel directly between solvers through the equality hub.
//
// Plugging a theory solver in: construct it in make_theory_solver
// (theorysolvers.cpp) at its index and return it; the manager owns it from
// then on. A null answer leaves a placeholder of that name that never takes
// part. connect_theory_solvers runs once all six exist and builds the
// FP/BV combination, which the manager then owns. A
// solver then works through the TheorySolver interface alone: tell_atom
// says whether it wants an atom's values; is_alien decides which terms it
// shares with the others (interface terms, notify_interface_term);
// equal_in_model / build_model / get_model_value take part in combination
// and in the combined model; lemmas come with a LemmaResult.
//
// Calling order (by the engine): tell_atom for each new proxied term;
// new_decision_level / cancel_until mirror the engine's levels;
// do_assume for each new trail literal of a theory atom, then check_approx
// (or check_complete on a full assignment); then conflict / get_conflict,
// or has_lemmas / get_lemma, then get_next_implied (+ get_explanation);
// boolean_model_found on a full consistent assignment; push/pop of user
// backtrack points after the engine's own bookkeeping.
#pragma once

#include "smt/dpll/dplltheory.h"
#include "smt/proof/proofmanager.h"
#include "smt/terms/term.h"
#include "smt/theory/modelcomputer.h"
#include "smt/theory/theorysolver.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"
#include "smt/utils/reallocvector.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace trux {

class DpllSolver;
class TermManager;
class EufSolverInterface;
class CardinalityChecker;
class TheoryManager;
class TManagerModelComputer;
class FpBvDpllCombination;

namespace proof {
class TheoryCombinationChain;
}

// What a solver factory gets: the options, the term manager, the engine,
// the manager's logger, the solvers built so far (by index) and the
// manager's model computer.
struct TheorySolverContext {
    Configuration::Theory *config;
    TermManager *mgr;
    DpllSolver *dpll;
    Logger *logger;
    TheorySolver *solvers[6];
    arr::ModelComputer *model_computer;
};

// Builds the solver at index 1 to 5, or null when it is not available.
TheorySolver *make_theory_solver(TheorySolverContext &ctx, int index);
using TheorySolverFactory = TheorySolver *(*)(TheorySolverContext &ctx, int index);
// Runs after all six solvers exist: builds the FP/BV combination and
// connects the two solvers to it when the options ask for it (null
// otherwise); the caller owns the result.
FpBvDpllCombination *connect_theory_solvers(TheorySolverContext &ctx);
// The combination's logger and its deletion, for its owner (the manager
// does not see the combination's class).
void set_fp_bv_combination_logger(FpBvDpllCombination *c, Logger *l);
void delete_fp_bv_combination(FpBvDpllCombination *c);

class TheoryManager : public DpllTheoryInterface, public TheoryProofExporter {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, false) {}
    };
    // Thrown by the search when it has a Boolean model that the theories'
    // models do not extend to a model of their combination and it may not
    // add the interface equalities that would settle it: the answer is
    // unknown.
    class incomplete : public error {
    public:
        explicit incomplete(const std::string &msg) : error(msg) {}
    };

    static constexpr int NUM_SOLVERS = 6;
    enum { EUF = 0, LA = 1, BV = 2, FP = 3, ARR = 4, NA = 5 };

    struct TSolverIndexSet {
        uint16_t mask = 0;
        uint16_t count = 0;
    };

    // One entry of the theory-combination trail: the payload inline, then
    // the kind (0 told atom, 1 interface term, 2 mark bit, 3 position, 4
    // constant equality).
    struct TCombUndoFrame {
        int32_t num;          // kind 0: variable; kind 2: bit; kind 3: position
        const Term_ *term;    // kinds 1-4
        const Symbol *symbol; // kind 3
        uint8_t frame_kind : 4;
    };

    struct TSBasicStats {
        uint64_t total_calls = 0, complete_calls = 0, conflicts = 0, implications = 0, explanations = 0;
    };

    struct TLemmaInfo {
        TheorySolver *solver;
        void *handle;
    };

    struct ArgPos {
        const Symbol *symbol;
        int32_t position;
        bool operator==(const ArgPos &o) const { return symbol == o.symbol && position == o.position; }
    };
    struct ArgPos_hash_eq {
        size_t operator()(const ArgPos &p) const
        {
            return static_cast<size_t>(p.symbol->id + (static_cast<uint64_t>(static_cast<uint32_t>(p.position)) << 40));
        }
        bool operator()(const ArgPos &a, const ArgPos &b) const { return a == b; }
    };
    using ArgPosSet = hsh::HashSet<ArgPos, ArgPos_hash_eq, ArgPos_hash_eq>;

    // Walks one atom to find interface terms.
    class InterfaceTermDetector {
    public:
        explicit InterfaceTermDetector(TheoryManager *o) : owner(o) {}
        void init();
        int visit(const Term_ *t, bool preorder);
        void update_const_eqs();

        TheoryManager *owner;
        std::vector<const Term_ *> new_interface_terms;
        hsh::HashSet<const Term_ *> new_const_eqs;
        size_t trail_mark = 0;
        std::vector<TheorySolver *> euf_group, other_group;

    private:
        TheorySolver *owner_in(int group, const Term_ *t) const;
        void process_args(int group, const Term_ *t, bool positions);
        bool constant_like(const Term_ *t) const;
    };

    // Unordered pairs of ieq_candidates accepted by do_create_interface_equality,
    // in the set's iteration order: for each outer term, the terms after it.
    // A position is a bucket index and a node of the set.
    class InterfaceEqIterator {
    public:
        InterfaceEqIterator(TheoryManager *m, bool at_end);
        void adjust();
        InterfaceEqIterator &operator++();
        bool operator==(const InterfaceEqIterator &o) const
        {
            return outer.node() == o.outer.node() && inner.node() == o.inner.node();
        }
        bool operator!=(const InterfaceEqIterator &o) const { return !(*this == o); }
        std::pair<const Term_ *, const Term_ *> operator*() const { return current; }

    private:
        TheoryManager *mgr;
        hsh::HashSet<const Term_ *>::iterator outer;
        hsh::HashSet<const Term_ *>::iterator inner;
        std::pair<const Term_ *, const Term_ *> current;
    };

    // The factory builds solvers 1 to 5 (tests substitute their own).
    TheoryManager(Configuration::Theory *config, TermManager *mgr, DpllSolver *dpll,
                  TheorySolverFactory factory = make_theory_solver);
    ~TheoryManager() override;
    TheoryManager(const TheoryManager &) = delete;
    TheoryManager &operator=(const TheoryManager &) = delete;

    // --- setup ---------------------------------------------------------------
    TheorySolver *get_tsolver(const char *name) const;
    TheorySolver *get_solver(int index) const { return solvers[index]; }
    bool is_enabled(int index) const { return enabled[index] != 0; }
    EufSolverInterface *get_euf_solver() const;
    void set_logger(Logger *l);
    void set_termination_test(const TerminationTest *t);
    void set_polarity_checker(PolarityChecker *p);
    void set_classifier(itp::AtomClassifier *c);
    Logger &log(int level);
    const Configuration::Theory *get_config() const { return config; }

    // --- engine interface ----------------------------------------------------
    void tell_atom(const Term_ *term, int var) override;
    void retract_atom(const Term_ *term, int var) override;
    bool is_theory_atom(int var) const override
    {
        return var >= 0 && static_cast<size_t>(var) < non_theory_vars.size() && !non_theory_vars[var];
    }
    void do_assume(dpll::Lit lit, bool filter) override;
    // Whether the last assignment of `var` handed to the manager was held
    // back from the theory solvers (a ghost literal, or one of a polarity
    // the problem does not need): its value is then no fact of the theory
    // model, and the clauses hold whatever value the theories give the atom.
    bool held_back(int var) const override
    {
        return is_theory_atom(var) && static_cast<size_t>(var) < held_back_vars.size() && held_back_vars[var];
    }
    void check_approx() override;
    void check_complete() override;
    bool conflict() const override { return conflict_solver != -1; }
    void get_conflict(trux::ReallocVector<dpll::Lit> &out) override;
    proof::Proof *get_conflict_proof() override;
    bool get_explanation(dpll::Lit lit, bool required, trux::ReallocVector<dpll::Lit> &out) override;
    proof::Proof *get_implied_proof(dpll::Lit lit) override;
    dpll::Lit get_next_implied() override;
    bool has_lemmas() override;
    unsigned get_lemma(trux::ReallocVector<dpll::Lit> &out, bool *tracked, bool *permanent) override;
    proof::Proof *get_lemma_proof(unsigned id) override;
    void retract_lemma(unsigned id) override;
    void new_decision_level() override;
    void cancel_until(int level) override;
    void push_backtrack_point() override;
    void pop_backtrack_point() override;
    int boolean_model_found() override;
    void build_model() override;

    // --- debugging -------------------------------------------------------------
    void dump_tlemma(TheoryLit l, const std::vector<TheoryLit> &lits, bool negate);

    // --- statistics, proofs and interpolation --------------------------------
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> get_stats() const;
    ExternalProof *get_external_proof(ProofManager *m, dpll::proof::TheoryProof *p) override;
    const Term_ *get_theory_interpolant(itp::TheoryAtomClassifier *c, dpll::proof::TheoryProof *p);
    std::pair<dpll::proof::TheoryProof *, dpll::proof::TheoryProof *>
    split_mixed_proof(itp::TheoryAtomClassifier *c, dpll::proof::TheoryProof *p, itp::EqItpMap &m);
    std::pair<proof::TheoryCombinationChain *, proof::TheoryCombinationChain *>
    split_theory_combination_mixed_proof(itp::TheoryAtomClassifier *c, proof::TheoryCombinationChain *k,
                                         itp::EqItpMap &m);
    const Term_ *get_theory_combination_interpolant(itp::TheoryAtomClassifier *c, proof::TheoryCombinationChain *k);
    virtual bool optimization_set(opt::OptSearch *) { return false; }
    virtual void optimization_unset() {}
    virtual void optimization_is_sat(std::vector<opt::OptSearch *>::iterator, std::vector<opt::OptSearch *>::iterator)
    {
    }

    // --- theory combination ----------------------------------------------------
    void update_interface_terms(const Term_ *atom);
    int generate_interface_equalities(bool *added);
    InterfaceEqIterator interface_eq_begin() { return InterfaceEqIterator(this, false); }
    InterfaceEqIterator interface_eq_end() { return InterfaceEqIterator(this, true); }
    std::pair<const Term_ *, const Term_ *> do_create_interface_equality(const Term_ *a, const Term_ *b);
    bool check_same_args(const Term_ *a, const Term_ *b);
    bool get_interface_eqs_model(std::vector<const Term_ *> &eqs, int relax);
    bool tell_interface_equality_to_classifier(int var, const Term_ *eq);

    // --- models ----------------------------------------------------------------
    void do_build_model();
    const Term_ *get_model_value(const Term_ *t);
    const Term_ *do_get_model_value(const Term_ *t);
    // The non-linear solver's value for an exp or sine application at a
    // numeral, or for pi; null when it has none.
    const Term_ *get_approximate_value(const Term_ *t)
    {
        return enabled[NA] ? solvers[NA]->get_approximate_value(t) : nullptr;
    }
    TManagerModelComputer *get_model_computer() const { return model_computer; }

    // --- read access (tests, statistics) ----------------------------------------
    const hsh::HashSet<const Term_ *> &get_interface_terms() const { return interface_terms; }
    const hsh::HashMap<const Term_ *, TSolverIndexSet> &get_term_marks() const { return term_marks; }
    const hsh::HashMap<const Term_ *, ArgPosSet> &get_arg_positions() const { return arg_positions; }
    const hsh::HashSet<const Term_ *> &get_const_eqs() const { return const_eqs; }
    const hsh::HashSet<const Term_ *> &get_ieq_candidates() const { return ieq_candidates; }
    const TSBasicStats &get_basic_stats(int index) const { return stats[index]; }
    size_t num_var_entries() const { return non_theory_vars.size(); }
    bool wants_values(int var, int solver) const
    {
        return static_cast<size_t>(var) < var_solvers.size() && ((var_solvers[var] >> solver) & 1);
    }
    bool is_interface_eq_var(int var) const { return interface_eq_vars.count(var) != 0; }
    uint64_t get_necessary_ieqs() const { return necessary_ieqs; }
    uint64_t get_extra_ieqs() const { return extra_ieqs; }
    CardinalityChecker *get_cardinality_checker() const { return cardinality_checker; }
    bool interface_terms_changed_flag() const { return interface_terms_changed; }
    uint64_t get_interface_eq_batch_limit() const { return interface_eq_batch_limit; }

private:
    friend class TManagerModelComputer;
    friend class InterfaceEqIterator;

    // Whether the configuration turns solver `index` on.
    bool theory_enabled(int index) const;
    TheoryLit to_tlit(dpll::Lit l) const;
    dpll::Lit to_lit(TheoryLit l) const;
    bool filtered(dpll::Lit l, int var) const;
    bool model_generation() const;
    bool interpolation() const;
    void undo_frame(const TCombUndoFrame &f);
    void become_interface_term(const Term_ *t, std::vector<const Term_ *> *discovered);
    void set_mark(const Term_ *t, int bit);
    void record_const_eq(const Term_ *eq, hsh::HashSet<const Term_ *> *fresh);
    void add_position(const Term_ *t, const Symbol *f, int32_t pos);
    void mark_new_ieq_var(int v, const Term_ *eq, bool eager);
    void classify_new_atom(int v, const Term_ *atom, const Term_ *origin);
    void colour_equality(itp::TheoryAtomClassifier *c, const Term_ *eq);
    unsigned next_lemma_number();

    Configuration::Theory *config;
    TermManager *term_manager;
    DpllSolver *dpll;
    Logger *logger;
    bool owns_logger;
    const TerminationTest *termination_test = nullptr;
    PolarityChecker *polarity_checker = nullptr;
    TheoryEqPropagator *eq_propagator = nullptr;
    std::vector<bool> non_theory_vars;
    TheorySolver *solvers[NUM_SOLVERS];
    uint8_t enabled[NUM_SOLVERS];
    std::vector<uint8_t> var_solvers;
    // Per engine variable: its last assigned literal was held back by
    // do_assume (see held_back).
    std::vector<bool> held_back_vars;
    int conflict_solver = -1;
    std::vector<TheoryLit> scratch_lits;
    uint64_t next_implied_solver = 0;
    hsh::HashMap<TheoryLit, int> implied_by;
    unsigned next_lemma_id = 1;
    ReallocVector<unsigned> free_lemma_ids;
    TheorySolver *lemma_source = nullptr;
    hsh::HashMap<uint64_t, TLemmaInfo> lemmas;
    int dump_counter = 1;

    InterfaceTermDetector detector;
    TermVisitor<InterfaceTermDetector> detector_walker;
    hsh::HashSet<const Term_ *> interface_terms;
    // Rebuilt by every generation call: the terms between which equalities
    // are sought (EUF representatives with equality propagation).
    hsh::HashSet<const Term_ *> ieq_candidates;
    hsh::HashMap<const Term_ *, TSolverIndexSet> term_marks;
    hsh::HashMap<const Term_ *, ArgPosSet> arg_positions;
    hsh::HashSet<const Term_ *> const_eqs;
    hsh::HashMap<const Term_ *, hsh::HashSet<const Term_ *>> const_eq_index;
    hsh::HashSet<int> interface_eq_vars;
    ReallocVector<int> eager_lits; // scratch of get_lemma
    bool creating_interface_eqs = false;
    // check_same_args accepts every pair (set while interface equalities
    // are off and arrays take part; see generate_interface_equalities).
    bool scan_all_pairs = false;
    bool interface_terms_changed = true;
    uint64_t interface_eq_batch_limit;
    std::vector<TCombUndoFrame> tcomb_trail;
    std::vector<TSBasicStats> stats;
    uint64_t necessary_ieqs = 0, extra_ieqs = 0;
    itp::AtomClassifier *classifier = nullptr;
    TManagerModelComputer *model_computer = nullptr;
    CardinalityChecker *cardinality_checker = nullptr;
    FpBvDpllCombination *fp_bv_combination = nullptr;
};

// The manager's side of what the array solver asks while it builds its
// model.
class TManagerModelComputer : public arr::ModelComputer {
public:
    TManagerModelComputer(TheoryManager *m, unsigned arr_index) : owner(m), arr_index(arr_index) {}
    bool compute() override;
    const Term_ *operator()(const Term_ *t) override;
    void notify(const Term_ *t) override;
    int get_hint(const Term_ *t) override;
    const Term_ *get_base_array_value(const Type *array_sort) override;
    bool is_alien_type(TheorySolver *s, const Symbol *f);

private:
    // The manager sets stale after a full Boolean model that gave no
    // interface equality to backjump on.
    friend class TheoryManager;

    TheorySolver *pick_solver(const Term_ *t);

    TheoryManager *owner;
    bool stale = false;
    unsigned arr_index;
    hsh::HashMap<const Type *, const Term_ *> type_probes;
};

} // namespace trux

// The CDCL engine of the SMT solver: two watched literals with blockers,
// VSIDS branching with phase saving, first-UIP learning with minimisation,
// geometric/Luby/agility/Glucose restarts, LBD-based learnt clause
// reduction, theory hooks (lazy explanations, lemmas), backtrack points as
// guard literals and assumptions.
//
// Incremental life cycle:
//
//   [root] --push_backtrack_point--> [k open points] --pop--> [k-1 points]
//      \__ add_clause_inplace / solve(assumptions) at any depth __/
//
// Between solves the trail holds exactly the guard literals of the open
// points (levels 1..k). Once an empty clause is derived under k points
// (unsat_depth = k), every solve answers false until a pop drops below k.
#pragma once

#include "smt/dpll/allsathook.h"
#include "smt/dpll/dpllclause.h"
#include "smt/dpll/dplltheory.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"
#include "smt/utils/heap.h"
#include "smt/utils/reallocvector.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <utility>
#include <span>
#include <vector>

namespace trux {

class Logger;
class TermManager;
namespace dpll {
class GhostFilter;
class DpllPreprocessor;
}
class TerminationTest;
struct Term_;
namespace proof {
class Proof;
}
namespace opt {
class OptSearch;
}

class DpllSolver {
public:
    using Lit = dpll::Lit;
    using Clause = dpll::Clause;

    class interrupted : public Exception {
    public:
        explicit interrupted(const std::string &msg = "interrupted") : Exception(msg, false) {}
    };

    struct Watch {
        Lit blocker;
        uintptr_t cref; // clause pointer, bit 0 set for two-literal clauses
        Clause *clause() const { return reinterpret_cast<Clause *>(cref & ~uintptr_t(1)); }
        bool binary() const { return cref & 1u; }
    };

    struct Stats {
        uint64_t solves = 0, searches = 0, decisions = 0, random_decisions = 0, propagations = 0,
                 theory_propagations = 0, watched_clauses_visited = 0, binary_watched_clauses_visited = 0,
                 conflicts = 0, theory_conflicts = 0;
        uint64_t unused1 = 0, unused2 = 0, unused3 = 0, unused4 = 0;
        double unused5 = 0.0;
    };

    // Order of theory clauses: unassigned literals first (by code), then
    // assigned ones from the most recently assigned to the oldest.
    struct TheoryClauseLitLess {
        const DpllSolver *s;
        bool operator()(Lit a, Lit b) const;
    };

    // The branching order: a before b when a's activity is greater, or
    // the activities are equal and a < b. The branching heap is the indexed
    // heap of the utilities under this order; a variable absent from it has
    // the position Heap<VarOrderLt>::NO_IDX.
    struct VarOrderLt {
        const std::vector<double> *activity;
        VarOrderLt(const std::vector<double> *act) : activity(act) {}
        bool operator()(int a, int b) const
        {
            double x = (*activity)[a], y = (*activity)[b];
            return x > y || (x == y && a < b);
        }
    };
    using VarHeap = Heap<VarOrderLt>;

    DpllSolver(Configuration::Dpll *config, TermManager *term_manager);
    virtual ~DpllSolver();
    DpllSolver(const DpllSolver &) = delete;
    DpllSolver &operator=(const DpllSolver &) = delete;

    void set_theory_manager(DpllTheoryInterface *tm);
    void set_logger(Logger *l, const char *section, const char *prefix);
    void set_termination_test(const TerminationTest *t) { termination_test = t; }
    Logger &get_logger() { return *logger; }
    TermManager *get_term_manager() const { return term_manager; }

    // --- virtual interface ---
    virtual bool make_proxy(const Term_ *t, int *out);
    virtual Clause *add_clause_inplace(std::vector<Lit> &lits, bool theory_lemma = false, bool tell_ghost_filter = true);
    virtual bool solve(bool leave_trail) { return solve(std::vector<Lit>(), leave_trail); }
    virtual bool solve() { return solve(false); }
    // Enumerates the models projected on the important variables (empty:
    // every variable that stands for a term), reporting only values equal
    // to polarity unless it is l_Undef. Returns the number of reports, -2
    // when there are no variables.
    // Enumerates the models over the important variables, under the
    // assumptions (kept in every solve of the enumeration). A guard literal
    // (not -1) joins every blocking clause, so that the blocking ends with
    // the level it guards (a shallow level's label).
    virtual int allsat(AllSatModelFoundHook *hook, const std::vector<int> &important, lbool polarity,
                       const std::vector<Lit> &assumptions = {}, Lit guard = -1);
    virtual int push_backtrack_point();
    virtual int pop_backtrack_point();
    virtual int next_var() const { return static_cast<int>(assigns.size()); }
    virtual void build_model();
    virtual void set_frozen(int v, bool flag);
    dpll::DpllPreprocessor *get_preprocessor() const { return preprocessor; }
    virtual int new_var();
    virtual int pop_var();
    virtual void check_theory(bool approx);
    virtual bool enqueue_theory_implications();
    virtual lbool add_theory_lemmas();
    virtual Lit pick_branch_lit();
    virtual void cancel_until(size_t level);
    virtual bool solve(const std::vector<Lit> &assumps, bool leave_trail);
    virtual bool solve(const std::vector<Lit> &assumps) { return solve(assumps, false); }
    virtual void remove_clauses_containing(int var);

    // --- search ---
    lbool solve_limited(const std::vector<Lit> &assumps, uint64_t conflict_budget, uint64_t propagation_budget,
                        uint64_t decision_budget, bool leave_trail = false);
    lbool do_solve(const std::vector<Lit> &assumps, bool leave_trail);
    void reset_var_order();
    void add_preferred_for_branching(int v) { preferred_vars.push_back(v); }
    void clear_preferred_for_branching() { preferred_vars.clear(); }
    const ReallocVector<int> &get_preferred_vars() const { return preferred_vars; }
    // The pseudo-random state, for callers that draw from the same
    // sequence and store the state back.
    uint64_t get_random_state() const { return random_seed; }
    void set_random_state(uint64_t s) { random_seed = s; }
    void set_polarity(int v, lbool b) { polarity[v] = b; }
    // Initial phases taken from the polarity of atoms (clause sink).
    bool initial_phase_from_polarity() const { return config->branching_initial_phase == 2; }
    // The options the engine runs with (their record sits in the whole
    // configuration, reachable through its parent link).
    const Configuration::Dpll *get_config() const { return config; }
    void set_phase_cache(int v, lbool b) { phase_cache[v] = b.value(); }
    void set_decision_var(int v, bool flag);
    bool is_decision_var(int v) const { return decision_flags[v] != 0; }
    // Puts a decision variable back into the branching order.
    void reinsert_decision_var(int v)
    {
        if (decision_flags[v] && !branch_heap.in_heap(v)) branch_heap.insert(v);
    }
    Stats get_stats() const { return stats; }

    // --- clauses ---
    bool do_add_clause(std::vector<Lit> &lits, Clause **out, bool may_drop_false);
    bool do_add_clause(std::vector<Lit> &lits) { return do_add_clause(lits, nullptr, true); }

    // --- theory ---
    int proxy_for_term(const Term_ *t) const;
    const Term_ *var_term(int v) const { return static_cast<size_t>(v) < var_terms.size() ? var_terms[v] : nullptr; }
    void unproxy(int v);
    void set_problem_var(int v, bool flag);
    bool is_problem_var(int v) const { return static_cast<size_t>(v) < problem_vars.size() && problem_vars[v]; }
    // Variables whose atoms were first brought in by a theory lemma.
    void set_lemma_var(int v);
    bool is_lemma_var(int v) const { return static_cast<size_t>(v) < lemma_vars.size() && lemma_vars[v]; }
    Clause *get_theory_conflict();
    Clause *get_theory_reason(Lit l, bool eager);
    bool pending_theory_lemmas();
    unsigned next_theory_lemma(ReallocVector<Lit> &lits, bool *tracked, bool *permanent);

    // --- backtrack points, assumptions, models ---
    lbool search_btpoints();
    void get_backtrack_points(std::vector<int> &out) const;
    size_t num_backtrack_points() const { return btpoint_lits.size(); }
    void set_decision_var_dep(int a, int d);
    void analyze_final(Lit p, ReallocVector<Lit> &out);
    bool model_is_good(bool partial) const;
    size_t minimize_model();
    lbool get_model_value(int v) const { return static_cast<size_t>(v) < model.size() ? model[v] : l_Undef; }
    const ReallocVector<Lit> &get_conflict() const { return conflict; }
    // The assumptions of the current (or last) solve.
    const ReallocVector<Lit> &get_assumptions() const { return assumptions; }
    // Theory lemmas kept when dpll.store_tlemmas is on.
    const ReallocVector<Clause *> &get_stored_theory_lemmas() const { return stored_tlemmas; }
    int get_unsat_depth() const { return unsat_depth; }

    // --- clause database ---
    bool simplify();
    uint32_t reduce_db();
    void remove_satisfied(ReallocVector<Clause *> &list, int pivot);
    bool remove_clause(Clause *c, bool retract);
    size_t remove_clauses(const hsh::HashSet<const Clause *> &set);
    size_t remove_learnt_clauses();

    // --- read access for tests, dumps and the environment ---
    lbool value(int v) const { return assigns[v]; }
    lbool value_lit(Lit l) const { return assigns[dpll::var(l)] ^ static_cast<bool>(dpll::sign(l)); }
    int decision_level() const { return static_cast<int>(level_starts.size()); }
    int var_level(int v) const { return level[v]; }
    int var_trail_pos(int v) const { return trail_pos[v]; }
    dpll::GhostFilter *get_ghost_filter() const { return ghost_filter; }
    Clause *var_reason(int v) const { return reason[v]; }
    const ReallocVector<Lit> &get_trail() const { return trail; }
    const ReallocVector<Clause *> &get_problem_clauses() const { return problem_clauses; }
    const ReallocVector<Clause *> &get_learnt_clauses() const { return learnt_list; }
    const ReallocVector<Clause *> &get_pending_clauses() const { return pending_clauses; }
    Clause *get_theory_reason_placeholder() const { return theory_reason_placeholder; }
    double var_activity(int v) const { return activity[v]; }
    const ReallocVector<Lit> &get_learnt_buffer() const { return learnt_buffer; }

    // --- resolution proofs ---
    void set_proof_logging(bool b) { proof_logging = b; }
    bool get_proof_logging() const { return proof_logging; }
    // The store takes over the caller's reference; an entry is replaced.
    void store_proof(Clause *c, proof::Proof *p);
    void store_hyp_proof(Clause *c);
    // Borrowed; null (and an empty entry) when the clause has none.
    proof::Proof *get_proof_of(const Clause *c);
    void delete_proof(Clause *c);
    void create_assumption_proof(Lit l);
    void build_toplevel_conflict_proof(Clause *c);
    void build_toplevel_conflict_proof(Lit p);
    // Borrowed; null when there is none.
    proof::Proof *get_unsat_proof();
    bool check_unsat_proof(proof::Proof *, std::vector<Lit> *) { return true; }
    std::ostream &print_proof(std::ostream &out);

    // --- dumps ---
    std::ostream &dump_trail(std::ostream &out, bool skip_termless);
    std::ostream &dump_trail(bool skip_termless);
    std::ostream &debug_dump(std::ostream &out);
    std::ostream &debug_dump();
    void debug_dump(const char *filename);
    // The trail as an SMT-LIB 2 script: declarations, one assertion per
    // trail literal (connectives abstracted by fresh constants; with
    // atoms_only they and Boolean variables are left out), then
    // (check-sat). With mark_ghosts, a literal that the ghost filter finds
    // a ghost is commented out.
    void dump_trail_smtlib(std::ostream &out, bool atoms_only, bool mark_ghosts);
    void dump_trail_smtlib(bool atoms_only, bool mark_ghosts);
    void dump_bool_model();
    void verify_model();

    // Unimplemented hooks of this engine.
    virtual void optimization_set(const std::vector<opt::OptSearch *> &searches);
    virtual void optimization_unset();
    virtual size_t learnt_clauses() const;
    virtual size_t get_conflicts() const;

    // A proxy that stands for a Boolean value only: the theories are not
    // told of the term (its meaning is given by clauses of its own, as for
    // an atom the constraint encoder replaces).
    virtual bool make_boolean_proxy(const Term_ *t, int *out);

protected:
    lbool search();
    Clause *propagate();
    // Assigns p with reason from (null for decisions and assumptions) at the
    // current level; an eliminated variable that has not reappeared keeps
    // no value. The watch list of p is asked for now: propagation reaches it
    // shortly after.
    void unchecked_enqueue(Lit p, Clause *from)
    {
        int v = dpll::var(p);
        if (preprocessor && eliminated_quiet(v)) return;
        __builtin_prefetch(&watches[p]);
        set_value(p);
        level[v] = decision_level();
        reason[v] = from;
        trail_pos[v] = static_cast<int>(trail.size());
        trail.push_back(p);
    }
    void new_decision_level();
    bool backjump_and_learn(Clause *confl, bool theory);
    bool allsat_backjump_and_learn();
    void analyze(Clause *confl, ReallocVector<Lit> &out_learnt, int &out_btlevel);
    bool add_pending_units();
    void attach_clause(Clause *c);
    void detach_clause(Clause *c);
    bool locked(const Clause *c) const;
    void var_bump_activity(int v);
    void clause_bump_activity(Clause *c);
    void update_agility(Lit l);
    unsigned compute_lbd(const Lit *lits, size_t n);
    Clause *make_theory_clause(ReallocVector<Lit> &lits, bool negate, bool learnt);
    Lit scope_literal(std::span<const Lit> lits) const;
    void sort_theory_clause(std::span<Lit> lits) const;
    void sort_theory_clause_lits(Lit *lits, size_t n) const;
    // An eliminated variable whose assignments are ignored (none has
    // reappeared in a new clause).
    bool eliminated_quiet(int v) const;
    double drand();
    uint32_t rand_step();
    bool lit_removable(Lit q, uint32_t abstract_levels, bool keep_root);
    int open_levels() const { return static_cast<int>(level_starts.size()); }
    int nbt() const { return static_cast<int>(btpoint_lits.size()); }
    bool log_on(int level) const;
    Logger &log(int level);

    // Collaborators
    Configuration::Dpll *config;
    TermManager *term_manager;
    DpllTheoryInterface *theory_manager = nullptr;
    Logger *logger = nullptr;
    bool owns_logger = false;
    const char *log_section = "DPLL";
    const char *log_prefix = "";
    const TerminationTest *termination_test = nullptr;
    dpll::GhostFilter *ghost_filter = nullptr;
    dpll::DpllPreprocessor *preprocessor = nullptr;
    friend class dpll::DpllPreprocessor;

    // The arrays of clause pointers, literals and integers grow through
    // xrealloc (ReallocVector): an exhausted heap is a std::bad_alloc.

    // Clause database
    ReallocVector<Clause *> problem_clauses, learnt_list, pending_clauses, learnt_units, stored_tlemmas;
    int next_clause_id = 0;
    Clause *theory_reason_placeholder = nullptr;
    uint64_t problem_literals = 0, learnt_literals = 0, learnt_tlemmas = 0;

    // Assignment
    std::vector<lbool> assigns;
    // The value of each literal code, lit_values[l] == value_lit(l) bit for
    // bit (an unassigned variable's two codes hold 2 and 3), so that the
    // propagation loop reads a literal's value with one load. Every write of
    // `assigns` goes through set_value / clear_value, which keep both.
    std::vector<lbool> lit_values;
    void set_value(Lit p)
    {
        assigns[dpll::var(p)] = lbool(static_cast<uint8_t>(dpll::sign(p)));
        lit_values[p] = l_True;
        lit_values[dpll::neg(p)] = l_False;
    }
    void clear_value(int v)
    {
        assigns[v] = l_Undef;
        lit_values[2 * v] = l_Undef;
        lit_values[2 * v + 1] = l_Undef ^ true;
    }
    ReallocVector<int> level;
    ReallocVector<Clause *> reason;
    ReallocVector<int> trail_pos;
    mutable ReallocVector<uint64_t> clause_sort_keys; // scratch of sort_theory_clause_lits
    std::vector<double> activity;
    std::vector<lbool> polarity;
    std::vector<uint8_t> phase_cache, decision_flags, analysis_marks;
    std::vector<bool> problem_vars, lemma_vars;
    std::vector<const Term_ *> var_terms;
    // Per literal code, the watches of the clauses to visit when it becomes
    // true.
    std::vector<ReallocVector<Watch>> watches;
    ReallocVector<Lit> trail;
    ReallocVector<int> level_starts;
    size_t propagation_head = 0;
    size_t theory_head = 0;
    ReallocVector<size_t> theory_heads;
    ReallocVector<Lit> assumptions;

    // Branching
    VarHeap branch_heap;
    ReallocVector<int> preferred_vars, skipped_ghost_vars;
    double var_bump = 1.0;
    uint64_t random_seed;

    // Learning
    double clause_bump = 1.0;
    ReallocVector<Lit> learnt_buffer, marks_to_clear, last_level_lits;
    // Scratch of lit_removable: the path of the walk (literal, next reason
    // position) and the literals found not implied in this analysis.
    std::vector<std::pair<Lit, uint32_t>> redundancy_stack;
    ReallocVector<Lit> failed_lits;
    ReallocVector<int> lbd_stamps;
    int lbd_stamp = 1;
    unsigned lbd_count = 0;

    // Restarts
    int restart_strategy;
    double restart_limit = 0.0;
    int luby_index = 0, luby_unit = 0;
    double agility = 0.0;
    ReallocVector<uint32_t> lbd_queue;
    size_t lbd_queue_capacity = 0, lbd_queue_count = 0, lbd_queue_head = 0, lbd_queue_tail = 0;
    uint64_t lbd_queue_sum = 0;
    double lbd_sum = 0.0;

    // Database reduction
    uint64_t reduce_interval = 20000, reduce_interval_inc = 500, reduce_step = 1, max_learnts = 0;
    double max_learnts_growth = 1.1, reduce_fraction = 0.5;
    int64_t simplify_trail_mark = -1, simplify_prop_budget = 0;

    // Budgets
    bool budgets_on = false;
    uint64_t conflict_budget = 0, decision_budget = 0, propagation_budget = 0;
    uint64_t solve_conflicts = 0, solve_decisions = 0, solve_propagations = 0;

    // Status
    int unsat_depth = -1;
    std::vector<lbool> model;
    ReallocVector<Lit> conflict;
    bool searched = false;
    bool preprocessed_this_solve = false;
    bool allsat_mode = false;
    AllSatModelFoundHook *allsat_hook = nullptr;
    ReallocVector<int> allsat_important;
    lbool allsat_polarity = l_Undef;
    int allsat_count = 0;
    Lit allsat_guard = -1;
    std::vector<TheoryLit> allsat_model_lits;
    bool drop_satisfied_clauses;
    bool proof_logging = false;
    hsh::HashMap<int, proof::Proof *> proof_store;
    proof::Proof *unsat_proof = nullptr;
    bool unsat_proof_simplified = false;
    proof::Proof *learnt_proof = nullptr;

    // Incrementality
    ReallocVector<Lit> btpoint_lits;
    hsh::HashSet<int> btpoint_vars;
    ReallocVector<int> btpoint_clause_ids;
    ReallocVector<size_t> btpoint_tlemma_counts;
    hsh::HashMap<int, ReallocVector<int>> decision_deps;
    std::vector<std::pair<int, int>> decision_deps_trail;
    std::vector<std::pair<Lit, Clause *>> root_rebuild;
    hsh::HashMap<const Term_ *, int> term_vars;
    hsh::HashMap<int, unsigned> lemma_ids;

    // Scratch for theory clauses
    ReallocVector<Lit> theory_lits;

    Stats stats;
};



} // namespace trux

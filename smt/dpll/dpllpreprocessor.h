// SAT-level preprocessor of the CDCL engine: backward subsumption,
// self-subsuming strengthening and bounded variable elimination, worked in
// place on the engine's own clauses, watches and assignment, and built for
// incremental use (clauses arriving between and during searches, backtrack
// points, theory lemmas bringing eliminated variables back).
//
// Clause states (kept in the clause's preprocessor word):
//   active (A)   part of the problem: watched, in the occurrence lists
//   inactive (N) removed by eliminating a variable, kept in its saved lists
//   ignored (I)  satisfied or subsumed only under an open backtrack point
//   locked (L)   satisfied and the reason of an assignment: still watched
//   dropped (D)  gone for good
// References: one for the clause's home list (the engine's problem list, a
// saved list or an ignored list), one per occurrence-list entry, one per
// subsumption-queue entry, one per resolvent of an elimination step.
#pragma once

#include "smt/dpll/dpllclause.h"
#include "smt/dpll/dpllocclists.h"
#include "smt/utils/configuration.h"
#include "smt/utils/heap.h"
#include "smt/utils/reallocvector.h"

#include <cstdint>
#include <vector>

namespace trux {

class DpllSolver;

namespace dpll {

class DpllPreprocessor {
public:
    enum State : uint32_t { ACTIVE = 0, INACTIVE = 1, IGNORED = 2, LOCKED = 3, DROPPED = 4 };

    class RewriteStep {
    public:
        virtual ~RewriteStep() {}
        virtual int type() const = 0;
        virtual void extend_model_based_on_this_rewrite() = 0;
        bool valid = true;
    };

    class VariableEliminationStep : public RewriteStep {
    public:
        VariableEliminationStep(DpllPreprocessor *p, int v) : preprocessor(p), var(v) {}
        ~VariableEliminationStep() override;
        int type() const override { return 2; }
        void extend_model_based_on_this_rewrite() override;
        bool resolvants_satisfied() const;
        bool saved_clause_satisfied() const;

        DpllPreprocessor *preprocessor;
        int var;
        bool was_decision = true; // the variable's decision flag before elimination
        ReallocVector<Clause *> resolvents;
    };

    struct Stats {
        uint64_t reeliminated = 0, not_reeliminated = 0, did_not_reappear = 0, eliminated_vars = 0,
                 elimination_calls = 0, reelimination_calls = 0, dropped_inactive_or_ignored = 0,
                 clauses_removed = 0, clauses_added = 0, merges = 0, strengthened_clauses = 0, subsumptions = 0,
                 full_subsumption_checks = 0, half_subsumption_checks = 0;
    };

    DpllPreprocessor(Configuration::Dpll::Preprocessor *config, DpllSolver &solver);
    ~DpllPreprocessor();
    DpllPreprocessor(const DpllPreprocessor &) = delete;
    DpllPreprocessor &operator=(const DpllPreprocessor &) = delete;

    // --- queries -----------------------------------------------------------------
    void set_frozen(int v, bool flag) { frozen[v] = flag; }
    bool is_frozen(int v) const { return frozen[v]; }
    bool is_bt_point(int v) const;
    bool has_been_eliminated(int v) const { return v < static_cast<int>(elim_index.size()) && elim_index[v] != -1; }
    // An eliminated variable occurred in a clause that became active.
    bool has_reappeared() const { return first_reappeared != -1; }
    bool is_pending_unit_clause(int v) const;
    int get_number_of_active_occurences(int v) const { return occ_count[2 * v] + occ_count[2 * v + 1]; }
    bool is_pending(const Clause &c) const;
    bool is_unit(const Clause &c) const;
    bool should_drop_learnt_clause(const Clause &c) const;
    static uint32_t state_of(const Clause &c) { return c.extended() ? c.pp_state() : ACTIVE; }
    const Stats &get_stats() const { return stats; }
    size_t num_eliminated() const;

    // --- clause intake --------------------------------------------------------------
    void tell_clause(Clause *c);
    // Records that a clause about to be added mentions eliminated variables,
    // so that assignments the addition makes to them are kept.
    void note_reappearance(const Lit *lits, size_t n);
    void retract_clause(Clause *c);

    // --- runs -------------------------------------------------------------------------
    bool boolean_preprocessing();
    bool perform_reelimination();
    // Re-tests every elimination against a conflict clause c: a step whose
    // variable occurs in c is brought back, every other one is re-eliminated
    // when that still pays; the queue keeps the steps that stay.
    void refine_formula_on_conflict(const Clause &c);
    void extend_model();
    void mark_satisfied_clauses_as_dropped();
    void clean_dirty_occurrences();
    void clean_solver_database();
    void clean_learnt_clauses(ReallocVector<Clause *> &learnts);
    bool backward_subsumption_check();
    void gather_touched_clauses();

    // --- backtrack points and variables ------------------------------------------
    void push_backtrack_point() { ignored_clauses.emplace_back(); }
    void pop_backtrack_point();
    void flush_model_reconstruction_stack();
    void new_var();
    void pop_var();
    // Zeroes the counters that describe one preprocessing run (the others
    // are reset by perform_reelimination or count over the whole life).
    void reset_elimination_stats();

    // Diagnostics (not on the solving path).
    bool watches_correct() const;
    bool no_outstanding_units() const;
    void print_stats(double seconds, bool unsat);

private:
    // Deletion test of the occurrence lists: an entry whose clause has left
    // the active state is dropped, and its reference is given up.
    struct OccursDeleted {
        DpllPreprocessor *preprocessor;
        bool operator()(Clause *c) const
        {
            if (state_of(*c) == ACTIVE)
                return false;
            preprocessor->release(c);
            return true;
        }
    };
    using ClauseList = ReallocVector<Clause *>;

    bool has_one_open_literal(const Clause &c) const;
    int check_satsified(const Clause &c, int &level, Lit &unit) const;
    bool locked(const Clause &c) const;
    void set_state(Clause *c, uint32_t s);
    void release(Clause *c) { c->destroy(); }
    void clean(Lit l) { occurs.clean(l); }
    void mark_dirty(Lit l) { occurs.smudge(l); }
    void update_elim_heap(int v);
    void add_to_subsumption_queue(Clause &c);
    void add_to_occurence_and_update_following_clause_addition(Clause *c);
    void updates_occurence_stats_following_clause_removal(Clause *c);
    void add_clause_to_problem(Clause *c);
    bool add_pending_shortend_clauses();

    void make_active_clause_inactive(Clause *c, bool rel);
    void make_active_clause_dropped(Clause *c, bool rel);
    void make_active_clause_ignored(Clause *c, size_t level, bool rel);
    void make_active_clause_locked(Clause *c, size_t level, bool rel);
    void make_inactive_clause_dropped(Clause *c);
    void make_inactive_clause_ignored(Clause *c, size_t level);
    bool make_inactive_clause_active(Clause *c);
    void make_ignored_clause_dropped(Clause *c);
    void make_ignored_clause_active(Clause *c);
    void make_locked_clause_active(Clause *c);

    bool strenghten_clause(Clause *c, Lit l);
    bool boolean_preprocessing_loop();
    bool eliminate(int v);
    bool test_merge(const Clause &p, const Clause &n, int v, uint64_t &size) const;
    int merge(const Clause &p, const Clause &n, int v, std::vector<Lit> &lits);
    Clause *make_resolvent(const Clause &p, const Clause &n, const std::vector<Lit> &lits, int state);
    void add_resolvant(Clause *r);
    void extend_model_with_assignment(Lit l);
    bool reeliminate(VariableEliminationStep &s, bool force, bool &conflict);
    bool return_saved_clauses(int v);
    void flush_elimination_queue();
    void flush_pending_shortend_clauses(int a);
    void flush_subsumption_queue_of_clauses_to_be_deleted(int a);
    void flush_occurence_and_remove_references_containing(int a);
    void delete_resolvents_containing(int a);
    void delete_saved_clauses_containing(int a);
    template <class List>
    void release_clauses_of_scope(List &list, int a);
    void update_ignored_clauses_following_a_pop(int a);

    // Elimination heap order: the cheaper variable first, the cost of v being
    // occ_count(2v) * occ_count(2v+1) as a signed 32-bit product. A variable
    // removed by a pop may still sit in the heap; it costs 0 until the index
    // is created again.
    struct ElimLt {
        const ReallocVector<int> *occ_count;
        int32_t cost(int v) const
        {
            if (static_cast<size_t>(2 * v + 1) >= occ_count->size())
                return 0;
            const int64_t p = static_cast<int64_t>((*occ_count)[2 * v]) * (*occ_count)[2 * v + 1];
            return static_cast<int32_t>(p);
        }
        bool operator()(int a, int b) const { return cost(a) < cost(b); }
    };
    bool eligible(int v) const;

    Configuration::Dpll::Preprocessor *config;
    DpllSolver &solver;
    OccLists<int, ClauseList, OccursDeleted> occurs{OccursDeleted{this}};
    Stats stats;
    uint64_t trail_head = 0;
    int first_reappeared = -1, last_reappeared = -1;
    int recent_vars_start = -1;
    ReallocVector<int> occ_count;
    Heap<ElimLt> elim_heap{ElimLt{&occ_count}};
    std::vector<VariableEliminationStep *> elimination_queue;
    std::vector<ClauseList> saved_pos, saved_neg;
    std::vector<ReallocVector<Clause *>> ignored_clauses;
    ReallocVector<int> elim_index;
    ReallocVector<Clause *> pending_unit_clauses, pending_shortend_clauses;
    ReallocVector<Clause *> subsumption_queue;
    ReallocVector<Clause *> unit_resolvents;
    std::vector<RewriteStep *> model_reconstruction_stack;
    std::vector<bool> frozen, elim_blocked, touched;
    int64_t grow_limit, clause_size_limit, subsumption_size_limit;
};

} // namespace dpll
} // namespace trux

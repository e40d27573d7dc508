// Occurrence lists of candidate literals over told clauses, answering
// whether a literal's value matters: a literal is a ghost when each of its
// clauses already has another true literal assigned earlier; a variable is
// a ghost when each clause with either of its literals is satisfied.
// Every list entry (and every retracted lemma kept for undo) holds one
// clause reference; changes made inside backtrack points are undone by pop.
#pragma once

#include "smt/dpll/dpllclause.h"
#include "smt/utils/hashtable.h"

#include <cstdint>
#include <vector>

namespace trux {

class DpllSolver;
class DpllTheoryInterface;

namespace dpll {

class GhostFilter {
public:
    GhostFilter(const DpllSolver *solver, bool all_vars);
    ~GhostFilter();
    GhostFilter(const GhostFilter &) = delete;
    GhostFilter &operator=(const GhostFilter &) = delete;

    void set_theory_manager(const DpllTheoryInterface *tm) { theory_manager_ = tm; }
    void tell_clause(Clause *c);
    bool is_ghost(Lit l, bool check_never) const;
    bool is_ghost(int var) const;
    const std::vector<Clause *> *get_clauses_of(Lit l) const
    {
        return static_cast<size_t>(l) < occurrences_.size() ? &occurrences_[l] : nullptr;
    }
    void retract_lemma(Clause *c);
    void set_never_ghost(int var);
    void push_backtrack_point() { undo_trail_.push_back(1); }
    void pop_backtrack_point();

private:
    bool candidate(int var) const;
    bool is_true(Lit l) const;

    const DpllSolver *solver_;
    const DpllTheoryInterface *theory_manager_ = nullptr;
    bool all_vars_;
    std::vector<std::vector<Clause *>> occurrences_;
    hsh::HashSet<int> never_ghost_;
    hsh::HashSet<const Clause *> retracted_;
    hsh::HashSet<const Clause *> to_drop_;
    // 1: backtrack point; even 2v: v marked never-ghost; other odd values:
    // a told clause's address with bit 0 set.
    std::vector<uint64_t> undo_trail_;
};

} // namespace dpll
} // namespace trux

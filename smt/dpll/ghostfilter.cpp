// Ghost-literal filter: occurrence lists, the two ghost tests, retraction
// of deleted lemmas and undo at backtrack points.
#include "smt/dpll/ghostfilter.h"

#include "smt/dpll/dpllsolver.h"

namespace trux::dpll {

GhostFilter::GhostFilter(const DpllSolver *solver, bool all_vars) : solver_(solver), all_vars_(all_vars) {}

GhostFilter::~GhostFilter()
{
    // Gives back one reference for each retracted lemma and one for each list entry. The undo
    // trail holds bare addresses and owns nothing.
    for (const Clause *c : retracted_) const_cast<Clause *>(c)->destroy();
    for (auto &list : occurrences_) {
        for (Clause *c : list) c->destroy();
    }
}

bool GhostFilter::candidate(int v) const
{
    // Without the all-variables mode and without a theory manager no variable is a candidate, and
    // both ghost tests answer false.
    if (all_vars_) return true;
    return theory_manager_ && theory_manager_->is_theory_atom(v);
}

bool GhostFilter::is_true(Lit l) const { return solver_->value_lit(l) == l_True; }

void GhostFilter::tell_clause(Clause *c)
{
    if (c->size() == 0) return;
    bool recorded = false;
    for (Lit l : *c) {
        if (!candidate(var(l))) continue;
        if (static_cast<size_t>(l) >= occurrences_.size()) occurrences_.resize(static_cast<size_t>(l) + 1);
        // One reference per list entry: a clause with three candidate literals is retained three
        // times.
        c->retain();
        occurrences_[l].push_back(c);
        recorded = true;
    }
    // The undo trail is empty outside backtrack points, so its bottom entry is always a marker.
    // Bit 0 of the address is free for the tag because clause objects are aligned.
    if (recorded && !undo_trail_.empty()) undo_trail_.push_back(reinterpret_cast<uint64_t>(c) | 1u);
}

bool GhostFilter::is_ghost(Lit l, bool check_never) const
{
    int v = var(l);
    if (!candidate(v)) return false;
    if (check_never && never_ghost_.count(v)) return false;
    // A literal that occurs in no told clause matters to none of them.
    if (static_cast<size_t>(l) >= occurrences_.size() || occurrences_[l].empty()) return true;
    int p = solver_->var_trail_pos(v);
    for (const Clause *c : occurrences_[l]) {
        if (c->size() == 0) return false;
        bool covered = false;
        for (Lit q : *c) {
            // Only an earlier true literal counts. If l is at position 8, a true q at 5 covers the
            // clause, but a q at 9 does not, since l was then the first to satisfy it.
            if (q != l && is_true(q) && solver_->var_trail_pos(var(q)) < p) {
                covered = true;
                break;
            }
        }
        if (!covered) return false;
    }
    return true;
}

bool GhostFilter::is_ghost(int v) const
{
    if (!candidate(v)) return false;
    if (never_ghost_.count(v)) return false;
    // Here the order of assignment plays no part: one unsatisfied clause on either side is enough
    // to make the variable matter.
    for (Lit l : {mk_lit(v), mk_lit(v, true)}) {
        if (static_cast<size_t>(l) >= occurrences_.size()) return true;
        for (const Clause *c : occurrences_[l]) {
            bool sat = false;
            for (Lit q : *c) {
                if (is_true(q)) {
                    sat = true;
                    break;
                }
            }
            if (!sat) return false;
        }
    }
    return true;
}

void GhostFilter::retract_lemma(Clause *c)
{
    if (!undo_trail_.empty()) {
        // The undo trail may still hold this clause's address, so a reference keeps the memory
        // from being reused before the pop.
        c->retain();
        if (!retracted_.count(c)) retracted_.insert(c);
    }
    bool removed = false;
    for (Lit l : *c) {
        if (static_cast<size_t>(l) >= occurrences_.size()) continue;
        auto &list = occurrences_[l];
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i] == c) {
                // Filling the gap with the last entry is cheap but changes the list order, so
                // nobody may rely on that order.
                list[i] = list.back();
                list.pop_back();
                c->destroy();
                removed = true;
                break;
            }
        }
    }
    if (removed) return;
    // No list held the clause, so there is nothing to undo and the reference taken above is
    // returned.
    if (!undo_trail_.empty() && retracted_.count(c)) {
        retracted_.erase(c);
        c->destroy();
    }
}

void GhostFilter::set_never_ghost(int v)
{
    if (!never_ghost_.count(v)) never_ghost_.insert(v);
    if (!undo_trail_.empty()) undo_trail_.push_back(2 * static_cast<uint64_t>(v));
}

void GhostFilter::pop_backtrack_point()
{
    while (!undo_trail_.empty()) {
        uint64_t e = undo_trail_.back();
        undo_trail_.pop_back();
        if (e == 1) break;
        // Entry 14 clears the mark on variable 7.
        if ((e & 1) == 0) {
            never_ghost_.erase(static_cast<int>(e / 2));
            continue;
        }
        Clause *c = reinterpret_cast<Clause *>(e & ~uint64_t(1));
        // A retracted clause has already left the lists, so only its kept reference remains to be
        // dropped. Others are collected, so that one sweep over the lists serves the whole pop.
        if (retracted_.count(c)) {
            retracted_.erase(c);
            c->destroy();
        } else if (!to_drop_.count(c)) {
            to_drop_.insert(c);
        }
    }
    for (auto &list : occurrences_) {
        size_t j = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            if (to_drop_.count(list[i])) {
                list[i]->destroy();
            } else {
                list[j++] = list[i];
            }
        }
        list.resize(j);
    }
    to_drop_.clear();
}

} // namespace trux::dpll

// Polarity checker: iterative walk over the Boolean structure of a formula
// with an explicit stack, and the undo trail that backtracking replays.
#include "smt/terms/polaritychecker.h"

#include "smt/terms/termmanager.h"

namespace trux {

// Merges signs into one map entry per term and logs each change, so popping a backtrack point can
// replay the log backwards. Formulas and literals both reach the map through update_polarity,
// which does not itself look at the enabled flag. Entries only widen between backtracks, from one
// sign to both.
Polarity PolarityChecker::update_polarity(const Term_ *t, Polarity p)
{
    auto it = map_.find(t);
    if (it == map_.end()) {
        trail_.push_back({1, t});
        map_[t] = p;
        return p;
    }
    Polarity &r = it->second;
    if (r == POLARITY_BOTH || p == POLARITY_NONE || r == p) return r;
    trail_.push_back({r == POLARITY_POSITIVE ? 2u : 3u, t});
    r = POLARITY_BOTH;
    return r;
}

void PolarityChecker::add_literal(const Term_ *atom, bool negated)
{
    if (!enabled_) return;
    update_polarity(atom, negated ? POLARITY_NEGATIVE : POLARITY_POSITIVE);
}

void PolarityChecker::add_formula(const Term_ *f)
{
    if (!enabled_) return;
    stack_.clear();
    stack_.push_back({f, POLARITY_POSITIVE});
    while (!stack_.empty()) {
        auto [t, p] = stack_.back();
        stack_.pop_back();
        auto it = map_.find(t);
        // The entry already covers p, so the children have seen it too; this keeps shared subterms
        // from being walked again.
        if (it != map_.end() && (it->second == POLARITY_BOTH || it->second == p)) continue;
        // m can be wider than p: a term stored as negative and now reached as positive yields
        // both, and its children must get both.
        Polarity m = update_polarity(t, p);
        const Symbol *s = t->symbol;
        if (s->get_output_type() != mgr_->bool_type) continue;
        if (s == mgr_->and_symbol || s == mgr_->or_symbol) {
            for (uint64_t i = 0; i < s->arity; ++i) stack_.push_back({t->children[i], m});
        } else if (s == mgr_->not_symbol) {
            Polarity flipped = m == POLARITY_POSITIVE   ? POLARITY_NEGATIVE
                               : m == POLARITY_NEGATIVE ? POLARITY_POSITIVE
                                                        : m;
            stack_.push_back({t->children[0], flipped});
        } else if (s == mgr_->iff_symbol) {
            // An iff uses each side plain and negated, (a and b) or (not a and not b), so m does
            // not matter here.
            for (uint64_t i = 0; i < s->arity; ++i) stack_.push_back({t->children[i], POLARITY_BOTH});
        }
    }
}

Polarity PolarityChecker::operator()(const Term_ *t) const
{
    if (t->symbol->get_output_type() != mgr_->bool_type) {
        throw error("polarity information is meaningful only for terms of type Bool");
    }
    auto it = map_.find(t);
    return it == map_.end() ? POLARITY_NONE : it->second;
}

// Newest first matters: a term that went from no entry to positive to both left codes 1, 2, so
// undoing sets positive, then erases. With no mark on the trail, everything is undone.
void PolarityChecker::pop_backtrack_point()
{
    while (!trail_.empty()) {
        UndoFrame f = trail_.back();
        trail_.pop_back();
        switch (f.code) {
        case 0:
            return;
        case 1:
            map_.erase(f.term);
            break;
        case 2:
            map_[f.term] = POLARITY_POSITIVE;
            break;
        default:
            map_[f.term] = POLARITY_NEGATIVE;
            break;
        }
    }
}

} // namespace trux

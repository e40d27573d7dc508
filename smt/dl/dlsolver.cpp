// Difference-logic engine: bounds to edges, activation, checks and lemmas.
#include "smt/dl/dlsolver.h"

#include "smt/terms/term.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"

#include <algorithm>
#include <ostream>

namespace trux {
namespace dl {

Solver::Solver(const Configuration::Theory::La *config, la::LinearTermMapper *mapper, TermManager *mgr)
    : config_(config), mgr_(mgr), graph_(config, mapper, mgr)
{
}

bool Solver::log_on(int level) const
{
    // Callers test this before building their text, so a silent logger costs no string work. With
    // log_level_ at 2, tells and conflicts show from verbosity 2, check results from 3, pushes and
    // pops from 4.
    return logger_ && logger_->verbosity() >= level && logger_->section_enabled("DL");
}

// An edge from -[w]-> to stands for x_to <= x_from + w. For x3 - x5, an upper bound of 4 gives x5
// -[4]-> x3 and a lower bound of 4 gives x3 -[-4]-> x5; an equality needs both.
void Solver::do_tell_bound(int c, int v, const la::Equation *eq, const la::DNumber &b, int kind)
{
    int pos = v, neg = 0;
    if (eq) {
        for (const la::Equation::VarCoeff &vc : *eq) {
            // Only the sign is read, so the two coefficients have to be 1 and -1.
            if (vc.coeff.sign() < 0) {
                neg = vc.var;
            } else {
                pos = vc.var;
            }
        }
    }
    la::DNumber eps(0, 1);
    switch (kind) {
    case 3: graph_.tell_edge(c, Edge(neg, pos, b, c)); break;
    case 1: graph_.tell_edge(c, Edge(pos, neg, -b, c)); break;
    case 2: graph_.tell_bi_edge(c, Edge(neg, pos, b, c), Edge(pos, neg, -b, c)); break;
    default: graph_.tell_bi_edge(c, Edge(pos, neg, -b - eps, c), Edge(neg, pos, b - eps, c)); break;
    }
    if (log_on(log_level_)) {
        std::string txt = graph_.get_edge(2 * c).to_str();
        if (kind == 2 || kind == 4) txt += ", " + graph_.get_edge(2 * c + 1).to_str();
        (*logger_)("DL") << loglevel(log_level_) << "DL - " << "tell constraint: " << c << " -- " << txt << endlog;
    }
    constraints_.insert(c);
}

void Solver::retract_bound(int c)
{
    // The graph erases the edges without taking them off their source's pushed list, so a
    // constraint must be popped before it is retracted.
    if (!has_constraint(c) || !graph_.retract_edge(c)) return;
    constraints_.erase(c);
    if (log_on(log_level_)) (*logger_)("DL") << loglevel(log_level_) << "DL - " << "retract constraint: " << c << endlog;
}

bool Solver::push_constraint(int c)
{
    // Counts a push even when the constraint has no edges, because the matching pop takes one off
    // regardless.
    ++depth_;
    if (c > 0) {
        if (static_cast<size_t>(c) >= pushed_depth_.size())
            pushed_depth_.resize(std::max(2 * pushed_depth_.size(), static_cast<size_t>(c) + 1), 0);
        pushed_depth_[c] = depth_;
    }
    // The edges are only queued here; the next check activates them and may then find a conflict.
    if (has_constraint(c) && graph_.push_edge(c) && log_on(log_level_ + 2))
        (*logger_)("DL") << loglevel(log_level_ + 2) << "DL - " << "push constraint: " << c << endlog;
    return true;
}

void Solver::pop_constraint(int c)
{
    if (depth_ > 0) --depth_;
    if (c > 0 && static_cast<size_t>(c) < pushed_depth_.size()) pushed_depth_[c] = 0;
    // With records at depths 1, 2 and 4, a pop from depth 4 to 3 drops just the last.
    while (!implied_.empty() && implied_.back().depth > depth_) {
        int ic = implied_.back().constraint;
        // Clears the implied bit alone: a mark set by block() is bit 2 and outlives the pop.
        if (static_cast<size_t>(ic) < implied_mark_.size()) implied_mark_[ic] &= ~1;
        implied_.pop_back();
    }
    next_implied_ = 0;
    if (!has_constraint(c)) return;
    if (graph_.pop_edge(c) && log_on(log_level_ + 2))
        (*logger_)("DL") << loglevel(log_level_ + 2) << "DL - " << "pop constraint: " << c << endlog;
    unsat_ = false;
}

bool Solver::check(bool approx)
{
    // On failure the offending edge stays first in the graph's queue, so the next check tries it
    // again unless its constraint is popped; edges queued before it are already active.
    bool r = graph_.check(approx);
    unsat_ = !r;
    if (log_on(log_level_ + 1))
        (*logger_)("DL") << loglevel(log_level_ + 1) << "DL - " << "check: " << (r ? "sat" : "unsat") << endlog;
    return r;
}

void Solver::propagate()
{
    scratch_.clear();
    graph_.propagate(scratch_, implied_mark_);
    size_t first_new = implied_.size();
    for (Graph::Implied &imp : scratch_) {
        int c = imp.edge / 2;
        if (static_cast<size_t>(c) >= implied_mark_.size()) implied_mark_.resize(std::max(2 * implied_mark_.size(), static_cast<size_t>(c) + 1), 0);
        // Either bit skips the constraint: it is blocked, or already recorded, perhaps earlier in
        // this same batch.
        if (implied_mark_[c]) continue;
        implied_mark_[c] |= 1;
        // Reasons pushed at depths 2 and 5 give 5. If no reason is currently pushed the depth
        // stays 0, and no pop withdraws the record.
        size_t d = 0;
        for (int r : imp.reason) {
            if (static_cast<size_t>(r) < pushed_depth_.size()) d = std::max(d, pushed_depth_[r]);
        }
        implied_.push_back(ImplRecord{c, std::move(imp.reason), d, imp.negated});
    }
    // Keep the records ordered by depth, so that a pop withdraws exactly the
    // records resting on the constraints it pops: the new ones come in the
    // graph's order, whatever their depths, and are sorted in among the
    // older ones, which are sorted already (stable, so equal depths keep
    // their order). An insertion sort needs no buffer, and most new records
    // rest on the youngest constraints and stay where they are.
    if (first_new == implied_.size()) return;
    for (size_t i = first_new; i < implied_.size(); ++i) {
        if (i == 0 || implied_[i - 1].depth <= implied_[i].depth) continue;
        ImplRecord r = std::move(implied_[i]);
        size_t j = i;
        // A new depth 2 after 1, 3, 6 shifts 6 and 3 up and lands second.
        for (; j > 0 && implied_[j - 1].depth > r.depth; --j) implied_[j] = std::move(implied_[j - 1]);
        implied_[j] = std::move(r);
    }
    // A new record may have been sorted in before the cursor, where it would be missed, so the
    // offers start over and can repeat.
    if (first_new > 0) next_implied_ = 0;
}

void Solver::block(int c, bool on)
{
    if (c <= 0) return;
    if (static_cast<size_t>(c) >= implied_mark_.size()) implied_mark_.resize(std::max(2 * implied_mark_.size(), static_cast<size_t>(c) + 1), 0);
    if (on) {
        implied_mark_[c] |= 2;
    } else {
        implied_mark_[c] &= ~2;
    }
}

int Solver::next_implied()
{
    if (next_implied_ >= implied_.size()) return 0;
    const ImplRecord &r = implied_[next_implied_++];
    return r.negated ? -r.constraint : r.constraint;
}

bool Solver::get_conflict_set(std::vector<int> *out)
{
    // Edge ids are halved to constraints, so edge 7 reports constraint 3. The set is the one from
    // the latest failed check.
    bool r = graph_.get_conflict_set(out);
    if (log_on(log_level_)) {
        std::string s = "conflict set: { ";
        for (int c : *out) s += std::to_string(c) + " ";
        s += "}";
        (*logger_)("DL") << loglevel(log_level_) << "DL - " << s << endlog;
    }
    return r;
}

TheorySolver::LemmaResult Solver::get_lemma(std::vector<TheoryLit> &out)
{
    Graph::Lemma l = graph_.get_next_lemma();
    out.clear();
    for (const Term_ *t : l.second) {
        // One negation is peeled off into the literal's flag, leaving the child as its term.
        if (t->symbol == mgr_->not_symbol) {
            out.emplace_back(t->children[0], true);
        } else {
            out.emplace_back(t, false);
        }
    }
    TheorySolver::LemmaResult r;
    r.handle = const_cast<Term_ *>(l.first);
    r.flags = 11;
    r.term = nullptr;
    return r;
}

void Solver::dump_debug_status(std::ostream &out) const
{
    // Popping a told constraint also resets this to sat, without a new check.
    out << "DL - last status: " << (unsat_ ? "unsat" : "sat") << "\n";
    graph_.dump_debug_status(out);
}

} // namespace dl
} // namespace trux

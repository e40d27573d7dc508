// MaxSMT by core-guided maximum resolution for one objective over a group
// of soft formulas. Every soft clause is asserted as a formula of its own;
// while the problem is unsatisfiable, the least weight w of the soft
// clauses in the environment's unsat core is charged to the cost, the
// core's clauses lose w, and for the core c0 .. c(n-1) the hard clause
// "some ci is false" and the soft clauses c(i) or (c0 and ... and c(i-1))
// of weight w replace them (fresh constants b stand for the conjunctions).
// The first satisfiable check meets the cost: it is the optimum.
// Maximisation is minimisation over the negated clauses, starting from the
// total weight; a negative weight on c is the constant w plus weight -w on
// not c.
#pragma once

#include "smt/opt/engine.h"
#include "smt/opt/objective.h"
#include "smt/utils/qnumber.h"

#include <map>
#include <utility>
#include <vector>

namespace trux {

struct Term_;

namespace opt {

// The iterator over the engine's soft clauses, in map order.
class SoftClauseIter {
public:
    typedef std::map<const Term_ *, QNumber> Map;
    SoftClauseIter(const Map &clauses, Map::const_iterator position) : clauses(&clauses), position(position) {}
    const Term_ *const &operator*() const { return position->first; }
    const Term_ *const *operator->() const { return &position->first; }
    SoftClauseIter &operator++()
    {
        ++position;
        return *this;
    }
    bool operator==(const SoftClauseIter &o) const { return clauses == o.clauses && position == o.position; }
    bool operator!=(const SoftClauseIter &o) const { return !(*this == o); }
    // The weight of the clause at the position.
    const QNumber &weight() const { return position->second; }

private:
    const Map *clauses;
    Map::const_iterator position;
};

class MaxResEngine : public Engine {
public:
    typedef std::vector<const Term_ *>::const_iterator HardClauseIter;
    typedef std::vector<const Term_ *>::const_iterator CoreIter;

    explicit MaxResEngine(OptEnvironment *env) : Engine(env) {}
    void reset() override;
    bool should_handle(iterator it) override;
    int check(iterator first, iterator last) override;
    using Engine::check;

    // Adds the weight to a clause present (true), or inserts it (false).
    bool update_soft_clause(const Term_ *t, const QNumber &w);
    void replace_soft_clause(const Term_ *t, const QNumber &w) { soft_clauses[t] = w; }
    HardClauseIter hard_begin() const { return hard_clauses.begin(); }
    HardClauseIter hard_end() const { return hard_clauses.end(); }
    HardClauseIter hard_find(const Term_ *t) const;
    SoftClauseIter soft_begin() const { return SoftClauseIter(soft_clauses, soft_clauses.begin()); }
    SoftClauseIter soft_end() const { return SoftClauseIter(soft_clauses, soft_clauses.end()); }
    SoftClauseIter soft_find(const Term_ *t) const;
    void assert_hard_clauses();
    void assert_soft_clauses();
    void do_init_maxres_search(OptSearch *s);
    // The core's soft clauses with their weights, and their least weight
    // (0 when the core holds none).
    QNumber compute_unsat_core_progress(CoreIter begin, CoreIter end,
                                        std::vector<std::pair<const Term_ *, QNumber>> &out);
    // Relaxes a core: 0 when it holds no soft clause, -1 otherwise.
    int do_maxres_search_step(CoreIter begin, CoreIter end);
    int do_maxres_search(OptSearch *s);
    const QNumber &get_cost() const { return cost; }

private:
    std::map<const Term_ *, QNumber> soft_clauses;
    std::vector<const Term_ *> hard_clauses;
    QNumber cost;
    enum Objective::goal goal = Objective::minimize;
};

} // namespace opt
} // namespace trux

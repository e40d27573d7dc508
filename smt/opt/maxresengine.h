// MaxSMT by core-guided maximum resolution for one objective over a group
// of soft formulas: every soft clause is asserted; while the problem is
// unsatisfiable the least weight w of the unsat core's soft clauses is
// charged to the cost, the core's clauses lose w, and for the core
// c0..c(n-1) the hard clause "some ci is false" and the soft clauses
// c(i) or (c0 and ... and c(i-1)) of weight w replace them. The first
// satisfiable check meets the cost: it is the optimum. The cores are the
// unsatisfiable assumptions among the soft clauses' labels.
#pragma once

#include "smt/opt/engine.h"
#include "smt/opt/objective.h"
#include "smt/utils/qnumber.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace trux {

struct Term_;

namespace opt {

class MaxResEngine : public Engine {
public:
    explicit MaxResEngine(OptEnvironment *env) : Engine(env) {}
    void reset() override;
    bool should_handle(iterator it) override;
    int check(iterator first, iterator last) override;
    using Engine::check;

    bool update_soft_clause(const Term_ *t, const QNumber &w);
    void replace_soft_clause(const Term_ *t, const QNumber &w) { soft_clauses[t] = w; }
    void assert_hard_clauses();
    void assert_soft_clauses();
    void do_init_maxres_search(OptSearch *s);
    QNumber compute_unsat_core_progress(const std::vector<const Term_ *> &core,
                                        std::vector<std::pair<const Term_ *, QNumber>> &out);
    int do_maxres_search_step(const std::vector<const Term_ *> &core);
    int do_maxres_search(OptSearch *s);
    const QNumber &get_cost() const { return cost; }
    // The soft clauses with their current weights, and the hard clauses of
    // the relaxation; find answers the end when the clause is absent.
    typedef std::map<const Term_ *, QNumber>::const_iterator SoftClauseIter;
    typedef std::vector<const Term_ *>::const_iterator HardClauseIter;
    SoftClauseIter soft_begin() const { return soft_clauses.begin(); }
    SoftClauseIter soft_end() const { return soft_clauses.end(); }
    SoftClauseIter soft_find(const Term_ *t) const { return soft_clauses.find(t); }
    HardClauseIter hard_begin() const { return hard_clauses.begin(); }
    HardClauseIter hard_end() const { return hard_clauses.end(); }
    HardClauseIter hard_find(const Term_ *t) const { return std::find(hard_clauses.begin(), hard_clauses.end(), t); }

private:
    std::map<const Term_ *, QNumber> soft_clauses;
    std::vector<const Term_ *> hard_clauses;
    QNumber cost;
    // The label of each soft clause asserted so far, and back.
    std::map<const Term_ *, const Term_ *> labels;
    std::map<const Term_ *, const Term_ *> label_clause;
    Objective::goal goal = Objective::minimize;
};

} // namespace opt
} // namespace trux

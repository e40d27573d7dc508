// MaxSMT with an external MaxSAT engine for one objective over a group of
// soft formulas. Each soft formula gets a labelled constant equivalent to
// it; the MaxSAT engine holds one soft unit clause per label (numbered by
// the engine's own count, not by solver variables) and the clauses learnt
// so far; it proposes an optimal assignment of the labels, and the SMT
// solver checks it under assumptions. A refutation hands the clause that
// excludes its unsatisfiable assumptions to the MaxSAT engine, which is
// asked again; the first assignment the SMT solver accepts is optimal.
// Handing the engine the solver's clauses and stored theory lemmas instead
// would not do: with no lemma stored (dpll.store_tlemmas off, the default)
// a refuted assignment comes back unchanged for ever. Input: a real y and
// the soft formulas y <= 0 and 1 <= y of weight 1, minimised: the clauses
// give the MaxSAT engine no reason to drop either, the theory refutes
// both, and no lemma is stored to say so. Even with lemmas stored, the
// engine keeps the soft clauses of every earlier check over the same
// solver variables: a second check of the same two soft formulas, a and b
// excluded by a hard clause, weighs each twice and answers 2, not 1.
#pragma once

#include "smt/opt/engine.h"
#include "smt/opt/objective.h"
#include "smt/utils/qnumber.h"

namespace trux {

struct Term_;
namespace dpll {
class MaxSatInterface;
}

namespace opt {

class LemLiftEngine : public Engine {
public:
    explicit LemLiftEngine(OptEnvironment *env) : Engine(env) {}
    void reset() override { lifted_lemmas = 0; }
    bool should_handle(iterator it) override;
    int check(iterator first, iterator last) override;
    using Engine::check;
    virtual void init() {}
    void set_maxsat_interface(dpll::MaxSatInterface *m);
    int do_lemma_lifting_search(OptSearch *s);

private:
    // The check of one objective over the MaxSAT loop: 1, 0 or -1, with
    // the MaxSAT weight in w.
    int do_check_with_external_maxsat_solver(const Term_ *objective_term, int64_t &w);
    // The MaxSAT loop; true when an optimal assignment is accepted, with
    // the MaxSAT weight in w.
    int do_check_with_external_maxsat_solver_search(const Term_ *objective_term, int64_t &w);

    dpll::MaxSatInterface *maxsat = nullptr;
    uint64_t lifted_lemmas = 0;
    // MaxSAT variables handed out so far (over all checks).
    int num_vars = 0;
    // The engine holds clauses without a solution from an earlier check.
    bool stale_refutation = false;
    QNumber cost;
    enum Objective::goal goal = Objective::minimize;
};

} // namespace opt
} // namespace trux

// MaxSMT with an external MaxSAT engine for one objective over a group of
// soft formulas. The MaxSAT engine holds one soft unit clause per soft
// formula (over the formula's DPLL variable) and the clauses learnt so far;
// it proposes an optimal assignment of the soft formulas, and the SMT
// solver checks it under assumptions. A refutation hands the clause that
// excludes its unsatisfiable assumptions to the MaxSAT engine, which is
// asked again; the first assignment the SMT solver accepts is optimal.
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
    // The MaxSAT loop; true when an optimal assignment is accepted, with
    // the MaxSAT weight in w.
    int do_check_with_external_maxsat_solver_search(const Term_ *objective_term, int64_t &w);

    dpll::MaxSatInterface *maxsat = nullptr;
    uint64_t lifted_lemmas = 0;
    QNumber cost;
    enum Objective::goal goal = Objective::minimize;
};

} // namespace opt
} // namespace trux

// Shrinks the candidate predicates of a refinement of implicit predicate
// abstraction to those an unsat core needs. The spurious abstract trace
// (one cube of predicate literals per step) is unrolled over the abstract
// transition relation (next-state variables redirected to abstract copies)
// linked to the next state through the registered predicates; each
// candidate's link next(p) <-> p(abstract copies) is switched on at every
// step by its own assumption label ".alK". Unsatisfiable under all labels:
// the candidates block the trace, and those whose labels the core names
// are kept (repeated while the core shrinks, within the limits
// vexil.refine_minimize_preds_maxiter and _maxfail; either at 0: no check).
#pragma once

#include "ic3smt/ic3types.h"
#include "smt/utils/hashtable.h"

#include <memory>
#include <vector>

namespace trux {
class Configuration;
class Environment;
} // namespace trux

namespace trux::ic3 {

class ModelManager;
class OptionsManager;
class SmtAbstractor;
class Unroller;

class PredRefMinimizer {
public:
    // The abstraction of the implicit predicate abstractor (not owned; it
    // must outlive the minimizer).
    PredRefMinimizer(ModelManager *model, OptionsManager *opts, SmtAbstractor *abstractor, Unroller *unroller);
    ~PredRefMinimizer();

    // False: the trace stays feasible with every candidate. True: the
    // (possibly fewer) candidates block it, or no check was made. trans is
    // the concrete transition relation; link the conjunction of the links
    // of the registered predicates.
    bool operator()(const Witness &trace, const Term_ *trans, const Term_ *link, std::vector<const Term_ *> &cands);
    bool operator()(const Witness &trace, const Term_ *trans, const hsh::HashSet<const Term_ *> &preds,
                    std::vector<const Term_ *> &cands);

    // The K-th assumption label (the same term on every call).
    const Term_ *create_assumption_label(int k);
    // next(p) <-> abstract(next(p)), or an equality for a non-Boolean p.
    const Term_ *link_of(const Term_ *p);

    unsigned long num_checks = 0, num_candidates = 0, num_removed = 0;

private:
    ModelManager *model_;
    OptionsManager *opts_;
    SmtAbstractor *abstractor_;
    Unroller *unroller_;
    std::unique_ptr<Configuration> config_;
    std::unique_ptr<Environment> env_;
};

} // namespace trux::ic3

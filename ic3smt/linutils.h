// Unsat-core reducers for the refinement of linearizations. Each keeps, of
// a list of formulas, the part that one query under assumptions needed:
//   AxiomsReducer:     the lemmas whose instances at steps 0..k make a
//                      formula unsatisfiable;
//   AssignmentReducer: the literals of a Boolean assignment that still
//                      imply a formula.
// Formula i is switched by a label constant numbered i (".lm" / ".am" and
// the number); the numbering starts at 0 in every call, so one set of
// label constants serves every call. The core is not minimised further.
#pragma once

#include "ic3smt/ic3types.h"

#include <memory>
#include <vector>

namespace trux {
class Environment;
class Configuration;
} // namespace trux

namespace trux::ic3 {

class OptionsManager;
class Unroller;

class AxiomsReducer {
public:
    // The solver context shares tm, in which formula and lemmas live.
    AxiomsReducer(OptionsManager *opts, TermManager *tm, Unroller *unroller);
    ~AxiomsReducer();

    // Appends the kept lemmas (untimed) to out_init and out_trans; an
    // initial-state lemma stands at step 0, a transition lemma at every
    // step 0..k. Prover::error (-1) when the query is not unsatisfiable.
    void operator()(const Term_ *formula, unsigned long k, const std::vector<const Term_ *> &init_lemmas,
                    const std::vector<const Term_ *> &trans_lemmas, std::vector<const Term_ *> &out_init,
                    std::vector<const Term_ *> &out_trans);
    const Term_ *create_assumption_label(unsigned long n);

private:
    OptionsManager *opts_;
    TermManager *tm_;
    Unroller *unroller_;
    std::unique_ptr<Configuration> config_;
    std::unique_ptr<Environment> env_;
};

class AssignmentReducer {
public:
    // The solver context has a term manager of its own; the caller's terms
    // are copied into it.
    AssignmentReducer(OptionsManager *opts, const TermManager *tm);
    ~AssignmentReducer();

    // Appends to out the literals of the assignment (the caller's terms)
    // that the refutation of "assignment and not formula" needed.
    // Prover::error (-1) when that query is not unsatisfiable.
    void operator()(const Term_ *formula, const std::vector<const Term_ *> &assignment,
                    std::vector<const Term_ *> &out);
    const Term_ *create_assumption_label(unsigned long n);

private:
    OptionsManager *opts_;
    const TermManager *tm_;
    std::unique_ptr<Configuration> config_;
    std::unique_ptr<Environment> env_;
};

} // namespace trux::ic3

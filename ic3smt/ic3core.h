// Strategy modules of the IC3 engines: every module is bound to the run's
// IC3State before a proof starts (init stores it) and reads and changes
// that shared state. The debugger module offers views of the system the
// run works on (a fresh solver, the unrolling, the initial and transition
// formulas) for checks made while debugging; the search never calls it.
#pragma once

#include "ic3smt/ic3types.h"

namespace trux::ic3 {

class IC3SatSolver;
class IC3SolverFactory;

class IC3Module {
public:
    virtual ~IC3Module() {}
    virtual void init(IC3State *st) { state = st; }

    IC3State *state = nullptr;
};

// Tells whether a cube is already blocked at a level when no frame cube
// subsumes it syntactically; answering false is always safe.
class IC3CubeBlocker : public IC3Module {
public:
    virtual bool operator()(const Cube &cube, int level) = 0;
};

// Decides a counterexample candidate: the obligation at the top of the
// queue reached the initial states. True when its chain is a real
// counterexample; false when it was spurious and was dealt with (the
// handler may refine an abstraction and empty the queue).
class IC3CexHandler : public IC3Module {
public:
    virtual bool operator()(ProofObligationQueue &queue) = 0;
};

class IC3Debugger : public IC3Module {
public:
    // A fresh back end over the state's model, owned by the caller.
    virtual IC3SatSolver *new_satsolver() = 0;
    virtual const Term_ *at_time(const Term_ *t, int k) = 0;
    virtual const Term_ *get_init() = 0;
    virtual const Term_ *get_trans() = 0;
    virtual IC3SolverFactory *get_factory() = 0;
};

} // namespace trux::ic3

// The listener interface of the optimisation environment and the base of
// its engines. Engines are made by the environment, reset by its do_reset,
// and optimise a range of the environment's asserted searches; they leave
// their results in the searches and answer 1 (sat), 0 (unsat) or -1.
#pragma once

#include <vector>

namespace trux {

class TermManager;

namespace opt {

class OptEnvironment;
class OptSearch;

class OptNotify {
public:
    virtual ~OptNotify() {}
    virtual void notify_check() {}
    virtual void notify_assert_formula() {}
    virtual void notify_assert_objective() {}
    virtual void notify_assert_soft_formula() {}
    virtual void notify_push_backtrack_point() {}
    virtual void notify_pop_backtrack_point() {}
    virtual void reset() = 0;
};

class Engine : public OptNotify {
public:
    typedef std::vector<OptSearch *>::iterator iterator;
    explicit Engine(OptEnvironment *e);
    virtual bool should_handle(iterator) { return false; }
    virtual int check(iterator first, iterator last) = 0;
    virtual int check(iterator it) { return check(it, it + 1); }

protected:
    // Reorders the searches of a range of two or more by the DPLL solver's
    // pseudo-random generator.
    void shuffle_searches(iterator first, iterator last);

    OptEnvironment *env;
    TermManager *mgr;
};

} // namespace opt
} // namespace trux

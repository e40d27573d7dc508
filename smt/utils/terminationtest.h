// Interruption callback polled by long computations of the solver. The base
// test never interrupts; a derived test throws TerminationTest::terminated
// from its call operator when the computation is to stop.
#pragma once

#include "smt/utils/exception.h"

#include <typeinfo>

namespace trux {

class TerminationTest {
public:
    class terminated : public Exception {
    public:
        // The flag, as for every solver exception, only reaches the
        // debugging hook.
        explicit terminated(const std::string &msg = "user-requested termination", bool raise = false)
            : Exception(msg, raise)
        {
        }
    };

    virtual ~TerminationTest() {}
    virtual void operator()() const {}
};

// True when polling t can stop a computation: t is set and of a class that
// overrides the call (the base class's call does nothing, so loops skip it).
inline bool overrides_poll(const TerminationTest *t)
{
    return t != nullptr && typeid(*t) != typeid(TerminationTest);
}

// A process-wide stop request (the shell's interrupt flag, set from a
// signal handler). Environments poll it through their termination test:
// while it reads non-zero, their long computations throw
// TerminationTest::terminated. Null (the default) disables it.
inline const volatile int *stop_flag = nullptr;
inline void set_stop_flag(const volatile int *flag) { stop_flag = flag; }
inline bool stop_requested() { return stop_flag != nullptr && *stop_flag != 0; }

// The test an environment installs in its components: the stop request
// first, then the caller's own test when there is one.
class StopFlagTest : public TerminationTest {
public:
    const TerminationTest *user = nullptr;
    void operator()() const override
    {
        if (stop_requested()) throw terminated("interrupted");
        if (user) (*user)();
    }
};

} // namespace trux

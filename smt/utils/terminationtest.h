// Interruption callback polled by long computations of the solver. The base
// test never interrupts; a derived test throws TerminationTest::terminated
// from its call operator when the computation is to stop.
#pragma once

#include "smt/utils/exception.h"

namespace trux {

class TerminationTest {
public:
    class terminated : public Exception {
    public:
        explicit terminated(const std::string &msg = "user-requested termination") : Exception(msg, false) {}
    };

    virtual ~TerminationTest() {}
    virtual void operator()() const {}
};

} // namespace trux

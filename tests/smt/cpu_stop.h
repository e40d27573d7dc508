// A termination test that stops a check after some seconds of the
// process's CPU time (a wall-clock limit would stop it early on a busy
// machine), scaled for the build under test.
#pragma once

#include "smt/utils/rusage.h"
#include "smt/utils/terminationtest.h"
#include "test_limits.h"

namespace zelk_test {

class CpuStop : public trux::TerminationTest {
public:
    explicit CpuStop(double seconds) : limit_(scaled_limit(seconds)) {}
    void operator()() const override
    {
        if (limit_.passed()) throw terminated("time limit");
    }

private:
    trux::CpuDeadline limit_;
};

}  // namespace zelk_test

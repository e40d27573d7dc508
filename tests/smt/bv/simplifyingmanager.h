// A term manager with its make-time simplifier, as the solver's own.
#pragma once

#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termmanager.h"

namespace trux {
namespace testing {

struct SimplifyingManager : TermManager {
    StdTermSimplifier simp{this};
    SimplifyingManager()
    {
        simplifier = &simp;
        simplification_enabled = true;
    }
    ~SimplifyingManager() { simplifier = nullptr; }
};

} // namespace testing
} // namespace trux

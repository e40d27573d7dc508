// Lexicographic optimisation: the objectives in priority order, each
// optimised with the optima of the earlier ones fixed. IteLexEngine fixes
// each optimum by an asserted equality (or bound) and runs the box engine
// on the next objective; UniLexEngine does the same inside one backtrack
// point per level. check_pareto optimises the first objective and keeps
// the others' values as they come, for the Pareto engine.
#pragma once

#include "smt/opt/engine.h"

namespace trux {
namespace opt {

class LexEngine : public Engine {
public:
    explicit LexEngine(OptEnvironment *env) : Engine(env) {}
    void reset() override {}
    int check(iterator first, iterator last) override;
    using Engine::check;

protected:
    // Fixes the optimum of s for the following levels.
    void fix_optimum(OptSearch *s);
};

class UniLexEngine : public LexEngine {
public:
    using LexEngine::LexEngine;
};

class IteLexEngine : public LexEngine {
public:
    using LexEngine::LexEngine;
    int check_pareto(iterator first, iterator last);
};

} // namespace opt
} // namespace trux

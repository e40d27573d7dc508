// Pareto optimisation: each check finds one Pareto-optimal point (or, in
// callback mode, enumerates the whole front). A point is found by
// optimising the objectives lexicographically under the constraint of
// dominating the last point found where it improves on... see the .cpp;
// the points found so far are excluded by asserting that the next point is
// not dominated by any of them.
#pragma once

#include "smt/opt/engine.h"

#include <vector>

namespace trux {

class OptModelFoundHook;
struct Term_;

namespace opt {

class ParetoEngine : public Engine {
public:
    explicit ParetoEngine(OptEnvironment *env) : Engine(env) {}
    void set_pareto_model_handler(OptModelFoundHook *h) { handler = h; }
    void reset() override { forget(); }
    void notify_check() override;
    void notify_assert_formula() override { forget(); }
    void notify_assert_objective() override { forget(); }
    void notify_assert_soft_formula() override { forget(); }
    void notify_push_backtrack_point() override { forget(); }
    void notify_pop_backtrack_point() override { forget(); }
    int check(iterator first, iterator last) override;
    using Engine::check;

protected:
    void forget() { blocked.clear(); }
    // One Pareto point: 1 found, 0 none left, -1 unknown.
    virtual int next_point(iterator first, iterator last);

    OptModelFoundHook *handler = nullptr;
    // One formula per point found: the next point must not be dominated.
    std::vector<const Term_ *> blocked;
};

class ParetoGiaEngine : public ParetoEngine {
public:
    using ParetoEngine::ParetoEngine;
};

class ParetoLexEngine : public ParetoEngine {
public:
    using ParetoEngine::ParetoEngine;
};

} // namespace opt
} // namespace trux

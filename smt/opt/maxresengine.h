// MaxSMT by core-guided maximum resolution: minimises the total weight of
// the violated soft formulas of one group by relaxing cores of the soft
// literals found unsatisfiable together.
#pragma once

#include "smt/opt/engine.h"

namespace trux {
namespace opt {

class MaxResEngine : public Engine {
public:
    explicit MaxResEngine(OptEnvironment *env) : Engine(env) {}
    void reset() override {}
    bool should_handle(iterator it) override;
    int check(iterator first, iterator last) override;
    using Engine::check;
};

} // namespace opt
} // namespace trux

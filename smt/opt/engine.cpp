// The base of the optimisation engines and the objective shuffle that the
// box and Pareto engines share.
#include "smt/opt/engine.h"

#include "smt/dpll/dpllsolver.h"
#include "smt/opt/optenvironment.h"

#include <cstdint>
#include <utility>

namespace trux {
namespace opt {

Engine::Engine(OptEnvironment *e) : env(e), mgr(e->get_term_manager()) {}

// For i from n - 1 down to 1, swaps i with j = r mod n (j over the whole
// range), r drawn from the DPLL solver's pseudo-random sequence: the state
// is read before the first draw and stored back after the last.
void Engine::shuffle_searches(iterator first, iterator last)
{
    size_t n = static_cast<size_t>(last - first);
    if (n < 2) return;
    DpllSolver *solver = env->get_engine();
    uint64_t state = solver->get_random_state();
    for (size_t i = n - 1; i >= 1; --i) {
        state = (state * 25214903917ULL + 11) & 0xFFFDFFFFFFFFFFFFULL;
        uint32_t r = static_cast<uint32_t>(state >> 16);
        size_t j = r % static_cast<uint32_t>(n);
        std::swap(*(first + static_cast<long>(i)), *(first + static_cast<long>(j)));
    }
    solver->set_random_state(state);
}

} // namespace opt
} // namespace trux

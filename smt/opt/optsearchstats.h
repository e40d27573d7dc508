// Step counters and timing of one objective search: steps proposed and
// answered per kind, whether and when the search first became sat, and the
// CPU time between its start and its end.
#pragma once

#include <cstdint>

namespace trux {
namespace opt {

class OptSearchStats {
public:
    void reset()
    {
        *this = OptSearchStats();
    }
    void search_start();
    void search_end();
    void search_is_sat(bool first)
    {
        if (first) first_sat_step = search_steps;
    }
    void linear_step() { ++search_steps, ++lin_steps; }
    void binary_step() { ++search_steps, ++bin_steps; }
    void linear_step_sat() { ++sat_steps, ++lin_sat_steps; }
    void binary_step_sat() { ++sat_steps, ++bin_sat_steps; }

    bool has_sat_linear_step() const { return lin_sat_steps > 0; }
    bool has_sat_binary_step() const { return bin_sat_steps > 0; }
    uint64_t get_sat_search_steps() const { return sat_steps; }
    uint64_t get_sat_lin_search_steps() const { return lin_sat_steps; }
    uint64_t get_search_steps() const { return search_steps; }
    double get_search_time() const { return end_time - start_time; }

    uint64_t search_steps = 0, lin_steps = 0, bin_steps = 0;
    uint64_t sat_steps = 0, lin_sat_steps = 0, bin_sat_steps = 0;
    uint64_t first_sat_step = 0;
    double start_time = 0, end_time = 0;
};

} // namespace opt
} // namespace trux

// Candidates for conflict generalisation: for every bound that explains a
// conflict, the weaker values that the same bound had earlier on the
// search trail, down to the weakest value that the root level allows.
#pragma once

#include "smt/fp/fpicdomain.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace trux {
namespace fp {

class FpIntervalSearchFrame {
public:
    FpIntervalSearchFrame(bool lower, const Term_ *term, const IEEEFloat &value);

    void set_max_limit(const IEEEFloat &v) { max_limit = v; }
    void set_max_limit_inf() { max_limit = extreme(); }
    // Whether the farthest candidate drops the bound altogether.
    bool max_limit_inf() const;
    void push_limit(int pos, const IEEEFloat &v)
    {
        limits.emplace_front(pos, v);
        max_limit = v;
    }
    void fix_limits();
    std::string to_str() const;
    bool operator<(const FpIntervalSearchFrame &o) const { return limits.back().first < o.limits.back().first; }
    // NaN for a lower bound, +infinity for an upper bound.
    IEEEFloat extreme() const;

    FpBoundElement bound;
    IEEEFloat max_limit;
    std::deque<std::pair<int, IEEEFloat>> limits;
    int budget = 0;
};

class FpIntervalChoiceHeuristic {
public:
    FpIntervalChoiceHeuristic(FpIntervalDomain &domain, FpBoundsTrail &trail) : domain(&domain), trail(&trail) {}

    std::vector<FpIntervalSearchFrame> &get_search_candidates(const FpValueElement &conflict);

    FpIntervalDomain *domain;
    FpBoundsTrail *trail;
    size_t root_trail_size = 0;

private:
    std::vector<FpIntervalSearchFrame> candidates;
    hsh::HashMap<uintptr_t, size_t> frame_index;
    std::vector<FpIntervalSearchFrame> frames;
    hsh::HashSet<uintptr_t> root_keys;
};

} // namespace fp
} // namespace trux

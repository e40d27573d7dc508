/*
 * Walks the bounds trail from newest to oldest and gathers, for each bound on a term of the
 * conflict, the values it took earlier. Raw frames are collected first; their copies are then
 * completed with the weakest value and returned.
 */
#include "smt/fp/fpicheuristics.h"

#include <sstream>

namespace trux {
namespace fp {

FpIntervalSearchFrame::FpIntervalSearchFrame(bool lower, const Term_ *term, const IEEEFloat &value)
    : bound(term, lower, value), max_limit(value)
{
    max_limit = extreme();
}

IEEEFloat FpIntervalSearchFrame::extreme() const
{
    IEEEFloat v(bound.value.get_format(), IEEEFloat::ROUND_NEAREST_EVEN);
    if (bound.is_lower())
        v.self_nan();
    else
        v.self_inf(false);
    return v;
}

bool FpIntervalSearchFrame::max_limit_inf() const
{
    // Reads the front entry, so fix_limits() must have run: only then does the front hold
    // max_limit.
    const IEEEFloat &v = limits.front().second;
    if (bound.is_lower()) return v.is_nan();
    return v.is_inf() && !v.get_sign();
}

void FpIntervalSearchFrame::fix_limits()
{
    limits.emplace_front(-1, max_limit);
    // Pairs each position with the value in force just before it; going from the back copies each
    // value before it is overwritten. With root value 0.5, raw limits (5, 1.0), (8, 2.0) become
    // (-1, 0.5), (5, 0.5), (8, 1.0).
    for (size_t i = limits.size() - 1; i >= 1; --i) limits[i].second = limits[i - 1].second;
}

std::string FpIntervalSearchFrame::to_str() const
{
    std::ostringstream out;
    out << "S[";
    bound.print(out);
    if (!limits.empty()) out << ", " << limits.back().second.to_str() << ", " << limits.back().first;
    out << ", " << limits.size() << ", " << budget << "]";
    return out.str();
}

std::vector<FpIntervalSearchFrame> &FpIntervalChoiceHeuristic::get_search_candidates(const FpValueElement &conflict)
{
    root_keys.clear();
    frame_index.clear();
    frames.clear();
    const std::vector<const FpBoundElement *> &el = trail->elements;
    for (size_t i = el.size(); i-- > 0;) {
        const FpBoundElement *e = el[i];
        if (!e->has_term()) continue;
        auto c = conflict.find(e->term());
        if (c == conflict.end() || !c->second.initialized()) continue;
        uintptr_t k = e->word_;
        auto f = frame_index.find(k);
        size_t idx;
        if (f == frame_index.end()) {
            idx = frames.size();
            frame_index[k] = idx;
            frames.emplace_back(e->is_lower(), e->term(), e->value);
        } else {
            idx = f->second;
        }
        // Positions count from 1. Of the root entries only the newest per bound, met first in this
        // backward walk, sets the limit.
        if (i + 1 > root_trail_size)
            frames[idx].push_limit(static_cast<int>(i + 1), e->value);
        else if (root_keys.insert(k).second)
            frames[idx].set_max_limit(e->value);
    }
    candidates.clear();
    for (FpIntervalSearchFrame &f : frames) {
        candidates.push_back(f);
        if (!root_keys.count(f.bound.word_)) candidates.back().set_max_limit_inf();
        candidates.back().fix_limits();
    }
    return candidates;
}

} // namespace fp
} // namespace trux

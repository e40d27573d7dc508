// Test helper: evaluates AIG literals under an assignment of variable
// indexes (bit-parallel over 64 assignments at once).
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "aigic3/aig.h"

namespace grendal_test {

using grendal::Aig;
using grendal::AigManager;

// Value words of each variable index; missing variables are 0.
inline uint64_t eval_word(Aig a, const std::function<uint64_t(int32_t)>& var) {
    std::unordered_map<Aig, uint64_t> memo;
    std::vector<Aig> st{AigManager::node(a)};
    while (!st.empty()) {
        Aig n = st.back();
        if (memo.count(n)) { st.pop_back(); continue; }
        if (AigManager::is_var(n)) {
            int32_t i = AigManager::var_index(n);
            memo[n] = i == 0 ? ~0ull : var(i);
            st.pop_back();
            continue;
        }
        Aig l = AigManager::left(n), r = AigManager::right(n);
        auto il = memo.find(AigManager::node(l)), ir = memo.find(AigManager::node(r));
        if (il != memo.end() && ir != memo.end()) {
            uint64_t x = il->second ^ ((l & 1) ? ~0ull : 0), y = ir->second ^ ((r & 1) ? ~0ull : 0);
            memo[n] = x & y;
            st.pop_back();
        } else {
            if (ir == memo.end()) st.push_back(AigManager::node(r));
            if (il == memo.end()) st.push_back(AigManager::node(l));
        }
    }
    return memo[AigManager::node(a)] ^ ((a & 1) ? ~0ull : 0);
}

// Word of variable i (1-based among n) when enumerating 2^n assignments in
// 64-wide chunks: chunk c, bit b stands for assignment c * 64 + b.
inline uint64_t enum_word(int i, uint64_t chunk) {
    uint64_t w = 0;
    for (int b = 0; b < 64; ++b) {
        uint64_t asg = chunk * 64 + (uint64_t)b;
        if ((asg >> (i - 1)) & 1) w |= 1ull << b;
    }
    return w;
}

}  // namespace grendal_test

/*
 * Checks the cardinality constraint builders by building them as AIG nodes and comparing them with
 * constants, hand-built nodes or a plain count of true literals. The counting tests simulate 64
 * assignments per word: bit b of a word for a given chunk belongs to assignment chunk * 64 + b, in
 * which variable i has the value of bit i - 1.
 */
#include <gtest/gtest.h>

#include "aig_eval.h"
#include "aigic3/card.h"
#include "aigic3/model.h"

using namespace grendal;
using grendal_test::enum_word;
using grendal_test::eval_word;

namespace {

// The expected width is that of the list length in binary, at least 1: four literals can give
// count 4 (100), hence 3 bits.
TEST(Card, NumBits) {
    struct { size_t len; unsigned bits; } t[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {7, 3}, {8, 4}};
    for (auto c : t) EXPECT_EQ(get_atmost_num_bits(std::vector<Aig>(c.len, 1)), c.bits) << c.len;
}

TEST(Card, TrivialBounds) {
    Model m;
    AigManager& a = m.aigmgr();
    std::vector<Aig> L = {a.aig_var(1), a.aig_var(2), a.aig_var(3)};
    // Taken before the expected nodes below are built, since those may use up new ids.
    uint64_t nodes = a.get_next_id();
    EXPECT_EQ(make_atmost(m, L, 3, false), a.aig_true());
    EXPECT_EQ(make_atmost(m, L, 5, true), a.aig_true());
    EXPECT_EQ(a.get_next_id(), nodes);
    Aig none = a.aig_and(a.aig_and(AigManager::aig_not(L[0]), AigManager::aig_not(L[1])), AigManager::aig_not(L[2]));
    EXPECT_EQ(make_atmost(m, L, 0, false), none);
    EXPECT_EQ(make_atleast(m, L, 0, false), a.aig_true());
    EXPECT_EQ(make_atleast(m, L, 4, true), a.aig_false());
    EXPECT_EQ(make_atleast(m, L, 3, false), a.aig_and(a.aig_and(L[0], L[1]), L[2]));
}

// Both forms of both constraints agree with counting, for every list of up
// to ten literals (some negated or repeated) and every bound.
TEST(Card, AgreesWithCounting) {
    for (size_t n = 1; n <= 10; ++n) {
        Model m;
        AigManager& a = m.aigmgr();
        std::vector<Aig> L;
        for (size_t i = 0; i < n; ++i) L.push_back(a.aig_var((int32_t)i + 1) ^ (i % 3 == 2));
        // The repeat counts twice: for n = 4 the list is v1, v2, !v3, v1, so with only v1 true the
        // count is 3.
        if (n >= 4) L[3] = L[0];  // a repeated literal
        for (unsigned k = 0; k <= n + 1; ++k) {
            Aig f[4] = {make_atmost(m, L, k, false), make_atmost(m, L, k, true), make_atleast(m, L, k, false),
                        make_atleast(m, L, k, true)};
            for (uint64_t chunk = 0; chunk * 64 < (1ull << n); ++chunk) {
                auto var = [&](int32_t i) { return enum_word(i, chunk); };
                uint64_t w[4];
                for (int j = 0; j < 4; ++j) w[j] = eval_word(f[j], var);
                std::vector<uint64_t> lw;
                for (Aig l : L) lw.push_back(eval_word(l, var));
                // Below six variables one word has more bits than there are assignments, so n = 3
                // stops after bit 7.
                for (int b = 0; b < 64 && chunk * 64 + b < (1ull << n); ++b) {
                    unsigned cnt = 0;
                    for (uint64_t x : lw) cnt += (x >> b) & 1;
                    for (int j = 0; j < 2; ++j) ASSERT_EQ((w[j] >> b) & 1, cnt <= k ? 1u : 0u) << n << " " << k << " " << j;
                    for (int j = 2; j < 4; ++j) ASSERT_EQ((w[j] >> b) & 1, cnt >= k ? 1u : 0u) << n << " " << k << " " << j;
                }
            }
        }
    }
}

// A symbolic bound: at most B true, B given by literals.
TEST(Card, SymbolicBound) {
    Model m;
    AigManager& a = m.aigmgr();
    std::vector<Aig> L, B;
    for (int i = 1; i <= 5; ++i) L.push_back(a.aig_var(i));
    for (int i = 6; i <= 8; ++i) B.push_back(a.aig_var(i));
    Aig f = make_atmost(m, L, B);
    for (uint64_t chunk = 0; chunk < 4; ++chunk) {
        auto var = [&](int32_t i) { return enum_word(i, chunk); };
        uint64_t w = eval_word(f, var);
        for (int b = 0; b < 64; ++b) {
            // Low five bits are the literals, the upper three the bound, B[0] lowest: 71 gives
            // count 3 and bound 2, so f must be 0.
            uint64_t asg = chunk * 64 + b;
            unsigned cnt = __builtin_popcountll(asg & 31), bound = (unsigned)(asg >> 5);
            ASSERT_EQ((w >> b) & 1, cnt <= bound ? 1u : 0u) << asg;
        }
    }
}

}  // namespace

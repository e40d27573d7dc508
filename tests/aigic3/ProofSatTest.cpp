// The proof-recording solver against brute force on random CNFs with
// assumptions; every refutation is replayed resolution by resolution.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <random>
#include <set>

#include "aigic3/proofsat.h"

using namespace grendal;

namespace {

typedef std::set<SatLit> Clause;

// Replays the refutation rooted at the solver's proof and returns the clause
// it derives; every leaf must be an input clause and every pivot must occur
// with opposite signs in the two clauses it joins.
Clause check_proof(SatSolver& s, const std::set<Clause>& inputs, std::string& err) {
    std::map<uint64_t, Clause> memo;
    std::vector<uint64_t> stack{s.get_unsat_proof()};
    while (!stack.empty() && err.empty()) {
        uint64_t n = stack.back();
        if (memo.count(n)) { stack.pop_back(); continue; }
        if (!s.proof_is_res(n)) {
            Clause c;
            for (uint64_t i = 0; i < s.proof_size(n); ++i) c.insert(s.proof_lit(n, i));
            if (!inputs.count(c)) { err = "leaf is no input clause:"; for (SatLit l : c) err += " " + std::to_string(l); }
            memo[n] = c;
            stack.pop_back();
            continue;
        }
        bool ready = true;
        for (uint64_t i = 0; i < s.proof_size(n); ++i) {
            SatLit p = 0;
            uint64_t ch = 0;
            s.proof_res(n, i, p, ch);
            if (!memo.count(ch)) { stack.push_back(ch); ready = false; }
        }
        if (!ready) continue;
        stack.pop_back();
        SatLit p = 0;
        uint64_t ch = 0;
        s.proof_res(n, 0, p, ch);
        Clause r = memo[ch];
        for (uint64_t i = 1; i < s.proof_size(n); ++i) {
            s.proof_res(n, i, p, ch);
            const Clause& c = memo[ch];
            SatLit v = std::abs(p);
            SatLit in_r = r.count(v) ? v : r.count(-v) ? -v : 0;
            if (in_r == 0 || !c.count(-in_r)) { err = "bad pivot"; break; }
            r.erase(in_r);
            for (SatLit l : c)
                if (l != -in_r) r.insert(l);
        }
        memo[n] = r;
    }
    return memo[s.get_unsat_proof()];
}

TEST(ProofSat, AgreesWithBruteForceAndRefutationsReplay) {
    std::mt19937 rng(7);
    int unsat = 0, sat = 0;
    for (int round = 0; round < 400; ++round) {
        int nv = 3 + rng() % 10, nc = 5 + rng() % (5 * nv);
        ProofSatSolver s;
        for (int v = 0; v < nv; ++v) s.new_var();
        std::vector<std::vector<SatLit>> cls;
        std::set<Clause> inputs;
        // Clauses come in two batches with a solve in between, so learnt
        // clauses and level-0 facts of the first solve serve the second.
        for (int batch = 0; batch < 2; ++batch) {
            for (int i = 0; i < nc / 2; ++i) {
                std::vector<SatLit> c;
                int len = 1 + rng() % 3;
                for (int k = 0; k < len; ++k) c.push_back((SatLit)(1 + rng() % nv) * (rng() % 2 ? 1 : -1));
                cls.push_back(c);
                inputs.insert(Clause(c.begin(), c.end()));
                s.add_clause(c);
            }
            std::vector<SatLit> as;
            for (int k = rng() % 3; k > 0; --k) {
                SatLit a = (SatLit)(1 + rng() % nv) * (rng() % 2 ? 1 : -1);
                if (std::find(as.begin(), as.end(), -a) == as.end()) as.push_back(a);
            }
            bool expect = false;
            for (unsigned m = 0; m < (1u << nv) && !expect; ++m) {
                auto val = [&](SatLit l) { return (((m >> (std::abs(l) - 1)) & 1) != 0) == (l > 0); };
                bool ok = std::all_of(as.begin(), as.end(), val);
                for (auto& c : cls) ok = ok && std::any_of(c.begin(), c.end(), val);
                expect = ok;
            }
            bool got = s.solve(as);
            ASSERT_EQ(got, expect) << "round " << round;
            if (got) {
                ++sat;
                for (SatLit a : as) EXPECT_EQ(s.get_model_value(a), satValue_True);
                for (auto& c : cls)
                    EXPECT_TRUE(std::any_of(c.begin(), c.end(), [&](SatLit l) { return s.get_model_value(l) == satValue_True; }));
            } else {
                ++unsat;
                std::string err;
                Clause root = check_proof(s, inputs, err);
                ASSERT_EQ(err, "") << "round " << round;
                for (SatLit l : root)
                    EXPECT_NE(std::find(as.begin(), as.end(), -l), as.end()) << "root literal " << l << " is no negated assumption";
                SatLitSet core;
                s.get_unsat_core(core);
                for (SatLit l : root) EXPECT_TRUE(core.count(l));
                break;
            }
        }
    }
    EXPECT_GT(unsat, 50);
    EXPECT_GT(sat, 50);
}

// A harder instance: pigeonhole 6 into 5 forces many conflicts, learnt
// clause deletion and restarts; its refutation still replays.
TEST(ProofSat, PigeonholeRefutation) {
    const int P = 7, H = 6;
    ProofSatSolver s;
    auto x = [&](int p, int h) { return p * H + h + 1; };
    for (int i = 0; i < P * H; ++i) s.new_var();
    std::set<Clause> inputs;
    auto add = [&](std::vector<SatLit> c) { inputs.insert(Clause(c.begin(), c.end())); s.add_clause(c); };
    for (int p = 0; p < P; ++p) {
        std::vector<SatLit> c;
        for (int h = 0; h < H; ++h) c.push_back(x(p, h));
        add(c);
    }
    for (int h = 0; h < H; ++h)
        for (int p = 0; p < P; ++p)
            for (int q = p + 1; q < P; ++q) add({-x(p, h), -x(q, h)});
    EXPECT_FALSE(s.solve({}));
    std::string err;
    Clause root = check_proof(s, inputs, err);
    EXPECT_EQ(err, "");
    EXPECT_TRUE(root.empty());
    EXPECT_FALSE(s.solve({1}));  // stays unsatisfiable
}

// Decision ranks: variables 1 and 2 rank 1, gate 3 (defined as 1 AND 2)
// ranks 0, and 4 is never ranked; clause (-5 3) sits behind 5. With the
// minimum rank 1 the search decides 1 and 2 alone: its answers are those of
// the whole formula, the gates below stay without a value, and a later
// solve without a minimum decides them again.
TEST(ProofSat, DecisionRanksLeaveLowerVariablesOpen) {
    grendal::ProofSatSolver s;
    for (int v = 0; v < 5; ++v) s.new_var();
    s.add_clause({-3, 1});
    s.add_clause({-3, 2});
    s.add_clause({3, -1, -2});
    s.add_clause({4, 1});
    s.add_clause({-5, 3});
    s.set_decision_rank(1, 1);
    s.set_decision_rank(2, 1);
    s.set_decision_rank(3, 0);
    s.set_min_decision_rank(1);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(s.solve({-2}));
        EXPECT_EQ(s.get_model_value(2), grendal::satValue_False);
        EXPECT_NE(s.get_model_value(1), grendal::satValue_Undef);
        EXPECT_FALSE(s.solve({-1, 5}));  // 5 forces gate 3, hence 1
        ASSERT_TRUE(s.solve({1, 2}));
        EXPECT_EQ(s.get_model_value(5), grendal::satValue_Undef);
    }
    s.set_min_decision_rank(INT_MIN);
    ASSERT_TRUE(s.solve({-2}));
    for (int v = 1; v <= 5; ++v) EXPECT_NE(s.get_model_value(v), grendal::satValue_Undef) << v;
}

}  // namespace

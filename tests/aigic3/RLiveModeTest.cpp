// IC3 in repeated-reachability mode, driven directly through RLiveProver on
// random models, against an explicit search: the verdict of every check,
// the replay of every trace, and the same instance proved again after each
// new shoal (cube shoals and general ones).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "aig_eval.h"
#include "campaign.h"
#include "aigic3/ic3.h"
#include "aigic3/model.h"
#include "aigic3/opts.h"

namespace {

using namespace grendal;
using grendal_test::eval_word;

struct RandomModel {
    Options o;
    Model m{&o};
    std::vector<Aig> latches, inputs;
    Aig p = 0, con = 0;

    RandomModel(std::mt19937& rng, unsigned ni, unsigned nl, unsigned na, bool constrained) {
        // The options the repeated-reachability engine gives its instances.
        o.set("-ic3-unroll", "0");
        AigManager& A = m.aigmgr();
        m.next_var_index = 1;
        for (unsigned k = 0; k < ni; ++k) inputs.push_back(m.new_var());
        for (unsigned k = 0; k < nl; ++k) latches.push_back(m.new_var());
        std::vector<Aig> pool(inputs);
        pool.insert(pool.end(), latches.begin(), latches.end());
        auto pick = [&] { return pool[rng() % pool.size()] ^ (Aig)(rng() % 2); };
        for (unsigned k = 0; k < na; ++k) pool.push_back(A.aig_and(pick(), pick()));
        for (Aig x : inputs) m.add_aiger_input(x);
        for (Aig l : latches) m.add_aiger_latch(l, rng() % 2 ? A.aig_true() : A.aig_false(), pick());
        if (constrained) {
            con = pick();
            m.set_aiger_constraint(con);
        } else {
            con = A.aig_true();
        }
        // The accepting condition reads latches only, as repeated
        // reachability arranges before its checks.
        std::vector<Aig> over(latches);
        for (unsigned k = 0; k < 2; ++k) over.push_back(A.aig_and(over[rng() % over.size()] ^ (Aig)(rng() % 2),
                                                                  over[rng() % over.size()] ^ (Aig)(rng() % 2)));
        p = over[rng() % over.size()] ^ (Aig)(rng() % 2);
        m.add_aiger_property(p, Property::LIVENESS);
    }

    // A shoal over the latches: a cube, or the disjunction of two cubes (a
    // complemented AND at the root).
    Aig random_shoal(std::mt19937& rng) {
        AigManager& A = m.aigmgr();
        auto cube = [&] {
            Aig c = A.aig_true();
            for (Aig l : latches)
                if (rng() % 2) c = A.aig_and(c, l ^ (Aig)(rng() % 2));
            return c;
        };
        if (rng() % 2) return cube();
        return AigManager::aig_not(A.aig_and(AigManager::aig_not(cube()), AigManager::aig_not(cube())));
    }

    bool val(Aig a, unsigned s, unsigned in) {
        return eval_word(a, [&](int32_t v) -> uint64_t {
                   for (size_t k = 0; k < latches.size(); ++k)
                       if (AigManager::var_index(latches[k]) == v) return (s >> k) & 1 ? ~0ull : 0;
                   for (size_t k = 0; k < inputs.size(); ++k)
                       if (AigManager::var_index(inputs[k]) == v) return (in >> k) & 1 ? ~0ull : 0;
                   return 0;
               }) & 1;
    }
    unsigned succ(unsigned s, unsigned in) {
        unsigned t = 0;
        for (size_t k = 0; k < latches.size(); ++k)
            if (val(m.next_value(latches[k]), s, in)) t |= 1u << k;
        return t;
    }
    unsigned init_state() {
        unsigned s = 0;
        for (size_t k = 0; k < latches.size(); ++k)
            if (m.init_value(latches[k]) == m.aigmgr().aig_true()) s |= 1u << k;
        return s;
    }

    // Is an accepting state outside the shoals S, with a successor outside
    // them, reachable along transitions that leave no shoal state, from the
    // initial state or (from >= 0) from the successors of state `from`
    // outside the shoals? The states met go to `met`.
    bool oracle(Aig S, int from = -1, std::vector<char>* met = nullptr) {
        unsigned NS = 1u << latches.size(), NI = 1u << inputs.size();
        std::vector<char> seen(NS, 0);
        std::vector<unsigned> todo;
        if (from < 0) todo.push_back(init_state());
        else
            for (unsigned in = 0; in < NI; ++in)
                if (val(con, (unsigned)from, in) && !val(S, succ((unsigned)from, in), 0))
                    todo.push_back(succ((unsigned)from, in));
        for (unsigned t : todo) seen[t] = 1;
        bool found = false;
        while (!todo.empty()) {
            unsigned s = todo.back();
            todo.pop_back();
            if (val(S, s, 0)) continue;
            for (unsigned in = 0; in < NI; ++in) {
                if (!val(con, s, in)) continue;
                unsigned t = succ(s, in);
                if (!val(p, s, 0) && !val(S, t, 0)) found = true;
                if (!seen[t]) seen[t] = 1, todo.push_back(t);
            }
        }
        if (met) *met = seen;
        return found;
    }

    // The trace starts in the initial state, follows the model under the
    // constraint, never meets a shoal and ends in an accepting state with a
    // successor outside the shoals.
    ::testing::AssertionResult replays(const std::vector<std::vector<Aig>>& t, Aig S, int from = -1) {
        if (t.empty()) return ::testing::AssertionFailure() << "empty trace";
        auto decode = [&](const std::vector<Aig>& step, unsigned& s, unsigned& in, bool& full) {
            s = in = 0;
            unsigned seen_l = 0;
            for (Aig l : step)
                for (size_t k = 0; k < latches.size(); ++k)
                    if (AigManager::node(l) == latches[k]) {
                        seen_l |= 1u << k;
                        if (!AigManager::is_neg(l)) s |= 1u << k;
                    }
            for (Aig l : step)
                for (size_t k = 0; k < inputs.size(); ++k)
                    if (AigManager::node(l) == inputs[k] && !AigManager::is_neg(l)) in |= 1u << k;
            full = seen_l == (1u << latches.size()) - 1;
        };
        unsigned s, in;
        bool full;
        decode(t[0], s, in, full);
        unsigned cur = init_state();
        if (from >= 0) {
            // A successor of `from` outside the shoals, given in full.
            if (!full) return ::testing::AssertionFailure() << "first state not complete";
            bool ok = false;
            for (unsigned i2 = 0; i2 < (1u << inputs.size()); ++i2)
                ok |= val(con, (unsigned)from, i2) && succ((unsigned)from, i2) == s;
            if (!ok) return ::testing::AssertionFailure() << "first state is no successor";
            cur = s;
        }
        for (size_t k = 0; k < t.size(); ++k) {
            decode(t[k], s, in, full);
            if (full && s != cur) return ::testing::AssertionFailure() << "state mismatch at step " << k;
            if (val(S, cur, 0)) return ::testing::AssertionFailure() << "shoal state at step " << k;
            if (k + 1 < t.size()) {
                if (!val(con, cur, in)) return ::testing::AssertionFailure() << "constraint fails at step " << k;
                cur = succ(cur, in);
            }
        }
        if (val(p, cur, 0)) return ::testing::AssertionFailure() << "last state not accepting";
        // A bad state of this mode also has a successor outside the shoals.
        bool leaves = false;
        for (unsigned i2 = 0; i2 < (1u << inputs.size()); ++i2)
            leaves |= val(con, cur, i2) && !val(S, succ(cur, i2), 0);
        if (!leaves) return ::testing::AssertionFailure() << "last state has no successor outside the shoals";
        return ::testing::AssertionSuccess();
    }
};

TEST(IC3RLiveMode, InitialChecksAgreeWithExplicitSearchAcrossShoals) {
    const std::vector<std::vector<std::pair<const char*, const char*>>> settings = {
        {},
        {{"-ic3-single-trans-solver", "0"}},
        {{"-ic3-cubegen", "0"}},
        {{"-ic3-indgen-order", "3"}, {"-ic3-relind", "0"}},
        {{"-ic3-sat-relevant", "1"}, {"-ic3-single-trans-solver", "0"}},
        {{"-ic3-sat-relevant", "1"}, {"-cnf-algo", "1"}},
    };
    int count = zelk_test::campaign_rounds(150, 600);
    unsigned seed = 4100;
    for (const auto& st : settings) {
        std::mt19937 rng(seed++);
        int reached = 0, resumed = 0, general = 0;
        for (int n = 0; n < count; ++n) {
            RandomModel M(rng, rng() % 3, 1 + rng() % 4, rng() % 10, rng() % 4 == 0);
            for (auto& [k, v] : st) M.o.set(k, v);
            RLiveData D;
            D.options = &M.o;
            D.manager = M.m.aig_manager_ptr();
            D.shoals = M.m.aigmgr().aig_false();
            std::unique_ptr<RLiveProver> e(new IC3(M.o, &M.m, 0));
            e->set_rlive(D);
            for (int round = 0; round < 4; ++round) {
                bool want = M.oracle(D.shoals);
                int r = e->prove();
                ASSERT_EQ(r, want ? 0 : 1) << "model " << n << " round " << round;
                if (r != 0) break;
                ++reached;
                if (round > 0) ++resumed;
                std::vector<std::vector<Aig>> t;
                ASSERT_EQ(e->get_counterexample_trace(&t), -1);
                EXPECT_TRUE(M.replays(t, D.shoals)) << "model " << n << " round " << round;
                Aig g = M.random_shoal(rng);
                general += AigManager::is_neg(g) && AigManager::is_and(AigManager::node(g));
                e->add_rlive_shoal(g);
                AigManager& A = M.m.aigmgr();
                D.shoals = AigManager::aig_not(A.aig_and(AigManager::aig_not(D.shoals), AigManager::aig_not(g)));
            }
        }
        EXPECT_GT(reached, count / 4);
        EXPECT_GT(resumed, count / 10);
        EXPECT_GT(general, count / 20);
    }
}

// Checks from the successors of a state: the verdict, the trace from a
// successor, and an invariant that holds on every state met and excludes
// every bad one.
TEST(IC3RLiveMode, StateChecksAgreeWithExplicitSearch) {
    // Generalisations that query the initial states and frame 0 as well.
    const std::vector<std::vector<std::pair<const char*, const char*>>> settings = {
        {},
        {{"-ic3-indgen-mic", "1"}, {"-ic3-indgen-mic-up", "0"}},
        {{"-ic3-indgen-mic", "1"}, {"-ic3-indgen-mic-up", "2"}, {"-ic3-indgen-mic-ctg", "1"}},
        {{"-ic3-indgen-core", "0"}, {"-ic3-indgen-order", "3"}, {"-ic3-indgen-predict", "1"}},
        {{"-ic3-relind", "0"}, {"-ic3-cubegen", "0"}, {"-ic3-sat-relevant", "1"}},
    };
    int count = zelk_test::campaign_rounds(300, 1500);
    std::mt19937 rng(4200);
    int reached = 0, proved = 0;
    for (int n = 0; n < count; ++n) {
        RandomModel M(rng, rng() % 3, 1 + rng() % 4, rng() % 10, rng() % 4 == 0);
        if (rng() % 2) M.o.set("-ic3-single-trans-solver", "0");
        for (const auto& [k, v] : settings[(size_t)n % settings.size()]) M.o.set(k, v);
        unsigned from = rng() % (1u << M.latches.size());
        RLiveData D;
        D.options = &M.o;
        D.manager = M.m.aig_manager_ptr();
        D.shoals = rng() % 3 ? M.m.aigmgr().aig_false() : M.random_shoal(rng);
        for (size_t k = 0; k < M.latches.size(); ++k)
            D.cube.push_back((from >> k) & 1 ? M.latches[k] : AigManager::aig_not(M.latches[k]));
        std::vector<char> met;
        bool want = M.oracle(D.shoals, (int)from, &met);
        IC3 e(M.o, &M.m, 0);
        e.set_rlive(D);
        int r = e.prove();
        ASSERT_EQ(r, want ? 0 : 1) << "model " << n;
        if (r == 0) {
            ++reached;
            std::vector<std::vector<Aig>> t;
            ASSERT_EQ(e.get_counterexample_trace(&t), -1);
            EXPECT_TRUE(M.replays(t, D.shoals, (int)from)) << "model " << n;
            continue;
        }
        ++proved;
        std::vector<std::vector<Aig>> inv;
        ASSERT_TRUE(e.get_final_invariant(&inv)) << "model " << n;
        AigManager& A = M.m.aigmgr();
        Aig g = A.aig_true();
        for (const auto& c : inv) {
            Aig d = A.aig_false();
            for (Aig l : c) d = AigManager::aig_not(A.aig_and(AigManager::aig_not(d), AigManager::aig_not(l)));
            g = A.aig_and(g, d);
        }
        // States without an input that meets the constraint are dead ends
        // that the invariant may leave out.
        for (unsigned s = 0; s < met.size(); ++s) {
            bool live = false;
            for (unsigned in = 0; in < (1u << M.inputs.size()); ++in) live |= M.val(M.con, s, in);
            if (met[s] && live && !M.val(D.shoals, s, 0)) {
                EXPECT_TRUE(M.val(g, s, 0)) << "model " << n << " state " << s;
            }
        }
    }
    EXPECT_GT(reached, count / 5);
    EXPECT_GT(proved, count / 5);
}

// Constraints over a latch and an input, on checks from (0, 0, 0) whose
// only way to an accepting state is a successor reached under an input that
// the constraint forbids in that successor itself (it needs inputs of its
// own), with z' = 1 and the constraint NOT (x AND i):
//  - x' = i AND NOT z, y' = x, accepting y: i = 1 gives (1, 0, 1), then
//    i = 0 gives (0, 1, 1), accepting; i = 0 first gives (0, 0, 1), where x
//    stays 0 (the trace has two steps);
//  - the same with accepting x: (1, 0, 1) is accepting at once (one step).
TEST(IC3RLiveMode, StartSuccessorUnderAnInputConstraint) {
    for (int accept_x = 0; accept_x < 2; ++accept_x)
        for (const char* single : {"1", "0"}) {
            Options o;
            o.set("-ic3-unroll", "0");
            o.set("-ic3-single-trans-solver", single);
            Model m(&o);
            AigManager& A = m.aigmgr();
            m.next_var_index = 1;
            Aig i = m.new_var(), x = m.new_var(), y = m.new_var(), z = m.new_var();
            m.add_aiger_input(i);
            m.add_aiger_latch(x, A.aig_false(), A.aig_and(i, AigManager::aig_not(z)));
            m.add_aiger_latch(y, A.aig_false(), x);
            m.add_aiger_latch(z, A.aig_false(), A.aig_true());
            m.set_aiger_constraint(AigManager::aig_not(A.aig_and(x, i)));
            m.add_aiger_property(AigManager::aig_not(accept_x ? x : y), Property::LIVENESS);
            RLiveData D;
            D.options = &o;
            D.manager = m.aig_manager_ptr();
            D.shoals = A.aig_false();
            D.cube = {AigManager::aig_not(x), AigManager::aig_not(y), AigManager::aig_not(z)};
            IC3 e(o, &m, 0);
            e.set_rlive(D);
            ASSERT_EQ(e.prove(), 0) << accept_x << single;
            std::vector<std::vector<Aig>> t;
            ASSERT_EQ(e.get_counterexample_trace(&t), -1);
            ASSERT_EQ(t.size(), accept_x ? 1u : 2u) << single;
            EXPECT_NE(std::find(t[0].begin(), t[0].end(), x), t[0].end());
            // The first step carries the input that leaves it under the
            // constraint.
            EXPECT_NE(std::find(t[0].begin(), t[0].end(), AigManager::aig_not(i)), t[0].end());
            if (!accept_x) {
                EXPECT_NE(std::find(t[1].begin(), t[1].end(), y), t[1].end());
            }
        }
}

// A bad state inside a shoal, reached by a transition into it, with a
// successor outside: latches a' = NOT i, b' = b, c' = a OR c, d' = i from
// (1, 0, 0, 1), accepting NOT (a AND NOT b). The first check reaches the
// accepting (0, 0, 1, 1) under i = 1; after a shoal that holds it, the
// cube NOT a or the general NOT a OR (b AND d), no accepting state outside
// the shoals is reachable (b stays 0, so outside them a = 1), although
// (0, 0, 1, 1) still has the successor (1, 0, 1, 0) outside.
TEST(IC3RLiveMode, BadStateInsideANewShoalIsNotReachedAgain) {
    for (int general = 0; general < 2; ++general)
        for (const char* single : {"1", "0"}) {
            Options o;
            o.set("-ic3-unroll", "0");
            o.set("-ic3-single-trans-solver", single);
            Model m(&o);
            AigManager& A = m.aigmgr();
            m.next_var_index = 1;
            Aig i = m.new_var(), a = m.new_var(), b = m.new_var(), c = m.new_var(), d = m.new_var();
            auto aig_or = [&](Aig x, Aig y) {
                return AigManager::aig_not(A.aig_and(AigManager::aig_not(x), AigManager::aig_not(y)));
            };
            m.add_aiger_input(i);
            m.add_aiger_latch(a, A.aig_true(), AigManager::aig_not(i));
            m.add_aiger_latch(b, A.aig_false(), b);
            m.add_aiger_latch(c, A.aig_false(), aig_or(a, c));
            m.add_aiger_latch(d, A.aig_true(), i);
            m.add_aiger_property(A.aig_and(a, AigManager::aig_not(b)), Property::LIVENESS);
            RLiveData D;
            D.options = &o;
            D.manager = m.aig_manager_ptr();
            D.shoals = A.aig_false();
            IC3 e(o, &m, 0);
            e.set_rlive(D);
            ASSERT_EQ(e.prove(), 0) << general << single;
            Aig g = general ? aig_or(AigManager::aig_not(a), A.aig_and(b, d)) : AigManager::aig_not(a);
            e.add_rlive_shoal(g);
            D.shoals = g;
            EXPECT_EQ(e.prove(), 1) << general << single;
        }
}

// A latch that neither the start cube nor its initial value fixes stays
// unknown in the completed trace of a check from a state, and is left out of
// its steps: latches a' = 1, b' = a, uninitialised w' = w, start (a, b) =
// (0, 0), accepting b. The accepting state is two steps away, so the trace
// comes from the blocking loop and is completed by simulation.
TEST(IC3RLiveMode, OpenLatchOfAPartialStartStaysOutOfTheTrace) {
    for (const char* single : {"1", "0"}) {
        Options o;
        o.set("-ic3-unroll", "0");
        o.set("-ic3-single-trans-solver", single);
        Model m(&o);
        AigManager& A = m.aigmgr();
        m.next_var_index = 1;
        Aig a = m.new_var(), b = m.new_var(), w = m.new_var();
        m.add_aiger_latch(a, A.aig_false(), A.aig_true());
        m.add_aiger_latch(b, A.aig_false(), a);
        m.add_aiger_latch(w, w, w);
        m.add_aiger_property(AigManager::aig_not(b), Property::LIVENESS);
        RLiveData D;
        D.options = &o;
        D.manager = m.aig_manager_ptr();
        D.shoals = A.aig_false();
        D.cube = {AigManager::aig_not(a), AigManager::aig_not(b)};
        IC3 e(o, &m, 0);
        e.set_rlive(D);
        ASSERT_EQ(e.prove(), 0) << single;
        std::vector<std::vector<Aig>> t;
        ASSERT_EQ(e.get_counterexample_trace(&t), -1);
        ASSERT_EQ(t.size(), 2u) << single;
        EXPECT_NE(std::find(t[0].begin(), t[0].end(), a), t[0].end());
        EXPECT_NE(std::find(t[1].begin(), t[1].end(), b), t[1].end());
        for (const auto& st : t)
            for (Aig l : st) EXPECT_NE(AigManager::node(l), w) << single;
    }
}

// A start cube that leaves latches open stands for every state it fixes:
// the check succeeds from the successors of any of them.
TEST(IC3RLiveMode, PartialStartStateChecksEveryStateItFixes) {
    std::mt19937 rng(7);
    int reached = 0;
    for (int n = 0; n < 60; ++n) {
        RandomModel M(rng, 1 + rng() % 2, 2 + rng() % 2, rng() % 8, rng() % 3 == 0);
        RLiveData D;
        D.options = &M.o;
        D.manager = M.m.aig_manager_ptr();
        D.shoals = M.m.aigmgr().aig_false();
        D.cube = {M.latches[0]};
        bool want = false;
        for (unsigned s = 0; s < (1u << M.latches.size()); ++s)
            if (s & 1) want |= M.oracle(D.shoals, (int)s);
        reached += want;
        IC3 e(M.o, &M.m, 0);
        e.set_rlive(D);
        EXPECT_EQ(e.prove(), want ? 0 : 1) << "model " << n;
        EXPECT_EQ(e.prop_kind(), Property::INVARIANT);
    }
    EXPECT_GT(reached, 5);
    // Without rlive data the property is a liveness property.
    std::mt19937 r2(7);
    RandomModel M(r2, 1, 2, 3, false);
    IC3 plain(M.o, &M.m, 0);
    EXPECT_EQ(plain.prop_kind(), Property::LIVENESS);
}

}  // namespace

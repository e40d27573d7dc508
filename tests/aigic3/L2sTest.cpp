// Liveness to safety in front of the safety engines, on random circuits
// with one justice property: a violation is reported exactly when a
// reachable fair cycle exists, and its lasso replays on the record.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <random>

#include "aigic3/grendal_state.h"
#include "ic3_oracle.h"

using namespace ic3_test;

namespace {

TEST(L2S, AgreesWithFairCycleSearch) {
    const std::vector<std::vector<std::pair<const char*, const char*>>> settings = {
        {{"-a", "l2s-ic3"}},
        {{"-a", "l2s-ic3"}, {"-l2s-kind", "1"}},
        {{"-a", "l2s-ic3"}, {"-l2s-kind", "2"}},
        {{"-a", "l2s-itp"}},
        {{"-a", "l2s-dar"}, {"-l2s-kind", "1"}},
        {{"-a", "l2s-avy"}, {"-l2s-kind", "2"}},
        {{"-a", "l2s-ic3"}, {"-simpl", "3"}},
        {{"-a", "l2s-itps"}, {"-l2s-kind", "1"}},
        {{"-a", "l2s-aic3"}},
        {{"-a", "l2s-aic3"}, {"-aic3-ref-bmc", "0"}, {"-l2s-kind", "2"}},
    };
    int count = ic3_test::campaign_rounds(100, 800);
    unsigned seed = zelk_test::campaign_seed(700);
    for (const auto& st : settings) {
        std::mt19937 rng(seed++);
        int fair = 0, lassos = 0, undecided = 0;
        for (int n = 0; n < count; ++n) {
            Rec r;
            unsigned ni = rng() % 3, nl = 1 + rng() % 4, na = rng() % 10;
            random_circuit(r.r, rng, ni, nl, na, rng() % 4 == 0);
            unsigned top = ni + nl + na;
            unsigned lit = 2 * (unsigned)(rng() % (top + 1)) + (unsigned)(rng() % 2);
            r.r->num_bad = 0;
            aiger_add_justice(r.r, 1, &lit, nullptr);
            bool has_fair_cycle = fair_cycle(r.r);
            fair += has_fair_cycle;
            Handle h;
            ASSERT_EQ(grendal_init(h.h, r.r), 0);
            for (auto& [k, v] : st) ASSERT_EQ(grendal_setopt(h.h, k, v), 0) << k;
            int res = grendal_prove(h.h, 0);
            if (res == 2) {
                ++undecided;  // Avy: initial states that read inputs
                continue;
            }
            if (res != (has_fair_cycle ? 1 : 0) && getenv("IC3_DUMP")) aiger_open_and_write_to_file(r.r, getenv("IC3_DUMP"));
            ASSERT_EQ(res, has_fair_cycle ? 1 : 0) << "circuit " << n << " " << st[0].second;
            if (res == 1) {
                ++lassos;
                int* w = grendal_witness(h.h);
                ASSERT_NE(w, nullptr);
                std::vector<std::vector<unsigned>> steps = lasso_steps(w);
                std::string why;
                EXPECT_TRUE(replay_lasso(r.r, steps, w[0], &why)) << "circuit " << n << " " << st[0].second << (st.size() > 1 ? st[1].second : "") << ": " << why;
                grendal_free(w);
            }
        }
        EXPECT_GT(lassos, count / 10) << st[0].second;
        EXPECT_GT(count - fair, count / 10);
        if (std::string(st[0].second) != "l2s-avy") {
            EXPECT_EQ(undecided, 0) << st[0].second;
        }
    }
}

}  // namespace

namespace {

// Liveness by repeated reachability against the fair-cycle search, with
// the pruning efforts, shoal enlargement and resets: the same answer on
// every circuit, every lasso replayed on the record.
TEST(RLive, AgreesWithFairCycleSearch) {
    const std::vector<std::vector<std::pair<const char*, const char*>>> settings = {
        {{"-a", "rlive"}},
        {{"-a", "rlive"}, {"-rlive-prune-dead", "0"}},
        {{"-a", "rlive"}, {"-rlive-prune-dead", "2"}, {"-rlive-enlarge-shoals", "0"}},
        {{"-a", "rlive"}, {"-rlive-prune-dead", "3"}, {"-rlive-reset", "1"}},
        {{"-a", "rlive"}, {"-rlive-reset", "2"}, {"-cnf-algo", "1"}, {"-ic3-single-trans-solver", "0"}},
        {{"-a", "rlive"}, {"-rlive-prove-bounded", "1"}},
        {{"-a", "rlive"}, {"-rlive-prove-bounded", "3"}, {"-rlive-reset", "1"}, {"-rlive-prune-dead", "2"}},
        {{"-a", "rlive"}, {"-ic3-indgen-mic", "1"}, {"-ic3-indgen-mic-up", "2"}, {"-rlive-prune-dead", "0"}},
    };
    int count = zelk_test::campaign_rounds(120, 800);
    unsigned seed = 900;
    for (const auto& st : settings) {
        std::mt19937 rng(seed++);
        int fair = 0, lassos = 0;
        long prune_calls = 0, prune_blocked = 0, prune_shoals = 0, bounded = 0;
        for (int n = 0; n < count; ++n) {
            Rec r;
            unsigned ni = rng() % 3, nl = 1 + rng() % 4, na = rng() % 10;
            random_circuit(r.r, rng, ni, nl, na, rng() % 4 == 0);
            unsigned top = ni + nl + na;
            unsigned lit = 2 * (unsigned)(rng() % (top + 1)) + (unsigned)(rng() % 2);
            r.r->num_bad = 0;
            aiger_add_justice(r.r, 1, &lit, nullptr);
            bool has_fair_cycle = fair_cycle(r.r);
            fair += has_fair_cycle;
            Handle h;
            ASSERT_EQ(grendal_init(h.h, r.r), 0);
            for (auto& [k, v] : st) ASSERT_EQ(grendal_setopt(h.h, k, v), 0) << k;
            int res = grendal_prove(h.h, 0);
            if (res != (has_fair_cycle ? 1 : 0) && getenv("IC3_DUMP")) aiger_open_and_write_to_file(r.r, getenv("IC3_DUMP"));
            ASSERT_EQ(res, has_fair_cycle ? 1 : 0) << "circuit " << n << " setting " << seed - 1;
            char** stats = grendal_stats(h.h);
            for (char** p = stats; *p; p += 2) {
                std::string k = p[0];
                if (k == "num_dead_pruning_calls") prune_calls += atol(p[1]);
                if (k == "num_dead_pruning_blocked") prune_blocked += atol(p[1]);
                if (k == "num_dead_pruning_shoals") prune_shoals += atol(p[1]);
                if (k == "num_prove_bounded") bounded += atol(p[1]);
                grendal_free(p[0]);
                grendal_free(p[1]);
            }
            grendal_free(stats);
            if (res == 1) {
                ++lassos;
                int* w = grendal_witness(h.h);
                ASSERT_NE(w, nullptr);
                ASSERT_GE(w[0], 0);
                std::vector<std::vector<unsigned>> steps = lasso_steps(w);
                std::string why;
                EXPECT_TRUE(replay_lasso(r.r, steps, w[0], &why)) << "circuit " << n << " setting " << seed - 1 << ": " << why;
                grendal_free(w);
            }
        }
        EXPECT_GT(lassos, count / 10);
        EXPECT_GT(count - fair, count / 10);
        // Pruning is exercised by every effort but 0; from effort 2 on a
        // dead state gets a shoal of its own.
        std::string effort = "1";
        bool with_bounded = false;
        for (auto& [k, v] : st) {
            if (std::string(k) == "-rlive-prune-dead") effort = v;
            if (std::string(k) == "-rlive-prove-bounded") with_bounded = true;
        }
        if (with_bounded) {
            EXPECT_GT(bounded, 0);
        } else {
            EXPECT_EQ(bounded, 0);
        }
        if (effort == "0") {
            EXPECT_EQ(prune_calls, 0);
        } else {
            EXPECT_GT(prune_calls, 0);
            EXPECT_GT(prune_blocked, 0);
        }
        if (effort >= "2") {
            EXPECT_GE(prune_shoals, prune_blocked);
        }
    }
}

}  // namespace

#include "aigic3/model.h"
#include "aigic3/opts.h"
#include "aigic3/l2s.h"
#include "aigic3/rlive.h"

namespace {

using namespace grendal;

// One latch x with x' = i (a free input) and one latch y stuck at 0; the
// property literal is given per case.
struct Small {
    Options o;
    Model m{&o};
    Aig x = 0, y = 0, i = 0;
    explicit Small(bool x_keeps) {
        AigManager& A = m.aigmgr();
        m.next_var_index = 1;
        x = m.new_var();
        y = m.new_var();
        i = m.new_var();
        m.add_aiger_input(i);
        m.add_aiger_latch(x, A.aig_false(), x_keeps ? x : i);
        m.add_aiger_latch(y, A.aig_false(), y);
    }
    int prove(Aig p, enum Property::kind k, std::vector<std::vector<Aig>>* cex = nullptr, int* loop = nullptr) {
        m.add_aiger_property(p, k);
        RLive e(o, &m, m.properties().size() - 1);
        int r = e.prove();
        std::vector<std::vector<Aig>> t;
        int l = e.get_counterexample_trace(&t);
        if (cex) *cex = t;
        if (loop) *loop = l;
        if (r != 0) {
            EXPECT_EQ(l, -2);
            EXPECT_TRUE(t.empty());
        }
        return r;
    }
};

// Dead-state pruning on a model whose constraint forbids x and y together:
// the state (x, y) has no transition at all, and (not x, y) steps to (x, y)
// or to (not x, y) by the input. The engine is run once ("eventually always
// not y" holds) so that its dead-state solver exists.
TEST(RLive, DeadStatePruningUnderAConstraint) {
    struct Case {
        int effort;
        bool constraint_false;
    };
    for (Case c : {Case{1, false}, Case{2, false}, Case{3, false}, Case{2, true}}) {
        SCOPED_TRACE("effort " + std::to_string(c.effort) + (c.constraint_false ? " constraint false" : ""));
        Options o;
        o.rlive_prune_dead = c.effort;
        o.verb = c.effort == 2 ? 3 : 0;
        Model m(&o);
        AigManager& A = m.aigmgr();
        m.next_var_index = 1;
        Aig x = m.new_var(), y = m.new_var(), i = m.new_var();
        m.add_aiger_input(i);
        m.add_aiger_latch(x, A.aig_false(), i);
        m.add_aiger_latch(y, A.aig_false(), y);
        m.set_aiger_constraint(c.constraint_false ? A.aig_false() : AigManager::aig_not(A.aig_and(x, y)));
        m.add_aiger_property(AigManager::aig_not(y), Property::LIVENESS);
        RLive e(o, &m, 0);
        testing::internal::CaptureStdout();
        int r = e.prove();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(r, 1);
        auto stat = [&](const char* k) {
            for (auto& [n, v] : e.get_stats())
                if (n == k) return std::stol(v);
            return -1L;
        };
        auto holds_at = [&](Aig g, bool vx, bool vy) {
            AigMap at{{x, vx ? A.aig_true() : A.aig_false()}, {y, vy ? A.aig_true() : A.aig_false()}};
            return A.apply_subst(g, at) == A.aig_true();
        };
        std::vector<Aig> L{A.aig_true()};
        long calls = stat("num_dead_pruning_calls");
        if (c.constraint_false) {
            // No state has a transition: the core is empty, the shoal is true.
            testing::internal::CaptureStdout();
            EXPECT_TRUE(e.prune_dead({x}, L));
            testing::internal::GetCapturedStdout();
            ASSERT_EQ(L.size(), 1u);
            EXPECT_EQ(L[0], A.aig_true());
            continue;
        }
        // (x, y) is dead after one query; from effort 2 on it gets a shoal
        // of its own, reported at verbosity 3.
        testing::internal::CaptureStdout();
        EXPECT_TRUE(e.prune_dead({x, y}, L));
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(stat("num_dead_pruning_calls"), calls + 1);
        if (c.effort == 1) {
            EXPECT_TRUE(L.empty());
        } else {
            ASSERT_EQ(L.size(), 1u);
            EXPECT_TRUE(holds_at(L[0], true, true));
        }
        EXPECT_EQ(out, c.effort == 2 ? "rlive - dead pruning shoal: " + A.aig2str(L[0]) + "\n" : "");
        if (c.effort == 3) {
            // The same seed shuffles alike: a second engine finds the same shoal.
            RLive twin(o, &m, 0);
            testing::internal::CaptureStdout();
            ASSERT_EQ(twin.prove(), 1);
            testing::internal::GetCapturedStdout();
            std::vector<Aig> L3;
            EXPECT_TRUE(twin.prune_dead({x, y}, L3));
            EXPECT_EQ(L3, L);
        }
        // (not x, y) is not dead: a dead successor it meets becomes a shoal,
        // which holds at (x, y) and not at the live successor.
        std::vector<Aig> L2;
        EXPECT_FALSE(e.prune_dead({AigManager::aig_not(x), y}, L2));
        for (Aig g : L2) {
            EXPECT_TRUE(holds_at(g, true, true));
            EXPECT_FALSE(holds_at(g, false, true));
        }
    }
    {
        // Effort 0 adds nothing and counts nothing.
        Options o;
        o.rlive_prune_dead = 0;
        Model m(&o);
        m.next_var_index = 1;
        Aig x = m.new_var();
        m.add_aiger_latch(x, m.aigmgr().aig_false(), x);
        m.add_aiger_property(AigManager::aig_not(x), Property::LIVENESS);
        RLive e(o, &m, 0);
        ASSERT_EQ(e.prove(), 1);
        std::vector<Aig> L;
        EXPECT_FALSE(e.prune_dead({x}, L));
        EXPECT_TRUE(L.empty());
        bool counted = false;
        for (auto& [n, v] : e.get_stats()) {
            if (n == "num_dead_pruning_calls") {
                counted = true;
                EXPECT_EQ(v, "0");
            }
        }
        EXPECT_TRUE(counted);
    }
}

// On the same circuits, repeated reachability, k-liveness IC3 and
// liveness to safety give one verdict, the fair-cycle search's.
// Circuits whose paths end where the constraint fails: a state may have
// successors outside every shoal that are dead ends, even inside a shoal.
// An accepting state must then lie outside the shoals itself; when only its
// successor is asked to, the shoal states found by the sequence checks are
// reached again and again (the search never ends, or ends undecided).
// None of them has a fair cycle.
TEST(RLive, ShoalStatesWithDeadEndSuccessorsAreNotReachedAgain) {
    struct Case {
        const char* what;
        const char* aag;
        bool mic;
    };
    const Case cases[] = {
        // The initial state is accepting and its only successors break the
        // constraint: the sequence check from it makes it a shoal, and the
        // next initial check must not find it again.
        {"initial state in a shoal",
         "aag 8 0 3 0 5 0 1 1\n2 1\n4 8 1\n6 6 1\n13\n1\n1\n8 6 3\n10 3 6\n12 11 9\n14 2 10\n16 5 6\n", false},
        // A bad state of a later frame inside a shoal, its successors dead
        // ends.
        {"bad state in a shoal",
         "aag 7 2 3 0 2 0 1 1\n2\n4\n6 11\n8 4 8\n10 8 1\n7\n1\n9\n12 5 2\n14 8 5\n", true},
        // A shoal added to the instance of the initial checks between two of
        // its proofs holds a bad state with a dead-end successor.
        {"bad state in a new shoal",
         "aag 13 0 4 0 9 0 1 1\n2 0 1\n4 27\n6 2 6\n8 15 8\n19\n1\n16\n10 2 0\n12 11 9\n14 13 1\n16 9 12\n"
         "18 3 4\n20 16 17\n22 17 9\n24 7 14\n26 5 14\n",
         true},
    };
    for (const Case& c : cases) {
        Rec r;
        ASSERT_EQ(read_aag_text(r.r, c.aag), nullptr) << c.what;
        ASSERT_FALSE(fair_cycle(r.r)) << c.what;
        Handle h;
        ASSERT_EQ(grendal_init(h.h, r.r), 0);
        ASSERT_EQ(grendal_setopt(h.h, "-a", "rlive"), 0);
        ASSERT_EQ(grendal_setopt(h.h, "-rlive-prune-dead", "0"), 0);
        if (c.mic) {
            ASSERT_EQ(grendal_setopt(h.h, "-ic3-indgen-mic", "1"), 0);
            ASSERT_EQ(grendal_setopt(h.h, "-ic3-indgen-mic-up", "2"), 0);
        }
        EXPECT_EQ(grendal_prove(h.h, 0), 0) << c.what;
    }
}

// With a reset after every new shoal the initial checks start over on new
// instances, yet the user's callback sees every bound once, rising.
TEST(RLive, CallbackBoundsRiseAcrossResets) {
    std::mt19937 rng(951);
    int resets = 0;
    for (int n = 0; n < 300; ++n) {
        Rec r;
        unsigned ni = 1 + rng() % 2, nl = 3 + rng() % 4, na = 4 + rng() % 12;
        random_circuit(r.r, rng, ni, nl, na, false);
        unsigned top = ni + nl + na;
        unsigned lit = 2 * (unsigned)(rng() % (top + 1)) + (unsigned)(rng() % 2);
        r.r->num_bad = 0;
        aiger_add_justice(r.r, 1, &lit, nullptr);
        Handle h;
        ASSERT_EQ(grendal_init(h.h, r.r), 0);
        for (auto [k, v] : {std::pair{"-a", "rlive"}, {"-rlive-reset", "1"}, {"-rlive-prune-dead", "0"}})
            ASSERT_EQ(grendal_setopt(h.h, k, v), 0) << k;
        std::vector<int> seen;
        grendal_set_search_bound_callback(
            h.h,
            [](int b, void* u) {
                static_cast<std::vector<int>*>(u)->push_back(b);
                return 0;
            },
            &seen);
        ASSERT_EQ(grendal_prove(h.h, 0), fair_cycle(r.r) ? 1 : 0) << "circuit " << n;
        for (size_t k = 1; k < seen.size(); ++k) EXPECT_LT(seen[k - 1], seen[k]) << "circuit " << n;
        char** stats = grendal_stats(h.h);
        for (char** p = stats; *p; p += 2) {
            if (std::string(p[0]) == "num_resets") resets += atoi(p[1]);
            grendal_free(p[0]);
            grendal_free(p[1]);
        }
        grendal_free(stats);
    }
    EXPECT_GT(resets, 0);
}

TEST(RLive, AgreesWithTheOtherLivenessEngines) {
    int count = zelk_test::campaign_rounds(120, 600);
    std::mt19937 rng(950);
    int compared = 0;
    for (int n = 0; n < count; ++n) {
        Rec r;
        unsigned ni = rng() % 3, nl = 1 + rng() % 4, na = rng() % 10;
        random_circuit(r.r, rng, ni, nl, na, rng() % 4 == 0);
        unsigned top = ni + nl + na;
        unsigned lit = 2 * (unsigned)(rng() % (top + 1)) + (unsigned)(rng() % 2);
        r.r->num_bad = 0;
        aiger_add_justice(r.r, 1, &lit, nullptr);
        int want = fair_cycle(r.r) ? 1 : 0;
        int verdicts[3];
        const char* engines[] = {"rlive", "ic3", "l2s-ic3"};
        for (int e = 0; e < 3; ++e) {
            Handle h;
            ASSERT_EQ(grendal_init(h.h, r.r), 0);
            ASSERT_EQ(grendal_setopt(h.h, "-a", engines[e]), 0);
            ASSERT_EQ(grendal_setopt(h.h, "-ic3-klive-max", "16"), 0);
            verdicts[e] = grendal_prove(h.h, 0);
        }
        ASSERT_EQ(verdicts[0], want) << "circuit " << n;
        ASSERT_EQ(verdicts[2], want) << "circuit " << n;
        if (verdicts[1] == 2) continue;  // k-liveness bound
        ASSERT_EQ(verdicts[1], want) << "circuit " << n;
        ++compared;
    }
    EXPECT_GT(compared, count / 2);
}

TEST(RLive, PropertyKindsInputsAndLassoShapes) {
    {
        // Not a liveness property: undecided at once.
        Small s(false);
        EXPECT_EQ(s.prove(AigManager::aig_not(s.x), Property::INVARIANT), 2);
    }
    {
        // "eventually always not i" reads an input: one latch more, and the
        // literal is restored. Violated (i may be true forever).
        Small s(false);
        size_t n = s.m.statevars().size();
        std::vector<std::vector<Aig>> cex;
        int loop = -3;
        EXPECT_EQ(s.prove(AigManager::aig_not(s.i), Property::LIVENESS, &cex, &loop), 0);
        EXPECT_EQ(s.m.statevars().size(), n + 1);
        EXPECT_EQ(s.m.properties().back().aig, AigManager::aig_not(s.i));
        ASSERT_GE(loop, 0);
        ASSERT_LT((size_t)loop, cex.size());
    }
    {
        // "eventually always not y": y never rises, the first check fails.
        Small s(false);
        EXPECT_EQ(s.prove(AigManager::aig_not(s.y), Property::LIVENESS), 1);
    }
    {
        // The same at verbosity 1: one initial check, its progress line is
        // "^", the dots of the IC3 bounds and a newline, and without the
        // bounded search nothing is counted for it.
        Small s(false);
        s.o.verb = 1;
        s.m.add_aiger_property(AigManager::aig_not(s.y), Property::LIVENESS);
        RLive e(s.o, &s.m, s.m.properties().size() - 1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(e.prove(), 1);
        std::string out = testing::internal::GetCapturedStdout();
        const std::string head = "proving via rlive\n^";
        ASSERT_EQ(out.substr(0, head.size()), head) << out;
        std::string rest = out.substr(head.size());
        ASSERT_FALSE(rest.empty());
        EXPECT_EQ(rest.back(), '\n') << out;
        rest.pop_back();
        EXPECT_EQ(rest.find_first_not_of('.'), std::string::npos) << out;
        const Stats sv = e.get_stats();
        std::map<std::string, std::string> st(sv.begin(), sv.end());
        EXPECT_EQ(st["num_initial_prove_checks"], "1");
        EXPECT_EQ(st["num_sequence_prove_checks"], "0");
        EXPECT_EQ(st["num_prove_bounded"], "0");
    }
    {
        // x keeps its value and starts false: "eventually always x" fails
        // with a lasso on the initial state; the loop is its own successor.
        Small s(true);
        std::vector<std::vector<Aig>> cex;
        int loop = -3;
        EXPECT_EQ(s.prove(s.x, Property::LIVENESS, &cex, &loop), 0);
        ASSERT_EQ(cex.size(), 1u);
        EXPECT_EQ(loop, 0);
        // Every step lists all latches, then all inputs.
        EXPECT_EQ(cex[0].size(), s.m.statevars().size() + s.m.inputs().size());
    }
}

// The wrapper with its inner engine in reach, to compare the inner trace
// with the mapped lasso.
struct OpenL2S : L2S {
    using L2S::L2S;
    Prover* engine() { return inner.get(); }
    Aig save() const { return oracle; }
};

TEST(L2S, LassoMappingUnderEachEncoding) {
    for (int kind = 0; kind <= 2; ++kind) {
        for (int latches = 0; latches <= 1; ++latches) {
            // "eventually always not i": violated, i may be true forever.
            // Without latches the loop state is empty and every step agrees
            // with it.
            Options o;
            o.l2s_kind = kind;
            Model m(&o);
            m.next_var_index = 1;
            Aig i = m.new_var();
            m.add_aiger_input(i);
            if (latches) {
                Aig x = m.new_var();
                m.add_aiger_latch(x, m.aigmgr().aig_false(), i);
            }
            m.add_aiger_property(AigManager::aig_not(i), Property::LIVENESS);
            OpenL2S e("ic3", o, &m, 0);
            EXPECT_TRUE(e.get_stats().empty());
            for (int run = 0; run < 2; ++run) {  // two runs on two fresh copies
                ASSERT_EQ(e.prove(), 0) << kind;  // 0: violated
                std::vector<std::vector<Aig>> T, out;
                ASSERT_EQ(e.engine()->get_counterexample_trace(&T), -1);
                int loop = e.get_counterexample_trace(&out);
                SCOPED_TRACE("kind " + std::to_string(kind) + " latches " + std::to_string(latches));
                EXPECT_EQ(out.size() + (kind == 2 ? 1 : 0), T.size());
                ASSERT_GE(loop, 0);
                ASSERT_LT((size_t)loop, out.size() + (kind == 2 ? 1 : 0));
                if (!latches && kind != 0) {
                    EXPECT_EQ(loop, 0);
                }
                if (kind == 0) {
                    int last = 0;
                    for (size_t t = 0; t < T.size(); ++t)
                        for (Aig l : T[t])
                            if (l == e.save()) last = (int)t;
                    EXPECT_EQ(loop, last);
                }
                // Only the given model's variables are left in a step.
                for (const auto& step : out) {
                    for (Aig l : step) {
                        EXPECT_LT(AigManager::var_index(l), m.next_var_index);
                    }
                }
            }
        }
    }
    {
        // Not a liveness property, or an encoding out of range: undecided,
        // with no inner engine.
        Options o;
        Model m(&o);
        m.next_var_index = 1;
        Aig i = m.new_var();
        m.add_aiger_input(i);
        m.add_aiger_property(i, Property::INVARIANT);
        OpenL2S e("ic3", o, &m, 0);
        EXPECT_EQ(e.prove(), 2);
        EXPECT_EQ(e.engine(), nullptr);
        std::vector<std::vector<Aig>> out;
        EXPECT_EQ(e.get_counterexample_trace(&out), -2);
        o.l2s_kind = -1;
        m.add_aiger_property(i, Property::LIVENESS);
        OpenL2S f("ic3", o, &m, 1);
        EXPECT_EQ(f.prove(), 2);
        EXPECT_EQ(f.engine(), nullptr);
    }
    {
        // Every inner engine, proved twice by one wrapper: the second run
        // rebuilds the copy while the first run's engine still refers to it.
        // An inner name without an engine is an error, not a null engine.
        for (const char* name : {"ic3", "ind", "itp", "avy", "aic3", "itps", "dar"}) {
            Options o;
            Model m(&o);
            m.next_var_index = 1;
            Aig i = m.new_var();
            m.add_aiger_input(i);
            Aig x = m.new_var();
            m.add_aiger_latch(x, m.aigmgr().aig_false(), i);
            m.add_aiger_property(AigManager::aig_not(x), Property::LIVENESS);
            OpenL2S e(name, o, &m, 0);
            // The wrapper keeps the search-bound callback to itself: the
            // inner engine, which reports bounds of the extended copy, gets
            // none.
            struct Counter : Prover::SearchBoundCallback {
                mutable int calls = 0;
                int operator()(int) const override { return ++calls, 0; }
            } cb;
            EXPECT_TRUE(e.set_search_bound_callback(&cb));
            for (int run = 0; run < 2; ++run) {
                EXPECT_EQ(e.prove(), 0) << name;
                EXPECT_EQ(cb.calls, 0) << name;
                std::vector<std::vector<Aig>> out;
                EXPECT_GE(e.get_counterexample_trace(&out), 0) << name;
            }
        }
        Options o;
        Model m(&o);
        m.next_var_index = 1;
        Aig i = m.new_var();
        m.add_aiger_input(i);
        m.add_aiger_property(i, Property::LIVENESS);
        OpenL2S e("nosuch", o, &m, 0);
        EXPECT_THROW(e.prove(), Prover::error);
    }
}

}  // namespace

#include "aigic3/ic3.h"
#include "aigic3/liveextract.h"
#include "aigic3/model.h"
#include "aigic3/proof.h"

namespace {

// Liveness engines behind stabilising-constraint extraction, with every
// encoding and effort, against the fair-cycle search; lassos replayed.
TEST(LiveExtract, VerdictsKeptUnderEveryEncoding) {
    const char* engines[] = {"ic3", "l2s-ic3", "rlive"};
    int count = zelk_test::campaign_rounds(60, 400);
    unsigned seed = 1300;
    int strengthened = 0;
    for (const char* eng : engines)
        for (const char* enc : {"0", "1", "2"})
            for (const char* effort : {"1", "2", "3"}) {
                std::mt19937 rng(seed++);
                for (int n = 0; n < count; ++n) {
                    Rec r;
                    unsigned ni = rng() % 3, nl = 1 + rng() % 4, na = rng() % 10;
                    random_circuit(r.r, rng, ni, nl, na, rng() % 4 == 0);
                    unsigned top = ni + nl + na;
                    unsigned lits[2];
                    for (unsigned& l : lits) l = 2 * (unsigned)(rng() % (top + 1)) + (unsigned)(rng() % 2);
                    r.r->num_bad = 0;
                    unsigned k = std::string(eng) == "rlive" ? 1 : 1 + rng() % 2;
                    aiger_add_justice(r.r, k, lits, nullptr);
                    bool has_fair_cycle = fair_cycle(r.r);
                    Handle h;
                    ASSERT_EQ(grendal_init(h.h, r.r), 0);
                    ASSERT_EQ(grendal_setopt(h.h, "-a", eng), 0);
                    ASSERT_EQ(grendal_setopt(h.h, "-simpl-live-extract", effort), 0);
                    ASSERT_EQ(grendal_setopt(h.h, "-live-extract-encoding", enc), 0);
                    ASSERT_EQ(grendal_setopt(h.h, "-ic3-klive-max", "8"), 0);
                    // Some through sequential simplification, whose cone of
                    // influence keeps the fairness pairs for the extractor.
                    if (n % 3 == 2) {
                        ASSERT_EQ(grendal_setopt(h.h, "-simpl", n % 2 ? "1" : "3"), 0);
                    }
                    int res = grendal_prove(h.h, 0);
                    if (res == 2) continue;  // k-liveness bound
                    if (res != (has_fair_cycle ? 1 : 0) && getenv("IC3_DUMP"))
                        aiger_open_and_write_to_file(r.r, getenv("IC3_DUMP"));
                    ASSERT_EQ(res, has_fair_cycle ? 1 : 0) << eng << " enc " << enc << " effort " << effort << " circuit " << n;
                    if (res == 1) {
                        int* w = grendal_witness(h.h);
                        ASSERT_NE(w, nullptr);
                        std::vector<std::vector<unsigned>> steps = lasso_steps(w);
                        std::string why;
                        if (k == 1) {
                            EXPECT_TRUE(replay_lasso(r.r, steps, w[0], &why)) << eng << " circuit " << n << ": " << why;
                        }
                        grendal_free(w);
                    } else if (std::string(eng) == "ic3") {
                        // Proofs of the strengthened property are certified
                        // with the facts behind the stabilising constraint;
                        // with two justice literals under a constraint on
                        // the accepting states alone (encodings 0 and 1) the
                        // certificate need not have the checker's levels, so
                        // it may be refused.
                        int c = grendal_check_witness(h.h);
                        if (k == 1 || std::string(enc) == "2") {
                            EXPECT_EQ(c, 1) << "enc " << enc << " effort " << effort << " circuit " << n;
                        } else {
                            EXPECT_GE(c, 0) << "enc " << enc << " effort " << effort << " circuit " << n;
                        }
                        if (c == 1 && h.h->live_extractor && h.h->live_extractor->changed()) ++strengthened;
                    }
                }
            }
    std::cout << "strengthened certified: " << strengthened << std::endl;
    EXPECT_GT(strengthened, 20);
}

// Certificates of strengthened properties moved onto mutated circuits: the
// checker, with the facts behind the stabilising constraint, must refuse
// every one whose circuit has a fair cycle (no certificate exists there),
// while the circuit the proof came from accepts it.
TEST(LiveExtract, StrengthenedCertificatesAreRefusedWhereTheyDoNotHold) {
    using namespace grendal;
    int count = zelk_test::campaign_rounds(600, 3000);
    std::mt19937 rng(2024);
    int transplanted = 0, refused_without = 0, certified = 0;
    const char* encs[] = {"0", "1", "2"};
    for (int n = 0; n < count; ++n) {
        unsigned ni = 1 + rng() % 2, nl = 1 + rng() % 4, na = rng() % 10;
        bool con = rng() % 4 == 0;
        unsigned seed = (unsigned)rng();
        unsigned top = ni + nl + na;
        unsigned lit = 2 * (unsigned)(rng() % (top + 1)) + (unsigned)(rng() % 2);
        auto build = [&](Rec& r) {
            std::mt19937 g(seed);
            random_circuit(r.r, g, ni, nl, na, con);
            r.r->num_bad = 0;
            aiger_add_justice(r.r, 1, &lit, nullptr);
        };
        Rec a;
        build(a);
        if (fair_cycle(a.r)) continue;
        Handle h;
        ASSERT_EQ(grendal_init(h.h, a.r), 0);
        ASSERT_EQ(grendal_setopt(h.h, "-simpl-live-extract", n % 3 == 0 ? "2" : "1"), 0);
        ASSERT_EQ(grendal_setopt(h.h, "-live-extract-encoding", encs[n % 3]), 0);
        ASSERT_EQ(grendal_setopt(h.h, "-ic3-klive-max", "8"), 0);
        if (grendal_prove(h.h, 0) != 0) continue;
        if (!h.h->live_extractor || !h.h->live_extractor->changed()) continue;
        ASSERT_EQ(grendal_check_witness(h.h), 1) << "circuit " << n;
        ++certified;
        auto* ic3 = dynamic_cast<IC3*>(h.h->prover);
        ASSERT_NE(ic3, nullptr);
        const auto& cert = h.h->witness;
        {
            Model ma(&h.h->options);
            ASSERT_TRUE(ma.init_from_aiger(a.r));
            KLiveProofChecker chk(*ic3->get_klive_counter(), h.h->live_extractor, nullptr);
            EXPECT_NO_THROW(chk.check(h.h->options, ma, 0, cert)) << "circuit " << n;
            KLiveProofChecker plain(*ic3->get_klive_counter(), nullptr, nullptr);
            try {
                plain.check(h.h->options, ma, 0, cert);
            } catch (const ProofChecker::invalid&) {
                ++refused_without;
            }
        }
        for (int t = 0; t < 4; ++t) {
            Rec b;
            build(b);
            aiger_symbol& l = b.r->latches[rng() % b.r->num_latches];
            if (rng() % 3 == 0) l.reset = l.reset == 0 ? 1 : 0;
            else l.next = 2 * (unsigned)(rng() % (top + 1)) + (unsigned)(rng() % 2);
            if (!fair_cycle(b.r)) continue;
            ++transplanted;
            Model mb(&h.h->options);
            ASSERT_TRUE(mb.init_from_aiger(b.r));
            KLiveProofChecker chk(*ic3->get_klive_counter(), h.h->live_extractor, nullptr);
            EXPECT_THROW(chk.check(h.h->options, mb, 0, cert), ProofChecker::invalid) << "circuit " << n << " try " << t;
        }
    }
    std::cout << "certified " << certified << ", refused without the facts " << refused_without << ", transplanted "
              << transplanted << std::endl;
    EXPECT_GT(certified, 30);
    EXPECT_GT(refused_without, 0);
    EXPECT_GT(transplanted, 30);
}

// Latch s is set by input i and never reset, latch x stays 0, and the
// justice literal is s and i and x: the certificate "not x" holds with no
// counter latch. The facts behind the constraint (s and x monotonic, then
// fixed) are checked one by one; on a circuit where s can fall again the
// same certificate is refused at the monotonic fact of s.
TEST(LiveExtract, StabilizingFactsAreCheckedInOrder) {
    using namespace grendal;
    Options o;
    o.simpl_live_extract = 1;
    o.live_extract_encoding = 1;
    o.verb = 1;
    auto make = [&](Model& m, bool falls) {
        m.next_var_index = 1;
        AigManager& A = m.aigmgr();
        Aig i = m.new_var(), s = m.new_var(), x = m.new_var();
        m.add_aiger_input(i);
        auto NOT = AigManager::aig_not;
        m.add_aiger_latch(s, A.aig_false(), falls ? i : NOT(A.aig_and(NOT(s), NOT(i))));
        m.add_aiger_latch(x, A.aig_false(), x);
        Aig t = A.aig_and(A.aig_and(s, i), x);
        m.add_aiger_property(NOT(t), Property::LIVENESS);
        m.properties()[0].set_fairness({{t, 0}});
        return x;
    };
    Model work(&o);
    Aig x = make(work, false);
    LiveConstraintExtractor ex(o, &work);
    ex(0);
    ASSERT_TRUE(ex.changed());
    KLivenessCounter counter;
    std::vector<std::vector<Aig>> cert = {{AigManager::aig_not(x)}};
    for (bool falls : {false, true}) {
        Model m(&o);
        make(m, falls);
        KLiveProofChecker chk(counter, &ex, nullptr);
        testing::internal::CaptureStdout();
        bool refused = false;
        try {
            chk.check(o, m, 0, cert);
        } catch (const ProofChecker::invalid&) {
            refused = true;
        }
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(refused, falls) << out;
        if (getenv("SHOW")) std::cerr << out << "----\n";
        std::string last = out.substr(out.rfind('\n', out.size() - 2) + 1);
        if (falls) {
            EXPECT_EQ(last.substr(0, 31), "checking stabilizing constraint") << out;
            EXPECT_NE(last.find("(monotonic)"), std::string::npos) << out;
        } else {
            EXPECT_NE(out.find("checking stabilizing constraint 0 (monotonic)\n"), std::string::npos) << out;
            EXPECT_NE(out.find("(fixed)\n"), std::string::npos) << out;
        }
    }
}

TEST(LiveExtract, SetOnceLatchBecomesAFixedFact) {
    using namespace grendal;
    for (int enc = 0; enc < 3; ++enc) {
        // Latch s is set by input i and never reset. The property "eventually
        // always not (s and i)" has the target s and i, false whenever s is:
        // s is monotonic, and then fixed with the value true.
        Options o;
        o.simpl_live_extract = 1;
        o.live_extract_encoding = enc;
        Model m(&o);
        m.next_var_index = 1;
        AigManager& A = m.aigmgr();
        Aig s = m.new_var(), i = m.new_var();
        m.add_aiger_input(i);
        m.add_aiger_latch(s, A.aig_false(), AigManager::aig_not(A.aig_and(AigManager::aig_not(s), AigManager::aig_not(i))));
        Aig t = A.aig_and(s, i);
        m.add_aiger_property(AigManager::aig_not(t), Property::LIVENESS);
        m.properties()[0].set_fairness({{t, 0}});
        LiveConstraintExtractor x(o, &m);
        size_t latches = m.statevars().size(), inputs = m.inputs().size();
        x(0);
        const auto& tr = x.get_trail();
        ASSERT_EQ(tr.size(), 2u);
        EXPECT_EQ(tr[0].lit, s);
        EXPECT_EQ(tr[0].fixed, 0);
        EXPECT_EQ(tr[1].lit, s);
        EXPECT_EQ(tr[1].fixed, 1);
        EXPECT_EQ(tr[1].target, t);
        EXPECT_TRUE(x.changed());
        // Encoding 0 adds the guess input and two monitor latches.
        EXPECT_EQ(m.statevars().size(), latches + (enc == 0 ? 2 : 0));
        EXPECT_EQ(m.inputs().size(), inputs + (enc == 0 ? 1 : 0));
        if (enc == 1) {
            EXPECT_EQ(m.properties()[0].aig, AigManager::aig_not(A.aig_and(t, s)));
        }
    }
    {
        // Encoding 2 strengthens every fairness signal with S, and the
        // extractor's copy of the list is the strengthened one.
        Options o;
        o.simpl_live_extract = 1;
        o.live_extract_encoding = 2;
        Model m(&o);
        m.next_var_index = 1;
        AigManager& A = m.aigmgr();
        Aig s = m.new_var(), i = m.new_var();
        m.add_aiger_input(i);
        m.add_aiger_latch(s, A.aig_false(), AigManager::aig_not(A.aig_and(AigManager::aig_not(s), AigManager::aig_not(i))));
        Aig t = A.aig_and(s, i);
        m.add_aiger_property(AigManager::aig_not(t), Property::LIVENESS);
        m.properties()[0].set_fairness({{t, 0}});
        LiveConstraintExtractor x(o, &m);
        x(0);
        ASSERT_EQ(x.get_constraint(), s);
        ASSERT_EQ(x.get_fairness().size(), 1u);
        EXPECT_EQ(x.get_fairness()[0].first, A.aig_and(t, s));
        ASSERT_NE(m.properties()[0].fairness, nullptr);
        EXPECT_EQ((*m.properties()[0].fairness)[0].first, A.aig_and(t, s));
    }
    {
        // "-simpl-live-extract-max" 1 keeps the latch that the seeded
        // shuffle puts first, the same one for the same seed.
        for (int seed : {1, 2, 3, 4}) {
            Options o;
            o.simpl_live_extract = 1;
            o.simpl_live_extract_max = 1;
            o.seed = seed;
            Model m(&o);
            m.next_var_index = 1;
            AigManager& A = m.aigmgr();
            for (int k = 0; k < 5; ++k) m.add_aiger_latch(m.new_var(), A.aig_false(), A.aig_false());
            m.add_aiger_property(m.statevars()[0], Property::LIVENESS);
            std::vector<Aig> order = m.statevars();
            uint64_t rng = (uint64_t)seed;
            random_shuffle(order, rng);
            LiveConstraintExtractor x(o, &m), y(o, &m);
            EXPECT_EQ(x.get_candidates(), std::vector<Aig>{order[0]}) << seed;
            EXPECT_EQ(y.get_candidates(), x.get_candidates()) << seed;
        }
    }
    {
        // Without latches nothing is found and the property stays.
        Options o;
        o.simpl_live_extract = 1;
        o.verb = 1;
        Model m(&o);
        m.next_var_index = 1;
        Aig i = m.new_var();
        m.add_aiger_input(i);
        m.add_aiger_property(i, Property::LIVENESS);
        m.properties()[0].set_fairness({{AigManager::aig_not(i), 0}});
        LiveConstraintExtractor x(o, &m);
        testing::internal::CaptureStdout();
        x(0);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("liveextract: found 0 monotonic and 0 constant signals\n"), std::string::npos) << out;
        EXPECT_NE(out.find("liveextract: added 0 stabilizing constraints (0 monotonic, 0 constant)\n"),
                  std::string::npos)
            << out;
        EXPECT_TRUE(x.get_trail().empty());
        EXPECT_FALSE(x.changed());
        EXPECT_EQ(m.properties()[0].aig, i);
    }
}

}  // namespace

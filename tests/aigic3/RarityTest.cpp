// The rarity simulation engine: it never claims a property holds; every
// counterexample it finds on random circuits replays on the AIGER record,
// and its rounds, restarts and traces follow the search's rules.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "aigic3/ic3helpers.h"
#include "aigic3/model.h"
#include "aigic3/opts.h"
#include "aigic3/patterns.h"
#include "aigic3/rarity.h"
#include "ic3_oracle.h"

using namespace ic3_test;

namespace {

std::string stat(const grendal::Stats& s, const std::string& name) {
    for (const auto& [k, v] : s)
        if (k == name) return v;
    return "?";
}

TEST(Rarity, AgreesWithExplicitReachability) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> opts;
    };
    const Case cases[] = {
        {{{"-rarity-round-num", "4"}, {"-rarity-frame-num", "8"}}},
        {{{"-rarity-round-num", "6"}, {"-rarity-frame-num", "3"}, {"-rarity-restarts", "1"}, {"-seed", "7"}}},
        {{{"-rarity-round-num", "3"}, {"-rarity-frame-num", "5"}, {"-simpl", "3"}}},
        // Temporal decomposition: initial values become functions of the
        // prefix inputs.
        {{{"-rarity-round-num", "3"}, {"-rarity-frame-num", "5"}, {"-simpl", "1"}, {"-simpl-td-min", "2"},
          {"-simpl-td-factor", "101"}}},
        {{{"-rarity-round-num", "3"}, {"-rarity-frame-num", "5"}, {"-rarity-relenc-opt", "1"}}},
    };
    int count = zelk_test::campaign_rounds(300, 3000);
    unsigned seed = 900;
    for (const Case& c : cases) {
        std::mt19937 rng(seed++);
        int unsafe = 0, found = 0, constrained = 0;
        for (int n = 0; n < count; ++n) {
            Rec r;
            bool big = zelk_test::campaign_full();
            unsigned ni = rng() % 3, nl = 1 + rng() % (big ? 9 : 5), na = rng() % (big ? 30 : 12);
            random_circuit(r.r, rng, ni, nl, na, rng() % 3 == 0);
            bool bad = reachable_bad(r.r);
            unsafe += bad;
            Handle h;
            ASSERT_EQ(grendal_init(h.h, r.r), 0);
            grendal_setopt(h.h, "-a", "rarity");
            for (auto& [k, v] : c.opts) ASSERT_EQ(grendal_setopt(h.h, k, v), 0) << k;
            int res = grendal_prove(h.h, 0);
            ASSERT_NE(res, 0) << "rarity claimed safety, circuit " << n;
            ASSERT_NE(res, -1) << grendal_last_error_message(h.h);
            // A model with a constraint is left open (a random constraint
            // may be the constant true, which the model drops).
            if (res == 2) {
                constrained += r.r->num_constraints > 0;
                continue;
            }
            EXPECT_TRUE(bad) << "circuit " << n;
            ++found;
            int* w = grendal_witness(h.h);
            ASSERT_NE(w, nullptr);
            std::string why;
            EXPECT_TRUE(replay(r.r, w, &why)) << "circuit " << n << " seed " << seed - 1 << ": " << why;
            grendal_free(w);
        }
        printf("rarity seed %u: %d unsafe (explicit), %d counterexamples found and replayed, %d with constraints left open\n",
               seed - 1, unsafe, found, constrained);
        // Most unsafe circuits without constraints fail within a few steps.
        EXPECT_GT(found, unsafe / 3);
    }
}

// A model with one input, one latch set by the input, and a property over
// both; built into a model directly.
struct Fixture {
    grendal::Options o;
    grendal::Model m{&o};
    Rec r;
    void load() { ASSERT_TRUE(m.init_from_aiger(r.r)); }
};

TEST(Rarity, RoundsRestartsAndTraces) {
    // Constraint: undecided, no search, no statistics, no trace.
    {
        Fixture f;
        aiger_add_input(f.r.r, 2, nullptr);
        aiger_add_latch(f.r.r, 4, 2, nullptr);
        aiger_add_bad(f.r.r, 4, nullptr);
        aiger_add_constraint(f.r.r, 3, nullptr);
        f.load();
        grendal::RaritySimulationProver e(f.o, &f.m, 0);
        EXPECT_EQ(e.prove(), 2);
        EXPECT_TRUE(e.get_stats().empty());
        std::vector<std::vector<grendal::Aig>> t;
        EXPECT_EQ(e.get_counterexample_trace(&t), -2);
    }
    // Only the all-ones input vector violates the property from the initial
    // state: instance 3 finds it in the first step, round 0, iteration 0.
    for (bool latch_prop : {false, true}) {
        Fixture f;
        aiger_add_input(f.r.r, 2, nullptr);
        aiger_add_input(f.r.r, 4, nullptr);
        aiger_add_and(f.r.r, 8, 2, 4);
        aiger_add_latch(f.r.r, 6, 8, nullptr);
        // As a gate: bad = in0 & in1 & !l, read before the step; as a latch:
        // bad = l, read after it.
        aiger_add_and(f.r.r, 10, 8, 7);
        aiger_add_bad(f.r.r, latch_prop ? 6 : 10, nullptr);
        f.o.set("-verb", "1");
        f.load();
        grendal::RaritySimulationProver e(f.o, &f.m, 0);
        testing::internal::CaptureStdout();
        EXPECT_EQ(e.prove(), 0);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Counterexample found at round <0> iteration [0] depth 1\n"), std::string::npos) << out;
        std::vector<std::vector<grendal::Aig>> t;
        EXPECT_EQ(e.get_counterexample_trace(&t), -1);
        grendal::Aig i0 = f.m.inputs()[0], i1 = f.m.inputs()[1], l = f.m.statevars()[0];
        using grendal::AigManager;
        std::vector<std::vector<grendal::Aig>> want{{AigManager::aig_not(l), i0, i1}};
        if (latch_prop) want.push_back({l});
        EXPECT_EQ(t, want);
        ASSERT_EQ(e.get_stats().size(), 12u);
        EXPECT_EQ(stat(e.get_stats(), "reached_depth"), "1");
    }
    // Violated in the initial state under all-zero inputs: only the depth-0
    // message, and a trace of one step listing only the latches.
    {
        Fixture f;
        aiger_add_input(f.r.r, 2, nullptr);
        aiger_add_latch(f.r.r, 4, 2, nullptr);
        aiger_add_and(f.r.r, 6, 3, 5);
        aiger_add_bad(f.r.r, 6, nullptr);
        f.o.set("-verb", "1");
        f.load();
        grendal::RaritySimulationProver e(f.o, &f.m, 0);
        testing::internal::CaptureStdout();
        EXPECT_EQ(e.prove(), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Counterexample found at round <0> iteration [0] depth 0\n");
        std::vector<std::vector<grendal::Aig>> t;
        EXPECT_EQ(e.get_counterexample_trace(&t), -1);
        EXPECT_EQ(t, (std::vector<std::vector<grendal::Aig>>{{grendal::AigManager::aig_not(f.m.statevars()[0])}}));
    }
    // A latch that is never set: the round limit and the restarts decide
    // how long the search runs; it ends undecided.
    struct Limits {
        const char *rounds, *restarts, *frames;
        const char *depth, *round, *restart_num;
        int messages;
    } limits[] = {
        {"3", "0", "4", "12", "2", "0", 3},
        {"5", "2", "2", "2", "1", "2", 7},  // rounds 0-2, 0-2 and 0 of the third cycle
        {"2", "0", "0", "0", "1", "0", 2},
    };
    for (const Limits& lim : limits) {
        Fixture f;
        aiger_add_input(f.r.r, 2, nullptr);
        aiger_add_latch(f.r.r, 4, 4, nullptr);
        aiger_add_and(f.r.r, 6, 4, 2);
        aiger_add_bad(f.r.r, 6, nullptr);
        f.o.set("-verb", "1");
        f.o.set("-rarity-round-num", lim.rounds);
        f.o.set("-rarity-restarts", lim.restarts);
        f.o.set("-rarity-frame-num", lim.frames);
        f.load();
        grendal::RaritySimulationProver e(f.o, &f.m, 0);
        testing::internal::CaptureStdout();
        EXPECT_EQ(e.prove(), 2);
        std::string out = testing::internal::GetCapturedStdout();
        int msgs = 0;
        for (size_t p = 0; (p = out.find("Rarity simulation round <", p)) != std::string::npos; ++p) ++msgs;
        EXPECT_EQ(msgs, lim.messages) << out;
        grendal::Stats s = e.get_stats();
        const char* names[] = {"performed_relenc_optimization", "relenc_optimization_time", "reached_depth",
                               "reached_round", "restart_num", "simulate_time", "update_scores_time",
                               "compute_counterexample_time", "check_for_counterexample_time",
                               "reached_number_of_restarts", "prove_time", "memory_used_mb"};
        ASSERT_EQ(s.size(), 12u);
        for (size_t i = 0; i < 12; ++i) EXPECT_EQ(s[i].first, names[i]);
        EXPECT_EQ(stat(s, "reached_depth"), lim.depth);
        EXPECT_EQ(stat(s, "reached_round"), lim.round);
        EXPECT_EQ(stat(s, "restart_num"), lim.restart_num);
        std::vector<std::vector<grendal::Aig>> inv;
        EXPECT_FALSE(e.get_final_invariant(&inv));
    }
}

// A liveness property is left undecided with the search created but not
// run; when several instances violate the property in the same step, the
// lowest-numbered one gives the trace (instance 1: the first input 1, the
// second 0).
TEST(Rarity, LivenessAndTheLowestViolatingInstance) {
    {
        Fixture f;
        aiger_add_input(f.r.r, 2, nullptr);
        aiger_add_latch(f.r.r, 4, 2, nullptr);
        unsigned lits[] = {4};
        aiger_add_justice(f.r.r, 1, lits, nullptr);
        f.load();
        ASSERT_EQ(f.m.properties().size(), 1u);
        grendal::RaritySimulationProver e(f.o, &f.m, 0);
        EXPECT_EQ(e.prove(), 2);
        EXPECT_EQ(stat(e.get_stats(), "reached_depth"), "0");
        EXPECT_EQ(stat(e.get_stats(), "reached_round"), "-1");
        std::vector<std::vector<grendal::Aig>> t;
        EXPECT_EQ(e.get_counterexample_trace(&t), -2);
    }
    {
        Fixture f;
        aiger_add_input(f.r.r, 2, nullptr);
        aiger_add_input(f.r.r, 4, nullptr);
        aiger_add_latch(f.r.r, 6, 2, nullptr);
        aiger_add_bad(f.r.r, 6, nullptr);
        f.load();
        grendal::RaritySimulationProver e(f.o, &f.m, 0);
        EXPECT_EQ(e.prove(), 0);
        std::vector<std::vector<grendal::Aig>> t;
        EXPECT_EQ(e.get_counterexample_trace(&t), -1);
        using grendal::AigManager;
        grendal::Aig i0 = f.m.inputs()[0], i1 = f.m.inputs()[1], l = f.m.statevars()[0];
        EXPECT_EQ(t, (std::vector<std::vector<grendal::Aig>>{{AigManager::aig_not(l), i0, AigManager::aig_not(i1)}, {l}}));
    }
}

// A bad value needs a rare state: an 8-bit shift register must be filled
// with ones (one in 256 runs of eight random steps hit it), across rounds
// of three steps and with restarts; the trace reproduces the violation.
TEST(Rarity, DeepCounterexampleAfterRestartsReplays) {
    Rec r;
    aiger_add_input(r.r, 2, nullptr);
    unsigned prev = 2;
    for (unsigned i = 0; i < 8; ++i) {
        aiger_add_latch(r.r, 4 + 2 * i, prev, nullptr);
        prev = 4 + 2 * i;
    }
    unsigned acc = 4;
    for (unsigned i = 1; i < 8; ++i) {
        unsigned lhs = 20 + 2 * i;
        aiger_add_and(r.r, lhs, acc, 4 + 2 * i);
        acc = lhs;
    }
    aiger_add_bad(r.r, acc, nullptr);
    ASSERT_TRUE(reachable_bad(r.r));
    Handle h;
    ASSERT_EQ(grendal_init(h.h, r.r), 0);
    grendal_setopt(h.h, "-a", "rarity");
    grendal_setopt(h.h, "-rarity-frame-num", "3");
    grendal_setopt(h.h, "-rarity-restarts", "4");
    grendal_setopt(h.h, "-rarity-round-num", "40");
    ASSERT_EQ(grendal_prove(h.h, 0), 1);
    char** st = grendal_stats(h.h);
    ASSERT_NE(st, nullptr);
    for (size_t i = 0; st[i]; i += 2) {
        if (!strcmp(st[i], "restart_num")) {
            EXPECT_STRNE(st[i + 1], "0");  // found after restarts
        }
        grendal_free(st[i]);
        grendal_free(st[i + 1]);
    }
    grendal_free(st);
    int* w = grendal_witness(h.h);
    ASSERT_NE(w, nullptr);
    std::string why;
    EXPECT_TRUE(replay(r.r, w, &why)) << why;
    grendal_free(w);
}

TEST(Rarity, GeneratorAndInputPatterns) {
    grendal::Random g(42);
    uint64_t s = 42;
    uint32_t first = g.next();
    EXPECT_EQ(first, grendal::random_draw(s));
    EXPECT_EQ(first, (uint32_t)(((42ULL * 25214903917ULL + 11) & 0xFFFDFFFFFFFFFFFFULL) >> 16));
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(g.next(), grendal::random_draw(s));
}

}  // namespace

namespace {

// A relational encoding's shape: latch 4 (init) turns true after the first
// step, latch 8 stores input 2, latch 6 (valid) has the next-state function
// (init and s) or (not init and not s), and the property reads valid as
// its first operand.
void relational(aiger* r, bool second_property) {
    aiger_add_input(r, 2, nullptr);
    aiger_add_latch(r, 4, 1, nullptr);
    aiger_add_latch(r, 6, 15, nullptr);
    aiger_add_latch(r, 8, 2, nullptr);
    aiger_add_and(r, 10, 4, 8);
    aiger_add_and(r, 12, 5, 9);
    aiger_add_and(r, 14, 11, 13);
    aiger_add_and(r, 16, 6, 8);
    aiger_add_bad(r, 16, nullptr);
    if (second_property) aiger_add_bad(r, 8, nullptr);
}

TEST(Rarity, RelationalPatternDetection) {
    {
        Fixture f;
        relational(f.r.r, false);
        f.load();
        grendal::PatternRel2Fn p(f.o, f.m);
        EXPECT_TRUE(p.init_flag);
        EXPECT_EQ(p.init_latch, f.m.statevars()[0]);
        EXPECT_FALSE(p.del_init_flag);
        ASSERT_TRUE(p.valid_flag);
        EXPECT_EQ(p.valid_latch, f.m.statevars()[1]);
        ASSERT_EQ(p.l2i.size(), 1u);
        EXPECT_EQ(p.l2i.begin()->first, f.m.inputs()[0]);
        EXPECT_EQ(p.l2i.begin()->second, f.m.statevars()[2]);
    }
    {  // two properties: no property index, no valid latch
        Fixture f;
        relational(f.r.r, true);
        f.load();
        grendal::PatternRel2Fn p(f.o, f.m);
        EXPECT_EQ(p.prop_index, -1);
        EXPECT_TRUE(p.init_flag);
        EXPECT_FALSE(p.valid_flag);
    }
    {  // no init latch: nothing else is reported; a negated input still pairs
        Fixture f;
        aiger_add_input(f.r.r, 2, nullptr);
        aiger_add_latch(f.r.r, 4, 3, nullptr);
        aiger_add_latch(f.r.r, 6, 4, nullptr);
        aiger_add_and(f.r.r, 8, 4, 6);
        aiger_add_bad(f.r.r, 8, nullptr);
        f.load();
        grendal::PatternRel2Fn p(f.o, f.m);
        EXPECT_FALSE(p.init_flag);
        EXPECT_FALSE(p.del_init_flag);
        EXPECT_FALSE(p.valid_flag);
        EXPECT_EQ(p.l2i.size(), 1u);
    }
}

// More shapes for the detector. Two latches with next state true: the first
// is the init latch, and a latch whose next state is it delays it; two
// latches that store the same input: the later one is paired. A property
// over inputs only, or a latch whose next state is a plain conjunction,
// gives no valid latch. An index beyond the properties prints its message.
TEST(Rarity, RelationalPatternShapes) {
    {
        Fixture f;
        aiger_add_input(f.r.r, 2, nullptr);
        aiger_add_input(f.r.r, 4, nullptr);
        aiger_add_latch(f.r.r, 6, 1, nullptr);
        aiger_add_latch(f.r.r, 8, 1, nullptr);
        aiger_add_latch(f.r.r, 10, 6, nullptr);
        aiger_add_latch(f.r.r, 12, 2, nullptr);
        aiger_add_latch(f.r.r, 14, 2, nullptr);
        aiger_add_and(f.r.r, 16, 2, 4);
        aiger_add_bad(f.r.r, 16, nullptr);
        f.load();
        grendal::PatternRel2Fn p(f.o, f.m);
        const auto& sv = f.m.statevars();
        EXPECT_TRUE(p.init_flag);
        EXPECT_EQ(p.init_latch, sv[0]);
        EXPECT_TRUE(p.del_init_flag);
        EXPECT_EQ(p.del_init_latch, sv[2]);
        ASSERT_EQ(p.l2i.size(), 1u);
        EXPECT_EQ(p.l2i.at(f.m.inputs()[0]), sv[4]);
        EXPECT_FALSE(p.valid_flag);  // the property reads no latch
        p.prop_index = 1;
        testing::internal::CaptureStdout();
        p.find_valid();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Specified a property index out of bouds\n");
        EXPECT_FALSE(p.valid_flag);
    }
    {
        Fixture f;
        aiger_add_input(f.r.r, 2, nullptr);
        aiger_add_latch(f.r.r, 4, 1, nullptr);
        aiger_add_latch(f.r.r, 6, 8, nullptr);  // v' = i & init: a plain conjunction
        aiger_add_and(f.r.r, 8, 2, 4);
        aiger_add_and(f.r.r, 10, 6, 2);
        aiger_add_bad(f.r.r, 10, nullptr);
        f.load();
        grendal::PatternRel2Fn p(f.o, f.m);
        EXPECT_TRUE(p.init_flag);
        EXPECT_FALSE(p.valid_flag);
    }
}

// With "-rarity-relenc-opt" the recoded model is searched; its trace
// replays on the given model.
TEST(Rarity, RecodedSearchTracesReplayOnTheGivenModel) {
    Rec r;
    relational(r.r, false);
    ASSERT_TRUE(reachable_bad(r.r));
    Handle h;
    ASSERT_EQ(grendal_init(h.h, r.r), 0);
    grendal_setopt(h.h, "-a", "rarity");
    grendal_setopt(h.h, "-rarity-relenc-opt", "1");
    grendal_setopt(h.h, "-rarity-round-num", "3");
    int res = grendal_prove(h.h, 0);
    ASSERT_EQ(res, 1);
    char** st = grendal_stats(h.h);
    ASSERT_NE(st, nullptr);
    EXPECT_STREQ(st[0], "performed_relenc_optimization");
    EXPECT_STREQ(st[1], "1");
    for (size_t i = 0; st[i]; ++i) grendal_free(st[i]);
    grendal_free(st);
    int* w = grendal_witness(h.h);
    ASSERT_NE(w, nullptr);
    std::string why;
    EXPECT_TRUE(replay(r.r, w, &why)) << why;
    grendal_free(w);
}

}  // namespace
namespace {

// After temporal decomposition the latches b and c start at functions of
// the prefix inputs (b = i0, c = !(i0 & j0)); all-zero latches are not an
// initial state there and violate bad = !b & !c, which no run of the circuit
// reaches. The search must start from the initial-value functions.
TEST(Rarity, DecomposedModelStartsInInitialStates) {
    for (const char* depth : {"1", "2"}) {
        Rec r;
        aiger_add_input(r.r, 2, nullptr);
        aiger_add_input(r.r, 12, nullptr);
        aiger_add_latch(r.r, 4, 1, nullptr);  // 0, then 1 for ever
        aiger_add_latch(r.r, 6, 2, nullptr);  // b := i
        aiger_add_and(r.r, 14, 2, 12);
        aiger_add_latch(r.r, 8, 15, nullptr);  // c := !(i & j)
        aiger_add_reset(r.r, 6, 1);
        aiger_add_reset(r.r, 8, 1);
        aiger_add_and(r.r, 10, 7, 9);
        aiger_add_bad(r.r, 10, nullptr);
        ASSERT_FALSE(reachable_bad(r.r));
        Handle h;
        ASSERT_EQ(grendal_init(h.h, r.r), 0);
        grendal_setopt(h.h, "-a", "rarity");
        grendal_setopt(h.h, "-simpl", "1");
        grendal_setopt(h.h, "-simpl-td-min", depth);
        grendal_setopt(h.h, "-simpl-td-factor", "101");
        grendal_setopt(h.h, "-rarity-round-num", "2");
        EXPECT_EQ(grendal_prove(h.h, 0), 2) << "depth " << depth;
    }
}

}  // namespace

namespace {

// The bit-parallel simulator: a two-latch swap exchanges the values in one
// step, given latch values stay the state unless use_init recomputes them
// from the initial-value functions, and a negated literal reads the
// complement of its node.
TEST(Rarity, BitParallelSimulator) {
    using grendal::RaritySimulation;
    typedef RaritySimulation::Value Value;
    Fixture f;
    aiger_add_input(f.r.r, 2, nullptr);
    aiger_add_latch(f.r.r, 4, 6, nullptr);  // a := b
    aiger_add_latch(f.r.r, 6, 4, nullptr);  // b := a
    aiger_add_and(f.r.r, 8, 4, 2);
    aiger_add_bad(f.r.r, 8, nullptr);
    f.load();
    grendal::GenModelSim<RaritySimulation::ValueMgr> sim(&f.m, RaritySimulation::ValueMgr());
    Value a(100, 0), b(100, 0), in(100, 0);
    a[0] = 0x5u;
    b[99] = 0x80000000u;
    in[0] = 0x1u;
    sim.init({a, b}, {in}, false);
    std::vector<Value> s;
    sim.get_state(s);
    EXPECT_EQ(s, (std::vector<Value>{a, b}));
    // The property is the negated bad gate a & in, read before the step.
    grendal::Aig g = f.m.properties()[0].aig;
    EXPECT_EQ(sim.word(grendal::AigManager::aig_not(g), 0), 0x1u);
    EXPECT_EQ(sim.word(g, 0), ~0x1u);
    sim.step({in});
    sim.get_state(s);
    EXPECT_EQ(s, (std::vector<Value>{b, a}));
    // The latches' initial values are the constant false: use_init resets them.
    sim.init({a, b}, {in}, true);
    sim.get_state(s);
    EXPECT_EQ(s, (std::vector<Value>{Value(100, 0), Value(100, 0)}));
    sim.init();
    sim.get_state(s);
    EXPECT_EQ(s, (std::vector<Value>{Value(100, 0), Value(100, 0)}));
}

}  // namespace

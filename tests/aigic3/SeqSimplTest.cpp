// Sequential simplification in front of the engines: on random circuits the
// verdict matches explicit reachability, counterexamples of the simplified
// model replay on the input record and invariants pass the certificate
// checker (which takes the simplifier's invariants into account).
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "aigic3/grendal_state.h"
#include "aigic3/model.h"
#include "aigic3/proof.h"
#include "aigic3/seqsimpl.h"
#include "ic3_oracle.h"

using namespace ic3_test;
using grendal::Aig;

namespace {

TEST(SeqSimpl, KeepsVerdictsOnRandomCircuits) {
    // IC3 runs both without unrolling and with the default "-ic3-unroll",
    // whose invariants are completed by a sub-IC3 run.
    const std::vector<std::vector<std::pair<const char*, const char*>>> settings = {
        {{"-simpl", "0"}},
        {{"-simpl", "3"}},
        {{"-simpl", "1"}, {"-ic3-unroll", "0"}},
        {{"-simpl", "2"}, {"-ic3-unroll", "0"}},
        {{"-simpl", "3"}, {"-ic3-unroll", "0"}},
        {{"-simpl", "3"}, {"-simpl-ve-sat", "1"}, {"-ic3-unroll", "0"}},
        {{"-simpl", "2"}, {"-simpl-ve-sat", "2"}, {"-simpl-ve-sat-max-calls", "1"}, {"-ic3-unroll", "0"}},
        {{"-simpl", "3"}, {"-a", "itp"}},
        {{"-simpl", "3"}, {"-a", "avy"}},
        // Temporal decomposition: the depth from the ternary cycle start,
        // or a fixed one; kept only when the ternary pass then removes a
        // latch ("-simpl-td-factor" 101: also when it removes none).
        {{"-simpl", "1"}, {"-simpl-td", "4"}, {"-ic3-unroll", "0"}},
        {{"-simpl", "3"}, {"-simpl-td-min", "2"}},
        {{"-simpl", "1"}, {"-simpl-td-min", "3"}, {"-simpl-td-factor", "101"}, {"-ic3-unroll", "0"}},
        {{"-simpl", "1"}, {"-simpl-td", "3"}, {"-simpl-td-factor", "101"}, {"-a", "itps"}},
        {{"-simpl", "1"}, {"-simpl-td-min", "2"}, {"-simpl-td-factor", "101"}, {"-a", "itp"}},
        {{"-simpl", "1"}, {"-simpl-td-min", "2"}, {"-simpl-td-factor", "101"}, {"-a", "dar"}},
        {{"-simpl", "3"}, {"-simpl-td", "3"}, {"-simpl-td-factor", "101"}, {"-a", "ind"}, {"-maxdepth", "200"}},
    };
    int count = ic3_test::campaign_rounds(150, 1500);
    unsigned seed = zelk_test::campaign_seed(300);
    int simplified = 0;
    for (const auto& st : settings) {
        std::mt19937 rng(seed++);
        int unsafe = 0, safe = 0;
        for (int n = 0; n < count; ++n) {
            Rec r;
            bool big = ic3_test::campaign_full();
            unsigned ni = rng() % 3, nl = 1 + rng() % (big ? 9 : 6), na = rng() % (big ? 30 : 14);
            random_circuit(r.r, rng, ni, nl, na, rng() % 3 == 0);
            bool bad = reachable_bad(r.r);
            Handle h;
            ASSERT_EQ(grendal_init(h.h, r.r), 0);
            for (auto& [k, v] : st) ASSERT_EQ(grendal_setopt(h.h, k, v), 0) << k;
            int res = grendal_prove(h.h, 0);
            if (res == 2) {
                // Avy: initial states that read inputs through the constraint.
                bool avy = false;
                for (const auto& kv : st) avy = avy || std::string(kv.second) == "avy";
                EXPECT_TRUE(r.r->num_constraints > 0 && avy) << "circuit " << n;
                continue;
            }
            if (res != (bad ? 1 : 0) && getenv("IC3_DUMP")) aiger_open_and_write_to_file(r.r, getenv("IC3_DUMP"));
            ASSERT_EQ(res, bad ? 1 : 0) << "circuit " << n << " " << st[0].second;
            if (bad) {
                ++unsafe;
                int* w = grendal_witness(h.h);
                ASSERT_NE(w, nullptr);
                std::string why;
                EXPECT_TRUE(replay(r.r, w, &why)) << "circuit " << n << ": " << why;
                grendal_free(w);
            } else {
                ++safe;
                int* w = grendal_witness(h.h);
                if (w) {
                    grendal_free(w);
                    int valid = grendal_check_witness(h.h);
                    if (valid != 1 && getenv("IC3_DUMP")) aiger_open_and_write_to_file(r.r, getenv("IC3_DUMP"));
                    EXPECT_EQ(valid, 1) << "circuit " << n << " " << grendal_last_error_message(h.h);
                }
            }
        }
        std::string name;
        for (auto& [k, v] : st) name += std::string(k) + " " + v + " ";
        printf("%s: %d safe, %d unsafe\n", name.c_str(), safe, unsafe);
        EXPECT_GT(unsafe, count / 10);
        EXPECT_GT(safe, count / 10);
        (void)simplified;
    }
}

// Found by the simplification runs, without any simplification: IC3 with
// the default "-ic3-unroll" 4 proved this circuit safe, but its bad-cube
// generalisation, with the property assumed at the earlier steps regardless
// of the constraint, blocked a cube holding an initial state (the
// uninitialised latch 12 at 0); the completed invariant then had the clause
// (-6 12 20 -22), which that initial state violates. (Latch 14 lies outside
// the cone of the property: the engine runs on the whole circuit.)
TEST(IC3Certificates, CompletedInvariantHoldsInitially) {
    const char* text = "aag 15 2 9 0 4 1 1\n2\n4\n6 22 1\n8 17 1\n10 27\n12 7 12\n14 7\n16 13 1\n18 3 1\n20 29\n"
                       "22 8 1\n10\n21\n24 9 19\n26 11 24\n28 9 16\n30 23 7\n";
    Rec r;
    ASSERT_EQ(read_aag_text(r.r, text), nullptr);
    ASSERT_FALSE(reachable_bad(r.r));
    Handle h;
    ASSERT_EQ(grendal_init(h.h, r.r), 0);
    ASSERT_EQ(grendal_prove(h.h, 0), 0);
    EXPECT_EQ(grendal_check_witness(h.h), 1);
}

// Without simplification the engine runs on a copy of the loaded model,
// latches outside the property's cone included (here latch 4, a toggle that
// nothing reads).
TEST(GrendalPipeline, EngineRunsOnACopyOfTheLoadedModel) {
    const char* text = "aag 2 0 2 0 0 1\n2 2\n4 5\n2\n";
    for (const char* algo : {"ic3", "avy"}) {
        Rec r;
        ASSERT_EQ(read_aag_text(r.r, text), nullptr);
        Handle h;
        ASSERT_EQ(grendal_init(h.h, r.r), 0);
        ASSERT_EQ(grendal_setopt(h.h, "-a", algo), 0);
        ASSERT_EQ(grendal_prove(h.h, 0), 0) << algo;
        EXPECT_EQ(h.h->work_model.statevars().size(), 2u) << algo;
        EXPECT_EQ(grendal_check_witness(h.h), 1) << algo;
    }
}

// A decomposed model starts after the first steps: here latch x is 1 from
// step 1 on, so bad (not x and y) is gone and the engine's invariant is the
// empty clause list, which does not exclude bad in the loaded model. The
// verdict stands; no invariant is handed out as the witness. The
// certificate checker, given the simplifier, checks the first steps by
// unrolling and accepts it.
TEST(GrendalPipeline, NoInvariantOfADecomposedModel) {
    const char* text = "aag 8 1 2 0 5 1\n2\n4 1\n6 14\n16\n8 6 3\n10 7 2\n12 9 11\n14 13 4\n16 5 6\n";
    Rec r;
    ASSERT_EQ(read_aag_text(r.r, text), nullptr);
    ASSERT_FALSE(reachable_bad(r.r));
    Handle h;
    ASSERT_EQ(grendal_init(h.h, r.r), 0);
    ASSERT_EQ(grendal_setopt(h.h, "-simpl", "1"), 0);
    ASSERT_EQ(grendal_setopt(h.h, "-simpl-td-min", "1"), 0);
    ASSERT_EQ(grendal_setopt(h.h, "-simpl-td-factor", "101"), 0);
    ASSERT_EQ(grendal_prove(h.h, 0), 0);
    ASSERT_TRUE(h.h->simplifier && h.h->simplifier->get_td_applied());
    EXPECT_EQ(grendal_witness(h.h), nullptr);
    EXPECT_STREQ(grendal_last_error_message(h.h), "error computing witness");
    ASSERT_EQ(grendal_prove(h.h, 0), 0);
    std::ostringstream out;
    EXPECT_EQ(grendal_witness_to_aiger_stream(h.h, out), -1);
    EXPECT_STREQ(grendal_last_error_message(h.h), "error computing witness");
    EXPECT_EQ(grendal_check_witness(h.h), 1);
}

// A latch the simplifier replaced by a constant (here y, which keeps its
// initial 0) takes its fact with it: the engine's invariant of the reduced
// model is the empty clause list, which does not exclude bad (y) in the
// loaded model, so it is not handed out.
TEST(GrendalPipeline, NoInvariantThatNeedsASubstitutedLatch) {
    Rec r;
    ASSERT_EQ(read_aag_text(r.r, "aag 1 0 1 0 0 1\n2 2\n2\n"), nullptr);
    Handle h;
    ASSERT_EQ(grendal_init(h.h, r.r), 0);
    ASSERT_EQ(grendal_setopt(h.h, "-simpl", "1"), 0);
    ASSERT_EQ(grendal_prove(h.h, 0), 0);
    ASSERT_TRUE(h.h->simplifier && h.h->simplifier->get_latches_substituted());
    EXPECT_EQ(grendal_witness(h.h), nullptr);
    EXPECT_STREQ(grendal_last_error_message(h.h), "error computing witness");
}

// Found by the random campaign (circuits 325 and 1239 of its full-size
// sample with "-simpl 2 -ic3-unroll 0"): van Eijk's pass merges latches
// whose equivalence only induction shows; IC3's invariant of the reduced
// model is a certificate of the input model only together with them.
TEST(SeqSimpl, VanEijkEquivalencesJoinTheCertificate) {
    std::mt19937 rng(303);
    for (int n = 0; n <= 1239; ++n) {
        Rec r;
        unsigned ni = rng() % 3, nl = 1 + rng() % 9, na = rng() % 30;
        random_circuit(r.r, rng, ni, nl, na, rng() % 3 == 0);
        if (n != 325 && n != 1239) continue;
        ASSERT_FALSE(reachable_bad(r.r));
        Handle h;
        ASSERT_EQ(grendal_init(h.h, r.r), 0);
        ASSERT_EQ(grendal_setopt(h.h, "-simpl", "2"), 0);
        ASSERT_EQ(grendal_setopt(h.h, "-ic3-unroll", "0"), 0);
        ASSERT_EQ(grendal_prove(h.h, 0), 0);
        int* w = grendal_witness(h.h);
        ASSERT_NE(w, nullptr) << grendal_last_error_message(h.h);
        grendal_free(w);
        EXPECT_EQ(grendal_check_witness(h.h), 1) << "circuit " << n << ": " << grendal_last_error_message(h.h);
        // Checked again, the witness is over the loaded model's store.
        EXPECT_EQ(grendal_check_witness(h.h), 1) << "circuit " << n << ": " << grendal_last_error_message(h.h);
    }
}

// Counterexample mapping: with "-full-cex" off and nothing substituted the
// trace is only mapped (unknown variables dropped); otherwise it is completed
// by simulation, every step listing every input and latch.
TEST(SeqSimpl, CounterexampleMappingAndCompletion) {
    typedef std::vector<std::vector<Aig>> Trace;
    using grendal::AigManager;
    struct Case {
        bool full_cex;
        int simpl;
        bool substituted;
    } cases[] = {{false, 0, false}, {false, 1, true}, {true, 1, true}};
    for (const Case& c : cases) {
        grendal::Options o;
        o.simpl = c.simpl;
        o.full_cex = c.full_cex;
        grendal::Model m;
        grendal::AigManager& A = m.aigmgr();
        m.next_var_index = 1;
        Aig i = m.new_var(), j = m.new_var(), a = m.new_var(), b = m.new_var(), z = m.new_var();
        m.add_aiger_input(i);
        m.add_aiger_input(j);
        m.add_aiger_latch(a, A.aig_false(), i);
        m.add_aiger_latch(b, A.aig_false(), j);
        m.add_aiger_latch(z, A.aig_false(), z);  // constant: substituted by the ternary pass
        m.add_aiger_property(A.aig_not(A.aig_and(a, A.aig_not(z))), grendal::Property::INVARIANT);
        grendal::SeqSimpl s(o, &m);
        if (c.simpl) s.simplify();
        EXPECT_EQ(s.get_latches_substituted(), c.substituted);
        Aig unknown = A.aig_var(40);
        Trace t{{AigManager::aig_not(a), i, unknown}, {a}}, out;
        int loop = 0;
        s.get_trace(0, t, -1, out, loop);
        EXPECT_EQ(loop, -1);
        Trace want;
        if (!c.substituted) want = {{AigManager::aig_not(a), i}, {a}};
        else want = {{i, AigManager::aig_not(j), AigManager::aig_not(a), AigManager::aig_not(b), AigManager::aig_not(z)},
                     {AigManager::aig_not(i), AigManager::aig_not(j), a, AigManager::aig_not(b), AigManager::aig_not(z)}};
        EXPECT_EQ(out, want) << "full-cex " << c.full_cex << " simpl " << c.simpl;
    }
}

// Completion is two-valued and lists every input and every latch: a step
// with no literals gets every input false. An uninitialised latch u outside
// the cone starts at false, not X: u toggles, so the one-step loop of the
// simplified model closes on the input model only after two steps (at X it
// would seem to close at once, and not close once u has a value).
TEST(SeqSimpl, LassoCompletionIsTwoValued) {
    using grendal::AigManager;
    grendal::Options o;
    o.simpl = 1;
    grendal::Model m;
    grendal::AigManager& A = m.aigmgr();
    m.next_var_index = 1;
    Aig i = m.new_var(), j = m.new_var(), z = m.new_var(), u = m.new_var();
    m.add_aiger_input(i);
    m.add_aiger_input(j);
    m.add_aiger_latch(z, A.aig_false(), z);  // constant: substituted
    m.add_aiger_latch(u, u, AigManager::aig_not(u));  // uninitialised, toggles
    m.add_aiger_property(A.aig_and(i, A.aig_not(z)), grendal::Property::LIVENESS);
    grendal::SeqSimpl s(o, &m);
    s.simplify();
    ASSERT_TRUE(s.get_latches_substituted());
    std::vector<std::vector<Aig>> out;
    int loop = -1;
    s.get_trace(0, {{}}, 0, out, loop);
    EXPECT_EQ(loop, 0);
    const Aig ni = AigManager::aig_not(i), nj = AigManager::aig_not(j), nz = AigManager::aig_not(z);
    EXPECT_EQ(out, (std::vector<std::vector<Aig>>{{ni, nj, nz, AigManager::aig_not(u)}, {ni, nj, nz, u}}));
    // A safety trace lists the same inputs and latches.
    m.properties()[0].kind = grendal::Property::INVARIANT;
    s.get_trace(0, {{}}, -1, out, loop);
    EXPECT_EQ(loop, -1);
    EXPECT_EQ(out, (std::vector<std::vector<Aig>>{{ni, nj, nz, AigManager::aig_not(u)}}));
}

// A lasso of the simplified model (no latches left: [i], [!i], loop 0)
// over the input model, where latch x goes 0, 1, 1, ...: the state after
// the last step (x = 1) is that of step 1, but a loop of step 1 alone never
// sees the justice input i. The loop is repeated whole until it closes, so
// the closed loop still holds step 0's i.
TEST(SeqSimpl, LassoKeepsItsFairStepsWhenItCloses) {
    using grendal::AigManager;
    grendal::Options o;
    o.simpl = 1;
    grendal::Model m;
    grendal::AigManager& A = m.aigmgr();
    m.next_var_index = 1;
    Aig i = m.new_var(), x = m.new_var(), z = m.new_var();
    m.add_aiger_input(i);
    m.add_aiger_latch(x, A.aig_false(), A.aig_true());
    m.add_aiger_latch(z, A.aig_false(), z);
    m.add_aiger_property(i, grendal::Property::LIVENESS);
    grendal::SeqSimpl s(o, &m);
    s.simplify();
    std::vector<std::vector<Aig>> out;
    int loop = -1;
    s.get_trace(0, {{i}, {AigManager::aig_not(i)}}, 0, out, loop);
    ASSERT_GE(loop, 0);
    ASSERT_LT((size_t)loop, out.size());
    bool fair = false;
    for (size_t k = (size_t)loop; k < out.size(); ++k)
        fair = fair || std::find(out[k].begin(), out[k].end(), i) != out[k].end();
    EXPECT_TRUE(fair) << "loop " << loop << " of " << out.size();
    // x is 1 from step 1 on: the loop start and the state after the last step agree.
    EXPECT_NE(std::find(out[(size_t)loop].begin(), out[(size_t)loop].end(), x), out[(size_t)loop].end());
}

// Ternary simulation endings: no latches (all-X after one step, two
// states), a first successor equal to the initial state (cycle from 0).
TEST(SeqSimpl, TernarySimulationEndings) {
    EXPECT_EQ(grendal::GenModelSim<grendal::xbool::ValueMgr>::state2str(
                  {grendal::xbool::F, grendal::xbool::T, grendal::xbool::X}),
              "01x");
    for (bool latch : {false, true}) {
        grendal::Model m;
        grendal::AigManager& A = m.aigmgr();
        m.next_var_index = 1;
        Aig i = m.new_var();
        m.add_aiger_input(i);
        if (latch) {
            Aig a = m.new_var();
            m.add_aiger_latch(a, A.aig_true(), A.aig_true());
        }
        grendal::TSim sim(&m, 1);
        testing::internal::CaptureStdout();
        sim.simulate(200);
        std::string out = testing::internal::GetCapturedStdout();
        if (!latch) {
            EXPECT_EQ(out, "tsim: reached all X state\ntsim: performed 2 steps\n");
            EXPECT_EQ(sim.get_cycle_start(), -1);
        } else {
            EXPECT_EQ(out, "tsim: performed 2 steps\ntsim: found cycle from 0\n");
            EXPECT_EQ(sim.get_cycle_start(), 0);
            EXPECT_EQ(sim.is_const(m.statevars()[0]), A.aig_true());
        }
    }
}

// Direct checks of the passes on small models.
TEST(SeqSimpl, TernaryConstantsEquivalencesAndMerging) {
    // Latches: a (init 0, next 0) constant; b, c (init 0, next = input
    // AND NOT input... ) built below; d, e identical next and init.
    grendal::Options o;
    o.simpl = 1;
    grendal::Model m;
    grendal::AigManager& A = m.aigmgr();
    m.next_var_index = 1;
    Aig in = m.new_var();
    Aig a = m.new_var(), b = m.new_var(), c = m.new_var(), d = m.new_var(), e = m.new_var();
    m.add_aiger_input(in);
    m.add_aiger_latch(a, A.aig_false(), A.aig_false());
    // b toggles; c follows b's toggling from the same start: equal sequences.
    m.add_aiger_latch(b, A.aig_false(), A.aig_not(b));
    m.add_aiger_latch(c, A.aig_false(), A.aig_not(c));
    // d and e: same next-state literal and initial value.
    Aig f = A.aig_and(in, d);
    m.add_aiger_latch(d, A.aig_true(), f);
    m.add_aiger_latch(e, A.aig_true(), f);
    Aig bad = A.aig_and(A.aig_and(a, b), A.aig_and(A.aig_not(c), e));
    m.add_aiger_property(A.aig_not(bad), grendal::Property::INVARIANT);
    grendal::SeqSimpl s(o, &m);
    grendal::Model* r = s.simplify();
    // a is constant false, so the property is trivially true: nothing is
    // left in its cone.
    EXPECT_EQ(r->statevars().size(), 0u);
    EXPECT_EQ(r->properties().size(), 1u);
    grendal::TSim sim(&m, 0);
    sim.simulate(200);
    EXPECT_EQ(sim.is_const(a), A.aig_false());
    EXPECT_EQ(sim.is_const(b), 0u);
    EXPECT_EQ(sim.get_cycle_start(), 1);  // (0,1,1,X,X) comes back after two steps
    std::vector<std::vector<bool>> seqs;
    sim.extract_concrete_states(&seqs);
    EXPECT_EQ(seqs[1], seqs[2]);
    EXPECT_FALSE(seqs[1].empty());
    EXPECT_TRUE(seqs[3].empty());  // d is X after one step (input X)
}

}  // namespace

namespace {

// Van Eijk's pass ("-simpl" 2) at verbosity 2 on small models: x and y
// run the same function of themselves from equal initial values, so
// induction keeps them together and the final merge leaves one latch; x
// toggles from 0 and y from 1, so y becomes the complement of x; two
// uninitialised latches are never merged, and neither is a model without
// latches; a latch initialised to 1 and one to 0 that random simulation
// tells apart end in trivial classes.
TEST(SeqSimpl, VanEijkClassesAndMessages) {
    enum Shape { Same, Complement, Uninitialised, NoLatches, Apart };
    struct Case {
        Shape shape;
        bool simplified;
        size_t latches;
        std::vector<std::string> lines;
    } cases[] = {
        {Same, true, 1, {"vaneijk: refining initial eq classes with random simulation", "vaneijk: starting from 1 eq classes",
                         "seqsimpl: found 1 latch equivalences", "vaneijk: sat_eq_calls/good = 0/0, time = ",
                         "vaneijk: total time = ", "seqsimpl: (2, 1) -> (1, 1)"}},
        {Complement, true, 1,
         {"vaneijk: starting from 1 eq classes", "seqsimpl: found 1 latch equivalences", "seqsimpl: (2, 1) -> (1, 1)"}},
        {Uninitialised, false, 2, {"vaneijk: no simplification possible"}},
        {NoLatches, false, 0, {"vaneijk: no simplification possible"}},
        {Apart, false, 2, {"vaneijk: reached trivial eq classes", "vaneijk: init time: "}},
    };
    using grendal::AigManager;
    for (const Case& c : cases) {
        grendal::Options o;
        o.simpl = 2;
        o.verb = 2;
        grendal::Model m;
        AigManager& A = m.aigmgr();
        m.next_var_index = 1;
        Aig in = m.new_var();
        m.add_aiger_input(in);
        Aig prop = in;
        if (c.shape != NoLatches) {
            Aig x = m.new_var(), y = m.new_var();
            switch (c.shape) {
            case Same:
                m.add_aiger_latch(x, A.aig_false(), A.aig_and(in, AigManager::aig_not(x)));
                m.add_aiger_latch(y, A.aig_false(), A.aig_and(in, AigManager::aig_not(y)));
                break;
            case Complement:
                m.add_aiger_latch(x, A.aig_false(), AigManager::aig_not(x));
                m.add_aiger_latch(y, A.aig_true(), AigManager::aig_not(y));
                break;
            case Uninitialised:
                m.add_aiger_latch(x, x, A.aig_and(in, AigManager::aig_not(x)));
                m.add_aiger_latch(y, y, A.aig_and(in, AigManager::aig_not(y)));
                break;
            default:  // x stays 0, y toggles from 1
                m.add_aiger_latch(x, A.aig_false(), x);
                m.add_aiger_latch(y, A.aig_true(), AigManager::aig_not(y));
                break;
            }
            prop = AigManager::aig_not(A.aig_and(c.shape == Complement ? in : x, y));
        }
        m.add_aiger_property(prop, grendal::Property::INVARIANT);
        grendal::SeqSimpl s(o, &m);
        testing::internal::CaptureStdout();
        grendal::Model* r = s.simplify();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r->statevars().size(), c.latches) << c.shape << "\n" << out;
        EXPECT_EQ(s.get_latches_substituted(), c.simplified) << c.shape;
        EXPECT_EQ(s.get_td_depth(), -1);
        for (const std::string& line : c.lines) EXPECT_NE(out.find(line), std::string::npos) << c.shape << ": " << line << "\n" << out;
        if (!c.simplified) {
            EXPECT_EQ(out.find("seqsimpl:"), std::string::npos) << c.shape << "\n" << out;
        }
    }
}

TEST(SeqSimpl, TemporalDecompositionDepthAndFactor) {
    struct Case {
        int td, td_min, cycle_start, depth;
    } cases[] = {{5, 0, 3, 3}, {5, 4, 3, 4}, {5, 0, 0, -1}, {0, 2, 7, 2}, {3, 0, -1, -1}, {3, 2, -1, 2}};
    grendal::Model m;
    for (const Case& c : cases) {
        grendal::Options o;
        o.simpl_td = c.td;
        o.simpl_td_min = c.td_min;
        grendal::SeqSimpl s(o, &m);
        EXPECT_EQ(s.compute_td_depth(c.cycle_start), c.depth) << c.td << " " << c.td_min << " " << c.cycle_start;
    }
    // Two latches before, two after: reverted at factor 100, kept at 101; a
    // model without latches is always reverted.
    Rec r;
    aiger_add_input(r.r, 2, nullptr);
    aiger_add_latch(r.r, 4, 2, nullptr);
    aiger_add_latch(r.r, 6, 4, nullptr);
    aiger_add_bad(r.r, 6, nullptr);
    grendal::Model two, none;
    ASSERT_TRUE(two.init_from_aiger(r.r));
    for (int factor : {100, 101}) {
        grendal::Options o;
        o.simpl_td_factor = factor;
        grendal::SeqSimpl s(o, &two);
        EXPECT_EQ(s.check_td_factor(two, two), factor == 101);
        EXPECT_FALSE(s.check_td_factor(none, none));
    }
    // Decomposing by 2 steps: the shift register's latches start at the
    // input values of the two prefix steps, which become inputs.
    grendal::Options o;
    o.simpl_td_min = 2;
    grendal::SeqSimpl s(o, &two);
    grendal::Model d;
    two.copy_to(d);
    EXPECT_TRUE(s.do_temporal_decomposition(d, 2));
    EXPECT_EQ(s.get_td_depth(), 2);
    EXPECT_EQ(d.statevars().size(), 2u);
    EXPECT_EQ(d.inputs().size(), 1u + 2u);  // the input at prefix steps 0 and 1
    for (grendal::Aig l : d.statevars()) EXPECT_TRUE(d.is_inputvar(grendal::AigManager::node(d.init_value(l))));
}

// The certificate check of a decomposed model unrolls the first steps with
// inputs of their own at every step. Here a latch c is set at step 2 when
// the input changed between steps 0 and 1, and never later; the certificate
// !c & q1 & q2 is inductive and excludes bad, but misses that state, so it
// must be refused (with one input for all steps it passed).
TEST(SeqSimpl, DecomposedCertificateCheckSeesChangingInputs) {
    using namespace grendal;
    Rec r;
    aiger_add_input(r.r, 2, nullptr);          // x
    aiger_add_latch(r.r, 4, 2, nullptr);       // p' = x
    aiger_add_latch(r.r, 6, 1, nullptr);       // q1' = 1
    aiger_add_latch(r.r, 8, 6, nullptr);       // q2' = q1
    aiger_add_and(r.r, 12, 2, 5);              // x & !p
    aiger_add_and(r.r, 14, 3, 4);              // !x & p
    aiger_add_and(r.r, 16, 13, 15);            // !(x xor p)
    aiger_add_and(r.r, 18, 6, 9);              // q1 & !q2: step 1 only
    aiger_add_and(r.r, 20, 18, 17);            // set c
    aiger_add_and(r.r, 22, 11, 21);            // !(c | set)
    aiger_add_latch(r.r, 10, 23, nullptr);     // c' = c | set
    aiger_add_bad(r.r, 10, nullptr);
    Model m;
    ASSERT_TRUE(m.init_from_aiger(r.r));
    const std::vector<Aig>& sv = m.statevars();
    ASSERT_EQ(sv.size(), 4u);
    const std::vector<std::vector<Aig>> cert = {{AigManager::aig_not(sv[3])}, {sv[1]}, {sv[2]}};
    Options o;
    o.simpl_td_min = 2;
    SeqSimpl s(o, &m);
    Model d;
    m.copy_to(d);
    ASSERT_TRUE(s.do_temporal_decomposition(d, 2));
    InvarProofChecker chk(&s);
    EXPECT_THROW(chk.check(o, m, 0, cert), ProofChecker::invalid);
    // The refused obligation is the first one of the decomposition (bad is
    // reached at step 2); its progress line shows at any nonzero
    // verbosity, the checker's heading only at a positive one.
    const std::string decomposed = "checking init & /\\_{k=0}^1 X^k trans -> /\\_{k=0}^2 X^k prop\n";
    for (int verb : {-1, 1}) {
        o.verb = verb;
        testing::internal::CaptureStdout();
        EXPECT_THROW(chk.check(o, m, 0, cert), ProofChecker::invalid);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), (verb > 0 ? "checking invariant proof\n" : "") + decomposed);
    }
}

// The cone of influence keeps the fairness pairs of a liveness property,
// also a signal the property's literal does not read: it is copied as a
// literal of the reduced model, not as an empty entry.
TEST(SeqSimpl, ConeOfInfluenceKeepsFairnessPairs) {
    using namespace grendal;
    Model m;
    m.next_var_index = 1;
    AigManager& A = m.aigmgr();
    Aig i = m.new_var(), a = m.new_var(), b = m.new_var(), c = m.new_var();
    m.add_aiger_input(i);
    m.add_aiger_latch(a, A.aig_false(), i);
    m.add_aiger_latch(b, A.aig_false(), AigManager::aig_not(b));
    m.add_aiger_latch(c, A.aig_true(), c);  // read by nothing
    m.add_aiger_property(AigManager::aig_not(a), Property::LIVENESS);
    m.properties()[0].set_fairness({{a, 0}, {A.aig_and(b, i), 0}});
    Coi coi(&m);
    Model* r = coi.simplify({});
    ASSERT_NE(r, nullptr);
    const Property& p = r->properties()[0];
    ASSERT_NE(p.fairness, nullptr);
    ASSERT_EQ(p.fairness->size(), 2u);
    for (auto& [f, mon] : *p.fairness) EXPECT_NE(f, 0u);
    EXPECT_EQ(r->statevars().size(), 2u);  // a and b, not c
}

}  // namespace

namespace {

// A latch a that toggles, a latch z stuck at 0 (a constant, so the cone of
// influence is taken) and an 8-bit counter outside the cone of the justice
// literal a. The simplified model's lasso closes after two steps; over the
// input record the loop must run until the counter comes back as well.
void toggle_and_counter(aiger* r) {
    const unsigned nb = 8, a = 2, z = 2 * (nb + 2);
    unsigned next = z + 2;
    auto AND = [&](unsigned x, unsigned y) {
        unsigned l = next;
        next += 2;
        aiger_add_and(r, l, x, y);
        return l;
    };
    aiger_add_latch(r, a, a ^ 1, nullptr);
    std::vector<unsigned> nx;
    unsigned carry = 1;
    for (unsigned i = 0; i < nb; ++i) {
        unsigned c = 2 * (i + 2);
        nx.push_back(AND(AND(c, carry ^ 1) ^ 1, AND(c ^ 1, carry) ^ 1) ^ 1);
        carry = AND(c, carry);
    }
    for (unsigned i = 0; i < nb; ++i) aiger_add_latch(r, 2 * (i + 2), nx[i], nullptr);
    aiger_add_latch(r, z, z, nullptr);
    unsigned j = a;
    aiger_add_justice(r, 1, &j, nullptr);
}

TEST(SeqSimpl, LassoClosesOverLatchesOutsideTheCone) {
    Rec r;
    toggle_and_counter(r.r);
    ASSERT_EQ(aiger_check(r.r), nullptr);
    for (bool small_limit : {false, true}) {
        Handle h;
        ASSERT_EQ(grendal_init(h.h, r.r), 0);
        ASSERT_EQ(grendal_setopt(h.h, "-simpl", "1"), 0);
        ASSERT_EQ(grendal_prove(h.h, 0), 1);
        if (small_limit) {
            // Room for fewer steps than the counter needs: no lasso at all
            // rather than one that does not close.
            h.h->simplifier->lasso_literal_limit = 100 * 11;
            EXPECT_EQ(grendal_witness(h.h), nullptr);
            EXPECT_STREQ(grendal_last_error_message(h.h), "error computing witness");
            continue;
        }
        int* w = grendal_witness(h.h);
        ASSERT_NE(w, nullptr);
        std::vector<std::vector<unsigned>> steps = lasso_steps(w);
        std::string why;
        EXPECT_TRUE(replay_lasso(r.r, steps, w[0], &why)) << why;
        EXPECT_EQ(steps.size() - (size_t)w[0], 256u);
        grendal_free(w);
    }
}

}  // namespace

namespace {

// An invariant of the simplified model leans on the facts the simplifier
// found; as a witness over the loaded record it must be an invariant by
// itself, or no witness is given. One fixture: latch z stays 0 and bad is z,
// so the simplified model is safe with the invariant true, which is no
// invariant of the record. Then random safe circuits: every invariant handed
// out passes the explicit check.
TEST(SeqSimpl, InvariantWitnessHoldsOnTheLoadedRecord) {
    {
        Rec r;
        aiger_add_latch(r.r, 2, 2, nullptr);
        aiger_add_bad(r.r, 2, nullptr);
        Handle h;
        ASSERT_EQ(grendal_init(h.h, r.r), 0);
        ASSERT_EQ(grendal_setopt(h.h, "-p", "3"), 0);
        ASSERT_EQ(grendal_prove(h.h, 0), 0);
        EXPECT_EQ(grendal_witness(h.h), nullptr);
        EXPECT_STREQ(grendal_last_error_message(h.h), "error computing witness");
    }
    std::mt19937 rng(3);
    int given = 0;
    for (int n = 0; n < 150; ++n) {
        Rec r;
        if (!random_safe_circuit(r.r, rng)) continue;
        Handle h;
        ASSERT_EQ(grendal_init(h.h, r.r), 0);
        ASSERT_EQ(grendal_setopt(h.h, "-p", "3"), 0);
        ASSERT_EQ(grendal_prove(h.h, 0), 0) << "circuit " << n;
        int* w = grendal_witness(h.h);
        if (!w) continue;
        ++given;
        std::string why;
        EXPECT_TRUE(check_invariant(r.r, w, &why)) << "circuit " << n << ": " << why;
        grendal_free(w);
    }
    EXPECT_GT(given, 10);
}

}  // namespace

namespace {

using grendal::AigManager;
using grendal::xbool::value;

// Truth value of a literal under values of variable numbers (constant: var 0).
bool eval_aig(Aig a, const std::map<int32_t, bool>& vars) {
    Aig n = AigManager::node(a);
    bool v = AigManager::is_var(n) ? (AigManager::var_index(n) == 0 || vars.at(AigManager::var_index(n)))
                                   : eval_aig(AigManager::left(n), vars) && eval_aig(AigManager::right(n), vars);
    return v != AigManager::is_neg(a);
}

// An 8-bit counter from 0 and a latch stuck at 1: without widening the 256
// counter values run through and state 256 repeats state 0; with threshold
// 200 the state of index 210 (11010010, previous 11010001) is widened to
// xx0010111 (bits in latch order), the carries then drive the counter to
// all X by index 214, and index 215 repeats it: a repeat after widening
// names no cycle start.
TEST(SeqSimpl, TernarySimulationWidening) {
    grendal::Model m;
    AigManager& A = m.aigmgr();
    m.next_var_index = 1;
    std::vector<Aig> bits;
    for (int k = 0; k < 8; ++k) bits.push_back(m.new_var());
    Aig p = m.new_var();
    Aig carry = A.aig_true();
    for (Aig b : bits) {
        Aig x = AigManager::aig_not(A.aig_and(AigManager::aig_not(A.aig_and(b, AigManager::aig_not(carry))),
                                              AigManager::aig_not(A.aig_and(AigManager::aig_not(b), carry))));
        m.add_aiger_latch(b, A.aig_false(), x);
        carry = A.aig_and(b, carry);
    }
    m.add_aiger_latch(p, A.aig_true(), p);
    struct Case {
        int threshold;
        std::string tail;
        int cycle_start;
    } cases[] = {{0, "tsim: performed 257 steps\ntsim: found cycle from 0\n", 0},
                 {-3, "tsim: performed 257 steps\ntsim: found cycle from 0\n", 0},
                 {200, "tsim: reached state 215: xxxxxxxx1\ntsim: performed 216 steps\n", -1}};
    for (const Case& c : cases) {
        grendal::TSim sim(&m, 3);
        testing::internal::CaptureStdout();
        sim.simulate(c.threshold);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.substr(0, 33), "tsim: reached state 0: 000000001\n") << c.threshold;
        ASSERT_GE(out.size(), c.tail.size());
        EXPECT_EQ(out.substr(out.size() - c.tail.size()), c.tail) << c.threshold;
        EXPECT_EQ(sim.get_cycle_start(), c.cycle_start);
        // The line of index 210 shows the state before widening.
        EXPECT_NE(out.find("tsim: reached state 210: 010010111\n"), std::string::npos);
        bool widened = c.threshold > 0;
        EXPECT_EQ(out.find("tsim: reached state 211: xxx010111\n") != std::string::npos, widened);
        EXPECT_EQ(sim.is_const(p), A.aig_true());
        EXPECT_EQ(sim.is_concrete(bits[7]), !widened);
        std::vector<std::vector<bool>> seqs;
        sim.extract_concrete_states(&seqs);
        ASSERT_EQ(seqs.size(), 9u);
        EXPECT_TRUE(seqs[8].empty());
        EXPECT_EQ(seqs[0].size(), widened ? 0u : 257u);
    }
    // Widening changes the differing positions, an X against a value too.
    grendal::TSim sim(&m, 0);
    std::vector<value> cur = {grendal::xbool::F, grendal::xbool::X, grendal::xbool::T};
    EXPECT_EQ(sim.abstract_cur_state(cur, {grendal::xbool::T, grendal::xbool::F, grendal::xbool::T}), 2u);
    EXPECT_EQ(cur, (std::vector<value>{grendal::xbool::X, grendal::xbool::X, grendal::xbool::T}));
}

// Latch information: an uninitialised latch is X in state 0 though the
// first step is still taken; a latch with next-state true from 0 varies
// but stays concrete.
TEST(SeqSimpl, TernaryLatchInformation) {
    grendal::Model m;
    AigManager& A = m.aigmgr();
    m.next_var_index = 1;
    Aig u = m.new_var(), a = m.new_var();
    m.add_aiger_latch(u, u, A.aig_false());
    m.add_aiger_latch(a, A.aig_false(), A.aig_true());
    grendal::TSim sim(&m, 1);
    testing::internal::CaptureStdout();
    sim.simulate(200);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "tsim: performed 3 steps\ntsim: found cycle from 1\n");
    EXPECT_EQ(sim.is_const(u), 0u);
    EXPECT_FALSE(sim.is_concrete(u));
    EXPECT_EQ(sim.is_const(a), 0u);
    EXPECT_TRUE(sim.is_concrete(a));
    EXPECT_EQ(sim.is_const(m.aigmgr().aig_var(99)), 0u);
    EXPECT_FALSE(sim.is_concrete(m.aigmgr().aig_var(99)));
    std::vector<std::vector<bool>> seqs = {{true}};
    sim.extract_concrete_states(&seqs);
    EXPECT_EQ(seqs, (std::vector<std::vector<bool>>{{}, {false, true, true}}));
}

// The reached-state formula: the equalities of constants and equivalences
// conjoined with the cubes of the free latches over the recorded states.
TEST(SeqSimpl, TernaryReachedStates) {
    grendal::Model m;
    AigManager& A = m.aigmgr();
    m.next_var_index = 1;
    Aig a = m.new_var(), b = m.new_var(), c = m.new_var();
    m.add_aiger_latch(a, A.aig_false(), A.aig_true());
    m.add_aiger_latch(b, A.aig_false(), AigManager::aig_not(b));
    m.add_aiger_latch(c, A.aig_true(), c);
    grendal::TSim sim(&m, 0);
    sim.simulate(200);  // 001, 111, 101, 111
    EXPECT_EQ(sim.get_cycle_start(), 1);
    std::unordered_map<Aig, Aig> eq = {{b, a}};
    Aig plain = sim.get_reached(nullptr), with_eq = sim.get_reached(&eq);
    for (int s = 0; s < 8; ++s) {
        bool va = s & 1, vb = s & 2, vc = s & 4;
        std::map<int32_t, bool> vars = {{1, va}, {2, vb}, {3, vc}};
        EXPECT_EQ(eval_aig(plain, vars), vc && (va || !vb)) << s;
        // b is represented by a and no longer free: the cubes over a alone cover everything.
        EXPECT_EQ(eval_aig(with_eq, vars), vc && va == vb) << s;
    }
    // Only constants: the equalities alone.
    grendal::Model k;
    k.next_var_index = 1;
    Aig d = k.new_var(), e = k.new_var();
    k.add_aiger_latch(d, k.aigmgr().aig_true(), d);
    k.add_aiger_latch(e, k.aigmgr().aig_false(), k.aigmgr().aig_false());
    grendal::TSim ks(&k, 0);
    ks.simulate(200);
    Aig r = ks.get_reached(nullptr);
    for (int s = 0; s < 4; ++s) {
        std::map<int32_t, bool> vars = {{1, (bool)(s & 1)}, {2, (bool)(s & 2)}};
        EXPECT_EQ(eval_aig(r, vars), s == 1) << s;  // d and not e
    }
}

// Cone of influence: kept inputs and latches in source order with their
// variable numbers, a latch reached through another latch's next state, an
// initial value given by an input, a property inside the cone of the listed
// one kept with its kind and fairness, literals keeping their negation.
TEST(SeqSimpl, ConeOfInfluenceShape) {
    using namespace grendal;
    {
        Model m;
        m.next_var_index = 1;
        Aig i = m.new_var(), l = m.new_var();
        m.add_aiger_input(i);
        m.add_aiger_latch(l, m.aigmgr().aig_false(), i);
        Coi coi(&m);
        Model* r = coi.simplify({});
        EXPECT_TRUE(r->inputs().empty());
        EXPECT_TRUE(r->statevars().empty());
        EXPECT_TRUE(r->properties().empty());
        EXPECT_EQ(r->constraint(), r->aigmgr().aig_true());
    }
    Model m;
    AigManager& A = m.aigmgr();
    m.next_var_index = 1;
    Aig i0 = m.new_var(), i1 = m.new_var(), i2 = m.new_var();
    Aig l3 = m.new_var(), l1 = m.new_var(), l2 = m.new_var();
    for (Aig v : {i0, i1, i2}) m.add_aiger_input(v);
    m.add_aiger_latch(l3, A.aig_false(), A.aig_and(l3, i2));  // feeds nothing in the cone
    m.add_aiger_latch(l1, i1, l2);
    Aig g = A.aig_and(AigManager::aig_not(l2), i0);
    m.add_aiger_latch(l2, A.aig_true(), g);
    m.add_aiger_property(AigManager::aig_not(l1), Property::INVARIANT);
    m.add_aiger_property(g, Property::LIVENESS);
    m.properties()[1].set_fairness({{AigManager::aig_not(l2), 0}});
    m.properties()[1].set_witness({{i0}});
    m.add_aiger_property(AigManager::aig_not(l3), Property::INVARIANT);
    Coi coi(&m);
    Model* r = coi.simplify({m.properties()[0]});
    auto nums = [](const std::vector<Aig>& v) {
        std::vector<int32_t> n;
        for (Aig x : v) n.push_back(AigManager::var_index(x));
        return n;
    };
    EXPECT_EQ(nums(r->inputs()), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(nums(r->statevars()), (std::vector<int32_t>{5, 6}));
    EXPECT_GE(r->next_var_index, m.next_var_index);
    AigManager& R = r->aigmgr();
    Aig r1 = R.aig_var(5), r2 = R.aig_var(6);
    EXPECT_EQ(r->init_value(r1), R.aig_var(2));
    EXPECT_EQ(r->next_value(r1), r2);
    EXPECT_EQ(r->init_value(r2), R.aig_true());
    EXPECT_EQ(r->next_value(r2), R.aig_and(AigManager::aig_not(r2), R.aig_var(1)));
    ASSERT_EQ(r->properties().size(), 2u);
    EXPECT_EQ(r->properties()[0].aig, AigManager::aig_not(r1));
    EXPECT_EQ(r->properties()[0].kind, Property::INVARIANT);
    const Property& q = r->properties()[1];
    EXPECT_EQ(q.aig, r->next_value(r2));
    EXPECT_EQ(q.kind, Property::LIVENESS);
    ASSERT_NE(q.fairness, nullptr);
    EXPECT_EQ(*q.fairness, (Property::FairnessList{{AigManager::aig_not(r2), 0}}));
    EXPECT_EQ(q.witness, nullptr);
    // The empty list stands for every property: l3 and i2 come back.
    r = coi.simplify({});
    EXPECT_EQ(nums(r->inputs()), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(nums(r->statevars()), (std::vector<int32_t>{4, 5, 6}));
    EXPECT_EQ(r->properties().size(), 3u);
}

}  // namespace
namespace {

// Justice over an input, the constant false and a toggling latch: the
// monitor of the false signal is a ternary constant, its substitution makes
// the property's literal true and leaves the other signals outside its cone.
// The cone of influence keeps them, so no fairness literal of the
// simplified model is null.
TEST(SeqSimpl, FairnessSignalsSurviveTheirPropertysCone) {
    for (int encoding : {0, 1, 2}) {
        Rec r;
        aiger_add_input(r.r, 2, "i");
        aiger_add_latch(r.r, 4, 5, "l");
        unsigned lits[3] = {2, 0, 4};
        aiger_add_justice(r.r, 3, lits, nullptr);
        grendal::Options o;
        o.live_single_fairness_encoding = encoding;
        o.simpl = 1;
        grendal::Model m(&o);
        ASSERT_TRUE(m.init_from_aiger(r.r));
        grendal::SeqSimpl s(o, &m);
        grendal::Model* res = s.simplify();
        ASSERT_EQ(res->properties().size(), 1u);
        const grendal::Property& p = res->properties()[0];
        ASSERT_NE(p.fairness, nullptr);
        EXPECT_EQ(p.fairness->size(), 3u);
        for (auto& [f, mon] : *p.fairness) EXPECT_NE(f, 0u) << encoding;
    }
}

}  // namespace

// A counterexample of a decomposed model starts after the skipped steps: the
// prefix is found by BMC on the input model up to the trace's first state and
// precedes the mapped steps. Shift register i -> a -> b decomposed by 2
// steps; the engine's one-step trace {b} becomes 2 + 1 steps. An empty trace
// still gets the prefix (its target is then TRUE).
TEST(SeqSimpl, DecomposedTraceGetsThePrefix) {
    using grendal::AigManager;
    grendal::Options o;
    o.simpl = 1;
    o.simpl_td_min = 2;
    o.simpl_td_factor = 101;
    o.verb = 1;
    grendal::Model m;
    grendal::AigManager& A = m.aigmgr();
    m.next_var_index = 1;
    Aig i = m.new_var(), a = m.new_var(), b = m.new_var();
    m.add_aiger_input(i);
    m.add_aiger_latch(a, A.aig_false(), i);
    m.add_aiger_latch(b, A.aig_false(), a);
    m.add_aiger_property(AigManager::aig_not(b), grendal::Property::INVARIANT);
    grendal::SeqSimpl s(o, &m);
    testing::internal::CaptureStdout();
    s.simplify();
    s.td();
    std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(s.get_td_depth(), 2) << log;
    ASSERT_TRUE(s.get_td_applied()) << log;
    std::vector<std::vector<Aig>> out;
    int loop = 0;
    testing::internal::CaptureStdout();
    s.get_trace(0, {{b}}, -1, out, loop);
    log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("tdecomp: completing cex trace with 2 initial steps\n"), std::string::npos) << log;
    EXPECT_EQ(loop, -1);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], (std::vector<Aig>{i, AigManager::aig_not(a), AigManager::aig_not(b)}));
    EXPECT_NE(std::find(out[2].begin(), out[2].end(), b), out[2].end());
    testing::internal::CaptureStdout();
    s.get_trace(0, {}, -1, out, loop);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(loop, -1);
}

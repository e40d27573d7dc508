#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "aigic3/aiger/aiger.h"
#include "aigic3/bmc.h"
#include "aigic3/grendal.h"
#include "aigic3/model.h"
#include "aigic3/opts.h"
#include "ic3_oracle.h"

using namespace grendal;

namespace {

using ic3_test::Handle;
using ic3_test::Rec;

typedef std::vector<std::pair<const char*, const char*>> Setting;

// Safety through the function interface: with a bound of 2^latches BMC finds
// every reachable violation (result 1) and is undecided (2) otherwise;
// k-induction always decides and agrees with the oracle and with IC3.
void run_safety(const char* algo, const Setting& st, int count, unsigned seed) {
    std::mt19937 rng(seed);
    int unsafe = 0, safe = 0;
    for (int n = 0; n < count; ++n) {
        Rec r;
        unsigned ni = rng() % 3, nl = 1 + rng() % 5, na = rng() % 12;
        ic3_test::random_circuit(r.r, rng, ni, nl, na, rng() % 3 == 0);
        bool bad = ic3_test::reachable_bad(r.r);
        Handle h;
        ASSERT_EQ(grendal_init(h.h, r.r), 0);
        ASSERT_EQ(grendal_setopt(h.h, "-a", algo), 0);
        ASSERT_EQ(grendal_setopt(h.h, "-maxdepth", std::to_string(1u << nl).c_str()), 0);
        for (auto& [k, v] : st) ASSERT_EQ(grendal_setopt(h.h, k, v), 0) << k;
        int res = grendal_prove(h.h, 0);
        bool is_bmc = std::string(algo) == "bmc";
        ASSERT_EQ(res, bad ? 1 : is_bmc ? 2 : 0) << algo << " circuit " << n << " seed " << seed;
        if (bad) {
            ++unsafe;
            int* w = grendal_witness(h.h);
            ASSERT_NE(w, nullptr);
            std::string why;
            EXPECT_TRUE(ic3_test::replay(r.r, w, &why)) << "circuit " << n << ": " << why;
            grendal_free(w);
        } else {
            ++safe;
        }
        if (!is_bmc) {
            Handle h2;
            ASSERT_EQ(grendal_init(h2.h, r.r), 0);
            EXPECT_EQ(grendal_prove(h2.h, 0), res) << "ic3 disagrees, circuit " << n;
        }
    }
    EXPECT_GT(unsafe, count / 10);
    EXPECT_GT(safe, count / 10);
}

const Setting kSettings[] = {
    {},
    {{"-bmc-incr-unroll", "0"}},
    {{"-cnf-algo", "1"}, {"-sat-preproc", "0"}},
    {{"-bmc-incr-unroll", "0"}, {"-cnf-algo", "1"}},
};

TEST(BmcRandom, AgreesWithExplicitReachability) {
    unsigned seed = 11;
    for (const Setting& st : kSettings) run_safety("bmc", st, 150, seed++);
}

TEST(KInductionRandom, AgreesWithOracleAndIc3) {
    unsigned seed = 31;
    for (const Setting& st : kSettings) run_safety("ind", st, 150, seed++);
}

// The engine's lasso as steps of AIGER literals, checked on the record.
bool replay_lasso(const aiger* r, const std::vector<std::vector<Aig>>& cex, int loop, std::string& why) {
    std::vector<std::vector<unsigned>> steps;
    for (const auto& st : cex) {
        steps.emplace_back();
        for (Aig a : st) steps.back().push_back(2u * (unsigned)AigManager::var_index(a) + (unsigned)(a & 1));
    }
    return ic3_test::replay_lasso(r, steps, loop, &why);
}

// Liveness: BMC finds a lasso exactly when a reachable fair cycle exists
// (bounded by 2^latches + 1) and every lasso replays.
TEST(BmcRandom, LassosMatchFairCycles) {
    for (const char* unroll : {"1", "0"}) {
        std::mt19937 rng(7);
        int lassos = 0, none = 0;
        for (int n = 0; n < 200; ++n) {
            Rec r;
            unsigned ni = rng() % 3, nl = 1 + rng() % 4, na = rng() % 10;
            ic3_test::random_circuit(r.r, rng, ni, nl, na, rng() % 4 == 0);
            unsigned top = ni + nl + na;
            unsigned lit = 2 * (unsigned)(rng() % (top + 1)) + (unsigned)(rng() % 2);
            r.r->num_bad = 0;
            aiger_add_justice(r.r, 1, &lit, nullptr);
            bool fair = ic3_test::fair_cycle(r.r);
            Options o;
            o.set("-maxdepth", std::to_string((1u << nl) + 1));
            o.set("-bmc-incr-unroll", unroll);
            Model m(&o);
            ASSERT_TRUE(m.init_from_aiger(r.r));
            ASSERT_EQ(m.properties().size(), 1u);
            ASSERT_EQ(m.properties()[0].kind, Property::LIVENESS);
            BMC e(o, &m, 0);
            int res = e.prove();
            ASSERT_EQ(res, fair ? 0 : 2) << "circuit " << n << " unroll " << unroll;
            std::vector<std::vector<Aig>> cex;
            int loop = e.get_counterexample_trace(&cex);
            if (!fair) {
                EXPECT_EQ(loop, -2);
                ++none;
                continue;
            }
            ++lassos;
            std::string why;
            EXPECT_TRUE(replay_lasso(r.r, cex, loop, why)) << "circuit " << n << ": " << why;
        }
        EXPECT_GT(lassos, 20);
        EXPECT_GT(none, 20);
    }
}

// A 3-bit counter whose bad state (all ones) is first reached at step 7.
void counter(aiger* r) {
    // latches 1..3 (lits 2,4,6), carry ANDs 4 (8) = l0&l1, bad 5 (10) = c&l2.
    aiger_add_and(r, 8, 2, 4);
    aiger_add_and(r, 10, 8, 6);
    // next l0 = !l0; l1 = l1 xor l0; l2 = l2 xor (l0&l1), xors through ANDs.
    aiger_add_and(r, 12, 2, 5);   // l0 & !l1
    aiger_add_and(r, 14, 3, 4);   // !l0 & l1
    aiger_add_and(r, 16, 13, 15); // !(l0^l1)
    aiger_add_and(r, 18, 8, 7);   // c & !l2
    aiger_add_and(r, 20, 9, 6);   // !c & l2
    aiger_add_and(r, 22, 19, 21); // !(c^l2)
    aiger_add_latch(r, 2, 3, nullptr);
    aiger_add_latch(r, 4, 17, nullptr);
    aiger_add_latch(r, 6, 23, nullptr);
    aiger_add_bad(r, 10, nullptr);
}

TEST(BmcEngine, BoundsStepsAndTraces) {
    Rec r;
    counter(r.r);
    struct Case {
        int mindepth, maxdepth, result, depth, steps;
    } cases[] = {
        {0, 6, 2, 7, 0},   // bound too small: undecided after bounds 0..6
        {0, 0, 0, 8, 8},   // found at bound 7: eight steps
        {3, 7, 0, 8, 8},   // lower bounds only encoded
        {9, 5, 2, 6, 0},   // minimum above maximum: nothing solved
    };
    for (const Case& c : cases) {
        Options o;
        o.set("-bmc-mindepth", std::to_string(c.mindepth));
        o.set("-maxdepth", std::to_string(c.maxdepth));
        Model m(&o);
        ASSERT_TRUE(m.init_from_aiger(r.r));
        BMC e(o, &m, 0);
        EXPECT_EQ(e.prove(), c.result);
        EXPECT_EQ(e.get_reached_depth(), c.depth);
        std::vector<std::vector<Aig>> cex;
        EXPECT_EQ(e.get_counterexample_trace(&cex), c.steps ? -1 : -2);
        EXPECT_EQ((int)cex.size(), c.steps);
        EXPECT_FALSE(e.get_final_invariant(&cex));  // BMC never has one
        if (c.steps) {
            // Excluding every latch leaves empty steps (the counter has no inputs).
            std::vector<Aig> ex(m.statevars());
            EXPECT_EQ(e.get_counterexample_trace(&cex, &ex), -1);
            for (const auto& s : cex) EXPECT_TRUE(s.empty());
        }
    }
    // Stepping one bound at a time, as another engine drives it.
    Options o;
    Model m(&o);
    ASSERT_TRUE(m.init_from_aiger(r.r));
    BMC e(o, &m, 0);
    int k = 0;
    while (e.prove_step() == 2) ++k;
    EXPECT_EQ(k, 7);
    EXPECT_EQ(e.get_reached_depth(), 8);
    EXPECT_EQ(e.prove_step(), 0);  // decided: stays 0, trace not extended
    EXPECT_EQ(e.get_reached_depth(), 9);
    std::vector<std::vector<Aig>> cex;
    EXPECT_EQ(e.get_counterexample_trace(&cex), -1);
    EXPECT_EQ(cex.size(), 8u);
    // The statistics in their order; the preprocessing time only with
    // preprocessing on (the default) in the relational unrolling.
    for (const char* incr : {"1", "0"}) {
        Options oi;
        oi.set("-bmc-incr-unroll", incr);
        BMC es(oi, &m, 0);
        std::string names;
        for (const auto& [n, v] : es.get_stats()) names += n + " ";
        EXPECT_EQ(names, std::string("reached_depth clausify_time ") + (incr[0] == '1' ? "preprocess_time " : "") +
                             "prove_time memory_used_mb ");
    }
    // Reachability of a cube: the empty cube is reachable at once.
    BMC e2(o, &m, 0);
    EXPECT_TRUE(e2.check_reachable({}));
}

TEST(KInductionEngine, DepthsAndLiveness) {
    Rec r;
    counter(r.r);
    Options o;
    o.set("-maxdepth", "3");
    Model m(&o);
    ASSERT_TRUE(m.init_from_aiger(r.r));
    KInduction e(o, &m, 0);
    EXPECT_EQ(e.prove(), 2);  // neither base nor step decides up to 3
    auto st = e.get_stats();
    ASSERT_FALSE(st.empty());
    EXPECT_EQ(st[0].first, "reached_depth");
    EXPECT_EQ(st[0].second, "3");
    std::vector<std::vector<Aig>> cex;
    EXPECT_EQ(e.get_counterexample_trace(&cex), -2);
    Options o2;
    KInduction e2(o2, &m, 0);
    EXPECT_EQ(e2.prove(), 0);
    EXPECT_EQ(e2.get_counterexample_trace(&cex), -1);
    EXPECT_EQ(cex.size(), 8u);

    // not x with x' = x and i (x starts false) is inductive on its own: the
    // step case of bound 0 is satisfiable (x true at step 0), and the proof
    // comes at bound 1, in both unrollings.
    for (const char* incr : {"1", "0"}) {
        Rec ri;
        aiger_add_input(ri.r, 2, nullptr);
        aiger_add_and(ri.r, 6, 4, 2);
        aiger_add_latch(ri.r, 4, 6, nullptr);
        aiger_add_bad(ri.r, 4, nullptr);
        Options oi;
        oi.set("-bmc-incr-unroll", incr);
        Model mi(&oi);
        ASSERT_TRUE(mi.init_from_aiger(ri.r));
        KInduction ei(oi, &mi, 0);
        EXPECT_EQ(ei.prove(), 1) << incr;
        std::string names;
        for (const auto& [n, v] : ei.get_stats()) names += n + "=" + (n.find("time") == std::string::npos && n != "memory_used_mb" ? v : "") + " ";
        EXPECT_EQ(names, std::string("reached_depth=1 num_simple_path_constraints=0 clausify_time= base_time= step_time= ") +
                             (incr[0] == '1' ? "preprocess_time= " : "") + "prove_time= memory_used_mb= ")
            << incr;
        EXPECT_FALSE(ei.get_final_invariant(&cex));
    }

    // A liveness property is not handled.
    Rec rl;
    unsigned lit = 2;
    aiger_add_latch(rl.r, 2, 3, nullptr);
    aiger_add_justice(rl.r, 1, &lit, nullptr);
    Model ml(&o2);
    ASSERT_TRUE(ml.init_from_aiger(rl.r));
    KInduction e3(o2, &ml, 0);
    EXPECT_EQ(e3.prove(), 2);
    EXPECT_EQ(e3.get_counterexample_trace(&cex), -2);
}


// Latch x keeps its value (initially 0), bad is x and input i. The step case
// of bound 1 is satisfiable with x = 1 at both steps and i = 0, then 1: one
// pair of equal states. In the functional unrolling x has one SAT variable
// at both steps, so its simple-path clause is empty and the step case
// becomes unsatisfiable; in the relational one the clause makes x differ,
// which the transition forbids. Both prove the property at bound 1.
TEST(KInductionEngine, SimplePathClauseOfIdenticalStates) {
    for (const char* incr : {"0", "1"}) {
        Rec r;
        ASSERT_EQ(ic3_test::read_aag_text(r.r, "aag 3 1 1 0 1 1\n2\n4 4\n6\n6 4 2\n"), nullptr);
        Options o;
        o.set("-bmc-incr-unroll", incr);
        Model m(&o);
        ASSERT_TRUE(m.init_from_aiger(r.r));
        KInduction e(o, &m, 0);
        EXPECT_EQ(e.prove(), 1) << incr;
        const Stats st = e.get_stats();
        ASSERT_GE(st.size(), 2u);
        EXPECT_EQ(st[0].second, "1") << incr;  // reached depth
        EXPECT_EQ(st[1].first, "num_simple_path_constraints");
        EXPECT_EQ(st[1].second, "1") << incr;
    }
}
}  // namespace

namespace {

// Circuits without latches: every step is independent but for the
// constraint; both encodings decide at bound 0 or 1.
TEST(BmcEngine, WithoutLatches) {
    for (const char* unroll : {"1", "0"}) {
        for (bool constrained : {false, true}) {
            Rec r;
            aiger_add_input(r.r, 2, nullptr);
            aiger_add_input(r.r, 4, nullptr);
            aiger_add_and(r.r, 6, 2, 4);
            aiger_add_bad(r.r, 6, nullptr);
            if (constrained) aiger_add_constraint(r.r, 3, nullptr);  // x is false
            Options o;
            o.set("-bmc-incr-unroll", unroll);
            o.set("-maxdepth", "4");
            Model m(&o);
            ASSERT_TRUE(m.init_from_aiger(r.r));
            BMC b(o, &m, 0);
            EXPECT_EQ(b.prove(), constrained ? 2 : 0) << unroll;
            KInduction k(o, &m, 0);
            EXPECT_EQ(k.prove(), constrained ? 1 : 0) << unroll;
            std::vector<std::vector<Aig>> cex;
            if (!constrained) {
                ASSERT_EQ(k.get_counterexample_trace(&cex), -1);
                ASSERT_EQ(cex.size(), 1u);
                EXPECT_EQ(cex[0].size(), 2u);  // both inputs true
                for (Aig a : cex[0]) EXPECT_FALSE(AigManager::is_neg(a));
            }
        }
    }
}

}  // namespace

#include <memory>

#include "aigic3/bmcunroll.h"
#include "aigic3/satsolver.h"

namespace {

// The step encodings of a latch x (starts at 0, x' = not x) in both modes:
// with the transition the latch alternates; without it (relational mode) the
// new step's latch is free; with the initial states switched off step 0 is
// any state; a functional query never made has no literal.
TEST(BmcCnfUnroll, StepsInBothModes) {
    for (bool relational : {true, false}) {
        SCOPED_TRACE(relational ? "relational" : "functional");
        Options o;
        Model m(&o);
        m.next_var_index = 1;
        AigManager& A = m.aigmgr();
        Aig x = m.new_var();
        m.add_aiger_latch(x, A.aig_false(), AigManager::aig_not(x));
        // y' = x and y: its unrolled node at step 1 is a gate of its own.
        Aig y = m.new_var();
        m.add_aiger_latch(y, A.aig_false(), A.aig_and(x, y));
        auto solve = [](SatSolver* s, std::vector<SatLit> as) { return s->solve(as); };
        {
            std::unique_ptr<SatSolver> S(SatSolverFactory::get("zsat")->new_satsolver(false));
            BmcCnfUnroll u(&m, S.get(), relational, false);
            SatLit g = u.get_init();
            if (!relational) {
                EXPECT_EQ(u.lit(y, 1, false), satLit_Undef);
            }
            u.get_trans();
            u.next();
            SatLit x1 = u.get_target(x);
            EXPECT_TRUE(solve(S.get(), {g, x1}));
            EXPECT_FALSE(solve(S.get(), {g, -x1}));
            EXPECT_EQ(u.step(), 1);
            // Step 0 under g false: any state, still tied to step 1.
            SatLit x0 = u.lit(x, 0, true);
            EXPECT_TRUE(solve(S.get(), {-g, x0, -x1}));
            EXPECT_FALSE(solve(S.get(), {-g, x0, x1}));
        }
        if (relational) {
            std::unique_ptr<SatSolver> S(SatSolverFactory::get("zsat")->new_satsolver(false));
            BmcCnfUnroll u(&m, S.get(), true, false);
            SatLit g = u.get_init();
            u.next();  // no transition at step 0
            SatLit x1 = u.lit(x, 1, false);
            EXPECT_NE(x1, u.lit(x, 0, false));
            EXPECT_TRUE(solve(S.get(), {g, x1}));
            EXPECT_TRUE(solve(S.get(), {g, -x1}));
        }
    }
}

}  // namespace

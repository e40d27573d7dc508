/*
 * Checks that formulas over a model are carried to later time steps correctly, first on a
 * hand-made model of three variables and then by bounded model checking. SmallCircuit builds a
 * random model and also finds by brute force the depth at which its bad literal is first met; the
 * unroller, the CNF conversion and the SAT solver must arrive at the same depth. In both solver
 * tests the initial formulas and the constraints of the steps so far stay in a growing list of
 * assumptions, while the bad literal of a single step is added to a copy of it.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "aig_eval.h"
#include "aigic3/aiger/aiger.h"
#include "aigic3/cnf.h"
#include "aigic3/model.h"
#include "aigic3/unroll.h"
#include "aigic3/zsatsolver.h"

using namespace grendal;
using grendal_test::eval_word;

namespace {

Aig N(Aig a) { return AigManager::aig_not(a); }

TEST(Unroll, Basics) {
    Model m;
    AigManager& a = m.aigmgr();
    // Index 0 stands for the constant in eval_word, so variables start at 1: i, l and k become v1,
    // v2 and v3.
    m.next_var_index = 1;
    Aig i = m.new_var(), l = m.new_var(), k = m.new_var();
    m.add_aiger_input(i);
    m.add_aiger_latch(l, a.aig_false(), a.aig_and(l, i));
    m.add_aiger_latch(k, a.aig_true(), k);
    ModelUnroll u(&m, false);
    Aig f = a.aig_and(N(i), l);
    EXPECT_EQ(u.unroll(f, 0), f);
    // k keeps its own value, so step 3 leads back to the variable k of step 0, not to its initial
    // value true.
    EXPECT_EQ(u.unroll(k, 3), k);
    EXPECT_EQ(u.unroll(i, 0), i);
    Aig i1 = u.unroll(i, 1);
    EXPECT_NE(i1, i);
    EXPECT_EQ(u.unroll(i, 1), i1);
    EXPECT_NE(u.unroll(i, 2), i1);
    // l at step 2 = (l at 1) and (i at 1) = (l and i) and i1.
    EXPECT_EQ(u.unroll(l, 2), a.aig_and(a.aig_and(l, i), i1));
    ModelUnroll own(&m, true);
    Aig o = own.unroll(l, 1);
    EXPECT_EQ(own.dest().aig2str(o), "(and v1 v2)");
}

// A small random circuit: inputs, latches (some uninitialised) and a bad
// literal, all over variable indexes 1..ni+nl.
struct SmallCircuit {
    int ni, nl;
    Model m;
    Aig bad = 0, constraint = 0;
    SmallCircuit(std::mt19937& rng, int ni_, int nl_) : ni(ni_), nl(nl_) {
        AigManager& a = m.aigmgr();
        m.next_var_index = 1;
        std::vector<Aig> pool;
        // Inputs get the indexes 1 to ni and latches the next nl, an order that brute_force relies
        // on when it maps an index back to a bit.
        for (int k = 0; k < ni + nl; ++k) pool.push_back(m.new_var());
        for (int k = 0; k < ni; ++k) m.add_aiger_input(pool[k]);
        for (int k = 0; k < 14; ++k)
            pool.push_back(a.aig_and(pool[rng() % pool.size()] ^ (rng() & 1), pool[rng() % pool.size()] ^ (rng() & 1)));
        for (int k = 0; k < nl; ++k) {
            Aig l = pool[ni + k];
            int r = rng() % 4;
            Aig init = r == 0 ? a.aig_true() : r == 1 ? l : a.aig_false();
            m.add_aiger_latch(l, init, pool[rng() % pool.size()] ^ (rng() & 1));
        }
        bad = pool[rng() % pool.size()] ^ (rng() & 1);
        if (rng() % 2) {
            // ni must be at least 1 here. As the constraint is a single input literal, every state
            // keeps an input that satisfies it.
            constraint = pool[rng() % ni] ^ (rng() & 1);
            m.add_aiger_constraint(constraint);
        }
    }
    // Explicit-state search: the smallest depth at which bad is reachable
    // along constraint-respecting paths, or -1 within the bound.
    int brute_force(int bound) {
        std::set<uint32_t> states;
        for (uint32_t s = 0; s < (1u << nl); ++s) {
            bool ok = true;
            for (int k = 0; k < nl; ++k) {
                Aig l = m.statevars()[k], iv = m.init_value(l);
                // A latch that is its own initial value may start either way. With three latches
                // that start true, free and false, the initial states are 1 and 3.
                if (iv == l) continue;
                bool want = iv == m.aigmgr().aig_true();
                if (((s >> k) & 1) != want) ok = false;
            }
            if (ok) states.insert(s);
        }
        for (int d = 0; d <= bound; ++d) {
            std::set<uint32_t> next;
            for (uint32_t s : states)
                for (uint32_t in = 0; in < (1u << ni); ++in) {
                    auto var = [&](int32_t i) -> uint64_t {
                        if (i <= ni) return ((in >> (i - 1)) & 1) ? ~0ull : 0;
                        return ((s >> (i - 1 - ni)) & 1) ? ~0ull : 0;
                    };
                    // The constraint is tested before bad, so a violation counts only in a step
                    // that satisfies the constraint.
                    if (constraint && !(eval_word(constraint, var) & 1)) continue;
                    if (eval_word(bad, var) & 1) return d;
                    uint32_t t = 0;
                    for (int k = 0; k < nl; ++k)
                        if (eval_word(m.next_value(m.statevars()[k]), var) & 1) t |= 1u << k;
                    next.insert(t);
                }
            states.swap(next);
        }
        return -1;
    }
};

// Bounded reachability by unrolling and the SAT back end agrees with the
// explicit-state search, for both CNF encodings and both solver variants.
TEST(UnrollBmc, AgreesWithBruteForce) {
    std::mt19937 rng(5);
    int sat_cases = 0;
    for (int round = 0; round < 60; ++round) {
        SmallCircuit c(rng, 2, 3);
        int expected = c.brute_force(5);
        // Any twelve consecutive rounds combine both encodings, both solver variants and both
        // unroller modes in all eight ways.
        bool simple = round & 1;
        ZsatSolver solver(round & 2);
        ModelUnroll u(&c.m, round % 3 == 0);
        AigManager& dst = u.dest();
        CnfConv conv(&dst, &solver, simple, true);
        std::vector<SatLit> base;
        for (Aig l : c.m.statevars()) base.push_back(conv.clausify(u.unroll(c.m.init_formula(l), 0)));
        int found = -1;
        for (int k = 0; k <= 5 && found < 0; ++k) {
            base.push_back(conv.clausify(u.unroll(c.m.constraint(), k)));
            std::vector<SatLit> as = base;
            // The bad literal goes into the copy only: left in base, it would have to hold at
            // every later depth as well.
            as.push_back(conv.clausify(u.unroll(c.bad, k)));
            if (solver.solve(as)) found = k;
        }
        ASSERT_EQ(found, expected) << "round " << round;
        if (found >= 0) ++sat_cases;
    }
    EXPECT_GT(sat_cases, 5);
}

// On a public benchmark that is safe, no bad state is reachable in a few
// steps; the whole unrolled cone goes through the cut-based encoding.
TEST(UnrollBmc, SafeBenchmarkHasNoShallowCounterexample) {
    Model m;
    if (!m.init_from_aiger("/work/shared/bench-data/aiger/goel__opensource__vis_arrays_am2910_p1__vis_arrays_am2910_p1.aig"))
        GTEST_SKIP() << "benchmark data not present";
    ZsatSolver solver(false);
    ModelUnroll u(&m, false);
    CnfConv conv(&m.aigmgr(), &solver, false);
    std::vector<SatLit> base;
    for (Aig l : m.statevars()) base.push_back(conv.clausify(u.unroll(m.init_formula(l), 0)));
    for (int k = 0; k <= 4; ++k) {
        base.push_back(conv.clausify(u.unroll(m.constraint(), k)));
        std::vector<SatLit> as = base;
        // A property is what must hold, so its negation is the bad state that is searched for.
        as.push_back(conv.clausify(u.unroll(N(m.properties()[0].aig), k)));
        EXPECT_FALSE(solver.solve(as)) << k;
    }
}

}  // namespace

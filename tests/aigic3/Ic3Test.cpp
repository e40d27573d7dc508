#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <unordered_set>
#include <sstream>
#include <string>

#include "aigic3/aic3.h"
#include "aigic3/aiger/aiger.h"
#include "aigic3/grendal.h"
#include "aigic3/ic3.h"
#include "aigic3/ic3helpers.h"
#include "aigic3/model.h"
#include "aigic3/opts.h"
#include "aigic3/proof.h"
#include "ic3_oracle.h"

using namespace grendal;

namespace {

using ic3_test::Handle;
using ic3_test::Rec;
using ic3_test::read_aag_text;

TEST(Ic3Cubes, SubsumptionAndQueue) {
    Model m;
    AigManager& A = m.aigmgr();
    Aig a = A.aig_var(1), b = A.aig_var(2), c = A.aig_var(3);
    Cube ab{a, b}, abc{a, b, c}, nab{a ^ 1, b}, bc{b, c}, empty;
    struct Case {
        const Cube* x;
        const Cube* y;
        bool sorted, expect;
    } cases[] = {
        {&empty, &abc, true, true},  {&empty, &abc, false, true}, {&ab, &empty, true, false},
        {&ab, &empty, false, false}, {&ab, &abc, true, true},     {&nab, &abc, true, false},
        {&ab, &bc, true, false},     {&bc, &abc, false, true},    {&abc, &ab, true, false},
    };
    for (const Case& k : cases) EXPECT_EQ(subsumes(*k.x, *k.y, k.sorted), k.expect);
    // The signature of the empty cube differs from every other one.
    EXPECT_FALSE(FrameCube(empty).subsumes(FrameCube(abc)));
    EXPECT_TRUE(FrameCube(ab).subsumes(FrameCube(abc)));

    ProofObligationQueue q;
    ProofObligation o1(&ab, 2, 5), o2(&ab, 1, 3), o3(&ab, 1, 4);
    q.push(&o1);
    q.push(&o2);
    q.push(&o3);
    EXPECT_EQ(q.top(), &o3);
    q.pop();
    EXPECT_EQ(q.top(), &o2);
    o2.parent = &o1;
    EXPECT_EQ(o2.length(), 2u);
    EXPECT_EQ(o1.length(), 1u);

    // The generator: same seed, same sequence; a shuffle is a permutation.
    uint64_t s1 = 7, s2 = 7;
    std::vector<int> v{1, 2, 3, 4, 5}, w = v;
    random_shuffle(v, s1);
    random_shuffle(w, s2);
    EXPECT_EQ(v, w);
    std::sort(v.begin(), v.end());
    EXPECT_EQ(v, (std::vector<int>{1, 2, 3, 4, 5}));
}

// Latches x (next = x and y), y (next = not y), z (next = z); constraint true.
void coi_model(Model& m) {
    AigManager& A = m.aigmgr();
    Aig x = A.aig_var(1), y = A.aig_var(2), z = A.aig_var(3);
    m.next_var_index = 4;
    m.add_aiger_latch(x, A.aig_false(), A.aig_and(x, y));
    m.add_aiger_latch(y, A.aig_false(), y ^ 1);
    m.add_aiger_latch(z, A.aig_false(), z);
    m.add_aiger_property(z ^ 1, Property::INVARIANT);
}

TEST(Ic3Coi, FilterKeepsSupportOfTargets) {
    Model m;
    coi_model(m);
    AigManager& A = m.aigmgr();
    Aig x = A.aig_var(1), y = A.aig_var(2), z = A.aig_var(3);
    COIManager coi(&m);
    Cube c{x, y ^ 1, z};
    std::vector<Aig> targets{m.next_value(x)};
    coi.filter(c, &targets);  // not ready: unchanged
    EXPECT_EQ(c.size(), 3u);
    coi.init(0);
    coi.filter(c, nullptr);
    EXPECT_EQ(c.size(), 3u);
    coi.filter(c, &targets);
    EXPECT_EQ(c, (Cube{x, y ^ 1}));
    std::vector<Aig> none;
    coi.filter(c, &none);
    EXPECT_TRUE(c.empty());
}

// The invariant checker stops at the first failing obligation; its progress
// lines show which one. Latches x, y, z start at 0; z never changes and the
// property is "not z".
TEST(Ic3Certificates, InvariantObligations) {
    Model m;
    coi_model(m);
    AigManager& A = m.aigmgr();
    Aig x = A.aig_var(1), y = A.aig_var(2), z = A.aig_var(3), in = A.aig_var(9);
    m.add_aiger_input(in);
    Options o;
    o.verb = 1;
    const std::string init = "checking invariant proof\nchecking init -> inv\n";
    const std::string step = init + "checking inv & trans -> X inv\n";
    const std::string all = step + "checking inv -> prop\n";
    struct Case {
        std::vector<std::vector<Aig>> inv;
        bool valid;
        std::string out;
    } cases[] = {
        {{{z ^ 1}}, true, all},
        {{{z ^ 1}, {x ^ 1}}, true, all},
        {{}, false, all},
        {{{z}}, false, init},
        {{{z ^ 1}, {y ^ 1}}, false, step},
        {{{z ^ 1, in}}, false, ""},
    };
    for (const Case& c : cases) {
        InvarProofChecker chk(nullptr);
        testing::internal::CaptureStdout();
        bool ok = true;
        try {
            chk.check(o, m, 0, c.inv);
        } catch (const ProofChecker::invalid&) {
            ok = false;
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(ok, c.valid);
        ASSERT_EQ(chk.get_stats().size(), 1u);
        EXPECT_EQ(chk.get_stats()[0].first, "proof_check_time");
    }
}

// A certificate that reads an input is refused before any obligation: in
// "inv & trans -> X inv" the input keeps its value across the step, so such
// a certificate can pass every obligation of an unsafe model. Here x starts
// at 0 and becomes not i, and the property not (x and i) fails at step 1
// (i = 0, then i = 1); the clause (not x or not i) would pass all three.
TEST(Ic3Certificates, InputInCertificateIsRefused) {
    Options o;
    Model m(&o);
    AigManager& A = m.aigmgr();
    m.next_var_index = 1;
    Aig i = m.new_var(), x = m.new_var();
    m.add_aiger_input(i);
    m.add_aiger_latch(x, A.aig_false(), AigManager::aig_not(i));
    m.add_aiger_property(AigManager::aig_not(A.aig_and(x, i)), Property::INVARIANT);
    InvarProofChecker chk(nullptr);
    EXPECT_THROW(chk.check(o, m, 0, {{x ^ 1, i ^ 1}}), ProofChecker::invalid);
}

// A k-liveness certificate with K = 0 and one fairness constraint: the
// progress lines of the check (fairness counted from 1) and the script of
// the dump (fairness counted from 0, one named level, four obligations).
// Latch x starts at 0 and keeps its value; the fairness signal is x.
TEST(Ic3Certificates, KLivenessObligationsAndScript) {
    Options o;
    o.verb = 1;
    Model m(&o);
    m.next_var_index = 1;
    AigManager& A = m.aigmgr();
    Aig x = m.new_var();
    m.add_aiger_latch(x, A.aig_false(), x);
    m.add_aiger_property(A.aig_true(), Property::LIVENESS);
    m.properties()[0].set_fairness({{x, 0}});
    KLivenessCounter counter;
    const std::vector<std::vector<Aig>> cert = {{x ^ 1}};
    KLiveProofChecker chk(counter, nullptr, nullptr);
    EXPECT_TRUE(chk.get_stats().empty());
    testing::internal::CaptureStdout();
    chk.check(o, m, 0, cert);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "checking k-liveness proof with bound 0 and 1 fairness constraints\n"
              "checking init -> inv[0][0]\n"
              "checking inv[0][0] & trans & !fair[1] -> X inv[0][0]\n"
              "checking inv[0][0] & trans & fair[1] -> X inv[0][1]\n"
              "checking inv[0][1] & trans & fair[1] -> false\n");
    ASSERT_EQ(chk.get_stats().size(), 1u);
    EXPECT_EQ(chk.get_stats()[0].first, "proof_check_time");
    std::ostringstream out;
    chk.dump_smt2(out, o, m, 0, cert);
    const std::string script = out.str();
    std::vector<std::string> lines;
    std::istringstream in(script);
    for (std::string l; std::getline(in, l);)
        if (l.rfind(";;", 0) == 0 || l.rfind("(define-fun |", 0) == 0 || l.rfind("(check-sat", 0) == 0)
            lines.push_back(l);
    const std::vector<std::string> want = {
        ";; initial states",
        ";; transition relation",
        ";; fairness constraints",
        "(define-fun |fair[0]| () Bool l1)",
        "(check-sat-assuming (proof-obligation-0))",
        ";; inv[0][0]",
        "(define-fun |inv[0][0]| () Bool (not l1))",
        "(check-sat-assuming (proof-obligation-1))",
        "(check-sat-assuming (proof-obligation-2))",
        "(check-sat-assuming (proof-obligation-3))",
    };
    EXPECT_EQ(lines, want) << script;
    EXPECT_EQ(script.rfind("(set-logic ALL)\n(declare-const l1 Bool)\n(declare-const l1.next Bool)\n", 0), 0u)
        << script;
    ASSERT_EQ(chk.get_stats().size(), 2u);
    EXPECT_EQ(chk.get_stats()[1].first, "proof_dump_time");
}

// The invariant script: the named formulas under their comment lines, then
// the obligations; without a simplifier the simplification invariant is
// "true" and there is no simplification section.
TEST(Ic3Certificates, InvariantScript) {
    Model m;
    coi_model(m);
    AigManager& A = m.aigmgr();
    Aig z = A.aig_var(3);
    InvarProofChecker chk(nullptr);
    std::ostringstream out;
    chk.dump_smt2(out, Options(), m, 0, {{z ^ 1}});
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string l; std::getline(in, l);)
        if (l.rfind(";;", 0) == 0 || (l.rfind("(define-fun ", 0) == 0 && l.find(" () Bool (and ") == std::string::npos) ||
            l.rfind("(check-sat", 0) == 0)
            lines.push_back(l);
    const std::vector<std::string> want = {
        ";; initial states",
        lines.size() > 1 ? lines[1] : "",
        ";; transition relation",
        lines.size() > 3 ? lines[3] : "",
        ";; property",
        "(define-fun prop () Bool (not l3))",
        ";; inductive invariant",
        "(define-fun inv () Bool (not l3))",
        ";; simplification invariant",
        "(define-fun simpl-inv () Bool true)",
        "(check-sat-assuming (proof-obligation-0))",
        "(check-sat-assuming (proof-obligation-1))",
        "(check-sat-assuming (proof-obligation-2))",
    };
    EXPECT_EQ(lines, want) << out.str();
    EXPECT_EQ(lines[1].rfind("(define-fun init () Bool ", 0), 0u);
    EXPECT_EQ(lines[3].rfind("(define-fun trans () Bool ", 0), 0u);

    // An empty certificate is the constant true; every symbol is declared or
    // defined once in a script, before its first use, although the
    // obligations share nodes.
    std::ostringstream e;
    chk.dump_smt2(e, Options(), m, 0, {});
    const std::string script = e.str();
    EXPECT_NE(script.find("(define-fun inv () Bool true)\n"), std::string::npos) << script;
    std::set<std::string> seen;
    std::istringstream es(script);
    for (std::string l; std::getline(es, l);) {
        std::istringstream w(l);
        std::string cmd, name;
        w >> cmd >> name;
        if (cmd != "(declare-const" && cmd != "(define-fun") continue;
        EXPECT_TRUE(seen.insert(name).second) << name << " twice in\n" << script;
        // Every operand that is a symbol of the script was introduced before.
        for (std::string tok; w >> tok;) {
            while (!tok.empty() && (tok.back() == ')' || tok.back() == '(')) tok.pop_back();
            while (!tok.empty() && tok[0] == '(') tok.erase(0, 1);
            if (tok.size() > 1 && (tok[0] == 'a' || tok[0] == 'l' || tok[0] == 'i' || tok[0] == 'v') &&
                isdigit((unsigned char)tok[1])) {
                EXPECT_TRUE(seen.count(tok)) << tok << " used before it is introduced in\n" << script;
            }
        }
    }
}

TEST(Ic3KLiveness, CounterCountsFailures) {
    Model m;
    AigManager& A = m.aigmgr();
    Aig p = A.aig_var(1);
    m.next_var_index = 2;
    m.add_aiger_input(p);
    KLivenessCounter k;
    k.init(&m, p);
    EXPECT_EQ(k.signal, p);
    EXPECT_TRUE(k.getsubst(&m, 3).empty());
    for (int i = 0; i < 3; ++i) k.increment(&m);
    auto s2 = k.getsubst(&m, 2);
    EXPECT_EQ(s2[k.latches[0]], A.aig_false());
    EXPECT_EQ(s2[k.latches[1]], A.aig_false());
    EXPECT_EQ(s2[k.latches[2]], A.aig_true());
    auto s5 = k.getsubst(&m, 5);
    EXPECT_EQ(s5[k.latches[2]], A.aig_false());
    EXPECT_EQ(m.statevars().size(), 3u);
    EXPECT_EQ(m.next_var_index, 8);  // latch and next-state variable per step
}

// One counter latch over p failing at steps 2 and 4: the latch drops one
// step after the first failure and the signal fails at the second.
TEST(Ic3KLiveness, CounterRunOverTwoFailures) {
    using namespace xbool;
    Model m;
    AigManager& A = m.aigmgr();
    Aig p = A.aig_var(1);
    m.next_var_index = 2;
    m.add_aiger_input(p);
    KLivenessCounter k;
    k.init(&m, p);
    k.increment(&m);
    GenModelSim<ValueMgr> sim(&m, ValueMgr());
    sim.init({X}, {}, true);
    const value pv[] = {T, T, F, T, F, T};
    std::string latch, signal;
    for (value v : pv) {
        latch += GenModelSim<ValueMgr>::state2str(sim.state);
        sim.step({v});
        signal += GenModelSim<ValueMgr>::state2str({sim.value_of(k.signal)});
    }
    EXPECT_EQ(latch, "111000");
    EXPECT_EQ(signal, "111101");
}

TEST(Ic3Sim, ThreeValuedSimulation) {
    using namespace xbool;
    EXPECT_EQ(ValueMgr::conj(F, X), F);
    EXPECT_EQ(ValueMgr::conj(T, X), X);
    EXPECT_EQ(ValueMgr::neg(X), X);
    Model m;
    AigManager& A = m.aigmgr();
    Aig t = A.aig_var(1), u = A.aig_var(2), in = A.aig_var(3);
    m.next_var_index = 4;
    m.add_aiger_input(in);
    m.add_aiger_latch(t, A.aig_false(), t ^ 1);  // toggles
    m.add_aiger_latch(u, u, A.aig_and(u, in));   // uninitialised
    GenModelSim<ValueMgr> sim(&m, ValueMgr());
    sim.init({X, X}, {}, true);
    EXPECT_EQ(sim.state, (std::vector<value>{F, X}));
    sim.step({F});
    EXPECT_EQ(sim.state, (std::vector<value>{T, F}));
    sim.step({});  // the input keeps its value
    EXPECT_EQ(sim.state, (std::vector<value>{F, F}));
    sim.init({X, T}, {X}, false);
    sim.step({});
    EXPECT_EQ(sim.state, (std::vector<value>{X, X}));
}

// A three-bit counter that counts up from 0; bad when it reaches `target`.
void counter3(aiger* r, unsigned target) {
    // latches v1..v3 (lits 2, 4, 6); carries c1 = v1, c2 = v1 & v2 (lit 8)
    aiger_add_and(r, 8, 2, 4);
    aiger_add_and(r, 10, 2, 5);    // v1 & !v2
    aiger_add_and(r, 12, 3, 4);    // !v1 & v2
    aiger_add_and(r, 14, 11, 13);  // xnor(v1, v2)
    aiger_add_and(r, 16, 8, 7);    // c2 & !v3
    aiger_add_and(r, 18, 9, 6);    // !c2 & v3
    aiger_add_and(r, 20, 17, 19);  // xnor(c2, v3)
    aiger_add_latch(r, 2, 3, nullptr);
    aiger_add_latch(r, 4, 15, nullptr);
    aiger_add_latch(r, 6, 21, nullptr);
    unsigned b[3] = {2u | !(target & 1), 4u | !(target & 2), 6u | !(target & 4)};
    aiger_add_and(r, 22, b[0], b[1]);
    aiger_add_and(r, 24, 22, b[2]);
    aiger_add_bad(r, 24, nullptr);
}

struct BoundSeen : Prover::SearchBoundCallback {
    mutable std::vector<int> seen;
    int operator()(int b) const override {
        seen.push_back(b);
        return 0;
    }
};

TEST(Ic3Engine, MainLoopBoundsTracesAndStatistics) {
    for (unsigned target : {0u, 2u, 7u}) {
        for (int K : {0, 4}) {
            Rec r;
            counter3(r.r, target);
            Model m;
            ASSERT_TRUE(m.init_from_aiger(r.r));
            Options o;
            o.ic3_unroll = K;
            IC3 e(o, &m, 0);
            Stats none = e.get_stats();
            ASSERT_GE(none.size(), 5u);
            EXPECT_EQ(none[0].first, "num_solve_calls");
            EXPECT_EQ(none[3].first, "num_added_cubes");  // no solve: no conflict rows
            BoundSeen cb;
            e.set_search_bound_callback(&cb);
            ASSERT_EQ(e.prove(), 0);
            std::vector<std::vector<Aig>> trace;
            EXPECT_EQ(e.get_counterexample_trace(&trace), -1);
            // The counter reaches `target` after `target` steps. Steps of
            // the final bounded extension may leave out latches outside the
            // property's cone; those present carry the counter's bits.
            ASSERT_EQ(trace.size(), target + 1) << target << " " << K;
            for (size_t t = 0; t < trace.size(); ++t) {
                for (Aig l : trace[t]) {
                    unsigned bit = (t >> (AigManager::var_index(l) - 1)) & 1;
                    EXPECT_EQ(!AigManager::is_neg(l), bit == 1) << "step " << t;
                }
                EXPECT_TRUE(std::is_sorted(trace[t].begin(), trace[t].end(), IC3::cube_lt));
            }
            std::vector<std::vector<Aig>> inv;
            EXPECT_FALSE(e.get_final_invariant(&inv));
            if (target <= (unsigned)K) {
                EXPECT_TRUE(cb.seen.empty());  // found by the initial check
            } else {
                ASSERT_FALSE(cb.seen.empty());
                EXPECT_EQ(cb.seen[0], K);
                for (size_t i = 1; i < cb.seen.size(); ++i) EXPECT_EQ(cb.seen[i], K + (int)i);
            }
            Stats st = e.get_stats();
            EXPECT_EQ(st[3].first, "num_solve_conflicts");
            EXPECT_EQ(st.back().first, "memory_used_mb");
        }
    }
    // A bound on the depth ends the search undecided.
    Rec r;
    counter3(r.r, 7);
    Model m;
    ASSERT_TRUE(m.init_from_aiger(r.r));
    Options o;
    o.ic3_unroll = 0;
    o.maxdepth = 1;
    IC3 e(o, &m, 0);
    EXPECT_EQ(e.prove(), 2);
    std::vector<std::vector<Aig>> inv;
    EXPECT_FALSE(e.get_final_invariant(&inv));
}

// The implicate of the initial states that generalisation keeps: a part
// of the cube that is still disjoint from them. Four uninitialised latches
// under a constraint that forbids one pair of literals: for every pair and
// every cube outside the initial states, with and without unsat cores, the
// result is a part of the cube that meets no initial state. (The search
// over halves once kept, with cores, only the literals of the second half
// in its background before searching that half: for x0 x1 x2 x3 with x0 x1
// forbidden it answered x1 alone.) The element-by-element variant answers
// an irredundant part.
struct ImplicateProbe : IC3 {
    using IC3::IC3;
    using IC3::implicate_init;
    using IC3::initialize;
    using IC3::is_initial;
    // The element-by-element variant over the initial-state solver.
    void implicate_slow(const Cube& c, Cube& out) {
        assumptions.clear();
        implicate_rec_slow(solvers[0], {}, c, c, out);
    }
};

TEST(Ic3Implicates, StayDisjointFromTheInitialStates) {
    for (int core : {0, 1})
        for (unsigned a = 0; a < 4; ++a)
            for (unsigned b = a + 1; b < 4; ++b)
                for (unsigned signs = 0; signs < 4; ++signs) {
                    Rec r;
                    for (unsigned i = 0; i < 4; ++i) {
                        aiger_add_latch(r.r, 2 * (i + 1), 2 * (i + 1), nullptr);
                        aiger_add_reset(r.r, 2 * (i + 1), 2 * (i + 1));
                    }
                    unsigned la = 2 * (a + 1) + (signs & 1), lb = 2 * (b + 1) + (signs >> 1);
                    aiger_add_and(r.r, 10, la, lb);
                    aiger_add_constraint(r.r, 11, nullptr);
                    aiger_add_bad(r.r, 8, nullptr);
                    Model m;
                    ASSERT_TRUE(m.init_from_aiger(r.r));
                    Options o;
                    o.ic3_indgen_core = core;
                    ImplicateProbe e(o, &m, 0);
                    ASSERT_TRUE(e.initialize());
                    for (unsigned cs = 0; cs < 16; ++cs) {
                        Cube c;
                        for (unsigned i = 0; i < 4; ++i) c.push_back(m.aigmgr().aig_var(i + 1) ^ ((cs >> i) & 1));
                        if (e.is_initial(c)) continue;
                        Cube out;
                        e.implicate_init(c, out);
                        EXPECT_FALSE(e.is_initial(out)) << "core " << core << " pair " << a << b << " cube " << cs;
                        for (Aig x : out) EXPECT_NE(std::find(c.begin(), c.end(), x), c.end());
                        // Element by element: disjoint as well, and no
                        // element can go.
                        Cube slow;
                        e.implicate_slow(c, slow);
                        EXPECT_FALSE(e.is_initial(slow)) << "slow, pair " << a << b << " cube " << cs;
                        for (size_t i = 0; i < slow.size(); ++i) {
                            EXPECT_NE(std::find(c.begin(), c.end(), slow[i]), c.end());
                            Cube less = slow;
                            less.erase(less.begin() + i);
                            EXPECT_TRUE(e.is_initial(less)) << "slow, pair " << a << b << " cube " << cs;
                        }
                    }
                }
}

// The blocked test of an obligation: over frames of random cubes, some of
// them switched off, every sorted probe cube (contradicting literals
// included) is blocked at level k exactly when an active cube of frame k or
// above is a part of it.
struct BlockedProbe : IC3 {
    using IC3::IC3;
    using IC3::add_frame_clause;
    using IC3::frames;
    using IC3::initialize;
    using IC3::is_blocked;
    using IC3::new_frame;
};

TEST(Ic3Blocked, AgreesWithSubsumptionOverTheFrames) {
    std::mt19937 rng(5);
    Rec r;
    const unsigned n = 6;
    for (unsigned i = 0; i < n; ++i) {
        aiger_add_latch(r.r, 2 * (i + 1), 2 * (i + 1), nullptr);
        aiger_add_reset(r.r, 2 * (i + 1), 0);
    }
    aiger_add_and(r.r, 2 * (n + 1), 2, 4);
    aiger_add_bad(r.r, 2 * (n + 1), nullptr);
    Model m;
    ASSERT_TRUE(m.init_from_aiger(r.r));
    BlockedProbe e(Options(), &m, 0);
    ASSERT_TRUE(e.initialize());
    auto draw = [&](unsigned len) {
        Cube c;
        for (unsigned j = 0; j < len; ++j) c.push_back(m.aigmgr().aig_var((int)(1 + rng() % n)) ^ (rng() & 1));
        return c;
    };
    for (int f = 0; f < 3; ++f) e.new_frame();
    for (int j = 0; j < 40; ++j) {
        Cube c = draw(1 + rng() % 3);
        std::sort(c.begin(), c.end(), IC3::cube_lt);
        c.erase(std::unique(c.begin(), c.end()), c.end());
        e.add_frame_clause(1 + (int)(rng() % 3), FrameCube(c));
    }
    for (auto& frame : e.frames)
        for (FrameCube& fc : frame)
            if (rng() % 4 == 0) fc.active = false;
    int blocked = 0;
    for (int j = 0; j < 400; ++j) {
        Cube c = draw(rng() % (n + 3));
        int k = 1 + (int)(rng() % 3);
        // The engine asks about sorted cubes (obligations come out of the
        // model generalisation sorted).
        Cube sorted = c;
        std::sort(sorted.begin(), sorted.end(), IC3::cube_lt);
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        bool expect = false;
        for (size_t f = (size_t)k; f < e.frames.size(); ++f)
            for (const FrameCube& x : e.frames[f])
                if (x.active && !x.cube.empty() && subsumes(x.cube, sorted, false)) expect = true;
        EXPECT_EQ(e.is_blocked(sorted, k), expect) << "probe " << j;
        blocked += expect;
    }
    EXPECT_GT(blocked, 20);
    EXPECT_LT(blocked, 380);
}

// The solver list and the property solver: three entries in the single
// arrangement, one more per frame in the per-frame one; the bad query
// assumes its activation literal, the constraint label when the model has a
// constraint, and the negated property; a cube recorded at the top frame
// reaches the property solver, one recorded below it does not.
struct SolverProbe : IC3 {
    using IC3::IC3;
    using IC3::add_frame_clause;
    using IC3::assumptions;
    using IC3::get_prop_solver;
    using IC3::initialize;
    using IC3::new_frame;
    using IC3::solve;
    using IC3::solvers;
    bool bad_query() {
        assumptions.clear();
        IC3Solver& s = get_prop_solver(true);
        return solve(s, false, false);
    }
};

TEST(Ic3Solvers, ArrangementsAndThePropertySolver) {
    for (bool constrained : {false, true})
        for (bool single : {true, false}) {
            // Latch x takes the input; bad is x; with a constraint, NOT (x AND i).
            Rec r;
            aiger_add_input(r.r, 2, nullptr);
            aiger_add_latch(r.r, 4, 2, nullptr);
            aiger_add_reset(r.r, 4, 0);
            aiger_add_bad(r.r, 4, nullptr);
            if (constrained) {
                aiger_add_and(r.r, 6, 4, 2);
                aiger_add_constraint(r.r, 7, nullptr);
            }
            Model m;
            ASSERT_TRUE(m.init_from_aiger(r.r));
            Options o;
            o.ic3_unroll = 0;
            o.ic3_single_trans_solver = single;
            SolverProbe e(o, &m, 0);
            ASSERT_TRUE(e.initialize());
            EXPECT_EQ(e.solvers.size(), 3u);
            e.new_frame();
            e.new_frame();
            EXPECT_EQ(e.solvers.size(), single ? 3u : 5u) << constrained;
            EXPECT_TRUE(e.bad_query()) << constrained << single;
            EXPECT_EQ(e.assumptions.size(), constrained ? 3u : 2u);
            Aig x = m.statevars()[0];
            e.add_frame_clause(1, FrameCube(Cube{x}));
            EXPECT_TRUE(e.bad_query()) << "a cube below the top frame";
            e.add_frame_clause(2, FrameCube(Cube{x}));
            EXPECT_FALSE(e.bad_query()) << "a cube of the top frame";
        }
}

// A query at level i speaks about F_(i-1), the cubes of frames i-1 and
// above. In the per-frame arrangement a cube recorded in a frame opened
// after a frame solver was built sits in that solver behind the frame's
// activation literal, which the query switches on: latch y copies latch x,
// x keeps its value and starts at 0; with the cube x recorded at frame 2
// only, the cube y is blocked at level 2 (no state of F_1 has x) in both
// arrangements, and not at level 4, above the frame of the cube. With
// unsat cores and one solver for all frames the level reported is the one
// above the lowest frame whose activation literal the proof used.
struct BlockingProbe : IC3 {
    using IC3::IC3;
    using IC3::add_frame_clause;
    using IC3::initialize;
    using IC3::new_frame;
    using IC3::try_blocking;
};

TEST(Ic3Solvers, QueriesSeeTheCubesOfLaterFrames) {
    for (bool single : {true, false}) {
        Rec r;
        aiger_add_latch(r.r, 2, 2, nullptr);  // x' = x
        aiger_add_latch(r.r, 4, 2, nullptr);  // y' = x
        aiger_add_reset(r.r, 2, 0);
        aiger_add_reset(r.r, 4, 0);
        aiger_add_bad(r.r, 4, nullptr);
        Model m;
        ASSERT_TRUE(m.init_from_aiger(r.r));
        Options o;
        o.ic3_unroll = 0;
        o.ic3_single_trans_solver = single;
        BlockingProbe e(o, &m, 0);
        ASSERT_TRUE(e.initialize());
        for (int k = 0; k < 4; ++k) e.new_frame();
        Aig x = m.statevars()[0], y = m.statevars()[1];
        e.add_frame_clause(2, FrameCube(Cube{x}));
        Cube out;
        int level = 0;
        EXPECT_TRUE(e.try_blocking(Cube{y}, 2, &out, &level, false, nullptr, false))
            << (single ? "single" : "per frame");
        // The proof needs the cube of frame 2 only: one solver for all
        // frames reports the cube blocked at level 3.
        EXPECT_EQ(out, Cube{y});
        EXPECT_EQ(level, single ? 3 : 2);
        EXPECT_FALSE(e.try_blocking(Cube{y}, 4, &out, &level, false, nullptr, false))
            << (single ? "single" : "per frame");
    }
}

// Inductive generalisation at level 1 over four constant latches, all 0
// initially: a cube is inductive relative to the initial states exactly when
// it excludes them.
struct GeneralizeProbe : IC3 {
    using IC3::IC3;
    using IC3::generalize_iter;
    using IC3::generalize_mic;
    using IC3::initialize;
    using IC3::new_frame;
    using IC3::num_mic_abort;
    using IC3::num_mic_down_calls;
    using IC3::num_try_blocking;
    using IC3::var_mark;
};

TEST(Ic3Generalize, DownStepsMarksAndAbort) {
    Rec r;
    for (unsigned i = 1; i <= 4; ++i) aiger_add_latch(r.r, 2 * i, 2 * i, nullptr);
    aiger_add_bad(r.r, 2, nullptr);
    struct Case {
        const char* name;
        int down;     // "-ic3-indgen-mic-down"
        bool mic;     // generalize_mic, else generalize_iter
        int depth;    // recursion depth of generalize_mic
        unsigned negs;  // literals 2.. of the cube negated (bit i-1 for latch i)
        size_t size;    // literals of the cube (latches 1..size)
        size_t result;  // literals left
        bool aborted;
    } cases[] = {
        // One literal: nothing to drop, no query.
        {"mic, one literal", 3, true, 0, 0, 1, 1, false},
        {"iter, one literal", 3, false, 0, 0, 1, 1, false},
        // Dropping x1 meets the initial states: a failure without a
        // blocking query, which with a limit of one ends the loop.
        {"mic, limit 1", 1, true, 0, 0xe, 4, 4, true},
        {"mic, limit 3", 3, true, 0, 0xe, 4, 1, false},
        {"mic, no limit", 0, true, 0, 0xe, 4, 1, false},
        {"iter", 3, false, 0, 0xe, 4, 1, false},
        // At depth 1 the failure marks bit 1, which the call clears again
        // without touching the depth-0 mark.
        {"mic, nested", 3, true, 1, 0x2, 2, 1, false},
    };
    for (const Case& c : cases) {
        Model m;
        ASSERT_TRUE(m.init_from_aiger(r.r));
        Options o;
        o.ic3_unroll = 0;
        o.ic3_indgen_order = 0;
        o.ic3_indgen_mic_down = c.down;
        GeneralizeProbe e(o, &m, 0);
        ASSERT_TRUE(e.initialize());
        e.new_frame();
        Cube cube;
        for (size_t i = 0; i < c.size; ++i) cube.push_back(m.statevars()[i] ^ ((c.negs >> i) & 1));
        const Aig x1 = m.statevars()[0];
        e.var_mark(x1) = 1;  // a mark of the caller at depth 0
        const uint32_t queries = e.num_try_blocking;
        int level = 1;
        if (c.mic) e.generalize_mic(cube, level, c.depth);
        else e.generalize_iter(cube, level);
        EXPECT_EQ(cube.size(), c.result) << c.name;
        EXPECT_NE(std::find(cube.begin(), cube.end(), x1), cube.end()) << c.name;
        EXPECT_EQ(e.num_mic_abort, c.aborted ? 1u : 0u) << c.name;
        if (c.size == 1 || c.aborted) {
            EXPECT_EQ(e.num_try_blocking, queries) << c.name;
        }
        if (c.size == 1) {
            EXPECT_EQ(e.num_mic_down_calls, 0u) << c.name;
        }
        // generalize_iter and generalize_mic at depth 0 own the caller's
        // mark and clear it; at depth 1 only bit 1 is cleared.
        EXPECT_EQ(e.var_mark(x1), c.mic && c.depth == 1 ? 1 : 0) << c.name;
        for (size_t i = 1; i < c.size; ++i) EXPECT_EQ(e.var_mark(m.statevars()[i]), 0) << c.name;
    }
}

// Decision relevance: after a proof, the set of every frame k >= 1 holds
// the variables of the cubes of frames k and above, in both solver
// arrangements, and the relevance time is counted in the statistics.
struct RelevanceProbe : IC3 {
    using IC3::IC3;
    size_t lits = 0;
    // Frame 0 holds the constraint and initial-state cones only: recorded
    // cubes never reach it.
    void check_frame0(const char* what) {
        std::unordered_set<int> r;
        fill_frame_relevant(0, r);
        EXPECT_EQ(frame_relevant[0], r) << what;
    }
    bool all_empty() const {
        for (const auto& r : frame_relevant)
            if (!r.empty()) return false;
        return true;
    }
    void check(const char* what) {
        for (uint64_t k = 1; k <= depth; ++k)
            for (uint64_t f = k; f <= depth; ++f)
                for (const FrameCube& fc : frames[f])
                    for (Aig l : fc.cube) {
                        ++lits;
                        int v = std::abs(frame_solver((int)k).cnf->lookup(l));
                        EXPECT_TRUE(frame_relevant[k].count(v)) << what << " frame " << k << " cube of " << f;
                    }
    }
};

TEST(Ic3Relevance, FrameSetsHoldTheCubesOfTheirFrames) {
    std::mt19937 rng(77);
    int checked = 0;
    size_t lits = 0;
    for (int n = 0; n < 60; ++n) {
        Rec r;
        // The sizes drawn one by one, so that every compiler builds the same circuits.
        const unsigned ands = 6 + rng() % 16, latches = 3 + rng() % 6, inputs = rng() % 3;
        ic3_test::random_circuit(r.r, rng, inputs, latches, ands, n % 3 == 0);
        if (ic3_test::reachable_bad(r.r)) continue;
        for (int mode = 0; mode < 4; ++mode) {
            bool single = mode & 1;
            Model m;
            ASSERT_TRUE(m.init_from_aiger(r.r));
            Options o;
            o.ic3_sat_relevant = true;
            o.ic3_unroll = 0;
            o.ic3_single_trans_solver = single;
            o.ic3_sat_reset = mode & 2 ? 2 : 0;  // rebuilds recompute the sets
            RelevanceProbe e(o, &m, 0);
            ASSERT_EQ(e.prove(), 1);
            e.check(single ? "single" : "per frame");
            e.check_frame0(single ? "single" : "per frame");
            // Without the option the sets stay empty.
            Model m2;
            ASSERT_TRUE(m2.init_from_aiger(r.r));
            o.ic3_sat_relevant = false;
            RelevanceProbe off(o, &m2, 0);
            ASSERT_EQ(off.prove(), 1);
            EXPECT_TRUE(off.all_empty());
            lits += e.lits;
            bool timed = false;
            for (auto& [k, v] : e.get_stats()) timed = timed || k == "set_sat_relevant_time";
            EXPECT_TRUE(timed);
            ++checked;
        }
    }
    EXPECT_GT(checked, 40);
    EXPECT_GT(lits, 40u);
}

// Frame lines go to standard output only with a positive verbosity.
TEST(Ic3Engine, FrameLines) {
    for (int verb : {0, 1}) {
        Rec r;
        counter3(r.r, 7);
        r.r->latches[2].next = 6;  // the top bit never rises: safe
        Model m;
        ASSERT_TRUE(m.init_from_aiger(r.r));
        Options o;
        o.verb = verb;
        o.ic3_unroll = 0;
        IC3 e(o, &m, 0);
        testing::internal::CaptureStdout();
        EXPECT_EQ(e.prove(), 1);
        std::string out = testing::internal::GetCapturedStdout();
        if (verb == 0) {
            EXPECT_EQ(out, "");
        } else {
            EXPECT_EQ(out.substr(0, 7), "   2 : ") << out;
        }
        std::vector<std::vector<Aig>> inv;
        ASSERT_TRUE(e.get_final_invariant(&inv));
        InvarProofChecker chk(nullptr);
        EXPECT_NO_THROW(chk.check(Options(), m, 0, inv));
    }
}

// IC3 through the function interface on random circuits against explicit
// reachability: every verdict matches, every counterexample replays on the
// record and every invariant passes the certificate checker.
struct Setting {
    std::vector<std::pair<const char*, const char*>> opts;
};

void run_random(const Setting& st, int count, unsigned seed) {
    std::mt19937 rng(seed);
    int unsafe = 0, safe = 0;
    for (int n = 0; n < count; ++n) {
        Rec r;
        bool big = ic3_test::campaign_full();
        unsigned ni = rng() % 3, nl = 1 + rng() % (big ? 9 : 5), na = rng() % (big ? 30 : 12);
        ic3_test::random_circuit(r.r, rng, ni, nl, na, rng() % 3 == 0);
        bool bad = ic3_test::reachable_bad(r.r);
        Handle h;
        ASSERT_EQ(grendal_init(h.h, r.r), 0);
        for (auto& [k, v] : st.opts) ASSERT_EQ(grendal_setopt(h.h, k, v), 0) << k;
        int res = grendal_prove(h.h, 0);
        if (res != (bad ? 1 : 0) && getenv("IC3_DUMP")) aiger_open_and_write_to_file(r.r, getenv("IC3_DUMP"));
        ASSERT_EQ(res, bad ? 1 : 0) << "circuit " << n << " seed " << seed;
        if (bad) {
            ++unsafe;
            int* w = grendal_witness(h.h);
            ASSERT_NE(w, nullptr);
            std::string why;
            EXPECT_TRUE(ic3_test::replay(r.r, w, &why)) << "circuit " << n << ": " << why;
            grendal_free(w);
        } else {
            ++safe;
            // The exported invariant, read back over the record alone.
            int* w = grendal_witness(h.h);
            ASSERT_NE(w, nullptr);
            std::string why;
            EXPECT_TRUE(ic3_test::check_invariant(r.r, w, &why)) << "circuit " << n << " seed " << seed << ": " << why;
            grendal_free(w);
            EXPECT_EQ(grendal_check_witness(h.h), 1) << "circuit " << n;
        }
    }
    EXPECT_GT(unsafe, count / 10);
    EXPECT_GT(safe, count / 10);
}

TEST(Ic3Random, AgreesWithExplicitReachability) {
    const Setting settings[] = {
        {{}},
        {{{"-ic3-unroll", "0"}}},
        {{{"-ic3-single-trans-solver", "0"}}},
        {{{"-ic3-relind", "0"}, {"-ic3-indgen-core", "0"}}},
        {{{"-ic3-cubegen", "0"}, {"-ic3-stack", "1"}}},
        {{{"-ic3-indgen-order", "2"}, {"-sat-preproc", "0"}, {"-cnf-algo", "1"}}},
        {{{"-s", "zsat-core"}, {"-ic3-sat-reset", "3"}, {"-ic3-unroll", "1"}}},
        {{{"-ic3-indgen-mic-up", "0"}, {"-ic3-indgen-order", "3"}, {"-ic3-sat-approx", "-5"}}},
        {{{"-ic3-indgen-mic", "1"}, {"-ic3-indgen-predict", "1"}}},
        {{{"-ic3-indgen-predict", "1"}, {"-ic3-indgen-order", "5"}, {"-ic3-single-trans-solver", "0"}}},
        {{{"-ic3-indgen-mic", "1"}, {"-ic3-indgen-mic-up", "2"}, {"-ic3-indgen-mic-iter", "1"}, {"-ic3-indgen-order", "4"}}},
        {{{"-ic3-indgen-mic", "1"}, {"-ic3-indgen-mic-ctg", "0"}, {"-ic3-indgen-mic-down", "0"}, {"-ic3-indgen-mic-cubegen", "1"}}},
        {{{"-ic3-sat-relevant", "1"}, {"-ic3-indgen-mic", "1"}, {"-ic3-indgen-mic-up", "0"}, {"-ic3-indgen-order", "3"}}},
        {{{"-ic3-sat-relevant", "1"}, {"-ic3-single-trans-solver", "0"}, {"-ic3-indgen-predict", "1"}, {"-ic3-sat-reset", "3"}}},
    };
    unsigned seed = zelk_test::campaign_seed(1);
    int count = ic3_test::campaign_rounds(150, 1500);
    for (const Setting& st : settings) run_random(st, count, seed++);
}

// Two properties of one circuit: on random circuits with a second bad
// literal, often over a smaller cone, each of the two properties gets its own
// verdict from IC3 and Avy, its counterexample replays on the whole record
// (also without trace completion) and its invariant passes the certificate
// checker on the whole model.
TEST(Ic3Random, EachPropertyOnItsOwnCone) {
    const Setting settings[] = {{{}},
                                {{{"-full-cex", "0"}, {"-ic3-unroll", "0"}}},
                                {{{"-a", "avy"}}},
                                {{{"-a", "avy"}, {"-full-cex", "0"}}}};
    unsigned seed = zelk_test::campaign_seed(40);
    int count = ic3_test::campaign_rounds(120, 1200);
    for (const Setting& st : settings) {
        std::mt19937 rng(seed++);
        int unsafe = 0, safe = 0;
        for (int n = 0; n < count; ++n) {
            Rec r;
            unsigned ni = rng() % 3, nl = 2 + rng() % 5, na = rng() % 12;
            ic3_test::random_circuit(r.r, rng, ni, nl, na, rng() % 3 == 0);
            // A latch, or an AND over the first variables.
            unsigned second = rng() % 2 ? 2 * (ni + 1 + rng() % nl) : 2 * (ni + nl + 1 + rng() % (na + 1)) - 2;
            aiger_add_bad(r.r, second ^ (rng() % 2), nullptr);
            for (unsigned prop = 0; prop < 2; ++prop) {
                // The oracles read the first bad literal.
                std::swap(r.r->bad[0].lit, r.r->bad[prop].lit);
                bool bad = ic3_test::reachable_bad(r.r);
                std::swap(r.r->bad[0].lit, r.r->bad[prop].lit);
                Handle h;
                ASSERT_EQ(grendal_init(h.h, r.r), 0);
                for (auto& [k, v] : st.opts) ASSERT_EQ(grendal_setopt(h.h, k, v), 0) << k;
                int res = grendal_prove(h.h, prop);
                bool avy = false;
                for (auto& kv : st.opts) avy = avy || std::string(kv.second) == "avy";
                // Avy leaves initial states that read inputs (through the
                // constraint) undecided.
                if (res == 2 && avy && r.r->num_constraints > 0) continue;
                ASSERT_EQ(res, bad ? 1 : 0) << "circuit " << n << " property " << prop;
                if (bad) {
                    ++unsafe;
                    int* w = grendal_witness(h.h);
                    ASSERT_NE(w, nullptr);
                    std::string why;
                    std::swap(r.r->bad[0].lit, r.r->bad[prop].lit);
                    EXPECT_TRUE(ic3_test::replay(r.r, w, &why)) << "circuit " << n << " property " << prop << ": " << why;
                    std::swap(r.r->bad[0].lit, r.r->bad[prop].lit);
                    grendal_free(w);
                } else {
                    ++safe;
                    EXPECT_EQ(grendal_check_witness(h.h), 1) << "circuit " << n << " property " << prop;
                }
            }
        }
        EXPECT_GT(unsafe, count / 10);
        EXPECT_GT(safe, count / 10);
    }
}

// IC3 with localisation abstraction, with both refinements and the
// refinement options, on the same random circuits.
TEST(Ic3Random, AbstractionAgreesWithExplicitReachability) {
    const Setting settings[] = {
        {{{"-a", "aic3"}}},
        {{{"-a", "aic3"}, {"-ic3-unroll", "0"}}},
        {{{"-a", "aic3"}, {"-aic3-ref-bmc-maxiter", "0"}, {"-ic3-single-trans-solver", "0"}}},
        {{{"-a", "aic3"}, {"-aic3-ref-bmc-maxiter", "3"}, {"-ic3-unroll", "1"}, {"-cnf-algo", "1"}}},
        {{{"-a", "aic3"}, {"-aic3-ref-bmc", "0"}}},
        {{{"-a", "aic3"}, {"-aic3-ref-bmc", "0"}, {"-ic3-unroll", "0"}, {"-ic3-single-trans-solver", "0"}}},
        {{{"-a", "aic3"}, {"-aic3-ref-bmc", "0"}, {"-ic3-indgen-mic", "1"}, {"-reduce-inv", "1"}}},
    };
    unsigned seed = zelk_test::campaign_seed(101);
    int count = ic3_test::campaign_rounds(150, 1500);
    for (const Setting& st : settings) run_random(st, count, seed++);
}

// Liveness by k-liveness: a proof ("holds") is only given when no reachable
// fair cycle exists, and its certificate passes the k-liveness checker. A
// violation is only reported by the lasso search, when a fair cycle exists.
// After the k-liveness counter grows, model and successor cubes name the
// new counter bit: the generalisation solver must know it (it used to get a
// literal of variable -1 here). The answer is checked against the explicit
// search for a reachable fair cycle.
TEST(Ic3KLiveness, CounterBitsReachTheGeneralisationSolver) {
    const char* text = "aag 7 1 4 0 2 0 0 1\n2\n4 8 1\n6 4\n8 5 1\n10 4 1\n2\n1\n9\n12 6 5\n14 0 5\n";
    Rec r;
    ASSERT_EQ(read_aag_text(r.r, text), nullptr);
    const bool fair = ic3_test::fair_cycle(r.r);
    Handle h;
    ASSERT_EQ(grendal_init(h.h, r.r), 0);
    EXPECT_EQ(grendal_prove(h.h, 0), fair ? 1 : 0);
}

void run_klive(const char* algo, const char* ref_bmc, unsigned seed) {
    std::mt19937 rng(seed);
    int proved = 0, fair = 0, certified = 0, lassos = 0;
    for (int n = 0; n < 300; ++n) {
        Rec r;
        unsigned ni = rng() % 3, nl = 1 + rng() % 4, na = rng() % 10;
        ic3_test::random_circuit(r.r, rng, ni, nl, na, rng() % 4 == 0);
        // Replace the bad literal by a justice property of one or two literals.
        unsigned top = ni + nl + na;
        unsigned lits[2];
        for (unsigned& l : lits) l = 2 * (unsigned)(rng() % (top + 1)) + (unsigned)(rng() % 2);
        r.r->num_bad = 0;
        aiger_add_justice(r.r, 1 + rng() % 2, lits, nullptr);
        bool has_fair_cycle = ic3_test::fair_cycle(r.r);
        fair += has_fair_cycle;
        Handle h;
        ASSERT_EQ(grendal_init(h.h, r.r), 0);
        grendal_setopt(h.h, "-ic3-klive-max", "6");
        ASSERT_EQ(grendal_setopt(h.h, "-a", algo), 0);
        ASSERT_EQ(grendal_setopt(h.h, "-aic3-ref-bmc", ref_bmc), 0);
        if (getenv("IC3_DUMP_ALL")) aiger_open_and_write_to_file(r.r, getenv("IC3_DUMP_ALL"));
        int res = grendal_prove(h.h, 0);
        if (res == 1) {
            ++lassos;
            EXPECT_TRUE(has_fair_cycle) << "circuit " << n;
            // The witness: the loop step, then the steps, each ended by 0.
            int* w = grendal_witness(h.h);
            ASSERT_NE(w, nullptr);
            std::vector<std::vector<unsigned>> steps = ic3_test::lasso_steps(w);
            std::string why;
            if (r.r->justice[0].size == 1) {
                EXPECT_TRUE(ic3_test::replay_lasso(r.r, steps, w[0], &why)) << "circuit " << n << ": " << why;
            }
            grendal_free(w);
        }
        if (res == 0) {
            ++proved;
            EXPECT_FALSE(has_fair_cycle) << "circuit " << n;
            int valid = grendal_check_witness(h.h);
            // With one justice literal the counter alone makes the levels of
            // the certificate; with monitor latches of several literals the
            // certificate need not have the shape of the checker's levels,
            // so the check may only refuse it (never an error).
            if (r.r->justice[0].size == 1) {
                EXPECT_EQ(valid, 1) << "circuit " << n;
                ++certified;
            } else {
                EXPECT_GE(valid, 0) << "circuit " << n;
            }
        }
    }
    EXPECT_GT(proved, 30);
    EXPECT_GT(certified, 15);
    EXPECT_GT(fair, 30);
    EXPECT_GT(lassos, 20);
}

TEST(Ic3Random, KLivenessProofsAreSound) {
    run_klive("ic3", "1", 99);
    // The same with localisation abstraction, where the counter latches
    // join the model during the run.
    run_klive("aic3", "1", 98);
    run_klive("aic3", "0", 97);
}

}  // namespace

namespace {

int prove_text(const char* text, const std::vector<std::pair<const char*, const char*>>& opts,
               std::vector<std::pair<std::string, std::string>>* stats = nullptr) {
    Rec r;
    EXPECT_EQ(read_aag_text(r.r, text), nullptr);
    Handle h;
    EXPECT_EQ(grendal_init(h.h, r.r), 0);
    for (auto& [k, v] : opts) EXPECT_EQ(grendal_setopt(h.h, k, v), 0) << k;
    int res = grendal_prove(h.h, 0);
    if (stats) {
        char** st = grendal_stats(h.h);
        for (char** p = st; *p; p += 2) {
            stats->push_back({p[0], p[1]});
            grendal_free(p[0]);
            grendal_free(p[1]);
        }
        grendal_free(st);
    }
    if (res == 1) {
        int* w = grendal_witness(h.h);
        std::string why;
        EXPECT_TRUE(w && ic3_test::replay(r.r, w, &why)) << why;
        grendal_free(w);
    } else if (res == 0) {
        EXPECT_EQ(grendal_check_witness(h.h), 1);
    }
    return res;
}

// Latch a starts at 1 and falls, latch b copies a: b (bad) holds after one
// step. The first abstract chain starts in the empty cube; the concrete inner
// run then meets the initial state above level 0, which is the
// counterexample (blocking it would exclude an initial state and give a
// wrong "holds").
TEST(Aic3, InnerRunCounterexampleFromAnInitialCubeAboveLevelZero) {
    const char* text = "aag 3 0 2 0 1 1\n2 0 1\n4 2\n4\n6 4 5\n";
    for (const char* bmc : {"0", "1"})
        for (const char* single : {"0", "1"})
            for (const char* unroll : {"0", "2"})
                EXPECT_EQ(prove_text(text, {{"-a", "aic3"}, {"-aic3-ref-bmc", bmc},
                                            {"-ic3-single-trans-solver", single}, {"-ic3-unroll", unroll}}),
                          1)
                    << bmc << single << unroll;
}

TEST(Aic3, StatisticsAndAPropertyWithoutAbstractCounterexample) {
    // The bad output is constant false: no concrete check at all.
    const char* text = "aag 2 1 1 0 0 1\n2\n4 2\n0\n";
    std::vector<std::pair<std::string, std::string>> a, i;
    EXPECT_EQ(prove_text(text, {{"-a", "aic3"}}, &a), 0);
    EXPECT_EQ(prove_text(text, {{"-a", "ic3"}}, &i), 0);
    ASSERT_EQ(a.size(), i.size() + 5);
    EXPECT_EQ(a[a.size() - 2].first, "prove_time");
    EXPECT_EQ(a.back().first, "memory_used_mb");
    const char* names[] = {"num_refinements", "refinement_time", "min_refinement_vars", "max_refinement_vars",
                           "avg_refinement_vars"};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(a[a.size() - 7 + (size_t)k].first, names[k]);
    EXPECT_EQ(a[a.size() - 7].second, "0");
    EXPECT_EQ(a[a.size() - 6].second.find('.') != std::string::npos, true);
    EXPECT_EQ(a[a.size() - 4].second, "0");
}

}  // namespace

namespace {

// A three-bit counter from 0 under the constraint "below 4". Value 3 is bad
// after three steps, on a path that the constraint ends at the next step: the
// bounded check from the initial states must still find it (with SAT
// preprocessing in the frame solvers or without), and a bad value of 5, which
// only the constraint excludes, holds.
TEST(Ic3Engine, InitialBoundedCheckUnderAConstraintThatEndsThePath) {
    const char* ands = "8 2 5\n10 3 4\n12 9 11\n14 2 4\n16 14 7\n18 15 6\n20 17 19\n";
    std::string unsafe = std::string("aag 10 0 3 0 7 1 1\n2 3\n4 13\n6 21\n16\n7\n") + ands;
    std::string safe = std::string("aag 11 0 3 0 8 1 1\n2 3\n4 13\n6 21\n22\n7\n") + ands + "22 8 6\n";
    for (const char* preproc : {"0", "1"})
        for (const char* unroll : {"0", "2", "3", "4"}) {
            std::vector<std::pair<const char*, const char*>> o = {{"-sat-preproc", preproc},
                                                                  {"-ic3-unroll", unroll}};
            EXPECT_EQ(prove_text(unsafe.c_str(), o), 1) << preproc << unroll;
            EXPECT_EQ(prove_text(safe.c_str(), o), 0) << preproc << unroll;
        }
}

}  // namespace

namespace {

// The invariant of one run given as initial clauses of another: the
// clauses arrive as literals of the loaded model and are related to the
// engine's own latches by variable index, also on a simplified model where
// some latches are gone. (They were once used as nodes of the wrong store.)
TEST(Ic3InitialClauses, InvariantOfOneRunSeedsTheNext) {
    using namespace ic3_test;
    const std::vector<std::vector<std::pair<const char*, const char*>>> settings = {
        {{"-a", "ic3"}},
        {{"-a", "ic3"}, {"-p", "3"}},
        {{"-a", "aic3"}},
    };
    std::mt19937 rng(3);
    int seeded = 0;
    for (int n = 0; n < 500; ++n) {
        Rec r;
        if (!random_safe_circuit(r.r, rng)) continue;
        std::vector<int> clauses;
        {
            Handle h;
            ASSERT_EQ(grendal_init(h.h, r.r), 0);
            ASSERT_EQ(grendal_prove(h.h, 0), 0);
            int* w = grendal_witness(h.h);
            ASSERT_NE(w, nullptr);
            for (size_t i = 0; !(w[i] == 0 && (i == 0 || w[i - 1] == 0)); ++i) clauses.push_back(w[i]);
            grendal_free(w);
            if (clauses.empty()) continue;
            clauses.push_back(0);
        }
        ++seeded;
        for (const auto& st : settings) {
            Handle h;
            ASSERT_EQ(grendal_init(h.h, r.r), 0);
            for (auto& [k, v] : st) ASSERT_EQ(grendal_setopt(h.h, k, v), 0);
            ASSERT_EQ(grendal_set_initial_clauses(h.h, clauses.data()), 0);
            ASSERT_EQ(grendal_prove(h.h, 0), 0) << "circuit " << n << " " << st.back().second;
            if (int* w = grendal_witness(h.h)) {
                std::string why;
                EXPECT_TRUE(check_invariant(r.r, w, &why)) << "circuit " << n << ": " << why;
                grendal_free(w);
            }
        }
    }
    EXPECT_GT(seeded, 20);
}

}  // namespace

namespace {

// Without "-full-cex" the engine's own trace is the witness: it names every
// latch of the record, also one outside the cone of the property (latch y,
// variable 2, stays 1; bad is latch a, which rises in the second step).
TEST(Ic3Witness, TraceWithoutCompletionNamesEveryLatch) {
    using namespace ic3_test;
    for (const char* algo : {"ic3", "avy"}) {
        Rec r;
        aiger_add_latch(r.r, 2, 3, nullptr);
        aiger_add_latch(r.r, 4, 4, nullptr);
        aiger_add_reset(r.r, 4, 1);
        aiger_add_bad(r.r, 2, nullptr);
        Handle h;
        ASSERT_EQ(grendal_init(h.h, r.r), 0);
        ASSERT_EQ(grendal_setopt(h.h, "-a", algo), 0);
        ASSERT_EQ(grendal_setopt(h.h, "-full-cex", "0"), 0);
        ASSERT_EQ(grendal_prove(h.h, 0), 1);
        int* w = grendal_witness(h.h);
        ASSERT_NE(w, nullptr);
        auto steps = witness_steps(w);
        grendal_free(w);
        ASSERT_EQ(steps.size(), 2u) << algo;
        for (const auto& s : steps) EXPECT_NE(std::find(s.begin(), s.end(), 4), s.end()) << algo;
    }
}

// The statistics list: its conditional rows and its rounding.
struct StatsProbe : IC3 {
    using IC3::IC3;
    using IC3::num_solve_calls;
    using IC3::num_solve_conflicts;
    using IC3::num_solve_unsat_calls;
    using IC3::unsat_decisions_m2;
    using IC3::unsat_decisions_mean;
};

std::string stat_of(const Stats& st, const std::string& name) {
    for (const auto& e : st)
        if (e.first == name) return e.second;
    return "<absent>";
}

TEST(Ic3Stats, ConditionalRowsAndRounding) {
    for (enum Property::kind kind : {Property::INVARIANT, Property::LIVENESS})
        for (int approx : {0, -10}) {
            Options o;
            o.ic3_sat_approx = approx;
            o.ic3_indgen_predict = false;
            Model m(&o);
            m.next_var_index = 1;
            AigManager& A = m.aigmgr();
            Aig x = m.new_var();
            m.add_aiger_latch(x, A.aig_false(), x);
            m.add_aiger_property(x ^ 1, kind);
            StatsProbe e(o, &m, 0);
            Stats st = e.get_stats();
            size_t first = kind == Property::LIVENESS ? 1 : 0;
            ASSERT_GT(st.size(), first + 3);
            EXPECT_EQ(st[0].first == "live_reached_k", kind == Property::LIVENESS);
            // Never solved: the three call counts, then the cube counts.
            EXPECT_EQ(st[first].first, "num_solve_calls");
            EXPECT_EQ(st[first + 2].first, "num_solve_unsat_calls");
            EXPECT_EQ(st[first + 3].first, "num_added_cubes");
            e.num_solve_calls = 2;
            e.num_solve_conflicts = 3;
            e.num_solve_unsat_calls = 1;
            e.unsat_decisions_mean = 5;
            e.unsat_decisions_m2 = 4;
            st = e.get_stats();
            EXPECT_EQ(stat_of(st, "avg_solve_conflicts"), "2");
            EXPECT_EQ(stat_of(st, "num_solve_approx_calls") == "<absent>", approx == 0);
            // One tracked sample: divided by 1.
            EXPECT_EQ(stat_of(st, "stddev_solve_unsat_decisions"), approx == 0 ? "<absent>" : "2.000");
            EXPECT_EQ(stat_of(st, "avg_solve_unsat_decisions"), approx == 0 ? "<absent>" : "5.000");
        }
}

}  // namespace

namespace {

// The completed trace of the blocking loop: a shift chain a -> b -> ... -> f
// from 0 with a constantly fed 1 (f rises at step 6) beside an uninitialised
// latch u outside every cone. Its value stays unknown, so no step names it;
// with K = 4 the last simulated state is extended by the five steps of the
// bounded search, the first of which repeats that state.
TEST(Ic3Trace, UnknownLatchesAreLeftOutAndTheExtensionCoversK) {
    const char* text = "aag 7 0 7 0 0 1\n2 1\n4 2\n6 4\n8 6\n10 8\n12 10\n14 14 14\n12\n";
    for (int K : {0, 4}) {
        Rec r;
        ASSERT_EQ(read_aag_text(r.r, text), nullptr);
        Model m;
        ASSERT_TRUE(m.init_from_aiger(r.r));
        Options o;
        o.ic3_unroll = K;
        IC3 e(o, &m, 0);
        ASSERT_EQ(e.prove(), 0);
        std::vector<std::vector<Aig>> trace;
        ASSERT_EQ(e.get_counterexample_trace(&trace), -1);
        ASSERT_EQ(trace.size(), 7u) << K;
        for (size_t t = 0; t < trace.size(); ++t)
            for (Aig l : trace[t]) {
                unsigned v = AigManager::var_index(l);
                EXPECT_NE(v, 7u) << "step " << t << " K " << K;
                if (v <= 6) {
                    EXPECT_EQ(!AigManager::is_neg(l), t >= v) << "step " << t << " K " << K;
                }
            }
        EXPECT_EQ(trace[6].size(), 6u) << K;
    }
}

}  // namespace

namespace {

struct AbsProbe : AbsIC3 {
    using AbsIC3::AbsIC3;
    using AbsIC3::is_cex;
    using AbsIC3::new_frame;
    using AbsIC3::refine_cex_bmc;
    using AbsIC3::refine_cex_ic3;
    using AbsIC3::visible;
    using IC3::cex_code;
    using IC3::cex_complete;
    using IC3::cex_trace;
    using IC3::initialize;
};

// The concrete check of a chain of two obligations with no property
// unrolling builds one step from an initial state into the violating one.
// Latch a keeps its value (initially 0), latch b rises. With bad = a the
// step is refuted by a's transition alone: a becomes visible from frame
// L - 2 = 0 upward and b stays invisible. With bad = b the step is real and
// gives a two-step trace from the initial state.
TEST(Aic3, BoundedCheckOfAChainOfTwo) {
    for (const char* bad : {"2", "4"}) {
        Rec r;
        ASSERT_EQ(read_aag_text(r.r, (std::string("aag 2 0 2 0 0 1\n2 2\n4 1\n") + bad + "\n").c_str()), nullptr);
        Model m;
        ASSERT_TRUE(m.init_from_aiger(r.r));
        Options o;
        o.ic3_unroll = 0;
        AbsProbe e(o, &m, 0);
        e.initialize();
        e.new_frame();
        ASSERT_EQ(e.visible.size(), 2u);
        const Aig a = m.statevars()[0], b = m.statevars()[1];
        Cube top{bad[0] == '2' ? a : b}, first;
        ProofObligation parent(&top, 1, 1), front(&first, 0, 2);
        front.parent = &parent;
        if (bad[0] == '2') {
            EXPECT_TRUE(e.refine_cex_bmc(&front));
            for (const auto& v : e.visible) {
                EXPECT_EQ(v.size(), 1u);
                EXPECT_EQ(v.count(a), 1u);
            }
            continue;
        }
        EXPECT_FALSE(e.refine_cex_bmc(&front));
        EXPECT_TRUE(e.cex_complete);
        EXPECT_EQ(e.cex_code, -1);
        ASSERT_EQ(e.cex_trace.size(), 2u);
        const std::vector<Aig> init{AigManager::aig_not(a), AigManager::aig_not(b)};
        EXPECT_EQ(e.cex_trace[0], init);
        EXPECT_EQ(std::count(e.cex_trace[1].begin(), e.cex_trace[1].end(), b), 1);
        for (const auto& v : e.visible) EXPECT_TRUE(v.empty());
    }
}

// The refinement by an inner concrete run, on latch a that keeps its value
// (initially 0) and latch b that rises. With bad constant false the inner
// run meets no bad cube: nothing is handed over or made visible, and the
// abstraction counts as refined. With bad = a the inner run blocks a = 1
// with lemmas that need a's transition only: a becomes visible, b stays
// invisible, and the outer frames gain lemmas. With bad = b the inner run
// reaches b within its frames: a real counterexample.
TEST(Aic3, InnerRunRefinement) {
    for (const char* bad : {"0", "2", "4"}) {
        Rec r;
        ASSERT_EQ(read_aag_text(r.r, (std::string("aag 2 0 2 0 0 1\n2 2\n4 1\n") + bad + "\n").c_str()), nullptr);
        Model m;
        ASSERT_TRUE(m.init_from_aiger(r.r));
        Options o;
        o.aic3_ref_bmc = false;
        o.ic3_unroll = 0;
        AbsProbe e(o, &m, 0);
        e.initialize();
        e.new_frame();
        const Aig a = m.statevars()[0], b = m.statevars()[1];
        size_t lemmas = 0;
        for (const auto& f : e.get_frames()) lemmas += f.size();
        Cube first;
        ProofObligation front(&first, 0, 2);
        const bool refined = e.refine_cex_ic3(&front);
        EXPECT_EQ(e.get_num_refinements(), 1u);
        size_t after = 0;
        for (const auto& f : e.get_frames()) after += f.size();
        if (bad[0] == '4') {
            EXPECT_FALSE(refined);
            EXPECT_TRUE(e.cex_complete);
            EXPECT_FALSE(e.cex_trace.empty());
            continue;
        }
        EXPECT_TRUE(refined) << bad;
        if (bad[0] == '0') {
            EXPECT_EQ(after, lemmas);
            for (const auto& v : e.visible) EXPECT_TRUE(v.empty());
            continue;
        }
        EXPECT_GT(after, lemmas);
        EXPECT_EQ(e.visible.back().count(a), 1u);
        for (const auto& v : e.visible) EXPECT_EQ(v.count(b), 0u);
    }
}

// The concrete check of an abstract chain of two obligations with K = 1.
// Latch a rises at the first step, latch b stays 0; bad is b. The step into
// the violating state is refuted by itself, past the chain (the failing
// step is 2, the chain has length 2): no block names a latch, and the
// abstraction is given up (every latch visible from frame 0) so that the
// chain cannot come back unchanged. With every latch visible the chain
// still goes to the concrete check, which counts.
TEST(Aic3, RefutationPastTheChainGivesUpTheAbstraction) {
    Rec r;
    ASSERT_EQ(read_aag_text(r.r, "aag 2 0 2 0 0 1\n2 1\n4 0\n4\n"), nullptr);
    Model m;
    ASSERT_TRUE(m.init_from_aiger(r.r));
    Options o;
    o.ic3_unroll = 1;
    AbsProbe e(o, &m, 0);
    e.initialize();
    e.new_frame();
    ASSERT_EQ(e.visible.size(), 2u);
    Cube top{m.statevars()[1]}, first;
    ProofObligation parent(&top, 1, 1), front(&first, 0, 2);
    front.parent = &parent;
    EXPECT_TRUE(e.refine_cex_bmc(&front));
    for (const auto& v : e.visible) EXPECT_EQ(v.size(), 2u);
    EXPECT_EQ(e.get_num_refinements(), 1u);
    ProofObligationQueue q;
    q.push(&front);
    EXPECT_FALSE(e.is_cex(q));
    EXPECT_EQ(e.get_num_refinements(), 2u);
    EXPECT_TRUE(q.empty());
}

}  // namespace

namespace {

// Justice properties under localisation abstraction whose checks once never
// ended. The first: a refutation of an abstract chain that names no
// invisible latch transition must still change what the next check sees
// (the same chain would otherwise come back for ever). The second: the
// inner concrete run of the refinement looks as many steps ahead as the
// outer engine; with no unrolling it blocks its own bad states and leaves
// the outer bad cube in place, again and again. The third: the inner run
// checks the outer k-liveness counter itself, and the lemmas of its top
// frame reach the outer top frame; with a counter of its own, or with those
// lemmas dropped or kept back for the outer engine's next frame, the outer
// bad cube stays in place.
TEST(Aic3, RefinementsThatChangeNothingStillEnd) {
    for (const char* text :
         {"aag 9 2 4 0 3 0 0 1\n2\n4\n6 7 1\n8 3 1\n10 17 1\n12 0 1\n1\n16\n14 10 7\n16 6 13\n18 14 1\n",
          "aag 6 1 3 0 2 0 0 1\n2\n4 12 1\n6 4\n8 6\n1\n3\n10 1 0\n12 4 9\n",
          "aag 11 1 2 0 8 0 0 1\n2\n4 19\n6 2 1\n2\n2\n5\n8 7 7\n10 7 5\n12 8 9\n14 7 1\n16 3 15\n18 11 12\n"
          "20 12 13\n22 16 16\n"})
    for (const char* bmc : {"1", "0"}) {
        Rec r;
        ASSERT_EQ(read_aag_text(r.r, text), nullptr);
        const int expect = ic3_test::fair_cycle(r.r) ? 1 : 0;
        Handle h;
        ASSERT_EQ(grendal_init(h.h, r.r), 0);
        ASSERT_EQ(grendal_setopt(h.h, "-a", "aic3"), 0);
        ASSERT_EQ(grendal_setopt(h.h, "-aic3-ref-bmc", bmc), 0);
        ASSERT_EQ(grendal_setopt(h.h, "-ic3-klive-max", "6"), 0);
        // The counter bound may leave the check undecided, never wrong.
        const int res = grendal_prove(h.h, 0);
        EXPECT_TRUE(res == expect || res == 2) << bmc << " " << res;
    }
}

}  // namespace


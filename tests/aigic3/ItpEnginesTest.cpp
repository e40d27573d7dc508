// The interpolation engines against explicit reachability on random
// circuits: every verdict matches, every counterexample replays on the
// AIGER record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <unordered_map>

#include "aigic3/avy.h"
#include "aigic3/itp.h"
#include "aigic3/proofsat.h"
#include "aigic3/itpdar.h"
#include "aigic3/itpmc.h"
#include "aigic3/itpseq.h"
#include "aigic3/model.h"
#include "aigic3/opts.h"
#include "aigic3/ic3helpers.h"
#include "aigic3/satsolver.h"
#include "ic3_oracle.h"

using namespace ic3_test;

namespace {

// Value of a literal of the library's AIG store under values of AIG
// variable indices (AIGER variables).
bool eval_store(grendal::Aig a, const std::vector<int>& var_val, std::unordered_map<grendal::Aig, bool>& memo) {
    using grendal::AigManager;
    grendal::Aig n = AigManager::node(a);
    auto it = memo.find(n);
    bool v;
    if (it != memo.end()) v = it->second;
    else if (AigManager::id(n) == 1) v = memo[n] = true;  // the constant node comes first
    else if (AigManager::is_var(n)) v = memo[n] = var_val.at((size_t)AigManager::var_index(n)) != 0;
    else v = memo[n] = eval_store(AigManager::left(n), var_val, memo) && eval_store(AigManager::right(n), var_val, memo);
    return v ^ AigManager::is_neg(a);
}

// Certifies the invariant of an interpolation-sequence proof on the explicit
// state space: with S the states for which some input satisfies it, every
// step allowed by the constraints from a state of S avoids the bad literal
// and ends in S. (The initial states are in S by construction, under any
// input the constraints allow.)
bool certify_itps(aiger* r, const std::vector<std::pair<const char*, const char*>>& opts, std::string& why) {
    grendal::Options o;
    for (auto& [k, v] : opts) o.set(k, v);
    o.set("-maxdepth", "100");
    grendal::Model m(&o);
    if (!m.init_from_aiger(r)) return why = "model", false;
    grendal::ItpSeq e(o, &m, 0);
    if (e.prove() != 1) return why = "verdict of the direct run", false;
    grendal::Aig inv = e.fixpoint_invariant();
    if (!inv) return why = "no invariant", false;
    unsigned ni = r->num_inputs, nl = r->num_latches;
    std::vector<int> val, vars;
    std::vector<char> in_s(1u << nl, 0);
    auto load = [&](unsigned s, unsigned in) {
        bool c = load_state(r, s, in, val);
        vars.assign(r->maxvar + 1, 0);
        for (unsigned i = 0; i < ni; ++i) vars[r->inputs[i].lit / 2] = (in >> i) & 1;
        for (unsigned i = 0; i < nl; ++i) vars[r->latches[i].lit / 2] = (s >> i) & 1;
        return c;
    };
    for (unsigned s = 0; s < (1u << nl); ++s)
        for (unsigned in = 0; in < (1u << ni) && !in_s[s]; ++in) {
            load(s, in);
            std::unordered_map<grendal::Aig, bool> memo;
            in_s[s] = eval_store(inv, vars, memo);
        }
    for (unsigned s = 0; s < (1u << nl); ++s) {
        if (!in_s[s]) continue;
        for (unsigned in = 0; in < (1u << ni); ++in) {
            if (!load(s, in)) continue;
            if (eval_lit(r, r->bad[0].lit, val)) return why = "a state of the invariant is bad", false;
            unsigned t = 0;
            for (unsigned i = 0; i < nl; ++i) t |= (unsigned)eval_lit(r, r->latches[i].next, val) << i;
            if (!in_s[t]) return why = "the invariant is not closed under the transitions", false;
        }
    }
    return true;
}

struct EngineCase {
    std::vector<std::pair<const char*, const char*>> opts;
};

// Whether the case runs classic interpolation with a bad window that leaves
// out early steps (the default window of 3, or one set other than 0).
bool bounded_window(const EngineCase& ec) {
    if (strcmp(ec.opts[0].second, "itp") != 0) return false;
    for (auto& [k, v] : ec.opts)
        if (strcmp(k, "-itp-bad-window") == 0) return strcmp(v, "0") != 0;
    return true;
}

// Returns the number of circuits checked.
int run_engine_random(const EngineCase& ec, int count, unsigned seed, bool complete = true) {
    std::mt19937 rng(seed);
    int unsafe = 0, safe = 0, undecided = 0, window_open = 0;
    for (int n = 0; n < count; ++n) {
        Rec r;
        bool big = ic3_test::campaign_full();
        unsigned ni = rng() % 3, nl = 1 + rng() % (big ? 9 : 5), na = rng() % (big ? 30 : 12);
        random_circuit(r.r, rng, ni, nl, na, rng() % 3 == 0);
        bool bad = reachable_bad(r.r);
        Handle h;
        EXPECT_EQ(grendal_init(h.h, r.r), 0);
        for (auto& [k, v] : ec.opts) EXPECT_EQ(grendal_setopt(h.h, k, v), 0) << k;
        grendal_setopt(h.h, "-maxdepth", "100");
        int res = grendal_prove(h.h, 0);
        if (res == 2 && complete && bounded_window(ec)) {
            // A bad window that leaves out the early steps cuts off only the
            // states that meet a bad state at the distances it covers: a
            // state that meets one only earlier stays in every interpolant,
            // and on some circuits every bound ends undecided. The unlimited
            // window must decide them.
            Handle h0;
            EXPECT_EQ(grendal_init(h0.h, r.r), 0);
            for (auto& [k, v] : ec.opts) grendal_setopt(h0.h, k, v);
            grendal_setopt(h0.h, "-itp-bad-window", "0");
            grendal_setopt(h0.h, "-maxdepth", "100");
            EXPECT_EQ(grendal_prove(h0.h, 0), bad ? 1 : 0) << "circuit " << n << " seed " << seed << ", unlimited window";
            ++window_open;
            continue;
        }
        if (res == 2) {
            // Avy leaves a model undecided when its initial states read an
            // input (through the invariant constraint they hold).
            if (!(strcmp(ec.opts[0].second, "avy") == 0 && r.r->num_constraints > 0)) ++undecided;
            continue;
        }
        EXPECT_EQ(res, bad ? 1 : 0) << "circuit " << n << " seed " << seed << " " << grendal_last_error_message(h.h);
        if (res != (bad ? 1 : 0)) {
            if (getenv("IC3_DUMP")) aiger_open_and_write_to_file(r.r, getenv("IC3_DUMP"));
            return n;
        }
        if (bad) {
            ++unsafe;
            int* w = grendal_witness(h.h);
            EXPECT_NE(w, nullptr);
            if (!w) continue;
            std::string why;
            EXPECT_TRUE(replay(r.r, w, &why)) << "circuit " << n << ": " << why;
            grendal_free(w);
        } else {
            ++safe;
            // Engines that give an invariant must give a valid one.
            if (strcmp(ec.opts[0].second, "itps") == 0) {
                std::string why;
                EXPECT_TRUE(certify_itps(r.r, ec.opts, why)) << "circuit " << n << " seed " << seed << ": " << why;
            }
            if (strcmp(ec.opts[0].second, "avy") == 0) {
                int* w = grendal_witness(h.h);
                EXPECT_NE(w, nullptr);
                std::string why;
                if (w) {
                    EXPECT_TRUE(check_invariant(r.r, w, &why)) << "circuit " << n << " seed " << seed << ": " << why;
                }
                grendal_free(w);
                int valid = grendal_check_witness(h.h);
                EXPECT_EQ(valid, 1) << "circuit " << n;
                if (valid != 1 && getenv("IC3_DUMP")) aiger_open_and_write_to_file(r.r, getenv("IC3_DUMP"));
            }
        }
    }
    printf("%s seed %u: %d safe, %d unsafe, %d undecided, %d open under the bad window\n", ec.opts[0].second, seed, safe,
           unsafe, undecided, window_open);
    EXPECT_LT(window_open, count / 100 + 1) << ec.opts[0].second << " seed " << seed;
    EXPECT_GT(unsafe, count / 10);
    EXPECT_GT(safe, count / 10);
    if (complete) {
        EXPECT_EQ(undecided, 0) << ec.opts[0].second << " seed " << seed;
    } else {
        EXPECT_LT(undecided, count / 20) << ec.opts[0].second << " seed " << seed;
    }
    return count;
}

// The unroller's own checks: base brings the copy of an expression over
// latches and inputs back, at every step, but a next-state variable comes
// back as its latch; copies at two steps agree once their variables are
// equated, the transition relation included.
TEST(ItpUnroll, DebugChecks) {
    Rec r;
    aiger_add_input(r.r, 2, nullptr);
    aiger_add_and(r.r, 8, 4, 3);  // x & !i
    aiger_add_latch(r.r, 4, 8, nullptr);
    aiger_add_latch(r.r, 6, 5, nullptr);  // y' = !x
    aiger_add_and(r.r, 10, 4, 6);
    aiger_add_bad(r.r, 10, nullptr);
    grendal::Options o;
    grendal::Model m(&o);
    ASSERT_TRUE(m.init_from_aiger(r.r));
    grendal::ItpUnroll u(&m);
    grendal::AigManager& a = m.aigmgr();
    grendal::Aig x = m.statevars()[0], y = m.statevars()[1], i = m.inputs()[0];
    const grendal::Aig exprs[] = {x, y ^ 1, a.aig_and(x, i ^ 1), a.aig_and(a.aig_and(x, y), i), a.aig_true(),
                                  m.trans_relation()};
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(u.debug_check_base(exprs[0], k)) << k;
        EXPECT_TRUE(u.debug_check_base(exprs[2], k)) << k;
        EXPECT_TRUE(u.debug_check_base(exprs[4], k)) << k;
    }
    for (grendal::Aig e : exprs) {
        EXPECT_TRUE(u.debug_check_unroll(e, 0, 3));
        EXPECT_TRUE(u.debug_check_unroll(e, 2, 1));
    }
    EXPECT_TRUE(u.debug_check_base(exprs[3], 2));
    EXPECT_FALSE(u.debug_check_base(m.next(x), 1));  // x' comes back as x
}

// The copies themselves: step 0 keeps the model's index, later steps take
// fresh indices from the model's first free one in the order met, a
// next-state variable is its latch one step on, and `base` forgets steps.
TEST(ItpUnroll, CopiesAndBase) {
    Rec r;
    aiger_add_input(r.r, 2, nullptr);
    aiger_add_latch(r.r, 4, 2, nullptr);
    grendal::Options o;
    grendal::Model m(&o);
    ASSERT_TRUE(m.init_from_aiger(r.r));
    const int32_t N = m.next_var_index;
    grendal::ItpUnroll u(&m);
    grendal::AigManager& a = m.aigmgr();
    grendal::AigManager& own = u.own();
    grendal::Aig x = m.statevars()[0];
    grendal::Aig x0 = u.unroll(x, 0);
    EXPECT_EQ(grendal::AigManager::var_index(x0), grendal::AigManager::var_index(x));
    EXPECT_EQ(u.base(x0), x);
    grendal::Aig x2 = u.unroll(x, 2), x1 = u.unroll(x, 1);
    EXPECT_EQ(grendal::AigManager::var_index(x2), N);
    EXPECT_EQ(grendal::AigManager::var_index(x1), N + 1);
    EXPECT_EQ(u.unroll(x, 1), x1);
    EXPECT_EQ(u.unroll(x ^ 1, 1), x1 ^ 1);
    EXPECT_EQ(u.unroll(m.next(x), 3), u.unroll(x, 4));
    for (int k : {0, 3}) {
        EXPECT_EQ(u.unroll(a.aig_true(), k), own.aig_true());
        EXPECT_EQ(u.unroll(a.aig_false(), k), own.aig_false());
    }
    EXPECT_EQ(u.base(own.aig_and(x1, x2 ^ 1)), a.aig_and(x, x ^ 1));
}

TEST(ItpEngines, AgreeWithExplicitReachability) {
    const char* algos[] = {"itp", "dar", "avy", "itps"};
    int count = ic3_test::campaign_rounds(200, 2000);
    unsigned seed = zelk_test::campaign_seed(11);
    for (const char* a : algos) {
        const EngineCase cases[] = {
            {{{"-a", a}}},
            {{{"-a", a}, {"-itp-bad-window", "1"}, {"-cnf-algo", "1"}}},
            {{{"-a", a}, {"-itp-bad-window", "0"}, {"-ic3-sat-reset", "3"}}},
        };
        // A window of one bad step is incomplete: with dead ends (states
        // the constraints allow no successor of) the bounds may grow
        // forever; "-maxdepth" cuts them off, and only few may remain open.
        for (const EngineCase& ec : cases) run_engine_random(ec, count, seed++, ec.opts.size() != 3 || strcmp(ec.opts[1].second, "1"));
    }
}

// An uninitialised latch x (x' = x) that only the transition reads: y
// starts false and copies x, and y is bad. The initial states do not mention
// x, so every engine's trace takes its first value from where the first
// transition holds it; without it the trace would not reach the bad state.
TEST(ItpEngines, UninitialisedLatchKeepsItsFirstValue) {
    for (const char* a : {"itp", "dar", "avy", "itps"}) {
        Rec r;
        aiger_add_latch(r.r, 2, 2, nullptr);
        aiger_add_reset(r.r, 2, 2);
        aiger_add_latch(r.r, 4, 2, nullptr);
        aiger_add_bad(r.r, 4, nullptr);
        Handle h;
        ASSERT_EQ(grendal_init(h.h, r.r), 0);
        ASSERT_EQ(grendal_setopt(h.h, "-a", a), 0);
        ASSERT_EQ(grendal_prove(h.h, 0), 1) << a;
        int* w = grendal_witness(h.h);
        ASSERT_NE(w, nullptr) << a;
        std::string why;
        EXPECT_TRUE(replay(r.r, w, &why)) << a << ": " << why;
        grendal_free(w);
    }
}

// The same latch two copies away from the bad one (y' = x, z' = y, z bad):
// the local tests of the second iteration are all satisfiable, so "dar"
// finds the path by global strengthening at depth 2, and its trace reads
// the first state from the initial states' group, which holds y and z but
// not x: x must come from the first transition, or a replay with x false
// never reaches the bad state.
TEST(ItpEngines, UninitialisedLatchBehindTwoStepsKeepsItsFirstValue) {
    for (const char* a : {"itp", "dar", "avy", "itps"}) {
        Rec r;
        aiger_add_latch(r.r, 2, 2, nullptr);
        aiger_add_reset(r.r, 2, 2);
        aiger_add_latch(r.r, 4, 2, nullptr);
        aiger_add_latch(r.r, 6, 4, nullptr);
        aiger_add_bad(r.r, 6, nullptr);
        Handle h;
        ASSERT_EQ(grendal_init(h.h, r.r), 0);
        ASSERT_EQ(grendal_setopt(h.h, "-a", a), 0);
        ASSERT_EQ(grendal_prove(h.h, 0), 1) << a;
        int* w = grendal_witness(h.h);
        ASSERT_NE(w, nullptr) << a;
        std::string why;
        EXPECT_TRUE(replay(r.r, w, &why)) << a << ": " << why;
        grendal_free(w);
    }
}

// A bad state three steps from the initial state, where the backward
// sequence's second element is one latch that the encoding of the bad
// state left out: that latch, asked for alone, still belongs to its group,
// or the forward interpolant takes it for local and comes out false (and
// a fixpoint follows, "safe").
TEST(ItpEngines, LeafOfAnEarlierConeAssertedAloneKeepsItsGroup) {
    for (const char* a : {"itp", "dar", "avy", "itps"}) {
        Rec r;
        aiger_add_input(r.r, 2, nullptr);
        aiger_add_latch(r.r, 4, 15, nullptr);
        aiger_add_latch(r.r, 6, 21, nullptr);
        aiger_add_latch(r.r, 8, 19, nullptr);
        aiger_add_latch(r.r, 10, 10, nullptr);
        aiger_add_reset(r.r, 10, 1);
        aiger_add_latch(r.r, 12, 4, nullptr);
        aiger_add_and(r.r, 14, 12, 3);
        aiger_add_and(r.r, 16, 9, 4);
        aiger_add_and(r.r, 18, 12, 7);
        aiger_add_and(r.r, 20, 19, 17);
        aiger_add_and(r.r, 22, 21, 6);
        aiger_add_bad(r.r, 22, nullptr);
        ASSERT_TRUE(reachable_bad(r.r));
        Handle h;
        ASSERT_EQ(grendal_init(h.h, r.r), 0);
        ASSERT_EQ(grendal_setopt(h.h, "-a", a), 0);
        EXPECT_EQ(grendal_prove(h.h, 0), 1) << a;
        int* w = grendal_witness(h.h);
        ASSERT_NE(w, nullptr) << a;
        std::string why;
        EXPECT_TRUE(replay(r.r, w, &why)) << a << ": " << why;
        grendal_free(w);
    }
}

// Three latches without inputs on a cycle of two states, (1,0,1) and
// (0,1,0), safe for "l1 and l2". States outside the cycle meet a bad state
// only within the first steps, so a window of the last three bad steps never
// cuts them off: every bound ends undecided. Four steps or the unlimited
// window prove it at bound 5.
TEST(ItpEngines, BadWindowDecidesOnlyWhatItCovers) {
    const char* text = "aag 16 0 3 0 13 1\n2 14 1\n4 6\n6 22 1\n24\n8 3 0\n10 6 8\n12 7 8\n14 4 11\n16 6 1\n"
                       "18 3 11\n20 4 4\n22 3 13\n24 19 4\n26 10 6\n28 22 8\n30 15 22\n32 0 7\n";
    Rec r;
    ASSERT_EQ(read_aag_text(r.r, text), nullptr);
    ASSERT_FALSE(reachable_bad(r.r));
    const struct {
        const char* window;
        int want;
    } cases[] = {{"3", 2}, {"4", 0}, {"0", 0}};
    for (const auto& c : cases) {
        Handle h;
        ASSERT_EQ(grendal_init(h.h, r.r), 0);
        grendal_setopt(h.h, "-a", "itp");
        grendal_setopt(h.h, "-itp-bad-window", c.window);
        grendal_setopt(h.h, "-maxdepth", "40");
        EXPECT_EQ(grendal_prove(h.h, 0), c.want) << "window " << c.window;
    }
}

TEST(ItpEngines, NeedAProofProducingBackEnd) {
    Rec r;
    aiger_add_input(r.r, 2, nullptr);
    aiger_add_latch(r.r, 4, 2, nullptr);
    aiger_add_bad(r.r, 4, nullptr);
    for (const char* a : {"itp", "itps", "dar", "avy"}) {
        Handle h;
        ASSERT_EQ(grendal_init(h.h, r.r), 0);
        grendal_setopt(h.h, "-a", a);
        grendal_setopt(h.h, "-s", "zsat-core");
        EXPECT_EQ(grendal_prove(h.h, 0), -1);
        EXPECT_STREQ(grendal_last_error_message(h.h), "no proof generation available for solver zsat-core");
    }
}

}  // namespace

namespace {

// The Avy pass looks for states outside "frame below or interpolant" under
// the model's constraint. With the constraint as a plain unit clause of its
// solver, the bad cube here generalised to [latch 3] alone, which takes in
// initial successors that break the constraint; its blocking failed, frame
// 1 stayed empty and the run claimed a proof whose invariant was "true".
TEST(ItpEngines, AvyKeepsConstraintLiteralsInBadCubes) {
    const char* text = "aag 9 1 4 0 4 1 1\n2\n4 9\n6 14\n8 3\n10 17\n6\n11\n12 2 11\n14 5 3\n16 15 4\n18 4 2\n";
    Rec r;
    ASSERT_EQ(read_aag_text(r.r, text), nullptr);
    ASSERT_FALSE(reachable_bad(r.r));
    Handle h;
    ASSERT_EQ(grendal_init(h.h, r.r), 0);
    grendal_setopt(h.h, "-a", "avy");
    EXPECT_EQ(grendal_prove(h.h, 0), 0);
    EXPECT_EQ(grendal_check_witness(h.h), 1);
}

// The initial states hold the invariant constraint: a constraint over an
// input makes them read that input and leaves Avy undecided, with its note
// at a nonzero verbosity; a constraint over a latch does not.
TEST(ItpEngines, AvyRefusesInitialStatesThatReadInputs) {
    struct Case {
        const char* text;
        int result;
        const char* out;
    } cases[] = {
        {"aag 2 1 1 0 0 1 1\n2\n4 2\n4\n2\n", 2, "Avy does not support inputs in init\n"},
        {"aag 2 1 1 0 0 1 1\n2\n4 2\n4\n5\n", 0, nullptr},
    };
    for (const Case& c : cases) {
        Rec r;
        ASSERT_EQ(read_aag_text(r.r, c.text), nullptr);
        Handle h;
        ASSERT_EQ(grendal_init(h.h, r.r), 0);
        grendal_setopt(h.h, "-a", "avy");
        grendal_setopt(h.h, "-verb", "1");
        testing::internal::CaptureStdout();
        int res = grendal_prove(h.h, 0);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(res, c.result) << c.text;
        if (c.out) {
            EXPECT_EQ(out, c.out);
        }
    }
}

// A latch that keeps its initial 0, bad when 1.
struct StuckAtZero {
    Rec r;
    grendal::Options o;
    grendal::Model m{&o};
    StuckAtZero() {
        aiger_add_latch(r.r, 2, 2, nullptr);
        aiger_add_bad(r.r, 2, nullptr);
        EXPECT_TRUE(m.init_from_aiger(r.r));
    }
};

// Avy's self-checks on a latch that keeps its initial 0 (bad when 1): the
// sequences "not x" are safe, "true" is not; after a proof the frames with
// "not x" at every step pass as interpolants and "x" does not.
TEST(ItpEngines, AvySelfChecks) {
    StuckAtZero f;
    grendal::Options& o = f.o;
    grendal::Model& m = f.m;
    grendal::Avy e(o, &m, 0);
    grendal::Aig x = m.statevars()[0], nx = grendal::AigManager::aig_not(x), t = m.aigmgr().aig_true();
    EXPECT_TRUE(e.debug_check_safe({nx}));
    EXPECT_TRUE(e.debug_check_safe({nx, nx, nx}));
    EXPECT_FALSE(e.debug_check_safe({t}));
    EXPECT_FALSE(e.debug_check_safe({nx, t}));
    EXPECT_TRUE(e.debug_check_trace({}));
    EXPECT_TRUE(e.debug_check_trace({{}, {{x}}}));
    EXPECT_FALSE(e.debug_check_trace({{}, {}}));      // frame 1 keeps the bad states
    EXPECT_FALSE(e.debug_check_trace({{{x}}, {{x}}}));  // frame 0 holds no cube
    ASSERT_EQ(e.prove(), 1);
    EXPECT_TRUE(e.debug_check_interpolants({nx, nx}));
    EXPECT_FALSE(e.debug_check_interpolants({x}));
}

// The IC3 pass of Avy is not an engine of its own: after init and one
// strengthening its Prover slots answer 2, an empty list, false, -2, false.
TEST(ItpEngines, AvyPassProverSlots) {
    StuckAtZero f;
    grendal::AvyIC3 p(f.o, &f.m, 0);
    ASSERT_TRUE(p.init());
    std::vector<std::vector<grendal::Cube>> frames(2);
    p.mksafe(frames, 1, {f.m.aigmgr().aig_true(), f.m.aigmgr().aig_true()});
    EXPECT_EQ(p.prove(), 2);
    EXPECT_TRUE(p.get_stats().empty());
    EXPECT_FALSE(p.set_search_bound_callback(nullptr));
    EXPECT_EQ(p.get_counterexample_trace(nullptr), -2);
    EXPECT_FALSE(p.get_final_invariant(nullptr));
}

// An engine whose construction fails part way (a back end without proofs,
// after the unrolling was made) releases what it had made (the sanitizer
// build checks that nothing leaks).
TEST(ItpEngines, AvyWithoutProofsReleasesItsParts) {
    StuckAtZero f;
    f.o.solver = "zsat-core";
    try {
        grendal::Avy e(f.o, &f.m, 0);
        ADD_FAILURE() << "no error";
    } catch (grendal::Prover::error& x) {
        EXPECT_STREQ(x.what(), "no proof generation available for solver zsat-core");
    }
}

// A property solver whose rebuild fails part way (here the solver back end
// runs out of memory) leaves the model's property as it was: the pass
// builds that solver for "frame below or interpolant" in its place.
TEST(ItpEngines, AvyPassRestoresThePropertyWhenItsSolverFails) {
    struct NoMemory : grendal::SatSolverFactory {
        grendal::SatSolver* new_satsolver(bool) override { throw std::bad_alloc(); }
    };
    struct Pass : grendal::AvyIC3 {
        using grendal::AvyIC3::AvyIC3;
        void starve(grendal::SatSolverFactory* f) { solver_factory = f; }
    };
    StuckAtZero f;
    Pass p(f.o, &f.m, 0);
    ASSERT_TRUE(p.init());
    const grendal::Aig before = f.m.properties()[0].aig;
    NoMemory none;
    p.starve(&none);
    // "frame 0 or true" is not the property "not x".
    const grendal::Aig t = f.m.aigmgr().aig_true();
    ASSERT_NE(before, t);
    EXPECT_THROW(p.reset_prop_solver(1, {t}), std::bad_alloc);
    EXPECT_EQ(f.m.properties()[0].aig, before);
}

// The same latch under dual approximated reachability: after the proof both
// sequences pass their check; "not x" separates the first elements both
// ways and the global unrolling, "x" does not.
TEST(ItpEngines, DarSelfChecks) {
    StuckAtZero f;
    grendal::Options& o = f.o;
    grendal::Model& m = f.m;
    grendal::ItpDar e(o, &m, 0);
    grendal::Aig x = m.statevars()[0], nx = grendal::AigManager::aig_not(x);
    ASSERT_EQ(e.prove(), 1);
    EXPECT_TRUE(e.debug_check_rs(true));
    EXPECT_TRUE(e.debug_check_rs(false));
    EXPECT_TRUE(e.debug_check_loc_itp(0, 0, nx, true));
    EXPECT_FALSE(e.debug_check_loc_itp(0, 0, x, true));
    EXPECT_TRUE(e.debug_check_loc_itp(0, 0, x, false));
    EXPECT_FALSE(e.debug_check_loc_itp(0, 0, nx, false));
    EXPECT_TRUE(e.debug_check_glb_itp(1, 2, nx, x));
    EXPECT_FALSE(e.debug_check_glb_itp(1, 2, x, x));
}

}  // namespace

namespace {

struct Bounds : grendal::Prover::SearchBoundCallback {
    mutable std::vector<int> told;
    int operator()(int b) const override {
        told.push_back(b);
        return 0;
    }
};

// A 3-bit counter incremented by an input, bad at 7 (seven steps away).
void enabled_counter(aiger* rec) {
    aiger_add_input(rec, 2, nullptr);
    // c0' = c0 ^ en, c1' = c1 ^ (c0 & en), c2' = c2 ^ (c0 & c1 & en)
    auto x_or = [&](unsigned lhs, unsigned a, unsigned b) {
        aiger_add_and(rec, lhs + 2, a, b ^ 1);
        aiger_add_and(rec, lhs + 4, a ^ 1, b);
        aiger_add_and(rec, lhs, (lhs + 2) ^ 1, (lhs + 4) ^ 1);  // xnor
    };
    aiger_add_latch(rec, 4, 15, nullptr);
    aiger_add_latch(rec, 6, 21, nullptr);
    aiger_add_latch(rec, 8, 29, nullptr);
    x_or(10, 4, 2);
    aiger_add_and(rec, 16, 4, 2);
    x_or(18, 6, 16);
    aiger_add_and(rec, 24, 16, 6);
    x_or(26, 8, 24);
    aiger_add_and(rec, 32, 4, 6);
    aiger_add_and(rec, 34, 32, 8);
    rec->latches[0].next = 11;
    rec->latches[1].next = 19;
    rec->latches[2].next = 27;
    aiger_add_bad(rec, 34, nullptr);
}

// Avy's progress lines, callback, traces and invariant on three one-latch
// circuits: a property true in every state (the first query is refuted
// under b and a_1 alone, frame 1 stays empty, the invariant appends nothing
// to a non-empty vector); a toggling latch bad at step 1 (found in the first
// iteration from step 0: "*", a two-step trace); a latch bad in its initial
// state (one step, no frame, nothing printed).
TEST(ItpEngines, AvyProgressTracesAndInvariant) {
    struct Case {
        unsigned reset, next, bad;
        int result;
        const char* out;
        size_t steps;
        std::vector<int> told;
    } cases[] = {
        {0, 2, 0, 1, "0: [1] 0 0 \n", 0, {0}},
        {0, 3, 2, 0, "0: *\n", 2, {0}},
        {1, 2, 2, 0, "", 1, {}},
    };
    for (const Case& c : cases) {
        Rec r;
        aiger_add_latch(r.r, 2, c.next, nullptr);
        aiger_add_reset(r.r, 2, c.reset);
        aiger_add_bad(r.r, c.bad, nullptr);
        grendal::Options o;
        o.set("-verb", "1");
        grendal::Model m(&o);
        ASSERT_TRUE(m.init_from_aiger(r.r));
        grendal::Avy e(o, &m, 0);
        Bounds cb;
        EXPECT_TRUE(e.set_search_bound_callback(&cb));
        testing::internal::CaptureStdout();
        EXPECT_EQ(e.prove(), c.result) << c.out;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(cb.told, c.told) << c.out;
        std::vector<std::vector<grendal::Aig>> t, inv{{m.statevars()[0]}};
        EXPECT_EQ(e.get_counterexample_trace(&t), c.steps ? -1 : -2) << c.out;
        EXPECT_EQ(t.size(), c.steps) << c.out;
        EXPECT_EQ(e.get_final_invariant(&inv), c.result == 1) << c.out;
        EXPECT_EQ(inv.size(), 1u) << c.out;
    }
    // Latch y stores input i and nothing reads it; x toggles and is bad.
    // y at step 1 occurs only in the transition of step 0, not in step 1's
    // group, so step 1 of the trace leaves it out.
    Rec r;
    aiger_add_input(r.r, 2, nullptr);
    aiger_add_latch(r.r, 4, 2, nullptr);
    aiger_add_latch(r.r, 6, 7, nullptr);
    aiger_add_bad(r.r, 6, nullptr);
    grendal::Options o;
    grendal::Model m(&o);
    ASSERT_TRUE(m.init_from_aiger(r.r));
    grendal::Avy e(o, &m, 0);
    ASSERT_EQ(e.prove(), 0);
    std::vector<std::vector<grendal::Aig>> t;
    ASSERT_EQ(e.get_counterexample_trace(&t), -1);
    ASSERT_EQ(t.size(), 2u);
    grendal::Aig y = m.statevars()[0];
    for (grendal::Aig l : t[1]) EXPECT_NE(grendal::AigManager::node(l), y);
}

// Dual approximated reachability. A latch that keeps its initial 0 (bad when
// 1): the first local test F[0] and T against B[0] fails, so one local
// strengthening grows both sequences ("+", "-", then the new length), the
// callback hears iteration 0 and the forward fixpoint ends the run; a
// "-maxdepth" of 1 changes nothing. A latch initialised to 1 and bad: the
// initial test finds a one-step trace and prints nothing.
TEST(ItpEngines, DarProgressCallbackAndInitialViolation) {
    for (const char* maxdepth : {"0", "1"}) {
        StuckAtZero f;
        f.o.set("-verb", "1");
        f.o.set("-maxdepth", maxdepth);
        grendal::ItpDar e(f.o, &f.m, 0);
        Bounds cb;
        EXPECT_TRUE(e.set_search_bound_callback(&cb));
        testing::internal::CaptureStdout();
        EXPECT_EQ(e.prove(), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "0: +-\n2: \n");
        EXPECT_EQ(cb.told, std::vector<int>{0});
        std::vector<std::vector<grendal::Aig>> t;
        EXPECT_EQ(e.get_counterexample_trace(&t), -2);
        EXPECT_FALSE(e.get_final_invariant(&t));
    }
    Rec r;
    aiger_add_latch(r.r, 2, 2, nullptr);
    aiger_add_reset(r.r, 2, 1);
    aiger_add_bad(r.r, 2, nullptr);
    grendal::Options o;
    o.set("-verb", "1");
    grendal::Model m(&o);
    ASSERT_TRUE(m.init_from_aiger(r.r));
    grendal::ItpDar e(o, &m, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(e.prove(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::vector<std::vector<grendal::Aig>> t;
    EXPECT_EQ(e.get_counterexample_trace(&t), -1);
    EXPECT_EQ(t, (std::vector<std::vector<grendal::Aig>>{{m.statevars()[0]}}));
}

// Interpolation sequences on three small circuits: a bad initial state, a
// counter that is never decided within the bound, and a counter that
// reaches its bad value after three steps.
TEST(ItpEngines, ItpsBoundsTracesAndStatistics) {
    // Latch x (init 0) toggles: x' = !x, so x is bad at step 1 exactly.
    // Latch y (init 1) is bad at step 0.
    {
        Rec r;
        aiger_add_latch(r.r, 2, 2, nullptr);
        aiger_add_reset(r.r, 2, 1);
        aiger_add_bad(r.r, 2, nullptr);
        grendal::Options o;
        o.set("-verb", "1");
        grendal::Model m(&o);
        ASSERT_TRUE(m.init_from_aiger(r.r));
        grendal::ItpSeq e(o, &m, 0);
        testing::internal::CaptureStdout();
        EXPECT_EQ(e.prove(), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        std::vector<std::vector<grendal::Aig>> t;
        EXPECT_EQ(e.get_counterexample_trace(&t), -1);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0], std::vector<grendal::Aig>{m.statevars()[0]});
        grendal::Stats st = e.get_stats();
        ASSERT_EQ(st.size(), 10u);
        EXPECT_EQ(st[0], (std::pair<std::string, std::string>{"reached_depth", "0"}));
        EXPECT_EQ(st[9].first, "memory_used_mb");
    }
    // A 3-bit counter incremented by an input, bad at 7 (seven steps away):
    // -maxdepth 3 stops undecided after bounds 1, 2 and 3; without a bound
    // the trace has eight steps and replays.
    for (int maxdepth : {3, 0}) {
        Rec r;
        enabled_counter(r.r);
        ASSERT_EQ(aiger_check(r.r), nullptr);
        ASSERT_TRUE(reachable_bad(r.r));
        grendal::Options o;
        o.set("-maxdepth", std::to_string(maxdepth));
        grendal::Model m(&o);
        ASSERT_TRUE(m.init_from_aiger(r.r));
        grendal::ItpSeq e(o, &m, 0);
        Bounds cb;
        EXPECT_TRUE(e.set_search_bound_callback(&cb));
        std::vector<std::vector<grendal::Aig>> t, inv;
        if (maxdepth == 3) {
            EXPECT_EQ(e.prove(), 2);
            EXPECT_EQ(cb.told, (std::vector<int>{1, 2, 3}));
            EXPECT_EQ(e.get_counterexample_trace(&t), -2);
            continue;
        }
        EXPECT_EQ(e.prove(), 0);
        EXPECT_EQ(cb.told, (std::vector<int>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(e.get_counterexample_trace(&t), -1);
        ASSERT_EQ(t.size(), 8u);
        for (const auto& step : t) EXPECT_TRUE(std::is_sorted(step.begin(), step.end(), grendal::aig_lt));
        EXPECT_FALSE(e.get_final_invariant(&inv));
        // Through the function interface the same trace replays.
        Handle h;
        ASSERT_EQ(grendal_init(h.h, r.r), 0);
        grendal_setopt(h.h, "-a", "itps");
        EXPECT_EQ(grendal_prove(h.h, 0), 1);
        int* w = grendal_witness(h.h);
        ASSERT_NE(w, nullptr);
        std::string why;
        EXPECT_TRUE(replay(r.r, w, &why)) << why;
        grendal_free(w);
    }
}

}  // namespace

namespace {

// The statistics of each interpolation engine after a proof: exactly these
// names, in this order.
TEST(ItpEngines, StatisticsNames) {
    StuckAtZero f;
    grendal::Options& o = f.o;
    grendal::Model& m = f.m;
    auto names = [](grendal::Prover& e) {
        std::vector<std::string> n;
        for (auto& [name, value] : e.get_stats()) n.push_back(name);
        return n;
    };
    grendal::ItpMc itp(o, &m, 0);
    ASSERT_EQ(itp.prove(), 1);
    EXPECT_EQ(names(itp), (std::vector<std::string>{"reached_depth", "num_interpolants", "num_resets", "clausify_time",
                                                    "solve_time", "itp_time", "prove_time", "memory_used_mb"}));
    grendal::ItpDar dar(o, &m, 0);
    ASSERT_EQ(dar.prove(), 1);
    EXPECT_EQ(names(dar), (std::vector<std::string>{"reached_depth", "num_sat_checks", "num_fixpoint_checks",
                                                    "num_loc_strengthen", "num_glb_strengthen", "num_interpolants",
                                                    "clausify_time", "solve_time", "itp_time", "fixpoint_time",
                                                    "prove_time", "memory_used_mb"}));
    grendal::Avy avy(o, &m, 0);
    ASSERT_EQ(avy.prove(), 1);
    EXPECT_EQ(names(avy), (std::vector<std::string>{"reached_depth", "num_interpolants", "clausify_time", "solve_time",
                                                    "itp_time", "ic3_time", "prove_time", "memory_used_mb"}));
}

}  // namespace

namespace {

// Classic interpolation on a violation seven steps away: bounds 1 to 5 end
// undecided, the callback hears each of them, and with a reset threshold of
// 1 every undecided bound rebuilds the interpolation solver.
TEST(ItpEngines, ItpBoundsCallbackAndResets) {
    Rec r;
    enabled_counter(r.r);
    for (auto [reset, resets] : {std::pair<const char*, const char*>{"-1", "0"}, {"1", "5"}}) {
        grendal::Options o;
        o.set("-maxdepth", "5");
        o.set("-ic3-sat-reset", reset);
        grendal::Model m(&o);
        ASSERT_TRUE(m.init_from_aiger(r.r));
        grendal::ItpMc e(o, &m, 0);
        Bounds cb;
        EXPECT_TRUE(e.set_search_bound_callback(&cb));
        EXPECT_EQ(e.prove(), 2);
        EXPECT_EQ(cb.told, (std::vector<int>{1, 2, 3, 4, 5}));
        std::vector<std::vector<grendal::Aig>> t;
        EXPECT_EQ(e.get_counterexample_trace(&t), -2);
        grendal::Stats st = e.get_stats();
        EXPECT_EQ(st[0].second, "5");
        EXPECT_EQ(st[2], (std::pair<std::string, std::string>{"num_resets", resets}));
    }
}

}  // namespace

namespace {

// The interpolating layer on a hand-made partition: A = x and (x -> y),
// B = not y; a variable node shares one SAT variable across groups while the
// gates are per group; the interpolant over B = [1] mentions y only and lies
// between A and not B; with no B group it is false, with every group true.
TEST(ItpManager, GroupsAndInterpolants) {
    using namespace grendal;
    AigManager A;
    Aig x = A.aig_var(1), y = A.aig_var(2), z = A.aig_var(3);
    std::unique_ptr<SatSolver> S(new_proof_satsolver("zsat"));
    ASSERT_TRUE(S);
    ItpManager M(&A, S.get(), false);
    int a = M.new_group(), b = M.new_group();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(M.num_groups(), 2);
    Aig imp = AigManager::aig_not(A.aig_and(x, AigManager::aig_not(y)));
    Aig fa = A.aig_and(x, imp);
    SatLit la = M.clausify(fa, a);
    EXPECT_EQ(M.clausify(fa, a), la);  // converted once per group
    Aig g = A.aig_and(y, z);
    SatLit ga = M.clausify(g, a), gb = M.clausify(g, b);
    EXPECT_NE(ga, gb);  // gate variables of their own
    EXPECT_EQ(M.lookup(y, a), M.lookup(y, b));  // the variable is shared
    EXPECT_EQ(M.lookup(z, b), M.lookup(z, a));
    SatLit lb = M.clausify(AigManager::aig_not(y), b);
    S->add_clause(la);
    S->add_clause(lb);
    ASSERT_FALSE(M.solve({}));
    uint64_t root = S->get_unsat_proof();
    Aig I = M.interpolant(root, {b});
    // A implies I, I and B is unsatisfiable, I is over y: here I = y.
    EXPECT_EQ(I, y);
    EXPECT_EQ(M.interpolant(root, {}), A.aig_false());
    EXPECT_EQ(M.interpolant(root, {a, b}), A.aig_true());
}

}  // namespace

namespace {

// Classic interpolation: a latch stuck at 0 is proved by the first
// interpolant of bound 1 (one dot on the progress line); the counter is
// violated seven steps away, found by the first solve of bound 7 with a
// trace of steps 0 to 7.
TEST(ItpEngines, ItpProgressAndCounterexample) {
    {
        StuckAtZero f;
        f.o.set("-verb", "1");
        grendal::ItpMc e(f.o, &f.m, 0);
        testing::internal::CaptureStdout();
        EXPECT_EQ(e.prove(), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "1: .\n");
        grendal::Stats st = e.get_stats();
        EXPECT_EQ(st[0].second, "1");
        EXPECT_EQ(st[1].second, "1");
    }
    {
        Rec r;
        enabled_counter(r.r);
        grendal::Options o;
        grendal::Model m(&o);
        ASSERT_TRUE(m.init_from_aiger(r.r));
        grendal::ItpMc e(o, &m, 0);
        EXPECT_EQ(e.prove(), 0);
        std::vector<std::vector<grendal::Aig>> t;
        EXPECT_EQ(e.get_counterexample_trace(&t), -1);
        EXPECT_EQ(t.size(), 8u);
        EXPECT_EQ(e.get_stats()[0].second, "7");
    }
    {
        // A bad initial state: the plain check finds it, one step, reached
        // depth 0, no interpolant and no interpolation solver needed.
        Rec r;
        aiger_add_latch(r.r, 2, 2, nullptr);
        aiger_add_reset(r.r, 2, 1);
        aiger_add_bad(r.r, 2, nullptr);
        grendal::Options o;
        o.set("-s", "zsat-core");
        grendal::Model m(&o);
        ASSERT_TRUE(m.init_from_aiger(r.r));
        grendal::ItpMc e(o, &m, 0);
        EXPECT_EQ(e.prove(), 0);
        std::vector<std::vector<grendal::Aig>> t;
        EXPECT_EQ(e.get_counterexample_trace(&t), -1);
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0], std::vector<grendal::Aig>{m.statevars()[0]});
        grendal::Stats st = e.get_stats();
        EXPECT_EQ(st[0].second, "0");
        EXPECT_EQ(st[1].second, "0");
        EXPECT_EQ(st[2].second, "0");
    }
}

}  // namespace

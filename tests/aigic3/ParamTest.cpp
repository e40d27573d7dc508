// Parameter synthesis engines ("paramic3", "l2s-paramic3", "parambmc",
// "parambmcic3") on random circuits with parameter latches: the good region
// each engine returns equals the one found by enumerating the parameter
// valuations and searching the states of each one explicitly.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>

#include "aigic3/model.h"
#include "aigic3/opts.h"
#include "aigic3/parambmc.h"
#include "aigic3/parambmcic3.h"
#include "aigic3/paramic3.h"
#include "ic3_oracle.h"

using namespace ic3_test;

namespace {

// A random circuit with `np` parameters: latches after the ordinary ones,
// uninitialised, whose next-state function is the latch itself. With
// `monotone` the parameters reach only the bad literal, each as a negated
// conjunct of one of its disjuncts, so that making a parameter false never
// removes a violation.
struct ParamCircuit {
    Rec rec;
    unsigned ni = 0, nl = 0, np = 0;
    unsigned param_var(unsigned j) const { return ni + nl + 1 + j; }
    std::string params_list() const {
        std::string s;
        for (unsigned j = 0; j < np; ++j) s += std::to_string(param_var(j)) + " ";
        return s;
    }
};

void make_circuit(ParamCircuit& c, std::mt19937& rng, bool monotone, bool constraint) {
    aiger* r = c.rec.r;
    c.ni = rng() % 3;
    c.nl = 1 + rng() % 3;
    c.np = 1 + rng() % 3;
    unsigned na = 2 + rng() % 8;
    unsigned base = c.ni + c.nl + c.np;
    auto pick = [&](unsigned upto, bool params) {
        for (;;) {
            unsigned v = rng() % (upto + 1);
            if (!params && v > c.ni + c.nl && v <= base) continue;
            return 2 * v + (rng() % 2);
        }
    };
    for (unsigned i = 0; i < c.ni; ++i) aiger_add_input(r, 2 * (i + 1), nullptr);
    for (unsigned i = 0; i < na; ++i) aiger_add_and(r, 2 * (base + i + 1), pick(base + i, !monotone), pick(base + i, !monotone));
    unsigned top = base + na, next_var = top + 1;
    for (unsigned i = 0; i < c.nl; ++i) {
        unsigned lit = 2 * (c.ni + i + 1);
        aiger_add_latch(r, lit, pick(top, !monotone), nullptr);
        unsigned k = rng() % 5;
        aiger_add_reset(r, lit, k < 2 ? 0 : k < 4 ? 1 : lit);
    }
    for (unsigned j = 0; j < c.np; ++j) {
        unsigned lit = 2 * c.param_var(j);
        aiger_add_latch(r, lit, lit, nullptr);
        aiger_add_reset(r, lit, lit);
    }
    unsigned bad = pick(top, !monotone);
    if (monotone) {
        // bad = OR_d (x_d AND NOT p_a AND NOT p_b)
        unsigned disj = 0;  // constant false
        for (unsigned d = 0, n = 1 + rng() % 3; d < n; ++d) {
            unsigned t = pick(top, false);
            for (unsigned j = 0; j < c.np; ++j)
                if (rng() % 2) {
                    aiger_add_and(r, 2 * next_var, t, 2 * c.param_var(j) + 1);
                    t = 2 * next_var++;
                }
            aiger_add_and(r, 2 * next_var, disj ^ 1, t ^ 1);
            disj = (2 * next_var++) ^ 1;
        }
        bad = disj;
    }
    aiger_add_bad(r, bad, nullptr);
    if (constraint) aiger_add_constraint(r, pick(top, true) | 1u, nullptr);
}

// Per parameter valuation (bit j: parameter j): whether it has a valid
// initial state, and whether a bad state is reachable from it.
struct Oracle {
    std::vector<char> live, bad;
};

Oracle brute_force(const ParamCircuit& c) {
    const aiger* r = c.rec.r;
    unsigned ni = r->num_inputs, nl = r->num_latches;
    Oracle o;
    std::vector<int> val;
    for (unsigned v = 0; v < (1u << c.np); ++v) {
        std::vector<char> seen(1u << nl, 0);
        std::vector<unsigned> work;
        bool live = false, bad = false;
        for (unsigned s = 0; s < (1u << nl); ++s) {
            if ((s >> c.nl) != v) continue;
            bool ok = true;
            for (unsigned i = 0; i < nl; ++i) {
                unsigned rs = r->latches[i].reset;
                if (rs != r->latches[i].lit && (unsigned)((s >> i) & 1) != rs) ok = false;
            }
            if (!ok) continue;
            seen[s] = 1;
            work.push_back(s);
            for (unsigned in = 0; in < (1u << ni); ++in) live = live || load_state(r, s, in, val);
        }
        while (!work.empty() && !bad) {
            unsigned s = work.back();
            work.pop_back();
            for (unsigned in = 0; in < (1u << ni) && !bad; ++in) {
                if (!load_state(r, s, in, val)) continue;
                if (eval_lit(r, r->bad[0].lit, val)) bad = true;
                unsigned t = 0;
                for (unsigned i = 0; i < nl; ++i) t |= (unsigned)eval_lit(r, r->latches[i].next, val) << i;
                if (!seen[t]) {
                    seen[t] = 1;
                    work.push_back(t);
                }
            }
        }
        o.live.push_back(live);
        o.bad.push_back(bad);
    }
    return o;
}

// The region of a final invariant given as clauses of AIGER literals over
// the parameters (literal 1 is true).
bool region_holds(const ParamCircuit& c, const std::vector<std::vector<int>>& clauses, unsigned v) {
    for (const auto& cl : clauses) {
        bool sat = false;
        for (int l : cl) {
            if (l == 1) {
                sat = true;
                continue;
            }
            unsigned var = (unsigned)l / 2;
            EXPECT_TRUE(var >= c.param_var(0) && var < c.param_var(c.np)) << "literal " << l << " is no parameter";
            unsigned j = var - c.param_var(0);
            if ((((v >> j) & 1) != 0) != ((l & 1) != 0)) sat = true;
        }
        if (!sat) return false;
    }
    return true;
}

// The valuations left bad by a monotonic search with at most k false
// parameters: those with every false parameter of a bad valuation with at
// most k false parameters.
std::vector<char> blocked_within(const ParamCircuit& c, const Oracle& o, int k) {
    std::vector<char> out(1u << c.np, 0);
    unsigned all = (1u << c.np) - 1;
    for (unsigned w = 0; w <= all; ++w) {
        if (!o.bad[w] || (k >= 0 && __builtin_popcount(all & ~w) > k)) continue;
        for (unsigned v = 0; v <= all; ++v)
            if ((v & ~w) == 0) out[v] = 1;
    }
    return out;
}

bool is_monotone(const ParamCircuit& c, const Oracle& o) {
    unsigned all = (1u << c.np) - 1;
    for (unsigned w = 0; w <= all; ++w)
        for (unsigned v = 0; v <= all; ++v)
            if (o.bad[w] && (v & ~w) == 0 && !o.bad[v]) return false;
    return true;
}

typedef std::vector<std::pair<std::string, std::string>> Settings;

// Runs the engine through the function interface; the bad valuations it
// reports (a violation: all of them), or an assertion failure.
void run_engine(const ParamCircuit& c, const Settings& st, std::vector<char>& bad_out, int& api_result) {
    Handle h;
    ASSERT_EQ(grendal_init(h.h, c.rec.r), 0);
    ASSERT_EQ(grendal_setopt(h.h, "-paramic3-params-list", c.params_list().c_str()), 0);
    for (auto& [k, v] : st) ASSERT_EQ(grendal_setopt(h.h, k.c_str(), v.c_str()), 0) << k;
    api_result = grendal_prove(h.h, 0);
    ASSERT_GE(api_result, 0) << grendal_last_error_message(h.h);
    bad_out.assign(1u << c.np, 1);
    if (api_result == 1) {
        int* w = grendal_witness(h.h);
        if (w) {
            std::string why;
            EXPECT_TRUE(replay(c.rec.r, w, &why)) << why;
            grendal_free(w);
        }
        return;
    }
    int* w = grendal_witness(h.h);
    ASSERT_NE(w, nullptr) << "no region";
    std::vector<std::vector<int>> clauses = witness_steps(w);
    grendal_free(w);
    for (unsigned v = 0; v < (1u << c.np); ++v) bad_out[v] = !region_holds(c, clauses, v);
}

struct EngineCase {
    const char* name;
    Settings settings;
    bool monotone;  // on monotone circuits only
    int atmost;     // -1: exact region expected
};

TEST(ParamSynthesis, EveryEngineAgreesWithEnumeration) {
    const std::vector<EngineCase> cases = {
        {"paramic3", {{"-a", "paramic3"}}, false, -1},
        {"paramic3 u0", {{"-a", "paramic3"}, {"-u", "0"}}, false, -1},
        {"paramic3 u1 cubegen off", {{"-a", "paramic3"}, {"-u", "1"}, {"-ic3-cubegen", "0"}}, false, -1},
        {"parambmc", {{"-a", "parambmc"}, {"-parambmc-maxdepth", "20"}, {"-bmc-incr-unroll", "0"}}, false, -1},
        {"parambmc relational", {{"-a", "parambmc"}, {"-parambmc-maxdepth", "20"}}, false, -1},
        {"parambmcic3", {{"-a", "parambmcic3"}, {"-parambmc-maxdepth", "2"}, {"-bmc-incr-unroll", "0"}}, false, -1},
        // Sequential simplification in front: parameters the property does
        // not read must survive the cone of influence.
        {"paramic3 simpl", {{"-a", "paramic3"}, {"-p", "3"}}, false, -1},
        {"parambmcic3 simpl", {{"-a", "parambmcic3"}, {"-parambmc-maxdepth", "2"}, {"-bmc-incr-unroll", "0"}, {"-p", "1"}},
         false, -1},
        // Temporal decomposition is not applied for regions: a violation
        // in the first steps belongs to some valuations only.
        {"paramic3 td", {{"-a", "paramic3"}, {"-p", "1"}, {"-simpl-td-min", "2"}, {"-simpl-td-factor", "101"}}, false, -1},
        {"parambmcic3 td", {{"-a", "parambmcic3"}, {"-parambmc-maxdepth", "2"}, {"-p", "1"}, {"-simpl-td", "3"}}, false, -1},
        {"paramic3 mono", {{"-a", "paramic3"}, {"-paramic3-monotonic", "1"}}, true, -1},
        {"paramic3 mono atmost 1", {{"-a", "paramic3"}, {"-paramic3-monotonic", "1"}, {"-paramic3-monotonic-atmost", "1"}},
         true, 1},
        {"paramic3 mono atmost 2 adder",
         {{"-a", "paramic3"}, {"-paramic3-monotonic", "1"}, {"-paramic3-monotonic-atmost", "2"}, {"-paramic3-card-adder", "1"}},
         true, 2},
        {"paramic3 layering full", {{"-a", "paramic3"}, {"-paramic3-monotonic", "1"}, {"-paramic3-monotonic-layering", "1"}},
         true, -1},
        {"paramic3 layering full u0",
         {{"-a", "paramic3"}, {"-paramic3-monotonic", "1"}, {"-paramic3-monotonic-layering", "1"}, {"-u", "0"}}, true, -1},
        {"paramic3 layering approx", {{"-a", "paramic3"}, {"-paramic3-monotonic", "1"}, {"-paramic3-monotonic-layering", "2"}},
         true, -1},
        {"paramic3 layering up to 1",
         {{"-a", "paramic3"}, {"-paramic3-monotonic", "1"}, {"-paramic3-monotonic-layering", "1"},
          {"-paramic3-monotonic-atmost", "1"}},
         true, 1},
        {"parambmc mono", {{"-a", "parambmc"}, {"-parambmc-maxdepth", "20"}, {"-paramic3-monotonic", "1"}}, true, -1},
        {"parambmcic3 mono layering",
         {{"-a", "parambmcic3"}, {"-parambmc-maxdepth", "1"}, {"-bmc-incr-unroll", "0"}, {"-paramic3-monotonic", "1"},
          {"-paramic3-monotonic-layering", "1"}},
         true, -1},
    };
    int count = zelk_test::campaign_rounds(150, 1500);
    unsigned seed = 4100;
    for (const auto& ec : cases) {
        std::mt19937 rng(seed++);
        int used = 0, violated = 0, partial = 0;
        for (int n = 0; used < count && n < 20 * count; ++n) {
            ParamCircuit c;
            bool constraint = !ec.monotone && rng() % 4 == 0;
            make_circuit(c, rng, ec.monotone && rng() % 4 != 0, constraint);
            Oracle o = brute_force(c);
            if (ec.monotone && !is_monotone(c, o)) continue;
            ++used;
            std::vector<char> expected = ec.atmost >= 0 ? blocked_within(c, o, ec.atmost) : o.bad;
            std::vector<char> got;
            int res = -1;
            run_engine(c, ec.settings, got, res);
            if (HasFatalFailure()) return;
            violated += res == 1;
            bool any_live_good = false;
            for (unsigned v = 0; v < (1u << c.np); ++v) any_live_good |= o.live[v] && !expected[v];
            if (res == 1) {
                EXPECT_FALSE(any_live_good) << ec.name << " circuit " << n << ": violation reported with good valuations";
                continue;
            }
            bool any_live_bad = false;
            for (unsigned v = 0; v < (1u << c.np); ++v) any_live_bad |= o.live[v] && expected[v];
            partial += any_live_bad && any_live_good;
            for (unsigned v = 0; v < (1u << c.np); ++v) {
                if (!o.live[v]) continue;
                EXPECT_EQ((int)got[v], (int)expected[v]) << ec.name << " circuit " << n << " valuation " << v;
            }
            if (::testing::Test::HasFailure()) {
                if (getenv("IC3_DUMP")) aiger_open_and_write_to_file(c.rec.r, getenv("IC3_DUMP"));
                return;
            }
        }
        EXPECT_EQ(used, count) << ec.name;
        // The campaign must see regions that split the parameter space.
        EXPECT_GT(partial, count / 10) << ec.name;
        if (zelk_test::campaign_full()) printf("%s: %d circuits, %d violated, %d split\n", ec.name, used, violated, partial);
    }
}

// ---------------------------------------------------------------------------
// Engines used directly

struct Loaded {
    grendal::Options opts;
    grendal::Model model;
    explicit Loaded(aiger* r) : model(&opts) { EXPECT_TRUE(model.init_from_aiger(r)); }
};

// Latch 1 (var 1) is a parameter, latch 2 (var 2) is not frozen, input 3.
// Bad: NOT p AND x, so region p.
void small_circuit(aiger* r) {
    aiger_add_latch(r, 2, 2, nullptr);
    aiger_add_reset(r, 2, 2);
    aiger_add_latch(r, 4, 6, nullptr);
    aiger_add_input(r, 6, nullptr);
    aiger_add_and(r, 8, 3, 4);
    aiger_add_bad(r, 8, nullptr);
}

TEST(ParamSynthesis, OptionErrors) {
    struct Case {
        const char* params;
        const char* probs;
        const char* error;  // null: accepted
    } cases[] = {
        {"3", "", "parameter is not a state var"},
        {"4", "", "parameter is not a state var"},  // an AND gate
        {"2", "", "parameter is not a frozen var"},
        {"1 1", "", "duplicate parameter"},
        {"1", "0.5 0.5", "too many probabilities"},
        {"1", "1.5", "invalid probability value"},
        {"1", "-0.1", "invalid probability value"},
        {"1", "x 0.5", "too few probabilities"},
        {"", "0.5 0.5", nullptr},  // probabilities without parameters are not read
        {"1", "0.25", nullptr},
    };
    for (const auto& c : cases) {
        Rec r;
        small_circuit(r.r);
        Loaded l(r.r);
        l.opts.paramic3_params_list = c.params;
        l.opts.paramic3_params_prob = c.probs;
        std::string err;
        try {
            grendal::ParamIC3 e(l.opts, &l.model, 0);
        } catch (const grendal::Prover::error& e) {
            err = e.what();
        }
        EXPECT_EQ(err, c.error ? c.error : "") << c.params << " / " << c.probs;
        if (c.probs[0] != '\0') continue;
        // The BMC engine checks the same list; duplicates count once.
        err.clear();
        try {
            grendal::ParamBMC e(l.opts, &l.model, 0, false);
            if (!c.error) {
                EXPECT_EQ(e.get_params().size(), std::string(c.params).empty() ? 0u : 1u);
            }
        } catch (const grendal::Prover::error& e) {
            err = e.what();
        }
        std::string expected = c.error && std::string(c.error) != "duplicate parameter" ? c.error : "";
        EXPECT_EQ(err, expected) << "parambmc " << c.params;
    }
}

struct Collect : grendal::Prover::ParamRegionCallback {
    std::vector<std::vector<grendal::Aig>> regions;
    std::vector<int> layers;
    int stop_after = -1;
    bool operator()(const std::vector<grendal::Aig>& r) override {
        regions.push_back(r);
        return stop_after < 0 || (int)regions.size() < stop_after;
    }
    bool operator()(int layer) override {
        layers.push_back(layer);
        return true;
    }
};

// Three parameters a, b, c (vars 1..3); bad = (NOT a) OR (NOT b AND NOT c),
// reached only after a counter latch (var 4) has become true.
void cutset_circuit(aiger* r) {
    for (unsigned v = 1; v <= 3; ++v) {
        aiger_add_latch(r, 2 * v, 2 * v, nullptr);
        aiger_add_reset(r, 2 * v, 2 * v);
    }
    aiger_add_latch(r, 8, 1, nullptr);  // becomes true after one step
    aiger_add_reset(r, 8, 0);
    aiger_add_and(r, 10, 5, 7);     // !b & !c
    aiger_add_and(r, 12, 2, 11);    // a & !(!b & !c)
    aiger_add_and(r, 14, 8, 13);    // t & !(a & (b | c))
    aiger_add_bad(r, 14, nullptr);
}

// The BMC engine's parameter list: a latch listed twice counts once; an
// input or gate, or a latch that changes, is refused with the engine's text.
TEST(ParamSynthesis, BmcParameterList) {
    struct Case {
        const char* params;
        const char* error;
        size_t count;
    } cases[] = {{"1 1", nullptr, 1},
                 {"3", "parameter is not a state var", 0},
                 {"2", "parameter is not a frozen var", 0},
                 {"-1", "parameter is not a state var", 0},
                 // Reading stops at the first token that is not an integer;
                 // one out of range stops it too (no wrap onto latch 1).
                 {"1 x 2", nullptr, 1},
                 {"1 4294967298 2", nullptr, 1},
                 {"4294967297", nullptr, 0}};
    for (const auto& c : cases) {
        Rec r;
        small_circuit(r.r);
        Loaded l(r.r);
        l.opts.paramic3_params_list = c.params;
        std::string err;
        size_t count = 0;
        try {
            grendal::ParamBMC e(l.opts, &l.model, 0, false);
            count = e.get_params().size();
        } catch (const grendal::Prover::error& e) {
            err = e.what();
        }
        EXPECT_EQ(err, c.error ? c.error : "") << c.params;
        EXPECT_EQ(count, c.count) << c.params;
    }
}

TEST(ParamSynthesis, LayersReportCutsetsInOrder) {
    for (const char* engine : {"paramic3", "parambmcic3"}) {
        Rec r;
        cutset_circuit(r.r);
        Loaded l(r.r);
        l.opts.paramic3_params_list = "1 2 3";
        l.opts.paramic3_monotonic = true;
        l.opts.paramic3_monotonic_layering = 1;
        l.opts.parambmc_maxdepth = 0;
        l.opts.bmc_incr_unroll = false;
        grendal::Aig c0 = l.model.constraint();
        std::unique_ptr<grendal::Prover> e(grendal::Prover::get(engine, l.opts, &l.model, 0));
        ASSERT_TRUE(e);
        Collect col;
        e->set_param_region_callback(&col);
        EXPECT_EQ(e->prove(), 1) << engine;
        EXPECT_EQ(l.model.constraint(), c0) << "constraint restored";
        std::vector<std::vector<grendal::Aig>> inv;
        ASSERT_TRUE(e->get_final_invariant(&inv));
        // The cutsets {a} and {b, c}; their clauses are a and (b | c).
        std::vector<size_t> sizes;
        for (auto& c : inv) sizes.push_back(c.size());
        std::sort(sizes.begin(), sizes.end());
        EXPECT_EQ(sizes, (std::vector<size_t>{1, 2})) << engine;
        for (auto& c : inv)
            for (grendal::Aig x : c) EXPECT_FALSE(grendal::AigManager::is_neg(x)) << engine;
        if (std::string(engine) == "paramic3") {
            EXPECT_EQ(col.regions.size(), 2u);
            ASSERT_FALSE(col.layers.empty());
            for (size_t i = 0; i < col.layers.size(); ++i) EXPECT_EQ(col.layers[i], (int)i + 1);
        }
    }
}

TEST(ParamSynthesis, CallbackStopsAndEmptyParameterLists) {
    // A stopping callback in a plain search leaves prove() as Interrupted;
    // under the layering driver the result is 1.
    {
        Rec r;
        cutset_circuit(r.r);
        Loaded l(r.r);
        l.opts.paramic3_params_list = "1 2 3";
        grendal::ParamIC3 e(l.opts, &l.model, 0);
        Collect col;
        col.stop_after = 1;
        e.set_param_region_callback(&col);
        EXPECT_THROW(e.prove(), grendal::ParamIC3::Interrupted);
        l.opts.paramic3_monotonic = true;
        l.opts.paramic3_monotonic_layering = 2;
        grendal::ParamIC3 d(l.opts, &l.model, 0);
        Collect col2;
        col2.stop_after = 1;
        d.set_param_region_callback(&col2);
        EXPECT_EQ(d.prove(), 1);
    }
    // A callback stopping the BMC phase of the combined engine in layering
    // mode: the answer stays open, the stopped region is not read as a
    // blocking clause, no IC3 phase runs and the constraint is restored.
    {
        Rec r;
        cutset_circuit(r.r);
        Loaded l(r.r);
        l.opts.paramic3_params_list = "1 2 3";
        l.opts.paramic3_monotonic = true;
        l.opts.paramic3_monotonic_layering = 1;
        l.opts.parambmc_maxdepth = 2;
        l.opts.bmc_incr_unroll = false;
        grendal::Aig c0 = l.model.constraint();
        grendal::ParamBMCIC3 e(l.opts, &l.model, 0);
        Collect col;
        col.stop_after = 1;
        e.set_param_region_callback(&col);
        EXPECT_EQ(e.prove(), 2);
        EXPECT_EQ(col.regions.size(), 1u);
        EXPECT_EQ(l.model.constraint(), c0);
        for (auto& [n, v] : e.get_stats()) EXPECT_EQ(n.rfind("bmc_", 0), 0u) << n;
    }
    // Without parameters every violation yields an empty region: result 0,
    // and the callback still sees it.
    for (const char* engine : {"paramic3", "parambmc", "parambmcic3"}) {
        Rec r;
        cutset_circuit(r.r);
        Loaded l(r.r);
        std::unique_ptr<grendal::Prover> e(grendal::Prover::get(engine, l.opts, &l.model, 0));
        Collect col;
        e->set_param_region_callback(&col);
        EXPECT_EQ(e->prove(), 0) << engine;
        ASSERT_EQ(col.regions.size(), 1u) << engine;
        EXPECT_TRUE(col.regions[0].empty());
        std::vector<std::vector<grendal::Aig>> trace;
        EXPECT_EQ(e->get_counterexample_trace(&trace), -1) << engine;
        EXPECT_EQ(trace.size(), 2u) << engine;
    }
    // A property that holds for every valuation: one empty clause.
    {
        Rec r;
        small_circuit(r.r);
        r.r->bad[0].lit = 0;
        Loaded l(r.r);
        l.opts.paramic3_params_list = "1";
        grendal::ParamIC3 e(l.opts, &l.model, 0);
        EXPECT_EQ(e.prove(), 1);
        std::vector<std::vector<grendal::Aig>> inv;
        EXPECT_TRUE(e.get_final_invariant(&inv));
        ASSERT_EQ(inv.size(), 1u);
        EXPECT_TRUE(inv[0].empty());
    }
}

TEST(ParamSynthesis, StatisticsAndProbabilityErrors) {
    Rec r;
    cutset_circuit(r.r);
    Loaded l(r.r);
    l.opts.paramic3_params_list = "1 2 3";
    l.opts.parambmc_maxdepth = 3;
    {
        grendal::ParamBMC e(l.opts, &l.model, 0, false);
        EXPECT_EQ(e.prove(), 2);
        auto s = e.get_stats();
        ASSERT_GE(s.size(), 2u);
        // Bad valuations: a false (4 of them), or b and c false with a true.
        EXPECT_EQ(s[s.size() - 2], (std::pair<std::string, std::string>{"num_bad_regions", "5"}));
        EXPECT_EQ(s.back(), (std::pair<std::string, std::string>{"regions_cardinalities", "3:5"}));
    }
    {
        grendal::ParamBMCIC3 e(l.opts, &l.model, 0);
        EXPECT_EQ(e.prove(), 1);
        auto s = e.get_stats();
        ASSERT_FALSE(s.empty());
        for (auto& [n, v] : s) EXPECT_EQ(n.rfind("bmc_", 0), 0u) << n;
        bool found = false;
        for (auto& [n, v] : s) found |= n == "bmc_num_bad_regions";
        EXPECT_TRUE(found);
    }
    {
        // The layering driver with probabilities reaches the estimation at
        // the end of layer 1, which this build cannot do.
        Loaded m(r.r);
        m.opts.paramic3_params_list = "1 2 3";
        m.opts.paramic3_params_prob = "0.1 0.2 0.3";
        m.opts.paramic3_monotonic = true;
        m.opts.paramic3_monotonic_layering = 1;
        grendal::Aig c0 = m.model.constraint();
        grendal::ParamIC3 e(m.opts, &m.model, 0);
        try {
            e.prove();
            ADD_FAILURE() << "no error";
        } catch (const grendal::Prover::error& x) {
            EXPECT_STREQ(x.what(), "probability estimation requires Ddk support");
        }
        EXPECT_EQ(m.model.constraint(), c0);
        // Ending in layer 1 by the at-most limit never estimates.
        m.opts.paramic3_monotonic_atmost = 1;
        grendal::ParamIC3 f(m.opts, &m.model, 0);
        EXPECT_EQ(f.prove(), 1);
        auto s = f.get_stats();
        EXPECT_EQ(s.back().first, "num_bad_regions");
        EXPECT_EQ(s.back().second, "1");
    }
}

// Liveness: the good region of "l2s-paramic3" against a fair-cycle search
// per valuation.
TEST(ParamSynthesis, LivenessRegionsAgreeWithFairCycles) {
    std::mt19937 rng(991);
    int count = zelk_test::campaign_rounds(60, 600), partial = 0;
    for (int n = 0; n < count; ++n) {
        ParamCircuit c;
        make_circuit(c, rng, false, false);
        aiger* r = c.rec.r;
        unsigned lit = r->bad[0].lit;
        r->num_bad = 0;
        aiger_add_justice(r, 1, &lit, nullptr);
        std::vector<char> expected(1u << c.np);
        for (unsigned v = 0; v < (1u << c.np); ++v) {
            // Fix the parameters by their reset values in a copy.
            Rec f;
            for (unsigned i = 0; i < r->num_inputs; ++i) aiger_add_input(f.r, r->inputs[i].lit, nullptr);
            for (unsigned i = 0; i < r->num_ands; ++i) aiger_add_and(f.r, r->ands[i].lhs, r->ands[i].rhs0, r->ands[i].rhs1);
            for (unsigned i = 0; i < r->num_latches; ++i) {
                aiger_add_latch(f.r, r->latches[i].lit, r->latches[i].next, nullptr);
                unsigned rs = r->latches[i].reset;
                if (i >= c.nl) rs = ((v >> (i - c.nl)) & 1);
                aiger_add_reset(f.r, r->latches[i].lit, rs);
            }
            aiger_add_justice(f.r, 1, &lit, nullptr);
            expected[v] = fair_cycle(f.r);
        }
        Handle h;
        ASSERT_EQ(grendal_init(h.h, r), 0);
        ASSERT_EQ(grendal_setopt(h.h, "-a", "l2s-paramic3"), 0);
        ASSERT_EQ(grendal_setopt(h.h, "-paramic3-params-list", c.params_list().c_str()), 0);
        int res = grendal_prove(h.h, 0);
        ASSERT_GE(res, 0) << grendal_last_error_message(h.h);
        bool all_bad = std::count(expected.begin(), expected.end(), 1) == (long)expected.size();
        if (res == 1) {
            EXPECT_TRUE(all_bad) << "circuit " << n;
            continue;
        }
        ASSERT_EQ(res, 0);
        int* w = grendal_witness(h.h);
        ASSERT_NE(w, nullptr);
        auto clauses = witness_steps(w);
        grendal_free(w);
        for (unsigned v = 0; v < (1u << c.np); ++v)
            EXPECT_EQ(!region_holds(c, clauses, v), (bool)expected[v]) << "circuit " << n << " valuation " << v;
        partial += std::count(expected.begin(), expected.end(), 1) > 0;
        if (HasFailure()) return;
    }
    EXPECT_GT(partial, 0);
    // The plain engine leaves a liveness property undecided: blocking runs
    // that only exceed a k-liveness bound would give wrong regions.
    {
        ParamCircuit c;
        make_circuit(c, rng, false, false);
        unsigned lit = c.rec.r->bad[0].lit;
        c.rec.r->num_bad = 0;
        aiger_add_justice(c.rec.r, 1, &lit, nullptr);
        Loaded l(c.rec.r);
        l.opts.paramic3_params_list = c.params_list();
        grendal::ParamIC3 e(l.opts, &l.model, 0);
        EXPECT_EQ(e.prove(), 2);
    }
    // The inner engine exists only from prove on: a parameter that is no
    // frozen latch is an error of prove, not of the construction.
    {
        Rec r;
        small_circuit(r.r);
        unsigned lit = r.r->bad[0].lit;
        r.r->num_bad = 0;
        aiger_add_justice(r.r, 1, &lit, nullptr);
        Loaded l(r.r);
        l.opts.paramic3_params_list = "2";
        std::unique_ptr<grendal::ParamIC3L2S> e;
        ASSERT_NO_THROW(e.reset(new grendal::ParamIC3L2S(l.opts, &l.model, 0)));
        try {
            e->prove();
            ADD_FAILURE() << "no error";
        } catch (const grendal::Prover::error& err) {
            EXPECT_STREQ(err.what(), "parameter is not a frozen var");
        }
    }
    // A property that holds for every valuation blocks no region: the good
    // region is one empty clause, and in layering mode (the layering driver
    // runs on the translated model) an empty list.
    for (int layering : {0, 1}) {
        Rec r;
        cutset_circuit(r.r);
        unsigned never = 0;
        r.r->num_bad = 0;
        aiger_add_justice(r.r, 1, &never, nullptr);
        Loaded l(r.r);
        l.opts.paramic3_params_list = "1 2 3";
        l.opts.paramic3_monotonic = true;
        l.opts.paramic3_monotonic_layering = layering;
        grendal::ParamIC3L2S e(l.opts, &l.model, 0);
        EXPECT_EQ(e.prove(), 1) << layering;
        std::vector<std::vector<grendal::Aig>> inv;
        EXPECT_TRUE(e.get_final_invariant(&inv));
        EXPECT_EQ(inv.size(), layering ? 0u : 1u) << layering;
    }
    // A safety property is not for this engine.
    Rec r;
    small_circuit(r.r);
    Loaded l(r.r);
    l.opts.paramic3_params_list = "1";
    grendal::ParamIC3L2S e(l.opts, &l.model, 0);
    EXPECT_EQ(e.prove(), 2);
    std::vector<std::vector<grendal::Aig>> inv;
    EXPECT_FALSE(e.get_final_invariant(&inv));
    EXPECT_TRUE(e.get_stats().empty());
}

}  // namespace

namespace {

grendal::Stats::value_type stat(const grendal::Stats& s, const std::string& name) {
    for (auto& e : s)
        if (e.first == name) return e;
    return {"", ""};
}

// The circuit of cutset_circuit with the bad states two steps away.
void delayed_cutset_circuit(aiger* r) {
    for (unsigned v = 1; v <= 3; ++v) {
        aiger_add_latch(r, 2 * v, 2 * v, nullptr);
        aiger_add_reset(r, 2 * v, 2 * v);
    }
    aiger_add_latch(r, 8, 1, nullptr);
    aiger_add_reset(r, 8, 0);
    aiger_add_latch(r, 10, 8, nullptr);
    aiger_add_reset(r, 10, 0);
    aiger_add_and(r, 12, 5, 7);
    aiger_add_and(r, 14, 2, 13);
    aiger_add_and(r, 16, 10, 15);
    aiger_add_bad(r, 16, nullptr);
}

TEST(ParamSynthesis, PhasesLayersAndRepeatedRuns) {
    // The BMC phase finds nothing within bound 1: IC3 fails on the open
    // valuations and the IC3 phase blocks the five bad ones.
    {
        Rec r;
        delayed_cutset_circuit(r.r);
        Loaded l(r.r);
        l.opts.paramic3_params_list = "1 2 3";
        l.opts.parambmc_maxdepth = 1;
        l.opts.bmc_incr_unroll = false;
        grendal::ParamBMCIC3 e(l.opts, &l.model, 0);
        EXPECT_EQ(e.prove(), 1);
        auto s = e.get_stats();
        EXPECT_EQ(stat(s, "bmc_num_bad_regions").second, "0");
        EXPECT_EQ(stat(s, "ic3_num_bad_regions").second, "5");
        size_t first_ic3 = 0;
        while (first_ic3 < s.size() && s[first_ic3].first.rfind("bmc_", 0) == 0) ++first_ic3;
        for (size_t i = first_ic3; i < s.size(); ++i) EXPECT_EQ(s[i].first.rfind("ic3_", 0), 0u) << s[i].first;
        std::vector<std::vector<grendal::Aig>> inv;
        EXPECT_TRUE(e.get_final_invariant(&inv));
        EXPECT_EQ(inv.size(), 5u);
    }
    // Layering mode of the BMC engine: with at most one false parameter only
    // the cutset {a} is found; without a limit {b, c} as well.
    for (int atmost : {1, -1}) {
        Rec r;
        cutset_circuit(r.r);
        Loaded l(r.r);
        l.opts.paramic3_params_list = "1 2 3";
        l.opts.paramic3_monotonic = true;
        l.opts.paramic3_monotonic_layering = 1;
        l.opts.paramic3_monotonic_atmost = atmost;
        l.opts.parambmc_maxdepth = 2;
        l.opts.bmc_incr_unroll = false;
        grendal::ParamBMC e(l.opts, &l.model, 0, true);
        EXPECT_EQ(e.prove(), 2);
        std::vector<std::vector<grendal::Aig>> inv;
        EXPECT_TRUE(e.get_final_invariant(&inv));
        EXPECT_EQ(inv.size(), atmost == 1 ? 1u : 2u) << atmost;
        EXPECT_EQ(stat(e.get_stats(), "regions_cardinalities").second, atmost == 1 ? "1:1" : "1:1 2:1");
    }
    // A violation with every parameter true: no valuation is good, and the
    // combined engine says so (its BMC phase in layering mode stops with 2).
    {
        Rec r;
        cutset_circuit(r.r);
        r.r->bad[0].lit = 8;
        Loaded l(r.r);
        l.opts.paramic3_params_list = "1 2 3";
        l.opts.paramic3_monotonic = true;
        l.opts.paramic3_monotonic_layering = 1;
        l.opts.parambmc_maxdepth = 2;
        l.opts.bmc_incr_unroll = false;
        grendal::ParamBMCIC3 e(l.opts, &l.model, 0);
        EXPECT_EQ(e.prove(), 0);
    }
    // Liveness to safety: kind 3 is undecided; a second run starts again
    // from no region.
    {
        Rec r;
        cutset_circuit(r.r);
        unsigned lit = r.r->bad[0].lit;
        r.r->num_bad = 0;
        aiger_add_justice(r.r, 1, &lit, nullptr);
        Loaded l(r.r);
        l.opts.paramic3_params_list = "1 2 3";
        l.opts.l2s_kind = 3;
        grendal::ParamIC3L2S bad_kind(l.opts, &l.model, 0);
        EXPECT_EQ(bad_kind.prove(), 2);
        l.opts.l2s_kind = 0;
        grendal::ParamIC3L2S e(l.opts, &l.model, 0);
        EXPECT_EQ(e.prove(), 1);
        std::string first = stat(e.get_stats(), "num_bad_regions").second;
        EXPECT_NE(first, "0");
        EXPECT_EQ(e.prove(), 1);
        EXPECT_EQ(stat(e.get_stats(), "num_bad_regions").second, first);
    }
}

}  // namespace

namespace {

TEST(ParamSynthesis, ProgressLines) {
    Rec r;
    delayed_cutset_circuit(r.r);
    Loaded l(r.r);
    l.opts.paramic3_params_list = "1 2 3";
    l.opts.verb = 1;
    l.opts.paramic3_monotonic = true;
    {
        grendal::ParamIC3 e(l.opts, &l.model, 0);
        testing::internal::CaptureStdout();
        EXPECT_EQ(e.prove(), 1);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind("   0 : 0 [0]\n", 0), 0u) << out;
        // Frame lines end with the region count and the region sizes.
        EXPECT_NE(out.find(" [2<1,2>]\n"), std::string::npos) << out;
    }
    {
        l.opts.parambmc_maxdepth = 3;
        grendal::ParamBMC e(l.opts, &l.model, 0, false);
        testing::internal::CaptureStdout();
        EXPECT_EQ(e.prove(), 2);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "checking bound 0 [0]\nchecking bound 1 [0]\nchecking bound 2 [0]\nchecking bound 3 [2]\n");
    }
}

}  // namespace
namespace {

// Parameter p (frozen, free) is bad at step 0; the constraint holds at step 0
// only (latch c goes 0, 1, 1, ...). The run p = 1 of length 0 violates the
// property, so the good region is !p: a check of depth i that assumes the
// constraint at later steps as well would miss it and call every valuation
// good.
TEST(ParamSynthesis, InitialCheckAssumesTheConstraintOnlyUpToItsDepth) {
    Rec r;
    aiger_add_latch(r.r, 2, 2, nullptr);
    aiger_add_reset(r.r, 2, 2);
    aiger_add_latch(r.r, 4, 1, nullptr);
    aiger_add_bad(r.r, 2, nullptr);
    aiger_add_constraint(r.r, 5, nullptr);
    Loaded l(r.r);
    l.opts.paramic3_params_list = "1";
    grendal::ParamIC3 e(l.opts, &l.model, 0);
    EXPECT_EQ(e.prove(), 1);
    std::vector<std::vector<grendal::Aig>> inv;
    EXPECT_TRUE(e.get_final_invariant(&inv));
    EXPECT_EQ(inv, (std::vector<std::vector<grendal::Aig>>{{grendal::AigManager::aig_not(l.model.statevars()[0])}}));
}

// Justice p & a, where a is true in the first n steps only: the justice
// literal holds finitely often for every p, so every valuation is good. A
// run past IC3's k-liveness bound is no violation; blocking its parameters
// would call p = 1 bad. The engine leaves liveness undecided.
TEST(ParamSynthesis, LivenessIsLeftUndecided) {
    for (int n = 1; n <= 3; ++n) {
        Rec r;
        aiger_add_latch(r.r, 2, 2, nullptr);
        aiger_add_reset(r.r, 2, 2);
        for (int k = 0; k < n; ++k) {
            unsigned lit = 4 + 2 * k;
            aiger_add_latch(r.r, lit, k + 1 < n ? lit + 2 : 0, nullptr);
            aiger_add_reset(r.r, lit, 1);
        }
        aiger_add_and(r.r, 40, 2, 4);
        unsigned j = 40;
        aiger_add_justice(r.r, 1, &j, nullptr);
        Loaded l(r.r);
        l.opts.paramic3_params_list = "1";
        grendal::ParamIC3 e(l.opts, &l.model, 0);
        EXPECT_EQ(e.prove(), 2) << n;
    }
}

}  // namespace
namespace {

// Latch c stays 0, so bad = !p & c is never reached and every valuation of
// the parameter p is good. The layering BMC phase over the relational
// unrolling ("-bmc-incr-unroll" 1) must connect its frames by the
// transition relation; unconnected frames let c be 1 at frame 1.
TEST(ParamSynthesis, LayeringBmcConnectsItsFrames) {
    Rec r;
    aiger_add_latch(r.r, 2, 2, nullptr);
    aiger_add_reset(r.r, 2, 2);
    aiger_add_latch(r.r, 4, 0, nullptr);
    aiger_add_and(r.r, 6, 3, 4);
    aiger_add_bad(r.r, 6, nullptr);
    for (const char* incr : {"0", "1"})
        for (const char* depth : {"1", "2"}) {
            Handle h;
            ASSERT_EQ(grendal_init(h.h, r.r), 0);
            for (auto [k, v] : {std::pair<const char*, const char*>{"-a", "parambmcic3"},
                                {"-paramic3-params-list", "1"},
                                {"-paramic3-monotonic", "1"},
                                {"-paramic3-monotonic-layering", "1"},
                                {"-bmc-incr-unroll", incr},
                                {"-parambmc-maxdepth", depth}})
                ASSERT_EQ(grendal_setopt(h.h, k, v), 0);
            EXPECT_EQ(grendal_prove(h.h, 0), 0) << "-bmc-incr-unroll " << incr << " depth " << depth;
        }
}

}  // namespace
namespace {

// n frozen, free parameters p1..pn (vars 1..n) and bad = NOT (p1 AND ... AND pn):
// every valuation but all-true is bad.
void all_true_circuit(aiger* r, unsigned n) {
    for (unsigned v = 1; v <= n; ++v) {
        aiger_add_latch(r, 2 * v, 2 * v, nullptr);
        aiger_add_reset(r, 2 * v, 2 * v);
    }
    unsigned acc = 2, next = 2 * (n + 1);
    for (unsigned v = 2; v <= n; ++v, next += 2) {
        aiger_add_and(r, next, acc, 2 * v);
        acc = next;
    }
    aiger_add_bad(r, acc ^ 1u, nullptr);
}

// 127 bad regions at bound 0: the bound line comes again after the 100th.
TEST(ParamSynthesis, BmcBoundLineAfterEveryHundredRegions) {
    Rec r;
    all_true_circuit(r.r, 7);
    Loaded l(r.r);
    l.opts.paramic3_params_list = "1 2 3 4 5 6 7";
    l.opts.parambmc_maxdepth = 1;
    l.opts.bmc_incr_unroll = false;
    l.opts.verb = 1;
    grendal::ParamBMC e(l.opts, &l.model, 0, false);
    testing::internal::CaptureStdout();
    EXPECT_EQ(e.prove(), 2);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "checking bound 0 [0]\nchecking bound 0 [100]\nchecking bound 1 [127]\n");
    EXPECT_EQ(stat(e.get_stats(), "regions_cardinalities").second, "7:127");
    std::vector<std::vector<grendal::Aig>> inv;
    EXPECT_TRUE(e.get_final_invariant(&inv));
    EXPECT_EQ(inv.size(), 127u);
}

// Layering over five parameters where bad needs p1, p2 and p3 all false:
// a limit of 2 searches the layers 1 and 2 only and finds nothing; a limit
// of -1 or 0 goes up to 5 and finds the region; with no parameters no layer
// is searched.
TEST(ParamSynthesis, LayeringLimit) {
    struct Case {
        const char* params;
        int atmost;
        bool found;
    } cases[] = {{"1 2 3 4 5", 2, false}, {"1 2 3 4 5", -1, true}, {"1 2 3 4 5", 0, true}, {"", -1, false}};
    for (const auto& c : cases) {
        Rec r;
        for (unsigned v = 1; v <= 5; ++v) {
            aiger_add_latch(r.r, 2 * v, 2 * v, nullptr);
            aiger_add_reset(r.r, 2 * v, 2 * v);
        }
        aiger_add_and(r.r, 12, 3, 5);
        aiger_add_and(r.r, 14, 12, 7);
        aiger_add_bad(r.r, 14, nullptr);
        Loaded l(r.r);
        l.opts.paramic3_params_list = c.params;
        l.opts.paramic3_monotonic = true;
        l.opts.paramic3_monotonic_layering = 1;
        l.opts.paramic3_monotonic_atmost = c.atmost;
        l.opts.parambmc_maxdepth = 1;
        l.opts.bmc_incr_unroll = false;
        grendal::ParamBMC e(l.opts, &l.model, 0, true);
        EXPECT_EQ(e.prove(), 2) << c.atmost;
        std::vector<std::vector<grendal::Aig>> inv;
        EXPECT_TRUE(e.get_final_invariant(&inv));
        EXPECT_EQ(!inv.empty(), c.found) << c.params << " / " << c.atmost;
        // Monotonic blocking clauses are disjunctions of positive literals.
        for (auto& cl : inv)
            for (grendal::Aig x : cl) EXPECT_FALSE(grendal::AigManager::is_neg(x));
    }
}

}  // namespace

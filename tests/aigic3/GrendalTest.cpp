#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>

#include "aig_eval.h"
#include "ic3_oracle.h"
#include "aigic3/aiger/aiger.h"
#include "aigic3/cnf.h"
#include "aigic3/grendal.h"
#include "aigic3/grendal_state.h"
#include "aigic3/model.h"
#include "aigic3/opts.h"
#include "aigic3/parambmc.h"
#include "aigic3/paramic3.h"
#include "aigic3/prover.h"
#include "aigic3/satsolver.h"
#include "aigic3/seqsimpl.h"
#include "aigic3/unroll.h"

using namespace grendal;

namespace grendal {
void register_bmc_engines();
}

namespace {

// A test-only engine whose answers the test sets beforehand; it records
// what the pipeline hands it.
struct Script {
    int answer = 1;
    int loop = -1;
    std::vector<std::vector<int>> trace;  // AIGER-style literals per step
    std::vector<std::vector<int>> invariant;
    bool has_invariant = true;
    int bound_seen = -1;
    std::vector<Aig> region;
    std::vector<std::vector<Aig>> initial;
    int engines = 0;
};
Script script;

class ScriptedEngine : public Prover {
public:
    ScriptedEngine(Model* m) : model(m) { script.engines++; }
    int prove() override {
        if (bound) script.bound_seen = (*bound)(7);
        if (region) {
            std::vector<Aig> cube = {model->aigmgr().aig_var(1) ^ 1};
            (*region)(cube);
        }
        return script.answer;
    }
    Stats get_stats() override {
        Stats s;
        add_stat(s, "frames", 3);
        add_stat(s, "time", 0.5);
        return s;
    }
    bool set_search_bound_callback(const SearchBoundCallback* cb) override {
        bound = cb;
        return true;
    }
    bool set_param_region_callback(ParamRegionCallback* cb) override {
        region = cb;
        return true;
    }
    bool set_initial_clauses(const std::vector<std::vector<Aig>>& c) override {
        script.initial = c;
        return true;
    }
    std::vector<Aig> lits(const std::vector<int>& v) {
        std::vector<Aig> out;
        for (int l : v) out.push_back(model->aigmgr().aig_var(l / 2) ^ (Aig)(l & 1));
        return out;
    }
    int get_counterexample_trace(std::vector<std::vector<Aig>>* out) override {
        if (script.trace.empty()) return -2;
        out->clear();
        for (auto& s : script.trace) out->push_back(lits(s));
        return script.loop;
    }
    bool get_final_invariant(std::vector<std::vector<Aig>>* out) override {
        if (!script.has_invariant) return false;
        out->clear();
        for (auto& c : script.invariant) out->push_back(lits(c));
        return true;
    }

private:
    Model* model;
    const SearchBoundCallback* bound = nullptr;
    ParamRegionCallback* region = nullptr;
};

// A small but real bounded model checker over the library's unroller, CNF
// conversion and SAT back end, for end-to-end witness checks.
class MiniBmc : public Prover {
public:
    MiniBmc(const Options& o, Model* m, uint64_t p) : opts(o), model(m), prop(p) {}
    int prove() override {
        std::unique_ptr<SatSolver> s(SatSolverFactory::get(opts.solver)->new_satsolver(false));
        ModelUnroll u(model, false);
        CnfConv conv(&model->aigmgr(), s.get(), opts.cnf_algo, true);
        std::vector<SatLit> base;
        for (Aig l : model->statevars()) base.push_back(conv.clausify(u.unroll(model->init_formula(l), 0)));
        for (int k = 0; k <= opts.maxdepth; ++k) {
            depth = k;
            base.push_back(conv.clausify(u.unroll(model->constraint(), k)));
            std::vector<SatLit> as = base;
            as.push_back(conv.clausify(u.unroll(AigManager::aig_not(model->properties()[prop].aig), k)));
            if (!s->solve(as)) continue;
            trace.clear();
            for (int t = 0; t <= k; ++t) {
                std::vector<Aig> step;
                for (Aig v : model->inputs())
                    step.push_back(v ^ (s->get_model_value(conv.clausify(u.unroll(v, t))) == satValue_True ? 0 : 1));
                for (Aig v : model->statevars())
                    step.push_back(v ^ (s->get_model_value(conv.clausify(u.unroll(v, t))) == satValue_True ? 0 : 1));
                trace.push_back(step);
            }
            return 0;
        }
        return 2;
    }
    Stats get_stats() override {
        Stats s;
        add_stat(s, "depth", depth);
        return s;
    }
    int get_counterexample_trace(std::vector<std::vector<Aig>>* out) override {
        if (trace.empty()) return -2;
        *out = trace;
        return -1;
    }
    bool get_final_invariant(std::vector<std::vector<Aig>>*) override { return false; }

private:
    Options opts;
    Model* model;
    uint64_t prop;
    int depth = 0;
    std::vector<std::vector<Aig>> trace;
};

// The scripted engine takes the name of "parambmc" and a small BMC the
// name of "bmc" while a test of this suite runs; the library's own engines
// come back afterwards, for the other suites of the binary.
class Grendal : public ::testing::Test {
protected:
    void SetUp() override {
        Prover::set_factory("parambmc", [](const std::string&, const Options&, Model* m, uint64_t) -> Prover* {
            return new ScriptedEngine(m);
        });
        Prover::set_factory("bmc", [](const std::string&, const Options& o, Model* m, uint64_t p) -> Prover* {
            return new MiniBmc(o, m, p);
        });
    }
    void TearDown() override {
        register_bmc_engines();
        register_parambmc_engines();
        register_paramic3_engines();
    }
};

struct Rec {
    aiger* r = aiger_init();
    ~Rec() { aiger_reset(r); }
};

// Two-bit counter with an enable input; bad when both bits are set, so the
// shortest counterexample has four steps. A third latch stays 0 forever and
// a second bad literal is that latch (safe).
void counter(aiger* r) {
    aiger_add_input(r, 2, "en");
    aiger_add_latch(r, 4, 10, "b0");   // b0' = b0 xor en
    aiger_add_latch(r, 6, 16, "b1");   // b1' = b1 xor (b0 and en)
    aiger_add_latch(r, 8, 8, "z");     // z' = z, init 0
    aiger_add_and(r, 12, 4, 3);        // b0 and not en
    aiger_add_and(r, 14, 5, 2);        // not b0 and en
    aiger_add_and(r, 10, 13, 15);      // not(...) and not(...) = xnor; use its negation below
    aiger_add_and(r, 18, 4, 2);        // b0 and en
    aiger_add_and(r, 20, 6, 19);       // b1 and not(b0 and en)
    aiger_add_and(r, 22, 7, 18);       // not b1 and (b0 and en)
    aiger_add_and(r, 16, 21, 23);
    aiger_add_and(r, 24, 4, 6);
    aiger_add_bad(r, 24, "both");
    aiger_add_bad(r, 8, "z");
    // Latch next-state functions use the negations (xor = not xnor).
    r->latches[0].next = 11;
    r->latches[1].next = 17;
}

struct Handle {
    grendal_t h = grendal_new();
    Handle() { grendal_setopt(h, "-a", "parambmc"); }
    ~Handle() { grendal_delete(h); }
};

std::vector<int> to_vec(const int* w) {
    std::vector<int> v;
    for (size_t i = 0;; ++i) {
        v.push_back(w[i]);
        if (i > 0 && w[i] == 0 && w[i - 1] == 0) break;
        if (i == 0 && w[0] == 0) break;
    }
    return v;
}

TEST_F(Grendal, OptionsAndErrors) {
    Handle a;
    ASSERT_EQ(grendal_setopt(a.h, "-k", "5"), 0);
    EXPECT_STREQ(grendal_getopt(a.h, "-maxdepth"), "5");
    EXPECT_EQ(grendal_setopt(a.h, "-s", "bogus"), -1);
    EXPECT_STREQ(grendal_last_error_message(a.h), "unknown solver `bogus'");
    EXPECT_EQ(grendal_setopt(a.h, "-s", "zsat"), 0);
    EXPECT_EQ(grendal_getopt(a.h, "-nope"), nullptr);
    EXPECT_STREQ(grendal_last_error_message(a.h), "unknown option `-nope'");
    EXPECT_EQ(grendal_setopt(a.h, nullptr, "1"), -1);
    EXPECT_EQ(grendal_prove(a.h, 0), -1);  // not loaded: no new text
    EXPECT_STREQ(grendal_last_error_message(a.h), "unknown option `-nope'");
    EXPECT_EQ(grendal_stats(a.h), nullptr);
    EXPECT_STREQ(grendal_last_error_message(a.h), "no prover available");
    EXPECT_EQ(grendal_witness(a.h), nullptr);
    EXPECT_STREQ(grendal_last_error_message(a.h), "error computing witness");
    EXPECT_EQ(grendal_prove(nullptr, 0), -1);
    EXPECT_EQ(grendal_last_error_message(nullptr), nullptr);
    // A record the model cannot be built from is refused, also one whose
    // latch has a reset value no circuit may have (it used to escape as an
    // exception through the C interface).
    {
        Rec bad;
        aiger_add_latch(bad.r, 2, 3, nullptr);
        aiger_add_reset(bad.r, 2, 1000);
        aiger_add_bad(bad.r, 2, nullptr);
        Handle b;
        EXPECT_EQ(grendal_init(b.h, bad.r), -1);
        aiger_add_reset(bad.r, 2, 2);
        EXPECT_EQ(grendal_init(b.h, bad.r), 0);
    }
    Rec r;
    counter(r.r);
    ASSERT_EQ(grendal_init(a.h, r.r), 0);
    EXPECT_EQ(grendal_init(a.h, r.r), -1);
    EXPECT_EQ(grendal_prove(a.h, 2), -1);
    // An algorithm name without an engine fails the proof.
    Prover::set_factory("paramic3", nullptr);
    grendal_setopt(a.h, "-a", "paramic3");
    EXPECT_EQ(grendal_prove(a.h, 0), -1);
    EXPECT_STREQ(grendal_last_error_message(a.h), "no engine available for algorithm `paramic3'");
    EXPECT_EQ(grendal_witness(a.h), nullptr);

    int ic1[] = {5, 0, 0};
    EXPECT_EQ(grendal_set_initial_clauses(a.h, ic1), 0);
    int ic0[] = {0, 0};
    EXPECT_EQ(grendal_set_initial_clauses(a.h, ic0), 0);
    int icbad[] = {0, 5, 0, 0};
    EXPECT_EQ(grendal_set_initial_clauses(a.h, icbad), -1);
    EXPECT_STREQ(grendal_last_error_message(a.h), "empty initial clause");

    unsigned n = 0;
    char** algos = grendal_get_algorithms(&n);
    ASSERT_EQ(n, 21u);
    EXPECT_STREQ(algos[0], "ic3");
    for (unsigned i = 0; i < n; ++i) grendal_free(algos[i]);
    grendal_free(algos);
    char** solvers = grendal_get_solvers(&n);
    ASSERT_EQ(n, 2u);
    EXPECT_STREQ(solvers[1], "zsat-core");
    for (unsigned i = 0; i < n; ++i) grendal_free(solvers[i]);
    grendal_free(solvers);
    char* v = grendal_get_version();
    EXPECT_TRUE(std::regex_match(v, std::regex("grendal version [0-9a-f]{12} \\([A-Z][a-z]{2} [0-9]{1,2} [0-9]{4} "
                                               "[0-9]{2}:[0-9]{2}:[0-9]{2}, (gcc|clang) [0-9]+\\.[0-9]+\\.[0-9]+, 64-bit\\), "
                                               "with solvers: zsat, zsat-core")))
        << v;
    grendal_free(v);
    EXPECT_EQ(strlen(grendal_get_version_id()), 12u);
    char* help = grendal_opthelp(a.h);
    EXPECT_NE(std::string(help).find("  -seed N, -S N : set random seed [default: 42]\n"), std::string::npos);
    grendal_free(help);
}

// End to end: the counterexample of a real bounded search, completed over
// the loaded model, replays on the circuit by simulation.
TEST_F(Grendal, CounterexampleReplays) {
    for (const char* algo_solver : {"zsat", "zsat-core"}) {
        Handle a;
        Rec r;
        counter(r.r);
        ASSERT_EQ(grendal_init(a.h, r.r), 0);
        grendal_setopt(a.h, "-a", "bmc");
        grendal_setopt(a.h, "-s", algo_solver);
        grendal_setopt(a.h, "-k", "6");
        ASSERT_EQ(grendal_prove(a.h, 0), 1);
        int* w = grendal_witness(a.h);
        ASSERT_NE(w, nullptr);
        std::vector<int> v = to_vec(w);
        grendal_free(w);
        // Four steps of en, b0, b1, z literals, each ended by 0, then 0.
        ASSERT_EQ(v.size(), 4u * 5 + 1);
        std::vector<bool> latch(4, false);  // by variable 2..4
        bool bad_at_end = false;
        for (int step = 0; step < 4; ++step) {
            const int* s = &v[step * 5];
            EXPECT_EQ(s[4], 0);
            std::unordered_map<int, bool> val;
            for (int k = 0; k < 4; ++k) val[s[k] / 2] = !(s[k] & 1);
            if (step == 0) {
                EXPECT_TRUE(!val[2] && !val[3] && !val[4]);
            } else {
                EXPECT_TRUE(val[2] == latch[0] && val[3] == latch[1] && val[4] == latch[2]);
            }
            bool en = val[1], b0 = val[2], b1 = val[3];
            bad_at_end = b0 && b1;
            if (step < 3) {
                EXPECT_FALSE(bad_at_end);
            }
            latch = {b0 != en, b1 != (b0 && en), val[4]};
        }
        EXPECT_TRUE(bad_at_end);
        EXPECT_EQ(grendal_witness(a.h), nullptr);
        EXPECT_STREQ(grendal_last_error_message(a.h), "error computing witness");
        char** st = grendal_stats(a.h);
        ASSERT_NE(st, nullptr);
        EXPECT_STREQ(st[0], "depth");
        EXPECT_STREQ(st[1], "3");
        EXPECT_EQ(st[2], nullptr);
        grendal_free(st[0]);
        grendal_free(st[1]);
        grendal_free(st);
        // The safe property: no counterexample within the bound.
        EXPECT_EQ(grendal_prove(a.h, 1), 2);
    }
}

TEST_F(Grendal, WitnessLayouts) {
    Handle a;
    Rec r;
    counter(r.r);
    ASSERT_EQ(grendal_init(a.h, r.r), 0);
    // Lasso with loop start 2, as the engine gave it (no completion).
    script = Script();
    script.answer = 0;
    script.loop = 2;
    script.trace = {{3}, {2}, {3}};
    grendal_setopt(a.h, "-f", "0");
    ASSERT_EQ(grendal_prove(a.h, 0), 1);
    int* w = grendal_witness(a.h);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(to_vec(w), (std::vector<int>{2, 3, 0, 2, 0, 3, 0, 0}));
    grendal_free(w);
    // Invariants of this parameter engine: empty list, the empty clause of
    // the whole parameter space, filtered clauses. The constant node
    // (literal 0 true, 1 false here) leaves the clauses; a clause left empty
    // makes the invariant false, written as opposite unit clauses over
    // latch b0.
    struct Case {
        std::vector<std::vector<int>> inv;
        std::vector<int> expect;
    } cases[] = {{{}, {0}},
                 {{{9, 30}}, {9, 0, 0}},
                 {{{30}, {9}}, {0, 9, 0, 0}},
                 {{{}}, {1, 0, 0}},
                 {{{1}, {9}}, {4, 0, 5, 0, 0}},
                 {{{0, 7}, {1, 9}}, {9, 0, 0}}};
    for (const auto& c : cases) {
        script = Script();
        script.answer = 1;
        script.invariant = c.inv;
        ASSERT_EQ(grendal_prove(a.h, 1), 0);
        w = grendal_witness(a.h);
        ASSERT_NE(w, nullptr);
        std::vector<int> got;
        for (size_t i = 0; i < c.expect.size(); ++i) got.push_back(w[i]);
        EXPECT_EQ(got, c.expect);
        grendal_free(w);
    }
    // Undecided runs still ask for an invariant; an engine without one
    // makes the witness fail.
    script = Script();
    script.answer = 2;
    script.has_invariant = false;
    EXPECT_EQ(grendal_prove(a.h, 1), 2);
    EXPECT_EQ(grendal_witness(a.h), nullptr);
}

// Temporal decomposition: the first steps are searched by BMC on the
// simplified model. A violation there is the answer, from BMC, and the
// engine named by "-a" is never made; without one the decomposed model goes
// to that engine.
TEST_F(Grendal, DecompositionPrefixSearchedByBmc) {
    Prover::set_factory("ind", [](const std::string&, const Options&, Model* m, uint64_t) -> Prover* {
        return new ScriptedEngine(m);
    });
    Handle a;
    Rec r;
    counter(r.r);
    ASSERT_EQ(grendal_init(a.h, r.r), 0);
    for (auto [k, v] : {std::pair{"-a", "ind"}, {"-simpl", "1"}, {"-simpl-td-min", "5"}, {"-simpl-td-factor", "101"}})
        ASSERT_EQ(grendal_setopt(a.h, k, v), 0) << k;
    script = Script();
    ASSERT_EQ(grendal_prove(a.h, 0), 1);
    ASSERT_EQ(a.h->simplifier->get_td_depth(), 5);
    EXPECT_EQ(script.engines, 0);
    char** st = grendal_stats(a.h);
    ASSERT_NE(st, nullptr);
    EXPECT_STREQ(st[0], "depth");
    EXPECT_STREQ(st[1], "3");
    EXPECT_EQ(st[2], nullptr);
    grendal_free(st[0]);
    grendal_free(st[1]);
    grendal_free(st);
    int* w = grendal_witness(a.h);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(to_vec(w).size(), 4u * 5 + 1);  // four full steps over the loaded model
    grendal_free(w);
    // The stable latch z: nothing within the depth, so the engine runs.
    script = Script();
    ASSERT_EQ(grendal_prove(a.h, 1), 0);
    EXPECT_EQ(script.engines, 1);
}

// A liveness property skips the BMC search of the first steps (here the
// small BMC would find "not en" at step 0) and keeps its invariant
// unreduced under "-reduce-inv".
TEST_F(Grendal, LivenessSkipsThePrefixSearchAndTheReduction) {
    Prover::set_factory("ind", [](const std::string&, const Options&, Model* m, uint64_t) -> Prover* {
        return new ScriptedEngine(m);
    });
    Handle a;
    Rec r;
    counter(r.r);
    unsigned en[] = {2};
    aiger_add_justice(r.r, 1, en, "en");
    ASSERT_EQ(grendal_init(a.h, r.r), 0);
    unsigned live = 0;
    while (live < a.h->model.properties().size() && a.h->model.properties()[live].kind != Property::LIVENESS)
        ++live;
    ASSERT_LT(live, a.h->model.properties().size());
    for (auto [k, v] : {std::pair{"-a", "ind"}, {"-simpl", "1"}, {"-simpl-td-min", "5"}, {"-simpl-td-factor", "101"},
                        {"-reduce-inv", "1"}})
        ASSERT_EQ(grendal_setopt(a.h, k, v), 0) << k;
    script = Script();
    script.invariant = {{9}, {9, 5}};
    ASSERT_EQ(grendal_prove(a.h, live), 0);
    EXPECT_EQ(script.engines, 1);
    // No witness of a decomposed model; without decomposition the
    // invariant comes back as the engine gave it.
    grendal_setopt(a.h, "-simpl-td-min", "0");
    script = Script();
    script.invariant = {{9}, {9, 5}};
    ASSERT_EQ(grendal_prove(a.h, live), 0);
    int* w = grendal_witness(a.h);
    ASSERT_NE(w, nullptr) << grendal_last_error_message(a.h);
    EXPECT_EQ(to_vec(w), (std::vector<int>{9, 0, 9, 5, 0, 0}));
    grendal_free(w);
    EXPECT_EQ(a.h->reducer, nullptr);
}

// A lasso the engine gives on a liveness property is closed over the
// loaded model by repeating its loop; one too long to close within the
// simplifier's limit comes back empty with no loop, and the witness fails
// instead of handing out a counterexample of no steps.
TEST_F(Grendal, LassoThatCannotBeClosedGivesNoWitness) {
    Handle a;
    Rec r;
    counter(r.r);
    unsigned en[] = {2};
    aiger_add_justice(r.r, 1, en, "en");
    ASSERT_EQ(grendal_init(a.h, r.r), 0);
    unsigned live = 0;
    while (live < a.h->model.properties().size() && a.h->model.properties()[live].kind != Property::LIVENESS)
        ++live;
    ASSERT_LT(live, a.h->model.properties().size());
    // One step with en = 1 as the loop: the counter needs four to come back.
    for (size_t limit : {size_t(1000), size_t(10)}) {
        script = Script();
        script.answer = 0;
        script.loop = 0;
        script.trace = {{2}};
        ASSERT_EQ(grendal_prove(a.h, live), 1);
        ASSERT_NE(a.h->simplifier, nullptr);
        a.h->simplifier->lasso_literal_limit = limit;
        int* w = grendal_witness(a.h);
        if (limit == 10) {
            EXPECT_EQ(w, nullptr);
            EXPECT_STREQ(grendal_last_error_message(a.h), "error computing witness");
            continue;
        }
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w[0], 0);  // the loop starts at step 0
        EXPECT_EQ(to_vec(w + 1).size(), 4u * 5 + 1);  // four full steps
        grendal_free(w);
    }
}

// One latch that stays 0, bad and constrained to be 1: no state meets the
// constraint, so the invariant is false, and the engines must say so in
// their certificate (it once came out as the clause "true").
TEST(GrendalCertificates, FalseInvariantUnderAConstraint) {
    for (const char* engine : {"ic3", "aic3", "avy"}) {
        ic3_test::Rec r;
        ASSERT_EQ(ic3_test::read_aag_text(r.r, "aag 1 0 1 0 0 1 1\n2 2\n2\n2\n"), nullptr);
        ic3_test::Handle h;
        ASSERT_EQ(grendal_init(h.h, r.r), 0);
        ASSERT_EQ(grendal_setopt(h.h, "-a", engine), 0);
        ASSERT_EQ(grendal_prove(h.h, 0), 0) << engine;
        int* w = grendal_witness(h.h);
        ASSERT_NE(w, nullptr) << engine;
        EXPECT_EQ(to_vec(w), (std::vector<int>{2, 0, 3, 0, 0})) << engine;
        std::string why;
        EXPECT_TRUE(ic3_test::check_invariant(r.r, w, &why)) << engine << ": " << why;
        grendal_free(w);
        EXPECT_EQ(grendal_check_witness(h.h), 1) << engine;
        std::ostringstream aag;
        ASSERT_EQ(grendal_witness_to_aiger_stream(h.h, aag), 0);
        EXPECT_EQ(aag.str(), "aag 0 0 0 1 0\n0\n") << engine;
    }
}

int bound_cb(int b, void* d) {
    *(int*)d = b;
    return 42;
}
std::vector<int> region_seen;
int region_cb(const int* cube, void*) {
    for (; *cube; ++cube) region_seen.push_back(*cube);
    return 1;
}

TEST_F(Grendal, CallbacksAndInitialClauses) {
    Handle a;
    Rec r;
    counter(r.r);
    ASSERT_EQ(grendal_init(a.h, r.r), 0);
    int seen = 0;
    grendal_set_search_bound_callback(a.h, bound_cb, &seen);
    grendal_set_param_region_callbacks(a.h, region_cb, nullptr, nullptr);
    int ic[] = {5, 6, 0, 3, 0, 0};
    ASSERT_EQ(grendal_set_initial_clauses(a.h, ic), 0);
    script = Script();
    region_seen.clear();
    ASSERT_EQ(grendal_prove(a.h, 0), 0);
    EXPECT_EQ(seen, 7);
    EXPECT_EQ(script.bound_seen, 42);
    EXPECT_EQ(region_seen, std::vector<int>{3});
    ASSERT_EQ(script.initial.size(), 2u);
    EXPECT_EQ(script.initial[0].size(), 2u);
    EXPECT_EQ(AigManager::var_index(script.initial[0][0]), 2);
    EXPECT_TRUE(AigManager::is_neg(script.initial[0][0]));
    // A second proof keeps callbacks and clauses; removing them works.
    script = Script();
    ASSERT_EQ(grendal_prove(a.h, 0), 0);
    EXPECT_EQ(script.initial.size(), 2u);
    EXPECT_EQ(script.bound_seen, 42);
    grendal_set_search_bound_callback(a.h, nullptr, nullptr);
    grendal_set_param_region_callbacks(a.h, nullptr, nullptr, nullptr);
    EXPECT_EQ(a.h->region_callback, nullptr);
    EXPECT_EQ(a.h->bound_callback, nullptr);
    script = Script();
    region_seen.clear();
    ASSERT_EQ(grendal_prove(a.h, 0), 0);
    EXPECT_EQ(script.bound_seen, -1);
    EXPECT_TRUE(region_seen.empty());
    char** st = grendal_stats(a.h);
    ASSERT_NE(st, nullptr);
    EXPECT_STREQ(st[2], "time");
    EXPECT_STREQ(st[3], "0.500");
    EXPECT_EQ(st[4], nullptr);
    for (int i = 0; i < 4; ++i) grendal_free(st[i]);
    grendal_free(st);
}

TEST_F(Grendal, CertificatesAndExport) {
    Handle a;
    Rec r;
    counter(r.r);
    ASSERT_EQ(grendal_init(a.h, r.r), 0);
    // A violated property: no certificate, no export.
    script = Script();
    script.answer = 0;
    script.trace = {{2}};
    ASSERT_EQ(grendal_prove(a.h, 0), 1);
    EXPECT_EQ(grendal_check_witness(a.h), -1);
    EXPECT_STREQ(grendal_last_error_message(a.h), "counterexample checking has not been implemented yet");
    std::ostringstream out;
    EXPECT_EQ(grendal_witness_to_aiger_stream(a.h, out), -1);
    EXPECT_STREQ(grendal_last_error_message(a.h), "invalid prover state");
    // Property 1 (latch z stays 0): the clause "not z" is an inductive
    // invariant; without it the certificate fails.
    struct Case {
        std::vector<std::vector<int>> inv;
        int valid;
    } cases[] = {{{{9}}, 1}, {{}, 0}, {{{9}, {5, 7}}, 0}, {{{9, 4}}, 0}};
    for (const auto& c : cases) {
        script = Script();
        script.invariant = c.inv;
        ASSERT_EQ(grendal_prove(a.h, 1), 0);
        EXPECT_EQ(grendal_check_witness(a.h), c.valid);
        // A second check (and a dump) of the same witness, now over the
        // loaded model's store, gives the same answer.
        EXPECT_EQ(grendal_check_witness(a.h), c.valid);
        EXPECT_EQ(grendal_dump_check_witness(a.h, "/dev/null"), 0);
        EXPECT_EQ(grendal_check_witness(a.h), c.valid);
        EXPECT_EQ(grendal_witness(a.h), nullptr);
        EXPECT_STREQ(grendal_last_error_message(a.h), "error computing witness");
    }
    char** st = grendal_stats(a.h);
    ASSERT_NE(st, nullptr);
    int n = 0;
    while (st[n]) grendal_free(st[n++]);
    grendal_free(st);
    EXPECT_EQ(n, 2 * 3);  // two engine pairs, the checker's time
    // Export: no clauses gives the constant true; one clause its circuit
    // over the record's variable indexes.
    script = Script();
    ASSERT_EQ(grendal_prove(a.h, 1), 0);
    std::ostringstream empty;
    ASSERT_EQ(grendal_witness_to_aiger_stream(a.h, empty), 0);
    EXPECT_EQ(empty.str(), "aag 0 0 0 1 0\n1\n");
    script = Script();
    script.invariant = {{9}};
    ASSERT_EQ(grendal_prove(a.h, 1), 0);
    std::ostringstream one;
    ASSERT_EQ(grendal_witness_to_aiger_stream(a.h, one), 0);
    EXPECT_EQ(one.str(), "aag 4 1 0 1 0\n8\n9\n");
    EXPECT_EQ(grendal_witness(a.h), nullptr);
    EXPECT_EQ(grendal_witness_to_aiger(a.h, "/nonexistent-dir/inv.aag"), -1);
    EXPECT_STREQ(grendal_last_error_message(a.h), "error opening /nonexistent-dir/inv.aag");
    FILE* f = tmpfile();
    EXPECT_EQ(grendal_witness_to_aiger_file(a.h, f), 0);
    fclose(f);
    // With "-reduce-inv" the export takes the engine's invariant as it is
    // (here with the redundant clause "not z or not b0"), while a witness
    // taken first is reduced, and the export then writes that one.
    grendal_setopt(a.h, "-reduce-inv", "1");
    for (bool witness_first : {false, true}) {
        script = Script();
        script.invariant = {{9}, {9, 5}};
        ASSERT_EQ(grendal_prove(a.h, 1), 0);
        if (witness_first) {
            int* w = grendal_witness(a.h);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(to_vec(w), (std::vector<int>{9, 0, 0}));
            grendal_free(w);
        }
        std::ostringstream inv;
        ASSERT_EQ(grendal_witness_to_aiger_stream(a.h, inv), 0);
        if (witness_first) {
            EXPECT_EQ(inv.str(), "aag 4 1 0 1 0\n8\n9\n");
        } else {
            EXPECT_NE(inv.str(), "aag 4 1 0 1 0\n8\n9\n");
            EXPECT_EQ(grendal_witness(a.h), nullptr);
        }
    }
}

}  // namespace

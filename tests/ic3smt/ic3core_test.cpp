// The generic IC3 engine driven by a minimal module set over Boolean
// models (a model is read as the values of the state variables, which is
// exact there): verdicts with certified witnesses under the generalisation
// variants, the frame limit, shortest counterexamples, the initial check,
// clauses handed in for frame 1, the obligation manager's hooks and the
// statistics.
#include "ic3smt/ic3core.h"
#include "ic3smt/ic3log.h"
#include "ic3smt/ic3sat.h"
#include "ic3smt/ic3solver.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/witnesschecker.h"
#include "smt/utils/logger.h"
#include "smt/utils/rusage.h"
#include "tests/ic3smt/ic3smt_fixture.h"

#include <functional>
#include <iostream>
#include <sstream>
#include <memory>
#include <random>

namespace trux::ic3::testing {
namespace {

// A 3-bit counter 0, 1, ..., 5, 0, ...: property 0 (never 6 or 7) holds
// but needs a strengthening, property 1 (never 5) fails after five steps,
// property 2 fails in the initial state. The input e, when set, makes the
// counter stay (so traces carry inputs).
const char *kMod6 = "(declare-fun b0 () Bool)(declare-fun b0n () Bool)"
                    "(declare-fun b1 () Bool)(declare-fun b1n () Bool)"
                    "(declare-fun b2 () Bool)(declare-fun b2n () Bool)(declare-fun e () Bool)"
                    "(define-fun .s0 () Bool (! b0 :next b0n))"
                    "(define-fun .s1 () Bool (! b1 :next b1n))"
                    "(define-fun .s2 () Bool (! b2 :next b2n))"
                    "(define-fun c5 () Bool (and b2 (not b1) b0))"
                    "(define-fun .i () Bool (! (and (not b0) (not b1) (not b2)) :init true))"
                    "(define-fun .t () Bool (! (ite e (and (= b0n b0) (= b1n b1) (= b2n b2))"
                    "  (and (= b0n (not b0)) (= b1n (and (xor b1 b0) (not c5)))"
                    "  (= b2n (and (xor b2 (and b1 b0)) (not c5))))) :trans true))"
                    "(define-fun .p0 () Bool (! (not (and b2 b1)) :invar-property 0))"
                    "(define-fun .p1 () Bool (! (not (and b2 b0)) :invar-property 1))"
                    "(define-fun .p2 () Bool (! b0 :invar-property 2))";

class TestInitializer : public IC3Initializer {
public:
    void operator()() override
    {
        IC3State &s = *state;
        ModelManager *m = s.model;
        delete s.solver;
        s.solver = IC3SolverFactory::get("parvend")->new_satsolver(m, s.options, true, false);
        s.init_label = s.solver->new_var();
        s.trans_label = s.solver->new_var();
        s.bad_label = s.solver->new_var();
        s.solver->add_formula(m->init(), s.init_label);
        s.solver->add_formula(m->trans(), s.trans_label);
        s.solver->add_formula(m->term_manager()->make_not(m->properties()[s.prop_idx].formula), s.bad_label);
        for (const Term_ *v : m->statevars()) s.solver->ensure_var(v);
        for (const Term_ *v : m->inputs()) s.solver->ensure_var(v);
        s.reset_frequency = 1000;
        s.cex.clear();
    }
};

class TestExtractor : public IC3ModelExtractor {
public:
    bool operator()(int k, Cube &cube, Cube &inputs) override
    {
        (void)k;
        auto read = [&](const std::vector<const Term_ *> &vars, Cube &out) {
            for (const Term_ *v : vars) {
                lbool b = state->solver->get_model_value(TheoryLit(v, false));
                if (b != l_Undef) out.push_back(TheoryLit(v, b == l_False));
            }
        };
        read(state->model->statevars(), cube);
        read(state->model->inputs(), inputs);
        std::sort(cube.begin(), cube.end(), cube_lt);
        return true;
    }
};

// The full state: one state, which has the step (or is bad).
class TestModelGeneralizer : public IC3ModelGeneralizer {
public:
    void operator()(int k, const Cube &cube, const Cube &inputs, const Cube *next, Cube &out) override
    {
        (void)k;
        (void)inputs;
        (void)next;
        out = cube;
        ++calls;
    }
    int calls = 0;
};

class NoCubeGeneralizer : public IC3CubeGeneralizer {
public:
    void operator()(Cube &cube, int &level) override
    {
        (void)cube;
        (void)level;
    }
};

class AcceptingCexHandler : public IC3CexHandler {
public:
    using IC3CexHandler::operator();
    bool operator()(ProofObligationQueue &queue) override
    {
        (void)queue;
        return true;
    }
};

class NoCubeBlocker : public IC3CubeBlocker {
public:
    bool operator()(const Cube &cube, int level) override
    {
        (void)cube;
        (void)level;
        return false;
    }
};

// Plain obligations, counting the hooks.
class CountingManager : public IC3ProofObligationManager {
public:
    ProofObligation *operator()(const Cube *cube, int level, int seq, ProofObligation *next) override
    {
        ++created;
        auto *o = new ProofObligation(cube, level, seq);
        o->next = next;
        return o;
    }
    lbool operator()(const ProofObligation *o, int k, Cube &cube, Cube &inputs, Cube &next) override
    {
        (void)o, (void)k, (void)cube, (void)inputs, (void)next;
        ++vetted;
        return l_False;
    }
    void operator()(const ProofObligation *o, int level) override
    {
        (void)o;
        EXPECT_GE(level, 1);
        ++blocked;
    }
    int created = 0, vetted = 0, blocked = 0;
};

class IC3CoreTest : public Ic3Fixture {
protected:
    void SetUp() override
    {
        load(kMod6);
        env->initialize(0);
        model = &env->model();
    }
    std::unique_ptr<IC3Core> core(IC3ProofObligationManager *pom = nullptr)
    {
        opts.update_options(0);
        return std::make_unique<IC3Core>(&log, model, &opts, &init, &extractor, &mgen, &cgen, &cex, &blocker, nullptr,
                                         pom);
    }
    // Proves the property and certifies the verdict's witness.
    lbool certified(IC3Core &c, int prop, Witness *trace_out = nullptr)
    {
        lbool r = c.prove(prop);
        WitnessChecker checker(model, IC3SolverFactory::get("parvend"));
        if (r == l_True) {
            Witness inv;
            EXPECT_TRUE(c.get_final_invariant(inv));
            EXPECT_TRUE(checker.check_safe(prop, inv));
        } else if (r == l_False) {
            Witness trace;
            EXPECT_EQ(c.get_counterexample_trace(trace), -1);
            EXPECT_TRUE(checker.check_unsafe(prop, trace));
            Witness inv;
            EXPECT_FALSE(c.get_final_invariant(inv));
            if (trace_out) *trace_out = trace;
        }
        return r;
    }

    ModelManager *model = nullptr;
    OptionsManager opts;
    // The engine's messages: section "IC3" on standard error, level 0.
    Logger log;
    struct LogSetup {
        explicit LogSetup(Logger &l)
        {
            l.set_stream(&std::cerr);
            l.enable_section("IC3");
        }
    } log_setup{log};
    TestInitializer init;
    TestExtractor extractor;
    TestModelGeneralizer mgen;
    NoCubeGeneralizer cgen;
    AcceptingCexHandler cex;
    NoCubeBlocker blocker;
};

TEST_F(IC3CoreTest, VerdictsUnderEveryGeneralization)
{
    struct Variant {
        const char *ctg, *relind, *maxiter, *approx;
    };
    for (const Variant &v : {Variant{"false", "true", "0", "0"}, Variant{"true", "true", "0", "0"},
                             Variant{"false", "false", "1", "0"}, Variant{"true", "true", "0", "1"},
                             Variant{"true", "false", "0", "0"}}) {
        opts.set_option("ic3core", "use_ctg", v.ctg);
        opts.set_option("ic3core", "use_relind", v.relind);
        opts.set_option("ic3core", "indgen_maxiter", v.maxiter);
        opts.set_option("ic3core", "solve_approx_limit", v.approx);
        std::string what = std::string("ctg ") + v.ctg + " relind " + v.relind + " maxiter " + v.maxiter;
        auto make = [&]() { return core(); };
        EXPECT_EQ(certified(*make(), 0), l_True) << what;
        Witness trace;
        EXPECT_EQ(certified(*make(), 1, &trace), l_False) << what;
        EXPECT_GE(trace.size(), 6u) << what;
        EXPECT_EQ(certified(*make(), 2, &trace), l_False) << what;
        EXPECT_EQ(trace.size(), 1u) << what;
    }
}

// A blocked cube whose core meets the initial states is repaired from the
// whole cube: c' is never true, so the core is {c}, which an initial state
// (a false) meets. Only a keeps the cube off the initial states: b0 and b1
// go, a stays, at the query's own level. The scan starts over after each
// removal, so a is asked about again each time: three times for a, once
// for each of b0 and b1.
TEST_F(IC3CoreTest, RepairKeepsTheLiteralsThatAvoidTheInitialStates)
{
    std::string text;
    for (const char *v : {"ra", "rb0", "rb1", "rc"}) {
        text += std::string("(declare-fun ") + v + " () Bool)(declare-fun " + v + "n () Bool)(define-fun ." + v +
                " () Bool (! " + v + " :next " + v + "n))";
    }
    text += "(define-fun .i () Bool (! (not ra) :init true))"
            "(define-fun .t () Bool (! (not rcn) :trans true))"
            "(define-fun .p () Bool (! (not (and ra rc)) :invar-property 0))";
    load(text);
    env->initialize(0);
    model = &env->model();
    auto c = core();
    c->initialize(0);
    c->new_frame();
    c->new_frame();
    Cube cube, expected;
    for (const Term_ *v : model->statevars()) {
        cube.push_back(TheoryLit(v, false));
        const std::string name(v->symbol->name);
        if (name == "ra" || name == "rc") expected.push_back(TheoryLit(v, false));
    }
    ASSERT_EQ(cube.size(), 4u);
    std::sort(expected.begin(), expected.end(), cube_lt);
    int before = c->state.num_solve_calls;
    Cube out;
    int level = 0;
    EXPECT_EQ(c->try_blocking(cube, 1, &out, &level, false, nullptr), l_Undef);
    std::sort(out.begin(), out.end(), cube_lt);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(level, 1);
    // Consecution and the initial-state check of the core ask the solver;
    // of the repair checks, those of cubes holding ra contradict the
    // initial formula's literal (not ra) and ask nothing, and the one left
    // asks once.
    EXPECT_EQ(c->state.num_solve_calls - before, 3);
}

// An initial-state query of the core is one precise query of the state,
// with every frame, the transition relation and the bad states off, unless
// an earlier refutation settles it: a cube holding every literal of a cube
// found disjoint from the initial states is disjoint too.
TEST_F(IC3CoreTest, InitialQueriesAskTheSolverUnlessARefutationSettlesThem)
{
    auto c = core();
    c->initialize(0);
    c->new_frame();
    const std::vector<const Term_ *> &v = model->statevars();
    ASSERT_EQ(v.size(), 3u);
    auto cube = [](std::vector<TheoryLit> lits) {
        std::sort(lits.begin(), lits.end(), cube_lt);
        return lits;
    };
    const TheoryLit b0(v[0], false), b1(v[1], false), b2(v[2], false);
    struct Query {
        Cube c;
        bool initial;
        int asked;
    } queries[] = {
        {cube({b0, ~b1}), false, 1}, {cube({b0, b2}), false, 0}, {cube({~b0, ~b1, ~b2}), true, 1},
        {cube({~b0, b1}), false, 1}, {cube({b1, b2}), false, 0}, {cube({~b2}), true, 1},
    };
    for (const Query &q : queries) {
        int before = c->state.num_solve_calls, sat = c->state.num_solve_sat_calls;
        EXPECT_EQ(c->is_initial(q.c), q.initial) << c->cube2str(q.c);
        EXPECT_EQ(c->state.num_solve_calls - before, q.asked) << c->cube2str(q.c);
        if (q.asked == 0) continue;
        EXPECT_EQ(c->state.num_solve_sat_calls - sat, q.initial ? 1 : 0);
        ASSERT_EQ(c->state.assumptions.size(), 3 + c->state.frame_labels.size() + q.c.size());
        EXPECT_EQ(c->state.assumptions[0], c->state.init_label);
        EXPECT_EQ(c->state.assumptions[1], ~c->state.trans_label);
        EXPECT_EQ(c->state.assumptions[2], ~c->state.bad_label);
    }
}

TEST_F(IC3CoreTest, ShortCounterexamplesFrameLimitAndStatistics)
{
    opts.set_option("ic3core", "short_cex", "true");
    auto c = core();
    Witness trace;
    ASSERT_EQ(certified(*c, 1, &trace), l_False);
    EXPECT_EQ(trace.size(), static_cast<size_t>(c->top() + 1));
    EXPECT_EQ(trace.size(), 6u);
    // A violating initial state: one step that also carries the input.
    c = core();
    ASSERT_EQ(certified(*c, 2, &trace), l_False);
    ASSERT_EQ(trace.size(), 1u);
    bool has_input = false;
    for (const TheoryLit &l : trace[0]) has_input |= l.atom() == model->inputs()[0];
    EXPECT_TRUE(has_input);

    opts.set_option("ic3core", "max_frames", "1");
    c = core();
    EXPECT_EQ(c->prove(0), l_Undef);
    EXPECT_EQ(c->state.frames.size(), 2u);

    opts.set_option("ic3core", "max_frames", "0");
    for (const char *ctg : {"false", "true"}) {
        opts.set_option("ic3core", "use_ctg", ctg);
        c = core();
        ASSERT_EQ(c->prove(0), l_True);
        Stats st = c->get_stats();
        bool has_ctg = false;
        for (const auto &kv : st) has_ctg |= kv.first == "num_added_ctgs" || kv.first == "ctg_time";
        EXPECT_EQ(has_ctg, std::string(ctg) == "true");
        EXPECT_EQ(st.front().first, "num_solve_calls");
        EXPECT_EQ(st.back().first, "prove_time");
    }
}

// The search-bound callback hears the last frame index before each new
// frame opens; what it answers does not stop the search.
TEST_F(IC3CoreTest, SearchBoundCallbackIsToldAndNotObeyed)
{
    struct Refusing : Prover::SearchBoundCallback {
        mutable std::vector<int> seen;
        bool operator()(int bound) const override
        {
            seen.push_back(bound);
            return false;
        }
    } cb;
    auto c = core();
    c->set_search_bound_callback(&cb);
    ASSERT_EQ(certified(*c, 0), l_True);
    ASSERT_FALSE(cb.seen.empty());
    for (size_t i = 0; i < cb.seen.size(); ++i) EXPECT_EQ(cb.seen[i], static_cast<int>(i));
    EXPECT_EQ(cb.seen.size() + 1, c->state.frames.size());
}

// The invariant of one run given to the next as clauses for frame 1: the
// next run proves the property at once, from the first propagation.
TEST_F(IC3CoreTest, InitialClausesAndObligationManager)
{
    auto first = core();
    ASSERT_EQ(first->prove(0), l_True);
    Witness inv;
    ASSERT_TRUE(first->get_final_invariant(inv));
    ASSERT_FALSE(inv.empty());

    CountingManager manager;
    auto second = core(&manager);
    second->set_initial_clauses(nullptr);
    EXPECT_TRUE(second->initial_clauses.empty());
    Witness given = inv;
    second->set_initial_clauses(&given);
    EXPECT_TRUE(given.empty());
    second->set_initial_clauses(nullptr);
    EXPECT_EQ(second->initial_clauses.size(), inv.size());
    EXPECT_EQ(certified(*second, 0), l_True);
    EXPECT_LE(second->state.frames.size(), 3u);
    EXPECT_TRUE(second->initial_clauses.empty());

    // Every obligation comes from the manager; every predecessor is vetted.
    auto third = core(&manager);
    EXPECT_EQ(certified(*third, 1), l_False);
    EXPECT_GT(manager.created, 0);
    EXPECT_GT(manager.vetted, 0);
    EXPECT_GT(manager.blocked, 0);
    // Without a live handler the caller's vector is left as it was.
    std::vector<const Term_ *> diverging = {model->statevars().front()};
    third->get_counterexample_diverging_vars(diverging);
    EXPECT_EQ(diverging, (std::vector<const Term_ *>{model->statevars().front()}));
}

// The initial-state test switches every frame clause off: a frame clause
// that excludes the initial state does not hide it.
TEST_F(IC3CoreTest, InitialStatesSeenThroughFrameClauses)
{
    auto c = core();
    c->initialize(0);
    c->new_frame();
    c->new_frame();
    const std::vector<const Term_ *> &v = model->statevars();
    ASSERT_EQ(v.size(), 3u);
    const TheoryLit b0(v[0], false), b1(v[1], false), b2(v[2], false);
    Cube zero{~b0, ~b1, ~b2};
    std::sort(zero.begin(), zero.end(), cube_lt);
    for (int i = 0; i <= 1; ++i) c->state.add_cube_as_clause(zero, ~c->state.frame_labels[i]);
    EXPECT_TRUE(c->is_initial(zero));
    EXPECT_TRUE(c->is_initial({~b2}));
    EXPECT_FALSE(c->is_initial({b1}));
}

// A counterexample handler that finds the initial candidate spurious and
// refines the model (here: the initial states become b0 ones, of which
// there are none) leaves no trace behind: the proof that follows hands
// out its invariant.
class RefiningCexHandler : public IC3CexHandler {
public:
    using IC3CexHandler::operator();
    bool operator()(ProofObligationQueue &queue) override
    {
        (void)queue;
        ++calls;
        const Term_ *b0 = state->model->statevars()[0];
        state->solver->add_formula(b0, state->init_label);
        return false;
    }
    int calls = 0;
};

TEST_F(IC3CoreTest, SpuriousInitialCandidateLeavesNoTrace)
{
    RefiningCexHandler refining;
    opts.update_options(0);
    IC3Core c(&log, model, &opts, &init, &extractor, &mgen, &cgen, &refining, &blocker);
    ASSERT_EQ(c.prove(2), l_True);
    EXPECT_EQ(refining.calls, 1);
    EXPECT_TRUE(c.state.cex.empty());
    Witness inv;
    EXPECT_TRUE(c.get_final_invariant(inv));
    Witness trace;
    EXPECT_EQ(c.get_counterexample_trace(trace), -2);
}

class FigurePrinter : public IC3ProgressPrinter {
public:
    void operator()(Logger &line) override { line << " {7}"; }
};

// The progress line (active cubes per frame from frame 1, with the
// prover's own figures) and the invariant read from the frames: the
// clauses above the first empty frame, none after a counterexample.
TEST_F(IC3CoreTest, ProgressLineAndInvariantFromFrames)
{
    FigurePrinter printer;
    IC3Core c(&log, model, &opts, &init, &extractor, &mgen, &cgen, &cex, &blocker, nullptr, nullptr, &printer);
    TheoryLit a(model->statevars()[0], false), b(model->statevars()[1], false);
    auto frame = [&](std::vector<Cube> cubes, size_t inactive) {
        std::vector<FrameCube> f;
        for (Cube &cube : cubes) f.emplace_back(cube);
        for (size_t i = 0; i < inactive; ++i) f[i].active = false;
        c.state.frames.push_back(f);
        c.state.frame_inactive.push_back(inactive);
    };
    frame({{a}}, 0);
    frame({{a}, {b}, {~a}}, 1);
    frame({}, 0);
    frame({{a}, {b}, {~a}, {~b}, {a, b}, {~a, b}}, 1);
    std::ostringstream err;
    std::streambuf *old = std::cerr.rdbuf(err.rdbuf());
    log.set_verbosity(2);
    c.print_frames(3);
    log.set_verbosity(3);
    c.print_frames(3);
    c.print_frames(0);
    std::cerr.rdbuf(old);
    EXPECT_EQ(err.str(), "   3 : 2 0 5 {7}\n ... : 2 0 5 {7}\n");

    Witness inv{{a}};
    ASSERT_TRUE(c.get_final_invariant(inv));
    // The given vector is appended to; the active cubes of frame 3 as clauses.
    ASSERT_EQ(inv.size(), 6u);
    EXPECT_EQ(inv[1], Cube{~b});
    EXPECT_EQ(inv[5], (Cube{a, ~b}));
    c.state.cex.push_back({a});
    Witness none;
    EXPECT_FALSE(c.get_final_invariant(none));
    EXPECT_TRUE(none.empty());
}

// A back end with scripted answers that records how it was asked.
class ScriptedSolver : public IC3SatSolver {
public:
    TheoryLit new_var() override { return TheoryLit(); }
    void add_formula(const Term_ *, TheoryLit) override {}
    const void *add_clause(const std::vector<TheoryLit> &) override { return nullptr; }
    bool solve(const std::vector<TheoryLit> &) override
    {
        ++precise;
        return precise_answer;
    }
    lbool solve_approx(const std::vector<TheoryLit> &, uint64_t limit) override
    {
        last_limit = limit;
        ++approx;
        return approx_answer;
    }
    void enable_model(bool yes) override { model_on = yes; }
    lbool get_model_value(TheoryLit) override { return l_Undef; }
    void get_unsat_core(hsh::HashSet<TheoryLit> &) override {}
    void reset_heuristics() override {}
    void begin_temp_clauses() override {}
    void end_temp_clauses() override {}
    void begin_perm_clauses() override {}
    void end_perm_clauses() override {}
    void begin_gc_clauses(TheoryLit) override {}
    const void *gc_mark_clause(const void *, const std::vector<TheoryLit> *, bool) override { return nullptr; }
    TheoryLit end_gc_clauses() override { return TheoryLit(); }
    bool build_smt_model() override { return false; }
    const Term_ *get_smt_model_value(const Term_ *) override { return nullptr; }
    bool has_var(const Term_ *) override { return true; }
    void ensure_var(const Term_ *) override {}

    bool precise_answer = false;
    lbool approx_answer = l_Undef;
    int precise = 0, approx = 0;
    uint64_t last_limit = 0;
    bool model_on = false;
};

// The state's query: which back-end call answers it, whether a model is
// asked for, and the counters its answer goes to (an undecided
// approximate query counts as satisfiable).
TEST_F(IC3CoreTest, StateQueriesAndTheirCounters)
{
    struct Case {
        bool approx;
        const char *limit;
        bool precise_answer;
        lbool approx_answer;
        bool result, used_precise, model_on;
    } cases[] = {
        {false, "5", true, l_False, true, true, true},     {false, "5", false, l_True, false, true, true},
        {true, "0", true, l_False, true, true, false},      {true, "0", false, l_True, false, true, false},
        {true, "5", false, l_Undef, true, false, false},    {true, "5", false, l_True, true, false, false},
        {true, "5", true, l_False, false, false, false},
    };
    for (const Case &c : cases) {
        opts.set_option("ic3core", "solve_approx_limit", c.limit);
        opts.update_options(0);
        IC3State st;
        st.options = &opts;
        auto *solver = new ScriptedSolver;
        st.solver = solver;
        solver->precise_answer = c.precise_answer;
        solver->approx_answer = c.approx_answer;
        std::string what = std::string("approx ") + (c.approx ? "on" : "off") + " limit " + c.limit;
        EXPECT_EQ(st.solve({}, c.approx), c.result) << what;
        EXPECT_EQ(solver->precise, c.used_precise ? 1 : 0) << what;
        EXPECT_EQ(solver->approx, c.used_precise ? 0 : 1) << what;
        if (!c.used_precise) {
            EXPECT_EQ(solver->last_limit, 5u) << what;
        }
        EXPECT_EQ(solver->model_on, c.model_on) << what;
        EXPECT_EQ(st.num_solve_calls, 1) << what;
        EXPECT_EQ(st.num_solve_sat_calls, c.result ? 1 : 0) << what;
        EXPECT_EQ(st.num_solve_unsat_calls, c.result ? 0 : 1) << what;
        // Statistics of another run add up.
        IC3State sum;
        sum.num_solve_calls = 2;
        sum.update_stats(st);
        EXPECT_EQ(sum.num_solve_calls, 3);
        EXPECT_EQ(sum.num_solve_sat_calls, st.num_solve_sat_calls);
    }
}

// The model generalizer adds its time to generalize_model_time also when
// a solver exception ends it (a back end whose check spends some CPU time
// and throws).
TEST_F(IC3CoreTest, ModelGeneralizationTimeCountsWhenTheSolverThrows)
{
    struct ThrowingSolver : ScriptedSolver {
        bool solve(const std::vector<TheoryLit> &) override
        {
            double t0 = get_cpu_time_sec();
            while (get_cpu_time_sec() - t0 < 0.01) {
            }
            throw Exception("solver failure");
        }
    };
    opts.update_options(0);
    IC3State st;
    st.options = &opts;
    st.model = model;
    st.solver = new ThrowingSolver;
    st.prop = model->properties()[0].formula;
    IC3SatModelGeneralizer gen;
    gen.init(&st);
    Cube out;
    EXPECT_THROW(gen(1, {TheoryLit(model->statevars()[0], false)}, {}, nullptr, out), Exception);
    EXPECT_GE(st.generalize_model_time, 0.009);
}

// Subsumption of frame cubes (the signature pre-check included), the chain
// length of obligations, the queue order and the text of a cube.
TEST_F(IC3CoreTest, FrameCubesObligationsAndCubeText)
{
    const std::vector<const Term_ *> &v = model->statevars();
    const TheoryLit b0(v[0], false), b1(v[1], false), b2(v[2], false);
    struct Case {
        Cube general, specific;
        bool subsumes;
    } cases[] = {
        {{b0, b1}, {b0, b1}, true}, {{b0}, {b0, b1}, true}, {{b0, b1}, {b0}, false},
        {{}, {b0}, true},           {{}, {}, true},         {{b0}, {}, false},
        {{b0}, {~b0, b1}, false},   {{b2}, {b0, b1}, false},
    };
    for (const Case &c : cases) {
        FrameCube g(c.general), o(c.specific);
        EXPECT_EQ(g.subsumes(o), c.subsumes) << cube2str(model, c.general) << " " << cube2str(model, c.specific);
    }
    // A signature bit missing from the other cube answers at once, whatever
    // the literals say.
    FrameCube g(Cube{b2}), o(Cube{b2, b0});
    o.sig = 0;
    EXPECT_FALSE(g.subsumes(o));
    EXPECT_TRUE(FrameCube(Cube{b0, b1}).debug_check_good() == cube_lt(b0, b1));
    EXPECT_FALSE(FrameCube(Cube{b0, b0}).debug_check_good());

    Cube c0{b0};
    ProofObligation root(&c0, 3, 0), mid(&c0, 2, 1), leaf(&c0, 1, 2);
    mid.next = &root;
    leaf.next = &mid;
    EXPECT_EQ(root.length(), 1);
    EXPECT_EQ(leaf.length(), 3);
    ProofObligation same_level(&c0, 1, 5);
    ProofObligationQueue q;
    for (ProofObligation *o : {&root, &leaf, &mid, &same_level}) q.push(o);
    std::vector<ProofObligation *> order;
    for (; !q.empty(); q.pop()) order.push_back(q.top());
    EXPECT_EQ(order, (std::vector<ProofObligation *>{&same_level, &leaf, &mid, &root}));

    const std::string id = std::to_string(v[0]->id);
    EXPECT_EQ(cube2str(model, {~b0}), "[ ~" + id + "{b0} ]");
    EXPECT_EQ(cube2str(model, {}), "[ ]");
    std::ostringstream list;
    std::vector<Cube> cubes{{b0}, {}};
    list << outcubelist{model, &cubes};
    EXPECT_EQ(list.str(), "[\n   [ " + id + "{b0} ]\n   [ ]\n]");
}

// Pushing forward stops below the frame under the top, the top level of a
// blocking query that uses no frame, relative induction's activation
// variables, propagation with two frames, and the collection of empty
// frames by every added cube.
TEST_F(IC3CoreTest, FramesPushingAndBlockingLevels)
{
    std::string text;
    for (const char *v : {"ra", "rc"}) {
        text += std::string("(declare-fun ") + v + " () Bool)(declare-fun " + v + "n () Bool)(define-fun ." + v +
                " () Bool (! " + v + " :next " + v + "n))";
    }
    text += "(define-fun .i () Bool (! (not rc) :init true))"
            "(define-fun .t () Bool (! (not rcn) :trans true))"
            "(define-fun .p () Bool (! (not (and ra rc)) :invar-property 0))";
    load(text);
    env->initialize(0);
    model = &env->model();
    TheoryLit rc;
    for (const Term_ *t : model->statevars()) {
        if (std::string(t->symbol->name) == "rc") rc = TheoryLit(t, false);
    }
    for (bool relind : {true, false}) {
        opts.set_option("ic3core", "use_relind", relind ? "true" : "false");
        auto c = core();
        c->initialize(0);
        c->new_frame();
        c->new_frame();
        // N = 1: nothing to push, no propagation.
        Cube cube{rc};
        int level = 0;
        int tries = c->state.num_try_blocking;
        c->push_forward(cube, level);
        EXPECT_EQ(c->state.num_try_blocking, tries);
        EXPECT_FALSE(c->propagate_blocked_cubes());
        c->new_frame();
        c->new_frame();
        // N = 3: a cube at level 1 is tried at level 2 only (where it is
        // blocked everywhere, so the query reports the top frame).
        level = 1;
        tries = c->state.num_try_blocking;
        c->push_forward(cube, level);
        EXPECT_EQ(c->state.num_try_blocking - tries, 1);
        EXPECT_EQ(level, 3);
        uint64_t act = c->state.num_act_vars;
        Cube out;
        int out_level = -7;
        EXPECT_EQ(c->try_blocking(cube, 2, &out, &out_level, false, nullptr), l_Undef);
        EXPECT_EQ(out, cube);
        EXPECT_EQ(out_level, 3);
        EXPECT_EQ(c->state.num_act_vars - act, relind ? 1u : 0u);
        // Frames 1 to 3 are empty: each is collected on the way.
        int gcs = c->state.num_gc_frame;
        c->add_blocked_cube(cube, 3);
        EXPECT_EQ(c->state.num_gc_frame - gcs, 3);
        EXPECT_EQ(c->state.frames[3].size(), 1u);
        EXPECT_EQ(c->state.num_added_cubes, 1);
        // Frame 1 is empty: the first propagation finds the fixpoint.
        EXPECT_TRUE(c->propagate_blocked_cubes());
        Witness inv;
        EXPECT_TRUE(c->get_final_invariant(inv));
        EXPECT_EQ(inv, (Witness{{~rc}}));
    }
}

// A new cube makes the weaker cubes of the frames up to its level
// inactive; a frame is collected once at least half of its cubes are
// inactive (the survivors keep their order), and not before.
TEST_F(IC3CoreTest, SubsumedCubesAreCollectedOnceHalfTheFrameIsInactive)
{
    const std::vector<const Term_ *> &v = model->statevars();
    const TheoryLit b0(v[0], false), b1(v[1], false), b2(v[2], false);
    auto c = core();
    c->initialize(0);
    c->new_frame();
    c->new_frame();
    c->new_frame();
    for (const Cube &q : {Cube{b0, b1}, Cube{b1, b2}, Cube{b0, ~b2}, Cube{~b1, b2}}) c->add_blocked_cube(q, 1);
    ASSERT_EQ(c->state.frames[1].size(), 4u);
    // Frame 2 is empty and collected; nothing in frame 1 is weaker.
    int gcs = c->state.num_gc_frame;
    c->add_blocked_cube({b0, b1, b2}, 2);
    EXPECT_EQ(c->state.num_subsumed_cubes, 0);
    EXPECT_EQ(c->state.num_gc_frame - gcs, 1);
    // One of five inactive: frame 1 stays as it is.
    c->add_blocked_cube({~b2}, 1);
    EXPECT_EQ(c->state.num_subsumed_cubes, 1);
    EXPECT_EQ(c->state.frame_inactive[1], 1u);
    EXPECT_EQ(c->state.frames[1].size(), 5u);
    EXPECT_EQ(c->state.num_gc_frame - gcs, 1);
    // b0 at level 2: {b0, b1} in frame 1 (two of five inactive, kept) and
    // {b0, b1, b2} in frame 2 (collected, b0 then added there).
    c->add_blocked_cube({b0}, 2);
    EXPECT_EQ(c->state.num_subsumed_cubes, 3);
    EXPECT_EQ(c->state.num_gc_frame - gcs, 2);
    EXPECT_EQ(c->state.frame_inactive[1], 2u);
    ASSERT_EQ(c->state.frames[2].size(), 1u);
    EXPECT_EQ(c->state.frames[2][0].lits, Cube{b0});
    // b2 at level 1 makes four of five inactive: frame 1 is collected, the
    // active cube stays, the new one follows.
    c->add_blocked_cube({b2}, 1);
    EXPECT_EQ(c->state.num_subsumed_cubes, 5);
    EXPECT_EQ(c->state.num_gc_frame - gcs, 3);
    EXPECT_EQ(c->state.frame_inactive[1], 0u);
    std::vector<Cube> left;
    for (const FrameCube &fc : c->state.frames[1]) left.push_back(fc.lits);
    EXPECT_EQ(left, (std::vector<Cube>{{~b2}, {b2}}));
}

// Both generalisations keep a literal whose removal meets the initial
// states (a: the initial states have a false), drop the others, and leave
// every literal of the cube they were handed with a false flag in the
// required map. Every bit keeps its value, so a cube off the initial
// states is blocked at every level.
TEST_F(IC3CoreTest, GeneralizationKeepsTheInitialStateLiteralsAndClearsTheFlags)
{
    std::string text;
    for (const char *v : {"ga", "gb", "gc"}) {
        text += std::string("(declare-fun ") + v + " () Bool)(declare-fun " + v + "n () Bool)(define-fun ." + v +
                " () Bool (! " + v + " :next " + v + "n))";
    }
    text += "(define-fun .i () Bool (! (not ga) :init true))"
            "(define-fun .t () Bool (! (and (= gan ga) (= gbn gb) (= gcn gc)) :trans true))"
            "(define-fun .p () Bool (! (not (and ga gb gc)) :invar-property 0))";
    load(text);
    env->initialize(0);
    model = &env->model();
    TheoryLit a, b, cc;
    for (const Term_ *t : model->statevars()) {
        std::string name = t->symbol->name;
        if (name == "ga") a = TheoryLit(t, false);
        if (name == "gb") b = TheoryLit(t, false);
        if (name == "gc") cc = TheoryLit(t, false);
    }
    for (bool ctg : {false, true}) {
        auto c = core();
        c->initialize(0);
        c->new_frame();
        c->new_frame();
        Cube cube{a, b, cc};
        std::sort(cube.begin(), cube.end(), cube_lt);
        const Cube given = cube;
        int level = 1;
        if (ctg) c->generalize_ctg(cube, level, 1);
        else c->generalize(cube, level);
        EXPECT_EQ(cube, (Cube{a})) << "ctg " << ctg;
        EXPECT_GE(level, 1) << "ctg " << ctg;
        for (const TheoryLit &l : given) {
            auto it = c->required.find(l);
            ASSERT_TRUE(it != c->required.end()) << "ctg " << ctg;
            EXPECT_FALSE(it->second) << "ctg " << ctg;
        }
        // A cube of one literal is left as it is.
        Cube one{a};
        level = 1;
        if (ctg) c->generalize_ctg(one, level, 1);
        else c->generalize(one, level);
        EXPECT_EQ(one, (Cube{a})) << "ctg " << ctg;
    }
}

// Random Boolean systems (3 to 5 state bits and an input; each next bit a
// random function of the state and the input that mostly keeps the bit,
// some bits fixed initially, a property clause over two bits) decided by
// the core under the generalisation variants (plain, with counterexamples
// to generalisation, without relative induction with shortest
// counterexamples and one drop, and that with counterexamples to
// generalisation), by the Boolean prover under the same
// options, and by an explicit search of the reachable states. Every verdict must agree and its witness pass the
// witness checker.
TEST_F(IC3CoreTest, RandomBooleanSystemsAgreeWithExplicitSearch)
{
    std::mt19937 rng(20261220);
    int decided[2] = {0, 0};
    for (int sys = 0; sys < 120; ++sys) {
        int n = 3 + static_cast<int>(rng() % 3);
        int rows = 2 << n;
        std::vector<std::vector<bool>> table(n, std::vector<bool>(rows));
        for (int b = 0; b < n; ++b) {
            for (int r = 0; r < rows; ++r) table[b][r] = rng() % 10 < 7 ? ((r >> b) & 1) != 0 : rng() % 2 == 0;
        }
        std::vector<int> init(n);
        for (int b = 0; b < n; ++b) init[b] = rng() % 3 == 0 ? -1 : static_cast<int>(rng() % 2);
        int p0 = static_cast<int>(rng() % n), p1 = static_cast<int>(rng() % n);
        bool s0 = rng() % 2 == 0, s1 = rng() % 2 == 0;
        auto holds = [&](int st) { return (((st >> p0) & 1) != 0) == s0 || (((st >> p1) & 1) != 0) == s1; };

        // The explicit search.
        std::vector<bool> seen(1 << n);
        std::vector<int> todo;
        for (int st = 0; st < (1 << n); ++st) {
            bool ok = true;
            for (int b = 0; b < n; ++b) ok &= init[b] < 0 || ((st >> b) & 1) == init[b];
            if (ok) {
                seen[st] = true;
                todo.push_back(st);
            }
        }
        bool violated = false;
        while (!todo.empty()) {
            int st = todo.back();
            todo.pop_back();
            violated |= !holds(st);
            for (int e = 0; e < 2; ++e) {
                int r = st | (e << n), nx = 0;
                for (int b = 0; b < n; ++b) nx |= table[b][r] ? 1 << b : 0;
                if (!seen[nx]) {
                    seen[nx] = true;
                    todo.push_back(nx);
                }
            }
        }

        // The system as VMT: each next bit an if-then-else tree over the
        // input and the state bits.
        std::string v;
        auto bit = [](int b) { return "b" + std::to_string(b); };
        for (int b = 0; b < n; ++b) {
            v += "(declare-fun " + bit(b) + " () Bool)(declare-fun " + bit(b) + "n () Bool)";
            v += "(define-fun .s" + std::to_string(b) + " () Bool (! " + bit(b) + " :next " + bit(b) + "n))";
        }
        v += "(declare-fun e () Bool)";
        std::function<std::string(int, int, int)> tree = [&](int b, int var, int r) -> std::string {
            if (var < 0) return table[b][r] ? "true" : "false";
            std::string name = var == n ? "e" : bit(var);
            return "(ite " + name + " " + tree(b, var - 1, r | (1 << var)) + " " + tree(b, var - 1, r) + ")";
        };
        std::string in = "(and true", tr = "(and true";
        for (int b = 0; b < n; ++b) {
            if (init[b] >= 0) in += init[b] ? " " + bit(b) : " (not " + bit(b) + ")";
            tr += " (= " + bit(b) + "n " + tree(b, n, 0) + ")";
        }
        v += "(define-fun .i () Bool (! " + in + ") :init true))";
        v += "(define-fun .t () Bool (! " + tr + ") :trans true))";
        auto lit = [&](int b, bool sgn) { return sgn ? bit(b) : "(not " + bit(b) + ")"; };
        v += "(define-fun .p () Bool (! (or " + lit(p0, s0) + " " + lit(p1, s1) + ") :invar-property 0))";
        load(v);
        env->initialize(0);
        model = &env->model();
        // Variant 3 joins counterexamples to generalisation without relative
        // induction, where a counterexample can hold the whole candidate
        // (system 17 met it).
        for (int variant = 0; variant < 4; ++variant) {
            opts.set_option("ic3core", "use_ctg", variant == 1 || variant == 3 ? "true" : "false");
            opts.set_option("ic3core", "use_relind", variant >= 2 ? "false" : "true");
            opts.set_option("ic3core", "short_cex", variant >= 2 ? "true" : "false");
            opts.set_option("ic3core", "indgen_maxiter", variant >= 2 ? "1" : "0");
            lbool r = certified(*core(), 0);
            ASSERT_EQ(r, violated ? l_False : l_True) << "system " << sys << " variant " << variant << "\n" << v;
            // The Boolean prover: the same loop over its own modules
            // (models shrunk by unsat cores, chains replayed).
            IC3Sat prover(nullptr, model, &opts);
            r = prover.prove(0);
            ASSERT_EQ(r, violated ? l_False : l_True) << "IC3Sat, system " << sys << " variant " << variant;
            WitnessChecker checker(model, IC3SolverFactory::get("parvend"));
            Witness w;
            if (r == l_True) {
                ASSERT_TRUE(prover.get_final_invariant(w));
                EXPECT_TRUE(checker.check_safe(0, w)) << "system " << sys;
            } else {
                ASSERT_EQ(prover.get_counterexample_trace(w), -1);
                EXPECT_TRUE(checker.check_unsafe(0, w)) << "system " << sys;
            }
        }
        ++decided[violated];
    }
    // Both answers occur often enough to mean something.
    EXPECT_GT(decided[0], 20);
    EXPECT_GT(decided[1], 20);
}

} // namespace
} // namespace trux::ic3::testing

// The Boolean IC3 prover: which models reach it, its verdicts and witnesses
// under its options, liveness limits, and clauses handed to a later run;
// and the minimisation of refinement predicates.
#include "ic3smt/ic3sat.h"
#include "ic3smt/ic3solver.h"
#include "ic3smt/ic3smt.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/predrefminimizer.h"
#include "ic3smt/smtabstractor.h"
#include "ic3smt/unroller.h"
#include "ic3smt_fixture.h"

#include <algorithm>
#include <stdexcept>
#include <memory>

namespace trux::ic3::testing {

namespace {

// A 3-bit counter 0, 1, ..., 5, 0, ...: 6 and 7 are unreachable (property
// 0 needs a strengthening: 6 leads to 7), 5 is reached after five steps
// (property 1 fails), and property 2 fails in the initial state.
const char *kMod6 = "(declare-fun b0 () Bool)(declare-fun b0n () Bool)"
                    "(declare-fun b1 () Bool)(declare-fun b1n () Bool)"
                    "(declare-fun b2 () Bool)(declare-fun b2n () Bool)"
                    "(define-fun .s0 () Bool (! b0 :next b0n))"
                    "(define-fun .s1 () Bool (! b1 :next b1n))"
                    "(define-fun .s2 () Bool (! b2 :next b2n))"
                    "(define-fun c5 () Bool (and b2 (not b1) b0))"
                    "(define-fun .i () Bool (! (and (not b0) (not b1) (not b2)) :init true))"
                    "(define-fun .t () Bool (! (and (= b0n (not b0)) (= b1n (and (xor b1 b0) (not c5)))"
                    "  (= b2n (and (xor b2 (and b1 b0)) (not c5)))) :trans true))"
                    "(define-fun .p0 () Bool (! (not (and b2 b1)) :invar-property 0))"
                    "(define-fun .p1 () Bool (! (not (and b2 b0)) :invar-property 1))"
                    "(define-fun .p2 () Bool (! b0 :invar-property 2))";

// p alternates: F G p fails (every other state), F G (p or q) holds (q
// stays true from the second state on).
const char *kAlternating = "(declare-fun p () Bool)(declare-fun pn () Bool)"
                           "(declare-fun q () Bool)(declare-fun qn () Bool)"
                           "(define-fun .s0 () Bool (! p :next pn))"
                           "(define-fun .s1 () Bool (! q :next qn))"
                           "(define-fun .i () Bool (! (and p (not q)) :init true))"
                           "(define-fun .t () Bool (! (and (= pn (not p)) qn) :trans true))"
                           "(define-fun .l0 () Bool (! p :live-property 0))"
                           "(define-fun .l1 () Bool (! (or p q) :live-property 1))";

class IC3SatTest : public Ic3Fixture {
protected:
    void start(const char *vmt, std::initializer_list<std::pair<const char *, const char *>> options)
    {
        load(vmt);
        env->set_option("ic3core.debug_check_witness", "true");
        for (const auto &o : options) env->set_option(o.first, o.second);
        env->initialize(0);
    }
    bool boolean_prover()
    {
        for (const auto &s : env->stats()) {
            if (s.first == "num_try_blocking") return true;
        }
        return false;
    }
    // The code of the error the proof ends with (0: none).
    int failing_prove(int prop, std::string *msg)
    {
        try {
            env->prove(prop);
        } catch (Prover::error &e) {
            *msg = e.what();
            return e.code();
        }
        return 0;
    }
};

} // namespace

TEST_F(IC3SatTest, FactoryChoosesTheBooleanProverForBooleanModels)
{
    load(kMod6);
    env->initialize(0);
    OptionsManager opts;
    for (int mode : {0, 1, 5}) {
        std::unique_ptr<Prover> p(new_ic3_prover(&env->logger(), &env->model(), &opts, mode));
        EXPECT_NE(dynamic_cast<IC3Sat *>(p.get()), nullptr) << "mode " << mode;
    }
    std::unique_ptr<Prover> bmc(new_ic3_prover(&env->logger(), &env->model(), &opts, 4));
    EXPECT_EQ(dynamic_cast<IC3Sat *>(bmc.get()), nullptr);
    // Only the variables of the initial formula and the transition relation
    // count: an idle integer state variable leaves the model Boolean (and
    // the Boolean prover's verdicts and witnesses right); one that the
    // transition relation moves makes it a theory model.
    const std::string idle =
        std::string(kMod6) + "(declare-fun z () Int)(declare-fun zn () Int)(define-fun .z () Int (! z :next zn))";
    load(idle);
    env->set_option("ic3core.debug_check_witness", "true");
    env->initialize(0);
    std::unique_ptr<Prover> sat(new_ic3_prover(&env->logger(), &env->model(), &opts, 0));
    EXPECT_NE(dynamic_cast<IC3Sat *>(sat.get()), nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(env->prove(i), i == 0) << i;
        EXPECT_EQ(env->witness().size(), i == 1 ? 6u : 1u) << i;
    }
    load(idle + "(define-fun .tz () Bool (! (= zn (+ z 1)) :trans true))");
    env->initialize(0);
    std::unique_ptr<Prover> smt(new_ic3_prover(&env->logger(), &env->model(), &opts, 0));
    EXPECT_EQ(dynamic_cast<IC3Sat *>(smt.get()), nullptr);
    EXPECT_NE(dynamic_cast<IC3Smt *>(smt.get()), nullptr);
}

// Every setting proves the unreachable states, refutes the reachable one
// with a trace of six states, and refutes the initial state with one
// state; the environment checks every witness.
TEST_F(IC3SatTest, VerdictsAndWitnessesUnderOptions)
{
    std::vector<std::vector<std::pair<const char *, const char *>>> settings = {
        {},
        {{"ic3core.use_ctg", "true"}},
        {{"ic3core.short_cex", "true"}},
        {{"ic3core.use_relind", "false"}},
        {{"ic3core.genmodel_maxfail", "0"}},
        {{"ic3core.genmodel_maxiter", "1"}},
        {{"ic3core.indgen_maxiter", "1"}},
        {{"ic3core.solve_approx_limit", "1"}},
        {{"ic3core.solve_approx_limit", "1"}, {"ic3core.use_ctg", "true"}},
    };
    for (const auto &s : settings) {
        load(kMod6);
        env->set_option("ic3core.debug_check_witness", "true");
        for (const auto &o : s) env->set_option(o.first, o.second);
        env->initialize(0);
        SCOPED_TRACE(s.empty() ? "defaults" : s[0].first);
        ASSERT_TRUE(env->prove(0));
        EXPECT_TRUE(boolean_prover());
        EXPECT_FALSE(env->witness().empty());
        ASSERT_FALSE(env->prove(1));
        const Witness &w = env->witness();
        ASSERT_EQ(w.size(), 6u);
        EXPECT_EQ(w.back().size(), 3u);  // full states
        ASSERT_FALSE(env->prove(2));
        EXPECT_EQ(env->witness().size(), 1u);
    }
}

// The trace of a stored chain: the initial formula, each cube at its step
// and the transitions between, read off a fresh back end. A chain of one
// state shows the state variables (here b0, b1, b2: d and the input are
// free there); a longer chain shows each stored cube followed by the
// inputs at its step (none at the last one, which no transition reads).
// Nothing is appended without a stored chain.
TEST_F(IC3SatTest, TraceOfTheStoredChain)
{
    load("(declare-fun b0 () Bool)(declare-fun b0n () Bool)(declare-fun b1 () Bool)(declare-fun b1n () Bool)"
         "(declare-fun d () Bool)(declare-fun dn () Bool)(declare-fun e () Bool)"
         "(define-fun .s0 () Bool (! b0 :next b0n))(define-fun .s1 () Bool (! b1 :next b1n))"
         "(define-fun .s2 () Bool (! d :next dn))"
         "(define-fun .i () Bool (! (and (not b0) (not b1)) :init true))"
         "(define-fun .t () Bool (! (and (= b0n (not b0)) (= b1n (xor b1 b0)) (= dn e)) :trans true))"
         "(define-fun .p () Bool (! (not (and b0 b1)) :invar-property 0))");
    env->initialize(0);
    ModelManager *model = &env->model();
    OptionsManager opts;
    IC3State st;
    st.model = model;
    st.options = &opts;
    IC3SatCexHandler handler(IC3SolverFactory::get(&opts));
    handler.init(&st);
    const Term_ *b0 = bvar("b0"), *b1 = bvar("b1"), *e = bvar("e");
    Witness trace{{TheoryLit(e, false)}};
    EXPECT_EQ(handler(trace), -2);
    EXPECT_EQ(trace.size(), 1u);

    trace.clear();
    st.cex = {{TheoryLit(b1, true)}};
    EXPECT_EQ(handler(trace), -1);
    ASSERT_EQ(trace.size(), 1u);
    Cube state0{TheoryLit(b0, true), TheoryLit(b1, true)};
    EXPECT_EQ(trace[0], state0);

    trace.clear();
    Cube c0{TheoryLit(b0, true)}, c1{TheoryLit(b0, false), TheoryLit(b1, true)}, c2{TheoryLit(b1, false)},
        c3{TheoryLit(b0, false), TheoryLit(b1, false)};
    st.cex = {c0, c1, c2, c3};
    EXPECT_EQ(handler(trace), -1);
    ASSERT_EQ(trace.size(), 4u);
    for (size_t i = 0; i < trace.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_GE(trace[i].size(), st.cex[i].size());
        EXPECT_TRUE(std::equal(st.cex[i].begin(), st.cex[i].end(), trace[i].begin()));
        Cube rest(trace[i].begin() + static_cast<long>(st.cex[i].size()), trace[i].end());
        EXPECT_EQ(rest.size(), i + 1 < trace.size() ? 1u : 0u);
        for (const TheoryLit &l : rest) EXPECT_EQ(l.atom(), e);
    }
}

// The Boolean modules on a run state of their own: the mod-6 counter
// under the initializer, the extractor, the literal order and the model
// generalizer, each check counted by the state.
class IC3SatModulesTest : public IC3SatTest {
protected:
    void SetUp() override
    {
        load(kMod6);
        env->initialize(0);
        st.model = &env->model();
        st.options = &opts;
        b0 = bvar("b0");
        b1 = bvar("b1");
        b2 = bvar("b2");
    }
    void initialize(int prop)
    {
        st.prop_idx = prop;
        initializer.init(&st);
        initializer();
        gen.init(&st);
    }
    // One generalisation; the number of checks it ran.
    unsigned long generalize(int frame, const Cube &cube, const Cube *next, Cube &out, const Cube &inputs = {})
    {
        unsigned long before = st.num_solve_calls;
        gen(frame, cube, inputs, next, out);
        return st.num_solve_calls - before;
    }
    TheoryLit pos(const Term_ *v) { return TheoryLit(v, false); }
    TheoryLit neg(const Term_ *v) { return TheoryLit(v, true); }

    OptionsManager opts;
    IC3State st;
    IC3SatInitializer initializer{IC3SolverFactory::get("parvend"), false};
    IC3SatModelGeneralizer gen;
    const Term_ *b0 = nullptr, *b1 = nullptr, *b2 = nullptr;
};

TEST_F(IC3SatModulesTest, InitializerExtractorAndLiteralOrder)
{
    st.cex = {{pos(b0)}};
    initialize(0);
    ASSERT_NE(st.solver, nullptr);
    EXPECT_EQ(st.init_label.atom()->to_str(), ".!1");
    EXPECT_EQ(st.trans_label.atom()->to_str(), ".!2");
    EXPECT_EQ(st.bad_label.atom()->to_str(), ".!3");
    EXPECT_EQ(st.reset_frequency, 1000u);
    EXPECT_TRUE(st.cex.empty());
    // The initial state: all bits false; the model has no inputs.
    ASSERT_TRUE(st.solver->solve({st.init_label, ~st.trans_label, ~st.bad_label}));
    IC3SatModelExtractor extractor;
    extractor.init(&st);
    Cube state{pos(b2)}, inputs;
    EXPECT_TRUE(extractor(0, state, inputs));
    EXPECT_EQ(state, (Cube{pos(b2), neg(b0), neg(b1), neg(b2)}));
    EXPECT_TRUE(inputs.empty());
    // A state variable the back end never saw has no value and is left out.
    IC3State fresh;
    fresh.model = st.model;
    fresh.options = &opts;
    fresh.solver = IC3SolverFactory::get("parvend")->new_satsolver(st.model, &opts, true, false);
    ASSERT_TRUE(fresh.solver->solve({}));
    extractor.init(&fresh);
    state.clear();
    EXPECT_TRUE(extractor(0, state, inputs));
    EXPECT_TRUE(state.empty() && inputs.empty());

    ASSERT_LT(b0->id, b2->id);
    Cube c{neg(b2), pos(b0), pos(b2)};
    std::sort(c.begin(), c.end(), cube_lt);
    EXPECT_EQ(c, (Cube{pos(b0), pos(b2), neg(b2)}));
    EXPECT_FALSE(cube_lt(pos(b0), pos(b0)));
}

TEST_F(IC3SatModulesTest, ModelGeneralizationByCores)
{
    // Property 1 fails in b2 b0: the bad state 5 shrinks to those two
    // literals, and the property's temporary group leaves no trace.
    initialize(1);
    Cube bad{pos(b2), neg(b1), pos(b0)}, out;
    EXPECT_GE(generalize(3, bad, nullptr, out), 1u);
    EXPECT_EQ(out, (Cube{pos(b0), pos(b2)}));
    EXPECT_TRUE(st.solver->solve({~st.init_label, ~st.trans_label, ~st.bad_label}));
    // A predecessor of b0' (next-state copy) in a relational model: kept
    // whole, no check. In functional form the inputs (the next-state
    // values, all true here) force it: they are assumed and kept, and the
    // state cube goes; the target clause is switched off for good with its
    // activation literal.
    const Term_ *b0n = st.model->next(b0);
    Cube next{pos(b0n)};
    ASSERT_FALSE(st.model->is_functional());
    Cube pred{pos(b1), neg(b0)};
    EXPECT_EQ(generalize(1, pred, &next, out), 0u);
    EXPECT_EQ(out, pred);
    st.model->make_functional();
    ASSERT_TRUE(st.model->is_functional());
    initialize(1);
    unsigned long acts = st.num_act_vars;
    Cube inputs;
    for (const Term_ *i : st.model->inputs()) inputs.push_back(pos(i));
    ASSERT_FALSE(inputs.empty());
    EXPECT_GE(generalize(1, {neg(b0), pos(b1), neg(b2)}, &next, out, inputs), 1u);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(st.num_act_vars, acts + 1);
    EXPECT_TRUE(st.solver->solve({~st.init_label, st.trans_label, ~st.bad_label}));

    // Without failures allowed: the cube sorted, no check, still one
    // activation literal in the next-cube case.
    opts.set_option("ic3core", "genmodel_maxfail", "0");
    opts.update_options(0);
    gen.init(&st);
    EXPECT_EQ(generalize(3, bad, nullptr, out), 0u);
    EXPECT_EQ(out, (Cube{pos(b0), neg(b1), pos(b2)}));
    EXPECT_EQ(generalize(1, {pos(b1), neg(b0)}, &next, out), 0u);
    EXPECT_EQ(out, (Cube{neg(b0), pos(b1)}));
    EXPECT_EQ(st.num_act_vars, acts + 2);
    // One iteration: exactly one check.
    opts.set_option("ic3core", "genmodel_maxfail", "2");
    opts.set_option("ic3core", "genmodel_maxiter", "1");
    opts.update_options(0);
    gen.init(&st);
    EXPECT_EQ(generalize(3, bad, nullptr, out), 1u);
    // A cube that does not force the target: the first check is
    // satisfiable and the cube comes back as it was given, unsorted.
    opts.set_option("ic3core", "genmodel_maxiter", "32");
    opts.update_options(0);
    gen.init(&st);
    Cube loose{pos(b1), neg(b0)};
    double t = st.generalize_model_time;
    EXPECT_EQ(generalize(3, loose, nullptr, out), 1u);
    EXPECT_EQ(out, loose);
    EXPECT_GE(st.generalize_model_time, t);
}

// The k-liveness handler on a run state: each weakening adds one monitor
// ("sv") to the model and moves the bad label; without the falsifier no
// counterexample stands. In liveness to safety a trace asked for before
// any counterexample is none.
TEST_F(IC3SatTest, LivenessHandlerSteps)
{
    load(kAlternating);
    env->initialize(0);
    OptionsManager opts;
    IC3State st;
    st.model = &env->model();
    st.options = &opts;
    st.prop_idx = 0;
    IC3SatInitializer initializer(IC3SolverFactory::get(&opts), false);
    IC3SatCexHandler cex(IC3SolverFactory::get(&opts));
    IC3SatLiveHandler live(&cex);
    initializer.init(&st);
    initializer();
    live.init(&st);
    size_t vars = st.model->statevars().size();
    TheoryLit first_bad = st.bad_label;
    live();
    EXPECT_EQ(live.k, 1);
    EXPECT_EQ(st.model->statevars().size(), vars + 1);
    EXPECT_EQ(st.model->statevars().back()->to_str().find(".{sv}"), 0u);
    Cube c{TheoryLit(bvar("p"), true)};
    ProofObligation o(&c, 0, 0);
    for (int i = 2; i <= 4; ++i) {
        TheoryLit bad = st.bad_label;
        EXPECT_EQ(live(&o), l_True);
        EXPECT_EQ(live.k, i);
        EXPECT_EQ(live.last_k, i);
        EXPECT_NE(st.bad_label, bad);
        EXPECT_EQ(st.model->statevars().size(), vars + static_cast<size_t>(i));
    }
    // The old bad labels are off for good; the newest one holds in some
    // state, but not in an initial one (every monitor starts true).
    EXPECT_FALSE(st.solver->solve({first_bad}));
    EXPECT_TRUE(st.solver->solve({~st.init_label, ~st.trans_label, st.bad_label}));
    EXPECT_FALSE(st.solver->solve({st.init_label, ~st.trans_label, st.bad_label}));
    Witness trace;
    EXPECT_EQ(live(trace), -2);

    opts.set_option("live", "mode", "1");
    opts.update_options(0);
    IC3SatLiveHandler l2s(&cex);
    initializer.init(&st);
    initializer();
    l2s.init(&st);
    l2s();
    trace = {{TheoryLit(bvar("p"), false)}};
    EXPECT_EQ(l2s(trace), -2);
    EXPECT_TRUE(trace.empty());
}

TEST_F(IC3SatTest, FrameLimit)
{
    start(kMod6, {{"ic3core.max_frames", "1"}});
    std::string msg;
    EXPECT_EQ(failing_prove(0, &msg), -4);
    start(kMod6, {{"ic3core.max_frames", "10"}});
    EXPECT_TRUE(env->prove(0));
}

// One prover answers several proofs in turn, each from fresh frames; a
// proof cut off by the frame limit hands out no invariant and no trace.
TEST_F(IC3SatTest, OneProverProvesInTurn)
{
    load(kMod6);
    env->initialize(0);
    OptionsManager opts;
    IC3Sat p(nullptr, &env->model(), &opts);
    for (int prop : {1, 0, 2, 0, 1}) {
        SCOPED_TRACE(prop);
        ASSERT_EQ(p.prove(prop), prop == 0 ? l_True : l_False);
        Witness w;
        if (prop == 0) {
            EXPECT_TRUE(p.get_final_invariant(w));
        } else {
            EXPECT_EQ(p.get_counterexample_trace(w), -1);
            EXPECT_EQ(w.size(), prop == 1 ? 6u : 1u);
        }
    }
    opts.set_option("ic3core", "max_frames", "1");
    opts.update_options(0);
    IC3Sat cut(nullptr, &env->model(), &opts);
    ASSERT_EQ(cut.prove(0), l_Undef);
    Witness w;
    EXPECT_FALSE(cut.get_final_invariant(w));
    EXPECT_EQ(cut.get_counterexample_trace(w), -2);
    // The engine does not test the index (the library environment refuses
    // an invalid one first): the model's property list throws.
    EXPECT_THROW(cut.prove(3), std::out_of_range);
    // A solver name that the options layer never checked.
    OptionsManager unchecked;
    unchecked.ic3core.solver = "minisat";
    EXPECT_THROW(IC3Sat(nullptr, &env->model(), &unchecked), Prover::error);
    // Liveness to safety: a proof that holds after one that failed.
    load(kAlternating);
    env->initialize(0);
    OptionsManager live;
    live.set_option("live", "mode", "1");
    live.update_options(0);
    IC3Sat l(nullptr, &env->model(), &live);
    ASSERT_EQ(l.prove(0), l_False);
    ASSERT_EQ(l.prove(1), l_True);
    w.clear();
    EXPECT_EQ(l.get_counterexample_trace(w), -2);
    EXPECT_TRUE(w.empty());
}

TEST_F(IC3SatTest, LivenessModesAndLimits)
{
    struct Case {
        std::vector<std::pair<const char *, const char *>> options;
        int prop;
        int code;  // 0: a verdict, else the error code
        bool holds;
        const char *message;
    } cases[] = {
        {{{"live.klive_use_bmc", "true"}}, 0, 0, false, ""},
        {{{"live.klive_use_bmc", "true"}}, 1, 0, true, ""},
        {{{"live.mode", "1"}}, 0, 0, false, ""},
        {{{"live.mode", "1"}}, 1, 0, true, ""},
        // Without the falsifier no counterexample stands: the bound ends it.
        {{{"live.klive_max_k", "3"}}, 0, -4, false, "exceeded maximum K for K-liveness: 3"},
        // Without liveness support the property is read as an invariant;
        // a counterexample cannot be judged.
        {{{"live.mode", "0"}}, 0, -5, false, "live refinement failure"},
    };
    for (const Case &c : cases) {
        load(kAlternating);
        env->set_option("ic3core.debug_check_witness", "true");
        for (const auto &o : c.options) env->set_option(o.first, o.second);
        env->initialize(0);
        SCOPED_TRACE(c.options[0].first);
        if (c.code != 0) {
            std::string msg;
            EXPECT_EQ(failing_prove(c.prop, &msg), c.code);
            EXPECT_EQ(msg, c.message);
            continue;
        }
        ASSERT_EQ(env->prove(c.prop), c.holds);
        EXPECT_TRUE(boolean_prover());
        const Witness &w = env->witness();
        if (c.holds) continue;
        int lb = env->witness_loopback();
        ASSERT_GE(lb, 0);
        ASSERT_LT(static_cast<size_t>(lb) + 1, w.size());
        // The library's monitors and encoding variables are not shown.
        for (const Cube &step : w) EXPECT_EQ(step.size(), 2u);
    }
}

// Liveness to safety on systems whose violating lassos stay in one state:
// each proof fails with a lasso of the model's own states (every variable
// given, inputs between steps), the last state repeating the loop state,
// b0 false inside the loop, accepted by the witness check. These are the
// systems on which a lasso read from the chain's cubes found no loop start
// ("error computing counterexample trace"), the encoding with its ranking
// layer let the replay find no lasso and the encoding kept out of the model
// left a replay that closes no loop (both "live refinement failure").
TEST_F(IC3SatTest, LivenessToSafetyLassosOfStuckSystems)
{
    struct Case {
        const char *name;
        const char *vmt;
        size_t vars;
    } cases[] = {
        {"b0 stays false", "(declare-fun b0 () Bool)(declare-fun b0n () Bool)"
                           "(declare-fun b1 () Bool)(declare-fun b1n () Bool)(declare-fun in0 () Bool)"
                           "(define-fun .s0 () Bool (! b0 :next b0n))(define-fun .s1 () Bool (! b1 :next b1n))"
                           "(define-fun .i () Bool (! (not b0) :init true))"
                           "(define-fun .t () Bool (! (and (= b0n b0) (= b1n true)) :trans true))"
                           "(define-fun .l () Bool (! b0 :live-property 0))",
         2},
        {"b0 chosen once", "(declare-fun b0 () Bool)(declare-fun b0n () Bool)"
                           "(declare-fun b1 () Bool)(declare-fun b1n () Bool)"
                           "(declare-fun b2 () Bool)(declare-fun b2n () Bool)(declare-fun in0 () Bool)"
                           "(define-fun .s0 () Bool (! b0 :next b0n))(define-fun .s1 () Bool (! b1 :next b1n))"
                           "(define-fun .s2 () Bool (! b2 :next b2n))"
                           "(define-fun .i () Bool (! (and (not b1) (not b2)) :init true))"
                           "(define-fun .t () Bool (! (and (= b0n b0) (= b1n (not in0)) (= b2n (ite b0 (not b2) true)))"
                           "  :trans true))"
                           "(define-fun .l () Bool (! b0 :live-property 0))",
         3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start(c.vmt, {{"live.mode", "1"}});
        ASSERT_FALSE(env->prove(0));
        const Witness &w = env->witness();
        int lb = env->witness_loopback();
        ASSERT_GE(lb, 0);
        ASSERT_LT(static_cast<size_t>(lb) + 1, w.size());
        auto states = [&](const Cube &step) {
            Cube out;
            for (const TheoryLit &l : step) {
                if (env->model().is_statevar(l.atom())) out.push_back(l);
            }
            return out;
        };
        for (const Cube &step : w) EXPECT_EQ(states(step).size(), c.vars);
        EXPECT_EQ(states(w.back()), states(w[static_cast<size_t>(lb)]));
        bool violated = false;
        for (size_t i = static_cast<size_t>(lb); i < w.size(); ++i) {
            for (const TheoryLit &l : w[i]) violated |= l == TheoryLit(bvar("b0"), true);
        }
        EXPECT_TRUE(violated);
    }
}

TEST_F(IC3SatTest, LearntClausesSeedALaterRun)
{
    load(kMod6);
    env->initialize(0);
    OptionsManager opts;
    IC3Sat first(nullptr, &env->model(), &opts);
    ASSERT_EQ(first.prove(0), l_True);
    Witness inv;
    ASSERT_TRUE(first.get_final_invariant(inv));
    std::unique_ptr<Prover::LearntInfo> info(first.get_learnt_info());
    auto *li = dynamic_cast<IC3SatLearntInfo *>(info.get());
    ASSERT_NE(li, nullptr);
    EXPECT_EQ(li->clauses, inv);
    std::unique_ptr<IC3SatLearntInfo> copy(li->clone());
    copy->clauses.clear();
    EXPECT_EQ(li->clauses, inv);

    // Started from the invariant, the next run blocks nothing.
    IC3Sat second(nullptr, &env->model(), &opts);
    second.set_learnt_info(li);
    ASSERT_EQ(second.prove(0), l_True);
    Stats st = second.get_stats();
    for (const auto &s : st) {
        if (s.first == "num_proof_obligations") {
            EXPECT_EQ(s.second, "0");
        }
    }

    // After a counterexample: the clauses of the last frame, each one
    // holding in every state reached within that many steps.
    IC3Sat third(nullptr, &env->model(), &opts);
    ASSERT_EQ(third.prove(1), l_False);
    EXPECT_FALSE(third.get_final_invariant(inv));
    std::unique_ptr<Prover::LearntInfo> last(third.get_learnt_info());
    auto *ll = dynamic_cast<IC3SatLearntInfo *>(last.get());
    ASSERT_NE(ll, nullptr);
    IC3Sat fourth(nullptr, &env->model(), &opts);
    fourth.set_learnt_info(ll);
    EXPECT_EQ(fourth.prove(1), l_False);
    Witness trace;
    EXPECT_EQ(fourth.get_counterexample_trace(trace), -1);
    EXPECT_EQ(trace.size(), 6u);

    // The environment hands the clauses from one proof to the next.
    start(kMod6, {});
    ASSERT_TRUE(env->prove(0));
    ASSERT_TRUE(env->prove(0));
    env->witness();
    for (const auto &s : env->stats()) {
        if (s.first == "num_proof_obligations") {
            EXPECT_EQ(s.second, "0");
        }
    }
}

} // namespace trux::ic3::testing

// --- refinement predicate minimisation ---

namespace trux::ic3::testing {

namespace {

// x counts up from 0; the abstraction redirects x' to a copy, which only
// registered or candidate predicates link back to x'.
class PredMinTest : public Ic3Fixture {
protected:
    void SetUp() override
    {
        load("(declare-fun x () Int)(declare-fun xn () Int)(define-fun .x () Int (! x :next xn))"
             "(define-fun .i () Bool (! (= x 0) :init true))"
             "(define-fun .t () Bool (! (= xn (+ x 1)) :trans true))"
             "(define-fun .p () Bool (! (<= x 3) :invar-property 0))");
        env->initialize(0);
        model = &env->model();
        abstractor.reset(new SmtAbstractor(model, true));
        unroller.reset(new Unroller(model));
        min.reset(make_minimizer());
    }
    PredRefMinimizer *make_minimizer() { return new PredRefMinimizer(model, &opts, abstractor.get(), unroller.get()); }
    Cube cube(const char *text) { return {term_to_lit(tm, parse(text))}; }

    ModelManager *model = nullptr;
    OptionsManager opts;
    std::unique_ptr<SmtAbstractor> abstractor;
    std::unique_ptr<Unroller> unroller;
    std::unique_ptr<PredRefMinimizer> min;
};

} // namespace

TEST_F(PredMinTest, KeepsTheCandidatesTheCoreNeeds)
{
    // From x = 0 the copy is 1, so x <= -5 cannot hold next once its link
    // is on; x <= 100 plays no part.
    Witness trace = {cube("(= x 0)"), cube("(<= x (- 5))")};
    const Term_ *low = parse("(<= x (- 5))"), *high = parse("(<= x 100)");
    struct Case {
        std::vector<const Term_ *> cands;
        bool blocks;
        std::vector<const Term_ *> kept;
    } cases[] = {
        {{low, high}, true, {low}},
        {{high, low}, true, {low}},
        {{high}, false, {high}},
        {{}, false, {}},
    };
    for (const Case &c : cases) {
        for (int round = 0; round < 2; ++round) {  // the same answer twice
            std::vector<const Term_ *> cands = c.cands;
            EXPECT_EQ((*min)(trace, model->trans(), tm->true_term, cands), c.blocks);
            EXPECT_EQ(cands, c.kept);
        }
    }
    // A registered predicate's link alone blocks it: nothing is removed.
    std::vector<const Term_ *> cands = {low, high};
    EXPECT_TRUE((*min)(trace, model->trans(), min->link_of(low), cands));
    EXPECT_EQ(cands.size(), 2u);
    // A trace of one consistent cube is never blocked.
    cands = {low};
    EXPECT_FALSE((*min)({cube("(= x 0)")}, model->trans(), tm->true_term, cands));
    // Labels are the same terms on every call.
    EXPECT_EQ(min->create_assumption_label(1), min->create_assumption_label(1));
}

// The minimiser's solver has the plain-check role's configuration: with
// the solver of that role switched off nothing is decided, and the
// candidates do not block the trace.
TEST_F(PredMinTest, SolvesInThePlainCheckRole)
{
    Witness trace = {cube("(= x 0)"), cube("(<= x (- 5))")};
    opts.set_option("parvend-solver", "debug.solver_enabled", "false");
    opts.update_options(0);
    std::unique_ptr<PredRefMinimizer> off(make_minimizer());
    std::vector<const Term_ *> cands = {parse("(<= x (- 5))")};
    EXPECT_FALSE((*off)(trace, model->trans(), tm->true_term, cands));
    EXPECT_TRUE((*min)(trace, model->trans(), tm->true_term, cands));
}

TEST_F(PredMinTest, ZeroLimitsMakeNoCheck)
{
    Witness trace = {cube("(= x 0)"), cube("(<= x 100)")};
    for (const char *o : {"vexil.refine_minimize_preds_maxiter", "vexil.refine_minimize_preds_maxfail"}) {
        // Both limits back at their defaults, then one of them at zero.
        opts.set_option("vexil", "refine_minimize_preds_maxiter", "1");
        opts.set_option("vexil", "refine_minimize_preds_maxfail", "1");
        std::string sec(o);
        opts.set_option("vexil", sec.substr(6), "0");
        opts.update_options(0);
        unsigned long checks = min->num_checks;
        std::vector<const Term_ *> cands = {parse("(<= x 100)")};
        EXPECT_TRUE((*min)(trace, model->trans(), tm->true_term, cands));
        EXPECT_EQ(min->num_checks, checks);
        EXPECT_EQ(cands.size(), 1u);
    }
}

// A context that decides no check (the IC3 solver role's "debug.solver_enabled"
// off) must leave the verdict open: the back end's undecided checks read as
// refutations made a system that is bad after one step "safe" for the
// engines over the factory's back end (IC3 on the Boolean model, implicit
// abstraction, CTIGAR).
TEST_F(IC3SatTest, UndecidedBackEndGivesNoVerdict)
{
    const char *bad_after_one_step = "(declare-fun a () Bool)(declare-fun an () Bool)"
                                     "(define-fun .a () Bool (! a :next an))"
                                     "(define-fun .i () Bool (! (not a) :init true))"
                                     "(define-fun .t () Bool (! (= an true) :trans true))"
                                     "(define-fun .p () Bool (! (not a) :invar-property 0))";
    for (int mode : {0, 1, 5}) {
        for (const char *role : {"parvend-ic3solver.debug.solver_enabled", "parvend-solver.debug.solver_enabled"}) {
            SCOPED_TRACE(std::to_string(mode) + " " + role);
            load(bad_after_one_step);
            env->set_option(role, "false");
            env->initialize(mode);
            std::string msg;
            EXPECT_EQ(failing_prove(0, &msg), -4) << msg;
        }
    }
}

} // namespace trux::ic3::testing

// Liveness in the SMT IC3 library: the model side (fresh state variables,
// the k-liveness counter and the k-zeno monitor) and the liveness options.
#include "ic3smt/bmc.h"
#include "ic3smt/ic3smt.h"
#include "ic3smt/liveness.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/transitionsystem.h"
#include "ic3smt/witnesschecker.h"
#include "tests/ic3smt/ic3smt_fixture.h"

#include <algorithm>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

namespace trux::ic3::testing {
namespace {

class KLiveSetupTest : public Ic3Fixture {
protected:
    // t is the time, x a counter, b a Boolean; property 0 and 2 are
    // liveness properties, 1 an invariant.
    void SetUp() override
    {
        ts.reset(new TransitionSystem(tm));
        for (const char *v : {"t", "x", "c"}) {
            rvar(v), rvar(std::string(v) + ".next");
            ts->add_state_var(rvar(v), rvar(std::string(v) + ".next"));
        }
        bvar("b"), bvar("b.next");
        ts->add_state_var(bvar("b"), bvar("b.next"));
        ts->set_init(parse("(and (= t 0) (= x 0))"));
        ts->set_trans(parse("(and (<= t t.next) (= x.next (+ x 1)) (= c.next c))"));
        ts->add_property(parse("(<= x 5)"), Property::LIVENESS);
        ts->add_property(parse("(<= 0 x)"), Property::INVARIANT);
        ts->add_property(parse("b"), Property::LIVENESS);
        m.reset(new ModelManager(tm));
        m->init(*ts);
    }

    std::string error_of(const std::function<void()> &f)
    {
        try {
            f();
        } catch (Exception &e) {
            return e.what();
        }
        return "";
    }

    std::unique_ptr<TransitionSystem> ts;
    std::unique_ptr<ModelManager> m;
};

TEST_F(KLiveSetupTest, CounterWithoutKZeno)
{
    size_t nvars = m->statevars().size();
    const Term_ *init = m->init(), *trans = m->trans();
    m->set_kzeno_time_var(rvar("t"));
    m->set_kzeno_bound(0, parse("1"));
    m->setup_klive(0, false, false);
    ModelManager::KLiveData d = m->get_klive_data(0);
    ASSERT_TRUE(d.initialized);
    ASSERT_EQ(m->statevars().size(), nvars + 1);
    std::string id = std::to_string(m->properties()[0].formula->id);
    EXPECT_EQ(std::string(d.counter->symbol->name), ".{kz-K}" + id);
    EXPECT_EQ(std::string(m->next_var(d.counter)->symbol->name), ".{kz-K}" + id + ".next");
    EXPECT_EQ(d.counter->symbol->get_output_type(), tm->int_type);
    EXPECT_TRUE(m->is_internal(d.counter));
    // Without k-zeno the stored bound is cleared.
    EXPECT_EQ(d.bound, nullptr);
    EXPECT_EQ(d.save_var, nullptr);
    const Term_ *K = d.counter, *Kn = m->next_var(K);
    EXPECT_EQ(m->init(), tm->make_and(init, tm->make_equal(K, tm->make_number(0))));
    const Term_ *n = tm->make_not(m->properties()[0].formula);
    EXPECT_EQ(m->trans(),
              tm->make_and(trans, tm->make_and(tm->make_or(tm->make_not(n), tm->make_equal(Kn, tm->make_plus(K, tm->make_number(1)))),
                                               tm->make_or(n, tm->make_equal(Kn, K)))));
    EXPECT_EQ(error_of([&] { m->setup_klive(0, false, false); }), "klive data already initialized for property");
    EXPECT_EQ(error_of([&] { m->set_kzeno_bound(0, parse("2")); }),
              "property already initialized, can't set kzeno bound");
}

TEST_F(KLiveSetupTest, Errors)
{
    EXPECT_EQ(error_of([&] { m->set_kzeno_time_var(parse("t.next")); }), "time var should be a state variable");
    EXPECT_EQ(error_of([&] { m->set_kzeno_bound(1, parse("1")); }), "bad property index");
    EXPECT_EQ(error_of([&] { m->set_kzeno_bound(3, parse("1")); }), "bad property index");
    EXPECT_EQ(error_of([&] { m->setup_klive(7, false, false); }), "invalid klive property index");
    m->set_kzeno_time_var(rvar("t"));
    EXPECT_EQ(error_of([&] { m->setup_klive(0, true, false); }), "no kzeno bound for the property");
    m->set_kzeno_bound(0, parse("b.next"));
    EXPECT_EQ(error_of([&] { m->setup_klive(0, true, false); }), "non-state var found in kzeno bound");
    // A property added after init has no record.
    m->properties().push_back(Property(parse("b"), Property::LIVENESS));
    EXPECT_FALSE(m->get_klive_data(3).initialized);
    EXPECT_EQ(m->get_klive_data(3).counter, nullptr);
    EXPECT_EQ(error_of([&] { m->set_kzeno_bound(3, parse("1")); }), "bad property index");
}

TEST_F(KLiveSetupTest, KZenoMonitor)
{
    m->set_kzeno_time_var(rvar("t"));
    // A bound over the state variable c gets a frozen copy; a constant
    // bound with a fixed bound needs neither copies nor a freeze variable.
    m->set_kzeno_bound(0, parse("(+ c 1)"));
    m->set_kzeno_bound(2, parse("2"));
    size_t nvars = m->statevars().size();
    m->setup_klive(0, true, false);
    ModelManager::KLiveData d0 = m->get_klive_data(0);
    // C, F, G, the copy of c, W and K.
    EXPECT_EQ(m->statevars().size(), nvars + 6);
    ASSERT_NE(d0.bound_copy, nullptr);
    ASSERT_NE(d0.time_set, nullptr);
    EXPECT_TRUE(m->is_statevar(d0.time_set));
    EXPECT_EQ(std::string(d0.save_var->symbol->name), ".{sv}");
    std::string id = std::to_string(m->properties()[0].formula->id);
    EXPECT_EQ(std::string(d0.time_copy->symbol->name), ".{kz-T}" + id);
    EXPECT_TRUE(m->has_var(".{kz-c}" + id));
    EXPECT_EQ(d0.bound, tm->make_plus(rvar(".{kz-c}" + id), tm->make_number(1)));
    nvars = m->statevars().size();
    m->setup_klive(2, true, true);
    ModelManager::KLiveData d2 = m->get_klive_data(2);
    EXPECT_EQ(m->statevars().size(), nvars + 3);  // C, W and K
    EXPECT_EQ(d2.bound_copy, nullptr);
    const Term_ *C = d2.time_copy;
    EXPECT_EQ(d2.time_set, tm->make_equal(C, m->next_var(C)));
    EXPECT_EQ(std::string(d2.save_var->symbol->name), ".{sv}" + std::to_string(1));
}

TEST_F(KLiveSetupTest, FreshStateVarNames)
{
    rvar("y"), rvar("y.next");
    m->add_state_var(rvar("y"), rvar("y.next"));
    EXPECT_EQ(error_of([&] { m->add_state_var(rvar("y"), rvar("z")); }), "variable already in the model");
    const Term_ *v = m->new_state_var(tm->real_type, "y");
    EXPECT_EQ(std::string(v->symbol->name), "y1");
    EXPECT_EQ(std::string(m->next_var(v)->symbol->name), "y.next2");
    EXPECT_EQ(std::string(m->new_state_var("l2s.seen")->symbol->name), ".{l2s.seen}");
    const Term_ *p = m->new_state_var(".l2s{0}.", rvar("x"));
    EXPECT_EQ(std::string(p->symbol->name), ".l2s{0}.x");
    EXPECT_EQ(p->symbol->get_output_type(), tm->real_type);
    EXPECT_EQ(m->next(parse("(<= y1 x)")), tm->make_leq(m->next_var(v), rvar("x.next")));
}

// BMC lasso search and k-liveness measurement on small systems with a
// Boolean p, an integer x and a real time t.
class BmcLivenessTest : public Ic3Fixture {
protected:
    void SetUp() override
    {
        bvar("p"), bvar("p.next"), ivar("x"), ivar("x.next"), rvar("t"), rvar("t.next");
        opts.update_options(0);
    }
    // Loads a model whose liveness property is property 0.
    void build(const char *init, const char *trans, const char *prop,
               const std::vector<std::pair<const char *, const char *>> &diverging = {})
    {
        ts.reset(new TransitionSystem(tm));
        ts->add_state_var(bvar("p"), bvar("p.next"));
        ts->add_state_var(ivar("x"), ivar("x.next"));
        ts->add_state_var(rvar("t"), rvar("t.next"));
        ts->set_init(parse(init));
        ts->set_trans(parse(trans));
        ts->add_property(parse(prop), Property::LIVENESS);
        for (const auto &d : diverging) ts->add_diverging_var_predicate(parse(d.first), parse(d.second));
        m.reset(new ModelManager(tm));
        m->init(*ts);
    }
    // Runs bounds 0.. until a verdict or max_k; returns the bound reached.
    lbool run(BmcProver &b, int max_k)
    {
        b.initialize(0);
        for (int k = 0; k <= max_k; ++k) {
            lbool r = b.step();
            if (r != l_Undef) return r;
        }
        return l_Undef;
    }

    OptionsManager opts;
    std::unique_ptr<TransitionSystem> ts;
    std::unique_ptr<ModelManager> m;
};

TEST_F(BmcLivenessTest, Lassos)
{
    struct Case {
        const char *name, *init, *trans, *prop;
        int bound;  // -1: no lasso up to bound 8
        int loop;
    } cases[] = {
        // p true initially, then alternating: the loop must have started
        // two steps before the counted violation.
        {"alternating", "p", "(= p.next (not p))", "p", 3, 1},
        {"self loop", "(not p)", "(= p.next p)", "p", 2, 0},
        {"eventually always", "(and (not p) (= x 0))", "(and (= x.next (ite (< x 3) (+ x 1) x)) (= p.next (>= x.next 3)))",
         "p", -1, 0},
        // x grows for ever: no state repeats.
        {"diverging", "(and (not p) (= x 0))", "(and (= x.next (+ x 1)) (= p.next p))", "p", -1, 0},
    };
    for (const Case &c : cases) {
        build(c.init, c.trans, c.prop);
        BmcProver b(nullptr, m.get(), &opts);
        lbool r = run(b, 8);
        if (c.bound < 0) {
            EXPECT_EQ(r, l_Undef) << c.name;
            continue;
        }
        ASSERT_EQ(r, l_False) << c.name;
        EXPECT_EQ(b.reached_k(), c.bound) << c.name;
        Witness w;
        EXPECT_EQ(b.get_counterexample_trace(w), c.loop) << c.name;
        EXPECT_EQ(w.size(), static_cast<size_t>(c.bound + 1)) << c.name;
        // The trace is appended to what the caller holds.
        Witness more{Cube{}};
        EXPECT_EQ(b.get_counterexample_trace(more), c.loop) << c.name;
        EXPECT_EQ(more.size(), w.size() + 1) << c.name;
        m->set_witness(0, 0, w, c.loop);
        WitnessChecker checker(m.get(), IC3SolverFactory::get("parvend"));
        EXPECT_TRUE(checker.check(0)) << c.name;
        // A trace that does not close its loop is refused.
        EXPECT_FALSE(checker.check_lasso(0, Witness(w.begin(), w.end() - 1), c.loop) && c.bound == 3) << c.name;
    }
}

TEST_F(BmcLivenessTest, DivergingVariables)
{
    // x grows for ever while p stays false: a lasso once x may diverge with
    // the predicate 0 <= x holding along the loop.
    build("(and (not p) (= x 0))", "(and (= x.next (+ x 1)) (= p.next p))", "p", {{"x", "(<= 0 x)"}});
    BmcProver b(nullptr, m.get(), &opts);
    ASSERT_EQ(run(b, 8), l_False);
    Witness w;
    int loop = b.get_counterexample_trace(w);
    EXPECT_GE(loop, 0);
    std::vector<const Term_ *> div;
    b.get_counterexample_diverging_vars(div);
    EXPECT_EQ(div, std::vector<const Term_ *>{ivar("x")});
    // A predicate that fails along the loop forbids it.
    build("(and (not p) (= x 0))", "(and (= x.next (+ x 1)) (= p.next p))", "p", {{"x", "(<= x 0)"}});
    BmcProver b2(nullptr, m.get(), &opts);
    EXPECT_EQ(run(b2, 8), l_Undef);
}

// The SMT prover hands on the diverging variables of the lasso its
// falsifier found: without them the lasso (x = 0, 1, 2, ... with the loop
// closed only through 0 <= x) would read as one whose states repeat.
TEST_F(BmcLivenessTest, SmtProverReportsDivergingVariables)
{
    build("(and (not p) (= x 0))", "(and (= x.next (+ x 1)) (= p.next p))", "p", {{"x", "(<= 0 x)"}});
    opts.set_option("live", "mode", "2");
    opts.set_option("live", "klive_use_bmc", "true");
    opts.update_options(m->features());
    IC3Smt prover(nullptr, m.get(), &opts);
    ASSERT_EQ(prover.prove(0), l_False);
    Witness w;
    EXPECT_GE(prover.get_counterexample_trace(w), 0);
    std::vector<const Term_ *> div;
    prover.get_counterexample_diverging_vars(div);
    EXPECT_EQ(div, std::vector<const Term_ *>{ivar("x")});
}

TEST_F(BmcLivenessTest, KZenoNeedsTimeInTheLoop)
{
    // p alternates; with time frozen no lasso counts, with time advancing
    // by 1 at each step one does.
    for (const char *trans : {"(and (= p.next (not p)) (= t.next t))", "(and (= p.next (not p)) (= t.next (+ t 1)))"}) {
        build("(and p (= t 0))", trans, "p");
        m->set_kzeno_time_var(rvar("t"));
        m->set_kzeno_bound(0, parse("(/ 1 2)"));
        BmcProver b(nullptr, m.get(), &opts);
        lbool r = run(b, 8);
        bool frozen = std::string(trans).find("(= t.next t)") != std::string::npos;
        EXPECT_EQ(r, frozen ? l_Undef : l_False) << trans;
        if (r == l_False) {
            Witness w;
            int loop = b.get_counterexample_trace(w);
            m->set_witness(0, 0, w, loop);
            EXPECT_TRUE(WitnessChecker(m.get(), IC3SolverFactory::get("parvend")).check(0));
        }
    }
    // p holds from time 5 on: a loop with p false before time 5 is no run
    // for ever (time passes 5 on repeating it), so time must repeat there,
    // and no lasso stands.
    build("(and (not p) (= t 0))", "(and (= t.next (+ t 1)) (= p.next (<= 5 t.next)))", "p");
    m->set_kzeno_time_var(rvar("t"));
    m->set_kzeno_bound(0, parse("(/ 1 2)"));
    BmcProver b(nullptr, m.get(), &opts);
    EXPECT_EQ(run(b, 8), l_Undef);
    // p fails for good from time 5 on: a model that reads absolute time
    // still has its lassos, with loop states beyond every numeral.
    build("(and p (= t 0))", "(and (= t.next (+ t 1)) (= p.next (< t.next 5)))", "p");
    m->set_kzeno_time_var(rvar("t"));
    m->set_kzeno_bound(0, parse("(/ 1 2)"));
    BmcProver late(nullptr, m.get(), &opts);
    ASSERT_EQ(run(late, 10), l_False);
    Witness w;
    int loop = late.get_counterexample_trace(w);
    ASSERT_GE(loop, 0);
    m->set_witness(0, 0, w, loop);
    EXPECT_TRUE(WitnessChecker(m.get(), IC3SolverFactory::get("parvend")).check(0));
}

// The debug lines print their terms as SMT-LIB text.
TEST_F(BmcLivenessTest, DebugLinesPrintTermsAsSmtLib)
{
    build("(= x 0)", "(= x.next (+ x 1))", "p");
    std::ostringstream out;
    Logger log;
    log.set_stream(&out);
    log.enable_section("IC3");
    log.set_verbosity(5);
    BmcProver b(&log, m.get(), &opts);
    b.initialize(parse("(<= x 2)"), BmcProver::LIVE_OFF, ModelManager::KLiveData());
    EXPECT_EQ(b.step(), l_Undef);
    const std::string text = out.str();
    const size_t at = text.find("[BmcProver::step] push ending formula: (or ");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.substr(at, text.find('\n', at) - at).find('`'), std::string::npos) << text;
}

TEST_F(BmcLivenessTest, KLivenessOnlyMeasures)
{
    // p is false every other step: every bound raises k, no verdict.
    build("p", "(= p.next (not p))", "p");
    opts.set_option("bmc", "use_kliveness", "true");
    opts.set_option("bmc", "max_k", "6");
    opts.update_options(0);
    BmcProver b(nullptr, m.get(), &opts);
    EXPECT_EQ(b.prove(0), l_Undef);
    Stats st = b.get_stats();
    EXPECT_EQ(st.back().first, "live_reached_k");
    EXPECT_EQ(st.back().second, "3");
    EXPECT_TRUE(m->get_klive_data(0).initialized);
    // Every k-liveness run sets the counter up: a second one on the same
    // model is refused by the model manager.
    try {
        b.prove(0);
        ADD_FAILURE() << "the counter was set up twice";
    } catch (Exception &e) {
        EXPECT_STREQ(e.what(), "klive data already initialized for property");
    }
}

// The IC3 engine on liveness properties, through the environment.
class IC3LivenessTest : public Ic3Fixture {
protected:
    // p alternates (violated); x counts up to 5 and stays (x >= 5 holds
    // from then on).
    const char *alternating = "(declare-fun lp () Bool)\n(declare-fun lp.n () Bool)\n"
                              "(define-fun .p () Bool (! lp :next lp.n))\n"
                              "(define-fun .i () Bool (! lp :init true))\n"
                              "(define-fun .t () Bool (! (= lp.n (not lp)) :trans true))\n"
                              "(define-fun .l () Bool (! lp :live-property 0))\n";
    const char *counter = "(declare-fun lx () Int)\n(declare-fun lx.n () Int)\n"
                          "(define-fun .x () Int (! lx :next lx.n))\n"
                          "(define-fun .i () Bool (! (= lx 0) :init true))\n"
                          "(define-fun .t () Bool (! (= lx.n (ite (< lx 5) (+ lx 1) lx)) :trans true))\n"
                          "(define-fun .l () Bool (! (>= lx 5) :live-property 0))\n";

    const char *stuck = "(declare-fun sx () Int)\n(declare-fun sx.n () Int)\n"
                        "(define-fun .x () Int (! sx :next sx.n))\n"
                        "(define-fun .i () Bool (! (= sx 0) :init true))\n"
                        "(define-fun .t () Bool (! (= sx.n (ite (< sx 4) (+ sx 1) sx)) :trans true))\n"
                        "(define-fun .l () Bool (! (= sx 2) :live-property 0))\n";

    void start(const char *vmt, std::initializer_list<std::pair<const char *, const char *>> options, int mode = 0)
    {
        load(vmt);
        env->set_option("ic3core.debug_check_witness", "true");
        for (const auto &o : options) env->set_option(o.first, o.second);
        env->initialize(mode);
    }
    // The error code of a proof that fails, 0 when it does not.
    int failing_prove(std::string *msg)
    {
        try {
            env->prove(0);
        } catch (Prover::error &e) {
            *msg = e.what();
            return e.code();
        }
        return 0;
    }
};

// The largest numeral of the invariant's atoms over the k-liveness
// counter (the bound the witness check reads), -1 without one.
long largest_counter_numeral(const Witness &inv)
{
    long best = -1;
    const std::regex numeral("[ (](-?[0-9]+)[ )]");
    for (const Cube &c : inv) {
        for (const TheoryLit &l : c) {
            const std::string s = l.atom()->to_str();
            if (s.find("kz-K") == std::string::npos) continue;
            for (std::sregex_iterator it(s.begin(), s.end(), numeral), end; it != end; ++it) {
                best = std::max(best, std::stol((*it)[1].str()));
            }
        }
    }
    return best;
}

TEST_F(IC3LivenessTest, KLivenessVerdicts)
{
    struct Case {
        const char *vmt;
        std::initializer_list<std::pair<const char *, const char *>> options;
        bool holds;
        int loopback;
        size_t steps;
    } cases[] = {
        {counter, {}, true, -1, 0},
        {counter, {{"live.klive_use_counter", "false"}}, true, -1, 0},
        {counter, {{"live.mode", "1"}}, true, -1, 0},
        {alternating, {{"live.klive_use_bmc", "true"}}, false, 1, 4},
        {alternating, {{"live.klive_use_bmc", "true"}, {"live.klive_use_counter", "false"}}, false, 1, 4},
        // Liveness to safety on a Boolean model: the shortest lasso.
        {alternating, {{"live.mode", "1"}}, false, 0, 3},
        // x = 2 from some step on, while x climbs to 4 and stays: with the
        // falsifier the lasso at 4 is found (without it the counter's bound
        // is raised for ever, as Failures shows).
        {stuck, {{"live.klive_use_bmc", "true"}}, false, 4, 7},
        {stuck, {{"live.mode", "1"}}, false, 4, 7},
    };
    for (const Case &c : cases) {
        start(c.vmt, c.options);
        ASSERT_EQ(env->prove(0), c.holds);
        // The witness is checked by the environment (debug_check_witness).
        const Witness &w = env->witness();
        if (c.holds) continue;
        EXPECT_EQ(env->witness_loopback(), c.loopback);
        ASSERT_EQ(w.size(), c.steps);
        // The library's own variables are not shown.
        for (const Cube &step : w) EXPECT_EQ(step.size(), 1u);
        // A second proof on the same model reuses its liveness variables.
        EXPECT_EQ(env->prove(0), c.holds);
    }
    // Over the implicit abstraction k-liveness sets the counter up, also
    // for absorbing monitors, whose proof leaves it unbounded: the witness
    // check asks a bound only of an invariant over the counter.
    for (const char *use_counter : {"true", "false"}) {
        start(counter, {{"live.klive_use_counter", use_counter}}, static_cast<int>(Mode::IA));
        EXPECT_TRUE(env->prove(0)) << use_counter;
        EXPECT_TRUE(env->model().get_klive_data(0).counter) << use_counter;
        EXPECT_NO_THROW(env->witness()) << use_counter;
    }
    start(counter, {});
    ASSERT_TRUE(env->prove(0));
    // The invariant bounds the counter.
    EXPECT_GE(largest_counter_numeral(env->witness()), 1);
    EXPECT_TRUE(env->prove(0));
}

TEST_F(IC3LivenessTest, Failures)
{
    std::string msg;
    // Without a falsifier k-liveness never refutes: the limit ends it.
    start(alternating, {{"live.klive_max_k", "3"}});
    EXPECT_EQ(failing_prove(&msg), -4);
    EXPECT_EQ(msg, "exceeded maximum K for K-liveness: 3");
    // Each proof starts at k = 1 whatever live.klive_min_k says, with the
    // counter and with absorbing monitors.
    for (const char *use_counter : {"true", "false"}) {
        start(alternating, {{"live.klive_max_k", "3"}, {"live.klive_min_k", "7"}, {"live.klive_use_counter", use_counter}});
        EXPECT_EQ(failing_prove(&msg), -4) << use_counter;
        EXPECT_EQ(msg, "exceeded maximum K for K-liveness: 3") << use_counter;
    }
    start(alternating, {{"live.mode", "0"}});
    EXPECT_EQ(failing_prove(&msg), -5);
    EXPECT_EQ(msg, "live refinement failure");
    // k-zeno: the time variable needs a bound for the property (time only
    // grows; a model whose transition relation left it out would be Boolean).
    const std::string timed = std::string(alternating) + "(declare-fun lt () Real)\n(declare-fun lt.n () Real)\n"
                                                         "(define-fun .t2 () Real (! lt :next lt.n))\n"
                                                         "(define-fun .tv () Real (! lt :kzeno-time-var true))\n"
                                                         "(define-fun .tt () Bool (! (<= lt lt.n) :trans true))\n";
    start(timed.c_str(), {});
    EXPECT_EQ(failing_prove(&msg), -1);
    EXPECT_EQ(msg, "no kzeno bound for the property");
}

// The frame bound of a liveness proof counts the frames above the initial
// one: the counter's property needs k = 5, and the bound 5 (also the
// k-liveness limit, as callers give it) is enough; below it the search
// gives up.
TEST_F(IC3LivenessTest, FrameBoundCountsFramesAboveTheInitialOne)
{
    for (const char *bound : {"5", "4"}) {
        start(counter, {{"ic3core.max_frames", bound}, {"live.klive_max_k", bound}});
        std::string msg;
        if (std::string(bound) == "5") {
            EXPECT_TRUE(env->prove(0));
        } else {
            EXPECT_EQ(failing_prove(&msg), -4);
            EXPECT_EQ(msg, "selected algorithm returned unknown");
        }
    }
}

TEST_F(IC3LivenessTest, KZenoWithFixedBound)
{
    // p alternates while time advances by one per step: a non-Zeno
    // violation; with time frozen the property holds up to Zeno behaviour.
    for (const char *dt : {"1", "0"}) {
        std::string vmt = std::string(alternating) + "(declare-fun lt () Real)\n(declare-fun lt.n () Real)\n"
                          "(define-fun .t2 () Real (! lt :next lt.n))\n"
                          "(define-fun .i2 () Bool (! (= lt 0) :init true))\n"
                          "(define-fun .t3 () Bool (! (= lt.n (+ lt " + dt + ")) :trans true))\n"
                          "(define-fun .tv () Real (! lt :kzeno-time-var true))\n"
                          "(define-fun .kb () Real (! (/ 1 2) :kzeno-bound 0))\n";
        // (The IC3 engine's generalisation does not converge on the
        // violated case: its BMC mode shows the lasso.)
        bool frozen = std::string(dt) == "0";
        start(vmt.c_str(), {{"live.klive_use_bmc", "true"}, {"bmc.max_k", "6"}}, frozen ? 0 : 4);
        EXPECT_EQ(env->prove(0), frozen) << dt;
        env->witness();
    }
}

TEST_F(KLiveSetupTest, LassoRankFinder)
{
    OptionsManager opts;
    opts.update_options(0);
    LassoRankFinder finder(nullptr, m.get(), &opts);
    // The epsilons come first: their names carry the counter values 1 to 4.
    EXPECT_EQ(finder.get_epsilon(1)->symbol->name, std::string(".epsilon.1"));
    EXPECT_EQ(finder.get_epsilon(4)->symbol->name, std::string(".epsilon.4"));
    struct Case {
        const char *stem, *loop;
        bool found;
    } cases[] = {
        // x decreases by one while at least 1: f is x (up to normal form).
        {"true", "(and (<= x.next (- x 1)) (<= (- x 1) x.next) (<= 1 x))", true},
        // No guard: no lower bound, no function.
        {"true", "(and (<= x.next (+ x 1)) (<= (+ x 1) x.next))", false},
        {"true", "(and (<= x.next (- x 1)) (<= (- x 1) x.next))", false},
        // No <= literal in the loop at all.
        {"true", "(= x.next x)", false},
        // x + c decreases by 2 (c frozen) while at least 1: f needs both.
        {"true", "(and (<= x.next (- x 2)) (<= (- x 2) x.next) (<= 1 (+ x c)) (<= c.next c) (<= c c.next))", true},
    };
    for (const Case &c : cases) {
        auto r = finder(parse(c.stem), parse(c.loop));
        EXPECT_EQ(r.first != nullptr, c.found) << c.loop;
        EXPECT_EQ(r.second != nullptr, c.found) << c.loop;
        if (!r.first) continue;
        // Functions without a constant term are tried first: x itself.
        if (c.loop == cases[0].loop) {
            EXPECT_EQ(r.first, rvar("x"));
        }
        // f decreases on the loop and stays non-negative after it.
        trux::Environment check(&config, tm, false);
        check.assert_formula(parse(c.stem));
        check.assert_formula(tm->make_and(parse(c.loop), r.second));
        std::vector<const Term_ *> cur = m->statevars(), nxt = m->nextstatevars();
        const Term_ *fn = tm->substitute(r.first, cur, nxt);
        check.assert_formula(tm->make_not(tm->make_leq(tm->make_number(0), fn)));
        EXPECT_EQ(check.check(), 0) << c.loop;
    }
    // The synthesis query has the plain-check role's configuration, the
    // invariant's interpolation the interpolation role's: with the solver
    // of the first switched off no function is found; with that of the
    // second the interpolant cannot be had, and the failure reaches the
    // caller (a relation without it would not keep f non-negative).
    const Term_ *stem = parse(cases[0].stem), *loop = parse(cases[0].loop);
    opts.set_option("parvend-itp", "debug.solver_enabled", "false");
    opts.update_options(0);
    try {
        LassoRankFinder(nullptr, m.get(), &opts)(stem, loop);
        ADD_FAILURE() << "a relation without its interpolant";
    } catch (Exception &e) {
        EXPECT_STREQ(e.what(), "the environment status is not UNSAT");
    }
    opts.set_option("parvend-solver", "debug.solver_enabled", "false");
    opts.set_option("parvend-itp", "debug.solver_enabled", "true");
    opts.update_options(0);
    EXPECT_EQ(LassoRankFinder(nullptr, m.get(), &opts)(stem, loop).first, nullptr);
}

// Rows of atoms and formulas, the constants' numbering and the multiplier
// memo of the ranking-function finder.
TEST_F(KLiveSetupTest, LassoRankFinderRows)
{
    OptionsManager opts;
    opts.update_options(0);
    Logger log;
    log.set_stream(&std::cerr);
    log.enable_section("IC3");
    LassoRankFinder finder(&log, m.get(), &opts);
    // 4 epsilons, s and r for t, x and c (not for the Boolean b), s0, r0,
    // delta and the two labels: the next constant gets 16.
    EXPECT_EQ(finder.fresh_var("probe", tm->real_type)->symbol->name, std::string(".probe.16"));
    const Term_ *l01 = finder.get_lambda(0, 1);
    EXPECT_EQ(l01->symbol->name, std::string(".lambda.17"));
    EXPECT_EQ(finder.get_lambda(0, 1), l01);
    EXPECT_NE(finder.get_lambda(1, 1), l01);
    EXPECT_NE(finder.get_lambda(0, 2), l01);
    // A second finder over the same term manager makes the same names and
    // so shares the constants: its first multiplier is numbered 16.
    LassoRankFinder other(nullptr, m.get(), &opts);
    EXPECT_EQ(other.get_epsilon(1), finder.get_epsilon(1));
    EXPECT_EQ(other.get_lambda(0, 1)->symbol->name, std::string(".lambda.16"));

    ivar("n");
    struct Case {
        const char *atom, *printed;
    } cases[] = {
        {"(<= x 3)", "(<= (+ (* 1 x)) 3)"},
        // b - a < 0 over the rationals, b - a <= -1 over the integers.
        {"(not (<= x 0))", "(< (+ (* (- 1) x)) 0)"},
        {"(not (<= n 0))", "(<= (+ (* (- 1) n)) (- 1))"},
        {"(<= (+ x 1) (* 2 x))", "(<= (+ (* (- 1) x)) (- 1))"},
    };
    for (const Case &c : cases) {
        std::ostringstream out;
        out << LassoRankFinder::outleq{tm, LassoRankFinder::mk_leq(tm, parse(c.atom))};
        EXPECT_EQ(out.str(), c.printed) << c.atom;
    }
    LassoRankFinder::Leq two = LassoRankFinder::mk_leq(tm, parse("(<= (+ x (* 2 t)) (+ 3 c))"));
    ASSERT_EQ(two.coeffs.size(), 3u);
    EXPECT_EQ(two.coeffs.find(rvar("x"))->second, tm->make_number(1));
    EXPECT_EQ(two.coeffs.find(rvar("t"))->second, tm->make_number(2));
    EXPECT_EQ(two.coeffs.find(rvar("c"))->second, tm->make_number(-1));
    EXPECT_EQ(two.rhs, tm->make_number(3));

    // Equalities and Boolean atoms give no row, a disjunction is read as
    // the conjunction of its <= literals, a shared literal counts once, and
    // rows are appended.
    // The Farkas conditions at verbosity 5: header, rows, target, the
    // multipliers' signs, the column equalities and the bound.
    log.set_verbosity(5);
    ::testing::internal::CaptureStderr();
    finder(parse("true"), parse("(<= 1 x)"));
    const std::string text = ::testing::internal::GetCapturedStderr();
    log.set_verbosity(0);
    for (const char *re : {"\\[assert_farkas:[0-9]+\\] farkas constraint 1\nmatrix:\n",
                           "\\[assert_farkas:[0-9]+\\] farkas constraint 4\nmatrix:\n\\[assert_farkas:[0-9]+\\] \\(<= \\(\\+ \\(\\* \\(- 1\\) x\\)\\) \\(- 1\\)\\)\n"
                           "\\[assert_farkas:[0-9]+\\] ineq: \\(<= \\(\\+ \\(\\* ",
                           "\\[assert_farkas:[0-9]+\\] leq: [^\n]*lambda", "\\[assert_farkas:[0-9]+\\] eq: "}) {
        EXPECT_TRUE(std::regex_search(text, std::regex(re))) << re << "\n" << text;
    }

    std::vector<LassoRankFinder::Leq> rows(1);
    finder.get_matrix(parse("(and (= x 1) b (or (<= x 1) (<= t 2)) (not (<= x 1)) (<= t 2))"), rows);
    ASSERT_EQ(rows.size(), 4u);
    int strict = 0;
    for (size_t i = 1; i < rows.size(); ++i) strict += rows[i].strict;
    EXPECT_EQ(strict, 1);
}

// The liveness-to-safety encoder: the minimal decrease from the model's
// numerals, later encodings reuse the predicate copies, the k-liveness
// bound reaches the predicates, and the loop start of abstract traces.
TEST_F(KLiveSetupTest, LiveEncoder)
{
    OptionsManager opts;
    opts.update_options(0);
    const Term_ *p = parse("(<= x 3)");
    hsh::HashSet<const Term_ *> preds;
    preds.insert(p);
    // Numerals 5 (property), 0 (initial formula, ignored) and 1
    // (transitions): each of the three folds divides by 10.
    LiveEncoder enc(nullptr, m.get(), &opts, parse("(<= x 5)"), false);
    EXPECT_EQ(enc.rank_delta(), tm->make_number(QNumber(1, 1000)));
    // The absolute value counts: -1/4 gives 1/40, then 1/400 and 1/4000.
    EXPECT_EQ(LiveEncoder(nullptr, m.get(), &opts, tm->make_leq(rvar("x"), tm->make_number(QNumber(-1, 4))), false)
                  .rank_delta(),
              tm->make_number(QNumber(1, 4000)));
    // A numeral of another sort turns the ranking layer off, with the term
    // manager's own complaint about the comparison.
    const Term_ *bv = var("w", tm->get_bv_type(4));
    const Term_ *bvprop = tm->make_equal(bv, tm->make_bv_number(3, 4));
    Logger log;
    log.set_stream(&std::cerr);
    log.enable_section("IC3");
    log.set_verbosity(2);
    ::testing::internal::CaptureStderr();
    LiveEncoder bvenc(&log, m.get(), &opts, bvprop, false);
    const std::string bvlog = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(bvenc.use_ranking());
    EXPECT_EQ(bvenc.rank_delta(), nullptr);
    EXPECT_TRUE(std::regex_search(bvlog, std::regex("\\[LiveEncoder:[0-9]+\\] ranking function synthesis disabled "
                                                    "\\(error: [^\n]*make_leq[^\n]*\\)\n")))
        << bvlog;
    enc.encode(preds, {});
    const size_t after_first = m->statevars().size();
    enc.encode(preds, {});
    // Three new flags and three ranking variables; no new predicate copy.
    EXPECT_EQ(m->statevars().size(), after_first + 6);
    enc.set_klive_counter(5);
    enc.encode(preds, {});
    bool bound5 = false;
    for (const Term_ *q : enc.predicates()) bound5 |= q->to_str().find(".klive.counter") != std::string::npos &&
                                                      q->to_str().find(" 5)") != std::string::npos;
    EXPECT_TRUE(bound5);

    // The violation literal is the bad flag, with the ranking layer or
    // without it; the loop start is the highest step from the last one
    // with it whose relevant literals include those of the last step. With
    // ranking the property is a disjunction, and taking it whole as the
    // atom found no step and no loop at all (b0' = b0, b1' = true from
    // not b0, live b0).
    for (const char *rank : {"false", "true"}) {
        opts.set_option("live", "l2s_use_ranking", rank);
        opts.update_options(0);
        LiveEncoder loops(nullptr, m.get(), &opts, parse("b"), true);
        loops.encode(preds, {});
        ASSERT_EQ(loops.use_ranking(), std::string(rank) == "true");
        const TheoryLit P(p, false), NP(p, true), B(loops.l2s_bad(), false);
        struct Case {
            const char *name;
            Witness trace;
            int loop;
        } cases[] = {
            {"one step", {{P, B}}, -2},
            {"no violation", {{P}, {P}, {P}}, -2},
            {"steps above the violation skipped", {{P}, {P, B}, {NP}, {P}}, 1},
            {"violation step itself compared", {{NP}, {P, B}, {P}}, 1},
            {"no match below", {{NP, B}, {P}}, -2},
            {"empty last step", {{NP, B}, {P}, {NP}, {}}, 0},
        };
        for (const Case &c : cases) EXPECT_EQ(loops.get_loop_index(c.trace, preds), c.loop) << c.name << ", ranking " << rank;
    }
}

// With nothing else to refine, the k-liveness bound becomes the number of
// states of the abstract trace where the property is false, whatever the
// bound was before.
TEST_F(KLiveSetupTest, LiveRefinerKLivenessBound)
{
    OptionsManager opts;
    for (auto o : {std::make_pair("l2s_use_bmc", "false"), std::make_pair("l2s_max_unroll", "0"),
                   std::make_pair("l2s_refine_ranktemplates", "false")}) {
        opts.set_option("live", o.first, o.second);
    }
    opts.update_options(0);
    const Term_ *prop = parse("(<= x 5)");
    LiveEncoder enc(nullptr, m.get(), &opts, prop, false);
    hsh::HashSet<const Term_ *> none;
    enc.encode(none, {});
    LiveRefiner ref(nullptr, m.get(), &opts, nullptr, &enc, prop, false);
    const TheoryLit F(enc.fair_var(), false), NF(enc.fair_var(), true), R(enc.ranked_var(), false),
        NS(enc.saved_var(), true);
    auto bound = [&]() {
        enc.encode(none, {});
        for (const Term_ *q : enc.predicates()) {
            const std::string t = q->to_str();
            if (t.find(".klive.counter") != std::string::npos) return t;
        }
        return std::string();
    };
    EXPECT_EQ(ref.refine({{F, R, NS}, {F, R, NS}, {F, R, NS}, {NF, R, NS}}, none, {}), l_True);
    const std::string three = bound();
    EXPECT_NE(three.find(" 3)"), std::string::npos) << three;
    EXPECT_EQ(ref.refine({{F, R, NS}, {NF, R, NS}}, none, {}), l_True);
    const std::string one = bound();
    EXPECT_NE(one.find(" 1)"), std::string::npos) << one;
}

// Prefix refinement on the counter x.next = x + 1 (ranking, k-liveness and
// the falsifier off): an abstract lasso whose loop head says x > 10 right
// after x <= 3 is concretely infeasible, and the interpolant's atoms are
// new predicates; once they are known, the same lasso gives nothing new.
// With no unrolling allowed the prefix is not even looked at.
TEST_F(KLiveSetupTest, LiveRefinerPrefixRefinement)
{
    auto configure = [](OptionsManager &o, const char *max_unroll) {
        for (auto kv : {std::make_pair("l2s_use_bmc", "false"), std::make_pair("l2s_use_ranking", "false"),
                        std::make_pair("l2s_use_klive", "false"), std::make_pair("l2s_eager_refine", "false"),
                        std::make_pair("l2s_max_unroll", max_unroll)}) {
            o.set_option("live", kv.first, kv.second);
        }
        o.update_options(0);
    };
    const Term_ *prop = parse("(<= x 5)");
    const Term_ *p = parse("(<= x 3)"), *q = parse("(<= x 10)");
    hsh::HashSet<const Term_ *> preds;
    preds.insert(p);
    preds.insert(q);
    OptionsManager opts;
    configure(opts, "1");
    LiveEncoder enc(nullptr, m.get(), &opts, prop, false);
    enc.encode(preds, {});
    const TheoryLit F(enc.fair_var(), false), NF(enc.fair_var(), true);
    const TheoryLit P(p, false), NP(p, true), Q(q, false), NQ(q, true);
    // Step 1 repeats at step 2 after the fairness literal: the loop starts
    // at 1, and x <= 3 then x > 10 cannot follow each other.
    const Witness lasso = {{P, Q, NF}, {NP, NQ, F}, {NP, NQ, NF}};
    LiveRefiner ref(nullptr, m.get(), &opts, nullptr, &enc, prop, false);
    Witness untouched = {{P}};
    EXPECT_EQ(ref.counterexample(untouched), -2);
    EXPECT_EQ(untouched, (Witness{{P}}));
    ASSERT_EQ(ref.refine(lasso, preds, {}), l_True);
    ASSERT_FALSE(ref.predicates().empty());
    EXPECT_TRUE(ref.rank_rels().empty());
    for (const Term_ *n : ref.predicates()) {
        EXPECT_FALSE(preds.count(n)) << n->to_str();
        preds.insert(n);
    }
    EXPECT_EQ(ref.refine(lasso, preds, {}), l_Undef);
    EXPECT_TRUE(ref.predicates().empty());

    OptionsManager none;
    configure(none, "0");
    LiveRefiner lazy(nullptr, m.get(), &none, nullptr, &enc, prop, false);
    preds.clear();
    preds.insert(p);
    preds.insert(q);
    // A two-step prefix: closing the loop alone would separate its groups.
    EXPECT_EQ(lazy.refine({{P, Q, NF}, {NP, Q, NF}, {NP, NQ, F}, {NP, NQ, NF}}, preds, {}), l_Undef);
    EXPECT_TRUE(lazy.predicates().empty());
}

// With the falsifier on, a real lasso (b free, "eventually always b"
// violated by b false forever) is found before any projection: refine
// answers false and counterexample gives the concrete lasso.
TEST_F(KLiveSetupTest, LiveRefinerFalsifierFindsRealLasso)
{
    TransitionSystem bts(tm);
    bts.add_state_var(bvar("b"), bvar("b.next"));
    bts.set_init(tm->true_term);
    bts.set_trans(tm->true_term);
    bts.add_property(bvar("b"), Property::LIVENESS);
    ModelManager bm(tm);
    bm.init(bts);
    OptionsManager opts;
    opts.set_option("live", "l2s_use_bmc", "true");
    opts.update_options(0);
    hsh::HashSet<const Term_ *> none;
    LiveEncoder enc(nullptr, &bm, &opts, bvar("b"), false);
    enc.encode(none, {});
    LiveRefiner ref(nullptr, &bm, &opts, nullptr, &enc, bvar("b"), false);
    // The abstract trace's literals are not even read.
    const TheoryLit junk(bvar("b"), false);
    EXPECT_EQ(ref.refine({{junk}, {junk}, {junk}}, none, {}), l_False);
    Witness w;
    EXPECT_GE(ref.counterexample(w), 0);
    EXPECT_FALSE(w.empty());
}

TEST_F(IC3LivenessTest, RankingRelations)
{
    // x counts down from any natural number: k-liveness has no bound on
    // the violations, liveness to safety finds the ranking relation.
    const char *down = "(declare-fun dx () Int)\n(declare-fun dx.n () Int)\n(declare-fun dy () Int)\n"
                       "(declare-fun dy.n () Int)\n(declare-fun di () Bool)\n"
                       "(define-fun .x () Int (! dx :next dx.n))\n(define-fun .y () Int (! dy :next dy.n))\n"
                       "(define-fun .i () Bool (! (and (<= 0 dx) (<= 0 dy)) :init true))\n"
                       "(define-fun .t () Bool (! (and (= dx.n (ite (< 0 dx) (- dx 1) dx)) "
                       "(= dy.n (ite (and di (< 0 dy)) (- dy 2) dy))) :trans true))\n"
                       "(define-fun .l () Bool (! (<= dx 0) :live-property 0))\n";
    start(down, {{"live.mode", "1"}});
    env->set_verbosity(5);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(env->prove(0));
    const std::string log = ::testing::internal::GetCapturedStderr();
    env->set_verbosity(0);
    env->witness();
    // The templates are the arithmetic terms of the transition formula over
    // current-state variables: dx and dy, not dx - 1 (a numeral that is no
    // coefficient) nor anything with a next-state variable.
    std::smatch tm5;
    ASSERT_TRUE(std::regex_search(log, tm5, std::regex("\\[init_ranking_templates:[0-9]+\\] added ([0-9]+) ranking relation templates\n"
                                                        "\\[init_ranking_templates:[0-9]+\\] ([^\n]*)\n")))
        << log;
    EXPECT_EQ(tm5[1], "2") << tm5[2];
    EXPECT_NE(tm5[2].str().find("dx"), std::string::npos);
    EXPECT_NE(tm5[2].str().find("dy"), std::string::npos);
    // dx decreases along the loop and ends at 0 there: the relation
    // (dx, 0 <= dx); the lasso synthesis then finds it as a new one.
    EXPECT_NE(log.find("found good ranking relation template: <dx, (<= 0 dx)>\n"), std::string::npos) << log;
    EXPECT_NE(log.find("found new ranking relation for path #0: <dx, (<= 0 dx)>"), std::string::npos) << log;
    // A template that increases along the loop is negated: the relation
    // ((-1) * ux, (-1) * v <= (-1) * ux), v its value at the loop's end.
    {
        const char *up = "(declare-fun ux () Int)\n(declare-fun ux.n () Int)\n"
                         "(define-fun .x () Int (! ux :next ux.n))\n"
                         "(define-fun .i () Bool (! (<= 0 ux) :init true))\n"
                         "(define-fun .t () Bool (! (= ux.n (ite (< ux 10) (+ ux 1) ux)) :trans true))\n"
                         "(define-fun .l () Bool (! (<= 10 ux) :live-property 0))\n";
        start(up, {{"live.mode", "1"}});
        env->set_verbosity(5);
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(env->prove(0));
        const std::string ulog = ::testing::internal::GetCapturedStderr();
        env->set_verbosity(0);
        EXPECT_NE(ulog.find("found good ranking relation template: <(* (- 1) ux), (<= ux "), std::string::npos) << ulog;
        env->witness();
    }
    // Without templates the relation comes from the lasso synthesis, which
    // reads the loop's equalities as pairs of inequalities.
    start(down, {{"live.mode", "1"}, {"live.l2s_refine_ranktemplates", "false"}});
    EXPECT_TRUE(env->prove(0));
    env->witness();
    start(down, {{"live.klive_max_k", "4"}});
    std::string msg;
    EXPECT_EQ(failing_prove(&msg), -4);
    // If-then-else in the initial formula and the property become state
    // variables of the model; their copies take part in the loop and in
    // the saved state like those of every other variable.
    const char *named = "(declare-fun dx () Int)\n(declare-fun dx.n () Int)\n(declare-fun di () Bool)\n"
                        "(declare-fun di.n () Bool)\n"
                        "(define-fun .x () Int (! dx :next dx.n))\n(define-fun .b () Bool (! di :next di.n))\n"
                        "(define-fun .i () Bool (! (<= 0 (ite di dx (+ dx 1))) :init true))\n"
                        "(define-fun .t () Bool (! (= dx.n (ite (< 0 dx) (- dx 1) dx)) :trans true))\n";
    for (const char *live : {"(<= (ite di dx (- dx 1)) 0)", "(<= (ite di dx (+ dx 1)) 0)"}) {
        std::string vmt = std::string(named) + "(define-fun .l () Bool (! " + live + " :live-property 0))\n";
        start(vmt.c_str(), {{"live.mode", "1"}});
        // With di free the second property fails: dx stays 0 and di stays false.
        EXPECT_EQ(env->prove(0), std::string(live).find("(- dx 1)") != std::string::npos) << live;
        env->witness();
    }
}

TEST_F(KLiveSetupTest, SimplePropertyAndInitialReset)
{
    // A property that is a state variable already stays as it is.
    const Term_ *init = m->init(), *trans = m->trans();
    m->make_simple_property(2);
    EXPECT_EQ(m->properties()[2].formula, bvar("b"));
    EXPECT_EQ(m->trans(), trans);
    // Property 1 becomes .prop1, tied to its formula in init and trans.
    m->make_simple_property(1);
    const Term_ *P = m->properties()[1].formula;
    EXPECT_EQ(std::string(P->symbol->name), ".prop1");
    EXPECT_EQ(std::string(m->next_var(P)->symbol->name), ".prop1.next");
    EXPECT_EQ(m->init(), tm->make_and(init, tm->make_iff(P, parse("(<= 0 x)"))));
    // The initial formula has arithmetic: the reset weakens every property
    // and moves init behind a reset step.
    m->add_initial_reset();
    const Term_ *R = m->reset_var();
    ASSERT_NE(R, nullptr);
    EXPECT_EQ(m->init(), R);
    EXPECT_EQ(m->properties()[1].formula, tm->make_or(R, P));
    EXPECT_EQ(m->get_property_premise(), R);
    // A second reset changes nothing; the simple property of property 0
    // now keeps the premise and leaves init alone.
    m->add_initial_reset();
    EXPECT_EQ(m->reset_var(), R);
    m->make_simple_property(0);
    const Term_ *P0 = m->properties()[0].formula;
    ASSERT_EQ(P0->symbol, tm->or_symbol);
    EXPECT_EQ(m->init(), R);
    // Trace witnesses: the reset state goes, the loop-back step moves down,
    // and literals on .prop1 read as the formula.
    Witness trace = {{TheoryLit(R, false)}, {TheoryLit(P, false)}, {TheoryLit(P, true)}, {TheoryLit(bvar("b"), false)}};
    int loopback = 2;
    m->properties()[1].status = 0;
    m->set_witness(1, 0, trace, loopback);
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(loopback, 1);
    EXPECT_EQ(trace[0][0], term_to_lit(tm, parse("(<= 0 x)")));
    EXPECT_EQ(trace[1][0], term_to_lit(tm, parse("(not (<= 0 x))")));
    // Invariant witnesses: the reset variable reads as false.
    Witness inv = {{TheoryLit(R, true), TheoryLit(bvar("b"), false)}, {TheoryLit(R, false), TheoryLit(bvar("b"), false)}};
    loopback = -1;
    m->set_witness(1, 1, inv, loopback);
    ASSERT_EQ(inv.size(), 1u);
    EXPECT_EQ(inv[0], Cube{TheoryLit(bvar("b"), false)});
    // A purely Boolean initial formula gets no reset.
    TransitionSystem bts(tm);
    bts.add_state_var(bvar("b"), bvar("b.next"));
    bts.set_init(parse("b"));
    bts.add_property(parse("b"), Property::INVARIANT);
    ModelManager bm(tm);
    bm.init(bts);
    bm.add_initial_reset();
    EXPECT_EQ(bm.reset_var(), nullptr);
}

TEST_F(KLiveSetupTest, IfThenElseRemoval)
{
    // Without if-then-else nothing changes and no builder maps witnesses.
    size_t nvars = m->statevars().size();
    const Term_ *init0 = m->init(), *trans0 = m->trans();
    m->remove_ites();
    EXPECT_EQ(m->statevars().size(), nvars);
    EXPECT_EQ(m->init(), init0);
    EXPECT_EQ(m->trans(), trans0);
    // The initial formula and the property name their if-then-else by
    // state variables, the transition relation by an input; the
    // definitions of the initial formula's and the property's constrain
    // init and trans and weaken the properties.
    TransitionSystem its(tm);
    its.add_state_var(rvar("x"), rvar("x.next"));
    its.add_state_var(bvar("b"), bvar("b.next"));
    its.set_init(parse("(= x (ite b 1.0 2.0))"));
    its.set_trans(parse("(= x.next (ite b x (+ x 1.0)))"));
    its.add_property(parse("(<= (ite b x 0.0) 5.0)"), Property::INVARIANT);
    ModelManager im(tm);
    im.init(its);
    im.remove_ites();
    ASSERT_EQ(im.statevars().size(), 4u);
    std::vector<const Term_ *> named;
    for (size_t i = 0; i < im.statevars().size(); ++i) {
        const Term_ *v = im.statevars()[i];
        if (i > 0) {
            EXPECT_LT(im.statevars()[i - 1]->id, v->id);
        }
        EXPECT_EQ(std::string(im.next_var(v)->symbol->name), std::string(v->symbol->name) + ".next");
        if (v != rvar("x") && v != bvar("b")) named.push_back(v);
    }
    ASSERT_EQ(named.size(), 2u);
    ASSERT_EQ(im.inputs().size(), 1u);
    named.push_back(im.inputs()[0]);
    EXPECT_EQ(im.checked_init(), its.init);
    const Term_ *f = im.properties()[0].formula;
    ASSERT_EQ(f->symbol, tm->or_symbol);
    // A second removal finds nothing left.
    const Term_ *init1 = im.init();
    im.remove_ites();
    EXPECT_EQ(im.init(), init1);
    EXPECT_EQ(im.statevars().size(), 4u);
    // Witness literals on the naming constants read as the named terms.
    Witness trace;
    for (const Term_ *v : named) trace.push_back({term_to_lit(tm, tm->make_equal(v, tm->make_number(QNumber(1))))});
    int loopback = -1;
    im.properties()[0].status = 0;
    im.set_witness(0, 0, trace, loopback);
    for (const Cube &c : trace) {
        ASSERT_EQ(c.size(), 1u);
        EXPECT_TRUE(tm->is_term_ite(c[0].atom()->children[0]->symbol) ||
                    tm->is_term_ite(c[0].atom()->children[1]->symbol))
            << c[0].atom()->to_str();
    }
    // The engine answers on the rewritten model as on the original one:
    // x stays 1 while b holds initially and b never changes.
    OptionsManager opts;
    opts.update_options(0);
    TransitionSystem vts(tm);
    vts.add_state_var(rvar("x"), rvar("x.next"));
    vts.add_state_var(bvar("b"), bvar("b.next"));
    vts.set_init(parse("(and b (= x (ite b 1.0 2.0)))"));
    vts.set_trans(parse("(and (= b.next b) (= x.next (ite b x (+ x 1.0))))"));
    vts.add_property(parse("(<= (ite b x 7.0) 1.0)"), Property::INVARIANT);
    vts.add_property(parse("(<= (ite b (+ x 1.0) 0.0) 1.0)"), Property::INVARIANT);
    ModelManager vm(tm);
    vm.init(vts);
    IC3Smt ic3(nullptr, &vm, &opts);
    EXPECT_EQ(ic3.prove(0), l_True);
    Witness inv;
    ASSERT_TRUE(ic3.get_final_invariant(inv));
    vm.set_witness(0, 1, inv, loopback);
    EXPECT_EQ(ic3.prove(1), l_False);
}

TEST_F(KLiveSetupTest, PreprocessedModelsKeepVerdicts)
{
    // x counts up from 0: x <= 5 fails after 6 steps, 0 <= x holds. After
    // the simple property and the reset the engine answers alike and the
    // trace maps back to the caller's model.
    OptionsManager opts;
    opts.update_options(0);
    for (bool functional : {false, true}) {
        for (int idx : {0, 1}) {
            SetUp();
            m->properties()[0].kind = Property::INVARIANT;
            if (functional) {
                m->make_functional();
                m->make_functional();
                EXPECT_TRUE(m->is_functional());
                EXPECT_TRUE(m->is_inputvar(rvar(".inputx")));
                // Already functional (through its own reset): no second reset.
                m->add_initial_reset();
            } else {
                m->make_simple_property(idx);
                m->add_initial_reset();
                EXPECT_EQ(error_of([&] { m->make_functional(); }), "initial reset detected, can't make functional");
            }
            IC3Smt ic3(nullptr, m.get(), &opts);
            lbool r = ic3.prove(idx);
            EXPECT_EQ(r, idx == 0 ? l_False : l_True);
            Witness w;
            if (r != l_False) {
                ASSERT_TRUE(ic3.get_final_invariant(w));
                m->set_witness(idx, 1, w, -1);
                continue;
            }
            int lb = ic3.get_counterexample_trace(w);
            EXPECT_EQ(w.size(), 8u);  // the reset state and x = 0 .. 6
            m->set_witness(idx, 0, w, lb);
            ASSERT_EQ(w.size(), 7u);
            // The reset and validity variables are gone from the trace (the
            // inputs that make the model functional stay: the witness
            // builder hides them from the caller).
            for (const Cube &c : w) {
                for (const TheoryLit &l : c) {
                    if (m->is_inputvar(l.atom())) continue;
                    EXPECT_FALSE(m->is_internal(l.atom())) << l.atom()->to_str();
                }
            }
        }
    }
}

TEST(LivenessOptionsTest, DefaultsAndModeCheck)
{
    OptionsManager o;
    o.update_options(0);
    EXPECT_EQ(o.live.mode, 2);
    EXPECT_EQ(o.live.l2s_max_unroll, 10);
    EXPECT_EQ(o.live.l2s_max_lassos, 20);
    EXPECT_EQ(o.live.kzeno_increment, -1);
    EXPECT_EQ(o.live.kzeno_increment_frequency, -1);
    EXPECT_FALSE(o.live.klive_use_bmc);
    EXPECT_TRUE(o.live.klive_use_counter && o.live.use_kzeno && o.live.l2s_use_bmc);
    EXPECT_FALSE(o.bmc.use_kliveness || o.bmc.incremental);
    o.set_option("live", "kzeno_increment", "-3");
    EXPECT_THROW(o.set_option("live", "klive_max_k", "-3"), Exception);
    o.set_option("live", "mode", "3");
    try {
        o.update_options(0);
        ADD_FAILURE() << "mode 3 accepted";
    } catch (Exception &e) {
        EXPECT_STREQ(e.what(), "invalid liveness mode: 3");
    }
    EXPECT_EQ(o.live.mode, 2);
    o.set_option("live", "mode", "1");
    o.update_options(0);
    EXPECT_EQ(o.live.mode, 1);
    EXPECT_EQ(o.live.kzeno_increment, -3);
    // The help lists exactly the accepted modes: k-zeno is mode 2 on a model
    // with a k-zeno time variable, never a mode of its own.
    std::ostringstream help;
    o.print_help(help, true, false);
    const std::string h = help.str();
    EXPECT_NE(h.find("- 2 : k-liveness (k-zeno on a model with a k-zeno time variable)."), std::string::npos);
    EXPECT_EQ(h.find("- 3 : k-zeno"), std::string::npos);
}

} // namespace
} // namespace trux::ic3::testing

// Liveness in the SMT IC3 library: the model side (fresh state variables,
// the k-liveness counter and the k-zeno monitor) and the liveness options.
#include "ic3smt/bmc.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/transitionsystem.h"
#include "ic3smt/witnesschecker.h"
#include "tests/ic3smt/ic3smt_fixture.h"

#include <functional>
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
    EXPECT_EQ(d.counter->symbol->get_output_type(), tm->real_type);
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
        BmcProver b(m.get(), &opts);
        lbool r = run(b, 8);
        if (c.bound < 0) {
            EXPECT_EQ(r, l_Undef) << c.name;
            continue;
        }
        ASSERT_EQ(r, l_False) << c.name;
        EXPECT_EQ(b.reached_k(), c.bound) << c.name;
        Witness w;
        EXPECT_EQ(b.counterexample(w), c.loop) << c.name;
        EXPECT_EQ(w.size(), static_cast<size_t>(c.bound + 1)) << c.name;
        m->set_witness(0, 0, w, c.loop);
        WitnessChecker checker(m.get());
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
    BmcProver b(m.get(), &opts);
    ASSERT_EQ(run(b, 8), l_False);
    Witness w;
    int loop = b.counterexample(w);
    EXPECT_GE(loop, 0);
    std::vector<const Term_ *> div;
    b.get_counterexample_diverging_vars(div);
    EXPECT_EQ(div, std::vector<const Term_ *>{ivar("x")});
    // A predicate that fails along the loop forbids it.
    build("(and (not p) (= x 0))", "(and (= x.next (+ x 1)) (= p.next p))", "p", {{"x", "(<= x 0)"}});
    BmcProver b2(m.get(), &opts);
    EXPECT_EQ(run(b2, 8), l_Undef);
}

TEST_F(BmcLivenessTest, KZenoNeedsTimeInTheLoop)
{
    // p alternates; with time frozen no lasso counts, with time advancing
    // by 1 at each step one does.
    for (const char *trans : {"(and (= p.next (not p)) (= t.next t))", "(and (= p.next (not p)) (= t.next (+ t 1)))"}) {
        build("(and p (= t 0))", trans, "p");
        m->set_kzeno_time_var(rvar("t"));
        m->set_kzeno_bound(0, parse("(/ 1 2)"));
        BmcProver b(m.get(), &opts);
        lbool r = run(b, 8);
        bool frozen = std::string(trans).find("(= t.next t)") != std::string::npos;
        EXPECT_EQ(r, frozen ? l_Undef : l_False) << trans;
        if (r == l_False) {
            Witness w;
            int loop = b.counterexample(w);
            m->set_witness(0, 0, w, loop);
            EXPECT_TRUE(WitnessChecker(m.get()).check(0));
        }
    }
}

TEST_F(BmcLivenessTest, KLivenessOnlyMeasures)
{
    // p is false every other step: every bound raises k, no verdict.
    build("p", "(= p.next (not p))", "p");
    opts.set_option("bmc", "use_kliveness", "true");
    opts.set_option("bmc", "max_k", "6");
    opts.update_options(0);
    BmcProver b(m.get(), &opts);
    EXPECT_EQ(b.prove(0), l_Undef);
    Stats st;
    b.get_stats(st);
    EXPECT_EQ(st.back().first, "live_reached_k");
    EXPECT_EQ(st.back().second, "3");
    EXPECT_TRUE(m->get_klive_data(0).initialized);
    // A second run reuses the counter.
    EXPECT_EQ(b.prove(0), l_Undef);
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
}

} // namespace
} // namespace trux::ic3::testing

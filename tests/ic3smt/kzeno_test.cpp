// The k-zeno time-bound refinement of the SMT liveness handler: how the
// multiplier B of the bound changes (fixed increments, from a replayed
// counterexample, with a minimum), the guard that retires the previous
// bound, and verdicts of whole runs with every increment mode.
#include "ic3smt/ic3smtlive.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/transitionsystem.h"
#include "tests/ic3smt/ic3smt_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace trux::ic3::testing {
namespace {

// Records what the handler asks of its engine; the replayed counterexample
// is whatever the test puts in `cex`.
class FakeHost : public LiveHost {
public:
    void set_bad(const Term_ *b) override { bads.push_back(b); }
    void add_formula(const Term_ *f) override { formulas.push_back(f); }
    void add_init_formula(const Term_ *) override {}
    void add_trans_formula(const Term_ *) override {}
    void add_atoms(const std::vector<const Term_ *> &) override {}
    int concrete_counterexample(Witness &trace) override
    {
        trace = cex;
        return cex.empty() ? -2 : -1;
    }
    std::vector<const Term_ *> bads, formulas;
    Witness cex;
};

class Handler : public IC3SmtLiveHandler {
public:
    using IC3SmtLiveHandler::IC3SmtLiveHandler;
    std::string mult() const { return kzeno_mult_.to_str(); }
    const Term_ *guard() const { return kzeno_guard_; }
};

class KZenoStepTest : public Ic3Fixture {
protected:
    // t is the time, p a Boolean; property 0 is the liveness property p
    // with the k-zeno bound b.
    void build(const char *bound, bool kzeno_monitor = true)
    {
        ts.reset(new TransitionSystem(tm));
        rvar("t"), rvar("t.next"), bvar("p"), bvar("p.next");
        ts->add_state_var(rvar("t"), rvar("t.next"));
        ts->add_state_var(bvar("p"), bvar("p.next"));
        ts->set_init(parse("(= t 0)"));
        ts->set_trans(parse("(<= t t.next)"));
        ts->add_property(parse("p"), Property::LIVENESS);
        m.reset(new ModelManager(tm));
        m->init(*ts);
        m->set_kzeno_time_var(rvar("t"));
        m->set_kzeno_bound(0, parse(bound));
        m->setup_klive(0, kzeno_monitor, false);
        opts.live.mode = 2;
        h.reset(new Handler(m.get(), &opts, &host));
        st.model = m.get();
        st.options = &opts;
        st.prop_idx = 0;
        h->init(&st);
    }
    // A replayed counterexample: time values per step, the mark-set flag
    // false in the steps listed.
    void cex(const std::vector<int> &times, const std::vector<bool> &flag_false)
    {
        host.cex.clear();
        ModelManager::KLiveData d = m->get_klive_data(0);
        for (size_t i = 0; i < times.size(); ++i) {
            Cube c;
            c.push_back(TheoryLit(tm->make_equal(rvar("t"), tm->make_number(QNumber(times[i]))), false));
            c.push_back(TheoryLit(d.time_set, flag_false[i]));
            host.cex.push_back(c);
        }
    }

    std::unique_ptr<TransitionSystem> ts;
    std::unique_ptr<ModelManager> m;
    OptionsManager opts;
    FakeHost host;
    IC3State st;
    std::unique_ptr<Handler> h;
};

TEST_F(KZenoStepTest, NeverChangedWithNegativeFrequency)
{
    build("2");
    opts.live.kzeno_increment_frequency = -1;
    h->init(0);
    (*h)();
    (*h)();
    (*h)();
    EXPECT_EQ(h->mult(), "1");
    EXPECT_EQ(h->guard(), nullptr);
    EXPECT_TRUE(host.formulas.empty());
    EXPECT_EQ(h->k, 3);
}

// A k-liveness record made without the k-zeno monitor (live.use_kzeno
// off when it was set up) has no live signal to count: the steps are the
// plain ones over the counter.
TEST_F(KZenoStepTest, RecordWithoutMonitorTakesPlainSteps)
{
    build("2", false);
    opts.live.kzeno_increment_frequency = 0;
    opts.live.kzeno_increment = 2;
    h->init(0);
    (*h)();
    (*h)();
    EXPECT_EQ(h->k, 2);
    EXPECT_EQ(h->mult(), "0");
    EXPECT_EQ(h->guard(), nullptr);
    EXPECT_TRUE(host.formulas.empty());
    ASSERT_EQ(host.bads.size(), 2u);
    EXPECT_EQ(host.bads.back(), tm->make_not(tm->make_leq(m->get_klive_data(0).counter, tm->make_number(QNumber(2)))));
}

TEST_F(KZenoStepTest, FixedIncrements)
{
    build("2");
    opts.live.kzeno_increment_frequency = 0;
    opts.live.kzeno_increment = 2;
    h->init(0);
    std::vector<std::string> seen;
    const Term_ *first_guard = nullptr;
    for (int i = 0; i < 4; ++i) {
        (*h)();
        seen.push_back(h->mult());
        if (i == 0) first_guard = h->guard();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "3", "5", "7"}));
    ASSERT_NE(first_guard, nullptr);
    EXPECT_NE(h->guard(), first_guard);
    // Each bound adds its two transition formulas, and each new one
    // retires the guard before it, for good.
    ASSERT_EQ(host.formulas.size(), 4u * 2 + 3);
    EXPECT_NE(std::find(host.formulas.begin(), host.formulas.end(), tm->make_not(first_guard)), host.formulas.end());
    EXPECT_EQ(std::find(host.formulas.begin(), host.formulas.end(), tm->make_not(h->guard())), host.formulas.end());
    // The bad states carry the current guard.
    EXPECT_EQ(host.bads.back()->children[0] == h->guard() || host.bads.back()->children[1] == h->guard(), true);
}

TEST_F(KZenoStepTest, FrequencyLeavesPlainSteps)
{
    build("2");
    opts.live.kzeno_increment_frequency = 2;
    opts.live.kzeno_increment = 1;
    h->init(0);
    std::vector<std::string> seen;
    for (int i = 0; i < 7; ++i) {
        (*h)();
        seen.push_back(h->mult());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "1", "1", "2", "2", "2", "3"}));
}

TEST_F(KZenoStepTest, MultiplierFromCounterexample)
{
    struct Case {
        const char *bound;
        long increment;
        std::vector<int> times;
        std::vector<bool> flag_false;
        const char *expected;
    } cases[] = {
        // Reference time 1 (after the flag's last false), final time 7:
        // 6 > 2 is a violation, B = floor(7 / 2) + 1.
        {"2", 0, {0, 1, 7}, {true, false, false}, "4"},
        // The same with a minimum of 5: 7 < 2 * 5.
        {"2", -5, {0, 1, 7}, {true, false, false}, "5"},
        // Elapsed 2 does not exceed the bound 2: unchanged.
        {"2", 0, {0, 5, 7}, {true, false, false}, "1"},
        // No false flag before the last step: the first step is the reference.
        {"2", 0, {0, 3, 9}, {false, false, false}, "5"},
        // A bound of 0 has no quotient: the multiplier grows by one (the
        // division by zero would end the check with an error).
        {"0", 0, {0, 1, 7}, {true, false, false}, "2"},
        {"0", -5, {0, 1, 7}, {true, false, false}, "2"},
        // A negative bound is divided like any other: floor(7 / -2) + 1.
        {"(- 2)", 0, {0, 1, 7}, {true, false, false}, "-3"},
        // A replay that fails gives no trace: no violation, B unchanged.
        {"2", 0, {}, {}, "1"},
    };
    for (const Case &c : cases) {
        build(c.bound);
        opts.live.kzeno_increment_frequency = 0;
        opts.live.kzeno_increment = c.increment;
        h->init(0);
        (*h)();
        cex(c.times, c.flag_false);
        (*h)();
        EXPECT_EQ(h->mult(), c.expected) << c.bound << " " << c.increment << " " << c.times.size();
    }
}

// A bound that is a term (the value of a state variable): the elapsed time
// is compared with the value of the bound copy (B times the term) in the
// last step, which is then divided by B.
TEST_F(KZenoStepTest, BoundTermFromItsValue)
{
    ts.reset(new TransitionSystem(tm));
    rvar("t"), rvar("t.next"), rvar("f"), rvar("f.next"), bvar("p"), bvar("p.next");
    ts->add_state_var(rvar("t"), rvar("t.next"));
    ts->add_state_var(rvar("f"), rvar("f.next"));
    ts->add_state_var(bvar("p"), bvar("p.next"));
    ts->set_init(parse("(and (= t 0) (= f 3))"));
    ts->set_trans(parse("(and (<= t t.next) (= f.next f))"));
    ts->add_property(parse("p"), Property::LIVENESS);
    m.reset(new ModelManager(tm));
    m->init(*ts);
    m->set_kzeno_time_var(rvar("t"));
    m->set_kzeno_bound(0, rvar("f"));
    m->setup_klive(0, true, false);
    opts.live.mode = 2;
    opts.live.kzeno_increment_frequency = 0;
    opts.live.kzeno_increment = 0;
    h.reset(new Handler(m.get(), &opts, &host));
    st.model = m.get();
    st.options = &opts;
    st.prop_idx = 0;
    h->init(&st);
    h->init(0);
    (*h)();
    cex({0, 0, 10}, {true, false, false});
    // The replay gives the bound copy like every state variable: B * f = 3.
    const Term_ *copy = m->get_klive_data(0).bound_copy;
    ASSERT_NE(copy, nullptr);
    for (Cube &c : host.cex) c.push_back(TheoryLit(tm->make_equal(copy, tm->make_number(QNumber(3))), false));
    (*h)();
    EXPECT_EQ(h->mult(), "4");  // elapsed 10 > 3: floor(10 / (3 / 1)) + 1
    // A copy of value 6 at B = 4 is a bound value of 3/2: elapsed 20 > 6
    // gives floor(20 / (3/2)) + 1.
    cex({0, 0, 20}, {true, false, false});
    for (Cube &c : host.cex) c.push_back(TheoryLit(tm->make_equal(copy, tm->make_number(QNumber(6))), false));
    (*h)();
    EXPECT_EQ(h->mult(), "14");
}

// Whole runs through the function API: the verdicts do not depend on how
// the time bound is refined.
class KZenoRunTest : public Ic3Fixture {};

// Time t, a flag b set once t reaches 5: F G b holds on every non-Zeno
// path (not on Zeno ones).
const char *kAbsoluteVmt =
    "(declare-fun t () Real)(declare-fun tn () Real)(declare-fun b () Bool)(declare-fun bn () Bool)"
    "(declare-fun d () Real)"
    "(define-fun s0 () Real (! t :next tn :kzeno-time-var true))"
    "(define-fun s1 () Bool (! b :next bn))"
    "(define-fun i () Bool (! (and (= t 0.0) (not b)) :init true))"
    "(define-fun tr () Bool (! (and (>= d 0.0) (= tn (+ t d)) (= bn (or b (>= tn 5.0)))) :trans true))"
    "(define-fun bd () Real (! 5.0 :kzeno-bound 0))"
    "(define-fun p () Bool (! b :live-property 0))";

// A clock x that r resets and a free flag c: F G c fails on a non-Zeno lasso.
const char *kClockVmt =
    "(declare-fun t () Real)(declare-fun tn () Real)(declare-fun x () Real)(declare-fun xn () Real)"
    "(declare-fun c () Bool)(declare-fun cn () Bool)(declare-fun d () Real)(declare-fun r () Bool)"
    "(define-fun s0 () Real (! t :next tn :kzeno-time-var true))"
    "(define-fun s1 () Real (! x :next xn))"
    "(define-fun s2 () Bool (! c :next cn))"
    "(define-fun i () Bool (! (and (= t 0.0) (= x 0.0)) :init true))"
    "(define-fun tr () Bool (! (and (>= d 0.0) (= tn (+ t d)) (= xn (ite r 0.0 (+ x d)))) :trans true))"
    "(define-fun bd () Real (! 5.0 :kzeno-bound 0))"
    "(define-fun p () Bool (! c :live-property 0))";

TEST_F(KZenoRunTest, VerdictsUnderEveryIncrementMode)
{
    struct Mode {
        const char *frequency, *increment;
    } modes[] = {{"-1", "-1"}, {"0", "2"}, {"0", "0"}, {"0", "-3"}, {"2", "0"}};
    for (const Mode &md : modes) {
        for (const char *vmt : {kAbsoluteVmt, kClockVmt}) {
            const bool expected = vmt == kAbsoluteVmt;
            load(vmt);
            env->set_option("live.mode", "2");
            env->set_option("live.klive_use_bmc", "true");
            env->set_option("live.klive_max_k", "30");
            env->set_option("live.kzeno_increment_frequency", md.frequency);
            env->set_option("live.kzeno_increment", md.increment);
            env->initialize(1);
            bool holds = !expected;
            std::string error;
            try {
                holds = env->prove(0);
            } catch (Exception &e) {
                error = e.what();
            }
            EXPECT_EQ(error, "") << md.frequency << "/" << md.increment << (expected ? " holds" : " fails");
            EXPECT_EQ(holds, expected) << md.frequency << "/" << md.increment;
        }
    }
}

// "Eventually x > N" over a time t with steps of length d and a flag q
// that holds until x first passes N: F G !q with the k-zeno bound 1. The
// rows that hold are proved by k-liveness steps: a counted step needs the
// time to advance by more than the bound, so the counter grows at most to
// about the time that can pass with q (N / rate); their invariants are
// checked. The other rows have non-Zeno runs that never pass N.
std::string eventually_vmt(const char *step, const char *n)
{
    return std::string("(declare-fun t () Real)(declare-fun tn () Real)(declare-fun x () Real)(declare-fun xn () Real)"
                       "(declare-fun q () Bool)(declare-fun qn () Bool)(declare-fun u () Bool)(declare-fun d () Real)"
                       "(define-fun s0 () Real (! t :next tn :kzeno-time-var true))"
                       "(define-fun s1 () Real (! x :next xn))"
                       "(define-fun s2 () Bool (! q :next qn))"
                       "(define-fun i () Bool (! (and (= t 0.0) (= x 0.0) q) :init true))"
                       "(define-fun tr () Bool (! (and (>= d 0.0) (= tn (+ t d)) ") +
           step + " (= qn (and q (not (> xn " + n + "))))) :trans true))"
                                                       "(define-fun bd () Real (! 1.0 :kzeno-bound 0))"
                                                       "(define-fun p () Bool (! (not q) :live-property 0))";
}

TEST_F(KZenoRunTest, EventualityOfAClock)
{
    struct Row {
        const char *name, *step, *n;
        bool holds;
    } rows[] = {
        {"rate 1", "(= xn (+ x d))", "5.0", true},
        {"rate 1/4", "(= xn (+ x (* 0.25 d)))", "1.0", true},
        {"rate 1 or 2", "(or (= xn (+ x d)) (= xn (+ x (* 2.0 d))))", "3.0", true},
        {"rate may be 0", "(or (= xn (+ x d)) (= xn x))", "40.0", false},
        {"rate 1 only while u", "(ite u (= xn (+ x d)) (= xn (- x d)))", "40.0", false},
        {"x kept below N", "(and (<= xn 30.0) (or (= xn (+ x d)) (= xn x)))", "40.0", false},
    };
    for (const Row &row : rows) {
        load(eventually_vmt(row.step, row.n).c_str());
        env->set_option("live.mode", "2");
        env->set_option("live.klive_use_bmc", "true");
        env->set_option("ic3core.debug_check_witness", "true");
        env->initialize(1);
        bool holds = !row.holds;
        std::string error;
        try {
            holds = env->prove(0);
            env->witness();
        } catch (Exception &e) {
            error = e.what();
        }
        EXPECT_EQ(error, "") << row.name;
        EXPECT_EQ(holds, row.holds) << row.name;
    }
}

// A run without a verdict ends at the limit of k: with x that may stay
// where it is, q may hold for ever in a non-Zeno run, which no BMC
// falsifier looks for here, so the counter grows to its limit.
TEST_F(KZenoRunTest, UndecidedRunEndsAtTheLimitOfK)
{
    load(eventually_vmt("(or (= xn (+ x d)) (= xn x))", "40.0").c_str());
    env->set_option("live.mode", "2");
    env->set_option("live.klive_use_bmc", "false");
    env->set_option("live.klive_max_k", "8");
    env->initialize(1);
    std::string error;
    try {
        env->prove(0);
    } catch (Exception &e) {
        error = e.what();
    }
    EXPECT_EQ(error, "exceeded maximum K for K-liveness: 8");
}

} // namespace
} // namespace trux::ic3::testing

// Liveness in the SMT IC3 library: the model side (fresh state variables,
// the k-liveness counter and the k-zeno monitor) and the liveness options.
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/transitionsystem.h"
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

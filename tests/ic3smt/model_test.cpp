// Transition systems, the model manager, the unroller, the witness checker
// and VMT reading and writing.
#include "ic3smt/modelmanager.h"
#include "ic3smt/transitionsystem.h"
#include "ic3smt/unroller.h"
#include "ic3smt/witnesschecker.h"
#include "tests/ic3smt/ic3smt_fixture.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>

namespace trux::ic3::testing {
namespace {

class TransitionSystemTest : public Ic3Fixture {};

TEST_F(TransitionSystemTest, VisibleSetsFollowEveryFormula)
{
    TransitionSystem ts(tm);
    EXPECT_EQ(ts.init, tm->true_term);
    EXPECT_EQ(ts.trans, tm->true_term);
    EXPECT_TRUE(ts.visible_vars.empty());
    const Term_ *x = ivar("x"), *xn = ivar("x.next");
    ts.add_state_var(x, xn);
    ts.add_state_var(x, xn);
    EXPECT_EQ(ts.statevars.size(), 2u);
    EXPECT_EQ(ts.visible_vars.size(), 2u);
    // f(z) makes z, the application and f visible.
    const Symbol *f = tm->make_symbol("f", tm->get_function_type({tm->int_type}, tm->int_type));
    const Term_ *z = ivar("z");
    const Term_ *fz = tm->make_uninterpreted_function(f, {z});
    ts.add_property(tm->make_leq(fz, x), 0);
    EXPECT_TRUE(ts.visible_vars.count(z));
    EXPECT_TRUE(ts.visible_vars.count(fz));
    EXPECT_TRUE(ts.visible_ufs.count(f));
    ts.remove_properties();
    EXPECT_TRUE(ts.visible_vars.count(z));
    // A diverging variable is not visible; its predicate set is a set.
    const Term_ *d = ivar("d");
    ts.add_diverging_var_predicate(d, tm->make_leq(d, x));
    ts.add_diverging_var_predicate(d, tm->make_leq(d, x));
    EXPECT_EQ(ts.diverging_var_predicates[d].size(), 1u);
    EXPECT_FALSE(ts.visible_vars.count(d));
    ts.set_kzeno_time_var(nullptr);
    EXPECT_EQ(ts.kzeno_time_var, nullptr);
    // A later time variable replaces the earlier one, which stays visible;
    // a bound may name a property that does not exist yet.
    const Term_ *t1 = ivar("t1"), *t2 = ivar("t2");
    ts.set_kzeno_time_var(t1);
    ts.set_kzeno_time_var(t2);
    EXPECT_EQ(ts.kzeno_time_var, t2);
    EXPECT_TRUE(ts.visible_vars.count(t1));
    ts.add_kzeno_bound(7, tm->make_leq(t2, ivar("kb")));
    EXPECT_TRUE(ts.visible_vars.count(ivar("kb")));
    ts.remove_kzeno_bounds();
    EXPECT_TRUE(ts.visible_vars.count(ivar("kb")));
    // A formula without free constants adds nothing.
    size_t before = ts.visible_vars.size();
    ts.add_predicate(tm->make_leq(tm->make_number(1), tm->make_number(2)));
    EXPECT_EQ(ts.visible_vars.size(), before);
    ts.remove_predicates();
    // A copy is independent.
    TransitionSystem copy(ts);
    copy.add_predicate(tm->make_leq(x, z));
    EXPECT_TRUE(ts.predicates.empty());
    EXPECT_EQ(copy.predicates.size(), 1u);
    // A copied property keeps its status, witness and loop-back step.
    ts.add_property(tm->make_leq(x, z), 1);
    ts.properties.back().status = 0;
    ts.properties.back().set_witness(Witness(), 3);
    TransitionSystem with_prop(ts);
    ASSERT_EQ(with_prop.properties.size(), 1u);
    EXPECT_EQ(with_prop.properties[0].status, 0);
    EXPECT_NE(with_prop.properties[0].witness, nullptr);
    EXPECT_NE(with_prop.properties[0].witness, ts.properties[0].witness);
    EXPECT_EQ(with_prop.properties[0].loopback, 3);
    ts.remove_properties();
    // Built back from a model: predicates, the time variable and the
    // diverging-variable predicates come along.
    TransitionSystem small(tm);
    small.add_state_var(x, xn);
    small.set_trans(tm->make_equal(xn, x));
    small.add_predicate(tm->make_leq(x, tm->make_number(3)));
    small.set_kzeno_time_var(x);
    small.add_diverging_var_predicate(x, tm->make_leq(x, tm->make_number(1)));
    ModelManager m(tm);
    m.init(small);
    TransitionSystem back(&m);
    EXPECT_EQ(back.predicates, small.predicates);
    EXPECT_EQ(back.kzeno_time_var, x);
    EXPECT_EQ(back.diverging_var_predicates[x].size(), 1u);
}

class UnrollerTest : public Ic3Fixture {};

TEST_F(UnrollerTest, StepCopiesAndBack)
{
    const Term_ *x = ivar("x"), *xn = ivar("x.next"), *i = ivar("i");
    TransitionSystem ts(tm);
    ts.add_state_var(x, xn);
    ts.set_trans(parse("(= x.next (+ x i))"));
    ModelManager m(tm);
    m.init(ts);
    ASSERT_EQ(m.inputs().size(), 1u);
    Unroller u(&m), u2(&m);
    const Term_ *t0 = u.at_time(m.trans(), 0);
    const Term_ *t4 = u.at_time(m.trans(), 4);
    EXPECT_EQ(t0, parse("(= |.at{1}.x| (+ |.at{0}.x| |.at{0}.i|))"));
    EXPECT_EQ(t4, parse("(= |.at{5}.x| (+ |.at{4}.x| |.at{4}.i|))"));
    EXPECT_EQ(u.at_time(m.trans(), 0), t0);
    EXPECT_EQ(u2.get_timed_var(x, 3), u.get_timed_var(x, 3));
    EXPECT_EQ(u.untime(u.at_time(xn, 1)), x);
    EXPECT_EQ(u.untime(t4), parse("(= x (+ x i))"));
    EXPECT_EQ(u.untime(m.trans()), m.trans());
    // Both walks run over the term manager's shared marks and leave them clear.
    EXPECT_FALSE(tm->scratch_flags.empty());
    EXPECT_EQ(std::count(tm->scratch_flags.begin(), tm->scratch_flags.end(), true), 0);
    // Slots by step: step 3 after steps 0 and 1 leaves slot 2 empty.
    Unroller::TimeCache cache;
    cache.put(x, 0, x);
    cache.put(x, 1, x);
    cache.put(x, 3, xn);
    EXPECT_EQ(cache.get(x, 2), nullptr);
    EXPECT_EQ(cache.get(x, 3), xn);
    const Term_ *num = tm->make_number(7);
    EXPECT_EQ(u.at_time(num, 2), num);
    EXPECT_EQ(u.at_time(i, 2), ivar(".at{2}.i"));
    // A model variable with a copy's name.
    TransitionSystem ts2(tm);
    ts2.add_state_var(ivar(".at{0}.y"), ivar("y2"));
    ts2.add_state_var(ivar("y"), ivar("y.next"));
    ModelManager m2(tm);
    m2.init(ts2);
    Unroller u3(&m2);
    EXPECT_THROW(u3.at_time(ivar("y"), 0), Exception);
}

class ModelManagerTest : public Ic3Fixture {};

TEST_F(ModelManagerTest, RefusesBadModels)
{
    struct Case {
        const char *init, *prop, *error;
    } cases[] = {
        {"(= x i)", "true", "init and properties can't contain inputs: i"},
        {"true", "(<= i 3)", "init and properties can't contain inputs: i"},
        // j is in no formula but the initial one: an input as well.
        {"(= x j)", "true", "init and properties can't contain inputs: j"},
        {"true", "(<= x.next 3)", "init and properties can't contain nexts"},
        {"true", "(<= j 3)", "unknown variable in init or properties"},
        {"(= x 0)", "(<= x 3)", nullptr},
    };
    ivar("x"), ivar("x.next"), ivar("i"), ivar("j");
    for (const Case &c : cases) {
        TransitionSystem ts(tm);
        ts.add_state_var(ivar("x"), ivar("x.next"));
        ts.set_init(parse(c.init));
        ts.set_trans(parse("(= x.next (+ x i))"));
        ts.add_property(parse(c.prop), 0);
        ModelManager m(tm);
        if (c.error) {
            try {
                m.init(ts);
                ADD_FAILURE() << "no error for " << c.init;
            } catch (Exception &e) {
                EXPECT_STREQ(e.what(), c.error);
            }
        } else {
            m.init(ts);
            EXPECT_EQ(m.features() & (FEAT_ARITH | FEAT_INT), FEAT_ARITH | FEAT_INT);
            EXPECT_FALSE(m.is_boolean_model());
            EXPECT_EQ(m.next(parse("(<= x 3)")), parse("(<= x.next 3)"));
            EXPECT_EQ(m.cur(parse("(<= x.next 3)")), parse("(<= x 3)"));
            EXPECT_TRUE(m.is_state_predicate(parse("(<= x 3)")));
            // Asked with inputs allowed first: the memo does not answer
            // the question without them.
            EXPECT_TRUE(m.is_state_predicate(parse("(<= x i)"), true));
            EXPECT_FALSE(m.is_state_predicate(parse("(<= x i)")));
            // Every variable an input; a term without variables is both.
            EXPECT_FALSE(m.is_input_predicate(parse("(<= x i)")));
            EXPECT_TRUE(m.is_input_predicate(parse("(<= i 3)")));
            EXPECT_TRUE(m.is_input_predicate(parse("i")));
            EXPECT_TRUE(m.is_state_predicate(parse("(<= 1 3)")));
            EXPECT_TRUE(m.is_input_predicate(parse("(<= 1 3)")));
            // Constraints after loading: initial and step constraints over
            // state variables only, transition constraints over known ones.
            for (auto add : {+[](ModelManager &mm, const Term_ *t) { mm.add_init_constraint(t); },
                             +[](ModelManager &mm, const Term_ *t) { mm.add_step_constraint(t, 1); }}) {
                EXPECT_THROW(add(m, parse("(<= i 3)")), ModelManager::error);
                EXPECT_THROW(add(m, parse("(<= x.next 3)")), ModelManager::error);
            }
            try {
                m.add_trans_constraint(parse("(<= j 3)"));
                ADD_FAILURE();
            } catch (ModelManager::error &e) {
                EXPECT_STREQ(e.what(), "unknown variable j in formula");
            }
            const Term_ *trans = m.trans();
            m.add_trans_constraint(parse("(<= x.next (+ x i))"));
            EXPECT_NE(m.trans(), trans);
            // Loading again replaces the first load.
            m.init(ts);
            EXPECT_EQ(m.statevars().size(), 1u);
            EXPECT_EQ(m.inputs().size(), 1u);
            EXPECT_EQ(m.properties().size(), 1u);
        }
    }
}

// Building after loading: names of fresh pairs, function symbols counted as
// taken names, properties without a k-liveness record, one constraint per
// step.
TEST_F(ModelManagerTest, BuildingAfterLoad)
{
    TransitionSystem ts(tm);
    ts.add_state_var(bvar("bx"), bvar("bx.next"));
    ts.set_trans(parse("(= bx.next (not bx))"));
    ts.add_property(parse("bx"), Property::LIVENESS);
    ModelManager m(tm);
    m.init(ts);
    EXPECT_EQ(m.features(), unsigned(FEAT_BOOL));
    // bx and bx.next are taken: the counter numbers both names.
    const Term_ *v = m.new_state_var(tm->bool_type, "bx");
    EXPECT_STREQ(v->symbol->name, "bx1");
    EXPECT_STREQ(m.next_var(v)->symbol->name, "bx.next2");
    EXPECT_STREQ(m.new_state_var(tm->bool_type, "bx")->symbol->name, "bx3");
    // A function symbol's name is taken, though no model variable has it.
    tm->make_symbol("bm_f", tm->get_function_type({tm->int_type}, tm->int_type));
    EXPECT_TRUE(m.has_var("bm_f"));
    EXPECT_FALSE(m.has_var("bm_g"));
    try {
        m.aux_var("bm_f", tm->int_type);
        ADD_FAILURE();
    } catch (ModelManager::error &) {
        ADD_FAILURE() << "a plain solver exception is expected";
    } catch (Exception &e) {
        EXPECT_STREQ(e.what(), "aux var clashing with model var");
    }
    EXPECT_THROW(m.add_state_var(v, bvar("bm_n")), Exception);
    m.add_property(Property(parse("(not bx)"), Property::LIVENESS));
    EXPECT_FALSE(m.get_klive_data(1).initialized);
    EXPECT_EQ(m.get_klive_data(1).counter, nullptr);
    EXPECT_EQ(m.properties()[1].status, 2);
    m.add_step_constraint(parse("bx"), 3);
    m.add_step_constraint(parse("(not bx)"), 3);
    m.add_step_constraint(parse("bx"), 1);
    EXPECT_EQ(m.step_constraints()[3], parse("(not bx)"));
    EXPECT_EQ(m.max_step(), 3);
}

// An application in the transition relation and in a property is listed
// once; what the output held before stays, ordered with the rest.
TEST_F(ModelManagerTest, UninterpretedApplicationsAreListedOnce)
{
    const Symbol *f = tm->make_symbol("g", tm->get_function_type({tm->int_type}, tm->int_type));
    const Term_ *gx = tm->make_uninterpreted_function(f, {ivar("x")});
    TransitionSystem ts(tm);
    ts.add_state_var(ivar("x"), ivar("x.next"));
    ts.set_init(tm->make_equal(gx, tm->make_number(0)));
    ts.set_trans(tm->make_equal(ivar("x.next"), gx));
    ts.add_property(tm->make_leq(gx, tm->make_number(3)), 0);
    ModelManager m(tm);
    m.init(ts);
    std::vector<const Term_ *> out{ivar("x")};
    m.get_trans_uninterpreted_functions(out, true);
    std::vector<const Term_ *> want{ivar("x"), gx};
    std::sort(want.begin(), want.end(), [](const Term_ *a, const Term_ *b) { return a->id < b->id; });
    EXPECT_EQ(out, want);
    out.clear();
    m.get_init_uninterpreted_functions(out);
    EXPECT_EQ(out, std::vector<const Term_ *>{gx});
}

TEST_F(ModelManagerTest, FeatureWordStatisticsAndDump)
{
    ModelManager m(tm);
    ivar("x"), ivar("y"), rvar("r");
    const Symbol *f = tm->make_symbol("f", tm->get_function_type({tm->int_type}, tm->int_type));
    const Term_ *fx = tm->make_uninterpreted_function(f, {ivar("x")});
    const Term_ *cos_r = tm->make_uninterpreted_function(m.get_cos_symbol(), {rvar("r")});
    struct Case {
        const Term_ *t;
        unsigned features;
    } cases[] = {
        {bvar("b"), 0},
        {parse("(* x 3)"), 0x042},
        {parse("(* x y)"), 0x142},
        {parse("5"), 0},
        {parse("2.5"), 0x082},
        {fx, 0x046},
        {cos_r, 0x286},
        {tm->make_equal(tm->make_array_read(var("a", tm->get_array_type(tm->int_type, tm->int_type)), ivar("x")),
                        ivar("y")),
         0x052},
    };
    for (const Case &c : cases) EXPECT_EQ(m.extract_features(c.t), c.features) << c.t->to_str();
    // The walks ran over the term manager's shared marks and left them clear.
    EXPECT_EQ(std::count(tm->scratch_flags.begin(), tm->scratch_flags.end(), true), 0);
    EXPECT_EQ(m.get_cos_symbol(), m.get_cos_symbol());
    EXPECT_TRUE(m.is_transcendental(m.get_tan_symbol()));
    EXPECT_FALSE(m.is_transcendental(f));

    // A Boolean model, then one over integers with a function.
    TransitionSystem bs(tm);
    bs.add_state_var(bvar("b"), bvar("b.next"));
    bs.set_init(bvar("b"));
    bs.set_trans(tm->make_iff(bvar("b.next"), tm->make_not(bvar("b"))));
    bs.add_property(bvar("b"), 0);
    ModelManager bm(tm);
    bm.init(bs);
    EXPECT_EQ(bm.features(), FEAT_BOOL);
    EXPECT_EQ(bm.stats_str(), "statevars = 1\ninputs = 0\ntheories = bool\ntrans size = 4");
    TransitionSystem ts(tm);
    ts.add_state_var(ivar("x"), ivar("x.next"));
    ts.set_init(parse("(= x 0)"));
    ts.set_trans(tm->make_equal(ivar("x.next"), fx));
    ts.add_property(parse("(<= x 3)"), 0);
    ModelManager im(tm);
    im.init(ts);
    EXPECT_NE(im.stats_str().find("theories = uf la \n"), std::string::npos) << im.stats_str();

    // The dump reads back as the same system.
    EXPECT_FALSE(im.dump_smt2("/nonexistent-dir/model.smt2"));
    std::string path = ::testing::TempDir() + "ic3smt_dump.smt2";
    ASSERT_TRUE(im.dump_smt2(path));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path.c_str());
    load(text.str());
    ASSERT_EQ(env->transition_system().statevars.size(), 1u);
    ASSERT_EQ(env->num_properties(), 1u);
    EXPECT_EQ(env->get_property(0), parse("(<= x 3)"));
    EXPECT_EQ(env->get_init(), parse("(= x 0)"));
}

class WitnessCheckerTest : public Ic3Fixture {
protected:
    // x counts up from 0 by 1 while below 5.
    void SetUp() override
    {
        ts.reset(new TransitionSystem(tm));
        ivar("x"), ivar("x.next"), ivar("i");
        ts->add_state_var(ivar("x"), ivar("x.next"));
        ts->set_init(parse("(= x 0)"));
        ts->set_trans(parse("(= x.next (ite (< x 5) (+ x 1) x))"));
        ts->add_property(parse("(<= x 5)"), 0);
        ts->add_property(parse("(<= x 3)"), 0);
        ts->add_property(parse("(<= x 1000)"), 0);
        m.reset(new ModelManager(tm));
        m->init(*ts);
    }
    Cube cube(std::initializer_list<const char *> lits)
    {
        Cube c;
        for (const char *l : lits) c.push_back(term_to_lit(tm, parse(l)));
        return c;
    }
    std::unique_ptr<TransitionSystem> ts;
    std::unique_ptr<ModelManager> m;
};

TEST_F(WitnessCheckerTest, Invariants)
{
    WitnessChecker wc(m.get(), IC3SolverFactory::get("parvend"));
    Witness good = {cube({"(<= x 5)"}), cube({"(<= 0 x)"})};
    EXPECT_TRUE(wc.check_safe(0, good));
    // Not inductive; not implying the property; empty clause; no clause.
    EXPECT_FALSE(wc.check_safe(0, {cube({"(<= x 4)"})}));
    EXPECT_FALSE(wc.check_safe(1, good));
    EXPECT_FALSE(wc.check_safe(0, {Cube()}));
    EXPECT_FALSE(wc.check_safe(0, {}));
    // true is inductive; it proves only a valid property... x <= 1000 is not valid.
    EXPECT_FALSE(wc.check_safe(2, {}));
    // Not initial.
    EXPECT_FALSE(wc.check_safe(0, {cube({"(<= 1 x)"}), cube({"(<= x 5)"})}));
}

TEST_F(WitnessCheckerTest, Traces)
{
    WitnessChecker wc(m.get(), IC3SolverFactory::get("parvend"));
    Witness t;
    for (int i = 0; i <= 4; ++i) t.push_back(cube({("(= x " + std::to_string(i) + ")").c_str()}));
    EXPECT_TRUE(wc.check_unsafe(1, t));
    EXPECT_FALSE(wc.check_unsafe(0, t));  // the last state satisfies the property
    Witness gap = t;
    gap[2] = cube({"(= x 3)"});
    EXPECT_FALSE(wc.check_unsafe(1, gap));
    // Empty cubes: any path of that length.
    EXPECT_TRUE(wc.check_unsafe(1, Witness(5)));
    EXPECT_FALSE(wc.check_unsafe(1, Witness(4)));
    EXPECT_FALSE(wc.check_unsafe(1, {}));
    // Through the property record.
    m->set_witness(1, 0, t, -1);
    EXPECT_TRUE(wc.check(1));
    m->set_witness(0, 1, {cube({"(<= x 5)"}), cube({"(<= 0 x)"})}, -1);
    EXPECT_TRUE(wc.check(0));
}

// A liveness counterexample must be a lasso: a finite path to a state
// where the formula is false proves nothing about FG (x >= 5), which holds.
TEST_F(WitnessCheckerTest, LivenessCounterexamplesAreLassos)
{
    TransitionSystem lts(*ts);
    lts.remove_properties();
    lts.add_property(parse("(>= x 5)"), Property::LIVENESS);
    lts.add_property(parse("(< x 5)"), Property::LIVENESS);
    ModelManager lm(tm);
    lm.init(lts);
    WitnessChecker wc(&lm, IC3SolverFactory::get("parvend"));
    Witness path = {cube({"(= x 0)"})};
    EXPECT_TRUE(wc.check_unsafe(0, path));
    lm.set_witness(0, 0, path, -1);
    EXPECT_FALSE(wc.check(0));
    // FG (x < 5) fails: x reaches 5 and stays there.
    Witness lasso;
    for (int i = 0; i <= 5; ++i) lasso.push_back(cube({("(= x " + std::to_string(i) + ")").c_str()}));
    lasso.push_back(cube({"(= x 5)"}));
    lm.set_witness(1, 0, lasso, 5);
    EXPECT_TRUE(wc.check(1));
    lm.set_witness(1, 0, lasso, 4);
    EXPECT_FALSE(wc.check(1));
}

class VmtTest : public Ic3Fixture {};

const char *kCounter = R"(
(declare-fun x () Int)
(declare-fun |x next| () Int)
(declare-fun b () Bool)
(declare-fun b.next () Bool)
(define-fun .x () Int (! x :next |x next|))
(define-fun .b () Bool (! b :next b.next))
(define-fun .i1 () Bool (! (= x 0) :init true))
(define-fun .i2 () Bool (! (not b) :init))
(define-fun .i3 () Bool (! (= x 7) :init false))
(define-fun .t () Bool (! (and (= |x next| (+ x 1)) (= b.next (not b))) :trans true))
(define-fun .p1 () Bool (! (<= 0 x) :invar-property 2))
(define-fun .p2 () Bool (! (or b (<= x 100)) :invar-property 0))
(define-fun .p3 () Bool (! (<= x 3) :invar-property 3x))
(define-fun .pr () Bool (! (<= x 2) :predicate true))
(define-fun .tv () Int (! x :kzeno-time-var true))
(define-fun .kb () Bool (! (or b (<= x 100)) :kzeno-bound 1))
)";

TEST_F(VmtTest, ReadsAnnotations)
{
    load(kCounter);
    const TransitionSystem &ts = env->transition_system();
    ASSERT_EQ(ts.statevars.size(), 2u);
    EXPECT_EQ(ts.init, parse("(and (= x 0) (not b))"));
    ASSERT_EQ(env->num_properties(), 3u);
    EXPECT_EQ(env->get_property(0), parse("(or b (<= x 100))"));
    EXPECT_EQ(env->get_property(1), parse("(<= 0 x)"));
    EXPECT_EQ(env->get_property(2), parse("(<= x 3)"));
    EXPECT_EQ(ts.predicates.size(), 1u);
    // The bar-quoted next-state name pairs with the declared variable.
    bool found = false;
    for (const auto &sv : ts.statevars) found |= sv.first == ivar("x") && sv.second == ivar("x next");
    EXPECT_TRUE(found);
}

TEST_F(VmtTest, RoundTrip)
{
    load(kCounter);
    std::ostringstream out;
    env->to_vmt(out);
    const TransitionSystem before = env->transition_system();
    load(out.str());
    const TransitionSystem &after = env->transition_system();
    EXPECT_EQ(after.statevars, before.statevars);
    EXPECT_EQ(after.init, before.init);
    EXPECT_EQ(after.trans, before.trans);
    ASSERT_EQ(after.properties.size(), before.properties.size());
    for (size_t i = 0; i < after.properties.size(); ++i) {
        EXPECT_EQ(after.properties[i].formula, before.properties[i].formula);
    }
    EXPECT_EQ(after.predicates, before.predicates);
    EXPECT_EQ(after.kzeno_time_var, ivar("x"));
    ASSERT_EQ(after.kzeno_bounds.size(), 1u);
    EXPECT_EQ(after.kzeno_bounds[0].first, 1u);
    // Each term is defined once, with all its annotations.
    auto count = [&](const std::string &what) {
        size_t n = 0;
        for (size_t p = out.str().find(what); p != std::string::npos; p = out.str().find(what, p + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(":next"), 2u);
    EXPECT_EQ(count(":kzeno-time-var"), 1u);
    EXPECT_EQ(count(":init"), 1u);
    EXPECT_EQ(count(":kzeno-bound"), 1u);
    // One term listed twice (initial and transition formulas both true) is
    // defined once, with both annotations, and reads back.
    load("(declare-fun x () Int)\n(define-fun .x () Int (! x :next x.n))");
    std::ostringstream twice;
    env->to_vmt(twice);
    EXPECT_NE(twice.str().find("(! true :init  :trans )"), std::string::npos) << twice.str();
    load(twice.str());
    EXPECT_EQ(env->get_init(), tm->true_term);
    EXPECT_EQ(env->transition_system().statevars.size(), 1u);
}

TEST_F(VmtTest, Errors)
{
    struct Case {
        const char *text, *error;
    } cases[] = {
        {"(declare-fun x () Int)\n(define-fun .p () Bool (! (<= x 1) :invar-property abc))", "bad index value: abc"},
        {"(declare-fun x () Int)\n(define-fun .p () Bool (! (<= x 1) :invar-property 0)", nullptr},
        {"(declare-fun x () Int)\n(define-fun .p () Bool (! (<= y 1) :invar-property 0))", nullptr},
        {"(declare-fun x () Int)\n(define-fun .x () Int (! x :next x.n))\n(define-fun .t () Int (! x :kzeno-time-var))\n"
         "(define-fun .u () Int (! (+ x 1) :kzeno-time-var))", "model can contain at most one time var"},
        {"(set-logic HORN)\n(declare-fun x () Int)", "non-Boolean function declared: x"},
    };
    for (const Case &c : cases) {
        try {
            load(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (Prover::error &e) {
            EXPECT_EQ(e.code(), -1);
            if (c.error) {
                EXPECT_STREQ(e.what(), c.error);
            }
        }
    }
    // The pairs, the time variable and the bounds are checked when the model
    // is loaded, by the model's own rules: a pair (x, x) makes x a
    // next-state variable, which the initial formula may not mention; a
    // bound of a property that does not exist is refused; a time variable
    // that is no state variable is taken as it is.
    for (const Case &c : {Case{"(declare-fun x () Int)\n(define-fun .x () Int (! x :next x))\n"
                               "(define-fun .i () Bool (! (= x 0) :init true))",
                               "init and properties can't contain nexts"},
                          Case{"(declare-fun x () Int)\n(declare-fun b () Int)\n(define-fun .x () Int (! x :next x.n))\n"
                               "(define-fun .t () Int (! x :kzeno-time-var))\n(define-fun .b () Int (! b :kzeno-bound 0))",
                               "bad property index"},
                          Case{"(declare-fun x () Int)\n(define-fun .t () Int (! x :kzeno-time-var))", nullptr}}) {
        load(c.text);
        try {
            env->initialize(0);
            if (c.error) ADD_FAILURE() << "no error for " << c.text;
        } catch (Prover::error &e) {
            EXPECT_STREQ(e.what(), c.error ? c.error : "") << c.text;
        }
    }
    // Writing refuses inputs in the initial formula and in properties.
    load("(declare-fun x () Int)\n(declare-fun i () Int)\n(define-fun .x () Int (! x :next x.n))\n"
         "(define-fun .i () Bool (! (= x i) :init true))");
    std::ostringstream out;
    try {
        env->to_vmt(out);
        ADD_FAILURE();
    } catch (Prover::error &e) {
        EXPECT_STREQ(e.what(), "init formula can't contain inputs");
    }
    EXPECT_TRUE(out.str().empty());
    // No annotations: an empty system.
    load("(declare-fun x () Int)\n(assert (<= x 1))");
    EXPECT_EQ(env->get_init(), tm->true_term);
    EXPECT_EQ(env->num_properties(), 0u);
}

TEST_F(VmtTest, HornClauses)
{
    // Two properties: refused before anything is written.
    load(kCounter);
    std::ostringstream out;
    try {
        env->to_horn(out);
        ADD_FAILURE();
    } catch (Prover::error &e) {
        EXPECT_STREQ(e.what(), "Horn conversion supports only 1 invar property");
    }
    EXPECT_TRUE(out.str().empty());
    load("(declare-fun x () Int)\n(declare-fun x.n () Int)\n(declare-fun f (Int) Int)\n"
         "(define-fun .x () Int (! x :next x.n))\n(define-fun .i () Bool (! (= x 0) :init true))\n"
         "(define-fun .t () Bool (! (= x.n (f x)) :trans true))\n"
         "(define-fun .p () Bool (! (<= x 5) :invar-property 0))\n");
    env->to_horn(out);
    std::string text = out.str();
    EXPECT_EQ(text.rfind("(set-logic HORN)\n(declare-fun .inv (Int) Bool)\n", 0), 0u) << text;
    // The uninterpreted function is declared; every variable is bound.
    EXPECT_NE(text.find("(declare-fun f (Int) Int)"), std::string::npos) << text;
    EXPECT_NE(text.find("(assert (forall ((x Int) (x.n Int) ) (=> (and "), std::string::npos) << text;
    // Read back (a system without functions): the three clauses give the
    // system's verdict.
    for (const char *bound : {"5", "3"}) {
        load(std::string("(declare-fun x () Int)\n(declare-fun x.n () Int)\n"
                         "(define-fun .x () Int (! x :next x.n))\n(define-fun .i () Bool (! (= x 0) :init true))\n"
                         "(define-fun .t () Bool (! (= x.n (ite (< x 5) (+ x 1) x)) :trans true))\n"
                         "(define-fun .p () Bool (! (<= x ") +
             bound + ") :invar-property 0))\n");
        std::ostringstream horn;
        env->to_horn(horn);
        load(horn.str());
        ASSERT_EQ(env->num_properties(), 1u);
        env->initialize(0);
        EXPECT_EQ(env->prove(0), std::string(bound) == "5") << horn.str();
    }
    // A system without state variables: a relation of arity zero, and
    // clauses without variables. Each term ends its line, so that two terms
    // do not run together.
    load("(define-fun .p () Bool (! false :invar-property 0))\n");
    std::ostringstream out2;
    env->to_horn(out2);
    EXPECT_NE(out2.str().find("(assert (=> (and true\n) .inv\n))\n(assert (=> (and true\n.inv\n) .inv\n))\n"),
              std::string::npos)
        << out2.str();
    EXPECT_NE(out2.str().find("\n.inv\n) false))\n(check-sat)\n"), std::string::npos) << out2.str();
    // A model variable named .inv: the relation takes the next free name.
    load("(declare-fun |.inv| () Int)\n(declare-fun n () Int)\n(define-fun .x () Int (! |.inv| :next n))\n"
         "(define-fun .p () Bool (! (<= |.inv| 5) :invar-property 0))\n");
    std::ostringstream out3;
    env->to_horn(out3);
    EXPECT_EQ(out3.str().find("(declare-fun .inv (Int) Bool)"), std::string::npos) << out3.str();
    EXPECT_NE(out3.str().find(".inv_"), std::string::npos) << out3.str();
    // Function types over Boolean arguments are refused by the conversion's
    // own term manager: a Boolean state variable has no Horn form.
    load("(declare-fun b () Bool)\n(declare-fun b.n () Bool)\n(define-fun .x () Bool (! b :next b.n))\n"
         "(define-fun .p () Bool (! b :invar-property 0))\n");
    std::ostringstream out4;
    try {
        env->to_horn(out4);
        ADD_FAILURE() << out4.str();
    } catch (Prover::error &e) {
        EXPECT_STREQ(e.what(), "Functions with Bool arguments not supported");
    }
    EXPECT_TRUE(out4.str().empty());
}

// Malformed VMT: every prefix of a valid file and random byte changes
// either load or fail with the library's error; nothing else escapes.
TEST_F(VmtTest, MalformedInputFails)
{
    std::string good = kCounter;
    std::vector<std::string> inputs;
    for (size_t n = 0; n < good.size(); n += 7) inputs.push_back(good.substr(0, n));
    std::mt19937 rng(7);
    const char alphabet[] = "()|:! \n\"#x0-1;.abt";
    for (int i = 0; i < 300; ++i) {
        std::string t = good;
        for (int j = 0; j < 1 + static_cast<int>(rng() % 4); ++j) {
            t[rng() % t.size()] = alphabet[rng() % (sizeof alphabet - 1)];
        }
        inputs.push_back(t);
    }
    int loaded = 0, refused = 0;
    for (const std::string &t : inputs) {
        try {
            load(t);
            ++loaded;
        } catch (Prover::error &e) {
            EXPECT_NE(std::string(e.what()), "");
            ++refused;
        }
    }
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
} // namespace trux::ic3::testing

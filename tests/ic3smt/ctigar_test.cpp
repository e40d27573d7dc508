// CTIGAR: verdicts under every setting of its options (each witness
// checked), its refusal of liveness, its statistics, the predicate set and
// the abstract cube of a concrete state.
#include "ic3smt/ctigar.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/witnesschecker.h"
#include "tests/ic3smt/ic3smt_fixture.h"

#include <algorithm>

namespace trux::ic3::testing {
namespace {

const char *kDecls =
    "(declare-fun x () Int)\n(declare-fun x.n () Int)\n(define-fun .x () Int (! x :next x.n))\n"
    "(declare-fun y () Int)\n(declare-fun y.n () Int)\n(define-fun .y () Int (! y :next y.n))\n"
    "(declare-fun b () Bool)\n(declare-fun b.n () Bool)\n(define-fun .b () Bool (! b :next b.n))\n"
    "(declare-fun i () Int)\n";

std::string sys(const char *init, const char *trans, const char *prop, const char *kind = ":invar-property")
{
    return std::string(kDecls) + "(define-fun .i () Bool (! " + init + " :init true))\n(define-fun .t () Bool (! " +
           trans + " :trans true))\n(define-fun .p () Bool (! " + prop + " " + kind + " 0))\n";
}

class CTIGARTest : public Ic3Fixture {};

TEST_F(CTIGARTest, VerdictsUnderEveryOption)
{
    struct Row {
        const char *name;
        std::string vmt;
        bool safe;
    } rows[] = {
        {"counter pair", sys("(and (= x 0) (= y 0) (not b))",
                             "(and (= x.n (ite (< x 10) (+ x 1) 0)) (= y.n (ite (< x 10) (+ y 1) 0)) (= b.n b))",
                             "(and (<= x 10) (= x y))"),
         true},
        {"bound hit", sys("(and (= x 0) (= y 0) (not b))",
                          "(and (= x.n (ite (< x 10) (+ x 1) 0)) (= y.n y) (= b.n b))", "(<= x 9)"),
         false},
        {"input drift", sys("(and (= x 0) (= y 0) (not b))",
                            "(and (<= 0 i) (<= i 2) (= x.n (+ x i)) (= y.n (+ y 2)) (= b.n (not b)))", "(<= x y)"),
         true},
        {"toggle parity", sys("(and (= x 0) (= y 0) (not b))",
                              "(and (= b.n (not b)) (= x.n (ite b (- x 1) (+ x 1))) (= y.n y))",
                              "(and (<= 0 x) (<= x 1))"),
         true},
        {"toggle drift", sys("(and (= x 0) (= y 0) (not b))",
                             "(and (= b.n (not b)) (= x.n (ite b x (+ x 1))) (= y.n y))", "(<= x 2)"),
         false},
        {"nondeterministic", sys("(and (= x 0) (= y 5) b)",
                                 "(and (or (and (= x.n (+ x 1)) (= y.n (- y 1))) (and (= x.n x) (= y.n y))) (= b.n b))",
                                 "(or (not b) (>= y 0))"),
         false},
    };
    const char *settings[][2] = {{"ctigar.refine_caf_threshold", "3"},  {"ctigar.refine_caf_threshold", "0"},
                                 {"ctigar.refine_caf_threshold", "1"},  {"ctigar.refine_max_steps", "-1"},
                                 {"ctigar.refine_max_steps", "0"},      {"ctigar.use_lifting", "false"},
                                 {"ctigar.refine_add_extra_preds", "false"}, {"ctigar.max_init_preds", "1"},
                                 {"ctigar.max_init_preds", "-3"}};
    for (const Row &row : rows) {
        for (const auto &s : settings) {
            SCOPED_TRACE(std::string(row.name) + ", " + s[0] + "=" + s[1]);
            load(row.vmt);
            env->set_option("ic3core.debug_check_witness", "true");
            env->set_option(s[0], s[1]);
            env->initialize(5);
            bool holds = env->prove(0);
            EXPECT_EQ(holds, row.safe);
            const Witness &w = env->witness();
            WitnessChecker wc(&env->model());
            EXPECT_TRUE(holds ? wc.check_safe(0, w) : wc.check_unsafe(0, w));
        }
    }
}

TEST_F(CTIGARTest, LivenessRefusedAndStatistics)
{
    load(sys("(= x 0)", "(and (= x.n (+ x 1)) (= y.n y) (= b.n b))", "(<= x 5)", ":live-property"));
    env->initialize(5);
    try {
        env->prove(0);
        ADD_FAILURE() << "liveness accepted";
    } catch (Prover::error &e) {
        EXPECT_EQ(e.code(), -1);
        EXPECT_STREQ(e.what(), "liveness not yet supported by CTIGAR");
    }

    load(sys("(and (= x 0) (= y 0) (not b))", "(and (= x.n (ite (< x 10) (+ x 1) 0)) (= y.n y) (= b.n b))",
             "(<= x 10)"));
    env->initialize(5);
    EXPECT_TRUE(env->prove(0));
    Stats st = env->stats();
    for (const char *name : {"num_predicates", "num_refinements", "refinement_time", "num_lifting_abstraction_successes",
                             "num_lifting_abstraction_failures", "num_consecution_abstraction_failures"}) {
        EXPECT_TRUE(std::any_of(st.begin(), st.end(), [&](const auto &p) { return p.first == name; })) << name;
    }
    // A second proof on the same prover keeps its verdict.
    EXPECT_TRUE(env->prove(0));
}

TEST_F(CTIGARTest, PredicateSetAndAbstractCube)
{
    load(sys("(and (= x 0) (= y 0) (not b))", "(and (= x.n (+ x i)) (= y.n y) (= b.n b))", "(<= x 3)"));
    env->initialize(5);
    ModelManager &m = env->model();
    OptionsManager &o = env->options();
    o.ctigar.refine_add_extra_preds = false;
    CTIGARInitializer init(&m, &o);
    init.init(0);
    // The initial formula and the property, each as one atom.
    EXPECT_EQ(init.num_predicates, 2);
    const Term_ *p = parse("(<= x 3)");
    init.add_predicates({tm->make_not(tm->make_not(p)), p});
    EXPECT_EQ(init.num_predicates, 2);
    const Term_ *q = parse("(<= (+ x y) 7)"), *r = parse("(<= (+ x i) 0)"), *bq = parse("b");
    init.add_predicates({tm->make_not(q), r, bq});
    EXPECT_EQ(init.num_predicates, 5);

    CTIGARModelGeneralizer gen(&m, &o, &init);
    // x = 5 as x on the left, y = 1 with the value on the left: both
    // substitute; r depends on the input and stays out; b is false.
    Cube concrete = {term_to_lit(tm, parse("(= x 5)")), term_to_lit(tm, tm->make_equal(parse("1"), parse("y"))),
                     TheoryLit(bq, true)};
    Cube abs;
    gen.extract_abstract_cube(concrete, abs);
    Cube expected = {TheoryLit(p, true), TheoryLit(q, false), TheoryLit(bq, true)};
    std::sort(expected.begin(), expected.end(), tlit_lt);
    bool has_init = std::any_of(abs.begin(), abs.end(), [&](const TheoryLit &l) { return l.atom() == m.init(); });
    EXPECT_TRUE(has_init);  // the initial formula is decided (false) too
    Cube without_init;
    for (const TheoryLit &l : abs) {
        if (l.atom() != m.init()) without_init.push_back(l);
    }
    EXPECT_EQ(without_init, expected);
    // A state that decides nothing gives the empty cube.
    gen.extract_abstract_cube({}, abs);
    EXPECT_TRUE(abs.empty());
}

} // namespace
} // namespace trux::ic3::testing

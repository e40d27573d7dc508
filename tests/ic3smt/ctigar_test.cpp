// CTIGAR: verdicts under every setting of its options (each witness
// checked), its refusal of liveness, its statistics, the predicate set and
// the abstract cube of a concrete state.
#include "ic3smt/ctigar.h"
#include "ic3smt/ic3truxsolver.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/smtabsrefiner.h"
#include "ic3smt/smtabstractor.h"
#include "ic3smt/witnesschecker.h"
#include "tests/ic3smt/ic3smt_fixture.h"

#include <algorithm>
#include <memory>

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

class CTIGARTest : public Ic3Fixture {
protected:
    // The system loaded for CTIGAR, and its initializer over the initial
    // formula and the property alone.
    CTIGARInitializer &initializer(const std::string &vmt)
    {
        load(vmt);
        env->initialize(5);
        env->options().ctigar.refine_add_extra_preds = false;
        init_ = std::make_unique<CTIGARInitializer>(&env->model(), &env->options());
        st_.prop_idx = 0;
        init_->init(&st_);
        return *init_;
    }
    std::unique_ptr<CTIGARInitializer> init_;
    IC3State st_;
};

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
        {"constant formulas", sys("true", "(and (= x.n (+ x 1)) (= y.n y) (= b.n b))", "true"), true},
        {"false property", sys("(and (= x 0) (= y 0) (not b))", "(and (= x.n x) (= y.n y) (= b.n b))", "false"), false},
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
        // The variables the model makes for div, mod, to_int and abs take
        // values that only some states allow: lifting that assumed them and
        // asked only that every transition end in the successor cube kept
        // states without any transition, and a chain the model does not
        // realise, whose interpolant was a predicate already.
        {"defined inputs",
         "(declare-fun x0 () Int)\n(declare-fun x0.next () Int)\n(declare-fun x1 () Int)\n"
         "(declare-fun x1.next () Int)\n(declare-fun x2 () Int)\n(declare-fun x2.next () Int)\n"
         "(declare-fun r0 () Real)\n(declare-fun r0.next () Real)\n"
         "(define-fun .sv.x0 () Int (! x0 :next x0.next))\n(define-fun .sv.x1 () Int (! x1 :next x1.next))\n"
         "(define-fun .sv.x2 () Int (! x2 :next x2.next))\n(define-fun .sv.r0 () Real (! r0 :next r0.next))\n"
         "(define-fun .init () Bool (! (and (= x0 7) (and (<= 4 x1) (<= x1 5)) (and (<= 3 x2) (<= x2 5)) "
         "(= r0 0.0)) :init true))\n"
         "(define-fun .trans () Bool (! (or (and true (= x0.next (mod (div (ite (<= (- 2 x1) (div x1 2)) "
         "(ite (<= x2 x1) x0 x0) (abs x0)) (- 2)) 8)) (= x1.next x1) (= x2.next (mod x0 8)) "
         "(= r0.next (* (- (/ 1.0 2.0)) (+ (to_real x0) (- 2.0))))) "
         "(and (<= (ite (distinct x2 (abs x1)) (to_int (/ (to_real x1) 3.0)) (* 2 x2)) (to_int (/ (to_real 0) 2.0))) "
         "(= x0.next (mod (ite (<= x0 (- (+ x2 x0) (- x1 x0))) (to_int (ite (<= r0 (/ (to_real x1) (- 2.0))) r0 r0)) "
         "(ite (>= (abs x2) x0) (* 2 x2) (- 3))) 8)) (= x1.next x1) (= x2.next (mod (mod (div (+ x2 x1) (- 2)) "
         "(- 3)) 8)) (= r0.next r0))) :trans true))\n"
         "(define-fun .prop () Bool (! (<= (to_int (+ r0 (- 1.0))) x1) :invar-property 0))\n",
         true},
        // The property's predicate is an if-then-else whose condition only
        // the solver decides: the abstract cube of a bad state held good
        // states as well, and a chain the model does not realise whose
        // interpolant was a predicate already.
        {"open property predicate",
         "(declare-fun x0 () Int)\n(declare-fun x0.next () Int)\n(declare-fun x1 () Int)\n"
         "(declare-fun x1.next () Int)\n(declare-fun in0 () Int)\n"
         "(define-fun .sv.x0 () Int (! x0 :next x0.next))\n(define-fun .sv.x1 () Int (! x1 :next x1.next))\n"
         "(define-fun .init () Bool (! (and (= x0 2) (and (<= 2 x1) (<= x1 2))) :init true))\n"
         "(define-fun .trans () Bool (! (and (or (and (< (div (to_int (/ (to_real x1) (- 2.0))) 4) "
         "(+ (- x0 0) (ite (= x0 x0) x1 (- 3)))) (= x0.next x0) (= x1.next x1)) (and true (= x0.next (mod in0 3)) "
         "(= x1.next (mod (abs (to_int (/ (to_real in0) (- 2.0)))) 3)))) (and (<= 0 in0) (<= in0 2))) :trans true))\n"
         "(define-fun .prop () Bool (! (< (to_int (+ (/ (to_real x1) 3.0) (- 1.0))) (ite (<= (mod x0 2) 5) "
         "(ite (distinct x0 x0) x0 x1) (abs 4))) :invar-property 0))\n",
         true},
        // Refined at its failures rather than reported, a real chain gave
        // one predicate per round and no answer.
        {"drifting pair",
         "(declare-fun x0 () Real)\n(declare-fun x0.next () Real)\n(declare-fun x1 () Real)\n"
         "(declare-fun x1.next () Real)\n(declare-fun x2 () Real)\n(declare-fun x2.next () Real)\n"
         "(declare-fun inp () Real)\n"
         "(define-fun .sv.x0 () Real (! x0 :next x0.next))\n(define-fun .sv.x1 () Real (! x1 :next x1.next))\n"
         "(define-fun .sv.x2 () Real (! x2 :next x2.next))\n"
         "(define-fun .init () Bool (! (and (= x0 1.0) (= x1 2.0) (= x2 0.0)) :init true))\n"
         "(define-fun .trans () Bool (! (and (or (and (= x0.next (+ x0 2.0)) (= x1.next x1) "
         "(= x2.next (+ (* 2.0 x1) (- 1.0)))) (and (= x0.next (+ x0 1.0)) (= x1.next x1) "
         "(= x2.next (+ x2 inp 2.0)))) (or (= inp 0.0) (= inp 1.0))) :trans true))\n"
         "(define-fun .prop () Bool (! (<= x0 8.0) :invar-property 0))\n",
         false},
        // A spurious chain refined only at its failures came back, one
        // predicate further, round after round.
        {"coupled growth",
         "(declare-fun x0 () Real)\n(declare-fun x0.next () Real)\n(declare-fun x1 () Real)\n"
         "(declare-fun x1.next () Real)\n"
         "(define-fun .sv.x0 () Real (! x0 :next x0.next))\n(define-fun .sv.x1 () Real (! x1 :next x1.next))\n"
         "(define-fun .init () Bool (! (and (= x0 1.0) (= x1 (- 2.0))) :init true))\n"
         "(define-fun .trans () Bool (! (or (and (= x0.next (+ (* 2.0 x0) (* (/ 1.0 2.0) x1) (- 2.0))) "
         "(= x1.next (+ x0 (* (/ 1.0 2.0) x1)))) (and (< x1 (- 1.0)) (= x0.next (+ x0 1.0)) "
         "(= x1.next (+ x1 1.0))) (and (< x1 (- 2.0)) (= x0.next (+ (* 2.0 x0) 2.0)) (= x1.next (+ x1 2.0)))) "
         ":trans true))\n"
         "(define-fun .prop () Bool (! (and (< x0 12.0) (<= x1 11.0)) :invar-property 0))\n",
         true},
    };
    const char *settings[][2] = {{"ctigar.refine_caf_threshold", "3"},  {"ctigar.refine_caf_threshold", "0"},
                                 {"ctigar.refine_caf_threshold", "1"},  {"ctigar.refine_max_steps", "4294967295"},
                                 {"ctigar.refine_max_steps", "0"},      {"ctigar.use_lifting", "false"},
                                 {"ctigar.refine_add_extra_preds", "false"}, {"ctigar.max_init_preds", "1"},
                                 {"ctigar.max_init_preds", "4294967293"}, {"ic3core.use_relind", "false"}};
    for (const Row &row : rows) {
        for (const auto &s : settings) {
            SCOPED_TRACE(std::string(row.name) + ", " + s[0] + "=" + s[1]);
            load(row.vmt);
            env->set_option("ic3core.debug_check_witness", "true");
            env->set_option(s[0], s[1]);
            env->initialize(5);
            bool holds;
            try {
                holds = env->prove(0);
            } catch (Prover::error &e) {
                ADD_FAILURE() << e.what();
                continue;
            }
            EXPECT_EQ(holds, row.safe);
            const Witness &w = env->witness();
            WitnessChecker wc(&env->model(), IC3SolverFactory::get("parvend"));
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
    // The engine's list ends with "prove_time"; CTIGAR's six figures follow
    // it, and then only the library handle's own two.
    auto end_of_core = std::find_if(st.begin(), st.end(), [](const auto &p) { return p.first == "prove_time"; });
    ASSERT_NE(end_of_core, st.end());
    std::vector<std::string> tail;
    for (auto it = end_of_core + 1; it != st.end(); ++it) tail.push_back(it->first);
    EXPECT_EQ(tail, (std::vector<std::string>{"num_predicates", "num_refinements", "refinement_time",
                                              "num_lifting_abstraction_successes", "num_lifting_abstraction_failures",
                                              "num_consecution_abstraction_failures", "total_time", "mem_used_mb"}));
    // A second proof on the same prover keeps its verdict.
    EXPECT_TRUE(env->prove(0));
    // Nothing learnt is handed on.
    std::unique_ptr<Prover::LearntInfo> learnt(env->get_learnt_info());
    EXPECT_EQ(learnt, nullptr);
}

// The prover on its own, for x counting from 0 up to 10 against x <= 9:
// before any proof there is no trace; an index past the properties is
// refused; a run cut off by the frame
// limit leaves no invariant; a later run on the same prover starts from
// fresh frames and finds the violation, whose trace (eleven states, the
// first with x = 0) replaces whatever the caller's vector held.
TEST_F(CTIGARTest, ProverRunsAndWitnessQueries)
{
    load(sys("(and (= x 0) (= y 0) (not b))", "(and (= x.n (ite (< x 10) (+ x 1) 0)) (= y.n y) (= b.n b))",
             "(<= x 9)"));
    env->initialize(5);
    OptionsManager &opts = env->options();
    CTIGAR p(nullptr, &env->model(), &opts);
    Witness none{{TheoryLit(bvar("b"), false)}};
    EXPECT_EQ(p.get_counterexample_trace(none), -2);
    EXPECT_TRUE(none.empty());
    try {
        p.prove(1);
        ADD_FAILURE() << "index 1 accepted";
    } catch (Prover::error &e) {
        EXPECT_EQ(e.code(), -2);
        EXPECT_STREQ(e.what(), "invalid property index");
    }
    opts.ic3core.max_frames = 2;
    EXPECT_EQ(p.prove(0), l_Undef);
    Witness inv{{TheoryLit(bvar("b"), false)}};
    EXPECT_FALSE(p.get_final_invariant(inv));
    opts.ic3core.max_frames = 0;
    EXPECT_EQ(p.prove(0), l_False);
    EXPECT_FALSE(p.get_final_invariant(inv));
    Witness trace{{TheoryLit(bvar("b"), false)}, {}};
    EXPECT_EQ(p.get_counterexample_trace(trace), -1);
    ASSERT_EQ(trace.size(), 11u);
    const TheoryLit x0 = term_to_lit(tm, parse("(= x 0)"));
    EXPECT_TRUE(std::find(trace[0].begin(), trace[0].end(), x0) != trace[0].end());
    EXPECT_TRUE(std::find(trace[0].begin(), trace[0].end(), TheoryLit(bvar("b"), false)) == trace[0].end());
}

// Proofs of several properties, one after the other and again, on one
// prover: each starts from fresh frames (those of the last proof hold
// clauses over that proof's solver; kept, the third proof did not end),
// and each verdict comes with a witness that checks.
TEST_F(CTIGARTest, SeveralProofsOnOneProver)
{
    load(sys("(and (= x 0) (= y 0) (not b))",
             "(and (= x.n (ite (< x 10) (+ x 1) 0)) (= y.n (+ y 1)) (= b.n b))", "(<= x 10)") +
         "(define-fun .q () Bool (! (<= x 9) :invar-property 1))\n"
         "(define-fun .r () Bool (! (>= y 0) :invar-property 2))\n");
    env->initialize(5);
    CTIGAR p(nullptr, &env->model(), &env->options());
    WitnessChecker wc(&env->model(), IC3SolverFactory::get("parvend"));
    for (int idx : {0, 1, 2, 1, 0, 2}) {
        SCOPED_TRACE(idx);
        const lbool r = p.prove(idx);
        ASSERT_EQ(r, idx == 1 ? l_False : l_True);
        Witness w;
        if (r == l_True) {
            ASSERT_TRUE(p.get_final_invariant(w));
            EXPECT_TRUE(wc.check_safe(idx, w));
        } else {
            EXPECT_EQ(p.get_counterexample_trace(w), -1);
            EXPECT_EQ(w.size(), 11u);
            EXPECT_TRUE(wc.check_unsafe(idx, w));
        }
    }
}

// With ctigar.refine_add_extra_preds the set also takes the initial
// predicates of implicit abstraction, in the refiner's order, the first
// ctigar.max_init_preds of them when that is positive.
TEST_F(CTIGARTest, InitialPredicatesOfTheAbstractionRefiner)
{
    load(sys("(and (= x 0) (= y 0) (not b))", "(and (= x.n (+ x i)) (= y.n (+ y 1)) (= b.n b))",
             "(and (<= x y) (or b (>= y 0)))"));
    env->initialize(5);
    ModelManager &m = env->model();
    std::vector<const Term_ *> refiner_preds;
    {
        SmtAbstractor abs(&m, true);
        SmtAbsRefiner ref(&abs, &env->options());
        ref.initialize(m.properties().at(0).formula);
        refiner_preds = ref.get_initial_predicates();
    }
    ASSERT_GE(refiner_preds.size(), 3u);
    for (int limit : {0, -1, 2, 1000}) {
        SCOPED_TRACE(limit);
        env->options().ctigar.refine_add_extra_preds = true;
        env->options().ctigar.max_init_preds = limit;
        CTIGARInitializer init(&m, &env->options());
        IC3State st;
        st.prop_idx = 0;
        init.init(&st);
        EXPECT_EQ(init.state, &st);
        std::vector<const Term_ *> expect = {m.init(), m.properties().at(0).formula};
        const size_t n = limit == 2 ? 2 : refiner_preds.size();
        expect.insert(expect.end(), refiner_preds.begin(), refiner_preds.begin() + static_cast<long>(n));
        std::sort(expect.begin(), expect.end());
        expect.erase(std::unique(expect.begin(), expect.end()), expect.end());
        std::vector<const Term_ *> got = init.predicates();
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expect);
        EXPECT_EQ(init.num_predicates, static_cast<int>(got.size()));
    }
}

TEST_F(CTIGARTest, PredicateSetAndAbstractCube)
{
    CTIGARInitializer &init =
        initializer(sys("(and (= x 0) (= y 0) (not b))", "(and (= x.n (+ x i)) (= y.n y) (= b.n b))", "(<= x 3)"));
    ModelManager &m = env->model();
    // The initial formula and the property, each as one atom.
    EXPECT_EQ(init.num_predicates, 2);
    const Term_ *p = parse("(<= x 3)");
    init.add_predicates({tm->make_not(tm->make_not(p)), p});
    EXPECT_EQ(init.num_predicates, 2);
    const Term_ *q = parse("(<= (+ x y) 7)"), *r = parse("(<= (+ x i) 0)"), *bq = parse("b");
    init.add_predicates({tm->make_not(q), r, bq});
    EXPECT_EQ(init.num_predicates, 5);

    CTIGARModelGeneralizer gen(IC3SolverFactory::get("parvend"), &m, &env->options(), &init);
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

// A bad state's cube: lifting keeps x = 5 alone, on which the property
// (an if-then-else whose condition always holds) is false; its predicate is
// left open by the substitution (y is free), and the violated property
// joins the abstract cube, which would otherwise hold good states too.
TEST_F(CTIGARTest, BadCubeHoldsTheViolatedProperty)
{
    CTIGARInitializer &init = initializer(sys("(and (= x 0) (= y 0) (not b))", "(and (= x.n x) (= y.n y) (= b.n b))",
                                              "(<= (ite (<= (mod y 2) 5) x 0) 3)"));
    const Term_ *prop = env->model().properties().at(0).formula;
    CTIGARModelGeneralizer gen(IC3SolverFactory::get("parvend"), &env->model(), &env->options(), &init);
    gen.init(prop);
    Cube cube = {term_to_lit(tm, parse("(= x 5)")), term_to_lit(tm, parse("(= y 4)")), TheoryLit(bvar("b"), true)};
    std::sort(cube.begin(), cube.end(), cube_lt);
    // A bad state's lifting leaves the pending concrete cube alone.
    CTIGARProofObligationManager pom;
    Cube pending{TheoryLit(bvar("b"), false)};
    pom.set_concrete_cube(&pending);
    gen.po_manager = &pom;
    Cube out;
    gen(cube, {}, nullptr, {}, out);
    EXPECT_EQ(pom.pending_concrete, pending);
    const TheoryLit bad = term_to_lit(tm, tm->make_not(prop));
    EXPECT_TRUE(std::find(out.begin(), out.end(), bad) != out.end());
    EXPECT_TRUE(std::find(out.begin(), out.end(), TheoryLit(env->model().init(), true)) != out.end());
    EXPECT_EQ(out.size(), 2u);
}

// The lifting solvers are back ends of the solver factory (the IC3 solver
// role, model generation forced): one at the first call, serving twelve
// calls, and a fresh one at the thirteenth.
TEST_F(CTIGARTest, LiftingSolversComeFromTheFactory)
{
    struct CountingFactory : IC3SolverFactory {
        IC3SolverFactory *real = IC3SolverFactory::get("parvend");
        int made = 0;
        IC3SatSolver *new_satsolver(ModelManager *m, OptionsManager *o, bool role, bool force) override
        {
            ++made;
            EXPECT_TRUE(role);
            EXPECT_TRUE(force);
            return real->new_satsolver(m, o, role, force);
        }
        IC3SatSolverOptions *get_solveropts(OptionsManager *o) override { return real->get_solveropts(o); }
    } factory;
    CTIGARInitializer &init = initializer(sys("(and (= x 0) (= y 0) (not b))", "(and (= x.n x) (= y.n y) (= b.n b))",
                                              "(<= x 3)"));
    CTIGARModelGeneralizer gen(&factory, &env->model(), &env->options(), &init);
    gen.init(env->model().properties().at(0).formula);
    Cube cube = {term_to_lit(tm, parse("(= x 5)")), term_to_lit(tm, parse("(= y 4)")), TheoryLit(bvar("b"), true)};
    std::sort(cube.begin(), cube.end(), cube_lt);
    // Lifted to x = 5, which violates the property and is not initial.
    Cube bad{TheoryLit(parse("(<= x 3)"), true), TheoryLit(env->model().init(), true)}, out;
    std::sort(bad.begin(), bad.end(), tlit_lt);
    for (int call = 1; call <= 13; ++call) {
        gen(cube, {}, nullptr, {}, out);
        EXPECT_EQ(factory.made, call < 13 ? 1 : 2) << call;
        EXPECT_EQ(out, bad) << call;
    }
}

// Lifting a predecessor against the cube it must reach, with the step to
// the model's successor state held fixed (x = 2, y = 4, not b steps to
// x' = 3, y' = 5 under i = 1): an abstract cube that pins the state forces
// the step and needs no concrete cube; one that only bounds x (x <= 3)
// keeps the lifted concrete cube, all three values, since each of them
// decides the successor state. Under a guard (x <= 2) the bound x <= 3 is
// no lifting either: x = 3 has no transition at all, although every
// transition of the cube ends in x' <= 4.
TEST_F(CTIGARTest, LiftingAgainstTheSuccessorCube)
{
    for (const char *trans : {"(and (= x.n (+ x 1)) (= y.n (+ y i)) (= b.n b))",
                              "(and (<= x 2) (= x.n (+ x 1)) (= y.n (+ y i)) (= b.n b))"}) {
        SCOPED_TRACE(trans);
        CTIGARInitializer &init = initializer(sys("(and (= x 0) (= y 0) (not b))", trans, "(<= x 3)"));
        const Term_ *xv = parse("(= x 2)"), *yv = parse("(= y 4)"), *bv = bvar("b");
        init.add_predicates({parse("(<= y 5)")});
        CTIGARModelGeneralizer gen(IC3SolverFactory::get("parvend"), &env->model(), &env->options(), &init);
        CTIGARProofObligationManager pom;
        gen.po_manager = &pom;
        gen.init(env->model().properties().at(0).formula);
        Cube cube = {term_to_lit(tm, xv), term_to_lit(tm, yv), TheoryLit(bv, true)};
        std::sort(cube.begin(), cube.end(), cube_lt);
        Cube inputs = {term_to_lit(tm, parse("(= i 1)"))};
        Cube next = {term_to_lit(tm, parse("(= x.n 3)")), term_to_lit(tm, parse("(= y.n 5)")),
                     TheoryLit(bvar("b.n"), true)};
        Cube succ = {term_to_lit(tm, parse("(<= x.n 4)"))}, out;
        gen(cube, inputs, &succ, next, out);
        EXPECT_EQ(gen.num_lift_successes, 0u);
        EXPECT_EQ(pom.pending_concrete, cube);
        EXPECT_TRUE(std::find(out.begin(), out.end(), TheoryLit(parse("(<= x 3)"), false)) != out.end());

        init.add_predicates({xv, yv, bv});
        gen(cube, inputs, &succ, next, out);
        EXPECT_EQ(gen.num_lift_successes, 1u);
        std::sort(out.begin(), out.end(), tlit_lt);
        Cube want = cube;
        std::sort(want.begin(), want.end(), tlit_lt);
        EXPECT_EQ(out, want);
        EXPECT_TRUE(pom.pending_concrete.empty());
    }
}

} // namespace
} // namespace trux::ic3::testing

namespace trux::ic3::testing {
namespace {

// The obligation manager's bookkeeping over stub queries: which concrete
// cubes are blocked, what the last model holds, and whether a refinement
// succeeds, are set by the test.
class CTIGARManagerTest : public Ic3Fixture {
protected:
    void SetUp() override
    {
        state.options = &opts;
        state.model = &env->model();
        pom.init(&state);
        pom.concrete_blocked = [this](const Cube &c, int k) {
            ++concrete_queries;
            EXPECT_TRUE(std::is_sorted(c.begin(), c.end(), cube_lt));
            EXPECT_EQ(k, 2);
            return concrete_is_blocked;
        };
        pom.extract = [this](Cube &pred, Cube &inputs) {
            pred = concrete_pred;
            inputs.clear();
        };
        pom.refine_stub = [this](const CTIGARProofObligation &o, Cube &out) {
            out = *o.cube;
            out.push_back(l("r"));
            return true;
        };
    }
    void threshold(const char *t)
    {
        opts.set_option("ctigar", "refine_caf_threshold", t);
        opts.update_options(0);
    }
    TheoryLit l(const char *name) { return TheoryLit(bvar(name), false); }
    // An obligation at level 2 with the given concrete cube and count,
    // below a bad cube's obligation.
    CTIGARProofObligation *make(const Cube &concrete, int count)
    {
        pom.set_info(concrete.empty() ? nullptr : &concrete, count);
        return static_cast<CTIGARProofObligation *>(pom(&abstract, 2, 1, root.get()));
    }

    OptionsManager opts;
    IC3State state;
    CTIGARProofObligationManager pom;
    Cube abstract{TheoryLit(nullptr, false)}, concrete_pred;
    std::unique_ptr<ProofObligation> root{new ProofObligation(&abstract, 3, 0)};
    bool concrete_is_blocked = false;
    int concrete_queries = 0;
};

TEST_F(CTIGARManagerTest, FailuresAreCountedAndRefinedPastTheThreshold)
{
    abstract = {l("a")};
    Cube conc{l("c2"), l("c1")};
    Cube abs_pred{l("p")}, in, succ;
    concrete_pred = {l("cp")};
    threshold("3");
    // A bad cube's obligation starts clean, whatever is pending.
    pom.set_info(&conc, 5);
    std::unique_ptr<ProofObligation> bad(pom(&abstract, 3, 0, nullptr));
    EXPECT_TRUE(static_cast<CTIGARProofObligation *>(bad.get())->concrete_cube.empty());
    EXPECT_EQ(static_cast<CTIGARProofObligation *>(bad.get())->caf_count, 0);

    // Without a concrete cube: no concrete query, the count passes on.
    std::unique_ptr<CTIGARProofObligation> plain(make({}, 2));
    Cube pred = abs_pred;
    EXPECT_EQ(pom(plain.get(), 2, pred, in, succ), l_False);
    EXPECT_EQ(concrete_queries, 0);
    std::unique_ptr<CTIGARProofObligation> next(static_cast<CTIGARProofObligation *>(pom(&pred, 1, 2, plain.get())));
    EXPECT_EQ(next->caf_count, 2);
    EXPECT_EQ(next->concrete_cube, abs_pred);

    // The concrete cube has a predecessor: that one replaces the abstract
    // cube's, the count stays, and the predecessor must reach the concrete
    // cube (sorted, in next-state form), not only the state the model chose.
    std::unique_ptr<CTIGARProofObligation> o(make(conc, 1));
    pred = abs_pred;
    succ = {l("q")};
    EXPECT_EQ(pom(o.get(), 2, pred, in, succ), l_False);
    EXPECT_EQ(pred, concrete_pred);
    Cube primed = conc;
    std::sort(primed.begin(), primed.end(), cube_lt);
    for (TheoryLit &x : primed) x = TheoryLit(env->model().next(x.atom()), x.negated());
    EXPECT_EQ(succ, primed);
    next.reset(static_cast<CTIGARProofObligation *>(pom(&pred, 1, 3, o.get())));
    EXPECT_EQ(next->caf_count, 1);

    // Blocked concrete cube: counts 0..2 pass count + 1 with the abstract
    // predecessor; count 3 refines the cube in place.
    concrete_is_blocked = true;
    for (int count = 0; count <= 3; ++count) {
        o.reset(make(conc, count));
        pred = abs_pred;
        lbool r = pom(o.get(), 2, pred, in, succ);
        if (count < 3) {
            EXPECT_EQ(r, l_False) << count;
            EXPECT_EQ(pred, abs_pred);
            next.reset(static_cast<CTIGARProofObligation *>(pom(&pred, 1, 4, o.get())));
            EXPECT_EQ(next->caf_count, count + 1);
        } else {
            EXPECT_EQ(r, l_True);
            EXPECT_EQ(pred, (Cube{l("a"), l("r")}));
            EXPECT_EQ(pom.refined_core, (Cube{l("a"), l("r")}));
        }
    }
    EXPECT_EQ(pom.num_cafs, 4u);

    // Threshold 0: never refined, still counted.
    threshold("0");
    o.reset(make(conc, 7));
    pred = abs_pred;
    EXPECT_EQ(pom(o.get(), 2, pred, in, succ), l_False);
    EXPECT_EQ(pom.num_cafs, 5u);

    // The blocked notice hands the concrete cube and count to the
    // obligation queued again above it.
    o.reset(make(conc, 2));
    pom(o.get(), 3);
    next.reset(static_cast<CTIGARProofObligation *>(pom(o->cube, 3, 5, o->next)));
    EXPECT_EQ(next->concrete_cube, conc);
    EXPECT_EQ(next->caf_count, 2);
}

// Concrete consecution on the state's solver, for the counter x from 0 up
// by one: at level 1 the initial states and every frame are switched on,
// and x = 0 reaches the cube x = 1 (the successor is the cube in next-state
// form); at level 2 frame 0 is off, and x = 1 reaches x = 2, which the
// guarded clause of the first query (x = 1 excluded) would no longer allow
// had it stayed on; once frame 1 excludes x = 1, x = 2 is blocked.
TEST_F(CTIGARManagerTest, ConcreteConsecutionOnTheStateSolver)
{
    load(sys("(and (= x 0) (= y 0) (not b))", "(and (= x.n (+ x 1)) (= y.n y) (= b.n b))", "(< x 5)"));
    env->initialize(5);
    ModelManager *m = &env->model();
    state.model = m;
    auto *s = new IC3LabelledSolverAdapter(tm, 1000);
    state.solver = s;
    state.init_label = s->new_var();
    state.trans_label = s->new_var();
    state.bad_label = s->new_var();
    s->add_formula(m->init(), state.init_label);
    s->add_formula(m->trans(), state.trans_label);
    s->add_formula(tm->make_not(m->properties()[0].formula), state.bad_label);
    state.frames.resize(2);
    state.frame_labels = {s->new_var(), s->new_var()};
    const TheoryLit x1 = TheoryLit(parse("(= x 1)"), false), x2 = TheoryLit(parse("(= x 2)"), false);
    pom.concrete_blocked = nullptr;
    int extracted = 0;
    pom.extract = [&extracted](Cube &pred, Cube &inputs) {
        ++extracted;
        pred.clear();
        inputs.clear();
    };
    const TheoryLit next1 = TheoryLit(m->next(x1.atom()), false);
    const Cube one{x1}, two{x2};
    Cube pred, in, succ;
    EXPECT_FALSE(pom.try_concrete_consecution(&one, 1, pred, in, succ));
    EXPECT_EQ(extracted, 1);
    EXPECT_EQ(succ, Cube{next1});
    ASSERT_EQ(state.assumptions.size(), 7u);
    EXPECT_EQ(state.assumptions[0], ~state.bad_label);
    EXPECT_EQ(state.assumptions[1], state.init_label);
    EXPECT_EQ(state.assumptions[2], state.trans_label);
    EXPECT_EQ(state.assumptions[3], state.frame_labels[0]);
    EXPECT_EQ(state.assumptions[4], state.frame_labels[1]);
    EXPECT_EQ(state.assumptions[5], next1);
    EXPECT_FALSE(pom.try_concrete_consecution(&two, 2, pred, in, succ));
    EXPECT_EQ(extracted, 2);
    EXPECT_EQ(state.assumptions[1], ~state.init_label);
    EXPECT_EQ(state.assumptions[3], ~state.frame_labels[0]);
    EXPECT_EQ(state.assumptions[4], state.frame_labels[1]);
    state.add_cube_as_clause(one, ~state.frame_labels[1]);
    EXPECT_TRUE(pom.try_concrete_consecution(&two, 2, pred, in, succ));
    EXPECT_EQ(extracted, 2);
}

// Refining a cube at level k reads the frame below it, for the counter x
// from 0 up by one and the concrete cube x = 2: at level 1 the initial
// states keep it out of the step, and the interpolant's conjuncts (over
// current-state variables) join the abstract cube, sorted, and the
// predicates; at level 2 only the active cubes of frames 1 and up count
// (frame 0's is ignored), and a satisfiable query counts as a step that
// appends nothing.
TEST_F(CTIGARManagerTest, RefineCubeReadsTheFrameBelowTheLevel)
{
    load(sys("(and (= x 0) (= y 0) (not b))", "(and (= x.n (+ x 1)) (= y.n y) (= b.n b))", "(< x 5)"));
    env->initialize(5);
    ModelManager *m = &env->model();
    state.model = m;
    state.options = &env->options();
    state.solver = new IC3LabelledSolverAdapter(tm, 1000);
    state.frames.resize(3);
    CTIGARInitializer init(m, &env->options());
    CTIGARCexHandler cex(m, &env->options());
    cex.init(&state);
    cex.initializer = &init;
    pom.initializer = &init;
    pom.cex_handler = &cex;
    const TheoryLit x1 = TheoryLit(parse("(= x 1)"), false);
    const Cube two{TheoryLit(parse("(= x 2)"), false)}, abs{l("a")};
    Cube out;
    ASSERT_TRUE(pom.refine_cube(1, abs, two, out));
    EXPECT_EQ(cex.num_refinements, 1u);
    EXPECT_GE(out.size(), 2u);
    EXPECT_TRUE(std::find(out.begin(), out.end(), l("a")) != out.end());
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end(), cube_lt));
    EXPECT_TRUE(std::adjacent_find(out.begin(), out.end()) == out.end());
    for (const TheoryLit &lit : out) {
        if (lit == l("a")) continue;
        EXPECT_TRUE(m->is_state_predicate(lit.atom(), false));
        EXPECT_TRUE(init.contains(lit.atom()));
    }

    std::vector<const Term_ *> v;
    state.frames[0].push_back(FrameCube(Cube{x1}));
    EXPECT_FALSE(cex.refine_step(abs, two, 2, v, &v));
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(cex.num_refinements, 2u);
    state.frames[2].push_back(FrameCube(Cube{x1}));
    EXPECT_TRUE(cex.refine_step(abs, two, 2, v, &v));
    EXPECT_FALSE(v.empty());
    state.frames[2].back().active = false;
    v.clear();
    EXPECT_FALSE(cex.refine_step(abs, two, 2, v, &v));
    EXPECT_EQ(cex.num_refinements, 4u);
}

// The debugging check answers the concrete consecution query (the cube
// sorted) and leaves the pending obligation data alone.
TEST_F(CTIGARManagerTest, DebugIsRefinedAsksConcreteConsecution)
{
    Cube cube{l("c2"), l("c1")};
    concrete_pred = {l("cp")};
    concrete_is_blocked = false;
    EXPECT_FALSE(pom.debug_is_refined(2, cube));
    concrete_is_blocked = true;
    EXPECT_TRUE(pom.debug_is_refined(2, cube));
    EXPECT_EQ(concrete_queries, 2);
    EXPECT_EQ(cube, (Cube{l("c2"), l("c1")}));
}

} // namespace
} // namespace trux::ic3::testing

// Quantifier elimination: known projections with both algorithms and with
// redundancy removal (the result is compared with the expected formula by
// the solver: their difference must be unsatisfiable), model-based
// projection (holds in the model, implies the existential), and the
// errors.
#include "smt/existelim/existelim.h"
#include "smt/existelim/fmelim.h"
#include "smt/existelim/simplifiers.h"
#include "smt/existelim/vtsexistelim.h"

#include "smt/api/environment.h"
#include "smt/terms/polaritychecker.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"
#include "smt/utils/terminationtest.h"

#include <gtest/gtest.h>

#include <sstream>

namespace trux {
namespace {

struct Fixture {
    Configuration c;
    Environment env{&c, false};
    TermManager *m = env.get_term_manager();
    const Term_ *parse(const std::string &s) { return env.from_smt2(s); }
    const Term_ *var(const char *n) { return m->make_constant(env.get_symbol(n)); }
    bool unsat(const Term_ *f)
    {
        Configuration c2;
        Environment e(&c2, m, false);
        e.assert_formula(f);
        return e.check() == 0;
    }
    bool equivalent(const Term_ *a, const Term_ *b) { return unsat(m->make_not(m->make_iff(a, b))); }
};

struct QeCase {
    const char *formula;
    std::vector<const char *> vars;
    const char *expected;
    // The refusal of the redundancy removal, when the lemmas of its checks
    // do not refute the Boolean abstraction (no interpolant).
    const char *refused_with_redundancy = nullptr;
};

TEST(ExistElim, KnownProjections)
{
    const QeCase cases[] = {
        {"(and (< y x) (< x z))", {"x"}, "(< y z)"},
        {"(and (<= y x) (<= x z) (not (= x w)))", {"x"}, "(or (< y z) (and (= y z) (not (= y w))))"},
        {"(and (= (* 2.0 x) y) (< x z))", {"x"}, "(< y (* 2.0 z))"},
        {"(or (< x y) (and (< x 0.0) (> x 1.0)))", {"x"}, "true"},
        {"(and (< x y) (< y x))", {"x", "y"}, "false"},
        {"(and (<= 0.0 x) (<= x 1.0) (= (+ x y) z) (<= y 2.0))", {"x", "y"}, "(<= z 3.0)"},
        {"(and (< x y) (or b (< y 0.0)))", {"x", "y"}, "true"},
        {"(and (< x y) (or b (< y 0.0)) (< 1.0 x) (< y 2.0))", {"x", "y"}, "b"},
        {"(and (< y x) (< x z) (< z 0.0) (not b))", {"x", "z"}, "(and (< y 0.0) (not b))"},
        // If-then-else terms, over V and beside it (they were refused).
        {"(< (ite (< x y) y x) z)", {"x"}, "(< y z)"},
        {"(= (ite (< 0.0 x) 1.0 2.0) y)", {"x"}, "(or (= y 1.0) (= y 2.0))"},
        {"(and (< x y) (< (ite b y z) 0.0))", {"x"}, "(< (ite b y z) 0.0)"},
        {"(= (to_real (ite (< x y) n 2)) z)", {"x"}, "(or (= (to_real n) z) (= z 2.0))"},
        // Integers: strict bounds tighten by one, coefficients give
        // divisibility, congruences restrict the residues, and Boolean
        // variables are eliminated beside them.
        {"(and (< j i) (< i k))", {"i"}, "(< (+ j 1) k)"},
        {"(= (* 2 i) j)", {"i"}, "((_ divisible 2) j)"},
        {"(and (<= 1 i) (<= i 3) (= (+ i i) j))", {"i"}, "(or (= j 2) (= j 4) (= j 6))"},
        // ceil(j/3) <= floor(k/2), by the residue of j modulo 3.
        {"(and (<= j (* 3 i)) (<= (* 2 i) k))",
         {"i"},
         "(or (and (= (mod j 3) 0) (<= (* 2 j) (* 3 k))) (and (= (mod j 3) 1) (<= (+ (* 2 j) 4) (* 3 k)))"
         " (and (= (mod j 3) 2) (<= (+ (* 2 j) 2) (* 3 k))))"},
        {"(and (= (mod i 3) 1) (< j i) (< i (+ j 3)))", {"i"}, "(not (= (mod j 3) 1))"},
        {"(and (= b (< i 0)) (> i j) (< i 5))", {"i"}, "(ite b (< j (- 1)) (< j 4))"},
        {"(and (= b (< i 0)) (> i j) (< i 5))", {"i", "b"}, "(< j 4)"},
        {"(and (< i j) (< j (+ i 2)) (= (* 2 j) k))", {"i", "j"}, "((_ divisible 2) k)"},
        // Rational coefficients over integers: i exists exactly for even j.
        {"(and (<= (* 0.5 j) i) (< i (+ (* 0.5 j) 0.4)))", {"i"}, "((_ divisible 2) j)"},
        // The theory lemmas of the redundancy checks do not refute the
        // Boolean abstraction here: there is no interpolant, and the
        // removal refuses.
        {"(and (< (+ j (* (- 3) i)) 4) (< (+ i (* (- 3) j)) 6))",
         {"j"},
         "(or (and (> i (- 3)) ((_ divisible 3) (- i 2))) (and (> i (- 2)) ((_ divisible 3) (- i 1)))"
         " (and (> i (- 2)) ((_ divisible 3) i)))",
         "the environment status is not UNSAT"},
    };
    for (const QeCase &k : cases) {
        for (int alg : {0, 1}) {
            for (bool redundant : {false, true}) {
                SCOPED_TRACE(std::string(k.formula) + " alg " + std::to_string(alg));
                Fixture f;
                std::istringstream decls("(declare-fun x () Real)(declare-fun y () Real)(declare-fun z () Real)"
                                         "(declare-fun w () Real)(declare-fun b () Bool)(declare-fun n () Int)"
                                         "(declare-fun i () Int)(declare-fun j () Int)(declare-fun k () Int)");
                f.env.from_smt2_script(decls);
                std::vector<const Term_ *> vs;
                for (const char *n : k.vars)
                    vs.push_back(f.var(n));
                existelim::ExistElimOptions o;
                o.remove_redundant_constraints = redundant;
                auto elim = [&] {
                    return existelim::exist_elim(f.m, nullptr, f.parse(k.formula), vs,
                                                 static_cast<existelim::ExistElimAlgorithm>(alg), o);
                };
                if (redundant && k.refused_with_redundancy) {
                    try {
                        elim();
                        ADD_FAILURE() << "no refusal";
                    } catch (const Exception &e) {
                        EXPECT_STREQ(e.what(), k.refused_with_redundancy);
                    }
                    continue;
                }
                const Term_ *r = elim();
                EXPECT_TRUE(f.equivalent(r, f.parse(k.expected))) << r->to_str();
            }
        }
    }
}

hsh::HashMap<const Term_ *, const Term_ *> model2(Fixture &f, int x, int y, int z)
{
    hsh::HashMap<const Term_ *, const Term_ *> m;
    m[f.var("x")] = f.m->make_number(x);
    m[f.var("y")] = f.m->make_number(y);
    m[f.var("z")] = f.m->make_number(z);
    return m;
}

TEST(ExistElim, ModelBasedProjection)
{
    Fixture f;
    std::istringstream decls("(declare-fun x () Real)(declare-fun y () Real)(declare-fun z () Real)");
    f.env.from_smt2_script(decls);
    const Term_ *phi = f.parse("(and (< y x) (< z x) (< x 10.0))");
    hsh::HashMap<const Term_ *, const Term_ *> model;
    model[f.var("x")] = f.m->make_number(5);
    model[f.var("y")] = f.m->make_number(1);
    model[f.var("z")] = f.m->make_number(3);
    const Term_ *p = existelim::exist_elim_model(f.m, nullptr, phi, {f.var("x")}, model);
    // z is the greatest lower bound in the model: z < 10 and y <= z.
    EXPECT_TRUE(f.equivalent(p, f.parse("(and (< z 10.0) (<= y z))"))) << p->to_str();
    // A disequality goes through the equality that defines x.
    const Term_ *psi = f.parse("(and (= (+ x y) 5.0) (not (= x 1.0)))");
    const Term_ *q = existelim::exist_elim_model(f.m, nullptr, psi, {f.var("x")}, model2(f, 2, 3, 0));
    EXPECT_TRUE(f.equivalent(q, f.parse("(not (= y 4.0))"))) << q->to_str();
    // Without one, the disequality is a lower bound z < x beside y < x; z is
    // the greatest in the model, so x becomes z plus an infinitesimal.
    const Term_ *chi = f.parse("(and (< y x) (not (= x z)))");
    q = existelim::exist_elim_model(f.m, nullptr, chi, {f.var("x")}, model2(f, 5, 1, 3));
    EXPECT_TRUE(f.equivalent(q, f.parse("(<= y z)"))) << q->to_str();
    const Term_ *xi = f.parse("(and (< y x) (not (= x z)) (< x 10.0))");
    q = existelim::exist_elim_model(f.m, nullptr, xi, {f.var("x")}, model2(f, 5, 1, 3));
    EXPECT_TRUE(f.equivalent(q, f.parse("(and (< z 10.0) (<= y z))"))) << q->to_str();
    // An if-then-else term over x: its constant takes the value of the
    // branch the model picks.
    const Term_ *ite = f.parse("(and (< (ite (< x y) y x) z) (< 0.0 x))");
    q = existelim::exist_elim_model(f.m, nullptr, ite, {f.var("x")}, model2(f, 2, 3, 5));
    EXPECT_TRUE(f.equivalent(q, f.parse("(and (< y z) (< 0.0 y))"))) << q->to_str();
    model[f.var("x")] = f.m->make_number(0);
    EXPECT_THROW(existelim::exist_elim_model(f.m, nullptr, phi, {f.var("x")}, model), Exception);
}

// An integer variable beside real terms. A real bound or equality that the
// model picks cannot give an integer test term: the variable takes its
// value in the model (the projection still holds there and implies the
// existential); an integral bound that the model picks keeps its term.
TEST(ExistElim, MixedIntegerRealProjection)
{
    struct Case {
        const char *formula;
        long i, j;
        const char *y;
        const char *expected;
    };
    const Case cases[] = {
        {"(and (<= y (to_real i)) (< i 5))", 3, 0, "2.5", "(<= y 3.0)"},
        {"(= (to_real (* 2 i)) y)", 2, 0, "4.0", "(= y 4.0)"},
        {"(and (< y (to_real i)) (< j i) (< i 9))", 4, 2, "1.5", "(and (< y (to_real (+ j 1))) (< j 8))"},
        // The congruence is encoded with two fresh constants; the tests of
        // the projection read the model's images of the subterms over them.
        {"(and (> (to_real i) (- (to_real j) y)) (not ((_ divisible 3) (+ i (* 2 j)))))", 2, 1, "0.5", nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.formula);
        Fixture f;
        std::istringstream decls("(declare-fun y () Real)(declare-fun i () Int)(declare-fun j () Int)");
        f.env.from_smt2_script(decls);
        hsh::HashMap<const Term_ *, const Term_ *> model;
        model[f.var("i")] = f.m->make_number(k.i);
        model[f.var("j")] = f.m->make_number(k.j);
        model[f.var("y")] = f.parse(k.y);
        const Term_ *p = existelim::exist_elim_model(f.m, nullptr, f.parse(k.formula), {f.var("i")}, model);
        if (k.expected) {
            EXPECT_TRUE(f.equivalent(p, f.parse(k.expected))) << p->to_str();
        }
        std::vector<bool> marks;
        hsh::HashMap<const Term_ *, const Term_ *> copy = model;
        EXPECT_EQ(f.m->substitute(p, copy, marks, false), f.m->true_term) << p->to_str();
    }
}

// The images of the subterms over the encoder's constants are made over
// the model completed with their values: memoised before those values were
// known, the images of the divisibility test stay unfolded, and the
// projection of x3 came out false in the model.
TEST(ExistElim, ProjectionReadsImagesOverTheEncodersConstants)
{
    Fixture f;
    std::istringstream decls("(declare-fun x0 () Int)(declare-fun x1 () Int)(declare-fun x3 () Int)"
                             "(declare-fun x2 () Real)");
    f.env.from_smt2_script(decls);
    const Term_ *phi = f.parse(
        "(and (>= (+ x0 (* 3 x3) x1) (+ (+ (* (- 1) x3) (* 3 x1) x2) 1.5))"
        " (and (not (> (+ (* (- 2) x0) x1) (+ (+ (* 3 x3) x0 (* 2 x1)) 1.5)))"
        " (>= (+ (* 2 x0) (* 3 x1)) (+ x1 (* 2 x3))))"
        " (or (>= (+ (* 2 x1) (* (- 1) x0)) (+ (+ (* (- 2) x3) x2 (* (- 1) x1)) 1.5))"
        " (or ((_ divisible 3) x1) (= (+ (* 2 x1) x0 (* 3 x3)) (+ (+ x3 (* 3 x2)) (- 0.5))))))");
    hsh::HashMap<const Term_ *, const Term_ *> model;
    model[f.var("x0")] = f.m->make_number(1);
    model[f.var("x1")] = f.m->make_number(-1);
    model[f.var("x3")] = f.m->make_number(0);
    model[f.var("x2")] = f.parse("(- 7.5)");
    const Term_ *p = existelim::exist_elim_model(f.m, nullptr, phi, {f.var("x3")}, model);
    std::vector<bool> marks;
    hsh::HashMap<const Term_ *, const Term_ *> copy = model;
    EXPECT_EQ(f.m->substitute(p, copy, marks, false), f.m->true_term) << p->to_str();
}

// One cube projected by the Fourier-Motzkin eliminator over x, y, z (real)
// and the Booleans b, c; the result is compared literal by literal where
// its shape matters and by the solver otherwise.
struct CubeFixture : Fixture {
    CubeFixture()
    {
        std::istringstream decls("(declare-fun x () Real)(declare-fun y () Real)(declare-fun z () Real)"
                                 "(declare-fun b () Bool)(declare-fun c () Bool)");
        env.from_smt2_script(decls);
    }
    TheoryLit lit(const char *s)
    {
        const Term_ *t = parse(s);
        if (t->symbol == m->not_symbol) return TheoryLit(t->children[0], true);
        return TheoryLit(t, false);
    }
    std::vector<TheoryLit> cube(const std::vector<const char *> &lits)
    {
        std::vector<TheoryLit> r;
        for (const char *s : lits) r.push_back(lit(s));
        return r;
    }
    const Term_ *conj(const std::vector<TheoryLit> &lits)
    {
        const Term_ *r = m->true_term;
        for (TheoryLit l : lits) r = m->make_and(r, l.negated() ? m->make_not(l.atom()) : l.atom());
        return r;
    }
    std::vector<const Term_ *> vars(const std::vector<const char *> &names)
    {
        std::vector<const Term_ *> r;
        for (const char *n : names) r.push_back(var(n));
        return r;
    }
};

struct CubeCase {
    std::vector<const char *> cube;
    std::vector<const char *> elim;
    size_t size; // literals in the projection
    const char *expected;
};

TEST(FMElim, ProjectsCubes)
{
    const CubeCase cases[] = {
        {{}, {"y"}, 0, "true"},
        // Nothing to eliminate: unchanged, less the disequality.
        {{"(<= x 3.0)", "(not (= x z))"}, {"y"}, 1, "(<= x 3.0)"},
        // A Boolean to eliminate goes, a kept one stays.
        {{"b", "(not c)", "(<= x y)", "(<= y z)"}, {"b", "y"}, 2, "(and (not c) (<= x z))"},
        {{"(< x y)", "(<= y z)"}, {"y"}, 1, "(< x z)"},
        // Two upper bounds combine into nothing.
        {{"(<= y 3.0)", "(<= y 5.0)", "(<= x 1.0)"}, {"y"}, 1, "(<= x 1.0)"},
        // A component that reaches no kept variable is dropped unworked.
        {{"(<= x 1.0)", "(<= y z)", "(<= z 4.0)"}, {"y", "z"}, 1, "(<= x 1.0)"},
        {{"(<= y z)", "(<= z 4.0)", "(< 0.0 y)"}, {"y", "z"}, 0, "true"},
        // Implied by the kept literals: x <= 5 goes.
        {{"(<= x 3.0)", "(<= x y)", "(<= y 5.0)"}, {"y"}, 1, "(<= x 3.0)"},
        // Two equivalent combinations: one stays.
        {{"(<= x y)", "(<= y z)", "(<= (* 2.0 x) (* 2.0 y))"}, {"y"}, 1, "(<= x z)"},
        // A constant combination that holds is dropped.
        {{"(= x 1.0)", "(<= x 3.0)"}, {"x"}, 0, "true"},
        // Substitution: y = x + 1 into y <= z.
        {{"(= (- y x) 1.0)", "(<= y z)"}, {"y"}, 1, "(<= (+ x 1.0) z)"},
    };
    for (const CubeCase &k : cases) {
        SCOPED_TRACE(k.cube.empty() ? std::string("empty") : std::string(k.cube[0]));
        CubeFixture f;
        existelim::FMElim fm(f.m, nullptr, f.m->true_term, f.vars(k.elim), false, false);
        std::vector<TheoryLit> out{f.lit("b")};
        fm(f.cube(k.cube), out);
        EXPECT_EQ(out.size(), k.size) << f.conj(out)->to_str();
        EXPECT_TRUE(f.equivalent(f.conj(out), f.parse(k.expected))) << f.conj(out)->to_str();
        EXPECT_EQ(fm.current_solver, nullptr);
    }
}

TEST(FMElim, SplitsKeptEqualities)
{
    CubeFixture f;
    existelim::FMElim fm(f.m, nullptr, f.m->true_term, f.vars({"y"}), false, true);
    std::vector<TheoryLit> out;
    fm(f.cube({"(= y x)", "(= y z)"}), out);
    ASSERT_EQ(out.size(), 2u);
    for (TheoryLit l : out) {
        EXPECT_FALSE(l.negated());
        EXPECT_EQ(f.m->get_tag(l.atom()->symbol), SymbolTag::LEQ);
    }
    EXPECT_EQ(out[0].atom()->children[0], out[1].atom()->children[1]);
    EXPECT_TRUE(f.equivalent(f.conj(out), f.parse("(= x z)")));
}

// A cube that holds in no model is refused, whether its contradiction shows
// in a combination or after substitution; the eliminator stays usable.
TEST(FMElim, CubesThatHoldInNoModelAreRefused)
{
    const CubeCase cases[] = {
        {{"(<= y 0.0)", "(<= 1.0 y)"}, {"y"}, 0, ""},
        {{"(= x 1.0)", "(<= x 0.0)"}, {"x"}, 0, ""},
    };
    for (const CubeCase &k : cases) {
        SCOPED_TRACE(k.cube[0]);
        CubeFixture f;
        existelim::FMElim fm(f.m, nullptr, f.m->true_term, f.vars(k.elim), false, false);
        std::vector<TheoryLit> out;
        try {
            fm(f.cube(k.cube), out);
            ADD_FAILURE() << f.conj(out)->to_str();
        } catch (const Exception &e) {
            EXPECT_STREQ(e.what(), "quantifier elimination: internal error: an inconsistent model cube");
        }
        EXPECT_EQ(fm.current_solver, nullptr);
        const std::string v = k.elim[0], a = "(<= z " + v + ")", b = "(<= " + v + " 2.0)";
        fm(f.cube({a.c_str(), b.c_str()}), out);
        EXPECT_TRUE(f.equivalent(f.conj(out), f.parse("(<= z 2.0)"))) << f.conj(out)->to_str();
    }
}

// Stops at the first poll after it is armed.
struct StopOnce : TerminationTest {
    mutable bool armed = true;
    void operator()() const override
    {
        if (armed) {
            armed = false;
            throw terminated();
        }
    }
};

TEST(FMElim, InterruptedProjectionLeavesItUsable)
{
    CubeFixture f;
    existelim::FMElim fm(f.m, nullptr, f.m->true_term, f.vars({"y"}), false, false);
    StopOnce stop;
    fm.set_termination_test(&stop);
    std::vector<TheoryLit> cube = f.cube({"(<= x y)", "(<= y z)"}), out;
    EXPECT_THROW(fm(cube, out), TerminationTest::terminated);
    EXPECT_EQ(fm.current_solver, nullptr);
    EXPECT_EQ(fm.last_num_pivots, 0);
    fm(cube, out);
    EXPECT_TRUE(f.equivalent(f.conj(out), f.parse("(<= x z)"))) << f.conj(out)->to_str();
}

la::LinearTerm equality(std::vector<std::pair<long, int>> coeffs, long k)
{
    la::LinearTerm t;
    t.cmp = la::LinearTerm::EQ;
    for (auto [c, v] : coeffs) t.eq.add_var(QNumber(c), v);
    t.constant = QNumber(k);
    return t;
}

// Pivots of the equality substitution. The variables to eliminate get the
// LA indexes 1, 2, ... in the order given; index 9 is a kept variable.
TEST(FMElim, EqualitySubstitutionPivots)
{
    CubeFixture f;
    {
        // x - y = 1 (x = 1, y = 9): x is defined as -x + y = -1, and
        // x - z <= 0 (z = 8) becomes y - z <= -1.
        existelim::FMElim fm(f.m, nullptr, f.m->true_term, f.vars({"x"}), false, false);
        la::LinearTerm e = equality({{1, 1}, {-1, 9}}, 1);
        std::vector<la::LinearTerm *> eqs{&e};
        existelim::FMElim::Subst map;
        EXPECT_TRUE(fm.get_eq_subst(eqs, map));
        EXPECT_TRUE(eqs.empty());
        ASSERT_EQ(map.count(1), 1u);
        EXPECT_EQ(map[1].eq.get_coefficient(1), QNumber(-1L));
        EXPECT_EQ(map[1].eq.get_coefficient(9), QNumber(1L));
        EXPECT_EQ(map[1].constant, QNumber(-1L));
        EXPECT_EQ(e.eq.get_coefficient(1), QNumber(1L)); // the input is not changed
        la::LinearTerm ineq = equality({{1, 1}, {-1, 8}}, 0);
        ineq.cmp = la::LinearTerm::LE;
        la::LinearTerm *s = fm.substitute(&ineq, map);
        EXPECT_EQ(s->eq.get_coefficient(1), QNumber(0L));
        EXPECT_EQ(s->eq.get_coefficient(9), QNumber(1L));
        EXPECT_EQ(s->eq.get_coefficient(8), QNumber(-1L));
        EXPECT_EQ(s->constant, QNumber(-1L));
        la::LinearTerm other = equality({{1, 8}}, 0);
        EXPECT_EQ(fm.substitute(&other, map), &other);
    }
    {
        // x - y = 0 then x - z = 0 (y = 8 < z = 9), only x to eliminate:
        // the second becomes y - z = 0 and defines y by the second pass.
        existelim::FMElim fm(f.m, nullptr, f.m->true_term, f.vars({"x"}), false, false);
        la::LinearTerm e1 = equality({{1, 1}, {-1, 9}}, 0), e2 = equality({{1, 1}, {-1, 8}}, 0);
        std::vector<la::LinearTerm *> eqs{&e1, &e2};
        existelim::FMElim::Subst map;
        fm.get_eq_subst(eqs, map);
        ASSERT_EQ(map.size(), 2u);
        EXPECT_EQ(map[1].eq.get_coefficient(8), QNumber(1L));
        ASSERT_EQ(map.count(8), 1u);
        EXPECT_EQ(map[8].eq.get_coefficient(8), QNumber(-1L));
        EXPECT_EQ(map[8].eq.get_coefficient(9), QNumber(1L));
    }
    {
        // x = y, x = z, y = z over variables to eliminate: the last becomes
        // 0 = 0 and is dropped.
        existelim::FMElim fm(f.m, nullptr, f.m->true_term, f.vars({"x", "y", "z"}), false, false);
        la::LinearTerm e1 = equality({{1, 1}, {-1, 2}}, 0), e2 = equality({{1, 2}, {-1, 3}}, 0),
                       e3 = equality({{1, 1}, {-1, 3}}, 0);
        std::vector<la::LinearTerm *> eqs{&e2, &e3, &e1};
        existelim::FMElim::Subst map;
        fm.get_eq_subst(eqs, map);
        EXPECT_EQ(map.size(), 2u);
        EXPECT_EQ(map.count(1), 1u);
    }
    {
        // No unit coefficient among the variables to eliminate: 2x - y = 0
        // defines x as -x + y/2 = 0; 2x + 3w - 2z = 0 (x = 1, z = 2, w = 9)
        // takes z, the last one looked at; x + 3w - 2z = 0 takes x.
        existelim::FMElim fm(f.m, nullptr, f.m->true_term, f.vars({"x", "z"}), false, false);
        la::LinearTerm e = equality({{2, 1}, {-1, 9}}, 0);
        std::vector<la::LinearTerm *> eqs{&e};
        existelim::FMElim::Subst map;
        fm.get_eq_subst(eqs, map);
        ASSERT_EQ(map.count(1), 1u);
        EXPECT_EQ(map[1].eq.get_coefficient(9), QNumber(1L) / QNumber(2L));
        for (long cx : {2L, 1L}) {
            la::LinearTerm g = equality({{cx, 1}, {-2, 2}, {3, 9}}, 0);
            std::vector<la::LinearTerm *> one{&g};
            existelim::FMElim::Subst m2;
            fm.get_eq_subst(one, m2);
            EXPECT_EQ(m2.count(cx == 2 ? 2 : 1), 1u) << cx;
        }
    }
}

// The conjunction path keeps every rewritten literal in list order, also
// two that the substitution made the same.
TEST(VtsProjection, ConjunctionKeepsRepeatedLiterals)
{
    using existelim::VtsExistElim;
    CubeFixture f;
    const Term_ *x = f.var("x");
    std::vector<TheoryLit> lits = f.cube({"(= x y)", "(<= y z)", "(< 0.0 z)", "(<= x z)"});
    VtsExistElim vts(&f.env, nullptr, f.conj(lits), {x}, nullptr);
    VtsExistElim::Model model;
    model[x] = f.m->make_number(1);
    model[f.var("y")] = f.m->make_number(1);
    model[f.var("z")] = f.m->make_number(2);
    std::vector<const Term_ *> vars{x};
    const Term_ *yz = f.parse("(<= y z)");
    const Term_ *p = vts.mb_elim_conj(vars, lits, model);
    ASSERT_EQ(lits.size(), 4u);
    EXPECT_EQ(lits[1].atom(), yz);
    EXPECT_EQ(lits[3].atom(), yz);
    // The conjunction holds y <= z twice.
    int seen = 0;
    std::vector<const Term_ *> stack{p};
    while (!stack.empty()) {
        const Term_ *t = stack.back();
        stack.pop_back();
        seen += t == yz;
        if (t->symbol == f.m->and_symbol)
            for (uint64_t i = 0; i < t->arity(); ++i) stack.push_back(t->children[i]);
    }
    EXPECT_EQ(seen, 2) << p->to_str();
}

// The four entry points of the projection on the shapes that pick their
// path: literal chains, the general path, the enumeration's ends.
TEST(VtsProjection, EntryPoints)
{
    using existelim::VtsExistElim;
    CubeFixture f;
    const Term_ *x = f.var("x");
    VtsExistElim::Model model;
    model[x] = f.m->make_number(2);
    model[f.var("y")] = f.m->make_number(1);
    model[f.var("z")] = f.m->make_number(3);
    model[f.var("b")] = f.m->true_term;
    {
        // Nothing to eliminate: the chain of the literals from true.
        const Term_ *phi = f.parse("(and (< y 1.0) (< z 2.0))");
        VtsExistElim vts(&f.env, nullptr, phi, {}, nullptr);
        EXPECT_EQ(vts(model), f.m->make_and(f.m->make_and(f.m->true_term, f.parse("(< y 1.0)")), f.parse("(< z 2.0)")));
    }
    {
        // A disjunction at the top takes the general path even without x.
        const Term_ *phi = f.parse("(or (< y 1.0) (< z 0.0))");
        VtsExistElim vts(&f.env, nullptr, phi, {x}, nullptr);
        EXPECT_EQ(vts(model), vts.to_nnf(phi));
    }
    {
        // y <= x and x <= z as literals: y plus an infinitesimal makes the
        // first true and the second not (z <= y).
        std::vector<TheoryLit> lits = f.cube({"(<= y x)", "(<= x z)"});
        VtsExistElim vts(&f.env, nullptr, f.conj(lits), {x}, nullptr);
        std::vector<const Term_ *> vars{x};
        VtsExistElim::Model copy = model;
        vts.mb_elim_conj(vars, lits, copy);
        ASSERT_EQ(lits.size(), 2u);
        EXPECT_EQ(lits[0].atom(), f.m->true_term);
        EXPECT_FALSE(lits[0].negated());
        EXPECT_EQ(lits[1].atom(), f.parse("(<= z y)"));
        EXPECT_TRUE(lits[1].negated());
        // The general path: both directions say y < z, the lower one wins
        // the tie.
        const Term_ *phi = f.conj(f.cube({"(<= y x)", "(<= x z)"}));
        copy = model;
        const Term_ *p = vts.mb_elim(vars, phi, copy);
        EXPECT_TRUE(f.equivalent(p, f.parse("(< y z)"))) << p->to_str();
        VtsExistElim::Bounds bounds;
        vts.collect_bounds(x, phi, bounds);
        copy = model;
        VtsExistElim::Value lower = vts.eval_pivots(true, x, model[x], bounds, copy);
        EXPECT_EQ(lower.kind, VtsExistElim::Value::TERM_PLUS_EPS);
        EXPECT_EQ(p, vts.apply_subst(phi, x, lower, bounds.coeff_lcm));
    }
    {
        // A Boolean variable leaves the chain; x > 0 stays.
        const Term_ *b = f.var("b");
        const Term_ *phi = f.parse("(and b (> x 0.0))");
        VtsExistElim vts(&f.env, nullptr, phi, {b}, nullptr);
        EXPECT_EQ(vts(model), f.m->make_and(f.m->true_term, f.parse("(> x 0.0)")));
    }
    {
        // Complete elimination: false for an unsatisfiable formula, true
        // after one pass for true.
        VtsExistElim unsat(&f.env, nullptr, f.parse("(and (< x 0.0) (> x 1.0))"), {x}, nullptr);
        EXPECT_EQ(unsat(), f.m->false_term);
        VtsExistElim valid(&f.env, nullptr, f.m->true_term, {x}, nullptr);
        EXPECT_EQ(valid(), f.m->true_term);
    }
    {
        VtsExistElim vts(&f.env, nullptr, f.parse("(< x y)"), {x}, nullptr);
        VtsExistElim::Model none;
        none[f.var("y")] = f.m->make_number(1);
        try {
            vts(none);
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_STREQ(e.what(), "variable x not in model");
        }
    }
}

// A variable that occurs only under an uninterpreted function has no bound
// to substitute: the projection of (< (g x) y) would still name x, so both
// entry points refuse it.
TEST(VtsProjection, VariableUnderAFunctionIsRefused)
{
    using existelim::VtsExistElim;
    CubeFixture f;
    std::istringstream decls("(declare-fun g (Real) Real)");
    f.env.from_smt2_script(decls);
    const Term_ *x = f.var("x");
    const Term_ *phi = f.parse("(< (g x) y)");
    VtsExistElim::Model model;
    model[x] = f.m->make_number(2);
    model[f.var("y")] = f.m->make_number(1);
    const std::string want = "quantifier elimination: cannot eliminate x: it occurs in a term that is not linear arithmetic";
    for (const Term_ *formula : {phi, f.m->make_or(phi, f.parse("(< y 0.0)"))}) {
        VtsExistElim vts(&f.env, nullptr, formula, {x}, nullptr);
        try {
            const Term_ *p = vts(model);
            ADD_FAILURE() << "projected to " << p->to_str();
        } catch (const Exception &e) {
            EXPECT_EQ(std::string(e.what()), want);
        }
    }
}

// The test point a model chooses for one variable, and its substitution.
TEST(VtsProjection, TestPoints)
{
    using existelim::VtsExistElim;
    CubeFixture f;
    std::istringstream decls("(declare-fun i () Int)(declare-fun j () Int)");
    f.env.from_smt2_script(decls);
    VtsExistElim::Model model;
    auto val = [&](const char *n, long v) { model[f.var(n)] = f.m->make_number(v); };
    auto number = [&](const Term_ *t) {
        std::vector<bool> marks;
        VtsExistElim::Model copy = model;
        QNumber q;
        EXPECT_TRUE(f.m->is_number(f.m->substitute(t, copy, marks, false)->symbol, &q)) << t->to_str();
        return q;
    };
    const Term_ *x = f.var("x");
    {
        // A non-strict bound met with equality is found among the
        // equalities: x becomes y, not y plus an infinitesimal.
        const Term_ *phi = f.parse("(<= y x)");
        VtsExistElim vts(&f.env, nullptr, phi, {x}, nullptr);
        VtsExistElim::Bounds b;
        EXPECT_TRUE(vts.collect_bounds(x, phi, b));
        val("x", 2), val("y", 2);
        VtsExistElim::Value v = vts.eval_pivots(true, x, model[x], b, model);
        EXPECT_EQ(v.kind, VtsExistElim::Value::TERM);
        EXPECT_EQ(number(v.term), QNumber(2L));
    }
    {
        // Two lower bounds with the same value: the first collected.
        const Term_ *phi = f.parse("(and (< y x) (< z x))");
        VtsExistElim vts(&f.env, nullptr, phi, {x}, nullptr);
        VtsExistElim::Bounds b;
        vts.collect_bounds(x, phi, b);
        ASSERT_EQ(b.lower_bounds.size(), 2u);
        val("x", 3), val("y", 1), val("z", 1);
        VtsExistElim::Value v = vts.eval_pivots(true, x, model[x], b, model);
        EXPECT_EQ(v.kind, VtsExistElim::Value::TERM_PLUS_EPS);
        int xv = vts.mapper().variable(x, false);
        EXPECT_EQ(v.term, vts.make_term(b.lower_bounds[0], xv));
    }
    {
        // A lone disequality: either direction makes it true.
        const Term_ *phi = f.parse("(not (= x y))");
        VtsExistElim vts(&f.env, nullptr, phi, {x}, nullptr);
        val("x", 3), val("y", 1);
        for (bool lower : {true, false}) {
            VtsExistElim::Bounds b;
            vts.collect_bounds(x, phi, b);
            VtsExistElim::Value v = vts.eval_pivots(lower, x, model[x], b, model);
            EXPECT_EQ(vts.apply_subst(phi, x, v, b.coeff_lcm), f.m->true_term) << lower;
        }
    }
    {
        // No lower bound holds: minus infinity makes x <= y true and x = z
        // false.
        const Term_ *phi = f.parse("(and (<= x y) (or b (= x z)))");
        VtsExistElim vts(&f.env, nullptr, phi, {x}, nullptr);
        VtsExistElim::Bounds b;
        vts.collect_bounds(x, phi, b);
        val("x", 0), val("y", 1), val("z", 1);
        VtsExistElim::Value v = vts.eval_pivots(true, x, model[x], b, model);
        EXPECT_EQ(v.kind, VtsExistElim::Value::MINUS_INF);
        EXPECT_TRUE(f.equivalent(vts.apply_subst(phi, x, v, b.coeff_lcm), f.parse("b")));
    }
    {
        // An integer 3 <= i is the strict bound 2 < i; at i = 7 with no
        // congruence the test term is 3, the least value allowed.
        const Term_ *i = f.var("i");
        const Term_ *phi = f.parse("(<= 3 i)");
        VtsExistElim vts(&f.env, nullptr, phi, {i}, nullptr);
        VtsExistElim::Bounds b;
        vts.collect_bounds(i, phi, b);
        ASSERT_EQ(b.lower_bounds.size(), 1u);
        EXPECT_TRUE(b.equalities.empty());
        int iv = vts.mapper().variable(i, false);
        EXPECT_EQ(number(vts.make_term(b.lower_bounds[0], iv)), QNumber(2L));
        val("i", 7);
        VtsExistElim::Value v = vts.eval_pivots(true, i, model[i], b, model);
        EXPECT_EQ(v.kind, VtsExistElim::Value::TERM);
        EXPECT_EQ(number(v.term), QNumber(3L));
        // With i odd: the test term keeps the residue of 7 modulo 2.
        const Term_ *psi = f.parse("(and (<= 3 i) ((_ divisible 2) (+ i 1)))");
        VtsExistElim::Bounds c;
        vts.collect_bounds(i, psi, c);
        EXPECT_EQ(c.modulus_lcm, QNumber(2L));
        v = vts.eval_pivots(true, i, model[i], c, model);
        EXPECT_EQ(number(v.term), QNumber(3L));
    }
    {
        // No bound for i: the residue of the infinite test point is the
        // remainder of i's value by the period, with the sign of the value.
        const Term_ *i = f.var("i");
        const Term_ *phi = f.parse("((_ divisible 2) i)");
        VtsExistElim vts(&f.env, nullptr, phi, {i}, nullptr);
        VtsExistElim::Bounds b;
        EXPECT_TRUE(vts.collect_bounds(i, phi, b));
        val("i", -4);
        VtsExistElim::Value v = vts.eval_pivots(true, i, model[i], b, model);
        EXPECT_EQ(v.kind, VtsExistElim::Value::MINUS_INF_MOD);
        EXPECT_EQ(v.term, f.m->make_number(0));
        val("i", -3);
        v = vts.eval_pivots(true, i, model[i], b, model);
        EXPECT_EQ(v.term, f.m->make_number(-1));
    }
    {
        // A congruence is rewritten as sign(c)*t plus the other entries,
        // modulus m*|L/c|; the divisibility literal is t == 0 (mod L). Neither
        // is brought to lowest terms.
        const Term_ *i = f.var("i");
        const Term_ *j = f.var("j");
        const Term_ *phi = f.parse("(and ((_ divisible 3) (+ (* 2 i) j)) (<= i (* 2 j)))");
        VtsExistElim vts(&f.env, nullptr, phi, {i}, nullptr);
        VtsExistElim::Bounds b;
        vts.collect_bounds(i, phi, b);
        EXPECT_EQ(b.coeff_lcm, QNumber(2L));
        EXPECT_EQ(b.modulus_lcm, QNumber(3L));
        VtsExistElim::Value v;
        v.kind = VtsExistElim::Value::TERM;
        v.term = f.m->make_times(f.m->make_number(4), j);
        const Term_ *congr = f.m->make_int_modular_congruence(
            QNumber(3L), f.m->make_plus(f.m->make_times(f.m->make_number(1), v.term), f.m->make_times(f.m->make_number(1), j)),
            f.m->make_number(0));
        const Term_ *r = vts.apply_subst(f.parse("((_ divisible 3) (+ (* 2 i) j))"), i, v, b.coeff_lcm);
        EXPECT_EQ(r, congr) << r->to_str();
        EXPECT_EQ(vts.make_congr(b.coeff_lcm, v),
                  f.m->make_int_modular_congruence(QNumber(2L), v.term, f.m->make_number(0)));
    }
    {
        // x under a non-linear product: met, nothing filed, left alone.
        const Term_ *phi = f.parse("(< (* x y) 3.0)");
        VtsExistElim vts(&f.env, nullptr, phi, {x}, nullptr);
        VtsExistElim::Bounds b;
        EXPECT_TRUE(vts.collect_bounds(x, phi, b));
        EXPECT_TRUE(b.equalities.empty() && b.lower_bounds.empty() && b.upper_bounds.empty());
        VtsExistElim::Value v;
        v.kind = VtsExistElim::Value::MINUS_INF;
        EXPECT_EQ(vts.apply_subst(phi, x, v, b.coeff_lcm), phi);
    }
}

TEST(ExistElim, Errors)
{
    Fixture f;
    std::istringstream decls("(declare-fun x () Real)(declare-fun n () Int)(declare-fun y () Real)");
    f.env.from_smt2_script(decls);
    const Term_ *phi = f.parse("(< x y)");
    EXPECT_THROW(existelim::exist_elim(f.m, nullptr, phi, {f.var("x")}, static_cast<existelim::ExistElimAlgorithm>(2)),
                 Exception);
    EXPECT_THROW(existelim::exist_elim(f.m, nullptr, f.parse("(< (* x y) 3.0)"), {f.var("x")}, existelim::FM),
                 Exception);
    EXPECT_EQ(existelim::exist_elim(f.m, nullptr, f.m->true_term, {f.var("x")}, existelim::FM), f.m->true_term);
}

// Only Bool, Int and Real constants are eliminated: a constant of an
// uninterpreted sort (exists a. a != b is false where the sort has one
// element, the enumeration made it true) and a compound term (the formula
// came back unchanged, still reading x) are refused by both entry points.
// A formula that its encoding or top-level propagation settles is
// answered before the variables are looked at.
TEST(ExistElim, OnlyArithmeticAndBooleanConstantsAreEliminated)
{
    Fixture f;
    std::istringstream decls("(declare-sort U 0)(declare-fun a () U)(declare-fun b () U)"
                             "(declare-fun x () Real)(declare-fun y () Real)");
    f.env.from_smt2_script(decls);
    const std::string refused = "quantifier elimination: only Bool, Int and Real constants can be eliminated: ";
    const struct {
        const char *formula, *var;
    } cases[] = {{"(not (= a b))", "a"}, {"(and (< x y) (< y 3.0))", "(+ x 1.0)"}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.formula);
        const Term_ *phi = f.parse(k.formula), *v = f.parse(k.var);
        for (existelim::ExistElimAlgorithm alg : {existelim::FM, existelim::VTS}) {
            try {
                existelim::exist_elim(f.m, nullptr, phi, {v}, alg);
                ADD_FAILURE() << "eliminated";
            } catch (const Exception &e) {
                EXPECT_EQ(e.what(), refused + v->to_str());
            }
        }
        hsh::HashMap<const Term_ *, const Term_ *> model;
        model[f.var("x")] = f.m->make_number(1);
        model[f.var("y")] = f.m->make_number(2);
        model[v] = f.parse(k.var[0] == 'a' ? "b" : "2.0");
        try {
            existelim::exist_elim_model(f.m, nullptr, phi, {v}, model);
            ADD_FAILURE() << "projected";
        } catch (const Exception &e) {
            EXPECT_EQ(e.what(), refused + v->to_str());
        }
    }
    EXPECT_EQ(existelim::exist_elim(f.m, nullptr, f.m->true_term, {f.var("a")}, existelim::FM), f.m->true_term);
    EXPECT_EQ(existelim::exist_elim(f.m, nullptr, f.parse("(= a b)"), {f.var("a")}, existelim::VTS), f.m->true_term);
}

// The equality splitter: a clause for each Int or Real equality under the
// Boolean structure, none for another type or inside an arithmetic term, and
// none for an equality the polarity checker saw only positively.
TEST(EqSplitter, SplitsArithmeticEqualitiesThatMayOccurNegatively)
{
    Fixture f;
    std::istringstream decls("(declare-fun x () Real)(declare-fun y () Real)(declare-fun i () Int)"
                             "(declare-fun v () (_ BitVec 4))(declare-fun b () Bool)");
    f.env.from_smt2_script(decls);
    const Term_ *phi = f.parse("(and (or b (not (= x y))) (= i 3) (= v #x1) (< (+ x (ite (= x 1.0) y 0.0)) 2.0))");
    auto clauses_of = [&](PolarityChecker *pc) {
        existelim::EqSplitter split(f.m, pc);
        TermVisitor<existelim::EqSplitter> walk(&split);
        walk.visit(phi, true);
        return split.get_result();
    };
    const std::vector<const Term_ *> all = clauses_of(nullptr);
    ASSERT_EQ(all.size(), 2u);
    for (const Term_ *c : all) {
        const Term_ *eq = c->children[0];
        EXPECT_TRUE(eq == f.parse("(= x y)") || eq == f.parse("(= i 3)")) << c->to_str();
        EXPECT_TRUE(f.equivalent(c, f.m->true_term)) << c->to_str();
    }
    PolarityChecker pc(f.m);
    pc.add_formula(phi);
    const std::vector<const Term_ *> negative = clauses_of(&pc);
    ASSERT_EQ(negative.size(), 1u);
    EXPECT_EQ(negative[0]->children[0], f.parse("(= x y)"));
}

} // namespace
} // namespace trux

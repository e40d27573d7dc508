// Quantifier elimination: known projections with both algorithms and with
// redundancy removal (the result is compared with the expected formula by
// the solver: their difference must be unsatisfiable), model-based
// projection (holds in the model, implies the existential), and the
// errors.
#include "smt/existelim/existelim.h"

#include "smt/api/environment.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"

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
                const Term_ *r = existelim::exist_elim(f.m, nullptr, f.parse(k.formula), vs,
                                                       static_cast<existelim::ExistElimAlgorithm>(alg), o);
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

} // namespace
} // namespace trux

// Incremental linearization in IC3 with implicit abstraction: the lemma
// templates are valid for real multiplication (each instance refuted
// negated by the solver's own non-linear arithmetic), the abstraction's
// rewriting of products, and the engine's verdicts on small non-linear
// systems with known answers (every witness checked by the witness checker
// on the concrete model).
#include "ic3smt/axioms.h"
#include "ic3smt/linearization.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/transitionsystem.h"
#include "ic3smt/witnesschecker.h"
#include "tests/ic3smt/ic3smt_fixture.h"

namespace trux::ic3::testing {
namespace {

class LinearizationTest : public Ic3Fixture {
protected:
    LinearizationTest() : mm(tm), nra(&opts, &mm) {}

    // Whether the lemma, with the abstract products read as real products,
    // holds everywhere.
    bool valid(const Term_ *lemma)
    {
        Configuration c;
        trux::Environment e(&c, tm, false);
        e.assert_formula(tm->make_not(nra.conc(lemma)));
        return e.check() == 0;
    }
    const Term_ *fmul(const Term_ *a, const Term_ *b) { return tm->make_uninterpreted_function(nra.fmul_symbol, {a, b}); }

    OptionsManager opts;
    ModelManager mm;
    NraAbstractor nra;
};

TEST_F(LinearizationTest, MultTemplatesAreValid)
{
    const Term_ *x = rvar("lx"), *y = rvar("ly"), *z = rvar("lz");
    MultAxioms ax(tm, nra.fmul_symbol);
    ax.use_commutative = ax.use_sign = ax.use_zero = ax.use_neutral = ax.use_proportionality = true;
    const Term_ *xy = fmul(x, y), *xx = fmul(x, x), *xz = fmul(x, z), *zz = fmul(z, z);
    struct Row {
        const char *name;
        std::vector<const Term_ *> lemmas;
        size_t count;
    } rows[] = {
        {"initial F(x, y)", ax.make_initial_axioms(xy), 15},
        {"initial F(x, x)", ax.make_initial_axioms(xx), 10},
        {"tangent (2, 3)", ax.make_tangent_lemma(xy, QNumber(2L), QNumber(3L)), 6},
        {"tangent (-1/2, 5)", ax.make_tangent_lemma(xy, QNumber(-1L, 2L), QNumber(5L)), 6},
        {"tangent square a = b", ax.make_tangent_lemma(xx, QNumber(3L), QNumber(3L)), 3},
        {"tangent square a < b", ax.make_tangent_lemma(xx, QNumber(1L), QNumber(4L)), 7},
        {"tangent square b < a", ax.make_tangent_lemma(xx, QNumber(2L), QNumber(-1L)), 7},
        {"monotone common factor", ax.make_monotone_lemma(xy, xz), 7},
        {"monotone squares", ax.make_monotone_lemma(xx, zz), 2},
        {"monotone no common factor", ax.make_monotone_lemma(xx, fmul(y, z)), 6},
        {"monotone same term", ax.make_monotone_lemma(xy, xy), 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.lemmas.size(), row.count);
        for (const Term_ *l : row.lemmas) EXPECT_TRUE(valid(l)) << l->to_str();
    }
    // A switch off drops its group.
    ax.use_sign = ax.use_proportionality = false;
    EXPECT_EQ(ax.make_initial_axioms(xy).size(), 1u + 5u + 2u);
}

TEST_F(LinearizationTest, ProductsBecomeApplications)
{
    const Term_ *x = rvar("ax"), *y = rvar("ay");
    const Term_ *i = ivar("ai"), *j = ivar("aj");
    const Term_ *three = tm->make_number(3);
    // Linear products stay.
    EXPECT_EQ(nra.abstract(tm->make_times(x, three)), tm->make_times(x, three));
    // x * y and y * x share one application, arguments by ascending id.
    const Term_ *a = nra.abstract(tm->make_times(x, y));
    EXPECT_EQ(a, nra.abstract(tm->make_times(y, x)));
    EXPECT_EQ(a->symbol, nra.fmul_symbol);
    EXPECT_LT(a->children[0]->id, a->children[1]->id);
    EXPECT_EQ(nra.conc(a), tm->make_times(a->children[0], a->children[1]));
    // Integer products become integer variables tied to their application.
    const Term_ *v = nra.abstract(tm->make_times(i, j));
    const Term_ *w = nra.abstract(tm->make_times(i, tm->make_plus(j, tm->make_number(1))));
    EXPECT_EQ(std::string(v->symbol->name), ".{fmul_nia}_v_");
    EXPECT_EQ(std::string(w->symbol->name), ".{fmul_nia}_v__0");
    ASSERT_EQ(nra.int_products.size(), 2u);
    EXPECT_EQ(nra.int_products[0].second->symbol, nra.fmul_symbol);
    EXPECT_EQ(nra.conc(v), v);
    // Divisions keep their order and survive concretization.
    const Term_ *d = nra.abstract(tm->make_divide(x, tm->make_number(2)));
    EXPECT_EQ(d->symbol, nra.fdiv_symbol);
    EXPECT_EQ(d->children[0], x);
    EXPECT_EQ(nra.conc(d), d);
    EXPECT_EQ(nra.get_div_axioms(tm->make_leq(x, y)), tm->true_term);
}

// Declarations of x, y of the sort, with next-state copies, and the system.
std::string nl_sys(const char *sort, const char *init, const char *trans, const char *prop)
{
    std::string s;
    for (const char *v : {"x", "y"}) {
        s += std::string("(declare-fun ") + v + " () " + sort + ")\n(declare-fun " + v + ".n () " + sort + ")\n";
        s += std::string("(define-fun .") + v + " () " + sort + " (! " + v + " :next " + v + ".n))\n";
    }
    return s + "(define-fun .i () Bool (! " + init + " :init true))\n(define-fun .t () Bool (! " + trans +
           " :trans true))\n(define-fun .p () Bool (! " + prop + " :invar-property 0))\n";
}

TEST_F(LinearizationTest, EngineKnownAnswers)
{
    struct Row {
        const char *name;
        std::string vmt;
        bool safe;
        int length;  // states of the shortest counterexample
    } rows[] = {
        {"square stays positive", nl_sys("Int", "(and (= x 2) (= y 0))", "(and (= x.n (* x x)) (= y.n y))", "(>= x 2)"),
         true, 0},
        {"square grows", nl_sys("Int", "(and (= x 2) (= y 0))", "(and (= x.n (* x x)) (= y.n y))", "(< x 100)"), false,
         4},
        {"factorial", nl_sys("Int", "(and (= x 1) (= y 1))", "(and (= x.n (* x y)) (= y.n (+ y 1)))", "(< x 20)"),
         false, 5},
        {"zero absorbs", nl_sys("Int", "(and (= x 0) (<= 0 y) (<= y 3))", "(and (= x.n (* x y)) (= y.n (+ y 1)))",
                                "(= x 0)"),
         true, 0},
        {"real square shrinks",
         nl_sys("Real", "(and (= x 0.5) (= y 0.0))", "(and (= x.n (* x x)) (= y.n y))", "(<= x 0.5)"), true, 0},
        {"real product drifts",
         nl_sys("Real", "(and (= x 1.0) (= y 1.5))", "(and (= x.n (* x y)) (= y.n y))", "(< x 3.0)"), false, 4},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        load(row.vmt);
        env->set_option("ic3core.debug_check_witness", "true");
        env->initialize(1);
        bool holds = env->prove(0);
        EXPECT_EQ(holds, row.safe);
        const Witness &w = env->witness();  // checked on the concrete model
        if (!row.safe) EXPECT_GE(static_cast<int>(w.size()), row.length);
        WitnessChecker wc(&env->model());
        EXPECT_TRUE(holds ? wc.check_safe(0, w) : wc.check_unsafe(0, w));
    }
}

} // namespace
} // namespace trux::ic3::testing

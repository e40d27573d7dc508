// Incremental linearization in IC3 with implicit abstraction: the lemma
// templates are valid for real multiplication (each instance evaluated
// exactly, the abstract products read as real ones, on a grid of points
// that includes the template's own points and their neighbours), the abstraction's
// rewriting of products, and the engine's verdicts on small non-linear
// systems with known answers (every witness checked by the witness checker
// on the concrete model).
#include "ic3smt/axioms.h"
#include "ic3smt/linearization.h"
#include "ic3smt/modelmanager.h"
#include "ic3smt/optionsmanager.h"
#include "ic3smt/transitionsystem.h"
#include "ic3smt/witnesschecker.h"
#include "smt/utils/hashtable.h"
#include "tests/ic3smt/ic3smt_fixture.h"

#include <sstream>

namespace trux::ic3::testing {
namespace {

class LinearizationTest : public Ic3Fixture {
protected:
    LinearizationTest() : mm(tm), nra(nullptr, &opts, &mm) {}

    // Exact value of an arithmetic term (num) or a formula (truth), the
    // variables read from env and the abstract products as real products.
    struct Val {
        QNumber num;
        bool truth = false;
    };
    Val eval(const Term_ *t, const hsh::HashMap<const Term_ *, QNumber> &env)
    {
        Val r;
        QNumber q;
        const Symbol *s = t->symbol;
        auto arg = [&](int i) { return eval(t->children[i], env); };
        if (tm->is_number(s, &q)) {
            r.num = q;
        } else if (env.count(t)) {
            r.num = env.find(t)->second;
        } else if (s == tm->true_symbol || s == tm->false_symbol) {
            r.truth = s == tm->true_symbol;
        } else if (s == tm->not_symbol) {
            r.truth = !arg(0).truth;
        } else if (s == tm->and_symbol) {
            r.truth = arg(0).truth && arg(1).truth;
        } else if (s == tm->or_symbol) {
            r.truth = arg(0).truth || arg(1).truth;
        } else if (s == tm->iff_symbol) {
            r.truth = arg(0).truth == arg(1).truth;
        } else if (s == tm->leq_rat_symbol || s == tm->leq_int_symbol) {
            r.truth = arg(0).num <= arg(1).num;
        } else if (tm->is_equality(s)) {
            r.truth = arg(0).num == arg(1).num;
        } else if (s == tm->plus_rat_symbol || s == tm->plus_int_symbol) {
            r.num = arg(0).num + arg(1).num;
        } else if (s == tm->times_rat_symbol || s == tm->times_int_symbol || s == nra.fmul_symbol) {
            r.num = arg(0).num * arg(1).num;
        } else if (tm->is_term_ite(s)) {
            r = arg(0).truth ? arg(1) : arg(2);
        } else {
            ADD_FAILURE() << "unexpected symbol in " << t->to_str();
        }
        return r;
    }
    // The lemma holds at every point of the grid over the variables.
    bool valid(const Term_ *lemma, const std::vector<const Term_ *> &vars)
    {
        static const long nums[][2] = {{-3, 1}, {-1, 1}, {-1, 2}, {0, 1}, {1, 5}, {1, 2}, {1, 1},
                                       {2, 1},  {3, 1},  {4, 1},  {5, 1}};
        const size_t n = sizeof(nums) / sizeof(nums[0]);
        size_t total = 1;
        for (size_t i = 0; i < vars.size(); ++i) total *= n;
        for (size_t c = 0; c < total; ++c) {
            hsh::HashMap<const Term_ *, QNumber> env;
            size_t k = c;
            for (const Term_ *v : vars) {
                env[v] = QNumber(nums[k % n][0], nums[k % n][1]);
                k /= n;
            }
            if (!eval(lemma, env).truth) return false;
        }
        return true;
    }
    const Term_ *fmul(const Term_ *a, const Term_ *b) { return tm->make_uninterpreted_function(nra.fmul_symbol, {a, b}); }

    OptionsManager opts;
    ModelManager mm;
    NraAbstractor nra;
};

TEST_F(LinearizationTest, MultTemplatesAreValid)
{
    const Term_ *x = rvar("lx"), *y = rvar("ly"), *z = rvar("lz");
    MultAxioms ax(nullptr, tm, nra.fmul_symbol);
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
        for (const Term_ *l : row.lemmas) EXPECT_TRUE(valid(l, {x, y, z})) << l->to_str();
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
    const Term_ *d = nra.abstract(tm->make_divide(x, y));
    EXPECT_EQ(d->symbol, nra.fdiv_symbol);
    EXPECT_EQ(d->children[0], x);
    EXPECT_EQ(nra.conc(d), d);
    EXPECT_EQ(nra.get_div_axioms(tm->make_leq(x, y)), tm->true_term);
}

// A system over X and Y of the sort, with next-state copies; X and Y in
// the formulas become names of their own for each system (the systems share
// the fixture's term manager).
std::string nl_sys(const std::string &name, const char *sort, const char *init, const char *trans, const char *prop)
{
    std::string s;
    for (const char *v : {"X", "Y"}) {
        s += std::string("(declare-fun ") + v + " () " + sort + ")\n(declare-fun " + v + ".n () " + sort + ")\n";
        s += std::string("(define-fun .") + v + " () " + sort + " (! " + v + " :next " + v + ".n))\n";
    }
    s += std::string("(define-fun .i () Bool (! ") + init + " :init true))\n(define-fun .t () Bool (! " + trans +
         " :trans true))\n(define-fun .p () Bool (! " + prop + " :invar-property 0))\n";
    std::string out;
    for (char c : s) {
        if (c == 'X' || c == 'Y') {
            out += name + static_cast<char>(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
    return out;
}

// A tank filling at a multiple of a frozen rate R over steps of length D
// (an input), with a clock C beside it; the property bounds the level L by
// a multiple of R * C. L stays 2 * R * C, which only lemmas relating R * C
// at the two ends of a step carry (tangent lemmas at points never did: the
// engine refined for ever). The clock moves by `clock_step` (a multiple of
// D).
std::string tank_sys(const std::string &name, const char *prop, const char *clock_step = "$D")
{
    std::string s;
    for (const char *v : {"$L", "$C", "$R"}) {
        s += std::string("(declare-fun ") + v + " () Real)\n(declare-fun " + v + ".n () Real)\n";
        s += std::string("(define-fun .") + v + " () Real (! " + v + " :next " + v + ".n))\n";
    }
    s += "(declare-fun $D () Real)\n";
    s += "(define-fun .i () Bool (! (and (= $L 0.0) (= $C 0.0) (>= $R 1.0)) :init true))\n";
    s += "(define-fun .t () Bool (! (and (>= $D 0.0) (= $R.n $R) (= $C.n (+ $C " + std::string(clock_step) +
         ")) (= $L.n (+ $L (* (* 2.0 $R) $D)))) :trans true))\n";
    s += std::string("(define-fun .p () Bool (! ") + prop + " :invar-property 0))\n";
    // $X is the name's variable x.
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '$') {
            out += name + static_cast<char>(s[++i] - 'A' + 'a');
        } else {
            out += s[i];
        }
    }
    return out;
}

// The tangent lemmas a liveness run holds from the start, at the constants
// the factors of state products are compared with: valid, and a square
// compared with c is put past c wherever its factor passes the root of c
// (at the root itself when it is rational, else at the rationals over c's
// denominator next to it), on both sides of 0.
TEST_F(LinearizationTest, StateBoundTangentsPassTheRoot)
{
    struct Row {
        const char *name, *bound, *root;  // |x| > root puts x * x above bound
    } rows[] = {
        {"perfect square", "100.0", "10.0"},
        {"irrational root", "50.0", "8.0"},
        {"fraction", "(/ 2.0 9.0)", "(/ 5.0 9.0)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string x = std::string("sb") + static_cast<char>('a' + (&row - rows));
        std::string vmt = "(declare-fun " + x + " () Real)\n(declare-fun " + x + ".n () Real)\n";
        vmt += "(declare-fun " + x + "d () Real)\n";
        vmt += "(define-fun .x () Real (! " + x + " :next " + x + ".n))\n";
        vmt += "(define-fun .i () Bool (! (= " + x + " 0.0) :init true))\n";
        vmt += "(define-fun .t () Bool (! (= " + x + ".n (+ " + x + " " + x + "d)) :trans true))\n";
        vmt += "(define-fun .p () Bool (! (<= (* " + x + " " + x + ") " + row.bound + ") :invar-property 0))\n";
        load(vmt);
        ModelManager m(tm);
        m.init(env->transition_system());
        LinearizationAbstractor abs(nullptr, &m, &opts);
        abs.init(m.properties()[0].formula);
        ModelManager am(tm);
        am.init(*abs.abstract_system());
        LinearizationRefiner ref(nullptr, &abs, &am, &opts);
        ref.init();
        const std::vector<const Term_ *> lemmas = ref.state_bound_lemmas();
        ASSERT_FALSE(lemmas.empty());
        const Term_ *v = var(x, tm->real_type);
        for (const Term_ *l : lemmas) EXPECT_TRUE(valid(l, {v})) << l->to_str();
        const Term_ *sq = abs.abstract(tm->make_times(v, v)), *root = parse(row.root);
        for (const Term_ *past : {tm->make_not(tm->make_leq(v, root)),
                                  tm->make_not(tm->make_leq(tm->make_times(tm->make_number(-1), root), v))}) {
            solver.push_backtrack_point();
            for (const Term_ *l : lemmas) solver.assert_formula(l);
            solver.assert_formula(past);
            solver.assert_formula(tm->make_leq(sq, parse(row.bound)));
            EXPECT_EQ(solver.check(), 0) << past->to_str();
            solver.pop_backtrack_point();
        }
    }
}

// Tangent points are shortened to the convergent with i partial quotients
// for orders i = n, n + 1, ...: order 1 of 7/2 is 3, and the tangent plane
// through (3, 3) is accepted when it still lies above v at (7/2, 7/2).
TEST_F(LinearizationTest, TangentPointApproximationOrders)
{
    std::string vmt = "(declare-fun ra () Real)\n(declare-fun ra.n () Real)\n";
    vmt += "(define-fun .x () Real (! ra :next ra.n))\n";
    vmt += "(define-fun .i () Bool (! (= ra 0.0) :init true))\n";
    vmt += "(define-fun .t () Bool (! (= ra.n (* ra ra)) :trans true))\n";
    vmt += "(define-fun .p () Bool (! (<= ra 10.0) :invar-property 0))\n";
    load(vmt);
    ModelManager m(tm);
    m.init(env->transition_system());
    LinearizationAbstractor abs(nullptr, &m, &opts);
    abs.init(m.properties()[0].formula);
    ModelManager am(tm);
    am.init(*abs.abstract_system());
    LinearizationRefiner ref(nullptr, &abs, &am, &opts);
    NraRefiner nr(nullptr, &opts, &ref);
    const QNumber half(QNumber(7L) / QNumber(2L));
    struct Row {
        long v;
        int n;
        QNumber a, b;
    } rows[] = {
        {11, 1, QNumber(3L), QNumber(3L)},  // T(3, 3) = 12 > 11 at the first order
        {12, 1, half, half},                // 12 is not above T(3, 3): order 2 is 7/2 itself
        {11, 2, half, half},
    };
    for (const Row &r : rows) {
        NraRefiner::Point p = nr.mult_point_rat_approx({half, half}, QNumber(r.v), r.n);
        EXPECT_EQ(p.first, r.a) << r.v << " " << r.n;
        EXPECT_EQ(p.second, r.b) << r.v << " " << r.n;
    }
}

// A tangent point with long numerals (the model's own values) is replaced by
// a short convergent at which the lemma still excludes the model point; the
// exact points made the numerals of the next models grow without end (the
// k-zeno check of square_late in e2e/zelk/hybrid_square_clock with the
// interface-equality candidates walked in hash-set order).
TEST_F(LinearizationTest, LongTangentPointsAreShortened)
{
    std::string vmt = "(declare-fun ra () Real)\n(declare-fun ra.n () Real)\n";
    vmt += "(define-fun .x () Real (! ra :next ra.n))\n";
    vmt += "(define-fun .i () Bool (! (= ra 0.0) :init true))\n";
    vmt += "(define-fun .t () Bool (! (= ra.n (* ra ra)) :trans true))\n";
    vmt += "(define-fun .p () Bool (! (<= ra 10.0) :invar-property 0))\n";
    load(vmt);
    ModelManager m(tm);
    m.init(env->transition_system());
    LinearizationAbstractor abs(nullptr, &m, &opts);
    abs.init(m.properties()[0].formula);
    ModelManager am(tm);
    am.init(*abs.abstract_system());
    LinearizationRefiner ref(nullptr, &abs, &am, &opts);
    NraRefiner nr(nullptr, &opts, &ref);
    auto q = [](const char *s) { return QNumber::from_str(s); };
    auto is_short = [](const QNumber &x) {
        return x.num_bits() <= NraRefiner::tangent_point_bits &&
               x.get_den().num_bits() <= NraRefiner::tangent_point_bits;
    };
    // The tangent test of the point (s, t) against the model point (a, b, v).
    auto excludes = [](const NraRefiner::Point &p, const NraRefiner::FmulData &d) {
        const QNumber &A = p.first, &B = p.second, &a = d.x_val, &b = d.y_val, &v = d.fmul_val;
        QNumber T = A * b + B * a - A * B;
        return (a <= A && b >= B && T < v) || (a >= A && b <= B && T < v) || (a <= A && b <= B && v < T) ||
               (a >= A && b >= B && v < T);
    };
    const QNumber a = q("31780537051234567891/10000000000000000007");
    const QNumber b = q("25000000000000000017/10000000000000000009");
    struct Row {
        QNumber f;       // the abstract value
        bool long_point; // shorten (a, b) itself, else the rounded point (floor(a), b)
    } rows[] = {
        {a * b + QNumber(1L), true},
        {a * b - q("1/1000000"), true},
        {a * b + q("1/1000000"), false},
        {a * b - QNumber(3L), false},
    };
    for (const Row &r : rows) {
        NraRefiner::FmulData d;
        d.term = nullptr;
        d.x_val = a;
        d.y_val = b;
        d.fmul_val = r.f;
        d.gap = r.f - a * b;
        d.step = 0;
        NraRefiner::Point p = r.long_point ? NraRefiner::Point(a, b) : NraRefiner::Point(a.floor(), b);
        ASSERT_TRUE(excludes(p, d));
        NraRefiner::Point s = nr.short_tangent_point(p, d);
        EXPECT_TRUE(is_short(s.first) && is_short(s.second)) << s.first << " " << s.second;
        EXPECT_TRUE(excludes(s, d)) << s.first << " " << s.second;
        if (!r.long_point) {
            EXPECT_EQ(s.first, a.floor());
        }
    }
    // Short points stay as they are.
    NraRefiner::FmulData d{nullptr, q("7/2"), QNumber(3L), QNumber(11L), QNumber(1L) / QNumber(2L), 0};
    NraRefiner::Point p(QNumber(3L), QNumber(3L));
    EXPECT_EQ(nr.short_tangent_point(p, d), p);
}

// x' = x + i with i in [0, 1], y' = exp(x): y < 2 fails (x = 1, then
// y = e), but every violation needs an irrational value. Each tangent at the
// model's point made the next point about three times longer, and the
// refinement's checks ran on for ever; the refinement now gives up and the
// implicit-abstraction engine answers unknown (an answer of unsafe would
// have to pass the witness checker; safe is wrong).
TEST_F(LinearizationTest, IrrationalCounterexampleEndsUndecided)
{
    std::string vmt;
    for (const char *v : {"gx", "gy"}) {
        vmt += std::string("(declare-fun ") + v + " () Real)\n(declare-fun " + v + ".n () Real)\n";
        vmt += std::string("(define-fun .") + v + " () Real (! " + v + " :next " + v + ".n))\n";
    }
    vmt += "(declare-fun gi () Real)\n";
    vmt += "(define-fun .i () Bool (! (and (= gx 0.0) (= gy 0.0)) :init true))\n";
    vmt += "(define-fun .t () Bool (! (and (<= 0.0 gi) (<= gi 1.0) (= gx.n (+ gx gi)) (= gy.n (exp gx))) :trans true))\n";
    vmt += "(define-fun .p () Bool (! (< gy 2.0) :invar-property 0))\n";
    load(vmt);
    env->initialize(1);
    try {
        EXPECT_FALSE(env->prove(0));
        WitnessChecker wc(&env->model(), IC3SolverFactory::get("parvend"));
        EXPECT_TRUE(wc.check_unsafe(0, env->witness()));
    } catch (const Prover::error &e) {
        EXPECT_EQ(e.code(), -4) << e.what();
    }
}

// The monotonicity test reads absolute values and is directional: the first
// record's product must be the larger while its factors are not.
TEST_F(LinearizationTest, MonotoneConflictIsDirectional)
{
    std::string vmt = "(declare-fun ra () Real)\n(declare-fun ra.n () Real)\n";
    vmt += "(define-fun .x () Real (! ra :next ra.n))\n";
    vmt += "(define-fun .i () Bool (! (= ra 0.0) :init true))\n";
    vmt += "(define-fun .t () Bool (! (= ra.n (* ra ra)) :trans true))\n";
    vmt += "(define-fun .p () Bool (! (<= ra 10.0) :invar-property 0))\n";
    load(vmt);
    ModelManager m(tm);
    m.init(env->transition_system());
    LinearizationAbstractor abs(nullptr, &m, &opts);
    abs.init(m.properties()[0].formula);
    ModelManager am(tm);
    am.init(*abs.abstract_system());
    LinearizationRefiner ref(nullptr, &abs, &am, &opts);
    NraRefiner nr(nullptr, &opts, &ref);
    auto rec = [](long x, long y, long f) {
        NraRefiner::FmulData d;
        d.term = nullptr;
        d.x_val = QNumber(x);
        d.y_val = QNumber(y);
        d.fmul_val = QNumber(f);
        d.gap = d.fmul_val - d.x_val * d.y_val;
        d.step = 0;
        return d;
    };
    struct Row {
        long d1[3], d2[3];
        bool conflict;
    } rows[] = {
        {{2, 3, 6}, {2, 3, 5}, true},   // equal factors, larger product first
        {{2, 3, 5}, {2, 3, 6}, false},  // the other order
        {{1, 1, 5}, {2, 3, 4}, true},   // smaller factors, larger product
        {{-2, 3, -6}, {2, -3, 5}, true}, // by absolute values
        {{3, 1, 3}, {1, 3, 2}, true},   // crossed factors
        {{1, 2, 2}, {2, 2, 2}, true},   // strictly smaller first factor, product not below
        {{2, 1, 2}, {2, 2, 2}, true},   // strictly smaller second factor
        {{0, 2, 0}, {0, 3, 0}, false},  // zero first factors: no strict order of the products
        {{2, 2, 3}, {3, 3, 9}, false},  // consistent
    };
    for (const Row &r : rows) {
        EXPECT_EQ(nr.is_monotone_conflict(rec(r.d1[0], r.d1[1], r.d1[2]), rec(r.d2[0], r.d2[1], r.d2[2])), r.conflict)
            << r.d1[0] << " " << r.d1[1] << " " << r.d1[2] << " / " << r.d2[0] << " " << r.d2[1] << " " << r.d2[2];
    }
}

// Bounds are asked only of exponential and sine terms: a state variable,
// which has no argument, is refused before anything is read of it.
TEST_F(LinearizationTest, TranscendentalBoundsOfANonFunctionAreRefused)
{
    std::string vmt = "(declare-fun ta () Real)\n(declare-fun ta.n () Real)\n";
    vmt += "(define-fun .x () Real (! ta :next ta.n))\n";
    vmt += "(define-fun .i () Bool (! (= ta 0.0) :init true))\n";
    vmt += "(define-fun .t () Bool (! (= ta.n (exp ta)) :trans true))\n";
    vmt += "(define-fun .p () Bool (! (<= ta 10.0) :invar-property 0))\n";
    load(vmt);
    ModelManager m(tm);
    m.init(env->transition_system());
    LinearizationAbstractor abs(nullptr, &m, &opts);
    abs.init(m.properties()[0].formula);
    ModelManager am(tm);
    am.init(*abs.abstract_system());
    LinearizationRefiner ref(nullptr, &abs, &am, &opts);
    NtaRefiner nt(nullptr, &opts, &ref);
    try {
        nt.get_fterm_data(parse("ta"), 0);
        ADD_FAILURE() << "bounds of a state variable";
    } catch (Prover::error &e) {
        EXPECT_STREQ(e.what(), "Linearization refinement failure: Not possible to compute bounds for the given fterm");
        EXPECT_EQ(e.code(), -1);
    }
}

TEST_F(LinearizationTest, EngineKnownAnswers)
{
    struct Row {
        const char *name;
        std::string vmt;
        bool safe;
        int length;  // states of the shortest counterexample
    } rows[] = {
        {"square stays positive",
         nl_sys("a", "Int", "(and (= X 2) (= Y 0))", "(and (= X.n (* X X)) (= Y.n Y))", "(>= X 2)"), true, 0},
        {"square grows", nl_sys("b", "Int", "(and (= X 2) (= Y 0))", "(and (= X.n (* X X)) (= Y.n Y))", "(< X 100)"),
         false, 4},
        {"factorial", nl_sys("c", "Int", "(and (= X 1) (= Y 1))", "(and (= X.n (* X Y)) (= Y.n (+ Y 1)))", "(< X 20)"),
         false, 5},
        {"zero absorbs",
         nl_sys("d", "Int", "(and (= X 0) (<= 0 Y) (<= Y 3))", "(and (= X.n (* X Y)) (= Y.n (+ Y 1)))", "(= X 0)"),
         true, 0},
        {"real square shrinks",
         nl_sys("e", "Real", "(and (= X 0.5) (= Y 0.0))", "(and (= X.n (* X X)) (= Y.n Y))", "(<= X 0.5)"), true, 0},
        {"real product drifts",
         nl_sys("f", "Real", "(and (= X 1.0) (= Y 1.5))", "(and (= X.n (* X Y)) (= Y.n Y))", "(< X 3.0)"), false, 4},
        {"real product bounded",
         nl_sys("g", "Real", "(and (= X 1.0) (<= 0.0 Y) (<= Y 0.5))", "(and (= X.n (* X Y)) (= Y.n Y))",
                "(<= X 1.0)"),
         true, 0},
        // Transcendental functions: tangents of exp at its argument,
        // the sine's range through its shifted twin, and a counterexample
        // decided by the exact enclosure of sin(0).
        {"exp stays in unit interval",
         nl_sys("h", "Real", "(and (= X 0.0) (= Y 0.0))", "(and (= X.n (exp (- 0.0 X))) (= Y.n Y))",
                "(and (<= 0.0 X) (<= X 1.0))"),
         true, 0},
        {"sine plus one bounded",
         nl_sys("i", "Real", "(and (= X 0.0) (= Y 0.0))", "(and (= X.n (+ (sin Y) 1.0)) (= Y.n (+ Y 1.0)))",
                "(<= X 2.0)"),
         true, 0},
        {"sine of zero is not positive",
         nl_sys("j", "Real", "(and (= X 0.0) (= Y 0.0))", "(and (= X.n (+ X 1.0)) (= Y.n Y))", "(> (sin X) 0.0)"),
         false, 1},
        // exp(2) > 5 on every value of its enclosure: the model is confirmed
        // real, and its values are the counterexample's trace.
        {"exp passes five",
         nl_sys("q", "Real", "(and (= X 0.0) (= Y 0.0))", "(and (= X.n (+ X 1.0)) (= Y.n Y))", "(< (exp X) 5.0)"),
         false, 3},
        {"level a multiple of rate times clock", tank_sys("k", "(<= $L (* (* 3.0 $R) $C))"), true, 0},
        {"level at rate times clock", tank_sys("m", "(= $L (* 2.0 (* $R $C)))"), true, 0},
        {"level above rate times clock", tank_sys("n", "(<= $L (* $R $C))"), false, 2},
        // The clock at twice the pace: L stays R * C.
        {"level at rate times a fast clock", tank_sys("u", "(= $L (* $R $C))", "(* 2.0 $D)"), true, 0},
        {"level below rate times a fast clock", tank_sys("v", "(<= $L (* (* 2.0 $R) $C))", "(* 2.0 $D)"), true, 0},
        {"level above half rate times a fast clock", tank_sys("w", "(<= $L (* (* 0.5 $R) $C))", "(* 2.0 $D)"), false,
         2},
        {"level at rate times a slow clock", tank_sys("z", "(= $L (* 4.0 (* $R $C)))", "(* 0.5 $D)"), true, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        load(row.vmt);
        env->set_option("ic3core.debug_check_witness", "true");
        env->initialize(1);
        bool holds = env->prove(0);
        EXPECT_EQ(holds, row.safe);
        const Witness &w = env->witness();  // checked on the concrete model
        if (!row.safe) {
            EXPECT_GE(static_cast<int>(w.size()), row.length);
        }
        WitnessChecker wc(&env->model(), IC3SolverFactory::get("parvend"));
        EXPECT_TRUE(holds ? wc.check_safe(0, w) : wc.check_unsafe(0, w));
    }
    // The refiner's figures: one sine pair counts two sine terms.
    load(rows[8].vmt);
    env->set_verbosity(4);
    env->initialize(1);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(env->prove(0));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("* fexps_cnt = 0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("* fsins_cnt = 2\n"), std::string::npos) << log;
}

} // namespace
} // namespace trux::ic3::testing

namespace trux::ic3::testing {
namespace {

TEST(LinearizationOptions, RangesAndRecords)
{
    OptionsManager o;
    EXPECT_THROW(o.set_option("linearization", "refine_tangent", "yes"), Exception);
    EXPECT_THROW(o.set_option("linearization", "refine_rational_approx", "-1"), Exception);
    // Numbers out of range are refused by the refresh, with the number.
    struct Bad {
        const char *key, *value, *shown;
    } bad[] = {{"refine_mode", "2", "2"},
               {"refine_rational_approx", "4294967295", "-1"},
               {"refine_trig_initial_precision", "0", "0"},
               {"refine_exp_initial_precision", "0", "0"}};
    for (const Bad &b : bad) {
        OptionsManager m;
        m.set_option("linearization", b.key, b.value);
        try {
            m.update_options(0);
            ADD_FAILURE() << b.key << " accepted " << b.value;
        } catch (Exception &e) {
            EXPECT_EQ(std::string(e.what()), std::string("invalid value for linearization.") + b.key + ": " + b.shown);
        }
    }
    o.set_option("linearization", "refine_mode", "1");
    o.set_option("linearization", "refine_add_initial_axioms", "0");
    o.set_option("linearization", "refine_rational_approx", "3");
    o.update_options(0);
    EXPECT_EQ(o.linearization.refine_mode, 1);
    EXPECT_EQ(o.linearization.refine_add_initial_axioms, 0);
    EXPECT_EQ(o.linearization.refine_rational_approx, 3);
    std::ostringstream help;
    o.print_help(help, true, false);
    EXPECT_NE(help.str().find("\nLinearization options (section [linearization]):\n -refine_add_initial_axioms=INT\n"),
              std::string::npos);
}

} // namespace
} // namespace trux::ic3::testing

#include "smt/na/powerseries.h"

#include <algorithm>
#include <cmath>
#include <gmp.h>

namespace trux::ic3::testing {
namespace {

double to_double(const QNumber &q)
{
    mpq_t r;
    mpq_init(r);
    q.get_mpz_num(mpq_numref(r));
    q.get_mpz_den(mpq_denref(r));
    double d = mpq_get_d(r);
    mpq_clear(r);
    return d;
}

// Exp, sine and pi templates, each instance evaluated in double precision
// with the real functions on points away from the template's own points
// (so no comparison is tight), and their shapes.
class TranscendentalTemplates : public Ic3Fixture {
protected:
    TranscendentalTemplates()
    {
        const Type *ft = tm->get_function_type({tm->real_type}, tm->real_type);
        fexp = tm->make_symbol(".{fexp}", ft);
        fsin = tm->make_symbol(".{fsin}", ft);
        pi_sym = tm->make_symbol(".{pi}", tm->real_type);
    }
    struct Val {
        double num = 0;
        bool truth = false;
    };
    Val eval(const Term_ *t, double x)
    {
        Val r;
        QNumber q;
        const Symbol *s = t->symbol;
        auto arg = [&](int i) { return eval(t->children[i], x); };
        if (tm->is_number(s, &q)) {
            r.num = to_double(q);
        } else if (s == pi_sym) {
            r.num = M_PI;
        } else if (t->arity() == 0 && s->get_output_type() == tm->real_type) {
            r.num = x;
        } else if (s == fexp) {
            r.num = std::exp(arg(0).num);
        } else if (s == fsin) {
            r.num = std::sin(arg(0).num);
        } else if (s == tm->true_symbol || s == tm->false_symbol) {
            r.truth = s == tm->true_symbol;
        } else if (s == tm->not_symbol) {
            r.truth = !arg(0).truth;
        } else if (s == tm->and_symbol) {
            r.truth = arg(0).truth && arg(1).truth;
        } else if (s == tm->or_symbol) {
            r.truth = arg(0).truth || arg(1).truth;
        } else if (s == tm->iff_symbol) {
            r.truth = arg(0).truth == arg(1).truth;
        } else if (s == tm->leq_rat_symbol) {
            r.truth = arg(0).num <= arg(1).num;
        } else if (tm->is_equality(s)) {
            r.truth = arg(0).num == arg(1).num;
        } else if (s == tm->plus_rat_symbol) {
            r.num = arg(0).num + arg(1).num;
        } else if (s == tm->times_rat_symbol) {
            r.num = arg(0).num * arg(1).num;
        } else {
            ADD_FAILURE() << "unexpected symbol in " << t->to_str();
        }
        return r;
    }
    void expect_valid(const std::vector<const Term_ *> &lemmas)
    {
        for (const Term_ *l : lemmas) {
            for (double x : {-3.7, -2.9, -1.6, -1.1, -0.55, -0.2, 0.0, 0.15, 0.45, 0.9, 1.3, 1.7, 2.6, 3.05}) {
                EXPECT_TRUE(eval(l, x).truth) << l->to_str() << " at " << x;
            }
        }
    }
    const Symbol *fexp, *fsin, *pi_sym;
    na::RationalApproximator ra;
};

TEST_F(TranscendentalTemplates, ExpLemmas)
{
    const Term_ *x = rvar("ex"), *x2 = rvar("ex2");
    ExpAxioms ax(nullptr, tm, fexp);
    const Term_ *t = tm->make_uninterpreted_function(fexp, {x});
    EXPECT_TRUE(ax.make_initial_axioms(t).empty());
    ax.use_lower_bound = ax.use_zero = true;
    std::vector<const Term_ *> init = ax.make_initial_axioms(t);
    EXPECT_EQ(init.size(), 5u);
    expect_valid(init);
    na::PowerSeriesApproximator ps(ra);
    for (QNumber p : {QNumber(1L, 3L), QNumber(-7L, 5L), QNumber(5L, 2L), QNumber(0L)}) {
        for (unsigned n : {1u, 3u, 8u}) {
            expect_valid(ax.make_tangent_lemma(t, p, ps.maclaurin_exp_bounds(p, n), ps.maclaurin_exp_der_bounds(p, n)));
        }
    }
    for (auto pr : {std::make_pair(QNumber(-2L), QNumber(1L, 3L)), std::make_pair(QNumber(0L), QNumber(5L, 2L))}) {
        std::vector<const Term_ *> sec = ax.make_secant_lemma(t, pr.first, ps.maclaurin_exp_bounds(pr.first, 4),
                                                              pr.second, ps.maclaurin_exp_bounds(pr.second, 4));
        ASSERT_EQ(sec.size(), 1u);
        expect_valid(sec);
    }
    // Strictness: at 0 with lower bounds 1 the tangent is t >= x + 1.
    std::vector<const Term_ *> tz = ax.make_tangent_lemma(t, QNumber(0L), {QNumber(1L), QNumber(1L)},
                                                          {QNumber(1L), QNumber(1L)});
    ASSERT_EQ(tz.size(), 1u);
    EXPECT_NE(tz[0]->symbol, tm->not_symbol);
    std::vector<const Term_ *> t1 = ax.make_tangent_lemma(t, QNumber(1L), {QNumber(2L), QNumber(3L)},
                                                          {QNumber(2L), QNumber(3L)});
    EXPECT_EQ(t1[0]->symbol, tm->not_symbol);
    EXPECT_EQ(ax.make_monotone_lemma(t, tm->make_uninterpreted_function(fexp, {x2})).size(), 1u);
    // A secant's range is open exactly at an end that is 0.
    auto num = [&](long v) { return ax.make_num(QNumber(v)); };
    EXPECT_EQ(secant_range(ax, x, QNumber(2L), QNumber(0L)), tm->make_and(ax.make_gt(x, num(0)), ax.make_leq(x, num(2))));
    EXPECT_EQ(secant_range(ax, x, QNumber(-1L), QNumber(0L)), tm->make_and(ax.make_geq(x, num(-1)), ax.make_lt(x, num(0))));
    EXPECT_EQ(secant_range(ax, x, QNumber(-1L), QNumber(3L)), tm->make_and(ax.make_geq(x, num(-1)), ax.make_leq(x, num(3))));
}

TEST_F(TranscendentalTemplates, SinAndPiLemmas)
{
    const Term_ *x = rvar("sx"), *s = rvar("ss");
    SinAxioms ax(nullptr, tm, fsin, pi_sym);
    const Term_ *t = tm->make_uninterpreted_function(fsin, {x});
    const Term_ *ts = tm->make_uninterpreted_function(fsin, {s});
    EXPECT_TRUE(ax.make_initial_axioms(t).empty());
    EXPECT_TRUE(ax.make_shift_initial_axioms(ts).empty());
    ax.use_bound = ax.use_zero = ax.use_symmetry = ax.use_phase = ax.use_pi = ax.use_significant_values = true;
    expect_valid(ax.make_initial_axioms(t));
    // The shift axioms hold for an argument in [-pi, pi).
    std::vector<const Term_ *> sh = ax.make_shift_initial_axioms(x == s ? ts : t);
    EXPECT_EQ(sh.size(), 1u + 2u + 2u + 2u + 5u);
    for (const Term_ *l : sh) {
        for (double v : {-3.1, -1.6, -0.4, 0.0, 0.3, 1.2, 2.9}) EXPECT_TRUE(eval(l, v).truth) << l->to_str() << " at " << v;
    }
    na::PowerSeriesApproximator ps(ra);
    for (QNumber p : {QNumber(1L, 3L), QNumber(-7L, 5L), QNumber(5L, 2L), QNumber(-5L, 2L), QNumber(0L)}) {
        for (unsigned n : {2u, 5u}) {
            expect_valid(ax.make_tangent_lemma(t, p, ps.maclaurin_sin_bounds(p, n), ps.maclaurin_sin_der_bounds(p, n)));
        }
    }
    auto secant = [&](QNumber a, QNumber b) {
        return ax.make_secant_lemma(t, a, ps.maclaurin_sin_bounds(a, 5), b, ps.maclaurin_sin_bounds(b, 5));
    };
    EXPECT_TRUE(secant(QNumber(-1L), QNumber(2L)).empty());
    // Right of 0, a negative upper slope gives the tangent without the x > 0
    // guard; a positive one keeps it.
    const Bounds v(QNumber(1L, 2L), QNumber(1L)), down(QNumber(-1L), QNumber(-1L, 2L)), up(QNumber(1L, 3L), QNumber(1L, 2L));
    std::vector<const Term_ *> plain = ax.make_tangent_lemma(t, QNumber(2L), v, down);
    std::vector<const Term_ *> guarded = ax.make_tangent_lemma(t, QNumber(2L), v, up);
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(guarded.size(), 1u);
    EXPECT_EQ(plain[0]->symbol, tm->not_symbol) << plain[0]->to_str();
    EXPECT_EQ(guarded[0]->symbol, tm->or_symbol) << guarded[0]->to_str();
    std::vector<const Term_ *> sp = secant(QNumber(0L), QNumber(5L, 2L)), sn = secant(QNumber(-3L), QNumber(-1L, 2L));
    EXPECT_EQ(sp.size(), 1u);
    EXPECT_EQ(sn.size(), 1u);
    expect_valid(sp);
    expect_valid(sn);
    const Term_ *t2 = tm->make_uninterpreted_function(fsin, {s});
    for (int zone : {-1, 0, 1}) {
        std::vector<const Term_ *> m = ax.make_monotone_lemma(t, t2, zone);
        EXPECT_EQ(m.size(), 1u);
    }
    try {
        ax.make_monotone_lemma(t, t2, 2);
        ADD_FAILURE() << "zone 2 accepted";
    } catch (const Exception &e) {
        EXPECT_EQ(e.get_msg(), "Sin Axioms: invalid zone selected for monotonicity lemma");
    }
    EXPECT_EQ(ax.make_shift_lemma(t, ts, QNumber(1L)).size(), 1u);
    EXPECT_EQ(ax.make_shift_invariant(t, ts).size(), 4u);
    PiAxioms pa(nullptr, tm, pi_sym);
    const Term_ *pi = tm->make_constant(pi_sym);
    std::vector<const Term_ *> pb = pa.make_initial_axioms(pi);
    EXPECT_EQ(pb.size(), 2u);
    expect_valid(pb);
    expect_valid(pa.make_bounds(pi, ps.machin_pi_bounds(5)));
}

} // namespace
} // namespace trux::ic3::testing

namespace trux::ic3::testing {
namespace {

class NtaAbstractionTest : public Ic3Fixture {
protected:
    // A model over the state variable v (its next copy vn) with the formulas.
    std::unique_ptr<ModelManager> model(const Term_ *v, const Term_ *vn, const Term_ *init, const Term_ *trans,
                                        const Term_ *prop)
    {
        TransitionSystem ts(tm);
        ts.add_state_var(v, vn);
        ts.set_init(init);
        ts.set_trans(trans);
        ts.add_property(prop, Property::INVARIANT);
        std::unique_ptr<ModelManager> m(new ModelManager(tm));
        m->init(ts);
        return m;
    }
    OptionsManager opts;
};

// An integer product first met in the initial formula becomes a state
// variable with a ".next" copy, tied to its application in init and, over
// both states, in trans; one first met in trans is tied in trans only. A
// system without products is copied as it is.
TEST_F(NtaAbstractionTest, IntegerProductsWhereTheyFirstOccur)
{
    const Term_ *i = ivar("pi"), *in = ivar("pi.n"), *j = ivar("pj"), *jn = ivar("pj.n"), *k = ivar("pk");
    const Term_ *zero = tm->make_number(0);
    TransitionSystem src(tm);
    src.add_state_var(i, in);
    src.add_state_var(j, jn);
    src.set_init(tm->make_leq(zero, tm->make_times(i, j)));
    src.set_trans(tm->make_and(tm->make_equal(in, tm->make_times(j, k)), tm->make_equal(jn, j)));
    src.add_property(tm->make_leq(i, tm->make_number(10)), Property::INVARIANT);
    ModelManager mm(tm);
    mm.init(src);
    ASSERT_TRUE(mm.features() & FEAT_NONLINEAR);
    TransitionSystem ts(&mm);
    NraAbstractor a(nullptr, &opts, &mm);
    a.init(ts, &mm);
    // The conjuncts of a formula.
    auto conjuncts = [&](const Term_ *f) {
        std::vector<const Term_ *> out, todo{f};
        while (!todo.empty()) {
            const Term_ *t = todo.back();
            todo.pop_back();
            if (t->symbol == tm->and_symbol) {
                for (uint64_t c = 0; c < t->arity(); ++c) todo.push_back(t->children[c]);
            } else {
                out.push_back(t);
            }
        }
        return out;
    };
    auto has = [&](const Term_ *f, const Term_ *c) {
        const auto cs = conjuncts(f);
        return std::find(cs.begin(), cs.end(), c) != cs.end();
    };
    const Term_ *v = a.abstract(tm->make_times(i, j));
    const Term_ *w = a.abstract(tm->make_times(j, k));
    EXPECT_EQ(std::string(v->symbol->name), ".{fmul_nia}_v_");
    EXPECT_EQ(std::string(w->symbol->name), ".{fmul_nia}_v__0");
    ASSERT_EQ(a.abstract_ts->statevars.size(), 3u);
    EXPECT_EQ(a.abstract_ts->statevars[2].first, v);
    const Term_ *vn = a.abstract_ts->statevars[2].second;
    EXPECT_EQ(std::string(vn->symbol->name), ".{fmul_nia}_v_.next");
    const Term_ *fv = a.int_product_defs[v], *fw = a.int_product_defs[w];
    EXPECT_EQ(fv->symbol, a.fmul_symbol);
    EXPECT_TRUE(has(a.abstract_ts->init, tm->make_equal(v, fv)));
    EXPECT_TRUE(has(a.abstract_ts->trans, tm->make_equal(v, fv)));
    bool next_tied = false;
    for (const Term_ *c : conjuncts(a.abstract_ts->trans)) {
        if (tm->is_equality(c->symbol) && (c->children[0] == vn || c->children[1] == vn)) next_tied = true;
    }
    EXPECT_TRUE(next_tied);
    EXPECT_TRUE(has(a.abstract_ts->trans, tm->make_equal(w, fw)));
    EXPECT_FALSE(has(a.abstract_ts->init, tm->make_equal(w, fw)));
    // Nothing non-linear: the plain copy, while abstract still rewrites.
    TransitionSystem lin(tm);
    lin.add_state_var(i, in);
    lin.set_init(tm->make_equal(i, zero));
    lin.set_trans(tm->make_equal(in, i));
    lin.add_property(tm->make_leq(i, tm->make_number(10)), Property::INVARIANT);
    ModelManager lm(tm);
    lm.init(lin);
    TransitionSystem lts(&lm);
    NraAbstractor b(nullptr, &opts, &lm);
    b.init(lts, &lm);
    EXPECT_EQ(b.abstract_ts->init, lts.init);
    EXPECT_EQ(b.abstract_ts->trans, lts.trans);
    EXPECT_EQ(b.abstract(tm->make_times(i, j))->symbol->name, std::string(".{fmul_nia}_v__1"));
}

TEST_F(NtaAbstractionTest, AbstractSystems)
{
    const Term_ *x = rvar("tx"), *xn = rvar("tx.n");
    const Term_ *zero = tm->make_number(0), *one = tm->make_number(1);
    {
        // Exponential only: no pi, no shift variables.
        auto m = model(x, xn, tm->make_equal(x, zero), tm->make_equal(xn, tm->make_exp(x)), tm->make_leq(zero, x));
        NtaAbstractor a(nullptr, &opts, m.get());
        TransitionSystem ts(m.get());
        a.init(ts, m.get());
        EXPECT_EQ(a.abstract_ts->statevars.size(), 1u);
        EXPECT_TRUE(a.shift_map.empty());
        EXPECT_EQ(a.get_fexps(a.abstract_ts->trans).size(), 1u);
        EXPECT_FALSE(contains_var(tm, a.abstract_ts->trans, a.pi_symbol));
        // The front abstracts a term only on a model with products: here the
        // system is abstracted, a term is not.
        LinearizationAbstractor front(nullptr, m.get(), &opts);
        front.init(m->properties()[0].formula);
        EXPECT_EQ(front.get_fexps(front.abstract_system()->trans).size(), 1u);
        const Term_ *e = tm->make_exp(x);
        EXPECT_EQ(front.abstract(e), e);
    }
    {
        // sin(exp(x)) in init: a "tran_fun_arg" state variable names the
        // argument; the sine gets a shifted twin and pi becomes a state
        // variable.
        const Term_ *se = tm->make_sin(tm->make_exp(x));
        auto m = model(x, xn, tm->make_leq(se, one), tm->make_equal(xn, x), tm->make_leq(x, one));
        NtaAbstractor a(nullptr, &opts, m.get());
        TransitionSystem ts(m.get());
        a.init(ts, m.get());
        ASSERT_EQ(a.abstract_ts->statevars.size(), 4u);  // x, tran_fun_arg, pi, shift
        EXPECT_EQ(std::string(a.abstract_ts->statevars[1].first->symbol->name).rfind("tran_fun_arg", 0), 0u);
        EXPECT_EQ(a.abstract_ts->statevars[2].first, a.pi_var());
        EXPECT_EQ(a.shift_map.size(), 1u);
        // The argument variable has no concrete counterpart.
        EXPECT_EQ(a.conc(a.abstract(se)), tm->make_sin(a.abstract_ts->statevars[1].first));
        // Concretization: F(y) * 2 is sin(y) * 2, pi is pi.
        const Term_ *y = rvar("ty");
        const Term_ *fy = tm->make_uninterpreted_function(a.fsin_symbol, {y});
        EXPECT_EQ(a.conc(tm->make_times(fy, tm->make_number(2))), tm->make_times(tm->make_sin(y), tm->make_number(2)));
        EXPECT_EQ(a.conc(a.pi_var()), tm->make_pi());
    }
    {
        // One sine application in init and in trans: one shift variable, a
        // state variable; its invariant goes to init, to trans, in its
        // next-state form to trans, and once more to trans from trans.
        const Term_ *sx = tm->make_sin(x);
        auto m = model(x, xn, tm->make_leq(sx, one), tm->make_equal(xn, tm->make_plus(x, sx)), tm->make_leq(x, one));
        NtaAbstractor a(nullptr, &opts, m.get());
        TransitionSystem ts(m.get());
        a.init(ts, m.get());
        ASSERT_EQ(a.shift_map.size(), 1u);
        const Term_ *shifted = a.shift_map.begin()->second;
        EXPECT_EQ(a.shift_map.find(a.abstract(sx))->second, shifted);
        const Term_ *s = shifted->children[0];
        EXPECT_EQ(std::string(s->symbol->name).rfind(".sin_shift_v_0", 0), 0u);
        bool state = false;
        for (const auto &sv : a.abstract_ts->statevars) state = state || sv.first == s;
        EXPECT_TRUE(state);
        const Term_ *eq = tm->make_equal(a.abstract(sx), shifted);
        auto conjuncts = [&](const Term_ *f) {
            std::vector<const Term_ *> out, stack{f};
            while (!stack.empty()) {
                const Term_ *t = stack.back();
                stack.pop_back();
                if (t->symbol == tm->and_symbol) {
                    for (uint64_t i = 0; i < t->arity(); ++i) stack.push_back(t->children[i]);
                } else {
                    out.push_back(t);
                }
            }
            return out;
        };
        const std::vector<const Term_ *> in_init = conjuncts(a.abstract_ts->init), in_trans = conjuncts(a.abstract_ts->trans);
        EXPECT_NE(std::find(in_init.begin(), in_init.end(), eq), in_init.end());
        EXPECT_NE(std::find(in_trans.begin(), in_trans.end(), eq), in_trans.end());
    }
    {
        // The rewrite axioms tie cos, tan and log to the abstract functions,
        // over the pi variable.
        auto m = model(x, xn, tm->make_equal(x, zero), tm->make_equal(xn, x), tm->make_leq(zero, x));
        NtaAbstractor a(nullptr, &opts, m.get());
        const Term_ *F = tm->make_uninterpreted_function(
            a.fsin_symbol, {tm->make_plus(x, tm->make_times(a.pi_var(), tm->make_number(QNumber(1L, 2L))))});
        const Term_ *c = tm->make_uninterpreted_function(a.cos_symbol, {x});
        const Term_ *t = tm->make_uninterpreted_function(a.tan_symbol, {x});
        const Term_ *l = tm->make_log(x);
        EXPECT_EQ(a.get_rewrite_axioms(c), tm->make_equal(c, F));
        EXPECT_EQ(a.get_rewrite_axioms(t),
                  tm->make_or(tm->make_equal(F, zero),
                              tm->make_equal(tm->make_times(F, t), tm->make_uninterpreted_function(a.fsin_symbol, {x}))));
        EXPECT_EQ(a.get_rewrite_axioms(l),
                  tm->make_or(tm->make_not(tm->make_not(tm->make_leq(x, zero))),
                              tm->make_equal(tm->make_uninterpreted_function(a.fexp_symbol, {l}), x)));
        EXPECT_EQ(a.get_rewrite_axioms(tm->make_plus(x, one)), tm->true_term);
    }
    {
        // No transcendental function: the system is copied as it is.
        auto m = model(x, xn, tm->make_equal(x, zero), tm->make_equal(xn, tm->make_plus(x, one)), tm->make_leq(zero, x));
        NtaAbstractor a(nullptr, &opts, m.get());
        TransitionSystem ts(m.get());
        a.init(ts, m.get());
        EXPECT_EQ(a.abstract_ts->trans, ts.trans);
        EXPECT_EQ(a.abstract_ts->init, ts.init);
    }
}

// The front on a model with exponentials only: the system is abstracted,
// the property is not (so its counts are 0 although it holds an
// exponential), and the function lists keep each application once, by
// ascending term id, without applications of other functions.
TEST_F(NtaAbstractionTest, FrontStatisticsAndFunctionLists)
{
    const Term_ *x = rvar("tx"), *xn = rvar("tx.n");
    const Term_ *zero = tm->make_number(0);
    const Term_ *ex = tm->make_exp(x);
    auto m = model(x, xn, tm->make_equal(x, zero), tm->make_equal(xn, tm->make_plus(ex, ex)), tm->make_leq(zero, ex));
    std::ostringstream out;
    Logger log;
    log.set_stream(&out);
    log.enable_section("IC3");
    log.set_verbosity(3);
    LinearizationAbstractor front(&log, m.get(), &opts);
    front.init(m->properties()[0].formula);
    front.print_ts_stats();
    const std::string text = out.str();
    EXPECT_NE(text.find("non-linear multiplications (init|trans|prop) = 0|0|0"), std::string::npos) << text;
    EXPECT_NE(text.find("exponentials (init|trans|prop) = 0|1|0"), std::string::npos) << text;
    EXPECT_NE(text.find("sin (init|trans|prop) = 0|0|0"), std::string::npos) << text;
    EXPECT_EQ(text.find("fexp terms"), std::string::npos) << text;  // level 5 only

    const Symbol *f = front.fexp_symbol();
    const Term_ *a = tm->make_uninterpreted_function(f, {rvar("tb")});
    const Term_ *b = tm->make_uninterpreted_function(f, {rvar("ta")});
    const Term_ *s = tm->make_uninterpreted_function(front.fsin_symbol(), {rvar("ta")});
    const Term_ *t = tm->make_and(tm->make_leq(b, a), tm->make_and(tm->make_leq(a, s), tm->make_leq(b, zero)));
    const std::vector<const Term_ *> got = front.get_fexps(t);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_LT(got[0]->id, got[1]->id);
    EXPECT_TRUE((got[0] == a && got[1] == b) || (got[0] == b && got[1] == a));
    EXPECT_TRUE(front.get_fmuls(t).empty());
    EXPECT_EQ(front.get_fsins(t), std::vector<const Term_ *>{s});
}

// The abstraction cannot be built over a model whose names clash with its
// own: "cos" declared with another type than the cosine's, or a variable
// already named like the next-state copy of pi.
TEST_F(NtaAbstractionTest, NameClashesAreReported)
{
    const Term_ *zero = tm->make_number(0);
    {
        const Term_ *c = rvar("cos"), *cn = rvar("cos.n");
        auto m = model(c, cn, tm->make_equal(c, zero), tm->make_equal(cn, c), tm->make_leq(zero, c));
        EXPECT_THROW(NtaAbstractor(nullptr, &opts, m.get()), Exception);
    }
    {
        const Term_ *p = rvar(".{next}.{pi}"), *pn = rvar(".{next}.{pi}.n");
        auto m = model(p, pn, tm->make_equal(p, zero), tm->make_equal(pn, p), tm->make_leq(zero, p));
        try {
            NtaAbstractor a(nullptr, &opts, m.get());
            ADD_FAILURE() << "no clash reported";
        } catch (Exception &e) {
            EXPECT_NE(std::string(e.what()).find("aux var clashing with model var"), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace trux::ic3::testing

// The exp and sin lemma generators against a fixed abstract model: the
// test of a line strictly below exp and the period clauses of the shifted
// sine argument.
#include "smt/api/environment.h"
#include "smt/arith/lasolverinterface.h"
#include "smt/na/rationalapproximator.h"
#include "smt/na/transaxioms.h"
#include "smt/na/transcendental.h"
#include "smt/utils/configuration.h"
#include "smt/utils/logger.h"
#include "smt/terms/termmanager.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace trux {
namespace {

// Leaves (and the applications standing for exp or sin values) take the
// values of the table; numerals, sums and products with a numeral are
// evaluated.
class AbstractModel : public na::ModelEvaluator {
public:
    explicit AbstractModel(TermManager &m) : m(m) {}
    void reset() override {}
    bool get_model(const Term_ *t, QNumber &v) override
    {
        auto it = values.find(t);
        if (it != values.end()) {
            v = it->second;
            return true;
        }
        if (m.is_number(t->symbol, &v))
            return true;
        SymbolTag::tag tag = m.get_tag(t->symbol);
        QNumber a, b;
        if (tag == SymbolTag::PLUS && get_model(t->children[0], a) && get_model(t->children[1], b)) {
            v = a + b;
            return true;
        }
        if (tag == SymbolTag::TIMES && get_model(t->children[0], a) && get_model(t->children[1], b)) {
            v = a * b;
            return true;
        }
        return false;
    }
    lbool cmp_model(const Term_ *a, const Term_ *b, na::Op op, bool) override
    {
        QNumber va, vb;
        if (!get_model(a, va) || !get_model(b, vb))
            return l_Undef;
        switch (op) {
        case na::Op::LT: return va < vb ? l_True : l_False;
        case na::Op::LE: return va <= vb ? l_True : l_False;
        case na::Op::EQ: return va == vb ? l_True : l_False;
        case na::Op::NE: return va != vb ? l_True : l_False;
        case na::Op::GE: return vb <= va ? l_True : l_False;
        case na::Op::GT: return vb < va ? l_True : l_False;
        default: return l_Undef;
        }
    }
    TermManager &m;
    std::map<const Term_ *, QNumber> values;
};

struct Fixture {
    TermManager m;
    AbstractModel model{m};
    na::RationalApproximator ra;
    na::ExpAxioms exp{&m, &model, &ra};
    na::SinAxioms sin{&m, &model, &ra, nullptr, m.make_pi()->symbol};
    const Term_ *var(const char *n) { return m.make_constant(m.make_symbol(n, m.real_type)); }
};

QNumber q(long a, long b = 1) { return QNumber(a, b); }

TEST(TransAxioms, LineStrictlyBelowExp)
{
    Fixture f;
    const struct {
        QNumber m, q;
        bool below;
    } cases[] = {
        {q(0), q(-5), false},
        {q(-1), q(-5), false},
        {q(1), q(1), false},   // the tangent at 0 touches exp
        {q(1, 2), q(1), false}, // crosses exp left of 0
        {q(1), q(1, 2), true},
        {q(7), q(-7), true}, // t = 2
        // t = 2 and exp(2) < m = 7.3892 below the upper bound of exp(2)
        // at this precision: the line crosses exp near x = ln m.
        {q(73892, 10000), q(-73892, 10000), false},
    };
    for (const auto &k : cases)
        EXPECT_EQ(f.exp.no_exp_intersection(k.m, k.q), k.below) << k.m << " " << k.q;
}

// One clause per period: (lo <= x) and (x < hi) imply y = x + off.
TEST(TransAxioms, PeriodClause)
{
    Fixture f;
    const Term_ *x = f.var("x"), *y = f.var("y");
    const Term_ *s1 = f.m.make_sin(x), *s2 = f.m.make_sin(y);
    f.model.values[f.m.make_pi()] = q(3);
    f.model.values[x] = q(3); // x = lo of period 1: [pi, 3pi)
    f.model.values[y] = q(3);
    na::ClauseList out;
    EXPECT_EQ(f.sin.make_shift_lemma(s1, s2, q(1), out, nullptr), 1u);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), 3u);
    EXPECT_EQ(f.sin.shift, 1u);
    f.model.values[y] = q(-3); // y = x - 2pi
    out.clear();
    EXPECT_EQ(f.sin.make_shift_lemma(s1, s2, q(1), out, nullptr), 0u);
}

// The printed clause: its literals, negated ones as (not ...).
std::string clause_str(const na::Clause &c)
{
    std::string s;
    for (const TheoryLit &l : c)
        s += (s.empty() ? "" : " ") + std::string(l.negated() ? "(not " : "") + l.atom()->to_str() +
             (l.negated() ? ")" : "");
    return s;
}

// Secant premises are strict exactly at an end 0; a sine secant crossing 0
// says nothing; the tangent of exp at 0 with exact bounds is the
// non-strict e >= x + 1.
TEST(TransAxioms, SecantPremisesAndTheTangentAtZero)
{
    Fixture f;
    const Term_ *x = f.var("x");
    const Term_ *e = f.m.make_exp(x), *s = f.m.make_sin(x);
    const Term_ *zero = f.m.make_number(0);
    struct Row {
        bool sine;
        long a, b;
        size_t clauses;
        int strict_premises; // premises of the form not (x <= 0) / not (0 <= x)
    } rows[] = {{false, -1, 0, 1, 1}, {false, 0, 2, 1, 1}, {false, 1, 2, 1, 0},
                {true, -1, 1, 0, 0},  {true, 0, 1, 1, 1},  {true, -1, 0, 1, 1}};
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.a) + " " + std::to_string(r.b) + (r.sine ? " sin" : " exp"));
        na::ClauseList out;
        // No model values: premises and conclusion undefined, so the
        // emission rule lets nothing through; emit by placing x inside and
        // the function value far off.
        f.model.values = {{x, QNumber(r.a + r.b, 2L)}, {e, q(100)}, {s, r.a < 0 ? q(5) : q(-5)}};
        const na::Bounds fa{q(r.a), q(r.a)}, fb{q(r.b), q(r.b)};
        size_t n = r.sine ? f.sin.make_secant_lemma(s, q(r.a), fa, q(r.b), fb, 0, out, nullptr)
                          : f.exp.make_secant_lemma(e, q(r.a), fa, q(r.b), fb, 0, out, nullptr);
        ASSERT_EQ(n, r.clauses);
        if (n == 0)
            continue;
        int strict = 0;
        for (const TheoryLit &l : out[0])
            if (!l.negated() && l.atom()->children[0] != l.atom()->children[1] &&
                (l.atom()->children[0] == zero || l.atom()->children[1] == zero))
                ++strict;
        EXPECT_EQ(strict, r.strict_premises) << clause_str(out[0]);
        // The secant conclusion bounds the function from the side the
        // curvature gives: below exp's chord, above sine's on [0, 1].
        const TheoryLit concl = out[0].back();
        EXPECT_TRUE(concl.negated()) << clause_str(out[0]);
    }
    // exp at 0 with exact enclosures: slope 1, intercept 1, non-strict.
    f.model.values = {{x, q(0)}, {e, q(1, 2)}};
    na::ClauseList out;
    EXPECT_EQ(f.exp.make_tangent_lemma(e, q(0), {q(1), q(1)}, {q(1), q(1)}, 0, out, nullptr), 1u);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].size(), 1u);
    EXPECT_FALSE(out[0][0].negated()) << clause_str(out[0]);
    // Any other intercept gives the strict unit.
    out.clear();
    EXPECT_EQ(f.exp.make_tangent_lemma(e, q(0), {q(9, 10), q(1)}, {q(1), q(1)}, 0, out, nullptr), 1u);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0][0].negated()) << clause_str(out[0]);
}

// Shift-initial lemmas need a shift application; pi's bounds are refined
// only when the model puts pi on or outside them; the shift-invariant
// upper bound is checked as y <= pi.
TEST(TransAxioms, ShiftAndPiRefusals)
{
    TermManager m;
    AbstractModel model{m};
    na::RationalApproximator ra;
    const Symbol *shift = m.make_symbol(".{sin.shift}", m.get_function_type({m.real_type}, m.real_type));
    const Term_ *pi = m.make_pi();
    na::SinAxioms sin{&m, &model, &ra, shift, pi->symbol};
    na::PiAxioms pia{&m, &model};
    const Term_ *z = m.make_constant(m.make_symbol("z", m.real_type));
    const Term_ *sz = m.make_sin(z), *y = m.make_term(shift, {z}), *sy = m.make_sin(y);
    model.values = {{z, q(1)}, {sz, q(-1)}, {y, q(1)}, {sy, q(-1)}, {pi, q(3)}};
    na::ClauseList out;
    EXPECT_EQ(sin.make_shift_initial_lemma(sz, out, nullptr), 0u);
    EXPECT_GT(sin.make_shift_initial_lemma(sy, out, nullptr), 0u);
    // y exactly at pi: the clause y < pi is not emitted, -pi <= y neither.
    model.values = {{z, q(3)}, {y, q(3)}, {sz, q(0)}, {sy, q(0)}, {pi, q(3)}};
    out.clear();
    sin.make_shift_invariant_lemma(sz, sy, out, nullptr);
    EXPECT_EQ(sin.shift_invariant, 0u);
    // Pi strictly inside its bounds, and pi without a value: no bound.
    for (bool valued : {true, false}) {
        model.values.clear();
        if (valued)
            model.values[pi] = q(314, 100);
        out.clear();
        EXPECT_EQ(pia.make_bounds(pi, {q(3), q(4)}, out, nullptr), 0u);
    }
    model.values[pi] = q(3);
    EXPECT_EQ(pia.make_bounds(pi, {q(3), q(4)}, out, nullptr), 1u);
}

// The transcendental solver over the abstract model: exp(x) at x = 0 has
// the exact value 1, so a model that gives it 1 violates nothing.
struct NtaFixture {
    // An environment's term manager, as the solver's inner satisfiability
    // check expects it.
    Configuration cfg;
    Environment env{&cfg, false};
    TermManager &m = *env.get_term_manager();
    LaSolverInterface la{&cfg.theory.la, &m};
    AbstractModel model{m};
    Logger logger;
    std::ostringstream log;
    na::NtaSolver nta{&cfg.theory.na, &m, &logger, &la, &model};
    const Term_ *x = m.make_constant(m.make_symbol("x", m.real_type));
    const Term_ *e = m.make_exp(x);
    const Term_ *atom = m.make_leq(e, m.make_number(5));
    NtaFixture()
    {
        logger.set_stream(&log);
        logger.set_verbosity(4);
        logger.enable_section("NA");
        nta.tell_atom(atom);
        model.values = {{x, q(0)}, {e, q(1)}};
    }
    unsigned precision() const { return nta.get_terms().find(e)->second.precision; }
};

// Tracking of told and retracted atoms: pi alone is tracked without a log
// line; the first sine term brings pi in with count 1 and at top level,
// and pi stays when that sine goes; an entry erased by its last retraction
// comes back at precision 1; retracting an atom never told tracks nothing.
TEST(TransSolver, TrackingOfToldAndRetractedAtoms)
{
    NtaFixture f;
    const Term_ *pi = f.m.make_pi(), *sx = f.m.make_sin(f.x);
    const Term_ *pi_atom = f.m.make_leq(pi, f.m.make_number(4));
    const Term_ *sin_atom = f.m.make_leq(sx, f.m.make_number(2));
    auto &terms = f.nta.get_terms();
    auto count = [&](const Term_ *t) {
        auto it = terms.find(t);
        return it == terms.end() ? -1L : it->second.count;
    };
    na::ClauseList lemmas;
    f.nta.check(false, {}, lemmas, nullptr);
    EXPECT_GT(f.precision(), 1u);
    f.nta.retract_atom(f.atom);
    EXPECT_EQ(count(f.e), -1);
    f.nta.tell_atom(f.atom);
    EXPECT_EQ(f.precision(), 1u);

    f.log.str("");
    EXPECT_FALSE(f.nta.update_relevant(pi_atom, true));
    EXPECT_EQ(count(pi), 1);
    EXPECT_FALSE(f.nta.update_relevant(pi_atom, false));
    EXPECT_EQ(count(pi), -1);
    f.nta.tell_atom(pi_atom);
    EXPECT_EQ(f.log.str(), "");
    f.nta.retract_atom(pi_atom);

    f.nta.tell_atom(sin_atom);
    EXPECT_EQ(count(sx), 1);
    EXPECT_EQ(count(pi), 1);
    EXPECT_TRUE(terms.find(pi)->second.top_level);
    EXPECT_TRUE(terms.find(sx)->second.top_level);
    EXPECT_NE(f.log.str().find("NTA - tell_atom: transcendental functions found: [" + std::to_string(sin_atom->id) + "] "),
              std::string::npos)
        << f.log.str();
    f.nta.retract_atom(sin_atom);
    EXPECT_EQ(count(sx), -1);
    EXPECT_EQ(count(pi), 1);

    NtaFixture g;
    g.nta.retract_atom(g.atom);
    g.nta.retract_atom(g.atom);
    EXPECT_EQ(g.nta.get_terms().count(g.e), 0u);
    EXPECT_FALSE(g.nta.needed());
}

// pi whose model value is its own lower bound is refined; exp(0) = 1 has
// exact bounds and is not.
TEST(TransSolver, PiAtItsBoundIsRefined)
{
    NtaFixture f;
    const Term_ *pi = f.m.make_pi();
    f.nta.tell_atom(f.m.make_leq(pi, f.m.make_number(4)));
    f.model.values[pi] = f.nta.get_cur_bounds(pi, 1).first;
    EXPECT_EQ(f.nta.get_cur_bounds(f.e, 1).first, q(1));
    EXPECT_EQ(f.nta.get_cur_bounds(f.e, 1).second, q(1));
    na::ClauseList lemmas;
    EXPECT_EQ(f.nta.check(false, {}, lemmas, nullptr), na::NtaSolver::Result::LEMMAS);
    EXPECT_NE(f.log.str().find("NTA - refining violated bounds for "), std::string::npos) << f.log.str();
    EXPECT_EQ(f.log.str().find("refinement for (`exp` x)"), std::string::npos) << f.log.str();
}

// A check without the satisfiability check on a model that violates
// nothing: four iterations, each raising the precision, no lemma, no mark
// left, and the closing line with 0 lemmas.
TEST(TransSolver, EagerCheckWithNothingViolated)
{
    NtaFixture f;
    na::ClauseList lemmas;
    EXPECT_EQ(f.nta.check(false, {}, lemmas, nullptr), na::NtaSolver::Result::UNKNOWN);
    EXPECT_TRUE(lemmas.empty());
    EXPECT_EQ(f.precision(), 5u);
    EXPECT_FALSE(f.nta.get_terms().find(f.e)->second.needs_precision);
    EXPECT_EQ(f.nta.axiom_check_count, 1u);
    EXPECT_NE(f.log.str().find("NTA - increased precision for (`exp` x) to 5\n"), std::string::npos) << f.log.str();
    EXPECT_NE(f.log.str().find("NTA - generated 0 refinement lemmas\n"), std::string::npos) << f.log.str();
}

// A full check whose satisfiability check succeeds returns after one
// iteration: no precision raised and no closing line.
TEST(TransSolver, FullCheckConfirmedAtOnce)
{
    NtaFixture f;
    na::ClauseList lemmas;
    EXPECT_EQ(f.nta.check(true, {TheoryLit(f.atom, false)}, lemmas, nullptr), na::NtaSolver::Result::CONFIRMED);
    EXPECT_TRUE(lemmas.empty());
    EXPECT_EQ(f.precision(), 1u);
    EXPECT_EQ(f.nta.sat_check_count, 1u);
    EXPECT_EQ(f.log.str().find("generated"), std::string::npos) << f.log.str();
    // With the option off nothing is tracked any more and nothing counted.
    NtaFixture g;
    g.cfg.theory.na.nta_enabled = false;
    EXPECT_EQ(g.nta.check(false, {}, lemmas, nullptr), na::NtaSolver::Result::CONFIRMED);
    EXPECT_EQ(g.nta.axiom_check_count, 0u);
}

// A sine term of an ordinary argument whose initial and shift-invariant
// lemmas hold in the model gets the shift lemma for the period
// k = floor((a + p) / 2p) of the model values a of x and p of pi.
TEST(TransSolver, ShiftLemmaPeriodFromTheModel)
{
    for (const auto &[a, k] : {std::pair<long, long>{7, 1}, {-4, -1}}) {
        SCOPED_TRACE(a);
        NtaFixture f;
        f.nta.retract_atom(f.atom);
        const Term_ *sx = f.m.make_sin(f.x), *pi = f.m.make_pi();
        f.nta.tell_atom(f.m.make_leq(sx, f.m.make_number(2)));
        const Term_ *shifted = f.nta.get_terms().find(sx)->second.shifted;
        ASSERT_NE(shifted, nullptr);
        // The shifted argument in [-pi, pi) but not at x - 2k pi.
        f.model.values = {{f.x, q(a)}, {pi, q(22, 7)}, {sx, q(0)}, {shifted->children[0], q(1, 2)}, {shifted, q(0)}};
        na::ClauseList lemmas;
        f.nta.check(false, {}, lemmas, nullptr);
        EXPECT_EQ(f.nta.get_sin_axioms().shift, 1u) << f.log.str();
        ASSERT_EQ(lemmas.size(), 1u);
        // y = x + (-2k) * pi
        const Term_ *want = f.m.make_equal(shifted->children[0],
                                           f.m.make_plus(f.x, f.m.make_times(f.m.make_number(QNumber(-2 * k)), pi)));
        EXPECT_EQ(lemmas[0].back().atom(), want) << want->to_str();
    }
}

// Every attempt order but 0 asks the continued-fraction approximator, a
// negative one too: with "theory.na.nta_rat_approx" -1 and the limit 1 the
// first of the two attempts is the approximation of order -1 (which, as an
// unsigned order, expands the point in full), the second the exact point.
TEST(TransSolver, NegativeApproximationOrderAsksTheApproximator)
{
    NtaFixture f;
    f.cfg.theory.na.nta_rat_approx = -1;
    f.cfg.theory.na.nta_rat_approx_limit = 1;
    // exp(1/3) ~ 1.3956: 1.34 meets the initial lemmas (it is above 1 + x)
    // and falls below the lower bound once the precision has grown.
    f.model.values = {{f.x, q(1, 3)}, {f.e, q(134, 100)}};
    na::ClauseList lemmas;
    EXPECT_EQ(f.nta.check(false, {}, lemmas, nullptr), na::NtaSolver::Result::LEMMAS) << f.log.str();
    EXPECT_EQ(f.nta.get_exp_axioms().tangent, 1u) << f.log.str();
    EXPECT_GT(f.nta.get_rat_approx().approx_cache_size(), 0u);
}

} // namespace
} // namespace trux

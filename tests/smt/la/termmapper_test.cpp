// Linear term mapping (atoms to linear terms, integer tightening, constraint
// indices per literal, stack-ordered release) and constraint mapping (shared
// equation variables, bounds with delta parts, retraction).
#include "smt/dl/dlsolver.h"
#include "smt/la/constraintmapper.h"
#include "smt/la/lasolver.h"
#include "smt/la/termmapper.h"
#include "smt/terms/term.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/theory/theorysolver.h"
#include "smt/utils/configuration.h"
#include "smt/utils/logger.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace trux {
namespace la {
namespace {

struct MapperFixture : ::testing::Test {
    TermManager mgr;
    LinearTermMapper m{&mgr};
    const Term_ *ix = mgr.make_constant(mgr.make_symbol("ix", mgr.int_type));
    const Term_ *iy = mgr.make_constant(mgr.make_symbol("iy", mgr.int_type));
    const Term_ *rx = mgr.make_constant(mgr.make_symbol("rx", mgr.real_type));
    const Term_ *ry = mgr.make_constant(mgr.make_symbol("ry", mgr.real_type));
    MapperFixture() { mgr.simplification_enabled = false; }
    const Term_ *n(long a, long b = 1) { return mgr.make_number(QNumber(a, b)); }
};

TEST_F(MapperFixture, LinearFormsAndTightening)
{
    // x + 3 <= 2y: y is numbered before x.
    const Term_ *a = mgr.make_leq(mgr.make_plus(rx, n(3)), mgr.make_times(n(2), ry));
    LinearTerm t = m.make_linear(a, false);
    EXPECT_EQ(t.to_str(), "-2*x1 + 1*x2 <= -3");
    EXPECT_EQ(m.term(1), ry);
    // The same shape over integers, negated: x - 2y > -3 becomes >= -2.
    const Term_ *b = mgr.make_leq(mgr.make_plus(ix, n(3)), mgr.make_times(n(2), iy));
    EXPECT_EQ(m.make_linear(b, true).to_str(), "-2*x3 + 1*x4 >= -2");
    struct Case {
        const Term_ *atom;
        bool negated;
        const char *text;
    } cases[] = {
        {mgr.make_leq(ix, n(5)), true, "1*x4 >= 6"},
        {mgr.make_leq(ix, n(9, 2)), false, "1*x4 <= 4"},
        {mgr.make_leq(ix, n(9, 2)), true, "1*x4 >= 5"},
        {mgr.make_leq(n(5), ix), true, "-1*x4 >= -4"},
        {mgr.make_leq(rx, n(9, 2)), true, "1*x2 > 9/2"},
        {mgr.make_equal(rx, ry), true, "!(-1*x1 + 1*x2 = 0)"},
        {mgr.make_leq(rx, mgr.make_plus(rx, n(1))), false, "0 <= 1"},
        // A product of two numbers: the first is the factor of the second.
        {mgr.make_leq(mgr.make_times(n(2), n(3)), rx), false, "-1*x2 <= -6"},
    };
    for (const Case &c : cases) EXPECT_EQ(m.make_linear(c.atom, c.negated).to_str(), c.text);
    EXPECT_TRUE(m.make_linear(mgr.make_leq(rx, mgr.make_plus(rx, n(1))), false).is_true());
    // A non-linear product is one variable, listed once.
    const Term_ *p = mgr.make_times(rx, ry);
    m.make_linear(mgr.make_leq(p, n(1)), false);
    m.make_linear(mgr.make_leq(n(0), p), false);
    EXPECT_EQ(m.nonlinear_vars_.size(), 1u);
    int v = m.nonlinear_vars_[0];
    m.free_vars_upto(v);
    EXPECT_TRUE(m.nonlinear_vars_.empty());
    try {
        m.make_linear(mgr.make_and(mgr.true_term, mgr.false_term), false);
        ADD_FAILURE() << "no error";
    } catch (const LinearTermMapper::error &e) {
        EXPECT_EQ(std::string(e.what()).rfind("unsupported symbol: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(LinearTerm::flip_op(LinearTerm::NONE), LinearTerm::EQ);
    EXPECT_EQ(LinearTerm::invert_op(LinearTerm::NONE), LinearTerm::NONE);
}

TEST_F(MapperFixture, ConstraintIndicesFollowTheStack)
{
    const Term_ *a = mgr.make_leq(rx, n(1));
    const Term_ *b = mgr.make_leq(ry, n(2));
    int na = m.map_term(a, true, nullptr, true);
    int pa = m.map_term(a, false, nullptr, true);
    EXPECT_EQ(m.map_term(a, false, nullptr, true), pa);
    int pb = m.map_term(b, false, nullptr, true);
    EXPECT_EQ(pb, 3);
    EXPECT_EQ(m.lit_to_constraint(TheoryLit(a, true)), na);
    EXPECT_TRUE(m.constraint_to_lit(pa) == TheoryLit(a, false));
    m.unmap_term(b);
    m.unmap_term(a);
    // The negative literal was mapped first: the counter returns to the
    // positive index.
    EXPECT_EQ(m.next_constr_, pa);
    LinearTerm out;
    int before = m.next_var_;
    EXPECT_FALSE(m.get_linear(mgr.make_plus(rx, mgr.make_constant(mgr.make_symbol("fresh", mgr.real_type))), out));
    EXPECT_EQ(m.next_var_, before);
}

// A literal is logged when it gets its index, at level 2 and never again;
// a bound over integer and real variables together is left untightened.
TEST_F(MapperFixture, MappingIsLoggedOnceAndMixedSortsStayAsBuilt)
{
    std::ostringstream out;
    Logger log;
    log.set_stream(&out);
    log.set_verbosity(2);
    log.enable_section("MAPPER");
    m.set_logger(&log);
    const Term_ *a = mgr.make_leq(mgr.make_plus(ix, rx), n(9, 2));
    LinearTerm t;
    int k = m.map_term(a, true, &t, true);
    EXPECT_EQ(m.map_term(a, true, &t, true), k);
    EXPECT_EQ(t.to_str(), "1*x1 + 1*x2 > 9/2");
    m.map_term(a, false, nullptr, false);
    EXPECT_EQ(out.str(), "MAPPER - term: (not " + a->to_str() + ") mapped to: 1*x1 + 1*x2 > 9/2 (constr: 1)\n"
                         "MAPPER - term: " + a->to_str() + " mapped to: NULL (constr: 2)\n");
    log.set_verbosity(1);
    m.unmap_term(a);
    EXPECT_EQ(m.next_constr_, 2);
    EXPECT_EQ(out.str().find("unmapping"), std::string::npos);
}

TEST_F(MapperFixture, InterfaceEqualitiesReadTheirCanonicalAtom)
{
    // The linear term of an interface equality is that of the atom theory
    // combination uses for the pair, built without make-time rewriting: a
    // numeral made before the other term still goes to the right.
    mgr.simplification_enabled = true;
    const Term_ *seven = n(7);
    const Term_ *z = mgr.make_constant(mgr.make_symbol("z", mgr.real_type));
    const Term_ *sum = mgr.make_plus(z, n(1));
    struct Case {
        const Term_ *lhs, *rhs;
    } cases[] = {{seven, z}, {z, seven}, {sum, rx}, {rx, sum}};
    for (const Case &c : cases) {
        TheoryEq e(c.lhs, c.rhs);
        LinearTerm out;
        m.map_teq(&e, &out);
        const Term_ *atom = make_interface_equality(&mgr, c.lhs, c.rhs);
        EXPECT_EQ(out.term, atom);
        EXPECT_EQ(out.to_str(), m.make_linear(atom, false).to_str());
        EXPECT_EQ(out.cmp, LinearTerm::EQ);
    }
}

TEST_F(MapperFixture, SharedEquationVariablesAndBounds)
{
    Solver s(false, 0);
    ConstraintMapper cm(&m);
    auto tell = [&](const Term_ *atom, bool neg) {
        LinearTerm t;
        int c = m.map_term(atom, neg, &t, true);
        cm.tell_constraint(&s, c, t, nullptr);
        return c;
    };
    // x <= 5 and -x <= 5 bound x directly.
    int c1 = tell(mgr.make_leq(rx, n(5)), false);
    int c2 = tell(mgr.make_leq(mgr.make_times(n(-1), rx), n(5)), false);
    EXPECT_EQ(s.find_constraint(c1)->var, s.find_constraint(c2)->var);
    EXPECT_EQ(s.find_constraint(c2)->kind(), RangeConstraint::LOWER);
    EXPECT_EQ(s.find_constraint(c2)->bound.to_str(), "<-5,0>");
    // x + y <= 3 and -x - y <= 1 share one equation variable.
    int c3 = tell(mgr.make_leq(mgr.make_plus(rx, ry), n(3)), false);
    int c4 = tell(mgr.make_leq(mgr.make_plus(mgr.make_times(n(-1), rx), mgr.make_times(n(-1), ry)), n(1)), false);
    int sv = s.find_constraint(c3)->var;
    EXPECT_TRUE(cm.is_equation_var(sv));
    EXPECT_EQ(s.find_constraint(c4)->var, sv);
    EXPECT_EQ(s.find_constraint(c4)->kind(), RangeConstraint::LOWER);
    // Strict bounds over reals get a delta part, over integers a unit.
    int c5 = tell(mgr.make_leq(mgr.make_plus(rx, ry), n(3)), true);
    EXPECT_EQ(s.find_constraint(c5)->bound.to_str(), "<3,1>");
    int c6 = tell(mgr.make_leq(mgr.make_plus(ix, iy), n(3)), true);
    EXPECT_EQ(s.find_constraint(c6)->bound.to_str(), "<4,0>");
    // Telling an index again changes nothing; retraction frees the
    // equation variable for the next one.
    LinearTerm t3 = m.linear_term(c3);
    EXPECT_FALSE(cm.tell_constraint(&s, c3, t3, nullptr));
    cm.retract_constraint(&s, c6, nullptr);
    int before = m.next_var_;
    cm.retract_constraint(&s, c5, nullptr);
    cm.retract_constraint(&s, c4, nullptr);
    cm.retract_constraint(&s, c3, nullptr);
    EXPECT_FALSE(cm.is_equation_var(sv));
    EXPECT_EQ(m.next_var_, sv);
    EXPECT_LT(m.next_var_, before);
}

// Every comparison over one shared left side: the bound value by the
// integer flag, the bound kind, the row told once; a non-simple single term
// gets its own variable; retracting a sharing constraint leaves the
// variable, retracting its creator frees it and its equation id.
TEST_F(MapperFixture, BoundsOfEachComparisonAndRetraction)
{
    Solver s(false, 0);
    ConstraintMapper cm(&m);
    m.next_var_ = 3; // x1 and x2
    auto term = [](std::vector<std::pair<int, long>> e, LinearTerm::op op, long k) {
        LinearTerm t;
        for (auto &p : e) t.eq.add_var(QNumber(p.second), p.first);
        t.cmp = op;
        t.constant = QNumber(k);
        return t;
    };
    struct Case {
        LinearTerm::op op;
        bool is_int;
        const char *bound;
        int kind;
    } cases[] = {
        {LinearTerm::LT, false, "<3,-1>", RangeConstraint::UPPER}, {LinearTerm::LT, true, "<2,0>", RangeConstraint::UPPER},
        {LinearTerm::LE, false, "<3,0>", RangeConstraint::UPPER},  {LinearTerm::EQ, false, "<3,0>", RangeConstraint::EQUAL},
        {LinearTerm::NE, true, "<3,0>", RangeConstraint::DISEQ},   {LinearTerm::GE, false, "<3,0>", RangeConstraint::LOWER},
        {LinearTerm::GT, false, "<3,1>", RangeConstraint::LOWER},  {LinearTerm::GT, true, "<4,0>", RangeConstraint::LOWER},
    };
    int c = 0;
    for (const Case &k : cases) {
        ASSERT_TRUE(cm.tell_constraint(&s, ++c, term({{1, 1}, {2, 1}}, k.op, 3), k.is_int, nullptr));
        EXPECT_EQ(s.find_constraint(c)->var, 3);
        EXPECT_EQ(s.find_constraint(c)->bound.to_str(), k.bound) << c;
        EXPECT_EQ(s.find_constraint(c)->kind(), k.kind) << c;
    }
    EXPECT_TRUE(s.is_told_equation(-1));
    EXPECT_FALSE(s.is_told_equation(-2));
    // 2x <= 5 is not simple.
    int own = ++c;
    LinearTerm two_x = term({{1, 2}}, LinearTerm::LE, 5);
    ASSERT_TRUE(cm.tell_constraint(&s, own, two_x, false, nullptr));
    EXPECT_EQ(s.find_constraint(own)->var, 4);
    EXPECT_EQ(cm.get_equation(4)->to_str(), "2*x1 = 0");
    EXPECT_EQ(cm.get_constraint(4), -2);
    std::vector<int> vars = cm.get_all_vars();
    EXPECT_EQ(vars, (std::vector<int>{1, 2}));
    EXPECT_EQ(cm.map_constraint(own, term({{7, 1}, {8, 1}}, LinearTerm::LE, 0)), 4);
    EXPECT_EQ(cm.get_all_vars(), vars);
    cm.retract_constraint(&s, own, nullptr);
    EXPECT_FALSE(cm.is_equation_var(4));
    EXPECT_EQ(m.next_var_, 4);
    cm.retract_constraint(&s, 8, nullptr);
    EXPECT_FALSE(s.is_told(8));
    EXPECT_TRUE(cm.is_equation_var(3));
    ASSERT_TRUE(cm.tell_constraint(&s, 8, two_x, false, nullptr));
    EXPECT_EQ(cm.get_constraint(4), -2);
}

// Given a difference-logic solver, the mapper tells it the bound it tells
// the simplex (on the equation variable of a difference) and retracts it
// with the constraint; a constraint told again reaches neither.
TEST_F(MapperFixture, DifferenceLogicSolverGetsTheSameBounds)
{
    Solver s(false, 0);
    Configuration config;
    dl::Solver dls(&config.theory.la, &m, &mgr);
    ConstraintMapper cm(&m);
    LinearTerm t;
    int c = m.map_term(mgr.make_leq(mgr.make_plus(ix, mgr.make_times(n(-1), iy)), n(3)), false, &t, true);
    EXPECT_TRUE(cm.tell_constraint(&s, c, t, &dls));
    EXPECT_TRUE(dls.has_constraint(c));
    EXPECT_TRUE(cm.is_equation_var(s.find_constraint(c)->var));
    EXPECT_FALSE(cm.tell_constraint(&s, c, t, &dls));
    LinearTerm u;
    int d = m.map_term(mgr.make_leq(ix, n(7)), false, &u, true);
    EXPECT_TRUE(cm.tell_constraint(&s, d, u, nullptr));
    EXPECT_FALSE(dls.has_constraint(d));
    cm.retract_constraint(&s, d, &dls);
    cm.retract_constraint(&s, c, &dls);
    EXPECT_FALSE(dls.has_constraint(c));
    EXPECT_FALSE(s.is_told(c));
}

// Under proof logging equalities get an equation variable even over one
// variable, and share it only with the same left side, never its negation.
TEST_F(MapperFixture, ProofLoggingKeepsEqualitiesOnTheirOwnLeftSide)
{
    Solver s(true, 0);
    ConstraintMapper cm(&m);
    cm.set_proof_logging(true);
    auto tell = [&](const Term_ *atom) {
        LinearTerm t;
        int c = m.map_term(atom, false, &t, true);
        EXPECT_TRUE(cm.tell_constraint(&s, c, t, nullptr));
        return c;
    };
    int c1 = tell(mgr.make_equal(rx, n(2)));
    int s1 = s.find_constraint(c1)->var;
    EXPECT_TRUE(cm.is_equation_var(s1));
    EXPECT_EQ(s.find_constraint(c1)->kind(), RangeConstraint::EQUAL);
    EXPECT_EQ(s.find_constraint(c1)->bound.to_str(), "<2,0>");
    // An inequality over one variable still bounds it directly.
    int c2 = tell(mgr.make_leq(rx, n(7)));
    int xv = s.find_constraint(c2)->var;
    EXPECT_FALSE(cm.is_equation_var(xv));
    EXPECT_EQ(cm.get_equation(s1)->to_str(), "1*x" + std::to_string(xv) + " = 0");
    int c3 = tell(mgr.make_equal(mgr.make_plus(rx, ry), n(0)));
    int c4 = tell(mgr.make_equal(mgr.make_plus(mgr.make_times(n(-1), rx), mgr.make_times(n(-1), ry)), n(0)));
    EXPECT_NE(s.find_constraint(c3)->var, s.find_constraint(c4)->var);
    EXPECT_TRUE(cm.is_equation_var(s.find_constraint(c4)->var));
}

} // namespace
} // namespace la
} // namespace trux

// The eager bit-blasting FP engine: which atoms it takes, the refusal under
// proof generation, and how interface equalities become proxy literals,
// implications and conflicts.
#include "smt/dpll/dpllsolver.h"
#include "smt/fp/fpbveagersolver.h"
#include "smt/solver/smtlib2runner.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"
#include "smt/utils/exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace trux {
namespace {

// An equality that explains itself by one given literal.
struct ReasonedEq : TheoryEq {
    ReasonedEq(const Term_ *l, const Term_ *r, TheoryLit why) : TheoryEq(l, r), why(why) {}
    bool explain(std::vector<TheoryLit> &out, dpll::proof::TheoryProof **) override
    {
        out.push_back(why);
        return true;
    }
    TheoryEq *new_copy() const override { return new ReasonedEq(lhs, rhs, why); }
    TheoryLit why;
};

struct Engine {
    Configuration cfg;
    TermManager mgr;
    std::unique_ptr<DpllSolver> dpll;
    std::unique_ptr<fp::FpBvEagerSolver> s;
    const Type *ty = nullptr;

    Engine()
    {
        dpll = std::make_unique<DpllSolver>(&cfg.dpll, &mgr);
        s = std::make_unique<fp::FpBvEagerSolver>(&cfg.theory.fp, &mgr, dpll.get());
        ty = mgr.get_fp_type(3, 3);
    }
    const Term_ *var(const char *n, const Type *t = nullptr)
    {
        return mgr.make_constant(mgr.make_symbol(n, t ? t : ty));
    }
    TheoryLit reason() { return TheoryLit(var("why", mgr.bool_type), false); }
};

TEST(FpBvEagerSolver, TakesFloatingPointAndRoundingAtomsOnly)
{
    Engine g;
    const Term_ *x = g.var("x"), *y = g.var("y");
    const Term_ *r1 = g.var("r1", g.mgr.fprounding_type), *r2 = g.var("r2", g.mgr.fprounding_type);
    const Term_ *b1 = g.var("b1", g.mgr.get_bv_type(4)), *b2 = g.var("b2", g.mgr.get_bv_type(4));
    EXPECT_TRUE(g.s->tell_atom(g.mgr.make_fp_lt(x, y)).own);
    EXPECT_TRUE(g.s->tell_atom(g.mgr.make_equal(r1, r2)).own);
    TheorySolver::TellResult r = g.s->tell_atom(g.mgr.make_equal(b1, b2));
    EXPECT_FALSE(r.own);
    EXPECT_FALSE(r.wants_values);

    // A second tell of the same atom encodes nothing new.
    int vars = g.dpll->next_var();
    g.s->tell_atom(g.mgr.make_fp_lt(x, y));
    EXPECT_EQ(g.dpll->next_var(), vars);
}

TEST(FpBvEagerSolver, RefusesAtomsUnderProofGeneration)
{
    for (int which = 0; which < 3; ++which) {
        Engine g;
        if (which == 0) g.cfg.proof_generation = true;
        if (which == 1) g.cfg.interpolation = true;
        if (which == 2) g.cfg.unsat_core_generation = 1;
        int vars = g.dpll->next_var();
        try {
            g.s->tell_atom(g.mgr.make_fp_lt(g.var("x"), g.var("y")));
            ADD_FAILURE() << which;
        } catch (const Exception &e) {
            EXPECT_STREQ(e.what(), "eager fp solver does not support proof generation");
        }
        // Only the atom's own proxy exists; nothing of it was encoded.
        EXPECT_EQ(g.dpll->next_var(), vars + 1) << which;
    }
}

// A bit-vector term inside a floating-point atom with no FP/BV hub: its
// fresh word would be tied to nothing, and x = to_fp_unsigned(b) with
// 5 <u b and x < 1.0 would answer sat (the word standing for b taking 0).
// The engine refuses the atom instead.
TEST(FpBvEagerSolver, BitVectorInsideAnAtomNeedsTheHub)
{
    Engine g;
    const Term_ *b = g.var("b", g.mgr.get_bv_type(4));
    const Term_ *x = g.mgr.make_fp_from_ubv(3, 3, g.mgr.make_fprounding_even(), b);
    try {
        g.s->tell_atom(g.mgr.make_fp_lt(x, g.var("y")));
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_NE(std::string(e.what()).find("needs the FP/BV combination"), std::string::npos) << e.what();
    }
}

TEST(FpBvEagerSolver, InterfaceEqualitiesBecomeImpliedProxies)
{
    Engine g;
    const Term_ *x = g.var("x"), *y = g.var("y");
    const Term_ *atom = g.mgr.make_fp_lt(x, y);
    g.s->tell_atom(atom);
    ReasonedEq eq(x, y, g.reason());

    // No FP interface term yet: the equality is ignored.
    int vars = g.dpll->next_var();
    EXPECT_TRUE(g.s->assume(&eq));
    EXPECT_EQ(g.s->get_next_implied(), tlit_Undef);
    EXPECT_EQ(g.dpll->next_var(), vars);

    g.s->notify_interface_term(x);
    g.s->notify_interface_term(y);
    EXPECT_TRUE(g.s->assume(&eq));
    TheoryLit l = g.s->get_next_implied();
    ASSERT_NE(l, tlit_Undef);
    EXPECT_EQ(std::string(l.atom()->symbol->name).rfind(".fpteq", 0), 0u);
    std::vector<TheoryLit> why;
    if (g.cfg.theory.fp.bv.delay_propagated_eqs) {
        EXPECT_FALSE(g.s->get_explanation(l, false, why));
    }
    EXPECT_TRUE(g.s->get_explanation(l, true, why));
    ASSERT_EQ(why.size(), 1u);
    EXPECT_EQ(why[0], eq.why);

    // The same equality again reuses the proxy and adds no variable.
    vars = g.dpll->next_var();
    EXPECT_TRUE(g.s->assume(&eq));
    EXPECT_EQ(g.s->get_next_implied(), l);
    EXPECT_EQ(g.dpll->next_var(), vars);

    // A bit-vector equality is not this engine's, whatever its other side.
    ReasonedEq bveq(g.var("b", g.mgr.get_bv_type(7)), x, g.reason());
    EXPECT_TRUE(g.s->assume(&bveq));
    EXPECT_EQ(g.s->get_next_implied(), tlit_Undef);

    // Retracting the atom that was the last one told when interface terms
    // appeared switches interface equalities off again.
    g.s->retract_atom(atom);
    ReasonedEq eq2(x, g.var("z"), g.reason());
    EXPECT_TRUE(g.s->assume(&eq2));
    EXPECT_EQ(g.s->get_next_implied(), tlit_Undef);
}

// An interface equality whose encoding an atom encoded before (here the
// atom x = y itself): its proxy must still be tied to the bitwise equality,
// or the implied proxy would hold while the atom, over the same bits, is
// false.
TEST(FpBvEagerSolver, ProxyOfAnAlreadyEncodedEqualityIsTiedToItsBits)
{
    Engine g;
    const Term_ *x = g.var("x"), *y = g.var("y");
    const Term_ *atom = g.mgr.make_equal(x, y);
    g.s->tell_atom(atom);
    g.s->notify_interface_term(x);
    g.s->notify_interface_term(y);
    ReasonedEq eq(x, y, g.reason());
    EXPECT_TRUE(g.s->assume(&eq));
    TheoryLit l = g.s->get_next_implied();
    ASSERT_NE(l, tlit_Undef);
    int pv = g.dpll->proxy_for_term(l.atom()), av = g.dpll->proxy_for_term(atom);
    ASSERT_GE(pv, 0);
    ASSERT_GE(av, 0);
    EXPECT_FALSE(g.dpll->solve({dpll::mk_lit(pv), dpll::mk_lit(av, true)}));
    EXPECT_FALSE(g.dpll->solve({dpll::mk_lit(pv, true), dpll::mk_lit(av)}));
    EXPECT_TRUE(g.dpll->solve({dpll::mk_lit(pv), dpll::mk_lit(av)}));
}

TEST(FpBvEagerSolver, ImpossibleInterfaceEqualityIsAConflict)
{
    Engine g;
    const Term_ *x = g.var("x");
    g.s->tell_atom(g.mgr.make_fp_lt(x, g.var("y")));
    g.s->notify_interface_term(x);
    const Term_ *one = g.mgr.make_fp_bits_number(QNumber(0x0c), 3, 3);
    const Term_ *two = g.mgr.make_fp_bits_number(QNumber(0x10), 3, 3);
    ReasonedEq same(one, one, g.reason());
    EXPECT_TRUE(g.s->assume(&same));
    EXPECT_TRUE(g.s->check(false));
    ReasonedEq distinct(one, two, g.reason());
    EXPECT_FALSE(g.s->assume(&distinct));
    EXPECT_FALSE(g.s->check(false));
    std::vector<TheoryLit> conflict;
    g.s->get_conflict(conflict);
    ASSERT_EQ(conflict.size(), 1u);
    EXPECT_EQ(conflict[0], distinct.why);
    EXPECT_TRUE(g.s->check(false));
}

TEST(FpBvEagerSolver, ModelValuesOfEncodedTerms)
{
    Engine g;
    const Term_ *x = g.var("x"), *r = g.var("r", g.mgr.fprounding_type);
    EXPECT_EQ(g.s->get_model_value(x), nullptr);
    EXPECT_EQ(g.s->equal_in_model(x, x), l_Undef);
    const Term_ *a1 = g.mgr.make_equal(r, g.mgr.make_fprounding_plus_inf());
    const Term_ *a2 = g.mgr.make_fp_iszero(x);
    g.s->tell_atom(a1);
    g.s->tell_atom(a2);
    std::vector<dpll::Lit> assumps = {dpll::mk_lit(g.dpll->proxy_for_term(a1)), dpll::mk_lit(g.dpll->proxy_for_term(a2))};
    ASSERT_TRUE(g.dpll->solve(assumps));
    // The theory manager builds the theories' models after the search has
    // returned (and backtracked): the values are those of the search.
    g.s->build_model();
    EXPECT_EQ(g.s->get_model_value(r), g.mgr.make_fprounding_plus_inf());
    const Term_ *vx = g.s->get_model_value(x);
    EXPECT_TRUE(vx == g.mgr.make_fp_bits_number(QNumber(0), 3, 3) || vx == g.mgr.make_fp_bits_number(QNumber(0x40), 3, 3));
    EXPECT_EQ(g.s->equal_in_model(x, x), l_True);
    EXPECT_EQ(g.s->get_model_value(g.var("z")), nullptr);
}


// fp.min and fp.max of a -0 and a +0 follow theory.fp.minmax_zero_mode in
// the bit-blasted circuit: each mode picks the -0, the +0, the first or the
// second argument, or leaves the result free; other values are refused.
TEST(FpBvEagerSolver, MinMaxOfOppositeZerosByMode)
{
    auto run = [](int mode, const char *op) {
        std::string script = std::string("(declare-fun x () (_ FloatingPoint 3 3))\n"
                                         "(declare-fun y () (_ FloatingPoint 3 3))\n"
                                         "(assert (and (fp.isZero x) (fp.isNegative x) (fp.isZero y) (fp.isPositive y)))\n"
                                         "(assert (fp.isNegative (") +
                             op + " x y)))\n(check-sat)\n";
        Configuration cfg;
        cfg.theory.fp.minmax_zero_mode = mode;
        std::ostringstream out;
        SmtLib2Runner r(out, 30, &cfg);
        std::istringstream in(script);
        r.run_script(in);
        return out.str();
    };
    // x = -0, y = +0: is the result the -0?
    const struct {
        int mode;
        const char *min, *max;
    } cases[] = {
        {0, "sat\n", "unsat\n"}, {1, "unsat\n", "unsat\n"}, {2, "sat\n", "sat\n"},
        {3, "unsat\n", "unsat\n"}, {4, "sat\n", "sat\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(c.mode, "fp.min"), c.min) << c.mode;
        EXPECT_EQ(run(c.mode, "fp.max"), c.max) << c.mode;
    }
    EXPECT_NE(run(7, "fp.min").find("unknown semantics for fp.min/fp.max"), std::string::npos);
}

// Interface terms that an older atom holds stay encoded when a pushed atom
// is retracted: after the pop, x < y < z < x must still be unsat (y once
// came back as a fresh word unrelated to the one of x < y).
TEST(FpBvEagerSolver, PopKeepsTheEncodingsOfOlderAtoms)
{
    Configuration cfg;
    cfg.theory.fp.mode = 1;
    std::ostringstream out;
    SmtLib2Runner r(out, 30, &cfg);
    std::istringstream in("(set-logic QF_UFFP)\n"
                          "(declare-fun x () (_ FloatingPoint 3 3))\n"
                          "(declare-fun y () (_ FloatingPoint 3 3))\n"
                          "(declare-fun z () (_ FloatingPoint 3 3))\n"
                          "(declare-fun f ((_ FloatingPoint 3 3)) Bool)\n"
                          "(assert (fp.lt x y))\n"
                          "(push 1)\n"
                          "(assert (fp.lt y (fp #b0 #b011 #b00)))\n"
                          "(assert (f x))\n"
                          "(assert (not (f y)))\n"
                          "(check-sat)\n"
                          "(pop 1)\n"
                          "(assert (fp.lt y z))\n"
                          "(assert (fp.lt z x))\n"
                          "(check-sat)\n");
    r.run_script(in);
    EXPECT_EQ(out.str(), "sat\nunsat\n");
}

} // namespace
} // namespace trux

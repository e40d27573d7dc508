// The shared lemma machinery of the non-linear solver: the emission rule,
// the lemma protocol and the negation builder of the axiom provider, the
// linear model evaluator on numerals, the statistics of a fresh solver, and
// interpolation and proof generation through the environment.
#include "smt/api/environment.h"
#include "smt/arith/lasolverinterface.h"
#include "smt/na/axioms.h"
#include "smt/na/nainterpolator.h"
#include "smt/na/nasolverinterface.h"
#include "smt/terms/termmanager.h"
#include "smt/proof/proofmanager.h"
#include "smt/utils/configuration.h"

#include <memory>
#include <set>

#include <gtest/gtest.h>

#include <sstream>

namespace trux {
namespace {

using na::AxiomsProvider;

// Values from a fixed table; everything else has none.
class TableEvaluator : public na::ModelEvaluator {
public:
    void reset() override { values.clear(); }
    bool get_model(const Term_ *t, QNumber &v) override
    {
        auto it = values.find(t);
        if (it == values.end())
            return false;
        v = it->second;
        return true;
    }
    lbool cmp_model(const Term_ *, const Term_ *, na::Op, bool) override { return l_Undef; }
    std::map<const Term_ *, QNumber> values;
};

class Provider : public AxiomsProvider {
public:
    using AxiomsProvider::AxiomsProvider;
    using AxiomsProvider::leq;
};

TEST(NaAxioms, EmissionRule)
{
    const lbool T = l_True, F = l_False, U = l_Undef;
    // Premise then conclusion.
    EXPECT_TRUE(AxiomsProvider::may_conflict(T, F));
    EXPECT_TRUE(AxiomsProvider::may_conflict(T, U));
    EXPECT_FALSE(AxiomsProvider::may_conflict(T, T));
    EXPECT_TRUE(AxiomsProvider::may_conflict(U, F));
    EXPECT_FALSE(AxiomsProvider::may_conflict(U, U));
    EXPECT_FALSE(AxiomsProvider::may_conflict(F, F));
    // Values, then flags (true: the atom enters negated).
    EXPECT_FALSE(AxiomsProvider::may_conflict(U, U, U, true, true, false));
    EXPECT_TRUE(AxiomsProvider::may_conflict(T, U, F, true, true, false));
    EXPECT_FALSE(AxiomsProvider::may_conflict(T, U, U, true, true, false));
    EXPECT_FALSE(AxiomsProvider::may_conflict(T, T, T, true, true, false));
    EXPECT_TRUE(AxiomsProvider::may_conflict(T, T, T, F, true, true, true, false));
    EXPECT_FALSE(AxiomsProvider::may_conflict(T, F, T, F, true, true, true, false));
}

TEST(NaAxioms, LemmaProtocolAndNegation)
{
    TermManager m;
    TableEvaluator ev;
    Provider p(&m, &ev);
    const Term_ *x = m.make_constant(m.make_symbol("x", m.real_type));
    const Term_ *y = m.make_constant(m.make_symbol("y", m.real_type));
    na::ClauseList lemmas(1); // an earlier clause stays untouched
    na::ProofList proofs;
    uint64_t counter = 0;

    // A true literal removes the lemma; later literals and the end are ignored.
    p.begin_lemma(lemmas);
    p.lemma_add_lit(p.leq(x, y));
    p.lemma_add_lit(TheoryLit(m.true_term, false));
    p.lemma_add_lit(p.leq(y, x));
    p.end_lemma<na::SinLemma>(counter, &proofs);
    EXPECT_EQ(lemmas.size(), 1u);
    EXPECT_EQ(counter, 0u);
    EXPECT_TRUE(proofs.empty());

    // Constant-false literals are dropped; the empty clause is emitted.
    p.begin_lemma(lemmas);
    p.lemma_add_lit(TheoryLit(m.false_term, false));
    p.lemma_add_lit(TheoryLit(m.true_term, true));
    p.end_lemma<na::SinLemma>(counter, &proofs);
    ASSERT_EQ(lemmas.size(), 2u);
    EXPECT_TRUE(lemmas.back().empty());
    EXPECT_EQ(counter, 1u);
    ASSERT_EQ(proofs.size(), 1u);
    EXPECT_STREQ(static_cast<na::NaProof *>(proofs[0])->get_external_name(), "na-sin");
    proof::release(proofs[0]);

    // make_neg: a numeral first factor is negated in place (without
    // normalisation), anything else (a numeral too) is multiplied by -1.
    bool saved = m.simplification_enabled;
    const Term_ *two = m.make_number(2);
    const Term_ *n1 = p.make_neg(p.make_mul(two, y));
    EXPECT_EQ(m.simplification_enabled, saved);
    EXPECT_EQ(n1, p.make_mul(m.make_times(m.make_number(-1), two), y));
    EXPECT_EQ(p.make_neg(two), m.make_times(m.make_number(-1), two));
    const Term_ *y2 = p.make_mul(y, two);
    EXPECT_EQ(p.make_neg(y2), m.make_times(m.make_number(-1), y2));
    EXPECT_EQ(p.make_op(na::Op::NE, x, y), TheoryLit());
    EXPECT_EQ(p.make_op(na::Op::GT, x, y), ~p.leq(x, y));
}

TEST(NaAxioms, LinearEvaluatorOnNumerals)
{
    TermManager m;
    Configuration c;
    LaSolverInterface la(&c.theory.la, &m);
    na::LinearModelEvaluator ev(&m, &la);
    const Term_ *a = m.make_number(-3), *b = m.make_number(2);
    QNumber v;
    ASSERT_TRUE(ev.get_model(a, v));
    EXPECT_EQ(v, QNumber(-3L));
    EXPECT_EQ(ev.cmp_model(a, b, na::Op::GT, true), l_True);
    EXPECT_EQ(ev.cmp_model(a, b, na::Op::GT, false), l_False);
    EXPECT_EQ(ev.cmp_model(b, b, na::Op::NE), l_False);
    EXPECT_EQ(ev.cmp_model(a, b, na::Op::NONE), l_Undef);
    EXPECT_EQ(ev.cache_size(), 2u);
    // A term without a model value is remembered as such until the reset.
    const Term_ *x = m.make_constant(m.make_symbol("x", m.real_type));
    EXPECT_FALSE(ev.get_model(x, v));
    EXPECT_FALSE(ev.get_model(x, v));
    EXPECT_EQ(v, QNumber(-3L));
    EXPECT_EQ(ev.cmp_model(x, b, na::Op::LT), l_Undef);
    EXPECT_EQ(ev.cache_size(), 3u);
    ev.reset();
    EXPECT_EQ(ev.cache_size(), 0u);
}

TEST(NaAxioms, FreshSolverStatistics)
{
    TermManager m;
    Configuration c;
    LaSolverInterface la(&c.theory.la, &m);
    NaSolverInterface na(&c.theory.na, &m, &la);
    auto st = na.get_stats();
    std::vector<std::string> names;
    for (auto &p : st)
        names.push_back(p.first);
    std::vector<std::string> want = {"num_nonlinear_multiplications",
                                     "num_axiom_checks",
                                     "num_zero_lemmas",
                                     "num_sign_lemmas",
                                     "num_neutral_lemmas",
                                     "num_proportionality_lemmas",
                                     "num_bound_lemmas",
                                     "num_tangent_lemmas",
                                     "num_monotonicity_lemmas",
                                     "num_sat_checks",
                                     "axiom_check_time",
                                     "sat_check_time"};
    EXPECT_EQ(names, want);
    EXPECT_EQ(st.back().second, "0.000");
}

// A refutation that needs product lemmas, with interpolation groups: the
// interpolant (when the lemmas are colourable) is implied by A and
// inconsistent with B; the exported proof names the non-linear rules.
TEST(NaAxioms, InterpolantsAndProofs)
{
    struct Split {
        const char *a, *b;
    };
    const Split cases[] = {
        {"(and (= x 1.0) (= (* x y) z))", "(and (> y 2.0) (< z 1.0))"},
        {"(and (> x 2.0) (> y 3.0) (= z (* x y)))", "(< z 6.0)"},
        {"(and (= z (* y y)))", "(< z 0.0)"},
        {"(and (= x 2.0) (<= z (* x x)))", "(> z 5.0)"},
        {"(< (* x x) 0.0)", "(= z 1.0)"},
        {"(= z 1.0)", "(< (* y y) 0.0)"},
    };
    int refused = 0, interpolated = 0, na_rules = 0;
    for (const Split &k : cases) {
        SCOPED_TRACE(std::string(k.a) + " | " + k.b);
        Configuration c;
        c.interpolation = true;
        c.proof_generation = true;
        c.model_generation = false;
        c.preprocessor.toplevel_propagation = false;
        Environment env(&c, false);
        std::istringstream in("(declare-fun x () Real)(declare-fun y () Real)(declare-fun z () Real)");
        env.from_smt2_script(in);
        const Term_ *A = env.from_smt2(k.a), *B = env.from_smt2(k.b);
        int ga = env.new_interpolation_group(), gb = env.new_interpolation_group();
        env.set_interpolation_group(ga);
        env.assert_formula(A);
        env.set_interpolation_group(gb);
        env.assert_formula(B);
        ASSERT_EQ(env.check(), 0);
        // The exported proof holds the non-linear lemmas under their rules.
        std::unique_ptr<ProofManager> pm(env.new_proof_manager());
        ASSERT_TRUE(pm);
        std::set<std::string> rules;
        std::vector<ExternalProof *> st{pm->get()};
        std::set<ExternalProof *> seen;
        while (!st.empty()) {
            ExternalProof *e = st.back();
            st.pop_back();
            if (!e || !seen.insert(e).second)
                continue;
            if (e->get_name())
                rules.insert(e->get_name());
            for (size_t i = 0; i < e->get_arity(); ++i)
                st.push_back(e->get_child(i));
        }
        for (const std::string &r : rules)
            na_rules += r.rfind("na-mul-", 0) == 0;
        const Term_ *I = nullptr;
        try {
            I = env.get_interpolant({ga});
        } catch (const Exception &e) {
            // Lemmas over the symbols of both sides, and proofs through
            // mixed interface equalities, are refused, never given a wrong
            // interpolant.
            std::string msg = e.what();
            EXPECT_TRUE(msg.find("uncolorable") != std::string::npos || msg.find("ie-local") != std::string::npos)
                << msg;
            ++refused;
            continue;
        }
        ++interpolated;
        TermManager &m = *env.get_term_manager();
        // A implies I, and I and B are inconsistent (unknown is allowed, sat
        // is not).
        for (const Term_ *f : {m.make_and(A, m.make_not(I)), m.make_and(I, B)}) {
            Configuration c2;
            Environment chk(&c2, &m, false);
            chk.assert_formula(f);
            EXPECT_NE(chk.check(), 1) << I->to_str();
        }
    }
    EXPECT_GT(interpolated, 0);
    EXPECT_GT(na_rules, 0);
}

// Sines of arguments a whole number of periods apart, each side bounding
// the sine of its own argument: the refutation resolves lemmas over both
// arguments on the mixed equality between them, which no theory splits,
// so the interpolant is refused.
// One split per test: each check of the two takes long enough alone.
void check_sines_periods_apart(const char *ta, const char *tb)
{
    SCOPED_TRACE(std::string(ta) + " | " + tb);
    Configuration c;
    c.interpolation = true;
    c.preprocessor.toplevel_propagation = false;
    Environment env(&c, false);
    std::istringstream in("(declare-fun s () Real)(declare-fun a () Real)(declare-fun b () Real)");
    env.from_smt2_script(in);
    const Term_ *A = env.from_smt2(ta), *B = env.from_smt2(tb);
    int ga = env.new_interpolation_group(), gb = env.new_interpolation_group();
    env.set_interpolation_group(ga);
    env.assert_formula(A);
    env.set_interpolation_group(gb);
    env.assert_formula(B);
    ASSERT_EQ(env.check(), 0);
    try {
        const Term_ *I = env.get_interpolant({ga});
        ADD_FAILURE() << "an interpolant: " << I->to_str();
    } catch (const Exception &e) {
        EXPECT_STREQ(e.what(), "can't build ie-local interpolant");
    }
}

TEST(NaAxioms, SinesWholePeriodsApartAreRefused)
{
    check_sines_periods_apart("(and (= a (+ s (* 2.0 pi))) (> (sin a) 0.5) (<= 0.0 s))",
                              "(and (= b (+ s (* (- 2.0) pi))) (< (sin b) 0.25) (<= s 1.0))");
}

TEST(NaAxioms, SinesWholePeriodsApartAreRefusedAgainstTheArgumentItself)
{
    check_sines_periods_apart("(and (= a (+ s (* (- 2.0) pi))) (> (sin a) 0.5) (<= 0.0 s))",
                              "(and (= b s) (< (sin b) 0.25) (<= s 1.0))");
}

} // namespace
} // namespace trux

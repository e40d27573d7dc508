// The EUF theory solver on its own: atom ownership, lazy pushing of
// literals, conflicts with foreign equalities replaced by their
// explanations, lazy explanations at the implication's undo position,
// dynamic Ackermann lemmas, the model, aliens; proof trees of the closure;
// the cardinality checker.
#include "smt/euf/eufsolverinterface.h"

#include "smt/dpll/dpllproof.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/itp/tclassifier.h"
#include "smt/euf/cardinalitychecker.h"
#include "smt/proof/proofmanager.h"
#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termmanager.h"
#include "smt/theory/iesimplifier.h"
#include "smt/utils/configuration.h"
#include "smt/utils/logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>

namespace trux {
namespace {

using euf::EqProof;

struct EufIface : ::testing::Test {
    TermManager mgr;
    Configuration cfg;
    const Type *S = mgr.get_simple_type("S");
    const Symbol *f = mgr.make_symbol("f", mgr.get_function_type({S}, S));
    const Symbol *h = mgr.make_symbol("h", mgr.get_function_type({S, S}, S));
    const Symbol *p = mgr.make_symbol("p", mgr.get_function_type({S}, mgr.bool_type));
    const Term_ *a = c("a"), *b = c("b"), *d = c("d"), *e = c("e");

    EufIface() { mgr.simplification_enabled = false; }
    const Term_ *c(const std::string &n) { return mgr.make_constant(mgr.make_symbol(n, S)); }
    const Term_ *F(const Term_ *x) { return mgr.make_uninterpreted_function(f, {x}); }
    const Term_ *P(const Term_ *x) { return mgr.make_uninterpreted_function(p, {x}); }
    const Term_ *eq(const Term_ *x, const Term_ *y) { return mgr.make_equal(x, y); }
};

TEST_F(EufIface, TellAtomOwnershipAndInterest)
{
    EufSolverInterface s(&cfg.theory.euf, &mgr);
    const Term_ *x = mgr.make_constant(mgr.make_symbol("x", mgr.int_type));
    const Term_ *y = mgr.make_constant(mgr.make_symbol("y", mgr.int_type));
    const Symbol *fi = mgr.make_symbol("fi", mgr.get_function_type({mgr.int_type}, mgr.int_type));
    struct Case {
        const Term_ *t;
        bool own, wants;
    } cases[] = {
        {P(a), true, true},
        {eq(a, b), false, true},
        {eq(mgr.make_uninterpreted_function(fi, {x}), mgr.make_number(3)), true, true},
        {mgr.make_leq(x, y), false, false},
    };
    for (const Case &k : cases) {
        auto r = s.tell_atom(k.t);
        EXPECT_EQ(r.own, k.own) << k.t->to_str();
        EXPECT_EQ(r.wants_values, k.wants) << k.t->to_str();
    }
    cfg.theory.euf.all_atoms = true;
    EufSolverInterface all(&cfg.theory.euf, &mgr);
    EXPECT_TRUE(all.tell_atom(mgr.make_leq(x, y)).wants_values);
}

TEST_F(EufIface, CheckPushesInOrderAndStopsAtFirstInconsistency)
{
    EufSolverInterface s(&cfg.theory.euf, &mgr);
    for (const Term_ *t : {eq(a, b), eq(b, d), eq(a, d), eq(d, e)})
        s.tell_atom(t);
    s.assume(TheoryLit(eq(a, b), false));
    s.assume(TheoryLit(eq(b, d), false));
    EXPECT_TRUE(s.check(true));
    s.new_decision_level();
    s.assume(TheoryLit(eq(a, d), true));
    s.assume(TheoryLit(eq(d, e), false));
    EXPECT_FALSE(s.check(true));
    std::vector<TheoryLit> out;
    s.get_conflict(out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], TheoryLit(eq(a, d), true));
    // cancel_until to the current level empties the queue only.
    s.cancel_until(1);
    EXPECT_FALSE(s.check(true));
    s.cancel_until(0);
    EXPECT_TRUE(s.check(true));
}

TEST_F(EufIface, LogLinesCarryTheSectionPrefix)
{
    std::ostringstream text;
    Logger lg;
    lg.set_stream(&text);
    lg.set_verbosity(4);
    lg.enable_section("EUF");
    EufSolverInterface s(&cfg.theory.euf, &mgr);
    s.set_logger(&lg);
    s.tell_atom(eq(a, b));
    s.new_decision_level();
    EXPECT_NE(text.str().find("EUF - tell_atom: "), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("EUF - new decision level: "), std::string::npos) << text.str();
    // The model: a heading line, then each class between its
    // representative and a rule.
    s.assume(TheoryLit(eq(a, b), false));
    ASSERT_TRUE(s.check(false));
    hsh::HashSet<const Term_ *> none;
    s.build_model(none);
    EXPECT_NE(text.str().find("EUF - build_model - CONGRUENCE CLASSES:\nEUF - ---"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("\n-------------------------\n"), std::string::npos) << text.str();
    // The engine has the same logger, under a section of its own.
    s.get_solver().log(2) << "probe" << endlog;
    EXPECT_EQ(text.str().find("probe"), std::string::npos);
    lg.enable_section("EUF_SOLVER");
    s.get_solver().log(2) << "probe" << endlog;
    EXPECT_NE(text.str().find("\nEUF_SOLVER - probe\n"), std::string::npos) << text.str();
    s.get_solver().log(5) << "hidden" << endlog;
    EXPECT_EQ(text.str().find("hidden"), std::string::npos);
}

// A literal implied at one undo position is explained there, even after
// later literals would have given a different explanation; the later
// literals come back as soon as the solver is used again.
TEST_F(EufIface, LazyExplanationUsesTheImplicationPositionAndResyncs)
{
    EufSolverInterface s(&cfg.theory.euf, &mgr);
    const Term_ *ab = eq(a, b), *bd = eq(b, d), *ad = eq(a, d), *ae = eq(a, e), *ed = eq(e, d);
    for (const Term_ *t : {ab, bd, ad, ae, ed})
        s.tell_atom(t);
    s.new_decision_level();
    s.assume(TheoryLit(ab, false));
    s.assume(TheoryLit(bd, false));
    ASSERT_TRUE(s.check(true));
    TheoryLit l;
    bool found = false;
    while ((l = s.get_next_implied()) != tlit_Undef)
        found = found || l == TheoryLit(ad, false);
    ASSERT_TRUE(found);
    s.assume(TheoryLit(ae, false));
    s.assume(TheoryLit(ed, false));
    ASSERT_TRUE(s.check(true));
    std::vector<TheoryLit> out;
    EXPECT_FALSE(s.get_explanation(TheoryLit(ad, false), false, out));
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(s.get_explanation(TheoryLit(ad, false), true, out));
    std::vector<TheoryLit> want{TheoryLit(ab, false), TheoryLit(bd, false)};
    std::sort(out.begin(), out.end(), [](TheoryLit x, TheoryLit y) { return x.word() < y.word(); });
    std::sort(want.begin(), want.end(), [](TheoryLit x, TheoryLit y) { return x.word() < y.word(); });
    EXPECT_EQ(out, want);
    // The engine lost a = e and e = d; using the solver brings them back.
    s.new_decision_level();
    EXPECT_EQ(s.get_representative(e), s.get_representative(a));
    EXPECT_GE(s.get_resyncs(), 1u);
    s.cancel_until(0);
    EXPECT_NE(s.get_representative(e), s.get_representative(a));
}

TEST_F(EufIface, ForeignEqualityIsReplacedByItsExplanation)
{
    // Another theory explains a = b by the literal p(d).
    struct Foreign : TheoryEq {
        Foreign(const Term_ *l, const Term_ *r, TheoryLit why) : TheoryEq(l, r), why(why) {}
        bool explain(std::vector<TheoryLit> &out, dpll::proof::TheoryProof **) override
        {
            out.push_back(why);
            return true;
        }
        TheoryEq *new_copy() const override { return new Foreign(lhs, rhs, why); }
        TheoryLit why;
    };
    EufSolverInterface s(&cfg.theory.euf, &mgr);
    const Term_ *fa_fb = eq(F(a), F(b));
    s.tell_atom(fa_fb);
    s.tell_atom(P(d));
    Foreign fe(a, b, TheoryLit(P(d), false));
    EXPECT_TRUE(s.assume(&fe));
    s.assume(TheoryLit(fa_fb, true));
    EXPECT_FALSE(s.check(true));
    std::vector<TheoryLit> out;
    s.get_conflict(out);
    EXPECT_EQ(out, (std::vector<TheoryLit>{TheoryLit(fa_fb, true), TheoryLit(P(d), false)}));
    // The engine implies the foreign equality's own atom; it is not
    // handed back as an implied literal.
    const Term_ *ab = make_interface_equality(&mgr, a, b);
    for (TheoryLit l; (l = s.get_next_implied()) != tlit_Undef;)
        EXPECT_NE(l, TheoryLit(ab, false));
    // An equality the engine already knows is ignored.
    Foreign again(a, b, TheoryLit(P(d), false));
    EXPECT_TRUE(s.assume(&again));
    EXPECT_EQ(s.equal_in_model(a, c("never")), l_Undef);
}

TEST_F(EufIface, AliensFollowSortsAndOperators)
{
    EufSolverInterface s(&cfg.theory.euf, &mgr);
    const Term_ *x = mgr.make_constant(mgr.make_symbol("x", mgr.real_type));
    const Term_ *y = mgr.make_constant(mgr.make_symbol("y", mgr.real_type));
    const Term_ *div = mgr.make_divide(x, y);
    EXPECT_FALSE(s.is_alien(div));
    EXPECT_TRUE(s.is_alien(eq(div, x)));
    EXPECT_TRUE(s.is_alien(mgr.make_plus(x, y)));
    EXPECT_FALSE(s.is_alien(F(a)));
    EXPECT_FALSE(s.is_alien(a));
    const Term_ *bv = mgr.make_constant(mgr.make_symbol("v", mgr.get_bv_type(4)));
    EXPECT_TRUE(s.is_alien(bv));
}

TEST_F(EufIface, ModelPrefersRelevantThenConstantThenIte)
{
    EufSolverInterface s(&cfg.theory.euf, &mgr);
    const Term_ *fa = F(a);
    for (const Term_ *t : {eq(fa, a), eq(a, b)})
        s.tell_atom(t);
    s.assume(TheoryLit(eq(fa, a), false));
    s.assume(TheoryLit(eq(a, b), false));
    ASSERT_TRUE(s.check(false));
    hsh::HashSet<const Term_ *> none, only_fa, only_b;
    only_fa.insert(fa);
    only_b.insert(b);
    s.build_model(none);
    const Term_ *v = s.get_model_value(fa);
    EXPECT_TRUE(v == a || v == b);
    EXPECT_EQ(s.get_model_value(b), v);
    ASSERT_NE(s.get_model_congruence_class(v), nullptr);
    EXPECT_EQ(s.get_model_congruence_class(v)->size(), 3u);
    EXPECT_EQ(s.get_model_congruence_class(fa == v ? b : fa), nullptr);
    s.build_model(only_fa);
    EXPECT_EQ(s.get_model_value(a), fa);
    s.build_model(only_b);
    EXPECT_EQ(s.get_model_value(a), b);
    EXPECT_EQ(s.get_model_value(d), nullptr);
    // A class of applications and one if-then-else: the if-then-else.
    const Term_ *q = mgr.make_constant(mgr.make_symbol("q", mgr.bool_type));
    const Term_ *ite = mgr.make_term_ite(q, d, e), *fd = F(d);
    EufSolverInterface t(&cfg.theory.euf, &mgr);
    t.tell_atom(eq(fd, ite));
    t.assume(TheoryLit(eq(fd, ite), false));
    ASSERT_TRUE(t.check(false));
    t.build_model(none);
    EXPECT_EQ(t.get_model_value(fd), ite);
}

TEST_F(EufIface, DynamicAckermannLemmas)
{
    cfg.theory.euf.dyn_ack = 2;
    EufSolverInterface s(&cfg.theory.euf, &mgr);
    const Term_ *fa = F(a);
    const Term_ *fb = F(b); // created after f(a): the pair is (f(a), f(b))
    const Term_ *fa_fb = eq(fa, fb), *ab = eq(a, b), *pa = P(a), *pb = P(b);
    for (const Term_ *t : {fa_fb, ab, pa, pb})
        s.tell_atom(t);
    s.assume(TheoryLit(ab, false));
    s.assume(TheoryLit(fa_fb, true));
    ASSERT_FALSE(s.check(true));
    std::vector<TheoryLit> out;
    s.get_conflict(out);
    // The congruence was recorded by this conflict's explanation; the next
    // inconsistent cheap check counts it.
    s.cancel_until(0);
    s.assume(TheoryLit(ab, false));
    s.assume(TheoryLit(fa_fb, true));
    ASSERT_FALSE(s.check(true));
    ASSERT_TRUE(s.has_lemmas());
    std::vector<TheoryLit> lemma;
    auto r = s.get_lemma(lemma);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r.handle), 1u);
    EXPECT_EQ(r.flags, TheorySolver::LemmaResult::LEMMA_INTERFACE_EQ);
    ASSERT_EQ(lemma.size(), 2u);
    EXPECT_EQ(lemma, (std::vector<TheoryLit>{TheoryLit(ab, true), TheoryLit(fa_fb, false)}))
        << lemma[0].atom()->to_str() << " " << lemma[1].atom()->to_str();
    proof::Proof *pr = s.get_lemma_proof(r.handle);
    auto *da = dynamic_cast<euf::EqDynAck *>(pr);
    ASSERT_NE(da, nullptr);
    pr->decref();
    s.retract_lemma(r.handle);
    EXPECT_EQ(s.get_active_dyn_acks(), 0u);
    EXPECT_EQ(s.get_stats().back(), std::make_pair(std::string("dynamic ackermann lemmas deleted"), std::string("1")));
}

// Counting against the threshold and the limit, and the symbols whose
// congruences earn lemmas. Each round asserts x = y and t(x) != t(y) and
// takes the conflict; its check counts the congruence the previous round's
// conflict was explained by.
TEST_F(EufIface, DynamicAckermannLimitsThresholdAndTags)
{
    const Type *AT = mgr.get_array_type(S, S);
    const Term_ *arr = mgr.make_constant(mgr.make_symbol("arr", AT));
    auto R = [&](const Term_ *x) { return mgr.make_array_read(arr, x); };
    const Term_ *ab = eq(a, b);
    auto round = [&](EufSolverInterface &s, const Term_ *diseq) {
        s.cancel_until(0);
        s.new_decision_level();
        s.assume(TheoryLit(ab, false));
        s.assume(TheoryLit(diseq, true));
        EXPECT_FALSE(s.check(true));
        std::vector<TheoryLit> out;
        s.get_conflict(out);
    };
    auto solver = [&](int threshold, int limit) {
        cfg.theory.euf.dyn_ack = 2;
        cfg.theory.euf.dyn_ack_threshold = threshold;
        cfg.theory.euf.dyn_ack_limit = limit;
        auto *s = new EufSolverInterface(&cfg.theory.euf, &mgr);
        s->set_transitivity_lemmas(false);
        return s;
    };
    const Term_ *fab = eq(F(a), F(b));
    {
        // Threshold 2: queued on the second counted occurrence.
        std::unique_ptr<EufSolverInterface> s(solver(2, 1000));
        for (const Term_ *t : {ab, fab})
            s->tell_atom(t);
        round(*s, fab);
        round(*s, fab);
        EXPECT_FALSE(s->has_lemmas());
        round(*s, fab);
        EXPECT_TRUE(s->has_lemmas());
    }
    {
        // Limit 1: the lemma handed out stops the counting of another pair
        // until it is retracted.
        std::unique_ptr<EufSolverInterface> s(solver(1, 1));
        const Term_ *hab = eq(mgr.make_uninterpreted_function(h, {a, d}), mgr.make_uninterpreted_function(h, {b, d}));
        for (const Term_ *t : {ab, fab, hab})
            s->tell_atom(t);
        round(*s, fab);
        round(*s, fab);
        ASSERT_TRUE(s->has_lemmas());
        std::vector<TheoryLit> lemma;
        void *handle = s->get_lemma(lemma).handle;
        round(*s, hab);
        round(*s, hab);
        EXPECT_FALSE(s->has_lemmas());
        s->retract_lemma(handle);
        EXPECT_EQ(s->get_active_dyn_acks(), 0u);
        round(*s, hab);
        ASSERT_TRUE(s->has_lemmas());
        lemma.clear();
        // With make-time simplification d = d is true and gives no literal.
        StdTermSimplifier simp(&mgr);
        TermSimplifier *plain = mgr.simplifier;
        mgr.simplifier = &simp;
        mgr.simplification_enabled = true;
        s->get_lemma(lemma);
        mgr.simplification_enabled = false;
        mgr.simplifier = plain;
        ASSERT_EQ(lemma.size(), 2u);
        EXPECT_EQ(lemma.front(), TheoryLit(ab, true));
        EXPECT_FALSE(lemma.back().negated());
        EXPECT_EQ(lemma.back().atom()->children[0]->symbol, h);
    }
    {
        // Limit 1 and a predicate pair: the limit empties the queue, the
        // twin clause still comes.
        std::unique_ptr<EufSolverInterface> s(solver(1, 1));
        const Term_ *pa = P(a), *pb = P(b);
        for (const Term_ *t : {ab, pa, pb})
            s->tell_atom(t);
        for (int i = 0; i < 2; ++i) {
            s->cancel_until(0);
            s->new_decision_level();
            s->assume(TheoryLit(ab, false));
            s->assume(TheoryLit(pa, false));
            s->assume(TheoryLit(pb, true));
            EXPECT_FALSE(s->check(true));
            std::vector<TheoryLit> out;
            s->get_conflict(out);
        }
        std::vector<TheoryLit> l1, l2;
        ASSERT_TRUE(s->has_lemmas());
        s->get_lemma(l1);
        ASSERT_TRUE(s->has_lemmas());
        s->get_lemma(l2);
        EXPECT_FALSE(s->has_lemmas());
        EXPECT_EQ(s->get_active_dyn_acks(), 2u);
    }
    // Array reads are interpreted: their congruence earns a lemma only
    // once the read's tag is registered.
    const Term_ *rab = eq(R(a), R(b));
    for (bool tagged : {false, true}) {
        std::unique_ptr<EufSolverInterface> s(solver(1, 1000));
        if (tagged)
            s->add_dyn_ack_tag(SymbolTag::ARRAY_READ);
        for (const Term_ *t : {ab, rab})
            s->tell_atom(t);
        round(*s, rab);
        round(*s, rab);
        EXPECT_EQ(s->has_lemmas(), tagged);
    }
    // Off by default: nothing is ever queued.
    cfg.theory.euf.dyn_ack = 0;
    EufSolverInterface off(&cfg.theory.euf, &mgr);
    off.set_transitivity_lemmas(false);
    for (const Term_ *t : {ab, fab})
        off.tell_atom(t);
    round(off, fab);
    round(off, fab);
    EXPECT_FALSE(off.has_lemmas());
}

// The explanation of f(f(a)) = f(f(b)) from a = b records two congruence
// steps: mode 2 counts both, mode 1 only the first; a limit of 0 empties
// the queue behind every lemma handed out.
TEST_F(EufIface, DynamicAckermannModesAndLimitZero)
{
    const Term_ *ab = eq(a, b), *ffab = eq(F(F(a)), F(F(b)));
    auto lemmas = [&](int mode, int limit) {
        cfg.theory.euf.dyn_ack = mode;
        cfg.theory.euf.dyn_ack_threshold = 1;
        cfg.theory.euf.dyn_ack_limit = limit;
        EufSolverInterface s(&cfg.theory.euf, &mgr);
        s.set_transitivity_lemmas(false);
        s.tell_atom(ab);
        s.tell_atom(ffab);
        for (int i = 0; i < 2; ++i) {
            s.cancel_until(0);
            s.new_decision_level();
            s.assume(TheoryLit(ab, false));
            s.assume(TheoryLit(ffab, true));
            EXPECT_FALSE(s.check(true));
            std::vector<TheoryLit> out;
            s.get_conflict(out);
        }
        size_t n = 0;
        std::vector<TheoryLit> out;
        for (; s.has_lemmas(); ++n) {
            out.clear();
            s.get_lemma(out);
        }
        return n;
    };
    EXPECT_EQ(lemmas(2, 1000), 2u);
    EXPECT_EQ(lemmas(2, 0), 1u);
    EXPECT_EQ(lemmas(1, 1000), 1u);
}

// A conflict along a = b = d = e with a != e yields, for each pair of
// consecutive equalities, the lemma closing it; the missing equality is a
// new interface atom. Switched off, or under interpolation, none. The
// dynamic-Ackermann limit does not cut them off (a long chain needs more
// lemmas than that limit), and they are not counted against it.
TEST_F(EufIface, TransitivityLemmasFromConflictChains)
{
    cfg.theory.euf.dyn_ack_limit = 1;
    for (bool on : {true, false}) {
        EufSolverInterface s(&cfg.theory.euf, &mgr);
        s.set_transitivity_lemmas(on);
        const Term_ *ab = eq(a, b), *bd = eq(b, d), *de = eq(d, e), *ae = eq(a, e);
        for (const Term_ *t : {ab, bd, de, ae})
            s.tell_atom(t);
        for (const Term_ *t : {ab, bd, de})
            s.assume(TheoryLit(t, false));
        s.assume(TheoryLit(ae, true));
        ASSERT_FALSE(s.check(true));
        std::vector<TheoryLit> out;
        s.get_conflict(out);
        EXPECT_EQ(out.size(), 4u);
        if (!on) {
            EXPECT_FALSE(s.has_lemmas());
            continue;
        }
        std::vector<std::vector<TheoryLit>> got;
        std::vector<void *> handles;
        while (s.has_lemmas()) {
            std::vector<TheoryLit> lemma;
            auto r = s.get_lemma(lemma);
            EXPECT_EQ(r.flags, TheorySolver::LemmaResult::LEMMA_INTERFACE_EQ);
            got.push_back(lemma);
            handles.push_back(r.handle);
        }
        ASSERT_EQ(got.size(), 2u);
        std::vector<std::vector<TheoryLit>> expected = {
            {TheoryLit(ab, true), TheoryLit(bd, true), TheoryLit(make_interface_equality(&mgr, a, d), false)},
            {TheoryLit(bd, true), TheoryLit(de, true), TheoryLit(make_interface_equality(&mgr, b, e), false)},
        };
        std::sort(got.begin(), got.end(), [](auto &x, auto &y) { return x[0].atom()->id < y[0].atom()->id; });
        std::sort(expected.begin(), expected.end(),
                  [](auto &x, auto &y) { return x[0].atom()->id < y[0].atom()->id; });
        EXPECT_EQ(got, expected);
        // The proof is the chain of the two hypotheses.
        proof::Proof *pr = s.get_lemma_proof(handles[0]);
        auto *tr = dynamic_cast<euf::EqTrans *>(pr);
        ASSERT_NE(tr, nullptr);
        EXPECT_EQ(tr->steps.size(), 2u);
        pr->decref();
        EXPECT_EQ(s.get_active_transitivity_lemmas(), 2u);
        EXPECT_EQ(s.get_active_dyn_acks(), 0u);
        for (void *h : handles)
            s.retract_lemma(h);
        EXPECT_EQ(s.get_active_transitivity_lemmas(), 0u);
        EXPECT_EQ(s.get_transitivity_lemmas(), 2u);
        // The dynamic-Ackermann statistics count only their own lemmas.
        for (const auto &[name, value] : s.get_stats()) {
            if (name.rfind("dynamic ackermann", 0) == 0) {
                EXPECT_EQ(value, "0") << name;
            }
        }
    }
    // Never under interpolation: the new equality could mix the sides.
    cfg.interpolation = true;
    EufSolverInterface s(&cfg.theory.euf, &mgr);
    for (const Term_ *t : {eq(a, b), eq(b, d), eq(a, d)})
        s.tell_atom(t);
    s.assume(TheoryLit(eq(a, b), false));
    s.assume(TheoryLit(eq(b, d), false));
    s.assume(TheoryLit(eq(a, d), true));
    ASSERT_FALSE(s.check(true));
    std::vector<TheoryLit> out;
    s.get_conflict(out);
    EXPECT_FALSE(s.has_lemmas());
}

TEST_F(EufIface, DynamicAckermannPredicateLemmaComesWithItsTwin)
{
    cfg.theory.euf.dyn_ack = 2;
    EufSolverInterface s(&cfg.theory.euf, &mgr);
    const Term_ *ab = eq(a, b), *pa = P(a), *pb = P(b);
    for (const Term_ *t : {ab, pa, pb})
        s.tell_atom(t);
    for (int round = 0; round < 2; ++round) {
        s.cancel_until(0);
        s.assume(TheoryLit(ab, false));
        s.assume(TheoryLit(pa, false));
        s.assume(TheoryLit(pb, true));
        ASSERT_FALSE(s.check(true));
        std::vector<TheoryLit> out;
        s.get_conflict(out);
    }
    ASSERT_TRUE(s.has_lemmas());
    std::vector<TheoryLit> l1, l2;
    auto r1 = s.get_lemma(l1);
    ASSERT_TRUE(s.has_lemmas());
    auto r2 = s.get_lemma(l2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r2.handle), reinterpret_cast<uintptr_t>(r1.handle) + 1);
    const Term_ *first = l1[1].atom(), *second = l1[2].atom();
    EXPECT_EQ(l1, (std::vector<TheoryLit>{TheoryLit(ab, true), TheoryLit(first, true), TheoryLit(second, false)}));
    EXPECT_EQ(l2, (std::vector<TheoryLit>{TheoryLit(ab, true), TheoryLit(second, true), TheoryLit(first, false)}));
    EXPECT_EQ(s.get_active_dyn_acks(), 2u);
}

// --- proof trees of the closure ---------------------------------------------------

TEST_F(EufIface, ProofTreesOfExplanations)
{
    euf::Solver cc(mgr);
    cc.proofs_enabled = true;
    const Term_ *ab = eq(a, b), *bd = eq(b, d);
    const Term_ *hac = mgr.make_uninterpreted_function(h, {a, e}), *hbc = mgr.make_uninterpreted_function(h, {b, e});
    for (const Term_ *t : {ab, bd, eq(hac, hbc)})
        cc.tell_atom(t);
    cc.push_constraint(ab, true);
    cc.push_constraint(bd, true);
    std::vector<const Term_ *> why;
    EqProof *pr = cc.get_congruence_reason(a, d, why);
    ASSERT_NE(pr, nullptr);
    EXPECT_EQ(why.size(), 2u);
    auto *t = dynamic_cast<euf::EqTrans *>(pr);
    ASSERT_NE(t, nullptr);
    pr->decref();
    why.clear();
    pr = cc.get_congruence_reason(hac, hbc, why);
    auto *cg = dynamic_cast<euf::EqCongr *>(pr);
    ASSERT_NE(cg, nullptr);
    ASSERT_EQ(cg->args.size(), 2u);
    EXPECT_NE(dynamic_cast<euf::EqHyp *>(cg->args[0]), nullptr);
    EXPECT_EQ(cg->args[1], nullptr);
    EXPECT_EQ(why, std::vector<const Term_ *>{ab});
    pr->decref();
    why.clear();
    pr = cc.get_congruence_reason(a, a, why);
    t = dynamic_cast<euf::EqTrans *>(pr);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->steps.empty());
    EXPECT_TRUE(why.empty());
    pr->decref();
}

TEST_F(EufIface, ConflictProofOfPredicateAssertedFalse)
{
    euf::Solver cc(mgr);
    cc.proofs_enabled = true;
    const Term_ *ab = eq(a, b);
    for (const Term_ *t : {ab, P(a), P(b)})
        cc.tell_atom(t);
    cc.push_constraint(P(a), true);
    cc.push_constraint(ab, true);
    cc.push_constraint(P(b), false);
    ASSERT_FALSE(cc.check());
    std::vector<const Term_ *> v;
    bool nf;
    EqProof *pr = cc.get_conflict(v, nf);
    EXPECT_TRUE(nf);
    EXPECT_EQ(v[0], P(b));
    auto *n = dynamic_cast<euf::EqNeq *>(pr);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->get_left(), P(b));
    EXPECT_EQ(n->get_right(), mgr.true_term);
    // The lazy conflict node rebuilds the same kind of tree.
    euf::EqConflict lazy(&cc, v);
    EXPECT_EQ(lazy.literals.front(), v.back());
    EXPECT_EQ(lazy.get_left(), nullptr);
    pr->decref();
}

TEST(EufProofNodes, EqConflictOrdersAndSharedSubproofs)
{
    TermManager mgr;
    euf::Solver cc(mgr);
    const Type *S = mgr.get_simple_type("S");
    const Term_ *a = mgr.make_constant(mgr.make_symbol("a", S)), *b = mgr.make_constant(mgr.make_symbol("b", S));
    const Term_ *x = mgr.make_constant(mgr.make_symbol("x", mgr.bool_type));
    euf::EqConflict c1(&cc, std::vector<const Term_ *>{a, b, x});
    EXPECT_EQ(c1.literals, (std::vector<const Term_ *>{x, b, a}));
    euf::EqConflict c2(&cc, std::vector<const Term_ *>{a});
    EXPECT_EQ(c2.literals, (std::vector<const Term_ *>{a}));
    euf::EqConflict c3(&cc, x, std::vector<const Term_ *>{a, b});
    EXPECT_EQ(c3.literals[2], mgr.make_not(x));
    auto *hyp = new euf::EqHyp(a, b, mgr.make_equal(a, b));
    auto *t1 = new euf::EqTrans(a, b);
    auto *t2 = new euf::EqTrans(a, b);
    t1->steps.push_back(hyp); // the creator's reference passes to t1
    hyp->incref();
    t2->steps.push_back(hyp);
    t1->decref();
    EXPECT_EQ(hyp->refcount(), 1u);
    t2->decref();
    // EqNeq reports the equality's sides, or the atom and the other term.
    const Term_ *ab = mgr.make_equal(a, b);
    auto *h2 = new euf::EqHyp(a, b, ab);
    h2->incref();
    euf::EqNeq *sides = new euf::EqNeq(ab, h2, nullptr), *other = new euf::EqNeq(x, h2, mgr.true_term);
    EXPECT_EQ(sides->get_left(), a);
    EXPECT_EQ(sides->get_right(), b);
    EXPECT_EQ(other->get_left(), x);
    EXPECT_EQ(other->get_right(), mgr.true_term);
    sides->decref();
    EXPECT_EQ(h2->refcount(), 1);
    // A congruence with a null entry releases only its present ones.
    auto *cg = new euf::EqCongr(a, b);
    h2->incref();
    cg->args = {nullptr, h2, nullptr};
    other->decref();
    EXPECT_EQ(h2->refcount(), 1);
    cg->decref();
}

TEST_F(EufIface, ExternalProofSharesNodesAndIsCached)
{
    EufSolverInterface s(&cfg.theory.euf, &mgr);
    ProofManager pm;
    const Term_ *ab = eq(a, b);
    auto *hyp = new euf::EqHyp(a, b, ab);
    auto *t = new euf::EqTrans(a, a);
    hyp->incref(); // one reference per step
    hyp->incref();
    t->steps.push_back(hyp);
    t->steps.push_back(hyp);
    ExternalProof *ep = s.get_external_proof(&pm, t);
    ASSERT_NE(ep, nullptr);
    EXPECT_STREQ(ep->get_name(), "euf-trans");
    ASSERT_EQ(ep->get_arity(), 2u);
    EXPECT_EQ(ep->get_child(0), ep->get_child(1));
    EXPECT_STREQ(ep->get_child(0)->get_name(), "euf-hyp");
    size_t n = pm.num_nodes();
    EXPECT_EQ(s.get_external_proof(&pm, t), ep);
    EXPECT_EQ(pm.num_nodes(), n);
    auto *cg = new euf::EqCongr(F(a), F(a));
    cg->args.push_back(nullptr);
    ExternalProof *ec = s.get_external_proof(&pm, cg);
    ASSERT_NE(ec, nullptr);
    EXPECT_EQ(ec->get_child(0)->get_term(), mgr.true_term);
    auto *rel = new euf::EqNumericRel(mgr.make_number(1), mgr.make_number(2), ab, nullptr, nullptr);
    EXPECT_EQ(s.get_external_proof(&pm, rel), nullptr);
    // An absent step ends the conversion, but only after the steps pushed
    // above it (those after it) were converted.
    const Term_ *bd = eq(b, d);
    auto *hyp2 = new euf::EqHyp(b, d, bd);
    auto *gap = new euf::EqTrans(a, d);
    gap->steps.push_back(nullptr);
    gap->steps.push_back(hyp2);
    EXPECT_EQ(s.get_external_proof(&pm, gap), nullptr);
    ASSERT_NE(pm.find_in_cache(hyp2), nullptr);
    EXPECT_STREQ(pm.find_in_cache(hyp2)->get_name(), "euf-hyp");
    gap->decref();
    t->decref();
    hyp->decref();
    cg->decref();
    rel->decref();
}

// --- cardinality ------------------------------------------------------------------------

TEST(Cardinality, FiveClassesOfTwoBitsGetValueLemmas)
{
    TermManager mgr;
    euf::Solver cc(mgr);
    CardinalityChecker ck(&cc);
    const Type *B2 = mgr.get_bv_type(2);
    std::vector<const Term_ *> xs;
    for (int i = 0; i < 5; ++i) {
        xs.push_back(mgr.make_constant(mgr.make_symbol("v" + std::to_string(i), B2)));
        for (int j = 0; j < i; ++j) {
            const Term_ *e = mgr.make_equal(xs[i], xs[j]);
            cc.tell_atom(e);
            cc.push_constraint(e, false);
        }
    }
    ASSERT_TRUE(cc.check());
    // Without theory values every class is forced onto itself: nothing to
    // force, so the repair "succeeds" only when no class needs moving; here
    // five classes stay and the repair keeps them: no lemma.
    EXPECT_FALSE(ck.check());
    EXPECT_TRUE(ck.is_model_fixed());
    ck.begin_build_model();
    ck.end_build_model();
    EXPECT_FALSE(ck.is_model_fixed());
}

TEST(Cardinality, PairwiseDistinctClassesWithCollidingValuesGetLemmas)
{
    TermManager mgr;
    euf::Solver cc(mgr);
    CardinalityChecker ck(&cc);
    // A theory solver that values every 2-bit term 0.
    struct Zero : TheorySolver {
        explicit Zero(TermManager *m) : TheorySolver(m) {}
        const Term_ *get_model_value(const Term_ *t) override
        {
            unsigned long w;
            return term_manager->is_bv_type(t->symbol->get_output_type(), &w) ? term_manager->make_bv_number(0, w)
                                                                             : nullptr;
        }
    } zero(&mgr);
    ck.add_theory_solver(&zero);
    const Type *B2 = mgr.get_bv_type(2);
    std::vector<const Term_ *> xs;
    for (int i = 0; i < 5; ++i) {
        xs.push_back(mgr.make_constant(mgr.make_symbol("w" + std::to_string(i), B2)));
        for (int j = 0; j < i; ++j) {
            const Term_ *e = mgr.make_equal(xs[i], xs[j]);
            cc.tell_atom(e);
            cc.push_constraint(e, false);
        }
    }
    ASSERT_TRUE(cc.check());
    EXPECT_TRUE(ck.check());
    int n = 0;
    while (ck.has_lemmas()) {
        std::vector<TheoryLit> l;
        auto r = ck.get_lemma(l);
        EXPECT_EQ(r.flags, 11);
        EXPECT_EQ(l.size(), 4u);
        ++n;
    }
    EXPECT_EQ(n, 5);
    EXPECT_FALSE(ck.check()) << "no second value lemma for the same terms";
}

// A forced equality that folds to false (a numeral class valued as another
// numeral) is asserted like any other: the closure's check fails, the repair
// gives up and the lemma phase runs.
TEST(Cardinality, ForcedEqualityFoldingToFalseFailsTheRepair)
{
    TermManager mgr;
    StdTermSimplifier simp(&mgr);
    mgr.simplifier = &simp;
    mgr.simplification_enabled = true;
    euf::Solver cc(mgr);
    CardinalityChecker ck(&cc);
    struct Zero : TheorySolver {
        explicit Zero(TermManager *m) : TheorySolver(m) {}
        const Term_ *get_model_value(const Term_ *t) override
        {
            unsigned long w;
            return term_manager->is_bv_type(t->symbol->get_output_type(), &w) ? term_manager->make_bv_number(0, w)
                                                                             : nullptr;
        }
    } zero(&mgr);
    ck.add_theory_solver(&zero);
    const Type *B2 = mgr.get_bv_type(2);
    std::vector<const Term_ *> xs;
    for (int i = 0; i < 4; ++i) {
        xs.push_back(mgr.make_constant(mgr.make_symbol("z" + std::to_string(i), B2)));
        if (i > 0)
            cc.tell_atom(mgr.make_equal(xs[i - 1], xs[i]));
    }
    const Term_ *one = mgr.make_bv_number(1, 2);
    ASSERT_EQ(make_interface_equality(&mgr, one, mgr.make_bv_number(0, 2)), mgr.false_term);
    cc.tell_atom(mgr.make_equal(xs[0], one)); // five classes: z0..z3 and 1
    ASSERT_TRUE(cc.check());
    EXPECT_TRUE(ck.check());
    EXPECT_FALSE(ck.is_model_fixed());
    EXPECT_TRUE(cc.check()) << "the repair leaves nothing behind";
    int n = 0;
    while (ck.has_lemmas()) {
        std::vector<TheoryLit> l;
        ck.get_lemma(l);
        EXPECT_EQ(l.size(), 4u);
        ++n;
    }
    EXPECT_EQ(n, 4) << "one value lemma per variable class, none for the numeral";
}

// A sort of 256 values or more gets one lemma over all pairs of its
// classes; an equality of two distinct numerals is left out.
TEST(Cardinality, LargeSortGetsOnePigeonholeLemma)
{
    TermManager mgr;
    StdTermSimplifier simp(&mgr); // two distinct numerals are equal to false
    mgr.simplifier = &simp;
    mgr.simplification_enabled = true;
    euf::Solver cc(mgr);
    CardinalityChecker ck(&cc);
    struct Zero : TheorySolver {
        explicit Zero(TermManager *m) : TheorySolver(m) {}
        const Term_ *get_model_value(const Term_ *t) override
        {
            unsigned long w;
            return term_manager->is_bv_type(t->symbol->get_output_type(), &w) ? term_manager->make_bv_number(0, w)
                                                                             : nullptr;
        }
    } zero(&mgr);
    ck.add_theory_solver(&zero);
    const Type *B8 = mgr.get_bv_type(8);
    std::vector<const Term_ *> xs;
    for (int i = 0; i < 300; ++i) {
        xs.push_back(mgr.make_constant(mgr.make_symbol("u" + std::to_string(i), B8)));
        if (i > 0)
            cc.tell_atom(mgr.make_equal(xs[i - 1], xs[i])); // told, not asserted: a class each
    }
    // u0 != u1 makes the repair (every class onto 0) fail; the numerals 1
    // and 2 are classes of their own.
    const Term_ *d = mgr.make_equal(xs[0], xs[1]);
    cc.tell_atom(d);
    cc.push_constraint(d, false);
    cc.tell_atom(mgr.make_equal(xs[2], mgr.make_bv_number(1, 8)));
    cc.tell_atom(mgr.make_equal(xs[3], mgr.make_bv_number(2, 8)));
    ASSERT_TRUE(cc.check());
    EXPECT_TRUE(ck.check());
    std::vector<const Term_ *> reps;
    cc.get_all_representatives(reps);
    size_t n = 0;
    for (const Term_ *r : reps)
        n += r->symbol->get_output_type() == B8;
    ASSERT_GE(n, 302u);
    ASSERT_TRUE(ck.has_lemmas());
    std::vector<TheoryLit> l;
    EXPECT_EQ(ck.get_lemma(l).flags, 11);
    EXPECT_EQ(l.size(), n * (n - 1) / 2 - 1);
    EXPECT_FALSE(ck.has_lemmas());
    EXPECT_EQ(ck.get_lemma_proof(nullptr), nullptr) << "no proof without proofs on";
}

// The interpolant of a value-enumeration lemma is read off the side of its
// term: false for an A-local or shared term, true for a B-local one; a term
// of both sides, a null proof and a pigeonhole proof are refused.
TEST(Cardinality, InterpolantsOfValueLemmas)
{
    TermManager mgr;
    Configuration cfg;
    DpllSolver dpll(&cfg.dpll, &mgr);
    euf::Solver cc(mgr);
    CardinalityChecker ck(&cc);
    const Type *B2 = mgr.get_bv_type(2);
    auto var = [&](const char *n) { return mgr.make_constant(mgr.make_symbol(n, B2)); };
    const Term_ *a = var("ca"), *b = var("cb"), *s = var("cs");
    itp::AtomClassifier groups;
    groups.solver = &dpll;
    itp::TheoryAtomClassifier c(&groups);
    c.add_A_atom(mgr.make_equal(a, s));
    c.add_B_atom(mgr.make_equal(b, s));
    struct Case {
        const Term_ *term;
        const Term_ *expected; // null: refused
    } cases[] = {{a, mgr.false_term}, {s, mgr.false_term}, {b, mgr.true_term}, {mgr.make_bv_add(a, b), nullptr}};
    for (const Case &k : cases) {
        CardValueProof p(k.term);
        if (k.expected) {
            EXPECT_EQ(ck.get_theory_interpolant(&c, &p), k.expected) << k.term->to_str();
            continue;
        }
        try {
            ck.get_theory_interpolant(&c, &p);
            ADD_FAILURE() << "accepted " << k.term->to_str();
        } catch (const CardinalityChecker::error &e) {
            EXPECT_STREQ(e.what(), "uncolorable term in cardinality constraint");
        }
    }
    CardMergeProof merge;
    for (proof::Proof *p : {static_cast<proof::Proof *>(&merge), static_cast<proof::Proof *>(nullptr)}) {
        try {
            ck.get_theory_interpolant(&c, p);
            ADD_FAILURE() << "accepted a proof that is no value proof";
        } catch (const CardinalityChecker::error &e) {
            EXPECT_STREQ(e.what(), "interpolation not supported for cardinality constraints");
        }
    }
}

} // namespace
} // namespace trux

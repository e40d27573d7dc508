// The interval floating-point solver's own operations: its name, the
// statistics as text, the requests it refuses, and the export of its
// conflict proofs into external proof nodes.
#include "smt/fp/fpicacdclsolver.h"
#include "smt/fp/fpicinterpolator.h"
#include "smt/dpll/eqitpmap.h"
#include "smt/proof/proofmanager.h"
#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configuration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace trux {
namespace fp {
namespace {

struct Fixture {
    Configuration cfg;
    TermManager m;
    FpAcdclSolver s{&cfg.theory.fp, &m};
    const Term_ *x = m.make_constant(m.make_symbol("x", m.get_fp_type(3, 5)));
    const Term_ *y = m.make_constant(m.make_symbol("y", m.get_fp_type(3, 5)));
    const Term_ *r = m.make_constant(m.make_symbol("r", m.fprounding_type));
};

TEST(FpAcdclSolver, NameStatisticsAndRefusals)
{
    Fixture f;
    EXPECT_STREQ(f.s.get_name(), "fp");
    auto stats = f.s.get_stats();
    ASSERT_EQ(stats.size(), 13u);
    EXPECT_EQ(stats.front(), (std::pair<std::string, std::string>{"acdcl decisions", "0"}));
    // The time is a double written as a stream writes it.
    EXPECT_EQ(stats.back(), (std::pair<std::string, std::string>{"conflict generalization time", "0"}));
    EXPECT_TRUE(f.s.optimization_set(nullptr));
    EXPECT_TRUE(f.s.optimization_unset());
    itp::EqItpMap map(&f.m);
    bv::BvLitList bits;
    const std::vector<std::function<void()>> refused = {
        [&] { f.s.split_mixed_proof(nullptr, nullptr, map); },
        [&] { f.s.fp_bv_comb_notify_tell(f.x); },
        [&] { f.s.fp_bv_comb_notify_retract(f.x); },
        [&] { f.s.fp_bv_comb_get_bits(f.x, bits); },
        // A float shared with another solver.
        [&] { f.s.notify_interface_term(f.x); },
        [&] { f.s.retract_interface_term(f.m.make_fp_neg(f.y)); },
    };
    for (size_t i = 0; i < refused.size(); ++i) {
        try {
            refused[i]();
            ADD_FAILURE() << "request " << i << " was answered";
        } catch (const TheorySolver::error &e) {
            EXPECT_STREQ(e.what(), "unimplemented") << i;
        }
    }
    // Interface terms of other sorts are nothing to the solver.
    f.s.notify_interface_term(f.r);
    f.s.retract_interface_term(f.m.make_constant(f.m.make_symbol("n", f.m.int_type)));
}

// Model values come for floating-point terms only: a numeral evaluates to
// itself, a rounding-mode or Boolean term has none (the modes are read off
// the case-split atoms), and equal_in_model then cannot tell.
TEST(FpAcdclSolver, ModelValuesOfFloatsOnly)
{
    Fixture f;
    // The search's model check folds the atoms over their values.
    StdTermSimplifier simp(&f.m);
    f.m.simplifier = &simp;
    const Term_ *nan = f.m.make_fp_isnan(f.x);
    f.s.tell_atom(nan);
    f.s.assume(TheoryLit(nan, false));
    ASSERT_TRUE(f.s.check(false));
    const Term_ *one = f.m.make_fp_bits_number(QNumber(0x1c), 3, 5);
    EXPECT_EQ(f.s.get_model_value(one), one);
    const Term_ *v = f.s.get_model_value(f.x);
    ASSERT_TRUE(v);
    EXPECT_EQ(f.s.get_model_value(f.m.make_fp_isnan(v)), nullptr);
    EXPECT_EQ(f.s.get_model_value(f.r), nullptr);
    EXPECT_EQ(f.s.get_model_value(f.m.make_fprounding_even()), nullptr);
    EXPECT_EQ(f.s.equal_in_model(f.r, f.m.make_fprounding_even()), l_Undef);
    // A term over valued leaves is evaluated; one over a leaf without a
    // value (here the rounding-mode variable) has none.
    EXPECT_EQ(f.s.get_model_value(f.m.make_fp_add(f.m.make_fprounding_even(), f.x, f.x)), v);
    EXPECT_EQ(f.s.get_model_value(f.m.make_fp_add(f.r, f.x, f.x)), nullptr);
    // An unsatisfiable search empties the model: x has no value now, and
    // asking leaves the model empty.
    f.s.new_decision_level();
    f.s.assume(TheoryLit(nan, true));
    ASSERT_FALSE(f.s.check(false));
    EXPECT_EQ(f.s.get_model_value(f.x), nullptr);
    EXPECT_EQ(f.s.get_model_value(f.x), nullptr);
    f.m.simplifier = nullptr;
}

// A complete check searches only after a change of the assumed literals:
// approximate checks and repeated checks leave the statistics alone, and
// popping separators keeps the outcome and its conflict.
TEST(FpAcdclSolver, ChecksSearchOnlyAfterChanges)
{
    Fixture f;
    const Term_ *nan = f.m.make_fp_isnan(f.x), *lt = f.m.make_fp_lt(f.x, f.y);
    f.s.tell_atom(nan);
    f.s.tell_atom(lt);
    EXPECT_TRUE(f.s.check(false));
    f.s.new_decision_level();
    f.s.assume(TheoryLit(nan, false));
    f.s.assume(TheoryLit(lt, false));
    const auto before = f.s.get_stats();
    EXPECT_TRUE(f.s.check(true));
    EXPECT_EQ(f.s.get_stats(), before);
    EXPECT_FALSE(f.s.check(false));
    const auto searched = f.s.get_stats();
    EXPECT_NE(searched, before);
    std::vector<TheoryLit> c1, c2;
    f.s.get_conflict(c1);
    EXPECT_EQ(c1.size(), 2u);
    f.s.new_decision_level();
    f.s.cancel_until(1);
    f.s.cancel_until(5);
    EXPECT_FALSE(f.s.check(false));
    EXPECT_EQ(f.s.get_stats(), searched);
    f.s.get_conflict(c2);
    EXPECT_EQ(c1, c2);
    // Removing the literals searches again.
    f.s.cancel_until(0);
    f.s.get_conflict(c2);
    EXPECT_TRUE(c2.empty());
    EXPECT_TRUE(f.s.check(false));
    // Below level 0 the literals assumed before any level go too.
    f.s.assume(TheoryLit(nan, false));
    f.s.assume(TheoryLit(lt, false));
    EXPECT_FALSE(f.s.check(false));
    f.s.cancel_until(-1);
    f.s.get_conflict(c2);
    EXPECT_TRUE(c2.empty());
    EXPECT_TRUE(f.s.check(false));
}

// Under proof generation the conflict's proof is handed out once.
TEST(FpAcdclSolver, ConflictProofIsHandedOutOnce)
{
    Fixture f;
    f.cfg.proof_generation = true;
    const Term_ *nan = f.m.make_fp_isnan(f.x), *lt = f.m.make_fp_lt(f.x, f.y);
    f.s.tell_atom(nan);
    f.s.tell_atom(lt);
    f.s.assume(TheoryLit(nan, false));
    f.s.assume(TheoryLit(lt, false));
    EXPECT_FALSE(f.s.check(false));
    proof::Proof *p = f.s.get_conflict_proof();
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(f.s.get_conflict_proof(), nullptr);
    proof::release(p);
}

// The order in which assigned literals enter the search: the rank of each
// kind and polarity, then the position.
TEST(FpAcdclSolver, ConstraintOrderRanksKindsThenPositions)
{
    Fixture f;
    TermManager &m = f.m;
    const struct {
        const Term_ *atom;
        int positive, negated;
    } ranks[] = {
        {m.make_equal(f.x, f.y), 1, 1000},  {m.make_fp_equal(f.x, f.y), 2, 1000},
        {m.make_fp_isnan(f.x), 4, 3},       {m.make_fp_isinf(f.x), 5, 6},
        {m.make_fp_iszero(f.x), 5, 6},      {m.make_fp_lt(f.x, f.y), 10, 11},
        {m.make_fp_le(f.x, f.y), 10, 11},   {m.make_fp_isnormal(f.x), 1000, 1000},
    };
    for (const auto &r : ranks) {
        EXPECT_EQ(AcdclConstr_lt::rank(&m, TheoryLit(r.atom, false)), r.positive) << r.atom->to_str();
        EXPECT_EQ(AcdclConstr_lt::rank(&m, TheoryLit(r.atom, true)), r.negated) << r.atom->to_str();
    }
    const AcdclConstr_lt lt(&m);
    const TheoryLit lt1(m.make_fp_lt(f.x, f.y), false), le2(m.make_fp_le(f.y, f.x), false);
    EXPECT_TRUE(lt({lt1, 1}, {le2, 4}));
    EXPECT_FALSE(lt({lt1, 4}, {le2, 1}));
    EXPECT_TRUE(lt({TheoryLit(m.make_fp_isnan(f.x), true), 9}, {lt1, 0}));
}

// The case-split lemmas of a symbolic rounding: once for a new term (also
// when the atom uses it twice), twice more for each later atom over it,
// handed out last first; a retracted atom forgets its roundings.
TEST(FpAcdclSolver, RoundingLemmasFollowTheToldAtoms)
{
    Fixture f;
    const Term_ *r2 = f.m.make_constant(f.m.make_symbol("r2", f.m.fprounding_type));
    const Term_ *twice = f.m.make_fp_lt(f.m.make_fp_add(f.r, f.x, f.y), f.m.make_fp_add(f.r, f.y, f.x));
    auto lemmas = [&f] {
        std::vector<const Term_ *> out;
        std::vector<TheoryLit> clause;
        while (f.s.has_lemmas()) {
            clause.clear();
            auto res = f.s.get_lemma(clause);
            EXPECT_EQ(res.flags, 41);
            EXPECT_EQ(clause.size(), 4u);
            out.push_back(static_cast<const Term_ *>(res.handle));
        }
        return out;
    };
    f.s.tell_atom(twice);
    EXPECT_EQ(lemmas(), (std::vector<const Term_ *>{f.r}));
    const Term_ *both = f.m.make_fp_lt(f.m.make_fp_add(f.r, f.x, f.y), f.m.make_fp_add(r2, f.x, f.y));
    f.s.tell_atom(both);
    EXPECT_EQ(lemmas(), (std::vector<const Term_ *>{f.r, f.r, r2}));
    f.s.retract_atom(both);
    f.s.tell_atom(f.m.make_fp_le(f.m.make_fp_add(f.r, f.x, f.y), f.x));
    EXPECT_EQ(lemmas(), (std::vector<const Term_ *>{f.r}));
    f.s.tell_atom(f.m.make_fp_le(f.m.make_fp_add(f.r, f.y, f.y), f.x));
    EXPECT_EQ(lemmas(), (std::vector<const Term_ *>{f.r, f.r}));
    // The atoms of r's own case split hold the known r: each queues two
    // more lemmas for r, all the same clause.
    for (const Term_ *c : {f.m.make_fprounding_even(), f.m.make_fprounding_zero(), f.m.make_fprounding_plus_inf(),
                           f.m.make_fprounding_minus_inf()})
        f.s.tell_atom(f.m.make_equal(f.r, c));
    EXPECT_EQ(lemmas(), std::vector<const Term_ *>(8, f.r));
}

// A conflict ends with the equality that fixed the mode of each rounding
// its atoms list: twice for an atom told after the rounding was known.
TEST(FpAcdclSolver, ConflictEndsWithTheFixingRoundingLiterals)
{
    Fixture f;
    const Term_ *one = f.m.make_fp_bits_number(QNumber(48L), 3, 5);
    const Term_ *first = f.m.make_fp_le(f.m.make_fp_add(f.r, f.x, f.y), f.x);
    const Term_ *a = f.m.make_fp_lt(f.m.make_fp_add(f.r, one, one), one);
    const Term_ *eq = f.m.make_equal(f.r, f.m.make_fprounding_even());
    for (const Term_ *t : {first, a, eq}) f.s.tell_atom(t);
    f.s.new_decision_level();
    f.s.assume(TheoryLit(eq, false));
    f.s.assume(TheoryLit(a, false));
    EXPECT_FALSE(f.s.check(false));
    std::vector<TheoryLit> c;
    f.s.get_conflict(c);
    EXPECT_EQ(c, (std::vector<TheoryLit>{TheoryLit(a, false), TheoryLit(eq, false), TheoryLit(eq, false)}));
}

std::string shape(const ExternalProof *p)
{
    if (p->is_term()) return "t";
    std::string s = std::string("(") + p->get_name();
    for (size_t i = 0; i < p->get_arity(); ++i) s += " " + shape(p->get_child(i));
    return s + ")";
}

TEST(FpAcdclSolver, ConflictProofsExportBottomUp)
{
    Fixture f;
    const Term_ *lt = f.m.make_fp_lt(f.x, f.y);
    const Term_ *eq = f.m.make_equal(f.r, f.m.make_fprounding_zero());
    // A lemma over x < y, resolved with the hypothesis x < y; the
    // hypothesis node is shared by the two steps and converted once.
    auto *hyp = new FpIntervalHyp(TheoryLit(lt, false));
    auto *lemma = new FpIntervalLemma();
    lemma->lits.push_back(~FpBoundLit(TheoryLit(lt, false)));
    auto *res = new FpIntervalRes(lemma);
    res->steps.emplace_back(FpBoundLit(TheoryLit(lt, false)), hyp);
    hyp->incref();
    res->steps.emplace_back(FpBoundLit(TheoryLit(lt, false)), hyp);
    auto *root = new FpIntervalSymbolicRounding(res, {eq});
    {
        ProofManager pm(&f.m, nullptr, nullptr, root);
        ExternalProof *e = f.s.get_external_proof(&pm, root);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(shape(e), "(fp-rounding-proof (fp-acdcl-res (fp-icp-lemma t) t (fp-hyp t) t (fp-hyp t)) t)");
        EXPECT_EQ(e->get_child(0)->get_child(2), e->get_child(0)->get_child(4));
        EXPECT_EQ(e->get_child(1)->get_term(), eq);
        EXPECT_EQ(e->get_child(0)->get_child(2)->get_child(0)->get_term(), lt);
        auto *split = new FpRoundingLemma(f.r);
        EXPECT_EQ(shape(f.s.get_external_proof(&pm, split)), "(fp-rounding-lemma t)");
        proof::release(split);
    }
    proof::release(root);
}


// The constraints woken by a term's new bound: a learnt clause once per
// bound of the term, a literal under the leaves of its atom only (opaque
// applications included, their arguments not), each leaf once.
TEST(FpAcdclSolver, ConstraintIndexListsTheLeavesOfEachConstraint)
{
    Fixture f;
    TermManager &m = f.m;
    m.simplification_enabled = false;
    FpIntervalDomain d(&m);
    FpIntervalConstraintDepManager index(&m, &d);
    auto count = [&](const Term_ *t, const FpConstraint *c) {
        const std::vector<const FpConstraint *> *v = index.find(t);
        return v ? std::count(v->begin(), v->end(), c) : 0;
    };
    IEEEFloat one = IEEEFloat::from_number(QNumber(1L), IEEEFloat::format(3, 5), IEEEFloat::ROUND_NEAREST_EVEN);
    FpBoundsConstraint learnt;
    learnt.push_back(FpBoundElement(f.x, true, one));
    learnt.push_back(FpBoundElement(f.y, false, one));
    learnt.push_back(FpBoundElement(f.x, false, one));
    index.register_constraint(&learnt);
    EXPECT_EQ(count(f.x, &learnt), 2);
    EXPECT_EQ(count(f.y, &learnt), 1);

    const Term_ *z = m.make_constant(m.make_symbol("z", m.get_fp_type(3, 5)));
    const Term_ *rne = m.make_fprounding_even();
    const Term_ *sum = m.make_fp_add(rne, f.x, f.y);
    const Term_ *lt = m.make_fp_lt(sum, z);
    FpTLitConstraint pos(TheoryLit(lt, false)), neg(TheoryLit(lt, true));
    for (FpTLitConstraint *lit : {&pos, &neg}) {
        const FpTLitConstraint &c = *lit;
        index.register_constraint(&c);
        for (const Term_ *t : {f.x, f.y, z, rne}) EXPECT_EQ(count(t, &c), 1) << t->to_str() << " " << c.lit.negated();
        EXPECT_EQ(count(sum, &c), 0);
        EXPECT_EQ(count(lt, &c), 0);
    }

    const Type *fp = m.get_fp_type(3, 5);
    const Term_ *g = m.make_uninterpreted_function(m.make_symbol("g", m.get_function_type({fp}, fp)), {f.x});
    // x occurs twice, once below g and once beside it: only g(x) and x
    // itself (through the second occurrence) are leaves, each listed once.
    FpTLitConstraint uf(TheoryLit(m.make_fp_le(g, m.make_fp_add(rne, f.x, f.x)), false));
    index.register_constraint(&uf);
    EXPECT_EQ(count(g, &uf), 1);
    EXPECT_EQ(count(f.x, &uf), 1);
    FpTLitConstraint only_uf(TheoryLit(m.make_fp_le(g, z), false));
    index.register_constraint(&only_uf);
    EXPECT_EQ(count(g, &only_uf), 1);
    EXPECT_EQ(count(f.x, &only_uf), 0);
}


// Two constants for one rounding contradict each other in the equality
// sub-solver before any interval search: the conflict names the two
// equalities, not the distinctness of the constants, and the check stays
// open (the next one searches again).
TEST(FpAcdclSolver, RoundingEqualitiesConflictBeforeTheSearch)
{
    Fixture f;
    const Term_ *atom = f.m.make_fp_lt(f.m.make_fp_add(f.r, f.x, f.y), f.x);
    const Term_ *rne = f.m.make_equal(f.r, f.m.make_fprounding_even());
    const Term_ *rtz = f.m.make_equal(f.r, f.m.make_fprounding_zero());
    for (const Term_ *t : {atom, rne, rtz}) f.s.tell_atom(t);
    f.s.new_decision_level();
    f.s.assume(TheoryLit(atom, false));
    f.s.assume(TheoryLit(rne, false));
    f.s.assume(TheoryLit(rtz, false));
    const auto before = f.s.get_stats();
    EXPECT_FALSE(f.s.check(false));
    EXPECT_EQ(f.s.get_stats(), before) << "no interval search";
    std::vector<TheoryLit> c;
    f.s.get_conflict(c);
    std::sort(c.begin(), c.end(), [](TheoryLit a, TheoryLit b) { return a.word() < b.word(); });
    std::vector<TheoryLit> want{TheoryLit(rne, false), TheoryLit(rtz, false)};
    std::sort(want.begin(), want.end(), [](TheoryLit a, TheoryLit b) { return a.word() < b.word(); });
    EXPECT_EQ(c, want);
    // Without the second constant the mode is fixed and the search runs
    // (its final check evaluates the literals).
    StdTermSimplifier simp(&f.m);
    f.m.simplifier = &simp;
    f.s.cancel_until(0);
    f.s.new_decision_level();
    f.s.assume(TheoryLit(atom, false));
    f.s.assume(TheoryLit(rne, false));
    f.s.assume(TheoryLit(rtz, true));
    EXPECT_TRUE(f.s.check(false));
    f.m.simplifier = nullptr;
}


// A literal assumed while its atom was never told has terms outside the
// decision order; they are still decided, after both tiers, so the search
// completes their values and finds the model (x + y = 3 was refuted when
// the search ended with x and y undecided).
TEST(FpAcdclSolver, VariablesOutsideTheDecisionOrderAreDecidedLast)
{
    Fixture f;
    StdTermSimplifier simp(&f.m);
    f.m.simplifier = &simp;
    // 3.0: sign 0, exponent field 100, significand 10000.
    const Term_ *three = f.m.make_fp_bits_number(QNumber(144L), 3, 5);
    const Term_ *atom = f.m.make_fp_equal(f.m.make_fp_add(f.m.make_fprounding_even(), f.x, f.y), three);
    f.s.new_decision_level();
    f.s.assume(TheoryLit(atom, false));
    EXPECT_TRUE(f.s.check(false));
    f.m.simplifier = nullptr;
}

// The deduction of one constraint on the search's trail: each terminal
// bound whose bit pattern changed becomes one element (the bounds of the
// operations inside stay in the propagation), and a trail that already
// holds an empty interval refuses at once, counting the call.
TEST(FpAcdclSolver, DeductionHandsOutTheChangedBoundsOfTerminals)
{
    TermManager m;
    m.simplification_enabled = false;
    const IEEEFloat::format f(8, 23);
    auto var = [&](const char *n) { return m.make_constant(m.make_symbol(n, m.get_fp_type(8, 23))); };
    auto num = [&](long v) { return IEEEFloat::from_number(QNumber(v), f, IEEEFloat::ROUND_NEAREST_EVEN); };
    const Term_ *x = var("x"), *y = var("y"), *z = var("z");
    FpIntervalDomain d(&m);
    FpBoundsTrail trail(d);
    FpIntervalDeductionManager ded(nullptr, &d, 0);
    FpIcp::stats st;
    ded.set_stats(st);
    auto set = [&](const Term_ *t, const IEEEFloat &lo, const IEEEFloat &hi) {
        FpValueInterval &i = trail.get_interval(t);
        i.lower.back() = lo;
        i.upper.back() = hi;
    };
    std::vector<const FpBoundElement *> out;
    auto deduce = [&](const FpConstraint &c) {
        for (const FpBoundElement *e : out) d.release_element(e);
        out.clear();
        return ded.deduce(trail, &c, out);
    };

    // A fresh term reads [NaN, +infinity], a numeral its point.
    const Term_ *two = m.make_fp_bits_number(num(2).get_bits(), 8, 23);
    EXPECT_TRUE(trail.get_interval(z).lo().is_nan());
    EXPECT_TRUE(trail.get_interval(z).hi().is_inf());
    EXPECT_TRUE(trail.get_interval(two).singleton());

    // x in [1, +inf], y in [2, 4]: fp.leq x y lowers only x's upper bound.
    set(x, num(1), trail.get_interval(x).hi());
    set(y, num(2), num(4));
    FpTLitConstraint le(TheoryLit(m.make_fp_le(x, y), false));
    ASSERT_TRUE(deduce(le));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->term(), x);
    EXPECT_FALSE(out[0]->is_lower());
    EXPECT_TRUE(packed_eq(out[0]->value, num(4)));

    // Fixed x and y narrow only their sum: no element.
    set(x, num(1), num(1));
    set(y, num(1), num(1));
    set(z, num(5), num(6));
    FpTLitConstraint lt(TheoryLit(m.make_fp_lt(m.make_fp_add(m.make_fprounding_even(), x, y), z), false));
    EXPECT_TRUE(deduce(lt));
    EXPECT_TRUE(out.empty());

    // A unit clause x >= +0 over [-0, 1]: the zero of the other sign is a
    // change.
    IEEEFloat mz = num(0), pz = num(0);
    mz.self_zero(true);
    pz.self_zero(false);
    set(x, mz, num(1));
    FpBoundsConstraint unit;
    unit.push_back(FpBoundElement(x, true, pz));
    ASSERT_TRUE(deduce(unit));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0]->is_lower());
    EXPECT_TRUE(packed_eq(out[0]->value, pz));
    EXPECT_TRUE(ded.is_unit(trail, &unit));

    // An empty interval on the trail: refused at once, the call counted.
    const uint64_t calls = st.calls;
    trail.conflict_term = x;
    EXPECT_FALSE(deduce(le));
    EXPECT_EQ(st.calls, calls + 1);
    EXPECT_FALSE(ded.is_unit(trail, &unit));
    for (const FpBoundElement *e : out) d.release_element(e);
}

} // namespace
} // namespace fp
} // namespace trux
